/*
 * Expands the entry-point table into two name arrays, a slot visitor and a loader, so that one
 * index means the same entry in all of them. Loading resolves each GL name through the library and
 * stores whatever comes back, without stopping at a null. The missing-entry queries then walk the
 * slots in table order and look for nulls. The required list is separate data that loading does
 * not consult, so comparing it with the missing names is left to the caller.
 */
#include "webgl/gl.h"

#include <algorithm>

#include "webgl/sys.h"

namespace webgl {
namespace {

#define WEBGL_GL_NAME(name, snake, ret, params) "gl" #name,
constexpr const char* kGlNames[] = {WEBGL_GL_ENTRY_POINTS(WEBGL_GL_NAME)};
#undef WEBGL_GL_NAME
#define WEBGL_GL_SNAKE(name, snake, ret, params) #snake,
constexpr const char* kSnakeNames[] = {WEBGL_GL_ENTRY_POINTS(WEBGL_GL_SNAKE)};
#undef WEBGL_GL_SNAKE
// A row added to the table without raising kGlEntryCount stops the build here. The index checks
// below rely on the two agreeing.
static_assert(std::size(kGlNames) == kGlEntryCount);

// The entries as untyped slots, in table order, for loading and listing.
template <class F>
void for_each_slot(const GlFns& fns, F&& f) {
  size_t i = 0;
// Each pointer is passed untyped because the visitors only test it for null, and i++ keeps it in
// step with kSnakeNames.
#define WEBGL_GL_VISIT(name, snake, ret, params) f(i++, reinterpret_cast<const void*>(fns.snake));
  WEBGL_GL_ENTRY_POINTS(WEBGL_GL_VISIT)
#undef WEBGL_GL_VISIT
}

}  // namespace

const char* gl_entry_name(size_t index) { return index < kGlEntryCount ? kGlNames[index] : ""; }
const char* gl_entry_snake_name(size_t index) {
  return index < kGlEntryCount ? kSnakeNames[index] : "";
}

GlFns GlFns::load(const WglLibrary& wgl) {
  GlFns fns;
#define WEBGL_GL_LOAD(name, snake, ret, params) \
  fns.snake = reinterpret_cast<ret(*) params>(wgl.resolve("gl" #name));
  WEBGL_GL_ENTRY_POINTS(WEBGL_GL_LOAD)
#undef WEBGL_GL_LOAD
  return fns;
}

std::vector<std::string> GlFns::missing_entry_points() const {
  std::vector<std::string> out;
  for_each_slot(*this, [&](size_t i, const void* p) {
    if (!p) out.emplace_back(kSnakeNames[i]);
  });
  return out;
}

bool GlFns::has_entry_point(std::string_view snake_name) const {
  bool missing = false;
  for_each_slot(*this, [&](size_t i, const void* p) {
    // A name outside the table matches no slot, so it leaves missing false and is reported as
    // present.
    if (!p && snake_name == kSnakeNames[i]) missing = true;
  });
  return !missing;
}

const std::vector<std::string_view>& required_entry_points() {
  // Built once, on the first call. The views point at string literals, so they stay valid for the
  // whole run.
  static const std::vector<std::string_view> names = {
      "active_texture", "attach_shader", "bind_buffer_raw", "bind_buffer_base",
      "bind_buffer_range", "bind_framebuffer", "bind_renderbuffer", "bind_sampler",
      "bind_texture", "bind_vertex_array", "blend_func_separate", "blit_framebuffer",
      "check_framebuffer_status", "clear", "color_mask", "compile_shader", "create_program",
      "create_shader", "draw_arrays", "draw_arrays_instanced", "enable",
      "framebuffer_renderbuffer", "framebuffer_texture_2d", "get_error", "link_program",
      "read_pixels", "renderbuffer_storage", "renderbuffer_storage_multisample",
      "tex_parameteri", "use_program", "viewport", "gen_buffers", "delete_buffers",
      "gen_textures", "delete_textures", "gen_framebuffers", "delete_framebuffers",
      "gen_renderbuffers", "delete_renderbuffers", "gen_vertex_arrays", "delete_vertex_arrays",
      "gen_samplers", "gen_queries", "buffer_data", "buffer_sub_data", "map_buffer_range",
      "unmap_buffer", "tex_image_2d", "tex_image_3d", "tex_sub_image_2d", "shader_source",
      "get_shaderiv", "get_programiv", "get_integerv", "get_string", "get_uniform_location",
      "get_attrib_location", "get_active_attrib", "get_active_uniform", "uniform4fv",
      "uniform_matrix4fv", "vertex_attrib_pointer", "vertex_attrib_i_pointer",
      "vertex_attrib_divisor", "draw_elements", "draw_elements_instanced", "draw_buffers"};
  return names;
}

}  // namespace webgl
