/*
 * Checks how a canvas holds its pixels and drawing state, from size limits and memory exhaustion
 * to the save stack, transforms, scalar setters, keywords and colour strings. The memory checks
 * run helper functions in child processes: each helper lowers its own address-space limit, draws,
 * and reports through its exit code, 0 for good and 3 for bad. The state checks set values through
 * the canvas and read them back from state(), mostly from tables with a new canvas for each row.
 * The two comparisons of colour parsing take no expected values from a table; they work them out
 * by running the CSS parser on the same text.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <optional>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "css/color.h"
#include "css/component_value.h"
#include "support/allocations.h"

namespace {

using canvas::Canvas;

// Each side is first cut to 16384, then the area is judged: 20000 × 10 becomes 16384 × 10, while
// 16384 × 16384 is too many pixels and gives 0 × 0. The largest pair applies both steps in turn. A
// zero side keeps the other side as asked, so 0 × 50 stays 0 × 50.
TEST(CanvasSurface, SizesAreLimited) {
  struct Case {
    uint32_t w, h, want_w, want_h;
  } cases[] = {
      {20000, 10, 16384, 10}, {16384, 16384, 0, 0}, {8192, 8192, 8192, 8192},
      {0, 50, 0, 50},         {300, 150, 300, 150}, {10, 4294967295u, 10, 16384}, {4294967295u, 4294967295u, 0, 0},
  };
  for (const Case& c : cases) {
    Canvas cv(c.w, c.h);
    EXPECT_EQ(cv.width(), c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(cv.height(), c.want_h) << c.w << "x" << c.h;
    EXPECT_EQ(cv.pixels().size(), size_t(c.want_w) * c.want_h);
    // A canvas emptied by the size limit does not count as a failed allocation; only running out
    // of memory sets that flag.
    EXPECT_FALSE(cv.allocation_failed());
    EXPECT_EQ(cv.version(), 1u);
  }
}

// With too little memory for the pixels the canvas is 0 × 0, says so and draws
// nothing; the process goes on.
void draw_without_memory() {
  // Both the soft and the hard limit drop to 512 MiB for the whole process, so this may only run
  // in a child that is about to exit.
  rlimit lim{uint64_t(512) << 20, uint64_t(512) << 20};
  setrlimit(RLIMIT_AS, &lim);
  // This first canvas is never looked at, but it must stay alive to hold its memory. Two of them
  // need 512 MiB, the entire limit, and the process has other mappings too, so the second cannot
  // fit.
  Canvas cv(8192, 8192);  // 256 MiB of pixels, twice: too much
  Canvas again(8192, 8192);
  bool ok = again.allocation_failed() && again.width() == 0 && again.height() == 0;
  // Every drawing call here works on a 0 × 0 canvas and has only to return; a crash would end the
  // child with something other than code 0.
  again.fill_rect(0, 0, 10, 10);
  again.path().rect(0, 0, 5, 5, again.state().matrix);
  again.fill(canvas::FillRule::NonZero);
  again.clip(canvas::FillRule::NonZero);
  // A later resize that fits must clear the failure flag and leave a usable canvas.
  again.resize(100, 100);
  ok = ok && !again.allocation_failed() && again.width() == 100;
  // EXPECT_EXIT needs the statement to end the process; returning from here would fail the test.
  std::exit(ok ? 0 : 3);
}

TEST(CanvasSurface, FailedAllocationGivesAnEmptyCanvas) {
  EXPECT_EXIT(draw_without_memory(), ::testing::ExitedWithCode(0), "");
}

using testsupport::address_space;

// Room for the pixels but not for the clip: the clip then hides everything
// instead of ending the process.
void clip_without_memory() {
  Canvas cv(8192, 4096);  // 128 MiB of pixels; a clip over them all needs as much again
  // Pixel 0 turns opaque black while memory is still plentiful. It is the marker that shows later
  // whether anything touched the canvas.
  cv.fill_rect(0, 0, 1, 1);
  // Measured after the pixels are allocated, so the 64 MiB is room on top of them: too little for
  // a clip of about 128 MiB.
  uint64_t limit = address_space() + (uint64_t(64) << 20);
  rlimit lim{limit, limit};
  setrlimit(RLIMIT_AS, &lim);
  cv.path().rect(0, 0, 8192, 4096, cv.state().matrix);
  cv.clip(canvas::FillRule::NonZero);
  // Clipping again starts from a clip that already failed, and must neither crash nor open the
  // canvas up again.
  cv.clip(canvas::FillRule::NonZero);
  cv.set_fill_color("red");
  cv.fill_rect(0, 0, 10, 10);
  // With "copy" a fill also clears what lies outside its shape, so this checks that the hidden
  // area is protected from erasing as well as from painting.
  cv.set_composite("copy");
  cv.fill_rect(0, 0, 10, 10);
  // Black at pixel 0 means neither red fill landed and nothing was cleared; zero at pixel 1 means
  // nothing was drawn beside it.
  std::exit(cv.pixels()[0] == 0xff000000u && cv.pixels()[1] == 0 ? 0 : 3);
}

TEST(CanvasSurface, FailedClipAllocationHidesDrawing) {
  EXPECT_EXIT(clip_without_memory(), ::testing::ExitedWithCode(0), "");
}

// A widely blurred shadow of a canvas-sized shape needs a mask larger than the
// shape's own: it is drawn where there is room for that one mask, and where
// there is not the shape is drawn without it; the process goes on either way.
void shadow_without_memory(uint64_t room, bool shadow_shows) {
  Canvas cv(8192, 4096);  // 128 MiB of pixels; the shadow mask needs about as much
  cv.fill_rect(0, 0, 1, 1);
  uint64_t limit = address_space() + room;
  rlimit lim{limit, limit};
  setrlimit(RLIMIT_AS, &lim);
  cv.set_fill_color("red");
  cv.set_shadow_color("blue");
  cv.set_shadow_blur(200);
  cv.set_shadow_offset_x(100), cv.set_shadow_offset_y(50);
  // The shape ends at x = 8000 and the offset moves its shadow's unblurred edge to 8100. That
  // leaves a strip right of the shape where only shadow can show.
  cv.fill_rect(0, 0, 8000, 4000);
  // The second probe, at (8001, 2000), lies in that strip, 99 pixels inside the shadow's unblurred
  // edge, so the blur still leaves it more than half covered.
  const uint32_t shape = cv.pixels()[size_t(10) * 8192 + 10], shadow = cv.pixels()[size_t(2000) * 8192 + 8001];
  // The red shape must be there in both cases. Only the shadow probe differs: mostly opaque blue
  // when the mask fitted, wholly untouched when it did not.
  const bool ok = shape == 0xffff0000u && (shadow_shows ? (shadow >> 24) > 128 && (shadow & 0xff) > 128 : shadow == 0);
  std::exit(ok ? 0 : 3);
}

TEST(CanvasSurface, ShadowWithoutMemoryDrawsTheShapeAlone) {
  // The room is measured from the address space the child starts with, which
  // must not hold what earlier tests' threads left (their malloc arenas).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(shadow_without_memory(uint64_t(200) << 20, true), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(shadow_without_memory(uint64_t(145) << 20, false), ::testing::ExitedWithCode(0), "");
}

TEST(CanvasSurface, ResizeClearsPixelsAndState) {
  Canvas cv(4, 4);
  cv.fill_rect(0, 0, 4, 4);
  cv.set_global_alpha(0.5);
  cv.save();
  cv.path().move_to(1, 1, cv.state().matrix);
  // Taken after the drawing, so that only the resize can account for the higher version. The size
  // stays 4 × 4 on purpose: even a resize to the same size must clear everything.
  uint64_t before = cv.version();
  cv.resize(4, 4);
  EXPECT_EQ(cv.pixels(), std::vector<uint32_t>(16, 0u));
  EXPECT_EQ(cv.state().global_alpha, 1.0);
  EXPECT_EQ(cv.saved_count(), 0u);
  EXPECT_TRUE(cv.path().commands.empty());
  EXPECT_GT(cv.version(), before);
}

TEST(CanvasState, SaveStackIsBoundedAndRestoresInOrder) {
  Canvas cv(1, 1);
  cv.set_line_width(7);
  // Save number i stores the width set one turn earlier, 99 + i, except the first, which stores 7.
  // After 4096 saves the stack is full; further saves are ignored while the width goes on
  // changing.
  for (int i = 0; i < 5000; ++i) {
    cv.save();
    cv.set_line_width(100 + i);
  }
  EXPECT_EQ(cv.saved_count(), 4096u);
  cv.restore();
  // The last save to fit was at i = 4095 and stored the width from i = 4094, hence 4194, not the
  // 5099 current before the restore.
  EXPECT_EQ(cv.state().line_width, 100 + 4094);  // the state saved last
  for (int i = 0; i < 5000; ++i) cv.restore();
  EXPECT_EQ(cv.saved_count(), 0u);
  EXPECT_EQ(cv.state().line_width, 7);
  cv.restore();  // empty stack: nothing changes
  EXPECT_EQ(cv.state().line_width, 7);
}

TEST(CanvasState, SavedStatesShareTheClipAndKeepTheirOwn) {
  Canvas cv(4, 4);
  cv.path().rect(0, 0, 2, 2, cv.state().matrix);
  cv.clip(canvas::FillRule::NonZero);
  cv.save();
  // One owner is the current state and the other the saved one: save() shares the clip rather than
  // copying its coverage.
  EXPECT_EQ(cv.state().clip.use_count(), 2u);
  // Without this the first rectangle would stay in the path, and the second clip would still cover
  // pixel (0, 0).
  cv.begin_path();
  cv.path().rect(1, 1, 2, 2, cv.state().matrix);
  cv.clip(canvas::FillRule::NonZero);
  EXPECT_EQ(cv.state().clip->value(0, 0), 0.0f);
  cv.restore();
  // The narrower clip must have been built as a new object. Had the shared one been changed in
  // place, the saved state would read 0 here too.
  EXPECT_EQ(cv.state().clip->value(0, 0), 1.0f);
}

TEST(CanvasState, TransformsIgnoreNonFiniteArguments) {
  Canvas cv(1, 1);
  cv.set_transform(2, 0, 0, 3, 4, 5);
  // A copy, not a reference, since the calls below act on the matrix it is compared with.
  const canvas::Matrix m = cv.state().matrix;
  cv.set_transform(1, 0, 0, 1, NAN, 0);
  cv.translate(INFINITY, 0);
  cv.scale(1, NAN);
  cv.rotate(INFINITY);
  cv.transform(1, 0, 0, 1, 0, -INFINITY);
  EXPECT_EQ(cv.state().matrix, m);
  // Translation goes through the existing scale: 2 × 1 + 4 = 6 and 3 × 1 + 5 = 8. The scale after
  // it multiplies only the axes, 2 × 2 = 4 and 3 × 0.5 = 1.5, and leaves the offset alone.
  cv.translate(1, 1);
  EXPECT_EQ(cv.state().matrix, (canvas::Matrix{2, 0, 0, 3, 6, 8}));
  cv.scale(2, 0.5);
  EXPECT_EQ(cv.state().matrix, (canvas::Matrix{4, 0, 0, 1.5, 6, 8}));
  cv.reset_transform();
  cv.rotate(M_PI / 2);
  canvas::Point p = cv.state().matrix.map(1, 0);
  // The cosine of a rounded π/2 is tiny but not zero, so this cannot be an exact comparison.
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
  cv.reset_transform();
  EXPECT_EQ(cv.state().matrix, canvas::Matrix{});
}

TEST(CanvasState, ScalarSettersRefuseOutOfRangeValues) {
  // Pairs each setter with the field it writes, through member pointers, so one loop serves them
  // all. A refused value must return false and leave the field at its default. NaN may only appear
  // in refused rows, since it never equals itself.
  struct Case {
    const char* name;
    bool (Canvas::*set)(double);
    double canvas::DrawState::*field;
    double value;
    bool taken;
  } cases[] = {
      {"alpha 1.5", &Canvas::set_global_alpha, &canvas::DrawState::global_alpha, 1.5, false},
      {"alpha -0.1", &Canvas::set_global_alpha, &canvas::DrawState::global_alpha, -0.1, false},
      {"alpha NaN", &Canvas::set_global_alpha, &canvas::DrawState::global_alpha, NAN, false},
      {"alpha 0", &Canvas::set_global_alpha, &canvas::DrawState::global_alpha, 0, true},
      {"width 0", &Canvas::set_line_width, &canvas::DrawState::line_width, 0, false},
      {"width -1", &Canvas::set_line_width, &canvas::DrawState::line_width, -1, false},
      {"width inf", &Canvas::set_line_width, &canvas::DrawState::line_width, INFINITY, false},
      {"width 3", &Canvas::set_line_width, &canvas::DrawState::line_width, 3, true},
      {"miter 0", &Canvas::set_miter_limit, &canvas::DrawState::miter_limit, 0, false},
      {"blur 0", &Canvas::set_shadow_blur, &canvas::DrawState::shadow_blur, 0, true},
      {"blur -0", &Canvas::set_shadow_blur, &canvas::DrawState::shadow_blur, -0.0, true},
      {"blur -1", &Canvas::set_shadow_blur, &canvas::DrawState::shadow_blur, -1, false},
      {"offset x -5", &Canvas::set_shadow_offset_x, &canvas::DrawState::shadow_offset_x, -5, true},
      {"offset y NaN", &Canvas::set_shadow_offset_y, &canvas::DrawState::shadow_offset_y, NAN, false},
      {"dash offset -2", &Canvas::set_line_dash_offset, &canvas::DrawState::line_dash_offset, -2, true},
  };
  for (const Case& c : cases) {
    Canvas cv(1, 1);
    double before = cv.state().*c.field;
    EXPECT_EQ((cv.*c.set)(c.value), c.taken) << c.name;
    if (c.taken)
      EXPECT_EQ(cv.state().*c.field, c.value) << c.name;
    else
      EXPECT_EQ(cv.state().*c.field, before) << c.name;
  }
  Canvas cv(1, 1);
  cv.set_image_smoothing(0);
  EXPECT_FALSE(cv.state().image_smoothing);
  // NaN is not zero and so counts as true, where the numeric setters tested above refuse it.
  cv.set_image_smoothing(NAN);
  EXPECT_TRUE(cv.state().image_smoothing);
}

TEST(CanvasState, ColourStringsParseAndReadBack) {
  // In the rows, a literal is split before "blue" because a hex escape would otherwise swallow the
  // b as another digit.
  struct Case {
    const char* text;
    const char* read_back;  // null: refused
  } cases[] = {
      {"  red  ", "#ff0000"},
      {"\xC2\xA0#00ff80\t", "#00ff80"},
      {"\r\xE3\x80\x80" "blue\xE2\x80\x83\x0c", "#0000ff"},
      {"red\xC2", nullptr},
      {"red blue", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"currentcolor", "#000000"},
      {"rgba(255, 0, 0, 0.5)", "rgba(255, 0, 0, 0.5)"},
      {"transparent", "rgba(0, 0, 0, 0)"},
      {"rgba(10, 20, 30, 0.25)", "rgba(10, 20, 30, 0.25)"},
      {"#ffffff01", "rgba(255, 255, 255, 0.004)"},
      {"hsl(120, 100%, 50%)", "#00ff00"},
      {"notacolour", nullptr},
      {"rgb(1, 2, 3", "#010203"},
  };
  for (const Case& c : cases) {
    Canvas cv(1, 1);
    // A known colour goes in first, so a refused string can be seen to leave the old fill in
    // place.
    cv.set_fill_color("#123456");
    bool ok = cv.set_fill_color(c.text);
    EXPECT_EQ(ok, c.read_back != nullptr) << c.text;
    EXPECT_EQ(canvas::serialize_color(cv.state().fill.color), c.read_back ? c.read_back : "#123456")
        << c.text;
  }
  // 64/255 is 0.25098, and two places are enough because 0.25 × 255 = 63.75 rounds back to 64.
  // Alpha 1/255 in the table needs three: 0.004 × 255 = 1.02.
  EXPECT_EQ(canvas::serialize_color({1, 0, 0, 64 / 255.0f}), "rgba(255, 0, 0, 0.25)");
  // Channels outside 0 to 1 are clamped when written, so 2 gives ff and -1 gives 00; 0.5 × 255 =
  // 127.5 rounds up to 128, or 80 in hex.
  EXPECT_EQ(canvas::serialize_color({2, -1, 0.5f, 1}), "#ff0080");
}

// Colour strings of the forms read without the full CSS parse, and their
// near misses, give what the full parse of the same text gives.
TEST(CanvasState, ColourShortcutsAgreeWithTheFullParse) {
  std::vector<std::string> texts = {
      "#abc", "#ABCD", "#a1b2c3", "#A1B2C3D4", "#abcde", "#abcdefghi", "#", "Red", "REBECCAPURPLE", "ButtonText",
      "TRANSPARENT", "currentColor", "nosuchcolour", "rgb(1,2,3)", "rgba(1, 2, 3)", "rgb(1,2,3,0.5)",
      "rgba( 255 , 0 , 0 , 0.5 )", "rgba(1,2,3,1.5)", "rgba(1,2,3,0)", "rgb(300, 255.5, 254.5)",
      "rgb(0.5, 1.5, 2.5)", "rgba(0,0,0,.5)", "rgba(0,0,0,0.)", "rgb(-1, 2, 3)", "rgb(1 2 3)", "rgb(1,2)",
      "rgb(1,2,3,4,5)", "rgb(1,2,3))", "rgb(1,2,3)x", "rgb(1,,2,3)", "rgb(1, 2, 3", "RGB(1,2,3)",
      "rgb(1e2, 2, 3)", "rgb(10%, 20%, 30%)", "rgba(1,2,3,0.333333333333333333333333333333333)",
      "rgb(00000000000000000000000000000000001, 2, 3)"};
  // Colour keywords from both ends and the middle of the list, system
  // colours and near misses, each in seeded mixes of case.
  const std::string words[] = {"aliceblue", "antiquewhite", "black", "gray", "grey", "darkslategrey", "lightgoldenrodyellow",
                               "mediumaquamarine", "rebeccapurple", "steelblue", "white", "yellow", "yellowgreen",
                               "canvas", "buttonface", "linktext", "steelblu", "steelbluee", "aliceblu", "zzz", "a"};
  // The fixed seed makes every run test the same spellings. The top bit of each step decides a
  // letter's case, as the low bits of such a generator repeat after a few steps.
  uint32_t s = 9;
  for (const std::string& word : words)
    for (int k = 0; k < 4; ++k) {
      std::string mixed = word;
      for (char& c : mixed)
        if ((s = s * 1103515245 + 12345) >> 31) c = char(std::toupper(static_cast<unsigned char>(c)));
      texts.push_back(mixed);
    }
  // Blue runs up to 299, so values above 255 are covered too.
  for (int i = 0; i < 600; ++i) {
    const int a = (i * 37) % 1000;
    texts.push_back("rgba(" + std::to_string(i % 256) + "," + std::to_string((i * 3) % 256) + "," +
                    std::to_string((i * 7) % 300) + "," + std::to_string(a / 1000) + "." + std::to_string(a % 1000) +
                    ")");
  }
  // Channels just below the middle between two bytes, in 14 to 17 digits,
  // and alphas of 14 to 17 places: numbers up to 15 digits and longer ones.
  for (int k = 0; k < 255; ++k) {
    const std::string whole = std::to_string(k);
    for (size_t digits = 14; digits <= 17; ++digits) {
      // Pads with nines to the wanted number of digits in all: for k = 7 and 14 digits, "7.4" and
      // twelve nines. The value must round down to 7, though a reader that loses precision could
      // see 7.5 and give 8.
      const std::string channel = whole + ".4" + std::string(digits - whole.size() - 1, '9');
      char alpha[64];
      // These alphas sit at the middle between two byte values, 7.5/255 for k = 7, where the last
      // digits decide which way the rounding goes.
      std::snprintf(alpha, sizeof alpha, "%.*f", int(digits), (k + 0.5) / 255);
      texts.push_back("rgba(" + channel + ",0,0," + alpha + ")");
    }
  }
  for (const std::string& text : texts) {
    const canvas::Color current{0.1f, 0.2f, 0.3f, 0.4f};
    std::optional<canvas::Color> want;
    css::ComponentValues values = css::parse_component_values(text);
    // Points into values, which must therefore outlive it. A colour has to be exactly one
    // component besides whitespace, so "rgb(1,2,3)x" counts two and want stays empty.
    const css::ComponentValue* only = nullptr;
    size_t count = 0;
    for (const css::ComponentValue& v : values)
      if (!v.is_whitespace()) ++count, only = &v;
    if (count == 1) {
      if (auto parsed = css::parse_color(*only)) {
        const css::Color c = parsed->color;
        want = parsed->kind == css::ColorValue::CurrentColor
                   ? current
                   : canvas::Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
      }
    }
    // Two empty optionals compare equal, so texts that both parsers refuse pass as well.
    EXPECT_EQ(canvas::parse_color(text, current), want) << text;
  }
}

TEST(CanvasState, KeywordStatesMatchExactly) {
  Canvas cv(1, 1);
  EXPECT_FALSE(cv.set_composite("Multiply"));
  EXPECT_EQ(cv.state().composite.name(), "source-over");
  EXPECT_TRUE(cv.set_composite("multiply"));
  EXPECT_EQ(cv.state().composite.name(), "multiply");
  EXPECT_EQ((canvas::CompositeOp{200}).name(), "luminosity");
  const char* ops[] = {"source-over", "xor", "copy", "destination-atop", "luminosity"};
  // The parse result is dereferenced without a check, so only names that parse knows belong in
  // this list.
  for (const char* op : ops) EXPECT_EQ(canvas::CompositeOp::parse(op)->name(), op);

  EXPECT_FALSE(cv.set_line_cap("Round"));
  EXPECT_TRUE(cv.set_line_cap("square"));
  EXPECT_EQ(canvas::keyword_name(cv.state().line_cap), "square");
  EXPECT_TRUE(cv.set_line_join("bevel"));
  EXPECT_TRUE(cv.set_text_align("center"));
  EXPECT_TRUE(cv.set_text_baseline("ideographic"));
  EXPECT_FALSE(cv.set_text_baseline("baseline"));
  EXPECT_TRUE(cv.set_direction("rtl"));
  EXPECT_EQ(canvas::keyword_name(cv.state().line_join), "bevel");
  EXPECT_EQ(canvas::keyword_name(cv.state().text_align), "center");
  EXPECT_EQ(canvas::keyword_name(cv.state().text_baseline), "ideographic");
  EXPECT_EQ(canvas::keyword_name(cv.state().direction), "rtl");
  cv.reset();
  EXPECT_EQ(canvas::keyword_name(cv.state().direction), "inherit");
  EXPECT_EQ(cv.state().font.families, std::vector<std::string>{"sans-serif"});
}

// Colours the CSS parser reads are remembered by their text: many more of
// them than are kept, each set over and over under two element colours, give
// what the CSS parser gives every time.
TEST(CanvasState, RememberedColoursStayTheirOwn) {
  std::vector<std::string> texts = {"light-dark(currentcolor, red)", "color-mix(in srgb, red 40%, blue)",
                                    "hsl(10 20% 30% / 0.5)", "hsl(nonsense)", "rgb(from red r g b)"};
  for (int i = 0; i < 150; ++i)
    texts.push_back("hsl(" + std::to_string(i * 7) + ",70%," + std::to_string(i % 90) + "%)");
  const canvas::Color currents[] = {{0.1f, 0.2f, 0.3f, 0.4f}, {1, 0.5f, 0, 1}};
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string& text = texts[(i * 31 + size_t(round) * 17) % texts.size()];
      // The colour alternates, so a text comes back under the other current colour. An answer that
      // depends on that colour must not be reused for the wrong one.
      const canvas::Color current = currents[(i + size_t(round)) % 2];
      std::optional<canvas::Color> want;
      css::ComponentValues values = css::parse_component_values(text);
      // Taking the first component is enough here because every text is a single function with no
      // space before it.
      if (auto parsed = css::parse_color(values.front())) {
        const css::Color c = parsed->color;
        want = parsed->kind == css::ColorValue::CurrentColor
                   ? current
                   : canvas::Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
      }
      EXPECT_EQ(canvas::parse_color(text, current), want) << text;
    }
}

}  // namespace
