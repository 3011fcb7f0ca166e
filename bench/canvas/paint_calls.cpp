// The canvas drawings whose time goes to the paint and shadow code, drawn
// once each by a plain program (no timing loop), so that callgrind counts
// the same instructions every run: shadowed rectangles as
// bench/pages/canvas_text_calls.html draws them and with other blurs,
// offsets and sizes (some cut by the canvas edges), canvas_charts.html's
// shadowed tooltip box, shadowed strokes and fills of seeded sizes up to
// past the canvas, turned pictures as
// canvas_images.html draws them and at other angles, scales and picture
// sizes, conic and radial gradients as it fills them and at other sizes
// and shapes, and upright sprites as canvas_games.html draws them and at
// other sizes, scales, alphas and operators, and discs under lighter and
// destination-out as its particles and eraser draw them, the blend modes
// on fills and pictures, large pictures fading in (over a clear canvas,
// over an opaque backdrop and, translucent, over their own translucent
// fades), gradients each of their
// own stops, and canvases drawn scaled and patterns as canvas_app_calls.html
// and canvas_games.html draw them and as they do not, and patterns turned
// as canvas_more_calls.html fills them and as it does not. Prints
// the time and a hash of the pixels, which a faster path must leave as they
// are.
//
//     paint_calls [shadow|shadow_other|tooltip|shadow_paths|rotated|rotated_small|rotated_other|conic|conic_other|
//                  radial|radial_other|sprites|sprites_other|operator_discs|blends|fade|fade_over|fade_translucent|own_stops|
//                  canvas_scaled|scaled_other|pattern|pattern_other|pattern_turned|pixel_art|all] [repeats]
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "drawing_calls.h"

namespace {

using drawing_calls::Seeded;

// canvas_timing.js's mulberry32.
struct Mulberry {
  uint32_t seed;
  double next() {
    seed += 0x6D2B79F5u;
    uint32_t t = (seed ^ (seed >> 15)) * (1 | seed);
    t = (t + ((t ^ (t >> 7)) * (61 | t))) ^ t;
    return double(t ^ (t >> 14)) / 4294967296.0;
  }
};

// canvas_text_calls.html's fillRect_shadow: 300 rectangles 4 to 64 by 4 to
// 44, blurs up to 8, offsets of -3..3 and 0..6, drawn from the page's calls.
void shadow(canvas::Canvas& cv, int count) {
  Mulberry r{20261231};
  cv.set_fill_color("#234"), cv.set_shadow_color("rgba(0,0,0,0.5)");
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 6; ++k) r.next();  // font and text
    const double x = 5 + r.next() * 900, y = 20 + r.next() * 990;
    r.next();  // line width
    const double blur = r.next() * 8, ox = std::round(r.next() * 6 - 3), oy = std::round(r.next() * 6);
    const double w = 4 + r.next() * 60, h = 4 + r.next() * 40;
    cv.set_shadow_blur(blur), cv.set_shadow_offset_x(ox), cv.set_shadow_offset_y(oy);
    cv.fill_rect(x, y, w, h);
  }
}

// Shadows the page does not draw: blurs up to 40, offsets up to ±30 and
// fractional, rectangles up to 300 across, a third of them cut by a canvas
// edge, some turned and some in colours not opaque.
void shadow_other(canvas::Canvas& cv, int count) {
  Seeded r{31337};
  for (int i = 0; i < count; ++i) {
    const double w = 2 + r.next() * 300, h = 2 + r.next() * 200;
    double x = r.next() * 1024 - w / 2, y = r.next() * 1024 - h / 2;
    if (i % 3 == 0) x = i % 2 ? -w / 3 : 1024 - w / 2;
    cv.set_shadow_blur(r.next() * 40);
    cv.set_shadow_offset_x((r.next() - 0.5) * 60), cv.set_shadow_offset_y((r.next() - 0.5) * 60);
    cv.set_shadow_color(i % 2 ? "rgba(0,0,40,0.6)" : "rgba(200,0,0,0.3)");
    cv.set_fill_color(i % 4 ? "rgba(30,120,200,0.8)" : "#3a6");
    cv.set_transform(1, 0, 0, 1, 0, 0);
    if (i % 5 == 0) cv.translate(x + w / 2, y + h / 2), cv.rotate(r.next() * 3), cv.translate(-x - w / 2, -y - h / 2);
    cv.fill_rect(x, y, w, h);
  }
  cv.set_transform(1, 0, 0, 1, 0, 0);
}

// canvas_charts.html's tooltip box: a white round rectangle 160 by 60 with
// a shadow blurred by 8 and moved down by 2, at seeded places over a
// background already drawn (the chart beneath).
void tooltip(canvas::Canvas& cv, int count) {
  Mulberry r{7};
  cv.set_fill_color("#e8eef4"), cv.fill_rect(0, 0, 1024, 1024);
  cv.set_shadow_color("rgba(0,0,0,0.3)"), cv.set_shadow_blur(8), cv.set_shadow_offset_y(2);
  cv.set_fill_color("#fff");
  for (int i = 0; i < count; ++i) {
    const double x = 100 + r.next() * 500, y = 80 + r.next() * 300;
    cv.begin_path();
    cv.path().round_rect(x, y, 160, 60, {{6, 6}}, cv.state().matrix);
    cv.fill(canvas::FillRule::NonZero);
  }
  cv.set_shadow_color("transparent"), cv.set_shadow_blur(0), cv.set_shadow_offset_y(0);
}

