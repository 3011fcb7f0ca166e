/*
 * Applies the state calls of a WebGL context: blending, depth, stencil, rasterizer, pixel store
 * and viewport settings. A setter that checks its arguments does so after make_current and before
 * it changes anything, so a refused call raises a GL error and leaves both the context's fields
 * and the driver as they were. Accepted values go to the driver through the function table `gl`;
 * where an entry point is tested for null, a missing one drops the call without an error. Pixel
 * store values and stencil masks are also recorded in the context, while hints and the WebGL-only
 * unpack flags stay there and are not sent on.
 */
#include <algorithm>
#include <cmath>

#include "webgl/context.h"
#include "webgl/enums.h"

namespace webgl {
namespace {

// Tests only that the value is some blend factor; the pairs and positions WebGL restricts are left
// to blend_func_separate.
bool is_blend_factor(uint32_t f) {
  return f <= 1 || (f >= 0x0300 && f <= 0x0308) || (f >= 0x8001 && f <= 0x8004);
}
bool is_constant_color(uint32_t f) {
  return f == gl::CONSTANT_COLOR || f == gl::ONE_MINUS_CONSTANT_COLOR;
}
bool is_constant_alpha(uint32_t f) {
  return f == gl::CONSTANT_ALPHA || f == gl::ONE_MINUS_CONSTANT_ALPHA;
}
bool is_face(uint32_t f) { return f == gl::FRONT || f == gl::BACK || f == gl::FRONT_AND_BACK; }
// The comparison enums are consecutive, from NEVER to ALWAYS, so a range test covers them.
bool is_compare_func(uint32_t f) { return f >= gl::NEVER && f <= gl::ALWAYS; }
bool is_stencil_op(uint32_t op) {
  switch (op) {
    case 0: case 0x150A: case 0x1E00: case 0x1E01: case 0x1E02: case 0x1E03: case 0x8507:
    case 0x8508: return true;
    default: return false;
  }
}
// NaN is returned unchanged; without the test fmax would turn it into 0. Otherwise 1.5 becomes 1
// and -2 becomes 0.
float clamp01(float v) { return std::isnan(v) ? v : std::fmin(std::fmax(v, 0.0f), 1.0f); }

}  // namespace

// Records and forwards a value without WebGL's checks and without make_current, so the context
// must already be current. pixel_storei comes here once its own checks have passed.
void WebGlContext::pixel_store_raw(uint32_t pname, int32_t value) {
  // GL refuses negative values and alignments other than 1, 2, 4 and 8 and keeps its old setting,
  // so those are not recorded either, which keeps the record in step with the driver. An alignment
  // of 3 leaves gl.unpack.alignment alone, though the driver still gets the call.
  if (value >= 0) {
    bool alignment_ok = value == 1 || value == 2 || value == 4 || value == 8;
    switch (pname) {
      case gl::UNPACK_ROW_LENGTH: gl.unpack.row_length = value; break;
      case gl::UNPACK_SKIP_ROWS: gl.unpack.skip_rows = value; break;
      case gl::UNPACK_SKIP_PIXELS: gl.unpack.skip_pixels = value; break;
      case gl::UNPACK_SKIP_IMAGES: gl.unpack.skip_images = value; break;
      case gl::UNPACK_IMAGE_HEIGHT: gl.unpack.image_height = value; break;
      case gl::PACK_ROW_LENGTH: gl.pack.row_length = value; break;
      case gl::PACK_SKIP_ROWS: gl.pack.skip_rows = value; break;
      case gl::PACK_SKIP_PIXELS: gl.pack.skip_pixels = value; break;
      case gl::UNPACK_ALIGNMENT: if (alignment_ok) gl.unpack.alignment = value; break;
      case gl::PACK_ALIGNMENT: if (alignment_ok) gl.pack.alignment = value; break;
      default: break;
    }
  }
  if (gl.pixel_storei_raw) gl.pixel_storei_raw(pname, value);
}

void WebGlContext::blend_func_separate(uint32_t src_rgb, uint32_t dst_rgb, uint32_t src_alpha,
                                       uint32_t dst_alpha) {
  if (!make_current()) return;
  for (uint32_t f : {src_rgb, dst_rgb, src_alpha, dst_alpha})
    if (!is_blend_factor(f)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  // A constant colour factor may not be paired with a constant alpha factor in the RGB pair, in
  // either order: CONSTANT_COLOR with ONE_MINUS_CONSTANT_ALPHA is refused, CONSTANT_COLOR with
  // ONE_MINUS_CONSTANT_COLOR is not. The alpha pair has no such rule.
  if ((is_constant_color(src_rgb) && is_constant_alpha(dst_rgb)) ||
      (is_constant_alpha(src_rgb) && is_constant_color(dst_rgb)))
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // WebGL 1 takes SRC_ALPHA_SATURATE only as a source factor; WebGL 2 also allows it as a
  // destination.
  if (!webgl2 && (dst_rgb == gl::SRC_ALPHA_SATURATE || dst_alpha == gl::SRC_ALPHA_SATURATE))
    return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  gl.blend_func_separate(src_rgb, dst_rgb, src_alpha, dst_alpha);
}

void WebGlContext::blend_equation_separate(uint32_t mode_rgb, uint32_t mode_alpha) {
  if (!make_current()) return;
  // MIN and MAX are part of WebGL 2, but in WebGL 1 they are valid only after the page has enabled
  // the extension.
  bool minmax = webgl2 || has_extension_enabled("EXT_blend_minmax");
  for (uint32_t m : {mode_rgb, mode_alpha}) {
    bool ok = m == gl::FUNC_ADD || m == gl::FUNC_SUBTRACT || m == gl::FUNC_REVERSE_SUBTRACT ||
              (minmax && (m == gl::MIN || m == gl::MAX));
    if (!ok) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  }
  if (gl.blend_equation_separate) gl.blend_equation_separate(mode_rgb, mode_alpha);
}

void WebGlContext::blend_color(float r, float g, float b, float a) {
  if (!make_current() || !gl.blend_color) return;
  // WebGL 1 without a float colour buffer extension clamps the colour.
  if (!webgl2 && !has_extension_enabled("EXT_color_buffer_half_float") &&
      !has_extension_enabled("WEBGL_color_buffer_float")) {
    // std::clamp would let NaN through, since its comparisons are false for NaN, so NaN is first
    // turned into 0.
    auto unit = [](float v) { return v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    r = unit(r), g = unit(g), b = unit(b), a = unit(a);
  }
  gl.blend_color(r, g, b, a);
}

void WebGlContext::clear_color(float r, float g, float b, float a) {
  if (make_current() && gl.clear_color) gl.clear_color(r, g, b, a);
}

void WebGlContext::clear_depth(float depth) {
  if (!make_current()) return;
  // The value is clamped before the entry point is chosen, so the float and the double version get
  // the same depth. The double one serves drivers that lack the float one.
  float d = clamp01(depth);
  if (gl.clear_depthf)
    gl.clear_depthf(d);
  else if (gl.clear_depth_d)
    gl.clear_depth_d(d);
}

void WebGlContext::clear_stencil(int32_t s) {
  if (make_current() && gl.clear_stencil) gl.clear_stencil(s);
}

void WebGlContext::color_mask(bool r, bool g, bool b, bool a) {
  if (make_current()) gl.color_mask(r, g, b, a);
}

void WebGlContext::depth_mask(bool flag) {
  if (make_current() && gl.depth_mask) gl.depth_mask(flag);
}

void WebGlContext::depth_func(uint32_t func) {
  if (!make_current()) return;
  if (!is_compare_func(func)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (gl.depth_func) gl.depth_func(func);
}

void WebGlContext::depth_range(float near_value, float far_value) {
  if (!make_current()) return;
  // The order is tested on the values as given, before clamping: (3, 2) is refused although both
  // would clamp to 1. Equal values pass, and (0.2, 5) reaches the driver as (0.2, 1).
  if (near_value > far_value) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  float n = clamp01(near_value), f = clamp01(far_value);
  if (gl.depth_rangef)
    gl.depth_rangef(n, f);
  else if (gl.depth_range_d)
    gl.depth_range_d(n, f);
}

void WebGlContext::front_face(uint32_t mode) {
  if (!make_current()) return;
  if (mode != gl::CW && mode != gl::CCW) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (gl.front_face) gl.front_face(mode);
}

void WebGlContext::cull_face(uint32_t mode) {
  if (!make_current()) return;
  if (!is_face(mode)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (gl.cull_face) gl.cull_face(mode);
}

void WebGlContext::line_width(float width) {
  if (!make_current()) return;
  // Written as !(width > 0) so that NaN is refused along with zero and negative widths.
  if (!(width > 0) || std::isinf(width)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  // Core profiles refuse wide lines: every line is one pixel wide.
  if (gl.line_width) gl.line_width(1.0f);
}

void WebGlContext::polygon_offset(float factor, float units) {
  if (make_current() && gl.polygon_offset) gl.polygon_offset(factor, units);
}

void WebGlContext::sample_coverage(float value, bool invert) {
  if (make_current() && gl.sample_coverage) gl.sample_coverage(clamp01(value), invert);
}

void WebGlContext::stencil_func_separate(uint32_t face, uint32_t func, int32_t ref, uint32_t mask) {
  if (!make_current()) return;
  if (!is_face(face) || !is_compare_func(func)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  // Index 0 holds the front mask and index 1 the back mask. FRONT_AND_BACK passes both tests and
  // sets both, while FRONT sets only index 0.
  if (face != gl::BACK) stencil_value_mask[0] = mask;
  if (face != gl::FRONT) stencil_value_mask[1] = mask;
  if (gl.stencil_func_separate) gl.stencil_func_separate(face, func, ref, mask);
}

void WebGlContext::stencil_mask_separate(uint32_t face, uint32_t mask) {
  if (!make_current()) return;
  if (!is_face(face)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  // Same layout as stencil_value_mask, front at 0 and back at 1, but for the bits that stencil
  // writes may change.
  if (face != gl::BACK) stencil_write_mask[0] = mask;
  if (face != gl::FRONT) stencil_write_mask[1] = mask;
  if (gl.stencil_mask_separate) gl.stencil_mask_separate(face, mask);
}

void WebGlContext::stencil_op_separate(uint32_t face, uint32_t fail, uint32_t zfail,
                                       uint32_t zpass) {
  if (!make_current()) return;
  if (!is_face(face) || !is_stencil_op(fail) || !is_stencil_op(zfail) || !is_stencil_op(zpass))
    return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (gl.stencil_op_separate) gl.stencil_op_separate(face, fail, zfail, zpass);
}

void WebGlContext::hint(uint32_t target, uint32_t mode) {
  if (!make_current()) return;
  // The derivative hint exists in WebGL 2, or in WebGL 1 once the extension is enabled; before
  // that it is an unknown target.
  bool derivative = target == gl::FRAGMENT_SHADER_DERIVATIVE_HINT &&
                    (webgl2 || has_extension_enabled("OES_standard_derivatives"));
  if (target != gl::GENERATE_MIPMAP_HINT && !derivative) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (mode != gl::DONT_CARE && mode != gl::FASTEST && mode != gl::NICEST)
    return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  // Nothing reaches the driver: the core profile has no mipmap hint, and
  // the derivative hint changes nothing worth sending.
  (target == gl::GENERATE_MIPMAP_HINT ? generate_mipmap_hint : derivative_hint) = mode;
}

namespace {
// The one list that enable, disable and is_enabled share, so a capability added here is accepted
// by all three.
bool is_capability(uint32_t cap, bool webgl2) {
  switch (cap) {
    case gl::CULL_FACE: case gl::DEPTH_TEST: case gl::STENCIL_TEST: case gl::DITHER:
    case gl::BLEND: case gl::SCISSOR_TEST: case gl::POLYGON_OFFSET_FILL:
    case gl::SAMPLE_ALPHA_TO_COVERAGE: case gl::SAMPLE_COVERAGE: return true;
    case gl::RASTERIZER_DISCARD: return webgl2;
    default: return false;
  }
}
}  // namespace

void WebGlContext::enable(uint32_t cap) {
  if (!make_current()) return;
  if (!is_capability(cap, webgl2)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  gl.enable(cap);
}

void WebGlContext::disable(uint32_t cap) {
  if (!make_current()) return;
  if (!is_capability(cap, webgl2)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (gl.disable) gl.disable(cap);
}

bool WebGlContext::is_enabled(uint32_t cap) {
  if (!make_current()) return false;
  if (!is_capability(cap, webgl2)) {
    // A capability the context does not know raises the error and also reads as disabled.
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return false;
  }
  return gl.is_enabled && gl.is_enabled(cap) != 0;
}

void WebGlContext::pixel_storei(uint32_t pname, int32_t param) {
  if (!make_current()) return;
  switch (pname) {
    case gl::UNPACK_ALIGNMENT:
    case gl::PACK_ALIGNMENT:
      if (param != 1 && param != 2 && param != 4 && param != 8)
        return WEBGL_ERROR(*this, gl::INVALID_VALUE);
      return pixel_store_raw(pname, param);
    case gl::UNPACK_ROW_LENGTH: case gl::UNPACK_SKIP_ROWS: case gl::UNPACK_SKIP_PIXELS:
    case gl::PACK_ROW_LENGTH: case gl::PACK_SKIP_ROWS: case gl::PACK_SKIP_PIXELS:
    case gl::UNPACK_SKIP_IMAGES: case gl::UNPACK_IMAGE_HEIGHT:
      // In WebGL 1 these names do not exist, so the enum error comes before the range check: -1
      // gives INVALID_ENUM there and INVALID_VALUE in WebGL 2.
      if (!webgl2) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
      if (param < 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
      return pixel_store_raw(pname, param);
    // This flag and the two settings after it are WebGL's own and unknown to the driver, so they
    // are kept in the context only.
    case gl::UNPACK_FLIP_Y_WEBGL: unpack_flip_y = param != 0; return;
    case gl::UNPACK_PREMULTIPLY_ALPHA_WEBGL: unpack_premultiply_alpha = param != 0; return;
    case gl::UNPACK_COLORSPACE_CONVERSION_WEBGL:
      if (param != 0 && uint32_t(param) != gl::BROWSER_DEFAULT_WEBGL)
        return WEBGL_ERROR(*this, gl::INVALID_VALUE);
      unpack_colorspace_conversion = uint32_t(param);
      return;
    default: return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  }
}

void WebGlContext::scissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!make_current()) return;
  // Only the size is restricted; x and y may be negative.
  if (width < 0 || height < 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (gl.scissor) gl.scissor(x, y, width, height);
}

void WebGlContext::viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!make_current()) return;
  if (width < 0 || height < 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  // A size above the limit is cut down, not refused: with a limit of 16384, a width of 20000
  // becomes 16384.
  gl.viewport(x, y, std::min(width, limits.max_viewport_dims[0]),
              std::min(height, limits.max_viewport_dims[1]));
}

void WebGlContext::flush() {
  // Declared first so that it lives until the function returns and spans the driver call.
  GpuWatch watch(*this);
  if (make_current() && gl.flush) gl.flush();
}

void WebGlContext::finish() {
  GpuWatch watch(*this);
  if (make_current() && gl.finish) gl.finish();
}

}  // namespace webgl
