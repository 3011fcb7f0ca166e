// Glyph rasterisation side by side with FreeType's grey rasteriser, and
// shaping throughput. Both sides do the same work: the same face (TrueType
// quadratics, or CFF cubics), the same glyphs, sizes and pen position, no
// hinting on either side (the engine has none), and FreeType's 8-bit
// antialiased mode, which is what the engine's masks are; each side reads the
// outline from the font and makes a fresh mask per glyph. Shaping of a
// paragraph, of seeded words of four scripts in one face and in a family
// split into a face per script, of long runs with ligatures in a share of
// their words, and of seeded Arabic words.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "font/face.h"
#include "font/raster.h"
#include "text/context.h"

#include "check.h"

namespace {

// The benchmarks' second argument picks the face.
const char* kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"};

std::vector<uint8_t> font_bytes(int64_t which) {
  std::ifstream in(kFonts[which], std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The glyphs of printable ASCII.
std::vector<uint16_t> ascii_glyphs(const font::Face& f) {
  std::vector<uint16_t> g;
  for (uint32_t c = 0x21; c < 0x7F; ++c) g.push_back(uint16_t(f.glyph_index_or_symbol(c)));
  return g;
}

// Total coverage of a glyph mask, 255 a full pixel.
template <typename Bytes>
double ink(const Bytes& coverage) {
  double sum = 0;
  for (uint8_t c : coverage) sum += c;
  return sum;
}

// Before any time is taken: our masks and FreeType's unhinted ones at `px`
// must carry the same ink, glyph by glyph, within 2 % (and half a pixel).
void check_against_freetype(const font::Face& face, const std::vector<uint8_t>& bytes,
                            const std::vector<uint16_t>& glyphs, int px) {
  FT_Library lib;
  FT_Face ft;
  bench::check(FT_Init_FreeType(&lib) == 0 &&
                   FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &ft) == 0 &&
                   FT_Set_Char_Size(ft, 0, FT_F26Dot6(px * 64), 72, 72) == 0,
               "FreeType cannot open the font");
  for (uint16_t g : glyphs) {
    bench::check(FT_Load_Glyph(ft, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
                     FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) == 0,
                 "FreeType cannot render a glyph");
    const FT_Bitmap& b = ft->glyph->bitmap;
    double theirs = 0;
    for (unsigned y = 0; y < b.rows; ++y)
      for (unsigned x = 0; x < b.width; ++x) theirs += b.buffer[y * b.pitch + x];
    double ours = ink(font::raster::rasterize({&face, {}, g, float(px), 0, false, false}).coverage);
    bench::check(std::abs(ours - theirs) <= 0.02 * theirs + 128,
                 "glyph " + std::to_string(g) + " at " + std::to_string(px) + " px: ink differs from FreeType's");
  }
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
}

void BM_RasterOurs(benchmark::State& state) {
  auto face = font::Face::parse(font_bytes(state.range(1)), 0, false);
  if (!face) return state.SkipWithError("font missing");
  auto glyphs = ascii_glyphs(*face);
  check_against_freetype(*face, font_bytes(state.range(1)), glyphs, int(state.range(0)));
  float px = float(state.range(0));
  for (auto _ : state)
    for (uint16_t g : glyphs) {
      font::raster::Mask m = font::raster::rasterize({&*face, {}, g, px, 0, false, false});
      benchmark::DoNotOptimize(m.coverage.data());
    }
  state.SetItemsProcessed(int64_t(state.iterations() * glyphs.size()));
}

void BM_RasterFreeType(benchmark::State& state) {
  auto bytes = font_bytes(state.range(1));
  auto face = font::Face::parse(bytes, 0, false);
  if (!face) return state.SkipWithError("font missing");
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

BENCHMARK(BM_RasterOurs)->ArgsProduct({{12, 16, 32, 96}, {0, 1}});
BENCHMARK(BM_RasterFreeType)->ArgsProduct({{12, 16, 32, 96}, {0, 1}});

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

// Seeded words of Latin, Latin-1, Cyrillic and Greek letters, shaped in one
// installed face (argument 0) or in a web family split by unicode-range into
// three faces of the same font (1: a chain face choosing per character).
std::string mixed_script_text(uint32_t seed, size_t words) {
  static const char* kAlphabets[] = {"abcdefghijklmnopqrstuvwxyz", "àáâãäåæçèéêëìíîïñòóôõöùúûü",
                                     "абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "αβγδεζηθικλμνξοπρστυφχψω"};
  std::string out;
  auto next = [&](uint32_t n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  for (size_t w = 0; w < words; ++w) {
    std::string_view letters = kAlphabets[next(4)];
    std::vector<std::string_view> chars;
    for (size_t pos = 0; pos < letters.size();) {
      size_t at = pos;
      pos += (uint8_t(letters[pos]) < 0x80) ? 1 : 2;
      chars.push_back(letters.substr(at, pos - at));
    }
    for (uint32_t n = 2 + next(8); n > 0; --n) out += chars[next(uint32_t(chars.size()))];
    out += ' ';
  }
  return out;
}

void BM_ShapeMixedScripts(benchmark::State& state) {
  auto cx = text::TextContext::create();
  if (!cx) return state.SkipWithError("no installed fonts");
  text::FaceId f = (*cx)->system_face_for_families({"dejavu sans"}, 0, false, false);
  if (state.range(0) == 1) {
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> ranges = {
        {{0, 0xFF}}, {{0x400, 0x45F}}, {{0x370, 0x3FF}}};
    for (uint32_t i = 0; i < ranges.size(); ++i)
      bench::check((*cx)->add_web_font(1, "split", font_bytes(0), 0, 0, 0, {100, 100}, ranges[i], i),
                   "the split faces load");
    text::FontStyle style;
    style.families = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"split"});
    f = (*cx)->face_for_style(style, 1);
  }
  std::string paragraph = mixed_script_text(7, 400);
  std::vector<text::PositionedGlyph> out;
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize((*cx)->shape(f, 16, paragraph, 0, 0, out));
  }
  state.SetBytesProcessed(int64_t(state.iterations() * paragraph.size()));
}
BENCHMARK(BM_ShapeMixedScripts)->Arg(0)->Arg(1);

// Seeded words of Latin, Latin-1, Cyrillic and Greek letters, of which
// `density` percent hold a pair that Latin faces ligate (fi, fl, ff, ffi):
// the other words hold no "f", so that they hold no ligature either.
std::string ligature_run(uint32_t seed, size_t words, uint32_t density) {
  static const char* kAlphabets[] = {"abcdeghijklmnopqrstuvwxyz", "àáâãäåæçèéêëìíîïñòóôõöùúûü",
                                     "абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "αβγδεζηθικλμνξοπρστυφχψω"};
  static const char* kTriggers[] = {"fi", "fl", "ff", "ffi"};
  std::string out;
  auto next = [&](uint32_t n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  for (size_t w = 0; w < words; ++w) {
    std::string_view letters = kAlphabets[next(2) == 0 ? 0 : next(4)];
    std::vector<std::string_view> chars;
    for (size_t pos = 0; pos < letters.size();) {
      size_t at = pos;
      pos += (uint8_t(letters[pos]) < 0x80) ? 1 : 2;
      chars.push_back(letters.substr(at, pos - at));
    }
    uint32_t n = 2 + next(8);
    uint32_t trigger_at = next(100) < density ? next(n) : n;
    for (uint32_t k = 0; k < n; ++k) {
      if (k == trigger_at) out += kTriggers[next(4)];
      out += chars[next(uint32_t(chars.size()))];
    }
    out += ' ';
  }
  return out;
}

// One run of words (argument 0) with ligatures in a share of them
// (argument 1, percent), in DejaVu Sans, Noto Sans or Liberation Sans
// (argument 2): a long pre line or a paragraph shaped at once.
void BM_ShapeLongRun(benchmark::State& state) {
  auto cx = text::TextContext::create();
  if (!cx) return state.SkipWithError("no installed fonts");
  static const char* kFamilies[] = {"DejaVu Sans", "Noto Sans", "Liberation Sans"};
  const char* family = kFamilies[state.range(2)];
  std::string lower = family;
  for (char& c : lower) c = char(std::tolower(uint8_t(c)));
  text::FaceId f = (*cx)->system_face_for_families({lower}, 0, false, false);
  if ((*cx)->face(f).face->family != family) return state.SkipWithError("face missing");
  std::string run = ligature_run(5, size_t(state.range(0)), uint32_t(state.range(1)));
  std::vector<text::PositionedGlyph> out;
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize((*cx)->shape(f, 16, run, 0, 0, out));
  }
  state.SetBytesProcessed(int64_t(state.iterations() * run.size()));
}
BENCHMARK(BM_ShapeLongRun)->ArgsProduct({{10, 400, 5000}, {0, 5, 100}, {0, 1, 2}});

// Seeded Arabic words (letters of every joining type, lam with alef, and
// harakat on a third of the letters), shaped word by word as inline layout
// shapes its pieces: joining forms, ligatures and mark attachment.
std::vector<std::string> arabic_words(uint32_t seed, size_t words) {
  static const char32_t kLetters[] = {0x627, 0x628, 0x62A, 0x62C, 0x62D, 0x62F, 0x631, 0x633, 0x639,
                                      0x641, 0x642, 0x643, 0x644, 0x645, 0x646, 0x647, 0x648, 0x64A};
  static const char32_t kMarks[] = {0x64E, 0x64F, 0x650, 0x651, 0x652};
  auto next = [&](uint32_t n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  auto append = [](std::string& s, char32_t c) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  };
  std::vector<std::string> out;
  for (size_t w = 0; w < words; ++w) {
    std::string word;
    for (uint32_t n = 2 + next(6); n > 0; --n) {
      append(word, kLetters[next(std::size(kLetters))]);
      if (next(3) == 0) append(word, kMarks[next(std::size(kMarks))]);
    }
    out.push_back(word);
  }
  return out;
}

// Argument 0 shapes the words one by one, 1 as one run with spaces
// between them (a pre line).
void BM_ShapeArabic(benchmark::State& state) {
  auto cx = text::TextContext::create();
  if (!cx) return state.SkipWithError("no installed fonts");
  text::FaceId f = (*cx)->system_face_for_families({"noto sans arabic"}, 0, false, false);
  if ((*cx)->face(f).face->family != "Noto Sans Arabic") return state.SkipWithError("no Noto Sans Arabic");
  std::vector<std::string> words = arabic_words(11, 400);
  if (state.range(0) == 1) {
    std::string run;
    for (const std::string& w : words) run += w + ' ';
    words = {run};
  }
  size_t bytes = 0;
  for (const std::string& w : words) bytes += w.size();
  std::vector<text::PositionedGlyph> out;
  for (auto _ : state) {
    for (const std::string& w : words) {
      out.clear();
      benchmark::DoNotOptimize((*cx)->shape(f, 16, w, 0, 0, out));
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_ShapeArabic)->Arg(0)->Arg(1);

}  // namespace
