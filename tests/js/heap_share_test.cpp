// The script heap's allocator: blocks small and large hold their bytes, count
// as malloc would count them, and leave the runtime whole when disowned.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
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

// The bytes malloc has handed out, from its heap and in mappings of their own.
size_t malloc_held() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Seeded rounds of allocations, frees and resizes of mixed sizes, small and
// large: every live block keeps the bytes written to it and no two overlap.
// Once all are freed the counts are as before, and the room is the heap's
// again: the same rounds once more make it grow no further.
TEST(HeapShares, MixedBlocksKeepTheirBytesApartAndGiveRoomBack) {
  struct Live {
    size_t size;
    uint8_t seed;
  };
  for (unsigned seed : {1u, 2u, 3u}) {
    Heap heap;
    JSMemoryUsage start;
    JS_ComputeMemoryUsage(heap.rt, &start);
    size_t peak[2] = {0, 0};
    size_t after[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      std::mt19937 rng(seed);
      std::map<char*, Live> live;
      std::vector<char*> order;  // the live blocks, for picking one at random
      auto draw_size = [&] {
        const unsigned r = rng() % 100;
        return r < 85 ? 1 + rng() % 232 : r < 97 ? 233 + rng() % 800 : 4096 + rng() % 20000;
      };
      // Whether [p, p + n) overlaps none of the live blocks.
      auto apart = [&](char* p, size_t n) {
        auto next = live.lower_bound(p);
        if (next != live.end() && next->first < p + n) return false;
        if (next == live.begin()) return true;
        auto before = std::prev(next);
        return before->first + before->second.size <= p;
      };
      auto add = [&](char* p, size_t size) {
        ASSERT_NE(p, nullptr) << seed;
        const size_t n = js_malloc_usable_size_rt(heap.rt, p);
        ASSERT_GE(n, size) << seed;
        ASSERT_TRUE(apart(p, n)) << seed << ": a block of " << size << " overlaps another";
        const auto fill_seed = static_cast<uint8_t>(rng());
        fill(p, n, fill_seed);
        live[p] = {n, fill_seed};
        order.push_back(p);
      };
      for (int round = 0; round < 6; ++round) {
        // Grow to a few tens of thousands of blocks, then free most of them
        // in a shuffled order, resizing some on the way.
        const size_t target = 20000 + rng() % 20000;
        while (live.size() < target) {
          const size_t size = draw_size();
          add(static_cast<char*>(js_malloc_rt(heap.rt, size)), size);
        }
        peak[pass] = std::max(peak[pass], malloc_held());
        const size_t keep = rng() % 2000;
        while (live.size() > keep) {
          std::swap(order[rng() % order.size()], order.back());
          char* p = order.back();
          order.pop_back();
          const Live block = live[p];
          live.erase(p);
          ASSERT_TRUE(holds(p, block.size, block.seed)) << seed << " round " << round;
          if (rng() % 8 == 0) {
            const size_t to = draw_size();
            auto* q = static_cast<char*>(js_realloc_rt(heap.rt, p, to));
            ASSERT_TRUE(holds(q, std::min(block.size, to), block.seed)) << seed << " round " << round;
            add(q, to);
          } else {
            js_free_rt(heap.rt, p);
          }
        }
      }
      for (auto [p, block] : live) {
        EXPECT_TRUE(holds(p, block.size, block.seed)) << seed;
        js_free_rt(heap.rt, p);
      }
      live.clear();
      std::vector<char*>().swap(order);
      JSMemoryUsage end;
      JS_ComputeMemoryUsage(heap.rt, &end);
      EXPECT_EQ(end.malloc_count, start.malloc_count) << seed;
      EXPECT_EQ(end.malloc_size, start.malloc_size) << seed;
      after[pass] = malloc_held();
    }
    EXPECT_LE(peak[1], peak[0] + (size_t(1) << 20)) << seed;
    EXPECT_LE(after[1], after[0] + (size_t(1) << 20)) << seed;
  }
}

