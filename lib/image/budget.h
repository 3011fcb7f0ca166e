// A budget of bytes that decoded pictures hold together while they live:
// each takes its bytes before it is allocated and gives them back when freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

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

}  // namespace image
