// The element inspector's tree model, selection, pick mode and the
// developer panel's clicks.
#include "browser/elements.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "browser/browser.h"
#include "browser/page_input.h"
#include "page/page.h"

namespace elements {

namespace {

// Empty text counts as blank as well, since the search then finds nothing. A no-break space is not
// in the set, so text made of it keeps its row.
bool blank_text(std::string_view text) {
  return text.find_first_not_of("\t\n\f\r ") == std::string_view::npos;
}


}  // namespace

std::vector<dom::NodeId> tree_children(const dom::Document& doc, dom::NodeId node) {
  std::vector<dom::NodeId> out;
  if (auto root = doc.shadow_roots.find(node); root != doc.shadow_roots.end()) out.push_back(root->second);
  for (auto c = doc.node(node).first_child; c; c = doc.node(*c).next_sibling) {
    const dom::NodeData& data = doc.node(*c).data;
    // The root was already added from shadow_roots above, so one met among the children is passed
    // over and cannot appear twice.
    if (data.shadow_root()) continue;
    if (const dom::TextData* t = data.text(); t && blank_text(t->text)) continue;
    out.push_back(*c);
  }
  return out;
}

bool in_document(const dom::Document& doc, dom::NodeId node) {
  // Ids may be older than the document they are checked against, so the range is tested before the
  // node is read.
  if (node >= doc.nodes.size()) return false;
  // A path to the document node cannot be longer than the number of nodes. The bound ends the walk
  // with false if the links ever form a loop.
  for (size_t steps = 0; steps <= doc.nodes.size(); ++steps) {
    if (node == 0) return true;
    const dom::Node& n = doc.node(node);
    if (n.parent) {
      node = *n.parent;
    } else if (const dom::ShadowRootData* root = n.data.shadow_root()) {
      node = root->host;
    } else {
      return false;
    }
  }
  return false;
}

// Steps by whole UTF-8 characters, so the cut never splits a sequence. With max 2, "abcd" becomes
// "ab…" while "ab" comes back unchanged.
std::string truncate_chars(std::string_view text, size_t max) {
  size_t pos = 0;
  for (size_t i = 0; i < max && pos < text.size(); ++i) base::next_utf8(text, pos);
  if (pos >= text.size()) return std::string(text);
  return std::string(text.substr(0, pos)) + "\u2026";
}

std::string display_text(std::string_view text, size_t max) {
  // Cut first (with room for the ellipsis test), so that a huge text costs
  // no more than its shown part.
  size_t pos = 0;
  for (size_t i = 0; i <= max && pos < text.size(); ++i) base::next_utf8(text, pos);
  std::string clean = base::sanitize_utf8(text.substr(0, pos));
  for (char& ch : clean) {
    // Where char is signed, the bytes of multi-byte characters are negative and would pass the
    // test below 0x20. The unsigned value leaves them intact.
    auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u == 0x7f) ch = ' ';
  }
  std::string out = truncate_chars(clean, max);
  if (pos < text.size() && out.size() == clean.size()) out += "\u2026";
  return out;
}

}  // namespace elements

