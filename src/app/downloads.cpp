/*
 * Runs a download on its own thread and hands the outcome back through a state block that the job
 * and the worker own together, so either may go first. The worker stores its result and then
 * raises the flag. The owner polls the flag and collects the result with one join.
 */
#include "app/downloads.hpp"

#include <system_error>

namespace velmor {

Result<DownloadJob> DownloadJob::start(std::string url, DownloadWork work) {
  auto state = std::make_shared<State>();
  try {
    std::thread worker([state, work = std::move(work)] {
      try {
        state->result.emplace(work(state->progress));
      } catch (...) {
        state->result.reset();  // a crashed worker has no result
      }
      state->finished.store(true);
    });
    return DownloadJob(std::move(url), std::move(state), std::move(worker));
  } catch (const std::system_error& e) {
    return Error(std::string("failed to spawn thread: ") + e.what());
  }
}

DownloadJob& DownloadJob::operator=(DownloadJob&& other) noexcept {
  // Assigning over a joinable thread would terminate the process, so the old worker is let go
  // first.
  if (worker_.joinable()) worker_.detach();
  url_ = std::move(other.url_);
  state_ = std::move(other.state_);
  worker_ = std::move(other.worker_);
  return *this;
}

DownloadJob::~DownloadJob() {
  if (worker_.joinable()) worker_.detach();
}

DownloadWork download_work(const payload::Download& request) {
  net::DownloadJob job{request.url, request.reader};
  return [job](DownloadProgress& progress) { return net::download_to_temp_file(job, progress); };
}

// Waits if the worker is still running. The result is moved out, so call this once per job.
Result<readers::NamedFrames> DownloadJob::join() {
  if (worker_.joinable()) worker_.join();
  if (!state_->result) return Error("Thread couldn't be joined");
  return std::move(*state_->result);
}

}  // namespace velmor
