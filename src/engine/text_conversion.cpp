/*
 * Converts text columns of a stored frame to typed ones by running the caller's parsers inside
 * DuckDB statements, and tests text columns against sets of candidates. A parser reaches the SQL
 * functions through a process-wide map: the statement carries a number, and each chunk looks the
 * object up by it. One path writes a new table and observes the columns on the way; the other
 * alters the table in place, parsing into memory first and then storing the values in row order.
 * install_functions must have run on the connection before either path.
 */
#include "engine/text_conversion.hpp"

#include <atomic>
#include <bit>
#include <map>
#include <mutex>

#include "duckdb/parser/parsed_data/create_scalar_function_info.hpp"
#include "engine/column_totals.hpp"
#include "engine/column_visit.hpp"
#include "engine/duck.hpp"
#include "engine/load_observation.hpp"
#include "engine/parsed_scalar.hpp"

namespace velmor::engine {

namespace {

// Guards the map in parsers(): insertion, removal and lookup all hold it, because chunks of one
// statement may look up their parser on several threads while another registration comes or goes.
std::mutex& parsers_mutex() {
  static std::mutex m;
  return m;
}

// Parsers and classifiers are handed to the SQL functions by a number, valid while their statement runs.
std::map<std::uint64_t, std::shared_ptr<const void>>& parsers() {
  static std::map<std::uint64_t, std::shared_ptr<const void>> map;
  return map;
}

// Keeps an object in the map for as long as the registration lives, so it has to outlive the
// statements that carry its id. Ids start at 1 and go up, so a number left in an old statement
// finds nothing rather than another parser.
struct ParserRegistration {
  explicit ParserRegistration(std::shared_ptr<const void> p) {
    static std::atomic<std::uint64_t> counter{0};
    id = ++counter;
    std::lock_guard lock(parsers_mutex());
    parsers().emplace(id, std::move(p));
  }
  ~ParserRegistration() {
    std::lock_guard lock(parsers_mutex());
    parsers().erase(id);
  }
  std::uint64_t id;
};

// Reads the first row only, which is enough because the statements built here pass the id as a
// literal, the same for the whole chunk. The unified format covers both a constant and a flat
// vector.
std::uint64_t constant_of(duckdb::Vector& v, duckdb::idx_t count) {
  duckdb::UnifiedVectorFormat f;
  v.ToUnifiedFormat(count, f);
  return duckdb::UnifiedVectorFormat::GetData<std::uint64_t>(f)[f.sel->get_index(0)];
}

// T must be the type that was registered under this id, since the cast from void is not checked: a
// TextParser for convert, a ParsedColumn for parse_into and take. The returned pointer shares
// ownership, so the object stays alive for the chunk after the lock is released.
template <typename T>
std::shared_ptr<const T> registered(duckdb::Vector& ids, duckdb::idx_t count) {
  auto id = constant_of(ids, count);
  std::lock_guard lock(parsers_mutex());
  auto it = parsers().find(id);
  if (it == parsers().end()) throw duckdb::InvalidInputException("text parser %llu is gone", (unsigned long long)id);
  return std::static_pointer_cast<const T>(it->second);
}

// Parses one chunk of texts straight into the result vector. A null text and a text the parser
// refuses both become null, so the statement does not fail on a bad value. `store` turns the
// parsed scalar into the column's physical type.
template <typename T, typename Store>
void convert(duckdb::DataChunk& args, duckdb::Vector& out, Store store) {
  auto count = args.size();
  auto parser = registered<TextParser>(args.data[1], count);
  duckdb::UnifiedVectorFormat in;
  args.data[0].ToUnifiedFormat(count, in);
  const auto* texts = duckdb::UnifiedVectorFormat::GetData<duckdb::string_t>(in);
  out.SetVectorType(duckdb::VectorType::FLAT_VECTOR);
  auto* data = duckdb::FlatVector::GetData<T>(out);
  auto& validity = duckdb::FlatVector::Validity(out);
  ParsedScalar parsed;
  for (duckdb::idx_t i = 0; i < count; ++i) {
    // The input may be a dictionary or a constant, so row i is read through the selection while
    // the result is written at i: with a selection of 5, 5, 9, rows 0 to 2 read entries 5, 5 and
    // 9.
    auto k = in.sel->get_index(i);
    if (!in.validity.RowIsValid(k)) {
      validity.SetInvalid(i);
      continue;
    }
    const auto& s = texts[k];
    if (parser->parse(std::string_view(s.GetData(), s.GetSize()), parsed))
      data[i] = store(parsed);
    else
      validity.SetInvalid(i);
  }
}

// A column parsed ahead, in parallel, into one 8-byte slot per row (a double's bits for Float64, 0 or 1 for
// Boolean, the integer otherwise), then handed out in row order to the ALTER TABLE that stores it. That
// statement evaluates its expression one chunk after another in row order; `take` fails on overlapping calls
// and on more rows than parsed, and the caller rolls back when the rows taken are not exactly the table's.
struct ParsedColumn {
  // Tells parse_into which member of the ParsedScalar to keep; the take function of the target has
  // to read the slot back the same way.
  enum class Slot { Integer, Real, Boolean };
  ParsedColumn(std::shared_ptr<const TextParser> p, Slot s, std::size_t rows)
      : parser(std::move(p)), slot(s), height(rows), slots(new std::uint64_t[rows]), valid(new std::uint8_t[rows]) {}
  std::shared_ptr<const TextParser> parser;
  Slot slot;
  std::size_t height;
  // Both arrays start uninitialised. parse_into sets `valid` for each row it visits and the slot
  // only where the text was read, so `valid` must be tested before a slot is used.
  std::unique_ptr<std::uint64_t[]> slots;
  // A byte per row and not a bit: threads write neighbouring rows at the same time, and bits
  // packed into one word would be a data race.
  std::unique_ptr<std::uint8_t[]> valid;
  // The number of rows handed out so far, which is also the row where the next chunk starts.
  // Mutable because the map hands out pointers to const.
  mutable std::atomic<std::size_t> taken{0};
  mutable std::atomic<bool> taking{false};
};

// Parses one chunk into the shared ParsedColumn. Chunks may arrive in any order and on several
// threads: each row is written at its own rowid, so no lock is needed.
void parse_into(duckdb::DataChunk& args, duckdb::ExpressionState&, duckdb::Vector& out) {
  auto count = args.size();
  auto column = registered<ParsedColumn>(args.data[2], count);
  duckdb::UnifiedVectorFormat in, ids;
  args.data[0].ToUnifiedFormat(count, in);
  args.data[1].ToUnifiedFormat(count, ids);
  const auto* texts = duckdb::UnifiedVectorFormat::GetData<duckdb::string_t>(in);
  const auto* rows = duckdb::UnifiedVectorFormat::GetData<std::int64_t>(ids);
  ParsedScalar parsed;
  bool all_read = true;
  for (duckdb::idx_t i = 0; i < count; ++i) {
    auto k = in.sel->get_index(i);
    auto row = rows[ids.sel->get_index(i)];
    // The rowid is used as an index into plain arrays, so it is checked before anything is
    // written. With a height of 5, rowids 0 to 4 pass and 5 fails the statement.
    if (row < 0 || static_cast<std::size_t>(row) >= column->height)
      throw duckdb::InvalidInputException("row %lld is outside the parsed column", (long long)row);
    const auto& s = texts[k];
    bool present = in.validity.RowIsValid(k);
    // A null is not parsed, and it does not count as a refused text below. For "7", null and "x",
    // with a parser that reads "7" and refuses "x", `valid` becomes 1, 0, 0 and all_read turns
    // false because of "x" alone.
    bool ok = present && column->parser->parse(std::string_view(s.GetData(), s.GetSize()), parsed);
    column->valid[row] = ok;
    if (present && !ok) all_read = false;
    if (!ok) continue;
    switch (column->slot) {
      case ParsedColumn::Slot::Integer: column->slots[row] = static_cast<std::uint64_t>(parsed.integer); break;
      // The bits are kept as they are, so the double comes back exactly, which a conversion to an
      // integer would not give.
      case ParsedColumn::Slot::Real: column->slots[row] = std::bit_cast<std::uint64_t>(parsed.real); break;
      case ParsedColumn::Slot::Boolean: column->slots[row] = parsed.boolean; break;
    }
  }
  // Whether the parser read every text of the chunk.
  out.SetVectorType(duckdb::VectorType::CONSTANT_VECTOR);
  // One constant stands for all rows of the chunk; bool_and in store_parsed combines the chunks
  // into one answer for the column.
  duckdb::ConstantVector::GetData<bool>(out)[0] = all_read;
}

// Hands out the next `count` parsed values. The call sees no row number, so values meet their rows
// purely by the order of the calls.
template <typename T, typename FromSlot>
void take(duckdb::DataChunk& args, duckdb::Vector& out, FromSlot from_slot) {
  auto count = args.size();
  auto column = registered<ParsedColumn>(args.data[0], count);
  // exchange gives the earlier value: true means another call is still inside, and the row order
  // could no longer be relied on.
  if (column->taking.exchange(true)) throw duckdb::InvalidInputException("parsed values taken in parallel");
  // Clears the flag on each way out, including the throw below. It is set up only after the
  // exchange has succeeded, so a call that was turned away does not clear the flag of the one
  // still running.
  struct Done {
    const ParsedColumn& c;
    ~Done() { c.taking = false; }
  } done{*column};
  // For 5000 rows in chunks of 2048 the starts are 0, 2048 and 4096; the last chunk has 904 rows
  // and leaves `taken` at 5000, the height that store_parsed compares it with.
  auto start = column->taken.fetch_add(count);
  if (start + count > column->height) throw duckdb::InvalidInputException("more rows taken than parsed");
  out.SetVectorType(duckdb::VectorType::FLAT_VECTOR);
  auto* data = duckdb::FlatVector::GetData<T>(out);
  auto& validity = duckdb::FlatVector::Validity(out);
  for (duckdb::idx_t i = 0; i < count; ++i) {
    if (column->valid[start + i])
      data[i] = from_slot(column->slots[start + i]);
    else
      validity.SetInvalid(i);
  }
}

// One column type that text can become, with two SQL functions for it: `function` parses the text
// itself, `take_function` hands out values parsed before. Both must produce `type`.
struct Target {
  const char* function;
  duckdb::LogicalType type;
  duckdb::scalar_function_t body;
  const char* take_function;
  duckdb::scalar_function_t take_body;
};

// Built once, on the first call; pointers into the list stay valid from then on. The take bodies
// capture the small converters by value, since those locals are gone when DuckDB calls the bodies.
const std::vector<Target>& targets() {
  using duckdb::DataChunk, duckdb::ExpressionState, duckdb::Vector;
  auto to_int = [](std::uint64_t s) { return static_cast<std::int64_t>(s); };
  auto to_real = [](std::uint64_t s) { return std::bit_cast<double>(s); };
  auto to_bool = [](std::uint64_t s) { return s != 0; };
  // Undoes the widening in parse_into: a day count of -1 is held as 64 one bits, becomes -1 again
  // as a signed 64-bit number and then fits the 32 bits of a date_t.
  auto to_date = [](std::uint64_t s) {
    return duckdb::date_t(static_cast<std::int32_t>(static_cast<std::int64_t>(s)));
  };
  // The slot carries a bare count. Its unit lies in the column type, so the three timestamp
  // targets share this converter.
  auto to_stamp = [](std::uint64_t s) { return duckdb::timestamp_t(static_cast<std::int64_t>(s)); };
  static const std::vector<Target> list = {
      {"velmor_text_to_bigint", duckdb::LogicalType::BIGINT,
       [](DataChunk& a, ExpressionState&, Vector& o) { convert<std::int64_t>(a, o, detail::stored_integer); },
       "velmor_take_bigint", [=](DataChunk& a, ExpressionState&, Vector& o) { take<std::int64_t>(a, o, to_int); }},
      {"velmor_text_to_double", duckdb::LogicalType::DOUBLE,
       [](DataChunk& a, ExpressionState&, Vector& o) { convert<double>(a, o, detail::stored_real); },
       "velmor_take_double", [=](DataChunk& a, ExpressionState&, Vector& o) { take<double>(a, o, to_real); }},
      {"velmor_text_to_boolean", duckdb::LogicalType::BOOLEAN,
       [](DataChunk& a, ExpressionState&, Vector& o) { convert<bool>(a, o, detail::stored_boolean); },
       "velmor_take_boolean", [=](DataChunk& a, ExpressionState&, Vector& o) { take<bool>(a, o, to_bool); }},
      {"velmor_text_to_date", duckdb::LogicalType::DATE,
       [](DataChunk& a, ExpressionState&, Vector& o) { convert<duckdb::date_t>(a, o, detail::stored_date); },
       "velmor_take_date", [=](DataChunk& a, ExpressionState&, Vector& o) { take<duckdb::date_t>(a, o, to_date); }},
      {"velmor_text_to_timestamp_ms", duckdb::LogicalType::TIMESTAMP_MS,
       [](DataChunk& a, ExpressionState&, Vector& o) { convert<duckdb::timestamp_t>(a, o, detail::stored_timestamp); },
       "velmor_take_timestamp_ms",
       [=](DataChunk& a, ExpressionState&, Vector& o) { take<duckdb::timestamp_t>(a, o, to_stamp); }},
      {"velmor_text_to_timestamp_us", duckdb::LogicalType::TIMESTAMP,
       [](DataChunk& a, ExpressionState&, Vector& o) { convert<duckdb::timestamp_t>(a, o, detail::stored_timestamp); },
       "velmor_take_timestamp_us",
       [=](DataChunk& a, ExpressionState&, Vector& o) { take<duckdb::timestamp_t>(a, o, to_stamp); }},
      {"velmor_text_to_timestamp_ns", duckdb::LogicalType::TIMESTAMP_NS,
       [](DataChunk& a, ExpressionState&, Vector& o) { convert<duckdb::timestamp_t>(a, o, detail::stored_timestamp); },
       "velmor_take_timestamp_ns",
       [=](DataChunk& a, ExpressionState&, Vector& o) { take<duckdb::timestamp_t>(a, o, to_stamp); }},
  };
  return list;
}

// Finds the functions for a column type, or gives an error for a type without any. The names must
// be spelled as in targets(): an unknown one would come back as a null pointer in a successful
// result.
Result<const Target*> target_for(const DataType& target) {
  auto named = [](const char* name) -> const Target* {
    for (const auto& t : targets())
      if (std::string_view(t.function) == name) return &t;
    return nullptr;
  };
  switch (target.id()) {
    case TypeId::Int64: return named("velmor_text_to_bigint");
    case TypeId::Float64: return named("velmor_text_to_double");
    case TypeId::Boolean: return named("velmor_text_to_boolean");
    case TypeId::Date: return named("velmor_text_to_date");
    case TypeId::Datetime:
      // Leaves the outer switch, so a Datetime with a time zone ends in the error below.
      if (target.time_zone()) break;
      switch (target.time_unit()) {
        case TimeUnit::Milliseconds: return named("velmor_text_to_timestamp_ms");
        case TimeUnit::Microseconds: return named("velmor_text_to_timestamp_us");
        case TimeUnit::Nanoseconds: return named("velmor_text_to_timestamp_ns");
      }
      break;
    default: break;
  }
  return Error::format("text cannot be converted to {} here", target.name());
}

}  // namespace

namespace detail {
// Registers the functions on one connection. The conversion statements call them by name and fail
// to bind on a connection where this has not run.
void install_functions(duckdb::Connection& con) {
  for (const auto& t : targets()) {
    con.CreateVectorizedFunction(t.function, {duckdb::LogicalType::VARCHAR, duckdb::LogicalType::UBIGINT}, t.type,
                                 t.body);
    // Volatile: its argument is a constant, and the call must not be folded into one value.
    duckdb::ScalarFunction take_fn(t.take_function, {duckdb::LogicalType::UBIGINT}, t.type, t.take_body, nullptr,
                                   nullptr, nullptr, nullptr, duckdb::LogicalType::INVALID,
                                   duckdb::FunctionStability::VOLATILE);
    // Registered as a ScalarFunction object and not by the shorter call used above, so that the
    // volatile mark goes with it.
    duckdb::CreateScalarFunctionInfo info(take_fn);
    info.temporary = true;
    con.context->RegisterFunction(info);
  }
  con.CreateVectorizedFunction(
      "velmor_text_parse_into",
      {duckdb::LogicalType::VARCHAR, duckdb::LogicalType::BIGINT, duckdb::LogicalType::UBIGINT},
      duckdb::LogicalType::BOOLEAN, parse_into);
  install_visit_function(con);
  install_row_list_function(con);
  install_load_functions(con);
}
}  // namespace detail

namespace {

// Per column of the frame, its conversion (or null); fails when one names a column that is not text.
Result<std::vector<const TextColumnConversion*>> conversions_by_column(
    const Frame& frame, std::span<const TextColumnConversion> conversions) {
  // The pointers lead into the caller's span, not into the frame, so they stay good while the
  // frame is replaced column by column. If a column is named twice, the later conversion takes the
  // place of the earlier one.
  std::vector<const TextColumnConversion*> by_column(frame.width(), nullptr);
  for (const auto& c : conversions) {
    // The index is tested first, because the schema must not be read beyond its width.
    if (c.column >= frame.width() || !frame.schema()[c.column].dtype.is_text())
      return Error::format("column {} is not a text column", c.column);
    by_column[c.column] = &c;
  }
  return by_column;
}

}  // namespace

// Builds a new table with the listed columns converted and the others copied, and leaves the given
// frame as it was. Without conversions the same frame comes back and no table is made.
Result<Frame> convert_text_columns(const Frame& frame, std::span<const TextColumnConversion> conversions) {
  if (conversions.empty()) return frame;
  auto whole = detail::whole_table(frame);
  if (!whole.ok()) return std::move(whole).error();
  const auto& d = **whole;
  auto checked = conversions_by_column(frame, conversions);
  if (!checked.ok()) return std::move(checked).error();
  const auto& by_column = *checked;
  // Held until the function returns, because the CREATE TABLE below looks the parsers up while it
  // runs. The unique_ptr keeps a growing vector from moving the registrations, whose destructor
  // would erase their ids.
  std::vector<std::unique_ptr<ParserRegistration>> registrations;
  Schema columns = frame.schema();
  std::vector<std::string> stored;
  std::string list;
  // Every column is observed on its way into the new table, so that its statistics need no second pass.
  detail::LoadObservation observation(std::vector<detail::ColumnPlan>(frame.width()));
  for (std::size_t i = 0; i < frame.width(); ++i) {
    std::string source = detail::quote_identifier(d.stored[i]);
    if (const auto* c = by_column[i]) {
      auto fn = target_for(c->target);
      if (!fn.ok()) return std::move(fn).error();
      registrations.push_back(std::make_unique<ParserRegistration>(c->parser));
      // For a column stored as a, converted to Int64 under id 7, this gives
      // velmor_text_to_bigint(a, 7::UBIGINT), with a quoted as needed.
      source =
          std::string((*fn)->function) + "(" + source + ", " + std::to_string(registrations.back()->id) + "::UBIGINT)";
      columns[i].dtype = c->target;
    }
    // The observer wraps the converted expression, so it sees the new values and not the texts. A
    // Null column needs no observing: column_statistics answers for it from the height alone.
    if (columns[i].dtype.id() != TypeId::Null) source = observation.expression(i, source);
    stored.push_back(detail::stored_name(i));
    list += (i ? ", " : "") + source + " AS " + stored.back();
  }
  std::string table = detail::new_table_name();
  // The common-subexpression pass compares the projections pairwise: quadratic on wide frames, and
  // there is nothing in common here to find.
  static_cast<void>(detail::run("SET disabled_optimizers = 'common_subexpressions'"));
  auto done = detail::run("CREATE TABLE " + std::string(detail::FRAME_SCHEMA) + "." + table + " AS SELECT " + list +
                          " FROM " + d.table->qualified());
  // Runs before the result is looked at, so that the setting is put back after a failed CREATE
  // TABLE too.
  static_cast<void>(detail::run("RESET disabled_optimizers"));
  if (!done.ok()) return std::move(done).error();
  observation.finish(detail::connection(), detail::FRAME_SCHEMA, table);
  detail::KnownStatistics known(columns.size());
  // Totals count only if the observer saw as many rows as the frame has. Otherwise the entry stays
  // empty, and column_statistics asks the table for that column when needed.
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (auto totals = observation.totals(i); totals && observation.rows(i) == frame.height())
      known[i] = detail::statistics_of(*totals, columns[i].dtype, frame.height());
  auto converted = detail::adopt_table(std::move(table), std::move(columns), std::move(stored), frame.height());
  return detail::with_known_statistics(converted, std::move(known));
}

namespace {

// Must agree with the take functions: the double reads bits, the boolean tests for non-zero, and
// integers, dates and timestamps all read an integer.
ParsedColumn::Slot slot_of(const DataType& target) {
  if (target.id() == TypeId::Float64) return ParsedColumn::Slot::Real;
  if (target.id() == TypeId::Boolean) return ParsedColumn::Slot::Boolean;
  return ParsedColumn::Slot::Integer;
}

Status run_all(std::initializer_list<std::string> statements) {
  for (const auto& s : statements) VELMOR_TRY(detail::run(s));
  return ok_status();
}

// A large table may have been loaded under a memory budget, with part of it in the temporary folder: the
// conversion keeps to a budget of its own working memory, so that the spilled part does not all come back.
Result<duckdb::unique_ptr<duckdb::MaterializedQueryResult>> run_budgeted(const detail::FrameData& d,
                                                                         const std::string& sql) {
  // From this many rows on, the budget grows with the table: 2,000,000 rows give 32,000,000.
  // Smaller tables run without one.
  constexpr std::size_t BUDGETED_ROWS = 1'000'000;
  if (d.height < BUDGETED_ROWS) return detail::run(sql);
  return detail::run_within_budget(sql, d.height * 16);
}

enum class Stored { Done, RolledBack, NotAllRead };

// Parses the column in parallel, then stores it with an ALTER TABLE that only copies the parsed values in
// (a statement that read the texts itself would parse them on one thread). RolledBack when the statement did
// not take the values as expected; NotAllRead, with nothing stored, when `whole` asks for a parser that reads
// every text and this one does not.
Result<Stored> store_parsed(const detail::FrameData& d, const TextColumnConversion& c, const Target& target,
                            bool whole) {
  std::string column = detail::quote_identifier(d.stored[c.column]);
  // Takes 9 bytes a row, 8 for the slot and 1 for `valid`, allocated here and not by DuckDB, so
  // they come on top of the budget of the statements.
  auto parsed = std::make_shared<ParsedColumn>(c.parser, slot_of(c.target), d.height);
  // The id stands for the ParsedColumn and not for its parser. Both statements below use it, so
  // the registration spans them.
  ParserRegistration registration(parsed);
  std::string id = std::to_string(registration.id) + "::UBIGINT";
  // The SELECT needs no order, as the rowid tells where each value goes, and so DuckDB is free to
  // spread it over threads. A failure here is returned as an error, before the table has been
  // touched.
  auto read = run_budgeted(
      d, "SELECT bool_and(velmor_text_parse_into(" + column + ", rowid, " + id + ")) FROM " + d.table->qualified());
  if (!read.ok()) return std::move(read).error();
  if (whole) {
    try {
      auto all_read = (*read)->GetValue(0, 0);  // null for no rows
      // Returns ahead of the transaction, so the column is still text. Nulls alone do not lead
      // here, only a text that was refused.
      if (!all_read.IsNull() && !all_read.GetValue<bool>()) return Stored::NotAllRead;
    } catch (const std::exception& e) {
      return detail::error_of(e);
    }
  }

  // Whether the values were taken as expected is known only once the ALTER TABLE has ended, so it
  // has to be possible to undo it.
  VELMOR_TRY(detail::run("BEGIN TRANSACTION"));
  auto done = run_budgeted(d, "ALTER TABLE " + d.table->qualified() + " ALTER COLUMN " + column + " SET DATA TYPE " +
                                  target.type.ToString() + " USING " + target.take_function + "(" + id + ")");
  // Fewer rows taken than the height would mean that values may sit on the wrong rows, so the
  // statement must succeed and the count must match exactly. A failed statement is rolled back
  // too, and its message is dropped because the caller then tries another way.
  if (done.ok() && parsed->taken == d.height) {
    VELMOR_TRY(detail::run("COMMIT"));
    return Stored::Done;
  }
  VELMOR_TRY(detail::run("ROLLBACK"));
  return Stored::RolledBack;
}

// The same with the texts parsed by the statement itself.
Status convert_by_statement(const detail::FrameData& d, const TextColumnConversion& c, const Target& target) {
  std::string column = detail::quote_identifier(d.stored[c.column]);
  // Registers the parser itself this time, as `function` looks up a TextParser.
  ParserRegistration registration(c.parser);
  return run_all({"ALTER TABLE " + d.table->qualified() + " ALTER COLUMN " + column + " SET DATA TYPE " +
                  target.type.ToString() + " USING " + target.function + "(" + column + ", " +
                  std::to_string(registration.id) + "::UBIGINT)"});
}

// Converts one column of a frame that alone holds its table; false when `whole` finds a text its parser refuses.
Result<bool> convert_column_in_place(Frame& frame, const TextColumnConversion& c, bool whole) {
  // Looked up first, so that an unsupported type is refused before any statement runs.
  auto target = target_for(c.target);
  if (!target.ok()) return std::move(target).error();
  const auto& d = detail::FrameAccess::data(frame);
  // Each statement commits on its own, which releases the text column before the next one is built.
  auto stored = store_parsed(d, c, **target, whole);
  if (!stored.ok()) return std::move(stored).error();
  if (*stored == Stored::NotAllRead) return false;
  // The second way reads the text column again, which the rollback left in place; the values
  // parsed before are not reused.
  if (*stored == Stored::RolledBack) VELMOR_TRY(convert_by_statement(d, c, **target));
  // The frame's data is replaced by an altered copy. Table and stored name stay the same, since
  // the ALTER TABLE changed the type alone. `d` refers to the old data and must not be used after
  // the reset.
  auto next = std::make_shared<detail::FrameData>(d);
  next->columns[c.column].dtype = c.target;
  // Min, max and size were those of the texts; with the entry cleared, column_statistics measures
  // the new values.
  detail::forget_statistics(*next, c.column);
  detail::FrameAccess::reset(frame, std::move(next));
  return true;
}

}  // namespace

// Converts in the frame's own table where it can. Columns are done one at a time and the frame is
// updated after each, so after an error it still matches its table, with the earlier columns
// already converted.
Status convert_text_columns_in_place(Frame& frame, std::span<const TextColumnConversion> conversions) {
  if (conversions.empty()) return ok_status();
  // Altering a shared table would change the column types under the other frames, so a shared one
  // is converted into a new table, and `frame` is assigned only if that worked.
  if (!detail::FrameAccess::owns_table_alone(frame)) {
    auto converted = convert_text_columns(frame, conversions);
    if (!converted.ok()) return std::move(converted).error();
    frame = std::move(*converted);
    return ok_status();
  }
  auto checked = conversions_by_column(frame, conversions);
  if (!checked.ok()) return std::move(checked).error();
  for (const auto* c : *checked)
    if (c) VELMOR_TRY(convert_column_in_place(frame, *c, false));
  return ok_status();
}

// Converts only the columns whose parser reads every non-null text; the others stay text. The
// flags follow the order of `conversions`, not that of the columns.
Result<std::vector<bool>> convert_wholly_read_columns_in_place(Frame& frame,
                                                               std::span<const TextColumnConversion> conversions) {
  if (conversions.empty()) return std::vector<bool>();
  // An error and not a new table as in the function above: leaving a refused column untouched
  // relies on working in place.
  if (!detail::FrameAccess::owns_table_alone(frame)) return Error("the frame shares its table");
  auto checked = conversions_by_column(frame, conversions);
  if (!checked.ok()) return std::move(checked).error();
  std::vector<bool> converted;
  for (const auto& c : conversions) {
    auto done = convert_column_in_place(frame, c, true);
    if (!done.ok()) return std::move(done).error();
    converted.push_back(*done);
  }
  return converted;
}

// Each bit of a mask is one candidate, and the result holds, per check, the bits that accepted
// every text visited. Nulls are passed over, so a column of nulls keeps all its candidates. `rows`
// is handed on to visit_columns.
Result<std::vector<std::uint64_t>> check_text_columns(const Frame& frame, std::span<const TextColumnCheck> checks,
                                                      std::optional<std::size_t> rows) {
  std::vector<std::size_t> columns;
  // Atomic because chunks of the same column may be visited at the same time.
  auto masks = std::make_unique<std::atomic<std::uint64_t>[]>(checks.size());
  for (std::size_t k = 0; k < checks.size(); ++k) {
    const auto& c = checks[k];
    if (c.column >= frame.width() || !frame.schema()[c.column].dtype.is_text())
      return Error::format("column {} is not a text column", c.column);
    columns.push_back(c.column);
    masks[k] = c.candidates;
  }
  // Candidates only ever drop out, so a column is left alone once none is left.
  VELMOR_TRY(visit_columns(
      frame, columns,
      [&](std::size_t k, const ColumnChunk& chunk) {
        // A snapshot to start from. If another chunk drops a candidate meanwhile, testing it here
        // costs time but does not bring it back, since the result is merged with an AND.
        std::uint64_t alive = masks[k].load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < chunk.size() && alive; ++i)
          if (chunk.is_valid(i)) alive = checks[k].classifier->accepts(chunk.string_at(i), alive);
        // fetch_and gives the mask from before, so the second AND yields the mask as it is now.
        // From 111, a chunk that leaves 011 and another that leaves 110 end at 010, in either
        // order. False says that no candidate is left for this column.
        return (masks[k].fetch_and(alive, std::memory_order_relaxed) & alive) != 0;
      },
      rows));
  std::vector<std::uint64_t> out;
  for (std::size_t k = 0; k < checks.size(); ++k) out.push_back(masks[k].load());
  return out;
}

}  // namespace velmor::engine
