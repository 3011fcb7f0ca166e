// WebP lossless (VP8L) decoding: prefix codes and code groups, entropy-coded
// images with colour cache, meta codes and backward references, and the
// predictor, colour, subtract-green and colour-indexing transforms.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "image/inflate.h"
#include "image/webp.h"

namespace image::webp {

namespace {

// Turns a lossless bitstream into pixels, with one BitReader passed through every step, so the
// order of the reads is the order of the format. decode_image_stream reads the list of transforms,
// some with a small entropy-coded image as their data, then the main image, and then undoes the
// transforms last to first. decode_entropy_image serves all of these images; for the main one it
// may call itself once to learn which code group covers which block. decode_lossless wraps this
// with the header, the claim on the room and premultiplication, while callers of
// decode_image_stream get straight pixels.
constexpr int kMaxTableBits = 9;

// A canonical prefix code: one table lookup for codes of up to 9 bits, a
// bit-by-bit walk for longer ones.
struct PrefixCode {
  // The length is at least 1, so even symbol 0 gives a nonzero entry and 0 is free to act as the
  // marker.
  std::vector<uint32_t> table;  // symbol × 16 + length, 0 where a longer code begins
  // Symbols ordered by code length, then by value, which is canonical order; the bit-by-bit walk
  // indexes it.
  std::vector<uint16_t> sorted;
  uint16_t counts[16] = {};
  // With a lone symbol, decoding takes no bits from the stream, and neither the table nor `sorted`
  // is filled.
  bool single = false;
  uint16_t symbol = 0;
  uint32_t table_bits = 0;

  // Returns null on success or a static error text; `out` is reset first, so it may be reused.
  static const char* build(const uint8_t* lengths, size_t n, PrefixCode& out);

