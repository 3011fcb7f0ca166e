// The WebGL and image natives of the table N. Each converts its arguments
// (webgl_frame.h), finds its context in the realm's registry and calls one
// backend operation; a context id that names no live context is not an
// error, the native then answers its neutral result.
#include "js/natives_webgl.h"

#include <cmath>
#include <string_view>

#include "js/exec.h"
#include "js/natives_canvas.h"
#include "js/png_file.h"
#include "js/webgl_frame.h"
#include "js/webgl_registry.h"
#include "js/webgl_values.h"

namespace js {
namespace {

using namespace webgl_natives;

struct GlConstant {
  const char* name;
  uint32_t value;
};
#include "js/webgl_constants.inc"

JSValue n_gl_constants(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t version = 0;
  if (!f.need(1) || !f.u32(0, version)) return JS_EXCEPTION;
  Value table(ctx, JS_NewObject(ctx));
  if (table.is_exception()) return JS_EXCEPTION;
  auto fill = [&](const auto& rows) {
    for (const GlConstant& c : rows) {
      if (JS_SetPropertyStr(ctx, table.get(), c.name, JS_NewUint32(ctx, c.value)) < 0) return false;
    }
    return true;
  };
  if (!(version == 2 ? fill(kWebGlConstants2) : fill(kWebGlConstants1))) return JS_EXCEPTION;
  return table.release();
}

// ---- contexts ----

JSValue n_gl_create_context(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  int32_t canvas = 0, width = 0, height = 0;
  uint32_t version = 0;
  std::vector<bool> given;
  if (!f.need(5) || !f.strict_i32(0, canvas) || !f.u32(1, version) || !f.i32(2, width) || !f.i32(3, height) ||
      !f.bools(4, given)) {
    return JS_EXCEPTION;
  }
  WebGlRegistry& registry = webgl_registry(realm);
  size_t nodes = 0;
  std::optional<uint32_t> evicted;
  if (realm.document) {
    auto document = realm.document->borrow();
    nodes = document->nodes.size();
    evicted = evict_for_new_context(registry, &*document);
  } else {
    evicted = evict_for_new_context(registry, nullptr);
  }
  if (evicted) realm.log(2, "WARNING: Too many active WebGL contexts. Oldest context will be lost.");
  if (!::webgl::sys::gl_available()) {
    if (!std::exchange(registry.unavailable_logged, true)) {
      realm.log(2, "WebGL is not available: " + ::webgl::sys::init_error());
    }
    return JS_NewInt32(ctx, 0);
  }
  ::webgl::WebGlContextAttributes a;
  bool* fields[] = {&a.alpha, &a.depth, &a.stencil, &a.antialias, &a.premultiplied_alpha,
                    &a.preserve_drawing_buffer, &a.fail_if_major_performance_caveat, &a.desynchronized};
  for (size_t i = 0; i < std::size(fields) && i < given.size(); ++i) *fields[i] = given[i];
  auto made = ::webgl::WebGlContext::create(version == 2, static_cast<uint32_t>(std::max(width, 0)),
                                            static_cast<uint32_t>(std::max(height, 0)), a, registry.memory_budget,
                                            registry.memory_limit);
  if (!made) {
    realm.log(2, "WebGL context creation failed: " + made.error());
    return JS_NewInt32(ctx, 0);
  }
  uint32_t id = realm.new_object_id();
  WebGlRegistryEntry entry;
  entry.context = std::move(*made);
  if (canvas >= 0 && static_cast<size_t>(canvas) < nodes) entry.canvas = static_cast<dom::NodeId>(canvas);
  registry.contexts[id] = std::move(entry);
  return id_value(ctx, id);
}

JSValue n_gl_resize(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  int32_t width = 0, height = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.i32(1, width) || !f.i32(2, height)) return JS_EXCEPTION;
  if (auto* c = find_context(realm, id)) c->resize(width, height);
  return JS_UNDEFINED;
}

JSValue n_gl_db_size(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, which = 0;
  if (!f.need(2) || !f.u32(0, id) || !f.u32(1, which)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c) return JS_NewInt32(ctx, 0);
  return id_value(ctx, which == 0 ? c->drawing_buffer.width : c->drawing_buffer.height);
}

JSValue n_gl_attrs(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  if (!f.need(1) || !f.u32(0, id)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c) return JS_NewArray(ctx);
  const ::webgl::WebGlContextAttributes& a = c->attributes;
  return webgl::bools_to_array(ctx, {a.alpha, a.depth, a.stencil, c->drawing_buffer.samples > 0,
                                     a.premultiplied_alpha, a.preserve_drawing_buffer,
                                     a.fail_if_major_performance_caveat, a.desynchronized});
}

// glFree and glLose: the context leaves the registry and is destroyed.
JSValue n_gl_free(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  if (!f.need(1) || !f.u32(0, id)) return JS_EXCEPTION;
  if (realm.webgl) realm.webgl->contexts.erase(id);
  return JS_UNDEFINED;
}

JSValue n_gl_take_evicted(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  if (!realm.webgl) return JS_NewArray(ctx);
  return u32_list_to_array(ctx, std::exchange(realm.webgl->evicted, {}));
}

// ---- snapshots and images ----

JSValue n_gl_snapshot(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  if (!f.need(1) || !f.u32(0, id)) return JS_EXCEPTION;
  if (!realm.webgl) return JS_NewInt32(ctx, -1);
  std::optional<image::Image> pixels = read_context_pixels(*realm.webgl, id);
  if (!pixels) return JS_NewInt32(ctx, -1);
  uint32_t image = realm.new_object_id();
  realm.images[image] = std::make_shared<const image::Image>(std::move(*pixels));
  return id_value(ctx, image);
}

JSValue n_gl_png_url(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  if (!f.need(1) || !f.u32(0, id)) return JS_EXCEPTION;
  std::optional<image::Image> pixels = realm.webgl ? read_context_pixels(*realm.webgl, id) : std::nullopt;
  if (!pixels || pixels->width == 0 || pixels->height == 0) return new_string(ctx, "data:,");
  return new_string(ctx, png_data_url(*pixels));
}

// Decodes the bytes of an image the page fetched itself. With a URL, the
// picture is filed under it: the page read the bytes, so the server shared
// them, and they stay readable when the element asked for CORS (third
// argument); otherwise another origin's picture taints a canvas.
JSValue n_img_decode(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  std::string url, bytes;
  if (!f.need(2) || !f.string(0, url) || !f.uint8_array(1, bytes)) return JS_EXCEPTION;
  bool cors = argc > 2 && JS_ToBool(ctx, argv[2]) > 0;
  auto img = image::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!img || img->width == 0 || img->height == 0) return JS_NewInt32(ctx, -1);
  auto picture = std::make_shared<const image::Image>(std::move(*img));
  if (!url.empty()) return id_value(ctx, file_url_image(realm, url, std::move(picture), cors, true));
  uint32_t id = realm.new_object_id();
  realm.images[id] = std::move(picture);
  return id_value(ctx, id);
}

