/*
 * Checks how texture data gets into a WebGL context and back out: uploads from typed arrays,
 * images and buffers, copies from a framebuffer, mipmaps, and pixel reads. Small helpers build the
 * upload source, a program that draws the texture over the whole canvas, and a texture that needs
 * no mipmaps; results are then compared as bytes taken from the drawing buffer or through a
 * framebuffer. Pixel store settings, bindings and the recorded error live in the context, so a
 * test that changes a setting must put it back before the next step depends on it. Reading an
 * error also clears it, which ties each check to the calls just before it.
 */
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "program_helpers.h"
#include "webgl/enums.h"
#include "webgl/formats.h"
#include "webgl/records.h"

namespace webgl {
namespace {

namespace g = webgl::gl;
constexpr uint32_t TEXTURE_2D = 0x0DE1;
constexpr uint32_t TEXTURE_CUBE_MAP = 0x8513;

// Wraps raw bytes as a typed array upload. The kind has to agree with the GL type of the upload:
// Float32 bytes sent as UNSIGNED_BYTE are refused, even when there are enough of them. The tests
// keep the array alive until the upload has returned.
TextureSource typed(std::span<const uint8_t> bytes, TypedArrayKind kind = TypedArrayKind::Uint8) {
  TextureSource s;
  s.kind = TextureSource::Kind::TypedArray;
  s.array_kind = kind;
  s.bytes = bytes;
  return s;
}

// Wraps decoded picture pixels, one uint32_t each, with alpha in the top byte, then red, green and
// blue, so 0xFFFF8000 is opaque orange. The colours count as already multiplied by alpha, unlike
// those given through straight().
TextureSource image(uint32_t w, uint32_t h, std::span<const uint32_t> pixels) {
  TextureSource s;
  s.kind = TextureSource::Kind::Image;
  s.width = w;
  s.height = h;
  s.pixels = pixels;
  return s;
}

// A program drawing a full-screen triangle textured by unit 0.
uint32_t textured_program(WebGlContext& ctx) {
  // The corners (-1, -1), (3, -1) and (-1, 3) make one triangle that covers the whole clip square.
  // Across the visible part uv runs from 0 to 1, with (0, 0) at the bottom left.
  uint32_t p = webgltest::link(
      ctx,
      "attribute vec2 pos; varying vec2 uv;\n"
      "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }",
      "precision mediump float; varying vec2 uv; uniform sampler2D tex;\n"
      "void main() { gl_FragColor = texture2D(tex, uv); }");
  // Returns 0 when linking fails, so callers assert on it. On success the program stays in use and
  // the attribute stays set up, ready for draw_arrays with three vertices.
  if (!p) return 0;
  ctx.use_program(p);
  webgltest::attribute_buffer(ctx, uint32_t(ctx.get_attrib_location(p, "pos")), 2,
                              {-1, -1, 3, -1, -1, 3});
  return p;
}

// Picks one RGBA pixel out of tightly packed rows, where y = 0 is the bottom row of a drawing
// buffer. With width 8, pixel (6, 1) starts at (1 * 8 + 6) * 4 = 56. There is no range check, so x
// and y must lie inside the image.
std::array<uint8_t, 4> at(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t x, uint32_t y) {
  size_t i = (size_t(y) * width + x) * 4;
  return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
}

// Creates a texture and leaves it bound, which the uploads after it rely on. Nearest sampling is
// needed twice over: GL's default minifying filter wants mipmaps, so a texture with one level
// would be incomplete and sample as black, and texels must not blend into their neighbours.
uint32_t nearest_texture(WebGlContext& ctx) {
  uint32_t t = ctx.create_texture();
  ctx.bind_texture(TEXTURE_2D, t);
  for (uint32_t pname : {0x2800u, 0x2801u}) ctx.tex_parameter(TEXTURE_2D, pname, 0x2600, 0, false);
  return t;
}

TEST(WebGlTexture, ATexturedTriangleShowsItsTexels) {
  WebGlContextAttributes attrs;
  attrs.antialias = false;
  WEBGL_CONTEXT(ctx, false, 8, 8, attrs);
  ASSERT_NE(textured_program(*ctx), 0u);
  nearest_texture(*ctx);
  // 2 x 2 texels: red, green (bottom row), blue, white (top row).
  uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  // The arguments after the internal format are width, height, depth and border; the last one is
  // true for uploads to 3D and array textures.
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, typed(texels), false);
  ctx->draw_arrays(g::TRIANGLES, 0, 3);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  auto bytes = ctx->read_drawing_buffer();
  // On an 8 pixel canvas, pixel 1 has its centre at 1.5 / 8 = 0.19 and falls in the first of two
  // texels, while pixel 6 at 6.5 / 8 = 0.81 falls in the second. The four points therefore hit the
  // four texels well away from their edges.
  EXPECT_EQ(at(bytes, 8, 1, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(bytes, 8, 6, 1), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(at(bytes, 8, 1, 6), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(at(bytes, 8, 6, 6), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(WebGlTexture, UnpackFlipsPremultipliesAndConverts) {
  WebGlContextAttributes attrs;
  attrs.antialias = false;
  WEBGL_CONTEXT(ctx, false, 8, 8, attrs);
  ASSERT_NE(textured_program(*ctx), 0u);
  nearest_texture(*ctx);
  // setup sets the pixel store, uploads a 2 x 2 picture to the bound texture and restores the
  // pixel store. Both texels of a row are alike, so one sample at the left is enough for each row.
  struct Case {
    const char* what;
    void (*setup)(WebGlContext&);
    std::array<uint8_t, 4> bottom_left, top_left;
  } cases[] = {
      {"plain", [](WebGlContext& c) {
         uint8_t t[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
         c.tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, typed(t), false);
       }, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {"flipped", [](WebGlContext& c) {
         // With the flip on, the first row of the array (red) ends up at the top of the texture.
         // The setting goes back to 0 afterwards, as the later cases share this context.
         c.pixel_storei(g::UNPACK_FLIP_Y_WEBGL, 1);
         uint8_t t[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
         c.tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, typed(t), false);
         c.pixel_storei(g::UNPACK_FLIP_Y_WEBGL, 0);
       }, {0, 0, 255, 255}, {255, 0, 0, 255}},
      {"premultiplied", [](WebGlContext& c) {
         c.pixel_storei(g::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
         // Colour is multiplied by alpha / 255: 255 * 128 / 255 = 128 and 128 * 128 / 255 = 64.25,
         // stored as 64. Alpha itself stays 128.
         uint8_t t[16] = {255, 128, 0, 128, 255, 128, 0, 128, 255, 128, 0, 128, 255, 128, 0, 128};
         c.tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, typed(t), false);
         c.pixel_storei(g::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);
       }, {128, 64, 0, 128}, {128, 64, 0, 128}},
      // Packed pixels are premultiplied at their own depth: (15, 8, 0, 8)
      // of 15 becomes (8, 4, 0, 8); white under zero alpha becomes zero.
      {"premultiplied 4-4-4-4", [](WebGlContext& c) {
         c.pixel_storei(g::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
         // Each hex digit is one channel, red first, so 0xF808 is (15, 8, 0, 8). After
         // premultiplying, a 4-bit value is read back times 17: 8 gives 136 and 4 gives 68.
         static const uint16_t t[4] = {0xF808, 0xF808, 0xFFF0, 0xFFF0};
         // The source takes bytes, so the 16-bit pixels are viewed as 8 bytes in the machine's own
         // order, and the Uint16 kind goes along with them.
         std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(t), sizeof t);
         c.tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_SHORT_4_4_4_4,
                     typed(bytes, TypedArrayKind::Uint16), false);
         c.pixel_storei(g::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);
       }, {136, 68, 0, 136}, {0, 0, 0, 0}},
      // Without a flip the image's top row is the texture's first (t = 0).
      {"image un-premultiplied, 5-6-5", [](WebGlContext& c) {
         // 0x80400000 has alpha 128 and red 64. Dividing the alpha out gives 64 * 255 / 128, about
         // 128; in 5 bits that is 16, which reads back as 16 * 255 / 31 = 132. The format has no
         // alpha, so it samples as 255.
         static const uint32_t px[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x80400000u, 0x80400000u};
         c.tex_image(TEXTURE_2D, 0, g::RGB, 2, 2, 1, 0, g::RGB, g::UNSIGNED_SHORT_5_6_5, image(2, 2, px), false);
       }, {255, 255, 255, 255}, {132, 0, 0, 255}},
      {"luminance alpha through the swizzle", [](WebGlContext& c) {
         // Two bytes a texel: 200 has to show up in red, green and blue, and 100 in alpha.
         uint8_t t[8] = {200, 100, 200, 100, 200, 100, 200, 100};
         c.pixel_storei(g::UNPACK_ALIGNMENT, 1);
         c.tex_image(TEXTURE_2D, 0, g::LUMINANCE_ALPHA, 2, 2, 1, 0, g::LUMINANCE_ALPHA, g::UNSIGNED_BYTE, typed(t), false);
         c.pixel_storei(g::UNPACK_ALIGNMENT, 4);
       }, {200, 200, 200, 100}, {200, 200, 200, 100}},
  };
  for (const Case& c : cases) {
    // Each case replaces level 0 of the same texture, so nothing is left of the previous picture.
    c.setup(*ctx);
    ASSERT_EQ(ctx->get_error(), g::NO_ERROR) << c.what;
    // Blending is off by default, so the drawn pixels replace the old ones even where the sampled
    // alpha is 0.
    ctx->draw_arrays(g::TRIANGLES, 0, 3);
    auto bytes = ctx->read_drawing_buffer();
    auto bl = at(bytes, 8, 1, 1), tl = at(bytes, 8, 1, 6);
    for (int k = 0; k < 4; k++) {
      EXPECT_NEAR(bl[k], c.bottom_left[k], 2) << c.what << " channel " << k;
      EXPECT_NEAR(tl[k], c.top_left[k], 2) << c.what << " channel " << k;
    }
  }
}

// Pictures come out of the upload exactly for every alpha, read back
// through a framebuffer: premultiplied pixels un-premultiplied by rounding
// division or kept, straight bytes (ImageData) kept or premultiplied, as
// the pixel store asks.
TEST(WebGlTexture, PicturesConvertExactlyForEveryAlpha) {
  WEBGL_CONTEXT(ctx, false, 4, 4);
  nearest_texture(*ctx);
  // Row a holds alpha a with colours 0, 1, a / 2, a - 1, a, and one above
  // a (for premultiplied pixels, a source that breaks their rule).
  constexpr uint32_t kCols = 6;
  // The two lists describe the same pixels in the same order: px for the premultiplied source,
  // bytes for the straight one. Either can therefore be judged by the index and values of px.
  std::vector<uint32_t> px;
  std::vector<uint8_t> bytes;
  for (uint32_t a = 0; a < 256; a++) {
    // The guards keep the values in range at both ends: a - 1 would wrap at alpha 0, and a + 1
    // would pass 255 at alpha 255.
    for (uint32_t v : {0u, 1u, a / 2, a ? a - 1 : 0u, a, std::min(a + 1, 255u)}) {
      // Green is 255 - v, so it often lies above alpha too. That makes the clamp in the expected
      // value matter for far more pixels than the last column.
      px.push_back(a << 24 | v << 16 | (255 - v) << 8 | v);
      bytes.insert(bytes.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v), uint8_t(a)});
    }
  }
  // One framebuffer serves the four combinations; each round attaches its own new texture to it.
  uint32_t fb = ctx->create_framebuffer();
  ctx->bind_framebuffer(g::FRAMEBUFFER, fb);
  for (bool straight_source : {false, true}) {
    for (bool keep : {false, true}) {
      TextureSource source = image(kCols, 256, px);
      // image() filled in the premultiplied pixels; emptying them leaves the straight bytes as the
      // sole data of the source.
      if (straight_source) {
        source.pixels = {};
        source.straight = bytes;
      }
      // keep is the premultiply setting. A premultiplied source is then stored as it is, while a
      // straight one gets multiplied; with it off, the first is divided by alpha and the second is
      // stored as it is.
      ctx->pixel_storei(g::UNPACK_PREMULTIPLY_ALPHA_WEBGL, keep);
      uint32_t t = ctx->create_texture();
      ctx->bind_texture(TEXTURE_2D, t);
      ctx->tex_image(TEXTURE_2D, 0, g::RGBA, kCols, 256, 1, 0, g::RGBA, g::UNSIGNED_BYTE, source, false);
      ctx->framebuffer_texture_2d(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, TEXTURE_2D, t, 0);
      // A row is 6 * 4 = 24 bytes, a multiple of the default alignment of 4, so rows have no
      // padding and pixel i starts at byte i * 4.
      std::vector<uint8_t> out(px.size() * 4);
      ctx->read_pixels(0, 0, kCols, 256, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
      ASSERT_EQ(ctx->get_error(), g::NO_ERROR);
      // Stops after five wrong pixels in a combination, since one rounding mistake could otherwise
      // report over a thousand.
      int wrong = 0;
      for (size_t i = 0; i < px.size() && wrong < 5; i++) {
        uint32_t a = px[i] >> 24;
        // The expected channel value in integer arithmetic, rounded to nearest. With alpha 128, a
        // straight 64 becomes (64 * 128 + 127) / 255 = 32. A premultiplied 64 becomes (64 * 255 +
        // 64) / 128 = 128, and 129, which is above alpha, would give 257 and is held at 255. Alpha
        // 0 is left alone because it cannot be divided by, and 255 because dividing changes
        // nothing.
        auto want = [&](uint32_t v) {
          if (straight_source) return keep ? (v * a + 127) / 255 : v;
          return keep || a == 0 || a == 255 ? v : std::min<uint32_t>(255, (v * 255 + a / 2) / a);
        };
        std::array<uint8_t, 4> expected = {uint8_t(want(px[i] >> 16 & 0xFF)), uint8_t(want(px[i] >> 8 & 0xFF)),
                                           uint8_t(want(px[i] & 0xFF)), uint8_t(a)};
        std::array<uint8_t, 4> got = {out[i * 4], out[i * 4 + 1], out[i * 4 + 2], out[i * 4 + 3]};
        if (got != expected) {
          ++wrong;
          ADD_FAILURE() << (straight_source ? "straight" : "premultiplied") << (keep ? ", premultiply on" : "")
                        << ": pixel " << i << " alpha " << a << ": got " << int(got[0]) << "," << int(got[1])
                        << "," << int(got[2]) << " want " << int(expected[0]) << "," << int(expected[1]) << ","
                        << int(expected[2]);
        }
      }
    }
  }
}

// Straight RGBA bytes standing for an ImageData of w x h.
TextureSource straight(uint32_t w, uint32_t h, std::span<const uint8_t> rgba, bool bitmap = false) {
  TextureSource s;
  // The kind decides whether the page's premultiply setting applies: it does for an image and is
  // ignored for a bitmap.
  s.kind = bitmap ? TextureSource::Kind::Bitmap : TextureSource::Kind::Image;
  s.width = w;
  s.height = h;
  s.straight = rgba;
  return s;
}

// The RGBA bytes of texel (0, 0) of `layer` of the bound texture, read
// through a framebuffer (layer < 0: the 2D texture `t`).
std::array<uint8_t, 4> texel(WebGlContext& ctx, uint32_t t, int32_t layer) {
  uint32_t fb = ctx.create_framebuffer();
  ctx.bind_framebuffer(g::FRAMEBUFFER, fb);
  // The two kinds of texture attach through different calls; a layered texture has to name the
  // layer to read.
  if (layer < 0)
    ctx.framebuffer_texture_2d(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, TEXTURE_2D, t, 0);
  else
    ctx.framebuffer_texture_layer(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, t, 0, layer);
  // The 0xAB filler keeps a read that wrote nothing from passing as a zero texel.
  std::vector<uint8_t> out(4, 0xAB);
  ctx.read_pixels(0, 0, 1, 1, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
  // Leaves the default framebuffer bound, so a caller that had another one bound must bind it
  // again.
  ctx.bind_framebuffer(g::FRAMEBUFFER, 0);
  ctx.delete_framebuffer(fb);
  return {out[0], out[1], out[2], out[3]};
}

// Image sources under the WebGL 2 unpack state: skip pixels, skip rows and
// the image height pick the part of the source (after a flip of the whole
// source), 3D uploads take one image per layer, and straight colour under
// zero alpha survives unless premultiplying is asked for.
TEST(WebGlTexture, ImageSourcesFollowTheUnpackRectangle) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  // Top row red, green with zero alpha; bottom row blue, white.
  const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255};
  using Px = std::array<uint8_t, 4>;
  // A 1 x 1 upload takes the source pixel at (skip_pixels, skip_rows), counted after the flip. For
  // example, flipping puts blue and white first, so skipping one pixel and one row lands on the
  // green that was in the top row.
  struct Case {
    const char* what;
    int32_t skip_pixels, skip_rows;
    bool flip, premultiply, bitmap;
    Px expected;
  } cases[] = {
      {"top left", 0, 0, false, false, false, {255, 0, 0, 255}},
      {"colour under zero alpha", 1, 0, false, false, false, {0, 255, 0, 0}},
      {"premultiplied away", 1, 0, false, true, false, {0, 0, 0, 0}},
      {"a bitmap ignores the page's premultiply flag", 1, 0, false, true, true, {0, 255, 0, 0}},
      {"second row", 0, 1, false, false, false, {0, 0, 255, 255}},
      {"flipped, then the second row", 1, 1, true, false, false, {0, 255, 0, 0}},
      {"flipped, first row", 1, 0, true, false, false, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    uint32_t t = nearest_texture(*ctx);
    ctx->pixel_storei(g::UNPACK_SKIP_PIXELS, c.skip_pixels);
    ctx->pixel_storei(g::UNPACK_SKIP_ROWS, c.skip_rows);
    ctx->pixel_storei(g::UNPACK_FLIP_Y_WEBGL, c.flip);
    ctx->pixel_storei(g::UNPACK_PREMULTIPLY_ALPHA_WEBGL, c.premultiply);
    // The target is 1 x 1 and the source 2 x 2; the mismatch is allowed here because the unpack
    // settings select which part is used.
    ctx->tex_image(TEXTURE_2D, 0, g::RGBA8, 1, 1, 1, 0, g::RGBA, g::UNSIGNED_BYTE, straight(2, 2, px, c.bitmap),
                   false);
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << c.what;
    EXPECT_EQ(texel(*ctx, t, -1), c.expected) << c.what;
  }
  // The next source is a single pixel, so a leftover skip of 1 would point outside it.
  ctx->pixel_storei(g::UNPACK_FLIP_Y_WEBGL, 0);
  ctx->pixel_storei(g::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);
  ctx->pixel_storei(g::UNPACK_SKIP_ROWS, 0);
  ctx->pixel_storei(g::UNPACK_SKIP_PIXELS, 0);
  // A Display P3 unpack colour space re-expresses sRGB colour in it.
  for (bool premultiplied : {false, true}) {
    uint32_t t = nearest_texture(*ctx);
    // Opaque green has alpha 255, so premultiplying cannot change it, and both rounds must give
    // the same bytes.
    static const uint32_t green[1] = {0xFF00FF00u};
    TextureSource p3 = image(1, 1, green);
    // Pure sRGB green is less saturated than the P3 primary, which is why the same colour needs
    // some red and blue there: (0, 255, 0) becomes (117, 251, 76).
    p3.to_display_p3 = true;
    ctx->pixel_storei(g::UNPACK_PREMULTIPLY_ALPHA_WEBGL, premultiplied);
    ctx->tex_image(TEXTURE_2D, 0, g::RGBA8, 1, 1, 1, 0, g::RGBA, g::UNSIGNED_BYTE, p3, false);
    EXPECT_EQ(texel(*ctx, t, -1), (Px{117, 251, 76, 255})) << premultiplied;
  }
  ctx->pixel_storei(g::UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);
  // Two layers of one row each from the right column: green, then white.
  constexpr uint32_t TEXTURE_2D_ARRAY = 0x8C1A;
  uint32_t t = ctx->create_texture();
  ctx->bind_texture(TEXTURE_2D_ARRAY, t);
  ctx->pixel_storei(g::UNPACK_SKIP_PIXELS, 1);
  // With an image height of 1, each layer starts one source row after the one before, so layer 0
  // reads row 0 and layer 1 reads row 1. The skip of one pixel selects the right column.
  ctx->pixel_storei(g::UNPACK_IMAGE_HEIGHT, 1);
  ctx->tex_image(TEXTURE_2D_ARRAY, 0, g::RGBA8, 1, 1, 2, 0, g::RGBA, g::UNSIGNED_BYTE, straight(2, 2, px), true);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  EXPECT_EQ(texel(*ctx, t, 0), (Px{0, 255, 0, 0}));
  EXPECT_EQ(texel(*ctx, t, 1), (Px{255, 255, 255, 255}));
  // The depth offset is 1 and the depth 1, so the first image of the source, the green pixel, is
  // written over the white in layer 1.
  ctx->tex_sub_image(TEXTURE_2D_ARRAY, 0, 0, 0, 1, 1, 1, 1, g::RGBA, g::UNSIGNED_BYTE, straight(2, 2, px), true);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  EXPECT_EQ(texel(*ctx, t, 1), (Px{0, 255, 0, 0})) << "a sub-image writes its layer";
}

// An image source converted to each WebGL 2 format and type it may fill,
// sampled back: one opaque orange pixel.
TEST(WebGlTexture, ImageSourcesFillSizedFormats) {
  WebGlContextAttributes attrs;
  attrs.antialias = false;
  WEBGL_CONTEXT(ctx, true, 8, 8, attrs);
  ASSERT_NE(textured_program(*ctx), 0u);
  static const uint32_t orange[1] = {0xFFFF8000u};
  // rgb is what the shader samples, not what is stored. R8 has no green or blue, so those read 0,
  // and in 5-6-5 the green 128 becomes 32 of 63, which reads back as 130.
  struct Case {
    uint32_t internal, format, type;
    std::array<int, 3> rgb;
  } cases[] = {
      {g::RGBA8, g::RGBA, g::UNSIGNED_BYTE, {255, 128, 0}},
      {0x8059 /* RGB10_A2 */, g::RGBA, g::UNSIGNED_INT_2_10_10_10_REV, {255, 128, 0}},
      {0x8C3A /* R11F_G11F_B10F */, g::RGB, g::UNSIGNED_INT_10F_11F_11F_REV, {255, 128, 0}},
      {0x8C3D /* RGB9_E5 */, g::RGB, g::UNSIGNED_INT_5_9_9_9_REV, {255, 128, 0}},
      {0x8C3D /* RGB9_E5 */, g::RGB, g::HALF_FLOAT, {255, 128, 0}},
      {0x8814 /* RGBA32F */, g::RGBA, g::FLOAT, {255, 128, 0}},
      {0x822F /* RG16F */, g::RG, g::HALF_FLOAT, {255, 128, 0}},
      {0x8229 /* R8 */, g::RED, g::UNSIGNED_BYTE, {255, 0, 0}},
      {0x8D62 /* RGB565 */, g::RGB, g::UNSIGNED_SHORT_5_6_5, {255, 130, 0}},
  };
  for (const Case& c : cases) {
    // A new texture for each format, so a case cannot pass on what an earlier one uploaded.
    nearest_texture(*ctx);
    ctx->tex_image(TEXTURE_2D, 0, c.internal, 1, 1, 1, 0, c.format, c.type, image(1, 1, orange), false);
    ASSERT_EQ(ctx->get_error(), g::NO_ERROR) << std::hex << c.internal << " " << c.type;
    ctx->draw_arrays(g::TRIANGLES, 0, 3);
    // The texture is a single texel, so one pixel in the middle of the canvas is enough.
    auto p = at(ctx->read_drawing_buffer(), 8, 4, 4);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], c.rgb[k], 3) << std::hex << c.internal << " " << c.type << " " << k;
  }
  // Integer formats take the bytes themselves, and only as bytes.
  uint32_t t = nearest_texture(*ctx);
  ctx->tex_image(TEXTURE_2D, 0, 0x8D7C /* RGBA8UI */, 1, 1, 1, 0, g::RGBA_INTEGER, g::UNSIGNED_BYTE,
                 image(1, 1, orange), false);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  // The program samples with a plain sampler2D, which cannot read an integer texture, so this one
  // is read through a framebuffer.
  uint32_t fb = ctx->create_framebuffer();
  ctx->bind_framebuffer(g::FRAMEBUFFER, fb);
  ctx->framebuffer_texture_2d(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, TEXTURE_2D, t, 0);
  // An integer read returns four 32-bit channels, hence 16 bytes for one pixel and a Uint32
  // destination.
  std::vector<uint8_t> out(16, 0xAB);
  ctx->read_pixels(0, 0, 1, 1, g::RGBA_INTEGER, g::UNSIGNED_INT, out, TypedArrayKind::Uint32);
  uint32_t v[4];
  std::memcpy(v, out.data(), 16);
  EXPECT_EQ((std::array<uint32_t, 4>{v[0], v[1], v[2], v[3]}), (std::array<uint32_t, 4>{255, 128, 0, 255}));
  // The refusal comes from the type, not from the integer format: image bytes are not widened to
  // UNSIGNED_INT.
  ctx->tex_image(TEXTURE_2D, 0, 0x8D70 /* RGBA32UI */, 1, 1, 1, 0, g::RGBA_INTEGER, g::UNSIGNED_INT,
                 image(1, 1, orange), false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
}

TEST(WebGlTexture, UnpackSizesAreCheckedAgainstTheSource) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  nearest_texture(*ctx);
  std::vector<uint8_t> sixteen(16), fifteen(15);
  // A row of two RGBA texels is 8 bytes, already a multiple of 8, so two rows need exactly 16
  // bytes and 15 is one too few.
  ctx->pixel_storei(g::UNPACK_ALIGNMENT, 8);
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, typed(sixteen), false);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, typed(fifteen), false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  ctx->pixel_storei(g::UNPACK_ALIGNMENT, 4);
  // A row length beyond the data reads past it: refused, never passed on.
  ctx->pixel_storei(g::UNPACK_ROW_LENGTH, 1000);
  // The second row would start at byte 1000 * 4 = 4000 and end at 4008, far beyond the 16 bytes
  // given.
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, typed(sixteen), false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  // Rows shorter than the skipped pixels plus the width would overlap,
  // however many bytes there are.
  std::vector<uint8_t> plenty(256);
  ctx->pixel_storei(g::UNPACK_ROW_LENGTH, 2);
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, typed(plenty), false);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  // Skipping 1 pixel and reading 2 needs rows of at least 3, but the row length is 2.
  ctx->pixel_storei(g::UNPACK_SKIP_PIXELS, 1);
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, typed(plenty), false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "skip pixels + width > row length";
  // A row length of 0 means rows as wide as the upload, here 2, so the same skip is still refused.
  ctx->pixel_storei(g::UNPACK_ROW_LENGTH, 0);
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, typed(plenty), false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "skipped pixels with rows of the width";
  ctx->pixel_storei(g::UNPACK_SKIP_PIXELS, 0);
  // An image height of 1 is less than the 2 rows of each slice, so the slices would overlap in the
  // source. The rule matches the one for row length, and 256 bytes do not help.
  ctx->pixel_storei(g::UNPACK_IMAGE_HEIGHT, 1);
  constexpr uint32_t TEXTURE_3D = 0x806F;
  ctx->bind_texture(TEXTURE_3D, ctx->create_texture());
  ctx->tex_image(TEXTURE_3D, 0, g::RGBA, 2, 2, 2, 0, g::RGBA, g::UNSIGNED_BYTE, typed(plenty), true);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "skip rows + height > image height";
  ctx->pixel_storei(g::UNPACK_IMAGE_HEIGHT, 2);
  // Two slices of 2 x 2 texels take 32 bytes. This upload also creates the 3D level that the
  // sub-image calls further down write to.
  ctx->tex_image(TEXTURE_3D, 0, g::RGBA, 2, 2, 2, 0, g::RGBA, g::UNSIGNED_BYTE, typed(plenty), true);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  ctx->pixel_storei(g::UNPACK_IMAGE_HEIGHT, 0);
  // Sixteen bytes are enough, so the refusal is due to the array kind alone.
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE,
                 typed(sixteen, TypedArrayKind::Float32), false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  // Unpack buffer: offsets and sizes against the buffer.
  uint32_t pbo = ctx->create_buffer();
  ctx->bind_buffer(g::PIXEL_UNPACK_BUFFER, pbo);
  ctx->buffer_data(g::PIXEL_UNPACK_BUFFER, std::nullopt, 16, g::STATIC_DRAW);
  TextureSource off;
  off.kind = TextureSource::Kind::UnpackOffset;
  // The upload needs 16 bytes and the buffer holds 16, so starting at 4 would end at byte 20; from
  // offset 0 it fits exactly.
  off.offset = 4;
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, off, false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "4 bytes past the buffer";
  off.offset = 0;
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, off, false);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  // While an unpack buffer is bound, the source must be an offset into it, so an array that was
  // accepted earlier is now refused.
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, typed(sixteen), false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "typed array with an unpack buffer bound";
  // Flipping or premultiplying is not done on buffer bytes: either one set
  // refuses every upload from the buffer.
  for (uint32_t pname : {g::UNPACK_FLIP_Y_WEBGL, g::UNPACK_PREMULTIPLY_ALPHA_WEBGL}) {
    ctx->pixel_storei(pname, 1);
    ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, off, false);
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "texImage2D, pname " << pname;
    ctx->tex_sub_image(TEXTURE_2D, 0, 0, 0, 0, 2, 2, 1, g::RGBA, g::UNSIGNED_BYTE, off, false);
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "texSubImage2D, pname " << pname;
    ctx->tex_sub_image(TEXTURE_3D, 0, 0, 0, 0, 1, 1, 1, g::RGBA, g::UNSIGNED_BYTE, off, true);
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "texSubImage3D, pname " << pname;
    // Switched off again, so the next round tests the other setting alone and the last upload runs
    // with neither.
    ctx->pixel_storei(pname, 0);
  }
  // The same sub-image call was refused in the loop; its success now shows that the settings were
  // the cause, not the offset or the size.
  ctx->tex_sub_image(TEXTURE_2D, 0, 0, 0, 0, 2, 2, 1, g::RGBA, g::UNSIGNED_BYTE, off, false);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

