// The WebGL natives of textures, framebuffers and readback, queries,
// samplers and syncs, and getParameter: each converts its arguments, turns
// page pixel sources into one texture source (refusing pictures the page may
// not read), finds its context and calls one backend operation.
#include <cstring>

#include "js/exec.h"
#include "js/native.h"
#include "js/webgl_frame.h"
#include "js/webgl_registry.h"
#include "js/webgl_values.h"

namespace js::webgl_natives {
namespace {

// Used for page ranges that do not resolve and for pixel data too short for its stated width and
// height.
constexpr uint32_t kInvalidValue = 0x0501;

::webgl::TypedArrayKind array_kind(double slot_value) {
  // Clamping keeps the cast within 0 to 11, so a value such as 14 becomes 11 instead of an
  // enumerator outside that range.
  uint32_t k = saturating_u32(slot_value);
  return static_cast<::webgl::TypedArrayKind>(k > 11 ? 11 : k);
}

// The texture upload of each glTex op, as the page called it.
constexpr const char* kUploadNames[] = {"texImage2D", "texSubImage2D", "texImage3D", "texSubImage3D"};

// A realm image the page may not read (another origin's picture, or pixels
// drawn from one) never reaches a texture, where readPixels, a framebuffer
// or the WebGL canvas itself would hand it to the page.
JSValue refuse_foreign_source(JSContext* ctx, uint32_t op) {
  // An op above 3 is named as op 3, which matches the default branch of the switch in n_gl_tex and
  // keeps the array index in bounds.
  std::string what = kUploadNames[op < 4 ? op : 3];
  return throw_dom(ctx, "SecurityError", what + ": the source holds cross-origin data the page may not read.");
}

}  // namespace

// ---- textures ----

JSValue n_gl_tex(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  // Works in two stages: kind selects how the TextureSource is filled, then op selects the backend
  // call. The list s has fixed slots: 0 target, 1 level, 2 internal format, 3 to 5 offsets, 6 to 8
  // sizes, 9 border, 10 format, 11 type, 12 and 13 source size, 14 array kind, 15 flags.
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0, kind = 0;
  std::vector<double> s;
  std::optional<JSValueConst> buffer;
  double a = 0, b = 0;
  if (!f.need(7) || !f.u32(0, id) || !f.u32(1, op) || !f.f64s(2, s) || !f.u32(3, kind) || !f.opt_buffer(4, buffer) ||
      !f.f64(5, a) || !f.f64(6, b)) {
    return JS_EXCEPTION;
  }
  ::webgl::TextureSource source;
  // Bit 0 marks a bitmap, bit 1 premultiplied pixels and bit 2 a conversion to Display P3. Flags
  // of 5 thus mean a bitmap, not premultiplied, converted to Display P3. A list without slot 15
  // means no flags.
  uint32_t flags = s.size() > 15 ? saturating_u32(s[15]) : 0;
  // What the source borrows lives until the backend call returns.
  std::shared_ptr<const image::Image> picture;
  // Declared outside the branches because source refers to their storage; moving either one into
  // its branch would leave source dangling at the backend call.
  std::optional<image::Image> drawn;
  std::vector<uint8_t> shared_copy;
  if (kind == 0) {
    source.kind = ::webgl::TextureSource::Kind::None;
  } else if (kind == 2) {
    source.kind = ::webgl::TextureSource::Kind::UnpackOffset;
    // For this kind, a is not a page buffer offset but a position in the bound pixel unpack
    // buffer, so no page memory is involved.
    source.offset = saturating_i64(a);
  } else if (kind == 3) {
    uint32_t image = saturating_u32(a);
    auto it = realm.images.find(image);
    if (it == realm.images.end()) return JS_UNDEFINED;
    // The refusal has to come before the pixels are attached to source. It also precedes the
    // context lookup, so a tainted image throws even when the context id is unknown.
    if (realm.tainted_images.contains(image)) return refuse_foreign_source(ctx, op);
    // Sharing ownership keeps the pixels alive even if the realm's entry for this image goes away.
    picture = it->second;
    source.kind = flags & 1 ? ::webgl::TextureSource::Kind::Bitmap : ::webgl::TextureSource::Kind::Image;
    source.premultiplied = (flags & 2) != 0;
    source.width = picture->width;
    source.height = picture->height;
    source.pixels = picture->pixels;
  } else if (kind >= 5) {
    // Here a is the id of a WebGL context whose pixels become the source. The result is held in
    // drawn, and a realm without a registry or a failed read ends the call without an upload.
    drawn = realm.webgl ? read_context_pixels(*realm.webgl, saturating_u32(a)) : std::nullopt;
    if (!drawn) return JS_UNDEFINED;
    source.kind = ::webgl::TextureSource::Kind::Image;
    source.width = drawn->width;
    source.height = drawn->height;
    source.pixels = drawn->pixels;
  } else {
    // Kinds 1 and 4 both read page memory, with a as the byte offset and b as the byte length. A
    // missing buffer is treated like a bad range: an error is recorded and nothing is uploaded.
    std::optional<std::span<uint8_t>> range = buffer ? byte_range(ctx, *buffer, a, b) : std::nullopt;
    if (!range) {
      if (auto* c = find_context(realm, id)) c->synthesize_error(kInvalidValue);
      return JS_UNDEFINED;
    }
    if (kind == 1) {
      source.kind = ::webgl::TextureSource::Kind::TypedArray;
      source.array_kind = array_kind(s.size() > 14 ? s[14] : 11);
      source.bytes = *range;
      // Another thread could still write to shared memory, so the backend is given a private
      // snapshot of the typed array's bytes.
      if (is_shared_buffer(ctx, *buffer)) {
        shared_copy.assign(range->begin(), range->end());
        source.bytes = shared_copy;
      }
    } else {
      // ImageData (or a bitmap keeping straight colour): R, G, B, A bytes
      // not premultiplied, so colour under zero alpha survives.
      uint32_t w = saturating_u32(slot(s, 12)), h = saturating_u32(slot(s, 13));
      // Each pixel takes four bytes, so a 2 by 2 source needs 16; with 15 bytes, 15 / 4 is 3,
      // which is less than 4, and the upload is refused. The product is taken in 64 bits because
      // 65536 by 65536 would wrap to 0 in 32 bits and pass the test.
      if (range->size() / 4 < uint64_t{w} * h) {
        if (auto* c = find_context(realm, id)) c->synthesize_error(kInvalidValue);
        return JS_UNDEFINED;
      }
      source.kind = flags & 1 ? ::webgl::TextureSource::Kind::Bitmap : ::webgl::TextureSource::Kind::Image;
      source.premultiplied = (flags & 2) != 0;
      source.width = w;
      source.height = h;
      // The bytes go into straight rather than pixels, which marks them as not premultiplied for
      // the backend.
      source.straight = *range;
    }
  }
  source.to_display_p3 = (flags & 4) != 0;
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  // The slots hold doubles. They are reduced to 32 unsigned bits first and then reinterpreted
  // where GL expects a signed value, so 4294967295 becomes -1.
  uint32_t target = wrapping(slot(s, 0));
  int32_t level = static_cast<int32_t>(wrapping(slot(s, 1)));
  int32_t width = static_cast<int32_t>(wrapping(slot(s, 6))), height = static_cast<int32_t>(wrapping(slot(s, 7)));
  uint32_t format = wrapping(slot(s, 10)), type = wrapping(slot(s, 11));
  // The 2D forms pass a fixed depth of 1 and a z offset of 0, with false as the last argument; the
  // 3D forms take these from slots 8 and 5 and pass true. Slot 2 matters to the two full uploads,
  // slots 3 and 4 to the two partial ones.
  switch (op) {
    case 0:
      c->tex_image(target, level, wrapping(slot(s, 2)), width, height, 1,
                   static_cast<int32_t>(wrapping(slot(s, 9))), format, type, source, false);
      break;
    case 1:
      c->tex_sub_image(target, level, static_cast<int32_t>(wrapping(slot(s, 3))),
                       static_cast<int32_t>(wrapping(slot(s, 4))), 0, width, height, 1, format, type, source, false);
      break;
    case 2:
      c->tex_image(target, level, wrapping(slot(s, 2)), width, height, static_cast<int32_t>(wrapping(slot(s, 8))),
                   static_cast<int32_t>(wrapping(slot(s, 9))), format, type, source, true);
      break;
    default:
      c->tex_sub_image(target, level, static_cast<int32_t>(wrapping(slot(s, 3))),
                       static_cast<int32_t>(wrapping(slot(s, 4))), static_cast<int32_t>(wrapping(slot(s, 5))), width,
                       height, static_cast<int32_t>(wrapping(slot(s, 8))), format, type, source, true);
      break;
  }
  return JS_UNDEFINED;
}

JSValue n_gl_tex_storage(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, target = 0, format = 0;
  int32_t levels = 0;
  std::vector<double> sizes;
  bool three_d = false;
  if (!f.need(6) || !f.u32(0, id) || !f.enumeration(1, target) || !f.i32(2, levels) || !f.enumeration(3, format) ||
      !f.f64s(4, sizes) || !f.boolean(5, three_d)) {
    return JS_EXCEPTION;
  }
  // The third size is passed for 2D storage too; three_d tells the backend which form was called.
  auto size = [&sizes](size_t i) { return static_cast<int32_t>(wrapping(slot(sizes, i))); };
  if (auto* c = find_context(realm, id)) c->tex_storage(target, levels, format, size(0), size(1), size(2), three_d);
  return JS_UNDEFINED;
}

JSValue n_gl_copy_tex(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  std::vector<double> s;
  if (!f.need(2) || !f.u32(0, id) || !f.f64s(1, s)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  int64_t op = saturating_i64(slot(s, 0));
  auto w = [&s](size_t i) { return wrapping(slot(s, i)); };
  auto i32 = [&w](size_t i) { return static_cast<int32_t>(w(i)); };
  // The slots shift with the op. For 0 they are target, level, internal format, x, y, width,
  // height and border. For the others they are target, level, three destination offsets, x, y,
  // width and height.
  if (op == 0) {
    c->copy_tex_image_2d(w(1), i32(2), w(3), i32(4), i32(5), i32(6), i32(7), i32(8));
    return JS_UNDEFINED;
  }
  // Any op other than 0 and 1 is the 3D form. The 2D form ignores slot 5 and uses z 0, but its
  // source rectangle still starts at slot 6.
  bool three_d = op != 1;
  int32_t z = three_d ? i32(5) : 0;
  // The check sees the destination offsets and the size, not the source position, and it has to
  // pass before the copy is issued.
  if (c->check_copy_destination(w(1), i32(2), i32(3), i32(4), z, i32(8), i32(9), three_d)) {
    c->copy_tex_sub_image(w(1), i32(2), i32(3), i32(4), z, i32(6), i32(7), i32(8), i32(9), three_d);
  }
  return JS_UNDEFINED;
}

JSValue n_gl_tex_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, target = 0, pname = 0;
  double value = 0;
  bool is_float = false;
  if (!f.need(5) || !f.u32(0, id) || !f.enumeration(1, target) || !f.enumeration(2, pname) || !f.f64(3, value) ||
      !f.boolean(4, is_float)) {
    return JS_EXCEPTION;
  }
  if (auto* c = find_context(realm, id)) {
    // The value is handed over both as an integer and as a float, and is_float says which one the
    // page's call meant. For 0.5 the float form keeps the fraction that the integer form cannot
    // hold.
    c->tex_parameter(target, pname, saturating_i32(value), to_f32(value), is_float);
  }
  return JS_UNDEFINED;
}

JSValue n_gl_get_tex_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, target = 0, pname = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.enumeration(1, target) || !f.enumeration(2, pname)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  return c ? webgl::to_js(ctx, c->get_tex_parameter(target, pname)) : JS_NULL;
}

