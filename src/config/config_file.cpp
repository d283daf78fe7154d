/*
 * Moves the configuration between config.toml and the process-wide settings. Reading runs from
 * config_path through read_config_file, which checks the encoding, and read_config_text, which
 * parses, to read_config; load_startup_config hands the result to its caller, while
 * reload_settings puts it in force. Saving goes the other way: the current values are gathered
 * into an AppConfig, config_text turns them into TOML and the file is replaced. A key written by
 * config_text must also be known to read_config, or it is lost on the next read.
 */
#include "config/config_file.hpp"

#include <sys/stat.h>
#include <toml++/toml.h>

#include "config/read_config.hpp"
#include "config/settings.hpp"
#include "util/file_io.hpp"
#include "util/home_dir.hpp"
#include "util/private_folder.hpp"
#include "util/toml_text.hpp"
#include "util/unicode.hpp"

namespace velmor {
namespace {

// Writes both fields even when one is zero, since the reader refuses a duration that lacks either.
// One and a half seconds give secs = 1 and nanos = 500000000.
void write_duration(std::string& out, const char* key, const std::optional<Duration>& d) {
  if (!d) return;
  out += fmt::format("\n[http.{}]\nsecs = {}\nnanos = {}\n", key, d->secs, d->nanos);
}

}  // namespace

AppConfig default_app_config() {
  AppConfig config;
  config.theme = build_theme(ThemeKind::Monokai);
  return config;
}

Result<std::filesystem::path> config_path() {
  auto home = home_dir();
  if (!home) return Error("Home dir not found");
  return *home / ".config" / "velmor" / "config.toml";
}

Result<AppConfig> read_config_text(std::string_view text) {
  toml::table document;
  // toml++ reports bad syntax by throwing; the exception is turned into an Error here, so callers
  // have one way of failing to handle.
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return Error::format("TOML parse error at line {}, column {}: {}", at.line, at.column, e.description());
  }
  return read_config(document);
}

Result<AppConfig> read_config_file(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return std::move(text).error();
  if (!unicode::valid_utf8(*text)) return Error::format("{}: stream did not contain valid UTF-8", path.string());
  return read_config_text(*text);
}

Result<AppConfig> load_startup_config() {
  auto path = config_path();
  if (!path) return default_app_config();
  struct stat entry {};
  // stat follows links, so a link whose target is gone counts as no file and gives the defaults.
  // An entry that exists but cannot be read or parsed is an error instead.
  if (::stat(path->c_str(), &entry) != 0) return default_app_config();
  return read_config_file(*path);
}

std::string config_text(const AppConfig& config) {
  std::string out;
  out += fmt::format("theme = {}\n", toml_quoted(theme_kind_name(config.theme.kind)));
  out += fmt::format("show_table_row_numbers = {}\n", config.show_table_row_numbers);
  out += fmt::format("use_nerd_font = {}\n", config.use_nerd_font);
  out += fmt::format("fp_precision = {}\n", static_cast<int>(config.fp_precision));
  const HttpConfig& http = config.http;
  // Order matters in TOML: a plain key belongs to the last table header above it. The top-level
  // keys therefore come before [http], and the plain http keys before the [http.*] duration
  // tables.
  out += "\n[http]\n";
  if (http.user_agent) out += fmt::format("user_agent = {}\n", toml_quoted(*http.user_agent));
  if (http.max_redirects) out += fmt::format("max_redirects = {}\n", *http.max_redirects);
  out += fmt::format("https_only = {}\n", http.https_only);
  write_duration(out, "connect_timeout", http.connect_timeout);
  write_duration(out, "read_timeout", http.read_timeout);
  write_duration(out, "request_timeout", http.request_timeout);
  return out;
}

Status save_config() {
  auto path = config_path();
  if (!path) return std::move(path).error();
  VELMOR_TRY(make_private_folder(path->parent_path()));
  // Each getter synchronizes on its own, so a change made by another thread meanwhile may be saved
  // in part.
  AppConfig current;
  current.theme = current_theme_value();
  current.show_table_row_numbers = show_table_row_numbers();
  current.use_nerd_font = use_nerd_font();
  current.fp_precision = fp_precision();
  current.http = http_config();
  return replace_file(*path, config_text(current));
}

Status reload_settings() {
  auto path = config_path();
  if (!path) return std::move(path).error();
  auto config = read_config_file(*path);
  if (!config) return std::move(config).error();
  replace_settings(std::move(*config));
  return ok_status();
}

Error editor_not_set_error() { return Error("$EDITOR is not set"); }

}  // namespace velmor
