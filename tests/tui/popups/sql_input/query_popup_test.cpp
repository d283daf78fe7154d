/*
 * Drives a QueryPopup with synthetic keys and checks the actions it posts, the text it holds and
 * the cells it draws. The usual path is to type a statement, draw, press a key and take what was
 * posted, so one Enter can be told apart as running the text or accepting a list entry. The
 * history, the catalogue, the action queue and the font flag are shared by the process. For that
 * reason tests compare the history with an earlier copy, or push entries of their own before
 * looking at it.
 */
#include "tui/popups/sql_input/query_popup.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/settings.hpp"
#include "support/catalogue_tables.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"
#include "support/screen_rows.hpp"
#include "support/test_theme.hpp"
#include "tui/popups/sql_input/completion_catalogue.hpp"
#include "tui/popups/sql_input/query_history.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using Ids = std::vector<ActionId>;

// Copies the texts in list order, so the result stays valid when a later key changes the list.
std::vector<std::string> entry_texts(QueryPopup& popup) {
  std::vector<std::string> out;
  for (const auto& e : popup.input().completion.entries()) out.push_back(e.text);
  return out;
}

class QueryPopupTest : public ::testing::Test {
protected:
  void SetUp() override {
    register_test_tables();
    set_use_nerd_font(false);
    // Drops what an earlier test left in the queue; the tests count the posted actions exactly.
    take_posted();
  }
  // Draws the popup as the run loop would between keys.
  kit::Buffer draw(QueryPopup& popup) { return draw_on_screen(popup, 100, 40); }
  TestThemeScope theme_;
};

// First in the file: a process of its own under ctest, so the history is still empty.
TEST_F(QueryPopupTest, EmptyHistoryAndEmptyTextRunsTheEmptyStatementAndStaysOpen) {
  // Skipping instead of failing covers a run of the whole binary in one process, where other tests
  // may have pushed queries already.
  if (!query_history().empty()) GTEST_SKIP() << "needs a fresh process (the history is process-wide)";
  QueryPopup popup(std::nullopt);
  draw(popup);
  EXPECT_TRUE(entry_texts(popup).empty());
  EXPECT_TRUE(popup.handle(key(KeyKind::Enter)));
  std::vector<AppAction> posted = take_posted();
  // A single action means that no ClosePopup was posted, so the popup stays open next to the
  // message.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::ShowStatus);
  EXPECT_EQ(posted[0].as<payload::Text>().text, "there is no statement to run");
}

TEST_F(QueryPopupTest, SuccessClosesOpensATabAndRemembersTheQuery) {
  QueryPopup popup(std::nullopt);
  type_into(popup, "SELECT id, name FROM people WHERE id > 1");
  draw(popup);
  EXPECT_TRUE(popup.handle(key(KeyKind::Enter)));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  // The close comes first and the new tab second; the indices below rely on this order.
  EXPECT_EQ(posted[0].id(), ActionId::ClosePopup);
  ASSERT_EQ(posted[1].id(), ActionId::OpenQueryTab);
  const auto& tab = posted[1].as<payload::NamedFrame>();
  EXPECT_EQ(tab.name, "SELECT id, name FROM people WHERE id > 1");
  // Two columns are selected, and id > 1 leaves two rows of the table.
  EXPECT_EQ(tab.frame.width(), 2u);
  EXPECT_EQ(tab.frame.height(), 2u);
  EXPECT_EQ(query_history().front(), "SELECT id, name FROM people WHERE id > 1");
}

TEST_F(QueryPopupTest, ResultWithColumnsAndNoRowsOpensATab) {
  QueryPopup popup(std::nullopt);
  type_into(popup, "SELECT * FROM people WHERE id < 0");
  draw(popup);
  popup.handle(key(KeyKind::Enter));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  // Having columns is what counts: a result of three columns and zero rows still gets its tab.
  EXPECT_EQ(posted[1].as<payload::NamedFrame>().frame.height(), 0u);
  EXPECT_EQ(posted[1].as<payload::NamedFrame>().frame.width(), 3u);
}

TEST_F(QueryPopupTest, ColumnlessResultIsToldInTheStatusLine) {
  QueryPopup popup{engine::Frame()};  // a view without columns, bound as _
  type_into(popup, "SELECT * FROM _");
  draw(popup);
  // The history may hold queries of earlier tests, so a copy taken before Enter is what shows that
  // nothing was added.
  std::vector<std::string> before = query_history();
  popup.handle(key(KeyKind::Enter));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::ShowStatus);
  EXPECT_EQ(posted[0].as<payload::Text>().text, "The query results in an empty data frame");
  EXPECT_EQ(query_history(), before);
}

