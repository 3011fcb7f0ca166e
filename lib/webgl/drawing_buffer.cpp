/*
 * Owns the framebuffer that stands in for the page's default one: it allocates and clears the
 * storage, then reads the picture back. With antialiasing the colour lives in multisampled storage
 * and is resolved into a second framebuffer before a read. These steps share the driver's state
 * with the page, so they save or look up what they change and put it back, and rebind_framebuffers
 * restores the framebuffer bindings last. The bytes read come bottom row first and are turned into
 * top-down pixels with premultiplied alpha.
 */
#include <algorithm>
#include <cstring>

#include "webgl/context.h"
#include "webgl/enums.h"
#include "webgl/records.h"

namespace webgl {
namespace {

// Colour counts four bytes a pixel, even for RGB8, and depth with stencil four more, both per
// sample; the resolve copy adds four. A 100 x 50 buffer with depth and 4 samples costs 5000 * 8 *
// 4 + 5000 * 4 = 180000 bytes.
uint64_t drawing_buffer_charge(int32_t w, int32_t h, bool depth_stencil, int32_t samples) {
  uint64_t area = uint64_t(int64_t(w) < 0 ? 0 : w) * uint64_t(int64_t(h) < 0 ? 0 : h);
  uint64_t bytes = area * (depth_stencil ? 8 : 4) * uint64_t(samples > 1 ? samples : 1);
  if (samples > 0) bytes += area * 4;
  return bytes;
}

}  // namespace

// The first call creates the GL names and settles the sample count; later calls give the same
// names new storage. The result is false when the budget refuses the size or the driver does not
// accept the storage.
bool WebGlContext::allocate_drawing_buffer(int32_t w, int32_t h) {
  DrawingBuffer& db = drawing_buffer;
  bool depth_stencil = attributes.depth || attributes.stencil;
  if (db.framebuffer == 0) {
    gl.gen_framebuffers(1, &db.framebuffer);
    gl.gen_renderbuffers(1, &db.color_renderbuffer);
    if (depth_stencil) gl.gen_renderbuffers(1, &db.depth_stencil_renderbuffer);
    db.samples = attributes.antialias ? std::min(limits.max_samples, 4) : 0;
    if (db.samples > 0) {
      gl.gen_framebuffers(1, &db.resolve_framebuffer);
      gl.gen_renderbuffers(1, &db.resolve_color_renderbuffer);
    }
  }
  uint64_t bytes = drawing_buffer_charge(w, h, depth_stencil, db.samples);
  // A refusal returns before the storage, the recorded size or the charge fields change.
  if (!memory_budget.exchange(drawing_buffer_bytes, bytes, memory_limit)) return false;
  // Only this buffer's share of the context's total is swapped: with 500 charged, 200 of it here,
  // a new size of 300 gives 300 + 300 = 600. The comparison keeps the subtraction from wrapping.
  uint64_t mine = memory_charged > drawing_buffer_bytes ? memory_charged - drawing_buffer_bytes : 0;
  memory_charged = mine + bytes;
  drawing_buffer_bytes = bytes;

  check_driver_error();  // an earlier driver error stays queued
  uint32_t color_format = attributes.alpha ? gl::RGBA8 : gl::RGB8;
  // This acts on whichever renderbuffer is bound, so the bind has to come before each call.
  auto storage = [&](uint32_t format, int32_t samples) {
    if (samples > 0)
      gl.renderbuffer_storage_multisample(gl::RENDERBUFFER, samples, format, w, h);
    else
      gl.renderbuffer_storage(gl::RENDERBUFFER, format, w, h);
  };
  gl.bind_renderbuffer(gl::RENDERBUFFER, db.color_renderbuffer);
  storage(color_format, db.samples);
  gl.bind_framebuffer(gl::FRAMEBUFFER, db.framebuffer);
  gl.framebuffer_renderbuffer(gl::FRAMEBUFFER, gl::COLOR_ATTACHMENT0, gl::RENDERBUFFER,
                              db.color_renderbuffer);
  if (db.depth_stencil_renderbuffer) {
    gl.bind_renderbuffer(gl::RENDERBUFFER, db.depth_stencil_renderbuffer);
    // Stencil alone still takes the combined format, but is attached at the stencil point only, so
    // the unrequested depth is not seen by draws.
    storage(attributes.stencil ? gl::DEPTH24_STENCIL8 : gl::DEPTH_COMPONENT24, db.samples);
    uint32_t point = attributes.depth && attributes.stencil ? gl::DEPTH_STENCIL_ATTACHMENT
                     : attributes.depth                     ? gl::DEPTH_ATTACHMENT
                                                            : gl::STENCIL_ATTACHMENT;
    gl.framebuffer_renderbuffer(gl::FRAMEBUFFER, point, gl::RENDERBUFFER,
                                db.depth_stencil_renderbuffer);
  }
  bool ok = gl.check_framebuffer_status(gl::FRAMEBUFFER) == gl::FRAMEBUFFER_COMPLETE;
  if (db.samples > 0) {
    // The resolve target is single-sampled and has the same colour format, as a multisample blit
    // requires.
    gl.bind_renderbuffer(gl::RENDERBUFFER, db.resolve_color_renderbuffer);
    gl.renderbuffer_storage(gl::RENDERBUFFER, color_format, w, h);
    gl.bind_framebuffer(gl::FRAMEBUFFER, db.resolve_framebuffer);
    gl.framebuffer_renderbuffer(gl::FRAMEBUFFER, gl::COLOR_ATTACHMENT0, gl::RENDERBUFFER,
                                db.resolve_color_renderbuffer);
    ok = ok && gl.check_framebuffer_status(gl::FRAMEBUFFER) == gl::FRAMEBUFFER_COMPLETE;
  }
  // Earlier driver errors were collected before the storage calls, so an error found here comes
  // from this allocation.
  ok = ok && gl.get_error() == gl::NO_ERROR;
  db.width = uint32_t(w);
  db.height = uint32_t(h);
  gl.bind_framebuffer(gl::FRAMEBUFFER, db.framebuffer);
  clear_drawing_buffer();
  // The page's own renderbuffer binding was replaced above; 0 is bound when its record is not
  // found.
  auto rb = renderbuffers.find(bound_renderbuffer);
  gl.bind_renderbuffer(gl::RENDERBUFFER, rb == renderbuffers.end() ? 0 : rb->second.gl_name);
  rebind_framebuffers();
  return ok;
}

void WebGlContext::clear_drawing_buffer() {
  GpuWatch watch(*this);
  clear_to_defaults(drawing_buffer.framebuffer,
                    gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT | gl::STENCIL_BUFFER_BIT);
}

// Clears to transparent black, depth 1 and stencil 0 whatever the page has set, then restores that
// state. The draw framebuffer binding is not restored: the caller has to do that, as
// allocate_drawing_buffer does with rebind_framebuffers.
void WebGlContext::clear_to_defaults(uint32_t framebuffer, uint32_t mask) {
  gl.bind_framebuffer(gl::DRAW_FRAMEBUFFER, framebuffer);
  bool scissor_on = gl.is_enabled && gl.is_enabled(gl::SCISSOR_TEST);
  bool discard_on = webgl2 && gl.is_enabled && gl.is_enabled(gl::RASTERIZER_DISCARD);
  float color[64] = {};
  uint8_t color_mask[64] = {};
  uint8_t depth_mask[64] = {};
  float depth[64] = {};
  int32_t stencil_clear[64] = {};
  if (gl.get_floatv) {
    gl.get_floatv(gl::COLOR_CLEAR_VALUE, color);
    gl.get_floatv(gl::DEPTH_CLEAR_VALUE, depth);
  }
  if (gl.get_booleanv) {
    gl.get_booleanv(gl::COLOR_WRITEMASK, color_mask);
    gl.get_booleanv(gl::DEPTH_WRITEMASK, depth_mask);
  }
  if (gl.get_integerv) {
    gl.get_integerv(gl::STENCIL_CLEAR_VALUE, stencil_clear);
  }
  // A scissor box would limit the clear to part of the buffer, and rasterizer discard would drop
  // it altogether.
  if (scissor_on && gl.disable) gl.disable(gl::SCISSOR_TEST);
  if (discard_on && gl.disable) gl.disable(gl::RASTERIZER_DISCARD);
  // The page may have turned the drawing buffer's colour off with
  // drawBuffers([NONE]); the clear still reaches it.
  bool colour_off = framebuffer == drawing_buffer.framebuffer && default_draw_buffer == gl::NONE;
  // The drawing buffer is a framebuffer object to the driver, so its colour is named by attachment
  // rather than as BACK.
  const uint32_t colour = gl::COLOR_ATTACHMENT0, none = gl::NONE;
  if (colour_off) gl.draw_buffers(1, &colour);
  // GL ES has the float entry point and older desktop GL only the double one, so whichever was
  // loaded is used.
  auto set_clear_depth = [&](float d) {
    if (gl.clear_depthf)
      gl.clear_depthf(d);
    else if (gl.clear_depth_d)
      gl.clear_depth_d(d);
  };
  if (gl.clear_color) gl.clear_color(0, 0, 0, 0);
  // A GL clear obeys the write masks, so colour, depth and stencil writes are all opened first.
  gl.color_mask(1, 1, 1, 1);
  if (gl.depth_mask) gl.depth_mask(1);
  set_clear_depth(1.0f);
  if (gl.stencil_mask) gl.stencil_mask(0xFFFFFFFFu);
  if (gl.clear_stencil) gl.clear_stencil(0);
  gl.clear(mask);
  if (gl.clear_color) gl.clear_color(color[0], color[1], color[2], color[3]);
  gl.color_mask(color_mask[0], color_mask[1], color_mask[2], color_mask[3]);
  if (gl.depth_mask) gl.depth_mask(depth_mask[0]);
  set_clear_depth(depth[0]);
  // The stencil_mask call above set both faces, while the page may have given each its own mask,
  // so they are restored one by one from the tracked values.
  if (gl.stencil_mask_separate) {
    gl.stencil_mask_separate(gl::FRONT, stencil_write_mask[0]);
    gl.stencil_mask_separate(gl::BACK, stencil_write_mask[1]);
  }
  if (gl.clear_stencil) gl.clear_stencil(stencil_clear[0]);
  if (colour_off) gl.draw_buffers(1, &none);
  if (scissor_on) gl.enable(gl::SCISSOR_TEST);
  if (discard_on) gl.enable(gl::RASTERIZER_DISCARD);
}

// An id of 0, or one with no record, maps to the drawing buffer's framebuffer.
void WebGlContext::rebind_framebuffers() {
  auto name_of = [&](uint32_t id) {
    auto it = id ? framebuffers.find(id) : framebuffers.end();
    return it == framebuffers.end() ? drawing_buffer.framebuffer : it->second.gl_name;
  };
  gl.bind_framebuffer(gl::DRAW_FRAMEBUFFER, name_of(draw_framebuffer));
  gl.bind_framebuffer(gl::READ_FRAMEBUFFER, name_of(read_framebuffer));
}

// Leaves a single-sampled colour image bound for reading, since glReadPixels cannot read
// multisampled storage. The page's bindings are lost here, so the caller restores them.
void WebGlContext::resolve_multisample() {
  const DrawingBuffer& db = drawing_buffer;
  if (db.samples <= 0) {
    gl.bind_framebuffer(gl::READ_FRAMEBUFFER, db.framebuffer);
    return;
  }
  // A blit obeys the scissor test too, and would leave pixels outside the box unresolved.
  bool scissor_on = gl.is_enabled && gl.is_enabled(gl::SCISSOR_TEST);
  if (scissor_on && gl.disable) gl.disable(gl::SCISSOR_TEST);
  gl.bind_framebuffer(gl::READ_FRAMEBUFFER, db.framebuffer);
  gl.bind_framebuffer(gl::DRAW_FRAMEBUFFER, db.resolve_framebuffer);
  int32_t w = int32_t(db.width), h = int32_t(db.height);
  gl.blit_framebuffer(0, 0, w, h, 0, 0, w, h, gl::COLOR_BUFFER_BIT, gl::NEAREST);
  gl.bind_framebuffer(gl::READ_FRAMEBUFFER, db.resolve_framebuffer);
  gl.bind_framebuffer(gl::DRAW_FRAMEBUFFER, db.framebuffer);
  if (scissor_on) gl.enable(gl::SCISSOR_TEST);
}

std::vector<uint8_t> WebGlContext::read_drawing_buffer() {
  std::vector<uint8_t> bytes(size_t(drawing_buffer.width) * drawing_buffer.height * 4, 0);
  read_drawing_buffer_into(bytes);  // zeros stay where it cannot be read
  return bytes;
}

// Returns false, leaving the bytes alone, when the span is empty or too small. The page's pack
// settings, pack buffer and bindings are put back either way.
bool WebGlContext::read_drawing_buffer_into(std::span<uint8_t> bytes) {
  GpuWatch watch(*this);
  const DrawingBuffer& db = drawing_buffer;
  resolve_multisample();
  PixelStore saved = gl.pack;
  pixel_store_raw(gl::PACK_ALIGNMENT, 4);
  if (webgl2) {
    pixel_store_raw(gl::PACK_ROW_LENGTH, 0);
    pixel_store_raw(gl::PACK_SKIP_PIXELS, 0);
    pixel_store_raw(gl::PACK_SKIP_ROWS, 0);
  }
  auto pack = buffer_bindings.find(gl::PIXEL_PACK_BUFFER);
  // While a pack buffer is bound, glReadPixels takes its pointer as an offset into that buffer, so
  // it is unbound for the read.
  bool unbound = pack != buffer_bindings.end() && pack->second != 0;
  if (unbound) {
    gl.pack_buffer = 0;
    gl.bind_buffer_raw(gl::PIXEL_PACK_BUFFER, 0);
  }
  if (gl.read_buffer) gl.read_buffer(gl::COLOR_ATTACHMENT0);
  uint64_t row = uint64_t(db.width) * 4;
  uint64_t stride = (row + 3) / 4 * 4;
  // The last row needs no padding, and height 0 is split off so that height - 1 cannot wrap. Width
  // 5 and height 3 give rows of 20 bytes and a need of 2 * 20 + 20 = 60.
  uint64_t need = db.height == 0 ? 0 : stride * (db.height - 1) + row;
  const bool read = gl.pack_buffer == 0 && need <= bytes.size() && !bytes.empty();
  if (read)
    gl.read_pixels(0, 0, int32_t(db.width), int32_t(db.height), gl::RGBA, gl::UNSIGNED_BYTE,
                   bytes.data());
  if (unbound) {
    auto buf = buffers.find(pack->second);
    uint32_t name = buf == buffers.end() ? 0 : buf->second.gl_name;
    gl.bind_buffer_raw(gl::PIXEL_PACK_BUFFER, name);
    gl.pack_buffer = name;
  }
  pixel_store_raw(gl::PACK_ALIGNMENT, saved.alignment);
  if (webgl2) {
    pixel_store_raw(gl::PACK_ROW_LENGTH, saved.row_length);
    pixel_store_raw(gl::PACK_SKIP_PIXELS, saved.skip_pixels);
    pixel_store_raw(gl::PACK_SKIP_ROWS, saved.skip_rows);
  }
  // The read buffer is state of the framebuffer itself, so the drawing buffer's has to be bound
  // before the page's choice for it is restored.
  if (read_framebuffer == 0) {
    rebind_framebuffers();
    gl.bind_framebuffer(gl::READ_FRAMEBUFFER, db.framebuffer);
    if (gl.read_buffer)
      gl.read_buffer(default_read_buffer == gl::NONE ? gl::NONE : gl::COLOR_ATTACHMENT0);
  } else if (auto fb = framebuffers.find(read_framebuffer); fb != framebuffers.end()) {
    gl.bind_framebuffer(gl::READ_FRAMEBUFFER, fb->second.gl_name);
    if (gl.read_buffer) gl.read_buffer(fb->second.read_buffer);
  }
  rebind_framebuffers();
  return read;
}

// Packs RGBA bytes into 0xAARRGGBB words with colour multiplied by alpha. The four bytes are read
// before the word is written, which read_picture relies on to convert a row in place.
void WebGlContext::row_to_pixels(const uint8_t* src, uint32_t* dst, uint32_t width) const {
  for (uint32_t x = 0; x < width; x++, src += 4) {
    uint32_t r = src[0], g = src[1], b = src[2], a = src[3];
    if (!attributes.alpha) {
      dst[x] = 0xFF000000u | r << 16 | g << 8 | b;
    } else if (attributes.premultiplied_alpha) {
      // Premultiplied colour may not exceed its alpha, so a shader's out-of-range output is
      // clamped: red 200 with alpha 128 becomes 128.
      dst[x] = a << 24 | std::min(r, a) << 16 | std::min(g, a) << 8 | std::min(b, a);
    } else if (a == 255) {
      dst[x] = a << 24 | r << 16 | g << 8 | b;
    } else {
      // Adding 127 rounds the division to the nearest value: red 200 with alpha 128 gives (25600 +
      // 127) / 255 = 100.
      dst[x] = a << 24 | (r * a + 127) / 255 << 16 | (g * a + 127) / 255 << 8 | (b * a + 127) / 255;
    }
  }
}

image::Image WebGlContext::readback_to_pixels(std::span<const uint8_t> bytes) const {
  image::Image out;
  uint32_t w = drawing_buffer.width, h = drawing_buffer.height;
  out.width = w;
  out.height = h;
  out.pixels.resize(size_t(w) * h);
  // Too few bytes for the current size give a fully transparent picture instead of a partial one.
  if (bytes.size() < size_t(w) * h * 4) {
    std::fill(out.pixels.begin(), out.pixels.end(), 0u);
    return out;
  }
  for (uint32_t y = 0; y < h; y++)
    row_to_pixels(bytes.data() + size_t(h - 1 - y) * w * 4, out.pixels.data() + size_t(y) * w, w);
  return out;
}

// Gives the picture without a second full-size buffer: the raw bytes are read into the pixel
// storage itself and converted there, with one spare row.
image::Image WebGlContext::read_picture() {
  image::Image out;
  const uint32_t w = drawing_buffer.width, h = drawing_buffer.height;
  out.width = w;
  out.height = h;
  out.pixels.resize(size_t(w) * h);
  auto* bytes = reinterpret_cast<uint8_t*>(out.pixels.data());
  // Bytes that cannot be read are zeros, as read_drawing_buffer gives them.
  if (!read_drawing_buffer_into({bytes, out.pixels.size() * 4})) std::fill(out.pixels.begin(), out.pixels.end(), 0u);
  // The rows come bottom up: each pair of rows changes places as it is
  // turned into pixels, the bytes of the upper one kept aside first; the
  // middle row of an odd height is turned where it lies, each pixel read
  // before it is written.
  std::vector<uint8_t> upper(size_t(w) * 4);
  // With height 5 the pairs are rows 0 and 4, then 1 and 3, leaving row 2 for the step after the
  // loop.
  for (uint32_t y = 0; y < h / 2; ++y) {
    uint8_t* top = bytes + size_t(y) * w * 4;
    const uint8_t* bottom = bytes + size_t(h - 1 - y) * w * 4;
    std::copy_n(top, upper.size(), upper.data());
    row_to_pixels(bottom, out.pixels.data() + size_t(y) * w, w);
    row_to_pixels(upper.data(), out.pixels.data() + size_t(h - 1 - y) * w, w);
  }
  if (h % 2) row_to_pixels(bytes + size_t(h / 2) * w * 4, out.pixels.data() + size_t(h / 2) * w, w);
  return out;
}

}  // namespace webgl
