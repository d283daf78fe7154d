/*
 * Splits fixed-width text into trimmed text columns, using given widths or ones detected from
 * positions that are blank in all non-blank lines. parse_fixed_width takes the header from the
 * front, splits pieces of the remaining text in parallel, and joins the partial columns by row
 * offset in their original order. Widths count characters, not bytes, with a shorter route for
 * ASCII lines. A line that does not fit is dropped among the data rows but is an error as the
 * header.
 */
#include "readers/fwf_reader.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <string>
#include <utility>

#include "iters/enumerate_names.hpp"
#include "readers/input_bytes.hpp"
#include "readers/text_frame.hpp"
#include "readers/text_lines.hpp"
#include "util/unicode.hpp"

namespace velmor::readers {

namespace {

// The positions blank in every non-blank line of a text (lines trimmed), and the longest such line.
struct BlankColumns {
  // One flag per character position, 0 or 1, no longer than the shortest line seen; longest keeps
  // the full extent for the last column. While any is false, no non-blank line was met and the
  // other members mean nothing.
  std::vector<char> common;
  std::size_t longest = 0;
  bool any = false;
};

BlankColumns blank_columns(std::string_view text) {
  BlankColumns out;
  std::vector<char> scratch;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = unicode::trim_white_space(text.substr(start, end - start));
    start = end + 1;
    // A blank line has no positions, so counting it would cut the common flags to nothing.
    if (line.empty()) continue;
    whitespace_positions(line, scratch);
    if (!out.any) {
      out.common = scratch;
    } else {
      // A position missing from a shorter line cannot be blank in all lines, so the flags shrink
      // to the shorter length before they are combined.
      if (scratch.size() < out.common.size()) out.common.resize(scratch.size());
      for (std::size_t p = 0; p < out.common.size(); ++p) out.common[p] &= scratch[p];
    }
    out.longest = std::max(out.longest, scratch.size());
    out.any = true;
  }
  return out;
}

// The data rows of one piece of the text, each field trimmed; refused lines left out.
TextTable piece_rows(std::string_view piece, std::span<const std::size_t> widths, const FwfLayout& layout) {
  TextTable table;
  table.columns.resize(widths.size());
  LineCursor lines(piece);
  std::string_view line;
  std::vector<std::string_view> fields;
  while (lines.next(line)) {
    // An accepted line yields exactly one field per width, which keeps the columns equally long. A
    // refused one may leave some fields behind, but they are not used and the next split clears
    // them.
    if (split_fixed_width(line, widths, layout.separator_length, layout.flexible_width, fields)) continue;
    for (std::size_t k = 0; k < fields.size(); ++k)
      table.columns[k].push_back(text_cell(unicode::trim_white_space(fields[k])));
    ++table.height;
  }
  return table;
}

// The same rule when characters are bytes.
std::optional<LineRefusal> split_ascii(std::string_view line, std::span<const std::size_t> widths,
                                       std::size_t separator_length, bool flexible_width,
                                       std::vector<std::string_view>& fields) {
  // With widths 3 and 3 and a separator of 1, "abc def" gives "abc", moves p to 4 and takes "def".
  // Characters past the last width are ignored. The caller has already cleared the fields.
  const std::size_t n = line.size();
  std::size_t p = 0;
  for (std::size_t width : widths) {
    std::size_t rest = n - p;
    if (rest < width && !flexible_width) return LineRefusal::WidthMismatch;
    if (rest <= width) {
      fields.push_back(line.substr(p));
      p = n;
    } else {
      fields.push_back(line.substr(p, width));
      // The separator is capped by what is left, so p cannot pass n and the subtraction at the top
      // of the loop cannot wrap around.
      p += width + std::min(separator_length, n - p - width);
    }
  }
  return std::nullopt;
}

}  // namespace

const char* refusal_text(LineRefusal refusal) {
  return refusal == LineRefusal::EmptyLine ? "Empty line" : "Width Missmatch";
}

// Flags are per character: a white space character of several bytes gives one flag, so positions
// match the character counts used for widths.
void whitespace_positions(std::string_view line, std::vector<char>& flags) {
  flags.clear();
  if (unicode::is_ascii(line)) {
    flags.resize(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) flags[i] = unicode::white_space_at(line, i) != 0;
    return;
  }
  for (std::size_t i = 0; i < line.size();) {
    std::size_t blank = unicode::white_space_at(line, i);
    flags.push_back(blank != 0);
    i += blank ? blank : unicode::sequence_length(static_cast<unsigned char>(line[i]));
  }
}

