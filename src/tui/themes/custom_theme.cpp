/*
 * Loads the user's theme from a TOML file and serves it as a Styler, trying to write a file of
 * defaults when there is none. load_custom_theme finds and reads the file, read_custom_theme lays
 * its keys over the defaults, and make_custom_styler wraps the result. Reading, writing and
 * describing share one walk over the theme's fields, so they agree on keys and order. A known
 * field that cannot be read rejects the whole theme, and the defaults take its place.
 */
#include "tui/themes/custom_theme.hpp"

#include <toml++/toml.h>

#include <array>

#include "tui/themes/styler.hpp"
#include "tui/themes/theme_style.hpp"
#include "util/file_io.hpp"
#include "util/home_dir.hpp"
#include "util/toml_text.hpp"
#include "util/unicode.hpp"

namespace velmor {
namespace {

using kit::Color;
using kit::Modifier;
using kit::Style;

// The position of a name is the numeric value of its Color::Kind: color_text indexes with the kind
// and parse_theme_color casts the index back, so the order must follow the enumeration.
constexpr std::array<std::string_view, 17> kNamedColors = {
    "Reset",    "Black",    "Red",        "Green",       "Yellow",    "Blue",         "Magenta",   "Cyan", "Gray",
    "DarkGray", "LightRed", "LightGreen", "LightYellow", "LightBlue", "LightMagenta", "LightCyan", "White"};

constexpr std::array<std::pair<std::string_view, std::uint16_t>, 9> kModifierNames = {{
    {"BOLD", Modifier::BOLD},
    {"DIM", Modifier::DIM},
    {"ITALIC", Modifier::ITALIC},
    {"UNDERLINED", Modifier::UNDERLINED},
    {"SLOW_BLINK", Modifier::SLOW_BLINK},
    {"RAPID_BLINK", Modifier::RAPID_BLINK},
    {"REVERSED", Modifier::REVERSED},
    {"HIDDEN", Modifier::HIDDEN},
    {"CROSSED_OUT", Modifier::CROSSED_OUT},
}};

Style colours(std::optional<Color> fg, std::optional<Color> bg) { return theme_style::make(fg, bg); }

// The search resumes behind the inserted text, so a replacement is not scanned again and the loop
// ends even if `to` contains `from`. `from` must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint8_t> byte_value(const toml::node& node) {
  // value_exact does no conversion, so 255 passes while 255.0, "255", -1 and 256 give none.
  auto v = node.value_exact<std::int64_t>();
  if (!v || *v < 0 || *v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*v);
}

// A colour as text, or the tables {Rgb = [r, g, b]} and {Indexed = n}.
std::optional<Color> read_color(const toml::node& node) {
  if (auto text = node.value_exact<std::string>()) return parse_theme_color(*text);
  const toml::table* table = node.as_table();
  // Exactly one key is allowed, so a table with both Rgb and Indexed is refused.
  if (!table || table->size() != 1) return std::nullopt;
  if (const toml::node* rgb = table->get("Rgb")) {
    const toml::array* channels = rgb->as_array();
    if (!channels || channels->size() != 3) return std::nullopt;
    auto r = byte_value(*channels->get(0)), g = byte_value(*channels->get(1)), b = byte_value(*channels->get(2));
    if (!r || !g || !b) return std::nullopt;
    return Color::rgb(*r, *g, *b);
  }
  if (const toml::node* index = table->get("Indexed")) {
    auto i = byte_value(*index);
    if (!i) return std::nullopt;
    return Color::indexed(*i);
  }
  return std::nullopt;
}

std::optional<Modifier> read_modifier(const toml::node& node) {
  auto text = node.value_exact<std::string>();
  if (!text) return std::nullopt;
  return parse_theme_modifier(*text);
}

// A style table, or the array form [fg, bg, underline_color, add_modifier?, sub_modifier?].
std::optional<Style> read_style(const toml::node& node) {
  Style style;
  if (const toml::array* items = node.as_array()) {
    // TOML has no null, so this form must give all three colours; only the modifiers at the end
    // may be left out.
    if (items->size() < 3 || items->size() > 5) return std::nullopt;
    std::optional<Color>* slots[] = {&style.fg, &style.bg, &style.underline_color};
    for (std::size_t i = 0; i < 3; ++i) {
      auto c = read_color(*items->get(i));
      if (!c) return std::nullopt;
      *slots[i] = c;
    }
    Modifier* sets[] = {&style.add_modifier, &style.sub_modifier};
    // Item 3 goes to sets[0], add_modifier, and item 4 to sets[1], sub_modifier.
    for (std::size_t i = 3; i < items->size(); ++i) {
      auto m = read_modifier(*items->get(i));
      if (!m) return std::nullopt;
      *sets[i - 3] = *m;
    }
    return style;
  }
  const toml::table* table = node.as_table();
  if (!table) return std::nullopt;
  // Keys left out keep the default of Style and unknown keys are skipped; a known key with a bad
  // value fails the style.
  for (const auto& [key, value] : *table) {
    std::string_view name = key.str();
    if (name == "fg" || name == "bg" || name == "underline_color") {
      auto c = read_color(value);
      if (!c) return std::nullopt;
      (name == "fg" ? style.fg : name == "bg" ? style.bg : style.underline_color) = c;
    } else if (name == "add_modifier" || name == "sub_modifier") {
      auto m = read_modifier(value);
      if (!m) return std::nullopt;
      (name == "add_modifier" ? style.add_modifier : style.sub_modifier) = *m;
    }
  }
  return style;
}

// One bad item rejects the list, while an empty array is valid and gives an empty list.
std::optional<std::vector<Style>> read_styles(const toml::node& node) {
  const toml::array* items = node.as_array();
  if (!items) return std::nullopt;
  std::vector<Style> out;
  for (const toml::node& item : *items) {
    auto s = read_style(item);
    if (!s) return std::nullopt;
    out.push_back(*s);
  }
  return out;
}

std::string color_text(const Color& c) {
  // An RGB colour of 255, 128, 0 becomes #FF8000; an indexed one keeps its index in `r` and is
  // written as a decimal number. Both forms are read back by parse_theme_color.
  if (c.kind == Color::Kind::Rgb) return fmt::format("#{:02X}{:02X}{:02X}", c.r, c.g, c.b);
  if (c.kind == Color::Kind::Indexed) return std::to_string(c.r);
  return std::string(kNamedColors[static_cast<std::size_t>(c.kind)]);
}

std::string modifier_text(Modifier m) {
  std::string out;
  // Bits without a name remain here and are written in hex after the names, so
  // parse_theme_modifier can restore them.
  std::uint16_t rest = m.bits;
  for (const auto& [name, bit] : kModifierNames) {
    if (!(m.bits & bit)) continue;
    if (!out.empty()) out += " | ";
    out += name;
    rest = static_cast<std::uint16_t>(rest & ~bit);
  }
  if (rest) out += fmt::format("{}0x{:x}", out.empty() ? "" : " | ", rest);
  return out;
}

void write_style_keys(std::string& out, const Style& s) {
  const std::pair<const char*, const std::optional<Color>*> slots[] = {
      {"fg", &s.fg}, {"bg", &s.bg}, {"underline_color", &s.underline_color}};
  // An unset colour gets no key, so read_style leaves it at the default when the text is read
  // back.
  for (const auto& [key, colour] : slots)
    if (*colour) out += fmt::format("{} = {}\n", key, toml_quoted(color_text(**colour)));
  if (!s.add_modifier.empty()) out += fmt::format("add_modifier = {}\n", toml_quoted(modifier_text(s.add_modifier)));
  if (!s.sub_modifier.empty()) out += fmt::format("sub_modifier = {}\n", toml_quoted(modifier_text(s.sub_modifier)));
}

std::string describe_style(const Style& s) {
  std::string out = "Style {";
  const std::pair<const char*, const std::optional<Color>*> slots[] = {
      {"fg", &s.fg}, {"bg", &s.bg}, {"underline_color", &s.underline_color}};
  for (const auto& [key, colour] : slots)
    if (*colour) out += fmt::format(" {}: {}", key, color_text(**colour));
  if (!s.add_modifier.empty()) out += " add_modifier: " + modifier_text(s.add_modifier);
  if (!s.sub_modifier.empty()) out += " sub_modifier: " + modifier_text(s.sub_modifier);
  return out + " }";
}

std::string describe_styles(const std::vector<Style>& styles) {
  std::string out = "[";
  for (std::size_t i = 0; i < styles.size(); ++i) out += (i ? ", " : "") + describe_style(styles[i]);
  return out + "]";
}

// Visits the fields in declaration order; `single` and `list` receive the key and the field.
template <typename Record, typename Single, typename List>
void for_each_field(Record& t, Single single, List list) {
  // The strings are the keys of the theme file as well as the labels of describe(); a field
  // missing here would be neither read, written nor described. Record is deduced as const or not,
  // so the same walk serves reading the fields and filling them.
  single("table_header", t.table_header);
  list("table_headers", t.table_headers);
  list("rows", t.rows);
  single("row_highlight", t.row_highlight);
  list("table_tags", t.table_tags);
  single("block", t.block);
  single("block_tag", t.block_tag);
  single("text", t.text);
  single("text_highlighted", t.text_highlighted);
  single("subtext", t.subtext);
  single("error", t.error);
  single("gutter", t.gutter);
  list("chart", t.chart);
  single("background", t.background);
}

Style modulo(const std::vector<Style>& styles, std::uint64_t i) {
  // Lists repeat: with two rows, index 5 gives 5 % 2 = 1, the second style. The empty case must be
  // caught first, as a modulo by zero is undefined.
  return styles.empty() ? Style{} : styles[i % styles.size()];
}

// Answers each style request from its own `Custom`; the indexed ones go through modulo, except
// gutter, which has a single style for every index.
class CustomTheme final : public Styler {
public:
  explicit CustomTheme(Custom theme) : t_(std::move(theme)) {}

