// The WebGL natives of buffers, vertex attributes and draws: each converts
// its arguments, checks the byte ranges it reads from or writes to in page
// buffers, finds its context and calls one backend operation.
#include <cstring>

#include "js/exec.h"
#include "js/webgl_frame.h"
#include "js/webgl_registry.h"
#include "js/webgl_values.h"

namespace js::webgl_natives {
namespace {

// Recorded through synthesize_error when byte_range finds no valid span in the page's buffer.
// Numbers that byte_count refuses take another path and return without a GL error.
constexpr uint32_t kInvalidValue = 0x0501;

// Bytes handed to the backend: a shared buffer's bytes are copied first, so
// another thread cannot change them between the checks and the driver.
struct Upload {
  // Views either the page's own memory or the copy below. An Upload therefore has to stay in place
  // until the backend call returns, and copying the struct would leave bytes pointing into the
  // source object's vector.
  std::span<const uint8_t> bytes;
  std::vector<uint8_t> copy;
  Upload(JSContext* ctx, JSValueConst buffer, std::span<uint8_t> range) : bytes(range) {
    // Unshared memory is passed on without a copy, which holds only while no script runs between
    // the range check and the backend call.
    if (is_shared_buffer(ctx, buffer)) {
      copy.assign(range.begin(), range.end());
      bytes = copy;
    }
  }
};

// The current value of an attribute last set with vertexAttribI4i (kind 1)
// or vertexAttribI4ui (kind 2) as integers, once the backend's query has
// passed its checks and answered the floats.
::webgl::GlValue integer_current_value(::webgl::WebGlContext& c, uint32_t index, uint8_t value_kind) {
  // The vector starts as four zeros, so a function table without this entry point still yields a
  // four-element answer. Signed and unsigned values are kept in different vector types so that the
  // GlValue preserves the distinction.
  if (value_kind == 1) {
    std::vector<int32_t> v(4, 0);
    if (c.gl.get_vertex_attrib_iiv) c.gl.get_vertex_attrib_iiv(index, 0x8626, v.data());
    return v;
  }
  std::vector<uint32_t> v(4, 0);
  if (c.gl.get_vertex_attrib_iuiv) c.gl.get_vertex_attrib_iuiv(index, 0x8626, v.data());
  return v;
}

// Looks up without creating: a realm with no WebGL registry and an unknown id both give null. The
// pointer refers to an element of the contexts map, so it must not be used after that entry is
// erased.
WebGlRegistryEntry* find_entry(RealmState& realm, uint32_t id) {
  if (!realm.webgl) return nullptr;
  auto it = realm.webgl->contexts.find(id);
  return it == realm.webgl->contexts.end() ? nullptr : &it->second;
}

}  // namespace

// ---- buffers ----

JSValue n_gl_buffer_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, target = 0, usage = 0;
  std::optional<JSValueConst> data;
  double offset = 0, length = 0;
  // The conversions are chained with || and stop at the first failure. need(6) comes first because
  // the later calls index arguments up to 5. Returning JS_EXCEPTION tells QuickJS that an
  // exception is pending, so a failed conversion must already have thrown one; the other natives
  // here follow the same pattern.
  if (!f.need(6) || !f.u32(0, id) || !f.enumeration(1, target) || !f.opt_buffer(2, data) || !f.f64(3, offset) ||
      !f.f64(4, length) || !f.enumeration(5, usage)) {
    return JS_EXCEPTION;
  }
  // Without a buffer this is an allocation by size: length gives the size of the store and offset
  // is ignored. The helper replaces a plain cast because casting a double outside the int64 range
  // is undefined in C++.
  if (!data) {
    if (auto* c = find_context(realm, id)) c->buffer_data(target, std::nullopt, saturating_i64(length), usage);
    return JS_UNDEFINED;
  }
  // An offset or length that byte_count rejects ends the call quietly. A range that passes here
  // but does not fit the buffer is reported as a GL error further down.
  if (!byte_count(offset) || !byte_count(length)) return JS_UNDEFINED;
  // The context is found before the range is checked, because a bad range needs a context to
  // record its error on.
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  std::optional<std::span<uint8_t>> range = byte_range(ctx, *data, offset, length);
  if (!range) {
    c->synthesize_error(kInvalidValue);
    return JS_UNDEFINED;
  }
  Upload upload(ctx, *data, *range);
  // With bytes present the span carries the length, so the size argument used by the allocation
  // form above is just 0.
  c->buffer_data(target, upload.bytes, 0, usage);
  return JS_UNDEFINED;
}

