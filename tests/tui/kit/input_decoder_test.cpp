/*
 * Feeds terminal input bytes to an InputDecoder and checks the events that come out, mostly in the
 * text form describe() gives. feed() appends events to a vector owned by the caller and keeps an
 * unfinished sequence for the next feed(); timeout() settles what is still held, because only a
 * pause tells the Esc key from the start of a sequence. The table cases each get a new decoder and
 * end with a timeout, while other tests keep one decoder over several calls to check what it holds
 * between them.
 */
#include "tui/kit/input_decoder.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include "support/case_printer.hpp"

namespace velmor::kit {
namespace {

// Each call builds its own decoder, so no held bytes leak from one case into the next. The
// time-out comes after the whole input: without it a final ESC would stay held and produce no
// event.
std::vector<std::string> decode(std::string_view bytes, bool pause = true) {
  InputDecoder d;
  std::vector<Event> events;
  d.feed(bytes, events);
  if (pause) d.timeout(events);
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(describe(e));
  return out;
}

// The bytes are a std::string because the "nul" case holds a zero byte, which would end a C
// string. The events must match in full and in order, so an empty list asserts that the input is
// swallowed silently.
struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> events;
};
using velmor::testing_support::PrintTo;

class DecodeTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeTable, Decodes) { EXPECT_EQ(decode(GetParam().bytes), GetParam().events); }

