// The SVG text provider: family parsing, face choice, shaping, glyph outlines
// as em-unit paths and the x-height of a face.
#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "css/values_font.h"
#include "font/face.h"
#include "font/installed.h"
#include "text/context.h"

namespace text {

namespace {

// An OutlineSink writing SVG path segments in ems, y down, slanted for
// synthetic italic.
class SvgSink final : public font::OutlineSink {
 public:
  // `scale` turns font units into ems and `shear` is the sideways shift per unit of height; both
  // are applied in map().
  SvgSink(float scale, float shear) : scale_(scale), shear_(shear) {}
  std::vector<SvgPathSeg> segs;

  // Segment tags are 0 for move, 1 for line, 2 for cubic and 3 for close. A move while a contour
  // is still open closes that contour first, so each subpath ends in a close even if the font's
  // outline never asks for one.
  void move_to(float x, float y) override {
    if (open_) segs.push_back({3, {}});
    segs.push_back({0, {map(x, y)}});
    cx_ = x, cy_ = y, open_ = true;
  }
  void line_to(float x, float y) override {
    segs.push_back({1, {map(x, y)}});
    cx_ = x, cy_ = y;
  }
  // Raises the quadratic to an equal cubic, so readers of the path meet one kind of curve. Each
  // control point lies two thirds of the way from an end point to the quadratic's control: from 0
  // through 3 to 6 gives controls 2 and 4. This needs the current point in font units, which is
  // why cx_ and cy_ are kept unmapped.
  void quad_to(float x1, float y1, float x, float y) override {
    float c1x = cx_ + 2.0f / 3.0f * (x1 - cx_), c1y = cy_ + 2.0f / 3.0f * (y1 - cy_);
    float c2x = x + 2.0f / 3.0f * (x1 - x), c2y = y + 2.0f / 3.0f * (y1 - y);
    segs.push_back({2, {map(c1x, c1y), map(c2x, c2y), map(x, y)}});
    cx_ = x, cy_ = y;
  }
  void curve_to(float x1, float y1, float x2, float y2, float x, float y) override {
    segs.push_back({2, {map(x1, y1), map(x2, y2), map(x, y)}});
    cx_ = x, cy_ = y;
  }
  void close() override {
    if (!open_) return;
    segs.push_back({3, {}});
    open_ = false;
  }
  bool open() const { return open_; }

