/*
 * Divides a length into whole cells with integer arithmetic, so that no cell is lost to rounding.
 * solve_segments collects what each constraint requests, then either squeezes sizes and gaps down
 * to the space or hands out the excess through grow() or the flex shift. Sizes and gaps stay
 * 64-bit until the segments are built, and Layout::split turns those segments into rectangles
 * along its direction.
 */
#include "tui/kit/layout.hpp"

#include <algorithm>
#include <numeric>

namespace velmor::kit {
namespace {

using Kind = Constraint::Kind;
using Sizes = std::vector<std::uint64_t>;

// Both callers pass a 16-bit space, so the products with a 32-bit value fit in 64 bits. Results
// round down and never exceed the space: 33 percent of 80 gives 26, a ratio of 2/3 gives 53. A
// zero denominator requests nothing.
std::uint64_t requested(const Constraint& c, std::uint64_t space) {
  switch (c.kind) {
    case Kind::Length:
    case Kind::Min:
    case Kind::Max: return std::min<std::uint64_t>(c.a, space);
    case Kind::Percentage: return space * std::min<std::uint32_t>(c.a, 100) / 100;
    case Kind::Ratio: return c.b == 0 ? 0 : std::min<std::uint64_t>(space * c.a / c.b, space);
    case Kind::Fill: return 0;
  }
  return 0;
}

// Takes `amount` (at most their sum) from the sizes at `idx`, each in proportion to its size. The cells left by
// rounding go to the largest remainders, the later piece first among equals.
void shrink(Sizes& sizes, const std::vector<std::size_t>& idx, std::uint64_t amount) {
  std::uint64_t sum = 0;
  for (auto i : idx) sum += sizes[i];
  if (sum == 0 || amount == 0) return;
  // squeeze() passes its whole remaining overflow, which may be more than this class holds.
  amount = std::min(amount, sum);
  std::vector<std::pair<std::uint64_t, std::size_t>> rest;  // remainder, position in idx
  std::uint64_t taken = 0;
  for (std::size_t k = 0; k < idx.size(); ++k) {
    std::uint64_t exact = amount * sizes[idx[k]];
    std::uint64_t cut = exact / sum;
    sizes[idx[k]] -= cut;
    taken += cut;
    rest.emplace_back(exact % sum, k);
  }
  std::stable_sort(rest.begin(), rest.end(),
                   [](auto& l, auto& r) { return l.first != r.first ? l.first > r.first : l.second > r.second; });
  // Sizes 5, 5, 5 with amount 4 each lose 20 / 15 = 1 with remainder 5; the one cell still owed
  // comes from the last piece, leaving 4, 4, 3. A piece with a remainder still has a cell left to
  // give, so the decrement cannot wrap below zero.
  for (std::size_t k = 0; taken < amount && k < rest.size(); ++k, ++taken) --sizes[idx[rest[k].second]];
}

// Adds `amount` to the sizes at `idx` in proportion to `weights` (equal shares when they are all 0). The cells
// left by rounding go to the largest remainders, the earlier piece first among equals.
void grow(Sizes& sizes, const std::vector<std::size_t>& idx, std::vector<std::uint64_t> weights, std::uint64_t amount) {
  std::uint64_t total = std::accumulate(weights.begin(), weights.end(), std::uint64_t(0));
  if (total == 0) {
    std::fill(weights.begin(), weights.end(), 1);
    total = weights.size();
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> rest;
  std::uint64_t given = 0;
  for (std::size_t k = 0; k < idx.size(); ++k) {
    std::uint64_t exact = amount * weights[k];
    sizes[idx[k]] += exact / total;
    given += exact / total;
    rest.emplace_back(exact % total, k);
  }
  std::stable_sort(rest.begin(), rest.end(), [](auto& l, auto& r) { return l.first > r.first; });
  // Ten cells with weights 1 and 2 give 3 (remainder 1) and 6 (remainder 2); the tenth goes to the
  // second piece, making 3 and 7. With equal weights 1, 1, 1 the first piece gets it: 4, 3, 3.
  for (std::size_t k = 0; given < amount && k < rest.size(); ++k, ++given) ++sizes[idx[rest[k].second]];
}

// The indices come out ascending, which is what lets the tie rules in shrink() and grow() speak of
// earlier and later pieces.
std::vector<std::size_t> of_kinds(const std::vector<Constraint>& cs, std::initializer_list<Kind> kinds) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < cs.size(); ++i)
    if (std::find(kinds.begin(), kinds.end(), cs[i].kind) != kinds.end()) out.push_back(i);
  return out;
}

std::uint64_t total_of(const Sizes& sizes, const Sizes& gaps) {
  return std::accumulate(sizes.begin(), sizes.end(), std::uint64_t(0)) +
         std::accumulate(gaps.begin(), gaps.end(), std::uint64_t(0));
}

// Each step lowers `over` by what its class really gave up, and later steps do nothing once it is
// 0. For Length 10, Max 10 and Min 10 in 18 cells without spacing, `over` is 12: Max drops to 0,
// Length gives the other 2 and Min keeps 10.
void squeeze(const std::vector<Constraint>& cs, Sizes& sizes, Sizes& gaps, std::uint64_t over) {
  auto step = [&](Sizes& target, const std::vector<std::size_t>& idx) {
    std::uint64_t before = total_of(sizes, gaps);
    shrink(target, idx, over);
    over -= before - total_of(sizes, gaps);
  };
  step(sizes, of_kinds(cs, {Kind::Max}));
  step(sizes, of_kinds(cs, {Kind::Percentage, Kind::Ratio}));
  step(sizes, of_kinds(cs, {Kind::Length}));
  std::vector<std::size_t> all_gaps(gaps.size());
  std::iota(all_gaps.begin(), all_gaps.end(), 0);
  step(gaps, all_gaps);
  step(sizes, of_kinds(cs, {Kind::Min}));
}

// How far piece i moves right of its packed position when `spare` cells are free.
std::uint64_t flex_shift(Flex flex, std::uint64_t spare, std::size_t i, std::size_t n) {
  switch (flex) {
    case Flex::Start: return 0;
    case Flex::End: return spare;
    case Flex::Center: return spare / 2;
    // Multiplying before dividing spreads the rounding: 5 spare cells and 3 pieces give shifts 0,
    // 2 and 5, so the last piece ends exactly at the edge.
    case Flex::SpaceBetween: return n < 2 ? 0 : spare * i / (n - 1);
    // With 12 spare cells and 3 pieces the shifts are 2, 6 and 10: 2 cells at each end and 4
    // between pieces.
    case Flex::SpaceAround: return spare * (2 * i + 1) / (2 * n);
  }
  return 0;
}

}  // namespace

