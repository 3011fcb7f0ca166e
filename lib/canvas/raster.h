// Canvas scan conversion: curves flattened to polylines, anti-aliased coverage masks, point-in-path tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "canvas/path.h"

namespace canvas {

enum class FillRule : uint8_t { NonZero = 0, EvenOdd = 1 };

struct Polyline {
  std::vector<Point> points;
  bool closed = false;
  bool has_segments = false;  // at least one line or curve, not a bare moveTo
};

namespace raster {
// Asked now and then during long work; false stops it (a scan's mask comes
// back empty and cut).
using KeepGoing = std::function<bool()>;
}  // namespace raster

// Long work besides the scan (flattening, stroking, hit tests) counts its
// steps, about one a point or polygon, here: every so many it asks the
// KeepGoing whether to go on, and once told to stop it stays stopped, so
// the work ends early and its caller drops what it has.
class Pace {
 public:
  explicit Pace(const raster::KeepGoing& keep_going) : keep_going_(keep_going) {}
  // Counts `steps` more; false once the work is to stop.
  bool go(uint64_t steps) {
    if (stopped_) return false;
    if ((done_ += steps) < next_check_) return true;
    next_check_ = done_ + kStepsBetweenChecks;
    stopped_ = keep_going_ && !keep_going_();
    return !stopped_;
  }
  bool stopped() const { return stopped_; }

 private:
  static constexpr uint64_t kStepsBetweenChecks = uint64_t(1) << 16;
  const raster::KeepGoing& keep_going_;
  uint64_t done_ = 0, next_check_ = kStepsBetweenChecks;
  bool stopped_ = false;
};

// Curves become line runs within `tolerance` pixels (raised to at least 1e-4).
// With a pace it ends early, with part of the path, once the pace stops.
std::vector<Polyline> flatten(const std::vector<PathCmd>& commands, double tolerance, Pace* pace = nullptr);
// flatten's polylines into `out`, in the room of those it holds (which it
// replaces), so that a caller flattening path after path into one vector
// does not ask the allocator for each.
void flatten_into(const std::vector<PathCmd>& commands, double tolerance, std::vector<Polyline>& out,
                  Pace* pace = nullptr);

// Coverage 0..1 of the pixels x0..x1 × y0..y1 (exclusive ends), row-major.
struct Mask {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // One a pixel; a mask whose unwritten values were left (unwritten_left)
  // may hold more past its last row, the memory it was made in as the scan
  // found it, which are no part of it.
  std::vector<float> values;
  uint64_t crossings = 0;  // edge crossings the scan worked out, a measure of its work
  uint64_t visits = 0;     // active edges it looked at, sub-scanline by sub-scanline
  uint64_t ordered = 0;    // comparisons it made putting crossings in order
  uint32_t bands = 1;      // bands of rows it was cut into, scanned on threads of their own
  bool cut = false;        // the scan was stopped before its end and covers nothing
  // Columns from..to of a row, counted from x0.
  struct Span {
    int32_t from = 0, to = 0;
  };
  // Per row, the columns outside which every value is 0 (a scan's spans:
  // those it wrote), so that a compositor passes over the rest of a thin
  // shape's box; empty when not known (any column may hold coverage).
  // Whoever changes the values so that a 0 may turn into another value
  // (a blur) clears them.
  std::vector<Span> spans;
  // The values outside the spans were left as the memory held them, not
  // set to 0 (see Placement::leave_unwritten): their coverage is 0 all the
  // same, and only a reader that goes by the spans may read the values.
  bool unwritten_left = false;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  float at(int32_t x, int32_t y) const {
    if (x < x0 || x >= x1 || y < y0 || y >= y1) return 0;
    if (unwritten_left) {
      const Span& s = spans[size_t(y - y0)];
      if (x - x0 < s.from || x - x0 >= s.to) return 0;
    }
    return values[size_t(y - y0) * size_t(x1 - x0) + size_t(x - x0)];
  }
};

struct IRect {
  int32_t x0, y0, x1, y1;
};

// Whether the point lies inside the polylines, each taken as closed; false
// once the pace, when given, stops.
bool polylines_contain(const std::vector<Polyline>& lines, double x, double y, FillRule rule, Pace* pace = nullptr);

// Polylines kept for many point tests, with the box around each and around
// all: a point above, below or right of a box whose corners are finite gets
// no winding from what it holds (the crossing products can be compared
// without rounding turning them over), so the walk skips it.
struct HitShape {
  struct Box {
    double x0, y0, x1, y1;
    bool finite;
    bool rules_out(double x, double y) const { return finite && (y < y0 || y >= y1 || x > x1); }
  };
  std::vector<Polyline> lines;
  std::vector<Box> boxes;  // one a polyline
  Box all{0, 0, 0, 0, true};
  // The boxes of the lines as they are now.
  void find_boxes();
};
// polylines_contain of the shape's polylines, the same answer.
bool hit_shape_contains(const HitShape& shape, double x, double y, FillRule rule, Pace* pace = nullptr);

namespace raster {

// Where a scan is drawn: the shape moved by `offset`, and the mask grown by
// `pad` pixels of no coverage on every side (as a blur spreads into), all of
// it cut to `window`.
struct Placement {
  Point offset{0, 0};
  int32_t pad = 0;
  IRect window{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  // When given, the mask's values are made in this vector's memory (taken
  // from it, whatever values it holds written over): a caller that hands it
  // back after each mask keeps one buffer for mask after mask instead of
  // asking the allocator each time.
  std::vector<float>* storage = nullptr;
  // With storage, the values of the columns the scan does not write keep
  // what the memory held instead of being set to 0 (the mask says so), for
  // a caller that reads the mask by its spans alone: a thin shape's box is
  // mostly such columns.
  bool leave_unwritten = false;
  // When given, the mask's spans are made in this vector's memory, as the
  // values are in storage's.
  std::vector<Mask::Span>* span_storage = nullptr;
};

// Sixteen sub-scanlines per pixel row with exact horizontal span coverage
// of the shape within `bounds`; a sub-scanline crossed by many more edges
// than it has pixels places them at 1/256 pixel instead. A long scan is cut
// into bands of rows scanned on threads of their own, on the processors the
// calling thread may use, with the mask a scan on one of them gives.
Mask rasterize(const std::vector<Polyline>& lines, FillRule rule, IRect bounds, const Placement& place = {},
               const KeepGoing& keep_going = {});

// Scans take shortcuts (lanes, runs of columns taken at once) that give the
// masks of their general steps bit for bit; a test turns them off (for the
// whole program) to compare the two.
void set_shortcuts(bool on);

}  // namespace raster
}  // namespace canvas
