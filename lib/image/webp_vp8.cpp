// VP8 key-frame decoding: frame header and boolean decoder, macroblock modes
// and DCT tokens, intra prediction and inverse transforms, the loop filter and
// the conversion of the YUV 4:2:0 planes to RGB.
#include "image/webp_vp8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/chroma_upsample.h"

namespace image::webp_vp8 {

namespace {

#include "image/webp_vp8_tables.inc"

// Trees in the form: entry > 0 is the index of the next pair, entry <= 0 is
// minus a leaf value.
constexpr int8_t kLumaModeTree[8] = {-4, 2, 4, 6, -0, -1, -2, -3};  // B_PRED, DC, V, H, TM
// Entry i >> 1 is the chance of a 0 bit at the pair starting at tree index i. The bits 1, 0, 1 go
// from pair 0 to pair 2, then pair 4, and end on the leaf -1, which is kV.
constexpr uint8_t kLumaModeProbs[4] = {145, 156, 163, 128};
constexpr int8_t kChromaModeTree[6] = {-0, 2, -1, 4, -2, -3};  // DC, V, H, TM
constexpr uint8_t kChromaModeProbs[3] = {142, 114, 183};
// The leaves are the numeric values of SubblockMode, so the enum order and this tree must change
// together. Nine pairs mean that a probability row for it needs nine entries.
constexpr int8_t kSubblockModeTree[18] = {-0, 2,  -1, 4,  -2, 6,  8,  12, -3,
                                          10, -5, -6, -4, 14, -7, 16, -8, -9};

// Maps a coefficient's position in scan order to the probability band used for its token. Position
// 15 has a band to itself.
constexpr uint8_t kBands[16] = {0, 1, 2, 3, 6, 4, 5, 6, 6, 6, 6, 6, 6, 6, 6, 7};
// Maps scan order to the raster place in the 4 × 4 block: the third token read, position 2, lands
// at index 4, the start of the second row.
constexpr uint8_t kZigzag[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
// One probability per extra bit, highest bit first. The closing 0 ends the loop in
// read_large_value, so no real entry may be 0.
constexpr uint8_t kCat3[] = {173, 148, 140, 0};
constexpr uint8_t kCat4[] = {176, 155, 140, 135, 0};
constexpr uint8_t kCat5[] = {180, 157, 141, 134, 130, 0};
constexpr uint8_t kCat6[] = {254, 254, 243, 230, 196, 177, 153, 140, 133, 130, 129, 0};
constexpr const uint8_t* kCategoryProbs[4] = {kCat3, kCat4, kCat5, kCat6};
// The smallest value of each category. With 3, 4, 5 and 11 extra bits the ranges join up without
// gaps: 11-18, 19-34, 35-66 and 67-2114.
constexpr int kCategoryBase[4] = {11, 19, 35, 67};

// The values are the leaves of the luma and chroma mode trees, and the first four also index the
// implied subblock modes in parse_modes, so they can't be renumbered alone.
enum LumaMode : uint8_t { kDC = 0, kV = 1, kH = 2, kTM = 3, kBPred = 4 };
enum SubblockMode : uint8_t { B_DC, B_TM, B_VE, B_HE, B_LD, B_RD, B_VR, B_VL, B_HD, B_HU };

// Boolean entropy decoder over one partition. Past the end of the data one
// zero byte is supplied, then the window stays where it is and the decoder
// counts as exhausted: what it reads from then on is no longer data.
class BoolDecoder {
 public:
  // Leaves the decoder empty so that Decoder can hold one as a member until parse_header assigns
  // the real one.
  BoolDecoder() = default;
  // Only the pointer is kept, so the bytes must outlive the decoder. The first load happens here,
  // ahead of any read.
  explicit BoolDecoder(std::span<const uint8_t> d) : data_(d.data()), size_(d.size()) { load(); }

  // Splits the current range in proportion to p, the chance of a 0 in 256ths, and sees in which
  // part the 8-bit window lies. With range_m1_ = 254 and p = 128 the split is 127: a window up to
  // 127 gives 0, a larger one gives 1 and leaves a range of 127, which is doubled to 254.
  int read_bool(uint32_t p) {
    // A negative count means the window reaches below the bits at hand. It is at least -7 here
    // after a read, so one load, even of a single byte, is enough.
    if (bits_ < 0) load();
    // With p at most 255 the split stays below range_m1_, so both parts are at least 1 wide and
    // the count of leading zeros below is never asked of 0.
    uint32_t split = (range_m1_ * p) >> 8;
    uint32_t window = static_cast<uint32_t>(value_ >> bits_);
    uint32_t range;
    int bit;
    if (window > split) {
      range = range_m1_ - split;
      // Takes the lower part off at the window's position, which keeps the window no larger than
      // the new range minus one.
      value_ -= uint64_t(split + 1) << bits_;
      bit = 1;
    } else {
      range = split + 1;
      bit = 0;
    }
    // Scales the range back to 128 or more. A range of 127 needs a shift of 1, a range of 1 a
    // shift of 7; moving bits_ down by the same amount scales the value without touching it.
    int shift = 7 - (31 - __builtin_clz(range));
    range_m1_ = (range << shift) - 1;
    bits_ -= shift;
    return bit;
  }

  // Reads n evenly weighted bits, highest first.
  uint32_t read_literal(int n) {
    uint32_t v = 0;
    while (n-- > 0) v = (v << 1) | read_bool(128);
    return v;
  }

  // A presence flag, n bits of magnitude and then the sign; a clear flag costs one bit and gives
  // 0. For n = 4 the bits 1, 0101, 1 give -5.
  int32_t read_signed(int n) {
    if (!read_bool(128)) return 0;
    int32_t magnitude = static_cast<int32_t>(read_literal(n));
    return read_bool(128) ? -magnitude : magnitude;
  }

  // Walks from pair 0 until an entry is not positive. Leaf 0 can be stored as plain 0 because no
  // branch leads back to the root.
  int read_tree(const int8_t* tree, const uint8_t* probs) {
    int i = 0;
    while ((i = tree[i + read_bool(probs[i >> 1])]) > 0) {
    }
    return -i;
  }

  // Turns true only when a read needed bits beyond the data and the one zero byte; having consumed
  // exactly the last byte is not enough.
  bool exhausted() const { return dry_; }

 private:
  // Refills below the live bits. It runs when fewer than 8 of them are left, so the shift by 56
  // loses none.
  void load() {
    if (size_ - pos_ >= 8) {
      uint64_t word;
      // Eight bytes are read but only seven are kept, since 56 new bits are what fits beside the
      // leftover ones. On a little-endian host the swap puts the first byte on top; the shift by 8
      // drops the eighth, which the next load reads again because pos_ moves by 7.
      std::memcpy(&word, data_ + pos_, 8);
      value_ = (value_ << 56) | (__builtin_bswap64(word) >> 8);
      bits_ += 56;
      pos_ += 7;
    } else if (pos_ < size_) {
      // Fewer than eight bytes are left, so they are taken singly and the 8-byte read can't pass
      // the end of the span.
      value_ = (value_ << 8) | data_[pos_++];
      bits_ += 8;
    } else if (!eof_) {
      value_ <<= 8;
      bits_ += 8;
      eof_ = true;
    } else {
      // Sets the count to 0 instead of adding to it, which keeps the shifts in read_bool valid
      // however long the caller goes on reading.
      bits_ = 0;
      dry_ = true;
    }
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0, pos_ = 0;
  uint64_t value_ = 0;
  // Number of loaded bits below the 8-bit window. At -8 not even the window is filled; a first
  // load makes it 48, or 0 when it could take only one byte.
  int bits_ = -8;
  // The range minus one, between 127 and 254 whenever a read begins.
  uint32_t range_m1_ = 254;
  bool eof_ = false;
  bool dry_ = false;
};

// What parse_header reads from the frame. The defaults matter: fields whose flag is clear in the
// stream are not read and keep them.
struct FrameHeader {
  uint32_t width = 0, height = 0;
  // `absolute` makes the segment values replace the frame's quantizer and filter level; otherwise
  // they are added to them.
  bool segmentation = false, update_map = false, absolute = false;
  int8_t segment_quant[4] = {}, segment_filter[4] = {};
  uint8_t segment_probs[3] = {255, 255, 255};
  int filter_type = 0, filter_level = 0, sharpness = 0;
  bool delta_enabled = false;
  // The stream holds four of each delta, but only the first of each is kept: ref_delta applies to
  // each macroblock, mode_delta to those with kBPred luma.
  int ref_delta = 0, mode_delta = 0;
  int partitions = 1;
  int base_q = 0, y_dc_delta = 0, y2_dc_delta = 0, y2_ac_delta = 0, uv_dc_delta = 0,
      uv_ac_delta = 0;
  // Indexed by block kind, band, context and token node. Kinds as parse_tokens uses them: 0 is
  // luma without its DC, 1 is Y2, 2 is chroma, 3 is luma with its DC. Holds nothing until
  // parse_header copies the defaults in.
  uint8_t probs[4][8][3][11];
  bool skip_present = false;
  uint8_t skip_prob = 0;
};

// Multipliers for one segment, applied to the coefficients while their tokens are read.
struct Dequant {
  int y_dc, y_ac, y2_dc, y2_ac, uv_dc, uv_ac;
};

// Kept for the whole picture, because the loop filter runs after the last macroblock and still
// needs the segment, the luma mode and the coefficient flag.
struct MacroblockInfo {
  uint8_t skip = 0, has_coefficients = 0, luma = 0, chroma = 0, segment = 0;
  // Subblock modes in raster order. They are filled in for whole-block modes too, as context for
  // neighbouring macroblocks.
  uint8_t sub[16] = {};
};

// Whether the nearest blocks above or to the left had tokens. The sum of two such flags, 0 to 2,
// picks the probability context of the next block.
struct NonzeroContext {
  uint8_t y[4] = {}, u[2] = {}, v[2] = {}, y2 = 0;
};

// A sample plane with a border row above, a border column to the left and
// four spare columns to the right. Its rows are made as decoding reaches
// them (the room for all is reserved up front), so a picture whose data ends
// early only occupies the rows it has.
struct Plane {
  std::vector<uint8_t> bytes;
  size_t stride = 0;
  Plane() = default;
  // Starts with the border row alone, so rows() is 0 until grow_to is called. The 5 extra columns
  // are the one on the left and the four on the right.
  Plane(size_t width, size_t height) : bytes(width + 5, 0), stride(width + 5) {
    // Reserving the full size means that growing row by row doesn't reallocate and copy the plane.
    bytes.reserve((width + 5) * (height + 1));
  }
  // Makes rows [0, rows) exist, zero-filled.
  void grow_to(size_t rows) { bytes.resize(std::max(bytes.size(), (rows + 1) * stride), 0); }
  size_t rows() const { return bytes.size() / stride - 1; }
  // Coordinates are those of the picture; x = -1 and y = -1 reach the border, which is how
  // prediction can look left and up without special cases.
  uint8_t* at(size_t x, size_t y) { return bytes.data() + (y + 1) * stride + x + 1; }
};

inline uint8_t clip8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// ---------------------------------------------------------------------------
// Prediction

void prepare_edges(Plane& plane, size_t x, size_t y, int n, int mode, int c, int r) {
  // Fills in the neighbours a macroblock at the picture's top or left edge lacks, so that the
  // predictors can read them like real samples. It must run before the prediction of the same
  // block.
  uint8_t* p = plane.at(x, y);
  const ptrdiff_t s = static_cast<ptrdiff_t>(plane.stride);
  if (c > 0 && r > 0) return;
  if (c == 0) {
    // DC from one real edge is got by copying that edge onto the missing one: the average over
    // both is then the average of the real one. For n = 16 and an edge sum S, (2S + 16) >> 5
    // equals (S + 8) >> 4.
    if (mode == kDC && r > 0) {
      for (int j = 0; j < n; ++j) p[j * s - 1] = p[-s + j];
    } else {
      // Starts at -1 to set the corner as well, which the TM and some subblock predictors read.
      for (int j = -1; j < n; ++j) p[j * s - 1] = 129;
    }
    // In the top row the corner belongs to the row above and takes its value, 127, not the 129 of
    // the left column.
    if (r == 0) p[-s - 1] = 127;
  }
  if (r == 0) {
    if (mode == kDC && c > 0) {
      for (int i = 0; i < n; ++i) p[-s + i] = p[i * s - 1];
    } else {
      // Begins at the corner because a DC macroblock to the left may have overwritten that cell.
      // In the first macroblock, 127 above and 129 to the left give DC prediction a mean of 128.
      std::memset(p - s - 1, 127, n + 1);
    }
    // The four samples above and to the right are read by subblock prediction. In the last column
    // they fall in the plane's spare columns.
    std::memset(p - s + n, 127, 4);
  }
}

// Averages the n samples above and the n to the left. Starting the sum at n, half of the 2n
// samples, rounds to nearest; the shift is log2 of 2n.
void predict_dc(uint8_t* p, ptrdiff_t s, int n) {
  int sum = n;
  for (int i = 0; i < n; ++i) sum += p[-s + i] + p[i * s - 1];
  int shift = n == 16 ? 5 : n == 8 ? 4 : 3;
  uint8_t v = static_cast<uint8_t>(sum >> shift);
  for (int j = 0; j < n; ++j) std::memset(p + j * s, v, n);
}

// Each sample is left + above - corner, clamped: left 100, above 200 and corner 90 give 210.
void predict_tm(uint8_t* p, ptrdiff_t s, int n) {
  const uint8_t* above = p - s;
  int corner = above[-1];
  for (int j = 0; j < n; ++j) {
    int left = p[j * s - 1] - corner;
    for (int i = 0; i < n; ++i) p[j * s + i] = clip8(left + above[i]);
  }
}

// Predicts a whole luma or chroma block from the edges around it. kBPred must not come here, as it
// would be taken for TM.
void predict_block(uint8_t* p, ptrdiff_t s, int n, int mode) {
  switch (mode) {
    case kDC:
      predict_dc(p, s, n);
      break;
    case kV:
      for (int j = 0; j < n; ++j) std::memcpy(p + j * s, p - s, n);
      break;
    case kH:
      for (int j = 0; j < n; ++j) std::memset(p + j * s, p[j * s - 1], n);
      break;
    default:
      predict_tm(p, s, n);
      break;
  }
}

inline uint8_t avg2(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }
inline uint8_t avg3(int a, int b, int c) { return static_cast<uint8_t>((a + 2 * b + c + 2) >> 2); }

// Predicts a 4 × 4 block from 13 neighbours: the corner X, A-H above and above right, I-L down the
// left side. They are copied to locals before the first write. The four samples past the block's
// right edge must be filled in by the caller.
void predict_subblock(uint8_t* p, ptrdiff_t s, int mode) {
  const uint8_t* t = p - s;
  const int X = t[-1], A = t[0], B = t[1], C = t[2], D = t[3], E = t[4], F = t[5], G = t[6],
            H = t[7];
  const int I = p[-1], J = p[s - 1], K = p[2 * s - 1], L = p[3 * s - 1];
  auto at = [&](int x, int y) -> uint8_t& { return p[y * s + x]; };
  switch (mode) {
    case B_DC:
      predict_dc(p, s, 4);
      break;
    case B_TM:
      predict_tm(p, s, 4);
      break;
    case B_VE: {
      const uint8_t v[4] = {avg3(X, A, B), avg3(A, B, C), avg3(B, C, D), avg3(C, D, E)};
      for (int y = 0; y < 4; ++y) std::memcpy(p + y * s, v, 4);
      break;
    }
    case B_HE: {
      // L stands in for the missing sample below the left column.
      const uint8_t v[4] = {avg3(X, I, J), avg3(I, J, K), avg3(J, K, L), avg3(K, L, L)};
      for (int y = 0; y < 4; ++y) std::memset(p + y * s, v[y], 4);
      break;
    }
    case B_LD:
      // Samples with the same x + y share a value, so the pattern runs down to the left. The last
      // diagonal repeats H, as there is no ninth sample above.
      at(0, 0) = avg3(A, B, C);
      at(1, 0) = at(0, 1) = avg3(B, C, D);
      at(2, 0) = at(1, 1) = at(0, 2) = avg3(C, D, E);
      at(3, 0) = at(2, 1) = at(1, 2) = at(0, 3) = avg3(D, E, F);
      at(3, 1) = at(2, 2) = at(1, 3) = avg3(E, F, G);
      at(3, 2) = at(2, 3) = avg3(F, G, H);
      at(3, 3) = avg3(G, H, H);
      break;
    case B_RD:
      // Samples with the same x - y share a value. The edge is read as one line L K J I X A B C D,
      // and each diagonal takes the three-tap average centred on the sample it points at.
      at(0, 3) = avg3(J, K, L);
      at(1, 3) = at(0, 2) = avg3(I, J, K);
      at(2, 3) = at(1, 2) = at(0, 1) = avg3(X, I, J);
      at(3, 3) = at(2, 2) = at(1, 1) = at(0, 0) = avg3(A, X, I);
      at(3, 2) = at(2, 1) = at(1, 0) = avg3(B, A, X);
      at(3, 1) = at(2, 0) = avg3(C, B, A);
      at(3, 0) = avg3(D, C, B);
      break;
    case B_VR:
      // Rows 0 and 2 use two-tap averages and rows 1 and 3 three-tap ones; each lower pair repeats
      // the upper pair moved one sample to the right.
      at(0, 0) = at(1, 2) = avg2(X, A);
      at(1, 0) = at(2, 2) = avg2(A, B);
      at(2, 0) = at(3, 2) = avg2(B, C);
      at(3, 0) = avg2(C, D);
      at(0, 3) = avg3(K, J, I);
      at(0, 2) = avg3(J, I, X);
      at(0, 1) = at(1, 3) = avg3(I, X, A);
      at(1, 1) = at(2, 3) = avg3(X, A, B);
      at(2, 1) = at(3, 3) = avg3(A, B, C);
      at(3, 1) = avg3(B, C, D);
      break;
    case B_VL:
      // Leans the other way from B_VR, using the samples above and above right. The last samples
      // of rows 2 and 3 don't follow the shifted pattern and take averages of their own.
      at(0, 0) = avg2(A, B);
      at(1, 0) = at(0, 2) = avg2(B, C);
      at(2, 0) = at(1, 2) = avg2(C, D);
      at(3, 0) = at(2, 2) = avg2(D, E);
      at(0, 1) = avg3(A, B, C);
      at(1, 1) = at(0, 3) = avg3(B, C, D);
      at(2, 1) = at(1, 3) = avg3(C, D, E);
      at(3, 1) = at(2, 3) = avg3(D, E, F);
      at(3, 2) = avg3(E, F, G);
      at(3, 3) = avg3(F, G, H);
      break;
    case B_HD:
      // B_VR with the two directions exchanged: moving down one row repeats the pattern two
      // samples further right.
      at(0, 0) = at(2, 1) = avg2(I, X);
      at(0, 1) = at(2, 2) = avg2(J, I);
      at(0, 2) = at(2, 3) = avg2(K, J);
      at(0, 3) = avg2(L, K);
      at(3, 0) = avg3(A, B, C);
      at(2, 0) = avg3(X, A, B);
      at(1, 0) = at(3, 1) = avg3(I, X, A);
      at(1, 1) = at(3, 2) = avg3(J, I, X);
      at(1, 2) = at(3, 3) = avg3(K, J, I);
      at(1, 3) = avg3(L, K, J);
      break;
    default:  // B_HU
      at(0, 0) = avg2(I, J);
      at(2, 0) = at(0, 1) = avg2(J, K);
      at(2, 1) = at(0, 2) = avg2(K, L);
      at(1, 0) = avg3(I, J, K);
      at(3, 0) = at(1, 1) = avg3(J, K, L);
      at(3, 1) = at(1, 2) = avg3(K, L, L);
      // The pattern has run past the last left sample, so the rest of the block is flat at L.
      at(3, 2) = at(2, 2) = at(0, 3) = at(1, 3) = at(2, 3) = at(3, 3) = static_cast<uint8_t>(L);
      break;
  }
}

// ---------------------------------------------------------------------------
// Inverse transforms

inline int mul1(int a) { return ((a * 20091) >> 16) + a; }
// Multiplies by about 0.54120; 35468 doesn't fit a signed 16-bit value, which matters to the
// vector form.
inline int mul2(int a) { return (a * 35468) >> 16; }

// Adds the inverse transform of one block to the prediction already in dst, clamping each sample.
void idct_add_scalar(const int16_t* in, uint8_t* dst, ptrdiff_t s, bool dc_only) {
  if (dc_only) {
    // With the other 15 coefficients zero both passes pass the DC through unchanged, so one
    // rounded value serves the whole block: a DC of 20 adds 3 to each sample.
    int dc = (in[0] + 4) >> 3;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) dst[y * s + x] = clip8(dst[y * s + x] + dc);
    return;
  }
  int16_t tmp[16];
  for (int i = 0; i < 4; ++i) {  // down each column
    int a = in[i] + in[8 + i];
    int b = in[i] - in[8 + i];
    int c = mul2(in[4 + i]) - mul1(in[12 + i]);
    int d = mul1(in[4 + i]) + mul2(in[12 + i]);
    tmp[i] = static_cast<int16_t>(a + d);
    tmp[4 + i] = static_cast<int16_t>(b + c);
    tmp[8 + i] = static_cast<int16_t>(b - c);
    tmp[12 + i] = static_cast<int16_t>(a - d);
  }
  for (int y = 0; y < 4; ++y) {  // along each row
    const int16_t* t = tmp + 4 * y;
    int a = t[0] + t[2];
    int b = t[0] - t[2];
    int c = mul2(t[1]) - mul1(t[3]);
    int d = mul1(t[1]) + mul2(t[3]);
    uint8_t* row = dst + y * s;
    // Rounding happens once, at the end of the second pass; the first pass keeps the full scale.
    row[0] = clip8(row[0] + ((a + d + 4) >> 3));
    row[1] = clip8(row[1] + ((b + c + 4) >> 3));
    row[2] = clip8(row[2] + ((b - c + 4) >> 3));
    row[3] = clip8(row[3] + ((a - d + 4) >> 3));
  }
}

#if defined(__SSE2__)
// After the two interleaving steps r01 holds columns 0 and 1 and r23 columns 2 and 3, each as four
// 16-bit values.
inline void transpose4x4(__m128i& r01, __m128i& r23) {
  // r01 holds rows 0 and 1 of four 16-bit values, r23 rows 2 and 3.
  __m128i a = _mm_unpacklo_epi16(r01, _mm_srli_si128(r01, 8));  // 00 10 01 11 02 12 03 13
  __m128i b = _mm_unpacklo_epi16(r23, _mm_srli_si128(r23, 8));  // 20 30 21 31 22 32 23 33
  r01 = _mm_unpacklo_epi32(a, b);                               // 00 10 20 30 01 11 21 31
  r23 = _mm_unpackhi_epi32(a, b);                               // 02 12 22 32 03 13 23 33
}

// One pass of the transform on 16-bit lanes; x × 35468 >> 16 is formed as
// mulhi(x, 35468 - 65536) + x, exactly.
inline void idct_pass(__m128i i0, __m128i i1, __m128i i2, __m128i i3, __m128i& o0, __m128i& o1,
                      __m128i& o2, __m128i& o3) {
  // The wrapped constant is -30068. For x = 100, mulhi gives -46, and adding x gives 54, the same
  // as 100 × 35468 >> 16.
  const __m128i k1 = _mm_set1_epi16(20091), k2 = _mm_set1_epi16(static_cast<int16_t>(35468 - 65536));
  auto m1 = [&](__m128i x) { return _mm_add_epi16(_mm_mulhi_epi16(x, k1), x); };
  auto m2 = [&](__m128i x) { return _mm_add_epi16(_mm_mulhi_epi16(x, k2), x); };
  __m128i a = _mm_add_epi16(i0, i2), b = _mm_sub_epi16(i0, i2);
  __m128i c = _mm_sub_epi16(m2(i1), m1(i3)), d = _mm_add_epi16(m1(i1), m2(i3));
  o0 = _mm_add_epi16(a, d);
  o1 = _mm_add_epi16(b, c);
  o2 = _mm_sub_epi16(b, c);
  o3 = _mm_sub_epi16(a, d);
}
#endif

// Adds the inverse DCT of 16 coefficients to a 4 × 4 block of samples.
void idct_add(const int16_t* in, uint8_t* dst, ptrdiff_t s) {
#if defined(__SSE2__)
  __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
  const __m128i zero = _mm_setzero_si128();
  // Masks out lane 0, the DC, so that `ac` is zero exactly when the other 15 coefficients are.
  __m128i ac = _mm_or_si128(_mm_and_si128(lo, _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0)), hi);
  bool dc_only = _mm_movemask_epi8(_mm_cmpeq_epi16(ac, zero)) == 0xFFFF;
  // With coefficients of magnitude at most 2048 no 16-bit sum below can
  // overflow, so the vector form gives the scalar results.
  __m128i bound = _mm_set1_epi16(2048);
  // The larger of v and -v stands for the magnitude, as SSE2 has no 16-bit absolute value. A lane
  // found over the bound sends the whole block to the scalar form.
  __m128i big = _mm_or_si128(_mm_cmpgt_epi16(_mm_max_epi16(lo, _mm_sub_epi16(zero, lo)), bound),
                             _mm_cmpgt_epi16(_mm_max_epi16(hi, _mm_sub_epi16(zero, hi)), bound));
  if (dc_only || _mm_movemask_epi8(big) != 0) return idct_add_scalar(in, dst, s, dc_only);
  // Columns: the inputs of the first pass are the rows of the block.
  __m128i r0 = lo, r1 = _mm_srli_si128(lo, 8), r2 = hi, r3 = _mm_srli_si128(hi, 8);
  __m128i t0, t1, t2, t3;
  idct_pass(r0, r1, r2, r3, t0, t1, t2, t3);
  // t_k holds row k of the intermediate; transpose so that each vector holds one column.
  __m128i t01 = _mm_unpacklo_epi64(t0, t1), t23 = _mm_unpacklo_epi64(t2, t3);
  transpose4x4(t01, t23);
  __m128i o0, o1, o2, o3;
  // The second pass takes columns as its inputs, so it transforms the four rows side by side.
  idct_pass(t01, _mm_srli_si128(t01, 8), t23, _mm_srli_si128(t23, 8), o0, o1, o2, o3);
  // o_k holds output column k for rows 0-3; back to rows.
  __m128i o01 = _mm_unpacklo_epi64(o0, o1), o23 = _mm_unpacklo_epi64(o2, o3);
  transpose4x4(o01, o23);
  const __m128i four = _mm_set1_epi16(4);
  o01 = _mm_srai_epi16(_mm_add_epi16(o01, four), 3);
  o23 = _mm_srai_epi16(_mm_add_epi16(o23, four), 3);
  auto load_rows = [&](int y) {
    uint32_t a, b;
    // Only 4 bytes of each row are read, and later written, so samples beside the block stay as
    // they are.
    std::memcpy(&a, dst + y * s, 4);
    std::memcpy(&b, dst + (y + 1) * s, 4);
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)),
                                                _mm_cvtsi32_si128(static_cast<int>(b))),
                             zero);
  };
  __m128i p01 = _mm_add_epi16(load_rows(0), o01), p23 = _mm_add_epi16(load_rows(2), o23);
  alignas(16) uint8_t bytes[16];
  // Packing with unsigned saturation does the clamp to 0-255.
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(p01, p23));
  for (int y = 0; y < 4; ++y) std::memcpy(dst + y * s, bytes + 4 * y, 4);
