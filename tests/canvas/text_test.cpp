#include <cairo.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/utf.h"
#include "canvas/canvas.h"
#include "canvas/glyphs.h"
#include "canvas/text.h"
#include "font/installed.h"

namespace {

using canvas::Canvas;
using canvas::FontSpec;

TEST(CanvasFont, ShorthandParses) {
  struct Case {
    const char* text;
    bool ok;
    double size = 0;
    uint16_t weight = 400;
    bool italic = false, small_caps = false;
    std::vector<std::string> families = {};
  } cases[] = {
      {"bold 12px serif", true, 12, 700, false, false, {"serif"}},
      {"12px serif", true, 12, 400, false, false, {"serif"}},
      {"italic small-caps 300 16px Arial", true, 16, 300, true, true, {"Arial"}},
      {"OBLIQUE Bolder 2EM x", true, 20, 700, true, false, {"x"}},
      {"lighter condensed 1in a", true, 96, 300, false, false, {"a"}},
      {"12px", false},
      {"", false},
      {"   ", false},
      {"bogus 12px serif", false},
      {"normal normal normal normal normal normal 12px serif", false},
      {"normal normal normal normal normal 12px serif", true, 12, 400, false, false, {"serif"}},
      {"0 serif", true, 0, 400, false, false, {"serif"}},
      {"0px serif", true, 0, 400, false, false, {"serif"}},
      {"-0px serif", true, 0, 400, false, false, {"serif"}},
      {"-1px serif", false},
      {"+2px serif", true, 2, 400, false, false, {"serif"}},
      {"1.5e1px serif", true, 15, 400, false, false, {"serif"}},
      {"infpx serif", false},
      {"1e308in serif", false},  // finite as written, infinite in pixels
      {"1e308px serif", true, 1e308, 400, false, false, {"serif"}},
      {"0x10px serif", false},
      {"larger serif", true, 12, 400, false, false, {"serif"}},
      {"smaller serif", true, 8.333333333333334, 400, false, false, {"serif"}},
      {"150% serif", true, 15, 400, false, false, {"serif"}},
      {"1rem serif", true, 16, 400, false, false, {"serif"}},
      {"3q serif", true, 3 * 0.9448818897637796, 400, false, false, {"serif"}},
      {"12px/14px serif", true, 12, 400, false, false, {"serif"}},
      {"12px/ 14px serif", true, 12, 400, false, false, {"serif"}},
      {"12px / 14px serif", true, 12, 400, false, false, {"serif"}},
      {"12px Times   New Roman, 'My Font', serif", true, 12, 400, false, false, {"Times New Roman", "My Font", "serif"}},
      {"12px \"a, b\"", true, 12, 400, false, false, {"\"a", "b\""}},  // commas split even inside quotes
      {"12px serif,", false},
      {"12px ,serif", false},
      {"12px '", true, 12, 400, false, false, {"'"}},
      {"1000 12px a", true, 12, 1000, false, false, {"a"}},
      {"1001 12px a", false},
      {"0 12px a", true, 0, 400, false, false, {"12px a"}},  // "0" is a size here: the rest is the family
      {"+700 12px a", true, 12, 700, false, false, {"a"}},
      {"70000 12px a", false},
      {"\t bold\n12px\u00a0serif \f", true, 12, 700, false, false, {"serif"}},
  };
  for (const Case& c : cases) {
    FontSpec spec;
    spec.size = 99, spec.weight = 900;
    const FontSpec before = spec;
    EXPECT_EQ(canvas::parse_font(spec, c.text), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(spec.size, before.size) << c.text;
      EXPECT_EQ(spec.families, before.families) << c.text;
      continue;
    }
    EXPECT_DOUBLE_EQ(spec.size, c.size) << c.text;
    EXPECT_EQ(spec.weight, c.weight) << c.text;
    EXPECT_EQ(spec.italic, c.italic) << c.text;
    EXPECT_EQ(spec.small_caps, c.small_caps) << c.text;
    EXPECT_EQ(spec.families, c.families) << c.text;
  }
}

TEST(CanvasFont, SerialisesAsBrowsersDo) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"10px sans-serif", "10px sans-serif"},
      {"bold 12px serif", "bold 12px serif"},
      {"italic small-caps 300 12.5px a", "italic small-caps 300 12.5px a"},
      {"smaller serif", "8.3333px serif"},
      {"12px Times   New Roman, 'My Font', serif", "12px \"Times New Roman\", \"My Font\", serif"},
      {"900 0.00001px x", "900 0px x"},
      {"2e35px x", "199999999999999993726732215835951104px x"},  // every digit of a large size
      // Names that would not read back as themselves unquoted are quoted.
      {"2em /se2em /serifrif", "20px \"/serifrif\""},
      {"12px ''", "12px \"\""},
      {"12px \"'a'\", b", "12px \"'a'\", b"},
  };
  for (const Case& c : cases) {
    FontSpec spec, again;
    ASSERT_TRUE(canvas::parse_font(spec, c.text)) << c.text;
    EXPECT_EQ(canvas::serialize_font(spec), c.want) << c.text;
    EXPECT_TRUE(canvas::parse_font(again, c.want)) << c.want;
    EXPECT_EQ(again.families, spec.families) << c.want;
  }
  EXPECT_EQ(canvas::serialize_font(canvas::default_font()), "10px sans-serif");
  FontSpec third;
  third.size = 1.0 / 3;
  third.families.clear();
  EXPECT_EQ(canvas::serialize_font(third), "0.3333px ");

  Canvas cv(1, 1);
  EXPECT_TRUE(cv.set_font("bold 12px serif"));
  EXPECT_TRUE(cv.set_font("12px serif"));
  EXPECT_EQ(cv.state().font.weight, 400);  // the second value resets the weight
  EXPECT_FALSE(cv.set_font("bogus"));
  EXPECT_EQ(canvas::serialize_font(cv.state().font), "12px serif");
}

TEST(CanvasFont, GenericFamilies) {
  struct Case {
    const char* name;
    std::optional<uint8_t> generic;
  } cases[] = {{"sans-serif", 0}, {"System-UI", 0}, {"cursive", 0}, {"serif", 1}, {"UI-SERIF", 1},
               {"monospace", 2}, {"ui-monospace", 2}, {"Arial", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(canvas::generic_family(c.name), c.generic) << c.name;
}

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

#define DEJAVU_OR_SKIP()                                                             \
  if (!std::filesystem::exists(kDejaVu)) {                                           \
    if (std::getenv("CI")) FAIL() << "font missing: " << kDejaVu;                    \
    GTEST_SKIP() << "font missing: " << kDejaVu;                                     \
  }

canvas::DrawState with_font(const char* font) {
  canvas::DrawState s;
  EXPECT_TRUE(canvas::parse_font(s.font, font)) << font;
  return s;
}

// Advances and ink bounds against cairo's FreeType text with hinting off.
TEST(CanvasText, MetricsAgreeWithCairo) {
  DEJAVU_OR_SKIP();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 400, 100);
  cairo_t* cr = cairo_create(s);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, opts);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 40);
  for (const char* text : {"Hxmn", "lll", "gjpqy", "Ünïcödé"}) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    canvas::TextMetrics m = canvas::measure_text(with_font("40px 'DejaVu Sans'"), text);
    EXPECT_NEAR(m.width, e.x_advance, 0.05) << text;
    EXPECT_NEAR(-m.actual_left, e.x_bearing, 0.3) << text;
    EXPECT_NEAR(m.actual_right, e.x_bearing + e.width, 0.3) << text;
    EXPECT_NEAR(m.actual_ascent, -e.y_bearing, 0.3) << text;
    EXPECT_NEAR(m.actual_descent, e.y_bearing + e.height, 0.3) << text;
  }
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  canvas::TextMetrics m = canvas::measure_text(with_font("40px 'DejaVu Sans'"), "x");
  EXPECT_NEAR(m.font_ascent, fe.ascent, 0.5);
  EXPECT_NEAR(m.font_descent, fe.descent, 0.5);
  cairo_font_options_destroy(opts);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// Glyph ink boxes are kept by each thread from one measurement to the next:
