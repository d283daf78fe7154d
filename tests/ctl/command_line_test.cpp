/*
 * Checks how the words after "zv ctl" become a typed command, or an exit with a status and text.
 * Each test hands its words to parse, which adds the program and group names and runs the real
 * parser in-process. Accepted input goes on through command and as, and for file formats through
 * imported or exported, each step unwrapping one variant. These helpers record a failure and
 * return a default value, so a test carries on after a mismatch. Refused input is read through
 * status_of or straight from the outcome.
 */
#include "ctl/command_line.hpp"

#include <gtest/gtest.h>

#include "app/command_line.hpp"

namespace velmor::ctl {
namespace {

using S = std::vector<std::string>;

// Takes its list by value, so callers can reuse theirs after the two words are added.
CommandLineOutcome parse(S args) {
  args.insert(args.begin(), "zv");
  // Goes in second place, after the program name: {"ps"} becomes zv ctl ps, and an empty list
  // becomes zv ctl.
  args.insert(args.begin() + 1, "ctl");
  return parse_command_line(args);
}

// Uses ADD_FAILURE because the ASSERT macros return without a value and so do not compile in a
// function that returns one. The Ps it gives back is only a filler; the test has failed by then.
CtlCommand command(S args) {
  auto outcome = parse(args);
  if (auto* exit = std::get_if<CommandLineExit>(&outcome)) {
    ADD_FAILURE() << "refused: " << exit->err;
    return command::Ps{};
  }
  auto& parsed = std::get<Args>(outcome);
  if (!parsed.ctl) {
    ADD_FAILURE() << "no ctl command";
    return command::Ps{};
  }
  // Returns a copy, since the parsed arguments die with the local outcome.
  return *parsed.ctl;
}

// Narrows the command to the expected alternative. T must be default-constructible, because a
// mismatch reports the index of the actual alternative and returns an empty T.
template <typename T>
T as(S args) {
  CtlCommand c = command(args);
  if (!std::holds_alternative<T>(c)) {
    ADD_FAILURE() << "variant " << c.index();
    return T{};
  }
  return std::get<T>(c);
}

// Callers start at the format name: {"csv", "--pid", "9", "data.csv"} is parsed as zv ctl import
// csv --pid 9 data.csv. The check on the format happens in here, so a call whose result is dropped
// still tests something.
template <typename T>
T imported(S args) {
  args.insert(args.begin(), "import");
  auto format = as<command::Import>(args).format;
  EXPECT_TRUE(std::holds_alternative<T>(format)) << "format variant " << format.index();
  return std::holds_alternative<T>(format) ? std::get<T>(format) : T{};
}

template <typename T>
T exported(S args) {
  args.insert(args.begin(), "export");
  auto format = as<command::Export>(args).format;
  EXPECT_TRUE(std::holds_alternative<T>(format)) << "format variant " << format.index();
  return std::holds_alternative<T>(format) ? std::get<T>(format) : T{};
}

// Gives -1 when the words parse, which cannot be mistaken for 0 from help or 2 from a usage error.
int status_of(S args) {
  auto outcome = parse(args);
  auto* exit = std::get_if<CommandLineExit>(&outcome);
  return exit ? exit->status : -1;
}

TEST(CtlCommandLine, EveryCommandWithItsFields) {
  // A refusal would also come back as Ps, but command has then already failed the test.
  EXPECT_TRUE(std::holds_alternative<command::Ps>(command({"ps"})));
  // The query is one word with its quotes intact, as a shell would pass it on; the parser must not
  // split or unquote it.
  auto sql = as<command::Sql>({"sql", "--pid", "42", "SELECT 1 AS \"a b\""});
  EXPECT_EQ(sql.pid, 42u);
  EXPECT_EQ(sql.query, "SELECT 1 AS \"a b\"");
  EXPECT_EQ(as<command::Schema>({"schema", "--pid", "7"}).pid, 7u);
  EXPECT_EQ(as<command::Tabs>({"tabs", "--pid=8"}).pid, 8u);
  auto sw = as<command::TabSwitch>({"tab-switch", "--pid", "5", "--tab-idx", "2"});
  EXPECT_EQ(sw.pid, 5u);
  EXPECT_EQ(sw.tab_idx, 2u);
  // Options may come in any order here, and a leading plus sign is accepted in a number.
  EXPECT_EQ(as<command::RmTab>({"rm-tab", "--tab-idx", "+7", "--pid", "5"}).tab_idx, 7u);
  EXPECT_EQ(as<command::RowSelect>({"row-select", "--pid", "5", "--row-idx", "0"}).row_idx, 0u);
  EXPECT_EQ(as<command::Filter>({"filter", "--pid", "1", "price > 5 AND x < 2"}).filter, "price > 5 AND x < 2");
  EXPECT_EQ(as<command::Select>({"select", "--pid", "1", "a, b"}).columns, "a, b");
  EXPECT_EQ(as<command::Order>({"order", "--pid", "1", "a DESC"}).order_by, "a DESC");
}

TEST(CtlCommandLine, RowsWindowIsAbsentUnlessGiven) {
  auto rows = as<command::Rows>({"rows", "--pid", "3"});
  EXPECT_FALSE(rows.offset);
  EXPECT_FALSE(rows.count);
  // An offset of 0 must stay distinct from no offset, hence the comparison with a full optional.
  rows = as<command::Rows>({"rows", "--pid", "3", "--offset", "0", "--count", "+25"});
  EXPECT_EQ(rows.offset, std::optional<std::size_t>(0));
  EXPECT_EQ(rows.count, std::optional<std::size_t>(25));
}

TEST(CtlCommandLine, PidRange) {
  // The largest 32-bit value is accepted; one more must be refused, not wrapped round to 0.
  EXPECT_EQ(as<command::Schema>({"schema", "--pid", "4294967295"}).pid, 4294967295u);
  EXPECT_EQ(status_of({"schema", "--pid", "4294967296"}), 2);
  EXPECT_EQ(status_of({"schema", "--pid=-1"}), 2);
  EXPECT_EQ(status_of({"schema", "--pid", "1.5"}), 2);
}

TEST(CtlCommandLine, ImportFormatsWithTheirDefaults) {
  auto csv = imported<import_format::Csv>({"csv", "--pid", "9", "data.csv"});
  EXPECT_EQ(csv.common.pid, 9u);
  EXPECT_EQ(csv.common.source, "data.csv");
  EXPECT_EQ(csv.separator, U',');
  EXPECT_EQ(csv.quote_char, U'"');
  EXPECT_FALSE(csv.no_header || csv.ignore_errors || csv.truncate_ragged_lines);
  EXPECT_FALSE(csv.max_rows);
  // The separator is a real tab character. The two characters backslash and t are refused, as
  // UsageErrors checks.
  csv = imported<import_format::Csv>({"csv", "--pid", "9", "https://example.com/a.csv", "--separator", "\t",
                                      "--quote-char", "'", "--no-header", "--ignore-errors", "--truncate-ragged-lines",
                                      "--max-rows", "10"});
  EXPECT_EQ(csv.common.source, "https://example.com/a.csv");
  EXPECT_EQ(csv.separator, U'\t');
  EXPECT_EQ(csv.quote_char, U'\'');
  EXPECT_TRUE(csv.no_header && csv.ignore_errors && csv.truncate_ragged_lines);
  EXPECT_EQ(csv.max_rows, std::optional<std::size_t>(10));

  auto fwf = imported<import_format::Fwf>({"fwf", "--pid", "1", "a.txt"});
  EXPECT_EQ(fwf.widths, "");
  EXPECT_EQ(fwf.separator_length, 1u);
  EXPECT_FALSE(fwf.no_flexible_width || fwf.no_header);
  fwf = imported<import_format::Fwf>({"fwf", "--pid", "1", "a.txt", "--widths", "3,4", "--separator-length", "2"});
  EXPECT_EQ(fwf.widths, "3,4");
  EXPECT_EQ(fwf.separator_length, 2u);

  // No key and an empty key are different: the first leaves the optional empty, while
  // --sqlite-key= fills it with an empty string.
  EXPECT_FALSE(imported<import_format::Sqlite>({"sqlite", "--pid", "1", "a.db"}).sqlite_key);
  EXPECT_EQ(imported<import_format::Sqlite>({"sqlite", "--pid", "1", "a.db", "--sqlite-key="}).sqlite_key,
            std::optional<std::string>(""));
  EXPECT_TRUE(imported<import_format::Json>({"json", "--pid", "1", "a.json", "--ignore-errors"}).ignore_errors);
  EXPECT_EQ(imported<import_format::Parquet>({"parquet", "--pid", "1", "a.parquet", "--max-rows", "3"}).max_rows,
            std::optional<std::size_t>(3));
  // For these formats the alternative chosen is what matters, and imported checks it.
  imported<import_format::Jsonl>({"jsonl", "--pid", "1", "a"});
  imported<import_format::Arrow>({"arrow", "--pid", "1", "a"});
  imported<import_format::Avro>({"avro", "--pid", "1", "a"});
  imported<import_format::Excel>({"excel", "--pid", "1", "a"});
  imported<import_format::Logfmt>({"logfmt", "--pid", "1", "a"});
  imported<import_format::Html>({"html", "--pid", "1", "a"});
  EXPECT_EQ(imported<import_format::Markdown>({"markdown", "--pid", "2", "a.md"}).common.pid, 2u);
}

TEST(CtlCommandLine, ExportFormats) {
  auto csv = exported<export_format::Csv>({"csv", "--pid", "3", "out.csv", "--separator", ";"});
  EXPECT_EQ(csv.common.path, "out.csv");
  EXPECT_EQ(csv.separator, U';');
  EXPECT_EQ(csv.quote_char, U'"');
  EXPECT_FALSE(csv.no_header);
  // TSV keeps the quote and header options but has no separator option; UsageErrors covers the
  // refusal.
  auto tsv = exported<export_format::Tsv>({"tsv", "--pid", "3", "out.tsv", "--no-header"});
  EXPECT_TRUE(tsv.no_header);
  EXPECT_EQ(tsv.quote_char, U'"');
  exported<export_format::Json>({"json", "--pid", "3", "o"});
  exported<export_format::Jsonl>({"jsonl", "--pid", "3", "o"});
  exported<export_format::Parquet>({"parquet", "--pid", "3", "o"});
  exported<export_format::Arrow>({"arrow", "--pid", "3", "o"});
  exported<export_format::Avro>({"avro", "--pid", "3", "o"});
  // The path is kept as typed, with its ".." unresolved.
  EXPECT_EQ(exported<export_format::Markdown>({"markdown", "--pid", "3", "../o.md"}).common.path, "../o.md");
}

TEST(CtlCommandLine, UsageErrors) {
  // Only the status is compared, so each list should hold a single mistake; a second one could
  // hide that the first is no longer refused.
  for (const S& args : std::vector<S>{
           {"ps", "--pid", "1"},               // ps takes nothing
           {"tab-switch", "--pid", "5", "2"},  // the index is an option
           {"rm-tab", "--pid", "5", "2"},
           {"row-select", "--pid", "5", "2"},
           {"rows", "--pid", "1", "--offset", "-1"},
           {"rows", "--pid", "1", "--count", "7.0"},
           {"rows", "--pid", "1", "--count="},
           {"sql", "SELECT 1"},                   // no --pid
           {"sql", "--pid", "1"},                 // no query
           {"sql", "--pid", "1", "SELECT", "1"},  // a second positional word
           {"import", "csv", "--pid", "1", "a", "--separator", ""},
           {"import", "csv", "--pid", "1", "a", "--separator", "\\t"},
           {"export", "tsv", "--pid", "1", "o", "--separator", ";"},
           {"import", "tsv", "--pid", "1", "a"},  // no tsv import
           {"export", "fwf", "--pid", "1", "o"},  // no fwf export
           {"import", "csv", "--pid", "1", "a", "--no-header=yes"},
           {"schema", "--pid", "1", "--pid", "2"},
           {"nope"},
           {"import", "nope"},
       })
    EXPECT_EQ(status_of(args), 2) << testing::PrintToString(args);
}

// A bare group is answered with help, yet counts as an error: status 2, with the text on standard
// error so that piped output stays empty.
TEST(CtlCommandLine, GroupsGivenNothingShowTheirHelpOnStandardError) {
  for (const S& args : std::vector<S>{{}, {"import"}, {"export"}}) {
    auto outcome = parse(args);
    ASSERT_TRUE(std::holds_alternative<CommandLineExit>(outcome));
    const auto& exit = std::get<CommandLineExit>(outcome);
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.out, "");
    // The expected line names the group that was given, such as Usage: zv ctl import, or plain
    // Usage: zv ctl for no words.
    std::string usage = "Usage: zv ctl" + (args.empty() ? std::string() : " " + args[0]);
    EXPECT_NE(exit.err.find(usage), std::string::npos) << exit.err;
  }
  // Given something, the missing subcommand is an ordinary usage error.
  auto outcome = parse({"import", "data.csv"});
  ASSERT_TRUE(std::holds_alternative<CommandLineExit>(outcome));
  EXPECT_EQ(std::get<CommandLineExit>(outcome).status, 2);
  // A wrong word gets an error without the usage text, which tells this case from the bare group
  // above.
  EXPECT_EQ(std::get<CommandLineExit>(outcome).err.find("Usage:"), std::string::npos);
}

TEST(CtlCommandLine, HelpShowsTheLongDescription) {
  auto outcome = parse({"filter", "--help"});
  ASSERT_TRUE(std::holds_alternative<CommandLineExit>(outcome));
  const auto& exit = std::get<CommandLineExit>(outcome);
  // Help that was asked for is a success and goes to standard output.
  EXPECT_EQ(exit.status, 0);
  // The long form ends its first sentence with a full stop, followed by a blank line and the
  // details.
  EXPECT_NE(exit.out.find("Filter the current table of another velmor instance.\n\nWorks like the inline filter"),
            std::string::npos)
      << exit.out;
  EXPECT_NE(exit.out.find("\n  zv ctl filter --pid 1234 \"price > 5000000 AND bedrooms >= 3\"\n"), std::string::npos);
  // The list of commands shows the short descriptions.
  auto list = std::get<CommandLineExit>(parse({"--help"})).out;
  // The short form has no full stop, so the line break right after "instance" tells it from the
  // long one.
  EXPECT_NE(list.find("Filter the current table of another velmor instance\n"), std::string::npos) << list;
}

}  // namespace
}  // namespace velmor::ctl
