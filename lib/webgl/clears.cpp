/*
 * Carries out WebGL's clear, draw-buffer, read-buffer, invalidate and blit calls. Each method
 * makes the context current, records a WebGL error and returns on a bad argument, and hands a good
 * call to the driver through gl. Framebuffer id 0 stands for the drawing buffer, which is itself a
 * framebuffer object, so BACK becomes COLOR_ATTACHMENT0 on the way down. Clears and blits that
 * land there set dirty.
 */
#include <algorithm>
#include <cmath>

#include "webgl/context.h"
#include "webgl/enums.h"

namespace webgl {
namespace {

constexpr uint32_t COLOR = 0x1800;
constexpr uint32_t DEPTH = 0x1801;
constexpr uint32_t STENCIL = 0x1802;
constexpr uint32_t kAllBits = gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT | gl::STENCIL_BUFFER_BIT;
constexpr uint32_t SCISSOR_BOX = 0x0C10;

// Along one axis of a blit, the destination pixels [first, end) whose
// centres map into the source's [0, size). The centre of pixel x maps to
// s0 + (x + 0.5 - d0) * scale.
std::pair<int64_t, int64_t> mapped_inside(int32_t s0, int32_t s1, int32_t d0, int32_t d1, int32_t size) {
  int64_t lo = std::min(d0, d1), hi = std::max(d0, d1);
  // An empty side gives no usable scale: the divisions below would yield infinity or NaN, so the
  // empty range is returned first.
  if (s0 == s1 || d0 == d1) return {lo, lo};
  double scale = (double(s1) - s0) / (double(d1) - d0);
  // The mapping solved for x at source positions 0 and size. With s0 = -2, s1 = 6, d0 = 0, d1 = 4
  // and size = 4, scale is 2, at_zero is 0.5 and at_size is 2.5, so the result is [1, 3): pixel 0
  // maps to -1 and pixel 3 to 5, both outside.
  double at_zero = d0 - 0.5 + (0.0 - s0) / scale, at_size = d0 - 0.5 + (double(size) - s0) / scale;
  // In a mirrored blit the source position falls as x grows, so size bounds the start and 0 bounds
  // the end. A centre exactly on 0 counts as inside and one exactly on size does not, hence ceil
  // one way and floor + 1 the other.
  double first = scale > 0 ? std::ceil(at_zero) : std::floor(at_size) + 1;
  double end = scale > 0 ? std::ceil(at_size) : std::floor(at_zero) + 1;
  first = std::clamp(first, double(lo), double(hi));
  // The lower bound is first, not lo, so the range never runs backwards and is empty when no
  // centre falls inside.
  end = std::clamp(end, first, double(hi));
  return {int64_t(first), int64_t(end)};
}

}  // namespace

void WebGlContext::clear(uint32_t mask) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  if (mask & ~kAllBits) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  gl.clear(mask);
  if (draw_framebuffer == 0) dirty = true;
}

void WebGlContext::clear_buffer(uint32_t buffer, int32_t drawbuffer, uint32_t kind,
                                std::span<const float> f, std::span<const int32_t> i,
                                std::span<const uint32_t> u) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  if (!webgl2) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // Kinds 0, 1 and 2 select the float, int and unsigned values, and kind 3 the combined depth and
  // stencil clear. After this check the switch's default case is reached with kind 3 alone.
  bool fits = (kind == 0 && (buffer == COLOR || buffer == DEPTH)) ||
              (kind == 1 && (buffer == COLOR || buffer == STENCIL)) || (kind == 2 && buffer == COLOR) ||
              (kind == 3 && buffer == gl::DEPTH_STENCIL);
  if (!fits) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  int32_t limit = buffer == COLOR ? limits.max_draw_buffers : 1;
  if (drawbuffer < 0 || drawbuffer >= limit) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  size_t need = buffer == COLOR ? 4 : 1;
  size_t have = kind == 0 ? f.size() : kind == 1 ? i.size() : u.size();
  // The driver reads through a bare pointer, so a short span must be turned away here. Kind 3 is
  // exempt because empty spans fall back to depth 1.0 and stencil 0.
  if (kind != 3 && have < need) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  switch (kind) {
    case 0: if (gl.clear_bufferfv) gl.clear_bufferfv(buffer, drawbuffer, f.data()); break;
    case 1: if (gl.clear_bufferiv) gl.clear_bufferiv(buffer, drawbuffer, i.data()); break;
    case 2: if (gl.clear_bufferuiv) gl.clear_bufferuiv(buffer, drawbuffer, u.data()); break;
    default:
      if (gl.clear_bufferfi)
        gl.clear_bufferfi(buffer, drawbuffer, f.empty() ? 1.0f : f[0], i.empty() ? 0 : i[0]);
      break;
  }
  if (draw_framebuffer == 0) dirty = true;
}

