/*
 * Keeps one settings record for the whole process and guards each part of it separately.
 * install_settings and the first call of settings() compete for the same once flag, so start-up
 * has to install its configuration before anything reads a setting. Readers get copies or computed
 * styles, never references into the record, and so hold no lock afterwards. Writers replace the
 * theme and the HTTP settings under exclusive locks and store the flags atomically.
 */
#include "config/settings.hpp"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace velmor {
namespace {

// A thread that dies holding one of these locks ends the process in C++, so there is no poisoned state to handle.
struct Settings {
  // Mutexes and atomics can be neither copied nor moved, so the record is built in place from a
  // plain AppConfig.
  explicit Settings(AppConfig config)
      : theme(std::move(config.theme)),
        http(std::move(config.http)),
        show_table_row_numbers(config.show_table_row_numbers),
        use_nerd_font(config.use_nerd_font),
        fp_precision(config.fp_precision) {}

  // Guards `theme` only; with a lock for each, replacing the HTTP settings does not hold up
  // drawing.
  std::shared_mutex theme_lock;
  Theme theme;
  std::shared_mutex http_lock;
  HttpConfig http;
  std::atomic<bool> show_table_row_numbers;
  std::atomic<bool> use_nerd_font;
  std::atomic<std::int8_t> fp_precision;
};

std::once_flag created;
// Lives until the process ends: threads that are never joined may read it during exit.
Settings* instance = nullptr;

Settings& settings() {
  // default_settings must not read a setting, directly or through what it calls: that would enter
  // call_once again on the same flag while it is still running.
  std::call_once(created, [] { instance = new Settings(default_settings()); });
  return *instance;
}

template <typename Ask>
kit::Style ask(Ask question) {
  // The question runs under the shared lock and must not change the theme, which would wait for
  // this very lock. The style is returned by value, so nothing refers to the styler after the lock
  // is released. The theme in force must have a styler, as it is dereferenced unchecked.
  Settings& s = settings();
  std::shared_lock lock(s.theme_lock);
  return question(*s.theme.styler);
}

}  // namespace

void install_settings(AppConfig config) {
  std::call_once(created, [&] { instance = new Settings(std::move(config)); });
}

AppConfig default_settings() { return default_app_config(); }

// The parts are replaced one after another, not as a unit: a reader in between can see the new
// theme with the old HTTP settings. Only the theme and `http` are moved from, so the flags in
// `config` are still valid below.
void replace_settings(AppConfig config) {
  set_theme(std::move(config.theme));
  Settings& s = settings();
  {
    std::unique_lock lock(s.http_lock);
    s.http = std::move(config.http);
  }
  s.show_table_row_numbers.store(config.show_table_row_numbers);
  s.use_nerd_font.store(config.use_nerd_font);
  s.fp_precision.store(config.fp_precision);
}

void set_theme(Theme theme) {
  Settings& s = settings();
  Theme previous;
  {
    std::unique_lock lock(s.theme_lock);
    previous = std::exchange(s.theme, std::move(theme));
  }
  // `previous` goes here, outside the lock: destroying a styler never blocks readers.
}

// This and the style methods below pass one question to ask(), with an index captured by value.
// Two calls may be answered by different themes if set_theme runs between them.
kit::Style CurrentTheme::table_header() const {
  return ask([](const Styler& t) { return t.table_header(); });
}
kit::Style CurrentTheme::rows(std::uint64_t i) const {
  return ask([i](const Styler& t) { return t.rows(i); });
}
kit::Style CurrentTheme::row_highlight() const {
  return ask([](const Styler& t) { return t.row_highlight(); });
}
kit::Style CurrentTheme::table_headers(std::uint64_t i) const {
  return ask([i](const Styler& t) { return t.table_headers(i); });
}
kit::Style CurrentTheme::table_tags(std::uint64_t i) const {
  return ask([i](const Styler& t) { return t.table_tags(i); });
}
kit::Style CurrentTheme::block() const {
  return ask([](const Styler& t) { return t.block(); });
}
kit::Style CurrentTheme::block_tag() const {
  return ask([](const Styler& t) { return t.block_tag(); });
}
kit::Style CurrentTheme::text() const {
  return ask([](const Styler& t) { return t.text(); });
}
kit::Style CurrentTheme::text_highlighted() const {
  return ask([](const Styler& t) { return t.text_highlighted(); });
}
kit::Style CurrentTheme::subtext() const {
  return ask([](const Styler& t) { return t.subtext(); });
}
kit::Style CurrentTheme::error() const {
  return ask([](const Styler& t) { return t.error(); });
}
kit::Style CurrentTheme::chart(std::uint64_t i) const {
  return ask([i](const Styler& t) { return t.chart(i); });
}
kit::Style CurrentTheme::gutter(std::uint64_t i) const {
  return ask([i](const Styler& t) { return t.gutter(i); });
}
kit::Style CurrentTheme::background() const {
  return ask([](const Styler& t) { return t.background(); });
}

// Takes the lock itself because ask() can return only a style.
ThemeKind CurrentTheme::kind() const {
  Settings& s = settings();
  std::shared_lock lock(s.theme_lock);
  return s.theme.kind;
}

Theme current_theme_value() {
  Settings& s = settings();
  std::shared_lock lock(s.theme_lock);
  return s.theme;
}

HttpConfig http_config() {
  Settings& s = settings();
  std::shared_lock lock(s.http_lock);
  // The copy is made before the lock is released, since locals are destroyed after the return
  // value is built.
  return s.http;
}

bool show_table_row_numbers() { return settings().show_table_row_numbers.load(); }
bool use_nerd_font() { return settings().use_nerd_font.load(); }
std::int8_t fp_precision() { return settings().fp_precision.load(); }

void set_show_table_row_numbers(bool on) { settings().show_table_row_numbers.store(on); }
void set_use_nerd_font(bool on) { settings().use_nerd_font.store(on); }
void set_fp_precision(std::int8_t precision) { settings().fp_precision.store(precision); }

namespace {
// When another thread has changed the flag, the exchange fails and loads the actual value into
// `old`, so the next pass flips that one. If `old` is false but the flag has become true, the
// second pass stores false and returns false. A spurious failure just repeats the pass.
bool flip(std::atomic<bool>& flag) {
  bool old = flag.load();
  while (!flag.compare_exchange_weak(old, !old)) {
  }
  return !old;
}
}  // namespace

bool toggle_show_table_row_numbers() { return flip(settings().show_table_row_numbers); }
bool toggle_use_nerd_font() { return flip(settings().use_nerd_font); }

}  // namespace velmor
