/*
 * Cuts SQL text into tokens in one forward pass. Each step looks at the character under the read
 * position, hands over to the routine for that kind of token, and that routine moves the position
 * past the token before recording its span. The first fault stops the pass, but the tokens already
 * read are still returned. Unquoted words are also looked up in a sorted keyword table, and the
 * keyword stored in a token is a view into that table, so it outlives the text.
 */
#include "sql_completion/sql_tokenizer.hpp"

#include <algorithm>
#include <array>

#include "tui/kit/unicode.hpp"
#include "tui/kit/utf8.hpp"

namespace velmor::sql_completion {
namespace {

// Words that shape a statement. Type and function names and words often used as column names (name, date, value,
// type, key, first...) are left out on purpose: after an identifier and a space the completion offers keywords,
// and a column called "date" should behave as the identifier it is.
// clang-format off
constexpr std::array<std::string_view, 96> keywords = {
    "ALL",       "ALTER",     "AND",        "ANY",      "AS",        "ASC",       "BETWEEN",   "BOTH",
    "BY",        "CASE",      "CAST",       "CHECK",    "COLLATE",   "CONSTRAINT", "CREATE",   "CROSS",
    "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "DEFAULT", "DELETE", "DESC", "DESCRIBE", "DISTINCT",
    "DROP",      "ELSE",      "END",        "ESCAPE",   "EXCEPT",    "EXISTS",    "EXPLAIN",   "FALSE",
    "FETCH",     "FILTER",    "FOR",        "FOREIGN",  "FROM",      "FULL",      "GLOB",      "GROUP",
    "HAVING",    "ILIKE",     "IN",         "INNER",    "INSERT",    "INTERSECT", "INTERVAL",  "INTO",
    "IS",        "ISNULL",    "JOIN",       "LATERAL",  "LEADING",   "LEFT",      "LIKE",      "LIMIT",
    "NATURAL",   "NOT",       "NOTNULL",    "NULL",     "NULLS",     "OFFSET",    "ON",        "OR",
    "ORDER",     "OUTER",     "OVER",       "PARTITION", "PIVOT",    "PRIMARY",   "QUALIFY",   "RECURSIVE",
    "REFERENCES", "RETURNING", "RIGHT",     "SELECT",   "SET",       "SHOW",      "SIMILAR",   "SOME",
    "TABLE",     "THEN",      "TRAILING",   "TRUE",     "TRUNCATE",  "UNION",     "UNIQUE",    "UNPIVOT",
    "UPDATE",    "USING",     "VALUES",     "WHEN",     "WHERE",     "WINDOW",    "WITH",      "WITHIN",
};
// clang-format on

constexpr bool keywords_sorted() {
  // The strict comparison also rejects duplicates, and a breach stops the build instead of making
  // lookups miss.
  for (std::size_t i = 1; i < keywords.size(); ++i)
    if (!(keywords[i - 1] < keywords[i])) return false;
  return true;
}
static_assert(keywords_sorted(), "keep the keyword table sorted: it is searched by bisection");

// Longest first, so that "<=" wins over "<".
constexpr std::array<std::string_view, 20> multi_char_operators = {
    "<=>", "->>", "<>", "<=", ">=", "!=", "==", "||", "::", "->",
    "<<",  ">>",  "**", "//", "~~", "!~", "^@", "@>", "<@", "&&",
};
constexpr std::string_view single_char_operators = "=<>!+-*/%&|^~:@#[]{}\\";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One object tokenizes one text: run() moves the result out. Each step must either advance pos_ or
// set the error, or the loop in run() would not end.
class Tokenizer {
public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  SqlTokens run() {
    while (pos_ < text_.size() && !out_.error) step();
    return std::move(out_);
  }

private:
  // Reading past the end gives NUL, which matches none of the characters tested for, so lookahead
  // needs no bounds check of its own.
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  std::size_t white_space_length(std::size_t i) const {
    kit::Decoded d = kit::decode_utf8(text_, i);
    return d.length != 0 && d.valid && kit::is_white_space(d.code_point) ? d.length : 0;
  }

  // Identifiers take ASCII letters, digits, '_' and '$', and every character beyond ASCII that is no white space,
  // as DuckDB's own lexer does.
  std::size_t word_char_length(std::size_t i, bool first) const {
    // Returns the byte length of the word character at i, or 0 if there is none. Digits and "$"
    // are refused in first place so that "1a" starts as a number and "$1" as a placeholder, while
    // "a$1" is one word.
    char c = at(i);
    if (is_ascii_letter(c) || c == '_') return 1;
    if (!first && (is_ascii_digit(c) || c == '$')) return 1;
    if (static_cast<unsigned char>(c) < 0x80) return 0;
    kit::Decoded d = kit::decode_utf8(text_, i);
    // Malformed bytes are taken as part of the word, so they do not end tokenizing with an error.
    return d.valid && kit::is_white_space(d.code_point) ? 0 : d.length;
  }

