/*
 * Counts the distinct values of one column by letting DuckDB group them into a new table, which is
 * then measured and adopted as a two-column frame.
 */
#include "engine/value_counts.hpp"

#include "engine/duck.hpp"

namespace velmor::engine {

Result<Frame> value_counts(const Frame& frame, std::size_t column) {
  if (column >= frame.width()) return Error::format("column index {} is out of range", column);
  auto whole = detail::whole_table(frame);
  if (!whole.ok()) return std::move(whole).error();
  const auto& d = **whole;
  std::string value = detail::quote_identifier(d.stored[column]);
  std::string table = detail::new_table_name();
  std::string qualified = std::string(detail::FRAME_SCHEMA) + "." + table;
  // count(*) also counts the null group, for which a count of the column would give 0. The cast
  // turns DuckDB's signed count into the UInt64 declared for the second column.
  auto done =
      detail::run("CREATE TABLE " + qualified + " AS SELECT " + value + " AS c0, count(*)::UBIGINT AS c1 FROM " +
                  d.table->qualified() + " GROUP BY " + value + " ORDER BY c1 DESC, c0 ASC NULLS LAST");
  if (!done.ok()) return std::move(done).error();
  auto height = detail::count_rows(qualified);
  if (!height.ok()) return std::move(height).error();
  return detail::adopt_table(std::move(table), {d.columns[column], Column{"count", DataType(TypeId::UInt64)}},
                             {detail::stored_name(0), detail::stored_name(1)}, *height);
}

}  // namespace velmor::engine
