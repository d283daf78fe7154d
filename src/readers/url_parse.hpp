#pragma once
// Absolute URLs, parsed by the rules of the WHATWG URL Standard without a base: any scheme passes (the caller
// decides what it can fetch), hosts of the special schemes are checked (IDNA, IPv4, IPv6) and the URL is
// serialised in its normalised form, which is what gets requested and shown.

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace velmor::readers {

struct Url {
  std::string scheme;  // lower-cased
  std::string host;    // serialised; empty when the URL has none
  std::string text;    // the normalised form
  bool operator==(const Url&) const = default;
};

// The errors are the parser's own texts: "relative URL without a base" (no scheme), "empty host", "invalid
// port number", "invalid IPv4 address", "invalid IPv6 address", "invalid domain character", "invalid
// international domain name", "URLs more than 4 GB are not supported".
Result<Url> parse_url(std::string_view text);

}  // namespace velmor::readers
