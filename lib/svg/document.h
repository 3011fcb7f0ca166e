// SVG documents: the parsed element tree with every element's declared
// presentation, geometry and transform, sniffing, and the size queries an
// embedder asks before rendering.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"
#include "svg/geom.h"
#include "svg/path.h"
#include "svg/xml.h"

namespace svg {

enum class NodeKind : uint8_t {
  Svg = 0,
  Group = 1,  // g, a
  Switch = 2,
  Use = 3,
  Shape = 4,  // path, rect, line, circle, ellipse, polygon, polyline
  Defs = 5,
  Symbol = 6,
  LinearGradient = 7,
  RadialGradient = 8,
  Stop = 9,
  ClipPath = 10,
  Mask = 11,
  Text = 12,
  Tspan = 13,
  TextPath = 14,
  CharData = 15,  // "#text"
  Other = 16,
  Image = 17,
  ForeignObject = 18,
};

NodeKind kind_of(std::string_view name);

// The computed font and text properties of an element, shared between
// elements with equal values.
struct TextStyle {
  std::shared_ptr<const std::string> family;
  float size = 16, letter_spacing = 0, word_spacing = 0;
  uint16_t weight = 400;
  uint8_t italic = 0, preserve = 0, anchor = 0, baseline = 0;
};

// A fill or stroke as declared.
struct DeclaredPaint {
  enum Tag : int8_t { NotDeclared = -1, MissingRef = 0, Ref = 1, None = 2, Color = 3, Current = 4 };
  enum Fallback : uint8_t { NoFallback = 0, FallbackNone = 1, FallbackColor = 2, FallbackCurrent = 3 };
  Tag tag = NotDeclared;
  uint32_t color = 0;  // Color: straight 0xAARRGGBB
  NodeId target = 0;   // Ref
  Fallback fallback = NoFallback;
  uint32_t fallback_color = 0;
};

// A length-like text property: absolute, a factor of a reference size, or
// not declared.
struct ScaledValue {
  enum Kind : uint8_t { Absolute = 0, Factor = 1, NotDeclared = 2 };
  Kind kind = NotDeclared;
  float value = 0;
};

// Which parts of a shape or text take pointer events: visiblePainted (also
// auto), visibleFill, visibleStroke, visible, painted, fill, stroke, all,
// none, bounding-box.
enum PointerEvents : uint8_t {
  kVisiblePainted = 0, kVisibleFill, kVisibleStroke, kVisible, kPainted, kFill, kStroke, kAll, kNone, kBoundingBox
};

inline constexpr uint8_t kUnset = 255;  // byte codes not declared
inline constexpr uint8_t kUnset2 = 2;   // two-valued codes not declared

// One slot per supported property; every slot starts not declared.
struct DeclaredStyle {
  std::optional<NodeId> clip_path, mask;
  DeclaredPaint fill, stroke;
  std::optional<float> fill_opacity, stroke_opacity, opacity, stop_opacity;
  std::optional<float> stroke_width, stroke_miterlimit, stroke_dashoffset;
  std::optional<uint32_t> color;
  uint8_t stop_color_tag = 2;  // 0 colour, 1 currentColor, 2 not declared
  uint32_t stop_color = 0;
  ScaledValue font_size, letter_spacing, word_spacing;
  int8_t baseline_shift_kind = -1;  // 0 length, 1 factor, 2 sub, 3 super
  float baseline_shift = 0;
  std::shared_ptr<const std::string> font_family;
  uint16_t font_weight_kind = 0xFFFF;  // 0 value, 1 bolder, 2 lighter
  uint16_t font_weight = 0;
  uint8_t font_style = kUnset2;  // 0 normal, 1 italic
  uint8_t preserve = kUnset2;
  uint8_t text_anchor = kUnset, dominant_baseline = kUnset, alignment_baseline = kUnset;
  // Absent: not declared; an empty list: declared none.
  std::optional<std::shared_ptr<const std::vector<float>>> dasharray;
  std::optional<Transform> transform;
  bool display_none = false, non_scaling_stroke = false;
  uint8_t fill_rule = kUnset2, clip_rule = kUnset2, visibility = kUnset2;
  uint8_t linecap = kUnset, linejoin = kUnset;
  uint8_t pointer_events = kUnset;  // a PointerEvents code
};

// The record of one node; its index in the document is its id.
struct Node {
  NodeKind kind = NodeKind::Other;
  std::string name;       // the element's name ("#text" for character data)
  Attributes attributes;  // "xlink:href" is stored as "href"
  std::vector<NodeId> children;
  std::string text;  // character data
  DeclaredStyle style;
  std::optional<Path> path;  // shapes
  Transform transform;
  float viewport_w = 0, viewport_h = 0;  // percentage bases of its lengths
  std::shared_ptr<const TextStyle> text_style;
  size_t offset = 0;  // where its start tag begins in the parsed text (an edit's: in its markup)
  NodeId parent = 0;
  // Moves on when an edit changes the record or one below it, so that what
  // is worked out from a node (a path's box, a text's layout) can be kept
  // while it stays.
  uint32_t revision = 0;
};

using IdMap = std::unordered_map<std::string, NodeId>;

class TextProvider;
class PictureSource;
struct Pixmap;
struct Rule;

// Absolute root width and height, each present when it is not a percentage
// and reads as a positive length.
struct ExplicitSize {
  std::optional<float> width, height;
  bool any() const { return width || height; }
};

class Document {
 public:
  // Parses SVG text. `size` replaces the root's width and height; `source`
  // is kept instead of a copy of `text` when the document needs one.
  static base::Result<Document> parse(std::string_view text,
                                      std::optional<std::pair<float, float>> size = std::nullopt,
                                      std::shared_ptr<const std::string> source = nullptr);

