#include "util/json_text.hpp"

#include "util/unicode.hpp"

namespace velmor {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// The code point of a well-formed sequence of `length` bytes.
char32_t code_point(std::string_view text, std::size_t i, std::size_t length) {
  auto at = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k])); };
  if (length == 2) return (at(0) & 0x1F) << 6 | (at(1) & 0x3F);
  if (length == 3) return (at(0) & 0x0F) << 12 | (at(1) & 0x3F) << 6 | (at(2) & 0x3F);
  return (at(0) & 0x07) << 18 | (at(1) & 0x3F) << 12 | (at(2) & 0x3F) << 6 | (at(3) & 0x3F);
}

// Copies `text` to `out`, calling `escape` for each code point it asks to, and replacing bad sequences.
template <typename NeedsEscape, typename Escape>
void copy_text(std::string& out, std::string_view text, NeedsEscape needs_escape, Escape escape) {
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80 ? 1 : unicode::utf8_sequence_length(text, i);
    if (length == 0) {
      out.append(text, run, i - run);
      out.append(REPLACEMENT);
      run = ++i;
      continue;
    }
    char32_t c = length == 1 ? b : code_point(text, i, length);
    if (needs_escape(c)) {
      out.append(text, run, i - run);
      escape(c);
      run = i + length;
    }
    i += length;
  }
  out.append(text, run, text.size() - run);
}

void append_escaped(std::string& out, char32_t c) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default:
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 15]);
  }
}

bool json_special(char32_t c) { return c < 0x20 || c == '"' || c == '\\'; }

// What a terminal acts on: C0 and C1 controls, DEL, and the bidirectional embeddings, overrides and isolates.
bool terminal_special(char32_t c) {
  return json_special(c) || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  copy_text(out, text, json_special, [&](char32_t c) { append_escaped(out, c); });
  out.push_back('"');
}

void append_terminal_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  copy_text(out, text, terminal_special, [&](char32_t c) { append_escaped(out, c); });
  out.push_back('"');
}

void append_valid_utf8(std::string& out, std::string_view text) {
  copy_text(
      out, text, [](char32_t) { return false; }, [](char32_t) {});
}

}  // namespace velmor
