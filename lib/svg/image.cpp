// Drawing image elements: the picture fitted into the element's viewport
// (x, y, width and height, auto sides taking the picture's own) as its
// preserveAspectRatio says, cut to that viewport, and sampled through the
// element's transforms; and the HTML content of foreignObject elements,
// which the embedder hands over as a picture of their rectangle.
#include <algorithm>
#include <cmath>
#include <vector>

#include "svg/picture.h"
#include "svg/render.h"

namespace svg {

namespace {

// A length attribute of the element, or none when it is absent, auto or
// does not read.
std::optional<float> length_of(const Node& n, std::string_view name, float base) {
  const std::string* v = find_attribute(n.attributes, name);
  if (!v || trim(*v) == "auto") return std::nullopt;
  return parse_length(*v, base);
}

}  // namespace

std::optional<ImagePlacement> place_image(const Document& doc, NodeId id, const PictureSize& natural) {
  const Node& n = doc.node(id);
  float nw = natural.width, nh = natural.height;
  if (!(nw > 0) || !(nh > 0) || !std::isfinite(nw) || !std::isfinite(nh)) return std::nullopt;
  std::optional<float> w = length_of(n, "width", n.viewport_w), h = length_of(n, "height", n.viewport_h);
  // An auto side follows the picture's ratio from the other, else its own size.
  if (!w && !h) w = nw, h = nh;
  else if (!w) w = *h * nw / nh;
  else if (!h) h = *w * nh / nw;
  if (!(*w > 0) || !(*h > 0)) return std::nullopt;
  ImagePlacement out;
  out.viewport = {length_of(n, "x", n.viewport_w).value_or(0), length_of(n, "y", n.viewport_h).value_or(0), *w, *h};
  const std::string* aspect = find_attribute(n.attributes, "preserveAspectRatio");
  if (natural.fits_itself) {
    out.fit = Transform{1, 0, 0, 1, out.viewport.x, out.viewport.y};
    out.natural_w = *w, out.natural_h = *h;
    return out;
  }
  out.fit = view_box_transform({0, 0, nw, nh}, aspect ? std::optional<std::string_view>(*aspect) : std::nullopt,
                               *w, *h);
  out.fit.e += out.viewport.x, out.fit.f += out.viewport.y;
  out.natural_w = nw, out.natural_h = nh;
  return out;
}

namespace {

// The device pixels `t` gives a w × h user-unit rectangle, each side
// within 1 to 8192; absent for one that does not stay finite.
std::optional<std::pair<uint32_t, uint32_t>> device_size(const Transform& t, float w, float h) {
  float sx = std::sqrt(t.a * t.a + t.b * t.b), sy = std::sqrt(t.c * t.c + t.d * t.d);
  float dw = std::fabs(w) * sx, dh = std::fabs(h) * sy;
  if (!std::isfinite(dw) || !std::isfinite(dh)) return std::nullopt;
  auto side = [](float v) { return uint32_t(std::clamp(std::ceil(v), 1.0f, 8192.0f)); };
  return std::pair{side(dw), side(dh)};
}

// Paints `picture`, standing for placed.natural_w × natural_h units mapped
// into user units by placed.fit, inside the placed viewport.
void draw_picture(RenderContext& cx, std::span<uint32_t> pixels, const std::optional<Picture>& picture,
                  const ImagePlacement& placed, const Transform& t, float opacity, const raster::ClipMask* clip) {
  if (!picture || picture->width == 0 || picture->height == 0 ||
      picture->pixels.size() < size_t{picture->width} * picture->height)
    return;
  // The picture's rectangle in user units, cut to the viewport (slice
  // overflows it).
  const ViewBox& v = placed.viewport;
  const Transform& fit = placed.fit;
  float px0 = fit.e, py0 = fit.f, px1 = fit.e + fit.a * placed.natural_w, py1 = fit.f + fit.d * placed.natural_h;
  float x0 = std::max(v.x, std::min(px0, px1)), y0 = std::max(v.y, std::min(py0, py1));
  float x1 = std::min(v.x + v.width, std::max(px0, px1)), y1 = std::min(v.y + v.height, std::max(py0, py1));
  if (!(x1 > x0) || !(y1 > y0)) return;
  Transform to_image_units{placed.natural_w / float(picture->width), 0, 0, placed.natural_h / float(picture->height),
                           0, 0};
  std::optional<Transform> back = inverse(t * fit * to_image_units);
  if (!back) return;
  raster::Paint paint;
  paint.kind = raster::Paint::Image;
  paint.image = picture->pixels;
  paint.image_w = picture->width, paint.image_h = picture->height;
  paint.image_alpha = uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 256.0f));
  paint.m[0] = back->a, paint.m[1] = back->b, paint.m[2] = back->c, paint.m[3] = back->d, paint.m[4] = back->e,
  paint.m[5] = back->f;
  Path rect = rect_path(x0, y0, x1 - x0, y1 - y0, 0, 0);
  ShapeDesc desc{&rect, 0, 0, std::nullopt, false};
  fill_path(cx, pixels, desc, t, raster::nonzero, paint, clip);
}

}  // namespace

