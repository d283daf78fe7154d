/*
 * Decodes raw terminal bytes into key, mouse, focus and paste events. feed adds bytes to pending_,
 * and process runs parsers on its front until it is empty or holds an unfinished sequence, which
 * waits there for the next feed. A paste start marker switches to gathering text until the end
 * marker, so pasted bytes are not read as keys. timeout settles what is still ambiguous when
 * nothing follows, such as a lone ESC.
 */
#include "tui/kit/input_decoder.hpp"

#include <charconv>
#include <optional>

#include "tui/kit/rect.hpp"
#include "tui/kit/unicode.hpp"
#include "tui/kit/utf8.hpp"

namespace velmor::kit {
namespace {

constexpr char ESC = '\x1b';
constexpr std::string_view PASTE_END = "\x1b[201~";

using K = KeyCode::Kind;

// A parser's verdict: wait, drop bytes, or deliver an event. Whatever does not wait must consume
// at least one byte, or process would loop forever.
struct Parsed {
  std::size_t consumed = 0;  // 0: more bytes are needed
  std::optional<Event> event;
  bool paste_start = false;
};

Parsed need_more() { return {}; }
Parsed dropped(std::size_t n) { return {n, std::nullopt, false}; }
Parsed key(std::size_t n, KeyCode code, std::uint8_t mods = 0, KeyEventKind kind = KeyEventKind::Press) {
  return {n, Event(KeyEvent{code, KeyModifiers(mods), kind}), false};
}

// Capitals carry SHIFT although the byte stream does not say so; key tables compare modifiers
// exactly, so a binding for 'A' must include it.
KeyEvent char_key(char32_t c, std::uint8_t mods = 0) {
  if (c >= 'A' && c <= 'Z')
    mods |= KeyModifiers::SHIFT;
  else if (c >= 0x80 && is_uppercase(c))
    mods |= KeyModifiers::SHIFT;
  return KeyEvent{KeyCode::character(c), KeyModifiers(mods), KeyEventKind::Press};
}

// xterm and kitty modifier parameter: 1 + a bit set of Shift 1, Alt 2, Ctrl 4, Super 8, Hyper 16, Meta 32.
std::uint8_t modifiers_of(unsigned param) {
  // Keeps 0, which an empty parameter yields, from wrapping to all bits set. A parameter of 6
  // gives m = 5, Shift and Control.
  if (param < 1) return 0;
  unsigned m = param - 1;
  std::uint8_t out = 0;
  if (m & 1) out |= KeyModifiers::SHIFT;
  if (m & 2) out |= KeyModifiers::ALT;
  if (m & 4) out |= KeyModifiers::CONTROL;
  if (m & 8) out |= KeyModifiers::SUPER;
  if (m & 16) out |= KeyModifiers::HYPER;
  if (m & 32) out |= KeyModifiers::META;
  return out;
}

KeyEventKind kind_of(unsigned param) {
  return param == 2 ? KeyEventKind::Repeat : param == 3 ? KeyEventKind::Release : KeyEventKind::Press;
}

// The parameters of a CSI sequence: numbers separated by ';', each with ':' sub-parameters.
struct Params {
  std::vector<std::vector<unsigned>> groups;
  // The fallback covers positions that are absent; an empty field was stored as 0 and returns 0.
  unsigned at(std::size_t i, std::size_t sub = 0, unsigned fallback = 0) const {
    if (i >= groups.size() || sub >= groups[i].size()) return fallback;
    return groups[i][sub];
  }
};

// Splits "1;5:3" into {{1}, {5, 3}}. Even empty text gives one group holding 0.
Params parse_params(std::string_view text) {
  Params p;
  p.groups.emplace_back();
  std::size_t i = 0;
  auto number = [&]() {
    unsigned v = 0;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    // from_chars leaves v untouched on overflow, so without this a huge number would read as 0.
    if (r.ec == std::errc::result_out_of_range) v = ~0u;
    i = std::size_t(r.ptr - text.data());
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return v;
  };
  p.groups.back().push_back(number());
  while (i < text.size()) {
    char c = text[i++];
    if (c == ';') p.groups.emplace_back();
    if (c == ';' || c == ':') p.groups.back().push_back(number());
  }
  return p;
}

// One plain character or control byte (not ESC), as typed.
Parsed parse_plain(std::string_view s, std::uint8_t mods) {
  auto b = static_cast<unsigned char>(s[0]);
  switch (b) {
    case '\r': return key(1, K::Enter, mods);
    case '\t': return key(1, K::Tab, mods);
    case 0x7F: return key(1, K::Backspace, mods);
    case 0x00: return key(1, K::Null, mods);
    default: break;
  }
  // Control bytes map back to their letter: 0x03 is Ctrl+c. Enter and Tab had to be taken out
  // above, or they would arrive as Ctrl+m and Ctrl+i.
  if (b < 0x1B) return key(1, KeyCode::character(char32_t('a' + b - 1)), mods | KeyModifiers::CONTROL);
  if (b >= 0x1C && b < 0x20) return key(1, KeyCode::character(char32_t('4' + b - 0x1C)), mods | KeyModifiers::CONTROL);
  if (b < 0x80) return {1, Event(char_key(b, mods)), false};
  Decoded d = decode_utf8(s, 0);
  if (!d.valid) {
    // A valid start whose remaining bytes have not arrived yet.
    std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // E2 82 waits for its third byte, while E2 41 drops just E2, so that 41 is then read as 'A'.
    bool prefix = b >= 0xC2 && b <= 0xF4 && s.size() < need;
    for (std::size_t i = 1; prefix && i < s.size(); ++i) prefix = (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
    return prefix ? need_more() : dropped(1);
  }
  if (is_control(d.code_point)) return dropped(d.length);
  return {d.length, Event(char_key(d.code_point, mods)), false};
}

// Shared by the CSI and ESC O forms, so a cursor key decodes alike in both.
std::optional<KeyCode> letter_key(char final) {
  switch (final) {
    case 'A': return K::Up;
    case 'B': return K::Down;
    case 'C': return K::Right;
    case 'D': return K::Left;
    case 'H': return K::Home;
    case 'F': return K::End;
    case 'P': return KeyCode::function(1);
    case 'Q': return KeyCode::function(2);
    case 'R': return KeyCode::function(3);
    case 'S': return KeyCode::function(4);
    default: return std::nullopt;
  }
}

// The numbering skips 16 and 22, hence the three offsets: 15 is F5, 17 is F6, 21 is F10 and 23 is
// F11.
std::optional<KeyCode> tilde_key(unsigned n) {
  switch (n) {
    case 1:
    case 7: return K::Home;
    case 2: return K::Insert;
    case 3: return K::Delete;
    case 4:
    case 8: return K::End;
    case 5: return K::PageUp;
    case 6: return K::PageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return KeyCode::function(std::uint8_t(n - 10));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return KeyCode::function(std::uint8_t(n - 11));
    case 23:
    case 24: return KeyCode::function(std::uint8_t(n - 12));
    default: return std::nullopt;
  }
}

// kitty keyboard protocol: CSI code[:shifted[:base]] ; modifiers[:kind] [; text] u
Parsed kitty_key(std::size_t n, const Params& p) {
  unsigned code = p.at(0), shifted = p.at(0, 1);
  std::uint8_t mods = modifiers_of(p.at(1, 0, 1));
  KeyEventKind kind = kind_of(p.at(1, 1, 1));
  switch (code) {
    // Shift+Tab becomes BackTab with SHIFT kept, the same event that CSI Z gives.
    case 9: return (mods & KeyModifiers::SHIFT) ? key(n, K::BackTab, mods, kind) : key(n, K::Tab, mods, kind);
    case 13: return key(n, K::Enter, mods, kind);
    case 27: return key(n, K::Esc, mods, kind);
    case 127:
    case 8: return key(n, K::Backspace, mods, kind);
    default: break;
  }
  char32_t c = char32_t(code);
  // Yields the character as typed, matching char_key: both 97:65;2 and 97;2 become 'A' with SHIFT.
  if ((mods & KeyModifiers::SHIFT) && shifted > 0)
    c = char32_t(shifted);
  else if ((mods & KeyModifiers::SHIFT) && c >= 'a' && c <= 'z')
    c = c - 'a' + 'A';
  // The private area is also tested on the unshifted code, so a character there still passes when
  // an ordinary key produced it through Shift.
  if (c > 0x10FFFF || is_control(c) || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xE000 && c <= 0xF8FF && code >= 57344))
    return dropped(n);  // functional keys of the private area (keypad, media) are not decoded
  return {n, Event(KeyEvent{KeyCode::character(c), KeyModifiers(mods), kind}), false};
}

Parsed csi_dispatch(std::size_t n, std::string_view params, char final) {
  // These prefixes mark the terminal's replies to queries, not keys.
  if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '=')) return dropped(n);
  Params p = parse_params(params);
  std::uint8_t mods = modifiers_of(p.at(1, 0, 1));
  KeyEventKind kind = kind_of(p.at(1, 1, 1));
  // Letters come first, with modifiers in the second parameter: 1;5A is Ctrl+Up.
  if (auto code = letter_key(final)) return key(n, *code, mods, kind);
  switch (final) {
    case 'Z': return key(n, K::BackTab, mods | KeyModifiers::SHIFT, kind);
    case 'I': return params.empty() ? Parsed{n, Event(FocusGained{}), false} : dropped(n);
    case 'O': return params.empty() ? Parsed{n, Event(FocusLost{}), false} : dropped(n);
    case 'u': return kitty_key(n, p);
    case '~': {
      unsigned code = p.at(0);
      if (code == 200) return {n, std::nullopt, true};
      if (auto k = tilde_key(code)) return key(n, *k, mods, kind);
      return dropped(n);
    }
    default: return dropped(n);
  }
}

