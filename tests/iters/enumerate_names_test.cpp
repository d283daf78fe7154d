/*
 * Checks how repeated names are made distinct. enumerate_names yields a base and then the base
 * with _2, _3 and so on; UniqueNames hands out the first of these not yet given, so its answers
 * depend on the order of the calls.
 */
#include "iters/enumerate_names.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/case_printer.hpp"

namespace velmor::iters {
namespace {

using velmor::testing_support::PrintTo;

TEST(EnumerateNames, BaseThenSuffixesFromTwo) {
  auto candidates = enumerate_names("price");
  EXPECT_EQ(candidates.next(), "price");
  EXPECT_EQ(candidates.next(), "price_2");
  EXPECT_EQ(candidates.next(), "price_3");
  // Passes over price_4 to price_10.
  for (int i = 4; i < 11; ++i) candidates.next();
  EXPECT_EQ(candidates.next(), "price_11");
}

struct NamingCase {
  const char* label;
  std::vector<std::string> bases;
  std::vector<std::string> names;
};

class UniqueNamesTest : public testing::TestWithParam<NamingCase> {};

TEST_P(UniqueNamesTest, FirstFreeCandidate) {
  UniqueNames chosen;
  std::vector<std::string> names;
  // The order of the bases matters, since each name taken blocks later ones.
  for (const auto& base : GetParam().bases) names.push_back(chosen.take(base));
  EXPECT_EQ(names, GetParam().names);
}

// In the last case x_3 is given out early as a base, so the later x's get x_2, skip x_3 and go on
// with x_4 and x_5.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueNamesTest,
    testing::Values(NamingCase{"repeats", {"a", "a", "a"}, {"a", "a_2", "a_3"}},
                    NamingCase{"taken_suffix_is_a_base_of_its_own", {"a", "a", "a_2"}, {"a", "a_2", "a_2_2"}},
                    NamingCase{"later_text_not_reserved", {"a_2", "a", "a"}, {"a_2", "a", "a_3"}},
                    NamingCase{"case_sensitive", {"A", "a"}, {"A", "a"}},
                    NamingCase{"empty_base", {"", ""}, {"", "_2"}},
                    NamingCase{
                        "resumes_after_interleaving", {"x", "x_3", "x", "x", "x"}, {"x", "x_3", "x_2", "x_4", "x_5"}}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(UniqueNames, ManyEqualBasesStayFast) {
  UniqueNames chosen;
  std::string last;
  // Starting again at _2 for each call would try about 20 billion names in all.
  for (int i = 0; i < 200000; ++i) last = chosen.take("column");
  EXPECT_EQ(last, "column_200000");
}

}  // namespace
}  // namespace velmor::iters
