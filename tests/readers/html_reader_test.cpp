/*
 * Turns literal HTML into tables and checks the names and rows that come out, then checks the
 * parts this rests on. The table tests go through `tables` or `one` to `parse_html_tables`. The
 * selector tests work one level lower, on a parsed document whose nodes are picked by type
 * selectors. The nesting tests run the depth estimate on raw text, and further table tests confirm
 * that excessive depth or costly nested tables come back as an error.
 */
#include "readers/html_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "readers/html_nesting.hpp"

namespace velmor::readers {
namespace {

using Names = std::vector<std::string>;
using Rows = TextRows;

// A failed parse is recorded but does not stop the test: the caller gets an empty list and goes
// on.
std::vector<RowTable> tables(std::string_view html) {
  auto parsed = parse_html_tables(html);
  EXPECT_TRUE(parsed.ok());
  return parsed.ok() ? std::move(*parsed) : std::vector<RowTable>{};
}

// Falls back to an empty table, so a wrong count shows up as a failed expectation and not as an
// access past the end.
RowTable one(std::string_view html) {
  auto all = tables(html);
  EXPECT_EQ(all.size(), 1u);
  return all.empty() ? RowTable{} : std::move(all[0]);
}

// Outer blanks are trimmed from names. A `<br>` adds no text, so "a<br>b" reads "ab", while the
// blank between the two paragraphs survives as "x y".
TEST(HtmlTables, TheadGivesNamesTbodyTheData) {
  auto t =
      one("<table><thead><tr><th>  Price  </th><th>Item</th></tr></thead>"
          "<tbody><tr><td>1</td><td>a<br>b</td></tr><tr><td>&amp;</td><td><p>x</p> <p>y</p></td></tr></tbody>"
          "</table>");
  EXPECT_EQ(t.names, (Names{"Price", "Item"}));
  EXPECT_EQ(t.rows, (Rows{{"1", "ab"}, {"&", "x y"}}));
}

TEST(HtmlTables, ThCellsWithoutTheadAreData) {
  auto t = one("<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2</td></tr></table>");
  EXPECT_EQ(t.names, (Names{"column_1", "column_2"}));
  EXPECT_EQ(t.rows, (Rows{{"a", "b"}, {"1", "2"}}));
}

// Only `<th>` cells give names, so this head row becomes the first data row. The shorter row after
// it keeps its single cell and is not padded to two.
TEST(HtmlTables, TheadOfTdCellsIsData) {
  auto t = one("<table><thead><tr><td>h1</td><td>h2</td></tr></thead><tr><td>1</td></tr></table>");
  EXPECT_EQ(t.names, (Names{"column_1", "column_2"}));
  EXPECT_EQ(t.rows, (Rows{{"h1", "h2"}, {"1"}}));
}

TEST(HtmlTables, MixedTheadRowNamesByThOnly) {
  auto t = one("<table><thead><tr><th>A</th><td>skip</td><th>B</th></tr></thead><tr><td>1</td><td>2</td></tr></table>");
  EXPECT_EQ(t.names, (Names{"A", "B"}));
  EXPECT_EQ(t.rows, (Rows{{"1", "2"}}));
}

TEST(HtmlTables, AllThOfAllTheadRowsCount) {
  auto t = one("<table><thead><tr><th>a</th><th>b</th></tr><tr><th>c</th></tr></thead></table>");
  EXPECT_EQ(t.names, (Names{"a", "b", "c"}));
  EXPECT_TRUE(t.rows.empty());
}

// Blank names become "column" before duplicates are numbered, so the second and fourth cells clash
// and end as "column" and "column_2".
TEST(HtmlTables, HeaderNamesMadeUnique) {
  auto t = one("<table><thead><tr><th>Name</th><th> </th><th>Name</th><th></th></tr></thead></table>");
  EXPECT_EQ(t.names, (Names{"Name", "column", "Name_2", "column_2"}));
}

// The rows have 2, 4 and 3 cells, so four names are made up, while the third row still holds only
// three texts.
TEST(HtmlTables, RaggedRowsWithoutHeaderTakeTheWidest) {
  auto t =
      one("<table><tr><td>1</td><td>2</td></tr><tr><td>1</td><td>2</td><td>3</td><td>4</td></tr>"
          "<tr><td></td><td>  </td><td>x</td></tr></table>");
  EXPECT_EQ(t.names, (Names{"column_1", "column_2", "column_3", "column_4"}));
  EXPECT_EQ(t.rows[2], (std::vector<std::string>{"", "", "x"}));
}

// The outer table also takes in what lies below the inner one. Its own row finds two cells,
// "outin" and the nested "in", and the inner row then follows as a second row.
TEST(HtmlTables, NestedTablesBothCountOuterFirst) {
  auto all = tables("<table><tr><td>out<table><tr><td>in</td></tr></table></td></tr></table>");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].rows, (Rows{{"outin", "in"}, {"in"}}));
  EXPECT_EQ(all[1].rows, (Rows{{"in"}}));
}