namespace browser {

using elements::TreeRow;

namespace {

// Null when there is no active tab, no committed page or no document yet. The tab keeps ownership
// of the page.
page::Page* active_page(Browser& b) {
  Tab* tab = b.active();
  return tab && tab->page && tab->page->document ? tab->page.get() : nullptr;
}

// Whether the element's only tree child is short text shown on its own row.
bool single_line(const dom::Document& doc, dom::NodeId node, const std::vector<dom::NodeId>& children) {
  // A shadow host is ruled out because its root needs a row of its own.
  if (children.size() != 1 || doc.shadow_roots.contains(node) || !doc.node(node).data.is_element()) return false;
  const dom::TextData* t = doc.node(children[0]).data.text();
  if (!t || t->text.find('\n') != std::string::npos) return false;
  std::string_view trimmed = base::trim_unicode_white_space(t->text);
  size_t pos = 0;
  // Steps over at most 80 characters after trimming: 80 still fit on the row, 81 do not. The line
  // feed test above looks at the untrimmed text, so a leading line break alone already gives the
  // text its own row.
  for (size_t n = 0; n < 80 && pos < trimmed.size(); ++n) base::next_utf8(trimmed, pos);
  return pos >= trimmed.size();
}

// Walks the tree depth first with its own stack, so deep nesting cannot exhaust the call stack. An
// open html holding a collapsed head and body gives four rows: html open, head, body, html
// closing.
std::vector<TreeRow> build_rows(const dom::Document& doc, const std::unordered_set<dom::NodeId>& expanded) {
  struct Item {
    dom::NodeId node;
    uint16_t depth;
    bool closing;
  };
  std::vector<TreeRow> rows;
  std::vector<Item> stack;
  auto push_children = [&](dom::NodeId parent, uint32_t depth) {
    auto children = elements::tree_children(doc, parent);
    // Depth is stored in 16 bits. Levels beyond 65535 share the last value instead of wrapping
    // round to 0.
    auto d = uint16_t(std::min<uint32_t>(depth, 0xffff));
    // Pushed last to first, so that the first child is popped first and rows come out in document
    // order.
    for (size_t i = children.size(); i-- > 0;) stack.push_back({children[i], d, false});
  };
  // Node 0 is the document itself. It gets no row, and its children start at depth 0.
  push_children(0, 0);
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (it.closing) {
      // A closing row repeats the id of its opening row, so searches by node have to skip this
      // kind to find the right one.
      rows.push_back({it.node, it.depth, elements::kClosing});
      continue;
    }
    const dom::NodeData& data = doc.node(it.node).data;
    switch (data.kind()) {
      case dom::NodeKind::Doctype: rows.push_back({it.node, it.depth, elements::kDoctype}); continue;
      case dom::NodeKind::Text: rows.push_back({it.node, it.depth, elements::kText}); continue;
      case dom::NodeKind::Comment: rows.push_back({it.node, it.depth, elements::kComment}); continue;
      case dom::NodeKind::Document: continue;
      default: break;
    }
    auto children = elements::tree_children(doc, it.node);
    if (children.empty() || single_line(doc, it.node, children)) {
      rows.push_back({it.node, it.depth, elements::kSingleLine});
    } else if (expanded.contains(it.node)) {
      rows.push_back({it.node, it.depth, elements::kOpen});
      // Pushed before the children, hence popped after all of them. An open shadow root is not an
      // element and gets no closing row.
      if (data.is_element()) stack.push_back({it.node, it.depth, true});
      push_children(it.node, uint32_t(it.depth) + 1);
    } else {
      rows.push_back({it.node, it.depth, elements::kCollapsed});
    }
  }
  return rows;
}

// The same 40 and 66 are written out again in click and hover_pick, so a change here must be made
// there too, or clicks land on the wrong row.
float header_height(const Browser& b) { return (b.dev_panel_tab == 0 ? 40.0f : 66.0f) * b.device_scale; }

// The tree's visible height in CSS px.
float visible_css(const Browser& b) {
  return std::fmax(b.dev_panel_rect().height - header_height(b), 0.0f) / b.device_scale;
}

std::optional<size_t> selected_row(const std::vector<TreeRow>& rows, dom::NodeId node) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].node == node && rows[i].kind != elements::kClosing) return i;
  return std::nullopt;
}

// Takes 38% of the panel, held between 260 and 440 CSS px, but never more than 60%. At scale 1, a
// width of 1000 gives 380, while a width of 300 is first raised to 260 and then cut to 180.
float styles_width(float pw, float s) { return std::fmin(std::clamp(0.38f * pw, 260 * s, 440 * s), 0.6f * pw); }

}  // namespace

