#include "raster/group.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "raster/pixel.h"
#include "raster/simd/span.h"

namespace raster {

using namespace detail;

namespace {

// Surfaces of layers given back on this thread, for the next groups: a page
// of many translucent boxes takes one or two, a window-sized overlay keeps
// its storage from frame to frame. Past kKeptBytes of pixels they are freed.
constexpr size_t kKeptBytes = size_t{32} << 20;

struct Pool {
  std::vector<std::unique_ptr<Surface>> free;
  size_t bytes = 0;

  // A surface of w x h whose pixels hold whatever they held: the smallest
  // kept one with room enough, else the largest kept one given new storage,
  // else a new one.
  std::unique_ptr<Surface> take(size_t w, size_t h) {
    const size_t n = w * h;
    auto best = free.end();
    for (auto it = free.begin(); it != free.end(); ++it) {
      size_t room = (*it)->pixels.capacity();
      if (room >= n && (best == free.end() || room < (*best)->pixels.capacity())) best = it;
    }
    if (best == free.end() && !free.empty()) {
      best = std::max_element(free.begin(), free.end(), [](const auto& a, const auto& b) {
        return a->pixels.capacity() < b->pixels.capacity();
      });
    }
    if (best == free.end()) return std::make_unique<Surface>(w, h);
    std::unique_ptr<Surface> s = std::move(*best);
    free.erase(best);
    bytes -= s->pixels.capacity() * sizeof(uint32_t);
    // Within its capacity the vector neither moves nor writes its elements
    // (the allocator constructs none); past it, fresh storage is cheaper
    // than a copy of pixels about to be overwritten.
    if (s->pixels.capacity() >= n) {
      s->pixels.resize(n);
    } else {
      s->pixels = Pixels(n);
    }
    s->width = w;
    s->height = h;
    return s;
  }

  void give_back(std::unique_ptr<Surface> s) {
    size_t size = s->pixels.capacity() * sizeof(uint32_t);
    if (size > kKeptBytes) return;
    free.push_back(std::move(s));
    bytes += size;
    // The oldest go first.
    while (bytes > kKeptBytes) {
      bytes -= free.front()->pixels.capacity() * sizeof(uint32_t);
      free.erase(free.begin());
    }
  }
};

Pool& pool() {
  thread_local Pool p;
  return p;
}

}  // namespace

GroupLayer::GroupLayer(std::unique_ptr<Surface> surface, const ClipRect& rect, LayerBudget& budget, uint64_t bytes)
    : surface_(std::move(surface)), rect_(rect), budget_(&budget), charged_(bytes) {
  budget.used_ += bytes;
}

std::optional<GroupLayer> GroupLayer::take(const Surface& backdrop, const ClipRect& rect, LayerBudget& budget) {
  const ClipRect r = intersect(rect, backdrop.bounds());
  if (r.empty() || backdrop.pixels.size() < backdrop.width * backdrop.height) return std::nullopt;
  const size_t w = static_cast<size_t>(r.x1 - r.x0), h = static_cast<size_t>(r.y1 - r.y0);
  const uint64_t bytes = h > UINT64_MAX / 4 / w ? UINT64_MAX : uint64_t{w} * h * 4;
  if (bytes > budget.limit_ - budget.used_) return std::nullopt;
  GroupLayer layer(pool().take(w, h), r, budget, bytes);
  Surface& s = *layer.surface_;
  s.clip = s.bounds();
  for (size_t row = 0; row < h; ++row) {
    const uint32_t* from = backdrop.pixels.data() + (static_cast<size_t>(r.y0) + row) * backdrop.width + r.x0;
    std::memcpy(s.pixels.data() + row * w, from, w * sizeof(uint32_t));
  }
  return layer;
}

GroupLayer::GroupLayer(GroupLayer&& o) noexcept
    : surface_(std::move(o.surface_)), rect_(o.rect_), budget_(o.budget_), charged_(o.charged_) {
  o.budget_ = nullptr;
  o.charged_ = 0;
}

GroupLayer::~GroupLayer() {
  if (budget_) budget_->used_ -= charged_;
  if (surface_) pool().give_back(std::move(surface_));
}

void GroupLayer::draw_into(Surface& backdrop, float opacity) const {
  const float o = std::fmin(std::fmax(opacity, 0.0f), 1.0f);
  const uint32_t a = static_cast<uint32_t>(nearest(o * 255.0f));
  const ClipRect r = intersect(rect_, backdrop.usable_clip());
  if (a == 0 || r.empty()) return;
  const size_t lw = surface_->width, n = static_cast<size_t>(r.x1 - r.x0);
  const bool avx2 = simd::has_avx2();
  for (int32_t y = r.y0; y < r.y1; ++y) {
    uint32_t* dst = backdrop.pixels.data() + static_cast<size_t>(y) * backdrop.width + r.x0;
    const uint32_t* src =
        surface_->pixels.data() + static_cast<size_t>(y - rect_.y0) * lw + static_cast<size_t>(r.x0 - rect_.x0);
    if (avx2) {
      simd::mix_span_x8(dst, src, n, a);
    } else {
      for (size_t i = 0; i < n; ++i) dst[i] = mix(dst[i], src[i], a);
    }
  }
}

}  // namespace raster