void render_image(RenderContext& cx, std::span<uint32_t> pixels, NodeId id, const Style& style,
                  const Transform& t, float opacity, const raster::ClipMask* clip) {
  const std::string* href = cx.doc.attribute(id, "href");
  if (!cx.pictures || !href || style.visibility != 1 || !(opacity > 0)) return;
  std::optional<PictureSize> natural = cx.pictures->natural_size(*href);
  if (!natural) return;
  const Node& n = cx.doc.node(id);
  if (natural->broken && (!length_of(n, "width", n.viewport_w) || !length_of(n, "height", n.viewport_h))) return;
  std::optional<ImagePlacement> placed = place_image(cx.doc, id, *natural);
  if (!placed) return;
  // Asked for at the size the whole picture covers on the device.
  auto size = device_size(t * placed->fit, placed->natural_w, placed->natural_h);
  if (!size) return;
  draw_picture(cx, pixels, cx.pictures->pixels(*href, placed->natural_w, placed->natural_h, size->first, size->second),
               *placed, t, opacity, clip);
}

std::optional<ViewBox> foreign_object_rect(const Document& doc, NodeId id) {
  const Node& n = doc.node(id);
  // Its width and height are 0 unless given: nothing shows.
  float w = length_of(n, "width", n.viewport_w).value_or(0), h = length_of(n, "height", n.viewport_h).value_or(0);
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  return ViewBox{length_of(n, "x", n.viewport_w).value_or(0), length_of(n, "y", n.viewport_h).value_or(0), w, h};
}

void render_foreign_object(RenderContext& cx, std::span<uint32_t> pixels, NodeId id, const Style&,
                           const Transform& t, float opacity, const raster::ClipMask* clip) {
  if (!cx.pictures || !(opacity > 0)) return;
  std::optional<ViewBox> rect = foreign_object_rect(cx.doc, id);
  if (!rect) return;
  std::vector<NodeId> all = cx.doc.foreign_objects();
  auto at = std::find(all.begin(), all.end(), id);
  if (at == all.end()) return;
  auto size = device_size(t, rect->width, rect->height);
  if (!size) return;
  std::optional<ForeignPicture> content =
      cx.pictures->foreign_content(size_t(at - all.begin()), rect->width, rect->height, size->first, size->second);
  if (!content || !(content->width > 0) || !(content->height > 0)) return;
  ImagePlacement placed;
  placed.viewport = {rect->x + content->x, rect->y + content->y, content->width, content->height};
  placed.fit = Transform::translate(placed.viewport.x, placed.viewport.y);
  placed.natural_w = content->width, placed.natural_h = content->height;
  draw_picture(cx, pixels, content->picture, placed, t, opacity, clip);
}

}  // namespace svg
