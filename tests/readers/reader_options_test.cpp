/*
 * Checks that the inference type list and the input format names can be turned into values and
 * back. Good input is compared as whole vectors, and bad input by its exact error message, so a
 * changed wording fails too.
 */
#include "readers/reader_options.hpp"

#include <gtest/gtest.h>

namespace velmor::readers {
namespace {

TEST(InferTypes, SplitsAtSingleSpacesAndComparesWithoutCase) {
  using enum InferType;
  EXPECT_EQ(*parse_infer_types("int date"), (std::vector{Int, Date}));
  EXPECT_EQ(*parse_infer_types("INT Float"), (std::vector{Int, Float}));
  EXPECT_EQ(*parse_infer_types("int int"), (std::vector{Int, Int}));
  EXPECT_EQ(*parse_infer_types("all boolean datetime"), (std::vector{All, Boolean, Datetime}));
  // other white space does not split, but is trimmed from each piece
  EXPECT_EQ(*parse_infer_types("\tint\u00A0"), (std::vector{Int}));
  // The tab sits between the words, where trimming does not reach it, so the whole text is one
  // unknown piece.
  EXPECT_EQ(parse_infer_types("int\tdate").error().message(), "Unknown type: int\tdate");
}

TEST(InferTypes, ReportsTheFirstUnknownPieceAsTyped) {
  EXPECT_EQ(parse_infer_types("").error().message(), "Unknown type: ");
  EXPECT_EQ(parse_infer_types(" int").error().message(), "Unknown type: ");
  // Two spaces give the pieces "int", "" and "float", and the empty middle one is reported, so
  // nothing follows the colon and blank.
  EXPECT_EQ(parse_infer_types("int  float").error().message(), "Unknown type: ");
  EXPECT_EQ(parse_infer_types("int ").error().message(), "Unknown type: ");
  EXPECT_EQ(parse_infer_types("int,float").error().message(), "Unknown type: int,float");
  EXPECT_EQ(parse_infer_types("Int Strings").error().message(), "Unknown type: Strings");
}

TEST(InferTypes, DefaultTextReadsBack) {
  std::vector<InferType> defaults{InferType::Int, InferType::Float};
  EXPECT_EQ(infer_types_text(defaults), "int float");
  EXPECT_EQ(*parse_infer_types(infer_types_text(defaults)), defaults);
}

TEST(InputFormats, NamesInOrderAndExact) {
  auto names = input_format_names();
  ASSERT_EQ(names.size(), 14u);
  EXPECT_EQ(names.front(), "dsv");
  EXPECT_EQ(names.back(), "markdown");
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto format = input_format_from_name(names[i]);
    ASSERT_TRUE(format);
    // A name's position must equal its enumerator's value, so the list and the enum have to be
    // reordered together.
    EXPECT_EQ(static_cast<std::size_t>(*format), i);
    EXPECT_EQ(input_format_name(*format), names[i]);
  }
  EXPECT_FALSE(input_format_from_name("CSV"));
  EXPECT_FALSE(input_format_from_name("csv "));
  EXPECT_FALSE(input_format_from_name("md"));
}

}  // namespace
}  // namespace velmor::readers