std::uint16_t coordinate(unsigned v) { return v == 0 ? 0 : saturate_u16(v - 1); }

// The low two bits of cb select the button, 4, 8 and 16 are modifiers, 32 means motion and 64 the
// wheel. So 0 is a left press, 32 a left drag, 35 a move without a button and 65 a scroll down.
MouseEvent mouse_event(unsigned cb, unsigned x, unsigned y, bool release) {
  MouseEvent m;
  m.column = coordinate(x);
  m.row = coordinate(y);
  if (cb & 4) m.modifiers.bits |= KeyModifiers::SHIFT;
  if (cb & 8) m.modifiers.bits |= KeyModifiers::ALT;
  if (cb & 16) m.modifiers.bits |= KeyModifiers::CONTROL;
  unsigned button = cb & 3;
  static constexpr MouseButton buttons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                            MouseButton::Left};
  m.button = buttons[button];
  if (cb & 64) {
    static constexpr MouseEventKind wheel[] = {MouseEventKind::ScrollUp, MouseEventKind::ScrollDown,
                                               MouseEventKind::ScrollLeft, MouseEventKind::ScrollRight};
    m.kind = wheel[button];
  } else if (cb & 32) {
    m.kind = button == 3 ? MouseEventKind::Moved : MouseEventKind::Drag;
  } else {
    // Button 3 is how the older byte form reports a release; it does not tell which button, so
    // Left is filled in. The SGR form signals release by its final 'm'.
    m.kind = (release || button == 3) ? MouseEventKind::Up : MouseEventKind::Down;
  }
  return m;
}