TEST(WebGlTexture, FormatValidationTable) {
  // Each row is one upload without pixels and the error it must leave, where 0 means success. The
  // same arguments can differ by version: level 1 at 3 x 2 is refused on WebGL 1, which wants
  // powers of two above level 0, and accepted on WebGL 2.
  struct Case {
    bool webgl2;
    uint32_t target, internal, format, type;
    int32_t level, w, h, border;
    uint32_t error;
  } cases[] = {
      {false, TEXTURE_CUBE_MAP, g::RGBA, g::RGBA, g::UNSIGNED_BYTE, 0, 2, 2, 0, g::INVALID_ENUM},
      {false, TEXTURE_2D, g::RGBA, g::RGBA, g::UNSIGNED_BYTE, 0, 2, 2, 1, g::INVALID_VALUE},
      {false, TEXTURE_2D, g::RGBA, g::RGB, g::UNSIGNED_BYTE, 0, 2, 2, 0, g::INVALID_OPERATION},
      // Types and formats WebGL 1 does not know, or knows only through an
      // extension the page has not enabled.
      {false, TEXTURE_2D, g::RGBA, g::RGBA, g::FLOAT, 0, 2, 2, 0, g::INVALID_ENUM},
      {false, TEXTURE_2D, g::RGBA, g::RGBA, g::BYTE, 0, 2, 2, 0, g::INVALID_ENUM},
      {false, TEXTURE_2D, g::RED, g::RED, g::UNSIGNED_BYTE, 0, 2, 2, 0, g::INVALID_ENUM},
      {false, TEXTURE_2D, g::RGBA, g::RGBA, g::HALF_FLOAT, 0, 2, 2, 0, g::INVALID_ENUM},
      {false, TEXTURE_2D, g::RGBA, g::RGBA, g::UNSIGNED_BYTE, 30, 1, 1, 0, g::INVALID_VALUE},
      {false, TEXTURE_2D, g::RGBA, g::RGBA, g::UNSIGNED_BYTE, 0, -1, 1, 0, g::INVALID_VALUE},
      {false, TEXTURE_2D, g::RGBA, g::RGBA, g::UNSIGNED_BYTE, 1, 3, 2, 0, g::INVALID_VALUE},
      {true, TEXTURE_2D, g::RGBA, g::RGBA, g::UNSIGNED_BYTE, 1, 3, 2, 0, 0},
      {true, TEXTURE_2D, 0x822D, g::RED, g::FLOAT, 0, 2, 2, 0, 0},
      {true, TEXTURE_2D, 0x822D, g::RED, g::UNSIGNED_BYTE, 0, 2, 2, 0, g::INVALID_OPERATION},
      {true, TEXTURE_2D, 0x1234, g::RED, g::FLOAT, 0, 2, 2, 0, g::INVALID_VALUE},
      {true, TEXTURE_2D, g::RGBA, 0x1904, g::UNSIGNED_BYTE, 0, 2, 2, 0, g::INVALID_ENUM},
      {true, TEXTURE_2D, g::RGBA, g::RGBA, g::HALF_FLOAT_OES, 0, 2, 2, 0, g::INVALID_OPERATION},
  };
  for (const Case& c : cases) {
    // A new context for each row, as the version differs and an earlier level or error must not
    // influence the next row.
    WEBGL_CONTEXT(ctx, c.webgl2, 4, 4);
    uint32_t t = ctx->create_texture();
    // The cube map row binds a cube map and then uploads to that same target. Uploads go to one
    // face, not to the whole cube, so it is INVALID_ENUM.
    ctx->bind_texture(c.target == TEXTURE_CUBE_MAP ? TEXTURE_CUBE_MAP : TEXTURE_2D, t);
    ctx->tex_image(c.target, c.level, c.internal, c.w, c.h, 1, c.border, c.format, c.type, {}, false);
    EXPECT_EQ(ctx->get_error(), c.error) << std::hex << c.internal << " " << c.format << " " << c.type;
    // A refused upload must stop before the driver. If it got through as well, the driver's own
    // error could still be waiting here after the first was read.
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << "the driver saw it";
  }
  // Pins the number of rows in the format table, so adding or removing a format means changing
  // this number too.
  EXPECT_EQ(sized_format_rows().size(), 67u);
  // Sub-images: the level is checked before the level's existence, and
  // pixels are never optional.
  WEBGL_CONTEXT(ctx, false, 4, 4);
  ctx->bind_texture(TEXTURE_2D, ctx->create_texture());
  uint8_t px[16] = {};
  // Level 0 does not exist yet either, and that would be INVALID_OPERATION, so INVALID_VALUE
  // proves that the level number is checked first.
  ctx->tex_sub_image(TEXTURE_2D, -1, 0, 0, 0, 1, 1, 1, g::RGBA, g::UNSIGNED_BYTE, typed(px), false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE) << "negative level";
  ctx->tex_sub_image(TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1, g::RGBA, g::UNSIGNED_BYTE, typed(px), false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "no level yet";
  // tex_image may leave the pixels out and still create the level, which is what tex_sub_image
  // needs to get past the existence check.
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 2, 2, 1, 0, g::RGBA, g::UNSIGNED_BYTE, {}, false);
  // Even a 0 x 0 sub-image, which would write nothing, is refused without a source.
  ctx->tex_sub_image(TEXTURE_2D, 0, 0, 0, 0, 0, 0, 1, g::RGBA, g::UNSIGNED_BYTE, {}, false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE) << "no pixels";
  ctx->tex_sub_image(TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1, g::RGBA, g::BYTE, typed(px), false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM) << "a type WebGL 1 does not know";
}

