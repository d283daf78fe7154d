#pragma once
// One background search of a frame for one query. Matching runs as tasks on the oneTBB pool, each scanning a range
// of one column where the engine stores it and sending its hits in batches over a channel; a collector thread merges
// them in passes at least 100 ms apart and publishes each result (the hit rows, best first) into the job's slot,
// which the owner takes from without ever waiting. Both threads are detached. They share ownership of what they read
// (the frame, the matcher), so discarding a job at any time is safe: it only clears the job's keep-running flag, the
// work stops at the next value, and a discarded job publishes nothing more. A job that fails publishes its error
// instead, never an empty result.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "engine/frame.hpp"

namespace velmor::search {

enum class SearchMode { Plain, Fuzzy };

struct JobState;

// A view of a job that outlives it: whether it still runs and whether it was discarded.
class SearchJobProbe {
public:
  explicit SearchJobProbe(std::shared_ptr<const JobState> state) : state_(std::move(state)) {}
  bool running() const;
  bool discarded() const;

private:
  std::shared_ptr<const JobState> state_;
};

class SearchJob {
public:
  SearchJob(SearchJob&&) noexcept = default;
  SearchJob& operator=(SearchJob&& other) noexcept;
  ~SearchJob();  // discards the job

  const std::string& query() const { return query_; }
  // The newest result not yet taken, leaving the slot empty.
  std::optional<engine::Frame> take_result();
  // Whether a result or a failure waits to be taken.
  bool has_result() const;
  // The failure that ended the job (a table that could not be read, say), once; no result follows it.
  std::optional<Error> take_error();
  // Clears the keep-running flag: the work stops soon, nothing more is published.
  void discard();
  // Whether the collector has not made its last publication yet.
  bool running() const;
  SearchJobProbe probe() const { return SearchJobProbe(state_); }

private:
  friend SearchJob start_search(engine::Frame frame, std::string query, SearchMode mode);
  SearchJob(std::string query, std::shared_ptr<JobState> state) : query_(std::move(query)), state_(std::move(state)) {}

  std::string query_;
  std::shared_ptr<JobState> state_;
};

// With an empty query the slot holds the whole frame at once and no thread starts. Otherwise the slot first holds
// the frame without rows (the same columns), and the matching and the collector start.
SearchJob start_search(engine::Frame frame, std::string query, SearchMode mode);

// Search threads still alive (discarded ones included).
std::size_t live_search_threads();
// Waits until no search thread is alive, at most `limit`; true when none is. For the end of the process: a thread
// that outlived main could touch what exit destroys. Every discarded job ends within a few milliseconds.
bool wait_for_search_threads(std::chrono::milliseconds limit);

}  // namespace velmor::search