  uint32_t decode(BitReader& r) const {
    if (single) return symbol;
    // A code has at most 15 bits, so after this both the peek and the consume work on bits already
    // buffered.
    if (r.count < 15) r.refill();
    uint32_t e = table[r.peek(table_bits)];
    if (e != 0) {
      r.consume(e & 15);
      return e >> 4;
    }
    // The peek consumed nothing, so the walk starts again at the code's first bit. `first` is the
    // lowest code of the current length and `index` the place of its symbol in `sorted`.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= 15; ++len) {
      code = code * 2 + static_cast<int>(r.bits(1));
      int count = counts[len];
      if (code - first < count) return sorted[index + code - first];
      index += count;
      first = (first + count) * 2;
    }
    return 0;  // unreachable for a complete code
  }
};

const char* PrefixCode::build(const uint8_t* lengths, size_t n, PrefixCode& out) {
  out = PrefixCode{};
  size_t used = 0, last = 0;
  for (size_t i = 0; i < n; ++i) {
    if (lengths[i] == 0) continue;
    ++out.counts[lengths[i]];
    ++used;
    last = i;
  }
  if (used == 0) return "webp: empty prefix code";
  if (used == 1) {
    out.single = true;
    out.symbol = static_cast<uint16_t>(last);
    return nullptr;
  }
  int unassigned = 1, longest = 0;
  for (int len = 1; len <= 15; ++len) {
    // Counts the codes still free at each length. Lengths {1, 2, 2} give 2 - 1 = 1, then 2 - 2 =
    // 0, a complete code; {1, 2} would leave 1 and be rejected. Completeness is what guarantees
    // that the walk in `decode` finds a symbol.
    unassigned = unassigned * 2 - out.counts[len];
    if (unassigned < 0) return "webp: over-subscribed prefix code";
    if (out.counts[len] != 0) longest = len;
  }
  if (unassigned != 0) return "webp: incomplete prefix code";
  out.table_bits = static_cast<uint32_t>(std::min(longest, kMaxTableBits));
  out.table.assign(size_t(1) << out.table_bits, 0);
  // `next[len]` is the first canonical code of each length. For lengths {1, 2, 2} that is 0 for
  // length 1 and (0 + 1) * 2 = 2 for length 2, so the symbols get 0, 10 and 11.
  uint32_t next[16] = {};
  for (int len = 1, code = 0; len <= 15; ++len) {
    code = (code + out.counts[len - 1]) * 2;
    next[len] = static_cast<uint32_t>(code);
  }
  out.sorted.reserve(used);
  for (int len = 1; len <= 15; ++len)
    for (size_t s = 0; s < n; ++s)
      if (lengths[s] == len) out.sorted.push_back(static_cast<uint16_t>(s));
  for (size_t s = 0; s < n; ++s) {
    uint32_t len = lengths[s];
    if (len == 0) continue;
    uint32_t code = next[len]++;
    // Codes longer than the table leave their slot at 0, which sends `decode` to the walk.
    if (len > out.table_bits) continue;
    uint32_t reversed = 0;
    // The reader delivers a code's first bit lowest, so the table is indexed by the reversed code.
    // Every index whose low `len` bits match gets the entry: in a 4-entry table the code 0 of
    // length 1 fills slots 0 and 2, and 10 becomes slot 1.
    for (uint32_t i = 0; i < len; ++i) reversed |= ((code >> i) & 1) << (len - 1 - i);
    for (uint32_t i = reversed; i < out.table.size(); i += 1u << len)
      out.table[i] = static_cast<uint32_t>(s) * 16 + len;
  }
  return nullptr;
}

// Reads one code over `n` symbols, either in the simple form, which names one or two symbols, or
// as a list of code lengths that is itself prefix-coded.
const char* read_prefix_code(BitReader& r, size_t n, PrefixCode& out) {
  std::vector<uint8_t> lengths(n, 0);
  if (r.read(1)) {
    uint32_t count = r.read(1) + 1;
    uint32_t s0 = r.read(r.read(1) ? 8 : 1);
    // An 8-bit symbol can exceed the smallest alphabet, the 40 distance symbols, so it is checked
    // before it indexes `lengths`.
    if (s0 >= n) return "webp: bad simple code";
    lengths[s0] = 1;
    if (count == 2) {
      uint32_t s1 = r.read(8);
      if (s1 >= n) return "webp: bad simple code";
      // If both symbols are equal only one length is set, and `build` makes a code that takes no
      // bits.
      lengths[s1] = 1;
    }
    return PrefixCode::build(lengths.data(), n, out);
  }
  static constexpr uint8_t kOrder[19] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6,
                                         7,  8,  9, 10, 11, 12, 13, 14, 15};
  uint8_t cl_lengths[19] = {};
  uint32_t num = 4 + r.read(4);
  // Lengths arrive in a fixed order, not by symbol; those not sent stay 0, meaning unused.
  for (uint32_t i = 0; i < num; ++i) cl_lengths[kOrder[i]] = static_cast<uint8_t>(r.read(3));
  PrefixCode cl;
  if (const char* e = PrefixCode::build(cl_lengths, 19, cl)) return e;
  // Limits how many length codes are read, not how many symbols they cover, since one repeat code
  // can cover up to 138. Symbols left when it runs out keep length 0.
  size_t max_symbol = n;
  if (r.read(1)) {
    uint32_t v = r.read(3);
    max_symbol = 2 + r.read(2 + 2 * v);
    if (max_symbol > n) return "webp: bad max_symbol";
  }
  // A repeat before any nonzero length repeats 8. Zeros do not change `prev`, so a later code 16
  // still repeats the last nonzero length.
  uint8_t prev = 8;
  for (size_t i = 0; i < n && max_symbol > 0; --max_symbol) {
    if (r.past_end()) return "webp: truncated";
    uint32_t sym = cl.decode(r);
    if (sym < 16) {
      lengths[i++] = static_cast<uint8_t>(sym);
      if (sym != 0) prev = static_cast<uint8_t>(sym);
      continue;
    }
    size_t repeat;
    uint8_t value = 0;
    if (sym == 16) {
      repeat = 3 + r.read(2);
      value = prev;
    } else if (sym == 17) {
      repeat = 3 + r.read(3);
    } else {
      repeat = 11 + r.read(7);
    }
    // A run must end within the alphabet; without this the fill would write past `lengths`.
    if (i + repeat > n) return "webp: code lengths overflow";
    std::fill_n(lengths.begin() + static_cast<std::ptrdiff_t>(i), repeat, value);
    i += repeat;
  }
  return PrefixCode::build(lengths.data(), n, out);
}

