// Frames over internal tables: metadata, row windows, chunked scans and the few operations that build tables.

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "duckdb/catalog/catalog_entry/duck_table_entry.hpp"
#include "duckdb/common/types/column/column_data_collection.hpp"
#include "duckdb/storage/data_table.hpp"
#include "duckdb/storage/table/scan_state.hpp"
#include "duckdb/transaction/duck_transaction.hpp"
#include "engine/duck.hpp"
#include "engine/loans.hpp"

namespace velmor::engine {

using detail::FrameData;

namespace {

// A ColumnChunk hands over its vector as an untyped pointer. The cast back holds because the
// chunks built in this file, by scan_column and scan_rows, are given the address of a
// duckdb::Vector; a chunk built on anything else would break every accessor below.
const duckdb::Vector& vec(const void* v) { return *static_cast<const duckdb::Vector*>(v); }

// One shared instance stands behind all default-made frames, so an empty Frame costs no allocation
// and data_ is not null after default construction. The static's initialisation is thread-safe by
// the language.
std::shared_ptr<const FrameData> empty_data() {
  static const auto data = std::make_shared<const FrameData>();
  return data;
}

// Goes by the stored names, not the names the frame shows: after rename_column the two differ, and
// the table knows only the stored ones. The indices in `columns` must already be checked against
// the width.
std::string select_list(const FrameData& d, std::span<const std::size_t> columns) {
  std::string out;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (k) out += ", ";
    out += detail::quote_identifier(d.stored[columns[k]]);
  }
  return out;
}

// A half-open range, so neighbouring windows neither overlap nor leave a gap: offset 100 and count
// 50 keep row ids 100 to 149. It stands for a window of the frame only where row ids equal row
// positions, which is why the queries here run on what whole_table gives and not on a selection's
// base table.
std::string rowid_filter(std::size_t offset, std::size_t count) {
  return " WHERE rowid >= " + std::to_string(offset) + " AND rowid < " + std::to_string(offset + count);
}

// Runs `read` inside a transaction of `con` with the table's storage, the storage indices of
// `columns` and their stored types. False when the table could not be reached. Columns are found by their stored
// names: tables made by the engine's own readers (Parquet, JSON) keep the names the reader gave them, in its order.
template <typename Read>
bool with_storage(duckdb::Connection& con, const FrameData& d, std::span<const std::size_t> columns, Read&& read) {
  // Stays false if the lambda leaves early over a missing column, so callers can tell "not
  // reached" from a finished read. Failures inside the engine arrive as exceptions instead, so
  // callers need to be ready for both.
  bool done = false;
  con.context->RunFunctionInTransaction([&] {
    auto& entry =
        duckdb::Catalog::GetEntry<duckdb::TableCatalogEntry>(*con.context, "", detail::FRAME_SCHEMA, d.table->name);
    auto& transaction = duckdb::DuckTransaction::Get(*con.context, entry.catalog);
    const auto& stored = entry.GetColumns();
    duckdb::vector<duckdb::StorageIndex> ids;
    duckdb::vector<duckdb::LogicalType> types;
    for (auto c : columns) {
      if (!stored.ColumnExists(d.stored[c])) return;
      const auto& column = stored.GetColumn(d.stored[c]);
      // The physical index is the column's place in storage, which is what both the fetch and the
      // segment scan address. The order of `ids` follows `columns`, so entry k belongs to the k-th
      // column asked for, and a column asked for twice simply appears twice.
      ids.emplace_back(column.Physical().index);
      types.push_back(column.Type());
    }
    // The storage and transaction references are good only while this call runs. `read` must
    // therefore finish its work, or copy what it wants to keep, before it returns.
    done = read(entry.GetStorage(), transaction, ids, types);
  });
  return done;
}

// Fetches the rows whose ids `row_id(i)` gives for i < n (at most one vector's worth) into `chunk`.
template <typename RowId>
bool fetch_chunk(duckdb::DataTable& storage, duckdb::DuckTransaction& transaction,
                 const duckdb::vector<duckdb::StorageIndex>& ids, duckdb::DataChunk& chunk, std::size_t n,
                 RowId&& row_id) {
  duckdb::Vector row_ids(duckdb::LogicalType::ROW_TYPE, n);
  auto* data = duckdb::FlatVector::GetData<duckdb::row_t>(row_ids);
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<duckdb::row_t>(row_id(i));
  // The chunk is used again for each batch, so it is emptied here before the fetch fills it. The
  // caller must have initialised it with the types of `ids`, in the same order.
  chunk.Reset();
  duckdb::ColumnFetchState state;
  storage.Fetch(transaction, chunk, ids, row_ids, n, state);
  // The engine leaves out rows the transaction cannot see, so a short chunk means that positions
  // no longer match the row ids asked for. It is reported as a failure rather than passed on with
  // values shifted against their rows.
  return chunk.size() == n;
}

// Reads the rows `part` (row ids) of the storage columns `ids`, handing them on in order as chunks whose column k is
// ids[k]. An ascending part dense enough is read by scanning its stretch of rows, which reads every column of the
// table, and keeping the chosen ones (a fetch costs about as much per value as a scan per 16 rows); any other is
// fetched row by row.
template <typename Take>
bool read_chosen_rows(duckdb::DataTable& storage, duckdb::DuckTransaction& transaction,
                      const duckdb::vector<duckdb::StorageIndex>& ids, const duckdb::vector<duckdb::LogicalType>& types,
                      std::span<const std::uint64_t> part, Take&& take) {
  if (part.empty()) return true;
  // For a part that is not ascending the unsigned subtraction may wrap round; `span` is used only
  // after `ascending` has been established. Repeated rows also count as not ascending, since a
  // scan passes each row once and could not deliver it twice.
  std::uint64_t first = part.front(), span = part.back() - first + 1;
  bool ascending =
      std::is_sorted(part.begin(), part.end()) && std::adjacent_find(part.begin(), part.end()) == part.end();
  // Weighs the values wanted, at 16 each, against the values a scan would read. With 1,000 rows of
  // 2 columns spread over 10,000 rows of a 3-column table, 32,000 is at least 30,000 and the
  // stretch is scanned; with 900 rows it is 28,800 and they are fetched.
  if (ascending && part.size() * ids.size() * 16 >= span * storage.GetTypes().size()) {
    std::size_t next = 0, at = first;
    duckdb::DataChunk view;
    view.InitializeEmpty(types);
    duckdb::SelectionVector chosen(STANDARD_VECTOR_SIZE);
    storage.ScanTableSegment(transaction, first, span, [&](duckdb::DataChunk& chunk) {
      duckdb::idx_t n = 0;
      // `at` is the row id of the chunk's first row, and `next` runs on across chunks, so the
      // whole part is walked just once. If the stretch starts at row 100 and the part holds 100
      // and 102, the first chunk gives positions 0 and 2. This needs the part to be ascending.
      for (; next < part.size() && part[next] < at + chunk.size(); ++next) chosen.set_index(n++, part[next] - at);
      at += chunk.size();
      if (n == 0) return;
      // The scan's chunk holds every column of the table in storage order, so the wanted ones are
      // picked by storage index. They are referenced, not copied, and then sliced down to the
      // chosen rows; `take` thus gets vectors that need not be flat and that last only for the
      // call.
      for (std::size_t c = 0; c < ids.size(); ++c) view.data[c].Reference(chunk.data[ids[c].GetPrimaryIndex()]);
      view.SetCardinality(chunk.size());
      view.Slice(chosen, n);
      take(view);
    });
    // Rows left over mean the scan ended before reaching them; the result is then false and the
    // caller does not treat the read as complete.
    return next == part.size();
  }
  duckdb::DataChunk chunk;
  chunk.Initialize(duckdb::Allocator::DefaultAllocator(), types);
  for (std::size_t start = 0; start < part.size(); start += STANDARD_VECTOR_SIZE) {
    std::size_t n = std::min<std::size_t>(STANDARD_VECTOR_SIZE, part.size() - start);
    if (!fetch_chunk(storage, transaction, ids, chunk, n, [&](std::size_t i) { return part[start + i]; })) return false;
    take(chunk);
  }
  return true;
}

// The values of the selected rows [offset, offset + count) of a selection.
bool fetch_selected_rows(const FrameData& d, std::span<const std::size_t> columns, std::size_t offset,
                         std::size_t count, std::vector<std::vector<Value>>& rows) {
  // The selection's row ids point into the shared base table, so a window of a selection is a
  // stretch of this list, not of the table. Reading it this way spares whole_table's copy for
  // small windows. The caller has already clamped offset and count, as subspan requires.
  auto part = std::span<const std::uint64_t>(d.selection->rows).subspan(offset, count);
  std::size_t r = 0;
  bool read = with_storage(
      detail::connection(), d, columns, [&](auto& storage, auto& transaction, const auto& ids, const auto& types) {
        return read_chosen_rows(storage, transaction, ids, types, part, [&](duckdb::DataChunk& chunk) {
          // Chunks arrive in the order of `part` but with varying sizes, so `r` counts output rows
          // across them. `rows` must already be sized to `count` rows of columns.size() values.
          for (std::size_t i = 0; i < chunk.size() && r < count; ++i, ++r)
            for (std::size_t k = 0; k < columns.size(); ++k)
              rows[r][k] = detail::value_from_vector(chunk.data[k], i, d.columns[columns[k]].dtype);
        });
      });
  return read && r == count;
}

// Reads rows by rowid straight from the table's storage: no parsing, planning or scheduling, which dominate a
// small window of a large table. Our tables are append-only, so rowids are dense. A window of many rows over most
// of the columns is read by scanning the stretch of rows (every column of the table at once, vector by vector),
// which costs far less than fetching row by row; a small one is fetched by rowid.
bool fetch_rows(const FrameData& d, std::span<const std::size_t> columns, std::size_t offset, std::size_t count,
                std::vector<std::vector<Value>>& rows) {
  if (d.selection) return fetch_selected_rows(d, columns, offset, count, rows);
  return with_storage(
      detail::connection(), d, columns, [&](auto& storage, auto& transaction, const auto& ids, const auto& types) {
        // Measured: a fetch costs about as much per value as a scan costs per column of 16 rows' vectors.
        if (count * columns.size() >= 16 * storage.GetTypes().size()) {
          // Reached, for example, with 50 rows of 3 columns from an 8-column table, as 150 is at
          // least 128; 40 such rows give 120 and go to the fetch below. `start` is the output row
          // at which the current chunk begins.
          std::size_t start = 0;
          storage.ScanTableSegment(transaction, offset, count, [&](duckdb::DataChunk& chunk) {
            chunk.Flatten();
            for (std::size_t i = 0; i < chunk.size() && start + i < count; ++i)
              for (std::size_t k = 0; k < columns.size(); ++k)
                rows[start + i][k] =
                    detail::value_from_vector(chunk.data[ids[k].GetPrimaryIndex()], i, d.columns[columns[k]].dtype);
            start += chunk.size();
          });
          return start == count;
        }
        duckdb::DataChunk chunk;
        chunk.Initialize(duckdb::Allocator::DefaultAllocator(), types);
        for (std::size_t start = 0; start < count; start += STANDARD_VECTOR_SIZE) {
          std::size_t n = std::min<std::size_t>(STANDARD_VECTOR_SIZE, count - start);
          if (!fetch_chunk(storage, transaction, ids, chunk, n, [&](std::size_t i) { return offset + start + i; }))
            return false;
          for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < columns.size(); ++k)
              rows[start + i][k] = detail::value_from_vector(chunk.data[k], i, d.columns[columns[k]].dtype);
        }
        return true;
      });
}

