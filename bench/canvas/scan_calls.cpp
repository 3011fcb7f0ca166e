// The canvas drawings whose time goes to the scan converter, drawn once each
// by a plain program (no timing loop), so that callgrind counts the same
// instructions every run: wide round strokes, round-joined Bézier strokes,
// thin and long round-joined butt-capped curves, filled stars and stroked
// text, made as bench/pages/canvas_stroke_styles.html and canvas_paths.html
// make them, and shapes no page draws (very wide strokes, tiny ones,
// self-crossing fills under both rules, large ellipses) or draws only as
// part of a chart (small discs under an alpha, pie wedges), and
// canvas_app_calls.html's turned rectangles and canvas_games.html's
// labelled rounded buttons, and the charts' and apps' thin quadratics,
// sparklines and wide arcs, and seeded shapes of other kinds (polygons of
// many corners, text-like outlines, thin polylines, chart lines of many
// points, a dense pan of a long series). Prints the
// time and a hash of the pixels, which a faster scan must leave as they
// are.
//
//     scan_calls [wide|bezier|thin|big|star|text|bevel|mixed|dashed|fat|
//                 tiny|crossed|large|discs|wedges|polygons|buttons|rotated_rects|quadratic|
//                 sparklines|wide_arcs|many_edges|outlines|thin_lines|chart_lines|dense_lines|all] [repeats]
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "drawing_calls.h"