#else
  bool dc_only = true;
  // Looks for a nonzero AC coefficient so that the short DC path can be taken here too.
  for (int i = 1; i < 16; ++i) dc_only &= in[i] == 0;
  idct_add_scalar(in, dst, s, dc_only);
#endif
}

// Inverse Walsh-Hadamard transform of the Y2 block into the DC of the 16 luma blocks.
void inverse_wht(const int16_t* in, int16_t* coeffs) {
  // Columns first, then rows. A lone input of 80 makes the first column of tmp 80 throughout, and
  // each of the 16 outputs becomes (80 + 3) >> 3 = 10.
  int tmp[16];
  for (int i = 0; i < 4; ++i) {
    int a0 = in[i] + in[12 + i], a1 = in[4 + i] + in[8 + i];
    int a2 = in[4 + i] - in[8 + i], a3 = in[i] - in[12 + i];
    tmp[i] = a0 + a1;
    tmp[8 + i] = a0 - a1;
    tmp[4 + i] = a3 + a2;
    tmp[12 + i] = a3 - a2;
  }
  for (int i = 0; i < 4; ++i) {
    // The rounding term goes in through the DC, which is part of all four outputs of the row.
    int dc = tmp[4 * i] + 3;
    int a0 = dc + tmp[4 * i + 3], a1 = tmp[4 * i + 1] + tmp[4 * i + 2];
    int a2 = tmp[4 * i + 1] - tmp[4 * i + 2], a3 = dc - tmp[4 * i + 3];
    // Writes every 16th place, the DC of one luma block each. The highest is 240, below the Y2
    // input at 384, so input and output don't overlap in the shared buffer.
    coeffs[(4 * i + 0) * 16] = static_cast<int16_t>((a0 + a1) >> 3);
    coeffs[(4 * i + 1) * 16] = static_cast<int16_t>((a3 + a2) >> 3);
    coeffs[(4 * i + 2) * 16] = static_cast<int16_t>((a0 - a1) >> 3);
    coeffs[(4 * i + 3) * 16] = static_cast<int16_t>((a3 - a2) >> 3);
  }
}

