/*
 * Exercises the shared action queue through post_action and take_action, and the AppAction values
 * that travel through it. The queue outlives a test, so the queue tests first empty it with drain
 * and then compare what comes out with what they posted. The later tests use no queue: they check
 * how an id maps to its level, its name, its variant alternative and its payload type, and how
 * step kinds are labelled.
 */
#include "actions/action_queue.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace velmor {
namespace {

std::vector<AppAction> drain() {
  std::vector<AppAction> out;
  while (auto a = take_action()) out.push_back(std::move(*a));
  return out;
}

TEST(ActionQueue, AppliesInPostingOrderWithPayloads) {
  drain();
  post_action(AppAction::plain(ActionId::ClosePopup));
  post_action(AppAction::show_error("boom"));
  post_action(AppAction::select_tab(3));
  auto got = drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id(), ActionId::ClosePopup);
  EXPECT_EQ(got[1].as<payload::Text>().text, "boom");
  EXPECT_EQ(got[2].as<payload::Index>().index, 3u);
}

TEST(ActionQueue, ActionsPostedDuringADrainJoinTheSameDrain) {
  drain();
  post_action(AppAction::plain(ActionId::ShowAbout));
  std::vector<ActionId> applied;
  // The queue is asked again after each action, so QuitApp, posted while ShowAbout is handled,
  // comes out of the second take; the third finds nothing and ends the loop.
  while (auto a = take_action()) {
    applied.push_back(a->id());
    if (a->id() == ActionId::ShowAbout) post_action(AppAction::plain(ActionId::QuitApp));
  }
  EXPECT_EQ(applied, (std::vector<ActionId>{ActionId::ShowAbout, ActionId::QuitApp}));
}

TEST(ActionQueue, PostingFromOtherThreadsLosesNothing) {
  drain();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) post_action(AppAction::select_row(std::size_t(i)));
    });
  // Joined before the drain: take_action reports an empty queue instead of waiting, so an earlier
  // drain could miss later posts. 4 threads times 500 posts make 2000.
  for (auto& t : threads) t.join();
  EXPECT_EQ(drain().size(), 2000u);
}

TEST(ActionLevel, FollowsTheIdRanges) {
  struct Case {
    ActionId id;
    ActionLevel level;
    std::string_view name;
  };
  const Case cases[] = {
      {ActionId::ClosePopup, ActionLevel::App, "ClosePopup"},
      {ActionId::ReloadSettings, ActionLevel::App, "ReloadSettings"},
      {ActionId::SelectTab, ActionLevel::TabManagement, "SelectTab"},
      {ActionId::CloseTab, ActionLevel::TabManagement, "CloseTab"},
      {ActionId::EditInEditor, ActionLevel::Tab, "EditInEditor"},
      {ActionId::ShowCaster, ActionLevel::Tab, "ShowCaster"},
      {ActionId::QuitApp, ActionLevel::App, "QuitApp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(action_level(c.id), c.level) << c.name;
    EXPECT_EQ(action_name(c.id), c.name);
  }
}

TEST(AppAction, TheKindIsTheAlternative) {
  // n serves both as the id and as the variant index, so the two lists must stay in the same order
  // without gaps.
  for (std::size_t n = 0; n < action_kind_count; ++n) {
    auto id = static_cast<ActionId>(n);
    AppAction action = AppAction::plain(id);
    EXPECT_EQ(action.id(), id) << action_name(id);
    EXPECT_EQ(action.kind().index(), n) << action_name(id);
  }
  // A default-constructed action is not neutral: it is a ClosePopup.
  EXPECT_EQ(AppAction().id(), ActionId::ClosePopup);
  // Two kinds with the same payload stay two kinds.
  EXPECT_EQ(AppAction::show_error("x").id(), ActionId::ShowError);
  EXPECT_EQ(AppAction::show_status("x").id(), ActionId::ShowStatus);
  EXPECT_EQ(AppAction::close_tab(1).id(), ActionId::CloseTab);
  EXPECT_EQ(AppAction::open_query_tab("q", engine::Frame()).id(), ActionId::OpenQueryTab);
  const AppAction histogram = AppAction::show_histogram("price", 7);
  EXPECT_EQ(histogram.as<payload::Histogram>().buckets, 7u);
  EXPECT_NE(std::get_if<ActionKind<ActionId::ShowHistogram>>(&histogram.kind()), nullptr);
  // The payload type is checked at run time, so asking for the wrong one throws instead of giving
  // an empty value.
  EXPECT_THROW((void)histogram.as<payload::Text>(), std::bad_variant_access);
  EXPECT_THROW((void)AppAction::plain(ActionId::QuitApp).as<payload::Index>(), std::bad_variant_access);
}

TEST(StepKind, LabelsAreTheShownWords) {
  EXPECT_EQ(step_kind_label(StepKind::FuzzySearch), "Fuzzy Search");
  EXPECT_EQ(step_kind_label(StepKind::Table), "Table");
}

}  // namespace
}  // namespace velmor
