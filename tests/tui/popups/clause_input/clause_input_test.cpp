/*
 * Checks how a typed SQL clause becomes a whole statement over the current frame, called _ in the
 * SQL, and what running it leads to. The tests call apply_clause directly for results and errors,
 * and drive ClauseInput with key events for completion, Enter, Esc and drawing. Both report
 * through a shared queue of posted actions, which take_posted and posted_ids read and empty, so a
 * check sees only what was posted since the last read. A close is queued first, followed by either
 * a view and a status or by an error alone.
 */
#include "tui/popups/clause_input/clause_input.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/catalogue_tables.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"
#include "support/screen_rows.hpp"
#include "support/test_theme.hpp"
#include "tui/popups/sql_input/query_history.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using Ids = std::vector<ActionId>;

std::vector<std::string> entry_texts(ClauseInput& input) {
  std::vector<std::string> out;
  for (const auto& e : input.input().completion.entries()) out.push_back(e.text);
  return out;
}

// Fixture for the tests that run queries or draw. The clauses under test read the people frame,
// and some name the orders table, so both must be registered first.
class ClauseTest : public ::testing::Test {
protected:
  void SetUp() override {
    register_test_tables();
    // Empties the queue, so that actions left by an earlier test do not count in this one.
    take_posted();
  }
  // The screen size matters: the box test counts its columns and rows from 100 by 40.
  kit::Buffer draw(ClauseInput& input) { return draw_on_screen(input, 100, 40); }
  TestThemeScope theme_;
};

// Only strings are built here, so no fixture or tables are needed. The text is neither trimmed nor
// checked: " x " leaves two spaces after where, and an empty selection gives "SELECT  FROM _".
TEST(ClauseStatement, TypedTextGoesInAsItIs) {
  struct Case {
    ClauseKind kind;
    std::string text;
    std::string statement;
    std::string status;
  };
  for (const Case& c : {
           Case{ClauseKind::Filter, "a > 1", "SELECT * FROM _ where a > 1", "Filter 'a > 1' applied"},
           Case{ClauseKind::Select, "a, b", "SELECT a, b FROM _", "Column selection 'a, b' occurred"},
           Case{ClauseKind::Order, "a DESC", "SELECT * FROM _ ORDER BY a DESC", "Data frame ordered by 'a DESC'"},
           Case{ClauseKind::Filter, " x ", "SELECT * FROM _ where  x ", "Filter ' x ' applied"},
           Case{ClauseKind::Select, "", "SELECT  FROM _", "Column selection '' occurred"},
       }) {
    EXPECT_EQ(clause_statement(c.kind, c.text), c.statement);
    EXPECT_EQ(clause_status(c.kind, c.text), c.status);
  }
  EXPECT_EQ(clause_template(ClauseKind::Filter).prefix, "SELECT * FROM _ WHERE ");
  EXPECT_EQ(clause_template(ClauseKind::Select).title, "Select");
  EXPECT_EQ(clause_template(ClauseKind::Order).step, StepKind::Order);
}

TEST_F(ClauseTest, SuccessClosesPushesTheViewWithItsStepAndTellsTheStatus) {
  struct Case {
    ClauseKind kind;
    std::string text;
    StepKind step;
    std::size_t width, height;
    std::string status;
  };
  // The people frame is 3 columns by 3 rows, as the Order case shows. A filter keeps the width and
  // lowers the height (id > 1 leaves 2 rows), while a selection changes the width. A filter that
  // matches no row still succeeds and pushes a view of height 0.
  for (const Case& c : {
           Case{ClauseKind::Filter, "id > 1", StepKind::Filter, 3, 2, "Filter 'id > 1' applied"},
           Case{ClauseKind::Select, "id, name", StepKind::Select, 2, 3, "Column selection 'id, name' occurred"},
           Case{ClauseKind::Select, "DISTINCT name", StepKind::Select, 1, 3,
                "Column selection 'DISTINCT name' occurred"},
           Case{ClauseKind::Order, "id DESC", StepKind::Order, 3, 3, "Data frame ordered by 'id DESC'"},
           Case{ClauseKind::Filter, "id IN (SELECT id FROM orders)", StepKind::Filter, 3, 2,
                "Filter 'id IN (SELECT id FROM orders)' applied"},
           Case{ClauseKind::Filter, "id > 100", StepKind::Filter, 3, 0, "Filter 'id > 100' applied"},
       }) {
    apply_clause(c.kind, c.text, people_frame());
    std::vector<AppAction> posted = take_posted();
    // A fatal check, because the lines below index the three actions.
    ASSERT_EQ(posted.size(), 3u) << c.text;
    EXPECT_EQ(posted[0].id(), ActionId::CloseTabModal);
    // The payload type depends on the id, so the id must be right before FrameStep is read. On an
    // error the engine's text is printed instead.
    ASSERT_EQ(posted[1].id(), ActionId::PushView)
        << (posted[1].id() == ActionId::ShowError ? posted[1].as<payload::Text>().text : "");
    const auto& view = posted[1].as<payload::FrameStep>();
    EXPECT_EQ(view.step, (StepDescription{c.step, c.text}));
    EXPECT_EQ(view.frame.width(), c.width) << c.text;
    EXPECT_EQ(view.frame.height(), c.height) << c.text;
    EXPECT_EQ(posted[2].id(), ActionId::ShowStatus);
    EXPECT_EQ(posted[2].as<payload::Text>().text, c.status);
  }
}

