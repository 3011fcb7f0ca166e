// Parsing one face of an sfnt or collection: table directory, header values,
// vertical metrics, style and the outline source.
#include "font/face.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "base/num.h"
#include "font/bytes.h"
#include "font/cff.h"
#include "font/var.h"
#include "font/woff.h"

namespace font {

using namespace bytes;

// Builds a Face from font bytes: a plain sfnt, one member of a collection, WOFF or WOFF2, or a
// bare CFF program. Face::parse unwraps WOFF, locates the table directory and then reads the
// tables in dependency order: head supplies the em size and the loca entry width, the glyph count
// follows, and the outline source may lower that count. Tables are kept as absolute ranges into
// the bytes held by FaceBytes, so these ranges mean nothing without the face's own data.
Face::Face() = default;
// The destructor and moves are defaulted here, where cff::Table and Variations are complete;
// face.h only declares them, and unique_ptr needs the full type to delete it.
Face::~Face() = default;
Face::Face(Face&&) noexcept = default;
Face& Face::operator=(Face&&) noexcept = default;

namespace {

// The number of table records of the directory that fit in the data.
uint64_t records_in(Bytes d, uint64_t directory) {
  if (!fits(d, directory, 6)) return 0;
  uint64_t num = be16(d.data() + directory + 4);
  // This bound leaves out the 12-byte header, so the last record may still be cut off. With 100
  // bytes and directory 0 it allows 6 records, but the sixth starts at 92 and has only 8 bytes;
  // callers therefore check all 16 before reading the offset and length.
  return std::min(num, (d.size() - directory) / 16);
}

// The first record tagged `t`, checked only for lying inside the data.
std::optional<uint64_t> find_record(Bytes d, uint64_t directory, uint32_t t) {
  uint64_t n = records_in(d, directory);
  for (uint64_t k = 0; k < n; ++k) {
    uint64_t rec = directory + 12 + 16 * k;
    if (!fits(d, rec, 4)) return std::nullopt;
    if (be32(d.data() + rec) == t) return rec;
  }
  return std::nullopt;
}

int16_t clamp_i16(float v) { return base::saturating_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f)); }

struct Hhea {
  int16_t ascender = 0, descender = 0, line_gap = 0;
  // Kept optional so that a missing count differs from a count of 0.
  std::optional<uint16_t> num_h_metrics;
};

// Tries the sources in turn: hhea, then the OS/2 typographic values, then the OS/2 Windows values,
// then a share of the em. units_per_em must already be set for the last one.
void choose_vertical_metrics(Face& f, Bytes d, std::optional<Range> os2, const Hhea& hh) {
  std::optional<uint16_t> fs_selection;
  if (os2) fs_selection = opt16(d, os2->start + 62);
  f.ascender = hh.ascender;
  f.descender = hh.descender;
  f.line_gap = hh.line_gap;
  bool typo = false;
  if (fs_selection && fits(d, os2->start + 68, 6)) {
    int16_t typo_asc = i16(d, os2->start + 68);
    // Bit 7 of fsSelection asks for the typographic values; they also step in when hhea gives
    // zeros. A typographic ascender of 0 counts as absent.
    bool wanted = (*fs_selection & 0x80) != 0 || (hh.ascender == 0 && hh.descender == 0);
    if (wanted && typo_asc != 0) {
      f.ascender = typo_asc;
      f.descender = i16(d, os2->start + 70);
      f.line_gap = i16(d, os2->start + 72);
      typo = true;
    }
  }
  if (!typo && f.ascender == 0 && f.descender == 0 && fs_selection && fits(d, os2->start + 74, 4)) {
    f.ascender = int16_t(std::min<uint32_t>(u16(d, os2->start + 74), 32767));
    // The Windows descent is stored as a positive distance below the baseline, so it is negated:
    // 300 becomes -300. Capping at 32767 first keeps both values within int16_t.
    f.descender = int16_t(-int32_t(std::min<uint32_t>(u16(d, os2->start + 76), 32767)));
    f.line_gap = 0;
    f.metrics_from_win = true;
  }
  if (f.ascender == 0 && f.descender == 0) {
    // For an em of 1000 this gives 800 and -200.
    f.ascender = clamp_i16(float(f.units_per_em) * 0.8f);
    f.descender = clamp_i16(-(float(f.units_per_em) * 0.2f));
  }
}

