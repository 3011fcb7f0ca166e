// Validation of the variation tables of a variable face, done once at parse time.
#include <algorithm>

#include "font/bytes.h"
#include "font/var.h"

namespace font {

using namespace bytes;

namespace {

// Checks the variation tables of a face and reduces them to axis lists, avar maps and file
// positions for later delta arithmetic. parse_variations reads fvar first, because avar and gvar
// must agree with its axis count, then finds the other tables by tag and passes each to its
// reader. The readers share no state, and one that rejects its table returns an empty result, so
// that feature is absent while the rest still parses. Positions in the results count from the
// start of the font data, not from the table.
float fixed(uint32_t v) { return float(int32_t(v)) * (1.0f / 65536.0f); }

// Yields one map per axis or nothing: a single cut-off map discards those already read, so callers
// never see a partial list.
std::vector<std::vector<std::pair<float, float>>> read_avar(Bytes d, Range r, uint16_t axis_count) {
  uint64_t len = r.end - r.start;
  if (len < 8) return {};
  uint16_t major = u16(d, r.start);
  if ((major != 1 && major != 2) || u16(d, r.start + 6) != axis_count) return {};
  std::vector<std::vector<std::pair<float, float>>> maps;
  uint64_t pos = r.start + 8;
  for (uint16_t a = 0; a < axis_count; ++a) {
    if (pos + 2 > r.end) return {};
    uint16_t n = u16(d, pos);
    pos += 2;
    // Widened to 64 bits before the sum; a map of 3 pairs needs 12 bytes here.
    if (pos + 4 * uint64_t(n) > r.end) return {};
    std::vector<std::pair<float, float>> map;
    for (uint16_t i = 0; i < n; ++i, pos += 4)
      map.emplace_back(f2dot14(i16(d, pos)), f2dot14(i16(d, pos + 2)));
    // Sorting, then dropping repeats, leaves strictly increasing first values, so neighbouring
    // pairs never have a zero span. The stable sort makes the pair listed first win: (0, 0) then
    // (0, 0.5) keeps (0, 0).
    std::stable_sort(map.begin(), map.end(), [](auto& x, auto& y) { return x.first < y.first; });
    map.erase(std::unique(map.begin(), map.end(), [](auto& x, auto& y) { return x.first == y.first; }), map.end());
    maps.push_back(std::move(map));
  }
  return maps;
}

std::optional<GvarInfo> read_gvar(Bytes d, Range r, uint16_t axis_count) {
  uint64_t len = r.end - r.start;
  if (len < 20 || u16(d, r.start) != 1 || u16(d, r.start + 4) != axis_count) return std::nullopt;
  GvarInfo g;
  g.axis_count = axis_count;
  g.shared_tuple_count = u16(d, r.start + 6);
  g.shared_tuples = r.start + u32(d, r.start + 8);
  g.glyph_count = u16(d, r.start + 12);
  g.long_offsets = u16(d, r.start + 14) & 1;
  g.offsets = r.start + 20;
  g.data = r.start + u32(d, r.start + 16);
  g.end = r.end;
  // One offset more than there are glyphs, since a glyph's data ends where the next begins: 100
  // glyphs with short offsets take 202 bytes.
  uint64_t offsets_size = (uint64_t(g.glyph_count) + 1) * (g.long_offsets ? 4 : 2);
  if (g.offsets + offsets_size > r.end) return std::nullopt;
  if (g.shared_tuples + uint64_t(axis_count) * g.shared_tuple_count * 2 > r.end) return std::nullopt;
  return g;
}

std::optional<HvarInfo> read_hvar(Bytes d, Range r) {
  if (r.end - r.start < 12 || u16(d, r.start) != 1) return std::nullopt;
  uint32_t store = u32(d, r.start + 4);
  if (store == 0 || r.start + store >= r.end) return std::nullopt;
  HvarInfo h{r.start + store, std::nullopt, r.end};
  uint32_t map = u32(d, r.start + 8);
  // The mapping is optional, so a zero or outlying offset leaves it empty instead of rejecting the
  // table, as a bad store offset does.
  if (map != 0 && r.start + map < r.end) h.mapping = r.start + map;
  return h;
}

std::optional<MvarInfo> read_mvar(Bytes d, Range r) {
  if (r.end - r.start < 12 || u16(d, r.start) != 1) return std::nullopt;
  MvarInfo m{r.start, r.end, u16(d, r.start + 6), u16(d, r.start + 8), std::nullopt};
  // Eight bytes hold a record's tag and its outer and inner index; larger records are accepted,
  // with record_size kept as the stride.
  if (m.record_size < 8 || r.start + 12 + uint64_t(m.record_count) * m.record_size > r.end) return std::nullopt;
  uint16_t store = u16(d, r.start + 10);
  if (store != 0 && r.start + store < r.end) m.store = r.start + store;
  return m;
}

std::optional<uint64_t> read_gdef_store(Bytes d, Range r) {
  // The store offset sits at byte 14 and exists from minor version 3 on, hence the 18 bytes.
  if (!fits(d, r.start, 18) || u16(d, r.start) != 1 || u16(d, r.start + 2) < 3) return std::nullopt;
  uint32_t off = u32(d, r.start + 14);
  if (off != 0 && r.start + off < r.end) return r.start + off;
  return std::nullopt;
}

}  // namespace

std::optional<Variations> parse_variations(std::span<const uint8_t> d, uint64_t directory, Range fvar) {
  uint64_t len = fvar.end - fvar.start;
  if (len < 16 || u16(d, fvar.start) != 1) return std::nullopt;
  uint64_t axes_off = u16(d, fvar.start + 4);
  uint16_t axis_count = u16(d, fvar.start + 8), axis_size = u16(d, fvar.start + 10);
  uint16_t instance_count = u16(d, fvar.start + 12), instance_size = u16(d, fvar.start + 14);
  if (axis_count < 1 || axis_count > 64 || axis_size < 20) return std::nullopt;
  Variations v;
  for (uint64_t i = 0; i < axis_count; ++i) {
    uint64_t rec = axes_off + i * axis_size;
    // The last field read is the flags word at byte 16, so 18 bytes of a record suffice even
    // though the stride is at least 20.
    if (rec + 18 > len) return std::nullopt;
    uint64_t p = fvar.start + rec;
    float mn = fixed(u32(d, p + 4)), df = fixed(u32(d, p + 8)), mx = fixed(u32(d, p + 12));
    // Widening the range around the default guarantees min <= def <= max: a stored 400, 300, 900
    // becomes 300, 300, 900.
    v.axes.push_back(Axis{u32(d, p), std::min(mn, df), df, std::max(mx, df), (u16(d, p + 16) & 1) != 0});
  }
  // A record is two 16-bit fields and one 32-bit coordinate per axis, so two axes need 12 bytes.
  // Smaller records drop the instances, not the font.
  if (instance_count != 0 && instance_size >= 4 * uint64_t(axis_count) + 4) {
    uint64_t base = axes_off + uint64_t(axis_count) * axis_size;
    for (uint64_t i = 0; i < instance_count; ++i) {
      uint64_t rec = base + i * instance_size;
      // A cut-off instance list keeps the instances read so far, whereas a cut-off axis list fails
      // the whole parse.
      if (rec + 4 + 4 * uint64_t(axis_count) > len) break;
      NamedInstance inst{u16(d, fvar.start + rec), {}};
      for (uint64_t a = 0; a < axis_count; ++a) inst.coords.push_back(fixed(u32(d, fvar.start + rec + 4 + 4 * a)));
      v.instances.push_back(std::move(inst));
    }
  }
  if (auto r = Face::find_table(d, directory, tag("avar"))) v.avar = read_avar(d, *r, axis_count);
  if (auto r = Face::find_table(d, directory, tag("gvar"))) v.gvar = read_gvar(d, *r, axis_count);
  if (auto r = Face::find_table(d, directory, tag("HVAR"))) v.hvar = read_hvar(d, *r);
  if (auto r = Face::find_table(d, directory, tag("MVAR"))) v.mvar = read_mvar(d, *r);
  if (auto r = Face::find_table(d, directory, tag("GDEF"))) v.gdef_var_store = read_gdef_store(d, *r);
  return v;
}

}  // namespace font
