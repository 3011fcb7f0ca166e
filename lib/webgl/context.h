// context: one WebGL 1 or 2 context over its own OpenGL 3.3 context, with
// WebGL's object records, bindings, limits, errors and drawing buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/rc.h"
#include "base/result.h"
#include "image/image.h"
#include "webgl/gl.h"
#include "webgl/sys.h"
#include "webgl/value.h"

namespace webgl {

// The eight creation booleans, in this order.
struct WebGlContextAttributes {
  bool alpha = true;
  bool depth = true;
  bool stencil = false;
  bool antialias = true;
  bool premultiplied_alpha = true;
  bool preserve_drawing_buffer = false;
  bool fail_if_major_performance_caveat = false;
  bool desynchronized = false;
};

// Bytes of drawing buffers, renderbuffers and textures held by all contexts
// of one owner, shared by reference.
using MemoryBudget = base::Rc<uint64_t>;
inline constexpr uint64_t kMemoryLimit = 1073741824;

// The thread's object ids: never 0, unique across kinds and contexts.
uint32_t next_object_id();

// Whether LARKSPAN_WEBGL_DEBUG asks for the trace lines on standard error.
bool debug_enabled();

// Components x bytes of one pixel of (format, type); none for an unknown pair.
std::optional<uint32_t> bytes_per_pixel(uint32_t format, uint32_t type);
// Bytes a texel of internal format is charged in the memory budget.
uint32_t bytes_per_texel(uint32_t internal_format, uint32_t format, uint32_t type);

struct Limits {
  int32_t max_viewport_dims[2] = {0, 0};
  int32_t max_texture_size = 0;
  int32_t max_cube_map_texture_size = 0;
  int32_t max_3d_texture_size = 0;
  int32_t max_array_texture_layers = 0;
  int32_t max_renderbuffer_size = 0;
  int32_t max_vertex_attribs = 0;
  int32_t max_combined_texture_image_units = 0;
  int32_t max_draw_buffers = 0;
  int32_t max_color_attachments = 0;
  int32_t max_uniform_buffer_bindings = 0;
  int32_t max_transform_feedback_separate_attribs = 0;
  int32_t max_samples = 0;
  int32_t uniform_buffer_offset_alignment = 0;
  float max_texture_max_anisotropy = 0;
};

struct DrawingBuffer {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t framebuffer = 0;
  uint32_t color_renderbuffer = 0;
  uint32_t depth_stencil_renderbuffer = 0;
  int32_t samples = 0;
  uint32_t resolve_framebuffer = 0;
  uint32_t resolve_color_renderbuffer = 0;
};

struct IndexedBufferBinding {
  int64_t offset = 0;
  uint32_t buffer = 0;
  int64_t size = 0;
};

struct AttribState {
  int64_t offset = 0;
  uint32_t buffer = 0;
  uint32_t size = 4;
  uint32_t type = 0x1406;
  int32_t stride = 0;
  uint32_t divisor = 0;
  bool enabled = false;
  bool normalized = false;
  bool integer = false;
};

struct GlVertexArray {
  std::vector<AttribState> attribs;
  uint32_t gl_name = 0;
  uint32_t element_buffer = 0;
  bool bound_once = false;
};

struct GlBuffer {
  uint32_t gl_name = 0;
  int64_t size = 0;
  // 0 until first bound; ELEMENT_ARRAY_BUFFER or another target after.
  uint32_t first_target = 0;
  // Element-array buffers keep their bytes for index validation, with the
  // largest index found per (type, offset, count).
  std::vector<uint8_t> element_copy;
  std::unordered_map<uint64_t, uint32_t> max_index_cache;
};

struct Attachment {
  bool renderbuffer = false;
  uint32_t object = 0;
  uint32_t face_target = 0;
  int32_t level = 0;
  int32_t layer = 0;
};

struct FramebufferRecord {
  uint32_t gl_name = 0;
  std::unordered_map<uint32_t, Attachment> attachments;
  uint32_t read_buffer = 0x8CE0;
  std::vector<uint32_t> draw_buffers;
  bool bound_once = false;
};

struct RenderbufferRecord {
  uint32_t gl_name = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t internal_format = 0x80A4;
  int32_t samples = 0;
  uint64_t bytes = 0;
  bool bound_once = false;
};

struct QueryRecord {
  uint32_t gl_name = 0;
  uint32_t target = 0;
  std::optional<uint64_t> end_stamp;
};

struct SyncRecord {
  GLsync fence = nullptr;
};

struct TransformFeedbackRecord {
  uint32_t gl_name = 0;
};

struct TextureRecord;
struct ShaderRecord;
struct ProgramRecord;
struct ProgramInfo;
struct UniformLocationRecord;

class WebGlContext {
 public:
  // Creates the OpenGL context, loads its entry points, reads the limits and
  // allocates the drawing buffer; the new context is current on return.
  static base::Result<std::unique_ptr<WebGlContext>> create(bool webgl2, uint32_t width,
                                                            uint32_t height,
                                                            const WebGlContextAttributes& attributes,
                                                            MemoryBudget memory_budget,
                                                            uint64_t memory_limit = kMemoryLimit);
  ~WebGlContext();
  WebGlContext(const WebGlContext&) = delete;
  WebGlContext& operator=(const WebGlContext&) = delete;

  // Errors and loss.
  bool make_current();
  void record_error(uint32_t code, const char* file = "", int line = 0);
  void synthesize_error(uint32_t code);
  uint32_t check_driver_error();
  uint32_t get_error();
  bool require_webgl2();
  bool charge_memory(uint64_t old_bytes, uint64_t new_bytes);
  bool account_memory(uint64_t old_bytes, uint64_t new_bytes) { return charge_memory(old_bytes, new_bytes); }
  // Marks the context lost (final); `from_make_current` also forgets the
  // thread's current context.
  void mark_lost(bool from_make_current = false);
  bool is_lost() const { return lost; }

