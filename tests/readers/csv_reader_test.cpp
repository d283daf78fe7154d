/*
 * Checks CSV reading at three depths: bytes in memory through read_csv_bytes, files and
 * descriptors through CsvToDataFrame::read and read_csv_file, and the helpers parse_first_record
 * and has_real_size on their own. Most input rules stand in one table, where a case pairs bytes
 * and settings with either the expected names and rows or a part of the error message. Rows are
 * compared as text with a mark for null, so a null and an empty text stay apart. The remaining
 * tests cover what a table of bytes cannot: paths, pipes, kernel files, headers too long for one
 * read, and random input.
 */
#include "readers/csv_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "readers/input_bytes.hpp"
#include "support/case_printer.hpp"
#include "support/xorshift.hpp"

namespace velmor::readers {
namespace {

using velmor::testing_support::PrintTo;

// Folder of test files, set by the build. Tests only read from it; what they write goes to folders
// under the system's temporary directory.
const std::string DATA = VELMOR_TEST_DATA;

// Every cell as text, "~" for null.
std::vector<std::vector<std::string>> cells(const engine::Frame& f) {
  std::vector<std::vector<std::string>> out;
  auto rows = f.row_window(0, f.height());
  // EXPECT, because ASSERT returns without a value and so does not compile in a function that has
  // one to return.
  EXPECT_TRUE(rows.ok());
  for (const auto& row : *rows) {
    std::vector<std::string> line;
    // as_string fits only text columns, so this helper is for frames as the CSV reader gives them,
    // before any type inference. An empty text stays "" and so differs from a null.
    for (const auto& v : row) line.push_back(v.is_null() ? "~" : std::string(v.as_string()));
    out.push_back(line);
  }
  return out;
}

// A case is of one of two kinds. For a success, error is empty, and names and rows are compared in
// full; for a failure, error holds a part of the message, and names and rows are left empty
// because they are not looked at.
struct CsvCase {
  // Becomes part of the gtest test name, so it must be unique in the table and hold only ASCII
  // letters, digits and underscores.
  const char* label;
  // Input with zero bytes needs the std::string constructor that takes a length; from a bare
  // literal the text would end at the first zero.
  std::string input;
  CsvToDataFrame config;
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
  std::string error;  // substring; empty = success
};

// Gives the default settings with a few changed, as one expression that fits inside a table entry.
// The parameter is a plain function pointer, so the lambdas passed here cannot capture anything.
CsvToDataFrame with(void (*set)(CsvToDataFrame&)) {
  CsvToDataFrame c;
  set(c);
  return c;
}

class CsvSettings : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvSettings, ReadsBytes) {
  const auto& p = GetParam();
  auto frame = read_csv_bytes(p.config, p.input);
  if (!p.error.empty()) {
    // Stops the test here if the read succeeded, since there would be no error to take the message
    // from.
    ASSERT_FALSE(frame.ok());
    const auto& text = frame.error().message();
    EXPECT_NE(text.find(p.error), std::string::npos) << text;
    // Nothing of the engine's own options, paths or tables, which no user can set or see.
    for (const char* internal : {"ignore_errors", "strict_mode", "null_padding", "parallel",
                                 "encoding=", "max_line_size", "velmor-source", "velmor_frames", "c0"})
      EXPECT_EQ(text.find(internal), std::string::npos) << text;
    // A failed read has no frame, so the checks below are for successes only.
    return;
  }
  ASSERT_TRUE(frame.ok()) << frame.error().message();
  EXPECT_EQ(frame->column_names(), p.names);
  // The reader itself infers no types: 1.50 and true stay the texts that the file holds.
  for (const auto& c : frame->schema()) EXPECT_EQ(c.dtype, engine::DataType(engine::TypeId::String));
  EXPECT_EQ(cells(*frame), p.rows);
}

using Rows = std::vector<std::vector<std::string>>;

// Neighbouring cases show where a rule turns. In the line ,x,"" the first field is null and the
// last an empty text. A short line is filled with nulls, but 3,4,5 under two columns is an error;
// truncate_ragged_lines cuts it to 3,4 and ignore_errors drops it whole. A quote_char of 128 turns
// quoting off, so the quotes stay in the cell. Some literals are split, as in "a\x7f" "b", because
// a hexadecimal escape would otherwise take the following b as one more digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvSettings,
    ::testing::Values(
        CsvCase{"header", "a,b\n1,2\n", {}, {"a", "b"}, Rows{{"1", "2"}}, ""},
        CsvCase{"no_header",
                "a,b\n1,2\n",
                with([](auto& c) { c.no_header = true; }),
                {"column_1", "column_2"},
                Rows{{"a", "b"}, {"1", "2"}},
                ""},
        CsvCase{"duplicate_names",
                "x,x,x,y\n1,2,3,4\n",
                {},
                {"x", "x_duplicated_0", "x_duplicated_1", "y"},
                Rows{{"1", "2", "3", "4"}},
                ""},
        CsvCase{"numbers_stay_text", "n,b\n1.50,true\n", {}, {"n", "b"}, Rows{{"1.50", "true"}}, ""},
        CsvCase{"tab_separator",
                "a\tb\n1\t2\n",
                with([](auto& c) { c.separator_char = U'\t'; }),
                {"a", "b"},
                Rows{{"1", "2"}},
                ""},
        CsvCase{"separator_127",
                "a\x7f"
                "b\n1\x7f"
                "2\n",
                with([](auto& c) { c.separator_char = 127; }),
                {"a", "b"},
                Rows{{"1", "2"}},
                ""},
        CsvCase{"non_ascii_separator",
                "a,b\n",
                with([](auto& c) { c.separator_char = 233; }),
                {},
                {},
                "non-ASCII separator character"},
        CsvCase{"separator_is_quote",
                "a,b\n",
                with([](auto& c) { c.separator_char = U'"'; }),
                {},
                {},
                "the separator and the quote character must differ"},
        CsvCase{"line_feed_separator",
                "a,b\n",
                with([](auto& c) { c.separator_char = U'\n'; }),
                {},
                {},
                "a line feed cannot be"},
        CsvCase{"unterminated_quote", "a,b\n\"1,2\n", {}, {}, {}, "unterminated quote"},
        CsvCase{
            "quoted_fields", "a,b\n\"x, y\",\"say \"\"hi\"\"\"\n", {}, {"a", "b"}, Rows{{"x, y", "say \"hi\""}}, ""},
        CsvCase{"quoted_header", "\"a,1\",b\n1,2\n", {}, {"a,1", "b"}, Rows{{"1", "2"}}, ""},
        CsvCase{"no_quoting",
                "a,b\n\"x\",y\n",
                with([](auto& c) { c.quote_char = 128; }),
                {"a", "b"},
                Rows{{"\"x\"", "y"}},
                ""},
        CsvCase{"single_quote",
                "a,b\n'x,y',z\n",
                with([](auto& c) { c.quote_char = U'\''; }),
                {"a", "b"},
                Rows{{"x,y", "z"}},
                ""},
        CsvCase{"empty_fields_are_null", "a,b,c\n,x,\"\"\n", {}, {"a", "b", "c"}, Rows{{"~", "x", ""}}, ""},
        CsvCase{"short_rows_padded", "a,b\n1\n", {}, {"a", "b"}, Rows{{"1", "~"}}, ""},
        CsvCase{"crlf", "a,b\r\n1,2\r\n", {}, {"a", "b"}, Rows{{"1", "2"}}, ""},
        CsvCase{"no_final_newline", "a,b\n1,2", {}, {"a", "b"}, Rows{{"1", "2"}}, ""},
        CsvCase{"header_only", "a,b\n", {}, {"a", "b"}, Rows{}, ""},
        CsvCase{"bom", "\xEF\xBB\xBFid,v\n1,2\n", {}, {"id", "v"}, Rows{{"1", "2"}}, ""},
        CsvCase{"utf8_text", "名前,v\nÅsa,😀\n", {}, {"名前", "v"}, Rows{{"Åsa", "😀"}}, ""},
        CsvCase{"max_rows", "a\n1\n2\n3\n4\n5\n", with([](auto& c) { c.max_rows = 2; }), {"a"}, Rows{{"1"}, {"2"}}, ""},
        CsvCase{"max_rows_zero", "a\n1\n", with([](auto& c) { c.max_rows = 0; }), {"a"}, Rows{}, ""},
        CsvCase{
            "ragged_fails",
            "a,b\n1,2\n3,4,5\n",
            {},
            {},
            {},
            "CSV line 3 has 3 fields, more than the 2 columns of the header; --truncate-ragged-lines cuts such lines"},
        CsvCase{"ragged_truncated",
                "a,b\n1,2\n3,4,5\n",
                with([](auto& c) { c.truncate_ragged_lines = true; }),
                {"a", "b"},
                Rows{{"1", "2"}, {"3", "4"}},
                ""},
        CsvCase{"ignore_errors_skips",
                "a,b\n1,2\n3,4,5\n6,7\n",
                with([](auto& c) { c.ignore_errors = true; }),
                {"a", "b"},
                Rows{{"1", "2"}, {"6", "7"}},
                ""},
        CsvCase{"open_quote_after_lone_cr",
                "a\n\r \"",
                with([](auto& c) { c.truncate_ragged_lines = true; }),
                {"a"},
                Rows{{"~"}, {""}},
                ""},
        CsvCase{"quoted_line_break", "a,b\n1,\"x\ny\"\n", {}, {"a", "b"}, Rows{{"1", "x\ny"}}, ""},
        CsvCase{"quoted_line_break_no_header",
                "1,\"x\ny\"\n2,z\n",
                with([](auto& c) { c.no_header = true; }),
                {"column_1", "column_2"},
                Rows{{"1", "x\ny"}, {"2", "z"}},
                ""},
        CsvCase{"quoted_line_break_short_row",
                "a,b,c\n1,\"x\ny\"\n2\n",
                {},
                {"a", "b", "c"},
                Rows{{"1", "x\ny", "~"}, {"2", "~", "~"}},
                ""},
        CsvCase{"quoted_line_break_ignoring_errors",
                "a,b\n1,\"x\ny\"\n3,4,5\n6,7\n",
                with([](auto& c) { c.ignore_errors = true; }),
                {"a", "b"},
                Rows{{"1", "x\ny"}, {"6", "7"}},
                ""},
        CsvCase{"quoted_line_break_ragged_cut",
                "a,b\n1,\"x\ny\",z\n",
                with([](auto& c) { c.truncate_ragged_lines = true; }),
                {"a", "b"},
                Rows{{"1", "x\ny"}},
                ""},
        CsvCase{"quoted_line_break_max_rows",
                "a,b\n1,\"x\ny\"\n2,\"p\r\nq\"\n3,r\n",
                with([](auto& c) { c.max_rows = 2; }),
                {"a", "b"},
                Rows{{"1", "x\ny"}, {"2", "p\r\nq"}},
                ""},
        CsvCase{"quoted_line_break_in_the_header",
                "\"x\ny\",b\r\n1,\"p\nq\"\r\n",
                {},
                {"x\ny", "b"},
                Rows{{"1", "p\nq"}},
                ""},
        CsvCase{"first_break_quoted_under_crlf",
                "1,\"p\nq\"\r\n2,r\r\n",
                with([](auto& c) { c.no_header = true; }),
                {"column_1", "column_2"},
                Rows{{"1", "p\nq"}, {"2", "r"}},
                ""},
        CsvCase{"crlf_without_final_line_end", "a,b\r\n1,2\r\n3,4", {}, {"a", "b"}, Rows{{"1", "2"}, {"3", "4"}}, ""},
        CsvCase{"crlf_ending_in_cr", "a,b\r\n1,2\r\n3,4\r", {}, {"a", "b"}, Rows{{"1", "2"}, {"3", "4"}}, ""},
        CsvCase{"cr_lines", "a,b\r1,2\r", {}, {"a", "b"}, Rows{{"1", "2"}}, ""},
        CsvCase{"cr_lines_without_final_line_end", "a,b\r1,2\r3,4", {}, {"a", "b"}, Rows{{"1", "2"}, {"3", "4"}}, ""},
        CsvCase{"mixed_line_ends_fail", "a,b\r\n1,2\n3,4\r\n", {}, {}, {}, "not RFC 4180 compliant"},
        CsvCase{"blank_before_quoted_header", "a, \"b\"\n1, \"x\"\n", {}, {"a", "b"}, Rows{{"1", "x"}}, ""},
        CsvCase{"text_after_quote_in_header", "\"a\"b,c\n1,2\n", {}, {}, {}, "text after the closing quote"},
        CsvCase{"unterminated_quote_with_line_break", "a,b\n1,2\n\"3,4\n5,6\n", {}, {}, {}, "unterminated quote"},
        CsvCase{"unterminated_quote_ignored",
                "a,b\n1,2\n\"3,4\n5,6\n",
                with([](auto& c) { c.ignore_errors = true; }),
                {"a", "b"},
                Rows{{"1", "2"}},
                ""},
        CsvCase{"invalid_utf8_header", "a\xff,b\n1,2\n", {}, {}, {}, "Invalid unicode (byte sequence mismatch)"},
        CsvCase{"invalid_utf8_header_ignoring_errors",
                "a\xff,b\n1,2\n",
                with([](auto& c) { c.ignore_errors = true; }),
                {},
                {},
                "Invalid unicode (byte sequence mismatch)"},
        CsvCase{"invalid_utf8_row", "a,b\n1,\xff\n3,4\n", {}, {}, {}, "Invalid unicode (byte sequence mismatch)"},
        CsvCase{"invalid_utf8_row_skipped",
                "a,b\n1,\xff\n3,4\n",
                with([](auto& c) { c.ignore_errors = true; }),
                {"a", "b"},
                Rows{{"3", "4"}},
                ""},
        CsvCase{"invalid_utf8_first_row_skipped",
                "a\xff,b\n1,2\n",
                with(
                    [](auto& c) {
                      // Without a header the line with the bad byte is an ordinary row, which
                      // ignore_errors may skip, and the names are made up as column_1 and
                      // column_2. The same bytes read with a header fail even under ignore_errors,
                      // as the case invalid_utf8_header_ignoring_errors shows.
                      c.no_header = true;
                      c.ignore_errors = true;
                    }),
                {"column_1", "column_2"},
                Rows{{"1", "2"}},
                ""},
        CsvCase{"binary_file",
                std::string("\x7f"
                            "ELF\x02\x01\x01\x00\x00\xb0\x10\n\x00\x3e",
                            14),
                {},
                {},
                {},
                "Invalid unicode (byte sequence mismatch) detected in the header"},
        CsvCase{"empty_input", "", {}, {}, {}, "no data: empty CSV"},
        CsvCase{"gzip_refused", std::string("\x1f\x8b\x08\x00\x00\x00", 6), {}, {}, {}, "gzip"},
        CsvCase{"zstd_refused", std::string("\x28\xb5\x2f\xfd\x00", 5), {}, {}, {}, "zstd"}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(CsvReader, FileIsNamedAfterItsStem) {
  // Only the last extension goes: sales.2024.csv gives the name sales.2024, not sales.
  auto r = CsvToDataFrame{}.read(input::File{DATA + "/sales.2024.csv"});
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].first, "sales.2024");
  EXPECT_EQ((*r)[0].second.height(), 5u);
}

