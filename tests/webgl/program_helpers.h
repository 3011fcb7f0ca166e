// Builds shaders and programs on a test context through the backend's own
// operations.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "webgl/context.h"

namespace webgltest {

inline uint32_t compile(webgl::WebGlContext& ctx, uint32_t type, const std::string& source) {
  uint32_t s = ctx.create_shader(type);
  ctx.shader_source(s, source);
  ctx.compile_shader(s);
  return s;
}

// A linked program of the two sources, or 0 with the logs reported.
inline uint32_t link(webgl::WebGlContext& ctx, const std::string& vs, const std::string& fs) {
  uint32_t v = compile(ctx, 0x8B31, vs), f = compile(ctx, 0x8B30, fs);
  uint32_t p = ctx.create_program();
  ctx.attach_shader(p, v);
  ctx.attach_shader(p, f);
  ctx.link_program(p);
  auto linked = ctx.get_program_parameter(p, 0x8B82);
  if (!std::get<bool>(linked)) {
    ADD_FAILURE() << "link failed:\nvertex: " << ctx.get_shader_info_log(v).value_or("")
                  << "\nfragment: " << ctx.get_shader_info_log(f).value_or("")
                  << "\nprogram: " << ctx.get_program_info_log(p).value_or("");
    return 0;
  }
  return p;
}

// Uploads floats into a new ARRAY_BUFFER and points attribute `index` at it.
inline uint32_t attribute_buffer(webgl::WebGlContext& ctx, uint32_t index, int size,
                                 const std::vector<float>& data) {
  uint32_t b = ctx.create_buffer();
  ctx.bind_buffer(0x8892, b);
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size() * 4);
  ctx.buffer_data(0x8892, bytes, 0, 0x88E4);
  ctx.vertex_attrib_pointer(index, size, 0x1406, false, 0, 0, false);
  ctx.enable_vertex_attrib_array(index, true);
  return b;
}

}  // namespace webgltest
