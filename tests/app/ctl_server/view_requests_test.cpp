/*
 * Tests the requests that list tabs, switch or close them, select a row and read rows, by calling
 * the handler on an App built in the test. Requests that change something answer with the accepted
 * index and post one action, or answer without an index and post nothing. The App itself stays as
 * it was until apply runs, which lets one App serve several requests in a row. Row reads return a
 * page of JSON text, which is parsed before it is compared.
 */
#include <limits>
#include <nlohmann/json.hpp>

#include "server_testing.hpp"
#include "support/case_printer.hpp"

namespace velmor {
namespace {

using namespace ctl;
using namespace testing_support;

// Adding this to an offset wraps around in 64 bits: 9 + huge gives 8. An end computed by plain
// addition would therefore lie before its start.
constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();

// The base fixture empties the action queue around each test, which the exact counts of posted
// actions below depend on.
class ViewRequests : public ScratchFolder {};

TEST_F(ViewRequests, TabsListEveryStackWithItsSteps) {
  App app = app_on({"SELECT 1 AS a, 'x' AS \"b c\"", "SELECT range AS n FROM range(10)"});
  Tab& second = app.tabs[1];
  // Set on the base view before anything is pushed, so these values must come back in entry 0 of
  // the stack, not in the entry of the view on top.
  second.base.offset = 4;
  second.base.rendered_rows = 3;
  push_view(second, sql_frame("SELECT 2.5 AS f"), {StepKind::Filter, "n > 1"});
  push_view(second, sql_frame("SELECT 'q' AS s"), {StepKind::FuzzySearch, "abc"});
  app.selected_tab = 1;
  auto reply = reply_to<TabsReply>(TabsRequest{own_pid}, app);
  EXPECT_EQ(reply.selected, 1u);
  ASSERT_EQ(reply.tabs.size(), 2u);
  const auto& first = reply.tabs[0].table_stack;
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].schema, (std::vector<ViewColumn>{{"a", engine::DataType(engine::TypeId::Int32)},
                                                      {"b c", engine::DataType(engine::TypeId::String)}}));
  EXPECT_EQ(first[0].description, (StepInfo{"Table", "SELECT 1 AS a, 'x' AS \"b c\""}));
  const auto& stack = reply.tabs[1].table_stack;
  ASSERT_EQ(stack.size(), 3u);
  EXPECT_EQ(stack[0].offset, 4u);
  EXPECT_EQ(stack[0].rendered_rows, 3u);
  EXPECT_EQ(stack[1].description, (StepInfo{"Filter", "n > 1"}));
  // The literal 2.5 is typed as a decimal, not a double. The schema comes from the pushed frame,
  // while the step is only its label.
  EXPECT_EQ(stack[1].schema[0].dtype.id(), engine::TypeId::Decimal);
  EXPECT_EQ(stack[2].description, (StepInfo{"Fuzzy Search", "abc"}));
  EXPECT_EQ(stack[2].schema, (std::vector<ViewColumn>{{"s", engine::DataType(engine::TypeId::String)}}));
}

TEST_F(ViewRequests, TabsOfAnEmptyViewerAndStacksWithMissingSteps) {
  App none;
  auto empty = reply_to<TabsReply>(TabsRequest{own_pid}, none);
  EXPECT_TRUE(empty.tabs.empty());
  // An empty viewer also reports 0 as selected, so a client has to look at the tab list before
  // using the index.
  EXPECT_EQ(empty.selected, 0u);
  // A view without its step is left out: the stack pairs views with steps.
  App app = app_with_tabs(1);
  push_view(app.tabs[0], numbers(1), {StepKind::Order, "n"});
  // Copies the top view without adding a step. That makes three views against two steps, so only
  // two pairs are listed.
  app.tabs[0].pushed.push_back(app.tabs[0].pushed.back());
  EXPECT_EQ(reply_to<TabsReply>(TabsRequest{own_pid}, app).tabs[0].table_stack.size(), 2u);
}

// One tab count and one index to try. The field exists says whether that index names an open tab,
// that is, whether it is below the count.
struct IndexCase {
  std::string name;
  std::size_t tabs;
  std::uint64_t index;
  bool exists;
};
using velmor::testing_support::PrintTo;

