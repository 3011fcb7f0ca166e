// Text in the tree walk: the document seen as a text tree, the per-render
// layout cache with the shared character budget, and painting the runs.
#include "base/fatal.h"
#include "svg/render.h"
#include "svg/text.h"

namespace svg {

namespace {

// Connects the document to the text layout code and paints the result. An adapter answers the
// layout's questions from document nodes, layout_text builds each layout once per context and
// caches it, and render_text paints its runs in order with their own styles. The cache, the path
// lines and the character budget all live in the RenderContext, so the texts of one render share
// them.
class DocumentTextTree final : public text::TextTree {
 public:
  explicit DocumentTextTree(const Document& doc) : doc_(doc) {}

  Kind kind(NodeId n) const override {
    switch (doc_.node(n).kind) {
      case NodeKind::Text: return Text;
      case NodeKind::Tspan: return Tspan;
      case NodeKind::TextPath: return TextPath;
      case NodeKind::Group: return Group;
      case NodeKind::Shape: return Shape;
      case NodeKind::CharData: return CharData;
      default: return Other;
    }
  }
  std::span<const NodeId> children(NodeId n) const override { return doc_.node(n).children; }
  std::string_view chars(NodeId n) const override { return doc_.node(n).text; }
  bool display_none(NodeId n) const override { return doc_.node(n).style.display_none; }
  const std::string* attribute(NodeId n, std::string_view name) const override {
    return doc_.attribute(n, name);
  }
  text::ElementText text_values(NodeId n) const override {
    const Node& node = doc_.node(n);
    text::ElementText v;
    // A node without a text style keeps the defaults of ElementText; alignment and shift are set
    // below for every node.
    if (const TextStyle* s = node.text_style.get()) {
      if (s->family) v.family = *s->family;
      v.font_size = s->size;
      v.letter_spacing = s->letter_spacing;
      v.word_spacing = s->word_spacing;
      v.weight = s->weight;
      v.font_style = s->italic;
      v.preserve_spaces = s->preserve != 0;
      v.anchor = s->anchor;
      v.dominant_baseline = s->baseline;
    }
    v.alignment_baseline = node.style.alignment_baseline;
    static constexpr text::ElementText::Shift kShifts[] = {
        text::ElementText::Length, text::ElementText::Factor, text::ElementText::Sub,
        text::ElementText::Super};
    int8_t k = node.style.baseline_shift_kind;
    // Kinds 0 to 3 index the table; anything else, including negative values, means no shift.
    v.baseline_shift = k >= 0 && k < 4 ? kShifts[k] : text::ElementText::NoShift;
    v.shift_value = node.style.baseline_shift;
    return v;
  }
  std::pair<float, float> viewport(NodeId n) const override {
    const Node& node = doc_.node(n);
    return {node.viewport_w, node.viewport_h};
  }
  std::optional<NodeId> lookup(std::string_view id) const override { return doc_.lookup(id); }
  const Path* shape_path(NodeId n) const override {
    const Node& node = doc_.node(n);
    return node.kind == NodeKind::Shape && node.path ? &*node.path : nullptr;
  }
  Transform transform(NodeId n) const override { return doc_.node(n).transform; }

 private:
  const Document& doc_;
};

}  // namespace

std::shared_ptr<const text::TextLayout> layout_text(RenderContext& cx, NodeId node) {
  if (!cx.text) return nullptr;
  // The flag stays set while build_layout runs, so a provider that calls back into layout with the
  // same context stops here instead of changing the cache and budget midway.
  if (cx.text_layouts_busy) base::fatal("text layout cache used while in use");
  // A cached layout costs no budget again. The key is the node alone, so a layout must not depend
  // on the transform or style a caller paints with.
  if (auto it = cx.text_layouts.find(node); it != cx.text_layouts.end()) return it->second;
  cx.text_layouts_busy = true;
  DocumentTextTree tree(cx.doc);
  auto layout = text::build_layout(tree, node, *cx.text, cx.text_budget, &cx.text_path_lines);
  cx.text_layouts[node] = layout;
  cx.text_layouts_busy = false;
  return layout;
}

Style run_style(const RenderContext& cx, const Style& text_style, const text::TextRun& run) {
  Style s = text_style;
  // The chain runs from outermost to innermost, so inner elements inherit from, and override,
  // those around them.
  for (NodeId e : run.chain) s = Style::inherit(s, cx.doc.node(e));
  return s;
}

void render_text(RenderContext& cx, std::span<uint32_t> pixels, NodeId node, const Style& style,
                 const Transform& transform, float opacity, const raster::ClipMask* clip) {
  auto layout = layout_text(cx, node);
  if (!layout) return;
  const Node& n = cx.doc.node(node);
  for (const text::TextRun& run : layout->runs) {
    Style s = run_style(cx, style, run);
    // Checked per run, not for the whole text, so a visible child of a hidden element is still
    // painted.
    if (s.visibility != 1) continue;
    // Every run gets the bounds of the whole text, not its own.
    ShapeDesc desc{&run.path, n.viewport_w, n.viewport_h, layout->bounds, n.style.non_scaling_stroke};
    paint_shape(cx, pixels, desc, s, transform, opacity, clip);
  }
}

}  // namespace svg
