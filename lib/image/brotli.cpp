#include "image/brotli.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "image/brotli_tables.h"
#include "image/inflate.h"

namespace image::brotli {
namespace {

using Error = const char*;  // nullptr: success

constexpr uint64_t kMaxReserve = uint64_t{1} << 26;

// Insert-and-copy cells: insert and copy code offsets of each 64 symbols.
constexpr uint8_t kCellInsert[11] = {0, 0, 0, 0, 8, 8, 0, 16, 8, 16, 16};
constexpr uint8_t kCellCopy[11] = {0, 8, 0, 8, 0, 8, 16, 0, 16, 8, 16};
constexpr uint32_t kInsertBase[24] = {0,  1,  2,  3,  4,   5,   6,   8,   10,  14,   18,   26,
                                      34, 50, 66, 98, 130, 194, 322, 578, 1090, 2114, 6210, 22594};
constexpr uint8_t kInsertExtra[24] = {0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10, 12, 14, 24};
constexpr uint32_t kCopyBase[24] = {2,  3,  4,  5,  6,   7,   8,   9,   10,  12,   14,   18,
                                    22, 30, 38, 54, 70, 102, 134, 198, 326, 582, 1094, 2118};
constexpr uint8_t kCopyExtra[24] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10, 24};
constexpr uint32_t kBlockBase[26] = {1,   5,   9,   13,  17,  25,   33,   41,   49,   65,   81,    97,    113,
                                     145, 177, 209, 241, 305, 369, 497, 753, 1265, 2289, 4337, 8433, 16625};
constexpr uint8_t kBlockExtra[26] = {2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13, 24};
// Short distance codes 0-15: which recent distance, and the offset added.
constexpr uint8_t kShortIndex[16] = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
constexpr int8_t kShortOffset[16] = {0, 0, 0, 0, -1, 1, -2, 2, -3, 3, -1, 1, -2, 2, -3, 3};
// Code length code lengths are read in this order with a fixed variable-length code.
constexpr uint8_t kCodeLengthOrder[18] = {1, 2, 3, 4, 0, 5, 17, 6, 16, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr uint8_t kCodeLengthPrefixBits[16] = {2, 2, 2, 3, 2, 2, 2, 4, 2, 2, 2, 3, 2, 2, 2, 4};
constexpr uint8_t kCodeLengthPrefixValue[16] = {0, 4, 3, 2, 0, 4, 3, 1, 0, 4, 3, 2, 0, 4, 3, 5};

// What an insert-and-copy symbol stands for: the bases of both lengths and
// the widths of their extra bits, which follow the symbol in that order.
struct CommandCode {
  uint32_t insert_base;
  uint16_t copy_base;
  uint8_t insert_bits, copy_bits;
};
constexpr uint32_t kCommandSymbols = 704;
constexpr auto kCommands = [] {
  std::array<CommandCode, kCommandSymbols> table{};
  for (uint32_t s = 0; s < kCommandSymbols; ++s) {
    const uint32_t insert = kCellInsert[s >> 6] + ((s >> 3) & 7), copy = kCellCopy[s >> 6] + (s & 7);
    table[s] = {kInsertBase[insert], static_cast<uint16_t>(kCopyBase[copy]), kInsertExtra[insert], kCopyExtra[copy]};
  }
  return table;
}();
// The one symbol whose extra bits (24 + 24) may not all be in the bit buffer
// together with the symbol: its copy bits are read after a refill.
constexpr uint32_t kWidestCommand = 703;
// Root size in bits of the literal table when a meta-block has only one.
constexpr uint32_t kWideLiteralRoot = 10;

// Decoding tables of a group of prefix codes, back to back. A root of 256
// entries per code: (length << 16) | symbol, or for prefixes shared by
// longer codes 0x80000000 | (sub-table bits << 16) | sub-table offset.
struct CodeGroup {
  std::vector<uint32_t> entries;
  std::vector<uint32_t> starts;
  const uint32_t* table(size_t i) const { return entries.data() + starts[i]; }
  void clear() {
    entries.clear();
    starts.clear();
  }
};

// Decodes one symbol from a table with a root of 2^root entries; the reader
// must hold at least 15 bits.
inline uint32_t read_symbol(const uint32_t* table, BitReader& br, uint32_t root = 8) {
  uint32_t e = table[br.buffer & ((1u << root) - 1)];
  if (e & 0x80000000u) {
    const uint32_t sub = (e >> 16) & 0x7FFF;
    e = table[(e & 0xFFFF) + ((br.buffer >> root) & ((1u << sub) - 1))];
  }
  br.consume(e >> 16);
  return e & 0xFFFF;
}

constexpr auto kReversedBytes = [] {
  std::array<uint8_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b)
    for (uint32_t i = 0; i < 8; ++i) table[b] |= static_cast<uint8_t>(((b >> i) & 1) << (7 - i));
  return table;
}();

// The low `len` bits of `code` (len 1 to 15) in reverse order.
uint32_t reverse_bits(uint32_t code, uint32_t len) {
  const uint32_t r = uint32_t{kReversedBytes[code & 0xFF]} << 8 | kReversedBytes[(code >> 8) & 0xFF];
  return r >> (16 - len);
}

// Size in bits of the sub-table for codes that share their first `root`
// bits, the shortest of them `len` bits long; `remaining` counts the codes of
// each length not yet placed. Codes come in canonical order, so those of
// this sub-table are the next ones.
uint32_t sub_table_bits(const uint32_t* remaining, uint32_t len, uint32_t root) {
  int32_t left = 1 << (len - root);
  while (len < 15) {
    left -= static_cast<int32_t>(remaining[len]);
    if (left <= 0) break;
    ++len;
    left <<= 1;
  }
  return len - root;
}

// Appends to `group` the decoding table of the prefix code with code lengths
// `lengths` (by symbol); `symbols` lists the symbols of non-zero length in
// increasing order, and only their lengths are read. The table's root has
// 2^root entries (root 8 to 10).
Error build_prefix_table(const uint8_t* lengths, std::span<const uint16_t> symbols, CodeGroup& group,
                         uint32_t root = 8) {
  if (symbols.empty()) return "empty prefix code";
  if (symbols.size() > kCommandSymbols) return "prefix code alphabet too large";
  const size_t start = group.entries.size();
  group.starts.push_back(static_cast<uint32_t>(start));
  const uint32_t root_size = 1u << root;
  if (symbols.size() == 1) {
    group.entries.resize(start + root_size, symbols[0]);
    return nullptr;
  }
  uint32_t counts[16] = {};
  for (uint16_t s : symbols) ++counts[lengths[s]];
  int32_t left = 1;
  for (uint32_t len = 1; len < 16; ++len) {
    left = left * 2 - static_cast<int32_t>(counts[len]);
    if (left < 0) return "over-subscribed prefix code";
  }
  if (left > 0) return "incomplete prefix code";
  // Symbols in (length, symbol) order, the order of their canonical codes.
  uint32_t offset[16] = {};
  for (uint32_t len = 1; len < 15; ++len) offset[len + 1] = offset[len] + counts[len];
  uint16_t sorted[kCommandSymbols];
  for (uint16_t s : symbols) sorted[offset[lengths[s]]++] = s;

  group.entries.resize(start + root_size);
  uint32_t code = 0;  // canonical code of the next symbol, first bit highest
  size_t next = 0;
  uint32_t len = 1;
  for (; len <= root; ++len, code <<= 1)
    for (uint32_t n = counts[len]; n > 0; --n, ++code) {
      const uint32_t entry = len << 16 | sorted[next++];
      for (uint32_t i = reverse_bits(code, len); i < root_size; i += 1u << len) group.entries[start + i] = entry;
    }
  // Longer codes that share their first `root` bits are consecutive here and
  // share one sub-table.
  uint32_t prefix = root_size, bits = 0;
  size_t sub = 0;
  for (; len <= 15; ++len, code <<= 1)
    for (; counts[len] > 0; --counts[len], ++code) {
      const uint32_t r = reverse_bits(code, len);
      if ((r & (root_size - 1)) != prefix) {
        prefix = r & (root_size - 1);
        bits = sub_table_bits(counts, len, root);
        sub = group.entries.size();
        group.entries.resize(sub + (size_t{1} << bits));
        group.entries[start + prefix] = 0x80000000u | bits << 16 | static_cast<uint32_t>(sub - start);
      }
      const uint32_t entry = len << 16 | sorted[next++];
      for (uint32_t i = r >> root; i < (1u << bits); i += 1u << (len - root)) group.entries[sub + i] = entry;
    }
  return nullptr;
}

uint32_t read_var_len_count(BitReader& br) {
  br.refill();
  if (!br.bits(1)) return 0;
  const uint32_t n = br.bits(3);
  return n == 0 ? 1 : (1u << n) + br.bits(n);
}

Error read_simple_code(BitReader& br, uint32_t alphabet, CodeGroup& group, std::vector<uint8_t>& lengths,
                       uint32_t root) {
  const uint32_t nsym = br.read(2) + 1;
  const uint32_t width = alphabet > 1 ? static_cast<uint32_t>(std::bit_width(alphabet - 1)) : 0;
  uint32_t symbols[4];
  for (uint32_t i = 0; i < nsym; ++i) {
    symbols[i] = br.read(width);
    if (symbols[i] >= alphabet) return "simple prefix code symbol out of range";
    for (uint32_t j = 0; j < i; ++j)
      if (symbols[j] == symbols[i]) return "duplicate symbol in simple prefix code";
  }
  static constexpr uint8_t kShapes[5][4] = {{1}, {1, 1}, {1, 2, 2}, {2, 2, 2, 2}, {1, 2, 3, 3}};
  const uint8_t* shape = kShapes[nsym - 1];
  if (nsym == 4 && br.read(1)) shape = kShapes[4];
  if (lengths.size() < alphabet) lengths.resize(alphabet);
  uint16_t sorted[4];
  for (uint32_t i = 0; i < nsym; ++i) {
    lengths[symbols[i]] = shape[i];
    sorted[i] = static_cast<uint16_t>(symbols[i]);
  }
  std::sort(sorted, sorted + nsym);
  return build_prefix_table(lengths.data(), {sorted, nsym}, group, root);
}

Error read_complex_code(BitReader& br, uint32_t hskip, uint32_t alphabet, CodeGroup& group,
                        std::vector<uint8_t>& lengths, uint32_t root) {
  uint8_t cl_lengths[18] = {};
  int32_t space = 32;
  uint32_t nonzero = 0;
  for (uint32_t i = hskip; i < 18; ++i) {
    if (br.count < 4) br.refill();
    const uint32_t v = br.peek(4);
    br.consume(kCodeLengthPrefixBits[v]);
    const uint8_t len = kCodeLengthPrefixValue[v];
    cl_lengths[kCodeLengthOrder[i]] = len;
    if (len) {
      space -= 32 >> len;
      ++nonzero;
      if (space <= 0) break;
    }
  }
  if (nonzero != 1 && space != 0) return "invalid code length code";
  uint16_t symbols[kCommandSymbols];
  size_t used = 0;
  for (uint16_t s = 0; s < 18; ++s)
    if (cl_lengths[s]) symbols[used++] = s;
  CodeGroup cl;
  if (Error e = build_prefix_table(cl_lengths, {symbols, used}, cl)) return e;
  const uint32_t* table = cl.table(0);

  // Only the lengths of the symbols listed in `symbols` are written.
  if (lengths.size() < alphabet) lengths.resize(alphabet);
  used = 0;
  uint32_t symbol = 0, previous = 8, repeat = 0, repeat_length = 0;
  int32_t code_space = 32768;
  while (symbol < alphabet && code_space > 0) {
    if (br.past_end()) return "truncated prefix code";
    br.refill();
    const uint32_t len = read_symbol(table, br);
    if (len < 16) {
      repeat = 0;
      if (len) {
        lengths[symbol] = static_cast<uint8_t>(len);
        symbols[used++] = static_cast<uint16_t>(symbol);
        previous = len;
        code_space -= 32768 >> len;
      }
      ++symbol;
      continue;
    }
    const uint32_t extra = len == 16 ? 2 : 3;
    const uint32_t value = len == 16 ? previous : 0;
    if (repeat_length != value) {
      repeat = 0;
      repeat_length = value;
    }
    const uint32_t old = repeat;
    if (repeat > 0) repeat = (repeat - 2) << extra;
    repeat += br.bits(extra) + 3;
    const uint32_t delta = repeat - old;
    if (symbol + delta > alphabet) return "code length repeat overflows alphabet";
    if (value) {
      for (uint32_t end = symbol + delta; symbol < end; ++symbol) {
        lengths[symbol] = static_cast<uint8_t>(value);
        symbols[used++] = static_cast<uint16_t>(symbol);
      }
      code_space -= static_cast<int32_t>(delta << (15 - value));
    } else {
      symbol += delta;
    }
  }
  if (code_space != 0) return "invalid prefix code lengths";
  return build_prefix_table(lengths.data(), {symbols, used}, group, root);
}

// Reads a prefix code and appends its table, with a root of 2^root entries.
Error read_prefix_code(BitReader& br, uint32_t alphabet, CodeGroup& group, std::vector<uint8_t>& scratch,
                       uint32_t root = 8) {
  const uint32_t hskip = br.read(2);
  if (hskip == 1) return read_simple_code(br, alphabet, group, scratch, root);
  return read_complex_code(br, hskip, alphabet, group, scratch, root);
}

struct BlockTypeState {
  uint32_t types = 1;
  uint32_t current = 0, previous = 1;
  uint32_t count = 0xFFFFFFFF;
  uint32_t type_code = 0, count_code = 0;  // indexes of their codes in the shared group
};

uint32_t read_block_count(BitReader& br, const uint32_t* table) {
  br.refill();
  const uint32_t sym = read_symbol(table, br);
  return kBlockBase[sym] + br.bits(kBlockExtra[sym]);
}

Error read_block_type_info(BitReader& br, CodeGroup& group, BlockTypeState& state, std::vector<uint8_t>& scratch) {
  state = BlockTypeState{};
  state.types = read_var_len_count(br) + 1;
  if (state.types < 2) return nullptr;
  state.type_code = static_cast<uint32_t>(group.starts.size());
  if (Error e = read_prefix_code(br, state.types + 2, group, scratch)) return e;
  state.count_code = static_cast<uint32_t>(group.starts.size());
  if (Error e = read_prefix_code(br, 26, group, scratch)) return e;
  state.count = read_block_count(br, group.table(state.count_code));
  return nullptr;
}

void switch_block_type(BlockTypeState& state, BitReader& br, const CodeGroup& group) {
  br.refill();
  const uint32_t code = read_symbol(group.table(state.type_code), br);
  uint32_t type = code == 0 ? state.previous : code == 1 ? state.current + 1 : code - 2;
  if (type >= state.types) type -= state.types;
  state.previous = state.current;
  state.current = type;
  state.count = read_block_count(br, group.table(state.count_code));
}

Error read_context_map(BitReader& br, uint32_t size, uint32_t trees, CodeGroup& scratch_group,
                       std::vector<uint8_t>& scratch, std::vector<uint8_t>& map) {
  map.assign(size, 0);
  if (trees < 2) return nullptr;
  const uint32_t rle_max = br.read(1) ? br.read(4) + 1 : 0;
  scratch_group.clear();
  if (Error e = read_prefix_code(br, trees + rle_max, scratch_group, scratch)) return e;
  const uint32_t* table = scratch_group.table(0);
  for (uint32_t i = 0; i < size;) {
    if (br.past_end()) return "truncated context map";
    br.refill();
    const uint32_t s = read_symbol(table, br);
    if (s == 0) {
      map[i++] = 0;
    } else if (s <= rle_max) {
      const uint32_t run = (1u << s) + br.bits(s);
      if (run > size - i) return "context map run too long";
      i += run;  // already zero
    } else {
      map[i++] = static_cast<uint8_t>(s - rle_max);
    }
  }
  if (br.read(1)) {
    uint8_t mtf[256];
    for (int i = 0; i < 256; ++i) mtf[i] = static_cast<uint8_t>(i);
    for (uint8_t& v : map) {
      const uint8_t index = v, value = mtf[index];
      v = value;
      std::memmove(mtf + 1, mtf, index);
      mtf[0] = value;
    }
  }
  return nullptr;
}

// Writes prefix, transformed word and suffix to `out`; returns the length.
size_t transform_word(uint8_t* out, const uint8_t* word, size_t len, uint32_t transform) {
  const Transform& t = kTransforms[transform];
  size_t n = 0;
  for (const char* p = t.prefix; *p; ++p) out[n++] = static_cast<uint8_t>(*p);
  size_t skip = 0, keep = len;
  if (t.type >= 1 && t.type <= 9) keep = t.type > len ? 0 : len - t.type;
  if (t.type >= 12) {
    skip = std::min<size_t>(t.type - 11u, len);
    keep = len - skip;
  }
  uint8_t* w = out + n;
  std::memcpy(w, word + skip, keep);
  n += keep;
  if (t.type == kUpperFirst || t.type == kUpperAll) {
    size_t p = 0;
    while (p < keep) {
      const size_t remaining = keep - p;
      size_t step;
      if (w[p] < 192) {
        if (w[p] >= 'a' && w[p] <= 'z') w[p] ^= 32;
        step = 1;
      } else if (w[p] < 224) {
        if (remaining > 1) w[p + 1] ^= 32;
        step = 2;
      } else {
        if (remaining > 2) w[p + 2] ^= 5;
        step = 3;
      }
      if (t.type == kUpperFirst) break;
      p += step;
    }
  }
  for (const char* s = t.suffix; *s; ++s) out[n++] = static_cast<uint8_t>(*s);
  return n;
}

// Folds the extra bits that follow each symbol into a group's decoding
// entries: a leaf becomes (code length << 24) | (code length + extra bits)
// << 16 | symbol, so that one shift consumes the symbol with its extra bits.
template <typename ExtraBits>
void fold_extra_bits(CodeGroup& group, ExtraBits extra_bits) {
  for (uint32_t& e : group.entries) {
    if (e & 0x80000000u) continue;
    const uint32_t symbol = e & 0xFFFF, length = e >> 16;
    e = length << 24 | (length + static_cast<uint32_t>(extra_bits(symbol))) << 16 | symbol;
  }
}

// Decodes one symbol from a table with folded extra bits and sets `extra` to
// the bits that follow it; the reader must hold the symbol and its extra bits.
inline uint32_t read_symbol_and_extra(const uint32_t* table, BitReader& br, uint64_t& extra) {
  uint32_t e = table[br.buffer & 0xFF];
  if (e & 0x80000000u) {
    const uint32_t sub = (e >> 16) & 0x7FFF;
    e = table[(e & 0xFFFF) + ((br.buffer >> 8) & ((1u << sub) - 1))];
  }
  extra = br.buffer >> (e >> 24);
  br.consume((e >> 16) & 0xFF);
  return e & 0xFFFF;
}

struct DistanceCode {
  uint32_t base, mask;
};
constexpr uint32_t kMaxDistanceSymbols = 16 + (15 << 3) + (48 << 3);

// Bytes past the end of a meta-block's output that copies may overwrite.
constexpr size_t kSlack = 32;

// Moves 32 bytes from `src` to `dst`; all are read before any is written.
inline void copy_32(uint8_t* dst, const uint8_t* src) {
  uint8_t chunk[32];
  std::memcpy(chunk, src, 32);
  std::memcpy(dst, chunk, 32);
}

// Copies `length` bytes from `distance` bytes back, which may overlap the
// bytes being written. Whole chunks are moved, each reading only bytes
// written before it, so up to 31 bytes past the end are overwritten too.
inline void copy_match(uint8_t* dst, uint64_t distance, uint32_t length) {
  const uint8_t* src = dst - distance;
  if (distance >= 32) [[likely]] {
    copy_32(dst, src);
    for (uint32_t i = 32; i < length; i += 32) copy_32(dst + i, src + i);
  } else if (distance >= length) {
    copy_32(dst, src);
  } else if (distance >= 16) {
    for (uint32_t i = 0; i < length; i += 16) std::memcpy(dst + i, src + i, 16);
  } else if (distance >= 8) {
    for (uint32_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
  } else if (distance == 1) {
    std::memset(dst, src[0], length);
  } else {
    for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

// Decodes into `Buffer`, which grows by resize: a std::vector clears what
// it adds, an OverwriteVector does not. Either way every byte up to the
// write position is written before it is read, and the slack past it is cut
// off, so both give the same bytes.
template <class Buffer>
struct Decoder {
  BitReader br;
  Buffer out;
  OutputRoom* room = nullptr;  // shared with other decoders, when there is one
  uint64_t limit = 0;
  uint32_t window = 0;
  uint64_t last[4] = {4, 11, 15, 16};
  std::vector<uint8_t> scratch;
  CodeGroup scratch_group;

  Error skip_padding() {
    if (br.read(br.count & 7)) return "non-zero padding";
    return nullptr;
  }

  // The error of taking n bytes that follow the current byte boundary when
  // the input ends before them: the bytes in the bit buffer come first, and
  // those loaded from beyond the end were never there. Only bits already
  // read past the end make a truncated stream, so the answer is the same
  // however the buffer was filled (a stream decoded as it arrives fills it
  // in other steps).
  Error missing_bytes(uint64_t n) const {
    if (br.past_end()) return "truncated stream";
    const uint64_t buffered = br.count / 8 - br.overrun;
    const uint64_t rest = br.pos < br.size ? br.size - br.pos : 0;
    if (n > buffered && n - buffered > rest) return "truncated uncompressed block";
    return nullptr;
  }

  // Copies (or skips, when `dst` is null) n bytes that follow the current
  // byte boundary: first those already in the bit buffer, then the input.
  Error take_bytes(uint8_t* dst, uint64_t n) {
    if (Error e = missing_bytes(n)) return e;
    while (n > 0 && br.count >= 8) {
      const uint8_t b = static_cast<uint8_t>(br.bits(8));
      if (dst) *dst++ = b;
      --n;
    }
    if (n == 0) return nullptr;
    if (dst) std::memcpy(dst, br.data + br.pos, n);
    br.pos += n;
    br.buffer = 0;  // drop look-ahead bits of the bytes just taken
    return nullptr;
  }

  Error metadata_block() {
    if (br.read(1)) return "reserved bit set";
    const uint32_t skip_bytes = br.read(2);
    uint64_t skip = 0;
    for (uint32_t i = 0; i < skip_bytes; ++i) {
      const uint32_t b = br.read(8);
      if (i + 1 == skip_bytes && skip_bytes > 1 && b == 0) return "invalid metadata length";
      skip |= uint64_t{b} << (8 * i);
    }
    if (skip_bytes) ++skip;
    if (Error e = skip_padding()) return e;
    return take_bytes(nullptr, skip);
  }

  // Capacity for `size` output bytes, doubling within the limit; growth is
  // taken from the shared room first.
  Error reserve(uint64_t size) {
    if (size <= out.capacity()) return nullptr;
    const uint64_t want = std::max(size, std::min<uint64_t>(2 * uint64_t{out.capacity()}, limit + 16));
    if (room && !room->take(want - out.capacity())) return "output exceeds limit";
    out.reserve(want);
    return nullptr;
  }
  Error compressed_block(uint32_t mlen);
  Error dictionary_word(uint32_t length, uint64_t distance, uint64_t max_distance, size_t& pos, uint32_t& remaining);
  Error run(uint64_t limit);
  // The window size that opens the stream.
  Error stream_header();
  // One meta-block within `limit` output bytes in all; `last` when it ended the stream.
  Error meta_block(uint64_t limit, bool& last);
};

template <class Buffer>
Error Decoder<Buffer>::dictionary_word(uint32_t length, uint64_t distance, uint64_t max_distance, size_t& pos,
                                       uint32_t& remaining) {
  if (length < 4 || length > 24) return "invalid dictionary reference length";
  const uint64_t id = distance - max_distance - 1;
  const uint32_t bits = kDictionarySizeBits[length];
  const uint64_t index = id & ((uint64_t{1} << bits) - 1), transform = id >> bits;
  if (transform > 120) return "invalid dictionary transform";
  uint8_t word[64];
  const size_t n =
      transform_word(word, kDictionary + dictionary_offset(length) + index * length, length, static_cast<uint32_t>(transform));
  if (n > remaining) return "dictionary word exceeds meta-block";
  std::memcpy(out.data() + pos, word, n);
  pos += n;
  remaining -= static_cast<uint32_t>(n);
  return nullptr;
}

template <class Buffer>
Error Decoder<Buffer>::compressed_block(uint32_t mlen) {
  CodeGroup block_codes;
  BlockTypeState bt[3];
  for (BlockTypeState& s : bt)
    if (Error e = read_block_type_info(br, block_codes, s, scratch)) return e;
  const uint32_t npostfix = br.read(2);
  const uint32_t ndirect = br.read(4) << npostfix;
  std::vector<uint8_t> modes(bt[0].types);
  for (uint8_t& m : modes) m = static_cast<uint8_t>(br.read(2));
  std::vector<uint8_t> literal_map, distance_map;
  const uint32_t literal_trees = read_var_len_count(br) + 1;
  if (Error e = read_context_map(br, 64 * bt[0].types, literal_trees, scratch_group, scratch, literal_map)) return e;
  const uint32_t distance_trees = read_var_len_count(br) + 1;
  if (Error e = read_context_map(br, 4 * bt[2].types, distance_trees, scratch_group, scratch, distance_map)) return e;
  CodeGroup literals, commands, distances;
  // A single literal code gets a wider root: fewer of its symbols need a
  // second lookup, and its larger table is built only once.
  const uint32_t literal_root = literal_trees == 1 ? kWideLiteralRoot : 8;
  for (uint32_t i = 0; i < literal_trees; ++i)
    if (Error e = read_prefix_code(br, 256, literals, scratch, literal_root)) return e;
  for (uint32_t i = 0; i < bt[1].types; ++i)
    if (Error e = read_prefix_code(br, kCommandSymbols, commands, scratch)) return e;
  const uint32_t distance_alphabet = 16 + ndirect + (48u << npostfix);
  for (uint32_t i = 0; i < distance_trees; ++i)
    if (Error e = read_prefix_code(br, distance_alphabet, distances, scratch)) return e;
  if (br.past_end()) return "truncated meta-block header";

  // Distance codes from 16 on: the distance without its extra bits, and the
  // mask of those bits (shifted left by npostfix when added).
  DistanceCode distance_codes[kMaxDistanceSymbols];
  for (uint32_t code = 16; code < distance_alphabet; ++code) {
    DistanceCode& dc = distance_codes[code];
    if (code < 16 + ndirect) {
      dc = {code - 15, 0};
      continue;
    }
    const uint32_t d = code - ndirect - 16;
    const uint32_t nbits = 1 + (d >> (npostfix + 1));
    const uint32_t offset = ((2 + ((d >> npostfix) & 1)) << nbits) - 4;
    dc = {(offset << npostfix) + (d & ((1u << npostfix) - 1)) + ndirect + 1, (1u << nbits) - 1};
  }
  fold_extra_bits(commands, [](uint32_t s) {
    const CommandCode& c = kCommands[s];
    return s == kWidestCommand ? c.insert_bits : c.insert_bits + c.copy_bits;
  });
  fold_extra_bits(distances, [&](uint32_t s) { return s < 16 ? 0 : std::bit_width(distance_codes[s].mask); });

  // Decoding tables of each block type, looked up once here rather than for
  // every symbol: 64 literal tables (by context) and 4 distance tables (by
  // copy length) per type. A literal block type whose contexts all share one
  // table decodes without computing contexts.
  std::vector<const uint32_t*> literal_tables(64 * bt[0].types), distance_tables(4 * bt[2].types);
  std::vector<const uint32_t*> single_literal_table(bt[0].types);
  for (uint32_t t = 0; t < bt[0].types; ++t) {
    const uint8_t* map = literal_map.data() + 64 * t;
    single_literal_table[t] = literals.table(map[0]);
    for (uint32_t c = 0; c < 64; ++c) {
      literal_tables[64 * t + c] = literals.table(map[c]);
      if (map[c] != map[0]) single_literal_table[t] = nullptr;
    }
  }
  for (uint32_t i = 0; i < distance_tables.size(); ++i) distance_tables[i] = distances.table(distance_map[i]);

  // The output gets room for the whole meta-block plus some slack, so that
  // copies may move whole 32-byte chunks; the slack is cut off at the end.
  size_t pos = out.size();
  const size_t end = pos + mlen;
  if (Error e = reserve(end + kSlack)) return e;
  out.resize(end + kSlack);
  uint8_t* o = out.data();
  uint32_t remaining = mlen;
  const uint64_t window = this->window;
  uint64_t last[4] = {this->last[0], this->last[1], this->last[2], this->last[3]};
  const uint8_t* context_lut = nullptr;
  const uint32_t* const* literal_block_tables = nullptr;
  const uint32_t* single_table = nullptr;
  auto literal_block = [&] {
    context_lut = kContextLookup.table + modes[bt[0].current] * 512u;
    literal_block_tables = literal_tables.data() + 64 * bt[0].current;
    single_table = single_literal_table[bt[0].current];
  };
  literal_block();
  const uint32_t* command_table = commands.table(bt[1].current);
  const uint32_t* const* distance_block_tables = distance_tables.data() + 4 * bt[2].current;
  // A local copy of the reader: output bytes are written through a byte
  // pointer, which could alias the member and force it out of registers.
  // Block switches, which are rare, go through the member.
  BitReader br = this->br;
  auto switch_type = [&](BlockTypeState& state) {
    this->br = br;
    switch_block_type(state, this->br, block_codes);
    br = this->br;
  };
  while (remaining > 0) {
    if (br.past_end()) return "truncated meta-block data";
    if (bt[1].count == 0) {
      switch_type(bt[1]);
      command_table = commands.table(bt[1].current);
    }
    --bt[1].count;
    br.refill();
    uint64_t extra;
    const uint32_t command = read_symbol_and_extra(command_table, br, extra);
    const CommandCode& cc = kCommands[command];
    const uint32_t insert = cc.insert_base + (static_cast<uint32_t>(extra) & ((1u << cc.insert_bits) - 1));
    uint32_t copy = cc.copy_base + (static_cast<uint32_t>(extra >> cc.insert_bits) & ((1u << cc.copy_bits) - 1));
    if (command == kWidestCommand) [[unlikely]] {
      br.refill();
      copy = cc.copy_base + br.bits(cc.copy_bits);
    }
    if (insert > remaining) return "insert length exceeds meta-block";
    // Literals in runs that stay within one literal block.
    for (uint32_t k = 0; k < insert;) {
      if (bt[0].count == 0) {
        switch_type(bt[0]);
        literal_block();
      }
      const uint32_t run = std::min(insert - k, bt[0].count);
      bt[0].count -= run;
      k += run;
      const size_t run_end = pos + run;
      if (const uint32_t* table = single_table) {
        for (; pos < run_end; ++pos) {
          if (br.count < 15) br.refill();
          o[pos] = static_cast<uint8_t>(read_symbol(table, br, literal_root));
        }
        continue;
      }
      const uint8_t* lut = context_lut;
      const uint32_t* const* tables = literal_block_tables;
      uint8_t p1 = pos > 0 ? o[pos - 1] : 0, p2 = pos > 1 ? o[pos - 2] : 0;
      for (; pos < run_end; ++pos) {
        if (br.count < 15) br.refill();
        const uint8_t literal = static_cast<uint8_t>(read_symbol(tables[lut[p1] | lut[256 + p2]], br));
        o[pos] = literal;
        p2 = p1;
        p1 = literal;
      }
    }
    remaining -= insert;
    if (remaining == 0) break;

    uint64_t distance;
    bool push = false;
    if (command < 128) {
      distance = last[0];
    } else {
      if (bt[2].count == 0) {
        switch_type(bt[2]);
        distance_block_tables = distance_tables.data() + 4 * bt[2].current;
      }
      --bt[2].count;
      br.refill();
      const uint32_t code = read_symbol_and_extra(distance_block_tables[copy < 5 ? copy - 2 : 3], br, extra);
      if (code >= 16) {
        const DistanceCode& dc = distance_codes[code];
        distance = dc.base + ((extra & dc.mask) << npostfix);
        push = true;
      } else {
        const int64_t d = static_cast<int64_t>(last[kShortIndex[code]]) + kShortOffset[code];
        if (d < 1) return "invalid distance";
        distance = static_cast<uint64_t>(d);
        push = code != 0;
      }
    }
    const uint64_t max_distance = std::min<uint64_t>(pos, window);
    if (distance > max_distance) {
      if (Error e = dictionary_word(copy, distance, max_distance, pos, remaining)) return e;
      continue;
    }
    if (push) {
      last[3] = last[2], last[2] = last[1], last[1] = last[0];
      last[0] = distance;
    }
    if (copy > remaining) return "copy length exceeds meta-block";
    copy_match(o + pos, distance, copy);
    pos += copy;
    remaining -= copy;
  }
  this->br = br;
  std::copy(last, last + 4, this->last);
  out.resize(end);
  return nullptr;
}

template <class Buffer>
Error Decoder<Buffer>::run(uint64_t limit) {
  if (Error e = stream_header()) return e;
  for (;;) {
    bool last = false;
    if (Error e = meta_block(limit, last)) return e;
    if (last) return nullptr;
  }
}

template <class Buffer>
Error Decoder<Buffer>::stream_header() {
  uint32_t wbits = 16;
  if (br.read(1)) {
    const uint32_t n = br.read(3);
    if (n) {
      wbits = 17 + n;
    } else {
      const uint32_t m = br.read(3);
      if (m == 1) return "invalid window size (large-window streams are not RFC 7932)";
      wbits = m ? 8 + m : 17;
    }
  }
  window = (1u << wbits) - 16;
  return nullptr;
}

template <class Buffer>
Error Decoder<Buffer>::meta_block(uint64_t limit, bool& last) {
  {
    const bool is_last = br.read(1);
    last = is_last;
    if (is_last && br.read(1)) return br.past_end() ? "truncated stream" : nullptr;
    const uint32_t nibbles_code = br.read(2);
    if (nibbles_code == 3) {
      if (Error e = metadata_block()) return e;
    } else {
      const uint32_t nibbles = nibbles_code + 4;
      uint32_t mlen = 0;
      for (uint32_t i = 0; i < nibbles; ++i) {
        const uint32_t nibble = br.read(4);
        if (i + 1 == nibbles && nibbles > 4 && nibble == 0) return "invalid meta-block length";
        mlen |= nibble << (4 * i);
      }
      ++mlen;
      if (out.size() + uint64_t{mlen} > limit) return "output exceeds limit";
      if (!is_last && br.read(1)) {
        if (Error e = skip_padding()) return e;
        // Room is made only for bytes the input holds: a short stream
        // declaring a long block fails before growing the output.
        if (Error e = missing_bytes(mlen)) return e;
        const size_t pos = out.size();
        if (Error e = reserve(pos + mlen)) return e;
        out.resize(pos + mlen);
        if (Error e = take_bytes(out.data() + pos, mlen)) return e;
      } else if (Error e = compressed_block(mlen)) {
        return e;
      }
    }
    if (br.past_end()) return "truncated stream";
    return nullptr;
  }
}

}  // namespace

void append_transformed_word(std::vector<uint8_t>& output, std::span<const uint8_t> word, uint32_t transform) {
  uint8_t buffer[64];
  const size_t n = transform_word(buffer, word.data(), std::min<size_t>(word.size(), 24), transform);
  output.insert(output.end(), buffer, buffer + n);
}

template <class Buffer>
base::Result<Buffer> decompress(std::span<const uint8_t> data, uint64_t limit, OutputRoom* room) {
  Decoder<Buffer> d;
  d.br = BitReader(data);
  d.room = room;
  d.limit = limit;
  const uint64_t reserve = std::min({limit, data.size() > UINT64_MAX / 4 ? UINT64_MAX : uint64_t{data.size()} * 4, kMaxReserve});
  if (reserve && room && !room->take(reserve)) return base::fail("brotli: output exceeds limit");
  if (reserve) d.out.reserve(reserve);
  if (Error e = d.run(limit)) return base::fail(std::string("brotli: ") + e);
  return std::move(d.out);
}

template base::Result<std::vector<uint8_t>> decompress(std::span<const uint8_t>, uint64_t, OutputRoom*);
template base::Result<base::OverwriteVector<uint8_t>> decompress(std::span<const uint8_t>, uint64_t, OutputRoom*);

namespace {

// Pending input of one meta-block below this is decoded again at every
// arrival; past it only once the input has doubled, so that a large block
// arriving in many pieces costs at most twice its decode.
constexpr size_t kEagerRetry = size_t{256} << 10;
// The most input one meta-block may wait for: well past the largest block
// (16 MiB of output, stored) an input that still fails is broken.
constexpr size_t kMaxPendingInput = size_t{33} << 20;

// Gives the whole bytes of the bit buffer back to the input: they may hold
// zeros loaded from beyond the input so far, which may now go on. The bits
// left of a partly read byte stay.
void give_back_whole_bytes(BitReader& br) {
  const uint32_t whole = br.count / 8;
  br.pos -= whole;
  br.count -= 8 * whole;
  br.buffer &= (uint64_t{1} << br.count) - 1;
  br.overrun = 0;
}

}  // namespace

struct Stream::State {
  Decoder<std::vector<uint8_t>> d;
  std::vector<uint8_t> in;
  uint64_t limit = 0;
  bool finished = false;
  bool started = false;  // the stream header was read
  bool ended = false;    // the last meta-block was read
  size_t decoded = 0;    // output of whole meta-blocks
  size_t handed = 0;     // output handed out
  size_t retry_at = 0;   // input size at which a cut-short meta-block is tried again

  // Decodes the next meta-block (or the header) from the input so far; a
  // block the input cuts short is undone until more arrives. False when more
  // input is needed.
  base::Result<bool> step();
};

Stream::Stream(uint64_t limit) : s_(std::make_unique<State>()) {
  s_->limit = limit;
  s_->d.limit = limit;
}
Stream::~Stream() = default;

void Stream::push(std::span<const uint8_t> bytes) { s_->in.insert(s_->in.end(), bytes.begin(), bytes.end()); }
void Stream::finish() { s_->finished = true; }

base::Result<bool> Stream::State::step() {
  if (!finished && in.size() < retry_at) return false;
  give_back_whole_bytes(d.br);
  // Input read into the bit buffer goes, once it is half of what is held.
  // (The reader may stand past the end when the header used zeros from there.)
  if (const size_t read = std::min(d.br.pos, in.size()); read > 0 && 2 * read >= in.size()) {
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(read));
    retry_at = retry_at > read ? retry_at - read : 0;
    d.br.pos -= read;
  }
  d.br.data = in.data();
  d.br.size = in.size();
  const BitReader mark = d.br;
  const uint64_t last_mark[4] = {d.last[0], d.last[1], d.last[2], d.last[3]};
  bool last = false;
  Error e = started ? d.meta_block(limit, last) : d.stream_header();
  // The whole-stream decode checks the header's bits with the first
  // meta-block's: once the input is finished, so does this.
  if (!e && d.br.past_end() && (started || !finished)) e = "truncated stream";
  // Until the input is finished a failure may be the block's input still
  // on its way: the block is undone and tried again when more has come.
  const size_t pending = in.size() - mark.pos;
  if (e && !finished && pending <= kMaxPendingInput) {
    retry_at = pending < kEagerRetry ? in.size() + 1 : mark.pos + 2 * pending;
    d.br = mark;
    std::copy(last_mark, last_mark + 4, d.last);
    d.out.resize(decoded);
    return false;
  }
  if (e) return base::fail(std::string("brotli: ") + e);
  ended = started && last;
  started = true;
  decoded = d.out.size();
  retry_at = 0;
  return true;
}

base::Result<bool> Stream::read(std::vector<uint8_t>& out, size_t max) {
  State& s = *s_;
  for (size_t room = max;;) {
    if (s.handed < s.decoded) {
      const size_t n = std::min(room, s.decoded - s.handed);
      out.insert(out.end(), s.d.out.begin() + static_cast<std::ptrdiff_t>(s.handed),
                 s.d.out.begin() + static_cast<std::ptrdiff_t>(s.handed + n));
      s.handed += n;
      room -= n;
      if (room == 0) return s.ended && s.handed == s.decoded;
      continue;
    }
    if (s.ended) return true;
    auto stepped = s.step();
    if (!stepped) return base::fail(stepped.error());
    if (!*stepped) return false;
  }
}

}  // namespace image::brotli
