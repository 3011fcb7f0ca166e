// Outlines, advances, character maps and coverage masks of installed faces,
// compared glyph by glyph with FreeType (unhinted) as the reference.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_MULTIPLE_MASTERS_H

#include <cmath>

#include "fixtures.h"
#include "font/glyf.h"
#include "font/raster.h"
#include "font/var.h"
#include "support/testdata.h"

namespace {

using fonttest::Seg;

// A contour as a start point and segments; closing segments back to the
// start are dropped, since a sink's close() implies them.
struct Contour {
  float sx = 0, sy = 0;
  std::vector<Seg> segs;
};

// Brings both recorders' output to one form so that same() can compare index by index. M 0,0 L
// 10,0 L 10,10 L 0,0 Z becomes the start (0,0) with two segments, and so does the same path
// without its last line.
std::vector<Contour> normalise(const std::vector<Seg>& in) {
  std::vector<Contour> out;
  bool open = false;
  // Does nothing when no contour is open, so an M or the end of input straight after a Z does not
  // trim the same contour twice.
  auto finish = [&] {
    if (!open) return;
    open = false;
    Contour& c = out.back();
    while (!c.segs.empty() && c.segs.back().op == 'L' && c.segs.back().v[0] == c.sx && c.segs.back().v[1] == c.sy)
      c.segs.pop_back();
    // A contour with no segments left has no area; kept, it would upset the contour count that
    // same() checks first.
    if (c.segs.empty()) out.pop_back();
  };
  for (const Seg& s : in) {
    if (s.op == 'M') {
      finish();
      out.push_back({s.v[0], s.v[1], {}});
      open = true;
    } else if (s.op == 'Z') {
      finish();
    } else if (open) {
      // A zero-length line carries no shape (FreeType drops it).
      auto& segs = out.back().segs;
      // The current point is the end of the last segment, or the contour's start before any. The
      // end point sits last in v: index 0 for a line, 2 for a quadratic, 4 for a cubic, with y one
      // further.
      float px = segs.empty() ? out.back().sx : segs.back().v[segs.back().op == 'L' ? 0 : segs.back().op == 'Q' ? 2 : 4];
      float py = segs.empty() ? out.back().sy : segs.back().v[segs.back().op == 'L' ? 1 : segs.back().op == 'Q' ? 3 : 5];
      if (s.op == 'L' && s.v[0] == px && s.v[1] == py) continue;
      segs.push_back(s);
    }
  }
  // Needed for FreeType's recordings, whose last contour has no Z after it.
  finish();
  return out;
}

// Handed to FT_Outline_Decompose as the user pointer. Scale is applied first and dx added after,
// so dx is in the scaled unit.
struct FtRecorder {
  std::vector<Seg> segs;
  float scale = 1;
  float dx = 0;  // FreeType moves TrueType glyphs so that xMin equals the hmtx bearing
};

// FreeType has no callback for closing a contour, so the Z is written when the next one starts.
// The callbacks return 0 because any other value would stop the decomposition.
int ft_move(const FT_Vector* to, void* u) {
  auto* r = static_cast<FtRecorder*>(u);
  if (!r->segs.empty()) r->segs.push_back({'Z', {}});
  r->segs.push_back({'M', {to->x * r->scale + r->dx, to->y * r->scale}});
  return 0;
}
int ft_line(const FT_Vector* to, void* u) {
  auto* r = static_cast<FtRecorder*>(u);
  r->segs.push_back({'L', {to->x * r->scale + r->dx, to->y * r->scale}});
  return 0;
}
int ft_conic(const FT_Vector* c, const FT_Vector* to, void* u) {
  auto* r = static_cast<FtRecorder*>(u);
  r->segs.push_back({'Q', {c->x * r->scale + r->dx, c->y * r->scale, to->x * r->scale + r->dx, to->y * r->scale}});
  return 0;
}
// Leaves out dx: cubics come from CFF outlines, and bearing_shift gives 0 for a face without
// TrueType data.
int ft_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
  auto* r = static_cast<FtRecorder*>(u);
  float s = r->scale;
  r->segs.push_back({'C', {c1->x * s, c1->y * s, c2->x * s, c2->y * s, to->x * s, to->y * s}});
  return 0;
}