  // Call only after pos_ has passed the token, since pos_ becomes its end. Words and strings bring
  // their own value because it can differ from the source: 'it''s' has the value it's.
  void push(SqlTokenKind kind, std::size_t begin, std::string value = {}) {
    SqlToken t;
    t.kind = kind;
    t.begin = begin;
    t.end = pos_;
    t.value = kind == SqlTokenKind::Word || kind == SqlTokenKind::String
                  ? std::move(value)
                  : std::string(text_.substr(begin, pos_ - begin));
    out_.tokens.push_back(std::move(t));
  }

  void fail(std::size_t begin, std::string message) { out_.error = SqlTokenizeError{begin, std::move(message)}; }

  // Only the last token matters. It tells a qualifier from a fraction: in "t.5" the period is a
  // token of its own, while in "t .5" white space comes between and ".5" is a number.
  bool follows_name() const {
    for (auto it = out_.tokens.rbegin(); it != out_.tokens.rend(); ++it) {
      if (it->kind == SqlTokenKind::Whitespace) return false;
      return it->kind == SqlTokenKind::Word || it->kind == SqlTokenKind::RightParen;
    }
    return false;
  }

  // The order of the tests matters: comments come before operators, as "-" and "/" are operators
  // too, and numbers before the plain period.
  void step() {
    std::size_t begin = pos_;
    char c = text_[pos_];
    if (white_space_length(pos_) != 0) return white_space();
    if (c == '-' && at(pos_ + 1) == '-') return line_comment();
    if (c == '/' && at(pos_ + 1) == '*') return block_comment();
    if (c == '\'') return quoted(begin, '\'', SqlTokenKind::String, false);
    if (c == '"' || c == '`') return quoted(begin, c, SqlTokenKind::Word, false);
    if (is_ascii_digit(c) || (c == '.' && is_ascii_digit(at(pos_ + 1)) && !follows_name())) return number();
    if (word_char_length(pos_, true) != 0) return word();
    if (c == '?' || c == '$') return placeholder();
    switch (c) {
      case ',': ++pos_; return push(SqlTokenKind::Comma, begin);
      case '(': ++pos_; return push(SqlTokenKind::LeftParen, begin);
      case ')': ++pos_; return push(SqlTokenKind::RightParen, begin);
      case '.': ++pos_; return push(SqlTokenKind::Period, begin);
      case ';': ++pos_; return push(SqlTokenKind::Semicolon, begin);
      default: break;
    }
    for (std::string_view op : multi_char_operators) {
      // substr is clamped at the end of the text, so a rest shorter than the operator simply
      // compares unequal.
      if (text_.substr(pos_, op.size()) == op) {
        pos_ += op.size();
        return push(SqlTokenKind::Operator, begin);
      }
    }
    if (single_char_operators.find(c) != std::string_view::npos) {
      ++pos_;
      return push(SqlTokenKind::Operator, begin);
    }
    // Printable ASCII is all handled above; what arrives here is a control character such as 0x01.
    fail(begin, "Unexpected character in SQL text");
  }

  void white_space() {
    std::size_t begin = pos_;
    for (std::size_t n; (n = white_space_length(pos_)) != 0;) pos_ += n;
    push(SqlTokenKind::Whitespace, begin);
  }

  void line_comment() {
    std::size_t begin = pos_;
    std::size_t eol = text_.find('\n', pos_);
    // The line break belongs to the comment. A comment that runs to the end of the text is
    // complete, not an error.
    pos_ = eol == std::string_view::npos ? text_.size() : eol + 1;
    push(SqlTokenKind::Whitespace, begin);
    out_.tokens.back().comment = true;
  }

  // Block comments nest, as in DuckDB and PostgreSQL.
  void block_comment() {
    std::size_t begin = pos_;
    int depth = 0;
    while (pos_ < text_.size()) {
      if (text_[pos_] == '/' && at(pos_ + 1) == '*') {
        ++depth;
        pos_ += 2;
      } else if (text_[pos_] == '*' && at(pos_ + 1) == '/') {
        pos_ += 2;
        if (--depth == 0) {
          push(SqlTokenKind::Whitespace, begin);
          out_.tokens.back().comment = true;
          return;
        }
      } else {
        ++pos_;
      }
    }
    fail(begin, "Unterminated block comment");
  }

