/*
 * Compares what gtest prints for case structs that differ in their fields and printers, which
 * shows which PrintTo overload is chosen for each.
 */
#include "support/case_printer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor {
namespace {

using velmor::testing_support::PrintTo;

// May share its name with the concept, because only PrintTo is brought in from testing_support.
struct NamedCase {
  const char* name;
  int input;
};
struct OwnedName {
  std::string name;
};
struct LabelledCase {
  int input;
  std::string label;
};
struct NameAndLabel {
  const char* name;
  std::string label;  // what the case draws, not what it is called
};
struct Unnamed {
  int input;
  int expected;
};
struct OwnPrinter {
  const char* name;
};
// This overload is not a template, so it wins over the shared one even though the name field
// satisfies that one's constraint.
void PrintTo(const OwnPrinter& c, std::ostream* os) { *os << "own " << c.name; }

TEST(CasePrinter, ShowsTheNameOrElseTheLabel) {
  EXPECT_EQ(::testing::PrintToString(NamedCase{"empty_input", 0}), "empty_input");
  EXPECT_EQ(::testing::PrintToString(OwnedName{"owned"}), "owned");
  EXPECT_EQ(::testing::PrintToString(LabelledCase{1, "one"}), "one");
  EXPECT_EQ(::testing::PrintToString(NameAndLabel{"the_case", "drawn"}), "the_case");
}

TEST(CasePrinter, ServesCasesInsideContainers) {
  EXPECT_EQ(::testing::PrintToString(std::vector<NamedCase>{{"a", 1}, {"b", 2}}), "{ a, b }");
}

TEST(CasePrinter, LeavesOtherTypesToGtestAndYieldsToAPrinterOfTheirOwn) {
  // With neither field the constraint fails, and gtest falls back to its dump of the bytes.
  EXPECT_NE(::testing::PrintToString(Unnamed{1, 2}).find("-byte object"), std::string::npos);
  EXPECT_EQ(::testing::PrintToString(OwnPrinter{"x"}), "own x");
}

}  // namespace
}  // namespace velmor
