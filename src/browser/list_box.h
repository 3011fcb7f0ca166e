// Where the rows of a select shown as a list box lie, for the presses,
// drags and keys that choose among them.
#pragma once

#include <optional>
#include <vector>

#include "browser/page_input.h"
#include "layout/layout.h"
#include "page/page.h"

namespace browser {

// A list box as laid out, in the coordinates of its box's rectangle: where
// its rows show (`area`, and with the select's padding `frame`, which
// clips them), its rows and how far they are scrolled.
struct ListBoxView {
  layout::Rect area, frame;
  float row_height = 0, scroll = 0, max_scroll = 0;
  std::vector<std::optional<dom::NodeId>> options;  // per row; none for a group's label
  bool fixed = false;                                 // in a fixed subtree: viewport coordinates
  std::pair<float, float> container_scroll;           // of the scroll containers around it

  // A page point in the box's coordinates.
  std::pair<float, float> to_box(const page::PagePoint& point) const;
  // The row at a point in the box's coordinates; none off the rows.
  std::optional<size_t> row_at(float x, float y) const;
  // The row shown nearest to a box y: the first or last one shown past
  // the rows' top or bottom.
  std::optional<size_t> nearest_row(float y) const;
};
// The view of a select that is a list box; none for a drop-down or
// anything else, or a page not laid out.
std::optional<ListBoxView> list_box_view(const page::Page& p, dom::NodeId control);

// Scrolls a list box as little as shows the row of `option` (without one:
// the first option whose label the select's state names).
void show_list_box_option(page::Page& p, dom::NodeId control, std::optional<dom::NodeId> option = std::nullopt);

}  // namespace browser
