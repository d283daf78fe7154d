// A remote import: the reader of the requested format on the source text as a file path, every table it
// returns registered in the catalogue, no tab opened.

#include <limits>

#include "app/ctl_server/handlers.hpp"
#include "misc/sql/catalogue.hpp"
#include "util/special_files.hpp"
#include "util/unicode.hpp"

namespace velmor::ctl_server {
namespace {

using namespace readers;
namespace spec = ctl::import_spec;

// Digit by digit, so that a piece fails on whichever comes first: a character that is no digit, or overflow.
Result<std::uint64_t> parse_width(std::string_view piece) {
  // One leading plus is accepted: "+12" gives 12. A lone "+" leaves no digits and fails, and "++1"
  // or "-1" fails at the first character that is no digit.
  std::string_view digits = piece.starts_with('+') ? piece.substr(1) : piece;
  if (digits.empty()) return Error("invalid digit found in string");
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return Error("invalid digit found in string");
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. With value
    // 1844674407370955161, digit 5 passes and gives exactly the maximum, 18446744073709551615;
    // digit 6 lowers the bound to 1844674407370955160 and is refused.
    if (value > (max - digit) / 10) return Error("number too large to fit in target type");
    value = value * 10 + digit;
  }
  return value;
}

// No limit stays no limit. A limit beyond what size_t holds is clamped to its maximum rather than
// cut to its low bits.
std::optional<std::size_t> row_limit(std::optional<std::uint64_t> max_rows) {
  if (!max_rows) return std::nullopt;
  return static_cast<std::size_t>(std::min<std::uint64_t>(*max_rows, std::numeric_limits<std::size_t>::max()));
}

// Turns each import format into the matching reader's configuration. Every overload returns a
// Result because std::visit needs one common type; only the fixed-width one can fail.
struct ConfigOf {
  Result<ReaderConfig> operator()(const spec::Csv& s) const {
    // The values are passed by position, with the quote character before the separator, the
    // reverse of the CSV export options.
    return ReaderConfig(CsvToDataFrame{s.quote_char, s.separator, s.no_header, s.ignore_errors, s.truncate_ragged_lines,
                                       row_limit(s.max_rows)});
  }
  Result<ReaderConfig> operator()(const spec::Parquet& s) const {
    return ReaderConfig(ParquetToDataFrame{row_limit(s.max_rows)});
  }
  Result<ReaderConfig> operator()(const spec::Json& s) const {
    return ReaderConfig(JsonToDataFrame{s.ignore_errors, row_limit(s.max_rows)});
  }
  Result<ReaderConfig> operator()(const spec::Jsonl& s) const {
    return ReaderConfig(JsonLineToDataFrame{s.ignore_errors, row_limit(s.max_rows)});
  }
  Result<ReaderConfig> operator()(const spec::Arrow& s) const {
    return ReaderConfig(ArrowIpcToDataFrame{row_limit(s.max_rows)});
  }
  Result<ReaderConfig> operator()(const spec::Avro& s) const {
    return ReaderConfig(AvroToDataFrame{row_limit(s.max_rows)});
  }
  Result<ReaderConfig> operator()(const spec::Fwf& s) const {
    auto widths = parse_fwf_widths(s.widths);
    if (!widths.ok()) return std::move(widths).error();
    // The header and flexible-width flags are negated: the request carries the "no" form and the
    // reader the positive one.
    return ReaderConfig(FwfToDataFrame{std::move(*widths), !s.no_header, static_cast<std::size_t>(s.separator_length),
                                       !s.no_flexible_width});
  }
  Result<ReaderConfig> operator()(const spec::Sqlite& s) const {
    return ReaderConfig(SqliteToDataFrames{s.sqlite_key});
  }
  Result<ReaderConfig> operator()(const spec::Excel&) const { return ReaderConfig(ExcelToDataFrames{}); }
  Result<ReaderConfig> operator()(const spec::Logfmt&) const { return ReaderConfig(LogfmtToDataFrame{}); }
  Result<ReaderConfig> operator()(const spec::Html&) const { return ReaderConfig(HtmlToDataFrame{}); }
  Result<ReaderConfig> operator()(const spec::Markdown&) const { return ReaderConfig(MarkdownToDataFrame{}); }
};

const std::string& source_of(const ctl::ImportSpec& spec) {
  // The explicit return type matters: without it the lambda would return a copy, and this function
  // would hand out a reference to a destroyed string.
  return std::visit([](const auto& s) -> const std::string& { return s.source; }, spec);
}

// The guard lives for one pass of the loop, so the catalogue is free between two tables. The names
// reported are those the catalogue returns, not those the reader gave. No frames means an empty
// list, not an error.
Result<std::vector<std::string>> register_frames(NamedFrames frames, const std::string& source) {
  std::vector<std::string> names;
  for (auto& [name, frame] : frames) {
    sql::CatalogueGuard catalogue = sql::lock_catalogue();
    names.push_back(catalogue->register_frame(name, std::move(frame), origin::File{source}));
  }
  return names;
}

}  // namespace

