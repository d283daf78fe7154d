/*
 * Checks that replacing a file puts the whole new contents in place or leaves the old file as it
 * was, and what happens to modes, owners and links around it. The FileIo tests call
 * FileReplacement and replace_file directly. The FileReplacementRules cases prepare a folder, run
 * replace_file in a child process without superuser powers, get its error message back through a
 * pipe and then look at the folder from the parent.
 */
#include "util/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/case_printer.hpp"

namespace velmor {
namespace {

class FileIo : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so the pattern must be an array that can be
    // changed, not a string literal.
    char pattern[] = "/tmp/velmor-file-io-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::size_t entries() const {
    // The empty braces make the end iterator of the folder listing.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

TEST_F(FileIo, ReplacementIsInvisibleUntilCommitted) {
  ASSERT_TRUE(replace_file(dir_ / "f", "old").ok());
  auto file = FileReplacement::open(dir_ / "f");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file->write("new ").ok());
  ASSERT_TRUE(file->write("text").ok());
  // Both writes have gone to the temporary file; a reader of the target sees the old text until
  // commit().
  EXPECT_EQ(contents("f"), "old");
  EXPECT_EQ(entries(), 2u);  // the target and the temporary file beside it
  ASSERT_TRUE(file->commit().ok());
  EXPECT_EQ(contents("f"), "new text");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIo, DroppedReplacementLeavesTheOldFile) {
  ASSERT_TRUE(replace_file(dir_ / "f", "old").ok());
  {
    auto file = FileReplacement::open(dir_ / "f");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->write("half").ok());
    FileReplacement moved = std::move(*file);  // a move hands the temporary file over, it is removed once
  }
  EXPECT_EQ(contents("f"), "old");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIo, ErrorsNameThePathAsGiven) {
  auto missing = FileReplacement::open(dir_ / "no" / "f");
  ASSERT_FALSE(missing.ok());
  // The message names the path the caller asked for, not the temporary file that could not be
  // created beside it.
  EXPECT_EQ(missing.error().message(), (dir_ / "no" / "f").string() + ": No such file or directory");
  // A folder is refused when opening, before anything is written.
  auto folder = FileReplacement::open(dir_);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message(), dir_.string() + ": Is a directory");
}

// What replacing one target does to the files around it. Each case runs as a user without the superuser's powers
// (root reads and writes every file, which would hide the refusals), in a child process.
namespace fs = std::filesystem;

// Serves as both user and group id for the unprivileged side of the tests.
constexpr uid_t NOBODY = 65534;

// One row of the table below: prepare sets up the folder, target is replaced with "new", and check
// looks at the result from the parent process.
struct ReplacementCase {
  const char* name;
  std::function<void(const fs::path& dir)> prepare;  // run with full powers; the folder belongs to the writer
  const char* target;
  const char* error;  // the reason after "<path>: ", or empty for success
  std::function<void(const fs::path& dir)> check;
};

using velmor::testing_support::PrintTo;

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same
// here.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Hands a file over to the user the cases run as (when we are root, else it is ours already).
void give_to(const fs::path& path, uid_t owner) {
  if (::geteuid() == 0) {
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
  }
}

void make_file(const fs::path& path, const std::string& contents, mode_t mode) {
  // The unnamed stream is closed at the end of this statement, so the contents are written before
  // the mode is set. chmod then gives the exact mode, whatever the umask, and may even make the
  // file read-only.
  std::ofstream(path, std::ios::binary) << contents;
  ::chmod(path.c_str(), mode);
  give_to(path, NOBODY);
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Keeps the permission bits and cuts off those for the file type. stat follows links, so a link
  // reports the mode of its target.
  return st.st_mode & 07777;
}

// Names in the folder that are not the test's own: what a replacement left behind.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().ends_with(".tmp")) names.push_back(e.path().filename().string());
  return names;
}