// ---------------------------------------------------------------------------
// Tokens

int read_large_value(BoolDecoder& d, const uint8_t* p) {
  // Called after p[2] has said that the magnitude is above 1. The tree gives 2, 3-4, 5-6 and 7-10
  // directly and leaves larger values to the categories.
  if (!d.read_bool(p[3])) {
    if (!d.read_bool(p[4])) return 2;
    return 3 + d.read_bool(p[5]);
  }
  if (!d.read_bool(p[6])) {
    if (!d.read_bool(p[7])) return 5 + d.read_bool(159);
    int high = d.read_bool(165);
    int low = d.read_bool(145);
    return 7 + 2 * high + low;
  }
  // Two bits choose the category, the second with a probability that depends on the first.
  // Category 1 followed by the bits 0110 gives 19 + 6 = 25.
  int b1 = d.read_bool(p[8]);
  int b0 = d.read_bool(p[9 + b1]);
  int category = 2 * b1 + b0;
  int v = 0;
  for (const uint8_t* q = kCategoryProbs[category]; *q != 0; ++q) v = 2 * v + d.read_bool(*q);
  return kCategoryBase[category] + v;
}

// Reads one block's tokens; true when the block had any (its context flag).
bool read_coefficients(BoolDecoder& d, const uint8_t (*probs)[3][11], int ctx, int first,
                       int dc_factor, int ac_factor, int16_t* out) {
  // `first` is 1 for luma blocks whose DC comes from the Y2 block; position 0 is then neither read
  // nor written.
  int j = first;
  const uint8_t* p = probs[kBands[j]][ctx];
  // The end-of-block question. A no at the very start means an empty block, the only case that
  // returns false.
  if (!d.read_bool(p[0])) return false;
  for (;;) {
    // After a zero token the end-of-block question is left out, so the loop goes straight to the
    // next position, with context 0.
    while (!d.read_bool(p[1])) {
      if (j == 15) return true;
      ++j;
      p = probs[kBands[j]][0];
    }
    int v, next_ctx;
    if (!d.read_bool(p[2])) {
      v = 1;
      next_ctx = 1;
    } else {
      v = read_large_value(d, p);
      next_ctx = 2;
    }
    if (d.read_bool(128)) v = -v;
    // Dequantizes and reorders in one step. Zeros are not stored, so the caller must have cleared
    // `out`.
    out[kZigzag[j]] = static_cast<int16_t>(v * (j > 0 ? ac_factor : dc_factor));
    if (j == 15) return true;
    ++j;
    // The next context is 1 after a magnitude of 1 and 2 after a larger one.
    p = probs[kBands[j]][next_ctx];
    if (!d.read_bool(p[0])) return true;
  }
}