  // Drawing buffer (the caller has made the context current).
  bool allocate_drawing_buffer(int32_t width, int32_t height);
  void clear_drawing_buffer();
  std::vector<uint8_t> read_drawing_buffer();
  image::Image readback_to_pixels(std::span<const uint8_t> bytes) const;
  void rebind_framebuffers();
  void resolve_multisample();

  // Render state.
  void blend_func_separate(uint32_t src_rgb, uint32_t dst_rgb, uint32_t src_alpha, uint32_t dst_alpha);
  void blend_equation_separate(uint32_t mode_rgb, uint32_t mode_alpha);
  void blend_color(float r, float g, float b, float a);
  void clear_color(float r, float g, float b, float a);
  void clear_depth(float depth);
  void clear_stencil(int32_t s);
  void color_mask(bool r, bool g, bool b, bool a);
  void depth_mask(bool flag);
  void depth_func(uint32_t func);
  void depth_range(float near_value, float far_value);
  void front_face(uint32_t mode);
  void cull_face(uint32_t mode);
  void line_width(float width);
  void polygon_offset(float factor, float units);
  void sample_coverage(float value, bool invert);
  void stencil_func_separate(uint32_t face, uint32_t func, int32_t ref, uint32_t mask);
  void stencil_mask_separate(uint32_t face, uint32_t mask);
  void stencil_op_separate(uint32_t face, uint32_t fail, uint32_t zfail, uint32_t zpass);
  void hint(uint32_t target, uint32_t mode);
  void enable(uint32_t cap);
  void disable(uint32_t cap);
  bool is_enabled(uint32_t cap);
  void pixel_storei(uint32_t pname, int32_t param);
  void scissor(int32_t x, int32_t y, int32_t width, int32_t height);
  void viewport(int32_t x, int32_t y, int32_t width, int32_t height);
  void flush();
  void finish();

  // Clears.
  void clear(uint32_t mask);

  bool has_extension_enabled(std::string_view name) const;

  // Fields, in the order of the context record.
  std::vector<uint32_t> pending_errors;
  std::vector<const char*> supported_extensions;
  std::vector<const char*> enabled_extensions;
  std::vector<IndexedBufferBinding> uniform_buffer_bindings;
  std::vector<IndexedBufferBinding> transform_feedback_bindings;
  std::vector<std::array<uint32_t, 4>> texture_units;
  std::vector<uint32_t> sampler_units;
  WebGlContextAttributes attributes;
  uint64_t serial = 0;
  EGLContext gl_context = nullptr;
  base::Rc<WglLibrary> wgl;
  GlFns gl;
  MemoryBudget memory_budget;
  uint64_t memory_limit = kMemoryLimit;
  const char* masked_vendor = "";
  const char* masked_renderer = "";
  std::unordered_map<uint32_t, GlBuffer> buffers;
  std::unordered_map<uint32_t, GlVertexArray> vertex_arrays;
  std::unordered_map<uint32_t, std::unique_ptr<TextureRecord>> textures;
  std::unordered_map<uint32_t, uint32_t> samplers;
  std::unordered_map<uint32_t, FramebufferRecord> framebuffers;
  std::unordered_map<uint32_t, RenderbufferRecord> renderbuffers;
  std::unordered_map<uint32_t, std::unique_ptr<ShaderRecord>> shaders;
  std::unordered_map<uint32_t, std::unique_ptr<ProgramRecord>> programs;
  std::unordered_map<uint32_t, std::unique_ptr<UniformLocationRecord>> uniform_locations;
  std::unordered_map<uint32_t, QueryRecord> queries;
  std::unordered_map<uint32_t, SyncRecord> syncs;
  std::unordered_map<uint32_t, TransformFeedbackRecord> transform_feedbacks;
  std::unordered_map<uint32_t, uint32_t> buffer_bindings;
  std::unordered_map<uint32_t, uint32_t> active_queries;
  uint64_t memory_charged = 0;
  Limits limits;
  uint64_t drawing_buffer_bytes = 0;
  DrawingBuffer drawing_buffer;
  uint64_t frame_counter = 0;
  std::shared_ptr<const ProgramInfo> current_program_info;
  const char* viewport_index_extension = nullptr;
  uint32_t array_buffer = 0;
  uint32_t bound_vertex_array = 0;
  uint32_t draw_framebuffer = 0;
  uint32_t read_framebuffer = 0;
  uint32_t bound_renderbuffer = 0;
  uint32_t active_texture_unit = 0;
  uint32_t current_program = 0;
  uint32_t bound_transform_feedback = 0;
  uint32_t unpack_colorspace_conversion = 0x9244;
  uint32_t default_read_buffer = 0x0405;
  uint32_t default_draw_buffer = 0x0405;
  bool webgl2 = false;
  bool lost = false;
  bool lost_reported = false;
  bool dirty = false;
  bool transform_feedback_active = false;
  bool transform_feedback_paused = false;
  bool unpack_flip_y = false;
  bool unpack_premultiply_alpha = false;

 private:
  WebGlContext() = default;
  void read_limits();
  void establish_identity();
  void pixel_store_raw(uint32_t pname, int32_t value);
};

// Records a WebGL error with the location of the check.
#define WEBGL_ERROR(ctx, code) (ctx).record_error((code), __FILE__, __LINE__)

}  // namespace webgl
