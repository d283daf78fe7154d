/*
 * Checks that list_key() turns a key into a list command only when its modifiers match exactly,
 * and gives nullopt otherwise.
 */
#include "tui/popups/sql_input/sql_input.hpp"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using sql_completion::ListKey;

TEST(ListKeys, ExactModifiers) {
  using K = kit::KeyCode::Kind;
  // Builds an event without modifiers unless some are passed.
  auto key = [](kit::KeyCode code, std::uint8_t mods = kit::KeyModifiers::NONE) {
    return kit::KeyEvent{code, kit::KeyModifiers(mods)};
  };
  constexpr auto ctrl = kit::KeyModifiers::CONTROL;
  EXPECT_EQ(list_key(key(K::Up)), ListKey::Up);
  EXPECT_EQ(list_key(key(kit::KeyCode::character('p'), ctrl)), ListKey::Up);
  EXPECT_EQ(list_key(key(K::Down)), ListKey::Down);
  EXPECT_EQ(list_key(key(kit::KeyCode::character('n'), ctrl)), ListKey::Down);
  EXPECT_EQ(list_key(key(K::Tab)), ListKey::Tab);
  EXPECT_EQ(list_key(key(K::Enter)), ListKey::Enter);
  EXPECT_EQ(list_key(key(K::Esc)), ListKey::Esc);
  EXPECT_EQ(list_key(key(K::Up, kit::KeyModifiers::SHIFT)), std::nullopt);
  EXPECT_EQ(list_key(key(K::Enter, kit::KeyModifiers::ALT)), std::nullopt);
  EXPECT_EQ(list_key(key(K::Tab, ctrl)), std::nullopt);
  // A plain p is ordinary text; it moves the selection only with Ctrl.
  EXPECT_EQ(list_key(key(kit::KeyCode::character('p'))), std::nullopt);
  // The modifiers are compared as a whole, so Ctrl plus Shift is not accepted as Ctrl.
  EXPECT_EQ(list_key(key(kit::KeyCode::character('p'), ctrl | kit::KeyModifiers::SHIFT)), std::nullopt);
}

}  // namespace
}  // namespace velmor
