/*
 * Compares two cell buffers and appends the terminal bytes that bring the screen from one to the
 * other. write_diff walks the new frame row by row and passes cells that need drawing to a writer,
 * which remembers the cursor position and pen it last produced and sends just the difference. Both
 * memories start fresh for a call: the position is unknown, so the first move is absolute, and the
 * pen is plain, so the terminal must have its attributes reset beforehand. The final reset keeps
 * that true for the next call.
 */
#include "tui/kit/diff.hpp"

#include <charconv>
#include <cstring>

namespace velmor::kit {
namespace {

void append_number(std::string& out, unsigned v) {
  char tmp[12];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  out.append(tmp, r.ptr);
}

struct Pen {
  Color fg = Color::reset(), bg = Color::reset(), underline = Color::reset();
  Modifier modifier;
  bool is_default() const { return *this == Pen{}; }
  bool operator==(const Pen&) const = default;
};

class AnsiWriter {
public:
  explicit AnsiWriter(std::string& out) : out_(out) {}

  // From column 5, column 6 on the same row costs ESC[C and column 9 costs ESC[4C. Other moves are
  // absolute and count from 1; column 0 is left out because the terminal takes a missing column as
  // 1.
  void move_to(std::uint16_t x, std::uint16_t y) {
    if (known_ && y == y_ && x == x_) return;
    if (known_ && y == y_ && x > x_) {
      out_ += "\x1b[";
      if (x - x_ > 1) append_number(out_, unsigned(x - x_));
      out_ += 'C';
    } else {
      out_ += "\x1b[";
      append_number(out_, unsigned(y) + 1);
      if (x > 0) {
        out_ += ';';
        append_number(out_, unsigned(x) + 1);
      }
      out_ += 'H';
    }
    known_ = true;
    x_ = x;
    y_ = y;
  }

  // Needs move_to first. The column advances by the cell's width, but the row stays, so a cell on
  // the next row gets an absolute move and nothing depends on how the terminal wraps at the right
  // edge.
  void put(const Cell& c) {
    set_pen(c);
    out_ += c.symbol();
    x_ = std::uint16_t(x_ + c.width());
  }

  void finish() {
    if (!pen_.is_default()) out_ += "\x1b[0m";
    pen_ = Pen{};
  }

private:
  void set_pen(const Cell& c) {
    Pen next{c.fg, c.bg, c.underline_color, c.modifier};
    // With nothing to change the sequence would be a bare ESC[m, which resets all attributes while
    // pen_ still held the old ones.
    if (next == pen_) return;
    out_ += "\x1b[";
    first_ = true;
    std::uint16_t removed = pen_.modifier.bits & ~next.modifier.bits;
    std::uint16_t added = next.modifier.bits & ~pen_.modifier.bits;
    // 22 and 25 switch off two attributes each; the one still wanted comes back after them.
    if (removed & (Modifier::BOLD | Modifier::DIM)) {
      add(22);
      added |= next.modifier.bits & (Modifier::BOLD | Modifier::DIM);
    }
    if (removed & Modifier::ITALIC) add(23);
    if (removed & Modifier::UNDERLINED) add(24);
    if (removed & (Modifier::SLOW_BLINK | Modifier::RAPID_BLINK)) {
      add(25);
      added |= next.modifier.bits & (Modifier::SLOW_BLINK | Modifier::RAPID_BLINK);
    }
    if (removed & Modifier::REVERSED) add(27);
    if (removed & Modifier::HIDDEN) add(28);
    if (removed & Modifier::CROSSED_OUT) add(29);
    // Bit n stands for SGR code n + 1, so the order of the Modifier bits matters. Going from bold
    // and dim to dim alone gives 22;2.
    for (int bit = 0; bit < 9; ++bit)
      if (added & (1u << bit)) add(unsigned(bit + 1));
    if (!(next.fg == pen_.fg)) color(next.fg, 30);
    if (!(next.bg == pen_.bg)) color(next.bg, 40);
    if (!(next.underline == pen_.underline)) color(next.underline, 50);
    out_ += 'm';
    pen_ = next;
  }

  void separate() {
    if (!first_) out_ += ';';
    first_ = false;
  }
  void add(unsigned code) {
    separate();
    append_number(out_, code);
  }
  void color(const Color& c, int base) {
    separate();
    append_color_sgr(out_, c, base);
  }

  std::string& out_;
  Pen pen_;
  bool known_ = false;
  bool first_ = true;
  std::uint16_t x_ = 0, y_ = 0;
};

}  // namespace

// Relies on the numeric order of Color::Kind: kind 1 as foreground gives 30, DarkGray gives 90,
// and Reset gives 39. An indexed colour keeps its palette index in r.
void append_color_sgr(std::string& out, const Color& c, int base) {
  using K = Color::Kind;
  int k = static_cast<int>(c.kind);
  if (c.kind == K::Reset) {
    append_number(out, unsigned(base + 9));
  } else if (c.kind == K::Rgb) {
    append_number(out, unsigned(base + 8));
    out += ";2;";
    append_number(out, c.r);
    out += ';';
    append_number(out, c.g);
    out += ';';
    append_number(out, c.b);
  } else if (c.kind == K::Indexed || base == 50) {
    // The underline colour has no short codes: named colours use their palette index.
    unsigned index = c.kind == K::Indexed ? c.r : unsigned(k - 1);
    append_number(out, unsigned(base + 8));
    out += ";5;";
    append_number(out, index);
  } else if (k <= static_cast<int>(K::Gray)) {
    append_number(out, unsigned(base + k - 1));
  } else {
    append_number(out, unsigned(base + 60 + k - static_cast<int>(K::DarkGray)));
  }
}

void write_diff(const Buffer& prev, const Buffer& next, std::string& out, bool full) {
  Rect a = next.area();
  bool comparable = !full && prev.area() == a;
  AnsiWriter w(out);
  const auto& nc = next.content();
  const auto& pc = prev.content();
  bool wrote = false;
  for (std::uint16_t y = 0; y < a.height; ++y) {
    std::size_t row = std::size_t(y) * a.width;
    // Most rows of most frames are unchanged: one wide comparison skips them.
    if (comparable && std::memcmp(&nc[row], &pc[row], a.width * sizeof(Cell)) == 0) continue;
    for (std::uint16_t x = 0; x < a.width; ++x) {
      const Cell& n = nc[row + x];
      // The wide glyph before this cell already covers it on screen.
      if (n.is_continuation()) continue;
      if (comparable && n == pc[row + x]) continue;
      w.move_to(std::uint16_t(a.x + x), std::uint16_t(a.y + y));
      w.put(n);
      wrote = true;
    }
  }
  if (wrote) w.finish();
}

}  // namespace velmor::kit
