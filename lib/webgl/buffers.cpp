/*
 * Implements WebGL buffer and vertex array calls by checking each against the context's own
 * records before passing it to the driver. Page-visible ids are looked up in maps whose records
 * carry the driver's names. A buffer's record outlives its deletion while a vertex array or
 * transform feedback binding still counts as a holder; rehold_buffer moves those counts and
 * release_buffer frees the storage once none is left. Index buffers also carry a copy of their
 * bytes, which uploads and copies must keep true or cut short. Methods that reach the driver make
 * the context current first.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "webgl/context.h"
#include "webgl/enums.h"
#include "webgl/records.h"

namespace webgl {
namespace {

// The two copy targets accept a buffer of either kind, so bind_buffer skips its kind check for
// them and leaves an unset kind unset.
bool is_copy_target(uint32_t target) {
  return target == gl::COPY_READ_BUFFER || target == gl::COPY_WRITE_BUFFER;
}

// WebGL 1 takes just the three DRAW hints; the READ and COPY hints need WebGL 2, so STATIC_READ on
// a WebGL 1 context ends as INVALID_ENUM in buffer_data.
bool valid_usage(uint32_t usage, bool webgl2) {
  switch (usage) {
    case gl::STREAM_DRAW: case gl::STATIC_DRAW: case gl::DYNAMIC_DRAW: return true;
    case gl::STREAM_READ: case gl::STREAM_COPY: case gl::STATIC_READ: case gl::STATIC_COPY:
    case gl::DYNAMIC_READ: case gl::DYNAMIC_COPY: return webgl2;
    default: return false;
  }
}

bool is_packed(uint32_t type) {
  return type == gl::INT_2_10_10_10_REV || type == gl::UNSIGNED_INT_2_10_10_10_REV;
}

// `integer` tells the pointer call that feeds integer shader inputs from the one that converts to
// float. FLOAT, HALF_FLOAT and the packed types are refused for integer inputs, and an integer
// pointer of any type needs WebGL 2.
bool valid_attrib_type(uint32_t type, bool webgl2, bool integer) {
  switch (type) {
    case gl::BYTE: case gl::UNSIGNED_BYTE: case gl::SHORT: case gl::UNSIGNED_SHORT:
      return webgl2 || !integer;
    case gl::INT: case gl::UNSIGNED_INT: return webgl2;
    case gl::FLOAT: return !integer;
    case gl::HALF_FLOAT: case gl::UNSIGNED_INT_2_10_10_10_REV: case gl::INT_2_10_10_10_REV:
      return webgl2 && !integer;
    default: return false;
  }
}

// Called after the index passed its check against the attribute count.
void set_current_attrib_kind(std::vector<uint8_t>& kinds, uint32_t index, uint8_t kind) {
  // Grows on demand: setting index 5 on an empty list makes six entries, and 0 to 4 get kind 0,
  // the same answer current_attrib_kind gives for an index past the end.
  if (kinds.size() <= index) kinds.resize(size_t(index) + 1, 0);
  kinds[index] = kind;
}

}  // namespace

bool WebGlContext::valid_buffer_target(uint32_t target) const {
  switch (target) {
    case gl::ARRAY_BUFFER: case gl::ELEMENT_ARRAY_BUFFER: return true;
    case gl::PIXEL_PACK_BUFFER: case gl::PIXEL_UNPACK_BUFFER: case gl::UNIFORM_BUFFER:
    case gl::TRANSFORM_FEEDBACK_BUFFER: case gl::COPY_READ_BUFFER: case gl::COPY_WRITE_BUFFER:
      return webgl2;
    default: return false;
  }
}

// The element array binding belongs to the bound vertex array, so it changes whenever another
// array is bound; the other targets belong to the context. A target that was not bound yet and one
// bound to 0 both give 0.
uint32_t WebGlContext::bound_buffer(uint32_t target) const {
  if (target == gl::ARRAY_BUFFER) return array_buffer;
  if (target == gl::ELEMENT_ARRAY_BUFFER) {
    auto va = vertex_arrays.find(bound_vertex_array);
    return va == vertex_arrays.end() ? 0 : va->second.element_buffer;
  }
  auto it = buffer_bindings.find(target);
  return it == buffer_bindings.end() ? 0 : it->second;
}

// Null means nothing is bound to the target, which the upload and copy calls report as
// INVALID_OPERATION. The pointer leads into the buffers map, so it must not be used after
// release_buffer erases that record.
GlBuffer* WebGlContext::bound_buffer_record(uint32_t target) {
  uint32_t id = bound_buffer(target);
  auto it = id ? buffers.find(id) : buffers.end();
  return it == buffers.end() ? nullptr : &it->second;
}

uint32_t WebGlContext::create_buffer() {
  if (!make_current() || !gl.gen_buffers) return 0;
  uint32_t name = 0;
  gl.gen_buffers(1, &name);
  if (name == 0) return 0;
  // The id is taken only after the driver has supplied a name, so a failed creation leaves no
  // record behind. The new record has no kind until a bind gives it one.
  uint32_t id = next_object_id();
  buffers[id].gl_name = name;
  return id;
}

// Deleting a buffer unbinds it from the context's bindings and from the
// bound vertex array only; a vertex array or transform feedback object
// not bound keeps its binding, and the storage, until it lets go.
void WebGlContext::delete_buffer(uint32_t id) {
  if (!make_current()) return;
  auto it = id ? buffers.find(id) : buffers.end();
  if (it == buffers.end() || it->second.deleted) return;
  // The mark must be set before unbinding: rehold_buffer frees a buffer only if it is marked, and
  // the unbinding below may drop its last holder. The release_buffer call that follows then finds
  // no record and returns; it does the work itself when the buffer had no holders to begin with.
  it->second.deleted = true;
  unbind_deleted_buffer(id);
  release_buffer(id);
}

void WebGlContext::unbind_deleted_buffer(uint32_t id) {
  if (array_buffer == id) {
    array_buffer = 0;
    gl.bind_buffer_raw(gl::ARRAY_BUFFER, 0);
  }
  // erase returns the next entry, so the loop steps forward by hand only when it keeps one. The
  // pack and unpack names mirrored in `gl` are zeroed along with their bindings, or they would
  // still name the deleted buffer.
  for (auto b = buffer_bindings.begin(); b != buffer_bindings.end();) {
    if (b->second != id) {
      ++b;
      continue;
    }
    if (b->first == gl::PIXEL_PACK_BUFFER) gl.pack_buffer = 0;
    if (b->first == gl::PIXEL_UNPACK_BUFFER) gl.unpack_buffer = 0;
    gl.bind_buffer_raw(b->first, 0);
    b = buffer_bindings.erase(b);
  }
  // Runs after the generic bindings were cleared above, because unbind_indexed restores the
  // generic binding from those records and would otherwise bind the deleted buffer again.
  unbind_indexed(gl::UNIFORM_BUFFER, uniform_buffer_bindings, id);
  unbind_indexed(gl::TRANSFORM_FEEDBACK_BUFFER, transform_feedback_bindings, id);
  if (auto va = vertex_arrays.find(bound_vertex_array); va != vertex_arrays.end()) {
    if (va->second.element_buffer == id) {
      va->second.element_buffer = 0;
      gl.bind_buffer_raw(gl::ELEMENT_ARRAY_BUFFER, 0);
      rehold_buffer(id, 0);
    }
    // The driver keeps the attribute's pointer until it is set again; the
    // draw checks refuse an enabled attribute without a buffer first.
    for (AttribState& a : va->second.attribs) {
      // Each attribute counts as its own holder, so a buffer feeding attributes 0 and 1 is let go
      // twice here.
      if (a.buffer != id) continue;
      a.buffer = 0;
      rehold_buffer(id, 0);
    }
  }
}

// The driver's indexed unbinding also moves the target's generic binding,
// which is put back afterwards.
void WebGlContext::unbind_indexed(uint32_t target, std::vector<IndexedBufferBinding>& list,
                                  uint32_t id) {
  bool changed = false;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].buffer != id) continue;
    list[i] = {};
    if (target == gl::TRANSFORM_FEEDBACK_BUFFER) rehold_buffer(id, 0);
    // The bindings of active transform feedback cannot change on the
    // driver; its buffer is deleted there only once nothing holds it.
    if (target == gl::TRANSFORM_FEEDBACK_BUFFER && transform_feedback_active) continue;
    gl.bind_buffer_base(target, uint32_t(i), 0);
    changed = true;
  }
  if (!changed) return;
  // Looks up what the records say is bound to the target, or 0, since each bind_buffer_base call
  // above left the driver's generic binding at 0.
  GlBuffer* generic = bound_buffer_record(target);
  gl.bind_buffer_raw(target, generic ? generic->gl_name : 0);
}

// Moves one hold from `from` to `to`, where 0 stands for no buffer. Holds come from a vertex
// array's element binding, each of its attributes and each indexed transform feedback binding; the
// context's other bindings are not counted, as delete_buffer clears those directly. Call it once
// per changed binding, after the record has its new value.
void WebGlContext::rehold_buffer(uint32_t from, uint32_t to) {
  // Binding the same buffer again must not touch the count: dropping the hold first could free a
  // deleted buffer that is still in use.
  if (from == to) return;
  if (auto it = to ? buffers.find(to) : buffers.end(); it != buffers.end()) ++it->second.holders;
  auto it = from ? buffers.find(from) : buffers.end();
  if (it == buffers.end()) return;
  if (it->second.holders > 0) --it->second.holders;
  release_buffer(from);
}

// Frees a buffer when it is both deleted and without holders, and does nothing otherwise, so it
// can be called after any change. Example: a buffer deleted while an unbound vertex array uses it
// for two attributes has two holders; deleting that array takes the count to 1, then 0, and the
// second step frees it.
void WebGlContext::release_buffer(uint32_t id) {
  auto it = id ? buffers.find(id) : buffers.end();
  if (it == buffers.end() || !it->second.deleted || it->second.holders > 0) return;
  // The name and size are copied out first because erase destroys the record that `it` points to.
  uint32_t name = it->second.gl_name;
  int64_t size = it->second.size;
  buffers.erase(it);
  if (name && gl.delete_buffers) gl.delete_buffers(1, &name);
  charge_memory(uint64_t(std::max<int64_t>(size, 0)), 0);
}

// A deleted buffer that still has holders counts as present here, since its record stays in the
// map; is_buffer answers false for the same id.
bool WebGlContext::holds_object(uint32_t kind, uint32_t id) const {
  switch (kind) {
    case 0: return buffers.contains(id);
    case 3: return textures.contains(id);
    case 5: return renderbuffers.contains(id);
    default: return false;
  }
}

bool WebGlContext::is_buffer(uint32_t id) {
  if (!make_current()) return false;
  auto it = buffers.find(id);
  return it != buffers.end() && it->second.kind != BufferKind::Unset && !it->second.deleted;
}

// Rebuilds the index copy from the driver's storage. The buffer must already be bound to `target`
// and have a nonzero size, as mapping an empty range is a GL error. The copy is cleared first, so
// a failed mapping leaves it empty rather than stale.
void WebGlContext::read_back_index_copy(uint32_t target, GlBuffer& buffer) {
  buffer.client_copy.clear();
  buffer.index_ranges.clear();
  if (!gl.map_buffer_range || !gl.unmap_buffer) return;
  void* p = gl.map_buffer_range(target, 0, buffer.size, gl::MAP_READ_BIT);
  if (!p) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(p);
  buffer.client_copy.assign(bytes, bytes + buffer.size);
  gl.unmap_buffer(target);
}

void WebGlContext::bind_buffer(uint32_t target, uint32_t id) {
  if (!make_current()) return;
  if (!valid_buffer_target(target)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  GlBuffer* buffer = nullptr;
  bool read_back = false;
  if (id != 0) {
    auto it = buffers.find(id);
    if (it == buffers.end() || it->second.deleted) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    buffer = &it->second;
    if (!is_copy_target(target)) {
      BufferKind want = target == gl::ELEMENT_ARRAY_BUFFER ? BufferKind::Index : BufferKind::Data;
      // The first bind to a target other than the copy ones fixes the kind for good: a buffer used
      // for vertices can't later serve as an element array, or the reverse.
      if (buffer->kind == BufferKind::Unset) {
        buffer->kind = want;
        // Uploads made while the kind was unset kept no index copy. A buffer filled through
        // COPY_WRITE_BUFFER and then bound as an element array therefore has to be read back, once
        // the driver binding below is in place.
        read_back = want == BufferKind::Index && buffer->size != 0;
      } else if (buffer->kind != want) {
        return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
      }
    }
  }
  uint32_t name = buffer ? buffer->gl_name : 0;
  uint32_t replaced = 0;
  bool holder = false;  // the binding is a vertex array's
  if (target == gl::ARRAY_BUFFER) {
    array_buffer = id;
  } else if (target == gl::ELEMENT_ARRAY_BUFFER) {
    if (auto va = vertex_arrays.find(bound_vertex_array); va != vertex_arrays.end()) {
      replaced = std::exchange(va->second.element_buffer, id);
      holder = true;
    }
  } else {
    buffer_bindings[target] = id;
    if (target == gl::PIXEL_PACK_BUFFER) gl.pack_buffer = name;
    if (target == gl::PIXEL_UNPACK_BUFFER) gl.unpack_buffer = name;
  }
  gl.bind_buffer_raw(target, name);
  if (read_back) read_back_index_copy(target, *buffer);
  // Comes last because it may delete the replaced buffer on the driver; by now the new one has
  // taken its place there.
  if (holder) rehold_buffer(replaced, id);
}

void WebGlContext::buffer_data(uint32_t target, std::optional<std::span<const uint8_t>> data,
                               int64_t size, uint32_t usage) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  if (!valid_buffer_target(target) || !valid_usage(usage, webgl2))
    return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  GlBuffer* buffer = bound_buffer_record(target);
  if (!buffer) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // When data is given its length decides the size and the `size` argument is ignored.
  int64_t new_size = data ? int64_t(data->size()) : size;
  if (new_size < 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  // Exactly 0x80000000 bytes still pass; one byte more is refused before any memory is charged or
  // allocated.
  if (new_size > int64_t(0x80000000)) return WEBGL_ERROR(*this, gl::OUT_OF_MEMORY);
  uint64_t old_bytes = uint64_t(std::max<int64_t>(buffer->size, 0));
  // Exchanges the old charge for the new one: redefining a 100-byte buffer as 300 bytes passes 100
  // and 300. If the charge is refused, the buffer keeps its old contents and size.
  if (!charge_memory(old_bytes, uint64_t(new_size))) return;
  std::vector<uint8_t> zeros;
  const uint8_t* bytes = data ? data->data() : nullptr;
  // A size without data uploads zeros, so the contents are defined and the index copy has real
  // bytes to match.
  if (!data) {
    zeros.assign(size_t(new_size), 0);
    bytes = zeros.data();
  }
  // The index copy is taken before the driver sees the bytes.
  if (buffer->kind == BufferKind::Index) buffer->client_copy.assign(bytes, bytes + new_size);
  buffer->index_ranges.clear();
  check_driver_error();  // an earlier driver error stays queued
  gl.buffer_data(target, new_size, bytes, usage);
  // Since earlier errors were drained above, an error here belongs to this upload. The new charge
  // is given back and the record becomes an empty buffer, so later range checks refuse access to
  // storage that may not exist.
  if (check_driver_error() != 0) {
    charge_memory(uint64_t(new_size), 0);
    buffer->size = 0;
    buffer->client_copy.clear();
    return;
  }
  buffer->size = new_size;
}

void WebGlContext::buffer_sub_data(uint32_t target, int64_t offset, std::span<const uint8_t> data) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  if (!valid_buffer_target(target)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  GlBuffer* buffer = bound_buffer_record(target);
  if (!buffer) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // Subtracting from the size avoids the overflow that offset plus length could cause. With a size
  // of 16 and an offset of 12, 8 bytes are refused because 8 > 4; an offset past the end makes the
  // right side negative, which refuses even empty data.
  if (offset < 0 || int64_t(data.size()) > buffer->size - offset)
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (buffer->kind == BufferKind::Index) {
    // The copy may be shorter than the buffer after a failed read-back or an earlier cut. With 8
    // known bytes, a write to bytes 4 to 11 cuts the copy to 4, while a write starting at 8 or
    // later leaves it alone.
    if (buffer->client_copy.size() >= uint64_t(offset) + data.size())
      std::copy(data.begin(), data.end(), buffer->client_copy.begin() + offset);
    else if (buffer->client_copy.size() > uint64_t(offset))
      buffer->client_copy.resize(size_t(offset));  // keep only bytes known to be true
    buffer->index_ranges.clear();
  }
  if (!data.empty()) gl.buffer_sub_data(target, offset, int64_t(data.size()), data.data());
}

void WebGlContext::copy_buffer_sub_data(uint32_t read_target, uint32_t write_target,
                                        int64_t read_offset, int64_t write_offset, int64_t size) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  if (!webgl2 || !valid_buffer_target(read_target) || !valid_buffer_target(write_target))
    return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  GlBuffer* src = bound_buffer_record(read_target);
  GlBuffer* dst = bound_buffer_record(write_target);
  if (!src || !dst) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (read_offset < 0 || write_offset < 0 || size < 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (size > src->size - read_offset || size > dst->size - write_offset)
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  // Two ranges in one buffer overlap when each starts before the other ends. Copying 8 bytes from
  // 0 to 4 is refused (0 < 12 and 4 < 8); from 0 to 8 is allowed, since 8 < 8 fails.
  if (src == dst && read_offset < write_offset + size && write_offset < read_offset + size)
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  bool src_index = src->kind == BufferKind::Index, dst_index = dst->kind == BufferKind::Index;
  // An unset kind counts as not index here, so bytes enter an index buffer only from another index
  // buffer, whose copy can supply them.
  if (src_index != dst_index) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (dst_index) {
    uint64_t src_end = uint64_t(read_offset + size), dst_end = uint64_t(write_offset + size);
    if (src->client_copy.size() >= src_end && dst->client_copy.size() >= dst_end) {
      std::memmove(dst->client_copy.data() + write_offset, src->client_copy.data() + read_offset,
                   size_t(size));
    } else if (dst->client_copy.size() > uint64_t(write_offset)) {
      // The copied range is not known: keep only what stays true, so draws
      // reaching into it are refused rather than checked against old bytes.
      dst->client_copy.resize(size_t(write_offset));
    }
    dst->index_ranges.clear();
  }
  if (gl.copy_buffer_sub_data)
    gl.copy_buffer_sub_data(read_target, write_target, read_offset, write_offset, size);
}

std::optional<std::vector<uint8_t>> WebGlContext::get_buffer_sub_data(uint32_t target,
                                                                      int64_t offset,
                                                                      int64_t length) {
  GpuWatch watch(*this);
  if (!make_current()) return std::nullopt;
  if (!webgl2 || !valid_buffer_target(target)) {
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return std::nullopt;
  }
  GlBuffer* buffer = bound_buffer_record(target);
  if (!buffer) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  if (offset < 0 || length < 0 || length > buffer->size - offset) {
    WEBGL_ERROR(*this, gl::INVALID_VALUE);
    return std::nullopt;
  }
  if (target == gl::TRANSFORM_FEEDBACK_BUFFER && transform_feedback_active) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  // An empty read succeeds with an empty vector, unlike the nullopt of a failure. It returns after
  // the checks, so bad arguments still raise errors, and before mapping, which GL refuses for a
  // zero length.
  if (length == 0) return std::vector<uint8_t>{};
  void* p = gl.map_buffer_range ? gl.map_buffer_range(target, offset, length, gl::MAP_READ_BIT)
                                : nullptr;
  if (!p) {
    check_driver_error();
    return std::nullopt;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(p);
  // The bytes must be copied out before unmapping, after which the pointer is no longer valid.
  std::vector<uint8_t> out(bytes, bytes + length);
  gl.unmap_buffer(target);
  return out;
}

void WebGlContext::bind_buffer_range(uint32_t target, uint32_t index, uint32_t id, int64_t offset,
                                     int64_t size) {
  if (!make_current()) return;
  if (!webgl2 || (target != gl::UNIFORM_BUFFER && target != gl::TRANSFORM_FEEDBACK_BUFFER))
    return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  auto& list = target == gl::UNIFORM_BUFFER ? uniform_buffer_bindings : transform_feedback_bindings;
  if (index >= list.size()) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (target == gl::TRANSFORM_FEEDBACK_BUFFER && transform_feedback_active)
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  GlBuffer* buffer = nullptr;
  if (id != 0) {
    auto it = buffers.find(id);
    if (it == buffers.end() || it->second.deleted || it->second.kind == BufferKind::Index)
      return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    buffer = &it->second;
    if (buffer->kind == BufferKind::Unset) buffer->kind = BufferKind::Data;
  }
  // A negative size asks for the whole buffer, bound through bind_buffer_base below, so the range
  // and alignment rules don't apply.
  if (size < 0) {
    offset = std::max<int64_t>(offset, 0);
  } else {
    if (offset < 0 || (size == 0 && id != 0)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
    if (target == gl::TRANSFORM_FEEDBACK_BUFFER && (offset % 4 != 0 || size % 4 != 0))
      return WEBGL_ERROR(*this, gl::INVALID_VALUE);
    // With an alignment of 256, for example, offset 512 passes and 300 is refused.
    if (target == gl::UNIFORM_BUFFER && offset % limits.uniform_buffer_offset_alignment != 0)
      return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  }
  uint32_t replaced = std::exchange(list[index], {offset, id, size}).buffer;
  // An indexed bind in GL also sets the target's generic binding, so the record has to follow.
  buffer_bindings[target] = id;
  uint32_t name = buffer ? buffer->gl_name : 0;
  if (id == 0 || size < 0)
    gl.bind_buffer_base(target, index, name);
  else
    gl.bind_buffer_range(target, index, name, offset, size);
  // Uniform bindings aren't counted as holders: delete_buffer clears them from the list itself.
  if (target == gl::TRANSFORM_FEEDBACK_BUFFER) rehold_buffer(replaced, id);
}

uint32_t WebGlContext::create_vertex_array() {
  if (!make_current() || !gl.gen_vertex_arrays) return 0;
  uint32_t name = 0;
  gl.gen_vertex_arrays(1, &name);
  if (name == 0) return 0;
  uint32_t id = next_object_id();
  GlVertexArray& va = vertex_arrays[id];
  va.gl_name = name;
  // One slot per attribute the limits allow, so an index that passed the limit check has a slot.
  va.attribs.resize(size_t(limits.max_vertex_attribs));
  return id;
}

void WebGlContext::delete_vertex_array(uint32_t id) {
  if (!make_current() || id == 0) return;
  auto it = vertex_arrays.find(id);
  if (it == vertex_arrays.end()) return;
  uint32_t name = it->second.gl_name;
  // One entry per binding, duplicates included, because each took its own hold; zeros are harmless
  // to rehold_buffer. The list is gathered before erase destroys the record, and the holds are
  // dropped after the driver's array is gone.
  std::vector<uint32_t> held = {it->second.element_buffer};
  for (const AttribState& a : it->second.attribs) held.push_back(a.buffer);
  vertex_arrays.erase(it);
  if (bound_vertex_array == id) {
    // Falls back to the default vertex array, which is kept under id 0 with a driver name of its
    // own and can't be deleted through this method.
    bound_vertex_array = 0;
    auto def = vertex_arrays.find(0);
    gl.bind_vertex_array(def == vertex_arrays.end() ? 0 : def->second.gl_name);
  }
  if (name) gl.delete_vertex_arrays(1, &name);
  for (uint32_t buffer : held) rehold_buffer(buffer, 0);
}

bool WebGlContext::is_vertex_array(uint32_t id) {
  if (!make_current() || id == 0) return false;
  auto it = vertex_arrays.find(id);
  // An id counts as a vertex array only after its first bind, not from creation.
  return it != vertex_arrays.end() && it->second.bound_once;
}

void WebGlContext::bind_vertex_array(uint32_t id) {
  if (!make_current()) return;
  auto it = vertex_arrays.find(id);
  if (it == vertex_arrays.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  it->second.bound_once = true;
  bound_vertex_array = id;
  gl.bind_vertex_array(it->second.gl_name);
}

void WebGlContext::vertex_attrib_pointer(uint32_t index, int32_t size, uint32_t type,
                                         bool normalized, int32_t stride, int64_t offset,
                                         bool integer) {
  if (!make_current()) return;
  if (index >= uint32_t(limits.max_vertex_attribs)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  // The type check also guards the alignment step below, which divides by the type's component
  // size.
  if (!valid_attrib_type(type, webgl2, integer)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (size < 1 || size > 4 || stride < 0 || stride > 255 || offset < 0)
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (is_packed(type) && size != 4) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  uint32_t align = component_bytes(type);
  // For a four-byte component, a stride of 12 with an offset of 8 passes, and an offset of 6 is
  // refused.
  if (stride % align != 0 || offset % align != 0) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (array_buffer == 0 && offset != 0) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (auto va = vertex_arrays.find(bound_vertex_array);
      va != vertex_arrays.end() && index < va->second.attribs.size()) {
    AttribState& a = va->second.attribs[index];
    // The attribute captures the array buffer bound at this moment, and later ARRAY_BUFFER binds
    // don't change it. The hold keeps that buffer's storage alive if it is deleted while this
    // vertex array is not bound.
    uint32_t replaced = std::exchange(a.buffer, array_buffer);
    a.size = size;
    a.type = type;
    a.normalized = normalized;
    a.integer = integer;
    a.stride = stride;
    a.offset = offset;
    rehold_buffer(replaced, array_buffer);
  }
  // The driver reads the pointer argument as an offset only while an array buffer is bound.
  // Without one, just the record changes, and the attribute is left with no buffer.
  if (array_buffer == 0) return;
  auto pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
  if (integer)
    gl.vertex_attrib_i_pointer(index, size, type, stride, pointer);
  else
    gl.vertex_attrib_pointer(index, size, type, normalized, stride, pointer);
}

void WebGlContext::enable_vertex_attrib_array(uint32_t index, bool enabled) {
  if (!make_current()) return;
  if (index >= uint32_t(limits.max_vertex_attribs)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (auto va = vertex_arrays.find(bound_vertex_array);
      va != vertex_arrays.end() && index < va->second.attribs.size())
    va->second.attribs[index].enabled = enabled;
  if (enabled && gl.enable_vertex_attrib_array) gl.enable_vertex_attrib_array(index);
  if (!enabled && gl.disable_vertex_attrib_array) gl.disable_vertex_attrib_array(index);
}

void WebGlContext::vertex_attrib_divisor(uint32_t index, uint32_t divisor) {
  if (!make_current()) return;
  if (index >= uint32_t(limits.max_vertex_attribs)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (auto va = vertex_arrays.find(bound_vertex_array);
      va != vertex_arrays.end() && index < va->second.attribs.size())
    va->second.attribs[index].divisor = divisor;
  gl.vertex_attrib_divisor(index, divisor);
}

void WebGlContext::vertex_attrib_4f(uint32_t index, float x, float y, float z, float w) {
  if (!make_current()) return;
  if (index >= uint32_t(limits.max_vertex_attribs)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (gl.vertex_attrib4f) gl.vertex_attrib4f(index, x, y, z, w);
  // Records which type of value was set last: 0 for float, 1 for signed and 2 for unsigned
  // integers, as the two methods below do for theirs.
  set_current_attrib_kind(current_attrib_kinds, index, 0);
}

void WebGlContext::vertex_attrib_i4i(uint32_t index, int32_t x, int32_t y, int32_t z, int32_t w) {
  if (!make_current()) return;
  if (index >= uint32_t(limits.max_vertex_attribs)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (gl.vertex_attrib_i4i) gl.vertex_attrib_i4i(index, x, y, z, w);
  set_current_attrib_kind(current_attrib_kinds, index, 1);
}

void WebGlContext::vertex_attrib_i4ui(uint32_t index, uint32_t x, uint32_t y, uint32_t z,
                                      uint32_t w) {
  if (!make_current()) return;
  if (index >= uint32_t(limits.max_vertex_attribs)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (gl.vertex_attrib_i4ui) gl.vertex_attrib_i4ui(index, x, y, z, w);
  set_current_attrib_kind(current_attrib_kinds, index, 2);
}

// An attribute whose value was not set reports 0, matching GL's initial current value, which is a
// float vector.
uint8_t WebGlContext::current_attrib_kind(uint32_t index) const {
  return index < current_attrib_kinds.size() ? current_attrib_kinds[index] : 0;
}

}  // namespace webgl
