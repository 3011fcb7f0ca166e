/*
 * Creates, identifies and tears down a WebGL context on top of an OpenGL 3.3 one, and keeps its
 * currency, error and memory accounts. create() builds the driver context, loads the entry points,
 * reads the limits, then sets up the state that depends on them. Afterwards make_current() guards
 * driver work: the shared library record holds the serial of the current context, and a failed
 * switch marks this one lost. Errors wait in pending_errors until get_error() hands them out one
 * at a time. Two size helpers at the end count bytes per pixel and per texel.
 */
#include "webgl/context.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/fatal.h"
#include "webgl/enums.h"
#include "webgl/records.h"

namespace webgl {
namespace {

constexpr EGLint kEglNone = 0x3038;
constexpr EGLint kMajor = 0x3098;
constexpr EGLint kMinor = 0x30FB;
constexpr EGLint kProfileMask = 0x30FD;
constexpr EGLint kCoreBit = 1;
constexpr EGLint kCompatibilityBit = 2;
constexpr EGLint kRobustAccess = 0x31B2;
constexpr EGLint kResetStrategy = 0x31BD;
constexpr EGLint kLoseContextOnReset = 0x31BF;

// Tries the strictest request first and falls back on failure: core profile with robust access and
// context loss on reset, then plain core, then compatibility. Returns null when all of them fail,
// or when the library has no create_context.
EGLContext create_gl_context(const WglLibrary& wgl) {
  if (!wgl.create_context) return nullptr;
  const EGLint robust[] = {kMajor, 3, kMinor, 3, kProfileMask, kCoreBit, kRobustAccess, 1,
                           kResetStrategy, kLoseContextOnReset, kEglNone};
  const EGLint core[] = {kMajor, 3, kMinor, 3, kProfileMask, kCoreBit, kEglNone};
  const EGLint compat[] = {kMajor, 3, kMinor, 3, kProfileMask, kCompatibilityBit, kEglNone};
  EGLContext ctx = nullptr;
  if (wgl.robustness) ctx = wgl.create_context(wgl.display, wgl.config, nullptr, robust);
  if (!ctx) ctx = wgl.create_context(wgl.display, wgl.config, nullptr, core);
  if (!ctx) ctx = wgl.create_context(wgl.display, wgl.config, nullptr, compat);
  return ctx;
}

struct MaskRule {
  std::vector<const char*> substrings;
  const char* vendor;
  const char* renderer;
};

// The first matching rule wins, so order matters: software renderers come first, ahead of any
// hardware name in the same string. Substrings must be lower case, because mask_renderer lowers
// its key. They match inside words too: a bare "ati" would hit "corporation", which the longer
// "ati technologies" avoids.
const std::vector<MaskRule>& mask_rules() {
  static const std::vector<MaskRule> rules = {
      {{"llvmpipe", "softpipe", "swiftshader", "software", "gdi generic", "basic render"},
       "Mesa", "Software renderer (Larkspan)"},
      {{"nvidia", "geforce", "quadro", "nouveau"}, "NVIDIA Corporation", "NVIDIA GPU (Larkspan)"},
      {{"amd", "radeon", "ati technologies"}, "AMD", "AMD GPU (Larkspan)"},
      {{"intel"}, "Intel", "Intel GPU (Larkspan)"},
      {{"apple"}, "Apple", "Apple GPU (Larkspan)"},
      {{"qualcomm", "adreno"}, "Qualcomm", "Adreno GPU (Larkspan)"},
      {{"arm", "mali"}, "ARM", "Mali GPU (Larkspan)"},
  };
  return rules;
}

int32_t clamp_i32(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

}  // namespace

namespace {
uint32_t& object_id_counter() {
  // One counter per thread, so contexts on the same thread draw from a single run of ids.
  thread_local uint32_t counter = 1;
  return counter;
}
}  // namespace

// Scripts hold ids as signed 32-bit numbers: after 2^31 - 1 the count
// starts again at 1, so an id is never 0 and never negative there.
uint32_t next_object_id() {
  uint32_t& counter = object_id_counter();
  uint32_t id = counter;
  counter = counter == UINT32_MAX ? 1 : counter + 1;
  return id;
}

void set_next_object_id(uint32_t next) { object_id_counter() = next == 0 ? 1 : next; }

bool debug_enabled() {
  static const bool on = [] {
    const char* v = std::getenv("LARKSPAN_WEBGL_DEBUG");
    return v != nullptr && std::strcmp(v, "0") != 0;
  }();
  return on;
}

// Reduces the driver's own strings to a coarse pair, so the exact model does not show in the
// result. Both strings go into one key because the telling word may be in either. The returned
// pointers are to string literals and stay valid.
std::pair<const char*, const char*> mask_renderer(std::string_view vendor,
                                                  std::string_view renderer) {
  std::string key;
  key.reserve(vendor.size() + renderer.size() + 1);
  for (char c : vendor) key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  key += ' ';
  for (char c : renderer) key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  for (const MaskRule& rule : mask_rules())
    for (const char* s : rule.substrings)
      if (key.find(s) != std::string::npos) return {rule.vendor, rule.renderer};
  return {"Larkspan", "GPU (Larkspan)"};
}

std::vector<const char*> supported_extension_list(bool webgl2, bool anisotropy) {
  std::vector<const char*> out = {"WEBGL_lose_context", "KHR_parallel_shader_compile",
                                  "WEBGL_debug_renderer_info", "WEBGL_debug_shaders"};
  if (anisotropy) out.push_back("EXT_texture_filter_anisotropic");
  out.push_back("OES_texture_float_linear");
  out.push_back("EXT_float_blend");
  if (webgl2) {
    out.insert(out.end(), {"EXT_color_buffer_float", "EXT_color_buffer_half_float"});
  } else {
    out.insert(out.end(),
               {"ANGLE_instanced_arrays", "EXT_blend_minmax", "EXT_frag_depth",
                "EXT_shader_texture_lod", "EXT_sRGB", "OES_element_index_uint",
                "OES_standard_derivatives", "OES_texture_float", "OES_texture_half_float",
                "OES_texture_half_float_linear", "OES_vertex_array_object", "WEBGL_depth_texture",
                "WEBGL_draw_buffers", "WEBGL_color_buffer_float", "EXT_color_buffer_half_float"});
  }
  return out;
}

base::Result<std::unique_ptr<WebGlContext>> WebGlContext::create(
    bool webgl2, uint32_t width, uint32_t height, const WebGlContextAttributes& attributes,
    MemoryBudget memory_budget, uint64_t memory_limit) {
  base::Rc<WglLibrary> wgl = sys::load_wgl();
  if (!wgl) return base::fail(sys::init_error());
  EGLContext gl_context = create_gl_context(*wgl);
  if (!gl_context) return base::fail("eglCreateContext failed (OpenGL 3.3 needed)");
  if (!wgl->make_current(gl_context)) {
    if (wgl->delete_context) wgl->delete_context(wgl->display, gl_context);
    wgl->current = 0;
    return base::fail("cannot make the new context current");
  }
  std::unique_ptr<WebGlContext> ctx(new WebGlContext());
  ctx->serial = wgl->next_serial++;
  wgl->current = ctx->serial;
  ctx->gl = GlFns::load(*wgl);
  std::string missing;
  const auto& required = required_entry_points();
  // Only absent entry points that are on the required list stop creation. The others stay null,
  // which is why many calls through gl are tested first.
  for (const std::string& name : ctx->gl.missing_entry_points()) {
    if (std::find(required.begin(), required.end(), name) == required.end()) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  if (!missing.empty()) {
    // The new object has no wgl yet, so its destructor returns at once and the driver context has
    // to be released by hand here.
    wgl->make_current(nullptr);
    wgl->current = 0;
    if (wgl->delete_context) wgl->delete_context(wgl->display, gl_context);
    return base::fail("missing GL entry points: " + missing);
  }
  ctx->gl_context = gl_context;
  // From here on the destructor owns the cleanup, so a later failure can simply return.
  ctx->wgl = wgl;
  ctx->webgl2 = webgl2;
  ctx->attributes = attributes;
  ctx->memory_budget = std::move(memory_budget);
  if (!ctx->memory_budget) ctx->memory_budget = MemoryBudget::make(0);
  ctx->memory_limit = memory_limit;

  ctx->gl.get_error();
  // Order matters: establish_identity() reads webgl2 and fills in the anisotropy limit, and the
  // arrays below are sized from the limits.
  ctx->read_limits();
  ctx->establish_identity();
  GlFns& gl = ctx->gl;
  // WebGL behaves as if these were on, while desktop GL starts with them off: filtering across
  // cube map faces, point size taken from the shader, sRGB encoding on write and, for WebGL 2,
  // restart at the highest index.
  gl.enable(gl::TEXTURE_CUBE_MAP_SEAMLESS);
  gl.enable(gl::PROGRAM_POINT_SIZE);
  gl.enable(gl::FRAMEBUFFER_SRGB);
  if (webgl2) gl.enable(gl::PRIMITIVE_RESTART_FIXED_INDEX);
  // Drops an error raised by the enables, since fixed-index restart is newer than the GL 3.3 asked
  // for. Left in place, it would surface in a script's getError.
  gl.get_error();

  // A core profile cannot draw with vertex array 0, so a real object is created and stored under
  // id 0 as the default one.
  GlVertexArray va;
  gl.gen_vertex_arrays(1, &va.gl_name);
  gl.bind_vertex_array(va.gl_name);
  va.attribs.resize(size_t(ctx->limits.max_vertex_attribs));
  va.bound_once = true;
  ctx->vertex_arrays.emplace(0, std::move(va));

  size_t units = size_t(ctx->limits.max_combined_texture_image_units);
  ctx->texture_units.assign(units, {0, 0, 0, 0});
  ctx->sampler_units.assign(units, 0);
  ctx->uniform_buffer_bindings.assign(size_t(ctx->limits.max_uniform_buffer_bindings), {});
  ctx->transform_feedback_bindings.assign(
      size_t(ctx->limits.max_transform_feedback_separate_attribs), {});

  double limit = std::min({double(ctx->limits.max_renderbuffer_size),
                           double(ctx->limits.max_viewport_dims[0]),
                           double(ctx->limits.max_viewport_dims[1]), 4096.0});
  double w = std::max<double>(width, 1), h = std::max<double>(height, 1);
  if (w > limit || h > limit) {
    // One factor for both sides keeps the shape: with a limit of 4096, 8192 x 2048 becomes 4096 x
    // 1024. The floor can reach 0 on very thin sizes, so each side is held at 1 or more: 100000 x
    // 1 ends as 4096 x 1.
    double s = std::min(limit / w, limit / h);
    w = std::max(std::floor(w * s), 1.0);
    h = std::max(std::floor(h * s), 1.0);
  }
  if (!ctx->allocate_drawing_buffer(int32_t(w), int32_t(h)))
    return base::fail("cannot allocate the drawing buffer");
  gl.viewport(0, 0, int32_t(w), int32_t(h));
  if (gl.scissor) gl.scissor(0, 0, int32_t(w), int32_t(h));
  return ctx;
}

void WebGlContext::read_limits() {
  // Some queries write several values, so the scratch array is larger than one int. It starts at
  // zero, so a missing or failing query yields 0, which the clamps below raise to their lower
  // bound.
  auto get = [&](uint32_t pname, int index = 0) {
    int32_t scratch[64] = {};
    if (gl.get_integerv) gl.get_integerv(pname, scratch);
    return scratch[index];
  };
  limits.max_viewport_dims[0] = clamp_i32(get(gl::MAX_VIEWPORT_DIMS, 0), 64, 32768);
  limits.max_viewport_dims[1] = clamp_i32(get(gl::MAX_VIEWPORT_DIMS, 1), 64, 32768);
  limits.max_texture_size = clamp_i32(get(gl::MAX_TEXTURE_SIZE), 64, 16384);
  limits.max_cube_map_texture_size = clamp_i32(get(gl::MAX_CUBE_MAP_TEXTURE_SIZE), 16, 16384);
  limits.max_3d_texture_size = clamp_i32(get(gl::MAX_3D_TEXTURE_SIZE), 16, 2048);
  limits.max_array_texture_layers = clamp_i32(get(gl::MAX_ARRAY_TEXTURE_LAYERS), 16, 2048);
  limits.max_renderbuffer_size = clamp_i32(get(gl::MAX_RENDERBUFFER_SIZE), 64, 16384);
  // Several limits become container sizes in create(). A lower bound of 0 or more keeps a negative
  // answer from turning into a huge size_t.
  limits.max_vertex_attribs = clamp_i32(get(gl::MAX_VERTEX_ATTRIBS), 8, 32);
  limits.max_combined_texture_image_units =
      clamp_i32(get(gl::MAX_COMBINED_TEXTURE_IMAGE_UNITS), 8, 64);
  limits.max_draw_buffers = clamp_i32(get(gl::MAX_DRAW_BUFFERS), 1, 8);
  limits.max_color_attachments = clamp_i32(get(gl::MAX_COLOR_ATTACHMENTS), 1, 8);
  limits.max_uniform_buffer_bindings = clamp_i32(get(gl::MAX_UNIFORM_BUFFER_BINDINGS), 0, 72);
  limits.max_transform_feedback_separate_attribs =
      clamp_i32(get(gl::MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS), 0, 16);
  limits.max_samples = clamp_i32(get(gl::MAX_SAMPLES), 0, 16);
  limits.uniform_buffer_offset_alignment =
      clamp_i32(get(gl::UNIFORM_BUFFER_OFFSET_ALIGNMENT), 1, 1024);
}

void WebGlContext::establish_identity() {
  std::vector<std::string> driver_ext;
  int32_t count[64] = {};
  if (gl.get_integerv) gl.get_integerv(gl::NUM_EXTENSIONS, count);
  // A core profile lists extensions one by one and refuses the single string. The other branch
  // serves drivers without the indexed query: it clears the error that the count may have raised,
  // then splits the string at white space.
  if (count[0] > 0 && gl.get_stringi) {
    int32_t n = std::min(count[0], 4096);
    for (int32_t i = 0; i < n; i++)
      driver_ext.push_back(sys::gl_string_i(gl.get_stringi, gl::EXTENSIONS, uint32_t(i)));
  } else {
    if (gl.get_error) gl.get_error();
    std::string all = sys::gl_string(gl.get_string, gl::EXTENSIONS);
    size_t pos = 0;
    while (pos < all.size()) {
      size_t start = all.find_first_not_of(" \t\n\r", pos);
      if (start == std::string::npos) break;
      size_t end = all.find_first_of(" \t\n\r", start);
      if (end == std::string::npos) end = all.size();
      driver_ext.push_back(all.substr(start, end - start));
      pos = end;
    }
  }
  auto has = [&](std::string_view name) {
    return std::find(driver_ext.begin(), driver_ext.end(), name) != driver_ext.end();
  };
  if (has("GL_EXT_texture_filter_anisotropic") || has("GL_ARB_texture_filter_anisotropic")) {
    float scratch[64] = {};
    if (gl.get_floatv) gl.get_floatv(gl::MAX_TEXTURE_MAX_ANISOTROPY_EXT, scratch);
    // With the extension present the value is at least 1, and 0 means it is absent. The last
    // statement of this method relies on that to decide whether to offer anisotropic filtering.
    limits.max_texture_max_anisotropy = std::clamp(scratch[0], 1.0f, 16.0f);
  } else {
    limits.max_texture_max_anisotropy = 0.0f;
  }
  packing_extension = has("GL_ARB_shading_language_packing");
  if (has("GL_ARB_shader_storage_buffer_object") && has("GL_ARB_buffer_storage")) open_stop_word();
  std::string renderer = sys::gl_string(gl.get_string, gl::RENDERER);
  viewport_index_extension = nullptr;
  if (renderer.find("llvmpipe") != std::string::npos && !driver_ext.empty()) {
    if (has("GL_ARB_shader_viewport_layer_array"))
      viewport_index_extension = "GL_ARB_shader_viewport_layer_array";
    else if (has("GL_AMD_vertex_shader_viewport_index"))
      viewport_index_extension = "GL_AMD_vertex_shader_viewport_index";
  }
  if (gl.get_error) gl.get_error();
  std::string vendor = sys::gl_string(gl.get_string, gl::VENDOR);
  auto [v, r] = mask_renderer(vendor, renderer);
  masked_vendor = v;
  masked_renderer = r;
  supported_extensions =
      supported_extension_list(webgl2, limits.max_texture_max_anisotropy >= 1.0f);
}

WebGlContext::~WebGlContext() {
  if (!wgl) return;
  bool current = wgl->current == serial;
  // Fences can only be deleted with their own context current. If the switch fails, the deletes
  // are skipped and the shared record is set to 0, so that no context is taken for current.
  if (!current) {
    current = wgl->make_current(gl_context);
    wgl->current = current ? serial : 0;
  }
  // Shader work still running for this context is of no use any more: its
  // loops end at once, so the driver does not wait for them below.
  if (stop_word) std::atomic_ref<uint32_t>(*stop_word).store(1, std::memory_order_release);
  if (current && gl.delete_sync)
    for (auto& [id, sync] : syncs) gl.delete_sync(sync.fence);
  syncs.clear();
  if (memory_budget) memory_budget.give_back(memory_charged);
  // EGL puts off destroying a context that is still current, so it is released first. Another
  // context then finds a serial other than its own and switches itself back in.
  if (wgl->current == serial) {
    wgl->make_current(nullptr);
    wgl->current = 0;
  }
  if (wgl->delete_context) wgl->delete_context(wgl->display, gl_context);
}

bool WebGlContext::make_current() {
  if (lost) return false;
  // Comparing serials saves a driver call when this context is already current. It holds only as
  // long as each switch also updates wgl->current.
  if (wgl->current == serial) return true;
  if (wgl->make_current(gl_context)) {
    wgl->current = serial;
    return true;
  }
  mark_lost(true);
  return false;
}

void WebGlContext::mark_lost(bool from_make_current) {
  lost = true;
  // Clearing this flag lets get_error() report the loss once. Errors still queued are dropped, as
  // the loss replaces them.
  lost_reported = false;
  pending_errors.clear();
  if (from_make_current) wgl->current = 0;
}

void WebGlContext::record_error(uint32_t code, const char* file, int line) {
  if (debug_enabled()) std::fprintf(stderr, "webgl: error 0x%04x at %s:%d\n", code, file, line);
  // The first error wins: a new one is dropped while another waits. check_driver_error() differs,
  // as it queues any code not already there.
  if (pending_errors.empty()) pending_errors.push_back(code);
}

void WebGlContext::synthesize_error(uint32_t code) {
  if (lost) return;
  record_error(code, __FILE__, __LINE__);
}

uint32_t WebGlContext::check_driver_error() {
  if (!gl.get_error) return 0;
  uint32_t code = gl.get_error();
  if (code == 0) return 0;
  if (debug_enabled()) std::fprintf(stderr, "webgl: driver error 0x%04x\n", code);
  if (code == gl::CONTEXT_LOST) {
    // Marking a lost context again would reset lost_reported and announce the same loss twice.
    if (!lost) mark_lost();
    return code;
  }
  if (std::find(pending_errors.begin(), pending_errors.end(), code) == pending_errors.end())
    pending_errors.push_back(code);
  return code;
}

uint32_t WebGlContext::get_error() {
  // Loss is answered first, once as CONTEXT_LOST_WEBGL and then as NO_ERROR. Next come the queued
  // errors, oldest first, and the driver is asked only when none are left.
  if (lost) {
    if (!lost_reported) {
      lost_reported = true;
      return gl::CONTEXT_LOST_WEBGL;
    }
    return gl::NO_ERROR;
  }
  if (!pending_errors.empty()) {
    uint32_t code = pending_errors.front();
    pending_errors.erase(pending_errors.begin());
    return code;
  }
  if (!make_current()) {
    lost_reported = true;
    return gl::CONTEXT_LOST_WEBGL;
  }
  if (!gl.get_error) return gl::NO_ERROR;
  uint32_t code = gl.get_error();
  if (code == 0) return gl::NO_ERROR;
  if (code == gl::CONTEXT_LOST) {
    mark_lost();
    // Must follow mark_lost(), which resets the flag. This call already reports the loss, so the
    // next one returns NO_ERROR.
    lost_reported = true;
    return gl::CONTEXT_LOST_WEBGL;
  }
  if (debug_enabled()) std::fprintf(stderr, "webgl: driver error 0x%04x (getError)\n", code);
  return code;
}

uint32_t WebGlContext::graphics_reset_status() {
  for (auto f : {gl.get_graphics_reset_status, gl.get_graphics_reset_status_khr,
                 gl.get_graphics_reset_status_ext, gl.get_graphics_reset_status_arb})
    if (f) return f();
  return 0;
}

// On false the error is already recorded, or the context is lost, so a caller just returns.
bool WebGlContext::require_webgl2() {
  if (!make_current()) return false;
  if (webgl2) return true;
  WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  return false;
}

bool WebGlContext::charge_memory(uint64_t old_bytes, uint64_t new_bytes) {
  // Swaps a resource's old size for its new one in a single step. If the budget refuses,
  // memory_charged keeps its value, so the caller must not go ahead with the allocation.
  if (!memory_budget.exchange(old_bytes, new_bytes, memory_limit)) {
    WEBGL_ERROR(*this, gl::OUT_OF_MEMORY);
    return false;
  }
  // Keeps this context's own share, which the destructor gives back. With 100 charged, 30 old and
  // 50 new it becomes 70 + 50 = 120. The subtraction stops at 0 and the sum at UINT64_MAX instead
  // of wrapping.
  uint64_t mine = memory_charged > old_bytes ? memory_charged - old_bytes : 0;
  memory_charged = mine + new_bytes < mine ? UINT64_MAX : mine + new_bytes;
  return true;
}

bool WebGlContext::has_extension_enabled(std::string_view name) const {
  for (const char* e : enabled_extensions)
    if (name == e) return true;
  return false;
}

// Plain types multiply the component count by their size, so RGBA with FLOAT is 4 * 4 = 16. Packed
// types hold a whole pixel and ignore the count, so RGB with UNSIGNED_SHORT_5_6_5 is 2. An unknown
// format or type gives nullopt.
std::optional<uint32_t> bytes_per_pixel(uint32_t format, uint32_t type) {
  uint32_t components = 0;
  switch (format) {
    case gl::STENCIL_INDEX: case gl::DEPTH_COMPONENT: case gl::RED: case gl::ALPHA:
    case gl::LUMINANCE: case gl::RED_INTEGER: components = 1; break;
    case gl::RG: case gl::RG_INTEGER: case gl::LUMINANCE_ALPHA: case gl::DEPTH_STENCIL:
      components = 2; break;
    case gl::RGB: case gl::SRGB_EXT: case gl::RGB_INTEGER: components = 3; break;
    case gl::RGBA: case gl::SRGB_ALPHA_EXT: case gl::RGBA_INTEGER: components = 4; break;
    default: return std::nullopt;
  }
  switch (type) {
    case gl::BYTE: case gl::UNSIGNED_BYTE: return components;
    case gl::SHORT: case gl::UNSIGNED_SHORT: case gl::HALF_FLOAT: case gl::HALF_FLOAT_OES:
      return components * 2;
    case gl::INT: case gl::UNSIGNED_INT: case gl::FLOAT:
      if (format == gl::DEPTH_STENCIL) return std::nullopt;
      return components * 4;
    case gl::UNSIGNED_SHORT_4_4_4_4: case gl::UNSIGNED_SHORT_5_5_5_1: case gl::UNSIGNED_SHORT_5_6_5:
      return 2;
    case gl::UNSIGNED_INT_2_10_10_10_REV: case gl::UNSIGNED_INT_24_8:
    case gl::UNSIGNED_INT_10F_11F_11F_REV: case gl::UNSIGNED_INT_5_9_9_9_REV: return 4;
    case gl::FLOAT_32_UNSIGNED_INT_24_8_REV: return 8;
    default: return std::nullopt;
  }
}

// Estimates storage for a stored texel, not for uploaded data. Sized three-component colour
// formats of 8, 16 or 32 bits a channel count as if they had four: RGB8 is 4, RGB16F is 8 and
// RGB32F is 16.
uint32_t bytes_per_texel(uint32_t internal_format, uint32_t format, uint32_t type) {
  switch (internal_format) {
    // ALPHA, LUMINANCE, R8, R8I, R8UI, R8_SNORM, STENCIL_INDEX8
    case 0x1906: case 0x1909: case 0x8229: case 0x8231: case 0x8232: case 0x8F94: case 0x8D48:
      return 1;
    // LUMINANCE_ALPHA, DEPTH_COMPONENT16, RG8, R16F, R16I, R16UI, RG8I, RG8UI, RGB565,
    // RG8_SNORM, RGBA4, RGB5_A1
    case 0x190A: case 0x81A5: case 0x822B: case 0x822D: case 0x8233: case 0x8234: case 0x8237:
    case 0x8238: case 0x8D62: case 0x8F95: case 0x8056: case 0x8057:
      return 2;
    // RGB8, RGBA8, RGB10_A2, SRGB8, SRGB8_ALPHA8, R11F_G11F_B10F, RGB9_E5, DEPTH_COMPONENT24,
    // DEPTH_COMPONENT32F, DEPTH24_STENCIL8, R32F, RG16F, R32I, R32UI, RG16I, RG16UI, RGB8I,
    // RGB8UI, RGBA8I, RGBA8UI, RGB8_SNORM, RGBA8_SNORM, RGB10_A2UI
    case 0x8051: case 0x8058: case 0x8059: case 0x8C41: case 0x8C43: case 0x8C3A: case 0x8C3D:
    case 0x81A6: case 0x8CAC: case 0x88F0: case 0x822E: case 0x822F: case 0x8235: case 0x8236:
    case 0x8239: case 0x823A: case 0x8D8F: case 0x8D7D: case 0x8D8E: case 0x8D7C: case 0x8F96:
    case 0x8F97: case 0x906F:
      return 4;
    // RG32F, RG32I, RG32UI, RGB16F, RGBA16F, RGB16I, RGB16UI, RGBA16I, RGBA16UI,
    // DEPTH32F_STENCIL8
    case 0x8230: case 0x823B: case 0x823C: case 0x881B: case 0x881A: case 0x8D89: case 0x8D77:
    case 0x8D88: case 0x8D76: case 0x8CAD:
      return 8;
    // RGB32F, RGBA32F, RGB32I, RGB32UI, RGBA32I, RGBA32UI
    case 0x8815: case 0x8814: case 0x8D83: case 0x8D71: case 0x8D82: case 0x8D70:
      return 16;
    // Formats not listed above are sized from the upload format and type: unsized RGB with
    // UNSIGNED_BYTE gives 3. An unknown pair counts as 4, and the result is never 0.
    default: {
      auto b = bytes_per_pixel(format, type);
      if (!b) return 4;
      return *b == 0 ? 1 : *b;
    }
  }
}

}  // namespace webgl
