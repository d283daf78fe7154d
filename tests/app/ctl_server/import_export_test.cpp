/*
 * Sends import and export requests to the control server's handlers within the test process and
 * checks the reply, the posted actions and what reached the SQL catalogue or the disk. Imported
 * tables go to the catalogue, which outlives the App made for each import, so names taken by one
 * import change those given by the next. An export goes the other way, from the current view of a
 * tab to a file in the scratch folder. The parser of column widths and the builder of reader
 * configs are also called directly, without a request.
 */
#include <sys/stat.h>

#include <limits>

#include "app/ctl_server/handlers.hpp"
#include "engine/value_text.hpp"
#include "misc/sql/catalogue.hpp"
#include "server_testing.hpp"
#include "support/case_printer.hpp"

namespace velmor {
namespace {

using namespace ctl;
using namespace testing_support;
using ctl_server::parse_fwf_widths;

class ImportRequests : public ScratchFolder {
protected:
  Outcome<std::vector<std::string>> import(ImportSpec spec) {
    App app;
    return reply_to<ImportReply>(ImportRequest{own_pid, std::move(spec)}, app).result;
  }
  // A failed import is recorded with its text and gives an empty list, so the caller's comparison
  // fails as well instead of std::get throwing.
  static std::vector<std::string> names(const Outcome<std::vector<std::string>>& outcome) {
    EXPECT_TRUE(std::holds_alternative<std::vector<std::string>>(outcome)) << failure_text(outcome);
    return std::holds_alternative<std::vector<std::string>>(outcome) ? std::get<0>(outcome)
                                                                     : std::vector<std::string>{};
  }
  // Copies the entry while the catalogue is locked, so the pointer can be used after the lock is
  // gone. The copy is static: the next successful lookup overwrites what an earlier pointer shows.
  // An unknown name gives null.
  static const sql::TableInfo* table(const std::string& name) {
    static sql::TableInfo copy;
    auto catalogue = sql::lock_catalogue();
    const auto* info = catalogue->tables().find(name);
    if (!info) return nullptr;
    copy = *info;
    return &copy;
  }
};

TEST_F(ImportRequests, CsvWithItsOptionsIsRegisteredUnderItsStemWithoutATab) {
  std::string source = write("semis.csv", "a;b\n'x;y';2\n3;4\n5;6\n");
  import_spec::Csv spec{source, U';', U'\''};
  spec.max_rows = 2;
  auto registered = names(import(spec));
  ASSERT_EQ(registered, std::vector<std::string>{"semis"});
  const auto* info = table("semis");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->height, 2u);
  EXPECT_EQ(info->width, 2u);
  EXPECT_EQ(info->origin, readers::TableOrigin(readers::origin::File{source}));
  EXPECT_TRUE(take_posted().empty());  // no tab opens