constexpr std::size_t ROW_GROUP = 122880;  // the rows of one row group of the engine's tables

using Gathered = std::unique_ptr<duckdb::ColumnDataCollection>;

// The rows `part` of every column, copied into `out`.
bool gather_rows(const FrameData& d, std::span<const std::uint64_t> part, duckdb::ColumnDataCollection& out) {
  // The collection was made with the types of all the frame's columns, so every column is read, in
  // frame order; Append relies on the two layouts agreeing.
  std::vector<std::size_t> columns(d.columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) columns[i] = i;
  // A connection of its own, so that pool threads keep no engine state between calls.
  duckdb::Connection con(detail::database());
  return with_storage(con, d, columns, [&](auto& storage, auto& transaction, const auto& ids, const auto& types) {
    return read_chosen_rows(storage, transaction, ids, types, part,
                            [&](duckdb::DataChunk& chunk) { out.Append(chunk); });
  });
}

// The rows cut into parts of at most `limit` rows, each an ascending run within a stretch of at most `span` rows
// where it can be.
std::vector<std::span<const std::uint64_t>> gather_parts(std::span<const std::uint64_t> rows, std::size_t limit,
                                                         std::uint64_t span) {
  std::vector<std::span<const std::uint64_t>> parts;
  for (std::size_t i = 0; i < rows.size();) {
    // A part has at least one row, so the loop always advances. It ends where the next row id is
    // not larger, the limit is reached or the stretch grows too long: rows 5, 6, 7, 3, 4 become 5,
    // 6, 7 and 3, 4, while 7, 7 is cut between the two. The parts are views into `rows`, in its
    // order, so joining them end to end gives the input back.
    std::size_t j = i + 1;
    while (j < rows.size() && j - i < limit && rows[j] > rows[j - 1] && rows[j] - rows[i] < span) ++j;
    parts.push_back(rows.subspan(i, j - i));
    i = j;
  }
  return parts;
}

}  // namespace