namespace {

using drawing_calls::colour;
using drawing_calls::Seeded;

// canvas_stroke_styles.html's wide_round_round: paths of two cubics over 120
// pixels, 12 to 30 wide, round joins and caps.
void wide(canvas::Canvas& cv, int count) {
  Seeded r{777};
  cv.set_line_join("round"), cv.set_line_cap("round");
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000, y = r.next() * 1000;
    double p[12];
    for (double& v : p) v = (&v - p) % 2 ? y + (r.next() - 0.5) * 120 : x + (r.next() - 0.5) * 120;
    cv.begin_path();
    cv.path().move_to(x, y, {});
    cv.path().cubic_to(p[0], p[1], p[2], p[3], p[4], p[5], {});
    cv.path().cubic_to(p[6], p[7], p[8], p[9], p[10], p[11], {});
    cv.set_line_width(12 + r.next() * 18), cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// canvas_stroke_styles.html's paths(): `count` paths of `pieces` cubics
// spread over `size` pixels, `w0` to `w1` wide, stroked with round joins
// and butt caps (or `cap`).
void round_butt(canvas::Canvas& cv, int count, int pieces, double size, double w0, double w1,
                const char* cap = "butt") {
  Seeded r{777};
  cv.set_line_join("round"), cv.set_line_cap(cap);
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000, y = r.next() * 1000;
    cv.begin_path();
    cv.path().move_to(x, y, {});
    for (int k = 0; k < pieces; ++k) {
      double p[6];
      for (double& v : p) v = (&v - p) % 2 ? y + (r.next() - 0.5) * size : x + (r.next() - 0.5) * size;
      cv.path().cubic_to(p[0], p[1], p[2], p[3], p[4], p[5], {});
    }
    cv.set_line_width(w0 + r.next() * (w1 - w0)), cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// thin_round_butt: two cubics over 50 pixels, 0.5 to 2 wide.
void thin(canvas::Canvas& cv, int count) { round_butt(cv, count, 2, 50, 0.5, 2); }

// big_round_butt: three cubics over 400 pixels, 2 to 6 wide.
void big(canvas::Canvas& cv, int count) { round_butt(cv, count, 3, 400, 2, 6); }

// canvas_paths.html's bezier_stroke_round: a cubic and a line over 10 to 70
// pixels, 1 to 9 wide, round joins and caps.
void bezier(canvas::Canvas& cv, int count) {
  Seeded r{4242};
  cv.set_line_join("round"), cv.set_line_cap("round");
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000, y = r.next() * 1000, s = 10 + r.next() * 60;
    double p[8];
    for (double& v : p) v = (&v - p) % 2 ? y + (r.next() - 0.5) * s : x + (r.next() - 0.5) * s;
    cv.begin_path();
    cv.path().move_to(x, y, {});
    cv.path().cubic_to(p[0], p[1], p[2], p[3], p[4], p[5], {});
    cv.path().line_to(p[6], p[7], {});
    cv.set_line_width(1 + r.next() * 8), cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// canvas_paths.html's star_fill: stars of five to eight points, 5 to 45
// pixels across.
void star(canvas::Canvas& cv, int count) {
  Seeded r{99};
  for (int i = 0; i < count; ++i) {
    const double cx = r.next() * 1000, cy = r.next() * 1000, radius = 5 + r.next() * 40;
    const int k = 5 + int(r.next() * 4);
    const double a = r.next() * 6.283;
    cv.begin_path();
    for (int j = 0; j < 2 * k; ++j) {
      const double rr = j % 2 ? radius * (0.35 + r.next() * 0.2) : radius, t = a + j * M_PI / k;
      j ? cv.path().line_to(cx + rr * std::cos(t), cy + rr * std::sin(t), {})
        : cv.path().move_to(cx + rr * std::cos(t), cy + rr * std::sin(t), {});
    }
    cv.path().close();
    cv.set_fill_color(colour(i));
    cv.fill(canvas::FillRule::NonZero);
  }
}

// canvas_stroke_styles.html's curve_bevel_butt: two cubics over 60 pixels,
// 2 to 10 wide, bevel joins and butt caps; with `mixed`, each path's join
// drawn from round, bevel and miter instead.
void joins(canvas::Canvas& cv, int count, bool mixed) {
  Seeded r{4243};
  const char* kinds[] = {"round", "bevel", "miter"};
  cv.set_line_join("bevel"), cv.set_line_cap("butt");
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000, y = r.next() * 1000;
    cv.begin_path();
    cv.path().move_to(x, y, {});
    for (int k = 0; k < 2; ++k) {
      double p[6];
      for (double& v : p) v = (&v - p) % 2 ? y + (r.next() - 0.5) * 60 : x + (r.next() - 0.5) * 60;
      cv.path().cubic_to(p[0], p[1], p[2], p[3], p[4], p[5], {});
    }
    cv.set_line_width(2 + r.next() * 8), cv.set_stroke_color(colour(i));
    if (mixed) cv.set_line_join(kinds[int(r.next() * 3)]);
    cv.stroke();
  }
}
void bevel(canvas::Canvas& cv, int count) { joins(cv, count, false); }
void mixed(canvas::Canvas& cv, int count) { joins(cv, count, true); }

// dashed_round_round: two cubics over 120 pixels, 2 to 6 wide, dashes of 8
// and gaps of 5 with round caps and joins.
void dashed(canvas::Canvas& cv, int count) {
  cv.set_line_dash({8, 5});
  round_butt(cv, count, 2, 120, 2, 6, "round");
  cv.set_line_dash({});
}

// Shapes no page draws, so that a change is judged beyond the pages' own:
// very wide round strokes (40 to 90) of long curves.
void fat(canvas::Canvas& cv, int count) {
  cv.set_line_cap("round");
  Seeded r{31};
  cv.set_line_join("round");
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000, y = r.next() * 1000;
    cv.begin_path();
    cv.path().move_to(x, y, {});
    double p[6];
    for (double& v : p) v = (&v - p) % 2 ? y + (r.next() - 0.5) * 300 : x + (r.next() - 0.5) * 300;
    cv.path().cubic_to(p[0], p[1], p[2], p[3], p[4], p[5], {});
    cv.set_line_width(40 + r.next() * 50), cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// Tiny round-capped strokes and dots of a pixel or two, as plots draw them.
void tiny(canvas::Canvas& cv, int count) {
  Seeded r{5151};
  cv.set_line_join("round"), cv.set_line_cap("round");
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000, y = r.next() * 1000;
    cv.begin_path();
    cv.path().move_to(x, y, {});
    cv.path().line_to(x + (r.next() - 0.5) * 4, y + (r.next() - 0.5) * 4, {});
    cv.path().quad_to(x + (r.next() - 0.5) * 6, y + (r.next() - 0.5) * 6, x + r.next() * 3, y + r.next() * 3, {});
    cv.set_line_width(0.3 + r.next() * 2.5), cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// Self-crossing polygons of 5 to 40 corners over 10 to 300 pixels, filled
// under the even-odd rule and, every other one, non-zero.
void crossed(canvas::Canvas& cv, int count) {
  Seeded r{2718};
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000, y = r.next() * 1000, s = 10 + r.next() * 290;
    const int n = 5 + int(r.next() * 36);
    cv.begin_path();
    cv.path().move_to(x, y, {});
    for (int k = 1; k < n; ++k) cv.path().line_to(x + (r.next() - 0.5) * s, y + (r.next() - 0.5) * s, {});
    cv.path().close();
    cv.set_fill_color(colour(i));
    cv.fill(i % 2 ? canvas::FillRule::NonZero : canvas::FillRule::EvenOdd);
  }
}

// Large filled ellipses (100 to 900 pixels) turned at random: long curved
// sides of many short edges.
void large(canvas::Canvas& cv, int count) {
  Seeded r{1618};
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1024, y = r.next() * 1024, a = 50 + r.next() * 400, b = 50 + r.next() * 400;
    cv.begin_path();
    (void)cv.path().ellipse(x, y, a, b, r.next() * 3, 0, 2 * M_PI, false, {});
    cv.set_fill_color(colour(i));
    cv.fill(canvas::FillRule::NonZero);
  }
}

// Small discs (1.5 to 10 pixels in radius) at fractional places in pale
// colours under a global alpha, as a scatter chart draws its dots.
void discs(canvas::Canvas& cv, int count) {
  Seeded r{2718};
  const char* paints[] = {"rgba(78,121,167,0.9)", "#f28e2b", "rgba(225,87,89,0.5)", "#76b7b2"};
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1024, y = r.next() * 1024, radius = 1.5 + r.next() * 8.5;
    (void)cv.set_global_alpha(0.3 + r.next() * 0.7);
    cv.begin_path();
    (void)cv.path().arc(x, y, radius, 0, 2 * M_PI, false, {});
    cv.set_fill_color(paints[i % 4]);
    cv.fill(canvas::FillRule::NonZero);
  }
  (void)cv.set_global_alpha(1);
}

// Pie wedges (a move to the centre, an arc of 0.1 to 2 radians, a close)
// of 20 to 200 pixels in radius, filled.
void wedges(canvas::Canvas& cv, int count) {
  Seeded r{3141};
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1024, y = r.next() * 1024, radius = 20 + r.next() * 180;
    const double a = r.next() * 6.283, b = a + 0.1 + r.next() * 1.9;
    cv.begin_path();
    cv.path().move_to(x, y, {});
    (void)cv.path().arc(x, y, radius, a, b, false, {});
    cv.path().close();
    cv.set_fill_color(colour(i));
    cv.fill(canvas::FillRule::NonZero);
  }
}

// canvas_app_calls.html's path2d_stroke: closed polygons of thirteen
// corners within 80 pixels, their sides crossing, stroked one pixel wide
// with miter joins: many short edges of thin sides, nearly parallel in
// pairs, and the spikes of sharp miters.
void polygons(canvas::Canvas& cv, int count) {
  Seeded r{77};
  std::vector<canvas::Path> paths(50);
  for (canvas::Path& p : paths) {
    const double cx = r.next() * 900 + 50, cy = r.next() * 900 + 50;
    p.move_to(cx, cy, {});
    for (int k = 0; k < 12; ++k) p.line_to(cx + (r.next() - 0.5) * 80, cy + (r.next() - 0.5) * 80, {});
    p.close();
  }
  cv.set_line_width(1);
  for (int i = 0; i < count; ++i) {
    cv.set_stroke_color(colour(i));
    cv.stroke_path2d(paths[size_t(i) % paths.size()]);
  }
}

// canvas_app_calls.html's rotated_rects: rectangles of 5 to 85 by 5 to 65
// turned about their centres at seeded angles (two sides that lean, each
// of two edges), and turns the page does not draw: near upright and near
// level ones, and long thin bars.
void rotated_rects(canvas::Canvas& cv, int count) {
  Seeded r{77};
  cv.set_fill_color("#3a7");
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000 + 10, y = r.next() * 1000 + 10;
    double a = r.next() * 6.28, w = 5 + r.next() * 80, h = 5 + r.next() * 60;
    if (i % 5 == 3) a = (r.next() - 0.5) * 0.02 + (i % 2) * M_PI / 2;
    if (i % 7 == 4) w = 100 + r.next() * 300, h = 0.5 + r.next() * 3;
    cv.save();
    cv.translate(x, y), cv.rotate(a), cv.fill_rect(-w / 2, -h / 2, w, h);
    cv.restore();
  }
}