  // Without a header the first line is data as well: 1 + 3 lines give 4 rows once the limit of 2
  // is gone. The name semis is taken by the first import, hence semis_2.
  spec.no_header = true;
  spec.max_rows.reset();
  EXPECT_EQ(names(import(spec)), std::vector<std::string>{"semis_2"});
  EXPECT_EQ(table("semis_2")->height, 4u);
}

// Every table of a file is registered, under a free name each time it is imported.
TEST_F(ImportRequests, EveryTableOfAFileIsRegisteredAgainUnderNewNames) {
  std::string source = write("two.md", "| a |\n|---|\n| 1 |\n\ntext\n\n| b | c |\n|---|---|\n| 2 | 3 |\n");
  EXPECT_EQ(names(import(import_spec::Markdown{source})),
            (std::vector<std::string>{"markdown_table_1", "markdown_table_2"}));
  EXPECT_EQ(names(import(import_spec::Markdown{source})),
            (std::vector<std::string>{"markdown_table_1_2", "markdown_table_2_2"}));
  // The second table is the one with two columns, b and c, so the width shows that the suffix went
  // to the matching table.
  EXPECT_EQ(table("markdown_table_2_2")->width, 2u);
}

// The source is a file path as received: relative to the viewer's directory, a URL is no download.
TEST_F(ImportRequests, FailuresRegisterNothing) {
  std::size_t before = sql::lock_catalogue()->tables().size();
  for (std::string source : {path("missing.csv"), std::string("http://127.0.0.1:9/data.csv"), std::string("")}) {
    std::string text = failure_text(import(import_spec::Csv{source}));
    EXPECT_TRUE(text.starts_with("Import failed: ")) << text;
    EXPECT_GT(text.size(), std::string("Import failed: ").size());
  }
  std::string bad = write("bad.parquet", "not parquet");
  EXPECT_TRUE(failure_text(import(import_spec::Parquet{bad})).starts_with("Import failed: "));
  EXPECT_EQ(sql::lock_catalogue()->tables().size(), before);
}

// A FIFO would block the viewer's loop until a writer comes and /dev/zero would feed it without end, whatever the
// row limit: they are refused before anything is opened, for every format.
TEST_F(ImportRequests, FifosAndDevicesAreRefused) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  import_spec::Csv csv{"/dev/zero"};
  csv.max_rows = 1;
  const std::pair<ImportSpec, std::string> cases[] = {
      {csv, "Import failed: /dev/zero is a character device, not a regular file"},
      {import_spec::Csv{path("pipe")}, "Import failed: " + path("pipe") + " is a FIFO, not a regular file"},
      {import_spec::Sqlite{path("pipe")}, "Import failed: " + path("pipe") + " is a FIFO, not a regular file"},
      {import_spec::Excel{"/dev/zero"}, "Import failed: /dev/zero is a character device, not a regular file"},
  };
  for (const auto& [spec, text] : cases) EXPECT_EQ(failure_text(import(spec)), text);
}

TEST_F(ImportRequests, FixedWidthWithWidthsText) {
  std::string source = write("fixed.txt", "ab  cd\n12  34\n56  78\n");
  // The widths text is cut at commas, each piece is trimmed and blank ones are dropped, so " 2,
  // ,4," gives 2 and 4. With a separator length of 0, "12  34" splits right after its second
  // character. The file's first line is the header, which leaves 2 rows.
  import_spec::Fwf spec{source, " 2, ,4,", 0};
  auto registered = names(import(spec));
  ASSERT_EQ(registered.size(), 1u);
  const auto* info = table(registered[0]);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->height, 2u);
  EXPECT_EQ(info->width, 2u);

  spec.widths = "2,x";
  EXPECT_EQ(failure_text(import(spec)), "Import failed: invalid digit found in string");
  spec.widths = "99999999999999999999";
  EXPECT_EQ(failure_text(import(spec)), "Import failed: number too large to fit in target type");
}

struct WidthsCase {
  std::string text;
  std::vector<std::size_t> widths;
  std::string error;
};

TEST(FixedWidthWidths, ParseLikeUnsignedNumbers) {
  const std::string invalid = "invalid digit found in string", large = "number too large to fit in target type";
  // White space around a piece and one leading plus are accepted, so the fourth case gives 3, 5
  // and 2, while the space inside "3 4" is an invalid digit. The literal with the 7 is written in
  // two parts because a hex escape takes in all the hex digits that follow it: \xA07 would be a
  // single escape.
  WidthsCase cases[] = {
      {"", {}, ""},
      {" , ,,", {}, ""},
      {"3,5,2", {3, 5, 2}, ""},
      {" 3 ,\t5\n, +2", {3, 5, 2}, ""},
      {"\xC2\xA0"
       "7\xE3\x80\x80",
       {7},
       ""},  // Unicode white space is trimmed too
      {"0", {0}, ""},
      {"18446744073709551615", {std::numeric_limits<std::size_t>::max()}, ""},
      {"18446744073709551616", {}, large},
      {"99999999999999999999x", {}, large},  // overflow comes before the letter
      {"1x", {}, invalid},
      {"+", {}, invalid},
      {"-3", {}, invalid},
      {"++3", {}, invalid},
      {"3 4", {}, invalid},
      {"5,a,99999999999999999999", {}, invalid},  // the first bad piece decides
      {"\xFF", {}, invalid},
  };
  for (const auto& c : cases) {
    auto widths = parse_fwf_widths(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(widths.ok()) << c.text << ": " << widths.error().message();
      EXPECT_EQ(*widths, c.widths) << c.text;
    } else {
      ASSERT_FALSE(widths.ok()) << c.text;
      EXPECT_EQ(widths.error().message(), c.error) << c.text;
    }
  }
}

