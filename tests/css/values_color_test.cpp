// Colour parsing: the css-parsing-tests colour suites and the newer colour functions.
#include <cmath>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "css/color.h"
#include "css/component_value.h"
#include "support/testdata.h"

namespace {

// Takes a whole CSS text and hands the colour parser its single component value. Whitespace around
// the value is dropped first, and any other count gives nullopt before the colour parser runs, so
// an empty text or "red blue" is reported the same way as an unknown colour.
std::optional<css::ColorValue> color_of(const std::string& text) {
  css::ComponentValues values = css::parse_component_values(text);
  auto refs = css::non_whitespace(values);
  if (refs.size() != 1) return std::nullopt;
  return css::parse_color(*refs[0], 0);
}

// Clamping before scaling keeps the result within 0..255, so the narrowing cast cannot wrap.
// lround takes halves away from zero: 0.5 gives 127.5 and then 128.
uint8_t unit_byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Allows one step per channel, since the suite's fractions and the parser may round differently.
// The subtraction is done in int, so 0 against 1 is -1 and not a wrapped 255.
bool near(uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= 1; }

// Judges one case: null, "currentColor" or [r, g, b, a]; `bytes` says whether
// the channels are 0..255 (the keyword file) or 0..1.
bool judge(const std::optional<css::ColorValue>& got, const nlohmann::json& expected, bool bytes,
           std::string& detail) {
  // A null expectation means the text has to be rejected. Returning here also keeps null from
  // being indexed as an array further down.
  if (expected.is_null()) {
    if (got) detail = "accepted";
    return !got;
  }
  // Has to precede the branches below, which all dereference got.
  if (!got) {
    detail = "rejected";
    return false;
  }
  // Any string expectation is read as currentColor without comparing its text. This return and the
  // next one leave detail empty when they fail.
  if (expected.is_string()) return got->kind == css::ColorValue::CurrentColor;
  if (got->kind != css::ColorValue::Literal) return false;
  const css::Color& c = got->color;
  uint8_t want[4];
  // Only the three colour channels depend on bytes. The keyword file's numbers are clamped and
  // truncated, the others go through unit_byte, so 0.5 becomes 128.
  for (int i = 0; i < 3; ++i) {
    double v = expected[i].get<double>();
    want[i] = bytes ? uint8_t(std::clamp(v, 0.0, 255.0)) : unit_byte(v);
  }
  // Alpha stays outside the loop because it is a 0..1 fraction in both kinds of file.
  want[3] = unit_byte(expected[3].get<double>());
  // Filled in whether or not the case passes; the caller hands it to the tally together with the
  // verdict.
  detail = "got " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
           "," + std::to_string(c.a);
  return near(c.r, want[0]) && near(c.g, want[1]) && near(c.b, want[2]) && near(c.a, want[3]);
}

// Reads a flat JSON array in which each input string is followed by its expected value. The ASSERT
// leaves only this function, so the calling test goes on to its next file. A file that can't be
// read makes the JSON parser throw on empty input.
void run_suite(const std::filesystem::path& file, bool bytes, testsupport::Tally& tally) {
  std::ifstream in(file);
  nlohmann::json cases = nlohmann::json::parse(in);
  ASSERT_TRUE(cases.is_array());
  // Written as i + 1 < size so that an empty array doesn't underflow and an odd entry at the end
  // is never read as a pair.
  for (size_t i = 0; i + 1 < cases.size(); i += 2) {
    std::string input = cases[i].get<std::string>();
    std::string detail;
    bool ok = judge(color_of(input), cases[i + 1], bytes, detail);
    // The file name is part of the key, so the same input in two files stays two separate cases.
    tally.record(file.filename().string() + ":" + input, ok, detail);
  }
}

// One tally, loaded with the list of expected differences, runs through all three files, and the
// failure count is checked once at the end.
TEST(ColorSuite, Color3Files) {
  LARKSPAN_SUITE_DIR(dir, "css-parsing-tests");
  testsupport::Tally tally(
      "css-parsing-tests color3",
      testsupport::load_expected_differences(
          testsupport::source_path("tests/css/color3_expected_differences.txt")));
  run_suite(dir / "color3.json", false, tally);
  run_suite(dir / "color3_hsl.json", false, tally);
  // This file writes channels as 0..255. Read as fractions, 128 would clamp to 1.0 and be compared
  // as 255.
  run_suite(dir / "color3_keywords.json", true, tally);
  EXPECT_EQ(tally.failed(), 0u);
}

// One row of the table below. rgba is compared only when valid is true, so the rejected rows
// simply hold 0.
struct ColorCase {
  const char* input;
  bool valid;
  uint32_t rgba;  // 0xRRGGBBAA
};

class ColorTable : public ::testing::TestWithParam<ColorCase> {};

// Unlike judge, this compares all four bytes exactly. A row that expects rejection stops after the
// has_value check, before anything dereferences the empty result.
TEST_P(ColorTable, Parses) {
  const ColorCase& c = GetParam();
  auto got = color_of(c.input);
  ASSERT_EQ(got.has_value(), c.valid) << c.input;
  if (!c.valid) return;
  ASSERT_EQ(got->kind, css::ColorValue::Literal) << c.input;
  // Red is widened before its shift because a byte promotes to int, and 255 << 24 doesn't fit a
  // signed int. The smaller shifts do fit.
  uint32_t rgba = (uint32_t(got->color.r) << 24) | (got->color.g << 16) | (got->color.b << 8) |
                  got->color.a;
  EXPECT_EQ(rgba, c.rgba) << c.input << " gave " << std::hex << rgba;
}

// Some rows follow from arithmetic. Red 30% with blue 30% adds up to 60%, so each weighs half
// (0x80) and alpha becomes 0.6 * 255 = 153 = 0x99. In hwb(0 60% 60%) the two shares exceed 100%
// and scale to 60/120, a mid grey. The last two rows pin the nesting limit of light-dark: eight
// levels parse and nine are rejected. A currentcolor inside light-dark comes out as literal opaque
// black, not as the CurrentColor kind.
INSTANTIATE_TEST_SUITE_P(
    Functions, ColorTable,
    ::testing::Values(
        ColorCase{"TRANSPARENT", true, 0x00000000}, ColorCase{"Red", true, 0xff0000ff},
        ColorCase{"ButtonFace", true, 0xefefefff}, ColorCase{"#abc", true, 0xaabbccff},
        ColorCase{"#abcd", true, 0xaabbccdd}, ColorCase{"#12345", false, 0},
        ColorCase{"#1234567", false, 0}, ColorCase{"#ggg", false, 0},
        ColorCase{"rgb(255 0 0 / 50%)", true, 0xff000080},
        ColorCase{"rgba(255, 0, 0)", true, 0xff0000ff},
        ColorCase{"rgb(255, 0, 0, 0.5)", true, 0xff000080},
        ColorCase{"rgb(255 0 0 0.5)", false, 0}, ColorCase{"rgb(255, 0 0)", false, 0},
        ColorCase{"rgb(50% 0 none)", true, 0x800000ff},
        ColorCase{"rgb(300 -5 0)", true, 0xff0000ff},
        ColorCase{"rgb(calc(100 + 20) 0 0)", true, 0x780000ff},
        ColorCase{"hsl(120deg 100% 50%)", true, 0x00ff00ff},
        ColorCase{"hsl(120 100 50)", true, 0x00ff00ff},
        ColorCase{"hsl(0.5turn 100% 50%)", true, 0x00ffffff},
        ColorCase{"hwb(0 60% 60%)", true, 0x808080ff},
        ColorCase{"hwb(120 0% 0%)", true, 0x00ff00ff},
        ColorCase{"color(display-p3 1 0 0)", true, 0xff0000ff},
        ColorCase{"color(srgb-linear 0.5 0.5 0.5)", true, 0xbcbcbcff},
        ColorCase{"color(srgb 50% 0 1 / 0.5)", true, 0x8000ff80},
        ColorCase{"color-mix(in srgb, red, blue)", true, 0x800080ff},
        ColorCase{"color-mix(in srgb, red 30%, blue 30%)", true, 0x80008099},
        ColorCase{"color-mix(in srgb, red 0%, blue 0%)", false, 0},
        ColorCase{"color-mix(in srgb, black, white)", true, 0x808080ff},
        ColorCase{"color-mix(in oklab, black, white)", true, 0x636363ff},
        ColorCase{"color-mix(in hsl, black, white)", true, 0x808080ff},
        ColorCase{"color-mix(srgb, red, blue)", false, 0},
        // Each space converted to sRGB (bytes as Chromium paints them, or
        // within one step of them where its rounding differs).
        ColorCase{"color(display-p3 0.5 0.2 0.1)", true, 0x8a2c0dff},
        ColorCase{"color(xyz 0.5 0.5 0.5)", true, 0xccb7b4ff},
        ColorCase{"color(a98-rgb 0.3 0.6 0.2)", true, 0x009a22ff},
        ColorCase{"color(prophoto-rgb 0.4 0.4 0.6)", true, 0x6579b0ff},
        ColorCase{"color(rec2020 0.2 0.5 0.7)", true, 0x0091bfff},
        ColorCase{"color(xyz-d50 0.3 0.2 0.1)", true, 0xc65660ff},
        ColorCase{"lab(60 40 -20)", true, 0xc774b5ff},
        ColorCase{"color(bogus 1 0 0)", false, 0},
        // Mixes in their own spaces, hues the shorter way round.
        ColorCase{"color-mix(in lch, red, blue)", true, 0xf50086ff},
        ColorCase{"color-mix(in hsl, red, blue)", true, 0xff00ffff},
        ColorCase{"color-mix(in oklch, red, blue)", true, 0xba00c2ff},
        ColorCase{"color-mix(in lab, red, blue)", true, 0xc10088ff},
        ColorCase{"color-mix(in srgb-linear, red, blue)", true, 0xbc00bcff},
        ColorCase{"color-mix(in bogus, red, blue)", false, 0},
        ColorCase{"color-mix(in srgb longer hue, red, blue)", false, 0},
        ColorCase{"color-mix(in srgb, red -10%, blue)", false, 0},
        ColorCase{"lab(50 0 0)", true, 0x777777ff}, ColorCase{"oklab(0.5 0 0)", true, 0x636363ff},
        ColorCase{"oklch(1 0 0)", true, 0xffffffff}, ColorCase{"lch(50% 0 0)", true, 0x777777ff},
        ColorCase{"light-dark(red, blue)", true, 0xff0000ff},
        ColorCase{"light-dark(currentcolor, blue)", true, 0x000000ff},
        ColorCase{"light-dark(red)", false, 0}, ColorCase{"rgb(from red r g b)", false, 0},
        ColorCase{"lab(from red l a b)", false, 0}, ColorCase{"foo(1 2 3)", false, 0},
        ColorCase{"light-dark(light-dark(light-dark(light-dark(light-dark(light-dark("
                  "light-dark(light-dark(red, red), red), red), red), red), red), red), red)",
                  true, 0xff0000ff},
        ColorCase{"light-dark(light-dark(light-dark(light-dark(light-dark(light-dark("
                  "light-dark(light-dark(light-dark(red, red), red), red), red), red), red), "
                  "red), red), red)",
                  false, 0}));

TEST(Color, CurrentColorKeepsItsKind) {
  auto c = color_of("CurrentColor");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, css::ColorValue::CurrentColor);
}

