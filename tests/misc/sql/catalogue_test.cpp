/*
 * Registers frames in a catalogue under a wanted name, then looks them up through the table list
 * or run_query. Registering returns the name really used, which can differ from the wanted one.
 * Some tests call column_infos straight on a query result instead. The last two go through the
 * catalogue shared by the whole process, which they reach through a lock guard.
 */
#include "misc/sql/catalogue.hpp"

#include <gtest/gtest.h>

#include "engine/frame_builder.hpp"
#include "readers/csv_reader.hpp"
#include "support/case_printer.hpp"

namespace velmor::sql {
namespace {

using engine::DataType;
using engine::TypeId;
using engine::Value;
using velmor::testing_support::PrintTo;

engine::Frame csv(const std::string& text) {
  auto f = readers::read_csv_bytes(readers::CsvToDataFrame{}, text);
  EXPECT_TRUE(f.ok());
  return *f;
}

// Builds one Int64 column named v. Values are staged by row number, append_batch then commits the
// row count, and finish comes last. An empty optional skips the write but still counts as a row.
engine::Frame ints(std::vector<std::optional<std::int64_t>> values) {
  auto b = engine::FrameBuilder::create({{"v", TypeId::Int64}});
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i]) b->set_int64(0, i, *values[i]);
  }
  EXPECT_TRUE(b->append_batch(values.size()).ok());
  return *b->finish();
}

std::vector<std::string> names(const Catalogue& c) {
  std::vector<std::string> out;
  for (const auto& [name, info] : c.tables()) out.push_back(name);
  return out;
}

TEST(UniqueTableName, Candidates) {
  Catalogue c;
  struct Case {
    std::string wanted;
    std::string expected;
  };
  // The steps share one catalogue, so their order matters. A free name is kept; a taken one gets
  // the first free suffix from _2 up, so the third sales becomes sales_3. Case counts, which
  // leaves Sales free. A lone underscore is never given out, even when unused, while the empty
  // name is allowed once. A suffix is added to the whole wanted name: sales_2 becomes sales_2_2.
  for (const auto& step : std::vector<Case>{{"sales", "sales"},
                                            {"sales", "sales_2"},
                                            {"sales", "sales_3"},
                                            {"Sales", "Sales"},
                                            {"_", "__2"},
                                            {"", ""},
                                            {"", "_2"},
                                            {"sales_2", "sales_2_2"}}) {
    EXPECT_EQ(c.register_frame(step.wanted, engine::Frame(), readers::origin::User{}), step.expected);
  }
  // The gap left by sales_2 is filled before any higher number is tried. unique_table_name only
  // proposes a name, so the list checked below does not contain it.
  c.unregister_table("sales_2");
  EXPECT_EQ(c.unique_table_name("sales"), "sales_2");
  EXPECT_EQ(names(c), (std::vector<std::string>{"sales", "sales_3", "Sales", "__2", "", "_2", "sales_2_2"}));
}

TEST(Catalogue, UnregisterKeepsOrderAndForgetsTheName) {
  Catalogue c;
  for (const char* n : {"a", "b", "c"}) c.register_frame(n, ints({1}), readers::origin::Stdin{});
  c.unregister_table("b");
  c.unregister_table("nope");
  EXPECT_EQ(names(c), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(c.run_query("SELECT * FROM b").ok());
  EXPECT_TRUE(c.run_query("SELECT * FROM c").ok());
}

TEST(Catalogue, UnderscoreBindingStaysAfterFailures) {
  Catalogue c;
  auto none = c.run_query("SELECT * FROM _");
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.error().message().find("_"), std::string::npos);
  auto view = ints({1, 2, 3});
  // A frame passed with a query is bound to the underscore and stays bound for later queries that
  // pass none.
  auto counted = c.run_query("SELECT count(*) AS n FROM _", view);
  ASSERT_TRUE(counted.ok());
  EXPECT_EQ(counted->value(0, 0)->as_int64(), 3);
  EXPECT_TRUE(c.run_query("SELECT * FROM _")->shares_table_with(view));
  // The new frame is bound even though the query fails on an unknown column, so the next one reads
  // 9, not the earlier 1.
  EXPECT_FALSE(c.run_query("SELECT nope FROM _", ints({9})).ok());
  EXPECT_EQ(c.run_query("SELECT v FROM _")->value(0, 0)->as_int64(), 9);
  EXPECT_FALSE(c.tables().contains("_"));
}

TEST(Catalogue, QuotedNameIsKept) {
  Catalogue c;
  auto name = c.register_frame("say \"hi\"", ints({4}), readers::origin::File{"x.csv"});
  EXPECT_EQ(name, "say \"hi\"");
  // A double quote inside a quoted SQL identifier is written twice, so this query names the table
  // registered above.
  auto r = c.run_query("SELECT * FROM \"say \"\"hi\"\"\"");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->height(), 1u);
}

TEST(Catalogue, RegistersStatistics) {
  Catalogue c;
  // Column e is empty on each line and is read as three nulls, while s has none, so total_null is
  // 0 + 3.
  auto frame = csv("s,e\nbb,\na,\nccc,\n");
  auto name = c.register_frame("t", frame, readers::origin::File{"t.csv"});
  const auto* info = c.tables().find(name);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->origin, readers::TableOrigin(readers::origin::File{"t.csv"}));
  EXPECT_EQ(info->height, 3u);
  EXPECT_EQ(info->width, 2u);
  EXPECT_EQ(info->total_null, 3u);
  const auto* s = info->schema.find("s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->min, Value::string("a"));
  EXPECT_EQ(s->max, Value::string("ccc"));
  EXPECT_EQ(s->null_count, 0u);
  const auto* e = info->schema.find("e");
  EXPECT_TRUE(e->min.is_null());
  EXPECT_EQ(e->null_count, 3u);
  EXPECT_EQ(info->total_est_size, s->est_size + e->est_size);
  // The texts take 2 + 1 + 3 = 6 bytes, and the estimate must come out above the characters alone.
  EXPECT_GT(s->est_size, 6u);
}