// canvas_games.html's buttons: rounded rectangles of 110 to 120 by 36 at
// fractional places, radii of 6 to 14, filled in one of four colours,
// outlined one pixel wide in a translucent black and labelled in 13px
// text; and sizes the page does not draw (10 to 200 by 12 to 90, radii up
// to half the height, outlines 1 to 3 wide).
void buttons(canvas::Canvas& cv, int count) {
  Seeded r{66};
  const char* fills[] = {"#1a73e8", "#e8eaed", "#34a853", "#fbbc04"};
  cv.set_font("13px sans-serif"), cv.set_text_align("center"), cv.set_text_baseline("middle");
  for (int i = 0; i < count; ++i) {
    const bool page = i % 4 != 3;
    const double x = 10 + (i % 6) * 130 + r.next() * 4, y = 10 + (i / 6 % 16) * 55 + r.next() * 4;
    const double w = page ? 110 + r.next() * 10 : 10 + r.next() * 190, h = page ? 36 : 12 + r.next() * 78;
    const double radius = page ? 6 + r.next() * 8 : r.next() * h / 2;
    cv.set_fill_color(fills[int(r.next() * 4)]);
    cv.begin_path();
    (void)cv.path().round_rect(x, y, w, h, {{radius, radius}}, cv.state().matrix);
    cv.fill(canvas::FillRule::NonZero);
    cv.set_line_width(page ? 1 : 1 + r.next() * 2), cv.set_stroke_color("rgba(0,0,0,0.3)");
    cv.stroke();
    cv.set_fill_color("#202124");
    cv.fill_text("Button " + std::to_string(int(r.next() * 1000)), x + w / 2, y + h / 2, std::nullopt);
  }
}

