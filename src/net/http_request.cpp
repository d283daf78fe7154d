/*
 * Runs GET and HEAD requests through libcurl's blocking easy interface. build_request sets every
 * option and registers callbacks that point at the request's Impl; perform() or
 * head_content_length() then runs the transfer. During it the callbacks pass body bytes to the
 * sink, note the length and coding of the latest response, and watch for silence. A callback can
 * only tell curl to stop, so it leaves its reason in Impl, and run() turns that into the error the
 * caller sees.
 */
#include "net/http_request.hpp"

#include <curl/curl.h>

#include <charconv>
#include <chrono>
#include <mutex>

#include "config/settings.hpp"

namespace velmor::net {

namespace {

using Clock = std::chrono::steady_clock;

// Redirects followed when the settings name no limit: enough for every real chain, and no endless loop.
constexpr long DEFAULT_MAX_REDIRECTS = 10;

std::mutex& trust_mutex() {
  static std::mutex m;
  return m;
}

// Read and written under trust_mutex(). While it is empty, curl's own choice of certificates
// stands.
std::string& trusted_file() {
  static std::string path;
  return path;
}

// A non-zero duration below one millisecond becomes 1, because curl takes 0 to mean no limit of
// the caller's own. So 500000 ns gives 1, and 2 s with 500000000 ns gives 2500.
long milliseconds(const Duration& d) {
  auto ms = d.secs * 1000 + d.nanos / 1000000;
  if (ms == 0 && (d.secs != 0 || d.nanos != 0)) ms = 1;
  return static_cast<long>(std::min<std::uint64_t>(ms, static_cast<std::uint64_t>(LONG_MAX)));
}

// Only the text is lowered, so the prefix must be given in lower case.
bool starts_with_icase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// Lives on the heap because curl keeps pointers to it and to its error buffer; moving an
// HttpRequest leaves them valid.
struct HttpRequest::Impl {
  CURL* curl = nullptr;
  curl_slist* headers = nullptr;
  std::string url;
  bool https_only = false;
  std::optional<long> read_timeout_ms;
  char error[CURL_ERROR_SIZE] = {};

  // Borrowed from the caller of perform() and null outside it; without a sink, body bytes are
  // dropped.
  const BodySink* sink = nullptr;
  std::optional<Error> sink_error;
  Clock::time_point last_activity;
  curl_off_t last_received = 0;
  bool read_timed_out = false;
  std::optional<std::string> content_length;
  bool content_coded = false;

  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
  }

  void active() { last_activity = Clock::now(); }

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->active();
    std::size_t n = size * count;
    if (!impl->sink) return n;
    auto status = (*impl->sink)(std::string_view(data, n));
    if (status.ok()) return n;
    // Kept here because curl would report only a failed write.
    impl->sink_error = std::move(status).error();
    return 0;  // stops the transfer
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->active();
    std::string_view line(data, size * count);
    // Forgetting the earlier values keeps a redirect's length from being taken for that of the
    // final body.
    if (line.starts_with("HTTP/")) {  // a new response (after a redirect)
      impl->content_length.reset();
      impl->content_coded = false;
    } else if (starts_with_icase(line, "content-length:")) {
      impl->content_length = std::string(trimmed(line.substr(15)));
    } else if (starts_with_icase(line, "content-encoding:")) {
      auto coding = trimmed(line.substr(17));
      impl->content_coded = !coding.empty() && !starts_with_icase(coding, "identity");
    }
    return size * count;
  }

  // Curl calls this regularly even when no data flows, which is what lets it notice silence. A
  // non-zero result aborts the transfer.
  static int on_progress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* impl = static_cast<Impl*>(self);
    curl_off_t connected = 0;
    curl_easy_getinfo(impl->curl, CURLINFO_CONNECT_TIME_T, &connected);
    // Until the connection is up the connect time-out rules, however long it is.
    if (connected == 0) impl->active();
    if (received != impl->last_received) {
      impl->last_received = received;
      impl->active();
    }
    if (impl->read_timeout_ms &&
        Clock::now() - impl->last_activity > std::chrono::milliseconds(*impl->read_timeout_ms)) {
      impl->read_timed_out = true;
      return 1;
    }
    return 0;
  }

  Status run() {
    // Curl may fail without writing a message, so an old one must not remain.
    error[0] = '\0';
    sink_error.reset();
    read_timed_out = false;
    last_received = 0;
    active();
    CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) return ok_status();
    // The reasons left by callbacks come first, since curl's own code for them says only that a
    // callback stopped the transfer.
    if (sink_error) return *sink_error;
    if (read_timed_out)
      return Error::format("Operation timed out: nothing arrived for {} milliseconds ({})", *read_timeout_ms, url);
    // The first URL was checked in build_request, so a redirect is what can still lead to another
    // protocol.
    if (https_only && rc == CURLE_UNSUPPORTED_PROTOCOL)
      return Error::format("a redirect to plain http was refused because https_only is set ({})", url);
    return Error::format("{} ({})", error[0] ? error : curl_easy_strerror(rc), url);
  }
};

