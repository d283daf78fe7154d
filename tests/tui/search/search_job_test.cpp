// The background search job: what it publishes and when it stops.

#include "tui/search/search_job.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "config/settings.hpp"
#include "engine/file_scan.hpp"
#include "support/case_printer.hpp"
#include "support/frames.hpp"

namespace velmor::search {
namespace {

using velmor::testing_support::PrintTo;
using namespace std::chrono_literals;
using testing_support::sql_frame;

// The last result of a job once it has ended (none when it published nothing after the first take).
std::optional<engine::Frame> final_result(SearchJob& job) {
  // The limit turns a job that hangs into a failed expectation instead of a test run that never
  // ends.
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (job.running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_FALSE(job.running());
  // A single take is enough: a later publication replaces one that was not taken, so after the end
  // the slot holds the final rows and not the first frame without any.
  return job.take_result();
}

// Reads the first column as int64, so the frame needs an integer id there; the order of the rows
// is kept.
std::vector<std::int64_t> ids_of(const engine::Frame& f) {
  std::vector<std::int64_t> ids;
  auto rows = f.row_window(0, f.height());
  EXPECT_TRUE(rows.ok());
  for (const auto& row : *rows) ids.push_back(row[0].as_int64());
  return ids;
}

class SearchJobTest : public ::testing::Test {
protected:
  // No search thread may outlive the test binary's statics.
  void TearDown() override { EXPECT_TRUE(wait_for_search_threads(10s)); }
};

// The ids equal the row numbers, so expected ids can be read as rows. The cells mix exact,
// contained and differently cased texts with NULLs and with floats whose short form would differ
// from the searched text.
const char* const FRUIT =
    "SELECT * FROM (VALUES (0, 'apple', 'x', 1.5), (1, 'Apple pie', 'apple', NULL), (2, 'banana', NULL, 2.0), "
    "(3, 'pineapple', 'b', 0.30000000000000004), (4, NULL, 'APPLE', 1e21), (5, 'grape', 'apple pie', -0.0)) "
    "AS t(id, a, b, f)";

struct ResultCase {
  const char* label;
  const char* query;
  SearchMode mode;
  std::vector<std::int64_t> ids;  // in result order
};

class SearchResults : public SearchJobTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(SearchResults, RowsInScoreOrderWithAllColumns) {
  const auto& p = GetParam();
  // Built by the first case that runs and shared by the others, which just read it.
  static const engine::Frame fruit = sql_frame(FRUIT);
  set_fp_precision(2);  // the grid's precision never changes what is matched
  auto job = start_search(fruit, p.query, p.mode);
  EXPECT_EQ(job.query(), p.query);
  auto result = final_result(job);
  // Reset after the job has ended, so the whole search ran with precision 2, and before the
  // ASSERT, which could leave the test with the setting still changed.
  set_fp_precision(-1);
  ASSERT_TRUE(result);
  // Holds for searches without hits as well: the result then has no rows but all the columns.
  EXPECT_EQ(result->schema(), fruit.schema());
  EXPECT_EQ(ids_of(*result), p.ids);
}

// For the query "1", row 1 comes first because its id is exactly that text. Rows 0 and 4 merely
// contain it, in 1.5 and in 1e21 written out in full, and follow in row order.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchResults,
    ::testing::Values(
        // Equal texts first, then the rows that contain the query, each group in row order; row 5 is hit twice.
        ResultCase{"plain_exact_before_contained", "apple", SearchMode::Plain, {0, 1, 3, 5}},
        ResultCase{"plain_is_case_sensitive", "Apple", SearchMode::Plain, {1}},
        ResultCase{"plain_floats_in_their_plain_form", "0.30000000000000004", SearchMode::Plain, {3}},
        ResultCase{"plain_large_floats_without_exponent", "1000000000000000000000", SearchMode::Plain, {4}},
        ResultCase{"plain_numbers_as_text", "1", SearchMode::Plain, {1, 0, 4}},
        ResultCase{"plain_nothing_found", "kiwi", SearchMode::Plain, {}},
        ResultCase{"fuzzy_exact_first", "banana", SearchMode::Fuzzy, {2}},
        ResultCase{"fuzzy_upper_case_is_case_sensitive", "APPLE", SearchMode::Fuzzy, {4}},
        ResultCase{"fuzzy_upper_case_letter_in_the_query", "Apl", SearchMode::Fuzzy, {1}},
        ResultCase{"fuzzy_nothing_found", "zzz", SearchMode::Fuzzy, {}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Tables read by the engine's own scans (JSON here, Parquet alike) keep the reader's column names.
TEST_F(SearchJobTest, FindsRowsInTablesOfTheEnginesReaders) {
  auto frame = engine::scan_json(engine::ByteSource::memory(R"([{"name": "xyz", "n": 1}, {"name": "abc", "n": 2}])"),
                                 "simple.json", {});
  ASSERT_TRUE(frame.ok()) << frame.error().message();
  for (auto mode : {SearchMode::Plain, SearchMode::Fuzzy}) {
    auto job = start_search(frame->frame, "abc", mode);
    auto result = final_result(job);
    // Asked before the rows are checked, so a search that failed is reported as an error and not
    // just as missing rows.
    EXPECT_FALSE(job.take_error());
    ASSERT_TRUE(result);
    auto rows = result->row_window(0, result->height());
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 1u);
    // Column 1 is n, and 2 belongs to the object named "abc".
    EXPECT_EQ((*rows)[0][1].as_int64(), 2);
  }
}

TEST_F(SearchJobTest, FuzzyWithoutUpperCaseIgnoresCaseAndRanksExactTextsFirst) {
  auto job = start_search(sql_frame(FRUIT), "apple", SearchMode::Fuzzy);
  auto result = final_result(job);
  ASSERT_TRUE(result);
  auto ids = ids_of(*result);
  ASSERT_EQ(ids.size(), 6u - 1u);  // every row but banana
  // Rows 0 and 1 each hold a cell that is exactly "apple", so they tie at the top and stay in row
  // order. Row 4 has "APPLE", which is just a fuzzy match; its place among the rest is left open.
  EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.begin() + 2), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 2), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 4), 1);
}

