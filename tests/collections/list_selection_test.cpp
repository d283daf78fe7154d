/*
 * Checks how a list selection moves up and down and how it is clamped for drawing, with one table
 * row for each starting state. Moving wraps at the ends of the list, and a selection past the end
 * is legal between moves.
 */
#include "collections/list_selection.hpp"

#include <gtest/gtest.h>

namespace velmor::collections {
namespace {

using Sel = std::optional<std::size_t>;

struct MoveCase {
  Sel selected;
  std::size_t count;
  // With 3 rows, row 0 goes back to 2. A selection of 7 only steps to 6 or 8, and clamping it
  // gives 2. With nothing selected, previous gives beyond_end, which stands for the last row once
  // clamped.
  Sel previous;
  Sel next;
  Sel drawn;  // what clamp_selection leaves
};

class ListSelectionTest : public testing::TestWithParam<MoveCase> {};

TEST_P(ListSelectionTest, Moves) {
  const MoveCase& c = GetParam();
  EXPECT_EQ(select_previous(c.selected, c.count), c.previous);
  EXPECT_EQ(select_next(c.selected, c.count), c.next);
  EXPECT_EQ(clamp_selection(c.selected, c.count), c.drawn);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ListSelectionTest, testing::Values(
    //       selected    count previous     next         drawn
    MoveCase{0,          3,    2,           1,           0},
    MoveCase{1,          3,    0,           2,           1},
    MoveCase{2,          3,    1,           0,           2},
    MoveCase{std::nullopt, 3,  beyond_end,  0,           std::nullopt},
    MoveCase{7,          3,    6,           8,           2},
    MoveCase{beyond_end, 3,    beyond_end - 1, beyond_end, 2},
    MoveCase{0,          1,    0,           0,           0},
    MoveCase{0,          0,    0,           0,           std::nullopt},
    MoveCase{std::nullopt, 0,  beyond_end,  0,           std::nullopt},
    MoveCase{4,          0,    3,           5,           std::nullopt}));
// clang-format on

}  // namespace
}  // namespace velmor::collections
