#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "css/computed_style.h"
#include "paint/box_style.h"
#include "paint/device.h"
#include "paint/gradient_image.h"
#include "paint/images.h"
#include "paint/painter.h"
#include "raster/pixel.h"

namespace paint {

namespace {

using css::LengthPercentage;

constexpr uint8_t kCover = 1, kContain = 2;
constexpr uint8_t kRepeat = 0, kRepeatX = 1, kRepeatY = 2;

// One picture layer's size, position and repeat values.
struct PictureLayer {
  const std::array<LengthPercentage, 2>& size;
  uint8_t keyword;
  const LengthPercentage& position_x;
  const LengthPercentage& position_y;
  uint8_t repeat;
};

struct Size {
  float w = 0, h = 0;
};

Size scaled(Size s, float k) { return {s.w * k, s.h * k}; }

// The tile size of a picture of intrinsic size `image` in `box`. An image
// with only an aspect ratio is sized as contain where it would keep its size.
// An image with a side of no natural length (`no_w`, `no_h`) has no ratio:
// that side takes the box's length, and contain and cover fill the box.
Size tile_size(const PictureLayer& layer, const layout::Rect& box, Size image,
               bool aspect_only, bool no_w = false, bool no_h = false) {
  float sx = box.w / image.w, sy = box.h / image.h;
  Size natural = aspect_only ? scaled(image, std::fmin(sx, sy)) : image;
  bool no_ratio = no_w || no_h;
  if (no_w) natural.w = box.w;
  if (no_h) natural.h = box.h;
  if (layer.size[0].kind == css::kMarkerKind) {
    if (layer.keyword != kCover && layer.keyword != kContain) return natural;
    if (no_ratio) return {box.w, box.h};
    return scaled(image, layer.keyword == kCover ? std::fmax(sx, sy) : std::fmin(sx, sy));
  }
  bool auto_w = layer.size[0].kind == LengthPercentage::Auto;
  bool auto_h = layer.size[1].kind == LengthPercentage::Auto;
  if (auto_w && auto_h) return natural;
  float w = layer.size[0].resolve(box.w), h = layer.size[1].resolve(box.h);
  if (auto_h) h = no_ratio ? natural.h : w * image.h / image.w;
  if (auto_w) w = no_ratio ? natural.w : h * image.w / image.h;
  return {w, h};
}

// Tile positions along one axis: from the tile at `origin` back to the box
// start and on to the box end when repeating, at most `limit` of them.
std::vector<float> tile_positions(float origin, float start, float end, float tile, bool repeat,
                                  size_t limit) {
  if (!repeat) return {origin};
  std::vector<float> out;
  float first = origin - std::ceil((origin - start) / tile) * tile;
  for (float p = first; p < end && out.size() < limit; p += tile) out.push_back(p);
  return out;
}

struct Tiling {
  uint32_t device_w = 0, device_h = 0;
  std::vector<float> xs, ys;  // CSS positions
  float css_w = 0, css_h = 0;  // the tile size in CSS pixels
};

// Lays a picture out over `box`, its tiles repeating over `painting` when
// given (else over `box`); none when its tile is under half a pixel or
// its device tile is larger than `max_side`.
std::optional<Tiling> lay_out_tiles(const PictureLayer& layer, const layout::Rect& box,
                                    Size image, bool aspect_only, float scale,
                                    uint32_t max_side, size_t max_count, bool no_w = false,
                                    bool no_h = false, const layout::Rect* painting = nullptr) {
  Size tile = tile_size(layer, box, image, aspect_only, no_w, no_h);
  if (!(tile.w >= 0.5f) || !(tile.h >= 0.5f)) return std::nullopt;
  int32_t dw = std::max(round_px(tile.w * scale), 1), dh = std::max(round_px(tile.h * scale), 1);
  if (dw > static_cast<int32_t>(max_side) || dh > static_cast<int32_t>(max_side)) {
    return std::nullopt;
  }
  float ox = box.x + layer.position_x.resolve(box.w - tile.w);
  float oy = box.y + layer.position_y.resolve(box.h - tile.h);
  bool rx = layer.repeat == kRepeat || layer.repeat == kRepeatX;
  bool ry = layer.repeat == kRepeat || layer.repeat == kRepeatY;
  const layout::Rect& over = painting ? *painting : box;
  return Tiling{static_cast<uint32_t>(dw), static_cast<uint32_t>(dh),
                tile_positions(ox, over.x, over.x + over.w, tile.w, rx, max_count),
                tile_positions(oy, over.y, over.y + over.h, tile.h, ry, max_count), tile.w, tile.h};
}

layout::Rect padding_box(const LayoutBox& box) {
  const layout::Rect r = box.border_box();
  const layout::Sides& b = box.border;
  return {r.x + b[3], r.y + b[0], std::fmax(r.w - b[1] - b[3], 0.0f),
          std::fmax(r.h - b[0] - b[2], 0.0f)};
}

raster::Radii radii_of(const LayoutBox& box, float scale) {
  layout::Rect r = box.border_box();
  return border_radii(*box.style, r.w, r.h, scale);
}

// A mask-image URL paints the background colour through the picture's alpha:
// a single-colour icon, and nothing else of the background.
void paint_mask_icon(Painter& p, const LayoutBox& box, bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  auto it = p.images.find(*s.mask_image);
  if (it == p.images.end() || !it->second) return;
  uint32_t tint = colour_with_opacity(s.background_color, opacity);
  if ((tint >> 24) == 0) return;
  const raster::ImagePtr& img = it->second;
  auto [iw, ih] = p.image_size(p.image_sizes, *s.mask_image, img->width, img->height);
  const layout::Rect area = box.border_box();
  if (!(area.w > 0) || !(area.h > 0) || !(iw > 0) || !(ih > 0)) return;
  PictureLayer layer{s.mask_size, s.mask_size_keyword, s.mask_position_x, s.mask_position_y,
                     s.mask_repeat};
  auto tiles = lay_out_tiles(layer, area, {iw, ih}, false, p.scale, 4000, 200);
  if (!tiles) return;
  raster::ImagePtr tile = svg_image_at(p, *s.mask_image, tiles->css_w, tiles->css_h, tiles->device_w, tiles->device_h);
  if (!tile) tile = p.scaled_images->get_scaled(*s.mask_image, img, tiles->device_w, tiles->device_h);
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(area, fixed)));
  for (float y : tiles->ys) {
    for (float x : tiles->xs) {
      Point pt = p.map_point(x, y, fixed);
      p.surface->tint_image(*tile, round_px(pt.x), round_px(pt.y), tint);
    }
  }
}