// texts measured after others of other fonts and sizes (sizes that differ in
// their last bit among them) have the metrics a thread measuring them first
// gives, bit for bit.
TEST(CanvasText, MeasurementsAfterOthersAreThoseMadeFirst) {
  DEJAVU_OR_SKIP();
  const char* fonts[] = {"'DejaVu Sans'", "'DejaVu Serif'", "bold 'DejaVu Sans Mono'"};
  const double sizes[] = {9, 12.5, 12.500000000000002, 30, 111};
  const char* texts[] = {"wrap", "the quick", "Ünïcödé", "gjpqy", "0.25%", "AVWTa"};
  std::vector<std::pair<canvas::DrawState, std::string>> cases;
  for (const char* f : fonts)
    for (double size : sizes) {
      canvas::DrawState s = with_font((std::string("10px ") + f).c_str());
      s.font.size = size;
      for (const char* t : texts) cases.push_back({s, t});
    }
  auto bits = [](const canvas::TextMetrics& m) {
    return std::vector<double>{m.width, m.actual_left, m.actual_right, m.actual_ascent, m.actual_descent,
                               m.font_ascent, m.font_descent};
  };
  // Each case measured first on a thread of its own, then all on this one, twice over.
  std::vector<std::vector<double>> first(cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    std::thread([&, i] { first[i] = bits(canvas::measure_text(cases[i].first, cases[i].second)); }).join();
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::vector<double> again = bits(canvas::measure_text(cases[i].first, cases[i].second));
      for (size_t k = 0; k < again.size(); ++k)
        EXPECT_EQ(std::bit_cast<uint64_t>(again[k]), std::bit_cast<uint64_t>(first[i][k]))
            << cases[i].second << " at " << cases[i].first.font.size << ", value " << k;
    }
}

// Measuring a long text costs its advances and its distinct glyphs, not an
// outline per character: a million characters are measured within 256 MiB
// more address space (their outlines would take 2.7 GB), with the metrics of
// the ten glyphs they repeat.
TEST(CanvasTextDeathTest, LongTextsAreMeasuredWithoutTheirOutlines) {
  DEJAVU_OR_SKIP();
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  const canvas::DrawState s = with_font("20px 'DejaVu Sans'");
  const canvas::TextMetrics ten = canvas::measure_text(s, "abcdefghij");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the child, which alone makes the text (its large blocks would change
  // how later tests' memory is laid out): the metrics under the cap, exit 0
  // when they are right.
  auto measure_capped = [&] {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "abcdefghij";
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * uint64_t(sysconf(_SC_PAGESIZE)) + (uint64_t(256) << 20);
    rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
    const canvas::TextMetrics m = canvas::measure_text(s, text);
    const bool same_ink = std::fabs(m.actual_left - ten.actual_left) < 1e-6 &&
                          std::fabs(m.actual_ascent - ten.actual_ascent) < 1e-6 &&
                          std::fabs(m.actual_descent - ten.actual_descent) < 1e-6 &&
                          std::fabs(m.actual_right - (m.width - ten.width + ten.actual_right)) < 1e-3;
    // The run's own layout, a glyph record a character, fits in the room too.
    std::exit(same_ink && m.width == canvas::layout_text(s.font, text)->width ? 0 : 1);
  };
  EXPECT_EXIT(measure_capped(), ::testing::ExitedWithCode(0), "");
}

// fillText's pixels against cairo's show_text, one glyph at a time at whole
// pixels (cairo places glyph images on whole or quarter pixels): the same ink
// in total and nearly the same per pixel.
TEST(CanvasText, FilledTextAgreesWithCairo) {
  DEJAVU_OR_SKIP();
  const int W = 60, H = 60;
  for (const char* glyph : {"H", "x", "g", "@", "Q", "\xc3\xa9"}) {
    Canvas cv(W, H);
    ASSERT_TRUE(cv.set_font("40px 'DejaVu Sans'"));
    cv.fill_text(glyph, 10, 46, std::nullopt);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
    cairo_t* cr = cairo_create(s);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, opts);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 40);
    cairo_move_to(cr, 10, 46);
    cairo_show_text(cr, glyph);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    double ours = 0, theirs = 0;
    int worst = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int a = int(cv.pixels()[size_t(y) * W + x] >> 24), b = data[y * stride + x];
        ours += a, theirs += b;
        worst = std::max(worst, std::abs(a - b));
      }
    EXPECT_NEAR(ours, theirs, theirs * 0.02) << glyph;
    EXPECT_LE(worst, 56) << glyph;  // as for curved fills: 16 against 15 sub-rows a pixel
    cairo_font_options_destroy(opts);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}

// The columns holding ink after fillText at x = 100.
std::pair<int, int> ink_columns(const Canvas& cv) {
  int lo = INT32_MAX, hi = -1;
  for (uint32_t y = 0; y < cv.height(); ++y)
    for (uint32_t x = 0; x < cv.width(); ++x)
      if (cv.pixels()[y * cv.width() + x] >> 24) lo = std::min(lo, int(x)), hi = std::max(hi, int(x));
  return {lo, hi};
}

TEST(CanvasText, AlignmentDirectionAndMaxWidth) {
  DEJAVU_OR_SKIP();
  const double width = canvas::measure_text(with_font("20px 'DejaVu Sans'"), "HHHH").width;
  struct Case {
    const char* align;
    const char* direction;
    double left;  // where the run starts, relative to x
  } cases[] = {{"start", "ltr", 0},         {"start", "rtl", -width}, {"end", "rtl", 0},
               {"end", "inherit", -width},  {"left", "rtl", 0},       {"right", "ltr", -width},
               {"center", "ltr", -width / 2}};
  for (const Case& c : cases) {
    Canvas cv(300, 40);
    cv.set_font("20px 'DejaVu Sans'");
    cv.set_text_align(c.align);
    cv.set_direction(c.direction);
    cv.fill_text("HHHH", 150, 30, std::nullopt);
    auto [lo, hi] = ink_columns(cv);
    EXPECT_NEAR(lo, 150 + c.left + 1.5, 2) << c.align << " " << c.direction;  // H's left bearing is about 2 px
    EXPECT_NEAR(hi, 150 + c.left + width - 2.5, 2) << c.align << " " << c.direction;
  }
  // maxWidth narrows the text horizontally only.
  Canvas full(300, 40), narrow(300, 40);
  for (Canvas* cv : {&full, &narrow}) cv->set_font("20px 'DejaVu Sans'");
  full.fill_text("HHHH", 10, 30, std::nullopt);
  narrow.fill_text("HHHH", 10, 30, width / 2);
  auto [flo, fhi] = ink_columns(full);
  auto [nlo, nhi] = ink_columns(narrow);
  EXPECT_NEAR(nhi - nlo, (fhi - flo) / 2.0, 2);
  auto rows = [](const Canvas& cv) {
    int n = 0;
    for (uint32_t y = 0; y < cv.height(); ++y)
      for (uint32_t x = 0; x < cv.width(); ++x)
        if (cv.pixels()[y * cv.width() + x] >> 24) {
          ++n;
          break;
        }
    return n;
  };
  EXPECT_EQ(rows(full), rows(narrow));
  for (double bad : {0.0, -5.0, double(NAN), double(INFINITY)}) {
    Canvas none(100, 40);
    none.fill_text("HHHH", 10, 30, bad);
    none.fill_text("HHHH", NAN, 30, std::nullopt);
    EXPECT_EQ(none.version(), 1u) << bad;
  }
}

