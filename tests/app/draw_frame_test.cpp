// Frame drawing on in-memory buffers: the status box, the download boxes, the popup, and what reaches the terminal.

#include "app/draw_frame.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/terminal.hpp"
#include "app_test_support.hpp"
#include "support/buffer_text.hpp"
#include "support/test_theme.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using kit::Buffer;
using kit::Rect;

Buffer draw(App& app, Rect area) {
  Buffer buffer(area);
  kit::Frame frame(buffer, area);
  render_app(app, frame);
  return buffer;
}

const kit::Color CYAN = kit::Color::named(kit::Color::Kind::Cyan);
const kit::Color WHITE = kit::Color::named(kit::Color::Kind::White);

// A worker that waits until the test ends; its counters are the test's to set.
class Downloads {
public:
  explicit Downloads(App& app) : app_(app) {}
  ~Downloads() { *release_ = true; }
  DownloadProgress& add(std::string url) {
    auto job =
        DownloadJob::start(std::move(url), [release = release_](DownloadProgress&) -> Result<readers::NamedFrames> {
          while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return readers::NamedFrames{};
        });
    EXPECT_TRUE(job.ok());
    app_.jobs.push_back(std::move(*job));
    return const_cast<DownloadProgress&>(app_.jobs.back().progress());
  }

private:
  App& app_;
  std::shared_ptr<std::atomic<bool>> release_ = std::make_shared<std::atomic<bool>>(false);
};

TEST(StatusBox, AShortMessageGetsABoxTwoColumnsWiderCentredThreeRowsAboveTheBottom) {
  TestThemeScope theme;
  App app;
  app.status = StatusMessage{"Saved", {}};
  Buffer b = draw(app, Rect(0, 0, 80, 24));
  // 7 wide: (80 - 7) / 2 = 36 columns to its left; 3 high, ending 3 rows above the bottom.
  EXPECT_EQ(cells(b, 35, 17, 9), "         ");
  EXPECT_EQ(cells(b, 35, 18, 9), " ╭─────╮ ");
  EXPECT_EQ(cells(b, 35, 19, 9), " │Saved│ ");
  EXPECT_EQ(cells(b, 35, 20, 9), " ╰─────╯ ");
  EXPECT_EQ(cells(b, 35, 21, 9), "         ");
  EXPECT_EQ(b.cell({37, 19})->fg, WHITE);  // the text style
  EXPECT_EQ(b.cell({36, 19})->fg, CYAN);   // the block style
}

TEST(StatusBox, ALongMessageWrapsAtWordsInABoxSixtyFourWide) {
  TestThemeScope theme;
  App app;
  app.status = StatusMessage{repeat("abcdefgh ", 14) + "end", {}};  // 129 characters
  Buffer b = draw(app, Rect(0, 0, 100, 30));
  // 62 columns inside hold exactly seven words: three lines, a box of five rows from column 18, ending at row 26.
  EXPECT_EQ(cells(b, 18, 21, 64), std::string(64, ' '));
  EXPECT_EQ(cells(b, 18, 22, 64), "╭" + repeat("─", 62) + "╮");
  EXPECT_EQ(cells(b, 18, 23, 64), "│" + repeat("abcdefgh ", 6) + "abcdefgh│");
  EXPECT_EQ(cells(b, 18, 24, 64), "│" + repeat("abcdefgh ", 6) + "abcdefgh│");
  EXPECT_EQ(cells(b, 18, 25, 64), "│end" + std::string(59, ' ') + "│");
  EXPECT_EQ(cells(b, 18, 26, 64), "╰" + repeat("─", 62) + "╯");
}

TEST(StatusBox, LineBreaksOfTheMessageStartNewLines) {
  TestThemeScope theme;
  App app;
  app.status = StatusMessage{"one\ntwo three", {}};
  Buffer b = draw(app, Rect(0, 0, 40, 12));
  // Widest line 9 plus borders: 11 wide from column 14; 2 lines plus borders, ending at row 8.
  EXPECT_EQ(cells(b, 14, 6, 11), "│one      │");
  EXPECT_EQ(cells(b, 14, 7, 11), "│two three│");
  EXPECT_EQ(cells(b, 14, 8, 11), "╰─────────╯");
}

TEST(Downloads, UnknownSizeShowsTextAndAKnownOneAGaugeInBoxesAtTheRightBottom) {
  TestThemeScope theme;
  App app;
  Downloads jobs(app);
  jobs.add("https://a.example/data.csv");
  auto& known = jobs.add("https://b.example/x.parquet");
  known.total_bytes = 1000;
  known.downloaded_bytes = 500;
  Buffer b = draw(app, Rect(0, 0, 80, 24));
  // A column 40 wide, one cell in from the right edge; boxes of 3 rows stacked up from one row above the bottom.
  EXPECT_EQ(cells(b, 39, 16, 40), std::string(40, ' '));
  EXPECT_EQ(cells(b, 39, 17, 40), "╭ https://a.example/data.csv " + repeat("─", 10) + "╮");
  EXPECT_EQ(cells(b, 39, 18, 40), "│Downloading..." + std::string(24, ' ') + "│");
  EXPECT_EQ(cells(b, 39, 19, 40), "╰" + repeat("─", 38) + "╯");
  EXPECT_EQ(cells(b, 39, 20, 40), "╭ https://b.example/x.parquet " + repeat("─", 9) + "╮");
  EXPECT_EQ(cells(b, 40, 21, 38), std::string(17, ' ') + "50%" + std::string(18, ' '));
  EXPECT_EQ(cells(b, 39, 23, 40), repeat("─", 40));  // below the boxes: the start screen's border, untouched
  // Half of the 38 cells filled, in the block style's colour, in whole cells.
  EXPECT_EQ(b.cell({40, 21})->bg, CYAN);
  EXPECT_EQ(b.cell({58, 21})->bg, CYAN);
  EXPECT_NE(b.cell({59, 21})->bg, CYAN);
}

