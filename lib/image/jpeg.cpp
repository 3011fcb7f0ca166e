// JPEG decoding: the marker walk, frame and scan set-up, Huffman entropy
// decoding of sequential and progressive scans, the inverse DCT, upsampling
// and colour conversion.
#include "image/jpeg.h"

#include "base/cpu.h"
#include "base/huge_pages.h"
#include "base/num.h"
#include "base/overwrite_vector.h"
#include "image/chroma_upsample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace image::jpeg {

// Natural (row-major) index of the k-th coefficient in zigzag order. The 16
// extra entries let a run that overshoots position 63 land on coefficient 63.
constexpr std::array<uint8_t, 80> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Where a block's nonzero coefficients can lie, as 4 × r + c: the rows
// from 2^r on and the columns from 2^c on hold only zeros (r and c from 0 to
// 3). The transform leaves out what those zeros would add.
constexpr int extent_class(int n) { return n <= 1 ? 0 : n <= 2 ? 1 : n <= 4 ? 2 : 3; }
constexpr int kWholeBlock = 15;

// kZigzagExtent[k]: the extent of the zigzag positions below k.
constexpr std::array<uint8_t, 65> kZigzagExtent = [] {
  std::array<uint8_t, 65> e{};
  int rows = 0, cols = 0;
  for (int k = 1; k <= 64; ++k) {
    rows = std::max(rows, kZigzag[k - 1] / 8 + 1);
    cols = std::max(cols, kZigzag[k - 1] % 8 + 1);
    e[k] = static_cast<uint8_t>(4 * extent_class(rows) + extent_class(cols));
  }
  return e;
}();

// The inverse DCT of a block with at least one AC coefficient (any block
// gives the right samples; a DC-only one is merely faster through fill_block),
// from a table of values divided by 8 whose products with the coefficients
// are exact in 32 bits, or from a table of any 32-bit values.
void idct_scaled(const int16_t* coefficients, const float* scaled, int extent, uint8_t* destination,
                 size_t stride);
void idct_wide(const int16_t* coefficients, const uint32_t* table, uint8_t* destination, size_t stride);

namespace {
thread_local bool avx2_allowed = true;
}  // namespace

inline bool use_avx2() { return avx2_allowed && base::have_avx2(); }

void allow_avx2(bool allowed) { avx2_allowed = allowed; }

// Codes of up to this many bits decode with one table lookup.
constexpr uint32_t kLookupBits = 11;
constexpr uint32_t kLookupSize = 1u << kLookupBits;

// Entries of HuffmanTable::fast. Bits 0 to 5 hold how many bits the entry
// consumes, bits 8 to 11 the run, bits 16 to 31 the value (signed).
// - a whole coefficient (AC table) or DC difference (DC table) whose code and
//   magnitude bits both lie in the kLookupBits looked at: no flag; an AC
//   zero run of 16 is the run 15 followed by a coefficient of 0;
// - kEndOfBand: an end-of-band code of an AC table (the run in bits 8-11);
// - kMagnitude: a code whose magnitude bits reach past the kLookupBits: the
//   shift is the code length alone and bits 12 to 16 hold the magnitude size;
// - kEndOfBand | kMagnitude: no code of up to kLookupBits bits starts here.
constexpr int32_t kEndOfBand = 0x40, kMagnitude = 0x80, kLongCode = kEndOfBand | kMagnitude;

struct HuffmanTable {
  uint16_t lookup[kLookupSize] = {};  // (length << 8) | symbol for codes of up to kLookupBits
  int32_t fast[kLookupSize] = {};     // see kEndOfBand
  int32_t maxcode[18] = {};
  int32_t valptr[17] = {};
  int32_t mincode[17] = {};
  uint8_t symbols[256] = {};
};

struct Component {
  uint8_t id = 0;
  int h = 1, v = 1;
  int quant_selector = 0;
  size_t blocks_across = 0, blocks_down = 0;
  size_t width = 0, height = 0;  // in samples
  base::OverwriteVector<int16_t> coefficients;  // progressive frames
  // Progressive frames: for each block, the zigzag positions of the AC
  // coefficients scans have written. A coefficient outside it is 0.
  std::vector<uint64_t> ac_written;
  std::vector<uint64_t> ac_written_in_row;  // the union over each block row
  // Row stride blocks_across × 8. Sequential frames: left as allocated until
  // the first scan of the component has written it (see fill_unwritten);
  // progressive frames: made from the coefficients at the end.
  std::unique_ptr<uint8_t[]> samples;
  bool samples_ready = false;
  size_t blocks_written = 0;  // by the scan under way
  int dc_table = 0, ac_table = 0;
  uint32_t quant[64] = {};
  bool bound = false;
  // The bound table (ones before one is bound) divided by 8, for idct_scaled;
  // `wide` when a value exceeds 15 bits and idct_wide must be used instead.
  float scaled[64] = {0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f,
                      0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f,
                      0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f,
                      0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f,
                      0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f,
                      0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f,
                      0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f,
                      0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f};
  bool wide = false;
  int32_t pred = 0;
};

struct Frame {
  std::vector<Component> components;
  uint64_t width = 0, height = 0;
  int hmax = 1, vmax = 1;
  size_t mcus_across = 0, mcus_down = 0;
  bool progressive = false;
};

// Most-significant-bit-first reader over a scan's entropy-coded bytes. It
// never passes a marker: from a marker on, and past the end, it supplies zero
// bytes and counts them.
struct BitReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  uint64_t buffer = 0;  // the high `count` bits are valid, the highest is next; the rest are zero
  uint32_t count = 0;
  uint64_t zero_fill = 0;
  bool marker = false;

  void refill() {
    if (!marker && size - position >= 8) {
      uint64_t word;
      std::memcpy(&word, data + position, 8);
      // A 0xFF byte is a zero byte of the complement.
      uint64_t inv = ~word;
      bool has_ff = ((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) != 0;
      uint32_t n = std::min<uint32_t>((64 - count) / 8, 7);
      if (!has_ff && n > 0) {
        uint64_t be = __builtin_bswap64(word);
        buffer |= (be >> (64 - 8 * n) << (64 - 8 * n)) >> count;
        count += 8 * n;
        position += n;
        return;
      }
    }
    for (uint32_t i = (64 - count) / 8; i > 0; --i) append_byte();
  }

  void append_byte() {
    uint32_t b = 0;
    if (marker || position >= size) {
      ++zero_fill;
    } else if (data[position] != 0xFF) {
      b = data[position++];
    } else if (position + 1 < size && data[position + 1] == 0x00) {
      b = 0xFF;
      position += 2;
    } else {
      marker = true;
      ++zero_fill;
    }
    buffer |= uint64_t(b) << (56 - count);
    count += 8;
  }

  // The next n bits (1 to 32) without using them.
  uint32_t peek(uint32_t n) const { return static_cast<uint32_t>(buffer >> (64 - n)); }

  void skip(uint32_t n) {
    buffer <<= n;
    count -= n;
  }

  // Reads s bits (0 to 16), refilling first when fewer are held.
  uint32_t receive(uint32_t s) {
    if (s == 0) return 0;
    if (count < s) refill();
    uint32_t v = peek(s);
    skip(s);
    return v;
  }
};

namespace {

int32_t extend(uint32_t v, uint32_t s) {
  if (s == 0) return 0;
  return v < (1u << (s - 1)) ? static_cast<int32_t>(v) + 1 - (1 << s) : static_cast<int32_t>(v);
}

// Returns the next symbol, or -1 when no code matches.
inline int decode_symbol(BitReader& r, const HuffmanTable& t) {
  if (r.count <= 15) r.refill();
  uint32_t e = t.lookup[r.peek(kLookupBits)];
  if (e != 0) {
    r.skip(e >> 8);
    return static_cast<int>(e & 255);
  }
  for (uint32_t len = kLookupBits + 1; len <= 16; ++len) {
    int32_t c = static_cast<int32_t>(r.peek(len));
    if (c <= t.maxcode[len]) {
      r.skip(len);
      return t.symbols[(t.valptr[len] + c - t.mincode[len]) & 255];
    }
  }
  return -1;
}

// Builds the table whose counts start at `counts` (16 bytes) followed by its
// symbols; `ac` tells an AC table from a DC one for the fast entries.
const char* build_huffman(const uint8_t* counts, size_t n, bool ac, HuffmanTable& t) {
  std::memcpy(t.symbols, counts + 16, n);
  int32_t code = 0, k = 0;
  for (int len = 1; len <= 16; ++len) {
    int count = counts[len - 1];
    t.valptr[len] = k;
    t.mincode[len] = code;
    if (code + count > (1 << len)) return "jpeg: bad Huffman code lengths";
    for (int i = 0; i < count; ++i, ++k, ++code) {
      if (len > static_cast<int>(kLookupBits)) continue;
      int first = code << (kLookupBits - len);
      uint16_t entry = static_cast<uint16_t>(len << 8 | t.symbols[k]);
      for (int j = 0; j < (1 << (kLookupBits - len)); ++j) t.lookup[first + j] = entry;
    }
    t.maxcode[len] = count > 0 ? code - 1 : -1;
    code <<= 1;
  }
  t.maxcode[17] = 2147483647;
  for (uint32_t i = 0; i < kLookupSize; ++i) {
    uint32_t e = t.lookup[i];
    if (e == 0) {
      t.fast[i] = kLongCode;
      continue;
    }
    uint32_t len = e >> 8, symbol = e & 255;
    uint32_t s = ac ? symbol & 15 : std::min(symbol, 16u), run = ac ? symbol >> 4 : 0;
    if (ac && s == 0) {
      t.fast[i] = run == 15 ? static_cast<int32_t>(15 << 8 | len) : static_cast<int32_t>(kEndOfBand | run << 8 | len);
    } else if (len + s > kLookupBits) {
      t.fast[i] = static_cast<int32_t>(kMagnitude | s << 12 | run << 8 | len);
    } else {
      uint32_t m = s == 0 ? 0 : ((i << len) & (kLookupSize - 1)) >> (kLookupBits - s);
      int32_t value = extend(m, s);
      t.fast[i] = static_cast<int32_t>(static_cast<uint32_t>(value) << 16 | run << 8 | (len + s));
    }
  }
  return nullptr;
}

enum class ScanMode { sequential, dc_first, dc_refine, ac_first, ac_refine };

struct Scan {
  ScanMode mode = ScanMode::sequential;
  int ss = 0, se = 63, ah = 0, al = 0;
  uint32_t eob_run = 0;
  const HuffmanTable* dc[4] = {};
  const HuffmanTable* ac[4] = {};
};

inline uint8_t out_sample(float x) {
  float v = std::fmin(std::fmax(x * 0.125f + 128.5f, 0.0f), 255.0f);
  return static_cast<uint8_t>(base::saturating_cast<int32_t>(v));
}

inline float dequantise(int16_t coefficient, uint32_t q) {
  return static_cast<float>(
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(coefficient)) * q));
}