inline constexpr uint8_t kClipText = 1, kClipPaddingBox = 2, kClipContentBox = 3;

// The box the background colour paints in, and the one its picture does.
uint8_t colour_clip(const css::ComputedStyle& s) { return s.background_clip & 3; }
uint8_t picture_clip(const css::ComputedStyle& s) { return s.background_clip >> 2 & 3; }

// The device shape a clip box gives: the border box, the inner edge of the
// border exactly as the border painter draws it (padding-box), or that edge
// less the padding (content-box).
raster::RoundedRect clip_shape(const Painter& p, const LayoutBox& box, bool fixed, uint8_t clip) {
  layout::Rect d = p.device_rect(box.border_box(), fixed);
  raster::RoundedRect shape{d.x, d.y, d.w, d.h, radii_of(box, p.scale)};
  if (clip != kClipPaddingBox && clip != kClipContentBox) return shape;
  shape = inner_border_edge(shape, device_border_widths(box, p.scale));
  if (clip == kClipContentBox) {
    const layout::Sides& pad = box.padding;
    shape = inner_border_edge(shape, {pad[0] * p.scale, pad[1] * p.scale, pad[2] * p.scale, pad[3] * p.scale});
  }
  shape.w = std::fmax(shape.w, 0.0f);
  shape.h = std::fmax(shape.h, 0.0f);
  return shape;
}

// The same area in CSS px, without its corners.
layout::Rect clip_area(const LayoutBox& box, uint8_t clip) {
  if (clip == kClipPaddingBox) return padding_box(box);
  if (clip == kClipContentBox) return content_box(box);
  return box.border_box();
}

bool square(const raster::Radii& radii) {
  return std::none_of(radii.begin(), radii.end(), [](float r) { return r > 0; });
}

bool finite(const layout::Rect& d) {
  return std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.w) && std::isfinite(d.h);
}

// The pixels a plain rectangle fill of the device rect writes, rounded as
// the fill rounds its edges.
raster::ClipRect filled_pixels(const layout::Rect& d) {
  return {raster::detail::nearest(d.x), raster::detail::nearest(d.y), raster::detail::nearest(d.x + d.w), raster::detail::nearest(d.y + d.h)};
}