// ESC [ < b ; x ; y (M | m)
Parsed parse_sgr_mouse(std::string_view s) {
  std::size_t i = 3;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i == s.size()) return s.size() > 64 ? dropped(s.size()) : need_more();
  // The unexpected byte is left unconsumed and parsed afresh.
  if (s[i] != 'M' && s[i] != 'm') return dropped(i);
  Params p = parse_params(s.substr(3, i - 3));
  if (p.groups.size() != 3) return dropped(i + 1);
  return {i + 1, Event(mouse_event(p.at(0), p.at(1), p.at(2), s[i] == 'm')), false};
}

// ESC [ M b x y, each a byte offset by 32
Parsed parse_x10_mouse(std::string_view s) {
  if (s.size() < 6) return need_more();
  // A byte of 33 gives 1 here and column 0 after coordinate().
  auto v = [&](std::size_t i) { return unsigned(static_cast<unsigned char>(s[i])) - 32u; };
  if (static_cast<unsigned char>(s[3]) < 32) return dropped(3);
  return {6, Event(mouse_event(v(3), v(4), v(5), false)), false};
}

Parsed parse_csi(std::string_view s) {
  if (s.size() < 3) return need_more();
  // These forms must be caught before the general scan: 'M' would count as a final byte there, and
  // the three bytes after it would turn into typed characters.
  if (s[2] == '<') return parse_sgr_mouse(s);
  if (s[2] == 'M') return parse_x10_mouse(s);
  if (s[2] == '[') {  // the Linux console's F1 to F5
    if (s.size() < 4) return need_more();
    if (s[3] >= 'A' && s[3] <= 'E') return key(4, KeyCode::function(std::uint8_t(s[3] - 'A' + 1)));
    return dropped(3);
  }
  // Parameter bytes, then intermediates, then one final byte. ESC[1;5C passes "1;5" and 'C' on and
  // consumes six bytes.
  std::size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  std::size_t params_end = i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  if (i == s.size()) return s.size() > 64 ? dropped(s.size()) : need_more();
  if (s[i] < 0x40 || s[i] > 0x7E) return dropped(i);  // not a sequence: the byte is read again on its own
  if (params_end != i) return dropped(i + 1);         // intermediates: nothing we decode
  return csi_dispatch(i + 1, s.substr(2, params_end - 2), s[i]);
}

