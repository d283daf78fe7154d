/*
 * Runs small bodies through run_thread_body and checks that a normal return gives success while a
 * thrown value becomes an error.
 */
#include "util/thread_top.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmor {
namespace {

TEST(ThreadTop, WhatEscapesTheBodyComesBackAsAnError) {
  int runs = 0;
  EXPECT_TRUE(run_thread_body("the work failed", [&] { ++runs; }).ok());
  EXPECT_EQ(runs, 1);

  Status thrown = run_thread_body("the work failed", [] { throw std::runtime_error("disk gone"); });
  ASSERT_FALSE(thrown.ok());
  // The message stays general; the exception's own text is added only in the alternate form, after
  // a colon.
  EXPECT_EQ(thrown.error().message(), "the work failed");
  EXPECT_EQ(thrown.error().alternate(), "the work failed: disk gone");

  // Something that is no std::exception has no text of its own.
  Status odd = run_thread_body("the work failed", [] { throw 7; });
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error().alternate(), "the work failed");
}

}  // namespace
}  // namespace velmor
