// Row windows read by scanning a stretch of storage (many rows over most columns) and by fetching rows by rowid
// (few rows or few columns) give the same values, wherever the window starts: inside a vector, on a vector or row
// group boundary, across both, at the end.

#include <gtest/gtest.h>

#include "engine/sql_context.hpp"

namespace velmor::engine {
namespace {

Frame table() {
  SqlContext ctx;
  auto r = ctx.query(
      "SELECT i AS n, 'text ' || i AS s, CASE WHEN i % 3 = 0 THEN NULL ELSE (i * 0.5)::DOUBLE END AS h, "
      "[i, i + 1] AS l, DATE '2000-01-01' + (i % 1000)::INTEGER AS d FROM range(300000) t(i)");
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : Frame();
}

void expect_rows(const std::vector<std::vector<Value>>& rows, std::size_t offset, std::span<const std::size_t> cols) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    auto i = static_cast<std::int64_t>(offset + r);
    for (std::size_t k = 0; k < cols.size(); ++k) {
      const Value& v = rows[r][k];
      switch (cols[k]) {
        case 0: ASSERT_EQ(v.as_int64(), i) << "row " << i; break;
        case 1: ASSERT_EQ(v.as_string(), "text " + std::to_string(i)) << "row " << i; break;
        case 2:
          if (i % 3 == 0)
            ASSERT_TRUE(v.is_null()) << "row " << i;
          else
            ASSERT_EQ(v.as_double(), double(i) * 0.5) << "row " << i;
          break;
        case 3:
          ASSERT_EQ(v.children().size(), 2u);
          ASSERT_EQ(v.children()[1].as_int64(), i + 1) << "row " << i;
          break;
        case 4: ASSERT_EQ(v.as_int64(), 10957 + i % 1000) << "row " << i; break;
      }
    }
  }
}

TEST(RowWindow, ScannedAndFetchedWindowsAgree) {
  Frame f = table();
  const std::vector<std::size_t> all = {0, 1, 2, 3, 4}, one = {1}, two = {4, 0};
  for (std::size_t offset : {0u, 1u, 2047u, 2048u, 5000u, 122879u, 122880u, 245700u, 299936u, 299999u}) {
    for (std::size_t count : {1u, 64u, 3000u}) {
      for (const auto* cols : {&all, &one, &two}) {
        SCOPED_TRACE("offset " + std::to_string(offset) + ", count " + std::to_string(count) + ", columns " +
                     std::to_string(cols->size()));
        auto rows = f.row_window(offset, count, *cols);
        ASSERT_TRUE(rows.ok());
        ASSERT_EQ(rows->size(), std::min<std::size_t>(count, 300000 - offset));
        expect_rows(*rows, offset, *cols);
      }
    }
  }
}

}  // namespace
}  // namespace velmor::engine