// Takes the head table's style bits as a starting point and lets OS/2 override them where its
// fields can be read.
void read_style(Face& f, Bytes d, uint16_t mac_style, std::optional<Range> os2) {
  f.weight = (mac_style & 1) ? 700 : 400;
  f.bold = mac_style & 1;
  f.italic = mac_style & 2;
  if (!os2) return;
  if (auto avg = opt16(d, os2->start + 2)) f.avg_char_width = std::max<int16_t>(int16_t(*avg), 0);
  auto version = opt16(d, os2->start);
  // The x-height and cap height exist from version 2 on, at bytes 86 to 89, so a shorter table
  // leaves both at 0.
  if (version && *version >= 2 && os2->start + 90 <= os2->end && fits(d, os2->start + 86, 4)) {
    f.x_height = std::max<int16_t>(i16(d, os2->start + 86), 0);
    f.cap_height = std::max<int16_t>(i16(d, os2->start + 88), 0);
  }
  if (auto w = opt16(d, os2->start + 4); w && *w >= 1 && *w <= 1000) f.weight = *w;
  if (auto fs = opt16(d, os2->start + 62)) {
    // Bit 0 is italic and bit 9 oblique; both count as italic here.
    f.italic = (*fs & 0x0201) != 0;
    // Uses the weight just read from OS/2, so this must come after that assignment. A weight of
    // 600 counts as bold even without the bold bit.
    f.bold = (*fs & 0x20) != 0 || f.weight >= 600;
  }
}

}  // namespace

std::optional<Range> Face::find_table(std::span<const uint8_t> d, uint64_t directory, uint32_t t) {
  auto rec = find_record(d, directory, t);
  if (!rec || !fits(d, *rec, 16)) return std::nullopt;
  uint64_t off = be32(d.data() + *rec + 8);
  uint64_t len = be32(d.data() + *rec + 12);
  if (off >= d.size()) return std::nullopt;
  // Offsets count from the start of the data, even inside a collection. A table running past the
  // end is clipped: offset 900 and length 200 in 1000 bytes give [900, 1000).
  return Range{off, std::min<uint64_t>(off + len, d.size())};
}

FaceBytes::FaceBytes(std::vector<uint8_t> bytes) {
  auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  // The view points into the shared vector on the heap, so it stays valid when the owner pointer
  // is moved or copied along with it.
  view_ = *owned;
  owner_ = std::move(owned);
}

std::optional<FaceBytes> FaceBytes::map_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  const bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  // An unusable file takes the same MAP_FAILED path as a failed mapping, so the descriptor is
  // closed in both cases. An empty file is excluded because mmap refuses a length of 0.
  void* mapped = usable ? ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  ::close(fd);  // the mapping keeps the file
  if (mapped == MAP_FAILED) return std::nullopt;
  const size_t size = size_t(st.st_size);
  FaceBytes bytes;
  // The deleter carries the size because munmap needs the length as well as the address.
  bytes.owner_ = std::shared_ptr<const void>(mapped, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
  bytes.view_ = {static_cast<const uint8_t*>(mapped), size};
  return bytes;
}

std::optional<Face> Face::parse(std::vector<uint8_t> bytes, uint32_t face_index, bool lenient) {
  return parse(FaceBytes(std::move(bytes)), face_index, lenient);
}

