// Table box construction: misplaced content becomes cells, loose cells are
// gathered into anonymous rows, loose rows into anonymous row groups, and the
// groups are ordered first header, bodies, first footer.
#include <algorithm>
#include <memory>
#include <span>

#include "layout/sizing.h"
#include "layout/table.h"

namespace layout {

using sizing::is_out_of_flow;

namespace {

enum Display : uint8_t {
  kNone = 0, kTable = 9, kInlineTable = 10, kRowGroup = 11, kHeaderGroup = 12, kFooterGroup = 13, kRow = 14,
  kCell = 15, kColumn = 16, kColumnGroup = 17, kCaption = 18
};

const css::SharedStyle* style_of(const css::DocumentStyles& styles, NodeId node) {
  if (node >= styles.styles.size() || !styles.styles[node]) return nullptr;
  return &styles.styles[node];
}

LayoutBox anonymous_box(BoxKind kind, const css::SharedStyle& style, std::vector<LayoutBox> children) {
  LayoutBox box;
  box.kind = kind;
  box.style = style;
  box.anonymous = true;
  box.children = std::move(children);
  return box;
}

// Moves the pending boxes, when there are any, into an anonymous box of
// `kind` appended to `out`, with the anonymous style of its parent's
// `style`: none of the parent's borders, heights or positioning.
void close_pending(BuildContext& cx, std::vector<LayoutBox>& pending, BoxKind kind, const css::SharedStyle& style,
                   std::vector<LayoutBox>& out) {
  if (pending.empty()) return;
  out.push_back(anonymous_box(kind, cx.anonymous_style(style), std::move(pending)));
  pending.clear();
}

// A Cell whose only child is an anonymous inline box holding `box`'s inline layout.
LayoutBox inline_cell(LayoutBox box, css::SharedStyle inline_style, std::optional<NodeId> link) {
  LayoutBox inner;
  inner.kind = BoxKind::Inline;
  inner.inline_layout = std::move(box.inline_layout);
  inner.node = box.node;
  inner.link = link;
  inner.style = std::move(inline_style);
  inner.anonymous = true;
  box.kind = BoxKind::Cell;
  box.children.clear();
  box.children.push_back(std::move(inner));
  return box;
}

}  // namespace

std::vector<NodeId> element_children(const dom::Document& document, const css::DocumentStyles& styles,
                                     NodeId node) {
  std::vector<NodeId> out;
  for (NodeId child : composed_children(document, styles, node)) {
    if (document.node(child).data.is_element()) out.push_back(child);
  }
  return out;
}

LayoutBox make_cell(BuildContext& cx, NodeId element, const css::SharedStyle& style, const InheritedInfo& inherited) {
  LayoutBox built = build_box(cx, element, style, inherited);
  switch (built.kind) {
    case BoxKind::Block:
      built.kind = BoxKind::Cell;
      return built;
    case BoxKind::Cell:
      return built;
    case BoxKind::Inline: {
      css::SharedStyle inline_style = cx.anonymous_style(built.style);
      std::optional<NodeId> link = built.link;
      return inline_cell(std::move(built), std::move(inline_style), link);
    }
    default: {
      LayoutBox cell;
      cell.kind = BoxKind::Cell;
      cell.node = built.node;
      cell.link = built.link;
      cell.style = built.style;
      cell.marker = std::move(built.marker);
      cell.colspan = built.colspan;
      cell.rowspan = built.rowspan;
      built.link.reset();
      built.colspan = built.rowspan = 1;
      cell.children.push_back(std::move(built));
      return cell;
    }
  }
}

namespace {

// Consecutive children of a table, row group or row that are no table part
// of their own (text, inline and block boxes, floats): one anonymous cell
// holds them all, laid out as a block's content. White space alone between
// table parts makes nothing.
class LooseContent {
 public:
  LooseContent(BuildContext& cx, NodeId owner, const css::SharedStyle& owner_style, const InheritedInfo& info)
      : cx_(cx), owner_(owner), owner_style_(owner_style), info_(info), collector_(cx.collector()) {}
  ~LooseContent() { cx_.recycle(collector_); }

