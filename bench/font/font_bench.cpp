// Glyph rasterisation side by side with FreeType's grey rasteriser (both
// unhinted, same glyphs and sizes), and shaping throughput.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "font/face.h"
#include "font/raster.h"
#include "text/context.h"

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> font_bytes() {
  std::ifstream in(kFont, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The glyphs of printable ASCII.
std::vector<uint16_t> ascii_glyphs(const font::Face& f) {
  std::vector<uint16_t> g;
  for (uint32_t c = 0x21; c < 0x7F; ++c) g.push_back(uint16_t(f.glyph_index_or_symbol(c)));
  return g;
}

void BM_RasterOurs(benchmark::State& state) {
  auto face = font::Face::parse(font_bytes(), 0, false);
  if (!face) return state.SkipWithError("DejaVu Sans missing");
  auto glyphs = ascii_glyphs(*face);
  float px = float(state.range(0));
  for (auto _ : state)
    for (uint16_t g : glyphs) {
      font::raster::Mask m = font::raster::rasterize({&*face, {}, g, px, 0, false, false});
      benchmark::DoNotOptimize(m.coverage.data());
    }
  state.SetItemsProcessed(int64_t(state.iterations() * glyphs.size()));
}

void BM_RasterFreeType(benchmark::State& state) {
  auto bytes = font_bytes();
  auto face = font::Face::parse(bytes, 0, false);
  if (!face) return state.SkipWithError("DejaVu Sans missing");
  auto glyphs = ascii_glyphs(*face);
  FT_Library lib;
  FT_Face ft;
  FT_Init_FreeType(&lib);
  FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &ft);
  FT_Set_Char_Size(ft, 0, FT_F26Dot6(state.range(0) * 64), 72, 72);
  for (auto _ : state)
    for (uint16_t g : glyphs) {
      FT_Load_Glyph(ft, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(ft->glyph->bitmap.buffer);
    }
  state.SetItemsProcessed(int64_t(state.iterations() * glyphs.size()));
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
}

BENCHMARK(BM_RasterOurs)->Arg(12)->Arg(16)->Arg(32)->Arg(96);
BENCHMARK(BM_RasterFreeType)->Arg(12)->Arg(16)->Arg(32)->Arg(96);

void BM_Shape(benchmark::State& state) {
  auto cx = text::TextContext::create();
  if (!cx) return state.SkipWithError("no installed fonts");
  text::FaceId f = (*cx)->system_face_for_families({"dejavu sans"}, 0, false, false);
  std::string paragraph;
  for (int i = 0; i < 20; ++i)
    paragraph += "The quick brown fox jumps over the lazy dog. AVATAR Wave To Ýou, naïve café. ";
  std::vector<text::PositionedGlyph> out;
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize((*cx)->shape(f, 16, paragraph, 0, 0, out));
  }
  state.SetBytesProcessed(int64_t(state.iterations() * paragraph.size()));
}
BENCHMARK(BM_Shape);

}  // namespace

BENCHMARK_MAIN();
