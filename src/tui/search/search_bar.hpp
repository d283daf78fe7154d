#pragma once
// The search bar: the tab modal of a search view. Every edit of its query starts a new search job over the frame the
// bar was opened on (never over a result) and discards the previous job; the run loop adopts the newest result as
// the view's frame on every tick. Keys the input does not use go on to the table navigation.

#include <optional>
#include <string>

#include "engine/frame.hpp"
#include "tui/component/modal_slots.hpp"
#include "tui/popups/inputs/text_input.hpp"
#include "tui/search/search_job.hpp"

namespace velmor {

class SearchBar : public SearchBarComponent {
public:
  // Starts the first job, for the empty query.
  SearchBar(engine::Frame searched, search::SearchMode mode);

  // The titled box over the whole area (the strip above the grid) with the input inside.
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  // The input first; a change of its text restarts the search. Enter closes the bar keeping the view, Esc closes it
  // and pops the view.
  bool handle(const kit::KeyEvent& key) override;

  bool fuzzy() const override { return mode_ == search::SearchMode::Fuzzy; }
  std::string text() const override { return input_.value(); }
  std::optional<engine::Frame> take_result() override { return job_.take_result(); }
  bool awaiting_result() const override { return job_.running() || job_.has_result(); }
  std::optional<Error> take_error() override { return job_.take_error(); }

  const search::SearchJob& job() const { return job_; }
  const engine::Frame& searched() const { return searched_; }
  // "Search" or "Fuzzy Search", after the mode's icon with Nerd Font icons on.
  std::string title() const;

private:
  TextInput input_;
  engine::Frame searched_;
  search::SearchMode mode_;
  search::SearchJob job_;
};

}  // namespace velmor
