// Budgets of bytes that decoded pictures, and drawing surfaces, hold together
// while they live: each takes its bytes before it is allocated and gives them
// back when freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "image/image.h"

namespace image {

inline constexpr std::string_view kImageMemoryUsedUp = "the page's image memory is used up";

// Decoded pictures take their bytes from the budget before they are allocated
// and give them back when the image is freed; a picture within the image
// limits that no longer fits is refused with kImageMemoryUsedUp (an oversized
// single picture keeps its decoder's "image too large").
class ImageBudget : public std::enable_shared_from_this<ImageBudget> {
 public:
  explicit ImageBudget(uint64_t bytes = page_image_bytes) : total_(bytes) {}

  // image::decode within what is left of the budget.
  base::Result<std::shared_ptr<const Image>> decode(std::span<const uint8_t> bytes);
  // A picture `make` draws, taking its bytes from the room it is given before
  // it allocates them.
  using Maker = std::function<base::Result<Image>(OutputRoom& room)>;
  base::Result<std::shared_ptr<const Image>> make(const Maker& make);
  // `image`, made elsewhere (a canvas snapshot, a copy of another picture),
  // holding its bytes in the budget for as long as the handle returned lives;
  // kImageMemoryUsedUp when they do not fit.
  base::Result<std::shared_ptr<const Image>> hold(std::shared_ptr<const Image> image);
  // Bytes the pictures hold now.
  uint64_t held() const { return held_.load(std::memory_order_relaxed); }

 private:
  friend class ImageLease;
  bool take(uint64_t bytes);
  void give_back(uint64_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }

  std::atomic<uint64_t> held_{0};
  const uint64_t total_;
};

// What the drawing surfaces (canvases) of a page, its frames and its workers
// may hold in pixels together: two surfaces of the largest size.
inline constexpr uint64_t page_surface_bytes = 536'870'912;

// The bytes a page's drawing surfaces hold together, taken and given back by
// their leases from any thread.
class SurfaceBudget {
 public:
  explicit SurfaceBudget(uint64_t bytes = page_surface_bytes) : total_(bytes) {}
  SurfaceBudget(const SurfaceBudget&) = delete;
  SurfaceBudget& operator=(const SurfaceBudget&) = delete;
  uint64_t held() const { return held_.load(std::memory_order_relaxed); }
  uint64_t total() const { return total_; }

 private:
  friend class SurfaceLease;
  // Holds `bytes` in place of `before` in one step; false, changing
  // nothing, when the budget has no room for them.
  bool exchange(uint64_t before, uint64_t bytes);
  void give_back(uint64_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }

  std::atomic<uint64_t> held_{0};
  const uint64_t total_;
};

// The bytes one surface holds of a budget while it lives; they go back
// exactly once, when the lease is destroyed (a moved-from lease holds none).
class SurfaceLease {
 public:
  SurfaceLease() = default;  // of no budget: it can hold nothing
  explicit SurfaceLease(std::shared_ptr<SurfaceBudget> budget) : budget_(std::move(budget)) {}
  SurfaceLease(SurfaceLease&& other) noexcept
      : budget_(std::move(other.budget_)), bytes_(std::exchange(other.bytes_, 0)) {}
  SurfaceLease& operator=(SurfaceLease&& other) noexcept;
  SurfaceLease(const SurfaceLease&) = delete;
  SurfaceLease& operator=(const SurfaceLease&) = delete;
  ~SurfaceLease() { release(); }

  // Holds `bytes` from now on in place of what it held, taken before the
  // surface allocates them; false, holding nothing, when they do not fit.
  bool hold(uint64_t bytes);
  uint64_t bytes() const { return bytes_; }

 private:
  void release();

  std::shared_ptr<SurfaceBudget> budget_;
  uint64_t bytes_ = 0;
};

}  // namespace image
