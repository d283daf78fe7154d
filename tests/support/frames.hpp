#pragma once
// Small frames for tests, built by the engine from SQL.

#include <string>

#include <gtest/gtest.h>

#include "engine/sql_context.hpp"

namespace velmor::testing_support {

inline engine::Frame sql_frame(const std::string& sql) {
  engine::SqlContext context;
  auto frame = context.query(sql);
  EXPECT_TRUE(frame.ok()) << sql << ": " << (frame.ok() ? "" : frame.error().message());
  return frame.ok() ? *frame : engine::Frame();
}

// `rows` rows of one Int64 column `n` holding 0, 1, 2, ...
inline engine::Frame numbers(std::size_t rows) {
  return sql_frame("SELECT range AS n FROM range(" + std::to_string(rows) + ")");
}

}  // namespace velmor::testing_support
