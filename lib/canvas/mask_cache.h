// Coverage masks of shapes a canvas draws again, kept so that the next drawing of one is not scanned anew.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/raster.h"

namespace canvas {

// A page that draws the same shapes frame after frame (a Path2D stroked or
// filled where it was before, under the same transform and line state)
// gives the scan converter the same device polylines each time, and the
// scan gives the same mask bit for bit. The cache keeps the masks of
// shapes met a second time, small ones only, within a budget of values,
// and hands them back while the polylines, rule and scanned box are the
// same in every bit.
class MaskCache {
 public:
  struct Key {
    uint64_t hash = 0;
    FillRule rule = FillRule::NonZero;
    IRect box{0, 0, 0, 0};
  };
  static Key key_of(const std::vector<Polyline>& lines, FillRule rule, IRect box);

  // The mask kept for the shape, or nothing.
  const Mask* find(const Key& key, const std::vector<Polyline>& lines);
  // Keeps a copy of the shape's mask when the shape was met before, the
  // masks kept are found again (see paying) and the mask holds at most
  // kMostValues values; the least recently used masks
  // make room within `budget` values (a canvas gives its own size, so
  // that the masks kept are at most one canvas of coverage).
  void offer(const Key& key, const std::vector<Polyline>& lines, const Mask& mask, size_t budget);
  void clear();
  size_t size() const { return entries_.size(); }

  static constexpr size_t kMostValues = size_t(1) << 16;
  static constexpr size_t kHashedPoints = 128;
  static constexpr size_t kMostEntries = 64;

 private:
  struct Entry {
    Key key;
    std::vector<Polyline> lines;
    Mask mask;
    uint64_t used = 0;
  };
  // The hashes of shapes met lately, in sets of a few by their low bits
  // (a set that is full lets its oldest go), so that a mask is copied
  // only for a shape drawn again.
  static constexpr size_t kSets = 256, kWays = 4;
  bool seen(uint64_t hash);
  std::vector<Entry> entries_;
  std::vector<std::array<uint64_t, kWays>> seen_;  // kSets sets once a shape is offered
  // Whether the masks copied are found again: shapes that come back only
  // after more others than the cache holds are copied and let go unused,
  // and while that is so one offer in kSparse is taken. The counts are
  // halved every kWindow copies, so that they tell of the last ones.
  bool paying() const;
  static constexpr uint64_t kSparse = 16, kWindow = 1024;
  uint64_t copied_ = 0, found_ = 0, passed_ = 0;
  size_t values_ = 0;  // the values the kept masks hold
  uint64_t clock_ = 0;
};

}  // namespace canvas
