/*
 * Turns what the user typed into a source, and derives names from paths. parse_source asks the
 * file system before the URL parser, so its answer depends on what exists at the moment of the
 * call. path_extension and source_table_name both start from file_name, which looks at the text
 * alone; bytes that are not UTF-8 make the former give no extension, while the latter replaces
 * them.
 */
#include "readers/source.hpp"

#include <sys/stat.h>

#include <optional>

namespace velmor::readers {

namespace {

// A directory counts as existing too; a failing stat, for instance on a dangling link, counts as
// absent.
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
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte in this
    // place gives 0 and is refused.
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
    // Looks for the shortest valid piece of 1 to 4 bytes. When there is none, a single byte is
    // replaced and the search resumes at the next, so "a\xFF\xFEb" yields two marks between the
    // letters.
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
  // Indexed by the variant's position, so this order must follow the alternatives of TableOrigin.
  static const char* names[] = {"Url", "File", "Stdin", "User"};
  return names[origin.index()];
}

Result<Source> parse_source(std::string_view text) {
  if (text == "-") return Source(source::Stdin{});
  if (path_exists(text)) return Source(source::File{std::string(text)});
  Result<Url> url = parse_url(text);
  if (!url.ok()) return Source(source::File{std::string(text)});
  if (url->scheme != "http" && url->scheme != "https") return Error("Unsupported url scheme: " + url->scheme);
  return Source(source::Remote{std::move(*url)});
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
  // Only the last dot splits: "a.tar.gz" gives "a.tar", and ".env" stays whole.
  return lossy_utf8(dot == std::string_view::npos || dot == 0 ? *name : name->substr(0, dot));
}

}  // namespace velmor::readers
