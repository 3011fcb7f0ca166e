// The script heap's allocator: blocks small and large hold their bytes, count
// as malloc would count them, and leave the runtime whole when disowned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "js/heap_share.h"

extern "C" {
#include "quickjs.h"
}

namespace {

struct Heap {
  js::HeapShares shares;
  JSRuntime* rt = shares.new_runtime(size_t(64) << 20);
  ~Heap() { JS_FreeRuntime(rt); }
};

void fill(void* p, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(seed + i);
}

bool holds(const void* p, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<const uint8_t*>(p)[i] != static_cast<uint8_t>(seed + i)) return false;
  return true;
}

TEST(HeapShares, BlocksHoldTheirBytesAndCountAsMallocWould) {
  // Sizes around the largest small block and well past it, with the usable
  // bytes malloc's rounding gives them behind the allocator's 16-byte header
  // (its chunk: 8 bytes more, rounded up to 16, at least 32; less 8 usable);
  // 0 for a size malloc serves, which may give it more than it asked.
  const struct {
    size_t size, usable;
  } cases[] = {{0, 8},     {1, 8},     {8, 8},     {16, 24},  {17, 24},  {100, 104}, {216, 216},
               {231, 232}, {232, 232}, {233, 0},   {248, 0},  {500, 0},  {4096, 0}};
  Heap heap;
  for (auto [size, usable] : cases) {
    void* p = js_malloc_rt(heap.rt, size);
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    const size_t n = js_malloc_usable_size_rt(heap.rt, p);
    if (usable) {
      EXPECT_EQ(n, usable) << size;
    } else {
      EXPECT_GE(n, size);
    }
    fill(p, n, static_cast<uint8_t>(size));
    JSMemoryUsage before;
    JS_ComputeMemoryUsage(heap.rt, &before);
    // Growth and shrinking keep the bytes, across the small and large kinds.
    for (size_t to : {size + 1, size + 40, size + 300, size / 2 + 1}) {
      const size_t kept = std::min(n, to);
      void* q = js_realloc_rt(heap.rt, p, to);
      ASSERT_NE(q, nullptr) << size << " to " << to;
      EXPECT_TRUE(holds(q, kept, static_cast<uint8_t>(size))) << size << " to " << to;
      EXPECT_GE(js_malloc_usable_size_rt(heap.rt, q), to) << size << " to " << to;
      fill(q, js_malloc_usable_size_rt(heap.rt, q), static_cast<uint8_t>(size));
      p = q;
    }
    js_free_rt(heap.rt, p);
    JSMemoryUsage after;
    JS_ComputeMemoryUsage(heap.rt, &after);
    EXPECT_LT(after.malloc_size, before.malloc_size) << size;
  }
  // A freed block of a size is the next one of that size.
  void* a = js_malloc_rt(heap.rt, 40);
  js_free_rt(heap.rt, a);
  void* b = js_malloc_rt(heap.rt, 40);
  EXPECT_EQ(a, b);
  js_free_rt(heap.rt, b);
}

// A share holds the usable bytes of the blocks charged to it, and so does its
// parent, through every kind of growth and shrinking (in place, to another
// small block, between small and malloc's, within malloc's) and every free.
TEST(HeapShares, SharesHoldTheUsableBytesOfTheirBlocks) {
  Heap heap;
  js::HeapShare& parent = heap.shares.add(0);
  js::HeapShare& share = heap.shares.add(0, &parent);
  heap.shares.current = &share;
  // Each block's size, then what it is resized to, step by step.
  const std::vector<std::vector<size_t>> steps = {
      {1, 8, 20, 24, 100, 40, 1},  // small: in place, moved up and down
      {200, 232, 233, 5000, 100},  // small to malloc's and back
      {4096, 9000, 300, 8},        // malloc's, grown, shrunk, to small
  };
  std::vector<void*> blocks;
  auto held = [&] {
    size_t n = 0;
    for (void* p : blocks) n += js_malloc_usable_size_rt(heap.rt, p);
    return n;
  };
  for (const auto& sizes : steps) {
    void* p = js_malloc_rt(heap.rt, sizes[0]);
    ASSERT_NE(p, nullptr);
    blocks.push_back(p);
    EXPECT_EQ(share.used, held()) << sizes[0];
    for (size_t i = 1; i < sizes.size(); ++i) {
      blocks.back() = js_realloc_rt(heap.rt, blocks.back(), sizes[i]);
      ASSERT_NE(blocks.back(), nullptr) << sizes[0] << " to " << sizes[i];
      EXPECT_EQ(share.used, held()) << sizes[0] << " to " << sizes[i];
      EXPECT_EQ(parent.used, share.used) << sizes[0] << " to " << sizes[i];
    }
  }
  // A block made while no share is current is charged to none.
  heap.shares.current = nullptr;
  void* loose = js_malloc_rt(heap.rt, 64);
  js_free_rt(heap.rt, js_realloc_rt(heap.rt, loose, 600));
  EXPECT_EQ(share.used, held());
  for (void* p : blocks) js_free_rt(heap.rt, p);
  EXPECT_EQ(share.used, 0u);
  EXPECT_EQ(parent.used, 0u);
}

