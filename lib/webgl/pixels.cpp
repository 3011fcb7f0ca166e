/*
 * Moves pixels between page memory, buffers, textures and the framebuffer, checking sizes and
 * formats before the driver touches raw memory. An upload passes target, size and format checks,
 * then prepare_pixels borrows the caller's bytes, names a buffer offset or builds a tight block;
 * upload_with_tight_unpack sets the matching unpack state and checked_upload measures once more
 * before the driver call. Defining a level also charges the memory budget and records the level,
 * which later sub-images and copies rely on. Reads are clipped to the framebuffer. These paths
 * share the pack and unpack state in `gl` and restore what they change.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "webgl/context.h"
#include "webgl/enums.h"
#include "webgl/formats.h"
#include "webgl/records.h"

namespace webgl {
namespace {

constexpr uint32_t TEXTURE_2D = 0x0DE1;
constexpr uint32_t TEXTURE_CUBE_MAP = 0x8513;
// The six cube faces are consecutive values from here to CUBE_NEGATIVE_Z: bound_texture_for tests
// the range, and tex_storage counts up from the first.
constexpr uint32_t CUBE_POSITIVE_X = 0x8515;
constexpr uint32_t CUBE_NEGATIVE_Z = 0x851A;
constexpr uint32_t TEXTURE_3D = 0x806F;
constexpr uint32_t TEXTURE_2D_ARRAY = 0x8C1A;
constexpr uint32_t TEXTURE_MAX_LEVEL = 0x813D;
// The largest block, 2^30 bytes, that prepare_pixels builds for a zero fill or as the RGBA form of
// an image. Beyond it the page gets OUT_OF_MEMORY instead of the process attempting the
// allocation.
constexpr uint64_t kZeroFillLimit = 1073741824;

// Both helpers return false when the result does not fit 64 bits. `out` then holds the wrapped
// value, so callers chain the calls with && and drop the result on false.
bool mul(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }
bool add(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_add_overflow(a, b, &out); }

// Rounds v up to a multiple of a, which must not be 0: 15 with a = 4 gives 16. An overflow clears
// `ok`; nothing here sets it back to true, so one flag can run through a chain of steps.
uint64_t round_up(uint64_t v, uint64_t a, bool& ok) {
  uint64_t r = v % a;
  if (r == 0) return v;
  uint64_t out = 0;
  ok = ok && add(v, a - r, out);
  return out;
}

// Element size of a pixel type, for the unpack-buffer offset rule.
uint32_t element_size(uint32_t type) {
  switch (type) {
    case gl::SHORT: case gl::UNSIGNED_SHORT: case gl::HALF_FLOAT: case gl::HALF_FLOAT_OES:
    case gl::UNSIGNED_SHORT_4_4_4_4: case gl::UNSIGNED_SHORT_5_5_5_1: case gl::UNSIGNED_SHORT_5_6_5:
      return 2;
    case gl::INT: case gl::UNSIGNED_INT: case gl::FLOAT: case gl::UNSIGNED_INT_2_10_10_10_REV:
    case gl::UNSIGNED_INT_24_8: case gl::UNSIGNED_INT_10F_11F_11F_REV:
    case gl::UNSIGNED_INT_5_9_9_9_REV: case gl::FLOAT_32_UNSIGNED_INT_24_8_REV: return 4;
    // Types not listed count as single bytes, for which any offset passes the modulo test in
    // prepare_pixels; with UNSIGNED_SHORT_5_6_5 an offset of 3 fails it.
    default: return 1;
  }
}

// Works on the bits of a non-negative float, as the sign is not carried over; convert_rgba passes
// 0 to 1. Values below 2^-14 become 0 instead of half subnormals, and values from 65536 up become
// infinity.
uint16_t to_half(float v) {
  uint32_t q;
  std::memcpy(&q, &v, 4);
  if (q <= 0x387FFFFF) return 0;
  if (q > 0x477FFFFF) return 0x7C00;
  // Drops 13 mantissa bits, moves the exponent bias from 127 to 15 (112 << 10 is 0x1C000) and adds
  // the highest dropped bit to round. For 1.0, 0x3F800000 >> 13 is 0x1FC00, less 0x1C000 gives
  // 0x3C00.
  return uint16_t((q >> 13) - 0x1C000 + ((q >> 12) & 1));
}

// One image-upload's geometry, for the checked entry points.
struct Upload {
  // `three_d` and `sub` together pick one of the four driver calls in checked_upload. A sub-image
  // ignores `internal_format`, a definition ignores x, y and z, and the 2D calls ignore z and
  // depth.
  bool three_d = false;
  bool sub = false;
  uint32_t target = 0;
  int32_t level = 0;
  uint32_t internal_format = 0;
  int32_t x = 0, y = 0, z = 0;
  int32_t width = 0, height = 0, depth = 1;
  uint32_t format = 0;
  uint32_t type = 0;
};

// Calls the driver only when the client memory holds everything the
// shadowed unpack state makes it read.
bool checked_upload(GlFns& gl, const Upload& u, const uint8_t* data, size_t length,
                    std::optional<uint64_t> buffer_offset) {
  const void* pointer = nullptr;
  // The driver reads the pointer as an offset while an unpack buffer is bound and as an address
  // otherwise. The source must therefore agree with the binding in gl.unpack_buffer; a mismatch
  // would make it read from a wrong place.
  if (buffer_offset) {
    if (gl.unpack_buffer == 0) return false;
    pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(*buffer_offset));
  } else {
    if (gl.unpack_buffer != 0) return false;
    auto bpp = bytes_per_pixel(u.format, u.type);
    if (!bpp) return false;
    // Measured under the unpack state in gl.unpack at this moment, so the state the pixels were
    // laid out for must already be set; upload_with_tight_unpack does that. An upload that needs 0
    // bytes may come with an empty block and then passes null.
    auto need = unpack_byte_size(u.width, u.height, u.depth, *bpp, gl.unpack, u.three_d);
    if (!need || length < *need) return false;
    pointer = length == 0 ? nullptr : data;
  }
  // A driver function that is absent gives false instead of a call through null; tex_image_level
  // and tex_sub_image report that as INVALID_OPERATION.
  if (u.three_d && u.sub) {
    if (!gl.tex_sub_image_3d) return false;
    gl.tex_sub_image_3d(u.target, u.level, u.x, u.y, u.z, u.width, u.height, u.depth, u.format,
                        u.type, pointer);
  } else if (u.three_d) {
    if (!gl.tex_image_3d) return false;
    gl.tex_image_3d(u.target, u.level, GLint(u.internal_format), u.width, u.height, u.depth, 0,
                    u.format, u.type, pointer);
  } else if (u.sub) {
    if (!gl.tex_sub_image_2d) return false;
    gl.tex_sub_image_2d(u.target, u.level, u.x, u.y, u.width, u.height, u.format, u.type, pointer);
  } else {
    if (!gl.tex_image_2d) return false;
    gl.tex_image_2d(u.target, u.level, GLint(u.internal_format), u.width, u.height, 0, u.format,
                    u.type, pointer);
  }
  return true;
}

bool read_pixels_checked(GlFns& gl, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t format,
                         uint32_t type, std::span<uint8_t> destination) {
  // The destination is client memory, which the driver would take for an offset if a pack buffer
  // were bound, so that case fails here. copy_through_readback unbinds the buffer before it calls.
  if (gl.pack_buffer != 0 || w < 0 || h < 0 || !gl.read_pixels) return false;
  if (!bytes_per_pixel(format, type)) return false;
  // An empty rectangle writes nothing and may come with an empty destination; otherwise the
  // destination must hold the full layout under the current pack state, skips and row padding
  // included.
  if (w != 0 && h != 0) {
    auto need = pack_byte_size(w, h, format, type, gl.pack);
    if (!need || destination.size() < *need) return false;
  }
  gl.read_pixels(x, y, w, h, format, type, destination.data());
  return true;
}

// sRGB colour bytes re-expressed in Display P3, which shares sRGB's
// transfer curve and white point but has wider primaries.
void srgb_to_display_p3(uint8_t rgb[3]) {
  // Decodes the 256 possible sRGB bytes to linear light. The table is built on the first call and
  // kept, which spares a pow per channel on the way in.
  static const std::array<float, 256> linear = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; i++) {
      double c = i / 255.0;
      t[size_t(i)] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  // Each row sums to about 1, so white and greys keep their values while saturated colours move
  // inward.
  static constexpr float m[3][3] = {{0.8224621f, 0.1775380f, 0.0000000f},
                                    {0.0331941f, 0.9668058f, 0.0000000f},
                                    {0.0170827f, 0.0723974f, 0.9105199f}};
  // The three linear inputs are taken before the loop because it overwrites rgb one channel at a
  // time while later channels still need the old values.
  float l[3] = {linear[rgb[0]], linear[rgb[1]], linear[rgb[2]]};
  for (int c = 0; c < 3; c++) {
    double v = std::clamp(double(m[c][0] * l[0] + m[c][1] * l[1] + m[c][2] * l[2]), 0.0, 1.0);
    double e = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    rgb[c] = uint8_t(std::lround(e * 255));
  }
}

// Reciprocals that turn the un-premultiplying division (v * 255 + a / 2) / a
// into a multiply and a shift, exact for every colour v and alpha a from 1
// to 254: (n * kReciprocal[a]) >> 32 == n / a for every n below 2^16.
constexpr std::array<uint64_t, 256> kReciprocal = [] {
  // Entry 0 stays 0, and callers leave out alpha 0 before they divide. The + 1 makes the
  // reciprocal slightly too large, so that the truncating shift does not fall one below the true
  // quotient.
  std::array<uint64_t, 256> r{};
  for (uint64_t a = 1; a < 256; a++) r[a] = (uint64_t(1) << 32) / a + 1;
  return r;
}();

// With v = 64 and a = 128 the sum is 16384 and the result 128. The cap catches a colour above its
// alpha, which valid premultiplied data does not have: v = 200 with a = 100 would give 510 and
// gives 255.
uint32_t unpremultiply(uint32_t v, uint32_t a) {
  return std::min<uint32_t>(255, uint32_t((uint64_t(v * 255 + a / 2) * kReciprocal[a]) >> 32));
}

// c * a / 255 rounded to nearest: (x + 1 + (x >> 8)) >> 8 is x / 255 for
// every x the products reach.
uint32_t premultiply(uint32_t c, uint32_t a) {
  // For c = 200 and a = 128, x is 25727 and (25727 + 1 + 100) >> 8 is 100, the rounded value of
  // 100.39. Alpha 255 returns the colour unchanged and alpha 0 returns 0.
  uint32_t x = c * a + 127;
  return (x + 1 + (x >> 8)) >> 8;
}

// One source pixel in Display P3 as R, G, B, A bytes: straight, or
// premultiplied when `premultiplied` asks, whichever way the source holds it.
void display_p3_rgba(const TextureSource& s, size_t index, bool premultiplied, uint8_t out[4]) {
  // `straight` wins when it is filled: four bytes per pixel in R, G, B, A order. Otherwise
  // `pixels` holds premultiplied words with alpha in the top byte, then red, green and blue, hence
  // the shifts 16, 8 and 0.
  if (!s.straight.empty()) {
    std::memcpy(out, s.straight.data() + index * 4, 4);
  } else {
    uint32_t p = s.pixels[index], a = p >> 24;
    out[3] = uint8_t(a);
    for (int c = 0; c < 3; c++) {
      uint32_t v = p >> (16 - 8 * c) & 0xFF;
      out[c] = uint8_t(a != 0 && a != 255 ? unpremultiply(v, a) : v);
    }
  }
  // The conversion needs straight colour because its transfer curve is not linear, so the source
  // is un-premultiplied before it and any wanted premultiplication comes after it.
  srgb_to_display_p3(out);
  if (premultiplied)
    for (int c = 0; c < 3; c++) out[c] = uint8_t(premultiply(out[c], out[3]));
}

// The w x h x d RGBA8 block an upload takes from an image source. Skip
// pixels, skip rows, skip images and the image height pick the part of
// the source, in its own rows: image i of the block starts (skip images +
// i) x (image height, or h) + skip rows rows from the top. Flipping turns
// the whole source over first. What lies outside the source stays zero.
std::vector<uint8_t> image_to_rgba(const TextureSource& s, int32_t w, int32_t h, int32_t d, bool flip,
                                   bool keep_premultiplied, const PixelStore& store, bool three_d) {
  // Expects w, h and d not negative, a bounded product and a source that holds width x height
  // pixels; prepare_pixels checks these first, and the rows below are read without further bounds
  // tests on the pixel storage.
  std::vector<uint8_t> out(size_t(w) * size_t(h) * size_t(d) * 4, 0);
  int64_t rows_per_image = three_d && store.image_height > 0 ? store.image_height : h;
  int64_t skip_images = three_d ? std::max(store.skip_images, 0) : 0;
  int64_t skip_rows = std::max(store.skip_rows, 0), skip_pixels = std::max(store.skip_pixels, 0);
  // The columns the source can still supply right of the skipped ones: a source 10 wide with 7
  // skipped gives 3 of a wanted 5, and the other 2 stay zero. Skipping past the width gives 0.
  int64_t cols = std::clamp<int64_t>(int64_t(s.width) - skip_pixels, 0, w);
  for (int32_t i = 0; i < d; i++) {
    for (int32_t r = 0; r < h; r++) {
      int64_t sy = (skip_images + i) * rows_per_image + skip_rows + r;
      // Later rows of the same image lie further down, so the first one outside ends the image.
      // The test comes before the flip, which would otherwise turn such a row into a negative
      // index.
      if (sy >= int64_t(s.height)) break;
      // The skips count rows of the flipped source: in a source 4 rows high, row 0 of the block
      // comes from source row 3.
      if (flip) sy = int64_t(s.height) - 1 - sy;
      uint8_t* dst = out.data() + (size_t(i) * size_t(h) + size_t(r)) * size_t(w) * 4;
      size_t from = size_t(sy) * s.width + size_t(skip_pixels);
      if (s.to_display_p3) {
        for (int64_t c = 0; c < cols; c++) display_p3_rgba(s, from + size_t(c), keep_premultiplied, dst + c * 4);
      } else if (!s.straight.empty()) {
        // Straight bytes as they are, or premultiplied.
        std::memcpy(dst, s.straight.data() + from * 4, size_t(cols) * 4);
        // Multiplies in place. The alpha byte is read for each of the three colours and not
        // changed, so their order does not matter.
        if (keep_premultiplied)
          for (int64_t c = 0; c < cols; c++)
            for (int k = 0; k < 3; k++) dst[c * 4 + k] = uint8_t(premultiply(dst[c * 4 + k], dst[c * 4 + 3]));
      } else {
        const uint32_t* row = s.pixels.data() + from;
        for (int64_t c = 0; c < cols; c++) {
          uint32_t p = row[c], a = p >> 24, red = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
          // The words are premultiplied, so the division is needed when straight colour is wanted.
          // Alpha 255 would change nothing, and alpha 0 has no colour to recover.
          if (!keep_premultiplied && a != 0 && a != 255) {
            red = unpremultiply(red, a);
            g = unpremultiply(g, a);
            b = unpremultiply(b, a);
          }
          uint8_t* d = dst + c * 4;
          d[0] = uint8_t(red);
          d[1] = uint8_t(g);
          d[2] = uint8_t(b);
          d[3] = uint8_t(a);
        }
      }
    }
  }
  return out;
}

// A channel value 0..1 as an unsigned float of 5 exponent bits and
// `mantissa` bits (the 11- and 10-bit floats), rounded to nearest.
uint32_t small_float(float v, int mantissa) {
  // Written as !(v > 0) so that NaN ends here with 0 together with zero and negative values; these
  // formats have no sign bit.
  if (!(v > 0)) return 0;
  uint32_t q;
  std::memcpy(&q, &v, 4);
  // Moves the exponent from the float's bias of 127 to the small format's 15. Results up to 0 need
  // the subnormal form, and results from 31 up become the infinity pattern.
  int32_t e = int32_t(q >> 23 & 0xFF) - 127 + 15;
  uint32_t m = q & 0x7FFFFF;
  if (e <= 0) {
    // Below the smallest normal: m' = v * 2^(14 + mantissa).
    return uint32_t(std::lround(std::ldexp(double(v), 14 + mantissa)));
  }
  if (e >= 31) return 31u << mantissa;
  uint32_t bits = uint32_t(e) << 23 | m;
  // Adds half of the last kept place and then cuts. A carry out of the mantissa runs into the
  // exponent, which is the right next value. For 1.0 with 6 mantissa bits this gives 15 << 6, or
  // 960.
  return (bits + (1u << (22 - mantissa))) >> (23 - mantissa);
}

// R, G, B 0..1 as RGB9_E5: a shared 5-bit exponent and three 9-bit mantissas.
uint32_t rgb9e5(float r, float g, float b) {
  // The largest channel sets the shared exponent. For a top of 1.0 the exponent is 16 and the
  // scale 2^-8, so the mantissa is 256. The floor of -16 keeps the exponent field from going below
  // 0.
  float top = std::max({r, g, b, 0.0f});
  if (top <= 0) return 0;
  int32_t exp = std::max(-16, int32_t(std::floor(std::log2(top)))) + 1 + 15;
  double scale = std::ldexp(1.0, exp - 15 - 9);
  // The largest mantissa may round up to 512, which does not fit 9 bits and would be masked to 0.
  // With a top of 0.9999 the scale 2^-9 gives 512; doubling the scale gives 256 with the exponent
  // one higher.
  if (std::lround(top / scale) == 512) {
    scale *= 2;
    exp++;
  }
  auto m = [scale](float c) { return uint32_t(std::lround(std::max(c, 0.0f) / scale)) & 0x1FF; };
  return m(r) | m(g) << 9 | m(b) << 18 | uint32_t(exp) << 27;
}

// RGBA8 pixels converted to (format, type); none for a pair image sources
// cannot fill.
// RGBA bytes are what the driver takes already and pass as they are.
std::optional<std::vector<uint8_t>> convert_rgba(std::vector<uint8_t> rgba, uint32_t format, uint32_t type) {
  if ((format == gl::RGBA || format == gl::SRGB_ALPHA_EXT) && type == gl::UNSIGNED_BYTE) return rgba;
  // The source bytes an output pixel takes, in output order. Luminance comes from the red byte,
  // and ALPHA takes byte 3 alone, which copy_through_readback relies on for its RGBA read-back.
  std::vector<int> channels;
  bool integer = false;
  switch (format) {
    case gl::RGBA_INTEGER: integer = true; [[fallthrough]];
    case gl::RGBA: case gl::SRGB_ALPHA_EXT: channels = {0, 1, 2, 3}; break;
    case gl::RGB_INTEGER: integer = true; [[fallthrough]];
    case gl::RGB: case gl::SRGB_EXT: channels = {0, 1, 2}; break;
    case gl::RG_INTEGER: integer = true; [[fallthrough]];
    case gl::RG: channels = {0, 1}; break;
    case gl::RED_INTEGER: integer = true; [[fallthrough]];
    case gl::RED: case gl::LUMINANCE: channels = {0}; break;
    case gl::ALPHA: channels = {3}; break;
    case gl::LUMINANCE_ALPHA: channels = {0, 3}; break;
    default: return std::nullopt;
  }
  // Integer formats take the bytes as they are, and only as bytes.
  if (integer && type != gl::UNSIGNED_BYTE) return std::nullopt;
  size_t pixels = rgba.size() / 4;
  std::vector<uint8_t> out;
  out.reserve(pixels * channels.size() * (type == gl::FLOAT ? 4 : 2));
  // Values are appended through memcpy in the machine's own byte order, which is how the driver
  // reads 16- and 32-bit pixel types from client memory.
  auto put16 = [&](uint16_t v) {
    uint8_t b[2];
    std::memcpy(b, &v, 2);
    out.insert(out.end(), b, b + 2);
  };
  auto put32 = [&](uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  };
  for (size_t i = 0; i < pixels; i++) {
    const uint8_t* p = rgba.data() + i * 4;
    auto unit = [p](int c) { return float(p[c]) / 255.0f; };
    switch (type) {
      case gl::UNSIGNED_BYTE:
        for (int c : channels) out.push_back(p[c]);
        break;
      case gl::FLOAT:
        for (int c : channels) {
          float f = unit(c);
          uint32_t q;
          std::memcpy(&q, &f, 4);
          put32(q);
        }
        break;
      case gl::HALF_FLOAT: case gl::HALF_FLOAT_OES:
        for (int c : channels) put16(to_half(unit(c)));
        break;
      case gl::UNSIGNED_SHORT_4_4_4_4:
        if (format != gl::RGBA) return std::nullopt;
        // The packed 16-bit types keep the top bits of each byte without rounding, so 0xFF becomes
        // 0xF. In 5_5_5_1 alpha becomes 1 from 128 up.
        put16(uint16_t((p[0] >> 4) << 12 | (p[1] >> 4) << 8 | (p[2] >> 4) << 4 | (p[3] >> 4)));
        break;
      case gl::UNSIGNED_SHORT_5_5_5_1:
        if (format != gl::RGBA) return std::nullopt;
        put16(uint16_t((p[0] >> 3) << 11 | (p[1] >> 3) << 6 | (p[2] >> 3) << 1 | (p[3] >> 7)));
        break;
      case gl::UNSIGNED_SHORT_5_6_5:
        if (format != gl::RGB) return std::nullopt;
        put16(uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3)));
        break;
      case gl::UNSIGNED_INT_2_10_10_10_REV: {
        if (format != gl::RGBA) return std::nullopt;
        // Scales 0..255 to 0..1023 with rounding: 128 gives 131071 / 255, or 514. Alpha is scaled
        // the same way to 0..3, so 128 gives 2.
        auto ten = [p](int c) { return (uint32_t(p[c]) * 1023 + 127) / 255; };
        put32(ten(0) | ten(1) << 10 | ten(2) << 20 | ((uint32_t(p[3]) * 3 + 127) / 255) << 30);
        break;
      }
      case gl::UNSIGNED_INT_10F_11F_11F_REV:
        if (format != gl::RGB) return std::nullopt;
        put32(small_float(unit(0), 6) | small_float(unit(1), 6) << 11 | small_float(unit(2), 5) << 22);
        break;
      case gl::UNSIGNED_INT_5_9_9_9_REV:
        if (format != gl::RGB) return std::nullopt;
        put32(rgb9e5(unit(0), unit(1), unit(2)));
        break;
      default: return std::nullopt;
    }
  }
  return out;
}

// Whether client pixels of w x h fit the rows the unpack state gives them:
// a row (the row length, or w) shorter than the skipped pixels plus the
// width, or (3D) an image (the image height, or h) shorter than the
// skipped rows plus the height, would make rows or images overlap.
bool unpack_rectangle_fits(const PixelStore& s, int32_t w, int32_t h, bool three_d) {
  // With no row length the row is w itself, so any skipped pixel fails. A row length of 9 with 2
  // skipped and a width of 8 fails as well. The sum is taken in 64 bits because both parts may be
  // near the 32-bit maximum.
  if (int64_t(s.skip_pixels) + w > (s.row_length > 0 ? s.row_length : w)) return false;
  return !(three_d && int64_t(s.skip_rows) + h > (s.image_height > 0 ? s.image_height : h));
}

// Whether client pixels of (format, type) carry an alpha channel that
// UNPACK_PREMULTIPLY_ALPHA_WEBGL multiplies the colour by.
bool has_premultipliable_alpha(uint32_t format, uint32_t type) {
  switch (type) {
    case gl::UNSIGNED_BYTE: case gl::FLOAT: return format == gl::RGBA || format == gl::LUMINANCE_ALPHA;
    case gl::UNSIGNED_SHORT_4_4_4_4: case gl::UNSIGNED_SHORT_5_5_5_1: return format == gl::RGBA;
    default: return false;
  }
}

// Tight client pixels of (format, type) with their colour multiplied by
// their alpha, each channel rounded to nearest at its own depth.
void premultiply_pixels(std::vector<uint8_t>& px, uint32_t format, uint32_t type) {
  // Expects a pair has_premultipliable_alpha accepts and rows without padding. Alpha is the last
  // channel, so a pixel is four channels for RGBA and two for LUMINANCE_ALPHA.
  size_t channels = format == gl::RGBA ? 4 : 2;
  if (type == gl::UNSIGNED_BYTE) {
    for (size_t i = 0; i + channels <= px.size(); i += channels)
      for (size_t c = 0; c + 1 < channels; c++) px[i + c] = uint8_t((px[i + c] * px[i + channels - 1] + 127) / 255);
  } else if (type == gl::FLOAT) {
    for (size_t i = 0; i + channels * 4 <= px.size(); i += channels * 4) {
      // The byte vector is copied through a float array since its bytes are not floats to the
      // compiler. Alpha keeps its value because the loop stops one channel before it.
      float v[4];
      std::memcpy(v, px.data() + i, channels * 4);
      for (size_t c = 0; c + 1 < channels; c++) v[c] *= v[channels - 1];
      std::memcpy(px.data() + i, v, channels * 4);
    }
  } else {
    for (size_t i = 0; i + 2 <= px.size(); i += 2) {
      uint16_t v;
      std::memcpy(&v, px.data() + i, 2);
      if (type == gl::UNSIGNED_SHORT_5_5_5_1) {
        // One alpha bit means the colour either stays as it is or goes to zero, and with the alpha
        // bit already 0 the whole word becomes 0.
        if (!(v & 1)) v = 0;
      } else {
        // The nibble form of the same rounding, with alpha in the low four bits: colour 8 with
        // alpha 8 gives (64 + 7) / 15, or 4.
        uint32_t a = v & 0xF, out = a;
        for (int shift : {12, 8, 4}) out |= ((((v >> shift) & 0xF) * a + 7) / 15) << shift;
        v = uint16_t(out);
      }
      std::memcpy(px.data() + i, &v, 2);
    }
  }
}

// Typed-array rows laid out under `store` made tight and flipped; none
// when a row reaches past the bytes.
std::optional<std::vector<uint8_t>> repack_typed_array(std::span<const uint8_t> bytes, int32_t w,
                                                       int32_t h, uint32_t bpp,
                                                       const PixelStore& store, bool flip) {
  // `s` is the distance between source rows, padding included, and `t` the bytes a row really
  // uses. Three-byte pixels 5 wide at alignment 4 have t = 15 and s = 16. prepare_pixels has
  // already checked the total before calling.
  uint64_t a = uint64_t(std::max(store.alignment, 1));
  bool ok = true;
  uint64_t s = round_up(uint64_t(bpp) * uint64_t(store.row_length ? store.row_length : w), a, ok);
  uint64_t t = uint64_t(bpp) * uint64_t(w);
  std::vector<uint8_t> out(size_t(t * uint64_t(h)), 0);
  for (int32_t i = 0; i < h; i++) {
    uint64_t start = uint64_t(bpp) * uint64_t(store.skip_pixels) + s * (uint64_t(store.skip_rows) + uint64_t(i));
    if (!ok || start + t > bytes.size()) return std::nullopt;
    // The flip changes the destination row, so the source is still read in ascending order: with h
    // = 3, source row 0 lands in row 2.
    size_t row = size_t(flip ? h - 1 - i : i);
    std::memcpy(out.data() + row * t, bytes.data() + start, size_t(t));
  }
  return out;
}

// The colour channels of an internal format as a mask (R 8, G 4, B 2,
// A 1); luminance counts as red. 0 for depth and stencil formats.
uint32_t color_channels(uint32_t internal_format) {
  // Unsized formats are answered directly; sized ones go through texture_format_and_type to their
  // base format. A format without a row there gives 0, the same as depth and stencil.
  switch (internal_format) {
    case gl::ALPHA: return 1;
    case gl::LUMINANCE: return 8;
    case gl::LUMINANCE_ALPHA: return 9;
    case gl::RGB: case gl::SRGB_EXT: return 14;
    case gl::RGBA: case gl::SRGB_ALPHA_EXT: return 15;
    default: break;
  }
  auto row = texture_format_and_type(internal_format);
  switch (row ? row->first : 0) {
    case gl::RED: case gl::RED_INTEGER: return 8;
    case gl::RG: case gl::RG_INTEGER: return 12;
    case gl::RGB: case gl::RGB_INTEGER: return 14;
    case gl::RGBA: case gl::RGBA_INTEGER: return 15;
    default: return 0;
  }
}

}  // namespace

// Requires the exact array kind for a pixel type. UNSIGNED_BYTE takes two kinds, packed types take
// the unsigned array of their word size, and a type not listed takes none.
bool typed_array_suits(TypedArrayKind kind, uint32_t type) {
  switch (type) {
    case gl::BYTE: return kind == TypedArrayKind::Int8;
    case gl::UNSIGNED_BYTE: return kind == TypedArrayKind::Uint8 || kind == TypedArrayKind::Uint8Clamped;
    case gl::SHORT: return kind == TypedArrayKind::Int16;
    case gl::UNSIGNED_SHORT: case gl::HALF_FLOAT: case gl::HALF_FLOAT_OES:
    case gl::UNSIGNED_SHORT_4_4_4_4: case gl::UNSIGNED_SHORT_5_5_5_1: case gl::UNSIGNED_SHORT_5_6_5:
      return kind == TypedArrayKind::Uint16;
    case gl::INT: return kind == TypedArrayKind::Int32;
    case gl::UNSIGNED_INT: case gl::UNSIGNED_INT_2_10_10_10_REV: case gl::UNSIGNED_INT_24_8:
    case gl::UNSIGNED_INT_10F_11F_11F_REV: case gl::UNSIGNED_INT_5_9_9_9_REV:
      return kind == TypedArrayKind::Uint32;
    case gl::FLOAT: return kind == TypedArrayKind::Float32;
    default: return false;
  }
}

// Counts bytes up to the end of the last pixel read: the last row has no padding. A 5 x 2 block of
// 3-byte pixels at alignment 4 has rows of 16 and needs 16 + 15 = 31 bytes. None means a negative
// size or an overflow.
std::optional<uint64_t> unpack_byte_size(int32_t w, int32_t h, int32_t d, uint32_t bpp,
                                         const PixelStore& store, bool three_d) {
  if (w < 0 || h < 0 || d < 0) return std::nullopt;
  // An empty block reads nothing, so it needs 0 bytes whatever the skips say. This also keeps the
  // `- 1` terms below from wrapping.
  if (w == 0 || h == 0 || d == 0) return 0;
  uint64_t a = uint64_t(std::max(store.alignment, 1));
  bool ok = true;
  uint64_t row = 0, image = 0, total = 0, part = 0, tail = 0;
  ok = mul(bpp, uint64_t(store.row_length ? store.row_length : w), row);
  row = round_up(row, a, ok);
  uint64_t rows_per_image = three_d && store.image_height ? uint64_t(store.image_height) : uint64_t(h);
  ok = ok && mul(row, rows_per_image, image);
  uint64_t skip_images = three_d ? uint64_t(store.skip_images) : 0;
  // Three parts add up: whole images before the last one, whole rows before the last row, then the
  // last row up to its final pixel. Image height and skipped images count for 3D uploads alone.
  ok = ok && mul(skip_images + uint64_t(d) - 1, image, total);
  ok = ok && mul(uint64_t(store.skip_rows) + uint64_t(h) - 1, row, part) && add(total, part, total);
  ok = ok && mul(uint64_t(store.skip_pixels) + uint64_t(w), bpp, tail) && add(total, tail, total);
  if (!ok) return std::nullopt;
  return total;
}

// The same rule for reads, with a single image and so no image terms. A 3 x 2 RGBA byte read with
// row length 4 and 1 skipped pixel at alignment 4 needs 16 + 16 = 32 bytes.
std::optional<uint64_t> pack_byte_size(int32_t w, int32_t h, uint32_t format, uint32_t type,
                                       const PixelStore& store) {
  auto bpp = bytes_per_pixel(format, type);
  if (!bpp || w < 0 || h < 0) return std::nullopt;
  if (w == 0 || h == 0) return 0;
  bool ok = true;
  uint64_t row = 0, total = 0, tail = 0;
  ok = mul(*bpp, uint64_t(store.row_length ? store.row_length : w), row);
  row = round_up(row, uint64_t(std::max(store.alignment, 1)), ok);
  ok = ok && mul(row, uint64_t(store.skip_rows) + uint64_t(h) - 1, total);
  ok = ok && mul(*bpp, uint64_t(store.skip_pixels) + uint64_t(w), tail) && add(total, tail, total);
  if (!ok) return std::nullopt;
  return total;
}

// `kind` says which other member counts: `owned` for tight bytes made here, `caller` for a
// borrowed view that must not outlive the source, `offset` for a place in the bound unpack buffer.
// It starts as Refused, so a value nobody filled uploads nothing.
struct WebGlContext::PreparedPixels {
  enum class Kind { Owned, Caller, BufferOffset, Refused } kind = Kind::Refused;
  std::vector<uint8_t> owned;
  std::span<const uint8_t> caller;
  uint64_t offset = 0;
};

// Turns a source into something the driver can read, or refuses it. refuse(0) gives up without
// recording an error, while another code is recorded here; callers simply stop on Refused and add
// no error of their own.
WebGlContext::PreparedPixels WebGlContext::prepare_pixels(const TextureSource& source, int32_t w,
                                                          int32_t h, int32_t d, uint32_t format,
                                                          uint32_t type, bool three_d,
                                                          bool own_zero_fill) {
  using K = PreparedPixels::Kind;
  PreparedPixels out;
  auto refuse = [&](uint32_t code) {
    if (code) WEBGL_ERROR(*this, code);
    out.kind = K::Refused;
    return std::move(out);
  };
  uint32_t unpack_id = bound_buffer(gl::PIXEL_UNPACK_BUFFER);
  auto bpp = bytes_per_pixel(format, type);
  if (!bpp) return refuse(0);
  switch (source.kind) {
    case TextureSource::Kind::None: {
      // With an unpack buffer bound, a page upload without data is an error. The backend's own
      // fill passes, since tex_image_level unbinds the buffer around that upload.
      if (unpack_id && !own_zero_fill) return refuse(gl::INVALID_OPERATION);
      if (w < 0 || h < 0 || d < 0) return refuse(0);
      // The product is built one checked step at a time and held against the limit before the
      // block is allocated, so a wrapped size cannot produce a short buffer.
      uint64_t bytes = 0;
      if (!mul(*bpp, uint64_t(w), bytes) || !mul(bytes, uint64_t(h), bytes) ||
          !mul(bytes, uint64_t(d), bytes))
        return refuse(0);
      if (bytes > kZeroFillLimit) return refuse(gl::OUT_OF_MEMORY);
      out.kind = K::Owned;
      out.owned.assign(size_t(bytes), 0);
      return out;
    }
    case TextureSource::Kind::TypedArray: {
      if (unpack_id) return refuse(gl::INVALID_OPERATION);
      if (!typed_array_suits(source.array_kind, type)) return refuse(gl::INVALID_OPERATION);
      if (!unpack_rectangle_fits(gl.unpack, w, h, three_d)) return refuse(gl::INVALID_OPERATION);
      auto need = unpack_byte_size(w, h, d, *bpp, gl.unpack, three_d);
      if (!need) return refuse(gl::INVALID_VALUE);
      if (source.bytes.size() < *need) return refuse(gl::INVALID_OPERATION);
      // The setting matters just for pairs that have alpha to multiply by. Other pairs go on as if
      // it were off, unless the upload is 3D, where either setting is refused whatever the format.
      bool premultiply = unpack_premultiply_alpha && has_premultipliable_alpha(format, type);
      if (three_d) {
        if (unpack_flip_y || unpack_premultiply_alpha) return refuse(gl::INVALID_OPERATION);
      } else if (unpack_flip_y || premultiply) {
        auto repacked = repack_typed_array(source.bytes, w, h, *bpp, gl.unpack, unpack_flip_y);
        if (!repacked) return refuse(gl::INVALID_OPERATION);
        if (premultiply) premultiply_pixels(*repacked, format, type);
        out.kind = K::Owned;
        out.owned = std::move(*repacked);
        return out;
      }
      // No copy is made: the driver reads the page's bytes under the page's own unpack state, the
      // same state `need` was computed from.
      out.kind = K::Caller;
      out.caller = source.bytes;
      return out;
    }
    case TextureSource::Kind::UnpackOffset: {
      if (!unpack_id || !webgl2) return refuse(gl::INVALID_OPERATION);
      if (source.offset < 0) return refuse(gl::INVALID_VALUE);
      if (uint64_t(source.offset) % element_size(type) != 0) return refuse(gl::INVALID_OPERATION);
      // The buffer's bytes go to the driver untouched: nothing flips or
      // premultiplies them.
      if (unpack_flip_y || unpack_premultiply_alpha) return refuse(gl::INVALID_OPERATION);
      if (!unpack_rectangle_fits(gl.unpack, w, h, three_d)) return refuse(gl::INVALID_OPERATION);
      auto need = unpack_byte_size(w, h, d, *bpp, gl.unpack, three_d);
      if (!need) return refuse(0);
      auto buf = buffers.find(unpack_id);
      // A buffer without a record counts as empty, so any upload that needs bytes fails the test
      // below.
      uint64_t size = buf == buffers.end() ? 0 : uint64_t(std::max<int64_t>(buf->second.size, 0));
      uint64_t end = 0;
      // The end is computed with an overflow check and may equal the size: offset 4 with 31 bytes
      // needed fits a buffer of 35.
      if (!add(uint64_t(source.offset), *need, end) || end > size) return refuse(gl::INVALID_OPERATION);
      out.kind = K::BufferOffset;
      out.offset = uint64_t(source.offset);
      return out;
    }
    case TextureSource::Kind::Image:
    case TextureSource::Kind::Bitmap: {
      if (unpack_id || (three_d && !webgl2)) return refuse(gl::INVALID_OPERATION);
      uint64_t count = uint64_t(source.width) * source.height;
      // Whichever store image_to_rgba will read must cover width x height, because it indexes the
      // pixels without checking them again.
      if (source.straight.empty() ? source.pixels.size() < count : source.straight.size() / 4 < count)
        return refuse(gl::INVALID_VALUE);
      if (w < 0 || h < 0 || d < 0) return refuse(0);
      uint64_t bytes = 0;
      // This is the size of the RGBA block built in between, four bytes a pixel, not of the final
      // format.
      if (!mul(uint64_t(w) * 4, uint64_t(h), bytes) || !mul(bytes, uint64_t(d), bytes)) return refuse(0);
      if (bytes > kZeroFillLimit) return refuse(gl::OUT_OF_MEMORY);
      bool image = source.kind == TextureSource::Kind::Image;
      // Flip and premultiply settings apply to images. A bitmap ignores both: it is not turned
      // over, and its colour keeps the form its own `premultiplied` flag states.
      bool flip = image && unpack_flip_y;
      bool keep = image ? unpack_premultiply_alpha : source.premultiplied;
      auto converted = convert_rgba(image_to_rgba(source, w, h, d, flip, keep, gl.unpack, three_d), format, type);
      if (!converted) return refuse(gl::INVALID_OPERATION);
      out.kind = K::Owned;
      out.owned = std::move(*converted);
      return out;
    }
  }
  return refuse(0);
}

// Calls upload(pointer, length, offset) under the unpack state the pixels were laid out for.
// Borrowed bytes and buffer offsets use the page's state as it stands; owned blocks have no
// padding or skips and need that state neutral for the call.
template <class UploadFn>
bool WebGlContext::upload_with_tight_unpack(PreparedPixels& prepared, UploadFn&& upload) {
  using K = PreparedPixels::Kind;
  switch (prepared.kind) {
    case K::Caller: return upload(prepared.caller.data(), prepared.caller.size(), std::nullopt);
    case K::BufferOffset: return upload(nullptr, 0, std::optional<uint64_t>(prepared.offset));
    case K::Refused: return false;
    case K::Owned: break;
  }
  // Taken as a copy because the values are needed again after gl.unpack has been changed for the
  // upload. When the state is already neutral no driver calls are made.
  PixelStore saved = gl.unpack;
  bool tight = saved.alignment == 1 && saved.row_length == 0 && saved.image_height == 0 &&
               saved.skip_pixels == 0 && saved.skip_rows == 0 && saved.skip_images == 0;
  if (tight) return upload(prepared.owned.data(), prepared.owned.size(), std::nullopt);
  static constexpr uint32_t kFive[] = {gl::UNPACK_ROW_LENGTH, gl::UNPACK_IMAGE_HEIGHT,
                                       gl::UNPACK_SKIP_PIXELS, gl::UNPACK_SKIP_ROWS,
                                       gl::UNPACK_SKIP_IMAGES};
  pixel_store_raw(gl::UNPACK_ALIGNMENT, 1);
  // The five parameters other than alignment are set in WebGL 2 alone, and the restore below tests
  // the same flag so that the two stay paired.
  if (webgl2)
    for (uint32_t p : kFive) pixel_store_raw(p, 0);
  bool ok = upload(prepared.owned.data(), prepared.owned.size(), std::nullopt);
  // Restored before the result is returned, so a failed upload also leaves the page's settings in
  // place.
  pixel_store_raw(gl::UNPACK_ALIGNMENT, saved.alignment);
  if (webgl2) {
    const int32_t values[] = {saved.row_length, saved.image_height, saved.skip_pixels,
                              saved.skip_rows, saved.skip_images};
    for (size_t i = 0; i < 5; i++) pixel_store_raw(kFive[i], values[i]);
  }
  return ok;
}

namespace {
// Runs `f` with the page's pixel-unpack buffer unbound, for the zero
// fills the backend makes on its own: a bound buffer must not keep a new
// level from starting zeroed.
template <class F>
bool without_unpack_buffer(GlFns& gl, F&& f) {
  // The driver's binding and its shadow in gl.unpack_buffer change together: checked_upload looks
  // at the shadow and refuses client memory while it is not 0.
  uint32_t saved = gl.unpack_buffer;
  if (saved) {
    gl.bind_buffer_raw(gl::PIXEL_UNPACK_BUFFER, 0);
    gl.unpack_buffer = 0;
  }
  bool ok = f();
  if (saved) {
    gl.bind_buffer_raw(gl::PIXEL_UNPACK_BUFFER, saved);
    gl.unpack_buffer = saved;
  }
  return ok;
}

// The four flags are filled by position, so their order here has to follow the order of the fields
// in TextureExtensions.
TextureExtensions extension_flags(const WebGlContext& ctx) {
  return {ctx.has_extension_enabled("OES_texture_float"),
          ctx.has_extension_enabled("OES_texture_half_float"),
          ctx.has_extension_enabled("WEBGL_depth_texture"), ctx.has_extension_enabled("EXT_sRGB")};
}

// 1 and anything below it give 0, 5 gives 2 and 256 gives 8.
int32_t floor_log2(int32_t v) {
  int32_t n = 0;
  while (v > 1) {
    v >>= 1;
    n++;
  }
  return n;
}
}  // namespace

// Gives the id of the texture an upload will change and the target it is bound to. For a cube face
// the second is the cube map target, while the caller keeps the face for the driver call and the
// level record.
std::optional<std::pair<uint32_t, uint32_t>> WebGlContext::bound_texture_for(uint32_t target,
                                                                            bool three_d) {
  size_t slot = 0;
  uint32_t base = target;
  if (three_d) {
    if (!webgl2 || (target != TEXTURE_3D && target != TEXTURE_2D_ARRAY)) {
      WEBGL_ERROR(*this, gl::INVALID_ENUM);
      return std::nullopt;
    }
    slot = target == TEXTURE_3D ? 2 : 3;
  } else if (target == TEXTURE_2D) {
    slot = 0;
  } else if (target >= CUBE_POSITIVE_X && target <= CUBE_NEGATIVE_Z) {
    slot = 1;
    base = TEXTURE_CUBE_MAP;
  } else {
    WEBGL_ERROR(*this, gl::INVALID_ENUM);
    return std::nullopt;
  }
  uint32_t id = texture_in_slot(slot);
  // Callers go on to dereference textures[id] without a test of their own, so an id without a
  // record has to stop here.
  if (!textures.contains(id)) {
    WEBGL_ERROR(*this, gl::INVALID_OPERATION);
    return std::nullopt;
  }
  return std::make_pair(id, base);
}

// Sizes are checked against the limit shifted by the level: with a limit of 4096, level 3 allows
// sides up to 512 and the highest level is 12. Sizes of 0 pass, which lets tex_sub_image use this
// for the level alone.
bool WebGlContext::check_level_and_size(uint32_t base, int32_t level, int32_t w, int32_t h, int32_t d) {
  int32_t limit = base == TEXTURE_3D         ? limits.max_3d_texture_size
                  : base == TEXTURE_CUBE_MAP ? limits.max_cube_map_texture_size
                                             : limits.max_texture_size;
  bool bad = level < 0 || w < 0 || h < 0 || d < 0 || level > floor_log2(limit);
  // The shift happens after the level is known to be in range, since shifting by a negative or too
  // large count is undefined. Array layers are held against their own limit and do not shrink with
  // the level.
  if (!bad) {
    int32_t side = limit >> level;
    if (base == TEXTURE_3D)
      bad = w > side || h > side || d > side;
    else if (base == TEXTURE_2D_ARRAY)
      bad = w > side || h > side || d > limits.max_array_texture_layers;
    else
      bad = d > 1 || w > side || h > side || (base == TEXTURE_CUBE_MAP && w != h);
  }
  if (bad) WEBGL_ERROR(*this, gl::INVALID_VALUE);
  return !bad;
}

// Expects the texture to be bound to `base_target`, as the driver changes whatever is bound there.
// The record remembers what was sent, so an unchanged swizzle costs no driver calls.
void WebGlContext::apply_swizzle(uint32_t id, uint32_t base_target,
                                 const std::optional<std::array<uint32_t, 4>>& swizzle) {
  TextureRecord& tex = *textures[id];
  if (tex.swizzle == swizzle) return;
  // No swizzle sends the four channels in their plain order, so a texture redefined from a
  // swizzled format to a plain one does not keep the old mapping.
  std::array<uint32_t, 4> send = swizzle.value_or(std::array<uint32_t, 4>{0x1903, 0x1904, 0x1905, 0x1906});
  for (uint32_t i = 0; i < 4; i++) gl.tex_parameteri(base_target, 0x8E42 + i, GLint(send[i]));
  tex.swizzle = swizzle;
}

bool WebGlContext::tex_image(uint32_t target, int32_t level, uint32_t internal_format, int32_t width,
                             int32_t height, int32_t depth, int32_t border, uint32_t format,
                             uint32_t type, const TextureSource& source, bool three_d) {
  GpuWatch watch(*this);
  if (!make_current()) return false;
  return tex_image_level(target, level, internal_format, width, height, depth, border, format, type,
                         source, three_d, false);
}

// Defines one level for both tex_image and copy_tex_image_2d. The order matters: checks, pixels,
// memory charge, driver call, then the record, so that a failure at any step leaves the record
// describing the level as it was.
bool WebGlContext::tex_image_level(uint32_t target, int32_t level, uint32_t internal_format,
                                   int32_t width, int32_t height, int32_t depth, int32_t border,
                                   uint32_t format, uint32_t type, const TextureSource& source,
                                   bool three_d, bool own_zero_fill) {
  bool image = source.kind == TextureSource::Kind::Image || source.kind == TextureSource::Kind::Bitmap;
  // Negative sizes with an image source mean the source's own size. Other sources keep them and
  // fail in check_level_and_size.
  if (image && (width < 0 || height < 0)) {
    width = int32_t(source.width);
    height = int32_t(source.height);
  }
  auto bound = bound_texture_for(target, three_d);
  if (!bound) return false;
  auto [id, base] = *bound;
  if (!check_level_and_size(base, level, width, height, depth)) return false;
  // WebGL 1 has no mipmap levels above 0 of a size not a power of two.
  auto npot = [](int32_t v) { return v > 0 && (v & (v - 1)) != 0; };
  if (!webgl2 && level > 0 && (npot(width) || npot(height))) return WEBGL_ERROR(*this, gl::INVALID_VALUE), false;
  if (border != 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE), false;
  TextureRecord& tex = *textures[id];
  if (tex.immutable) return WEBGL_ERROR(*this, gl::INVALID_OPERATION), false;
  if (uint32_t e = check_format_combination(webgl2, extension_flags(*this), internal_format, format, type))
    return WEBGL_ERROR(*this, e), false;
  bool depth_format = format == gl::DEPTH_COMPONENT || format == gl::DEPTH_STENCIL;
  // WebGL 2 refuses depth formats for 3D textures. WebGL 1 allows them just as an empty level 0 of
  // a 2D texture.
  if (depth_format && ((webgl2 && three_d && target == TEXTURE_3D) ||
                       (!webgl2 && (source.kind != TextureSource::Kind::None || base != TEXTURE_2D || level != 0))))
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION), false;
  // What this target and level already hold, so that redefining a level charges the difference and
  // not the full size again.
  uint64_t old_bytes = 0;
  if (auto s = tex.sizes.find({target, level}); s != tex.sizes.end()) old_bytes = s->second;
  // copyTexImage2D defines its level with zeros of its own, whatever
  // unpack buffer the page has bound.
  PreparedPixels prepared = prepare_pixels(source, width, height, depth, format, type, three_d, own_zero_fill);
  if (prepared.kind == PreparedPixels::Kind::Refused) return false;
  uint64_t new_bytes = uint64_t(width) * uint64_t(height) * uint64_t(depth) *
                       bytes_per_texel(internal_format, format, type);
  // The budget is charged before the driver allocates, so an upload past the limit does not reach
  // it. Both failure paths below swap the two arguments to undo the charge.
  if (!charge_memory(old_bytes, new_bytes)) return false;
  CoreFormat core = gl_core_format(internal_format, format, type);
  check_driver_error();  // an earlier driver error stays queued
  Upload u{three_d, false, target, level, core.internal_format, 0, 0, 0, width, height, depth,
           core.format, core.type};
  auto run = [&]() {
    return upload_with_tight_unpack(prepared, [&](const uint8_t* p, size_t n, std::optional<uint64_t> off) {
      return checked_upload(gl, u, p, n, off);
    });
  };
  bool ok = own_zero_fill ? without_unpack_buffer(gl, run) : run();
  if (!ok) {
    charge_memory(new_bytes, old_bytes);
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION), false;
  }
  if (check_driver_error() != 0) {
    charge_memory(new_bytes, old_bytes);
    return false;
  }
  // The swizzle belongs to the texture as a whole, not to a level, so the format of level 0
  // decides it.
  if (level == 0) apply_swizzle(id, base, core.swizzle);
  // Stores the page's own format and type, not the driver's translated ones; tex_sub_image and the
  // copies compare and convert with these.
  tex.set_level(target, level, {width, height, depth, internal_format, format, type}, new_bytes);
  return true;
}

void WebGlContext::tex_sub_image(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z,
                                 int32_t width, int32_t height, int32_t depth, uint32_t format,
                                 uint32_t type, const TextureSource& source, bool three_d) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  bool image = source.kind == TextureSource::Kind::Image || source.kind == TextureSource::Kind::Bitmap;
  if (image && (width < 0 || height < 0)) {
    width = int32_t(source.width);
    height = int32_t(source.height);
  }
  auto bound = bound_texture_for(target, three_d);
  if (!bound) return;
  // Sizes are passed as 0 to check the level number alone; the rectangle is measured further down
  // against the level as it was defined.
  if (!check_level_and_size(bound->second, level, 0, 0, 0)) return;
  // A sub-image always has pixels to write.
  if (source.kind == TextureSource::Kind::None) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  const LevelInfo* info = textures[bound->first]->level(target, level);
  if (!info) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (x < 0 || y < 0 || z < 0 || width < 0 || height < 0 || depth < 0)
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  // Added in 64 bits: an offset of 2147483647 plus a width of 1 would overflow 32 bits and could
  // pass as negative.
  if (int64_t(x) + width > info->width || int64_t(y) + height > info->height ||
      int64_t(z) + depth > info->depth)
    return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  // On WebGL 1 the format stands in for the internal format, and just INVALID_ENUM counts here: it
  // sorts out unknown enums, while a mere mismatch with the level is left to the test below.
  if (!webgl2 && check_format_combination(false, extension_flags(*this), format, format, type) == gl::INVALID_ENUM)
    return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  // WebGL 1 depth textures take no pixels after their definition.
  if (!webgl2 && (info->format == gl::DEPTH_COMPONENT || info->format == gl::DEPTH_STENCIL))
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // WebGL 2 accepts any format and type that suit the level's internal format. WebGL 1 wants
  // exactly the pair the level was defined with.
  uint32_t refused = webgl2 ? check_format_combination(true, extension_flags(*this), info->internal_format,
                                                      format, type)
                           : format == info->format && type == info->type ? 0 : gl::INVALID_OPERATION;
  if (refused) return WEBGL_ERROR(*this, refused == gl::INVALID_ENUM ? gl::INVALID_ENUM : gl::INVALID_OPERATION);
  PreparedPixels prepared = prepare_pixels(source, width, height, depth, format, type, three_d);
  if (prepared.kind == PreparedPixels::Kind::Refused) return;
  // An empty rectangle ends after prepare_pixels, so a bad source still records its error although
  // nothing is uploaded.
  if (width == 0 || height == 0 || depth == 0) return;
  CoreFormat core = gl_core_format(info->internal_format, format, type);
  Upload u{three_d, true, target, level, 0, x, y, z, width, height, depth, core.format, core.type};
  bool ok = upload_with_tight_unpack(prepared, [&](const uint8_t* p, size_t n, std::optional<uint64_t> off) {
    return checked_upload(gl, u, p, n, off);
  });
  if (!ok) WEBGL_ERROR(*this, gl::INVALID_OPERATION);
}

// Allocates the whole mipmap chain at once, fills it with zeros and fixes its shape;
// tex_image_level and a second call here refuse an immutable texture afterwards.
void WebGlContext::tex_storage(uint32_t target, int32_t levels, uint32_t internal_format,
                               int32_t width, int32_t height, int32_t depth, bool three_d) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  bool target_ok = three_d ? (target == TEXTURE_3D || target == TEXTURE_2D_ARRAY)
                           : (target == TEXTURE_2D || target == TEXTURE_CUBE_MAP);
  if (!target_ok || !webgl2) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  size_t slot = target == TEXTURE_2D ? 0 : target == TEXTURE_CUBE_MAP ? 1 : target == TEXTURE_3D ? 2 : 3;
  auto it = textures.find(texture_in_slot(slot));
  if (it == textures.end() || it->second->immutable) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  uint32_t id = it->first;
  TextureRecord& tex = *it->second;
  auto row = texture_format_and_type(internal_format);
  if (!is_sized_internal_format(internal_format) || !row) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  auto [format, type] = *row;
  if (levels < 1 || width < 1 || height < 1 || depth < 1) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (!check_level_and_size(target, 0, width, height, depth)) return;
  // The largest side sets how many levels exist: 256 x 64 allows floor_log2(256) + 1 = 9. Depth
  // counts for 3D textures and not for arrays, whose layers do not shrink.
  int32_t m = std::max(width, height);
  if (target == TEXTURE_3D) m = std::max(m, depth);
  if (levels > floor_log2(m) + 1) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (target == TEXTURE_3D && (format == gl::DEPTH_COMPONENT || format == gl::DEPTH_STENCIL))
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // One face of one level. The plan is made once and serves the memory total, the zero fill and
  // the records, so the three cannot disagree.
  struct Entry {
    uint32_t face;
    int32_t level, w, h, d;
    uint64_t bytes;
  };
  std::vector<Entry> plan;
  uint64_t total = 0, texel = bytes_per_texel(internal_format, format, type);
  for (int32_t l = 0; l < levels; l++) {
    // Sides halve per level and stop at 1: a base of 8 x 2 is 2 x 1 at level 2.
    int32_t w = std::max(width >> l, 1), h = std::max(height >> l, 1);
    int32_t d = target == TEXTURE_3D ? std::max(depth >> l, 1) : depth;
    uint64_t bytes = texel * uint64_t(h) * uint64_t(w) * uint64_t(d);
    for (uint32_t f = 0; f < (target == TEXTURE_CUBE_MAP ? 6u : 1u); f++) {
      plan.push_back({target == TEXTURE_CUBE_MAP ? CUBE_POSITIVE_X + f : target, l, w, h, d, bytes});
      total += bytes;
    }
  }
  // The new chain replaces whatever levels the texture held, so the charge is exchanged against
  // the texture's whole total.
  uint64_t before = tex.total_bytes();
  if (!charge_memory(before, total)) return;
  CoreFormat core = gl_core_format(internal_format, format, type);
  check_driver_error();  // an earlier driver error stays queued
  // Where the driver has storage calls they allocate the chain and the zeros go in as sub-images.
  // Otherwise the zero uploads below define each level themselves, which is why Upload takes
  // `storage` as its `sub` flag.
  bool storage = gl.has_entry_point("tex_storage_2d");
  if (storage && three_d && gl.tex_storage_3d)
    gl.tex_storage_3d(target, levels, core.internal_format, width, height, depth);
  else if (storage && !three_d)
    gl.tex_storage_2d(target, levels, core.internal_format, width, height);
  if (check_driver_error() != 0) {
    charge_memory(total, before);
    return;
  }
  // The zeros come from client memory, so a page's unpack buffer has to be out of the way while
  // they are uploaded.
  without_unpack_buffer(gl, [&]() {
    for (const Entry& e : plan) {
      auto size = bytes_per_pixel(format, type);
      if (!size) continue;
      PreparedPixels zeros;
      zeros.kind = PreparedPixels::Kind::Owned;
      zeros.owned.assign(size_t(*size) * size_t(e.w) * size_t(e.h) * size_t(e.d), 0);
      Upload u{three_d, storage, e.face, e.level, core.internal_format, 0, 0, 0, e.w, e.h, e.d,
               core.format, core.type};
      upload_with_tight_unpack(zeros, [&](const uint8_t* p, size_t n, std::optional<uint64_t> off) {
        return checked_upload(gl, u, p, n, off);
      });
    }
    return true;
  });
  // Without a storage call the driver does not know how many levels there are; a maximum level of
  // `levels` - 1 keeps it from treating a shorter chain as incomplete.
  if (!storage) gl.tex_parameteri(target, TEXTURE_MAX_LEVEL, levels - 1);
  apply_swizzle(id, target, std::nullopt);
  tex.immutable = true;
  tex.immutable_levels = uint32_t(levels);
  // Levels defined earlier may lie outside the new plan. They are dropped before the plan is
  // recorded, or level lookups and the byte total would still include them.
  tex.levels.clear();
  tex.sizes.clear();
  for (const Entry& e : plan) tex.set_level(e.face, e.level, {e.w, e.h, e.d, internal_format, format, type}, e.bytes);
}

// Works in two steps: the level is defined full of zeros, then the framebuffer's pixels are copied
// in. Parts of the rectangle outside the framebuffer therefore stay zero.
void WebGlContext::copy_tex_image_2d(uint32_t target, int32_t level, uint32_t internal_format,
                                     int32_t x, int32_t y, int32_t width, int32_t height,
                                     int32_t border) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  std::optional<std::pair<uint32_t, uint32_t>> ft;
  // The five unsized formats are consecutive values from ALPHA to LUMINANCE_ALPHA and are stored
  // as bytes. Sized formats take their pair from the format table, in WebGL 2 alone.
  if (internal_format >= gl::ALPHA && internal_format <= gl::LUMINANCE_ALPHA)
    ft = std::make_pair(internal_format, uint32_t(gl::UNSIGNED_BYTE));
  else if (webgl2 && is_sized_internal_format(internal_format))
    ft = texture_format_and_type(internal_format);
  if (!ft) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  if (ft->first == gl::DEPTH_COMPONENT || ft->first == gl::DEPTH_STENCIL)
    return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // The level's own checks come first; a copy lacking channels then
  // leaves the level as it was.
  auto bound = bound_texture_for(target, false);
  if (!bound || !check_level_and_size(bound->second, level, width, height, 1)) return;
  if (border != 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (!copy_source_has_channels(internal_format)) return;
  // The empty source asks for a zero fill, and the last argument marks it as the backend's own, so
  // a bound unpack buffer does not refuse it.
  if (!tex_image_level(target, level, internal_format, width, height, 1, border, ft->first,
                       ft->second, {}, false, true))
    return;
  copy_tex_sub_image(target, level, 0, 0, 0, x, y, width, height, false);
}

// Covers what copy_tex_sub_image leaves unchecked about its destination: a defined level, offsets
// that are not negative, a rectangle inside the level and a source with the needed channels.
bool WebGlContext::check_copy_destination(uint32_t target, int32_t level, int32_t xo, int32_t yo,
                                          int32_t zo, int32_t width, int32_t height, bool three_d) {
  if (!make_current()) return false;
  auto bound = bound_texture_for(target, three_d);
  if (!bound) return false;
  const LevelInfo* info = textures[bound->first]->level(target, level);
  if (!info) return WEBGL_ERROR(*this, gl::INVALID_OPERATION), false;
  if (xo < 0 || yo < 0 || zo < 0 || width < 0 || height < 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE), false;
  if (int64_t(xo) + width > info->width || int64_t(yo) + height > info->height ||
      zo >= std::max(info->depth, 1))
    return WEBGL_ERROR(*this, gl::INVALID_VALUE), false;
  return copy_source_has_channels(info->internal_format);
}

// Follows the read framebuffer to its selected read buffer, to that attachment and to the image
// behind it. A missing link at any point gives none, which callers treat as having no image to
// read.
std::optional<WebGlContext::ReadImage> WebGlContext::read_attachment() const {
  auto fb = framebuffers.find(read_framebuffer);
  if (fb == framebuffers.end()) return std::nullopt;
  auto at = fb->second.attachments.find(fb->second.read_buffer);
  if (at == fb->second.attachments.end()) return std::nullopt;
  const Attachment& a = at->second;
  if (a.renderbuffer) {
    auto rb = renderbuffers.find(a.object);
    if (rb == renderbuffers.end()) return std::nullopt;
    return ReadImage{rb->second.internal_format, rb->second.width, rb->second.height};
  }
  auto tex = textures.find(a.object);
  if (tex == textures.end()) return std::nullopt;
  // Levels are recorded per face, so an attachment that names the cube map itself is looked up
  // under its first face.
  uint32_t face = a.face_target == TEXTURE_CUBE_MAP ? CUBE_POSITIVE_X : a.face_target;
  const LevelInfo* info = tex->second->level(face, a.level);
  if (!info) return std::nullopt;
  return ReadImage{info->internal_format, info->width, info->height};
}

std::optional<uint32_t> WebGlContext::read_color_format() const {
  if (read_framebuffer == 0) return attributes.alpha ? gl::RGBA8 : uint32_t(0x8051);  // RGBA8, RGB8
  auto image = read_attachment();
  if (!image) return std::nullopt;
  return image->internal_format;
}

bool WebGlContext::copy_source_has_channels(uint32_t internal_format) {
  // Without a colour buffer the copy itself reports the framebuffer.
  auto source = read_color_format();
  if (!source) return true;
  // The source must have at least the wanted channels: RGB (14) can be copied from RGBA (15), but
  // RGBA from RGB lacks bit 1. A need of 0, as for depth formats, is refused too.
  uint32_t need = color_channels(internal_format), have = color_channels(*source);
  if (need != 0 && (need & have) == need) return true;
  WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  return false;
}

std::optional<std::pair<int32_t, int32_t>> WebGlContext::read_framebuffer_size() const {
  if (read_framebuffer == 0)
    return std::make_pair(int32_t(drawing_buffer.width), int32_t(drawing_buffer.height));
  auto image = read_attachment();
  if (!image) return std::nullopt;
  return std::make_pair(image->width, image->height);
}

void WebGlContext::copy_tex_sub_image(uint32_t target, int32_t level, int32_t xo, int32_t yo,
                                      int32_t zo, int32_t x, int32_t y, int32_t w, int32_t h,
                                      bool three_d) {
  GpuWatch watch(*this);
  auto size = read_framebuffer_size();
  if (!size) return WEBGL_ERROR(*this, gl::INVALID_FRAMEBUFFER_OPERATION);
  // Clips the source to the framebuffer. With x = -2 and w = 5, x0 is 0 and x1 at most 3, and dx
  // below moves 2 to the right, so each pixel keeps its place and the texels left of it stay
  // untouched.
  int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  int64_t x1 = std::min<int64_t>(size->first, int64_t(x) + w);
  int64_t y1 = std::min<int64_t>(size->second, int64_t(y) + h);
  // With no overlap the call ends without an error, before anything is resolved or copied.
  if (x1 - x0 <= 0 || y1 - y0 <= 0) return;
  if (read_framebuffer == 0) resolve_multisample();
  int32_t dx = int32_t(xo + (x0 - x)), dy = int32_t(yo + (y0 - y));
  // In the 2D case a target other than TEXTURE_2D is a cube face, which lives in slot 1.
  size_t slot = three_d ? (target == TEXTURE_3D ? 2 : 3) : target == TEXTURE_2D ? 0 : 1;
  auto tex = textures.find(texture_in_slot(slot));
  const LevelInfo* info = tex == textures.end() ? nullptr : tex->second->level(target, level);
  if (info && (info->format == gl::ALPHA || info->format == gl::LUMINANCE || info->format == gl::LUMINANCE_ALPHA)) {
    // These live in red or red-green textures shown through a swizzle, so
    // the driver's copy would put red where alpha belongs: the pixels are
    // read back and uploaded as the format's own channels instead.
    copy_through_readback(*info, target, level, dx, dy, zo, int32_t(x0), int32_t(y0), int32_t(x1 - x0),
                          int32_t(y1 - y0), three_d);
  } else if (three_d && gl.copy_tex_sub_image_3d)
    gl.copy_tex_sub_image_3d(target, level, dx, dy, zo, int32_t(x0), int32_t(y0), int32_t(x1 - x0),
                             int32_t(y1 - y0));
  else if (!three_d && gl.copy_tex_sub_image_2d)
    gl.copy_tex_sub_image_2d(target, level, dx, dy, int32_t(x0), int32_t(y0), int32_t(x1 - x0),
                             int32_t(y1 - y0));
  rebind_framebuffers();
}

// Expects a rectangle already clipped to the framebuffer, with both sides above 0. It reads RGBA
// bytes, picks the channels of the level's format and uploads them to one slice of the level.
void WebGlContext::copy_through_readback(const LevelInfo& info, uint32_t target, int32_t level, int32_t dx,
                                         int32_t dy, int32_t dz, int32_t x, int32_t y, int32_t w, int32_t h,
                                         bool three_d) {
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  // Tight RGBA rows into client memory, whatever the page's pack state.
  PixelStore saved = gl.pack;
  uint32_t pack_buffer = gl.pack_buffer;
  // Both the driver's binding and the shadow are cleared, since read_pixels_checked refuses to
  // write client memory while gl.pack_buffer is set.
  if (pack_buffer) {
    gl.bind_buffer_raw(gl::PIXEL_PACK_BUFFER, 0);
    gl.pack_buffer = 0;
  }
  // Rows of 4-byte pixels are multiples of 4 anyway, so this alignment adds no padding and the
  // buffer of w x h x 4 is exactly filled.
  pixel_store_raw(gl::PACK_ALIGNMENT, 4);
  if (webgl2) {
    pixel_store_raw(gl::PACK_ROW_LENGTH, 0);
    pixel_store_raw(gl::PACK_SKIP_PIXELS, 0);
    pixel_store_raw(gl::PACK_SKIP_ROWS, 0);
  }
  bool read = read_pixels_checked(gl, x, y, w, h, gl::RGBA, gl::UNSIGNED_BYTE, rgba);
  // The pack state and the buffer binding are put back before the result is looked at, so a failed
  // read does not leave the page with changed settings.
  pixel_store_raw(gl::PACK_ALIGNMENT, saved.alignment);
  if (webgl2) {
    pixel_store_raw(gl::PACK_ROW_LENGTH, saved.row_length);
    pixel_store_raw(gl::PACK_SKIP_PIXELS, saved.skip_pixels);
    pixel_store_raw(gl::PACK_SKIP_ROWS, saved.skip_rows);
  }
  if (pack_buffer) {
    gl.bind_buffer_raw(gl::PIXEL_PACK_BUFFER, pack_buffer);
    gl.pack_buffer = pack_buffer;
  }
  auto converted = read ? convert_rgba(std::move(rgba), info.format, info.type) : std::nullopt;
  // A failed read, or a pair convert_rgba does not take, leaves the texels as they were.
  if (!converted) return;
  PreparedPixels owned;
  owned.kind = PreparedPixels::Kind::Owned;
  owned.owned = std::move(*converted);
  CoreFormat core = gl_core_format(info.internal_format, info.format, info.type);
  Upload u{three_d, true, target, level, 0, dx, dy, dz, w, h, 1, core.format, core.type};
  without_unpack_buffer(gl, [&]() {
    return upload_with_tight_unpack(owned, [&](const uint8_t* p, size_t n, std::optional<uint64_t> off) {
      return checked_upload(gl, u, p, n, off);
    });
  });
}

// RGBA bytes are accepted in both versions. WebGL 1 adds RGBA floats with the extension; WebGL 2
// has its list below, where integer formats pair with 32-bit integers alone.
bool WebGlContext::read_format_supported(uint32_t format, uint32_t type) const {
  if (format == gl::RGBA && type == gl::UNSIGNED_BYTE) return true;
  if (!webgl2)
    return format == gl::RGBA && type == gl::FLOAT && has_extension_enabled("WEBGL_color_buffer_float");
  switch (format) {
    case gl::RGBA:
      return type == gl::FLOAT || type == gl::HALF_FLOAT || type == gl::UNSIGNED_INT_2_10_10_10_REV;
    case gl::RED: case gl::RG: case gl::RGB:
      return type == gl::UNSIGNED_BYTE || type == gl::FLOAT || type == gl::HALF_FLOAT;
    case gl::RED_INTEGER: case gl::RG_INTEGER: case gl::RGB_INTEGER: case gl::RGBA_INTEGER:
      return type == gl::INT || type == gl::UNSIGNED_INT;
    default: return false;
  }
}

void WebGlContext::read_pixels(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t format,
                               uint32_t type, std::span<uint8_t> destination, TypedArrayKind kind) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  if (w < 0 || h < 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (!bytes_per_pixel(format, type) || format == gl::DEPTH_COMPONENT || format == gl::DEPTH_STENCIL)
    return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  // With a pack buffer bound, reads go through read_pixels_to_buffer; this one writes to client
  // memory.
  if (bound_buffer(gl::PIXEL_PACK_BUFFER) != 0) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (!typed_array_suits(kind, type)) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (!read_format_supported(format, type)) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  // The destination must hold the full rectangle as asked for, even when clipping later reads
  // less, so whether a call succeeds does not depend on the framebuffer's size.
  auto need = pack_byte_size(w, h, format, type, gl.pack);
  if (!need) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (destination.size() < *need) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  auto size = read_framebuffer_size();
  if (!size) return WEBGL_ERROR(*this, gl::INVALID_FRAMEBUFFER_OPERATION);
  int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  int64_t x1 = std::min<int64_t>(size->first, int64_t(x) + w);
  int64_t y1 = std::min<int64_t>(size->second, int64_t(y) + h);
  // Bytes of the destination for pixels outside the framebuffer are left as they were; with no
  // overlap that is the whole destination.
  if (x1 - x0 <= 0 || y1 - y0 <= 0) return;
  if (read_framebuffer == 0) resolve_multisample();
  bool ok = false;
  if (x >= 0 && y >= 0 && int64_t(x) + w == x1 && int64_t(y) + h == y1) {
    ok = read_pixels_checked(gl, int32_t(x0), int32_t(y0), w, h, format, type, destination);
  } else {
    PixelStore saved = gl.pack;
    // Keeps the layout of the full rectangle while a smaller one is read. With x = -2 and w = 5
    // the row length becomes 5 and 2 more pixels are skipped, so the 3 columns read land in
    // columns 2 to 4.
    pixel_store_raw(gl::PACK_ROW_LENGTH, saved.row_length ? saved.row_length : w);
    pixel_store_raw(gl::PACK_SKIP_PIXELS, saved.skip_pixels + int32_t(x0 - x));
    pixel_store_raw(gl::PACK_SKIP_ROWS, saved.skip_rows + int32_t(y0 - y));
    ok = read_pixels_checked(gl, int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0), format,
                             type, destination);
    pixel_store_raw(gl::PACK_ROW_LENGTH, saved.row_length);
    pixel_store_raw(gl::PACK_SKIP_PIXELS, saved.skip_pixels);
    pixel_store_raw(gl::PACK_SKIP_ROWS, saved.skip_rows);
  }
  rebind_framebuffers();
  if (!ok) WEBGL_ERROR(*this, gl::INVALID_OPERATION);
}

// The counterpart of read_pixels for a bound pack buffer: the bounds test is made against the
// buffer's recorded size, and the pointer given to the driver is the byte offset into it.
void WebGlContext::read_pixels_to_buffer(int32_t x, int32_t y, int32_t w, int32_t h,
                                         uint32_t format, uint32_t type, int64_t offset) {
  GpuWatch watch(*this);
  if (!make_current()) return;
  uint32_t pack_id = bound_buffer(gl::PIXEL_PACK_BUFFER);
  if (pack_id == 0 || !webgl2) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (w < 0 || h < 0 || offset < 0) return WEBGL_ERROR(*this, gl::INVALID_VALUE);
  if (!read_format_supported(format, type)) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  auto need = pack_byte_size(w, h, format, type, gl.pack);
  if (!need) return WEBGL_ERROR(*this, gl::INVALID_ENUM);
  auto buf = buffers.find(pack_id);
  uint64_t size = buf == buffers.end() ? 0 : uint64_t(std::max<int64_t>(buf->second.size, 0));
  uint64_t end = 0;
  // The whole rectangle has to fit behind the offset, clipped or not, and the end may equal the
  // buffer's size.
  if (!add(uint64_t(offset), *need, end) || end > size) return WEBGL_ERROR(*this, gl::INVALID_OPERATION);
  if (read_framebuffer == 0) resolve_multisample();
  // Only the part inside the framebuffer is read: the driver would
  // otherwise write undefined bytes for the outside of the rectangle.
  auto fb = read_framebuffer_size();
  if (gl.pack_buffer != 0 && fb) {
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>(fb->first, int64_t(x) + w);
    int64_t y1 = std::min<int64_t>(fb->second, int64_t(y) + h);
    if (x1 - x0 > 0 && y1 - y0 > 0) {
      PixelStore saved = gl.pack;
      // The pack state is changed just when some side was cut off; the restore below tests the
      // same flag. The shift of row length and skips is the one read_pixels uses.
      bool clipped = x0 != x || y0 != y || x1 != int64_t(x) + w || y1 != int64_t(y) + h;
      if (clipped) {
        pixel_store_raw(gl::PACK_ROW_LENGTH, saved.row_length ? saved.row_length : w);
        pixel_store_raw(gl::PACK_SKIP_PIXELS, saved.skip_pixels + int32_t(x0 - x));
        pixel_store_raw(gl::PACK_SKIP_ROWS, saved.skip_rows + int32_t(y0 - y));
      }
      gl.read_pixels(int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0), format, type,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(offset)));
      if (clipped) {
        pixel_store_raw(gl::PACK_ROW_LENGTH, saved.row_length);
        pixel_store_raw(gl::PACK_SKIP_PIXELS, saved.skip_pixels);
        pixel_store_raw(gl::PACK_SKIP_ROWS, saved.skip_rows);
      }
    }
  }
  rebind_framebuffers();
}

}  // namespace webgl
