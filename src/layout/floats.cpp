// A tree over each side's floats, so that lines and later floats ask about
// the floats beside them in about log n steps rather than a walk over all
// n, and the floats' bottoms in order. A tree node keeps the least and
// greatest top and bottom under it and the fold of their edges: a walk
// passes over a node none of whose floats can meet the band, takes the
// fold of one all of whose floats meet it, and goes down into the others.
// The floats of a context are placed from top to bottom, so the floats
// that meet a band lie side by side in the tree and a walk visits few
// nodes beyond theirs.
#include "layout/floats.h"

#include <algorithm>
#include <cmath>

namespace layout {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float or_if_nan(float v, float instead) { return std::isnan(v) ? instead : v; }

}  // namespace

float FloatSide::edge_none() const { return left_ ? -kInf : kInf; }

FloatSide::Node FloatSide::leaf(size_t i) const {
  if (i >= rects_.size()) return Node{kInf, kInf, -kInf, -kInf, edge_none()};
  const FloatRect& r = rects_[i];
  float top = or_if_nan(r.y, kInf), bottom = or_if_nan(r.y + r.height, -kInf);
  float edge = left_ ? r.x + r.width : r.x;
  return Node{top, top, bottom, bottom, or_if_nan(edge, edge_none())};
}

// The earlier node's value wins a tie, as the first float does in a walk.
FloatSide::Node FloatSide::join(const Node& a, const Node& b) const {
  return Node{std::min(a.top_min, b.top_min), std::max(a.top_max, b.top_max), std::min(a.bottom_min, b.bottom_min),
              std::max(a.bottom_max, b.bottom_max), left_ ? std::max(a.edge, b.edge) : std::min(a.edge, b.edge)};
}

// Doubles the places (or makes the first) and builds the tree anew.
void FloatSide::grow() {
  leaves_ = leaves_ == 0 ? 8 : leaves_ * 2;
  nodes_.assign(2 * leaves_, Node{});
  for (size_t i = 0; i < leaves_; ++i) nodes_[leaves_ + i] = leaf(i);
  for (size_t i = leaves_ - 1; i >= 1; --i) nodes_[i] = join(nodes_[2 * i], nodes_[2 * i + 1]);
}

void FloatSide::add(const FloatRect& r) {
  rects_.push_back(r);
  top_max_ = std::max(top_max_, r.y);
  float bottom = r.y + r.height;
  if (!std::isnan(bottom)) bottoms_.insert(Bottom{bottom, uint32_t(rects_.size() - 1)});
  if (rects_.size() > leaves_) return grow();
  size_t i = leaves_ + rects_.size() - 1;
  nodes_[i] = leaf(rects_.size() - 1);
  for (i /= 2; i >= 1; i /= 2) nodes_[i] = join(nodes_[2 * i], nodes_[2 * i + 1]);
}

void FloatSide::edge_walk(size_t node, float y0, float y1, float& acc, bool& met) const {
  const Node& n = nodes_[node];
  if (!(n.top_min < y1) || !(y0 < n.bottom_max)) return;
  // Once a float met the band, floats whose edges cannot move the fold
  // (none beyond it; of equal ones the earlier wins) change nothing.
  if (met && !(left_ ? acc < n.edge : n.edge < acc)) return;
  if (n.top_max < y1 && y0 < n.bottom_min) {
    met = true;
    acc = left_ ? std::max(acc, n.edge) : std::min(acc, n.edge);
    return;
  }
  if (node >= leaves_) return;  // a leaf meets or misses whole
  edge_walk(2 * node, y0, y1, acc, met);
  edge_walk(2 * node + 1, y0, y1, acc, met);
}

float FloatSide::edge_in_band(float y0, float y1, float start, bool& met) const {
  if (rects_.empty()) return start;
  float acc = start;
  edge_walk(1, y0, y1, acc, met);
  return acc;
}

float FloatSide::lowest_bottom(float start) const {
  return rects_.empty() ? start : std::max(start, nodes_[1].bottom_max);
}

float FloatSide::highest_top(float start) const { return std::max(start, top_max_); }

float FloatSide::next_bottom_below(float y, float start) const {
  auto next = bottoms_.upper_bound(Bottom{y, std::numeric_limits<uint32_t>::max()});
  return next == bottoms_.end() ? start : std::min(start, next->value);
}

float FloatLists::lowest_bottom(uint8_t clear, float start) const {
  if (clear == 1 || clear == 3) start = left.lowest_bottom(start);
  if (clear == 2 || clear == 3) start = right.lowest_bottom(start);
  return start;
}

FloatLists::Room FloatLists::room(float y0, float y1, float l, float r, bool& met) const {
  return Room{left.edge_in_band(y0, y1, l, met), right.edge_in_band(y0, y1, r, met)};
}

float FloatLists::next_bottom_below(float y) const {
  return right.next_bottom_below(y, left.next_bottom_below(y, kInf));
}

}  // namespace layout