// A column of the null type has no valid row whatever its vector's mask says. The mask is read as
// that of a flat vector, so chunks have to be flattened before they are wrapped, as both scans
// below do.
bool ColumnChunk::is_valid(std::size_t i) const {
  return dtype_->id() != TypeId::Null && duckdb::FlatVector::Validity(vec(vector_)).RowIsValid(i);
}

bool ColumnChunk::all_valid() const {
  return dtype_->id() != TypeId::Null && duckdb::FlatVector::Validity(vec(vector_)).CheckAllValid(size_);
}

// The view points into the vector and dies with the chunk. `s` must stay a reference: the engine
// keeps short strings inside string_t itself, so a view made from a local copy would point at a
// dead variable. A column not stored as text gives an empty view; validity is not checked here.
std::string_view ColumnChunk::string_at(std::size_t i) const {
  const auto& v = vec(vector_);
  if (v.GetType().InternalType() != duckdb::PhysicalType::VARCHAR) return {};
  const auto& s = duckdb::FlatVector::GetData<duckdb::string_t>(v)[i];
  return std::string_view(s.GetData(), s.GetSize());
}

// Reads the stored number by its physical type without asking about null, so callers check
// is_valid first. Floating values lose their fraction, and types with no case here take the slower
// way through value_at.
std::int64_t ColumnChunk::int64_at(std::size_t i) const {
  const auto& v = vec(vector_);
  switch (v.GetType().InternalType()) {
    case duckdb::PhysicalType::INT8: return duckdb::FlatVector::GetData<std::int8_t>(v)[i];
    case duckdb::PhysicalType::INT16: return duckdb::FlatVector::GetData<std::int16_t>(v)[i];
    case duckdb::PhysicalType::INT32: return duckdb::FlatVector::GetData<std::int32_t>(v)[i];
    case duckdb::PhysicalType::INT64:
      // The engine counts a time of day in microseconds, and this accessor hands it on in
      // nanoseconds: 00:00:01 is stored as 1,000,000 and returned as 1,000,000,000. Other INT64
      // columns are passed on in whatever unit they are stored.
      if (v.GetType().id() == duckdb::LogicalTypeId::TIME)
        return duckdb::FlatVector::GetData<std::int64_t>(v)[i] * 1000;
      return duckdb::FlatVector::GetData<std::int64_t>(v)[i];
    case duckdb::PhysicalType::UINT8: return duckdb::FlatVector::GetData<std::uint8_t>(v)[i];
    case duckdb::PhysicalType::UINT16: return duckdb::FlatVector::GetData<std::uint16_t>(v)[i];
    case duckdb::PhysicalType::UINT32: return duckdb::FlatVector::GetData<std::uint32_t>(v)[i];
    case duckdb::PhysicalType::UINT64:
      // Values above the signed maximum come out negative here. uint64_at reads the same vector
      // without that conversion and is the one to use for such columns.
      return static_cast<std::int64_t>(duckdb::FlatVector::GetData<std::uint64_t>(v)[i]);
    case duckdb::PhysicalType::BOOL: return duckdb::FlatVector::GetData<bool>(v)[i];
    case duckdb::PhysicalType::FLOAT: return static_cast<std::int64_t>(duckdb::FlatVector::GetData<float>(v)[i]);
    case duckdb::PhysicalType::DOUBLE: return static_cast<std::int64_t>(duckdb::FlatVector::GetData<double>(v)[i]);
    default: return value_at(i).as_int64();
  }
}

