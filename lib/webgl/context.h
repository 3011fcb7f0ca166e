// context: one WebGL 1 or 2 context over its own OpenGL 3.3 context, with
// WebGL's object records, bindings, limits, errors and drawing buffer.
#pragma once

#include <array>
#include <cstdint>
#include <map>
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
#include "webgl/memory_budget.h"
#include "webgl/sys.h"
#include "webgl/value.h"
#include "webgl/watchdog.h"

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

inline constexpr uint64_t kMemoryLimit = 1073741824;

// The thread's object ids: never 0 and unique across kinds and contexts,
// over the whole unsigned 32-bit range (scripts see them unsigned).
// set_next_object_id moves the count (tests reach the wrap).
uint32_t next_object_id();
void set_next_object_id(uint32_t next);

// Whether LARKSPAN_WEBGL_DEBUG asks for the trace lines on standard error.
bool debug_enabled();

// List readers of getParameter: the first `count` floats (at most 64), four
// integers, and booleans from the bytes glGetBooleanv wrote.
std::vector<float> read_f32_list(void (*get)(uint32_t, float*), uint32_t pname, size_t count);
std::vector<int32_t> read_i32x4(void (*get)(uint32_t, int32_t*), uint32_t pname);
std::vector<bool> bool_list(std::span<const uint8_t> bytes);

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
  int32_t size = 0;
  uint32_t type = 0;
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

// A buffer's kind is fixed by its first binding to a target other than the
// two copy targets: index data for ELEMENT_ARRAY_BUFFER, data otherwise.
enum class BufferKind : uint8_t { Data = 0, Index = 1, Unset = 2 };

struct IndexRangeKey {
  uint64_t offset = 0;
  uint32_t type = 0;
  uint64_t count = 0;
  bool operator==(const IndexRangeKey&) const = default;
};
struct IndexRangeKeyHash {
  size_t operator()(const IndexRangeKey& k) const {
    return std::hash<uint64_t>()(k.offset * 31 + k.count * 1000003 + k.type);
  }
};
struct IndexRange {
  bool seen = false;
  uint32_t largest = 0;
};

struct GlBuffer {
  // Index buffers keep their bytes for the draw checks, with the largest
  // index found per (offset, type, count).
  std::vector<uint8_t> client_copy;
  std::unordered_map<IndexRangeKey, IndexRange, IndexRangeKeyHash> index_ranges;
  int64_t size = 0;
  uint32_t gl_name = 0;
  BufferKind kind = BufferKind::Unset;
  // The attribute, element and transform feedback bindings of vertex
  // arrays and transform feedback objects that name the buffer.
  uint32_t holders = 0;
  // Deleted while a vertex array or transform feedback object not bound
  // still held it: the name is gone, the storage lives until the last
  // holder lets go.
  bool deleted = false;
};

// Status of an index scan: no index seen, some seen, or the range lies
// outside the bytes held.
enum class ScanStatus : uint8_t { None = 0, Seen = 1, OutOfRange = 2 };
std::pair<ScanStatus, uint32_t> scan_indices(std::span<const uint8_t> bytes, uint32_t type,
                                             uint64_t offset, uint64_t count, bool restart);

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
  // The framebuffer attachment points that name the renderbuffer.
  uint32_t attachments = 0;
  // Deleted while a framebuffer not bound still held it (see GlBuffer).
  bool deleted = false;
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
  bool bound_once = false;
  // The indexed buffer bindings and the active and paused states while
  // another object is bound; those of the bound one are the context's
  // transform_feedback_bindings, _active and _paused.
  std::vector<IndexedBufferBinding> bindings;
  bool active = false;
  bool paused = false;
};

// One active attribute, uniform or varying as getActive* reports it.
struct ActiveInfo {
  std::string name;
  int32_t size = 0;
  uint32_t type = 0;
};