std::optional<Face> Face::parse(FaceBytes bytes, uint32_t face_index, bool lenient) {
  // Decoding comes first so that everything below sees sfnt data, and the stored offsets refer to
  // the decoded bytes.
  if (bytes.size() >= 4 && (be32(bytes.data()) == tag("wOFF") || be32(bytes.data()) == tag("wOF2"))) {
    auto converted = decode_woff(bytes);
    if (!converted) return std::nullopt;
    bytes = FaceBytes(std::move(*converted));
  }
  Face f;
  f.data = std::move(bytes);
  Bytes d = f.data;
  if (d.size() < 4) return std::nullopt;

  uint64_t dir = 0;
  if (be32(d.data()) == tag("ttcf")) {
    if (d.size() < 12 || face_index >= be32(d.data() + 8)) return std::nullopt;
    // The directory offsets follow the 12-byte collection header, four bytes each: face 2 has its
    // entry at 20.
    uint64_t entry = 12 + 4 * uint64_t(face_index);
    if (!fits(d, entry, 4)) return std::nullopt;
    dir = be32(d.data() + entry);
    if (dir > d.size() || d.size() - dir < 4) return std::nullopt;
  } else if (face_index != 0) {
    return std::nullopt;
  }
  uint32_t version = u32(d, dir);
  if (version != 0x00010000 && version != tag("OTTO") && version != tag("true")) return std::nullopt;
  if (!fits(d, dir, 6)) return std::nullopt;

  auto head = find_table(d, dir, tag("head"));
  if (!head || !fits(d, head->start, 20)) return std::nullopt;
  f.units_per_em = be16(d.data() + head->start + 18);
  if (f.units_per_em < 16 || f.units_per_em > 16384) return std::nullopt;
  uint16_t mac_style = u16(d, head->start + 44);
  bool long_loca = u16(d, head->start + 50) == 1;
  // The operands are promoted to int, so the full span of 65535 between two int16_t values fits in
  // bounds_width.
  if (fits(d, head->start + 36, 8)) f.bounds_width = i16(d, head->start + 40) - i16(d, head->start + 36);

  auto maxp = find_table(d, dir, tag("maxp"));
  auto hhea = find_table(d, dir, tag("hhea"));
  auto hmtx = find_table(d, dir, tag("hmtx"));
  std::optional<uint16_t> maxp_glyphs;
  if (maxp) maxp_glyphs = opt16(d, maxp->start + 4);

  Hhea hh;
  if (hhea) {
    auto asc = opt16(d, hhea->start + 4), desc = opt16(d, hhea->start + 6), gap = opt16(d, hhea->start + 8);
    hh.num_h_metrics = opt16(d, hhea->start + 34);
    if (!lenient && !(asc && desc && gap && hh.num_h_metrics)) return std::nullopt;
    hh.ascender = int16_t(asc.value_or(0));
    hh.descender = int16_t(desc.value_or(0));
    hh.line_gap = int16_t(gap.value_or(0));
  }
  // Without lenient these tables are required; with it, the glyph count can be derived below and
  // the horizontal metrics may stay unset.
  if (!lenient && (!maxp_glyphs || !hhea || !hmtx)) return std::nullopt;
  if (hmtx && hh.num_h_metrics) {
    f.number_of_h_metrics = *hh.num_h_metrics;
    f.hmtx = *hmtx;
  }

  auto loca = find_table(d, dir, tag("loca"));
  auto glyf = find_table(d, dir, tag("glyf"));
  if (maxp_glyphs) {
    f.num_glyphs = *maxp_glyphs;
  } else if (loca) {
    // loca has one more entry than there are glyphs. A short loca of 22 bytes has 11 entries,
    // which gives 10 glyphs.
    uint64_t n = (loca->end - loca->start) >> (long_loca ? 2 : 1);
    f.num_glyphs = uint16_t(std::min<uint64_t>(n == 0 ? 0 : n - 1, 65535));
  } else {
    // Serves as an upper limit that the CFF charstring count lowers further down.
    f.num_glyphs = 65535;
  }

  // TrueType outlines win when both loca and glyf exist; otherwise a CFF or CFF2 table must parse,
  // or the face is rejected.
  if (loca && glyf) {
    f.truetype = TrueTypeOutlines{*loca, *glyf, f.num_glyphs, long_loca};
  } else {
    std::optional<cff::Table> table;
    if (auto c = find_table(d, dir, tag("CFF "))) {
      table = cff::parse(d, c->start);
    } else if (auto c2 = find_table(d, dir, tag("CFF2"))) {
      table = cff::parse_cff2(d, c2->start, c2->end - c2->start);
    } else {
      return std::nullopt;
    }
    if (!table) return std::nullopt;
    // Both counts must allow a glyph id: 300 from maxp with 250 charstrings gives 250.
    f.num_glyphs = uint16_t(std::min<uint64_t>({f.num_glyphs, table->char_strings.count, 65535}));
    f.cff = std::make_unique<cff::Table>(std::move(*table));
  }

  if (auto cmap = find_table(d, dir, tag("cmap"))) {
    // The whole table is kept even when no subtable is chosen, since glyph_in_cmap searches its
    // records itself.
    f.cmap_table = cmap;
    f.cmap_subtable = choose_cmap_subtable(d, *cmap);
  }
  auto os2 = find_table(d, dir, tag("OS/2"));
  read_style(f, d, mac_style, os2);
  choose_vertical_metrics(f, d, os2, hh);

  if (auto name = find_table(d, dir, tag("name"))) {
    auto names = read_family_names(d.subspan(name->start, name->end - name->start));
    if (names.typographic_family) f.family = *names.typographic_family;
    else if (names.family) f.family = *names.family;
  }
  f.gpos = find_table(d, dir, tag("GPOS"));
  // The namespace qualifier is needed because the plain name finds the Face member inside this
  // function.
  if (f.gpos) f.gpos_kern_subtables = font::gpos_kern_subtables(d, *f.gpos);
  f.gsub = find_table(d, dir, tag("GSUB"));
  f.gdef = find_table(d, dir, tag("GDEF"));
  if (auto kern = find_table(d, dir, tag("kern"))) f.kern_pairs = find_kern_pairs(d, *kern);
  if (auto fvar = find_table(d, dir, tag("fvar"))) {
    // Variations that fail to parse leave the pointer null and do not reject the face.
    if (auto v = parse_variations(d, dir, *fvar)) f.variations = std::make_unique<Variations>(std::move(*v));
  }
  return f;
}

