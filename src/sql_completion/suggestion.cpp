/*
 * Turns a chosen list entry into the new text and cursor of the input, and keeps the list with its
 * selection. A refresh fills the list from past queries or from the suggestions for the text, the
 * selection is then clamped to it, and list keys move the selection or apply the selected entry.
 * Edits are returned, not stored, so the list follows them only at the next refresh.
 */
#include "sql_completion/suggestion.hpp"

#include <algorithm>

#include "collections/list_selection.hpp"
#include "tui/kit/unicode.hpp"
#include "tui/kit/utf8.hpp"

namespace velmor::sql_completion {
namespace {

// Splices `insertion` between text[0, at) and text[at, ...), character by character while the limit allows.
EditedText splice(std::string_view text, std::size_t at, std::size_t cut_end, std::string_view insertion,
                  std::optional<std::size_t> max_chars) {
  std::size_t kept_chars = kit::char_count(text.substr(0, at)) + kit::char_count(text.substr(cut_end));
  // Only the kept text counts against the limit, so the characters cut out make room. Replacing
  // "na" in "SELECT na" by "name " with a limit of 10 keeps 7, leaves room for 3 and gives "SELECT
  // nam". If the kept text already exceeds the limit, room is 0 instead of wrapping around.
  std::size_t room = max_chars ? (*max_chars > kept_chars ? *max_chars - kept_chars : 0) : SIZE_MAX;
  std::size_t taken = 0;
  std::size_t bytes = 0;
  while (bytes < insertion.size() && taken < room) {
    bytes += kit::decode_utf8(insertion, bytes).length;
    ++taken;
  }
  EditedText out;
  out.text.reserve(text.size() - (cut_end - at) + bytes);
  out.text.append(text.substr(0, at)).append(insertion.substr(0, bytes)).append(text.substr(cut_end));
  out.cursor = kit::char_count(text.substr(0, at)) + taken;
  return out;
}

}  // namespace

EditedText insert_at_cursor(std::string_view insertion, std::string_view text, std::size_t cursor,
                            std::optional<std::size_t> max_chars) {
  std::size_t at = kit::byte_offset_of_char(text, cursor);
  return splice(text, at, at, insertion, max_chars);
}

EditedText apply_suggestion(std::string_view candidate, std::string_view text, std::size_t cursor,
                            std::optional<std::size_t> max_chars) {
  WordAtCursor w = locate_word(text, cursor);
  std::string insertion;
  if (candidate.find(' ') != std::string_view::npos) {
    insertion.append("\"").append(candidate).append("\"");
  } else {
    insertion.assign(candidate);
  }
  kit::Decoded next = kit::decode_utf8(text, w.cursor);
  // At the end of the text the length is 0 and a space is added too: "WHERE na" becomes "WHERE
  // name " with the cursor at 11.
  if (next.length == 0 || !kit::is_white_space(next.code_point)) insertion += ' ';
  return splice(text, w.start, w.cursor, insertion, max_chars);
}

EditedText apply_entry(const CompletionEntry& entry, std::string_view text, std::size_t cursor,
                       std::optional<std::size_t> max_chars) {
  return entry.kind == CompletionEntryKind::History ? insert_at_cursor(entry.text, text, cursor, max_chars)
                                                    : apply_suggestion(entry.text, text, cursor, max_chars);
}

SqlCompletion::SqlCompletion(CompletionSetup setup) : setup_(std::move(setup)) {
  // Filled here because the remembered text starts empty with cursor 0, so a first refresh with
  // those values sees no change and returns early.
  for (const std::string& query : setup_.history) entries_.push_back({CompletionEntryKind::History, query});
}

bool SqlCompletion::refresh(std::string_view text, std::size_t cursor, const CatalogueReader& read_catalogue) {
  // A catalogue that changed meanwhile is not noticed until the text or cursor changes.
  if (text == text_ && cursor == cursor_) return false;
  text_.assign(text);
  cursor_ = cursor;
  entries_.clear();
  if (text.empty()) {
    for (const std::string& query : setup_.history) entries_.push_back({CompletionEntryKind::History, query});
    return true;
  }
  const std::vector<std::string>* frame = setup_.frame_columns ? &*setup_.frame_columns : nullptr;
  for (std::string& name : sql_suggestions(text, cursor, {setup_.prefix, setup_.column_list, frame, read_catalogue}))
    entries_.push_back({CompletionEntryKind::Suggestion, std::move(name)});
  return true;
}

void SqlCompletion::clamp_selection() { selection_ = collections::clamp_selection(selection_, entries_.size()); }

ListKeyOutcome SqlCompletion::handle_list_key(ListKey key, std::string_view text, std::size_t cursor,
                                              std::optional<std::size_t> max_chars) {
  using Kind = ListKeyOutcome::Kind;
  // A refresh keeps the selection even when the new list is shorter, so it may point past the end
  // until clamp_selection runs.
  bool inside = selection_ && *selection_ < entries_.size();
  switch (key) {
    case ListKey::Up: selection_ = collections::select_previous(selection_, entries_.size()); return {};
    case ListKey::Down: selection_ = collections::select_next(selection_, entries_.size()); return {};
    case ListKey::Tab: break;
    case ListKey::Enter:
      if (entries_.empty()) return {Kind::Run, std::nullopt};
      break;
    case ListKey::Esc: return {Kind::Close, std::nullopt};
  }
  // Tab on an empty list, or Enter with no valid selection, is consumed without effect.
  if (!inside) return {};
  return {Kind::Applied, apply_entry(entries_[*selection_], text, cursor, max_chars)};
}

}  // namespace velmor::sql_completion