class TabIndexes : public ViewRequests, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(TabIndexes, SwitchAndCloseActOnlyOnOpenTabs) {
  const auto& c = GetParam();
  App app = app_with_tabs(c.tabs);
  std::optional<std::uint64_t> expected;
  if (c.exists) expected = c.index;
  EXPECT_EQ(reply_to<TabSwitchReply>(TabSwitchRequest{own_pid, c.index}, app).tab_idx, expected);
  // Taking the action off the queue without applying it leaves all tabs open, so the close request
  // below is checked against the same count.
  auto posted = take_posted();
  ASSERT_EQ(posted.size(), c.exists ? 1u : 0u);
  if (c.exists) {
    EXPECT_EQ(posted[0].id(), ActionId::SelectTab);
    EXPECT_EQ(posted[0].as<payload::Index>().index, c.index);
  }
  EXPECT_EQ(reply_to<RmTabReply>(RmTabRequest{own_pid, c.index}, app).removed_tab_idx, expected);
  posted = take_posted();
  ASSERT_EQ(posted.size(), c.exists ? 1u : 0u);
  if (!c.exists) return;
  EXPECT_EQ(posted[0].id(), ActionId::CloseTab);
  // take_posted has removed the action from the queue, so it has to be posted again for apply to
  // carry it out.
  post_action(std::move(posted[0]));
  apply(app);
  EXPECT_EQ(app.tabs.size(), c.tabs - 1);
}

// Covers both ends of the valid range, the first index past it (3 of 3), the largest value, and
// index 0 with and without a tab.
INSTANTIATE_TEST_SUITE_P(Cases, TabIndexes,
                         ::testing::Values(IndexCase{"first", 3, 0, true}, IndexCase{"last", 3, 2, true},
                                           IndexCase{"equal_to_count", 3, 3, false},
                                           IndexCase{"largest", 3, huge, false}, IndexCase{"no_tab", 0, 0, false},
                                           IndexCase{"only_tab", 1, 0, true}),
                         [](const auto& p) { return p.param.name; });

TEST_F(ViewRequests, RowSelectNeedsARowOfTheCurrentView) {
  App app = app_with_tabs(1, 5);
  // The base has 5 rows and the view on top has 2. Rows 2 and 4 exist in the base alone and must
  // be refused.
  push_view(app.tabs[0], numbers(2), {StepKind::Filter, "n < 2"});
  struct Case {
    std::uint64_t row;
    bool selected;
  } cases[] = {{0, true}, {1, true}, {2, false}, {4, false}, {huge, false}};
  for (const auto& c : cases) {
    auto reply = reply_to<RowSelectReply>(RowSelectRequest{own_pid, c.row}, app);
    EXPECT_EQ(reply.row_idx, c.selected ? std::optional(c.row) : std::nullopt) << c.row;
    auto posted = take_posted();
    ASSERT_EQ(posted.size(), c.selected ? 1u : 0u) << c.row;
    if (c.selected) {
      EXPECT_EQ(posted[0].id(), ActionId::SelectRow);
      EXPECT_EQ(posted[0].as<payload::Index>().index, c.row);
    }
  }
  App none;
  EXPECT_EQ(reply_to<RowSelectReply>(RowSelectRequest{own_pid, 0}, none).row_idx, std::nullopt);
}

// An offset or count left empty is taken from the view's screen. The fields page_offset and rows
// hold the expected answer.
struct RowsCase {
  std::string name;
  std::optional<std::uint64_t> offset, count;
  std::uint64_t page_offset;
  std::vector<int> rows;
};

class RowsPages : public ViewRequests, public ::testing::WithParamInterface<RowsCase> {};