// Pieces are scanned in parallel, each into its own slot, then merged by the rule used for lines:
// the shorter flags and the longer extent win. Text without a non-blank line gives no widths.
std::vector<std::size_t> detect_widths(std::string_view text) {
  // Per piece: the positions blank in all of its non-blank lines, and its longest line; then all pieces.
  auto pieces = line_pieces(text);
  std::vector<BlankColumns> parts(pieces.size());
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t k) { parts[k] = blank_columns(pieces[k]); });
  BlankColumns all;
  for (auto& part : parts) {
    if (!part.any) continue;
    if (!all.any) {
      all = std::move(part);
      continue;
    }
    all.common.resize(std::min(all.common.size(), part.common.size()));
    for (std::size_t p = 0; p < all.common.size(); ++p) all.common[p] &= part.common[p];
    all.longest = std::max(all.longest, part.longest);
  }
  std::vector<std::size_t> widths;
  if (!all.any) return widths;
  std::vector<std::size_t> points;
  for (std::size_t p = 0; p < all.common.size(); ++p)
    if (all.common[p]) points.push_back(p);
  // The longest line's end closes the list, so the last column reaches it even where shorter lines
  // have no flags.
  points.push_back(all.longest);
  std::size_t begin = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    // Only the last blank of a run acts as the separator; those before it belong to the column on
    // the left. For "ab  cd" the points are 2, 3 and 6: the step from 3 to 6 gives width 3, begin
    // becomes 4, and the last width is 6 - 4 = 2.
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
  if (unicode::is_ascii(line)) return split_ascii(line, widths, separator_length, flexible_width, fields);
  const std::size_t n = line.size();
  // Moves over a whole character, so that a field edge does not fall inside a multi-byte one.
  auto step = [&](std::size_t at) { return at + unicode::sequence_length(static_cast<unsigned char>(line[at])); };
  std::size_t p = 0;
  for (std::size_t width : widths) {
    std::size_t q = p, taken = 0;
    while (taken < width && q < n) {
      q = step(q);
      ++taken;
    }
    // The line ended inside this field. If flexible, the field takes what remains and later ones
    // come out empty; otherwise the line is refused.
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
    // The span only refers to the detected vector, which is declared outside this block so that it
    // lives as long as the widths are used.
    detected = detect_widths(text);
    widths = detected;
  }
  LineCursor lines(text);
  std::string_view line;
  std::vector<std::string_view> fields;
  std::vector<std::string> names;
  if (layout.has_header) {
    // A header is required once asked for, so text without a first line is an error and not an
    // empty table.
    if (!lines.next(line)) return Error(refusal_text(LineRefusal::EmptyLine));
    if (auto refused = split_fixed_width(line, widths, layout.separator_length, layout.flexible_width, fields))
      return Error(refusal_text(*refused));
    iters::UniqueNames chosen;
    for (auto field : fields) names.push_back(chosen.take(unicode::trim_white_space(field)));
  } else {
    for (std::size_t k = 1; k <= widths.size(); ++k) names.push_back("column_" + std::to_string(k));
  }
  // Counts the header and lines that may be refused later, so it is an upper bound, checked before
  // the pieces are split.
  std::size_t expected = count_lines(text);
  VELMOR_TRY(check_cell_count(widths.size(), expected, text.size()));
  // The cursor has already passed the header, if there is one, so the pieces hold data lines only.
  auto pieces = line_pieces(lines.rest());
  std::vector<TextTable> parts(pieces.size());
  tbb::parallel_for(std::size_t{0}, pieces.size(),
                    [&](std::size_t k) { parts[k] = piece_rows(pieces[k], widths, layout); });
  TextTable table;
  std::vector<std::size_t> offsets;
  // The exchange returns the height so far and adds the part's own: parts of 10, 5 and 7 rows get
  // offsets 0, 10 and 15, with a total of 22.
  for (const auto& part : parts) offsets.push_back(std::exchange(table.height, table.height + part.height));
  // With no rows accepted the result has no columns either, even if a header was read.
  if (table.height == 0 || widths.empty()) return TextTable{};
  table.columns.resize(widths.size());
  // Each task writes one column and only reads the parts, so no locking is needed.
  tbb::parallel_for(std::size_t{0}, widths.size(), [&](std::size_t c) {
    auto& column = table.columns[c];
    column.resize(table.height);
    for (std::size_t k = 0; k < parts.size(); ++k)
      std::copy(parts[k].columns[c].begin(), parts[k].columns[c].end(),
                column.begin() + static_cast<std::ptrdiff_t>(offsets[k]));
  });
  table.names = std::move(names);
  return table;
}

Result<NamedFrames> FwfToDataFrame::read(ReaderInput input) const {
  auto text = InputBytes::read_text(input);
  if (!text.ok()) return std::move(text).error();
  // The layout is filled by position, so these values must keep the order FwfLayout expects.
  auto table = parse_fixed_width(text->bytes(), {widths, has_header, separator_length, flexible_width});
  if (!table.ok()) return std::move(table).error();
  return single_frame(input, text_table_to_frame(std::move(*table)));
}

}  // namespace velmor::readers
