/*
 * Checks what parse_command_line makes of an argument list: either Args, or a CommandLineExit with
 * a status and the texts for standard output and standard error. The helper parse adds the program
 * name; parsed and refused each expect one of the two outcomes and record a failure on the other.
 * Two tables of cases run through these helpers, one for accepted and one for refused command
 * lines. Help and version also come back as exits, but with status 0, so their tests use refused
 * as well.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/case_printer.hpp"

namespace velmor {
namespace {

using readers::InferType;
using readers::InputFormat;
using velmor::testing_support::PrintTo;

// The first element stands for the program name, as in argv, and is not parsed as a source.
CommandLineOutcome parse(std::vector<std::string> args) {
  args.insert(args.begin(), "zv");
  return parse_command_line(args);
}

// A refusal is recorded with its error text, and default Args are returned, so that the checks of
// the caller still run instead of ending in an exception from std::get.
Args parsed(std::vector<std::string> args) {
  auto outcome = parse(args);
  if (auto* exit = std::get_if<CommandLineExit>(&outcome)) {
    ADD_FAILURE() << "refused with status " << exit->status << ": " << exit->err;
    return Args{};
  }
  return std::get<Args>(std::move(outcome));
}

// ADD_FAILURE does not stop the test, so an accepted command line goes on with a default exit.
CommandLineExit refused(std::vector<std::string> args) {
  auto outcome = parse(args);
  if (auto* exit = std::get_if<CommandLineExit>(&outcome)) return *exit;
  ADD_FAILURE() << "accepted";
  return {};
}

// The format, key and row limit are empty when not given, so later code can tell "not given" from
// a value. The separator, quote character, separator length and types carry a real default
// instead.
TEST(CommandLine, NoArgumentsGivesEveryDefault) {
  Args a = parsed({});
  EXPECT_FALSE(a.ctl);
  EXPECT_TRUE(a.sources.empty());
  EXPECT_TRUE(a.multiparts.empty());
  EXPECT_FALSE(a.format);
  EXPECT_FALSE(a.sqlite_key);
  EXPECT_FALSE(a.no_header);
  EXPECT_FALSE(a.ignore_errors);
  EXPECT_EQ(a.separator, U',');
  EXPECT_EQ(a.quote_char, U'"');
  EXPECT_EQ(a.widths, "");
  EXPECT_EQ(a.separator_length, 1u);
  EXPECT_FALSE(a.no_flexible_width);
  EXPECT_FALSE(a.truncate_ragged_lines);
  EXPECT_EQ(a.infer_types, (std::vector{InferType::Int, InferType::Float}));
  EXPECT_FALSE(a.no_type_inference);
  EXPECT_FALSE(a.max_rows);
}

// One accepted command line. The name becomes part of the test name, so it must be unique in its
// table and consist of letters, digits and underscores. The check gets the parsed Args and reports
// through its own expectations.
struct AcceptedCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const Args&)> check;
};

class Accepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(Accepted, Parses) { GetParam().check(parsed(GetParam().args)); }

using S = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Accepted,
    testing::Values(
        AcceptedCase{"sources_around_a_flag",
                     {"a.csv", "--no-header", "b.csv"},
                     [](const Args& a) {
                       // Sources are collected from both sides of a flag, as the flag takes no
                       // value.
                       EXPECT_EQ(a.sources, (S{"a.csv", "b.csv"}));
                       EXPECT_TRUE(a.no_header);
                     }},
        AcceptedCase{"multiparts_after_a_source",
                     {"x.csv", "--multiparts", "p1.csv", "p2.csv"},
                     [](const Args& a) {
                       EXPECT_EQ(a.sources, S{"x.csv"});
                       EXPECT_EQ(a.multiparts, (S{"p1.csv", "p2.csv"}));
                     }},
        AcceptedCase{"multiparts_take_every_following_value",
                     {"--multiparts", "p1.csv", "p2.csv", "x.csv"},
                     [](const Args& a) {
                       // The option takes every value up to the next option, x.csv included. A
                       // source therefore has to stand before it or after another option.
                       EXPECT_TRUE(a.sources.empty());
                       EXPECT_EQ(a.multiparts, (S{"p1.csv", "p2.csv", "x.csv"}));
                     }},
        AcceptedCase{"multiparts_accumulate",
                     {"--multiparts", "a", "--multiparts", "b"},
                     [](const Args& a) {
                       EXPECT_EQ(a.multiparts, (S{"a", "b"}));
                     }},
        AcceptedCase{"multiparts_end_at_the_next_option",
                     {"--multiparts", "a", "--no-header", "b"},
                     [](const Args& a) {
                       // --no-header ends the list of parts and takes no value itself, so "b" is a
                       // source again.
                       EXPECT_EQ(a.multiparts, S{"a"});
                       EXPECT_EQ(a.sources, S{"b"});
                     }},
        AcceptedCase{"standard_input_and_dashes",
                     {"-", "--", "--no-header"},
                     [](const Args& a) {
                       // A single dash is an ordinary source. After "--" nothing is read as an
                       // option, so "--no-header" becomes a source name and the flag stays off.
                       EXPECT_EQ(a.sources, (S{"-", "--no-header"}));
                       EXPECT_FALSE(a.no_header);
                     }},
        AcceptedCase{"infer_types_in_one_argument",
                     {"--infer-types", "int date"},
                     [](const Args& a) {
                       // Several types are one argument with a space between them, as a shell
                       // passes a quoted list.
                       EXPECT_EQ(a.infer_types, (std::vector{InferType::Int, InferType::Date}));
                     }},
        AcceptedCase{"infer_types_takes_one_value",
                     {"--infer-types", "int", "date"},
                     [](const Args& a) {
                       // Unlike --multiparts, this option stops after one argument, so the second
                       // word falls to the sources.
                       EXPECT_EQ(a.infer_types, std::vector{InferType::Int});
                       EXPECT_EQ(a.sources, S{"date"});
                     }},
        AcceptedCase{"infer_types_without_case",
                     {"--infer-types", "INT Float"},
                     [](const Args& a) {
                       // Type names ignore case, while --format does not: "CSV" is among the
                       // refused cases.
                       EXPECT_EQ(a.infer_types, (std::vector{InferType::Int, InferType::Float}));
                     }},
        AcceptedCase{"infer_types_keep_repeats",
                     {"--infer-types", "int int"},
                     [](const Args& a) {
                       // The list is kept as typed; repeats are not merged.
                       EXPECT_EQ(a.infer_types, (std::vector{InferType::Int, InferType::Int}));
                     }},
        AcceptedCase{"short_format", {"-f", "csv"}, [](const Args& a) { EXPECT_EQ(a.format, InputFormat::Csv); }},
        AcceptedCase{"format_after_equals",
                     {"--format=markdown"},
                     [](const Args& a) { EXPECT_EQ(a.format, InputFormat::Markdown); }},
        AcceptedCase{"format_attached_to_short_form",
                     {"-fparquet"},
                     [](const Args& a) { EXPECT_EQ(a.format, InputFormat::Parquet); }},
        AcceptedCase{"separator_semicolon", {"--separator", ";"}, [](const Args& a) { EXPECT_EQ(a.separator, U';'); }},
        AcceptedCase{"separator_multibyte",
                     {"--separator", "\xC2\xA7"},
                     [](const Args& a) { EXPECT_EQ(a.separator, U'\u00A7'); }},
        AcceptedCase{"quote_char_tab", {"--quote-char", "\t"}, [](const Args& a) { EXPECT_EQ(a.quote_char, U'\t'); }},
        AcceptedCase{"max_rows_with_plus",
                     {"--max-rows", "+10"},
                     [](const Args& a) { EXPECT_EQ(a.max_rows, std::optional<std::size_t>(10)); }},
        AcceptedCase{
            "separator_length", {"--separator-length=3"}, [](const Args& a) { EXPECT_EQ(a.separator_length, 3u); }},
        AcceptedCase{"widths_as_typed", {"--widths", "3, 5,x"}, [](const Args& a) { EXPECT_EQ(a.widths, "3, 5,x"); }},
        AcceptedCase{"empty_sqlite_key",
                     {"--sqlite-key="},
                     [](const Args& a) { EXPECT_EQ(a.sqlite_key, std::optional<std::string>("")); }},
        AcceptedCase{"sqlite_key",
                     {"--sqlite-key", "s3cret"},
                     [](const Args& a) { EXPECT_EQ(a.sqlite_key, std::optional<std::string>("s3cret")); }},
        AcceptedCase{"both_inference_switches",
                     {"--no-type-inference", "--infer-types", "all"},
                     [](const Args& a) {
                       // The parser does not weigh the two against each other. Both arrive in
                       // Args, and the code that reads them has to decide.
                       EXPECT_TRUE(a.no_type_inference);
                       EXPECT_EQ(a.infer_types, std::vector{InferType::All});
                     }},
        AcceptedCase{"every_flag",
                     {"--no-header", "--ignore-errors", "--no-flexible-width", "--truncate-ragged-lines"},
                     [](const Args& a) {
                       EXPECT_TRUE(a.no_header && a.ignore_errors && a.no_flexible_width && a.truncate_ragged_lines);
                     }},
        AcceptedCase{"ctl_ps_leaves_the_viewer_defaults",
                     {"ctl", "ps"},
                     [](const Args& a) {
                       // An assertion, because the next line dereferences the optional. The fields
                       // of the viewer keep their defaults beside a control command.
                       ASSERT_TRUE(a.ctl);
                       EXPECT_TRUE(std::holds_alternative<ctl::command::Ps>(*a.ctl));
                       EXPECT_TRUE(a.sources.empty());
                       EXPECT_EQ(a.separator, U',');
                     }},
        AcceptedCase{"viewer_options_before_ctl",
                     {"a.csv", "--no-header", "ctl", "ps"},
                     [](const Args& a) {
                       // Options and sources before "ctl" are kept, so Args can hold a control
                       // command and sources at the same time.
                       EXPECT_TRUE(a.ctl);
                       EXPECT_EQ(a.sources, S{"a.csv"});
                       EXPECT_TRUE(a.no_header);
                     }}),
    [](const auto& test) { return std::string(test.param.name); });

// One command line that must be refused. Where the text comes from the parsing library, the
// message is often just the option name, so that the rest of the wording may differ.
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;  // must appear in standard error
};

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, EndsWithStatus2AndTheParsersMessage) {
  CommandLineExit exit = refused(GetParam().args);
  EXPECT_EQ(exit.status, 2);
  // Standard output must stay empty on a refusal, so that a caller who pipes it gets no error text
  // as data.
  EXPECT_EQ(exit.out, "");
  EXPECT_NE(exit.err.find(GetParam().message), std::string::npos) << exit.err;
}

// Flags refuse a repeat and any value, even "=false". A separator is counted in characters, so
// ";;" is too long while the two bytes of U+00A7 pass. Row limits take digits with an optional
// plus: 1e3 fails, and 99999999999999999999 exceeds the 64-bit maximum of 18446744073709551615.
// Types are split at single spaces, so " int" starts with an empty name and "int  float" has one
// in the middle; a comma does not split. The byte FF never occurs in UTF-8, and C3 alone is a
// sequence cut short.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Refused,
    testing::Values(
        RefusedCase{"format_in_capitals", {"--format", "CSV"}, "--format: CSV not in {dsv,csv,tsv,parquet,"},
        RefusedCase{"format_twice", {"-f", "csv", "--format", "csv"}, "--format"},
        RefusedCase{"flag_twice", {"--no-header", "--no-header"}, "--no-header"},
        RefusedCase{"flag_with_value", {"--no-header=true"}, "--no-header"},
        RefusedCase{"flag_with_false", {"--ignore-errors=false"}, "--ignore-errors"},
        RefusedCase{"separator_twice", {"--separator", ";", "--separator", ";"}, "--separator"},
        RefusedCase{"two_semicolons", {"--separator", ";;"}, "too many characters in string"},
        RefusedCase{"empty_separator", {"--separator", ""}, "cannot parse char from empty string"},
        RefusedCase{"empty_separator_after_equals", {"--separator="}, "cannot parse char from empty string"},
        RefusedCase{"max_rows_exponent", {"--max-rows", "1e3"}, "invalid digit found in string"},
        RefusedCase{"max_rows_negative", {"--max-rows=-5"}, "invalid digit found in string"},
        RefusedCase{
            "max_rows_too_large", {"--max-rows", "99999999999999999999"}, "number too large to fit in target type"},
        RefusedCase{"max_rows_empty", {"--max-rows="}, "cannot parse integer from empty string"},
        RefusedCase{"infer_types_leading_space", {"--infer-types", " int"}, "Unknown type: "},
        RefusedCase{"infer_types_comma", {"--infer-types", "int,float"}, "Unknown type: int,float"},
        RefusedCase{"infer_types_two_spaces", {"--infer-types", "int  float"}, "Unknown type: "},
        RefusedCase{"unknown_option", {"--bogus"}, "--bogus"},
        RefusedCase{"abbreviated_option", {"--sep", ","}, "--sep"},
        RefusedCase{"missing_value", {"--format"}, "--format"},
        RefusedCase{"multiparts_without_value", {"--multiparts"}, "--multiparts"},
        RefusedCase{"invalid_utf8_source", {"a\xFF.csv"}, "invalid UTF-8"},
        RefusedCase{"invalid_utf8_value", {"--widths", "\xC3"}, "invalid UTF-8"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatus0) {
  // The word "help" in first place is a command and not a source, and --help wins even after a
  // source has been read.
  for (auto args : {S{"--help"}, S{"-h"}, S{"help"}, S{"a.csv", "--help"}}) {
    CommandLineExit exit = refused(args);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.err, "");
    // Searched as one string, so the description must not be wrapped over several lines in the
    // help.
    EXPECT_NE(exit.out.find("A lightweight TUI application to view and query tabular data files, such as CSV, TSV, "
                            "and parquet."),
              std::string::npos);
    EXPECT_NE(exit.out.find("Usage: zv"), std::string::npos);
    EXPECT_NE(exit.out.find("--truncate-ragged-lines"), std::string::npos);
  }
  for (auto args : {S{"-V"}, S{"--version"}}) {
    CommandLineExit exit = refused(args);
    EXPECT_EQ(exit.status, 0);
    // Compared as a whole, so a new version number has to be entered here too. The line starts
    // with "velmor", not with the "zv" of the usage line.
    EXPECT_EQ(exit.out, "velmor 0.16.0\n");
    EXPECT_EQ(exit.err, "");
  }
}

TEST(CommandLine, HelpListsTheOptionsInDefinitionOrderWithTheirDefaults) {
  std::string help = refused({"--help"}).out;
  std::size_t last = 0;
  for (const char* option : {"--multiparts", "--format", "--sqlite-key", "--no-header", "--ignore-errors",
                             "--separator", "--quote-char", "--widths", "--separator-length", "--no-flexible-width",
                             "--truncate-ragged-lines", "--infer-types", "--no-type-inference", "--max-rows"}) {
    // The search starts at the beginning each time and takes the first hit, so an option must not
    // be named in the help text ahead of its own entry. The added space keeps "--separator" from
    // matching "--separator-length".
    std::size_t at = help.find(std::string(option) + " ");
    // Stops the test at a missing option; otherwise the huge npos would become the new last
    // position and the order checks after it would mean nothing.
    ASSERT_NE(at, std::string::npos) << option;
    EXPECT_GT(at, last) << option;
    last = at;
  }
  // The default is shown in the form the option accepts, with a space between the types, so it can
  // be copied to the command line.
  EXPECT_NE(help.find("[default: int float]"), std::string::npos);
  EXPECT_NE(help.find("[default: 1]"), std::string::npos);
  EXPECT_NE(help.find("[possible values: dsv, csv, tsv, parquet, jsonl, json, arrow, fwf, sqlite, excel, logfmt, "
                      "avro, html, markdown]"),
            std::string::npos);
}

TEST(CommandLine, HelpSubcommandNamesACommand) {
  // The words after "help" are followed as a path of commands, and the help of the last one is
  // shown. A name that leads nowhere is an error with status 2, not a fallback to the general
  // help.
  CommandLineExit exit = refused({"help", "ctl", "sql"});
  EXPECT_EQ(exit.status, 0);
  EXPECT_NE(exit.out.find("Usage: zv ctl sql"), std::string::npos) << exit.out;
  EXPECT_EQ(refused({"help", "nope"}).status, 2);
}

}  // namespace
}  // namespace velmor
