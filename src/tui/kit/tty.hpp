#pragma once
// The real terminal: raw mode on the terminal device, fixed control sequences, the size, output to standard
// output. The *_signal_safe calls use only write(2) and tcsetattr(3) on state saved beforehand, so a crash or
// signal handler may call them in any state.

#include <memory>
#include <string>
#include <string_view>

#include "tui/kit/rect.hpp"
#include "tui/kit/terminal.hpp"
#include "util/error.hpp"

namespace velmor::kit::tty {

inline constexpr std::string_view ENTER_ALTERNATE_SCREEN = "\x1b[?1049h";
inline constexpr std::string_view LEAVE_ALTERNATE_SCREEN = "\x1b[?1049l";
inline constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
inline constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
inline constexpr std::string_view CLEAR_SCREEN = "\x1b[2J";
inline constexpr std::string_view ENABLE_BRACKETED_PASTE = "\x1b[?2004h";
inline constexpr std::string_view DISABLE_BRACKETED_PASTE = "\x1b[?2004l";
inline constexpr std::string_view ENABLE_FOCUS_REPORTING = "\x1b[?1004h";
inline constexpr std::string_view DISABLE_FOCUS_REPORTING = "\x1b[?1004l";
// Button, drag and motion reports in the SGR encoding.
inline constexpr std::string_view ENABLE_MOUSE_CAPTURE = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
inline constexpr std::string_view DISABLE_MOUSE_CAPTURE = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// Raw mode on the terminal device (/dev/tty), never on standard input, which may hold piped data: no line
// editing, no echo, no signals from keys, no output processing. The settings before it are saved for restoring.
Status enable_raw_mode();
Status disable_raw_mode();
bool is_raw_mode_enabled() noexcept;

// Pastes arrive between markers, as one event (standard output is the terminal we draw on). Disabling writes
// only after an enabling, so that a restore before the terminal was set up writes nothing for it.
Status enable_bracketed_paste();
Status disable_bracketed_paste();

// Writes ENTER_ALTERNATE_SCREEN to standard output. From the first call on, the restore has a screen to give back.
Status enter_alternate_screen();

// Writes all bytes to `fd`, retrying after interruptions.
Status write_all(int fd, std::string_view bytes);
inline Status write_stdout(std::string_view bytes) { return write_all(1, bytes); }

// Columns and rows of the terminal behind standard output (else the terminal device).
Result<Size> terminal_size();

// Async-signal-safe pieces of a best-effort restore.
void disable_raw_mode_signal_safe() noexcept;                                    // only when raw mode is on
int write_all_signal_safe(int fd, const char* data, std::size_t size) noexcept;  // 0, or the errno
// In order: raw mode off when it is on; bracketed paste off when it was turned on; then, once the process has
// entered the alternate screen, leave it (written even when it was left already) and show the cursor, once more if
// that failed, and on a second failure "Failed to show the cursor: " with the reason and a line break on standard
// error. A process that never drew on the terminal writes nothing to it.
void restore_terminal_signal_safe() noexcept;

// Frames to standard output; the size from terminal_size.
class StdoutBackend : public Backend {
public:
  Result<Size> size() override { return terminal_size(); }
  Status write(std::string_view bytes) override {
    pending_.append(bytes);
    return ok_status();
  }
  Status flush() override;

private:
  std::string pending_;
};

}  // namespace velmor::kit::tty
