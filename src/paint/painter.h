// The paint pass: walks a laid-out box tree and draws it into a raster Surface
// (stacking order, transforms, clip and mask layers, box decorations, content).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "css/color.h"
#include "dom/dom.h"
#include "layout/layout.h"
#include "raster/image_cache.h"
#include "raster/surface.h"
#include "text/context.h"

namespace css {
struct ComputedStyle;
struct Gradient;
}  // namespace css

namespace paint {

using dom::NodeId;
using layout::LayoutBox;

// Page resources the pass reads. The documents and player states of SVG and
// media elements are owned by their subsystems; the pass only passes them on.
struct SvgEntry;
// A media element's player as the page keeps it for painting: the current
// frame, and one slot holding it resampled to the size last drawn.
struct MediaEntry {
  std::shared_ptr<const image::Image> frame;
  uint64_t frame_serial = 0;  // changes whenever `frame` is replaced
  struct Scaled {
    uint64_t serial = 0;
    uint32_t width = 0, height = 0;
    std::shared_ptr<const image::Image> image;
  } scaled;
  double current_time = 0;
  double duration = 0;  // NaN or 0 while unknown
  bool paused = true, muted = false, fullscreen = false;
  uint64_t frames_drawn = 0;  // distinct frames painted, for the headless statistics
};
struct CanvasSnapshot {
  uint64_t version = 0;
  raster::ImagePtr image;
};
using Images = std::unordered_map<std::string, raster::ImagePtr>;
// The documents of the images that are SVG pictures, by URL like `Images`.
using SvgImages = std::unordered_map<std::string, std::shared_ptr<const svg::Document>>;
using FormValues = std::unordered_map<NodeId, std::string>;
using ScrollOffsets = layout::ScrollOffsets;
using SvgDocuments = std::unordered_map<NodeId, std::shared_ptr<const SvgEntry>>;
using ImageSizes = std::unordered_map<std::string, std::pair<uint32_t, uint32_t>>;
using Canvases = std::unordered_map<NodeId, CanvasSnapshot>;
using MediaFrames = std::unordered_map<NodeId, std::shared_ptr<MediaEntry>>;

// Paints the child frame of element `node` at device (x, y) and `scale`;
// true when a child frame belongs to that element.
using PaintFrame = std::function<bool(uint32_t node, raster::Surface& surface,
                                      raster::ScaledImageCache& cache, float x, float y,
                                      float scale)>;

// Empty resources and a frame painter that finds no frame: what a pass sees
// for whatever its caller does not supply.
const Images& no_images();
const SvgImages& no_svg_images();
const FormValues& no_form_values();
const ScrollOffsets& no_scroll_offsets();
const SvgDocuments& no_svg_documents();
const ImageSizes& no_image_sizes();
const Canvases& no_canvases();
const MediaFrames& no_media_frames();
const PaintFrame& no_frames();

struct Point {
  float x = 0, y = 0;
};

// The selection of the focused text field, in UTF-16 code units of its
// value as scripts count them: the caret is at `focus`, the selection runs
// from `anchor` to it.
struct FieldSelection {
  uint32_t anchor = 0, focus = 0;
};

// What selected text is overlaid with, in the page and in its fields (0xAARRGGBB).
inline constexpr uint32_t kSelectedTextColour = 0x5a7fb3ff;

// How far past its rectangles a box's own painting may reach, in CSS px:
// outer shadows, the outline, a blur, and glyphs standing out of their lines.
float ink_outset(const css::ComputedStyle& s);

// Whether the style names a border image (a picture or a gradient), and how
// far its outset reaches past the border box, in CSS px.
bool has_border_image(const css::ComputedStyle& s);
float border_image_outset(const css::ComputedStyle& s);

// What culling by overflow rectangles must know about a tree. Those
// rectangles hold the boxes' rectangles and lines, not the ink reaching past
// them, so a box is culled only when it is farther than `reach` (the largest
// ink_outset in the tree) from the clip. The boxes in `uncullable` are never
// culled by their rectangles: those holding a fixed box somewhere below them
// (their rectangles mix its place in the viewport into the scrolled page's
// coordinates) or a sticky one (which a scroll may shift out of them) or an absolutely positioned box that an overflow clip between
// it and its containing block does not cut (their rectangles leave out its
// place), and such absolutely positioned boxes themselves (culled only
// against their containing block's clip). A tree without a box of negative
// z-index has no stacking context that paints such a box below its flow: its
// contexts are painted without looking for one.
using BoxSet = std::unordered_set<const LayoutBox*>;

// The children of a box that has many, summed up so that a paint finds those
// near its clip without visiting the others: a binary tree over them, each
// node holding, for the children it covers, the least top, the greatest top
// and the greatest height of their overflow rectangles, and whether all of
// them are plain (culled by their own overflow rectangle before anything of
// them is painted; see painter.cpp). Leaves past the last child cover none.
struct ChildRanges {
  struct Range {
    float min_y = 0, max_y = 0, max_h = 0;
    bool plain = false;
  };
  size_t leaves = 0;          // a power of two: leaf i is node leaves + i
  std::vector<Range> nodes;   // node 1 is the root; node k covers nodes 2k and 2k + 1
};

struct CullFacts {
  BoxSet uncullable;
  float reach = 0;
  bool negative_z = false;  // some box of the tree has a negative z-index
  // The boxes with many children, and what their children cover.
  std::unordered_map<const LayoutBox*, ChildRanges> many_children;
  // The inline boxes with many lines, none holding an atomic box, whose
  // lines' tops never go up from one line to the next: their tallest line.
  std::unordered_map<const LayoutBox*, float> stacked_lines;
  // The stacking contexts other than the root's that hold a box with a
  // blend mode in their own context: each is painted as a group of its
  // own for those boxes to blend within.
  BoxSet blend_groups;
  // The translucent boxes (groups_opacity): how far past their overflow
  // rectangles they and the boxes below them may paint, as `reach` for
  // their subtree alone (glyphs counted only where text is).
  std::unordered_map<const LayoutBox*, float> group_reach;
};
CullFacts cull_facts(const LayoutBox& root);

// Where a transformed box's layer lands, in the same CSS px as its
// rectangles: its border box and overflow through its matrix. Empty for a
// box that paints nothing (a flat matrix); nothing when it is not finite.
std::optional<layout::Rect> transformed_extent(const LayoutBox& box);

// Where a deferred box lies in tree order among the boxes of its context:
// its count among the boxes met in the same place (the context's own flow,
// or the deferred box that was painting), after the place of that box. The
// boxes met inside a deferred box share its place, so a place takes the
// same room however deep the box lies.
struct PaintOrder {
  std::shared_ptr<const PaintOrder> parent;  // none in the context's own flow
  uint32_t index = 0;
  uint32_t depth = 1;  // places up to the context's flow, this one included
};
// Whether place `a` comes before place `b` in tree order (none: the start).
bool earlier(const PaintOrder* a, const PaintOrder* b);

// Where a positioned box paints from when it is met, instead of the state in
// force there: a fixed box is clipped and placed only as the page's viewport
// is, an absolutely positioned one as the content of its containing block
// (its nearest positioned ancestor) is, so the overflow clips and scroll
// offsets of boxes between them and their containing block neither cut nor
// move them. Each is kept with the surface it was taken on; on another
// surface (a layer) the state in force holds, as it does for every other box.
struct ContainingBlock {
  const raster::Surface* surface = nullptr;
  raster::ClipRect clip{};
  Point offset{};
};

// A box met inside a stacking context and painted later, with the state in
// force where it was met. `order` places it in tree order among the boxes of
// its context: boxes met while a deferred box paints come under its place,
// so they sort right after it.
struct DeferredPaint {
  const LayoutBox* box = nullptr;
  raster::ClipRect clip;
  int32_t z = 0;
  float opacity = 1;
  Point offset;
  bool fixed = false;
  std::shared_ptr<const PaintOrder> order{};
  ContainingBlock absolute_block{};  // for the absolutely positioned boxes inside it
  ContainingBlock fixed_block{};     // and for the fixed ones
  bool fixed_contained = false;
};

// The boxes of one stacking context that paint above or below its flow, and
// the positioned boxes with z-index auto or 0 that paint after all of its
// in-flow content, in tree order.
struct StackingLists {
  std::vector<DeferredPaint> positive;
  std::vector<DeferredPaint> negative;
  std::vector<DeferredPaint> level;
  const LayoutBox* canvas_box = nullptr;
  bool negative_pass = false;
  // Set while the later phases of a flow paint: the boxes they meet that
  // go to these lists were put there when the flow was first walked.
  bool filled = false;
  // The place of the deferred box being painted, and how many boxes were met inside it.
  std::shared_ptr<const PaintOrder> order_prefix{};
  uint32_t met = 0;
};

// What one (pseudo) stacking context's flow paints after the backgrounds
// and borders of its blocks, each with the state in force where it was met:
// the floats, then the inline content (a block's marker, replaced content
// and lines, its atomic inline boxes and flex or grid items, painted whole,
// and a scroll container's thumb), then the outlines.
struct FlowEntry {
  enum Part : uint8_t { Whole, Content, Scrollbar, Outline } part;
  DeferredPaint at;
};
struct FlowPhases {
  std::vector<FlowEntry> floats, content, outlines;
};

// A colour as 0xAARRGGBB with its alpha multiplied by `opacity` and truncated
// (negative as 0).
uint32_t colour_with_opacity(css::Color colour, float opacity);

// A radius grown (d > 0) or shrunk (d < 0) by d, as shadows and outlines do:
// square corners stay square and small radii grow smoothly.
raster::Radii adjust_radius(const raster::Radii& radii, float d);

// Device width of a border side: 0 for none, else at least one device pixel.
float device_border_width(float css_width, float scale);

// The state of one paint pass over a box tree.
struct Painter {
  std::optional<NodeId> hovered_link{};
  uint32_t focused_node = 0;
  uint8_t caret = 2;  // bit 0: caret shown in this repaint; 2: no caret
  // The focused field's selection; none puts the caret at the end of its value.
  std::optional<FieldSelection> field_selection{};
  raster::Surface* surface = nullptr;
  text::TextContext* text = nullptr;
  const Images& images = no_images();
  const SvgImages& svg_images = no_svg_images();
  raster::ScaledImageCache* scaled_images = nullptr;
  const FormValues& form_values = no_form_values();
  const ScrollOffsets& scroll_offsets = no_scroll_offsets();
  const SvgDocuments& svg_documents = no_svg_documents();
  const ImageSizes& image_sizes = no_image_sizes();
  const Canvases& canvases = no_canvases();
  const MediaFrames& media_frames = no_media_frames();
  raster::ClipRect clip{};
  // The clip of the boxes fixed to the viewport when it is not `clip`: a
  // printed sheet shows them over its whole content area while its slice
  // of the document keeps to its part; an empty one leaves them out.
  std::optional<raster::ClipRect> fixed_clip{};
  const PaintFrame& paint_frame = no_frames();
  float scale = 1;
  Point scroll{};
  Point origin{};
  Point offset{};
  // Bytes of layers alive across nested transformed and masked boxes; a layer
  // that would pass it is refused and its box paints without it.
  raster::LayerBudget layer_budget = raster::LayerBudget();
  // Layers being painted into, one inside the other. Each level paints its
  // content twice (over black and over white), so the depth is bounded too.
  static constexpr uint32_t kMaxLayerDepth = 6;
  uint32_t layer_depth = 0;
  // cull_facts of the tree painted, when the caller keeps them; else paint() finds them.
  const CullFacts* cull = nullptr;
  CullFacts found_cull{};
  // Where fixed and absolutely positioned boxes met now paint from, and
  // whether a box around them contains the fixed ones (layout's
  // contains_fixed): they then scroll with it instead of staying with the
  // viewport.
  ContainingBlock fixed_block{}, absolute_block{};
  bool fixed_contained = false;
  // Whether a box paints in viewport coordinates: inside a fixed box, or a
  // fixed box itself whose containing block is the viewport.
  bool fixed_flag(bool fixed, const css::ComputedStyle& s) const;
  // How far the sticky boxes are shifted at the scroll position painted;
  // none: they paint where layout put them.
  const layout::StickyShifts* sticky = nullptr;
  // The sticky box whose shift dispatch applied, so that its own paint_box
  // does not apply it again.
  const LayoutBox* stuck = nullptr;

