// What edits of a document changed of its drawing: the part each edit drew
// into before and after it, kept by serial, so that a picture of an earlier
// serial is drawn again only there.
#include <algorithm>
#include <cmath>

#include "svg/document.h"
#include "svg/render.h"

namespace svg {

namespace {

// At most this many edits are kept; a picture older than them is made again.
constexpr size_t kMaxDamage = 64;
// At most this many boxes are drawn again apart.
constexpr size_t kMaxParts = 4;

constexpr Box kNothing{INFINITY, INFINITY, -INFINITY, -INFINITY};

Box unite(const Box& a, const Box& b) {
  return {std::fmin(a.min_x, b.min_x), std::fmin(a.min_y, b.min_y), std::fmax(a.max_x, b.max_x),
          std::fmax(a.max_y, b.max_y)};
}

// Elements that draw nothing and hold nothing drawn.
bool inert(const Node& n) {
  return n.kind == NodeKind::CharData || n.name == "title" || n.name == "desc" || n.name == "metadata";
}

}  // namespace

std::optional<Box> Document::drawn_area(NodeId top) const {
  // Elements others refer to or instance change the drawing where those are.
  const bool instanced =
      std::any_of(nodes_.begin(), nodes_.end(), [](const Node& n) { return n.kind == NodeKind::Use; });
  auto referable = [&](const Node& n) { return instanced && find_attribute(n.attributes, "id"); };
  std::vector<NodeId> up;
  for (NodeId at = nodes_[top].parent; at != root_; at = nodes_[at].parent) {
    if (at == 0) return std::nullopt;
    up.push_back(at);
  }
  Style style;
  Transform t = Transform::identity();
  for (auto it = up.rbegin(); it != up.rend(); ++it) {
    const Node& n = nodes_[*it];
    if (n.kind != NodeKind::Group || referable(n)) return std::nullopt;
    style = Style::inherit(style, n);
    t = t * n.transform;
  }
  Box out = kNothing;
  struct Item {
    NodeId id;
    Style parent;
    Transform t;
  };
  for (std::vector<Item> work{{top, style, t}}; !work.empty();) {
    Item item = std::move(work.back());
    work.pop_back();
    const Node& n = nodes_[item.id];
    if (inert(n)) continue;
    if ((n.kind != NodeKind::Group && n.kind != NodeKind::Shape) || referable(n) || n.style.non_scaling_stroke)
      return std::nullopt;
    Style s = Style::inherit(item.parent, n);
    Transform nt = item.t * n.transform;
    if (n.kind == NodeKind::Group) {
      for (NodeId c : n.children) work.push_back({c, s, nt});
      continue;
    }
    if (!n.path) continue;
    std::optional<Box> b = Path::bounds(n.path->segs, nt);
    if (!b) {
      if (n.path->segs.empty()) continue;
      return std::nullopt;
    }
    const float reach = stroke_reach(s, nt, false);
    if (!std::isfinite(reach)) return std::nullopt;
    *b = {b->min_x - reach, b->min_y - reach, b->max_x + reach, b->max_y + reach};
    out = unite(out, *b);
  }
  return out;
}

void Document::damaged(uint64_t before, Boxes area) {
  if (damage_.size() == kMaxDamage) damage_.erase(damage_.begin());
  if (area) std::erase_if(*area, [](const Box& b) { return !(b.min_x <= b.max_x) || !(b.min_y <= b.max_y); });
  damage_.push_back({before, serial_, std::move(area)});
}

Document::Boxes Document::damage_parts(uint64_t since) const {
  std::vector<Box> out;
  uint64_t at = serial_;
  for (auto it = damage_.rbegin(); at != since; ++it) {
    if (it == damage_.rend() || it->after != at || !it->area) return std::nullopt;
    out.insert(out.end(), it->area->begin(), it->area->end());
    at = it->before;
  }
  // Boxes that overlap are drawn again as one.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < out.size() && !merged; ++i) {
      for (size_t j = i + 1; j < out.size() && !merged; ++j) {
        const Box &a = out[i], &b = out[j];
        if (a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y) {
          out[i] = unite(a, b);
          out.erase(out.begin() + std::ptrdiff_t(j));
          merged = true;
        }
      }
    }
  }
  // Past a few, each costs a walk of the drawing: they are drawn as one.
  if (out.size() > kMaxParts) {
    Box all = kNothing;
    for (const Box& b : out) all = unite(all, b);
    out = {all};
  }
  return out;
}

std::optional<Box> Document::damage_since(uint64_t since) const {
  Boxes parts = damage_parts(since);
  if (!parts) return std::nullopt;
  Box out = kNothing;
  for (const Box& b : *parts) out = unite(out, b);
  return out;
}

}  // namespace svg
