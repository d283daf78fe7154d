// Cross-checks of the spreadsheet reader against workbooks written by independent tools (SheetJS for every
// kind, openpyxl for xlsx): each tool reads its own file back, and every cell we read must hold the text of
// what it read, with the type that text infers to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "readers/excel_reader.hpp"
#include "readers/type_inference.hpp"
#include "support/case_printer.hpp"
#include "support/shell.hpp"
#include "support/value_printing.hpp"

namespace velmor::readers {
namespace {

namespace fs = std::filesystem;
using engine::TypeId;
using testing_support::run;
using testing_support::shell_quote;

// What the tool read back: its cells with their kinds (n, s, b, e, d) and display texts.
struct ToolCell {
  // Positions are absolute on the sheet and rows count from zero; compare_sheet subtracts the
  // sheet's smallest row and column to reach the frame's own indices.
  std::uint32_t row, column;
  std::string kind, text;
};
struct ToolSheet {
  std::string name;
  std::vector<ToolCell> cells;
};

enum class Tool { SheetJs, OpenPyXl };

struct CrossCase {
  // Serves as the test's name and as part of its temporary directory, so it must be unique and
  // hold only letters, digits and underscores, as GoogleTest requires of names.
  const char* label;
  Tool tool;
  const char* kind;     // xlsx, xlsm, xlsb, xls, ods
  const char* strings;  // sst or inline (SheetJS)
};
using velmor::testing_support::PrintTo;

class WorkbookCrossCheck : public ::testing::TestWithParam<CrossCase> {
protected:
  void SetUp() override {
    // The process id and the label keep test processes and cases that run at the same time out of
    // each other's directories, which TearDown removes whole.
    tmp_ = fs::temp_directory_path() / ("velmor-workbook-cross-" + std::to_string(::getpid()) + "-" + GetParam().label);
    fs::create_directories(tmp_);
  }
  void TearDown() override { fs::remove_all(tmp_); }

