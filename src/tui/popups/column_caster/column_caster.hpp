#pragma once
// The tab modal that casts one column of the current view: a search picker of
// the columns, then one of the six target types. Enter on the type closes it
// and either pushes the cast view or shows why it was refused.

#include <memory>
#include <optional>
#include <string>

#include "engine/frame.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/column_caster/column_cast.hpp"
#include "tui/popups/pickers/search_picker.hpp"

namespace velmor {

class ColumnCaster : public Component {
public:
  // Starts at the column step over every column of `frame`, the first selected.
  explicit ColumnCaster(engine::Frame frame);

  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  bool handle(const kit::KeyEvent& key) override;

  // The column chosen in the column step; none while still there.
  const std::optional<std::string>& column() const { return column_; }
  SearchPicker<std::string>& column_picker() { return columns_; }
  SearchPicker<CastTarget>& type_picker() { return types_; }

private:
  void cast_to(CastTarget target);

  engine::Frame frame_;
  SearchPicker<std::string> columns_;
  SearchPicker<CastTarget> types_;
  std::optional<std::string> column_;
};

std::unique_ptr<ColumnCaster> new_column_caster(engine::Frame frame);

}  // namespace velmor
