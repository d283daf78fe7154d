/*
 * Checks the matching behind the searchable pickers. A label matches when the query's characters
 * occur in it in order, and the positions found serve to highlight it. match_items runs that test
 * over a list and sorts the hits by label length, and PickerMatchCache keeps the latest result
 * under its query. Matches carry indices into the item list, so callers must keep using the same
 * list.
 */
#include "tui/popups/pickers/matching.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_printer.hpp"

namespace velmor::pickers {
namespace {

using velmor::testing_support::PrintTo;
using Positions = std::optional<std::vector<std::size_t>>;

// nullopt means no match, while an empty vector is a match with nothing to highlight, as for the
// empty query.
struct SubsequenceCase {
  const char* name;
  std::string label;
  std::string query;
  Positions positions;
};

class SubsequenceTest : public testing::TestWithParam<SubsequenceCase> {};

TEST_P(SubsequenceTest, Positions) {
  // Positions count characters, not bytes: c in ÄbC is at 2 although Ä takes two bytes. Each
  // search resumes after the previous hit, so SCP in ScatterPlot gives 0, 1, 7.
  EXPECT_EQ(subsequence_match(GetParam().label, GetParam().query), GetParam().positions);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SubsequenceTest, testing::Values(
    SubsequenceCase{"greedy_leftmost", "ScatterPlot", "se", std::vector<std::size_t>{0, 5}},
    SubsequenceCase{"ascii_case_ignored", "ScatterPlot", "SCP", std::vector<std::size_t>{0, 1, 7}},
    SubsequenceCase{"order_matters", "Sort", "se", std::nullopt},
    SubsequenceCase{"label_ends_first", "abc", "abcd", std::nullopt},
    SubsequenceCase{"repeated_characters", "aXbX", "xx", std::vector<std::size_t>{1, 3}},
    SubsequenceCase{"positions_count_characters", "ÄbC", "c", std::vector<std::size_t>{2}},
    SubsequenceCase{"non_ascii_exact_case", "Ärger", "ä", std::nullopt},
    SubsequenceCase{"non_ascii_same_case", "Ärger", "Är", std::vector<std::size_t>{0, 1}},
    SubsequenceCase{"icon_prefix", "\uf002 Search", "s", std::vector<std::size_t>{2}},
    SubsequenceCase{"empty_query", "abc", "", std::vector<std::size_t>{}},
    SubsequenceCase{"empty_label", "", "a", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

std::vector<std::size_t> indices(const std::vector<PickerMatch>& matches) {
  std::vector<std::size_t> out;
  for (const PickerMatch& m : matches) out.push_back(m.index);
  return out;
}

TEST(MatchItems, ShortestLabelFirstTiesInListOrder) {
  std::vector<std::string> items = {"Sort", "ScatterPlot", "Select", "Search"};
  std::vector<PickerMatch> got = match_items(items, "SE");
  // Sort has no e and drops out. Select and Search have 6 letters each and keep list order;
  // ScatterPlot with 11 comes last.
  EXPECT_EQ(indices(got), (std::vector<std::size_t>{2, 3, 1}));
  EXPECT_EQ(got[0].positions, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(got[2].positions, (std::vector<std::size_t>{0, 5}));
}

TEST(MatchItems, LengthIsCountedInBytes) {
  // "xéé" has fewer characters but more bytes than "xabc".
  std::vector<std::string> items = {"xéé", "xabc", "y"};
  // 5 bytes against 4 puts xabc first.
  EXPECT_EQ(indices(match_items(items, "x")), (std::vector<std::size_t>{1, 0}));
}

TEST(MatchItems, NothingMatches) {
  std::vector<std::string> items = {"Sort", "Select"};
  EXPECT_TRUE(match_items(items, "zz").empty());
  EXPECT_TRUE(match_items({}, "a").empty());
}

// The items of a picker never change, so the query alone decides whether the cached matches are reused.
TEST(PickerMatchCache, RecomputesOnlyForAnotherQuery) {
  std::vector<std::string> first = {"alpha", "beta"};
  std::vector<std::string> second = {"gamma"};
  PickerMatchCache cache;
  EXPECT_TRUE(cache.matches().empty());
  EXPECT_EQ(indices(cache.filter(first, "a")), (std::vector<std::size_t>{1, 0}));
  // Index 1 does not exist in the second list: a cache used with changed items would hand out
  // indices past the end.
  EXPECT_EQ(indices(cache.filter(second, "a")), (std::vector<std::size_t>{1, 0}));  // reused, not rescanned
  EXPECT_EQ(indices(cache.filter(second, "am")), (std::vector<std::size_t>{0}));
  EXPECT_EQ(indices(cache.filter(second, "a")), (std::vector<std::size_t>{0}));  // retyped: recomputed
  EXPECT_EQ(indices(cache.matches()), (std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace velmor::pickers
