// The Elements view: tree rows as coloured spans, the box-model diagram,
// the inline style and the computed values of the selected element.
#include "browser/chrome/inspector.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/utf.h"
#include "browser/chrome/frame.h"
#include "browser/elements.h"
#include "layout/used_edges.h"
#include "page/page.h"

namespace elements {

namespace {

using browser::Browser;
using browser::ElementsPanel;
using chrome::Rect;

// Both tables below fill these fields by position, so a new colour needs the same place in the
// struct and in each table.
struct Colours {
  uint32_t selected_focused, selected, hovered, muted, punctuation, tag, attr_name, attr_value, text, comment,
      styles_bg, divider, style_line;
};
constexpr Colours kDark{0xff073d69, 0xff3c4043, 0xff35363a, 0xffa1a1aa, 0xff9aa0a6, 0xff5db0d7, 0xff9bbbdc,
                        0xfff29766, 0xffe8eaed, 0xff898989, 0xff0c0c0e, 0xff2a2a30, 0xfff4f4f5};
constexpr Colours kLight{0xffcfe8fc, 0xffe8eaed, 0xfff1f3f4, 0xff64748b, 0xff881280, 0xff881280, 0xff994500,
                         0xff1a1aa6, 0xff202124, 0xff236e25, 0xfff6f7f9, 0xffe7e7e7, 0xff0d0d0d};
// The theme is looked up on each call, so a switch shows at the next paint. The reference points
// to a constant and stays valid.
const Colours& colours() { return browser::dark_mode ? kDark : kLight; }

// These do not follow the theme: the diagram has the same pastel layers in dark and light mode, so
// its text stays dark in both.
constexpr uint32_t kMarginColour = 0xfff9cc9d, kBorderColour = 0xfffddd9b, kPaddingColour = 0xffc3d08b,
                   kContentColour = 0xff8cb6c0, kOutline = 0xff808080, kDiagramText = 0xff202124;

// The order here is the order of the rows under "Computed". The size is written out: too many
// names fail to compile, while too few leave empty names at the end.
constexpr std::array<std::string_view, 61> kComputed = {
    "display", "position", "box-sizing", "width", "height", "min-width", "min-height", "max-width", "max-height",
    "top", "right", "bottom", "left", "margin-top", "margin-right", "margin-bottom", "margin-left", "padding-top",
    "padding-right", "padding-bottom", "padding-left", "border-top-width", "border-right-width",
    "border-bottom-width", "border-left-width", "border-radius", "float", "clear", "overflow-x", "overflow-y",
    "z-index", "opacity", "visibility", "color", "background-color", "background-image", "font-family",
    "font-size", "font-weight", "font-style", "line-height", "text-align", "text-transform", "text-decoration",
    "white-space", "letter-spacing", "word-spacing", "cursor", "flex-direction", "flex-wrap", "flex-grow",
    "flex-shrink", "flex-basis", "order", "justify-content", "align-items", "align-self", "transform", "filter",
    "box-shadow", "pointer-events"};

// The comparison is case-sensitive, so only lower-case names match. A single-line row asks this to
// leave out the closing tag.
bool void_element(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img",
                                               "input", "link", "meta", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

// Vertical tab does not count as a space here, unlike in std::isspace.
bool ascii_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Text with runs of ASCII white space made single blanks and the ends
// dropped, built only as far as the `max` characters it may show.
std::string collapsed(std::string_view text, size_t max) {
  std::string out;
  size_t chars = 0, pos = 0;
  bool gap = false;
  // The loop runs while chars equals max, so a text that is too long reaches display_text longer
  // than max and is cut there, not here.
  while (pos < text.size() && chars <= max) {
    if (ascii_space(text[pos])) {
      // A gap is only noted, and written when another character follows. Leading blanks find out
      // empty and trailing ones are never written: "  a \n b " becomes "a b".
      gap = !out.empty();
      ++pos;
      continue;
    }
    if (gap) {
      out += ' ';
      ++chars;
      gap = false;
    }
    size_t start = pos;
    // next_utf8 moves pos past one character, and the bytes between start and pos are copied as
    // they stand, so a multi-byte character is never split.
    base::next_utf8(text, pos);
    out.append(text.substr(start, pos - start));
    ++chars;
  }
  return display_text(out, max);
}

// A piece of a row in one colour; paint_tree draws a row's spans one after another from left to
// right.
struct Span {
  std::string text;
  uint32_t colour;
};

// Turns one tree row into its coloured pieces. Long names, values and texts are shortened here, so
// the cost of a row does not grow with the size of the page's strings. A node of a kind not
// handled below gives no spans and its row stays blank.
std::vector<Span> row_spans(const dom::Document& doc, const TreeRow& row) {
  const Colours& k = colours();
  const dom::NodeData& data = doc.node(row.node).data;
  std::vector<Span> out;
  if (const dom::ElementData* e = data.element()) {
    std::string name = display_text(e->name, 100);
    // A closing row refers to the element itself, so only the row's kind tells it from the opening
    // one.
    if (row.kind == kClosing) return {{"</", k.punctuation}, {name, k.tag}, {">", k.punctuation}};
    out = {{"<", k.punctuation}, {name, k.tag}};
    // Attributes beyond a few hundred cannot fit the row; their count stays bounded.
    for (size_t i = 0; i < e->attrs.size() && i < 200; ++i) {
      const dom::Attribute& a = e->attrs[i];
      out.push_back({" " + display_text(a.name, 100), k.attr_name});
      // An empty value shows as the bare name: disabled="" is drawn as disabled.
      if (a.value.empty()) continue;
      out.push_back({"=\"", k.punctuation});
      out.push_back({display_text(a.value, 80), k.attr_value});
      out.push_back({"\"", k.punctuation});
    }
    out.push_back({">", k.punctuation});
    // A collapsed element keeps its whole form on one row, as in <div>…</div>.
    if (row.kind == kCollapsed) {
      out.push_back({"\u2026", k.punctuation});
      out.push_back({"</" + name + ">", k.tag});
    } else if (row.kind == kSingleLine) {
      // Only the first text child that is not blank is shown. Blank texts and children of other
      // kinds are passed over.
      for (auto c = doc.node(row.node).first_child; c; c = doc.node(*c).next_sibling) {
        const dom::TextData* t = doc.node(*c).data.text();
        if (!t || t->text.find_first_not_of("\t\n\f\r ") == std::string::npos) continue;
        out.push_back({display_text(base::trim_unicode_white_space(t->text), 80), k.text});
        break;
      }
      if (!void_element(e->name)) out.push_back({"</" + name + ">", k.tag});
    }
    return out;
  }
  if (const dom::TextData* t = data.text()) return {{"\"" + collapsed(t->text, 200) + "\"", k.text}};
  if (const dom::CommentData* c = data.comment()) return {{"<!--" + display_text(c->text, 120) + "-->", k.comment}};
  if (const dom::ShadowRootData* r = data.shadow_root())
    return {{r->closed ? "#shadow-root (closed)" : "#shadow-root (open)", k.comment}};
  if (const dom::DoctypeData* d = data.doctype()) return {{"<!DOCTYPE " + display_text(d->name, 100) + ">", k.comment}};
  return out;
}

// The layout of the two panes in window pixels: s is the device scale, x0 and pw the panel's left
// edge and width, top and vh the body's top and height, tw the tree's width, sx and sw the left
// edge and width of the styles pane.
struct Geometry {
  float s, x0, pw, top, vh, sw, tw, sx;
};

// Splits the panel between the tree on the left and the styles on the right. The cap of 0.6 comes
// after the clamp so that a narrow panel keeps room for the tree. At scale 1 a panel of 1000 gives
// styles 380 and tree 620; one of 400 gives 152, raised to 260, then capped to 240, which leaves
// 160.
Geometry geometry(const Browser& b, float top) {
  Geometry g{};
  g.s = b.device_scale;
  Browser::Rect panel = b.dev_panel_rect();
  float m = std::round(8 * g.s), H = float(b.surface.height);
  g.x0 = panel.x;
  g.pw = panel.width;
  g.top = top;
  g.vh = std::fmax(H - m - top, 0.0f);
  g.sw = std::fmin(std::clamp(0.38f * g.pw, 260 * g.s, 440 * g.s), 0.6f * g.pw);
  g.tw = std::fmax(g.pw - g.sw, 0.0f);
  g.sx = g.x0 + g.pw - g.sw;
  return g;
}

// Draws only the rows that meet the pane. Scroll offsets are kept in unscaled units and a row is
// 20 of them high, so both are multiplied by s to get pixels.
void paint_tree(chrome::Frame& f, const Geometry& g, page::Page* page) {
  Browser& b = f.b;
  ElementsPanel& ep = b.elements_panel;
  const Colours& k = colours();
  float s = g.s;
  f.c.clip_to({g.x0, g.top, g.tw, g.vh});
  Rows rows = ElementsPanel::rows(b);
  if (!page) return;
  float n = float(rows->size());
  // The limit leaves one blank row below the last. With 100 rows and a view 400 units high it is
  // 2000 - 400 + 20 = 1620. The clamped value is stored, so a list that got shorter does not stay
  // scrolled past its end.
  ep.tree_scroll = std::fmin(ep.tree_scroll, std::fmax(20 * n - g.vh / s + 20, 0.0f));
  // Rows cut by either edge are included. At scale 1, a scroll of 50 and a height of 400 give
  // first = floor(2.5) = 2 and last = ceil(22.5) = 23, so rows 2 to 22 are drawn.
  auto first = size_t(std::fmin(n, std::floor(ep.tree_scroll * s / (20 * s))));
  auto last = size_t(std::fmax(float(first), std::fmin(n, std::ceil((g.vh + ep.tree_scroll * s) / (20 * s)))));
  ep.visible_rows = last - first;
  if (rows->empty()) {
    f.c.label("No document.", g.x0 + 14 * s, g.top + 20 * s, 12 * s, k.muted, g.tw);
    return;
  }
  text::FaceId mono = f.b.text->ui_face(2, false);
  // The borrow is held through the whole loop, because row_spans reads the nodes through it.
  auto doc = page->document->borrow();
  for (size_t i = first; i < last; ++i) {
    const TreeRow& row = (*rows)[i];
    float yt = g.top + 20 * s * float(i) - ep.tree_scroll * s, cy = yt + 10 * s;
    // Selection wins over hover. The test is on the node, so the opening and closing rows of an
    // element light up together.
    if (ep.selected == row.node) {
      f.c.rect({g.x0, yt, g.tw, 20 * s}, ep.tree_focused ? k.selected_focused : k.selected);
    } else if (ep.hovered == row.node) {
      f.c.rect({g.x0, yt, g.tw, 20 * s}, k.hovered);
    }
    // Each level indents by 14 units after a first 8, so depth 3 starts at 50. The text starts 12
    // units further whether or not a triangle is drawn, which keeps rows of one depth aligned.
    float indent = g.x0 + (14 * float(row.depth) + 8) * s, r = 3.5f * s, cx = indent + 4 * s;
    if (row.kind == kOpen) {
      // The triangle points down for an open row and right for a collapsed one.
      std::pair<float, float> tri[3] = {{cx - r, cy - r / 2}, {cx + r, cy - r / 2}, {cx, cy + 0.7f * r}};
      f.c.surface.fill_polygon(tri, k.muted);
    } else if (row.kind == kCollapsed) {
      std::pair<float, float> tri[3] = {{cx - r / 2, cy - r}, {cx + 0.7f * r, cy}, {cx - r / 2, cy + r}};
      f.c.surface.fill_polygon(tri, k.muted);
    }
    float x = indent + 12 * s, right = g.x0 + g.tw;
    if (x > right) continue;
    for (const Span& span : row_spans(*doc, row)) {
      if (x > right) break;
      // The returned advance places the next span. The width limit keeps 4 units free at the
      // pane's edge, and never goes below 0.
      x += text::draw_text(f.c, *f.b.text, mono, span.text, x, cy + 0.36f * 12 * s, 12 * s, span.colour,
                           std::fmax(right - x - 4 * s, 0.0f));
    }
  }
}

// A diagram number: 0 as `zero`, else rounded to hundredths.
std::string number_text(float value, std::string_view zero) {
  // The test is on the unrounded value: 0.001 goes to format_number, while negative zero counts as
  // 0.
  return value == 0 ? std::string(zero) : chrome::format_number(value);
}

// A text wider than max is centred as if it were max wide, so its cut form stays within its slot.
void centred(chrome::Frame& f, const std::string& text, float cx, float y, float max) {
  float size = 10.5f * f.s, t = std::fmin(f.c.measure(text, size), max);
  f.c.label(text, cx - t / 2, y, size, kDiagramText, max);
}

// Draws the boxes from the outside in, each over the one before. The steps are fixed and do not
// follow the real edge widths. At scale 1 and width 300 the margin box is 300 by 140, border 252
// by 99.2, padding 204 by 58.4 and content 156 by 17.6.
void paint_diagram(chrome::Frame& f, const BoxModel& bm, float left, float y, float width) {
  float s = f.s, x = left, w = width, h = 140 * s, size = 10.5f * s;
  // The edges are a reference into bm, in the order top, right, bottom, left.
  struct Layer {
    std::string_view name;
    const float (&edges)[4];
    uint32_t colour;
  };
  Layer layers[3] = {{"margin", bm.margin, kMarginColour}, {"border", bm.border, kBorderColour},
                     {"padding", bm.padding, kPaddingColour}};
  for (const Layer& layer : layers) {
    f.c.rect({x, y, w, h}, layer.colour);
    // The outline is one device pixel at any scale.
    f.c.rect({x, y, w, 1}, kOutline);
    f.c.rect({x, y + h - 1, w, 1}, kOutline);
    f.c.rect({x, y, 1, h}, kOutline);
    f.c.rect({x + w - 1, y, 1, h}, kOutline);
    f.c.label(layer.name, x + 4 * s, y + 11 * s, size, kDiagramText, 72 * s);
    centred(f, edge_text(layer.edges[0]), x + w / 2, y + 15 * s, 48 * s);
    centred(f, edge_text(layer.edges[2]), x + w / 2, y + h - 7 * s, 48 * s);
    float mid = y + h / 2 + 0.36f * size;
    centred(f, edge_text(layer.edges[3]), x + 12 * s, mid, 24 * s);
    centred(f, edge_text(layer.edges[1]), x + w - 12 * s, mid, 24 * s);
    x += 24 * s;
    y += 20.4f * s;
    w = std::fmax(w - 48 * s, 0.0f);
    h = std::fmax(h - 40.8f * s, 0.0f);
  }
  f.c.rect({x, y, w, h}, kContentColour);
  // The content size is the box less its borders, then less its paddings. A width of 200 with
  // borders of 1 and paddings of 10 gives 178. Each step stops at 0, so edges wider than the box
  // never show a negative size.
  float cw = std::fmax(std::fmax(bm.rect[2] - bm.border[3] - bm.border[1], 0.0f) - bm.padding[3] - bm.padding[1], 0.0f);
  float ch = std::fmax(std::fmax(bm.rect[3] - bm.border[0] - bm.border[2], 0.0f) - bm.padding[0] - bm.padding[2], 0.0f);
  std::string text = number_text(cw, "0") + " \u00d7 " + number_text(ch, "0");
  float t = f.c.measure(text, size);
  // The limit is at least the text's own width, so the size is shown in full even when the content
  // box is narrower; it then spills evenly over both sides.
  f.c.label(text, x + (w - t) / 2, y + h / 2 + 0.36f * size, size, kDiagramText, std::fmax(w, t + 1));
}

void heading(chrome::Frame& f, std::string_view text, float x, float y) {
  f.c.label(text, x, y, 11.5f * f.s, colours().muted, 400 * f.s, true);
}

// What the styles pane shows of the selected node, read under one borrow.
struct Selection {
  BoxModel box;
  std::optional<js::UsedBox> used;  // the used edges of the element's own box
  bool element = false;
  // Null when there are no styles yet or the node's id lies beyond the style table.
  css::SharedStyle style;
  std::optional<std::string> style_attribute;
};

// The box is that of the selected node itself, while style, used edges and style attribute come
// from the nearest element: the node, or its parent when, say, a text is selected. Gives nothing
// without a selection.
std::optional<Selection> read_selection(Browser& b, page::Page& page) {
  const ElementsPanel& ep = b.elements_panel;
  if (!ep.selected) return std::nullopt;
  auto doc = page.document->borrow();
  dom::NodeId node = *ep.selected;
  // The selection is a bare id that can outlast the node's place in the tree, so it is checked
  // before the node is read.
  if (!in_document(*doc, node)) return std::nullopt;
  Selection out;
  std::optional<dom::NodeId> measured;
  if (doc->node(node).data.is_element()) {
    measured = node;
  } else if (auto parent = doc->node(node).parent; parent && doc->node(*parent).data.is_element()) {
    measured = parent;
  }
  auto state = page.render->borrow();
  out.box = box_model(state->box_tree ? &*state->box_tree : nullptr, *doc, node, page.element_scroll);
  if (measured) {
    out.element = true;
    // The table is indexed by node id, hence the bounds check before the lookup.
    if (state->styles && *measured < state->styles->styles.size()) out.style = state->styles->styles[*measured];
    // Before the first layout there is no last viewport, and the initial one stands in.
    auto [vw, vh] = state->last_layout_viewport.value_or(state->initial_viewport);
    if (state->box_tree) {
      if (auto e = layout::used_edges(*state->box_tree, *measured, vw, vh)) {
        out.used = js::UsedBox{e->margin, e->padding, e->inset, e->cb_width, e->cb_height};
      }
    }
    // Copied into a string of its own, because the result is read after the borrows have ended.
    if (auto v = doc->element(*measured)->get_attribute("style")) out.style_attribute = std::string(*v);
  }
  return out;
}

// Lays the three sections out from top to bottom, each placed from the end of the one before. The
// scroll is taken off once, in hy, and everything below moves with it.
void paint_styles(chrome::Frame& f, const Geometry& g, page::Page* page) {
  Browser& b = f.b;
  ElementsPanel& ep = b.elements_panel;
  const Colours& k = colours();
  float s = g.s;
  ep.styles_scroll = std::fmax(ep.styles_scroll, 0.0f);
  f.c.clip_to({g.sx, g.top, g.sw, g.vh});
  f.c.rect({g.sx, g.top, g.sw, g.vh}, k.styles_bg);
  f.c.rect({g.sx, g.top, 1, g.vh}, k.divider);
  auto sel = page ? read_selection(b, *page) : std::nullopt;
  // Background and divider are already drawn, so without a selection the pane is empty but still
  // there.
  if (!sel) return;
  float left = g.sx + 14 * s, inner = g.sw - 28 * s;
  float hy = g.top + 10 * s - ep.styles_scroll * s + 14 * s;
  heading(f, "Box model", left, hy);
  if (sel->box.kind != 2) paint_diagram(f, sel->box, left, hy + 6 * s, std::fmin(inner, 300 * s));
  // The diagram's 150 units are reserved even when it is not drawn, so this heading does not jump
  // between nodes with and without a box. At scale 1 and no scroll it sits at top + 24 + 6 + 150 +
  // 14 = top + 194.
  float sy0 = hy + 6 * s + 150 * s + 14 * s;
  heading(f, "Styles", left, sy0);
  text::FaceId mono = b.text->ui_face(2, false);
  float size = 12 * s, y = sy0 + 6 * s, x = left;
  // With an indent the text starts a new line; without one it goes on where the last text ended.
  // That is how a value follows its name. The step down comes first, so y begins one line above
  // the first baseline.
  auto line = [&](const std::string& text, uint32_t colour, std::optional<float> indent) {
    if (indent) {
      y += 20 * s;
      x = left + *indent * s;
    }
    x += text::draw_text(f.c, *b.text, mono, text, x, y, size, colour, std::fmax(left + inner - x, 0.0f));
  };
  line("element.style {", k.style_line, 0.0f);
  if (sel->style_attribute) {
    // A style attribute of megabytes shows its first declarations only.
    auto shown = std::string_view(*sel->style_attribute).substr(0, 20000);
    for (const auto& [name, value] : inline_declarations(shown)) {
      line(display_text(name, 100) + ": ", k.attr_name, 12.0f);
      line(display_text(value, 200) + ";", k.attr_value, std::nullopt);
    }
  }
  line("}", k.style_line, 0.0f);
  // Starts from the last line drawn, so the section moves down with the number of declarations.
  float cy0 = y + 0.6f * 20 * s + 14 * s;
  heading(f, "Computed", left, cy0);
  if (!sel->style) return;
  std::optional<js::LayoutRect> rect;
  // A node of kind 2 gets no rectangle, under the same test that leaves out its diagram.
  if (sel->box.kind != 2) rect = js::LayoutRect{sel->box.rect[0], sel->box.rect[1], sel->box.rect[2], sel->box.rect[3]};
  auto rows = computed_rows(*sel->style, css::initial_style(), rect, sel->used);
  for (size_t i = 0; i < rows.size(); ++i) {
    float base = cy0 + 6 * s + 20 * s * float(i + 1);
    // Rows more than a line above the pane are skipped, and the first one as far below it ends the
    // loop.
    if (base < g.top - 20 * s) continue;
    if (base > g.top + g.vh + 20 * s) break;
    text::draw_text(f.c, *b.text, mono, rows[i].first, left, base, size, k.attr_name, inner / 2);
    text::draw_text(f.c, *b.text, mono, display_text(rows[i].second, 200), left + inner / 2, base, size, k.style_line,
                    inner / 2);
  }
}

}  // namespace

std::string edge_text(float value) { return number_text(value, "\u2013"); }

// The first colon of a piece ends the name, so later ones stay in the value: "Color: Red; ;a:b:c"
// gives (color, Red) and (a, b:c).
std::vector<std::pair<std::string, std::string>> inline_declarations(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  // The last piece ends at the text's size, which puts start one past it and ends the loop. An
  // empty text is read as one empty piece and gives no declarations.
  while (start <= text.size()) {
    size_t end = std::min(text.find(';', start), text.size());
    std::string_view piece = text.substr(start, end - start);
    if (size_t colon = piece.find(':'); colon != std::string_view::npos) {
      std::string name(base::trim_unicode_white_space(piece.substr(0, colon)));
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      out.emplace_back(std::move(name), std::string(base::trim_unicode_white_space(piece.substr(colon + 1))));
    }
    start = end + 1;
  }
  return out;
}

// Both styles are serialised with the same rect and used edges, so a row differs only through the
// style. Width and height may come out equal for that reason, and are therefore kept without
// regard to the comparison. Properties that do not serialise are left out.
std::vector<std::pair<std::string, std::string>> computed_rows(const css::ComputedStyle& style,
                                                               const css::ComputedStyle& initial,
                                                               const std::optional<js::LayoutRect>& rect,
                                                               const std::optional<js::UsedBox>& used) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::string_view name : kComputed) {
    auto v = js::serialize_computed_value(style, rect, name, used);
    if (!v) continue;
    auto i = js::serialize_computed_value(initial, rect, name, used);
    bool always = name == "width" || name == "height" || name == "display";
    if (!i || *i != *v || always) out.emplace_back(std::string(name), std::move(*v));
  }
  return out;
}

// Both panes set their own clip on the surface, so the caller's is saved and put back.
void paint(Browser& b, float top) {
  chrome::Frame f(b, chrome::Instant::clock::now());
  Geometry g = geometry(b, top);
  raster::ClipRect saved = b.surface.clip;
  browser::Tab* tab = b.active();
  // The page is passed on only if it holds a document, which lets the panes use page->document
  // without a check.
  page::Page* page = tab && tab->page && tab->page->document ? tab->page.get() : nullptr;
  paint_tree(f, g, page);
  paint_styles(f, g, page);
  b.surface.clip = saved;
}

}  // namespace elements
