/*
 * Checks the SQLite reader against real database files: which tables are listed, how stored values
 * decide column types, and what happens with keys, pipes, missing files and input that is no
 * database. Each test has SQL run by an outside program through db(), then reads the resulting
 * path and compares names, types and cells. Cases with keys also compare the bytes of the file
 * before and after each read. The last fixture reads from bytes in memory and watches the
 * temporary folder for leftovers.
 */
#include "readers/sqlite_reader.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "reader_fixtures.hpp"
#include "support/case_printer.hpp"
#include "support/shell.hpp"

namespace velmor::readers {
namespace {

using testing::cells;
using testing::type_names;
using velmor::testing_support::PrintTo;
using Rows = std::vector<std::vector<std::string>>;

// Databases are written by independent programs, never by our reader: the sqlite3 shell (plain files), Debian's
// sqlcipher shell (SQLCipher 3) and a small tool over the SQLCipher 4 of our build (SQLCipher 4).
enum class Writer { Sqlite3, Sqlcipher3, Sqlcipher4 };

// The SQL goes to a script beside the database and is fed to the program on standard input, which
// keeps it clear of shell quoting; just the program and the two paths need quotes.
void write_database(Writer writer, const std::string& path, const std::string& sql) {
  std::string script = path + ".sql";
  testing::write_bytes(script, sql);
  const char* program = writer == Writer::Sqlite3      ? "sqlite3"
                        : writer == Writer::Sqlcipher3 ? "sqlcipher"
                                                       : VELMOR_SQLCIPHER_TOOL;
  using testing_support::shell_quote;
  auto shell = testing_support::run(shell_quote(program) + " " + shell_quote(path) + " < " + shell_quote(script));
  // ASSERT_EQ leaves this helper only, so db() still returns the path after a failure, and the SQL
  // and the program's output in the message tell what went wrong.
  ASSERT_EQ(shell.status, 0) << sql << "\n" << shell.out;
}

// The key as an SQL literal of the shells' own scripts.
std::string key_pragma(const std::string& key) {
  std::string quoted;
  for (char c : key) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return "PRAGMA key='" + quoted + "';";
}

// GoogleTest builds a new fixture for each test, so every test and every parameter has its own
// folder_ and names such as "t.db" do not clash.
class SqliteFiles : public ::testing::Test {
protected:
  std::string db(const std::string& name, const std::string& sql, Writer writer = Writer::Sqlite3) {
    std::string path = folder_.path(name);
    write_database(writer, path, sql);
    return path;
  }
  testing::TempFolder folder_;
};

// In the expected rows "~" stands for a null, which keeps it apart from an empty text.
struct TableCase {
  const char* label;
  const char* create;  // a table t
  std::vector<std::string> types;
  Rows rows;
};

class SqliteColumns : public SqliteFiles, public ::testing::WithParamInterface<TableCase> {};

// The declared column types do not decide the result: an INTEGER column that holds just nulls
// comes out as String, and a column without a declared type as Int64 when its values are integers.
TEST_P(SqliteColumns, TypeFromTheStoredValues) {
  const auto& c = GetParam();
  auto r = SqliteToDataFrames{}.read(input::File{db("t.db", c.create)});
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(r->front().first, "t");
  EXPECT_EQ(type_names(r->front().second), c.types);
  EXPECT_EQ(cells(r->front().second), c.rows);
}

// Integers with reals widen to Float64, whichever comes first. One text among numbers turns the
// column into String, where 3.0 is written "3" and 1e300 * 1e10 overflows to "inf". Blobs stay
// Binary when alone or with nulls, but beside text they are decoded, so 61 ff 62 gives "a", a
// replacement character and "b". The cut-off sequence e2 82 gives two replacement characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqliteColumns,
    ::testing::Values(
        TableCase{"empty_table_is_text", "CREATE TABLE t(a INTEGER, b REAL);", {"String", "String"}, Rows{}},
        TableCase{"only_nulls",
                  "CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (NULL), (NULL);",
                  {"String"},
                  Rows{{"~"}, {"~"}}},
        TableCase{"integers",
                  "CREATE TABLE t(a); INSERT INTO t VALUES (1), (NULL), (-9223372036854775808);",
                  {"Int64"},
                  Rows{{"1"}, {"~"}, {"-9223372036854775808"}}},
        TableCase{"integer_and_real",
                  "CREATE TABLE t(a); INSERT INTO t VALUES (1), (2.5);",
                  {"Float64"},
                  Rows{{"1"}, {"2.5"}}},
        TableCase{"real_then_integer",
                  "CREATE TABLE t(a); INSERT INTO t VALUES (0.5), (NULL), (3);",
                  {"Float64"},
                  Rows{{"0.5"}, {"~"}, {"3"}}},
        TableCase{"mixed_becomes_text",
                  "CREATE TABLE t(a); INSERT INTO t VALUES (42), (2.5), (3.0), ('x''y'), (-1e20), (1e300 * 1e10), "
                  "(0.1);",
                  {"String"},
                  Rows{{"42"}, {"2.5"}, {"3"}, {"x'y"}, {"-100000000000000000000"}, {"inf"}, {"0.1"}}},
        TableCase{"blob_and_text",
                  "CREATE TABLE t(a); INSERT INTO t VALUES (x'61ff62'), ('z');",
                  {"String"},
                  Rows{{"a\xEF\xBF\xBD"
                        "b"},
                       {"z"}}},
        TableCase{"only_blobs",
                  "CREATE TABLE t(a); INSERT INTO t VALUES (x'00ff'), (NULL);",
                  {"Binary"},
                  Rows{{std::string("\0\xff", 2)}, {"~"}}},
        TableCase{"invalid_text",
                  "CREATE TABLE t(a); INSERT INTO t VALUES (CAST(x'e282' AS TEXT) || 'ok');",
                  {"String"},
                  Rows{{"\xEF\xBF\xBD\xEF\xBF\xBDok"}}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The script also makes a view, an index and, through ANALYZE, SQLite's own statistics table, and
// none of these may appear in the result. SQLiteData is not in the expected list either, while a
// table named just "sqlite" is. The doubled quotes in the SQL stand for one, so the first name has
// a single quote mark in it.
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

// Holds both kinds of quote, a semicolon and a comment mark, so a key put into SQL without
// escaping would end its literal early and not open the file.
const std::string kQuotedKey = "it's a \"key\"; DROP TABLE t; --";

const char* const kNotADatabase = "file is not a database";
// SQLCipher 4 refuses an empty key at the pragma.
const char* const kEmptyKey =
    "An error occurred with PRAGMA key or rekey. PRAGMA key requires a key of one or more characters. PRAGMA rekey "
    "can only be run on an existing encrypted database. Use sqlcipher_export() and ATTACH to convert "
    "encrypted/plaintext databases.";

// No key and an empty key are different attempts: on a plain file the first reads the table and
// the second gives kEmptyKey.
struct KeyAttempt {
  std::optional<std::string> key;
  const char* error;  // none: the table is read
};

struct KeyCase {
  const char* label;
  Writer writer;
  std::optional<std::string> written_with;
  std::vector<KeyAttempt> attempts;
};

class SqliteKeys : public SqliteFiles, public ::testing::WithParamInterface<KeyCase> {};

// A key that does not fit the file fails at the table list as SQLite says it, and is never shown; a read that
// succeeds leaves the file as it was.
TEST_P(SqliteKeys, RightKeyOpensOthersAreRefused) {
  const auto& c = GetParam();
  std::string setup = c.written_with ? key_pragma(*c.written_with) : "";
  auto path = db("k.db", setup + "CREATE TABLE t(a INTEGER, b TEXT); INSERT INTO t VALUES (7, 'it''s');", c.writer);
  // Taken once and compared after every attempt, so neither a refused key nor a successful read
  // may change the file; a SQLCipher 3 file must not be converted in place.
  const std::string before = testing::read_bytes(path);
  // A plain database begins with these 15 characters. An encrypted one begins with a random salt,
  // so this confirms that the writer really encrypted the file before any key is tried.
  EXPECT_EQ(before.substr(0, 15) == "SQLite format 3", !c.written_with);
  for (const auto& attempt : c.attempts) {
    std::string label = attempt.key ? "key [" + *attempt.key + "]" : "no key";
    // Each attempt uses a new reader on the same file, so a right key tried earlier cannot help a
    // wrong one later.
    auto r = SqliteToDataFrames{attempt.key}.read(input::File{path});
    if (!attempt.error) {
      ASSERT_TRUE(r.ok()) << label << ": " << r.error().message();
      ASSERT_EQ(r->size(), 1u) << label;
      EXPECT_EQ(cells(r->front().second), (Rows{{"7", "it's"}})) << label;
    } else {
      ASSERT_FALSE(r.ok()) << label;
      EXPECT_EQ(r.error().message(), attempt.error) << label;
    }
    EXPECT_EQ(testing::read_bytes(path), before) << label;
  }
}

// Shared by both SQLCipher versions, so the caller gives the key and not the version. The key with
// a blank added must fail, which shows that keys are not trimmed. These objects are initialised in
// the order they are written, so this list has to stand after kQuotedKey and before kKeyCases.
const std::vector<KeyAttempt> kEncryptedAttempts = {{kQuotedKey, nullptr},
                                                    {"wrong", kNotADatabase},
                                                    {std::nullopt, kNotADatabase},
                                                    {kQuotedKey + " ", kNotADatabase},
                                                    {"", kEmptyKey}};

// A plain file refuses every key given, rather than ignoring it. The last case changes just the
// first letter to a capital, so the match depends on case.
const KeyCase kKeyCases[] = {
    {"plain",
     Writer::Sqlite3,
     std::nullopt,
     {{std::nullopt, nullptr}, {"wrong", kNotADatabase}, {kQuotedKey, kNotADatabase}, {"", kEmptyKey}}},
    {"sqlcipher3", Writer::Sqlcipher3, kQuotedKey, kEncryptedAttempts},
    {"sqlcipher4", Writer::Sqlcipher4, kQuotedKey, kEncryptedAttempts},
    {"sqlcipher4_plain_key",
     Writer::Sqlcipher4,
     "four-secret",
     {{"four-secret", nullptr}, {"Four-secret", kNotADatabase}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SqliteKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

// Schemas newer than SQLCipher 3's SQLite: STRICT tables, generated columns, views with window functions and
// JSON operators, in a plain file of the sqlite3 shell and in an SQLCipher 4 file.
class ModernSchemas : public SqliteFiles, public ::testing::WithParamInterface<bool> {};

TEST_P(ModernSchemas, TablesOpenAndGeneratedColumnsAreComputed) {
  bool encrypted = GetParam();
  auto path = db("modern.db",
                 std::string(encrypted ? key_pragma("four-secret") : "") +
                     "CREATE TABLE s(a INTEGER, b TEXT) STRICT; INSERT INTO s VALUES (2, 'x'), (1, NULL);"
                     "CREATE TABLE g(price REAL, qty INTEGER, total REAL GENERATED ALWAYS AS (price * qty) VIRTUAL,"
                     " doc TEXT, name TEXT AS (doc ->> '$.name') STORED, root REAL AS (sqrt(qty)));"
                     "INSERT INTO g(price, qty, doc) VALUES (2.5, 4, '{\"name\": \"ann\"}');"
                     "CREATE VIEW ranked AS SELECT a, row_number() OVER (ORDER BY a DESC) AS r FROM s;"
                     "CREATE VIEW names AS SELECT doc -> '$.name' AS n FROM g;",
                 encrypted ? Writer::Sqlcipher4 : Writer::Sqlite3);
  // The plain file is read without a key, since giving one would make the read fail.
  auto r =
      SqliteToDataFrames{encrypted ? std::optional<std::string>("four-secret") : std::nullopt}.read(input::File{path});
  ASSERT_TRUE(r.ok()) << r.error().message();
  // The script makes two tables and two views, and only the tables are read.
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(r->at(0).first, "s");
  EXPECT_EQ(type_names(r->at(0).second), (std::vector<std::string>{"Int64", "String"}));
  EXPECT_EQ(cells(r->at(0).second), (Rows{{"2", "x"}, {"1", "~"}}));
  EXPECT_EQ(r->at(1).first, "g");
  EXPECT_EQ(r->at(1).second.column_names(), (std::vector<std::string>{"price", "qty", "total", "doc", "name", "root"}));
  EXPECT_EQ(type_names(r->at(1).second),
            (std::vector<std::string>{"Float64", "Int64", "Float64", "String", "String", "Float64"}));
  // The computed columns follow from the one inserted row: total is 2.5 * 4 = 10, name is taken
  // from the JSON in doc, and root is sqrt(4) = 2. Both reals are whole, so they print without a
  // decimal point although their type is Float64.
  EXPECT_EQ(cells(r->at(1).second), (Rows{{"2.5", "4", "10", "{\"name\": \"ann\"}", "ann", "2"}}));
}

INSTANTIATE_TEST_SUITE_P(Files, ModernSchemas, ::testing::Values(false, true),
                         [](const auto& param_info) { return param_info.param ? "sqlcipher4" : "plain"; });

TEST_F(SqliteFiles, AKeyThatCannotBeAppliedIsNeverShown) {
  auto plain = db("plain.db", "CREATE TABLE t(a);");
  // The length is given because a string built from the bare literal would stop at the NUL and
  // hold just "to". The message is compared in full, so no part of the key can slip into it.
  auto r = SqliteToDataFrames{std::string("to\0psecret", 10)}.read(input::File{plain});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "the key holds a NUL character, which SQLCipher cannot take");
}

// A pipe (as `zv -f sqlite <(cat x.db)` names one) has no size and no offsets to read pages at.
TEST_F(SqliteFiles, APipeIsReadByReading) {
  auto path = db("piped.db", "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'one'), (2, 'two');");
  // The database is written as a normal file first, and its bytes are then offered through the
  // pipe, whose path is all the reader gets.
  testing::PipeInput pipe(testing::read_bytes(path));
  auto r = SqliteToDataFrames{}.read(input::File{pipe.path()});
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(cells(r->front().second), (Rows{{"1", "one"}, {"2", "two"}}));
}

TEST_F(SqliteFiles, MissingPathIsAnErrorAndCreatesNothing) {
  std::string path = folder_.path("typo.db");
  auto r = SqliteToDataFrames{}.read(input::File{path});
  ASSERT_FALSE(r.ok());
  // The message joins SQLite's own text with the system's reason for the failure.
  EXPECT_EQ(r.error().message(), "unable to open database file: No such file or directory (os error 2)");
  // SQLite creates a missing database when opened with its create flag, so a mistyped name must
  // not leave a new file.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SqliteFiles, NotADatabase) {
  std::string path = folder_.path("text.db");
  for (const std::string& bytes : {std::string("this is plain text and certainly no database at all, but long enough"),
                                   std::string("short"), std::string(4096, '\xa5')}) {
    testing::write_bytes(path, bytes);
    // With or without a key, and for text, very short input and a block of equal bytes alike, the
    // message has to be the same.
    for (const auto& key : {std::optional<std::string>(), std::optional<std::string>("k")}) {
      auto r = SqliteToDataFrames{key}.read(input::File{path});
      ASSERT_FALSE(r.ok()) << bytes.size();
      EXPECT_EQ(r.error().message(), "file is not a database") << bytes.size();
    }
  }
}

// The copy of standard input lives in the temporary folder only while it is read.
class SqliteCopies : public SqliteFiles {
protected:
  // The databases and scripts lie in folder_ itself and TMPDIR points to an empty folder inside
  // it, so anything found there was left by the reader.
  void SetUp() override {
    std::filesystem::create_directory(folder_.path("tmp"));
    const char* old = std::getenv("TMPDIR");
    // The old value is copied because the pointer from getenv may no longer be valid after setenv.
    if (old) saved_ = old;
    ::setenv("TMPDIR", folder_.path("tmp").c_str(), 1);
  }
  // TMPDIR belongs to the whole process, so it is put back for later tests, or removed if it was
  // not set before.
  void TearDown() override {
    if (saved_)
      ::setenv("TMPDIR", saved_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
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

// SQLite takes a file of zero bytes as an empty database, so this is a success with no tables and
// not an error.
TEST_F(SqliteCopies, EmptyInputHasNoTables) {
  auto r = read_sqlite_copy(SqliteToDataFrames{}, "");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_TRUE(r->empty());
  EXPECT_TRUE(temp_empty());
}

TEST_F(SqliteCopies, CopyIsRemovedAfterAFailure) {
  // A key on a plain database makes the read fail after the copy is needed, which tests the
  // clean-up on the error path.
  auto r = read_sqlite_copy(SqliteToDataFrames{"key"}, testing::read_bytes(db("p.db", "CREATE TABLE t(a);")));
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(temp_empty());
}

// Reals are written with as few digits as needed and without an exponent, so 1e-7 becomes
// 0.0000001 and a whole value such as 3.0 has no decimal point.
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
