/*
 * Turns text columns of a frame into typed ones through a small parser and reads the results back,
 * as row windows and through SQL. A text that is null or that the parser refuses becomes a null of
 * the target type, except in the variant that converts only wholly read columns, where one refusal
 * keeps the column as text. Copies of a frame share its table, so the tests also check what a
 * conversion does to the other holder. The MemoryBudget tests lower the engine's memory limit for
 * a scope and check that a large result is still right; they run in fresh processes because they
 * depend on settings made before the engine opens.
 */
#include "engine/text_conversion.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/memory_budget.hpp"
#include "engine/sql_context.hpp"
#include "support/case_printer.hpp"
#include "support/frames.hpp"
#include "support/fresh_process.hpp"

namespace velmor::engine {
namespace {

using testing_support::sql_frame;
using velmor::testing_support::PrintTo;

// Reads digits as an integer (and its tenth as a real), "t"/"f" as booleans; anything else is refused.
class DigitParser : public TextParser {
public:
  // The return value says whether the text was read, not what it says: "f" sets the boolean to
  // false and still returns true. For digits both number fields are filled, "15" giving integer 15
  // and real 1.5, so one parser serves integer, real, date and datetime targets.
  bool parse(std::string_view text, ParsedScalar& out) const override {
    if (text == "t" || text == "f") return out.boolean = text == "t", true;
    // from_chars stops at the first character it cannot use and reports success for "12x", so the
    // end must be compared as well. A number too large for the integer comes back as an error
    // code.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out.integer);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out.real = static_cast<double>(out.integer) / 10;
    return true;
  }
};

// Makes a list of one conversion; tests that convert several columns take element [0] of several
// such lists.
std::vector<TextColumnConversion> to(DataType target, std::size_t column = 0) {
  return {{column, std::move(target), std::make_shared<DigitParser>()}};
}

// Enough rows for the conversion to run under its memory budget, over many row groups: every seventh text is
// null, every eleventh one the parser refuses.
constexpr std::size_t ROWS = 1000003;
// The null branch comes first in the CASE, so row 77, a multiple of both 7 and 11, holds a null
// rather than 'x'. Row 0 is null for the same reason.
Frame numbered_texts() {
  return sql_frame(
      "SELECT CASE WHEN i % 7 = 0 THEN NULL WHEN i % 11 = 0 THEN 'x' ELSE i::VARCHAR END AS n, 'r' || i AS label "
      "FROM range(" +
      std::to_string(ROWS) + ") t(i)");
}

// Null texts and refused texts cannot be told apart after the conversion, so one condition covers
// both.
Value expected_at(std::size_t i) {
  if (i % 7 == 0 || i % 11 == 0) return Value::null(TypeId::Int64);
  return Value::int64(static_cast<std::int64_t>(i));
}

TEST(ConvertInPlace, KeepsOrderNamesNullsAndTheOtherColumns) {
  auto frame = numbered_texts();
  auto conversions = to(TypeId::Int64);
  ASSERT_TRUE(convert_text_columns_in_place(frame, conversions).ok());
  ASSERT_EQ(frame.height(), ROWS);
  ASSERT_EQ(frame.schema(), (Schema{{"n", TypeId::Int64}, {"label", TypeId::String}}));
  // DuckDB's row groups hold 122880 rows. The windows of 60 rows start one row before the first
  // boundary, on it, ten rows after the second (245760) and ten rows before the sixth (737280),
  // which that window crosses; the last one ends on the final row.
  for (std::size_t at : {std::size_t{0}, std::size_t{122879}, std::size_t{122880}, std::size_t{245770},
                         std::size_t{737270}, ROWS - 60}) {
    auto rows = frame.row_window(at, 60);
    ASSERT_TRUE(rows.ok());
    for (std::size_t k = 0; k < rows->size(); ++k) {
      EXPECT_EQ((*rows)[k][0], expected_at(at + k)) << at + k;
      EXPECT_EQ((*rows)[k][1], Value::string("r" + std::to_string(at + k))) << at + k;
    }
  }
  // Every row, not only the windows: the sum of the parsed values and the count of nulls.
  SqlContext ctx;
  ctx.register_frame("t", frame);
  // The sum of a 64-bit column is a 128-bit integer in DuckDB, hence the cast to text for the
  // comparison. count(n) skips nulls, so the difference from count(*) is their number.
  auto check = ctx.query("SELECT sum(n)::VARCHAR AS s, count(*) - count(n) AS nulls FROM t");
  ASSERT_TRUE(check.ok());
  std::int64_t sum = 0, nulls = 0;
  for (std::size_t i = 0; i < ROWS; ++i) {
    if (i % 7 == 0 || i % 11 == 0)
      ++nulls;
    else
      sum += static_cast<std::int64_t>(i);
  }
  auto totals = check->row_window(0, 1);
  ASSERT_TRUE(totals.ok());
  EXPECT_EQ((*totals)[0][0], Value::string(std::to_string(sum)));
  EXPECT_EQ((*totals)[0][1], Value::int64(nulls));
}

TEST(ConvertInPlace, LeavesAFrameThatSharesTheTableAlone) {
  auto frame = sql_frame("SELECT '1' AS a, '2' AS b UNION ALL SELECT '3', 'x'");
  // This copy holds the same table until the conversion, which must then give `frame` a table of
  // its own rather than change the shared one.
  auto other = frame;
  std::vector<TextColumnConversion> both = {to(TypeId::Int64, 0)[0], to(TypeId::Int64, 1)[0]};
  ASSERT_TRUE(convert_text_columns_in_place(frame, both).ok());
  EXPECT_FALSE(frame.shares_table_with(other));
  EXPECT_EQ(other.schema()[0].dtype, DataType(TypeId::String));
  auto old_rows = other.row_window(0, 2);
  auto new_rows = frame.row_window(0, 2);
  ASSERT_TRUE(old_rows.ok() && new_rows.ok());
  // The refused 'x' shows both sides: still text in the copy, null in the converted frame.
  EXPECT_EQ((*old_rows)[1][1], Value::string("x"));
  EXPECT_EQ((*new_rows)[1][0], Value::int64(3));
  EXPECT_EQ((*new_rows)[1][1], Value::null(TypeId::Int64));
}

struct TargetCase {
  const char* label;
  DataType target;
  Value expected;  // of the text "15"
};

class ConvertInPlaceTo : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ConvertInPlaceTo, EveryTargetType) {
  const auto& p = GetParam();
  // The three rows of column a are a text that is read, a null and a text that is refused. Column
  // b holds texts the parser would accept, but it is not listed, so it must stay text.
  auto frame = sql_frame("SELECT * FROM (VALUES ('15', 't'), (NULL, 'f'), ('?', NULL)) v(a, b)");
  auto conversions = to(p.target);
  ASSERT_TRUE(convert_text_columns_in_place(frame, conversions).ok());
  EXPECT_EQ(frame.schema()[0].dtype, p.target);
  EXPECT_EQ(frame.schema()[1].dtype, DataType(TypeId::String));
  auto rows = frame.row_window(0, 3);
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ((*rows)[0][0], p.expected);
  EXPECT_EQ((*rows)[1][0], Value::null(p.target));
  EXPECT_EQ((*rows)[2][0], Value::null(p.target));
  EXPECT_EQ((*rows)[0][1], Value::string("t"));
}

// The real target takes the parser's tenth, 1.5. The others take the integer unscaled: day 15 for
// a date, and 15 of the target's own unit for each datetime.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertInPlaceTo,
    ::testing::Values(TargetCase{"int64", TypeId::Int64, Value::int64(15)},
                      TargetCase{"float64", TypeId::Float64, Value::float64(1.5)},
                      TargetCase{"date", TypeId::Date, Value(TypeId::Date, std::int64_t{15})},
                      TargetCase{"datetime_ms", DataType::datetime(TimeUnit::Milliseconds),
                                 Value(DataType::datetime(TimeUnit::Milliseconds), std::int64_t{15})},
                      TargetCase{"datetime_us", DataType::datetime(TimeUnit::Microseconds),
                                 Value(DataType::datetime(TimeUnit::Microseconds), std::int64_t{15})},
                      TargetCase{"datetime_ns", DataType::datetime(TimeUnit::Nanoseconds),
                                 Value(DataType::datetime(TimeUnit::Nanoseconds), std::int64_t{15})}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(ConvertInPlace, Booleans) {
  auto frame = sql_frame("SELECT * FROM (VALUES ('t'), ('f'), (NULL), ('yes')) v(b)");
  auto conversions = to(TypeId::Boolean);
  ASSERT_TRUE(convert_text_columns_in_place(frame, conversions).ok());
  auto rows = frame.row_window(0, 4);
  ASSERT_TRUE(rows.ok());
  std::vector<Value> expected = {Value::boolean(true), Value::boolean(false), Value::null(TypeId::Boolean),
                                 Value::null(TypeId::Boolean)};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*rows)[i][0], expected[i]) << i;
}

