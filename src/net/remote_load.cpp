#include "net/remote_load.hpp"

#include <unistd.h>

#include <cerrno>

#include "net/http_request.hpp"
#include "readers/inferred_read.hpp"
#include "readers/reader_choice.hpp"
#include "util/file_io.hpp"
#include "util/temp_file.hpp"

namespace velmor::net {

namespace {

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

Status write_everything(int fd, std::string_view bytes) {
  if (!write_all(fd, bytes)) return os_error(errno);
  return ok_status();
}


}  // namespace

std::optional<std::string> url_extension(const readers::Url& url) {
  std::string_view path = url_path(url.text);
  std::string_view segment = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  if (segment.empty()) return std::nullopt;
  return readers::path_extension(segment);
}

Result<readers::NamedFrames> load_url_source(const Args& args, const readers::Url& url,
                                             const readers::TypeInference* inference) {
  auto extension = url_extension(url);
  auto file = NamedTempFile::create("." + extension.value_or(""));
  if (!file.ok()) return std::move(file).error();
  auto request = build_get_request(url.text);
  if (!request.ok()) return std::move(request).error();
  HttpRequest::BodySink sink = [&](std::string_view bytes) { return write_everything(file->fd(), bytes); };
  VELMOR_TRY(request->perform(sink, COMMAND_LINE_CHUNK));
  auto reader = readers::reader_for_path(args, file->path());
  if (inference) return readers::read_inferred(reader, readers::input::File{file->path()}, *inference);
  return readers::read(reader, readers::input::File{file->path()});
}

Result<readers::NamedFrames> download_to_temp_file(const DownloadJob& job, DownloadProgress& progress) {
  if (auto head = build_head_request(job.url.text); head.ok()) {
    auto length = head->head_content_length();
    if (length.ok()) {
      auto size = *length ? parse_content_length(**length) : std::optional<std::uint64_t>(0);
      if (size) progress.total_bytes.store(*size, std::memory_order_relaxed);
    }
  }
  auto request = build_get_request(job.url.text);
  if (!request.ok()) return std::move(request).error();
  // The file appears with the first bytes of the body, so a request that fails at once leaves none behind.
  std::optional<NamedTempFile> file;
  HttpRequest::BodySink sink = [&](std::string_view bytes) -> Status {
    if (!file) {
      auto made = NamedTempFile::create();
      if (!made.ok()) return std::move(made).error();
      file.emplace(std::move(*made));
    }
    progress.downloaded_bytes.fetch_add(bytes.size(), std::memory_order_relaxed);
    return write_everything(file->fd(), bytes);
  };
  VELMOR_TRY(request->perform(sink, BACKGROUND_CHUNK));
  if (!file) {  // an empty body
    auto made = NamedTempFile::create();
    if (!made.ok()) return std::move(made).error();
    file.emplace(std::move(*made));
  }
  return readers::read(*job.reader, readers::input::File{file->path()});
}

}  // namespace velmor::net
