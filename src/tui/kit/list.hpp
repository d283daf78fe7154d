#pragma once
// A vertical list of items with an optional selected item; the selection and the scroll offset live in ListState.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tui/kit/block.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/style.hpp"
#include "tui/kit/text.hpp"

namespace velmor::kit {

class Buffer;

// When the column of the highlight symbol is reserved.
enum class HighlightSpacing : std::uint8_t {
  WhenSelected,  // only while an item is selected
  Always,
  Never,
};

struct ListItem {
  Text content;
  Style style;  // laid over the item's whole rows

  ListItem() = default;
  ListItem(Text t, Style s = {}) : content(std::move(t)), style(s) {}
  std::size_t height() const { return std::max<std::size_t>(1, content.height()); }
};

// The selection and scroll offset of a list or a table, kept by the owner between frames.
struct ScrollState {
  std::optional<std::size_t> selected;  // index of the selected item or row
  std::size_t offset = 0;               // index of the first one shown

  void select(std::optional<std::size_t> index) {
    selected = index;
    if (!index) offset = 0;
  }

  // The rules every list and table applies when drawn, for items of these heights in `rows` rows: without items
  // no selection and offset 0; a selection beyond the last item becomes the last; the offset moves just far
  // enough for the selected item to be shown whole.
  void settle(const std::vector<std::size_t>& heights, std::size_t rows);
};
using ListState = ScrollState;

struct List {
  std::vector<ListItem> items;
  std::optional<Block> block;
  Style style;            // laid over the whole area
  Style highlight_style;  // laid over the selected item's rows
  std::string highlight_symbol;
  HighlightSpacing highlight_spacing = HighlightSpacing::WhenSelected;

  List() = default;
  List(std::vector<ListItem> i) : items(std::move(i)) {}

  // Drawing settles the state first: a list without items has no selection and offset 0; a selection beyond
  // the last item becomes the last item; the offset moves just far enough for the selected item to be shown
  // whole (to the selected item when it is above the window, so that it ends the window when below).
  void render(Rect area, Buffer& buf, ListState& state) const;
  void render(Rect area, Buffer& buf) const;
};

}  // namespace velmor::kit