void WebGlContext::draw_buffers(std::span<const uint32_t> list) {
  if (!make_current()) return;
  if (!webgl2 && !has_extension_enabled("WEBGL_draw_buffers"))
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (list.size() > size_t(limits.max_draw_buffers)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (draw_framebuffer != 0) {
    // Entry k may be NONE or attachment k: {NONE, COLOR_ATTACHMENT1} passes, {COLOR_ATTACHMENT1}
    // does not.
    for (size_t k = 0; k < list.size(); k++)
      if (list[k] != gl::NONE && list[k] != gl::COLOR_ATTACHMENT0 + k)
        return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    gl.draw_buffers(GLsizei(list.size()), list.data());
    return;
  }
  if (list.size() != 1 || (list[0] != gl::NONE && list[0] != gl::BACK))
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  default_draw_buffer = list[0];
  uint32_t one = list[0] == gl::BACK ? gl::COLOR_ATTACHMENT0 : gl::NONE;
  gl.draw_buffers(1, &one);
}

void WebGlContext::read_buffer(uint32_t source) {
  if (!make_current()) return;
  if (!webgl2) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (read_framebuffer != 0) {
    bool color = source >= gl::COLOR_ATTACHMENT0 &&
                 source < gl::COLOR_ATTACHMENT0 + uint32_t(limits.max_color_attachments);
    if (source != gl::NONE && !color)
      return WEBGL_ERROR(*this, source == gl::BACK ? gl::INVALID_OPERATION : gl::INVALID_ENUM);
    if (FramebufferRecord* fb = find_framebuffer(read_framebuffer)) fb->read_buffer = source;
    if (gl.read_buffer) gl.read_buffer(source);
    return;
  }
  if (source != gl::NONE && source != gl::BACK) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  default_read_buffer = source;
  if (gl.read_buffer) gl.read_buffer(source == gl::BACK ? gl::COLOR_ATTACHMENT0 : gl::NONE);
}

void WebGlContext::invalidate_framebuffer(uint32_t target, std::span<const uint32_t> list) {
  if (!make_current()) return;
  if (!webgl2) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (target != gl::READ_FRAMEBUFFER && target != gl::DRAW_FRAMEBUFFER && target != gl::FRAMEBUFFER)
    return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  uint32_t id = target == gl::READ_FRAMEBUFFER ? read_framebuffer : draw_framebuffer;
  // The whole list is checked before the driver sees it. For id 0 a valid list ends without a
  // driver call, which is allowed because invalidating is only a hint.
  for (uint32_t a : list) {
    bool ok = id != 0 ? (a == gl::DEPTH_STENCIL_ATTACHMENT || a == gl::DEPTH_ATTACHMENT ||
                         a == gl::STENCIL_ATTACHMENT ||
                         (a >= gl::COLOR_ATTACHMENT0 &&
                          a < gl::COLOR_ATTACHMENT0 + uint32_t(limits.max_color_attachments)))
                      : (a == COLOR || a == DEPTH || a == STENCIL);
    if (!ok) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  }
  if (id != 0 && gl.invalidate_framebuffer)
    gl.invalidate_framebuffer(target, GLsizei(list.size()), list.data());
}

void WebGlContext::blit_framebuffer(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0,
                                    int32_t dy0, int32_t dx1, int32_t dy1, uint32_t mask,
                                    uint32_t filter) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  if (!webgl2) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (mask & ~kAllBits) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (filter != gl::NEAREST && filter != gl::LINEAR) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (filter == gl::LINEAR && (mask & (gl::DEPTH_BUFFER_BIT | gl::STENCIL_BUFFER_BIT)))
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // A rectangle whose width or height leaves the 32-bit range.
  auto too_wide = [](int32_t a, int32_t b) {
    // Subtracted in 64 bits, since int32_t would overflow: -2000000000 to 2000000000 spans
    // 4000000000, which is refused.
    int64_t d = int64_t(b) - int64_t(a);
    return d > INT32_MAX || -d > INT32_MAX;
  };
  if (too_wide(sx0, sx1) || too_wide(sy0, sy1) || too_wide(dx0, dx1) || too_wide(dy0, dy1))
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  // Reading and drawing the same images.
  if (read_framebuffer == draw_framebuffer && mask != 0) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (read_framebuffer == 0 && mask == gl::COLOR_BUFFER_BIT && drawing_buffer.samples > 0) {
    resolve_multisample();
    FramebufferRecord* fb = find_framebuffer(draw_framebuffer);
    gl.bind_framebuffer(gl::DRAW_FRAMEBUFFER, fb ? fb->gl_name : drawing_buffer.framebuffer);
  }
  // The driver may write destination pixels whose centres map outside
  // the source, which must stay as they were: a scissor around the ones
  // that map inside keeps it off them.
  auto source = read_framebuffer_size();
  bool leaves_source = source && (std::min(sx0, sx1) < 0 || std::min(sy0, sy1) < 0 ||
                                  std::max(sx0, sx1) > source->first || std::max(sy0, sy1) > source->second);
  GLint box[4] = {};
  bool scissor_on = false;
  if (leaves_source && gl.get_integerv && gl.is_enabled) {
    // The box is saved even with the scissor test off, because it is overwritten below and a later
    // enable would otherwise use the wrong one.
    gl.get_integerv(SCISSOR_BOX, box);
    scissor_on = gl.is_enabled(gl::SCISSOR_TEST);
    auto [x0, x1] = mapped_inside(sx0, sx1, dx0, dx1, source->first);
    auto [y0, y1] = mapped_inside(sy0, sy1, dy0, dy1, source->second);
    if (scissor_on) {
      // A scissor the caller has on still applies, so the boxes are intersected: x from 1 to 3
      // with a box at 2, 10 wide, leaves 2 to 3. The far edge is summed in 64 bits to avoid
      // overflow.
      x0 = std::max<int64_t>(x0, box[0]), y0 = std::max<int64_t>(y0, box[1]);
      x1 = std::min<int64_t>(x1, int64_t(box[0]) + box[2]), y1 = std::min<int64_t>(y1, int64_t(box[1]) + box[3]);
    }
    // Boxes that do not meet give a negative difference. GL rejects a negative size, while a size
    // of 0 lets no pixel through.
    gl.scissor(GLint(x0), GLint(y0), GLsizei(std::max<int64_t>(x1 - x0, 0)), GLsizei(std::max<int64_t>(y1 - y0, 0)));
    if (!scissor_on) gl.enable(gl::SCISSOR_TEST);
  }
  gl.blit_framebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
  if (leaves_source && gl.get_integerv && gl.is_enabled) {
    gl.scissor(box[0], box[1], box[2], box[3]);
    if (!scissor_on) gl.disable(gl::SCISSOR_TEST);
  }
  rebind_framebuffers();
  if (draw_framebuffer == 0) dirty = true;
}

}  // namespace webgl
