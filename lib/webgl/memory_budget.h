// The bytes the WebGL contexts of one owner hold together (a page with its
// frames and workers), shared by reference and changed from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace webgl {

// Bytes of drawing buffers, renderbuffers, textures and buffers held by all
// contexts of one owner. A default-made budget is none.
class MemoryBudget {
 public:
  MemoryBudget() = default;
  static MemoryBudget make(uint64_t held) {
    MemoryBudget budget;
    budget.held_ = std::make_shared<std::atomic<uint64_t>>(held);
    return budget;
  }
  explicit operator bool() const { return bool(held_); }
  bool operator==(const MemoryBudget& other) const { return held_ == other.held_; }
  // The bytes held now.
  uint64_t operator*() const { return held_->load(std::memory_order_relaxed); }
  // Holds `new_bytes` in place of `old_bytes` (no more than what is held)
  // in one step; false, changing nothing, when the total would pass `limit`.
  bool exchange(uint64_t old_bytes, uint64_t new_bytes, uint64_t limit) {
    uint64_t used = held_->load(std::memory_order_relaxed);
    uint64_t total = 0;
    do {
      const uint64_t base = used > old_bytes ? used - old_bytes : 0;
      total = base + new_bytes;
      if (total < base || total > limit) return false;
    } while (!held_->compare_exchange_weak(used, total, std::memory_order_relaxed));
    return true;
  }
  // Gives back `bytes` (no more than what is held).
  void give_back(uint64_t bytes) {
    uint64_t used = held_->load(std::memory_order_relaxed);
    while (!held_->compare_exchange_weak(used, used > bytes ? used - bytes : 0, std::memory_order_relaxed)) {
    }
  }

 private:
  std::shared_ptr<std::atomic<uint64_t>> held_;
};

}  // namespace webgl
