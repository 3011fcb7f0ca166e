#include "raster/surface.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "base/fatal.h"
#include "raster/pixel.h"
#include "raster/simd/span.h"
#include "text/context.h"

namespace raster {

using namespace detail;

namespace detail {

namespace {

// Storage this large is mapped on its own (a window is about 4.5 MB).
constexpr size_t kMappedBytes = size_t(2) << 20;

size_t page_size() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

size_t pages_for(size_t bytes) { return (bytes + page_size() - 1) / page_size() * page_size(); }

}  // namespace

void* zeroed_storage(size_t bytes) {
  if (bytes < kMappedBytes) {
    if (void* p = std::calloc(bytes, 1)) return p;
    throw std::bad_alloc();
  }
  void* mapped = ::mmap(nullptr, pages_for(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  return mapped;
}

void release_zeroed_storage(void* storage, size_t bytes) {
  if (bytes < kMappedBytes) return std::free(storage);
  ::munmap(storage, pages_for(bytes));
}

void populate_storage(void* storage, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  if (bytes == 0) return;
  const auto from = reinterpret_cast<uintptr_t>(storage);
  const uintptr_t start = from & ~uintptr_t(page_size() - 1);
  ::madvise(reinterpret_cast<void*>(start), pages_for(from + bytes - start), MADV_POPULATE_WRITE);
#else
  (void)storage, (void)bytes;
#endif
}

}  // namespace detail

ClipRect intersect(const ClipRect& a, const ClipRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

namespace {

std::array<uint8_t, 256> make_gamma() {
  std::array<uint8_t, 256> g{};
  for (int i = 0; i < 256; ++i) {
    float f = static_cast<float>(i) / 255.0f;
    float p = static_cast<float>(std::pow(static_cast<double>(f), 0.8));
    float v = std::fmin(std::fmax(255.0f * p + 0.5f, 0.0f), 255.0f);
    g[i] = static_cast<uint8_t>(v);
  }
  return g;
}

int32_t side(size_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }

}  // namespace

Surface::Surface(size_t w, size_t h)
    : pixels(w * h),
      width(w),
      height(h),
      clip{0, 0, side(w), side(h)},
      gamma(make_gamma()),
      glyph_weights(std::make_unique<std::array<uint16_t, 256>>()) {}

Surface Surface::recording(size_t w, size_t h) {
  Surface s;
  s.width = w;
  s.height = h;
  s.clip = {0, 0, side(w), side(h)};
  s.gamma = make_gamma();
  s.glyph_weights = std::make_unique<std::array<uint16_t, 256>>();
  s.recorder.emplace();
  return s;
}

void Surface::populate() { populate_storage(pixels.data(), pixels.size() * sizeof(uint32_t)); }

ClipRect Surface::bounds() const { return {0, 0, side(width), side(height)}; }

ClipRect Surface::usable_clip() const { return intersect(clip, bounds()); }

void Surface::prepare_glyph_weights(uint32_t alpha) {
  if (alpha == glyph_weights_alpha) return;
  glyph_weights_alpha = alpha;
  for (int k = 0; k < 256; ++k) {
    uint32_t v = alpha * gamma[k] / 255;
    (*glyph_weights)[k] = static_cast<uint16_t>(v + (v >> 7));
  }
}

// Fills [x0, x1) of a row with `colour` (straight alpha): opaque colours are
// written, others blended with the expanded alpha.
void Surface::blend_span(size_t row, int32_t x0, int32_t x1, uint32_t colour) {
  if (x0 >= x1) return;
  uint32_t* p = pixels.data() + row * width + x0;
  size_t n = static_cast<size_t>(x1 - x0);
  uint32_t rgb = colour & 0x00FFFFFF, alpha = colour >> 24;
  if (alpha == 255) {
    if (n > 7 && simd::has_avx2())
      simd::fill_solid_x8(p, n, rgb);
    else
      std::fill(p, p + n, rgb);
    return;
  }
  uint32_t a = expand(alpha);
  size_t done = (n > 7 && simd::has_avx2()) ? simd::fill_span_x8(p, n, rgb, a) : 0;
  for (size_t i = done; i < n; ++i) p[i] = solid_blend(p[i], rgb, a);
}

// --- Rectangles ---------------------------------------------------------------

void Surface::fill_rect(float x, float y, float w, float h, uint32_t colour) {
  if (!(w > 0) || !(h > 0) || (colour >> 24) == 0) return;
  ClipRect c = usable_clip();
  if (recorder) {
    if (!c.empty()) recorder->push_back({clip, FillRect{x, y, w, h, colour}});
    return;
  }
  ClipRect r = intersect({nearest(x), nearest(y), nearest(x + w), nearest(y + h)}, c);
  if (r.empty()) return;
  for (int32_t row = r.y0; row < r.y1; ++row) blend_span(row, r.x0, r.x1, colour);
}

namespace {

// v limited to 0..1 by plain comparisons rather than fmin/fmax, which are
// calls here; a NaN gives 0 either way.
inline float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// The rounded rectangle's coverage along the row centred at cy alone: the
// factor its top and bottom edges give every pixel of the row.
inline float row_coverage(float cy, float y, float h) {
  return unit(cy - y + 0.5f) * unit((y + h) - cy + 0.5f);
}

}  // namespace

float rounded_rect_coverage(float px, float py, float x, float y, float w, float h,
                            const Radii& radii) {
  float cx = unit(px - x + 0.5f) * unit((x + w) - px + 0.5f);
  float cy = row_coverage(py, y, h);
  float box = cy * cx;
  if (box <= 0) return 0;
  for (int i = 0; i < 4; ++i) {
    float r = radii[i];
    if (!(r > 0)) continue;
    bool left = i == 0 || i == 3, top = i < 2;
    bool in_x = left ? px < x + r : px > (x + w) - r;
    bool in_y = top ? py < y + r : py > (y + h) - r;
    if (!in_x || !in_y) continue;
    float ccx = left ? x + r : (x + w) - r;
    float ccy = top ? y + r : (y + h) - r;
    float d = std::sqrt((px - ccx) * (px - ccx) + (py - ccy) * (py - ccy));
    float b = unit(r - d + 0.5f);
    return box < b ? box : b;
  }
  return box;
}

std::pair<int32_t, int32_t> rounded_rect_inner_span(float cy, float x, float y, float w, float h,
                                                    const Radii& radii, int32_t xmin,
                                                    int32_t xmax) {
  if (!(cy >= y + 1.5f && cy <= (y + h) - 1.5f)) return {0, 0};
  float left = x + 1.5f, right = (x + w) - 1.5f;
  // Corners in the order top-left, bottom-left, top-right, bottom-right.
  static constexpr int order[4] = {0, 3, 1, 2};
  for (int i : order) {
    float r = radii[i];
    if (!(r > 0)) continue;
    bool top = i < 2;
    if (top ? !(cy < y + r) : !(cy > (y + h) - r)) continue;
    float rr = r - 0.55f;
    float dy = cy - (top ? y + r : (y + h) - r);
    float q = rr * rr - dy * dy;
    float s = (q > 0 && rr > 0) ? std::sqrt(q) : 0.0f;
    if (i == 0 || i == 3)
      left = std::fmax(left, x + r - s + 1);
    else
      right = std::fmin(right, s + ((x + w) - r) - 1);
  }
  int32_t start = std::max(xmin, ceil_px(left - 0.5f));
  int32_t f = floor_px(right - 0.5f);
  int32_t end = std::min(xmax, f == INT32_MAX ? f : f + 1);
  return {start, end};
}

namespace {

// The columns whose pixels on the row at `cy` the hole's box may touch, with
// a pixel to spare on either side; none when the row misses the box.
std::pair<int32_t, int32_t> hole_reach(float cy, const RoundedRect& hole) {
  if (!(cy > hole.y - 1.5f && cy < hole.y + hole.h + 1.5f)) return {INT32_MIN, INT32_MIN};
  float from = std::floor(hole.x) - 2.0f, to = std::ceil(hole.x + hole.w) + 2.0f;
  if (!(from > -2e9f && to < 2e9f)) return {INT32_MIN, INT32_MAX};
  return {static_cast<int32_t>(from), static_cast<int32_t>(to)};
}

// Whether the row centred at cy crosses the box of corner i.
bool row_in_corner(int i, float cy, float y, float h, float r) {
  return r > 0 && (i < 2 ? cy < y + r : cy > (y + h) - r);
}

// Whether the pixel centred at px on the row centred at cy is clear of the
// left side (of the right side when `right`): fully inside that side's edge
// and outside the box of each corner on that side that the row crosses. The
// comparisons are those of rounded_rect_coverage, so a pixel clear of both
// sides has exactly the row's coverage.
bool clear_of_side(bool right, float px, float cy, float x, float y, float w, float h,
                   const Radii& radii) {
  if (!((right ? (x + w) - px : px - x) + 0.5f >= 1.0f)) return false;
  for (int i : {right ? 1 : 0, right ? 2 : 3}) {
    if (!row_in_corner(i, cy, y, h, radii[i])) continue;
    if (right ? px > (x + w) - radii[i] : px < x + radii[i]) return false;
  }
  return true;
}

// How far in from its edge a side stops being clear on the row at cy: half a
// pixel, or the widest corner on that side the row crosses.
float side_depth(bool right, float cy, float y, float h, const Radii& radii) {
  float depth = 0.5f;
  for (int i : {right ? 1 : 0, right ? 2 : 3})
    if (row_in_corner(i, cy, y, h, radii[i])) depth = std::fmax(depth, radii[i]);
  return depth;
}

// The first column in [lo, hi] at which `pred` holds, hi if none, for a
// predicate that is false and then true along the row; the search starts at
// the column nearest `guess`, so a good guess takes a step or two.
template <typename Pred>
int32_t first_column(Pred pred, float guess, int32_t lo, int32_t hi) {
  int32_t X = !(guess > static_cast<float>(lo)) ? lo
              : !(guess < static_cast<float>(hi)) ? hi
                                                  : static_cast<int32_t>(guess);
  while (X > lo && pred(X - 1)) --X;
  while (X < hi && !pred(X)) ++X;
  return X;
}

}  // namespace

std::pair<int32_t, int32_t> rounded_rect_flat_span(float cy, float x, float y, float w, float h,
                                                   const Radii& radii, int32_t xmin,
                                                   int32_t xmax) {
  if (xmin >= xmax) return {0, 0};
  auto clear = [&](bool right, int32_t X) {
    return clear_of_side(right, static_cast<float>(X) + 0.5f, cy, x, y, w, h, radii);
  };
  float left_edge = x + side_depth(false, cy, y, h, radii) - 0.5f;
  float right_edge = (x + w) - side_depth(true, cy, y, h, radii) + 0.5f;
  int32_t start = first_column([&](int32_t X) { return clear(false, X); }, left_edge, xmin, xmax);
  int32_t end = first_column([&](int32_t X) { return !clear(true, X); }, right_edge, start, xmax);
  return {start, end};
}

namespace {

// The parts of a row of a rounded rectangle (less an optional hole) that need
// no coverage computed pixel by pixel.
struct RowSpans {
  std::pair<int32_t, int32_t> inner;       // covered in full by the shape
  std::pair<int32_t, int32_t> hole_inner;  // covered in full by the hole
  std::pair<int32_t, int32_t> reach;       // where the hole may cover anything
  std::pair<int32_t, int32_t> flat;        // the shape's coverage is the row's
  std::pair<int32_t, int32_t> hole_flat;   // the hole's coverage is its row's
  uint32_t flat_weight = 0;  // the weight in `flat` outside `reach`
  uint32_t ring_weight = 0;  // the weight where `flat` and `hole_flat` meet
};

RowSpans row_spans(float cy, const RoundedRect& shape, const std::optional<RoundedRect>& hole,
                   const Radii& hole_radii, uint32_t alpha, const ClipRect& b) {
  const auto& [x, y, w, h, r] = shape;
  auto weight = [alpha](float cov) { return cov > 0 ? coverage_weight(cov, alpha) : 0u; };
  RowSpans s;
  s.inner = rounded_rect_inner_span(cy, x, y, w, h, r, b.x0, b.x1);
  s.flat = rounded_rect_flat_span(cy, x, y, w, h, r, b.x0, b.x1);
  float row = row_coverage(cy, y, h);
  s.flat_weight = weight(row);
  if (!hole) {
    s.reach = {INT32_MIN, INT32_MIN};
    return s;
  }
  s.hole_inner = rounded_rect_inner_span(cy, hole->x, hole->y, hole->w, hole->h, hole_radii, b.x0, b.x1);
  // The pixels the hole may cover on this row, a pixel wider on each side
  // than its box reaches; outside them the hole takes nothing away.
  s.reach = hole_reach(cy, *hole);
  s.hole_flat = rounded_rect_flat_span(cy, hole->x, hole->y, hole->w, hole->h, hole_radii, b.x0, b.x1);
  s.ring_weight = row > 0 ? weight(row - row_coverage(cy, hole->y, hole->h)) : 0;
  return s;
}

// What a row of a ring blends, in order: spans of one colour and single
// pixels of a coverage weight. The rows between the corners of both edges
// split alike and their pixels' coverage depends on the columns alone, so
// each blends what the first of them did; a row blending more than a few
// parts is not kept.
class RowBlends {
 public:
  void add_span(int32_t x0, int32_t x1, uint32_t colour) { add({x0, x1, colour, false}); }
  void add_pixel(int32_t x, uint32_t weight) { add({x, x + 1, weight, true}); }
  bool kept() const { return count_ <= kMost; }
  // Calls span(x0, x1, colour) and pixel(x, weight) in the order they were added.
  template <class Span, class Pixel>
  void replay(Span&& span, Pixel&& pixel) const {
    for (size_t i = 0; i < count_; ++i) {
      const Part& p = parts_[i];
      if (p.pixel)
        pixel(p.x0, p.value);
      else
        span(p.x0, p.x1, p.value);
    }
  }

 private:
  static constexpr size_t kMost = 8;
  struct Part {
    int32_t x0 = 0, x1 = 0;
    uint32_t value = 0;
    bool pixel = false;
  };
  void add(const Part& p) {
    if (count_ < kMost) parts_[count_] = p;
    if (count_ <= kMost) ++count_;
  }
  std::array<Part, kMost> parts_{};
  size_t count_ = 0;
};

// Whether the row at cy is clear of the top and bottom edges and corners of
// the shape: it lies between the shape's straight sides, covered in full by
// its top and bottom edges. Every span of such a row depends on the columns alone.
bool between_corners(float cy, const RoundedRect& shape) {
  const auto& [x, y, w, h, r] = shape;
  if (!(cy >= y + 1.5f && cy <= (y + h) - 1.5f)) return false;
  for (int i = 0; i < 4; ++i)
    if (row_in_corner(i, cy, y, h, r[i])) return false;
  return true;
}

}  // namespace

void Surface::fill_rounded_rect(float x, float y, float w, float h, const Radii& radii,
                                uint32_t colour, const std::optional<RoundedRect>& hole) {
  if (!(w > 0) || !(h > 0) || (colour >> 24) == 0) return;
  if (!hole && std::none_of(radii.begin(), radii.end(), [](float r) { return r > 0; })) {
    fill_rect(x, y, w, h, colour);
    return;
  }
  ClipRect c = usable_clip();
  if (recorder) {
    if (!c.empty()) recorder->push_back({clip, FillRoundedRect{x, y, w, h, radii, colour, hole}});
    return;
  }
  ClipRect b = intersect(float_bounds(x, y, w, h), c);
  if (b.empty()) return;
  Radii r = clamp_radii(radii, w, h);
  Radii hr = hole ? clamp_radii(hole->radii, hole->w, hole->h) : Radii{};
  float max_r = std::fmax(std::fmax(std::fmax(0.0f, r[0]), std::fmax(r[1], r[2])), r[3]);
  float top_limit = y + max_r, bottom_limit = (y + h) - max_r;
  int32_t sx0 = std::max(nearest(x), b.x0), sx1 = std::min(nearest(x + w), b.x1);
  uint32_t alpha = colour >> 24, rgb = colour & 0x00FFFFFF;
  // The rows of a ring between the corners of both its edges split alike:
  // their spans are found once, and the others blend what the first of them
  // blended.
  std::optional<RowSpans> between;
  std::optional<RowBlends> steady_blends;
  for (int32_t row = b.y0; row < b.y1; ++row) {
    float cy = static_cast<float>(row) + 0.5f;
    if (!hole && top_limit < cy && cy < bottom_limit) {
      blend_span(row, sx0, sx1, colour);
      continue;
    }
    bool steady = hole && between_corners(cy, {x, y, w, h, r}) &&
                  between_corners(cy, {hole->x, hole->y, hole->w, hole->h, hr});
    if (steady && steady_blends && steady_blends->kept()) {
      uint32_t* line = pixels.data() + static_cast<size_t>(row) * width;
      steady_blends->replay([&](int32_t x0, int32_t x1, uint32_t c) { blend_span(row, x0, x1, c); },
                            [&](int32_t X, uint32_t wgt) { line[X] = solid_blend(line[X], rgb, expand(wgt)); });
      continue;
    }
    RowBlends* blends = steady && !steady_blends ? &steady_blends.emplace() : nullptr;
    if (steady && !between) between = row_spans(cy, {x, y, w, h, r}, hole, hr, alpha, b);
    RowSpans spans = steady ? *between : row_spans(cy, {x, y, w, h, r}, hole, hr, alpha, b);
    auto [is, ie] = spans.inner;
    auto [hs, he] = spans.hole_inner;
    auto [ts, te] = spans.reach;
    auto [fs, fe] = spans.flat;
    auto [gs, ge] = spans.hole_flat;
    uint32_t* line = pixels.data() + static_cast<size_t>(row) * width;
    for (int32_t X = b.x0; X < b.x1;) {
      if (hs <= X && X < he) {
        X = he;
        continue;
      }
      bool clear_of_hole = X < ts || X >= te;
      if (is <= X && X < ie && clear_of_hole) {
        int32_t end = X < ts ? std::min(ie, ts) : ie;
        blend_span(row, X, end, colour);
        if (blends) blends->add_span(X, end, colour);
        X = end;
        continue;
      }
      if (fs <= X && X < fe && (clear_of_hole || (gs <= X && X < ge))) {
        int32_t end = clear_of_hole ? (X < ts ? std::min(fe, ts) : fe)
                                    : std::min({fe, ge, X < hs ? hs : ge});
        uint32_t wgt = clear_of_hole ? spans.flat_weight : spans.ring_weight;
        if (wgt != 0) blend_span(row, X, end, wgt << 24 | rgb);
        if (wgt != 0 && blends) blends->add_span(X, end, wgt << 24 | rgb);
        X = end;
        continue;
      }
      float px = static_cast<float>(X) + 0.5f;
      float cov = rounded_rect_coverage(px, cy, x, y, w, h, r);
      if (cov > 0 && hole) cov -= rounded_rect_coverage(px, cy, hole->x, hole->y, hole->w, hole->h, hr);
      uint32_t wgt = cov > 0 ? coverage_weight(cov, alpha) : 0;
      if (wgt != 0) line[X] = solid_blend(line[X], rgb, expand(wgt));
      if (wgt != 0 && blends) blends->add_pixel(X, wgt);
      ++X;
    }
  }
}

void Surface::fill_border_ring(float x, float y, float w, float h, const Radii& radii,
                               const RoundedRect& inner, const SideWidths& widths,
                               const SideColours& colours) {
  if (recorder) {
    capture(*this, float_bounds(x, y, w, h), [&](Surface& s, int32_t dx, int32_t dy) {
      RoundedRect in = inner;
      in.x += dx;
      in.y += dy;
      s.fill_border_ring(x + dx, y + dy, w, h, radii, in, widths, colours);
    });
    return;
  }
  if (!(w > 0) || !(h > 0)) return;
  ClipRect b = intersect(float_bounds(x, y, w, h), usable_clip());
  if (b.empty()) return;
  Radii r = clamp_radii(radii, w, h);
  Radii ir = clamp_radii(inner.radii, inner.w, inner.h);
  std::array<float, 4> recip;
  for (int i = 0; i < 4; ++i) recip[i] = widths[i] > 0 ? 1.0f / widths[i] : INFINITY;
  for (int32_t row = b.y0; row < b.y1; ++row) {
    float cy = static_cast<float>(row) + 0.5f;
    auto [hs, he] = rounded_rect_inner_span(cy, inner.x, inner.y, inner.w, inner.h, ir, b.x0, b.x1);
    float t = (cy - y) * recip[0];
    float bt = ((y + h) - cy) * recip[2];
    uint32_t* line = pixels.data() + static_cast<size_t>(row) * width;
    for (int32_t X = b.x0; X < b.x1; ++X) {
      if (hs <= X && X < he) {
        X = he - 1;
        continue;
      }
      float cx = static_cast<float>(X) + 0.5f;
      float cov = rounded_rect_coverage(cx, cy, x, y, w, h, r) -
                  rounded_rect_coverage(cx, cy, inner.x, inner.y, inner.w, inner.h, ir);
      if (!(cov > 0)) continue;
      float d[4] = {t, ((x + w) - cx) * recip[1], bt, (cx - x) * recip[3]};
      int s = d[0] > d[1] ? 1 : 0;
      if (std::fmin(d[1], d[0]) > d[2]) s = 2;
      if (d[s] > d[3]) s = 3;
      uint32_t wgt = coverage_weight(cov, colours[s] >> 24);
      if (wgt != 0) line[X] = solid_blend(line[X], colours[s] & 0x00FFFFFF, expand(wgt));
    }
  }
}

// --- Glyphs, images, tints -------------------------------------------------------

namespace {

struct Block {
  uint32_t c0, c1, r0, r1;
  bool empty() const { return c0 >= c1 || r0 >= r1; }
};

// Source columns and rows of a w x h block at (x, y) that fall inside `clip`.
Block clip_block(const ClipRect& clip, int32_t x, int32_t y, uint32_t w, uint32_t h) {
  auto lo = [](int64_t v) { return static_cast<uint32_t>(std::max<int64_t>(v, 0)); };
  auto hi = [](uint32_t n, int64_t v) {
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, n));
  };
  return {lo(int64_t{clip.x0} - x), hi(w, int64_t{clip.x1} - x), lo(int64_t{clip.y0} - y),
          hi(h, int64_t{clip.y1} - y)};
}

ClipRect block_bounds(int32_t x, int32_t y, uint32_t w, uint32_t h) {
  auto end = [](int32_t v, uint32_t n) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{v} + n, INT32_MAX));
  };
  return {x, y, end(x, w), end(y, h)};
}

