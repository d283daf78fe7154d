/*
 * Turns the text of an absolute URL into a scheme, a serialised host and one normalised text, or
 * an error. parse_url strips the input, reads the scheme and cuts off fragment and query;
 * serialize_hierarchy handles the rest, passing the authority to parse_authority or file_host and
 * the path to serialize_path. A bracketed host goes to the IPv6 parser whatever the scheme, while
 * other hosts of special schemes are decoded, mapped to ASCII and then taken as IPv4 or a domain.
 * The helpers work on views into the one cleaned string held by parse_url, which must outlive
 * them.
 */
#include "readers/url_parse.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace velmor::readers {
namespace {

constexpr const char* no_scheme_text = "relative URL without a base";
constexpr const char* empty_host_text = "empty host";
constexpr const char* port_text = "invalid port number";
constexpr const char* ipv4_text = "invalid IPv4 address";
constexpr const char* ipv6_text = "invalid IPv6 address";
constexpr const char* domain_char_text = "invalid domain character";
constexpr const char* idna_text = "invalid international domain name";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}
bool equals_ignoring_case(std::string_view a, std::string_view b) { return lowered(a) == lowered(b); }

// Each value selects the printable characters to escape in one part of the URL, on top of the
// controls and the bytes above 0x7E that every set escapes. No set contains '%', so escapes
// already in the input stay as they are and "%20" doesn't turn into "%2520".
enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  const char* extra = "";
  switch (set) {
    case EncodeSet::C0: return false;
    case EncodeSet::Fragment: extra = " \"<>`"; break;
    case EncodeSet::Query: extra = " \"#<>"; break;
    case EncodeSet::SpecialQuery: extra = " \"#<>'"; break;
    case EncodeSet::Path: extra = " \"#<>?`{}"; break;
    case EncodeSet::Userinfo: extra = " \"#<>?`{}/:;=@[\\]^|"; break;
  }
  return std::strchr(extra, c) != nullptr;
}

void percent_encode(std::string& out, std::string_view s, EncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (!needs_encoding(c, set)) {
      out += ch;
      continue;
    }
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
}

// A '%' without two hex digits after it is copied as it stands, so "100%" survives. The text is
// decoded once from left to right: "%2541" gives "%41", not "A".
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += char(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Returns at least one part, since even an empty string yields one empty view; ends_in_a_number
// relies on this when it calls back(). Adjacent separators give empty parts, so "a..b" becomes
// "a", "", "b".
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// ---- IPv4 ----------------------------------------------------------------------------------------------------

// A number of an IPv4 address: decimal, 0x hexadecimal or 0 octal; saturates above 2^32.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : s) {
    int d = hex_value(c);
    if (d < 0 || d >= radix) return std::nullopt;
    // The cap of 2^33 lies above 2^32, the largest limit parse_ipv4 tests, so a saturated value is
    // still refused there. It is small enough that multiplying by 16 can't overflow 64 bits, and
    // once reached it holds however many digits follow.
    value = std::min<std::uint64_t>(value * std::uint64_t(radix) + std::uint64_t(d), std::uint64_t(1) << 33);
  }
  return value;
}

