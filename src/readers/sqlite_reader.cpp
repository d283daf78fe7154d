#include "readers/sqlite_reader.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/frame_builder.hpp"
#include "readers/input_bytes.hpp"
#include "readers/stdin_buffer.hpp"
#include "util/file_io.hpp"
#include "util/temp_file.hpp"
#include "util/unicode.hpp"

namespace velmor::readers {

namespace {

struct Database {
  sqlite3* db = nullptr;
  Database() = default;
  Database(Database&& o) noexcept : db(std::exchange(o.db, nullptr)) {}
  Database(const Database&) = delete;
  ~Database() { sqlite3_close_v2(db); }
};

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt); }
};

Error sqlite_error(sqlite3* db) { return Error(sqlite3_errmsg(db)); }

std::string valid_text(std::string_view bytes) {
  return unicode::valid_utf8(bytes) ? std::string(bytes) : unicode::replace_invalid_utf8(bytes);
}

std::string enclosed(std::string_view text, char mark) {
  std::string out(1, mark);
  for (char c : text) {
    if (c == mark) out += mark;
    out += c;
  }
  return out + mark;
}

Status prepare(sqlite3* db, std::string_view sql, Statement& out) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &out.stmt, nullptr) != SQLITE_OK)
    return sqlite_error(db);
  return ok_status();
}

Result<Database> open_database(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Error("the path holds a NUL character, which SQLite cannot open");
  Database d;
  // Read-write as SQLite itself opens files (so write-ahead-log databases open too), but never created: a path
  // that names no database is an error, not a new empty file.
  int rc = sqlite3_open_v2(path.c_str(), &d.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
  if (rc != SQLITE_OK) {
    if (!d.db) return Error(sqlite3_errstr(rc));
    std::string text = sqlite3_errmsg(d.db);
    if (int code = sqlite3_system_errno(d.db)) text += ": " + os_error(code).message();
    return Error(text);
  }
  sqlite3_busy_timeout(d.db, 5000);
  return d;
}

// SQLCipher 4 reads its own format by default; a database written by SQLCipher 3 needs that version's
// settings, chosen right after the key and before the first read.
enum class CipherSettings { Current, Version3 };

Status run_pragma(sqlite3* db, std::string_view sql) {
  Statement s;
  VELMOR_TRY(prepare(db, sql, s));
  int rc = sqlite3_step(s.stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlite_error(db);
  return ok_status();
}

// The key goes in as an SQL string literal, so no key can change the statement, and no message of SQLite's
// can quote a part of it: only a NUL would end the literal early, and such a key is refused first.
Status apply_key(sqlite3* db, const std::string& key, CipherSettings settings) {
  if (key.find('\0') != std::string::npos) return Error("the key holds a NUL character, which SQLCipher cannot take");
  std::string sql = "PRAGMA key = " + enclosed(key, '\'');
  Status keyed = run_pragma(db, sql);
  std::fill(sql.begin(), sql.end(), '\0');
  VELMOR_TRY(std::move(keyed));
  if (settings == CipherSettings::Version3) VELMOR_TRY(run_pragma(db, "PRAGMA cipher_compatibility = 3"));
  return ok_status();
}

Result<std::vector<std::string>> table_names(sqlite3* db) {
  Statement s;
  VELMOR_TRY(prepare(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%';", s));
  std::vector<std::string> names;
  int rc;
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
    names.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, 0)));
  }
  if (rc != SQLITE_DONE) return sqlite_error(db);
  return names;
}

// The cells of one column as read: storage class, number (or the offset of the bytes), byte length.
struct Cells {
  std::vector<std::uint8_t> kind;
  std::vector<std::int64_t> number;
  std::vector<std::uint32_t> size;
  std::string bytes;