// ---- framebuffers and readback ----

JSValue n_gl_fb_attach(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0, target = 0, attachment = 0, object_target = 0, object = 0;
  std::vector<double> s;
  if (!f.need(7) || !f.u32(0, id) || !f.u32(1, op) || !f.enumeration(2, target) || !f.enumeration(3, attachment) ||
      !f.enumeration(4, object_target) || !f.u32(5, object) || !f.f64s(6, s)) {
    return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  int32_t level = static_cast<int32_t>(wrapping(slot(s, 0))), layer = static_cast<int32_t>(wrapping(slot(s, 1)));
  // The texture form uses level but not layer, the renderbuffer form uses neither, and the layer
  // form uses both but has no use for object_target.
  if (op == 0) {
    c->framebuffer_texture_2d(target, attachment, object_target, object, level);
  } else if (op == 1) {
    c->framebuffer_renderbuffer(target, attachment, object_target, object);
  } else {
    c->framebuffer_texture_layer(target, attachment, object, level, layer);
  }
  return JS_UNDEFINED;
}

JSValue n_gl_check_fb(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, target = 0;
  if (!f.need(2) || !f.u32(0, id) || !f.enumeration(1, target)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  // An unknown context answers 0, which is not a framebuffer status that GL defines.
  return id_value(ctx, c ? c->check_framebuffer_status(target) : 0);
}

JSValue n_gl_fb_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0, target = 0, which = 0, pname = 0;
  if (!f.need(5) || !f.u32(0, id) || !f.u32(1, op) || !f.enumeration(2, target) || !f.enumeration(3, which) ||
      !f.enumeration(4, pname)) {
    return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_NULL;
  // which changes its role with the op: an attachment for op 0, unused for op 1, and an internal
  // format for the rest.
  if (op == 0) return webgl::to_js(ctx, c->get_framebuffer_attachment_parameter(target, which, pname));
  if (op == 1) return webgl::to_js(ctx, c->get_renderbuffer_parameter(target, pname));
  return webgl::to_js(ctx, c->get_internalformat_parameter(target, which, pname));
}

JSValue n_gl_read_pixels(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  std::vector<double> s;
  std::optional<JSValueConst> buffer;
  double offset = 0, length = 0;
  if (!f.need(5) || !f.u32(0, id) || !f.f64s(1, s) || !f.opt_buffer(2, buffer) || !f.f64(3, offset) ||
      !f.f64(4, length)) {
    return JS_EXCEPTION;
  }
  auto i32 = [&s](size_t i) { return static_cast<int32_t>(wrapping(slot(s, i))); };
  // With a page buffer the pixels are written straight into the resolved range, and a bad range
  // returns without recording a GL error. Without one, the target is the bound pixel pack buffer,
  // at the byte offset in slot 7.
  if (buffer) {
    std::optional<std::span<uint8_t>> range = byte_range(ctx, *buffer, offset, length);
    auto* c = find_context(realm, id);
    if (!range || !c) return JS_UNDEFINED;
    // Slot 6 is the kind of the page's array; when it is absent the kind is 0, unlike the 11 used
    // for uploads.
    c->read_pixels(i32(0), i32(1), i32(2), i32(3), wrapping(slot(s, 4)), wrapping(slot(s, 5)), *range,
                   array_kind(s.size() > 6 ? s[6] : 0));
  } else if (auto* c = find_context(realm, id)) {
    c->read_pixels_to_buffer(i32(0), i32(1), i32(2), i32(3), wrapping(slot(s, 4)), wrapping(slot(s, 5)),
                             saturating_i64(slot(s, 7)));
  }
  return JS_UNDEFINED;
}

JSValue n_gl_blit(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  std::vector<double> s;
  if (!f.need(2) || !f.u32(0, id) || !f.f64s(1, s)) return JS_EXCEPTION;
  auto i32 = [&s](size_t i) { return static_cast<int32_t>(wrapping(slot(s, i))); };
  if (auto* c = find_context(realm, id)) {
    // Slots 0 to 3 hold the corners of the source rectangle and 4 to 7 those of the destination.
    // They are signed since a corner may be negative, while the mask and the filter stay unsigned.
    c->blit_framebuffer(i32(0), i32(1), i32(2), i32(3), i32(4), i32(5), i32(6), i32(7), wrapping(slot(s, 8)),
                        wrapping(slot(s, 9)));
  }
  return JS_UNDEFINED;
}

JSValue n_gl_invalidate(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, target = 0;
  std::vector<uint32_t> attachments;
  if (!f.need(3) || !f.u32(0, id) || !f.enumeration(1, target) || !f.u32s(2, attachments)) return JS_EXCEPTION;
  // The list goes on as the page gave it, an empty one included, so any limit on it is up to the
  // backend.
  if (auto* c = find_context(realm, id)) c->invalidate_framebuffer(target, attachments);
  return JS_UNDEFINED;
}

JSValue n_gl_draw_buffers(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0;
  std::vector<uint32_t> buffers;
  if (!f.need(2) || !f.u32(0, id) || !f.u32s(1, buffers)) return JS_EXCEPTION;
  if (auto* c = find_context(realm, id)) c->draw_buffers(buffers);
  return JS_UNDEFINED;
}

JSValue n_gl_clear_buffer(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, kind = 0, buffer = 0;
  int32_t drawbuffer = 0;
  std::vector<double> values;
  if (!f.need(5) || !f.u32(0, id) || !f.u32(1, kind) || !f.enumeration(2, buffer) || !f.i32(3, drawbuffer) ||
      !f.f64s(4, values)) {
    return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_UNDEFINED;
  std::vector<float> floats;
  std::vector<int32_t> ints;
  std::vector<uint32_t> uints;
  // Every value is prepared in all three forms, and kind tells the backend which list to read. For
  // kind 3 with the values 1 and 5, floats stays {1, 5} while ints is cut to {5}, which puts the
  // stencil first. The cut is guarded because erasing from an empty vector is undefined.
  for (double v : values) {
    floats.push_back(to_f32(v));
    ints.push_back(static_cast<int32_t>(wrapping(v)));
    uints.push_back(wrapping(v));
  }
  // clearBufferfi: the depth is the first value, the stencil the second.
  if (kind == 3 && !ints.empty()) ints.erase(ints.begin());
  c->clear_buffer(buffer, drawbuffer, kind, floats, ints, uints);
  return JS_UNDEFINED;
}

// ---- queries, samplers and syncs ----

JSValue n_gl_query(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0, target = 0, query = 0;
  if (!f.need(4) || !f.u32(0, id) || !f.u32(1, op) || !f.enumeration(2, target) || !f.u32(3, query)) {
    return JS_EXCEPTION;
  }
  if (auto* c = find_context(realm, id)) {
    // Ending a query needs just the target, so the query id is converted but unused for any op
    // other than 0.
    if (op == 0) {
      c->begin_query(target, query);
    } else {
      c->end_query(target);
    }
  }
  return JS_UNDEFINED;
}

JSValue n_gl_query_get(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0, object = 0, pname = 0;
  if (!f.need(4) || !f.u32(0, id) || !f.u32(1, op) || !f.enumeration(2, object) || !f.enumeration(3, pname)) {
    return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_NULL;
  // The third argument is a query target for op 0 and the id of a query, sampler or sync for the
  // others; ops above 2 are read as sync queries.
  switch (op) {
    case 0: return webgl::to_js(ctx, c->get_query(object, pname));
    case 1: return webgl::to_js(ctx, c->get_query_parameter(object, pname));
    case 2: return webgl::to_js(ctx, c->get_sampler_parameter(object, pname));
    default: return webgl::to_js(ctx, c->get_sync_parameter(object, pname));
  }
}

JSValue n_gl_sampler_param(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, sampler = 0, pname = 0;
  double value = 0;
  bool is_float = false;
  if (!f.need(5) || !f.u32(0, id) || !f.u32(1, sampler) || !f.enumeration(2, pname) || !f.f64(3, value) ||
      !f.boolean(4, is_float)) {
    return JS_EXCEPTION;
  }
  if (auto* c = find_context(realm, id)) {
    // Both numeric forms are passed, as in n_gl_tex_param, but the sampler is named by its id
    // instead of through a binding target.
    c->sampler_parameter(sampler, pname, saturating_i32(value), to_f32(value), is_float);
  }
  return JS_UNDEFINED;
}

JSValue n_gl_fence(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, condition = 0, flags = 0;
  if (!f.need(3) || !f.u32(0, id) || !f.enumeration(1, condition) || !f.enumeration(2, flags)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  // The page gets an id for the sync, which n_gl_wait_sync and n_gl_query_get take back; 0 stands
  // for an unknown context.
  return id_value(ctx, c ? c->fence_sync(condition, flags) : 0);
}

JSValue n_gl_wait_sync(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, op = 0, sync = 0, flags = 0;
  double timeout = 0;
  if (!f.need(5) || !f.u32(0, id) || !f.u32(1, op) || !f.u32(2, sync) || !f.enumeration(3, flags) ||
      !f.f64(4, timeout)) {
    return JS_EXCEPTION;
  }
  auto* c = find_context(realm, id);
  if (!c) return JS_NewInt32(ctx, 0);
  // Op 0 is the client wait and returns its status. The other form returns 0 whatever happens, the
  // same number an unknown context gives. The timeout stays a double up to the backend call.
  if (op == 0) return id_value(ctx, c->client_wait_sync(sync, flags, timeout));
  c->wait_sync(sync, flags, timeout);
  return JS_NewInt32(ctx, 0);
}

// ---- parameters ----

JSValue n_gl_get_parameter(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  Frame f(ctx, argc, argv);
  uint32_t id = 0, pname = 0;
  if (!f.need(2) || !f.u32(0, id) || !f.enumeration(1, pname)) return JS_EXCEPTION;
  auto* c = find_context(realm, id);
  // The type of the answer depends on pname, so it travels as a GlValue and to_js builds the
  // matching JavaScript value; an unknown context gives null.
  return c ? webgl::to_js(ctx, c->get_parameter(pname)) : JS_NULL;
}

}  // namespace js::webgl_natives