// A cap, the share's own or its parent's, refuses an allocation or a growth
// that would pass it and marks the share refused; a refused growth leaves the
// block as it was, and what fits under the cap is still served.
TEST(HeapShares, CapsRefuseWhatWouldPassThem) {
  for (bool own : {true, false}) {
    Heap heap;
    js::HeapShare& parent = heap.shares.add(own ? 0 : 1000);
    js::HeapShare& share = heap.shares.add(own ? 1000 : 0, &parent);
    heap.shares.current = &share;
    void* p = js_malloc_rt(heap.rt, 600);
    ASSERT_NE(p, nullptr) << own;
    const size_t used = share.used;
    EXPECT_EQ(js_malloc_rt(heap.rt, 1000 - used + 1), nullptr) << own;
    EXPECT_TRUE(share.refused) << own;
    share.refused = false;
    fill(p, 600, 3);
    EXPECT_EQ(js_realloc_rt(heap.rt, p, 1001), nullptr) << own;
    EXPECT_TRUE(share.refused) << own;
    EXPECT_TRUE(holds(p, 600, 3)) << own;
    EXPECT_EQ(share.used, used) << own;
    share.refused = false;
    void* q = js_malloc_rt(heap.rt, 16);
    ASSERT_NE(q, nullptr) << own;
    EXPECT_FALSE(share.refused) << own;
    js_free_rt(heap.rt, q);
    js_free_rt(heap.rt, p);
    EXPECT_EQ(parent.used, 0u) << own;
  }
}

// A disowned block leaves the runtime's counts and becomes malloc's own, with
// its bytes, whatever its size: free_loose() frees it on any thread, and a
// runtime adopts it back.
TEST(HeapShares, DisownedBlocksAreLooseCopiesWithTheirBytes) {
  const size_t sizes[] = {1, 64, 232, 4096};
  Heap heap;
  for (size_t size : sizes) {
    void* p = js_malloc_rt(heap.rt, size);
    ASSERT_NE(p, nullptr);
    fill(p, size, 7);
    JSMemoryUsage before;
    JS_ComputeMemoryUsage(heap.rt, &before);
    void* loose = heap.shares.disown(p);
    JSMemoryUsage after;
    JS_ComputeMemoryUsage(heap.rt, &after);
    EXPECT_EQ(after.malloc_count, before.malloc_count - 1) << size;
    EXPECT_TRUE(holds(loose, size, 7)) << size;
    EXPECT_GE(js::HeapShares::block_size(loose), size) << size;
    if (size == 64) {
      ASSERT_TRUE(heap.shares.adopt(loose));
      js_free_rt(heap.rt, loose);
    } else {
      js::HeapShares::free_loose(loose);
    }
  }
}

}  // namespace

// Large zeroed blocks (an ArrayBuffer's bytes) come from the zeroed
// allocation: all zeros also where a freed block's written bytes were,
// counted and charged like any block, refused past a cap; small ones are
// cleared as before. Scripts see new buffers of either kind as zeros.
TEST(HeapShares, ZeroedBlocksAreZerosCountedAndCapped) {
  Heap heap;
  js::HeapShare& share = heap.shares.add(size_t(8) << 20);
  js::ChargedTo charged(&heap.shares, &share);
  for (size_t size : {size_t(100), size_t(64) << 10, size_t(1) << 20, size_t(5) << 20}) {
    // A block of the size written all over and freed first, so that a reuse
    // of its room would show.
    void* dirty = js_malloc_rt(heap.rt, size);
    ASSERT_NE(dirty, nullptr) << size;
    std::memset(dirty, 0xAB, size);
    js_free_rt(heap.rt, dirty);
    const size_t used = share.used;
    void* p = js_mallocz_rt(heap.rt, size);
    ASSERT_NE(p, nullptr) << size;
    const auto* bytes = static_cast<const uint8_t*>(p);
    EXPECT_TRUE(std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; })) << size;
    EXPECT_GE(js_malloc_usable_size_rt(heap.rt, p), size) << size;
    EXPECT_EQ(share.used, used + js_malloc_usable_size_rt(heap.rt, p)) << size;
    js_free_rt(heap.rt, p);
    EXPECT_EQ(share.used, used) << size;
  }
  EXPECT_EQ(js_mallocz_rt(heap.rt, size_t(9) << 20), nullptr);
  EXPECT_TRUE(share.refused);

  JSContext* ctx = JS_NewContext(heap.rt);
  ASSERT_NE(ctx, nullptr);
  const char* script =
      "let ok = true;"
      "for (const n of [10, 1 << 16, 3 << 20]) {"
      "  for (let k = 0; k < 3; k++) {"
      "    const a = new Uint8Array(n);"
      "    for (let i = 0; i < n; i += 997) if (a[i] !== 0) ok = false;"
      "    if (a[n - 1] !== 0) ok = false;"
      "    a.fill(255);"
      "  }"
      "}"
      "ok";
  JSValue v = JS_Eval(ctx, script, std::strlen(script), "<zeroed>", JS_EVAL_TYPE_GLOBAL);
  EXPECT_EQ(JS_ToBool(ctx, v), 1);
  JS_FreeValue(ctx, v);
  JS_FreeContext(ctx);
}