HttpRequest::HttpRequest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpRequest::HttpRequest(HttpRequest&&) noexcept = default;
HttpRequest& HttpRequest::operator=(HttpRequest&&) noexcept = default;
HttpRequest::~HttpRequest() = default;

Status HttpRequest::perform(const BodySink& sink, std::size_t chunk) {
  // Curl treats the size as a wish, so the sink must accept pieces of other lengths.
  curl_easy_setopt(impl_->curl, CURLOPT_BUFFERSIZE, static_cast<long>(chunk));
  impl_->sink = &sink;
  auto status = impl_->run();
  impl_->sink = nullptr;
  return status;
}

Result<std::optional<std::string>> HttpRequest::head_content_length() {
  VELMOR_TRY(impl_->run());
  return impl_->content_length;
}

std::optional<std::uint64_t> HttpRequest::body_length() const {
  // A coded response states its coded length, while the sink gets decoded bytes: 1000 bytes on the
  // wire may become 5000.
  if (impl_->content_coded || !impl_->content_length) return std::nullopt;
  return parse_content_length(*impl_->content_length);
}

Result<HttpRequest> build_request(std::string_view url, const HttpConfig& config, bool head) {
  static std::once_flag once;
  // The global set-up must run once, before the first handle is made, even if several threads
  // build requests.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (config.https_only && !starts_with_icase(url, "https:"))
    return Error::format("{} is not an https URL, and https_only is set", url);
  auto impl = std::make_unique<HttpRequest::Impl>();
  impl->url = std::string(url);
  impl->https_only = config.https_only;
  impl->curl = curl_easy_init();
  if (!impl->curl) return Error("cannot start an HTTP request");
  CURL* c = impl->curl;
  const char* protocols = config.https_only ? "https" : "http,https";
  curl_easy_setopt(c, CURLOPT_URL, impl->url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects get the same limit, or an https request could be led to plain http.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS,
                   config.max_redirects ? static_cast<long>(*config.max_redirects) : DEFAULT_MAX_REDIRECTS);
  // Makes statuses of 400 and above fail, so an error page does not reach the sink as if it were
  // the body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // Keeps curl from using signals for time-outs, which matters in a program with threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, impl->error);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   milliseconds(config.connect_timeout.value_or(DEFAULT_CONNECT_TIMEOUT)));
  // Limits the whole transfer and has no default, so a long download may go on as long as data
  // keeps arriving.
  if (config.request_timeout) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, milliseconds(*config.request_timeout));
  impl->read_timeout_ms = milliseconds(config.read_timeout.value_or(DEFAULT_READ_TIMEOUT));
  if (config.user_agent) curl_easy_setopt(c, CURLOPT_USERAGENT, config.user_agent->c_str());
  // GET takes every coding the client can decode and hands on decoded bytes; HEAD asks for the plain length.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, head ? "identity" : "");
  if (head) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &HttpRequest::Impl::on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, impl.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HttpRequest::Impl::on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, impl.get());
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &HttpRequest::Impl::on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, impl.get());
  // Curl calls the progress function only with this off; the read time-out depends on it.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  {
    std::lock_guard lock(trust_mutex());
    // Curl copies the path, so the lock is not needed beyond this block.
    if (!trusted_file().empty()) curl_easy_setopt(c, CURLOPT_CAINFO, trusted_file().c_str());
  }
  return HttpRequest(std::move(impl));
}

Result<HttpRequest> build_get_request(std::string_view url) { return build_request(url, http_config(), false); }
Result<HttpRequest> build_head_request(std::string_view url) { return build_request(url, http_config(), true); }

// Accepts decimal digits with at most one leading plus: "+42" gives 42, while "", "++4", "-1", "4
// 2" and numbers beyond 64 bits give nothing. The plus is removed by hand because from_chars does
// not take one.
std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  for (char c : value)
    if (c < 0x21 || c > 0x7E) return std::nullopt;
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || value.front() == '+' || value.front() == '-') return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

namespace testing {
void trust_certificates_for_tests(std::string pem_path) {
  std::lock_guard lock(trust_mutex());
  // Affects requests built from now on; those already built keep their setting.
  trusted_file() = std::move(pem_path);
}
}  // namespace testing

}  // namespace velmor::net
