// A top-level page with child frames built by hand, laid out and painted the
// way the browser paints a tab, for the frame input and painting tests.
#pragma once

#include <gtest/gtest.h>

#include <thread>

#include "base/channel.h"
#include "page/frames/frame.h"
#include "raster/image_cache.h"
#include "raster/surface.h"
#include "support/fonts.h"
#include "text/context.h"

namespace frames_test {

using testsupport::text_context;

inline net::Url url(std::string_view text) { return *net::Url::parse(text); }

struct FramedPage {
  static constexpr uint32_t kWidth = 400, kHeight = 300;
  std::shared_ptr<shields::ShieldsState> shields = shields::load(std::nullopt);
  std::shared_ptr<pool::WorkerPool> workers = pool::WorkerPool::start(1);
  page::Page top;
  raster::Surface surface{kWidth, kHeight};
  raster::ScaledImageCache cache;

  explicit FramedPage(std::string_view markup, const char* address = "https://top.test/index.html") {
    page::PageServices services;
    services.client = std::make_shared<net::NetClient>();
    services.shields = shields;
    services.pool = workers;
    services.net_log = std::make_shared<page::NetLogSink>(std::make_shared<page::ResultChannel>(), 1, 1);
    services.viewport = {float(kWidth), float(kHeight)};
    top = page::Page::commit_document(page::LoadOutcome::from_html(url(address), markup, {}), *shields, services,
                                      std::nullopt);
  }

  ~FramedPage() { workers->stop(); }

  // Loads, commits and attaches the page's own frames (at most 10 s).
  void settle() {
    using namespace std::chrono_literals;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
      page::frames::tick_frames(top);
      std::this_thread::sleep_for(5ms);
    } while (page::frames::any_frame_busy(top) && std::chrono::steady_clock::now() < deadline);
    page::frames::tick_frames(top);
  }

  // Gives the iframe with that id in `parent` a child frame showing `markup`.
  page::FrameHandle add_frame(page::Page& parent, const char* iframe_id, std::string_view markup,
                              const char* address, page::SandboxFlags sandbox = {}, std::string name = "",
                              float width = 200, float height = 100) {
    auto state = parent.page_state->borrow_mut();
    page::FrameContext context;
    context.tree = state->tree;
    context.depth = state->depth + 1;
    context.sandbox = sandbox;
    auto handle = std::make_shared<page::FrameCell>();
    {
      auto frame = handle->borrow_mut();
      frame->element = *parent.document->borrow()->get_element_by_id(iframe_id);
      frame->name = std::move(name);
      frame->sandbox = sandbox;
      frame->viewport_width = width;
      frame->viewport_height = height;
      frame->requests = base::make_rc<base::Cell<std::vector<render::HostRequest>>>();
      frame->page = page::Page::commit_document(page::LoadOutcome::from_html(url(address), markup, {}), *shields,
                                                std::nullopt, context);
    }
    state->frames.push_back(handle);
    state->tree->frames.push_back(handle);
    return handle;
  }

  // Paints the tab at scale 1, which lays out every page and records where
  // each frame was painted.
  void paint() {
    page::PaintInputs in(surface, *text_context(), cache);
    page::Page::paint(in, &top, page::PageRect{0, 0, float(kWidth), float(kHeight)});
  }
  uint32_t pixel(uint32_t x, uint32_t y) const { return surface.pixels[y * surface.width + x] | 0xff000000u; }

  page::FrameTree& tree() { return *top.page_state->borrow()->tree; }
  std::vector<render::HostRequest> take(const render::RequestQueue& queue) {
    return std::exchange(*queue->borrow_mut(), {});
  }
};

}  // namespace frames_test