// The element type of a typed array handed in by a page.
enum class TypedArrayKind : uint8_t {
  Int8 = 0, Uint8 = 1, Uint8Clamped = 2, Int16 = 3, Uint16 = 4, Int32 = 5, Uint32 = 6,
  Float32 = 7, Float64 = 8, BigInt64 = 9, BigUint64 = 10, Other = 11,
};
bool typed_array_suits(TypedArrayKind kind, uint32_t type);

// The pixels of a texture upload: nothing, a typed array's bytes (from the
// view's offset to its end), an offset into the bound unpack buffer,
// decoded image pixels (premultiplied 0xAARRGGBB, rows top to bottom), or
// image-bitmap pixels, which carry their own premultiplied flag.
struct TextureSource {
  enum class Kind : uint8_t { None = 0, TypedArray = 1, UnpackOffset = 2, Image = 3, Bitmap = 4 };
  Kind kind = Kind::None;
  TypedArrayKind array_kind = TypedArrayKind::Other;
  std::span<const uint8_t> bytes;
  int64_t offset = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint32_t> pixels;
  // Straight (not premultiplied) R, G, B, A bytes, rows top to bottom;
  // when not empty they stand for `pixels` (ImageData keeps colour under
  // zero alpha this way).
  std::span<const uint8_t> straight;
  bool premultiplied = false;
  // The page's unpack colour space is Display P3: the sRGB source colour
  // is converted into it.
  bool to_display_p3 = false;
};

// Bytes the driver reads for an upload under `store`; none for a negative
// size or an overflow.
std::optional<uint64_t> unpack_byte_size(int32_t w, int32_t h, int32_t d, uint32_t bpp,
                                         const PixelStore& store, bool three_d);
// Bytes a read writes under `store`; none for an unknown pair or overflow.
std::optional<uint64_t> pack_byte_size(int32_t w, int32_t h, uint32_t format, uint32_t type,
                                       const PixelStore& store);

