#pragma once
// URL sources: the body is streamed into a named temporary file, an ordinary reader reads that file, and the
// file is removed afterwards (also after any failure). The command line fetches on the calling thread and
// chooses the reader by --format or the URL's extension; the import wizard's downloads run on a thread of
// their own with the reader chosen in the wizard and report their progress through two shared counters.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "config/args.hpp"
#include "readers/reader.hpp"
#include "readers/source.hpp"

namespace velmor::net {

using Counter = std::shared_ptr<std::atomic<std::uint64_t>>;

struct DownloadJob {
  readers::Url url;
  Counter downloaded_bytes;  // body bytes received so far; only the worker adds to it
  Counter total_bytes;       // the size from HEAD, stored once; 0: no size reported
  std::shared_ptr<const readers::ReaderConfig> reader;
};

// Where the worker leaves its result for the run loop.
struct DownloadSlot {
  std::mutex mutex;
  std::optional<Result<readers::NamedFrames>> result;
  std::atomic<bool> finished{false};
};

// The extension of the URL's last path segment (the query and the fragment do not count), if it has one.
std::optional<std::string> url_extension(const readers::Url& url);

// The command-line road: one GET into a temporary file named ".tmp", six random characters and "." with the
// URL's extension, read by the reader of --format or of that extension.
Result<readers::NamedFrames> load_url_source(const Args& args, const readers::Url& url);

// The background road: HEAD for the size (failures ignored), then GET into a temporary file without suffix,
// counting bytes as they arrive, then the job's own reader.
Result<readers::NamedFrames> download_to_temp_file(const DownloadJob& job);

// The worker thread's body: runs the download and stores its result, or the text of anything it threw.
void download_thread_main(DownloadJob job, std::shared_ptr<DownloadSlot> slot);

// What the run loop keeps of one background download.
class Download {
public:
  static Download start(readers::Url url, std::shared_ptr<const readers::ReaderConfig> reader);
  Download(Download&&) noexcept = default;
  Download& operator=(Download&&) noexcept = default;
  ~Download();  // a worker still running is left to finish on its own

  const std::string& url_text() const { return url_text_; }
  std::uint64_t downloaded_bytes() const { return downloaded_->load(std::memory_order_relaxed); }
  std::uint64_t total_bytes() const { return total_->load(std::memory_order_relaxed); }
  // downloaded * 100 / total, at most 100; nothing while no size is known.
  std::optional<std::uint64_t> percent() const;
  bool finished() const { return slot_->finished.load(std::memory_order_acquire); }
  // Waits for the worker and takes its result; call once.
  Result<readers::NamedFrames> join();

private:
  Download() = default;
  std::string url_text_;
  Counter downloaded_;
  Counter total_;
  std::shared_ptr<DownloadSlot> slot_;
  std::thread worker_;
};

}  // namespace velmor::net