TEST(WebGlTexture, BindingsParametersAndMipmaps) {
  WEBGL_CONTEXT(ctx, false, 4, 4);
  uint32_t t = ctx->create_texture();
  // A created name is not yet a texture. The first bind makes it one and also fixes its target, so
  // binding it as a cube map afterwards fails.
  EXPECT_FALSE(ctx->is_texture(t));
  ctx->bind_texture(TEXTURE_2D, t);
  EXPECT_TRUE(ctx->is_texture(t));
  ctx->bind_texture(TEXTURE_CUBE_MAP, t);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  ctx->bind_texture(0x8515, t);
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  // Adds the number of units to the first unit, which gives the one just past the end.
  ctx->active_texture(0x84C0 + uint32_t(ctx->texture_units.size()));
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  ctx->tex_parameter(TEXTURE_2D, 0x8072, 0x2901, 0, false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM) << "WRAP_R on WebGL 1";
  ctx->tex_parameter(TEXTURE_2D, 0x84FE, 0, 0.5f, true);
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM) << "anisotropy before the extension";
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 3, 4, 1, 0, g::RGBA, g::UNSIGNED_BYTE, {}, false);
  ctx->generate_mipmap(TEXTURE_2D);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "3 x 4 on WebGL 1";
  // 16 x 4 has power of two sides, so mipmaps are allowed. It also has unequal sides, which tests
  // that the shorter one stops at 1.
  ctx->tex_image(TEXTURE_2D, 0, g::RGBA, 16, 4, 1, 0, g::RGBA, g::UNSIGNED_BYTE, {}, false);
  // Taken after level 0 has been charged, so the difference measured later is the cost of the
  // mipmaps alone.
  uint64_t before = *ctx->memory_budget;
  ctx->generate_mipmap(TEXTURE_2D);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  const TextureRecord& rec = *ctx->textures[t];
  // The sizes go 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1, so level 4 is the last.
  ASSERT_TRUE(rec.level(TEXTURE_2D, 4));
  EXPECT_EQ(rec.level(TEXTURE_2D, 1)->width, 8);
  EXPECT_EQ(rec.level(TEXTURE_2D, 2)->height, 1);
  // 16 + 4 + 2 + 1 = 23 texels of 4 bytes make 92 bytes.
  EXPECT_EQ(*ctx->memory_budget - before, (8 * 2 + 4 * 1 + 2 * 1 + 1 * 1) * 4u)
      << "the mipmaps are charged";
  ctx->delete_texture(t);
  // Deleting gives back the charge of level 0 and of its mipmaps, leaving just the drawing buffer
  // on the account.
  EXPECT_EQ(*ctx->memory_budget, ctx->drawing_buffer_bytes);
  ctx->bind_texture(TEXTURE_2D, t);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  // Samplers belong to WebGL 2, so a WebGL 1 context returns 0 instead of a name.
  EXPECT_EQ(ctx->create_sampler(), 0u);
}

