/*
 * Works out which names to offer at the cursor of an SQL input. The word being typed is cut off,
 * and the prefix plus the text before that word is tokenized; its last tokens decide which kind of
 * name fits. That kind selects a source of names, which a case-blind prefix test then filters.
 * Nothing is kept between calls, and the word in a request is a view into the caller's text, which
 * must outlive it.
 */
#include "sql_completion/extraction.hpp"

#include <algorithm>
#include <unordered_set>

#include "sql_completion/sql_tokenizer.hpp"
#include "tui/kit/unicode.hpp"
#include "tui/kit/utf8.hpp"

namespace velmor::sql_completion {
namespace {

using Kind = CompletionContext::Kind;

using unicode::is_white_space;

// Byte offset just after the last character of text[0, end) for which `breaks` holds, or 0.
template <typename Pred>
std::size_t after_last(std::string_view text, std::size_t end, Pred breaks) {
  // Scans forward from the start, since characters vary in length; `end` has to lie on a character
  // boundary.
  std::size_t after = 0;
  for (std::size_t i = 0; i < end;) {
    kit::Decoded d = kit::decode_utf8(text, i);
    i += d.length;
    if (breaks(d.code_point)) after = i;
  }
  return after;
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    kit::Decoded d = kit::decode_utf8(text, i);
    i += d.length;
    if (!is_white_space(d.code_point)) end = i;
  }
  return text.substr(0, end);
}

// Lower case for prefix tests. A typed word usually stops inside a name, so a final sigma is folded like any
// other sigma: "ΟΔΟΣ" must still begin "ΟΔΟΣΤ".
std::string lower_for_prefix(std::string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string out;
  if (ascii) {
    out.assign(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  out = kit::to_lower(text);
  // CF 82 is the final sigma and CF 83 the ordinary one, so changing the second byte is enough and
  // the length stays the same.
  for (std::size_t at = 0; (at = out.find("\xCF\x82", at)) != std::string::npos; at += 2) out[at + 1] = '\x83';
  return out;
}

template <typename Name>
std::vector<std::string> completing(std::span<const Name> names, std::string_view word) {
  std::string lowered_word = lower_for_prefix(word);
  std::vector<std::string> out;
  for (const Name& name : names) {
    std::string lowered = lower_for_prefix(name);
    // The strict size test drops a name already typed in full: "sel" offers SELECT, "select" does
    // not. The name is returned in its own spelling, not lowered.
    if (lowered.size() > lowered_word.size() && lowered.starts_with(lowered_word)) out.emplace_back(name);
  }
  return out;
}

bool is_column_keyword(const SqlToken& t) {
  static constexpr std::string_view listed[] = {"AND",    "ASC", "BETWEEN", "CASE", "DESC", "DISTINCT", "ELSE",
                                                "HAVING", "IN",  "IS",      "LIKE", "NOT",  "ON",       "OR",
                                                "SELECT", "SET", "THEN",    "WHEN", "WHERE"};
  return std::find(std::begin(listed), std::end(listed), t.keyword) != std::end(listed);
}

bool is_table_keyword(const SqlToken& t) {
  return t.is_keyword("FROM") || t.is_keyword("INTO") || t.is_keyword("JOIN");
}

// `before` is the token ahead of `last` with white space already removed, or null. BY counts only
// directly after GROUP or ORDER, so "PARTITION BY " gives Nothing.
Kind after_keyword(const SqlToken& last, const SqlToken* before) {
  if (is_column_keyword(last)) return Kind::Columns;
  if (is_table_keyword(last)) return Kind::Tables;
  if (last.is_keyword("BY"))
    return before && (before->is_keyword("GROUP") || before->is_keyword("ORDER")) ? Kind::Columns : Kind::Nothing;
  return Kind::Nothing;
}

// After a comma the list goes on with what the nearest listing keyword before it introduced.
Kind after_comma(const std::vector<SqlToken>& tokens) {
  static constexpr std::string_view column_lists[] = {"BY", "DISTINCT", "GROUP",  "HAVING",
                                                      "ON", "ORDER",    "SELECT", "WHERE"};
  // Starts at the token before the comma; `tokens` must not be empty or the subtraction wraps.
  // Keywords in neither list are passed over: in "SELECT a AS b, " the search skips AS and stops
  // at SELECT, giving Columns, while "SELECT a FROM t, " stops at FROM and gives Tables.
  for (std::size_t i = tokens.size() - 1; i-- > 0;) {
    const SqlToken& t = tokens[i];
    if (t.keyword.empty()) continue;
    if (std::find(std::begin(column_lists), std::end(column_lists), t.keyword) != std::end(column_lists))
      return Kind::Columns;
    if (t.is_keyword("FROM") || t.is_keyword("JOIN")) return Kind::Tables;
  }
  return Kind::Nothing;
}

bool is_comparison(std::string_view op) {
  return op == "=" || op == "<>" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

Kind from_last_token(std::string_view statement, std::string_view trimmed) {
  // A failure (an unterminated string, say) leaves the tokens read before it, which is what we want.
  std::vector<SqlToken> tokens = tokenize_sql(trimmed).tokens;
  // Comments are whitespace tokens too, so after this `last` and `before` are real neighbours. It
  // has to happen before the pointers into the vector are taken.
  std::erase_if(tokens, [](const SqlToken& t) { return t.kind == SqlTokenKind::Whitespace; });
  if (tokens.empty()) return Kind::Nothing;
  const SqlToken& last = tokens.back();
  const SqlToken* before = tokens.size() >= 2 ? &tokens[tokens.size() - 2] : nullptr;
  switch (last.kind) {
    case SqlTokenKind::Word:
      if (!last.keyword.empty()) return after_keyword(last, before);
      // A word right after a name (after a closing quote, say) is no new clause; after AS an alias is typed.
      if (trimmed.size() == statement.size()) return Kind::Nothing;
      return before && before->is_keyword("AS") ? Kind::Nothing : Kind::Keywords;
    // "a = " is followed by a column; arithmetic such as "a + " offers nothing.
    case SqlTokenKind::Operator: return is_comparison(last.value) ? Kind::Columns : Kind::Nothing;
    case SqlTokenKind::LeftParen: return Kind::Columns;
    case SqlTokenKind::Comma: return after_comma(tokens);
    default: return Kind::Nothing;
  }
}

}  // namespace

bool is_word_delimiter(char32_t c) {
  constexpr std::string_view delimiters = "!\"'()+,-./;<=>";
  // The range test must come before the narrowing to char: U+0128 would otherwise be cut to 0x28
  // and pass for "(".
  return c < 0x80 && delimiters.find(char(c)) != std::string_view::npos;
}

WordAtCursor locate_word(std::string_view text, std::size_t cursor) {
  WordAtCursor w;
  // Only text before the cursor counts. In "SELECT name" with the cursor at 9, start is 7, the
  // word is "na" and char_count is 2; the "me" behind the cursor is ignored.
  w.cursor = kit::byte_offset_of_char(text, cursor);
  w.start = after_last(text, w.cursor, [](char32_t c) { return is_white_space(c) || is_word_delimiter(c); });
  w.word = text.substr(w.start, w.cursor - w.start);
  w.char_count = kit::char_count(w.word);
  return w;
}

CompletionContext extract_context(std::string_view statement, std::string_view word) {
  std::string_view trimmed = trim_end(statement);
  // Nothing but white space precedes the word, so a statement is just beginning and only keywords
  // fit.
  if (trimmed.empty()) return {word.empty() ? Kind::Nothing : Kind::Keywords, {}};
  if (trimmed.back() == '.') {
    std::string_view before = trimmed.substr(0, trimmed.size() - 1);
    // Periods do not break the name here, so "WHERE main.t." yields the table "main.t". When a
    // delimiter or white space stands right before the period, start equals the size and the token
    // path below answers Nothing.
    std::size_t start = after_last(before, before.size(),
                                   [](char32_t c) { return is_white_space(c) || (is_word_delimiter(c) && c != '.'); });
    if (start < before.size()) return {Kind::TableColumns, std::string(before.substr(start))};
  }
  return {from_last_token(statement, trimmed), {}};
}

const CompletionTable* CompletionCatalogue::find(std::string_view name) const {
  auto it = std::find_if(tables.begin(), tables.end(), [&](const CompletionTable& t) { return t.name == name; });
  return it == tables.end() ? nullptr : &*it;
}

std::vector<std::string> build_column_list(const std::vector<std::string>* frame_columns,
                                           const CompletionCatalogue& catalogue) {
  std::vector<std::string> out;
  // The views refer to the input strings, not to those in `out`, whose characters may move when
  // the vector grows.
  std::unordered_set<std::string_view> seen;
  auto add = [&](const std::vector<std::string>& names) {
    for (const std::string& name : names)
      if (seen.insert(name).second) out.push_back(name);
  };
  if (frame_columns) add(*frame_columns);
  for (const CompletionTable& table : catalogue.tables) add(table.columns);
  return out;
}

// The prefix is joined on only to decide the context; offsets in `word` still refer to `text`
// alone. With prefix "SELECT * FROM t WHERE " and text "na", the statement ends in WHERE and the
// context is Columns.
CompletionRequest completion_request(std::string_view text, std::size_t cursor, std::string_view prefix) {
  CompletionRequest r;
  r.word = locate_word(text, cursor);
  std::string statement;
  statement.reserve(prefix.size() + r.word.start);
  statement.append(prefix).append(text.substr(0, r.word.start));
  r.context = extract_context(statement, r.word.word);
  return r;
}

// Has to agree with the branches of collect_candidates that call `read`; a change to one needs the
// same change in the other.
bool reads_catalogue(const CompletionRequest& request, bool has_frame) {
  if (request.word.word.empty()) return false;
  switch (request.context.kind) {
    case Kind::Tables: return true;
    case Kind::TableColumns: return !(has_frame && request.context.table == "_");
    default: return false;
  }
}

std::vector<std::string> names_completing(std::span<const std::string> names, std::string_view word) {
  return completing(names, word);
}
std::vector<std::string> names_completing(std::span<const std::string_view> names, std::string_view word) {
  return completing(names, word);
}

std::vector<std::string> collect_candidates(const CompletionRequest& request, const CompletionSources& sources) {
  std::string_view word = request.word.word;
  // Every name begins with the empty word, so without this the whole source would be listed before
  // a character is typed.
  if (word.empty()) return {};
  // Deferred so that contexts answered from the column list, the keywords or the frame never call
  // the reader. With no reader set, the catalogue is empty and yields no names.
  auto read = [&] { return sources.read_catalogue ? sources.read_catalogue() : CompletionCatalogue{}; };
  switch (request.context.kind) {
    case Kind::Columns: return names_completing(sources.column_list, word);
    case Kind::Keywords: return names_completing(completion_keywords, word);
    case Kind::TableColumns: {
      // "_" stands for the current frame when there is one; without a frame it is looked up like
      // any other table name.
      if (sources.frame_columns && request.context.table == "_") return names_completing(*sources.frame_columns, word);
      CompletionCatalogue catalogue = read();
      const CompletionTable* table = catalogue.find(request.context.table);
      return table ? names_completing(table->columns, word) : std::vector<std::string>{};
    }
    case Kind::Tables: {
      // Must stay alive until names_completing returns, because `names` holds views into it; the
      // result itself holds copies.
      CompletionCatalogue catalogue = read();
      std::vector<std::string_view> names;
      names.reserve(catalogue.tables.size());
      for (const CompletionTable& t : catalogue.tables) names.push_back(t.name);
      return names_completing(names, word);
    }
    case Kind::Nothing: break;
  }
  return {};
}

std::vector<std::string> sql_suggestions(std::string_view text, std::size_t cursor, const CompletionSources& sources) {
  return collect_candidates(completion_request(text, cursor, sources.prefix), sources);
}

}  // namespace velmor::sql_completion