 private:
  // Slants while y still points up, then flips y. With 1000 units per em and a shear of 0.2, (100,
  // 500) becomes (0.2, -0.5).
  std::pair<float, float> map(float x, float y) const { return {(x + shear_ * y) * scale_, -y * scale_}; }
  float scale_, shear_;
  float cx_ = 0, cy_ = 0;
  bool open_ = false;
};

// Family names of a font-family value: quotes, commas, whitespace runs and
// case folded away; at most 32 names; "serif" when none.
std::vector<std::string> parse_families(const std::string& value) {
  std::vector<std::string> names;
  std::string current;
  // Inside quotes, commas and the other quote character are plain text. A quote that is never
  // closed runs to the end of the value, and what it holds still becomes a name.
  std::optional<char> quote;
  auto end_name = [&] {
    std::string cleaned, piece;
    auto flush = [&] {
      if (piece.empty()) return;
      if (!cleaned.empty()) cleaned += ' ';
      cleaned += piece;
      piece.clear();
    };
    // Decoding is needed only to recognise Unicode spaces; the bytes of other characters are
    // copied through unchanged.
    for (size_t pos = 0; pos < current.size();) {
      size_t at = pos;
      char32_t c = base::next_utf8(current, pos);
      if (font::is_unicode_space(c)) flush();
      else piece.append(current, at, pos - at);
    }
    flush();
    current.clear();
    if (!cleaned.empty()) names.push_back(font::lower_unicode(cleaned));
  };
  for (char c : value) {
    if (names.size() >= 32) break;
    if (quote) {
      if (c == *quote) quote.reset();
      else current += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      end_name();
    } else {
      current += c;
    }
  }
  // The last name has no comma after it and is ended here, unless the list is already full.
  if (names.size() < 32) end_name();
  if (names.empty()) names.push_back("serif");
  return names;
}

void extend(std::array<float, 4>& b, std::pair<float, float> p) {
  b[0] = std::min(b[0], p.first), b[1] = std::min(b[1], p.second);
  b[2] = std::max(b[2], p.first), b[3] = std::max(b[3], p.second);
}

// Adds the extremes of one coordinate of a cubic to the box.
void cubic_extremes(std::array<float, 4>& b, std::pair<float, float> p0, const SvgPathSeg& s) {
  auto at = [&](float t, int axis) {
    auto c = [&](const std::pair<float, float>& p) { return axis == 0 ? p.first : p.second; };
    float u = 1 - t;
    return u * u * u * c(p0) + 3 * u * u * t * c(s.pts[0]) + 3 * u * t * t * c(s.pts[1]) + t * t * t * c(s.pts[2]);
  };
  for (int axis = 0; axis < 2; ++axis) {
    auto c = [&](const std::pair<float, float>& p) { return axis == 0 ? p.first : p.second; };
    // These are the coefficients of the derivative divided by 3, a*t^2 + bq*t + cq, whose roots
    // are the turning points. For the values 0, 1, 1, 0 they are a = 0, bq = -2 and cq = 1, so t =
    // 0.5 and the extreme is 0.75, well inside the control points' 1.
    float a = -c(p0) + 3 * c(s.pts[0]) - 3 * c(s.pts[1]) + c(s.pts[2]);
    float bq = 2 * (c(p0) - 2 * c(s.pts[0]) + c(s.pts[1]));
    float cq = c(s.pts[0]) - c(p0);
    std::vector<float> roots;
    // With a near zero the derivative is a straight line, and the quadratic formula would divide
    // by almost nothing.
    if (std::fabs(a) < 1e-12f) {
      if (std::fabs(bq) > 1e-12f) roots.push_back(-cq / bq);
    } else {
      float disc = bq * bq - 4 * a * cq;
      if (disc >= 0) {
        float r = std::sqrt(disc);
        roots.push_back((-bq + r) / (2 * a));
        roots.push_back((-bq - r) / (2 * a));
      }
    }
    for (float t : roots) {
      // The end points are already in the box through bounds(), so only turning points strictly
      // inside the curve matter. The negated test also drops a NaN root.
      if (!(t > 0 && t < 1)) continue;
      float v = at(t, axis);
      if (axis == 0) b[0] = std::min(b[0], v), b[2] = std::max(b[2], v);
      else b[1] = std::min(b[1], v), b[3] = std::max(b[3], v);
    }
  }
}

}  // namespace

// The box is {min x, min y, max x, max y} and starts inverted, so the first point sets all four
// sides. With y down, b[1] is the top edge. A path without any point has no bounds.
std::optional<std::array<float, 4>> SvgPath::bounds() const {
  std::array<float, 4> b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  bool any = false;
  std::pair<float, float> cur{0, 0}, start{0, 0};
  for (const SvgPathSeg& s : segs) {
    if (s.tag == 0 || s.tag == 1) {
      extend(b, s.pts[0]);
      cur = s.pts[0];
      if (s.tag == 0) start = cur;
      any = true;
    } else if (s.tag == 2) {
      extend(b, s.pts[2]);
      cubic_extremes(b, cur, s);
      cur = s.pts[2];
      any = true;
    } else {
      // Closing moves the pen back to the start of the subpath, which is where a curve following
      // without a move would begin.
      cur = start;
    }
  }
  if (!any) return std::nullopt;
  return b;
}

// Paths are in ems, so one entry per face and glyph serves every font size. A null result is
// cached as well, so a glyph that fails or has no outline is not tried again.
std::shared_ptr<const SvgPath> outline_to_svg_path(TextContext& cx, FaceId id, uint16_t glyph) {
  auto key = std::pair{id, glyph};
  if (auto it = cx.glyph_paths_.find(key); it != cx.glyph_paths_.end()) return it->second;
  FontFace& f = cx.face(id);
  SvgSink sink(1.0f / float(f.face->units_per_em), f.synthetic_italic ? 0.2f : 0.0f);
  bool ok = f.face->outline(glyph, *f.coords, sink);
  if (sink.open()) sink.close();
  std::shared_ptr<const SvgPath> path;
  if (ok && !sink.segs.empty()) path = std::make_shared<const SvgPath>(SvgPath{std::move(sink.segs)});
  // Past the limit the whole cache is dropped. Paths already handed out live on through their
  // shared pointers.
  if (cx.glyph_paths_.size() > cx.limits.glyph_paths) cx.glyph_paths_.clear();
  cx.glyph_paths_[key] = path;
  return path;
}

// Web fonts of scope 0 are tried before system faces, for which a weight of 600 or more asks for
// the heavier style. A variable font is then replaced by its instance for this size and weight;
// the 140 is an angle in tenths of a degree, which face_instance() reads for style kind 2 only.
FaceId TextContext::svg_face(const SvgFontRequest& request) {
  float size = std::isfinite(request.size) ? std::clamp(request.size, 0.0f, 10000.0f) : 0.0f;
  std::vector<std::string> names = parse_families(request.families);
  auto web = pick_web_font(0, names, request.weight, request.italic);
  FaceId id = web ? *web
                  : system_face_for_families(names, css::resolve_font_family(names), request.weight >= 600,
                                             request.italic != 0);
  if (face(id).face->variations) id = face_instance(id, request.italic, 140, 100, true, size, request.weight, {});
  return id;
}

SvgShapedText TextContext::text_path(std::string_view text, const SvgFontRequest& request) {
  float size = std::isfinite(request.size) ? std::clamp(request.size, 0.0f, 10000.0f) : 0.0f;
  FaceId id = svg_face(request);

  std::vector<PositionedGlyph> glyphs;
  float width = shape(id, size, text, 0, 0, glyphs);
  SvgShapedText out;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    SvgShapedGlyph g;
    // An advance is the distance to the next glyph's x, and the last glyph takes what remains of
    // the width: positions 0, 5, 12 in a width of 20 give 5, 7 and 8.
    g.advance = (i + 1 < glyphs.size() ? glyphs[i + 1].x : width) - glyphs[i].x;
    g.face = glyphs[i].face;
    g.glyph = glyphs[i].glyph;
    // Glyph 0xFFFF gets no path but keeps its advance, so the text after it stays in place.
    if (glyphs[i].glyph != 0xFFFF) g.path = outline_to_svg_path(*this, glyphs[i].face, glyphs[i].glyph);
    out.glyphs.push_back(std::move(g));
  }
  FontFace& f = face(id);
  out.ascent = f.ascent * size;
  out.descent = f.descent * size;
  auto it = x_heights_.find(id);
  if (it == x_heights_.end()) {
    // The x-height is measured from the outline of "x" and kept as a fraction of the em, so later
    // sizes only multiply it. Half an em stands in, and is cached too, when the glyph or its
    // outline is absent or the measure is implausible.
    float fraction = 0.5f;
    uint16_t x = f.glyph('x').first;
    if (x != 0) {
      if (auto path = outline_to_svg_path(*this, id, x)) {
        if (auto b = path->bounds()) {
          // The top edge is negative with y down: a top of -0.48 gives 0.48, or 9.6 at size 20.
          float r = -(*b)[1];
          if (r > 0.05f && r < 1.5f) fraction = r;
        }
      }
    }
    it = x_heights_.emplace(id, fraction).first;
  }
  out.x_height = it->second * size;
  return out;
}

}  // namespace text
