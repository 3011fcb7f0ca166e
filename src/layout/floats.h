// The floats placed in a block formatting context, and the questions block
// flow, lines and later floats ask of them: the room beside the floats in a
// band of height, where the next one ends below a height, how low they
// reach. A tree over each side's floats answers each question in about
// log n steps for n floats, where a walk over them all would make a page of
// many floats cost n² (floats.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace layout {

struct FloatRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// The floats of one side in the order they were placed. Its answers are
// those of walking the floats in that order folding std::max or std::min,
// to the bit: the tree folds what it keeps in the same order, so that of
// equal values (0 and -0) the first still wins, and a float whose value is
// NaN still counts for nothing.
class FloatSide {
 public:
  // A left side's edge is the float's right (x + width), which pushes lines
  // right; a right side's is its x, which pushes them left.
  explicit FloatSide(bool left) : left_(left) {}

  void add(const FloatRect& r);
  bool empty() const { return rects_.empty(); }
  const std::vector<FloatRect>& rects() const { return rects_; }

  // `start` folded with the edges of the floats that meet the band from y0
  // to y1 (y < y1 and y0 < y + height), std::max on the left side and
  // std::min on the right; `met` is set when any float meets it.
  float edge_in_band(float y0, float y1, float start, bool& met) const;
  // `start` folded (std::max) with the floats' bottoms.
  float lowest_bottom(float start) const;
  // `start` folded (std::max) with the floats' tops.
  float highest_top(float start) const;
  // `start` folded (std::min) with the bottoms that lie below y.
  float next_bottom_below(float y, float start) const;

 private:
  // What a tree node knows of the floats under it. NaN counts as what fails
  // every comparison: a NaN top as +inf, a NaN bottom as -inf, a NaN edge as
  // nothing. Places past the last float hold tops of +inf and bottoms of
  // -inf, so they meet no band.
  struct Node {
    float top_min, top_max, bottom_min, bottom_max, edge;
  };
  Node leaf(size_t i) const;
  Node join(const Node& a, const Node& b) const;
  void grow();
  void edge_walk(size_t node, float y0, float y1, float& acc, bool& met) const;
  float edge_none() const;

  bool left_;
  std::vector<FloatRect> rects_;
  // The tree: node 1 the root, node i's children 2i and 2i + 1, the leaves
  // from `leaves_` on, one per place (a power of two of them).
  std::vector<Node> nodes_;
  size_t leaves_ = 0;
  float top_max_ = -std::numeric_limits<float>::infinity();  // the std::max fold of the tops
  // The bottoms that are not NaN, least first, and of equal ones (0 and -0)
  // the float placed first: the first greater than y is the std::min fold
  // of all those greater than y.
  struct Bottom {
    float value;
    uint32_t index;
    bool operator<(const Bottom& o) const { return value < o.value || (!(o.value < value) && index < o.index); }
  };
  std::set<Bottom> bottoms_;
};

struct FloatLists {
  FloatSide left{true}, right{false};

  bool empty() const { return left.empty() && right.empty(); }
  // Adds a float of the css_float value (1 left, 2 right).
  void add(uint8_t css_float, const FloatRect& r) { (css_float == 1 ? left : right).add(r); }
  // `start` folded (std::max) with the bottoms of the floats that clear (1
  // left, 2 right, 3 both) moves below, the left ones first.
  float lowest_bottom(uint8_t clear, float start) const;
  // `start` folded (std::max) with the tops of all floats, the left first.
  float highest_top(float start) const { return right.highest_top(left.highest_top(start)); }
  // The room between left and right in the band from y0 to y1: each moved
  // past the floats of its side that meet the band. `met` is set when any
  // float meets it.
  struct Room {
    float left, right;
  };
  Room room(float y0, float y1, float left, float right, bool& met) const;
  // The nearest bottom of the floats below y (std::min, the left side
  // first), +inf for none.
  float next_bottom_below(float y) const;
};

}  // namespace layout