bool contains(const layout::Rect& outer, const layout::Rect& inner) {
  return outer.x <= inner.x && outer.y <= inner.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// Whether the child paints its background, where its box is, in the same
// surface and clip as its parent's and after it, as an opaque square fill:
// an in-flow, unpositioned, untransformed child painted in place, without a
// layer, filter or mask of its own, wholly opaque. A table row or row group
// paints only under its cells.
bool paints_opaque_square(const Painter& p, const LayoutBox& child) {
  const css::ComputedStyle& s = *child.style;
  if (child.kind == layout::BoxKind::Row || child.kind == layout::BoxKind::RowGroup) return false;
  // A button's native face has round corners whatever its border-radius.
  return !child.anonymous && !s.native_face && s.visibility == 0 && s.opacity == 1.0f &&
         s.background_color.a == 255 &&
         s.position == kStatic && s.css_float == 0 && !s.z_index && !needs_transform(s) &&
         !layout::transform_context(child) && !s.clip_path && !s.mask_gradient && !s.mask_image &&
         s.background_clip == 0 && !needs_layer(child) && !has_effects(child) &&
         square(radii_of(child, p.scale)) && contains(child.overflow, child.rect) &&
         finite(p.device_rect(child.rect, false));
}

// The pixels of the box's own background that one of its children paints
// over, opaque, before anything else is drawn there that stays: the fill
// need not reach them. None when the box clips or masks what it holds (the
// child is then drawn under another clip), or the surface records commands.
std::optional<raster::ClipRect> covered_by_child(const Painter& p, const LayoutBox& box, bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  if (p.surface->recorder || s.overflow_x != 0 || s.overflow_y != 0 || s.paint_contained() || s.mask_image ||
      s.mask_gradient ||
      opacity != 1.0f)
    return std::nullopt;
  std::optional<raster::ClipRect> best;
  int64_t best_area = 0;
  for (const LayoutBox& child : box.children) {
    if (!paints_opaque_square(p, child)) continue;
    raster::ClipRect r = filled_pixels(p.device_rect(child.rect, fixed));
    if (r.empty()) continue;
    int64_t area = int64_t(r.x1 - r.x0) * (r.y1 - r.y0);
    if (area > best_area) best = r, best_area = area;
  }
  return best;
}

// A square fill of the box's device rect, less the pixels in `hole`: the
// bands around it, each exactly the pixels the whole fill writes there.
void fill_around(raster::Surface& surface, const layout::Rect& d, const raster::ClipRect& hole, uint32_t colour) {
  raster::ClipRect all = filled_pixels(d);
  raster::ClipRect in = raster::intersect(hole, all);
  if (in.empty()) return surface.fill_rect(d.x, d.y, d.w, d.h, colour);
  auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x0 < x1 && y0 < y1) surface.fill_rect(float(x0), float(y0), float(x1 - x0), float(y1 - y0), colour);
  };
  fill(all.x0, all.y0, all.x1, in.y0);
  fill(all.x0, in.y1, all.x1, all.y1);
  fill(all.x0, in.y0, in.x0, in.y1);
  fill(in.x1, in.y0, all.x1, in.y1);
}

void paint_background_colour(Painter& p, const LayoutBox& box, bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  const css::Color& c = s.background_color;
  if (c.a == 0) return;
  raster::RoundedRect shape = clip_shape(p, box, fixed, colour_clip(s));
  layout::Rect d{shape.x, shape.y, shape.w, shape.h};
  const raster::Radii& radii = shape.radii;
  // A child that covers part of the box with its own opaque background
  // paints every pixel there again.
  std::optional<raster::ClipRect> hole;
  if (square(radii) && finite(d) && d.w > 0 && d.h > 0) hole = covered_by_child(p, box, fixed, opacity);
  if (hole) return fill_around(*p.surface, d, *hole, colour_with_opacity(c, opacity));
  p.surface->fill_rounded_rect(d.x, d.y, d.w, d.h, radii, colour_with_opacity(c, opacity));
}

void paint_background_gradient(Painter& p, const LayoutBox& box, bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  const css::Gradient& g = *s.background_gradient;
  bool whole_box = s.background_size[0].kind == css::kMarkerKind &&
                   s.background_size_keyword == 0 && s.background_repeat == kRepeat &&
                   s.background_position_x == LengthPercentage::percent(0) &&
                   s.background_position_y == LengthPercentage::percent(0);
  // One gradient over the whole area it paints in, with that area's corners:
  // the border box, or the padding box when the picture is clipped to it
  // (the gradient then spans its positioning area, the padding box, exactly).
  // Under the border of a square box the padding box's gradient repeats, as
  // browsers tile it there; a rounded box keeps the one gradient and its
  // corners.
  uint8_t clip = picture_clip(s);
  const layout::Sides& bw = box.border;
  bool bordered = bw[0] > 0 || bw[1] > 0 || bw[2] > 0 || bw[3] > 0;
  bool tiles_under_border = clip == 0 && bordered && square(radii_of(box, p.scale));
  if (!whole_box || clip == kClipContentBox || tiles_under_border) {
    p.paint_gradient_layer(s, g, padding_box(box), clip_area(box, clip), fixed, opacity);
    return;
  }
  raster::RoundedRect shape = clip_shape(p, box, fixed, clip);
  ResolvedGradient r = resolve_gradient(g, shape.x, shape.y, shape.w, shape.h, p.scale);
  p.surface->fill_gradient(shape.x, shape.y, shape.w, shape.h, r.geometry, g.repeating,
                         raster_stops(r.stops(), opacity), shape.radii);
}