JSValue n_gl_buffer_sub_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, target = 0;
  // Two offsets are in play: at is the position in the GL buffer, while offset and length select
  // bytes of the page's buffer. With at 64, offset 16 and length 32, page bytes 16 to 47 are
  // written from GL byte 64 on.
  double at = 0, offset = 0, length = 0;
  JSValueConst data;
  if (!f.need(6) || !f.u32(0, id) || !f.enumeration(1, target) || !f.f64(2, at) || !f.buffer(3, data) ||
      !f.f64(4, offset) || !f.f64(5, length)) {
    return JS_EXCEPTION;
  }
  if (!byte_count(offset) || !byte_count(length)) return JS_UNDEFINED;
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  std::optional<std::span<uint8_t>> range = byte_range(ctx, data, offset, length);
  if (!range) {
    c->synthesize_error(kInvalidValue);
    return JS_UNDEFINED;
  }
  Upload upload(ctx, data, *range);
  c->buffer_sub_data(target, saturating_i64(at), upload.bytes);
  return JS_UNDEFINED;
}

JSValue n_gl_get_buffer_sub_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, target = 0;
  double at = 0, offset = 0, length = 0;
  JSValueConst data;
  if (!f.need(6) || !f.u32(0, id) || !f.enumeration(1, target) || !f.f64(2, at) || !f.buffer(3, data) ||
      !f.f64(4, offset) || !f.f64(5, length)) {
    return JS_EXCEPTION;
  }
  std::optional<uint64_t> count = byte_count(length);
  if (!byte_count(offset) || !count) return JS_UNDEFINED;
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  auto bytes = c->get_buffer_sub_data(target, saturating_i64(at), static_cast<int64_t>(*count));
  // The destination is checked after the read: nothing outside it is written.
  std::optional<std::span<uint8_t>> range = byte_range(ctx, data, offset, length);
  // The sizes must match exactly before the copy, so a failed read or an unusable destination
  // leaves the page's buffer as it was. The empty case is skipped because memcpy must not be given
  // null pointers, even for zero bytes.
  if (bytes && range && bytes->size() == range->size() && !bytes->empty()) {
    std::memcpy(range->data(), bytes->data(), bytes->size());
  }
  return JS_UNDEFINED;
}

JSValue n_gl_copy_buffer(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, read = 0, write = 0;
  double ro = 0, wo = 0, size = 0;
  if (!f.need(6) || !f.u32(0, id) || !f.enumeration(1, read) || !f.enumeration(2, write) || !f.f64(3, ro) ||
      !f.f64(4, wo) || !f.f64(5, size)) {
    return JS_EXCEPTION;
  }
  // Both ranges lie in GL buffers, so there is no page memory to check; the offsets and the size
  // go to the backend as converted.
  if (auto* c = find_context(realm, id)) {
    c->copy_buffer_sub_data(read, write, saturating_i64(ro), saturating_i64(wo), saturating_i64(size));
  }
  return JS_UNDEFINED;
}

JSValue n_gl_buffer_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, target = 0, pname = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.enumeration(1, target) || !f.enumeration(2, pname)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  // Getters answer null for an unknown context, where the natives that change state answer
  // undefined.
  return c ? webgl::to_js(ctx, c->get_buffer_parameter(target, pname)) : JS_NULL;
}

JSValue n_gl_bind_range(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, target = 0, index = 0, buffer = 0;
  double offset = 0, size = 0;
  if (!f.need(6) || !f.u32(0, id) || !f.enumeration(1, target) || !f.enumeration(2, index) || !f.u32(3, buffer) ||
      !f.f64(4, offset) || !f.f64(5, size)) {
    return JS_EXCEPTION;
  }
  // No byte_range check is made because offset and size describe the GL buffer named by its id,
  // not page memory.
  if (auto* c = find_context(realm, id)) {
    c->bind_buffer_range(target, index, buffer, saturating_i64(offset), saturating_i64(size));
  }
  return JS_UNDEFINED;
}

JSValue n_gl_indexed(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, target = 0, index = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.enumeration(1, target) || !f.enumeration(2, index)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  return c ? webgl::to_js(ctx, c->get_indexed_parameter(target, index)) : JS_NULL;
}

// ---- vertex attributes ----

JSValue n_gl_attrib_enable(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, index = 0;
  bool enable = false;
  if (!f.need(3) || !f.u32(0, id) || !f.enumeration(1, index) || !f.boolean(2, enable)) return JS_EXCEPTION;
  if (auto* c = find_context(realm, id)) c->enable_vertex_attrib_array(index, enable);
  return JS_UNDEFINED;
}

JSValue n_gl_attrib_pointer(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, index = 0, type = 0, mode = 0;
  int32_t size = 0, stride = 0;
  double offset = 0;
  if (!f.need(7) || !f.u32(0, id) || !f.enumeration(1, index) || !f.i32(2, size) || !f.enumeration(3, type) ||
      !f.u32(4, mode) || !f.i32(5, stride) || !f.f64(6, offset)) {
    return JS_EXCEPTION;
  }
  if (auto* c = find_context(realm, id)) {
    // mode packs two flags: bit 0 fills the normalized position of vertexAttribPointer and bit 1
    // becomes the last argument. A mode of 2 therefore passes false for the first and true for the
    // second.
    c->vertex_attrib_pointer(index, size, type, (mode & 1) != 0, stride, saturating_i64(offset), (mode & 2) != 0);
  }
  return JS_UNDEFINED;
}