// WebGL 2 mipmaps grow from the base level, of a format both renderable
// and filterable, never from an empty one.
TEST(WebGlTexture, MipmapsStartAtTheBaseLevelOfAMipmappableFormat) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  uint32_t t = nearest_texture(*ctx);
  constexpr uint32_t TEXTURE_BASE_LEVEL = 0x813C;
  // Only level 1 is defined, so generating fails while the base level is still 0 and works once it
  // is 1.
  ctx->tex_image(TEXTURE_2D, 1, g::RGBA8, 8, 8, 1, 0, g::RGBA, g::UNSIGNED_BYTE, {}, false);
  ctx->generate_mipmap(TEXTURE_2D);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "no level 0";
  ctx->tex_parameter(TEXTURE_2D, TEXTURE_BASE_LEVEL, 1, 0, false);
  ctx->generate_mipmap(TEXTURE_2D);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  const TextureRecord& rec = *ctx->textures[t];
  EXPECT_FALSE(rec.level(TEXTURE_2D, 0)) << "below the base stays undefined";
  // From the 8 x 8 base at level 1 the chain is 4, 2, 1 at levels 2, 3 and 4, and nothing is made
  // beyond it.
  ASSERT_TRUE(rec.level(TEXTURE_2D, 4));
  EXPECT_EQ(rec.level(TEXTURE_2D, 2)->width, 4);
  EXPECT_FALSE(rec.level(TEXTURE_2D, 5));
  // Back to base 0, the level that the refused cases upload to.
  ctx->tex_parameter(TEXTURE_2D, TEXTURE_BASE_LEVEL, 0, 0, false);
  // Each row breaks one condition: the first level is empty, RGBA8UI cannot be filtered, RGBA32F
  // cannot without an extension, and SRGB8 cannot be rendered to.
  struct Case {
    uint32_t internal, format, type;
    int32_t size;
  } refused[] = {
      {g::RGBA8, g::RGBA, g::UNSIGNED_BYTE, 0},
      {0x8D7C /* RGBA8UI */, g::RGBA_INTEGER, g::UNSIGNED_BYTE, 8},
      {0x8814 /* RGBA32F */, g::RGBA, g::FLOAT, 8},
      {0x8C41 /* SRGB8 */, g::RGB, g::UNSIGNED_BYTE, 8},
  };
  for (const Case& c : refused) {
    ctx->tex_image(TEXTURE_2D, 0, c.internal, c.size, c.size, 1, 0, c.format, c.type, {}, false);
    // The upload itself must succeed, so the error that follows belongs to generate_mipmap.
    ASSERT_EQ(ctx->get_error(), g::NO_ERROR);
    ctx->generate_mipmap(TEXTURE_2D);
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << std::hex << c.internal << " size " << c.size;
  }
}

