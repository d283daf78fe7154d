#pragma once
// A tokenizer for a generic SQL dialect, enough to tell what the text before a cursor ends with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::sql_completion {

enum class SqlTokenKind : std::uint8_t {
  Word,      // an identifier or a keyword; quoted identifiers carry their quote character
  Number,    // 12, 1.5, .5, 1e-3, 0xff
  String,    // 'text', also with the prefixes E, N, X and B
  Operator,  // = == <> != < > <= >= + - * / % || :: and the other symbols
  Comma,
  LeftParen,
  RightParen,
  Period,
  Semicolon,
  Placeholder,  // ? $1 $name
  Whitespace,   // a run of white space, or one comment
};

struct SqlToken {
  SqlTokenKind kind = SqlTokenKind::Whitespace;
  std::size_t begin = 0;  // byte span in the tokenised text
  std::size_t end = 0;
  // The upper-case keyword an unquoted word is, or empty; quoted words are never keywords.
  std::string_view keyword;
  // '"' or '`' for a quoted identifier, '\'' for a string, 0 otherwise.
  char quote = 0;
  // Words: the name (unquoted, doubled quotes collapsed). Strings: the contents. Others: the source text.
  std::string value;
  bool comment = false;  // a whitespace token that is a comment

  bool is_keyword(std::string_view upper) const { return !keyword.empty() && keyword == upper; }
};

struct SqlTokenizeError {
  std::size_t position = 0;  // byte offset where the faulty token starts
  std::string message;
  bool operator==(const SqlTokenizeError&) const = default;
};

// The tokens up to the first failure, and the failure if there was one.
struct SqlTokens {
  std::vector<SqlToken> tokens;
  std::optional<SqlTokenizeError> error;
};

SqlTokens tokenize_sql(std::string_view text);

// The upper-case form of `word` when it is an SQL keyword (ASCII letters compared without case), else empty.
std::string_view sql_keyword(std::string_view word);

}  // namespace velmor::sql_completion
