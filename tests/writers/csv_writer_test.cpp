#include "writers/csv_writer.hpp"

#include <gtest/gtest.h>

#include "engine/sql_context.hpp"

namespace velmor::writers {
namespace {

engine::Frame query(const std::string& sql) {
  engine::SqlContext context;
  auto frame = context.query(sql);
  EXPECT_TRUE(frame.ok()) << (frame.ok() ? "" : frame.error().message());
  return frame.ok() ? *frame : engine::Frame();
}

std::string csv(const engine::Frame& frame, CsvExportOptions options = {}) {
  std::string out;
  Status s = write_csv(frame, options, [&](std::string_view piece) {
    out.append(piece);
    return ok_status();
  });
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message());
  return out;
}

struct FieldCase {
  const char* name;
  std::string field;
  std::string written;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class CsvField : public testing::TestWithParam<FieldCase> {};

TEST_P(CsvField, QuotesOnlyWhatNeedsIt) {
  std::string out;
  append_csv_field(out, GetParam().field, CsvExportOptions{});
  EXPECT_EQ(out, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Fields, CsvField,
                         testing::Values(FieldCase{"plain", "abc", "abc"}, FieldCase{"empty", "", "\"\""},
                                         FieldCase{"separator", "a,b", "\"a,b\""},
                                         FieldCase{"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
                                         FieldCase{"line_feed", "a\nb", "\"a\nb\""},
                                         FieldCase{"carriage_return", "a\rb", "\"a\rb\""},
                                         FieldCase{"leading_blank", " a", "\" a\""},
                                         FieldCase{"inner_blank", "a b", "a b"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(CsvWriter, HeaderThenRowsWithNullsAsEmptyFields) {
  auto frame = query("SELECT * FROM (VALUES (1, 'x, y', 2.5), (NULL, NULL, NULL)) t(\"id\", \"Name\", \"v\")");
  EXPECT_EQ(csv(frame), "id,Name,v\n1,\"x, y\",2.5\n,,\n");
}

TEST(CsvWriter, DatesAndBooleansAsTheEngineWritesThem) {
  auto frame = query("SELECT DATE '2024-02-29' AS d, TIMESTAMP '2024-01-01 10:30:00' AS ts, true AS b");
  EXPECT_EQ(csv(frame), "d,ts,b\n2024-02-29,2024-01-01 10:30:00,true\n");
}

TEST(CsvWriter, ColumnNamesAreQuotedLikeValues) {
  auto frame = query("SELECT 1 AS \"a,b\", 2 AS \"\"\"q\"\"\"");
  EXPECT_EQ(csv(frame), "\"a,b\",\"\"\"q\"\"\"\n1,2\n");
}

TEST(CsvWriter, ManyRowsArriveInPiecesAndInOrder) {
  auto frame = query("SELECT range AS n FROM range(10000)");
  std::string out = csv(frame);
  EXPECT_EQ(out.substr(0, 6), "n\n0\n1\n");
  EXPECT_EQ(out.substr(out.size() - 5), "9999\n");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10001);
}

TEST(CsvWriter, EmptyFrameWritesTheHeaderOnly) {
  auto frame = query("SELECT 1 AS a, 2 AS b WHERE false");
  EXPECT_EQ(csv(frame), "a,b\n");
}

TEST(CsvWriter, ASinkFailureStopsTheWriting) {
  auto frame = query("SELECT 1 AS a");
  Status s = write_csv(frame, {}, [](std::string_view) { return Status(Error("disk full")); });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "disk full");
}

}  // namespace
}  // namespace velmor::writers
