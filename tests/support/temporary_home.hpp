/*
 * Points HOME at a fresh directory while a test runs, then restores the old value and deletes the
 * directory. SetUp has to run before the path helpers are used, because home_ is empty until then,
 * so a fixture that overrides SetUp or TearDown must call these versions too.
 */
#pragma once
// A temporary home directory for tests that read or write the user's configuration.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace velmor::testing_support {

class TemporaryHome : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/velmor-home-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    const char* old = std::getenv("HOME");
    if (old) saved_home_ = old;
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  std::filesystem::path config_dir() const { return home_ / ".config" / "velmor"; }

  void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path home_;
  std::optional<std::string> saved_home_;
};

}  // namespace velmor::testing_support