TEST(CsvReader, MissingFileReportsTheOpenError) {
  auto r = CsvToDataFrame{}.read(input::File{"/no/such/dir/x.csv"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "No such file or directory (os error 2)");
  // A separator of 233 is an error by itself, as the table shows. Here the missing file is still
  // what gets reported, so the file has to be opened before the settings are checked.
  CsvToDataFrame bad_separator;
  bad_separator.separator_char = 233;
  auto r2 = bad_separator.read(input::File{"/no/such/dir/x.csv"});
  ASSERT_FALSE(r2.ok());
  EXPECT_EQ(r2.error().message(), "No such file or directory (os error 2)");
}

TEST(CsvReader, DirectoryIsAnError) {
  // Linux lets a directory be opened for reading and fails only at the read, so checking the open
  // alone is not enough. Only the failure is fixed here, not its wording.
  auto r = CsvToDataFrame{}.read(input::File{DATA});
  ASSERT_FALSE(r.ok());
}

TEST(CsvReader, LargeQuotedHeaderSpanningReads) {
  // The process id keeps test programs that run at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("velmor-csv-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "wide.csv").string();
  // The header has to outgrow one read: 200000 bytes are more than three buffers of 64 KiB. Its
  // quoted line feed also makes sure that the first line break found is not taken for the end of
  // the header.
  std::string long_name(200000, 'n');
  {
    // The block closes the stream, and so writes out its buffer, before the file is read.
    std::ofstream out(path);
    out << "\"" << long_name << "\nx\",b\n1,2\n";
  }
  auto r = CsvToDataFrame{}.read(input::File{path});
  // Removed before the assertions, so that a failed one leaves nothing behind. The names are taken
  // from the result afterwards, so it must not need the file any more.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ((*r)[0].second.column_names(), (std::vector<std::string>{long_name + "\nx", "b"}));
}

TEST(CsvReader, PipeIsReadWhole) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string text = "a,b\n1,2\n3,4\n";
  // The 12 bytes fit in the pipe's buffer, so the write does not wait for a reader. The write end
  // must then be closed before the read, or the reader would wait for an end of input that never
  // comes.
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  auto f = read_csv_file(CsvToDataFrame{}, fds[0]);
  ASSERT_TRUE(f.ok()) << f.error().message();
  EXPECT_EQ(f->height(), 2u);
}