// FreeType reads a memory face in place, so the bytes given to the constructor must outlive this
// object.
struct FtFace {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit FtFace(const std::vector<uint8_t>& bytes, long index = 0) {
    FT_Init_FreeType(&lib);
    // The error code is not looked at here; a font FreeType cannot open leaves face null, which
    // callers assert on.
    FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), index, &face);
  }
  ~FtFace() {
    // The face goes before the library that it belongs to.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  // Unhinted outline: font units when px is 0, else pixels.
  std::optional<std::vector<Seg>> outline(FT_UInt glyph, float px, float shift = 0) {
    FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    // With FT_LOAD_NO_SCALE both points and advance stay in font units. Otherwise the size is
    // given in 26.6 points at 72 dpi, where a point is a pixel: 11 px is passed as 704.
    if (px == 0) flags |= FT_LOAD_NO_SCALE;
    else FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(px * 64)), 72, 72);
    // The glyph stays loaded in face->glyph after this returns, and callers read its advance from
    // there. The next load overwrites it.
    if (FT_Load_Glyph(face, glyph, flags)) return std::nullopt;
    FT_Outline_Funcs funcs{ft_move, ft_line, ft_conic, ft_cubic, 0, 0};
    FtRecorder r;
    r.scale = px == 0 ? 1.0f : 1.0f / 64;
    r.dx = shift;
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &r);
    return r.segs;
  }
};

// Compares counts before contents, so the indices into b stay in range. The tolerance holds for x
// and y separately, and why describes the first difference found; it is left alone when the
// outlines agree.
bool same(const std::vector<Contour>& a, const std::vector<Contour>& b, float tol, std::string& why) {
  if (a.size() != b.size()) {
    why = "contours " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::fabs(a[i].sx - b[i].sx) > tol || std::fabs(a[i].sy - b[i].sy) > tol) {
      why = "start of contour " + std::to_string(i);
      return false;
    }
    if (a[i].segs.size() != b[i].segs.size()) {
      why = "segments in contour " + std::to_string(i) + ": " + std::to_string(a[i].segs.size()) + " vs " +
            std::to_string(b[i].segs.size());
      return false;
    }
    for (size_t k = 0; k < a[i].segs.size(); ++k) {
      const Seg &s = a[i].segs[k], &t = b[i].segs[k];
      // Coordinates in use for this op; relied on only once the ops are known to match.
      int n = s.op == 'L' ? 2 : s.op == 'Q' ? 4 : 6;
      if (s.op != t.op) {
        why = std::string("op ") + s.op + " vs " + t.op;
        return false;
      }
      for (int j = 0; j < n; ++j)
        if (std::fabs(s.v[j] - t.v[j]) > tol) {
          why = "point of segment " + std::to_string(k) + " in contour " + std::to_string(i) + ": " +
                std::to_string(s.v[j]) + " vs " + std::to_string(t.v[j]);
          return false;
        }
    }
  }
  return true;
}

struct Box {
  // Starts inside out, so the first point added sets all four sides. A box that gets no points
  // stays infinite.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
};

// Takes in off-curve points as well, so it can be larger than the drawn shape. That is enough
// here, since both sides are measured the same way.
Box control_box(const std::vector<Contour>& contours, float scale) {
  Box b;
  auto add = [&](float x, float y) {
    b.x0 = std::min(b.x0, x * scale), b.x1 = std::max(b.x1, x * scale);
    b.y0 = std::min(b.y0, y * scale), b.y1 = std::max(b.y1, y * scale);
  };
  for (const Contour& c : contours) {
    add(c.sx, c.sy);
    for (const Seg& s : c.segs) {
      int n = s.op == 'L' ? 2 : s.op == 'Q' ? 4 : 6;
      for (int j = 0; j < n; j += 2) add(s.v[j], s.v[j + 1]);
    }
  }
  return b;
}