  const Node& node(NodeId id) const;
  size_t size() const { return nodes_.size(); }
  NodeId root() const { return root_; }
  std::optional<NodeId> lookup(std::string_view id) const;
  const std::string* attribute(NodeId id, std::string_view name) const;
  uint64_t serial() const { return serial_; }
  // The whole input text, kept only when the root has no valid viewBox and
  // no edit changed the document since.
  const std::shared_ptr<const std::string>& source() const { return source_; }
  const IdMap& ids() const { return ids_; }

  std::optional<ViewBox> view_box() const;
  std::optional<std::pair<float, float>> intrinsic_size() const;
  ExplicitSize explicit_size() const;
  // viewBox width / height when the root has a valid viewBox.
  std::optional<float> intrinsic_ratio() const;
  // Whether a foreignObject element is anywhere in the tree: HTML content,
  // which a picture of another origin's markup could show.
  bool holds_foreign_object() const;
  // The href (as written) of every image element, in tree order, each once.
  std::vector<std::string> image_hrefs() const;
  // The foreignObject elements in tree order.
  std::vector<NodeId> foreign_objects() const;
  // Pictures the document carries for its image elements (an SVG
  // picture's own data: URL images), drawn where a render is given none.
  // Their source answers from what it decoded before it came here: renders
  // on several threads may share it.
  void carry_pictures(std::shared_ptr<PictureSource> pictures) { pictures_ = std::move(pictures); }

  // The map from user units into a viewport of fit_w × fit_h: the viewBox
  // (else the intrinsic size) fitted as preserveAspectRatio says; absent
  // without either, when user units are the viewport's own.
  std::optional<Transform> fit_transform(float fit_w, float fit_h) const;

  // Draws the document into a transparent width × height pixmap; currentColor
  // is `current_color` (straight 0xAARRGGBB); image elements draw what
  // `pictures` has for them. Empty for a zero size or more than 67,108,864
  // pixels.
  Pixmap render(uint32_t width, uint32_t height, uint32_t current_color,
                TextProvider* text, PictureSource* pictures = nullptr) const;
  // The same with the viewBox fitted into a viewport of fit_w × fit_h (a
  // drawn size with its fractions) and that viewport stretched over the
  // width × height pixels, as a picture resampled to them would be.
  Pixmap render_fitted(uint32_t width, uint32_t height, float fit_w, float fit_h, uint32_t current_color,
                       TextProvider* text, PictureSource* pictures = nullptr) const;
  // Draws the document into a width × height pixmap with its user units
  // scaled by sx across and sy down, in place of the viewport transform: how
  // a picture without a viewBox is drawn at a size other than its own, each
  // side stretched apart like any other image.
  Pixmap render_scaled(uint32_t width, uint32_t height, float sx, float sy, uint32_t current_color,
                       TextProvider* text, PictureSource* pictures = nullptr) const;

