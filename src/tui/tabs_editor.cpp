// The external-editor round trip of the current view.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_file.hpp"
#include "readers/csv_reader.hpp"
#include "readers/reader.hpp"
#include "tui/input_gate.hpp"
#include "tui/tabs_actions.hpp"
#include "util/temp_file.hpp"
#include "util/unicode.hpp"
#include "writers/csv_writer.hpp"

// POSIX has the program declare this itself; it is handed to posix_spawnp so that the editor
// inherits the viewer's environment.
extern char** environ;

namespace velmor {
namespace {

constexpr const char* kEditStep = "Manual edit using $EDITOR";

Error os_error(const std::string& what, int err) { return Error(what + ": " + std::strerror(err)); }

// While the editor runs in the foreground, Ctrl+C and Ctrl+\ are the editor's: the viewer waits them out, as
// system(3) does.
class IgnoreTerminalSignals {
public:
  // Each sigaction call also saves the previous handling, which the destructor puts back, so the
  // object must live until the editor has been waited for.
  IgnoreTerminalSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &int_);
    ::sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~IgnoreTerminalSignals() {
    ::sigaction(SIGINT, &int_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
  }

private:
  struct sigaction int_ {};
  struct sigaction quit_ {};
};

// The editor's exit code; an error when it could not be started or waited for.
Result<int> run_editor(const std::vector<std::string>& command, const std::string& path) {
  // The argv entries borrow the characters of `command` and `path`; the casts only satisfy the
  // char* signature. posix_spawnp needs the closing null, and argv[0] needs `command` to be
  // non-empty, which editor_command ensures.
  std::vector<char*> argv;
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(path.c_str()));
  argv.push_back(nullptr);

  IgnoreTerminalSignals ignore;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int err = ::posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (err != 0) return os_error("cannot start the editor " + command[0], err);
  int status = 0;
  // A signal handled in the viewer can interrupt the wait with EINTR; the editor has not been
  // waited for yet, so wait again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return os_error("cannot wait for the editor " + command[0], errno);
  }
  // Death by a signal is reported the shell's way: SIGTERM, 15, gives 128 + 15 = 143, which is
  // non-zero and so counts as a failure in edit_in_editor.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Gives the terminal to the editor and takes it back whatever happens; input is paused meanwhile, so every key
// typed goes to the editor.
Result<int> hand_terminal_to_editor(const std::vector<std::string>& command, const std::string& path,
                                    TerminalHandover& terminal) {
  InputPause pause;
  // A failed leave may have changed part of the terminal state, so enter is still called, and the
  // error reported is that of leave.
  if (Status left = terminal.leave(); !left.ok()) {
    (void)terminal.enter();
    return std::move(left).error();
  }
  // The result is not checked here, so that the terminal is taken back even when the editor could
  // not be started; a failing enter then takes precedence over it.
  auto code = run_editor(command, path);
  VELMOR_TRY(terminal.enter());
  return code;
}

Result<engine::Frame> read_back(const std::string& path, const readers::TypeInference& inference) {
  readers::CsvToDataFrame reader;
  reader.quote_char = U'"';
  reader.separator_char = U',';
  reader.no_header = false;
  reader.ignore_errors = true;
  reader.truncate_ragged_lines = false;
  auto frames = readers::read_csv_inferred(reader, readers::input::File{path}, inference);
  if (!frames.ok()) return std::move(frames).error();
  if (frames->empty()) return Error("Failed to load data frame back from the editor");
  return std::move(frames->front().second);
}

// Shell-like word splitting without any expansion: blanks separate words; '...' keeps every character, "..."
// every one but the escapes \" \\ \$ \`, and a backslash outside quotes keeps the character after it.
void split_words(std::string_view text, std::vector<std::string>& words) {
  std::string word;
  // Tells an empty quoted word from no word: "" sets it without adding a character and still
  // yields one empty word.
  bool in_word = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word += c;
    } else if (quote == '"') {
      if (c == '"')
        quote = 0;
      else if (c == '\\' && i + 1 < text.size() && std::strchr("\"\\$`", text[i + 1]))
        word += text[++i];
      else
        word += c;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      in_word = true;
      if (c == '\'' || c == '"')
        quote = c;
      else if (c == '\\' && i + 1 < text.size())
        word += text[++i];
      else
        word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
}

}  // namespace

Result<std::vector<std::string>> editor_command(const char* value) {
  // Unset, not UTF-8 and blank all end in the same error, and success guarantees at least one
  // word.
  if (!value || !unicode::valid_utf8(value)) return editor_not_set_error();
  std::vector<std::string> words;
  split_words(value, words);
  if (words.empty()) return editor_not_set_error();
  return words;
}

Status edit_in_editor(Tab& tab, const TabActionContext& context) {
  engine::Frame frame = current_view(tab).frame;
  auto command = editor_command(std::getenv("EDITOR"));
  if (!command.ok()) return std::move(command).error();
  auto file = NamedTempFile::create();
  if (!file.ok()) return std::move(file).error();
  VELMOR_TRY(writers::write_csv(frame, writers::CsvExportOptions{},
                                [&](std::string_view piece) { return file->write(piece); }));

  auto code = hand_terminal_to_editor(*command, file->path(), *context.terminal);
  if (!code.ok()) return std::move(code).error();
  // A non-zero exit drops the edit: the file is not read and the tab keeps its views.
  if (*code != 0) return Error("Editor failed");

  auto edited = read_back(file->path(), *context.inference);
  if (!edited.ok()) return std::move(edited).error();
  // Pushed on top, so the view that was edited stays below it.
  push_view(tab, std::move(*edited), StepDescription{StepKind::Table, kEditStep});
  return ok_status();
}

}  // namespace velmor
