// Pair kerning: GPOS pair adjustments reached from the "kern" feature, and
// the format-0 pair list of the legacy kern table.
#include <algorithm>
#include <bit>
#include <unordered_set>

#include "font/bytes.h"
#include "font/face.h"

namespace font {

using namespace bytes;

namespace {

// Collects the lookup indices of every "kern" feature; nothing when malformed.
std::optional<std::vector<uint16_t>> kern_lookup_indices(Bytes g, uint64_t len) {
  // Tests that `n` bytes at `off` lie in the table. Subtracting from `len` rather than adding to
  // `off` means a huge offset cannot wrap round and pass.
  auto in = [&](uint64_t off, uint64_t n) { return off <= len && n <= len - off; };
  // The feature list's offset is at byte 6; the caller has already checked that the header's 10
  // bytes are there.
  uint64_t fl = be16(g.data() + 6);
  if (!in(fl, 2)) return std::nullopt;
  uint16_t count = be16(g.data() + fl);
  std::vector<uint16_t> indices;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t rec = fl + 2 + 6 * i;
    if (!in(rec, 6)) return std::nullopt;
    if (be32(g.data() + rec) != tag("kern")) continue;
    // A feature's offset counts from the feature list. Its table holds a parameter offset, the
    // lookup count at 2 and the indices from 4.
    uint64_t ft = fl + be16(g.data() + rec + 4);
    if (len < 4 || ft > len - 4) return std::nullopt;
    uint16_t n = be16(g.data() + ft + 2);
    for (uint64_t k = 0; k < n; ++k) {
      if (!in(ft + 4 + 2 * k, 2)) return std::nullopt;
      indices.push_back(be16(g.data() + ft + 4 + 2 * k));
    }
  }
  // Each lookup once, in index order, however many features list it.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return indices;
}

// Binary search of a Coverage table; the coverage index of `glyph`.
inline std::optional<uint32_t> coverage_in(Bytes d, uint64_t cov, uint16_t glyph) {
  auto format = opt16(d, cov);
  auto count = opt16(d, cov + 2);
  if (!format || !count || *count == 0) return std::nullopt;
  uint64_t lo = 0, hi = *count;
  // Format 1 is a sorted glyph list, where a glyph's position is its coverage index. Format 2 is
  // sorted ranges, each with the index of its first glyph: in a range 10 to 20 that starts at
  // index 5, glyph 12 has index 7.
  if (*format == 1) {
    while (lo < hi) {
      uint64_t mid = (lo + hi) / 2;
      auto v = opt16(d, cov + 4 + 2 * mid);
      if (!v) return std::nullopt;
      if (*v == glyph) return uint32_t(mid);
      if (*v < glyph) lo = mid + 1;
      else hi = mid;
    }
  } else if (*format == 2) {
    while (lo < hi) {
      uint64_t mid = (lo + hi) / 2;
      uint64_t rec = cov + 4 + 6 * mid;
      if (!fits(d, rec, 6)) return std::nullopt;
      uint16_t start = be16(d.data() + rec), end = be16(d.data() + rec + 2);
      if (glyph < start) hi = mid;
      else if (glyph > end) lo = mid + 1;
      else return uint32_t(be16(d.data() + rec + 4)) + (glyph - start);
    }
  }
  return std::nullopt;
}

// Reads XAdvance and the XAdvDevice reference of value record 1.
std::optional<PairValue> read_value(Bytes d, uint64_t record, uint16_t format, uint64_t device_base) {
  PairValue v;
  // A value record holds only the fields whose bits are set, two bytes each in bit order, so the
  // set bits below a field give its place. With format 0x05 one field precedes XAdvance, which is
  // then at byte 2. Without the XAdvance bit the pair still counts as found, with advance 0.
  if (format & 0x04) {
    auto x = opt16(d, record + 2 * std::popcount(unsigned(format & 0x03)));
    if (!x) return std::nullopt;
    v.x_advance = int16_t(*x);
  }
  if (format & 0x40) {
    auto dev = opt16(d, record + 2 * std::popcount(unsigned(format & 0x3F)));
    // The reference counts from `device_base`, not from the record: the pair set in format 1, the
    // subtable in format 2. One that cannot be used is dropped and the plain advance kept.
    if (dev && *dev != 0 && device_base + *dev < d.size()) v.device = device_base + *dev;
  }
  return v;
}

}  // namespace

std::optional<uint32_t> coverage_index(std::span<const uint8_t> d, uint64_t cov, uint16_t glyph) {
  return coverage_in(d, cov, glyph);
}

