// Rendering SVG documents: the pixmap, the per-render context with its
// scratch and budgets, inherited presentation state, the tree walk (use,
// symbol and nested svg included) and shape painting.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/overwrite_vector.h"
#include "svg/clip_mask.h"
#include "svg/document.h"
#include "svg/picture.h"
#include "svg/raster.h"
#include "svg/stroke.h"

namespace svg {

// width × height premultiplied 0xAARRGGBB pixels, top row first.
struct Pixmap {
  base::OverwriteVector<uint32_t> pixels;  // the same buffer type as a decoded image's
  uint32_t width = 0, height = 0;
  // Every part of the picture was drawn within the render's budgets, so
  // that a part of it drawn again matches it.
  bool whole = true;
};

inline constexpr uint64_t kMaxRenderPixels = 67108864;
inline constexpr uint64_t kMaxVisits = 1000000;
inline constexpr uint64_t kMaxRenderDepth = 96;
inline constexpr uint64_t kMaxLayerBytes = 536870912;
inline constexpr uint64_t kTextBudget = 20000;

// A resolved fill or stroke.
struct PaintSpec {
  static constexpr uint32_t Server = 0, ServerWithFallback = 1, None = 2, Color = 3;
  uint32_t kind = Color;
  uint32_t color = 0xFF000000;  // straight; the fallback for ServerWithFallback
  uint64_t server = 0;          // node id of the paint server
  // The colour is currentColor: as in CSS it stays the keyword when
  // inherited, so a descendant with its own `color` paints in that colour.
  bool current = false;
};

// Presentation state inherited down the tree.
struct Style {
  PaintSpec fill;
  PaintSpec stroke{PaintSpec::None, 0, 0};
  std::shared_ptr<const std::vector<float>> dasharray;  // null: no dashing
  float fill_opacity = 1, stroke_opacity = 1, stroke_width = 1, stroke_miterlimit = 4;
  float stroke_dashoffset = 0;
  uint32_t current_color = 0xFF000000;
  uint8_t fill_rule = 0, clip_rule = 0, visibility = 1, linecap = 0, linejoin = 0;
  uint8_t pointer_events = kVisiblePainted;

  static Style inherit(const Style& parent, const Node& node);
};

// One shape or text run to paint.
struct ShapeDesc {
  const Path* path = nullptr;
  float viewport_w = 0, viewport_h = 0;
  std::optional<Box> bbox;  // object bounding box of text runs; shapes use their path's
  bool non_scaling_stroke = false;
};

namespace text {
struct PathLine;
struct TextLayout;
struct TextRun;
}

// Everything one render needs across the walk: scratch reused by every
// shape, the budgets, and the text layouts made so far.
struct RenderContext {
  raster::Rasterizer raster;
  raster::EdgeList edges;
  raster::Polylines lines1, lines2;
  stroke::Scratch stroker;
  const Document& doc;
  uint64_t width = 0, height = 0;
  uint64_t visits = 0;
  uint64_t layers = 0;  // full-size layers and coverage masks alive
  TextProvider* text = nullptr;
  PictureSource* pictures = nullptr;  // none: image elements draw nothing
  std::unordered_map<NodeId, std::shared_ptr<const text::TextLayout>> text_layouts;
  bool text_layouts_busy = false;
  uint64_t text_budget = kTextBudget;
  // The lines of the shapes text runs along, by shape.
  std::unordered_map<NodeId, std::shared_ptr<const text::PathLine>> text_path_lines;
  // The clip paths being drawn, innermost last: a clip path reached again
  // through its own children is a cycle and covers nothing.
  std::vector<NodeId> clip_paths_open;
  // The containers being drawn, outermost first, instanced ones included.
  std::vector<NodeId> containers_open;
  // Set while only this part of the target is drawn again: shapes outside
  // it are passed over, fills paint only inside it.
  std::optional<raster::ClipRect> limit;

  RenderContext(const Document& d, uint64_t w, uint64_t h, TextProvider* provider,
                PictureSource* picture_source = nullptr);