// The kernel's files report a size of 0 (or a page) whatever they hold.
TEST(CsvReader, KernelFilesAreReadByReading) {
  auto r = CsvToDataFrame{}.read(input::File{"/proc/self/status"});
  ASSERT_TRUE(r.ok()) << r.error().message();
  const auto& f = (*r)[0].second;
  ASSERT_EQ(f.width(), 1u);
  // The first line serves as the header. What follows Name: is the name of the running program, so
  // only the start is compared.
  EXPECT_TRUE(f.column_names()[0].starts_with("Name:")) << f.column_names()[0];
  // The number of lines differs between kernels, so there is only a lower bound.
  EXPECT_GT(f.height(), 5u);
}

TEST(InputSize, OnlyPlainFilesWithContentHaveARealSize) {
  auto dir = std::filesystem::temp_directory_path() / ("velmor-size-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The unnamed stream is destroyed at the end of the statement, so the content is in the file
  // before its size is asked for.
  std::ofstream(dir / "full.csv") << "a\n1\n";
  std::ofstream(dir / "empty.csv");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  struct Case {
    std::string path;
    bool real;
  };
  // Only the plain file with content counts as real. The empty one does not, although its size of
  // 0 is true, because a kernel file with content can report 0 as well. The pipe is opened again
  // by its path under /proc/self/fd.
  for (const auto& c : {Case{(dir / "full.csv").string(), true}, Case{(dir / "empty.csv").string(), false},
                        Case{"/proc/self/fd/" + std::to_string(fds[0]), false}, Case{"/proc/self/status", false},
                        Case{"/sys/kernel/mm/transparent_hugepage/enabled", false}}) {
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer.
    int fd = ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0 && c.path.starts_with("/sys/")) continue;  // not every kernel has it
    ASSERT_GE(fd, 0) << c.path;
    EXPECT_EQ(has_real_size(fd), c.real) << c.path;
    ::close(fd);
  }
  ::close(fds[0]);
  ::close(fds[1]);
  std::filesystem::remove_all(dir);
}