void check_size(size_t have, uint32_t w, uint32_t h) {
  if (have != uint64_t{w} * h) base::fatal("pixel array does not match its width and height");
}

}  // namespace

void Surface::draw_glyph(const text::GlyphBitmap& bm, int32_t x, int32_t y, uint32_t colour) {
  if (bm.width == 0 || bm.height == 0) return;
  if (recorder) {
    capture(*this, block_bounds(x, y, bm.width, bm.height),
            [&](Surface& s, int32_t dx, int32_t dy) { s.draw_glyph(bm, x + dx, y + dy, colour); });
    return;
  }
  check_size(bm.coverage.size(), bm.width, bm.height);
  Block b = clip_block(usable_clip(), x, y, bm.width, bm.height);
  if (b.empty()) return;
  prepare_glyph_weights(colour >> 24);
  const auto& weights = *glyph_weights;
  uint32_t rgb = colour & 0x00FFFFFF;
  bool avx2 = simd::has_avx2(), vector = b.c1 - b.c0 > 7 && avx2;
  for (uint32_t r = b.r0; r < b.r1; ++r) {
    const uint8_t* src = bm.coverage.data() + size_t{r} * bm.width;
    uint32_t* dst = pixels.data() + (static_cast<size_t>(y) + r) * width + x;
    uint32_t c = b.c0;
    if (vector)
      c += static_cast<uint32_t>(
          simd::blend_coverage_x8(dst + c, src + c, b.c1 - b.c0, weights.data(), rgb));
    // The last pixels of the row at once, where eight bytes of coverage can
    // be read from them (all rows of a glyph but its last ones).
    if (avx2 && c < b.c1 && size_t{r} * bm.width + c + 8 <= bm.coverage.size()) {
      simd::blend_coverage_tail_x8(dst + c, src + c, b.c1 - c, weights.data(), rgb);
      continue;
    }
    for (; c + 4 <= b.c1; c += 4) {
      if ((src[c] | src[c + 1] | src[c + 2] | src[c + 3]) == 0) continue;
      for (uint32_t k = c; k < c + 4; ++k)
        if (src[k]) dst[k] = solid_blend(dst[k], rgb, weights[src[k]]);
    }
    for (; c < b.c1; ++c)
      if (src[c]) dst[c] = solid_blend(dst[c], rgb, weights[src[c]]);
  }
}

