#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "reader_fixtures.hpp"
#include "readers/sqlite_reader.hpp"

namespace velmor::readers {
namespace {

using testing::cells;
using testing::type_names;
using Rows = std::vector<std::vector<std::string>>;

// Databases are written by the sqlcipher command-line shell, not by our reader's library calls.
void sqlcipher(const std::string& path, const std::string& sql) {
  std::string script = path + ".sql";
  testing::write_bytes(script, sql);
  std::string command = "sqlcipher '" + path + "' < '" + script + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << sql;
}

class SqliteFiles : public ::testing::Test {
protected:
  std::string db(const std::string& name, const std::string& sql) {
    std::string path = folder_.path(name);
    sqlcipher(path, sql);
    return path;
  }
  testing::TempFolder folder_;
};

struct TableCase {
  const char* label;
  const char* create;  // a table t
  std::vector<std::string> types;
  Rows rows;
};

class SqliteColumns : public SqliteFiles, public ::testing::WithParamInterface<TableCase> {};

TEST_P(SqliteColumns, TypeFromTheStoredValues) {
  const auto& c = GetParam();
  auto r = SqliteToDataFrames{}.read(input::File{db("t.db", c.create)});
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(r->front().first, "t");
  EXPECT_EQ(type_names(r->front().second), c.types);
  EXPECT_EQ(cells(r->front().second), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqliteColumns,
    ::testing::Values(
        TableCase{"empty_table_is_text", "CREATE TABLE t(a INTEGER, b REAL);", {"String", "String"}, Rows{}},
        TableCase{"only_nulls", "CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (NULL), (NULL);", {"String"},
                  Rows{{"~"}, {"~"}}},
        TableCase{"integers", "CREATE TABLE t(a); INSERT INTO t VALUES (1), (NULL), (-9223372036854775808);",
                  {"Int64"}, Rows{{"1"}, {"~"}, {"-9223372036854775808"}}},
        TableCase{"integer_and_real", "CREATE TABLE t(a); INSERT INTO t VALUES (1), (2.5);", {"Float64"},
                  Rows{{"1"}, {"2.5"}}},
        TableCase{"real_then_integer", "CREATE TABLE t(a); INSERT INTO t VALUES (0.5), (NULL), (3);", {"Float64"},
                  Rows{{"0.5"}, {"~"}, {"3"}}},
        TableCase{"mixed_becomes_text",
                  "CREATE TABLE t(a); INSERT INTO t VALUES (42), (2.5), (3.0), ('x''y'), (-1e20), (1e300 * 1e10), "
                  "(0.1);",
                  {"String"},
                  Rows{{"42"}, {"2.5"}, {"3"}, {"x'y"}, {"-100000000000000000000"}, {"inf"}, {"0.1"}}},
        TableCase{"blob_and_text", "CREATE TABLE t(a); INSERT INTO t VALUES (x'61ff62'), ('z');", {"String"},
                  Rows{{"a\xEF\xBF\xBD" "b"}, {"z"}}},
        TableCase{"only_blobs", "CREATE TABLE t(a); INSERT INTO t VALUES (x'00ff'), (NULL);", {"Binary"},
                  Rows{{std::string("\0\xff", 2)}, {"~"}}},
        TableCase{"invalid_text", "CREATE TABLE t(a); INSERT INTO t VALUES (CAST(x'e282' AS TEXT) || 'ok');",
                  {"String"}, Rows{{"\xEF\xBF\xBD\xEF\xBF\xBDok"}}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(SqliteFiles, EveryUserTableInListOrderNamedAsStored) {
  auto path = db("many.db",
                 "CREATE TABLE \"we\"\"ird\"(x); INSERT INTO \"we\"\"ird\" VALUES (1);"
                 "CREATE TABLE sqlite(y); CREATE TABLE SQLiteData(w);"
                 "CREATE TABLE plain(p TEXT, q); INSERT INTO plain VALUES ('a', 1.5);"
                 "CREATE VIEW v AS SELECT * FROM plain; CREATE INDEX i ON plain(p); ANALYZE;");
  auto r = SqliteToDataFrames{}.read(input::File{path});
  ASSERT_TRUE(r.ok()) << r.error().message();
  std::vector<std::string> names;
  for (const auto& [name, frame] : *r) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"we\"ird", "sqlite", "plain"}));
  EXPECT_EQ(r->at(0).second.column_names(), (std::vector<std::string>{"x"}));
  EXPECT_EQ(cells(r->at(2).second), (Rows{{"a", "1.5"}}));
}

TEST_F(SqliteFiles, EncryptedWithTheKey) {
  const std::string key = "it's a \"key\"; DROP TABLE t; --";
  std::string quoted;
  for (char c : key) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  auto path = db("secret.db", "PRAGMA key='" + quoted + "'; CREATE TABLE t(a); INSERT INTO t VALUES (7);");
  ASSERT_NE(testing::read_bytes(path).substr(0, 15), "SQLite format 3");
  auto r = SqliteToDataFrames{key}.read(input::File{path});
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(cells(r->front().second), (Rows{{"7"}}));
  // The key pragma may not have changed anything: the table is still there.
  EXPECT_TRUE(SqliteToDataFrames{key}.read(input::File{path}).ok());
}

TEST_F(SqliteFiles, KeyMismatches) {
  auto secret = db("secret.db", "PRAGMA key='right'; CREATE TABLE t(a);");
  auto plain = db("plain.db", "CREATE TABLE t(a);");
  struct Case {
    std::string path;
    std::optional<std::string> key;
  };
  for (const auto& c : {Case{secret, std::nullopt}, Case{secret, "wrong"}, Case{secret, ""}, Case{plain, "k"}}) {
    auto r = SqliteToDataFrames{c.key}.read(input::File{c.path});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "file is encrypted or is not a database");
    if (c.key && !c.key->empty()) {
      EXPECT_EQ(r.error().message().find(*c.key), std::string::npos);
    }
  }
  EXPECT_TRUE(SqliteToDataFrames{""}.read(input::File{plain}).ok());  // an empty key is no key to SQLCipher
}

TEST_F(SqliteFiles, AKeyThatCannotBeAppliedIsNeverShown) {
  auto plain = db("plain.db", "CREATE TABLE t(a);");
  auto r = SqliteToDataFrames{std::string("to\0psecret", 10)}.read(input::File{plain});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().find("psecret"), std::string::npos) << r.error().message();
}

TEST_F(SqliteFiles, MissingPathIsAnErrorAndCreatesNothing) {
  std::string path = folder_.path("typo.db");
  auto r = SqliteToDataFrames{}.read(input::File{path});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "unable to open database file: No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SqliteFiles, NotADatabase) {
  std::string path = folder_.path("text.db");
  testing::write_bytes(path, "this is plain text and certainly no database at all, but long enough to look like one");
  auto r = SqliteToDataFrames{}.read(input::File{path});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "file is encrypted or is not a database");
}