TEST(Downloads, MoreThanAllArrivedCapsAtAHundredPercent) {
  TestThemeScope theme;
  App app;
  Downloads jobs(app);
  auto& p = jobs.add("u");
  p.total_bytes = 10;
  p.downloaded_bytes = 25;
  Buffer b = draw(app, Rect(0, 0, 60, 10));
  EXPECT_THAT(cells(b, 19, 7, 40), testing::HasSubstr("100%"));
}

TEST(Downloads, ANarrowTerminalStillGetsSqueezedBoxes) {
  TestThemeScope theme;
  App app;
  Downloads jobs(app);
  jobs.add("https://a.example/");
  Buffer b = draw(app, Rect(0, 0, 20, 8));
  EXPECT_EQ(cells(b, 1, 4, 18), "╭ https://a.examp╮");
  EXPECT_EQ(cells(b, 1, 5, 18), "│Downloading...  │");
}

TEST(StatusBox, IsDrawnLastOverTheDownloadBoxesAndClearsBeneathIt) {
  TestThemeScope theme;
  App app;
  Downloads jobs(app);
  jobs.add("u");
  app.status = StatusMessage{"A status message long enough to reach the download column", {}};
  Buffer b = draw(app, Rect(0, 0, 80, 24));
  // The status box spans columns 10 to 68 and rows 18 to 20; the download box columns 39 to 78, rows 20 to 22.
  EXPECT_EQ(cells(b, 10, 20, 59), "╰" + repeat("─", 57) + "╯");
  EXPECT_EQ(cells(b, 69, 20, 10), repeat("─", 9) + "╮");  // the rest of the download box's top border
  EXPECT_EQ(cells(b, 11, 19, 57), "A status message long enough to reach the download column");
}

TEST(Frame, APopupIsDrawnActiveOverTheMainView) {
  TestThemeScope theme;
  auto log = std::make_shared<CallLog>();
  App app;
  app.popup = fake_popup("popup", log);
  draw(app, Rect(0, 0, 40, 10));
  EXPECT_THAT(*log, testing::ElementsAre("popup:render:active"));
}

// Whether any cell of row `y` inside the grid shows the selection highlight (the test theme's red background).
bool highlighted(const Buffer& b, std::uint16_t y) {
  for (std::uint16_t x = 1; x + 1 < b.area().width; ++x)
    if (b.cell({x, y})->bg == kit::Color::named(kit::Color::Kind::Red)) return true;
  return false;
}

TEST(Frame, APopupOpenOverATabHidesTheGridsSelection) {
  TestThemeScope theme;
  App app = app_with_tabs(1, 5);
  Buffer plain = draw(app, Rect(0, 0, 60, 12));
  EXPECT_TRUE(highlighted(plain, 2)) << "row 0, below the header, is selected: " << screen(plain);
  app.popup = fake_popup("about", std::make_shared<CallLog>());
  Buffer covered = draw(app, Rect(0, 0, 60, 12));
  EXPECT_FALSE(highlighted(covered, 2)) << screen(covered);
}

TEST(Frame, AnUnchangedFrameWritesNothingAndAFullRedrawRepaintsEveryCell) {
  TestThemeScope theme;
  App app;
  auto backend = std::make_unique<kit::TestBackend>(kit::Size{30, 8});
  kit::TestBackend* out = backend.get();
  kit::Terminal terminal(std::move(backend));
  ASSERT_TRUE(draw_frame(app, terminal).ok());
  std::string first = out->take_output();
  EXPECT_THAT(first, testing::HasSubstr("Press"));
  ASSERT_TRUE(draw_frame(app, terminal).ok());
  EXPECT_EQ(out->take_output(), "") << "an idle tick writes no byte";
  request_full_redraw();
  ASSERT_TRUE(draw_frame(app, terminal).ok());
  std::string repaint = out->take_output();
  EXPECT_THAT(repaint, testing::HasSubstr("\x1b[2J"));
  EXPECT_THAT(repaint, testing::HasSubstr("Press"));
  EXPECT_THAT(repaint, testing::HasSubstr("╰"));
  ASSERT_TRUE(draw_frame(app, terminal).ok());
  EXPECT_EQ(out->take_output(), "");
}

TEST(Frame, AFailingTerminalIsReported) {
  App app;
  auto backend = std::make_unique<kit::TestBackend>(kit::Size{30, 8});
  backend->fail_writes("broken pipe");
  kit::Terminal terminal(std::move(backend));
  Status drawn = draw_frame(app, terminal);
  ASSERT_FALSE(drawn.ok());
  EXPECT_EQ(drawn.error().message(), "broken pipe");
}

}  // namespace
}  // namespace velmor
