/*
 * Writes a frame as a Markdown table: a header line, a rule line, then one line per row. Cell
 * kinds are worked out once per column, and each batch is formatted into text that goes to the
 * target in order. Column names and cells pass through the same escaping, which keeps every row on
 * one line.
 */
#include "writers/markdown_writer.hpp"

#include "engine/row_batches.hpp"
#include "writers/cell_text.hpp"

namespace velmor::writers {

namespace {

void append_escaped(std::string& out, std::string_view text) {
  for (char ch : text) {
    switch (ch) {
      // The backslash is doubled so that one already in the text cannot pair with the one added
      // before a pipe.
      case '\\': out += "\\\\"; break;
      case '|': out += "\\|"; break;
      // Dropping the carriage return lets a CR LF pair give a single <br>.
      case '\r': break;
      case '\n': out += "<br>"; break;
      default: out.push_back(ch);
    }
  }
}

class MarkdownFormat {
public:
  explicit MarkdownFormat(const engine::Frame& frame) {
    for (const auto& column : frame.schema()) kinds_.push_back(cell_kind(column.dtype));
  }

  // For columns a and b this gives "| a | b |" and then "|---|---|".
  static std::string head(const engine::Frame& frame) {
    std::string out = "|";
    for (const auto& column : frame.schema()) {
      out.push_back(' ');
      append_escaped(out, column.name);
      out += " |";
    }
    out += "\n|";
    for (std::size_t c = 0; c < frame.width(); ++c) out += "---|";
    out.push_back('\n');
    return out;
  }

  void append_rows(std::string& out, const engine::RowBatch& batch) const {
    std::string cell;
    for (std::size_t r = 0; r < batch.size(); ++r) {
      out.push_back('|');
      for (std::size_t c = 0; c < batch.width(); ++c) {
        const auto& column = batch.column(c);
        // The buffer is reused between cells, and the appending calls below rely on it being
        // empty.
        cell.clear();
        if (column.is_valid(r)) {
          append_cell_text(cell, column, r, kinds_[c], FloatForm::Display);
        } else {
          cell = "null";
        }
        out.push_back(' ');
        // Escaping comes after formatting because pipes and line breaks may also occur inside
        // nested or category text.
        append_escaped(out, cell);
        out += " |";
      }
      out.push_back('\n');
    }
  }

private:
  std::vector<CellKind> kinds_;
};

}  // namespace

Status write_markdown(ExportTarget target, const engine::Frame& frame) {
  MarkdownFormat format(frame);
  return export_to(std::move(target), [&](engine::ByteSink& out) -> Status {
    VELMOR_TRY(out.write(MarkdownFormat::head(frame)));
    return engine::format_row_batches(
        frame,
        [&](const engine::RowBatch& batch, std::string& text) {
          format.append_rows(text, batch);
          return ok_status();
        },
        [&](engine::FormattedBatch& batch) { return out.write(batch.text); });
  });
}

}  // namespace velmor::writers