  // --- entry and dispatch ---
  void paint(const LayoutBox& root);
  // Paints a box as the root of a tree of its own whose backgrounds stay
  // its boxes' (no canvas takes them): a foreignObject's HTML content.
  void paint_detached(const LayoutBox& top);
  void paint_child(const LayoutBox& box, bool fixed, float opacity);
  void paint_deferred(std::vector<DeferredPaint> list);
  // Paints the context's positioned boxes with z-index auto or 0, each
  // followed by those met inside it.
  void paint_level(StackingLists& lists);
  void dispatch(const LayoutBox& box, bool fixed, float opacity, const LayoutBox* canvas_box);
  void dispatch_unshifted(const LayoutBox& box, bool fixed, float opacity, const LayoutBox* canvas_box);

  // The shift of a sticky box at the scroll position painted; none for any
  // other box and a sticky box that does not move.
  std::optional<Point> sticky_shift(const LayoutBox& box) const;

  // --- mapping from CSS px to device px ---
  Point map_point(float x, float y, bool fixed) const;
  // Device position (unrounded) and size (CSS size x scale) of a CSS rectangle.
  layout::Rect device_rect(const layout::Rect& rect, bool fixed) const;
  // Whether paint_box culls, above or below the clip, every box whose
  // overflow rectangle's top lies between `min_y` and `max_y` and whose
  // height is at most `max_h`: the same sums, at the extremes.
  bool culled_in_y(float min_y, float max_y, float max_h, bool fixed) const;

