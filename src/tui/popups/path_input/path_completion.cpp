/*
 * Turns typed text into completion entries by splitting it into a directory to read and the
 * beginning of a name. path_completion() chooses the directory, list_directory() reads, filters
 * and sorts its names, and each name left is joined to the directory again and given its icon. The
 * raw bytes of a name are kept for the paths, which must reach the file system unchanged, while
 * matching and labels use a copy with invalid UTF-8 replaced. Nothing is stored between calls, so
 * each one reads the directory afresh.
 */
#include "tui/popups/path_input/path_completion.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "tui/kit/unicode.hpp"
#include "tui/kit/utf8.hpp"
#include "tui/popups/inputs/icons.hpp"

namespace velmor {
namespace {

constexpr char32_t folder_glyph = 0xF07B;
constexpr char32_t file_glyph = 0xF15B;

struct ExtensionGlyph {
  // In lower case and without the dot, because path_entry_glyph lowers a file's extension before
  // comparing.
  std::string_view extension;
  char32_t glyph;
};

// clang-format off
constexpr std::array<ExtensionGlyph, 22> extension_glyphs = {{
    {"db", 0xF1C0}, {"pqt", 0xF1C0}, {"avro", 0xF1C0}, {"arrow", 0xF1C0}, {"sqlite", 0xF1C0}, {"parquet", 0xF1C0},
    {"csv", 0xF0CE}, {"tsv", 0xF0CE},
    {"md", 0xEB1D}, {"markdown", 0xEB1D},
    {"xls", 0xF1C3}, {"xlsx", 0xF1C3}, {"xlsm", 0xF1C3}, {"xlsb", 0xF1C3},
    {"htm", 0xF121}, {"html", 0xF121},
    {"fwf", 0xF0F6}, {"log", 0xF0F6}, {"txt", 0xF0F6}, {"logfmt", 0xF0F6},
    {"json", 0xE60B}, {"jsonl", 0xE60B},
}};
// clang-format on

// The parent by the path's components: "a/b" -> "a", "a" -> "", "/a" -> "/", "" and "/" -> none.
std::optional<std::string_view> parent_of(std::string_view text) {
  while (text.size() > 1 && text.back() == path_separator) text.remove_suffix(1);
  if (text.empty() || text == "/") return std::nullopt;
  std::size_t slash = text.rfind(path_separator);
  if (slash == std::string_view::npos) return std::string_view();
  // For "/a" this part is empty and the return makes it "/"; for "a//b" it is "a/", which the loop
  // cuts to "a".
  std::string_view parent = text.substr(0, slash);
  while (parent.size() > 1 && parent.back() == path_separator) parent.remove_suffix(1);
  return parent.empty() ? std::string_view("/") : parent;
}

// An empty directory stands for the current one and adds nothing, so bare names stay bare. "/"
// with "a" gives "/a", without a second separator.
std::string joined(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != path_separator) out += path_separator;
  return out.append(name);
}

struct Listed {
  std::string name;            // as the file system holds it
  bool own_directory = false;  // by the entry's own type: a link to a directory is not one
};

// The type from readdir saves a system call per entry, but some file systems report DT_UNKNOWN.
// lstat then gives the same answer for links, since it does not follow them; if it fails, the
// entry counts as no directory.
bool entry_is_directory(const std::string& dir, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat st;
  return ::lstat(joined(dir, entry.d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<Listed> list_directory(const std::string& dir, const std::string& lowered_rest) {
  std::vector<Listed> out;
  // The empty directory has to be opened as ".". The handle is closed on every way out, and a null
  // one is not passed to closedir.
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (!handle) return out;
  while (const dirent* entry = ::readdir(handle.get())) {
    // Points into storage that the next readdir may overwrite, so the name is copied before it is
    // kept.
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The caller has already lowered the rest, so "Da" finds both "data.csv" and "DATA". An empty
    // rest lets every name through, hidden ones included.
    if (!kit::to_lower(unicode::replace_invalid_utf8(name)).starts_with(lowered_rest)) continue;
    out.push_back(Listed{std::string(name), entry_is_directory(dir, *entry)});
  }
  std::stable_sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
    if (a.own_directory != b.own_directory) return a.own_directory;
    return a.name < b.name;  // bytes: every capital letter before every small one
  });
  return out;
}

}  // namespace

bool names_directory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool names_existing_file(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string path_input_text(const std::string& path) {
  std::string text = unicode::replace_invalid_utf8(path);
  // The original bytes are tested, because the text with replacements may name nothing on disk.
  if (names_directory(path) && !text.ends_with(path_separator)) text += path_separator;
  return text;
}

char32_t path_entry_glyph(std::string_view name, bool directory) {
  if (directory) return folder_glyph;
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".csv" gets the plain file icon. "a."
  // has an empty extension, which no table row matches.
  if (dot == std::string_view::npos || dot == 0) return file_glyph;
  std::string_view extension = name.substr(dot + 1);
  if (unicode::replace_invalid_utf8(extension) != extension) return file_glyph;
  std::string lowered = kit::to_lower(extension);
  for (const ExtensionGlyph& e : extension_glyphs)
    if (e.extension == lowered) return e.glyph;
  return file_glyph;
}

std::vector<PathCompletionEntry> path_completion(std::string_view text) {
  std::size_t slash = text.rfind(path_separator);
  std::string_view rest = slash == std::string_view::npos ? text : text.substr(slash + 1);
  std::string dir;
  // The final separator decides what is read: "src/" lists the directory src, while "src" lists
  // the current directory for names beginning with "src". The root "/" passes this test too and is
  // listed.
  if (text.ends_with(path_separator) && names_directory(std::string(text))) {
    dir = text;
  } else {
    std::optional<std::string_view> parent = parent_of(text);
    if (!parent) return {};
    dir = *parent;
  }
  std::vector<PathCompletionEntry> entries;
  for (const Listed& listed : list_directory(dir, kit::to_lower(rest))) {
    std::string path = joined(dir, listed.name);
    // Links are followed here but not in the sort, so a link to a directory gets the folder icon
    // and the separator yet stands among the files.
    bool directory = names_directory(path);
    std::string shown = unicode::replace_invalid_utf8(listed.name);
    if (directory) shown += path_separator;
    entries.push_back({icon_label(path_entry_glyph(listed.name, directory), shown), std::move(path)});
  }
  return entries;
}

}  // namespace velmor
