/*
 * Feeds short SQL texts to statement_shape and checks the flags, counts and table name it reports.
 * No table is created here, so what comes back has to follow from the text alone. The first four
 * tests cover texts that parse, among them an empty one and one with two statements; the last
 * covers a syntax error, which comes back in the Result as a message.
 */
#include "engine/statement_shape.hpp"

#include <gtest/gtest.h>

namespace velmor::engine {
namespace {

TEST(StatementShape, PlainSelectOverOneTable) {
  Result<StatementShape> s = statement_shape("SELECT * FROM _ where a > 1");
  ASSERT_TRUE(s.ok()) << s.error().message();
  EXPECT_EQ(s->statements, 1u);
  EXPECT_TRUE(s->query);
  EXPECT_TRUE(s->select_star);
  EXPECT_EQ(s->from_table, std::optional<std::string>("_"));
  EXPECT_TRUE(s->where);
  EXPECT_FALSE(s->set_operation || s->with_clause || s->group_by || s->having || s->qualify || s->sample ||
               s->distinct || s->limit);
  EXPECT_EQ(s->order_by, 0u);
}

TEST(StatementShape, ClausesAndTheirAbsence) {
  struct Case {
    const char* sql;
    bool StatementShape::*flag;
  };
  // One flag per text, given as a member pointer so the list can be run twice. An OFFSET without a
  // LIMIT sets `limit` too, and GROUP BY ALL counts although it names no column.
  const Case cases[] = {
      {"SELECT * FROM t UNION SELECT * FROM u", &StatementShape::set_operation},
      {"WITH x AS (SELECT 1) SELECT * FROM x", &StatementShape::with_clause},
      {"SELECT a FROM t GROUP BY a", &StatementShape::group_by},
      {"SELECT a FROM t GROUP BY ALL", &StatementShape::group_by},
      {"SELECT count(*) FROM t HAVING count(*) > 1", &StatementShape::having},
      {"SELECT * FROM t QUALIFY row_number() OVER () = 1", &StatementShape::qualify},
      {"SELECT * FROM t USING SAMPLE 10", &StatementShape::sample},
      {"SELECT DISTINCT a FROM t", &StatementShape::distinct},
      {"SELECT * FROM t LIMIT 3", &StatementShape::limit},
      {"SELECT * FROM t OFFSET 3", &StatementShape::limit},
  };
  for (const Case& c : cases) {
    Result<StatementShape> s = statement_shape(c.sql);
    ASSERT_TRUE(s.ok()) << c.sql;
    EXPECT_TRUE((*s).*c.flag) << c.sql;
  }
  Result<StatementShape> plain = statement_shape("SELECT a, b FROM t");
  ASSERT_TRUE(plain.ok());
  // The same flags read from a plain select must all be off; a flag that was simply always on
  // would pass the loop above.
  for (const Case& c : cases) EXPECT_FALSE((*plain).*c.flag) << c.sql;
  EXPECT_FALSE(plain->select_star);
}

TEST(StatementShape, OrderByCountsAndFromTableOnlyForOneBareName) {
  // Two sort keys still give 1: the expected number counts the ORDER BY itself, not its keys.
  EXPECT_EQ(statement_shape("SELECT * FROM _ ORDER BY a DESC, b")->order_by, 1u);
  struct Case {
    const char* sql;
    std::optional<std::string> table;
  };
  // The name comes back without its quotes and with its case kept. An alias, a schema prefix, a
  // second table, a join, a subquery or no FROM at all leaves it unset.
  for (const Case& c :
       {Case{"SELECT * FROM people", "people"}, Case{"SELECT * FROM \"Mixed Case\"", "Mixed Case"},
        Case{"SELECT * FROM t AS _", std::nullopt}, Case{"SELECT * FROM s.t", std::nullopt},
        Case{"SELECT * FROM t, u", std::nullopt}, Case{"SELECT * FROM t JOIN u USING (a)", std::nullopt},
        Case{"SELECT * FROM (SELECT 1)", std::nullopt}, Case{"SELECT 1", std::nullopt}}) {
    Result<StatementShape> s = statement_shape(c.sql);
    ASSERT_TRUE(s.ok()) << c.sql;
    EXPECT_EQ(s->from_table, c.table) << c.sql;
  }
}

TEST(StatementShape, CountsStatementsAndTellsQueriesFromOthers) {
  // The COPY holds a SELECT inside, yet the text as a whole is not a query.
  Result<StatementShape> two = statement_shape("SELECT 1; COPY (SELECT 1) TO 'x.csv'");
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two->statements, 2u);
  EXPECT_FALSE(two->query);
  Result<StatementShape> other = statement_shape("DROP TABLE t");
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->statements, 1u);
  EXPECT_FALSE(other->query);
  // An empty text is no error: it parses to zero statements.
  EXPECT_EQ(statement_shape("")->statements, 0u);
}

TEST(StatementShape, ParserErrorsAreValues) {
  // The stray closing parenthesis ends no group, so the whole text is refused, although the part
  // before it would parse.
  Result<StatementShape> s = statement_shape("SELECT * FROM _ where 1=1) UNION SELECT * FROM t");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().message().find("syntax error"), std::string::npos) << s.error().message();
}

}  // namespace
}  // namespace velmor::engine
