/*
 * Downloads a URL into a temporary file and runs a reader on that file. The request pushes each
 * piece of the body into a sink, which passes it to BodyFile; there the disk's free space is
 * checked, the piece is counted and then written, and an error ends the transfer. BodyFile owns
 * the file and is a local of the loading function, so the file is still there while the reader
 * runs. The two entry points differ in where the total size comes from, when the file is made and
 * who picks the reader.
 */
#include "net/remote_load.hpp"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "net/http_request.hpp"
#include "readers/inferred_read.hpp"
#include "readers/reader_choice.hpp"
#include "util/file_io.hpp"
#include "util/temp_file.hpp"

namespace velmor::net {

namespace {

// The chunk size also sets how often the free space is checked and the counter moves, because both
// happen once per piece.
constexpr std::size_t COMMAND_LINE_CHUNK = 8192;
constexpr std::size_t BACKGROUND_CHUNK = 16384;

// The path of a normalised URL text: after "scheme://authority", up to the query or the fragment.
std::string_view url_path(std::string_view text) {
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return {};
  text.remove_prefix(scheme_end + 3);
  auto path_start = text.find('/');
  if (path_start == std::string_view::npos) return {};
  text.remove_prefix(path_start);
  return text.substr(0, text.find_first_of("?#"));
}

constexpr std::uint64_t MIB = 1024 * 1024;
constexpr std::uint64_t MAX_MARGIN = 1024 * MIB;

std::string size_text(std::uint64_t bytes) {
  if (bytes >= 1024 * MIB) return fmt::format("{:.1f} GiB", double(bytes) / double(1024 * MIB));
  return fmt::format("{:.1f} MiB", double(bytes) / double(MIB));
}

// Fails when `incoming` more bytes in the file would leave its disk with less than the margin free; a disk whose
// size cannot be read is not checked.
Status keep_disk_margin(const NamedTempFile& file, std::size_t incoming, const std::string& url) {
  struct statvfs disk {};
  if (::fstatvfs(file.fd(), &disk) != 0) return ok_status();
  std::uint64_t size = std::uint64_t(disk.f_blocks) * disk.f_frsize;
  // f_bavail counts the blocks open to unprivileged users, so space reserved for root does not
  // count as free.
  std::uint64_t available = std::uint64_t(disk.f_bavail) * disk.f_frsize;
  std::uint64_t margin = free_space_margin(size);
  // The margin is compared first because the unsigned subtraction would wrap below it. On a 10 GiB
  // disk the margin is 512 MiB, so with 600 MiB available a piece of up to 88 MiB passes.
  if (available >= margin && available - margin >= incoming) return ok_status();
  auto folder = std::filesystem::path(file.path()).parent_path().string();
  return Error::format("The download of {} was stopped: it would leave less than {} free on the disk of {}", url,
                       size_text(margin), folder);
}

// Where a body goes: a named temporary file, made at once or with the first bytes, every piece counted before it
// is written.
class BodyFile {
public:
  BodyFile(std::string url, std::string suffix, DownloadProgress& progress)
      : url_(std::move(url)), suffix_(std::move(suffix)), progress_(progress) {}

  Status make() {
    if (file_) return ok_status();
    auto made = NamedTempFile::create(suffix_);
    if (!made.ok()) return std::move(made).error();
    file_.emplace(std::move(*made));
    return ok_status();
  }

  Status append(std::string_view bytes) {
    VELMOR_TRY(make());
    VELMOR_TRY(keep_disk_margin(*file_, bytes.size(), url_));
    // Counting follows the disk check, so a refused piece is not counted. Relaxed order is enough,
    // since no other data is published through the counter.
    progress_.downloaded_bytes.fetch_add(bytes.size(), std::memory_order_relaxed);
    if (!write_all(file_->fd(), bytes)) return os_error(errno);
    return ok_status();
  }

