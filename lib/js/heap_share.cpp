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

// Small blocks in pages of one size each: freeing one puts it on its page's
// list, which the next allocation from that page takes, where malloc would
// merge freed neighbours and split them again (and sort thousands of freed
// blocks in one go on the next large request). Each size allocates from one
// page, its current one, until that page is used up, so blocks made together
// lie together even after frees scattered over many pages: a page with room
// again waits its turn and then hands its blocks out lowest first, and a page
// left empty goes back to the pages any size may take. Pages come kPages at a
// time in a slab; slabs stay until the shares go, after the runtime.
class SmallBlocks {
 public:
  // The largest block kept here, in bytes.
  static constexpr size_t kMost = 256;
  SmallBlocks() = default;
  ~SmallBlocks() {
    while (slabs_) std::free(std::exchange(slabs_, slabs_->slab_before));
  }
  SmallBlocks(const SmallBlocks&) = delete;
  SmallBlocks& operator=(const SmallBlocks&) = delete;

  // A block of `room` bytes (a multiple of 16, 32 to kMost), aligned as malloc
  // aligns; null when no slab can be had.
  void* take(size_t room) {
    if (void* block = take_made(room)) return block;
    return refill(room);
  }
  // Like take(), from the size's current page only: null when another page
  // would be needed.
  void* take_made(size_t room) {
    Size& size = sizes_[room / 16];
    if (void* block = size.free) {
      size.free = *static_cast<void**>(block);
      return block;
    }
    if (size.next > size.last) return nullptr;
    void* block = size.next;
    size.next += room;
    return block;
  }
  // Takes back a block take() gave for `room` bytes.
  void give(void* block, size_t room) {
    Size& size = sizes_[room / 16];
    Page* page = page_of(block);
    if (page == size.page) {
      *static_cast<void**>(block) = size.free;
      size.free = block;
      return;
    }
    *static_cast<void**>(block) = page->free;
    page->free = block;
    // Below zero for a page that was full, zero for one now empty.
    if (--page->used <= 0) [[unlikely]] settle(page);
  }

 private:
  static constexpr size_t kPage = size_t(16) << 10;
  static constexpr size_t kPages = 16;
  enum State : uint8_t { kCurrent, kPartial, kFull, kEmpty };

  // Each page starts with this; its blocks follow. A current page's free
  // blocks and room are kept with its size instead.
  struct alignas(16) Page {
    void* free;  // freed blocks, a list through their first word
    Page* before;  // neighbours in the size's list of partial pages, or the empty pages
    Page* after;
    // In a slab's first page: the slab made before it.
    Page* slab_before;
    int32_t used;  // blocks handed out; a full page's less kFullMark
    uint16_t room;  // each block's
    State state;
  };
  static constexpr size_t kHead = sizeof(Page);
  static constexpr int32_t kFullMark = INT32_MIN / 2;
  static_assert(kHead % 16 == 0);

  // Where a size allocates now: its current page, the free blocks of it and
  // the part of it never handed out.
  struct Size {
    void* free = nullptr;
    char* next = reinterpret_cast<char*>(1);  // past `last` until the first page
    char* last = nullptr;  // the last place a block fits
    Page* page = nullptr;
  };

  // A doubly linked list of pages through before/after.
  struct List {
    Page* head = nullptr;
    Page* tail = nullptr;
    void push_back(Page* page) {
      page->before = tail;
      page->after = nullptr;
      (tail ? tail->after : head) = page;
      tail = page;
    }
    void push_front(Page* page) {
      page->before = nullptr;
      page->after = head;
      (head ? head->before : tail) = page;
      head = page;
    }
    void remove(Page* page) {
      (page->before ? page->before->after : head) = page->after;
      (page->after ? page->after->before : tail) = page->before;
    }
    Page* pop() {
      Page* page = head;
      if (page) remove(page);
      return page;
    }
  };

  static Page* page_of(const void* block) {
    return reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(block) & ~(kPage - 1));
  }
  static char* first(Page* page) { return reinterpret_cast<char*>(page) + kHead; }
  static int32_t capacity(size_t room) { return static_cast<int32_t>((kPage - kHead) / room); }

  // Makes another page current for `room` bytes, the size's partial page
  // that has waited longest or else an empty one, and takes its first block.
  // The page it leaves has all its blocks handed out.
  [[gnu::noinline]] void* refill(size_t room) {
    Size& size = sizes_[room / 16];
    if (Page* old = size.page) {
      old->used = capacity(room) + kFullMark;
      old->state = kFull;
    }
    Page* page = partial_[room / 16].pop();
    if (page) {
      sort_free(page);
      size.free = std::exchange(page->free, nullptr);
      size.next = reinterpret_cast<char*>(1);
      size.last = nullptr;
    } else {
      if (!empty_.head && !grow()) {
        size = Size{};
        return nullptr;
      }
      page = empty_.pop();
      page->room = static_cast<uint16_t>(room);
      size.free = nullptr;
      size.next = first(page);
      size.last = reinterpret_cast<char*>(page) + kPage - room;
    }
    page->state = kCurrent;
    size.page = page;
    return take_made(room);
  }

  // A page that was full has room again, or a partial one has no block
  // handed out any more.
  [[gnu::noinline]] void settle(Page* page) {
    List& partial = partial_[page->room / 16];
    if (page->state == kFull) {
      page->used -= kFullMark;
      page->state = kPartial;
      partial.push_back(page);
    }
    if (page->used) return;
    partial.remove(page);
    page->free = nullptr;
    page->state = kEmpty;
    empty_.push_front(page);
  }

  // Links a page's freed blocks lowest address first, so that they are handed
  // out in the order they lie.
  static void sort_free(Page* page) {
    std::array<uint64_t, (kPage / 32 + 63) / 64> marks{};
    char* base = first(page);
    const size_t room = page->room;
    for (void* block = page->free; block; block = *static_cast<void**>(block)) {
      const size_t i = static_cast<size_t>(static_cast<char*>(block) - base) / room;
      marks[i / 64] |= uint64_t{1} << (i % 64);
    }
    void** link = &page->free;
    for (size_t w = 0; w < marks.size(); ++w) {
      for (uint64_t bits = marks[w]; bits; bits &= bits - 1) {
        char* block = base + (w * 64 + static_cast<size_t>(__builtin_ctzll(bits))) * room;
        *link = block;
        link = reinterpret_cast<void**>(block);
      }
    }
    *link = nullptr;
  }

  bool grow() {
    constexpr size_t kSlab = kPage * kPages;
    auto* slab = static_cast<Page*>(std::aligned_alloc(kPage, kSlab));
    if (!slab) return false;
    base::note_filled_heap_block(slab, kSlab);
    for (size_t i = kPages; i-- > 0;) {
      auto* page = reinterpret_cast<Page*>(reinterpret_cast<char*>(slab) + i * kPage);
      page->free = nullptr;
      page->used = 0;
      page->state = kEmpty;
      empty_.push_front(page);
    }
    slab->slab_before = std::exchange(slabs_, slab);
    return true;
  }

  std::array<Size, kMost / 16 + 1> sizes_{};
  std::array<List, kMost / 16 + 1> partial_{};
  List empty_;
  Page* slabs_ = nullptr;  // the last slab made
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