TEST(HtmlTables, EmptyRowsAndNoTables) {
  auto t = one("<table><tr></tr><tr></tr></table>");
  EXPECT_TRUE(t.names.empty());
  EXPECT_TRUE(tables("<p>no tables here</p>").empty());
  EXPECT_TRUE(tables("").empty());
}

TEST(HtmlTables, MalformedMarkupIsRepaired) {
  auto t = one("<table><tr><td>a<td>b<tr><td>c</table trailing");
  EXPECT_EQ(t.rows, (Rows{{"a", "b"}, {"c"}}));
}

// Script source counts as cell text but a comment does not: "a", "s()" and " b " join and are
// trimmed to "as() b".
TEST(HtmlTables, ScriptAndCommentInsideCells) {
  auto t = one("<table><tr><td>a<!-- no --><script>s()</script><b> b </b></td></tr></table>");
  EXPECT_EQ(t.rows, (Rows{{"as() b"}}));
}

TEST(HtmlSelector, TypeDescendantAndList) {
  auto document = html::Document::parse("<div><p><span>a</span></p><span>b</span><custom-el>c</custom-el></div>");
  ASSERT_TRUE(document.ok());
  auto texts = [&](const char* selector) {
    auto s = html::Selector::parse(selector);
    EXPECT_TRUE(s.ok()) << selector;
    std::vector<std::string> out;
    // Each hit is checked in three more ways: its measured length must equal the text built from
    // it, and both forms of `matches` must accept it.
    for (auto node : document->select(document->root(), *s)) {
      out.push_back(document->text_below(node));
      EXPECT_EQ(document->text_length_below(node), out.back().size());
      EXPECT_TRUE(s->matches(node)) << selector;  // the walk up the ancestors agrees with the index
      EXPECT_TRUE(document->matches(node, *s)) << selector;
    }
    return out;
  };
  EXPECT_EQ(texts("span"), (Names{"a", "b"}));
  EXPECT_EQ(texts("p span"), (Names{"a"}));
  EXPECT_EQ(texts("DIV  span"), (Names{"a", "b"}));
  EXPECT_EQ(texts("custom-el, p"), (Names{"a", "c"}));
  // The markup has no `<html>` tag; the parser supplies the element, and selectors can name it.
  EXPECT_EQ(texts("html custom-el"), (Names{"c"}));
  EXPECT_EQ(texts("p, span"), (Names{"a", "a", "b"}));  // p, then its span, then the other span
  EXPECT_EQ(texts("body div p"), (Names{"a"}));
  EXPECT_TRUE(texts("span p").empty());
  EXPECT_FALSE(html::Selector::parse("a > b").ok());
  EXPECT_FALSE(html::Selector::parse("").ok());
  EXPECT_FALSE(html::Selector::parse("a,").ok());
}

