// The search bar: its keys, the jobs it starts and discards, and its drawing.

#include "tui/search/search_bar.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "config/settings.hpp"
#include "support/buffer_text.hpp"
#include "support/frames.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using testing_support::ch;
using testing_support::key;
using testing_support::KeyKind;
using testing_support::posted_ids;

class SearchBarTest : public ::testing::Test {
protected:
  // The result is dropped: the call clears actions left over from before, so that a test sees just
  // what its own keys posted.
  void SetUp() override { (void)posted_ids(); }
  void TearDown() override {
    (void)posted_ids();
    // The bars are locals of the test bodies and already gone here, so their threads have to end
    // within the limit.
    EXPECT_TRUE(search::wait_for_search_threads(10s));
  }
};

TEST_F(SearchBarTest, OpensOnTheWholeFrameWithAnEmptyQuery) {
  auto frame = testing_support::numbers(5);
  SearchBar bar(frame, search::SearchMode::Plain);
  EXPECT_EQ(bar.text(), "");
  EXPECT_FALSE(bar.fuzzy());
  auto result = bar.take_result();
  ASSERT_TRUE(result);
  // An empty query hands back the same table and not a filtered copy.
  EXPECT_TRUE(result->shares_table_with(frame));
}

TEST_F(SearchBarTest, EveryEditStartsAJobAndDiscardsTheOldOne) {
  SearchBar bar(testing_support::numbers(1000), search::SearchMode::Plain);
  // A probe keeps watching its job after the bar has replaced it; bar.job() would already refer to
  // the newer one.
  auto empty = bar.job().probe();
  EXPECT_TRUE(bar.handle(ch(U'7')));
  EXPECT_EQ(bar.job().query(), "7");
  EXPECT_TRUE(empty.discarded());
  auto seven = bar.job().probe();
  EXPECT_TRUE(bar.handle(key(KeyKind::Left)));  // the cursor moves, the text stays: the job stays
  EXPECT_FALSE(seven.discarded());
  EXPECT_TRUE(bar.handle(key(KeyKind::End)));
  EXPECT_TRUE(bar.handle(ch(U'7')));
  EXPECT_TRUE(seven.discarded()) << "a new keystroke cancels the running job";
  auto double_seven = bar.job().probe();
  EXPECT_TRUE(bar.handle(key(KeyKind::Backspace)));
  EXPECT_TRUE(double_seven.discarded()) << "deleting the character again starts another job";
  // The text is the same as two edits ago, yet the first job for "7" was discarded, so this one
  // has to search again.
  EXPECT_EQ(bar.job().query(), "7");
  EXPECT_TRUE(posted_ids().empty());
  while (bar.job().running()) std::this_thread::sleep_for(2ms);
  // A job can publish more than once, so the slot is drained and the last frame kept.
  std::optional<engine::Frame> last;
  while (auto r = bar.take_result()) last = std::move(r);
  ASSERT_TRUE(last);
  // Written with leading zeros, the numbers 0 to 999 have three digits, and 9*9*9 = 729 of them
  // avoid the 7. That leaves 271 hits.
  EXPECT_EQ(last->height(), 1000u - 9u * 9u * 9u) << "the numbers below 1000 with a 7: only the newest job's hits";
}

TEST_F(SearchBarTest, LettersGoIntoTheQueryAndUpAndDownOnToTheTable) {
  SearchBar bar(testing_support::numbers(10), search::SearchMode::Fuzzy);
  EXPECT_TRUE(bar.handle(ch(U'j')));
  EXPECT_TRUE(bar.handle(ch(U'q')));
  EXPECT_EQ(bar.text(), "jq");
  // false means the bar did not use the key and leaves it to its caller; the text keys above
  // return true.
  EXPECT_FALSE(bar.handle(key(KeyKind::Down)));
  EXPECT_FALSE(bar.handle(key(KeyKind::Up)));
  EXPECT_FALSE(bar.handle(key(KeyKind::Enter, testing_support::Mods::SHIFT)));
  EXPECT_TRUE(posted_ids().empty());
}

TEST_F(SearchBarTest, EnterClosesTheBarAndEscAlsoPopsTheView) {
  SearchBar bar(testing_support::numbers(10), search::SearchMode::Plain);
  EXPECT_TRUE(bar.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), (std::vector<ActionId>{ActionId::CloseTabModal}));
  EXPECT_TRUE(bar.handle(key(KeyKind::Esc)));
  // Esc posts the closing of the bar first and the popping of the view after it; the comparison
  // fixes that order too.
  EXPECT_EQ(posted_ids(), (std::vector<ActionId>{ActionId::CloseTabModal, ActionId::PopView}));
}

struct TitleCase {
  search::SearchMode mode;
  bool nerd_font;
  const char* title;
};

// Builds on SearchBarTest to keep its clearing of actions and its wait for threads around each
// case.
class SearchBarTitle : public SearchBarTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(SearchBarTitle, TitledBoxOverTheStripWithTheInputInside) {
  const auto& p = GetParam();
  // The font setting is global, so the old value is kept and put back once the title has been read
  // and drawn under the case's value.
  bool was = use_nerd_font();
  set_use_nerd_font(p.nerd_font);
  SearchBar bar(testing_support::numbers(3), p.mode);
  EXPECT_EQ(bar.title(), p.title);
  testing_support::type_into(bar, "ab");
  // Three rows are just enough for the top border with the title, the input line and the bottom
  // border.
  kit::Buffer buf(kit::Rect(0, 0, 30, 3));
  kit::Frame frame(buf, buf.area());
  bar.render(buf.area(), frame, false);
  set_use_nerd_font(was);
  // rfind with position 0 can match at the start alone, so this asks whether the row begins with
  // the corner, the title and the border.
  EXPECT_EQ(testing_support::cells(buf, 0, 0, 30).rfind(std::string("╭ ") + p.title + " ─", 0), 0u)
      << testing_support::screen(buf);
  EXPECT_EQ(testing_support::cells(buf, 0, 1, 4), "│ab ");
  EXPECT_EQ(testing_support::cells(buf, 0, 2, 1), "╰");
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchBarTitle,
                         ::testing::Values(TitleCase{search::SearchMode::Plain, false, "Search"},
                                           TitleCase{search::SearchMode::Fuzzy, false, "Fuzzy Search"},
                                           TitleCase{search::SearchMode::Plain, true, "\uF002  Search"},
                                           TitleCase{search::SearchMode::Fuzzy, true, "\uED23  Fuzzy Search"}));

}  // namespace
}  // namespace velmor