std::vector<std::string_view> ipv4_parts(std::string_view host) {
  std::vector<std::string_view> parts = split(host, '.');
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

bool ends_in_a_number(std::string_view host) {
  std::vector<std::string_view> parts = ipv4_parts(host);
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = ipv4_parts(host);
  if (parts.size() > 4) return Error(ipv4_text);
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<std::uint64_t> n = ipv4_number(part);
    if (!n) return Error(ipv4_text);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return Error(ipv4_text);
  // The last number fills all the bytes that the earlier ones leave free. "127.1" has two numbers,
  // so the limit is 2^24 and the address is 1 + (127 << 24), written as 127.0.0.1. With four
  // numbers the limit is 256.
  std::uint64_t limit = std::uint64_t(1) << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return Error(ipv4_text);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// ---- IPv6 ----------------------------------------------------------------------------------------------------

// The dotted IPv4 tail of an IPv6 address into pieces `at` and `at + 1`.
bool parse_ipv6_tail(std::string_view s, std::size_t& i, std::array<std::uint16_t, 8>& pieces, std::size_t& at) {
  if (at > 6) return false;
  int seen = 0;
  while (i < s.size()) {
    if (seen > 0) {
      if (s[i] != '.' || seen >= 4) return false;
      ++i;
    }
    if (i >= s.size() || !is_digit(s[i])) return false;
    int value = -1;
    while (i < s.size() && is_digit(s[i])) {
      if (value == 0) return false;  // no leading zeros
      value = (value < 0 ? 0 : value * 10) + (s[i] - '0');
      if (value > 255) return false;
      ++i;
    }
    // Two bytes share a piece that starts at zero: after "192.168" it holds 192 * 256 + 168 =
    // 0xC0A8. `at` moves on after the second and the fourth byte.
    pieces[at] = std::uint16_t(pieces[at] * 0x100 + value);
    if (++seen == 2 || seen == 4) ++at;
  }
  return seen == 4;
}

// Reads from left to right, with `at` as the next piece to fill. A "::" takes up one piece itself
// and `compress` remembers the place after it; the remaining zeros are opened up at the end. A
// second "::" is refused, and without one all eight pieces must be given.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6_pieces(std::string_view s) {
  std::array<std::uint16_t, 8> pieces{};
  std::size_t at = 0, i = 0;
  std::optional<std::size_t> compress;
  if (i < s.size() && s[i] == ':') {
    if (i + 1 >= s.size() || s[i + 1] != ':') return std::nullopt;
    i += 2;
    compress = ++at;
  }
  while (i < s.size()) {
    if (at == 8) return std::nullopt;
    if (s[i] == ':') {
      if (compress) return std::nullopt;
      ++i;
      compress = ++at;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && i < s.size() && hex_value(s[i]) >= 0) {
      value = value * 16 + unsigned(hex_value(s[i++]));
      ++length;
    }
    if (i < s.size() && s[i] == '.') {
      if (length == 0) return std::nullopt;
      // The digits were read as hexadecimal before the '.' showed that they are decimal, so the
      // position goes back for parse_ipv6_tail to read them again. The tail has to run to the end
      // of the text, hence the break.
      i -= length;
      if (!parse_ipv6_tail(s, i, pieces, at)) return std::nullopt;
      break;
    }
    if (i < s.size() && s[i] == ':') {
      if (++i >= s.size()) return std::nullopt;
    } else if (i < s.size()) {
      return std::nullopt;
    }
    pieces[at++] = std::uint16_t(value);
  }
  if (compress) {
    std::size_t swaps = at - *compress;
    // Moves the pieces after the "::" to the end, last one first. For "::1", `compress` is 1 and
    // `at` is 2, so one swap exchanges pieces 7 and 1 and leaves seven zeros before the 1.
    for (std::size_t k = 7; k != 0 && swaps > 0; --k, --swaps) std::swap(pieces[k], pieces[*compress + swaps - 1]);
  } else if (at != 8) {
    return std::nullopt;
  }
  return pieces;
}

// Lower-case hexadecimal pieces; the first longest run of two or more zero pieces becomes "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& pieces) {
  // Starting with a length of 1 keeps a single zero piece from being shortened, and the strict
  // comparison below lets the first of equal runs win. A start of 8 matches no index, so without a
  // run nothing is shortened.
  std::size_t best_start = 8, best_len = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) best_start = i, best_len = j - i;
    i = j == i ? i + 1 : j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    std::string piece;
    for (unsigned v = pieces[i]; v != 0 || piece.empty(); v >>= 4) piece.insert(piece.begin(), digits[v & 15]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// ---- hosts ---------------------------------------------------------------------------------------------------

bool forbidden_host_char(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || std::strchr(" #/:<>?@[\\]^|", c) != nullptr;
}
bool forbidden_domain_char(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '%' || forbidden_host_char(c); }

bool needs_idna(std::string_view domain) {
  for (char c : domain)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  for (std::string_view label : split(domain, '.'))
    if (label.size() >= 4 && equals_ignoring_case(label.substr(0, 4), "xn--")) return true;
  return false;
}

// UTS #46 ToASCII as the URL Standard sets it: no hyphen checks, no DNS lengths, nontransitional.
Result<std::string> domain_to_ascii(const std::string& domain) {
  if (!needs_idna(domain)) return lowered(domain);
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
      &status);
  if (U_FAILURE(status)) return Error(idna_text);
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), out.data(), int32_t(out.size()),
                                     &info, &status);
  uidna_close(idna);
  // ICU reports problems with the name in info.errors and failures of the call, such as a full
  // buffer, in status, so both are tested. The hyphen, length and empty-label bits are masked out,
  // which lets "é..b" pass.
  constexpr std::uint32_t tolerated = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                      UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  if (U_FAILURE(status) || (std::uint32_t(info.errors) & ~tolerated) != 0) return Error(idna_text);
  out.resize(std::size_t(n));
  return out;
}

