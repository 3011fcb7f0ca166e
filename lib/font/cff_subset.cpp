// Cutting a CFF font program down to the glyphs a document uses. Glyph ids
// keep their meaning: a name-keyed program keeps every glyph, the others
// emptied to a bare endchar; a CID-keyed one keeps only the glyphs used,
// each under its old glyph id as CID, and only the font dicts they select.
// Subroutines no kept glyph calls become a bare return. The result is a
// bare CFF program.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "font/bytes.h"
#include "font/cff.h"
#include "font/subset.h"

namespace font {

using namespace bytes;

namespace {

constexpr uint16_t kCharset = 15, kEncoding = 16, kCharStrings = 17, kPrivate = 18, kSubrs = 19;
constexpr uint16_t kRos = 1230, kCidCount = 1234, kFdArray = 1236, kFdSelect = 1237;
constexpr uint8_t kEndchar = 14, kReturn = 11;

// One DICT entry as the font wrote it: its operator, the byte range of its
// operands and operator, and the operands read as numbers (reals read as 0:
// only integer operands are needed here).
struct RawEntry {
  uint16_t op = 0;
  uint64_t start = 0, end = 0;
  std::vector<int64_t> args;
};

std::optional<std::vector<RawEntry>> split_dict(Bytes d, uint64_t pos, uint64_t end) {
  if (end > d.size() || pos > end) return std::nullopt;
  std::vector<RawEntry> out;
  RawEntry e{0, pos, pos, {}};
  while (pos < end) {
    uint8_t b0 = d[pos++];
    if (b0 <= 21) {
      e.op = b0;
      if (b0 == 12) {
        if (pos >= end) return std::nullopt;
        e.op = uint16_t(1200 + d[pos++]);
      }
      e.end = pos;
      out.push_back(std::move(e));
      e = RawEntry{0, pos, pos, {}};
      continue;
    }
    int64_t v = 0;
    if (b0 == 28) {
      if (!fits(d, pos, 2) || pos + 2 > end) return std::nullopt;
      v = int16_t(be16(d.data() + pos)), pos += 2;
    } else if (b0 == 29) {
      if (!fits(d, pos, 4) || pos + 4 > end) return std::nullopt;
      v = int32_t(be32(d.data() + pos)), pos += 4;
    } else if (b0 == 30) {
      while (pos < end && (d[pos] & 0x0F) != 0x0F && (d[pos] & 0xF0) != 0xF0) ++pos;
      if (pos++ >= end) return std::nullopt;
    } else if (b0 >= 32 && b0 <= 246) {
      v = int64_t(b0) - 139;
    } else if (b0 >= 247 && b0 <= 254) {
      if (pos >= end) return std::nullopt;
      v = b0 <= 250 ? (b0 - 247) * 256 + d[pos] + 108 : -(b0 - 251) * 256 - d[pos] - 108;
      ++pos;
    } else {
      return std::nullopt;
    }
    if (e.args.size() >= 48) return std::nullopt;
    e.args.push_back(v);
  }
  return out;
}

const RawEntry* find(const std::vector<RawEntry>& dict, uint16_t op) {
  for (const RawEntry& e : dict)
    if (e.op == op) return &e;
  return nullptr;
}

void push16(std::vector<uint8_t>& o, uint32_t v) { o.push_back(uint8_t(v >> 8)), o.push_back(uint8_t(v)); }

// An integer operand in its five-byte form, so that offsets written before
// the layout is known keep their size.
void push_int(std::vector<uint8_t>& o, int64_t v) {
  uint32_t u = uint32_t(int32_t(v));
  o.push_back(29);
  for (int shift = 24; shift >= 0; shift -= 8) o.push_back(uint8_t(u >> shift));
}

void push_op(std::vector<uint8_t>& o, uint16_t op) {
  if (op >= 1200) o.push_back(12), o.push_back(uint8_t(op - 1200));
  else o.push_back(uint8_t(op));
}

void copy_entries(std::vector<uint8_t>& o, Bytes d, const std::vector<RawEntry>& dict,
                  std::initializer_list<uint16_t> drop) {
  for (const RawEntry& e : dict)
    if (std::find(drop.begin(), drop.end(), e.op) == drop.end()) o.insert(o.end(), d.begin() + long(e.start), d.begin() + long(e.end));
}

// An INDEX of the byte strings laid end to end in `data`, element k ending at ends[k].
void write_index(std::vector<uint8_t>& o, const std::vector<uint8_t>& data, const std::vector<uint32_t>& ends) {
  push16(o, uint32_t(ends.size()));
  if (ends.empty()) return;
  uint64_t last = uint64_t(data.size()) + 1;
  uint8_t size = last < 0x100 ? 1 : last < 0x10000 ? 2 : last < 0x1000000 ? 3 : 4;
  o.push_back(size);
  auto put = [&](uint64_t v) {
    for (int k = size - 1; k >= 0; --k) o.push_back(uint8_t(v >> (8 * k)));
  };
  put(1);
  for (uint32_t end : ends) put(uint64_t(end) + 1);
  o.insert(o.end(), data.begin(), data.end());
}

// The INDEX `idx` with the subroutines not marked (all are, without
// marks) replaced by a bare return: the numbers of the others stay.
std::optional<std::vector<uint8_t>> thin_subrs(Bytes d, const cff::Index& idx, const std::vector<uint8_t>* marks) {
  std::vector<uint8_t> data, out;
  std::vector<uint32_t> ends;
  for (uint32_t k = 0; k < idx.count; ++k) {
    auto r = cff::index_get(d, idx, k);
    if (!r) return std::nullopt;
    if (!marks || (*marks)[k]) data.insert(data.end(), d.begin() + long(r->start), d.begin() + long(r->end));
    else data.push_back(kReturn);
    ends.push_back(uint32_t(data.size()));
  }
  write_index(out, data, ends);
  return out;
}

// A Private DICT and the local subroutines it names, rewritten to lie
// together: the Subrs offset becomes the DICT's own size.
struct PrivatePart {
  std::vector<uint8_t> dict;
  std::optional<cff::Index> subrs_index;
  std::vector<uint8_t> subrs;  // the INDEX as written
};

std::optional<PrivatePart> private_part(Bytes d, uint64_t table, const RawEntry* priv) {
  PrivatePart part;
  if (!priv || priv->args.size() < 2 || priv->args[0] < 0 || priv->args[1] < 0) return std::nullopt;
  uint64_t at = table + uint64_t(priv->args[1]), size = uint64_t(priv->args[0]);
  if (!fits(d, at, size)) return std::nullopt;
  auto dict = split_dict(d, at, at + size);
  if (!dict) return std::nullopt;
  copy_entries(part.dict, d, *dict, {kSubrs});
  if (const RawEntry* s = find(*dict, kSubrs); s && !s->args.empty() && s->args.back() > 0) {
    part.subrs_index = cff::read_index(d, at + uint64_t(s->args.back()));
    if (!part.subrs_index) return std::nullopt;
    push_int(part.dict, int64_t(part.dict.size()) + 6);
    push_op(part.dict, kSubrs);
  }
  return part;
}

uint64_t private_size(const PrivatePart& p) { return p.dict.size() + p.subrs.size(); }

// FDSelect format 3 for `fds`, one font dict index a glyph.
std::vector<uint8_t> fd_select_ranges(const std::vector<uint8_t>& fds) {
  std::vector<uint8_t> ranges;
  uint32_t count = 0;
  for (size_t g = 0; g < fds.size(); ++g) {
    if (g > 0 && fds[g] == fds[g - 1]) continue;
    push16(ranges, uint32_t(g)), ranges.push_back(fds[g]), ++count;
  }
  std::vector<uint8_t> out = {3};
  push16(out, count);
  out.insert(out.end(), ranges.begin(), ranges.end());
  push16(out, uint32_t(fds.size()));
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> subset_cff(const Face& face, std::span<const uint16_t> glyphs) {
  if (!face.cff || face.cff->is_cff2) return std::nullopt;
  const cff::Table& t = *face.cff;
  Bytes d = face.data;
  uint64_t s = t.table_start;
  uint32_t n = t.char_strings.count;
  if (!fits(d, s, 4) || n == 0 || n > 65535) return std::nullopt;
  bool cid = t.fd_select.has_value();
  if (cid != t.is_cid) return std::nullopt;
  auto names = cff::read_index(d, s + d[s + 2]);
  if (!names) return std::nullopt;
  auto top = cff::read_index(d, names->end);
  if (!top) return std::nullopt;
  auto name0 = cff::index_get(d, *names, 0), top0 = cff::index_get(d, *top, 0);
  if (!name0 || !top0) return std::nullopt;
  // A CID-keyed program's CIDs become glyph ids, so its character collection
  // becomes Adobe-Identity-0: two strings more, after the font's own.
  std::vector<uint8_t> string_data, strings;
  std::vector<uint32_t> string_ends;
  for (uint32_t k = 0; k < t.strings.count; ++k) {
    auto r = cff::index_get(d, t.strings, k);
    if (!r) return std::nullopt;
    string_data.insert(string_data.end(), d.begin() + long(r->start), d.begin() + long(r->end));
    string_ends.push_back(uint32_t(string_data.size()));
  }
  uint32_t adobe_sid = 391 + t.strings.count;
  if (cid) {
    for (std::string_view name : {"Adobe", "Identity"}) {
      string_data.insert(string_data.end(), name.begin(), name.end());
      string_ends.push_back(uint32_t(string_data.size()));
    }
  }
  if (string_ends.size() > 65535 - 391) return std::nullopt;
  write_index(strings, string_data, string_ends);
  auto top_dict = split_dict(d, top0->start, top0->end);
  if (!top_dict) return std::nullopt;

  std::vector<uint8_t> keep(n, 0);
  keep[0] = 1;
  for (uint16_t g : glyphs)
    if (g < n) keep[g] = 1;
  // The glyphs written, in order: a CID-keyed program holds only the kept
  // ones, its charset giving each its old glyph id as CID; a name-keyed one,
  // whose CIDs are glyph ids, holds them all.
  std::vector<uint16_t> written;
  for (uint32_t g = 0; g < n; ++g)
    if (keep[g] || !cid) written.push_back(uint16_t(g));

  // The private parts to write and, for a CID-keyed font, the font dicts
  // without their Private entries and each written glyph's new font dict.
  std::vector<PrivatePart> privates;
  std::vector<std::vector<uint8_t>> font_dicts;
  std::vector<uint8_t> fds;
  if (cid) {
    const RawEntry* fda = find(*top_dict, kFdArray);
    auto fd_array = fda && !fda->args.empty() && fda->args.back() >= 0
                        ? cff::read_index(d, s + uint64_t(fda->args.back()))
                        : std::nullopt;
    if (!fd_array || fd_array->count == 0 || fd_array->count > 256) return std::nullopt;
    std::vector<int> renumber(fd_array->count, -1);
    for (uint16_t g : written) {
      auto fd = cff::fd_select(t, d, uint16_t(g));
      if (!fd || *fd >= fd_array->count) return std::nullopt;
      if (renumber[*fd] < 0) {
        auto r = cff::index_get(d, *fd_array, *fd);
        auto dict = r ? split_dict(d, r->start, r->end) : std::nullopt;
        auto part = dict ? private_part(d, s, find(*dict, kPrivate)) : std::nullopt;
        if (!part) return std::nullopt;
        renumber[*fd] = int(font_dicts.size());
        font_dicts.emplace_back();
        copy_entries(font_dicts.back(), d, *dict, {kPrivate});
        privates.push_back(std::move(*part));
      }
      fds.push_back(uint8_t(renumber[*fd]));
    }
  } else {
    auto part = private_part(d, s, find(*top_dict, kPrivate));
    if (!part) return std::nullopt;
    privates.push_back(std::move(*part));
  }

  // Only the subroutines the kept glyphs call keep their charstrings; when
  // one glyph does not run through, every subroutine stays.
  std::vector<uint8_t> global(t.global_subrs.count, 0);
  std::vector<std::vector<uint8_t>> local(privates.size());
  for (size_t k = 0; k < privates.size(); ++k)
    if (privates[k].subrs_index) local[k].assign(privates[k].subrs_index->count, 0);
  bool thin = true;
  for (size_t k = 0; k < written.size() && thin; ++k)
    if (keep[written[k]]) thin = cff::mark_subrs(t, d, written[k], global, local[cid ? fds[k] : 0]);
  auto gsubrs = thin_subrs(d, t.global_subrs, thin ? &global : nullptr);
  if (!gsubrs) return std::nullopt;
  for (size_t k = 0; k < privates.size(); ++k) {
    if (!privates[k].subrs_index) continue;
    auto subrs = thin_subrs(d, *privates[k].subrs_index, thin ? &local[k] : nullptr);
    if (!subrs) return std::nullopt;
    privates[k].subrs = std::move(*subrs);
  }

  // A CID-keyed font's CIDs become the glyph ids the pages use, in ranges
  // of consecutive ones; a name-keyed font keeps its glyph names (seac
  // accents find their parts through them).
  std::vector<uint8_t> charset;
  int64_t predefined_charset = -1;
  if (cid) {
    charset = {2};
    for (size_t k = 1; k < written.size();) {
      size_t run = 1;
      while (k + run < written.size() && written[k + run] == written[k] + run) ++run;
      push16(charset, written[k]), push16(charset, uint32_t(run - 1));
      k += run;
    }
  } else if (const RawEntry* c = find(*top_dict, kCharset); !c || c->args.empty() || c->args.back() <= 2) {
    predefined_charset = c && !c->args.empty() ? std::max<int64_t>(c->args.back(), 0) : 0;
  } else {
    charset = {0};
    std::vector<uint16_t> sids = cff::charset(t, d);
    for (uint32_t g = 1; g < n; ++g) push16(charset, sids[g]);
  }
  std::vector<uint8_t> fd_select = cid ? fd_select_ranges(fds) : std::vector<uint8_t>{};

  std::vector<uint8_t> char_data;
  std::vector<uint32_t> char_ends;
  for (uint16_t g : written) {
    auto r = keep[g] ? cff::index_get(d, t.char_strings, g) : std::nullopt;
    if (r && r->end > r->start) char_data.insert(char_data.end(), d.begin() + long(r->start), d.begin() + long(r->end));
    else char_data.push_back(kEndchar);
    char_ends.push_back(uint32_t(char_data.size()));
  }
  std::vector<uint8_t> char_strings;
  write_index(char_strings, char_data, char_ends);

  // The top DICT, written once with zero offsets to learn its size and again
  // with the layout's: every offset has the five-byte form.
  struct Layout {
    uint64_t charset = 0, fd_select = 0, char_strings = 0, fd_array = 0;
    std::vector<uint64_t> privates;
  };
  auto top_bytes = [&](const Layout& at) {
    std::vector<uint8_t> o;
    if (cid) {
      push_int(o, adobe_sid), push_int(o, adobe_sid + 1), push_int(o, 0), push_op(o, kRos);
      copy_entries(o, d, *top_dict, {kRos, kCidCount, kCharset, kEncoding, kCharStrings, kPrivate, kFdArray, kFdSelect});
      push_int(o, n), push_op(o, kCidCount);
      push_int(o, int64_t(at.fd_select)), push_op(o, kFdSelect);
      push_int(o, int64_t(at.fd_array)), push_op(o, kFdArray);
    } else {
      copy_entries(o, d, *top_dict, {kCharset, kEncoding, kCharStrings, kPrivate, kFdArray, kFdSelect});
      push_int(o, int64_t(privates[0].dict.size()));
      push_int(o, int64_t(at.privates.empty() ? 0 : at.privates[0])), push_op(o, kPrivate);
    }
    push_int(o, predefined_charset >= 0 ? predefined_charset : int64_t(at.charset)), push_op(o, kCharset);
    push_int(o, int64_t(at.char_strings)), push_op(o, kCharStrings);
    return o;
  };
  auto fd_array_bytes = [&](const Layout& at) {
    std::vector<uint8_t> data, o;
    std::vector<uint32_t> ends;
    for (size_t k = 0; k < font_dicts.size(); ++k) {
      data.insert(data.end(), font_dicts[k].begin(), font_dicts[k].end());
      push_int(data, int64_t(privates[k].dict.size()));
      push_int(data, int64_t(at.privates.empty() ? 0 : at.privates[k]));
      push_op(data, kPrivate);
      ends.push_back(uint32_t(data.size()));
    }
    write_index(o, data, ends);
    return o;
  };

  std::vector<uint8_t> name_index;
  write_index(name_index, std::vector<uint8_t>(d.begin() + long(name0->start), d.begin() + long(name0->end)),
              {uint32_t(name0->end - name0->start)});
  Layout at;
  uint64_t top_size = top_bytes(at).size();
  uint64_t pos = 4 + name_index.size() + 2 + 1 + 2 * (top_size + 1 < 256 ? 1 : top_size + 1 < 65536 ? 2 : 3) +
                 top_size + strings.size() + gsubrs->size();
  at.charset = pos, pos += charset.size();
  at.fd_select = pos, pos += fd_select.size();
  at.char_strings = pos, pos += char_strings.size();
  at.fd_array = pos, pos += cid ? fd_array_bytes(at).size() : 0;
  for (const PrivatePart& p : privates) at.privates.push_back(pos), pos += private_size(p);
  if (pos > 0x7FFFFFFF) return std::nullopt;

  std::vector<uint8_t> out = {1, 0, 4, 4};
  out.insert(out.end(), name_index.begin(), name_index.end());
  std::vector<uint8_t> top_dict_bytes = top_bytes(at);
  write_index(out, top_dict_bytes, {uint32_t(top_dict_bytes.size())});
  out.insert(out.end(), strings.begin(), strings.end());
  out.insert(out.end(), gsubrs->begin(), gsubrs->end());
  out.insert(out.end(), charset.begin(), charset.end());
  out.insert(out.end(), fd_select.begin(), fd_select.end());
  out.insert(out.end(), char_strings.begin(), char_strings.end());
  if (cid) {
    std::vector<uint8_t> fd_array = fd_array_bytes(at);
    out.insert(out.end(), fd_array.begin(), fd_array.end());
  }
  for (const PrivatePart& p : privates) {
    out.insert(out.end(), p.dict.begin(), p.dict.end());
    out.insert(out.end(), p.subrs.begin(), p.subrs.end());
  }
  if (out.size() != pos) return std::nullopt;
  return out;
}

}  // namespace font
