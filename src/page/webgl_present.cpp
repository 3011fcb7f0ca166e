// Presents the page's WebGL canvases: each drawing buffer drawn since its
// last presentation is read back into the canvas's picture (and cleared
// unless the page asked to keep it), and every context lost meanwhile is
// reported to the page once.
#include <chrono>
#include <cstdio>

#include "js/engine.h"
#include "js/webgl_registry.h"
#include "page/page.h"
#include "webgl/context.h"

namespace page {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A driver that reports a reset has lost the context.
bool was_reset(const webgl::GlFns& gl) {
  for (auto status : {gl.get_graphics_reset_status, gl.get_graphics_reset_status_khr,
                      gl.get_graphics_reset_status_ext, gl.get_graphics_reset_status_arb}) {
    if (status) return status() != 0;
  }
  return false;
}

}  // namespace

void Page::present_webgl() {
  js::RealmState& realm = engine->realm();
  if (!realm.webgl || realm.webgl->contexts.empty()) return;
  float left = -256, top = -256, right = 1e9f, bottom = 1e9f;
  if (realm.host) {
    auto [w, h] = realm.host->viewport_size();
    auto [sx, sy] = realm.host->scroll_position();
    left = sx - 256;
    top = sy - 256;
    right = sx + w + 256;
    bottom = sy + h + 256;
  }
  std::vector<uint32_t> lost;
  bool presented = false;
  for (auto& [id, entry] : realm.webgl->contexts) {
    webgl::WebGlContext& c = *entry.context;
    if (c.is_lost()) {
      if (!std::exchange(entry.loss_announced, true)) lost.push_back(id);
      continue;
    }
    if (!entry.canvas || !c.dirty) continue;
    if (!realm.document || !realm.document->borrow()->is_connected(*entry.canvas)) continue;
    if (realm.host) {
      std::optional<js::LayoutRect> r = realm.host->element_rect(*entry.canvas);
      bool near = !r || r->width <= 0 || r->height <= 0 ||
                  (r->x < right && left < r->x + r->width && top < r->y + r->height && r->y < bottom);
      if (!near) continue;
    }
    if (!c.make_current()) {
      entry.loss_announced = true;
      lost.push_back(id);
      continue;
    }
    c.dirty = false;
    ++c.frame_counter;
    Clock::time_point start = Clock::now();
    // Read into the picture's own memory: the drawing buffer is held once
    // more here, beside the frame shown until this one replaces it.
    image::Image picture = c.read_picture();
    double read_ms = ms_since(start);
    start = Clock::now();
    if (!c.attributes.preserve_drawing_buffer) {
      c.clear_drawing_buffer();
      c.rebind_framebuffers();
    }
    if (was_reset(c.gl)) {
      c.mark_lost();
      entry.loss_announced = true;
      lost.push_back(id);
      continue;
    }
    double clear_ms = ms_since(start);
    if (webgl::debug_enabled()) {
      std::fprintf(stderr, "webgl: present %ux%u: read %.2f ms, clear %.2f ms\n", picture.width, picture.height,
                   read_ms, clear_ms);
    }
    ++entry.present_count;
    canvas_frames[*entry.canvas] =
        paint::CanvasSnapshot{entry.present_count, std::make_shared<const image::Image>(std::move(picture))};
    presented = true;
  }
  for (uint32_t id : lost) engine->call_hook_int("glLost", static_cast<int32_t>(id));
  if (presented) {
    needs_repaint = true;
    render::ask_repaint(*render->borrow_mut());
  }
}

}  // namespace page