JSValue n_img_flip(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t image = 0;
  if (!f.need(1) || !f.u32(0, image)) return JS_EXCEPTION;
  auto it = realm.images.find(image);
  if (it == realm.images.end()) return JS_NewInt32(ctx, -1);
  std::shared_ptr<const image::Image> source = it->second;
  size_t row = source->width ? source->width : 1;
  size_t rows = source->pixels.size() / row;
  image::Image flipped;
  flipped.width = source->width;
  flipped.height = source->height;
  flipped.pixels.reserve(rows * row);
  for (size_t r = rows; r-- > 0;) {
    auto start = source->pixels.begin() + static_cast<ptrdiff_t>(r * row);
    flipped.pixels.insert(flipped.pixels.end(), start, start + static_cast<ptrdiff_t>(row));
  }
  uint32_t id = realm.new_object_id();
  realm.images[id] = std::make_shared<const image::Image>(std::move(flipped));
  // A flipped picture of another origin is as unreadable as the picture.
  if (realm.tainted_images.contains(image)) realm.tainted_images.insert(id);
  return id_value(ctx, id);
}

// ---- errors, extensions and parameters ----

JSValue n_gl_err(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, code = 0;
  if (!f.need(2) || !f.u32(0, id) || !f.u32(1, code)) return JS_EXCEPTION;
  if (auto* c = find_context(realm, id)) c->synthesize_error(code);
  return JS_UNDEFINED;
}