TEST(CanvasText, BaselinesAndEmptyRuns) {
  DEJAVU_OR_SKIP();
  struct Case {
    const char* baseline;
  } cases[] = {{"top"}, {"hanging"}, {"middle"}, {"alphabetic"}, {"ideographic"}, {"bottom"}};
  for (const Case& c : cases) {
    canvas::DrawState s = with_font("40px 'DejaVu Sans'");
    s.text_baseline = *canvas::parse_keyword<canvas::TextBaseline>(c.baseline);
    canvas::TextMetrics m = canvas::measure_text(s, "");
    // An empty run: no width, and its ink box collapses onto the baseline offset.
    EXPECT_EQ(m.width, 0) << c.baseline;
    EXPECT_EQ(m.actual_left, 0) << c.baseline;
    EXPECT_EQ(m.actual_ascent, -m.actual_descent) << c.baseline;
    EXPECT_NEAR(m.em_ascent + m.em_descent, 40, 1e-9) << c.baseline;
    EXPECT_NEAR(m.alphabetic, m.actual_descent == 0 ? 0 : -m.actual_descent, 1e-9) << c.baseline;
    if (std::string_view(c.baseline) == "top") {
      EXPECT_NEAR(m.em_ascent, 0, 1e-9);
    }
    if (std::string_view(c.baseline) == "bottom" || std::string_view(c.baseline) == "ideographic") {
      EXPECT_NEAR(m.em_descent, 0, 1e-9);
    }
  }
  canvas::DrawState s = with_font("40px 'DejaVu Sans'");
  s.text_align = canvas::TextAlign::Center;
  canvas::TextMetrics spaces = canvas::measure_text(s, "   ");
  EXPECT_GT(spaces.width, 0);
  EXPECT_NEAR(spaces.actual_left, spaces.width / 2, 1e-9);  // −K, no ink
  EXPECT_NEAR(spaces.actual_right, -spaces.width / 2, 1e-9);
  // Tabs, line feeds, form feeds and carriage returns are spaces.
  EXPECT_EQ(canvas::measure_text(s, "a\tb\nc\rd\fe").width, canvas::measure_text(s, "a b c d e").width);
}

TEST(CanvasText, GlyphsFallBackAndSlant) {
  DEJAVU_OR_SKIP();
  // A character the first face lacks comes from a fallback face, so it has ink.
  canvas::DrawState s = with_font("40px 'DejaVu Sans'");
  std::optional<canvas::TextRun> run = canvas::layout_text(s.font, "a\xe4\xb8\xad");  // a, U+4E2D
  ASSERT_TRUE(run);
  ASSERT_EQ(run->glyphs.size(), 2u);
  EXPECT_TRUE(run->glyphs[0].face == run->glyphs[1].face || run->glyphs[1].glyph != 0);
  EXPECT_GT(run->glyphs[1].x, 0);

  // The oblique shear moves the top of an upright glyph forwards by 0.2 of its height.
  std::optional<canvas::TextRun> l = canvas::layout_text(s.font, "l");
  ASSERT_TRUE(l);
  auto right_top = [&](bool oblique) {
    canvas::Path p = canvas::emit_glyph_outlines(l->glyphs, 40, {}, 1, oblique);
    double top = INFINITY, x = -INFINITY;
    for (const canvas::Polyline& line : canvas::flatten(p.commands, 0.1))
      for (canvas::Point q : line.points) top = std::min(top, q.y);
    for (const canvas::Polyline& line : canvas::flatten(p.commands, 0.1))
      for (canvas::Point q : line.points)
        if (q.y < top + 0.01) x = std::max(x, q.x);
    return std::pair{x, top};
  };
  auto [upright_x, top] = right_top(false);
  auto [slanted_x, slanted_top] = right_top(true);
  EXPECT_NEAR(slanted_x - upright_x, 0.2 * -top, 0.05);
  EXPECT_NEAR(slanted_top, top, 1e-9);

  // The cache hands out one face per family list and style.
  EXPECT_EQ(canvas::font_cache().resolve(s.font), canvas::font_cache().resolve(s.font));
  EXPECT_EQ(canvas::font_cache().load_face("/nonexistent/font.ttf", 0), nullptr);
}

// A document's faces: CSS font matching among the faces of a family (style
// first, then weight in range or nearest the way CSS looks first), and a
// family of the set taken before an installed face of that name, but not
// past an installed or generic family listed before it.
TEST(CanvasText, DocumentFacesAreMatchedAsCssDoes) {
  DEJAVU_OR_SKIP();
  const std::string dir = "/usr/share/fonts/truetype/dejavu/";
  canvas::FontCache& cache = canvas::font_cache();
  canvas::FacePtr light = cache.load_face(dir + "DejaVuSans-ExtraLight.ttf", 0),
                  regular = cache.load_face(dir + "DejaVuSans.ttf", 0),
                  bold = cache.load_face(dir + "DejaVuSans-Bold.ttf", 0),
                  oblique = cache.load_face(dir + "DejaVuSans-Oblique.ttf", 0),
                  mono = cache.load_face(dir + "DejaVuSansMono.ttf", 0);
  ASSERT_TRUE(light && regular && bold && oblique && mono);
  canvas::FontSet set;
  set.add(1, "Doc Face", light, 200, 200, false);
  set.add(2, "doc face", regular, 400, 400, false);
  set.add(3, "DOC FACE", bold, 600, 800, false);
  set.add(4, "Doc Face", oblique, 400, 400, true);
  struct Case {
    uint16_t weight;
    bool italic;
    const canvas::FacePtr& want;
  } cases[] = {
      {400, false, regular}, {200, false, light},  {700, false, bold},   {600, false, bold},
      {450, false, regular},  // 400–500 asked: heavier up to 500, then lighter, then heavier past 500
      {500, false, regular}, {300, false, light},  // below 400: lighter first
      {350, false, light},   {900, false, bold},   // above 500: heavier first, else the heaviest below
      {100, false, light},   {400, true, oblique}, {900, true, oblique},
  };
  for (const Case& c : cases) EXPECT_EQ(set.pick("doc face", c.weight, c.italic), c.want) << c.weight << c.italic;
  EXPECT_EQ(set.pick("Other", 400, false), nullptr);

  auto first = [&](const char* font) {
    canvas::FontSpec spec;
    EXPECT_TRUE(canvas::parse_font(spec, font)) << font;
    return canvas::resolve_face(spec, &set);
  };
  EXPECT_EQ(first("bold 20px 'Doc Face', serif"), bold);
  EXPECT_EQ(first("20px Nowhere, 'Doc Face'"), regular);
  EXPECT_EQ(first("italic 20px 'Doc Face'"), oblique);
  EXPECT_EQ(first("20px serif, 'Doc Face'"), cache.resolve(canvas::FontSpec{{"serif"}, 20, 400, false, false}));
  EXPECT_NE(first("20px 'DejaVu Sans Mono', 'Doc Face'"), regular);
  // A face of the set takes the name of an installed family over.
  set.add(5, "DejaVu Serif", mono, 1, 1000, false);
  EXPECT_EQ(first("20px 'DejaVu Serif'"), mono);
  set.remove(5);
  EXPECT_NE(first("20px 'DejaVu Serif'"), mono);
  // Taken out, a family is one no more; the others stay.
  set.remove(2), set.remove(4);
  EXPECT_EQ(set.pick("Doc Face", 400, false), light);  // lighter before heavier past 500
  set.remove(1);
  EXPECT_EQ(set.pick("Doc Face", 400, false), bold);
  set.remove(3);
  EXPECT_TRUE(set.empty());

  // Text drawn with a set's face has that face's advances.
  canvas::FontSet only;
  only.add(7, "Doc Mono", mono, 400, 400, false);
  canvas::DrawState s = with_font("20px 'Doc Mono', sans-serif");
  const double advance = mono->glyph_advance(uint16_t(mono->glyph_index_or_symbol('i')), {});
  EXPECT_NEAR(canvas::measure_text(s, "iiii", &only).width, 4 * 20 * advance / mono->units_per_em, 1e-4);
  EXPECT_LT(canvas::measure_text(s, "iiii").width, canvas::measure_text(s, "iiii", &only).width);
}

