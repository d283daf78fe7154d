#pragma once
// What the user names (standard input, a file, an http/https URL), what a reader reads, and where a registered
// table came from.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "readers/url_parse.hpp"
#include "util/error.hpp"

namespace velmor::readers {

namespace source {
struct Stdin {
  bool operator==(const Stdin&) const = default;
};
struct File {
  std::string path;  // exactly as typed
  bool operator==(const File&) const = default;
};
struct Remote {
  Url url;
  bool operator==(const Remote&) const = default;
};
}  // namespace source
using Source = std::variant<source::Stdin, source::File, source::Remote>;

namespace input {
struct Stdin {};
struct File {
  std::string path;
};
}  // namespace input
using ReaderInput = std::variant<input::Stdin, input::File>;

// Variant order is the wire order: Url, File, Stdin, User.
namespace origin {
struct Url {
  std::string url;
  bool operator==(const Url&) const = default;
};
struct File {
  std::string path;
  bool operator==(const File&) const = default;
};
struct Stdin {
  bool operator==(const Stdin&) const = default;
};
struct User {
  bool operator==(const User&) const = default;
};
}  // namespace origin
using TableOrigin = std::variant<origin::Url, origin::File, origin::Stdin, origin::User>;

TableOrigin origin_of(const Source& source);
const char* origin_name(const TableOrigin& origin);  // "Url", "File", "Stdin", "User"

// "-" is standard input; an existing path is a file; a text that parses as a URL must be http or https
// ("Unsupported url scheme: c" for C:\x.csv that does not exist); anything else is a file path.
Result<Source> parse_source(std::string_view text);

// The extension used to choose a reader (none for ".parquet", "a" or ".."); case is kept.
std::optional<std::string> path_extension(std::string_view path);
// The table name of single-table readers: "Stdin", the file stem, or "unknown".
std::string source_table_name(const ReaderInput& input);

}  // namespace velmor::readers
