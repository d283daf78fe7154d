#pragma once
// Terminal input bytes to events. Bytes may arrive split anywhere; a sequence that cannot be complete yet is held
// until more bytes come or the caller reports a pause (timeout), which turns a lone ESC into the Esc key and
// drops an unfinished sequence. Nothing here blocks, and no input makes it fail.
//
// Keys: printable characters as Char (upper-case letters with Shift); Enter (CR), Tab, Backspace (DEL); Ctrl
// letters as Control+letter (so BS is Control+h and LF Control+j); NUL as Null; ESC before a key adds Alt;
// CSI and SS3 sequences for the arrows, Home, End, Insert, Delete, PageUp, PageDown and F1-F12 with the xterm
// modifier parameter; CSI Z as Shift+BackTab; kitty CSI u reports with their event kind. Also bracketed paste,
// focus in and out, and SGR and X10 mouse reports. Replies the terminal sends on its own (device attributes,
// OSC, DCS and APC strings) are dropped.

#include <string>
#include <string_view>
#include <vector>

#include "tui/kit/input.hpp"

namespace velmor::kit {

class InputDecoder {
public:
  // Decodes what it can; the events are appended to `out`.
  void feed(std::string_view bytes, std::vector<Event>& out);
  // No more bytes came for a while.
  void timeout(std::vector<Event>& out);
  // Bytes are held back waiting for the rest of a sequence (a paste in progress does not count).
  bool has_pending() const { return !in_paste_ && !pending_.empty(); }

  // A control sequence longer than this is given up, so that no input can hold the decoder forever.
  static constexpr std::size_t MAX_SEQUENCE = 4096;
  // Pasted text beyond this is dropped (the paste still ends at its end marker).
  static constexpr std::size_t MAX_PASTE = std::size_t(1) << 24;

private:
  void process(std::vector<Event>& out);
  bool take_paste(std::size_t& pos, std::vector<Event>& out);

  std::string pending_;
  bool in_paste_ = false;
  std::string paste_;
};

}  // namespace velmor::kit
