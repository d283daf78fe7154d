/*
 * Tests the scoring and ranking that turn cell texts into an ordered result. PlainMatcher gives
 * exact_match_score to an equal text and 1 to one that contains the query; fuzzy_search_score puts
 * the same top score over the fuzzy matcher's own. SearchRanking then collects hits of row and
 * score, keeps the best per row and hands them out in order. Calls to add() and ordered() may
 * alternate, and the last test compares that with a single sort.
 */
#include "tui/search/search_scoring.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/case_printer.hpp"

namespace velmor::search {
namespace {

using velmor::testing_support::PrintTo;

struct PlainCase {
  const char* name;
  // Built with an explicit length where the text has a NUL in it, since a plain literal would end
  // there: "a\0b" would shrink to "a".
  std::string query;
  std::string text;
  std::optional<std::int64_t> score;
};

class PlainScoreTest : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainScoreTest, Score) { EXPECT_EQ(PlainMatcher(GetParam().query).score(GetParam().text), GetParam().score); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PlainScoreTest, testing::Values(
    PlainCase{"equal", "abc", "abc", exact_match_score},
    PlainCase{"contained", "abc", "xabcx", 1},
    PlainCase{"at_the_end", "abc", "xxabc", 1},
    PlainCase{"case_sensitive", "abc", "ABC", std::nullopt},
    PlainCase{"scattered_is_no_hit", "abc", "axbxc", std::nullopt},
    PlainCase{"longer_than_the_text", "abc", "ab", std::nullopt},
    PlainCase{"beyond_ascii", "é", "café", 1},
    PlainCase{"null_cell_has_the_empty_text", "a", "", std::nullopt},
    PlainCase{"empty_query_equals_the_empty_text", "", "", exact_match_score},
    PlainCase{"empty_query_is_in_every_text", "", "x", 1},
    PlainCase{"embedded_nul", std::string("a\0b", 3), std::string("xa\0b", 4), 1}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

TEST(FuzzySearchScore, TheQueryItselfComesFirst) {
  FuzzyScratch scratch;
  EXPECT_EQ(fuzzy_search_score("Foo", FuzzyMatcher("Foo"), scratch), exact_match_score);
  EXPECT_EQ(fuzzy_search_score("foo", FuzzyMatcher("foo"), scratch), exact_match_score);
  // Equal apart from case is no exact match, only a fuzzy one.
  EXPECT_EQ(fuzzy_search_score("FOO", FuzzyMatcher("foo"), scratch), FuzzyMatcher("foo").score("FOO"));
  // An exact text outranks a fuzzy one just as long as fuzzy scores stay below exact_match_score.
  EXPECT_LT(*fuzzy_search_score("FOO", FuzzyMatcher("foo"), scratch), exact_match_score);
  EXPECT_EQ(fuzzy_search_score("bar", FuzzyMatcher("Foo"), scratch), std::nullopt);
}

// Returns a vector of its own, so later calls on the ranking cannot change a list already taken.
std::vector<SearchHit> ordered_of(SearchRanking& r) { return r.ordered(); }

TEST(SearchRanking, ScoreDescendingThenRowAscending) {
  SearchRanking r;
  for (SearchHit h : {SearchHit{5, 1}, SearchHit{2, 1}, SearchHit{9, exact_match_score}, SearchHit{7, 30}})
    EXPECT_TRUE(r.add(h));
  // Rows 5 and 2 tie at 1; row 2 comes first although it was added later.
  EXPECT_EQ(ordered_of(r), (std::vector<SearchHit>{{9, exact_match_score}, {7, 30}, {2, 1}, {5, 1}}));
}

TEST(SearchRanking, ARowHitInSeveralColumnsIsRankedOnceByItsBest) {
  SearchRanking r;
  EXPECT_TRUE(r.add({3, 10}));
  EXPECT_TRUE(r.add({4, 20}));
  // add() returns true for a new row or a better score. A lower score, and on the next line an
  // equal one, change nothing and return false.
  EXPECT_FALSE(r.add({3, 5}));
  EXPECT_FALSE(r.add({3, 10}));
  EXPECT_EQ(ordered_of(r), (std::vector<SearchHit>{{4, 20}, {3, 10}}));
  // Improvements after a publication move the row; twice before the next one leaves only the best.
  EXPECT_TRUE(r.add({3, 25}));
  EXPECT_TRUE(r.add({4, 21}));
  EXPECT_TRUE(r.add({4, 40}));
  EXPECT_TRUE(r.add({1, 21}));
  // Row 4 went from 20 to 21 to 40, and both older entries must be gone. Row 3 rose from 10 to 25
  // and so stays ahead of the new row 1 with 21.
  EXPECT_EQ(ordered_of(r), (std::vector<SearchHit>{{4, 40}, {3, 25}, {1, 21}}));
  // Counts rows, not calls to add().
  EXPECT_EQ(r.size(), 3u);
  // Asking again with nothing added must give the same list.
  EXPECT_EQ(ordered_of(r), (std::vector<SearchHit>{{4, 40}, {3, 25}, {1, 21}}));
}

// Batches in any order and any split end in the order of one sort over the best score of every row.
TEST(SearchRanking, IncrementalMergeAgreesWithOneSort) {
  std::mt19937 rng(7);
  std::vector<SearchHit> hits;
  // 5000 hits on 700 rows give about seven per row, and just 50 different scores make ties between
  // rows common.
  for (int i = 0; i < 5000; ++i) hits.push_back({std::uint64_t(rng() % 700), std::int64_t(rng() % 50)});
  SearchRanking r;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    r.add(hits[i]);
    // Asks for the order after about one hit in 97, so the batches merged vary in size.
    if (rng() % 97 == 0) (void)r.ordered();
  }
  // -1 marks a row without a hit; the scores drawn start at 0, so it cannot be mistaken for one.
  std::vector<std::int64_t> best(700, -1);
  for (SearchHit h : hits) best[h.row] = std::max(best[h.row], h.score);
  std::vector<SearchHit> expected;
  for (std::uint64_t row = 0; row < best.size(); ++row)
    if (best[row] >= 0) expected.push_back({row, best[row]});
  std::sort(expected.begin(), expected.end(), ranks_before);
  EXPECT_EQ(ordered_of(r), expected);
}

}  // namespace
}  // namespace velmor::search