TEST(ConvertInPlace, WhollyReadColumnsOnly) {
  auto frame = sql_frame("SELECT * FROM (VALUES ('1', '2', 'a'), (NULL, 'x', 'b'), ('3', '4', 'c')) v(n, m, s)");
  // The columns are listed in reverse, so the flags can be seen to follow this list and not the
  // frame. Column 1 keeps its text because of 'x'; column 0 is converted, as its null is not a
  // refusal.
  std::vector<TextColumnConversion> both = {to(TypeId::Int64, 1)[0], to(TypeId::Int64, 0)[0]};
  auto converted = convert_wholly_read_columns_in_place(frame, both);
  ASSERT_TRUE(converted.ok()) << converted.error().message();
  EXPECT_EQ(*converted, (std::vector<bool>{false, true}));  // in the order listed
  EXPECT_EQ(frame.schema(), (Schema{{"n", TypeId::Int64}, {"m", TypeId::String}, {"s", TypeId::String}}));
  auto rows = frame.row_window(0, 3);
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ((*rows)[1][0], Value::null(TypeId::Int64));
  EXPECT_EQ((*rows)[2][0], Value::int64(3));
  EXPECT_EQ((*rows)[1][1], Value::string("x"));
  EXPECT_EQ((*rows)[2][1], Value::string("4"));

  auto other = frame;  // shared: nothing is converted
  auto texts = to(TypeId::Int64, 2);
  // A refused text would only give a false flag in a successful result; here the call itself
  // fails, because `other` still holds the table.
  EXPECT_FALSE(convert_wholly_read_columns_in_place(frame, texts).ok());
  EXPECT_EQ(frame.schema()[2].dtype, DataType(TypeId::String));
  EXPECT_TRUE(frame.shares_table_with(other));
}

