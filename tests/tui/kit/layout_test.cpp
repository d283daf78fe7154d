/*
 * Checks how a length of cells is shared out among constraints, and how that becomes rectangles.
 * solve_segments() works in one dimension and returns starts and sizes counted from 0; Layout
 * takes the margin off an area, solves along its own axis and leaves the other axis at full size.
 * The remaining tests cover the arithmetic below that: a single constraint applied to a length,
 * and rectangles that must stay within 16 bits.
 */
#include "tui/kit/layout.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "support/case_printer.hpp"

namespace velmor::kit {
namespace {

using C = Constraint;

// One call of solve_segments() and its result. The expected list has one segment per constraint,
// in the same order, even where a segment gets no cells.
struct SegmentCase {
  const char* name;
  std::vector<Constraint> constraints;
  std::uint16_t space;
  std::uint16_t spacing;
  Flex flex;
  std::vector<Segment> expected;  // start, size
};
using velmor::testing_support::PrintTo;

class SolveSegments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SolveSegments, PlacesPieces) {
  const auto& c = GetParam();
  EXPECT_EQ(solve_segments(c.constraints, c.space, c.spacing, c.flex), c.expected);
}

// In "fill_after_spacing", 30 cells less two gaps and 5 + 7 fixed cells leave 16 for the fill, so
// the next pieces start at 17 and 23. Gaps hold while lengths can still give way: two lengths of 5
// with a gap of 2 in 10 cells become 4 each. Only when the lengths are down to 0 do the gaps
// shrink. In "flex_space_around" the spare 8 cells put 2 on each side of both pieces, hence the
// starts 2 and 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, SolveSegments,
    ::testing::Values(
        SegmentCase{"no_constraints", {}, 10, 0, Flex::Start, {}},
        SegmentCase{"zero_space", {C::length(3), C::fill()}, 0, 1, Flex::Start, {{0, 0}, {0, 0}}},
        SegmentCase{"length_then_fill", {C::length(34), C::fill()}, 100, 0, Flex::Start, {{0, 34}, {34, 66}}},
        SegmentCase{"fill_after_spacing",
                    {C::fill(), C::length(5), C::length(7)},
                    30,
                    1,
                    Flex::Start,
                    {{0, 16}, {17, 5}, {23, 7}}},
        SegmentCase{"fill_weights", {C::fill(1), C::fill(3)}, 8, 0, Flex::Start, {{0, 2}, {2, 6}}},
        SegmentCase{"zero_weight_fills_share", {C::fill(0), C::fill(0)}, 5, 0, Flex::Start, {{0, 3}, {3, 2}}},
        SegmentCase{
            "percentage_and_min_fit", {C::percentage(70), C::min(58)}, 200, 0, Flex::Start, {{0, 140}, {140, 60}}},
        SegmentCase{
            "min_wins_over_percentage", {C::percentage(70), C::min(58)}, 100, 0, Flex::Start, {{0, 42}, {42, 58}}},
        SegmentCase{"min_larger_than_space", {C::percentage(70), C::min(58)}, 40, 0, Flex::Start, {{0, 0}, {0, 40}}},
        SegmentCase{"ratio_sixths",
                    {C::ratio(1, 6), C::ratio(1, 6), C::ratio(1, 6)},
                    60,
                    0,
                    Flex::Start,
                    {{0, 10}, {10, 10}, {20, 10}}},
        SegmentCase{"ratio_zero_denominator", {C::ratio(1, 0), C::fill()}, 10, 0, Flex::Start, {{0, 0}, {0, 10}}},
        SegmentCase{"percentage_above_100_is_capped", {C::percentage(250)}, 10, 0, Flex::Start, {{0, 10}}},
        SegmentCase{"max_then_fill", {C::max(23), C::fill()}, 80, 1, Flex::Start, {{0, 23}, {24, 56}}},
        SegmentCase{"max_squeezed_first", {C::max(23), C::length(10)}, 20, 0, Flex::Start, {{0, 10}, {10, 10}}},
        SegmentCase{"flex_end", {C::length(40)}, 100, 0, Flex::End, {{60, 40}}},
        SegmentCase{"flex_center_odd_spare_after", {C::length(4)}, 9, 0, Flex::Center, {{2, 4}}},
        SegmentCase{"flex_space_between",
                    {C::length(2), C::length(2), C::length(2)},
                    12,
                    0,
                    Flex::SpaceBetween,
                    {{0, 2}, {5, 2}, {10, 2}}},
        SegmentCase{"flex_space_between_single", {C::length(2)}, 12, 0, Flex::SpaceBetween, {{0, 2}}},
        SegmentCase{"flex_space_around", {C::length(2), C::length(2)}, 12, 0, Flex::SpaceAround, {{2, 2}, {8, 2}}},
        SegmentCase{
            "flex_ignored_when_fill_takes_rest", {C::length(2), C::fill()}, 12, 0, Flex::End, {{0, 2}, {2, 10}}},
        SegmentCase{"lengths_squeezed_evenly",
                    {C::length(3), C::length(3), C::length(3), C::length(3)},
                    8,
                    0,
                    Flex::End,
                    {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
        SegmentCase{"squeeze_remainder_taken_from_last",
                    {C::length(3), C::length(3), C::length(3)},
                    8,
                    0,
                    Flex::Start,
                    {{0, 3}, {3, 3}, {6, 2}}},
        SegmentCase{"spacing_squeezed_after_lengths",
                    {C::length(0), C::length(0), C::length(0)},
                    1,
                    2,
                    Flex::Start,
                    {{0, 0}, {1, 0}, {1, 0}}},
        SegmentCase{"length_beats_spacing", {C::length(5), C::length(5)}, 10, 2, Flex::Start, {{0, 4}, {6, 4}}},
        SegmentCase{"huge_length_saturates",
                    {C::length(1u << 31), C::fill()},
                    65535,
                    0,
                    Flex::Start,
                    {{0, 65535}, {65535, 0}}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Layout, MarginAndDirection) {
  // A column 40 wide at the right edge, one cell in from every side.
  auto rects = Layout::horizontal({C::length(40)}).with_margin({1, 1}).with_flex(Flex::End).split(Rect(0, 0, 100, 30));
  ASSERT_EQ(rects.size(), 1u);
  // The margin leaves 98 by 28 cells at (1, 1), whose right edge is 99; 99 - 40 gives x = 59.
  EXPECT_EQ(rects[0], Rect(59, 1, 40, 28));
  auto boxes = Layout::vertical({C::length(3), C::length(3)}).with_flex(Flex::End).split(rects[0]);
  // The column ends at row 29 and the boxes need 6 rows, so they start at 23 and 26. Both keep the
  // column's x and width, because a vertical split changes only y and height.
  EXPECT_EQ(boxes[0], Rect(59, 23, 40, 3));
  EXPECT_EQ(boxes[1], Rect(59, 26, 40, 3));
}

TEST(Layout, ZeroSizeAndOversizedMargin) {
  // An empty area still yields one rectangle per constraint, at the area's own origin, so a caller
  // can index the result without checking its size.
  EXPECT_EQ(Layout::vertical({C::fill()}).split(Rect(5, 5, 0, 0)), (std::vector<Rect>{Rect(5, 5, 0, 0)}));
  // A margin that does not fit leaves an empty area at the origin.
  EXPECT_EQ(Layout::vertical({C::fill()}).with_margin({0, 3}).split(Rect(0, 0, 10, 5)),
            (std::vector<Rect>{Rect(0, 0, 0, 0)}));
}

TEST(Layout, CentredPopupBox) {
  auto col = Layout::horizontal({C::length(80)}).with_flex(Flex::Center).split(Rect(0, 0, 100, 40))[0];
  // The spare 20 columns are halved, which puts x at 10.
  EXPECT_EQ(col, Rect(10, 0, 80, 40));
  auto narrow = Layout::horizontal({C::length(80)}).with_flex(Flex::Center).split(Rect(0, 0, 50, 40))[0];
  // The 80 columns are squeezed to the 50 there are. Nothing is left to centre with, so x stays at
  // the left edge.
  EXPECT_EQ(narrow, Rect(0, 0, 50, 40));
}

// The argument is the length available. A minimum can return more than that, as 50 does for 37,
// while the other kinds tested here stay within it. A fill takes the whole length whatever its
// weight, since weights only matter between several fills.
TEST(Constraint, Apply) {
  EXPECT_EQ(C::min(0).apply(37), 37);
  EXPECT_EQ(C::min(50).apply(37), 50);
  EXPECT_EQ(C::ratio(1, 4).apply(40), 10);
  EXPECT_EQ(C::max(5).apply(37), 5);
  EXPECT_EQ(C::length(50).apply(37), 37);
  EXPECT_EQ(C::fill(3).apply(37), 37);
}

TEST(Rect, SaturatesAndClips) {
  Rect r(65530, 65530, 100, 100);
  // The width is cut to 65535 - 65530 = 5, so that right() cannot wrap round to a small number.
  EXPECT_EQ(r.width, 5);
  EXPECT_EQ(r.right(), 65535);
  EXPECT_EQ(Rect(0, 0, 10, 10).intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
  EXPECT_TRUE(Rect(0, 0, 10, 10).intersection(Rect(20, 20, 1, 1)).is_empty());
  // The margin is horizontal first, then vertical, and counts on both sides: 10 - 2 * 2 = 6 wide
  // and 10 - 2 * 1 = 8 high.
  EXPECT_EQ(Rect(0, 0, 10, 10).inner({2, 1}), Rect(2, 1, 6, 8));
  // Two margins of 2 need 4 columns and only 3 exist. The result is the default rectangle, not an
  // empty one at (3, 3).
  EXPECT_EQ(Rect(3, 3, 3, 3).inner({2, 0}), Rect());
  // clamp() moves the rectangle inside and keeps its size, where intersection() would cut it to 2
  // by 2.
  EXPECT_EQ(Rect(8, 8, 5, 5).clamp(Rect(0, 0, 10, 10)), Rect(5, 5, 5, 5));
  // The union is the smallest rectangle round both, so it also covers cells that belong to
  // neither.
  EXPECT_EQ(Rect(0, 0, 4, 4).union_with(Rect(6, 6, 2, 2)), Rect(0, 0, 8, 8));
}

}  // namespace
}  // namespace velmor::kit