// Follows the order of the alternatives in the outcome variant, so reordering them would change
// the kinds. Kind 0 is what the problems filter leaves out.
uint8_t request_kind(const pool::NetLogEntry& e) {
  switch (e.outcome.index()) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    default: return 4;
  }
}

// Node ids mean something only within one document. When the tab, its navigation or its page
// object changes, selection, expansion and scrolling start afresh; otherwise this returns early,
// which makes it cheap to call before each use of the state.
void ElementsPanel::attach_to_active_tab(Browser& b) {
  ElementsPanel& p = b.elements_panel;
  Tab* tab = b.active();
  // Kept only to compare identity and never dereferenced, so it does no harm if the old page is
  // gone.
  const void* page = tab ? static_cast<const void*>(tab->page.get()) : nullptr;
  if (tab) {
    if (p.attached && p.inspected_tab == tab->id && p.inspected_generation == tab->nav_generation &&
        p.inspected_page == page)
      return;
  } else if (!p.attached) {
    return;
  }
  p.attached = tab != nullptr;
  p.inspected_tab = tab ? tab->id : 0;
  p.inspected_generation = tab ? tab->nav_generation : 0;
  p.inspected_page = page;
  p.selected.reset();
  p.hovered.reset();
  p.expanded.clear();
  // The count restarts at 0, so the cached rows must go with it: a later count could otherwise
  // equal the one in the old key.
  p.expanded_generation = 0;
  p.rows_cache.reset();
  p.visible_rows = 0;
  p.tree_scroll = p.styles_scroll = 0;
  p.tree_focused = false;
  page::Page* pg = active_page(b);
  if (!pg) return;
  auto doc = pg->document->borrow();
  // Opens the first element under the document, passing over a doctype or comments, so that the
  // tree does not start fully collapsed.
  for (auto c = doc->node(0).first_child; c; c = doc->node(*c).next_sibling) {
    if (doc->node(*c).data.is_element()) {
      p.expanded.insert(*c);
      break;
    }
  }
  if (auto body = doc->body()) {
    p.expanded.insert(*body);
    p.selected = *body;
  }
}

// The result is shared, so a caller can keep reading its list after a later call has replaced the
// cache.
elements::Rows ElementsPanel::rows(Browser& b) {
  attach_to_active_tab(b);
  ElementsPanel& p = b.elements_panel;
  page::Page* pg = active_page(b);
  if (!pg) return std::make_shared<const std::vector<TreeRow>>();
  RowsKey key;
  // The navigation goes into the upper half and the tab into the lower: generation 2 in tab 5
  // gives 8589934597.
  key.identity = p.attached ? (p.inspected_generation << 32) ^ p.inspected_tab : 0;
  {
    // The block ends this borrow before the document is borrowed below.
    auto state = pg->render->borrow();
    key.layout = state->box_tree ? state->layout_generation + 1 : 0;
  }
  auto doc = pg->document->borrow();
  // Nodes added since the last layout change this count, so the rows are rebuilt without waiting
  // for the next layout.
  key.nodes = doc->nodes.size();
  key.expanded_generation = p.expanded_generation;
  if (p.rows_cache && p.rows_cache->first == key) return p.rows_cache->second;
  auto rows = std::make_shared<const std::vector<TreeRow>>(build_rows(*doc, p.expanded));
  p.rows_cache = std::pair{key, rows};
  return rows;
}

void ElementsPanel::toggle_expanded(Browser& b, dom::NodeId node) {
  attach_to_active_tab(b);
  ElementsPanel& p = b.elements_panel;
  if (!p.expanded.erase(node)) p.expanded.insert(node);
  // The set itself is not part of the cache key. Without a new generation, rows would keep
  // returning the list from before the toggle.
  ++p.expanded_generation;
  b.needs_redraw = true;
}