// FreeType places a TrueType glyph so that its xMin lies at the hmtx left side
// bearing; the outline contract keeps the glyph's own coordinates.
float bearing_shift(const font::Face& f, uint16_t g) {
  if (!f.truetype) return 0;
  auto r = font::glyf::glyph_range(*f.truetype, f.data, g);
  if (!r || f.number_of_h_metrics == 0) return 0;
  // xMin is the second big-endian word of the glyph header, after the contour count.
  int16_t x_min = int16_t(f.data[r->start + 2] << 8 | f.data[r->start + 3]);
  // hmtx holds four-byte records of advance and bearing, then bare two-byte bearings for the
  // remaining glyphs. With three full records, glyph 1 has its bearing at offset 6 and glyph 5 at
  // 12 + 4 = 16.
  size_t at = f.hmtx.start + (g < f.number_of_h_metrics ? 4 * size_t(g) + 2 : 4 * size_t(f.number_of_h_metrics) + 2 * size_t(g - f.number_of_h_metrics));
  int16_t lsb = int16_t(f.data[at] << 8 | f.data[at + 1]);
  // With xMin 50 and bearing 40, FreeType draws from 40; adding 10 puts its outline back at 50.
  return float(x_min - lsb);
}

// Compares every glyph's outline (font units and three pixel sizes) and advance.
void compare_face(const std::filesystem::path& path) {
  auto bytes = fonttest::read_bytes(path);
  FtFace ft(bytes);
  ASSERT_NE(ft.face, nullptr);
  auto face = font::Face::parse(bytes, 0, false);
  ASSERT_TRUE(face) << path;
  ASSERT_EQ(face->num_glyphs, ft.face->num_glyphs);
  ASSERT_EQ(face->units_per_em, ft.face->units_per_EM);
  int mismatches = 0;
  for (uint16_t g = 0; g < face->num_glyphs; ++g) {
    // Font units: the same contours, segments and points.
    auto theirs = ft.outline(g, 0, bearing_shift(*face, g));
    ASSERT_TRUE(theirs) << "glyph " << g;
    fonttest::RecordingSink ours;
    face->outline(g, {}, ours);
    // FreeType truncates the midpoints it makes between off-curve points.
    std::string why;
    // Counting goes on after the fifth report, so the check at the end shows the full number of
    // differing glyphs.
    if (!same(normalise(ours.segs), normalise(*theirs), 1.01f, why) && ++mismatches <= 5)
      ADD_FAILURE() << path.filename() << " glyph " << g << ": " << why;
    // Has to come before the pixel sizes: the slot still holds the unscaled load, whose advance is
    // in font units.
    EXPECT_EQ(face->glyph_advance(g, {}), float(ft.face->glyph->advance.x)) << "glyph " << g;
    // Pixel sizes: the scaled control box (of the drawn contours) and the
    // linear advance.
    auto ours_contours = normalise(ours.segs);
    for (float px : {11.0f, 24.0f, 97.0f}) {
      float scale = px / float(face->units_per_em);
      auto scaled = ft.outline(g, px, bearing_shift(*face, g) * scale);
      // A glyph that draws nothing would give an infinite box, so there is nothing to compare.
      if (!scaled || ours_contours.empty()) continue;
      Box a = control_box(ours_contours, scale), b = control_box(normalise(*scaled), 1);
      // Two steps of FreeType's 1/64 pixel grid plus one font unit: at 11 px and 1000 units per
      // em, 0.031 + 0.011 = 0.042 pixel.
      float tol = 2.0f / 64 + scale;
      EXPECT_NEAR(a.x0, b.x0, tol) << "glyph " << g << " at " << px;
      EXPECT_NEAR(a.x1, b.x1, tol) << "glyph " << g << " at " << px;
      EXPECT_NEAR(a.y0, b.y0, tol) << "glyph " << g << " at " << px;
      EXPECT_NEAR(a.y1, b.y1, tol) << "glyph " << g << " at " << px;
      // linearHoriAdvance is the unrounded advance in 16.16 pixels, hence the division by 65536.
      EXPECT_NEAR(face->glyph_advance(g, {}) * scale, float(ft.face->glyph->linearHoriAdvance) / 65536, 1.0f / 64)
          << "glyph " << g << " at " << px;
    }
  }
  EXPECT_EQ(mismatches, 0) << path;
}

