#pragma once
// Completion of a typed file-system path: the entries of the directory being typed whose names begin with the
// rest of the typed name (without regard to case), directories first, then by the bytes of their names.

#include <string>
#include <string_view>
#include <vector>

namespace velmor {

inline constexpr char path_separator = '/';

struct PathCompletionEntry {
  std::string label;  // the name, "/" after a directory, with its icon when Nerd Font icons are on
  std::string path;   // the listed directory joined with the name
  bool operator==(const PathCompletionEntry&) const = default;
};

// True when the path names an existing directory, links followed; a failed test is false.
bool names_directory(const std::string& path);
// Whether `path` names something that exists and is no directory (links followed).
bool names_existing_file(const std::string& path);

// The text of a path as the input shows it: invalid UTF-8 replaced, and a separator appended to an existing
// directory that does not end with one.
std::string path_input_text(const std::string& path);

// The entries for a typed text. The directory listed is the text itself when it is a directory ending with the
// separator, else the text's parent (the current directory for a bare name, with bare names as paths); no parent
// (an empty text, the root) and an unreadable directory give nothing.
std::vector<PathCompletionEntry> path_completion(std::string_view text);

// The Nerd Font glyph of a list entry: a folder for directories, else by the name's extension.
char32_t path_entry_glyph(std::string_view name, bool directory);

}  // namespace velmor
