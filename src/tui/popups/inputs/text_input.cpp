/*
 * Edits and draws one line of UTF-8 text. The cursor is stored as a character count, while the
 * editing code works on byte offsets; cursor_byte and set_cursor_byte convert between the two, so
 * offsets passed around must lie on character boundaries. A key goes through handle, which picks a
 * movement or a deletion by grapheme or by word, or sends characters through the filter and the
 * limit. Drawing measures in columns instead, and walks the text in clusters to find the scroll
 * and the cursor's cell.
 */
#include "tui/popups/inputs/text_input.hpp"

#include <algorithm>
#include <vector>

#include "config/settings.hpp"
#include "tui/kit/paragraph.hpp"
#include "tui/kit/unicode.hpp"
#include "tui/kit/utf8.hpp"
#include "util/unicode.hpp"

namespace velmor {
namespace {

using Mods = kit::KeyModifiers;

bool is_ascii_punctuation(char32_t c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// A segment is a word when something in it is neither white space nor ASCII punctuation.
bool is_word_segment(std::string_view segment) {
  for (std::size_t i = 0; i < segment.size();) {
    kit::Decoded d = kit::decode_utf8(segment, i);
    i += d.length;
    // Only ASCII punctuation is skipped: "_" alone is no word, "foo_bar" is one because of its
    // letters, and a lone "…" counts as one too.
    if (!kit::is_white_space(d.code_point) && !is_ascii_punctuation(d.code_point)) return true;
  }
  return false;
}

// Byte offsets where the word segments (UAX #29) of the text begin, ascending.
std::vector<std::size_t> word_starts(std::string_view text) {
  std::vector<std::size_t> bounds = kit::word_boundaries(text);
  std::vector<std::size_t> starts;
  // Each pair of neighbouring bounds is one segment. The condition adds 1 to i because size() - 1
  // would wrap on an empty list.
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
    if (is_word_segment(text.substr(bounds[i], bounds[i + 1] - bounds[i]))) starts.push_back(bounds[i]);
  return starts;
}

// The grapheme boundary nearest to `byte` on one side of it (0 or the size when there is none).
std::size_t grapheme_step(std::string_view text, std::size_t byte, bool forward) {
  // For "e", a combining acute and "x" the bounds are 0, 3 and 4. From byte 3 a step back gives 0
  // and a step forward 4; from byte 1, inside the cluster, they give 0 and 3.
  std::vector<std::size_t> bounds = kit::grapheme_boundaries(text);
  if (forward) {
    auto it = std::upper_bound(bounds.begin(), bounds.end(), byte);
    return it == bounds.end() ? text.size() : *it;
  }
  auto it = std::lower_bound(bounds.begin(), bounds.end(), byte);
  return it == bounds.begin() ? 0 : *std::prev(it);
}

std::string asterisks(std::size_t n) { return std::string(n, '*'); }

// Where the clusters of one column each that start at byte `at` end, at most at `limit`: ASCII bytes, but for one
// directly before a non-ASCII byte, which may join a combining mark. Long ASCII texts are walked a word at a time.
std::size_t single_columns_end(std::string_view text, std::size_t at, std::size_t limit) {
  std::size_t end = at + unicode::ascii_prefix_length(text.substr(at, limit - at));
  // In "abe" followed by a combining acute the ASCII run is 3 bytes, but the "e" belongs with the
  // accent, so the end drops to 2 and the caller measures that cluster as a whole. The byte looked
  // at may lie at or beyond limit, so a run cut by the limit is checked as well.
  if (end > at && end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) --end;
  return end;
}

// The cluster that starts at byte `at`: where the next one starts and its width.
std::pair<std::size_t, std::size_t> cluster_at(std::string_view text, std::size_t at) {
  kit::GraphemeCursor clusters(text.substr(at));
  kit::Grapheme g;
  clusters.next(g);
  return {at + clusters.position(), g.width};
}

// The columns the clusters before byte `until` take.
std::size_t columns_until(std::string_view text, std::size_t until) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < until;) {
    std::size_t end = single_columns_end(text, at, until);
    columns += end - at;
    at = end;
    if (at >= until) break;
    auto [next, width] = cluster_at(text, at);
    // A cursor inside a cluster, such as between "e" and its combining accent, is placed on the
    // column where that cluster starts.
    if (next > until) break;
    columns += width;
    at = next;
  }
  return columns;
}

// The part of a text drawn when it is scrolled by at least `target` columns (the smallest sum of whole clusters'
// widths that is not below it), up to the first cluster that reaches `width` columns further.
struct ShownPart {
  std::size_t scroll = 0;
  std::string_view text;
};

// Scrolling never splits a cluster, so it may go past the target. With "日本語", two columns each,
// and target 3, the scroll goes 2, then 4, and the shown part starts at "語".
ShownPart shown_from(std::string_view text, std::size_t target, std::size_t width) {
  std::size_t scroll = 0, from = 0;
  while (scroll < target && from < text.size()) {
    // Each of these bytes is one column, so looking only target - scroll bytes ahead cannot
    // overshoot the target.
    std::size_t end = single_columns_end(text, from, std::min(text.size(), from + (target - scroll)));
    scroll += end - from;
    from = end;
    if (scroll >= target || from >= text.size()) break;
    auto [next, cluster_width] = cluster_at(text, from);
    scroll += cluster_width;
    from = next;
  }
  std::size_t columns = 0, to = from;
  // The cluster that reaches or crosses the right edge is still included whole.
  while (columns < width && to < text.size()) {
    auto [next, cluster_width] = cluster_at(text, to);
    columns += cluster_width;
    to = next;
  }
  return {scroll, text.substr(from, to - from)};
}

}  // namespace