TEST(FirstRecord, StopsAtTheFirstLineBreakOutsideQuotes) {
  // The line feed between b and c is inside quotes and belongs to the field. The CR LF after d
  // ends the record, and the x behind it is not part of any field.
  auto r = parse_first_record("a,\"b\nc\",d\r\nx", ',', '"', false);
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.fields, (std::vector<std::string>{"a", "b\nc", "d"}));
  EXPECT_EQ(r.line_end, "\r\n");
  // The last argument tells whether the input ends here. While more may come, an open quote leaves
  // the record incomplete and the caller has to read on; at the end of the input the record counts
  // as complete.
  EXPECT_FALSE(parse_first_record("a,\"b", ',', '"', false).complete);
  EXPECT_TRUE(parse_first_record("a,\"b", ',', '"', true).complete);
  // The byte after the CR is a 1 and not a line feed, so the CR is a line end of its own.
  auto cr = parse_first_record("a,b\r1,2", ',', '"', false);
  EXPECT_EQ(cr.fields, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cr.line_end, "\r");
  // A CR at the end of what was read may be the first half of CR LF.
  EXPECT_FALSE(parse_first_record("a,b\r", ',', '"', false).complete);
  EXPECT_EQ(parse_first_record("a,b\r", ',', '"', true).line_end, "\r");
  // With no line end in the whole input, a line feed is reported.
  EXPECT_EQ(parse_first_record("a,b", ',', '"', true).line_end, "\n");
  // Three fields, three rules: a quote inside unquoted text is data, blanks around a quoted field
  // are dropped, and text after a closing quote is joined to the field, w and v giving wv. The
  // last also sets text_after_quote; the table's text_after_quote_in_header shows such a header
  // refused.
  auto data_quote = parse_first_record("x\"y, \"z\" ,\"w\"v\n", ',', '"', false);
  EXPECT_EQ(data_quote.fields, (std::vector<std::string>{"x\"y", "z", "wv"}));
  EXPECT_TRUE(data_quote.text_after_quote);
}

