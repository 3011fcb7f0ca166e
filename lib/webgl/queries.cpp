/*
 * Answers a page's questions about uniform blocks, buffers, indexed bindings and vertex
 * attributes, and also turns on extensions and resizes the drawing buffer. The getters first make
 * the context current and give an empty value or 0 when that fails; a refused argument records a
 * GL error and gives the same empty answer. Most values come from records the context keeps, and
 * the driver is asked just for uniform block parameters, buffer usage and current attribute
 * values.
 */
#include <algorithm>
#include <cmath>

#include "webgl/context.h"
#include "webgl/enums.h"
#include "webgl/records.h"

namespace webgl {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

// The name matches in any letter case, but the list's own spelling is stored and returned. Asking
// again for an enabled extension returns it without adding a second entry.
std::optional<const char*> WebGlContext::enable_extension(std::string_view name) {
  if (lost) return std::nullopt;
  for (const char* supported : supported_extensions) {
    if (!same_without_case(supported, name)) continue;
    if (!has_extension_enabled(supported)) enabled_extensions.push_back(supported);
    return supported;
  }
  return std::nullopt;
}

GlValue WebGlContext::get_active_uniform_block_parameter(uint32_t program, int32_t index,
                                                         uint32_t pname) {
  if (!make_current()) return {};
  auto gl_name = check_uniform_block(program, index);
  if (!gl_name) return {};
  switch (pname) {
    // Unknown names are refused here, before the driver is called, so the last switch can treat
    // its default as 0x8A43.
    case 0x8A3F: case 0x8A40: case 0x8A42: case 0x8A43: case 0x8A44: case 0x8A46: break;
    default: WEBGL_ERROR(*this, gl::INVALID_ENUM); return {};
  }
  std::vector<int32_t> values;
  size_t n = 0;
  // Without the driver function n stays 0, and the answers below become 0, false or an empty list.
  if (gl.get_active_uniform_blockiv) {
    n = 1;
    // This answer is a list, so its length has to be asked first, through 0x8A42.
    if (pname == 0x8A43) {
      GLint count[4] = {};
      gl.get_active_uniform_blockiv(*gl_name, uint32_t(index), 0x8A42, count);
      n = size_t(std::clamp(count[0], 0, 65536));
    }
    // At least four slots exist even when n is 0, so values[0] and the driver's write have room;
    // the list answer still copies n entries.
    values.assign(std::max<size_t>(n, 4), 0);
    gl.get_active_uniform_blockiv(*gl_name, uint32_t(index), pname, values.data());
  }
  switch (pname) {
    case 0x8A3F: case 0x8A40: case 0x8A42: return int64_t(n ? values[0] : 0);
    case 0x8A44: case 0x8A46: return n != 0 && values[0] != 0;
    default: return std::vector<uint32_t>(values.begin(), values.begin() + ptrdiff_t(n));  // 0x8A43
  }
}

GlValue WebGlContext::get_buffer_parameter(uint32_t target, uint32_t pname) {
  if (!make_current()) return {};
  if (!valid_buffer_target(target)) return WEBGL_ERROR(*this, gl::INVALID_ENUM), GlValue{};
  GlBuffer* buffer = bound_buffer_record(target);
  if (!buffer) return WEBGL_ERROR(*this, gl::INVALID_OPERATION), GlValue{};
  if (pname == 0x8764) return int64_t(buffer->size);
  if (pname == 0x8765) {
    GLint64 usage = 0;
    if (gl.get_buffer_parameteri64v) gl.get_buffer_parameteri64v(target, 0x8765, &usage);
    return int64_t(usage);
  }
  WEBGL_ERROR(*this, gl::INVALID_ENUM);
  return {};
}

GlValue WebGlContext::get_indexed_parameter(uint32_t target, uint32_t index) {
  if (!make_current()) return {};
  if (!webgl2) return WEBGL_ERROR(*this, gl::INVALID_OPERATION), GlValue{};
  const std::vector<IndexedBufferBinding>* list = nullptr;
  int field = 0;  // 0 buffer, 1 offset, 2 size
  switch (target) {
    case 0x8A28: list = &uniform_buffer_bindings; field = 0; break;
    case 0x8A29: list = &uniform_buffer_bindings; field = 1; break;
    case 0x8A2A: list = &uniform_buffer_bindings; field = 2; break;
    case 0x8C84: list = &transform_feedback_bindings; field = 1; break;
    case 0x8C85: list = &transform_feedback_bindings; field = 2; break;
    case 0x8C8F: list = &transform_feedback_bindings; field = 0; break;
    default: WEBGL_ERROR(*this, gl::INVALID_ENUM); return {};
  }
  if (index >= list->size()) return WEBGL_ERROR(*this, gl::INVALID_VALUE), GlValue{};
  const IndexedBufferBinding& b = (*list)[index];
  if (field == 0) return b.buffer ? GlValue{GlObject{ObjectKind::Buffer, b.buffer}} : GlValue{};
  if (field == 1) return int64_t(b.offset);
  // A recorded size below 1 is answered as 0.
  return int64_t(b.size < 1 ? 0 : b.size);
}

GlValue WebGlContext::get_vertex_attrib(uint32_t index, uint32_t pname) {
  if (!make_current()) return {};
  if (index >= uint32_t(limits.max_vertex_attribs)) return WEBGL_ERROR(*this, gl::INVALID_VALUE), GlValue{};
  // Stays at its defaults when the bound vertex array has no entry for the index. The zero size
  // and type are then answered as 4 and FLOAT below.
  AttribState a;
  if (auto va = vertex_arrays.find(bound_vertex_array);
      va != vertex_arrays.end() && index < va->second.attribs.size())
    a = va->second.attribs[index];
  switch (pname) {
    case 0x8622: return a.enabled;
    case 0x8623: return int64_t(a.size == 0 ? 4 : a.size);
    case 0x8624: return int64_t(a.stride);
    case 0x8625: return int64_t(a.type == 0 ? gl::FLOAT : a.type);
    // The current value belongs to the context and not to the vertex array, so it is read from the
    // driver.
    case 0x8626: {
      float v[4] = {};
      if (gl.get_vertex_attribfv) gl.get_vertex_attribfv(index, 0x8626, v);
      return std::vector<float>(v, v + 4);
    }
    case 0x886A: return a.normalized;
    case 0x889F: return a.buffer ? GlValue{GlObject{ObjectKind::Buffer, a.buffer}} : GlValue{};
    case 0x88FD:
      // Without WebGL 2 the break leads to INVALID_ENUM, as for an unknown name.
      if (webgl2) return a.integer;
      break;
    case 0x88FE:
      if (webgl2 || has_extension_enabled("ANGLE_instanced_arrays")) return int64_t(a.divisor);
      break;
    default: break;
  }
  WEBGL_ERROR(*this, gl::INVALID_ENUM);
  return {};
}

int64_t WebGlContext::get_vertex_attrib_offset(uint32_t index, uint32_t pname) {
  if (!make_current()) return 0;
  if (index >= uint32_t(limits.max_vertex_attribs)) return WEBGL_ERROR(*this, gl::INVALID_VALUE), 0;
  if (pname != 0x8645) return WEBGL_ERROR(*this, gl::INVALID_ENUM), 0;
  auto va = vertex_arrays.find(bound_vertex_array);
  if (va == vertex_arrays.end() || index >= va->second.attribs.size()) return 0;
  return va->second.attribs[index].offset;
}

void WebGlContext::resize(int32_t width, int32_t height) {
  if (!make_current()) return;
  double limit = std::min({double(limits.max_renderbuffer_size), double(limits.max_viewport_dims[0]),
                           double(limits.max_viewport_dims[1]), 4096.0});
  // Zero, negative and 1 all become 1, so no side is empty.
  double w = width < 2 ? 1 : width, h = height < 2 ? 1 : height;
  if (w > limit || h > limit) {
    // One factor for both sides keeps the shape: with a limit of 4096, 8192 x 2048 gives s = 0.5
    // and 4096 x 1024. The floor of a very thin side could be 0, hence the lower bound of 1.
    double s = std::min(limit / w, limit / h);
    w = std::max(std::floor(w * s), 1.0);
    h = std::max(std::floor(s * h), 1.0);
  }
  int32_t iw = saturate_to_i32(w), ih = saturate_to_i32(h);
  // An unchanged size keeps the storage, but the contents are still cleared, as a resize does.
  if (uint32_t(iw) == drawing_buffer.width && uint32_t(ih) == drawing_buffer.height) {
    clear_drawing_buffer();
    rebind_framebuffers();
  } else if (!allocate_drawing_buffer(iw, ih)) {
    WEBGL_ERROR(*this, gl::OUT_OF_MEMORY);
  }
  dirty = true;
}

}  // namespace webgl