bool input_filter_accepts(InputFilter filter, char32_t c) {
  switch (filter) {
    case InputFilter::Any: return true;
    case InputFilter::Digits: return kit::is_numeric(c);
    case InputFilter::Letters: return kit::is_alphabetic(c);
    case InputFilter::DigitsAndSpaces: return c == U' ' || kit::is_numeric(c);
  }
  // Reached only by a value that is none of the enumerators; it accepts nothing.
  return false;
}

TextInput::TextInput(std::string initial) { set_value(std::move(initial)); }

// input_state is public, so its cursor can lie beyond the text; readers get it cut to the end.
std::size_t TextInput::cursor() const { return std::min(input_state.cursor, kit::char_count(input_state.text)); }

std::size_t TextInput::cursor_byte() const { return kit::byte_offset_of_char(input_state.text, input_state.cursor); }

void TextInput::set_cursor_byte(std::size_t byte) {
  input_state.cursor = kit::char_count(std::string_view(input_state.text).substr(0, byte));
}

void TextInput::erase_bytes(std::size_t from, std::size_t to) {
  // Deleting forward at the end or backward at the start arrives here with equal offsets and
  // changes nothing.
  if (to <= from) return;
  input_state.text.erase(from, to - from);
  set_cursor_byte(from);
}

bool TextInput::insert(char32_t c) {
  if (max_chars && kit::char_count(input_state.text) >= *max_chars) return false;
  std::string encoded;
  kit::append_utf8(encoded, c);
  std::size_t at = cursor_byte();
  input_state.text.insert(at, encoded);
  set_cursor_byte(at + encoded.size());
  return true;
}

void TextInput::insert_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Characters are inserted one by one, so when max_chars is reached the rest is refused and
    // what fitted stays.
    kit::Decoded d = kit::decode_utf8(text, i);
    i += d.length;
    insert(d.code_point);
  }
}

