// CFF and CFF2 font programs: INDEXes, DICTs, font dicts, FDSelect, charsets,
// glyph names and built-in encodings.
#include "font/cff.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/num.h"
#include "base/utf.h"
#include "font/bytes.h"

namespace font::cff {

using namespace bytes;

namespace {

// One DICT operator with its operands.
struct DictEntry {
  // Example: bytes 12 7 give 1207, which can't collide with a one-byte operator.
  uint16_t op = 0;  // 0..21, or 1200 + second byte for escaped operators
  std::vector<double> args;
};

// Turns packed half-bytes, high half first, into text for strtod: E2 A2 5F becomes "-2.25".
// Advances pos past the bytes used, and stops at a half-byte F or at end. The value D adds
// nothing.
double parse_real(Bytes d, uint64_t& pos, uint64_t end) {
  std::string text;
  bool done = false;
  while (!done && pos < end) {
    uint8_t b = d[pos++];
    for (int shift : {4, 0}) {
      uint8_t n = (b >> shift) & 0x0F;
      if (n <= 9) text += char('0' + n);
      else if (n == 0xA) text += '.';
      else if (n == 0xB) text += 'E';
      else if (n == 0xC) text += "E-";
      else if (n == 0xE) text += '-';
      else if (n == 0xF) {
        // The break leaves only the inner loop; done ends the outer one, so the low half after a
        // high F is ignored.
        done = true;
        break;
      }
    }
  }
  char* stop = nullptr;
  double v = std::strtod(text.c_str(), &stop);
  // Text that strtod can't consume whole, such as "1.2.3", counts as 0 rather than as its leading
  // part.
  if (text.empty() || stop != text.c_str() + text.size()) return 0;
  return v;
}

// Operands come before their operator, so they pile up on stack until an operator byte takes them
// all. A truncated number or escape ends the parse and keeps the entries already made.
std::vector<DictEntry> parse_dict(Bytes d, uint64_t pos, uint64_t end) {
  std::vector<DictEntry> out;
  std::vector<double> stack;
  end = std::min<uint64_t>(end, d.size());
  while (pos < end) {
    uint8_t b0 = d[pos++];
    double v;
    if (b0 <= 27) {
      uint16_t op = b0;
      if (b0 == 12) {
        if (pos >= end) break;
        op = uint16_t(1200 + d[pos++]);
      }
      // An operator without operands is dropped, so each entry has at least one argument. Callers
      // rely on this when they use args.back() or args[0] without a check.
      if (!stack.empty()) out.push_back(DictEntry{op, std::move(stack)});
      // A moved-from vector has no promised content, so it is cleared before the next operands
      // arrive.
      stack.clear();
      continue;
    } else if (b0 == 28) {
      if (pos + 2 > end) break;
      v = int16_t(be16(d.data() + pos)), pos += 2;
    } else if (b0 == 29) {
      if (pos + 4 > end) break;
      v = int32_t(be32(d.data() + pos)), pos += 4;
    } else if (b0 == 30) {
      v = parse_real(d, pos, end);
    } else if (b0 >= 32 && b0 <= 246) {
      // One byte covers -107 to 107.
      v = int(b0) - 139;
    } else if (b0 >= 247 && b0 <= 250) {
      if (pos >= end) break;
      // Two bytes cover 108 to 1131: 250 then 255 gives 3 * 256 + 255 + 108 = 1131. The next
      // branch mirrors this for -108 to -1131.
      v = (b0 - 247) * 256 + d[pos++] + 108;
    } else if (b0 >= 251 && b0 <= 254) {
      if (pos >= end) break;
      v = -(b0 - 251) * 256 - d[pos++] - 108;
    } else {
      // Values up to 27 went through the operator branch, so 31 and 255 are what arrives here. The
      // operands gathered so far stay.
      continue;  // 22..27, 31 and 255 are reserved
    }
    // Operands past the 48th are dropped, while the first 48 are kept.
    if (stack.size() < 48) stack.push_back(v);
  }
  return out;
}

// Negative operands become 0, since offsets and sizes are unsigned.
uint64_t to_offset(double v) { return v <= 0 ? 0 : base::saturating_cast<uint64_t>(v); }

// Gives the first entry for op. The pointer refers into dict and is good only while that vector
// lives unchanged.
const DictEntry* find(const std::vector<DictEntry>& dict, uint16_t op) {
  for (const auto& e : dict)
    if (e.op == op) return &e;
  return nullptr;
}

// Reads a count (two bytes, or four for CFF2), an offset size, count + 1 offsets and then the
// data. Only the last offset is looked at here; index_get checks the others as elements are asked
// for.
std::optional<Index> read_index_of(Bytes d, uint64_t pos, bool cff2) {
  uint64_t count;
  uint64_t header = cff2 ? 4 : 2;
  if (!fits(d, pos, header)) return std::nullopt;
  count = cff2 ? be32(d.data() + pos) : be16(d.data() + pos);
  if (cff2 && count > 1048576) return std::nullopt;
  // An empty INDEX is just its count field, with no offset size byte, so whatever follows starts
  // right after the count.
  if (count == 0) return Index{pos + header, pos + header, pos + header, 0, 0};
  auto off_size = opt8(d, pos + header);
  if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
  uint64_t offsets = pos + header + 1;
  uint64_t array_size = (count + 1) * *off_size;
  if (!fits(d, offsets, array_size)) return std::nullopt;
  // Offsets count from 1, so data_base is the byte before the data. With pos 0, a two-byte count
  // of 2 and one-byte offsets, the array fills bytes 3 to 5, data_base is 5 and offset 1 means
  // byte 6.
  Index idx{offsets, offsets + array_size - 1, 0, uint32_t(count), *off_size};
  uint64_t last = 0;
  for (uint8_t i = 0; i < *off_size; ++i) last = last << 8 | d[offsets + count * *off_size + i];
  idx.end = idx.data_base + last;
  if (idx.end > d.size()) return std::nullopt;
  return idx;
}

// Does no bounds check: idx must come from read_index_of over the same bytes, and i may go up to
// count, as there is one offset more than elements.
uint64_t read_offset(Bytes d, const Index& idx, uint64_t i) {
  uint64_t v = 0;
  for (uint8_t k = 0; k < idx.off_size; ++k) v = v << 8 | d[idx.offsets + i * idx.off_size + k];
  return v;
}

// The operands of priv are a size and an offset from the table start. Defaults are returned when
// they are missing or the offset lies past the data.
PrivateInfo parse_private(Bytes d, uint64_t table_start, const DictEntry* priv, bool cff2) {
  PrivateInfo info;
  if (!priv || priv->args.size() < 2) return info;
  uint64_t size = to_offset(priv->args[0]), offset = table_start + to_offset(priv->args[1]);
  // Must come before the subtraction below, which would wrap around for an offset past the end.
  if (offset > d.size()) return info;
  auto dict = parse_dict(d, offset, offset + std::min<uint64_t>(size, d.size() - offset));
  if (auto vs = find(dict, 22))
    info.vsindex = uint16_t(std::clamp(vs->args.back(), 0.0, 65535.0));
  // The local subroutine offset counts from the start of this private dict, not from the table.
  if (auto subrs = find(dict, 19)) info.subrs = read_index_of(d, offset + to_offset(subrs->args.back()), cff2);
  return info;
}

// The font dicts of an FDArray; nothing when an element is missing.
bool read_font_dicts(Bytes d, Table& t, const Index& fd_array, bool cff2, double* scale0) {
  // fd_select answers in eight bits, so dicts past the 256th could not be reached.
  for (uint32_t i = 0; i < fd_array.count && i < 256; ++i) {
    auto r = index_get(d, fd_array, i);
    if (!r) return false;
    auto dict = parse_dict(d, r->start, r->end);
    if (!cff2 && i == 0 && scale0) {
      if (auto m = find(dict, 1207)) {
        double s = std::fabs(m->args[0]);
        if (std::isfinite(s) && s > 1e-9) *scale0 = s;
      }
    }
    // A font dict without a private entry still adds a default one, which keeps positions in
    // font_dicts equal to the FDArray indexes.
    t.font_dicts.push_back(parse_private(d, t.table_start, find(dict, 18), cff2));
  }
  return true;
}

}  // namespace

std::optional<Index> read_index(std::span<const uint8_t> d, uint64_t pos) { return read_index_of(d, pos, false); }
std::optional<Index> read_index_cff2(std::span<const uint8_t> d, uint64_t pos) { return read_index_of(d, pos, true); }

std::optional<Range> index_get(std::span<const uint8_t> d, const Index& idx, uint32_t i) {
  if (i >= idx.count) return std::nullopt;
  uint64_t a = read_offset(d, idx, i), b = read_offset(d, idx, i + 1);
  // Equal offsets are accepted and give an empty range. Offset 0 is refused because it would point
  // at data_base, before the data.
  if (a < 1 || a > b || idx.data_base + b > idx.end) return std::nullopt;
  return Range{idx.data_base + a, idx.data_base + b};
}

// Four INDEXes follow the header back to back: names, top dicts, strings and global subroutines.
// Each can be found only through the end of the one before, so a failure in one fails the whole
// parse.
std::optional<Table> parse(std::span<const uint8_t> d, uint64_t start) {
  if (!fits(d, start, 4) || d[start] != 1) return std::nullopt;
  Table t;
  t.table_start = start;
  uint64_t pos = start + d[start + 2];
  auto names = read_index(d, pos);
  if (!names) return std::nullopt;
  auto top = read_index(d, names->end);
  if (!top) return std::nullopt;
  auto strings = read_index(d, top->end);
  if (!strings) return std::nullopt;
  auto gsubrs = read_index(d, strings->end);
  if (!gsubrs) return std::nullopt;
  t.strings = *strings;
  t.global_subrs = *gsubrs;
  auto top0 = index_get(d, *top, 0);
  if (!top0) return std::nullopt;
  auto dict = parse_dict(d, top0->start, top0->end);
  // Charset and encoding are stored as written, without the table start, because small values
  // select predefined sets. The functions that use them add table_start.
  if (auto e = find(dict, 15)) t.charset = to_offset(e->args.back());
  if (auto e = find(dict, 16)) t.encoding = to_offset(e->args.back());
  // Only charstring type 2 is accepted; a font that doesn't state the type passes.
  if (auto e = find(dict, 1206); e && e->args.back() != 2) return std::nullopt;
  if (auto e = find(dict, 1207)) {
    double s = std::fabs(e->args[0]);
    if (std::isfinite(s) && s > 1e-6) t.font_matrix_scale = s;
  }
  t.is_cid = find(dict, 1230) != nullptr;
  auto cs = find(dict, 17);
  if (!cs) return std::nullopt;
  auto char_strings = read_index(d, start + to_offset(cs->args.back()));
  if (!char_strings) return std::nullopt;
  t.char_strings = *char_strings;
  auto fd_array = find(dict, 1236);
  auto fd_sel = find(dict, 1237);
  if (fd_array && fd_sel) {
    auto fda = read_index(d, start + to_offset(fd_array->args.back()));
    if (!fda) return std::nullopt;
    double scale0 = 0;
    if (!read_font_dicts(d, t, *fda, false, &scale0)) return std::nullopt;
    // A scale of 0.001 at the top is replaced, not multiplied, so 0.001 at both levels stays
    // 0.001. A top scale of 1 with 0.001 in the first font dict also gives 0.001.
    if (scale0 != 0) t.font_matrix_scale = t.font_matrix_scale == 0.001 ? scale0 : t.font_matrix_scale * scale0;
    t.fd_select = start + to_offset(fd_sel->args.back());
  } else if (auto priv = find(dict, 18); priv && priv->args.size() >= 2) {
    t.private_info = parse_private(d, start, priv, false);
  }
  return t;
}

// The top dict here is not in an INDEX: it follows the header directly, with its length in header
// bytes 3 and 4, and the global subroutines start where it ends.
std::optional<Table> parse_cff2(std::span<const uint8_t> d, uint64_t start, uint64_t length) {
  if (!fits(d, start, 5) || d[start] != 2) return std::nullopt;
  uint64_t table_end = std::min<uint64_t>(start + length, d.size());
  Table t;
  t.is_cff2 = true;
  t.table_start = start;
  uint64_t top_start = start + d[start + 2];
  uint64_t top_end = std::min<uint64_t>(top_start + be16(d.data() + start + 3), table_end);
  auto gsubrs = read_index_cff2(d, top_start + be16(d.data() + start + 3));
  if (!gsubrs) return std::nullopt;
  t.global_subrs = *gsubrs;
  // A header size reaching past the table puts top_start after top_end; the empty dict then fails
  // the check for required entries.
  auto dict = top_start <= top_end ? parse_dict(d, top_start, top_end) : std::vector<DictEntry>{};
  auto cs = find(dict, 17);
  auto fd_array = find(dict, 1236);
  if (!cs || !fd_array) return std::nullopt;
  auto char_strings = read_index_cff2(d, start + to_offset(cs->args.back()));
  auto fda = read_index_cff2(d, start + to_offset(fd_array->args.back()));
  if (!char_strings || !fda) return std::nullopt;
  t.char_strings = *char_strings;
  if (!read_font_dicts(d, t, *fda, true, nullptr) || t.font_dicts.empty()) return std::nullopt;
  if (auto vs = find(dict, 24)) {
    uint64_t at = start + to_offset(vs->args.back());
    // Skips the two-byte length that precedes the variation store.
    if (at + 2 < table_end) t.var_store = at + 2;
  }
  if (auto fs = find(dict, 1237)) t.fd_select = start + to_offset(fs->args.back());
  return t;
}

std::optional<uint8_t> fd_select(const Table& t, std::span<const uint8_t> d, uint16_t glyph) {
  // CFF2 may leave the selection out, and then font dict 0 serves every glyph. For CFF there is no
  // answer.
  if (!t.fd_select) return t.is_cff2 ? std::optional<uint8_t>(0) : std::nullopt;
  uint64_t p = *t.fd_select;
  auto format = opt8(d, p);
  if (format == 0) return opt8(d, p + 1 + glyph);
  if (format == 3 || format == 4) {
    bool wide = format == 4;
    uint64_t rec = wide ? 6 : 3, head = wide ? 5 : 3;
    auto n = wide ? opt32(d, p + 1) : std::optional<uint32_t>(opt16(d, p + 1));
    // The extra bytes are the closing glyph number after the last record. It lets first_at(mid +
    // 1) be read for the last record too.
    if (!n || !fits(d, p + head, *n * rec + (wide ? 4 : 2))) return std::nullopt;
    auto first_at = [&](uint64_t i) -> uint32_t {
      uint64_t at = p + head + i * rec;
      return wide ? be32(d.data() + at) : be16(d.data() + at);
    };
    uint64_t lo = 0, hi = *n;
    // Record i covers glyphs from its first up to the next record's first. With firsts 0 and 10
    // and a closing 20, glyph 12 lands in record 1, while glyph 20 finds nothing.
    while (lo < hi) {
      uint64_t mid = (lo + hi) / 2;
      if (glyph < first_at(mid)) hi = mid;
      else if (glyph >= first_at(mid + 1)) lo = mid + 1;
      else {
        uint64_t at = p + head + mid * rec + (wide ? 4 : 2);
        // Wide records hold a 16-bit index, capped at 255 to fit the return type.
        return wide ? uint8_t(std::min<uint16_t>(be16(d.data() + at), 255)) : d[at];
      }
    }
  }
  return std::nullopt;
}

// The result has one entry per charstring, and entries the data doesn't reach stay 0. Glyph 0 is
// not stored in the table, so reading starts at glyph 1.
std::vector<uint16_t> charset(const Table& t, std::span<const uint8_t> d) {
  uint32_t n = t.char_strings.count;
  std::vector<uint16_t> sids(n, 0);
  if (t.is_cff2) return sids;
  if (t.charset == 0) {
    for (uint32_t g = 0; g < n && g < 229; ++g) sids[g] = uint16_t(g);
    return sids;
  }
  if (t.charset <= 2) return sids;
  uint64_t p = t.table_start + t.charset;
  if (p >= d.size() || n < 2) return sids;
  uint8_t format = d[p++];
  uint32_t g = 1;
  if (format == 0) {
    for (; g < n && fits(d, p, 2); ++g, p += 2) sids[g] = be16(d.data() + p);
  } else if (format == 1 || format == 2) {
    uint64_t rec = format == 1 ? 3 : 4;
    while (g < n && fits(d, p, rec)) {
      uint32_t first = be16(d.data() + p);
      uint32_t left = format == 1 ? d[p + 2] : be16(d.data() + p + 2);
      p += rec;
      // left counts the glyphs after the first, so first 100 with left 2 gives 100, 101 and 102. A
      // range running past the glyph count is cut off.
      for (uint32_t k = 0; k <= left && g < n; ++k, ++g) sids[g] = uint16_t(std::min<uint32_t>(first + k, 65535));
    }
  }
  return sids;
}

}  // namespace font::cff

