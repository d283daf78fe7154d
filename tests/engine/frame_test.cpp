/*
 * Tests frames and the SQL run over them: windows, scans on one or more threads, release of
 * tables, names, sharing, refused statements, stacking and casts. int_frame fills most tables
 * through FrameBuilder with row * 10 + column, and the expected numbers follow from that formula.
 * query runs a statement and turns a failure into a recorded error and an empty frame. Contexts
 * are made anew in each test, but the count of pending table drops lies outside them, so its test
 * clears it first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/frame_builder.hpp"
#include "engine/sql_context.hpp"
#include "support/case_printer.hpp"

namespace velmor::engine {
namespace {

using velmor::testing_support::PrintTo;

Frame int_frame(std::vector<std::string> names, std::size_t rows) {
  Schema schema;
  for (auto& n : names) schema.push_back({n, TypeId::Int64});
  auto builder = FrameBuilder::create(schema);
  EXPECT_TRUE(builder.ok());
  std::size_t done = 0;
  while (done < rows) {
    // A batch never exceeds the builder's capacity. r starts at 0 in each one, and adding done
    // keeps the values counting over the whole frame.
    std::size_t n = std::min(rows - done, FrameBuilder::batch_capacity());
    for (std::size_t c = 0; c < schema.size(); ++c)
      for (std::size_t r = 0; r < n; ++r) builder->set_int64(c, r, static_cast<std::int64_t>((done + r) * 10 + c));
    EXPECT_TRUE(builder->append_batch(n).ok());
    done += n;
  }
  auto frame = builder->finish();
  EXPECT_TRUE(frame.ok());
  return *frame;
}

// For statements expected to succeed; tests that expect a failure call ctx.query and look at the
// result themselves.
Frame query(const SqlContext& ctx, const std::string& sql) {
  auto r = ctx.query(sql);
  EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().message());
  return r.ok() ? *r : Frame();
}

TEST(Frame, EmptyFrameHasNoColumnsAndNoRows) {
  Frame f;
  EXPECT_EQ(f.width(), 0u);
  EXPECT_EQ(f.height(), 0u);
  auto rows = f.row_window(0, 10);
  ASSERT_TRUE(rows.ok());
  EXPECT_TRUE(rows->empty());
}

TEST(Frame, BuilderFillsColumnsAndWindowsReadThem) {
  auto f = int_frame({"a", "b"}, 5000);
  EXPECT_EQ(f.height(), 5000u);
  // Ten rows are asked for but only 4998 and 4999 exist; the window is cut short without an error.
  auto rows = f.row_window(4998, 10);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0][0], Value::int64(49980));
  EXPECT_EQ((*rows)[1][1], Value::int64(49991));
}

TEST(Frame, ScanVisitsEveryValueInOrder) {
  auto f = int_frame({"a"}, 10000);
  std::int64_t expected = 0;
  bool in_order = true;
  ASSERT_TRUE(f.scan_column(0, [&](const ColumnChunk& c) {
                 for (std::size_t i = 0; i < c.size(); ++i) {
                   in_order &= c.int64_at(i) == expected;
                   expected += 10;
                 }
                 return true;
               }).ok());
  EXPECT_TRUE(in_order);
  // The last value is 99990 and one more step of 10 follows it, so a missing tail would leave a
  // smaller number.
  EXPECT_EQ(expected, 100000);
}

TEST(Frame, VisitorMayQueryDuringAScan) {
  auto f = int_frame({"a"}, 10000);
  std::size_t seen = 0;
  bool windows_ok = true;
  ASSERT_TRUE(f.scan_column(0, [&](const ColumnChunk& c) {
                 // Reads the same frame from inside its own scan, at the first row of the current
                 // chunk. The scan must therefore hold nothing that a second read would wait for.
                 windows_ok &= f.row_window(c.offset(), 1).ok();
                 seen += c.size();
                 return true;
               }).ok());
  EXPECT_TRUE(windows_ok);
  EXPECT_EQ(seen, 10000u);
}

TEST(Frame, ParallelScanSeesEveryRowOnce) {
  auto f = int_frame({"a"}, 600000);
  std::atomic<std::int64_t> sum{0};
  std::atomic<std::size_t> count{0};
  ASSERT_TRUE(f.scan_column_parallel(0, [&](const ColumnChunk& c) {
                 // Chunks may arrive on several threads at once, so each is added up locally and
                 // the shared atomics are touched only once per chunk.
                 std::int64_t s = 0;
                 for (std::size_t i = 0; i < c.size(); ++i) s += c.int64_at(i) / 10;
                 sum += s;
                 count += c.size();
                 return true;
               }).ok());
  EXPECT_EQ(count.load(), 600000u);
  // Dividing by 10 gives the row number, so this is the sum of 0 to 599999, or 179999700000. The
  // LL is needed, as the product overflows a 32-bit int.
  EXPECT_EQ(sum.load(), 600000LL * 599999 / 2);
}

TEST(Frame, ReleasedOnWorkerThreadIsDroppedLaterOnMainThread) {
  // Clears what earlier tests may have left, so the counts below start from 0.
  release_dropped_tables();
  auto f = int_frame({"a"}, 10);
  auto copy = f;
  // The handle moves into the thread and is given up there. mutable is needed to assign to the
  // captured frame, and join makes sure that has happened before the count is read.
  std::thread([g = std::move(f)]() mutable { g = Frame(); }).join();
  EXPECT_EQ(pending_table_drops(), 0u);  // another handle still holds the table
  // This was the last handle, so the table waits for release_dropped_tables instead of being
  // dropped on the worker.
  std::thread([g = std::move(copy)]() mutable { g = Frame(); }).join();
  EXPECT_EQ(pending_table_drops(), 1u);
  release_dropped_tables();
  EXPECT_EQ(pending_table_drops(), 0u);
  auto on_main = int_frame({"a"}, 1);
  on_main = Frame();
  EXPECT_EQ(pending_table_drops(), 0u);  // the main thread drops at once
}

struct NameCase {
  const char* label;
  std::vector<std::string> columns;
  const char* table;
  const char* sql;
  std::vector<std::string> result_names;
};

class FrameNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FrameNames, ResolveThroughOurCatalogue) {
  const auto& p = GetParam();
  SqlContext ctx;
  // Two tables whose names differ only by case stand beside the table of each case.
  ctx.register_frame("Sales", int_frame({"A"}, 3));
  ctx.register_frame("sales", int_frame({"x"}, 4));
  ctx.register_frame(p.table, int_frame(p.columns, 2));
  auto r = ctx.query(p.sql);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->column_names(), p.result_names);
}

// A plain SELECT * keeps A and a as they are, but in a computed result names that differ only by
// case count as duplicates, and the later one gets a suffix. In duplicate_suffix_taken the second
// x cannot become x_1, since the query itself names a column so, and becomes x_2.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameNames,
    ::testing::Values(
        NameCase{"case_duplicate_columns", {"A", "a"}, "t", "SELECT * FROM t", {"A", "a"}},
        NameCase{"case_duplicate_in_query", {"A", "a"}, "t", "SELECT *, 1 AS one FROM t", {"A", "a_1", "one"}},
        NameCase{"join_duplicates_told_apart", {"x"}, "t", "SELECT * FROM t a, t b, t c", {"x", "x_1", "x_2"}},
        NameCase{"duplicate_suffix_taken", {"x"}, "t", "SELECT x, x, 1 AS x_1 FROM t", {"x", "x_2", "x_1"}},
        NameCase{"empty_column_name", {"", "b"}, "t", "SELECT b FROM t", {"b"}},
        NameCase{"upper_table", {"q"}, "t", "SELECT count(*) AS n FROM \"Sales\"", {"n"}},
        NameCase{"quoted_table_name", {"q"}, "we\"ird", "SELECT q FROM \"we\"\"ird\"", {"q"}}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(SqlContext, QueriesWorkOnEveryThread) {
  // Download workers read and query on threads of their own, each with its own connection.
  SqlContext ctx;
  ctx.register_frame("t", int_frame({"a"}, 5));
  EXPECT_EQ(query(ctx, "SELECT count(*) FROM t").value(0, 0)->as_int64(), 5);
  for (int worker = 0; worker < 2; ++worker) {
    // Joined at once, so the workers run one after the other. Each asks twice, to cover a thread's
    // first query and a later one. Of 0, 10, 20, 30 and 40, three are at least 20.
    std::thread([&] {
      for (int i = 0; i < 2; ++i)
        EXPECT_EQ(query(ctx, "SELECT count(*) FROM t WHERE a >= 20").value(0, 0)->as_int64(), 3);
    }).join();
  }
}

TEST(SqlContext, TableNamesAreCaseSensitive) {
  SqlContext ctx;
  ctx.register_frame("Sales", int_frame({"a"}, 3));
  ctx.register_frame("sales", int_frame({"a"}, 4));
  EXPECT_EQ(query(ctx, "SELECT count(*) FROM \"Sales\"").value(0, 0)->as_int64(), 3);
  EXPECT_EQ(query(ctx, "SELECT count(*) FROM sales").value(0, 0)->as_int64(), 4);
  // Neither registered name is spelled this way, so there is no falling back to one that differs
  // by case.
  EXPECT_FALSE(ctx.query("SELECT * FROM SALES").ok());
}

TEST(SqlContext, SelectStarSharesTheFrame) {
  SqlContext ctx;
  auto f = int_frame({"a"}, 3);
  ctx.register_frame("t", f);
  for (const char* sql : {"SELECT * FROM t", "select * from \"t\"", "FROM t"}) {
    auto r = ctx.query(sql);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->shares_table_with(f)) << sql;
  }
  // Row 0 holds 0 and is filtered out, so the result needs a table of its own.
  auto filtered = query(ctx, "SELECT * FROM t WHERE a > 0");
  EXPECT_FALSE(filtered.shares_table_with(f));
  EXPECT_EQ(filtered.height(), 2u);
}

TEST(SqlContext, ZeroColumnFrameOpensButCannotBeQueried) {
  SqlContext ctx;
  ctx.register_frame("z", Frame());
  auto all = ctx.query("SELECT * FROM z");
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->width(), 0u);
  // A DuckDB table needs at least one column, so only the plain SELECT * can be answered for such
  // a frame.
  EXPECT_FALSE(ctx.query("SELECT count(*) FROM z").ok());
}

TEST(SqlContext, NullTypedColumnsKeepTheirType) {
  auto builder = FrameBuilder::create({{"n", TypeId::Null}, {"x", TypeId::Int64}});
  ASSERT_TRUE(builder.ok());
  builder->set_int64(1, 0, 7);
  ASSERT_TRUE(builder->append_batch(1).ok());
  auto frame = builder->finish();
  ASSERT_TRUE(frame.ok());
  SqlContext ctx;
  ctx.register_frame("t", *frame);
  auto again = query(ctx, "SELECT * FROM t");
  EXPECT_EQ(again.schema()[0].dtype, DataType(TypeId::Null));
  EXPECT_TRUE(again.value(0, 0)->is_null());
  // count(n) skips nulls and gives 0 although the table has one row.
  auto counted = query(ctx, "SELECT count(n) AS c, max(x) AS m FROM t");
  EXPECT_EQ(*counted.value(0, 0), Value(TypeId::Int64, std::int64_t{0}));
  EXPECT_EQ(*counted.value(0, 1), Value::int64(7));
}

TEST(SqlContext, OrderOfAQueryIsKept) {
  SqlContext ctx;
  // More rows than one DuckDB vector of 2048 holds, so the order must survive across chunks.
  ctx.register_frame("t", int_frame({"a"}, 5000));
  auto r = query(ctx, "SELECT a FROM t ORDER BY a DESC");
  auto rows = r.row_window(0, 3);
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ((*rows)[0][0], Value::int64(49990));
  EXPECT_EQ((*rows)[2][0], Value::int64(49970));
}

struct RefusedCase {
  const char* label;
  const char* sql;
  const char* text;
};

class RefusedStatements : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedStatements, FailBeforeRunning) {
  SqlContext ctx;
  ctx.register_frame("t", int_frame({"a"}, 2));
  auto r = ctx.query(GetParam().sql);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find(GetParam().text), std::string::npos) << r.error().message();
  // After the refusal the context still answers and t still has its two rows.
  EXPECT_EQ(query(ctx, "SELECT count(*) FROM t").value(0, 0)->as_int64(), 2);
}

// The second case starts with a valid query, yet the COPY behind it makes the whole text fail. The
// third holds a SELECT, but the statement itself is a COPY and so no query.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStatements,
    ::testing::Values(RefusedCase{"two_statements", "SELECT 1; SELECT 2", "only one statement"},
                      RefusedCase{"where_then_copy", "SELECT * FROM t WHERE a > 1; COPY t TO '/tmp/x.csv'",
                                  "only one statement"},
                      RefusedCase{"copy", "COPY (SELECT 1) TO '/tmp/velmor-never.csv'", "only queries"},
                      RefusedCase{"ddl", "CREATE TABLE x (a INT)", "only queries"},
                      RefusedCase{"attach", "ATTACH ':memory:' AS other", "only queries"},
                      RefusedCase{"pragma", "PRAGMA show_tables", "only queries"},
                      RefusedCase{"set", "SET threads = 1", "only queries"}, RefusedCase{"empty", "  ", "no statement"},
                      RefusedCase{"syntax", "SELEC 1", "syntax error"}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(SqlContext, NoExtensionIsFetched) {
  SqlContext ctx;
  auto start = std::chrono::steady_clock::now();
  auto r = ctx.query("SELECT * FROM read_csv('https://example.invalid/x.csv')");
  ASSERT_FALSE(r.ok());
  // https needs DuckDB's httpfs extension, and the error must name it. The .invalid domain is
  // reserved and never resolves; the time limit shows that nothing waited for the network.
  EXPECT_NE(r.error().message().find("httpfs"), std::string::npos) << r.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Frame, VstackKeepsOrderAndRefusesOtherSchemas) {
  auto a = int_frame({"a"}, 3);
  auto b = int_frame({"a"}, 2);
  Frame parts[] = {a, b};
  auto s = Frame::vstack(parts);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->height(), 5u);
  // Row 3 is the first row of b, whose values start again at 0.
  EXPECT_EQ(*s->value(3, 0), Value::int64(0));
  // Both columns are Int64, so the differing name alone is enough to refuse.
  Frame mixed[] = {a, int_frame({"b"}, 1)};
  EXPECT_FALSE(Frame::vstack(mixed).ok());
}

TEST(Frame, TryCastColumnKeepsNameAndPlaceAndNullsWhatItCannotConvert) {
  SqlContext ctx;
  auto f = query(ctx, "SELECT * FROM (VALUES (1, '10', 2.5), (2, 'x', NULL), (3, NULL, 4.0)) t(a, b, c)");
  auto ints = f.try_cast_column(1, DataType(TypeId::Int64));
  ASSERT_TRUE(ints.ok()) << ints.error().message();
  EXPECT_EQ(ints->column_names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ints->schema()[1].dtype, DataType(TypeId::Int64));
  EXPECT_EQ(ints->schema()[2].dtype, f.schema()[2].dtype);
  EXPECT_EQ(*ints->value(0, 1), Value::int64(10));
  EXPECT_TRUE(ints->value(1, 1)->is_null());
  EXPECT_EQ(*ints->value(2, 2), *f.value(2, 2));
  EXPECT_EQ(*f.null_count(1), 1u);
  // The source has one null in b; the cast adds a second for 'x', and the source itself keeps its
  // count.
  EXPECT_EQ(*ints->null_count(1), 2u);
  auto texts = f.try_cast_column(0, DataType(TypeId::String));
  ASSERT_TRUE(texts.ok());
  EXPECT_EQ(*texts->value(2, 0), Value::string("3"));
  // Columns are numbered 0 to 2, so 3 is refused by both calls.
  EXPECT_FALSE(f.try_cast_column(3, DataType(TypeId::String)).ok());
  EXPECT_FALSE(f.null_count(3).ok());
}

}  // namespace
}  // namespace velmor::engine