TEST(ImportConfigs, SpecOptionsReachTheReader) {
  using namespace readers;
  // No file named s is made here: the config is built from the options alone. The separator, the
  // quote and the limit of 7 differ from the usual comma, double quote and no limit, so a default
  // left in place would fail.
  auto csv = ctl_server::reader_config(import_spec::Csv{"s", U'|', U'`', true, true, true, 7});
  ASSERT_TRUE(csv.ok());
  const auto& c = std::get<CsvToDataFrame>(*csv);
  EXPECT_EQ(c.separator_char, U'|');
  EXPECT_EQ(c.quote_char, U'`');
  EXPECT_TRUE(c.no_header && c.ignore_errors && c.truncate_ragged_lines);
  EXPECT_EQ(c.max_rows, std::optional<std::size_t>(7));
  // The last two flags are turned round on the way: true in the spec gives false for
  // flexible_width and has_header in the reader's config.
  auto fwf = ctl_server::reader_config(import_spec::Fwf{"s", "1,2", 3, true, true});
  ASSERT_TRUE(fwf.ok());
  const auto& f = std::get<FwfToDataFrame>(*fwf);
  EXPECT_EQ(f.widths, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(f.separator_length, 3u);
  EXPECT_FALSE(f.flexible_width);
  EXPECT_FALSE(f.has_header);
  auto sqlite = ctl_server::reader_config(import_spec::Sqlite{"s", "key"});
  ASSERT_TRUE(sqlite.ok());
  EXPECT_EQ(std::get<SqliteToDataFrames>(*sqlite).key, std::optional<std::string>("key"));
  auto json = ctl_server::reader_config(import_spec::Jsonl{"s", true, std::nullopt});
  ASSERT_TRUE(json.ok());
  EXPECT_TRUE(std::get<JsonLineToDataFrame>(*json).ignore_errors);
  EXPECT_FALSE(std::get<JsonLineToDataFrame>(*json).max_rows);
  EXPECT_TRUE(std::holds_alternative<ExcelToDataFrames>(*ctl_server::reader_config(import_spec::Excel{"s"})));
  EXPECT_TRUE(std::holds_alternative<HtmlToDataFrame>(*ctl_server::reader_config(import_spec::Html{"s"})));
}

class ExportRequests : public ScratchFolder {};

App export_app() { return app_on({"SELECT * FROM (VALUES (1, 'a,b'), (2, NULL)) t(n, s)"}); }

struct ExportCase {
  std::string name;
  ExportSpec spec;    // its path is a file name in the scratch folder
  std::string bytes;  // the file's exact bytes, or its first bytes for the binary formats
  bool whole = true;
};
using velmor::testing_support::PrintTo;

class Exports : public ExportRequests, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(Exports, WriteTheCurrentViewAndReportThePath) {
  // A copy, because the visit below replaces the bare file name in the spec with its full path,
  // and the parameter itself is const.
  auto c = GetParam();
  std::string file;
  std::visit([&](auto& s) { file = s.path = path(s.path); }, c.spec);
  App app = export_app();
  // The pushed view has a third row that the base frame lacks, so that row in the output shows
  // which of the two was written. Its value also puts a double quote into the data.
  push_view(app.tabs[0], sql_frame("SELECT * FROM (VALUES (1, 'a,b'), (2, NULL), (3, 'q\"')) t(n, s)"),
            {StepKind::Filter, "true"});
  auto reply = reply_to<ExportReply>(ExportRequest{own_pid, c.spec}, app);
  EXPECT_EQ(reply.result, Outcome<std::string>(file));
  auto posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::ShowStatus);
  EXPECT_EQ(posted[0].as<payload::Text>().text, "Data frame exported to '" + file + "'");
  // The binary formats have tests of their own against other readers; here their magic shows the writer.
  std::string written = read(file);
  // For Parquet this compares the first 4 bytes with PAR1. A file shorter than the expected text
  // does not make substr throw, but the comparison fails.
  EXPECT_EQ(c.whole ? written : written.substr(0, c.bytes.size()), c.bytes);
}

