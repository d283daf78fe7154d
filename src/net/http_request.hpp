#pragma once
// One HTTP(S) request through libcurl, set up from the process-wide HTTP settings: user agent, the connect,
// read and request time-outs, the redirect limit and https_only (which refuses plain http at the start and on
// every redirect). Only http and https are ever spoken; certificates are always checked. An error status
// (400 and above) is a failure. Where the settings name no connect or read time-out, the defaults below hold, so
// that a server that accepts and never answers ends the request.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "util/error.hpp"

namespace velmor::net {

// Establishing the connection.
inline constexpr Duration DEFAULT_CONNECT_TIMEOUT{30, 0};
// Waiting for anything to arrive once connected (the response, or more of its body).
inline constexpr Duration DEFAULT_READ_TIMEOUT{60, 0};

class HttpRequest {
public:
  // Receives the body as it arrives (decoded when the server compressed it); an error stops the transfer and
  // becomes its result.
  using BodySink = std::function<Status(std::string_view)>;

  HttpRequest(HttpRequest&&) noexcept;
  HttpRequest& operator=(HttpRequest&&) noexcept;
  ~HttpRequest();

  // Sends the request and hands the body to `sink` in pieces of at most `chunk` bytes.
  Status perform(const BodySink& sink, std::size_t chunk);
  // Sends it as a HEAD request; the value of the final response's content-length header, if it has one.
  Result<std::optional<std::string>> head_content_length();
  // While perform() receives a body: its length as announced by the response, when the response has one and its
  // body is not content-coded (a coded body arrives decoded, longer than announced).
  std::optional<std::uint64_t> body_length() const;

  // Internal: made by the builders below.
  struct Impl;
  explicit HttpRequest(std::unique_ptr<Impl> impl);

private:
  std::unique_ptr<Impl> impl_;
};

// A GET request for `url` with the current HTTP settings (read under their lock, which is held only here).
Result<HttpRequest> build_get_request(std::string_view url);
// The same as a HEAD request asking for the uncoded length ("accept-encoding: identity").
Result<HttpRequest> build_head_request(std::string_view url);
// The same from given settings.
Result<HttpRequest> build_request(std::string_view url, const HttpConfig& config, bool head);

// A content-length value: visible ASCII only, an optional "+", then an unsigned decimal that fits 64 bits.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

namespace testing {
// Trusts the certificate authorities of a PEM file instead of the system's, so that tests can serve https on
// this machine. The program never calls it.
void trust_certificates_for_tests(std::string pem_path);
}  // namespace testing

}  // namespace velmor::net
