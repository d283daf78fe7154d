#pragma once
// Engine-internal: what a load learns of each column while it stores it, through functions in the load's own
// statement, so that nothing has to read the table again afterwards: the aggregates of its statistics, which
// candidate readings read every text of a text column, and a text column stored already typed by one reading.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/column_totals.hpp"
#include "engine/loans.hpp"
#include "engine/text_conversion.hpp"

namespace velmor::engine::detail {

// How one column passes through the load.
struct ColumnPlan {
  // Text columns: the candidates of `classifier` to check against every text.
  std::shared_ptr<const TextClassifier> classifier;
  std::uint64_t candidates = 0;
  // When set, the column is stored as `target`, read by `parser` (a text it refuses is stored as null).
  std::shared_ptr<const TextParser> parser;
  DataType target;
};

class LoadObservation {
public:
  explicit LoadObservation(std::vector<ColumnPlan> plans);
  ~LoadObservation();
  LoadObservation(const LoadObservation&) = delete;
  LoadObservation& operator=(const LoadObservation&) = delete;

  // Whether a plan's parser can store a column as `target`.
  static bool can_store_as(const DataType& target);

  // The SELECT of `rows`, a query of one column for each of the observation's, in order, with each passed as its
  // plan has it under its own name.
  std::string rows_through(const std::string& rows) const;

  // The SQL of column `column`'s stored value, from the expression `input` (its value as the scan gives it), for
  // values that are not a scan's own columns.
  std::string expression(std::size_t column, const std::string& input) const;

  // Once the statement has stored `schema`.`table`: reads the extremes that the table's own statistics hold.
  // Without it, the totals of such columns are not known.
  void finish(duckdb::Connection& connection, const std::string& schema, const std::string& table);

  // After the statement, per column: the rows that went through it; whether the parser read every text that was
  // not null; the candidates that read every such text; the totals, unless its type is not observed.
  std::uint64_t rows(std::size_t column) const;
  bool all_read(std::size_t column) const;
  std::uint64_t alive(std::size_t column) const;
  std::optional<ColumnTotals> totals(std::size_t column) const;

  struct Column;
  Column* column_at(std::size_t column);  // for the statement's functions
  bool has_columns(std::size_t count) const;

private:
  std::vector<std::unique_ptr<Column>> columns_;
  Loan<LoadObservation> loan_;
};

void install_load_functions(duckdb::Connection& connection);

}  // namespace velmor::engine::detail