using V = std::vector<std::string>;
// Modifier parameters are one more than a bit sum: in "1;6H", 6 - 1 = 5 is Shift (1) plus Ctrl
// (4). SGR mouse buttons are sums too: 50 is motion (32) plus Ctrl (16) plus right (2). Mouse
// positions count from 1 on the wire and from 0 in events, and the X10 form also adds 32 to each
// value, so '!' (33) is column 0. Literals such as "\x1b" "b" are split because a hex escape would
// take the b as another digit. A byte that cannot continue a CSI drops the sequence but is itself
// decoded afresh.
INSTANTIATE_TEST_SUITE_P(
    Keys, DecodeTable,
    ::testing::Values(
        KeyCase{"letter", "a", V{"a"}}, KeyCase{"upper_case_has_shift", "G", V{"Shift+G"}},
        KeyCase{"colon_has_no_shift", ":", V{":"}}, KeyCase{"utf8", "\u00e9\u6771", V{"\u00e9", "\u6771"}},
        KeyCase{"non_ascii_upper_case", "\u00c9", V{"Shift+\u00c9"}}, KeyCase{"enter", "\r", V{"Enter"}},
        KeyCase{"line_feed_is_ctrl_j", "\n", V{"Ctrl+j"}}, KeyCase{"tab", "\t", V{"Tab"}},
        KeyCase{"backspace", "\x7f", V{"Backspace"}}, KeyCase{"ctrl_h", "\x08", V{"Ctrl+h"}},
        KeyCase{"ctrl_letters", "\x01\x17\x1a", V{"Ctrl+a", "Ctrl+w", "Ctrl+z"}},
        KeyCase{"ctrl_digits", "\x1c\x1f", V{"Ctrl+4", "Ctrl+7"}}, KeyCase{"nul", std::string(1, '\0'), V{"Null"}},
        KeyCase{"lone_esc_after_pause", "\x1b", V{"Esc"}}, KeyCase{"esc_esc", "\x1b\x1b", V{"Esc", "Esc"}},
        KeyCase{"alt_letter",
                "\x1b"
                "b",
                V{"Alt+b"}},
        KeyCase{"alt_shift_letter",
                "\x1b"
                "F",
                V{"Alt+Shift+F"}},
        KeyCase{"alt_backspace", "\x1b\x7f", V{"Alt+Backspace"}}, KeyCase{"alt_ctrl", "\x1b\x01", V{"Ctrl+Alt+a"}},
        KeyCase{"alt_utf8", "\x1b\u00e9", V{"Alt+\u00e9"}}, KeyCase{"alt_bracket_after_pause", "\x1b[", V{"Alt+["}},
        KeyCase{"alt_o_after_pause", "\x1bO", V{"Alt+Shift+O"}},
        KeyCase{"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", V{"Up", "Down", "Right", "Left"}},
        KeyCase{"ss3_arrows", "\x1bOA\x1bOD", V{"Up", "Left"}},
        KeyCase{"home_end", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
                V{"Home", "End", "Home", "End", "Home", "End", "Home", "End"}},
        KeyCase{"editing_keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", V{"Insert", "Delete", "PageUp", "PageDown"}},
        KeyCase{"shift_up", "\x1b[1;2A", V{"Shift+Up"}}, KeyCase{"alt_left", "\x1b[1;3D", V{"Alt+Left"}},
        KeyCase{"ctrl_right", "\x1b[1;5C", V{"Ctrl+Right"}},
        KeyCase{"ctrl_shift_home", "\x1b[1;6H", V{"Ctrl+Shift+Home"}},
        KeyCase{"shift_delete", "\x1b[3;2~", V{"Shift+Delete"}}, KeyCase{"ss3_modifier", "\x1bO5P", V{"Ctrl+F1"}},
        KeyCase{"f1_to_f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", V{"F1", "F2", "F3", "F4"}},
        KeyCase{"f1_csi_with_modifier", "\x1b[1;2P", V{"Shift+F1"}},
        KeyCase{"f5_to_f12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
                V{"F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"}},
        KeyCase{"linux_console_f1", "\x1b[[A\x1b[[E", V{"F1", "F5"}}, KeyCase{"backtab", "\x1b[Z", V{"Shift+BackTab"}},
        KeyCase{"kitty_ctrl_a", "\x1b[97;5u", V{"Ctrl+a"}}, KeyCase{"kitty_shift_a", "\x1b[97;2u", V{"Shift+A"}},
        KeyCase{"kitty_release", "\x1b[97;1:3u", V{"a (release)"}},
        KeyCase{"kitty_repeat_arrow", "\x1b[1;1:2A", V{"Up (repeat)"}},
        KeyCase{"kitty_enter_esc_tab", "\x1b[13u\x1b[27u\x1b[9;2u", V{"Enter", "Esc", "Shift+BackTab"}},
        KeyCase{"kitty_shifted_key", "\x1b[49:33;2u", V{"Shift+!"}},
        KeyCase{"focus", "\x1b[I\x1b[O", V{"FocusGained", "FocusLost"}},
        KeyCase{"paste", "\x1b[200~a\x1b[Bb\r\n\x1b[201~x", V{"Paste(a\x1b[Bb\r\n)", "x"}},
        KeyCase{"paste_invalid_utf8_repaired", "\x1b[200~\xff\x1b[201~", V{"Paste(\ufffd)"}},
        KeyCase{"sgr_mouse_down_up", "\x1b[<0;10;5M\x1b[<0;10;5m", V{"Mouse Down Left at 9,4", "Mouse Up Left at 9,4"}},
        KeyCase{"sgr_mouse_right_drag_ctrl", "\x1b[<50;1;1M", V{"Mouse Drag Right at 0,0 mods 2"}},
        KeyCase{"sgr_mouse_wheel", "\x1b[<64;3;4M\x1b[<65;3;4M", V{"Mouse ScrollUp at 2,3", "Mouse ScrollDown at 2,3"}},
        KeyCase{"sgr_mouse_move", "\x1b[<35;2;2M", V{"Mouse Moved at 1,1"}},
        KeyCase{"x10_mouse", "\x1b[M !!", V{"Mouse Down Left at 0,0"}},
        KeyCase{"device_attributes_reply_dropped", "\x1b[?62;22ca", V{"a"}},
        KeyCase{"osc_reply_dropped", "\x1b]11;rgb:0000/0000/0000\x07q", V{"q"}},
        KeyCase{"osc_reply_st_dropped", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\q", V{"q"}},
        KeyCase{"dcs_dropped", "\x1bP1$r0m\x1b\\z", V{"z"}},
        KeyCase{"unknown_csi_dropped", "\x1b[99~\x1b[5X\x1b[1 q", V{}},
        KeyCase{"broken_csi_rereads_byte", "\x1b[1\x01", V{"Ctrl+a"}},
        KeyCase{"invalid_utf8_dropped", "a\xff\xc3z", V{"a", "z"}}, KeyCase{"c1_characters_dropped", "\u0085b", V{"b"}},
        KeyCase{"incomplete_utf8_dropped_at_pause", "\xe6\x9d", V{}},
        KeyCase{"incomplete_csi_dropped_at_pause", "\x1b[1;5", V{}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(InputDecoder, WaitsForTheRestOfASequence) {
  InputDecoder d;
  std::vector<Event> events;
  // A single ESC may be a key or the first byte of a sequence, so it is held and has_pending()
  // reports it. No timeout() is called in this test; one here would turn it into Esc and leave
  // "[1;" to be read as plain characters.
  d.feed("\x1b", events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(d.has_pending());
  d.feed("[1;", events);
  EXPECT_TRUE(events.empty());
  d.feed("5A", events);
  ASSERT_EQ(events.size(), 1u);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(std::get<KeyEvent>(events[0]), (KeyEvent{KeyCode::Kind::Up, KeyModifiers::CONTROL}));
  EXPECT_FALSE(d.has_pending());
  // These are the first two of the three UTF-8 bytes of U+6771. The vector still holds the Up
  // event, so back() shows the new character only if the last byte completed it.
  d.feed("\xe6\x9d", events);
  d.feed("\xb1", events);
  EXPECT_EQ(describe(events.back()), "\u6771");
}

TEST(InputDecoder, PasteSpansFeedsAndTimeouts) {
  InputDecoder d;
  std::vector<Event> events;
  d.feed("\x1b[200~hello ", events);
  d.timeout(events);  // a pause inside a paste does not end it
  d.feed("wor", events);
  // An open paste does not count as pending, even though its text has not been reported yet.
  EXPECT_FALSE(d.has_pending());
  // The end marker is cut in two. The decoder has to join the halves, or "\x1b[20" would end up in
  // the pasted text and the paste would stay open.
  d.feed("ld\x1b[20", events);
  d.feed("1~", events);
  // The paste arrives as one event when its end marker is complete, not as a piece for each feed.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<PasteEvent>(events[0]).text, "hello world");
}

TEST(InputDecoder, KeyHelpersCompareModifiersExactly) {
  KeyEvent k{KeyCode::character('G'), KeyModifiers::SHIFT};
  EXPECT_TRUE(k.is_char('G', KeyModifiers::SHIFT));
  EXPECT_FALSE(k.is_char('G'));
  KeyEvent c{KeyCode::character('p'), KeyModifiers(KeyModifiers::CONTROL | KeyModifiers::SHIFT)};
  // One modifier too many is a mismatch as well: a check for Ctrl+p must not accept Ctrl+Shift+p.
  EXPECT_FALSE(c.is_char('p', KeyModifiers::CONTROL));
  EXPECT_TRUE((KeyEvent{KeyCode::Kind::Up}).is(KeyCode::Kind::Up));
}

// The chunked twin of decode(): the time-out again comes once, after the last byte, so the two
// results can be compared. The generator is passed by reference so that each round goes on with
// new numbers.
std::vector<std::string> decode_in_chunks(const std::string& bytes, std::mt19937& rng) {
  InputDecoder d;
  std::vector<Event> events;
  for (std::size_t i = 0; i < bytes.size();) {
    // Pieces of 1 to 7 bytes can cut a sequence at any point. substr() shortens the last piece at
    // the end of the input, while i may step past the end and so stops the loop.
    std::size_t n = std::uniform_int_distribution<std::size_t>(1, 7)(rng);
    d.feed(std::string_view(bytes).substr(i, n), events);
    i += n;
  }
  d.timeout(events);
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(describe(e));
  return out;
}

// Any split of the input gives the same events as the whole (a lone ESC at a split is the only exception, and
// the caller resolves that with a time-out, never between the pieces of one read).
TEST(InputDecoder, SplittingNeverChangesTheEvents) {
  // Every sample is complete in itself, so they can be joined in any order. "\033b" uses an octal
  // escape, which takes three digits at most and so leaves the b alone.
  const char* samples[] = {"a",
                           "\x1b[1;5A",
                           "\u00e9",
                           "\x1b[200~x\x1b[201~",
                           "\x1b[<0;10;5M",
                           "\033b",
                           "\x1b]11;rgb:0/0/0\x07",
                           "\x1bOP",
                           "\x1b[97;5u",
                           "\x7f",
                           "\r",
                           "\x1b[3~"};
  // The fixed seed repeats the same inputs on each run, so the round number in a failure message
  // is enough to find the case again.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    for (int i = 0; i < 12; ++i) bytes += samples[rng() % std::size(samples)];
    EXPECT_EQ(decode_in_chunks(bytes, rng), decode(bytes)) << "round " << round;
  }
}

// Random bytes, also long runs of sequence starts: the decoder never crashes, never grows without bound, and
// after a time-out holds nothing back.
TEST(InputDecoder, RandomInputNeverBreaksIt) {
  std::mt19937 rng(12345);
  static constexpr char noise[] =
      "\x1b[O]P<;:~0123456789Mm\x07\\\xc3\xa9\xe6\x9d\xb1\xff\x80\x9b\r\t\x7f ABCDHFPQRSZIOu";
  // The length leaves out the literal's closing zero byte, which would otherwise become part of
  // the alphabet.
  const std::string alphabet(noise, sizeof noise - 1);
  for (int round = 0; round < 2000; ++round) {
    InputDecoder d;
    std::vector<Event> events;
    // Lengths run from 0 to 199. About one byte in four is then drawn from all 256 values and the
    // others from the alphabet, which makes real sequence starts frequent.
    std::size_t len = rng() % 200;
    std::string bytes;
    for (std::size_t i = 0; i < len; ++i)
      bytes += (rng() % 4 == 0) ? char(rng() % 256) : alphabet[rng() % alphabet.size()];
    for (std::size_t i = 0; i < bytes.size();) {
      std::size_t n = 1 + rng() % 16;
      d.feed(std::string_view(bytes).substr(i, n), events);
      i += n;
    }
    // This first time-out must come before the paste end marker: a half-read sequence left by the
    // noise could otherwise swallow the marker and leave a paste open.
    d.timeout(events);
    d.feed("\x1b[201~", events);  // ends a paste the noise may have begun
    d.timeout(events);
    EXPECT_FALSE(d.has_pending());
    // What the noise decodes to is not predicted. Only the plain key fed next counts, and it must
    // come out alone and at once.
    events.clear();
    d.feed("q", events);
    ASSERT_EQ(events.size(), 1u) << "round " << round;
    EXPECT_EQ(describe(events[0]), "q");
  }
}

TEST(InputDecoder, OverlongSequencesAreGivenUp) {
  InputDecoder d;
  std::vector<Event> events;
  // An OSC string with no terminator, longer than the limit. The single event after "a" shows that
  // the surplus x bytes are dropped too, not reported as typed keys.
  d.feed("\x1b]" + std::string(InputDecoder::MAX_SEQUENCE + 10, 'x'), events);
  d.feed("a", events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(describe(events[0]), "a");
  // A b is also a valid final byte for a CSI. Were the sequence still open, it would be taken as
  // its end and back() would still be the earlier "a".
  d.feed("\x1b[" + std::string(100, '1'), events);
  d.feed("b", events);
  EXPECT_EQ(describe(events.back()), "b");
}

}  // namespace
}  // namespace velmor::kit