// canvas_app_calls.html's quadratic_curves: one quadratic over 10 to 170
// pixels rising 5 to 65 and falling back, stroked one pixel wide.
void quadratic(canvas::Canvas& cv, int count) {
  Seeded r{77};
  cv.set_line_width(1), cv.set_stroke_color("#000");
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000 + 10, y = r.next() * 1000 + 10, w = 5 + r.next() * 80, h = 5 + r.next() * 60;
    cv.begin_path();
    cv.path().move_to(x, y, {});
    cv.path().quad_to(x + w, y - h, x + 2 * w, y, {});
    cv.stroke();
  }
}

// canvas_charts.html's sparklines: polylines of forty points 3.5 pixels
// apart, wandering up and down, stroked one pixel wide with miter joins.
void sparklines(canvas::Canvas& cv, int count) {
  Seeded r{2026};
  cv.set_line_width(1), cv.set_line_join("miter");
  for (int i = 0; i < count; ++i) {
    const double x0 = 20 + (i % 4) * 195, y0 = 40 + (i / 4 % 20) * 45;
    double v = r.next() * 100;
    cv.begin_path();
    for (int k = 0; k < 40; ++k) {
      v += (r.next() - 0.5) * 12;
      k ? cv.path().line_to(x0 + k * 3.5, y0 + 15 - v * 0.15, {}) : cv.path().move_to(x0, y0 + 15 - v * 0.15, {});
    }
    cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// canvas_more_calls.html's wide_arc_strokes: arcs of 1 to 4.5 radians and
// whole turned ellipses, 8 to 118 across, stroked 5 to 23 wide.
void wide_arcs(canvas::Canvas& cv, int count) {
  Seeded r{2027};
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 900 + 10, y = r.next() * 900 + 10, a = r.next() * 6.283, w = 8 + r.next() * 110,
                 h = 8 + r.next() * 90, k = 2 + r.next() * 14;
    cv.set_line_width(2 + k * 1.5), cv.set_stroke_color(colour(i));
    cv.begin_path();
    if (i & 1) (void)cv.path().arc(x, y, w / 2, a, a + 1 + k / 4, false, {});
    else (void)cv.path().ellipse(x, y, w / 2, h / 2, a, 0, 6.283, false, {});
    cv.stroke();
  }
}

// Filled polygons of 60 to 240 corners around a centre, each at a radius of
// its own (10 to 160 pixels, spiked in and out), under either rule: many
// edges crossing each row, joining and leaving all the way down.
void many_edges(canvas::Canvas& cv, int count) {
  Seeded r{6061};
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000, y = r.next() * 1000, size = 10 + r.next() * 150;
    const int n = 60 + int(r.next() * 180);
    cv.begin_path();
    for (int k = 0; k < n; ++k) {
      const double a = 6.283 * k / n, radius = size * (0.3 + 0.7 * r.next());
      k ? cv.path().line_to(x + radius * std::cos(a), y + radius * std::sin(a), {})
        : cv.path().move_to(x + radius, y, {});
    }
    cv.path().close();
    cv.set_fill_color(colour(i));
    cv.fill(i % 2 ? canvas::FillRule::NonZero : canvas::FillRule::EvenOdd);
  }
}