// The host of a special URL, serialised.
Result<std::string> parse_special_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return Error(ipv6_text);
    auto pieces = parse_ipv6_pieces(input.substr(1, input.size() - 2));
    if (!pieces) return Error(ipv6_text);
    return serialize_ipv6(*pieces);
  }
  // The order matters: decoding can uncover characters that a host may not hold, as "a%2Fb"
  // becomes "a/b", and ICU can map others to ASCII digits or to nothing. The tests for empty,
  // forbidden and IPv4 hosts therefore look at the final ASCII form.
  Result<std::string> ascii = domain_to_ascii(percent_decode(input));
  if (!ascii.ok()) return ascii;
  if (ascii->empty()) return Error(empty_host_text);
  for (char c : *ascii)
    if (forbidden_domain_char(static_cast<unsigned char>(c))) return Error(domain_char_text);
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// The host of a URL of another scheme: taken as it is, C0 controls and non-ASCII percent-encoded.
Result<std::string> parse_opaque_host(std::string_view input) {
  // Only a bracketed host is parsed, as IPv6. Any other keeps its letter case and its escapes, and
  // unlike a domain it may contain '%' or be empty.
  if (input.starts_with('[')) return parse_special_host(input);
  for (char c : input)
    if (forbidden_host_char(static_cast<unsigned char>(c))) return Error(domain_char_text);
  std::string out;
  percent_encode(out, input, EncodeSet::C0);
  return out;
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}
bool is_special(std::string_view scheme) { return default_port(scheme) >= 0 || scheme == "file"; }

struct Authority {
  std::string userinfo;  // with its "@", or empty
  std::string host;
  std::string port;  // with its ":", or empty
};

Result<Authority> parse_authority(std::string_view scheme, std::string_view text) {
  Authority a;
  // The last '@' ends the credentials, so in "a@b@c" the user is "a@b", written as "a%40b", and
  // the host is "c". The first ':' then parts user from password, and later ones belong to the
  // password.
  std::size_t at = text.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view credentials = text.substr(0, at);
    std::size_t colon = credentials.find(':');
    std::string user, password;
    percent_encode(user, credentials.substr(0, colon), EncodeSet::Userinfo);
    if (colon != std::string_view::npos) percent_encode(password, credentials.substr(colon + 1), EncodeSet::Userinfo);
    if (!user.empty() || !password.empty()) a.userinfo = user + (password.empty() ? "" : ":" + password) + "@";
    text.remove_prefix(at + 1);
  }
  // The port starts at the last ':' outside brackets.
  std::size_t colon = std::string_view::npos;
  bool in_brackets = false;
  // The scan stops at the first ':' it meets outside brackets, so "h:1:2" has the port text "1:2"
  // and fails the digit test. The colons inside "[::1]" are passed over.
  for (std::size_t i = 0; i < text.size() && colon == std::string_view::npos; ++i) {
    if (text[i] == '[') in_brackets = true;
    if (text[i] == ']') in_brackets = false;
    if (text[i] == ':' && !in_brackets) colon = i;
  }
  std::string_view host = text.substr(0, colon);
  bool special = is_special(scheme);
  if (host.empty() && special) return Error(empty_host_text);
  if (colon != std::string_view::npos) {
    std::string_view port = text.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string_view::npos) return Error(port_text);
    if (!port.empty()) {
      // Leading zeros go before the length is tested, so "00080" is read as 80 and an all-zero
      // port as "0". At most five digits reach stoul, which keeps it from throwing on a huge
      // number.
      std::size_t digits = port.find_first_not_of('0');
      std::string_view significant = digits == std::string_view::npos ? "0" : port.substr(digits);
      if (significant.size() > 5 || std::stoul(std::string(significant)) > 65535) return Error(port_text);
      if (int(std::stoul(std::string(significant))) != default_port(scheme)) a.port = ":" + std::string(significant);
    }
  }
  Result<std::string> parsed = special ? parse_special_host(host) : parse_opaque_host(host);
  if (!parsed.ok()) return std::move(parsed).error();
  a.host = std::move(*parsed);
  return a;
}

// ---- paths ---------------------------------------------------------------------------------------------------

bool single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// A hierarchical path after its first separator: segments percent-encoded, "." dropped and ".." going up.
std::string serialize_path(std::string_view path, bool backslash_separates) {
  const char* separators = backslash_separates ? "/\\" : "/";
  std::vector<std::string> segments;
  for (;;) {
    std::size_t end = path.find_first_of(separators);
    bool last = end == std::string_view::npos;
    std::string segment;
    percent_encode(segment, path.substr(0, end), EncodeSet::Path);
    // Dot segments are recognised after encoding, which leaves '%' alone, so "%2E" still counts as
    // a dot. A ".." at the root has nothing to remove and is ignored. When the path ends in a dot
    // segment, an empty one is added to keep the closing slash: "a/b/.." drops "b" and gives
    // "/a/".
    if (double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(std::move(segment));
    }
    if (last) break;
    path.remove_prefix(end + 1);
  }
  std::string out;
  for (const std::string& s : segments) out += "/" + s;
  return out;
}