  void add(sqlite3_stmt* s, int i) {
    int k = sqlite3_column_type(s, i);
    kind.push_back(static_cast<std::uint8_t>(k));
    std::int64_t n = 0;
    std::uint32_t len = 0;
    if (k == SQLITE_INTEGER) {
      n = sqlite3_column_int64(s, i);
    } else if (k == SQLITE_FLOAT) {
      double d = sqlite3_column_double(s, i);
      std::memcpy(&n, &d, sizeof d);
    } else if (k == SQLITE_TEXT || k == SQLITE_BLOB) {
      const void* p =
          k == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, i)) : sqlite3_column_blob(s, i);
      len = static_cast<std::uint32_t>(sqlite3_column_bytes(s, i));
      n = static_cast<std::int64_t>(bytes.size());
      if (len) bytes.append(static_cast<const char*>(p), len);
    }
    number.push_back(n);
    size.push_back(len);
  }
  double real(std::size_t r) const {
    double d;
    std::memcpy(&d, &number[r], sizeof d);
    return d;
  }
  std::string_view raw(std::size_t r) const {
    return std::string_view(bytes).substr(static_cast<std::size_t>(number[r]), size[r]);
  }
};

engine::TypeId type_of_class(std::uint8_t k) {
  switch (k) {
    case SQLITE_INTEGER: return engine::TypeId::Int64;
    case SQLITE_FLOAT: return engine::TypeId::Float64;
    case SQLITE_BLOB: return engine::TypeId::Binary;
    default: return engine::TypeId::String;
  }
}

// The type of a column: the first non-null cell's, widened by the others (integers and reals to Float64,
// any other mix to String); String when every cell is null.
engine::TypeId decide(const Cells& cells) {
  std::optional<engine::TypeId> type;
  for (auto k : cells.kind) {
    if (k == SQLITE_NULL) continue;
    auto t = type_of_class(k);
    if (!type)
      type = t;
    else if (*type == t || *type == engine::TypeId::String)
      continue;
    else if ((*type == engine::TypeId::Int64 && t == engine::TypeId::Float64) ||
             (*type == engine::TypeId::Float64 && t == engine::TypeId::Int64))
      type = engine::TypeId::Float64;
    else
      type = engine::TypeId::String;
  }
  return type.value_or(engine::TypeId::String);
}

void set_cell(engine::FrameBuilder& b, std::size_t c, std::size_t row, engine::TypeId type, const Cells& cells,
              std::size_t r) {
  auto k = cells.kind[r];
  if (k == SQLITE_NULL) return;  // a fresh batch is all null
  switch (type) {
    case engine::TypeId::Int64: b.set_int64(c, row, cells.number[r]); return;
    case engine::TypeId::Float64:
      b.set_double(c, row, k == SQLITE_INTEGER ? static_cast<double>(cells.number[r]) : cells.real(r));
      return;
    case engine::TypeId::Binary: b.set_string(c, row, cells.raw(r)); return;
    default: break;
  }
  if (k == SQLITE_INTEGER)
    b.set_string(c, row, std::to_string(cells.number[r]));
  else if (k == SQLITE_FLOAT)
    b.set_string(c, row, real_text(cells.real(r)));
  else if (unicode::valid_utf8(cells.raw(r)))
    b.set_string(c, row, cells.raw(r));
  else
    b.set_string(c, row, unicode::replace_invalid_utf8(cells.raw(r)));
}

Result<engine::Frame> build_frame(const std::vector<std::string>& names, const std::vector<Cells>& columns,
                                  std::size_t rows) {
  engine::Schema schema;
  std::vector<engine::TypeId> types;
  for (std::size_t c = 0; c < names.size(); ++c) {
    types.push_back(rows == 0 ? engine::TypeId::String : decide(columns[c]));
    schema.push_back({names[c], types.back()});
  }
  auto builder = engine::FrameBuilder::create(std::move(schema));
  if (!builder.ok()) return std::move(builder).error();
  const std::size_t batch = engine::FrameBuilder::batch_capacity();
  for (std::size_t start = 0; start < rows; start += batch) {
    std::size_t n = std::min(batch, rows - start);
    for (std::size_t c = 0; c < columns.size(); ++c)
      for (std::size_t i = 0; i < n; ++i) set_cell(*builder, c, i, types[c], columns[c], start + i);
    VELMOR_TRY(builder->append_batch(n));
  }
  return builder->finish();
}

