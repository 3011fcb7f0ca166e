// The canvas strokes whose time goes to the stroker (dashes, joins, caps)
// as much as to the scan converter, drawn once each by a plain program (no
// timing loop), so that callgrind counts the same instructions every run:
// bench/pages/canvas_stroke_styles.html's zigzags, bevelled curves and
// dashed curves, canvas_paths.html's Bézier strokes with mixed joins, and
// strokes the pages do not draw (other widths, dash patterns and offsets,
// curve sizes, closed and arc subpaths, turned and scaled transforms), and
// canvas_app_calls.html's thin quadratic curves,
// canvas_more_calls.html's wide arcs and canvas_stroke_styles.html's
// polygons one pixel wide and one and a half, and the seeded quadratics,
// sparklines and wide arcs of the same pages, and canvas_app_calls.html's
// dashed rectangles and seeded dashed rectangles, polylines and arcs.
// Prints the time and a hash of the pixels, which a faster stroker must
// leave as they are.
//
//     stroke_calls [zigzag_miter|curve_bevel|zigzag_round|dashed|joins|dashed_other|other|
//                   sparklines|rings|thin_other|quadratics|wide_arcs|polygons_1px|polygons_1_5px|
//                   seeded_quadratics|sparklines_varied|seeded_wide_arcs|dashed_rects|
//                   seeded_dashes|all]
//                  [repeats]
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "drawing_calls.h"

namespace {

using drawing_calls::colour;
using drawing_calls::Seeded;

// canvas_stroke_styles.html's paths() and strokes(): `count` paths of
// `pieces` cubics (or lines) spread over `size` pixels, `w0` to `w1` wide.
void styled(canvas::Canvas& cv, int count, int pieces, double size, double w0, double w1, bool lines,
            const char* join, const char* cap, const std::vector<double>& dash) {
  Seeded r{777};
  cv.set_line_join(join), cv.set_line_cap(cap), cv.set_line_dash(dash);
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000, y = r.next() * 1000;
    cv.begin_path();
    cv.path().move_to(x, y, {});
    std::vector<double> p(size_t(pieces * (lines ? 2 : 6)));
    for (size_t k = 0; k < p.size(); ++k) p[k] = k % 2 ? y + (r.next() - 0.5) * size : x + (r.next() - 0.5) * size;
    for (size_t k = 0; k < p.size(); k += lines ? 2 : 6)
      lines ? cv.path().line_to(p[k], p[k + 1], {})
            : cv.path().cubic_to(p[k], p[k + 1], p[k + 2], p[k + 3], p[k + 4], p[k + 5], {});
    cv.set_line_width(w0 + r.next() * (w1 - w0)), cv.set_stroke_color(colour(i));
    cv.stroke();
  }
  cv.set_line_dash({});
}

void zigzag_miter(canvas::Canvas& cv, int count) { styled(cv, count, 6, 60, 2, 10, true, "miter", "square", {}); }
void curve_bevel(canvas::Canvas& cv, int count) { styled(cv, count, 2, 60, 2, 10, false, "bevel", "butt", {}); }
void zigzag_round(canvas::Canvas& cv, int count) { styled(cv, count, 6, 60, 2, 10, true, "round", "round", {}); }
void dashed(canvas::Canvas& cv, int count) { styled(cv, count, 2, 120, 2, 6, false, "round", "round", {8, 5}); }

// canvas_paths.html's bezier_stroke_joins: a cubic and a line over 10 to 70
// pixels, 1 to 9 wide, round caps, each with a round, bevel or miter join.
void joins(canvas::Canvas& cv, int count) {
  Seeded r{4242};
  const char* kinds[] = {"round", "bevel", "miter"};
  cv.set_line_cap("round");
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000, y = r.next() * 1000, s = 10 + r.next() * 60;
    double p[8];
    for (double& v : p) v = (&v - p) % 2 ? y + (r.next() - 0.5) * s : x + (r.next() - 0.5) * s;
    const double width = 1 + r.next() * 8;
    cv.begin_path();
    cv.path().move_to(x, y, {});
    cv.path().cubic_to(p[0], p[1], p[2], p[3], p[4], p[5], {});
    cv.path().line_to(p[6], p[7], {});
    cv.set_line_width(width), cv.set_stroke_color(colour(i));
    cv.set_line_join(kinds[int(r.next() * 3)]);
    cv.stroke();
  }
}

