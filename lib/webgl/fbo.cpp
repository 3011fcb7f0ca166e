/*
 * Implements framebuffers, renderbuffers and their attachments by checking arguments against WebGL
 * rules, updating the context's records and passing driver names on to GL. Callers use ids; a
 * record maps each id to its gl_name, and draw_framebuffer and read_framebuffer hold the ids now
 * bound, with 0 for the drawing buffer. An attach call validates through attachment_framebuffer,
 * swaps the record in set_attachment and then tells the driver. Renderbuffers count the attachment
 * entries that hold them, and a deleted one lives until release_renderbuffer finds that count at
 * zero. New renderbuffer storage is charged to the memory budget, allocated, then cleared through
 * a temporary framebuffer.
 */
#include "webgl/context.h"
#include "webgl/enums.h"
#include "webgl/formats.h"
#include "webgl/records.h"

namespace webgl {
namespace {

constexpr uint32_t TEXTURE_2D = 0x0DE1;
constexpr uint32_t TEXTURE_CUBE_MAP = 0x8513;
constexpr uint32_t TEXTURE_3D = 0x806F;
constexpr uint32_t TEXTURE_2D_ARRAY = 0x8C1A;
constexpr uint32_t RGBA4 = 0x8056;
constexpr uint32_t STENCIL_INDEX8 = 0x8D48;

// Integer formats are recognised by the pixel format of their table row, so a value without a row,
// such as an unsized format, gives false. The answer bars multisampling in renderbuffer_storage
// and picks the clear call in clear_renderbuffer.
bool is_integer_format(uint32_t internal) {
  for (const FormatRow& r : sized_format_rows())
    if (r.internal_format == internal &&
        (r.format == gl::RED_INTEGER || r.format == gl::RG_INTEGER || r.format == gl::RGB_INTEGER ||
         r.format == gl::RGBA_INTEGER))
      return true;
  return false;
}

// The first matching row decides, which is enough because each integer format has one row in the
// table. Ask is_integer_format first: a row such as {0x8F94, RED, B} has a signed type without
// being an integer format and also gives true here.
bool is_signed_integer_format(uint32_t internal) {
  for (const FormatRow& r : sized_format_rows())
    if (r.internal_format == internal)
      return r.type == gl::BYTE || r.type == gl::SHORT || r.type == gl::INT;
  return false;
}

// color_float says whether float colour formats are allowed for this request; the caller works it
// out from the enabled extensions. The first switch holds the formats accepted in both versions.
bool is_renderable_format(bool webgl2, uint32_t f, bool color_float) {
  switch (f) {
    case 0x8056: case 0x8057: case 0x81A5: case 0x8D48: case 0x8D62: return true;
    default: break;
  }
  // The unsized DEPTH_STENCIL passes here for WebGL 1, and renderbuffer_storage later swaps it for
  // a sized format.
  if (!webgl2) return f == gl::DEPTH_STENCIL || (color_float && (f == 0x8814 || f == 0x881A || f == 0x881B));
  // The range 0x8231 to 0x823C covers the twelve one- and two-channel integer formats of the
  // format table, so they need no extension.
  if (f == 0x8229 || f == 0x822B || (f >= 0x8231 && f <= 0x823C)) return true;
  switch (f) {
    case 0x8051: case 0x8058: case 0x8059: case 0x81A6: case 0x88F0: case 0x8C43: case 0x8CAC:
    case 0x8CAD: case 0x8D70: case 0x8D76: case 0x8D7C: case 0x8D82: case 0x8D88: case 0x8D8E:
    case 0x906F: return true;
    case 0x822D: case 0x822E: case 0x822F: case 0x8230: case 0x8814: case 0x881A: case 0x8C3A:
      return color_float;
    default: return false;
  }
}

}  // namespace

// Id 0 stands for the drawing buffer, which has no record, so it gives nullptr just as an unknown
// id does. The pointer refers into the map and must not be kept past an erase of that entry.
FramebufferRecord* WebGlContext::find_framebuffer(uint32_t id) {
  auto it = id ? framebuffers.find(id) : framebuffers.end();
  return it == framebuffers.end() ? nullptr : &it->second;
}

// The id handed out is separate from the driver's name, which stays in the record. An id is taken
// only once the driver has supplied a name, so 0 means failure.
uint32_t WebGlContext::create_framebuffer() {
  if (!make_current()) return 0;
  uint32_t name = 0;
  gl.gen_framebuffers(1, &name);
  if (name == 0) return 0;
  uint32_t id = next_object_id();
  framebuffers[id] = FramebufferRecord{name, {}, gl::COLOR_ATTACHMENT0, {}, false};
  return id;
}

void WebGlContext::delete_framebuffer(uint32_t id) {
  if (!make_current()) return;
  auto it = framebuffers.find(id);
  if (it == framebuffers.end()) return;
  uint32_t name = it->second.gl_name;
  // The attachments are copied out because erasing the record destroys its map, while their holds
  // can be dropped only afterwards.
  std::vector<Attachment> held;
  for (const auto& [point, a] : it->second.attachments) held.push_back(a);
  framebuffers.erase(it);
  // The bindings are reset to 0 before rebind_framebuffers runs, so it no longer finds the id
  // whose record is gone.
  bool bound = draw_framebuffer == id || read_framebuffer == id;
  if (draw_framebuffer == id) draw_framebuffer = 0;
  if (read_framebuffer == id) read_framebuffer = 0;
  if (name) gl.delete_framebuffers(1, &name);
  if (bound) rebind_framebuffers();
  // A depth-stencil renderbuffer appears three times in held, once per point. The first loop takes
  // its count down by three; in the second, the first call frees it if it was deleted and nothing
  // else holds it, and the repeats find no record and return.
  for (const Attachment& a : held) hold_attachment(a, false);
  for (const Attachment& a : held) a.renderbuffer ? release_renderbuffer(a.object) : release_texture(a.object);
}

// A created id does not count as a framebuffer until bind_framebuffer has bound it once.
bool WebGlContext::is_framebuffer(uint32_t id) {
  if (!make_current()) return false;
  FramebufferRecord* fb = find_framebuffer(id);
  return fb && fb->bound_once;
}

void WebGlContext::bind_framebuffer(uint32_t target, uint32_t id) {
  if (!make_current()) return;
  bool ok = target == gl::FRAMEBUFFER ||
            (webgl2 && (target == gl::READ_FRAMEBUFFER || target == gl::DRAW_FRAMEBUFFER));
  if (!ok) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  // Binding id 0 must reach the drawing buffer's own driver framebuffer, so its name is the
  // default rather than 0.
  uint32_t name = drawing_buffer.framebuffer;
  if (id != 0) {
    FramebufferRecord* fb = find_framebuffer(id);
    if (!fb) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    fb->bound_once = true;
    name = fb->gl_name;
  }
  // FRAMEBUFFER passes both tests and moves both bindings, while READ_FRAMEBUFFER and
  // DRAW_FRAMEBUFFER each move one. These lines come after all error returns, so a rejected call
  // leaves the bindings as they were.
  if (target != gl::DRAW_FRAMEBUFFER) read_framebuffer = id;
  if (target != gl::READ_FRAMEBUFFER) draw_framebuffer = id;
  gl.bind_framebuffer(target, name);
}

uint32_t WebGlContext::create_renderbuffer() {
  if (!make_current()) return 0;
  uint32_t name = 0;
  gl.gen_renderbuffers(1, &name);
  if (name == 0) return 0;
  uint32_t id = next_object_id();
  RenderbufferRecord rb;
  rb.gl_name = name;
  // RGBA4 is the format get_renderbuffer_parameter reports until renderbuffer_storage succeeds.
  rb.internal_format = RGBA4;
  renderbuffers[id] = rb;
  return id;
}

// The driver is told as well: a deleted object another framebuffer holds
// keeps its GL name, so the driver would not detach it by itself.
void WebGlContext::detach_from_bound_framebuffers(uint32_t id, bool renderbuffer) {
  // Both bindings are visited because they can name different framebuffers. If they name the same
  // one, the first pass erases the matching entries and the second finds none.
  for (uint32_t target : {gl::DRAW_FRAMEBUFFER, gl::READ_FRAMEBUFFER}) {
    FramebufferRecord* fb = find_framebuffer(target == gl::DRAW_FRAMEBUFFER ? draw_framebuffer : read_framebuffer);
    if (!fb) continue;
    for (auto a = fb->attachments.begin(); a != fb->attachments.end();) {
      if (a->second.object != id || a->second.renderbuffer != renderbuffer) {
        ++a;
        continue;
      }
      // A depth-stencil attachment is also stored under DEPTH_ATTACHMENT and STENCIL_ATTACHMENT,
      // and those entries already detach both halves in the driver. The combined entry therefore
      // needs only its record and its hold removed.
      if (a->first != gl::DEPTH_STENCIL_ATTACHMENT) {
        if (renderbuffer)
          gl.framebuffer_renderbuffer(target, a->first, gl::RENDERBUFFER, 0);
        else
          gl.framebuffer_texture_2d(target, a->first, TEXTURE_2D, 0, 0);
      }
      // The hold is dropped while the entry still exists, since a->second is gone after the erase.
      // Nothing is freed here; delete_renderbuffer calls release_renderbuffer afterwards.
      hold_attachment(a->second, false);
      a = fb->attachments.erase(a);
    }
  }
}

// Counts entries in attachment maps, not framebuffers: one depth-stencil attachment adds 3. Each
// stored entry must be matched by one hold and each removed entry by one drop, or a deleted object
// would be freed too early or kept forever.
void WebGlContext::hold_attachment(const Attachment& a, bool hold) {
  uint32_t* count = nullptr;
  if (a.renderbuffer) {
    if (auto it = renderbuffers.find(a.object); it != renderbuffers.end()) count = &it->second.attachments;
  } else if (auto it = textures.find(a.object); it != textures.end()) {
    count = &it->second->attachments;
  }
  // An object without a record is ignored. The test for zero below keeps the unsigned count from
  // wrapping round to its maximum.
  if (!count) return;
  if (hold)
    ++*count;
  else if (*count > 0)
    --*count;
}

// Deleting a renderbuffer unbinds it and detaches it from the bound
// framebuffers only; one that a framebuffer not bound holds keeps its
// storage, drawable and readable there, until that attachment goes.
void WebGlContext::delete_renderbuffer(uint32_t id) {
  if (!make_current()) return;
  auto it = renderbuffers.find(id);
  // A second delete returns without an error, even while another framebuffer keeps the record
  // alive.
  if (it == renderbuffers.end() || it->second.deleted) return;
  it->second.deleted = true;
  if (bound_renderbuffer == id) {
    bound_renderbuffer = 0;
    gl.bind_renderbuffer(gl::RENDERBUFFER, 0);
  }
  // Detaching has to come first, because it lowers the count that release_renderbuffer tests. With
  // one entry in the bound framebuffer and one in an unbound one, the count goes from 2 to 1 and
  // the storage stays.
  detach_from_bound_framebuffers(id, true);
  release_renderbuffer(id);
}

// Frees the renderbuffer only when it is both deleted and held by no attachment. It is therefore
// fine to call after any hold is dropped: id 0, unknown ids and objects still in use return
// unchanged.
void WebGlContext::release_renderbuffer(uint32_t id) {
  auto it = id ? renderbuffers.find(id) : renderbuffers.end();
  if (it == renderbuffers.end() || !it->second.deleted || it->second.attachments > 0) return;
  // The record is copied because the erase ends its life, while its name and byte count are still
  // needed to free the driver object and give back its memory charge.
  RenderbufferRecord rb = it->second;
  renderbuffers.erase(it);
  if (rb.gl_name) gl.delete_renderbuffers(1, &rb.gl_name);
  charge_memory(rb.bytes, 0);
}

// The deleted flag is tested as well, since the record can outlive the delete call while an
// attachment holds it.
bool WebGlContext::is_renderbuffer(uint32_t id) {
  if (!make_current()) return false;
  auto it = renderbuffers.find(id);
  return it != renderbuffers.end() && it->second.bound_once && !it->second.deleted;
}

void WebGlContext::bind_renderbuffer(uint32_t target, uint32_t id) {
  if (!make_current()) return;
  if (target != gl::RENDERBUFFER) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  uint32_t name = 0;
  if (id != 0) {
    auto it = renderbuffers.find(id);
    // A deleted renderbuffer cannot be bound again, even if its record still exists for an
    // attachment.
    if (it == renderbuffers.end() || it->second.deleted) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    it->second.bound_once = true;
    name = it->second.gl_name;
  }
  bound_renderbuffer = id;
  gl.bind_renderbuffer(gl::RENDERBUFFER, name);
}

void WebGlContext::renderbuffer_storage(uint32_t target, int32_t samples, uint32_t format,
                                        int32_t width, int32_t height) {
  if (!make_current()) return;
  bool color_float = has_extension_enabled("EXT_color_buffer_float") ||
                     has_extension_enabled("WEBGL_color_buffer_float");
  // The half-float extension allows just these four formats, so color_float becomes an answer for
  // this one format. With that extension alone, 0x881A passes this step and 0x8814 ends in
  // INVALID_ENUM.
  if (!color_float && has_extension_enabled("EXT_color_buffer_half_float"))
    color_float = format == 0x822D || format == 0x822F || format == 0x881A || format == 0x881B;
  if (target != gl::RENDERBUFFER) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (!is_renderable_format(webgl2, format, color_float)) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  auto it = renderbuffers.find(bound_renderbuffer);
  if (bound_renderbuffer == 0 || it == renderbuffers.end())
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  int32_t max = limits.max_renderbuffer_size;
  if (samples < 0 || width < 0 || width > max || height < 0 || height > max)
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  // Too many samples is INVALID_OPERATION, while a negative count was INVALID_VALUE above. Integer
  // formats take a sample count of 0 only.
  if (samples > limits.max_samples) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (samples != 0 && is_integer_format(format)) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // DEPTH_STENCIL is unsized, so the driver is given the sized DEPTH24_STENCIL8 instead. From here
  // on, storage is what the driver holds and format is what the caller asked for.
  uint32_t storage = format == gl::DEPTH_STENCIL ? gl::DEPTH24_STENCIL8 : format;
  // The factors are widened to 64 bits before multiplying so that large sizes do not wrap. At 4
  // bytes per texel, 256 by 256 with 4 samples comes to 1,048,576 bytes; a sample count of 0 is
  // counted as 1.
  uint64_t bytes = uint64_t(bytes_per_texel(storage, 0, 0)) * uint64_t(width) * uint64_t(height) *
                   uint64_t(std::max(samples, 1));
  RenderbufferRecord& rb = it->second;
  // The charge moves from the old size to the new one before the driver allocates. If it is
  // refused, the existing storage and its record stay untouched.
  if (!charge_memory(rb.bytes, bytes)) return;
  check_driver_error();  // an earlier driver error stays queued
  if (samples > 0)
    gl.renderbuffer_storage_multisample(gl::RENDERBUFFER, samples, storage, width, height);
  else
    gl.renderbuffer_storage(gl::RENDERBUFFER, storage, width, height);
  // The check before the allocation dealt with older errors, so one found now belongs to this
  // call. The charge goes back to the old size, and the record keeps its old values because they
  // are written only after this point.
  if (check_driver_error() != 0) {
    charge_memory(bytes, rb.bytes);
    return;
  }
  rb.width = width;
  rb.height = height;
  // The requested format is recorded, not the driver's, so a query returns DEPTH_STENCIL even
  // though DEPTH24_STENCIL8 was allocated.
  rb.internal_format = format;
  rb.samples = samples;
  rb.bytes = bytes;
  clear_renderbuffer(bound_renderbuffer, storage);
}

// Fresh driver storage has undefined contents, so it is cleared before a page can read or blend
// with it. storage must be the sized driver format, because the branches below choose the
// attachment point and clear mask from it.
void WebGlContext::clear_renderbuffer(uint32_t id, uint32_t storage) {
  auto it = renderbuffers.find(id);
  // A renderbuffer with zero width or height has no pixels to clear and could not form a complete
  // framebuffer.
  if (it == renderbuffers.end() || it->second.width == 0 || it->second.height == 0) return;
  uint32_t fb = 0;
  gl.gen_framebuffers(1, &fb);
  gl.bind_framebuffer(gl::DRAW_FRAMEBUFFER, fb);
  uint32_t name = it->second.gl_name;
  uint32_t mask = gl::COLOR_BUFFER_BIT;
  if (storage == 0x81A5 || storage == 0x81A6 || storage == 0x8CAC) {
    gl.framebuffer_renderbuffer(gl::DRAW_FRAMEBUFFER, gl::DEPTH_ATTACHMENT, gl::RENDERBUFFER, name);
    mask = gl::DEPTH_BUFFER_BIT;
  } else if (storage == gl::DEPTH24_STENCIL8 || storage == 0x8CAD) {
    gl.framebuffer_renderbuffer(gl::DRAW_FRAMEBUFFER, gl::DEPTH_ATTACHMENT, gl::RENDERBUFFER, name);
    gl.framebuffer_renderbuffer(gl::DRAW_FRAMEBUFFER, gl::STENCIL_ATTACHMENT, gl::RENDERBUFFER, name);
    mask = gl::DEPTH_BUFFER_BIT | gl::STENCIL_BUFFER_BIT;
  } else if (storage == STENCIL_INDEX8) {
    gl.framebuffer_renderbuffer(gl::DRAW_FRAMEBUFFER, gl::STENCIL_ATTACHMENT, gl::RENDERBUFFER, name);
    mask = gl::STENCIL_BUFFER_BIT;
  } else {
    gl.framebuffer_renderbuffer(gl::DRAW_FRAMEBUFFER, gl::COLOR_ATTACHMENT0, gl::RENDERBUFFER, name);
  }
  if (gl.check_framebuffer_status(gl::DRAW_FRAMEBUFFER) == gl::FRAMEBUFFER_COMPLETE) {
    if (is_integer_format(storage)) {
      // Integer colour buffers clear only through glClearBuffer of their
      // own signedness.
      const uint32_t uzeros[4] = {0, 0, 0, 0};
      const int32_t izeros[4] = {0, 0, 0, 0};
      if (is_signed_integer_format(storage)) {
        // These entry points may be null, so each is tested before the call.
        if (gl.clear_bufferiv) gl.clear_bufferiv(0x1800, 0, izeros);
      } else if (gl.clear_bufferuiv) {
        gl.clear_bufferuiv(0x1800, 0, uzeros);
      }
    } else {
      clear_to_defaults(fb, mask);
    }
  }
  // The temporary framebuffer displaced the page's draw binding, and deleting it while bound
  // leaves the binding at 0. rebind_framebuffers must therefore follow.
  if (fb) gl.delete_framebuffers(1, &fb);
  rebind_framebuffers();
}

// WebGL 1 has a single colour attachment unless WEBGL_draw_buffers is enabled. A limit of 1 admits
// COLOR_ATTACHMENT0 alone, and a limit of 8 admits up to COLOR_ATTACHMENT0 + 7.
uint32_t WebGlContext::color_attachment_limit(uint32_t target) const {
  if (target != gl::FRAMEBUFFER || webgl2 || has_extension_enabled("WEBGL_draw_buffers"))
    return uint32_t(limits.max_color_attachments);
  return 1;
}

// Checks the target and attachment point shared by the attach calls and returns the id of the
// framebuffer to change, which is never 0. It raises the WebGL error itself, so callers just
// return when they get no value.
std::optional<uint32_t> WebGlContext::attachment_framebuffer(uint32_t target, uint32_t attachment) {
  bool target_ok = target == gl::FRAMEBUFFER ||
                   (webgl2 && (target == gl::READ_FRAMEBUFFER || target == gl::DRAW_FRAMEBUFFER));
  bool point_ok = attachment == gl::DEPTH_STENCIL_ATTACHMENT || attachment == gl::DEPTH_ATTACHMENT ||
                  attachment == gl::STENCIL_ATTACHMENT ||
                  (attachment >= gl::COLOR_ATTACHMENT0 &&
                   attachment < gl::COLOR_ATTACHMENT0 + color_attachment_limit(target));
  if (!target_ok || !point_ok) {
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return std::nullopt;
  }
  // FRAMEBUFFER means the draw binding here, as does DRAW_FRAMEBUFFER.
  uint32_t id = target == gl::READ_FRAMEBUFFER ? read_framebuffer : draw_framebuffer;
  if (id == 0) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  return id;
}

// Replaces or, without an attachment, removes what the record holds at a point. It changes the
// record and the holds; callers make the driver call themselves.
void WebGlContext::set_attachment(uint32_t framebuffer, uint32_t point,
                                  std::optional<Attachment> attachment) {
  FramebufferRecord* fb = find_framebuffer(framebuffer);
  if (!fb) return;
  std::vector<uint32_t> points = {point};
  if (point == gl::DEPTH_STENCIL_ATTACHMENT)
    points = {gl::DEPTH_ATTACHMENT, gl::STENCIL_ATTACHMENT, gl::DEPTH_STENCIL_ATTACHMENT};
  // Changing one half ends the combined attachment but leaves the other half. Replacing the depth
  // of a depth-stencil renderbuffer removes two of its three entries, so its count goes from 3 to
  // 1 and the stencil entry still holds it.
  if (point == gl::DEPTH_ATTACHMENT || point == gl::STENCIL_ATTACHMENT)
    points.push_back(gl::DEPTH_STENCIL_ATTACHMENT);
  std::vector<Attachment> replaced;
  for (uint32_t p : points) {
    auto old = fb->attachments.find(p);
    if (old == fb->attachments.end()) continue;
    hold_attachment(old->second, false);
    replaced.push_back(old->second);
    fb->attachments.erase(old);
  }
  // New holds are taken before the replaced objects are released. Attaching the same object again
  // therefore brings its count back up before release looks at it.
  if (attachment) {
    std::vector<uint32_t> taken = {point};
    if (point == gl::DEPTH_STENCIL_ATTACHMENT) taken = {gl::DEPTH_ATTACHMENT, gl::STENCIL_ATTACHMENT, point};
    for (uint32_t p : taken) {
      fb->attachments[p] = *attachment;
      hold_attachment(*attachment, true);
    }
  }
  // An object deleted while only this attachment held it goes with it.
  for (const Attachment& a : replaced) a.renderbuffer ? release_renderbuffer(a.object) : release_texture(a.object);
}

void WebGlContext::framebuffer_texture_2d(uint32_t target, uint32_t attachment, uint32_t textarget,
                                          uint32_t texture, int32_t level) {
  if (!make_current()) return;
  auto fb = attachment_framebuffer(target, attachment);
  if (!fb) return;
  // The six face targets are consecutive. A face needs a cube map texture and TEXTURE_2D needs a
  // 2D one, which the check of the texture's target enforces.
  bool face = textarget >= 0x8515 && textarget <= 0x851A;
  if (textarget != TEXTURE_2D && !face) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  uint32_t name = 0;
  if (texture != 0) {
    auto it = textures.find(texture);
    if (it == textures.end() || it->second->deleted) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    if (it->second->target != (face ? TEXTURE_CUBE_MAP : TEXTURE_2D))
      return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    if (level < 0 || (!webgl2 && level != 0)) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
    name = it->second->gl_name;
  }
  std::optional<Attachment> a;
  // Texture 0 leaves the attachment empty, which makes set_attachment detach. The level is then
  // neither checked nor passed on.
  if (texture) a = Attachment{false, texture, textarget, level, 0};
  set_attachment(*fb, attachment, a);
  gl.framebuffer_texture_2d(target, attachment, textarget, name, texture ? level : 0);
}

void WebGlContext::framebuffer_texture_layer(uint32_t target, uint32_t attachment, uint32_t texture,
                                             int32_t level, int32_t layer) {
  if (!make_current()) return;
  if (!webgl2) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  auto fb = attachment_framebuffer(target, attachment);
  if (!fb) return;
  uint32_t name = 0, tex_target = 0;
  if (texture != 0) {
    auto it = textures.find(texture);
    if (it == textures.end() || it->second->deleted) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    tex_target = it->second->target;
    if (tex_target != TEXTURE_3D && tex_target != TEXTURE_2D_ARRAY)
      return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    if (level < 0 || layer < 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
    name = it->second->gl_name;
  }
  std::optional<Attachment> a;
  // The texture's own target fills the face field. It lies outside the face range, so a later cube
  // face query returns 0 for a layer attachment.
  if (texture) a = Attachment{false, texture, tex_target, level, layer};
  set_attachment(*fb, attachment, a);
  if (gl.framebuffer_texture_layer) gl.framebuffer_texture_layer(target, attachment, name, level, layer);
}

void WebGlContext::framebuffer_renderbuffer(uint32_t target, uint32_t attachment, uint32_t rb_target,
                                            uint32_t renderbuffer) {
  if (!make_current()) return;
  auto fb = attachment_framebuffer(target, attachment);
  if (!fb) return;
  if (rb_target != gl::RENDERBUFFER) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  uint32_t name = 0;
  if (renderbuffer != 0) {
    auto it = renderbuffers.find(renderbuffer);
    if (it == renderbuffers.end() || it->second.deleted) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    name = it->second.gl_name;
  }
  std::optional<Attachment> a;
  // The leading true marks a renderbuffer, which decides whose count hold_attachment changes and
  // which release function runs later.
  if (renderbuffer) a = Attachment{true, renderbuffer, 0, 0, 0};
  set_attachment(*fb, attachment, a);
  // Depth-stencil goes to the driver as its two halves, which every core
  // driver accepts for a packed depth-stencil renderbuffer.
  if (attachment == gl::DEPTH_STENCIL_ATTACHMENT) {
    gl.framebuffer_renderbuffer(target, gl::DEPTH_ATTACHMENT, gl::RENDERBUFFER, name);
    gl.framebuffer_renderbuffer(target, gl::STENCIL_ATTACHMENT, gl::RENDERBUFFER, name);
  } else {
    gl.framebuffer_renderbuffer(target, attachment, gl::RENDERBUFFER, name);
  }
}

// Failure to make the context current reports FRAMEBUFFER_UNSUPPORTED, while a bad target raises
// INVALID_ENUM and returns 0.
uint32_t WebGlContext::check_framebuffer_status(uint32_t target) {
  if (!make_current()) return gl::FRAMEBUFFER_UNSUPPORTED;
  bool ok = target == gl::FRAMEBUFFER ||
            (webgl2 && (target == gl::READ_FRAMEBUFFER || target == gl::DRAW_FRAMEBUFFER));
  if (!ok) {
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return 0;
  }
  return gl.check_framebuffer_status(target);
}

GlValue WebGlContext::get_renderbuffer_parameter(uint32_t target, uint32_t pname) {
  if (!make_current()) return {};
  if (target != gl::RENDERBUFFER) return WEBGL_ERROR(*this, gl::INVALID_ENUM), GlValue{};
  auto it = renderbuffers.find(bound_renderbuffer);
  if (bound_renderbuffer == 0 || it == renderbuffers.end())
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION), GlValue{};
  const RenderbufferRecord& rb = it->second;
  // Size, format and samples come from the record, so they reflect the last storage call that
  // succeeded. The range in the default case is asked of the driver, and v starts at zero so a
  // null entry point yields 0.
  switch (pname) {
    case 0x8D42: return int64_t(rb.width);
    case 0x8D43: return int64_t(rb.height);
    case 0x8D44: return int64_t(rb.internal_format);
    case 0x8CAB:
      if (webgl2) return int64_t(rb.samples);
      break;
    default:
      if (pname >= 0x8D50 && pname <= 0x8D55) {
        GLint v[4] = {};
        if (gl.get_renderbuffer_parameteriv) gl.get_renderbuffer_parameteriv(gl::RENDERBUFFER, pname, v);
        return int64_t(v[0]);
      }
  }
  WEBGL_ERROR(*this, gl::INVALID_ENUM);
  return {};
}

GlValue WebGlContext::get_internalformat_parameter(uint32_t target, uint32_t format, uint32_t pname) {
  if (!make_current()) return {};
  if (target != gl::RENDERBUFFER || pname != 0x80A9) return WEBGL_ERROR(*this, gl::INVALID_ENUM), GlValue{};
  // An empty list means no multisampling, in step with renderbuffer_storage, which refuses a
  // nonzero sample count for integer formats.
  if (is_integer_format(format)) return std::vector<int32_t>{};
  if (!is_renderable_format(true, format, has_extension_enabled("EXT_color_buffer_float")))
    return WEBGL_ERROR(*this, gl::INVALID_ENUM), GlValue{};
  check_driver_error();  // an earlier driver error stays queued
  std::vector<int32_t> out;
  if (gl.get_internalformativ) {
    // The first query gets the number of sample counts and the second gets the values, at most 16
    // of them. A count of 4 fills four entries and a count of 20 fills sixteen.
    GLint count = 0;
    gl.get_internalformativ(gl::RENDERBUFFER, format, 0x9380, 1, &count);
    if (count > 0) {
      out.assign(size_t(std::min(count, 16)), 0);
      gl.get_internalformativ(gl::RENDERBUFFER, format, 0x80A9, GLsizei(out.size()), out.data());
    }
  } else if (limits.max_samples >= 1) {
    out.push_back(limits.max_samples);
  }
  // Takes an error the queries may have raised and drops it, so that it is not blamed on a later
  // call.
  gl.get_error();
  return out;
}

GlValue WebGlContext::get_framebuffer_attachment_parameter(uint32_t target, uint32_t attachment,
                                                           uint32_t pname) {
  if (!make_current()) return {};
  constexpr uint32_t OBJECT_TYPE = 0x8CD0, OBJECT_NAME = 0x8CD1, TEXTURE_LEVEL = 0x8CD2,
                     CUBE_FACE = 0x8CD3, TEXTURE_LAYER = 0x8CD4, COLOR_ENCODING = 0x8210,
                     COMPONENT_TYPE = 0x8211;
  auto fail = [&](uint32_t code) {
    WEBGL_ERROR(*this, code);
    return GlValue{};
  };
  uint32_t id;
  if (target == gl::FRAMEBUFFER) id = draw_framebuffer;
  else if (webgl2 && target == gl::READ_FRAMEBUFFER) id = read_framebuffer;
  else if (webgl2 && target == gl::DRAW_FRAMEBUFFER) id = draw_framebuffer;
  else return fail(gl::INVALID_ENUM);
  // Forwards the caller's pname for the given point. The zeroed array makes the answer 0 when the
  // entry point is null or writes nothing.
  auto driver = [&](uint32_t point) -> GlValue {
    GLint v[4] = {};
    if (gl.get_framebuffer_attachment_parameteriv)
      gl.get_framebuffer_attachment_parameteriv(target, point, pname, v);
    return int64_t(v[0]);
  };
  // The drawing buffer has no record, and WebGL 1 does not allow this query on it. In WebGL 2 its
  // names are mapped to the attachment points of the driver framebuffer that stands in for it.
  if (id == 0) {
    if (!webgl2) return fail(gl::INVALID_OPERATION);
    uint32_t mapped = 0;
    bool present = true;
    if (attachment == gl::BACK) mapped = gl::COLOR_ATTACHMENT0;
    else if (attachment == 0x1801) mapped = gl::DEPTH_ATTACHMENT, present = attributes.depth;
    else if (attachment == 0x1802) mapped = gl::STENCIL_ATTACHMENT, present = attributes.stencil;
    else return fail(gl::INVALID_ENUM);
    // A depth or stencil buffer that the context attributes leave out has object type 0, and any
    // other question about it is an error.
    if (!present) return pname == OBJECT_TYPE ? GlValue{int64_t(0)} : fail(gl::INVALID_OPERATION);
    if (pname == OBJECT_TYPE) return int64_t(0x8218);
    if (pname == OBJECT_NAME) return fail(gl::INVALID_ENUM);
    return driver(mapped);
  }
  bool point_ok = attachment == gl::DEPTH_STENCIL_ATTACHMENT || attachment == gl::DEPTH_ATTACHMENT ||
                  attachment == gl::STENCIL_ATTACHMENT ||
                  (attachment >= gl::COLOR_ATTACHMENT0 &&
                   attachment < gl::COLOR_ATTACHMENT0 + color_attachment_limit(target));
  if (!point_ok) return fail(gl::INVALID_ENUM);
  FramebufferRecord* fb = find_framebuffer(id);
  // The empty iterator is only a placeholder for a null record; has tests fb first, so it is never
  // compared or read.
  auto at = fb ? fb->attachments.find(attachment) : decltype(fb->attachments.end()){};
  bool has = fb && at != fb->attachments.end();
  bool sizes = pname >= 0x8212 && pname <= 0x8217;
  // With nothing attached, the type is 0 and the name is an empty value. The remaining parameters
  // fail, and for component type and sizes the error code depends on the version.
  if (!has) {
    if (pname == OBJECT_TYPE) return int64_t(0);
    if (pname == OBJECT_NAME) return GlValue{};
    if (pname == COLOR_ENCODING) return fail(gl::INVALID_OPERATION);
    if (pname == COMPONENT_TYPE || sizes) return fail(webgl2 ? gl::INVALID_OPERATION : gl::INVALID_ENUM);
    return fail(gl::INVALID_ENUM);
  }
  const Attachment& a = at->second;
  // The combined point is queried through its depth half, since framebuffer_renderbuffer attaches
  // the two halves separately in the driver.
  uint32_t query_point = attachment == gl::DEPTH_STENCIL_ATTACHMENT ? gl::DEPTH_ATTACHMENT : attachment;
  switch (pname) {
    case OBJECT_TYPE: return int64_t(a.renderbuffer ? gl::RENDERBUFFER : 0x1702);
    case OBJECT_NAME:
      return GlObject{a.renderbuffer ? ObjectKind::Renderbuffer : ObjectKind::Texture, a.object};
    case TEXTURE_LEVEL:
      if (!a.renderbuffer) return int64_t(a.level);
      break;
    case CUBE_FACE:
      if (!a.renderbuffer) return int64_t(a.face_target >= 0x8515 && a.face_target <= 0x851A ? a.face_target : 0);
      break;
    case TEXTURE_LAYER:
      if (webgl2 && !a.renderbuffer) return int64_t(a.layer);
      break;
    case COLOR_ENCODING: return driver(query_point);
    case COMPONENT_TYPE:
      if (!webgl2) break;
      // The two halves can have different component types, so the combined point has no single
      // answer.
      if (attachment == gl::DEPTH_STENCIL_ATTACHMENT) return fail(gl::INVALID_OPERATION);
      return driver(query_point);
    default:
      if (sizes && webgl2) return driver(query_point);
      break;
  }
  // Each case that breaks ends here, so a parameter that does not suit the attachment kind or the
  // version gives INVALID_ENUM.
  return fail(gl::INVALID_ENUM);
}

}  // namespace webgl
