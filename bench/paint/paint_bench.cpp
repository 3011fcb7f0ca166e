// Frame time of painting a long real page (Python's standard-types reference
// with its own style sheets) into a 1280 x 800 viewport at 1x and 2x, at the
// top of the page and half-way down.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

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

// The page laid out at the viewport width; null when the documentation or
// the fonts are not installed.
Page* page() {
  static std::unique_ptr<Page> p = []() -> std::unique_ptr<Page> {
    std::string html = read_text(kDocs + "library/stdtypes.html");
    auto cx = text::TextContext::create();
    if (html.empty() || !cx) return nullptr;
    auto out = std::make_unique<Page>();
    out->text = std::move(*cx);
    out->doc = html::parse_document(html);
    css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
    out->set.ua_sheet = css::ua_stylesheet();
    for (const char* sheet : {"basic.css", "default.css", "pydoctheme.css", "pygments.css"}) {
      out->set.author_sheets.push_back(std::make_shared<const css::Stylesheet>(
          css::parse_stylesheet(read_text(kDocs + "_static/" + sheet), keep)));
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

}  // namespace