bool ac_all_zero(const int16_t* c) {
  uint64_t acc = 0;
  for (int i = 0; i < 64; i += 4) {
    uint64_t w;
    std::memcpy(&w, c + i, 8);
    acc |= i == 0 ? (w & ~0xFFFFull) : w;
  }
  return acc == 0;
}

// Writes 8 rows of 8 samples v.
inline void fill_block(uint8_t v, uint8_t* destination, size_t stride) {
  for (int y = 0; y < 8; ++y) std::memset(destination + y * stride, v, 8);
}

// The samples of a block whose AC coefficients are all 0.
inline void write_dc_block(const Component& c, int16_t dc, uint8_t* destination, size_t stride) {
  fill_block(out_sample(dequantise(dc, c.bound ? c.quant[0] : 1)), destination, stride);
}

// The extent of a block's nonzero coefficients (see extent_class).
int block_extent(const int16_t* coefficients) {
  uint32_t rows = 0, columns = 0;  // bit i set: row or column i holds a nonzero coefficient
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i any = zero;
  for (int y = 0; y < 8; ++y) {
    __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * y));
    any = _mm_or_si128(any, row);
    rows |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(row, zero)) != 0xFFFF) << y;
  }
  columns = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(any, zero), zero))) & 0xFF;
#else
  for (int i = 0; i < 64; ++i)
    if (coefficients[i] != 0) rows |= 1u << (i / 8), columns |= 1u << (i % 8);
#endif
  return 4 * extent_class(std::bit_width(rows)) + extent_class(std::bit_width(columns));
}

inline void transform_block(const Component& c, const int16_t* coefficients, int extent, uint8_t* destination,
                            size_t stride) {
  if (c.wide)
    idct_wide(coefficients, c.quant, destination, stride);
  else
    idct_scaled(coefficients, c.scaled, extent, destination, stride);
}

// Inverse-transforms a block with the component's table (ones if none is bound).
void write_block(const Component& c, const int16_t* coefficients, uint8_t* destination,
                 size_t stride) {
  if (ac_all_zero(coefficients))
    write_dc_block(c, coefficients[0], destination, stride);
  else
    transform_block(c, coefficients, block_extent(coefficients), destination, stride);
}

// A reader's bit buffer held in locals while a block is decoded, so that it
// stays in registers; the reader itself is brought up to date around refills
// and symbol searches and by save() at the end. Reads refill exactly where
// the reader's own would.
struct LocalBits {
  BitReader& r;
  uint64_t buffer;
  uint32_t count;

  explicit LocalBits(BitReader& reader) : r(reader), buffer(reader.buffer), count(reader.count) {}
  void save() { r.buffer = buffer, r.count = count; }
  void load() { buffer = r.buffer, count = r.count; }
  void refill() {
    save();
    r.refill();
    load();
  }
  uint32_t peek(uint32_t n) const { return static_cast<uint32_t>(buffer >> (64 - n)); }
  void skip(uint32_t n) {
    buffer <<= n;
    count -= n;
  }
  uint32_t receive(uint32_t s) {
    if (s == 0) return 0;
    if (count < s) refill();
    uint32_t v = peek(s);
    skip(s);
    return v;
  }
  // One bit, refilling only when none is held.
  uint32_t bit() {
    if (count == 0) refill();
    uint32_t v = static_cast<uint32_t>(buffer >> 63);
    skip(1);
    return v;
  }
  int symbol(const HuffmanTable& t) {
    save();
    int v = decode_symbol(r, t);
    load();
    return v;
  }
};

// The next DC difference: a symbol of the DC table and its magnitude bits.
// False for a bad code.
[[gnu::always_inline]] inline bool dc_difference(LocalBits& b, const HuffmanTable& t, int32_t& difference) {
  if (b.count <= 15) b.refill();
  int32_t f = t.fast[b.peek(kLookupBits)];
  if ((f & kLongCode) == 0) {
    b.skip(f & 63);
    difference = f >> 16;
    return true;
  }
  uint32_t s;
  if ((f & kLongCode) == kMagnitude) {
    b.skip(f & 63);
    s = (f >> 12) & 31;
  } else {
    int symbol = b.symbol(t);
    if (symbol < 0) return false;
    s = std::min(symbol, 16);
  }
  difference = extend(b.receive(s), s);
  return true;
}

// Eight plain stores: written as a loop (or a memset), the compiler makes a
// string instruction of it, several times slower at this size.
inline void zero_block(int16_t* block) {
#if defined(__SSE2__)
  const __m128i z = _mm_setzero_si128();
  auto* b = reinterpret_cast<__m128i*>(block);
  _mm_store_si128(b, z), _mm_store_si128(b + 1, z), _mm_store_si128(b + 2, z), _mm_store_si128(b + 3, z);
  _mm_store_si128(b + 4, z), _mm_store_si128(b + 5, z), _mm_store_si128(b + 6, z), _mm_store_si128(b + 7, z);
#else
  std::memset(block, 0, 64 * sizeof *block);
#endif
}

const char* decode_sequential(Scan& scan, BitReader& r, Component& c, size_t row, size_t col) {
  alignas(16) int16_t block[64];
  zero_block(block);
  const HuffmanTable& dc = *scan.dc[c.dc_table];
  const HuffmanTable& ac = *scan.ac[c.ac_table];
  LocalBits b(r);
  int32_t difference;
  if (!dc_difference(b, dc, difference)) return "jpeg: bad Huffman code";
  c.pred = static_cast<int32_t>(static_cast<uint32_t>(c.pred) + static_cast<uint32_t>(difference));
  block[0] = static_cast<int16_t>(c.pred);
  uint32_t k = 1;
  while (k < 64) {
    if (b.count < 16) b.refill();
    int32_t f = ac.fast[b.peek(kLookupBits)];
    if ((f & kLongCode) == 0) {
      // A whole coefficient; a run past position 63 lands on 63.
      b.skip(f & 63);
      k += (f >> 8) & 15;
      block[kZigzag[k]] = static_cast<int16_t>(f >> 16);
      ++k;
      continue;
    }
    uint32_t run, size;
    if ((f & kLongCode) == kEndOfBand) {
      b.skip(f & 63);
      break;
    }
    if ((f & kLongCode) == kMagnitude) {
      b.skip(f & 63);
      run = (f >> 8) & 15, size = (f >> 12) & 31;
    } else {
      int symbol = b.symbol(ac);
      if (symbol < 0) return "jpeg: bad Huffman code";
      run = symbol >> 4, size = symbol & 15;
      if (size == 0) {
        if (run != 15) break;
        k += 16;
        continue;
      }
    }
    if (k + run > 63) return "jpeg: AC index out of range";
    k += run;
    block[kZigzag[k]] = static_cast<int16_t>(extend(b.receive(size), size));
    ++k;
  }
  b.save();
  size_t stride = c.blocks_across * 8;
  uint8_t* destination = c.samples.get() + row * 8 * stride + col * 8;
  if (k == 1)  // the first AC symbol ended the block
    write_dc_block(c, block[0], destination, stride);
  else  // coefficients lie at zigzag positions below k (up to 80 after a long run)
    transform_block(c, block, kZigzagExtent[std::min<uint32_t>(k, 64)], destination, stride);
  ++c.blocks_written;
  return nullptr;
}

// Refining a coefficient: one bit; when it is 1 and the coefficient lacks
// the bit p1, the coefficient moves p1 away from zero.
// Without branches: the bits are as good as random.
inline void refine(LocalBits& b, int16_t& coefficient, int p1, int m1) {
  int c = coefficient;
  int apply = static_cast<int>(b.bit()) & static_cast<int>((c & p1) == 0);
  coefficient = static_cast<int16_t>(c + ((c >= 0 ? p1 : m1) & -apply));
}

// kZigzagBits[j][m]: the zigzag positions of the natural indexes 8j + i for
// the bits i set in m, as a mask.
struct ZigzagBits {
  uint64_t of[8][256];
};