void ElementsPanel::scroll_selection_into_view(Browser& b) {
  ElementsPanel& p = b.elements_panel;
  if (!p.selected) return;
  auto list = rows(b);
  auto i = selected_row(*list, *p.selected);
  if (!i) return;
  float visible = visible_css(b), top = 20.0f * float(*i);
  // Scrolls only when part of the 20 px row is out of view, and then centres it. With 200 px
  // visible and no scroll, row 15 starts at 300 and ends at 320, so the scroll becomes 200.
  if (top < p.tree_scroll || top + 20 > p.tree_scroll + visible) p.tree_scroll = std::fmax(top - visible / 2, 0.0f);
}

std::optional<std::pair<TreeRow, size_t>> ElementsPanel::row_at(Browser& b, float y) {
  Browser::Rect panel = b.dev_panel_rect();
  float s = b.device_scale, top = panel.y + header_height(b);
  if (y < top) return std::nullopt;
  // Window pixels become CSS px before the scroll is added. At scale 2, a point 90 px below the
  // header with a scroll of 30 gives 45 + 30 = 75, which is row 3.
  double index = std::floor(((y - top) / s + b.elements_panel.tree_scroll) / 20.0f);
  auto list = rows(b);
  // Written as a negation so that NaN fails too. This has to come before the conversion to size_t.
  if (!(index >= 0) || index >= double(list->size())) return std::nullopt;
  auto i = size_t(index);
  return std::pair{(*list)[i], i};
}

void ElementsPanel::select_node(Browser& b, dom::NodeId node) {
  ElementsPanel& p = b.elements_panel;
  b.dev_panel_open = true;
  b.dev_panel_tab = 0;
  // Attached first, so that a fresh attachment does not take the focus back.
  attach_to_active_tab(b);
  p.tree_focused = true;
  b.needs_redraw = true;
  page::Page* pg = active_page(b);
  if (!pg) return;
  {
    // The borrow ends with this block, because the calls further down borrow the document again
    // through rows.
    auto doc = pg->document->borrow();
    // A node outside the tree has no row. The panel is already open by now, but the selection
    // stays as it was.
    if (!elements::in_document(*doc, node)) return;
    dom::NodeId at = node;
    for (size_t steps = 0; steps <= doc->nodes.size(); ++steps) {
      const dom::Node& n = doc->node(at);
      if (n.parent) {
        at = *n.parent;
      } else if (const dom::ShadowRootData* root = n.data.shadow_root()) {
        at = root->host;
      } else {
        break;
      }
      // Expands the ancestors, not the node itself. A single collapsed one among them would keep
      // the node out of the row list.
      p.expanded.insert(at);
    }
  }
  ++p.expanded_generation;
  p.selected = node;
  p.styles_scroll = 0;
  scroll_selection_into_view(b);
  auto list = rows(b);
  if (auto i = selected_row(*list, node)) p.tree_scroll = std::fmax(20.0f * float(*i) - visible_css(b) / 2, 0.0f);
}

// The index must be within the rows. A shadow root has no parent link, so its host stands in as
// the row above it.
std::optional<dom::NodeId> ElementsPanel::parent_of_row(const std::vector<TreeRow>& rows, size_t index,
                                                        const dom::Document& doc) {
  const dom::Node& n = doc.node(rows[index].node);
  if (n.parent) return n.parent;
  if (const dom::ShadowRootData* root = n.data.shadow_root()) return root->host;
  return std::nullopt;
}

