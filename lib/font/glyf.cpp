// The TrueType glyph walker and horizontal advances (hmtx, HVAR, gvar phantoms).
#include "font/glyf.h"

#include <algorithm>
#include <cmath>

#include "font/bytes.h"
#include "font/cff.h"
#include "font/var.h"

namespace font::glyf {

using namespace bytes;

namespace {

// Maps (x, y) to (a·x + c·y + e, b·x + d·y + f). The on-curve flag passes through unchanged, so a
// transformed contour keeps its structure.
Point apply(const Transform& t, Point p) {
  return Point{t.a * p.x + t.c * p.y + t.e, t.b * p.x + t.d * p.y + t.f, p.on_curve};
}

Point mid(Point p, Point q) { return Point{(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, true}; }

// Turns one contour into lines and quadratic curves. It reads the first and last points at once,
// so the span must not be empty; emit_simple passes at least two points.
void emit_contour(OutlineSink& sink, std::span<const Point> pts) {
  size_t n = pts.size();
  Point start;
  size_t first, count;
  if (pts[0].on_curve) {
    start = pts[0], first = 1, count = n - 1;
  } else if (pts[n - 1].on_curve) {
    start = pts[n - 1], first = 0, count = n - 1;
  } else {
    // With no on-curve point at either end, the contour starts at the implied point halfway
    // between them, and all n points still have to be walked. Four off-curve points thus give four
    // curves, the last one back to this midpoint.
    start = mid(pts[0], pts[n - 1]), first = 0, count = n;
  }
  sink.move_to(start.x, start.y);
  bool pending = false;
  Point control;
  for (size_t k = 0; k < count; ++k) {
    Point p = pts[first + k];
    if (p.on_curve) {
      if (pending) sink.quad_to(control.x, control.y, p.x, p.y);
      else sink.line_to(p.x, p.y);
      pending = false;
    } else {
      // Two off-curve points in a row imply an on-curve point halfway between them. Controls at
      // (0, 0) and (10, 20) end the first curve at (5, 10), and the second point becomes the next
      // control.
      if (pending) {
        Point m = mid(control, p);
        sink.quad_to(control.x, control.y, m.x, m.y);
      }
      control = p;
      pending = true;
    }
  }
  // The contour is closed explicitly: a control point still waiting needs its curve back to the
  // start, otherwise a straight line does it.
  if (pending) sink.quad_to(control.x, control.y, start.x, start.y);
  else sink.line_to(start.x, start.y);
  sink.close();
}

// The bytes a point's x (axis 0) or y (axis 1) takes in a simple glyph: a
// byte with its sign in the flags, nothing (the same value), or a word.
inline uint32_t coordinate_size(uint8_t f, int axis) {
  uint8_t short_bit = axis ? 0x04 : 0x02, same_bit = axis ? 0x20 : 0x10;
  return (f & short_bit) ? 1 : (f & same_bit) ? 0 : 2;
}

// The change of one coordinate at `p`, without branches; two bytes must be
// readable there.
inline int32_t coordinate_delta(const uint8_t* p, uint8_t f, int axis, size_t& pos) {
  uint8_t short_bit = axis ? 0x04 : 0x02, same_bit = axis ? 0x20 : 0x10;
  bool is_short = f & short_bit, same = f & same_bit;
  // Both readings are made whatever the flags say, which is why two readable bytes are needed even
  // for a coordinate that takes one or none.
  int32_t byte = p[pos], word = int16_t(be16(p + pos));
  int32_t byte_delta = same ? byte : -byte;
  pos += is_short ? 1 : (same ? 0 : 2);
  return is_short ? byte_delta : (same ? 0 : word);
}

// The same where fewer than two bytes may remain (the sizes were checked).
inline int32_t last_coordinate_delta(Bytes g, uint8_t f, int axis, size_t& pos) {
  // Reads only the bytes the flags call for. In the short form the second bit is the sign: byte 7
  // gives 7 with it set and -7 without.
  uint8_t short_bit = axis ? 0x04 : 0x02, same_bit = axis ? 0x20 : 0x10;
  if (f & short_bit) return (f & same_bit) ? g[pos++] : -int32_t(g[pos++]);
  if (f & same_bit) return 0;
  pos += 2;
  return int16_t(be16(g.data() + pos - 2));
}

// Reads a simple glyph's points into the scratch array and its contour ends.
bool read_simple(Bytes g, std::vector<Point>& pts, std::vector<uint64_t>& ends, std::vector<uint8_t>& flags) {
  // The contour count must be above zero, as emit_glyph ensures, because ends.back() below needs
  // an element. The first 10 bytes are the glyph header.
  int16_t n = int16_t(be16(g.data()));
  uint64_t pos = 10;
  // The two extra bytes are the instruction length that follows the contour ends and is read
  // below.
  if (!fits(g, pos, 2 * uint64_t(n) + 2)) return false;
  ends.resize(size_t(n));
  for (int i = 0; i < n; ++i) ends[size_t(i)] = be16(g.data() + pos + 2 * i);
  pos += 2 * uint64_t(n);
  // The last contour end is the index of the last point, so ends of 3 and 7 mean 8 points. The
  // order of the ends is not checked here but in emit_simple.
  size_t count = size_t(ends.back()) + 1;
  // Skips the length field and the instructions. A length that runs past the glyph is caught by
  // the first check in the flag loop.
  pos += 2 + uint64_t(be16(g.data() + pos));
  flags.resize(count);
  uint64_t x_size = 0, y_size = 0;
  for (size_t i = 0; i < count;) {
    if (pos >= g.size()) return false;
    uint8_t f = g[pos++];
    flags[i++] = f;
    size_t repeat = 0;
    // Flag bit 0x08 says that the next byte counts further points with the same flags. A count of
    // 3 covers 4 points in all; it is cut to the points that remain, so the fill stays inside the
    // array.
    if (f & 0x08) {
      if (pos >= g.size()) return false;
      repeat = std::min<size_t>(g[pos++], count - i);
      std::fill_n(flags.begin() + std::ptrdiff_t(i), repeat, f);
      i += repeat;
    }
    // The sizes are added up from the flags before any coordinate is read. The y values start
    // where the x values end, so the x total is also needed to find them.
    x_size += coordinate_size(f, 0) * (repeat + 1), y_size += coordinate_size(f, 1) * (repeat + 1);
  }
  // The x values, then the y values; a glyph whose coordinates run past its
  // end has no outline.
  if (!fits(g, pos, x_size + y_size)) return false;
  pts.resize(count);
  size_t x_pos = pos, y_pos = pos + x_size, i = 0;
  // Coordinates are stored as changes from the previous point, so both sums run on from one loop
  // into the next.
  int32_t x = 0, y = 0;
  // Both axes at once: two independent chains of reads.
  for (; i < count && y_pos + 2 <= g.size(); ++i) {
    x += coordinate_delta(g.data(), flags[i], 0, x_pos);
    y += coordinate_delta(g.data(), flags[i], 1, y_pos);
    pts[i] = Point{float(x), float(y), (flags[i] & 1) != 0};
  }
  for (; i < count; ++i) {
    x += last_coordinate_delta(g, flags[i], 0, x_pos);
    y += last_coordinate_delta(g, flags[i], 1, y_pos);
    pts[i] = Point{float(x), float(y), (flags[i] & 1) != 0};
  }
  return true;
}

// Charges work to the outline's budget. A charge that doesn't fit empties the budget, so later
// nonzero charges fail too and the rest of a nested walk ends quickly.
bool take(Walk& walk, uint32_t cost) {
  if (walk.budget < cost) {
    walk.budget = 0;
    return false;
  }
  walk.budget -= cost;
  return true;
}

bool emit_simple(Bytes g, uint16_t glyph, std::span<const uint8_t> d, const Transform& t, Walk& walk) {
  std::vector<uint64_t>& ends = walk.ends;
  std::vector<Point>& pts = walk.scratch;
  if (!read_simple(g, pts, ends, walk.flags)) return false;
  if (!take(walk, uint32_t(pts.size()))) return false;
  size_t last = pts.size() - 1;
  if (walk.gvar) {
    // The contour ends must be in range and must not decrease before apply_gvar gets them. Equal
    // neighbours pass, as they only mean an empty contour.
    uint64_t prev = 0;
    for (size_t k = 0; k < ends.size(); ++k) {
      if (ends[k] > last || (k > 0 && ends[k] < prev)) return false;
      prev = ends[k];
    }
    // Variation data counts four phantom points after the outline's own. They get room here but
    // are not drawn; when apply_gvar fails, the points keep their default positions.
    std::vector<var::Point> in(pts.size() + 4), out;
    for (size_t i = 0; i < pts.size(); ++i) in[i] = {pts[i].x, pts[i].y};
    out = in;
    if (var::apply_gvar(*walk.gvar->gvar, d, glyph, walk.gvar->coords, in, ends, out, &walk.budget)) {
      for (size_t i = 0; i < pts.size(); ++i) pts[i].x = out[i].x, pts[i].y = out[i].y;
    }
  }
  // Points read from the font are whole numbers (never -0), which the
  // identity transform leaves as they are; varied points may not be.
  bool identity = t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.e == 0 && t.f == 0;
  if (!identity || walk.gvar)
    for (Point& p : pts) p = apply(t, p);
  uint64_t start = 0;
  for (uint64_t end : ends) {
    // A repeated end is an empty contour: after an end of 3, start is 4, and another 3 is skipped.
    // A contour of a single point draws nothing either, but does move start on.
    if (end + 1 == start) continue;
    if (end > last || end < start) return false;
    if (end > start) emit_contour(*walk.sink, std::span<const Point>(pts).subspan(start, end - start + 1));
    start = end + 1;
  }
  return true;
}

bool emit_composite(const TrueTypeOutlines& src, Bytes g, std::span<const uint8_t> d, uint16_t glyph,
                    const Transform& t, uint32_t depth, Walk& walk) {
  // The components are kept in a local vector, not in the walk, because the glyphs drawn below
  // reuse the walk's arrays.
  std::vector<Component> comps = parse_components(g);
  // Every component read costs work, also those that draw nothing (the glyph
  // itself, ids past the count, glyphs nested too deep).
  if (!take(walk, uint32_t(comps.size()))) return false;
  if (walk.gvar && !comps.empty()) {
    // In a composite's variation data each component counts as one point, its offset, again
    // followed by four phantom points. There are no contours, hence the empty list of ends.
    std::vector<var::Point> in(comps.size() + 4), out;
    for (size_t i = 0; i < comps.size(); ++i) in[i] = {comps[i].dx, comps[i].dy};
    out = in;
    if (var::apply_gvar(*walk.gvar->gvar, d, glyph, walk.gvar->coords, in, {}, out, &walk.budget)) {
      for (size_t i = 0; i < comps.size(); ++i)
        if (comps[i].flags & 0x02) comps[i].dx = out[i].x, comps[i].dy = out[i].y;
    }
  }
  bool any = false;
  for (const Component& c : comps) {
    float dx = 0, dy = 0;
    // Without flag 0x02 the two arguments are point numbers, not distances; such a component is
    // placed with no offset.
    if (c.flags & 0x02) dx = c.dx, dy = c.dy;
    // Flag 0x0800 puts the offset through the component's own matrix: an offset of 100 at scale
    // 0.5 becomes 50. Flag 0x1000 asks for the plain offset and wins when both are set.
    if ((c.flags & 0x0800) && !(c.flags & 0x1000)) {
      float ox = c.xx * dx + c.xy * dy, oy = c.yx * dx + c.yy * dy;
      dx = ox, dy = oy;
    }
    // Combines the two steps so that a point goes through the component's matrix and offset first,
    // then through the parent's transform. Swapping the order would misplace parts of scaled or
    // nested composites.
    Transform child{c.xx * t.a + c.yx * t.c, c.xx * t.b + c.yx * t.d, c.xy * t.a + c.yy * t.c,
                    c.xy * t.b + c.yy * t.d, dx * t.a + dy * t.c + t.e, dx * t.b + dy * t.d + t.f};
    // Only a direct reference to itself is skipped here. Longer cycles end at the depth limit of
    // emit_glyph or when the budget runs out.
    if (c.glyph == glyph) continue;
    // A component that cannot be drawn doesn't stop the others; the composite counts as drawn if
    // at least one succeeds.
    if (emit_glyph(src, d, c.glyph, child, depth + 1, walk)) any = true;
  }
  return any;
}

}  // namespace

std::optional<Range> glyph_range(const TrueTypeOutlines& src, std::span<const uint8_t> d, uint16_t glyph) {
  if (glyph >= src.num_glyphs) return std::nullopt;
  uint64_t start, end;
  uint64_t width = src.long_loca ? 4 : 2;
  // A glyph's bytes lie between its own loca entry and the next one, so two entries must be
  // readable. In the short format, glyph 5 reads the entries at bytes 10 and 12.
  uint64_t at = src.loca.start + width * glyph;
  if (at + 2 * width > src.loca.end || !fits(d, at, 2 * width)) return std::nullopt;
  if (src.long_loca) {
    start = be32(d.data() + at), end = be32(d.data() + at + 4);
  } else {
    // Short entries hold half the offset: a stored 300 means byte 600.
    start = 2 * uint64_t(be16(d.data() + at)), end = 2 * uint64_t(be16(d.data() + at + 2));
  }
  if (start >= end) return std::nullopt;
  // The result is relative to the whole font data, not to the glyf table, so callers can cut it
  // straight out of `d`.
  Range r{src.glyf.start + start, src.glyf.start + end};
  if (r.end > src.glyf.end) return std::nullopt;
  return r;
}

// Reads component records until one lacks the continuation flag 0x20, or 1024 are read. A record
// cut off by the end of the glyph is dropped, while the complete ones before it are kept.
std::vector<Component> parse_components(std::span<const uint8_t> g) {
  std::vector<Component> out;
  uint64_t pos = 10;
  while (out.size() < 1024) {
    if (!fits(g, pos, 4)) break;
    Component c;
    c.flags = be16(g.data() + pos);
    c.glyph = be16(g.data() + pos + 2);
    pos += 4;
    bool words = c.flags & 0x01, xy = c.flags & 0x02;
    if (words) {
      if (!fits(g, pos, 4)) break;
      uint16_t a = be16(g.data() + pos), b = be16(g.data() + pos + 2);
      // Offsets are signed and point numbers are not: the word 0xFFFF is -1 as an offset but 65535
      // as a point number.
      c.dx = xy ? float(int16_t(a)) : float(a);
      c.dy = xy ? float(int16_t(b)) : float(b);
      pos += 4;
    } else {
      if (!fits(g, pos, 2)) break;
      c.dx = xy ? float(int8_t(g[pos])) : float(g[pos]);
      c.dy = xy ? float(int8_t(g[pos + 1])) : float(g[pos + 1]);
      pos += 2;
    }
    auto f2 = [&](uint64_t at) { return f2dot14(int16_t(be16(g.data() + at))); };
    // At most one of three scale forms follows: one factor for both axes, one for each axis, or a
    // full matrix. The factors are 2.14 fixed point, so 0x2000 is 0.5; with no form the matrix
    // stays the identity.
    if (c.flags & 0x08) {
      if (!fits(g, pos, 2)) break;
      c.xx = c.yy = f2(pos);
      pos += 2;
    } else if (c.flags & 0x40) {
      if (!fits(g, pos, 4)) break;
      c.xx = f2(pos), c.yy = f2(pos + 2);
      pos += 4;
    } else if (c.flags & 0x80) {
      if (!fits(g, pos, 8)) break;
      c.xx = f2(pos), c.yx = f2(pos + 2), c.xy = f2(pos + 4), c.yy = f2(pos + 6);
      pos += 8;
    }
    out.push_back(c);
    if (!(c.flags & 0x20)) break;
  }
  return out;
}

bool emit_glyph(const TrueTypeOutlines& src, std::span<const uint8_t> d, uint16_t glyph, const Transform& t,
                uint32_t depth, Walk& walk) {
  // The outermost glyph has depth 0, so at most nine levels are drawn.
  if (depth >= 9 || glyph >= src.num_glyphs) return false;
  if (!take(walk, 1)) return false;
  auto r = glyph_range(src, d, glyph);
  // An empty glyph, such as a space usually is, also ends here, so false means that nothing was
  // drawn and not necessarily that the font is damaged.
  if (!r || r->end - r->start < 10) return false;
  Bytes g = d.subspan(r->start, r->end - r->start);
  int16_t contours = int16_t(be16(g.data()));
  if (contours == 0) return false;
  if (contours > 0) return emit_simple(g, glyph, d, t, walk);
  return emit_composite(src, g, d, glyph, t, depth, walk);
}

}  // namespace font::glyf

namespace font {

using namespace bytes;

namespace {

// True for an empty span as well, so a caller without coordinates gets the default instance.
bool all_zero(std::span<const float> coords) {
  for (float c : coords)
    if (c != 0) return false;
  return true;
}

// The advance delta from HVAR; nothing when it cannot be computed.
std::optional<float> hvar_delta(std::span<const uint8_t> d, const HvarInfo& h, uint16_t glyph,
                                std::span<const float> coords, var::RegionMemo* memo) {
  // Without a mapping table the glyph id is itself the inner index, in the first group of deltas.
  uint32_t outer = 0, inner = glyph;
  if (h.mapping) {
    uint64_t m = *h.mapping;
    auto format = opt8(d, m), entry_format = opt8(d, m + 1);
    if (!format || !entry_format || *format > 1) return std::nullopt;
    uint64_t count = *format == 0 ? u16(d, m + 2) : u32(d, m + 2);
    uint64_t base = m + (*format == 0 ? 4 : 6);
    if (count == 0) return std::nullopt;
    // The entry format packs two sizes. For 0x17 an entry has 2 bytes and its low 8 bits are the
    // inner index, so an entry of 0x0103 gives outer 1 and inner 3.
    uint32_t size = ((*entry_format >> 4) & 3) + 1, bits = (*entry_format & 0x0F) + 1;
    // Glyphs past the end of the map share its last entry.
    uint64_t at = base + size * std::min<uint64_t>(glyph, count - 1);
    if (!fits(d, at, size)) return std::nullopt;
    uint32_t entry = 0;
    for (uint32_t i = 0; i < size; ++i) entry = entry << 8 | d[at + i];
    outer = entry >> bits;
    inner = entry & ((1u << bits) - 1);
  }
  return var::item_delta(d, h.store, outer, inner, coords, memo);
}

std::optional<float> phantom_delta(const Face& f, uint16_t glyph, std::span<const float> coords) {
  std::span<const uint8_t> d = f.data;
  // The glyph's point count is needed only to find the phantom points that follow it. A glyph
  // without data has no points, so its phantom points start at index 0.
  size_t points = 0;
  if (auto r = glyf::glyph_range(*f.truetype, d, glyph); r && r->end - r->start >= 10) {
    auto g = d.subspan(r->start, r->end - r->start);
    int16_t n = int16_t(be16(g.data()));
    if (n > 0) {
      if (auto last = opt16(g, 10 + 2 * uint64_t(n - 1))) points = size_t(*last) + 1;
    } else if (n < 0) {
      points = glyf::parse_components(g).size();
    }
  }
  std::vector<var::Point> in(points + 4), out(points + 4);
  if (!var::apply_gvar(*f.variations->gvar, d, glyph, coords, in, {}, out)) return std::nullopt;
  // All input positions are zero, so the output holds just the movements. The advance changes by
  // the right phantom point's shift minus the left one's: 25 and 5 give 20.
  return out[points + 1].x - out[points].x;
}

}  // namespace

float Face::glyph_advance(uint16_t glyph, std::span<const float> coords) const {
  std::span<const uint8_t> d = data;
  float base = 0;
  if (number_of_h_metrics != 0) {
    // Each full record has 4 bytes, with the advance first. Glyphs past the last record take its
    // advance, as in monospaced fonts that store a single one.
    uint64_t at = hmtx.start + 4 * uint64_t(std::min<uint16_t>(glyph, number_of_h_metrics - 1));
    if (at + 2 <= hmtx.end) base = float(u16(d, at));
  }
  if (!variations || all_zero(coords)) return base;
  std::optional<float> delta;
  if (variations->hvar) {
    var::SharedRegionMemo& regions = *variations->region_memo;
    // The region memo is shared between calls, so the lock is held until the delta has been
    // computed.
    std::lock_guard held(regions.lock);
    delta = hvar_delta(d, *variations->hvar, glyph, coords, &regions.of(variations->hvar->store));
  }
  else if (truetype && variations->gvar) delta = phantom_delta(*this, glyph, coords);
  if (!delta) return base;
  // Rounds the delta to a whole unit with halves going up: 2.5 becomes 3 and -2.5 becomes -2. The
  // sum is then kept from falling below zero.
  float a = base + std::floor(*delta + 0.5f);
  return a > 0 ? a : 0;
}

bool Face::outline(uint16_t glyph, std::span<const float> coords, OutlineSink& sink) const {
  if (glyph >= num_glyphs) return false;
  if (cff) return cff::draw_glyph(*cff, data, glyph, coords, sink);
  if (!truetype) return false;
  // The walk's arrays keep their capacity between glyphs of a thread; a
  // sink that draws another outline meanwhile gets arrays of its own.
  thread_local glyf::Walk kept;
  thread_local bool kept_busy = false;
  glyf::Walk fresh;
  bool use_kept = !kept_busy;
  glyf::Walk& walk = use_kept ? kept : fresh;
  // A kept walk still holds the last call's sink, spent budget and pointer to a context that no
  // longer exists, so all three are set anew before use.
  walk.sink = &sink;
  walk.gvar = nullptr;
  walk.budget = glyf::kOutlineBudget;
  // Frees the kept walk on every way out, also when the sink throws; a fresh walk leaves the flag
  // alone, as it belongs to the outer call.
  struct Release {
    bool* busy;
    ~Release() {
      if (busy) *busy = false;
    }
  } release{use_kept ? &kept_busy : nullptr};
  if (use_kept) kept_busy = true;
  glyf::GvarContext ctx;
  // At all-zero coordinates the default outline is the right one, so the variation work is
  // skipped.
  if (variations && variations->gvar && !all_zero(coords)) {
    ctx = glyf::GvarContext{&*variations->gvar, coords};
    walk.gvar = &ctx;
  }
  return glyf::emit_glyph(*truetype, data, glyph, glyf::Transform{}, 0, walk);
}

}  // namespace font
