#include "engine/engine_errors.hpp"

#include <array>

namespace velmor::engine::detail {

namespace {

// One rule per piece of the engine's wording; `ours` replaces every `engine` found (empty: the piece goes).
struct Rewording {
  std::string_view engine;
  std::string_view ours;
};

constexpr std::array REWORDINGS{
    // JSON values that do not fit the types read from the first records.
    Rewording{"\nTry increasing 'sample_size', reducing 'maximum_depth', specifying 'columns', 'format' or 'records' "
              "manually, setting 'ignore_errors' to true, or setting 'union_by_name' to true when reading multiple "
              "files with a different structure.",
              "\nWith --ignore-errors, a JSON Lines value that does not fit its column is read as null."},
    Rewording{", try ignore_errors=true", "; with --ignore-errors, JSON Lines keep the first of them"},
    // A JSON Lines line that holds no whole value, or more than one.
    Rewording{
        ". Try auto-detecting the JSON format",
        "; JSON Lines hold one whole value on each line, and --format json reads a file that is one JSON document"},
    Rewording{"\n Try increasing \"maximum_object_size\".", ""},
    Rewording{"\"maximum_object_size\" of ", "the size limit of one JSON value, "},
};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string user_text(std::string_view engine_text) {
  std::string text(engine_text);
  for (const auto& r : REWORDINGS) replace_all(text, r.engine, r.ours);
  return text;
}

}  // namespace velmor::engine::detail
