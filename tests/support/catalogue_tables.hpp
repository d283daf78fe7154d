#pragma once
// Tables registered in the process-wide catalogue for the tests of the SQL inputs: people (id, name, "first name")
// and orders (id, amount). Registered once per process.

#include <gtest/gtest.h>

#include <string>

#include "engine/frame.hpp"
#include "misc/sql/catalogue.hpp"

namespace velmor::testing_support {

inline engine::Frame query_frame(const std::string& sql) {
  Result<engine::Frame> f = sql::lock_catalogue()->run_query(sql);
  EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message());
  return f.ok() ? *f : engine::Frame();
}

inline engine::Frame people_frame() {
  return query_frame(
      "SELECT * FROM (VALUES (1, 'ann', 'Ann'), (2, 'bob', 'Bob'), (3, 'cy', 'Cy')) t(id, name, \"first name\")");
}

inline void register_test_tables() {
  static const bool done = [] {
    engine::Frame people = people_frame();
    engine::Frame orders = query_frame("SELECT * FROM (VALUES (1, 9.5), (3, 20.0)) t(id, amount)");
    sql::CatalogueGuard catalogue = sql::lock_catalogue();
    catalogue->register_frame("people", people, readers::origin::File{"people.csv"});
    catalogue->register_frame("orders", orders, readers::origin::File{"orders.csv"});
    return true;
  }();
  (void)done;
}

}  // namespace velmor::testing_support
