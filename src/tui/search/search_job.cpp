#include "tui/search/search_job.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tui/misc/chunk_text.hpp"
#include "tui/search/search_scoring.hpp"
#include "util/thread_top.hpp"

namespace velmor::search {

using namespace std::chrono_literals;

namespace {

constexpr std::size_t RANGE_ROWS = 122880;  // one row group of the engine per matching task
constexpr auto PASS = 100ms;

// Never destroyed: search threads may still end while the process exits.
struct ThreadRegistry {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t live = 0;
};

ThreadRegistry& registry() {
  static auto* r = new ThreadRegistry;
  return *r;
}

// A thread_local of each search thread, made before anything else of the thread: destroyed last, after the engine
// connection the thread may have opened, and only then the thread counts as ended.
struct ThreadEnd {
  ~ThreadEnd() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    --r.live;
    r.ended.notify_all();
  }
};

// The hits of the matching tasks, in batches; unbounded, so sending never blocks.
class HitChannel {
public:
  void send(std::vector<SearchHit> batch) {
    std::lock_guard lock(mutex_);
    batches_.push_back(std::move(batch));
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  bool closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  // Every batch waiting; `closed` tells whether the channel was closed and is now empty.
  std::vector<std::vector<SearchHit>> drain(bool& closed) {
    std::lock_guard lock(mutex_);
    closed = closed_;
    return std::exchange(batches_, {});
  }

private:
  std::mutex mutex_;
  std::vector<std::vector<SearchHit>> batches_;
  bool closed_ = false;
};

// The scoring of one mode, compiled once and shared by every matching task.
class Scorer {
public:
  Scorer(std::string_view query, SearchMode mode) {
    if (mode == SearchMode::Plain) {
      plain_.emplace(query);
    } else {
      fuzzy_.emplace(query);
    }
  }
  std::optional<std::int64_t> score(std::string_view text, FuzzyScratch& scratch) const {
    return plain_ ? plain_->score(text) : fuzzy_search_score(text, *fuzzy_, scratch);
  }

private:
  std::optional<PlainMatcher> plain_;
  std::optional<FuzzyMatcher> fuzzy_;
};

}  // namespace

struct JobState {
  std::atomic<bool> keep_running{true};
  std::atomic<bool> failed{false};
  std::atomic<bool> finished{false};
  std::mutex slot_mutex;
  std::optional<engine::Frame> slot;
  std::optional<Error> error;  // the first failure; once set, the slot stays empty
  HitChannel channel;
  std::mutex wake_mutex;  // the collector sleeps on `wake` between passes; discarding and the matching's end wake it
  std::condition_variable wake;

  bool running() const {
    return keep_running.load(std::memory_order_relaxed) && !failed.load(std::memory_order_relaxed);
  }
  void store(engine::Frame frame) {
    std::lock_guard lock(slot_mutex);
    if (!error) slot = std::move(frame);
  }
  // Ends the job with an error in place of its results; the work stops as when discarded.
  void fail(Error cause) {
    {
      std::lock_guard lock(slot_mutex);
      if (error || !keep_running.load(std::memory_order_relaxed)) return;
      error = std::move(cause);
      slot.reset();
    }
    {
      std::lock_guard lock(wake_mutex);
      failed.store(true, std::memory_order_relaxed);
    }
    wake.notify_all();
  }
  // The matching ended: nothing more comes over the channel.
  void close_channel() {
    {
      std::lock_guard lock(wake_mutex);
      channel.close();
    }
    wake.notify_all();
  }
  void stop() {
    {
      std::lock_guard lock(wake_mutex);
      keep_running.store(false, std::memory_order_relaxed);
    }
    wake.notify_all();
  }
};

namespace {

void store_without_rows(JobState& job, const engine::Frame& frame) {
  auto empty = frame.take_rows({});
  if (empty.ok())
    job.store(std::move(*empty));
  else
    job.fail(std::move(empty).error());
}

// The matching: one task per range of rows, every column of the range, value after value.
void match_frame(JobState& job, const engine::Frame& frame, const Scorer& scorer) {
  std::size_t ranges = (frame.height() + RANGE_ROWS - 1) / RANGE_ROWS;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ranges, 1), [&](const tbb::blocked_range<std::size_t>& part) {
    CellFormatter formatter;  // no precision: floats are matched in their plain form
    FuzzyScratch scratch;
    std::vector<SearchHit> hits;
    for (std::size_t task = part.begin(); task != part.end() && job.running(); ++task) {
      auto scanned =
          frame.scan_rows({task * RANGE_ROWS, RANGE_ROWS}, [&](std::span<const engine::ColumnChunk> columns) {
            for (const auto& chunk : columns) {
              for (std::size_t i = 0; i < chunk.size(); ++i) {
                if (!job.running()) return false;
                if (!chunk.is_valid(i)) continue;  // a null's empty text matches no query that is not empty
                if (auto score = scorer.score(chunk_value_text(formatter, chunk, i), scratch))
                  hits.push_back({chunk.offset() + i, *score});
              }
            }
            if (!hits.empty()) job.channel.send(std::exchange(hits, {}));
            return true;
          });
      if (!scanned.ok()) job.fail(std::move(scanned).error().context("The search could not read the table"));
    }
  });
}