  std::string describe() const override {
    std::string out = "Custom {";
    bool first = true;
    // exchange returns the old value of `first`, so the first field gets a space and each later
    // one a comma.
    auto sep = [&] { return std::exchange(first, false) ? " " : ", "; };
    for_each_field(
        t_, [&](const char* key, const Style& s) { out += fmt::format("{}{}: {}", sep(), key, describe_style(s)); },
        [&](const char* key, const std::vector<Style>& s) {
          out += fmt::format("{}{}: {}", sep(), key, describe_styles(s));
        });
    return out + " }";
  }
  Style table_header() const override { return t_.table_header; }
  Style rows(std::uint64_t i) const override { return modulo(t_.rows, i); }
  Style row_highlight() const override { return t_.row_highlight; }
  Style table_headers(std::uint64_t i) const override { return modulo(t_.table_headers, i); }
  Style table_tags(std::uint64_t i) const override { return modulo(t_.table_tags, i); }
  Style block() const override { return t_.block; }
  Style block_tag() const override { return t_.block_tag; }
  Style text() const override { return t_.text; }
  Style text_highlighted() const override { return t_.text_highlighted; }
  Style subtext() const override { return t_.subtext; }
  Style error() const override { return t_.error; }
  Style chart(std::uint64_t i) const override { return modulo(t_.chart, i); }
  Style gutter(std::uint64_t) const override { return t_.gutter; }
  Style background() const override { return t_.background; }

private:
  Custom t_;
};

}  // namespace

