#include "engine/engine_errors.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace velmor::engine {

namespace {

// How far a rule's match reaches from where its text starts.
enum class Reach { Text, Line, End };

struct Rule {
  std::string_view engine;  // the start of the engine's words
  Reach reach;
  std::string_view ours;  // empty: the words go, with their line when they reach to its end
};

// One row per piece of engine advice. Literal texts, not patterns: error texts hold whole CSV lines, and a regular
// expression over them costs stack in proportion to their length.
constexpr Rule RULES[] = {
    // CSV
    {"\n  file = ", Reach::End, ""},
    {"* Disable the parser's strict mode (strict_mode=false)", Reach::Line, ""},
    {"* Enable ignore errors (ignore_errors=true)", Reach::Line, "* --ignore-errors skips rows that cannot be read"},
    {"Possible Solution: Enable ignore errors (ignore_errors=true)", Reach::Line,
     "Possible solution: --ignore-errors skips rows that cannot be read"},
    {"Possible Solution: Set the correct encoding", Reach::Line, ""},
    {"* Set quote to empty or to a different value", Reach::Line, "* --quote-char sets another quote character"},
    {"* Enable null padding (null_padding=true)", Reach::Line, ""},
    {"Possible Solution: Change the maximum length size", Reach::Line, ""},
    {"The parallel scanner does not support null_padding in conjunction with quoted new lines.", Reach::Line,
     "Quoted line breaks could not be read in parallel."},
    {"The Parallel CSV Reader currently does not support a full read on this file.", Reach::Text,
     "The file could not be read in parallel."},
    {"To correctly parse this file, please run with the single threaded", Reach::Line, ""},
    // JSON values that do not fit the types read from the first records.
    {"\nTry increasing 'sample_size', reducing 'maximum_depth', specifying 'columns', 'format' or 'records' "
     "manually, setting 'ignore_errors' to true, or setting 'union_by_name' to true when reading multiple "
     "files with a different structure.",
     Reach::Text, "\nWith --ignore-errors, a JSON Lines value that does not fit its column is read as null."},
    {", try ignore_errors=true", Reach::Text, "; with --ignore-errors, JSON Lines keep the first of them"},
    // A JSON Lines line that holds no whole value, or more than one.
    {". Try auto-detecting the JSON format", Reach::Text,
     "; JSON Lines hold one whole value on each line, and --format json reads a file that is one JSON document"},
    {"\n Try increasing \"maximum_object_size\".", Reach::Text, ""},
    {"\"maximum_object_size\" of ", Reach::Text, "the size limit of one JSON value, "},
};

void apply(const Rule& rule, std::string& text) {
  for (std::size_t at = text.find(rule.engine); at != std::string::npos; at = text.find(rule.engine, at)) {
    std::size_t end = at + rule.engine.size();
    if (rule.reach == Reach::End) {
      end = text.size();
    } else if (rule.reach == Reach::Line) {
      end = std::min(text.find('\n', at), text.size());
      if (rule.ours.empty() && end < text.size()) ++end;
    }
    text.replace(at, end - at, rule.ours);
    at += rule.ours.size();
  }
}

// A "Possible fixes:" heading whose items all went goes too; so do blank lines at the end.
void tidy(std::string& text) {
  static constexpr std::string_view heading = "Possible fixes:\n";
  for (std::size_t at = text.find(heading); at != std::string::npos; at = text.find(heading, at)) {
    if (text.compare(at + heading.size(), 2, "* ") == 0) {
      at += heading.size();
    } else {
      text.erase(at, heading.size());
    }
  }
  if (text.ends_with("Possible fixes:")) text.resize(text.size() - heading.size() + 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
}

// The number after `label` in `text`, if any.
std::optional<unsigned long> number_after(std::string_view text, std::string_view label) {
  auto at = text.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  unsigned long n = 0;
  auto digits = text.substr(at + label.size());
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end == digits.data()) return std::nullopt;
  return n;
}

}  // namespace

std::string in_our_words(std::string_view engine_text) {
  std::string text(engine_text);
  for (const auto& rule : RULES) apply(rule, text);
  tidy(text);
  return text;
}

std::string csv_error_in_our_words(std::string_view text) {
  auto line = number_after(text, "CSV Error on Line: ");
  auto expected = number_after(text, "Expected Number of Columns: ");
  auto found = number_after(text, " Found: ");
  if (line && expected && found && *found > *expected)
    return fmt::format(
        "CSV line {} has {} fields, more than the {} columns of the header; --truncate-ragged-lines "
        "cuts such lines",
        *line, *found, *expected);
  // The statement that an error may end with is ours, naming internal tables and columns.
  std::string out(text.substr(0, text.rfind("\nLINE 1: ")));
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace velmor::engine