TEST(WebGlTexture, StorageLevelsAndCopiesStartZeroedWithAnUnpackBufferBound) {
  WebGlContextAttributes attrs;
  attrs.antialias = false;
  WEBGL_CONTEXT(ctx, true, 4, 4, attrs);
  uint32_t pbo = ctx->create_buffer();
  // The buffer stays bound for the whole test. With one bound, GL takes a null pixel pointer as
  // offset 0 into the buffer, so clearing a new level must not depend on what the page has bound.
  ctx->bind_buffer(g::PIXEL_UNPACK_BUFFER, pbo);
  ctx->buffer_data(g::PIXEL_UNPACK_BUFFER, std::nullopt, 64, g::STATIC_DRAW);
  uint32_t t = nearest_texture(*ctx);
  ctx->tex_storage(TEXTURE_2D, 3, g::RGBA8, 4, 4, 1, false);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  // Storage can be set once; even an identical second call is refused.
  ctx->tex_storage(TEXTURE_2D, 3, g::RGBA8, 4, 4, 1, false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "immutable";
  // Read the level back through a framebuffer: zeros, not whatever the
  // driver's memory held.
  uint32_t fb = ctx->create_framebuffer();
  ctx->bind_framebuffer(g::FRAMEBUFFER, fb);
  ctx->framebuffer_texture_2d(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, TEXTURE_2D, t, 0);
  ASSERT_EQ(ctx->check_framebuffer_status(g::FRAMEBUFFER), g::FRAMEBUFFER_COMPLETE);
  // Filled with 0xAB, so zeros can only come from the read.
  std::vector<uint8_t> out(64, 0xAB);
  ctx->read_pixels(0, 0, 4, 4, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  for (uint8_t b : out) ASSERT_EQ(b, 0);
  // copyTexImage2D from the red drawing buffer works with the buffer bound.
  ctx->bind_framebuffer(g::FRAMEBUFFER, 0);
  ctx->clear_color(1, 0, 0, 1);
  ctx->clear(g::COLOR_BUFFER_BIT);
  // Also binds the new texture, so the copy goes into it and not into the immutable one.
  uint32_t t2 = nearest_texture(*ctx);
  // The copy starts at (-1, -1), so texel (x, y) takes pixel (x - 1, y - 1). Row 0 and column 0
  // lie outside the buffer, and texel (1, 1) takes the red pixel (0, 0).
  ctx->copy_tex_image_2d(TEXTURE_2D, 0, g::RGBA, -1, -1, 4, 4, 0);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  ctx->bind_framebuffer(g::FRAMEBUFFER, fb);
  ctx->framebuffer_texture_2d(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, TEXTURE_2D, t2, 0);
  ctx->read_pixels(0, 0, 4, 4, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
  EXPECT_EQ(at(out, 4, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0})) << "outside the source stays zero";
  EXPECT_EQ(at(out, 4, 1, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

// Copies into luminance and alpha formats take the channels those formats
// name (alpha from alpha), and a copy needs every channel it takes in the
// read framebuffer.
TEST(WebGlTexture, CopiesTakeTheChannelsOfTheirFormat) {
  WebGlContextAttributes attrs;
  attrs.antialias = false;
  attrs.premultiplied_alpha = false;
  WEBGL_CONTEXT(ctx, false, 8, 8, attrs);
  ASSERT_NE(textured_program(*ctx), 0u);
  // The channels are all different, 51, 102, 153 and 204 as bytes, so a sample shows which one was
  // copied. Luminance comes from red: 51.
  ctx->clear_color(0.2f, 0.4f, 0.6f, 0.8f);
  struct Case {
    uint32_t format;
    std::array<uint8_t, 4> sampled;
  } cases[] = {
      {g::ALPHA, {0, 0, 0, 204}},
      {g::LUMINANCE, {51, 51, 51, 255}},
      {g::LUMINANCE_ALPHA, {51, 51, 51, 204}},
      {g::RGBA, {51, 102, 153, 204}},
  };
  for (const Case& c : cases) {
    ctx->clear(g::COLOR_BUFFER_BIT);
    nearest_texture(*ctx);
    ctx->copy_tex_image_2d(TEXTURE_2D, 0, c.format, 0, 0, 2, 2, 0);
    ASSERT_EQ(ctx->get_error(), g::NO_ERROR) << std::hex << c.format;
    // Sub-image copies take the same way.
    ctx->copy_tex_sub_image(TEXTURE_2D, 0, 1, 1, 0, 0, 0, 1, 1, false);
    ASSERT_EQ(ctx->get_error(), g::NO_ERROR) << std::hex << c.format;
    // The canvas is cleared to zero before drawing, so a leftover of the copied colour cannot pass
    // for the texture. The old clear colour is then set again for the clear at the start of the
    // next case.
    ctx->clear_color(0, 0, 0, 0);
    ctx->clear(g::COLOR_BUFFER_BIT);
    ctx->clear_color(0.2f, 0.4f, 0.6f, 0.8f);
    ctx->draw_arrays(g::TRIANGLES, 0, 3);
    // Pixel 2 has its centre at 2.5 / 8 = 0.31, below one half, so it shows texel (0, 0).
    auto p = at(ctx->read_drawing_buffer(), 8, 2, 2);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(p[k], c.sampled[k], 1) << std::hex << c.format << " " << k;
  }
  // Without an alpha channel in the drawing buffer, formats that take alpha cannot be copied,
  // while RGB can, both as a new level and as a sub-image.
  attrs.alpha = false;
  WEBGL_CONTEXT(opaque, false, 4, 4, attrs);
  nearest_texture(*opaque);
  for (uint32_t format : {g::ALPHA, g::LUMINANCE_ALPHA, g::RGBA}) {
    opaque->copy_tex_image_2d(TEXTURE_2D, 0, format, 0, 0, 2, 2, 0);
    EXPECT_EQ(opaque->get_error(), g::INVALID_OPERATION) << std::hex << format << " from a buffer without alpha";
  }
  opaque->copy_tex_image_2d(TEXTURE_2D, 0, g::RGB, 0, 0, 2, 2, 0);
  EXPECT_EQ(opaque->get_error(), g::NO_ERROR);
  opaque->copy_tex_sub_image(TEXTURE_2D, 0, 0, 0, 0, 0, 0, 1, 1, false);
  EXPECT_EQ(opaque->get_error(), g::NO_ERROR);
}

TEST(WebGlReadPixels, ClipsAndChecksTheDestination) {
  WebGlContextAttributes attrs;
  attrs.antialias = false;
  WEBGL_CONTEXT(ctx, true, 2, 2, attrs);
  ctx->clear_color(0, 1, 0, 1);
  ctx->clear(g::COLOR_BUFFER_BIT);
  std::vector<uint8_t> out(64, 0);
  // The rectangle starts two pixels left of and below the 2 x 2 canvas, so just its upper right
  // quarter is covered.
  ctx->read_pixels(-2, -2, 4, 4, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  for (size_t i = 0; i < 64; i += 4) {
    // Output pixels (2, 2), (3, 2), (2, 3) and (3, 3) are the ones on the canvas. In rows of 4
    // pixels the first is at (2 * 4 + 2) * 4 = 40. The others keep the 0 that out started with.
    bool inside = i == 40 || i == 44 || i == 56 || i == 60;
    EXPECT_EQ(out[i + 1], inside ? 255 : 0) << i;
  }
  // The pack settings the context tracks for the driver must be back at their defaults after a
  // clipped read, or later reads would be laid out wrongly.
  EXPECT_EQ(ctx->gl.pack.row_length, 0);
  EXPECT_EQ(ctx->gl.pack.skip_pixels, 0);
  // With alignment 8 a row of three pixels is 12 bytes padded to 16. The last row needs no
  // padding, so 3 x 3 takes 16 + 16 + 12 = 44 bytes, one more than given.
  std::vector<uint8_t> small(43);
  ctx->pixel_storei(g::PACK_ALIGNMENT, 8);
  ctx->read_pixels(0, 0, 3, 3, g::RGBA, g::UNSIGNED_BYTE, small, TypedArrayKind::Uint8);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  ctx->pixel_storei(g::PACK_ALIGNMENT, 4);
  // There is room enough, but a Float32 array does not match UNSIGNED_BYTE.
  ctx->read_pixels(0, 0, 2, 2, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Float32);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  ctx->read_pixels(0, 0, 2, 2, g::DEPTH_COMPONENT, g::UNSIGNED_SHORT, out, TypedArrayKind::Uint16);
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  // Pack buffers: the range must fit, and only the inside is written.
  uint32_t pbo = ctx->create_buffer();
  ctx->bind_buffer(g::PIXEL_PACK_BUFFER, pbo);
  std::vector<uint8_t> marks(64, 0xAB);
  // When data is given, its length sets the buffer's size, 64 bytes here, and the size argument of
  // 0 does not count.
  ctx->buffer_data(g::PIXEL_PACK_BUFFER, std::span<const uint8_t>(marks), 0, g::STATIC_READ);
  // 3 * 6 * 4 = 72 bytes. The check uses the full rectangle asked for, although most of it lies
  // off the canvas.
  ctx->read_pixels_to_buffer(0, 0, 3, 6, g::RGBA, g::UNSIGNED_BYTE, 0);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "72 bytes into 64";
  ctx->read_pixels_to_buffer(-2, -2, 4, 4, g::RGBA, g::UNSIGNED_BYTE, 0);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  auto got = ctx->get_buffer_sub_data(g::PIXEL_PACK_BUFFER, 0, 64);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0], 0xAB) << "outside the framebuffer stays as it was";
  // Byte 41 is the green of output pixel (2, 2), the first one on the canvas, which begins at byte
  // 40.
  EXPECT_EQ((*got)[41], 255);
  // The mirror of the upload rule: with a pack buffer bound, reading into an array is refused.
  ctx->read_pixels(0, 0, 2, 2, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "typed array with a pack buffer bound";
}

}  // namespace
}  // namespace webgl