// ---------------------------------------------------------------------------
// Loop filter

#if !defined(__SSE2__)
inline int sclamp(int v) { return v < -128 ? -128 : v > 127 ? 127 : v; }

// Applies the filter across one edge position; p points at q0, `s` steps across the edge.
inline bool edge_test(const uint8_t* p, ptrdiff_t s, int limit) {
  int p1 = p[-2 * s], p0 = p[-s], q0 = p[0], q1 = p[s];
  // For p1 = 98, p0 = 100, q0 = 110, q1 = 114 the measure is 2 × 10 + 16 / 2 = 28. Larger steps
  // than the limit count as picture content and are left unfiltered.
  return std::abs(p0 - q0) * 2 + (std::abs(p1 - q1) >> 1) <= limit;
}

// Each side of the edge must be smooth: no neighbouring pair among its four samples may differ by
// more than `interior`.
inline bool interior_test(const uint8_t* p, ptrdiff_t s, int interior) {
  int p3 = p[-4 * s], p2 = p[-3 * s], p1 = p[-2 * s], p0 = p[-s];
  int q0 = p[0], q1 = p[s], q2 = p[2 * s], q3 = p[3 * s];
  return std::abs(p3 - p2) <= interior && std::abs(p2 - p1) <= interior &&
         std::abs(p1 - p0) <= interior && std::abs(q1 - q0) <= interior &&
         std::abs(q2 - q1) <= interior && std::abs(q3 - q2) <= interior;
}

// A large step right next to the edge on either side; it picks the filter that changes fewer
// samples.
inline bool high_edge_variance(const uint8_t* p, ptrdiff_t s, int threshold) {
  return std::abs(p[-2 * s] - p[-s]) > threshold || std::abs(p[s] - p[0]) > threshold;
}

// The common adjustment; returns the amount subtracted from q0.
inline int common_adjust(uint8_t* p, ptrdiff_t s, bool outer_taps) {
  // Samples are moved to -128..127 because the clamps are defined on signed bytes.
  int p1 = p[-2 * s] - 128, p0 = p[-s] - 128, q0 = p[0] - 128, q1 = p[s] - 128;
  // For p1 = p0 = 100 and q0 = q1 = 110, a = -10 + 30 = 20, so f1 = 24 >> 3 = 3 and f2 = 23 >> 3 =
  // 2: p0 becomes 102 and q0 107.
  int a = sclamp((outer_taps ? sclamp(p1 - q1) : 0) + 3 * (q0 - p0));
  int f1 = sclamp(a + 4) >> 3;
  int f2 = sclamp(a + 3) >> 3;
  p[0] = static_cast<uint8_t>(sclamp(q0 - f1) + 128);
  p[-s] = static_cast<uint8_t>(sclamp(p0 + f2) + 128);
  return f1;
}

// Spreads the correction over three samples on each side with weights of 27, 18 and 9 in 128. A
// step from 100 to 110 gives w = 20 and corrections of 4, 3 and 1, so the samples become 101 103
// 104 | 106 107 109.
void macroblock_filter(uint8_t* p, ptrdiff_t s) {
  int p2 = p[-3 * s] - 128, p1 = p[-2 * s] - 128, p0 = p[-s] - 128;
  int q0 = p[0] - 128, q1 = p[s] - 128, q2 = p[2 * s] - 128;
  int w = sclamp(sclamp(p1 - q1) + 3 * (q0 - p0));
  int a = sclamp((27 * w + 63) >> 7);
  p[0] = static_cast<uint8_t>(sclamp(q0 - a) + 128);
  p[-s] = static_cast<uint8_t>(sclamp(p0 + a) + 128);
  a = sclamp((18 * w + 63) >> 7);
  p[s] = static_cast<uint8_t>(sclamp(q1 - a) + 128);
  p[-2 * s] = static_cast<uint8_t>(sclamp(p1 + a) + 128);
  a = sclamp((9 * w + 63) >> 7);
  p[2 * s] = static_cast<uint8_t>(sclamp(q2 - a) + 128);
  p[-3 * s] = static_cast<uint8_t>(sclamp(p2 + a) + 128);
}

// The normal filter along one edge of `count` positions. `across` steps over
// the edge, `along` from one position to the next.
void filter_edge(uint8_t* p, ptrdiff_t across, ptrdiff_t along, int count, bool inner, int limit,
                 int interior, int threshold) {
  for (int i = 0; i < count; ++i, p += along) {
    if (!edge_test(p, across, limit) || !interior_test(p, across, interior)) continue;
    bool hev = high_edge_variance(p, across, threshold);
    if (!inner) {
      if (hev)
        common_adjust(p, across, true);
      else
        macroblock_filter(p, across);
    } else {
      // On inner edges the outer taps count only where the variance is high; elsewhere p1 and q1
      // are adjusted too, by half of f1 rounded up.
      int f1 = common_adjust(p, across, hev);
      if (!hev) {
        int a2 = (f1 + 1) >> 1;
        p[across] = static_cast<uint8_t>(sclamp(p[across] - 128 - a2) + 128);
        p[-2 * across] = static_cast<uint8_t>(sclamp(p[-2 * across] - 128 + a2) + 128);
      }
    }
  }
}

// The simple filter has neither the interior nor the variance test and changes only p0 and q0.
void simple_edge(uint8_t* p, ptrdiff_t across, ptrdiff_t along, int count, int limit) {
  for (int i = 0; i < count; ++i, p += along)
    if (edge_test(p, across, limit)) common_adjust(p, across, true);
}

#endif

#if defined(__SSE2__)
// The same filters on 16 edge positions at once. The eight samples across
// the edge (p3 p2 p1 p0 q0 q1 q2 q3) of every position are gathered into
// eight vectors; saturating byte arithmetic gives the clamps of the scalar
// rules exactly (three saturating additions of c(q0 - p0) equal
// c(x + 3 × (q0 - p0)), as all three have one sign).
struct Lanes {
  // One vector per distance from the edge, v[0] = p3 up to v[7] = q3; a byte lane is one position
  // along the edge.
  __m128i v[8];
};

// One of the two saturating differences is 0, so the OR is the absolute difference.
inline __m128i abs_diff(__m128i a, __m128i b) {
  return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

inline __m128i at_most(__m128i v, int limit) {  // lanes where v <= limit
  // The saturating difference is 0 exactly when v is not above the limit. The limit has to fit in
  // an unsigned byte.
  return _mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(static_cast<char>(limit))), _mm_setzero_si128());
}

inline __m128i edge_mask(const Lanes& l, int limit) {
  __m128i d0 = abs_diff(l.v[3], l.v[4]), d1 = abs_diff(l.v[2], l.v[5]);
  // SSE2 has no byte shift. Clearing the low bit of each byte first keeps it from moving into the
  // byte below it in the 16-bit shift.
  __m128i half = _mm_srli_epi16(_mm_and_si128(d1, _mm_set1_epi8(static_cast<char>(0xFE))), 1);
  // The sum may saturate at 255, which still fails the test: the largest limit loop_filter forms
  // is (63 + 2) × 2 + 63 = 193.
  return at_most(_mm_adds_epu8(_mm_adds_epu8(d0, d0), half), limit);
}

inline __m128i interior_mask(const Lanes& l, int interior) {
  __m128i m = _mm_max_epu8(abs_diff(l.v[0], l.v[1]), abs_diff(l.v[1], l.v[2]));
  m = _mm_max_epu8(m, _mm_max_epu8(abs_diff(l.v[2], l.v[3]), abs_diff(l.v[5], l.v[4])));
  m = _mm_max_epu8(m, _mm_max_epu8(abs_diff(l.v[6], l.v[5]), abs_diff(l.v[7], l.v[6])));
  return at_most(m, interior);
}

inline __m128i hev_mask(const Lanes& l, int threshold) {
  __m128i m = _mm_max_epu8(abs_diff(l.v[2], l.v[3]), abs_diff(l.v[5], l.v[4]));
  // Inverts the at-most test, giving lanes where a difference is above the threshold.
  return _mm_xor_si128(at_most(m, threshold), _mm_set1_epi8(-1));
}

// Flipping the top bit subtracts 128 and, done again, adds it back, so the same function converts
// in both directions.
inline __m128i to_signed(__m128i v) { return _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80))); }

// Signed bytes shifted right arithmetically by n.
inline __m128i sra_epi8(__m128i v, int n) {
  // Doubling each byte puts it in the upper half of a 16-bit lane; shifting by 8 + n then extends
  // the sign and drops the copy.
  __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8 + n);
  __m128i hi = _mm_srai_epi16(_mm_unpackhi_epi8(v, v), 8 + n);
  return _mm_packs_epi16(lo, hi);
}

// c((outer ? c(p1 - q1) : 0) + 3 × (q0 - p0)) on signed samples.
inline __m128i filter_value(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i outer) {
  // `outer` is a mask per lane, so positions with and without the outer taps can be worked on
  // together.
  __m128i a = _mm_and_si128(_mm_subs_epi8(p1, q1), outer);
  __m128i d = _mm_subs_epi8(q0, p0);
  return _mm_adds_epi8(_mm_adds_epi8(_mm_adds_epi8(a, d), d), d);
}

