#pragma once
// The contents of config.toml: what the settings are made of.

#include <cstdint>
#include <optional>
#include <string>

#include "tui/themes/styler.hpp"
#include "util/error.hpp"

namespace velmor {

// A span of time as config.toml writes it: whole seconds and the nanoseconds below one second.
struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;

  bool operator==(const Duration&) const = default;
};

// Seconds plus nanoseconds, the nanoseconds of whole seconds carried; "overflow deserializing Duration" when the
// seconds overflow.
Result<Duration> duration_from_parts(std::uint64_t secs, std::uint32_t nanos);

// The `http` table: the settings of URL downloads. Unset connect and read time-outs take the downloads' finite
// defaults (net/http_request.hpp); other unset values leave the HTTP client's own.
struct HttpConfig {
  std::optional<std::string> user_agent;
  std::optional<Duration> connect_timeout;
  std::optional<Duration> read_timeout;
  std::optional<Duration> request_timeout;
  std::optional<std::uint32_t> max_redirects;
  bool https_only = false;

  bool operator==(const HttpConfig&) const = default;
};

struct AppConfig {
  Theme theme;  // built from its name while the file is read
  bool show_table_row_numbers = true;
  bool use_nerd_font = false;
  std::int8_t fp_precision = -1;  // negative: unset; kept as read, so a saved file keeps it
  HttpConfig http;
};

// Every key at its default: the theme Monokai, row numbers on, Nerd Font icons off, precision unset.
AppConfig default_app_config();

}  // namespace velmor
