/*
 * Checks how render_tab() shares its area between the grid, the steps on the border and an open
 * modal. Small modals write the area and the inactive flag they were given into a Recorder, and
 * the tests compare these with the cells of the drawn buffer. A search bar goes above the grid and
 * leaves the row highlight on; another kind of modal is given the whole table side and the
 * highlight goes.
 */
#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "support/frames.hpp"
#include "support/test_theme.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/table.hpp"

namespace velmor {
namespace {

using kit::Buffer;
using kit::Rect;

// Remembers where and how it was drawn, and marks its area.
struct Recorder {
  // Stays empty if the modal is not drawn, so a comparison with an expected area then fails.
  std::optional<Rect> area;
  bool inactive = false;
};

class RecordingModal : public SearchBarComponent {
public:
  // The tab owns the modal, so what it saw is kept in a Recorder that the test can read directly.
  explicit RecordingModal(Recorder& r) : r_(r) {}
  void render(Rect area, kit::Frame& frame, bool inactive) override {
    r_.area = area;
    r_.inactive = inactive;
    frame.buffer().set_string(area.x, area.y, "MODAL", {});
  }
  bool handle(const kit::KeyEvent&) override { return false; }
  bool fuzzy() const override { return false; }
  std::string text() const override { return {}; }
  std::optional<engine::Frame> take_result() override { return std::nullopt; }
  bool awaiting_result() const override { return false; }
  std::optional<Error> take_error() override { return std::nullopt; }

private:
  Recorder& r_;
};

std::string row_of(const Buffer& b, std::uint16_t y) {
  std::string s;
  for (std::uint16_t x = 0; x < b.area().width; ++x) s += b.cell({x, y})->symbol();
  return s;
}

class RenderTab : public ::testing::Test {
protected:
  // A process-wide setting; the expected rows include the column of row numbers.
  void SetUp() override { set_show_table_row_numbers(true); }
  Buffer draw(Tab& tab, std::uint16_t w, std::uint16_t h, bool inactive = false) {
    Buffer buf(Rect(0, 0, w, h));
    kit::Frame frame(buf, buf.area());
    render_tab(tab, buf.area(), frame, inactive);
    return buf;
  }
  testing_support::TestThemeScope theme_;
};

TEST_F(RenderTab, CurrentViewAndEveryStepOnTheBorder) {
  Tab tab = new_tab(testing_support::numbers(5), {StepKind::Table, "numbers"});
  // The pushed view is the current one, so the cells and the shape come from its 3 rows, while the
  // border still names the table step before it.
  push_view(tab, testing_support::numbers(3), {StepKind::Filter, "n < 3"});
  Buffer b = draw(tab, 50, 6);
  // The 1 is the row number and the 0 is the value.
  EXPECT_EQ(row_of(b, 2), "│  1  0                                          │");
  EXPECT_EQ(row_of(b, 5), "╰ Table  numbers ▶ Filter  n < 3 ── Shape  3 x 1 ╯");
}

TEST_F(RenderTab, SearchBarAboveTheGridKeepsTheHighlight) {
  Tab tab = new_tab(testing_support::numbers(5), {StepKind::Table, "numbers"});
  Recorder r;
  tab.modal = TabModal::search(std::make_unique<RecordingModal>(r));
  Buffer b = draw(tab, 30, 10);
  EXPECT_EQ(r.area, Rect(0, 0, 30, 3));
  EXPECT_FALSE(r.inactive);
  EXPECT_EQ(row_of(b, 3), "╭────────────────────────────╮");  // the grid below the bar
  // The bar takes rows 0 to 2, so the grid has its border on row 3, its header on row 4 and the
  // highlighted first data row on row 5.
  EXPECT_EQ(b.cell({3, 5})->bg, kit::Color::named(kit::Color::Kind::Red));
}

TEST_F(RenderTab, OtherModalsTakeTheTableSideAndTheHighlight) {
  Tab tab = new_tab(testing_support::numbers(5), {StepKind::Table, "numbers"});
  struct Marker : Component {
    Recorder* r;
    void render(Rect area, kit::Frame&, bool inactive) override {
      r->area = area;
      r->inactive = inactive;
    }
    bool handle(const kit::KeyEvent&) override { return true; }
  };
  Recorder r;
  auto marker = std::make_unique<Marker>();
  // render() writes through this pointer, so it has to be set before the tab is drawn.
  marker->r = &r;
  tab.modal = TabModal(TabModalKind::ClauseInput, std::move(marker));
  open_inspector(tab);
  Buffer b = draw(tab, 100, 10, true);
  EXPECT_EQ(r.area, Rect(0, 0, 42, 10));  // the inspector panel takes 58 of the 100 columns
  EXPECT_TRUE(r.inactive);
  EXPECT_EQ(b.cell({3, 2})->bg, kit::Color::reset());  // no highlight under this modal
}

}  // namespace
}  // namespace velmor