// Runs kept for drawing are the runs layout_text gives for the same font,
// string and document faces, however these change between calls.
TEST(CanvasText, KeptRunsFollowTheFontAndTheDocumentFaces) {
  DEJAVU_OR_SKIP();
  const std::string dir = "/usr/share/fonts/truetype/dejavu/";
  canvas::FacePtr mono = canvas::font_cache().load_face(dir + "DejaVuSansMono.ttf", 0),
                  serif = canvas::font_cache().load_face(dir + "DejaVuSerif.ttf", 0);
  ASSERT_TRUE(mono && serif);
  canvas::FontSet set;
  auto same_as_laid_out = [&](const char* font, std::string_view text, const canvas::FontSet* fonts) {
    canvas::FontSpec spec;
    EXPECT_TRUE(canvas::parse_font(spec, font)) << font;
    std::shared_ptr<const canvas::TextRun> kept = canvas::cached_layout(spec, text, fonts);
    std::optional<canvas::TextRun> want = canvas::layout_text(spec, text, fonts);
    ASSERT_TRUE(kept && want) << font << " " << text;
    EXPECT_EQ(kept->width, want->width) << font << " " << text;
    ASSERT_EQ(kept->glyphs.size(), want->glyphs.size()) << font << " " << text;
    for (size_t i = 0; i < want->glyphs.size(); ++i) {
      EXPECT_EQ(kept->glyphs[i].face, want->glyphs[i].face) << font << " " << text << " " << i;
      EXPECT_EQ(kept->glyphs[i].glyph, want->glyphs[i].glyph) << font << " " << text << " " << i;
      EXPECT_EQ(kept->glyphs[i].x, want->glyphs[i].x) << font << " " << text << " " << i;
    }
  };
  const char* fonts[] = {"16px 'Doc Face', sans-serif", "17px 'Doc Face', sans-serif", "bold 16px 'Doc Face'",
                         "italic 16px 'Doc Face'",      "16px serif, 'Doc Face'",      "16px monospace"};
  // The same strings under each font, and again after each change of the set.
  for (int change = 0; change < 4; ++change) {
    if (change == 1) set.add(1, "Doc Face", mono, 400, 400, false);
    if (change == 2) set.add(1, "Doc Face", serif, 100, 900, false);  // the same id, another face
    if (change == 3) set.remove(1);
    for (const char* font : fonts)
      for (const char* text : {"Total 1,234.56 kg", "AVA To", ""}) same_as_laid_out(font, text, &set);
  }
  // More fonts and strings than are kept at once.
  for (int i = 0; i < 300; ++i) {
    const std::string font = std::to_string(10 + i % 11) + "px 'DejaVu Sans'", text = "line " + std::to_string(i);
    same_as_laid_out(font.c_str(), text, nullptr);
  }
}

// The layout as the face's own tables give it, read afresh for every
// character: the glyph from the first face or the first fallback face that
// has it, the advance, and the kerning between glyphs of one face.
canvas::TextRun laid_out_from_the_face(const canvas::FacePtr& first, double size, std::string_view utf8) {
  canvas::TextRun run;
  const float fsize = float(size);
  double x = 0;
  const font::Face* last = nullptr;
  uint16_t last_glyph = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t c = base::next_utf8(utf8, pos);
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r') c = ' ';
    canvas::FacePtr face = first;
    uint16_t g = first->cmap_subtable ? uint16_t(first->glyph_index_or_symbol(c)) : 0;
    if (g == 0 && !base::is_unicode_white_space(c))
      for (const canvas::FacePtr& f : canvas::font_cache().fallback_faces())
        if (uint16_t fg = f->cmap_subtable ? uint16_t(f->glyph_index_or_symbol(c)) : 0) {
          face = f, g = fg;
          break;
        }
    const float upem = float(face->units_per_em ? face->units_per_em : 1000);
    if (last == face.get()) x += double(float(face->kerning(last_glyph, g)) * fsize / upem);
    run.glyphs.push_back({face, x, g});
    last = face.get(), last_glyph = g;
    x += double(face->glyph_advance(g, {}) * fsize / upem);
  }
  run.width = x;
  return run;
}