void ElementsPanel::hover_pick(Browser& b, float x, float y) {
  ElementsPanel& p = b.elements_panel;
  if (!b.dev_panel_open) return;
  auto set_hovered = [&](std::optional<dom::NodeId> node) {
    // Pointer moves within the same node end here and cause no redraw.
    if (p.hovered == node) return;
    p.hovered = node;
    b.needs_redraw = true;
  };
  uint32_t code = b.hit_test(x, y).code;
  if (p.picking && code == 10) {
    auto hit = page::hit_test_node(b, x, y);
    std::optional<dom::NodeId> node;
    if (hit && !hit->path.empty()) {
      node = hit->path.back();
    } else if (hit) {
      node = hit->node;
    }
    return set_hovered(node);
  }
  if (!p.picking && b.dev_panel_tab == 0 && !b.page_fullscreen && !b.window_fullscreen && code == 14) {
    Browser::Rect panel = b.dev_panel_rect();
    float s = b.device_scale, tw = std::fmax(panel.width - styles_width(panel.width, s), 0.0f);
    // Covers the tree only: to the left of the styles pane and below the 40 px header.
    if (x >= panel.x && x < panel.x + tw && y >= panel.y + 40 * s && y < panel.y + panel.height) {
      if (auto row = row_at(b, y)) return set_hovered(row->first.node);
    }
  }
  // Reached when the pointer is over neither a page node being picked nor a tree row, so an old
  // highlight does not linger.
  set_hovered(std::nullopt);
}

void ElementsPanel::click(Browser& b, float x, float y) {
  ElementsPanel& p = b.elements_panel;
  Browser::Rect panel = b.dev_panel_rect();
  float s = b.device_scale, x0 = panel.x, y0 = panel.y, pw = panel.width;
  bool header = y >= y0 + 6 * s && y < y0 + 34 * s;
  // Offsets are CSS px from the panel's left edge, with the end excluded, so neighbours such as 44
  // to 136 and 136 to 240 share no pixel. At scale 2 the first spans 88 up to 272.
  auto between = [&](float from, float to) { return x >= x0 + from * s && x < x0 + to * s; };
  b.needs_redraw = true;
  if (header && x >= x0 + pw - 40 * s && x < x0 + pw - 12 * s) {
    b.dev_panel_open = false;
    p.picking = false;
    return;
  }
  if (header && between(10, 40)) {
    p.picking = !p.picking;
    if (p.picking) {
      b.dev_panel_open = true;
      b.dev_panel_tab = 0;
      attach_to_active_tab(b);
    }
    p.hovered.reset();
    return;
  }
  // Switching views does not return, yet the same click triggers nothing further: the view buttons
  // end at 344, before the filters at 360, and the header band ends at 34, above the tree at 40.
  if (header) {
    if (between(44, 136)) {
      b.dev_panel_tab = 0;
    } else if (between(136, 240) || between(240, 344)) {
      b.dev_panel_tab = between(136, 240) ? 1 : 2;
      p.list_scroll = 0;
    }
  }
  if (b.dev_panel_tab != 0 && y >= y0 + 8 * s && y < y0 + 32 * s && (between(360, 404) || between(408, 504))) {
    p.problems_only = between(408, 504);
    p.list_scroll = 0;
    return;
  }
  if (b.dev_panel_tab == 1 && y >= y0 + 66 * s) {
    Tab* tab = b.active();
    // list_scroll is in window pixels like y, so only the row height is scaled. At scale 1, a
    // click 60 px below the list's top with a scroll of 48 gives 108 / 24, which is entry 4.
    double index = std::floor((y - (y0 + 66 * s) + p.list_scroll) / (24 * s));
    if (!tab || !(index >= 0) || index > 1e12) return;
    if (auto url = request_url_at(p.problems_only, size_t(index), tab->net_log)) {
      b.set_clipboard_text(*url);
      b.status_text = "Copied " + *url;
    }
    return;
  }
  if (b.dev_panel_tab == 0 && y >= y0 + 40 * s && y < y0 + panel.height) {
    float tw = std::fmax(pw - styles_width(pw, s), 0.0f);
    if (x >= x0 + tw) {
      p.tree_focused = false;
      return;
    }
    p.tree_focused = true;
    auto row = row_at(b, y);
    if (!row) return;
    // Each level indents by 14 px. A row at depth 2 has its anchor at 36, so its toggle area runs
    // from 32 up to 50.
    float ax = x0 + (14 * float(row->first.depth) + 8) * s;
    bool disclosure = row->first.kind == elements::kCollapsed || row->first.kind == elements::kOpen;
    if (disclosure && x >= ax - 4 * s && x < ax + 14 * s) return toggle_expanded(b, row->first.node);
    // Clicking the node that is already selected keeps the position of the styles pane.
    if (p.selected != row->first.node) {
      p.selected = row->first.node;
      p.styles_scroll = 0;
    }
  }
}