  // Has the tool write its workbook to `path` and returns what it read back.
  std::vector<ToolSheet> written_by_tool(const std::string& path) {
    const auto& c = GetParam();
    std::string scripts = VELMOR_READER_SCRIPTS;
    std::string command;
    if (c.tool == Tool::SheetJs) {
      auto tool = testing_support::node_test_tool("xlsx");
      // ASSERT macros cannot be used in a function that returns a value, so a missing tool is
      // recorded as a failure and the run goes on to fail at the checks below.
      if (!tool.missing.empty()) ADD_FAILURE() << tool.missing;
      // TZ=UTC pins the time zone of the node process, so the texts it gives for dates do not
      // depend on the machine's settings.
      command = "TZ=UTC SHEETJS_DIR=" + shell_quote(tool.dir) + " node " +
                shell_quote(scripts + "/sheetjs_workbook.js") + " " + c.kind + " " + c.strings + " ";
    } else {
      if (run("/usr/bin/python3 -c 'import openpyxl'").status != 0)
        ADD_FAILURE() << "python3-openpyxl is not installed: run scripts/setup --test-tools";
      command = "/usr/bin/python3 " + shell_quote(scripts + "/openpyxl_workbook.py") + " ";
    }
    auto result = run(command + shell_quote(path));
    EXPECT_EQ(result.status, 0) << result.out;
    std::vector<ToolSheet> sheets;
    // With exceptions turned off, malformed output gives a discarded value instead of a throw. The
    // empty list returned for it then stops the test at its first assertion.
    auto json = nlohmann::json::parse(result.out, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << result.out;
    if (json.is_discarded()) return sheets;
    for (const auto& s : json) {
      ToolSheet sheet{s["name"], {}};
      // A cell arrives as an array in the order of ToolCell's members: row, column, kind, text.
      for (const auto& cell : s["cells"]) sheet.cells.push_back({cell[0], cell[1], cell[2], cell[3]});
      sheets.push_back(std::move(sheet));
    }
    return sheets;
  }

  fs::path tmp_;
};

struct Range {
  // Starts inverted, so that the first cell sets all four bounds. Cells at (2,1) and (4,3) give
  // top 2, left 1, bottom 4 and right 3.
  std::uint32_t top = UINT32_MAX, left = UINT32_MAX, bottom = 0, right = 0;
};
Range range_of(const ToolSheet& sheet) {
  Range r;
  for (const auto& c : sheet.cells) {
    r.top = std::min(r.top, c.row), r.bottom = std::max(r.bottom, c.row);
    r.left = std::min(r.left, c.column), r.right = std::max(r.right, c.column);
  }
  return r;
}

// The type a column of the tool's cells must infer to with integers, floats and booleans enabled.
TypeId expected_type(const std::vector<const ToolCell*>& column) {
  if (column.empty()) return TypeId::Null;
  auto all = [&](auto pred) { return std::all_of(column.begin(), column.end(), pred); };
  if (all([](const ToolCell* c) { return c->kind == "b"; })) return TypeId::Boolean;
  // A column that mixes numbers and booleans passes neither test and is expected as String, as is
  // one holding a single error, date or text.
  if (!all([](const ToolCell* c) { return c->kind == "n"; })) return TypeId::String;
  // One decimal point anywhere turns the whole column to floats: "1" and "2.5" give Float64, "1"
  // and "2" give Int64.
  bool integers = all([](const ToolCell* c) { return c->text.find('.') == std::string::npos; });
  return integers ? TypeId::Int64 : TypeId::Float64;
}

// The typed value must be the tool's value: integers and floats exactly, booleans, texts byte for byte.
void expect_typed(const engine::Value& v, TypeId type, const ToolCell& cell, const std::string& where) {
  using engine::Value;
  switch (type) {
    case TypeId::Int64: EXPECT_EQ(v, Value::int64(std::stoll(cell.text))) << where << " " << cell.text; break;
    case TypeId::Float64:
      // The comparison has no tolerance: the reader must arrive at the same double that strtod
      // parses from the tool's text.
      EXPECT_EQ(v, Value::float64(std::strtod(cell.text.c_str(), nullptr))) << where << " " << cell.text;
      break;
    case TypeId::Boolean: EXPECT_EQ(v, Value::boolean(cell.text == "true")) << where << " " << cell.text; break;
    // Only String arrives here, because a column expected as Null has no cells and this function
    // is called just for cells the tool reported.
    default: EXPECT_EQ(v, Value::string(cell.text)) << where;
  }
}

// Checks a frame against the smallest rectangle that holds the tool's cells. With typed false,
// each column with cells must be String whatever the kinds of its cells; with typed true,
// expected_type decides. A failed assertion leaves only this function, so the caller goes on with
// its next step.
void compare_sheet(const ToolSheet& tool, const engine::Frame& frame, bool typed) {
  Range r = range_of(tool);
  // Both bounds are inclusive, hence the 1: columns 1 to 3 make a width of 3.
  std::size_t width = r.right - r.left + 1, height = r.bottom - r.top + 1;
  ASSERT_EQ(frame.width(), width) << tool.name;
  ASSERT_EQ(frame.height(), height) << tool.name;
  std::map<std::pair<std::uint32_t, std::uint32_t>, const ToolCell*> at;
  std::vector<std::vector<const ToolCell*>> columns(width);
  for (const auto& c : tool.cells) {
    // The map and the column lists point into tool.cells, which stays unchanged while they are in
    // use.
    at[{c.row - r.top, c.column - r.left}] = &c;
    columns[c.column - r.left].push_back(&c);
  }
  auto rows = frame.row_window(0, height);
  ASSERT_TRUE(rows.ok());
  for (std::size_t j = 0; j < width; ++j) {
    // Column names follow the position on the sheet, not in the frame, so a table that starts
    // further right keeps the letters it has there.
    std::string letters = spreadsheet_column_name(r.left + j);
    EXPECT_EQ(frame.column_names()[j], letters) << tool.name;
    TypeId want = typed ? expected_type(columns[j]) : (columns[j].empty() ? TypeId::Null : TypeId::String);
    EXPECT_EQ(frame.schema()[j].dtype.name(), engine::DataType(want).name()) << tool.name << " column " << letters;
    for (std::size_t i = 0; i < height; ++i) {
      const engine::Value& v = (*rows)[i][j];
      // Gives failures a spreadsheet address; the 1 turns the zero-based row into the sheet's
      // numbering, so top 2 and i 0 name row 3.
      std::string where = tool.name + "!" + letters + std::to_string(r.top + i + 1);
      auto found = at.find({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
      if (found == at.end()) {
        // A position inside the rectangle that the tool did not report must be null in both modes,
        // not an empty text.
        EXPECT_TRUE(v.is_null()) << where;
      } else if (typed) {
        expect_typed(v, want, *found->second, where);
      } else {
        EXPECT_FALSE(v.is_null()) << where;
        EXPECT_EQ(v.as_string(), found->second->text) << where;
      }
    }
  }
}

// Each sheet is compared twice: first as the reader delivers it, with texts only, then after type
// inference. A wrong text thus shows up apart from a wrongly inferred type.
TEST_P(WorkbookCrossCheck, EveryCellAsTheToolReadsIt) {
  std::string path = (tmp_ / (std::string("book.") + GetParam().kind)).string();
  auto tool = written_by_tool(path);
  ASSERT_FALSE(tool.empty());
  auto frames = ExcelToDataFrames{}.read(input::File{path});
  ASSERT_TRUE(frames.ok()) << frames.error().message();

  // xls and ods sheets come in byte order of their names, the others in workbook order.
  std::string kind = GetParam().kind;
  // The tool lists its sheets in workbook order, so its list is brought into the reader's order
  // before the two are paired by index. Comparing std::string goes by bytes: "B" comes before "a".
  if (kind == "xls" || kind == "ods")
    std::stable_sort(tool.begin(), tool.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(frames->size(), tool.size());
  for (std::size_t k = 0; k < tool.size(); ++k) {
    SCOPED_TRACE(tool[k].name);
    ASSERT_EQ((*frames)[k].first, tool[k].name);
    compare_sheet(tool[k], (*frames)[k].second, false);
    engine::Frame typed = (*frames)[k].second;
    TypeInference inference;
    inference.int_type = engine::DataType(TypeId::Int64);
    inference.float_type = engine::DataType(TypeId::Float64);
    inference.boolean_texts = std::pair<std::string, std::string>("true", "false");
    // Inference changes the frame it is given, and these settings must match the assumptions of
    // expected_type: Int64, Float64, and exactly "true" and "false" for booleans.
    infer_frame_types(inference, typed);
    compare_sheet(tool[k], typed, true);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, WorkbookCrossCheck,
                         ::testing::Values(CrossCase{"sheetjs_xlsx_shared_strings", Tool::SheetJs, "xlsx", "sst"},
                                           CrossCase{"sheetjs_xlsx_inline_strings", Tool::SheetJs, "xlsx", "inline"},
                                           CrossCase{"sheetjs_xlsm", Tool::SheetJs, "xlsm", "sst"},
                                           CrossCase{"sheetjs_xlsb_shared_strings", Tool::SheetJs, "xlsb", "sst"},
                                           CrossCase{"sheetjs_xlsb_inline_strings", Tool::SheetJs, "xlsb", "inline"},
                                           CrossCase{"sheetjs_xls_shared_strings", Tool::SheetJs, "xls", "sst"},
                                           CrossCase{"sheetjs_xls_labels", Tool::SheetJs, "xls", "inline"},
                                           CrossCase{"sheetjs_ods", Tool::SheetJs, "ods", "sst"},
                                           CrossCase{"openpyxl_xlsx", Tool::OpenPyXl, "xlsx", ""}),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace velmor::readers
