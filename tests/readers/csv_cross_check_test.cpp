// The CSV reader against files written by independent tools: Python's csv module (multi-line cells, CR LF and
// other line ends, every quoting style) and the csv-spectrum collection, each file with the values another
// parser reads from it. Compared cell by cell, value and type.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "reader_fixtures.hpp"
#include "readers/csv_reader.hpp"
#include "readers/type_inference.hpp"
#include "support/case_printer.hpp"
#include "support/shell.hpp"

namespace velmor::readers {
namespace {

using velmor::testing_support::PrintTo;
using json = nlohmann::ordered_json;
using testing::cells;
using testing::type_names;
using Rows = std::vector<std::vector<std::string>>;

// ---- Python's csv module -------------------------------------------------------------------------------------

// Writes one file per dialect with Python's csv writer, and prints, as JSON, what Python's csv reader reads back
// from each (the same rows, read by an independent parser).
const char* PYTHON_WRITER = R"(
import csv, json, sys
folder = sys.argv[1]
rows = [
    ["id", "text", "note", "num"],
    ["1", "line one\nline two", "plain", "3.5"],
    ["2", "crlf\r\ninside", "a,b;c", "-7"],
    ["3", "cr\ronly", 'say "hi"', "0"],
    ["4", "", "  spaced  ", "1e3"],
    ["5", "ünïcødé ✓", "'single'", "12"],
    ["6", '"starts quoted', "ends in a break\n", "x"],
]
dialects = {
    "excel": dict(),
    "unix": dict(dialect="unix"),
    "semicolon": dict(delimiter=";", lineterminator="\n"),
    "tab": dict(dialect="excel-tab"),
    "single_quote_cr": dict(quotechar="'", lineterminator="\r"),
    "nonnumeric": dict(quoting=csv.QUOTE_NONNUMERIC, lineterminator="\n"),
}
# Python quotes a cell for the characters of its line terminator only: a lone CR in an LF file would stand
# unquoted, a line break of another kind. Cells with a break get CR LF, which every terminator quotes.
def crlf(cell):
    return cell.replace("\r\n", "\n").replace("\r", "\n").replace("\n", "\r\n")
read_back = {}
for name, options in dialects.items():
    path = f"{folder}/{name}.csv"
    written = rows
    if len(options.get("lineterminator", "\r\n")) == 1:
        written = [[crlf(c) for c in r] for r in rows]
    if name == "nonnumeric":
        written = [[c or "-" for c in r] for r in written]
    with open(path, "w", newline="", encoding="utf-8") as f:
        csv.writer(f, **options).writerows(written)
    reading = {k: v for k, v in options.items() if k != "quoting"}
    with open(path, newline="", encoding="utf-8") as f:
        read_back[name] = list(csv.reader(f, **reading))
print(json.dumps(read_back))
)";

struct PythonDialect {
  const char* name;
  char32_t separator;
  char32_t quote;
  bool quotes_every_field;  // else an empty field is written unquoted, which we read as null
};

class PythonCsv : public ::testing::Test {
protected:
  void SetUp() override {
    auto out = testing_support::run("python3 -c " + testing_support::shell_quote(PYTHON_WRITER) + " " +
                                    testing_support::shell_quote(folder_.root().string()));
    ASSERT_EQ(out.status, 0) << out.out;
    read_back_ = json::parse(out.out);
  }
  testing::TempFolder folder_;
  json read_back_;
};

TEST_F(PythonCsv, EveryDialectReadsAsPythonReadsIt) {
  for (const auto& d :
       {PythonDialect{"excel", U',', U'"', false}, PythonDialect{"unix", U',', U'"', true},
        PythonDialect{"semicolon", U';', U'"', false}, PythonDialect{"tab", U'\t', U'"', false},
        PythonDialect{"single_quote_cr", U',', U'\'', false}, PythonDialect{"nonnumeric", U',', U'"', false}}) {
    Rows expected;
    for (const auto& row : read_back_[d.name]) {
      std::vector<std::string> line;
      for (const auto& cell : row) {
        auto text = cell.get<std::string>();
        line.push_back(text.empty() && !d.quotes_every_field ? "~" : text);
      }
      expected.push_back(line);
    }
    ASSERT_EQ(expected.size(), 7u) << d.name;
    for (bool no_header : {false, true}) {
      CsvToDataFrame config;
      config.separator_char = d.separator;
      config.quote_char = d.quote;
      config.no_header = no_header;
      auto r = config.read(input::File{folder_.path(std::string(d.name) + ".csv")});
      ASSERT_TRUE(r.ok()) << d.name << ": " << r.error().message();
      const auto& frame = r->front().second;
      Rows want(expected.begin() + (no_header ? 0 : 1), expected.end());
      EXPECT_EQ(cells(frame), want) << d.name << (no_header ? " without header" : "");
      EXPECT_EQ(type_names(frame), std::vector<std::string>(4, "String")) << d.name;
      if (!no_header) {
        EXPECT_EQ(frame.column_names(), expected[0]) << d.name;
      }
    }
  }
}

// ---- csv-spectrum --------------------------------------------------------------------------------------------

struct SpectrumFile {
  const char* name;
  // The types after the default inference (int and float), where a column is not text.
  std::map<std::string, std::string> inferred;
  // Cells where the collection's JSON does not hold what its CSV file holds: column, row, the CSV's text.
  std::vector<std::tuple<std::string, std::size_t, std::string>> json_faults = {};
};

const SpectrumFile SPECTRUM[] = {
    // The zip code's leading zero goes with the integer type: the inference's rule, every text an integer.
    {"comma_in_quotes", {{"zip", "Int64"}}},
    // Quoted empty fields are empty texts, not nulls, so the columns stay text.
    {"empty", {{"a", "Int64"}}},
    {"empty_crlf", {{"a", "Int64"}}},
    {"escaped_quotes", {{"a", "Int64"}}},
    {"json", {{"key", "Int64"}}},
    {"location_coordinates", {{"Contact Phone Number", "Int64"}}, {{"Contact Phone Number", 0, "2095257564"}}},
    {"newlines", {{"b", "Int64"}, {"c", "Int64"}}},
    {"newlines_crlf", {{"b", "Int64"}, {"c", "Int64"}}},
    {"quotes_and_newlines", {{"a", "Int64"}}},
    {"simple", {{"a", "Int64"}, {"b", "Int64"}, {"c", "Int64"}}},
    {"simple_crlf", {{"a", "Int64"}, {"b", "Int64"}, {"c", "Int64"}}},
    {"utf8", {{"a", "Int64"}, {"b", "Int64"}}},
};

class CsvSpectrum : public ::testing::TestWithParam<SpectrumFile> {
protected:
  void SetUp() override {
    auto tool = testing_support::node_test_tool("csv-spectrum");
    ASSERT_TRUE(tool.missing.empty()) << tool.missing;
    folder_ = tool.dir + "/node_modules/csv-spectrum";
  }
  std::string folder_;
};

TEST_P(CsvSpectrum, ReadsWhatTheCollectionExpects) {
  const auto& file = GetParam();
  auto expected = json::parse(testing::read_bytes(folder_ + "/json/" + file.name + ".json"));
  if (!expected.is_array()) expected = json::array({expected});
  std::vector<std::string> names;
  for (const auto& [key, value] : expected[0].items()) names.push_back(key);
  Rows rows;
  for (const auto& object : expected) {
    std::vector<std::string> row;
    for (const auto& name : names) row.push_back(object.at(name).get<std::string>());
    rows.push_back(row);
  }
  for (const auto& [column, row, text] : file.json_faults) {
    auto at = std::find(names.begin(), names.end(), column) - names.begin();
    rows[row][static_cast<std::size_t>(at)] = text;
  }

  auto read = CsvToDataFrame{}.read(input::File{folder_ + "/csvs/" + file.name + ".csv"});
  ASSERT_TRUE(read.ok()) << read.error().message();
  auto frame = read->front().second;
  EXPECT_EQ(frame.column_names(), names);
  EXPECT_EQ(type_names(frame), std::vector<std::string>(names.size(), "String"));
  EXPECT_EQ(cells(frame), rows);

  // Typed as at start-up: integers are the numbers their texts write.
  infer_frame_types(type_inference_from_options({}), frame);
  std::vector<std::string> types;
  for (const auto& name : names) types.push_back(file.inferred.count(name) ? file.inferred.at(name) : "String");
  EXPECT_EQ(type_names(frame), types);
  Rows typed = rows;
  for (auto& row : typed)
    for (std::size_t c = 0; c < names.size(); ++c)
      if (types[c] == "Int64") row[c] = std::to_string(std::stoll(row[c]));
  EXPECT_EQ(cells(frame), typed);
}

INSTANTIATE_TEST_SUITE_P(Files, CsvSpectrum, ::testing::ValuesIn(SPECTRUM),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(CsvSpectrumCollection, EveryFileIsChecked) {
  auto tool = testing_support::node_test_tool("csv-spectrum");
  ASSERT_TRUE(tool.missing.empty()) << tool.missing;
  std::set<std::string> files, checked;
  for (const auto& entry : std::filesystem::directory_iterator(tool.dir + "/node_modules/csv-spectrum/csvs"))
    files.insert(entry.path().stem().string());
  for (const auto& file : SPECTRUM) checked.insert(file.name);
  EXPECT_EQ(files, checked);
}

}  // namespace
}  // namespace velmor::readers