void Surface::draw_image(const image::Image& img, int32_t x, int32_t y, float opacity) {
  if (recorder) {
    draw_image(std::make_shared<const image::Image>(img), x, y, opacity);
    return;
  }
  check_size(img.pixels.size(), img.width, img.height);
  Block b = clip_block(usable_clip(), x, y, img.width, img.height);
  if (b.empty()) return;
  float op = std::fmin(std::fmax(opacity, 0.0f), 1.0f);
  uint32_t o = std::min<uint32_t>(base::saturating_cast<uint32_t>(op * 256.0f), 256);
  size_t n = b.c1 - b.c0;
  for (uint32_t r = b.r0; r < b.r1; ++r) {
    const uint32_t* src = img.pixels.data() + size_t{r} * img.width + b.c0;
    uint32_t* dst = pixels.data() + (static_cast<size_t>(y) + r) * width + x + b.c0;
    size_t done = 0;
    if (n > 7 && simd::has_avx2())
      done = simd::blend_image_span_x8(dst, n, src, n, o);
    else if (n >= 4 && simd::has_sse41())
      done = simd::blend_image_span_x4(dst, n, src, n, o);
    for (size_t i = done; i < n; ++i) dst[i] = premultiplied_blend(dst[i], src[i], o);
  }
}

void Surface::draw_image(const std::shared_ptr<const image::Image>& img, int32_t x, int32_t y,
                         float opacity, uint8_t blend) {
  if (!recorder) {
    draw_image(*img, x, y, opacity);
    return;
  }
  if (!(opacity > 0) || img->width == 0 || img->height == 0 || usable_clip().empty()) return;
  recorder->push_back({clip, DrawImage{SharedImage{img}, static_cast<float>(x),
                                       static_cast<float>(y), static_cast<float>(img->width),
                                       static_cast<float>(img->height),
                                       std::fmin(opacity, 1.0f), blend}});
}

