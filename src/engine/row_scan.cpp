/*
 * Reads chosen columns of a frame in parallel, cutting the table into fixed ranges of row ids and
 * running one query per range. Each range hands its chunks to the visitor in turn, while different
 * ranges may call it at the same time. One stop flag is shared by all ranges: a visitor returning
 * false or a failing range sets it, and only the failure becomes an error.
 */
#include "engine/row_scan.hpp"

#include <tbb/parallel_for.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/duck.hpp"

namespace velmor::engine {
namespace {

constexpr std::size_t RANGE_ROWS = 122880 * 2;  // two row groups

std::string select_list(const detail::FrameData& d, std::span<const ScanColumn> columns) {
  // TRY_CAST turns a value that does not convert into null, so one bad value does not fail the
  // scan.
  std::string list;
  for (const ScanColumn& c : columns) {
    if (!list.empty()) list += ", ";
    std::string stored = detail::quote_identifier(d.stored[c.column]);
    list += c.cast ? "TRY_CAST(" + stored + " AS " + detail::to_duck(*c.cast).ToString() + ")" : stored;
  }
  return list;
}

// One range on a connection of its own, as the scans of frame.cpp do: the stream stays valid whatever the visitor
// runs, and no query state outlives the call on pool threads.
Status scan_range(const std::string& sql, std::size_t range, std::size_t first_row,
                  const std::vector<const DataType*>& types, const RowsVisitor& visitor, std::atomic<bool>& stop) {
  try {
    duckdb::Connection con(detail::database());
    auto result = con.SendQuery(sql);
    if (result->HasError()) return detail::error_of(result->GetErrorObject());
    std::size_t at = first_row;
    std::vector<ColumnChunk> chunks;
    // The flag is read before each fetch, so a range ends at its next chunk once another has
    // stopped.
    while (!stop.load(std::memory_order_relaxed)) {
      auto chunk = result->Fetch();
      if (!chunk) break;
      chunk->Flatten();
      chunks.clear();
      // The column chunks point into the fetched chunk, which the next turn of the loop releases.
      for (std::size_t k = 0; k < types.size(); ++k) chunks.emplace_back(&chunk->data[k], at, chunk->size(), types[k]);
      at += chunk->size();
      if (!visitor(range, chunks)) stop = true;
    }
    if (result->type == duckdb::QueryResultType::STREAM_RESULT) result->Cast<duckdb::StreamQueryResult>().Close();
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  return ok_status();
}

}  // namespace

std::size_t scan_range_rows() { return RANGE_ROWS; }

// Rounds up: 245760 rows make one range, 245761 make two, and none make zero.
std::size_t scan_range_count(const Frame& frame) { return (frame.height() + RANGE_ROWS - 1) / RANGE_ROWS; }

Status scan_rows_parallel(const Frame& frame, std::span<const ScanColumn> columns, const RowsVisitor& visitor) {
  for (const ScanColumn& c : columns)
    if (c.column >= frame.width()) return Error::format("column index {} is out of range", c.column);
  if (columns.empty() || frame.height() == 0 || frame.width() == 0) return ok_status();
  auto whole = detail::whole_table(frame);
  if (!whole.ok()) return std::move(whole).error();
  const auto& d = **whole;
  std::vector<const DataType*> types;
  // These pointers reach into the caller's columns and the frame data held by `whole`, both of
  // which outlive the parallel loop.
  for (const ScanColumn& c : columns) types.push_back(c.cast ? &*c.cast : &d.columns[c.column].dtype);
  const std::string select = "SELECT " + select_list(d, columns) + " FROM " + d.table->qualified();

  std::mutex error_mutex;
  std::optional<Error> first_error;
  std::atomic<bool> stop{false};
  tbb::parallel_for(std::size_t{0}, scan_range_count(frame), [&](std::size_t r) {
    if (stop.load(std::memory_order_relaxed)) return;
    std::size_t first = r * RANGE_ROWS;
    std::string sql =
        select + " WHERE rowid >= " + std::to_string(first) + " AND rowid < " + std::to_string(first + RANGE_ROWS);
    Status status = scan_range(sql, r, first, types, visitor, stop);
    if (!status.ok()) {
      stop = true;
      // Several ranges can fail before they see the flag; the first to take the lock decides the
      // error returned.
      std::lock_guard lock(error_mutex);
      if (!first_error) first_error = status.error();
    }
  });
  if (first_error) return *first_error;
  return ok_status();
}

}  // namespace velmor::engine
