// Cutting line-sized heads off a long piece's glyphs, with each x kept as
// the subtractions one after another would leave it.
//
// A glyph with x in the range (2^e, 2^(e+1)] holds x = V * 2^(e-23) for a
// whole V in (2^23, 2^24]. Subtracting c = (m + f) * 2^(e-23), m whole and
// 0 <= f < 1, rounds V - m - f to the nearest whole number, to the even one
// at f = 1/2, as long as the result stays above 2^e: the same m or m + 1
// for every glyph of the range, except at f = 1/2, where it is the even one
// of V - m and V - m - 1. After such a cut every glyph of the range is even,
// and from then on the rounding at f = 1/2 is the same for all of them too.
// So a range keeps one offset, and works on a glyph alone when the glyph
// came in since the last such cut, or when a cut takes it to 2^e or below
// (there the float subtraction itself is done and the glyph moves to the
// range of its new x). A cut keeps the order of the glyphs' x, so each range
// holds its glyphs in a queue from the lowest x up: they come in at its back
// and leave at its front, a glyph leaving each range at most once. x of 1
// or less, and once cuts are made x up to four times the largest cut so
// far, is kept as a float, cut by subtracting.
#include "layout/glyph_cuts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace layout {

namespace {

// 2^k, for k from -126 to 127, from its bits.
float power_of_two(int k) { return std::bit_cast<float>(uint32_t(k + 127) << 23); }

// The spacing of floats in the range (2^e, 2^(e+1)].
float spacing(int e) { return power_of_two(e - 23); }

// The range a finite x above 1 lies in, from its exponent bits (a power of
// two is the top of the range below).
int range_of(float x) {
  uint32_t bits = std::bit_cast<uint32_t>(x);
  int e = int(bits >> 23) - 127;
  return (bits & 0x7FFFFF) == 0 ? e - 1 : e;
}

}  // namespace

GlyphCuts::GlyphCuts(std::span<const text::PositionedGlyph> glyphs)
    : glyphs_(glyphs), range_(glyphs.size(), kLoose), units_(glyphs.size()), loose_x_(glyphs.size()) {
  bool sorted = true;
  for (size_t i = 0; i < glyphs.size() && !all_loose_; ++i) {
    all_loose_ = !std::isfinite(glyphs[i].x);
    sorted = sorted && (i == 0 || glyphs[i].x >= glyphs[i - 1].x);
  }
  if (all_loose_) {
    for (size_t i = 0; i < glyphs.size(); ++i) loose_x_[i] = glyphs[i].x;
    return;
  }
  // The glyphs go into their ranges from the lowest x up.
  std::vector<uint32_t> order(glyphs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  if (!sorted)
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return glyphs[a].x < glyphs[b].x; });
  for (uint32_t i : order) place(i, glyphs[i].x);
}

float GlyphCuts::x(size_t i) const {
  size_t at = start_ + i;
  int e = range_[at];
  if (e == kLoose) return loose_x_[at];
  return float(units_[at] - ranges_[size_t(e)].offset) * spacing(e);
}

std::vector<text::PositionedGlyph> GlyphCuts::copy(size_t from, size_t to) const {
  std::vector<text::PositionedGlyph> out(glyphs_.begin() + long(start_ + from), glyphs_.begin() + long(start_ + to));
  for (size_t i = from; i < to; ++i) out[i - from].x = x(i);
  return out;
}

// Puts glyph `i` with its x after the cut being made: every glyph of lower
// x lies in a range below or before it in this one, which has had the cut.
void GlyphCuts::place(uint32_t i, float x) {
  if (!(x > loose_limit_)) {
    range_[i] = kLoose;
    loose_x_[i] = x;
    loose_.push_back(i);
    return;
  }
  int e = range_of(x);
  Range& r = ranges_[size_t(e)];
  range_[i] = int8_t(e);
  units_[i] = int64_t(x * power_of_two(23 - e)) + r.offset;
  r.queue.push_back(i);
  top_ = std::max(top_, e);
}

