/*
 * Keeps table statistics beside the SQL context that holds the frames themselves, both under the
 * same names. Registering picks a free name, computes the statistics and then hands the frame to
 * the context; unregistering removes both. Callers reach the single catalogue through
 * lock_catalogue(), whose guard holds the mutex and marks the catalogue as poisoned if an
 * exception unwinds through it.
 */
#include "misc/sql/catalogue.hpp"

#include <exception>

#include "engine/statistics.hpp"
#include "util/fatal.hpp"

namespace velmor::sql {

namespace {

struct Shared {
  std::mutex mutex;
  bool poisoned = false;
  Catalogue catalogue;
};

Shared& shared() {
  static Shared* s = new Shared();  // lives until the process ends, like the frames it holds
  return *s;
}

}  // namespace

ColumnInfos column_infos(const engine::Frame& frame) {
  ColumnInfos infos;
  auto stats = engine::column_statistics(frame);
  for (std::size_t i = 0; i < frame.width(); ++i) {
    const auto& column = frame.schema()[i];
    ColumnInfo info;
    info.dtype = column.dtype;
    // If the statistics fail, the column is still listed, with typed nulls here and zero for its
    // size and null count.
    info.min = info.max = engine::Value::null(column.dtype);
    if (stats.ok()) {
      const auto& s = (*stats)[i];
      info.est_size = s.est_size;
      info.null_count = s.null_count;
      info.min = s.min;
      info.max = s.max;
    }
    infos.insert(column.name, std::move(info));
  }
  return infos;
}

std::string Catalogue::unique_table_name(std::string_view wanted) const {
  std::string candidate(wanted);
  // With "t" and "t_2" taken, "t" becomes "t_3". The name "_" is reserved for the current view, so
  // it becomes "__2".
  for (std::int64_t n = 2; tables_.contains(candidate) || candidate == "_"; ++n)
    candidate = std::string(wanted) + "_" + std::to_string(n);
  return candidate;
}

TableInfo table_info(const engine::Frame& frame, readers::TableOrigin origin) {
  TableInfo info;
  info.origin = std::move(origin);
  info.schema = column_infos(frame);
  info.height = frame.height();
  info.width = frame.width();
  for (const auto& [column, ci] : info.schema) {
    info.total_null += ci.null_count;
    info.total_est_size += ci.est_size;
  }
  return info;
}

std::string Catalogue::register_frame(std::string_view wanted, engine::Frame frame, readers::TableOrigin origin) {
  std::string name = unique_table_name(wanted);
  // The statistics are taken first, as the next line moves the frame away.
  insert_table_info(name, table_info(frame, std::move(origin)));
  context_.register_frame(name, std::move(frame));
  return name;
}

void Catalogue::insert_table_info(std::string name, TableInfo info) {
  tables_.insert(std::move(name), std::move(info));
}

Result<engine::Frame> Catalogue::run_query(std::string_view sql, std::optional<engine::Frame> frame) {
  if (frame) context_.register_frame("_", std::move(*frame));
  return context_.query(sql);
}

void Catalogue::unregister_table(std::string_view name) {
  tables_.erase(name);
  context_.unregister(name);
}

CatalogueGuard::CatalogueGuard(std::unique_lock<std::mutex> lock, Catalogue& catalogue)
    : lock_(std::move(lock)), catalogue_(&catalogue), exceptions_at_start_(std::uncaught_exceptions()) {}

CatalogueGuard::~CatalogueGuard() {
  // Released while an exception unwinds through the holder: the catalogue may be half-changed.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_start_) shared().poisoned = true;
}

CatalogueGuard lock_catalogue() {
  auto& s = shared();
  std::unique_lock lock(s.mutex);
  if (s.poisoned) fatal_error(Error(POISONED_LOCK_TEXT));
  return CatalogueGuard(std::move(lock), s.catalogue);
}

}  // namespace velmor::sql