// Runs laid out from the glyphs, advances and kerning pairs kept per face
// are, bit for bit, the runs the face's tables give: seeded strings of
// kerned pairs, accents, white space and characters only fallback faces
// have, under many fonts and sizes, with more pairs than a face keeps and
// more faces than are kept, and document faces made and freed between runs.
TEST(CanvasText, KeptGlyphsAndPairsLayOutAsTheFaceDoes) {
  DEJAVU_OR_SKIP();
  uint32_t seed = 4242;
  auto next = [&](uint32_t n) { return ((seed = seed * 1664525u + 1013904223u) >> 8 & 0xFFFF) % n; };
  const std::vector<std::string> pieces = {"A", "V", "W", "T", "o", "a", "y", ".", ",", "L", "'", "f", "j", "1",
                                           "7", " ", "\t", "\n", "\xc3\xa9", "\xc3\x9f", "\xce\xa9",
                                           "\xd0\x96", "\xe4\xb8\xad", "\xe2\x82\xac", "\xe2\x80\x94",
                                           "\xef\xbf\xbd", "\xf0\x9f\x98\x80"};
  const char* fonts[] = {"'DejaVu Sans'", "'DejaVu Serif'", "'DejaVu Sans Mono'", "sans-serif", "serif",
                         "monospace", "'Liberation Sans'", "'Liberation Serif'"};
  auto same = [](const canvas::TextRun& got, const canvas::TextRun& want, const std::string& what) {
    EXPECT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.glyphs.size(), want.glyphs.size()) << what;
    for (size_t i = 0; i < want.glyphs.size(); ++i) {
      EXPECT_EQ(got.glyphs[i].face, want.glyphs[i].face) << what << " glyph " << i;
      EXPECT_EQ(got.glyphs[i].glyph, want.glyphs[i].glyph) << what << " glyph " << i;
      EXPECT_EQ(got.glyphs[i].x, want.glyphs[i].x) << what << " glyph " << i;
    }
  };
  size_t kerned = 0, fallen_back = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const std::string font = std::string(next(3) ? "" : "bold ") + std::to_string(6 + next(40)) +
                             (next(4) ? "" : ".25") + "px " + fonts[next(std::size(fonts))];
    canvas::FontSpec spec;
    ASSERT_TRUE(canvas::parse_font(spec, font)) << font;
    std::string text;
    for (uint32_t n = next(30); n > 0; --n) text += pieces[next(uint32_t(pieces.size()))];
    const canvas::FacePtr first = canvas::resolve_face(spec, nullptr);
    ASSERT_TRUE(first) << font;
    const canvas::TextRun want = laid_out_from_the_face(first, spec.size, text);
    for (size_t i = 1; i < want.glyphs.size(); ++i) {
      const canvas::PlacedGlyph &a = want.glyphs[i - 1], &b = want.glyphs[i];
      kerned += a.face == b.face && a.face->kerning(a.glyph, b.glyph) != 0;
    }
    for (const canvas::PlacedGlyph& g : want.glyphs) fallen_back += g.face != first;
    const std::string what = font + " \"" + text + "\"";
    std::optional<canvas::TextRun> got = canvas::layout_text(spec, text);
    ASSERT_TRUE(got) << what;
    same(*got, want, what + " laid out");
    std::shared_ptr<const canvas::TextRun> kept = canvas::cached_layout(spec, text);
    ASSERT_TRUE(kept) << what;
    same(*kept, want, what + " kept");
    canvas::DrawState state;
    state.font = spec;
    EXPECT_EQ(canvas::measure_text(state, text).width, want.width) << what;
  }
  EXPECT_GT(kerned, 100u);
  EXPECT_GT(fallen_back, 100u);
  // Every pair of 120 characters in one face: more pairs than it keeps
  // ('f' left out: the face's ligatures take it with f, i and l).
  canvas::FontSpec spec;
  ASSERT_TRUE(canvas::parse_font(spec, "15px 'DejaVu Sans'"));
  const canvas::FacePtr sans = canvas::resolve_face(spec, nullptr);
  std::string all;
  for (char32_t a = 0x21; a < 0x21 + 120; ++a)
    for (char32_t b = 0x21; b < 0x21 + 120; ++b)
      if (a != 'f' && b != 'f') base::append_utf8(all, a), base::append_utf8(all, b);
  for (size_t at = 0; at < all.size(); at += 200) {
    const std::string_view piece = std::string_view(all).substr(at, 200);
    same(*canvas::layout_text(spec, piece), laid_out_from_the_face(sans, spec.size, piece), "pairs from " + std::to_string(at));
  }
  // Document faces of their own, more than are kept, each freed after its
  // run: a new face must never take a freed one's glyphs.
  const std::string dir = "/usr/share/fonts/truetype/dejavu/";
  const char* files[] = {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"};
  for (int i = 0; i < 80; ++i) {
    std::ifstream in(dir + files[i % 3], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto face = font::Face::parse(std::move(bytes), 0, false);
    ASSERT_TRUE(face);
    auto doc = std::make_shared<canvas::FontSet>();
    doc->add(1, "Doc Face", std::make_shared<const font::Face>(std::move(*face)), 100, 900, false);
    canvas::FontSpec doc_spec;
    ASSERT_TRUE(canvas::parse_font(doc_spec, "14px 'Doc Face'"));
    const canvas::FacePtr picked = canvas::resolve_face(doc_spec, doc.get());
    const std::string text = "AVAT Wolf " + std::to_string(i);
    same(*canvas::layout_text(doc_spec, text, doc.get()), laid_out_from_the_face(picked, 14, text),
         "document face " + std::to_string(i));
  }
}

// Canvas text takes the face's ligatures as Chromium's canvas does:
// HarfBuzz gives DejaVu Sans "office fluffy" nine glyphs of 11481 units.
TEST(CanvasText, LigaturesAsInTheFace) {
  DEJAVU_OR_SKIP();
  canvas::FontSpec spec;
  ASSERT_TRUE(canvas::parse_font(spec, "2048px 'DejaVu Sans'"));
  std::optional<canvas::TextRun> run = canvas::layout_text(spec, "office fluffy");
  ASSERT_TRUE(run);
  std::vector<uint16_t> glyphs;
  for (const canvas::PlacedGlyph& g : run->glyphs) glyphs.push_back(g.glyph);
  EXPECT_EQ(glyphs, (std::vector<uint16_t>{82, 5044, 70, 72, 3, 5043, 88, 5041, 92}));
  EXPECT_NEAR(run->width, 11481, 0.5);
  // Without a pair a ligature takes, the glyphs stay the characters'.
  run = canvas::layout_text(spec, "fox");
  ASSERT_TRUE(run);
  ASSERT_EQ(run->glyphs.size(), 3u);
  EXPECT_EQ(run->glyphs[0].glyph, 73);
}

TEST(CanvasText, NoFaceDrawsNothing) {
  // With no font folders at all there is no face: nothing is drawn and every metric is 0.
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "larkspan-canvas-no-fonts";
  std::filesystem::create_directories(empty);
  font::set_font_dirs(std::vector<std::filesystem::path>{empty});
  std::thread([] {
    Canvas cv(50, 20);
    cv.fill_text("abc", 5, 15, std::nullopt);
    cv.stroke_text("abc", 5, 15, std::nullopt);
    EXPECT_EQ(cv.version(), 1u);
    canvas::TextMetrics m = canvas::measure_text(cv.state(), "abc");
    EXPECT_EQ(m.width, 0);
    EXPECT_EQ(m.font_ascent, 0);
  }).join();
  font::set_font_dirs(std::nullopt);
}

TEST(CanvasText, StrokeTextUsesTheLineState) {
  DEJAVU_OR_SKIP();
  Canvas thin(200, 60), thick(200, 60);
  for (Canvas* cv : {&thin, &thick}) {
    cv->set_font("40px 'DejaVu Sans'");
    cv->set_stroke_color("#0000ff");
  }
  thick.set_line_width(4);
  thin.stroke_text("Hxmn", 10, 45, std::nullopt);
  thick.stroke_text("Hxmn", 10, 45, std::nullopt);
  auto ink = [](const Canvas& cv) {
    double t = 0;
    for (uint32_t p : cv.pixels()) t += p >> 24;
    return t;
  };
  EXPECT_GT(ink(thin), 0);
  EXPECT_GT(ink(thick), 3 * ink(thin));
  EXPECT_TRUE(thin.path().commands.empty());
}

}  // namespace

