/*
 * Checks how terminal colours are asked for, parsed and turned into theme colours. The plain tests
 * feed fixed strings and colours to the parsing and deriving functions. The FakeTerminal tests run
 * query_on on the slave side of a pseudo-terminal while a thread on the master side reads the
 * request and writes a canned reply. What that thread saw comes back through plain variables, so a
 * test joins it before looking at them.
 */
#include "tui/themes/terminal_theme.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "tui/themes/styler.hpp"

namespace velmor {
namespace {

using namespace terminal_query;
using kit::Color;

TEST(TerminalColorText, ChannelForms) {
  using C = std::array<std::uint16_t, 3>;
  EXPECT_EQ(parse_color_text("rgb:ffff/ffff/ffff"), (C{0xFFFF, 0xFFFF, 0xFFFF}));
  // A channel with fewer than four digits is stretched over 16 bits: f gives 0xFFFF, 8 gives
  // 0x8888 and the three digits AbC give 0xABCA. Upper and lower case may be mixed.
  EXPECT_EQ(parse_color_text("rgb:f/f/f"), (C{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(parse_color_text("rgb:8/8/8"), (C{0x8888, 0x8888, 0x8888}));
  EXPECT_EQ(parse_color_text("rgb:0101/0100/AbC"), (C{0x0101, 0x0100, 0xABCA}));
  // The # form shares its digits out over three channels and fills up with zeros on the right
  // instead of stretching, so f gives 0xF000 here and not 0xFFFF.
  EXPECT_EQ(parse_color_text("#fff"), (C{0xF000, 0xF000, 0xF000}));
  EXPECT_EQ(parse_color_text("#123456"), (C{0x1200, 0x3400, 0x5600}));
  EXPECT_EQ(parse_color_text("#123456789abc"), (C{0x1234, 0x5678, 0x9ABC}));
  // The alpha channel has to be present and valid after rgba:, but its value is dropped.
  EXPECT_EQ(parse_color_text("rgba:ffff/ffff/ffff/0000"), (C{0xFFFF, 0xFFFF, 0xFFFF}));
  // Refused are a wrong number of channels, five digits in a channel, empty channels, digits that
  // are not hexadecimal (also in alpha) and # forms whose digits three channels cannot share
  // evenly.
  for (const char* bad : {"rgb:ffff/ffff", "rgb:fffff/0/0", "rgb:ff/ff/ff/ff", "rgb://", "rgba:f/f/f", "rgba:f/f/f/x",
                          "#ff", "#fffff", "#ggg", "", "rgb:f/f/g"})
    EXPECT_FALSE(parse_color_text(bad)) << bad;
}

TEST(TerminalColorReplies, BelOrStringTerminator) {
  auto colors = parse_replies("\x1b]10;rgb:ffff/ffff/ffff\x07", "\x1b]11;rgb:0000/0000/0000\x1b\\");
  ASSERT_TRUE(colors);
  EXPECT_EQ(colors->foreground, (std::array<std::uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(colors->background, (std::array<std::uint8_t, 3>{0, 0, 0}));
  // The slash after the last channel spoils the second reply, and one bad reply voids the pair
  // although the foreground is good.
  EXPECT_EQ(parse_replies("\x1b]10;#fff\x07", "\x1b]11;rgb:0101/0100/8/\x07"), std::nullopt);
  auto channels = parse_replies("\x1b]10;#fff\x07", "\x1b]11;rgb:0101/0100/8\x07");
  ASSERT_TRUE(channels);
  // Sixteen bits come down to eight as value * 255 / 65535, rounded down: 0xF000 gives 239, not
  // its high byte 240, and 0x0100 gives 0 while 0x0101 gives 1.
  EXPECT_EQ(channels->foreground, (std::array<std::uint8_t, 3>{239, 239, 239}));
  EXPECT_EQ(channels->background, (std::array<std::uint8_t, 3>{1, 0, 136}));
  EXPECT_FALSE(parse_replies("\x1b]11;#fff\x07", "\x1b]10;#000\x07"));  // swapped
  EXPECT_FALSE(parse_replies("\x1b]10;#fff", "\x1b]11;#000\x07"));      // unterminated
}

TEST(TerminalDerivedColors, FromForegroundAndBackground) {
  TerminalColors white_on_black{{255, 255, 255}, {0, 0, 0}};
  // Subtext lies a little over halfway from background to foreground: 142 of 255 on black, and 255
  // - 143 = 112 on white.
  EXPECT_EQ(subtext_color_from(white_on_black), Color::hex(0x8E8E8E));
  // A tag goes one fifth of the way from background to foreground: 51 on black, 204 on white.
  EXPECT_EQ(tag_color_from(white_on_black), Color::hex(0x333333));
  // The two row colours move each background channel by 8 and 16, up on a dark background and down
  // on a light one (255 - 8 = 0xF7).
  EXPECT_EQ(row_colors_from(white_on_black), std::pair(Color::hex(0x080808), Color::hex(0x101010)));
  TerminalColors black_on_white{{0, 0, 0}, {255, 255, 255}};
  EXPECT_EQ(subtext_color_from(black_on_white), Color::hex(0x707070));
  EXPECT_EQ(tag_color_from(black_on_white), Color::hex(0xCCCCCC));
  EXPECT_EQ(row_colors_from(black_on_white), std::pair(Color::hex(0xF7F7F7), Color::hex(0xEFEFEF)));
  // weighted sums of 127999 (dark) and 128000 (light)
  EXPECT_EQ(row_colors_from(TerminalColors{{}, {0x06, 0xD7, 0x00}}),
            std::pair(Color::hex(0x0EDF08), Color::hex(0x16E710)));
  // 299 * 4 + 587 * 210 + 114 * 31 = 128000 already counts as light, so the rows get darker. Red 4
  // - 8 stops at 0 and does not wrap round.
  EXPECT_EQ(row_colors_from(TerminalColors{{}, {0x04, 0xD2, 0x1F}}),
            std::pair(Color::hex(0x00CA17), Color::hex(0x00C20F)));
  EXPECT_EQ(subtext_color_from(std::nullopt), Color::reset());
  EXPECT_EQ(tag_color_from(std::nullopt), Color::reset());
  EXPECT_EQ(row_colors_from(std::nullopt), std::pair(Color::reset(), Color::reset()));
}

TEST(TerminalKind, SomeTerminalsAreNotAsked) {
  EXPECT_TRUE(term_allows_query(nullptr));
  EXPECT_TRUE(term_allows_query("xterm-256color"));
  EXPECT_TRUE(term_allows_query("screen-256color"));
  // "screen" is refused as a whole name and "screen." as a prefix, dot included, which is why
  // "screen-256color" above still passes.
  for (const char* term : {"dumb", "screen", "Eterm", "screen.xterm-256color", "screen.", "\xff"})
    EXPECT_FALSE(term_allows_query(term)) << term;
}

// A pseudo-terminal whose master side plays the terminal.
class FakeTerminal : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
    ::cfmakeraw(&raw);
    raw.c_lflag |= ECHO;  // so that a restored mode is told apart from a raw one
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &raw), 0);
    // Read back from the driver and not copied from `raw`, so that later comparisons use what the
    // terminal really holds.
    ASSERT_EQ(::tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    // The thread uses master_, so it must end before the descriptors close; destroying a thread
    // that is still joinable would end the whole test program.
    if (terminal_.joinable()) terminal_.join();
    ::close(master_);
    ::close(slave_);
  }

  // Reads the request, then answers with `reply`.
  void answer(std::string reply) {
    // `reply` is captured by value because the parameter is gone once answer() returns, while the
    // thread still needs it.
    terminal_ = std::thread([this, reply] {
      std::string request;
      char buffer[64];
      // The request has 17 bytes: two colour questions of 7 and a closing one of 3. A read may
      // return only a part of it, hence the loop.
      while (request.size() < 17) {
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      request_ = request;
      // An empty reply plays a terminal that stays silent.
      if (!reply.empty()) (void)!::write(master_, reply.data(), reply.size());
    });
  }

  bool input_left() {
    // Waits up to 50 ms, so that bytes still on their way through the pseudo-terminal are noticed
    // too.
    pollfd p{slave_, POLLIN, 0};
    return ::poll(&p, 1, 50) > 0;
  }

  // -1 until openpty succeeds: TearDown runs even when SetUp fails, and close(-1) then merely
  // returns an error.
  int master_ = -1, slave_ = -1;
  termios before_{};
  std::thread terminal_;
  std::string request_;
};

TEST_F(FakeTerminal, AsksAndReadsBothColours) {
  answer("\x1b]10;rgb:ffff/ffff/ffff\x07\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?62;22c");
  auto colors = query_on(slave_, slave_, std::chrono::milliseconds(1000));
  terminal_.join();
  // The device-attributes question goes last, so its reply marks the end of the exchange even when
  // the colour questions get no answer.
  EXPECT_EQ(request_, std::string("\x1b]10;?\x07\x1b]11;?\x07\x1b[c"));
  ASSERT_TRUE(colors);
  EXPECT_EQ(colors->foreground, (std::array<std::uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(colors->background, (std::array<std::uint8_t, 3>{0, 0, 0}));
  // Unread reply bytes would reach the next reader of the terminal as if they had been typed.
  EXPECT_FALSE(input_left());
  termios after{};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
}

TEST_F(FakeTerminal, OnlyDeviceAttributesMeansUnsupported) {
  answer("\x1b[?1;2c");
  EXPECT_FALSE(query_on(slave_, slave_, std::chrono::milliseconds(1000)));
  terminal_.join();
  EXPECT_FALSE(input_left());  // the device-attributes reply was consumed
}

TEST_F(FakeTerminal, NoAnswerEndsAtTheDeadline) {
  answer("");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(query_on(slave_, slave_, std::chrono::milliseconds(200)));
  auto waited = std::chrono::steady_clock::now() - start;
  // Ten milliseconds less than the timeout, as slack for the clock.
  EXPECT_GE(waited, std::chrono::milliseconds(190));
  termios after{};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
}

TEST_F(FakeTerminal, AnUnparsableColourEndsTheQuery) {
  // The foreground has five digits in one channel; the valid background after it does not save the
  // result.
  answer("\x1b]10;rgb:fffff/0/0\x07\x1b]11;rgb:0/0/0\x07\x1b[?62c");
  EXPECT_FALSE(query_on(slave_, slave_, std::chrono::milliseconds(1000)));
}

// g_pauses counts the pauses ever made, g_paused those in force now. They are atomic because the
// terminal's thread reads g_paused while the query runs.
std::atomic<int> g_pauses{0}, g_paused{0};

TEST_F(FakeTerminal, OtherReadersArePausedForTheWholeExchange) {
  set_terminal_query_input_guard([] { ++g_pauses, ++g_paused; }, [] { --g_paused; });
  int paused_at_request = -1;
  terminal_ = std::thread([&] {
    char buffer[64];
    for (std::size_t got = 0; got < 17;) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Sampled between request and reply, when the query is certainly in the middle of its
    // exchange.
    paused_at_request = g_paused;
    std::string reply = "\x1b]10;rgb:ffff/ffff/ffff\x07\x1b]11;rgb:0000/0000/0000\x07\x1b[?62c";
    (void)!::write(master_, reply.data(), reply.size());
  });
  EXPECT_TRUE(query_on(slave_, slave_, std::chrono::milliseconds(1000)));
  terminal_.join();
  // The guard is not tied to this fixture, so it is taken out again before other tests query.
  set_terminal_query_input_guard(nullptr, nullptr);
  EXPECT_EQ(paused_at_request, 1);
  // One pause spans the whole exchange, not one for each read.
  EXPECT_EQ(g_pauses, 1);
  EXPECT_EQ(g_paused, 0) << "input resumes once the replies are read";
}

// Another reader of the same terminal that takes the replies first (it waits inside its read, so the terminal
// serves it first) must not make the query wait past its deadline: the query's reads never block.
TEST_F(FakeTerminal, AReplyTakenByAnotherReaderNeverHoldsTheQueryPastItsDeadline) {
  std::atomic<bool> stop{false}, rival_ended{false};
  std::thread rival([&] {
    char c;
    while (!stop) (void)!::read(slave_, &c, 1);
    rival_ended = true;
  });
  bool ended = true;
  std::future<std::optional<TerminalColors>> query;
  for (int round = 0; round < 3 && ended; ++round) {  // who wins a byte is up to the scheduler: a few rounds
    if (terminal_.joinable()) terminal_.join();
    answer("\x1b]10;rgb:ffff/ffff/ffff\x07\x1b]11;rgb:0000/0000/0000\x07\x1b[?62c");
    // Runs on a thread of its own, so that a query stuck in a read can be noticed here instead of
    // hanging the test.
    query = std::async(std::launch::async, [&] { return query_on(slave_, slave_, std::chrono::milliseconds(300)); });
    // 1500 ms is five times the query's own deadline, enough to tell a slow machine from a blocked
    // read.
    ended = query.wait_for(std::chrono::milliseconds(1500)) == std::future_status::ready;
  }
  // The rival looks at `stop` only between reads, so the flag alone cannot wake it. A future from
  // std::async also waits for its task when destroyed, so a stuck query has to be freed as well.
  stop = true;
  // Bytes for whichever read still waits, until both have returned.
  while (query.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready || !rival_ended) {
    (void)!::write(master_, "x", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  rival.join();
  EXPECT_TRUE(ended) << "the query blocked in a read";
}

TEST(TerminalTheme, StylesThatNeedNoQuery) {
  auto t = make_terminal_styler();
  EXPECT_EQ(t->describe(), "Terminal");
  kit::Style header = t->table_header();
  // The foreground is left unset, which is not the same as the explicit reset of the background
  // below.
  EXPECT_FALSE(header.fg);
  EXPECT_EQ(header.bg, Color::reset());
  EXPECT_EQ(header.add_modifier, kit::Modifier(kit::Modifier::BOLD));
  EXPECT_EQ(t->row_highlight().add_modifier, kit::Modifier(kit::Modifier::REVERSED));
  EXPECT_EQ(t->table_headers(0).fg, Color::named(Color::Kind::Red));
  EXPECT_EQ(t->table_headers(1).fg, Color::named(Color::Kind::Yellow));
  EXPECT_EQ(t->chart(5).fg, Color::named(Color::Kind::Magenta));
  EXPECT_EQ(t->chart(6).fg, Color::named(Color::Kind::Red));
  EXPECT_EQ(t->block().fg, Color::named(Color::Kind::Yellow));
  EXPECT_EQ(t->error().bg, Color::named(Color::Kind::Red));
  EXPECT_EQ(t->text_highlighted().add_modifier, kit::Modifier(kit::Modifier::BOLD));
  EXPECT_EQ(t->background().bg, Color::named(Color::Kind::Black));
  EXPECT_FALSE(t->background().fg);
}

}  // namespace
}  // namespace velmor
