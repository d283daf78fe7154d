/*
 * Checks that a CSV load which settles column types while reading gives the same result as a plain
 * load followed by type inference. Each `LoadCase` is written to a temporary file and read both
 * ways, and the two frames are compared by schema, cells and statistics. The plain tests after the
 * case list cover very wide tables, statistics kept from the load, matching error messages and
 * JSON Lines input. The generators build files of thousands of rows, so that a value which changes
 * a column's type can come long after the first rows.
 */
#include "readers/inferred_read.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/statistics.hpp"
#include "reader_fixtures.hpp"
#include "readers/csv_reader.hpp"

namespace velmor::readers {
namespace {

using testing::cell_text;
using testing::cells;
using testing::type_names;

// An empty list switches inference off altogether, which is how the "no_inference" case gets only
// String columns.
TypeInference options_for(std::vector<InferType> kinds) {
  InferenceOptions options;
  // Must come before the next line, which moves `kinds` away.
  options.no_type_inference = kinds.empty();
  options.infer_types = std::move(kinds);
  return type_inference_from_options(options);
}

// `rows` data lines from `line(i)` under `header`.
template <typename Line>
std::string csv_lines(const std::string& header, int rows, Line&& line) {
  // Every line ends in a line feed, the last one included. The conversion to `std::string` lets a
  // generator return either a string or a literal.
  std::string out = header + "\n";
  for (int i = 0; i < rows; ++i) out += std::string(line(i)) + "\n";
  return out;
}

// Renders one row per column: minimum, maximum, null count and estimated size. A failure yields an
// empty list, and two empty lists would compare equal, so the expectation above the return is what
// reports it.
std::vector<std::vector<std::string>> statistics_cells(const engine::Frame& frame) {
  auto stats = engine::column_statistics(frame);
  EXPECT_TRUE(stats.ok());
  std::vector<std::vector<std::string>> out;
  if (!stats.ok()) return out;
  for (const auto& s : *stats)
    out.push_back({cell_text(s.min), cell_text(s.max), std::to_string(s.null_count), std::to_string(s.est_size)});
  return out;
}

// The cases fill this by position, so a new field or a changed order affects every entry in the
// list below.
struct LoadCase {
  const char* label;
  std::string csv;
  std::vector<InferType> kinds;
  CsvToDataFrame config;
  std::vector<std::string> types;  // what both loads give
};

// Serves only to carry the parameter. The plain `TEST`s further down share the suite name but do
// not use this fixture.
class TypedLoad : public ::testing::TestWithParam<LoadCase> {};

// The load that types as it reads gives exactly what the plain load followed by type inference gives: types,
// every cell, and the statistics registration shows.
TEST_P(TypedLoad, GivesWhatReadThenInferGives) {
  const auto& p = GetParam();
  testing::TempFolder folder;
  std::string path = folder.path("input.csv");
  testing::write_bytes(path, p.csv);
  auto options = options_for(p.kinds);
  auto fast = read_csv_inferred(p.config, input::File{path}, options);
  auto plain = p.config.read(input::File{path});
  ASSERT_TRUE(fast.ok()) << fast.error().message();
  ASSERT_TRUE(plain.ok()) << plain.error().message();
  ASSERT_EQ(fast->size(), 1u);
  // Has to run before `plain` is cleared below, since it reads the plain load's frame name.
  EXPECT_EQ(fast->front().first, plain->front().first);
  engine::Frame expected = std::move(plain->front().second);
  plain->clear();  // the frame alone holds its table, as at start-up
  infer_frame_types(options, expected);
  const auto& got = fast->front().second;
  EXPECT_EQ(got.schema(), expected.schema());
  // The comparison with the plain load alone would pass if both were wrong in the same way, so the
  // types are also held against those written in the case.
  EXPECT_EQ(type_names(got), p.types);
  EXPECT_EQ(got.height(), expected.height());
  EXPECT_EQ(cells(got), cells(expected));
  EXPECT_EQ(statistics_cells(got), statistics_cells(expected));
}

CsvToDataFrame limited(std::size_t rows) {
  CsvToDataFrame c;
  c.max_rows = rows;
  return c;
}

// Used where rows do not fit the header, such as "1,2,3" under two columns or a carriage return in
// the middle of the data.
CsvToDataFrame lenient() {
  CsvToDataFrame c;
  c.ignore_errors = true;
  c.truncate_ragged_lines = true;
  return c;
}

// Dates and booleans are left out, so under this list the "day" and "flag" columns of `mixed` stay
// String.
const std::vector<InferType> DEFAULT = {InferType::Int, InferType::Float};

// `csv_lines` with another line end.
std::string with_line_end(std::string text, const std::string& end) {
  // Replaces every line feed, also one inside quoted text, so it suits only inputs whose line
  // feeds all end rows.
  std::string out;
  for (char c : text) out += c == '\n' ? end : std::string(1, c);
  return out;
}

// Row 0 reads `0,,0.0,w0,"quoted, with comma",2024-01-10,false`. The quantity is blank in every
// thirteenth row and the comment is quoted in every ninety-seventh. Days run from 10 to 27, so
// they always have two digits and are real dates.
std::string mixed(int rows) {
  return csv_lines("id,qty,price,word,comment,day,flag", rows, [](int i) {
    return std::to_string(i) + "," + (i % 13 ? std::to_string(i * 7 % 1000) : "") + "," + std::to_string(i % 500) +
           "." + std::to_string(i % 10) + ",w" + std::to_string(i % 17) + "," +
           (i % 97 ? "plain text" : "\"quoted, with comma\"") + ",2024-01-" + std::to_string(i % 18 + 10) + "," +
           (i % 2 ? "true" : "false");
  });
}

// The label becomes part of the test name, so it must be unique and made of letters, digits and
// underscores. Several cases put the decisive value thousands of rows down: a single "x" in row
// 4500 makes its whole column String, and a single "2.5" in row 3000 makes it Float64. A column
// with no values at all, as in "header_only" and "all_null_column", comes out as Int64 under
// `DEFAULT`.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedLoad,
    ::testing::Values(
        LoadCase{"mixed_columns",
                 mixed(6000),
                 DEFAULT,
                 {},
                 {"Int64", "Int64", "Float64", "String", "String", "String", "String"}},
        LoadCase{"mixed_every_kind",
                 mixed(6000),
                 {InferType::All},
                 {},
                 {"Int64", "Int64", "Float64", "String", "String", "Date", "Boolean"}},
        LoadCase{"few_rows",
                 mixed(30),
                 {InferType::All},
                 {},
                 {"Int64", "Int64", "Float64", "String", "String", "Date", "Boolean"}},
        LoadCase{"header_only", "a,b\n", DEFAULT, {}, {"Int64", "Int64"}},
        LoadCase{"no_inference",
                 mixed(3000),
                 {},
                 {},
                 {"String", "String", "String", "String", "String", "String", "String"}},
        // Columns whose first rows promise a kind that a later text breaks: a second load checks them instead.
        LoadCase{"late_text_in_integers",
                 csv_lines("a,b", 5000, [](int i) { return std::to_string(i) + "," + (i == 4500 ? "x" : "7"); }),
                 DEFAULT,
                 {},
                 {"Int64", "String"}},
        LoadCase{"late_fraction_in_integers",
                 csv_lines("a,b", 5000, [](int i) { return std::to_string(i) + "," + (i == 3000 ? "2.5" : "7"); }),
                 DEFAULT,
                 {},
                 {"Int64", "Float64"}},
        LoadCase{"late_blank_and_overflow",
                 csv_lines("a,b", 5000,
                           [](int i) {
                             // The quoted text keeps its leading blank, and that one cell turns
                             // column a into String. The twenty-digit number exceeds the Int64
                             // maximum of 9223372036854775807, so column b widens to Float64
                             // instead of falling back to String.
                             return std::string(i == 4000 ? "\" 1\"" : "1") + "," +
                                    (i == 4999 ? "99999999999999999999" : "3");
                           }),
                 DEFAULT,
                 {},
                 {"String", "Float64"}},
        // Sparse columns: too few texts among the first rows to be trusted, checked as they load.
        LoadCase{"sparse_numbers_then_text",
                 csv_lines("a,b,c", 5000,
                           [](int i) {
                             // Column a holds a value in only 13 of 5000 rows (0, 400, ... 4800),
                             // column b has its single text in row 4800, and column c is blank up
                             // to row 4000 and starts with "4001.5".
                             return std::string(i % 400 == 0 ? "5" : "") + "," + (i == 4800 ? "text" : "") + "," +
                                    (i > 4000 ? std::to_string(i) + ".5" : "");
                           }),
                 DEFAULT,
                 {},
                 {"Int64", "String", "Float64"}},
        LoadCase{"all_null_column",
                 csv_lines("a,b", 4000, [](int i) { return std::to_string(i) + ","; }),
                 DEFAULT,
                 {},
                 {"Int64", "Int64"}},
        LoadCase{"dates_then_datetimes",
                 csv_lines("d,t,b", 4000,
                           [](int i) {
                             // One value per column decides. Month 13 is no date, so d becomes
                             // String; the fraction ".25" moves t to milliseconds; and "True" with
                             // a capital is not taken as a boolean, so b becomes String.
                             return std::string(i == 3500 ? "2024-13-01" : "2024-02-03") + "," +
                                    (i == 3600 ? "2024-02-03T10:20:30.25" : "2024-02-03T10:20:30") + "," +
                                    (i == 3700 ? "True" : "true");
                           }),
                 {InferType::All},
                 {},
                 {"String", "Datetime(ms)", "String"}},
        LoadCase{"compact_dates_are_integers",
                 csv_lines("d", 3000, [](int i) { return std::to_string(20240101 + i % 28); }),
                 {InferType::Int, InferType::Date},
                 {},
                 {"Int64"}},
        LoadCase{"floats_with_specials",
                 csv_lines("f,s", 3000,
                           [](int i) {
                             // The remainder 5 occurs in rows 5, 705, 1405, 2105 and 2805, and
                             // dividing by 700 gives the indexes 0 to 4. More than 3505 rows would
                             // index past the end of this array.
                             const char* special[] = {"nan", "-inf", "inf", "1e308", "-2.5e-300"};
                             // The "ü" takes two bytes in UTF-8, so bytes and characters differ in
                             // a column whose bounds and size are compared too.
                             return (i % 700 == 5 ? std::string(special[i / 700]) : std::to_string(i) + ".125") + "," +
                                    (i % 3 ? "Zürich" : "zebra");
                           }),
                 DEFAULT,
                 {},
                 {"Float64", "String"}},
        // The first rows come from the whole lines of the first megabyte; a late text still counts.
        LoadCase{"past_the_first_megabyte",
                 csv_lines("a,b,c", 6000,
                           [](int i) {
                             // A row takes about 308 bytes, so the text in row 5500 lies roughly
                             // 1.7 million bytes into the file.
                             return std::to_string(i) + "," + std::string(300, 'x') + "," +
                                    (i == 5500 ? "late" : std::to_string(i % 10));
                           }),
                 DEFAULT,
                 {},
                 {"Int64", "String", "String"}},
        LoadCase{"row_limit_inside_the_sample",
                 mixed(6000),
                 DEFAULT,
                 limited(100),
                 {"Int64", "Int64", "Float64", "String", "String", "String", "String"}},
        LoadCase{"row_limit_past_the_sample",
                 csv_lines("a", 6000, [](int i) { return i < 3500 ? std::to_string(i) : "late"; }),
                 DEFAULT,
                 limited(3000),
                 {"Int64"}},
        // The first rows that hold anything the engine reads its own way: quotes, line ends other than line
        // feeds, a byte-order mark on a data row, blank or short rows, bytes that are not UTF-8.
        LoadCase{"quoted_numbers_in_the_first_rows",
                 csv_lines("a,b,c", 3000,
                           [](int i) {
                             // Quotes do not make a number a text: column a stays Int64 with a
                             // quoted "5" in row 3. In column c the quoted "2.5" in row 9 counts
                             // as a fraction and makes the column Float64.
                             return (i == 3 ? std::string("\"5\"") : std::to_string(i)) + ",x" + std::to_string(i % 7) +
                                    "," + (i == 9 ? "\"2.5\"" : "1");
                           }),
                 DEFAULT,
                 {},
                 {"Int64", "String", "Float64"}},
        LoadCase{"crlf_line_ends",
                 with_line_end(csv_lines("a,b", 3000,
                                         [](int i) { return std::to_string(i) + "," + std::to_string(i) + ".5"; }),
                               "\r\n"),
                 DEFAULT,
                 {},
                 {"Int64", "Float64"}},
        LoadCase{"cr_line_ends",
                 with_line_end(csv_lines("a,b", 3000,
                                         [](int i) { return std::to_string(i) + "," + std::to_string(i) + ".5"; }),
                               "\r"),
                 DEFAULT,
                 {},
                 {"Int64", "Float64"}},
        LoadCase{"carriage_return_inside_a_row",
                 csv_lines("a,b", 3000, [](int i) { return std::to_string(i) + (i == 4 ? ",7\r" : ",7"); }),
                 DEFAULT,
                 lenient(),
                 {"Int64", "Int64"}},
        LoadCase{"byte_order_mark_before_data",
                 "\xEF\xBB\xBF" +
                     csv_lines("1,2", 3000, [](int i) { return std::to_string(i) + "," + std::to_string(i * 2); }),
                 DEFAULT,
                 CsvToDataFrame{.no_header = true},
                 {"Int64", "Int64"}},
        LoadCase{"blank_and_short_rows",
                 csv_lines("a,b,c", 3000,
                           [](int i) {
                             // Row 2 is an empty line and row 5 has one field of three. Neither
                             // may cost the columns their Int64 type, and both loads must give the
                             // same rows for them.
                             return i == 2 ? std::string() : i == 5 ? std::string("4") : std::to_string(i) + ",1,2";
                           }),
                 DEFAULT,
                 {},
                 {"Int64", "Int64", "Int64"}},
        LoadCase{"spaces_around_numbers",
                 csv_lines("a,b", 3000, [](int i) { return std::to_string(i) + (i == 6 ? ", 8 " : ",8"); }),
                 DEFAULT,
                 {},
                 {"Int64", "String"}},
        LoadCase{"tab_separated_with_commas",
                 csv_lines("a\tb", 3000, [](int i) { return std::to_string(i) + "\t1,5"; }),
                 DEFAULT,
                 CsvToDataFrame{.separator_char = U'\t'},
                 {"Int64", "String"}},
        LoadCase{"ragged_lines_skipped",
                 csv_lines("a,b", 4000, [](int i) { return i % 1000 == 7 ? "1,2,3" : std::to_string(i) + ",9"; }),
                 DEFAULT,
                 lenient(),
                 {"Int64", "Int64"}}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

// Spreads integers, texts and entirely blank columns over 120 columns. No types are written down
// here; the plain load alone says what is right.
TEST(TypedLoad, WideTablesInOneStatement) {
  std::string header = "k0";
  for (int c = 1; c < 120; ++c) header += ",k" + std::to_string(c);
  std::string data = csv_lines(header, 2100, [](int i) {
    std::string line;
    // Row 0 begins "0,t1,,3,t4,,6": the remainder of the column number by 3 picks an integer, a
    // text or a blank, and the comma is left out before the first field only.
    for (int c = 0; c < 120; ++c)
      line += std::string(c ? "," : "") + (c % 3 == 0   ? std::to_string(i + c)
                                           : c % 3 == 1 ? "t" + std::to_string(c)
                                                        : "");
    return line;
  });
  testing::TempFolder folder;
  std::string path = folder.path("wide.csv");
  testing::write_bytes(path, data);
  auto fast = read_csv_inferred(CsvToDataFrame{}, input::File{path}, options_for(DEFAULT));
  ASSERT_TRUE(fast.ok()) << fast.error().message();
  auto plain = CsvToDataFrame{}.read(input::File{path});
  ASSERT_TRUE(plain.ok());
  infer_frame_types(options_for(DEFAULT), plain->front().second);
  EXPECT_EQ(type_names(fast->front().second), type_names(plain->front().second));
  EXPECT_EQ(cells(fast->front().second), cells(plain->front().second));
  EXPECT_EQ(statistics_cells(fast->front().second), statistics_cells(plain->front().second));
}

// The statistics a load gathers stay known for the columns it stored as they are; a column converted after the
// load (here one whose late fraction refutes the integers of its first rows) is measured again.
TEST(TypedLoad, KeepsTheStatisticsItGathered) {
  testing::TempFolder folder;
  std::string path = folder.path("input.csv");
  testing::write_bytes(path, mixed(3000));
  auto loaded = read_csv_inferred(CsvToDataFrame{}, input::File{path}, options_for(DEFAULT));
  ASSERT_TRUE(loaded.ok());
  const auto& frame = loaded->front().second;
  // All seven columns of `mixed` keep the type they were loaded with, so none has lost its
  // statistics to a later conversion.
  for (std::size_t c = 0; c < 7; ++c) EXPECT_TRUE(engine::known_statistics(frame, c).has_value()) << c;
  // ... and are those a query gives: a new handle of the same table knows nothing and asks.
  std::vector<std::size_t> all(frame.width());
  // Lists every column in its own order, so the selection changes the handle and nothing else.
  for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
  auto queried = frame.select_columns(all);
  ASSERT_TRUE(queried.ok());
  // Without this check, the comparison below could be setting the gathered numbers against
  // themselves.
  ASSERT_FALSE(engine::known_statistics(*queried, 0).has_value());
  EXPECT_EQ(statistics_cells(frame), statistics_cells(*queried));
  testing::write_bytes(
      path, csv_lines("a,b", 5000, [](int i) { return std::to_string(i) + "," + (i == 3000 ? "2.5" : "7"); }));
  auto late = read_csv_inferred(CsvToDataFrame{}, input::File{path}, options_for(DEFAULT));
  ASSERT_TRUE(late.ok());
  // Column a holds integers throughout and stays known. Column b meets "2.5" in row 3000, is
  // converted after the load, and so has nothing known.
  EXPECT_TRUE(engine::known_statistics(late->front().second, 0).has_value());
  EXPECT_FALSE(engine::known_statistics(late->front().second, 1).has_value());
}

// The row with three fields comes only after 4000 good ones, so the typed load has long settled on
// its types when it fails. The message must still be the plain load's, word for word, and the same
// holds for a file that does not exist.
TEST(TypedLoad, FailsAsThePlainLoadFails) {
  testing::TempFolder folder;
  std::string path = folder.path("ragged.csv");
  testing::write_bytes(path, csv_lines("a,b", 5000, [](int i) { return i == 4000 ? "1,2,3" : "1,2"; }));
  auto fast = read_csv_inferred(CsvToDataFrame{}, input::File{path}, options_for(DEFAULT));
  auto plain = CsvToDataFrame{}.read(input::File{path});
  ASSERT_FALSE(fast.ok());
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(fast.error().message(), plain.error().message());
  auto missing = read_csv_inferred(CsvToDataFrame{}, input::File{folder.path("none.csv")}, options_for(DEFAULT));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), CsvToDataFrame{}.read(input::File{folder.path("none.csv")}).error().message());
}

TEST(ReadInferred, OtherReadersAreReadThenInferred) {
  testing::TempFolder folder;
  std::string path = folder.path("lines.jsonl");
  // In column a the "x" between "1" and "3" keeps the texts as String. Column b arrives as JSON
  // numbers and stays Int64 in spite of the null.
  testing::write_bytes(path, "{\"a\": \"1\", \"b\": 2}\n{\"a\": \"x\", \"b\": 3}\n{\"a\": \"3\", \"b\": null}\n");
  auto frames = read_inferred(JsonLineToDataFrame{}, input::File{path}, options_for(DEFAULT));
  ASSERT_TRUE(frames.ok()) << frames.error().message();
  EXPECT_EQ(type_names(frames->front().second), (std::vector<std::string>{"String", "Int64"}));
  std::string numbers = folder.path("numbers.jsonl");
  // Here the texts are all numbers, and the "2.5" takes the column to Float64 although "1" alone
  // would be an integer.
  testing::write_bytes(numbers, "{\"a\": \"1\"}\n{\"a\": \"2.5\"}\n");
  auto typed = read_inferred(JsonLineToDataFrame{}, input::File{numbers}, options_for(DEFAULT));
  ASSERT_TRUE(typed.ok());
  EXPECT_EQ(type_names(typed->front().second), (std::vector<std::string>{"Float64"}));
}

}  // namespace
}  // namespace velmor::readers