// The five codes an entropy-coded image uses together.
struct CodeGroup {
  PrefixCode codes[5];  // green, red, blue, alpha, distance
  // Set when red, blue and alpha each have a lone symbol. Those decodes would take no bits, so a
  // literal needs only its green symbol, and `packed` supplies the rest.
  bool literal_shortcut = false;
  uint32_t packed = 0;
};

const char* read_code_group(BitReader& r, uint32_t cache_size, CodeGroup& g) {
  // Green's alphabet holds 256 literals and 24 length prefixes, and grows by one symbol for each
  // colour cache slot.
  static constexpr size_t kSizes[5] = {280, 256, 256, 256, 40};
  for (int i = 0; i < 5; ++i)
    if (const char* e = read_prefix_code(r, kSizes[i] + (i == 0 ? cache_size : 0), g.codes[i]))
      return e;
  const PrefixCode &red = g.codes[1], &blue = g.codes[2], &alpha = g.codes[3];
  g.literal_shortcut = red.single && blue.single && alpha.single;
  g.packed = uint32_t(alpha.symbol) << 24 | uint32_t(red.symbol) << 16 | blue.symbol;
  return nullptr;
}

// Short distance codes name nearby pixels as {columns left, rows up}; a negative first value lies
// to the right. In an image 10 wide, code 4 is {-1, 1}, a distance of 10 - 1 = 9: the pixel above
// and one to the right.
constexpr int8_t kDistanceMap[120][2] = {
    {0, 1},  {1, 0},  {1, 1},  {-1, 1}, {0, 2},  {2, 0},  {1, 2},  {-1, 2}, {2, 1},  {-2, 1},
    {2, 2},  {-2, 2}, {0, 3},  {3, 0},  {1, 3},  {-1, 3}, {3, 1},  {-3, 1}, {2, 3},  {-2, 3},
    {3, 2},  {-3, 2}, {0, 4},  {4, 0},  {1, 4},  {-1, 4}, {4, 1},  {-4, 1}, {3, 3},  {-3, 3},
    {2, 4},  {-2, 4}, {4, 2},  {-4, 2}, {0, 5},  {3, 4},  {-3, 4}, {4, 3},  {-4, 3}, {5, 0},
    {1, 5},  {-1, 5}, {5, 1},  {-5, 1}, {2, 5},  {-2, 5}, {5, 2},  {-5, 2}, {4, 4},  {-4, 4},
    {3, 5},  {-3, 5}, {5, 3},  {-5, 3}, {0, 6},  {6, 0},  {1, 6},  {-1, 6}, {6, 1},  {-6, 1},
    {2, 6},  {-2, 6}, {6, 2},  {-6, 2}, {4, 5},  {-4, 5}, {5, 4},  {-5, 4}, {3, 6},  {-3, 6},
    {6, 3},  {-6, 3}, {0, 7},  {7, 0},  {1, 7},  {-1, 7}, {5, 5},  {-5, 5}, {7, 1},  {-7, 1},
    {4, 6},  {-4, 6}, {6, 4},  {-6, 4}, {2, 7},  {-2, 7}, {7, 2},  {-7, 2}, {3, 7},  {-3, 7},
    {7, 3},  {-7, 3}, {5, 6},  {-5, 6}, {6, 5},  {-6, 5}, {8, 0},  {4, 7},  {-4, 7}, {7, 4},
    {-7, 4}, {8, 1},  {8, 2},  {6, 6},  {-6, 6}, {8, 3},  {5, 7},  {-5, 7}, {7, 5},  {-7, 5},
    {8, 4},  {6, 7},  {-6, 7}, {7, 6},  {-7, 6}, {8, 5},  {7, 7},  {-7, 7}, {8, 6},  {8, 7}};

// Expands a length or distance prefix with its extra bits into a value from 1 up. For q = 7, e is
// 2, so the result is 12 plus two bits plus 1, which is 13 to 16.
uint32_t prefix_value(BitReader& r, uint32_t q) {
  if (q < 4) return q + 1;
  uint32_t e = (q - 2) >> 1;
  return ((2 + (q & 1)) << e) + r.read(e) + 1;
}

// Keeps the top `cache_bits` bits of the product. `cache_bits` must not be 0, since a shift by 32
// is undefined.
inline uint32_t cache_index(uint32_t colour, uint32_t cache_bits) {
  return (0x1E35A7BDu * colour) >> (32 - cache_bits);
}

