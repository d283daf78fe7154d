#pragma once
// The row-number input opened by a digit on the table: every edit selects the
// typed row at once, Enter keeps it and Esc goes back to the row selected
// before.

#include <cstddef>
#include <memory>
#include <string_view>

#include "tui/component/component.hpp"
#include "tui/popups/inputs/text_input.hpp"

namespace velmor {

// The row index a typed text selects: the number less one (0 stays 0); an empty
// text, a sign alone, any other character or a number beyond 64 bits reads
// as 1.
std::size_t go_to_line_row(std::string_view text);

class GoToLine : public Component {
public:
  // Holds `digit` with the cursor after it; Esc selects `return_row` again.
  GoToLine(int digit, std::size_t return_row);

  // A box 32 wide and 3 high in the top right corner of `area`, one cell in
  // from its edges, titled "Line".
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  bool handle(const kit::KeyEvent& key) override;

  const TextInput& input() const { return input_; }
  std::size_t return_row() const { return return_row_; }

private:
  TextInput input_;
  std::size_t return_row_;
};

std::unique_ptr<GoToLine> new_go_to_line_input(int digit, std::size_t return_row);

}  // namespace velmor