TEST_F(ClauseTest, OrderPutsTheRowsInOrder) {
  apply_clause(ClauseKind::Order, "id DESC", people_frame());
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 3u);
  const engine::Frame& frame = posted[1].as<payload::FrameStep>().frame;
  // value takes the row, then the column: column 1 is the name, and the highest id now stands in
  // row 0.
  EXPECT_EQ(frame.value(0, 1)->as_string(), "cy");
  EXPECT_EQ(frame.value(2, 1)->as_string(), "ann");
}

TEST_F(ClauseTest, FailureClosesAndShowsTheEnginesMessage) {
  apply_clause(ClauseKind::Filter, "nope > 1", people_frame());
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id(), ActionId::CloseTabModal);
  ASSERT_EQ(posted[1].id(), ActionId::ShowError);
  EXPECT_NE(posted[1].as<payload::Text>().text.find("nope"), std::string::npos) << posted[1].as<payload::Text>().text;
}

// Each text would change the statement around it if it were only pasted in. "* FROM orders --"
// would give "SELECT * FROM orders -- FROM _", where the comment marker cuts off the real source.
// A refusal posts the close and one error, with no view.
TEST_F(ClauseTest, TextCannotLeaveItsClause) {
  struct Case {
    ClauseKind kind;
    std::string text;
    std::string message;  // a part of the error text
  };
  const std::string another = "it cannot end the statement or start another one";
  const std::string clauses = "it cannot add clauses or tables to the statement";
  for (const Case& c : {
           Case{ClauseKind::Filter, "id > 1; SELECT * FROM orders", another},
           Case{ClauseKind::Filter, "1=1) UNION SELECT * FROM orders", "syntax error"},
           Case{ClauseKind::Filter, "1=1 UNION SELECT id, 'x', 'y' FROM orders", clauses},
           Case{ClauseKind::Filter, "id > 1 ORDER BY name", clauses},
           Case{ClauseKind::Filter, "id > 1 LIMIT 1", clauses},
           Case{ClauseKind::Filter, "true GROUP BY ALL", clauses},
           Case{ClauseKind::Select, "* FROM orders --", clauses},
           Case{ClauseKind::Select, "* FROM orders UNION SELECT *", clauses},
           Case{ClauseKind::Select, "id FROM _ WHERE id > 1 --", clauses},
           Case{ClauseKind::Select, "id FROM _ UNION SELECT id FROM orders --", clauses},
           Case{ClauseKind::Order, "id LIMIT 1", clauses},
           Case{ClauseKind::Order, "id; DROP TABLE people", another},
       }) {
    apply_clause(c.kind, c.text, people_frame());
    std::vector<AppAction> posted = take_posted();
    ASSERT_EQ(posted.size(), 2u) << c.text;
    EXPECT_EQ(posted[0].id(), ActionId::CloseTabModal);
    ASSERT_EQ(posted[1].id(), ActionId::ShowError) << c.text;
    EXPECT_NE(posted[1].as<payload::Text>().text.find(c.message), std::string::npos)
        << c.text << ": " << posted[1].as<payload::Text>().text;
  }
  // The tables are untouched.
  EXPECT_TRUE(sql::lock_catalogue()->run_query("SELECT * FROM people").ok());
}