namespace font {

using namespace bytes;

// CID-keyed fonts are turned away because their charset holds character identifiers instead of
// name strings.
std::optional<std::vector<std::string>> Face::cff_glyph_names() const {
  if (!cff || cff->is_cid) return std::nullopt;
  std::span<const uint8_t> d = data;
  std::vector<std::string> names;
  for (uint16_t sid : cff::charset(*cff, d)) {
    if (sid <= 390) {
      // Identifiers 0 to 390 are the standard strings; 391 is element 0 of the font's own string
      // INDEX.
      names.emplace_back(cff::standard_string(sid));
    } else if (auto r = cff::index_get(d, cff->strings, sid - 391)) {
      names.push_back(base::sanitize_utf8(
          std::string_view(reinterpret_cast<const char*>(d.data() + r->start), r->end - r->start)));
    } else {
      // An empty name holds the place, so that position in the list remains the glyph number.
      names.emplace_back();
    }
  }
  return names;
}

// Gives pairs of character code and glyph. Values 0 and 1 name predefined encodings, so they yield
// nothing here.
std::optional<std::vector<std::pair<uint8_t, uint16_t>>> Face::cff_encoding() const {
  if (!cff || cff->is_cid || cff->is_cff2 || cff->encoding <= 1) return std::nullopt;
  std::span<const uint8_t> d = data;
  uint64_t p = cff->table_start + cff->encoding;
  if (p >= d.size()) return std::nullopt;
  uint8_t format = d[p++];
  std::vector<std::pair<uint8_t, uint16_t>> pairs;
  // The low seven bits are the format; the top bit says that supplementary pairs follow.
  if ((format & 0x7F) == 0) {
    auto n = opt8(d, p++);
    if (!n || !fits(d, p, *n)) return std::nullopt;
    // Glyph 0 has no code in the table, so the first code belongs to glyph 1.
    for (uint16_t i = 0; i < *n; ++i) pairs.emplace_back(d[p + i], uint16_t(i + 1));
    p += *n;
  } else if ((format & 0x7F) == 1) {
    auto n = opt8(d, p++);
    if (!n || !fits(d, p, 2 * uint64_t(*n))) return std::nullopt;
    uint32_t glyph = 1;
    for (uint16_t r = 0; r < *n; ++r, p += 2) {
      uint32_t first = d[p], left = d[p + 1];
      // The glyph number runs on across ranges: codes 65 with left 2 take glyphs 1 to 3, and the
      // next range starts at glyph 4.
      for (uint32_t k = 0; k <= left; ++k)
        pairs.emplace_back(uint8_t(std::min<uint32_t>(first + k, 255)), uint16_t(std::min<uint32_t>(glyph++, 65535)));
    }
  } else {
    return std::nullopt;
  }
  if (format & 0x80) {
    auto sids = cff::charset(*cff, d);
    auto n = opt8(d, p++);
    // Each supplement is a code and a string identifier, which the charset turns back into a
    // glyph. Unknown identifiers are skipped, and a truncated list keeps what was read.
    for (uint16_t i = 0; n && i < *n && fits(d, p, 3); ++i, p += 3) {
      uint16_t sid = be16(d.data() + p + 1);
      auto it = std::find(sids.begin(), sids.end(), sid);
      if (it != sids.end()) pairs.emplace_back(d[p], uint16_t(it - sids.begin()));
    }
  }
  return pairs;
}

}  // namespace font