// Reads one entropy-coded image of w x h pixels. Only the main image has the flag for several code
// groups, which also keeps the recursion one level deep.
base::Result<base::OverwriteVector<uint32_t>> decode_entropy_image(BitReader& r, uint32_t w, uint32_t h,
                                                                   bool main_image) {
  auto size = check_dimensions(w, h);
  if (!size) return base::fail(size.error());
  uint32_t cache_bits = 0;
  if (r.read(1)) {
    cache_bits = r.read(4);
    if (cache_bits == 0 || cache_bits > 11) return base::fail("webp: bad color cache size");
  }
  uint32_t cache_size = cache_bits ? 1u << cache_bits : 0;
  uint32_t meta_bits = 0, meta_width = 0, groups = 1;
  base::OverwriteVector<uint32_t> entropy;
  if (main_image && r.read(1)) {
    meta_bits = r.read(3) + 2;
    // Rounds up so that partial blocks at the edges have an entry: w = 17 with 4-pixel blocks
    // gives (17 + 3) >> 2 = 5.
    meta_width = (w + (1u << meta_bits) - 1) >> meta_bits;
    uint32_t meta_height = (h + (1u << meta_bits) - 1) >> meta_bits;
    auto sub = decode_entropy_image(r, meta_width, meta_height, false);
    if (!sub) return base::fail(sub.error());
    entropy = std::move(*sub);
    for (uint32_t& p : entropy) {
      // The group number sits in the red and green channels. The highest one sets how many groups
      // must be read, used or not.
      p = (p >> 8) & 0xFFFF;
      groups = std::max(groups, p + 1);
    }
  }
  uint64_t left = r.pos < r.size ? r.size - r.pos : 0;
  // A group takes at least 20 bits, five codes of 4 bits each in their shortest simple form.
  // Checking this first keeps a short input from causing the allocation of up to 65536 groups; the
  // 64 is slack.
  if (20 * uint64_t(groups) > left * 8 + r.count + 64) return base::fail("webp: too many prefix groups");
  std::vector<CodeGroup> codes(groups);
  for (CodeGroup& g : codes) {
    if (const char* e = read_code_group(r, cache_size, g)) return base::fail(e);
    if (r.past_end()) return base::fail("webp: truncated");
  }
  base::OverwriteVector<uint32_t> pixels(*size);
  std::vector<uint32_t> cache(cache_size, 0);
  const size_t total = *size;
  // Colour cache insertion is deferred until a lookup needs it, so images without lookups never
  // pay for the hashing.
  size_t p = 0, cached = 0;  // pixels before `cached` are in the colour cache
  uint32_t x = 0, y = 0;
  const CodeGroup* g = &codes[0];
  auto select_group = [&]() {
    if (meta_bits) g = &codes[entropy[size_t(y >> meta_bits) * meta_width + (x >> meta_bits)]];
  };
  // Inserts in pixel order, so where two colours share a slot the later one stays, as if each had
  // been inserted when decoded.
  auto fill_cache = [&]() {
    for (; cached < p; ++cached) cache[cache_index(pixels[cached], cache_bits)] = pixels[cached];
  };
  select_group();
  while (p < total) {
    // Inside a block the group cannot change, so it is looked up again only at a block's left
    // edge, which includes the start of each row.
    if (meta_bits && (x & ((1u << meta_bits) - 1)) == 0) select_group();
    // Tested for every symbol, because the decoders themselves report no errors.
    if (r.past_end()) return base::fail("webp: truncated");
    uint32_t s = g->codes[0].decode(r);
    if (s < 256) {
      uint32_t argb;
      if (g->literal_shortcut) {
        // `packed` leaves the green byte at 0, so the literal can simply be merged in.
        argb = g->packed | s << 8;
      } else {
        uint32_t red = g->codes[1].decode(r);
        uint32_t blue = g->codes[2].decode(r);
        uint32_t alpha = g->codes[3].decode(r);
        argb = alpha << 24 | red << 16 | s << 8 | blue;
      }
      pixels[p++] = argb;
      if (++x == w) {
        x = 0;
        ++y;
      }
    } else if (s < 280) {
      uint32_t length = prefix_value(r, s - 256);
      uint32_t dist_code = prefix_value(r, g->codes[4].decode(r));
      int64_t dist;
      if (dist_code <= 120) {
        dist = kDistanceMap[dist_code - 1][0] + int64_t(kDistanceMap[dist_code - 1][1]) * w;
        // On narrow images an offset to the right can reach or pass the current pixel: {-2, 1} at
        // w = 1 gives -1, which becomes 1.
        if (dist < 1) dist = 1;
      } else {
        dist = dist_code - 120;
      }
      // The source must start inside the decoded pixels and the copy must end inside the image.
      // Both are checked before any pointer is formed.
      if (uint64_t(dist) > p || p + length > total) return base::fail("webp: bad backward reference");
      uint32_t* dst = pixels.data() + p;
      const uint32_t* src = dst - dist;
      if (uint64_t(dist) >= length) {
        std::memcpy(dst, src, length * sizeof(uint32_t));
      } else {
        // Source and destination overlap, so the copy must go forward one pixel at a time:
        // distance 1 repeats the previous pixel `length` times.
        for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
      }
      p += length;
      x += length;
      // A copy may run over several rows.
      while (x >= w) {
        x -= w;
        ++y;
      }
      // A copy can end in the middle of another block, where the edge test at the top of the loop
      // would not fire. At the end of the image there is no block to look up, hence the condition.
      if (p < total) select_group();
    } else {
      uint32_t index = s - 280;
      // With no colour cache `cache_size` is 0, so this also keeps `cache_index` from running with
      // zero bits.
      if (index >= cache_size) return base::fail("webp: bad color cache index");
      // Pixels decoded since the last lookup must go in first, or the slot could hold a stale
      // colour.
      fill_cache();
      pixels[p++] = cache[index];
      if (++x == w) {
        x = 0;
        ++y;
      }
    }
  }
  return pixels;
}