// Shadowed strokes and fills of every size, up to well past the canvas:
// lines, arcs and zigzags of widths 1 to 60 and curved closed shapes, with
// blurs up to 60, offsets up to ±80 and fractional, shadow and paint
// colours of several alphas, a quarter of them under a turn.
void shadow_paths(canvas::Canvas& cv, int count) {
  Seeded r{4242};
  const char* shadows[] = {"rgba(0,0,0,0.5)", "rgba(20,0,90,0.9)", "#400", "rgba(0,80,0,0.15)"};
  const char* paints[] = {"#3a6", "rgba(30,120,200,0.8)", "rgba(200,40,0,0.4)"};
  for (int i = 0; i < count; ++i) {
    const double size = i % 7 == 0 ? 800 + r.next() * 1600 : 10 + r.next() * 400;
    const double cx = r.next() * 1024, cy = r.next() * 1024;
    cv.set_transform(1, 0, 0, 1, 0, 0);
    if (i % 4 == 1) cv.translate(cx, cy), cv.rotate(r.next() * 3), cv.translate(-cx, -cy);
    cv.set_shadow_blur(i % 5 == 0 ? r.next() * 60 : r.next() * 12);
    cv.set_shadow_offset_x((r.next() - 0.5) * 160);
    cv.set_shadow_offset_y(i % 3 ? std::round(r.next() * 20) : r.next() * 9.5);
    cv.set_shadow_color(shadows[i % 4]);
    cv.set_line_width(1 + r.next() * 59);
    cv.begin_path();
    const canvas::Matrix& m = cv.state().matrix;
    switch (i % 3) {
      case 0:
        cv.path().arc(cx, cy, size / 2, r.next() * 6, r.next() * 6, false, m);
        break;
      case 1:
        cv.path().move_to(cx - size / 2, cy, m);
        for (int k = 1; k <= 6; ++k)
          cv.path().line_to(cx - size / 2 + size * k / 6, cy + (k % 2 ? -1 : 1) * size / 5, m);
        break;
      default:
        cv.path().move_to(cx - size / 2, cy - size / 3, m);
        cv.path().cubic_to(cx, cy - size, cx + size, cy, cx + size / 3, cy + size / 2, m);
        cv.path().quad_to(cx - size, cy + size, cx - size / 2, cy - size / 3, m);
        cv.path().close();
        break;
    }
    if (i % 2) {
      cv.set_stroke_color(paints[i % 3]), cv.stroke();
    } else {
      cv.set_fill_color(paints[i % 3]), cv.fill(canvas::FillRule::NonZero);
    }
  }
  cv.set_transform(1, 0, 0, 1, 0, 0);
  cv.set_shadow_color("transparent");
}

// canvas_images.html's source picture: 64 squares of 32 pixels in colours
// around the hue circle.
image::Image squares(int size) {
  canvas::Canvas s{uint32_t(size), uint32_t(size)};
  for (int i = 0; i < 64; ++i) {
    s.set_fill_color(("hsl(" + std::to_string(i * 37) + ",70%,50%)").c_str());
    s.fill_rect((i % 8) * size / 8.0, (i >> 3) * size / 8.0, size / 8.0, size / 8.0);
  }
  return s.snapshot();
}

// drawImage_rotated: 40 parts of the picture 64 to 254 across, turned by
// any angle and scaled by 0.5 to 2.5 about points spread over the canvas.
void rotated(canvas::Canvas& cv, int count) {
  static const image::Image src = squares(256);
  Seeded r{12345};
  struct Turn {
    double x, y, a, s, w, h;
  };
  std::vector<Turn> t;
  for (int i = 0; i < 40; ++i) {
    Turn v;
    v.x = 200 + r.next() * 600, v.y = 200 + r.next() * 600, v.a = r.next() * 2 * M_PI, v.s = 0.5 + r.next() * 2;
    v.w = 64 + r.next() * 190, v.h = 64 + r.next() * 190;
    t.push_back(v);
  }
  for (int i = 0; i < count; ++i) {
    const Turn& v = t[size_t(i) % t.size()];
    cv.set_transform(1, 0, 0, 1, 0, 0), cv.translate(v.x, v.y), cv.rotate(v.a), cv.scale(v.s, v.s);
    cv.draw_image(src, 0, 0, v.w, v.h, -v.w / 2, -v.h / 2, v.w, v.h);
  }
  cv.set_transform(1, 0, 0, 1, 0, 0);
}