// The common adjustment with value a (0 in lanes left alone); returns the
// amount subtracted from q0.
inline __m128i adjust(__m128i& p0, __m128i& q0, __m128i a) {
  // In a lane where a is 0, 4 >> 3 and 3 >> 3 are both 0, so masked positions come out unchanged.
  __m128i f1 = sra_epi8(_mm_adds_epi8(a, _mm_set1_epi8(4)), 3);
  __m128i f2 = sra_epi8(_mm_adds_epi8(a, _mm_set1_epi8(3)), 3);
  q0 = _mm_subs_epi8(q0, f1);
  p0 = _mm_adds_epi8(p0, f2);
  return f1;
}

// c((k × w + 63) >> 7) on signed bytes.
inline __m128i tap(__m128i w, int k) {
  // Works in 16 bits, where 27 × 128 + 63 fits easily. A zero w gives 63 >> 7 = 0, which leaves
  // masked lanes alone.
  const __m128i mul = _mm_set1_epi16(static_cast<int16_t>(k)), round = _mm_set1_epi16(63);
  __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(w, w), 8);
  __m128i hi = _mm_srai_epi16(_mm_unpackhi_epi8(w, w), 8);
  lo = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, mul), round), 7);
  hi = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, mul), round), 7);
  return _mm_packs_epi16(lo, hi);
}

void simple_lanes(Lanes& l, int limit) {
  // The mask comes from the unfiltered samples and is applied to the filter value, not to the
  // results.
  __m128i mask = edge_mask(l, limit);
  __m128i p1 = to_signed(l.v[2]), p0 = to_signed(l.v[3]), q0 = to_signed(l.v[4]), q1 = to_signed(l.v[5]);
  __m128i a = _mm_and_si128(filter_value(p1, p0, q0, q1, _mm_set1_epi8(-1)), mask);
  adjust(p0, q0, a);
  l.v[3] = to_signed(p0);
  l.v[4] = to_signed(q0);
}

// Computes both variants of the filter and keeps them apart by masks: a lane gets a nonzero value
// in at most one of them.
void normal_lanes(Lanes& l, bool inner, int limit, int interior, int threshold) {
  __m128i mask = _mm_and_si128(edge_mask(l, limit), interior_mask(l, interior));
  __m128i hev = hev_mask(l, threshold);
  __m128i p2 = to_signed(l.v[1]), p1 = to_signed(l.v[2]), p0 = to_signed(l.v[3]);
  __m128i q0 = to_signed(l.v[4]), q1 = to_signed(l.v[5]), q2 = to_signed(l.v[6]);
  if (!inner) {
    __m128i w = _mm_and_si128(filter_value(p1, p0, q0, q1, _mm_set1_epi8(-1)), mask);
    // Lanes with high variance get the common adjustment. The others pass through it unchanged, so
    // the taps below still start from their original p0 and q0.
    adjust(p0, q0, _mm_and_si128(w, hev));
    w = _mm_andnot_si128(hev, w);
    __m128i a = tap(w, 27);
    q0 = _mm_subs_epi8(q0, a);
    p0 = _mm_adds_epi8(p0, a);
    a = tap(w, 18);
    q1 = _mm_subs_epi8(q1, a);
    p1 = _mm_adds_epi8(p1, a);
    a = tap(w, 9);
    q2 = _mm_subs_epi8(q2, a);
    p2 = _mm_adds_epi8(p2, a);
  } else {
    // The variance mask serves as the outer-tap switch, as on the inner edges of the scalar
    // filter.
    __m128i a = _mm_and_si128(filter_value(p1, p0, q0, q1, hev), mask);
    __m128i f1 = adjust(p0, q0, a);
    // (f1 + 1) >> 1 where the variance is low; f1 + 1 cannot overflow.
    __m128i a2 = _mm_andnot_si128(hev, sra_epi8(_mm_add_epi8(f1, _mm_set1_epi8(1)), 1));
    q1 = _mm_subs_epi8(q1, a2);
    p1 = _mm_adds_epi8(p1, a2);
  }
  l.v[1] = to_signed(p2);
  l.v[2] = to_signed(p1);
  l.v[3] = to_signed(p0);
  l.v[4] = to_signed(q0);
  l.v[5] = to_signed(q1);
  l.v[6] = to_signed(q2);
}

// A horizontal edge: positions run along rows; `lo` and `hi` hold the q0
// samples of positions 0-7 and 8-15.
void gather_rows(const uint8_t* lo, const uint8_t* hi, ptrdiff_t s, Lanes& l) {
  // Two separate pointers let one call take 16 luma positions, with hi = lo + 8, or 8 of U
  // together with 8 of V.
  for (int k = 0; k < 8; ++k) {
    __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo + (k - 4) * s));
    __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(hi + (k - 4) * s));
    l.v[k] = _mm_unpacklo_epi64(a, b);
  }
}

void scatter_rows(uint8_t* lo, uint8_t* hi, ptrdiff_t s, const Lanes& l) {
  // Skips p3 and q3, which the filters read but don't change.
  for (int k = 1; k < 7; ++k) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lo + (k - 4) * s), l.v[k]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(hi + (k - 4) * s), _mm_srli_si128(l.v[k], 8));
  }
}

// A vertical edge: positions run down columns; row i of positions 0-7
// starts at lo + i × s, of positions 8-15 at hi + (i - 8) × s.
void gather_columns(const uint8_t* lo, const uint8_t* hi, ptrdiff_t s, Lanes& l) {
  // Turns 16 rows of 8 bytes into 8 columns of 16 by interleaving ever wider units. Each t[i]
  // holds rows 2i and 2i + 1.
  __m128i t[8];
  for (int i = 0; i < 8; ++i) {
    // Starts four samples left of the edge so that the eight bytes run from p3 to q3.
    const uint8_t* r0 = (i < 4 ? lo + 2 * i * s : hi + 2 * (i - 4) * s) - 4;
    __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0));
    __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + s));
    t[i] = _mm_unpacklo_epi8(a, b);
  }
  // Each vector now holds four rows of four columns: u[0] has columns 0-3 of rows 0-3, u[1]
  // columns 4-7 of the same rows.
  __m128i u[8];
  for (int i = 0; i < 4; ++i) {
    u[2 * i] = _mm_unpacklo_epi16(t[2 * i], t[2 * i + 1]);
    u[2 * i + 1] = _mm_unpackhi_epi16(t[2 * i], t[2 * i + 1]);
  }
  // Eight rows of two columns each: v[0] to v[3] cover rows 0-7, v[4] to v[7] rows 8-15. Joining
  // the halves below completes the columns.
  __m128i v[8];
  for (int i = 0; i < 2; ++i) {
    v[4 * i + 0] = _mm_unpacklo_epi32(u[4 * i], u[4 * i + 2]);
    v[4 * i + 1] = _mm_unpackhi_epi32(u[4 * i], u[4 * i + 2]);
    v[4 * i + 2] = _mm_unpacklo_epi32(u[4 * i + 1], u[4 * i + 3]);
    v[4 * i + 3] = _mm_unpackhi_epi32(u[4 * i + 1], u[4 * i + 3]);
  }
  for (int c = 0; c < 4; ++c) {
    l.v[2 * c] = _mm_unpacklo_epi64(v[c], v[4 + c]);
    l.v[2 * c + 1] = _mm_unpackhi_epi64(v[c], v[4 + c]);
  }
}

void scatter_columns(uint8_t* lo, uint8_t* hi, ptrdiff_t s, const Lanes& l) {
  // The reverse of gather_columns: pairs of columns are interleaved first, then groups of four,
  // then whole rows of eight.
  __m128i a[8];
  for (int c = 0; c < 4; ++c) {
    a[2 * c] = _mm_unpacklo_epi8(l.v[2 * c], l.v[2 * c + 1]);
    a[2 * c + 1] = _mm_unpackhi_epi8(l.v[2 * c], l.v[2 * c + 1]);
  }
  __m128i b[8];
  for (int h = 0; h < 2; ++h) {
    b[4 * h + 0] = _mm_unpacklo_epi16(a[h], a[2 + h]);
    b[4 * h + 1] = _mm_unpackhi_epi16(a[h], a[2 + h]);
    b[4 * h + 2] = _mm_unpacklo_epi16(a[4 + h], a[6 + h]);
    b[4 * h + 3] = _mm_unpackhi_epi16(a[4 + h], a[6 + h]);
  }
  // b[4h + k] holds rows 8h + 2k and 8h + 2k + 1 as columns 0-3 (k = 0, 1) or 4-7 (k = 2, 3).
  for (int h = 0; h < 2; ++h) {
    for (int k = 0; k < 2; ++k) {
      // Joins columns 0-3 and 4-7 of the four rows from 8h + 4k. For h = 1 and k = 1 these are
      // rows 12-15, stored at rows 4-7 of `hi`.
      __m128i rows_lo = _mm_unpacklo_epi32(b[4 * h + k], b[4 * h + 2 + k]);
      __m128i rows_hi = _mm_unpackhi_epi32(b[4 * h + k], b[4 * h + 2 + k]);
      int r = 8 * h + 4 * k;
      uint8_t* base = h == 0 ? lo : hi;
      int rr = r - 8 * h;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(base + rr * s - 4), rows_lo);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(base + (rr + 1) * s - 4), _mm_srli_si128(rows_lo, 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(base + (rr + 2) * s - 4), rows_hi);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(base + (rr + 3) * s - 4), _mm_srli_si128(rows_hi, 8));
    }
  }
}

// Filters 16 positions of an edge; `vertical` edges run down columns.
template <class Filter>
void filter16(uint8_t* lo, uint8_t* hi, ptrdiff_t s, bool vertical, Filter f) {
  // `f` changes the lanes in place. Gathering and scattering must use the same direction and
  // pointers.
  Lanes l;
  if (vertical) {
    gather_columns(lo, hi, s, l);
    f(l);
    scatter_columns(lo, hi, s, l);
  } else {
    gather_rows(lo, hi, s, l);
    f(l);
    scatter_rows(lo, hi, s, l);
  }
}
#endif

// ---------------------------------------------------------------------------
// The decoder

struct Decoder {
  FrameHeader h;
  Dequant dq[4];
  // The first partition: the frame header and, right after it, the modes of each macroblock.
  // parse_modes goes on where parse_header stopped.
  BoolDecoder first;
  // The token partitions, at least one after a successful parse_header. They point into the input
  // bytes, which must stay alive while decoding runs.
  std::vector<BoolDecoder> parts;
  int cols = 0, rows = 0;
  int decoded_rows = 0;  // macroblock rows decoded before the data ran out
  Plane y, u, v;
  std::vector<MacroblockInfo> info;