std::uint64_t ColumnChunk::uint64_at(std::size_t i) const {
  const auto& v = vec(vector_);
  if (v.GetType().InternalType() == duckdb::PhysicalType::UINT64)
    return duckdb::FlatVector::GetData<std::uint64_t>(v)[i];
  return static_cast<std::uint64_t>(int64_at(i));
}

double ColumnChunk::double_at(std::size_t i) const {
  const auto& v = vec(vector_);
  switch (v.GetType().InternalType()) {
    case duckdb::PhysicalType::FLOAT: return duckdb::FlatVector::GetData<float>(v)[i];
    case duckdb::PhysicalType::DOUBLE: return duckdb::FlatVector::GetData<double>(v)[i];
    case duckdb::PhysicalType::UINT64: return static_cast<double>(duckdb::FlatVector::GetData<std::uint64_t>(v)[i]);
    case duckdb::PhysicalType::INT128:
    case duckdb::PhysicalType::UINT128: return value_at(i).as_double();
    default:
      // A decimal is stored as an integer without its scale: 12.34 with two decimals is held as
      // 1234, and int64_at would return just that. Going through the engine's own value applies
      // the scale. Decimals held in 128 bits have already taken the branch above.
      if (dtype_->id() == TypeId::Decimal) {
        auto d = vec(vector_).GetValue(i).GetValue<double>();
        return d;
      }
      return static_cast<double>(int64_at(i));
  }
}

bool ColumnChunk::bool_at(std::size_t i) const {
  const auto& v = vec(vector_);
  if (v.GetType().InternalType() == duckdb::PhysicalType::BOOL) return duckdb::FlatVector::GetData<bool>(v)[i];
  return int64_at(i) != 0;
}

Wide ColumnChunk::wide_at(std::size_t i) const {
  const auto& v = vec(vector_);
  // Sign extension to 128 bits: the low word takes the bit pattern and the high word is all ones
  // for a negative number, so -1 becomes two words of all ones and 5 becomes 5 with a zero high
  // word.
  auto widen = [](std::int64_t x) { return Wide{static_cast<std::uint64_t>(x), x < 0 ? ~0ULL : 0ULL}; };
  switch (v.GetType().InternalType()) {
    case duckdb::PhysicalType::INT8: return widen(duckdb::FlatVector::GetData<std::int8_t>(v)[i]);
    case duckdb::PhysicalType::INT16: return widen(duckdb::FlatVector::GetData<std::int16_t>(v)[i]);
    case duckdb::PhysicalType::INT32: return widen(duckdb::FlatVector::GetData<std::int32_t>(v)[i]);
    case duckdb::PhysicalType::INT64: return widen(duckdb::FlatVector::GetData<std::int64_t>(v)[i]);
    case duckdb::PhysicalType::INT128: {
      auto h = duckdb::FlatVector::GetData<duckdb::hugeint_t>(v)[i];
      return Wide{h.lower, static_cast<std::uint64_t>(h.upper)};
    }
    case duckdb::PhysicalType::UINT128: {
      auto h = duckdb::FlatVector::GetData<duckdb::uhugeint_t>(v)[i];
      return Wide{h.lower, h.upper};
    }
    // Unsigned columns of up to 64 bits come here too, as only the signed ones are widened above.
    // If the value already carries a Wide it is taken whole, since as_int64 could not hold all of
    // it.
    default: {
      auto value = value_at(i);
      const auto* w = std::get_if<Wide>(&value.payload());
      return w ? *w : widen(value.as_int64());
    }
  }
}

Value ColumnChunk::value_at(std::size_t i) const {
  if (!is_valid(i)) return Value::null(*dtype_);
  // The cast only satisfies the signature of value_from_vector. The null test above comes first so
  // that a null keeps the frame's type, which may differ from the engine's type for the column.
  auto& v = const_cast<duckdb::Vector&>(vec(vector_));
  return detail::value_from_vector(v, i, *dtype_);
}

Frame::Frame() : data_(empty_data()) {}

std::size_t Frame::height() const { return data_->height; }
std::size_t Frame::width() const { return data_->columns.size(); }
const Schema& Frame::schema() const { return data_->columns; }

std::vector<std::string> Frame::column_names() const {
  std::vector<std::string> names;
  names.reserve(width());
  for (const auto& c : data_->columns) names.push_back(c.name);
  return names;
}

// Compares exactly, case included, and returns the first match, so with duplicate names the later
// columns can be reached only by index.
std::optional<std::size_t> Frame::column_index(std::string_view name) const {
  for (std::size_t i = 0; i < width(); ++i)
    if (data_->columns[i].name == name) return i;
  return std::nullopt;
}

bool Frame::reads_chosen_rows() const { return data_->selection != nullptr; }

bool Frame::shares_table_with(const Frame& other) const {
  // Compares handles, not contents: two selections with equal rows made separately do not count as
  // shared, while select_columns and rename_column keep both pointers and do. A frame without a
  // table shares with none, not even itself.
  return data_->table && data_->table == other.data_->table && data_->selection == other.data_->selection;
}