// Follows the kern features to their lookups and lists the pair subtables as offsets into `d`,
// ready for pair_pos_lookup. Their order matters, since Face::kerning stops at the first one that
// holds the pair. A broken lookup ends the walk but keeps what was found before it.
std::vector<uint64_t> gpos_kern_subtables(std::span<const uint8_t> d, Range gpos) {
  uint64_t len = gpos.end - gpos.start;
  if (len < 10 || !fits(d, gpos.start, len)) return {};
  Bytes g = d.subspan(gpos.start, len);
  if (be16(g.data()) != 1) return {};
  auto indices = kern_lookup_indices(g, len);
  if (!indices) return {};
  auto in = [&](uint64_t off, uint64_t n) { return off <= len && n <= len - off; };
  uint64_t ll = be16(g.data() + 8);
  if (!in(ll, 2)) return {};
  uint16_t lookup_count = be16(g.data() + ll);
  // A subtable that lookups or their extensions name again adds nothing:
  // a pair it does not hold the first time it does not hold later. Past the
  // first max_kern_subtables the rest are left out: fonts split their pair
  // kerning into a few dozen subtables at most, and each one listed is
  // searched for every pair of glyphs none of them holds.
  std::vector<uint64_t> out;
  std::unordered_set<uint64_t> listed;
  auto add = [&](uint64_t at) {
    if (listed.insert(at).second) out.push_back(at);
  };
  for (uint16_t idx : *indices) {
    if (out.size() >= max_kern_subtables) break;
    // An index past the lookup list is passed over and the others still count.
    if (idx >= lookup_count) continue;
    if (!in(ll + 2 + 2 * uint64_t(idx), 2)) return out;
    uint64_t lk = ll + be16(g.data() + ll + 2 + 2 * uint64_t(idx));
    if (!in(lk, 6)) return out;
    uint16_t type = be16(g.data() + lk), n = be16(g.data() + lk + 4);
    for (uint64_t k = 0; k < n && out.size() < max_kern_subtables; ++k) {
      if (!in(lk + 6 + 2 * k, 2)) break;
      uint64_t sub = lk + be16(g.data() + lk + 6 + 2 * k);
      if (type == 2) {
        add(gpos.start + sub);
      } else if (type == 9) {
        if (!in(sub, 8)) continue;
        // An extension (type 9) wraps a subtable of another type behind a 32-bit offset counted
        // from the extension itself; only wrapped pair adjustments (type 2) are taken. The
        // target's bounds are checked when pair_pos_lookup reads it.
        if (be16(g.data() + sub) == 1 && be16(g.data() + sub + 2) == 2) add(gpos.start + sub + be32(g.data() + sub + 4));
      } else {
        break;
      }
    }
  }
  return out;
}

// Finds the first usable format-0 subtable under either header: 16-bit version 0, or 32-bit
// version 1.0 with wider counts and lengths. The pair count is passed on unchecked, so
// Face::kerning tests each read.
std::optional<KernPairs> find_kern_pairs(std::span<const uint8_t> d, Range kern) {
  uint64_t len = kern.end - kern.start;
  if (!fits(d, kern.start, len)) return std::nullopt;
  Bytes k = d.subspan(kern.start, len);
  auto in = [&](uint64_t off, uint64_t n) { return off <= len && n <= len - off; };
  if (len >= 4 && be16(k.data()) == 0) {
    uint16_t n = be16(k.data() + 2);
    uint64_t pos = 4;
    for (uint16_t i = 0; i < n; ++i) {
      if (!in(pos, 6)) return std::nullopt;
      uint16_t sub_len = be16(k.data() + pos + 2);
      uint16_t coverage = be16(k.data() + pos + 4);
      // A zero length would leave `pos` on the same subtable for every remaining turn.
      if (sub_len == 0) return std::nullopt;
      bool horizontal = coverage & 1, minimum = coverage & 2, cross = coverage & 4;
      // The high byte is the format and the low bits are flags, so 0x0001 is taken and 0x0005,
      // cross-stream, is not.
      if ((coverage >> 8) == 0 && horizontal && !minimum && !cross) {
        if (!in(pos + 6, 2)) return std::nullopt;
        // The pairs start after the 6-byte subtable header and 8 bytes of pair count and search
        // fields.
        return KernPairs{kern.start + pos + 14, be16(k.data() + pos + 6)};
      }
      pos += sub_len;
    }
    return std::nullopt;
  }
  if (len >= 8 && be32(k.data()) == 0x00010000) {
    uint32_t n = be32(k.data() + 4);
    uint64_t pos = 8;
    for (uint32_t i = 0; i < n && i < 64; ++i) {
      if (!in(pos, 8)) return std::nullopt;
      uint32_t sub_len = be32(k.data() + pos);
      uint16_t coverage = be16(k.data() + pos + 4);
      if (sub_len == 0) return std::nullopt;
      // Here the format is the low byte. A high byte under 0x20 rules out the vertical (0x80),
      // cross-stream (0x40) and variation (0x20) flags.
      if ((coverage & 0xFF) == 0 && (coverage >> 8) < 0x20) {
        if (!in(pos + 8, 2)) return std::nullopt;
        return KernPairs{kern.start + pos + 16, be16(k.data() + pos + 8)};
      }
      pos += sub_len;
    }
  }
  return std::nullopt;
}