  // The order of use is parse_header, then cols and rows set from the size, compute_dequant,
  // decode_macroblocks and last loop_filter; each step reads what those before it stored.
  const char* parse_header(std::span<const uint8_t> in);
  void compute_dequant();
  bool data_exhausted() const;
  void decode_macroblocks();
  void parse_modes(MacroblockInfo& mb, uint8_t* above_modes, uint8_t* left_modes);
  void parse_tokens(BoolDecoder& t, MacroblockInfo& mb, NonzeroContext& above,
                    NonzeroContext& left, int16_t* coeffs);
  void reconstruct(const MacroblockInfo& mb, int c, int r, int16_t* coeffs);
  void loop_filter();
};

const char* Decoder::parse_header(std::span<const uint8_t> in) {
  // The tag, start code and dimensions take 10 bytes, read below without further checks.
  if (in.size() <= 9) return "vp8: truncated";
  uint32_t tag = in[0] | in[1] << 8 | in[2] << 16;
  if (tag & 1) return "vp8: not a keyframe";
  // The tag's upper 19 bits are the size of the first partition in bytes.
  uint32_t first_size = tag >> 5;
  if (in[3] != 0x9D || in[4] != 0x01 || in[5] != 0x2A) return "vp8: bad start code";
  // Only the low 14 bits are the dimension, so neither side can exceed 16383.
  h.width = (in[6] | in[7] << 8) & 0x3FFF;
  h.height = (in[8] | in[9] << 8) & 0x3FFF;
  if (h.width == 0 || h.height == 0) return "zero image dimension";
  if (uint64_t(h.width) * h.height > max_image_pixels) return "image too large";
  // The input has at least 10 bytes here, so the subtraction can't wrap.
  if (first_size > in.size() - 10) return "vp8: truncated first partition";
  first = BoolDecoder(in.subspan(10, first_size));
  BoolDecoder& d = first;
  // Read for its effect on the decoder's position. Each field depends on those before it having
  // been consumed, so reads with unused results can't be dropped.
  d.read_literal(2);  // colour space and clamping type
  h.segmentation = d.read_bool(128);
  if (h.segmentation) {
    h.update_map = d.read_bool(128);
    bool update_data = d.read_bool(128);
    if (update_data) {
      h.absolute = d.read_bool(128);
      // Seven bits and a sign give at most ±127, which fits int8_t.
      for (auto& q : h.segment_quant) q = static_cast<int8_t>(d.read_signed(7));
      for (auto& f : h.segment_filter) f = static_cast<int8_t>(d.read_signed(6));
    }
    if (h.update_map)
      for (auto& p : h.segment_probs) p = d.read_bool(128) ? static_cast<uint8_t>(d.read_literal(8)) : 255;
  }
  h.filter_type = d.read_bool(128);
  h.filter_level = static_cast<int>(d.read_literal(6));
  h.sharpness = static_cast<int>(d.read_literal(3));
  h.delta_enabled = d.read_bool(128);
  // The second flag, whether new deltas follow, is in the stream only when the first is set; the
  // short circuit keeps to that.
  if (h.delta_enabled && d.read_bool(128)) {
    for (int i = 0; i < 4; ++i) {
      int v = d.read_signed(6);
      if (i == 0) h.ref_delta = v;
    }
    for (int i = 0; i < 4; ++i) {
      int v = d.read_signed(6);
      if (i == 0) h.mode_delta = v;
    }
  }
  // Two bits give 1, 2, 4 or 8 token partitions.
  h.partitions = 1 << d.read_literal(2);
  h.base_q = static_cast<int>(d.read_literal(7));
  h.y_dc_delta = d.read_signed(4);
  h.y2_dc_delta = d.read_signed(4);
  h.y2_ac_delta = d.read_signed(4);
  h.uv_dc_delta = d.read_signed(4);
  h.uv_ac_delta = d.read_signed(4);
  d.read_bool(128);  // refresh entropy probabilities
  // Starts from the defaults; the loop below replaces single entries where the stream flags them,
  // reading one flag for each of the 4 × 8 × 3 × 11 entries.
  std::memcpy(h.probs, kDefaultCoeffProbs, sizeof h.probs);
  for (int t = 0; t < 4; ++t)
    for (int b = 0; b < 8; ++b)
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 11; ++i)
          if (d.read_bool(kCoeffUpdateProbs[t][b][c][i]))
            h.probs[t][b][c][i] = static_cast<uint8_t>(d.read_literal(8));
  h.skip_present = d.read_bool(128);
  if (h.skip_present) h.skip_prob = static_cast<uint8_t>(d.read_literal(8));

  size_t sizes_at = 10 + size_t(first_size);
  // Three bytes give the size of each partition but the last, which takes what remains. Four
  // partitions have a table of 9 bytes.
  size_t table = 3 * size_t(h.partitions - 1);
  if (in.size() - sizes_at < table) return "vp8: truncated partition sizes";
  size_t start = sizes_at + table;
  for (int k = 0; k < h.partitions; ++k) {
    // Partitions that reach past the input are cut short and later ones may be empty. That is not
    // an error here: the decoder reports itself exhausted, and decode_macroblocks stops on that.
    size_t begin = std::min(start, in.size());
    size_t end = in.size();
    if (k + 1 < h.partitions) {
      const uint8_t* s = in.data() + sizes_at + 3 * k;
      end = std::min(in.size(), begin + (s[0] | s[1] << 8 | s[2] << 16));
    }
    parts.emplace_back(in.subspan(begin, end - begin));
    start = end;
  }
  return nullptr;
}

void Decoder::compute_dequant() {
  // Deltas can push the index below 0 or above 127, so each sum is clamped just before its table
  // lookup.
  auto clamp_q = [](int q) { return std::clamp(q, 0, 127); };
  for (int s = 0; s < 4; ++s) {
    int q = h.base_q;
    // Without segmentation the four entries come out equal, and macroblocks stay in segment 0.
    if (h.segmentation) q = (h.absolute ? 0 : h.base_q) + h.segment_quant[s];
    Dequant& d = dq[s];
    d.y_dc = kDcTable[clamp_q(q + h.y_dc_delta)];
    d.y_ac = kAcTable[clamp_q(q)];
    d.y2_dc = 2 * kDcTable[clamp_q(q + h.y2_dc_delta)];
    // The Y2 AC step is the table value times 1.55, rounded down and not below 8.
    d.y2_ac = std::max(kAcTable[clamp_q(q + h.y2_ac_delta)] * 155 / 100, 8);
    d.uv_dc = std::min<int>(kDcTable[clamp_q(q + h.uv_dc_delta)], 132);
    d.uv_ac = kAcTable[clamp_q(q + h.uv_ac_delta)];
  }
}

// Reads one macroblock's modes and then leaves its bottom and right subblock modes for the
// neighbours below and to the right. Macroblocks must therefore be parsed in raster order.
void Decoder::parse_modes(MacroblockInfo& mb, uint8_t* above_modes, uint8_t* left_modes) {
  BoolDecoder& d = first;
  if (h.update_map) {
    // A two-level tree: the first bit chooses between segments 0-1 and 2-3, the second picks one
    // of the two with its own probability.
    mb.segment = !d.read_bool(h.segment_probs[0])
                     ? static_cast<uint8_t>(d.read_bool(h.segment_probs[1]))
                     : static_cast<uint8_t>(2 + d.read_bool(h.segment_probs[2]));
  }
  if (h.skip_present) mb.skip = static_cast<uint8_t>(d.read_bool(h.skip_prob));
  mb.luma = static_cast<uint8_t>(d.read_tree(kLumaModeTree, kLumaModeProbs));
  if (mb.luma == kBPred) {
    for (int i = 0; i < 16; ++i) {
      // The contexts are the modes of the subblocks above and to the left. Subblock 5 uses 1 and 4
      // of this macroblock; subblock 0 uses both neighbouring macroblocks.
      int above = i < 4 ? above_modes[i] : mb.sub[i - 4];
      int left = (i & 3) == 0 ? left_modes[i >> 2] : mb.sub[i - 1];
      mb.sub[i] = static_cast<uint8_t>(d.read_tree(kSubblockModeTree, kSubblockModeProbs[above][left]));
    }
  } else {
    // Gives a whole-block mode the subblock mode that resembles it, so a later kBPred neighbour
    // has a context to read.
    static constexpr uint8_t implied[4] = {B_DC, B_VE, B_HE, B_TM};
    std::memset(mb.sub, implied[mb.luma], 16);
  }
  for (int k = 0; k < 4; ++k) {
    above_modes[k] = mb.sub[12 + k];
    left_modes[k] = mb.sub[4 * k + 3];
  }
  mb.chroma = static_cast<uint8_t>(d.read_tree(kChromaModeTree, kChromaModeProbs));
}

void Decoder::parse_tokens(BoolDecoder& t, MacroblockInfo& mb, NonzeroContext& above,
                           NonzeroContext& left, int16_t* coeffs) {
  // A skipped macroblock has no tokens, so its neighbours must see empty blocks.
  if (mb.skip) {
    uint8_t y2_above = above.y2, y2_left = left.y2;
    above = NonzeroContext{};
    left = NonzeroContext{};
    // A kBPred macroblock has no Y2 block, so the Y2 flags of the last macroblock that had one
    // stay in force.
    if (mb.luma == kBPred) {
      above.y2 = y2_above;
      left.y2 = y2_left;
    }
    mb.has_coefficients = 0;
    return;
  }
  const Dequant& q = dq[mb.segment];
  bool any = false;
  int first_pos = 0;
  const uint8_t(*luma_probs)[3][11] = h.probs[3];
  if (mb.luma != kBPred) {
    // The Y2 block is read first and kept as block 24, behind 16 luma and 8 chroma blocks. Its 16
    // values become the luma DCs, which is why the luma blocks then start at position 1.
    bool nz = read_coefficients(t, h.probs[1], above.y2 + left.y2, 0, q.y2_dc, q.y2_ac, coeffs + 24 * 16);
    above.y2 = left.y2 = nz;
    any |= nz;
    first_pos = 1;
    luma_probs = h.probs[0];
  }
  for (int by = 0; by < 4; ++by) {
    for (int bx = 0; bx < 4; ++bx) {
      bool nz = read_coefficients(t, luma_probs, above.y[bx] + left.y[by], first_pos, q.y_dc,
                                  q.y_ac, coeffs + (by * 4 + bx) * 16);
      // The flags are overwritten as the blocks go by, so each block sees its direct neighbours,
      // inside this macroblock or out.
      above.y[bx] = left.y[by] = nz;
      any |= nz;
    }
  }
  for (int plane = 0; plane < 2; ++plane) {
    uint8_t* a = plane == 0 ? above.u : above.v;
    uint8_t* l = plane == 0 ? left.u : left.v;
    for (int by = 0; by < 2; ++by) {
      for (int bx = 0; bx < 2; ++bx) {
        // U takes blocks 16-19 and V blocks 20-23, each with flags of its own but with shared
        // probabilities.
        bool nz = read_coefficients(t, h.probs[2], a[bx] + l[by], 0, q.uv_dc, q.uv_ac,
                                    coeffs + (16 + 4 * plane + by * 2 + bx) * 16);
        a[bx] = l[by] = nz;
        any |= nz;
      }
    }
  }
  mb.has_coefficients = any;
}

