/*
 * Decides which internal format, pixel format and type combinations a texture upload may use, and
 * translates accepted ones into what a core-profile driver takes. One constant table of sized
 * formats serves the WebGL 2 check, the default format and type lookup, and callers that walk it
 * through sized_format_rows. WebGL 1 combinations are checked by explicit rules that depend on the
 * enabled extensions. gl_core_format does not validate, so a combination should pass
 * check_format_combination first.
 */
#include "webgl/formats.h"

#include <algorithm>

#include "webgl/enums.h"

namespace webgl {
namespace {

constexpr uint32_t UB = 0x1401, B = 0x1400, US = 0x1403, S = 0x1402, UI = 0x1405, I = 0x1404,
                   HF = 0x140B, F = 0x1406;
constexpr uint32_t RED = 0x1903, RED_INT = 0x8D94, RG = 0x8227, RG_INT = 0x8228, RGB = 0x1907,
                   RGB_INT = 0x8D98, RGBA = 0x1908, RGBA_INT = 0x8D99, DEPTH = 0x1902,
                   DEPTH_STENCIL = 0x84F9;

// Each row is one allowed internal format, pixel format and type, and a format with several types
// has several rows. Order matters within a format, because texture_format_and_type returns the
// first match: 0x8D62 gives RGB with UB, not UNSIGNED_SHORT_5_6_5.
constexpr FormatRow kRows[] = {
    {0x8229, RED, UB}, {0x8F94, RED, B}, {0x822D, RED, HF}, {0x822D, RED, F}, {0x822E, RED, F},
    {0x8232, RED_INT, UB}, {0x8231, RED_INT, B}, {0x8234, RED_INT, US}, {0x8233, RED_INT, S},
    {0x8236, RED_INT, UI}, {0x8235, RED_INT, I},
    {0x822B, RG, UB}, {0x8F95, RG, B}, {0x822F, RG, HF}, {0x822F, RG, F}, {0x8230, RG, F},
    {0x8238, RG_INT, UB}, {0x8237, RG_INT, B}, {0x823A, RG_INT, US}, {0x8239, RG_INT, S},
    {0x823C, RG_INT, UI}, {0x823B, RG_INT, I},
    {0x8051, RGB, UB}, {0x8C41, RGB, UB}, {0x8D62, RGB, UB}, {0x8D62, RGB, gl::UNSIGNED_SHORT_5_6_5},
    {0x8F96, RGB, B}, {0x8C3A, RGB, gl::UNSIGNED_INT_10F_11F_11F_REV}, {0x8C3A, RGB, HF},
    {0x8C3A, RGB, F}, {0x8C3D, RGB, gl::UNSIGNED_INT_5_9_9_9_REV}, {0x8C3D, RGB, HF},
    {0x8C3D, RGB, F}, {0x881B, RGB, HF}, {0x881B, RGB, F}, {0x8815, RGB, F},
    {0x8D7D, RGB_INT, UB}, {0x8D8F, RGB_INT, B}, {0x8D77, RGB_INT, US}, {0x8D89, RGB_INT, S},
    {0x8D71, RGB_INT, UI}, {0x8D83, RGB_INT, I},
    {0x8058, RGBA, UB}, {0x8C43, RGBA, UB}, {0x8F97, RGBA, B}, {0x8057, RGBA, UB},
    {0x8057, RGBA, gl::UNSIGNED_SHORT_5_5_5_1}, {0x8057, RGBA, gl::UNSIGNED_INT_2_10_10_10_REV},
    {0x8056, RGBA, UB}, {0x8056, RGBA, gl::UNSIGNED_SHORT_4_4_4_4},
    {0x8059, RGBA, gl::UNSIGNED_INT_2_10_10_10_REV}, {0x881A, RGBA, HF}, {0x881A, RGBA, F},
    {0x8814, RGBA, F},
    {0x8D7C, RGBA_INT, UB}, {0x8D8E, RGBA_INT, B}, {0x906F, RGBA_INT, gl::UNSIGNED_INT_2_10_10_10_REV},
    {0x8D76, RGBA_INT, US}, {0x8D88, RGBA_INT, S}, {0x8D82, RGBA_INT, I}, {0x8D70, RGBA_INT, UI},
    {0x81A5, DEPTH, US}, {0x81A5, DEPTH, UI}, {0x81A6, DEPTH, UI}, {0x8CAC, DEPTH, F},
    {0x88F0, DEPTH_STENCIL, gl::UNSIGNED_INT_24_8},
    {0x8CAD, DEPTH_STENCIL, gl::FLOAT_32_UNSIGNED_INT_24_8_REV},
};
// Stops the build if a row is lost or added by accident, so a deliberate change to the table has
// to update the number too.
static_assert(std::size(kRows) == 67);

bool is_unsized_color(uint32_t f) {
  return f == gl::ALPHA || f == gl::RGB || f == gl::RGBA || f == gl::LUMINANCE ||
         f == gl::LUMINANCE_ALPHA;
}

// Lists types known to either version. Those that WebGL 1 lacks or ties to an extension are sorted
// out later in check_format_combination.
bool is_known_type(uint32_t t) {
  switch (t) {
    case gl::BYTE: case gl::UNSIGNED_BYTE: case gl::SHORT: case gl::UNSIGNED_SHORT: case gl::INT:
    case gl::UNSIGNED_INT: case gl::FLOAT: case gl::HALF_FLOAT: case gl::UNSIGNED_SHORT_4_4_4_4:
    case gl::UNSIGNED_SHORT_5_5_5_1: case gl::UNSIGNED_SHORT_5_6_5:
    case gl::UNSIGNED_INT_2_10_10_10_REV: case gl::UNSIGNED_INT_24_8:
    case gl::UNSIGNED_INT_10F_11F_11F_REV: case gl::UNSIGNED_INT_5_9_9_9_REV:
    case gl::HALF_FLOAT_OES: case gl::FLOAT_32_UNSIGNED_INT_24_8_REV: return true;
    default: return false;
  }
}

// The unsized combinations both versions accept.
bool unsized_base(uint32_t internal, uint32_t format, uint32_t type) {
  // An unsized internal format must equal the pixel format, so RGBA with RGB fails whatever the
  // type.
  if (internal != format) return false;
  if (format == gl::RGBA)
    return type == UB || type == gl::UNSIGNED_SHORT_4_4_4_4 || type == gl::UNSIGNED_SHORT_5_5_5_1;
  if (format == gl::RGB) return type == UB || type == gl::UNSIGNED_SHORT_5_6_5;
  if (format == gl::ALPHA || format == gl::LUMINANCE || format == gl::LUMINANCE_ALPHA)
    return type == UB;
  return false;
}

}  // namespace

// The span views the constant table, so it stays valid for the whole run and copies nothing.
std::span<const FormatRow> sized_format_rows() { return kRows; }

bool is_sized_internal_format(uint32_t internal_format) {
  return std::any_of(std::begin(kRows), std::end(kRows),
                     [&](const FormatRow& r) { return r.internal_format == internal_format; });
}

// Picks a matching format and type for callers that have just an internal format. An unsized
// colour format is its own pixel format with UB, a sized one takes its first row, and anything
// else gives no value.
std::optional<std::pair<uint32_t, uint32_t>> texture_format_and_type(uint32_t internal_format) {
  if (is_unsized_color(internal_format)) return std::make_pair(internal_format, UB);
  for (const FormatRow& r : kRows)
    if (r.internal_format == internal_format) return std::make_pair(r.format, r.type);
  return std::nullopt;
}

// Besides checking the format argument, this decides which error a rejected WebGL 1 internal
// format gets.
bool is_known_format(uint32_t f) {
  switch (f) {
    case gl::STENCIL_INDEX: case gl::DEPTH_COMPONENT: case gl::RED: case gl::ALPHA: case gl::RGB:
    case gl::RGBA: case gl::LUMINANCE: case gl::LUMINANCE_ALPHA: case gl::RG: case gl::RG_INTEGER:
    case gl::DEPTH_STENCIL: case gl::SRGB_EXT: case gl::SRGB_ALPHA_EXT: case gl::RED_INTEGER:
    case gl::RGB_INTEGER: case gl::RGBA_INTEGER: return true;
    default: return false;
  }
}

// Returns 0 for an allowed combination and otherwise the GL error to raise. Unknown enums are
// tested first, so INVALID_ENUM wins over a mismatch.
uint32_t check_format_combination(bool webgl2, const TextureExtensions& ext, uint32_t internal,
                                  uint32_t format, uint32_t type) {
  if (!is_known_format(format)) return gl::INVALID_ENUM;
  if (!is_known_type(type)) return gl::INVALID_ENUM;
  if (webgl2) {
    if (unsized_base(internal, format, type)) return 0;
    for (const FormatRow& r : kRows)
      if (r.internal_format == internal && r.format == format && r.type == type) return 0;
    // A known internal format with the wrong partner is INVALID_OPERATION, and an unknown one is
    // INVALID_VALUE. 0x8058 with RGBA and FLOAT has no row but is in the table, so it gives
    // INVALID_OPERATION.
    return is_sized_internal_format(internal) || is_unsized_color(internal) ? gl::INVALID_OPERATION
                                                                            : gl::INVALID_VALUE;
  }
  // WebGL 1 knows fewer formats and types, and those of an extension the
  // page has not enabled not at all.
  bool type_known = type == UB || type == gl::UNSIGNED_SHORT_5_6_5 || type == gl::UNSIGNED_SHORT_4_4_4_4 ||
                    type == gl::UNSIGNED_SHORT_5_5_5_1 || (type == F && ext.float_textures) ||
                    (type == gl::HALF_FLOAT_OES && ext.half_float_textures) ||
                    ((type == US || type == UI || type == gl::UNSIGNED_INT_24_8) && ext.depth_textures);
  bool format_known = is_unsized_color(format) ||
                      ((format == gl::DEPTH_COMPONENT || format == gl::DEPTH_STENCIL) && ext.depth_textures) ||
                      ((format == gl::SRGB_EXT || format == gl::SRGB_ALPHA_EXT) && ext.srgb);
  // Without the float extension, RGBA with FLOAT stops here with INVALID_ENUM, although
  // is_known_type accepted FLOAT.
  if (!type_known || !format_known) return gl::INVALID_ENUM;
  if (unsized_base(internal, format, type)) return 0;
  // The extension combinations are all unsized too, so the internal format must again equal the
  // pixel format. Each needs its own extension: float and half-float colour, depth, or sRGB with
  // UB.
  if (internal == format) {
    if (is_unsized_color(format) && ((type == F && ext.float_textures) ||
                                     (type == gl::HALF_FLOAT_OES && ext.half_float_textures)))
      return 0;
    if (ext.depth_textures && ((format == gl::DEPTH_COMPONENT && (type == US || type == UI)) ||
                               (format == gl::DEPTH_STENCIL && type == gl::UNSIGNED_INT_24_8)))
      return 0;
    if (ext.srgb && (format == gl::SRGB_EXT || format == gl::SRGB_ALPHA_EXT) && type == UB) return 0;
  }
  // Internal RGBA with format RGB and UB gives INVALID_OPERATION, while internal 0x8229 with RGBA
  // and UB gives INVALID_VALUE because it is not a known format here.
  return is_known_format(internal) ? gl::INVALID_OPERATION : gl::INVALID_VALUE;
}

// Returns an optional channel swizzle followed by the internal format, pixel format and type for
// the driver. Combinations that need no change come back as they were given.
CoreFormat gl_core_format(uint32_t internal, uint32_t format, uint32_t type) {
  // The driver takes HALF_FLOAT rather than the OES value, and the is_float test below relies on
  // this having been replaced.
  if (type == gl::HALF_FLOAT_OES) type = HF;
  bool is_float = type == F || type == HF;
  CoreFormat out{std::nullopt, internal, format, type};
  // A core profile has no alpha or luminance textures, so the data goes into one or two channels
  // and the swizzle puts it back in place. A LUMINANCE texel of 0.5 is stored in red and sampled
  // as (0.5, 0.5, 0.5, 1), and an ALPHA texel of 0.5 as (0, 0, 0, 0.5).
  if (internal == format &&
      (internal == gl::ALPHA || internal == gl::LUMINANCE || internal == gl::LUMINANCE_ALPHA)) {
    uint32_t one = type == F ? 0x822E : type == HF ? 0x822D : 0x8229;  // R32F, R16F, R8
    uint32_t two = type == F ? 0x8230 : type == HF ? 0x822F : 0x822B;  // RG32F, RG16F, RG8
    constexpr uint32_t ZERO = 0, ONE = 1, R = 0x1903, G = 0x1904;
    if (internal == gl::ALPHA) out = {std::array<uint32_t, 4>{ZERO, ZERO, ZERO, R}, one, RED, type};
    if (internal == gl::LUMINANCE) out = {std::array<uint32_t, 4>{R, R, R, ONE}, one, RED, type};
    if (internal == gl::LUMINANCE_ALPHA) out = {std::array<uint32_t, 4>{R, R, R, G}, two, RG, type};
    return out;
  }
  // Unsized depth, float and sRGB formats get a sized one chosen by type: RGBA with F becomes
  // 0x8814 and with HF 0x881A. RGBA with UB matches no branch and stays unsized.
  if (internal == format) {
    if (format == gl::DEPTH_COMPONENT) out.internal_format = type == US ? 0x81A5 : 0x81A6;
    else if (format == gl::DEPTH_STENCIL) out.internal_format = 0x88F0;
    else if (format == gl::RGB && is_float) out.internal_format = type == F ? 0x8815 : 0x881B;
    else if (format == gl::RGBA && is_float) out.internal_format = type == F ? 0x8814 : 0x881A;
    else if (format == gl::SRGB_EXT) out = {std::nullopt, 0x8C41, gl::RGB, type};
    else if (format == gl::SRGB_ALPHA_EXT) out = {std::nullopt, 0x8C43, gl::RGBA, type};
  }
  return out;
}

}  // namespace webgl