// Text-like outlines filled as one path: words of 4 to 12 letters 8 to 30
// pixels high, each letter a stem and a bowl (a closed ellipse) at
// fractional places, all letters of a word sharing their baseline and
// x-height, so that many edges join at one sub-scanline.
void outlines(canvas::Canvas& cv, int count) {
  Seeded r{8080};
  for (int i = 0; i < count; ++i) {
    const double x0 = r.next() * 900, base = 30 + r.next() * 970, h = 8 + r.next() * 22;
    const int letters = 4 + int(r.next() * 9);
    cv.begin_path();
    double x = x0;
    for (int k = 0; k < letters; ++k) {
      const double w = h * (0.4 + 0.3 * r.next()), stem = std::max(1.0, h / 9);
      const double top = base - (r.next() < 0.3 ? h * 1.4 : h);
      cv.path().move_to(x, base, {});
      cv.path().line_to(x, top, {});
      cv.path().line_to(x + stem, top, {});
      cv.path().line_to(x + stem, base, {});
      cv.path().close();
      (void)cv.path().ellipse(x + stem + w / 2, base - h / 2, w / 2, h / 2, 0, 0, 6.283, false, {});
      cv.path().close();
      x += stem + w + h * 0.15;
    }
    cv.set_fill_color(colour(i));
    cv.fill(canvas::FillRule::NonZero);
  }
}

