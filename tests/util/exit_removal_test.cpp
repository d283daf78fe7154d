// The registry of temporary paths: removed on the signals that end a process, on the fatal path and at exit,
// never when released, and never by a forked child. Each early end runs in a child process of its own.

#include "util/exit_removal.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.hpp"
#include "util/fatal.hpp"

namespace velmor {
namespace {

namespace fs = std::filesystem;

class ExitRemovalTest : public testing_support::ScratchFolder {
protected:
  fs::path file(const std::string& name) const {
    std::ofstream(dir_ / name) << "data";
    return dir_ / name;
  }
  // A folder with files and an empty folder inside, as the engine leaves its spill folder.
  fs::path folder(const std::string& name) const {
    fs::create_directories(dir_ / name / "empty");
    for (const char* inner : {"a.tmp", "b.tmp", ".hidden"}) std::ofstream(dir_ / name / inner) << "spilled";
    return dir_ / name;
  }

  // Runs `body` in a child; its wait status.
  template <typename Body>
  static int in_child(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) {
      body();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
};

TEST_F(ExitRemovalTest, RemovesWhatIsRegisteredAndNotWhatWasReleased) {
  auto kept = file("kept");
  auto gone = file("gone");
  auto spill = folder("spill");
  ExitRemoval released(kept.native());
  ExitRemoval file_guard(gone.native());
  ExitRemoval folder_guard(spill.native(), ExitRemoval::Kind::Folder);
  ASSERT_TRUE(released.registered() && file_guard.registered() && folder_guard.registered());
  released.release();
  remove_registered_paths();
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(spill));
  // The slots are free again: a later registration of its own is not cleared by the old guards.
  auto later = file("later");
  ExitRemoval later_guard(later.native());
  file_guard.release();
  folder_guard.release();
  remove_registered_paths();
  EXPECT_FALSE(fs::exists(later));
}

TEST_F(ExitRemovalTest, EverySignalThatEndsTheProcessRemovesThePathsAndStillEndsIt) {
  // SIGSEGV ends the process through the sanitizers' own report in a test build, not by the signal.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV}) {
    SCOPED_TRACE(strsignal(sig));
    auto spilled = file("download");
    auto spill = folder("spill");
    int status = in_child([&] {
      rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ExitRemoval a(spilled.native());
      ExitRemoval b(spill.native(), ExitRemoval::Kind::Folder);
      remove_registered_paths_on_signals();
      ::raise(sig);
      ::_exit(3);  // the signal did not end the process
    });
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the process went on";
    if (sig != SIGSEGV) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    }
    EXPECT_FALSE(fs::exists(spilled));
    EXPECT_FALSE(fs::exists(spill));
  }
}

const char* g_removed_first = nullptr;

TEST_F(ExitRemovalTest, TheHandlerBeforeRunsAfterTheRemoval) {
  auto spilled = file("export.tmp");
  g_removed_first = spilled.c_str();
  int status = in_child([&] {
    struct sigaction previous {};
    previous.sa_handler = [](int) { ::_exit(::access(g_removed_first, F_OK) != 0 ? 7 : 8); };
    sigemptyset(&previous.sa_mask);
    ::sigaction(SIGTERM, &previous, nullptr);
    ExitRemoval guard(spilled.native());
    remove_registered_paths_on_signals();
    ::raise(SIGTERM);
    ::_exit(3);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_FALSE(fs::exists(spilled));
}

TEST_F(ExitRemovalTest, AnIgnoredHangUpStaysIgnored) {
  auto spilled = file("download");
  int status = in_child([&] {
    ::signal(SIGHUP, SIG_IGN);
    ExitRemoval guard(spilled.native());
    remove_registered_paths_on_signals();
    ::raise(SIGHUP);
    guard.release();
    ::_exit(5);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_TRUE(fs::exists(spilled));
}

TEST_F(ExitRemovalTest, TheFatalPathAndExitRemoveThePaths) {
  auto fatal = file("fatal");
  int status = in_child([&] {
    ExitRemoval guard(fatal.native());
    fatal_error(Error("stop"));
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_FALSE(fs::exists(fatal));

  auto at_exit = file("at_exit");
  status = in_child([&] {
    static ExitRemoval* leaked = new ExitRemoval(at_exit.native());  // never released, as a leaked owner
    (void)leaked;
    std::exit(4);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  EXPECT_FALSE(fs::exists(at_exit));
}

TEST_F(ExitRemovalTest, AForkedChildThatExitsLeavesItsParentsPaths) {
  auto mine = file("mine");
  ExitRemoval guard(mine.native());
  int status = in_child([] { std::exit(0); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(fs::exists(mine));
}

TEST_F(ExitRemovalTest, AFullRegistryOrAnUnusablePathRegistersNothing) {
  std::vector<ExitRemoval> guards;
  for (int i = 0; i < 200; ++i) guards.emplace_back((dir_ / ("f" + std::to_string(i))).native());
  std::size_t registered = 0;
  for (const auto& g : guards) registered += g.registered();
  EXPECT_GT(registered, 0u);
  EXPECT_LT(registered, guards.size());
  guards.clear();
  EXPECT_FALSE(ExitRemoval("").registered());
  EXPECT_FALSE(ExitRemoval(std::string(5000, 'x')).registered());
  EXPECT_FALSE(ExitRemoval(std::string_view("a\0b", 3)).registered());
  EXPECT_TRUE(ExitRemoval(file("again").native()).registered());
}

TEST_F(ExitRemovalTest, RemoveFolderLeavesAFolderWithAFullFolderInside) {
  auto spill = folder("spill");
  EXPECT_TRUE(remove_folder(spill.c_str()));
  EXPECT_FALSE(fs::exists(spill));
  EXPECT_TRUE(remove_folder((dir_ / "missing").c_str()));
  auto nested = folder("nested");
  std::ofstream(nested / "empty" / "deep") << "x";
  EXPECT_FALSE(remove_folder(nested.c_str()));
  EXPECT_TRUE(fs::exists(nested / "empty" / "deep"));
  EXPECT_FALSE(fs::exists(nested / "a.tmp"));
}

}  // namespace
}  // namespace velmor
