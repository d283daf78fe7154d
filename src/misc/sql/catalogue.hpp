#pragma once
// The process-wide register of named tables: statistics for the views that show them, and the SQL context in
// which every statement of the program runs (with the current view bound to `_`).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/frame.hpp"
#include "engine/sql_context.hpp"
#include "misc/sql/ordered_map.hpp"
#include "readers/source.hpp"
#include "util/error.hpp"

namespace velmor::sql {

inline constexpr const char* POISONED_LOCK_TEXT = "poisoned lock: another task failed inside";

struct ColumnInfo {
  engine::DataType dtype;
  std::uint64_t est_size = 0;  // bytes, estimated from the column's buffers
  std::uint64_t null_count = 0;
  engine::Value min;  // null when the column has no non-null value or its type has no order
  engine::Value max;
  bool operator==(const ColumnInfo&) const = default;
};

using ColumnInfos = OrderedMap<std::string, ColumnInfo>;

struct TableInfo {
  readers::TableOrigin origin;
  std::uint64_t height = 0;
  std::uint64_t width = 0;
  std::uint64_t total_null = 0;
  std::uint64_t total_est_size = 0;
  ColumnInfos schema;
  bool operator==(const TableInfo&) const = default;
};

// Statistics of every column of a frame (used without the catalogue too, e.g. for views).
ColumnInfos column_infos(const engine::Frame& frame);
// The statistics of a frame from `origin`: its columns', its shape and their totals.
TableInfo table_info(const engine::Frame& frame, readers::TableOrigin origin);

class Catalogue {
public:
  const OrderedMap<std::string, TableInfo>& tables() const { return tables_; }

  // The first of name, name_2, name_3, ... that is no table and not "_" (compared byte for byte).
  std::string unique_table_name(std::string_view wanted) const;
  // Registers under the unique name and returns it; the frame is shared, not copied.
  std::string register_frame(std::string_view wanted, engine::Frame frame, readers::TableOrigin origin);
  void insert_table_info(std::string name, TableInfo info);
  // Binds `frame` (when given) to `_` first, and keeps it bound after the statement, even a failing one.
  Result<engine::Frame> run_query(std::string_view sql, std::optional<engine::Frame> frame = std::nullopt);
  void unregister_table(std::string_view name);

private:
  engine::SqlContext context_;
  OrderedMap<std::string, TableInfo> tables_;
};

// Holds the catalogue's mutex for as long as it lives. Only the main thread takes it.
class CatalogueGuard {
public:
  CatalogueGuard(std::unique_lock<std::mutex> lock, Catalogue& catalogue);
  CatalogueGuard(CatalogueGuard&&) = default;
  ~CatalogueGuard();
  Catalogue* operator->() const { return catalogue_; }
  Catalogue& operator*() const { return *catalogue_; }

private:
  std::unique_lock<std::mutex> lock_;
  Catalogue* catalogue_;
  int exceptions_at_start_;
};

// Creates the catalogue on first use and takes its lock. A lock poisoned by a failure inside an earlier
// holder is fatal ("poisoned lock: another task failed inside").
CatalogueGuard lock_catalogue();

}  // namespace velmor::sql
