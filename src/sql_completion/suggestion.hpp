#pragma once
// Taking a completion entry into a one-line input, and the state of the suggestion list shown under it. All of it
// works on a text and a cursor; the owning popup copies the result into its text input and draws the list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql_completion/extraction.hpp"

namespace velmor::sql_completion {

// A text and its cursor, counted in characters from the start.
struct EditedText {
  std::string text;
  std::size_t cursor = 0;
  bool operator==(const EditedText&) const = default;
};

// Inserts `insertion` at the cursor one character at a time; with `max_chars`, characters that would make the
// text longer than that are refused, as the text input refuses typed ones.
EditedText insert_at_cursor(std::string_view insertion, std::string_view text, std::size_t cursor,
                            std::optional<std::size_t> max_chars = std::nullopt);

// Replaces the word before the cursor (see locate_word) by `candidate`, wrapped in double quotes when it holds a
// space, then inserts a space unless the character after the cursor is white space. The text after the cursor
// stays; the cursor ends after the insertion.
EditedText apply_suggestion(std::string_view candidate, std::string_view text, std::size_t cursor,
                            std::optional<std::size_t> max_chars = std::nullopt);

// An entry of the list under the input: a completion candidate, or a past query (the SQL query popup lists those
// while its input is empty).
enum class CompletionEntryKind : std::uint8_t { Suggestion, History };
struct CompletionEntry {
  CompletionEntryKind kind = CompletionEntryKind::Suggestion;
  std::string text;
  bool operator==(const CompletionEntry&) const = default;
};

// A suggestion replaces the word (apply_suggestion); a past query is inserted at the cursor as it is.
EditedText apply_entry(const CompletionEntry& entry, std::string_view text, std::size_t cursor,
                       std::optional<std::size_t> max_chars = std::nullopt);

// What the list is asked to do; the input that owns it maps its keys to these.
enum class ListKey : std::uint8_t { Up, Down, Tab, Enter, Esc };

struct ListKeyOutcome {
  enum class Kind : std::uint8_t {
    Handled,  // the selection moved, or the key did nothing; either way it is consumed
    Applied,  // an entry was taken: `edit` is the input's new text and cursor
    Run,      // Enter on an empty list: the input runs its statement
    Close,    // Esc: the input posts its closing action
  };
  Kind kind = Kind::Handled;
  std::optional<EditedText> edit;
};

// How many entries the list shows at once, and the height of the whole box (input part and list part).
inline constexpr std::size_t visible_entries = 21;
constexpr std::size_t completion_box_height(std::size_t entries) {
  return (entries < visible_entries ? entries : visible_entries) + 4;
}

struct CompletionSetup {
  std::string prefix;                                     // put before the text to decide the context, never shown
  std::vector<std::string> column_list;                   // build_column_list when the input opens
  std::optional<std::vector<std::string>> frame_columns;  // the current view's columns, if a view was given
  std::vector<std::string> history;                       // past queries listed while the text is empty, newest first
};

// The completion state of an SQL input.
class SqlCompletion {
public:
  explicit SqlCompletion(CompletionSetup setup);

  // Recomputes the entries when the text or the cursor differs from the last call (the drawing calls it first):
  // the past queries while the text is empty, else the candidates of sql_suggestions. The selection is kept.
  // Returns whether the entries were recomputed.
  bool refresh(std::string_view text, std::size_t cursor, const CatalogueReader& read_catalogue);

  // What the drawing does to the selection: cleared while the list is empty, pulled back to the last entry.
  void clamp_selection();

  // A list key, with the input's current text and cursor.
  ListKeyOutcome handle_list_key(ListKey key, std::string_view text, std::size_t cursor,
                                 std::optional<std::size_t> max_chars = std::nullopt);

  const std::vector<CompletionEntry>& entries() const { return entries_; }
  std::optional<std::size_t> selection() const { return selection_; }
  const std::string& prefix() const { return setup_.prefix; }
  const std::vector<std::string>& column_list() const { return setup_.column_list; }
  const std::optional<std::vector<std::string>>& frame_columns() const { return setup_.frame_columns; }

private:
  CompletionSetup setup_;
  std::string text_;
  std::size_t cursor_ = 0;
  std::vector<CompletionEntry> entries_;
  std::optional<std::size_t> selection_ = 0;
};

}  // namespace velmor::sql_completion
