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

// One row of kWebGlConstants1 or kWebGlConstants2. The type has to be declared ahead of the
// include so that it is known where those tables are used.
struct GlConstant {
  const char* name;
  uint32_t value;
};
#include "js/webgl_constants.inc"

// Builds a fresh object on each call and needs no context. Only version 2 selects the second
// table; 0, 1, 3 or any other number gets the WebGL 1 constants.
JSValue n_gl_constants(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t version = 0;
  if (!f.need(1) || !f.u32(0, version)) return JS_EXCEPTION;
  Value table(ctx, JS_NewObject(ctx));
  if (table.is_exception()) return JS_EXCEPTION;
  // The parameter is generic because the two tables may differ in length and so in array type.
  // False means a property could not be set and a script exception is pending.
  auto fill = [&](const auto& rows) {
    for (const GlConstant& c : rows) {
      // JS_NewUint32 keeps a constant above 2147483647 positive, where a signed conversion would
      // turn it negative.
      if (JS_SetPropertyStr(ctx, table.get(), c.name, JS_NewUint32(ctx, c.value)) < 0) return false;
    }
    return true;
  };
  if (!(version == 2 ? fill(kWebGlConstants2) : fill(kWebGlConstants1))) return JS_EXCEPTION;
  // release() gives the object up to the caller. On the earlier returns the wrapper still owns it.
  return table.release();
}

// ---- contexts ----

JSValue n_gl_create_context(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  // Works in a fixed order: convert all arguments, make room among the live contexts, check that
  // GL is there, create, and register last. A failure after the arguments are converted is logged
  // and answered with 0, not thrown.
  Frame f(ctx, argc, argv);
  int32_t canvas = 0, width = 0, height = 0;
  uint32_t version = 0;
  std::vector<bool> given;
  if (!f.need(5) || !f.strict_i32(0, canvas) || !f.u32(1, version) || !f.i32(2, width) || !f.i32(3, height) ||
      !f.bools(4, given)) {
    return JS_EXCEPTION;
  }
  WebGlRegistry& registry = webgl_registry(realm);
  // Stays 0 when the realm has no document, so the range check further down then rejects any
  // canvas id.
  size_t nodes = 0;
  std::optional<uint32_t> evicted;
  if (realm.document) {
    // The borrow ends with this block, before anything is logged or created. That is why the node
    // count is copied out.
    auto document = realm.document->borrow();
    nodes = document->nodes.size();
    // Eviction comes before creation, so the old context has made way by the time the new one asks
    // for resources.
    evicted = evict_for_new_context(registry, &*document);
  } else {
    evicted = evict_for_new_context(registry, nullptr);
  }
  if (evicted) realm.log(2, "WARNING: Too many active WebGL contexts. Oldest context will be lost.");
  if (!::webgl::sys::gl_available()) {
    // std::exchange sets the flag and yields its old value, so only the first failed call on this
    // registry logs the reason; later ones just return 0.
    if (!std::exchange(registry.unavailable_logged, true)) {
      realm.log(2, "WebGL is not available: " + ::webgl::sys::init_error());
    }
    return JS_NewInt32(ctx, 0);
  }
  ::webgl::WebGlContextAttributes a;
  // The order is a contract with the script's flag array and matches the one n_gl_attrs answers
  // in. Reordering one side alone would swap attributes silently.
  bool* fields[] = {&a.alpha, &a.depth, &a.stencil, &a.antialias, &a.premultiplied_alpha,
                    &a.preserve_drawing_buffer, &a.fail_if_major_performance_caveat, &a.desynchronized};
  // A short array leaves the remaining attributes at their defaults, and extra entries are
  // ignored. With three flags given, alpha, depth and stencil are set and the other five keep
  // their defaults.
  for (size_t i = 0; i < std::size(fields) && i < given.size(); ++i) *fields[i] = given[i];
  // Negative sizes become 0 before the unsigned cast; without the clamp a width of -1 would turn
  // into 4294967295.
  auto made = ::webgl::WebGlContext::create(version == 2, static_cast<uint32_t>(std::max(width, 0)),
                                            static_cast<uint32_t>(std::max(height, 0)), a, registry.memory_budget,
                                            registry.memory_limit);
  if (!made) {
    realm.log(2, "WebGL context creation failed: " + made.error());
    return JS_NewInt32(ctx, 0);
  }
  // The id is drawn only after creation succeeded, so a failed call uses none up.
  uint32_t id = realm.new_object_id();
  WebGlRegistryEntry entry;
  entry.context = std::move(*made);
  // The canvas link is optional. With 10 nodes, 9 is kept, while -1 and 10 leave the entry without
  // a canvas, and the context is still registered.
  if (canvas >= 0 && static_cast<size_t>(canvas) < nodes) entry.canvas = static_cast<dom::NodeId>(canvas);
  registry.contexts[id] = std::move(entry);
  return id_value(ctx, id);
}

