/*
 * Spawns the server in the constructor, which then blocks until the child prints its port as the
 * first line or closes its output; the destructor terminates the child and waits for it.
 */
#pragma once
// The test HTTP(S) server (tests/net/scripts/http_fixture.py) on a free port of 127.0.0.1, serving the files of
// a folder; started by the test with Debian's python3 and killed at the end. Tests that use it define
// VELMOR_SOURCE_ROOT.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace velmor::testing_support {

class LocalHttpServer {
public:
  explicit LocalHttpServer(const std::filesystem::path& folder, const std::string& cert = "",
                           const std::string& key = "") {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe, which is how the port number reaches this
    // process.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = VELMOR_SOURCE_ROOT "/tests/net/scripts/http_fixture.py";
    std::string dir = folder.string();
    std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), script.data(), dir.data()};
    // Copies, because argv needs writable characters; they must outlive the spawn call.
    std::string c = cert, k = key;
    // The key is passed on only together with a certificate.
    if (!cert.empty()) {
      argv.push_back(c.data());
      argv.push_back(k.data());
    }
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, "/usr/bin/python3", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char ch;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    // An empty line gives 0, so a child that ended without printing fails the check below.
    port_ = std::atoi(line.c_str());
    EXPECT_GT(port_, 0) << "the test server did not start";
  }
  ~LocalHttpServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // The path must begin with a slash, since nothing is put between it and the port.
  std::string url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }

private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace velmor::testing_support