// Dashes the pages do not draw: patterns of one to five entries from 0 to
// 30 (dots among them), offsets, all three caps and joins, lines and
// curves, some under a turned or scaled transform.
void dashed_other(canvas::Canvas& cv, int count) {
  Seeded r{2024};
  const char* caps[] = {"butt", "round", "square"};
  const char* kinds[] = {"round", "bevel", "miter"};
  for (int i = 0; i < count; ++i) {
    std::vector<double> dash(size_t(1 + r.next() * 5));
    for (double& v : dash) v = r.next() < 0.2 ? 0 : r.next() * 30;
    cv.set_line_dash(dash), cv.set_line_dash_offset((r.next() - 0.3) * 40);
    cv.set_line_cap(caps[i % 3]), cv.set_line_join(kinds[(i / 3) % 3]);
    cv.set_transform(1, 0, 0, 1, 0, 0);
    if (i % 4 == 1) cv.translate(512, 512), cv.rotate(r.next() * 6), cv.scale(0.5 + r.next() * 2, 0.5 + r.next()),
                    cv.translate(-512, -512);
    const double x = r.next() * 1000, y = r.next() * 1000, size = 20 + r.next() * 300;
    cv.begin_path();
    cv.path().move_to(x, y, cv.state().matrix);
    for (int k = 0; k < 1 + i % 4; ++k) {
      double p[6];
      for (double& v : p) v = (&v - p) % 2 ? y + (r.next() - 0.5) * size : x + (r.next() - 0.5) * size;
      i % 2 ? cv.path().line_to(p[0], p[1], cv.state().matrix)
            : cv.path().cubic_to(p[0], p[1], p[2], p[3], p[4], p[5], cv.state().matrix);
    }
    if (i % 5 == 0) cv.path().close();
    cv.set_line_width(0.3 + r.next() * 14), cv.set_stroke_color(colour(i));
    cv.stroke();
  }
  cv.set_line_dash({}), cv.set_line_dash_offset(0);
  cv.set_transform(1, 0, 0, 1, 0, 0);
}

// Solid strokes the pages do not draw: widths from 0.1 to 60, every join
// and cap, miter limits, quadratic curves, arcs and closed subpaths, curves
// of 3 to 600 pixels, some under a turned, skewed or scaled transform.
void other(canvas::Canvas& cv, int count) {
  Seeded r{9001};
  const char* caps[] = {"butt", "round", "square"};
  const char* kinds[] = {"round", "bevel", "miter"};
  for (int i = 0; i < count; ++i) {
    cv.set_line_cap(caps[int(r.next() * 3)]), cv.set_line_join(kinds[int(r.next() * 3)]);
    cv.set_miter_limit(1 + r.next() * 12);
    cv.set_transform(1, 0, i % 7 == 3 ? 0.5 : 0, 1, 0, 0);
    if (i % 3 == 2) cv.translate(512, 512), cv.rotate(r.next() * 6), cv.scale(0.2 + r.next() * 3, 0.4 + r.next()),
                    cv.translate(-512, -512);
    const canvas::Matrix& m = cv.state().matrix;
    const double x = r.next() * 1000, y = r.next() * 1000, size = 3 + r.next() * r.next() * 600;
    auto at = [&](double c, double v) { return c + (v - 0.5) * size; };
    cv.begin_path();
    cv.path().move_to(x, y, m);
    for (int k = 0; k < 1 + int(r.next() * 5); ++k) {
      const double a = r.next(), b = r.next(), c = r.next(), d = r.next(), e = r.next(), f = r.next();
      switch (int(r.next() * 4)) {
        case 0: cv.path().line_to(at(x, a), at(y, b), m); break;
        case 1: cv.path().quad_to(at(x, a), at(y, b), at(x, c), at(y, d), m); break;
        case 2: cv.path().cubic_to(at(x, a), at(y, b), at(x, c), at(y, d), at(x, e), at(y, f), m); break;
        default: cv.path().arc(at(x, a), at(y, b), c * size / 2, d * 7, e * 7, f < 0.5, m); break;
      }
    }
    if (r.next() < 0.3) cv.path().close();
    cv.set_line_width(0.1 + r.next() * r.next() * 60), cv.set_stroke_color(colour(i));
    cv.stroke();
  }
  cv.set_miter_limit(10);
  cv.set_transform(1, 0, 0, 1, 0, 0);
}

