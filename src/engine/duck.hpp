#pragma once
// Engine-internal: DuckDB itself. Never include this outside src/engine.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "duckdb.hpp"
#include "engine/column_visit.hpp"
#include "engine/frame.hpp"
#include "engine/statistics.hpp"

namespace velmor::engine::detail {

// The schema that holds every frame's table; user names never reach it (they resolve through our catalogue).
inline constexpr const char* FRAME_SCHEMA = "velmor_frames";

duckdb::DuckDB& database();
// This thread's connection to the one database (created on first use).
duckdb::Connection& connection();
bool on_main_thread();

// An internal table; dropped with the last handle (later, on the main thread, if released elsewhere).
struct TableHandle {
  std::string name;  // unquoted table name inside FRAME_SCHEMA
  explicit TableHandle(std::string n) : name(std::move(n)) {}
  TableHandle(const TableHandle&) = delete;
  TableHandle& operator=(const TableHandle&) = delete;
  ~TableHandle();
  std::string qualified() const;
};

// Per column, the statistics already known of it (from the load that stored it), if any.
using KnownStatistics = std::vector<std::optional<ColumnStatistics>>;

// Some rows of a table, by row id in ascending order: what a filter of a wide frame keeps instead of a copy, since
// the engine's price for storing a table grows with its columns far more than with its rows. The copy is made
// only when something needs the rows as a table of their own, once for every frame that shares the selection.
struct RowSelection {
  std::vector<std::uint64_t> rows;
  std::vector<std::string> stored;  // the table's columns that the frames over the selection read
  mutable std::mutex mutex;
  mutable std::shared_ptr<TableHandle> copy;  // the rows of `stored`, in order and under the same names
};

struct FrameData {
  // Null when the frame has no columns; with a selection, the table whose rows it chooses.
  std::shared_ptr<TableHandle> table;
  Schema columns;
  std::vector<std::string> stored;  // per column: its column in the table
  std::size_t height = 0;
  // Empty, or one entry per column; whoever changes a column of a copy forgets its entry.
  std::shared_ptr<const KnownStatistics> statistics;
  // Set when the frame is only the selected rows of `table`.
  std::shared_ptr<const RowSelection> selection;
};

struct FrameAccess {
  static const FrameData& data(const Frame& f) { return *f.data_; }
  static const std::shared_ptr<const FrameData>& shared(const Frame& f) { return f.data_; }
  // Whether no other frame refers to this frame's table, so that the table may change under it.
  static bool owns_table_alone(const Frame& f) {
    return f.data_.use_count() == 1 && f.data_->table && f.data_->table.use_count() == 1 && !f.data_->selection;
  }
  static void reset(Frame& f, std::shared_ptr<const FrameData> data) { f.data_ = std::move(data); }
};

// The frame over a table that holds exactly its rows, in order: the frame's own data, or for a selection the same
// columns over the selection's copy (made by the first call). What every statement over the frame's table reads.
Result<std::shared_ptr<const FrameData>> whole_table(const Frame& frame);
// The same without making anything or waiting: null for a selection whose copy is not made yet or being made.
std::shared_ptr<const FrameData> stored_whole_table(const Frame& frame);
// A frame of the rows `rows` (ascending row ids) of the table of `source`, which must not be a selection itself.
Frame select_rows(const FrameData& source, std::vector<std::uint64_t> rows);

std::string new_table_name();
std::string quote_identifier(const std::string& name);
std::string quote_literal(const std::string& text);

// Our type of a DuckDB type, and the DuckDB type a column of ours is stored as.
DataType from_duck(const duckdb::LogicalType& type);
duckdb::LogicalType to_duck(const DataType& type);

// Whether a DuckDB type has no counterpart of ours and is kept as its text when a result is stored.
bool needs_text_storage(const duckdb::LogicalType& type);
// Reads one value out of a (flat or not) vector.
Value value_from_vector(duckdb::Vector& vector, duckdb::idx_t row, const DataType& dtype);
Value value_from_duck(const duckdb::Value& v, const DataType& dtype);
// The DuckDB value of ours in a column of `type`; throws when it does not fit.
duckdb::Value value_to_duck(const Value& v, const duckdb::LogicalType& type);

// Runs SQL on this thread's connection; DuckDB's errors become Errors (the raw message, no context lines).
Result<duckdb::unique_ptr<duckdb::MaterializedQueryResult>> run(const std::string& sql);
// The same under a MemoryBudget of `bytes`; when the statement fails as only a budget can make it fail (out of
// memory, or its temporary files), it runs once more without one: the budget saves memory, it never fails work.
Result<duckdb::unique_ptr<duckdb::MaterializedQueryResult>> run_within_budget(const std::string& sql,
                                                                              std::size_t bytes);
// Runs a statement that returns nothing of interest, interrupting it as soon as `keep_going` (when given) turns
// false; an interrupted statement fails with "stopped".
Status run_while(const std::string& sql, const std::atomic<bool>* keep_going);
Error error_of(duckdb::ErrorData& error);
Error error_of(const std::exception& e);
// The number a constant argument of a call of our functions holds (what names the object a statement is lent); the
// call is refused with `refusal` when the argument is not constant.
std::uint64_t constant_number(duckdb::ClientContext& context, duckdb::Expression& argument, const char* refusal);

void install_replacement_scan(duckdb::DBConfig& config);
// The temp_directory setting: this process's spill folder, or empty (nowhere) when it has none
// (engine/spill_folder.hpp); the making of the folder on first use (false when it cannot be made); the file system
// that makes it and keeps its files private.
std::string spill_directory_option();
bool prepare_spill_folder();
void install_spill_file_system(duckdb::DatabaseInstance& db);
// Our scalar functions, registered once for the whole database.
void install_functions(duckdb::Connection& connection);
// A list of row numbers, lent to velmor_row_list (row_list.cpp) by a Loan<const RowList>.
using RowList = std::span<const std::uint64_t>;
void install_row_list_function(duckdb::Connection& connection);
// The function behind visit_column (column_visit.cpp).
void install_visit_function(duckdb::Connection& connection);
// Visits, as visit_columns does, the values of `columns` (SQL expressions, of the types `dtypes`) in every row of
// `from` (a table with or without a WHERE clause, or a query in parentheses).
Status visit_rows(const std::string& from, std::span<const std::string> columns,
                  std::span<const DataType* const> dtypes, const ColumnsVisitor& visitor);
void install_source_file_system(duckdb::DatabaseInstance& db);

// Makes a frame from a table that already exists (its stored column names in order), taking ownership.
Frame adopt_table(std::string table, Schema columns, std::vector<std::string> stored, std::size_t height);
// The row count of a table of ours.
Result<std::size_t> count_rows(const std::string& qualified_table);
// A stored column name for column i of a new table.
std::string stored_name(std::size_t i);

}  // namespace velmor::engine::detail