// The caller starts `pos` at 0 and passes it back unchanged. For "5, ,10" the first call gives 5
// and leaves 2, the second skips the blank piece, gives 10 and leaves 7, and the third finds 7
// past the size of 6 and gives none.
Result<std::optional<std::uint64_t>> next_fwf_width(std::string_view text, std::size_t& pos) {
  while (pos <= text.size()) {
    std::size_t comma = text.find(',', pos);
    std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    std::string_view piece = unicode::trim_white_space(text.substr(pos, end - pos));
    // Moved on before the piece is judged, or an empty piece would be read again forever. After
    // the last piece it is one past the size, which ends the loop; a trailing comma leaves it
    // equal to the size, where substr is still valid and gives an empty piece.
    pos = end + 1;
    if (piece.empty()) continue;
    auto width = parse_width(piece);
    if (!width.ok()) return std::move(width).error();
    return std::optional(*width);
  }
  return std::optional<std::uint64_t>();
}

// The outer Result carries a parse error and the inner optional the end of the text. One bad piece
// discards the widths collected so far, while an empty text or one of commas alone gives an empty
// list.
Result<std::vector<std::size_t>> parse_fwf_widths(std::string_view text) {
  std::vector<std::size_t> widths;
  std::size_t pos = 0;
  while (true) {
    auto width = next_fwf_width(text, pos);
    if (!width.ok()) return std::move(width).error();
    if (!*width) return widths;
    widths.push_back(static_cast<std::size_t>(**width));
  }
}

Result<ReaderConfig> reader_config(const ctl::ImportSpec& spec) { return std::visit(ConfigOf{}, spec); }

// The read runs without the catalogue lock; each table is registered under a lock of its own. A FIFO or a device
// would hold the viewer's loop for as long as it pleases: only regular files are read.
Result<std::vector<std::string>> import_with(const ReaderConfig& reader, const std::string& source) {
  VELMOR_TRY(refuse_special_file(source));
  // All tables are read before the first is registered, so a failed read leaves the catalogue
  // unchanged.
  auto frames = read(reader, input::File{source});
  if (!frames.ok()) return std::move(frames).error();
  return register_frames(std::move(*frames), source);
}

Result<std::vector<std::string>> import_sqlite_for_ctl(const SqliteToDataFrames& reader, const std::string& source) {
  return import_with(ReaderConfig(reader), source);
}

std::string import_failed_message(const Error& error) { return "Import failed: " + error.alternate(); }

// A bad configuration, a refused source and a failed read all end in the same failure form. The
// widths are parsed first, so an error in them is reported without touching the source.
ctl::Outcome<std::vector<std::string>> import_tables(const ctl::ImportSpec& spec) {
  auto reader = reader_config(spec);
  if (!reader.ok()) return ctl::Failure{import_failed_message(reader.error())};
  const std::string& source = source_of(spec);
  auto names = std::holds_alternative<SqliteToDataFrames>(*reader)
                   ? import_sqlite_for_ctl(std::get<SqliteToDataFrames>(*reader), source)
                   : import_with(*reader, source);
  if (!names.ok()) return ctl::Failure{import_failed_message(names.error())};
  return std::move(*names);
}

}  // namespace velmor::ctl_server
