#include "pdf/fax.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pdf::filter {
namespace {

// The code words of the run lengths 0 to 63 (terminating codes), of the
// multiples of 64 up to 1728 (make-up codes) for each colour, and of the
// multiples of 64 from 1792 to 2560 both colours share.
constexpr std::array<std::string_view, 64> kWhiteTerminating = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};
constexpr std::array<std::string_view, 27> kWhiteMakeup = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};
constexpr std::array<std::string_view, 64> kBlackTerminating = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};
constexpr std::array<std::string_view, 27> kBlackMakeup = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101"};
constexpr std::array<std::string_view, 13> kSharedMakeup = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};
constexpr std::string_view kEol = "000000000001";

constexpr int kPeek = 13;  // the longest code word
constexpr int16_t kInvalid = -1, kEolRun = -2;

struct Entry {
  int16_t run = kInvalid;
  uint8_t length = 0;
};
using Table = std::array<Entry, 1 << kPeek>;

void add(Table& t, std::string_view code, int16_t run) {
  uint32_t bits = 0;
  for (char c : code) bits = bits << 1 | uint32_t(c == '1');
  const int free = kPeek - int(code.size());
  for (uint32_t low = 0; low < (1u << free); ++low) t[bits << free | low] = {run, uint8_t(code.size())};
}

Table make_table(const std::array<std::string_view, 64>& terminating, const std::array<std::string_view, 27>& makeup) {
  Table t{};
  for (size_t i = 0; i < terminating.size(); ++i) add(t, terminating[i], int16_t(i));
  for (size_t i = 0; i < makeup.size(); ++i) add(t, makeup[i], int16_t(64 * (i + 1)));
  for (size_t i = 0; i < kSharedMakeup.size(); ++i) add(t, kSharedMakeup[i], int16_t(1792 + 64 * i));
  add(t, kEol, kEolRun);
  return t;
}

const Table& white_codes() {
  static const Table t = make_table(kWhiteTerminating, kWhiteMakeup);
  return t;
}
const Table& black_codes() {
  static const Table t = make_table(kBlackTerminating, kBlackMakeup);
  return t;
}

// The two-dimensional modes by their 7-bit prefixes.
enum class Mode : uint8_t { Invalid, Pass, Horizontal, Vertical };
struct ModeEntry {
  Mode mode = Mode::Invalid;
  int8_t delta = 0;  // a1 - b1 of a vertical mode
  uint8_t length = 0;
};
const std::array<ModeEntry, 128>& mode_codes() {
  static const std::array<ModeEntry, 128> t = [] {
    std::array<ModeEntry, 128> m{};
    auto put = [&m](std::string_view code, Mode mode, int8_t delta) {
      uint32_t bits = 0;
      for (char c : code) bits = bits << 1 | uint32_t(c == '1');
      const int free = 7 - int(code.size());
      for (uint32_t low = 0; low < (1u << free); ++low)
        m[bits << free | low] = {mode, delta, uint8_t(code.size())};
    };
    put("1", Mode::Vertical, 0);
    put("011", Mode::Vertical, 1);
    put("000011", Mode::Vertical, 2);
    put("0000011", Mode::Vertical, 3);
    put("010", Mode::Vertical, -1);
    put("000010", Mode::Vertical, -2);
    put("0000010", Mode::Vertical, -3);
    put("001", Mode::Horizontal, 0);
    put("0001", Mode::Pass, 0);
    return m;
  }();
  return t;
}

// Reads bits most significant first; past the end it reads zeros, which no
// code word consists of, so a cut stream ends in an invalid code.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> in) : in_(in) {}
  uint32_t peek(int n) const {
    uint32_t v = 0;
    size_t byte = pos_ >> 3;
    for (int i = 0; i < 4; ++i) v = v << 8 | (byte + size_t(i) < in_.size() ? in_[byte + size_t(i)] : 0);
    return (v << (pos_ & 7)) >> (32 - n);
  }
  void skip(int n) { pos_ += size_t(n); }
  void align() { pos_ = (pos_ + 7) & ~size_t{7}; }
  bool exhausted() const { return pos_ >= in_.size() * 8; }
  bool overran() const { return pos_ > in_.size() * 8; }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

// A run of one colour: make-up codes, then a terminating code. Negative
// when the data holds no valid code there.
int64_t read_run(BitReader& bits, bool black) {
  const Table& t = black ? black_codes() : white_codes();
  int64_t run = 0;
  while (true) {
    Entry e = t[bits.peek(kPeek)];
    if (e.run < 0) return -1;
    bits.skip(e.length);
    run += e.run;
    if (e.run < 64) return run;
    if (run > (int64_t{1} << 30)) return -1;
  }
}

// A row as its changing elements: the positions where the colour changes,
// the first one from white to black.
using Changes = std::vector<int32_t>;

bool push_change(Changes& row, int64_t at, int32_t columns) {
  if (row.size() > size_t(columns) + 2) return false;
  row.push_back(int32_t(std::clamp<int64_t>(at, 0, columns)));
  return true;
}

bool decode_1d(BitReader& bits, int32_t columns, Changes& row) {
  int64_t a0 = 0;
  bool black = false;
  while (a0 < columns) {
    int64_t run = read_run(bits, black);
    if (run < 0) return false;
    a0 += run;
    if (!push_change(row, a0, columns)) return false;
    black = !black;
  }
  return true;
}

