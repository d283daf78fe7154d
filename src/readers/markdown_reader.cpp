/*
 * Prepares the document's table lines, runs md4c over the result and turns each pipe table it
 * finds into a frame. The parser's callbacks share one Collector: text gathers in a cell, cells in
 * the headers or a row, rows in the current table, and the table is kept or dropped at its end
 * event. Character references are decoded on the way, named ones through gumbo. Cell text is
 * charged to a budget, and a failed charge stops the parse through a nonzero callback return.
 */
#include "readers/markdown_reader.hpp"

#include <gumbo.h>
#include <md4c.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "readers/input_bytes.hpp"
#include "readers/markdown_table_lines.hpp"
#include "readers/text_frame.hpp"
#include "util/unicode.hpp"

namespace velmor::readers {

namespace {

// A table is one only when its delimiter row has as many cells as its header row; the parser itself takes
// the delimiter row's count and cuts or pads the header. `at` points into the header row.
bool header_matches_delimiter(std::string_view text, const char* at) {
  std::size_t pos = static_cast<std::size_t>(at - text.data());
  std::size_t start = text.rfind('\n', pos);
  start = start == std::string_view::npos ? 0 : start + 1;
  std::size_t end = text.find('\n', pos);
  // With no line after the header there is nothing to compare, so the table stands as the parser
  // gave it.
  if (end == std::string_view::npos) return true;
  std::size_t next_end = text.find('\n', end + 1);
  std::string_view header = text.substr(start, end - start);
  std::string_view delimiter = text.substr(end + 1, next_end == std::string_view::npos ? next_end : next_end - end - 1);
  // Container markers (block quotes, list indentation) come before the delimiter row's first table character.
  std::size_t prefix = delimiter.find_first_of("|-:");
  // The delimiter row's prefix length is cut from both lines: for "- | a | b |" over "  |---|---|"
  // it is 2, which drops the list marker from the header and leaves two cells on each side.
  if (prefix == std::string_view::npos || prefix > header.size()) return true;
  return row_cell_count(header.substr(prefix)) == row_cell_count(delimiter.substr(prefix));
}

// The collection state while the parser's events arrive.
struct Collector {
  Collector(std::string_view document, std::size_t least_budget)
      : text(document), budget(document.size(), least_budget) {}

  std::string_view text;
  const char* header_at = nullptr;  // the first text of the header row that points into the document

  std::vector<MarkdownTable> tables;
  MarkdownTable current;
  std::vector<std::string> row;
  std::string cell;
  std::string code;  // of the code span being read in a cell
  bool in_head = false;
  bool in_cell = false;
  bool in_code = false;
  CellBudget budget;
  // Callbacks can only return an int, so the error itself waits here until md_parse has returned.
  std::optional<Error> failed;
  // Each distinct reference is decoded once; the transparent comparator lets a view be looked up
  // without building a string.
  std::map<std::string, std::string, std::less<>> entities;

  int enter(MD_BLOCKTYPE type) {
    switch (type) {
      case MD_BLOCK_TABLE:
        current = {};
        header_at = nullptr;
        break;
      case MD_BLOCK_THEAD: in_head = true; break;
      case MD_BLOCK_TR: row.clear(); break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD:
        cell.clear();
        in_cell = true;
        break;
      default: break;
    }
    return 0;
  }

  int leave(MD_BLOCKTYPE type) {
    switch (type) {
      case MD_BLOCK_TABLE:
        // Without a header text inside the document there is no line to locate, and the table is
        // kept unchecked.
        if (!header_at || header_matches_delimiter(text, header_at)) tables.push_back(std::move(current));
        break;
      case MD_BLOCK_THEAD: in_head = false; break;
      case MD_BLOCK_TR:
        // Header cells went straight to current.headers, so only body rows are stored here.
        if (!in_head) current.rows.push_back(std::move(row));
        row.clear();
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD: return end_cell();
      default: break;
    }
    return 0;
  }

  int end_cell() {
    std::string trimmed(unicode::trim_white_space(cell));
    in_cell = false;
    if (auto charged = budget.charge(trimmed.size()); !charged.ok()) {
      failed = std::move(charged).error();
      return 1;
    }
    (in_head ? current.headers : row).push_back(std::move(trimmed));
    return 0;
  }

  void add_text(MD_TEXTTYPE type, std::string_view piece) {
    if (!in_cell) return;
    // A piece may be a string of the parser's own; only a pointer into `text` gives
    // header_matches_delimiter a valid offset.
    if (in_head && !header_at && piece.data() >= text.data() && piece.data() < text.data() + text.size())
      header_at = piece.data();
    switch (type) {
      case MD_TEXT_NORMAL: cell += piece; break;
      // Code is held apart until its span ends, because pipes are unescaped only there, over the
      // whole span: a\|b in backticks becomes a|b.
      case MD_TEXT_CODE: (in_code ? code : cell) += piece; break;
      case MD_TEXT_NULLCHAR: cell += "\xEF\xBF\xBD"; break;
      case MD_TEXT_BR:
      case MD_TEXT_SOFTBR: cell += ' '; break;
      case MD_TEXT_ENTITY: cell += entity(piece); break;
      default: break;  // inline HTML adds nothing
    }
  }

