/*
 * Checks how key events edit a text input: what the text and cursor become, and whether the input
 * claims the key or leaves it to its owner. Most of it is a table whose rows each set up a text, a
 * cursor, a filter and a limit, feed keys in order to one input and compare the final state, so a
 * new rule usually needs a new row. The separate tests at the end cover construction, edits made
 * by the owner through methods, and a cursor assigned beyond the text.
 */
#include "tui/popups/inputs/text_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_printer.hpp"
#include "support/key_events.hpp"

namespace velmor {
namespace {

using namespace testing_support;

// One row of the table. Both cursors count code points, neither bytes nor visible characters: x
// followed by e and a combining accent ends at 3, though it takes 4 bytes and shows two
// characters. The rows are filled in field order, so a field inserted in the middle would shift
// the values of the rows; one added at the end with a default leaves them alone.
struct EditCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  std::string name;
  std::string text;
  std::size_t cursor;
  std::vector<kit::KeyEvent> keys;
  std::string expected_text;
  std::size_t expected_cursor;
  // One answer holds for the whole row, so claimed and unclaimed keys can't share one. A claimed
  // key need not change anything: Backspace at the start and a letter refused by the filter are
  // both consumed, which keeps them from reaching the owner as commands.
  bool consumed = true;  // of every key
  // Applies to typed and to pasted characters. Digits reaches beyond 0 to 9, as it takes a
  // superscript two, but a space needs DigitsAndSpaces.
  InputFilter filter = InputFilter::Any;
  // Without a value the length is unlimited. With 4, pasting "cdef" behind "ab" takes c and d,
  // drops the rest and leaves the cursor at 4.
  std::optional<std::size_t> max_chars;
};

using velmor::testing_support::PrintTo;

// Carries nothing but its row. Each row runs as a test with an input of its own, so rows can't
// influence each other.
class TextInputEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(TextInputEditing, KeysChangeTextAndCursor) {
  const EditCase& c = GetParam();
  TextInput input;
  // The text goes in before the filter and the limit are set, so neither can alter the starting
  // state of a row.
  input.set_value(c.text, c.cursor);
  input.char_filter = c.filter;
  input.max_chars = c.max_chars;
  // Modifiers decide as much as the key: Left is claimed plain or with Alt but not with Ctrl, and
  // the release of a letter is not claimed, so a press and its release insert it once.
  for (const kit::KeyEvent& k : c.keys) EXPECT_EQ(input.handle(k), c.consumed) << kit::describe(k);
  // For the paste "a\tb\r\nc\nd\re\r\n\n" this is "a b c d e": the tab and each kind of line break
  // turn into one space, "\r\n" counting as a single break, while the breaks at the end add
  // nothing.
  EXPECT_EQ(input.value(), c.expected_text);
  // Word moves stop at the start of a word. In "abc, def" Alt+Left goes from 8 to 5 and then to 0,
  // and Alt+Right from 0 skips the comma and space to 5. Ctrl+W at 5 removes "abc, " in the same
  // way and leaves the cursor at 0.
  EXPECT_EQ(input.cursor(), c.expected_cursor);
}

// Two code points that move and delete as one: Left takes the cursor from 3 to 1 in x plus this,
// and Backspace removes letter and accent together.
const std::string e_acute = "e\xCC\x81";                                          // e + combining acute
// Three code points but one visible character. Right jumps from 0 to 3, and a cursor at 1 or 2
// would split it.
const std::string technologist = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";  // woman, ZWJ, laptop
// Each counts as one for the cursor, although it fills two columns when drawn.
const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";                             // two wide ideographs

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, TextInputEditing, ::testing::Values(
    EditCase{"typing_inserts_at_cursor", "ac", 1, {ch('b')}, "abc", 2},
    EditCase{"shift_letter_inserted_as_received", "", 0, {ch('A', Mods::SHIFT)}, "A", 1},
    EditCase{"wide_characters_count_one_each", "", 0, {ch(U'\u65E5'), ch(U'\u672C')}, nihon, 2},
    EditCase{"backspace_before_cursor", "abc", 2, {key(KeyKind::Backspace)}, "ac", 1},
    EditCase{"backspace_at_start_does_nothing", "abc", 0, {key(KeyKind::Backspace)}, "abc", 0},
    EditCase{"backspace_removes_letter_with_its_accent", "x" + e_acute, 3, {key(KeyKind::Backspace)}, "x", 1},
    EditCase{"backspace_removes_joined_emoji_whole", "a" + technologist, 4, {key(KeyKind::Backspace)}, "a", 1},
    EditCase{"ctrl_h_like_backspace", "abc", 3, {ctrl('h')}, "ab", 2},
    EditCase{"delete_after_cursor", "abc", 1, {key(KeyKind::Delete)}, "ac", 1},
    EditCase{"delete_at_end_does_nothing", "abc", 3, {key(KeyKind::Delete)}, "abc", 3},
    EditCase{"ctrl_d_deletes_cluster_after", e_acute + "x", 0, {ctrl('d')}, "x", 0},
    EditCase{"left_over_cluster", "x" + e_acute, 3, {key(KeyKind::Left)}, "x" + e_acute, 1},
    EditCase{"right_over_cluster", e_acute + "x", 0, {key(KeyKind::Right)}, e_acute + "x", 2},
    EditCase{"right_over_joined_emoji", technologist, 0, {key(KeyKind::Right)}, technologist, 3},
    EditCase{"left_at_start_stays", "ab", 0, {key(KeyKind::Left)}, "ab", 0},
    EditCase{"right_at_end_stays", "ab", 2, {key(KeyKind::Right)}, "ab", 2},
    EditCase{"ctrl_b_and_ctrl_f", "abc", 1, {ctrl('f'), ctrl('f'), ctrl('b')}, "abc", 2},
    EditCase{"home_and_end", "abc", 1, {key(KeyKind::Home)}, "abc", 0},
    EditCase{"end", "abc", 1, {key(KeyKind::End)}, "abc", 3},
    EditCase{"ctrl_a_and_ctrl_e", "abc", 1, {ctrl('e'), ctrl('a')}, "abc", 0},
    EditCase{"ctrl_i_consumed_and_changes_nothing", "abc", 1, {ctrl('i')}, "abc", 1},
    // Words: segments of only spaces and punctuation are skipped.
    EditCase{"alt_left_to_previous_word", "abc, def", 8, {key(KeyKind::Left, Mods::ALT)}, "abc, def", 5},
    EditCase{"alt_left_twice_to_start", "abc, def", 8, {key(KeyKind::Left, Mods::ALT), key(KeyKind::Left, Mods::ALT)}, "abc, def", 0},
    EditCase{"alt_left_from_inside_word", "abc, def", 7, {key(KeyKind::Left, Mods::ALT)}, "abc, def", 5},
    EditCase{"alt_left_at_start_does_nothing", "abc", 0, {key(KeyKind::Left, Mods::ALT)}, "abc", 0},
    EditCase{"alt_right_skips_punctuation", "abc, def", 0, {key(KeyKind::Right, Mods::ALT)}, "abc, def", 5},
    EditCase{"alt_right_past_last_word_to_end", "abc, def", 0, {key(KeyKind::Right, Mods::ALT), key(KeyKind::Right, Mods::ALT)}, "abc, def", 8},
    EditCase{"alt_b_and_alt_f", "abc, def", 0, {alt('f'), alt('f'), alt('b')}, "abc, def", 5},
    EditCase{"ctrl_w_deletes_word_before", "abc, def", 8, {ctrl('w')}, "abc, ", 5},
    EditCase{"ctrl_w_from_after_punctuation", "abc, def", 5, {ctrl('w')}, "def", 0},
    EditCase{"alt_backspace_deletes_word_before", "select name", 11, {key(KeyKind::Backspace, Mods::ALT)}, "select ", 7},
    EditCase{"ctrl_w_at_start_does_nothing", "abc", 0, {ctrl('w')}, "abc", 0},
    EditCase{"word_moves_over_accented_words", "d" + e_acute + "j" + e_acute + " vu", 9, {key(KeyKind::Left, Mods::ALT), key(KeyKind::Left, Mods::ALT)}, "d" + e_acute + "j" + e_acute + " vu", 0},
    // Filters and the limit swallow refused characters.
    EditCase{"digits_refuse_letter", "1", 1, {ch('a')}, "1", 1, true, InputFilter::Digits},
    EditCase{"digits_take_superscript_two", "1", 1, {ch(U'\u00B2')}, "1\xC2\xB2", 2, true, InputFilter::Digits},
    EditCase{"digits_refuse_space", "1", 1, {ch(' ')}, "1", 1, true, InputFilter::Digits},
    EditCase{"digits_and_spaces_take_space", "1", 1, {ch(' '), ch('2')}, "1 2", 3, true, InputFilter::DigitsAndSpaces},
    EditCase{"letters_take_feminine_ordinal", "", 0, {ch(U'\u00AA'), ch(U'\u00E9')}, "\xC2\xAA\xC3\xA9", 2, true, InputFilter::Letters},
    EditCase{"letters_refuse_digit", "a", 1, {ch('1')}, "a", 1, true, InputFilter::Letters},
    EditCase{"limit_refuses_another_character", "x", 1, {ch('y')}, "x", 1, true, InputFilter::Any, 1},
    EditCase{"limit_backspace_then_replace", "x", 1, {key(KeyKind::Backspace), ch('y')}, "y", 1, true, InputFilter::Any, 1},
    // A paste is inserted at once, as typing it would: line breaks and tabs as spaces, filter and limit applied.
    EditCase{"paste_inserts_at_the_cursor", "ad", 1, {kit::KeyEvent::paste("bc")}, "abcd", 3},
    EditCase{"paste_counts_characters", "", 0, {kit::KeyEvent::paste("\xE6\x97\xA5\xE6\x9C\xAC" "e\xCC\x81")}, nihon + e_acute, 4},
    EditCase{"paste_line_breaks_and_tabs_are_spaces", "", 0, {kit::KeyEvent::paste("a\tb\r\nc\nd\re\r\n\n")}, "a b c d e", 9},
    EditCase{"paste_drops_other_control_characters", "", 0, {kit::KeyEvent::paste("x\x01y\x7Fz\xC2\x85!\x1B")}, "xyz!", 4},
    EditCase{"paste_follows_the_filter", "1", 1, {kit::KeyEvent::paste("2a3 \xC2\xB2\n")}, "123\xC2\xB2", 4, true, InputFilter::Digits},
    EditCase{"paste_stops_at_the_limit", "ab", 2, {kit::KeyEvent::paste("cdef")}, "abcd", 4, true, InputFilter::Any, 4},
    EditCase{"paste_into_a_full_input_changes_nothing", "ab", 1, {kit::KeyEvent::paste("x")}, "ab", 1, true, InputFilter::Any, 2},
    // Keys the owner handles.
    EditCase{"enter_not_consumed", "a", 1, {key(KeyKind::Enter), key(KeyKind::Esc), key(KeyKind::Tab), key(KeyKind::Up), key(KeyKind::Down)}, "a", 1, false},
    EditCase{"page_and_function_keys_not_consumed", "a", 1, {key(KeyKind::PageUp), key(KeyKind::PageDown), {kit::KeyCode::function(2), Mods::NONE}}, "a", 1, false},
    EditCase{"other_control_letters_not_consumed", "a", 1, {ctrl('x'), ctrl('k'), ctrl('u')}, "a", 1, false},
    EditCase{"alt_letter_not_consumed", "a", 1, {alt('x')}, "a", 1, false},
    EditCase{"ctrl_shift_letter_not_consumed", "a", 1, {ch('A', Mods::CONTROL | Mods::SHIFT)}, "a", 1, false},
    EditCase{"ctrl_left_not_consumed", "ab", 1, {key(KeyKind::Left, Mods::CONTROL), key(KeyKind::Home, Mods::SHIFT)}, "ab", 1, false},
    EditCase{"key_release_not_consumed", "a", 1, {{kit::KeyCode::character('b'), Mods::NONE, kit::KeyEventKind::Release}}, "a", 1, false}
), [](const auto& param_info) { return param_info.param.name; });
// clang-format on