constexpr ZigzagBits make_zigzag_bits() {
  ZigzagBits z{};
  int position[64] = {};
  for (int k = 0; k < 64; ++k) position[kZigzag[k]] = k;
  for (int j = 0; j < 8; ++j)
    for (int m = 0; m < 256; ++m)
      for (int i = 0; i < 8; ++i)
        if ((m >> i) & 1) z.of[j][m] |= uint64_t(1) << position[8 * j + i];
  return z;
}

constexpr ZigzagBits kZigzagBits = make_zigzag_bits();

// Bit k set when coefficient zz[k] of the block is not 0.
inline uint64_t nonzero_in_zigzag(const int16_t* coef) {
  uint64_t zero = 0;  // natural order
#if defined(__SSE2__)
  const __m128i z = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 16 * i)), z);
    __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 16 * i + 8)), z);
    zero |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)))) << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) zero |= uint64_t(coef[i] == 0) << i;
#endif
  uint64_t nonzero = ~zero, out = 0;
  for (int j = 0; j < 8; ++j) out |= kZigzagBits.of[j][(nonzero >> (8 * j)) & 255];
  return out;
}

// Positions k and above (k at most 63).
inline uint64_t from(int k) { return ~uint64_t(0) << k; }

// The (n + 1)-th lowest set bit of `bits` alone (n below 64), or 0 when it has
// n or fewer. One bit deposit where the processor has a fast one; a loop
// whose trip count the branch predictor cannot know otherwise.
inline uint64_t nth_set_bit(uint64_t bits, int n) {
#if defined(__x86_64__)
  if (base::have_fast_pdep()) {
    uint64_t one = uint64_t(1) << n, out;
    asm("pdep %2, %1, %0" : "=r"(out) : "r"(one), "rm"(bits));
    return out;
  }
#endif
  for (; n > 0 && bits != 0; --n) bits &= bits - 1;
  return bits & (~bits + 1);
}

// An AC refinement block. The walks over the band use a mask of the
// coefficients that are not 0, taken on entry: placing a value only makes a
// coefficient below the walk's position nonzero, and refining never makes one
// zero, so the mask stays right for every position still ahead.
const char* decode_ac_refine(Scan& scan, BitReader& r, const HuffmanTable& ac, int16_t* coef, uint64_t& written) {
  LocalBits b(r);
  int p1 = 1 << scan.al, m1 = -(1 << scan.al);
  const uint64_t band = from(scan.ss) & (scan.se == 63 ? ~uint64_t(0) : (uint64_t(1) << (scan.se + 1)) - 1);
  const uint64_t nonzero = nonzero_in_zigzag(coef) & band;
  auto refine_all = [&](uint64_t positions) {
    for (; positions != 0; positions &= positions - 1) refine(b, coef[kZigzag[__builtin_ctzll(positions)]], p1, m1);
  };
  int k = scan.ss;
  if (scan.eob_run == 0) {
    for (; k <= scan.se; ++k) {
      if (b.count <= 15) b.refill();
      int symbol;
      if (uint32_t e = ac.lookup[b.peek(kLookupBits)]; e != 0) {
        b.skip(e >> 8);
        symbol = static_cast<int>(e & 255);
      } else {
        symbol = b.symbol(ac);
        if (symbol < 0) return "jpeg: bad Huffman code";  // the reader is not used again
      }
      int run = symbol >> 4, size = symbol & 15, value = 0;
      if (size != 0) {
        value = b.bit() != 0 ? p1 : m1;
      } else if (run != 15) {
        scan.eob_run = (1u << run) + b.receive(run);
        break;
      }
      // The walk refines the nonzero coefficients it passes and stops on
      // the zero coefficient that follows `run` others.
      uint64_t stop = nth_set_bit(~nonzero & band & from(k), run);
      if (stop == 0) {  // walked past the end of the band
        refine_all(nonzero & from(k));
        b.save();
        return nullptr;
      }
      int target = __builtin_ctzll(stop);
      refine_all(nonzero & from(k) & ~from(target));
      if (value != 0) {
        coef[kZigzag[target]] = static_cast<int16_t>(value);
        written |= uint64_t(1) << target;
      }
      k = target;
    }
    if (scan.eob_run == 0) {
      b.save();
      return nullptr;
    }
  }
  if (k <= scan.se) refine_all(nonzero & from(k));
  --scan.eob_run;
  b.save();
  return nullptr;
}

const char* decode_ac_first(Scan& scan, BitReader& r, const HuffmanTable& ac, int16_t* coef, uint64_t& written) {
  LocalBits b(r);
  for (int k = scan.ss; k <= scan.se;) {
    if (b.count <= 15) b.refill();
    int32_t f = ac.fast[b.peek(kLookupBits)];
    int run, size;
    if ((f & kLongCode) == 0) {
      b.skip(f & 63);
      int32_t v = f >> 16;
      if (v == 0) {  // a zero run of 16
        k += 16;
        continue;
      }
      run = (f >> 8) & 15;
      if (k + run > 63) return "jpeg: AC index out of range";
      k += run;
      coef[kZigzag[k]] = static_cast<int16_t>(static_cast<uint32_t>(v) << scan.al);
      written |= uint64_t(1) << k;
      ++k;
      continue;
    }
    if ((f & kLongCode) == kEndOfBand) {
      b.skip(f & 63);
      run = (f >> 8) & 15;
      scan.eob_run = (1u << run) - 1 + b.receive(run);
      break;
    }
    if ((f & kLongCode) == kMagnitude) {
      b.skip(f & 63);
      run = (f >> 8) & 15, size = (f >> 12) & 31;
    } else {
      int symbol = b.symbol(ac);
      if (symbol < 0) return "jpeg: bad Huffman code";
      run = symbol >> 4, size = symbol & 15;
      if (size == 0) {
        if (run == 15) {
          k += 16;
          continue;
        }
        scan.eob_run = (1u << run) - 1 + b.receive(run);
        break;
      }
    }
    if (k + run > 63) return "jpeg: AC index out of range";
    k += run;
    int32_t v = extend(b.receive(size), size);
    coef[kZigzag[k]] = static_cast<int16_t>(static_cast<uint32_t>(v) << scan.al);
    written |= uint64_t(1) << k;
    ++k;
  }
  b.save();
  return nullptr;
}

const char* decode_progressive(Scan& scan, BitReader& r, Component& c, size_t row, size_t col) {
  const size_t block = row * c.blocks_across + col;
  int16_t* coef = c.coefficients.data() + 64 * block;
  switch (scan.mode) {
    case ScanMode::dc_first: {
      LocalBits b(r);
      int32_t difference;
      if (!dc_difference(b, *scan.dc[c.dc_table], difference)) return "jpeg: bad Huffman code";
      b.save();
      c.pred = static_cast<int32_t>(static_cast<uint32_t>(c.pred) + static_cast<uint32_t>(difference));
      coef[0] = static_cast<int16_t>(static_cast<uint32_t>(c.pred) << scan.al);
      return nullptr;
    }
    case ScanMode::dc_refine:
      if (r.receive(1) != 0) coef[0] = static_cast<int16_t>(coef[0] | (1 << scan.al));
      return nullptr;
    case ScanMode::ac_first: {
      if (scan.eob_run > 0) {
        --scan.eob_run;
        return nullptr;
      }
      const char* e = decode_ac_first(scan, r, *scan.ac[c.ac_table], coef, c.ac_written[block]);
      c.ac_written_in_row[row] |= c.ac_written[block];
      return e;
    }
    case ScanMode::ac_refine: {
      const char* e = decode_ac_refine(scan, r, *scan.ac[c.ac_table], coef, c.ac_written[block]);
      c.ac_written_in_row[row] |= c.ac_written[block];
      return e;
    }
    case ScanMode::sequential:
      break;
  }
  return nullptr;
}

// The blocks from (row, col) on along the row, at most `limit`, that the
// scan's end-of-band run passes without changing them: in a first AC scan
// every block of the run, in a refinement those with no coefficient of the
// band written yet (the run refines only coefficients that are not 0).
// None outside such a run.
size_t unchanged_in_run(const Scan& scan, const Component& c, size_t row, size_t col, size_t cols,
                        uint64_t limit) {
  if (scan.eob_run == 0) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>({scan.eob_run, cols - col, limit}));
  if (scan.mode == ScanMode::ac_first) return n;
  if (scan.mode != ScanMode::ac_refine) return 0;
  const uint64_t band = from(scan.ss) & (scan.se == 63 ? ~uint64_t(0) : (uint64_t(1) << (scan.se + 1)) - 1);
  if ((c.ac_written_in_row[row] & band) == 0) return n;
  const uint64_t* written = c.ac_written.data() + row * c.blocks_across + col;
  size_t k = 0;
  while (k < n && (written[k] & band) == 0) ++k;
  return k;
}

const char* decode_block(Scan& scan, BitReader& r, Component& c, size_t row, size_t col) {
  if (scan.mode == ScanMode::sequential) return decode_sequential(scan, r, c, row, col);
  return decode_progressive(scan, r, c, row, col);
}

