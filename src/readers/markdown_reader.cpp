#include "readers/markdown_reader.hpp"

#include <gumbo.h>
#include <md4c.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "readers/input_bytes.hpp"
#include "readers/text_frame.hpp"
#include "util/unicode.hpp"

namespace velmor::readers {

namespace {

// The cells of one table row line as the table extension splits it: at pipes not escaped by a backslash,
// a leading and a trailing pipe left out.
std::size_t row_cells(std::string_view line) {
  line = unicode::trim_white_space(line);
  if (line.starts_with('|')) line.remove_prefix(1);
  if (line.ends_with('|') && !line.ends_with("\\|")) line.remove_suffix(1);
  std::size_t cells = 1;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '|' && (i == 0 || line[i - 1] != '\\')) ++cells;
  return cells;
}

// A table is one only when its delimiter row has as many cells as its header row; the parser itself takes
// the delimiter row's count and cuts or pads the header. `at` points into the header row.
bool header_matches_delimiter(std::string_view text, const char* at) {
  std::size_t pos = static_cast<std::size_t>(at - text.data());
  std::size_t start = text.rfind('\n', pos);
  start = start == std::string_view::npos ? 0 : start + 1;
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) return true;
  std::size_t next_end = text.find('\n', end + 1);
  std::string_view header = text.substr(start, end - start);
  std::string_view delimiter = text.substr(end + 1, next_end == std::string_view::npos ? next_end : next_end - end - 1);
  // Container markers (block quotes, list indentation) come before the delimiter row's first table character.
  std::size_t prefix = delimiter.find_first_of("|-:");
  if (prefix == std::string_view::npos || prefix > header.size()) return true;
  return row_cells(header.substr(prefix)) == row_cells(delimiter.substr(prefix));
}

// The delimiter row of a table, after any block-quote markers and indentation: cells of dashes with optional
// colons, split by pipes, at least one pipe in the line.
bool is_delimiter_row(std::string_view line) {
  std::size_t i = line.find_first_not_of(" \t>");
  if (i == std::string_view::npos) return false;
  bool pipe = false, dash = false;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == '|') pipe = true;
    else if (c == '-') dash = true;
    else if (c != ':' && c != ' ' && c != '\t' && c != '\r') return false;
  }
  return pipe && dash;
}

// The parser wants three dashes in every delimiter cell where the table rules ask for one: widen shorter runs
// ("|-|:-:|" becomes "|---|:---:|"). Only delimiter rows change, and they hold no cell text.
std::optional<std::string> widen_delimiter_rows(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (is_delimiter_row(line)) {
      std::string widened;
      for (std::size_t i = 0; i < line.size();) {
        std::size_t run = line.find_first_not_of('-', i) == std::string_view::npos ? line.size() - i
                                                                                    : line.find_first_not_of('-', i) - i;
        if (run == 0) {
          widened += line[i++];
          continue;
        }
        widened.append(std::max<std::size_t>(run, 3), '-');
        i += run;
      }
      if (widened.size() != line.size()) {
        if (!out) out.emplace();
        out->append(text.substr(copied, start - copied)).append(widened);
        copied = end;
      }
    }
    start = end + 1;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

// The collection state while the parser's events arrive.
struct Collector {
  Collector(std::string_view document) : text(document), budget(document.size()) {}

  std::string_view text;
  const char* header_at = nullptr;  // the first text of the header row that points into the document

  std::vector<MarkdownTable> tables;
  MarkdownTable current;
  std::vector<std::string> row;
  std::string cell;
  bool in_head = false;
  bool in_cell = false;
  CellBudget budget;
  std::optional<Error> failed;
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
        if (!header_at || header_matches_delimiter(text, header_at)) tables.push_back(std::move(current));
        break;
      case MD_BLOCK_THEAD: in_head = false; break;
      case MD_BLOCK_TR:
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
    if (in_head && !header_at && piece.data() >= text.data() && piece.data() < text.data() + text.size())
      header_at = piece.data();
    switch (type) {
      case MD_TEXT_NORMAL:
      case MD_TEXT_CODE: cell += piece; break;
      case MD_TEXT_NULLCHAR: cell += "\xEF\xBF\xBD"; break;
      case MD_TEXT_BR:
      case MD_TEXT_SOFTBR: cell += ' '; break;
      case MD_TEXT_ENTITY: cell += entity(piece); break;
      default: break;  // inline HTML adds nothing
    }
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
  const GumboVector& children = body->v.element.children;
  if (children.length == 2) {
    const auto* b = static_cast<const GumboNode*>(children.data[1]);
    for (unsigned i = 0; i < b->v.element.children.length; ++i) {
      const auto* node = static_cast<const GumboNode*>(b->v.element.children.data[i]);
      if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) text += node->v.text.text;
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  // A reference decodes to one or two characters; more means only a prefix was a name ("&notit;").
  if (text.empty() || unicode::count_chars(text) > 2) return std::string(reference);
  return text;
}

}  // namespace

std::string decode_entity(std::string_view reference) {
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
  if (body.empty() || end != body.data() + body.size()) return std::string(reference);
  if (ec != std::errc() || code == 0) code = 0xFFFD;
  std::string out;
  unicode::append_utf8(out, static_cast<char32_t>(code));
  return out;
}

Result<std::vector<MarkdownTable>> collect_markdown_tables(std::string_view original) {
  std::optional<std::string> widened = widen_delimiter_rows(original);
  std::string_view text = widened ? std::string_view(*widened) : original;
  if (text.size() > std::numeric_limits<MD_SIZE>::max())
    return Error("the Markdown document is 4 GiB or larger, more than the Markdown parser can hold");
  Collector collector(text);
  MD_PARSER parser{};
  parser.flags = MD_FLAG_TABLES;
  parser.enter_block = [](MD_BLOCKTYPE type, void*, void* user) { return state(user).enter(type); };
  parser.leave_block = [](MD_BLOCKTYPE type, void*, void* user) { return state(user).leave(type); };
  parser.enter_span = [](MD_SPANTYPE, void*, void*) { return 0; };
  parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
  parser.text = [](MD_TEXTTYPE type, const MD_CHAR* piece, MD_SIZE size, void* user) {
    state(user).add_text(type, std::string_view(piece, size));
    return 0;
  };
  int rc = md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &collector);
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