// Used whole when no theme can be loaded, and as the base under a theme file that sets only some
// keys.
Custom default_custom_theme() {
  const Color black = Color::hex(0x000000), white = Color::hex(0xFFFFFF), yellow = Color::hex(0xFFFF00);
  const Color magenta = Color::hex(0xFF00FF), cyan = Color::hex(0x00FFFF);
  std::vector<Style> headers = {colours(yellow, black), colours(magenta, black), colours(cyan, black)};
  Custom t;
  t.table_header = colours(white, black);
  t.table_headers = headers;
  t.rows = {colours(white, Color::hex(0x383838)), colours(white, Color::hex(0x101010))};
  t.row_highlight = colours(black, yellow);
  t.table_tags = {colours(black, Color::hex(0xFF0000)), colours(black, Color::hex(0x00FF00))};
  t.block = colours(yellow, black);
  t.block_tag = colours(black, yellow);
  t.text = colours(white, black);
  t.text_highlighted = colours(magenta, black);
  t.subtext = colours(Color::hex(0xABABAB), black);
  t.error = colours(white, Color::hex(0xFF0000));
  t.gutter = colours(magenta, black);
  t.chart = headers;
  t.background = colours(std::nullopt, black);
  return t;
}

Result<std::filesystem::path> theme_file_path() {
  auto home = home_dir();
  if (!home) return Error("Home dir not found");
  return *home / ".config" / "velmor" / "theme.toml";
}

std::optional<Color> parse_theme_color(std::string_view text) {
  // Names are compared without spaces, hyphens, underscores and ASCII case: `Light-Blue` becomes
  // `lightblue`.
  std::string norm;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '_') continue;
    norm += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The order matters, since later rules work on what earlier ones produce: `Bright Black` becomes
  // `lightblack`, then `darkgray`, and `light grey` becomes `lightgray`, then `white`.
  replace_all(norm, "bright", "light");
  replace_all(norm, "grey", "gray");
  replace_all(norm, "silver", "gray");
  replace_all(norm, "lightblack", "darkgray");
  replace_all(norm, "lightwhite", "white");
  replace_all(norm, "lightgray", "white");
  for (std::size_t i = 0; i < kNamedColors.size(); ++i) {
    std::string name(kNamedColors[i]);
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (norm == name) return Color::named(static_cast<Color::Kind>(i));
  }
  // The numeric forms are tested on `text`, not `norm`, so `1 2` is no index.
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
    unsigned value = 0;
    for (char c : text) {
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Testing after each digit also keeps a long run of digits from overflowing: 256 stops at
      // its third digit.
      if (value > 255) return std::nullopt;
    }
    return Color::indexed(static_cast<std::uint8_t>(value));
  }
  // Only the six-digit form counts; #FF8000 is built up digit by digit to 0xFF8000, and #F80 falls
  // through to none.
  if (text.size() == 7 && text[0] == '#') {
    std::uint32_t value = 0;
    for (char c : text.substr(1)) {
      int d = hex_digit(c);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return Color::hex(value);
  }
  return std::nullopt;
}

