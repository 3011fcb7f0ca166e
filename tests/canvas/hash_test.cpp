// A table of drawing programs, each hashed over every pixel it leaves: the
// hashes were taken from the compositor and scan converter as they were before
// their fast paths, so a fast path that changes any pixel fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/pixels.h"
#include "canvas/text.h"

namespace {

using canvas::Canvas;
using canvas::Color;
using canvas::Gradient;
using canvas::Paint;

// The drawing programs repeat these sizes as plain numbers, such as the fill of 97 by 71 in
// "clips", so a new size needs edits there and new hashes throughout.
constexpr uint32_t kW = 97, kH = 71;

// Folds every pixel byte of the canvas into the hash `h` (64-bit FNV-1a).
void mix(uint64_t& h, const Canvas& cv) {
  for (uint32_t p : cv.pixels()) {
    // Bytes are taken by shifting, lowest first, so 0xAABBCCDD folds in DD, CC, BB, AA whatever
    // the byte order of the host. The product wraps modulo 2^64 by design of the hash.
    for (int shift = 0; shift < 32; shift += 8) h = (h ^ ((p >> shift) & 255)) * 1099511628211ull;
  }
}

Paint colour(float r, float g, float b, float a) { return Paint{{r, g, b, a}, {}, {}}; }

// The callers pass four numbers for Linear, six for Radial and three for Conic. They are copied in
// order with no check of the count, so the list must fit the geometry array.
Paint gradient(Gradient::Kind kind, std::initializer_list<double> geometry) {
  auto g = base::Rc<Gradient>::make();
  g->kind = kind;
  size_t i = 0;
  for (double v : geometry) g->geometry[i++] = v;
  // Only the first stop is opaque. The alpha falls to 0.6 and ends at 0.9, so a gradient fill also
  // blends with what lies beneath it.
  g->stops = {{0, {1, 0, 0, 1}}, {0.4, {0, 0.5, 1, 0.6}}, {1, {0.2, 1, 0.1, 0.9}}};
  Paint p;
  p.gradient = std::move(g);
  return p;
}

// Builds a 7 by 5 image by arithmetic, so the image and pattern programs need no file. The loop
// count of 35 must stay equal to width times height.
std::shared_ptr<image::Image> picture() {
  auto img = std::make_shared<image::Image>();
  img->width = 7, img->height = 5;
  for (uint32_t i = 0; i < 35; ++i) {
    uint32_t a = 120 + (i * 37) % 136;
    // Taking each colour modulo a + 1 keeps it no larger than the alpha, as premultiplied pixels
    // require. For i = 1 the alpha is 157 and the colours are 53, 91 and 17, giving 0x9D355B11.
    img->pixels.push_back(a << 24 | ((i * 53) % (a + 1)) << 16 | ((i * 91) % (a + 1)) << 8 | ((i * 17) % (a + 1)));
  }
  return img;
}

Paint pattern(const char* repetition, bool turned) {
  auto made = canvas::Pattern::make(picture(), repetition);
  EXPECT_TRUE(made);
  // As 0.8² + 0.6² = 1, this is a pure rotation of about 36.9 degrees with a shift, and no
  // scaling. It has to happen before the pattern is moved into the paint.
  if (turned) made->set_transform(0.8, 0.6, -0.6, 0.8, 3.5, 1.25);
  Paint p;
  p.pattern = base::Rc<canvas::Pattern>::make(std::move(*made));
  return p;
}

// A background with partly transparent pixels for the operators to meet.
void background(Canvas& cv) {
  // Replaces the canvas's fill paint, so a program sets its own paint after this call. Transforms,
  // alpha and shadows are likewise set afterwards, to leave the background itself plain.
  cv.set_fill_paint(gradient(Gradient::Linear, {0, 0, 97, 71}));
  cv.fill_rect(0, 0, 60, 71);
  cv.set_fill_paint(colour(0.1f, 0.3f, 0.9f, 0.45f));
  // Spans x from 40.5 to 97.5, past the right edge, and y from 10.25 to 50.25. It overlaps the
  // gradient up to x = 60 and leaves the corners to the right unpainted, so operators meet one
  // layer, two layers and empty pixels.
  cv.fill_rect(40.5, 10.25, 57, 40);
}

// Only builds the path; the caller then fills, strokes or clips it. The matrix is applied as
// points are added, so a transform must be set before the call.
void star(Canvas& cv, double cx, double cy, double r) {
  cv.begin_path();
  for (int i = 0; i < 10; ++i) {
    // Ten vertices, 36 degrees apart, alternate between the outer radius and 0.45 of it. With r =
    // 30 the distances are 30 and 13.5, which makes five points.
    double a = i * std::numbers::pi / 5, d = i % 2 ? r * 0.45 : r;
    i ? cv.path().line_to(cx + d * std::cos(a), cy + d * std::sin(a), cv.state().matrix)
      : cv.path().move_to(cx + d * std::cos(a), cy + d * std::sin(a), cv.state().matrix);
  }
  // Joins the tenth vertex to the first, so a stroke gets a line join there instead of two caps.
  cv.path().close();
}

// Draws with whatever paint, matrix, alpha, shadow and clip the caller has set. It replaces the
// current path and leaves the ellipse in it.
void shapes(Canvas& cv) {
  star(cv, 48.3, 35.7, 30);
  cv.fill(canvas::FillRule::NonZero);
  // Covers x from 5.5 to 36 and y from 3.25 to 24: the left and top edges cut through pixels, the
  // right and bottom ones do not. The next rectangle has all its edges on pixel boundaries.
  cv.fill_rect(5.5, 3.25, 30.5, 20.75);
  cv.fill_rect(60, 50, 30, 15);
  // Without a new path the star would still be there and be filled again together with the
  // ellipse.
  cv.begin_path();
  // The arc stops at 5 radians, short of a full turn, so the fill closes it with a straight chord.
  cv.path().ellipse(30, 50, 20, 12, 0.3, 0, 5, false, cv.state().matrix);
  cv.fill(canvas::FillRule::EvenOdd);
}

// A drawing may fold the pixels in between its steps into the hash too.
struct Program {
  std::string name;
  // The second argument is the running hash, which the caller goes on to fold the final pixels
  // into.
  std::function<void(Canvas&, uint64_t&)> draw;
  uint64_t expected;
};

std::vector<Program> programs() {
  std::vector<Program> out;
  // Wraps a drawing that needs only the canvas, so its hash comes from the final pixels alone.
  auto add = [&](std::string name, std::function<void(Canvas&)> draw, uint64_t expected) {
    out.push_back({std::move(name), [draw = std::move(draw)](Canvas& cv, uint64_t&) { draw(cv); }, expected});
  };
  add("opaque fills", [](Canvas& cv) { cv.set_fill_paint(colour(0.8f, 0.2f, 0.1f, 1)), shapes(cv); },
      0xe2b94d92828581baull);
  add("translucent fills", [](Canvas& cv) { background(cv), cv.set_fill_paint(colour(0.3f, 0.7f, 0.2f, 0.55f)),
                                            shapes(cv); },
      0x31cbbedd118b5412ull);
  add("global alpha and a turned transform", [](Canvas& cv) {
        background(cv);
        // The two axes of this matrix are not at right angles, so the rectangles in shapes() turn
        // into slanted parallelograms.
        cv.set_global_alpha(0.7), cv.transform(0.9, 0.3, -0.2, 1.1, 4, -3);
        cv.set_fill_paint(colour(1, 1, 0, 1)), shapes(cv);
      },
      0x1c6a6e38bc0890ccull);
  add("many small rectangles", [](Canvas& cv) {
        for (int i = 0; i < 400; ++i) {
          cv.set_fill_paint(colour(float(i % 7) / 6, float(i % 5) / 4, float(i % 3) / 2, i % 3 ? 1.0f : 0.5f));
          // Positions move in quarter pixels across and half pixels down, and some rectangles
          // leave the canvas. For i = 17 the rectangle starts at (89.25, 6) and is 11 by 5, so it
          // ends at x = 100.25.
          cv.fill_rect((i * 37) % 90 + (i % 4) * 0.25, (i * 53) % 64 + (i % 3) * 0.5, 3 + i % 9, 2 + i % 7);
        }
      },
      0x77ef20f1c93588baull);
  add("gradients", [](Canvas& cv) {
        cv.set_fill_paint(gradient(Gradient::Linear, {10, 5, 80, 60})), shapes(cv);
        cv.set_fill_paint(gradient(Gradient::Radial, {40, 30, 5, 50, 35, 40})), cv.fill_rect(0, 40, 97, 31);
        cv.set_fill_paint(gradient(Gradient::Conic, {0.5, 70, 20})), cv.fill_rect(55, 0, 42, 45);
      },
      0x87e79c77e6c73e96ull);
  add("patterns", [](Canvas& cv) {
        cv.set_fill_paint(pattern("repeat", false)), cv.fill_rect(0, 0, 50, 40);
        cv.set_fill_paint(pattern("repeat-x", true)), shapes(cv);
        // Smoothing stays on for the two fills above and is off for the last one.
        cv.set_image_smoothing(0);
        cv.set_fill_paint(pattern("no-repeat", true)), cv.fill_rect(50, 30, 47, 41);
      },
      0x2bdf5ede5af24252ull);
  add("strokes and dashes", [](Canvas& cv) {
        background(cv);
        cv.set_stroke_paint(colour(0.9f, 0.1f, 0.6f, 0.8f)), cv.set_line_width(4.5);
        // Under the canvas standard an odd dash list is doubled, so this one runs 7 on, 3 off, 2
        // on, 7 off, 3 on, 2 off.
        cv.set_line_join("round"), cv.set_line_cap("square"), cv.set_line_dash({7, 3, 2});
        star(cv, 48, 36, 28), cv.stroke();
        cv.set_line_dash({}), cv.set_line_join("miter"), cv.set_line_width(1.25);
        cv.set_stroke_paint(gradient(Gradient::Linear, {0, 0, 97, 0}));
        // A width of 1.25 centred on 8.5 reaches from 7.875 to 9.125: one full pixel and an eighth
        // of the pixel on either side.
        cv.stroke_rect(8.5, 8.5, 80, 54);
      },
      0x4a34b64b78f562f3ull);
  add("clips", [](Canvas& cv) {
        star(cv, 48, 36, 33), cv.clip(canvas::FillRule::NonZero);
        // The new path keeps the star out of the second clip, which then narrows the first. An end
        // angle of 6.3 is just over 2π, so the ellipse is whole.
        cv.begin_path(), cv.path().ellipse(40, 30, 30, 25, 0, 0, 6.3, false, cv.state().matrix);
        cv.clip(canvas::FillRule::NonZero);
        cv.set_fill_paint(gradient(Gradient::Radial, {40, 30, 2, 45, 35, 45})), cv.fill_rect(0, 0, 97, 71);
        cv.set_fill_paint(colour(0, 0, 0, 0.5f)), shapes(cv);
      },
      0x66cd82e898ecf8b8ull);
  add("shadows", [](Canvas& cv) {
        cv.set_shadow_color("rgba(0, 0, 80, 0.7)"), cv.set_shadow_blur(6);
        cv.set_shadow_offset_x(3.5), cv.set_shadow_offset_y(-2);
        cv.set_fill_paint(colour(0.9f, 0.6f, 0.1f, 1)), shapes(cv);
        // The offsets and colour of the shadow carry over, so this rectangle casts a sharp shadow.
        cv.set_shadow_blur(0), cv.set_fill_paint(gradient(Gradient::Linear, {0, 0, 0, 71}));
        cv.fill_rect(70, 5, 20, 20);
      },
      0xb05c573d041244deull);
  // Shadows of rectangles, whose masks have rows and columns alike: whole
  // and fractional, under a scale, a quarter turn and a slight turn, through
  // a clip, in opaque, translucent and gradient paint, blurred and not.
  add("shadowed rectangles", [](Canvas& cv) {
        background(cv);
        cv.set_shadow_color("rgba(0, 0, 80, 0.7)"), cv.set_fill_paint(colour(0.2f, 0.3f, 0.4f, 1));
        const double blurs[] = {0, 3, 8.5, 17};
        // Twelve turns pair each of the four blurs with each of the three values of i % 3. Odd
        // turns use whole coordinates and even turns fractional ones: i = 3 fills 8 by 12 at (24,
        // 19) with a blur of 17.
        for (int i = 0; i < 12; ++i) {
          cv.set_shadow_blur(blurs[i % 4]);
          cv.set_shadow_offset_x(i % 3 ? 2 : -3.25), cv.set_shadow_offset_y(i % 2 ? 3 : 1.5);
          i % 2 ? cv.fill_rect(3 + i * 7, 4 + (i * 5) % 40, 5 + i % 4, 9 + i % 5)
                : cv.fill_rect(2.3 + i * 7.1, 3.6 + (i * 11) % 37, 4.75 + i % 3, 12.4 - i % 4);
        }
        cv.set_fill_paint(colour(0.9f, 0.6f, 0.1f, 0.6f)), cv.set_shadow_blur(5);
        cv.save(), cv.scale(1.5, 0.75), cv.fill_rect(4.5, 60.25, 20, 22.5), cv.restore();
        cv.save(), cv.translate(80, 10), cv.rotate(std::numbers::pi / 2), cv.fill_rect(0.5, 0.25, 14, 9.5);
        cv.restore();
        // Over a width of 24 this turn shifts an edge by only about 0.05 of a pixel, so the sides
        // are nearly, but not exactly, upright and level.
        cv.save(), cv.rotate(0.002), cv.fill_rect(40.25, 45.5, 24, 16), cv.restore();
        cv.begin_path(), cv.path().rect(55.5, 30.25, 30, 35.5, cv.state().matrix);
        // This clip is not undone, so it has to come after the unclipped cases.
        cv.clip(canvas::FillRule::NonZero);
        cv.set_fill_paint(gradient(Gradient::Linear, {50, 30, 90, 70})), cv.set_shadow_offset_x(-4);
        cv.fill_rect(58.75, 34, 25, 28);
      },
      0x6080703bd57f545cull);
  // Blurs so wide that the mask's margin stops at its limit and the box
  // outreaches the mask's rows and columns (a line shorter than the box),
  // of shapes beside the canvas, wide and tall.
  add("shadows wider than their masks", [](Canvas& cv) {
        background(cv);
        cv.set_shadow_color("rgba(60, 0, 40, 0.9)"), cv.set_fill_paint(colour(0.2f, 0.6f, 0.3f, 1));
        const double blurs[] = {1100, 1500, 2600};
        // The rectangles lie left of, right of and below the canvas, so only their shadows can
        // change its pixels.
        const double rects[][4] = {{-520, -90, 400, 300}, {120.5, -400.25, 300, 1000}, {-300, 80, 900, 900}};
        for (int i = 0; i < 3; ++i) {
          cv.set_shadow_blur(blurs[i]), cv.set_shadow_offset_x(i * 7 - 5), cv.set_shadow_offset_y(3.5 - i);
          cv.fill_rect(rects[i][0], rects[i][1], rects[i][2], rects[i][3]);
        }
      },
      0xbcb325c004585cbaull);
  add("images", [](Canvas& cv) {
        background(cv);
        auto img = picture();
        cv.draw_image(*img, 0, 0, 7, 5, 2.5, 3.25, 40, 30);
        cv.draw_image(*img, 1, 1, 5, 3, 50, 2, 7, 5);
        cv.set_image_smoothing(0), cv.draw_image(*img, 0, 0, 7, 5, 45, 30, 50, 38);
        cv.set_image_smoothing(1), cv.rotate(0.2), cv.set_global_alpha(0.6);
        cv.draw_image(*img, 0, 0, 7, 5, 10, 35, 30, 25);
      },
      0x564a6567429da5dcull);
  // Text fills with a shadow, drawn as outlines, and a stroke drawn from
  // the masks of stroked glyphs.
  add("text outlines", [](Canvas& cv) {
        cv.set_shadow_color("rgba(0, 90, 0, 0.8)"), cv.set_shadow_offset_x(1.5), cv.set_shadow_blur(1);
        cv.set_font("13px 'DejaVu Sans'"), cv.set_fill_paint(colour(0.1f, 0.1f, 0.5f, 1));
        cv.fill_text("Hamburgefonstiv 0123", 2.3, 14.6, std::nullopt);
        cv.set_font("italic bold 19px 'DejaVu Serif'"), cv.set_fill_paint(gradient(Gradient::Linear, {0, 20, 97, 40}));
        cv.fill_text("Quartz Glyph", 3, 38, 80);
        // Turns the shadow off, so that the stroke below is drawn without one.
        cv.set_shadow_color("transparent");
        cv.set_stroke_paint(colour(0.7f, 0, 0, 0.8f)), cv.set_font("24px 'DejaVu Sans Mono'");
        cv.stroke_text("AWV", 10.5, 64.25, std::nullopt);
      },
      0xc38f658eba0e8ccbull);
  // Labels from the glyph masks inside clips: a rectangle on pixel edges,
  // one off them, and a rectangle less an ellipse; strings, fonts, colours
  // and fractional positions from a seeded generator.
  add("text in clips", [](Canvas& cv) {
        background(cv);
        uint32_t seed = 20261231;
        // Unsigned arithmetic wraps, so the sequence is the same on every run. All draws share one
        // seed: adding or removing a call changes everything that follows.
        auto next = [&](uint32_t n) { return ((seed = seed * 1664525u + 1013904223u) >> 8 & 0xFFFF) % n; };
        const char* fonts[] = {"11px 'DejaVu Sans'", "bold 14px 'DejaVu Serif'", "italic 9px 'DejaVu Sans Mono'",
                               "17px 'DejaVu Sans'"};
        const char* words[] = {"Total", "Q3", "kg", "North", "avg", "Index", "0.25", "1,234", "Wavy"};
        for (int clip = 0; clip < 3; ++clip) {
          // Saving and restoring around each round keeps a clip from narrowing the next one.
          cv.save(), cv.begin_path();
          if (clip == 0) cv.path().rect(10, 8, 70, 50, cv.state().matrix);
          if (clip >= 1) cv.path().rect(6.5, 4.25, 80.75, 60.5, cv.state().matrix);
          // The ellipse joins the rectangle added above in one path, and the even-odd rule turns
          // it into a hole.
          if (clip == 2) cv.path().ellipse(48, 35, 25, 14, 0.4, 0, 6.3, false, cv.state().matrix);
          cv.clip(canvas::FillRule::EvenOdd);
          for (int i = 0; i < 14; ++i) {
            cv.set_font(fonts[next(4)]);
            cv.set_global_alpha(i % 5 ? 1 : 0.6);
            cv.set_fill_paint(colour(float(next(256)) / 255, float(next(256)) / 255, float(next(256)) / 255,
                                     i % 3 ? 1.0f : 0.55f));
            const std::string text = std::string(words[next(9)]) + " " + words[next(9)];
            // The start lies between -8 and 81.99 across and 6 and 75.99 down, in hundredths, so
            // some labels are cut by the canvas edges.
            cv.fill_text(text, -8 + double(next(9000)) / 100, 6 + double(next(7000)) / 100, std::nullopt);
          }
          cv.restore();
        }
      },
      0x0a111fd82f325be1ull);
  const char* operators[] = {"source-over", "source-in", "source-out", "source-atop", "destination-over",
                             "destination-in", "destination-out", "destination-atop", "lighter", "copy", "xor",
                             "multiply", "screen", "overlay", "darken", "lighten", "color-dodge", "color-burn",
                             "hard-light", "soft-light", "difference", "exclusion", "hue", "saturation", "color",
                             "luminosity"};
  // Each operator meets the background with a solid shape, a gradient and a
  // solid colour under global alpha, each step on a fresh background.
  const uint64_t expected[] = {
      0x82fa77cc907cdfacull,  // source-over
      0x5b40986e90d1faa2ull,  // source-in
      0xd3aca94b2c479069ull,  // source-out
      0xf032294fd827028aull,  // source-atop
      0x0954dceaddf8c767ull,  // destination-over
      0x26cc7fc6289fa343ull,  // destination-in
      0x624dcfb9dd563ab2ull,  // destination-out
      0x4d764616a67d377aull,  // destination-atop
      0xc4edf5bd401334feull,  // lighter
      0xf8bc4d043a4bba77ull,  // copy
      0xb758e6c260e92110ull,  // xor
      0x5295e015c479a5c8ull,  // multiply
      0xa1ca464810b20030ull,  // screen
      0x2ea5b256df9c05e3ull,  // overlay
      0x5475ead36f9f5b6bull,  // darken
      0x6bbcdb9112165dffull,  // lighten
      0xa604c1c0c2fb80c7ull,  // color-dodge
      0x33c9b94bbb1ce6d5ull,  // color-burn
      0x2b98bc25433e7328ull,  // hard-light
      0x4db2cd2020dae5d0ull,  // soft-light
      0xf42bde03ed156bebull,  // difference
      0x0d60cec3b18706ceull,  // exclusion
      0xc3fba83af81be4efull,  // hue
      0xdad58e870f0cf372ull,  // saturation
      0x1621b3b95cba70d1ull,  // color
      0x88b7457783a1d395ull,  // luminosity
  };
  // Catches a missing or extra entry but not a swapped one: the hashes must follow the order of
  // the operator names.
  static_assert(std::size(expected) == std::size(operators));
  for (size_t i = 0; i < std::size(operators); ++i) {
    const char* op = operators[i];
    // The lambda runs after this function has returned. Capturing op by value is enough, because
    // it points to a string literal and not into the local array.
    out.push_back({std::string("operator ") + op, [op](Canvas& cv, uint64_t& h) {
                     const std::function<void(Canvas&)> steps[] = {
                         [](Canvas& c) { c.set_fill_paint(colour(0.9f, 0.5f, 0.2f, 0.75f)), star(c, 50, 35, 25),
                                         c.fill(canvas::FillRule::NonZero); },
                         [](Canvas& c) { c.set_fill_paint(gradient(Gradient::Radial, {30, 40, 1, 30, 40, 25})),
                                         c.fill_rect(10.5, 20.5, 40, 30); },
                         [](Canvas& c) { c.set_global_alpha(0.5), c.set_fill_paint(colour(0.2f, 0.9f, 0.4f, 1)),
                                         c.fill_rect(60, 5, 30, 60.5); },
                     };
                     for (const auto& step : steps) {
                       // The reset also drops the operator and alpha of the step before. The
                       // background must be painted before the operator is set, or it would be
                       // composited with it.
                       cv.reset(), background(cv);
                       EXPECT_TRUE(cv.set_composite(op));
                       // Folding after each step keeps the next reset from hiding a difference.
                       // The test folds the last step's pixels once more.
                       step(cv), mix(h, cv);
                     }
                   },
                   expected[i]});
  }
  return out;
}

TEST(CanvasPixelHashes, DrawingProgramsLeaveTheirKnownPixels) {
  // Any value of the variable, even an empty one, prints the hashes in the form the table uses.
  const bool print = std::getenv("LARKSPAN_PRINT_HASHES") != nullptr;
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    // A new canvas for each program keeps state from leaking between them, so they can be
    // reordered freely.
    Canvas cv(kW, kH);
    // The start value is part of every expected hash, so changing it invalidates the whole table.
    uint64_t got = 1469598103934665603ull;
    p.draw(cv, got);
    mix(got, cv);
    if (print) std::printf("%s 0x%016llxull\n", p.name.c_str(), static_cast<unsigned long long>(got));
    // A mismatch does not stop the loop, so one run reports every program that differs.
    EXPECT_EQ(got, p.expected) << std::hex << got;
  }
}

}  // namespace
