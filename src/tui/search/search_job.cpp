#include "tui/search/search_job.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "tui/misc/chunk_text.hpp"
#include "tui/search/search_scoring.hpp"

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
  std::atomic<bool> finished{false};
  std::mutex slot_mutex;
  std::optional<engine::Frame> slot;
  HitChannel channel;
  std::mutex wake_mutex;  // the collector sleeps on `wake` between passes; discarding and the matching's end wake it
  std::condition_variable wake;

  bool running() const { return keep_running.load(std::memory_order_relaxed); }
  void store(engine::Frame frame) {
    std::lock_guard lock(slot_mutex);
    slot = std::move(frame);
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

// The matching: one task per range of rows, every column of the range, value after value.
void match_frame(JobState& job, const engine::Frame& frame, const Scorer& scorer) {
  std::size_t ranges = (frame.height() + RANGE_ROWS - 1) / RANGE_ROWS;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ranges, 1), [&](const tbb::blocked_range<std::size_t>& part) {
    CellFormatter formatter;  // no precision: floats are matched in their plain form
    FuzzyScratch scratch;
    std::vector<SearchHit> hits;
    for (std::size_t task = part.begin(); task != part.end() && job.running(); ++task) {
      // A range that cannot be read gives no hits; the search reports nothing.
      static_cast<void>(frame.scan_rows({task * RANGE_ROWS, RANGE_ROWS}, [&](std::span<const engine::ColumnChunk> columns) {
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
      }));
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
      if (result.ok() && job.running()) {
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
  if (!published && job.running())
    if (auto empty = frame.take_rows({}); empty.ok()) job.store(std::move(*empty));
}

template <typename Body>
void start_thread(Body body) {
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    ++r.live;
  }
  std::thread([body = std::move(body)]() mutable {
    thread_local ThreadEnd end;
    static_cast<void>(end);
    // Everything the body holds goes before the thread counts as ended.
    auto run = std::move(body);
    try {
      run();
    } catch (...) {
      // A failed search publishes what it has; nothing is reported.
    }
  }).detach();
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
  return state_->slot.has_value();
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
  if (auto empty = frame.take_rows({}); empty.ok()) state->store(std::move(*empty));
  auto scorer = std::make_shared<const Scorer>(query, mode);
  start_thread([state, frame, scorer]() mutable {
    auto job = std::move(state);
    auto searched = std::move(frame);
    auto matcher = std::move(scorer);
    try {
      match_frame(*job, searched, *matcher);
    } catch (...) {
      job->close_channel();
      throw;
    }
    job->close_channel();
  });
  start_thread([state, frame]() mutable {
    auto job = std::move(state);
    auto searched = std::move(frame);
    try {
      collect_hits(*job, searched);
    } catch (...) {
      job->finished = true;
      throw;
    }
    job->finished = true;
  });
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