// ESC O x, or ESC O digits x
Parsed parse_ss3(std::string_view s) {
  if (s.size() < 3) return need_more();
  std::size_t i = 2;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == s.size()) return s.size() > 16 ? dropped(s.size()) : need_more();
  std::uint8_t mods = 0;
  // Digits before the letter are a modifier parameter: ESC O 5 P is Ctrl+F1.
  if (i > 2) {
    unsigned v = 0;
    std::from_chars(s.data() + 2, s.data() + i, v);
    mods = modifiers_of(v);
  }
  if (auto code = letter_key(s[i])) return key(i + 1, *code, mods);
  if (s[i] == 'M') return key(i + 1, K::Enter, mods);
  if (i == 2) return {2, Event(char_key('O', KeyModifiers::ALT)), false};  // Alt+Shift+O, then the byte alone
  return dropped(i + 1);
}

// OSC, DCS and APC strings end at BEL or ESC \.
Parsed parse_string(std::string_view s) {
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (s[i] == '\x07') return dropped(i + 1);
    if (s[i] == ESC) {
      if (i + 1 == s.size()) return need_more();
      if (s[i + 1] == '\\') return dropped(i + 2);
      return dropped(i);  // a new sequence starts: this one is given up
    }
  }
  return s.size() > InputDecoder::MAX_SEQUENCE ? dropped(s.size()) : need_more();
}

Parsed parse_escape(std::string_view s) {
  if (s.size() < 2) return need_more();
  switch (s[1]) {
    case '[': return parse_csi(s);
    case 'O': return parse_ss3(s);
    case ']':
    case 'P':
    case '_': return parse_string(s);
    // Takes just the first ESC, since the second may open a sequence: ESC ESC [ A gives Esc, then
    // Up.
    case ESC: return key(1, K::Esc);
    default: break;
  }
  Parsed inner = parse_plain(s.substr(1), KeyModifiers::ALT);
  // Must precede the addition, which would turn a wait into one consumed byte and lose the ESC.
  if (inner.consumed == 0) return need_more();
  inner.consumed += 1;
  return inner;
}

Parsed parse_one(std::string_view s) {
  if (s[0] == ESC) return parse_escape(s);
  return parse_plain(s, 0);
}

}  // namespace

// Moves paste text from pending_ to paste_, and returns true once the end marker is found and the
// event is out.
bool InputDecoder::take_paste(std::size_t& pos, std::vector<Event>& out) {
  std::size_t end = pending_.find(PASTE_END, pos);
  // Without a marker in sight the last five bytes stay behind, because the six-byte marker may be
  // split between two feeds. From 100 bytes, 95 are moved.
  std::size_t keep_from = end != std::string::npos                   ? end
                          : pending_.size() - pos > PASTE_END.size() ? pending_.size() - PASTE_END.size() + 1
                                                                     : pos;
  // Text beyond MAX_PASTE is discarded, but pos still advances past it, so the end marker is found
  // and paste mode ends.
  std::size_t room = MAX_PASTE > paste_.size() ? MAX_PASTE - paste_.size() : 0;
  paste_.append(pending_, pos, std::min(keep_from - pos, room));
  if (end == std::string::npos) {
    pos = keep_from;
    return false;
  }
  // Repair waits for the whole text, because a character split between feeds would look invalid in
  // its separate pieces.
  out.emplace_back(PasteEvent{unicode::replace_invalid_utf8(paste_)});
  paste_.clear();
  in_paste_ = false;
  pos = end + PASTE_END.size();
  return true;
}

void InputDecoder::process(std::vector<Event>& out) {
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    if (in_paste_) {
      if (!take_paste(pos, out)) break;
      continue;
    }
    Parsed r = parse_one(std::string_view(pending_).substr(pos));
    if (r.consumed == 0) break;
    pos += r.consumed;
    if (r.event) out.push_back(std::move(*r.event));
    if (r.paste_start) in_paste_ = true;
  }
  pending_.erase(0, pos);
}

void InputDecoder::feed(std::string_view bytes, std::vector<Event>& out) {
  pending_.append(bytes);
  process(out);
}

// For when input has paused. An open paste keeps waiting for its marker. Otherwise a lone ESC
// becomes the Esc key, ESC with one printable byte becomes Alt with that key, and other unfinished
// bytes are discarded.
void InputDecoder::timeout(std::vector<Event>& out) {
  if (in_paste_ || pending_.empty()) return;
  if (pending_.size() == 1 && pending_[0] == ESC) {
    out.emplace_back(KeyEvent{K::Esc, {}, KeyEventKind::Press});
  } else if (pending_.size() == 2 && pending_[0] == ESC && static_cast<unsigned char>(pending_[1]) >= 0x20 &&
             static_cast<unsigned char>(pending_[1]) < 0x7F) {
    // ESC [, ESC O, ESC ] and the like that nothing followed: the user typed Alt with that key.
    out.emplace_back(char_key(char32_t(pending_[1]), KeyModifiers::ALT));
  }
  pending_.clear();
}

}  // namespace velmor::kit