void paint_background_image(Painter& p, const LayoutBox& box, bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  const std::string& url = *s.background_image;
  auto it = p.images.find(url);
  if (it == p.images.end() || !it->second) return;
  const raster::ImagePtr& img = it->second;
  layout::Rect area = padding_box(box);
  auto [iw, ih] = p.image_size(p.image_sizes, url, img->width, img->height);
  if (!(area.w > 0) || !(area.h > 0) || !(iw > 0) || !(ih > 0)) return;
  auto known = p.image_sizes.find(url);
  bool aspect_only =
      known != p.image_sizes.end() && known->second.first == 0 && known->second.second != 0;
  bool no_w = known != p.image_sizes.end() && known->second.first == layout::kNoNaturalSide;
  bool no_h = known != p.image_sizes.end() && known->second.second == layout::kNoNaturalSide;
  if (no_h && !no_w) iw = static_cast<float>(known->second.first);
  if (no_w && !no_h) ih = static_cast<float>(known->second.second);
  PictureLayer layer{s.background_size, s.background_size_keyword, s.background_position_x,
                     s.background_position_y, s.background_repeat};
  // Tiles are laid out from the padding box and repeat over the whole area
  // the picture paints in, the border box unless background-clip says less.
  layout::Rect painting = clip_area(box, picture_clip(s));
  auto tiles = lay_out_tiles(layer, area, {iw, ih}, aspect_only, p.scale, 8000, 400, no_w, no_h, &painting);
  if (!tiles) return;
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(painting, fixed)));
  raster::ImagePtr vectors = svg_image_at(p, url, tiles->css_w, tiles->css_h, tiles->device_w, tiles->device_h);
  for (float y : tiles->ys) {
    for (float x : tiles->xs) {
      Point pt = p.map_point(x, y, fixed);
      if (vectors) {
        p.surface->draw_image(vectors, round_px(pt.x), round_px(pt.y), opacity);
        continue;
      }
      p.draw_image_url(*p.surface, *p.scaled_images, url, img, tiles->device_w, tiles->device_h,
                     round_px(pt.x), round_px(pt.y), opacity);
    }
  }
}

void paint_background_pictures(Painter& p, const LayoutBox& box, bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  if (s.background_gradient) {
    paint_background_gradient(p, box, fixed, opacity);
  } else if (s.background_image) {
    paint_background_image(p, box, fixed, opacity);
  }
}

// Calls `f` with each cell of a table row or row group.
template <typename F>
void for_each_cell(const LayoutBox& box, F&& f) {
  for (const LayoutBox& child : box.children) {
    if (child.kind == layout::BoxKind::Row) {
      for_each_cell(child, f);
    } else if (child.kind == layout::BoxKind::Cell) {
      f(child);
    }
  }
}

}  // namespace

void Painter::paint_background(const LayoutBox& box, bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  if (s.mask_image_is_url && s.mask_image) {
    paint_mask_icon(*this, box, fixed, opacity);
    return;
  }
  if (s.background_clip == kClipText) return;
  if (box.kind != layout::BoxKind::Row && box.kind != layout::BoxKind::RowGroup) {
    paint_background_colour(*this, box, fixed, opacity);
    paint_background_pictures(*this, box, fixed, opacity);
    return;
  }
  // A row's or row group's background shows only under its cells, the
  // spacing between them being the table's: its colour fills each cell
  // (all of a cell spanning rows below), its pictures, laid out over the
  // whole row or group, show through each cell.
  if (!s.background_color.a && !s.background_gradient && !s.background_image) return;
  uint32_t colour = colour_with_opacity(s.background_color, opacity);
  for_each_cell(box, [&](const LayoutBox& cell) {
    layout::Rect d = device_rect(cell.rect, fixed);
    if (s.background_color.a) surface->fill_rect(d.x, d.y, d.w, d.h, colour);
    ClipScope clip(*surface, rounded_rect(d));
    paint_background_pictures(*this, box, fixed, opacity);
  });
}

}  // namespace paint
