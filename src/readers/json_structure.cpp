#include "readers/json_structure.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "util/unicode.hpp"

namespace velmor::readers::json {

namespace {

constexpr int DEEPEST = 512;
// Each checker keeps three counts per place; past this many places the survey gives up on the structure.
constexpr std::size_t MOST_NODES = std::size_t{1} << 16;
// A text the engine's detection tries as a date, a time and a uuid costs it a copy per try when it fails; below
// this size that is cheap.
constexpr std::size_t LONG_TEXT = 8192;

std::size_t hash_of(std::string_view key) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ULL;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How many of the eight bytes at `p` go before the first that ends the plain run of a text (the quote, the
// backslash, a control, any non-ASCII byte): 8 when none does. Each test below may also flag bytes after its first
// true hit, never before one, so the lowest flag is exact.
[[gnu::always_inline]] inline unsigned plain_run(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  auto zero_byte = [&](std::uint64_t v) { return (v - ones) & ~v; };
  std::uint64_t special =
      (zero_byte(w ^ (ones * '"')) | zero_byte(w ^ (ones * '\\')) | ((w - ones * 0x20) & ~w) | w) & highs;
  return special ? static_cast<unsigned>(std::countr_zero(special)) / 8 : 8;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a text holds a character that no date, time, timestamp or uuid text of the engine's detection holds
// (digits, hexadecimal letters, the separators of its formats, AM and PM, braces and white space): then no such
// type can take it, whatever its length.
bool cannot_be_temporal(std::string_view raw) {
  for (unsigned char c : raw) {
    if (c == '\\') return false;  // an escape may stand for anything: keep the text as it is
    bool digit_or_hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (digit_or_hex || std::strchr("-:./+ TZtzMmPp{}\t\n\r\v\f", c)) continue;
    return true;
  }
  return false;
}

class Lexer {
public:
  Lexer(std::string_view text, std::size_t at, std::size_t end)
      : base_(text.data()), p_(base_ + at), end_(base_ + end), limit_(base_ + text.size()) {}

  // The end of the whole text, which bytes past the record's end may be read up to.
  const char* limit() const { return limit_; }

  std::size_t offset() const { return static_cast<std::size_t>(p_ - base_); }
  bool ran_out() const { return ran_out_; }
  void skip_space() {
    while (p_ < end_ && is_space(*p_)) ++p_;
  }
  bool peek(char& c) {
    if (p_ == end_) return out();
    c = *p_;
    return true;
  }
  void advance() { ++p_; }

  // At the opening quote. `raw` is the text between the quotes, `escaped` whether it holds an escape.
  [[gnu::always_inline]] bool text(std::string_view& raw, bool& escaped) {
    const char* start = ++p_;
    escaped = false;
    for (;;) {
      while (end_ - p_ >= 8) {
        unsigned n = plain_run(p_);
        p_ += n;
        if (n < 8) break;
      }
      if (p_ == end_) return out();
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        raw = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
      }
      if (c == '\\') {
        escaped = true;
        if (!escape(nullptr)) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c >= 0x80) {
        if (!utf8()) return false;
      } else {
        ++p_;
      }
    }
  }

  // The text of a raw key with escapes.
  static bool decode(std::string_view raw, std::string& out) {
    out.clear();
    Lexer lex(raw, 0, raw.size());
    while (lex.p_ < lex.end_) {
      if (*lex.p_ == '\\') {
        if (!lex.escape(&out)) return false;
      } else {
        out += *lex.p_++;
      }
    }
    return true;
  }

  // A number: integers the engine's parser keeps as 64-bit integers, everything else as a real.
  [[gnu::always_inline]] bool number(Kind& kind) {
    bool negative = *p_ == '-';
    if (negative) ++p_;
    const char* digits = p_;
    if (p_ == end_) return out();
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return false;  // NaN and the infinities, which the engine takes as reals, are more than we follow
    }
    std::string_view whole(digits, static_cast<std::size_t>(p_ - digits));
    bool real = false;
    if (p_ < end_ && *p_ == '.') {
      real = true;
      if (!digits_after(++p_)) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      real = true;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits_after(p_)) return false;
    }
    kind = real || !fits_64_bits(whole, negative) ? REAL : INTEGER;
    return true;
  }

