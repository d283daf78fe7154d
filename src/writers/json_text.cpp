/*
 * Appends text as a quoted JSON string or as plain valid UTF-8. Both functions share one copying
 * loop and differ in which ASCII bytes they ask it to escape. Bytes that do not form a sequence
 * become U+FFFD in either case.
 */
#include "writers/json_text.hpp"

#include "util/unicode.hpp"

namespace velmor::writers {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Copies `text` to `out`, calling `escape` for each ASCII byte it asks to, and replacing bad sequences.
template <typename NeedsEscape, typename Escape>
void copy_text(std::string& out, std::string_view text, NeedsEscape needs_escape, Escape escape) {
  // Unchanged bytes are appended as whole runs. Before an escape or a replacement the pending run
  // is copied, and the next one starts after the byte handled.
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (needs_escape(b)) {
        out.append(text, run, i - run);
        escape(b);
        run = ++i;
      } else {
        ++i;
      }
      continue;
    }
    std::size_t length = unicode::utf8_sequence_length(text, i);
    if (length == 0) {
      out.append(text, run, i - run);
      out.append(REPLACEMENT);
      // Steps over one byte, so decoding can resume at the next: two stray 0xFF bytes give two
      // replacement characters.
      run = ++i;
    } else {
      i += length;
    }
  }
  out.append(text, run, text.size() - run);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  copy_text(
      out, text, [](unsigned char b) { return b < 0x20 || b == '"' || b == '\\'; },
      [&](unsigned char b) {
        switch (b) {
          case '"': out += "\\\""; return;
          case '\\': out += "\\\\"; return;
          case '\b': out += "\\b"; return;
          case '\f': out += "\\f"; return;
          case '\n': out += "\\n"; return;
          case '\r': out += "\\r"; return;
          case '\t': out += "\\t"; return;
          default:
            out += "\\u00";
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        }
      });
  out.push_back('"');
}

void append_valid_utf8(std::string& out, std::string_view text) {
  copy_text(out, text, [](unsigned char) { return false; }, [](unsigned char) {});
}

}  // namespace velmor::writers