TEST(FreetypeCompare, DejaVuSans) {
  FONT_OR_SKIP(p, "truetype/dejavu/DejaVuSans.ttf");
  compare_face(p);
}
TEST(FreetypeCompare, DejaVuSerifItalic) {
  FONT_OR_SKIP(p, "truetype/dejavu/DejaVuSerif-Italic.ttf");
  compare_face(p);
}
TEST(FreetypeCompare, LiberationSans) {
  FONT_OR_SKIP(p, "truetype/liberation2/LiberationSans-Regular.ttf");
  compare_face(p);
}
TEST(FreetypeCompare, LiberationMonoBold) {
  FONT_OR_SKIP(p, "truetype/liberation2/LiberationMono-Bold.ttf");
  compare_face(p);
}
TEST(FreetypeCompare, CantarellCff) {
  FONT_OR_SKIP(p, "opentype/cantarell/Cantarell-Regular.otf");
  compare_face(p);
}

// Every character FreeType's Unicode map knows maps to the same glyph.
TEST(FreetypeCompare, CharacterMaps) {
  for (const char* rel : {"truetype/dejavu/DejaVuSans.ttf", "truetype/liberation2/LiberationSerif-Regular.ttf",
                          "opentype/cantarell/Cantarell-Bold.otf", "truetype/noto/NotoSansSymbols2-Regular.ttf"}) {
    FONT_OR_SKIP(p, rel);
    auto bytes = fonttest::read_bytes(p);
    FtFace ft(bytes);
    auto face = font::Face::parse(bytes, 0, false);
    ASSERT_TRUE(face);
    FT_Select_Charmap(ft.face, FT_ENCODING_UNICODE);
    FT_UInt g;
    size_t checked = 0;
    // FreeType sets g to 0 once the map has no further characters, which ends the loop.
    for (FT_ULong c = FT_Get_First_Char(ft.face, &g); g != 0; c = FT_Get_Next_Char(ft.face, c, &g), ++checked)
      ASSERT_EQ(face->glyph_index_or_symbol(uint32_t(c)), g) << rel << " U+" << std::hex << c;
    // Without this, a map that yields no characters would pass.
    EXPECT_GT(checked, 100u) << rel;
  }
}

