#pragma once
// What kind of name fits at the cursor of a one-line SQL input, and which names of that kind begin with the
// word being typed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::sql_completion {

// Offered, in this order, where a new clause may begin.
// clang-format off
inline constexpr std::array<std::string_view, 41> completion_keywords = {
    "AS",     "ASC",   "BY",     "CASE",   "CREATE",   "DELETE",    "DESC",     "DISTINCT", "DROP",
    "ELSE",   "EXCEPT", "EXPLAIN", "FROM", "FULL",     "GROUP",     "HAVING",   "IN",       "INNER",
    "INTERSECT", "IS", "JOIN",   "LEFT",   "LIKE",     "LIMIT",     "NOT",      "OFFSET",   "ON",
    "OR",     "ORDER", "OUTER",  "RIGHT",  "SELECT",   "SHOW",      "TABLE",    "THEN",     "TRUNCATE",
    "UNION",  "USING", "WHEN",   "WHERE",  "WITH",
};
// clang-format on

// The characters that end a word besides white space: ! " ' ( ) + , - . / ; < = >
bool is_word_delimiter(char32_t c);

// The word that ends at the cursor: it starts right after the nearest earlier white space or word delimiter.
struct WordAtCursor {
  std::string_view word;       // a view into the input text
  std::size_t start = 0;       // byte offset of the word in the text
  std::size_t cursor = 0;      // byte offset of the cursor (the text's size when the index is beyond the end)
  std::size_t char_count = 0;  // characters in the word
};
// `cursor` counts characters (Unicode scalar values) from the start of the text.
WordAtCursor locate_word(std::string_view text, std::size_t cursor);

struct CompletionContext {
  enum class Kind : std::uint8_t {
    Columns,       // any name of the input's column list
    TableColumns,  // the columns of `table`
    Tables,        // the registered table names
    Keywords,      // completion_keywords
    Nothing,
  };
  Kind kind = Kind::Nothing;
  std::string table;  // TableColumns only

  bool operator==(const CompletionContext&) const = default;
};

// `statement` is the completion prefix and the text before the word; `word` is the word under the cursor.
CompletionContext extract_context(std::string_view statement, std::string_view word);

// The registered tables as completion sees them: a plain copy, filled by the owner of the SQL catalogue.
struct CompletionTable {
  std::string name;
  std::vector<std::string> columns;  // in the table's column order
};
struct CompletionCatalogue {
  std::vector<CompletionTable> tables;  // in catalogue order

  // The table registered under exactly `name` (bytes compared, case kept), or null.
  const CompletionTable* find(std::string_view name) const;
};

// Reads the registered tables when a context needs them; the real catalogue takes its lock inside and copies.
using CatalogueReader = std::function<CompletionCatalogue()>;

// The distinct column names an input completes from: the current frame's columns (when there is a frame), then
// every registered table's columns in catalogue order; the first occurrence of a name stays.
std::vector<std::string> build_column_list(const std::vector<std::string>* frame_columns,
                                           const CompletionCatalogue& catalogue);

// Where the cursor stands and what fits there.
struct CompletionRequest {
  WordAtCursor word;
  CompletionContext context;
};
CompletionRequest completion_request(std::string_view text, std::size_t cursor, std::string_view prefix);

// Whether collecting the candidates of `request` reads the registered tables (so the catalogue lock is needed).
bool reads_catalogue(const CompletionRequest& request, bool has_frame);

// The names whose lower-case form begins with the lower-case word and differs from it, in their order.
std::vector<std::string> names_completing(std::span<const std::string> names, std::string_view word);
std::vector<std::string> names_completing(std::span<const std::string_view> names, std::string_view word);

// Everything an input needs to complete names. `frame_columns` is null when the input has no current frame.
struct CompletionSources {
  std::string_view prefix;
  const std::vector<std::string>& column_list;
  const std::vector<std::string>* frame_columns = nullptr;
  CatalogueReader read_catalogue;  // called at most once, and only when reads_catalogue says so
};

std::vector<std::string> collect_candidates(const CompletionRequest& request, const CompletionSources& sources);

// The candidate names at the cursor, in order: completion_request followed by collect_candidates.
std::vector<std::string> sql_suggestions(std::string_view text, std::size_t cursor, const CompletionSources& sources);

}  // namespace velmor::sql_completion