void Surface::tint_image(const image::Image& img, int32_t x, int32_t y, uint32_t colour) {
  uint32_t alpha = colour >> 24;
  if (alpha == 0) return;
  if (recorder) {
    capture(*this, block_bounds(x, y, img.width, img.height),
            [&](Surface& s, int32_t dx, int32_t dy) { s.tint_image(img, x + dx, y + dy, colour); });
    return;
  }
  check_size(img.pixels.size(), img.width, img.height);
  Block b = clip_block(usable_clip(), x, y, img.width, img.height);
  if (b.empty()) return;
  uint32_t rgb = colour & 0x00FFFFFF;
  for (uint32_t r = b.r0; r < b.r1; ++r) {
    const uint32_t* src = img.pixels.data() + size_t{r} * img.width;
    uint32_t* dst = pixels.data() + (static_cast<size_t>(y) + r) * width + x;
    for (uint32_t c = b.c0; c < b.c1; ++c) {
      uint32_t p = (src[c] >> 24) * alpha;
      if (p < 255) continue;
      dst[c] = solid_blend(dst[c], rgb, expand(p / 255));
    }
  }
}

// --- Layer pairs -------------------------------------------------------------------

LayerPair::LayerPair(size_t w, size_t h) : black(w, h), white(w, h) {
  black.keeps_shadow_masks = true;
  std::fill(white.pixels.begin(), white.pixels.end(), 0x00FFFFFFu);
}