JSValue n_gl_attrib4(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, kind = 0, index = 0;
  double v[4] = {};
  if (!f.need(7) || !f.u32(0, id) || !f.u32(1, kind) || !f.enumeration(2, index)) return JS_EXCEPTION;
  // The four components are arguments 3 to 6, which is why need asks for 7. They stay doubles
  // until the kind is known, since each kind converts them differently.
  for (int k = 0; k < 4; ++k) {
    if (!f.f64(3 + k, v[k])) return JS_EXCEPTION;
  }
  WebGlRegistryEntry* entry = find_entry(realm, id);
  if (!entry) return JS_UNDEFINED;
  ::webgl::WebGlContext& c = *entry->context;
  // Any kind other than 0 or 1 counts as 2, so a value of 7 takes the unsigned path. The numbers
  // match the kinds that integer_current_value receives.
  uint8_t value_kind = kind == 0 ? 0 : kind == 1 ? 1 : 2;
  if (value_kind == 0) {
    c.vertex_attrib_4f(index, to_f32(v[0]), to_f32(v[1]), to_f32(v[2]), to_f32(v[3]));
  } else if (value_kind == 1) {
    c.vertex_attrib_i4i(index, saturating_i32(v[0]), saturating_i32(v[1]), saturating_i32(v[2]),
                        saturating_i32(v[3]));
  } else {
    c.vertex_attrib_i4ui(index, saturating_u32(v[0]), saturating_u32(v[1]), saturating_u32(v[2]),
                         saturating_u32(v[3]));
  }
  return JS_UNDEFINED;
}

JSValue n_gl_vertex_attrib(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, index = 0, pname = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.enumeration(1, index) || !f.enumeration(2, pname)) return JS_EXCEPTION;
  WebGlRegistryEntry* entry = find_entry(realm, id);
  if (!entry) return JS_NULL;
  ::webgl::WebGlContext& c = *entry->context;
  ::webgl::GlValue answer = c.get_vertex_attrib(index, pname);
  uint8_t value_kind = c.current_attrib_kind(index);
  // The general query runs first and its answer decides whether the integer query may follow: a
  // null answer is kept, so an index the backend turned down is not passed straight to the driver.
  // Kind 0 keeps the float answer.
  if (pname == 0x8626 && value_kind != 0 && !::webgl::is_null(answer)) {
    answer = integer_current_value(c, index, value_kind);
  }
  return webgl::to_js(ctx, std::move(answer));
}

JSValue n_gl_attrib_offset(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, index = 0, pname = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.enumeration(1, index) || !f.enumeration(2, pname)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  // An unknown context gives 0 rather than null, so the page receives a number either way.
  return webgl::number(ctx, c ? static_cast<double>(c->get_vertex_attrib_offset(index, pname)) : 0);
}

// ---- draws ----

JSValue n_gl_draw_arrays(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, mode = 0;
  int32_t first = 0, count = 0, instances = 0;
  bool instanced = false;
  if (!f.need(6) || !f.u32(0, id) || !f.enumeration(1, mode) || !f.i32(2, first) || !f.i32(3, count) ||
      !f.i32(4, instances) || !f.boolean(5, instanced)) {
    return JS_EXCEPTION;
  }
  // instances is passed on even for a plain draw; the instanced flag tells the backend which form
  // was called.
  if (auto* c = find_context(realm, id)) c->draw_arrays(mode, first, count, instances, instanced);
  return JS_UNDEFINED;
}

JSValue n_gl_draw_elements(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, mode = 0, type = 0;
  int32_t count = 0, instances = 0;
  double offset = 0;
  bool instanced = false;
  if (!f.need(7) || !f.u32(0, id) || !f.enumeration(1, mode) || !f.i32(2, count) || !f.enumeration(3, type) ||
      !f.f64(4, offset) || !f.i32(5, instances) || !f.boolean(6, instanced)) {
    return JS_EXCEPTION;
  }
  if (auto* c = find_context(realm, id)) {
    // offset is a byte position in the bound element buffer, not an index count: with 16-bit
    // indices, starting at the fourth index means offset 6. No index data is read from page memory
    // here.
    c->draw_elements(mode, count, type, saturating_i64(offset), instances, instanced);
  }
  return JS_UNDEFINED;
}

JSValue n_gl_draw_range(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, mode = 0, start = 0, end = 0, type = 0;
  int32_t count = 0;
  double offset = 0;
  if (!f.need(7) || !f.u32(0, id) || !f.enumeration(1, mode) || !f.enumeration(2, start) ||
      !f.enumeration(3, end) || !f.i32(4, count) || !f.enumeration(5, type) || !f.f64(6, offset)) {
    return JS_EXCEPTION;
  }
  // start and end are unsigned bounds on the index values, so they are read as 32-bit unsigned
  // numbers, while count stays signed and a negative one can reach the backend.
  if (auto* c = find_context(realm, id)) c->draw_range_elements(mode, start, end, count, type, saturating_i64(offset));
  return JS_UNDEFINED;
}

}  // namespace js::webgl_natives
