// Table box construction: misplaced content becomes cells, loose cells are
// gathered into anonymous rows, loose rows into anonymous row groups, and the
// groups are ordered header, body, footer.
#include <memory>

#include "layout/table.h"

namespace layout {

namespace {

enum Display : uint8_t {
  kNone = 0, kRowGroup = 11, kHeaderGroup = 12, kFooterGroup = 13, kRow = 14, kColumn = 16, kColumnGroup = 17,
  kCaption = 18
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

// Moves the pending boxes, when there are any, into an anonymous box of `kind` appended to `out`.
void close_pending(std::vector<LayoutBox>& pending, BoxKind kind, const css::SharedStyle& style,
                   std::vector<LayoutBox>& out) {
  if (pending.empty()) return;
  out.push_back(anonymous_box(kind, style, std::move(pending)));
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

LayoutBox build_row(BuildContext& cx, NodeId element, const css::SharedStyle& style, const InheritedInfo& inherited) {
  LayoutBox row;
  row.kind = BoxKind::Row;
  row.node = element;
  row.style = style;
  std::vector<NodeId> children = element_children(cx.document, cx.styles, element);
  row.children.reserve(children.size());
  for (NodeId child : children) {
    const css::SharedStyle* cs = style_of(cx.styles, child);
    if (cs && (*cs)->display != kNone) row.children.push_back(make_cell(cx, child, *cs, inherited));
  }
  return row;
}

LayoutBox build_row_group(BuildContext& cx, NodeId element, const css::SharedStyle& style,
                          const InheritedInfo& inherited) {
  LayoutBox group;
  group.kind = BoxKind::RowGroup;
  group.node = element;
  group.style = style;
  std::vector<LayoutBox> cells;
  std::vector<NodeId> children = element_children(cx.document, cx.styles, element);
  group.children.reserve(children.size());
  for (NodeId child : children) {
    const css::SharedStyle* cs = style_of(cx.styles, child);
    if (!cs || (*cs)->display == kNone) continue;
    if ((*cs)->display == kRow) {
      close_pending(cells, BoxKind::Row, style, group.children);
      group.children.push_back(build_row(cx, child, *cs, inherited));
    } else {
      cells.push_back(make_cell(cx, child, *cs, inherited));
    }
  }
  close_pending(cells, BoxKind::Row, style, group.children);
  return group;
}

std::vector<LayoutBox> table_children(BuildContext& cx, NodeId table, const css::SharedStyle& style,
                                      const InheritedInfo& inherited) {
  std::vector<LayoutBox> captions, headers, bodies, footers, rows, cells;
  auto close_rows = [&] {
    close_pending(cells, BoxKind::Row, style, rows);
    close_pending(rows, BoxKind::RowGroup, style, bodies);
  };
  for (NodeId child : element_children(cx.document, cx.styles, table)) {
    const css::SharedStyle* cs = style_of(cx.styles, child);
    if (!cs || in_top_layer(cx.document, child)) continue;
    uint8_t display = (*cs)->display;
    if (display == kNone || display == kColumn || display == kColumnGroup) continue;
    if (display == kRowGroup || display == kHeaderGroup || display == kFooterGroup) {
      close_rows();
      auto& list = display == kHeaderGroup ? headers : display == kFooterGroup ? footers : bodies;
      list.push_back(build_row_group(cx, child, *cs, inherited));
    } else if (display == kRow) {
      close_pending(cells, BoxKind::Row, style, rows);
      rows.push_back(build_row(cx, child, *cs, inherited));
    } else if (display == kCaption) {
      captions.push_back(build_box(cx, child, *cs, inherited));
    } else {
      LayoutBox built = build_box(cx, child, *cs, inherited);
      if (built.kind == BoxKind::Block) {
        built.kind = BoxKind::Cell;
      } else if (built.kind == BoxKind::Inline) {
        auto inline_style = std::make_shared<const css::ComputedStyle>(anonymous_style(*built.style));
        built = inline_cell(std::move(built), std::move(inline_style), std::nullopt);
      }
      cells.push_back(std::move(built));
    }
  }
  close_rows();
  std::vector<LayoutBox> out = std::move(captions);
  for (auto* list : {&headers, &bodies, &footers}) {
    for (LayoutBox& b : *list) out.push_back(std::move(b));
  }
  return out;
}

}  // namespace layout
