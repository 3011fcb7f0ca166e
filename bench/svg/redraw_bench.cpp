// Pictures of a drawing a script changes once a frame: a seeded drawing of
// N shapes (rectangles, circles, paths, polylines in transformed groups,
// with a style sheet of its own), then seeded edits of one kind per frame
// (a shape's fill, its transform, a path's d, a group's transform, a class
// reaching a rule of the sheet, an id reaching an id rule, a shape moved
// to another place in the picture), each followed
// by the picture made again: whole, or drawn again where the edit changed
// it into the last frame's picture. Both pictures are checked equal to a
// whole render before anything is timed.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "check.h"
#include "svg/document.h"
#include "svg/render.h"

namespace {

constexpr uint32_t W = 1000, H = 700;

enum Kind { Fill, Transform, D, Group, Sheet, Id, Jump };
const char* const kKindNames[] = {"fill", "transform", "d", "group", "sheet", "id", "jump"};

struct Drawing {
  svg::Document doc;
  std::vector<svg::NodeId> groups;
  std::mt19937 rng;

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  std::string num(float lo, float hi) { return std::to_string(int(uniform(lo, hi))); }

  // A seeded shape's name and geometry, as the start of its tag.
  std::string geometry(int which, const std::string& x, const std::string& y) {
    switch (which) {
      case 0: return "<rect x='" + x + "' y='" + y + "' width='" + num(4, 44) + "' height='" + num(4, 44) + "'";
      case 1: return "<circle cx='" + x + "' cy='" + y + "' r='" + num(2, 17) + "'";
      case 2: return "<path d='M" + x + " " + y + " c 10 -" + num(5, 30) + " 30 -20 40 0 s 20 30 0 " + num(10, 40) + " z'";
      default: {
        float x0 = std::stof(x), y0 = std::stof(y);
        auto at = [&](float base) { return std::to_string(int(base + uniform(0, 40))); };
        return "<polyline points='" + x + "," + y + " " + at(x0) + "," + at(y0) + " " + at(x0) + "," + at(y0) + "'";
      }
    }
  }
  std::string paint() {
    std::string p = " fill='hsl(" + num(0, 360) + ",60%,50%)'";
    if (rng() % 3 == 0) p += " stroke='#333' stroke-width='" + num(1, 5) + "'";
    return p;
  }

  struct Shape {
    svg::NodeId node;
    int which;
    std::string x, y, geometry;
  };
  std::vector<Shape> shapes;

  explicit Drawing(size_t n) : rng(uint32_t(n * 7 + 1)) {
    std::string m = "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='700' viewBox='0 0 1000 700'>"
                    "<style>.lit { fill: gold; stroke: #111; stroke-width: 3 } #sel { stroke: red; stroke-width: 4 }</style>";
    for (size_t i = 0; i < n; ++i) {
      if (i % 50 == 0) m += std::string(i ? "</g>" : "") + "<g transform='translate(" + num(0, 30) + "," + num(0, 30) + ")'>";
      Shape s{0, int(rng() % 4), num(0, W), num(0, H), {}};
      s.geometry = geometry(s.which, s.x, s.y);
      m += s.geometry + paint() + "/>";
      shapes.push_back(std::move(s));
    }
    m += "</g></svg>";
    auto parsed = svg::Document::parse(m);
    bench::check(parsed.has_value(), "the drawing parses");
    doc = std::move(*parsed);
    size_t i = 0;
    for (svg::NodeId g : doc.node(doc.root()).children) {
      if (doc.node(g).kind != svg::NodeKind::Group) continue;
      groups.push_back(g);
      for (svg::NodeId c : doc.node(g).children) shapes[i++].node = c;
    }
  }

  // One seeded edit of `kind`: paint, a small move, a new outline in place.
  void edit(Kind kind) {
    Shape& s = shapes[rng() % shapes.size()];
    bool done = false;
    switch (kind) {
      case Fill: done = doc.set_start_tag(s.node, s.geometry + paint() + ">"); break;
      case Transform:
        done = doc.set_start_tag(s.node, s.geometry + paint() + " transform='translate(" + num(-20, 20) + "," +
                                             num(-20, 20) + ")'>");
        break;
      case D:
        s.geometry = geometry(s.which, s.x, s.y);
        done = doc.set_start_tag(s.node, s.geometry + paint() + ">");
        break;
      case Group: {
        svg::NodeId g = groups[rng() % groups.size()];
        done = doc.set_start_tag(g, "<g transform='translate(" + num(0, 60) + "," + num(0, 60) + ")'>");
        break;
      }
      case Sheet: done = doc.set_start_tag(s.node, s.geometry + paint() + (rng() % 2 ? " class='lit'>" : ">")); break;
      case Id: done = doc.set_start_tag(s.node, s.geometry + paint() + (rng() % 2 ? " id='sel'>" : ">")); break;
      case Jump:
        s.x = num(0, W), s.y = num(0, H);
        s.geometry = geometry(s.which, s.x, s.y);
        done = doc.set_start_tag(s.node, s.geometry + paint() + ">");
        break;
    }
    bench::check(done, "the edit is taken");
  }
};

std::vector<uint32_t> pixels(const svg::Pixmap& p) { return {p.pixels.begin(), p.pixels.end()}; }

void frames(benchmark::State& state, bool in_part) {
  const Kind kind = Kind(state.range(1));
  Drawing d(size_t(state.range(0)));
  svg::Pixmap picture = d.doc.render(W, H, 0xFF000000, nullptr);
  auto next = [&]() {
    uint64_t since = d.doc.serial();
    d.edit(kind);
    if (!in_part || !picture.whole || !d.doc.redraw(picture.pixels, W, H, since, 0xFF000000, nullptr))
      picture = d.doc.render(W, H, 0xFF000000, nullptr);
  };
  for (int i = 0; i < 5; ++i) next();
  bench::check(pixels(picture) == pixels(d.doc.render(W, H, 0xFF000000, nullptr)), "the picture is a whole render's");
  for (auto _ : state) {
    next();
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.SetLabel(kKindNames[kind]);
}

void whole(benchmark::State& state) { frames(state, false); }
void in_part(benchmark::State& state) { frames(state, true); }

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {200, 2000, 20000})
    for (int64_t k = Fill; k <= Jump; ++k) b->Args({n, k});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(whole)->Apply(sizes);
BENCHMARK(in_part)->Apply(sizes);

}  // namespace