  // --- stacking contexts and boxes ---
  void paint_plain(const LayoutBox& box, bool fixed, float opacity, const LayoutBox* canvas_box);
  // Paints a box and its flow: every block's decorations in tree order,
  // then the phases the walk gathered.
  void paint_box(const LayoutBox& box, bool fixed, float opacity, StackingLists& lists,
                 bool is_root, bool in_flex_or_grid);
  // Walks a box and its in-flow descendants: paints their decorations,
  // hands boxes on to `lists` and gathers the later parts into `phases`;
  // without phases it paints nothing and only hands boxes on.
  void walk_flow(const LayoutBox& box, bool fixed, float opacity, StackingLists& lists, FlowPhases* phases,
                 bool is_root, bool in_flex_or_grid);
  void paint_phases(FlowPhases& phases, StackingLists& lists);
  // A box with opacity below 1: painted at full opacity into a group layer
  // mixed back at its opacity, so its parts cover one another as they would
  // opaque. Without a layer when the box paints one part at most (nothing
  // overlaps), and past the bounds for layers.
  void paint_group(const LayoutBox& box, bool fixed, float opacity, const LayoutBox* canvas_box);
  // The same on a recording surface, which has no pixels to start a group
  // layer from: through a layer pair over `rect`, recorded as a picture.
  void paint_recorded_group(const LayoutBox& box, bool fixed, float opacity, const raster::ClipRect& rect,
                            const LayoutBox* canvas_box);
  // Paints the box at full opacity into `layer`, a surface whose top left is
  // the device pixel (x0, y0), with `group` as the box whose opacity the
  // layer applies (and, with `whole`, the layer's whole surface as its
  // clip); the painter's surface, origin and clip are given back after.
  void paint_into_layer(raster::Surface& layer, int x0, int y0, const LayoutBox& box, bool fixed,
                        const LayoutBox* canvas_box, const LayoutBox* group, bool whole);
  // Runs `paint` with `layer` as the surface, as paint_into_layer does.
  template <typename Paint>
  void with_layer(raster::Surface& layer, int x0, int y0, const LayoutBox* group, bool whole, Paint&& paint) {
    raster::Surface* target = surface;
    raster::ClipRect saved_clip = target->clip;
    Point saved_origin = origin;
    const LayoutBox* saved_grouped = std::exchange(grouped, group);
    origin = {origin.x - static_cast<float>(x0), origin.y - static_cast<float>(y0)};
    surface = &layer;
    if (whole) surface->clip = surface->bounds();
    paint();
    grouped = saved_grouped;
    surface = target;
    origin = saved_origin;
    target->clip = saved_clip;
  }
  // A box with filter functions or a blend mode, or one of the
  // blend_groups: painted (its opacity aside) into a layer pair,
  // its pixels filtered in the order of the functions and drawn back at
  // its opacity, blended with what lies under it.
  void paint_effects(const LayoutBox& box, bool fixed, float opacity, const LayoutBox* canvas_box);
  // The box whose effects the layer being painted into applies.
  const LayoutBox* effected = nullptr;
  // A group of its own (blend_groups) being painted into a layer pair, in
  // three passes: over black and over white with every blend drawn
  // normally, which gives the alpha under each blended box where it is
  // drawn (alpha does not depend on the blend), then over black again with
  // the blends; the white layer is that plus the first two passes'
  // difference.
  struct BlendBackdrop {
    const raster::Surface* surface = nullptr;
    uint8_t pass = 0;  // 0 black, 1 white, 2 black blended
    // For each blended box drawn, in paint order: the first pass's pixels
    // under it, then the alpha there.
    std::vector<std::vector<uint32_t>> under{};
    std::vector<std::vector<uint8_t>> alpha{};
    size_t next = 0;
  };
  BlendBackdrop* backdrop = nullptr;
  // Draws a blended box's filtered pixels at (x, y) with its blend mode,
  // over the page or within the group being painted.
  void draw_blended_group(const image::Image& img, int32_t x, int32_t y, uint8_t mode, float opacity);
  // The box painted as the dispatch does once a transform is set up: through
  // its clip-path or mask layer, its opacity layer, or plainly.
  void paint_untransformed(const LayoutBox& box, bool fixed, float opacity, const LayoutBox* canvas_box);
  // The box whose opacity the layer being painted into applies.
  const LayoutBox* grouped = nullptr;
  void paint_transformed(const LayoutBox& box, bool fixed, float opacity,
                         const LayoutBox* canvas_box);
  // A box seen through a projective map (page coordinates): painted
  // untransformed into a layer pair and sampled through the inverse map.
  void paint_projective(const LayoutBox& box, const layout::Affine& map, bool fixed, float opacity,
                        const LayoutBox* canvas_box);
  // A box with transform-style: preserve-3d, `map` its 4×4 on the page: its
  // own layer without its children and each child through `map` times its
  // own 4×4 (a face turned away left out when its backface is hidden),
  // children that keep the space adding their planes, all painted back to
  // front by depth.
  void paint_preserved(const LayoutBox& box, const css::Matrix4& map, bool fixed, float opacity,
                       const LayoutBox* canvas_box);
  // The children paint_preserved draws on their own, left out of the layer
  // of the box they are in.
  const BoxSet* drawn_apart = nullptr;
  void paint_layer(const LayoutBox& box, bool fixed, float opacity, const LayoutBox* canvas_box);
  // The vertical scrollbar thumb of a scroll container's padding box.
  void paint_scrollbar(const layout::Rect& padding, float content_height, float dy, bool fixed, bool left_side);