// drawImage_rotated_small: a 64 by 48 part at a fractional place, at six
// angles and four scales, about seeded points.
void rotated_small(canvas::Canvas& cv, int count) {
  static const image::Image src = squares(256);
  Seeded r{12345};
  const double angles[] = {0.1, 0.5, 0.785, 1.3, 2.2, 3.0}, scales[] = {0.3, 0.8, 1.7, 3.1};
  struct Turn {
    double x, y, a, s;
  };
  std::vector<Turn> t;
  for (int i = 0; i < 24; ++i) t.push_back({100 + r.next() * 800, 100 + r.next() * 800, angles[i % 6], scales[i % 4]});
  for (int i = 0; i < count; ++i) {
    const Turn& v = t[size_t(i) % t.size()];
    cv.set_transform(1, 0, 0, 1, 0, 0), cv.translate(v.x, v.y), cv.rotate(v.a), cv.scale(v.s, v.s);
    cv.draw_image(src, 32.5, 16.25, 64, 48, -32, -24, 64, 48);
  }
  cv.set_transform(1, 0, 0, 1, 0, 0);
}

// Turns the pages do not draw: whole pictures of odd sizes (1 to 300 on a
// side), skews, angles near the axes and near π/4, scales from 0.1 to 6,
// some reaching past the canvas edges, some with global alpha.
void rotated_other(canvas::Canvas& cv, int count) {
  static const image::Image pictures[] = {squares(37), squares(97), squares(300), squares(8), squares(1)};
  Seeded r{2718};
  for (int i = 0; i < count; ++i) {
    const image::Image& src = pictures[size_t(i) % 5];
    const double near[] = {1e-3, M_PI / 2 + 1e-4, M_PI / 4, -0.3, 5.9};
    const double a = i % 2 ? near[size_t(i / 2) % 5] : r.next() * 2 * M_PI;
    const double s = 0.1 + r.next() * 6;
    cv.set_global_alpha(i % 3 ? 1.0 : 0.6);
    cv.set_transform(1, 0, i % 7 == 0 ? 0.4 : 0, 1, 0, 0);
    cv.translate(r.next() * 1100 - 40, r.next() * 1100 - 40), cv.rotate(a), cv.scale(s, s * (0.6 + r.next()));
    const double w = src.width, h = src.height;
    cv.draw_image(src, 0, 0, w, h, -w / 2, -h / 2, w, h);
  }
  cv.set_global_alpha(1);
  cv.set_transform(1, 0, 0, 1, 0, 0);
}

// canvas_games.html's sprite sheet at another size: 8 × 4 cells of discs
// in colours around the hue circle, some partly transparent, over clear
// pixels.
image::Image sprite_sheet(int cell) {
  canvas::Canvas s{uint32_t(8 * cell), uint32_t(4 * cell)};
  for (int i = 0; i < 32; ++i) {
    s.set_fill_color(("hsla(" + std::to_string(i * 41) + ",80%,55%," + std::to_string(0.5 + (i % 3) * 0.25) + ")").c_str());
    s.begin_path();
    s.path().arc((i % 8) * cell + cell / 2.0, (i / 8) * cell + cell / 2.0, cell * (0.2 + (i % 9) * 0.03), 0, 2 * M_PI,
                 false, s.state().matrix);
    s.fill(canvas::FillRule::NonZero);
  }
  return s.snapshot();
}

// drawImage_sprites: canvas_games.html's sprites, cells of 32 pixels from
// the sheet at seeded fractional places under seeded alphas.
void sprites(canvas::Canvas& cv, int count) {
  static const image::Image sheet = sprite_sheet(32);
  Mulberry r{7};
  for (int i = 0; i < count; ++i) {
    const int k = int(r.next() * 32);
    cv.set_global_alpha(0.4 + r.next() * 0.6);
    cv.draw_image(sheet, (k % 8) * 32, (k / 8) * 32, 32, 32, r.next() * 992, r.next() * 992, 32, 32);
  }
  cv.set_global_alpha(1);
}

// Upright pictures the page does not draw: cells of 5 to 61 pixels from
// sheets of several sizes (and whole sheets), unscaled or scaled by 0.3 to
// 4 on each axis (whole sheets to 1.5), at seeded fractional or whole
// places, some past the canvas edges, under seeded alphas (some 1), with
// and without smoothing, under source-over, lighter, destination-out and
// source-atop.
void sprites_other(canvas::Canvas& cv, int count) {
  static const image::Image sheets[] = {sprite_sheet(5), sprite_sheet(13), sprite_sheet(32), sprite_sheet(61)};
  const char* ops[] = {"source-over", "lighter", "destination-out", "source-over", "source-atop", "lighter"};
  Mulberry r{99};
  for (int i = 0; i < count; ++i) {
    const image::Image& sheet = sheets[size_t(i) % 4];
    const double cell = sheet.width / 8.0;
    const int k = int(r.next() * 32);
    cv.set_global_alpha(i % 4 == 0 ? 1.0 : 0.2 + r.next() * 0.8);
    cv.set_image_smoothing(i % 5 == 2 ? 0 : 1);
    cv.set_composite(ops[size_t(i / 3) % 6]);
    const bool whole = i % 9 == 4, scaled = i % 3 != 0;
    const double sw = whole ? sheet.width : cell, sh = whole ? sheet.height : cell;
    const double most = whole ? 1.5 : 4;
    const double dw = scaled ? sw * (0.3 + r.next() * (most - 0.3)) : sw;
    const double dh = scaled ? sh * (0.3 + r.next() * (most - 0.3)) : sh;
    double x = r.next() * 1100 - 60, y = r.next() * 1100 - 60;
    if (i % 7 == 1) x = std::floor(x), y = std::floor(y);
    cv.draw_image(sheet, whole ? 0 : (k % 8) * cell, whole ? 0 : (k / 8) * cell, sw, sh, x, y, dw, dh);
  }
  cv.set_composite("source-over");
  cv.set_image_smoothing(1);
  cv.set_global_alpha(1);
}

