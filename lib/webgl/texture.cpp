/*
 * Implements WebGL texture and sampler objects: scripts hold ids, which are looked up in textures
 * and samplers to find the driver's own names. Arguments are checked against WebGL 1 or WebGL 2
 * rules, and a failed check raises a WebGL error instead of changing driver state. texture_units
 * and sampler_units mirror the bindings by id, so parameter and mipmap calls find their texture
 * through the active unit and the target's slot. Deletion has two stages: delete_texture marks and
 * unbinds, and release_texture frees the driver object and its memory charge once no framebuffer
 * attachment is left.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "webgl/context.h"
#include "webgl/enums.h"
#include "webgl/records.h"

namespace webgl {
namespace {

constexpr uint32_t TEXTURE_2D = 0x0DE1;
constexpr uint32_t TEXTURE_CUBE_MAP = 0x8513;
constexpr uint32_t TEXTURE_CUBE_MAP_POSITIVE_X = 0x8515;
constexpr uint32_t TEXTURE_3D = 0x806F;
constexpr uint32_t TEXTURE_2D_ARRAY = 0x8C1A;
constexpr uint32_t TEXTURE0 = 0x84C0;
constexpr uint32_t TEXTURE_MAG_FILTER = 0x2800;
constexpr uint32_t TEXTURE_MIN_FILTER = 0x2801;
constexpr uint32_t TEXTURE_WRAP_S = 0x2802;
constexpr uint32_t TEXTURE_WRAP_T = 0x2803;
constexpr uint32_t TEXTURE_WRAP_R = 0x8072;
constexpr uint32_t TEXTURE_MIN_LOD = 0x813A;
constexpr uint32_t TEXTURE_MAX_LOD = 0x813B;
constexpr uint32_t TEXTURE_BASE_LEVEL = 0x813C;
constexpr uint32_t TEXTURE_MAX_LEVEL = 0x813D;
constexpr uint32_t TEXTURE_MAX_ANISOTROPY_EXT = 0x84FE;
constexpr uint32_t TEXTURE_COMPARE_MODE = 0x884C;
constexpr uint32_t TEXTURE_COMPARE_FUNC = 0x884D;
constexpr uint32_t TEXTURE_IMMUTABLE_FORMAT = 0x912F;
constexpr uint32_t TEXTURE_IMMUTABLE_LEVELS = 0x82DF;

// The unit slot of a binding target, or -1.
int slot_of(uint32_t target, bool webgl2) {
  switch (target) {
    case TEXTURE_2D: return 0;
    case TEXTURE_CUBE_MAP: return 1;
    // In WebGL 1 the 3D and array targets have no slot, so callers treat them like an unknown
    // target and raise INVALID_ENUM.
    case TEXTURE_3D: return webgl2 ? 2 : -1;
    case TEXTURE_2D_ARRAY: return webgl2 ? 3 : -1;
    default: return -1;
  }
}

// The wrap modes accepted for textures and samplers alike.
bool is_wrap(int32_t i) { return i == 0x2901 || i == 0x812F || i == 0x8370; }

}  // namespace

// Answers the script-side id, not the driver's name; 0 means nothing is bound. The slot is not
// range-checked, so callers must rule out slot_of's -1 before the cast to size_t.
uint32_t WebGlContext::texture_in_slot(size_t slot) const {
  if (active_texture_unit >= texture_units.size()) return 0;
  return texture_units[active_texture_unit][slot];
}

uint32_t WebGlContext::create_texture() {
  if (!make_current()) return 0;
  uint32_t name = 0;
  gl.gen_textures(1, &name);
  if (name == 0) return 0;
  // The id is separate from the driver's name, and it is drawn only after the driver has answered
  // a name. The texture gets its target at its first bind_texture.
  uint32_t id = next_object_id();
  auto record = std::make_unique<TextureRecord>();
  record->gl_name = name;
  textures[id] = std::move(record);
  return id;
}

// Deleting a texture unbinds it from every unit and detaches it from the
// bound framebuffers only; one that a framebuffer not bound holds keeps
// its images, drawable and readable there, until that attachment goes.
void WebGlContext::delete_texture(uint32_t id) {
  if (!make_current()) return;
  auto it = id ? textures.find(id) : textures.end();
  // A deleted record can live on while it is attached somewhere, so the flag makes a second delete
  // a no-op. Unknown ids and 0 are ignored without an error.
  if (it == textures.end() || it->second->deleted) return;
  it->second->deleted = true;
  // bind_texture fixes a texture's target at its first bind, so this one target is right for every
  // slot that holds the id.
  uint32_t target = it->second->target;
  for (size_t unit = 0; unit < texture_units.size(); ++unit) {
    for (uint32_t& slot : texture_units[unit]) {
      if (slot != id) continue;
      slot = 0;
      // Unbinding works on the driver's active unit, so that unit is switched first. A texture
      // bound on units 0 and 3 selects 0x84C0, then 0x84C3, and binds 0 on each.
      gl.active_texture(TEXTURE0 + uint32_t(unit));
      gl.bind_texture(target, 0);
    }
  }
  // The loop may have moved the driver's active unit; this brings it back in line with
  // active_texture_unit.
  gl.active_texture(TEXTURE0 + active_texture_unit);
  // Must come before release_texture, which keeps the record as long as its attachments count is
  // above 0.
  detach_from_bound_framebuffers(id, false);
  release_texture(id);
}

// Does nothing unless the texture is marked deleted and has no attachments left, so it may be
// tried after any detach. It does not make the context current itself: the caller must have done
// so.
void WebGlContext::release_texture(uint32_t id) {
  auto it = id ? textures.find(id) : textures.end();
  if (it == textures.end() || !it->second->deleted || it->second->attachments > 0) return;
  // Moved out of the map before the erase, because the driver name and the byte total are still
  // needed below.
  std::unique_ptr<TextureRecord> record = std::move(it->second);
  textures.erase(it);
  if (record->gl_name) gl.delete_textures(1, &record->gl_name);
  charge_memory(record->total_bytes(), 0);
}

bool WebGlContext::is_texture(uint32_t id) {
  if (!make_current()) return false;
  auto it = textures.find(id);
  // A created texture that was never bound has target 0 and does not count as a texture yet.
  return it != textures.end() && it->second->target != 0 && !it->second->deleted;
}

void WebGlContext::bind_texture(uint32_t target, uint32_t id) {
  if (!make_current()) return;
  int slot = slot_of(target, webgl2);
  if (slot < 0) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  uint32_t name = 0;
  if (id != 0) {
    auto it = textures.find(id);
    if (it == textures.end() || it->second->deleted) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    // The first bind decides the target for good: a texture first bound to TEXTURE_2D answers
    // INVALID_OPERATION when bound to TEXTURE_CUBE_MAP later.
    if (it->second->target != 0 && it->second->target != target)
      return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    it->second->target = target;
    name = it->second->gl_name;
  }
  // The mirror keeps the id while the driver gets its own name; id 0 clears the slot and unbinds
  // in the driver.
  if (active_texture_unit < texture_units.size())
    texture_units[active_texture_unit][size_t(slot)] = id;
  gl.bind_texture(target, name);
}

void WebGlContext::active_texture(uint32_t texture) {
  if (!make_current()) return;
  // Unsigned subtraction lets one comparison reject both ends: 0x84C2 gives unit 2, while 0x84BF
  // wraps to 0xFFFFFFFF and fails the range check.
  uint32_t unit = texture - TEXTURE0;
  if (unit >= texture_units.size()) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  active_texture_unit = unit;
  gl.active_texture(texture);
}

// Answers 0 for an acceptable value, otherwise the error to raise. Callers pass the same value as
// i and f, since enum-like parameters are judged by i and numeric ones by f. The texture flag is
// false for samplers, which have no base or max level.
uint32_t WebGlContext::check_parameter(uint32_t pname, int32_t i, float f, bool texture) const {
  switch (pname) {
    case TEXTURE_MAG_FILTER:
      return i == 0x2600 || i == 0x2601 ? 0 : gl::INVALID_ENUM;
    case TEXTURE_MIN_FILTER:
      return i == 0x2600 || i == 0x2601 || (i >= 0x2700 && i <= 0x2703) ? 0 : gl::INVALID_ENUM;
    case TEXTURE_WRAP_S: case TEXTURE_WRAP_T: return is_wrap(i) ? 0 : gl::INVALID_ENUM;
    case TEXTURE_WRAP_R: return webgl2 && is_wrap(i) ? 0 : gl::INVALID_ENUM;
    case TEXTURE_MIN_LOD: case TEXTURE_MAX_LOD:
      return webgl2 && std::isfinite(f) ? 0 : gl::INVALID_ENUM;
    case TEXTURE_BASE_LEVEL: case TEXTURE_MAX_LEVEL:
      if (!texture || !webgl2) return gl::INVALID_ENUM;
      return f < 0 ? gl::INVALID_VALUE : 0;
    case TEXTURE_MAX_ANISOTROPY_EXT:
      if (!has_extension_enabled("EXT_texture_filter_anisotropic")) return gl::INVALID_ENUM;
      // NaN needs its own test because NaN < 1.0f is false and would pass.
      return std::isnan(f) || f < 1.0f ? gl::INVALID_VALUE : 0;
    case TEXTURE_COMPARE_MODE: return webgl2 && (i == 0 || i == 0x884E) ? 0 : gl::INVALID_ENUM;
    case TEXTURE_COMPARE_FUNC:
      return webgl2 && i >= 0x0200 && i <= 0x0207 ? 0 : gl::INVALID_ENUM;
    default: return gl::INVALID_ENUM;
  }
}

void WebGlContext::tex_parameter(uint32_t target, uint32_t pname, int32_t i, float f, bool is_float) {
  if (!make_current()) return;
  int slot = slot_of(target, webgl2);
  if (slot < 0) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (texture_in_slot(size_t(slot)) == 0) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // Fills in the form the script did not give, as check_parameter may look at either one.
  if (is_float)
    i = saturate_to_i32(f);
  else
    f = float(i);
  if (uint32_t error = check_parameter(pname, i, f, true)) return WEBGL_ERROR(*this, error);
  // The value goes to the driver in the form it arrived in, so a fractional LOD keeps its
  // fraction.
  if (is_float && gl.tex_parameterf)
    gl.tex_parameterf(target, pname, f);
  else if (!is_float)
    gl.tex_parameteri(target, pname, i);
}

GlValue WebGlContext::get_tex_parameter(uint32_t target, uint32_t pname) {
  if (!make_current()) return {};
  int slot = slot_of(target, webgl2);
  if (slot < 0) {
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return {};
  }
  // An empty slot answers id 0, which no texture has, so the lookup fails and INVALID_OPERATION
  // follows.
  auto it = textures.find(texture_in_slot(size_t(slot)));
  if (it == textures.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return {};
  }
  // The buffer starts zeroed, so a missing driver entry point answers 0 rather than garbage; only
  // the first element is used.
  auto as_int = [&]() -> GlValue {
    GLint v[4] = {};
    if (gl.get_tex_parameteriv) gl.get_tex_parameteriv(target, pname, v);
    return int64_t(v[0]);
  };
  auto as_float = [&]() -> GlValue {
    float v[4] = {};
    if (gl.get_tex_parameterfv) gl.get_tex_parameterfv(target, pname, v);
    return double(v[0]);
  };
  // A parameter this context does not offer breaks out of the switch and reaches the INVALID_ENUM
  // at the end.
  switch (pname) {
    case TEXTURE_MAG_FILTER: case TEXTURE_MIN_FILTER: case TEXTURE_WRAP_S: case TEXTURE_WRAP_T:
      return as_int();
    case TEXTURE_WRAP_R: case TEXTURE_BASE_LEVEL: case TEXTURE_MAX_LEVEL:
    case TEXTURE_COMPARE_MODE: case TEXTURE_COMPARE_FUNC:
      if (webgl2) return as_int();
      break;
    case TEXTURE_MIN_LOD: case TEXTURE_MAX_LOD:
      if (webgl2) return as_float();
      break;
    case TEXTURE_MAX_ANISOTROPY_EXT:
      if (has_extension_enabled("EXT_texture_filter_anisotropic")) return as_float();
      break;
    case TEXTURE_IMMUTABLE_FORMAT:
      // Immutability is answered from the record, without asking the driver.
      if (webgl2) return it->second->immutable;
      break;
    case TEXTURE_IMMUTABLE_LEVELS:
      if (webgl2) return int64_t(it->second->immutable_levels);
      break;
    default: break;
  }
  WEBGL_ERROR(*this, gl::INVALID_ENUM);
  return {};
}

bool WebGlContext::mipmap_format(uint32_t internal_format) const {
  switch (internal_format) {
    // The unsized formats but sRGB ones, and the sized ones both
    // renderable and filterable.
    case gl::ALPHA: case gl::LUMINANCE: case gl::LUMINANCE_ALPHA: case gl::RGB: case gl::RGBA:
    case 0x8229: case 0x822B: case 0x8051: case 0x8D62: case 0x8056: case 0x8057: case 0x8058: case 0x8059:
    case 0x8C43:  // R8, RG8, RGB8, RGB565, RGBA4, RGB5_A1, RGBA8, RGB10_A2, SRGB8_ALPHA8
      return true;
    case 0x822D: case 0x822F: case 0x881A: case 0x8C3A:  // R16F, RG16F, RGBA16F, R11F_G11F_B10F
      return has_extension_enabled("EXT_color_buffer_float");
    // These become filterable only through the second extension: RGBA32F with
    // EXT_color_buffer_float alone is refused.
    case 0x822E: case 0x8230: case 0x8814:  // R32F, RG32F, RGBA32F
      return has_extension_enabled("EXT_color_buffer_float") && has_extension_enabled("OES_texture_float_linear");
    default: return false;
  }
}

void WebGlContext::generate_mipmap(uint32_t target) {
  // Declared first so that it spans the driver's work; when the watchdog fired meanwhile, its
  // destructor marks the context lost on return.
  GpuWatch watch(*this);
  if (!make_current()) return;
  int slot = slot_of(target, webgl2);
  if (slot < 0) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  auto it = textures.find(texture_in_slot(size_t(slot)));
  // Levels are recorded per face, so a cube map is judged by its positive X face and the others
  // are compared with it below.
  uint32_t base_face = target == TEXTURE_CUBE_MAP ? TEXTURE_CUBE_MAP_POSITIVE_X : target;
  // WebGL 2 fills the levels above the texture's base level.
  GLint base_level = 0;
  if (webgl2 && it != textures.end() && gl.get_tex_parameteriv) gl.get_tex_parameteriv(target, TEXTURE_BASE_LEVEL, &base_level);
  // An immutable texture's base level counts within its levels.
  if (it != textures.end() && it->second->immutable)
    base_level = std::clamp<GLint>(base_level, 0, GLint(it->second->immutable_levels) - 1);
  // Null when nothing is bound or the base level was never given an image; both end in
  // INVALID_OPERATION.
  const LevelInfo* base = it == textures.end() ? nullptr : it->second->level(base_face, base_level);
  if (!base || base->width == 0 || base->height == 0 || base->depth == 0 || !mipmap_format(base->internal_format))
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // v & (v - 1) clears the lowest set bit, so only powers of two give 0: 64 & 63 is 0, but 96 & 95
  // is 64.
  auto pow2 = [](int32_t v) { return v >= 1 && (v & (v - 1)) == 0; };
  if (!webgl2 && (!pow2(base->width) || !pow2(base->height)))
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // A cube map needs its six base faces alike.
  if (target == TEXTURE_CUBE_MAP) {
    for (uint32_t f = 1; f < 6; f++) {
      const LevelInfo* face = it->second->level(TEXTURE_CUBE_MAP_POSITIVE_X + f, base_level);
      if (!face || face->width != base->width || face->height != base->height ||
          face->internal_format != base->internal_format || face->type != base->type)
        return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    }
  }
  check_driver_error();  // an earlier driver error stays queued
  if (gl.generate_mipmap) gl.generate_mipmap(target);
  // The queue was drained just before the call, so an error here belongs to the generation itself;
  // the level records then stay as they were.
  if (check_driver_error() != 0) return;
  TextureRecord& tex = *it->second;
  // Copied by value, because base points into the record that set_level changes below.
  LevelInfo info = *base;
  std::vector<uint32_t> faces;
  if (target == TEXTURE_CUBE_MAP)
    for (uint32_t f = 0; f < 6; f++) faces.push_back(TEXTURE_CUBE_MAP_POSITIVE_X + f);
  else
    faces.push_back(target);
  // One level of one face, held back until the byte totals are known.
  struct Entry {
    uint32_t face;
    int32_t level;
    LevelInfo info;
    uint64_t bytes;
  };
  std::vector<Entry> chain;
  int32_t w = info.width, h = info.height, d = info.depth;
  uint64_t texel = bytes_per_texel(info.internal_format, info.format, info.type);
  // Immutable storage cannot grow: with 3 levels the last is 2. Otherwise the shrinking size alone
  // ends the loop.
  int32_t last = tex.immutable ? int32_t(tex.immutable_levels) - 1 : std::numeric_limits<int32_t>::max();
  // The test sees the size of the level before. An 8x2 base at level 0 yields 4x1, 2x1 and 1x1,
  // then stops. Depth shrinks only for 3D textures; an array keeps its layer count, so 4x4x6 gives
  // 2x2x6 and 1x1x6.
  for (int32_t level = base_level + 1; level <= last && !(w <= 1 && h <= 1 && (target != TEXTURE_3D || d <= 1));
       level++) {
    w = std::max(w / 2, 1);
    h = std::max(h / 2, 1);
    if (target == TEXTURE_3D) d = std::max(d / 2, 1);
    LevelInfo li = info;
    li.width = w;
    li.height = h;
    li.depth = d;
    // The width is widened to 64 bits first, so the product is not cut to 32 bits. At 4 bytes a
    // texel, a 4x1 level takes 16 bytes per face.
    for (uint32_t face : faces)
      chain.push_back({face, level, li, uint64_t(w) * texel * uint64_t(h) * uint64_t(d)});
  }
  // Summed before set_level records the new levels, so the bytes being replaced are still the old
  // ones. A level without a recorded size adds nothing to the old total.
  uint64_t old_bytes = 0, new_bytes = 0;
  for (const Entry& e : chain) {
    auto s = tex.sizes.find({e.face, e.level});
    if (s != tex.sizes.end()) old_bytes += s->second;
    new_bytes += e.bytes;
  }
  // The driver has made the levels: they are recorded (and charged when the
  // budget allows) whatever the budget answers.
  charge_memory(old_bytes, new_bytes);
  for (const Entry& e : chain) tex.set_level(e.face, e.level, e.info, e.bytes);
}

uint32_t WebGlContext::create_sampler() {
  // Samplers exist only in WebGL 2; a WebGL 1 context answers 0 without raising an error.
  if (!make_current() || !webgl2) return 0;
  uint32_t name = 0;
  gl.gen_samplers(1, &name);
  if (name == 0) return 0;
  uint32_t id = next_object_id();
  samplers[id] = name;
  return id;
}

void WebGlContext::delete_sampler(uint32_t id) {
  if (!make_current()) return;
  auto it = samplers.find(id);
  if (it == samplers.end()) return;
  uint32_t name = it->second;
  samplers.erase(it);
  // Deleting a bound sampler resets its units in the driver by itself, so only the mirror has to
  // be cleared here.
  for (uint32_t& unit : sampler_units)
    if (unit == id) unit = 0;
  if (name && gl.delete_samplers) gl.delete_samplers(1, &name);
}

bool WebGlContext::is_sampler(uint32_t id) { return make_current() && samplers.contains(id); }

void WebGlContext::bind_sampler(uint32_t unit, uint32_t id) {
  if (!make_current()) return;
  // unit is a plain index here, not TEXTURE0 + n as in active_texture.
  if (unit >= sampler_units.size()) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  uint32_t name = 0;
  if (id != 0) {
    auto it = samplers.find(id);
    if (it == samplers.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    name = it->second;
  }
  sampler_units[unit] = id;
  gl.bind_sampler(unit, name);
}

void WebGlContext::sampler_parameter(uint32_t id, uint32_t pname, int32_t i, float f, bool is_float) {
  if (!make_current()) return;
  auto it = samplers.find(id);
  if (it == samplers.end()) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (is_float)
    i = saturate_to_i32(f);
  else
    f = float(i);
  // Passing false refuses the base and max level parameters, which belong to textures only.
  if (uint32_t error = check_parameter(pname, i, f, false)) return WEBGL_ERROR(*this, error);
  if (is_float && gl.sampler_parameterf) gl.sampler_parameterf(it->second, pname, f);
  if (!is_float && gl.sampler_parameteri) gl.sampler_parameteri(it->second, pname, i);
}

GlValue WebGlContext::get_sampler_parameter(uint32_t id, uint32_t pname) {
  if (!make_current()) return {};
  auto it = samplers.find(id);
  if (it == samplers.end()) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return {};
  }
  // Decided before the driver is asked, so a parameter that this context or its enabled extensions
  // lack raises INVALID_ENUM here.
  bool known = false;
  switch (pname) {
    case TEXTURE_MAG_FILTER: case TEXTURE_MIN_FILTER: case TEXTURE_WRAP_S: case TEXTURE_WRAP_T:
      known = true; break;
    case TEXTURE_WRAP_R: case TEXTURE_MIN_LOD: case TEXTURE_MAX_LOD: case TEXTURE_COMPARE_MODE:
    case TEXTURE_COMPARE_FUNC: known = webgl2; break;
    case TEXTURE_MAX_ANISOTROPY_EXT: known = has_extension_enabled("EXT_texture_filter_anisotropic"); break;
    default: break;
  }
  if (!known) {
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return {};
  }
  // These can hold fractions, so they are read as floats; an integer query would lose the .5 of a
  // LOD of 1.5.
  if (pname == TEXTURE_MIN_LOD || pname == TEXTURE_MAX_LOD || pname == TEXTURE_MAX_ANISOTROPY_EXT) {
    float v[4] = {};
    if (gl.get_sampler_parameterfv) gl.get_sampler_parameterfv(it->second, pname, v);
    return double(v[0]);
  }
  GLint v[4] = {};
  if (gl.get_sampler_parameteriv) gl.get_sampler_parameteriv(it->second, pname, v);
  return int64_t(v[0]);
}

}  // namespace webgl
