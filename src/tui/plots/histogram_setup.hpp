#pragma once
// The tab modal that asks what to count: the column (a search picker), then for other columns than texts the number
// of buckets. It posts ShowHistogram; the tab replaces it with the plot once that could be built.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/frame.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/inputs/text_input_dialog.hpp"
#include "tui/popups/pickers/search_picker.hpp"

namespace velmor {

// The bucket count a text asks for: an optional plus sign and ASCII digits; anything else, an empty text or a
// number beyond 64 bits reads as 2.
std::uint64_t read_bucket_count(std::string_view text);

class HistogramSetup : public Component {
public:
  // The "Column" step over the numbers, booleans and texts of the frame, in frame order.
  explicit HistogramSetup(const engine::Frame& frame);

  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  // Keys go to the step's picker or input first; then Enter chooses (a text column posts ShowHistogram at once,
  // another goes on to the "Buckets" step, whose Enter posts ShowHistogram for 2 to 99 buckets and a status message
  // otherwise) and Esc posts CloseTabModal and ClosePopup.
  bool handle(const kit::KeyEvent& key) override;

  // The column the "Buckets" step counts; none in the "Column" step.
  std::optional<std::string> bucket_column() const;
  SearchPicker<engine::DataType>* column_picker() { return std::get_if<ColumnStep>(&step_); }
  TextInputDialog* bucket_dialog();

private:
  using ColumnStep = SearchPicker<engine::DataType>;
  struct BucketsStep {
    TextInputDialog dialog;
    std::string column;
  };

  void choose_column(ColumnStep& step);
  static void choose_buckets(const BucketsStep& step);

  std::variant<ColumnStep, BucketsStep> step_;
};

}  // namespace velmor