  // Charges `units` of work (pixels filled, composited or masked, nodes
  // walked for bounding boxes) to the render's one work budget; false once
  // it is spent, and the caller then leaves its part of the picture out.
  bool charge(uint64_t units);
  // Whether `extra` more full-size buffers fit the layer budget.
  bool layers_fit(uint64_t extra) const {
    return (layers + extra) * width * height * 4 <= kMaxLayerBytes;
  }
};

// How far a shape's stroke can reach out of its path's box under `t`: half
// its width out to the miter limit (square caps reach less), under any
// rotation; 0 without a stroke.
float stroke_reach(const Style& style, const Transform& t, bool non_scaling);

// The tree walk.
void render_node(RenderContext& cx, std::span<uint32_t> pixels, NodeId id, const Style& parent,
                 const Transform& parent_transform, const raster::ClipMask* clip, uint64_t depth);
void render_container(RenderContext& cx, std::span<uint32_t> pixels, NodeId id, const Style& style,
                      const Transform& transform, const raster::ClipMask* clip, uint64_t depth);
void render_children(RenderContext& cx, std::span<uint32_t> pixels, std::span<const NodeId> ids,
                     const Style& style, const Transform& transform, const raster::ClipMask* clip,
                     uint64_t depth);

// Fill, then stroke, of one shape or text run; `opacity` is the element's own.
void paint_shape(RenderContext& cx, std::span<uint32_t> pixels, const ShapeDesc& desc,
                 const Style& style, const Transform& transform, float opacity,
                 const raster::ClipMask* clip);

// Fills the shape's path under `transform` with `paint` by `rule`.
void fill_path(RenderContext& cx, std::span<uint32_t> pixels, const ShapeDesc& desc, const Transform& transform,
               uint8_t rule, const raster::Paint& paint, const raster::ClipMask* clip);

// Where an image element puts a picture of `natural` size: its viewport in
// user units and the map from the picture's own units into them (one that
// fits itself is stretched over the viewport, which its own fit then
// fills); absent for an empty viewport or picture.
struct ImagePlacement {
  ViewBox viewport;
  Transform fit;
  float natural_w = 0, natural_h = 0;
};
std::optional<ImagePlacement> place_image(const Document& doc, NodeId id, const PictureSize& natural);
// Draws the picture an image element names, cut to its viewport; nothing
// while the picture source has none for it.
void render_image(RenderContext& cx, std::span<uint32_t> pixels, NodeId id, const Style& style,
                  const Transform& transform, float opacity, const raster::ClipMask* clip);
// A foreignObject's rectangle (x, y, width, height) in its user units;
// absent unless both sides are above 0, when it shows nothing.
std::optional<ViewBox> foreign_object_rect(const Document& doc, NodeId id);
// Draws the HTML content of a foreignObject, as the picture source lays it
// out, over the area it hands over (its rectangle unless the content shows
// past it).
void render_foreign_object(RenderContext& cx, std::span<uint32_t> pixels, NodeId id, const Style& style,
                           const Transform& transform, float opacity, const raster::ClipMask* clip);

// The outline of the shape's stroke under `transform` into cx.edges (device
// space), to be filled with the non-zero rule; empty without a stroke width.
// False, with no outline made, when its centre lines (flattened and dashed)
// hold more than `max_points` points.
bool stroke_outline(RenderContext& cx, const ShapeDesc& desc, const Style& style, const Transform& transform,
                    uint64_t max_points = UINT64_MAX);

// use, symbol and nested svg.
std::optional<NodeId> resolve_href(const Document& doc, NodeId node);
Transform nested_viewport(const Document& doc, const Attributes& attrs, NodeId reference,
                          bool with_xy);
// The viewport a nested svg or instanced symbol (`attrs`) establishes in
// the user space around it: its x and y (when `with_xy`), and the width and
// height of `reference` (the element itself, or the use instancing it),
// else its own, else 100%.
ViewBox nested_viewport_rect(const Document& doc, const Attributes& attrs, NodeId reference, bool with_xy);
// translate(x, y) of a use element's x and y.
Transform use_translate(const Document& doc, NodeId use);

// Composites a layer onto `target` with group alpha `opacity`.
void composite_layer(std::span<uint32_t> target, std::span<const uint32_t> layer, float opacity);

// Services of paint servers, clipping and text, used by the walk:

// The paint of a fill or stroke: a colour or a gradient; absent for none, a
// fully transparent colour or an unusable server.
std::optional<raster::Paint> resolve_paint(RenderContext& cx, const PaintSpec& spec, float opacity,
                                           const ShapeDesc& desc, const Transform& transform,
                                           uint32_t current_color);

// The coverage mask of the node's own clip-path and mask, intersected with
// `incoming`; absent when the node has neither (or they are over budget).
// `current_color` is the node's, for the content of its mask.
// The clip of the viewport of a nested svg or instanced symbol (`attrs`,
// `rect` in the units `transform` maps from) within `incoming`; none where
// its overflow attribute lets what it holds out (visible, auto) or the
// mask may not be made.
std::optional<raster::ClipMask> viewport_clip(RenderContext& cx, const Attributes& attrs, const ViewBox& rect,
                                              const Transform& transform, const raster::ClipMask* incoming);
std::optional<raster::ClipMask> own_mask(RenderContext& cx, NodeId node, const Transform& transform,
                                         const raster::ClipMask* incoming, uint32_t current_color,
                                         uint64_t depth);
// The clip path `clip` for node `referencing` drawn with `transform`.
raster::ClipMask render_clip_path(RenderContext& cx, NodeId clip, NodeId referencing,
                                  const Transform& transform, uint64_t depth);
// Adds one clipPath child's geometry to `mask` as a union.
void render_clip_child(RenderContext& cx, raster::ClipMask& mask, NodeId child, const Style& parent,
                       const Transform& transform, uint64_t depth);
// The geometric box of a node under `transform` (which already holds the
// node's own transform), for objectBoundingBox units.
std::optional<Box> node_bbox(RenderContext& cx, NodeId node, const Transform& transform, uint64_t depth);

// The layout of a text element, made once per render and kept in the
// context; null without a text provider.
std::shared_ptr<const text::TextLayout> layout_text(RenderContext& cx, NodeId node);
// The style of one text run: the text element's with the run's elements'.
Style run_style(const RenderContext& cx, const Style& text_style, const text::TextRun& run);
// Lays out a text element and paints its visible runs.
void render_text(RenderContext& cx, std::span<uint32_t> pixels, NodeId node, const Style& style,
                 const Transform& transform, float opacity, const raster::ClipMask* clip);

}  // namespace svg
