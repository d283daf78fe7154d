// The external-editor round trip, with small shell scripts as the editor and a recording terminal hand-over.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "actions/action_queue.hpp"
#include "support/case_printer.hpp"
#include "support/frames.hpp"
#include "tui/input_gate.hpp"
#include "tui/tabs_actions.hpp"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// A value of EDITOR and the words expected from it; a null value stands for the variable not being
// set.
struct SplitCase {
  const char* name;
  const char* value;
  std::vector<std::string> words;  // empty: "$EDITOR is not set"
};
using velmor::testing_support::PrintTo;

class EditorCommand : public testing::TestWithParam<SplitCase> {};

TEST_P(EditorCommand, SplitsIntoWordsWithoutAShell) {
  // The value is passed in directly, so these cases don't touch the environment.
  auto words = editor_command(GetParam().value);
  if (GetParam().words.empty()) {
    ASSERT_FALSE(words.ok());
    EXPECT_EQ(words.error().message(), "$EDITOR is not set");
  } else {
    ASSERT_TRUE(words.ok()) << words.error().message();
    EXPECT_EQ(*words, GetParam().words);
  }
}

// Blanks separate words, quotes and backslashes keep blanks inside a word and are dropped
// themselves, and quoted and plain parts that touch form one word. With no shell involved, $HOME
// and ; are plain characters, so "$HOME;rm" stays a single word. A value that is not UTF-8 is
// reported just like an absent one.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorCommand,
    testing::Values(SplitCase{"absent", nullptr, {}}, SplitCase{"empty", "", {}}, SplitCase{"blanks", "  \t ", {}},
                    SplitCase{"not_utf8", "vi\xff", {}}, SplitCase{"one_word", "vim", {"vim"}},
                    SplitCase{"with_flags", "code --wait  -n", {"code", "--wait", "-n"}},
                    SplitCase{"single_quotes", "'/opt/my editor/ed' -x", {"/opt/my editor/ed", "-x"}},
                    SplitCase{"double_quotes_join", "\"a b\"c", {"a bc"}}, SplitCase{"escaped_blank", "a\\ b", {"a b"}},
                    SplitCase{"no_expansion", "ed $HOME;rm -rf x", {"ed", "$HOME;rm", "-rf", "x"}}),
    [](const auto& c) { return std::string(c.param.name); });

// Stands in for the terminal and notes at each call whether input was enabled, so one list shows
// both the order of the calls and the state of the input gate.
class RecordingHandover : public TerminalHandover {
public:
  Status leave() override {
    calls.push_back(std::string("leave:input ") + (input_enabled() ? "on" : "off"));
    // The call is noted before it fails, so a test can still see that it was made.
    if (fail_leave) return Error("cannot leave");
    return ok_status();
  }
  Status enter() override {
    calls.push_back(std::string("enter:input ") + (input_enabled() ? "on" : "off"));
    return ok_status();
  }
  std::vector<std::string> calls;
  bool fail_leave = false;
};

// A temporary directory for the editor's file (TMPDIR) and the scripts; EDITOR as each test sets it.
class EditorRoundTrip : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and dir_ is
    // read from it afterwards.
    char pattern[] = "/tmp/velmor-editor-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Both values must be saved before the first setenv overwrites one of them.
    save("TMPDIR", saved_tmpdir_);
    save("EDITOR", saved_editor_);
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    // The editor's file has a directory of its own, so scripts and logs beside it don't disturb
    // the check that it was removed.
    fs::create_directory(dir_ / "tmp");
    tab_ = new_tab(numbers(2), StepDescription{StepKind::Table, "nums"});
    // Not the default row, so a selection that is kept can be told from a new one.
    tab_.base.selected_row = 1;
    // Drops actions left by earlier tests; the error popup test reads the first one it finds.
    while (take_action()) {
    }
  }
  void TearDown() override {
    restore("TMPDIR", saved_tmpdir_);
    restore("EDITOR", saved_editor_);
    fs::remove_all(dir_);
  }

  // An editor script with this body; it gets the file as "$1" (after any words of EDITOR).
  std::string script(const std::string& name, const std::string& body) {
    fs::path path = dir_ / name;
    // The temporary stream closes at the end of the statement. A script still open for writing
    // could not be executed.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }
  std::string read(const std::string& name) {
    // A file that doesn't exist reads as an empty string.
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Status run() {
    readers::TypeInference inference = readers::type_inference_from_options({});
    // The context holds pointers, so the inference and the terminal must outlive the call; both
    // do.
    return edit_in_editor(tab_, TabActionContext{&terminal_, &inference});
  }
  bool temp_dir_empty() { return fs::is_empty(dir_ / "tmp"); }

  fs::path dir_;
  Tab tab_;
  RecordingHandover terminal_;

private:
  // The slot stays empty for a variable that wasn't set, which tells restore to unset it and not
  // to set it to an empty string.
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot)
      ::setenv(name, slot->c_str(), 1);
    else
      ::unsetenv(name);
  }
  std::optional<std::string> saved_tmpdir_, saved_editor_;
};

