// Text along a path: the flattened path of a textPath element with its
// cumulative lengths, and the frame of each glyph placed along it.
#include <algorithm>
#include <cmath>

#include "svg/path_data.h"
#include "svg/raster.h"
#include "svg/text.h"

namespace svg::text {

namespace {

// Lets text follow a curve by flattening it to a polyline with the running length at every point.
// resolve_text_path builds or fetches that line and reads the start offset; path_frame then turns
// a distance along it into a glyph origin and axes. Points and lengths stay parallel, and lengths
// never decrease, as the binary search requires.
constexpr float kTolerance = 0.05f;

// The line through the polylines, closed subpaths back to their start.
std::shared_ptr<const PathLine> line_through(const raster::Polylines& lines) {
  auto line = std::make_shared<PathLine>();
  float run = 0;
  auto add = [&](Point p, bool first) {
    // The jump to a new subpath adds no length. Lines from 0 to 10 and from 50 to 60 on one axis
    // give lengths 0, 10, 10, 20.
    if (!first) {
      const Point& q = line->points.back();
      run += std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
    }
    line->points.push_back(p);
    line->lengths.push_back(run);
  };
  for (const raster::SubpathRange& s : lines.subpaths) {
    for (uint64_t i = s.start; i < s.end; ++i) add(lines.points[i], i == s.start);
    if (s.closed && s.end > s.start) add(lines.points[s.start], false);
  }
  return line;
}

// The line of the element's own path data, else of the shape its href
// names; empty without either.
std::shared_ptr<const PathLine> source_line(const TextTree& tree, NodeId element, PathLineCache* shapes) {
  raster::Polylines lines;
  if (const std::string* d = tree.attribute(element, "path")) {
    raster::flatten(parse_path_data(*d).segs, Transform{}, kTolerance, lines);
    return line_through(lines);
  }
  const std::string* href = tree.attribute(element, "href");
  std::string_view ref = href ? trim(*href) : std::string_view();
  auto target = ref.starts_with('#') ? tree.lookup(ref.substr(1)) : std::nullopt;
  const Path* path = target && tree.kind(*target) == TextTree::Shape ? tree.shape_path(*target) : nullptr;
  if (!path) return line_through(lines);
  // Only lines of referenced shapes are cached, by shape, with the shape's own transform already
  // applied.
  if (shapes)
    if (auto it = shapes->find(*target); it != shapes->end()) return it->second;
  raster::flatten(path->segs, tree.transform(*target), kTolerance, lines);
  auto line = line_through(lines);
  if (shapes) shapes->emplace(*target, line);
  return line;
}

}  // namespace

TextPathInfo resolve_text_path(const TextTree& tree, NodeId element, PathLineCache* shapes) {
  TextPathInfo info;
  info.element = element;
  info.line = source_line(tree, element, shapes);
  if (const std::string* off = tree.attribute(element, "startOffset"))
    if (auto v = parse_text_length(*off, info.total(), tree.text_values(element).font_size))
      info.start_offset = *v;
  return info;
}

std::optional<GlyphFrame> path_frame(const TextPathInfo& info, float x, float y, float a, float b) {
  const std::vector<Point>& pts = info.line->points;
  const std::vector<float>& len = info.line->lengths;
  size_t n = pts.size();
  if (n < 2) return std::nullopt;
  // The middle of the advance decides: on a line of length 100, a glyph at 95 with advance 12 has
  // its middle at 101 and is not placed.
  float d = x + a / 2;
  if (std::isnan(d) || d < 0 || d > len.back()) return std::nullopt;
  size_t k = size_t(std::lower_bound(len.begin(), len.end(), d) - len.begin());
  size_t j = std::min(k, n - 1);
  if (j == 0) j = 1;
  size_t i0, i1;
  // Moves past segments without length, which have no direction, and settles for the last segment
  // at the end. For lengths 0, 0, 10 and d 0, it takes the segment from point 1 to 2.
  while (true) {
    if (j + 1 >= n) {
      i0 = n - 2, i1 = n - 1;
      break;
    }
    if (len[j] - len[j - 1] > 0.000001f) {
      i0 = j - 1, i1 = j;
      break;
    }
    ++j;
  }
  float seg = len[i1] - len[i0];
  float t = seg > 0.000001f ? std::clamp((d - len[i0]) / seg, 0.0f, 1.0f) : 0.0f;
  Point p{pts[i0].x + t * (pts[i1].x - pts[i0].x), pts[i0].y + t * (pts[i1].y - pts[i0].y)};
  float theta = std::atan2(pts[i1].y - pts[i0].y, pts[i1].x - pts[i0].x);
  theta = theta * 57.29578f * 0.017453292f;
  float c = std::cos(theta), s = std::sin(theta);
  GlyphFrame f;
  f.x_axis = {c, s};
  f.y_axis = {-s, c};
  float across = y + b;
  // Moves across the line by the baseline offset, then back half an advance, so the glyph's middle
  // rather than its origin sits at p.
  f.origin = {p.x + across * f.y_axis.x - a / 2 * c, p.y + across * f.y_axis.y - a / 2 * s};
  return f;
}

}  // namespace svg::text
