/*
 * Builds the escape sequence that sets the terminal's clipboard and holds it until it is
 * collected. A copy encodes the text and stores it in one process-wide slot; a later take empties
 * that slot. A mutex guards the slot, so both ends may run on different threads.
 */
#include "writers/clipboard.hpp"

#include <mutex>

namespace velmor::writers {
namespace {

struct PendingOutput {
  std::mutex mutex;
  std::string bytes;
};

PendingOutput& pending() {
  static PendingOutput* instance = new PendingOutput();  // used until the very end of the process
  return *instance;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes gives four characters: 4 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    auto n = (unsigned(static_cast<unsigned char>(bytes[i])) << 16) |
             (unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8) |
             unsigned(static_cast<unsigned char>(bytes[i + 2]));
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  // One leftover byte gives two characters and two pads, two bytes give three and one: "M" becomes
  // "TQ==".
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned n = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string clipboard_sequence(std::string_view text) { return "\x1b]52;c;" + base64_encode(text) + "\a"; }

void copy_to_clipboard(std::string_view text) {
  // The encoding is done before the lock is taken, so the lock covers just the move.
  std::string sequence = clipboard_sequence(text);
  auto& p = pending();
  std::lock_guard lock(p.mutex);
  p.bytes = std::move(sequence);
}

std::string take_pending_terminal_output() {
  auto& p = pending();
  std::lock_guard lock(p.mutex);
  std::string out;
  // Reading and emptying happen under one lock, so a sequence is handed out once.
  out.swap(p.bytes);
  return out;
}

}  // namespace velmor::writers
