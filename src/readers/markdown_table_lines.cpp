#include "readers/markdown_table_lines.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "util/unicode.hpp"

namespace velmor::readers {

namespace {

bool escaped_at(std::string_view line, std::size_t i) {
  std::size_t backslashes = 0;
  while (backslashes < i && line[i - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// Positions of the pipes that end cells.
std::vector<std::size_t> cell_pipes(std::string_view line) {
  std::vector<std::size_t> pipes;
  for (std::size_t i = line.find('|'); i != std::string_view::npos; i = line.find('|', i + 1))
    if (!escaped_at(line, i)) pipes.push_back(i);
  return pipes;
}

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

std::size_t run_length(std::string_view s, std::size_t at) {
  std::size_t end = s.find_first_not_of('`', at);
  return (end == std::string_view::npos ? s.size() : end) - at;
}

// Backtick runs paired as CommonMark pairs them: an opening run closes at the next run of the same length
// (backslashes are literal inside), a run without one is literal text. Spans and literal runs as [start, end).
struct BacktickRuns {
  std::vector<std::pair<std::size_t, std::size_t>> spans, literal;
};

// Each run's closer is found through the runs of its length in order, with one cursor per length that only
// moves forward, so that many unclosed runs of different lengths take linear time, not quadratic.
BacktickRuns pair_backticks(std::string_view s) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // every maximal run: start, length
  std::map<std::size_t, std::pair<std::vector<std::size_t>, std::size_t>> by_length;  // run indexes, cursor
  for (std::size_t i = s.find('`'); i != std::string_view::npos; i = s.find('`', i)) {
    std::size_t n = run_length(s, i);
    by_length[n].first.push_back(runs.size());
    runs.emplace_back(i, n);
    i += n;
  }
  BacktickRuns paired;
  std::size_t run = 0;  // the run holding or following position i
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\\' && i + 1 < s.size() && is_ascii_punctuation(s[i + 1])) {
      i += 2;
      continue;
    }
    if (s[i] != '`') {
      ++i;
      continue;
    }
    while (runs[run].first + runs[run].second <= i) ++run;
    std::size_t n = runs[run].first + runs[run].second - i;  // an escaped first backtick shortens the run
    auto found = by_length.find(n);
    std::optional<std::size_t> close;
    if (found != by_length.end()) {
      auto& [indexes, cursor] = found->second;
      while (cursor < indexes.size() && indexes[cursor] <= run) ++cursor;
      if (cursor < indexes.size()) close = indexes[cursor];
    }
    if (close) {
      std::size_t end = runs[*close].first + n;
      paired.spans.emplace_back(i, end);
      i = end;
    } else {
      paired.literal.emplace_back(i, i + n);
      i += n;
    }
  }
  return paired;
}

// The cell text with each backtick of a run that opens no code span in it escaped.
void append_cell_escaping_literal_runs(std::string& out, std::string_view cell) {
  std::size_t copied = 0;
  for (auto [start, end] : pair_backticks(cell).literal) {
    out.append(cell.substr(copied, start - copied));
    for (std::size_t k = start; k < end; ++k) out += "\\`";
    copied = end;
  }
  out.append(cell.substr(copied));
}

// A line whose code spans, paired over the whole line as the parser pairs them, would run across a cell
// boundary: the same line with each cell's unpaired backticks escaped. Nothing for any other line.
std::optional<std::string> detach_code_spans(std::string_view line) {
  if (line.find('`') == std::string_view::npos) return std::nullopt;
  std::vector<std::size_t> pipes = cell_pipes(line);
  if (pipes.empty()) return std::nullopt;
  auto crosses = [&](const std::pair<std::size_t, std::size_t>& span) {
    auto pipe = std::lower_bound(pipes.begin(), pipes.end(), span.first);
    return pipe != pipes.end() && *pipe < span.second;
  };
  auto spans = pair_backticks(line).spans;
  if (std::none_of(spans.begin(), spans.end(), crosses)) return std::nullopt;
  std::string out;
  out.reserve(line.size() + 8);
  std::size_t start = 0;
  for (std::size_t pipe : pipes) {
    append_cell_escaping_literal_runs(out, line.substr(start, pipe - start));
    out += '|';
    start = pipe + 1;
  }
  append_cell_escaping_literal_runs(out, line.substr(start));
  return out;
}

// The delimiter row of a table, after any block-quote markers and indentation: cells of dashes with optional
// colons, split by pipes, at least one pipe in the line.
bool is_delimiter_row(std::string_view line) {
  std::size_t i = line.find_first_not_of(" \t>");
  if (i == std::string_view::npos) return false;
  bool pipe = false, dash = false;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == '|')
      pipe = true;
    else if (c == '-')
      dash = true;
    else if (c != ':' && c != ' ' && c != '\t' && c != '\r')
      return false;
  }
  return pipe && dash;
}

// Only delimiter rows change, and they hold no cell text.
std::optional<std::string> widen_delimiter_row(std::string_view line) {
  std::string widened;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t end = std::min(line.find_first_not_of('-', i), line.size());
    if (end == i) {
      widened += line[i++];
      continue;
    }
    widened.append(std::max<std::size_t>(end - i, 3), '-');
    i = end;
  }
  if (widened.size() == line.size()) return std::nullopt;
  return widened;
}

}  // namespace

std::size_t row_cell_count(std::string_view line) {
  line = unicode::trim_white_space(line);
  std::vector<std::size_t> pipes = cell_pipes(line);
  std::size_t cells = pipes.size() + 1;
  if (!pipes.empty() && pipes.front() == 0) --cells;
  if (!pipes.empty() && pipes.back() == line.size() - 1 && line.size() > 1) --cells;
  return cells;
}

std::optional<std::string> prepare_table_lines(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    auto rewritten = is_delimiter_row(line) ? widen_delimiter_row(line) : detach_code_spans(line);
    if (rewritten) {
      if (!out) out.emplace();
      out->append(text.substr(copied, start - copied)).append(*rewritten);
      copied = end;
    }
    start = end + 1;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

std::string unescape_cell_pipes(std::string_view code) {
  std::string out;
  out.reserve(code.size());
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '\\' && i + 1 < code.size() && code[i + 1] == '|') ++i;
    out += code[i];
  }
  return out;
}

}  // namespace velmor::readers
