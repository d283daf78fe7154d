// The import actions open their wizards as the application's popup.

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "tui/modal_kinds.hpp"

namespace velmor {
namespace {

using namespace testing_support;

// Takes each import action through the same two steps a user makes, opening the format picker and
// choosing from it, and checks which kind of popup is left open. Actions pass through the shared
// queue and change the App only when apply runs.
TEST(ImportPopup, EachImportActionOpensItsWizardOverThePicker) {
  struct Case {
    ActionId action;
    PopupKind kind;
  };
  const Case cases[] = {
      {ActionId::ImportArrow, PopupKind::ImportArrow},     {ActionId::ImportAvro, PopupKind::ImportAvro},
      {ActionId::ImportCsv, PopupKind::ImportCsv},         {ActionId::ImportExcel, PopupKind::ImportExcel},
      {ActionId::ImportFwf, PopupKind::ImportFwf},         {ActionId::ImportHtml, PopupKind::ImportHtml},
      {ActionId::ImportJson, PopupKind::ImportJson},       {ActionId::ImportJsonl, PopupKind::ImportJsonl},
      {ActionId::ImportLogfmt, PopupKind::ImportLogfmt},   {ActionId::ImportMarkdown, PopupKind::ImportMarkdown},
      {ActionId::ImportParquet, PopupKind::ImportParquet}, {ActionId::ImportSqlite, PopupKind::ImportSqlite},
      {ActionId::ImportTsv, PopupKind::ImportTsv},
  };
  // post_action takes no App, so the queue outlives each case; an action left by an earlier test
  // would be applied to the first App here.
  drain_queue();
  for (const Case& c : cases) {
    App app;
    // Enter on the format picker: ClosePopup, then the format's action.
    post_action(AppAction::plain(ActionId::ShowImportPicker));
    apply(app);
    ASSERT_TRUE(app.popup && app.popup->kind() == PopupKind::ImportFormatPicker);
    post_action(AppAction::plain(ActionId::ClosePopup));
    post_action(AppAction::plain(c.action));
    // Both actions run in this one apply, so closing the picker must not take away the wizard
    // queued behind it.
    apply(app);
    ASSERT_TRUE(app.popup.has_value());
    EXPECT_EQ(app.popup->kind(), c.kind);
  }
  EXPECT_FALSE(import_wizard_popup(ActionId::ShowImportPicker).has_value());
}

}  // namespace
}  // namespace velmor