bool is_separator(char c, bool special) { return c == '/' || (special && c == '\\'); }

// The text with leading and trailing C0 controls and spaces cut, tabs and line breaks removed.
std::string cleaned(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// The views point into the string that was split and last only as long as it does. The flags tell
// an empty query or fragment from a missing one, so "a?" keeps its "?" in the result.
struct Parts {
  std::string_view before_query;
  std::string_view query;  // without its "?"; present when `has_query`
  std::string_view fragment;
  bool has_query = false, has_fragment = false;
};

Parts split_query_fragment(std::string_view rest) {
  Parts p;
  std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    p.has_fragment = true;
    p.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    p.has_query = true;
    p.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  p.before_query = rest;
  return p;
}

// The host of a file URL after its two separators, and the rest after it.
Result<std::string> file_host(std::string_view& rest) {
  std::size_t end = rest.find_first_of("/\\");
  std::string_view text = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (text.empty()) return std::string();
  Result<std::string> host = parse_special_host(text);
  if (host.ok() && *host == "localhost") return std::string();
  return host;
}

// What follows the scheme and its ":" up to the query: the authority (when there is one) and the path.
Result<std::string> serialize_hierarchy(const std::string& scheme, std::string_view rest, std::string& host) {
  const bool special = is_special(scheme);
  const bool two_separators = rest.size() >= 2 && is_separator(rest[0], special) && is_separator(rest[1], special);
  std::string out;
  if (scheme == "file") {
    if (two_separators) {
      rest.remove_prefix(2);
      Result<std::string> h = file_host(rest);
      if (!h.ok()) return h;
      host = std::move(*h);
    }
    out = "//" + host;
  } else if (special || two_separators) {
    if (special) {
      while (!rest.empty() && is_separator(rest.front(), true)) rest.remove_prefix(1);
    } else {
      rest.remove_prefix(2);
    }
    std::size_t end = rest.find_first_of(special ? "/\\" : "/");
    Result<Authority> a = parse_authority(scheme, rest.substr(0, end));
    if (!a.ok()) return std::move(a).error();
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    host = a->host;
    out = "//" + a->userinfo + a->host + a->port;
  }
  if (special) {
    // serialize_path writes a '/' before each segment itself, so the leading one is taken off
    // first; leaving it would add an empty segment.
    if (!rest.empty() && is_separator(rest.front(), true)) rest.remove_prefix(1);
    return out + serialize_path(rest, true);
  }
  if (rest.starts_with('/')) return out + serialize_path(rest.substr(1), false);
  if (two_separators) return out;
  // A path that is no hierarchy (mailto:, data:...): kept as it is.
  percent_encode(out, rest, EncodeSet::C0);
  return out;
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  if (text.size() > 0xFFFFFFFFull) return Error("URLs more than 4 GB are not supported");
  std::string input = cleaned(text);
  std::size_t colon = 0;
  if (input.empty() || !is_alpha(input[0])) return Error(no_scheme_text);
  while (colon < input.size() && (is_alpha(input[colon]) || is_digit(input[colon]) || input[colon] == '+' ||
                                  input[colon] == '-' || input[colon] == '.'))
    ++colon;
  // A text such as "a/b:c" stops at the '/', which is no ':', and so counts as relative.
  if (colon >= input.size() || input[colon] != ':') return Error(no_scheme_text);

  Url url;
  url.scheme = lowered(std::string_view(input).substr(0, colon));
  Parts parts = split_query_fragment(std::string_view(input).substr(colon + 1));
  Result<std::string> hierarchy = serialize_hierarchy(url.scheme, parts.before_query, url.host);
  if (!hierarchy.ok()) return std::move(hierarchy).error();
  url.text = url.scheme + ":" + *hierarchy;
  if (parts.has_query) {
    url.text += '?';
    percent_encode(url.text, parts.query, is_special(url.scheme) ? EncodeSet::SpecialQuery : EncodeSet::Query);
  }
  if (parts.has_fragment) {
    url.text += '#';
    percent_encode(url.text, parts.fragment, EncodeSet::Fragment);
  }
  return url;
}

}  // namespace velmor::readers