  // The file; made now when the body was empty.
  Result<std::string> finished_path() {
    VELMOR_TRY(make());
    return file_->path();
  }

private:
  std::string url_;
  std::string suffix_;
  DownloadProgress& progress_;
  std::optional<NamedTempFile> file_;
};

}  // namespace

std::optional<std::string> url_extension(const readers::Url& url) {
  std::string_view path = url_path(url.text);
  // "/a/b.csv" gives "b.csv"; a path ending in a slash gives an empty segment and so no extension.
  std::string_view segment = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  if (segment.empty()) return std::nullopt;
  return readers::path_extension(segment);
}

std::optional<std::uint64_t> percent_done(const DownloadProgress& progress) {
  std::uint64_t total = progress.total_bytes.load(std::memory_order_relaxed);
  if (total == 0) return std::nullopt;
  std::uint64_t done = progress.downloaded_bytes.load(std::memory_order_relaxed);
  if (done >= total) return 100;
  // The product is formed in 128 bits so that a huge count cannot overflow. The division rounds
  // down: 2 of 3 bytes give 66.
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(done) * 100 / total);
}

// A twentieth is the 5%; the cap takes over from disks of 20 GiB upwards.
std::uint64_t free_space_margin(std::uint64_t disk_bytes) { return std::min(disk_bytes / 20, MAX_MARGIN); }

Result<readers::NamedFrames> load_url_source(const readers::ReaderOptions& options, const readers::Url& url,
                                             const ProgressWatcher& watch, const readers::TypeInference* inference) {
  auto extension = url_extension(url);
  DownloadProgress progress;
  // The suffix carries the URL's extension into the file's name, where reader_for_path can see it
  // after the download.
  BodyFile body(url.text, "." + extension.value_or(""), progress);
  VELMOR_TRY(body.make());
  auto request = build_get_request(url.text);
  if (!request.ok()) return std::move(request).error();
  HttpRequest::BodySink sink = [&](std::string_view bytes) -> Status {
    // The announced length can be asked for only while perform() is delivering a body, so it is
    // fetched here with the first piece. If none is announced, 0 is stored and the next piece asks
    // again.
    if (progress.total_bytes.load(std::memory_order_relaxed) == 0)
      progress.total_bytes.store(request->body_length().value_or(0), std::memory_order_relaxed);
    VELMOR_TRY(body.append(bytes));
    if (watch) watch(progress, false);
    return ok_status();
  };
  Status fetched = request->perform(sink, COMMAND_LINE_CHUNK);
  // This comes before the error check so that the watcher hears of the end after a failed transfer
  // too.
  if (watch) watch(progress, true);
  VELMOR_TRY(fetched);
  auto path = body.finished_path();
  if (!path.ok()) return std::move(path).error();
  auto reader = readers::reader_for_path(options, *path);
  return readers::read_maybe_inferred(reader, readers::input::File{*path}, inference);
}

Result<readers::NamedFrames> download_to_temp_file(const DownloadJob& job, DownloadProgress& progress) {
  if (auto head = build_head_request(job.url.text); head.ok()) {
    auto length = head->head_content_length();
    if (length.ok()) {
      // No content-length header gives 0, the mark for an unknown size; a header that does not
      // parse leaves the counter untouched.
      auto size = *length ? parse_content_length(**length) : std::optional<std::uint64_t>(0);
      if (size) progress.total_bytes.store(*size, std::memory_order_relaxed);
    }
  }
  auto request = build_get_request(job.url.text);
  if (!request.ok()) return std::move(request).error();
  // The file appears with the first bytes of the body, so a request that fails at once leaves none behind.
  BodyFile body(job.url.text, "", progress);
  HttpRequest::BodySink sink = [&](std::string_view bytes) { return body.append(bytes); };
  VELMOR_TRY(request->perform(sink, BACKGROUND_CHUNK));
  auto path = body.finished_path();
  if (!path.ok()) return std::move(path).error();
  return readers::read(*job.reader, readers::input::File{*path});
}

}  // namespace velmor::net