// The copy of standard input lives in the temporary folder only while it is read.
class SqliteCopies : public SqliteFiles {
protected:
  void SetUp() override {
    std::filesystem::create_directory(folder_.path("tmp"));
    const char* old = std::getenv("TMPDIR");
    if (old) saved_ = old;
    ::setenv("TMPDIR", folder_.path("tmp").c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  bool temp_empty() const { return std::filesystem::is_empty(folder_.path("tmp")); }
  std::optional<std::string> saved_;
};

TEST_F(SqliteCopies, ReadThroughATemporaryCopyThatGoesAway) {
  auto bytes = testing::read_bytes(db("s.db", "CREATE TABLE t(a); INSERT INTO t VALUES ('x');"));
  auto r = read_sqlite_copy(SqliteToDataFrames{}, bytes);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(cells(r->front().second), (Rows{{"x"}}));
  EXPECT_TRUE(temp_empty());
}

TEST_F(SqliteCopies, EmptyInputHasNoTables) {
  auto r = read_sqlite_copy(SqliteToDataFrames{}, "");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_TRUE(r->empty());
  EXPECT_TRUE(temp_empty());
}

TEST_F(SqliteCopies, CopyIsRemovedAfterAFailure) {
  auto r = read_sqlite_copy(SqliteToDataFrames{"key"}, testing::read_bytes(db("p.db", "CREATE TABLE t(a);")));
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(temp_empty());
}

TEST(RealText, ShortestPositional) {
  EXPECT_EQ(real_text(3.0), "3");
  EXPECT_EQ(real_text(2.5), "2.5");
  EXPECT_EQ(real_text(0.1), "0.1");
  EXPECT_EQ(real_text(1e-7), "0.0000001");
  EXPECT_EQ(real_text(-1e21), "-1000000000000000000000");
  EXPECT_EQ(real_text(1.0 / 0.0), "inf");
  EXPECT_EQ(real_text(-1.0 / 0.0), "-inf");
}

}  // namespace
}  // namespace velmor::readers