struct TextureRecord;
struct LevelInfo;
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
  // The drawing buffer's RGBA bytes, rows bottom up; zeros when it cannot
  // be read.
  std::vector<uint8_t> read_drawing_buffer();
  // The same into `bytes` (width × height × 4 of them); false, leaving
  // them as they were, when it cannot be read.
  bool read_drawing_buffer_into(std::span<uint8_t> bytes);
  // The bytes as the canvas's picture: rows top down, premultiplied.
  image::Image readback_to_pixels(std::span<const uint8_t> bytes) const;
  // readback_to_pixels(read_drawing_buffer()), read into the picture's own
  // memory and turned into pixels there, without a second buffer.
  image::Image read_picture();
  void rebind_framebuffers();
  void resolve_multisample();
  // One row of bytes as pixels; `src` may be the bytes of `dst` itself.
  void row_to_pixels(const uint8_t* src, uint32_t* dst, uint32_t width) const;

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

  // Clears, buffer selection and blits. clear_buffer kinds: 0 fv, 1 iv,
  // 2 uiv, 3 fi (depth from the floats, stencil from the integers).
  void clear(uint32_t mask);
  void clear_buffer(uint32_t buffer, int32_t drawbuffer, uint32_t kind, std::span<const float> f,
                    std::span<const int32_t> i, std::span<const uint32_t> u);
  void draw_buffers(std::span<const uint32_t> buffers);
  void read_buffer(uint32_t source);
  void invalidate_framebuffer(uint32_t target, std::span<const uint32_t> attachments);
  void blit_framebuffer(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0,
                        int32_t dy0, int32_t dx1, int32_t dy1, uint32_t mask, uint32_t filter);

  // Buffers.
  uint32_t create_buffer();
  void delete_buffer(uint32_t id);
  bool is_buffer(uint32_t id);
  void bind_buffer(uint32_t target, uint32_t id);
  uint32_t bound_buffer(uint32_t target) const;
  // Without data the store is `size` zero bytes; a negative size (the
  // bindings pass -1 for a null source) is refused.
  void buffer_data(uint32_t target, std::optional<std::span<const uint8_t>> data, int64_t size,
                   uint32_t usage);
  void buffer_sub_data(uint32_t target, int64_t offset, std::span<const uint8_t> data);
  void copy_buffer_sub_data(uint32_t read_target, uint32_t write_target, int64_t read_offset,
                            int64_t write_offset, int64_t size);
  std::optional<std::vector<uint8_t>> get_buffer_sub_data(uint32_t target, int64_t offset,
                                                          int64_t length);
  // A negative size binds the whole buffer (bindBufferBase).
  void bind_buffer_range(uint32_t target, uint32_t index, uint32_t id, int64_t offset,
                         int64_t size);

  // Whether a record of the object (kinds as glDelete numbers them: 0
  // buffer, 3 texture, 5 renderbuffer) is still held, deleted or not.
  bool holds_object(uint32_t kind, uint32_t id) const;

  // Vertex arrays and attributes.
  uint32_t create_vertex_array();
  void delete_vertex_array(uint32_t id);
  bool is_vertex_array(uint32_t id);
  void bind_vertex_array(uint32_t id);
  void vertex_attrib_pointer(uint32_t index, int32_t size, uint32_t type, bool normalized,
                             int32_t stride, int64_t offset, bool integer);
  void enable_vertex_attrib_array(uint32_t index, bool enabled);
  void vertex_attrib_divisor(uint32_t index, uint32_t divisor);
  void vertex_attrib_4f(uint32_t index, float x, float y, float z, float w);
  void vertex_attrib_i4i(uint32_t index, int32_t x, int32_t y, int32_t z, int32_t w);
  void vertex_attrib_i4ui(uint32_t index, uint32_t x, uint32_t y, uint32_t z, uint32_t w);
  uint8_t current_attrib_kind(uint32_t index) const;

  // Draws.
  void draw_arrays(uint32_t mode, int32_t first, int32_t count, int32_t instance_count = 1,
                   bool instanced = false);
  void draw_elements(uint32_t mode, int32_t count, uint32_t type, int64_t offset,
                     int32_t instance_count = 1, bool instanced = false);
  void draw_range_elements(uint32_t mode, uint32_t start, uint32_t end, int32_t count,
                           uint32_t type, int64_t offset);
  bool validate_draw(uint64_t vertex_count, uint32_t instance_count);
  bool validate_draw_elements(int32_t count, uint32_t type, int64_t offset, int32_t instance_count);
  bool transform_feedback_buffers_ok() const;
  bool within_draw_budget(int32_t vertices, int32_t instances);

  // Framebuffers and renderbuffers.
  uint32_t create_framebuffer();
  void delete_framebuffer(uint32_t id);
  bool is_framebuffer(uint32_t id);
  void bind_framebuffer(uint32_t target, uint32_t id);
  uint32_t create_renderbuffer();
  void delete_renderbuffer(uint32_t id);
  bool is_renderbuffer(uint32_t id);
  void bind_renderbuffer(uint32_t target, uint32_t id);
  void renderbuffer_storage(uint32_t target, int32_t samples, uint32_t internal_format,
                            int32_t width, int32_t height);
  void framebuffer_texture_2d(uint32_t target, uint32_t attachment, uint32_t textarget,
                              uint32_t texture, int32_t level);
  void framebuffer_texture_layer(uint32_t target, uint32_t attachment, uint32_t texture,
                                 int32_t level, int32_t layer);
  void framebuffer_renderbuffer(uint32_t target, uint32_t attachment, uint32_t rb_target,
                                uint32_t renderbuffer);
  uint32_t check_framebuffer_status(uint32_t target);
  GlValue get_framebuffer_attachment_parameter(uint32_t target, uint32_t attachment,
                                               uint32_t pname);
  GlValue get_renderbuffer_parameter(uint32_t target, uint32_t pname);
  GlValue get_internalformat_parameter(uint32_t target, uint32_t internal_format,
                                       uint32_t pname);
  // Removes the object's attachments (renderbuffer or texture ones) from the
  // framebuffers bound for drawing and reading.
  void detach_from_bound_framebuffers(uint32_t id, bool renderbuffer);
  FramebufferRecord* find_framebuffer(uint32_t id);

  // WebGL 2 syncs, queries and transform feedback.
  uint32_t fence_sync(uint32_t condition, uint32_t flags);
  uint32_t client_wait_sync(uint32_t sync, uint32_t flags, double timeout);
  void wait_sync(uint32_t sync, uint32_t flags, double timeout);
  GlValue get_sync_parameter(uint32_t sync, uint32_t pname);
  void delete_sync(uint32_t sync);
  bool is_sync(uint32_t sync);
  uint32_t create_query();
  void delete_query(uint32_t query);
  bool is_query(uint32_t query);
  void begin_query(uint32_t target, uint32_t query);
  void end_query(uint32_t target);
  GlValue get_query(uint32_t target, uint32_t pname);
  GlValue get_query_parameter(uint32_t query, uint32_t pname);
  uint32_t create_transform_feedback();
  void delete_transform_feedback(uint32_t id);
  bool is_transform_feedback(uint32_t id);
  void bind_transform_feedback(uint32_t target, uint32_t id);
  void begin_transform_feedback(uint32_t mode);
  void end_transform_feedback();
  void set_transform_feedback_paused(bool paused);
  // Called once per presented frame: query results ended before it become
  // available.
  void advance_frame() { frame_counter++; }
  // The driver's graphics reset status through the first of its four entry
  // points that is present; 0 (no reset) without any.
  uint32_t graphics_reset_status();

  // getParameter.
  GlValue get_parameter(uint32_t pname);

  // Queries only the script natives ask.
  // The supported spelling of `name` (ASCII letters compared without case),
  // enabled from now on; none for an unsupported name.
  std::optional<const char*> enable_extension(std::string_view name);
  GlValue get_active_uniform_block_parameter(uint32_t program, int32_t index, uint32_t pname);
  GlValue get_buffer_parameter(uint32_t target, uint32_t pname);
  GlValue get_indexed_parameter(uint32_t target, uint32_t index);
  GlValue get_vertex_attrib(uint32_t index, uint32_t pname);
  int64_t get_vertex_attrib_offset(uint32_t index, uint32_t pname);
  // A new canvas size: the drawing buffer is reallocated (or cleared when
  // the size stays), OUT_OF_MEMORY when the budget refuses it.
  void resize(int32_t width, int32_t height);

  // Textures and samplers.
  uint32_t create_texture();
  void delete_texture(uint32_t id);
  bool is_texture(uint32_t id);
  void bind_texture(uint32_t target, uint32_t id);
  void active_texture(uint32_t texture);
  void tex_parameter(uint32_t target, uint32_t pname, int32_t i, float f, bool is_float);
  GlValue get_tex_parameter(uint32_t target, uint32_t pname);
  void generate_mipmap(uint32_t target);
  uint32_t create_sampler();
  void delete_sampler(uint32_t id);
  bool is_sampler(uint32_t id);
  void bind_sampler(uint32_t unit, uint32_t id);
  void sampler_parameter(uint32_t id, uint32_t pname, int32_t i, float f, bool is_float);
  GlValue get_sampler_parameter(uint32_t id, uint32_t pname);
  // 0 when accepted, else the error code to record.
  uint32_t check_parameter(uint32_t pname, int32_t i, float f, bool texture) const;

  // Texture images (depth 1 for the 2D forms). tex_image answers whether it
  // defined the level.
  bool tex_image(uint32_t target, int32_t level, uint32_t internal_format, int32_t width,
                 int32_t height, int32_t depth, int32_t border, uint32_t format, uint32_t type,
                 const TextureSource& source, bool three_d);
  void tex_sub_image(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z,
                     int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type,
                     const TextureSource& source, bool three_d);
  void tex_storage(uint32_t target, int32_t levels, uint32_t internal_format, int32_t width,
                   int32_t height, int32_t depth, bool three_d);
  void copy_tex_image_2d(uint32_t target, int32_t level, uint32_t internal_format, int32_t x,
                         int32_t y, int32_t width, int32_t height, int32_t border);
  bool check_copy_destination(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                              int32_t zoffset, int32_t width, int32_t height, bool three_d);
  void copy_tex_sub_image(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                          int32_t zoffset, int32_t x, int32_t y, int32_t width, int32_t height,
                          bool three_d);
  // INVALID_OPERATION (and false) when the read framebuffer's colour
  // buffer lacks a channel a copy into `internal_format` takes.
  bool copy_source_has_channels(uint32_t internal_format);
  // Whether generateMipmap may fill levels of a base level of this format:
  // colour-renderable and filterable, as enabled extensions make them.
  bool mipmap_format(uint32_t internal_format) const;
  void copy_through_readback(const LevelInfo& info, uint32_t target, int32_t level, int32_t dx, int32_t dy,
                             int32_t dz, int32_t x, int32_t y, int32_t w, int32_t h, bool three_d);

  // Reading pixels.
  // The image a framebuffer object reads from (its read buffer's
  // attachment); none when that buffer has nothing attached.
  struct ReadImage {
    uint32_t internal_format;
    int32_t width, height;
  };
  std::optional<ReadImage> read_attachment() const;
  std::optional<std::pair<int32_t, int32_t>> read_framebuffer_size() const;
  // The internal format of the read framebuffer's colour buffer; none
  // when it has none.
  std::optional<uint32_t> read_color_format() const;
  bool read_format_supported(uint32_t format, uint32_t type) const;
  void read_pixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                   uint32_t type, std::span<uint8_t> destination, TypedArrayKind kind);
  void read_pixels_to_buffer(int32_t x, int32_t y, int32_t width, int32_t height,
                             uint32_t format, uint32_t type, int64_t offset);

  // Shaders and programs.
  uint32_t create_shader(uint32_t type);
  void shader_source(uint32_t shader, std::string_view source);
  void compile_shader(uint32_t shader);
  void delete_shader(uint32_t shader);
  bool is_shader(uint32_t id);
  uint32_t create_program();
  void delete_program(uint32_t program);
  bool is_program(uint32_t id);
  // The records of a deleted program, and of its deleted shaders no other
  // program holds, once nothing keeps them alive.
  void release_program(uint32_t program);
  void release_shader(uint32_t shader);
  void attach_shader(uint32_t program, uint32_t shader);
  void detach_shader(uint32_t program, uint32_t shader);
  void link_program(uint32_t program);
  void use_program(uint32_t program);
  void validate_program(uint32_t program);
  // kind: 0 attribute, 1 uniform, 2 transform feedback varying.
  std::optional<ActiveInfo> get_active_info(uint32_t program, uint32_t index, uint32_t kind);
  std::optional<ActiveInfo> get_transform_feedback_varying(uint32_t program, uint32_t index);
  std::string read_info_log(uint32_t gl_name, bool shader);
  // The page-facing info logs and parameters of shaders and programs.
  std::optional<std::string> get_shader_info_log(uint32_t shader);
  std::optional<std::string> get_program_info_log(uint32_t program);
  GlValue get_shader_parameter(uint32_t shader, uint32_t pname);
  GlValue get_program_parameter(uint32_t program, uint32_t pname);
  std::optional<std::string> get_shader_source(uint32_t shader);
  std::optional<std::vector<uint32_t>> get_attached_shaders(uint32_t program);
  // (rangeMin, rangeMax, precision).
  std::optional<std::array<int32_t, 3>> get_shader_precision_format(uint32_t shader_type,
                                                                    uint32_t precision_type);

  // Uniforms and attribute locations.
  uint32_t get_uniform_location(uint32_t program, std::string_view name);
  int32_t get_attrib_location(uint32_t program, std::string_view name);
  void bind_attrib_location(uint32_t program, uint32_t index, std::string_view name);
  int32_t get_frag_data_location(uint32_t program, std::string_view name);
  void uniform_f(uint32_t location, int count, const float values[4]);
  void uniform_i(uint32_t location, int count, const int32_t values[4]);
  void uniform_ui(uint32_t location, int count, const uint32_t values[4]);
  void uniform_fv(uint32_t location, int components, std::span<const float> values);
  void uniform_iv(uint32_t location, int components, std::span<const int32_t> values);
  void uniform_uiv(uint32_t location, int components, std::span<const uint32_t> values);
  void uniform_matrix(uint32_t location, int columns, int rows, bool transpose,
                      std::span<const float> values);
  GlValue get_uniform(uint32_t program, uint32_t location);

  // Uniform blocks and transform feedback varyings.
  std::optional<uint32_t> check_uniform_block(uint32_t program, int32_t index);
  uint32_t get_uniform_block_index(uint32_t program, std::string_view name);
  std::optional<std::string> get_active_uniform_block_name(uint32_t program, int32_t index);
  void uniform_block_binding(uint32_t program, int32_t index, uint32_t binding);
  GlValue get_active_uniforms(uint32_t program, std::span<const uint32_t> indices, uint32_t pname);
  std::optional<std::vector<uint32_t>> get_uniform_indices(uint32_t program,
                                                           std::span<const std::string> names);
  void transform_feedback_varyings(uint32_t program, std::span<const std::string> names,
                                   uint32_t mode);

  bool has_extension_enabled(std::string_view name) const;

  // Fields, in the order of the context record.
  std::vector<uint32_t> pending_errors;
  std::vector<const char*> supported_extensions;
  std::vector<const char*> enabled_extensions;
  std::vector<IndexedBufferBinding> uniform_buffer_bindings;
  std::vector<IndexedBufferBinding> transform_feedback_bindings;
  std::vector<std::array<uint32_t, 4>> texture_units;
  std::vector<uint32_t> sampler_units;
  // How each attribute's current value was last set: 0 vertexAttrib*f,
  // 1 vertexAttribI4i, 2 vertexAttribI4ui (absent: never set, float).
  std::vector<uint8_t> current_attrib_kinds;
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
  std::map<uint32_t, SyncRecord> syncs;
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
  // The two hints: the core profile has no mipmap hint, so both are kept here.
  uint32_t generate_mipmap_hint = 0x1100;
  uint32_t derivative_hint = 0x1100;
  // Uniform location ids: a count of the context's own, so that asking for
  // locations does not use up object ids.
  uint32_t next_location_id = 1;
  bool webgl2 = false;
  bool lost = false;
  bool lost_reported = false;
  bool dirty = false;
  bool transform_feedback_active = false;
  bool transform_feedback_paused = false;
  bool unpack_flip_y = false;
  bool unpack_premultiply_alpha = false;
  // Stencil value and write masks, front and back: drivers answer them
  // through glGetIntegerv saturated at 2^31 - 1, so the backend keeps them.
  uint32_t stencil_value_mask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t stencil_write_mask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  // The driver compiles GLSL ES 3.00's packing functions through
  // GL_ARB_shading_language_packing.
  bool packing_extension = false;
  // The watchdog's stop word (watchdog.h): a word of a buffer bound as
  // shader storage block 0 and mapped for good, which the translated loops
  // read; none when the driver lacks shader storage or persistent mapping.
  uint32_t* stop_word = nullptr;
  uint32_t stop_buffer = 0;
  // Some shader compiled for this context loops, so its operations are watched.
  bool runs_loops = false;
  // The bounds of watchdog.h for this context (tests lower them).
  std::chrono::nanoseconds gpu_time_limit = kGpuTimeLimit;
  uint64_t draw_vertex_budget = kDrawVertexBudget;

 private:
  WebGlContext() = default;
  void read_limits();
  void establish_identity();
  void open_stop_word();
  void pixel_store_raw(uint32_t pname, int32_t value);
  bool valid_buffer_target(uint32_t target) const;
  GlBuffer* bound_buffer_record(uint32_t target);
  // Deleted objects that still hold storage: whether something holds
  // them, and the release of the record and GL object once nothing does.
  // Moves one holder's binding from one buffer to another (either 0).
  void rehold_buffer(uint32_t from, uint32_t to);
  void release_buffer(uint32_t id);
  void unbind_deleted_buffer(uint32_t id);
  void unbind_indexed(uint32_t target, std::vector<IndexedBufferBinding>& list, uint32_t id);
  // Counts an attachment point taking (or letting go of) its object.
  void hold_attachment(const Attachment& a, bool hold);
  void release_texture(uint32_t id);
  void release_renderbuffer(uint32_t id);
  void read_back_index_copy(uint32_t target, GlBuffer& buffer);
  std::optional<ActiveInfo> read_active_variable(uint32_t gl_program, uint32_t index,
                                                 uint32_t kind);
  std::optional<uint32_t> linked_program(uint32_t program);
  struct ResolvedLocation {
    int32_t gl_location;
    uint32_t type;
    int32_t size;
  };
  std::optional<ResolvedLocation> resolve_uniform_location(uint32_t id);
  template <class T>
  void uniform_vector(uint32_t location, int components, std::span<const T> values,
                      void (*const (&setters)[4])(GLint, GLsizei, const T*));
  std::vector<std::pair<int32_t, int32_t>> read_uniform_blocks(uint32_t gl_program);
  bool program_renames(const ProgramRecord& program) const;
  bool attributes_alias(const ProgramRecord& p, const ProgramInfo& info) const;
  bool texture_unit_ok(std::span<const int32_t> units) const;
  std::optional<std::pair<uint32_t, uint32_t>> bound_texture_for(uint32_t target, bool three_d);
  bool check_level_and_size(uint32_t base_target, int32_t level, int32_t width, int32_t height,
                            int32_t depth);
  void apply_swizzle(uint32_t id, uint32_t base_target,
                     const std::optional<std::array<uint32_t, 4>>& swizzle);
  struct PreparedPixels;
  PreparedPixels prepare_pixels(const TextureSource& source, int32_t w, int32_t h, int32_t d,
                                uint32_t format, uint32_t type, bool three_d,
                                bool own_zero_fill = false);
  template <class Upload>
  bool upload_with_tight_unpack(PreparedPixels& prepared, Upload&& upload);
  bool tex_image_level(uint32_t target, int32_t level, uint32_t internal_format, int32_t width,
                       int32_t height, int32_t depth, int32_t border, uint32_t format,
                       uint32_t type, const TextureSource& source, bool three_d, bool own_zero_fill);
  uint32_t texture_in_slot(size_t slot) const;
  std::optional<uint32_t> attachment_framebuffer(uint32_t target, uint32_t attachment);
  void set_attachment(uint32_t framebuffer, uint32_t point, std::optional<Attachment> attachment);
  void clear_renderbuffer(uint32_t id, uint32_t storage_format);
  uint32_t color_attachment_limit(uint32_t target) const;
  GlValue get_parameter_value(uint32_t pname);
  // Clears `mask` of a GL framebuffer to transparent black, depth 1 and
  // stencil 0 whatever the page's clear state, masks and scissor, and
  // leaves that state as it was; DRAW_FRAMEBUFFER stays bound to it.
  void clear_to_defaults(uint32_t framebuffer, uint32_t mask);
};

// Records a WebGL error with the location of the check.
#define WEBGL_ERROR(ctx, code) (ctx).record_error((code), __FILE__, __LINE__)

}  // namespace webgl
