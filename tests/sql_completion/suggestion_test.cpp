/*
 * Checks completion for SQL inputs at two levels: the text edits that put a candidate at the
 * cursor, and SqlCompletion with its list, selection and keys. Most scenarios run through Input,
 * which keeps the text and cursor outside the completion as an owner would. Typing changes only
 * that text; the next draw refreshes the list and fits the selection to it, and a key press may
 * then hand back an edit to store. A test that skips a draw therefore acts on the older list or
 * selection.
 */
#include "sql_completion/suggestion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_printer.hpp"

namespace velmor::sql_completion {
namespace {

using velmor::testing_support::PrintTo;
using Outcome = ListKeyOutcome::Kind;

// The name becomes part of the gtest name, so it has to be unique within the table and hold only
// letters, digits and underscores.
struct ApplyCase {
  const char* name;
  std::string text;
  // Counted in characters, not bytes: in "SELECT é" the end is 8, although the text takes 9 bytes
  // in UTF-8.
  std::size_t cursor;
  std::string candidate;
  // The text after the edit and the cursor in it, again in characters. "SELECT école " gives 13:
  // seven up to the first space, five for the word, one for the added space.
  EditedText expected;
  // Limits the whole resulting text, not just the insertion: with 5, "abcdef" over "ab" becomes
  // "abcde" and loses its closing space too. It comes last so that rows without a limit can omit
  // it.
  std::optional<std::size_t> max_chars = std::nullopt;
};

class ApplySuggestionTest : public testing::TestWithParam<ApplyCase> {};

TEST_P(ApplySuggestionTest, Edit) {
  const ApplyCase& c = GetParam();
  EXPECT_EQ(apply_suggestion(c.candidate, c.text, c.cursor, c.max_chars), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ApplySuggestionTest, testing::Values(
    ApplyCase{"at_the_end", "SELECT na", 9, "name", {"SELECT name ", 12}},
    ApplyCase{"name_with_a_space_is_quoted", "fi", 2, "first name", {"\"first name\" ", 13}},
    ApplyCase{"inner_quotes_are_not_doubled", "x", 1, "a \"b", {"\"a \"b\" ", 7}},
    ApplyCase{"other_characters_cause_no_quoting", "x", 1, "a\"b-c", {"a\"b-c ", 6}},
    ApplyCase{"text_after_the_cursor_stays", "abxy", 2, "abc", {"abc xy", 4}},
    ApplyCase{"before_a_parenthesis", "f(i)", 3, "id", {"f(id )", 5}},
    ApplyCase{"before_a_space", "i b", 1, "id", {"id b", 2}},
    ApplyCase{"before_a_tab", "i\tb", 1, "id", {"id\tb", 2}},
    ApplyCase{"empty_word", "x ", 2, "id", {"x id ", 5}},
    ApplyCase{"cursor_counts_characters", "SELECT é", 8, "école", {"SELECT école ", 13}},
    ApplyCase{"word_after_a_period", "t.ab", 4, "abc", {"t.abc ", 6}},
    ApplyCase{"cursor_beyond_the_end", "ab", 7, "abc", {"abc ", 4}},
    ApplyCase{"limit_cuts_the_insertion", "ab", 2, "abcdef", {"abcde", 5}, 5},
    ApplyCase{"limit_reached_by_the_word", "ab", 2, "abc", {"ab", 2}, 2}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

TEST(InsertAtCursor, PastQueryIsInsertedAsItIs) {
  EXPECT_EQ(insert_at_cursor("SELECT 1", "", 0), (EditedText{"SELECT 1", 8}));
  // Unlike a suggestion, this replaces no word and adds no space: the new é goes between "a" and
  // the old é, and the cursor lands after it.
  EXPECT_EQ(insert_at_cursor("é", "aé", 1), (EditedText{"aéé", 2}));
  // With a limit of 4 and two characters present there is room for two more, so "xy" goes in, "z"
  // is dropped, and the "b" behind the cursor is kept.
  EXPECT_EQ(insert_at_cursor("xyz", "ab", 1, 4), (EditedText{"axyb", 3}));
  // The kind of the entry picks the edit: a past query goes in unchanged, while the suggestion
  // below replaces the word "a" and gains a space.
  EXPECT_EQ(apply_entry({CompletionEntryKind::History, "SELECT a"}, "", 0), (EditedText{"SELECT a", 8}));
  EXPECT_EQ(apply_entry({CompletionEntryKind::Suggestion, "abc"}, "a", 1), (EditedText{"abc ", 4}));
}

// Both names begin with "o", so that a single letter after FROM yields two candidates.
CompletionCatalogue tables() { return {{{"orders", {"id", "order_date"}}, {"other", {"x"}}}}; }

// A WHERE input over three columns, two of which can be told apart by "na" and "fi". It has no
// past queries, so its list is empty while the text is.
SqlCompletion filter_completion() {
  std::vector<std::string> frame = {"amount", "name", "first name"};
  CompletionCatalogue c = tables();
  return SqlCompletion({"SELECT * FROM _ WHERE ", build_column_list(&frame, c), frame, {}});
}

// An input as its owner drives it: draw (refresh, clamp), then keys.
struct Input {
  SqlCompletion completion;
  std::string text;
  std::size_t cursor = 0;

  // Refresh has to come first, since clamp_selection fits the selection to the list that refresh
  // leaves behind.
  void draw() {
    completion.refresh(text, cursor, [] { return tables(); });
    completion.clamp_selection();
  }
  // Appends at the end wherever the cursor is, so call it only while the cursor stands there.
  void type(std::string_view s) {
    text.append(s);
    cursor += s.size();  // ASCII only in these tests
  }
  // Stores an edit the way an owner would but does not draw, so a test draws again before it looks
  // at the list for the new text.
  ListKeyOutcome press(ListKey key) {
    ListKeyOutcome out = completion.handle_list_key(key, text, cursor);
    if (out.edit) {
      text = out.edit->text;
      cursor = out.edit->cursor;
    }
    return out;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const CompletionEntry& e : completion.entries()) out.push_back(e.text);
    return out;
  }
};

TEST(SqlCompletion, OpensWithNothingPreselectedOnceDrawnEmpty) {
  Input in{filter_completion()};
  // A new completion starts at 0; drawing it with an empty list is what turns that into no
  // selection.
  EXPECT_EQ(in.completion.selection(), 0u);
  in.draw();
  EXPECT_TRUE(in.completion.entries().empty());
  EXPECT_EQ(in.completion.selection(), std::nullopt);
}

TEST(SqlCompletion, EnterOnAnEmptyListRunsTheStatement) {
  Input in{filter_completion()};
  in.draw();
  EXPECT_EQ(in.press(ListKey::Enter).kind, Outcome::Run);
  // The closing space leaves an empty word at the cursor, so nothing is offered and Enter runs the
  // statement.
  in.type("amount > 1 ");
  in.draw();
  EXPECT_EQ(in.press(ListKey::Enter).kind, Outcome::Run);
}

TEST(SqlCompletion, EnterWithoutSelectionDoesNothing) {
  Input in{filter_completion()};
  // This draw on the empty text clears the selection, and the list that appears later does not
  // bring it back. Without it, Enter would apply "name" at once.
  in.draw();
  in.type("na");
  in.draw();
  EXPECT_EQ(in.entries(), std::vector<std::string>{"name"});
  ListKeyOutcome out = in.press(ListKey::Enter);
  EXPECT_EQ(out.kind, Outcome::Handled);
  EXPECT_FALSE(out.edit);
  EXPECT_EQ(in.press(ListKey::Tab).kind, Outcome::Handled);
  EXPECT_EQ(in.text, "na");

  // With nothing selected, Down goes to the first entry, and only then does Enter have something
  // to apply.
  EXPECT_EQ(in.press(ListKey::Down).kind, Outcome::Handled);
  EXPECT_EQ(in.completion.selection(), 0u);
  EXPECT_EQ(in.press(ListKey::Enter).kind, Outcome::Applied);
  EXPECT_EQ(in.text, "name ");
  EXPECT_EQ(in.cursor, 5u);
  in.draw();
  EXPECT_TRUE(in.completion.entries().empty());
  EXPECT_EQ(in.press(ListKey::Enter).kind, Outcome::Run);
}

TEST(SqlCompletion, TabTakesTheSelectedEntryAndQuotes) {
  Input in{filter_completion()};
  in.completion.refresh("fi", 2, [] { return tables(); });  // before any drawing the selection is still 0
  // Set by hand because draw would clamp the selection; both values must match what refresh was
  // just given.
  in.text = "fi";
  in.cursor = 2;
  EXPECT_EQ(in.press(ListKey::Tab).kind, Outcome::Applied);
  EXPECT_EQ(in.text, "\"first name\" ");
  // Ten characters of the name, two quotes and the closing space.
  EXPECT_EQ(in.cursor, 13u);
}

TEST(SqlCompletion, UpAndDownWrapAround) {
  Input in{SqlCompletion({"", {}, std::nullopt, {}})};
  in.type("s");  // keywords beginning with s: SELECT, SHOW
  in.draw();
  ASSERT_EQ(in.entries(), (std::vector<std::string>{"SELECT", "SHOW"}));
  // No draw took place while the text was empty, so the initial 0 is still there and now points at
  // SELECT.
  EXPECT_EQ(in.completion.selection(), 0u);
  in.press(ListKey::Down);
  EXPECT_EQ(in.completion.selection(), 1u);
  in.press(ListKey::Down);
  EXPECT_EQ(in.completion.selection(), 0u);
  in.press(ListKey::Up);
  EXPECT_EQ(in.completion.selection(), 1u);
  in.press(ListKey::Up);
  EXPECT_EQ(in.completion.selection(), 0u);
}

TEST(SqlCompletion, UpWithoutSelectionEndsOnTheLastEntryAfterDrawing) {
  Input in{SqlCompletion({"", {}, std::nullopt, {}})};
  in.draw();
  in.type("s");
  in.draw();
  ASSERT_EQ(in.completion.selection(), std::nullopt);
  in.press(ListKey::Up);
  in.draw();
  // Read only after the draw, when clamp_selection has fitted the selection to the two entries: 1
  // is SHOW.
  EXPECT_EQ(in.completion.selection(), 1u);
}

TEST(SqlCompletion, SelectionSurvivesAChangeOfTheList) {
  Input in{SqlCompletion({"", {}, std::nullopt, {}})};
  in.type("s");
  in.draw();
  in.press(ListKey::Up);  // SHOW
  EXPECT_EQ(in.completion.selection(), 1u);
  in.type("e");  // only SELECT is left
  in.draw();
  EXPECT_EQ(in.entries(), std::vector<std::string>{"SELECT"});
  // Index 1 no longer exists in a list of one, so it moves to the last entry instead of becoming
  // no selection.
  EXPECT_EQ(in.completion.selection(), 0u);
}

TEST(SqlCompletion, EscClosesWhateverTheList) {
  Input in{filter_completion()};
  // Sent before any draw; the second Esc comes after typing and drawing, and the outcome is the
  // same.
  EXPECT_EQ(in.press(ListKey::Esc).kind, Outcome::Close);
  in.type("a");
  in.draw();
  EXPECT_EQ(in.press(ListKey::Esc).kind, Outcome::Close);
}

TEST(SqlCompletion, RefreshOnlyWhenTextOrCursorChanged) {
  SqlCompletion c({"", {}, std::nullopt, {}});
  // Counts how often the catalogue is asked for, which should happen only when the text at the
  // cursor calls for table names.
  int reads = 0;
  auto reader = [&] {
    ++reads;
    return tables();
  };
  // The constructor has already prepared the list for an empty text with the cursor at 0, so this
  // is no change.
  EXPECT_FALSE(c.refresh("", 0, reader));
  EXPECT_TRUE(c.refresh("SELECT * FROM o", 15, reader));
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(c.refresh("SELECT * FROM o", 15, reader));
  EXPECT_EQ(reads, 1);
  ASSERT_EQ(c.entries().size(), 2u);
  EXPECT_EQ(c.entries()[0], (CompletionEntry{CompletionEntryKind::Suggestion, "orders"}));
  // The cursor moved back into SELECT: keywords, no catalogue.
  EXPECT_TRUE(c.refresh("SELECT * FROM o", 3, reader));
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(c.entries(), (std::vector<CompletionEntry>{{CompletionEntryKind::Suggestion, "SELECT"}}));
}

TEST(SqlCompletion, PastQueriesWhileTheTextIsEmpty) {
  Input in{SqlCompletion({"", {"amount"}, std::nullopt, {"SELECT 2", "SELECT 1"}})};
  // Read before any draw: the constructor itself fills the list, in the order the queries were
  // given.
  EXPECT_EQ(in.entries(), (std::vector<std::string>{"SELECT 2", "SELECT 1"}));
  EXPECT_EQ(in.completion.entries()[0].kind, CompletionEntryKind::History);
  in.draw();
  EXPECT_EQ(in.completion.selection(), 0u);  // the newest past query is preselected
  EXPECT_EQ(in.press(ListKey::Enter).kind, Outcome::Applied);
  EXPECT_EQ(in.text, "SELECT 2");  // inserted as it is, no space, not run
  EXPECT_EQ(in.cursor, 8u);
  in.draw();
  EXPECT_TRUE(in.completion.entries().empty());  // "2" has no candidates
  EXPECT_EQ(in.press(ListKey::Enter).kind, Outcome::Run);

  // Emptying the text brings the past queries back, even after one of them has been used.
  in.text.clear();
  in.cursor = 0;
  in.draw();
  EXPECT_EQ(in.entries(), (std::vector<std::string>{"SELECT 2", "SELECT 1"}));
}

// Four rows on top of the entries, up to 25 in all: 21 entries just reach that height and 40 get
// no more.
TEST(SqlCompletion, BoxHeight) {
  EXPECT_EQ(completion_box_height(0), 4u);
  EXPECT_EQ(completion_box_height(3), 7u);
  EXPECT_EQ(completion_box_height(21), 25u);
  EXPECT_EQ(completion_box_height(40), 25u);
}

}  // namespace
}  // namespace velmor::sql_completion
