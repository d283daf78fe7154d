#pragma once
// The Terminal theme: the terminal's own colours, plus three colours derived once from its default foreground and
// background, which are asked of the terminal with OSC 10 and OSC 11.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "tui/kit/style.hpp"

namespace velmor {

class Styler;

struct TerminalColors {
  std::array<std::uint8_t, 3> foreground{};
  std::array<std::uint8_t, 3> background{};

  bool operator==(const TerminalColors&) const = default;
};

// Asked once per process, on first use; none when the terminal cannot be asked or does not answer in 1 second.
const std::optional<TerminalColors>& query_terminal_colors();

// Each derived once per process; Reset when the terminal's colours are unknown.
kit::Color terminal_subtext_color();
kit::Color terminal_tag_color();
std::pair<kit::Color, kit::Color> terminal_row_colors();

std::shared_ptr<const Styler> make_terminal_styler();

// Nobody else may read the terminal's input while the query waits for its replies, or a reply would arrive as typed
// keys: `pause` runs before the request is written and `resume` once the replies are read or the deadline has passed.
// The application installs its input gate here; without one nothing is paused.
void set_terminal_query_input_guard(void (*pause)(), void (*resume)());

// The pieces of the query, open for tests.
namespace terminal_query {

// Whether a terminal of this TERM value may be asked at all (unset: nullptr).
bool term_allows_query(const char* term);

// A colour text "rgb:r/g/b", "rgba:r/g/b/a" or "#rgb" (3, 6, 9 or 12 digits) as three 16-bit channels.
std::optional<std::array<std::uint16_t, 3>> parse_color_text(std::string_view text);

// The two OSC replies, each from ESC "]1x;" to BEL or ESC "\", as the terminal's colours.
std::optional<TerminalColors> parse_replies(std::string_view foreground_reply, std::string_view background_reply);

// Raw mode on `in`, the request written to `out`, the replies read from `in` before the deadline; modes restored.
// Other readers of the input are paused meanwhile (set_terminal_query_input_guard), and no read ever blocks.
std::optional<TerminalColors> query_on(int in, int out, std::chrono::milliseconds deadline);

kit::Color subtext_color_from(const std::optional<TerminalColors>& colors);
kit::Color tag_color_from(const std::optional<TerminalColors>& colors);
std::pair<kit::Color, kit::Color> row_colors_from(const std::optional<TerminalColors>& colors);

}  // namespace terminal_query

}  // namespace velmor
