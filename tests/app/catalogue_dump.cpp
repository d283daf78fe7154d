// Test tool: loads the sources of a small command line like start-up does and prints the catalogue.
//   velmor_catalogue_dump [--format F] [--no-header] [--ignore-errors] [--separator C] [--quote-char C]
//     [--truncate-ragged-lines] [--infer-types a,b] [--no-type-inference] [--max-rows N] [--sqlite-key K]
//     [--multiparts P]... [--widths W] [--separator-length N] [--no-flexible-width]
//     [--rows N] SOURCE...
// On failure it prints "Error: <text>" and exits 1, as start-up does.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "app/load_tables.hpp"
#include "misc/sql/catalogue.hpp"

namespace {

using velmor::engine::Value;

// Null is tested first, as it has no payload to show. Strings are put in quotes, so that the text
// "null" or "1" can be told from a null or a number. A payload without a branch here prints its
// type in angle brackets.
std::string text(const Value& v) {
  if (v.is_null()) return "null";
  const auto& p = v.payload();
  if (auto b = std::get_if<bool>(&p)) return *b ? "true" : "false";
  if (auto i = std::get_if<std::int64_t>(&p)) return std::to_string(*i);
  if (auto u = std::get_if<std::uint64_t>(&p)) return std::to_string(*u);
  if (auto d = std::get_if<double>(&p)) return fmt::format("{}", *d);
  if (auto s = std::get_if<std::string>(&p)) return "\"" + *s + "\"";
  return "<" + v.dtype().name() + ">";
}

// Takes one byte, not one character. The cast keeps bytes above 127 positive where char is signed,
// and an empty string gives 0, its terminator. For a character outside ASCII there are the options
// that take a code: --separator-code 167 gives U+00A7.
char32_t first_char(const char* s) { return static_cast<unsigned char>(s[0]); }

// Names must match exactly, in lower case. No value means an unknown name, which main turns into
// exit status 2.
std::optional<velmor::readers::InferType> infer_type(const std::string& s) {
  using velmor::readers::InferType;
  static const std::map<std::string, InferType> names = {
      {"all", InferType::All},         {"int", InferType::Int},   {"float", InferType::Float},
      {"boolean", InferType::Boolean}, {"date", InferType::Date}, {"datetime", InferType::Datetime}};
  auto it = names.find(s);
  return it == names.end() ? std::nullopt : std::optional(it->second);
}

std::optional<velmor::readers::InputFormat> format(const std::string& s) {
  using velmor::readers::InputFormat;
  // Built on the first call and kept for later ones. A new input format needs an entry here before
  // --format can select it.
  static const std::map<std::string, InputFormat> names = {
      {"dsv", InputFormat::Dsv},         {"csv", InputFormat::Csv},          {"tsv", InputFormat::Tsv},
      {"parquet", InputFormat::Parquet}, {"jsonl", InputFormat::Jsonl},      {"json", InputFormat::Json},
      {"arrow", InputFormat::Arrow},     {"fwf", InputFormat::Fwf},          {"sqlite", InputFormat::Sqlite},
      {"excel", InputFormat::Excel},     {"logfmt", InputFormat::Logfmt},    {"avro", InputFormat::Avro},
      {"html", InputFormat::Html},       {"markdown", InputFormat::Markdown}};
  auto it = names.find(s);
  return it == names.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace

// Fills Args by hand, loads the sources into the catalogue and prints each table with its column
// statistics and first rows. An unknown format or type name exits with 2 before anything is
// loaded, a failed load with 1. An argument that matches no option is taken as a source, even if
// it starts with dashes.
int main(int argc, char** argv) {
  velmor::Args args;
  std::size_t rows = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on to the value, so that the loop does not read it again as an option or source.
    // After the last argument it gives an empty string.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--format") {
      auto f = format(next());
      if (!f) return 2;
      args.format = f;
    } else if (a == "--no-header")
      args.no_header = true;
    else if (a == "--ignore-errors")
      args.ignore_errors = true;
    else if (a == "--separator")
      args.separator = first_char(next());
    else if (a == "--separator-code")
      args.separator = static_cast<char32_t>(std::stoul(next()));
    else if (a == "--quote-char")
      args.quote_char = first_char(next());
    else if (a == "--quote-code")
      args.quote_char = static_cast<char32_t>(std::stoul(next()));
    else if (a == "--truncate-ragged-lines")
      args.truncate_ragged_lines = true;
    else if (a == "--no-type-inference")
      args.no_type_inference = true;
    else if (a == "--max-rows")
      args.max_rows = std::stoul(next());
    else if (a == "--widths")
      args.widths = next();
    else if (a == "--separator-length")
      args.separator_length = std::stoul(next());
    else if (a == "--no-flexible-width")
      args.no_flexible_width = true;
    else if (a == "--sqlite-key")
      args.sqlite_key = next();
    else if (a == "--multiparts")
      args.multiparts.push_back(next());
    else if (a == "--rows")
      rows = std::stoul(next());
    else if (a == "--infer-types") {
      // The list replaces the types that Args starts with instead of adding to them.
      args.infer_types.clear();
      std::string list = next();
      // For "int,date" the first comma is at 3, which gives "int" and a new start of 4; the second
      // search finds none, and substr cuts the length at the end of the list. The comparison
      // includes the size, so an empty list or a trailing comma still yields an empty name, which
      // is unknown and exits with 2.
      for (std::size_t start = 0; start <= list.size();) {
        auto end = list.find(',', start);
        auto t = infer_type(list.substr(start, end - start));
        if (!t) return 2;
        args.infer_types.push_back(*t);
        if (end == std::string::npos) break;
        start = end + 1;
      }
    } else
      args.sources.push_back(a);
  }
  auto status = velmor::load_startup_tables(args);
  if (!status.ok()) {
    std::fprintf(stderr, "Error: %s\n", status.error().message().c_str());
    return 1;
  }
  // The handle lives until main returns, so the listing and the queries below use the catalogue
  // under the same hold.
  auto catalogue = velmor::sql::lock_catalogue();
  for (const auto& [name, info] : catalogue->tables()) {
    std::string origin = velmor::readers::origin_name(info.origin);
    // File and URL origins also print where they came from; the others print just their name.
    if (auto f = std::get_if<velmor::readers::origin::File>(&info.origin)) origin += " " + f->path;
    if (auto u = std::get_if<velmor::readers::origin::Url>(&info.origin)) origin += " " + u->url;
    std::printf("table %s | origin %s | %llu x %llu | nulls %llu\n", name.c_str(), origin.c_str(),
                static_cast<unsigned long long>(info.height), static_cast<unsigned long long>(info.width),
                static_cast<unsigned long long>(info.total_null));
    for (const auto& [column, ci] : info.schema)
      std::printf("  column %s: %s nulls %llu min %s max %s\n", column.c_str(), ci.dtype.name().c_str(),
                  static_cast<unsigned long long>(ci.null_count), text(ci.min).c_str(), text(ci.max).c_str());
    std::string quoted;
    // Inside a quoted SQL identifier a double quote is written twice: the table a"b is queried as
    // "a""b". Otherwise the name would end at its own quote.
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    auto frame = catalogue->run_query("SELECT * FROM \"" + quoted + "\"");
    // A table that cannot be queried or read keeps the lines already printed and goes without
    // rows; the exit status stays 0.
    if (!frame.ok()) continue;
    auto window = frame->row_window(0, rows);
    if (!window.ok()) continue;
    for (const auto& row : *window) {
      std::string line = "  row";
      for (const auto& v : row) line += " " + text(v);
      std::printf("%s\n", line.c_str());
    }
  }
  return 0;
}
