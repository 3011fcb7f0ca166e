/*
 * Answers parameter queries for a WebGL context from three sources: a table of pnames asked of the
 * driver live, state and limits the context keeps itself, and values worked out from both.
 * get_parameter makes the context current, settles driver errors and hands the pname to
 * get_parameter_value, which walks the table first and reaches the switch if no row matches. A
 * refused pname records INVALID_ENUM and gives an empty GlValue. The driver's query functions are
 * tested before use, so an absent one yields zeros or a fixed fallback.
 */
#include <algorithm>

#include "webgl/context.h"
#include "webgl/enums.h"

namespace webgl {
namespace {

// How a pname is answered from a live driver query.
enum class Live { Bool, Int, UIntCapped, Float, Floats2, Floats4, Ints4, BoolGet, Bools4 };

// One table row, matched by exact pname. `kind` picks both the driver function and the type inside
// the GlValue, and `webgl2_only` makes the pname an error on WebGL 1 instead of letting the search
// go on to the switch.
struct LiveRow {
  uint32_t pname;
  bool webgl2_only;
  Live kind;
};

// The table is searched from the top and the first match ends the query, so the order of rows has
// no effect while each pname appears once. A pname added here hides a case for the same pname in
// the switch of get_parameter_value.
constexpr LiveRow kLive[] = {
    {0x0B44, false, Live::Bool}, {0x0B71, false, Live::Bool}, {0x0B90, false, Live::Bool},
    {0x0BD0, false, Live::Bool}, {0x0BE2, false, Live::Bool}, {0x0C11, false, Live::Bool},
    {0x8037, false, Live::Bool}, {0x809E, false, Live::Bool}, {0x80A0, false, Live::Bool},
    {0x8C89, true, Live::Bool},
    {0x0B45, false, Live::Int}, {0x0B46, false, Live::Int}, {0x0B74, false, Live::Int},
    {0x0B91, false, Live::Int}, {0x0B92, false, Live::Int}, {0x0B94, false, Live::Int},
    {0x0B95, false, Live::Int}, {0x0B96, false, Live::Int}, {0x0B97, false, Live::Int},
    {0x0CF5, false, Live::Int}, {0x0D05, false, Live::Int}, {0x0D50, false, Live::Int},
    {0x8009, false, Live::Int}, {0x80C8, false, Live::Int}, {0x80C9, false, Live::Int},
    {0x80CA, false, Live::Int}, {0x80CB, false, Live::Int},
    {0x8800, false, Live::Int}, {0x8801, false, Live::Int}, {0x8802, false, Live::Int},
    {0x8803, false, Live::Int}, {0x883D, false, Live::Int}, {0x8872, false, Live::Int},
    {0x8B4C, false, Live::Int}, {0x8CA3, false, Live::Int},
    {0x0CF2, true, Live::Int}, {0x0CF3, true, Live::Int}, {0x0CF4, true, Live::Int},
    {0x0D02, true, Live::Int}, {0x0D03, true, Live::Int}, {0x0D04, true, Live::Int},
    {0x806D, true, Live::Int}, {0x806E, true, Live::Int}, {0x80E8, true, Live::Int},
    {0x80E9, true, Live::Int}, {0x8904, true, Live::Int}, {0x8905, true, Live::Int},
    {0x8A2B, true, Live::Int}, {0x8A2D, true, Live::Int}, {0x8A2E, true, Live::Int},
    {0x8B49, true, Live::Int}, {0x8B4A, true, Live::Int}, {0x8B4B, true, Live::Int},
    {0x8C80, true, Live::Int}, {0x8C8A, true, Live::Int}, {0x8C8B, true, Live::Int},
    {0x9122, true, Live::Int}, {0x9125, true, Live::Int},
    {0x8A30, true, Live::UIntCapped}, {0x8A31, true, Live::UIntCapped},
    {0x8A33, true, Live::UIntCapped}, {0x8D6B, true, Live::UIntCapped},
    {0x9111, true, Live::UIntCapped},
    {0x0B21, false, Live::Float}, {0x0B73, false, Live::Float}, {0x2A00, false, Live::Float},
    {0x8038, false, Live::Float}, {0x80AA, false, Live::Float}, {0x84FD, true, Live::Float},
    {0x0B70, false, Live::Floats2}, {0x846D, false, Live::Floats2}, {0x846E, false, Live::Floats2},
    {0x0C22, false, Live::Floats4}, {0x8005, false, Live::Floats4},
    {0x0BA2, false, Live::Ints4}, {0x0C10, false, Live::Ints4},
    {0x0B72, false, Live::BoolGet}, {0x80AB, false, Live::BoolGet},
    {0x0C23, false, Live::Bools4},
};

}  // namespace

// The driver writes as many values as the pname has, whatever `count` says, so it gets 64 slots
// and the wanted front part is copied out. The three skipped pnames are not passed to the driver
// and read as zeros, as does a null `get`. A `count` above 64 gives 64 values.
std::vector<float> read_f32_list(void (*get)(uint32_t, float*), uint32_t pname, size_t count) {
  float scratch[64] = {};
  bool skip = pname == 0x86A3 || pname == 0x87FF || pname == 0x8DF8;
  if (get && !skip) get(pname, scratch);
  return std::vector<float>(scratch, scratch + std::min<size_t>(count, 64));
}

// Works as read_f32_list does, with a fixed length: the result has four entries even when the
// function is null or the pname is skipped, and they are then zeros.
std::vector<int32_t> read_i32x4(void (*get)(uint32_t, int32_t*), uint32_t pname) {
  int32_t scratch[64] = {};
  bool skip = pname == 0x86A3 || pname == 0x87FF || pname == 0x8DF8;
  if (get && !skip) get(pname, scratch);
  return std::vector<int32_t>(scratch, scratch + 4);
}

// The driver hands booleans over as bytes; any byte other than zero counts as true.
std::vector<bool> bool_list(std::span<const uint8_t> bytes) {
  std::vector<bool> out;
  for (uint8_t b : bytes) out.push_back(b != 0);
  return out;
}

// If the context cannot be made current the answer is empty and nothing is asked of the driver.
GlValue WebGlContext::get_parameter(uint32_t pname) {
  if (!make_current()) return {};
  // A driver error left by an earlier call is queued before this query's
  // own errors are cleared away.
  check_driver_error();
  GlValue answer = get_parameter_value(pname);
  // Takes an error the query itself left in the driver, for instance from a pname the driver does
  // not know, so that a later check does not blame another call for it.
  gl.get_error();
  return answer;
}

// Expects the context to be current, which get_parameter sees to. The steps are the live table,
// the switch, then the range of draw buffer pnames; what none of them matches is refused.
GlValue WebGlContext::get_parameter_value(uint32_t pname) {
  // Records the error and returns an empty value in one expression. The conditional returns below
  // wrap their other arm in GlValue{...} so that both arms have the same type.
  auto refuse = [&]() {
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return GlValue{};
  };
  // Gives the first value of a query. The 64 slots leave room for pnames with several values, and
  // the zero start covers a missing function or a driver that writes nothing.
  auto geti = [&](uint32_t p) {
    int32_t v[64] = {};
    if (gl.get_integerv) gl.get_integerv(p, v);
    return v[0];
  };
  for (const LiveRow& row : kLive) {
    if (row.pname != pname) continue;
    if (row.webgl2_only && !webgl2) return refuse();
    switch (row.kind) {
      case Live::Bool: return gl.is_enabled && gl.is_enabled(pname) != 0;
      case Live::Int: return int64_t(geti(pname));
      // The driver's signed result is read as unsigned and then capped, so a huge limit does not
      // turn negative: -1 is read as 4294967295 and answered as 2147483647.
      case Live::UIntCapped: return int64_t(std::min<uint32_t>(uint32_t(geti(pname)), 2147483647u));
      case Live::Float: return double(read_f32_list(gl.get_floatv, pname, 1)[0]);
      case Live::Floats2: return read_f32_list(gl.get_floatv, pname, 2);
      case Live::Floats4: return read_f32_list(gl.get_floatv, pname, 4);
      case Live::Ints4: return read_i32x4(gl.get_integerv, pname);
      // Both kinds share one read into a buffer with spare room; BoolGet answers the first byte
      // and Bools4 a list of four.
      case Live::BoolGet: case Live::Bools4: {
        uint8_t b[64] = {};
        if (gl.get_booleanv) gl.get_booleanv(pname, b);
        if (row.kind == Live::BoolGet) return b[0] != 0;
        return bool_list(std::span<const uint8_t>(b, 4));
      }
    }
  }
  bool draw_buffers_ok = webgl2 || has_extension_enabled("WEBGL_draw_buffers");
  // Id 0 means nothing is bound and is answered with the empty value, not with an object of id 0.
  auto ref = [](ObjectKind kind, uint32_t id) -> GlValue {
    if (id == 0) return {};
    return GlObject{kind, id};
  };
  // The slot numbers are those bound_texture_for uses: 0 for 2D, 1 for cube map, 2 for 3D, 3 for
  // 2D array.
  auto unit_slot = [&](size_t slot) { return texture_in_slot(slot); };
  FramebufferRecord* draw_fb = find_framebuffer(draw_framebuffer);
  switch (pname) {
    // Stencil masks, kept by the backend (the driver saturates them).
    case 0x0B93: return int64_t(stencil_value_mask[0]);
    case 0x0B98: return int64_t(stencil_write_mask[0]);
    case 0x8CA4: return int64_t(stencil_value_mask[1]);
    case 0x8CA5: return int64_t(stencil_write_mask[1]);
    // Limits cached at creation.
    case gl::MAX_TEXTURE_SIZE: return int64_t(limits.max_texture_size);
    case gl::MAX_CUBE_MAP_TEXTURE_SIZE: return int64_t(limits.max_cube_map_texture_size);
    case gl::MAX_RENDERBUFFER_SIZE: return int64_t(limits.max_renderbuffer_size);
    case gl::MAX_VERTEX_ATTRIBS: return int64_t(limits.max_vertex_attribs);
    case gl::MAX_COMBINED_TEXTURE_IMAGE_UNITS: return int64_t(limits.max_combined_texture_image_units);
    case gl::MAX_VIEWPORT_DIMS:
      return std::vector<int32_t>{limits.max_viewport_dims[0], limits.max_viewport_dims[1]};
    case gl::MAX_3D_TEXTURE_SIZE: return webgl2 ? GlValue{int64_t(limits.max_3d_texture_size)} : refuse();
    case gl::MAX_ARRAY_TEXTURE_LAYERS: return webgl2 ? GlValue{int64_t(limits.max_array_texture_layers)} : refuse();
    case gl::MAX_UNIFORM_BUFFER_BINDINGS: return webgl2 ? GlValue{int64_t(limits.max_uniform_buffer_bindings)} : refuse();
    case gl::MAX_SAMPLES: return webgl2 ? GlValue{int64_t(limits.max_samples)} : refuse();
    case gl::UNIFORM_BUFFER_OFFSET_ALIGNMENT:
      return webgl2 ? GlValue{int64_t(limits.uniform_buffer_offset_alignment)} : refuse();
    case gl::MAX_DRAW_BUFFERS: return draw_buffers_ok ? GlValue{int64_t(limits.max_draw_buffers)} : refuse();
    case gl::MAX_COLOR_ATTACHMENTS: return draw_buffers_ok ? GlValue{int64_t(limits.max_color_attachments)} : refuse();
    case gl::MAX_TEXTURE_MAX_ANISOTROPY_EXT:
      if (!has_extension_enabled("EXT_texture_filter_anisotropic")) return refuse();
      return double(limits.max_texture_max_anisotropy);
    // Bindings.
    case 0x8894: return ref(ObjectKind::Buffer, array_buffer);
    case 0x8895: return ref(ObjectKind::Buffer, bound_buffer(gl::ELEMENT_ARRAY_BUFFER));
    // Turns the pname of a binding query into the target that bound_buffer takes. The last two
    // pnames are their own target and pass through unchanged.
    case 0x88ED: case 0x88EF: case 0x8A28: case 0x8C8F: case 0x8F36: case 0x8F37: {
      if (!webgl2) return refuse();
      uint32_t target = pname == 0x88ED ? gl::PIXEL_PACK_BUFFER : pname == 0x88EF ? gl::PIXEL_UNPACK_BUFFER
                      : pname == 0x8A28 ? gl::UNIFORM_BUFFER : pname == 0x8C8F ? gl::TRANSFORM_FEEDBACK_BUFFER
                                        : pname;
      return ref(ObjectKind::Buffer, bound_buffer(target));
    }
    case 0x8069: return ref(ObjectKind::Texture, unit_slot(0));
    case 0x8514: return ref(ObjectKind::Texture, unit_slot(1));
    case 0x806A: return webgl2 ? ref(ObjectKind::Texture, unit_slot(2)) : refuse();
    case 0x8C1D: return webgl2 ? ref(ObjectKind::Texture, unit_slot(3)) : refuse();
    case 0x8919:
      if (!webgl2) return refuse();
      return ref(ObjectKind::Sampler,
                 active_texture_unit < sampler_units.size() ? sampler_units[active_texture_unit] : 0);
    case 0x8CA6: return ref(ObjectKind::Framebuffer, draw_framebuffer);
    case 0x8CAA: return webgl2 ? ref(ObjectKind::Framebuffer, read_framebuffer) : refuse();
    case 0x8CA7: return ref(ObjectKind::Renderbuffer, bound_renderbuffer);
    case 0x8B8D: return ref(ObjectKind::Program, current_program);
    case 0x85B5:
      if (!webgl2 && !has_extension_enabled("OES_vertex_array_object")) return refuse();
      return ref(ObjectKind::VertexArray, bound_vertex_array);
    case 0x8E25: return webgl2 ? ref(ObjectKind::TransformFeedback, bound_transform_feedback) : refuse();
    // Derived answers.
    case 0x84E0: return int64_t(0x84C0 + active_texture_unit);
    // The first four of these six pnames ask about colour, the fifth about depth and the sixth
    // about stencil. For the drawing buffer the answer comes from the context attributes: with
    // depth on and stencil off it is 24 and 0.
    case 0x0D52: case 0x0D53: case 0x0D54: case 0x0D55: case 0x0D56: case 0x0D57: {
      if (draw_framebuffer == 0) {
        if (pname <= 0x0D54) return int64_t(8);
        if (pname == 0x0D55) return int64_t(attributes.alpha ? 8 : 0);
        if (pname == 0x0D56) return int64_t(attributes.depth ? 24 : 0);
        return int64_t(attributes.stencil ? 8 : 0);
      }
      uint32_t point = pname <= 0x0D55 ? gl::COLOR_ATTACHMENT0 : pname == 0x0D56 ? gl::DEPTH_ATTACHMENT
                                                                                : gl::STENCIL_ATTACHMENT;
      // A framebuffer without a record or without this attachment has 0 bits, and the driver is
      // not asked.
      if (!draw_fb || !draw_fb->attachments.contains(point)) return int64_t(0);
      GLint v[4] = {};
      // The six pnames run in step with six attachment parameters starting at 0x8212, so 0x0D54
      // asks for 0x8214.
      if (gl.get_framebuffer_attachment_parameteriv)
        gl.get_framebuffer_attachment_parameteriv(gl::FRAMEBUFFER, point, 0x8212 + (pname - 0x0D52), v);
      return int64_t(v[0]);
    }
    case 0x80A8: case 0x80A9:
      // On the drawing buffer the first pname tells whether there are samples and the second how
      // many: 4 samples give 1 and 4, none give 0 and 0.
      if (draw_framebuffer == 0)
        return int64_t(pname == 0x80A9 ? drawing_buffer.samples : drawing_buffer.samples > 0 ? 1 : 0);
      return int64_t(geti(pname));
    // The drawing buffer answers RGBA here and UNSIGNED_BYTE below, the pair read_format_supported
    // accepts in both WebGL versions.
    case 0x8B9B: return draw_framebuffer == 0 ? int64_t(gl::RGBA) : int64_t(geti(pname));
    case 0x8B9A: return draw_framebuffer == 0 ? int64_t(gl::UNSIGNED_BYTE) : int64_t(geti(pname));
    case 0x8DFB: case 0x8DFC: case 0x8DFD: {
      if (!gl.get_integerv) return int64_t(8);
      // Earlier errors are queued first, so that the get_error two lines down speaks of this query
      // alone.
      check_driver_error();
      int32_t v = geti(pname);
      if (gl.get_error() == 0 && v > 0) return int64_t(v);
      // When the driver rejects the vector limit or gives nothing positive, it is derived from the
      // matching component limit, four components to a vector and at least 8: 1024 components give
      // 256, and 20 give 8 instead of 5.
      uint32_t components = pname == 0x8DFB ? 0x8B4A : pname == 0x8DFD ? 0x8B49 : 0x9122;
      return int64_t(std::max(geti(components) / 4, 8));
    }
    // The read buffer is kept per framebuffer: the context holds the drawing buffer's, the record
    // holds the others', and an id without a record answers 0.
    case 0x0C02:
      if (!webgl2) return refuse();
      if (read_framebuffer == 0) return int64_t(default_read_buffer);
      if (FramebufferRecord* fb = find_framebuffer(read_framebuffer)) return int64_t(fb->read_buffer);
      return int64_t(0);
    case 0x8B8B:
      if (!webgl2 && !has_extension_enabled("OES_standard_derivatives")) return refuse();
      return int64_t(derivative_hint);
    case gl::GENERATE_MIPMAP_HINT: return int64_t(generate_mipmap_hint);
    // Answered as an empty list here; the list readers above likewise keep this pname away from
    // the driver.
    case 0x86A3: return std::vector<uint32_t>{};
    case 0x9247: return webgl2 ? GlValue{int64_t(0)} : refuse();
    case gl::UNPACK_FLIP_Y_WEBGL: return unpack_flip_y;
    case gl::UNPACK_PREMULTIPLY_ALPHA_WEBGL: return unpack_premultiply_alpha;
    case gl::UNPACK_COLORSPACE_CONVERSION_WEBGL: return int64_t(unpack_colorspace_conversion);
    case 0x8E24: return webgl2 ? GlValue{transform_feedback_active} : refuse();
    case 0x8E23: return webgl2 ? GlValue{transform_feedback_paused} : refuse();
    case 0x9245: case 0x9246:
      if (!has_extension_enabled("WEBGL_debug_renderer_info")) return refuse();
      return std::string(pname == 0x9245 ? masked_vendor : masked_renderer);
    // These strings are fixed, so the driver's own vendor, renderer and version do not show
    // through them.
    case gl::VENDOR: return std::string("WebKit");
    case gl::RENDERER: return std::string("WebKit WebGL");
    case gl::VERSION:
      return std::string(webgl2 ? "WebGL 2.0 (OpenGL ES 3.0 Larkspan)" : "WebGL 1.0 (OpenGL ES 2.0 Larkspan)");
    case 0x8B8C:
      return std::string(webgl2 ? "WebGL GLSL ES 3.00 (OpenGL ES GLSL ES 3.0 Larkspan)"
                                : "WebGL GLSL ES 1.0 (OpenGL ES GLSL ES 1.0 Larkspan)");
    default: break;
  }
  // Sixteen consecutive pnames, one per draw buffer: 0x8827 asks for index 2. An index at or past
  // the limit is refused. On the drawing buffer just index 0 can name a buffer.
  if (pname >= 0x8825 && pname <= 0x8834) {
    uint32_t i = pname - 0x8825;
    if (!draw_buffers_ok || i >= uint32_t(limits.max_draw_buffers)) return refuse();
    if (draw_framebuffer == 0) return int64_t(i == 0 ? default_draw_buffer : 0);
    return int64_t(geti(pname));
  }
  return refuse();
}

}  // namespace webgl
