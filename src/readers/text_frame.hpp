#pragma once
// Frames of text columns from the plain tables of the text readers, filled batch by batch through the
// engine's bulk builder. A column holding at least one text is a String column (nulls where it has none);
// a column without any text has the null type. No names give a frame without columns or rows.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/frame.hpp"
#include "engine/frame_builder.hpp"
#include "readers/reader.hpp"
#include "readers/text_table.hpp"
#include "util/error.hpp"

namespace velmor::readers {

// Sets the texts of rows [first, first + count) of a batch: row r of the table is row r - first there.
// Only columns marked as having text may be set.
using FillBatch = std::function<void(std::size_t first, std::size_t count, engine::FrameBuilder& builder)>;

Result<engine::Frame> build_text_frame(std::vector<std::string> names, const std::vector<bool>& has_text,
                                       std::size_t height, const FillBatch& fill);

Result<engine::Frame> text_table_to_frame(TextTable table);

// Column j takes the j-th cell of every row, null where a row is shorter; cells beyond the names are dropped.
Result<engine::Frame> rows_to_frame(std::vector<std::string> names, const TextRows& rows);

// The one pair of a single-table reader: (source_table_name of the input, frame), or the frame's error.
Result<NamedFrames> single_frame(const ReaderInput& input, Result<engine::Frame> frame);

// Pairs named by `prefix` and 1, 2, 3, ... from the tables in order; the first failure fails them all.
template <typename Table, typename ToFrame>
Result<NamedFrames> numbered_frames(const char* prefix, std::vector<Table>& tables, ToFrame to_frame) {
  NamedFrames out;
  for (std::size_t k = 0; k < tables.size(); ++k) {
    Result<engine::Frame> frame = to_frame(tables[k]);
    if (!frame.ok()) return std::move(frame).error();
    out.emplace_back(prefix + std::to_string(k + 1), std::move(*frame));
  }
  return out;
}

}  // namespace velmor::readers
