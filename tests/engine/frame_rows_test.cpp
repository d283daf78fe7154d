// Stretches of rows read from storage, and frames made of chosen rows of another.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <random>
#include <thread>

#include "engine/file_scan.hpp"
#include "support/case_printer.hpp"
#include "support/frames.hpp"

namespace velmor::engine {
namespace {

using testing_support::every_type_frame;
using testing_support::numbers;
using testing_support::sql_frame;
using velmor::testing_support::PrintTo;

// ASSERT needs a function that returns nothing, so a failed read is recorded with EXPECT and an
// empty list is returned.
std::vector<std::vector<Value>> all_rows(const Frame& f) {
  auto rows = f.row_window(0, f.height());
  EXPECT_TRUE(rows.ok());
  return rows.ok() ? *rows : std::vector<std::vector<Value>>{};
}

struct RangeCase {
  const char* label;
  // First row and number of rows; left empty it means the whole frame, as the first case shows.
  RowRange range;
  std::size_t first, count;  // the rows the visitor should see
};

class ScanRows : public ::testing::TestWithParam<RangeCase> {};

// Every column of the stretch, in row order, with the offsets of the rows.
TEST_P(ScanRows, VisitsTheRowsOfTheRangeWithTheirOffsets) {
  // Static, so the 300000 rows are built once and shared by the cases run in this process.
  static const Frame f = sql_frame("SELECT range AS n, 'v' || range AS s FROM range(300000)");
  const auto& p = GetParam();
  // expected runs on from chunk to chunk, so a gap, a repeat or a chunk out of order shows up as a
  // wrong offset or value. The total at the end catches rows that never came.
  std::size_t expected = p.first, seen = 0;
  // One flag for all rows keeps a failure to a single message instead of hundreds of thousands.
  bool right = true;
  ASSERT_TRUE(f.scan_rows(p.range, [&](std::span<const ColumnChunk> columns) {
                 right = right && columns.size() == 2 && columns[0].offset() == expected &&
                         columns[1].size() == columns[0].size();
                 for (std::size_t i = 0; i < columns[0].size(); ++i, ++expected)
                   right = right && columns[0].int64_at(i) == std::int64_t(expected) &&
                           columns[1].string_at(i) == "v" + std::to_string(expected);
                 seen += columns[0].size();
                 return true;
               }).ok());
  EXPECT_TRUE(right);
  EXPECT_EQ(seen, p.count);
}

// DuckDB's row groups hold 122880 rows by default, so 1000 to 5999 lies inside the first and
// 122000 to 123999 crosses into the second. Of the 100 rows asked for from 299990 only 10 exist. A
// start beyond the end is no error: the scan succeeds and shows no rows.
INSTANTIATE_TEST_SUITE_P(Cases, ScanRows,
                         ::testing::Values(RangeCase{"whole", {}, 0, 300000},
                                           RangeCase{"inside_a_row_group", {1000, 5000}, 1000, 5000},
                                           RangeCase{"across_row_groups", {122000, 2000}, 122000, 2000},
                                           RangeCase{"clipped_at_the_end", {299990, 100}, 299990, 10},
                                           RangeCase{"past_the_end", {400000, 10}, 0, 0}),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(ScanRows, ChunksFollowTheFramesOwnColumnsAndStopWhenAsked) {
  auto f = sql_frame("SELECT range AS a, range * 2 AS b, range * 3 AS c FROM range(100000)");
  // The picked frame has c first and a second, so in any row its column 0 is three times its
  // column 1. A scan in the table's own order would fail this.
  std::size_t pick[] = {2, 0};
  auto picked = f.select_columns(pick);
  ASSERT_TRUE(picked.ok());
  std::size_t calls = 0;
  bool right = true;
  ASSERT_TRUE(picked
                  ->scan_rows({},
                              [&](std::span<const ColumnChunk> columns) {
                                right = right && columns.size() == 2 &&
                                        columns[0].int64_at(5) == 3 * columns[1].int64_at(5);
                                // The second call returns false. That ends the scan early but is
                                // not an error, so the result is still ok and the count stays at
                                // 2.
                                return ++calls < 2;
                              })
                  .ok());
  EXPECT_TRUE(right);
  EXPECT_EQ(calls, 2u);
}

// Equal, a not-a-number being the same as itself.
bool same(const Value& a, const Value& b) {
  const auto* x = std::get_if<double>(&a.payload());
  const auto* y = std::get_if<double>(&b.payload());
  // A not-a-number never equals itself under ==, so this pair is settled by type alone.
  if (x && y && std::isnan(*x) && std::isnan(*y)) return a.dtype() == b.dtype();
  return a == b;
}

TEST(TakeRows, KeepsTheGivenOrderAndRepeatsOfEveryType) {
  auto f = every_type_frame();
  // Row 0 of the result is row 2 of the source, rows 1 and 2 are both its row 0, and row 3 is its
  // row 1.
  std::vector<std::uint64_t> order = {2, 0, 0, 1};
  auto taken = f.take_rows(order);
  ASSERT_TRUE(taken.ok()) << taken.error().message();
  EXPECT_EQ(taken->schema(), f.schema());
  ASSERT_EQ(taken->height(), 4u);
  auto original = all_rows(f);
  auto rows = all_rows(*taken);
  for (std::size_t i = 0; i < order.size(); ++i)
    for (std::size_t c = 0; c < f.width(); ++c)
      EXPECT_TRUE(same(rows[i][c], original[order[i]][c])) << "row " << i << " column " << f.schema()[c].name;
}

TEST(TakeRows, ManyRowsInParallelBlocks) {
  auto f = sql_frame("SELECT range AS n, 'x' || range AS s FROM range(200000)");
  std::vector<std::uint64_t> order(150000);
  std::iota(order.begin(), order.end(), 0);
  // Now order[r] is 149999 - r, so result row 2047 must hold 147952. The source rows from 150000
  // on are not taken at all.
  std::reverse(order.begin(), order.end());
  auto taken = f.take_rows(order);
  ASSERT_TRUE(taken.ok()) << taken.error().message();
  ASSERT_EQ(taken->height(), order.size());
  // The first and last rows, and two at the edges of DuckDB's vectors of 2048 rows: 2047 ends the
  // first vector and 16384 starts the ninth.
  for (std::size_t r : {std::size_t(0), std::size_t(2047), std::size_t(16384), std::size_t(149999)}) {
    EXPECT_EQ(*taken->value(r, 0), Value::int64(std::int64_t(order[r])));
    EXPECT_EQ(*taken->value(r, 1), Value::string("x" + std::to_string(order[r])));
  }
}

// Long lists are gathered by the engine itself; they keep their order and repeats for every type too.
TEST(TakeRows, LongListsOfEveryTypeKeepTheirOrder) {
  SqlContext ctx;
  ctx.register_frame("e", every_type_frame());
  // The cross join repeats the rows of e 7000 times, and e.* leaves the range column out.
  auto big = ctx.query("SELECT e.* FROM range(7000) r, e");
  ASSERT_TRUE(big.ok()) << big.error().message();
  const auto original = all_rows(*big);
  std::vector<std::uint64_t> descending(big->height()), shuffled(30000), gaps;
  // Filling from the back puts height - 1 first and 0 last.
  std::iota(descending.rbegin(), descending.rend(), 0);
  // With a fixed seed this generator gives the same numbers on every platform, so a failure can be
  // repeated.
  std::mt19937_64 random(7);
  for (auto& r : shuffled) r = random() % big->height();
  // Leaves out every fifth row, starting with row 0: 1, 2, 3, 4, 6 and so on.
  for (std::uint64_t r = 0; r < big->height(); ++r)
    if (r % 5) gaps.push_back(r);
  const std::pair<const char*, const std::vector<std::uint64_t>*> cases[] = {
      {"descending", &descending}, {"shuffled with repeats", &shuffled}, {"ascending with gaps", &gaps}};
  for (const auto& [label, order] : cases) {
    SCOPED_TRACE(label);
    auto taken = big->take_rows(*order);
    ASSERT_TRUE(taken.ok()) << taken.error().message();
    EXPECT_EQ(taken->schema(), big->schema());
    ASSERT_EQ(taken->height(), order->size());
    // Windows spread over the list, its last rows among them.
    std::size_t wrong = 0, compared = 0;
    // Steps of 997 are shortened near the end so that the last row is always a start. For 30000
    // rows the starts are 0, 997 up to 29910, then 29999. There the step would be 0, so the break
    // at the foot of the loop is what ends it.
    for (std::size_t start = 0; start < order->size(); start += std::min<std::size_t>(997, order->size() - start - 1)) {
      auto rows = taken->row_window(start, 40);
      ASSERT_TRUE(rows.ok());
      for (std::size_t i = 0; i < rows->size(); ++i, ++compared)
        for (std::size_t c = 0; c < big->width(); ++c) wrong += !same((*rows)[i][c], original[(*order)[start + i]][c]);
      if (start + 1 == order->size()) break;
    }
    EXPECT_EQ(wrong, 0u);
    // Keeps empty windows from passing as "nothing wrong". For 30000 rows, 31 windows of 40 and a
    // last one of a single row compare 1241 rows, above the limit of 1000.
    EXPECT_GT(compared, order->size() / 30);
  }
}

TEST(TakeRows, LongListsOfChosenColumnsAndEveryRowInOrder) {
  auto f = sql_frame("SELECT range AS a, 'v' || range AS b, range * 2 AS c FROM range(40000)");
  std::size_t pick[] = {2, 1};
  auto picked = f.select_columns(pick);
  ASSERT_TRUE(picked.ok());
  std::vector<std::uint64_t> odd;
  for (std::uint64_t r = 1; r < 40000; r += 2) odd.push_back(r);
  auto taken = picked->take_rows(odd);
  ASSERT_TRUE(taken.ok()) << taken.error().message();
  ASSERT_EQ(taken->height(), odd.size());
  // odd[i] is 2 * i + 1, so result row 12345 is source row 24691, with 49382 in the doubled column
  // and the text v24691.
  for (std::size_t i : {std::size_t(0), std::size_t(12345), odd.size() - 1}) {
    EXPECT_EQ(*taken->value(i, 0), Value::int64(std::int64_t(2 * odd[i])));
    EXPECT_EQ(*taken->value(i, 1), Value::string("v" + std::to_string(odd[i])));
  }
  // A frame never changes: all of its rows in order are the frame itself.
  std::vector<std::uint64_t> every(f.height());
  std::iota(every.begin(), every.end(), 0);
  auto same_frame = f.take_rows(every);
  ASSERT_TRUE(same_frame.ok());
  EXPECT_TRUE(same_frame->shares_table_with(f));
  EXPECT_EQ(same_frame->height(), f.height());
}

TEST(TakeRows, ALongListStopsWhenAskedAndTheThreadWorksOn) {
  auto f = sql_frame("SELECT range AS n FROM range(50000)");
  std::vector<std::uint64_t> order(30000);
  std::iota(order.rbegin(), order.rend(), 0);
  // False from the start, so the first gather must stop whatever its speed.
  std::atomic<bool> keep_going{false};
  auto stopped = f.take_rows(order, &keep_going);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().message(), "stopped");
  // Stopped while the engine works on it, most likely; either way the thread's next gather works.
  auto big = sql_frame("SELECT range AS n, 'v' || range AS s FROM range(400000)");
  std::vector<std::uint64_t> many(300000);
  std::iota(many.rbegin(), many.rend(), 0);
  keep_going = true;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    keep_going = false;
  });
  auto cut = big.take_rows(many, &keep_going);
  // Joined before the flag is set again; a stopper still asleep could otherwise clear it during
  // the last gather. The thread also refers to keep_going, which must outlive it.
  stopper.join();
  // Both outcomes are allowed, since a fast machine may finish within the 3 milliseconds.
  if (!cut.ok()) {
    EXPECT_EQ(cut.error().message(), "stopped");
  }
  keep_going = true;
  auto taken = f.take_rows(order, &keep_going);
  ASSERT_TRUE(taken.ok()) << taken.error().message();
  EXPECT_EQ(*taken->value(0, 0), Value::int64(29999));
  EXPECT_EQ(*taken->value(29999, 0), Value::int64(0));
}

