// Glyph variations (gvar tuples and delta interpolation) and the item
// variation store shared by HVAR, MVAR, GDEF and CFF2 blends.
#include "font/var.h"

#include <algorithm>
#include <array>

#include "font/bytes.h"

namespace font::var {

using namespace bytes;

namespace {

// An axis the caller gave no coordinate for sits at 0, its default position.
float coord_at(std::span<const float> coords, size_t axis) { return axis < coords.size() ? coords[axis] : 0.0f; }

// The weight of one axis: 1 at the peak, falling in a straight line to 0 at `start` and `end`.
// With 0, 0.5 and 1, a coordinate of 0.25 or 0.75 gives 0.5.
float axis_factor(float start, float peak, float end, float c) {
  // A peak of 0 or an inconsistent range means the axis has no say, so the factor is 1 and the
  // other axes decide.
  if (peak > end || peak == 0 || peak < start || (start < 0 && 0 < end)) return 1;
  // Must precede the range test: when the peak equals `end`, a coordinate right on it would
  // otherwise get 0 instead of 1.
  if (c == peak) return 1;
  if (c <= start || c >= end) return 0;
  return c < peak ? (c - start) / (peak - start) : (end - c) / (end - peak);
}

// Fills the deltas of untouched points between the touched points p1 and p2, along x or y alone.
// Only the deltas at p1 and p2 are read, so passes over separate gaps don't affect each other.
void interpolate(std::span<const Point> pts, std::span<float> delta, bool use_x, size_t p1, size_t p2, size_t first,
                 size_t last) {
  auto coord = [&](size_t i) { return use_x ? pts[i].x : pts[i].y; };
  float c1 = coord(p1), c2 = coord(p2), d1 = delta[p1], d2 = delta[p2];
  auto fill = [&](size_t i) {
    float c = coord(i);
    // With both references at the same coordinate there is no slope to follow, so the point takes
    // their delta if they agree and stays put if they don't.
    if (c1 == c2) {
      delta[i] = d1 == d2 ? d1 : 0;
      return;
    }
    float lo = c1, hi = c2, dlo = d1, dhi = d2;
    if (c2 < c1) std::swap(lo, hi), std::swap(dlo, dhi);
    // A point outside the two references moves with the nearer one. Between them the delta is
    // proportional: references at 100 and 200 with deltas 10 and 30 give a point at 150 a delta of
    // 20.
    if (c <= lo) delta[i] = dlo;
    else if (c >= hi) delta[i] = dhi;
    else delta[i] = dlo + (dhi - dlo) * (c - lo) / (hi - lo);
  };
  // Points strictly between p1 and p2, going round the contour [first, last].
  for (size_t i = p1 == last ? first : p1 + 1; i != p2; i = i == last ? first : i + 1) fill(i);
}

}  // namespace

std::optional<PointNumbers> read_point_numbers(std::span<const uint8_t> d, uint64_t pos, uint64_t end) {
  auto byte = [&](uint64_t p) -> std::optional<uint8_t> {
    if (p >= end) return std::nullopt;
    return opt8(d, p);
  };
  PointNumbers out;
  uint64_t p = pos;
  auto first = byte(p++);
  if (!first) return std::nullopt;
  uint32_t count = *first;
  // A count of zero stands for every point of the glyph and takes a single byte.
  if (count == 0) {
    out.all = true;
    out.size = 1;
    return out;
  }
  // The high bit announces a two-byte count: 0x81 0x05 gives 1 * 256 + 5 = 261.
  if (count & 0x80) {
    auto second = byte(p++);
    if (!second) return std::nullopt;
    count = (count & 0x7F) << 8 | *second;
  }
  // Numbers are stored as steps from the previous one, so 3, 2, 4 decode to points 3, 5, 9. The
  // sum wraps at 16 bits.
  uint16_t sum = 0;
  while (out.numbers.size() < count) {
    auto control = byte(p++);
    if (!control) return std::nullopt;
    // A control byte holds the run length less one in its low seven bits, and its high bit selects
    // two-byte steps.
    uint32_t run = (*control & 0x7F) + 1;
    bool words = *control & 0x80;
    for (uint32_t i = 0; i < run && out.numbers.size() < count; ++i) {
      uint16_t v;
      if (words) {
        auto hi = byte(p), lo = byte(p + 1);
        if (!hi || !lo) return std::nullopt;
        v = uint16_t(*hi << 8 | *lo);
        p += 2;
      } else {
        auto b = byte(p++);
        if (!b) return std::nullopt;
        v = *b;
      }
      sum = uint16_t(sum + v);
      out.numbers.push_back(sum);
    }
  }
  // The bytes consumed, from which apply_gvar finds the data that follows.
  out.size = p - pos;
  return out;
}

std::optional<uint64_t> read_packed_deltas(std::span<const uint8_t> d, uint64_t end, uint64_t pos, size_t count,
                                           std::vector<float>& out) {
  end = std::min<uint64_t>(end, d.size());
  uint64_t p = pos;
  size_t done = 0;
  while (done < count) {
    if (p >= end) return std::nullopt;
    uint8_t control = d[p++];
    // The low six bits hold the run length less one and the top two the value size. 0x42 is a run
    // of three 16-bit values, taking 6 bytes. A run is cut off once `count` values are reached.
    size_t run = std::min<size_t>((control & 0x3F) + 1, count - done);
    unsigned kind = control >> 6;
    // Kind 2 is a run of zeros that takes no bytes after its control byte.
    uint64_t width = kind == 0 ? 1 : kind == 1 ? 2 : kind == 2 ? 0 : 4;
    // Checking the whole run here lets the loop below read without further tests.
    if (p > end || width * run > end - p) return std::nullopt;
    for (size_t i = 0; i < run; ++i, p += width) {
      const uint8_t* b = d.data() + p;
      float v = kind == 0 ? float(int8_t(b[0])) : kind == 1 ? float(int16_t(be16(b))) : kind == 2 ? 0.0f : float(int32_t(be32(b)));
      // Values are appended, so a failure in a later run leaves earlier ones in `out`; the caller
      // clears it before each use.
      out.push_back(v);
    }
    done += run;
  }
  return p - pos;
}

void infer_deltas(std::span<const Point> pts, std::span<float> dx, std::span<float> dy,
                  std::span<const uint8_t> touched, std::span<const uint64_t> ends) {
  size_t limit = std::min({pts.size(), dx.size(), dy.size(), touched.size()});
  size_t start = 0;
  for (uint64_t end : ends) {
    // `ends` holds the last point of each contour, inclusive. An end that is out of order or out
    // of range stops the inference, leaving the remaining deltas as they were.
    if (end < start || end >= limit) return;
    std::vector<size_t> t;
    for (size_t i = start; i <= end; ++i)
      if (touched[i]) t.push_back(i);
    // One touched point carries its whole contour along unchanged in shape. A contour with none is
    // left alone.
    if (t.size() == 1) {
      for (size_t i = start; i <= end; ++i) dx[i] = dx[t[0]], dy[i] = dy[t[0]];
    } else if (t.size() > 1) {
      for (size_t k = 0; k < t.size(); ++k) {
        // The last touched point pairs with the first, closing the circle. In a contour of points
        // 0 to 5 with 1 and 4 touched, the first pass fills 2 and 3, the second 5 and 0.
        size_t p1 = t[k], p2 = t[(k + 1) % t.size()];
        interpolate(pts, dx, true, p1, p2, start, end);
        interpolate(pts, dy, false, p1, p2, start, end);
      }
    }
    start = end + 1;
  }
}

// Adds each active tuple's scaled deltas to `out`, while inference measures against the unchanged
// `points`, so tuples don't influence one another. Tuples are applied as they are read: after a
// false return, `out` may already hold some of them.
bool apply_gvar(const GvarInfo& g, std::span<const uint8_t> d, uint16_t glyph, std::span<const float> coords,
                std::span<const Point> points, std::span<const uint64_t> ends, std::span<Point> out,
                uint32_t* budget) {
  if (glyph >= g.glyph_count) return false;
  size_t n = std::min(points.size(), out.size());
  uint64_t start, end;
  if (g.long_offsets) {
    start = u32(d, g.offsets + 4 * uint64_t(glyph));
    end = u32(d, g.offsets + 4 * uint64_t(glyph) + 4);
  } else {
    start = 2 * uint64_t(u16(d, g.offsets + 2 * uint64_t(glyph)));
    end = 2 * uint64_t(u16(d, g.offsets + 2 * uint64_t(glyph) + 2));
  }
  // A glyph without variation data has an empty range here and also returns false.
  if (start >= end || g.data + end > g.end || end - start < 4) return false;
  uint64_t gs = g.data + start, ge = g.data + end;
  if (!fits(d, gs, ge - gs)) return false;
  uint16_t tuple_count = be16(d.data() + gs);
  uint64_t data_pos = gs + be16(d.data() + gs + 2);
  std::optional<PointNumbers> shared;
  // Shared point numbers come ahead of the first tuple's data, so their size has to be skipped
  // before any tuple is located.
  if (tuple_count & 0x8000) {
    shared = read_point_numbers(d, data_pos, ge);
    if (!shared) return false;
    data_pos += shared->size;
  }
  uint64_t header = gs + 4;
  uint16_t axes = g.axis_count;
  std::vector<float> dx, dy, xs, ys;
  std::vector<uint8_t> touched;
  for (uint32_t t = 0; t < (tuple_count & 0x0FFFu); ++t) {
    if (header + 4 > ge) return false;
    uint16_t size = be16(d.data() + header), index = be16(d.data() + header + 2);
    header += 4;
    std::array<float, 64> peak{}, istart{}, iend{};
    auto read_tuple = [&](uint64_t pos, std::array<float, 64>& dst) {
      for (uint16_t a = 0; a < axes; ++a) dst[a] = f2dot14(int16_t(be16(d.data() + pos + 2 * a)));
    };
    // The peak is either embedded in the header or picked from the font's shared tuples. Embedded
    // peak, start and end follow in that order, and `header` must pass each one present to reach
    // the next tuple.
    if (index & 0x8000) {
      if (header + 2 * uint64_t(axes) > ge) return false;
      read_tuple(header, peak);
      header += 2 * uint64_t(axes);
    } else {
      uint16_t shared_index = index & 0x0FFF;
      if (shared_index >= g.shared_tuple_count) return false;
      uint64_t pos = g.shared_tuples + 2 * uint64_t(axes) * shared_index;
      if (!fits(d, pos, 2 * uint64_t(axes))) return false;
      read_tuple(pos, peak);
    }
    bool intermediate = index & 0x4000;
    if (intermediate) {
      if (header + 4 * uint64_t(axes) > ge) return false;
      read_tuple(header, istart);
      read_tuple(header + 2 * uint64_t(axes), iend);
      header += 4 * uint64_t(axes);
    }
    uint64_t tdata = data_pos, tend = data_pos + size;
    if (tend > ge) return false;
    // Advanced before the tuple can be skipped, so the next one finds its data even when this one
    // has no effect.
    data_pos = tend;
    // Each tuple costs one unit, active or not, and an active one a further unit per 64 deltas:
    // 200 points cost 3 more. The balance belongs to the caller and can span several calls.
    if (budget) {
      if (*budget == 0) return false;
      --*budget;
    }
    float scalar = 1;
    for (uint16_t a = 0; a < axes && scalar != 0; ++a) {
      // Without an explicit range the weight rises from 0 to the peak and stops there: a peak of
      // 0.5 gives 0 to 0.5, a peak of -1 gives -1 to 0.
      float s = intermediate ? istart[a] : std::min(peak[a], 0.0f);
      float e = intermediate ? iend[a] : std::max(peak[a], 0.0f);
      scalar *= axis_factor(s, peak[a], e, coord_at(coords, a));
    }
    if (scalar == 0) continue;
    const PointNumbers* numbers = shared ? &*shared : nullptr;
    std::optional<PointNumbers> priv;
    // A tuple's private point numbers replace the shared ones; with neither, the deltas cover all
    // points.
    if (index & 0x2000) {
      priv = read_point_numbers(d, tdata, tend);
      if (!priv) return false;
      tdata += priv->size;
      numbers = &*priv;
    }
    bool all = !numbers || numbers->all;
    size_t count = all ? n : numbers->numbers.size();
    if (budget) {
      uint64_t cost = count / 64;
      if (*budget < cost) return false;
      *budget -= uint32_t(cost);
    }
    xs.clear();
    ys.clear();
    auto xr = read_packed_deltas(d, tend, tdata, count, xs);
    if (!xr) return false;
    if (!read_packed_deltas(d, tend, tdata + *xr, count, ys)) return false;
    // Every point has its own delta here, so there is nothing to infer.
    if (all) {
      for (size_t i = 0; i < n; ++i) out[i].x += scalar * xs[i], out[i].y += scalar * ys[i];
      continue;
    }
    dx.assign(n, 0);
    dy.assign(n, 0);
    touched.assign(n, 0);
    for (size_t k = 0; k < count; ++k) {
      uint16_t p = numbers->numbers[k];
      // The delta of an out-of-range point is dropped, though it was still decoded to keep the x
      // and y lists aligned.
      if (p >= n) continue;
      dx[p] = xs[k], dy[p] = ys[k], touched[p] = 1;
    }
    infer_deltas(points.first(n), dx, dy, touched, ends);
    for (size_t i = 0; i < n; ++i) out[i].x += scalar * dx[i], out[i].y += scalar * dy[i];
  }
  return true;
}

std::optional<float> region_scalar(std::span<const uint8_t> d, uint64_t list, uint32_t region,
                                   std::span<const float> coords) {
  auto axis_count = opt16(d, list), region_count = opt16(d, list + 2);
  if (!axis_count || !region_count || *axis_count > 64) return std::nullopt;
  // An index past the list contributes nothing, while a damaged list or record gives no value and
  // makes the caller fail.
  if (region >= *region_count) return 0.0f;
  // Records follow a 4-byte header and take 6 bytes per axis: with three axes, region 2 starts at
  // 4 + 2 * 18 = 40.
  uint64_t rec = list + 4 + uint64_t(region) * *axis_count * 6;
  if (!fits(d, rec, uint64_t(*axis_count) * 6)) return std::nullopt;
  float scalar = 1;
  for (uint16_t a = 0; a < *axis_count && scalar != 0; ++a) {
    const uint8_t* p = d.data() + rec + 6 * a;
    float s = f2dot14(int16_t(be16(p))), pk = f2dot14(int16_t(be16(p + 2))), e = f2dot14(int16_t(be16(p + 4)));
    float c = coord_at(coords, a);
    float f;
    // Same rules and order as axis_factor, with the peak compared before the range ends.
    if (pk == 0 || s > pk || pk > e || (s < 0 && 0 < e) || c == pk) f = 1;
    else if (c <= s || c >= e) f = 0;
    else f = c < pk ? (c - s) / (pk - s) : (e - c) / (e - pk);
    scalar *= f;
  }
  return scalar;
}

// Returns the memo kept for a store, or empties the least recently used slot for it. A reference
// from an earlier call may therefore come to serve a different store.
RegionMemo& SharedRegionMemo::of(uint64_t store) {
  Kept* oldest = &kept_[0];
  for (Kept& k : kept_) {
    if (k.store == store) {
      k.used = ++clock_;
      return k.memo;
    }
    if (k.used < oldest->used) oldest = &k;
  }
  *oldest = Kept{store, ++clock_, {}};
  return oldest->memo;
}

std::optional<float> item_delta(std::span<const uint8_t> d, uint64_t store, uint32_t outer, uint32_t inner,
                                std::span<const float> coords, RegionMemo* memo) {
  if (u16(d, store) != 1 || !fits(d, store, 8)) return std::nullopt;
  uint64_t regions = store + be32(d.data() + store + 2);
  uint16_t data_count = be16(d.data() + store + 6);
  if (outer >= data_count) return std::nullopt;
  auto data_off = opt32(d, store + 8 + 4 * uint64_t(outer));
  if (!data_off) return std::nullopt;
  uint64_t ivd = store + *data_off;
  if (!fits(d, ivd, 6)) return std::nullopt;
  uint16_t item_count = be16(d.data() + ivd), word_field = be16(d.data() + ivd + 2);
  uint16_t region_count = be16(d.data() + ivd + 4);
  bool long_words = word_field & 0x8000;
  uint32_t words = word_field & 0x7FFF;
  if (inner >= item_count || words > region_count) return std::nullopt;
  if (region_count == 0) return 0.0f;
  uint64_t wide = long_words ? 4 : 2, narrow = long_words ? 2 : 1;
  // The first `words` columns are wide and the rest narrow. Five regions with two words and no
  // long flag make a row of 2 * 2 + 3 * 1 = 7 bytes.
  uint64_t row_size = words * wide + (region_count - words) * narrow;
  uint64_t row = ivd + 6 + 2 * uint64_t(region_count) + uint64_t(inner) * row_size;
  if (!fits(d, row, row_size) || !fits(d, ivd + 6, 2 * uint64_t(region_count))) return std::nullopt;
  // Remembered scalars hold for one region list at one set of coordinates, so a change in either
  // discards them all.
  if (memo && (memo->list != regions || !std::ranges::equal(memo->coords, coords))) {
    memo->list = regions;
    memo->coords.assign(coords.begin(), coords.end());
    memo->scalars.clear();
    memo->known.clear();
  }
  auto scalar_of = [&](uint16_t region) -> std::optional<float> {
    if (!memo) return region_scalar(d, regions, region, coords);
    if (region >= memo->known.size()) {
      memo->known.resize(size_t(region) + 1, 0);
      memo->scalars.resize(size_t(region) + 1, 0);
    }
    // 0 marks a region not yet tried, 1 a stored scalar and 2 a failure, so a malformed region is
    // not evaluated again either.
    if (memo->known[region] == 0) {
      auto s = region_scalar(d, regions, region, coords);
      memo->known[region] = s ? 1 : 2;
      memo->scalars[region] = s.value_or(0);
    }
    if (memo->known[region] == 2) return std::nullopt;
    return memo->scalars[region];
  };
  float delta = 0;
  uint64_t p = row;
  for (uint32_t col = 0; col < region_count; ++col) {
    const uint8_t* b = d.data() + p;
    int32_t v;
    if (col < words) {
      v = long_words ? int32_t(be32(b)) : int16_t(be16(b));
      p += wide;
    } else {
      v = long_words ? int16_t(be16(b)) : int8_t(b[0]);
      p += narrow;
    }
    // Zero deltas skip the region lookup, which also means a malformed region matters only when a
    // nonzero delta uses it. `p` has already moved on.
    if (v == 0) continue;
    auto s = scalar_of(be16(d.data() + ivd + 6 + 2 * uint64_t(col)));
    if (!s) return std::nullopt;
    delta += float(v) * *s;
  }
  return delta;
}

std::vector<float> region_scalars(std::span<const uint8_t> d, std::optional<uint64_t> store, uint32_t vsindex,
                                  std::span<const float> coords) {
  std::vector<float> out;
  if (!store || u16(d, *store) != 1 || !fits(d, *store, 8)) return out;
  uint64_t regions = *store + be32(d.data() + *store + 2);
  if (vsindex >= be16(d.data() + *store + 6)) return out;
  auto off = opt32(d, *store + 8 + 4 * uint64_t(vsindex));
  if (!off) return out;
  uint64_t ivd = *store + *off;
  auto count = opt16(d, ivd + 4);
  if (!count) return out;
  for (uint32_t i = 0; i < *count; ++i) {
    auto idx = opt16(d, ivd + 6 + 2 * uint64_t(i));
    auto s = idx ? region_scalar(d, regions, *idx, coords) : std::nullopt;
    // One bad region discards the scalars gathered so far, because results are matched to regions
    // by position and a partial list would mislead.
    if (!s) return {};
    out.push_back(*s);
  }
  return out;
}

}  // namespace font::var
