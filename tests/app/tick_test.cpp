// The tick work: the popup's tick, status expiry, finished downloads and the adoption of search results.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/run_loop.hpp"
#include "app_test_support.hpp"
#include "support/case_printer.hpp"
#include "tui/popups/error.hpp"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using std::chrono::steady_clock;

// Calls tick_work with chosen times and checks what one tick does to an App: it ticks the popup,
// expires the status, joins finished downloads and takes the search bar's result or error. Tables
// from a download reach the tabs through the shared action queue, so those tests call apply
// afterwards, and the fixture drains the queue around each test. wants_ticks is checked beside it,
// as it tells whether such work is waiting. Downloads run on real threads that the helpers hold or
// wait for, while search results come from a fake bar without threads.
class Tick : public testing::Test {
protected:
  void SetUp() override { drain_queue(); }
  void TearDown() override { drain_queue(); }
};

TEST_F(Tick, StatusStaysForThreeSecondsAndGoesJustAfter) {
  App app;
  // The time is passed in, so the limit can be tested to the nanosecond without waiting.
  auto set_at = steady_clock::now();
  app.status = StatusMessage{"saved", set_at};
  tick_work(app, set_at + 3s);
  EXPECT_TRUE(app.status) << "exactly 3.0 s is not more than 3 s";
  tick_work(app, set_at + 3s + 1ns);
  EXPECT_FALSE(app.status);
}

TEST_F(Tick, AStatusStampInTheFutureCountsAsJustSet) {
  App app;
  auto now = steady_clock::now();
  app.status = StatusMessage{"later", now + 10s};
  // The age is minus 10 s here, which must not count as expired.
  tick_work(app, now);
  EXPECT_TRUE(app.status);
}

// Returns once the worker has ended but before it is joined, so the next tick is sure to find the
// job ready. A worker that throws gets this far too.
DownloadJob finished_job(std::string url, DownloadWork work) {
  auto job = DownloadJob::start(std::move(url), std::move(work));
  // EXPECT, because ASSERT returns without a value and so cannot be used in a function that
  // returns one.
  EXPECT_TRUE(job.ok());
  while (!job->finished()) std::this_thread::sleep_for(1ms);
  return std::move(*job);
}

// A job of slow.example that runs until `release` is set.
DownloadJob held_job(const std::atomic<bool>& release) {
  // The worker reads the flag by reference until it ends, so a test must set it and wait for the
  // job before the flag goes out of scope.
  auto job = DownloadJob::start("https://slow.example/", [&](DownloadProgress&) -> Result<readers::NamedFrames> {
    while (!release) std::this_thread::sleep_for(1ms);
    return readers::NamedFrames{};
  });
  EXPECT_TRUE(job.ok());
  return std::move(*job);
}

TEST_F(Tick, TicksAreWantedWhileSomethingWaitsForTime) {
  App idle = app_with_tabs(2, 10);
  EXPECT_FALSE(wants_ticks(idle));
  post_action(AppAction::select_tab(1));
  EXPECT_TRUE(wants_ticks(idle)) << "a queued action waits for the next turn";
  // The queue belongs to no App: left in place, this action would make the later checks true for
  // the wrong reason.
  drain_queue();
  EXPECT_FALSE(wants_ticks(idle));
  App status = app_with_tabs(1, 10);
  status.status = StatusMessage{"saved", steady_clock::now()};
  EXPECT_TRUE(wants_ticks(status));
  App popup;
  popup.popup = fake_popup("popup", std::make_shared<CallLog>());
  EXPECT_TRUE(wants_ticks(popup));
  App downloading;
  std::atomic<bool> release{false};
  downloading.jobs.push_back(held_job(release));
  EXPECT_TRUE(wants_ticks(downloading));
  release = true;
  while (!downloading.jobs[0].finished()) std::this_thread::sleep_for(1ms);
  // A finished job stays in jobs until a tick joins it, so waiting for the worker alone is not
  // enough.
  tick_work(downloading, steady_clock::now());
  EXPECT_FALSE(wants_ticks(downloading)) << "the joined job is gone";
  drain_queue();
}