// Judges one constraint alone, without the solver. Min may return more than it was given: a bound
// of 30 applied to 20 yields 30.
std::uint16_t Constraint::apply(std::uint16_t length) const {
  switch (kind) {
    case Kind::Length:
    case Kind::Max: return std::uint16_t(std::min<std::uint32_t>(a, length));
    case Kind::Min: return saturate_u16(std::max<std::uint32_t>(a, length));
    case Kind::Percentage:
    case Kind::Ratio: return std::uint16_t(requested(*this, length));
    case Kind::Fill: return length;
  }
  return length;
}

std::vector<Segment> solve_segments(const std::vector<Constraint>& cs, std::uint16_t space, std::uint16_t spacing,
                                    Flex flex) {
  const std::size_t n = cs.size();
  if (n == 0) return {};
  Sizes sizes(n);
  for (std::size_t i = 0; i < n; ++i) sizes[i] = requested(cs[i], space);
  // The early return for no constraints keeps n - 1 from wrapping around.
  Sizes gaps(n - 1, spacing);
  std::uint64_t total = total_of(sizes, gaps);
  std::uint64_t spare = 0;
  if (total > space) {
    squeeze(cs, sizes, gaps, total - space);
  } else {
    std::uint64_t excess = space - total;
    auto fills = of_kinds(cs, {Kind::Fill});
    auto mins = of_kinds(cs, {Kind::Min});
    if (!fills.empty()) {
      std::vector<std::uint64_t> w;
      for (auto i : fills) w.push_back(cs[i].a);
      grow(sizes, fills, w, excess);
    } else if (!mins.empty()) {
      grow(sizes, mins, std::vector<std::uint64_t>(mins.size(), 1), excess);
    } else {
      spare = excess;
    }
  }
  std::vector<Segment> out(n);
  std::uint64_t pos = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The shift is counted from the packed position and is not added to `pos`, or it would pile up
    // from piece to piece.
    out[i] = {saturate_u16(pos + flex_shift(flex, spare, i, n)), saturate_u16(sizes[i])};
    pos += sizes[i] + (i + 1 < n ? gaps[i] : 0);
  }
  return out;
}

std::vector<Rect> Layout::split(Rect area) const {
  Rect inner = area.inner(margin);
  bool horizontal = direction == Direction::Horizontal;
  auto segments = solve_segments(constraints, horizontal ? inner.width : inner.height, spacing, flex);
  std::vector<Rect> out;
  out.reserve(segments.size());
  for (const auto& s : segments) {
    if (horizontal)
      out.emplace_back(std::uint16_t(inner.x + s.start), inner.y, s.size, inner.height);
    else
      out.emplace_back(inner.x, std::uint16_t(inner.y + s.start), inner.width, s.size);
  }
  return out;
}

}  // namespace velmor::kit
