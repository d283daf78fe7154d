#pragma once
// Running independent tools from tests: a shell command with its output, and where the cross-checks' tools live.

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace velmor::testing_support {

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

// The folder of the independent tools (npm packages under node_modules/), installed by
// `scripts/setup --test-tools`. None, with the reason, when `package` is not there: a test then fails
// rather than skips, since a cross-check that never runs proves nothing.
struct TestTool {
  std::string dir;
  std::string missing;
};

inline TestTool node_test_tool(const std::string& package) {
  TestTool t{VELMOR_TEST_TOOLS, {}};
  if (run("node --version").status != 0) {
    t.missing = "node is not installed: run scripts/setup --test-tools";
  } else if (!std::filesystem::exists(t.dir + "/node_modules/" + package + "/package.json")) {
    t.missing = package + " is not installed under " + t.dir + ": run scripts/setup --test-tools";
  }
  return t;
}

}  // namespace velmor::testing_support
