#pragma once
// What the viewer's and the control client's command-line definitions share. Only their two translation units
// include this header: CLI11 costs seconds per file.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/command_line_error.hpp"
#include "config/value_parsers.hpp"
#include "util/unicode.hpp"

namespace velmor::cli {

// Default texts are built once per process and live as long as it: the parser keeps references to them, and every
// later build of a definition shares them.
inline const std::string& comma_text() {
  static const std::string text = ",";
  return text;
}
inline const std::string& double_quote_text() {
  static const std::string text = "\"";
  return text;
}
inline const std::string& empty_text() {
  static const std::string text;
  return text;
}
inline const std::string& one_text() {
  static const std::string text = "1";
  return text;
}

// A CLI11 check from one of our value rules; its error text becomes the reason of the parser's message.
template <typename Rule>
CLI::Validator value_rule(Rule rule) {
  return CLI::Validator(
      [rule](std::string& text) -> std::string {
        auto parsed = rule(text);
        return parsed.ok() ? std::string() : parsed.error().message();
      },
      "");
}

inline Result<std::string> text_rule(std::string_view text) {
  if (!unicode::valid_utf8(text)) return Error("invalid UTF-8");
  return std::string(text);
}

// An option or positional that takes one value. `default_text` is shown in the help and parsed like typed text.
template <typename Rule>
CLI::Option* add_value(CLI::App& app, const std::string& name, const std::string& value_name, const std::string& help,
                       Rule rule, const std::string* default_text = nullptr) {
  CLI::Option* opt = app.add_option(name, help)->type_name(value_name)->check(value_rule(rule));
  // The default may be the empty text, which CLI11 cannot tell from none; the capture mark (inert on an option
  // without a bound variable) says that one was declared.
  if (default_text) opt->default_str(*default_text)->always_capture_default();
  return opt;
}

inline CLI::Option* add_text(CLI::App& app, const std::string& name, const std::string& value_name,
                             const std::string& help, const std::string* default_text = nullptr) {
  return add_value(app, name, value_name, help, text_rule, default_text);
}

inline CLI::Option* add_flag(CLI::App& app, const std::string& name, const std::string& help) {
  // A second occurrence is an error, as it is for every option but --multiparts.
  return app.add_flag(name, help)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

// The record field an argument fills: "--tab-idx" and "TAB_IDX" both give "tab_idx".
inline std::string identifier(const std::string& name) {
  std::size_t start = name.find_first_not_of('-');
  std::string id = name.substr(start == std::string::npos ? 0 : start);
  for (char& c : id) {
    if (c == '-') c = '_';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return id;
}

inline CommandLineError missing_argument(std::string_view id) {
  return {CommandLineError::Kind::MissingRequiredArgument,
          "the following required argument was not provided: " + std::string(id)};
}

template <typename Rule>
using RuleValue = std::remove_cvref_t<decltype(*std::declval<Rule>()(std::string_view()))>;

// Reads the matches of one command. The name is the option's long name or the positional's value name.
class Matches {
public:
  explicit Matches(const CLI::App& app) : app_(app) {}

  // The typed value, else the declared default text, else none.
  std::optional<std::string> text(const std::string& name) const {
    const CLI::Option* opt = find(name);
    if (!opt) return std::nullopt;
    if (!opt->results().empty()) return opt->results().back();
    if (opt->get_always_capture_default()) return opt->get_default_str();
    return std::nullopt;
  }

  std::vector<std::string> all(const std::string& name) const {
    const CLI::Option* opt = find(name);
    return opt ? opt->results() : std::vector<std::string>{};
  }

  bool flag(const std::string& name) const {
    const CLI::Option* opt = find(name);
    return opt && opt->count() > 0;
  }

  // An argument that must have a value, typed or default, read by `rule`.
  template <typename Rule>
  auto required(const std::string& name, Rule rule) const -> Extracted<RuleValue<Rule>> {
    auto raw = text(name);
    if (!raw) return missing_argument(identifier(name));
    auto parsed = rule(*raw);
    // The parser has checked typed values and declared defaults already; a refusal here is our own defect.
    if (!parsed) return missing_argument(identifier(name));
    return *std::move(parsed);
  }

  template <typename Rule>
  auto optional(const std::string& name, Rule rule) const -> std::optional<RuleValue<Rule>> {
    auto raw = text(name);
    if (!raw) return std::nullopt;
    auto parsed = rule(*raw);
    if (!parsed) return std::nullopt;
    return *std::move(parsed);
  }

  const CLI::App& app() const { return app_; }

private:
  const CLI::Option* find(const std::string& name) const {
    for (const CLI::Option* opt : app_.get_options())
      if (opt->check_name(name)) return opt;
    return nullptr;
  }

  const CLI::App& app_;
};

template <typename T>
bool failed(const Extracted<T>& e) {
  return std::holds_alternative<CommandLineError>(e);
}
template <typename T>
CommandLineError error_of(Extracted<T>&& e) {
  return std::get<CommandLineError>(std::move(e));
}
template <typename T>
T value_of(Extracted<T>&& e) {
  return std::get<T>(std::move(e));
}

}  // namespace velmor::cli

// Returns an extraction error from the enclosing function, else binds the extracted value to `var`.
#define VELMOR_EXTRACT(var, expr)                                                                         \
  auto var##_extracted = (expr);                                                                          \
  if (::velmor::cli::failed(var##_extracted)) return ::velmor::cli::error_of(std::move(var##_extracted)); \
  auto var = ::velmor::cli::value_of(std::move(var##_extracted))