  void add_text(NodeId child, std::string_view text) {
    bool blank = std::all_of(text.begin(), text.end(),
                             [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
    if (blank && (!open_ || !parts_.empty())) return;
    open_ = true;
    close_parts();
    const css::SharedStyle* own = style_of(cx_.styles, child);
    collect_text(cx_, collector_, text, own ? *own : owner_style_, owner_, info_, child);
  }
  void add_element(NodeId child, const css::SharedStyle& style) {
    open_ = true;
    // A table part among loose content (a row group inside a row) is a
    // table of its own inside the anonymous cell, with its neighbours.
    if (is_table_part(*style)) {
      parts_.push_back(child);
      return;
    }
    close_parts();
    collect_inline(cx_, child, style, owner_style_, info_, collector_, children_);
  }
  // Appends the content gathered so far to `cells` as one anonymous cell.
  // Absolutely positioned boxes alone make one too, as in Chromium: it
  // takes a column with its spacing, however narrow.
  void close(std::vector<LayoutBox>& cells) {
    if (!open_) return;
    open_ = false;
    close_parts();
    flush_inline(cx_, collector_, owner_style_, owner_, info_.link, children_);
    if (children_.empty()) return;
    cells.push_back(anonymous_box(BoxKind::Cell, cx_.anonymous_style(owner_style_), std::move(children_)));
    children_.clear();
  }

 private:
  void close_parts() {
    if (parts_.empty()) return;
    flush_inline(cx_, collector_, owner_style_, owner_, info_.link, children_);
    children_.push_back(anonymous_table(cx_, parts_, owner_, owner_style_, info_));
    parts_.clear();
  }

  BuildContext& cx_;
  NodeId owner_;
  const css::SharedStyle& owner_style_;
  const InheritedInfo& info_;
  InlineCollector collector_;
  std::vector<LayoutBox> children_;
  std::vector<NodeId> parts_;  // table parts waiting for their anonymous table
  bool open_ = false;
};

// Whether a child's style makes it a cell of its own; an absolutely
// positioned one is loose content whatever its display.
bool is_cell(const css::ComputedStyle& s) { return s.display == kCell && !is_out_of_flow(s); }

// The style of a child of a table or table part that makes a box; text goes
// to the loose content at once, and nodes that make nothing give none.
const css::SharedStyle* part_child(BuildContext& cx, NodeId child, LooseContent& loose) {
  const dom::NodeData& data = cx.document.node(child).data;
  if (const dom::TextData* t = data.text()) {
    loose.add_text(child, t->text);
    return nullptr;
  }
  const css::SharedStyle* cs = data.is_element() ? style_of(cx.styles, child) : nullptr;
  return cs && (*cs)->display != kNone ? cs : nullptr;
}

}  // namespace

LayoutBox build_row(BuildContext& cx, NodeId element, const css::SharedStyle& style, const InheritedInfo& inherited) {
  LayoutBox row;
  row.kind = BoxKind::Row;
  row.node = element;
  row.style = style;
  LooseContent loose(cx, element, style, inherited);
  for (NodeId child : composed_children(cx.document, cx.styles, element)) {
    const css::SharedStyle* cs = part_child(cx, child, loose);
    if (!cs) continue;
    if (is_cell(**cs)) {
      loose.close(row.children);
      row.children.push_back(make_cell(cx, child, *cs, inherited));
    } else {
      loose.add_element(child, *cs);
    }
  }
  loose.close(row.children);
  return row;
}

LayoutBox build_row_group(BuildContext& cx, NodeId element, const css::SharedStyle& style,
                          const InheritedInfo& inherited) {
  LayoutBox group;
  group.kind = BoxKind::RowGroup;
  group.node = element;
  group.style = style;
  std::vector<LayoutBox> cells;
  LooseContent loose(cx, element, style, inherited);
  for (NodeId child : composed_children(cx.document, cx.styles, element)) {
    const css::SharedStyle* cs = part_child(cx, child, loose);
    if (!cs) continue;
    if ((*cs)->display == kRow && !is_out_of_flow(**cs)) {
      loose.close(cells);
      close_pending(cx, cells, BoxKind::Row, style, group.children);
      group.children.push_back(build_row(cx, child, *cs, inherited));
    } else if (is_cell(**cs)) {
      loose.close(cells);
      cells.push_back(make_cell(cx, child, *cs, inherited));
    } else {
      loose.add_element(child, *cs);
    }
  }
  loose.close(cells);
  close_pending(cx, cells, BoxKind::Row, style, group.children);
  return group;
}

std::vector<LayoutBox> table_parts(BuildContext& cx, std::span<const NodeId> nodes, NodeId owner,
                                   const css::SharedStyle& style, const InheritedInfo& inherited) {
  std::vector<LayoutBox> captions, headers, bodies, footers, rows, cells;
  LooseContent loose(cx, owner, style, inherited);
  auto close_cells = [&] {
    loose.close(cells);
    close_pending(cx, cells, BoxKind::Row, style, rows);
  };
  auto close_rows = [&] {
    close_cells();
    close_pending(cx, rows, BoxKind::RowGroup, style, bodies);
  };
  for (NodeId child : nodes) {
    const css::SharedStyle* cs = part_child(cx, child, loose);
    if (!cs || in_top_layer(cx.document, child)) continue;
    uint8_t display = (*cs)->display;
    if (display == kColumn || display == kColumnGroup) continue;
    if (is_out_of_flow(**cs)) {
      loose.add_element(child, *cs);
    } else if (display == kRowGroup || display == kHeaderGroup || display == kFooterGroup) {
      close_rows();
      // Only the first header and the first footer group move to the top
      // and the bottom; later ones stay in place among the bodies.
      auto& list = display == kHeaderGroup && headers.empty()   ? headers
                   : display == kFooterGroup && footers.empty() ? footers
                                                                : bodies;
      list.push_back(build_row_group(cx, child, *cs, inherited));
    } else if (display == kRow) {
      close_cells();
      rows.push_back(build_row(cx, child, *cs, inherited));
    } else if (display == kCaption) {
      close_rows();
      captions.push_back(build_box(cx, child, *cs, inherited));
    } else if (display == kCell) {
      loose.close(cells);
      cells.push_back(make_cell(cx, child, *cs, inherited));
    } else {
      loose.add_element(child, *cs);
    }
  }
  close_rows();
  std::vector<LayoutBox> out = std::move(captions);
  for (auto* list : {&headers, &bodies, &footers}) {
    for (LayoutBox& b : *list) out.push_back(std::move(b));
  }
  return out;
}

std::vector<LayoutBox> table_children(BuildContext& cx, NodeId table, const css::SharedStyle& style,
                                      const InheritedInfo& inherited) {
  std::vector<NodeId> nodes;
  for (NodeId child : composed_children(cx.document, cx.styles, table)) nodes.push_back(child);
  return table_parts(cx, nodes, table, style, inherited);
}

bool is_table_part(const css::ComputedStyle& s) {
  return s.display >= kRowGroup && s.display <= kCaption && !is_out_of_flow(s) && s.css_float == 0;
}

LayoutBox anonymous_table(BuildContext& cx, std::span<const NodeId> nodes, NodeId owner,
                          const css::SharedStyle& owner_style, const InheritedInfo& inherited, bool inline_level) {
  auto style = std::make_shared<css::ComputedStyle>(anonymous_style(*owner_style));
  style->display = inline_level ? kInlineTable : kTable;
  LayoutBox table;
  table.kind = BoxKind::Table;
  table.anonymous = true;
  table.style = std::move(style);
  table.children = table_parts(cx, nodes, owner, table.style, inherited);
  // border-collapse is inherited: a table made around rows of a collapsing
  // element collapses its cells' borders as any table does.
  if (table.style->border_collapse == 1) collapse_table_borders(table, {});
  return table;
}

}  // namespace layout
