/*
 * Builds frames of text columns from two table shapes, one stored by column and one by row. Both
 * callers first work out which columns hold text, since the schema must be fixed before the first
 * batch, then pass build_text_frame a callback that writes the cells. The callback runs only
 * during that call, so it may capture the caller's locals by reference.
 */
#include "readers/text_frame.hpp"

#include <algorithm>

namespace velmor::readers {

// has_text needs a flag for each name, as it is indexed by column.
Result<engine::Frame> build_text_frame(std::vector<std::string> names, const std::vector<bool>& has_text,
                                       std::size_t height, const FillBatch& fill) {
  if (names.empty()) return engine::Frame();
  engine::Schema schema;
  schema.reserve(names.size());
  for (std::size_t c = 0; c < names.size(); ++c)
    schema.push_back({std::move(names[c]), has_text[c] ? engine::TypeId::String : engine::TypeId::Null});
  auto builder = engine::FrameBuilder::create(std::move(schema));
  if (!builder.ok()) return std::move(builder).error();
  const std::size_t batch = engine::FrameBuilder::batch_capacity();
  // The last batch may be shorter: 2500 rows with a capacity of 1000 go as 1000, 1000 and 500. A
  // height of 0 appends no batch.
  for (std::size_t first = 0; first < height; first += batch) {
    std::size_t count = std::min(batch, height - first);
    fill(first, count, *builder);
    VELMOR_TRY(builder->append_batch(count));
  }
  return builder->finish();
}

Result<engine::Frame> text_table_to_frame(TextTable table) {
  std::vector<bool> has_text;
  for (const auto& column : table.columns)
    has_text.push_back(std::any_of(column.begin(), column.end(), [](TextCell c) { return !is_null_cell(c); }));
  // Only the names are moved out; the callback still reads the columns of the same table.
  return build_text_frame(std::move(table.names), has_text, table.height,
                          [&](std::size_t first, std::size_t count, engine::FrameBuilder& builder) {
                            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                              if (!has_text[c]) continue;
                              // Each column with text must hold table.height cells, because the
                              // pointer is not checked against its end.
                              const TextCell* cells = table.columns[c].data() + first;
                              for (std::size_t r = 0; r < count; ++r)
                                if (!is_null_cell(cells[r])) builder.set_string(c, r, cells[r]);
                            }
                          });
}

Result<engine::Frame> rows_to_frame(std::vector<std::string> names, const TextRows& rows) {
  std::vector<bool> has_text(names.size(), false);
  // A cell's presence is enough here: an empty string also makes its column a text column.
  for (const auto& row : rows)
    for (std::size_t c = 0; c < std::min(row.size(), names.size()); ++c) has_text[c] = true;
  // Taken before names is moved away, since the callback runs after that.
  const std::size_t width = names.size();
  return build_text_frame(std::move(names), has_text, rows.size(),
                          [&](std::size_t first, std::size_t count, engine::FrameBuilder& builder) {
                            for (std::size_t r = 0; r < count; ++r) {
                              const auto& row = rows[first + r];
                              for (std::size_t c = 0; c < std::min(row.size(), width); ++c)
                                builder.set_string(c, r, row[c]);
                            }
                          });
}

Result<NamedFrames> single_frame(const ReaderInput& input, Result<engine::Frame> frame) {
  if (!frame.ok()) return std::move(frame).error();
  NamedFrames out;
  out.emplace_back(source_table_name(input), std::move(*frame));
  return out;
}

}  // namespace velmor::readers