void TextInput::paste(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::size_t held = kit::char_count(input_state.text);
  // Without a limit the byte count serves, as a text has no more characters than bytes. With a
  // limit of 5 and 3 held, room is 2; an owner may have set 7, and the comparison then gives 0
  // instead of a wrapped difference.
  std::size_t room = !max_chars ? text.size() : *max_chars > held ? *max_chars - held : 0;
  std::string accepted;
  std::size_t added = 0;
  for (std::size_t i = 0; i < text.size() && added < room;) {
    kit::Decoded d = kit::decode_utf8(text, i);
    i += d.length;
    char32_t c = d.code_point;
    if (c == U'\r' && i < text.size() && text[i] == '\n') continue;  // CRLF is one line break
    // Done before the control check, which would drop these characters. The space still has to
    // pass the filter: "1\n2" becomes "1 2" with DigitsAndSpaces but "12" with Digits.
    if (c == U'\r' || c == U'\n' || c == U'\t') c = U' ';
    if (kit::is_control(c) || !input_filter_accepts(char_filter, c)) continue;
    kit::append_utf8(accepted, c);
    // Only accepted characters use up room; dropped ones do not.
    ++added;
  }
  std::size_t at = cursor();
  input_state.text.insert(kit::byte_offset_of_char(input_state.text, at), accepted);
  input_state.cursor = at + added;
}

void TextInput::set_value(std::string text) {
  // Counted before the move, which leaves text without its content.
  input_state.cursor = kit::char_count(text);
  input_state.text = std::move(text);
}

void TextInput::set_value(std::string text, std::size_t cursor) {
  input_state.cursor = std::min(cursor, kit::char_count(text));
  input_state.text = std::move(text);
}

void TextInput::delete_previous_char() {
  std::size_t at = cursor_byte();
  if (at == 0) return;
  // Steps back over UTF-8 continuation bytes to the lead byte. After "e" and a combining accent
  // this removes the accent alone, while Backspace removes the whole cluster.
  std::size_t from = at - 1;
  while (from > 0 && (static_cast<unsigned char>(input_state.text[from]) & 0xC0) == 0x80) --from;
  erase_bytes(from, at);
}

void TextInput::type(char32_t c) {
  if (input_filter_accepts(char_filter, c)) insert(c);
}

void TextInput::move_grapheme(bool forward) {
  set_cursor_byte(grapheme_step(input_state.text, cursor_byte(), forward));
}

void TextInput::delete_grapheme(bool forward) {
  std::size_t at = cursor_byte();
  std::size_t other = grapheme_step(input_state.text, at, forward);
  erase_bytes(std::min(at, other), std::max(at, other));
}

// In "foo, bar" the words start at 0 and 5. Forward from 0 goes to 5, then to the end at 8;
// backward from 8 goes to 5, then to 0. Punctuation and spaces are passed over.
void TextInput::move_word(bool forward) {
  std::size_t at = cursor_byte();
  std::vector<std::size_t> starts = word_starts(input_state.text);
  if (forward) {
    if (at >= input_state.text.size()) return;
    auto it = std::upper_bound(starts.begin(), starts.end(), at);
    set_cursor_byte(it == starts.end() ? input_state.text.size() : *it);
  } else {
    if (at == 0) return;
    auto it = std::lower_bound(starts.begin(), starts.end(), at);
    set_cursor_byte(it == starts.begin() ? 0 : *std::prev(it));
  }
}

void TextInput::delete_word_before() {
  std::size_t at = cursor_byte();
  if (at == 0) return;
  // Used to find the word's start; it moves the cursor, so the old position is read beforehand. In
  // "foo bar" with the cursor after "b" only that "b" goes, leaving "foo ar".
  move_word(false);
  std::size_t from = cursor_byte();
  erase_bytes(from, at);
}

bool TextInput::control_key(char32_t c) {
  switch (c) {
    case U'a': input_state.cursor = 0; return true;
    case U'e': set_cursor_byte(input_state.text.size()); return true;
    case U'b': move_grapheme(false); return true;
    case U'f': move_grapheme(true); return true;
    case U'd': delete_grapheme(true); return true;
    case U'h': delete_grapheme(false); return true;
    case U'w': delete_word_before(); return true;
    // Taken without any edit, so the owner does not see it.
    case U'i': return true;
    default: return false;
  }
}