  // Edits that keep a document in step with markup that changes a piece at
  // a time (an inline svg element of a page): each leaves the records as a
  // parse of the edited markup would make them, with a new serial, or
  // answers false having changed nothing where only a parse of the whole
  // can (an edit of the root or of a style sheet; one that adds or drops an
  // element with an id, which others may refer to). Not editable: a
  // document whose selector matching ran out of its budget.
  bool editable() const { return editable_; }
  // Gives element `id` the name and attributes of `start_tag`, the markup
  // of one start tag; the elements below it are built again as far as what
  // they inherit from it (text properties, the viewport) or the rules that
  // match them changed. A new id (or none) moves the id's references: what
  // refers to the old id or the new one by url() is built again.
  bool set_start_tag(NodeId id, std::string_view start_tag);
  // Reads `markup` (one element and what it holds) and puts it among the
  // children of `parent` before its `index`th child; answers the new
  // element's id. Its nodes take consecutive ids in the order of their
  // start tags.
  std::optional<NodeId> insert_markup(NodeId parent, size_t index, std::string_view markup);
  // Puts `markup` in place of the `index`th child of `parent` and its
  // subtree, which may hold elements with ids when the new one holds the
  // same (each once): what referred to the old ones refers to the new.
  std::optional<NodeId> replace_child(NodeId parent, size_t index, std::string_view markup);
  // Takes the `index`th child of `parent`, with its subtree, out of the
  // drawing.
  bool remove_child(NodeId parent, size_t index);
  // The records no longer in the drawing, which edits leave behind.
  size_t dropped() const { return dropped_; }
  // The part of the drawing, in the root's user units, that the edits
  // since the document had serial `since` may have changed (an empty box:
  // none); absent when it is not known or may be anywhere (an edit of what
  // other elements refer to or instance, of text, of a nested viewport).
  std::optional<Box> damage_since(uint64_t since) const;
  // Draws again the part of `pixels`, a picture render(width, height, ...)
  // made of the document when its serial was `since`, that the edits since
  // may have changed, leaving them as a render of the document now would.
  // False, with the pixels to be made again whole, where that part is not
  // known or the redraw ran out of its budget.
  bool redraw(std::span<uint32_t> pixels, uint32_t width, uint32_t height, uint64_t since,
              uint32_t current_color, TextProvider* text, PictureSource* pictures = nullptr) const;

 private:
  std::vector<Node> nodes_;
  IdMap ids_;
  NodeId root_ = 0;
  std::shared_ptr<const std::string> source_;
  std::shared_ptr<PictureSource> pictures_;
  // The rules of the document's style sheets; `rules_reach_below_` when a
  // selector looks at ancestors, so that an element's change may change
  // what matches below it.
  std::shared_ptr<const std::vector<Rule>> rules_;
  bool rules_reach_below_ = false;
  uint64_t serial_ = 0;
  bool editable_ = false;
  size_t dropped_ = 0;
  // What the last edits changed, oldest first: the serials before and after
  // each and the boxes of the drawing it changed (none: anywhere).
  using Boxes = std::optional<std::vector<Box>>;
  struct Damage {
    uint64_t before = 0, after = 0;
    Boxes area;
  };
  std::vector<Damage> damage_;

  // The part of the drawing the subtree at `top` draws into, in the root's
  // user units; absent where that is not known from its records alone.
  std::optional<Box> drawn_area(NodeId top) const;
  // Notes that the edits since serial `before` changed `area`.
  void damaged(uint64_t before, Boxes area);
  // The boxes the edits since serial `since` changed, those that overlap
  // made one; none when not known.
  Boxes damage_parts(uint64_t since) const;

  // What selectors see of `parent` and its ancestors: the parse-time nodes
  // from the root down to it, after the document node (only that without
  // rules). An element built below it takes the next index.
  std::vector<XmlNode> ancestors(NodeId parent) const;
  // The first element in tree order with id `name`, if any.
  std::optional<NodeId> first_with_id(std::string_view name) const;
  // Brings the id map in step after element `id` went from id `was` to
  // `now`, and builds again what refers to either by url(); answers the
  // part of the drawing those draw into (absent: not known).
  Boxes ids_moved(NodeId id, const std::string& was, const std::string& now);

  // Builds the record of `id` again from `x` (its name and attributes)
  // inside a viewport of w × h; answers whether what its children take
  // from it changed.
  bool record_again(NodeId id, XmlNode x, float w, float h);
  void record_below(NodeId id);
  // Builds the parsed markup's element under `parent` into new records,
  // not yet among its children; answers the element's id.
  std::optional<NodeId> append_fragment(NodeId parent, std::vector<XmlNode>& xml);
  // Marks `id` and its ancestors changed, and the document edited.
  void touched(NodeId id);

  Pixmap draw(uint32_t width, uint32_t height, const Transform& t, uint32_t current_color,
              TextProvider* text, PictureSource* pictures) const;
};

// Whether the bytes look like an SVG document (the first 8192 bytes only).
bool sniff(std::string_view bytes);

// Fills the records of the nodes reachable from `root` from the parse-time
// nodes: kinds, declared styles (attributes, then matching rules, then the
// style attribute), transforms, shape paths, viewports and text styles.
// Answers false when selector matching ran out of its budget on the way.
bool build_nodes(const std::vector<XmlNode>& xml, const std::vector<Rule>& rules, const IdMap& ids,
                 std::vector<Node>& out, NodeId root, float width, float height,
                 std::shared_ptr<const TextStyle> root_text);
// The percentage bases the element `n`, inside a viewport of w × h, gives
// its children: an svg's or symbol's own viewBox or size, else w × h.
std::pair<float, float> child_viewport(const Node& n, float w, float h);

// Basic shapes as paths.
Path points_path(std::string_view points, bool closed);
Path ellipse_path(float cx, float cy, float rx, float ry);
Path rect_path(float x, float y, float w, float h, float rx, float ry);
void clamp_rect_radii(float w, float h, float& rx, float& ry);

}  // namespace svg
