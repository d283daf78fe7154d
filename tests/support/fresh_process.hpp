#pragma once
// For tests of what happens when process-wide state is first made (the settings, the engine's database and its
// spill folder): the body runs in a child that starts afresh, the test binary run again for this test alone, as
// gtest's "threadsafe" death tests do, so nothing that earlier tests of this process made is there yet. A failure
// in the child fails the test here. A forked child would inherit everything.

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmor::testing_support {

// `cleanup` runs in the child after the body: the child ends with std::exit, so the fixture's TearDown would not.
template <typename Body, typename Cleanup>
void in_fresh_process(Body body, Cleanup cleanup) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // gtest restores its flags after each test
  EXPECT_EXIT(
      {
        body();
        const bool failed = ::testing::Test::HasFailure();
        cleanup();
        std::exit(failed ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

template <typename Body>
void in_fresh_process(Body body) {
  in_fresh_process(body, [] {});
}

}  // namespace velmor::testing_support