JSValue n_gl_get_error(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  if (!f.need(1) || !f.u32(0, id)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  return id_value(ctx, c ? c->get_error() : 0);
}

JSValue n_gl_enable_ext(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  std::string name;
  if (!f.need(2) || !f.u32(0, id) || !f.string(1, name)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  std::optional<const char*> canonical = c ? c->enable_extension(name) : std::nullopt;
  return canonical ? new_string(ctx, *canonical) : JS_UNDEFINED;
}

JSValue n_gl_extensions(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  if (!f.need(1) || !f.u32(0, id)) return JS_EXCEPTION;
  Value list(ctx, JS_NewArray(ctx));
  if (list.is_exception()) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c || c->is_lost()) return list.release();
  for (uint32_t i = 0; i < c->supported_extensions.size(); ++i) {
    if (JS_SetPropertyUint32(ctx, list.get(), i, new_string(ctx, c->supported_extensions[i])) < 0) {
      return JS_EXCEPTION;
    }
  }
  return list.release();
}

// ---- render state ----

// glS operands: integer operands keep the low 32 bits of the truncated
// number; flags are true unless 0.
struct Operand {
  std::optional<double> v;
  uint32_t u() const { return v ? wrapping(*v) : 0; }
  int32_t i() const { return static_cast<int32_t>(u()); }
  bool flag() const { return v && *v != 0; }
};

void set_state(::webgl::WebGlContext& c, uint32_t op, const Operand (&o)[5]) {
  switch (op) {
    case 2: c.blend_equation_separate(o[0].u(), o[1].u()); break;
    case 3: c.blend_func_separate(o[0].u(), o[1].u(), o[2].u(), o[3].u()); break;
    case 4: c.clear_stencil(o[0].i()); break;
    case 5: c.color_mask(o[0].flag(), o[1].flag(), o[2].flag(), o[3].flag()); break;
    case 6: c.cull_face(o[0].u()); break;
    case 7: c.depth_func(o[0].u()); break;
    case 8: c.depth_mask(o[0].flag()); break;
    case 9: c.disable(o[0].u()); break;
    case 10: c.enable(o[0].u()); break;
    case 11: c.front_face(o[0].u()); break;
    case 12: c.hint(o[0].u(), o[1].u()); break;
    case 13: c.pixel_storei(o[0].u(), o[1].i()); break;
    case 14: c.scissor(o[0].i(), o[1].i(), o[2].i(), o[3].i()); break;
    case 15: c.stencil_func_separate(o[0].u(), o[1].u(), o[2].i(), o[3].u()); break;
    case 16: c.stencil_mask_separate(o[0].u(), o[1].u()); break;
    case 17: c.stencil_op_separate(o[0].u(), o[1].u(), o[2].u(), o[3].u()); break;
    case 18: c.viewport(o[0].i(), o[1].i(), o[2].i(), o[3].i()); break;
    case 19: c.flush(); break;
    case 20: c.finish(); break;
    case 21: c.clear(o[0].u()); break;
    default: break;
  }
}

JSValue n_gl_s(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0;
  Operand o[5];
  if (!f.need(2) || !f.u32(0, id) || !f.u32(1, op)) return JS_EXCEPTION;
  for (int k = 0; k < 5; ++k) {
    if (!f.opt_f64(2 + k, o[k].v)) return JS_EXCEPTION;
  }
  if (auto* c = find_context(realm, id)) set_state(*c, op, o);
  return JS_UNDEFINED;
}

JSValue n_gl_f4(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0;
  double v[4] = {};
  if (!f.need(6) || !f.u32(0, id) || !f.u32(1, op)) return JS_EXCEPTION;
  for (int k = 0; k < 4; ++k) {
    if (!f.f64(2 + k, v[k])) return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  float a = to_f32(v[0]), b = to_f32(v[1]), x = to_f32(v[2]), y = to_f32(v[3]);
  switch (op) {
    case 0: c->blend_color(a, b, x, y); break;
    case 1: c->clear_color(a, b, x, y); break;
    case 2: c->clear_depth(a); break;
    case 3: c->depth_range(a, b); break;
    case 4: c->line_width(a); break;
    case 5: c->polygon_offset(a, b); break;
    case 6: c->sample_coverage(a, b != 0 || std::isnan(b)); break;
    default: break;
  }
  return JS_UNDEFINED;
}

JSValue n_gl_is_enabled(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, cap = 0;
  if (!f.need(2) || !f.u32(0, id) || !f.enumeration(1, cap)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  return JS_NewBool(ctx, c && c->is_enabled(cap));
}

// The natives whose backend operations are still to come: after the
// frame's checks of their arguments they answer what a context id that
// names no context answers.
enum class Neutral : uint8_t { Undefined, Zero, Null, False };

template <Neutral N, int Required, const char* Kinds>
JSValue n_pending(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  if (!f.need(Required) || !f.check(Kinds)) return JS_EXCEPTION;
  switch (N) {
    case Neutral::Zero: return JS_NewInt32(ctx, 0);
    case Neutral::Null: return JS_NULL;
    case Neutral::False: return JS_FALSE;
    default: return JS_UNDEFINED;
  }
}

struct GlNative {
  const char* name;
  int length;
  JSCFunction* entry;
};
#define GL(name, length, body) GlNative{name, length, &native_entry<body>}
#define GL_PENDING(name, length, neutral, kinds) \
  GlNative{name, length, &native_entry<n_pending<Neutral::neutral, length, kinds>>}

// The argument kinds of the natives still to come (Frame::check).
constexpr char kGlGetParameterKinds[] = "ui";
constexpr char kGlCreateKinds[] = "uu";
constexpr char kGlCreateShaderKinds[] = "ui";
constexpr char kGlDeleteKinds[] = "uuu";
constexpr char kGlIsKinds[] = "uuu";
constexpr char kGlBindKinds[] = "uuiu";
constexpr char kGlBufferDataKinds[] = "uiaffi";
constexpr char kGlBufferSubDataKinds[] = "uifAff";
constexpr char kGlBufferParamKinds[] = "uii";
constexpr char kGlCopyBufferKinds[] = "uiifff";
constexpr char kGlGetBufferSubDataKinds[] = "uifAff";
constexpr char kGlBindRangeKinds[] = "uiiuff";
constexpr char kGlIndexedKinds[] = "uii";
constexpr char kGlAttribEnableKinds[] = "uib";
constexpr char kGlAttribPointerKinds[] = "uiiiuif";
constexpr char kGlAttrib4Kinds[] = "uuiffff";
constexpr char kGlVertexAttribKinds[] = "uii";
constexpr char kGlAttribOffsetKinds[] = "uii";
constexpr char kGlDrawArraysKinds[] = "uiiiib";
constexpr char kGlDrawElementsKinds[] = "uiiifib";
constexpr char kGlDrawRangeKinds[] = "uiiiiif";
constexpr char kGlShaderSourceKinds[] = "uuS";
constexpr char kGlShaderStrKinds[] = "uuu";
constexpr char kGlProgKinds[] = "uuuu";
constexpr char kGlShaderParamKinds[] = "uui";
constexpr char kGlProgramParamKinds[] = "uui";
constexpr char kGlPrecisionKinds[] = "uii";
constexpr char kGlAttachedKinds[] = "uu";
constexpr char kGlNamedKinds[] = "uuuSi";
constexpr char kGlActiveKinds[] = "uuui";
constexpr char kGlGetUniformKinds[] = "uuu";
constexpr char kGlUniformKinds[] = "uuuffff";
constexpr char kGlUniformvKinds[] = "uuuuAff";
constexpr char kGlUniformMatKinds[] = "uuubAff";
constexpr char kGlBlockNameKinds[] = "uui";
constexpr char kGlBlockParamKinds[] = "uuii";
constexpr char kGlBlockBindingKinds[] = "uuii";
constexpr char kGlUniformIndicesKinds[] = "uuT";
constexpr char kGlActiveUniformsKinds[] = "uuUi";
constexpr char kGlTfVaryingsKinds[] = "uuTi";
constexpr char kGlTexParamKinds[] = "uiifb";
constexpr char kGlGetTexParamKinds[] = "uii";
constexpr char kGlTexStorageKinds[] = "uiiiFb";
constexpr char kGlCopyTexKinds[] = "uF";
constexpr char kGlTexKinds[] = "uuFuaff";
constexpr char kGlFbAttachKinds[] = "uuiiiuF";
constexpr char kGlCheckFbKinds[] = "ui";
constexpr char kGlFbParamKinds[] = "uuiii";
constexpr char kGlReadPixelsKinds[] = "uFaff";
constexpr char kGlBlitKinds[] = "uF";
constexpr char kGlInvalidateKinds[] = "uiU";
constexpr char kGlDrawBuffersKinds[] = "uU";
constexpr char kGlClearBufferKinds[] = "uuiiF";
constexpr char kGlQueryKinds[] = "uuiu";
constexpr char kGlQueryGetKinds[] = "uuii";
constexpr char kGlSamplerParamKinds[] = "uuifb";
constexpr char kGlFenceKinds[] = "uii";
constexpr char kGlWaitSyncKinds[] = "uuuif";

// In the order the module's table lists them.
const GlNative kNatives[] = {
    GL("glConstants", 1, n_gl_constants),
    GL("glCreateContext", 5, n_gl_create_context),
    GL("imgDecode", 2, n_img_decode),
    GL("imgFlip", 1, n_img_flip),
    GL("glFree", 1, n_gl_free),
    GL("glResize", 3, n_gl_resize),
    GL("glSnapshot", 1, n_gl_snapshot),
    GL("glPngUrl", 1, n_gl_png_url),
    GL("glDbSize", 2, n_gl_db_size),
    GL("glAttrs", 1, n_gl_attrs),
    GL("glExtensions", 1, n_gl_extensions),
    GL("glEnableExt", 2, n_gl_enable_ext),
    GL("glGetError", 1, n_gl_get_error),
    GL("glErr", 2, n_gl_err),
    GL("glLose", 1, n_gl_free),
    GL("glTakeEvicted", 0, n_gl_take_evicted),
    GL_PENDING("glGetParameter", 2, Null, kGlGetParameterKinds),
    GL("glS", 2, n_gl_s),
    GL("glF4", 6, n_gl_f4),
    GL("glIsEnabled", 2, n_gl_is_enabled),
    GL_PENDING("glCreate", 2, Zero, kGlCreateKinds),
    GL_PENDING("glCreateShader", 2, Zero, kGlCreateShaderKinds),
    GL_PENDING("glDelete", 3, Undefined, kGlDeleteKinds),
    GL_PENDING("glIs", 3, False, kGlIsKinds),
    GL_PENDING("glBind", 4, Undefined, kGlBindKinds),
    GL_PENDING("glBufferData", 6, Undefined, kGlBufferDataKinds),
    GL_PENDING("glBufferSubData", 6, Undefined, kGlBufferSubDataKinds),
    GL_PENDING("glBufferParam", 3, Null, kGlBufferParamKinds),
    GL_PENDING("glCopyBuffer", 6, Undefined, kGlCopyBufferKinds),
    GL_PENDING("glGetBufferSubData", 6, Undefined, kGlGetBufferSubDataKinds),
    GL_PENDING("glBindRange", 6, Undefined, kGlBindRangeKinds),
    GL_PENDING("glIndexed", 3, Null, kGlIndexedKinds),
    GL_PENDING("glAttribEnable", 3, Undefined, kGlAttribEnableKinds),
    GL_PENDING("glAttribPointer", 7, Undefined, kGlAttribPointerKinds),
    GL_PENDING("glAttrib4", 7, Undefined, kGlAttrib4Kinds),
    GL_PENDING("glVertexAttrib", 3, Null, kGlVertexAttribKinds),
    GL_PENDING("glAttribOffset", 3, Zero, kGlAttribOffsetKinds),
    GL_PENDING("glDrawArrays", 6, Undefined, kGlDrawArraysKinds),
    GL_PENDING("glDrawElements", 7, Undefined, kGlDrawElementsKinds),
    GL_PENDING("glDrawRange", 7, Undefined, kGlDrawRangeKinds),
    GL_PENDING("glShaderSource", 3, Undefined, kGlShaderSourceKinds),
    GL_PENDING("glShaderStr", 3, Undefined, kGlShaderStrKinds),
    GL_PENDING("glProg", 4, Undefined, kGlProgKinds),
    GL_PENDING("glShaderParam", 3, Null, kGlShaderParamKinds),
    GL_PENDING("glProgramParam", 3, Null, kGlProgramParamKinds),
    GL_PENDING("glPrecision", 3, Undefined, kGlPrecisionKinds),
    GL_PENDING("glAttached", 2, Undefined, kGlAttachedKinds),
    GL_PENDING("glNamed", 5, Zero, kGlNamedKinds),
    GL_PENDING("glActive", 4, Null, kGlActiveKinds),
    GL_PENDING("glGetUniform", 3, Null, kGlGetUniformKinds),
    GL_PENDING("glUniform", 7, Undefined, kGlUniformKinds),
    GL_PENDING("glUniformv", 7, Undefined, kGlUniformvKinds),
    GL_PENDING("glUniformMat", 7, Undefined, kGlUniformMatKinds),
    GL_PENDING("glBlockName", 3, Undefined, kGlBlockNameKinds),
    GL_PENDING("glBlockParam", 4, Null, kGlBlockParamKinds),
    GL_PENDING("glBlockBinding", 4, Undefined, kGlBlockBindingKinds),
    GL_PENDING("glUniformIndices", 3, Undefined, kGlUniformIndicesKinds),
    GL_PENDING("glActiveUniforms", 4, Null, kGlActiveUniformsKinds),
    GL_PENDING("glTfVaryings", 4, Undefined, kGlTfVaryingsKinds),
    GL_PENDING("glTexParam", 5, Undefined, kGlTexParamKinds),
    GL_PENDING("glGetTexParam", 3, Null, kGlGetTexParamKinds),
    GL_PENDING("glTexStorage", 6, Undefined, kGlTexStorageKinds),
    GL_PENDING("glCopyTex", 2, Undefined, kGlCopyTexKinds),
    GL_PENDING("glTex", 7, Undefined, kGlTexKinds),
    GL_PENDING("glFbAttach", 7, Undefined, kGlFbAttachKinds),
    GL_PENDING("glCheckFb", 2, Zero, kGlCheckFbKinds),
    GL_PENDING("glFbParam", 5, Null, kGlFbParamKinds),
    GL_PENDING("glReadPixels", 5, Undefined, kGlReadPixelsKinds),
    GL_PENDING("glBlit", 2, Undefined, kGlBlitKinds),
    GL_PENDING("glInvalidate", 3, Undefined, kGlInvalidateKinds),
    GL_PENDING("glDrawBuffers", 2, Undefined, kGlDrawBuffersKinds),
    GL_PENDING("glClearBuffer", 5, Undefined, kGlClearBufferKinds),
    GL_PENDING("glQuery", 4, Undefined, kGlQueryKinds),
    GL_PENDING("glQueryGet", 4, Null, kGlQueryGetKinds),
    GL_PENDING("glSamplerParam", 5, Undefined, kGlSamplerParamKinds),
    GL_PENDING("glFence", 3, Zero, kGlFenceKinds),
    GL_PENDING("glWaitSync", 5, Zero, kGlWaitSyncKinds),
};
static_assert(std::size(kNatives) == 77);

}  // namespace

base::Result<void> install_webgl_natives(JSContext* ctx, JSValueConst table) {
  for (const GlNative& row : kNatives) {
    JSValue fn = JS_NewCFunction(ctx, row.entry, row.name, row.length);
    if (JS_IsException(fn) || JS_SetPropertyStr(ctx, table, row.name, fn) < 0) {
      return base::fail(exec::exception_text(ctx));
    }
  }
  return {};
}

}  // namespace js