// canvas_app_calls.html's other canvas: 256 pixels square, red with a blue
// disc, as the picture drawImage reads.
image::Image red_disc() {
  canvas::Canvas s{256, 256};
  s.set_fill_color("#c33"), s.fill_rect(0, 0, 256, 256);
  s.set_fill_color("#33c"), s.begin_path();
  s.path().arc(128, 128, 100, 0, 6.3, false, s.state().matrix);
  s.fill(canvas::FillRule::NonZero);
  return s.snapshot();
}

// draw_canvas_scaled: the page's other canvas drawn whole into its seeded
// rectangles, 5 to 85 by 5 to 65 at fractional places: scaled down to
// between a fiftieth and a third.
void canvas_scaled(canvas::Canvas& cv, int count) {
  static const image::Image src = red_disc();
  Mulberry r{77};
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000 + 10, y = r.next() * 1000 + 10;
    r.next();
    const double w = 5 + r.next() * 80, h = 5 + r.next() * 60;
    cv.draw_image(src, 0, 0, 256, 256, x, y, w, h);
  }
}

// Scaled pictures the page does not draw: sheets and parts of them of
// seeded sizes drawn scaled down to a fortieth, or up to 1.3 times, on
// each axis apart, at fractional places (some whole), some past the canvas
// edges, under seeded alphas (some 1), with and without smoothing.
void scaled_other(canvas::Canvas& cv, int count) {
  static const image::Image pictures[] = {red_disc(), sprite_sheet(61), squares(300), sprite_sheet(9)};
  Seeded r{4242};
  for (int i = 0; i < count; ++i) {
    const image::Image& src = pictures[size_t(i) % 4];
    const double sw = i % 3 ? src.width : 1 + std::floor(r.next() * src.width);
    const double sh = i % 3 ? src.height : 1 + std::floor(r.next() * src.height);
    const double sx = std::floor(r.next() * (src.width - sw + 1)), sy = std::floor(r.next() * (src.height - sh + 1));
    const double kx = 0.025 + r.next() * 1.3, ky = i % 4 == 1 ? kx : 0.025 + r.next() * 1.3;
    double x = r.next() * 1100 - 60, y = r.next() * 1100 - 60;
    if (i % 7 == 1) x = std::floor(x), y = std::floor(y);
    cv.set_global_alpha(i % 4 == 0 ? 1.0 : 0.2 + r.next() * 0.8);
    cv.set_image_smoothing(i % 5 == 2 ? 0 : 1);
    cv.draw_image(src, sx, sy, sw, sh, x, y, std::max(1.0, sw * kx), std::max(1.0, sh * ky));
  }
  cv.set_image_smoothing(1);
  cv.set_global_alpha(1);
}

// canvas_games.html's tile: 48 by 40, two greens in four quarters and a
// faint white square.
image::Image tile() {
  canvas::Canvas s{48, 40};
  s.set_fill_color("#2b5d34"), s.fill_rect(0, 0, 48, 40);
  s.set_fill_color("#3f7f4a"), s.fill_rect(0, 0, 24, 20), s.fill_rect(24, 20, 24, 20);
  s.set_fill_color("rgba(255,255,255,0.2)"), s.fill_rect(5, 5, 3, 3);
  return s.snapshot();
}

// canvas_games.html's pattern: the tile repeated over an 800 by 600 part of
// the canvas, moved by a seeded whole number of pixels within a tile.
void pattern(canvas::Canvas& cv, int count) {
  canvas::Paint paint;
  paint.pattern = base::Rc<canvas::Pattern>::make(*canvas::Pattern::make(std::make_shared<const image::Image>(tile()), "repeat"));
  Mulberry r{7};
  cv.set_fill_paint(paint);
  for (int i = 0; i < count; ++i) {
    cv.save();
    cv.translate(-std::floor(r.next() * 48), -std::floor(r.next() * 40));
    cv.fill_rect(0, 0, 800 + 48, 600 + 40);
    cv.restore();
  }
}

