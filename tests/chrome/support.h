// Shared helpers of the chrome tests: a text context over the installed
// fonts, pixel probes and recorded-command filters.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "browser/browser.h"
#include "browser/chrome/canvas.h"
#include "raster/surface.h"
#include "text/context.h"

namespace chrometest {

inline void set_dark(bool dark) { browser::dark_mode = dark; }

inline std::unique_ptr<text::TextContext> make_context() {
  auto cx = text::TextContext::create();
  return cx ? std::move(*cx) : nullptr;
}

// The pixel (x, y) as 0xRRGGBB.
inline uint32_t px(const raster::Surface& s, int x, int y) {
  return s.pixels[static_cast<size_t>(y) * s.width + static_cast<size_t>(x)] & 0xFFFFFF;
}

inline raster::Surface filled(size_t w, size_t h, uint32_t colour) {
  raster::Surface s(w, h);
  std::fill(s.pixels.begin(), s.pixels.end(), colour & 0xFFFFFF);
  return s;
}

inline size_t count_changed(const raster::Surface& s, uint32_t background) {
  size_t n = 0;
  for (uint32_t p : s.pixels) n += (p & 0xFFFFFF) != (background & 0xFFFFFF);
  return n;
}

// The rounded-rectangle fills a recording surface holds, in order.
inline std::vector<raster::FillRoundedRect> rounded_fills(const raster::Surface& s) {
  std::vector<raster::FillRoundedRect> out;
  for (const auto& c : *s.recorder)
    if (auto* f = std::get_if<raster::FillRoundedRect>(&c.kind)) out.push_back(*f);
  return out;
}

}  // namespace chrometest

#define CHROME_CONTEXT_OR_SKIP(cx)                       \
  auto cx = ::chrometest::make_context();                \
  if (!cx) {                                             \
    if (std::getenv("CI")) FAIL() << "no installed fonts"; \
    GTEST_SKIP() << "no installed fonts";                \
  }

namespace chrometest {

// A browser without profile or services: a surface, a scale and tabs made
// by hand (id i + 1 for the tab at i).
inline std::unique_ptr<browser::Browser> make_browser(size_t w, size_t h, float scale, size_t tabs) {
  auto b = std::make_unique<browser::Browser>();
  b->surface = raster::Surface(w, h);
  b->device_scale = scale;
  b->side_panel_open = false;
  for (size_t i = 0; i < tabs; ++i) {
    browser::Tab t;
    t.id = b->next_tab_id++;
    b->tabs.push_back(std::move(t));
  }
  return b;
}

}  // namespace chrometest