// Coverage masks against FreeType's grey rasteriser on unhinted outlines.
void compare_coverage(const std::filesystem::path& path, float px, int& worst, double& mean_sum, size_t& pixels,
                      size_t& large) {
  // The totals are only added to, never reset, so one set of figures covers all faces and sizes of
  // the calling test.
  auto bytes = fonttest::read_bytes(path);
  FtFace ft(bytes);
  auto face = font::Face::parse(bytes, 0, false);
  ASSERT_TRUE(face);
  FT_Set_Char_Size(ft.face, 0, FT_F26Dot6(std::lround(px * 64)), 72, 72);
  for (uint16_t g = 0; g < face->num_glyphs; g = uint16_t(g + 7)) {
    // Pen phase 0 and both synthetic styles off, as FreeType's side has neither.
    font::raster::GlyphRequest q{&*face, {}, g, px, 0, false, false};
    font::raster::Mask m = font::raster::rasterize(q);
    ASSERT_EQ(FT_Load_Glyph(ft.face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    ASSERT_EQ(FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& b = ft.face->glyph->bitmap;
    int fl = ft.face->glyph->bitmap_left, ftop = ft.face->glyph->bitmap_top;
    // Compare on the union of both boxes, in pixel coordinates (x right, y up).
    int x0 = std::min<int>(fl, m.left), x1 = std::max<int>(fl + int(b.width), m.left + int(m.width));
    int y1 = std::max<int>(ftop, m.top), y0 = std::min<int>(ftop - int(b.rows), m.top - int(m.height));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        auto at_ft = [&]() -> int {
          // Both bitmaps store the top row first, and top is the upper edge of that row: with a
          // top of 10, y = 9 is row 0 and y = 8 is row 1. Outside its own box a mask counts as 0.
          int c = x - fl, r = ftop - 1 - y;
          if (c < 0 || r < 0 || c >= int(b.width) || r >= int(b.rows)) return 0;
          return b.buffer[r * b.pitch + c];
        };
        auto at_ours = [&]() -> int {
          int c = x - m.left, r = m.top - 1 - y;
          if (c < 0 || r < 0 || c >= int(m.width) || r >= int(m.height)) return 0;
          return m.coverage[size_t(r) * m.width + size_t(c)];
        };
        int a = at_ours(), f = at_ft();
        // Pixels blank in both masks are left out, or empty background would pull the mean down.
        if (a == 0 && f == 0) continue;
        worst = std::max(worst, std::abs(a - f));
        if (std::abs(a - f) > 24) ++large;
        mean_sum += std::abs(a - f);
        ++pixels;
      }
  }
}

TEST(FreetypeCompare, CoverageMasks) {
  int worst = 0;
  double sum = 0;
  size_t pixels = 0, large = 0;
  for (const char* rel : {"truetype/dejavu/DejaVuSans.ttf", "truetype/liberation2/LiberationSerif-Italic.ttf",
                          "opentype/cantarell/Cantarell-Regular.otf"}) {
    FONT_OR_SKIP(p, rel);
    for (float px : {9.0f, 16.0f, 40.0f}) compare_coverage(p, px, worst, sum, pixels, large);
  }
  // Also keeps the division below from dividing by zero.
  ASSERT_GT(pixels, 1000u);
  double mean = sum / double(pixels);
  std::printf("coverage vs FreeType: %zu pixels, mean |diff| %.3f, worst %d, %zu above 24\n", pixels, mean, worst,
              large);
  // Curves are flattened to 0.08 pixel, so edge pixels of large curves differ
  // by a few levels; anything more is rare.
  EXPECT_LT(mean, 2.0);
  EXPECT_LE(worst, 64);
  // At most one pixel in a thousand may differ by more than 24 levels.
  EXPECT_LT(double(large), 0.001 * double(pixels));
}

}  // namespace

namespace {

// Varied outlines and advances at normalised coordinates, against FreeType
// given the same coordinates: TrueType gvar (with and without HVAR) and CFF2
// blends. FreeType places a varied composite by its varied phantom points, so
// composites are left to the comparison with fontTools' instancer (text tests).
TEST(FreetypeCompare, VariableFonts) {
  for (const char* name : {"variable.ttf", "variable-nohvar.ttf", "variable-cff2.otf"}) {
    auto bytes = fonttest::read_bytes(testsupport::source_path(std::string("tests/font/data/") + name));
    auto face = font::Face::parse(bytes, 0, false);
    ASSERT_TRUE(face && face->variations) << name;
    FtFace ft(bytes);
    ASSERT_NE(ft.face, nullptr);
    size_t axes = face->variations->axes.size();
    for (float c : {-1.0f, -0.5f, 0.25f, 0.75f, 1.0f}) {
      std::vector<float> coords(axes, 0.0f);
      // Only the first axis moves; the others stay at 0, their default.
      coords[0] = c;
      std::vector<FT_Fixed> fixed;
      // FreeType takes normalised coordinates in 16.16: 0.25 becomes 16384 and -0.5 becomes
      // -32768.
      for (float v : coords) fixed.push_back(FT_Fixed(std::lround(v * 65536)));
      ASSERT_EQ(FT_Set_Var_Blend_Coordinates(ft.face, FT_UInt(fixed.size()), fixed.data()), 0);
      for (uint16_t g = 0; g < face->num_glyphs; ++g) {
        if (face->truetype) {
          auto r = font::glyf::glyph_range(*face->truetype, face->data, g);
          // A negative contour count in the glyph header marks a composite.
          if (r && int16_t(face->data[r->start] << 8 | face->data[r->start + 1]) < 0) continue;
        }
        auto theirs = ft.outline(g, 0, bearing_shift(*face, g));
        ASSERT_TRUE(theirs);
        fonttest::RecordingSink ours;
        face->outline(g, coords, ours);
        std::string why;
        EXPECT_TRUE(same(normalise(ours.segs), normalise(*theirs), 1.01f, why))
            << name << " glyph " << g << " at " << c << ": " << why;
        // FreeType's unscaled advance is a whole number of units, while a varied one may have a
        // fraction.
        EXPECT_NEAR(face->glyph_advance(g, coords), float(ft.face->glyph->advance.x), 1.0f)
            << name << " glyph " << g << " at " << c;
      }
    }
  }
}

}  // namespace

namespace {

// A CID-keyed CFF collection: FDSelect and per-font-dict subroutines.
TEST(FreetypeCompare, NotoSansCjkCidKeyed) {
  // Both sides open face 0 of the collection, the index compare_face uses.
  FONT_OR_SKIP(p, "opentype/noto/NotoSansCJK-Regular.ttc");
  compare_face(p);
}

}  // namespace