// canvas_games.html's pixel art: a 24 by 24 picture of four colours and
// clear pixels drawn unsmoothed, scaled by 2 to 11, at whole places.
void pixel_art(canvas::Canvas& cv, int count) {
  static const image::Image art = [] {
    canvas::Canvas a{24, 24};
    Mulberry r{5};
    const char* colours[] = {"#000", "#f4d", "#4df", "#fd4", "rgba(0,0,0,0)"};
    for (int i = 0; i < 24 * 24; ++i) {
      a.set_fill_color(colours[int(r.next() * 5)]);
      a.fill_rect(i % 24, i / 24, 1, 1);
    }
    return a.snapshot();
  }();
  Mulberry r{7};
  cv.set_image_smoothing(0);
  for (int i = 0; i < count; ++i) {
    const int z = 2 + int(r.next() * 10);
    cv.draw_image(art, 0, 0, 24, 24, std::floor(r.next() * 600), std::floor(r.next() * 400), 24 * z, 24 * z);
  }
  cv.set_image_smoothing(1);
}

// Patterns the page does not fill: tiles of several sizes, opaque and
// with clear texels, under each repetition, moved by whole and fractional
// pixels, some scaled, under seeded alphas (most 1), with and without
// smoothing, over rectangles of seeded sizes and places.
void pattern_other(canvas::Canvas& cv, int count) {
  static const image::Image tiles[] = {tile(), sprite_sheet(9), squares(37), red_disc()};
  const char* repetitions[] = {"repeat", "repeat-x", "repeat-y", "no-repeat"};
  std::vector<canvas::Paint> paints;
  for (const image::Image& t : tiles)
    for (const char* r : repetitions) {
      canvas::Paint p;
      p.pattern = base::Rc<canvas::Pattern>::make(*canvas::Pattern::make(std::make_shared<const image::Image>(t), r));
      paints.push_back(p);
    }
  Seeded r{1618};
  for (int i = 0; i < count; ++i) {
    cv.set_fill_paint(paints[size_t(i) % paints.size()]);
    cv.set_global_alpha(i % 3 ? 1.0 : 0.3 + r.next() * 0.7);
    cv.set_image_smoothing(i % 4 == 3 ? 0 : 1);
    double ex = r.next() * 200 - 100, ey = r.next() * 200 - 100;
    if (i % 2 == 0) ex = std::floor(ex), ey = std::floor(ey);
    const double k = i % 5 == 4 ? 0.4 + r.next() * 2 : 1;
    cv.set_transform(k, 0, 0, k, ex, ey);
    const double w = 20 + r.next() * 700, h = 20 + r.next() * 500;
    cv.fill_rect((r.next() * (1024 - w) - ex) / k, (r.next() * (1024 - h) - ey) / k, w / k, h / k);
  }
  cv.set_transform(1, 0, 0, 1, 0, 0);
  cv.set_image_smoothing(1);
  cv.set_global_alpha(1);
}

// canvas_more_calls.html's pattern_one_way, and patterns it does not fill:
// tiles of 24 by 16 with translucent parts, 48 by 40 opaque and 9 by 5,
// under every repetition, each pattern moved to a seeded place and turned
// by a seeded angle (some also scaled or skewed, some moved millions of
// texels off), under seeded alphas (most 1), over rectangles of seeded
// sizes, some of them turned too; a few unsmoothed.
void pattern_turned(canvas::Canvas& cv, int count) {
  static const image::Image tiles[] = {sprite_sheet(3), tile(), squares(9)};
  const char* repetitions[] = {"repeat-x", "repeat-y", "no-repeat", "repeat"};
  Mulberry r{2029};
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 900 + 10, y = r.next() * 900 + 10, w = 8 + r.next() * 110, h = 8 + r.next() * 90;
    const double a = r.next() * 6.283 * 9;
    auto p = base::Rc<canvas::Pattern>::make(*canvas::Pattern::make(
        std::make_shared<const image::Image>(tiles[size_t(i / 4) % 3]), repetitions[i % 4]));
    const double far = i % 9 == 5 ? 3e6 * (r.next() - 0.5) : 0, k = i % 6 == 2 ? 0.3 + r.next() * 3 : 1;
    const double skew = i % 7 == 3 ? r.next() - 0.5 : 0;
    p->set_transform(k * std::cos(a), k * std::sin(a), -k * std::sin(a) + skew, k * std::cos(a), x + far, y - far);
    canvas::Paint paint;
    paint.pattern = p;
    cv.set_fill_paint(paint);
    cv.set_global_alpha(i % 5 == 1 ? 0.2 + r.next() * 0.8 : 1);
    cv.set_image_smoothing(i % 11 == 7 ? 0 : 1);
    if (i % 8 == 6) cv.translate(x, y), cv.rotate(r.next() * 3), cv.translate(-x, -y);
    cv.fill_rect(x, y, w * 2, h * 2);
    cv.set_transform(1, 0, 0, 1, 0, 0);
  }
  cv.set_image_smoothing(1);
  cv.set_global_alpha(1);
}