// Random bytes through the whole reader: it must return a frame or an error, never crash or hang.
TEST(CsvReader, RandomInputNeverCrashes) {
  // The constant seed gives the same 300 inputs on each run, so a failure can be repeated.
  testing_support::XorShift next(0x9E3779B97F4A7C15ULL);
  // Mostly bytes that steer the parser, so that short inputs reach many of its paths. \xc3 and
  // \xa9 are valid UTF-8 only as a pair in that order, and \x1f\x8b is how the table's gzip case
  // starts.
  const char alphabet[] = {',', ';',  '"',  '\'',   '\n',   '\r',   'a',    '1',
                           ' ', '\t', '\0', '\x7f', '\xc3', '\xa9', '\x1f', '\x8b'};
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 199, so empty input can occur too.
    std::string input(next() % 200, ' ');
    for (auto& c : input) c = alphabet[next() % sizeof alphabet];
    CsvToDataFrame config;
    // The fourth choice is the quote itself. Together with the usual quote_char it gives the pair
    // of equal characters that the reader has to refuse.
    config.separator_char = static_cast<char32_t>(",;\t\""[next() % 4]);
    config.quote_char = next() % 3 == 0 ? 200 : U'"';
    config.no_header = next() % 2;
    config.ignore_errors = next() % 2;
    config.truncate_ragged_lines = next() % 2;
    auto r = read_csv_bytes(config, input);
    // An error is as good an answer as a frame here. A crash needs no check, since it ends the
    // whole test program.
    if (r.ok()) {
      // Reads rows back, so that a frame with unusable contents is noticed too. The window asks
      // for five rows even when the frame holds fewer or none, and that must succeed.
      EXPECT_TRUE(r->row_window(0, 5).ok());
    }
  }
}

}  // namespace
}  // namespace velmor::readers
