// Owner-only folders: the cache folder is created 0700 or made so, refused when it is not the user's; a process
// folder is the process's alone and goes with it; folders of ended processes are removed, every other entry kept.

#include "util/private_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_folder.hpp"

namespace velmor {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link reports its own mode and not its target's. The mask keeps the permission,
// setuid, setgid and sticky bits and drops the file type, which lets a result be compared with
// 0700u directly.
mode_t mode_of(const fs::path& path) {
  // Zeroed first: a path that cannot be read gives mode 0, which matches none of the expected
  // modes.
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The id of a process that has ended (and been waited for).
pid_t ended_process() {
  // The wait matters: until the parent collects it, an ended child stays a zombie whose id still
  // counts as a process.
  pid_t pid = ::fork();
  // _exit skips the exit handlers and the buffered output that the child copied from the test
  // program.
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

using PrivateFolder = testing_support::ScratchFolder;

TEST_F(PrivateFolder, MissingFoldersAreCreatedOwnerOnlyWhateverTheUmask) {
  // With no umask, each bit that the code asks for takes effect, so 0700 has to come from the call
  // itself. The umask belongs to the whole process, so it is put back before an assertion can
  // leave the test.
  mode_t old = ::umask(0);
  Status made = make_private_folder(dir_ / "home" / ".cache" / "velmor");
  ::umask(old);
  ASSERT_TRUE(made.ok()) << made.error().message();
  // Each level that had to be created is checked, not only the last one.
  for (const char* p : {"home", "home/.cache", "home/.cache/velmor"}) EXPECT_EQ(mode_of(dir_ / p), 0700u) << p;
}

TEST_F(PrivateFolder, AnOpenFolderOfTheUsersIsMadeOwnerOnly) {
  // From the second round on the folder exists already, and chmod opens it again. 0701 is the
  // narrowest case: one execute bit for others.
  for (mode_t mode : {0755, 0777, 0750, 0701}) {
    fs::create_directories(dir_ / "cache");
    ::chmod((dir_ / "cache").c_str(), mode);
    Status made = make_private_folder(dir_ / "cache");
    EXPECT_TRUE(made.ok()) << mode;
    EXPECT_EQ(mode_of(dir_ / "cache"), 0700u) << mode;
  }
}

TEST_F(PrivateFolder, WhatIsNoFolderOfTheUsersIsRefused) {
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // examined.
  std::ofstream(dir_ / "file") << "x";
  Status file = make_private_folder(dir_ / "file");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().message(), "the folder " + (dir_ / "file").string() + " is not a folder");
  // A path below a regular file is an error, unlike a path that is merely missing, which the check
  // accepts.
  EXPECT_FALSE(check_private_folder(dir_ / "file" / "below").ok());

  // The checks above need no privilege and have run by now; only the rest is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  fs::create_directories(dir_ / "foreign");
  ASSERT_EQ(::chown((dir_ / "foreign").c_str(), 12345, 12345), 0);
  ::chmod((dir_ / "foreign").c_str(), 0777);
  // Both functions must refuse with the same words, so that the message does not depend on which
  // one met the folder.
  for (auto check : {&make_private_folder, &check_private_folder}) {
    Status refused = check(dir_ / "foreign");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "the folder " + (dir_ / "foreign").string() + " belongs to another user (uid 12345)");
  }
  EXPECT_EQ(mode_of(dir_ / "foreign"), 0777u);  // not ours to change
  // A link to it is judged by the folder it names.
  fs::create_directory_symlink(dir_ / "foreign", dir_ / "link");
  // The link itself belongs to the running user, so looking at the link's own owner would let it
  // through.
  EXPECT_FALSE(make_private_folder(dir_ / "link").ok());
}

TEST_F(PrivateFolder, CheckingCreatesNothing) {
  EXPECT_TRUE(check_private_folder(dir_ / "missing" / "velmor").ok());
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(PrivateFolder, AProcessFolderIsOwnerOnlyLockedAndGoesWithItsObject) {
  auto path = new_process_folder_path(dir_ / "tmp");
  EXPECT_EQ(path.parent_path(), dir_ / "tmp");
  EXPECT_TRUE(path.filename().string().starts_with(std::to_string(::getpid()) + "-"));
  // Seven more than the id: a dash and six characters, as in 4321-Ab3dE9, which has 4 + 7 = 11.
  EXPECT_EQ(path.filename().string().size(), std::to_string(::getpid()).size() + 7);
  {
    // This umask strips every permission bit at creation, so a plain mkdir would leave mode 0000.
    // The 0700 expected below must therefore be set explicitly.
    mode_t old = ::umask(0777);
    auto folder = ProcessFolder::create(path);
    ::umask(old);
    ASSERT_TRUE(folder.ok()) << folder.error().message();
    EXPECT_EQ(mode_of(dir_ / "tmp"), 0700u);
    EXPECT_EQ(mode_of(path), 0700u);
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    // A flock lock belongs to one open of the folder, so a second open conflicts even within the
    // same process. LOCK_NB makes the call fail at once where it would otherwise wait forever.
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "another open of the folder takes its lock";
    ::close(fd);
    EXPECT_FALSE(ProcessFolder::create(path).ok()) << "an existing folder is never taken over";
    std::ofstream(path / "duckdb_temp_storage_DEFAULT-0.tmp") << "spilled";
    // The file inside means that removal has to be recursive. After the move two objects leave the
    // scope, and the folder must last until the one that owns it goes.
    ProcessFolder moved = std::move(*folder);
    EXPECT_EQ(moved.path(), path);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(PrivateFolder, OnlyTheFoldersOfEndedProcessesAreRemoved) {
  auto tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  // The entries below share this id, so each differs from the abandoned folder in one respect, and
  // that respect alone must save it.
  std::string dead = std::to_string(ended_process());
  auto make = [&](const std::string& name) {
    fs::create_directories(tmp / name);
    std::ofstream(tmp / name / "spill.tmp") << "x";
    return tmp / name;
  };
  auto abandoned = make(dead + "-Ab3dE9");
  auto own = make(std::to_string(::getpid()) + "-aaaaaa");
  auto parent = make(std::to_string(::getppid()) + "-bbbbbb");
  auto locked = make(dead + "-cccccc");  // the lock of a live process: another namespace's id, say
  // The lock lasts as long as this descriptor, so it is closed only after the removal has run.
  int lock = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  auto short_name = make(dead + "-abc");
  auto not_a_pid = make("x" + dead + "-dddddd");
  auto odd_letters = make(dead + "-ee_eee");
  std::ofstream(tmp / (dead + "-ffffff")) << "a file, not a folder";
  // Following this link would reach the live process's own folder and empty it.
  fs::create_directory_symlink(own, tmp / (dead + "-gggggg"));

  remove_ended_process_folders(tmp);
  ::close(lock);
  EXPECT_FALSE(fs::exists(abandoned));
  // Looking for the file inside shows that a kept folder was not emptied either.
  for (const auto& kept : {own, parent, locked, short_name, not_a_pid, odd_letters}) {
    EXPECT_TRUE(fs::exists(kept / "spill.tmp")) << kept;
  }
  EXPECT_TRUE(fs::exists(tmp / (dead + "-ffffff")));
  EXPECT_TRUE(fs::is_symlink(tmp / (dead + "-gggggg")));
  remove_ended_process_folders(dir_ / "missing");  // nothing to do, nothing fails
}

TEST(CacheFolder, FollowsTheEnvironment) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  // Copied because setenv and unsetenv may invalidate what getenv returned. Afterwards the two
  // pointers serve only to tell an unset variable from an empty one.
  std::string saved_xdg = xdg ? xdg : "", saved_home = home ? home : "";
  ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
  ::setenv("HOME", "/h", 1);
  // The steps take away one source at a time: XDG_CACHE_HOME wins while both are set, then HOME,
  // and without either a folder in /tmp that carries the user id.
  EXPECT_EQ(cache_folder(), fs::path("/x/cache/velmor"));
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(cache_folder(), fs::path("/h/.cache/velmor"));
  ::unsetenv("HOME");
  EXPECT_EQ(cache_folder(), fs::path("/tmp/velmor-" + std::to_string(::getuid())));
  xdg ? ::setenv("XDG_CACHE_HOME", saved_xdg.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
  home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace velmor