std::optional<std::string> ElementsPanel::request_url_at(bool problems_only, size_t index,
                                                         const std::vector<pool::NetLogEntry>& log) {
  size_t seen = 0;
  for (const pool::NetLogEntry& e : log) {
    if (problems_only && request_kind(e) == 0) continue;
    // Counts only the entries that pass the filter, so the index matches the list as shown. For
    // loaded, blocked, loaded, failed with problems only, index 1 is the failed one.
    if (seen++ == index) return e.url;
  }
  return std::nullopt;
}

void ElementsPanel::wheel(Browser& b, float x, float dy) {
  ElementsPanel& p = b.elements_panel;
  if (b.dev_panel_tab != 0) {
    p.list_scroll = std::fmax(p.list_scroll + dy, 0.0f);
    return;
  }
  Browser::Rect panel = b.dev_panel_rect();
  float s = b.device_scale, tw = std::fmax(panel.width - styles_width(panel.width, s), 0.0f);
  float& scroll = x < panel.x + tw ? p.tree_scroll : p.styles_scroll;
  // The tree and styles offsets are CSS px, so the delta is divided by the scale, unlike
  // list_scroll above.
  scroll = std::fmax(scroll + dy / s, 0.0f);
}

bool ElementsPanel::tree_key(Browser& b, bool up, bool down, bool left, bool right) {
  ElementsPanel& p = b.elements_panel;
  if (!b.dev_panel_open || b.dev_panel_tab != 0 || !p.tree_focused || b.page_fullscreen || b.window_fullscreen)
    return false;
  if (!up && !down && !left && !right) return false;
  page::Page* pg = active_page(b);
  // Holding the shared list keeps r and row valid while toggling or selecting replaces the cached
  // rows.
  auto list = rows(b);
  const std::vector<TreeRow>& r = *list;
  b.needs_redraw = true;
  if (r.empty() || !pg) return true;
  auto at = p.selected ? selected_row(r, *p.selected) : std::nullopt;
  auto select = [&](dom::NodeId node) {
    p.selected = node;
    p.styles_scroll = 0;
    scroll_selection_into_view(b);
  };
  auto next_from = [&](size_t from, int step) -> std::optional<size_t> {
    // Closing rows are stepped over, since they stand for a node that already has a row.
    for (auto i = int64_t(from) + step; i >= 0 && i < int64_t(r.size()); i += step)
      if (r[size_t(i)].kind != elements::kClosing) return size_t(i);
    return std::nullopt;
  };
  // Also the case when the selected node sits under a collapsed ancestor: up or down then starts
  // again at the first row.
  if (!at) {
    if (up || down) select(r[0].node);
    return true;
  }
  const TreeRow& row = r[*at];
  if (up || down) {
    if (auto i = next_from(*at, up ? -1 : 1)) select(r[*i].node);
  } else if (right) {
    if (row.kind == elements::kCollapsed) {
      toggle_expanded(b, row.node);
    } else if (row.kind == elements::kOpen) {
      // On an open row, the next row that is not a closing one is its first child.
      if (auto i = next_from(*at, 1)) select(r[*i].node);
    }
  } else if (row.kind == elements::kOpen) {
    toggle_expanded(b, row.node);
  } else {
    std::optional<dom::NodeId> parent;
    {
      // The document is released before select, which borrows it again through rows.
      auto doc = pg->document->borrow();
      parent = parent_of_row(r, *at, *doc);
    }
    // The document node has no row, so moving left from a top-level node leaves the selection
    // alone.
    if (parent && *parent != 0) select(*parent);
  }
  return true;
}

}  // namespace browser