TEST_F(QueryPopupTest, FailureIsToldInTheStatusLineAndTheTextStays) {
  QueryPopup popup(std::nullopt);
  type_into(popup, "SELECT nope FROM people");
  draw(popup);
  std::vector<std::string> before = query_history();
  popup.handle(key(KeyKind::Enter));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::ShowStatus);
  // Only the column's name is looked for, which leaves the wording of the engine's message open;
  // the whole text is printed on a mismatch.
  EXPECT_NE(posted[0].as<payload::Text>().text.find("nope"), std::string::npos) << posted[0].as<payload::Text>().text;
  EXPECT_EQ(popup.input().text(), "SELECT nope FROM people");
  EXPECT_EQ(query_history(), before);
}

TEST_F(QueryPopupTest, OnlyOneStatementRunsAndNothingAfterASemicolon) {
  std::filesystem::path target = std::filesystem::temp_directory_path() / "velmor-query-popup-copy.csv";
  // A file left by an earlier run would make the existence checks below fail.
  std::filesystem::remove(target);
  QueryPopup popup(std::nullopt);
  type_into(popup, "SELECT 1; COPY (SELECT 1) TO '" + target.string() + "'");
  draw(popup);
  popup.handle(key(KeyKind::Enter));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::ShowStatus);
  // The two statements are SELECT 1 and the COPY. The absent file shows that the second did not
  // run either.
  EXPECT_EQ(posted[0].as<payload::Text>().text, "only one statement can be run at a time (found 2)");
  EXPECT_FALSE(std::filesystem::exists(target));

  // A lone COPY passes the count of one but must still be refused without writing the file.
  QueryPopup other(std::nullopt);
  type_into(other, "COPY (SELECT 1) TO '" + target.string() + "'");
  draw(other);
  other.handle(key(KeyKind::Enter));
  posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::ShowStatus);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(QueryPopupTest, PastQueriesNewestFirstAndEnterTakesOneWithoutRunningIt) {
  // Pushed oldest first, so the list has to show them in reverse.
  push_query_history("SELECT name FROM people");
  push_query_history("SELECT id FROM orders");
  push_query_history("SELECT * FROM people");
  QueryPopup popup(std::nullopt);
  kit::Buffer buf = draw(popup);
  std::vector<std::string> entries = entry_texts(popup);
  // Entries of earlier tests may follow, so only the first three are compared.
  ASSERT_GE(entries.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 3),
            (std::vector<std::string>{"SELECT * FROM people", "SELECT id FROM orders", "SELECT name FROM people"}));
  EXPECT_EQ(list_rows(buf, 6, 1, 10, 80).front(), "SELECT * FROM people");
  // Column 11 is the first cell inside the box's left border, and the red background marks the
  // selected entry.
  EXPECT_EQ(buf.cell({11, 6})->bg, kit::Color::named(kit::Color::Kind::Red));

  EXPECT_TRUE(popup.handle(key(KeyKind::Enter)));
  // No action was posted, so this Enter only copied the entry into the input. posted_ids() also
  // empties the queue, so the later check sees the second Enter alone.
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_EQ(popup.input().text(), "SELECT * FROM people");
  draw(popup);
  // "people" completes to nothing, so the list is empty and the next Enter runs the query.
  EXPECT_TRUE(entry_texts(popup).empty());
  EXPECT_TRUE(popup.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::ClosePopup, ActionId::OpenQueryTab}));
}

TEST_F(QueryPopupTest, TakenPastQueryWhoseLastWordCompletesOffersTheCandidateFirst) {
  // The last word, "p", is the start of the table name "people", so the list is not empty after
  // the query is taken.
  push_query_history("SELECT * FROM p");
  QueryPopup popup(std::nullopt);
  draw(popup);
  popup.handle(key(KeyKind::Enter));
  draw(popup);
  EXPECT_EQ(entry_texts(popup), std::vector<std::string>{"people"});
  EXPECT_EQ(popup.input().completion.selection(), 0u);
  popup.handle(key(KeyKind::Enter));
  // The candidate replaces the "p" and a blank follows it, ready for the next word. The query
  // itself has not run yet.
  EXPECT_EQ(popup.input().text(), "SELECT * FROM people ");
  EXPECT_EQ(posted_ids(), Ids{});
}

TEST_F(QueryPopupTest, DeletingAllTextShowsThePastQueriesAgain) {
  push_query_history("SELECT 42");
  QueryPopup popup(std::nullopt);
  type_into(popup, "sel");
  draw(popup);
  // Lower-case "sel" finds SELECT, so matching ignores case.
  EXPECT_EQ(entry_texts(popup), std::vector<std::string>{"SELECT"});
  // Three Backspaces remove the three letters; with an empty text the list goes back from
  // completions to the history.
  for (int i = 0; i < 3; ++i) popup.handle(key(KeyKind::Backspace));
  draw(popup);
  EXPECT_EQ(entry_texts(popup), query_history());
}