void GlyphCuts::cut(size_t head) {
  float c = x(head);
  start_ += head;
  if (!all_loose_ && !(c >= 0)) keep_all_loose();
  if (c == 0) return;  // x - 0 is x
  // Glyphs within a few cuts of the head would cross a range at each: they
  // are kept as floats from there on.
  loose_limit_ = std::max(loose_limit_, std::min(4 * c, 0x1p24f));
  cut_loose(c);
  if (all_loose_) return;
  for (int e = 0; e <= top_; ++e) cut_range(e, c);
}

// All of them eight at a time, which the compiler does as one vector
// subtraction (each x gets the same float subtraction either way), or those
// on the list, which drops the glyphs before the head.
void GlyphCuts::cut_loose(float c) {
  if (all_loose_) {
    size_t i = start_, end = loose_x_.size();
    float* x = loose_x_.data();
    for (; i + 8 <= end; i += 8)
      for (size_t k = 0; k < 8; ++k) x[i + k] -= c;
    for (; i < end; ++i) x[i] -= c;
    return;
  }
  size_t kept = 0;
  for (uint32_t i : loose_) {
    if (i < start_) continue;
    loose_x_[i] -= c;
    loose_[kept++] = i;
  }
  loose_.resize(kept);
}

void GlyphCuts::cut_range(int e, float c) {
  Range& r = ranges_[size_t(e)];
  if (r.empty()) return;
  // c in spacings of the range, m whole ones and f of one (exact in a double).
  double q = double(c) * double(power_of_two(23 - e));
  int64_t m = 0;
  double f = 0;
  // A glyph stays when V - m - f rounds to above 2^23.
  int64_t stays = std::numeric_limits<int64_t>::max();
  if (q < 0x1p25) {
    m = int64_t(q);
    f = q - double(m);
    stays = (int64_t(1) << 23) + 1 + m + (f >= 0.5 ? 1 : 0);
  }
  // The lowest glyphs leave the range (those before the head are dropped).
  for (; r.front < r.queue.size(); ++r.front) {
    uint32_t i = r.queue[r.front];
    int64_t v = units_[i] - r.offset;
    if (v >= stays) break;
    if (i >= start_) place(i, float(v) * spacing(e) - c);
  }
  r.synced = std::max(r.synced, r.front);
  // The queue's room is given back once most of it lies before its front.
  if (r.front > 256 && r.front * 2 > r.queue.size()) {
    r.queue.erase(r.queue.begin(), r.queue.begin() + long(r.front));
    r.synced -= r.front;
    r.front = 0;
  }
  if (r.empty()) return;
  if (f == 0.5) {
    tie(r, m);
  } else {
    r.offset += m + (f > 0.5 ? 1 : 0);
  }
}

// A cut of m and a half spacings: each V becomes the even one of V - m and
// V - m - 1. The glyphs even since the last such cut move alike; the ones
// that came in since are worked on one by one, and are even from now on.
void GlyphCuts::tie(Range& r, int64_t m) {
  int64_t offset = r.offset + m;
  if (r.synced > r.front) {
    int64_t since = r.offset - r.offset_at_tie + m;
    offset = r.offset_at_tie + since + (since & 1);
  }
  for (size_t k = std::max(r.synced, r.front); k < r.queue.size(); ++k) {
    uint32_t i = r.queue[k];
    int64_t v = (units_[i] - r.offset - m) & ~int64_t(1);
    units_[i] = v + offset;
  }
  r.offset = r.offset_at_tie = offset;
  r.synced = r.queue.size();
}

// Turns every glyph left into a float, for a cut that would move x up.
void GlyphCuts::keep_all_loose() {
  for (size_t i = start_; i < range_.size(); ++i) {
    loose_x_[i] = x(i - start_);
    range_[i] = kLoose;
  }
  all_loose_ = true;
}

}  // namespace layout
