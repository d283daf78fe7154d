// The engine's spill folder: made only when the engine spills, owner-only with owner-only files, gone when the
// process ends however it ends, and nowhere at all under a cache folder of another user. Each case opens the
// engine in a child process of its own, with a cache folder of its own, and reports what it saw through a pipe.

#include "engine/spill_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/memory_budget.hpp"
#include "support/frames.hpp"
#include "support/fresh_process.hpp"
#include "support/scratch_folder.hpp"
#include "util/exit_removal.hpp"
#include "util/fatal.hpp"

namespace velmor::engine {
namespace {

namespace fs = std::filesystem;

// About 100 MB of rows, far beyond the budget below.
constexpr const char* SPILLING_QUERY = "SELECT i, repeat('v', 90) || i AS s FROM range(1000000) t(i)";

std::string mode_text(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  return fmt::format("{:o}", st.st_mode & 07777);
}

enum class Ending { Exit, Terminated, Fatal };

struct Report {
  std::string text;
  int status = 0;
};

// Runs `body` in a child whose cache folder is `cache`, with the write end of a pipe; what it wrote, and how the
// child ended (the body may end it; else it exits with status 0).
template <typename Body>
Report in_child(const fs::path& cache, Body body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  Report report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.text.append(buffer, std::size_t(n));
  ::close(fds[0]);
  ::waitpid(pid, &report.status, 0);
  return report;
}

void send(int fd, const std::string& text) {
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

// What a spilling load leaves: the folder, its mode and the modes of the files in it, one line each.
std::string spill_and_describe() {
  std::string out = std::string("before:") + (spill_folder() ? "made" : "none") + "\n";
  MemoryBudget budget(std::size_t{24} << 20);
  auto frame = testing_support::sql_frame(SPILLING_QUERY);
  auto folder = spill_folder();
  if (!folder) return out + "no folder\n";
  out += folder->string() + "\n" + mode_text(*folder) + "\n";
  for (const auto& entry : fs::directory_iterator(*folder)) out += mode_text(entry.path()) + "\n";
  return out;
}

// Each case runs in a process started afresh, whose children open the engine: one forked from a process that has
// opened it already would inherit its spill folder.
class SpillFolder : public testing_support::ScratchFolder {
protected:
  template <typename Body>
  void in_fresh_process(Body body) {
    testing_support::in_fresh_process(body, [this] { TearDown(); });
  }

  const fs::path& cache_ = dir_;
};

TEST_F(SpillFolder, IsMadeOwnerOnlyWithOwnerOnlyFilesAndGoesWithTheProcessHoweverItEnds) {
  in_fresh_process([&] {
    for (Ending ending : {Ending::Exit, Ending::Terminated, Ending::Fatal}) {
      SCOPED_TRACE(int(ending));
      Report report = in_child(cache_, [&](int out) {
        remove_registered_paths_on_signals();
        send(out, spill_and_describe());
        if (ending == Ending::Terminated) ::raise(SIGTERM);
        if (ending == Ending::Fatal) fatal_error(Error("stop"));
        std::exit(0);
      });
      bool as_chosen = ending == Ending::Terminated ? WIFSIGNALED(report.status) && WTERMSIG(report.status) == SIGTERM
                                                    : WIFEXITED(report.status);
      EXPECT_TRUE(as_chosen) << report.status;
      std::istringstream lines(report.text);
      std::string before, folder, folder_mode, line;
      std::getline(lines, before);
      std::getline(lines, folder);
      std::getline(lines, folder_mode);
      EXPECT_EQ(before, "before:none") << "nothing is made before the engine spills";
      EXPECT_EQ(fs::path(folder).parent_path(), cache_ / "velmor" / "tmp");
      EXPECT_EQ(folder_mode, "700");
      std::size_t files = 0;
      for (; std::getline(lines, line); ++files) EXPECT_EQ(line, "600") << "a spill file";
      EXPECT_GT(files, 0u) << report.text;
      EXPECT_FALSE(fs::exists(folder)) << "left behind";
      EXPECT_EQ(mode_text(cache_ / "velmor"), "700");
      EXPECT_EQ(mode_text(cache_ / "velmor" / "tmp"), "700");
    }
  });
}

TEST_F(SpillFolder, ACacheFolderOfAnotherUserIsRefusedAndNothingIsWrittenThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  in_fresh_process([&] {
    fs::create_directories(cache_ / "velmor");
    ASSERT_EQ(::chown((cache_ / "velmor").c_str(), 12345, 12345), 0);
    Report report = in_child(cache_, [&](int out) {
      auto problem = spill_folder_problem();
      std::string text = problem ? problem->message() : "no problem";
      text += "\n" + spill_and_describe();
      send(out, text);
    });
    EXPECT_EQ(report.text, "Data that does not fit in memory cannot be spilled to disk: the folder " +
                               (cache_ / "velmor").string() + " belongs to another user (uid 12345)\n" +
                               "before:none\nno folder\n");
    EXPECT_TRUE(fs::is_empty(cache_ / "velmor"));
  });
}

TEST_F(SpillFolder, TheFoldersOfEndedProcessesGoWhenTheEngineOpens) {
  in_fresh_process([&] {
    auto left = cache_ / "velmor" / "tmp" / "999999999-Ab3dE9";  // no process has such an id
    fs::create_directories(left);
    Report report = in_child(cache_, [&](int out) { send(out, spill_folder() ? "made" : "none"); });
    EXPECT_EQ(report.text, "none");
    EXPECT_FALSE(fs::exists(left));
  });
}

}  // namespace
}  // namespace velmor::engine