// Rows are kept whole before the frame is built: a column's type needs every cell.
Result<engine::Frame> read_sqlite_table(sqlite3* db, const std::string& table) {
  Statement s;
  VELMOR_TRY(prepare(db, "SELECT * FROM " + enclosed(table, '"'), s));
  int width = sqlite3_column_count(s.stmt);
  std::vector<std::string> names;
  for (int i = 0; i < width; ++i) {
    const char* name = sqlite3_column_name(s.stmt, i);
    names.push_back(valid_text(name ? name : ""));
  }
  std::vector<Cells> columns(static_cast<std::size_t>(width));
  std::size_t rows = 0;
  int rc;
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    for (int i = 0; i < width; ++i) columns[static_cast<std::size_t>(i)].add(s.stmt, i);
    ++rows;
  }
  if (rc != SQLITE_DONE) return sqlite_error(db);
  return build_frame(names, columns, rows);
}

// A connection, keyed, and the list of its user tables: the first read of the file, where a missing or wrong
// key shows (as "file is not a database"). The connection stays open after a failed list, for its error code.
struct Listed {
  Database database;
  Result<std::vector<std::string>> tables;
};

Result<Listed> open_listed(const std::string& path, const std::optional<std::string>& key, CipherSettings settings) {
  auto database = open_database(path);
  if (!database.ok()) return std::move(database).error();
  sqlite3* db = database->db;
  if (key) VELMOR_TRY(apply_key(db, *key, settings));
  auto tables = table_names(db);
  return Listed{std::move(*database), std::move(tables)};
}

// With a key that does not open the file as SQLCipher 4 writes it, the file is tried once more as SQLCipher 3
// wrote it, on a new connection (the key is derived with the settings at the first read). When that fails
// too, the first error stands.
Result<Listed> open_for_reading(const SqliteToDataFrames& config, const std::string& path) {
  auto current = open_listed(path, config.key, CipherSettings::Current);
  if (!current.ok() || current->tables.ok() || !config.key) return current;
  if (sqlite3_errcode(current->database.db) != SQLITE_NOTADB) return current;
  auto older = open_listed(path, config.key, CipherSettings::Version3);
  if (older.ok() && older->tables.ok()) return older;
  return current;
}

Result<NamedFrames> read_database(const SqliteToDataFrames& config, const std::string& path) {
  auto listed = open_for_reading(config, path);
  if (!listed.ok()) return std::move(listed).error();
  if (!listed->tables.ok()) return std::move(listed->tables).error();
  NamedFrames out;
  for (const auto& table : *listed->tables) {
    auto frame = read_sqlite_table(listed->database.db, table);
    if (!frame.ok()) return std::move(frame).error();
    out.emplace_back(valid_text(table), std::move(*frame));
  }
  return out;
}

}  // namespace

std::string real_text(double value) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buffer, end);
}

Result<NamedFrames> read_sqlite_copy(const SqliteToDataFrames& config, std::string_view bytes) {
  auto copy = NamedTempFile::create();
  if (!copy.ok()) return std::move(copy).error();
  VELMOR_TRY(copy->write(bytes));
  return read_database(config, copy->path());
}

Result<NamedFrames> SqliteToDataFrames::read(ReaderInput input) const {
  if (std::holds_alternative<input::Stdin>(input)) return read_sqlite_copy(*this, stdin_bytes());
  const std::string& path = std::get<input::File>(input).path;
  // SQLite reads pages at offsets, which a pipe or a kernel file does not have: their bytes go through a copy.
  if (auto bytes = read_if_sizeless(path)) {
    if (!bytes->ok()) return std::move(*bytes).error();
    return read_sqlite_copy(*this, **bytes);
  }
  return read_database(*this, path);
}

}  // namespace velmor::readers
