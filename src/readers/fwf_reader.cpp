#include "readers/fwf_reader.hpp"

#include <string>

#include "iters/enumerate_names.hpp"
#include "readers/input_bytes.hpp"
#include "readers/text_frame.hpp"
#include "readers/text_lines.hpp"
#include "util/unicode.hpp"

namespace velmor::readers {

namespace {

// Intersects `common` (per position: blank in every line so far) with one trimmed line's blanks.
void intersect_blanks(std::string_view line, std::vector<char>& common, std::vector<char>& scratch, bool first) {
  whitespace_positions(line, scratch);
  if (first) {
    common = scratch;
    return;
  }
  if (scratch.size() < common.size()) common.resize(scratch.size());
  for (std::size_t p = 0; p < common.size(); ++p) common[p] &= scratch[p];
}

}  // namespace

const char* refusal_text(LineRefusal refusal) {
  return refusal == LineRefusal::EmptyLine ? "Empty line" : "Width Missmatch";
}

void whitespace_positions(std::string_view line, std::vector<char>& flags) {
  flags.clear();
  for (std::size_t i = 0; i < line.size();) {
    std::size_t blank = unicode::white_space_at(line, i);
    flags.push_back(blank != 0);
    i += blank ? blank : unicode::sequence_length(static_cast<unsigned char>(line[i]));
  }
}

std::vector<std::size_t> detect_widths(std::string_view text) {
  std::vector<char> common, scratch;
  std::size_t longest = 0;
  bool any = false;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = unicode::trim_white_space(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    intersect_blanks(line, common, scratch, !any);
    longest = std::max(longest, scratch.size());
    any = true;
  }
  std::vector<std::size_t> widths;
  if (!any) return widths;
  std::vector<std::size_t> points;
  for (std::size_t p = 0; p < common.size(); ++p)
    if (common[p]) points.push_back(p);
  points.push_back(longest);
  std::size_t begin = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (points[i + 1] - points[i] > 1) {
      widths.push_back(points[i] - begin);
      begin = points[i] + 1;
    }
  }
  widths.push_back(points.back() - begin);
  return widths;
}

std::optional<LineRefusal> split_fixed_width(std::string_view line, std::span<const std::size_t> widths,
                                             std::size_t separator_length, bool flexible_width,
                                             std::vector<std::string_view>& fields) {
  fields.clear();
  if (line.empty()) return LineRefusal::EmptyLine;
  const std::size_t n = line.size();
  auto step = [&](std::size_t at) { return at + unicode::sequence_length(static_cast<unsigned char>(line[at])); };
  std::size_t p = 0;
  for (std::size_t width : widths) {
    std::size_t q = p, taken = 0;
    while (taken < width && q < n) {
      q = step(q);
      ++taken;
    }
    if (taken < width) {
      if (!flexible_width) return LineRefusal::WidthMismatch;
      fields.push_back(line.substr(p));
      p = n;
    } else if (q >= n) {
      fields.push_back(line.substr(p));
      p = n;
    } else {
      fields.push_back(line.substr(p, q - p));
      p = q;
      for (std::size_t s = 0; s < separator_length && p < n; ++s) p = step(p);
    }
  }
  return std::nullopt;
}

Result<TextTable> parse_fixed_width(std::string_view text, const FwfLayout& layout) {
  std::vector<std::size_t> detected;
  std::span<const std::size_t> widths = layout.widths;
  if (widths.empty()) {
    detected = detect_widths(text);
    widths = detected;
  }
  LineCursor lines(text);
  std::string_view line;
  std::vector<std::string_view> fields;
  std::vector<std::string> names;
  if (layout.has_header) {
    if (!lines.next(line)) return Error(refusal_text(LineRefusal::EmptyLine));
    if (auto refused = split_fixed_width(line, widths, layout.separator_length, layout.flexible_width, fields))
      return Error(refusal_text(*refused));
    iters::UniqueNames chosen;
    for (auto field : fields) names.push_back(chosen.take(unicode::trim_white_space(field)));
  } else {
    for (std::size_t k = 1; k <= widths.size(); ++k) names.push_back("column_" + std::to_string(k));
  }
  std::size_t expected = count_lines(text);
  VELMOR_TRY(check_cell_count(widths.size(), expected, text.size()));
  TextTable table;
  table.columns.resize(widths.size());
  for (auto& column : table.columns) column.reserve(expected);
  while (lines.next(line)) {
    if (split_fixed_width(line, widths, layout.separator_length, layout.flexible_width, fields)) continue;
    for (std::size_t k = 0; k < fields.size(); ++k)
      table.columns[k].push_back(text_cell(unicode::trim_white_space(fields[k])));
    ++table.height;
  }
  if (table.height == 0 || widths.empty()) return TextTable{};
  table.names = std::move(names);
  return table;
}

Result<NamedFrames> FwfToDataFrame::read(ReaderInput input) const {
  auto text = InputBytes::read_text(input);
  if (!text.ok()) return std::move(text).error();
  auto table = parse_fixed_width(text->bytes(), {widths, has_header, separator_length, flexible_width});
  if (!table.ok()) return std::move(table).error();
  return single_frame(input, text_table_to_frame(std::move(*table)));
}

}  // namespace velmor::readers