struct InfoCase {
  const char* label;
  const char* sql;
  DataType dtype;
  Value min;
  Value max;
  std::uint64_t nulls;
};

class ColumnInfos : public ::testing::TestWithParam<InfoCase> {};

TEST_P(ColumnInfos, MinMaxOnlyForOrderedTypes) {
  Catalogue c;
  auto r = c.run_query(GetParam().sql);
  ASSERT_TRUE(r.ok()) << r.error().message();
  auto infos = column_infos(*r);
  ASSERT_EQ(infos.size(), 1u);
  const auto& info = infos.at_position(0).second;
  EXPECT_EQ(info.dtype, GetParam().dtype) << info.dtype.name();
  EXPECT_EQ(info.min, GetParam().min);
  EXPECT_EQ(info.max, GetParam().max);
  EXPECT_EQ(info.null_count, GetParam().nulls);
}

// Nulls are skipped when looking for the extremes: 3, NULL, -1 gives -1 and 3. A list column, or
// one holding only nulls, yields nulls that still carry the column's type. Dates count days from
// 1970-01-01, which makes 2024-01-31 day 19753. Labels end up in the test names, so they must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnInfos,
    ::testing::Values(InfoCase{"ints", "SELECT * FROM (VALUES (3), (NULL), (-1)) t(x)", TypeId::Int32,
                               Value(TypeId::Int32, std::int64_t{-1}), Value(TypeId::Int32, std::int64_t{3}), 1},
                      InfoCase{"booleans", "SELECT * FROM (VALUES (true), (false)) t(x)", TypeId::Boolean,
                               Value::boolean(false), Value::boolean(true), 0},
                      InfoCase{"lists_have_no_order", "SELECT [1, 2] AS x", DataType::list(TypeId::Int32),
                               Value::null(DataType::list(TypeId::Int32)), Value::null(DataType::list(TypeId::Int32)),
                               0},
                      InfoCase{"all_null", "SELECT CAST(NULL AS DOUBLE) AS x", TypeId::Float64,
                               Value::null(TypeId::Float64), Value::null(TypeId::Float64), 1},
                      InfoCase{"dates", "SELECT DATE '2024-01-31' AS x", TypeId::Date,
                               Value(TypeId::Date, std::int64_t{19753}), Value(TypeId::Date, std::int64_t{19753}), 0}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

// A map has no length the size estimate can read; that must cost the map alone its figures, not its neighbours.
TEST(ColumnInfos, AMapColumnKeepsTheOthersStatistics) {
  Catalogue c;
  auto r = c.run_query("SELECT * FROM (VALUES (1, map([1], ['a']), 'x'), (5, NULL, 'y')) t(a, m, s)");
  ASSERT_TRUE(r.ok()) << r.error().message();
  auto infos = column_infos(*r);
  ASSERT_EQ(infos.size(), 3u);
  const auto& a = infos.at_position(0).second;
  EXPECT_EQ(a.min, Value(TypeId::Int32, std::int64_t{1}));
  EXPECT_EQ(a.max, Value(TypeId::Int32, std::int64_t{5}));
  EXPECT_GT(a.est_size, 0u);
  const auto& m = infos.at_position(1).second;
  EXPECT_TRUE(m.min.is_null());
  EXPECT_EQ(m.null_count, 1u);
  const auto& text = infos.at_position(2).second;
  EXPECT_EQ(text.min, Value::string("x"));
  EXPECT_EQ(text.max, Value::string("y"));
}

TEST(ColumnInfos, ZeroColumnFrame) {
  Catalogue c;
  auto name = c.register_frame("z", engine::Frame(), readers::origin::User{});
  const auto* info = c.tables().find(name);
  EXPECT_EQ(info->width, 0u);
  EXPECT_EQ(info->total_null, 0u);
  EXPECT_EQ(info->total_est_size, 0u);
  EXPECT_TRUE(info->schema.empty());
}

TEST(LockCatalogue, IsTheProcessWideCatalogue) {
  {
    // The inner block releases the guard before the second lock, so the table found there has
    // outlived the guard. It stays registered for later tests in this process.
    auto guard = lock_catalogue();
    guard->register_frame("shared", ints({1}), readers::origin::Stdin{});
  }
  auto guard = lock_catalogue();
  EXPECT_TRUE(guard->tables().contains("shared"));
}

TEST(LockCatalogueDeathTest, PoisonedByAFailureInsideIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the engine has threads running already
  EXPECT_EXIT(
      {
        try {
          // The exception unwinds through the live guard, which poisons the lock. Catching it
          // keeps the process alive, so the exit with code 1 comes from the second lock_catalogue
          // call. All this happens in the death test's child process.
          auto guard = lock_catalogue();
          throw std::runtime_error("boom");
        } catch (const std::exception&) {
        }
        auto again = lock_catalogue();
      },
      ::testing::ExitedWithCode(1), "Error: poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace velmor::sql
