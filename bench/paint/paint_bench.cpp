// Frame time of painting a long real page (Python's standard-types reference
// with its own style sheets) into a 1280 x 800 viewport at 1x and 2x, at the
// top of the page and half-way down; of a viewport of bordered boxes; and of
// one of translucent boxes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "css/cascade.h"
#include "css/ua.h"
#include "html/html.h"
#include "layout/layout.h"
#include "paint/painter.h"
#include "raster/image_cache.h"
#include "raster/surface.h"
#include "text/context.h"

#include "check.h"

namespace {

constexpr float kWidth = 1280, kHeight = 800;
const std::string kDocs = "/usr/share/doc/python3.11/html/";

struct Page {
  dom::Document doc;
  css::StyleSet set;
  css::DocumentStyles styles;
  std::unique_ptr<text::TextContext> text;
  layout::LayoutBox root;
};

std::string read_text(const std::string& path) {
  auto bytes = base::read_file(path);
  return bytes ? *bytes : std::string();
}

// The page with its style sheets laid out at the viewport width; null
// without fonts.
std::unique_ptr<Page> lay_out(const std::string& html, const std::vector<std::string>& sheets) {
  auto cx = text::TextContext::create();
  if (html.empty() || !cx) return nullptr;
  auto out = std::make_unique<Page>();
  out->text = std::move(*cx);
  out->doc = html::parse_document(html);
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  out->set.ua_sheet = css::ua_stylesheet();
  for (const std::string& sheet : sheets) {
    out->set.author_sheets.push_back(std::make_shared<const css::Stylesheet>(css::parse_stylesheet(sheet, keep)));
  }
  css::style_document(out->styles, out->set, out->doc, css::MediaEnv{kWidth, kHeight, 1, 0, false}, keep);
  auto root = out->doc.document_element();
  layout::BuildContext bc{out->doc, out->styles, *out->text, keep, {}, 0};
  out->root = layout::build_box(bc, *root, out->styles.styles[*root], layout::InheritedInfo{});
  layout::LayoutContext lc{{layout::ContainingBlock{1, kHeight, 0, 0, kWidth}}, root, *out->text, out->doc,
                           nullptr, kWidth, kHeight, 0, false};
  layout::FloatLists floats;
  layout::layout_box(out->root, lc, 0, 0, kWidth, kHeight, std::nullopt, std::nullopt, floats);
  out->root.overflow_rect();
  return out;
}

// The page laid out at the viewport width; null when the documentation or
// the fonts are not installed.
Page* page() {
  static std::unique_ptr<Page> p = []() -> std::unique_ptr<Page> {
    std::string html = read_text(kDocs + "library/stdtypes.html");
    std::vector<std::string> sheets;
    for (const char* sheet : {"basic.css", "default.css", "pydoctheme.css", "pygments.css"}) {
      sheets.push_back(read_text(kDocs + "_static/" + sheet));
    }
    return lay_out(html, sheets);
  }();
  return p.get();
}

// Args: device scale (1 or 2), scroll position as a fraction of the page (0 or 50 %).
void paint_frame(benchmark::State& state) {
  Page* p = page();
  if (!p) {
    state.SkipWithError("python3.11-doc or fonts not installed");
    return;
  }
  float scale = static_cast<float>(state.range(0));
  float page_height = p->root.overflow.h;
  float scroll_y = std::max(0.0f, page_height * static_cast<float>(state.range(1)) / 100.0f);
  raster::Surface surface(static_cast<size_t>(kWidth * scale), static_cast<size_t>(kHeight * scale));
  raster::ScaledImageCache cache;
  auto paint_page = [&] {
    std::fill(surface.pixels.begin(), surface.pixels.end(), 0xFFFFFFu);
    paint::Painter painter{.surface = &surface,
                           .text = p->text.get(),
                           .scaled_images = &cache,
                           .clip = surface.bounds(),
                           .scale = scale,
                           .scroll = {0, scroll_y}};
    painter.paint(p->root);
  };
  paint_page();
  const size_t inked = static_cast<size_t>(std::count_if(surface.pixels.begin(), surface.pixels.end(),
                                                         [](uint32_t px) { return (px & 0xFFFFFF) != 0xFFFFFF; }));
  bench::check(page_height > 10000 && inked > surface.pixels.size() / 100, "the page painted (almost) nothing");
  for (auto _ : state) {
    paint_page();
    benchmark::DoNotOptimize(surface.pixels.data());
  }
  state.counters["page_height_px"] = page_height;
}
BENCHMARK(paint_frame)->Args({1, 0})->Args({1, 50})->Args({2, 0})->Args({2, 50})->ArgNames({"scale", "scroll%"})->Unit(benchmark::kMillisecond);

// A viewport full of bordered boxes from a seeded generator: kind 0 gives
// every box one colour and one flat style (solid, double, dashed, dotted) on
// all sides, which paint as plain rectangles; kind 1 random colours
// (translucent and transparent among them), styles (3-D ones too) and
// widths per side, whose corners are joined on the diagonal; kind 2 CSS
// triangles (one coloured side, two transparent).
// Answers the markup and its style sheet.
std::pair<std::string, std::string> border_boxes(int kind) {
  std::mt19937 rng(20270103);
  const char* colours[] = {"rgb(200,30,40)", "rgb(20,130,40)", "rgba(0,0,255,0.5)", "transparent", "#333",
                           "rgba(90,10,200,0.75)"};
  const char* styles[] = {"solid", "solid", "solid", "double", "dashed", "dotted", "groove", "inset"};
  const char* names[] = {"top", "right", "bottom", "left"};
  std::string css = "body{margin:0}div{position:absolute}";
  std::string html = "<!doctype html><body>";
  for (int n = 0; n < 1200; ++n) {
    int x = int(rng() % 1240), y = int(rng() % 760), w = int(rng() % 60), h = int(rng() % 60);
    std::string box = "#b" + std::to_string(n) + "{left:" + std::to_string(x) + "px;top:" + std::to_string(y) +
                      "px;";
    if (kind == 2) {
      int side = int(rng() % 4), size = 4 + int(rng() % 12);
      box += "width:0;height:0;border:" + std::to_string(size) + "px solid transparent;border-" + names[side] +
             "-color:#333;border-" + names[(side + 2) % 4] + "-width:0";
    } else {
      box += "width:" + std::to_string(w) + "px;height:" + std::to_string(h) + "px;";
      const char* style = styles[rng() % (kind == 0 ? 6 : 8)];
      const char* colour = colours[rng() % 6];
      for (const char* name : names) {
        int width = int(rng() % 21);
        if (kind == 1) style = styles[rng() % 8], colour = colours[rng() % 6];
        box += std::string("border-") + name + ":" + std::to_string(width) + "px " + style + " " + colour + ";";
      }
    }
    css += box + "}";
    html += "<div id=b" + std::to_string(n) + "></div>";
  }
  return {html, css};
}

// Args: kind of border boxes (see border_boxes), device scale.
void paint_borders(benchmark::State& state) {
  auto [html, css] = border_boxes(static_cast<int>(state.range(0)));
  auto p = lay_out(html, {css});
  if (!p) {
    state.SkipWithError("fonts not installed");
    return;
  }
  float scale = static_cast<float>(state.range(1));
  raster::Surface surface(static_cast<size_t>(kWidth * scale), static_cast<size_t>(kHeight * scale));
  raster::ScaledImageCache cache;
  auto paint_page = [&] {
    std::fill(surface.pixels.begin(), surface.pixels.end(), 0xFFFFFFu);
    paint::Painter painter{.surface = &surface, .text = p->text.get(), .scaled_images = &cache,
                           .clip = surface.bounds(), .scale = scale};
    painter.paint(p->root);
  };
  paint_page();
  const size_t inked = static_cast<size_t>(std::count_if(surface.pixels.begin(), surface.pixels.end(),
                                                         [](uint32_t px) { return (px & 0xFFFFFF) != 0xFFFFFF; }));
  bench::check(inked > surface.pixels.size() / 20, "the borders painted (almost) nothing");
  for (auto _ : state) {
    paint_page();
    benchmark::DoNotOptimize(surface.pixels.data());
  }
}
BENCHMARK(paint_borders)->ArgsProduct({{0, 1, 2}, {1, 2}})->ArgNames({"kind", "scale"})->Unit(benchmark::kMillisecond);

// A viewport of 600 boxes from a seeded generator, at `opacity`: kind 0
// leaves with a background alone (drawn without a layer), kind 1 boxes with
// a border and a line of text, kind 2 boxes holding two overlapping
// children, one of them translucent too. Answers the markup and its sheet.
std::pair<std::string, std::string> translucent_boxes(int kind, const std::string& opacity) {
  std::mt19937 rng(20270104);
  std::string css = "body{margin:0}div{position:absolute}";
  std::string html = "<!doctype html><body>";
  auto colour = [&rng] {
    return "rgb(" + std::to_string(rng() % 256) + "," + std::to_string(rng() % 256) + "," +
           std::to_string(rng() % 256) + ")";
  };
  for (int n = 0; n < 600; ++n) {
    int x = int(rng() % 1200), y = int(rng() % 740), w = 20 + int(rng() % 100), h = 20 + int(rng() % 60);
    css += "#t" + std::to_string(n) + "{left:" + std::to_string(x) + "px;top:" + std::to_string(y) + "px;width:" +
           std::to_string(w) + "px;height:" + std::to_string(h) + "px;opacity:" + opacity + ";background:" + colour() +
           (kind == 1 ? ";border:3px solid " + colour() : "") + "}";
    html += "<div id=t" + std::to_string(n) + ">";
    if (kind == 1) html += "box " + std::to_string(n);
    if (kind == 2) {
      html += "<div style=\"left:5px;top:5px;width:30px;height:20px;background:" + colour() +
              "\"></div><div style=\"left:15px;top:10px;width:30px;height:20px;opacity:" + opacity +
              ";background:" + colour() + "\"></div>";
    }
    html += "</div>";
  }
  return {html, css};
}

// Args: kind of translucent boxes (see translucent_boxes), and whether they
// are translucent (opacity 0.5) or opaque (opacity 1, the cost without
// layers to compare with).
void paint_translucent(benchmark::State& state) {
  auto [html, css] = translucent_boxes(static_cast<int>(state.range(0)), state.range(1) ? "0.5" : "1");
  auto p = lay_out(html, {css});
  if (!p) {
    state.SkipWithError("fonts not installed");
    return;
  }
  raster::Surface surface(static_cast<size_t>(kWidth), static_cast<size_t>(kHeight));
  raster::ScaledImageCache cache;
  auto paint_page = [&] {
    std::fill(surface.pixels.begin(), surface.pixels.end(), 0xFFFFFFu);
    paint::Painter painter{.surface = &surface, .text = p->text.get(), .scaled_images = &cache,
                           .clip = surface.bounds(), .scale = 1};
    painter.paint(p->root);
  };
  paint_page();
  const size_t inked = static_cast<size_t>(std::count_if(surface.pixels.begin(), surface.pixels.end(),
                                                         [](uint32_t px) { return (px & 0xFFFFFF) != 0xFFFFFF; }));
  bench::check(inked > surface.pixels.size() / 4, "the boxes painted (almost) nothing");
  for (auto _ : state) {
    paint_page();
    benchmark::DoNotOptimize(surface.pixels.data());
  }
}
BENCHMARK(paint_translucent)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"kind", "translucent"})->Unit(benchmark::kMillisecond);

}  // namespace