TEST(TakeRows, NoRowsKeepsTheColumnsInATableOfItsOwn) {
  auto f = numbers(10);
  auto none = f.take_rows({});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->height(), 0u);
  EXPECT_EQ(none->schema(), f.schema());
  // Unlike a list of all rows in order, an empty list must not hand back the source's table.
  EXPECT_FALSE(none->shares_table_with(f));
  SqlContext ctx;
  ctx.register_frame("e", *none);
  auto counted = ctx.query("SELECT count(*) AS c FROM e");
  ASSERT_TRUE(counted.ok());
  EXPECT_EQ(*counted->value(0, 0), Value::int64(0));
}

TEST(TakeRows, ZeroColumnFramesCountRows) {
  auto no_columns = numbers(10).select_columns({});
  ASSERT_TRUE(no_columns.ok());
  // The numbers are still checked against the 10 rows the frame remembers without columns; the new
  // height is the length of this list.
  std::uint64_t rows[] = {9, 0, 4};
  auto taken = no_columns->take_rows(rows);
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken->width(), 0u);
  EXPECT_EQ(taken->height(), 3u);
}

TEST(TakeRows, RefusesRowsOutsideTheFrameAndStopsWhenAsked) {
  auto f = numbers(10);
  // Rows count from 0, so 10 is the first one outside. One bad number refuses the whole list,
  // although 3 is valid.
  std::uint64_t beyond[] = {3, 10};
  EXPECT_FALSE(f.take_rows(beyond).ok());
  std::uint64_t fine[] = {1, 2};
  // Even a list of two rows must look at the flag.
  std::atomic<bool> keep_going{false};
  EXPECT_FALSE(f.take_rows(fine, &keep_going).ok());
  keep_going = true;
  EXPECT_TRUE(f.take_rows(fine, &keep_going).ok());
}