std::optional<Face> Face::from_cff(std::vector<uint8_t> bytes) {
  auto table = cff::parse(bytes, 0);
  if (!table) return std::nullopt;
  Face f;
  f.data = std::move(bytes);
  f.num_glyphs = uint16_t(std::min<uint64_t>(table->char_strings.count, 65535));
  // A matrix scale of 0.001 gives 1000 units per em.
  double upm = std::round(1.0 / table->font_matrix_scale);
  // NaN is replaced first because clamp would pass it through and converting it to an integer is
  // undefined.
  f.units_per_em = uint16_t(std::clamp(std::isnan(upm) ? 16.0 : upm, 16.0, 16384.0));
  f.ascender = clamp_i16(std::trunc(0.8f * float(f.units_per_em)));
  f.descender = clamp_i16(-std::trunc(0.2f * float(f.units_per_em)));
  f.cff = std::make_unique<cff::Table>(std::move(*table));
  return f;
}

// Recovers the directory offset, which parse does not store, by looking for the directory whose
// hmtx range equals this face's. The offset refers to the held data, so for WOFF input it points
// into the decoded bytes.
std::optional<uint64_t> Face::face_offset() const {
  Bytes d = data;
  auto matches = [&](uint64_t dir) {
    if (!fits(d, dir, 6)) return false;
    auto rec = find_record(d, dir, tag("hmtx"));
    if (!rec || !fits(d, *rec, 16)) return false;
    uint64_t off = be32(d.data() + *rec + 8), len = be32(d.data() + *rec + 12);
    // Repeats the clipping done by find_table; without it a truncated hmtx would not compare
    // equal.
    return off < d.size() && off == hmtx.start && std::min<uint64_t>(d.size(), off + len) == hmtx.end;
  };
  if (d.size() < 4) return std::nullopt;
  if (be32(d.data()) == tag("ttcf") && d.size() >= 12) {
    uint32_t n = be32(d.data() + 8);
    // At most 256 directories are tried, whatever count the header gives.
    for (uint64_t i = 0; i < 256 && i < n; ++i) {
      if (16 + 4 * i > d.size()) return std::nullopt;
      uint64_t dir = be32(d.data() + 12 + 4 * i);
      if (matches(dir)) return dir;
    }
    return std::nullopt;
  }
  if (matches(0)) return 0;
  return std::nullopt;
}

}  // namespace font
