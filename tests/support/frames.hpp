/*
 * Turns SQL text into engine frames: sql_frame runs the query and reports a failure to gtest, and
 * the other two functions only supply the SQL.
 */
#pragma once
// Small frames for tests, built by the engine from SQL.

#include <gtest/gtest.h>

#include <string>

#include "engine/sql_context.hpp"

namespace velmor::testing_support {

// A failing query marks the test as failed but does not stop it: the caller gets a
// default-constructed frame and carries on. The message includes the SQL, which tells apart
// several calls in one test.
inline engine::Frame sql_frame(const std::string& sql) {
  engine::SqlContext context;
  auto frame = context.query(sql);
  EXPECT_TRUE(frame.ok()) << sql << ": " << (frame.ok() ? "" : frame.error().message());
  return frame.ok() ? *frame : engine::Frame();
}

// `rows` rows of one Int64 column `n` holding 0, 1, 2, ...
inline engine::Frame numbers(std::size_t rows) {
  // For 3 the query reads range(3) and gives 0, 1, 2; for 0 it gives the column without rows.
  return sql_frame("SELECT range AS n FROM range(" + std::to_string(rows) + ")");
}

// Three rows with a column of every kind the engine holds; the last row is all null.
inline engine::Frame every_type_frame() {
  // The casts in the first row fix the column types, and each row needs one value per name in the
  // list at the end, in the same order. Several values sit at the edges: 255 is the largest
  // UTINYINT, 18446744073709551616 is one more than a UBIGINT holds, and the 1969 dates fall
  // before the epoch. The second row also has a null inside a struct that is not null itself,
  // along with an empty list and empty text.
  return sql_frame(
      "SELECT * FROM (VALUES "
      "(true, -8::TINYINT, -16::SMALLINT, -32::INTEGER, -64::BIGINT, 8::UTINYINT, 16::USMALLINT, 32::UINTEGER, "
      " 64::UBIGINT, (-170141183460469231731687303715884105727)::HUGEINT, 18446744073709551616::UHUGEINT, "
      " 0.1::FLOAT, 2.5::DOUBLE, 'a\\tb\\nc', '\\xDE\\xAD'::BLOB, DATE '2024-01-02', TIMESTAMP '2001-02-03 04:05:06', "
      " TIMESTAMP_MS '1969-12-31 23:59:59.999', TIMESTAMP_NS '2001-02-03 04:05:06.000000007', "
      " TIMESTAMPTZ '2001-02-03 04:05:06+00', INTERVAL 90 SECOND, TIME '12:34:56', 12.345::DECIMAL(10, 3), "
      " (-5)::DECIMAL(38, 4), [1, 2]::INTEGER[], [3, 4, 5]::INTEGER[3], {'p': 1, 'q': 'z'}, "
      " 'b'::ENUM('a', 'b'), NULL),"
      "(false, 127::TINYINT, 0::SMALLINT, 7::INTEGER, 9223372036854775807::BIGINT, 255::UTINYINT, 0::USMALLINT, "
      " 0::UINTEGER, 18446744073709551615::UBIGINT, 5::HUGEINT, 7::UHUGEINT, 'nan'::FLOAT, 1e300::DOUBLE, '', "
      " ''::BLOB, DATE '1969-12-31', TIMESTAMP '1970-01-01 00:00:00', TIMESTAMP_MS '2020-01-01 00:00:00', "
      " TIMESTAMP_NS '2020-01-01 00:00:00', TIMESTAMPTZ '2020-01-01 00:00:00+00', INTERVAL 1500 MILLISECOND, "
      " TIME '00:00:00', 0.005::DECIMAL(10, 3), 1::DECIMAL(38, 4), []::INTEGER[], [0, 0, 0]::INTEGER[3], "
      " {'p': NULL, 'q': ''}, 'a'::ENUM('a', 'b'), NULL),"
      "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      " NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"
      ") AS t(bool, i8, i16, i32, i64, u8, u16, u32, u64, i128, u128, f32, f64, text, bin, day, stamp, stamp_ms, "
      "stamp_ns, stamp_tz, span, clock, dec, wide_dec, list, arr, rec, cat, nothing)");
}

}  // namespace velmor::testing_support
