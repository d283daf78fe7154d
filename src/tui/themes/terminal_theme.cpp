/*
 * Asks the terminal for its default foreground and background, mixes a few extra colours from them
 * and serves the styles of the Terminal theme. The first style that needs a mixed colour sets off
 * the query: query_process_terminal picks the descriptors, query_on switches the input to raw
 * mode, writes the request and reads two replies, and parse_replies turns them into 8-bit
 * channels. The answer and the colours mixed from it sit in function-local statics, so later
 * frames cost no terminal traffic. An input guard has to be installed before that first style call
 * to have an effect on the query.
 */
#include "tui/themes/terminal_theme.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tui/themes/styler.hpp"
#include "tui/themes/theme_style.hpp"
#include "util/unicode.hpp"

namespace velmor {
namespace terminal_query {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
// Asks for the foreground, the background and then the device attributes. A terminal that ignores
// the two colour requests still answers the last one, which lets the reader give up at once
// instead of waiting for the deadline.
constexpr std::string_view kRequest = "\x1b]10;?\x07\x1b]11;?\x07\x1b[c";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty text gives 0 and the length is not checked here; both callers pass 1 to 4 digits, so the
// value fits in 16 bits.
std::optional<std::uint32_t> hex_number(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    int d = hex_value(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

// One channel of the rgb: forms, scaled from its n digits to 16 bits.
std::optional<std::uint16_t> scaled_channel(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  auto value = hex_number(digits);
  if (!value) return std::nullopt;
  // The largest value of n digits maps to 65535: "8" gives 8 * 65535 / 15 = 34952 and "80" gives
  // 128 * 65535 / 255 = 32896. With four digits the product is at most 65535 * 65535, which still
  // fits in 32 bits.
  std::uint32_t max = (1u << (4 * digits.size())) - 1;
  return static_cast<std::uint16_t>(*value * 65535u / max);
}

// Demands exactly `count` parts: each part but the last must be followed by a slash and the last
// must not, so "ff/80" fails for a count of 3. A fourth part, the alpha, must be well formed but
// is then dropped.
std::optional<std::array<std::uint16_t, 3>> slash_channels(std::string_view text, std::size_t count) {
  std::array<std::uint16_t, 3> out{};
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t slash = text.find('/');
    bool last = i + 1 == count;
    if (last != (slash == std::string_view::npos)) return std::nullopt;
    auto channel = scaled_channel(text.substr(0, slash));
    if (!channel) return std::nullopt;
    if (i < 3) out[i] = *channel;
    if (!last) text.remove_prefix(slash + 1);
  }
  return out;
}

// Reads bytes from the terminal until a shared deadline.
class ReplyReader {
public:
  ReplyReader(int fd, std::chrono::milliseconds limit) : fd_(fd), limit_(limit) {}

  std::optional<char> next() {
    // The time starts with the first byte asked for, not at construction, and is then shared by
    // all later reads of this reader.
    if (!deadline_) deadline_ = Clock::now() + limit_;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      int ready = ::poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return std::nullopt;
      // The input is in non-blocking raw mode: a byte that another reader took first leaves nothing to wait for.
      char c;
      ssize_t n = ::read(fd_, &c, 1);
      // With VMIN and VTIME at zero a read of 0 bytes means that no input is there, not end of
      // file, so the loop polls again; the deadline bounds the retries.
      if (n == 0 || (n < 0 && (errno == EINTR || errno == EAGAIN))) continue;
      if (n != 1) return std::nullopt;
      return c;
    }
  }

  // Appends bytes to `out` up to and including `stop`.
  bool take_until(char stop, std::string& out) {
    while (auto c = next()) {
      out.push_back(*c);
      if (*c == stop) return true;
    }
    return false;
  }

  bool skip_until(char stop) {
    std::string ignored;
    return take_until(stop, ignored);
  }

private:
  int fd_;
  std::chrono::milliseconds limit_;
  std::optional<Clock::time_point> deadline_;
};

// Read is a complete reply, Unsupported means that something other than a colour reply came first,
// and Failed means that the bytes ran out. query_on gives up on both of the latter.
enum class Reply { Read, Unsupported, Failed };

// One OSC reply, or the device-attributes reply of a terminal that does not know the OSC request.
Reply read_osc_reply(ReplyReader& reader, std::string& reply) {
  // Bytes ahead of the ESC stay in `reply`; parse_replies wants its prefix at the very start and
  // yields none for such a text.
  if (!reader.take_until(kEsc, reply)) return Reply::Failed;
  auto c = reader.next();
  if (!c) return Reply::Failed;
  if (*c != ']') {
    // The device-attributes reply is consumed up to its final 'c', so that its rest does not reach
    // the application as typed keys.
    if (*c != '[') reader.skip_until('[');
    reader.skip_until('c');
    return Reply::Unsupported;
  }
  reply.push_back(*c);
  while (auto b = reader.next()) {
    reply.push_back(*b);
    if (*b == kBel) return Reply::Read;
    // ESC "\" is the other terminator. Both bytes are kept because parse_replies strips them; an
    // ESC followed by anything else is kept as content and reading goes on.
    if (*b == kEsc) {
      auto after = reader.next();
      if (!after) return Reply::Failed;
      reply.push_back(*after);
      if (*after == '\\') return Reply::Read;
    }
  }
  return Reply::Failed;
}

// Raw and non-blocking (a read returns at once, with nothing when nothing is there); restores the terminal's mode
// on every path.
class RawInput {
public:
  explicit RawInput(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    // Replies carry no newline, so line mode would hold them back, and echo would print them on
    // the screen. ISIG is left as it was, so signal keys keep their setting.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // Stays false when either call fails, for instance when the descriptor is no terminal; the
    // destructor then leaves the mode alone.
    active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawInput() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;
  bool active() const { return active_; }

private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

std::atomic<void (*)()> g_pause_input{nullptr};
std::atomic<void (*)()> g_resume_input{nullptr};

// The application's other readers of the terminal stay away for the guard's lifetime.
class InputGuard {
public:
  // The resume hook is fetched up front, so installing another one during the query does not
  // change which one runs at the end.
  InputGuard() : resume_(g_resume_input.load()) {
    if (auto pause = g_pause_input.load()) pause();
  }
  ~InputGuard() {
    if (resume_) resume_();
  }
  InputGuard(const InputGuard&) = delete;
  InputGuard& operator=(const InputGuard&) = delete;

private:
  void (*resume_)();
};

// A short write continues with the remaining bytes and an interrupted one is repeated; any other
// failure gives up, possibly with part of the data sent.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<TerminalColors> query_process_terminal() {
  if (!term_allows_query(std::getenv("TERM"))) return std::nullopt;
  bool in_tty = ::isatty(0), out_tty = ::isatty(1), err_tty = ::isatty(2);
  // With all three standard streams redirected nothing is asked, even if the process has a
  // controlling terminal.
  if (!in_tty && !out_tty && !err_tty) return std::nullopt;
  int in = in_tty ? 0 : ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Standard error is preferred to standard output; /dev/tty is opened when neither is a terminal.
  int out = err_tty ? 2 : out_tty ? 1 : ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  std::optional<TerminalColors> colors;
  if (in >= 0 && out >= 0) {
    // Nothing else the process prints may land between the request and the replies.
    ::flockfile(stdout);
    ::flockfile(stderr);
    // The request bypasses stdio, so text still buffered would otherwise come out after it. The
    // stream lock is recursive, so flushing under it does not deadlock.
    std::fflush(stdout);
    colors = query_on(in, out, std::chrono::milliseconds(1000));
    ::funlockfile(stderr);
    ::funlockfile(stdout);
  }
  // Descriptors up to 2 are the process's own streams and stay open; a failed open, -1, is skipped
  // too.
  if (in > 2) ::close(in);
  if (out > 2) ::close(out);
  return colors;
}

std::array<std::uint8_t, 3> channels_of(const TerminalColors& c, bool foreground) {
  return foreground ? c.foreground : c.background;
}

kit::Color rgb(const std::array<int, 3>& c) {
  // Needed for the row colours, whose steps can leave the range: a yellow background of 255, 255,
  // 0 counts as light, and its blue would become -8.
  auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return kit::Color::rgb(clamp(c[0]), clamp(c[1]), clamp(c[2]));
}

}  // namespace

bool term_allows_query(const char* term) {
  if (!term) return true;
  std::string_view t(term);
  if (!unicode::valid_utf8(t)) return false;
  // The prefix includes the dot, so "screen.xterm-256color" is refused while "screen-256color" is
  // not.
  return !(t == "dumb" || t == "screen" || t == "Eterm" || t.substr(0, 7) == "screen.");
}

std::optional<std::array<std::uint16_t, 3>> parse_color_text(std::string_view text) {
  if (text.substr(0, 4) == "rgb:") return slash_channels(text.substr(4), 3);
  if (text.substr(0, 5) == "rgba:") return slash_channels(text.substr(5), 4);
  if (text.substr(0, 1) == "#") {
    std::string_view digits = text.substr(1);
    if (digits.empty() || digits.size() > 12 || digits.size() % 3 != 0) return std::nullopt;
    std::size_t n = digits.size() / 3;
    std::array<std::uint16_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
      auto value = hex_number(digits.substr(i * n, n));
      if (!value) return std::nullopt;
      // The digits become the high bits and are not stretched as in the rgb: forms: "#fff" gives
      // 0xf000 per channel, which parse_replies turns into 239, while "rgb:f/f/f" ends as 255.
      out[i] = static_cast<std::uint16_t>(*value << (4 * (4 - n)));
    }
    return out;
  }
  return std::nullopt;
}

std::optional<TerminalColors> parse_replies(std::string_view foreground_reply, std::string_view background_reply) {
  auto colour = [](std::string_view reply, std::string_view prefix) -> std::optional<std::array<std::uint8_t, 3>> {
    // The prefix carries the number of the request, so replies that arrive in the wrong order are
    // rejected.
    if (reply.substr(0, prefix.size()) != prefix) return std::nullopt;
    reply.remove_prefix(prefix.size());
    if (reply.size() >= 1 && reply.back() == kBel) {
      reply.remove_suffix(1);
    } else if (reply.size() >= 2 && reply.substr(reply.size() - 2) == "\x1b\\") {
      reply.remove_suffix(2);
    } else {
      return std::nullopt;
    }
    auto wide = parse_color_text(reply);
    if (!wide) return std::nullopt;
    // 65535 / 257 is 255, and a two-digit channel comes back exactly: "80" was scaled to 32896,
    // which gives 128 again.
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>((*wide)[0] / 257),
                                       static_cast<std::uint8_t>((*wide)[1] / 257),
                                       static_cast<std::uint8_t>((*wide)[2] / 257)};
  };
  auto fg = colour(foreground_reply, "\x1b]10;");
  auto bg = colour(background_reply, "\x1b]11;");
  if (!fg || !bg) return std::nullopt;
  return TerminalColors{*fg, *bg};
}