// In the first case the comma and the quote inside values force quoting, with the inner quote
// doubled, and NULL is an empty field. In csv_options the separator is ; and the quote is ', so
// a,b and q" go out bare, and the last flag drops the header. The lambda makes each name part of a
// test name, so names must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, Exports,
    ::testing::Values(ExportCase{"csv", export_spec::Csv{"o.csv"}, "n,s\n1,\"a,b\"\n2,\n3,\"q\"\"\"\n"},
                      ExportCase{"csv_options", export_spec::Csv{"o.csv", U';', U'\'', true}, "1;a,b\n2;\n3;q\"\n"},
                      ExportCase{"tsv", export_spec::Tsv{"o.tsv"}, "n\ts\n1\ta,b\n2\t\n3\t\"q\"\"\"\n"},
                      ExportCase{"json",
                                 export_spec::Json{"o.json"},
                                 "[{\"n\":1,\"s\":\"a,b\"},{\"n\":2,\"s\":null},"
                                 "{\"n\":3,\"s\":\"q\\\"\"}]",
                                 {}},
                      ExportCase{"jsonl",
                                 export_spec::Jsonl{"o.jsonl"},
                                 "{\"n\":1,\"s\":\"a,b\"}\n{\"n\":2,\"s\":null}\n"
                                 "{\"n\":3,\"s\":\"q\\\"\"}\n",
                                 {}},
                      ExportCase{"markdown",
                                 export_spec::Markdown{"o.md"},
                                 "| n | s |\n|---|---|\n| 1 | a,b |\n| 2 | null |\n"
                                 "| 3 | q\" |\n",
                                 {}},
                      ExportCase{"parquet", export_spec::Parquet{"o.parquet"}, "PAR1", false},
                      ExportCase{"arrow", export_spec::Arrow{"o.arrow"}, "ARROW1", false},
                      ExportCase{"avro", export_spec::Avro{"o.avro"}, std::string("Obj\x01", 4), false}),
    [](const auto& p) { return p.param.name; });

TEST_F(ExportRequests, FailuresNameThePathAndPostNothing) {
  App none;
  std::string file = path("out.csv");
  // The check for a tab has to come before the file is created, which the test for existence
  // confirms.
  auto reply = reply_to<ExportReply>(ExportRequest{own_pid, export_spec::Csv{file}}, none);
  EXPECT_EQ(failure_text(reply.result), "Export to '" + file + "' failed: no tab is open");
  EXPECT_FALSE(std::filesystem::exists(file));

  App app = export_app();
  std::string nowhere = path("missing/out.json");
  reply = reply_to<ExportReply>(ExportRequest{own_pid, export_spec::Json{nowhere}}, app);
  EXPECT_TRUE(failure_text(reply.result).starts_with("Export to '" + nowhere + "' failed: "))
      << failure_text(reply.result);
  // Options the writer refuses leave an existing file as it was.
  write("kept.csv", "old");
  // The comma is both separator and quote here. The refusal must come before the target is emptied
  // for writing, or its old content would be lost.
  reply = reply_to<ExportReply>(ExportRequest{own_pid, export_spec::Csv{path("kept.csv"), U',', U','}}, app);
  EXPECT_TRUE(failure_text(reply.result).starts_with("Export to '" + path("kept.csv") + "' failed: "));
  EXPECT_EQ(read(path("kept.csv")), "old");
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);  // nobody reads it: opening it would block
  reply = reply_to<ExportReply>(ExportRequest{own_pid, export_spec::Csv{path("pipe")}}, app);
  EXPECT_EQ(failure_text(reply.result),
            "Export to '" + path("pipe") + "' failed: " + path("pipe") + " is a FIFO, not a regular file");
  // Looked at once after four failed requests, so a post by any of them fails the test.
  EXPECT_TRUE(take_posted().empty());
}

}  // namespace
}  // namespace velmor
