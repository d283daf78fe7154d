/*
 * Checks exporting from a tab: which modal an export action opens, and what the CSV wizard then
 * writes. Both tests send actions through handle_action, which puts the modal into the tab, and
 * then look at the modal or drive its component with keys. Terminal output and posted actions
 * collect outside the tab, so the second test drains both before it starts.
 */
#include <gtest/gtest.h>

#include "support/frames.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"
#include "tui/modal_kinds.hpp"
#include "tui/tabs_actions.hpp"
#include "writers/clipboard.hpp"

namespace velmor {
namespace {

using namespace testing_support;

void apply(Tab& tab, ActionId id) { handle_action(tab, AppAction::plain(id), TabActionContext{}); }

TEST(TabsExport, ActionsOpenThePickerAndTheWizardsOfTheirKinds) {
  struct Case {
    ActionId action;
    TabModalKind kind;
  };
  const Case cases[] = {
      {ActionId::ShowExportPicker, TabModalKind::ExportFormatPicker},
      {ActionId::ExportArrow, TabModalKind::FileExportArrow},
      {ActionId::ExportAvro, TabModalKind::FileExportAvro},
      {ActionId::ExportCsv, TabModalKind::CsvExport},
      {ActionId::ExportJson, TabModalKind::TargetExportJson},
      {ActionId::ExportJsonl, TabModalKind::TargetExportJsonl},
      {ActionId::ExportMarkdown, TabModalKind::TargetExportMarkdown},
      {ActionId::ExportParquet, TabModalKind::FileExportParquet},
      {ActionId::ExportTsv, TabModalKind::TargetExportTsv},
  };
  Tab tab = new_tab(numbers(3), {StepKind::Table, "numbers"});
  for (const Case& c : cases) {
    // Each replaces the modal before it.
    apply(tab, c.action);
    ASSERT_TRUE(tab.modal.has_value());
    EXPECT_EQ(tab.modal->kind(), c.kind);
  }
  // ShowInfo is not an export action, so the lookup must give nothing rather than some fallback
  // modal.
  EXPECT_FALSE(export_modal_for_action(tab, AppAction::plain(ActionId::ShowInfo)).has_value());
}

TEST(TabsExport, TheWizardWritesTheViewOfItsOpening) {
  take_posted();
  writers::take_pending_terminal_output();
  Tab tab = new_tab(numbers(3), {StepKind::Table, "numbers"});
  push_view(tab, numbers(2), {StepKind::Filter, "n < 2"});
  // The wizard opens while the filter n < 2 is on top, so rows 0 and 1 are what it has to write,
  // although the base holds three rows and the later view only one.
  apply(tab, ActionId::ExportCsv);
  // A view pushed afterwards (a remote filter, say) does not change what the open wizard writes.
  push_view(tab, numbers(1), {StepKind::Filter, "n < 1"});
  Component& wizard = tab.modal->component();
  EXPECT_TRUE(wizard.handle(key(KeyKind::Enter)));
  EXPECT_TRUE(wizard.handle(key(KeyKind::Enter)));
  EXPECT_TRUE(wizard.handle(key(KeyKind::Down)));
  EXPECT_TRUE(wizard.handle(key(KeyKind::Enter)));
  EXPECT_EQ(writers::take_pending_terminal_output(), writers::clipboard_sequence("n\n0\n1\n"));
  EXPECT_EQ(posted_ids(), (std::vector<ActionId>{ActionId::CloseTabModal, ActionId::ShowStatus}));
}

}  // namespace
}  // namespace velmor