class FileReplacementRules : public ::testing::TestWithParam<ReplacementCase> {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmor-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // mkdtemp makes a folder only its owner can enter, so without this the unprivileged child
    // could not reach the target.
    give_to(dir_, NOBODY);
  }
  void TearDown() override {
    std::error_code ec;
    // Cases may leave folders read-only, and without superuser powers nothing can be deleted from
    // those. Links are skipped because chmod would change what they point to.
    for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
      if (!e.is_symlink(ec) && e.is_directory(ec)) ::chmod(e.path().c_str(), 0700);
    // Takes an error code so that a failed clean-up does not throw out of TearDown.
    fs::remove_all(dir_, ec);
  }

  // The message of replace_file(dir/target, "new"), or empty on success, run without superuser powers.
  std::string replace_unprivileged(const fs::path& target) {
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    // Giving up superuser powers cannot be undone within a process, so a child does it and the
    // parent keeps its own for checking and cleaning up.
    pid_t child = ::fork();
    // The child leaves through _exit, which skips the exit handlers and stream buffers it
    // inherited from the test program.
    if (child == 0) {
      ::close(pipe_fds[0]);
      // The group goes first: after setuid the process would no longer be allowed to change it. If
      // the tests do not run as root, the child simply keeps its user.
      if (::geteuid() == 0 && (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) ::_exit(3);
      auto status = replace_file(target, "new");
      std::string message = status.ok() ? "" : status.error().message();
      (void)write_all(pipe_fds[1], message);
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string message;
    char buffer[256];
    // Reads until end of file, which comes only because the parent has closed its own copy of the
    // writing end; otherwise read would wait for ever.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
      message.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    // Tells a child that could not change its user (exit code 3) from one that ran and reported
    // success with an empty message.
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "the child could not run as another user";
    return message;
  }

  fs::path dir_;
};

TEST_P(FileReplacementRules, LeavesTheFilesAsExpected) {
  const auto& c = GetParam();
  c.prepare(dir_);
  std::string message = replace_unprivileged(dir_ / c.target);
  // An empty string means that success is expected. The path in the message is the target as
  // given, even if that is a link.
  if (*c.error) {
    EXPECT_EQ(message, (dir_ / c.target).string() + ": " + c.error);
  } else {
    EXPECT_EQ(message, "");
  }
  c.check(dir_);
  // No temporary file may stay behind, whether the replacement worked or was refused.
  EXPECT_EQ(leftovers(dir_), std::vector<std::string>{});
}

// The lambda at the end turns each case's name into its test name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileReplacementRules,
    ::testing::Values(ReplacementCase{"PlainFileIsReplacedWithItsMode",
                                      [](const fs::path& d) { make_file(d / "f", "old", 0640); }, "f", "",
                                      [](const fs::path& d) {
                                        EXPECT_EQ(read_all(d / "f"), "new");
                                        // The contents come from a new file, so the old mode has
                                        // to be carried over to it.
                                        EXPECT_EQ(mode_of(d / "f"), 0640u);
                                      }},
                      ReplacementCase{"NewFileIsCreated", [](const fs::path&) {}, "f", "",
                                      [](const fs::path& d) { EXPECT_EQ(read_all(d / "f"), "new"); }},
                      ReplacementCase{"ReadOnlyFileIsRefusedAndKept",
                                      [](const fs::path& d) { make_file(d / "f", "old", 0444); }, "f",
                                      "Permission denied",
                                      [](const fs::path& d) {
                                        // The folder is writable, so a rename over the read-only
                                        // file would have worked; the refusal has to come from the
                                        // file's own mode.
                                        EXPECT_EQ(read_all(d / "f"), "old");
                                        EXPECT_EQ(mode_of(d / "f"), 0444u);
                                      }},
                      ReplacementCase{"HardLinkedFileIsWrittenInPlace",
                                      [](const fs::path& d) {
                                        make_file(d / "f", "old", 0644);
                                        // Renaming a new file over f would cut it off from g,
                                        // which would keep the old text. Writing in place keeps
                                        // both names on one file.
                                        fs::create_hard_link(d / "f", d / "g");
                                      },
                                      "f", "",
                                      [](const fs::path& d) {
                                        EXPECT_EQ(read_all(d / "f"), "new");
                                        EXPECT_EQ(read_all(d / "g"), "new");
                                        // Equal contents alone could come from two files; this
                                        // shows that both names still lead to the same one.
                                        EXPECT_TRUE(fs::equivalent(d / "f", d / "g"));
                                      }},
                      ReplacementCase{"LinkKeepsNamingTheReplacedFile",
                                      [](const fs::path& d) {
                                        make_file(d / "f", "old", 0600);
                                        fs::create_symlink("f", d / "l");
                                      },
                                      "l", "",
                                      [](const fs::path& d) {
                                        // The replacement goes to the file behind the link; a
                                        // rename over l itself would have turned the link into a
                                        // plain file.
                                        EXPECT_TRUE(fs::is_symlink(d / "l"));
                                        EXPECT_EQ(read_all(d / "f"), "new");
                                        EXPECT_EQ(mode_of(d / "f"), 0600u);
                                      }},
                      ReplacementCase{"DanglingLinkGetsItsFileCreated",
                                      [](const fs::path& d) {
                                        fs::create_directory(d / "sub");
                                        // The missing file is created in sub, so the child needs
                                        // write access there and not just in the folder of the
                                        // link.
                                        give_to(d / "sub", NOBODY);
                                        // A relative link is resolved from the folder it lies in,
                                        // so this leads to sub/missing beside l.
                                        fs::create_symlink("sub/missing", d / "l");
                                      },
                                      "l", "",
                                      [](const fs::path& d) {
                                        EXPECT_TRUE(fs::is_symlink(d / "l"));
                                        EXPECT_EQ(read_all(d / "sub" / "missing"), "new");
                                      }},
                      ReplacementCase{"WritableFileInAReadOnlyFolderIsWrittenInPlace",
                                      [](const fs::path& d) {
                                        fs::create_directory(d / "ro");
                                        // The file has to be made before the folder becomes
                                        // read-only, or creating it would fail for a user who is
                                        // not root.
                                        make_file(d / "ro" / "f", "old", 0666);
                                        // The child must not own the folder. With mode 0555 no
                                        // temporary file can be made beside f, but f itself is
                                        // writable by all and takes the new text directly.
                                        give_to(d / "ro", 0);
                                        ::chmod((d / "ro").c_str(), 0555);
                                      },
                                      "ro/f", "",
                                      [](const fs::path& d) {
                                        EXPECT_EQ(read_all(d / "ro" / "f"), "new");
                                        EXPECT_EQ(mode_of(d / "ro" / "f"), 0666u);
                                      }},
                      ReplacementCase{"NewFileInAReadOnlyFolderIsRefused",
                                      [](const fs::path& d) {
                                        // As in the case before but without a file: there is
                                        // nothing to write in place and no right to create one.
                                        fs::create_directory(d / "ro");
                                        give_to(d / "ro", 0);
                                        ::chmod((d / "ro").c_str(), 0555);
                                      },
                                      "ro/f", "Permission denied",
                                      [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "ro" / "f")); }},
                      ReplacementCase{"LoopOfLinksIsRefused",
                                      [](const fs::path& d) {
                                        // a leads to b and b back to a, so following the links
                                        // never reaches a file.
                                        fs::create_symlink("b", d / "a");
                                        fs::create_symlink("a", d / "b");
                                      },
                                      "a", "Too many levels of symbolic links",
                                      [](const fs::path& d) { EXPECT_TRUE(fs::is_symlink(d / "a")); }}),
    [](const ::testing::TestParamInfo<ReplacementCase>& p) { return std::string(p.param.name); });

// A file of another owner that we may write (group-writable, in a shared folder) stays theirs when we are allowed
// to give it away, which only the superuser is.
TEST_F(FileIo, ReplacedFileKeepsItsOwnerWhereAllowed) {
  // Works in this process and not in a child, since the powers that the other cases give up are
  // needed here.
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may keep another user's ownership";
  std::ofstream(dir_ / "f") << "old";
  ASSERT_EQ(::chown((dir_ / "f").c_str(), NOBODY, NOBODY), 0);
  ASSERT_TRUE(replace_file(dir_ / "f", "new").ok());
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "f").c_str(), &st), 0);
  // A file newly made by root would belong to root, so the old owner and group must have been
  // carried over.
  EXPECT_EQ(st.st_uid, NOBODY);
  EXPECT_EQ(st.st_gid, NOBODY);
  EXPECT_EQ(contents("f"), "new");
}

}  // namespace
}  // namespace velmor
