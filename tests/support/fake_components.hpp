/*
 * The fakes append to a log held by shared pointer, so a test can check the order of calls across
 * several components, even after one of them is destroyed. What they answer is set through
 * constructor arguments and public members, and the two functions at the end wrap a FakeComponent
 * in the popup or modal that owns it.
 */
#pragma once
// Components standing in for popups and tab modals in tests: they log what the loop calls on them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/app_action.hpp"
#include "tui/component/modal_slots.hpp"
#include "tui/kit/input.hpp"

namespace velmor::testing_support {

// Shared by the fakes of one test: "<name>:<call>" in call order.
using CallLog = std::vector<std::string>;

class FakeComponent : public Component {
public:
  // The value of consumes is the answer to every key, whichever key it is.
  FakeComponent(std::string name, std::shared_ptr<CallLog> log, bool consumes = true)
      : name_(std::move(name)), log_(std::move(log)), consumes_(consumes) {}

  void render(kit::Rect, kit::Frame&, bool inactive) override {
    log_->push_back(name_ + ":render" + (inactive ? ":inactive" : ":active"));
  }
  bool handle(const kit::KeyEvent& key) override {
    log_->push_back(name_ + ":key:" + kit::describe(key));
    return consumes_;
  }
  void on_action(const AppAction& action) override {
    log_->push_back(name_ + ":" + std::string(action_name(action.id())));
    // Runs after the action is logged, so anything the hook causes to be logged comes later in the
    // list.
    if (on_action_posts) on_action_posts(action);
  }
  void tick() override { log_->push_back(name_ + ":tick"); }

  // Lets a test post from inside on_action.
  std::function<void(const AppAction&)> on_action_posts;

private:
  std::string name_;
  std::shared_ptr<CallLog> log_;
  bool consumes_;
};

class FakeSearchBar : public SearchBarComponent {
public:
  FakeSearchBar(bool fuzzy, std::string text, std::shared_ptr<CallLog> log)
      : fuzzy_(fuzzy), text_(std::move(text)), log_(std::move(log)) {}

  // Leaves no entry in the log; of this fake's calls only handle does.
  void render(kit::Rect, kit::Frame&, bool) override {}
  bool handle(const kit::KeyEvent& key) override {
    log_->push_back("search:key:" + kit::describe(key));
    // Refusing 'j' lets a test see what happens to a character the search bar does not take; keys
    // that are not characters are refused as well.
    return key.code.kind == kit::KeyCode::Kind::Char && key.code.ch != U'j';  // types characters, not 'j'
  }
  bool fuzzy() const override { return fuzzy_; }
  std::string text() const override { return text_; }
  std::optional<engine::Frame> take_result() override {
    // Moving from an optional leaves it holding a moved-from value, so without the reset
    // awaiting_result would stay true.
    auto r = std::move(result);
    result.reset();
    return r;
  }
  // Stays true until the test's result or error has been taken, and until both have if both were
  // set.
  bool awaiting_result() const override { return result.has_value() || error.has_value(); }
  std::optional<Error> take_error() override { return std::exchange(error, std::nullopt); }

  std::optional<engine::Frame> result;
  std::optional<Error> error;

private:
  bool fuzzy_;
  std::string text_;
  std::shared_ptr<CallLog> log_;
};

inline Popup fake_popup(std::string name, std::shared_ptr<CallLog> log, PopupKind kind = PopupKind::About) {
  return Popup(kind, std::make_unique<FakeComponent>(std::move(name), std::move(log)));
}

inline TabModal fake_modal(std::string name, std::shared_ptr<CallLog> log,
                           TabModalKind kind = TabModalKind::ClauseInput) {
  return TabModal(kind, std::make_unique<FakeComponent>(std::move(name), std::move(log)));
}

}  // namespace velmor::testing_support
