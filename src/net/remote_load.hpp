#pragma once
// URL sources: the body is streamed into a named temporary file, an ordinary reader reads that file, and the
// file is removed afterwards (also after any failure). The command line fetches on the calling thread and
// chooses the reader by --format or the URL's extension; the import wizard's downloads run on a thread of
// their own (the application's download jobs) with the reader chosen in the wizard. Both report their progress
// through two counters. A download stops with an error before it leaves its disk with less than a margin free.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "readers/reader.hpp"
#include "readers/reader_options.hpp"
#include "readers/source.hpp"
#include "readers/type_inference.hpp"

namespace velmor::net {

// The two counters of a background download, shared with the frame drawing: only the worker writes them.
struct DownloadProgress {
  std::atomic<std::uint64_t> downloaded_bytes{0};  // body bytes received so far
  std::atomic<std::uint64_t> total_bytes{0};       // the size from HEAD, stored once; 0: no size reported
};

// The percentage of the body received, at most 100; none while no size is known. Progress then shows DOWNLOADING.
std::optional<std::uint64_t> percent_done(const DownloadProgress& progress);
inline constexpr std::string_view DOWNLOADING = "Downloading...";

// Told after every piece of a command-line download's body, and once more with `finished` when the body ends or
// the transfer fails.
using ProgressWatcher = std::function<void(const DownloadProgress& progress, bool finished)>;

// The free space a download leaves its disk at the least: 5% of the disk's size, at most 1 GiB.
std::uint64_t free_space_margin(std::uint64_t disk_bytes);

// A URL fetched in the background and the reader to run on the finished file.
struct DownloadJob {
  readers::Url url;
  std::shared_ptr<const readers::ReaderConfig> reader;
};

// The extension of the URL's last path segment (the query and the fragment do not count), if it has one.
std::optional<std::string> url_extension(const readers::Url& url);

// The command-line road: one GET into a temporary file named ".tmp", six random characters and "." with the
// URL's extension, read by the reader of --format or of that extension (types inferred when `inference` is given).
// The size comes from the GET's own response.
Result<readers::NamedFrames> load_url_source(const readers::ReaderOptions& options, const readers::Url& url,
                                             const ProgressWatcher& watch = {},
                                             const readers::TypeInference* inference = nullptr);

// The background road, on the download's worker thread: HEAD for the size (failures ignored), then GET into a
// temporary file without suffix, counting bytes as they arrive, then the job's own reader.
Result<readers::NamedFrames> download_to_temp_file(const DownloadJob& job, DownloadProgress& progress);

}  // namespace velmor::net