std::optional<TerminalColors> query_on(int in, int out, std::chrono::milliseconds deadline) {
  // Declared before `raw` and so destroyed after it: the terminal's mode is restored before the
  // other readers resume.
  InputGuard guard;
  RawInput raw(in);
  if (!raw.active()) return std::nullopt;
  if (!write_all(out, kRequest)) return std::nullopt;
  // One reader serves the whole exchange, so the deadline covers all replies together and not each
  // of them.
  ReplyReader reader(in, deadline);
  std::string replies[2];
  for (auto& reply : replies)
    if (read_osc_reply(reader, reply) != Reply::Read) return std::nullopt;
  // The device-attributes reply ends the exchange; whether it arrives changes nothing.
  if (reader.skip_until(kEsc) && reader.skip_until('[')) reader.skip_until('c');
  return parse_replies(replies[0], replies[1]);
}

kit::Color subtext_color_from(const std::optional<TerminalColors>& colors) {
  if (!colors) return kit::Color::reset();
  std::array<int, 3> out{};
  // A mix of 56% foreground and 44% background, rounded down: white on black gives 3570 / 25 =
  // 142.
  for (std::size_t i = 0; i < 3; ++i) out[i] = (14 * colors->foreground[i] + 11 * colors->background[i]) / 25;
  return rgb(out);
}