void restart(BitReader& r, Scan& scan, Frame& frame) {
  r.buffer = 0;
  r.count = 0;
  r.zero_fill = 0;
  r.marker = false;
  size_t p = r.position;
  for (; p + 1 < r.size; ++p) {
    if (r.data[p] == 0xFF && r.data[p + 1] >= 0xD0 && r.data[p + 1] <= 0xD7) break;
  }
  r.position = p + 1 < r.size ? p + 2 : r.size;
  scan.eob_run = 0;
  for (Component& c : frame.components) c.pred = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Inverse DCT

namespace {

// A value known to be 0 when the code is compiled: the terms it would add
// or subtract drop out. Every nonzero result keeps its bits (x + 0 and x - 0
// are x), and a zero result can only change its sign, which no sample sees:
// both zeros plus 128.5 are 128.5. (Values pass by reference, so that no
// vector is returned by value from code compiled without AVX.)
struct Zero {};
constexpr Zero operator+(Zero, Zero) { return {}; }
constexpr Zero operator-(Zero, Zero) { return {}; }
constexpr Zero operator*(Zero, float) { return {}; }
template <class V>
const V& operator+(const V& a, Zero) { return a; }
template <class V>
const V& operator+(Zero, const V& a) { return a; }
template <class V>
const V& operator-(const V& a, Zero) { return a; }

// Input k of a pass whose inputs from n on are all 0.
template <int k, int n, class V>
[[gnu::always_inline]] inline decltype(auto) pass_input(const V* in) {
  if constexpr (k < n)
    return (in[k]);
  else
    return Zero{};
}

// One 1-D pass of the Loeffler–Ligtenberg–Moschytz inverse DCT, written once
// for plain floats and for vectors of four or eight floats. Inputs from `n`
// on are 0 and are not read; n >= 1.
template <int n = 8, class V>
[[gnu::always_inline]] inline void idct_1d(const V* in, V* out) {
  auto in0 = pass_input<0, n>(in);
  auto in1 = pass_input<1, n>(in);
  auto in2 = pass_input<2, n>(in);
  auto in3 = pass_input<3, n>(in);
  auto in4 = pass_input<4, n>(in);
  auto in5 = pass_input<5, n>(in);
  auto in6 = pass_input<6, n>(in);
  auto in7 = pass_input<7, n>(in);
  auto z1 = (in2 + in6) * 0.541196100f;
  auto tmp2 = z1 - in6 * 1.847759065f;
  auto tmp3 = in2 * 0.765366865f + z1;
  auto tmp0 = in0 + in4;
  auto tmp1 = in0 - in4;
  auto t0 = in7;
  auto t1 = in5;
  auto t2 = in3;
  auto t3 = in1;
  auto a1 = t0 + t3;
  auto a2 = t1 + t2;
  auto a3 = t0 + t2;
  auto a4 = t1 + t3;
  auto z5 = (a4 + a3) * 1.175875602f;
  auto a = z5 - a1 * 0.899976223f;
  auto b = z5 - a2 * 2.562915447f;
  auto u0 = t0 * 0.298631336f + a + a3 * -1.961570560f;
  auto u1 = t1 * 2.053119869f + b + a4 * -0.390180644f;
  auto u2 = t2 * 3.072711026f + b + a3 * -1.961570560f;
  auto u3 = t3 * 1.501321110f + a + a4 * -0.390180644f;
  out[0] = tmp3 + tmp0 + u3;
  out[7] = tmp3 + tmp0 - u3;
  out[1] = tmp2 + tmp1 + u2;
  out[6] = tmp2 + tmp1 - u2;
  out[2] = (tmp1 - tmp2) + u1;
  out[5] = (tmp1 - tmp2) - u1;
  out[3] = (tmp0 - tmp3) + u0;
  out[4] = (tmp0 - tmp3) - u0;
}

}  // namespace

// The transforms below take the dequantised values divided by 8. The
// transform only adds, subtracts and multiplies by constants, so inputs
// scaled by 2^-3 scale every intermediate value and output by exactly 2^-3
// (the values stay far from the subnormal range): the output step
// out(x) = x × 0.125 + 128.5 becomes x' + 128.5 with the same samples. When
// the table's values fit in 15 bits the products are exact in 32 bits, so
// float(coefficient) × (q / 8) rounds once, to float(coefficient × q) / 8.

#if defined(__SSE2__)

namespace {

// The transform proper, from the scaled rows of a block held as two vectors
// of four columns each.
void idct_rows(__m128* lo, __m128* hi, uint8_t* destination, size_t stride) {
  // Down the columns.
  __m128 clo[8], chi[8];
  idct_1d(lo, clo);
  idct_1d(hi, chi);
  // Transpose so that each vector holds one column of four rows.
  __m128 top[8], bottom[8];  // top[x]: rows 0-3 of column x; bottom[x]: rows 4-7
  for (int half = 0; half < 2; ++half) {
    __m128* src = half == 0 ? clo : chi;
    for (int r = 0; r < 8; r += 4) {
      __m128 r0 = src[r], r1 = src[r + 1], r2 = src[r + 2], r3 = src[r + 3];
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      __m128* dst = r == 0 ? top : bottom;
      dst[half * 4 + 0] = r0;
      dst[half * 4 + 1] = r1;
      dst[half * 4 + 2] = r2;
      dst[half * 4 + 3] = r3;
    }
  }
  // Along the rows: input k is column k of every row.
  __m128 otop[8], obottom[8];
  idct_1d(top, otop);
  idct_1d(bottom, obottom);
  // x' + 128.5 clamped to 255 and truncated; values below 0 (also those
  // past the integer range, which convert to the most negative integer)
  // saturate to 0 when packed to bytes.
  const __m128 bias = _mm_set1_ps(128.5f), max = _mm_set1_ps(255.0f);
  __m128i ints[2][8];
  for (int x = 0; x < 8; ++x) {
    for (int h = 0; h < 2; ++h) {
      __m128 v = _mm_add_ps(h == 0 ? otop[x] : obottom[x], bias);
      ints[h][x] = _mm_cvttps_epi32(_mm_min_ps(v, max));
    }
  }
  // ints[h][x] holds column x of rows 4h..4h+3; transpose back to rows.
  for (int h = 0; h < 2; ++h) {
    for (int x = 0; x < 8; x += 4) {
      __m128 a = _mm_castsi128_ps(ints[h][x]), b = _mm_castsi128_ps(ints[h][x + 1]);
      __m128 c = _mm_castsi128_ps(ints[h][x + 2]), d = _mm_castsi128_ps(ints[h][x + 3]);
      _MM_TRANSPOSE4_PS(a, b, c, d);
      ints[h][x] = _mm_castps_si128(a);
      ints[h][x + 1] = _mm_castps_si128(b);
      ints[h][x + 2] = _mm_castps_si128(c);
      ints[h][x + 3] = _mm_castps_si128(d);
    }
    for (int r = 0; r < 4; ++r) {
      // Row 4h + r: columns 0-3 in ints[h][r], 4-7 in ints[h][4 + r].
      __m128i words = _mm_packs_epi32(ints[h][r], ints[h][4 + r]);
      __m128i bytes = _mm_packus_epi16(words, words);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + (4 * h + r) * stride), bytes);
    }
  }
}

// Transposes an 8 × 8 matrix of floats held as eight rows.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void transpose8(__m256* m) {
  __m256 t[8], u[8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_ps(m[i], m[i + 1]);
    t[i + 1] = _mm256_unpackhi_ps(m[i], m[i + 1]);
  }
#pragma GCC unroll 8
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_shuffle_ps(t[i], t[i + 2], 0x44);
    u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], 0xEE);
    u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0x44);
    u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
  }
#pragma GCC unroll 8
  for (int i = 0; i < 4; ++i) {
    m[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
    m[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
  }
}

// The whole transform with all eight columns in one vector, from the scaled
// rows, of which those from `rows` on are 0 and not read, as are the columns
// from `cols` on: the same operations in the same order on every nonzero
// value as the four-wide path, so the same samples. Written without loops
// left to the compiler, so that every vector stays in a register.
template <int rows, int cols>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void idct_avx2(__m256* m, uint8_t* destination,
                                                                            size_t stride) {
  __m256 t[8];
  idct_1d<rows>(m, t);  // down the columns; columns from `cols` on stay 0
  transpose8(t);        // t[x]: column x of every row
  idct_1d<cols>(t, m);  // along the rows: m[x] is output column x
  // x' + 128.5 clamped to 255 and truncated; values below 0 (also those
  // past the integer range, which convert to the most negative integer)
  // saturate to 0 when packed to bytes.
  const __m256 bias = _mm256_set1_ps(128.5f), max = _mm256_set1_ps(255.0f);
  __m256i ints[8];
#pragma GCC unroll 8
  for (int x = 0; x < 8; ++x) ints[x] = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_add_ps(m[x], bias), max));
  // Each 128-bit half packs on its own: half 0 holds rows 0-3, half 1 rows
  // 4-7, each as four columns of four bytes.
  __m256i left = _mm256_packus_epi16(_mm256_packs_epi32(ints[0], ints[1]), _mm256_packs_epi32(ints[2], ints[3]));
  __m256i right = _mm256_packus_epi16(_mm256_packs_epi32(ints[4], ints[5]), _mm256_packs_epi32(ints[6], ints[7]));
  // Byte 4c + r (column c, row r) to byte 4r + c, in each half.
  const __m256i to_rows = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  left = _mm256_shuffle_epi8(left, to_rows);
  right = _mm256_shuffle_epi8(right, to_rows);
  // Rows 0, 1 | 4, 5 and rows 2, 3 | 6, 7, each row columns 0-3 then 4-7.
  __m256i even = _mm256_unpacklo_epi32(left, right), odd = _mm256_unpackhi_epi32(left, right);
  __m128i pairs[4] = {_mm256_castsi256_si128(even), _mm256_castsi256_si128(odd), _mm256_extracti128_si256(even, 1),
                      _mm256_extracti128_si256(odd, 1)};
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + (2 * k) * stride), pairs[k]);
    _mm_storeh_pd(reinterpret_cast<double*>(destination + (2 * k + 1) * stride), _mm_castsi128_pd(pairs[k]));
  }
}