// `ref` ends with three changes at `columns`, so b1 and b2 always exist.
bool decode_2d(BitReader& bits, int32_t columns, const Changes& ref, Changes& row) {
  int64_t a0 = -1;
  bool black = false;
  size_t i = 0;  // the first changing element of `ref` right of a0
  while (a0 < columns) {
    while (ref[i] <= a0) ++i;
    // b1 changes to the colour opposite a0's: even indices turn black.
    size_t j = i + ((i & 1) != size_t(black));
    const int64_t b1 = ref[j], b2 = ref[j + 1];
    ModeEntry m = mode_codes()[bits.peek(7)];
    if (m.mode == Mode::Invalid) return false;
    bits.skip(m.length);
    const int64_t start = std::max<int64_t>(a0, 0);
    if (m.mode == Mode::Pass) {
      a0 = b2;
    } else if (m.mode == Mode::Horizontal) {
      int64_t r1 = read_run(bits, black);
      int64_t r2 = r1 < 0 ? -1 : read_run(bits, !black);
      if (r2 < 0) return false;
      if (!push_change(row, start + r1, columns) || !push_change(row, start + r1 + r2, columns)) return false;
      a0 = row.back();
    } else {
      const int64_t a1 = b1 + m.delta;
      if (a1 < start) return false;
      if (!push_change(row, a1, columns)) return false;
      a0 = row.back();
      black = !black;
    }
  }
  return true;
}

// Drops pairs of changes at one place (runs of no pixels), so the
// reference row holds each real change once, then adds the end markers.
void normalise(Changes& row, int32_t columns) {
  Changes out;
  out.reserve(row.size() + 3);
  for (int32_t c : row) {
    if (!out.empty() && out.back() == c) {
      out.pop_back();
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() >= columns) out.pop_back();
  out.insert(out.end(), 3, columns);
  row = std::move(out);
}

// Sets the black runs of `ref` (normalised) in one output row.
void paint(const Changes& ref, int32_t columns, bool black_is_1, uint8_t* out, size_t stride) {
  std::fill_n(out, stride, black_is_1 ? 0x00 : 0xFF);
  for (size_t i = 0; i + 1 < ref.size() && ref[i] < columns; i += 2) {
    for (int32_t x = ref[i]; x < ref[i + 1]; ++x) {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      if (black_is_1) out[x >> 3] |= bit;
      else out[x >> 3] &= uint8_t(~bit);
    }
  }
}

// Skips fill bits and end-of-line codes before a row; answers how many
// end-of-line codes there were.
int skip_eols(BitReader& bits) {
  int eols = 0;
  while (!bits.exhausted()) {
    uint32_t v = bits.peek(12);
    if (v == 1) {
      bits.skip(12);
      ++eols;
    } else if (v == 0) {
      bits.skip(1);  // fill: zeros before an end-of-line code
    } else {
      break;
    }
  }
  return eols;
}

// After a damaged row of Group 3 data: on to the next end-of-line code.
bool resync(BitReader& bits) {
  while (!bits.exhausted()) {
    if (bits.peek(12) == 1) return true;
    bits.skip(1);
  }
  return false;
}

}  // namespace

base::Result<std::vector<uint8_t>> ccitt_fax(std::span<const uint8_t> in, const FaxParams& p, uint64_t limit,
                                             std::string* damage) {
  if (p.columns < 1 || p.columns > (1 << 20)) return base::fail("pdf: bad CCITT Columns");
  const int32_t columns = p.columns;
  const size_t stride = (size_t(columns) + 7) / 8;
  uint64_t max_rows = limit / stride;
  if (p.rows > 0) max_rows = std::min<uint64_t>(max_rows, uint64_t(p.rows));
  std::vector<uint8_t> out;
  BitReader bits(in);
  Changes ref{columns, columns, columns}, row;
  int damaged = 0;
  auto report = [&](uint64_t at, const char* what) {
    if (damage && damage->empty()) *damage = "CCITT fax data " + std::string(what) + " at row " + std::to_string(at);
  };
  for (uint64_t y = 0; y < max_rows; ++y) {
    if (p.encoded_byte_align && p.k < 0) bits.align();
    int eols = skip_eols(bits);
    if (bits.exhausted() || (p.end_of_block && eols >= 2)) break;
    // Rows that should each follow an end-of-line code but do not: the row
    // before took the wrong bits.
    bool lost = p.end_of_line && p.k >= 0 && y > 0 && eols == 0;
    if (p.encoded_byte_align && p.k >= 0 && eols == 0) bits.align();
    bool two_d = p.k < 0;
    if (p.k > 0) {
      two_d = bits.peek(1) == 0;
      bits.skip(1);
      // Mixed data ends with end-of-line codes, each with its tag bit.
      if (p.end_of_block && eols > 0 && bits.peek(12) == 1) break;
    }
    row.clear();
    bool ok = !lost && (two_d ? decode_2d(bits, columns, ref, row) : decode_1d(bits, columns, row));
    if (ok && bits.overran()) break;  // the data ended inside the row
    if (!ok) {
      report(y, "damaged");
      // Group 3 rows start at end-of-line codes, where decoding can resume.
      if (p.k < 0 || ++damaged > p.damaged_rows_before_error || !resync(bits)) {
        if (out.empty()) return base::fail("pdf: damaged CCITT fax data");
        return out;
      }
      row.assign(ref.begin(), ref.end() - 3);  // the row above stands in
    }
    normalise(row, columns);
    out.resize(out.size() + stride);
    paint(row, columns, p.black_is_1, out.data() + out.size() - stride, stride);
    ref.swap(row);
  }
  if (out.empty() && !in.empty()) return base::fail("pdf: no CCITT fax rows");
  return out;
}

}  // namespace pdf::filter