// ---------------------------------------------------------------------------
// Transforms

struct Transform {
  // `bits` is the log2 of the block side, or for colour indexing of the pixels packed into one.
  // `width` is the image width on the output side of the transform.
  uint32_t kind = 0, bits = 0, width = 0;
  base::OverwriteVector<uint32_t> data;
};

// Adds each channel modulo 256. Working on alternate channels leaves gaps that catch the carries,
// which the masks then drop.
inline uint32_t add_pixels(uint32_t a, uint32_t b) {
  uint32_t ag = (a & 0xFF00FF00u) + (b & 0xFF00FF00u);
  uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
  return (ag & 0xFF00FF00u) | (rb & 0x00FF00FFu);
}

// Averages each channel, rounding down, without a wider type: 5 and 8 give (13 & 0xFE) >> 1 = 6
// plus 5 & 8 = 0, so 6. The mask stops a channel's low bit from shifting into its neighbour.
inline uint32_t average2(uint32_t a, uint32_t b) {
  return (((a ^ b) & 0xFEFEFEFEu) >> 1) + (a & b);
}

inline int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// Picks whichever of L and T is nearer to L + T - TL, summed over the four channels. The distance
// to L reduces to |T - TL|, which is why `pl` is computed from T. Ties go to T.
uint32_t select(uint32_t L, uint32_t T, uint32_t TL) {
  int pl = 0, pt = 0;
  for (int s = 0; s < 32; s += 8) {
    pl += std::abs(channel(T, s) - channel(TL, s));
    pt += std::abs(channel(L, s) - channel(TL, s));
  }
  return pl < pt ? L : T;
}

uint32_t clamp_add_subtract_full(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8)
    out |= uint32_t(std::clamp(channel(a, s) + channel(b, s) - channel(c, s), 0, 255)) << s;
  return out;
}

uint32_t clamp_add_subtract_half(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    int ca = channel(a, s);
    // The division rounds toward zero, so it must not become a shift: a difference of -3 adds -1,
    // where a shift would add -2.
    out |= uint32_t(std::clamp(ca + (ca - channel(b, s)) / 2, 0, 255)) << s;
  }
  return out;
}