  // true, false or null.
  bool word(Kind& kind) {
    auto left = static_cast<std::size_t>(end_ - p_);
    std::string_view w = *p_ == 't' ? "true" : *p_ == 'f' ? "false" : "null";
    std::size_t n = std::min(left, w.size());
    for (std::size_t i = 1; i < n; ++i)
      if (p_[i] != w[i]) return false;
    if (n < w.size()) return out();
    p_ += w.size();
    kind = w[0] == 'n' ? NULL_VALUE : BOOLEAN;
    return true;
  }

private:
  bool out() {
    ran_out_ = true;
    return false;
  }

  bool digits_after(const char*& p) {
    if (p == end_) return out();
    if (*p < '0' || *p > '9') return false;
    while (p < end_ && *p >= '0' && *p <= '9') ++p;
    return true;
  }

  // Up to 2^64 - 1, or down to -2^63: the engine reads longer ones as reals.
  static bool fits_64_bits(std::string_view digits, bool negative) {
    if (digits.size() < 19) return true;
    if (digits.size() > 20) return false;
    std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    if (digits.size() != limit.size()) return digits.size() < limit.size();
    return digits <= limit;
  }

  bool hex4(const char* at, std::uint32_t& value) {
    if (end_ - at < 4) return out();
    value = 0;
    for (int i = 0; i < 4; ++i) {
      int d = hex_digit(at[i]);
      if (d < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  }

  // At a backslash; appends what it stands for to `out` when given. Lone surrogates fail as they do in the engine.
  bool escape(std::string* out) {
    if (end_ - p_ < 2) return this->out();
    char c = p_[1];
    const char* simple = std::strchr("\"\\/bfnrt", c);
    if (c != '\0' && simple) {
      if (out) *out += "\"\\/\b\f\n\r\t"[simple - "\"\\/bfnrt"];
      p_ += 2;
      return true;
    }
    if (c != 'u') return false;
    std::uint32_t cp;
    if (!hex4(p_ + 2, cp)) return false;
    p_ += 6;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (end_ - p_ < 2) return this->out();
      if (p_[0] != '\\' || p_[1] != 'u') return false;
      std::uint32_t low;
      if (!hex4(p_ + 2, low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return false;
      p_ += 6;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out) unicode::append_utf8(*out, static_cast<char32_t>(cp));
    return true;
  }

  // One UTF-8 sequence at a byte above 0x7F, well formed as the engine wants it.
  bool utf8() {
    std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
    std::size_t n = unicode::utf8_sequence_length(rest, 0);
    if (n == 0) return unicode::sequence_length(static_cast<unsigned char>(*p_)) > rest.size() ? out() : false;
    p_ += n;
    return true;
  }

  const char* base_;
  const char* p_;
  const char* end_;
  const char* limit_;
  bool ran_out_ = false;
};

// One value and everything in it, by the rules both walks share; `Walk` decides what a value does to its place.
template <typename Walk>
class Reader {
public:
  Reader(Walk& walk, Lexer& lex) : walk_(walk), lex_(lex) {}

  Outcome value(std::uint32_t place, int depth) {
    if (depth > DEEPEST) return Outcome::Unsure;
    char c;
    if (!lex_.peek(c)) return Outcome::RanOut;
    Kind kind;
    switch (c) {
      case '{': return object(place, depth);
      case '[': return list(place, depth);
      case '"': {
        std::string_view raw;
        bool escaped;
        if (!lex_.text(raw, escaped)) return failed();
        return walk_.text(place, raw, lex_.offset());
      }
      case 't':
      case 'f':
      case 'n':
        if (!lex_.word(kind)) return failed();
        return walk_.scalar(place, kind);
      default:
        if (c != '-' && (c < '0' || c > '9')) return Outcome::Unsure;
        if (!lex_.number(kind)) return failed();
        return walk_.scalar(place, kind);
    }
  }

private:
  Outcome failed() const { return lex_.ran_out() ? Outcome::RanOut : Outcome::Unsure; }

  // After a member: a comma (a trailing one is allowed) or the closing mark. True when the container ends.
  Outcome next(char closing, bool& ended) {
    lex_.skip_space();
    char c;
    if (!lex_.peek(c)) return Outcome::RanOut;
    if (c == closing) {
      lex_.advance();
      ended = true;
      return Outcome::Read;
    }
    if (c != ',') return Outcome::Unsure;
    lex_.advance();
    lex_.skip_space();
    if (!lex_.peek(c)) return Outcome::RanOut;
    ended = c == closing;
    if (ended) lex_.advance();
    return Outcome::Read;
  }

  Outcome object(std::uint32_t place, int depth) {
    lex_.advance();
    if (auto o = walk_.open(place, OBJECT); o != Outcome::Read) return o;
    lex_.skip_space();
    char c;
    if (!lex_.peek(c)) return Outcome::RanOut;
    std::size_t keys = 0;
    if (c == '}') {
      lex_.advance();
    } else {
      for (bool ended = false; !ended;) {
        if (!lex_.peek(c)) return Outcome::RanOut;
        if (c != '"') return Outcome::Unsure;
        std::string_view raw;
        bool escaped;
        if (!lex_.text(raw, escaped)) return failed();
        if (escaped && !Lexer::decode(raw, key_)) return Outcome::Unsure;
        std::uint32_t child =
            escaped ? walk_.member(place, key_, keys, nullptr) : walk_.member(place, raw, keys, lex_.limit());
        if (child == NO_NODE) return walk_.no_member();
        lex_.skip_space();
        if (!lex_.peek(c)) return Outcome::RanOut;
        if (c != ':') return Outcome::Unsure;
        lex_.advance();
        lex_.skip_space();
        if (auto o = value(child, depth + 1); o != Outcome::Read) return o;
        ++keys;
        if (auto o = next('}', ended); o != Outcome::Read) return o;
      }
    }
    walk_.close(place, keys);
    return Outcome::Read;
  }

  Outcome list(std::uint32_t place, int depth) {
    lex_.advance();
    if (auto o = walk_.open(place, LIST); o != Outcome::Read) return o;
    std::uint32_t element = walk_.element(place);
    lex_.skip_space();
    char c;
    if (!lex_.peek(c)) return Outcome::RanOut;
    if (c == ']') {
      lex_.advance();
      return Outcome::Read;
    }
    for (bool ended = false; !ended;) {
      if (auto o = value(element, depth + 1); o != Outcome::Read) return o;
      if (auto o = next(']', ended); o != Outcome::Read) return o;
    }
    return Outcome::Read;
  }

  Walk& walk_;
  Lexer& lex_;
  std::string key_;
};

// A record's value must be an object: the engine takes nothing else as a row.
template <typename Walk>
Outcome read_record(Walk& walk, std::string_view text, std::size_t& at, std::size_t end, std::uint32_t root) {
  Lexer lex(text, at, end);
  lex.skip_space();
  char c;
  if (!lex.peek(c)) return Outcome::RanOut;
  if (c != '{') return Outcome::Unsure;
  Reader<Walk> reader(walk, lex);
  Outcome o = reader.value(root, 0);
  if (o == Outcome::Read) at = lex.offset();
  return o;
}

}  // namespace

namespace {

// The first eight bytes of a key, zeros past its end; read whole when the bytes after it may be read.
std::uint64_t head_of(std::string_view key, const char* readable_end) {
  std::uint64_t head = 0;
  if (readable_end && readable_end - key.data() >= 8) {
    std::memcpy(&head, key.data(), 8);
    return key.size() >= 8 ? head : head & ((std::uint64_t{1} << (8 * key.size())) - 1);
  }
  std::memcpy(&head, key.data(), std::min<std::size_t>(key.size(), 8));
  return head;
}

}  // namespace

std::uint32_t Structure::find(std::uint32_t object, std::string_view key, std::size_t hint,
                              const char* readable_end) const {
  const Node& n = nodes_[object];
  // Records mostly repeat their keys in one order: the key at the same position first.
  if (hint < n.names.size() && n.names[hint].size() == key.size() && n.heads[hint] == head_of(key, readable_end) &&
      (key.size() <= 8 || std::memcmp(n.names[hint].data() + 8, key.data() + 8, key.size() - 8) == 0))
    return n.children[hint];
  if (n.slots.empty()) return NO_NODE;
  std::size_t mask = n.slots.size() - 1;
  for (std::size_t s = hash_of(key) & mask;; s = (s + 1) & mask) {
    std::uint32_t i = n.slots[s];
    if (i == NO_NODE) return NO_NODE;
    if (n.names[i] == key) return n.children[i];
  }
}

std::uint32_t Structure::child(std::uint32_t object, std::string_view key, std::size_t hint) {
  if (auto found = find(object, key, hint, nullptr); found != NO_NODE) return found;
  if (nodes_.size() >= MOST_NODES) return NO_NODE;
  auto made = static_cast<std::uint32_t>(nodes_.size());
  nodes_.emplace_back();
  Node& n = nodes_[object];
  n.names.emplace_back(key);
  n.heads.push_back(head_of(key, nullptr));
  n.children.push_back(made);
  if (n.slots.size() < 2 * n.names.size()) {
    n.slots.assign(std::bit_ceil(std::max<std::size_t>(16, 4 * n.names.size())), NO_NODE);
    for (std::uint32_t i = 0; i + 1 < n.names.size(); ++i) {
      std::size_t s = hash_of(n.names[i]) & (n.slots.size() - 1);
      while (n.slots[s] != NO_NODE) s = (s + 1) & (n.slots.size() - 1);
      n.slots[s] = i;
    }
  }
  std::size_t s = hash_of(key) & (n.slots.size() - 1);
  while (n.slots[s] != NO_NODE) s = (s + 1) & (n.slots.size() - 1);
  n.slots[s] = static_cast<std::uint32_t>(n.names.size() - 1);
  return made;
}

std::uint32_t Structure::element(std::uint32_t list) {
  if (nodes_[list].element == NO_NODE) {
    auto made = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_[list].element = made;
  }
  return nodes_[list].element;
}

// Learning: every value adds its kind to its place.
class LearnWalk {
public:
  LearnWalk(Structure& s, std::vector<TextRange>& long_texts) : s_(s), long_texts_(long_texts) {}
  Outcome scalar(std::uint32_t place, Kind kind) {
    s_.edit(place).kinds |= kind;
    return Outcome::Read;
  }
  Outcome text(std::uint32_t place, std::string_view raw, std::size_t after) {
    s_.edit(place).kinds |= TEXT;
    if (raw.size() >= LONG_TEXT && cannot_be_temporal(raw)) long_texts_.push_back({after - 1 - raw.size(), after - 1});
    return Outcome::Read;
  }
  Outcome open(std::uint32_t place, Kind kind) {
    s_.edit(place).kinds |= kind;
    if (kind == OBJECT) ++s_.edit(place).objects;
    return Outcome::Read;
  }
  std::uint32_t member(std::uint32_t place, std::string_view key, std::size_t hint, const char*) {
    return s_.child(place, key, hint);
  }
  Outcome no_member() const { return Outcome::Unsure; }
  std::uint32_t element(std::uint32_t place) { return s_.element(place); }
  void close(std::uint32_t place, std::size_t keys) { s_.edit(place).keys += keys; }

private:
  Structure& s_;
  std::vector<TextRange>& long_texts_;
};

// Checking: a value fits when its kind adds no new reading to its place.
class CheckWalk {
public:
  explicit CheckWalk(Checker& c) : c_(c), s_(c.structure_) {}
  Outcome scalar(std::uint32_t place, Kind kind) {
    std::uint8_t have = s_.node(place).kinds;
    switch (kind) {
      case NULL_VALUE: return Outcome::Read;
      case INTEGER: return have & (INTEGER | REAL) ? Outcome::Read : Outcome::Misfit;
      default: return have & kind ? Outcome::Read : Outcome::Misfit;
    }
  }
  Outcome text(std::uint32_t place, std::string_view, std::size_t) { return scalar(place, TEXT); }
  Outcome open(std::uint32_t place, Kind kind) { return s_.node(place).kinds & kind ? Outcome::Read : Outcome::Misfit; }
  std::uint32_t member(std::uint32_t place, std::string_view key, std::size_t hint, const char* readable_end) const {
    return s_.find(place, key, hint, readable_end);
  }
  Outcome no_member() const { return Outcome::Misfit; }
  std::uint32_t element(std::uint32_t place) const { return s_.node(place).element; }
  void close(std::uint32_t place, std::size_t keys) {
    auto m = static_cast<std::int64_t>(s_.node(place).names.size());
    if (c_.pending_[place] == 0 && std::find(c_.touched_.begin(), c_.touched_.end(), place) == c_.touched_.end())
      c_.touched_.push_back(place);
    c_.pending_[place] += 10 * static_cast<std::int64_t>(keys) - m;
  }

private:
  Checker& c_;
  const Structure& s_;
};

// Skimming: every value is read, nothing is kept.
class SkimWalk {
public:
  Outcome scalar(std::uint32_t, Kind) const { return Outcome::Read; }
  Outcome text(std::uint32_t, std::string_view, std::size_t) const { return Outcome::Read; }
  Outcome open(std::uint32_t, Kind) const { return Outcome::Read; }
  std::uint32_t member(std::uint32_t, std::string_view, std::size_t, const char*) const { return 0; }
  Outcome no_member() const { return Outcome::Unsure; }
  std::uint32_t element(std::uint32_t) const { return 0; }
  void close(std::uint32_t, std::size_t) const {}
};

Outcome Skimmer::record(std::size_t& at, std::size_t end) {
  SkimWalk walk;
  return read_record(walk, text_, at, end, 0);
}

Outcome Learner::record(std::size_t& at, std::size_t end) {
  LearnWalk walk(structure_, long_texts_);
  return read_record(walk, text_, at, end, structure_.root());
}

Checker::Checker(const Structure& structure, std::string_view text)
    : structure_(structure), text_(text), pending_(structure.size(), 0) {
  stretch_.added.assign(structure.size(), 0);
  stretch_.lowest.assign(structure.size(), 0);
}

Outcome Checker::record(std::size_t& at, std::size_t end) {
  CheckWalk walk(*this);
  Outcome o = read_record(walk, text_, at, end, structure_.root());
  for (std::uint32_t place : touched_) {
    if (o == Outcome::Read) {
      stretch_.added[place] += pending_[place];
      stretch_.lowest[place] = std::min(stretch_.lowest[place], stretch_.added[place]);
    }
    pending_[place] = 0;
  }
  touched_.clear();
  return o;
}

bool reads_alike(const Structure& structure, const std::vector<const Stretch*>& later) {
  for (std::uint32_t place = 0; place < structure.size(); ++place) {
    const Node& n = structure.node(place);
    if (!(n.kinds & OBJECT) || n.names.empty()) continue;
    if (n.names.size() >= MOST_KEYS) return false;
    auto m = static_cast<std::int64_t>(n.names.size());
    std::int64_t balance = 10 * static_cast<std::int64_t>(n.keys) - m * static_cast<std::int64_t>(n.objects);
    if (balance <= 0) return false;
    for (const Stretch* s : later) {
      if (balance + s->lowest[place] <= 0) return false;
      balance += s->added[place];
    }
  }
  return true;
}

}  // namespace velmor::readers::json
