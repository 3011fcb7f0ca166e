// Shares of one script runtime's heap: each allocation is charged to the share current when it is made, and a share refuses what would take it past its cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

struct JSRuntime;
struct JSMallocState;

namespace js {

// The bytes one realm's allocations hold. A capped share refuses an
// allocation that would take it, or its parent, past the cap; the engine then
// throws its out-of-memory error in the running script.
struct HeapShare {
  size_t used = 0;
  size_t cap = 0;  // 0: no cap of its own
  HeapShare* parent = nullptr;
  // Set when an allocation was refused for a cap; the owner clears it once told.
  bool refused = false;
};

// Blocks of the runtime's heap up to a few hundred bytes, most of them, are
// kept in slabs of their own (see heap_share.cpp).
class SmallBlocks;

class HeapShares {
 public:
  HeapShares();
  ~HeapShares();
  HeapShares(const HeapShares&) = delete;
  HeapShares& operator=(const HeapShares&) = delete;

  // A runtime whose allocations go through these shares, with `limit` as
  // its memory limit. The shares must outlive it.
  JSRuntime* new_runtime(size_t limit);
  // A share that lives as long as these shares.
  HeapShare& add(size_t cap, HeapShare* parent = nullptr);

  // Takes a block the runtime allocated out of its counts and its share's
  // without freeing it: the block becomes loose, for any runtime with heap
  // shares to adopt or for free_loose(). On the runtime's own thread. The
  // loose block may be a copy at another address (the answer); the runtime
  // must not use the one given any more.
  void* disown(void* block);
  // Counts a loose block as the runtime's again, charged to the current
  // share; false, the block still loose, when the runtime's memory limit or a
  // cap refuses it. The engine may then own the block and free it itself.
  bool adopt(void* block);
  // Frees a loose block; nothing for none.
  static void free_loose(void* block);
  // The usable bytes of a block, loose or not.
  static size_t block_size(const void* block);

  // The runtime's allocation counts, as its allocator last saw them.
  JSMallocState* state = nullptr;

  // The share allocations are charged to now; none: they are not charged.
  HeapShare* current = nullptr;
  // The memory limit the runtime was given. While the engine makes its
  // out-of-memory error it lifts the limit a little; caps do not apply then.
  size_t limit = SIZE_MAX;

  // Where the runtime's small blocks come from; only its thread uses it.
  std::unique_ptr<SmallBlocks> small;

 private:
  std::deque<HeapShare> shares_;
};

// Makes `share` current for a scope and restores the previous one at its end.
class ChargedTo {
 public:
  ChargedTo(HeapShares* shares, HeapShare* share) : shares_(shares) {
    if (shares_) {
      previous_ = shares_->current;
      shares_->current = share;
    }
  }
  ~ChargedTo() {
    if (shares_) shares_->current = previous_;
  }
  ChargedTo(const ChargedTo&) = delete;
  ChargedTo& operator=(const ChargedTo&) = delete;

 private:
  HeapShares* shares_;
  HeapShare* previous_ = nullptr;
};

}  // namespace js