uint32_t predict(uint32_t mode, uint32_t L, uint32_t T, uint32_t TR, uint32_t TL) {
  switch (mode) {
    case 1: return L;
    case 2: return T;
    case 3: return TR;
    case 4: return TL;
    case 5: return average2(average2(L, TR), T);
    case 6: return average2(L, TL);
    case 7: return average2(L, T);
    case 8: return average2(TL, T);
    case 9: return average2(T, TR);
    case 10: return average2(average2(L, TL), average2(T, TR));
    case 11: return select(L, T, TL);
    case 12: return clamp_add_subtract_full(L, T, TL);
    case 13: return clamp_add_subtract_half(average2(L, T), TL);
    default: return 0xFF000000u;
  }
}

// Works in place from top left to bottom right, since predictions use finished pixels. The first
// pixel is predicted as opaque black, the rest of the first row from the left and the first column
// from above, without looking at the mode.
void undo_predictor(const Transform& t, uint32_t* px, uint32_t h) {
  uint32_t w = t.width;
  uint32_t block_width = (w + (1u << t.bits) - 1) >> t.bits;
  px[0] = add_pixels(px[0], 0xFF000000u);
  for (uint32_t x = 1; x < w; ++x) px[x] = add_pixels(px[x], px[x - 1]);
  for (uint32_t y = 1; y < h; ++y) {
    uint32_t* row = px + size_t(y) * w;
    const uint32_t* up = row - w;
    const uint32_t* modes = t.data.data() + size_t(y >> t.bits) * block_width;
    row[0] = add_pixels(row[0], up[0]);
    for (uint32_t x = 1; x < w; ++x) {
      uint32_t mode = (modes[x >> t.bits] >> 8) & 15;
      // For the last pixel of a row, `up[x + 1]` is the first pixel of the current row, which is
      // already restored. It lies within the buffer.
      row[x] = add_pixels(row[x], predict(mode, row[x - 1], up[x], up[x + 1], up[x - 1]));
    }
  }
}

// Both bytes are taken as signed and the product is scaled by 1/32: 0xE0 and 0x10 are -32 and 16,
// giving -512 >> 5 = -16.
inline int delta(uint32_t t, uint32_t c) {
  return (static_cast<int8_t>(t) * static_cast<int8_t>(c)) >> 5;
}

void undo_colour_transform(const Transform& t, uint32_t* px, uint32_t h) {
  uint32_t w = t.width;
  uint32_t block_width = (w + (1u << t.bits) - 1) >> t.bits;
  for (uint32_t y = 0; y < h; ++y) {
    uint32_t* row = px + size_t(y) * w;
    const uint32_t* elements = t.data.data() + size_t(y >> t.bits) * block_width;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t e = elements[x >> t.bits];
      uint32_t g2r = e & 0xFF, g2b = (e >> 8) & 0xFF, r2b = (e >> 16) & 0xFF;
      uint32_t p = row[x];
      uint32_t green = (p >> 8) & 0xFF;
      uint32_t red = ((p >> 16) + delta(g2r, green)) & 0xFF;
      // Blue depends on the restored red, not the stored one, so red must be computed first.
      uint32_t blue = (p + delta(g2b, green) + delta(r2b, red)) & 0xFF;
      row[x] = (p & 0xFF00FF00u) | red << 16 | blue;
    }
  }
}

void undo_subtract_green(uint32_t* px, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t green = (px[i] >> 8) & 0xFF;
    uint32_t rb = ((px[i] & 0x00FF00FFu) + (green << 16 | green)) & 0x00FF00FFu;
    px[i] = (px[i] & 0xFF00FF00u) | rb;
  }
}

base::OverwriteVector<uint32_t> undo_colour_indexing(const Transform& t,
                                                     const base::OverwriteVector<uint32_t>& in, uint32_t h) {
  // Padding the palette to 256 entries makes an index beyond the table yield transparent black
  // instead of reading out of bounds.
  std::array<uint32_t, 256> palette{};
  std::copy(t.data.begin(), t.data.end(), palette.begin());
  uint32_t w = t.width;
  base::OverwriteVector<uint32_t> out(size_t(w) * h);
  if (t.bits == 0) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = palette[(in[i] >> 8) & 0xFF];
    return out;
  }
  // Several indexes share one green byte, lowest bits first. With bits = 2 there are four 2-bit
  // indexes per pixel, so x = 5 reads packed pixel 1, shifted right by 2.
  uint32_t per = 1u << t.bits, n = 8 >> t.bits, mask = (1u << n) - 1;
  uint32_t packed_width = (w + per - 1) >> t.bits;
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t* src = in.data() + size_t(y) * packed_width;
    uint32_t* dst = out.data() + size_t(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t g = (src[x >> t.bits] >> 8) & 0xFF;
      dst[x] = palette[(g >> (n * (x & (per - 1)))) & mask];
    }
  }
  return out;
}

}  // namespace