TEST(Color, FromUnitFloatsRoundsHalfAwayAndClamps) {
  // Scaled to bytes, 0.5 is 127.5 and rounds to 128, while -1 and 2 clamp to 0 and 255. NaN has no
  // order for a clamp to use, so its result of 0 is pinned here as well.
  EXPECT_EQ(css::Color::from_unit_floats(0.5f, -1.0f, 2.0f, NAN), (css::Color{128, 0, 255, 0}));
}

// Every space converts to sRGB and back to the colour it started from.
TEST(Color, SpacesRoundTrip) {
  const uint8_t spaces[] = {css::kSrgbLinear, css::kDisplayP3, css::kA98Rgb, css::kProphotoRgb, css::kRec2020,
                            css::kXyzD50,     css::kXyzD65,    css::kLab,    css::kLch,         css::kOklab,
                            css::kOklch,      css::kHsl,       css::kHwb};
  // All three have some chroma, so the polar spaces have a hue to carry back; the grey is checked
  // on its own below. The second is half transparent, to see that alpha comes through.
  const css::SpacedColor colours[] = {{css::kSrgb, 0, 1, 0, 0, 1},
                                      {css::kSrgb, 0, 0.05f, 0.8f, 0.4f, 0.5f},
                                      {css::kSrgb, 0, 0.9f, 0.9f, 0.2f, 1}};
  for (const css::SpacedColor& c : colours) {
    for (uint8_t space : spaces) {
      css::SpacedColor back = css::convert_color(css::convert_color(c, space), css::kSrgb);
      // The space is cast to int for the failure message because a uint8_t would be printed as a
      // character.
      EXPECT_NEAR(back.c0, c.c0, 1e-4) << int(space);
      EXPECT_NEAR(back.c1, c.c1, 1e-4) << int(space);
      EXPECT_NEAR(back.c2, c.c2, 1e-4) << int(space);
      // Exact, unlike the channels: a conversion has no reason to change alpha, so no tolerance is
      // given.
      EXPECT_EQ(back.alpha, c.alpha);
    }
  }
  // A grey has no hue in the polar spaces.
  EXPECT_EQ(css::convert_color(css::spaced_from_bytes({128, 128, 128, 255}), css::kOklch).none, 4);
}

}  // namespace