// drawImage-free compositing as canvas_games.html's particles and erase
// draw it: seeded discs of 1 to 30 pixels across the canvas, in seeded
// colours and alphas (some opaque), under lighter over a dark canvas and
// destination-out over a filled one, some reaching past the edges.
void operator_discs(canvas::Canvas& cv, int count) {
  Mulberry r{11};
  cv.set_fill_color("#123"), cv.fill_rect(0, 0, 1024, 1024);
  for (int i = 0; i < count; ++i) {
    if (i % 100 == 0) cv.set_composite(i / 100 % 2 ? "destination-out" : "lighter");
    const bool opaque = i % 3 == 0;
    cv.set_fill_color(("rgba(" + std::to_string(int(r.next() * 255)) + "," + std::to_string(int(80 + r.next() * 100)) +
                       ",40," + (opaque ? std::string("1") : std::to_string(0.2 + r.next() * 0.5)) + ")")
                          .c_str());
    cv.set_global_alpha(i % 5 == 0 ? 0.5 : 1);
    cv.begin_path();
    cv.path().arc(r.next() * 1060 - 18, r.next() * 1060 - 18, 1 + r.next() * 29, 0, 2 * M_PI, false, cv.state().matrix);
    cv.fill(canvas::FillRule::NonZero);
  }
  cv.set_composite("source-over");
  cv.set_global_alpha(1);
}

// canvas_more_calls.html's blend_fills and blend_images, and sizes and
// alphas it does not draw: seeded rectangles of translucent colours and
// seeded sheets at whole and fractional places, turn by turn under the
// twelve blend modes the page cycles through and the three it leaves out,
// over a backdrop of a colour and sheets.
void blends(canvas::Canvas& cv, int count) {
  static const image::Image sheets[] = {sprite_sheet(20), sprite_sheet(13)};
  const char* modes[] = {"multiply",   "screen",     "overlay", "darken",    "lighten",    "difference",
                         "hue",        "color",      "luminosity", "color-burn", "soft-light", "exclusion",
                         "saturation", "color-dodge", "hard-light"};
  Mulberry r{2027};
  cv.set_fill_color("#8ac"), cv.fill_rect(0, 0, 1024, 1024);
  cv.draw_image_at(sheets[0], 100, 100), cv.draw_image_at(sheets[1], 500, 400);
  for (int i = 0; i < count; ++i) {
    cv.set_composite(modes[i % 15]);
    const double x = r.next() * 1000, y = r.next() * 1000;
    if (i % 2) {
      const image::Image& sheet = sheets[size_t(i / 2) % 2];
      cv.set_global_alpha(i % 3 ? 1.0 : 0.3 + r.next() * 0.7);
      cv.draw_image_at(sheet, i % 4 == 1 ? std::floor(x) : x, std::floor(y));
      cv.set_global_alpha(1);
    } else {
      cv.set_fill_color(("rgba(" + std::to_string(int(r.next() * 255)) + "," + std::to_string(int(r.next() * 255)) +
                         "," + std::to_string(int(r.next() * 255)) + "," + std::to_string(0.2 + r.next() * 0.8) + ")")
                            .c_str());
      cv.fill_rect(x, y, 8 + r.next() * 110, 8 + r.next() * 90);
    }
  }
  cv.set_composite("source-over");
}

// A picture as a photograph is: opaque, a sheet's discs over a colour.
image::Image photo(int cell) {
  const image::Image sheet = sprite_sheet(cell);
  canvas::Canvas s{sheet.width, sheet.height};
  s.set_fill_color("#e83"), s.fill_rect(0, 0, sheet.width, sheet.height);
  s.draw_image_at(sheet, 0, 0);
  return s.snapshot();
}

// canvas_more_calls.html's alpha_fade_large, and sizes it does not draw:
// opaque pictures of 512 by 256 and 104 by 52, unscaled at whole places
// under alphas from 0.1 to 1, some cut by the canvas edges, and a part of
// one from a fractional corner to a fractional place that lands its
// texels on whole pixels.
void fade(canvas::Canvas& cv, int count) {
  static const image::Image sheets[] = {photo(64), photo(13)};
  Mulberry r{640};
  for (int i = 0; i < count; ++i) {
    cv.set_global_alpha((i % 10 + 1) / 10.0);
    const image::Image& sheet = sheets[size_t(i) % 2];
    const double x = std::floor(r.next() * 1100 - 100), y = std::floor(r.next() * 1100 - 100);
    if (i % 5 == 4)
      cv.draw_image(sheet, 3.25, 2.5, sheet.width / 2.0, sheet.height / 2.0, x + 0.25, y + 0.5, sheet.width / 2.0,
                    sheet.height / 2.0);
    else
      cv.draw_image_at(sheet, x, y);
  }
  cv.set_global_alpha(1);
}

// canvas_more_calls.html's picture(): a linear gradient from opaque through
// a translucent stop back to opaque, under a dozen seeded translucent discs.
image::Image translucent_picture(uint32_t w, uint32_t h, uint32_t seed) {
  canvas::Canvas s{w, h};
  Mulberry r{seed};
  canvas::Paint p;
  auto g = base::Rc<canvas::Gradient>::make();
  g->kind = canvas::Gradient::Linear;
  g->geometry[2] = w, g->geometry[3] = h;
  g->stops = {{0, {0.933f, 0.533f, 0.2f, 1}}, {0.5, {40 / 255.0f, 120 / 255.0f, 220 / 255.0f, 0.6f}},
              {1, {0.133f, 0.667f, 0.267f, 1}}};
  p.gradient = g;
  s.set_fill_paint(p), s.fill_rect(0, 0, w, h);
  for (int k = 0; k < 12; ++k) {
    s.set_fill_color(("rgba(" + std::to_string(int(r.next() * 256)) + "," + std::to_string(int(r.next() * 256)) + "," +
                      std::to_string(int(r.next() * 256)) + "," + std::to_string(0.2 + r.next() * 0.8) + ")")
                         .c_str());
    s.begin_path();
    s.path().arc(r.next() * w, r.next() * h, 6 + r.next() * w / 5, 0, 6.283, false, s.state().matrix);
    s.fill(canvas::FillRule::NonZero);
  }
  return s.snapshot();
}