TEST_F(SearchJobTest, AnEmptyQueryHoldsTheWholeFrameAtOnceWithoutAThread) {
  auto frame = sql_frame(FRUIT);
  // Taken before the start, so the comparison shows whether this one call added a thread.
  auto threads = live_search_threads();
  auto job = start_search(frame, "", SearchMode::Fuzzy);
  EXPECT_EQ(live_search_threads(), threads);
  EXPECT_FALSE(job.running());
  auto result = job.take_result();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->shares_table_with(frame));
  EXPECT_EQ(result->height(), frame.height());
  EXPECT_FALSE(job.take_result()) << "taking empties the slot";
}

TEST_F(SearchJobTest, FirstTheColumnsWithoutRowsThenTheHits) {
  auto frame = testing_support::numbers(300000);
  auto job = start_search(frame, "299999", SearchMode::Plain);
  // Taken straight after the start, while the one hit lies in the last of 300000 rows. The first
  // frame gives a view its columns before any hit is known.
  auto first = job.take_result();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->height(), 0u);
  EXPECT_EQ(first->schema(), frame.schema());
  auto last = final_result(job);
  ASSERT_TRUE(last);
  EXPECT_EQ(ids_of(*last), (std::vector<std::int64_t>{299999}));
}

TEST_F(SearchJobTest, EveryTypeIsSearchedInItsWholeText) {
  auto frame = testing_support::every_type_frame();
  // Each text occurs in exactly one row of the frame. 18446744073709551616 is 2^64, one more than
  // an unsigned 64-bit integer can hold, and the 1969 time lies before the Unix epoch, so its
  // timestamp is negative.
  for (const char* query : {"de ad", "1m 30s", "12:34:56", "0.005", "18446744073709551616", "1969-12-31 23:59:59",
                            "2001-02-03 04:05:06", "0.1", "[3, 4, 5]", "z"}) {
    auto job = start_search(frame, query, SearchMode::Plain);
    auto result = final_result(job);
    ASSERT_TRUE(result) << query;
    EXPECT_EQ(result->height(), 1u) << query;
  }
}

TEST_F(SearchJobTest, ADiscardedJobPublishesNothingMoreAndItsThreadsEnd) {
  // Large enough that the job is still at work when running() is asked and when it is discarded.
  auto frame = testing_support::numbers(3000000);
  std::optional<SearchJob> job = start_search(frame, "1", SearchMode::Fuzzy);
  EXPECT_TRUE(job->take_result()) << "the columns without rows are there at once";
  EXPECT_TRUE(job->running());
  job->discard();
  EXPECT_TRUE(wait_for_search_threads(10s));
  EXPECT_FALSE(job->running());
  // Discarding also closes the slot: whatever the threads had found by then must not come out
  // afterwards.
  EXPECT_FALSE(job->take_result());
}

TEST_F(SearchJobTest, DroppingTheJobAndTheFrameWhileItRunsIsSafe) {
  for (int i = 0; i < 5; ++i) {
    auto frame = testing_support::numbers(1000000);
    // The job is destroyed before the frame at the end of each round, with its thread possibly
    // still reading. The thread therefore has to keep the table alive itself and stop without
    // being joined here.
    auto job = start_search(frame, std::to_string(i), SearchMode::Plain);
  }
  EXPECT_TRUE(wait_for_search_threads(10s));
  EXPECT_EQ(live_search_threads(), 0u);
}

TEST_F(SearchJobTest, ReplacingAJobDiscardsTheOldOne) {
  auto frame = testing_support::numbers(3000000);
  SearchJob job = start_search(frame, "1", SearchMode::Fuzzy);
  auto old = job.probe();
  // Assigning over a running job has to discard it first. The probe shows this at once, without
  // waiting for the old threads, whose end is checked further down.
  job = start_search(frame, "2999999", SearchMode::Plain);
  EXPECT_TRUE(old.discarded());
  auto result = final_result(job);
  ASSERT_TRUE(result);
  // The old query would match many rows, so a single id shows that nothing of the old job reached
  // the new one.
  EXPECT_EQ(ids_of(*result), (std::vector<std::int64_t>{2999999}));
  EXPECT_TRUE(wait_for_search_threads(10s));
  EXPECT_FALSE(old.running());
}

}  // namespace
}  // namespace velmor::search