std::optional<Modifier> parse_theme_modifier(std::string_view text) {
  if (!unicode::valid_utf8(text)) return std::nullopt;
  text = unicode::trim_white_space(text);
  // Blank text means no modifiers and is valid, unlike an empty part beside a bar, which is
  // refused below.
  if (text.empty()) return Modifier{};
  std::uint16_t bits = 0;
  while (true) {
    std::size_t bar = text.find('|');
    // With no bar left, `bar` is npos and substr takes all the rest as the last part.
    std::string_view part = unicode::trim_white_space(text.substr(0, bar));
    if (part.empty()) return std::nullopt;
    bool known = false;
    for (const auto& [name, bit] : kModifierNames) {
      if (part == name) bits = static_cast<std::uint16_t>(bits | bit), known = true;
    }
    if (!known) {
      // What is no known name must be hex with a lower-case 0x and at least one digit. `BOLD |
      // 0x3` ors the value 3 into the bit of BOLD.
      if (part.size() < 3 || part.substr(0, 2) != "0x") return std::nullopt;
      std::uint32_t value = 0;
      for (char c : part.substr(2)) {
        int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(d);
        // The bits are 16 wide; stopping here also keeps `value` from overflowing.
        if (value > 0xFFFF) return std::nullopt;
      }
      bits = static_cast<std::uint16_t>(bits | value);
    }
    if (bar == std::string_view::npos) break;
    text = text.substr(bar + 1);
  }
  return Modifier(bits);
}

std::optional<Custom> read_custom_theme(std::string_view toml_text) {
  toml::table document;
  try {
    document = toml::parse(toml_text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  // Starting from the defaults makes each key optional: a theme file with only [text] changes the
  // text style and nothing else. A style that is given replaces its default whole and is not
  // merged with it.
  Custom theme = default_custom_theme();
  // The visitors cannot end the walk early, so a bad field is remembered here and rejects the
  // theme afterwards.
  bool usable = true;
  for_each_field(
      theme,
      [&](const char* key, Style& field) {
        if (const toml::node* node = document.get(key)) {
          auto s = read_style(*node);
          if (s)
            field = *s;
          else
            usable = false;
        }
      },
      [&](const char* key, std::vector<Style>& field) {
        if (const toml::node* node = document.get(key)) {
          auto s = read_styles(*node);
          if (s)
            field = std::move(*s);
          else
            usable = false;
        }
      });
  if (!usable) return std::nullopt;
  return theme;
}

std::string custom_theme_text(const Custom& theme) {
  // An empty list has no array-of-tables form; as a plain key it must come before the first table header.
  std::string out;
  for_each_field(
      theme, [](const char*, const Style&) {},
      [&](const char* key, const std::vector<Style>& styles) {
        if (styles.empty()) out += fmt::format("{} = []\n", key);
      });
  // Puts a blank line before each header except one that opens the text.
  auto header = [&](const std::string& text) { out += (out.empty() ? "" : "\n") + text + "\n"; };
  for_each_field(
      theme,
      [&](const char* key, const Style& s) {
        header(fmt::format("[{}]", key));
        write_style_keys(out, s);
      },
      [&](const char* key, const std::vector<Style>& styles) {
        for (const Style& s : styles) {
          header(fmt::format("[[{}]]", key));
          write_style_keys(out, s);
        }
      });
  return out;
}

Custom load_custom_theme() {
  auto path = theme_file_path();
  if (!path) return default_custom_theme();
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present and no defaults are
  // written in its place.
  auto status = std::filesystem::symlink_status(*path, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    Custom defaults = default_custom_theme();
    // Writing the defaults only helps the user start editing; a failure changes nothing else.
    (void)create_new_file(*path, custom_theme_text(defaults));
    return defaults;
  }
  auto text = read_file(*path);
  // A file that cannot be read or used is left as it is, and the defaults are returned.
  if (!text || !unicode::valid_utf8(*text)) return default_custom_theme();
  return read_custom_theme(*text).value_or(default_custom_theme());
}

std::shared_ptr<const Styler> make_custom_styler(Custom theme) {
  return std::make_shared<CustomTheme>(std::move(theme));
}

}  // namespace velmor