// canvas_more_calls.html's alpha_fade_large: a translucent 640 by 480
// picture drawn again and again a few pixels apart under alphas from 0.1
// to 1 over a cleared canvas, so that most pixels beneath are neither clear
// nor opaque; and pictures of other sizes and seeds at seeded whole places.
void fade_translucent(canvas::Canvas& cv, int count) {
  static const image::Image pictures[] = {translucent_picture(640, 480, 2027), translucent_picture(200, 90, 7)};
  Mulberry r{33};
  for (int i = 0; i < count; ++i) {
    if (i % 20 == 0) cv.clear_rect(0, 0, 1024, 1024);
    cv.set_global_alpha((i % 10 + 1) / 10.0);
    if (i % 4 == 3)
      cv.draw_image_at(pictures[1], std::floor(r.next() * 900), std::floor(r.next() * 1000 - 40));
    else
      cv.draw_image_at(pictures[0], 40 + (i & 7), 60);
  }
  cv.set_global_alpha(1);
}

// fade's pictures over an opaque backdrop, as a page fades a picture in over
// its background.
void fade_over(canvas::Canvas& cv, int count) {
  cv.set_fill_color("#8ac"), cv.fill_rect(0, 0, 1024, 1024);
  fade(cv, count);
}

// A gradient of the kind and geometry with two to six seeded stops, as the
// page's stops() makes them.
canvas::Paint gradient_paint(canvas::Gradient::Kind kind, std::initializer_list<double> geometry, Seeded& r) {
  canvas::Paint p;
  auto g = base::Rc<canvas::Gradient>::make();
  g->kind = kind;
  std::copy(geometry.begin(), geometry.end(), g->geometry);
  const int k = 2 + int(r.next() * 5);
  for (int j = 0; j < k; ++j) {
    const float red = float(std::floor(r.next() * 256)) / 255, green = float(std::floor(r.next() * 256)) / 255;
    const float blue = float(std::floor(r.next() * 256)) / 255;
    const float alpha = float(std::round((0.3 + r.next() * 0.7) * 100) / 100);
    g->stops.push_back({double(j) / (k - 1), {red, green, blue, alpha}});
  }
  p.gradient = g;
  return p;
}

// canvas_more_calls.html's radial_many_stops and conic_wheels: each shape
// its own gradient of eight or twelve seeded stops (so each a table of its
// own), radial ones over rectangles of 8 to 118 pixels and conic ones over
// discs, translucent and opaque stops.
void own_stops(canvas::Canvas& cv, int count) {
  Mulberry r{2027};
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 900, y = r.next() * 900, w = 8 + r.next() * 110, h = 8 + r.next() * 90;
    canvas::Paint p;
    auto g = base::Rc<canvas::Gradient>::make();
    const bool conic = i % 3 == 2;
    g->kind = conic ? canvas::Gradient::Conic : canvas::Gradient::Radial;
    const double geometry[6] = {x + w / 3, y + h / 3, 2, x + w / 2, y + h / 2, w};
    const double cone[3] = {r.next() * 6.283, x, y};
    std::copy_n(conic ? cone : geometry, conic ? 3 : 6, g->geometry);
    const int k = conic ? 12 : 8;
    for (int j = 0; j < k; ++j)
      g->stops.push_back({double(j) / (k - 1), {float(r.next()), float(r.next()), float(r.next()),
                                                 j % 2 ? 1.0f : float(0.2 + r.next() * 0.8)}});
    p.gradient = g;
    cv.set_fill_paint(p);
    if (conic) {
      cv.begin_path();
      cv.path().arc(x, y, w / 2, 0, 2 * M_PI, false, cv.state().matrix);
      cv.fill(canvas::FillRule::NonZero);
    } else {
      cv.fill_rect(x, y, w, h);
    }
  }
}

// A gradient paint and the rectangle it fills.
struct Fill {
  canvas::Paint p;
  double x, y, w, h;
};

// `count` fills, taking the list's in turn.
void fill_in_turn(canvas::Canvas& cv, const std::vector<Fill>& f, int count) {
  for (int i = 0; i < count; ++i) {
    const Fill& v = f[size_t(i) % f.size()];
    cv.set_fill_paint(v.p);
    cv.fill_rect(v.x, v.y, v.w, v.h);
  }
}