// The scope itself is never a result, yet it still counts as an ancestor: from the inner div, "div
// b" finds the `<b>` although no other div lies below that scope.
TEST(HtmlSelector, SelectsBelowTheScopeOnly) {
  auto document = html::Document::parse("<div id=1><div id=2><b>x</b></div></div><b>y</b>");
  ASSERT_TRUE(document.ok());
  auto divs = html::Selector::parse("div");
  auto bold = html::Selector::parse("div b");
  auto all = document->select(document->root(), *divs);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(document->select(all[0], *divs).size(), 1u);
  EXPECT_TRUE(document->select(all[1], *divs).empty());
  EXPECT_EQ(document->select(all[1], *bold).size(), 1u);
  EXPECT_EQ(document->select(document->root(), *bold).size(), 1u);
}

// The opened elements are left unclosed on purpose, so each repetition of `open` adds depth around
// `inner`.
std::string nested(const char* open, int depth, const char* inner = "deep") {
  std::string html = "<table><tr><td>";
  for (int i = 0; i < depth; ++i) html += open;
  return html + inner + "</table>";
}

TEST(HtmlTables, DeepNestingIsReadWithoutRecursion) {
  auto t = one(nested("<div>", 1500));
  EXPECT_EQ(t.rows, (Rows{{"deep"}}));
}

TEST(HtmlTables, NestingTooDeepForTheParserIsRefused) {
  // Each spelling leaves elements open. A quoted ">" does not end a tag, and HTML ignores the
  // slash in `<div/>`. A div also breaks out of SVG, and `foreignObject` content is HTML again.
  for (const char* open : {"<div>", "<span class='a>b'>", "<div/>", "<svg><div/>", "<svg><foreignObject><x/>"}) {
    auto parsed = parse_html_tables(nested(open, 100000));
    ASSERT_FALSE(parsed.ok()) << open;
    EXPECT_NE(parsed.error().message().find("too deeply"), std::string::npos);
  }
}

TEST(HtmlNesting, FoundByFuzzing) {
  auto repeat = [](std::string head, const char* part, int n) {
    for (int i = 0; i < n; ++i) head += part;
    return head;
  };
  // Table cells inside SVG are foreign elements that nothing closes.
  EXPECT_GE(html::estimate_nesting(repeat("<svg>", "<tr><td>", 100)).max_depth, 200u);
  // "</" before a non-letter opens a bogus comment, so the script tag after it is real.
  EXPECT_GE(html::estimate_nesting(repeat("<p>x</<script>y>", "<div>", 100)).max_depth, 100u);
}

TEST(HtmlNesting, OrdinaryMarkupIsNotCounted) {
  std::string flat;
  // Nothing piles up here: a new paragraph, item, cell or row closes the one before, `<br>` and
  // `<img>` hold nothing, and the SVG closes itself.
  for (int i = 0; i < 20000; ++i) flat += "<p>para<li>item<td>cell<tr><br><img src=x><svg><path/></svg><!-- <div> -->";
  flat += "<script>for (;;) '<div>'</script><div></div>";
  auto estimate = html::estimate_nesting(flat);
  EXPECT_LE(estimate.max_depth, 2u);
  EXPECT_TRUE(html::check_nesting(flat).ok());
  // Many siblings deep down: the depth is fine, the work is not.
  std::string wide = "<table><tr><td>";
  // The 200,000 siblings sit under some 2,000 open elements, which makes about 400 million pairs
  // of element and ancestor.
  for (int i = 0; i < 2000; ++i) wide += "<div>";
  for (int i = 0; i < 200000; ++i) wide += "<b></b>";
  EXPECT_FALSE(html::check_nesting(wide).ok());
}

TEST(HtmlTables, QuadraticNestingIsBounded) {
  std::string html;
  // Every cell contains the text of all tables inside it. Taking each cell once, that is 1,000 ×
  // (1 + 2 + ... + 1,500), or about 1.1 billion characters from 1.5 million in the input.
  for (int i = 0; i < 1500; ++i) html += "<table><tr><td>" + std::string(1000, 'x');
  auto started = std::chrono::steady_clock::now();
  auto parsed = parse_html_tables(html);
  ASSERT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error().message().find("nested tables"), std::string::npos);
  // Refused from the measured sizes, before the texts are built.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
}  // namespace velmor::readers
