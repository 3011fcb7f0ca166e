// What every WebGL native shares: the argument count check, the conversion
// of each argument with the TypeErrors pages see, byte ranges of
// ArrayBuffers, the numeric slot conversions, and finding a context by id.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "js/realm.h"
#include "quickjs.h"
#include "webgl/context.h"

namespace js::webgl_natives {

// The arguments of one native call, converted one by one in parameter
// order; every getter answers false with the TypeError (or the exception
// of a conversion) pending.
class Frame {
 public:
  Frame(JSContext* ctx, int argc, JSValueConst* argv) : ctx_(ctx), argc_(argc), argv_(argv) {}
  // The argument count: fewer than `required` throws.
  bool need(int required);
  bool present(int i) const { return i < argc_; }

  bool u32(int i, uint32_t& out);
  // Numbers only, truncated and saturated.
  bool strict_i32(int i, int32_t& out);
  // Any value, by ToInt32.
  bool i32(int i, int32_t& out);
  // Any value, by ToInt32, as the same 32 bits unsigned.
  bool enumeration(int i, uint32_t& out);
  // Any value, by ToNumber.
  bool f64(int i, double& out);
  // Absent past the given arguments, else as f64.
  bool opt_f64(int i, std::optional<double>& out);
  bool boolean(int i, bool& out);
  bool string(int i, std::string& out);
  bool bools(int i, std::vector<bool>& out);
  bool f64s(int i, std::vector<double>& out);
  bool u32s(int i, std::vector<uint32_t>& out);
  bool strings(int i, std::vector<std::string>& out);
  // An ArrayBuffer or SharedArrayBuffer that still holds its data.
  bool buffer(int i, JSValueConst& out);
  // undefined and null are none.
  bool opt_buffer(int i, std::optional<JSValueConst>& out);
  // A copy of the bytes a Uint8Array covers.
  bool uint8_array(int i, std::string& out);

 private:
  template <typename T, typename Each>
  bool list(int i, const char* target, std::vector<T>& out, Each each);

  JSContext* ctx_;
  int argc_;
  JSValueConst* argv_;
};

// The bytes of an ArrayBuffer now; none once it is detached.
std::optional<std::span<uint8_t>> buffer_bytes(JSContext* ctx, JSValueConst buffer);
bool is_shared_buffer(JSContext* ctx, JSValueConst buffer);

// A byte offset or length as pages may give one: zero or a positive finite
// number up to 2^64, without its fraction.
std::optional<uint64_t> byte_count(double value);
// Bytes [offset, offset + length) of the buffer, or none when the numbers
// are not byte counts, the buffer lost its data or the range leaves it.
std::optional<std::span<uint8_t>> byte_range(JSContext* ctx, JSValueConst buffer, double offset, double length);

// Slot conversions of numbers: the low 32 bits of the truncated value;
// saturated to u32, i32 or i64 (NaN gives 0); the nearest f32.
uint32_t wrapping(double value);
uint32_t saturating_u32(double value);
int32_t saturating_i32(double value);
int64_t saturating_i64(double value);
inline float to_f32(double value) { return static_cast<float>(value); }
// Slot i of a list, 0 past its end.
inline double slot(const std::vector<double>& list, size_t i) { return i < list.size() ? list[i] : 0; }

// The live context with that id, or null.
webgl::WebGlContext* find_context(RealmState& realm, uint32_t id);

// A 32-bit id or count as scripts see it: never negative.
inline JSValue id_value(JSContext* ctx, uint32_t id) { return JS_NewUint32(ctx, id); }

}  // namespace js::webgl_natives

namespace js::webgl_natives {

// The natives of the object, shader, program, uniform and uniform block
// families (natives_webgl_programs.cpp).
JSValue n_gl_create(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_create_shader(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_delete(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_is(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_bind(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_shader_source(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_shader_str(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_prog(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_shader_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_program_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_precision(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_attached(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_named(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_active(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_get_uniform(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_uniform(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_uniformv(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_uniform_mat(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_block_name(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_block_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_block_binding(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_uniform_indices(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_active_uniforms(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_tf_varyings(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// The natives of the buffer, vertex attribute and draw families
// (natives_webgl_draws.cpp).
JSValue n_gl_buffer_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_buffer_sub_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_buffer_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_copy_buffer(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_get_buffer_sub_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_bind_range(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_indexed(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_attrib_enable(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_attrib_pointer(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_attrib4(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_vertex_attrib(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_attrib_offset(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_draw_arrays(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_draw_elements(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_draw_range(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

}  // namespace js::webgl_natives

namespace js::webgl_natives {

// The natives of the texture, framebuffer, readback, query, sampler, sync
// and parameter families (natives_webgl_pixels.cpp).
JSValue n_gl_tex(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_tex_storage(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_copy_tex(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_tex_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_get_tex_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_fb_attach(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_check_fb(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_fb_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_read_pixels(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_blit(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_invalidate(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_draw_buffers(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_clear_buffer(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_query(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_query_get(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_sampler_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_fence(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_wait_sync(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_gl_get_parameter(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

}  // namespace js::webgl_natives
