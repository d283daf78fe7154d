#include "readers/reader_choice.hpp"

#include <charconv>
#include <map>

namespace velmor::readers {

namespace {

CsvToDataFrame csv_reader(const Args& args, char32_t separator) {
  CsvToDataFrame csv;
  csv.quote_char = args.quote_char;
  csv.separator_char = separator;
  csv.no_header = args.no_header;
  csv.ignore_errors = args.ignore_errors;
  csv.truncate_ragged_lines = args.truncate_ragged_lines;
  csv.max_rows = args.max_rows;
  return csv;
}

ReaderConfig reader_for_format(const Args& args, InputFormat format) {
  switch (format) {
    case InputFormat::Dsv: case InputFormat::Csv: return csv_reader(args, args.separator);
    case InputFormat::Tsv: return csv_reader(args, U'\t');
    case InputFormat::Parquet: return ParquetToDataFrame{args.max_rows};
    case InputFormat::Jsonl: return JsonLineToDataFrame{args.ignore_errors, args.max_rows};
    case InputFormat::Json: return JsonToDataFrame{args.ignore_errors, args.max_rows};
    case InputFormat::Arrow: return ArrowIpcToDataFrame{args.max_rows};
    case InputFormat::Fwf: return fwf_reader_from_args(args);
    case InputFormat::Sqlite: return sqlite_reader_from_args(args);
    case InputFormat::Excel: return ExcelToDataFrames{};
    case InputFormat::Logfmt: return LogfmtToDataFrame{};
    case InputFormat::Avro: return AvroToDataFrame{args.max_rows};
    case InputFormat::Html: return HtmlToDataFrame{};
    case InputFormat::Markdown: return MarkdownToDataFrame{};
  }
  return csv_reader(args, args.separator);
}

std::optional<InputFormat> format_for_extension(const std::string& ext) {
  static const std::map<std::string, InputFormat> table = {
      {"tsv", InputFormat::Tsv},       {"pqt", InputFormat::Parquet},   {"parquet", InputFormat::Parquet},
      {"fwf", InputFormat::Fwf},       {"xls", InputFormat::Excel},     {"xlsx", InputFormat::Excel},
      {"xlsm", InputFormat::Excel},    {"xlsb", InputFormat::Excel},    {"htm", InputFormat::Html},
      {"html", InputFormat::Html},     {"json", InputFormat::Json},     {"jsonl", InputFormat::Jsonl},
      {"arrow", InputFormat::Arrow},   {"avro", InputFormat::Avro},     {"sqlite", InputFormat::Sqlite},
      {"db", InputFormat::Sqlite},     {"md", InputFormat::Markdown},   {"markdown", InputFormat::Markdown},
  };
  auto it = table.find(ext);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

}  // namespace

ReaderConfig reader_for_path(const Args& args, std::string_view path) {
  if (args.format) return reader_for_format(args, *args.format);
  if (auto ext = path_extension(path))
    if (auto format = format_for_extension(*ext)) return reader_for_format(args, *format);
  return csv_reader(args, args.separator);
}

FwfToDataFrame fwf_reader_from_args(const Args& args) {
  FwfToDataFrame fwf;
  auto widths = parse_integer_list(args.widths, U',');
  if (widths.ok()) fwf.widths = std::move(*widths);
  fwf.has_header = !args.no_header;
  fwf.separator_length = args.separator_length;
  fwf.flexible_width = !args.no_flexible_width;
  return fwf;
}

SqliteToDataFrames sqlite_reader_from_args(const Args& args) { return SqliteToDataFrames{args.sqlite_key}; }

Result<std::vector<std::size_t>> parse_integer_list(std::string_view text, char32_t separator) {
  // The separator is compared as one UTF-8 encoded character.
  std::string sep;
  if (separator < 0x80) sep = static_cast<char>(separator);
  else if (separator < 0x800) sep = {static_cast<char>(0xC0 | (separator >> 6)), static_cast<char>(0x80 | (separator & 0x3F))};
  else if (separator < 0x10000)
    sep = {static_cast<char>(0xE0 | (separator >> 12)), static_cast<char>(0x80 | ((separator >> 6) & 0x3F)),
           static_cast<char>(0x80 | (separator & 0x3F))};
  else
    sep = {static_cast<char>(0xF0 | (separator >> 18)), static_cast<char>(0x80 | ((separator >> 12) & 0x3F)),
           static_cast<char>(0x80 | ((separator >> 6) & 0x3F)), static_cast<char>(0x80 | (separator & 0x3F))};
  std::vector<std::size_t> values;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(sep, start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string_view digits = piece.starts_with('+') ? piece.substr(1) : piece;
    std::size_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || digits.front() == '+' ||
        digits.front() == '-')
      return Error::format("invalid number '{}' in the list '{}'", piece, text);
    values.push_back(value);
    if (end == std::string_view::npos) break;
    start = end + sep.size();
  }
  return values;
}

}  // namespace velmor::readers
