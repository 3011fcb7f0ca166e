// One full frame of the browser chrome at 1360 x 860 logical pixels, at
// device scale 1 and 2: side panel with pinned, grouped and loading tabs,
// toolbar, address bar, find bar and status bubble over empty pages; then
// the same frame with each panel or popup open, against the frame without.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "adblock/shields.h"
#include "browser/browser.h"
#include "browser/chrome/paint.h"
#include "browser/elements.h"
#include "check.h"
#include "page/page.h"
#include "text/context.h"

namespace {

std::unique_ptr<browser::Browser> make_browser(float s) {
  auto cx = text::TextContext::create();
  if (!cx) return nullptr;
  auto b = std::make_unique<browser::Browser>();
  b->surface = raster::Surface(static_cast<size_t>(1360 * s), static_cast<size_t>(860 * s));
  b->device_scale = s;
  b->text = std::shared_ptr<text::TextContext>(std::move(*cx));
  b->ui_face = b->text->ui_face(0, false);
  b->ui_bold_face = b->text->ui_face(0, true);
  for (int i = 0; i < 24; ++i) {
    browser::Tab t;
    t.id = b->next_tab_id++;
    t.discarded_title = "Open tab number " + std::to_string(i);
    b->tabs.push_back(std::move(t));
  }
  b->tabs[0].pinned = b->tabs[1].pinned = b->tabs[2].pinned = true;
  b->groups.push_back({"Research", 1, 1, false});
  for (int i = 4; i < 8; ++i) b->tabs[static_cast<size_t>(i)].group = 1;
  b->tabs[5].busy = true;
  b->tabs[5].nav_started_at = browser::Clock::now();
  b->active_tab = 3;
  b->tabs[3].pending_url = net::Url::parse("https://example.com/articles/2026/chrome");
  b->address_bar.set_text("https://example.com/articles/2026/chrome");
  b->find_bar_open = true;
  b->find_field.set_text("chrome");
  b->find_matches = {{10, 20, 60, 18}, {200, 400, 60, 18}};
  b->status_text = "https://example.com/next";
  return b;
}

// The frame must be drawn: more than 1% of it in another colour than its
// corner. (Two paints differ: the loading tab's spinner turns with time.)
void check_frame(browser::Browser& b, const char* what) {
  chrome::paint(b);
  const auto& px = b.surface.pixels;
  const uint32_t corner = px[0];
  const size_t other = size_t(std::count_if(px.begin(), px.end(), [&](uint32_t p) { return p != corner; }));
  bench::check(other > px.size() / 100, std::string(what) + ": the frame is (almost) empty");
}

void full_frame(benchmark::State& state, float s) {
  auto b = make_browser(s);
  if (!b) {
    state.SkipWithError("no installed fonts");
    return;
  }
  check_frame(*b, "chrome frame");  // also warms the glyph cache, as in every frame after the first
  for (auto _ : state) {
    chrome::paint(*b);
    benchmark::DoNotOptimize(b->surface.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// The reference: one opaque fill of the whole window, the least any frame costs.
void window_fill(benchmark::State& state, float s) {
  raster::Surface surface(static_cast<size_t>(1360 * s), static_cast<size_t>(860 * s));
  float w = static_cast<float>(surface.width), h = static_cast<float>(surface.height);
  surface.fill_rect(0, 0, w, h, 0xfff6f7f9);
  const uint32_t filled = surface.pixels[0];
  bench::check(filled != 0 && std::all_of(surface.pixels.begin(), surface.pixels.end(),
                                          [&](uint32_t p) { return p == filled; }),
               "the fill covers the window");
  for (auto _ : state) {
    surface.fill_rect(0, 0, w, h, 0xfff6f7f9);
    benchmark::DoNotOptimize(surface.pixels.data());
  }
}

// Panels: 0 none, 1 Network (300 requests), 2 Console (300 lines), 3 Elements
// over a page of 400 elements with one selected, 4 tab search, 5 Shields.
void panel_frame(benchmark::State& state) {
  auto b = make_browser(1);
  if (!b) {
    state.SkipWithError("no installed fonts");
    return;
  }
  auto shields = shields::load(std::nullopt);
  b->shields = shields;
  b->find_bar_open = false;
  browser::Tab& tab = b->tabs[3];
  for (int i = 0; i < 300; ++i) {
    pool::NetLogEntry e;
    e.url = "https://cdn.example.com/assets/file-" + std::to_string(i) + ".js";
    e.kind = "script";
    e.bytes = uint64_t(i) * 1000;
    e.elapsed_ms = uint32_t(i);
    if (i % 7 == 0) e.outcome = pool::NetFailed{"connection refused"};
    else if (i % 5 == 0) e.outcome = pool::NetBlocked{};
    else e.outcome = pool::NetOk{200};
    tab.net_log.push_back(std::move(e));
    tab.console.push_back({"message number " + std::to_string(i) + " from the page's script", uint8_t(i % 3)});
  }
  std::string markup = "<body>";
  for (int i = 0; i < 400; ++i) markup += "<div class=row id=r" + std::to_string(i) + "><span>cell</span> text</div>";
  tab.page = std::make_shared<page::Page>(page::Page::commit_document(
      page::LoadOutcome::from_html(*net::Url::parse("https://example.com/"), markup, {}), *shields, std::nullopt,
      std::nullopt));
  int64_t panel = state.range(0);
  b->dev_panel_open = panel >= 1 && panel <= 3;
  b->dev_panel_tab = uint8_t(panel == 3 ? 0 : panel);
  if (panel == 4) b->tab_search = browser::TabSearchState{};
  if (panel == 5) b->shields_panel_open = true;
  chrome::paint(*b);
  if (panel == 3) {
    auto node = tab.page->document->borrow()->get_element_by_id("r20");
    browser::ElementsPanel::select_node(*b, *node);
    chrome::paint(*b);
  }
  check_frame(*b, "panel frame");
  for (auto _ : state) {
    chrome::paint(*b);
    benchmark::DoNotOptimize(b->surface.pixels.data());
  }
}
BENCHMARK(panel_frame)->Name("BM_ChromeFramePanel")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_ChromeFrameScale1(benchmark::State& state) { full_frame(state, 1); }
void BM_ChromeFrameScale2(benchmark::State& state) { full_frame(state, 2); }
void BM_WindowFillScale1(benchmark::State& state) { window_fill(state, 1); }
void BM_WindowFillScale2(benchmark::State& state) { window_fill(state, 2); }

BENCHMARK(BM_ChromeFrameScale1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChromeFrameScale2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFillScale1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFillScale2)->Unit(benchmark::kMillisecond);

}  // namespace