  void enter_span(MD_SPANTYPE type) {
    if (type != MD_SPAN_CODE || !in_cell) return;
    in_code = true;
    code.clear();
  }

  void leave_span(MD_SPANTYPE type) {
    if (type != MD_SPAN_CODE || !in_code) return;
    in_code = false;
    cell += unescape_cell_pipes(code);
  }

  const std::string& entity(std::string_view reference) {
    auto it = entities.find(reference);
    if (it == entities.end()) it = entities.emplace(std::string(reference), decode_entity(reference)).first;
    return it->second;
  }
};

Collector& state(void* userdata) { return *static_cast<Collector*>(userdata); }

std::string named_entity(std::string_view reference) {
  // The HTML parser knows every named reference: let it decode this one alone.
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, reference.data(), reference.size());
  if (!output) return std::string(reference);
  std::string text;
  const GumboNode* body = output->root;
  // The root is the html element; its two children are head and body, and the decoded text lies in
  // the second.
  const GumboVector& children = body->v.element.children;
  if (children.length == 2) {
    const auto* b = static_cast<const GumboNode*>(children.data[1]);
    for (unsigned i = 0; i < b->v.element.children.length; ++i) {
      const auto* node = static_cast<const GumboNode*>(b->v.element.children.data[i]);
      if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) text += node->v.text.text;
    }
  }
  // The nodes own their strings, so `text` must be filled before this call.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  // A reference decodes to one or two characters; more means only a prefix was a name ("&notit;").
  if (text.empty() || unicode::count_chars(text) > 2) return std::string(reference);
  return text;
}

}  // namespace

std::string decode_entity(std::string_view reference) {
  // Three characters at least leave `body` non-empty, which the front() below relies on.
  if (reference.size() < 3 || reference.front() != '&' || reference.back() != ';') return std::string(reference);
  std::string_view body = reference.substr(1, reference.size() - 2);
  if (body.front() != '#') return named_entity(reference);
  body.remove_prefix(1);
  int base = 10;
  if (!body.empty() && (body.front() == 'x' || body.front() == 'X')) {
    base = 16;
    body.remove_prefix(1);
  }
  std::uint32_t code = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), code, base);
  // No digits ("&#;", "&#x;") or a stray character ("&#12a;") leaves the reference as written.
  if (body.empty() || end != body.data() + body.size()) return std::string(reference);
  // On overflow from_chars still consumes all the digits, so a number too large for 32 bits gets
  // here and, like "&#0;", becomes U+FFFD. "&#x1F600;" passes with code 0x1F600.
  if (ec != std::errc() || code == 0) code = 0xFFFD;
  std::string out;
  unicode::append_utf8(out, static_cast<char32_t>(code));
  return out;
}

Result<std::vector<MarkdownTable>> collect_markdown_tables(std::string_view original, std::size_t least_budget) {
  // `prepared` must outlive the parse: the parser and the collector both read it through `text`,
  // and header_at points into it. The finished tables own their strings.
  std::optional<std::string> prepared = prepare_table_lines(original);
  std::string_view text = prepared ? std::string_view(*prepared) : original;
  if (text.size() > std::numeric_limits<MD_SIZE>::max())
    return Error("the Markdown document is 4 GiB or larger, more than the Markdown parser can hold");
  Collector collector(text, least_budget);
  // Zeroed, since md4c expects abi_version 0 and null for the callbacks not set.
  MD_PARSER parser{};
  parser.flags = MD_FLAG_TABLES;
  parser.enter_block = [](MD_BLOCKTYPE type, void*, void* user) { return state(user).enter(type); };
  parser.leave_block = [](MD_BLOCKTYPE type, void*, void* user) { return state(user).leave(type); };
  // The span handlers return nothing; the comma supplies the 0 that lets parsing go on.
  parser.enter_span = [](MD_SPANTYPE type, void*, void* user) { return state(user).enter_span(type), 0; };
  parser.leave_span = [](MD_SPANTYPE type, void*, void* user) { return state(user).leave_span(type), 0; };
  parser.text = [](MD_TEXTTYPE type, const MD_CHAR* piece, MD_SIZE size, void* user) {
    state(user).add_text(type, std::string_view(piece, size));
    return 0;
  };
  int rc = md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &collector);
  // Checked before `rc`, which is nonzero after a failed charge too and would be reported as lack
  // of memory.
  if (collector.failed) return std::move(*collector.failed);
  if (rc != 0) return Error("the Markdown parser ran out of memory");
  return std::move(collector.tables);
}

Result<NamedFrames> MarkdownToDataFrame::read(ReaderInput input) const {
  auto text = InputBytes::read_text(input);
  if (!text.ok()) return std::move(text).error();
  auto tables = collect_markdown_tables(text->bytes());
  if (!tables.ok()) return std::move(tables).error();
  return numbered_frames("markdown_table_", *tables,
                         [](MarkdownTable& t) { return rows_to_frame(unique_header_names(t.headers), t.rows); });
}

}  // namespace velmor::readers