// canvas_charts.html's sparklines: polylines of 40 points 3.5 pixels
// apart, wandering up and down, one pixel wide with miter joins.
void sparklines(canvas::Canvas& cv, int count) {
  Seeded r{2026};
  cv.set_line_width(1), cv.set_line_join("miter"), cv.set_line_cap("butt");
  for (int i = 0; i < count; ++i) {
    const double x0 = 20 + r.next() * 800, y0 = 40 + r.next() * 900;
    double v = r.next() * 100;
    cv.begin_path();
    for (int k = 0; k < 40; ++k) {
      v += (r.next() - 0.5) * 12;
      cv.path().line_to(x0 + k * 3.5, y0 + 15 - v * 0.15, {});
    }
    cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// canvas_charts.html's scatter dots: circles of radius 2 to 8 stroked one
// pixel wide.
void rings(canvas::Canvas& cv, int count) {
  Seeded r{600};
  cv.set_line_width(1);
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000, y = r.next() * 1000, radius = 2 + r.next() * 6;
    cv.begin_path();
    (void)cv.path().arc(x, y, radius, 0, 2 * M_PI, false, {});
    cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// Thin strokes the pages do not draw: widths of 0.5 to 2.5, every join
// and cap, polylines of 2 to 60 points with steps of 0.3 to 20 pixels
// (spikes and near reversals among them), arcs and closed subpaths.
void thin_other(canvas::Canvas& cv, int count) {
  Seeded r{1357};
  const char* caps[] = {"butt", "round", "square"};
  const char* kinds[] = {"round", "bevel", "miter"};
  for (int i = 0; i < count; ++i) {
    cv.set_line_cap(caps[int(r.next() * 3)]), cv.set_line_join(kinds[int(r.next() * 3)]);
    const double x = r.next() * 1000, y = r.next() * 1000, step = 0.3 + r.next() * 20;
    cv.begin_path();
    if (i % 4 == 3) {
      (void)cv.path().arc(x, y, 1 + r.next() * 30, r.next() * 7, r.next() * 7, r.next() < 0.5, {});
    } else {
      const int n = 2 + int(r.next() * 59);
      cv.path().move_to(x, y, {});
      for (int k = 1; k < n; ++k)
        cv.path().line_to(x + k * step * (r.next() + 0.2), y + (r.next() - 0.5) * step * 4, {});
    }
    if (r.next() < 0.25) cv.path().close();
    cv.set_line_width(0.5 + r.next() * 2), cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// canvas_app_calls.html's quadratic curves: one quadratic a stroke, 10 to
// 170 pixels across and 5 to 65 high, one pixel wide, black.
void quadratics(canvas::Canvas& cv, int count) {
  Seeded r{77};
  cv.set_line_width(1), cv.set_line_join("miter"), cv.set_line_cap("butt");
  cv.set_stroke_color("#000");
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000 + 10, y = r.next() * 1000 + 10, w = 5 + r.next() * 80, h = 5 + r.next() * 60;
    cv.begin_path();
    cv.path().move_to(x, y, {});
    cv.path().quad_to(x + w, y - h, x + 2 * w, y, {});
    cv.stroke();
  }
}

// canvas_more_calls.html's wide_arc_strokes: arcs of 1 to 4.5 radians and
// whole turned ellipses, 4 to 60 pixels across, 5 to 26 wide, butt caps
// and miter joins, in translucent colours.
void wide_arcs(canvas::Canvas& cv, int count) {
  Seeded r{2027};
  cv.set_line_join("miter"), cv.set_line_cap("butt");
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 900 + 10, y = r.next() * 900 + 10, a = r.next() * 6.283, w = 8 + r.next() * 110;
    const double h = 8 + r.next() * 90, width = 2 + (2 + r.next() * 14) * 1.5;
    cv.set_line_width(width);
    cv.set_stroke_color("rgba(" + std::to_string(i * 37 % 256) + ",90,160,0.6)");
    cv.begin_path();
    if (i & 1) (void)cv.path().arc(x, y, w / 2, a, a + 1 + width / 6, false, {});
    else (void)cv.path().ellipse(x, y, w / 2, h / 2, a, 0, 6.283, false, {});
    cv.stroke();
  }
  cv.set_line_width(1);
}

// canvas_app_calls.html's seeded_quadratics: one to four joined quadratics
// over 6 to 400 pixels, bent either way, 0.5 to 3 wide, every cap and join,
// one in seven under a scale of 0.5 to 2.5, in translucent colours.
void seeded_quadratics(canvas::Canvas& cv, int count) {
  Seeded r{5003};
  const char* caps[] = {"butt", "round", "square"};
  const char* kinds[] = {"miter", "round", "bevel"};
  for (int i = 0; i < count; ++i) {
    const double cx = r.next() * 900 + 60, cy = r.next() * 900 + 60, size = 6 + r.next() * r.next() * 400;
    const double bend = (r.next() - 0.5) * 2, k = i % 7 == 0 ? 0.5 + r.next() * 2 : 1;
    const int n = 1 + int(r.next() * r.next() * 4);
    const double step = size / n;
    cv.save();
    cv.translate(cx, cy), cv.scale(k, k), cv.translate(-cx, -cy);
    cv.set_line_width(0.5 + r.next() * 2.5), cv.set_line_cap(caps[i % 3]), cv.set_line_join(kinds[(i >> 2) % 3]);
    cv.set_stroke_color("rgba(" + std::to_string(i * 37 % 200) + ",90,160,0.7)");
    const canvas::Matrix m = cv.state().matrix;
    double x = cx - size / 2, y = cy;
    cv.begin_path();
    cv.path().move_to(x, y, m);
    for (int j = 0; j < n; ++j) {
      const double ny = y + (r.next() - 0.5) * step;
      cv.path().quad_to(x + step / 2, y - bend * step, x + step, ny, m);
      x += step, y = ny;
    }
    cv.stroke();
    cv.restore();
  }
}

// canvas_charts.html's sparklines_varied: 20 to 120 points 1.5 to 6 pixels
// apart (150 pixels at most), wandering by 2 to 30 pixels, 0.75 to 2.5
// wide, with every join.
void sparklines_varied(canvas::Canvas& cv, int count) {
  Seeded r{2027};
  const char* kinds[] = {"miter", "round", "bevel"};
  cv.set_line_cap("butt");
  for (int i = 0; i < count; ++i) {
    const double x0 = 20 + r.next() * 800, y0 = 40 + r.next() * 900;
    const int n = 20 + int(r.next() * 100);
    const double dx = std::min(1.5 + r.next() * 4.5, 150.0 / n), swing = 2 + r.next() * 28;
    double v = r.next() * 100;
    cv.set_line_width(0.75 + r.next() * 1.75), cv.set_line_join(kinds[i % 3]);
    cv.begin_path();
    for (int k = 0; k < n; ++k) {
      v += (r.next() - 0.5) * 12;
      cv.path().line_to(x0 + k * dx, y0 + 15 - v * swing / 100, {});
    }
    cv.set_stroke_color(colour(i));
    cv.stroke();
  }
}

// canvas_more_calls.html's seeded_wide_arcs: arcs of radius 3 to 123, 2 to
// 40 wide, sweeping 0.2 to 6.2 radians (every fourth a whole turn), every
// cap, one in five anticlockwise, in translucent colours.
void seeded_wide_arcs(canvas::Canvas& cv, int count) {
  Seeded r{6007};
  const char* caps[] = {"butt", "round", "square"};
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 900 + 60, y = r.next() * 900 + 60, radius = 3 + r.next() * r.next() * 120;
    const double width = 2 + r.next() * r.next() * 38, a = r.next() * 6.283;
    const double sweep = i % 4 == 0 ? 6.2832 : 0.2 + r.next() * 6;
    cv.set_line_width(width), cv.set_line_cap(caps[i % 3]);
    cv.set_stroke_color("rgba(" + std::to_string(i * 53 % 256) + ",120,160,0.6)");
    cv.begin_path();
    (void)cv.path().arc(x, y, radius, a, a + sweep, i % 5 == 1, {});
    cv.stroke();
  }
  cv.set_line_width(1), cv.set_line_cap("butt");
}

// canvas_stroke_styles.html's polygons_1px and polygons_1_5px: 500 open
// polylines of thirteen corners over 80 pixels, made as the page's paths()
// makes them, stroked with miter joins and butt caps one pixel wide, or one
// and a half.
void polygons_of_width(canvas::Canvas& cv, int count, double width) {
  Seeded r{777};
  std::vector<std::vector<double>> list(500);
  for (std::vector<double>& p : list) {
    const double x = r.next() * 1000, y = r.next() * 1000;
    p = {x, y};
    for (int k = 0; k < 12; ++k) {
      const double px = x + (r.next() - 0.5) * 80;
      p.push_back(px), p.push_back(y + (r.next() - 0.5) * 80);
    }
    r.next();  // the page's width, 1 + 0 × it
  }
  cv.set_line_join("miter"), cv.set_line_cap("butt"), cv.set_line_dash({});
  for (int i = 0; i < count; ++i) {
    const std::vector<double>& p = list[size_t(i) % list.size()];
    cv.begin_path();
    cv.path().move_to(p[0], p[1], {});
    for (size_t k = 2; k < p.size(); k += 2) cv.path().line_to(p[k], p[k + 1], {});
    cv.set_line_width(width), cv.set_stroke_color(colour(i % 500));
    cv.stroke();
  }
}
void polygons_1px(canvas::Canvas& cv, int count) { polygons_of_width(cv, count, 1); }
void polygons_1_5px(canvas::Canvas& cv, int count) { polygons_of_width(cv, count, 1.5); }

// canvas_app_calls.html's dashed_rects: rectangles of 5 to 85 by 5 to 65
// pixels anywhere on the canvas, one pixel wide, dashes of 6 and 4 whose
// offset moves by one from each rectangle to the next.
void dashed_rects(canvas::Canvas& cv, int count) {
  Seeded r{77};
  cv.set_line_dash({6, 4});
  for (int i = 0; i < count; ++i) {
    const double x = r.next() * 1000 + 10, y = r.next() * 1000 + 10;
    r.next();
    const double w = 5 + r.next() * 80, h = 5 + r.next() * 60;
    cv.set_line_dash_offset(i), cv.set_stroke_color(colour(i));
    cv.stroke_rect(x, y, w, h);
  }
  cv.set_line_dash({}), cv.set_line_dash_offset(0);
}

// canvas_app_calls.html's seeded_dashes: rectangles, open polylines of two
// to six corners and arcs of 10 to 200 pixels, 0.5 to 6 wide, patterns of
// one to four entries (dots among them), offsets, every cap and join, some
// under a turn or a scale.
void seeded_dashes(canvas::Canvas& cv, int count) {
  Seeded r{6151};
  const char* caps[] = {"butt", "round", "square"};
  const char* kinds[] = {"miter", "round", "bevel"};
  for (int i = 0; i < count; ++i) {
    std::vector<double> dash(size_t(1 + r.next() * 4));
    for (double& v : dash) v = r.next() < 0.15 ? 0 : 1 + r.next() * 12;
    const double x = r.next() * 900 + 60, y = r.next() * 900 + 60, s = 10 + r.next() * r.next() * 190;
    const double offset = r.next() * 20, width = 0.5 + r.next() * r.next() * 5.5;
    const double turn = i % 4 == 3 ? r.next() * 6.28 : 0, zoom = i % 7 == 6 ? 0.5 + r.next() * 1.5 : 1;
    cv.set_transform(1, 0, 0, 1, 0, 0);
    cv.translate(x, y), cv.rotate(turn), cv.scale(zoom, zoom);
    cv.set_line_width(width), cv.set_line_cap(caps[i % 3]), cv.set_line_join(kinds[(i >> 2) % 3]);
    cv.set_line_dash(dash), cv.set_line_dash_offset(offset), cv.set_stroke_color(colour(i));
    const canvas::Matrix& m = cv.state().matrix;
    if (i % 3 == 0) {
      cv.stroke_rect(-s / 2, -s / 3, s, s * 0.6);
      continue;
    }
    cv.begin_path();
    if (i % 3 == 1) {
      cv.path().move_to((r.next() - 0.5) * s, (r.next() - 0.5) * s, m);
      for (int k = 1; k < 2 + i % 5; ++k) {
        const double px = (r.next() - 0.5) * s;
        cv.path().line_to(px, (r.next() - 0.5) * s, m);
      }
    } else {
      (void)cv.path().arc(0, 0, s / 2, offset, offset + 1 + width, false, m);
    }
    cv.stroke();
  }
  cv.set_line_dash({}), cv.set_line_dash_offset(0), cv.set_transform(1, 0, 0, 1, 0, 0);
  cv.set_line_width(1), cv.set_line_cap("butt"), cv.set_line_join("miter");
}

}  // namespace

int main(int argc, char** argv) {
  const drawing_calls::Case cases[] = {{"zigzag_miter", zigzag_miter, 2000}, {"curve_bevel", curve_bevel, 2000},
                                       {"zigzag_round", zigzag_round, 2000}, {"dashed", dashed, 1000},
                                       {"joins", joins, 2000},               {"dashed_other", dashed_other, 1000},
                                       {"other", other, 2000},               {"sparklines", sparklines, 2000},
                                       {"rings", rings, 4000},               {"thin_other", thin_other, 2000},
                                       {"quadratics", quadratics, 2000},
                                       {"wide_arcs", wide_arcs, 1000},       {"polygons_1px", polygons_1px, 500},
                                       {"polygons_1_5px", polygons_1_5px, 500},
                                       {"seeded_quadratics", seeded_quadratics, 1000},
                                       {"sparklines_varied", sparklines_varied, 1000},
                                       {"seeded_wide_arcs", seeded_wide_arcs, 1000},
                                       {"dashed_rects", dashed_rects, 2000},
                                       {"seeded_dashes", seeded_dashes, 1000}};
  return drawing_calls::run(argc, argv, cases);
}
