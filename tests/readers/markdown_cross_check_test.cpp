// Cross-checks of the Markdown table reader against marked: hand-written GitHub tables, each read by both, must
// give the same tables with the same cells.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "readers/markdown_reader.hpp"
#include "support/case_printer.hpp"
#include "support/shell.hpp"

namespace velmor::readers {
namespace {

namespace fs = std::filesystem;

// The label names both the test and the temporary file, so it must be unique and made of letters,
// digits and underscores.
struct Document {
  const char* label;
  const char* text;
};
using velmor::testing_support::PrintTo;

class MarkdownCrossCheck : public ::testing::TestWithParam<Document> {};

// Writes the text to a file, has a node script read it with marked and turns the JSON it prints
// into MarkdownTable values. The ASSERT macros need a void function, so problems here are recorded
// as failures and the run goes on.
std::vector<MarkdownTable> read_by_marked(const std::string& label, const std::string& text) {
  auto tool = testing_support::node_test_tool("marked");
  if (!tool.missing.empty()) ADD_FAILURE() << tool.missing;
  // The process id and the label keep test processes that run at the same time off each other's
  // files.
  fs::path file = fs::temp_directory_path() / ("velmor-marked-" + std::to_string(::getpid()) + "-" + label + ".md");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before node opens it.
  std::ofstream(file, std::ios::binary) << text;
  auto result =
      testing_support::run("MARKED_DIR=" + testing_support::shell_quote(tool.dir) + " node " +
                           testing_support::shell_quote(std::string(VELMOR_READER_SCRIPTS) + "/marked_tables.js") +
                           " " + testing_support::shell_quote(file.string()));
  // Removed before the checks below, so the early return leaves no file behind.
  fs::remove(file);
  EXPECT_EQ(result.status, 0) << result.out;
  std::vector<MarkdownTable> tables;
  // With false as the last argument a parse error gives a discarded value instead of an exception,
  // and the raw output can then be shown.
  auto json = nlohmann::json::parse(result.out, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << result.out;
  if (json.is_discarded()) return tables;
  // The braces fill headers first and rows second.
  for (const auto& t : json) tables.push_back({t["header"], t["rows"]});
  return tables;
}

TEST_P(MarkdownCrossCheck, SameTablesAsMarked) {
  std::string text = GetParam().text;
  auto ours = collect_markdown_tables(text);
  ASSERT_TRUE(ours.ok()) << ours.error().message();
  auto theirs = read_by_marked(GetParam().label, text);
  // The loop indexes both lists by the same number, so a difference in count has to end the test
  // here.
  ASSERT_EQ(ours->size(), theirs.size()) << text;
  for (std::size_t k = 0; k < theirs.size(); ++k) {
    EXPECT_EQ((*ours)[k].headers, theirs[k].headers) << "table " << k + 1;
    EXPECT_EQ((*ours)[k].rows, theirs[k].rows) << "table " << k + 1;
  }
}

// The expected cells come from marked at run time, so a new case needs just a label and a text.
// Several cases have pipes inside code: a bare one adds a cell, which can push the last cells of a
// row past the header, as in the row with p|q and 3 under two columns, where the 3 is lost.
INSTANTIATE_TEST_SUITE_P(
    Documents, MarkdownCrossCheck,
    ::testing::Values(
        Document{"escaped_pipe_in_code", "| a | b |\n|---|---|\n| `x\\|y` | 2 |\n| `a` | `b\\|` |\n| \\| | z |\n"},
        Document{"bare_pipe_in_code_splits", "| a | b | c |\n|---|---|---|\n| `p|q` | 3 |\n| `p|q|r` | s |\n"},
        Document{"split_code_beyond_the_header", "| a | b |\n|---|---|\n| `p|q` | 3 |\n"},
        Document{"double_backticks", "| a | b |\n|---|---|\n| `` a|b `` | c |\n| `` x ` y `` | z |\n"},
        Document{"code_closed_in_the_next_cell", "| a | b | c |\n|---|---|---|\n| `a | b` `c` | d |\n"},
        Document{"pipe_in_header_code", "| `h|i` |\n|---|---|\n| 1 | 2 |\n"},
        Document{"header_code_with_escaped_pipe", "| `h\\|i` | j |\n|---|---|\n| 1 | 2 |\n"},
        Document{"escaped_backslash_before_pipe", "| a | b |\n|---|---|\n| x\\\\| y |\n| `x\\\\|y` | z |\n"},
        Document{"escaped_backtick", "| a | b |\n|---|---|\n| \\`x|y` | z |\n"},
        Document{"inline_markup",
                 "| c | d |\n|---|---|\n| `co de` *em* **st** [link](http://x) ![alt](i.png) | &amp; &#65; &lt; |\n"
                 "| x<br>y | ~~t~~ http://example.com |\n"},
        Document{"short_and_long_rows", "| x | y | z |\n|---|---|---|\n| 1 |\n| 1 | 2 | 3 | 4 |\n"},
        Document{"in_a_block_quote", "> | a | b |\n> |---|---|\n> | `x|y` | z |\n"},
        Document{"in_a_list", "- item\n\n  | a | b |\n  |---|---|\n  | `x|y` | `z\\|w` |\n"},
        Document{"code_block_is_no_table", "```\n| `a|b` |\n|---|\n```\n\n~~~\n| a | b |\n|---|---|\n```x|`\n~~~\n"},
        Document{"two_tables", "| a |\n|---|\n| `1|2` |\n\nSome `text|here`.\n\n| b | c |\n|:-:|--:|\n| 3 | `4` |\n"}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace velmor::readers