TEST(ConvertInPlace, RefusesANonTextColumnAndKeepsTheFrame) {
  auto frame = sql_frame("SELECT 1 AS a, '2' AS b");
  auto conversions = to(TypeId::Int64, 0);
  auto status = convert_text_columns_in_place(frame, conversions);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "column 0 is not a text column");
  EXPECT_EQ(frame.schema()[1].dtype, DataType(TypeId::String));
  // Column 1 is text, so this time the target is what gets refused: a datetime with a time zone.
  // The text must still be readable afterwards.
  auto zone = to(DataType::datetime(TimeUnit::Milliseconds, "UTC"), 1);
  EXPECT_FALSE(convert_text_columns_in_place(frame, zone).ok());
  EXPECT_EQ(frame.value(0, 1)->as_string(), "2");
}

std::string setting(const std::string& name) {
  auto f = sql_frame("SELECT current_setting('" + name + "')::VARCHAR AS v");
  auto v = f.value(0, 0);
  return v.ok() ? std::string(v->as_string()) : std::string();
}

// The coalesce gives 0 when there are no temporary files, and -1 marks a failed read, so a check
// for more than 0 fails in both cases.
std::int64_t spilled_bytes() {
  auto f = sql_frame("SELECT coalesce(sum(size), 0)::BIGINT AS s FROM duckdb_temporary_files()");
  auto v = f.value(0, 0);
  return v.ok() ? v->as_int64() : -1;
}

// Each text has 90 letters and up to 6 digits, so a million rows take about 96 MB, against a
// budget of 24 << 20 = 25165824 bytes.
constexpr const char* SPILLING_QUERY = "SELECT i, repeat('v', 90) || i AS s FROM range(1000000) t(i)";

void expect_spilling_query_rows(const Frame& built) {
  ASSERT_EQ(built.height(), 1000000u);
  for (std::size_t at : {std::size_t{0}, std::size_t{500000}, std::size_t{999990}}) {
    auto rows = built.row_window(at, 10);
    ASSERT_TRUE(rows.ok());
    for (std::size_t k = 0; k < 10; ++k) {
      EXPECT_EQ((*rows)[k][0], Value::int64(static_cast<std::int64_t>(at + k)));
      EXPECT_EQ((*rows)[k][1], Value::string(std::string(90, 'v') + std::to_string(at + k)));
    }
  }
}

// Both open the engine in a process of their own: the spill folder is chosen when the engine opens.
TEST(MemoryBudget, SpillsWithoutChangingResultsAndGivesTheLimitBack) {
  testing_support::in_fresh_process([] {
    auto limit = setting("memory_limit");
    Frame built;
    {
      // The budget lasts until the end of this block, while `built` is declared outside it: the
      // rows are read after the limit is back.
      MemoryBudget budget(std::size_t{24} << 20);
      EXPECT_NE(setting("memory_limit"), limit);
      built = sql_frame(SPILLING_QUERY);
      // Asked while the budget and the frame are both alive, when the spilled data is still in
      // use.
      EXPECT_GT(spilled_bytes(), 0);
    }
    EXPECT_EQ(setting("memory_limit"), limit);
    expect_spilling_query_rows(built);
  });
}

TEST(MemoryBudget, IsNotHeldWhenTheTemporaryFolderCannotBeMade) {
  testing_support::in_fresh_process([] {
    // The cache folder is a regular file, so no spill folder can be made under it: the engine spills nowhere.
    auto blocker = std::filesystem::temp_directory_path() / ("velmor-budget-" + std::to_string(::getpid()));
    std::ofstream(blocker) << "a file";
    ::setenv("XDG_CACHE_HOME", blocker.c_str(), 1);
    // The first question to the engine in this process, so the variable has to be set before it.
    EXPECT_EQ(setting("temp_directory"), "");
    auto limit = setting("memory_limit");
    Frame built;
    {
      MemoryBudget budget(std::size_t{24} << 20);
      // With nowhere to spill, the budget leaves the limit alone; the query's rows would not fit
      // in 24 MiB.
      EXPECT_EQ(setting("memory_limit"), limit);
      built = sql_frame(SPILLING_QUERY);
    }
    std::filesystem::remove(blocker);
    expect_spilling_query_rows(built);
  });
}

}  // namespace
}  // namespace velmor::engine
