#include "js/heap_share.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

extern "C" {
#include "quickjs.h"
}

namespace js {
namespace {

// Every block starts with the share it is charged to and the usable bytes
// after this header, which the engine gets, aligned as malloc aligns. The
// size is kept so that a free or a growth does not ask malloc again.
struct alignas(16) Header {
  HeapShare* share;
  size_t size;
};
constexpr size_t kHeader = sizeof(Header);
// What the engine's own allocator counts for each block beyond its bytes.
constexpr size_t kOverhead = 8;

Header* header_of(const void* ptr) { return reinterpret_cast<Header*>(static_cast<char*>(const_cast<void*>(ptr)) - kHeader); }

size_t usable(const Header* h) { return h->size; }

// Notes the usable bytes of a block malloc has just made or moved.
size_t measure(Header* h) { return h->size = malloc_usable_size(h) - kHeader; }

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

void* share_malloc(JSMallocState* s, size_t size) {
  auto* shares = static_cast<HeapShares*>(s->opaque);
  shares->state = s;
  if (s->malloc_size + size > s->malloc_limit) return nullptr;
  HeapShare* share = shares->current;
  if (!fits(s, shares, share, size)) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(kHeader + size));
  if (!h) return nullptr;
  h->share = share;
  const size_t n = measure(h);
  s->malloc_count++;
  s->malloc_size += n + kOverhead;
  charge(share, n);
  return h + 1;
}

void share_free(JSMallocState* s, void* ptr) {
  if (!ptr) return;
  Header* h = header_of(ptr);
  const size_t n = usable(h);
  s->malloc_count--;
  s->malloc_size -= n + kOverhead;
  discharge(h->share, n);
  std::free(h);
}

// Growth is charged to the share that made the block.
void* share_realloc(JSMallocState* s, void* ptr, size_t size) {
  if (!ptr) return size ? share_malloc(s, size) : nullptr;
  if (size == 0) {
    share_free(s, ptr);
    return nullptr;
  }
  auto* shares = static_cast<HeapShares*>(s->opaque);
  Header* h = header_of(ptr);
  const size_t old = usable(h);
  if (size > old) {
    if (s->malloc_size + size - old > s->malloc_limit) return nullptr;
    if (!fits(s, shares, h->share, size - old)) return nullptr;
  }
  HeapShare* share = h->share;
  auto* grown = static_cast<Header*>(std::realloc(h, kHeader + size));
  if (!grown) return nullptr;
  const size_t n = measure(grown);
  s->malloc_size = s->malloc_size - old + n;
  discharge(share, old);
  charge(share, n);
  return grown + 1;
}

size_t share_usable_size(const void* ptr) { return ptr ? usable(header_of(ptr)) : 0; }

const JSMallocFunctions kFunctions = {share_malloc, share_free, share_realloc, share_usable_size};

}  // namespace

JSRuntime* HeapShares::new_runtime(size_t memory_limit) {
  JSRuntime* rt = JS_NewRuntime2(&kFunctions, this);
  if (!rt) return nullptr;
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
  return block;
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
