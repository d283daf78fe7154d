/*
 * Checks that errors keep their chain of causes and that results carry either a value or an error.
 * context() puts a new message in front of the chain, caused_by() adds one at its far end, and
 * alternate() prints it from the outside in.
 */
#include "util/error.hpp"

#include <gtest/gtest.h>

namespace velmor {
namespace {

TEST(Error, AlternateJoinsTheChainOfCauses) {
  Error e = Error("cannot open").context("import failed").context("request failed");
  EXPECT_EQ(e.message(), "request failed");
  EXPECT_EQ(e.alternate(), "request failed: import failed: cannot open");
  EXPECT_EQ(Error("alone").alternate(), "alone");
}

TEST(Error, CausedByAppendsAtTheDeepEnd) {
  Error e("outer");
  e.caused_by("middle").caused_by("deepest");
  EXPECT_EQ(e.alternate(), "outer: middle: deepest");
}

Result<int> parse_positive(int v) {
  if (v <= 0) return Error::format("not positive: {}", v);
  return v;
}

Status chain(int v) {
  // Leaves chain() with the error of a failed Result<int>, although chain() itself returns a
  // Status without a value.
  VELMOR_TRY(parse_positive(v));
  return ok_status();
}

TEST(Result, CarriesValueOrError) {
  auto good = parse_positive(3);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 3);
  auto bad = parse_positive(-1);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "not positive: -1");
  EXPECT_EQ(bad.value_or(7), 7);
}

TEST(Result, TryPropagatesTheError) {
  EXPECT_TRUE(chain(1).ok());
  auto s = chain(0);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "not positive: 0");
}

}  // namespace
}  // namespace velmor
