// The whole text of a scanned value agrees with format_any_value of the same value, for every kind of column.

#include "tui/misc/chunk_text.hpp"

#include <gtest/gtest.h>

#include "support/frames.hpp"

namespace velmor {
namespace {

TEST(ChunkValueText, AgreesWithTheWholeTextOfTheValueForEveryType) {
  auto f = testing_support::every_type_frame();
  // Pins the number of columns, so a frame that lost some types fails here instead of quietly
  // testing fewer.
  ASSERT_EQ(f.width(), 29u);
  for (std::size_t column = 0; column < f.width(); ++column) {
    ASSERT_TRUE(f.scan_column(column, [&](const engine::ColumnChunk& chunk) {
                   // Each path has its own formatter, so neither text can depend on state left
                   // behind by the other call.
                   CellFormatter fast, slow;
                   for (std::size_t i = 0; i < chunk.size(); ++i)
                     EXPECT_EQ(chunk_value_text(fast, chunk, i), slow.format_any_value(chunk.value_at(i)))
                         << f.schema()[column].name << " row " << chunk.offset() + i;
                   return true;
                 }).ok());
  }
}

TEST(ChunkValueText, TextsWithoutTabsAreNotCopied) {
  auto f = testing_support::sql_frame("SELECT * FROM (VALUES ('plain'), ('a\tb')) t(s)");
  ASSERT_TRUE(f.scan_column(0, [&](const engine::ColumnChunk& chunk) {
                 CellFormatter formatter;
                 // Comparing addresses rather than characters shows that the plain text is a view
                 // into the chunk's own storage. The second row needs a new text, since its tab
                 // becomes one space.
                 EXPECT_EQ(chunk_value_text(formatter, chunk, 0).data(), chunk.string_at(0).data());
                 EXPECT_EQ(chunk_value_text(formatter, chunk, 1), "a b");
                 return true;
               }).ok());
}

}  // namespace
}  // namespace velmor