kit::Color tag_color_from(const std::optional<TerminalColors>& colors) {
  if (!colors) return kit::Color::reset();
  std::array<int, 3> out{};
  // One fifth foreground and four fifths background: white on black gives 51.
  for (std::size_t i = 0; i < 3; ++i) out[i] = (colors->foreground[i] + 4 * colors->background[i]) / 5;
  return rgb(out);
}

std::pair<kit::Color, kit::Color> row_colors_from(const std::optional<TerminalColors>& colors) {
  if (!colors) return {kit::Color::reset(), kit::Color::reset()};
  auto bg = channels_of(*colors, false);
  // The weights add up to 1000, so a grey of 128 is light and one of 127 is dark. Rows move away
  // from the near end of the scale: grey 30 gives 38 and 46, grey 250 gives 242 and 234.
  bool light = 299 * bg[0] + 587 * bg[1] + 114 * bg[2] > 127999;
  int step = light ? -8 : 8;
  std::array<int, 3> first{}, second{};
  for (std::size_t i = 0; i < 3; ++i) first[i] = bg[i] + step, second[i] = bg[i] + 2 * step;
  return {rgb(first), rgb(second)};
}

}  // namespace terminal_query

const std::optional<TerminalColors>& query_terminal_colors() {
  // A failed query is kept as well, so a terminal that did not answer is not asked again.
  static const std::optional<TerminalColors> colors = terminal_query::query_process_terminal();
  return colors;
}