// Row y of coefficients as eight 32-bit integers.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i coefficient_row(const int16_t* coefficients,
                                                                                    int y) {
  return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * y)));
}

template <int rows, int cols>
__attribute__((target("avx2"))) void idct_scaled_avx2(const int16_t* coefficients, const float* scaled,
                                                      uint8_t* destination, size_t stride) {
  __m256 m[8];
#pragma GCC unroll 8
  for (int y = 0; y < rows; ++y)
    m[y] = _mm256_mul_ps(_mm256_cvtepi32_ps(coefficient_row(coefficients, y)), _mm256_loadu_ps(scaled + 8 * y));
  idct_avx2<rows, cols>(m, destination, stride);
}

// The transform for each extent.
using IdctScaled = void (*)(const int16_t*, const float*, uint8_t*, size_t);
constexpr IdctScaled kScaledAvx2[16] = {
    idct_scaled_avx2<1, 1>, idct_scaled_avx2<1, 2>, idct_scaled_avx2<1, 4>, idct_scaled_avx2<1, 8>,
    idct_scaled_avx2<2, 1>, idct_scaled_avx2<2, 2>, idct_scaled_avx2<2, 4>, idct_scaled_avx2<2, 8>,
    idct_scaled_avx2<4, 1>, idct_scaled_avx2<4, 2>, idct_scaled_avx2<4, 4>, idct_scaled_avx2<4, 8>,
    idct_scaled_avx2<8, 1>, idct_scaled_avx2<8, 2>, idct_scaled_avx2<8, 4>, idct_scaled_avx2<8, 8>};

// The products are the low 32 bits of sign-extended coefficient times table
// value, as the wrapping multiply gives them.
__attribute__((target("avx2"))) void idct_wide_avx2(const int16_t* coefficients, const uint32_t* table,
                                                    uint8_t* destination, size_t stride) {
  __m256 m[8];
  const __m256 eighth = _mm256_set1_ps(0.125f);
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) {
    __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8 * y));
    m[y] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_mullo_epi32(coefficient_row(coefficients, y), q)), eighth);
  }
  idct_avx2<8, 8>(m, destination, stride);
}

}  // namespace

void idct_scaled(const int16_t* coefficients, const float* scaled, int extent, uint8_t* destination,
                 size_t stride) {
  if (use_avx2()) return kScaledAvx2[extent](coefficients, scaled, destination, stride);
  __m128 lo[8], hi[8];
  for (int y = 0; y < 8; ++y) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * y));
    __m128i sign = _mm_srai_epi16(c, 15);
    lo[y] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(c, sign)), _mm_loadu_ps(scaled + 8 * y));
    hi[y] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(c, sign)), _mm_loadu_ps(scaled + 8 * y + 4));
  }
  idct_rows(lo, hi, destination, stride);
}

void idct_wide(const int16_t* coefficients, const uint32_t* table, uint8_t* destination, size_t stride) {
  if (use_avx2()) return idct_wide_avx2(coefficients, table, destination, stride);
  const __m128 eighth = _mm_set1_ps(0.125f);
  __m128 lo[8], hi[8];
  for (int y = 0; y < 8; ++y) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * y));
    __m128i sign = _mm_srai_epi16(c, 15);
    __m128i c_lo = _mm_unpacklo_epi16(c, sign), c_hi = _mm_unpackhi_epi16(c, sign);
    __m128i q_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 8 * y));
    __m128i q_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 8 * y + 4));
    // The low 32 bits of the products, as a wrapping multiply gives them.
    auto mul32 = [](__m128i a, __m128i b) {
      __m128i even = _mm_mul_epu32(a, b);
      __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
      return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    };
    lo[y] = _mm_mul_ps(_mm_cvtepi32_ps(mul32(c_lo, q_lo)), eighth);
    hi[y] = _mm_mul_ps(_mm_cvtepi32_ps(mul32(c_hi, q_hi)), eighth);
  }
  idct_rows(lo, hi, destination, stride);
}

#else

namespace {

// The transform of the 64 scaled values d, one sample at a time.
void idct_scalar(const float* d, uint8_t* destination, size_t stride) {
  float col[64];
  for (int x = 0; x < 8; ++x) {
    float in[8], out[8];
    for (int y = 0; y < 8; ++y) in[y] = d[8 * y + x];
    idct_1d(in, out);
    for (int y = 0; y < 8; ++y) col[8 * y + x] = out[y];
  }
  for (int y = 0; y < 8; ++y) {
    float out[8];
    idct_1d(col + 8 * y, out);
    for (int x = 0; x < 8; ++x) {
      float v = std::fmin(std::fmax(out[x] + 128.5f, 0.0f), 255.0f);
      destination[y * stride + x] = static_cast<uint8_t>(base::saturating_cast<int32_t>(v));
    }
  }
}

}  // namespace

void idct_scaled(const int16_t* coefficients, const float* scaled, int, uint8_t* destination, size_t stride) {
  float d[64];
  for (int i = 0; i < 64; ++i) d[i] = static_cast<float>(coefficients[i]) * scaled[i];
  idct_scalar(d, destination, stride);
}

void idct_wide(const int16_t* coefficients, const uint32_t* table, uint8_t* destination, size_t stride) {
  float d[64];
  for (int i = 0; i < 64; ++i) d[i] = dequantise(coefficients[i], table[i]) * 0.125f;
  idct_scalar(d, destination, stride);
}

#endif

void idct_block(const int16_t* coefficients, const uint32_t* table, uint8_t* destination,
                size_t stride) {
  if (ac_all_zero(coefficients)) {
    fill_block(out_sample(dequantise(coefficients[0], table[0])), destination, stride);
  } else if (std::all_of(table, table + 64, [](uint32_t q) { return q <= 32767; })) {
    float scaled[64];
    for (int i = 0; i < 64; ++i) scaled[i] = static_cast<float>(table[i]) * 0.125f;
    idct_scaled(coefficients, scaled, block_extent(coefficients), destination, stride);
  } else {
    idct_wide(coefficients, table, destination, stride);
  }
}

// ---------------------------------------------------------------------------
// Output stage: planes, upsampling and colour conversion

namespace {

struct Plane {
  const uint8_t* samples;
  size_t stride;
  int h, v;
  size_t width, height;
};

// Output row y of component `p` (frame width w): a row of the plane itself
// when it needs no upsampling, else `out`, filled using `tmp` (at least w + 2
// entries, tmp[0] standing before the row) for the vertical filter.
const uint8_t* upsample_row(const Plane& p, int hmax, int vmax, size_t y, size_t w, uint8_t* out,
                            int16_t* tmp_storage) {
  int hs = hmax % p.h == 0 ? hmax / p.h : 0;
  int vs = vmax % p.v == 0 ? vmax / p.v : 0;
  size_t last_col = p.width - 1, last_row = p.height - 1;
  if (hs == 1 && vs == 1) return p.samples + y * p.stride;
  int16_t* tmp = tmp_storage + 1;
  if (vs == 2) {
    size_t near = std::min(y / 2, last_row);
    size_t far = (y & 1) ? std::min(near + 1, last_row) : (near == 0 ? 0 : near - 1);
    vertical_filter(p.samples + near * p.stride, p.samples + far * p.stride, p.width, tmp);
  } else {
    size_t src = vs >= 1 ? std::min(y / vs, last_row) : std::min(y * p.v / vmax, last_row);
    vertical_filter(p.samples + src * p.stride, nullptr, p.width, tmp);
  }
  tmp[-1] = tmp[0];
  tmp[last_col + 1] = tmp[last_col];
  auto in = [&](size_t j) { return tmp[std::min(j, last_col)]; };
  if (hs == 2) {
    int a = vs == 2 ? 8 : 1, b = vs == 2 ? 7 : 2, shift = vs == 2 ? 4 : 2;
    if (last_col == 0)
      std::memset(out, (4 * tmp[0] + a) >> shift, w);
    else
      h2_filter(tmp, w, a, b, shift, out);
    return out;
  }
  int bias = vs == 2 ? 2 : 0, shift = vs == 2 ? 2 : 0;
  if (hs == 1) {
    size_t n = std::min(w, p.width);
    for (size_t x = 0; x < n; ++x) out[x] = static_cast<uint8_t>((tmp[x] + bias) >> shift);
  } else if (hs >= 3) {
    for (size_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>((in(x / hs) + bias) >> shift);
  } else {
    for (size_t x = 0; x < w; ++x)
      out[x] = static_cast<uint8_t>((in(x * p.h / hmax) + bias) >> shift);
  }
  return out;
}

enum class ColourModel { grey, rgb, ycbcr, cmyk, ycck };

inline uint32_t clamp255(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

inline void ycbcr_to_rgb(int32_t y, int32_t cb, int32_t cr, uint32_t& r, uint32_t& g,
                         uint32_t& b) {
  cb -= 128;
  cr -= 128;
  int32_t yy = y * 65536 + 32768;
  r = clamp255((yy + 91881 * cr) >> 16);
  g = clamp255((yy - 22553 * cb - 46802 * cr) >> 16);
  b = clamp255((yy + 116130 * cb) >> 16);
}

#if defined(__SSE2__)
__attribute__((target("avx2"))) inline __m256i load16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// (v × k1 + 2 × 16384) >> 16 over the low and high pairs, as in ycbcr_row_sse2.
__attribute__((target("avx2"))) inline __m256i part16(__m256i lo_pairs, __m256i hi_pairs, __m256i k) {
  __m256i lo = _mm256_srai_epi32(_mm256_madd_epi16(lo_pairs, k), 16);
  __m256i hi = _mm256_srai_epi32(_mm256_madd_epi16(hi_pairs, k), 16);
  return _mm256_packs_epi32(lo, hi);
}

// The same conversion sixteen pixels at a time, for pixels [0, w) rounded
// down to a multiple of 16; returns how many it did.
__attribute__((target("avx2"))) size_t ycbcr_row_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                                       size_t w, uint32_t* out) {
  const __m256i c128 = _mm256_set1_epi16(128);
  const __m256i k_r = _mm256_set1_epi32(26345 | 16384 << 16);
  const __m256i k_g = _mm256_set1_epi32(static_cast<int32_t>(uint32_t(uint16_t(-22553)) | 18734u << 16));
  const __m256i k_b = _mm256_set1_epi32(static_cast<int32_t>(uint32_t(uint16_t(-14942)) | 16384u << 16));
  const __m256i two = _mm256_set1_epi16(2), half = _mm256_set1_epi32(32768);
  const __m256i alpha = _mm256_set1_epi16(255);
  // Each 128-bit half works as the eight-pixel code does; the halves are
  // put back in order at the store.
  size_t x = 0;
  for (; x + 16 <= w; x += 16) {
    __m256i yy = load16(y + x);
    __m256i b = _mm256_sub_epi16(load16(cb + x), c128);
    __m256i r = _mm256_sub_epi16(load16(cr + x), c128);
    __m256i red = part16(_mm256_unpacklo_epi16(r, two), _mm256_unpackhi_epi16(r, two), k_r);
    __m256i blue = part16(_mm256_unpacklo_epi16(b, two), _mm256_unpackhi_epi16(b, two), k_b);
    __m256i g_lo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(b, r), k_g), half), 16);
    __m256i g_hi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(b, r), k_g), half), 16);
    __m256i green = _mm256_packs_epi32(g_lo, g_hi);
    red = _mm256_add_epi16(_mm256_add_epi16(yy, r), red);
    green = _mm256_add_epi16(_mm256_sub_epi16(yy, r), green);
    blue = _mm256_add_epi16(_mm256_add_epi16(yy, _mm256_add_epi16(b, b)), blue);
    __m256i bg = _mm256_unpacklo_epi8(_mm256_packus_epi16(blue, blue), _mm256_packus_epi16(green, green));
    __m256i ra = _mm256_unpacklo_epi8(_mm256_packus_epi16(red, red), _mm256_packus_epi16(alpha, alpha));
    __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return x;
}
#endif

