/*
 * Checks the way from a command-line text to a reader: the text is classified as standard input,
 * file or URL, a path gives an extension and a table name, and the options with the extension pick
 * a reader record. Most checks are tables of cases run through one parameterised body each, so a
 * new rule usually needs just a new row. The readers are chosen and inspected here but not run,
 * which is why most paths need not exist.
 */
#include "readers/source.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "readers/reader_choice.hpp"
#include "support/case_printer.hpp"

namespace velmor::readers {
namespace {

using velmor::testing_support::PrintTo;

struct SourceCase {
  const char* label;
  std::string text;
  // The values 0 to 2 are compared with the index of the parsed variant, so they depend on the
  // order of its alternatives.
  int kind;            // 0 stdin, 1 file, 2 url, -1 error
  std::string detail;  // path, url text or error text
};

class ParseSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ParseSource, ClassifiesText) {
  const auto& p = GetParam();
  auto s = parse_source(p.text);
  if (p.kind < 0) {
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), p.detail);
    // An error has no value to look at, so the case ends before the result is dereferenced.
    return;
  }
  ASSERT_TRUE(s.ok()) << s.error().message();
  ASSERT_EQ(static_cast<int>(s->index()), p.kind);
  if (p.kind == 1) {
    EXPECT_EQ(std::get<source::File>(*s).path, p.detail);
  }
  if (p.kind == 2) {
    EXPECT_EQ(std::get<source::Remote>(*s).url.text, p.detail);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSource,
    ::testing::Values(SourceCase{"hyphen", "-", 0, ""}, SourceCase{"two_hyphens", "--", 1, "--"},
                      SourceCase{"blank_hyphen", " -", 1, " -"}, SourceCase{"hyphen_letter", "-a", 1, "-a"},
                      SourceCase{"missing_unix_path", "/no/such/file.csv", 1, "/no/such/file.csv"},
                      SourceCase{"relative_path", "data.csv", 1, "data.csv"}, SourceCase{"empty", "", 1, ""},
                      SourceCase{"windows_drive", "C:\\x.csv", -1, "Unsupported url scheme: c"},
                      SourceCase{"ftp", "ftp://example.com/", -1, "Unsupported url scheme: ftp"},
                      SourceCase{"mailto", "mailto:someone", -1, "Unsupported url scheme: mailto"},
                      SourceCase{"https_capitals", "HTTPS://Example.COM/a.csv", 2, "https://example.com/a.csv"},
                      SourceCase{"http_no_path", "http://example.com", 2, "http://example.com/"},
                      SourceCase{"http_default_port", "http://example.com:80/x", 2, "http://example.com/x"},
                      SourceCase{"http_without_host", "http://", 1, "http://"},
                      SourceCase{"file_url", "file:///no/such/x.csv", -1, "Unsupported url scheme: file"},
                      SourceCase{"blanks_around_url", " https://example.com/a.csv\n", 2, "https://example.com/a.csv"},
                      SourceCase{"numeric_host", "http://0x7f.1/a.csv", 2, "http://127.0.0.1/a.csv"},
                      SourceCase{"international_host",
                                 "https://b\xC3\xBC"
                                 "cher.de/a.csv",
                                 2, "https://xn--bcher-kva.de/a.csv"},
                      SourceCase{"port_out_of_range", "http://example.com:99999/a.csv", 1,
                                 "http://example.com:99999/a.csv"},
                      SourceCase{"other_scheme_bad_host", "s3://bad host/a.csv", 1, "s3://bad host/a.csv"}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(ParseSource, ExistingFileThatLooksLikeAUrlIsAFile) {
  // The process id in the folder name keeps test processes that run at the same time apart.
  auto dir = std::filesystem::temp_directory_path() / ("velmor-source-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "http:x.csv").string();
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // path is parsed.
  std::ofstream(path) << "a\n";
  auto s = parse_source(path);
  // The folder goes before the assertions, because a failed ASSERT returns at once and would leave
  // it behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(std::holds_alternative<source::File>(*s));
}

// No extension and an empty extension are different results: ".hidden" has none, while "data." has
// an empty one.
struct NameCase {
  std::string path;
  std::optional<std::string> extension;
  std::string stem;
  // GoogleTest finds this function by argument lookup and prints the path as the case's value.
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << "'" << c.path << "'"; }
};

class PathNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PathNames, ExtensionAndStem) {
  const auto& p = GetParam();
  EXPECT_EQ(path_extension(p.path), p.extension) << p.path;
  // A path without a last name, such as "", "/" or "x/..", falls back to "unknown". Only the last
  // extension is cut, so "a.tar.gz" gives "a.tar", and the invalid byte in "bad\xff.csv" becomes
  // the replacement character.
  EXPECT_EQ(source_table_name(input::File{p.path}), p.stem) << p.path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathNames,
    ::testing::Values(NameCase{"/tmp/sales.2024.csv", "csv", "sales.2024"},
                      NameCase{"/tmp/.hidden", std::nullopt, ".hidden"}, NameCase{".parquet", std::nullopt, ".parquet"},
                      NameCase{"data.", "", "data"}, NameCase{"a.tar.gz", "gz", "a.tar"},
                      NameCase{"", std::nullopt, "unknown"}, NameCase{"/", std::nullopt, "unknown"},
                      NameCase{"x/..", std::nullopt, "unknown"}, NameCase{"dir/File.TSV", "TSV", "File"},
                      NameCase{"bad\xff.csv", "csv", "bad\xEF\xBF\xBD"}));

TEST(SourceTableName, StdinIsStdin) { EXPECT_EQ(source_table_name(input::Stdin{}), "Stdin"); }

TEST(Origin, FollowsTheSource) {
  EXPECT_EQ(origin_of(source::Stdin{}), TableOrigin(origin::Stdin{}));
  EXPECT_EQ(origin_of(source::File{"a.csv"}), TableOrigin(origin::File{"a.csv"}));
  EXPECT_EQ(origin_of(source::Remote{{"https", "h", "https://h/"}}), TableOrigin(origin::Url{"https://h/"}));
  EXPECT_STREQ(origin_name(origin::User{}), "User");
}

struct ChoiceCase {
  const char* label;
  std::optional<InputFormat> format;
  std::string path;
  // This is compared with index() of the chosen record, so a new alternative placed before others
  // in ReaderConfig shifts the numbers in the table below.
  std::size_t reader_index;       // position in ReaderConfig
  // Cases that end in a CSV reader state the separator themselves, since the options in the test
  // body ask for a semicolon and not for this default.
  char32_t csv_separator = U',';  // checked for CSV readers
};

class ReaderChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ReaderChoice, FormatThenExtensionThenCsv) {
  const auto& p = GetParam();
  ReaderOptions options;
  // A semicolon differs from both the comma and the tab, so the result shows whether the separator
  // came from the options or was set by the TSV choice.
  options.separator = U';';
  options.format = p.format;
  auto reader = reader_for_path(options, p.path);
  ASSERT_EQ(reader.index(), p.reader_index);
  if (const auto* csv = std::get_if<CsvToDataFrame>(&reader)) {
    EXPECT_EQ(csv->separator_char, p.csv_separator);
  }
}

