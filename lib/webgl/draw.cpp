/*
 * Checks WebGL draw calls against the bound program, arrays and buffers, and passes to the driver
 * the ones that hold up. Each draw entry point makes the context current, checks the mode,
 * validates, applies the vertex budget and then issues the GL call. Indexed draws first turn their
 * index slice into a vertex count, kept in a cache on the buffer, so that they share validate_draw
 * with array draws. Drawing into framebuffer 0 sets the dirty flag.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "webgl/context.h"
#include "webgl/enums.h"
#include "webgl/records.h"

namespace webgl {
namespace {

// The GL primitive modes run without gaps from 0 (POINTS) to 6 (TRIANGLE_FAN), so one comparison
// checks a mode.
constexpr uint32_t kMaxMode = 6;

// Whatever is neither byte nor short counts as four bytes, so the type has to be checked first, as
// validate_draw_elements does.
uint32_t index_size(uint32_t type) {
  return type == gl::UNSIGNED_BYTE ? 1 : type == gl::UNSIGNED_SHORT ? 2 : 4;
}

// The value type an enabled array hands the shader, as attribute_kinds
// counts them: vertexAttribIPointer's integers are signed or unsigned by
// their component type, everything else reads as float.
uint8_t array_kind(const AttribState& a) {
  // 0 stands for float, 1 for signed and 2 for unsigned integers.
  if (!a.integer) return 0;
  return a.type == gl::UNSIGNED_BYTE || a.type == gl::UNSIGNED_SHORT || a.type == gl::UNSIGNED_INT ? 2 : 1;
}

// The 2_10_10_10 types pack all components into one 32-bit word, so size does not multiply them.
// Otherwise three components of a four-byte type give 12 bytes, and a negative size counts as 0.
uint64_t element_bytes(const AttribState& a) {
  if (a.type == gl::INT_2_10_10_10_REV || a.type == gl::UNSIGNED_INT_2_10_10_10_REV) return 4;
  return uint64_t(component_bytes(a.type)) * uint64_t(std::max(a.size, 0));
}

template <class T>
std::pair<ScanStatus, uint32_t> scan_typed(const uint8_t* p, uint64_t count, bool restart) {
  // The restart index is all ones in the index type: 0xFF for bytes, 0xFFFF for shorts. The outer
  // cast is needed because ~ promotes small types to int.
  const T restart_index = T(~T(0));
  bool seen = false;
  T largest = 0;
  for (uint64_t i = 0; i < count; i++) {
    T v;
    // Copying each index out lets the scan read at an offset that is not aligned for T.
    std::memcpy(&v, p + i * sizeof(T), sizeof(T));
    if (restart && v == restart_index) continue;
    seen = true;
    largest = std::max(largest, v);
  }
  // A largest value of 0 is ambiguous by itself: the status tells a slice that uses vertex 0 from
  // one made up of restart indices alone.
  return {seen ? ScanStatus::Seen : ScanStatus::None, uint32_t(largest)};
}

}  // namespace

std::pair<ScanStatus, uint32_t> scan_indices(std::span<const uint8_t> bytes, uint32_t type,
                                             uint64_t offset, uint64_t count, bool restart) {
  uint64_t size = index_size(type);
  // Dividing first keeps offset + count * size from wrapping in the second test. With 10 bytes of
  // shorts at offset 4, three indices end at 10 and fit; four would end at 12 and are out of
  // range.
  if (count > (UINT64_MAX - offset) / size || offset + count * size > bytes.size())
    return {ScanStatus::OutOfRange, 0};
  if (count == 0) return {ScanStatus::None, 0};
  const uint8_t* p = bytes.data() + offset;
  if (size == 1) return scan_typed<uint8_t>(p, count, restart);
  if (size == 2) return scan_typed<uint16_t>(p, count, restart);
  return scan_typed<uint32_t>(p, count, restart);
}

// Empty binding slots are passed over. A slot fails when its buffer no longer exists or is an
// index buffer.
bool WebGlContext::transform_feedback_buffers_ok() const {
  for (const IndexedBufferBinding& b : transform_feedback_bindings) {
    if (b.buffer == 0) continue;
    auto it = buffers.find(b.buffer);
    if (it == buffers.end() || it->second.kind == BufferKind::Index) return false;
  }
  return true;
}

// vertex_count is one past the highest vertex the draw may fetch, not the number of vertices
// drawn. A count of zero still runs the program, type and uniform checks.
bool WebGlContext::validate_draw(uint64_t vertex_count, uint32_t instance_count) {
  if (current_program == 0 || !current_program_info) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return false;
  }
  // A failed relink of the program in use leaves nothing to draw with.
  if (auto p = programs.find(current_program); p != programs.end() && !p->second->link_status) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return false;
  }
  auto va = vertex_arrays.find(bound_vertex_array);
  if (va == vertex_arrays.end()) return false;
  const std::vector<AttribState>& attribs = va->second.attribs;
  // An enabled array without a buffer refuses the draw even where the
  // program reads no such attribute.
  for (const AttribState& a : attribs) {
    if (a.enabled && (a.buffer == 0 || !buffers.contains(a.buffer))) {
      WEBGL_ERROR(*this, gl::INVALID_OPERATION);
      return false;
    }
  }
  bool any_array = false, any_per_vertex = false;
  const ProgramInfo& info = *current_program_info;
  for (size_t i = 0; i < info.attributes.size(); i++) {
    auto [first, locations] = info.attributes[i];
    uint8_t kind = i < info.attribute_kinds.size() ? info.attribute_kinds[i] : 0;
    // An attribute such as a matrix spans several consecutive locations, and each is checked as an
    // array of its own. The 64-bit counter keeps first + locations from overflowing.
    for (int64_t l = first; l < int64_t(first) + locations; l++) {
      if (l < 0 || l >= int64_t(attribs.size())) continue;
      // The array, or the current value where none is enabled, must hand
      // the shader the value type it declared.
      const AttribState& a = attribs[size_t(l)];
      if ((a.enabled ? array_kind(a) : current_attrib_kind(uint32_t(l))) != kind) {
        WEBGL_ERROR(*this, gl::INVALID_OPERATION);
        return false;
      }
      if (!a.enabled) continue;
      any_array = true;
      any_per_vertex = any_per_vertex || a.divisor == 0;
      auto buf = a.buffer ? buffers.find(a.buffer) : buffers.end();
      if (buf == buffers.end()) {
        WEBGL_ERROR(*this, gl::INVALID_OPERATION);
        return false;
      }
      // An array with a divisor advances once per that many instances, rounded up: 10 instances
      // with divisor 3 read (10 + 2) / 3 = 4 elements.
      uint64_t needed = a.divisor ? (uint64_t(instance_count) + a.divisor - 1) / a.divisor
                                  : vertex_count;
      // Skipping zero also keeps needed - 1 below from wrapping.
      if (needed == 0) continue;
      uint64_t elem = element_bytes(a);
      uint64_t stride = a.stride > 0 ? uint64_t(a.stride) : elem;
      uint64_t last = 0, end = 0;
      // The last element needs its own bytes but not a full stride. Four vertices with stride 16,
      // offset 4 and 12-byte elements end at 3 * 16 + 4 + 12 = 64, which a 64-byte buffer just
      // holds.
      bool overflow = __builtin_mul_overflow(needed - 1, stride, &last) ||
                      __builtin_add_overflow(last, uint64_t(a.offset), &last) ||
                      __builtin_add_overflow(last, elem, &end);
      if (overflow || end > uint64_t(std::max<int64_t>(buf->second.size, 0))) {
        WEBGL_ERROR(*this, gl::INVALID_OPERATION);
        return false;
      }
    }
  }
  // WebGL 1 instancing needs one array that advances per vertex.
  if (!webgl2 && any_array && !any_per_vertex) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return false;
  }
  for (auto [binding, min_size] : current_program_info->uniform_blocks) {
    if (binding < 0 || size_t(binding) >= uniform_buffer_bindings.size()) {
      WEBGL_ERROR(*this, gl::INVALID_OPERATION);
      return false;
    }
    const IndexedBufferBinding& b = uniform_buffer_bindings[size_t(binding)];
    auto buf = b.buffer ? buffers.find(b.buffer) : buffers.end();
    if (buf == buffers.end()) {
      WEBGL_ERROR(*this, gl::INVALID_OPERATION);
      return false;
    }
    // The usable range runs from the offset to the buffer's end, cut short by a positive binding
    // size. A 256-byte buffer bound at offset 64 with size 128 gives min(192, 128) = 128 bytes.
    int64_t range = buf->second.size > b.offset ? buf->second.size - b.offset : 0;
    if (b.size > 0) range = std::min(range, b.size);
    if (range < int64_t(min_size)) {
      WEBGL_ERROR(*this, gl::INVALID_OPERATION);
      return false;
    }
  }
  if (transform_feedback_active && !transform_feedback_paused && !transform_feedback_buffers_ok()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return false;
  }
  return true;
}

bool WebGlContext::validate_draw_elements(int32_t count, uint32_t type, int64_t offset,
                                          int32_t instance_count) {
  bool uint_ok = webgl2 || has_extension_enabled("OES_element_index_uint");
  if (type != gl::UNSIGNED_BYTE && type != gl::UNSIGNED_SHORT &&
      !(type == gl::UNSIGNED_INT && uint_ok)) {
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return false;
  }
  if (count < 0 || instance_count < 0 || offset < 0) {
    WEBGL_ERROR(*this, gl::INVALID_VALUE);
    return false;
  }
  uint64_t size = index_size(type);
  if (uint64_t(offset) % size != 0) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return false;
  }
  auto va = vertex_arrays.find(bound_vertex_array);
  uint32_t id = va == vertex_arrays.end() ? 0 : va->second.element_buffer;
  auto buf = id ? buffers.find(id) : buffers.end();
  if (buf == buffers.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return false;
  }
  GlBuffer& buffer = buf->second;
  // The sum cannot wrap: offset is below 2^63 and count * size below 2^33.
  if (uint64_t(std::max<int64_t>(buffer.size, 0)) < uint64_t(offset) + uint64_t(count) * size) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return false;
  }
  IndexRangeKey key{uint64_t(offset), type, uint64_t(count)};
  IndexRange range;
  // A hit skips the scan, so a stored range is right only while client_copy keeps the bytes it was
  // read from.
  if (auto hit = buffer.index_ranges.find(key); hit != buffer.index_ranges.end()) {
    range = hit->second;
  } else {
    auto [status, largest] = scan_indices(buffer.client_copy, type, key.offset, key.count, webgl2);
    if (status == ScanStatus::OutOfRange) {
      WEBGL_ERROR(*this, gl::INVALID_OPERATION);
      return false;
    }
    range = {status == ScanStatus::Seen, largest};
    // Emptying the whole map once it has passed 64 entries bounds it at 65, at the price of
    // scanning again.
    if (buffer.index_ranges.size() > 64) buffer.index_ranges.clear();
    buffer.index_ranges[key] = range;
  }
  // A largest index of 9 needs 10 vertices. The sum is 64-bit, so index 0xFFFFFFFF does not wrap
  // to 0.
  uint64_t vertices = range.seen && count != 0 ? uint64_t(range.largest) + 1 : 0;
  return validate_draw(vertices, uint32_t(instance_count));
}

// A draw past the vertex budget (watchdog.h) would hold the thread inside
// the driver where no time bound reaches: it loses the context instead.
bool WebGlContext::within_draw_budget(int32_t vertices, int32_t instances) {
  // Callers have already refused negative values, so the casts keep them intact and the product of
  // two 31-bit numbers fits in 64 bits.
  if (uint64_t(vertices) * uint64_t(instances) <= draw_vertex_budget) return true;
  if (debug_enabled())
    std::fprintf(stderr, "webgl: a draw of %d vertices x %d instances is past the budget: context lost\n",
                 vertices, instances);
  mark_lost();
  return false;
}

void WebGlContext::draw_arrays(uint32_t mode, int32_t first, int32_t count, int32_t instance_count,
                               bool instanced) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  if (mode > kMaxMode) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (first < 0 || count < 0 || instance_count < 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  // An empty draw is still validated, so the page gets the same errors, but nothing reaches the
  // driver.
  if (count == 0) {
    validate_draw(0, uint32_t(instance_count));
    return;
  }
  if (!validate_draw(uint64_t(first) + uint64_t(count), uint32_t(instance_count))) return;
  if (instance_count == 0 || !within_draw_budget(count, instanced ? instance_count : 1)) return;
  if (instanced)
    gl.draw_arrays_instanced(mode, first, count, instance_count);
  else
    gl.draw_arrays(mode, first, count);
  if (draw_framebuffer == 0) dirty = true;
}

void WebGlContext::draw_elements(uint32_t mode, int32_t count, uint32_t type, int64_t offset,
                                 int32_t instance_count, bool instanced) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  if (mode > kMaxMode) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (!validate_draw_elements(count, type, offset, instance_count)) return;
  if (count == 0 || instance_count == 0) return;
  if (!within_draw_budget(count, instanced ? instance_count : 1)) return;
  // With an element buffer bound, GL takes the byte offset into it in the form of a pointer.
  auto indices = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
  if (instanced)
    gl.draw_elements_instanced(mode, count, type, indices, instance_count);
  else
    gl.draw_elements(mode, count, type, indices);
  if (draw_framebuffer == 0) dirty = true;
}

void WebGlContext::draw_range_elements(uint32_t mode, uint32_t start, uint32_t end, int32_t count,
                                       uint32_t type, int64_t offset) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  if (mode > kMaxMode || !webgl2) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (end < start) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (!validate_draw_elements(count, type, offset, 1)) return;
  if (count == 0 || !within_draw_budget(count, 1)) return;
  auto indices = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
  // The range describes the indices without choosing them, so the plain call draws the same thing
  // where this entry point is absent.
  if (gl.draw_range_elements)
    gl.draw_range_elements(mode, start, end, count, type, indices);
  else
    gl.draw_elements(mode, count, type, indices);
  if (draw_framebuffer == 0) dirty = true;
}

}  // namespace webgl