  // A quote inside is written twice; with `backslash` (E'...') a backslash also escapes the next character.
  void quoted(std::size_t begin, char quote, SqlTokenKind kind, bool backslash) {
    // pos_ is at the opening quote, but `begin` may lie one byte earlier, at the prefix letter of
    // E'...', so that the span covers it.
    std::string value;
    ++pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (backslash && c == '\\' && pos_ + 1 < text_.size()) {
        value += text_[pos_ + 1];
        // Comes before the quote tests, so in E'a\'b' the escaped quote does not end the string.
        pos_ += 2;
      } else if (c == quote && at(pos_ + 1) == quote) {
        value += quote;
        pos_ += 2;
      } else if (c == quote) {
        ++pos_;
        push(kind, begin, std::move(value));
        out_.tokens.back().quote = quote;
        return;
      } else {
        // Copying byte by byte keeps UTF-8 intact, because no byte of a multi-byte character
        // equals an ASCII quote or backslash.
        value += c;
        ++pos_;
      }
    }
    fail(begin, kind == SqlTokenKind::String ? "Unterminated string literal" : "Unterminated quoted identifier");
  }

  void number() {
    std::size_t begin = pos_;
    // Without a hex digit after the x this is no hex number: "0xg" gives the number 0 and then the
    // word xg.
    if (text_[pos_] == '0' && (at(pos_ + 1) == 'x' || at(pos_ + 1) == 'X') && is_hex_digit(at(pos_ + 2))) {
      pos_ += 2;
      while (is_hex_digit(at(pos_))) ++pos_;
      return push(SqlTokenKind::Number, begin);
    }
    while (is_ascii_digit(at(pos_))) ++pos_;
    if (at(pos_) == '.') {
      ++pos_;
      while (is_ascii_digit(at(pos_))) ++pos_;
    }
    // The exponent is read ahead and pos_ moves only once a digit is found. "1e-3" is one number,
    // while "1e+" gives the number 1, the word e and the operator +.
    std::size_t exponent = pos_;
    if (at(exponent) == 'e' || at(exponent) == 'E') {
      ++exponent;
      if (at(exponent) == '+' || at(exponent) == '-') ++exponent;
      if (is_ascii_digit(at(exponent))) {
        pos_ = exponent;
        while (is_ascii_digit(at(pos_))) ++pos_;
      }
    }
    push(SqlTokenKind::Number, begin);
  }

  void word() {
    std::size_t begin = pos_;
    pos_ += word_char_length(pos_, true);
    for (std::size_t n; (n = word_char_length(pos_, false)) != 0;) pos_ += n;
    std::string_view w = text_.substr(begin, pos_ - begin);
    // A single letter touching a quote is a string prefix, not a name; with a space between, as in
    // "e 'x'", it stays a word. Setting bit 0x20 lowers an ASCII letter: E is 0x45 and becomes
    // 0x65.
    if (w.size() == 1 && at(pos_) == '\'') {
      char prefix = static_cast<char>(w[0] | 0x20);
      if (prefix == 'e' || prefix == 'n' || prefix == 'x' || prefix == 'b') {
        pos_ = begin + 1;
        return quoted(begin, '\'', SqlTokenKind::String, prefix == 'e');
      }
    }
    push(SqlTokenKind::Word, begin, std::string(w));
    out_.tokens.back().keyword = sql_keyword(w);
  }

  // ? alone, or $ followed by a number or a name; a lone $ is an operator.
  void placeholder() {
    std::size_t begin = pos_;
    ++pos_;
    if (text_[begin] == '$') {
      // word_char_length accepts "$" inside a word, so it is excluded here; "$1$2" is then two
      // placeholders.
      for (std::size_t n; at(pos_) != '$' && (n = word_char_length(pos_, false)) != 0;) pos_ += n;
      if (pos_ == begin + 1) return push(SqlTokenKind::Operator, begin);
    }
    push(SqlTokenKind::Placeholder, begin);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  SqlTokens out_;
};

}  // namespace

std::string_view sql_keyword(std::string_view word) {
  // Also the size of the buffer below, so a longer keyword added to the table needs this raised or
  // it would never be found.
  constexpr std::size_t longest = 17;  // CURRENT_TIMESTAMP
  if (word.empty() || word.size() > longest) return {};
  char upper[longest];
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (!is_ascii_letter(c) && c != '_') return {};
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  std::string_view key(upper, word.size());
  // lower_bound gives the first entry not less than the key, which may be a different word, hence
  // the equality test.
  auto it = std::lower_bound(keywords.begin(), keywords.end(), key);
  return it != keywords.end() && *it == key ? *it : std::string_view{};
}

SqlTokens tokenize_sql(std::string_view text) { return Tokenizer(text).run(); }

}  // namespace velmor::sql_completion