Result<std::vector<std::vector<Value>>> Frame::row_window(std::size_t offset, std::size_t count,
                                                          std::span<const std::size_t> columns) const {
  std::vector<std::size_t> all;
  // No columns given means all of them. `columns` is then pointed at the local `all`, which is
  // declared outside this block because the span is used to the end of the method.
  if (columns.empty()) {
    all.resize(width());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    columns = all;
  }
  for (auto c : columns)
    if (c >= width()) return Error::format("column index {} is out of range (the frame has {} columns)", c, width());
  // The offset is clamped first so that the subtraction cannot wrap. A window past the end thus
  // gives fewer rows or none, not an error: offset 95 and count 10 on 100 rows give 5.
  offset = std::min(offset, height());
  count = std::min(count, height() - offset);
  std::vector<std::vector<Value>> rows(count, std::vector<Value>(columns.size()));
  if (count == 0 || columns.empty()) return rows;
  try {
    if (fetch_rows(*data_, columns, offset, count, rows)) return rows;
  } catch (const std::exception&) {
    // The query below reads the same rows, only slower.
  }
  // The direct read may have failed halfway with some rows filled in; the query writes from row 0
  // again and replaces them. For a selection this makes or reuses the copy, whose row ids run from
  // 0 and so match the frame's offsets.
  auto whole = detail::whole_table(*this);
  if (!whole.ok()) return std::move(whole).error();
  auto result = detail::run("SELECT " + select_list(**whole, columns) + " FROM " + (*whole)->table->qualified() +
                            rowid_filter(offset, count));
  if (!result.ok()) return std::move(result).error();
  std::size_t r = 0;
  try {
    while (auto chunk = (*result)->Fetch()) {
      for (duckdb::idx_t i = 0; i < chunk->size() && r < count; ++i, ++r)
        for (std::size_t k = 0; k < columns.size(); ++k)
          rows[r][k] = detail::value_from_vector(chunk->data[k], i, data_->columns[columns[k]].dtype);
    }
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  return rows;
}

Result<Value> Frame::value(std::size_t row, std::size_t column) const {
  // Checked here because row_window would clamp a row past the end to an empty result, and the
  // access to the first row below would then be out of bounds. The column is left to row_window,
  // which does report it.
  if (row >= height()) return Error::format("row {} is out of range (the frame has {} rows)", row, height());
  std::size_t cols[] = {column};
  auto rows = row_window(row, 1, cols);
  if (!rows.ok()) return std::move(rows).error();
  return std::move((*rows)[0][0]);
}

Status Frame::scan_column(std::size_t column, const ChunkVisitor& visitor, RowRange range) const {
  if (column >= width()) return Error::format("column index {} is out of range", column);
  std::size_t offset = std::min(range.offset, height());
  std::size_t count = std::min(range.count, height() - offset);
  if (count == 0) return ok_status();
  // Points into this frame's own data, so the chunks show the frame's type, not the engine's. The
  // frame must stay alive until the scan returns.
  const DataType* dtype = &data_->columns[column].dtype;
  auto whole = detail::whole_table(*this);
  if (!whole.ok()) return std::move(whole).error();
  std::string sql =
      "SELECT " + detail::quote_identifier((*whole)->stored[column]) + " FROM " + (*whole)->table->qualified();
  if (offset != 0 || count != height()) sql += rowid_filter(offset, count);
  try {
    // A connection of its own: the stream stays valid whatever the visitor runs, and no query state
    // outlives the call on pool threads that live until exit.
    duckdb::Connection con(detail::database());
    auto result = con.SendQuery(sql);
    if (result->HasError()) return detail::error_of(result->GetErrorObject());
    std::size_t at = offset;
    while (auto chunk = result->Fetch()) {
      chunk->Flatten();
      // The view borrows the chunk and becomes invalid when the next one is fetched, so a visitor
      // has to copy what it keeps. `at` gives it the frame row of its first value, counted from
      // the start of the frame and not of the range.
      ColumnChunk view(&chunk->data[0], at, chunk->size(), dtype);
      at += chunk->size();
      if (!visitor(view)) break;
    }
    // An abandoned stream would keep its transaction open on this connection.
    if (result->type == duckdb::QueryResultType::STREAM_RESULT) result->Cast<duckdb::StreamQueryResult>().Close();
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  return ok_status();
}

Status Frame::scan_rows(RowRange range, const StretchVisitor& visitor) const {
  std::size_t offset = std::min(range.offset, height());
  std::size_t count = std::min(range.count, height() - offset);
  if (count == 0 || width() == 0) return ok_status();
  std::vector<std::size_t> all(width());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  auto whole = detail::whole_table(*this);
  if (!whole.ok()) return std::move(whole).error();
  try {
    // A connection of its own, so that pool threads keep no engine state between calls.
    duckdb::Connection con(detail::database());
    bool read = with_storage(con, **whole, all, [&](auto& storage, auto& transaction, const auto& ids, const auto&) {
      std::size_t at = offset;
      bool stopped = false;
      std::vector<ColumnChunk> chunks;
      // The segment scan offers no way to stop early, so after the visitor returns false the
      // remaining chunks still come past and are merely ignored. Stopping saves the visitor's
      // work, not the reading.
      storage.ScanTableSegment(transaction, offset, count, [&](duckdb::DataChunk& chunk) {
        std::size_t n = std::min<std::size_t>(chunk.size(), offset + count - at);
        if (!stopped && n > 0) {
          chunk.Flatten();
          chunks.clear();
          // Puts the columns into frame order, whatever their order in storage. All chunks of one
          // call cover the same `n` rows from `at`, so a visitor may walk them side by side.
          for (std::size_t c = 0; c < all.size(); ++c)
            chunks.emplace_back(&chunk.data[ids[c].GetPrimaryIndex()], at, n, &data_->columns[c].dtype);
          stopped = !visitor(chunks);
        }
        at += chunk.size();
      });
      return true;
    });
    if (!read) return Error("the table could not be read");
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  return ok_status();
}

Status Frame::scan_column_parallel(std::size_t column, const ChunkVisitor& visitor) const {
  // Works out at 245,760 rows: a frame of 500,000 rows makes three ranges, the last with 8,480
  // rows, because scan_column clamps it to the height. An empty frame makes no range, and the
  // visitor is not called.
  constexpr std::size_t RANGE_ROWS = ROW_GROUP * 2;  // two row groups per task
  std::size_t ranges = (height() + RANGE_ROWS - 1) / RANGE_ROWS;
  std::mutex error_mutex;
  std::optional<Error> first_error;
  std::atomic<bool> stop{false};
  // The visitor runs on several threads at once and sees the ranges in no fixed order, so it must
  // be thread-safe and use the chunk's own offset. After one call returns false, other threads may
  // still be inside theirs; they stop at their next check. That ends the scan early with an ok
  // status.
  tbb::parallel_for(std::size_t{0}, ranges, [&](std::size_t r) {
    if (stop.load(std::memory_order_relaxed)) return;
    auto status = scan_column(
        column,
        [&](const ColumnChunk& c) {
          if (stop.load(std::memory_order_relaxed)) return false;
          if (!visitor(c)) stop = true;
          return !stop.load(std::memory_order_relaxed);
        },
        RowRange{r * RANGE_ROWS, RANGE_ROWS});
    if (!status.ok()) {
      std::lock_guard lock(error_mutex);
      if (!first_error) first_error = status.error();
    }
  });
  if (first_error) return *first_error;
  return ok_status();
}

Result<Frame> Frame::select_columns(std::span<const std::size_t> columns) const {
  auto d = std::make_shared<FrameData>();
  d->height = height();
  for (auto c : columns) {
    if (c >= width()) return Error::format("column index {} is out of range", c);
    d->columns.push_back(data_->columns[c]);
    d->stored.push_back(data_->stored[c]);
  }
  // Picking columns copies no data: the new frame points at the same table and selection, and the
  // same column may be picked twice. With no columns the table is let go of and only the height
  // remains.
  if (!d->columns.empty()) {
    d->table = data_->table;
    d->selection = data_->selection;
  }
  return Frame(std::move(d));
}

Result<Frame> Frame::rename_column(std::size_t column, std::string name) const {
  if (column >= width()) return Error::format("column index {} is out of range", column);
  // Only the shown name changes. The copied data keeps the stored name and the table handle, so
  // the renamed frame still reads the same column of the same table.
  auto d = std::make_shared<FrameData>(*data_);
  d->columns[column].name = std::move(name);
  return Frame(std::move(d));
}

Result<Frame> Frame::try_cast_column(std::size_t column, const DataType& target) const {
  if (column >= width()) return Error::format("column index {} is out of range", column);
  auto whole = detail::whole_table(*this);
  if (!whole.ok()) return std::move(whole).error();
  const auto& d = **whole;
  std::string list;
  std::vector<std::string> stored;
  for (std::size_t i = 0; i < width(); ++i) {
    std::string value = detail::quote_identifier(d.stored[i]);
    // TRY_CAST turns a value that does not convert into null where a plain cast would fail the
    // whole statement. A caller who needs to know how many were lost can compare null_count before
    // and after.
    if (i == column) value = "TRY_CAST(" + value + " AS " + detail::to_duck(target).ToString() + ")";
    // The new table gets generated names by position, which are unique even when a stored column
    // appears twice in the frame; the shown names live on in the schema alone.
    list += (i ? ", " : "") + value + " AS " + detail::stored_name(i);
    stored.push_back(detail::stored_name(i));
  }
  Schema columns = d.columns;
  columns[column].dtype = target;
  std::string table = detail::new_table_name();
  auto done = detail::run("CREATE TABLE " + std::string(detail::FRAME_SCHEMA) + "." + table + " AS SELECT " + list +
                          " FROM " + d.table->qualified());
  if (!done.ok()) return std::move(done).error();
  return detail::adopt_table(table, std::move(columns), std::move(stored), height());
}

Result<std::size_t> Frame::null_count(std::size_t column) const {
  if (column >= width()) return Error::format("column index {} is out of range", column);
  if (height() == 0) return std::size_t{0};
  auto whole = detail::whole_table(*this);
  if (!whole.ok()) return std::move(whole).error();
  // count(column) skips nulls and count(*) does not, so the difference is the number of nulls: 10
  // rows with 7 values give 3.
  auto counted = detail::run("SELECT count(*) - count(" + detail::quote_identifier((*whole)->stored[column]) +
                             ") FROM " + (*whole)->table->qualified());
  if (!counted.ok()) return std::move(counted).error();
  return static_cast<std::size_t>((*counted)->GetValue(0, 0).GetValue<std::int64_t>());
}

namespace {

// Whether the rows are every row of the frame in order.
bool every_row_in_order(std::span<const std::uint64_t> rows, std::size_t height) {
  if (rows.size() != height) return false;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] != i) return false;
  return true;
}

// Many rows are gathered by the engine itself: the list of rows, read as a table of rows and their positions, is
// joined with the frame's table and ordered by position. It costs about what one filter over the whole table costs
// and runs in parallel, where reading the rows ourselves would append them through one thread.
bool gathered_by_join(std::size_t rows, std::size_t height) { return rows >= 16384 && rows * 512 >= height; }

Status create_by_join(const FrameData& d, const std::string& qualified, const std::string& list,
                      std::span<const std::uint64_t> rows, const std::atomic<bool>* keep_going) {
  const detail::RowList chosen = rows;
  // The statement carries only the loan's number, by which the table function finds the list.
  // `chosen` is declared before the loan and so is destroyed after it, and both outlast the
  // statement that reads them.
  detail::Loan<const detail::RowList> loan(chosen);
  return detail::run_while("CREATE TABLE " + qualified + " AS SELECT " + list + " FROM velmor_row_list(" +
                               std::to_string(loan.id) + "::UBIGINT) k JOIN " + d.table->qualified() +
                               " s ON s.rowid = k.r ORDER BY k.pos",
                           keep_going);
}

}  // namespace

Result<Frame> Frame::take_rows(std::span<const std::uint64_t> rows, const std::atomic<bool>* keep_going) const {
  for (auto r : rows)
    if (r >= height()) return Error::format("row {} is out of range (the frame has {} rows)", r, height());
  // A frame without columns has no table to read, so the result is only a new height. Rows may
  // repeat and come in any order, so that height can exceed the source's.
  if (width() == 0) {
    auto e = std::make_shared<FrameData>();
    e->height = rows.size();
    return Frame(std::move(e));
  }
  // Frames never change, so all rows in order are the frame itself.
  if (every_row_in_order(rows, height())) return *this;
  auto whole = detail::whole_table(*this);
  if (!whole.ok()) return std::move(whole).error();
  const auto& d = **whole;
  std::string table = detail::new_table_name();
  std::string qualified = std::string(detail::FRAME_SCHEMA) + "." + table;
  std::vector<std::string> stored;
  std::string list;
  for (std::size_t i = 0; i < width(); ++i) {
    stored.push_back(detail::stored_name(i));
    list += (i ? ", s." : "s.") + detail::quote_identifier(d.stored[i]) + " AS " + stored[i];
  }
  if (gathered_by_join(rows.size(), height())) {
    auto made = create_by_join(d, qualified, list, rows, keep_going);
    if (!made.ok()) {
      // No handle owns the table on this path yet, so nothing else would remove what a failed or
      // stopped statement left behind.
      static_cast<void>(detail::run("DROP TABLE IF EXISTS " + qualified));
      return std::move(made).error();
    }
    return detail::adopt_table(table, d.columns, std::move(stored), rows.size());
  }
  auto made =
      detail::run("CREATE TABLE " + qualified + " AS SELECT " + list + " FROM " + d.table->qualified() + " s LIMIT 0");
  if (!made.ok()) return std::move(made).error();
  // Adopted at once, so that a failure below drops the table with the frame.
  Frame out = detail::adopt_table(table, d.columns, std::move(stored), 0);
  // Gathered in waves of parts read in parallel and appended in order, so that only one wave waits in memory.
  constexpr std::size_t PART = STANDARD_VECTOR_SIZE * 8, WAVE = 64;
  // With the usual vector of 2,048 rows a part holds up to 16,384 rows, and a wave at most 64
  // parts, or 1,048,576 rows. Scattered rows make much shorter parts, down to a single row.
  auto parts = gather_parts(rows, PART, ROW_GROUP * 2);
  try {
    duckdb::Appender appender(detail::connection(), detail::FRAME_SCHEMA, table);
    auto stopped = [&] { return keep_going && !keep_going->load(std::memory_order_relaxed); };
    const auto types = appender.GetActiveTypes();
    for (std::size_t start = 0; start < parts.size(); start += WAVE) {
      if (stopped()) return Error("stopped");
      std::size_t end = std::min(parts.size(), start + WAVE);
      // Each task writes only its own slot, so the slots need no lock, and the appending loop can
      // go through them in input order however the tasks finished. Only the shared error is
      // guarded by the mutex.
      std::vector<Gathered> wave(end - start);
      std::atomic<bool> failed{false};
      std::mutex error_mutex;
      std::optional<Error> error;
      tbb::parallel_for(start, end, [&](std::size_t p) {
        if (stopped()) {
          failed = true;
          return;
        }
        try {
          auto& gathered = wave[p - start];
          gathered = std::make_unique<duckdb::ColumnDataCollection>(duckdb::Allocator::DefaultAllocator(), types);
          if (!gather_rows(d, parts[p], *gathered)) failed = true;
        } catch (const std::exception& e) {
          std::lock_guard lock(error_mutex);
          if (!error) error = detail::error_of(e);
          failed = true;
        }
      });
      if (error) return *error;
      if (failed) return Error(stopped() ? "stopped" : "the rows could not be read from the table");
      // Runs after parallel_for has returned, on the calling thread alone: the appender is a
      // single writer, and its order of appends is the row order of the result.
      for (auto& gathered : wave)
        for (auto& chunk : gathered->Chunks()) appender.AppendDataChunk(chunk);
    }
    // Writes out the rows still buffered. It has to happen before the frame gets its real height,
    // and inside the try block, so that a failed flush becomes an error and not a frame with
    // missing rows.
    appender.Close();
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  // The adopted frame was given height 0 and frames do not change, so a copy of its data carries
  // the true height. Both share the table handle, which keeps the table when `out` goes away.
  auto data = std::make_shared<FrameData>(*out.data_);
  data->height = rows.size();
  return Frame(std::move(data));
}

Result<Frame> Frame::vstack(std::span<const Frame> frames) {
  if (frames.empty()) return Frame();
  const Schema& schema = frames[0].schema();
  std::size_t total = 0;
  for (const auto& f : frames) {
    // Names, types and their order must all match, since the columns are joined by position below.
    // The stored names may differ from frame to frame; each SELECT maps its own to the common
    // generated ones.
    if (f.schema() != schema) return Error("cannot stack frames whose column names and types differ");
    total += f.height();
  }
  if (schema.empty()) {
    auto d = std::make_shared<FrameData>();
    d->height = total;
    return Frame(std::move(d));
  }
  std::string table = detail::new_table_name();
  std::string qualified = std::string(detail::FRAME_SCHEMA) + "." + table;
  std::vector<std::string> stored;
  for (std::size_t i = 0; i < schema.size(); ++i) stored.push_back(detail::stored_name(i));
  for (std::size_t k = 0; k < frames.size(); ++k) {
    auto whole = detail::whole_table(frames[k]);
    if (!whole.ok()) {
      static_cast<void>(detail::run("DROP TABLE IF EXISTS " + qualified));
      return std::move(whole).error();
    }
    const auto& d = **whole;
    std::string list;
    for (std::size_t i = 0; i < schema.size(); ++i)
      list += (i ? ", " : "") + detail::quote_identifier(d.stored[i]) + " AS " + stored[i];
    std::string select = "SELECT " + list + " FROM " + d.table->qualified();
    // The first frame creates the table and so fixes its column types, and the others are inserted
    // after it in the order given. A failure at any step drops the half-filled table, as no handle
    // owns it until adopt_table at the end.
    auto done =
        detail::run(k == 0 ? "CREATE TABLE " + qualified + " AS " + select : "INSERT INTO " + qualified + " " + select);
    if (!done.ok()) {
      static_cast<void>(detail::run("DROP TABLE IF EXISTS " + qualified));
      return std::move(done).error();
    }
  }
  return detail::adopt_table(table, schema, std::move(stored), total);
}

namespace detail {

namespace {

// Swaps the table under the same columns. It works because the copy keeps the stored names of the
// base table, so `stored` needs no change; with the selection gone, row ids of the copy are the
// frame's row positions.
std::shared_ptr<const FrameData> over_copy(const FrameData& data, std::shared_ptr<TableHandle> copy) {
  auto whole = std::make_shared<FrameData>(data);
  whole->table = std::move(copy);
  whole->selection.reset();
  return whole;
}

}  // namespace

// The variant that neither waits nor builds: null means a selection with no finished copy at hand,
// and the caller must then read the chosen rows itself or go through whole_table.
std::shared_ptr<const FrameData> stored_whole_table(const Frame& frame) {
  const auto& data = FrameAccess::shared(frame);
  const auto& selection = data->selection;
  if (!selection) return data;
  // A copy being made counts as none: this may run while a statement is bound, which must not wait for another.
  std::unique_lock lock(selection->mutex, std::try_to_lock);
  return lock.owns_lock() && selection->copy ? over_copy(*data, selection->copy) : nullptr;
}

Result<std::shared_ptr<const FrameData>> whole_table(const Frame& frame) {
  const auto& data = FrameAccess::shared(frame);
  const auto& selection = data->selection;
  if (!selection) return data;
  // Held while the copy is made, so threads asking at the same moment wait and then share one
  // copy. Frames derived by select_columns share the selection and its copy too; that is why the
  // copy takes all of selection->stored and not just this frame's columns.
  std::lock_guard lock(selection->mutex);
  if (!selection->copy) {
    std::string table = new_table_name();
    std::string qualified = std::string(FRAME_SCHEMA) + "." + table;
    std::string list;
    for (const auto& name : selection->stored) list += (list.empty() ? "" : ", ") + quote_identifier(name);
    // The rows are ascending, so a filter of the table keeps them in order, as a filter keeps any rows.
    const RowList rows = selection->rows;
    Loan<const RowList> loan(rows);
    auto made = run("CREATE TABLE " + qualified + " AS SELECT " + list + " FROM " + data->table->qualified() +
                    " WHERE velmor_row_listed(" + std::to_string(loan.id) + "::UBIGINT, rowid)");
    if (!made.ok()) {
      static_cast<void>(run("DROP TABLE IF EXISTS " + qualified));
      return std::move(made).error();
    }
    // Set only after the statement has succeeded, so a failed attempt leaves no copy and the next
    // call tries again. From here on the handle owns the table.
    selection->copy = std::make_shared<TableHandle>(std::move(table));
  }
  return over_copy(*data, selection->copy);
}

// `rows` are row ids of the source's table and must be ascending, as whole_table's filter returns
// them in table order. No values are read or copied here, and the ids are not checked.
Frame select_rows(const FrameData& source, std::vector<std::uint64_t> rows) {
  auto selection = std::make_shared<RowSelection>();
  selection->rows = std::move(rows);
  std::set<std::string> read;
  for (const auto& name : source.stored)
    if (read.insert(name).second) selection->stored.push_back(name);
  auto d = std::make_shared<FrameData>();
  d->table = source.table;
  d->columns = source.columns;
  d->stored = source.stored;
  d->height = selection->rows.size();
  d->selection = std::move(selection);
  return Frame(std::move(d));
}

// Takes over an existing table, which callers must not drop themselves afterwards. `columns` and
// `stored` run in parallel, one entry per column, and `height` is trusted as given, so it must
// match the rows in the table.
Frame adopt_table(std::string table, Schema columns, std::vector<std::string> stored, std::size_t height) {
  auto d = std::make_shared<FrameData>();
  d->table = std::make_shared<TableHandle>(std::move(table));
  d->columns = std::move(columns);
  d->stored = std::move(stored);
  d->height = height;
  if (d->columns.empty()) d->table.reset();  // no columns: the table is not needed
  return Frame(std::move(d));
}

Result<std::size_t> count_rows(const std::string& qualified_table) {
  auto result = run("SELECT count(*) FROM " + qualified_table);
  if (!result.ok()) return std::move(result).error();
  return static_cast<std::size_t>((*result)->GetValue(0, 0).GetValue<std::int64_t>());
}

}  // namespace detail

}  // namespace velmor::engine