// conicGradient_fillRect: 30 gradients of two to six stops filling
// rectangles 100 to 400 across, each about a centre inside its rectangle.
void conic(canvas::Canvas& cv, int count) {
  Seeded r{777};
  std::vector<Fill> f;
  for (int i = 0; i < 30; ++i) {
    const double x = r.next() * 700, y = r.next() * 700, w = 100 + r.next() * 300, h = 100 + r.next() * 300;
    const double start = r.next() * 2 * M_PI, cx = x + r.next() * w, cy = y + r.next() * h;
    f.push_back({gradient_paint(canvas::Gradient::Conic, {start, cx, cy}, r), x, y, w, h});
  }
  fill_in_turn(cv, f, count);
}

// Conic fills the page does not make: small and thin rectangles, centres
// outside them, turned and scaled transforms, start angles past a turn.
void conic_other(canvas::Canvas& cv, int count) {
  Seeded r{4040};
  for (int i = 0; i < count; ++i) {
    const double w = 3 + r.next() * (i % 3 ? 120 : 600), h = 1 + r.next() * (i % 2 ? 30 : 500);
    const double x = r.next() * 900, y = r.next() * 900;
    const double start = (r.next() - 0.5) * 40, cx = x + (r.next() * 3 - 1) * w, cy = y + (r.next() * 3 - 1) * h;
    cv.set_fill_paint(gradient_paint(canvas::Gradient::Conic, {start, cx, cy}, r));
    cv.set_transform(1, 0, 0, 1, 0, 0);
    if (i % 4 == 0) cv.translate(512, 512), cv.rotate(r.next() * 6), cv.scale(1.5, 0.7), cv.translate(-512, -512);
    cv.fill_rect(x, y, w, h);
  }
  cv.set_transform(1, 0, 0, 1, 0, 0);
}

// radialGradient_fillRect: 30 gradients of two to six stops filling
// rectangles 100 to 400 across, from a small circle at the middle to one of
// 40 to 240 a little beside it.
void radial(canvas::Canvas& cv, int count) {
  Seeded r{888};
  std::vector<Fill> f;
  for (int i = 0; i < 30; ++i) {
    const double x = r.next() * 700, y = r.next() * 700, w = 100 + r.next() * 300, h = 100 + r.next() * 300;
    const double r0 = r.next() * 20, dx = r.next() * 20, r1 = 40 + r.next() * 200;
    f.push_back({gradient_paint(canvas::Gradient::Radial, {x + w / 2, y + h / 2, r0, x + w / 2 + dx, y + h / 2, r1}, r),
                 x, y, w, h});
  }
  fill_in_turn(cv, f, count);
}

// Radial fills the page does not make: circles apart (cones), one inside
// the other off centre, equal radii, a start circle larger than the end,
// small and thin rectangles, turned and scaled transforms.
void radial_other(canvas::Canvas& cv, int count) {
  Seeded r{5050};
  for (int i = 0; i < count; ++i) {
    const double w = 3 + r.next() * (i % 3 ? 120 : 600), h = 1 + r.next() * (i % 2 ? 30 : 500);
    const double x = r.next() * 900, y = r.next() * 900;
    const double x0 = x + (r.next() * 3 - 1) * w, y0 = y + (r.next() * 3 - 1) * h;
    const double x1 = i % 5 == 0 ? x0 : x + (r.next() * 3 - 1) * w, y1 = y + (r.next() * 3 - 1) * h;
    double r0 = r.next() * 80, r1 = r.next() * 400;
    if (i % 7 == 0) r1 = r0;
    if (i % 6 == 1) std::swap(r0, r1);
    cv.set_fill_paint(gradient_paint(canvas::Gradient::Radial, {x0, y0, r0, x1, y1, r1}, r));
    cv.set_transform(1, 0, 0, 1, 0, 0);
    if (i % 4 == 0) cv.translate(512, 512), cv.rotate(r.next() * 6), cv.scale(1.5, 0.7), cv.translate(-512, -512);
    cv.fill_rect(x, y, w, h);
  }
  cv.set_transform(1, 0, 0, 1, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const drawing_calls::Case cases[] = {{"shadow", shadow, 300},          {"shadow_other", shadow_other, 200},
                                       {"tooltip", tooltip, 200},         {"shadow_paths", shadow_paths, 60},
                                       {"rotated", rotated, 40},          {"rotated_small", rotated_small, 240},
                                       {"rotated_other", rotated_other, 200}, {"conic", conic, 30},
                                       {"conic_other", conic_other, 100}, {"radial", radial, 30},
                                       {"radial_other", radial_other, 100}, {"sprites", sprites, 400},
                                       {"sprites_other", sprites_other, 400}, {"operator_discs", operator_discs, 800},
                                       {"blends", blends, 400},           {"fade", fade, 40},
                                       {"fade_over", fade_over, 40},      {"fade_translucent", fade_translucent, 40},
                                       {"own_stops", own_stops, 300},     {"canvas_scaled", canvas_scaled, 200},
                                       {"scaled_other", scaled_other, 300}, {"pattern", pattern, 40},
                                       {"pattern_other", pattern_other, 100}, {"pattern_turned", pattern_turned, 200},
                                       {"pixel_art", pixel_art, 120}};
  return drawing_calls::run(argc, argv, cases);
}
