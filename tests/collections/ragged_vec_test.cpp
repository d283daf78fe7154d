/*
 * Checks that groups of differing length are kept as one list of values plus the position where
 * each group starts.
 */
#include "collections/ragged_vec.hpp"

#include <gtest/gtest.h>

namespace velmor::collections {
namespace {

std::vector<int> group_of(const RaggedVec<int>& v, std::size_t i) {
  auto g = v.group(i);
  return {g.begin(), g.end()};
}

TEST(RaggedVec, GroupsAreSlicesOfOneList) {
  RaggedVec<int> v;
  v.start_group();
  v.push(1);
  v.push(2);
  v.start_group();  // stays empty
  v.start_group();
  const int more[] = {3, 4, 5};
  v.append(std::begin(more), std::end(more));
  ASSERT_EQ(v.group_count(), 3u);
  EXPECT_EQ(group_of(v, 0), (std::vector<int>{1, 2}));
  EXPECT_TRUE(group_of(v, 1).empty());
  EXPECT_EQ(group_of(v, 2), (std::vector<int>{3, 4, 5}));
  // A group ends where the next one starts, so the equal starts 2 and 2 make group 1 empty. The
  // last group runs to the end of the values.
  EXPECT_EQ(v.starts(), (std::vector<std::size_t>{0, 2, 2}));
  EXPECT_EQ(v.values().size(), 5u);
  EXPECT_EQ(v, RaggedVec<int>({1, 2, 3, 4, 5}, {0, 2, 2}));
  EXPECT_EQ(RaggedVec<int>().group_count(), 0u);
}

}  // namespace
}  // namespace velmor::collections
