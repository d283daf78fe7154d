#pragma once
// Running independent tools from tests: a shell command with its output, and the apache-arrow package for node,
// installed once per build folder for the cross-checks (never committed).

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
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

inline constexpr const char* ARROW_JS_VERSION = "21.2.0";

// Installs apache-arrow under `dir` once; concurrent test processes wait on a lock. None when npm cannot.
inline std::optional<std::string> arrow_js(const std::string& dir) {
  std::filesystem::create_directories(dir);
  int lock = ::open((dir + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0) return std::nullopt;
  ::flock(lock, LOCK_EX);
  std::optional<std::string> result = dir;
  if (!std::filesystem::exists(dir + "/node_modules/apache-arrow/package.json")) {
    Shell r = run("timeout 300 npm install --no-audit --no-fund --silent --prefix " + shell_quote(dir) +
                  " apache-arrow@" + ARROW_JS_VERSION);
    if (r.status != 0) result.reset();
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return result;
}

}  // namespace velmor::testing_support