TEST_F(Tick, TheOpenPopupIsTicked) {
  auto log = std::make_shared<CallLog>();
  App app;
  app.popup = fake_popup("popup", log);
  tick_work(app, steady_clock::now());
  EXPECT_THAT(*log, testing::ElementsAre("popup:tick"));
}

TEST_F(Tick, FinishedDownloadsOpenTheirTablesLaterJobFirstAndLeaveTheRunningOnes) {
  App app;
  // Frames are made here: the workers only hand them over.
  readers::NamedFrames a{{"a1", numbers(1)}, {"a2", numbers(2)}}, b{{"b1", numbers(3)}};
  app.jobs.push_back(
      finished_job("https://a.example/x", [&](DownloadProgress&) -> Result<readers::NamedFrames> { return a; }));
  std::atomic<bool> release{false};
  app.jobs.push_back(held_job(release));
  app.jobs.push_back(
      finished_job("https://b.example/y", [&](DownloadProgress&) -> Result<readers::NamedFrames> { return b; }));

  tick_work(app, steady_clock::now());
  ASSERT_EQ(app.jobs.size(), 1u);
  EXPECT_EQ(app.jobs[0].url(), "https://slow.example/");
  apply(app);
  // The jobs were added as a, slow, b. The later finished one comes first, giving b1, while the
  // tables of one job keep their order, a1 before a2.
  EXPECT_EQ(tab_names(app), (std::vector<std::string>{"b1", "a1", "a2"}));
  release = true;
  while (!app.jobs[0].finished()) std::this_thread::sleep_for(1ms);
  tick_work(app, steady_clock::now());
  EXPECT_TRUE(app.jobs.empty());
}

TEST(DownloadJob, AFailingWorkerGivesItsErrorAndACrashingOneTheJoinText) {
  auto failing =
      finished_job("u", [](DownloadProgress&) -> Result<readers::NamedFrames> { return Error("HTTP status 404"); });
  auto failed = failing.join();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "HTTP status 404");

  auto crashing =
      finished_job("u", [](DownloadProgress&) -> Result<readers::NamedFrames> { throw std::runtime_error("boom"); });
  auto crashed = crashing.join();
  ASSERT_FALSE(crashed.ok());
  // The exception's own text, boom, is lost; only an error the worker returns keeps its message.
  EXPECT_EQ(crashed.error().message(), "Thread couldn't be joined");
}

TEST_F(Tick, AFailedOrCrashedDownloadReplacesTheOpenPopupByTheErrorAndOpensNoTab) {
  App app;
  auto log = std::make_shared<CallLog>();
  app.popup = fake_popup("wizard", log, PopupKind::ImportCsv);
  app.jobs.push_back(
      finished_job("u", [](DownloadProgress&) -> Result<readers::NamedFrames> { return Error("no route to host"); }));
  tick_work(app, steady_clock::now());
  apply(app);
  EXPECT_TRUE(app.jobs.empty());
  EXPECT_TRUE(app.tabs.empty());
  ASSERT_TRUE(app.popup);
  // The cast below is valid only for this kind, so a mismatch must end the test here.
  ASSERT_EQ(app.popup->kind(), PopupKind::Error);
  EXPECT_EQ(static_cast<const ErrorPopup&>(app.popup->component()).message(), "no route to host");

  app.jobs.push_back(
      finished_job("u", [](DownloadProgress&) -> Result<readers::NamedFrames> { throw std::runtime_error("boom"); }));
  tick_work(app, steady_clock::now());
  // No apply has run since the tick, so the tick itself put up this error in place of the earlier
  // one.
  EXPECT_EQ(static_cast<const ErrorPopup&>(app.popup->component()).message(), "Thread couldn't be joined");
}

// A tab whose search bar holds `result`, over a current view on `numbers(10)`.
struct SearchTab {
  App app = app_with_tabs(1, 10);
  // The tab's modal owns the bar; this pointer lets a test plant a result or error and is good
  // while the bar stays open.
  FakeSearchBar* bar = nullptr;
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();