  // --- box decorations ---
  void paint_box_shadows(const LayoutBox& box, bool fixed, float opacity, bool inset);
  void paint_outline(const LayoutBox& box, bool fixed, float opacity);
  // A fieldset's border leaves a gap where its rendered legend stands.
  void paint_borders(const LayoutBox& box, bool fixed, float opacity);
  void paint_border_sides(const LayoutBox& box, bool fixed, float opacity);
  // The box's border image in place of its borders; false, drawing
  // nothing, when it has none or its picture is loading or failed.
  bool paint_border_image(const LayoutBox& box, bool fixed, float opacity);
  // The same over a border box `rect` (CSS px) with `border` widths.
  bool paint_border_image(const css::ComputedStyle& s, const layout::Rect& rect, const layout::Sides& border,
                          bool fixed, float opacity);
  // A push button's or text field's native face and frame over its border box.
  void paint_native_face(const LayoutBox& box, bool fixed, float opacity);
  // The borders of a table whose borders collapse: each edge of its grid
  // once, centred on the line between its cells, the stronger edges over
  // the weaker where they meet.
  void paint_collapsed_borders(const LayoutBox& table, bool fixed, float opacity);
  void paint_marker(const layout::ListMarker& marker, bool fixed, float opacity);
  void paint_background(const LayoutBox& box, bool fixed, float opacity);
  void paint_gradient_layer(const css::ComputedStyle& style, const css::Gradient& gradient,
                            const layout::Rect& positioning, const layout::Rect& painting,
                            bool fixed, float opacity);

  // --- content ---
  void paint_lines(const LayoutBox& box, bool fixed, float opacity);
  void paint_replaced(const LayoutBox& box, bool fixed, float opacity);
  // A video's frame, poster or black box, and the control bar when asked for.
  void paint_media(const LayoutBox& box, const layout::MediaContent& media, bool fixed, float opacity);
  // The entry's frame resampled to w x h, kept in its slot for the next paint.
  static std::shared_ptr<const image::Image> scaled_video_frame(MediaEntry& entry, uint32_t w, uint32_t h);
  // Draws UTF-8 text at CSS (x, baseline y); returns its advance in CSS px.
  float draw_text(std::string_view text, text::FaceId face, float size, float x, float baseline_y,
                  uint32_t colour, bool fixed);

  // --- pictures ---
  static std::pair<float, float> image_size(const ImageSizes& sizes, std::string_view url,
                                            uint32_t width, uint32_t height);
  static void draw_image_url(raster::Surface& surface, raster::ScaledImageCache& cache,
                             std::string_view url, const raster::ImagePtr& source,
                             uint32_t width, uint32_t height, int32_t x, int32_t y,
                             float opacity);
};

}  // namespace paint
