#pragma once
// A fresh folder per test under /tmp, removed afterwards with whatever is left in it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace velmor::testing_support {

class ScratchFolder : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = "/tmp/velmor-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path dir_;
};

}  // namespace velmor::testing_support