TEST_F(EditorRoundTrip, TheEditedTableComesBackTypedAsANewView) {
  std::string log = (dir_ / "log").string();
  // EDITOR carries the word --wait, so the script sees that as $1 and the file as $2. It logs its
  // arguments, the file's mode and its content, then appends the row 41.
  std::string editor = script("ed.sh", "for a in \"$@\"; do echo \"arg $a\" >> " + log +
                                           "; done\n"
                                           "stat -c %a \"$2\" >> " +
                                           log +
                                           "\n"
                                           "cat \"$2\" >> " +
                                           log +
                                           "\n"
                                           "printf '41\\n' >> \"$2\"");
  ::setenv("EDITOR", (editor + " --wait").c_str(), 1);
  Status s = run();
  ASSERT_TRUE(s.ok()) << s.error().message();

  std::string seen = read("log");
  EXPECT_THAT(seen, testing::StartsWith("arg --wait\narg " + (dir_ / "tmp").string() + "/.tmp"));
  EXPECT_THAT(seen, testing::HasSubstr("\n600\nn\n0\n1\n")) << "private file holding the view as CSV";
  EXPECT_TRUE(temp_dir_empty()) << "the file is removed";

  // The edit is pushed on top of the base view, which remains below it.
  ASSERT_EQ(tab_.pushed.size(), 1u);
  EXPECT_EQ(current_step(tab_), (StepDescription{StepKind::Table, "Manual edit using $EDITOR"}));
  const engine::Frame& edited = current_view(tab_).frame;
  // The two original rows plus the appended 41.
  EXPECT_EQ(edited.height(), 3u);
  // The CSV holds text alone, so the integer type shows that inference ran on the way back.
  EXPECT_EQ(edited.schema()[0].dtype, engine::DataType(engine::TypeId::Int64)) << "typed again";
  EXPECT_EQ(current_view(tab_).selected_row, std::optional<std::size_t>(1)) << "the selection is kept";
  // Input is off before the terminal is given up and comes back on after it is retaken, so the
  // program doesn't read keys meant for the editor.
  EXPECT_THAT(terminal_.calls, testing::ElementsAre("leave:input off", "enter:input off"));
  EXPECT_TRUE(input_enabled()) << "input resumes once the terminal is back";
}

// How the editor goes wrong and how the reported message must start; the rest of the message may
// vary.
struct FailureCase {
  const char* name;
  std::string body;  // of the editor script; empty: EDITOR names a program that does not exist
  std::string error;
};

// Adds the parameter interface to the existing fixture, which TEST_P needs since that fixture has
// none.
class EditorFailure : public EditorRoundTrip, public testing::WithParamInterface<FailureCase> {};

TEST_P(EditorFailure, ReportsAndLeavesTheViewAsItWas) {
  const FailureCase& c = GetParam();
  if (c.body.empty())
    ::setenv("EDITOR", (dir_ / "no-such-editor").c_str(), 1);
  else
    ::setenv("EDITOR", script("ed.sh", c.body).c_str(), 1);
  Status s = run();
  ASSERT_FALSE(s.ok());
  EXPECT_THAT(s.error().message(), testing::StartsWith(c.error));
  EXPECT_TRUE(tab_.pushed.empty());
  EXPECT_EQ(current_view(tab_).frame.height(), 2u);
  EXPECT_TRUE(temp_dir_empty());
  // Even an editor that never starts comes after leave, so enter must follow in each of these
  // cases.
  EXPECT_THAT(terminal_.calls, testing::ElementsAre("leave:input off", "enter:input off"))
      << "the terminal comes back whatever the editor did";
  EXPECT_TRUE(input_enabled());
}

// The first three fail in running the editor; $$ is the script's own process, so it kills itself.
// In the last two the editor exits normally and reading the file back fails. EDITOR has no extra
// words here, so the file is $1.
INSTANTIATE_TEST_SUITE_P(Cases, EditorFailure,
                         testing::Values(FailureCase{"non_zero_exit", "exit 1", "Editor failed"},
                                         FailureCase{"killed", "kill -9 $$", "Editor failed"},
                                         FailureCase{"missing_program", "", "cannot start the editor"},
                                         FailureCase{"emptied_file", ": > \"$1\"", "no data: empty CSV"},
                                         FailureCase{"removed_file", "rm \"$1\"", "No such file or directory"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(EditorRoundTrip, WithoutEditorNothingHappens) {
  ::unsetenv("EDITOR");
  Status s = run();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "$EDITOR is not set");
  // The variable is checked before the terminal is touched, so the screen doesn't flicker for
  // nothing.
  EXPECT_TRUE(terminal_.calls.empty());
  EXPECT_TRUE(temp_dir_empty());
}

TEST_F(EditorRoundTrip, AFailedHandOverRunsNoEditorAndTakesTheTerminalBack) {
  // The script would create this file, so its absence proves that the editor didn't run.
  std::string marker = (dir_ / "ran").string();
  ::setenv("EDITOR", script("ed.sh", "touch " + marker).c_str(), 1);
  terminal_.fail_leave = true;
  Status s = run();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "cannot leave");
  EXPECT_FALSE(fs::exists(marker));
  // enter is called although leave failed, since the terminal may be half handed over by then.
  EXPECT_THAT(terminal_.calls, testing::ElementsAre("leave:input off", "enter:input off"));
  EXPECT_TRUE(input_enabled());
  EXPECT_TRUE(temp_dir_empty());
}

TEST_F(EditorRoundTrip, TheActionReportsFailuresAsAnErrorPopup) {
  ::setenv("EDITOR", script("ed.sh", "exit 3").c_str(), 1);
  readers::TypeInference inference;
  // Goes through the action and not run(), so the failure must arrive on the queue because there
  // is no status to return.
  handle_action(tab_, AppAction::plain(ActionId::EditInEditor), TabActionContext{&terminal_, &inference});
  auto posted = take_action();
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->id(), ActionId::ShowError);
  // The exit code 3 is not part of the message.
  EXPECT_EQ(posted->as<payload::Text>().text, "Editor failed");
}

}  // namespace
}  // namespace velmor