  SearchTab(bool fuzzy, std::string text) {
    auto owned = std::make_unique<FakeSearchBar>(fuzzy, std::move(text), log);
    bar = owned.get();
    open_search_with(app.tabs[0], std::move(owned));
  }
  Tab& tab() { return app.tabs[0]; }
};

TEST_F(Tick, ASearchResultWithTheSameColumnsReplacesTheCurrentFrame) {
  SearchTab s(true, "7");
  // Opening pushes a plain search step with no text, even for this fuzzy bar holding 7. The tick
  // then brings both kind and text up to date.
  EXPECT_EQ(current_step(s.tab()), (StepDescription{StepKind::Search, ""}));
  // The cast matters: the column must match n of the view in type as well as in name, or the
  // result is dropped.
  auto hits = sql_frame("SELECT CAST(7 AS BIGINT) AS n");
  s.bar->result = hits;
  tick_work(s.app, steady_clock::now());
  EXPECT_TRUE(current_view(s.tab()).frame.shares_table_with(hits));
  EXPECT_EQ(current_step(s.tab()), (StepDescription{StepKind::FuzzySearch, "7"}));
  EXPECT_EQ(s.tab().base.frame.height(), 10u);  // the view below keeps its frame
}

struct MismatchCase {
  // Becomes the end of the test's name, where GoogleTest allows only letters, digits and
  // underscores.
  const char* name;
  std::string sql;
};
using velmor::testing_support::PrintTo;

class SearchMismatch : public Tick, public testing::WithParamInterface<MismatchCase> {};

// A result that does not match the view column for column is dropped; the step still follows the bar.
TEST_P(SearchMismatch, ResultIsDroppedButTheStepFollowsTheBar) {
  SearchTab s(false, "x");
  auto before = current_view(s.tab()).frame;
  s.bar->result = sql_frame(GetParam().sql);
  tick_work(s.app, steady_clock::now());
  EXPECT_TRUE(current_view(s.tab()).frame.shares_table_with(before));
  EXPECT_EQ(current_step(s.tab()), (StepDescription{StepKind::Search, "x"}));
}

// The view has one BIGINT column n, and each case departs from it. The last query gives no rows
// but still a column x, so an empty result is checked like the others.
INSTANTIATE_TEST_SUITE_P(Cases, SearchMismatch,
                         testing::Values(MismatchCase{"other_name", "SELECT CAST(1 AS BIGINT) AS m"},
                                         MismatchCase{"other_type", "SELECT 'one' AS n"},
                                         MismatchCase{"extra_column", "SELECT CAST(1 AS BIGINT) AS n, 2 AS extra"},
                                         MismatchCase{"no_column", "SELECT * FROM (SELECT 1) t(x) WHERE false"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Tick, AFailedSearchOpensTheErrorPopupAndLeavesTheView) {
  SearchTab s(false, "abc");
  auto before = current_view(s.tab()).frame;
  s.bar->error = Error("The search could not read the table");
  tick_work(s.app, steady_clock::now());
  ASSERT_TRUE(s.app.popup);
  ASSERT_EQ(s.app.popup->kind(), PopupKind::Error);
  EXPECT_EQ(static_cast<const ErrorPopup&>(s.app.popup->component()).message(), "The search could not read the table");
  EXPECT_TRUE(current_view(s.tab()).frame.shares_table_with(before));
  s.app.popup.reset();
  // With the popup gone, a second tick would bring it back if the bar still held the error.
  tick_work(s.app, steady_clock::now());
  EXPECT_FALSE(s.app.popup) << "an error is shown once";
}

TEST_F(Tick, AdoptingAResultMovesTheInspectorToIt) {
  SearchTab s(false, "");
  open_inspector(s.tab());
  auto hits = sql_frame("SELECT CAST(3 AS BIGINT) AS n");
  s.bar->result = hits;
  tick_work(s.app, steady_clock::now());
  ASSERT_TRUE(s.tab().inspector.frame);
  // The inspector keeps a frame of its own; left on the old one, it would show a row that is not
  // in the results.
  EXPECT_TRUE(s.tab().inspector.frame->shares_table_with(hits));
}

}  // namespace
}  // namespace velmor
