/*
 * Reduces a gradient and the elements it refers to into one raster paint. Attributes come from the
 * nearest chain element that has them, and stops from the nearest element that has any. The
 * gradient-to-device matrix is built and inverted, so the paint carries a mapping from device
 * points back to gradient space, plus a 256-entry premultiplied colour table. Degenerate input
 * ends early, as a solid colour or as no paint, and the order of those checks decides which.
 */
#include "svg/gradient.h"

#include <algorithm>
#include <cmath>

namespace svg {

namespace {

constexpr size_t kMaxChain = 16;

// The nearest element with the attribute wins even if its value later proves unreadable; callers
// do not search further along the chain.
const std::string* chain_attribute(std::span<const GradientElement> chain, std::string_view name) {
  for (const GradientElement& g : chain)
    if (g.attributes)
      if (const std::string* v = find_attribute(*g.attributes, name)) return v;
  return nullptr;
}

// The whole text as one number.
std::optional<float> plain_number(std::string_view s) {
  size_t pos = 0;
  auto v = scan_number(s, pos);
  // Leftover text fails the read, so "5px" is no plain number; trailing space fails too, which is
  // why `fraction` trims first.
  if (!v || pos != s.size() || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// A number or a percentage (number / 100), trimmed; absent when unreadable.
std::optional<float> fraction(std::string_view s) {
  s = trim(s);
  if (s.ends_with('%')) {
    // The second trim lets "50 %" read as 0.5.
    auto v = plain_number(trim(s.substr(0, s.size() - 1)));
    return v ? std::optional(*v / 100) : std::nullopt;
  }
  return plain_number(s);
}

std::optional<float> attr_value(std::span<const GradientElement> chain, bool bbox_units,
                                std::string_view name, float base) {
  const std::string* v = chain_attribute(chain, name);
  if (!v) return std::nullopt;
  auto x = bbox_units ? fraction(*v) : parse_length(*v, base);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

uint32_t stop_color(const GradientStop& s, uint32_t current_color) {
  // Opaque black stands for a stop that declares no colour.
  uint32_t c = 0xFF000000u;
  if (s.color_tag == GradientStop::Color) c = s.color;
  if (s.color_tag == GradientStop::CurrentColor) c = s.own_color.value_or(current_color);
  // Opacity scales only the alpha, rounded to nearest: 255 at 0.5 gives 128. The colour channels
  // stay unmultiplied until the table is built.
  float a = float(c >> 24) * s.opacity.value_or(1.0f) + 0.5f;
  // The comparisons come before the cast because converting a negative, NaN or oversized float to
  // an unsigned integer is undefined; NaN fails both and becomes 0.
  uint32_t alpha = a >= 255 ? 255 : a > 0 ? uint32_t(a) : 0;
  return alpha << 24 | (c & 0xFFFFFF);
}

struct Stop {
  float offset;
  uint32_t color;  // straight
};

std::vector<Stop> read_stops(std::span<const GradientElement> chain, uint32_t current_color) {
  std::vector<Stop> out;
  for (const GradientElement& g : chain) {
    // Stops are not merged along the chain: the first element with any supplies the whole list.
    if (g.stops.empty()) continue;
    float prev = 0;
    for (const GradientStop& s : g.stops) {
      const std::string* text = s.attributes ? find_attribute(*s.attributes, "offset") : nullptr;
      float off = text ? fraction(*text).value_or(0.0f) : 0.0f;
      off = std::clamp(off, 0.0f, 1.0f);
      // Offsets never run backwards: 0.6 followed by 0.3 becomes 0.6 and 0.6. color_table relies
      // on this order.
      if (!out.empty()) off = std::fmax(off, prev);
      prev = off;
      out.push_back({off, stop_color(s, current_color)});
    }
    break;
  }
  return out;
}

// Blends the four channels separately, alpha included, on straight colours; `f` = 0 gives `a` and
// 1 gives `b`.
uint32_t mix(uint32_t a, uint32_t b, float f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float v = f * float(b >> shift & 0xFF) + (1 - f) * float(a >> shift & 0xFF) + 0.5f;
    out |= std::min<uint32_t>(v > 0 ? uint32_t(v) : 0, 255) << shift;
  }
  return out;
}

// `stops` must not be empty, since the first and last are read without a check.
std::vector<uint32_t> color_table(const std::vector<Stop>& stops, float opacity) {
  std::vector<uint32_t> table(256);
  // Both `t` and the offsets only rise, so `k` never has to move back. With two stops at 0.5,
  // entry 127 still blends towards the first of them, while entry 128 steps past it and starts
  // from the second, giving a hard edge.
  size_t k = 0;
  for (int i = 0; i < 256; ++i) {
    float t = float(i) / 255.0f;
    uint32_t c;
    if (t <= stops.front().offset) {
      c = stops.front().color;
    } else {
      while (k + 1 < stops.size() && stops[k + 1].offset < t) ++k;
      if (k + 1 >= stops.size()) {
        c = stops.back().color;
      } else {
        float span = stops[k + 1].offset - stops[k].offset;
        float f = span > 0 ? std::clamp((t - stops[k].offset) / span, 0.0f, 1.0f) : 1.0f;
        c = mix(stops[k].color, stops[k + 1].color, f);
      }
    }
    // Premultiplying after the blend keeps a transparent stop's colour in the mix.
    table[size_t(i)] = raster::premultiply(c, opacity);
  }
  return table;
}

// The inverse of `t` in double precision; absent when it is (nearly) singular.
std::optional<Transform> invert(const Transform& t) {
  double det = double(t.a) * t.d - double(t.b) * t.c;
  // A tiny determinant is refused as well as zero: a uniform scale of 1e-7 gives 1e-14 and counts
  // as singular.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  double ia = t.d / det, ib = -t.b / det, ic = -t.c / det, id = t.a / det;
  double ie = -(ia * t.e + ic * t.f), iff = -(ib * t.e + id * t.f);
  return Transform{float(ia), float(ib), float(ic), float(id), float(ie), float(iff)};
}

}  // namespace

std::vector<NodeId> gradient_chain(NodeId first, const std::function<std::optional<NodeId>(NodeId)>& href,
                                   const std::function<bool(NodeId)>& is_gradient) {
  std::vector<NodeId> chain{first};
  while (chain.size() < kMaxChain) {
    auto next = href(chain.back());
    // The search covers the whole chain, so a loop back to any earlier element ends the walk, not
    // just a self-reference.
    if (!next || std::find(chain.begin(), chain.end(), *next) != chain.end() || !is_gradient(*next))
      break;
    chain.push_back(*next);
  }
  return chain;
}

float gradient_attr(std::span<const GradientElement> chain, bool bbox_units, std::string_view name,
                    float def, float base) {
  auto v = attr_value(chain, bbox_units, name, base);
  if (v) return *v;
  // Defaults are fractions, so in user space they need the base: x2 defaults to 1, which is 300 in
  // a viewport 300 wide.
  return bbox_units ? def : def * base;
}

std::optional<raster::Paint> gradient_paint(std::span<const GradientElement> chain, float opacity,
                                            const GradientTarget& target, uint32_t current_color,
                                            std::optional<uint32_t> fallback) {
  if (chain.empty()) return std::nullopt;
  auto fallback_paint = [&]() -> std::optional<raster::Paint> {
    if (!fallback) return std::nullopt;
    return raster::Paint::solid(raster::premultiply(*fallback, opacity));
  };
  // The first element alone fixes the kind; a linear gradient may still take stops from a radial
  // one.
  const bool radial = chain.front().radial;
  const std::string* units = chain_attribute(chain, "gradientUnits");
  // Bounding-box units apply when the attribute is absent and also when its value is not
  // recognised.
  const bool bbox_units = !units || *units != "userSpaceOnUse";
  Transform gradient_transform;
  if (const std::string* t = chain_attribute(chain, "gradientTransform"))
    gradient_transform = parse_transform(*t).value_or(Transform{});
  raster::Paint::Spread spread = raster::Paint::Pad;
  if (const std::string* s = chain_attribute(chain, "spreadMethod"))
    spread = *s == "reflect" ? raster::Paint::Reflect : *s == "repeat" ? raster::Paint::Repeat : raster::Paint::Pad;

  const float wv = target.viewport_w, hv = target.viewport_h;
  // Lengths tied to neither axis use the diagonal over the square root of 2: a 300 × 400 viewport
  // gives about 353.6.
  const float dv = std::sqrt((wv * wv + hv * hv) / 2);
  auto attr = [&](std::string_view name, float def, float base) {
    return gradient_attr(chain, bbox_units, name, def, base);
  };
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0, cx = 0, cy = 0, r = 0, fx = 0, fy = 0;
  if (radial) {
    cx = attr("cx", 0.5f, wv), cy = attr("cy", 0.5f, hv), r = attr("r", 0.5f, dv);
    // fx and fy fall back to the centre only when no element declares them.
    fx = chain_attribute(chain, "fx") ? attr_value(chain, bbox_units, "fx", wv).value_or(cx) : cx;
    fy = chain_attribute(chain, "fy") ? attr_value(chain, bbox_units, "fy", hv).value_or(cy) : cy;
  } else {
    x1 = attr("x1", 0, wv), y1 = attr("y1", 0, hv), x2 = attr("x2", 1, wv), y2 = attr("y2", 0, hv);
  }

  std::vector<Stop> stops = read_stops(chain, current_color);
  // Without stops nothing is painted, and the fallback colour is not used.
  if (stops.empty()) return std::nullopt;
  // Prepared early because a single stop, a singular matrix, a zero-length line and a non-positive
  // radius all end in the last stop's colour.
  raster::Paint last = raster::Paint::solid(raster::premultiply(stops.back().color, opacity));
  if (stops.size() == 1) return last;

  Transform g = target.transform;
  if (bbox_units) {
    std::optional<Box> box = target.bbox;
    // Bounds are taken with the identity because `g` already holds the device transform.
    if (!box && target.path) box = Path::bounds(target.path->segs, Transform{});
    if (!box) return std::nullopt;
    float w = box->max_x - box->min_x, h = box->max_y - box->min_y;
    // A flat shape, such as a horizontal line, has no box to scale to, so the reference's fallback
    // colour decides.
    if (!(w > 0) || !(h > 0)) return fallback_paint();
    // Stretches the unit square over the box, so (0.5, 0.5) lands at its centre.
    g = g * Transform{w, 0, 0, h, box->min_x, box->min_y};
  }
  // gradientTransform acts first on gradient coordinates, then the box mapping if there is one,
  // then the device transform.
  g = g * gradient_transform;
  auto inv = invert(g);
  if (!inv) return last;

  raster::Paint p;
  p.spread = spread;
  if (!radial) {
    // `len` is the squared length. Dividing by it makes the projection run from 0 at the start to
    // 1 at the end: from x = 10 to 30, `ux` is 20 / 400 and x = 20 gives 0.5.
    float dx = x2 - x1, dy = y2 - y1, len = dx * dx + dy * dy;
    if (!(len > 0)) return last;
    float ux = dx / len, uy = dy / len;
    p.kind = raster::Paint::Linear;
    // The inverse mapping and the projection fold into one expression, lin_a · x + lin_b · y +
    // lin_c, for a device point (x, y).
    p.lin_a = inv->a * ux + inv->b * uy;
    p.lin_b = inv->c * ux + inv->d * uy;
    p.lin_c = (inv->e - x1) * ux + (inv->f - y1) * uy;
  } else {
    if (!(r > 0)) return last;
    float ox = fx - cx, oy = fy - cy, d = std::sqrt(ox * ox + oy * oy);
    // A focal point on or beyond the circle is pulled back along its own ray to just inside: with
    // r = 10 and a distance of 20, `k` is 0.4995 and it ends 9.99 from the centre.
    if (d > 0.999f * r) {
      float k = 0.999f * r / d;
      fx = cx + ox * k, fy = cy + oy * k;
    }
    p.kind = raster::Paint::Radial;
    p.r = r;
    const Transform& m = *inv;
    float mm[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    std::copy(std::begin(mm), std::end(mm), p.m);
    p.center = {cx, cy};
    p.focal = {fx, fy};
  }
  // Opacity goes into the table entries here, just as it went into the solid colours above.
  p.table = color_table(stops, opacity);
  return p;
}

}  // namespace svg