TEST_F(QueryPopupTest, HistoryHoldsTheLatest24NewestFirstWithDuplicates) {
  // One push more than the limit: "SELECT 0" falls out and 24 down to 1 remain. This also pushes
  // out whatever earlier tests left, so the whole history can be compared.
  for (int i = 0; i < 25; ++i) push_query_history("SELECT " + std::to_string(i));
  std::vector<std::string> expected;
  for (int i = 24; i >= 1; --i) expected.push_back("SELECT " + std::to_string(i));
  EXPECT_EQ(query_history(), expected);
  // A repeat of the newest query becomes an entry of its own and drives out the oldest, "SELECT
  // 1", so the size stays at 24.
  push_query_history("SELECT 24");
  EXPECT_EQ(query_history()[0], "SELECT 24");
  EXPECT_EQ(query_history()[1], "SELECT 24");
  EXPECT_EQ(query_history().size(), 24u);
}

TEST_F(QueryPopupTest, TabTakesTheSelectedCandidateQuotedWhenItHoldsASpace) {
  QueryPopup popup(people_frame());
  type_into(popup, "SELECT fi");
  draw(popup);
  EXPECT_EQ(entry_texts(popup), std::vector<std::string>{"first name"});
  EXPECT_TRUE(popup.handle(key(KeyKind::Tab)));
  // A name with a blank needs double quotes to be one SQL identifier; the accepted text carries
  // them although the list shows the bare name.
  EXPECT_EQ(popup.input().text(), "SELECT \"first name\" ");
}

TEST_F(QueryPopupTest, UnderscoreColumnsOnlyWithACurrentView) {
  // The underscore stands for the current view. Without one there is nothing to offer, even though
  // the people table in the catalogue has an id column.
  QueryPopup without(std::nullopt);
  type_into(without, "SELECT _.i");
  draw(without);
  EXPECT_TRUE(entry_texts(without).empty());
  QueryPopup with(query_frame("SELECT 1 AS id, 2 AS idx"));
  type_into(with, "SELECT _.i");
  draw(with);
  EXPECT_EQ(entry_texts(with), (std::vector<std::string>{"id", "idx"}));
}

TEST_F(QueryPopupTest, EscClosesAndOtherKeysAreNotConsumed) {
  QueryPopup popup(std::nullopt);
  EXPECT_TRUE(popup.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), Ids{ActionId::ClosePopup});
  // Modifiers have to match exactly: Shift+Esc is neither consumed nor closes the popup.
  EXPECT_FALSE(popup.handle(key(KeyKind::Esc, Mods::SHIFT)));
  EXPECT_FALSE(popup.handle(key(KeyKind::PageDown)));
  EXPECT_EQ(posted_ids(), Ids{});
}

TEST_F(QueryPopupTest, BoxTitledSqlWithTheInputAndTheList) {
  QueryPopup popup(std::nullopt);
  type_into(popup, "SELECT * FROM o");
  kit::Buffer buf = draw(popup);
  // On a screen 100 columns wide the box takes 80, from column 10 to 89: 6 cells up to the blank
  // after the title, 73 dashes and the corner.
  EXPECT_EQ(row_text(buf, 3), std::string(10, ' ') + "╭ SQL " + repeat("─", 73) + "╮" + std::string(10, ' '));
  EXPECT_EQ(trimmed_row(buf, 4), std::string(10, ' ') + "│SELECT * FROM o" + std::string(63, ' ') + "│");
  // substr() counts bytes: the ten blanks take one each and a box-drawing character takes three in
  // UTF-8.
  EXPECT_EQ(row_text(buf, 5).substr(10, 3), "├");
  EXPECT_EQ(list_rows(buf, 6, 1, 10, 80), std::vector<std::string>{"orders"});
  EXPECT_EQ(row_text(buf, 7).substr(10, 3), "╰");
}

TEST_F(QueryPopupTest, NerdFontTitle) {
  set_use_nerd_font(true);
  QueryPopup popup(std::nullopt);
  // The title is settled in the constructor, so the flag can go back at once and does not leak
  // into other tests if the check fails.
  set_use_nerd_font(false);
  EXPECT_EQ(popup.input().title, "\xEF\x87\x80  SQL");
}

TEST_F(QueryPopupTest, CompletionColumnsComeFromTheViewThenTheCatalogue) {
  std::vector<std::string> columns = build_completion_catalogue(query_frame("SELECT 1 AS amount, 2 AS zeta"));
  ASSERT_GE(columns.size(), 5u);
  // The view's own columns come before those of the catalogue's tables.
  EXPECT_EQ(std::vector<std::string>(columns.begin(), columns.begin() + 5),
            (std::vector<std::string>{"amount", "zeta", "id", "name", "first name"}));
  // A name is listed once, however many sources hold it.
  EXPECT_EQ(std::count(columns.begin(), columns.end(), "id"), 1);
  // The guard is kept for the lookups below, which return pointers.
  sql::CatalogueGuard catalogue = sql::lock_catalogue();
  ASSERT_NE(find_table_info(*catalogue, "people"), nullptr);
  EXPECT_EQ(find_table_info(*catalogue, "people")->width, 3u);
  // Table lookup respects case, unlike the matching of completions.
  EXPECT_EQ(find_table_info(*catalogue, "People"), nullptr);
}

}  // namespace
}  // namespace velmor
