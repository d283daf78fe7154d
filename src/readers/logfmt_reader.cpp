#include "readers/logfmt_reader.hpp"

#include <tbb/parallel_for.h>

#include <unordered_map>
#include <utility>

#include "readers/input_bytes.hpp"
#include "readers/text_frame.hpp"
#include "readers/text_lines.hpp"
#include "util/unicode.hpp"

namespace velmor::readers {

namespace {

std::size_t char_at(std::string_view s, std::size_t i) {
  return unicode::sequence_length(static_cast<unsigned char>(s[i]));
}

// The end of a quoted value opened at `open`, or npos when the line ends first (also right after a backslash).
std::size_t closing_quote(std::string_view line, std::size_t open) {
  for (std::size_t i = open + 1; i < line.size();) {
    if (line[i] == '\\') {
      if (i + 1 >= line.size()) return std::string_view::npos;
      i += 1 + char_at(line, i + 1);
    } else if (line[i] == '"') {
      return i;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

// Where the run of non-white-space characters from `i` ends; `stop_at_equals` also ends it at "=".
std::size_t word_end(std::string_view line, std::size_t i, bool stop_at_equals) {
  while (i < line.size() && !(stop_at_equals && line[i] == '=') && unicode::white_space_at(line, i) == 0)
    i += char_at(line, i);
  return i;
}

// Maps keys to their column, guessing from the key order of the line before (most logs repeat it).
class KeyIndex {
public:
  explicit KeyIndex(LogfmtTable& table) : table_(table) {}

  std::size_t column_of(std::string_view key, std::size_t position) {
    if (position < previous_.size() && table_.keys[previous_[position]] == key) return remember(previous_[position]);
    auto [it, fresh] = index_.try_emplace(key, table_.keys.size());
    if (fresh) {
      table_.keys.push_back(key);
      table_.cells.emplace_back();
    }
    return remember(it->second);
  }
  void end_line() { previous_.swap(current_), current_.clear(); }

private:
  std::size_t remember(std::size_t column) {
    current_.push_back(column);
    return column;
  }
  LogfmtTable& table_;
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<std::size_t> previous_, current_;
};

}  // namespace

void logfmt_pairs(std::string_view line, std::vector<LogfmtPair>& pairs) {
  pairs.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::size_t blank = unicode::white_space_at(line, i)) {
      i += blank;
      continue;
    }
    std::size_t key_end = word_end(line, i + char_at(line, i), true);
    std::string_view key = line.substr(i, key_end - i);
    if (key_end >= line.size() || line[key_end] != '=') {  // a bare word
      i = key_end;
      continue;
    }
    std::size_t v = key_end + 1;
    if (v >= line.size() || unicode::white_space_at(line, v) != 0) {
      pairs.push_back({key, text_cell(line.substr(v, 0))});
      i = v;
    } else if (line[v] == '"') {
      std::size_t close = closing_quote(line, v);
      if (close == std::string_view::npos) return;
      pairs.push_back({key, text_cell(line.substr(v + 1, close - v - 1))});
      i = close + 1;
    } else {
      std::size_t end = word_end(line, v, false);
      pairs.push_back({key, line.substr(v, end - v)});
      i = end;
    }
  }
}

namespace {

// The pairs of one piece of the log, rows counted from the piece's first line.
LogfmtTable parse_piece(std::string_view piece) {
  LogfmtTable table;
  KeyIndex index(table);
  LineCursor lines(piece);
  std::string_view line;
  std::vector<LogfmtPair> pairs;
  for (; lines.next(line); ++table.height) {
    logfmt_pairs(line, pairs);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      auto& cells = table.cells[index.column_of(pairs[k].key, k)];
      if (!cells.empty() && cells.back().first == table.height)
        cells.back().second = pairs[k].value;
      else
        cells.emplace_back(table.height, pairs[k].value);
    }
    index.end_line();
  }
  return table;
}

}  // namespace

Result<LogfmtTable> parse_logfmt(std::string_view text) {
  auto pieces = line_pieces(text);
  std::vector<LogfmtTable> parts(pieces.size());
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t k) { parts[k] = parse_piece(pieces[k]); });
  // Keys in the order they first occur: the pieces' own orders, piece after piece.
  LogfmtTable table;
  std::unordered_map<std::string_view, std::size_t> columns;
  std::vector<std::vector<std::size_t>> column_of(parts.size());
  std::vector<std::size_t> first_row;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    first_row.push_back(std::exchange(table.height, table.height + parts[k].height));
    for (std::string_view key : parts[k].keys) {
      auto [it, fresh] = columns.try_emplace(key, table.keys.size());
      if (fresh) table.keys.push_back(key);
      column_of[k].push_back(it->second);
    }
  }
  if (table.keys.empty()) return LogfmtTable{};
  VELMOR_TRY(check_cell_count(table.keys.size(), table.height, text.size()));
  table.cells.resize(table.keys.size());
  // Each key's cells, piece after piece; a piece's list is released once copied, so memory stays level.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> sources(table.keys.size());  // (piece, local key)
  for (std::size_t k = 0; k < parts.size(); ++k)
    for (std::size_t local = 0; local < column_of[k].size(); ++local)
      sources[column_of[k][local]].emplace_back(k, local);
  tbb::parallel_for(std::size_t{0}, table.keys.size(), [&](std::size_t c) {
    auto& cells = table.cells[c];
    std::size_t total = 0;
    for (auto [k, local] : sources[c]) total += parts[k].cells[local].size();
    cells.reserve(total);
    for (auto [k, local] : sources[c]) {
      auto& from = parts[k].cells[local];
      for (const auto& [row, value] : from) cells.emplace_back(first_row[k] + row, value);
      std::vector<std::pair<std::size_t, TextCell>>().swap(from);
    }
  });
  return table;
}

Result<engine::Frame> logfmt_table_to_frame(const LogfmtTable& table) {
  std::vector<std::string> names(table.keys.begin(), table.keys.end());
  std::vector<bool> has_text(names.size(), true);  // a key exists only where a line gave it a value
  std::vector<std::size_t> next(names.size(), 0);  // per key: its first cell not yet set
  return build_text_frame(std::move(names), has_text, table.height,
                          [&](std::size_t first, std::size_t count, engine::FrameBuilder& builder) {
                            for (std::size_t k = 0; k < table.cells.size(); ++k) {
                              const auto& cells = table.cells[k];
                              std::size_t& i = next[k];
                              for (; i < cells.size() && cells[i].first < first + count; ++i)
                                builder.set_string(k, cells[i].first - first, cells[i].second);
                            }
                          });
}

Result<NamedFrames> LogfmtToDataFrame::read(ReaderInput input) const {
  auto text = InputBytes::read_text(input);
  if (!text.ok()) return std::move(text).error();
  auto table = parse_logfmt(text->bytes());
  if (!table.ok()) return std::move(table).error();
  return single_frame(input, logfmt_table_to_frame(*table));
}

}  // namespace velmor::readers