std::optional<LayerPair> LayerPair::make(size_t w, size_t h, LayerBudget& budget) {
  uint64_t bytes = (w != 0 && h > UINT64_MAX / 8 / w) ? UINT64_MAX : uint64_t{w} * h * 8;
  if (bytes > budget.limit_ - budget.used_) return std::nullopt;
  std::optional<LayerPair> pair(std::in_place, w, h);
  budget.used_ += bytes;
  pair->budget_ = &budget;
  pair->charged_ = bytes;
  return pair;
}

LayerPair::LayerPair(LayerPair&& o) noexcept
    : black(std::move(o.black)), white(std::move(o.white)), budget_(o.budget_), charged_(o.charged_) {
  o.budget_ = nullptr;
  o.charged_ = 0;
}

LayerPair::~LayerPair() {
  if (budget_) budget_->used_ -= charged_;
  forget_shadow_masks();
}

std::optional<image::Image> LayerPair::to_image() const {
  return to_image({0, 0, static_cast<int32_t>(black.width), static_cast<int32_t>(black.height)});
}

std::optional<image::Image> LayerPair::to_image(const ClipRect& area) const {
  const ClipRect r = intersect(area, black.bounds());
  if (r.empty() || black.pixels.size() < black.width * black.height ||
      white.pixels.size() < white.width * white.height) {
    return std::nullopt;
  }
  image::Image out;
  out.width = static_cast<uint32_t>(r.x1 - r.x0);
  out.height = static_cast<uint32_t>(r.y1 - r.y0);
  out.pixels.assign(size_t{out.width} * out.height, 0);
  bool visible = false;
  for (int32_t y = r.y0; y < r.y1; ++y) {
    const uint32_t* b = black.pixels.data() + static_cast<size_t>(y) * black.width;
    const uint32_t* w = white.pixels.data() + static_cast<size_t>(y) * white.width;
    uint32_t* o = out.pixels.data() + static_cast<size_t>(y - r.y0) * out.width - r.x0;
    for (int32_t x = r.x0; x < r.x1; ++x) {
      uint32_t s = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t bc = b[x] >> shift & 0xFF, wc = w[x] >> shift & 0xFF;
        s += wc >= bc ? 255 - (wc - bc) : 255;
      }
      uint32_t alpha = (s + 1) / 3;
      visible |= s >= 2;
      uint32_t px = alpha << 24;
      for (int shift = 0; shift <= 16; shift += 8) px |= std::min(alpha, b[x] >> shift & 0xFF) << shift;
      o[x] = px;
    }
  }
  if (!visible) return std::nullopt;
  return out;
}

ClipRect LayerPair::drawn_bounds() const {
  ClipRect out{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  const size_t w = black.width;
  if (black.pixels.size() < w * black.height || white.pixels.size() < w * black.height) return {};
  for (size_t y = 0; y < black.height; ++y) {
    const uint32_t* b = black.pixels.data() + y * w;
    const uint32_t* wh = white.pixels.data() + y * w;
    size_t first = 0, last = w;
    while (first < w && b[first] == 0 && wh[first] == 0xFFFFFF) ++first;
    if (first == w) continue;
    while (last > first && b[last - 1] == 0 && wh[last - 1] == 0xFFFFFF) --last;
    const int32_t yy = static_cast<int32_t>(y);
    out = {std::min(out.x0, static_cast<int32_t>(first)), std::min(out.y0, yy), std::max(out.x1, static_cast<int32_t>(last)),
           yy + 1};
  }
  return out.empty() ? ClipRect{} : out;
}

}  // namespace raster