// Converts pixels [0, w) of a YCbCr row and returns how many it did (a
// multiple of 8); the rest is left to the scalar loop. Each product of the
// scalar rule is split into a multiple of 65536 and a 16-bit part, so that
// pmaddwd gives the same sums: 91881 = 65536 + 26345, 46802 = 65536 - 18734,
// 116130 = 131072 - 14942.
size_t ycbcr_row_sse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, size_t w,
                      uint32_t* out) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
  const __m128i k_r = _mm_set1_epi32(26345 | 16384 << 16);
  const __m128i k_g = _mm_set1_epi32(static_cast<int32_t>(uint32_t(uint16_t(-22553)) | 18734u << 16));
  const __m128i k_b = _mm_set1_epi32(static_cast<int32_t>(uint32_t(uint16_t(-14942)) | 16384u << 16));
  const __m128i two = _mm_set1_epi16(2), half = _mm_set1_epi32(32768);
  const __m128i alpha = _mm_set1_epi16(255);
  size_t x = 0;
  for (; x + 8 <= w; x += 8) {
    __m128i yy = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x)), zero);
    __m128i b = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x)), zero), c128);
    __m128i r = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x)), zero), c128);
    // (v × k1 + 2 × 16384) >> 16 over the low and high four lanes.
    auto part = [](__m128i lo_pairs, __m128i hi_pairs, __m128i k) {
      __m128i lo = _mm_srai_epi32(_mm_madd_epi16(lo_pairs, k), 16);
      __m128i hi = _mm_srai_epi32(_mm_madd_epi16(hi_pairs, k), 16);
      return _mm_packs_epi32(lo, hi);
    };
    // The rounding 32768 rides in the pair as 2 × 16384; the green pair has
    // no room, so it is added in 32 bits.
    __m128i red = part(_mm_unpacklo_epi16(r, two), _mm_unpackhi_epi16(r, two), k_r);
    __m128i blue = part(_mm_unpacklo_epi16(b, two), _mm_unpackhi_epi16(b, two), k_b);
    __m128i g_lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(b, r), k_g), half), 16);
    __m128i g_hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(b, r), k_g), half), 16);
    __m128i green = _mm_packs_epi32(g_lo, g_hi);
    red = _mm_add_epi16(_mm_add_epi16(yy, r), red);
    green = _mm_add_epi16(_mm_sub_epi16(yy, r), green);
    blue = _mm_add_epi16(_mm_add_epi16(yy, _mm_add_epi16(b, b)), blue);
    // Saturate to bytes, then interleave into 0xAARRGGBB.
    __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(blue, blue), _mm_packus_epi16(green, green));
    __m128i ra = _mm_unpacklo_epi8(_mm_packus_epi16(red, red), _mm_packus_epi16(alpha, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_unpackhi_epi16(bg, ra));
  }
  return x;
#else
  (void)y, (void)cb, (void)cr, (void)w, (void)out;
  return 0;
#endif
}