namespace {

// How far text drawn from glyph masks is from the same text drawn from its
// outlines, each channel of each pixel: the largest difference, the
// differences summed (drift) against the ink the outlines laid on `blank`,
// and the pixels the outlines touched.
struct TextDifference {
  int most = 0;
  int64_t drift = 0, ink = 0;
  size_t inked = 0;
};
TextDifference text_difference(const Canvas& cached, const Canvas& outlined, const Canvas& blank) {
  TextDifference d;
  for (size_t i = 0; i < cached.pixels().size(); ++i) {
    uint32_t a = cached.pixels()[i], b = outlined.pixels()[i], o = blank.pixels()[i];
    d.inked += b != o;
    for (int shift = 0; shift < 32; shift += 8) {
      const int ca = int(a >> shift & 255), cb = int(b >> shift & 255), co = int(o >> shift & 255);
      d.most = std::max(d.most, std::abs(ca - cb));
      d.drift += ca - cb, d.ink += std::abs(cb - co);
    }
  }
  return d;
}

// What the text of the mask-against-outline tests is drawn over: a band of
// colour, then the clip, the transform and the font the case asks for.
void text_backdrop(Canvas& cv, bool clip, const canvas::Matrix& m, const char* font) {
  cv.set_fill_paint(canvas::Paint{{0.2f, 0.1f, 0.6f, 0.9f}, {}, {}});
  cv.fill_rect(0, 0, 200, 30);
  if (clip) {
    cv.path().ellipse(80, 40, 60, 14, 0, 0, 6.3, false, {});
    cv.clip(canvas::FillRule::NonZero);
  }
  cv.set_transform(m.a, m.b, m.c, m.d, m.e, m.f);
  ASSERT_TRUE(cv.set_font(font));
}

// fillText from cached glyph masks against the same text's outlines filled
// as a path: under transforms, maxWidth, paints, operators and a clip. Each
// glyph's mask is scanned at its offset within a pixel rounded to a quarter
// pixel each way, so a glyph's edges move by at most an eighth of a pixel
// along each axis: a pixel changes by at most a quarter of full coverage,
// and the total ink stays. A glyph at a quarter-pixel offset draws as its
// outline to one level. The cache is hit when glyphs come again at offsets
// within the same quarter pixel, and stays bounded.
TEST(CanvasText, CachedGlyphsDrawAsTheirOutlines) {
  struct Case {
    const char* name;
    const char* font;
    double x, y;
    std::optional<double> max_width;
    canvas::Matrix m;
    const char* op;
    bool gradient, clip;
  } cases[] = {
      {"plain", "16px 'DejaVu Sans'", 10, 40, {}, {}, "source-over", false, false},
      {"fractional", "13.5px 'DejaVu Serif'", 7.37, 33.81, {}, {}, "source-over", false, false},
      {"italic narrowed", "italic bold 21px 'DejaVu Sans'", 4.5, 50, 120.0, {}, "source-over", false, false},
      {"scaled", "11px 'DejaVu Sans Mono'", 3.2, 20.6, {}, {2, 0, 0, 1.5, 0, 0}, "source-over", false, false},
      {"turned", "18px 'DejaVu Sans'", 20, 20, {}, {0.95, 0.31, -0.31, 0.95, 0, 0}, "source-over", true, false},
      {"gradient multiply", "20px 'DejaVu Serif'", 5, 45, {}, {}, "multiply", true, false},
      {"copy", "17px 'DejaVu Sans'", 6.6, 40.2, {}, {}, "copy", false, false},
      {"clipped", "24px 'DejaVu Sans'", 2, 52, {}, {}, "source-over", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto prepare = [&](Canvas& cv) {
      canvas::Gradient g;
      g.kind = canvas::Gradient::Linear;
      g.geometry[2] = 200;
      g.stops = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0.7}}};
      text_backdrop(cv, c.clip, c.m, c.font);
      ASSERT_TRUE(cv.set_composite(c.op));
      canvas::Paint paint{{0.9f, 0.4f, 0.1f, 1}, {}, {}};
      if (c.gradient) paint.gradient = base::Rc<canvas::Gradient>::make(g);
      cv.set_fill_paint(paint);
    };
    const char* text = "Wavy fjord glyphs 0123";
    Canvas cached(200, 64), outlined(200, 64);
    prepare(cached), prepare(outlined);
    cached.fill_text(text, c.x, c.y, c.max_width);
    auto path = canvas::text_path(outlined.state(), text, c.x, c.y, c.max_width);
    ASSERT_TRUE(path);
    outlined.fill_polylines(canvas::flatten(path->commands, 0.2), canvas::FillRule::NonZero, outlined.state().fill);
    Canvas blank(200, 64);
    prepare(blank);
    const TextDifference d = text_difference(cached, outlined, blank);
    EXPECT_GT(d.inked, 300u);
    EXPECT_LE(d.most, 64);
    EXPECT_LE(std::abs(d.drift) * 50, d.ink) << d.drift << " of " << d.ink;
  }
  // Single glyphs at quarter-pixel offsets, where the rounding moves nothing.
  struct Exact {
    const char* glyph;
    double x, y;
    canvas::Matrix m;
  } exact[] = {
      {"g", 10.25, 40.5, {}},
      {"W", 3.75, 30, {}},
      {"&", 20.5, 44.5, {2, 0, 0, 1.5, 0.25, -10}},
  };
  for (const Exact& e : exact) {
    SCOPED_TRACE(e.glyph);
    Canvas cached(200, 64), outlined(200, 64);
    for (Canvas* cv : {&cached, &outlined}) {
      cv->set_transform(e.m.a, e.m.b, e.m.c, e.m.d, e.m.e, e.m.f);
      ASSERT_TRUE(cv->set_font("23px 'DejaVu Sans'"));
    }
    cached.fill_text(e.glyph, e.x, e.y, std::nullopt);
    auto path = canvas::text_path(outlined.state(), e.glyph, e.x, e.y, std::nullopt);
    ASSERT_TRUE(path);
    outlined.fill_polylines(canvas::flatten(path->commands, 0.2), canvas::FillRule::NonZero, outlined.state().fill);
    size_t inked = 0;
    int most = 0;
    for (size_t i = 0; i < cached.pixels().size(); ++i) {
      uint32_t a = cached.pixels()[i], b = outlined.pixels()[i];
      inked += b != 0;
      for (int shift = 0; shift < 32; shift += 8) most = std::max(most, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
    }
    EXPECT_GT(inked, 40u);
    EXPECT_LE(most, 1);
  }
  // The same glyphs again, at whole pixels from where they were, and then
  // within the same quarter pixels: all hits.
  Canvas cv(300, 100);
  cv.set_font("15px 'DejaVu Sans'");
  cv.fill_text("abcabc", 10.25, 20.5, std::nullopt);
  struct Again {
    const char* text;
    double x, y;
    uint64_t hits;
  } again[] = {{"abcabc", 110.25, 60.5, 6}, {"W", 10.25, 20.5, 0}, {"W", 50.31, 40.46, 1}, {"W", 150.2, 80.55, 1}};
  for (const Again& a : again) {
    const canvas::GlyphCacheStats before = canvas::glyph_cache_stats();
    cv.fill_text(a.text, a.x, a.y, std::nullopt);
    const canvas::GlyphCacheStats after = canvas::glyph_cache_stats();
    EXPECT_EQ(after.hits, before.hits + a.hits) << a.text << " at " << a.x << ", " << a.y;
    EXPECT_EQ(after.misses + a.hits, before.misses + std::strlen(a.text)) << a.text << " at " << a.x << ", " << a.y;
  }
  // Many sizes and offsets never keep more than the bound.
  for (int i = 0; i < 150; ++i) {
    cv.set_font(std::to_string(60 + i % 40) + "px 'DejaVu Serif'");
    cv.fill_text("Bounded glyph cache", 0.37 * i, 50, std::nullopt);
    ASSERT_LE(canvas::glyph_cache_stats().bytes, canvas::kGlyphCacheBytes);
  }
}

