// A search picker over 407 entries (the theme selector's size) and a filter input over a catalogue of 200 tables
// of 30 columns, on a 240x67 screen. Each case times one frame: after a key that changes the query or the text
// (matches or suggestions computed again), and again without a key (cached). Prints medians and the ratios.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "misc/sql/catalogue.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/popups/clause_input/clause_input.hpp"
#include "tui/popups/pickers/search_picker.hpp"

namespace velmor {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t WIDTH = 240, HEIGHT = 67;
constexpr int ROUNDS = 2001;

// Median microseconds of `round` over ROUNDS runs, each drawing one frame into a fresh buffer.
double median_us(const std::function<void(kit::Frame&)>& round) {
  std::vector<double> times;
  kit::Buffer buf(kit::Rect(0, 0, WIDTH, HEIGHT));
  for (int i = 0; i < ROUNDS; ++i) {
    buf.reset();
    kit::Frame frame(buf, buf.area());
    auto start = Clock::now();
    round(frame);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + ROUNDS / 2, times.end());
  return times[ROUNDS / 2];
}

kit::KeyEvent char_key(char32_t c) { return {kit::KeyCode::character(c), kit::KeyModifiers::NONE}; }
const kit::KeyEvent backspace{kit::KeyCode(kit::KeyCode::Kind::Backspace), kit::KeyModifiers::NONE};

void picker_case() {
  std::vector<int> values;
  std::vector<std::string> labels;
  const char* parts[] = {"Solarized", "Tokyo", "Night", "Gruvbox", "Dark", "Light", "Monokai", "Pro", "Ocean"};
  for (int i = 0; i < 407; ++i) {
    values.push_back(i);
    labels.push_back(std::string(parts[i % 9]) + " " + parts[(i / 9) % 9] + " " + std::to_string(i));
  }
  SearchPicker<int> picker(values, labels, std::string("Theme"), 0);
  picker.query_input.set_value("ok");
  double unfiltered = median_us([&](kit::Frame& f) {
    picker.query_input.set_value("");
    picker.render(f.area(), f, false);
  });
  picker.query_input.set_value("ok");
  double cached = median_us([&](kit::Frame& f) { picker.render(f.area(), f, false); });
  bool grow = true;
  double typed = median_us([&](kit::Frame& f) {
    picker.query_input.handle(grow ? char_key('n') : backspace);
    grow = !grow;
    picker.render(f.area(), f, false);
  });
  std::printf("search picker, 407 entries: empty query %.1f us, unchanged query %.1f us, key and frame %.1f us\n",
              unfiltered, cached, typed);
  std::printf("  ratio key and frame / unchanged query %.2f\n", typed / cached);
}

void clause_case() {
  {
    sql::CatalogueGuard catalogue = sql::lock_catalogue();
    std::string columns;
    for (int c = 0; c < 30; ++c) columns += (c ? ", " : "") + std::to_string(c) + " AS column_" + std::to_string(c);
    auto frame = catalogue->run_query("SELECT " + columns);
    if (!frame.ok()) {
      std::printf("could not build the tables: %s\n", frame.error().message().c_str());
      return;
    }
    for (int t = 0; t < 200; ++t)
      catalogue->register_frame("table_" + std::to_string(t), *frame, readers::origin::User{});
  }
  auto view = sql::lock_catalogue()->run_query("SELECT * FROM table_0");
  ClauseInput input(*view, ClauseKind::Filter);
  for (char c : std::string("column_1 > 3 AND colu")) input.handle(char_key(static_cast<unsigned char>(c)));
  double cached = median_us([&](kit::Frame& f) { input.render(f.area(), f, false); });
  bool grow = true;
  double typed = median_us([&](kit::Frame& f) {
    input.handle(grow ? char_key('m') : backspace);
    grow = !grow;
    input.render(f.area(), f, false);
  });
  std::printf("filter input, 6000 catalogue columns: unchanged text %.1f us, key and frame %.1f us\n", cached, typed);
  std::printf("  ratio key and frame / unchanged text %.2f\n", typed / cached);
}

// A paste of n bytes into the filter input and the frame after it, from an empty text each time.
double paste_ms(ClauseInput& input, const std::string& pasted) {
  std::vector<double> times;
  kit::Buffer buf(kit::Rect(0, 0, WIDTH, HEIGHT));
  for (int i = 0; i < 21; ++i) {
    input.input().input.set_value("");
    buf.reset();
    kit::Frame frame(buf, buf.area());
    auto start = Clock::now();
    input.handle(kit::KeyEvent::paste(pasted));
    input.render(frame.area(), frame, false);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + 10, times.end());
  return times[10];
}

// A paste of 1 MiB against one of 64 KiB: linear work makes the ratio about 16.
void paste_case() {
  auto view = sql::lock_catalogue()->run_query("SELECT 1 AS n");
  ClauseInput input(*view, ClauseKind::Filter);
  std::string big(std::size_t(1) << 20, 'x'), small(std::size_t(1) << 16, 'x');
  big.front() = small.front() = '1';
  double small_ms = paste_ms(input, small), big_ms = paste_ms(input, big);
  double frame_us = median_us([&](kit::Frame& f) { input.render(f.area(), f, false); });
  std::printf("paste into the filter input and its frame: 64 KiB %.2f ms, 1 MiB %.2f ms; a later frame %.1f us\n",
              small_ms, big_ms, frame_us);
  std::printf("  ratio 1 MiB / 64 KiB %.1f (linear: 16)\n", big_ms / small_ms);
}

}  // namespace
}  // namespace velmor

int main() {
  velmor::picker_case();
  velmor::clause_case();
  velmor::paste_case();
  return 0;
}
