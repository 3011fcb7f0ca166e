// The masks of shapes drawn again: found by a hash of their polylines, kept while they are the same to the bit.
#include "canvas/mask_cache.h"

#include <algorithm>
#include <cstring>

namespace canvas {

namespace {

bool same_box(const IRect& a, const IRect& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

// The same polylines: the same points in every bit (so -0 and NaN too),
// and the same flags.
bool same_lines(const std::vector<Polyline>& a, const std::vector<Polyline>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Polyline &p = a[i], &q = b[i];
    if (p.closed != q.closed || p.has_segments != q.has_segments || p.points.size() != q.points.size()) return false;
    if (!p.points.empty() && std::memcmp(p.points.data(), q.points.data(), p.points.size() * sizeof(Point)) != 0)
      return false;
  }
  return true;
}

// The mask's own values alone: one whose unwritten values were left may
// hold more past its rows (see Mask::values).
size_t own_values(const Mask& mask) {
  return mask.empty() ? 0 : size_t(mask.x1 - mask.x0) * size_t(mask.y1 - mask.y0);
}

Mask own_copy(const Mask& mask) {
  Mask copy;
  copy.x0 = mask.x0, copy.y0 = mask.y0, copy.x1 = mask.x1, copy.y1 = mask.y1;
  copy.values.assign(mask.values.begin(), mask.values.begin() + ptrdiff_t(own_values(mask)));
  copy.crossings = mask.crossings, copy.visits = mask.visits, copy.ordered = mask.ordered, copy.bands = mask.bands;
  copy.cut = mask.cut, copy.spans = mask.spans, copy.unwritten_left = mask.unwritten_left;
  return copy;
}

}  // namespace

MaskCache::Key MaskCache::key_of(const std::vector<Polyline>& lines, FillRule rule, IRect box) {
  // The hash only picks the masks whose polylines are compared in full, so
  // a long outline (whose mask is seldom small enough to keep) gives only
  // about kHashedPoints of its points, spread along it, besides its sizes.
  size_t points = 0;
  for (const Polyline& l : lines) points += l.points.size();
  const size_t stride = std::max<size_t>(1, points / kHashedPoints);
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  size_t at = 0;  // the place of the line's first point among all of them
  for (const Polyline& l : lines) {
    mix(l.points.size() << 2 | uint64_t(l.closed) << 1 | uint64_t(l.has_segments));
    for (size_t i = (stride - at % stride) % stride; i < l.points.size(); i += stride) {
      uint64_t x, y;
      std::memcpy(&x, &l.points[i].x, sizeof x), std::memcpy(&y, &l.points[i].y, sizeof y);
      mix(x), mix(y);
    }
    at += l.points.size();
  }
  // The products leave low bits that depend on the low bits alone: the
  // last steps spread every bit over all of them (the sets go by the low ones).
  h ^= h >> 33, h *= 0xff51afd7ed558ccdull, h ^= h >> 33, h *= 0xc4ceb9fe1a85ec53ull, h ^= h >> 33;
  return {h, rule, box};
}

const Mask* MaskCache::find(const Key& key, const std::vector<Polyline>& lines) {
  for (Entry& e : entries_) {
    if (e.key.hash != key.hash || e.key.rule != key.rule || !same_box(e.key.box, key.box)) continue;
    if (!same_lines(e.lines, lines)) continue;
    e.used = ++clock_;
    ++found_;
    return &e.mask;
  }
  return nullptr;
}

bool MaskCache::seen(uint64_t hash) {
  if (seen_.empty()) seen_.resize(kSets);
  std::array<uint64_t, kWays>& set = seen_[hash % kSets];
  for (uint64_t h : set)
    if (h == hash) return true;
  // The oldest of the set goes.
  std::copy_backward(set.begin(), set.end() - 1, set.end());
  set[0] = hash;
  return false;
}

void MaskCache::offer(const Key& key, const std::vector<Polyline>& lines, const Mask& mask, size_t budget) {
  const size_t values = own_values(mask);
  if (mask.cut || values > kMostValues || values > budget || !seen(key.hash)) return;
  if (!paying() && ++passed_ % kSparse != 0) return;
  if (++copied_ == kWindow) copied_ /= 2, found_ /= 2;
  // The least recently used masks go until the new one fits.
  while (!entries_.empty() && (entries_.size() >= kMostEntries || values_ + values > budget)) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.used < b.used; });
    values_ -= own_values(oldest->mask);
    *oldest = std::move(entries_.back());
    entries_.pop_back();
  }
  entries_.push_back({key, lines, own_copy(mask), ++clock_});
  values_ += values;
}

bool MaskCache::paying() const { return copied_ < kMostEntries + 4 * found_; }

void MaskCache::clear() {
  entries_.clear();
  seen_ = {};  // made again when a shape is next offered
  values_ = 0;
  copied_ = found_ = passed_ = 0;
}

}  // namespace canvas
