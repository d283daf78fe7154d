/*
 * Pins the wording a user sees when the engine rejects a CSV file or a query. The table passes
 * whole engine messages to in_our_words: advice about engine settings is either turned into a
 * command line option or dropped, and the settings dump at the end goes. A separate test covers
 * csv_error_in_our_words, which makes one sentence of a ragged row error and cuts the excerpt of
 * the SQL from other errors.
 */
#include "engine/engine_errors.hpp"

#include <gtest/gtest.h>

#include "support/case_printer.hpp"

namespace velmor::engine {
namespace {

using velmor::testing_support::PrintTo;

struct WordsCase {
  const char* label;
  std::string engine;
  std::string ours;
};

class OurWords : public ::testing::TestWithParam<WordsCase> {};

// The whole text is compared, so each blank and line break of the result counts.
TEST_P(OurWords, ReplaceTheEngineAdvice) { EXPECT_EQ(in_our_words(GetParam().engine), GetParam().ours); }

// The engine's texts as DuckDB 1.4.4 writes them, settings dump included.
const std::string DUMP =
    "\n  file = velmor-source://7\n  delimiter = ',' (Set By User)\n  quote = '\"' (Set By User)\n"
    "  null_padding = 1\n  ignore_errors = false\n  all_varchar = 0\n";

// Advice is handled item by item. In unterminated_quote the strict mode item goes while the other
// two become --ignore-errors and --quote-char. In every_fix_gone the only item goes, so its
// heading goes too, with the blank and the line break before it. In null_padding the sentence is
// replaced but the blank that starts its line stays. The last two cases carry no settings dump, so
// a message without one must work as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, OurWords,
    ::testing::Values(
        WordsCase{"invalid_unicode",
                  "CSV Error on Line: 2\nOriginal Line: 1,?2\nInvalid unicode (byte sequence mismatch) detected. This "
                  "file is not utf-8 encoded.\n\nPossible Solution: Set the correct encoding, if available, to read "
                  "this CSV File (e.g., encoding='UTF-16')\nPossible Solution: Enable ignore errors "
                  "(ignore_errors=true) to skip this row\n" +
                      DUMP,
                  "CSV Error on Line: 2\nOriginal Line: 1,?2\nInvalid unicode (byte sequence mismatch) detected. This "
                  "file is not utf-8 encoded.\n\nPossible solution: --ignore-errors skips rows that cannot be read"},
        WordsCase{"unterminated_quote",
                  "CSV Error on Line: 2\nOriginal Line: \"1,2\nValue with unterminated quote found.\n\nPossible "
                  "fixes:\n* Disable the parser's strict mode (strict_mode=false) to allow reading rows that do not "
                  "comply with the CSV standard.\n* Enable ignore errors (ignore_errors=true) to skip this row\n* Set "
                  "quote to empty or to a different value (e.g., quote='')\n" +
                      DUMP,
                  "CSV Error on Line: 2\nOriginal Line: \"1,2\nValue with unterminated quote found.\n\nPossible "
                  "fixes:\n* --ignore-errors skips rows that cannot be read\n* --quote-char sets another quote "
                  "character"},
        WordsCase{"every_fix_gone",
                  "The CSV Parser state machine reached an invalid state.\nThis can happen when is not possible to "
                  "parse your CSV File with the given options, or the CSV File is not RFC 4180 compliant \nPossible "
                  "fixes:\n* Disable the parser's strict mode (strict_mode=false) to allow reading rows that do not "
                  "comply with the CSV standard.\n" +
                      DUMP,
                  "The CSV Parser state machine reached an invalid state.\nThis can happen when is not possible to "
                  "parse your CSV File with the given options, or the CSV File is not RFC 4180 compliant"},
        WordsCase{"line_size",
                  "CSV Error on Line: 3\nMaximum line size of 2097152 bytes exceeded. Actual Size:2097160 bytes.\n"
                  "Possible Solution: Change the maximum length size, e.g., max_line_size=2097162\n" +
                      DUMP,
                  "CSV Error on Line: 3\nMaximum line size of 2097152 bytes exceeded. Actual Size:2097160 bytes."},
        WordsCase{"null_padding",
                  "CSV Error on Line: 2\n The parallel scanner does not support null_padding in conjunction with "
                  "quoted new lines. Please disable the parallel csv reader with parallel=false\n" +
                      DUMP,
                  "CSV Error on Line: 2\n Quoted line breaks could not be read in parallel."},
        WordsCase{"parallel_validator",
                  "The Parallel CSV Reader currently does not support a full read on this file.\nTo correctly parse "
                  "this file, please run with the single threaded error (i.e., parallel = false)\n",
                  "The file could not be read in parallel."},
        WordsCase{"no_advice_stays", "Catalog Error: Table with name x does not exist!",
                  "Catalog Error: Table with name x does not exist!"}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

// A plain TEST does not use the OurWords fixture and has no parameter; it runs as
// OurWords.RaggedRowsNameTheOptionThatCutsThem, while the table runs under Cases/OurWords.
TEST(OurWords, RaggedRowsNameTheOptionThatCutsThem) {
  // The input already carries advice in our words. The result takes its line from "Line: 3", the
  // columns from "Number of Columns: 2" and the fields from "Found: 3"; the original line and the
  // --ignore-errors advice do not appear in it.
  EXPECT_EQ(csv_error_in_our_words("CSV Error on Line: 3\nOriginal Line: 3,4,5\nExpected Number of Columns: 2 "
                                   "Found: 3\n\nPossible fixes:\n* --ignore-errors skips rows that cannot be read"),
            "CSV line 3 has 3 fields, more than the 2 columns of the header; --truncate-ragged-lines cuts such lines");
  // With no line number and no column counts to work from, the text comes back as it was.
  EXPECT_EQ(csv_error_in_our_words("Value with unterminated quote found."), "Value with unterminated quote found.");
  // The blank line and the LINE excerpt after it are cut, and with them the names velmor_frames.f3
  // and c0.
  EXPECT_EQ(csv_error_in_our_words("Binder Error: No such column\n\nLINE 1: ...velmor_frames.f3 AS SELECT c0"),
            "Binder Error: No such column");
}

}  // namespace
}  // namespace velmor::engine