void convert_row(ColourModel model, bool invert, const uint8_t* const* rows, size_t w,
                 uint32_t* out) {
  const uint8_t *c0 = rows[0], *c1 = rows[1], *c2 = rows[2], *c3 = rows[3];
  switch (model) {
    case ColourModel::grey:
      for (size_t x = 0; x < w; ++x) out[x] = 0xFF000000u | c0[x] * 0x010101u;
      return;
    case ColourModel::rgb:
      for (size_t x = 0; x < w; ++x)
        out[x] = 0xFF000000u | uint32_t(c0[x]) << 16 | uint32_t(c1[x]) << 8 | c2[x];
      return;
    case ColourModel::ycbcr:
#if defined(__SSE2__)
      if (use_avx2()) {
        size_t done = ycbcr_row_avx2(c0, c1, c2, w, out);
        c0 += done, c1 += done, c2 += done, out += done, w -= done;
      }
#endif
      for (size_t x = ycbcr_row_sse2(c0, c1, c2, w, out); x < w; ++x) {
        uint32_t r, g, b;
        ycbcr_to_rgb(c0[x], c1[x], c2[x], r, g, b);
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
      return;
    case ColourModel::cmyk:
    case ColourModel::ycck:
      for (size_t x = 0; x < w; ++x) {
        uint32_t c = c0[x], m = c1[x], ye = c2[x], k = c3[x];
        if (model == ColourModel::ycck) {
          uint32_t r, g, b;
          ycbcr_to_rgb(c0[x], c1[x], c2[x], r, g, b);
          c = 255 - r;
          m = 255 - g;
          ye = 255 - b;
        }
        if (invert) {
          c = 255 - c;
          m = 255 - m;
          ye = 255 - ye;
          k = 255 - k;
        }
        uint32_t r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (ye * k + 127) / 255;
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
      return;
  }
}

ColourModel colour_model(const Frame& frame, bool adobe, uint8_t adobe_transform) {
  const auto& cs = frame.components;
  if (cs.size() == 3) {
    bool rgb_ids = cs[0].id == 82 && cs[1].id == 71 && cs[2].id == 66;
    return (adobe && adobe_transform == 0) || rgb_ids ? ColourModel::rgb : ColourModel::ycbcr;
  }
  if (cs.size() == 4) return adobe && adobe_transform == 2 ? ColourModel::ycck : ColourModel::cmyk;
  return ColourModel::grey;
}

// The pixels of a frame, made row by row from its component planes. Rows can
// be made while the planes are still being written, a few rows behind, so
// that the samples are still in the cache when they are read again.
struct Output {
  std::vector<Plane> planes;
  ColourModel model;
  bool invert;
  int hmax, vmax;
  Image image;
  std::vector<uint8_t> row_storage;
  std::vector<int16_t> tmp;
  size_t next_row = 0;  // the rows above it are made

  // The components' sample arrays must be allocated.
  Output(const Frame& frame, ColourModel colours, bool inverted)
      : model(colours), invert(inverted), hmax(frame.hmax), vmax(frame.vmax) {
    for (const Component& c : frame.components)
      planes.push_back({c.samples.get(), c.blocks_across * 8, c.h, c.v, c.width, c.height});
    size_t w = frame.width;
    image.width = static_cast<uint32_t>(w);
    image.height = static_cast<uint32_t>(frame.height);
    image.pixels.resize(w * frame.height);  // every row is made before the image is given out
    base::advise_huge_pages(image.pixels.data(), image.pixels.size() * sizeof(uint32_t));
    row_storage.resize(w * planes.size());
    tmp.resize(w + 18);
  }

  // Makes the rows from next_row up to `end` (at most the height). A row
  // reads its own MCU row of every plane and at most one sample row of the
  // next (the vertical filter), so the rows of an MCU row can be made once
  // the next MCU row is written.
  void rows_until(size_t end) {
    size_t w = image.width;
    const uint8_t* rows[4] = {};
    for (; next_row < end; ++next_row) {
      for (size_t i = 0; i < planes.size(); ++i)
        rows[i] = upsample_row(planes[i], hmax, vmax, next_row, w, row_storage.data() + i * w, tmp.data());
      convert_row(model, invert, rows, w, image.pixels.data() + next_row * w);
    }
  }
};

// Finishes the planes and the pixels. `output` holds the rows made while a
// sequential frame's only scan was decoded, if any; they are kept when
// nothing they were made from changed since.
Image build_image(Frame& frame, bool adobe, uint8_t adobe_transform, bool invert, std::optional<Output>& output) {
  ColourModel model = colour_model(frame, adobe, adobe_transform);
  bool keep = output && output->model == model && output->invert == invert;
  for (Component& c : frame.components) {
    size_t stride = c.blocks_across * 8;
    if (frame.progressive) {
      c.samples.reset(new uint8_t[stride * c.blocks_down * 8]);
      base::advise_huge_pages(c.samples.get(), stride * c.blocks_down * 8);
    } else if (!c.samples_ready) {
      std::memset(c.samples.get(), 0, stride * c.blocks_down * 8);  // never in a scan
      keep = false;
    }
    c.samples_ready = true;
  }
  if (!keep) output.emplace(frame, model, invert);
  if (frame.progressive) {
    // MCU row by MCU row, each followed by the pixel rows it completes.
    // Every block holding a sample of the component's own size is written;
    // the padding beyond is never read.
    for (size_t m = 0; m < frame.mcus_down; ++m) {
      for (Component& c : frame.components) {
        size_t stride = c.blocks_across * 8;
        size_t rows = std::min(c.blocks_down, (c.height + 7) / 8);
        size_t cols = std::min(c.blocks_across, (c.width + 7) / 8);
        for (size_t r = m * size_t(c.v); r < std::min(rows, (m + 1) * size_t(c.v)); ++r)
          for (size_t col = 0; col < cols; ++col)
            write_block(c, c.coefficients.data() + 64 * (r * c.blocks_across + col),
                        c.samples.get() + r * 8 * stride + col * 8, stride);
      }
      output->rows_until(std::min<size_t>(frame.height, m * 8 * size_t(frame.vmax)));
    }
    for (Component& c : frame.components) {
      base::OverwriteVector<int16_t>().swap(c.coefficients);
      std::vector<uint64_t>().swap(c.ac_written);
      std::vector<uint64_t>().swap(c.ac_written_in_row);
    }
  }
  output->rows_until(frame.height);
  return std::move(output->image);
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame header, scans and the marker walk

base::Result<Frame> parse_frame(std::span<const uint8_t> p, bool progressive) {
  if (p.size() <= 5) return base::fail("jpeg: bad SOF");
  if (p[0] != 8) return base::fail("jpeg: only 8-bit precision supported");
  uint64_t height = uint64_t(p[1]) << 8 | p[2];
  uint64_t width = uint64_t(p[3]) << 8 | p[4];
  if (height == 0) return base::fail("jpeg: DNL height not supported");
  if (auto ok = check_dimensions(width, height); !ok) return base::fail(ok.error());
  size_t nf = p[5];
  if ((nf != 1 && nf != 3 && nf != 4) || p.size() < 6 + 3 * nf)
    return base::fail("jpeg: bad component count");
  Frame f;
  f.width = width;
  f.height = height;
  f.progressive = progressive;
  f.components.resize(nf);
  for (size_t i = 0; i < nf; ++i) {
    Component& c = f.components[i];
    c.id = p[6 + 3 * i];
    c.h = p[7 + 3 * i] >> 4;
    c.v = p[7 + 3 * i] & 15;
    c.quant_selector = p[8 + 3 * i] & 3;
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return base::fail("jpeg: bad sampling factors");
    if (nf == 1) c.h = c.v = 1;
    f.hmax = std::max(f.hmax, c.h);
    f.vmax = std::max(f.vmax, c.v);
  }
  f.mcus_across = (width + 8 * f.hmax - 1) / (8 * f.hmax);
  f.mcus_down = (height + 8 * f.vmax - 1) / (8 * f.vmax);
  uint64_t total = 0;
  for (Component& c : f.components) {
    c.blocks_across = f.mcus_across * c.h;
    c.blocks_down = f.mcus_down * c.v;
    c.width = (c.h * width + f.hmax - 1) / f.hmax;
    c.height = (c.v * height + f.vmax - 1) / f.vmax;
    total += uint64_t(c.blocks_across) * c.blocks_down * 64;
  }
  if (total > (uint64_t(1) << 28)) return base::fail("jpeg: image too large");
  return f;
}

// The bytes of the frame's planes: each sample once, and for a progressive
// frame its coefficients (two bytes each) as well, which every scan adds to,
// and the mask of the AC coefficients written in each block (eight bytes).
uint64_t plane_bytes(const Frame& f) {
  uint64_t samples = 0;
  for (const Component& c : f.components) samples += uint64_t(c.blocks_across) * c.blocks_down * 64;
  return f.progressive ? samples * 3 + samples / 8 : samples;
}

// Allocates the planes the scans write: the coefficients of a progressive
// frame (its samples come at the end) or the samples of a sequential one.
void allocate_planes(Frame& f) {
  // The large arrays fault in a huge page at a time where the system allows:
  // a picture of a few megapixels otherwise spends much of its time taking
  // page faults as its arrays are first written.
  for (Component& c : f.components) {
    size_t size = c.blocks_across * c.blocks_down * 64;
    if (f.progressive) {
      c.coefficients.resize(size);
      c.ac_written.assign(size / 64, 0);
      c.ac_written_in_row.assign(c.blocks_down, 0);
      base::advise_huge_pages(c.coefficients.data(), size * sizeof(int16_t));
      std::memset(c.coefficients.data(), 0, size * sizeof(int16_t));  // every scan adds to zeros
    } else {
      c.samples.reset(new uint8_t[size]);
      base::advise_huge_pages(c.samples.get(), size);
    }
  }
}

namespace {

// Zeroes the blocks of a sequential component that its first scan did not
// reach (a cut or damaged file), so that they read as zero samples like the
// rest of a picture that was never sent. The scan wrote its first
// `blocks_written` blocks in its own order: row by row for a scan of this
// component alone, else MCU by MCU.
void fill_unwritten(Component& c, const Frame& f, bool alone) {
  if (c.samples_ready) return;
  c.samples_ready = true;
  const size_t stride = c.blocks_across * 8;
  auto zero = [&](size_t row, size_t col) {
    uint8_t* at = c.samples.get() + row * 8 * stride + col * 8;
    for (int y = 0; y < 8; ++y) std::memset(at + y * stride, 0, 8);
  };
  if (alone) {
    // Blocks past the component's own size are never read.
    const size_t cols = (c.width + 7) / 8, total = (c.height + 7) / 8 * cols;
    for (size_t k = c.blocks_written; k < total; ++k) zero(k / cols, k % cols);
    return;
  }
  const size_t per_mcu = size_t(c.h) * size_t(c.v), total = f.mcus_across * f.mcus_down * per_mcu;
  for (size_t k = c.blocks_written; k < total; ++k) {
    const size_t mcu = k / per_mcu, r = k % per_mcu;
    zero(mcu / f.mcus_across * size_t(c.v) + r / size_t(c.h), mcu % f.mcus_across * size_t(c.h) + r % size_t(c.h));
  }
}

struct Decoder {
  uint32_t quant[4][64] = {};
  bool quant_defined[4] = {};
  std::unique_ptr<HuffmanTable> dc[4], ac[4];
  uint16_t restart_interval = 0;
  bool adobe = false;
  uint8_t adobe_transform = 0;
  Samples samples = Samples::adobe_rule;
  std::optional<Frame> frame;
  int completed_scans = 0;
  // Pixel rows made during a sequential frame's first scan when it holds
  // every component (see Output).
  std::optional<Output> output;
  bool streaming = false;

  const char* define_huffman(std::span<const uint8_t> p);
  const char* define_quant(std::span<const uint8_t> p);
  const char* scan(std::span<const uint8_t> header, std::span<const uint8_t> data);
  const char* decode_scan(Scan& scan, std::vector<Component*>& comps,
                          std::span<const uint8_t> data);
  // Whether CMYK samples are complemented to make RGB (C × K / 255 takes
  // inverted CMYK).
  bool invert_cmyk() const {
    switch (samples) {
      case Samples::adobe_rule: return !adobe;
      case Samples::as_stored: return true;
      case Samples::complemented: return false;
    }
    return true;
  }
};

const char* Decoder::define_huffman(std::span<const uint8_t> p) {
  for (size_t o = 0; p.size() - o >= 17;) {
    uint8_t b = p[o];
    size_t n = 0;
    for (int i = 0; i < 16; ++i) n += p[o + 1 + i];
    if (p.size() - o - 17 < n) return "jpeg: bad DHT";
    if (n > 256) return "jpeg: bad Huffman table";
    auto t = std::make_unique<HuffmanTable>();
    if (const char* e = build_huffman(p.data() + o + 1, n, b > 15, *t)) return e;
    (b > 15 ? ac : dc)[b & 3] = std::move(t);
    o += 17 + n;
  }
  return nullptr;
}

const char* Decoder::define_quant(std::span<const uint8_t> p) {
  for (size_t o = 0; o < p.size();) {
    uint8_t b = p[o];
    size_t width = b < 16 ? 1 : 2;
    if (p.size() - o - 1 < 64 * width) return "jpeg: bad DQT";
    uint32_t* q = quant[b & 3];
    for (size_t k = 0; k < 64; ++k) {
      const uint8_t* v = p.data() + o + 1 + k * width;
      q[kZigzag[k]] = width == 1 ? v[0] : uint32_t(v[0]) << 8 | v[1];
    }
    quant_defined[b & 3] = true;
    o += 1 + 64 * width;
  }
  return nullptr;
}

const char* Decoder::scan(std::span<const uint8_t> h, std::span<const uint8_t> data) {
  Frame& f = *frame;
  if (h.empty()) return "jpeg: bad SOS";
  size_t ns = h[0];
  if (ns < 1 || ns > 4 || h.size() < 2 * ns + 4) return "jpeg: bad SOS";
  std::vector<Component*> comps;
  for (size_t i = 0; i < ns; ++i) {
    uint8_t id = h[1 + 2 * i], tables = h[2 + 2 * i];
    auto it = std::find_if(f.components.begin(), f.components.end(),
                           [&](const Component& c) { return c.id == id; });
    if (it == f.components.end()) return "jpeg: SOS references unknown component";
    if (std::find(comps.begin(), comps.end(), &*it) != comps.end())
      return "jpeg: duplicate scan component";
    it->dc_table = (tables >> 4) & 3;
    it->ac_table = tables & 3;
    comps.push_back(&*it);
  }
  Scan s;
  if (f.progressive) {
    s.ss = h[1 + 2 * ns];
    s.se = h[2 + 2 * ns];
    s.ah = h[3 + 2 * ns] >> 4;
    s.al = h[3 + 2 * ns] & 15;
    if (s.se < s.ss || s.se > 63 || (s.ss == 0 && s.se != 0) || (s.ss != 0 && ns != 1) ||
        s.al > 13)
      return "jpeg: bad progressive scan parameters";
  }
  for (Component* c : comps) {
    if (c->bound) continue;
    if (!quant_defined[c->quant_selector]) return "jpeg: missing quantization table";
    std::memcpy(c->quant, quant[c->quant_selector], sizeof c->quant);
    c->bound = true;
    c->wide = !std::all_of(c->quant, c->quant + 64, [](uint32_t q) { return q <= 32767; });
    for (int k = 0; k < 64; ++k) c->scaled[k] = static_cast<float>(c->quant[k]) * 0.125f;
  }
  if (!f.progressive)
    s.mode = ScanMode::sequential;
  else if (s.ss == 0)
    s.mode = s.ah == 0 ? ScanMode::dc_first : ScanMode::dc_refine;
  else
    s.mode = s.ah == 0 ? ScanMode::ac_first : ScanMode::ac_refine;
  for (Component* c : comps) {
    bool needs_dc = s.mode == ScanMode::sequential || s.mode == ScanMode::dc_first;
    bool needs_ac = s.mode == ScanMode::ac_first || s.mode == ScanMode::ac_refine ||
                    (needs_dc && s.se != 0);
    if (needs_dc && !dc[c->dc_table]) return "jpeg: missing DC table";
    if (needs_ac && !ac[c->ac_table]) return "jpeg: missing AC table";
  }
  for (int i = 0; i < 4; ++i) {
    s.dc[i] = dc[i].get();
    s.ac[i] = ac[i].get();
  }
  for (Component& c : f.components) c.pred = 0;
  for (Component* c : comps) c->blocks_written = 0;
  streaming = !f.progressive && completed_scans == 0 && comps.size() == f.components.size();
  if (streaming)
    output.emplace(f, colour_model(f, adobe, adobe_transform), invert_cmyk());
  else if (output)
    output->next_row = 0;  // this scan may rewrite what the rows were made from
  const char* e = decode_scan(s, comps, data);
  if (!f.progressive)
    for (Component* c : comps) fill_unwritten(*c, f, comps.size() == 1);
  return e;
}

const char* Decoder::decode_scan(Scan& s, std::vector<Component*>& comps,
                                 std::span<const uint8_t> data) {
  Frame& f = *frame;
  BitReader r;
  r.data = data.data();
  r.size = data.size();
  uint64_t n = 0;
  auto before_unit = [&]() {
    if (restart_interval != 0 && n > 0 && n % restart_interval == 0) restart(r, s, f);
    ++n;
    return r.zero_fill <= 64;
  };
  if (comps.size() == 1) {
    Component& c = *comps[0];
    size_t rows = (c.height + 7) / 8, cols = (c.width + 7) / 8;
    for (size_t y = 0; y < rows; ++y) {
      for (size_t x = 0; x < cols; ++x) {
        if (!before_unit()) return nullptr;
        // Blocks an end-of-band run leaves as they are go by together, up
        // to the next restart (no bits are read for them).
        const uint64_t to_restart = restart_interval ? restart_interval - (n - 1) % restart_interval : UINT64_MAX;
        if (size_t k = unchanged_in_run(s, c, y, x, cols, to_restart); k > 0) {
          s.eob_run -= static_cast<uint32_t>(k);
          x += k - 1;
          n += k - 1;
          continue;
        }
        if (const char* e = decode_block(s, r, c, y, x)) return e;
      }
      if (streaming) output->rows_until(std::min<size_t>(f.height, y * 8));
    }
    return nullptr;
  }
  for (size_t my = 0; my < f.mcus_down; ++my) {
    for (size_t mx = 0; mx < f.mcus_across; ++mx) {
      if (!before_unit()) return nullptr;
      for (Component* c : comps) {
        for (int i = 0; i < c->v; ++i) {
          for (int j = 0; j < c->h; ++j) {
            if (const char* e = decode_block(s, r, *c, my * c->v + i, mx * c->h + j)) return e;
          }
        }
      }
    }
    if (streaming) output->rows_until(std::min<size_t>(f.height, my * 8 * size_t(f.vmax)));
  }
  return nullptr;
}

// End of a scan's entropy-coded data: the first 0xFF followed by a byte that
// is not 0x00, 0xFF or a restart marker.
size_t scan_end(std::span<const uint8_t> in, size_t p) {
  size_t n = in.size();
  while (p < n) {
    const void* hit = std::memchr(in.data() + p, 0xFF, n - p);
    if (hit == nullptr) return n;
    size_t e = static_cast<const uint8_t*>(hit) - in.data();
    if (e + 1 >= n) return n;
    uint8_t b = in[e + 1];
    if (b != 0x00 && b != 0xFF && (b < 0xD0 || b > 0xD7)) return e;
    p = e + 1;
  }
  return n;
}

}  // namespace

base::Result<Image> decode(std::span<const uint8_t> in, OutputRoom* room, Samples samples) {
  if (in.size() < 4 || in[0] != 0xFF || in[1] != 0xD8) return base::fail("jpeg: bad signature");
  auto d = std::make_unique<Decoder>();
  d->samples = samples;
  size_t n = in.size(), p = 2;
  while (p < n) {
    if (in[p] != 0xFF) {
      ++p;
      continue;
    }
    while (p < n && in[p] == 0xFF) ++p;
    if (p >= n) break;
    uint8_t code = in[p++];
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) continue;
    if (code == 0xD9) break;
    if (n - p < 2) return base::fail("jpeg: truncated");
    size_t length = size_t(in[p]) << 8 | in[p + 1];
    if (length < 2 || length > n - p) {
      if (d->completed_scans > 0) break;
      return base::fail("jpeg: truncated segment");
    }
    std::span<const uint8_t> payload = in.subspan(p + 2, length - 2);
    p += length;
    const char* error = nullptr;
    switch (code) {
      case 0xC0:
      case 0xC1:
      case 0xC2: {
        if (d->frame) return base::fail("jpeg: multiple frames");
        auto f = parse_frame(payload, code == 0xC2);
        if (!f) return base::fail(f.error());
        if (auto claimed = claim_dimensions(f->width, f->height, room); !claimed) return base::fail(claimed.error());
        // The planes are taken from the room too, before any scan comes: a
        // frame header alone would otherwise hold them.
        if (room && !room->take(plane_bytes(*f))) return base::fail("image too large");
        allocate_planes(*f);
        d->frame = std::move(*f);
        break;
      }
      case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA: case 0xCB:
      case 0xCD: case 0xCE: case 0xCF:
        return base::fail("jpeg: unsupported coding (lossless/arithmetic/hierarchical)");
      case 0xC4:
        if (payload.size() >= 17) error = d->define_huffman(payload);
        break;
      case 0xDB:
        error = d->define_quant(payload);
        break;
      case 0xDD:
        if (payload.size() < 2) return base::fail("jpeg: bad DRI");
        d->restart_interval = static_cast<uint16_t>(payload[0] << 8 | payload[1]);
        break;
      case 0xEE:
        if (payload.size() >= 12 && std::memcmp(payload.data(), "Adobe", 5) == 0) {
          d->adobe = true;
          d->adobe_transform = payload[11];
        }
        break;
      case 0xDA: {
        if (!d->frame) return base::fail("jpeg: SOS before SOF");
        size_t end = scan_end(in, p);
        const char* e = d->scan(payload, in.subspan(p, end - p));
        if (e != nullptr) {
          if (d->completed_scans > 0) goto finish;
          return base::fail(e);
        }
        ++d->completed_scans;
        p = end;
        break;
      }
      default:
        break;
    }
    if (error != nullptr) return base::fail(error);
  }
finish:
  if (!d->frame) return base::fail("jpeg: no frame");
  if (d->completed_scans == 0) return base::fail("jpeg: no scans");
  Image image = build_image(*d->frame, d->adobe, d->adobe_transform, d->invert_cmyk(), d->output);
  if (samples == Samples::complemented && d->frame->components.size() != 4)
    for (uint32_t& p : image.pixels) p ^= 0x00FFFFFFu;
  return image;
}

}  // namespace image::jpeg
