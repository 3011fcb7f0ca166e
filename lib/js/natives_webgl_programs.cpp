// The WebGL natives of objects, shaders and programs, uniforms and uniform
// blocks: each converts its arguments, finds its context and calls one
// backend operation, which does every WebGL check.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "js/exec.h"
#include "js/native.h"
#include "js/webgl_frame.h"
#include "js/webgl_values.h"

namespace js::webgl_natives {
namespace {

// The number a name lookup answers: negative answers (no attribute) stay
// negative, ids and indices stay unsigned.
JSValue signed_value(JSContext* ctx, int32_t v) { return JS_NewInt32(ctx, v); }

JSValue string_or_undefined(JSContext* ctx, const std::optional<std::string>& s) {
  return s ? JS_NewStringLen(ctx, s->data(), s->size()) : JS_UNDEFINED;
}

}  // namespace

// ---- objects ----

JSValue n_gl_create(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, kind = 0;
  if (!f.need(2) || !f.u32(0, id) || !f.u32(1, kind)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c) return JS_NewInt32(ctx, 0);
  uint32_t made = 0;
  switch (kind) {
    case 0: made = c->create_buffer(); break;
    case 1: made = c->create_program(); break;
    case 2: made = c->create_texture(); break;
    case 3: made = c->create_framebuffer(); break;
    case 4: made = c->create_renderbuffer(); break;
    case 5: made = c->create_vertex_array(); break;
    case 6: made = c->create_query(); break;
    case 7: made = c->create_sampler(); break;
    case 8: made = c->create_transform_feedback(); break;
    default: break;
  }
  return id_value(ctx, made);
}

JSValue n_gl_create_shader(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, type = 0;
  if (!f.need(2) || !f.u32(0, id) || !f.enumeration(1, type)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  return id_value(ctx, c ? c->create_shader(type) : 0);
}

JSValue n_gl_delete(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, kind = 0, object = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.u32(1, kind) || !f.u32(2, object)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  switch (kind) {
    case 0: c->delete_buffer(object); break;
    case 1: c->delete_shader(object); break;
    case 2: c->delete_program(object); break;
    case 3: c->delete_texture(object); break;
    case 4: c->delete_framebuffer(object); break;
    case 5: c->delete_renderbuffer(object); break;
    case 6: c->delete_vertex_array(object); break;
    case 7: c->delete_query(object); break;
    case 8: c->delete_sampler(object); break;
    case 9: c->delete_sync(object); break;
    case 10: c->delete_transform_feedback(object); break;
    default: break;
  }
  return JS_UNDEFINED;
}

JSValue n_gl_is(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, kind = 0, object = 0, held = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.u32(1, kind) || !f.u32(2, object)) return JS_EXCEPTION;
  if (argc > 3 && !f.u32(3, held)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c) return JS_FALSE;
  // The fourth argument asks whether the context still holds the object,
  // deleted or not.
  if (held) return JS_NewBool(ctx, c->holds_object(kind, object));
  bool is = false;
  switch (kind) {
    case 0: is = c->is_buffer(object); break;
    case 1: is = c->is_shader(object); break;
    case 2: is = c->is_program(object); break;
    case 3: is = c->is_texture(object); break;
    case 4: is = c->is_framebuffer(object); break;
    case 5: is = c->is_renderbuffer(object); break;
    case 6: is = c->is_vertex_array(object); break;
    case 7: is = c->is_query(object); break;
    case 8: is = c->is_sampler(object); break;
    case 9: is = c->is_sync(object); break;
    case 10: is = c->is_transform_feedback(object); break;
    default: break;
  }
  return JS_NewBool(ctx, is);
}

JSValue n_gl_bind(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, kind = 0, target = 0, object = 0;
  if (!f.need(4) || !f.u32(0, id) || !f.u32(1, kind) || !f.enumeration(2, target) || !f.u32(3, object)) {
    return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  switch (kind) {
    case 0: c->bind_buffer(target, object); break;
    case 1: c->bind_texture(target, object); break;
    case 2: c->bind_framebuffer(target, object); break;
    case 3: c->bind_renderbuffer(target, object); break;
    case 4: c->bind_vertex_array(object); break;
    case 5: c->bind_sampler(target, object); break;
    case 6: c->bind_transform_feedback(target, object); break;
    default: break;
  }
  return JS_UNDEFINED;
}

// ---- shaders and programs ----

JSValue n_gl_shader_source(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, shader = 0;
  std::string source;
  if (!f.need(3) || !f.u32(0, id) || !f.u32(1, shader) || !f.string(2, source)) return JS_EXCEPTION;
  if (auto* c = find_context(realm, id)) c->shader_source(shader, source);
  return JS_UNDEFINED;
}

JSValue n_gl_shader_str(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0, object = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.u32(1, op) || !f.u32(2, object)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  if (op == 0) return string_or_undefined(ctx, c->get_shader_source(object));
  if (op == 1) return string_or_undefined(ctx, c->get_shader_info_log(object));
  return string_or_undefined(ctx, c->get_program_info_log(object));
}

JSValue n_gl_prog(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0, a = 0, b = 0;
  if (!f.need(4) || !f.u32(0, id) || !f.u32(1, op) || !f.u32(2, a) || !f.u32(3, b)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  switch (op) {
    case 0: c->compile_shader(a); break;
    case 1: c->attach_shader(a, b); break;
    case 2: c->detach_shader(a, b); break;
    case 3: c->link_program(a); break;
    case 4: c->use_program(a); break;
    case 5: c->validate_program(a); break;
    default: break;
  }
  return JS_UNDEFINED;
}

JSValue n_gl_shader_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, shader = 0, pname = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.u32(1, shader) || !f.enumeration(2, pname)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  return c ? webgl::to_js(ctx, c->get_shader_parameter(shader, pname)) : JS_NULL;
}

JSValue n_gl_program_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, program = 0, pname = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.u32(1, program) || !f.enumeration(2, pname)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  return c ? webgl::to_js(ctx, c->get_program_parameter(program, pname)) : JS_NULL;
}

JSValue n_gl_precision(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, shader_type = 0, precision_type = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.enumeration(1, shader_type) || !f.enumeration(2, precision_type)) {
    return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  auto format = c->get_shader_precision_format(shader_type, precision_type);
  if (!format) return JS_UNDEFINED;
  Value list(ctx, JS_NewArray(ctx));
  for (uint32_t i = 0; i < 3; ++i) {
    if (JS_SetPropertyUint32(ctx, list.get(), i, JS_NewInt32(ctx, (*format)[i])) < 0) return JS_EXCEPTION;
  }
  return list.release();
}

JSValue n_gl_attached(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, program = 0;
  if (!f.need(2) || !f.u32(0, id) || !f.u32(1, program)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  auto shaders = c->get_attached_shaders(program);
  return shaders ? u32_list_to_array(ctx, std::move(*shaders)) : JS_UNDEFINED;
}

JSValue n_gl_named(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0, program = 0, index = 0;
  std::string name;
  if (!f.need(5) || !f.u32(0, id) || !f.u32(1, op) || !f.u32(2, program) || !f.string(3, name) ||
      !f.enumeration(4, index)) {
    return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_NewInt32(ctx, 0);
  switch (op) {
    case 0: c->bind_attrib_location(program, index, name); return JS_NewInt32(ctx, 0);
    case 1: return signed_value(ctx, c->get_attrib_location(program, name));
    case 2: return id_value(ctx, c->get_uniform_location(program, name));
    case 3: return signed_value(ctx, c->get_frag_data_location(program, name));
    default: return id_value(ctx, c->get_uniform_block_index(program, name));
  }
}

JSValue n_gl_active(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0, program = 0, index = 0;
  if (!f.need(4) || !f.u32(0, id) || !f.u32(1, op) || !f.u32(2, program) || !f.enumeration(3, index)) {
    return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_NULL;
  std::optional<::webgl::ActiveInfo> info =
      op <= 1 ? c->get_active_info(program, index, op) : c->get_transform_feedback_varying(program, index);
  if (!info) return JS_NULL;
  Value list(ctx, JS_NewArray(ctx));
  if (list.is_exception() ||
      JS_SetPropertyUint32(ctx, list.get(), 0, JS_NewStringLen(ctx, info->name.data(), info->name.size())) < 0 ||
      JS_SetPropertyUint32(ctx, list.get(), 1, JS_NewInt32(ctx, info->size)) < 0 ||
      JS_SetPropertyUint32(ctx, list.get(), 2, JS_NewUint32(ctx, info->type)) < 0) {
    return JS_EXCEPTION;
  }
  return list.release();
}

// ---- uniforms ----

JSValue n_gl_get_uniform(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, program = 0, location = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.u32(1, program) || !f.u32(2, location)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  return c ? webgl::to_js(ctx, c->get_uniform(program, location)) : JS_NULL;
}

JSValue n_gl_uniform(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, kind = 0, location = 0;
  double v[4] = {};
  if (!f.need(7) || !f.u32(0, id) || !f.u32(1, kind) || !f.u32(2, location)) return JS_EXCEPTION;
  for (int k = 0; k < 4; ++k) {
    if (!f.f64(3 + k, v[k])) return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  int count = std::clamp<int>(static_cast<int>(kind % 10), 1, 4);
  if (kind / 10 == 0) {
    float x[4] = {to_f32(v[0]), to_f32(v[1]), to_f32(v[2]), to_f32(v[3])};
    c->uniform_f(location, count, x);
  } else if (kind / 10 == 1) {
    int32_t x[4] = {saturating_i32(v[0]), saturating_i32(v[1]), saturating_i32(v[2]), saturating_i32(v[3])};
    c->uniform_i(location, count, x);
  } else {
    uint32_t x[4] = {saturating_u32(v[0]), saturating_u32(v[1]), saturating_u32(v[2]), saturating_u32(v[3])};
    c->uniform_ui(location, count, x);
  }
  return JS_UNDEFINED;
}

namespace {

// The whole 4-byte elements of the byte range, copied (the offset needs no
// alignment, and a shared buffer cannot change under the backend).
template <typename T>
std::vector<T> elements_of(std::span<const uint8_t> bytes) {
  std::vector<T> out(bytes.size() / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

}  // namespace

JSValue n_gl_uniformv(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, kind = 0, components = 0, location = 0;
  JSValueConst buffer;
  double offset = 0, length = 0;
  if (!f.need(7) || !f.u32(0, id) || !f.u32(1, kind) || !f.u32(2, components) || !f.u32(3, location) ||
      !f.buffer(4, buffer) || !f.f64(5, offset) || !f.f64(6, length)) {
    return JS_EXCEPTION;
  }
  std::optional<std::span<uint8_t>> bytes = byte_range(ctx, buffer, offset, length);
  auto* c = find_context(realm, id);
  if (!bytes || !c) return JS_UNDEFINED;
  int n = std::clamp<int>(static_cast<int>(components), 1, 4);
  if (kind == 0) {
    c->uniform_fv(location, n, elements_of<float>(*bytes));
  } else if (kind == 1) {
    c->uniform_iv(location, n, elements_of<int32_t>(*bytes));
  } else {
    c->uniform_uiv(location, n, elements_of<uint32_t>(*bytes));
  }
  return JS_UNDEFINED;
}

JSValue n_gl_uniform_mat(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, shape = 0, location = 0;
  bool transpose = false;
  JSValueConst buffer;
  double offset = 0, length = 0;
  if (!f.need(7) || !f.u32(0, id) || !f.u32(1, shape) || !f.u32(2, location) || !f.boolean(3, transpose) ||
      !f.buffer(4, buffer) || !f.f64(5, offset) || !f.f64(6, length)) {
    return JS_EXCEPTION;
  }
  int columns = static_cast<int>(shape / 10), rows = static_cast<int>(shape % 10);
  if (columns < 2 || columns > 4 || rows < 2 || rows > 4) return JS_UNDEFINED;
  std::optional<std::span<uint8_t>> bytes = byte_range(ctx, buffer, offset, length);
  auto* c = find_context(realm, id);
  if (!bytes || !c) return JS_UNDEFINED;
  c->uniform_matrix(location, columns, rows, transpose, elements_of<float>(*bytes));
  return JS_UNDEFINED;
}

// ---- uniform blocks and transform feedback varyings ----

JSValue n_gl_block_name(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, program = 0;
  int32_t index = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.u32(1, program) || !f.i32(2, index)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  return c ? string_or_undefined(ctx, c->get_active_uniform_block_name(program, index)) : JS_UNDEFINED;
}

JSValue n_gl_block_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, program = 0, pname = 0;
  int32_t index = 0;
  if (!f.need(4) || !f.u32(0, id) || !f.u32(1, program) || !f.i32(2, index) || !f.enumeration(3, pname)) {
    return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  return c ? webgl::to_js(ctx, c->get_active_uniform_block_parameter(program, index, pname)) : JS_NULL;
}

JSValue n_gl_block_binding(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, program = 0, binding = 0;
  int32_t index = 0;
  if (!f.need(4) || !f.u32(0, id) || !f.u32(1, program) || !f.i32(2, index) || !f.enumeration(3, binding)) {
    return JS_EXCEPTION;
  }
  if (auto* c = find_context(realm, id)) c->uniform_block_binding(program, index, binding);
  return JS_UNDEFINED;
}

JSValue n_gl_uniform_indices(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, program = 0;
  std::vector<std::string> names;
  if (!f.need(3) || !f.u32(0, id) || !f.u32(1, program) || !f.strings(2, names)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  auto indices = c->get_uniform_indices(program, names);
  return indices ? u32_list_to_array(ctx, std::move(*indices)) : JS_UNDEFINED;
}

JSValue n_gl_active_uniforms(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, program = 0, pname = 0;
  std::vector<uint32_t> indices;
  if (!f.need(4) || !f.u32(0, id) || !f.u32(1, program) || !f.u32s(2, indices) || !f.enumeration(3, pname)) {
    return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  return c ? webgl::to_js(ctx, c->get_active_uniforms(program, indices, pname)) : JS_NULL;
}

JSValue n_gl_tf_varyings(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, program = 0, mode = 0;
  std::vector<std::string> names;
  if (!f.need(4) || !f.u32(0, id) || !f.u32(1, program) || !f.strings(2, names) || !f.enumeration(3, mode)) {
    return JS_EXCEPTION;
  }
  if (auto* c = find_context(realm, id)) c->transform_feedback_varyings(program, names, mode);
  return JS_UNDEFINED;
}

}  // namespace js::webgl_natives