kit::Color terminal_subtext_color() {
  static const kit::Color color = terminal_query::subtext_color_from(query_terminal_colors());
  return color;
}

kit::Color terminal_tag_color() {
  static const kit::Color color = terminal_query::tag_color_from(query_terminal_colors());
  return color;
}

std::pair<kit::Color, kit::Color> terminal_row_colors() {
  static const std::pair<kit::Color, kit::Color> colors = terminal_query::row_colors_from(query_terminal_colors());
  return colors;
}

namespace {

using kit::Color;
using kit::Modifier;
using kit::Style;

constexpr Color::Kind kCycle[] = {Color::Kind::Red,  Color::Kind::Yellow, Color::Kind::Green,
                                  Color::Kind::Cyan, Color::Kind::Blue,   Color::Kind::Magenta};

using theme_style::make;

Color named(Color::Kind k) { return Color::named(k); }
// The index wraps over the six entries, so 7 gives Yellow; the divisor must match the length of
// kCycle.
Color cycle(std::uint64_t i) { return named(kCycle[i % 6]); }
// Shared by rows and gutter so that both show the same stripe. The first call may run the query
// and wait for its deadline.
Color row_color(std::uint64_t i) {
  auto rows = terminal_row_colors();
  return i % 2 == 0 ? rows.first : rows.second;
}

// Holds no state: Reset stands for the terminal's own default colours, and the mixed colours come
// from the cached functions above.
class TerminalTheme final : public Styler {
public:
  std::string describe() const override { return "Terminal"; }
  Style table_header() const override { return make(std::nullopt, Color::reset(), Modifier::BOLD); }
  Style rows(std::uint64_t i) const override { return make(Color::reset(), row_color(i)); }
  Style row_highlight() const override { return make(Color::reset(), Color::reset(), Modifier::REVERSED); }
  Style table_headers(std::uint64_t i) const override { return make(cycle(i), std::nullopt, Modifier::BOLD); }
  Style table_tags(std::uint64_t i) const override { return make(terminal_tag_color(), cycle(i)); }
  Style block() const override { return make(named(Color::Kind::Yellow), Color::reset()); }
  Style block_tag() const override { return make(terminal_tag_color(), named(Color::Kind::Yellow)); }
  Style text() const override { return make(Color::reset(), Color::reset()); }
  Style text_highlighted() const override { return make(named(Color::Kind::Yellow), Color::reset(), Modifier::BOLD); }
  Style subtext() const override { return make(terminal_subtext_color(), Color::reset()); }
  // REVERSED swaps the pair when drawn, so the text appears red on the default foreground colour.
  Style error() const override { return make(Color::reset(), named(Color::Kind::Red), Modifier::REVERSED); }
  Style chart(std::uint64_t i) const override { return make(cycle(i), std::nullopt, Modifier::BOLD); }
  Style gutter(std::uint64_t i) const override { return make(terminal_subtext_color(), row_color(i)); }
  Style background() const override { return make(std::nullopt, named(Color::Kind::Black)); }
};

}  // namespace

std::shared_ptr<const Styler> make_terminal_styler() { return std::make_shared<TerminalTheme>(); }

// Either hook may be null and is then skipped. The query runs once per process, so hooks installed
// after it are not called by the theme's styles.
void set_terminal_query_input_guard(void (*pause)(), void (*resume)()) {
  terminal_query::g_pause_input = pause;
  terminal_query::g_resume_input = resume;
}

}  // namespace velmor
