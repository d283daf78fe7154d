#pragma once
// Background downloads: one worker thread per URL, its two byte counters shared with the frame drawing and its
// result kept for the run loop, which joins the worker once it has finished.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "actions/app_action.hpp"
#include "net/remote_load.hpp"
#include "readers/reader.hpp"
#include "util/error.hpp"

namespace velmor {

using net::DownloadProgress;

// What a worker does: fetch, keeping the counters current, and read the result.
using DownloadWork = std::function<Result<readers::NamedFrames>(DownloadProgress&)>;

class DownloadJob {
public:
  // Starts the worker; an error when no thread can be started.
  static Result<DownloadJob> start(std::string url, DownloadWork work);

  DownloadJob(DownloadJob&&) noexcept = default;
  DownloadJob& operator=(DownloadJob&& other) noexcept;
  // A worker still running when the application ends is left to the process exit.
  ~DownloadJob();

  const std::string& url() const { return url_; }
  const DownloadProgress& progress() const { return state_->progress; }
  bool finished() const { return state_->finished.load(); }

  // Joins the finished worker: its frames or its error; "Thread couldn't be joined" when it crashed.
  Result<readers::NamedFrames> join();

private:
  struct State {
    DownloadProgress progress;
    std::atomic<bool> finished{false};
    std::optional<Result<readers::NamedFrames>> result;  // written by the worker before `finished`
  };
  DownloadJob(std::string url, std::shared_ptr<State> state, std::thread worker)
      : url_(std::move(url)), state_(std::move(state)), worker_(std::move(worker)) {}

  std::string url_;
  std::shared_ptr<State> state_;
  std::thread worker_;
};

// What the worker of a StartDownload does: fetch the URL into a temporary file and run the reader on it.
DownloadWork download_work(const payload::Download& request);

}  // namespace velmor
