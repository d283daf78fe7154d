/*
 * Checks SQL completion from a text and a cursor to the names offered. locate_word cuts out the
 * unfinished word, extract_context judges from the statement before it what may follow, and
 * completion_request joins the two steps behind a prefix. sql_suggestions then filters keywords,
 * table names or columns by that word. The tables come from a reader function, so the tests can
 * also count how often the catalogue is read.
 */
#include "sql_completion/extraction.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_printer.hpp"

namespace velmor::sql_completion {
namespace {

using velmor::testing_support::PrintTo;
using Kind = CompletionContext::Kind;

constexpr const char* query_popup = "";
constexpr const char* select_input = "SELECT ";
// A prefix completes what an input field leaves out: "a" typed here is judged as "SELECT * FROM _
// WHERE a", so columns are offered instead of keywords. The table _ stands for the current view.
constexpr const char* filter_input = "SELECT * FROM _ WHERE ";
constexpr const char* order_input = "SELECT * FROM _ ORDER BY ";

// The names are picked to collide: "orders" and "Orgs" differ in case but share a start, "o"
// equals a word typed in the cases, and "s.t" holds a period itself. The Greek column tests
// lower-casing, where a sigma at the end of a word has a form of its own.
CompletionCatalogue catalogue() {
  return {{
      {"orders", {"id", "order_date", "Customer", "amount_total"}},
      {"Orgs", {"id"}},
      {"people", {"id", "name", "ΟΔΟΣΤΡΩΜΑ"}},
      {"o", {"x"}},
      {"s.t", {"col", "c2", "d"}},
  }};
}

// Overlaps with the catalogue on purpose: "amount_total" is also a column of orders and must be
// offered once, while "Name" and the "name" of people differ in case and both stay, the frame's
// first.
const std::vector<std::string> frame_columns = {"a",     "A",    "Amount",     "amount_total",
                                                "bravo", "Name", "first name", "ärger"};

// Repeats are found by exact comparison. After the frame's b and a, t1 adds only c and t2 adds d
// and B; B stays because it differs from b in case. A null frame leaves the tables' columns alone,
// in table order.
TEST(ColumnList, FrameFirstThenTablesWithoutRepeats) {
  std::vector<std::string> frame = {"b", "a"};
  CompletionCatalogue tables{{{"t1", {"a", "c"}}, {"t2", {"c", "d", "B"}}}};
  EXPECT_EQ(build_column_list(&frame, tables), (std::vector<std::string>{"b", "a", "c", "d", "B"}));
  EXPECT_EQ(build_column_list(nullptr, tables), (std::vector<std::string>{"a", "c", "d", "B"}));
  EXPECT_TRUE(build_column_list(nullptr, {}).empty());
}

// Table lookup needs the whole name in its exact case, unlike the matching of typed words, which
// ignores case and accepts a beginning.
TEST(Catalogue, FindComparesNamesExactly) {
  CompletionCatalogue c = catalogue();
  ASSERT_NE(c.find("orders"), nullptr);
  EXPECT_EQ(c.find("orders")->columns.size(), 4u);
  EXPECT_EQ(c.find("ORDERS"), nullptr);
  EXPECT_EQ(c.find("order"), nullptr);
}

struct WordCase {
  const char* name;
  std::string text;
  // Counts characters, as does char_count, while start counts bytes. In "é,üb" the cursor 4 is the
  // end of the text, and the word starts at byte 3 because é takes two bytes.
  std::size_t cursor;
  std::string word;
  std::size_t start;
  std::size_t char_count;
};

class LocateWordTest : public testing::TestWithParam<WordCase> {};

// The word reaches from the last delimiter up to the cursor, and text after the cursor is left
// out: "ab xy" with cursor 2 gives "ab". A cursor beyond the end counts as the end. A delimiter
// right before the cursor gives an empty word that starts at the cursor.
TEST_P(LocateWordTest, Word) {
  WordAtCursor w = locate_word(GetParam().text, GetParam().cursor);
  EXPECT_EQ(w.word, GetParam().word);
  EXPECT_EQ(w.start, GetParam().start);
  EXPECT_EQ(w.char_count, GetParam().char_count);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Words, LocateWordTest, testing::Values(
    WordCase{"whole_text", "abc", 3, "abc", 0, 3},
    WordCase{"cursor_in_the_middle", "ab xy", 2, "ab", 0, 2},
    WordCase{"after_white_space", "SELECT na", 9, "na", 7, 2},
    WordCase{"after_a_period", "t1.c", 4, "c", 3, 1},
    WordCase{"after_a_parenthesis", "f(x", 3, "x", 2, 1},
    WordCase{"after_an_apostrophe", "SELECT 'ab", 10, "ab", 8, 2},
    WordCase{"after_a_comparison", "a>=b", 4, "b", 3, 1},
    WordCase{"star_is_no_delimiter", "a*b", 3, "a*b", 0, 3},
    WordCase{"empty_at_a_delimiter", "a,", 2, "", 2, 0},
    WordCase{"characters_not_bytes", "é,üb", 4, "üb", 3, 2},
    WordCase{"unicode_white_space", "a\u3000bc", 4, "bc", 4, 2},
    WordCase{"cursor_beyond_the_end", "ab", 9, "ab", 0, 2},
    WordCase{"empty_text", "", 0, "", 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

struct CompletionCase {
  const char* name;
  const char* prefix;
  std::string text;
  CompletionContext context;
  // An empty word gets no offers even where the context is known: "SELECT a," is judged as
  // columns, yet the list is empty. Names equal to the typed word, ignoring case, are left out
  // too, so "amount" offers amount_total but not Amount.
  std::vector<std::string> offered;
  std::size_t cursor = std::string::npos;  // npos: at the end
};

// Runs one text through both entry points, so that a wrong context can be told from wrong
// filtering. For "SELECT s.t.c" the context must name table "s.t", and the word "c" must then pick
// col and c2 but not d.
class CompletionTest : public testing::TestWithParam<CompletionCase> {};

TEST_P(CompletionTest, ContextAndCandidates) {
  const CompletionCase& c = GetParam();
  // The size in bytes is never less than the number of characters, so this cursor lies past the
  // end even for texts beyond ASCII, and such cases also exercise the limit at the end.
  std::size_t cursor = c.cursor == std::string::npos ? c.text.size() + 100 : c.cursor;
  std::vector<std::string> list = build_column_list(&frame_columns, catalogue());
  // The merged list serves plain column contexts, while the frame's own columns are passed as well
  // because "_.n" must offer those of the current view alone.
  CompletionSources sources{c.prefix, list, &frame_columns, [] { return catalogue(); }};
  CompletionRequest request = completion_request(c.text, cursor, c.prefix);
  EXPECT_EQ(request.context.kind, c.context.kind);
  EXPECT_EQ(request.context.table, c.context.table);
  EXPECT_EQ(sql_suggestions(c.text, cursor, sources), c.offered);
}

const CompletionContext columns{Kind::Columns, {}};
const CompletionContext tables{Kind::Tables, {}};
const CompletionContext keywords{Kind::Keywords, {}};
const CompletionContext nothing{Kind::Nothing, {}};
// The table is expected as it was typed, whether or not it exists: "SELECT nope.i" still gives
// this context, and only the later lookup finds nothing to offer.
CompletionContext columns_of(std::string t) { return {Kind::TableColumns, std::move(t)}; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CompletionTest, testing::Values(
    CompletionCase{"keyword_at_the_start", query_popup, "sel", keywords, {"SELECT"}},
    CompletionCase{"keywords_after_white_space_only", query_popup, "   s", keywords, {"SELECT", "SHOW"}},
    CompletionCase{"tables_after_from", query_popup, "SELECT * FROM o", tables, {"orders", "Orgs"}},
    CompletionCase{"tables_after_lower_case_from", query_popup, "select * from p", tables, {"people"}},
    CompletionCase{"tables_after_join", query_popup, "SELECT * FROM orders JOIN p", tables, {"people"}},
    CompletionCase{"tables_after_into", query_popup, "INSERT INTO p", tables, {"people"}},
    CompletionCase{"tables_after_a_comma_in_from", query_popup, "SELECT * FROM orders, p", tables, {"people"}},
    CompletionCase{"filter_columns_from_the_prefix", filter_input, "a", columns, {"Amount", "amount_total"}},
    CompletionCase{"keywords_after_an_identifier", filter_input, "name li", keywords, {"LIKE", "LIMIT"}},
    CompletionCase{"nothing_after_as", select_input, "x AS y", nothing, {}},
    CompletionCase{"nothing_after_an_alias", select_input, "x AS a b", nothing, {}},
    CompletionCase{"columns_after_a_comma_in_select", select_input, "a, b", columns, {"bravo"}},
    CompletionCase{"columns_after_a_comma_in_order_by", order_input, "a DESC, b", columns, {"bravo"}},
    CompletionCase{"columns_of_a_table", query_popup, "SELECT * FROM orders JOIN people ON orders.c",
                   columns_of("orders"), {"Customer"}},
    CompletionCase{"columns_of_a_table_empty_word", query_popup, "SELECT * FROM orders JOIN people ON orders.",
                   columns_of("orders"), {}},
    CompletionCase{"columns_of_a_dotted_table", query_popup, "SELECT s.t.c", columns_of("s.t"), {"col", "c2"}},
    CompletionCase{"columns_of_the_current_view", filter_input, "_.n", columns_of("_"), {"Name"}},
    CompletionCase{"table_names_are_case_sensitive", query_popup, "SELECT ORDERS.i", columns_of("ORDERS"), {}},
    CompletionCase{"unknown_table", query_popup, "SELECT nope.i", columns_of("nope"), {}},
    CompletionCase{"period_after_a_quoted_name", query_popup, "SELECT \"first name\".f", nothing, {}},
    CompletionCase{"unterminated_string", query_popup, "SELECT 'am", columns, {"Amount", "amount_total"}},
    CompletionCase{"columns_after_a_comparison", query_popup, "SELECT * FROM orders WHERE id = a", columns,
                   {"Amount", "amount_total"}},
    CompletionCase{"columns_after_not_equal", query_popup, "SELECT * FROM orders WHERE id != a", columns,
                   {"Amount", "amount_total"}},
    CompletionCase{"columns_after_less_or_equal", query_popup, "SELECT * FROM orders WHERE id <= a", columns,
                   {"Amount", "amount_total"}},
    CompletionCase{"nothing_after_double_equals", query_popup, "SELECT * FROM orders WHERE id == a", nothing, {}},
    CompletionCase{"nothing_after_arithmetic", query_popup, "SELECT id + a", nothing, {}},
    CompletionCase{"columns_after_a_parenthesis", query_popup, "SELECT count(a", columns, {"Amount", "amount_total"}},
    CompletionCase{"columns_after_and", query_popup, "SELECT * FROM t WHERE a = 1 AND a", columns,
                   {"Amount", "amount_total"}},
    CompletionCase{"columns_after_set", query_popup, "UPDATE people SET n", columns, {"Name", "name"}},
    CompletionCase{"columns_after_group_by", query_popup, "SELECT a FROM t GROUP BY b", columns, {"bravo"}},
    CompletionCase{"nothing_after_other_by", query_popup, "SELECT a FROM t PARTITION BY b", nothing, {}},
    CompletionCase{"nothing_after_group", query_popup, "SELECT a FROM t GROUP b", nothing, {}},
    CompletionCase{"nothing_after_limit", query_popup, "SELECT a FROM t LIMIT a", nothing, {}},
    CompletionCase{"nothing_after_a_number", query_popup, "SELECT 1 a", nothing, {}},
    CompletionCase{"nothing_after_a_semicolon", query_popup, "SELECT 1; s", nothing, {}},
    CompletionCase{"nothing_right_after_a_quoted_name", query_popup, "SELECT \"first name\"f", nothing, {}},
    CompletionCase{"keywords_after_a_quoted_name", query_popup, "SELECT \"first name\" f", keywords, {"FROM", "FULL"}},
    CompletionCase{"quoted_keyword_is_an_identifier", query_popup, "SELECT \"from\" f", keywords, {"FROM", "FULL"}},
    CompletionCase{"comments_are_passed_over", query_popup, "SELECT a -- note\n f", keywords, {"FROM", "FULL"}},
    CompletionCase{"comma_without_a_listing_keyword", query_popup, "a, b", nothing, {}},
    CompletionCase{"comma_first", query_popup, ", b", nothing, {}},
    CompletionCase{"column_typed_completely_is_not_offered", select_input, "amount", columns, {"amount_total"}},
    CompletionCase{"names_with_spaces", select_input, "fir", columns, {"first name"}},
    CompletionCase{"lower_case_beyond_ascii", select_input, "ÄR", columns, {"ärger"}},
    CompletionCase{"final_sigma_of_a_typed_prefix", select_input, "ΟΔΟΣ", columns, {"ΟΔΟΣΤΡΩΜΑ"}},
    CompletionCase{"empty_word_after_white_space", query_popup, "SELECT a ", keywords, {}},
    CompletionCase{"empty_word_after_a_delimiter", query_popup, "SELECT a,", columns, {}},
    CompletionCase{"empty_input", query_popup, "", nothing, {}},
    CompletionCase{"cursor_in_the_middle", query_popup, "SELECT na FROM orders", columns, {"Name", "name"}, 9}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

TEST(Completion, CurrentViewWithoutAFrameIsLookedUpInTheCatalogue) {
  std::vector<std::string> list = build_column_list(nullptr, catalogue());
  // With a null frame, _ is looked up like any other table name. The catalogue has no such table
  // at first, so the first check expects no offers.
  CompletionSources sources{filter_input, list, nullptr, [] { return catalogue(); }};
  EXPECT_TRUE(sql_suggestions("_.n", 3, sources).empty());

  CompletionCatalogue with_view = catalogue();
  with_view.tables.push_back({"_", {"n_registered"}});
  // The reader is replaced in the same sources, so the changed result can come only from the table
  // _ that was added to the catalogue.
  sources.read_catalogue = [&] { return with_view; };
  EXPECT_EQ(sql_suggestions("_.n", 3, sources), std::vector<std::string>{"n_registered"});
}

// The catalogue is read (and so locked) only for the names of tables and the columns of a named table.
TEST(Completion, ReadsTheCatalogueOnlyWhenNeeded) {
  int reads = 0;
  std::vector<std::string> list = build_column_list(&frame_columns, catalogue());
  // The counter sits inside the reader, so it sees each read that sql_suggestions makes, however
  // it gets there.
  CompletionSources sources{query_popup, list, &frame_columns, [&] {
                              ++reads;
                              return catalogue();
                            }};
  struct Probe {
    std::string text;
    int reads;
  };
  // The first two need only keywords and the merged list, and _.a is answered from the frame. The
  // next two would concern tables, but their empty word has nothing to complete. Only the last two
  // have both a word and a need for the catalogue.
  for (const Probe& p : {Probe{"sel", 0}, Probe{"SELECT a", 0}, Probe{"SELECT _.a", 0}, Probe{"SELECT * FROM ", 0},
                         Probe{"SELECT orders.", 0}, Probe{"SELECT * FROM o", 1}, Probe{"SELECT orders.i", 1}}) {
    reads = 0;
    CompletionRequest request = completion_request(p.text, p.text.size(), query_popup);
    // reads_catalogue answers from the request alone, before any read, and its answer must agree
    // with what sql_suggestions really does for the same text. A change to one of them has to be
    // carried over to the other.
    EXPECT_EQ(reads_catalogue(request, true), p.reads == 1) << p.text;
    (void)sql_suggestions(p.text, p.text.size(), sources);
    EXPECT_EQ(reads, p.reads) << p.text;
  }
}

// The context here is still one for table names, but without a reader there is nothing to take
// them from. The empty function must not be called; the result is an empty list.
TEST(Completion, NoReaderMeansNoTables) {
  std::vector<std::string> list;
  CompletionSources sources{query_popup, list, nullptr, nullptr};
  EXPECT_TRUE(sql_suggestions("SELECT * FROM o", 15, sources).empty());
}

// Takes the statement before the word and the word apart. With no statement, the word decides
// between nothing and keywords. White space may follow the period of "t1." but not come before it,
// and a period after anything but a name gives nothing.
TEST(Completion, ExtractContextOfAStatementAndWord) {
  EXPECT_EQ(extract_context("", "").kind, Kind::Nothing);
  EXPECT_EQ(extract_context("", "s").kind, Kind::Keywords);
  EXPECT_EQ(extract_context(" \t", "s").kind, Kind::Keywords);
  EXPECT_EQ(extract_context("SELECT t1. ", "c"), columns_of("t1"));
  EXPECT_EQ(extract_context("SELECT t1 .", "c").kind, Kind::Nothing);
  EXPECT_EQ(extract_context("SELECT (.", "c").kind, Kind::Nothing);
}

// Matches follow the order of the input, not the alphabet, and case is ignored. The typed word
// "bet" removes both "Bet" and "bet", since neither would add a letter, while "bE" keeps them.
TEST(Completion, NamesCompletingKeepTheirOrder) {
  std::vector<std::string> names = {"beta", "Bet", "alpha", "BETA_2", "bet"};
  EXPECT_EQ(names_completing(names, "bE"), (std::vector<std::string>{"beta", "Bet", "BETA_2", "bet"}));
  EXPECT_EQ(names_completing(names, "bet"), (std::vector<std::string>{"beta", "BETA_2"}));
  EXPECT_EQ(names_completing(completion_keywords, "wh"), (std::vector<std::string>{"WHEN", "WHERE"}));
}

// Adding or removing a keyword changes the size and so means changing this test too; cases that
// expect exact keyword offers, such as SELECT and SHOW for "s", may change with it.
TEST(Completion, KeywordListIsFixed) {
  EXPECT_EQ(completion_keywords.size(), 41u);
  EXPECT_EQ(completion_keywords.front(), "AS");
  EXPECT_EQ(completion_keywords.back(), "WITH");
}

}  // namespace
}  // namespace velmor::sql_completion
