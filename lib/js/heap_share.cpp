#include "js/heap_share.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/fatal.h"
#include "base/heap_ahead.h"

extern "C" {
#include "quickjs.h"
}

namespace js {

// Small blocks in slabs: freeing one puts it on the list of its size, which
// the next allocation of that size takes, where malloc would merge freed
// neighbours and split them again (and sort thousands of freed blocks in one
// go on the next large request). Slabs go with the shares, after the runtime.
class SmallBlocks {
 public:
  // The largest block kept here, in bytes.
  static constexpr size_t kMost = 256;
  SmallBlocks() = default;
  ~SmallBlocks() {
    while (slabs_) std::free(std::exchange(slabs_, *reinterpret_cast<char**>(slabs_)));
  }
  SmallBlocks(const SmallBlocks&) = delete;
  SmallBlocks& operator=(const SmallBlocks&) = delete;

  // A block of `size` bytes (a multiple of 16 up to kMost), aligned as malloc
  // aligns; null when no slab can be had.
  void* take(size_t size) {
    if (void* block = take_made(size)) return block;
    if (!grow()) return nullptr;
    return take_made(size);
  }
  // Like take(), without making a new slab: null when that would be needed.
  void* take_made(size_t size) {
    void*& head = free_[size / 16];
    if (void* block = head) {
      head = *static_cast<void**>(block);
      return block;
    }
    if (static_cast<size_t>(end_ - next_) < size) return nullptr;
    void* block = next_;
    next_ += size;
    return block;
  }
  void give(void* block, size_t size) {
    *static_cast<void**>(block) = free_[size / 16];
    free_[size / 16] = block;
  }

