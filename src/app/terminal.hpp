#pragma once
// The terminal while the viewer draws (raw mode, alternate screen, hidden cursor) and the way back on every road
// out: the normal end, the fatal path, a crash on any thread, and the hand-over to an external editor.

#include "app/locked.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/tabs_actions.hpp"
#include "util/error.hpp"

namespace velmor {

// Raw mode, alternate screen, crash hook (wrapped once more on every call), bracketed paste, hidden cursor, cleared
// screen.
// Returns the first error; the steps before it stay in effect (the fatal path's restore undoes them).
Status enter_tui();

// Raw mode off, bracketed paste off, main screen, cursor shown. Returns the first error.
Status leave_tui();

// Best effort in any state, from any thread, also from a signal handler and while TERMINAL is locked: raw mode
// off when on, bracketed paste off when on; once enter_tui has reached the alternate screen, leave it and show the
// cursor (a process that never drew on the terminal writes nothing to it).
void restore_terminal();

// The process-wide terminal over standard output, created on first use.
Locked<kit::Terminal>& terminal();

// Writes out what the clipboard copy left for the terminal; a failed write is fatal, a failed flush ignored.
void flush_pending_output();

// The hand-over of the terminal to an external program: leave_tui, and back with enter_tui and a full redraw.
TerminalHandover& tui_handover();

// Set after the terminal came back from another program: the next frame clears it and repaints every cell.
void request_full_redraw();
// True once per request: clears the flag.
bool take_full_redraw();

}  // namespace velmor
