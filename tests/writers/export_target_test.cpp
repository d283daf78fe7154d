// The two roads of every writer: a file replaced only by a complete export, and the clipboard.

#include "writers/export_target.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "config/settings.hpp"
#include "support/case_printer.hpp"
#include "writer_testing.hpp"
#include "writers/arrow_ipc_writer.hpp"
#include "writers/avro_writer.hpp"
#include "writers/clipboard.hpp"
#include "writers/csv_writer.hpp"
#include "writers/json_writer.hpp"
#include "writers/markdown_writer.hpp"
#include "writers/parquet_writer.hpp"

namespace velmor::writers {
namespace {

using testing_support::query;
using testing_support::read_bytes;
using testing_support::write_bytes;

using Writer = std::function<Status(ExportTarget, const engine::Frame&)>;

struct WriterCase {
  const char* name;
  Writer write;
};

using velmor::testing_support::PrintTo;

// The lambdas bring all the writers to one signature, so each parameterised test below runs once
// per entry. Extra arguments are fixed here: CSV takes its default options, and JSON appears
// twice, once per layout.
const WriterCase kWriters[] = {
    {"csv", [](ExportTarget t, const engine::Frame& f) { return write_csv({}, std::move(t), f); }},
    {"json", [](ExportTarget t, const engine::Frame& f) { return write_json(JsonLayout::Array, std::move(t), f); }},
    {"jsonl", [](ExportTarget t, const engine::Frame& f) { return write_json(JsonLayout::Lines, std::move(t), f); }},
    {"markdown", [](ExportTarget t, const engine::Frame& f) { return write_markdown(std::move(t), f); }},
    {"parquet", [](ExportTarget t, const engine::Frame& f) { return write_parquet(std::move(t), f); }},
    {"arrow", [](ExportTarget t, const engine::Frame& f) { return write_arrow_ipc(std::move(t), f); }},
    {"avro", [](ExportTarget t, const engine::Frame& f) { return write_avro(std::move(t), f); }},
};

class EveryWriter : public testing_support::ScratchFolder, public ::testing::WithParamInterface<WriterCase> {
protected:
  // This must encode to more than 64 KiB in every format, compressed ones included, or the test
  // with the size limit would see a success.
  engine::Frame big_ = query("SELECT range AS n, 'some text ' || range AS s, range / 7 AS f FROM range(200000)");
};

// A file size limit makes the disk "full" in the middle of the export: the old file must survive it.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);  // fail the write with EFBIG instead of killing the process
    // Only the soft limit is lowered. The hard limit stays as it was, which lets an unprivileged
    // process raise the soft one again in the destructor.
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is lifted before the signal handler comes back. In the other order, a write beyond
  // the limit in between could kill the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

TEST_P(EveryWriter, FailureHalfwayKeepsTheOldFileAndLeavesNothing) {
  write_bytes(path("out"), "the old contents");
  Status s = [&] {
    // The limit holds for the whole process, so it lives only inside this lambda. It is gone
    // before the checks below run, and the returned status outlives it.
    FileSizeLimit limit(64 * 1024);
    return GetParam().write(file("out"), big_);
  }();
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().message().find("File too large"), std::string::npos) << s.error().message();
  EXPECT_EQ(read_bytes(path("out")), "the old contents");
  EXPECT_EQ(entries(), std::vector<std::string>{"out"});
}

TEST_P(EveryWriter, ReplacesAFileWholeKeepingItsPermissions) {
  // The old file is far larger than a one-row export. A writer that wrote over it in place without
  // cutting the tail would leave five million bytes and fail the size check.
  write_bytes(path("out"), std::string(5'000'000, 'x'));
  ::chmod(path("out").c_str(), 0640);
  auto small = query("SELECT 1 AS a");
  ASSERT_TRUE(GetParam().write(file("out"), small).ok());
  EXPECT_LT(std::filesystem::file_size(path("out")), 5'000'000u);
  struct stat st {};
  ASSERT_EQ(::stat(path("out").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. 0640 also differs from the 0644 that a new
  // file gets under the common umask 022, so freshly created permissions would normally be
  // noticed.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"out"});
}

TEST_P(EveryWriter, MissingFolderIsTheSystemsError) {
  Status s = GetParam().write(file("no/such/out"), query("SELECT 1 AS a"));
  ASSERT_FALSE(s.ok());
  // The message names the path that was asked for, not a temporary one, and the missing parent
  // folders are not created.
  EXPECT_EQ(s.error().message(), path("no/such/out").string() + ": No such file or directory");
  EXPECT_TRUE(entries().empty());
}

// The viewer's floating-point precision is a display setting: no export reads it.
TEST_P(EveryWriter, OutputIgnoresTheFloatingPointPrecision) {
  auto frame = query("SELECT 1.0 / 3 AS third, 2.5::FLOAT AS f, 1e-9 AS small");
  std::string name = GetParam().name;
  set_fp_precision(-1);
  ASSERT_TRUE(GetParam().write(file("unset"), frame).ok());
  set_fp_precision(2);
  Status s = GetParam().write(file("two"), frame);
  // The precision is shared by the whole process, so it is put back before the assertion. A failed
  // ASSERT leaves the test at once and would hand the value 2 to the tests after it.
  set_fp_precision(-1);
  ASSERT_TRUE(s.ok());
  std::string unset = read_bytes(path("unset")), two = read_bytes(path("two"));
  if (name == "avro") {  // each file has its own random sync marker, which also ends it: blank it out
    for (std::string* bytes : {&unset, &two}) {
      // The marker is the last 16 bytes of the file. Each occurrence is overwritten with zeros of
      // the same length, so all other bytes keep their place and any real difference still shows.
      std::string sync = bytes->substr(bytes->size() - 16);
      for (auto at = bytes->find(sync); at != std::string::npos; at = bytes->find(sync, at + 16))
        bytes->replace(at, 16, std::string(16, '\0'));
    }
  }
  EXPECT_EQ(unset, two);
}

INSTANTIATE_TEST_SUITE_P(Writers, EveryWriter, ::testing::ValuesIn(kWriters),
                         [](const auto& c) { return std::string(c.param.name); });

class ExportTargets : public testing_support::ScratchFolder {};

TEST_F(ExportTargets, LinkKeepsPointingAtTheReplacedFile) {
  write_bytes(path("real.csv"), "old");
  std::filesystem::create_symlink(path("real.csv"), path("link.csv"));
  ASSERT_TRUE(write_csv({}, file("link.csv"), query("SELECT 1 AS a")).ok());
  // Renaming a new file over link.csv itself would turn the link into a regular file and leave
  // real.csv with its old contents; these two checks catch both.
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.csv")));
  EXPECT_EQ(read_bytes(path("real.csv")), "a\n1\n");
}

// A FIFO without a reader would block the export, and with it the viewer, until one comes; a device takes
// output that was meant for a file. Both are refused before anything is opened.
TEST_F(ExportTargets, AFifoOrADeviceIsNoTarget) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(path("pipe"), path("link"));
  const std::string pipe = path("pipe").string(), link = path("link").string();
  // The second case shows that links are followed when the type is checked, while the message
  // keeps the path as the caller gave it.
  const std::pair<std::string, std::string> cases[] = {
      {pipe, pipe + " is a FIFO, not a regular file"},
      {link, link + " is a FIFO, not a regular file"},
      {"/dev/null", "/dev/null is a character device, not a regular file"},
  };
  for (const auto& [target, message] : cases) {
    Status s = write_csv({}, ExportTarget::file(target), query("SELECT 1 AS a"));
    ASSERT_FALSE(s.ok()) << target;
    EXPECT_EQ(s.error().message(), message);
  }
}

TEST_F(ExportTargets, AFolderIsNoTarget) {
  Status s = write_csv({}, ExportTarget::file(dir_), query("SELECT 1 AS a"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), dir_.string() + ": Is a directory");
}

TEST_F(ExportTargets, RelativePathsAreTakenAgainstTheCurrentFolder) {
  auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  Status s = write_csv({}, ExportTarget::file("rel.csv"), query("SELECT 1 AS a"));
  // The current folder belongs to the whole process, so it is restored before the assertion can
  // leave the test.
  std::filesystem::current_path(saved);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(read_bytes(path("rel.csv")), "a\n1\n");
}

TEST_F(ExportTargets, FailedClipboardExportKeepsWhatWasPending) {
  copy_to_clipboard("earlier");
  // This export writes some bytes first and fails afterwards, so what was already written must be
  // discarded and not become the pending copy.
  Status broken = export_to(ExportTarget::clipboard(), [](engine::ByteSink& out) -> Status {
    VELMOR_TRY(out.write("half of it"));
    return Error("broke");
  });
  EXPECT_FALSE(broken.ok());
  Status refused = write_csv({}, ExportTarget::clipboard(), query("SELECT [1] AS l"));
  EXPECT_FALSE(refused.ok());
  // One check covers both failures: if either had replaced or cleared the slot, the earlier copy
  // would not come out here.
  EXPECT_EQ(take_pending_terminal_output(), clipboard_sequence("earlier"));
}

TEST_F(ExportTargets, ClipboardCopyReplacesWhatWasPending) {
  copy_to_clipboard("earlier");
  ASSERT_TRUE(write_csv({U'\t', U'"', false}, ExportTarget::clipboard(), query("SELECT 1 AS a, 'x' AS b")).ok());
  // Without a header, the single row is 1, a tab, x and a line feed. The new text stands alone,
  // with nothing of the earlier copy in front of it.
  EXPECT_EQ(take_pending_terminal_output(), clipboard_sequence("1\tx\n"));
}

}  // namespace
}  // namespace velmor::writers