 private:
  static constexpr size_t kSlab = size_t(256) << 10;
  // Each slab starts with the one made before it; its blocks follow.
  bool grow() {
    auto* slab = static_cast<char*>(std::malloc(kSlab));
    if (!slab) return false;
    base::note_filled_heap_block(slab, kSlab);
    *reinterpret_cast<char**>(slab) = slabs_;
    slabs_ = slab;
    next_ = slab + 16;
    end_ = slab + kSlab;
    return true;
  }
  std::array<void*, kMost / 16 + 1> free_{};
  char* next_ = nullptr;
  char* end_ = nullptr;
  char* slabs_ = nullptr;
};

namespace {

// Every block starts with the share it is charged to and the usable bytes
// after this header, which the engine gets, aligned as malloc aligns. The
// size is kept so that a free or a growth does not ask malloc again.
struct alignas(16) Header {
  HeapShare* share;
  size_t size;  // with kSmall set for a block of the small ones
};
constexpr size_t kHeader = sizeof(Header);
constexpr size_t kSmall = size_t(1) << 63;
// What the engine's own allocator counts for each block beyond its bytes.
constexpr size_t kOverhead = 8;

Header* header_of(const void* ptr) { return reinterpret_cast<Header*>(static_cast<char*>(const_cast<void*>(ptr)) - kHeader); }

size_t usable(const Header* h) { return h->size & ~kSmall; }

// Notes the usable bytes of a block malloc has just made or moved.
size_t measure(Header* h) { return h->size = malloc_usable_size(h) - kHeader; }

// The room malloc would give `bytes`: a size word more, rounded up to 16, at
// least 32; it reports that less the size word as usable. A small block takes
// the same room and reports the same, so the heap's counts, and when the
// engine collects, do not depend on where a block lives.
constexpr size_t room_for(size_t bytes) { return std::max<size_t>(32, (bytes + 8 + 15) & ~size_t{15}); }
constexpr size_t kMostSmall = SmallBlocks::kMost - 8 - kHeader;  // the most bytes a small block serves
size_t room_of(const Header* h) { return usable(h) + kHeader + 8; }

// A small block for `size` bytes (at most kMostSmall), its size noted.
inline Header* new_small_block(HeapShares* shares, size_t size) {
  const size_t room = room_for(kHeader + size);
  auto* h = static_cast<Header*>(shares->small->take(room));
  if (h) h->size = (room - 8 - kHeader) | kSmall;
  return h;
}

// A block of malloc's for `size` bytes, its size noted. Kept out of line: the
// small blocks' path stays short without it.
[[gnu::noinline]] Header* new_large_block(size_t size) {
  auto* h = static_cast<Header*>(std::malloc(kHeader + size));
  if (h) base::note_heap_block(h, measure(h) + kHeader);
  return h;
}

// A block for `size` bytes with its size noted, charged to nothing yet.
inline Header* new_block(HeapShares* shares, size_t size) {
  return size <= kMostSmall ? new_small_block(shares, size) : new_large_block(size);
}

inline void drop_block(HeapShares* shares, Header* h) {
  if (h->size & kSmall) [[likely]] {
    shares->small->give(h, room_of(h));
  } else {
    std::free(h);
  }
}

// Whether `share` and its parents are all below their caps by `bytes`.
bool room(const HeapShare* share, size_t bytes) {
  for (const HeapShare* at = share; at; at = at->parent) {
    if (at->cap && (at->used > at->cap || bytes > at->cap - at->used)) return false;
  }
  return true;
}

// Whether `share` (and its parent) may take `bytes` more.
bool fits(const JSMallocState* s, const HeapShares* shares, HeapShare* share, size_t bytes) {
  if (s->malloc_limit > shares->limit) return true;  // the out-of-memory error's reserve
  if (room(share, bytes)) return true;
  share->refused = true;
  return false;
}

void charge(HeapShare* share, size_t bytes) {
  for (HeapShare* at = share; at; at = at->parent) at->used += bytes;
}

void discharge(HeapShare* share, size_t bytes) {
  for (HeapShare* at = share; at; at = at->parent) at->used -= bytes;
}

// Counts a block just made for `share` and hands it to the engine.
inline void* hand_out(JSMallocState* s, HeapShare* share, Header* h) {
  h->share = share;
  const size_t n = usable(h);
  s->malloc_count++;
  s->malloc_size += n + kOverhead;
  charge(share, n);
  return h + 1;
}

// An allocation the small blocks' slabs do not serve as they are: a small
// block from a new slab, or malloc's. Out of line, so that the common path
// saves no registers.
[[gnu::noinline]] void* share_malloc_new(JSMallocState* s, HeapShares* shares, HeapShare* share, size_t size) {
  Header* h = new_block(shares, size);
  return h ? hand_out(s, share, h) : nullptr;
}

void* share_malloc(JSMallocState* s, size_t size) {
  auto* shares = static_cast<HeapShares*>(s->opaque);
  shares->state = s;
  if (s->malloc_size + size > s->malloc_limit) return nullptr;
  HeapShare* share = shares->current;
  if (!fits(s, shares, share, size)) return nullptr;
  if (size <= kMostSmall) {
    const size_t room = room_for(kHeader + size);
    if (auto* h = static_cast<Header*>(shares->small->take_made(room))) {
      h->size = (room - 8 - kHeader) | kSmall;
      return hand_out(s, share, h);
    }
  }
  return share_malloc_new(s, shares, share, size);
}

// A zeroed block for the engine's large zeroed requests (ArrayBuffer bytes):
// calloc hands out a fresh mapping, or fresh heap top, without writing it,
// so the pages of a buffer that is never written are never made resident,
// and a new 64 MiB buffer costs a mapping instead of 16,384 page faults.
void* share_malloc_zeroed(JSMallocState* s, size_t size) {
  auto* shares = static_cast<HeapShares*>(s->opaque);
  shares->state = s;
  if (s->malloc_size + size > s->malloc_limit) return nullptr;
  HeapShare* share = shares->current;
  if (!fits(s, shares, share, size)) return nullptr;
  auto* h = static_cast<Header*>(std::calloc(1, kHeader + size));
  if (!h) return nullptr;
  base::note_heap_block(h, measure(h) + kHeader);
  return hand_out(s, share, h);
}

void share_free(JSMallocState* s, void* ptr) {
  if (!ptr) return;
  Header* h = header_of(ptr);
  const size_t n = usable(h);
  s->malloc_count--;
  s->malloc_size -= n + kOverhead;
  discharge(h->share, n);
  drop_block(static_cast<HeapShares*>(s->opaque), h);
}

// A block moved or resized to `size` bytes, more or fewer; growth is charged
// to the share that made the block.
[[gnu::noinline]] void* share_resize(JSMallocState* s, Header* h, size_t size) {
  auto* shares = static_cast<HeapShares*>(s->opaque);
  const size_t old = usable(h);
  if (size > old) {
    if (s->malloc_size + size - old > s->malloc_limit) return nullptr;
    if (!fits(s, shares, h->share, size - old)) return nullptr;
  }
  HeapShare* share = h->share;
  Header* grown = nullptr;
  if (h->size & kSmall) {
    grown = new_block(shares, size);
    if (!grown) return nullptr;
    grown->share = share;
    std::memcpy(grown + 1, h + 1, std::min(old, size));
    drop_block(shares, h);
  } else {
    grown = static_cast<Header*>(std::realloc(h, kHeader + size));
    if (!grown) return nullptr;
    base::note_heap_block(grown, measure(grown) + kHeader);
  }
  const size_t n = usable(grown);
  s->malloc_size = s->malloc_size - old + n;
  discharge(share, old);
  charge(share, n);
  return grown + 1;
}

void* share_realloc(JSMallocState* s, void* ptr, size_t size) {
  if (!ptr) return size ? share_malloc(s, size) : nullptr;
  if (size == 0) {
    share_free(s, ptr);
    return nullptr;
  }
  Header* h = header_of(ptr);
  // Within a small block's own room nothing changes, as with malloc; the
  // room holds `size`, so the block does not grow.
  if ((h->size & kSmall) && size <= kMostSmall && room_for(kHeader + size) == room_of(h)) return ptr;
  return share_resize(s, h, size);
}

size_t share_usable_size(const void* ptr) { return ptr ? usable(header_of(ptr)) : 0; }

const JSMallocFunctions kFunctions = {share_malloc, share_free, share_realloc, share_usable_size};

}  // namespace

HeapShares::HeapShares() : small(std::make_unique<SmallBlocks>()) {}
HeapShares::~HeapShares() = default;

JSRuntime* HeapShares::new_runtime(size_t memory_limit) {
  JSRuntime* rt = JS_NewRuntime2(&kFunctions, this);
  if (!rt) return nullptr;
  JS_SetZeroedMalloc(rt, share_malloc_zeroed);
  limit = memory_limit;
  JS_SetMemoryLimit(rt, memory_limit);
  return rt;
}

void* HeapShares::disown(void* block) {
  Header* h = header_of(block);
  const size_t n = usable(h);
  state->malloc_count--;
  state->malloc_size -= n + kOverhead;
  discharge(h->share, n);
  h->share = nullptr;
  if (!(h->size & kSmall)) return block;
  // Loose blocks are malloc's, freed on any thread: a small one moves.
  auto* loose = static_cast<Header*>(std::malloc(kHeader + n));
  if (!loose) base::fatal("out of memory moving a script buffer");
  loose->share = nullptr;
  measure(loose);
  std::memcpy(loose + 1, h + 1, n);
  small->give(h, room_of(h));
  return loose + 1;
}

bool HeapShares::adopt(void* block) {
  Header* h = header_of(block);
  const size_t n = usable(h);
  if (!state || state->malloc_size + n + kOverhead > state->malloc_limit) return false;
  if (!room(current, n)) return false;
  h->share = current;
  state->malloc_count++;
  state->malloc_size += n + kOverhead;
  charge(current, n);
  return true;
}

void HeapShares::free_loose(void* block) {
  if (block) std::free(header_of(block));
}

size_t HeapShares::block_size(const void* block) { return usable(header_of(block)); }

HeapShare& HeapShares::add(size_t cap, HeapShare* parent) {
  HeapShare& share = shares_.emplace_back();
  share.cap = cap;
  share.parent = parent;
  return share;
}

}  // namespace js