TEST(TextInput, StartsEmptyOrWithTheCursorAfterTheInitialText) {
  TextInput empty;
  EXPECT_EQ(empty.value(), "");
  EXPECT_EQ(empty.cursor(), 0u);
  EXPECT_EQ(empty.char_filter, InputFilter::Any);
  EXPECT_FALSE(empty.max_chars);
  EXPECT_FALSE(empty.masked);
  TextInput initial(nihon + "x");
  // Three characters in seven bytes, so a cursor counted in bytes would fail here.
  EXPECT_EQ(initial.cursor(), 3u);
}

TEST(TextInput, OwnerEditsHonourTheLimitButNotTheFilter) {
  TextInput input;
  input.char_filter = InputFilter::Digits;
  input.max_chars = 3;
  // The letters pass although the filter asks for digits, because the filter guards keys and
  // pastes, not the owner's calls. The limit of 3 still cuts the final 2 off.
  input.insert_text("ab12");
  EXPECT_EQ(input.value(), "ab1");
  input.delete_previous_char();
  EXPECT_EQ(input.value(), "ab");
  EXPECT_EQ(input.cursor(), 2u);
  // A cursor of 99 is pulled back to the end of the three characters.
  input.set_value("xyz", 99);
  EXPECT_EQ(input.cursor(), 3u);
}

TEST(TextInput, CursorBeyondTheTextIsTakenAsTheEnd) {
  TextInput input;
  // Assigning the state directly goes round set_value, so the 10 is really stored. Reading the
  // cursor and inserting must both take it as 2, or the c would land outside the text.
  input.input_state = {"ab", 10};
  EXPECT_EQ(input.cursor(), 2u);
  EXPECT_TRUE(input.handle(ch('c')));
  EXPECT_EQ(input.value(), "abc");
}

}  // namespace
}  // namespace velmor