// Room freed by blocks of one size serves blocks of another: a heap that
// held one size's blocks and freed them does not grow for as many of
// another size.
TEST(HeapShares, FreedRoomServesOtherSizes) {
  Heap heap;
  const size_t count = 100000;
  std::vector<void*> blocks(count);
  // Measured from what the process held before, which earlier tests of the
  // same process may have left in use.
  const size_t base = malloc_held();
  size_t peak = 0;
  for (size_t size : {40, 72, 200, 24}) {
    for (void*& p : blocks) {
      p = js_malloc_rt(heap.rt, size);
      ASSERT_NE(p, nullptr) << size;
    }
    const size_t held = malloc_held();
    peak = std::max(peak, held > base ? held - base : 0);
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(static_cast<unsigned>(size)));
    for (void* p : blocks) js_free_rt(heap.rt, p);
  }
  // The 200-byte blocks took the most; the others fit in their room.
  size_t alone = 0;
  {
    Heap fresh;
    const size_t before = malloc_held();
    for (void*& p : blocks) p = js_malloc_rt(fresh.rt, 200);
    alone = malloc_held() - before;
    for (void* p : blocks) js_free_rt(fresh.rt, p);
  }
  EXPECT_LT(peak, alone + alone / 4 + (size_t(4) << 20));
}

// Blocks of a size made one after another after a structure of them was
// freed in a shuffled order lie in the order they were made, page by page,
// instead of the order the structure's blocks were freed in.
TEST(HeapShares, BlocksMadeAfterShuffledFreesLieInOrder) {
  for (size_t size : {24, 80, 150, 232}) {
    Heap heap;
    std::vector<void*> blocks(50000);
    for (void*& p : blocks) p = js_malloc_rt(heap.rt, size);
    std::mt19937 rng(static_cast<unsigned>(size));
    std::shuffle(blocks.begin(), blocks.end(), rng);
    // Some survive here and there: their pages are partly free.
    const size_t kept = blocks.size() / 10;
    for (size_t i = kept; i < blocks.size(); ++i) js_free_rt(heap.rt, blocks[i]);
    size_t down = 0;
    void* last = nullptr;
    for (size_t i = kept; i < blocks.size(); ++i) {
      blocks[i] = js_malloc_rt(heap.rt, size);
      if (blocks[i] < last) down++;
      last = blocks[i];
    }
    // A step down only where one page is used up and another taken.
    EXPECT_LT(down, (blocks.size() - kept) * (size + 24) / 8192) << size;
    for (void* p : blocks) js_free_rt(heap.rt, p);
  }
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

// Short strings made and dropped by script, whose blocks the engine keeps
// for the next strings made, of seeded lengths around each room the engine
// keeps them by (one- and two-byte, and past the largest): each holds its
// units, the share they are charged to holds as much after the same rounds
// run again (a collection gives the kept blocks back), and a share next to
// it is never charged.
TEST(HeapShares, ShortStringsKeptForReuseStayWithinTheirBlocks) {
  Heap heap;
  js::HeapShare& share = heap.shares.add(0);
  js::HeapShare& other = heap.shares.add(0);
  js::ChargedTo charged(&heap.shares, &share);
  JSContext* ctx = JS_NewContext(heap.rt);
  ASSERT_NE(ctx, nullptr);
  const char* setup = R"(
    globalThis.rounds = seed => {
      const draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
      const code = (w, i) => w ? 0x100 + (i * 7 + seed) % 0x500 : 0x61 + (i * 5 + seed) % 26;
      let bad = 0;
      const live = [];
      for (let round = 0; round < 20000; round++) {
        const n = draw(140), w = draw(3) === 0, codes = [];
        for (let i = 0; i < n; i++) codes.push(code(w, i));
        const whole = String.fromCharCode(...codes, 0x20, 0x20);
        // a piece, a join, the units themselves, a case change
        const s = [whole.slice(0, n), codes.map(c => String.fromCharCode(c)).join(''),
                   String.fromCharCode(...codes), whole.trimEnd()][draw(4)];
        live.push([s, codes]);
        while (live.length > draw(48)) {
          const [t, c] = live.splice(draw(live.length), 1)[0];
          if (t.length !== c.length || c.some((u, i) => t.charCodeAt(i) !== u)) bad++;
        }
      }
      return bad;
    };
  )";
  JSValue v = JS_Eval(ctx, setup, std::strlen(setup), "<strings>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(v));
  JS_FreeValue(ctx, v);
  size_t used[2];
  for (size_t& u : used) {
    const char* run = "rounds(7)";
    v = JS_Eval(ctx, run, std::strlen(run), "<strings>", JS_EVAL_TYPE_GLOBAL);
    int32_t bad = -1;
    JS_ToInt32(ctx, &bad, v);
    JS_FreeValue(ctx, v);
    EXPECT_EQ(bad, 0);
    JS_RunGC(heap.rt);
    u = share.used;
  }
  EXPECT_EQ(used[0], used[1]);
  EXPECT_EQ(other.used, 0u);
  JS_FreeContext(ctx);
}