base::Result<base::OverwriteVector<uint32_t>> decode_image_stream(std::span<const uint8_t> bytes, uint32_t w,
                                                                  uint32_t h) {
  auto size = check_dimensions(w, h);
  if (!size) return base::fail(size.error());
  BitReader r(bytes);
  std::vector<Transform> transforms;
  uint32_t width = w;
  bool seen[4] = {};
  while (r.read(1)) {
    Transform t;
    t.kind = r.read(2);
    // Each kind may occur once, which also bounds the loop to four transforms.
    if (seen[t.kind]) return base::fail("webp: repeated transform");
    seen[t.kind] = true;
    t.width = width;
    if (t.kind == 0 || t.kind == 1) {
      t.bits = r.read(3) + 2;
      uint32_t side = 1u << t.bits;
      auto data = decode_entropy_image(r, (width + side - 1) >> t.bits, (h + side - 1) >> t.bits, false);
      if (!data) return base::fail(data.error());
      t.data = std::move(*data);
    } else if (t.kind == 3) {
      uint32_t table_size = r.read(8) + 1;
      auto data = decode_entropy_image(r, table_size, 1, false);
      if (!data) return base::fail(data.error());
      t.data = std::move(*data);
      // Palette entries are stored as differences from the entry before, so they are summed up
      // before use.
      for (size_t i = 1; i < t.data.size(); ++i) t.data[i] = add_pixels(t.data[i], t.data[i - 1]);
      t.bits = table_size <= 2 ? 3 : table_size <= 4 ? 2 : table_size <= 16 ? 1 : 0;
      // From here on the stream describes the packed image: later transforms and the main image
      // use this smaller width. A width of 10 with a palette of 4 becomes (10 + 3) >> 2 = 3.
      width = (width + (1u << t.bits) - 1) >> t.bits;
    }
    transforms.push_back(std::move(t));
  }
  auto main = decode_entropy_image(r, width, h, true);
  if (!main) return base::fail(main.error());
  base::OverwriteVector<uint32_t> px = std::move(*main);
  // The transform read last is undone first. This order also makes the pixel buffer match each
  // transform's `width`, since undoing colour indexing replaces it with a wider one.
  for (auto it = transforms.rbegin(); it != transforms.rend(); ++it) {
    switch (it->kind) {
      case 0: undo_predictor(*it, px.data(), h); break;
      case 1: undo_colour_transform(*it, px.data(), h); break;
      case 2: undo_subtract_green(px.data(), px.size()); break;
      default: px = undo_colour_indexing(*it, px, h); break;
    }
  }
  return px;
}

base::Result<Image> decode_lossless(std::span<const uint8_t> bytes, OutputRoom* room) {
  if (bytes.size() < 5 || bytes[0] != 0x2F) return base::fail("webp: bad VP8L header");
  uint32_t header = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | uint32_t(bytes[4]) << 24;
  if (header >> 29 != 0) return base::fail("webp: bad VP8L version");
  // Both sides are stored minus one in 14 bits, so they range from 1 to 16384. The bit above them
  // is not used here.
  uint32_t w = (header & 0x3FFF) + 1, h = ((header >> 14) & 0x3FFF) + 1;
  if (uint64_t(w) * h > max_image_pixels) return base::fail("image too large");
  // The claim comes before decoding and covers the output's 4 bytes per pixel.
  if (room && !room->take(uint64_t(w) * h * 4)) return base::fail("image too large");
  auto px = decode_image_stream(bytes.subspan(5), w, h);
  if (!px) return base::fail(px.error());
  Image img;
  img.width = w;
  img.height = h;
  img.pixels = std::move(*px);
  // Predictors and the palette work on straight colours, so premultiplying has to wait until every
  // transform is undone.
  for (uint32_t& p : img.pixels) p = premultiply_argb(p);
  return img;
}

}  // namespace image::webp