// A given format beats the extension, and an extension that is not matched means CSV. Matching is
// by exact case: "a.tsv" gives a tab, while "a.TSV" falls through to CSV with the semicolon of the
// options. Logfmt is reached by format only, as "a.logfmt" falls through too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderChoice,
    ::testing::Values(ChoiceCase{"tsv_extension", std::nullopt, "a.tsv", 0, U'\t'},
                      ChoiceCase{"tsv_capitals_is_csv", std::nullopt, "a.TSV", 0, U';'},
                      ChoiceCase{"parquet", std::nullopt, "a.parquet", 1}, ChoiceCase{"pqt", std::nullopt, "a.pqt", 1},
                      ChoiceCase{"parquet_capitals_is_csv", std::nullopt, "a.PARQUET", 0, U';'},
                      ChoiceCase{"dot_parquet_is_csv", std::nullopt, ".parquet", 0, U';'},
                      ChoiceCase{"json", std::nullopt, "a.json", 2}, ChoiceCase{"jsonl", std::nullopt, "a.jsonl", 3},
                      ChoiceCase{"arrow", std::nullopt, "a.arrow", 4}, ChoiceCase{"avro", std::nullopt, "a.avro", 5},
                      ChoiceCase{"db", std::nullopt, "a.db", 6}, ChoiceCase{"sqlite", std::nullopt, "a.sqlite", 6},
                      ChoiceCase{"xlsb", std::nullopt, "a.xlsb", 7},
                      ChoiceCase{"ods_is_csv", std::nullopt, "a.ods", 0, U';'},
                      ChoiceCase{"fwf", std::nullopt, "a.fwf", 8},
                      ChoiceCase{"logfmt_is_csv", std::nullopt, "a.logfmt", 0, U';'},
                      ChoiceCase{"htm", std::nullopt, "a.htm", 10}, ChoiceCase{"md", std::nullopt, "a.md", 11},
                      ChoiceCase{"tar_gz_is_csv", std::nullopt, "a.tar.gz", 0, U';'},
                      ChoiceCase{"bare_dot_is_csv", std::nullopt, "a.", 0, U';'},
                      ChoiceCase{"format_wins", InputFormat::Logfmt, "a.csv", 9},
                      ChoiceCase{"format_tsv_ignores_separator", InputFormat::Tsv, "a.csv", 0, U'\t'},
                      ChoiceCase{"format_dsv", InputFormat::Dsv, "a.parquet", 0, U';'},
                      ChoiceCase{"stdin_default", std::nullopt, "", 0, U';'}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(ReaderChoice, RecordsAreFilledFromTheOptions) {
  ReaderOptions options;
  options.max_rows = 7;
  options.ignore_errors = true;
  options.no_header = true;
  options.truncate_ragged_lines = true;
  options.quote_char = U'\'';
  options.sqlite_key = "k";
  options.widths = "3,+4";
  options.separator_length = 2;
  options.no_flexible_width = true;
  // std::get throws when another reader was chosen, which GoogleTest reports as a failure of the
  // test.
  auto csv = std::get<CsvToDataFrame>(reader_for_path(options, "a.csv"));
  EXPECT_EQ(csv.max_rows, 7u);
  EXPECT_TRUE(csv.ignore_errors && csv.no_header && csv.truncate_ragged_lines);
  EXPECT_EQ(csv.quote_char, U'\'');
  EXPECT_EQ(std::get<JsonLineToDataFrame>(reader_for_path(options, "a.jsonl")).max_rows, 7u);
  EXPECT_EQ(std::get<SqliteToDataFrames>(reader_for_path(options, "a.db")).key, "k");
  auto fwf = fwf_reader_from_options(options);
  // A leading plus is accepted, so "3,+4" gives the widths 3 and 4.
  EXPECT_EQ(fwf.widths, (std::vector<std::size_t>{3, 4}));
  // The option is negative and the record's field positive, so no_header = true must arrive as
  // has_header = false; flexible_width below is turned round in the same way.
  EXPECT_FALSE(fwf.has_header);
  EXPECT_EQ(fwf.separator_length, 2u);
  EXPECT_FALSE(fwf.flexible_width);
}

// A case without values expects the parse to fail.
struct ListCase {
  std::string text;
  std::optional<std::vector<std::size_t>> values;
  friend void PrintTo(const ListCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }
};

class IntegerList : public ::testing::TestWithParam<ListCase> {};

TEST_P(IntegerList, ParsesOrFails) {
  auto r = parse_integer_list(GetParam().text, U',');
  if (!GetParam().values) {
    EXPECT_FALSE(r.ok()) << GetParam().text;
    return;
  }
  ASSERT_TRUE(r.ok()) << GetParam().text;
  EXPECT_EQ(*r, *GetParam().values);
}

// One bad piece fails the whole list: an empty piece as in "1,", a blank, a minus, a second plus,
// or a number of 23 digits that does not fit 64 bits.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerList,
                         ::testing::Values(ListCase{"1,2,30", std::vector<std::size_t>{1, 2, 30}},
                                           ListCase{"+5", std::vector<std::size_t>{5}}, ListCase{"", std::nullopt},
                                           ListCase{"1,", std::nullopt}, ListCase{",1", std::nullopt},
                                           ListCase{" 1", std::nullopt}, ListCase{"1 ", std::nullopt},
                                           ListCase{"-1", std::nullopt}, ListCase{"++1", std::nullopt},
                                           ListCase{"99999999999999999999999", std::nullopt}));

// The separator is an argument, so a blank, which is an error inside a comma list, can divide the
// numbers here.
TEST(IntegerList, BlankSeparatorForTheImportWizard) {
  auto r = parse_integer_list("3 4", U' ');
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (std::vector<std::size_t>{3, 4}));
}

// A list that does not parse leaves the widths empty instead of failing or keeping its good part.
// In "3, 4" the second piece is " 4", whose blank is refused, so the 3 is dropped as well.
TEST(FwfFromOptions, BadWidthsMeanDetection) {
  for (const char* w : {"", "3,", "3, 4", "-3"}) {
    ReaderOptions options;
    options.widths = w;
    EXPECT_TRUE(fwf_reader_from_options(options).widths.empty()) << w;
  }
}

}  // namespace
}  // namespace velmor::readers