// A skipped macroblock has no residue: its prediction is the result.
void Decoder::reconstruct(const MacroblockInfo& mb, int c, int r, int16_t* coeffs) {
  const ptrdiff_t ys = static_cast<ptrdiff_t>(y.stride);
  const bool residue = !mb.skip;
  uint8_t* py = y.at(16 * c, 16 * r);
  // Has to come first, since the predictors read the border cells it fills.
  prepare_edges(y, 16 * c, 16 * r, 16, mb.luma, c, r);
  if (mb.luma != kBPred) {
    predict_block(py, ys, 16, mb.luma);
    if (residue) {
      // Must run before the luma transforms: it supplies the DC of each of the 16 blocks, which
      // the tokens left at 0.
      inverse_wht(coeffs + 24 * 16, coeffs);
      for (int i = 0; i < 16; ++i) idct_add(coeffs + 16 * i, py + (i >> 2) * 4 * ys + (i & 3) * 4, ys);
    }
  } else {
    // Subblocks 7, 11 and 15 have no decoded samples above and to the right, so they use the ones
    // above the macroblock. These are copied to rows 3, 7 and 11 just beyond the right edge; the
    // next macroblock overwrites them, or they lie in the spare columns.
    for (int k = 1; k < 4; ++k) std::memcpy(py + (4 * k - 1) * ys + 16, py - ys + 16, 4);
    for (int i = 0; i < 16; ++i) {
      uint8_t* p = py + (i >> 2) * 4 * ys + (i & 3) * 4;
      // Prediction and residue alternate block by block, because each subblock is predicted from
      // the finished samples of the earlier ones.
      predict_subblock(p, ys, mb.sub[i]);
      if (residue) idct_add(coeffs + 16 * i, p, ys);
    }
  }
  // The last macroblock of a row has none above and to its right. Its bottom right sample,
  // repeated four times, plays that part for the row below.
  if (c == cols - 1) std::memset(py + 15 * ys + 16, py[15 * ys + 15], 4);
  for (int plane = 0; plane < 2; ++plane) {
    Plane& pl = plane == 0 ? u : v;
    const ptrdiff_t s = static_cast<ptrdiff_t>(pl.stride);
    uint8_t* p = pl.at(8 * c, 8 * r);
    prepare_edges(pl, 8 * c, 8 * r, 8, mb.chroma, c, r);
    predict_block(p, s, 8, mb.chroma);
    const int16_t* blocks = coeffs + (16 + 4 * plane) * 16;
    if (residue)
      for (int i = 0; i < 4; ++i) idct_add(blocks + 16 * i, p + (i >> 1) * 4 * s + (i & 1) * 4, s);
  }
}

bool Decoder::data_exhausted() const {
  // A partition not yet read from doesn't count as exhausted, even an empty one. With 8
  // partitions, decoding can't stop before row 8.
  if (!first.exhausted()) return false;
  for (const BoolDecoder& p : parts)
    if (!p.exhausted()) return false;
  return true;
}

// Decodes macroblock rows until the picture is complete or every partition
// has run past its data: the rows after that would be made of no data at all,
// and a few bytes declaring a huge picture must not cost the whole picture.
void Decoder::decode_macroblocks() {
  // Sized in whole macroblocks, so the planes may be larger than the picture; the readers crop
  // them.
  y = Plane(16 * size_t(cols), 16 * size_t(rows));
  u = Plane(8 * size_t(cols), 8 * size_t(rows));
  v = Plane(8 * size_t(cols), 8 * size_t(rows));
  info.assign(size_t(cols) * rows, MacroblockInfo{});
  // Subblocks outside the picture count as B_DC for the mode contexts.
  std::vector<uint8_t> above_modes(4 * size_t(cols), B_DC);
  std::vector<NonzeroContext> above_nz(cols);
  // Room for 25 blocks: 16 luma, 4 U, 4 V and the Y2 block.
  alignas(16) int16_t coeffs[25 * 16];
  for (int r = 0; r < rows; ++r) {
    // Tested from the second row on, so at least one row is decoded whatever the data; to_rgb
    // relies on row 0 being there.
    if (r > 0 && data_exhausted()) break;
    y.grow_to(16 * size_t(r + 1));
    u.grow_to(8 * size_t(r + 1));
    v.grow_to(8 * size_t(r + 1));
    decoded_rows = r + 1;
    // The left contexts begin anew in each row, while the ones above carry over from row to row.
    uint8_t left_modes[4] = {B_DC, B_DC, B_DC, B_DC};
    NonzeroContext left_nz;
    // Rows take the token partitions in turn: with four of them, rows 0, 4 and 8 share the first
    // and continue where the one before left off.
    BoolDecoder& tokens = parts[r % parts.size()];
    for (int c = 0; c < cols; ++c) {
      MacroblockInfo& mb = info[size_t(r) * cols + c];
      parse_modes(mb, above_modes.data() + 4 * c, left_modes);
      // Clearing is needed because only nonzero coefficients are written. A skipped macroblock
      // neither reads nor writes the buffer.
      if (!mb.skip) std::memset(coeffs, 0, sizeof coeffs);
      parse_tokens(tokens, mb, above_nz[c], left_nz, coeffs);
      reconstruct(mb, c, r, coeffs);
    }
  }
}

// Runs over the finished picture, not during decoding, because intra prediction has to see
// unfiltered samples. Macroblocks go in raster order, and each filters its left edge, inner
// vertical edges, top edge and inner horizontal edges; later edges work on samples changed by
// earlier ones, so this order is part of the result.
void Decoder::loop_filter() {
  const ptrdiff_t ys = static_cast<ptrdiff_t>(y.stride), cs = static_cast<ptrdiff_t>(u.stride);
  for (int r = 0; r < decoded_rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const MacroblockInfo& mb = info[size_t(r) * cols + c];
      int level = h.filter_level;
      if (h.segmentation) {
        level = h.absolute ? h.segment_filter[mb.segment] : level + h.segment_filter[mb.segment];
        level = std::clamp(level, 0, 63);
      }
      if (h.delta_enabled) {
        level += h.ref_delta;
        if (mb.luma == kBPred) level += h.mode_delta;
      }
      if (level <= 0) continue;
      level = std::min(level, 63);
      // At level 32 and sharpness 5, interior is 32 >> 2 = 8, cut to 9 - 5 = 4. The variance
      // threshold is then 1, the macroblock limit 34 × 2 + 4 = 72 and the inner limit 68.
      int interior = level;
      if (h.sharpness > 0) {
        interior >>= h.sharpness > 4 ? 2 : 1;
        interior = std::min(interior, 9 - h.sharpness);
      }
      interior = std::max(interior, 1);
      int threshold = level >= 40 ? 2 : level >= 15 ? 1 : 0;
      int mb_limit = (level + 2) * 2 + interior, inner_limit = level * 2 + interior;
      // With one prediction for the whole block and no residue there are no block boundaries
      // inside the macroblock to smooth.
      bool inner = mb.has_coefficients || mb.luma == kBPred;
      uint8_t* py = y.at(16 * c, 16 * r);
      uint8_t* pu = u.at(8 * c, 8 * r);
      uint8_t* pv = v.at(8 * c, 8 * r);
#if defined(__SSE2__)
      // The returned filter holds copies of its limits, so it can be handed to filter16 as a plain
      // one-argument call.
      auto normal = [&](bool in, int limit) {
        return [=](Lanes& l) { normal_lanes(l, in, limit, interior, threshold); };
      };
      auto simple = [](int limit) { return [=](Lanes& l) { simple_lanes(l, limit); }; };
      // The simple filter works on luma alone; `continue` passes over the chroma edges.
      if (h.filter_type == 1) {
        if (c > 0) filter16(py, py + 8 * ys, ys, true, simple(mb_limit));
        if (inner)
          for (int k = 4; k < 16; k += 4) filter16(py + k, py + k + 8 * ys, ys, true, simple(inner_limit));
        if (r > 0) filter16(py, py + 8, ys, false, simple(mb_limit));
        if (inner)
          for (int k = 4; k < 16; k += 4) filter16(py + k * ys, py + k * ys + 8, ys, false, simple(inner_limit));
        continue;
      }
      if (c > 0) {
        filter16(py, py + 8 * ys, ys, true, normal(false, mb_limit));
        // U and V have 8 positions per edge each, so one call filters both. Their blocks have a
        // single inner edge, at 4.
        filter16(pu, pv, cs, true, normal(false, mb_limit));
      }
      if (inner) {
        for (int k = 4; k < 16; k += 4) filter16(py + k, py + k + 8 * ys, ys, true, normal(true, inner_limit));
        filter16(pu + 4, pv + 4, cs, true, normal(true, inner_limit));
      }
      if (r > 0) {
        filter16(py, py + 8, ys, false, normal(false, mb_limit));
        filter16(pu, pv, cs, false, normal(false, mb_limit));
      }
      if (inner) {
        for (int k = 4; k < 16; k += 4)
          filter16(py + k * ys, py + k * ys + 8, ys, false, normal(true, inner_limit));
        filter16(pu + 4 * cs, pv + 4 * cs, cs, false, normal(true, inner_limit));
      }
#else
      // The same edges in the same order as in the vector form, with U and V in separate calls of
      // 8 positions.
      if (h.filter_type == 1) {
        if (c > 0) simple_edge(py, 1, ys, 16, mb_limit);
        if (inner)
          for (int k = 4; k < 16; k += 4) simple_edge(py + k, 1, ys, 16, inner_limit);
        if (r > 0) simple_edge(py, ys, 1, 16, mb_limit);
        if (inner)
          for (int k = 4; k < 16; k += 4) simple_edge(py + k * ys, ys, 1, 16, inner_limit);
        continue;
      }
      if (c > 0) {
        filter_edge(py, 1, ys, 16, false, mb_limit, interior, threshold);
        filter_edge(pu, 1, cs, 8, false, mb_limit, interior, threshold);
        filter_edge(pv, 1, cs, 8, false, mb_limit, interior, threshold);
      }
      if (inner) {
        for (int k = 4; k < 16; k += 4) filter_edge(py + k, 1, ys, 16, true, inner_limit, interior, threshold);
        filter_edge(pu + 4, 1, cs, 8, true, inner_limit, interior, threshold);
        filter_edge(pv + 4, 1, cs, 8, true, inner_limit, interior, threshold);
      }
      if (r > 0) {
        filter_edge(py, ys, 1, 16, false, mb_limit, interior, threshold);
        filter_edge(pu, cs, 1, 8, false, mb_limit, interior, threshold);
        filter_edge(pv, cs, 1, 8, false, mb_limit, interior, threshold);
      }
      if (inner) {
        for (int k = 4; k < 16; k += 4)
          filter_edge(py + k * ys, ys, 1, 16, true, inner_limit, interior, threshold);
        filter_edge(pu + 4 * cs, cs, 1, 8, true, inner_limit, interior, threshold);
        filter_edge(pv + 4 * cs, cs, 1, 8, true, inner_limit, interior, threshold);
      }
#endif
    }
  }
}

