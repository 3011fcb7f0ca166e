/*
 * Keeps atomic counts of the bytes held by pictures and by drawing surfaces, and refuses requests
 * that would pass a total. A picture is made under a temporary lease, which is then settled to the
 * real size of its pixel buffer; from there the deleter of the returned pointer owes those bytes.
 * Surfaces instead swap their old size for a new one in a single step.
 */
#include "image/budget.h"

namespace image {

// The room one decode takes from a budget; what it holds goes back at
// its end unless handed to the image it made.
class ImageLease final : public OutputRoom {
 public:
  explicit ImageLease(ImageBudget& budget) : budget_(budget) {}
  ImageLease(const ImageLease&) = delete;
  ImageLease& operator=(const ImageLease&) = delete;
  ~ImageLease() { budget_.give_back(taken_); }

  bool take(uint64_t bytes) override {
    if (!budget_.take(bytes)) {
      refused_ = true;
      return false;
    }
    taken_ += bytes;
    return true;
  }
  // Keeps exactly `bytes` taken from now on, for the caller to give back.
  void settle(uint64_t bytes) {
    if (bytes < taken_) budget_.give_back(taken_ - bytes);
    else budget_.held_.fetch_add(bytes - taken_, std::memory_order_relaxed);
    // Leaves nothing for the destructor to return, as the image's deleter now owes the bytes.
    taken_ = 0;
  }
  // Whether the budget refused a take: the decoder then failed for want of
  // the budget's room, not for a picture beyond the limits.
  bool refused() const { return refused_; }

 private:
  ImageBudget& budget_;
  uint64_t taken_ = 0;
  bool refused_ = false;
};

bool ImageBudget::take(uint64_t bytes) {
  uint64_t held = held_.load(std::memory_order_relaxed);
  do {
    // settle can add bytes without checking the total, so held is compared first; otherwise total_
    // - held could wrap to a huge value. Comparing with the remainder also avoids overflow in held
    // + bytes.
    if (held > total_ || bytes > total_ - held) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

base::Result<std::shared_ptr<const Image>> ImageBudget::decode(std::span<const uint8_t> bytes) {
  return make([bytes](OutputRoom& room) { return image::decode(bytes, &room); });
}

base::Result<std::shared_ptr<const Image>> ImageBudget::make(const Maker& make) {
  // Declared before the result, so on failure the result is destroyed before the lease returns its
  // bytes.
  ImageLease lease(*this);
  auto decoded = make(lease);
  if (!decoded) return base::fail(lease.refused() ? std::string(kImageMemoryUsedUp) : decoded.error());
  // Capacity, not size, is what the vector really occupies.
  const uint64_t size = decoded->pixels.capacity() * sizeof(uint32_t);
  lease.settle(size);
  // The deleter's shared pointer keeps the budget alive until the last picture is freed.
  return std::shared_ptr<const Image>(new Image(std::move(*decoded)),
                                             [budget = shared_from_this(), size](const Image* freed) {
                                               delete freed;
                                               budget->give_back(size);
                                             });
}

base::Result<std::shared_ptr<const Image>> ImageBudget::hold(std::shared_ptr<const Image> image) {
  const uint64_t size = image->pixels.capacity() * sizeof(uint32_t);
  if (!take(size)) return base::fail(std::string(kImageMemoryUsedUp));
  // Fetched before the call below, because the lambda's capture empties `image` and arguments have
  // no fixed order of evaluation.
  const Image* pixels = image.get();
  return std::shared_ptr<const Image>(pixels, [budget = shared_from_this(), size, image = std::move(image)](const Image*) {
    budget->give_back(size);
  });
}

bool SurfaceBudget::exchange(uint64_t before, uint64_t bytes) {
  uint64_t held = held_.load(std::memory_order_relaxed);
  do {
    // Excludes the caller's own bytes: with a total of 100, 80 held and 30 of them its own, it may
    // grow to 50.
    const uint64_t others = held - before;
    if (others > total_ || bytes > total_ - others) return false;
  } while (!held_.compare_exchange_weak(held, held - before + bytes, std::memory_order_relaxed));
  return true;
}

SurfaceLease& SurfaceLease::operator=(SurfaceLease&& other) noexcept {
  if (this != &other) {
    // The old bytes must go back to the old budget before budget_ is replaced.
    release();
    budget_ = std::move(other.budget_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool SurfaceLease::hold(uint64_t bytes) {
  if (!budget_) return bytes == 0;
  if (budget_->exchange(bytes_, bytes)) {
    bytes_ = bytes;
    return true;
  }
  release();
  return false;
}

void SurfaceLease::release() {
  if (budget_ && bytes_) budget_->give_back(bytes_);
  bytes_ = 0;
}

}  // namespace image
