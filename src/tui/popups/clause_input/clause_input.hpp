#pragma once
// The tab modal in which one clause of SQL is typed over the tab's current view: the column list of a select, the
// condition of a filter or the terms of an order, completed as if the head of the statement had been typed too.
// Enter with no suggestion listed runs it and pushes the result as a new view.

#include <memory>

#include "engine/frame.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/clause_input/clause.hpp"
#include "tui/popups/sql_input/sql_input.hpp"

namespace velmor {

class ClauseInput : public Component {
public:
  // `frame`: the tab's current view; the column list is built from it and the catalogue now.
  ClauseInput(engine::Frame frame, ClauseKind kind);

  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  bool handle(const kit::KeyEvent& key) override;

  ClauseKind kind() const { return kind_; }
  SqlInput& input() { return input_; }

private:
  engine::Frame frame_;
  ClauseKind kind_;
  SqlInput input_;
};

std::unique_ptr<ClauseInput> new_clause_input(engine::Frame frame, ClauseKind kind);

}  // namespace velmor