// Class 0 is the answer for every glyph the table does not list, and for a table of another
// format. In format 1 with start 30 and count 5, glyph 34 reads the fifth entry and glyph 35 is
// class 0.
uint16_t class_def_lookup(std::span<const uint8_t> d, uint64_t cd, uint16_t glyph) {
  auto format = opt16(d, cd);
  if (format == 1) {
    uint16_t start = u16(d, cd + 2), count = u16(d, cd + 4);
    if (glyph < start || glyph - start >= count) return 0;
    return u16(d, cd + 6 + 2 * uint64_t(glyph - start));
  }
  if (format == 2) {
    uint64_t lo = 0, hi = u16(d, cd + 2);
    while (lo < hi) {
      uint64_t mid = (lo + hi) / 2;
      uint64_t rec = cd + 4 + 6 * mid;
      if (!fits(d, rec, 6)) return 0;
      uint16_t start = be16(d.data() + rec), end = be16(d.data() + rec + 2);
      if (glyph < start) hi = mid;
      else if (glyph > end) lo = mid + 1;
      else return be16(d.data() + rec + 4);
    }
  }
  return 0;
}

// None means this subtable does not hold the pair and the search may go on; a held pair with
// advance 0 is a real answer and ends it.
std::optional<PairValue> pair_pos_lookup(std::span<const uint8_t> d, uint64_t s, uint16_t left, uint16_t right) {
  if (!fits(d, s, 8)) return std::nullopt;
  uint16_t pos_format = be16(d.data() + s);
  auto cov = coverage_in(d, s + be16(d.data() + s + 2), left);
  if (!cov) return std::nullopt;
  uint16_t vf1 = be16(d.data() + s + 4), vf2 = be16(d.data() + s + 6);
  // Each set bit adds a two-byte field: format 0x0044 takes 4 bytes. The second value is never
  // read, but its size is needed to step over it.
  uint64_t size1 = 2 * std::popcount(unsigned(vf1 & 0xFF)), size2 = 2 * std::popcount(unsigned(vf2 & 0xFF));
  if (pos_format == 1) {
    auto set_count = opt16(d, s + 8);
    if (!set_count || *cov >= *set_count) return std::nullopt;
    auto set_off = opt16(d, s + 10 + 2 * uint64_t(*cov));
    if (!set_off) return std::nullopt;
    uint64_t set = s + *set_off;
    auto n = opt16(d, set);
    if (!n || *n == 0) return std::nullopt;
    // A record is the second glyph, then both values. The records are sorted by that glyph, which
    // the search relies on.
    uint64_t rec_size = 2 + size1 + size2;
    uint64_t lo = 0, hi = *n;
    while (lo < hi) {
      uint64_t mid = (lo + hi) / 2;
      auto second = opt16(d, set + 2 + rec_size * mid);
      if (!second) return std::nullopt;
      if (*second == right) return read_value(d, set + 2 + rec_size * mid + 2, vf1, set);
      if (*second < right) lo = mid + 1;
      else hi = mid;
    }
    return std::nullopt;
  }
  if (pos_format == 2) {
    if (!fits(d, s + 8, 8)) return std::nullopt;
    uint16_t c1 = class_def_lookup(d, s + be16(d.data() + s + 8), left);
    uint16_t c2 = class_def_lookup(d, s + be16(d.data() + s + 10), right);
    uint16_t n1 = be16(d.data() + s + 12), n2 = be16(d.data() + s + 14);
    if (c1 >= n1 || c2 >= n2) return std::nullopt;
    // The values form a table with a row for each left class. With c1 = 2, n2 = 5, c2 = 3 and
    // 2-byte records, the pair is record 13, at s + 42.
    uint64_t record = s + 16 + (uint64_t(c1) * n2 + c2) * (size1 + size2);
    return read_value(d, record, vf1, s);
  }
  return std::nullopt;
}

// Once the font has GPOS kerning subtables they alone decide, and a pair they lack gets 0 without
// a look at the kern table.
int16_t Face::kerning(uint16_t left, uint16_t right) const {
  Bytes d = data;
  if (!gpos_kern_subtables.empty()) {
    for (uint64_t s : gpos_kern_subtables)
      if (auto v = pair_pos_lookup(d, s, left, right)) return v->x_advance;
    return 0;
  }
  if (!kern_pairs || kern_pairs->count == 0) return 0;
  // A kern record is left glyph, right glyph and value, two bytes each. Its first four bytes read
  // as one number order pairs by left, then right, so left 3 and right 5 are sought as 0x00030005.
  uint32_t key = uint32_t(left) << 16 | right;
  uint64_t lo = 0, hi = kern_pairs->count;
  while (lo < hi) {
    uint64_t mid = (lo + hi) / 2;
    uint64_t rec = kern_pairs->start + 6 * mid;
    auto k = opt32(d, rec);
    if (!k) return 0;
    if (*k == key) return int16_t(opt16(d, rec + 4).value_or(0));
    if (*k < key) lo = mid + 1;
    else hi = mid;
  }
  return 0;
}

}  // namespace font