// The engine's own readers keep the names they read: every read straight from storage must find its columns by name,
// never by the digits of a name (c1 before c0 would swap them, a name without digits would not be found).
class ReaderTables : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ReaderTables, AreReadFromStorageByTheirColumnNames) {
  const auto& names = GetParam();
  // Each value is its column's name followed by its row, so a swapped column or row is visible:
  // with names c1 and c0, row 7 is {"c1": "c17", "c0": "c07"}.
  std::string json = "[";
  for (int i = 0; i < 40; ++i) {
    json += i ? ",{" : "{";
    for (std::size_t c = 0; c < names.size(); ++c)
      json += fmt::format("{}\"{}\": \"{}{}\"", c ? "," : "", names[c], names[c], i);
    json += "}";
  }
  json += "]";
  auto scan = scan_json(ByteSource::memory(json), "pairs.json", {});
  ASSERT_TRUE(scan.ok()) << scan.error().message();
  const Frame* f = &scan->frame;
  ASSERT_EQ(f->column_names(), names);
  auto expect_row = [&](const std::vector<Value>& row, std::size_t i) {
    for (std::size_t c = 0; c < names.size(); ++c) EXPECT_EQ(row[c].as_string(), fmt::format("{}{}", names[c], i));
  };
  for (std::size_t count : {1, 40}) {  // a few rows are fetched, many scanned
    auto rows = f->row_window(0, count);
    ASSERT_TRUE(rows.ok());
    for (std::size_t i = 0; i < count; ++i) expect_row((*rows)[i], i);
  }
  // Counts rows over all chunks, as the index in each chunk starts at 0 again.
  std::size_t seen = 0;
  auto scanned = f->scan_rows({}, [&](std::span<const ColumnChunk> columns) {
    for (std::size_t i = 0; i < columns[0].size(); ++i, ++seen) {
      std::vector<Value> row;
      for (const auto& column : columns) row.push_back(column.value_at(i));
      expect_row(row, seen);
    }
    return true;
  });
  ASSERT_TRUE(scanned.ok()) << scanned.error().message();
  EXPECT_EQ(seen, 40u);
  // Two rows apart and out of order, then a run of neighbours; both must find the columns by name.
  for (std::vector<std::uint64_t> order : {std::vector<std::uint64_t>{7, 3}, std::vector<std::uint64_t>{3, 4, 5, 6}}) {
    auto taken = f->take_rows(order);
    ASSERT_TRUE(taken.ok()) << taken.error().message();
    auto rows = all_rows(*taken);
    for (std::size_t i = 0; i < order.size(); ++i) expect_row(rows[i], order[i]);
  }
}

// C0 differs from c0 only by case, which DuckDB ignores in names, and the digits of c10 point past
// the two columns.
INSTANTIATE_TEST_SUITE_P(Names, ReaderTables,
                         ::testing::Values(std::vector<std::string>{"c1", "c0"},
                                           std::vector<std::string>{"name", "city"},
                                           std::vector<std::string>{"C0", "c10"}));

}  // namespace
}  // namespace velmor::engine