// Thin polylines of 20 to 80 points 2 to 8 pixels apart in any direction,
// 0.5 to 1.5 wide, with bevel and miter joins: outlines of many short
// edges whose sides cross.
void thin_lines(canvas::Canvas& cv, int count) {
  Seeded r{9090};
  for (int i = 0; i < count; ++i) {
    double x = r.next() * 1000, y = r.next() * 1000, a = r.next() * 6.283;
    const int n = 20 + int(r.next() * 60);
    cv.set_line_join(i % 2 ? "bevel" : "miter"), cv.set_line_width(0.5 + r.next());
    cv.begin_path();
    cv.path().move_to(x, y, {});
    for (int k = 1; k < n; ++k) {
      a += (r.next() - 0.5) * 2;
      const double step = 2 + r.next() * 6;
      x += step * std::cos(a), y += step * std::sin(a);
      cv.path().line_to(x, y, {});
    }
    cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// Chart lines as Flot, dygraphs and Leaflet stroke them: seeded random walks
// of 200 to 2,000 points across 800 pixels, 0.5 to 3 wide (mostly 1 or
// less), mostly round joins (Flot's and Leaflet's) with miter and bevel
// ones, butt or round caps, under no transform, a half-pixel shift or a
// HiDPI scale of 2: one long outline of many short edges a stroke.
void chart_lines(canvas::Canvas& cv, int count) {
  Seeded r{5150};
  const double widths[] = {0.5, 0.75, 1, 1, 1, 1.5, 2, 3};
  const char* joins[] = {"round", "round", "miter", "bevel"};
  for (int i = 0; i < count; ++i) {
    const int n = 200 + int(r.next() * 1800);
    cv.save();
    const double shape = r.next();
    if (shape < 0.25) cv.translate(0.5, 0.5);
    else if (shape < 0.4) cv.scale(2, 2);
    cv.set_line_width(widths[int(r.next() * 8)]), cv.set_line_join(joins[int(r.next() * 4)]);
    cv.set_line_cap(r.next() < 0.7 ? "butt" : "round");
    const double top = 20 + r.next() * 300;
    double v = r.next() * 100;
    cv.begin_path();
    for (int k = 0; k < n; ++k) {
      v += (r.next() - 0.5) * 8;
      const double x = 20 + k * 800.0 / n, y = top + 200 - v;
      k ? cv.path().line_to(x, y, cv.state().matrix) : cv.path().move_to(x, y, cv.state().matrix);
    }
    cv.set_stroke_color(colour(i));
    cv.stroke();
    cv.restore();
  }
}

// A pan of a long Flot series: walks of 5,000 to 10,000 points across 800
// pixels, one pixel wide with round joins, a dozen points a pixel column,
// so that many edges join each sub-scanline together.
void dense_lines(canvas::Canvas& cv, int count) {
  Seeded r{2020};
  cv.set_line_width(1), cv.set_line_join("round");
  for (int i = 0; i < count; ++i) {
    const int n = 5000 + int(r.next() * 5000);
    double v = r.next() * 100;
    cv.begin_path();
    for (int k = 0; k < n; ++k) {
      v += (r.next() - 0.5) * 8;
      const double x = 20 + k * 800.0 / n, y = 300 - v;
      k ? cv.path().line_to(x, y, {}) : cv.path().move_to(x, y, {});
    }
    cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// Outlined words at a few sizes.
void text(canvas::Canvas& cv, int count) {
  Seeded r{5};
  for (int i = 0; i < count; ++i) {
    const int size = 12 + int(r.next() * 40);
    cv.set_font((std::to_string(size) + "px sans-serif").c_str());
    cv.set_line_width(1 + r.next() * 2), cv.set_stroke_color(colour(i));
    cv.stroke_text("Larkspan strokes", r.next() * 800, 40 + r.next() * 960, std::nullopt);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const drawing_calls::Case cases[] = {{"wide", wide, 1000}, {"bezier", bezier, 2000}, {"thin", thin, 2000},
                                       {"big", big, 500},   {"star", star, 2000},     {"text", text, 300},
                                       {"bevel", bevel, 2000}, {"mixed", mixed, 2000},  {"dashed", dashed, 1000},
                                       {"fat", fat, 200},   {"tiny", tiny, 4000},     {"crossed", crossed, 1000},
                                       {"large", large, 100}, {"discs", discs, 20000},  {"wedges", wedges, 400},
                                       {"polygons", polygons, 400}, {"buttons", buttons, 400},
                                       {"rotated_rects", rotated_rects, 4000}, {"quadratic", quadratic, 4000},
                                       {"sparklines", sparklines, 400},  {"wide_arcs", wide_arcs, 1000},
                                       {"many_edges", many_edges, 400}, {"outlines", outlines, 400},
                                       {"thin_lines", thin_lines, 1000}, {"chart_lines", chart_lines, 60},
                                       {"dense_lines", dense_lines, 10}};
  return drawing_calls::run(argc, argv, cases);
}
