#pragma once
// Shared pieces of the writer tests: frames from SQL, a scratch folder, file contents and independent readers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sql_context.hpp"
#include "writers/export_target.hpp"

namespace velmor::writers::testing_support {

inline engine::Frame query(const std::string& sql) {
  engine::SqlContext context;
  auto frame = context.query(sql);
  EXPECT_TRUE(frame.ok()) << sql << ": " << (frame.ok() ? "" : frame.error().message());
  return frame.ok() ? *frame : engine::Frame();
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Shell {
  int status = -1;
  std::string out;
};

// Runs a command through the shell, standard error joined to the output.
inline Shell run(const std::string& command) {
  Shell r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) r.out.append(buffer.data(), n);
  r.status = ::pclose(p);
  return r;
}

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Debian's own interpreter, which has the csv, json and avro modules the cross-checks use.
inline Shell python(const std::string& script, const std::string& args) {
  return run("/usr/bin/python3 " + shell_quote(std::string(VELMOR_WRITER_SCRIPTS) + "/" + script) + " " + args);
}

// A fresh folder per test, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmor-writers-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  ExportTarget file(const std::string& name) const { return ExportTarget::file(path(name)); }
  // The names in the folder, to show that nothing was left behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
};

}  // namespace velmor::writers::testing_support
