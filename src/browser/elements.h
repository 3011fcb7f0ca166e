// The element inspector: its tree rows with expansion, selection and
// scrolling, pick mode, the developer panel's clicks, and the box geometry
// behind the page highlight and the box-model diagram.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dom/dom.h"

namespace layout {
struct LayoutBox;
}
namespace pool {
struct NetLogEntry;
}

namespace elements {

// Row kinds of the tree.
inline constexpr uint8_t kCollapsed = 0, kOpen = 1, kSingleLine = 2, kClosing = 3, kText = 4, kComment = 5,
                         kDoctype = 6;

struct TreeRow {
  dom::NodeId node = 0;
  uint16_t depth = 0;  // 0 for children of the document node
  uint8_t kind = 0;
  bool operator==(const TreeRow&) const = default;
};
using Rows = std::shared_ptr<const std::vector<TreeRow>>;

// A host's shadow root first, then the children without blank text nodes
// (only tab, line feed, form feed, carriage return and space count as blank).
std::vector<dom::NodeId> tree_children(const dom::Document& doc, dom::NodeId node);

// Whether the node is in the document's tree: parent links, and from a
// shadow root its host, lead to the document node.
bool in_document(const dom::Document& doc, dom::NodeId node);

using ScrollOffsets = std::unordered_map<dom::NodeId, std::pair<float, float>>;

struct BoxModel {
  float rect[4] = {0, 0, 0, 0};  // x, y, width, height in page CSS px
  float margin[4] = {0, 0, 0, 0};  // top, right, bottom, left
  float border[4] = {0, 0, 0, 0};
  float padding[4] = {0, 0, 0, 0};
  float scroll_offset[2] = {0, 0};
  bool in_fixed = false;
  uint8_t kind = 2;  // 0 inline fragments, 1 a box, 2 nothing found
};
// Where a node's box lies: its own box, else the union of its text
// fragments; a text node is measured through its parent element, a shadow
// root through its host.
BoxModel box_model(const layout::LayoutBox* root, const dom::Document& doc, dom::NodeId node,
                   const ScrollOffsets& scroll_offsets);

struct WindowRect {
  float x = 0, y = 0, w = 0, h = 0;
};
struct Highlight {
  WindowRect margin, border, padding, content;  // window pixels
  BoxModel box;
};
// The four boxes of a box model in window pixels for a page whose viewport
// origin is (ox, oy), scaled by k and scrolled by (sx, sy).
Highlight highlight_from(const BoxModel& b, float ox, float oy, float k, float sx, float sy);

// The text itself when it has at most `max` characters, else its first `max`
// characters and "…".
std::string truncate_chars(std::string_view text, size_t max);
// Page text as the panels draw it: control characters become spaces, invalid
// UTF-8 is replaced, and the result is cut like truncate_chars.
std::string display_text(std::string_view text, size_t max);

}  // namespace elements

namespace browser {

struct Browser;

// The inspector state held by the browser. The panel's open flag, height and
// selected view are the browser's dev_panel_open, dev_panel_height and
// dev_panel_tab.
struct ElementsPanel {
  struct RowsKey {
    uint64_t identity = 0;
    uint64_t layout = 0;  // layout generation + 1; 0 without a layout
    size_t nodes = 0;
    uint64_t expanded_generation = 0;
    bool operator==(const RowsKey&) const = default;
  };

  bool attached = false;
  uint64_t inspected_tab = 0;
  uint64_t inspected_generation = 0;
  const void* inspected_page = nullptr;  // the committed page the state was made for
  std::optional<dom::NodeId> selected;
  std::optional<dom::NodeId> hovered;
  std::unordered_set<dom::NodeId> expanded;
  uint64_t expanded_generation = 0;
  std::optional<std::pair<RowsKey, elements::Rows>> rows_cache;
  uint64_t visible_rows = 0;
  float tree_scroll = 0;    // CSS px
  float styles_scroll = 0;  // CSS px
  bool picking = false;
  bool tree_focused = false;
  float list_scroll = 0;  // window px
  bool problems_only = false;

  static void attach_to_active_tab(Browser& b);
  static elements::Rows rows(Browser& b);
  static void toggle_expanded(Browser& b, dom::NodeId node);
  static void scroll_selection_into_view(Browser& b);
  static std::optional<std::pair<elements::TreeRow, size_t>> row_at(Browser& b, float y);
  static void select_node(Browser& b, dom::NodeId node);
  static std::optional<dom::NodeId> parent_of_row(const std::vector<elements::TreeRow>& rows, size_t index,
                                                  const dom::Document& doc);
  static void hover_pick(Browser& b, float x, float y);
  static void click(Browser& b, float x, float y);
  static std::optional<std::string> request_url_at(bool problems_only, size_t index,
                                                   const std::vector<pool::NetLogEntry>& log);
  static std::optional<elements::Highlight> highlight_boxes(Browser& b, dom::NodeId node);
  // The wheel over the panel scrolls the tree, the styles pane or the list
  // under the pointer; painting clamps what scrolled too far.
  static void wheel(Browser& b, float x, float dy);
  // The arrow-key moves of the tree; true when the key was one of them.
  static bool tree_key(Browser& b, bool up, bool down, bool left, bool right);
};

// The request kind of a network log entry: 0 loaded, 1 HTTP error, 2 blocked,
// 3 failed, 4 skipped.
uint8_t request_kind(const pool::NetLogEntry& e);

}  // namespace browser