// Merges the hits in passes PASS apart, publishing the ranked rows after passes that brought hits, and the frame
// without rows at the end when nothing was published. Every publication gathers all rows hit so far, so while the
// matching runs a publication that took longer than a pass puts off the next one by twice its time: gathering then
// takes at most a third of the time. The passes in between still merge what arrived, which leaves the last pass (the
// end of the matching wakes the collector for it at once) little more to do than its publication.
void collect_hits(JobState& job, const engine::Frame& frame) {
  using Clock = std::chrono::steady_clock;
  SearchRanking ranking(frame.height());
  std::vector<std::uint64_t> rows;
  bool published = false, news = false;
  auto next_publication = Clock::now();
  for (bool last = false; !last && job.running();) {
    auto start = Clock::now();
    auto batches = job.channel.drain(last);
    for (const auto& batch : batches)
      for (const auto& hit : batch) ranking.add(hit);
    news = news || !batches.empty();
    const auto& order = ranking.ordered();
    if (news && (last || start >= next_publication) && job.running()) {
      rows.resize(order.size());
      for (std::size_t i = 0; i < order.size(); ++i) rows[i] = order[i].row;
      auto gather_start = Clock::now();
      auto result = frame.take_rows(rows, &job.keep_running);
      if (!result.ok()) {
        job.fail(std::move(result).error().context("The search could not gather its rows"));
      } else if (job.running()) {
        job.store(std::move(*result));
        published = true;
      }
      news = false;
      auto now = Clock::now();
      next_publication = now + 2 * (now - gather_start);
    }
    if (last) break;
    std::unique_lock lock(job.wake_mutex);
    job.wake.wait_until(lock, std::max(start + PASS, Clock::now()),
                        [&] { return !job.running() || job.channel.closed(); });
  }
  if (!published && job.running()) store_without_rows(job, frame);
}

// Runs the body on a detached thread of the registry; a failure that escapes it, or a thread that cannot be made,
// ends the job with its error, and `done` runs on every road out.
template <typename Body, typename Done>
void start_thread(std::shared_ptr<JobState> state, Body body, Done done) {
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    ++r.live;
  }
  auto thread = [state, body = std::move(body), done]() mutable {
    thread_local ThreadEnd end;
    static_cast<void>(end);
    // Everything the body holds goes before the thread counts as ended.
    auto job = std::move(state);
    auto run = std::move(body);
    auto finish = std::move(done);
    if (Status ran = run_thread_body("The search failed", [&] { run(*job); }); !ran.ok())
      job->fail(std::move(ran).error());
    finish(*job);
  };
  try {
    std::thread(std::move(thread)).detach();
  } catch (const std::system_error& e) {
    // No thread to run it: the job ends at once with the reason, as a failed one does.
    {
      std::lock_guard lock(registry().mutex);
      --registry().live;
    }
    state->fail(Error(e.what()).context("The search could not start"));
    done(*state);
  }
}

}  // namespace

SearchJob& SearchJob::operator=(SearchJob&& other) noexcept {
  if (this != &other) {
    discard();
    query_ = std::move(other.query_);
    state_ = std::move(other.state_);
  }
  return *this;
}

SearchJob::~SearchJob() { discard(); }

std::optional<engine::Frame> SearchJob::take_result() {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->slot_mutex);
  return std::exchange(state_->slot, std::nullopt);
}

bool SearchJob::has_result() const {
  if (!state_) return false;
  std::lock_guard lock(state_->slot_mutex);
  return state_->slot.has_value() || state_->error.has_value();
}

std::optional<Error> SearchJob::take_error() {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->slot_mutex);
  return std::exchange(state_->error, std::nullopt);
}

void SearchJob::discard() {
  if (state_) state_->stop();
}

bool SearchJob::running() const { return state_ && !state_->finished.load(); }

bool SearchJobProbe::running() const { return state_ && !state_->finished.load(); }
bool SearchJobProbe::discarded() const { return state_ && !state_->running(); }

SearchJob start_search(engine::Frame frame, std::string query, SearchMode mode) {
  auto state = std::make_shared<JobState>();
  if (query.empty()) {
    state->store(std::move(frame));
    state->finished = true;
    return SearchJob(std::move(query), std::move(state));
  }
  store_without_rows(*state, frame);
  auto scorer = std::make_shared<const Scorer>(query, mode);
  start_thread(
      state, [frame, scorer](JobState& job) { match_frame(job, frame, *scorer); },
      [](JobState& job) { job.close_channel(); });
  start_thread(
      state, [frame](JobState& job) { collect_hits(job, frame); }, [](JobState& job) { job.finished = true; });
  return SearchJob(std::move(query), std::move(state));
}

std::size_t live_search_threads() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.live;
}

bool wait_for_search_threads(std::chrono::milliseconds limit) {
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  return r.ended.wait_for(lock, limit, [&] { return r.live == 0; });
}

}  // namespace velmor::search
