/*
 * Turns command-line options and a path into one configured reader record, without opening the
 * input. reader_for_path settles the format, and reader_for_format then copies into the record the
 * options which that format has a use for. The fixed-width reader also needs its list of widths
 * parsed from text, which parse_integer_list does.
 */
#include "readers/reader_choice.hpp"

#include <charconv>
#include <map>

namespace velmor::readers {

namespace {

// The separator is passed apart from the options because TSV uses a tab whatever separator was
// given.
CsvToDataFrame csv_reader(const ReaderOptions& options, char32_t separator) {
  CsvToDataFrame csv;
  csv.quote_char = options.quote_char;
  csv.separator_char = separator;
  csv.no_header = options.no_header;
  csv.ignore_errors = options.ignore_errors;
  csv.truncate_ragged_lines = options.truncate_ragged_lines;
  csv.max_rows = options.max_rows;
  return csv;
}

ReaderConfig reader_for_format(const ReaderOptions& options, InputFormat format) {
  switch (format) {
    case InputFormat::Dsv:
    case InputFormat::Csv: return csv_reader(options, options.separator);
    case InputFormat::Tsv: return csv_reader(options, U'\t');
    case InputFormat::Parquet: return ParquetToDataFrame{options.max_rows};
    // These records are filled by position, so the order here must follow the order of their
    // members in reader.hpp.
    case InputFormat::Jsonl: return JsonLineToDataFrame{options.ignore_errors, options.max_rows};
    case InputFormat::Json: return JsonToDataFrame{options.ignore_errors, options.max_rows};
    case InputFormat::Arrow: return ArrowIpcToDataFrame{options.max_rows};
    case InputFormat::Fwf: return fwf_reader_from_options(options);
    case InputFormat::Sqlite: return sqlite_reader_from_options(options);
    case InputFormat::Excel: return ExcelToDataFrames{};
    case InputFormat::Logfmt: return LogfmtToDataFrame{};
    case InputFormat::Avro: return AvroToDataFrame{options.max_rows};
    case InputFormat::Html: return HtmlToDataFrame{};
    case InputFormat::Markdown: return MarkdownToDataFrame{};
  }
  // Reached only by a value that matches no case. The switch has no default, which lets the
  // compiler warn when an enumerator is not handled.
  return csv_reader(options, options.separator);
}

std::optional<InputFormat> format_for_extension(const std::string& ext) {
  // Keys have no dot and are matched exactly, so "CSV" or "Parquet" is not found. "csv" needs no
  // entry, as the caller falls back to CSV.
  static const std::map<std::string, InputFormat> table = {
      {"tsv", InputFormat::Tsv},     {"pqt", InputFormat::Parquet}, {"parquet", InputFormat::Parquet},
      {"fwf", InputFormat::Fwf},     {"xls", InputFormat::Excel},   {"xlsx", InputFormat::Excel},
      {"xlsm", InputFormat::Excel},  {"xlsb", InputFormat::Excel},  {"htm", InputFormat::Html},
      {"html", InputFormat::Html},   {"json", InputFormat::Json},   {"jsonl", InputFormat::Jsonl},
      {"arrow", InputFormat::Arrow}, {"avro", InputFormat::Avro},   {"sqlite", InputFormat::Sqlite},
      {"db", InputFormat::Sqlite},   {"md", InputFormat::Markdown}, {"markdown", InputFormat::Markdown},
  };
  auto it = table.find(ext);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

}  // namespace

ReaderConfig reader_for_path(const ReaderOptions& options, std::string_view path) {
  // An explicit format ends the choice before the path is looked at.
  if (options.format) return reader_for_format(options, *options.format);
  if (auto ext = path_extension(path))
    if (auto format = format_for_extension(*ext)) return reader_for_format(options, *format);
  return csv_reader(options, options.separator);
}

FwfToDataFrame fwf_reader_from_options(const ReaderOptions& options) {
  FwfToDataFrame fwf;
  auto widths = parse_integer_list(options.widths, U',');
  // A text that does not parse, the empty one included, leaves widths empty, which tells the
  // reader to detect them.
  if (widths.ok()) fwf.widths = std::move(*widths);
  fwf.has_header = !options.no_header;
  fwf.separator_length = options.separator_length;
  fwf.flexible_width = !options.no_flexible_width;
  return fwf;
}

SqliteToDataFrames sqlite_reader_from_options(const ReaderOptions& options) {
  return SqliteToDataFrames{options.sqlite_key};
}

Result<std::vector<std::size_t>> parse_integer_list(std::string_view text, char32_t separator) {
  // The separator is compared as one UTF-8 encoded character.
  std::string sep;
  // The branches are the one- to four-byte forms of UTF-8. U+00A7, for example, becomes C2 A7:
  // 0xC0 | 2, then 0x80 | 0x27.
  if (separator < 0x80)
    sep = static_cast<char>(separator);
  else if (separator < 0x800)
    sep = {static_cast<char>(0xC0 | (separator >> 6)), static_cast<char>(0x80 | (separator & 0x3F))};
  else if (separator < 0x10000)
    sep = {static_cast<char>(0xE0 | (separator >> 12)), static_cast<char>(0x80 | ((separator >> 6) & 0x3F)),
           static_cast<char>(0x80 | (separator & 0x3F))};
  else
    sep = {static_cast<char>(0xF0 | (separator >> 18)), static_cast<char>(0x80 | ((separator >> 12) & 0x3F)),
           static_cast<char>(0x80 | ((separator >> 6) & 0x3F)), static_cast<char>(0x80 | (separator & 0x3F))};
  std::vector<std::size_t> values;
  std::size_t start = 0;
  for (;;) {
    // "4,+10,3" gives 4, 10 and 3. The piece after the last separator counts as well, so "4," ends
    // in an empty piece and fails.
    std::size_t end = text.find(sep, start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // from_chars does not accept a plus sign, so one is removed first; a second one is refused
    // below.
    std::string_view digits = piece.starts_with('+') ? piece.substr(1) : piece;
    std::size_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is no digit, so ptr must have reached the end:
    // "12x" and "5 " fail. A number too large for size_t fails through ec. The empty test comes
    // before front(), which needs a character.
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
