/*
 * Switches the terminal between normal use and drawing, and holds the redraw flag that links the
 * two. Entering and leaving are chains of steps that stop at the first error. The hand-over object
 * wraps both for external programs and asks for a full redraw on return, which the drawing side
 * picks up through take_full_redraw.
 */
#include "app/terminal.hpp"

#include <atomic>

#include "app/crash_hook.hpp"
#include "app/fatal.hpp"
#include "tui/kit/tty.hpp"
#include "writers/clipboard.hpp"

namespace velmor {
namespace {

namespace tty = kit::tty;

std::atomic<bool> g_full_redraw{false};

Status write_and_flush(std::string_view bytes) { return tty::write_stdout(bytes); }

}  // namespace

Locked<kit::Terminal>& terminal() {
  // Left undestroyed so that code still running during process exit can use it.
  static auto* instance = new Locked<kit::Terminal>(std::make_unique<tty::StdoutBackend>());  // never destroyed
  return *instance;
}

Status enter_tui() {
  VELMOR_TRY(tty::enable_raw_mode());
  VELMOR_TRY(tty::enter_alternate_screen());
  wrap_crash_hook();
  VELMOR_TRY(tty::enable_bracketed_paste());
  auto term = terminal().lock();
  VELMOR_TRY(term->hide_cursor());
  return term->clear();
}

Status leave_tui() {
  VELMOR_TRY(tty::disable_raw_mode());
  VELMOR_TRY(tty::disable_bracketed_paste());
  VELMOR_TRY(write_and_flush(tty::LEAVE_ALTERNATE_SCREEN));
  auto term = terminal().lock();
  return term->show_cursor();
}

void restore_terminal() { tty::restore_terminal_signal_safe(); }

void flush_pending_output() {
  std::string bytes = writers::take_pending_terminal_output();
  if (bytes.empty()) return;
  if (Status s = tty::write_stdout(bytes); !s.ok()) fatal_exit(s.error());
}

namespace {
class TuiHandover : public TerminalHandover {
public:
  Status leave() override { return leave_tui(); }
  Status enter() override {
    Status entered = enter_tui();
    // Requested even when entering failed, since the screen contents are unknown either way.
    request_full_redraw();
    return entered;
  }
};
}  // namespace

TerminalHandover& tui_handover() {
  static TuiHandover handover;
  return handover;
}

void request_full_redraw() { g_full_redraw.store(true); }

// The exchange reads and clears in one step, so a request made at the same moment is not lost.
bool take_full_redraw() { return g_full_redraw.exchange(false); }

}  // namespace velmor