// A tab of 10 rows whose current view shows rows 6 to 8 (a filter of its base view).
TEST_P(RowsPages, ReadTheCurrentViewFromItsScreenOrTheAskedWindow) {
  const auto& c = GetParam();
  // The base gets 20 rows and the pushed view 10, so a total of 10 shows that the current view was
  // read.
  App app = app_with_tabs(1, 20);
  push_view(app.tabs[0], numbers(10), {StepKind::Filter, "n < 10"});
  TableView& view = current_view(app.tabs[0]);
  // These stand in for what a request leaves out. Offset 1 without a count reads 3 rows, 1 to 3,
  // and count 1 without an offset reads row 6.
  view.offset = 6;
  view.rendered_rows = 3;
  auto reply = reply_to<RowsReply>(RowsRequest{own_pid, c.offset, c.count}, app);
  ASSERT_TRUE(std::holds_alternative<RowsPage>(reply.result)) << failure_text(reply.result);
  const auto& page = std::get<RowsPage>(reply.result);
  // The offset is returned as asked, even past the end: 50 comes back as 50 with no rows, not cut
  // down to the total of 10.
  EXPECT_EQ(page.offset, c.page_offset);
  EXPECT_EQ(page.total, 10u);
  nlohmann::json expected = nlohmann::json::array();
  // The inner braces form a key and value pair, so each element is an object such as {"n": 6}.
  for (int n : c.rows) expected.push_back({{"n", n}});
  EXPECT_EQ(nlohmann::json::parse(page.rows), expected) << page.rows;
  EXPECT_TRUE(take_posted().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowsPages,
    ::testing::Values(RowsCase{"rows_on_screen", std::nullopt, std::nullopt, 6, {6, 7, 8}},
                      RowsCase{"offset_given", 1, std::nullopt, 1, {1, 2, 3}},
                      RowsCase{"count_given", std::nullopt, 1, 6, {6}}, RowsCase{"both_given", 0, 2, 0, {0, 1}},
                      RowsCase{"count_past_the_end", 8, 100, 8, {8, 9}}, RowsCase{"offset_at_the_end", 10, 5, 10, {}},
                      RowsCase{"offset_past_the_end", 50, std::nullopt, 50, {}}, RowsCase{"count_zero", 2, 0, 2, {}},
                      RowsCase{"largest_count", 9, huge, 9, {9}},
                      RowsCase{"largest_offset_and_count", huge, huge, huge, {}}),
    [](const auto& p) { return p.param.name; });

TEST_F(ViewRequests, RowsWithoutATabFail) {
  App none;
  auto reply = reply_to<RowsReply>(RowsRequest{own_pid, std::nullopt, std::nullopt}, none);
  EXPECT_EQ(failure_text(reply.result), "Reading rows failed: no tab is open");
  // A selected index past the tabs is no current view either.
  App app = app_with_tabs(1);
  // With one tab the only valid index is 0. Giving both offset and count does not help, since
  // there is no view to read.
  app.selected_tab = 1;
  reply = reply_to<RowsReply>(RowsRequest{own_pid, 0, 1}, app);
  EXPECT_EQ(failure_text(reply.result), "Reading rows failed: no tab is open");
}

// Every value type comes out as JSON that parses, keyed by the column names.
TEST_F(ViewRequests, RowsOfEveryTypeParse) {
  App app = app_on(
      {"SELECT * FROM (VALUES (true, 1::TINYINT, 18446744073709551615::UBIGINT, 'nan'::DOUBLE, 't\"' || chr(10), "
       "DATE '2000-01-01', [1, 2], {'k': 'v'}, '\\x01'::BLOB, INTERVAL 1 DAY), "
       "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)) t(b, i, u, f, s, d, l, st, bin, iv)"});
  auto reply = reply_to<RowsReply>(RowsRequest{own_pid, 0, 2}, app);
  ASSERT_TRUE(std::holds_alternative<RowsPage>(reply.result)) << failure_text(reply.result);
  // Parsing throws on malformed text and so fails the test. For the date, blob and interval of the
  // first row this is the only check.
  auto rows = nlohmann::json::parse(std::get<RowsPage>(reply.result).rows);
  ASSERT_EQ(rows.size(), 2u);
  // The largest unsigned 64-bit value fits neither a signed integer nor a double exactly, so it
  // must be written and read as unsigned.
  EXPECT_EQ(rows[0]["u"], 18446744073709551615ULL);
  // JSON has no NaN, so the value comes out as null.
  EXPECT_EQ(rows[0]["f"], nullptr);
  EXPECT_EQ(rows[0]["s"], "t\"\n");
  EXPECT_EQ(rows[0]["l"], nlohmann::json({1, 2}));
  EXPECT_EQ(rows[0]["st"], nlohmann::json({{"k", "v"}}));
  for (const auto& [key, value] : rows[1].items()) EXPECT_EQ(value, nullptr) << key;
  // Null values keep their keys, so the second row still has all ten columns.
  EXPECT_EQ(rows[1].size(), 10u);
}

}  // namespace
}  // namespace velmor