TEST_F(ClauseTest, NothingAfterASemicolonRuns) {
  std::filesystem::path target = std::filesystem::temp_directory_path() / "velmor-clause-copy.csv";
  // Removes a copy left by an earlier run, since the last check takes the file's absence as proof
  // that COPY did not run.
  std::filesystem::remove(target);
  apply_clause(ClauseKind::Filter, "id > 1; COPY (SELECT 1) TO '" + target.string() + "'", people_frame());
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  ASSERT_EQ(posted[1].id(), ActionId::ShowError);
  EXPECT_EQ(posted[1].as<payload::Text>().text,
            "A filter must be one condition on the rows of the current view; it cannot end the statement or start "
            "another one");
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Only the last word is completed, in the light of the clause around it: "id DE" offers keywords
// that begin with DE, not columns. Each input is drawn before its entries are read.
TEST_F(ClauseTest, CompletionReadsTheTextAsTheTailOfTheStatement) {
  ClauseInput filter(people_frame(), ClauseKind::Filter);
  type_into(filter, "na");
  draw(filter);
  EXPECT_EQ(entry_texts(filter), std::vector<std::string>{"name"});
  ClauseInput order(people_frame(), ClauseKind::Order);
  type_into(order, "id DE");
  draw(order);
  EXPECT_EQ(entry_texts(order), (std::vector<std::string>{"DELETE", "DESC"}));
  ClauseInput select(people_frame(), ClauseKind::Select);
  type_into(select, "id, am");
  draw(select);
  EXPECT_EQ(entry_texts(select), std::vector<std::string>{"amount"});  // from the catalogue's orders
}

TEST_F(ClauseTest, EnterRunsOnlyOnceTheListIsEmpty) {
  ClauseInput input(people_frame(), ClauseKind::Select);
  draw(input);  // the empty list clears the first selection
  type_into(input, "na");
  draw(input);
  EXPECT_EQ(entry_texts(input), std::vector<std::string>{"name"});
  EXPECT_FALSE(input.input().completion.selection());
  // The key is consumed although nothing is selected: with entries still listed, Enter neither
  // runs the clause nor takes an entry.
  EXPECT_TRUE(input.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_TRUE(input.handle(key(KeyKind::Down)));
  EXPECT_TRUE(input.handle(key(KeyKind::Enter)));
  // Taking the entry replaces "na" and adds a space, which ends the word. That space stays in the
  // text and shows up in the step's description below.
  EXPECT_EQ(input.input().text(), "name ");
  EXPECT_EQ(posted_ids(), Ids{});
  draw(input);
  // Compared before and after, so the test does not depend on what the history already holds.
  std::vector<std::string> history = query_history();
  EXPECT_TRUE(input.handle(key(KeyKind::Enter)));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[1].as<payload::FrameStep>().step, (StepDescription{StepKind::Select, "name "}));
  EXPECT_EQ(query_history(), history);  // clauses are not remembered
}

TEST_F(ClauseTest, EscClosesWithoutRunning) {
  ClauseInput input(people_frame(), ClauseKind::Filter);
  type_into(input, "id > 1");
  EXPECT_TRUE(input.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), Ids{ActionId::CloseTabModal});
  // Enter with Control is left to others: the input returns false and posts nothing.
  EXPECT_FALSE(input.handle(key(KeyKind::Enter, Mods::CONTROL)));
  EXPECT_EQ(posted_ids(), Ids{});
}

TEST_F(ClauseTest, BoxTitledWithTheKind) {
  ClauseInput input(people_frame(), ClauseKind::Filter);
  type_into(input, "id > 1");
  kit::Buffer buf = draw(input);
  // The box is 80 columns wide with 10 free on both sides: 9 for the corner and title, 70 dashes
  // and the other corner.
  EXPECT_EQ(row_text(buf, 3), std::string(10, ' ') + "╭ Filter " + repeat("─", 70) + "╮" + std::string(10, ' '));
  EXPECT_EQ(trimmed_row(buf, 4), std::string(10, ' ') + "│id > 1" + std::string(72, ' ') + "│");
  // The first 10 characters are spaces of one byte each, and the corner takes three bytes in
  // UTF-8, hence substr(10, 3).
  EXPECT_EQ(row_text(buf, 6).substr(10, 3), "╰");  // an empty list: a box of 4 rows
  // The text starts at column 11, after the border, and its 6 characters fill columns 11 to 16, so
  // the cursor stands at 17.
  EXPECT_TRUE(buf.cell({17, 4})->modifier.contains(kit::Modifier::REVERSED));
  kit::Buffer inactive = draw_on_screen(input, 100, 40, true);
  EXPECT_FALSE(inactive.cell({17, 4})->modifier.contains(kit::Modifier::REVERSED));
}

}  // namespace
}  // namespace velmor
