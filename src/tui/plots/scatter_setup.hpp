#pragma once
// The tab modal that asks what to plot: three pickers in a row, "Axis X" and "Axis Y" over the number columns and
// "Color By" over "None" and the columns to group by. It posts ShowScatter; the tab replaces it with the plot once
// the points could be read.

#include <optional>
#include <string>
#include <variant>

#include "engine/frame.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/pickers/search_picker.hpp"

namespace velmor {

class ScatterSetup : public Component {
public:
  explicit ScatterSetup(engine::Frame frame);

  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  // Keys go to the picker first; then Enter moves on to the next step (in "Color By" it posts ShowScatter, with no
  // colour column for the first entry) and Esc posts CloseTabModal and ClosePopup.
  bool handle(const kit::KeyEvent& key) override;

  SearchPickerList& picker();
  // The columns chosen so far.
  std::optional<std::string> x_column() const;
  std::optional<std::string> y_column() const;

private:
  struct AxisX {
    SearchPickerList picker;
    engine::Frame frame;
  };
  struct AxisY {
    SearchPickerList picker;
    engine::Frame frame;
    std::string x;
  };
  struct ColorBy {
    SearchPickerList picker;
    std::string x, y;
  };

  std::variant<AxisX, AxisY, ColorBy> step_;
};

}  // namespace velmor