// Parses the header, decodes every macroblock and filters the planes.
base::Result<std::unique_ptr<Decoder>> run(std::span<const uint8_t> bytes, OutputRoom* room) {
  // Held by pointer, so returning the result moves no decoder state.
  auto d = std::make_unique<Decoder>();
  if (const char* e = d->parse_header(bytes)) return base::fail(e);
  // Rounds up to whole macroblocks: a width of 17 needs two.
  d->cols = static_cast<int>((d->h.width + 15) / 16);
  d->rows = static_cast<int>((d->h.height + 15) / 16);
  // The picture, and the sample planes and macroblock records its decoding
  // holds until the picture is made from them.
  const uint64_t cols = uint64_t(d->cols), rows = uint64_t(d->rows);
  // Matches what the Plane constructor reserves, borders included. A picture of 16 × 16 needs 21 ×
  // 17 + 2 × 13 × 9 = 591 bytes.
  const uint64_t planes = (16 * cols + 5) * (16 * rows + 1) + 2 * (8 * cols + 5) * (8 * rows + 1);
  const uint64_t records = cols * rows * sizeof(MacroblockInfo);
  // The room is claimed before the planes are allocated, from the declared size and not from how
  // much gets decoded. A null `room` skips the check.
  if (room && !room->take(uint64_t{d->h.width} * d->h.height * 4 + planes + records))
    return base::fail("image too large");
  d->compute_dequant();
  d->decode_macroblocks();
  // A frame level of 0 turns the filter off altogether, even if segments carry levels of their
  // own.
  if (d->h.filter_level > 0) d->loop_filter();
  return d;
}

// ---------------------------------------------------------------------------
// Conversion to RGB

inline uint32_t yuv_to_rgb(int y, int u, int v) {
  // The sums have 6 fraction bits, dropped by the last shift. Y = 16 with U = V = 128 gives 32 >>
  // 6 = 0 for red, so black; Y = 235 gives 16352 >> 6 = 255.
  int yy = (y * 19077) >> 8;
  int r = (yy + ((v * 26149) >> 8) - 14234) >> 6;
  int g = (yy - ((u * 6419) >> 8) - ((v * 13320) >> 8) + 8708) >> 6;
  int b = (yy + ((u * 33050) >> 8) - 17685) >> 6;
  return 0xFF000000u | uint32_t(clip8(r)) << 16 | uint32_t(clip8(g)) << 8 | clip8(b);
}

// Converts a row of luma with full-width U and V rows; eight pixels at a time
// with SSE2, in 16-bit arithmetic that gives exactly the scalar results.
void convert_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, size_t w, uint32_t* out) {
  size_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i k19077 = _mm_set1_epi16(19077), k26149 = _mm_set1_epi16(26149);
  const __m128i k14234 = _mm_set1_epi16(14234), k6419 = _mm_set1_epi16(6419);
  const __m128i k13320 = _mm_set1_epi16(13320), k8708 = _mm_set1_epi16(8708);
  // 33050 is above the signed range, but the unsigned multiplication below reads the same bits as
  // intended.
  const __m128i k33050 = _mm_set1_epi16(static_cast<int16_t>(33050)), k17685 = _mm_set1_epi16(17685);
  const __m128i alpha = _mm_set1_epi16(255);
  auto load = [&](const uint8_t* p) {  // the samples times 256, for mulhi
    // With the sample in the upper byte, the high half of the product is sample × k >> 8, just as
    // in yuv_to_rgb.
    return _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  };
  for (; x + 8 <= w; x += 8) {
    __m128i yy = _mm_mulhi_epu16(load(y + x), k19077);
    __m128i uu = load(u + x), vv = load(v + x);
    // Subtracting the offset before adding the V term keeps the sum within 16 signed bits; its
    // largest value is 19002 - 14234 + 26046 = 30814.
    __m128i r = _mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(yy, k14234), _mm_mulhi_epu16(vv, k26149)), 6);
    __m128i g = _mm_srai_epi16(
        _mm_sub_epi16(_mm_add_epi16(yy, k8708),
                      _mm_add_epi16(_mm_mulhi_epu16(uu, k6419), _mm_mulhi_epu16(vv, k13320))),
        6);
    // Blue can pass 32767: unsigned saturating arithmetic, where a negative
    // sum saturates to 0 as the clamp would.
    __m128i b = _mm_srli_epi16(_mm_subs_epu16(_mm_adds_epu16(_mm_mulhi_epu16(uu, k33050), yy), k17685), 6);
    // Interleaving gives the bytes B, G, R, A, which a little-endian host reads as the same
    // 0xAARRGGBB words the scalar code makes.
    __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_packus_epi16(g, g));
    __m128i ra = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), _mm_packus_epi16(alpha, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_unpackhi_epi16(bg, ra));
  }
#endif
  // Takes the last pixels short of a group of eight, or the whole row without SSE2.
  for (; x < w; ++x) out[x] = yuv_to_rgb(y[x], u[x], v[x]);
}

// Output rows in pairs: the upper row of a pair weights its chroma 3:1
// towards the chroma row above, the lower row towards the one below, and
// within a row the weights are 3:1 towards the nearer chroma column; with
// the two passes' sums of 16 and one rounding that is the (9, 3, 3, 1) / 16
// filter. Chroma row `near` is the nearer one of output row y. Rows below
// the decoded macroblock rows are transparent black; the last decoded row
// is the bottom edge for the chroma filter.
Image to_rgb(Decoder& d) {
  size_t w = d.h.width, cw = (w + 1) / 2;
  Image img;
  img.width = static_cast<uint32_t>(w);
  img.height = d.h.height;
  img.pixels.resize(w * img.height);
  // The last macroblock row may reach below the picture, and decoding may have stopped early; the
  // smaller height counts.
  const size_t ht = std::min<size_t>(img.height, 16 * size_t(d.decoded_rows));
  const size_t written = std::max<size_t>(ht, 1);  // row 0 is always converted
  std::fill(img.pixels.begin() + written * w, img.pixels.end(), 0u);
  std::vector<int16_t> t(cw + 18);
  std::vector<uint8_t> u(w + 16), v(w + 16);
  auto upsample = [&](Plane& plane, size_t near, size_t far, uint8_t* out) {
    // Leaves one cell in front for the copy of the first column at row[-1].
    int16_t* row = t.data() + 1;
    vertical_filter(plane.at(0, near), plane.at(0, far), cw, row);
    // Repeats the outermost chroma columns, so the horizontal filter has a neighbour at both ends.
    row[-1] = row[0];
    row[cw] = row[cw - 1];
    h2_filter(row, w, 8, 8, 4, out);
  };
  auto emit = [&](size_t y, size_t near, size_t far) {
    upsample(d.u, near, far, u.data());
    upsample(d.v, near, far, v.data());
    convert_row(d.y.at(0, y), u.data(), v.data(), w, img.pixels.data() + y * w);
  };
  // Row 0 has no chroma row above it, so its own row serves as both near and far.
  emit(0, 0, 0);
  // Each step emits the two rows between chroma rows k and k + 1. For a height of 5 these are rows
  // 1-2 and 3-4, which completes the picture.
  for (size_t k = 0; 2 * k + 2 < ht; ++k) {
    emit(2 * k + 1, k, k + 1);
    emit(2 * k + 2, k + 1, k);
  }
  // An even height leaves one row over that has no chroma row below. For a height of 4 the loop
  // ends at row 2, and row 3 uses chroma row 1 alone.
  if (ht >= 2 && ht % 2 == 0) emit(ht - 1, (ht - 1) / 2, (ht - 1) / 2);
  return img;
}

}  // namespace

base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room) {
  auto d = run(bytes, room);
  if (!d) return base::fail(d.error());
  // The first dereference opens the result, the second the pointer; the decoder and its planes
  // live until the image has been made.
  return to_rgb(**d);
}

base::Result<YuvPlanes> decode_yuv(std::span<const uint8_t> bytes) {
  // Passes no room, so only the pixel limit in parse_header bounds the size.
  auto d = run(bytes, nullptr);
  if (!d) return base::fail(d.error());
  Decoder& dec = **d;
  YuvPlanes out;
  out.width = dec.h.width;
  out.height = dec.h.height;
  // Rows never decoded read as 0.
  auto copy = [](Plane& plane, size_t width, size_t height, std::vector<uint8_t>& to) {
    to.assign(width * height, 0);
    // A plane can have more rows than asked for, from macroblock padding, or fewer, when the data
    // ended early. Copying `width` bytes per row drops the border and padding columns.
    for (size_t r = 0; r < std::min(height, plane.rows()); ++r) std::memcpy(&to[r * width], plane.at(0, r), width);
  };
  // Chroma sizes round up, so an odd last column or row keeps its chroma: a width of 5 gives 3.
  size_t cw = (out.width + 1) / 2, ch = (out.height + 1) / 2;
  copy(dec.y, out.width, out.height, out.y);
  copy(dec.u, cw, ch, out.u);
  copy(dec.v, cw, ch, out.v);
  return out;
}

}  // namespace image::webp_vp8
