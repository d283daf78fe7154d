#include "readers/source.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace velmor::readers {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The scheme of an absolute URL (lower-cased), if the text starts with one: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":".
std::optional<std::string> url_scheme(std::string_view text) {
  if (text.empty() || !is_alpha(text[0])) return std::nullopt;
  std::size_t i = 1;
  while (i < text.size() && (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
    ++i;
  if (i >= text.size() || text[i] != ':') return std::nullopt;
  std::string scheme(text.substr(0, i));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), lower);
  return scheme;
}

bool is_special(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ws" || scheme == "wss" ||
         scheme == "file";
}

// Host and the rest of a special URL after its scheme; empty host means the text is no valid URL.
std::optional<Url> parse_special(const std::string& scheme, std::string_view rest) {
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  std::size_t end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  auto at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view user = at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
  if (host.empty() || host.find_first_of(" <>^|%") != std::string_view::npos) return std::nullopt;
  Url url;
  url.scheme = scheme;
  url.host.assign(host);
  std::transform(url.host.begin(), url.host.end(), url.host.begin(), lower);
  std::string path(tail);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  // A default port is dropped, as URL parsers do.
  std::string port_less = url.host;
  if ((scheme == "http" && port_less.ends_with(":80")) || (scheme == "https" && port_less.ends_with(":443")))
    url.host.resize(url.host.rfind(':'));
  url.text = scheme + "://" + std::string(user) + url.host + path;
  return url;
}

bool path_exists(std::string_view text) {
  struct stat st;
  return ::stat(std::string(text).c_str(), &st) == 0;
}

// The last component when it is a normal name (not empty, ".", or "..").
std::optional<std::string_view> file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// Invalid UTF-8 sequences become U+FFFD.
std::string lossy_utf8(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = 1;
    while (n <= 4 && i + n <= s.size() && !valid_utf8(s.substr(i, n))) ++n;
    if (n <= 4 && i + n <= s.size()) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

TableOrigin origin_of(const Source& source) {
  if (std::holds_alternative<source::Stdin>(source)) return origin::Stdin{};
  if (const auto* f = std::get_if<source::File>(&source)) return origin::File{f->path};
  return origin::Url{std::get<source::Remote>(source).url.text};
}

const char* origin_name(const TableOrigin& origin) {
  static const char* names[] = {"Url", "File", "Stdin", "User"};
  return names[origin.index()];
}

Result<Source> parse_source(std::string_view text) {
  if (text == "-") return Source(source::Stdin{});
  if (path_exists(text)) return Source(source::File{std::string(text)});
  if (auto scheme = url_scheme(text)) {
    std::string_view rest = text.substr(scheme->size() + 1);
    if (!is_special(*scheme)) return Error("Unsupported url scheme: " + *scheme);
    auto url = parse_special(*scheme, rest);
    if (url) {
      if (*scheme == "http" || *scheme == "https") return Source(source::Remote{std::move(*url)});
      return Error("Unsupported url scheme: " + *scheme);
    }
    if (*scheme == "file") return Error("Unsupported url scheme: file");
  }
  return Source(source::File{std::string(text)});
}

std::optional<Url> parse_url(std::string_view text) {
  auto scheme = url_scheme(text);
  if (!scheme) return std::nullopt;
  if (is_special(*scheme) && *scheme != "file") return parse_special(*scheme, text.substr(scheme->size() + 1));
  return Url{*scheme, "", std::string(text)};
}

std::optional<std::string> path_extension(std::string_view path) {
  auto name = file_name(path);
  if (!name) return std::nullopt;
  auto dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view ext = name->substr(dot + 1);
  if (!valid_utf8(ext)) return std::nullopt;
  return std::string(ext);
}

std::string source_table_name(const ReaderInput& input) {
  if (std::holds_alternative<input::Stdin>(input)) return "Stdin";
  auto name = file_name(std::get<input::File>(input).path);
  if (!name) return "unknown";
  auto dot = name->rfind('.');
  return lossy_utf8(dot == std::string_view::npos || dot == 0 ? *name : name->substr(0, dot));
}

}  // namespace velmor::readers
