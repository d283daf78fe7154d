// A filter of a wide frame keeps the row ids of the rows it passes instead of a copy of them. Every way of reading
// a frame must read such a selection exactly as it reads the stored result of the same filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "arrow/c_data.hpp"
#include "engine/arrow_bridge.hpp"
#include "engine/byte_sink.hpp"
#include "engine/column_visit.hpp"
#include "engine/parquet_export.hpp"
#include "engine/row_batches.hpp"
#include "engine/row_scan.hpp"
#include "engine/sql_context.hpp"
#include "engine/statistics.hpp"
#include "engine/text_conversion.hpp"
#include "engine/value_counts.hpp"
#include "support/case_printer.hpp"
#include "support/frames.hpp"
#include "support/value_printing.hpp"

namespace velmor::engine {
namespace {

using testing_support::every_type_frame;
using testing_support::sql_frame;
using velmor::testing_support::PrintTo;

using Table = std::vector<std::vector<std::string>>;

// Tests assert this before they compare. If the filter had produced a stored copy, both sides
// would be ordinary frames and their equality would say nothing about selections.
bool is_selection(const Frame& f) { return f.reads_chosen_rows(); }

// A failed read is recorded as a test failure and then gives an empty table. Two failed reads
// would compare equal, but the test has failed by then.
Table text_of(const Result<std::vector<std::vector<Value>>>& rows) {
  EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error().message());
  Table out;
  if (!rows.ok()) return out;
  for (const auto& row : *rows) {
    out.emplace_back();
    for (const auto& v : row) out.back().push_back(value_text(v));
  }
  return out;
}

Table text_of(const Frame& f) { return text_of(f.row_window(0, f.height())); }

// `columns` columns: integers, quarters, words, integers with nulls, a null column and nanosecond instants.
std::string wide_list(std::size_t columns) {
  std::string list;
  for (std::size_t i = 0; i < columns; ++i) {
    std::string c = std::to_string(i);
    std::string value;
    // Columns 7 and 9 must be tested before the remainders, which would otherwise make them an
    // integer column with nulls and a column of quarters. In row 50, for example, c1 is 12.5, c2
    // is 'w3' (100 % 97) and c3 is null.
    if (i == 7)
      value = "NULL";
    else if (i == 9)
      value = "TIMESTAMP_NS '2001-02-03 04:05:06.000000007' + range * INTERVAL 1 SECOND";
    else if (i % 4 == 0)
      value = "(range + " + c + ")::BIGINT";
    else if (i % 4 == 1)
      value = "(range * " + c + " / 4.0)::DOUBLE";
    else if (i % 4 == 2)
      value = "'w' || ((range * " + c + ") % 97)";
    else
      value = "CASE WHEN range % 5 = 0 THEN NULL ELSE (range % 11)::INTEGER END";
    list += (i ? ", " : "") + value + " AS c" + c;
  }
  return list;
}

// The default of 130 columns is wide enough for a filter to become a selection, while 20 columns
// are not, as the last test checks. Tests also name column 129, the last one, so a smaller default
// would break them.
Frame wide_frame(std::size_t rows, std::size_t columns = 130) {
  return sql_frame("SELECT " + wide_list(columns) + " FROM range(" + std::to_string(rows) + ")");
}

// The frame under the name w, the filter of it as the engine runs it, and the same filter's stored result: a
// subquery in the FROM clause makes the statement an ordinary query.
struct Filtered {
  // Stays with the frames so that tests can register further names, such as s, and query them
  // beside w.
  SqlContext context;
  Frame wide, selected, stored;
};

// Runs the condition twice over the same frame, once in each form of the statement. Callers must
// check with is_selection that the first form gave a selection, because some conditions and narrow
// frames do not.
std::unique_ptr<Filtered> filtered(const Frame& wide, const std::string& condition) {
  auto out = std::make_unique<Filtered>();
  out->wide = wide;
  out->context.register_frame("w", wide);
  auto selected = out->context.query("SELECT * FROM w WHERE " + condition);
  auto stored = out->context.query("SELECT * FROM (SELECT * FROM w) AS w WHERE " + condition);
  // EXPECT is used because ASSERT can't return from a function that has a result. After a failed
  // query the frame stays a default one.
  EXPECT_TRUE(selected.ok()) << (selected.ok() ? "" : selected.error().message());
  EXPECT_TRUE(stored.ok()) << (stored.ok() ? "" : stored.error().message());
  if (selected.ok()) out->selected = *selected;
  if (stored.ok()) out->stored = *stored;
  return out;
}

// c0 is the row number and c3 is null in every fifth row, so this keeps the multiples of 3 and of
// 5: 7 rows of every 15, starting 0, 3, 5, 6, 9, 10, 12. The kept rows have uneven gaps, so a
// position in the selection soon differs from the row number in the table.
const char* const CONDITION = "c0 % 3 = 0 OR c3 IS NULL";

TEST(RowSelection, AWideFilterReadsAsItsStoredResult) {
  auto f = filtered(wide_frame(5000), CONDITION);
  ASSERT_TRUE(is_selection(f->selected));
  ASSERT_FALSE(is_selection(f->stored));
  EXPECT_EQ(f->selected.schema(), f->stored.schema());
  ASSERT_EQ(f->selected.height(), f->stored.height());
  // 2,333 rows pass; the lower bound keeps the comparisons from holding on a nearly empty result.
  EXPECT_GT(f->selected.height(), 1000u);
  EXPECT_EQ(text_of(f->selected), text_of(f->stored));

  struct Window {
    std::size_t offset, count;
    std::vector<std::size_t> columns;
  };
  // The windows below take h rows as the end. Two of them run past it and one starts exactly
  // there, and each must still succeed. Some list columns out of order, so a column's place in the
  // window differs from its place in the frame.
  const std::size_t h = f->selected.height();
  for (const auto& w : std::vector<Window>{
           {0, 10, {}}, {h / 2, 50, {0, 2, 9}}, {h - 5, 10, {129, 7, 3}}, {3, 1, {2}}, {100, h, {1, 0}}, {h, 5, {}}}) {
    SCOPED_TRACE(w.offset);
    EXPECT_EQ(text_of(f->selected.row_window(w.offset, w.count, w.columns)),
              text_of(f->stored.row_window(w.offset, w.count, w.columns)));
  }
  auto value = f->selected.value(h - 1, 2), expected = f->stored.value(h - 1, 2);
  ASSERT_TRUE(value.ok() && expected.ok());
  EXPECT_EQ(value_text(*value), value_text(*expected));

  // Column 7 tells the selection from its table: 2,333 nulls against 5,000. Column 3 has 1,000 in
  // both, because the condition keeps each row where it is null.
  for (std::size_t c : {0, 3, 7, 129}) {
    auto nulls = f->selected.null_count(c), expected_nulls = f->stored.null_count(c);
    ASSERT_TRUE(nulls.ok() && expected_nulls.ok());
    EXPECT_EQ(*nulls, *expected_nulls) << c;
  }
  auto stats = column_statistics(f->selected), expected_stats = column_statistics(f->stored);
  ASSERT_TRUE(stats.ok() && expected_stats.ok());
  for (std::size_t c = 0; c < stats->size(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(value_text((*stats)[c].min), value_text((*expected_stats)[c].min));
    EXPECT_EQ(value_text((*stats)[c].max), value_text((*expected_stats)[c].max));
    EXPECT_EQ((*stats)[c].null_count, (*expected_stats)[c].null_count);
    // The size estimate must also count the chosen rows alone, not the whole table they are read
    // from.
    EXPECT_EQ((*stats)[c].est_size, (*expected_stats)[c].est_size);
  }
  // The frame filtered is left as it was.
  EXPECT_EQ(f->wide.height(), 5000u);
  // Row 4999 fails the condition, so finding it here shows that the wide frame still holds the
  // rows left out.
  EXPECT_EQ(text_of(f->wide.row_window(4998, 2, std::vector<std::size_t>{0})), (Table{{"4998"}, {"4999"}}));
}

// What each scan hands out, as text in row order where the scan has an order, sorted where it has none.
struct Scanned {
  Table column_scan, row_scan, plot_scan;
  std::vector<std::string> parallel, visited, visited_first;
};

// Sends one frame through the different scans and turns what they hand out into text, so that a
// selection and its stored result can be compared field by field. Most entries include the chunk's
// offset: it must count rows of the selection, so right values reported at the table's row numbers
// would fail too.
Scanned scanned(const Frame& f) {
  Scanned s;
  std::mutex mutex;
  EXPECT_TRUE(f.scan_column(
                   2,
                   [&](const ColumnChunk& c) {
                     for (std::size_t i = 0; i < c.size(); ++i)
                       s.column_scan.push_back({std::to_string(c.offset() + i), value_text(c.value_at(i))});
                     return true;
                   },
                   RowRange{7, 400})
                  .ok());
  // The span holds every column of the frame, so 129 is a column number here. One index i reads
  // the same row from both chunks, which requires them to start together and have equal length.
  EXPECT_TRUE(f.scan_rows(RowRange{5, 300}, [&](std::span<const ColumnChunk> columns) {
                 for (std::size_t i = 0; i < columns[0].size(); ++i)
                   s.row_scan.push_back({std::to_string(columns[0].offset() + i), value_text(columns[0].value_at(i)),
                                         value_text(columns[129].value_at(i))});
                 return true;
               }).ok());
  EXPECT_TRUE(f.scan_column_parallel(1, [&](const ColumnChunk& c) {
                 // The visitor runs on several threads and they all append to one vector.
                 std::lock_guard lock(mutex);
                 for (std::size_t i = 0; i < c.size(); ++i)
                   s.parallel.push_back(std::to_string(c.offset() + i) + "=" + value_text(c.value_at(i)));
                 return true;
               }).ok());
  ScanColumn plotted[] = {as_float64(0), {3, std::nullopt}};
  // Ranges may finish in any order. The map goes through them by number, so joining its tables
  // afterwards restores the row order, provided the chunks within a range come in order.
  std::map<std::size_t, Table> ranges;
  EXPECT_TRUE(scan_rows_parallel(f, plotted, [&](std::size_t range, std::span<const ColumnChunk> c) {
                std::lock_guard lock(mutex);
                for (std::size_t i = 0; i < c[0].size(); ++i)
                  ranges[range].push_back(
                      {std::to_string(c[0].offset() + i), value_text(c[0].value_at(i)), value_text(c[1].value_at(i))});
                return true;
              }).ok());
  for (auto& [range, rows] : ranges) s.plot_scan.insert(s.plot_scan.end(), rows.begin(), rows.end());
  std::size_t columns[] = {2, 3, 7, 9, 128};
  for (auto* out : {&s.visited, &s.visited_first}) {
    // The first pass gives no row limit and the second gives 40.
    auto rows = out == &s.visited ? std::nullopt : std::optional<std::size_t>(40);
    EXPECT_TRUE(visit_columns(
                    f, columns,
                    [&](std::size_t k, const ColumnChunk& c) {
                      std::lock_guard lock(mutex);
                      // The prefix k keeps equal values from different columns apart once the
                      // entries are sorted.
                      for (std::size_t i = 0; i < c.size(); ++i)
                        out->push_back(std::to_string(k) + ":" + value_text(c.value_at(i)));
                      return true;
                    },
                    rows)
                    .ok());
  }
  // The order in which threads deliver chunks can change from run to run, so these three are
  // compared as sorted lists.
  for (auto* sorted : {&s.parallel, &s.visited, &s.visited_first}) std::sort(sorted->begin(), sorted->end());
  return s;
}

TEST(RowSelection, ScansHandOutTheSelectedRows) {
  auto f = filtered(wide_frame(5000), CONDITION);
  ASSERT_TRUE(is_selection(f->selected));
  auto got = scanned(f->selected), expected = scanned(f->stored);
  EXPECT_EQ(got.column_scan, expected.column_scan);
  EXPECT_EQ(got.row_scan, expected.row_scan);
  EXPECT_EQ(got.plot_scan, expected.plot_scan);
  EXPECT_EQ(got.parallel, expected.parallel);
  EXPECT_EQ(got.visited, expected.visited);
  EXPECT_EQ(got.visited_first, expected.visited_first);
  // Rows 7 to 406 all exist among the 2,333 selected, so the scan must be full length. This also
  // rules out two empty scans that agree.
  EXPECT_EQ(expected.column_scan.size(), 400u);
}

// Across the engine's row groups (122,880 rows) and over thousands of its vectors, with a thin selection.
TEST(RowSelection, ReadsRowsAcrossRowGroups) {
  // One INTEGER column and 127 TINYINT columns, 128 in all. The remainder of 100 keeps values
  // within what a TINYINT can hold.
  std::string list = "range::INTEGER AS c0";
  for (int i = 1; i < 128; ++i)
    list += ", ((range + " + std::to_string(i) + ") % 100)::TINYINT AS c" + std::to_string(i);
  auto wide = sql_frame("SELECT " + list + " FROM range(250000)");
  // The first part picks 251 scattered rows, the second 21 rows on both sides of row 122,880, and
  // the third the last 10. No row meets two parts, so 282 of the 250,000 are kept.
  auto f = filtered(wide, "c0 % 997 = 1 OR c0 BETWEEN 122870 AND 122890 OR c0 >= 249990");
  ASSERT_TRUE(is_selection(f->selected));
  EXPECT_EQ(text_of(f->selected), text_of(f->stored));
  // Sums do not depend on the order in which chunks arrive. The large factor on the second column
  // makes the total change if values of the two columns are swapped.
  std::int64_t sums[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    std::size_t columns[] = {0, 127};
    std::mutex mutex;
    ASSERT_TRUE(visit_columns(k ? f->stored : f->selected, columns, [&](std::size_t m, const ColumnChunk& c) {
                  std::lock_guard lock(mutex);
                  for (std::size_t i = 0; i < c.size(); ++i) sums[k] += c.int64_at(i) * (m ? 1000003 : 1);
                  return true;
                }).ok());
  }
  EXPECT_EQ(sums[0], sums[1]);
  // The name s first stands for the selection and is then registered again for the stored result.
  // The first query must run before that, or both would read the same frame.
  f->context.register_frame("s", f->selected);
  auto summed = f->context.query("SELECT sum(c0) AS total, count(*) AS n FROM s");
  ASSERT_TRUE(summed.ok()) << summed.error().message();
  f->context.register_frame("s", f->stored);
  auto expected = f->context.query("SELECT sum(c0) AS total, count(*) AS n FROM s");
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(text_of(*summed), text_of(*expected));
}

// Reads "w<digits>" as the number.
class NumberAfterW : public TextParser {
public:
  // Returns false for text that is too short or does not start with w. What follows the w must
  // start with a number, because std::stoll throws otherwise; the words in wide_frame run from w0
  // to w96.
  bool parse(std::string_view text, ParsedScalar& out) const override {
    if (text.size() < 2 || text[0] != 'w') return false;
    out.integer = std::stoll(std::string(text.substr(1)));
    return true;
  }
};

TEST(RowSelection, FramesMadeFromASelectionHoldItsRows) {
  auto f = filtered(wide_frame(3000), CONDITION);
  ASSERT_TRUE(is_selection(f->selected));
  // Each entry derives a new frame from the one it is given. The loop below runs it on the
  // selection and on the stored result and expects equal schemas and rows.
  struct Made {
    const char* label;
    std::function<Result<Frame>(const Frame&)> make;
  };
  const std::vector<Made> made = {
      {"take_rows",
       [](const Frame& x) {
         // Unordered, with one row taken twice. The numbers count rows of the selection: its row 5
         // is row 10 of the table, so using them directly on the table would give other values.
         std::uint64_t rows[] = {5, 0, 5, 17, x.height() - 1};
         return x.take_rows(rows);
       }},
      {"take_every_row_in_order",
       [](const Frame& x) {
         // Asking for each row in order must still give the chosen rows and not the first rows of
         // the table: row 1 here is the table's row 3.
         std::vector<std::uint64_t> rows(x.height());
         for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
         return x.take_rows(rows);
       }},
      {"try_cast", [](const Frame& x) { return x.try_cast_column(2, DataType(TypeId::Int64)); }},
      {"vstack",
       [](const Frame& x) {
         Frame twice[] = {x, x};
         return Frame::vstack(twice);
       }},
      {"select_columns",
       [](const Frame& x) {
         // Column 2 is asked for twice and must appear twice, around column 0.
         std::size_t columns[] = {129, 2, 0, 2};
         return x.select_columns(columns);
       }},
      {"rename", [](const Frame& x) { return x.rename_column(3, "renamed"); }},
      {"value_counts", [](const Frame& x) { return value_counts(x, 2); }},
      {"convert_text",
       [](const Frame& x) {
         TextColumnConversion conversions[] = {{2, DataType(TypeId::Int64), std::make_shared<NumberAfterW>()}};
         return convert_text_columns(x, conversions);
       }},
      {"convert_text_in_place",
       [](const Frame& x) -> Result<Frame> {
         // The conversion changes the frame it is given, so it works on a copy of the handle. The
         // checks after the loop make sure that this change stays in the copy.
         Frame converted = x;
         TextColumnConversion conversions[] = {{6, DataType(TypeId::Int64), std::make_shared<NumberAfterW>()}};
         VELMOR_TRY(convert_text_columns_in_place(converted, conversions));
         return converted;
       }},
  };
  for (const auto& m : made) {
    SCOPED_TRACE(m.label);
    auto got = m.make(f->selected), expected = m.make(f->stored);
    ASSERT_TRUE(got.ok()) << got.error().message();
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(got->schema(), expected->schema());
    EXPECT_EQ(text_of(*got), text_of(*expected));
  }
  // Converting the selection in place changed neither the table under it nor the selection's other frames.
  EXPECT_EQ(f->wide.schema()[6].dtype.id(), TypeId::String);
  EXPECT_EQ(f->selected.schema()[6].dtype.id(), TypeId::String);
  // c6 is still text in the table: row 0 gives 'w' and 0 * 6 % 97.
  EXPECT_EQ(text_of(f->wide.row_window(0, 1, std::vector<std::size_t>{6})), (Table{{"w0"}}));
  EXPECT_EQ(text_of(f->selected), text_of(f->stored));
}

// Collects a writer's output in memory. Each write is appended, so output that comes in several
// pieces ends up as one string.
class StringSink : public ByteSink {
public:
  Status write(std::string_view bytes) override {
    text.append(bytes);
    return ok_status();
  }
  std::string text;
};

TEST(RowSelection, WritersWriteTheSelectedRows) {
  auto f = filtered(wide_frame(3000), CONDITION);
  ASSERT_TRUE(is_selection(f->selected));
  StringSink parquet[2];
  std::string batches[2];
  Table imported[2];
  // Round 0 writes the selection and round 1 the stored result, each through Parquet, row batches
  // and an Arrow stream.
  for (int k = 0; k < 2; ++k) {
    const Frame& x = k ? f->stored : f->selected;
    ASSERT_TRUE(write_parquet(x, parquet[k]).ok());
    ASSERT_TRUE(format_row_batches(
                    x,
                    [](const RowBatch& b, std::string& out) {
                      for (std::size_t i = 0; i < b.size(); ++i)
                        out += value_text(b.column(0).value_at(i)) + "|" + value_text(b.column(2).value_at(i)) + ";";
                      return ok_status();
                    },
                    [&](FormattedBatch& b) {
                      batches[k] += b.text;
                      return ok_status();
                    })
                    .ok());
    ArrowArrayStream stream{};
    ASSERT_TRUE(export_arrow_stream(x, &stream, 500).ok());
    auto back = import_arrow_stream(&stream);
    ASSERT_TRUE(back.ok()) << back.error().message();
    imported[k] = text_of(*back);
  }
  // The files are compared byte for byte, not by the values read back, so the writer must divide
  // and encode both frames alike.
  EXPECT_EQ(parquet[0].text, parquet[1].text);
  EXPECT_EQ(batches[0], batches[1]);
  EXPECT_EQ(imported[0], imported[1]);
  // The stream must bring back all 1,400 rows; two imports cut short in the same way would pass
  // the line above.
  EXPECT_EQ(imported[0].size(), f->stored.height());
}

struct QueryCase {
  // Becomes part of the test's name, so it must be unique and use only letters, digits and
  // underscores.
  const char* label;
  const char* sql;  // over s, the filtered frame, and w, the frame it filters
};

class SelectionQueries : public ::testing::TestWithParam<QueryCase> {};

// Each case gets a selection of its own, so that its statement is the first to read it as a table.
TEST_P(SelectionQueries, ReadTheSelectionAsTheStoredResult) {
  auto f = filtered(wide_frame(2000), CONDITION);
  ASSERT_TRUE(is_selection(f->selected));
  Table results[2];
  Schema schemas[2];
  for (int k = 0; k < 2; ++k) {
    // Both rounds use the same SQL, so s is bound to the other frame before each query. w stays
    // registered from filtered.
    f->context.register_frame("s", k ? f->stored : f->selected);
    auto result = f->context.query(GetParam().sql);
    ASSERT_TRUE(result.ok()) << result.error().message();
    results[k] = text_of(*result);
    schemas[k] = result->schema();
  }
  EXPECT_EQ(schemas[0], schemas[1]);
  EXPECT_EQ(results[0], results[1]);
  // A statement that finds no rows would make both results equal without testing anything.
  EXPECT_FALSE(results[1].empty());
}

// The cases read the selection through some of its columns, as an aggregate, under a second
// filter, inside the condition of another filter, twice in one join, and whole. The join sorts by
// c0, which has no duplicates, so its LIMIT picks the same 50 rows both times. The other cases
// that return several rows have no ORDER BY, so they also require both frames to give their rows
// in the same order.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionQueries,
    ::testing::Values(QueryCase{"columns", "SELECT c0, c2, c9 FROM s WHERE c1 > 100"},
                      QueryCase{"aggregate", "SELECT count(*) AS n, sum(c0) AS total, max(c2) AS top FROM s"},
                      QueryCase{"filter_of_the_selection", "SELECT * FROM s WHERE c0 % 2 = 0"},
                      QueryCase{"in_a_condition", "SELECT * FROM w WHERE c0 IN (SELECT c0 + 1 FROM s)"},
                      QueryCase{"self_join",
                                "SELECT a.c0, b.c2 FROM s a JOIN s b ON a.c0 = b.c0 + 3 ORDER BY a.c0 LIMIT 50"},
                      QueryCase{"every_row", "SELECT * FROM s"}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(RowSelection, FiltersThatKeepEveryRowOrNoneOrFail) {
  auto wide = wide_frame(300);
  auto all = filtered(wide, "c0 >= 0");
  // When every row passes, the result shares the wide frame's table and needs no list of row ids.
  EXPECT_TRUE(all->selected.shares_table_with(wide));
  EXPECT_FALSE(is_selection(all->selected));
  EXPECT_EQ(text_of(all->selected), text_of(all->stored));

  auto none = filtered(wide, "c0 < 0");
  // No rows is still a selection, with height 0 and the full schema.
  ASSERT_TRUE(is_selection(none->selected));
  EXPECT_EQ(none->selected.height(), 0u);
  EXPECT_EQ(none->selected.schema(), none->stored.schema());
  EXPECT_TRUE(text_of(none->selected).empty());
  auto stats = column_statistics(none->selected);
  ASSERT_TRUE(stats.ok());
  // With no rows there is no smallest value, so the minimum is null rather than zero.
  EXPECT_TRUE((*stats)[0].min.is_null());
  none->context.register_frame("s", none->selected);
  auto counted = none->context.query("SELECT count(*) AS n FROM s");
  ASSERT_TRUE(counted.ok()) << counted.error().message();
  // A count over an empty selection still returns one row, holding 0.
  EXPECT_EQ(text_of(*counted), (Table{{"0"}}));

  // A condition that does not bind fails with the words of any query, not of the statement run in its place.
  SqlContext context;
  context.register_frame("w", wide);
  auto failed = context.query("SELECT * FROM w WHERE nope > 1");
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().message().find("nope"), std::string::npos) << failed.error().message();
  EXPECT_EQ(failed.error().message().find("velmor_row"), std::string::npos) << failed.error().message();
}

TEST(RowSelection, NarrowFramesAndEveryTypeStillMatchTheStoredResult) {
  auto narrow = filtered(wide_frame(500, 20), CONDITION);
  // With 20 columns the filter gives a stored result, so this compares two ordinary frames.
  EXPECT_FALSE(is_selection(narrow->selected));
  EXPECT_EQ(text_of(narrow->selected), text_of(narrow->stored));

  SqlContext context;
  context.register_frame("e", every_type_frame());
  std::string list = "e.*";
  // Adds the constant columns f0 to f109 after the typed ones to make the frame wide.
  for (int i = 0; i < 110; ++i) list += ", " + std::to_string(i) + " AS f" + std::to_string(i);
  auto typed = context.query("SELECT " + list + " FROM e");
  ASSERT_TRUE(typed.ok()) << typed.error().message();
  auto f = filtered(*typed, "i8 IS NOT NULL");
  EXPECT_EQ(f->selected.schema(), f->stored.schema());
  EXPECT_EQ(text_of(f->selected), text_of(f->stored));
  // Two rows have a value in i8; the fixed number keeps the comparison above from passing on empty
  // results.
  EXPECT_EQ(f->selected.height(), 2u);
}

}  // namespace
}  // namespace velmor::engine
