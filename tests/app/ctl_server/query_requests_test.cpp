/*
 * Runs SQL, filter, select and order requests on an App built in the test and checks both halves
 * of the answer: the reply, with the result's shape or a failure text, and the actions posted for
 * the viewer. The tabs change once such an action is applied, so the tests take the queue, inspect
 * it, post the action back and call apply to see its effect. Failing requests must leave the queue
 * empty.
 */
#include "server_testing.hpp"
#include "support/case_printer.hpp"

namespace velmor {
namespace {

using namespace ctl;
using namespace testing_support;

class QueryRequests : public ScratchFolder {};

// Two tabs of 5 and 8 rows; the second is selected and its current view is a pushed view of 3 rows.
App two_tabs() {
  App app = app_with_tabs(2, 5);
  // The frames have 5, 8 and 3 rows, so the height of a result tells which one a query read: the
  // other tab, the selected tab's base or its current view.
  app.tabs[1] = new_tab(numbers(8), {StepKind::Table, "t1"});
  push_view(app.tabs[1], numbers(3), {StepKind::Filter, "n < 3"});
  app.selected_tab = 1;
  return app;
}

TEST_F(QueryRequests, SqlOpensATabOnTheResult) {
  App app = two_tabs();
  auto reply = reply_to<SqlReply>(SqlRequest{own_pid, "SELECT n, n * 2 AS m FROM _"}, app);
  // Height comes first: 3 rows from the pushed view, and the 2 columns n and m.
  EXPECT_EQ(reply.result, (Outcome<TableShape>(TableShape{3, 2})));
  auto posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::OpenQueryTab);
  EXPECT_EQ(posted[0].as<payload::NamedFrame>().name, "SELECT n, n * 2 AS m FROM _");
  EXPECT_EQ(posted[0].as<payload::NamedFrame>().frame.height(), 3u);
  // The action was taken out of the queue to be inspected, so it has to be posted again before
  // apply can open the tab. It is moved from here, and its payload must be checked before this
  // line.
  post_action(std::move(posted[0]));
  apply(app);
  ASSERT_EQ(app.tabs.size(), 3u);
  EXPECT_EQ(app.selected_tab, 2u);
  EXPECT_EQ(app.tabs[2].base_step, (StepDescription{StepKind::Query, "SELECT n, n * 2 AS m FROM _"}));
}

TEST_F(QueryRequests, SqlWithoutRowsStillOpensATab) {
  App app = two_tabs();
  auto reply = reply_to<SqlReply>(SqlRequest{own_pid, "SELECT * FROM _ WHERE n > 100"}, app);
  EXPECT_EQ(reply.result, (Outcome<TableShape>(TableShape{0, 1})));
  EXPECT_EQ(posted_ids(), std::vector<ActionId>{ActionId::OpenQueryTab});
}

TEST_F(QueryRequests, SqlFailuresNameTheQueryAndPostNothing) {
  App app = two_tabs();
  // An unknown column, a syntax error, a statement that is no query, and two statements in one
  // text: each must fail as a whole, even though both halves of the last one are valid alone.
  for (std::string query : {"SELECT nope FROM _", "SELEC 1", "CREATE TABLE x (a INT)", "SELECT 1; SELECT 2"}) {
    auto reply = reply_to<SqlReply>(SqlRequest{own_pid, query}, app);
    std::string text = failure_text(reply.result);
    EXPECT_TRUE(text.starts_with("Query " + query + " failed: ")) << text;
    EXPECT_GT(text.size(), ("Query " + query + " failed: ").size()) << text;
  }
  EXPECT_TRUE(take_posted().empty());
}

// `_` is the view on screen, whichever tab was current for an earlier query; with no tab it names nothing.
TEST_F(QueryRequests, SqlSeesTheCurrentViewAsUnderscore) {
  App app = two_tabs();
  // The state is taken by const reference, so the query has to be answered without changing the
  // tabs. The text is the same each time, and the selected tab alone decides between 3 and 5 rows.
  auto count = [&](const App& state) { return reply_to<SqlReply>(SqlRequest{own_pid, "SELECT * FROM _"}, state); };
  EXPECT_EQ(count(app).result, (Outcome<TableShape>(TableShape{3, 1})));
  app.selected_tab = 0;
  EXPECT_EQ(count(app).result, (Outcome<TableShape>(TableShape{5, 1})));
  App none;
  EXPECT_TRUE(failure_text(count(none).result).starts_with("Query SELECT * FROM _ failed: "));
  // Having no tab takes away `_` but not SQL itself: a query that names no table still gives its
  // one row.
  EXPECT_EQ(reply_to<SqlReply>(SqlRequest{own_pid, "SELECT 42 AS answer"}, none).result,
            (Outcome<TableShape>(TableShape{1, 1})));
}

struct ClauseCase {
  std::string name;
  CtlMessage request;
  StepKind step;
  std::string status;
  TableShape shape;
};
using velmor::testing_support::PrintTo;

class Clauses : public QueryRequests, public ::testing::WithParamInterface<ClauseCase> {};

// Reduces any reply to a shape or a failure, so that one test body serves all clauses. The outer
// check keeps replies without a result compiling, the inner one passes over results of another
// type. Both end in the placeholder failure, which matches no expected shape or text.
Outcome<TableShape> shape_outcome(const CtlMessage& reply) {
  return std::visit(
      [](const auto& r) -> Outcome<TableShape> {
        if constexpr (requires { r.result; }) {
          if constexpr (std::is_same_v<std::decay_t<decltype(r.result)>, Outcome<TableShape>>) return r.result;
        }
        return Failure{"<not a shape reply>"};
      },
      reply);
}

// The clause runs on the current view (3 rows), and its result is pushed on the selected tab with its step.
TEST_P(Clauses, PushTheResultWithItsStepAndStatus) {
  const auto& c = GetParam();
  App app = two_tabs();
  auto reply = handle_ctl_request(c.request, app, own_pid);
  ASSERT_TRUE(reply);
  EXPECT_EQ(shape_outcome(*reply), Outcome<TableShape>(c.shape));
  auto posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id(), ActionId::PushView);
  // A reference into posted[0], so it is valid to read only until that action is moved back into
  // the queue below.
  const auto& pushed = posted[0].as<payload::FrameStep>();
  EXPECT_EQ(pushed.step.kind, c.step);
  EXPECT_EQ(pushed.frame.height(), c.shape.height);
  EXPECT_EQ(posted[1].id(), ActionId::ShowStatus);
  EXPECT_EQ(posted[1].as<payload::Text>().text, c.status);
  post_action(std::move(posted[0]));
  apply(app);
  // One view comes from two_tabs() and one from this request: the result goes on top and does not
  // replace the view it was computed from.
  EXPECT_EQ(app.tabs[1].pushed.size(), 2u);
  EXPECT_EQ(current_step(app.tabs[1]).kind, c.step);
}