JSValue n_gl_resize(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  int32_t width = 0, height = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.i32(1, width) || !f.i32(2, height)) return JS_EXCEPTION;
  // The sizes go on as signed numbers without the clamping done at creation, so resize itself
  // receives negative values.
  if (auto* c = find_context(realm, id)) c->resize(width, height);
  return JS_UNDEFINED;
}

JSValue n_gl_db_size(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, which = 0;
  if (!f.need(2) || !f.u32(0, id) || !f.u32(1, which)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c) return JS_NewInt32(ctx, 0);
  // A selector of 0 asks for the width, any other value for the height. The answer is the drawing
  // buffer's own size, which need not equal the size the script asked for.
  return id_value(ctx, which == 0 ? c->drawing_buffer.width : c->drawing_buffer.height);
}

JSValue n_gl_attrs(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  if (!f.need(1) || !f.u32(0, id)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  // An empty array sets a missing context apart from a live one, which answers eight flags.
  if (!c) return JS_NewArray(ctx);
  const ::webgl::WebGlContextAttributes& a = c->attributes;
  // Antialiasing is reported from the buffer's real sample count, not from the request: asked for
  // but with 0 samples, it reads false. The other seven flags come from the stored attributes.
  return webgl::bools_to_array(ctx, {a.alpha, a.depth, a.stencil, c->drawing_buffer.samples > 0,
                                     a.premultiplied_alpha, a.preserve_drawing_buffer,
                                     a.fail_if_major_performance_caveat, a.desynchronized});
}

// glFree and glLose: the context leaves the registry and is destroyed.
JSValue n_gl_free(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  if (!f.need(1) || !f.u32(0, id)) return JS_EXCEPTION;
  // Erasing an id that is not present does nothing, so glFree after glLose on the same id has no
  // further effect.
  if (realm.webgl) realm.webgl->contexts.erase(id);
  return JS_UNDEFINED;
}

JSValue n_gl_take_evicted(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  if (!realm.webgl) return JS_NewArray(ctx);
  // The list is handed out and emptied in one step, so an evicted id is reported once and a second
  // call answers an empty array until another eviction.
  return u32_list_to_array(ctx, std::exchange(realm.webgl->evicted, {}));
}

// ---- snapshots and images ----

JSValue n_gl_snapshot(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  // Copies the context's current pixels into an image of the realm. The id returned names that
  // image, not the context, and later drawing does not change it. Failure is -1 here, not 0.
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  if (!f.need(1) || !f.u32(0, id)) return JS_EXCEPTION;
  if (!realm.webgl) return JS_NewInt32(ctx, -1);
  std::optional<image::Image> pixels = read_context_pixels(*realm.webgl, id);
  if (!pixels) return JS_NewInt32(ctx, -1);
  auto image = add_held_image(realm, std::make_shared<const image::Image>(std::move(*pixels)));
  if (!image) return JS_NewInt32(ctx, -1);
  return id_value(ctx, *image);
}

JSValue n_gl_png_url(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  if (!f.need(1) || !f.u32(0, id)) return JS_EXCEPTION;
  std::optional<image::Image> pixels = realm.webgl ? read_context_pixels(*realm.webgl, id) : std::nullopt;
  // "data:," is also what the HTML standard gives for a canvas without pixels, so a missing
  // context and a zero-sized one look alike to the page.
  if (!pixels || pixels->width == 0 || pixels->height == 0) return new_string(ctx, "data:,");
  return new_string(ctx, png_data_url(*pixels));
}

// Decodes the bytes of an image the page fetched itself. With a URL (an
// image element's), the picture is filed under it: the page read the bytes,
// so the server shared them, and they stay readable when the element asked
// for CORS (third argument); otherwise another origin's picture taints a
// canvas.
JSValue n_img_decode(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  std::string url, bytes;
  // Only the URL and the bytes are required. The two flags after them are guarded by argc and
  // count as false when left out.
  if (!f.need(2) || !f.string(0, url) || !f.uint8_array(1, bytes)) return JS_EXCEPTION;
  // JS_ToBool answers -1 for an exception, so the comparison with 0 counts that as false too.
  bool cors = argc > 2 && JS_ToBool(ctx, argv[2]) > 0;
  // An image element's file typed as SVG (fourth argument) is drawn as a
  // document; anything else, and any bitmap of a blob (no URL), takes only
  // the formats the decoders know, as in Chromium.
  const bool svg = argc > 3 && JS_ToBool(ctx, argv[3]) > 0;
  // The span only views the string's memory, so bytes must stay alive and unchanged until decoding
  // is done.
  std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::shared_ptr<const image::Image> picture;
  // Only the SVG branch can set this; a picture from the plain decoders leaves it false.
  bool holds_html = false;
  // An SVG that fails to load does not fall through to the bitmap decoders: the call answers -1.
  // An empty URL goes to the decoders even when the SVG flag is set.
  if (!url.empty() && svg) {
    picture = image_from_bytes(*realm.image_budget, file, &holds_html);
  } else if (auto img = realm.image_budget->decode(file); img && (*img)->width != 0 && (*img)->height != 0) {
    // Reached only when both sides are non-zero. An image of 0 by 20 leaves picture null and ends
    // as -1, like undecodable bytes.
    picture = std::move(*img);
  }
  if (!picture) return JS_NewInt32(ctx, -1);
  if (!url.empty()) {
    // The last two arguments are opposites: false and true for a picture that holds HTML, true and
    // false for any other.
    return id_value(ctx, file_url_image(realm, url, std::move(picture), cors, !holds_html, holds_html));
  }
  // Without a URL there is nothing to file the picture under, so decoding the same bytes twice
  // makes two images with separate ids.
  uint32_t id = realm.new_object_id();
  realm.images[id] = std::move(picture);
  return id_value(ctx, id);
}

// Makes a new image with the rows in reverse order and leaves the source as it is. An unknown id,
// or a result that cannot be held, answers -1.
JSValue n_img_flip(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t image = 0;
  if (!f.need(1) || !f.u32(0, image)) return JS_EXCEPTION;
  auto it = realm.images.find(image);
  if (it == realm.images.end()) return JS_NewInt32(ctx, -1);
  // This copy of the pointer keeps the pixels alive on its own, whatever happens to the map entry
  // while the new image is added.
  std::shared_ptr<const image::Image> source = it->second;
  // A width of 0 is replaced by 1 only to keep the next division valid; the flipped image still
  // records the real width.
  size_t row = source->width ? source->width : 1;
  // Rows are counted from the pixels present, not from height, so the copy cannot run past the
  // end. 12 pixels at width 4 give 3 rows.
  size_t rows = source->pixels.size() / row;
  image::Image flipped;
  flipped.width = source->width;
  flipped.height = source->height;
  flipped.pixels.reserve(rows * row);
  // The index is unsigned, so it is tested before it is decremented. Three rows are visited as 2,
  // 1, 0, and with none the body never runs.
  for (size_t r = rows; r-- > 0;) {
    auto start = source->pixels.begin() + static_cast<ptrdiff_t>(r * row);
    flipped.pixels.insert(flipped.pixels.end(), start, start + static_cast<ptrdiff_t>(row));
  }
  auto id = add_held_image(realm, std::make_shared<const image::Image>(std::move(flipped)));
  if (!id) return JS_NewInt32(ctx, -1);
  // A flipped picture of another origin is as unreadable as the picture.
  if (realm.tainted_images.contains(image)) realm.tainted_images.insert(*id);
  return id_value(ctx, *id);
}

// ---- errors, extensions and parameters ----

JSValue n_gl_err(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, code = 0;
  if (!f.need(2) || !f.u32(0, id) || !f.u32(1, code)) return JS_EXCEPTION;
  // The code comes from the script and is passed on unchecked.
  if (auto* c = find_context(realm, id)) c->synthesize_error(code);
  return JS_UNDEFINED;
}

JSValue n_gl_get_error(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  if (!f.need(1) || !f.u32(0, id)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  // 0 is GL's NO_ERROR, so a missing context reads as having no error pending.
  return id_value(ctx, c ? c->get_error() : 0);
}

JSValue n_gl_enable_ext(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  std::string name;
  if (!f.need(2) || !f.u32(0, id) || !f.string(1, name)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  // An empty optional covers both a missing context and a refused extension, and becomes
  // undefined. On success the script gets the name enable_extension returned, not its own string.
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
  // A lost context can still be in the registry, so it is tested separately and lists nothing.
  if (!c || c->is_lost()) return list.release();
  for (uint32_t i = 0; i < c->supported_extensions.size(); ++i) {
    // JS_SetPropertyUint32 takes over the new string even when it fails, so nothing has to be
    // freed here.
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
  // Empty when the script left the operand out; it then reads as 0 or false, so an operation need
  // not check how many arguments came.
  std::optional<double> v;
  // Wraps instead of clamping: -1 gives 4294967295, and 4294967297 gives 1. i() reads the same
  // bits as signed, so -1 comes back as -1.
  uint32_t u() const { return v ? wrapping(*v) : 0; }
  int32_t i() const { return static_cast<int32_t>(u()); }
  bool flag() const { return v && *v != 0; }
};

// The numbers are shared with the script that calls glS, so an existing one must keep its meaning.
// Operands an operation does not use are ignored, and an unknown number does nothing.
void set_state(::webgl::WebGlContext& c, uint32_t op, const Operand (&o)[5]) {
  switch (op) {
    case 1: c.active_texture(o[0].u()); break;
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
    // The reference value is signed while the mask is a bit pattern, so a mask of -1 selects all
    // 32 bits.
    case 15: c.stencil_func_separate(o[0].u(), o[1].u(), o[2].i(), o[3].u()); break;
    case 16: c.stencil_mask_separate(o[0].u(), o[1].u()); break;
    case 17: c.stencil_op_separate(o[0].u(), o[1].u(), o[2].u(), o[3].u()); break;
    case 18: c.viewport(o[0].i(), o[1].i(), o[2].i(), o[3].i()); break;
    case 19: c.flush(); break;
    case 20: c.finish(); break;
    case 21: c.clear(o[0].u()); break;
    case 22: c.generate_mipmap(o[0].u()); break;
    // The one operation that reads all five operands, which sets the array's size.
    case 23: c.renderbuffer_storage(o[0].u(), o[1].i(), o[2].u(), o[3].i(), o[4].i()); break;
    case 24: c.vertex_attrib_divisor(o[0].u(), o[1].u()); break;
    case 25: c.read_buffer(o[0].u()); break;
    case 26: c.begin_transform_feedback(o[0].u()); break;
    case 27: c.end_transform_feedback(); break;
    case 28: c.set_transform_feedback_paused(true); break;
    case 29: c.set_transform_feedback_paused(false); break;
    default: break;
  }
}

JSValue n_gl_s(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0;
  Operand o[5];
  if (!f.need(2) || !f.u32(0, id) || !f.u32(1, op)) return JS_EXCEPTION;
  // Operand k is argument 2 + k, after the id and the operation. All are converted before the
  // context is looked up, so a failing conversion throws even when the id names no live context.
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
  // Unlike glS, all four numbers must be present, even for operations such as clear_depth that use
  // only the first.
  if (!f.need(6) || !f.u32(0, id) || !f.u32(1, op)) return JS_EXCEPTION;
  for (int k = 0; k < 4; ++k) {
    if (!f.f64(2 + k, v[k])) return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  // The narrowing from double to float is done once here for all operations. For the two colour
  // calls x and y carry blue and alpha.
  float a = to_f32(v[0]), b = to_f32(v[1]), x = to_f32(v[2]), y = to_f32(v[3]);
  switch (op) {
    case 0: c->blend_color(a, b, x, y); break;
    case 1: c->clear_color(a, b, x, y); break;
    case 2: c->clear_depth(a); break;
    case 3: c->depth_range(a, b); break;
    case 4: c->line_width(a); break;
    case 5: c->polygon_offset(a, b); break;
    // The second number serves as the invert flag: anything but 0 is true, NaN included.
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
  // The context is tested first, so a missing one answers false without reaching is_enabled.
  return JS_NewBool(ctx, c && c->is_enabled(cap));
}

// One row of the install table: the property name, the length the function reports to script, and
// the C entry point.
struct GlNative {
  const char* name;
  int length;
  JSCFunction* entry;
};
// native_entry is instantiated once per native and gives the plain function pointer QuickJS takes.
// The length is only what script sees; the need() call in a body does the checking. imgDecode
// reports 2 yet reads up to four arguments.
#define GL(name, length, body) GlNative{name, length, &native_entry<body>}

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
    GL("glGetParameter", 2, n_gl_get_parameter),
    GL("glS", 2, n_gl_s),
    GL("glF4", 6, n_gl_f4),
    GL("glIsEnabled", 2, n_gl_is_enabled),
    GL("glCreate", 2, n_gl_create),
    GL("glCreateShader", 2, n_gl_create_shader),
    GL("glDelete", 3, n_gl_delete),
    GL("glIs", 3, n_gl_is),
    GL("glBind", 4, n_gl_bind),
    GL("glBufferData", 6, n_gl_buffer_data),
    GL("glBufferSubData", 6, n_gl_buffer_sub_data),
    GL("glBufferParam", 3, n_gl_buffer_param),
    GL("glCopyBuffer", 6, n_gl_copy_buffer),
    GL("glGetBufferSubData", 6, n_gl_get_buffer_sub_data),
    GL("glBindRange", 6, n_gl_bind_range),
    GL("glIndexed", 3, n_gl_indexed),
    GL("glAttribEnable", 3, n_gl_attrib_enable),
    GL("glAttribPointer", 7, n_gl_attrib_pointer),
    GL("glAttrib4", 7, n_gl_attrib4),
    GL("glVertexAttrib", 3, n_gl_vertex_attrib),
    GL("glAttribOffset", 3, n_gl_attrib_offset),
    GL("glDrawArrays", 6, n_gl_draw_arrays),
    GL("glDrawElements", 7, n_gl_draw_elements),
    GL("glDrawRange", 7, n_gl_draw_range),
    GL("glShaderSource", 3, n_gl_shader_source),
    GL("glShaderStr", 3, n_gl_shader_str),
    GL("glProg", 4, n_gl_prog),
    GL("glShaderParam", 3, n_gl_shader_param),
    GL("glProgramParam", 3, n_gl_program_param),
    GL("glPrecision", 3, n_gl_precision),
    GL("glAttached", 2, n_gl_attached),
    GL("glNamed", 5, n_gl_named),
    GL("glActive", 4, n_gl_active),
    GL("glGetUniform", 3, n_gl_get_uniform),
    GL("glUniform", 7, n_gl_uniform),
    GL("glUniformv", 7, n_gl_uniformv),
    GL("glUniformMat", 7, n_gl_uniform_mat),
    GL("glBlockName", 3, n_gl_block_name),
    GL("glBlockParam", 4, n_gl_block_param),
    GL("glBlockBinding", 4, n_gl_block_binding),
    GL("glUniformIndices", 3, n_gl_uniform_indices),
    GL("glActiveUniforms", 4, n_gl_active_uniforms),
    GL("glTfVaryings", 4, n_gl_tf_varyings),
    GL("glTexParam", 5, n_gl_tex_param),
    GL("glGetTexParam", 3, n_gl_get_tex_param),
    GL("glTexStorage", 6, n_gl_tex_storage),
    GL("glCopyTex", 2, n_gl_copy_tex),
    GL("glTex", 7, n_gl_tex),
    GL("glFbAttach", 7, n_gl_fb_attach),
    GL("glCheckFb", 2, n_gl_check_fb),
    GL("glFbParam", 5, n_gl_fb_param),
    GL("glReadPixels", 5, n_gl_read_pixels),
    GL("glBlit", 2, n_gl_blit),
    GL("glInvalidate", 3, n_gl_invalidate),
    GL("glDrawBuffers", 2, n_gl_draw_buffers),
    GL("glClearBuffer", 5, n_gl_clear_buffer),
    GL("glQuery", 4, n_gl_query),
    GL("glQueryGet", 4, n_gl_query_get),
    GL("glSamplerParam", 5, n_gl_sampler_param),
    GL("glFence", 3, n_gl_fence),
    GL("glWaitSync", 5, n_gl_wait_sync),
};
// Breaks the build when a row is added or dropped without changing this number, so the table's
// size cannot change unnoticed.
static_assert(std::size(kNatives) == 77);

}  // namespace

// Adds each row of kNatives to the given table as a function. It stops at the first failure, and
// the rows set before that stay in the table.
base::Result<void> install_webgl_natives(JSContext* ctx, JSValueConst table) {
  for (const GlNative& row : kNatives) {
    JSValue fn = JS_NewCFunction(ctx, row.entry, row.name, row.length);
    // JS_SetPropertyStr takes ownership of fn even when it fails, so there is no release on either
    // path. The exception test comes first so that a failed function is never stored.
    if (JS_IsException(fn) || JS_SetPropertyStr(ctx, table, row.name, fn) < 0) {
      return base::fail(exec::exception_text(ctx));
    }
  }
  return {};
}

}  // namespace js