// strokeText from masks of stroked glyphs against the text's outlines
// stroked as a path, under line widths, joins, transforms, paints and a
// clip, within the bounds fillText keeps but where neighbours' strokes
// overlap: there their edges' coverages add (up to whole) rather than
// unite, a third of full coverage at most here. Shadows and
// dashes are stroked from the outlines, to the bit. A mask is shared by
// glyphs under the same pen only.
TEST(CanvasText, StrokedGlyphsDrawAsTheirOutlines) {
  DEJAVU_OR_SKIP();
  struct Case {
    const char* name;
    const char* font;
    double x, y, width;
    const char* join;
    canvas::Matrix m;
    bool gradient, clip, shadow, dashed;
  } cases[] = {
      {"thin", "16px 'DejaVu Sans'", 10, 40, 1, "miter", {}, false, false, false, false},
      {"fractional wide round", "13.5px 'DejaVu Serif'", 7.37, 33.81, 2.7, "round", {}, false, false, false, false},
      {"bevel, italic", "italic bold 21px 'DejaVu Sans'", 4.5, 50, 1.6, "bevel", {}, false, false, false, false},
      {"scaled pen", "11px 'DejaVu Sans Mono'", 3.2, 20.6, 1.3, "miter", {2, 0, 0, 1.5, 0, 0}, false, false, false,
       false},
      {"turned gradient", "18px 'DejaVu Sans'", 20, 20, 1.1, "round", {0.95, 0.31, -0.31, 0.95, 0, 0}, true, false,
       false, false},
      {"clipped", "24px 'DejaVu Sans'", 2, 52, 2, "miter", {}, false, true, false, false},
      {"shadow", "19px 'DejaVu Sans'", 5.3, 41.2, 1.5, "miter", {}, false, false, true, false},
      {"dashed", "19px 'DejaVu Sans'", 5.3, 41.2, 1.5, "miter", {}, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto prepare = [&](Canvas& cv) {
      text_backdrop(cv, c.clip, c.m, c.font);
      ASSERT_TRUE(cv.set_line_width(c.width));
      ASSERT_TRUE(cv.set_line_join(c.join));
      if (c.shadow) cv.set_shadow_color("rgba(0, 80, 0, 0.7)"), cv.set_shadow_blur(2), cv.set_shadow_offset_y(3);
      if (c.dashed) ASSERT_TRUE(cv.set_line_dash({3, 1.5}));
      canvas::Paint paint{{0.9f, 0.4f, 0.1f, 1}, {}, {}};
      if (c.gradient) {
        canvas::Gradient g;
        g.kind = canvas::Gradient::Linear;
        g.geometry[2] = 200;
        g.stops = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0.7}}};
        paint.gradient = base::Rc<canvas::Gradient>::make(g);
      }
      cv.set_stroke_paint(paint);
    };
    const char* text = "Wavy fjord glyphs 0123";
    Canvas cached(200, 64), outlined(200, 64), blank(200, 64);
    prepare(cached), prepare(outlined), prepare(blank);
    cached.stroke_text(text, c.x, c.y, std::nullopt);
    auto path = canvas::text_path(outlined.state(), text, c.x, c.y, std::nullopt);
    ASSERT_TRUE(path);
    outlined.stroke_path(*path);
    const TextDifference d = text_difference(cached, outlined, blank);
    EXPECT_GT(d.inked, 300u);
    if (c.shadow || c.dashed) {
      EXPECT_EQ(d.most, 0);
      continue;
    }
    EXPECT_LE(d.most, 85);
    EXPECT_LE(std::abs(d.drift) * 50, d.ink) << d.drift << " of " << d.ink;
  }
  // The same glyphs under the same pen hit; another width, join or
  // transform does not, nor does filling them.
  Canvas cv(300, 100);
  cv.set_font("14.75px 'DejaVu Sans'");  // a size no other test draws in
  cv.set_line_width(1.5);
  cv.stroke_text("abc", 10.25, 20.5, std::nullopt);
  struct Again {
    const char* what;
    std::function<void(Canvas&)> change;
    uint64_t hits;
    bool fill = false;
  } again[] = {
      {"same pen", [](Canvas&) {}, 3},
      {"another width", [](Canvas& cv) { cv.set_line_width(1.25); }, 0},
      {"another join", [](Canvas& cv) { cv.set_line_join("round"); }, 0},
      {"scaled", [](Canvas& cv) { cv.scale(1.5, 1.5); }, 0},
      {"filled", [](Canvas&) {}, 0, true},
  };
  for (const Again& a : again) {
    SCOPED_TRACE(a.what);
    cv.save();
    a.change(cv);
    const canvas::GlyphCacheStats before = canvas::glyph_cache_stats();
    a.fill ? cv.fill_text("abc", 110.25, 60.5, std::nullopt) : cv.stroke_text("abc", 110.25, 60.5, std::nullopt);
    const canvas::GlyphCacheStats after = canvas::glyph_cache_stats();
    cv.restore();
    EXPECT_EQ(after.hits, before.hits + a.hits);
    EXPECT_EQ(after.hits + after.misses, before.hits + before.misses + 3);
  }
  // A pen wider than the cache keeps, and glyphs larger than it keeps
  // stroked, are stroked from the outlines, as before.
  for (auto [font, width] : {std::pair{"12px 'DejaVu Sans'", 70.0}, std::pair{"40px 'DejaVu Sans'", 1.5}}) {
    SCOPED_TRACE(font);
    Canvas wide(200, 64), outlined(200, 64);
    for (Canvas* w : {&wide, &outlined}) w->set_font(font), w->set_line_width(width);
    const canvas::GlyphCacheStats before = canvas::glyph_cache_stats();
    wide.stroke_text("ab", 20, 40, std::nullopt);
    EXPECT_EQ(canvas::glyph_cache_stats().misses, before.misses);
    outlined.stroke_path(*canvas::text_path(outlined.state(), "ab", 20, 40, std::nullopt));
    EXPECT_EQ(wide.pixels(), outlined.pixels());
  }
}

// A solid colour drawn source-over without a clip goes from the glyph masks
// to the pixels row by row: every pixel must be what the general compositor
// makes of the run's whole mask, over any background, at the canvas edges.
TEST(CanvasText, SolidTextCompositesAsTheWholeMaskDoes) {
  DEJAVU_OR_SKIP();
  struct Case {
    const char* name;
    canvas::Color colour;
    double alpha, x, y;
    const char* background;  // "noise", "clear", "opaque", "mixed" or "flat"
  } cases[] = {
      {"opaque on noise", {0.13f, 0.2f, 0.27f, 1}, 1, 3.3, 20.6, "noise"},
      {"translucent on noise", {0.9f, 0.5f, 0.05f, 0.55f}, 1, 2.8, 25.1, "noise"},
      {"global alpha on clear", {0.2f, 0.7f, 0.3f, 1}, 0.37, 4.1, 22.7, "clear"},
      {"opaque on opaque", {1, 1, 1, 1}, 1, 0, 18, "opaque"},
      {"right and bottom edges", {0.3f, 0.1f, 0.8f, 0.8f}, 0.9, 61.6, 37.4, "mixed"},
      {"left and top edges", {0.6f, 0.6f, 0.1f, 1}, 1, -9.85, 6.2, "mixed"},
      {"translucent on flat colours", {0.1f, 0.3f, 0.9f, 0.7f}, 0.8, 1.4, 24.3, "flat"},
  };
  constexpr uint32_t W = 101, H = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas cv(W, H);
    ASSERT_TRUE(cv.set_font("17px 'DejaVu Sans'"));
    cv.set_fill_paint(canvas::Paint{c.colour, {}, {}});
    ASSERT_TRUE(cv.set_global_alpha(c.alpha));
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < W * H; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t a = seed >> 24, x = i % W;
      uint32_t p = a << 24 | (seed >> 16 & 255) * a / 255 << 16 | (seed >> 8 & 255) * a / 255 << 8 | (seed & 255) * a / 255;
      const std::string_view bg = c.background;
      if (bg == "clear" || (bg == "mixed" && x % 24 < 12)) p = 0;
      if (bg == "opaque" || (bg == "mixed" && x % 24 >= 18)) p |= 0xFF000000u;
      if (bg == "flat") p = x < 50 ? 0xFFFFFFFFu : 0x80402010u;
      cv.written_pixels()[i] = p;
    }
    const image::Pixels before = cv.pixels();
    const char* text = "Wavy fjord, glyphs 0123";
    auto placed = canvas::place_text(cv.state(), text, c.x, c.y, std::nullopt);
    ASSERT_TRUE(placed);
    const canvas::GlyphMasks* run = canvas::place_glyph_masks(placed->run->glyphs, 17, placed->t, placed->sx,
                                                              placed->oblique, {0, 0, int32_t(W), int32_t(H)});
    ASSERT_TRUE(run);
    const canvas::Mask mask = canvas::glyph_run_mask(*run);
    ASSERT_FALSE(mask.empty());
    const canvas::Premul colour = canvas::resolve_paint(cv.state().fill, cv.state().matrix, true)->solid;
    const uint64_t version = cv.version();
    cv.fill_text(text, c.x, c.y, std::nullopt);
    EXPECT_GT(cv.version(), version);
    size_t wrong = 0, changed = 0;
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const size_t i = size_t(y) * W + x;
        const float k = float(c.alpha) * mask.at(int32_t(x), int32_t(y));
        const uint32_t want = k > 0 ? canvas::composite_premul({}, colour, k, before[i], nullptr) : before[i];
        changed += cv.pixels()[i] != before[i];
        if (cv.pixels()[i] != want && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << cv.pixels()[i] << " not " << want;
      }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(changed, 150u);
  }
  // Every premultiplied destination byte under coverages and colours the
  // rounding of the channels is sensitive to, through a mask of its own.
  if (!canvas::glyphs_over_supported()) return;
  // Twice over, so that the rows are summed in more than one band.
  std::vector<uint32_t> pixels;
  for (int twice = 0; twice < 2; ++twice)
    for (uint32_t a = 0; a < 256; ++a)
      for (uint32_t v = 0; v <= a; ++v) pixels.push_back(a << 24 | v << 16 | (a - v) << 8 | (v * 7) % (a + 1));
  const size_t width = 509;  // not a multiple of eight: rows end within a step
  pixels.resize((pixels.size() + width - 1) / width * width, 0);
  canvas::Mask cover;
  cover.x0 = 0, cover.y0 = 0, cover.x1 = int32_t(width), cover.y1 = int32_t(pixels.size() / width);
  const float levels[] = {0, 1e-3f, 0.1f, 1 / 3.0f, 0.5f, 0.6f, 2 / 3.0f, 0.9f, 0.999f, 1};
  for (size_t i = 0; i < pixels.size(); ++i) cover.values.push_back(levels[(i * 7 + i / width) % std::size(levels)]);
  canvas::GlyphMasks run;
  run.placed.push_back({cover.values.data(), 0, 0, cover.x1, cover.y1});
  run.x0 = 0, run.y0 = 0, run.x1 = cover.x1, run.y1 = cover.y1;
  // Clip values, in a period of their own, blend each result with its pixel.
  const float clip_levels[] = {1, 0, 1e-3f, 0.25f, 1 / 3.0f, 0.5f, 0.7f, 0.999f, 1, 1, 1};
  std::vector<float> clip(pixels.size());
  for (size_t i = 0; i < clip.size(); ++i) clip[i] = clip_levels[(i * 5 + i / 3) % std::size(clip_levels)];
  const canvas::Premul colours[] = {{1, 0.2f, 0.5f, 0.8f}, {0.5f, 0.1f, 0.25f, 0.4f}, {0.7f, 0.7f, 0, 0.35f},
                                    {1, 1, 1, 1}};
  for (const canvas::Premul& colour : colours)
    for (float alpha : {1.0f, 0.6f})
      for (const float* clip_values : {static_cast<const float*>(nullptr), static_cast<const float*>(clip.data())}) {
        std::vector<uint32_t> out = pixels;
        // The clip's bounds are the whole pixels, so its rows are the pixels' rows.
        canvas::composite_glyphs_over(run, colour, alpha, out.data(), width,
                                      clip_values ? canvas::ClipRows{clip, {0, 0, int32_t(width), cover.y1}}
                                                  : canvas::ClipRows{});
        size_t wrong = 0;
        for (size_t i = 0; i < out.size(); ++i) {
          const float k = alpha * cover.values[i];
          const float* c = clip_values ? clip_values + i : nullptr;
          const uint32_t want = k > 0 ? canvas::composite_premul({}, colour, k, pixels[i], c) : pixels[i];
          if (out[i] != want && wrong++ < 5)
            ADD_FAILURE() << std::hex << pixels[i] << " under " << k << " clip " << (c ? *c : 1) << ": " << out[i]
                          << " not " << want;
        }
        EXPECT_EQ(wrong, 0u) << colour.a << " at " << alpha << (clip_values ? " clipped" : "");
      }
}