// Each clause changes the 3 x 1 view in its own way: the filter keeps 2 rows, the selection adds a
// column, and the order leaves the shape as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, Clauses,
    ::testing::Values(
        ClauseCase{"filter", FilterRequest{own_pid, "n >= 1"}, StepKind::Filter, "Filter 'n >= 1' applied", {2, 1}},
        ClauseCase{"select",
                   SelectRequest{own_pid, "n, n + 1 AS m"},
                   StepKind::Select,
                   "Column selection 'n, n + 1 AS m' occurred",
                   {3, 2}},
        ClauseCase{
            "order", OrderRequest{own_pid, "n DESC"}, StepKind::Order, "Data frame ordered by 'n DESC'", {3, 1}}),
    [](const auto& p) { return p.param.name; });

struct ClauseFailure {
  std::string name;
  CtlMessage request;
  bool with_tab;
  std::string text;  // the reply's whole text, or its start when it ends in "..."
};

class ClauseFailures : public QueryRequests, public ::testing::WithParamInterface<ClauseFailure> {};

// The text stays inside its clause: it can neither end the statement nor reach past the current view.
TEST_P(ClauseFailures, ReplyTheFailureAndPostNothing) {
  const auto& c = GetParam();
  App app = c.with_tab ? two_tabs() : App{};
  auto reply = handle_ctl_request(c.request, app, own_pid);
  ASSERT_TRUE(reply);
  std::string text = failure_text(shape_outcome(*reply));
  if (c.text.ends_with("...")) {
    // Used where the cause's wording is not fixed here. The dots are cut off, and the reply must
    // be longer than what remains, so a bare prefix without a cause fails.
    std::string head = c.text.substr(0, c.text.size() - 3);
    EXPECT_TRUE(text.starts_with(head)) << text;
    EXPECT_GT(text.size(), head.size());
  } else {
    EXPECT_EQ(text, c.text);
  }
  EXPECT_TRUE(take_posted().empty());
}

// The texts with SQL of their own would each change more than their clause: "false UNION ALL
// SELECT 99" would add a row that the view does not have, and "n LIMIT 1" would drop rows from an
// order. The cases without a tab use plain clauses, so the missing tab is the cause reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClauseFailures,
    ::testing::Values(
        ClauseFailure{"filter_no_tab", FilterRequest{own_pid, "n > 1"}, false, "Filter 'n > 1' failed: no tab is open"},
        ClauseFailure{"select_no_tab", SelectRequest{own_pid, "n"}, false,
                      "Column selection 'n' failed: no tab is open"},
        ClauseFailure{"order_no_tab", OrderRequest{own_pid, "n"}, false, "Ordering by 'n' failed: no tab is open"},
        ClauseFailure{"filter_unknown_column", FilterRequest{own_pid, "nope > 1"}, true,
                      "Filter 'nope > 1' failed: ..."},
        ClauseFailure{"filter_second_statement", FilterRequest{own_pid, "true; SELECT 1"}, true,
                      "Filter 'true; SELECT 1' failed: A filter must be one condition on the rows of the current "
                      "view; it cannot end the statement or start another one"},
        ClauseFailure{"filter_union", FilterRequest{own_pid, "false UNION ALL SELECT 99"}, true,
                      "Filter 'false UNION ALL SELECT 99' failed: A filter must be one condition on the rows of "
                      "the current view; it cannot add clauses or tables to the statement"},
        ClauseFailure{"select_other_table", SelectRequest{own_pid, "n FROM range(9), (SELECT 1)"}, true,
                      "Column selection 'n FROM range(9), (SELECT 1)' failed: ..."},
        ClauseFailure{"order_limit", OrderRequest{own_pid, "n LIMIT 1"}, true,
                      "Ordering by 'n LIMIT 1' failed: An order must be a list of ordering terms of the current "
                      "view; it cannot add clauses or tables to the statement"}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace velmor