bool TextInput::alt_key(char32_t c) {
  if (c != U'b' && c != U'f') return false;
  move_word(c == U'f');
  return true;
}

bool TextInput::handle(const kit::KeyEvent& key) {
  using K = kit::KeyCode::Kind;
  if (key.kind == kit::KeyEventKind::Release) return false;
  // The modifiers are compared as a whole, so a combination such as Ctrl+Shift+A matches no branch
  // and is left to the owner.
  const std::uint8_t mods = key.modifiers.bits;
  // A cursor left beyond the end by a direct edit of input_state is taken as the end.
  input_state.cursor = cursor();
  switch (key.code.kind) {
    case K::Char:
      if (mods == Mods::NONE || mods == Mods::SHIFT) {
        type(key.code.ch);
        return true;
      }
      if (mods == Mods::CONTROL) return control_key(key.code.ch);
      if (mods == Mods::ALT) return alt_key(key.code.ch);
      return false;
    case K::Backspace:
      if (mods == Mods::NONE)
        delete_grapheme(false);
      else if (mods == Mods::ALT)
        delete_word_before();
      else
        return false;
      return true;
    case K::Left:
    case K::Right:
      if (mods == Mods::NONE)
        move_grapheme(key.code.kind == K::Right);
      else if (mods == Mods::ALT)
        move_word(key.code.kind == K::Right);
      else
        return false;
      return true;
    case K::Home:
      if (mods != Mods::NONE) return false;
      input_state.cursor = 0;
      return true;
    case K::End:
      if (mods != Mods::NONE) return false;
      set_cursor_byte(input_state.text.size());
      return true;
    case K::Delete:
      if (mods != Mods::NONE) return false;
      delete_grapheme(true);
      return true;
    case K::Paste:
      if (mods != Mods::NONE) return false;
      paste(key.text);
      return true;
    default: return false;
  }
}

void TextInput::render(kit::Rect area, kit::Buffer& buf, bool hide_cursor) const {
  if (area.is_empty()) return;
  kit::Rect line = area.row(0);
  kit::Style text_style = current_theme().text();
  kit::Style cursor_style = text_style;
  cursor_style.add(kit::Modifier::REVERSED);

  const std::string shown = masked ? asterisks(kit::char_count(input_state.text)) : std::string();
  std::string_view text = masked ? std::string_view(shown) : std::string_view(input_state.text);
  // The masked line has one byte per character, so there the character count is also the byte
  // offset.
  std::size_t cursor_at = masked ? std::min(cursor(), shown.size()) : cursor_byte();

  std::size_t cursor_column = 0;
  std::size_t scroll = 0;
  if (text.empty()) {
    kit::Paragraph(kit::Text(kit::Line(kit::Span(placeholder, current_theme().subtext())))).render(line, buf);
  } else {
    cursor_column = columns_until(text, cursor_at);
    std::size_t last = line.width == 0 ? 0 : line.width - 1u;
    std::size_t target = cursor_column < last ? 0 : cursor_column - last;
    // Only the clusters on screen are drawn, so a long text costs one walk up to the cursor per frame.
    ShownPart shown_part = shown_from(text, target, line.width);
    scroll = shown_part.scroll;
    kit::Paragraph(kit::Text(kit::Line(kit::Span(shown_part.text, text_style)))).render(line, buf);
  }
  if (hide_cursor) return;
  // cursor_column is itself a sum of whole clusters not below the target, so scroll cannot exceed
  // it and the difference does not wrap.
  std::size_t column = line.x + (cursor_column - scroll);
  if (column < line.right()) buf.set_style(kit::Rect(kit::saturate_u16(column), line.y, 1, 1), cursor_style);
}

}  // namespace velmor