// Solid text drawn source-over inside a clip goes from the glyph masks
// through the clip's values: every pixel must be what the general
// compositor makes of the run's whole mask under the clip. Seeded strings,
// fonts, sizes, colours and fractional positions, over noise, inside clips
// on pixel edges and off them, curved, nested, hiding all and showing all.
TEST(CanvasText, ClippedTextCompositesAsTheWholeMaskDoes) {
  DEJAVU_OR_SKIP();
  constexpr uint32_t W = 131, H = 67;
  uint32_t seed = 777;
  auto next = [&](uint32_t n) { return ((seed = seed * 1664525u + 1013904223u) >> 8 & 0xFFFF) % n; };
  auto unit = [&] { return double(next(10001)) / 10000; };
  const char* families[] = {"'DejaVu Sans'", "'DejaVu Serif'", "'DejaVu Sans Mono'"};
  const char* styles[] = {"", "bold ", "italic "};
  const std::string chars = "AVWTaefgjkmoqy0123456789.,%- ";
  enum Clip { kAligned, kFraction, kCurved, kNested, kHidesAll, kShowsAll };
  size_t drawn = 0, clipped_partly = 0;
  for (int trial = 0; trial < 90; ++trial) {
    const Clip kind = Clip(trial % 6);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " clip " << int(kind));
    Canvas cv(W, H);
    for (uint32_t& p : cv.written_pixels()) {
      const uint32_t a = next(256), v = next(256);
      p = next(4) ? a << 24 | v * a / 255 << 16 | (255 - v) * a / 255 << 8 | (v * 3 % 256) * a / 255 : 0;
    }
    cv.begin_path();
    if (kind == kAligned) cv.path().rect(next(40), next(20), 30 + next(90), 20 + next(40), {});
    if (kind == kFraction || kind == kNested)
      cv.path().rect(next(400) / 10.0, next(200) / 10.0, 30 + next(900) / 10.0, 20 + next(400) / 10.0, {});
    if (kind == kCurved) cv.path().ellipse(65, 33, 20 + next(50), 10 + next(25), unit(), 0, 6.3, false, {});
    if (kind == kHidesAll) cv.path().rect(10, 10, 0.5, 0, {});
    if (kind == kShowsAll) cv.path().rect(-5, -5, W + 10, H + 10, {});
    cv.clip(canvas::FillRule::NonZero);
    if (kind == kNested) {
      cv.begin_path(), cv.path().ellipse(60, 30, 45, 25, 0, 0, 6.3, false, {});
      cv.clip(canvas::FillRule::NonZero);
    }
    const std::string font = std::string(styles[next(3)]) + std::to_string(7 + next(26)) +
                             (next(3) ? "" : ".5") + "px " + families[next(3)];
    ASSERT_TRUE(cv.set_font(font)) << font;
    cv.set_fill_paint(canvas::Paint{{float(unit()), float(unit()), float(unit()), next(2) ? 1 : float(unit())}, {}, {}});
    ASSERT_TRUE(cv.set_global_alpha(next(3) ? 1 : 0.2 + unit() * 0.8));
    std::string text;
    for (uint32_t n = 3 + next(12); n > 0; --n) text += chars[next(uint32_t(chars.size()))];
    const double x = -10 + unit() * 100, y = 2 + unit() * 70;
    SCOPED_TRACE(font + " \"" + text + "\" at " + std::to_string(x) + ", " + std::to_string(y));
    const image::Pixels before = cv.pixels();
    const canvas::ClipMask& clip = *cv.state().clip.get();
    // Rectangles on pixel edges leave every value within their bounds 1,
    // and the text is drawn as without the clip there.
    EXPECT_EQ(clip.whole_within, kind == kAligned || kind == kShowsAll);
    auto placed = canvas::place_text(cv.state(), text, x, y, std::nullopt);
    ASSERT_TRUE(placed);
    const canvas::IRect box{std::max(0, clip.bounds.x0), std::max(0, clip.bounds.y0),
                            std::min(int32_t(W), clip.bounds.x1), std::min(int32_t(H), clip.bounds.y1)};
    const canvas::GlyphMasks* run = canvas::place_glyph_masks(placed->run->glyphs, cv.state().font.size, placed->t,
                                                              placed->sx, placed->oblique, box);
    ASSERT_TRUE(run);
    const canvas::Mask mask = canvas::glyph_run_mask(*run);
    const canvas::Premul colour = canvas::resolve_paint(cv.state().fill, cv.state().matrix, true)->solid;
    cv.fill_text(text, x, y, std::nullopt);
    size_t wrong = 0, changed = 0;
    for (uint32_t py = 0; py < H; ++py)
      for (uint32_t px = 0; px < W; ++px) {
        const size_t i = size_t(py) * W + px;
        const float k = float(cv.state().global_alpha) * (mask.empty() ? 0 : mask.at(int32_t(px), int32_t(py)));
        const float shown = clip.value(int32_t(px), int32_t(py));
        const float* c = clip.values.empty() ? nullptr : &shown;
        const uint32_t want =
            k > 0 && c ? canvas::composite_premul({}, colour, k, before[i], c) : before[i];
        changed += cv.pixels()[i] != before[i];
        clipped_partly += k > 0 && c && *c > 0 && *c < 1;
        if (cv.pixels()[i] != want && wrong++ < 5)
          ADD_FAILURE() << "pixel " << px << ", " << py << ": " << std::hex << cv.pixels()[i] << " not " << want;
      }
    EXPECT_EQ(wrong, 0u);
    if (kind == kHidesAll) {
      EXPECT_EQ(changed, 0u);
    }
    drawn += changed > 0;
  }
  EXPECT_GT(drawn, 50u);
  EXPECT_GT(clipped_partly, 200u);
}

}  // namespace
