/*
 * Drives WebGL contexts against a real driver and compares three things: what the context reports,
 * what it keeps in its own fields, and what the driver holds when asked directly through the
 * context's function table. Several tests swap a driver or EGL function pointer for a failing or
 * counting one. The EGL state is shared by the contexts of a thread, so those tests put its
 * pointers back before they end. The last tests start this same program as a child process to look
 * at its standard error.
 */
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "webgl/enums.h"
#include "webgl/records.h"

namespace webgl {
namespace {

namespace g = webgl::gl;

// Runs for both versions, since the extension list differs: 21 names for version 1 and 8 for
// version 2, with one more in either when the driver offers anisotropic filtering.
TEST(WebGlContext, CreatesWithLimitsIdentityAndExtensions) {
  for (bool v2 : {false, true}) {
    WEBGL_CONTEXT(ctx, v2, 300, 150);
    EXPECT_EQ(ctx->drawing_buffer.width, 300u);
    EXPECT_EQ(ctx->drawing_buffer.height, 150u);
    EXPECT_GE(ctx->limits.max_vertex_attribs, 8);
    EXPECT_GE(ctx->limits.max_texture_size, 64);
    EXPECT_STREQ(ctx->masked_vendor, "Mesa");
    EXPECT_STREQ(ctx->masked_renderer, "Software renderer (Larkspan)");
    size_t expected = (v2 ? 8u : 21u) + (ctx->limits.max_texture_max_anisotropy >= 1.0f ? 1u : 0u);
    EXPECT_EQ(ctx->supported_extensions.size(), expected);
    // Name 0 stands for the default vertex array, which has to exist before the page creates one.
    EXPECT_EQ(ctx->vertex_arrays.count(0), 1u);
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
    EXPECT_EQ(ctx->graphics_reset_status(), 0u);
  }
}

// Both sides shrink by the same factor until the longer one is 4096. 8192x2048 is halved to
// 4096x1024, and 4097x3000 gives a height of 2999.27, kept as 2999. For 10000x1 the height would
// be 0.41, so it is raised to 1.
TEST(WebGlContext, DrawingBufferSizeIsClampedAndNeverEmpty) {
  struct Case {
    uint32_t w, h, want_w, want_h;
  } cases[] = {{0, 0, 1, 1}, {8192, 2048, 4096, 1024}, {5000, 5000, 4096, 4096},
               {4097, 3000, 4096, 2999}, {10000, 1, 4096, 1}};
  for (const Case& c : cases) {
    WebGlContextAttributes attrs;
    // Colour alone at 4096x4096 already takes 64 MiB, and a depth buffer would double that.
    attrs.antialias = false;
    attrs.depth = false;
    WEBGL_CONTEXT(ctx, false, c.w, c.h, attrs);
    EXPECT_EQ(ctx->drawing_buffer.width, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(ctx->drawing_buffer.height, c.want_h) << c.w << "x" << c.h;
  }
}

// A 300x150 buffer has 45000 pixels. At 4 bytes for colour that is 180000 bytes, and a depth
// buffer adds 4 bytes a pixel to make 360000.
TEST(WebGlContext, DrawingBufferChargesTheBudget) {
  struct Case {
    bool depth, antialias;
    uint64_t bytes;
  } cases[] = {{true, false, 360000}, {false, false, 180000}};
  for (const Case& c : cases) {
    WebGlContextAttributes attrs;
    attrs.depth = c.depth;
    attrs.antialias = c.antialias;
    auto budget = MemoryBudget::make(0);
    WEBGL_CONTEXT(ctx, false, 300, 150, attrs, budget);
    EXPECT_EQ(ctx->drawing_buffer_bytes, c.bytes);
    EXPECT_EQ(*budget, c.bytes);
    // Reallocating at the same size takes the old charge off first.
    EXPECT_TRUE(ctx->allocate_drawing_buffer(300, 150));
    EXPECT_EQ(*budget, c.bytes);
    // Destroying the context must return its whole charge, or the shared budget would fill up over
    // time.
    ctx.reset();
    EXPECT_EQ(*budget, 0u);
  }
  WebGlContextAttributes attrs;
  auto budget = MemoryBudget::make(0);
  WEBGL_CONTEXT(ctx, false, 300, 150, attrs, budget);
  int32_t samples = std::min(ctx->limits.max_samples, 4);
  // The default attributes ask for depth and antialiasing. With 4 samples that is 45000 * 8 * 4 =
  // 1440000 bytes plus 180000 for one more plane of 4 bytes a pixel, 1620000 together; with no
  // samples it is 360000.
  uint64_t want = 300ull * 150 * 8 * std::max(samples, 1) + (samples > 0 ? 300ull * 150 * 4 : 0);
  EXPECT_EQ(ctx->drawing_buffer.samples, samples);
  EXPECT_EQ(*budget, want);
}

TEST(WebGlContext, RefusedDrawingBufferFailsCreationAndGivesTheBytesBack) {
  WEBGL_REQUIRE_GL();
  // The budget starts with 1000 bytes already charged, and the cap of 2000 passed to create leaves
  // far less than the drawing buffer needs. Ending at exactly 1000 shows that the failed attempt
  // left no charge behind.
  auto budget = MemoryBudget::make(1000);
  auto made = WebGlContext::create(false, 300, 150, {}, budget, 2000);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "cannot allocate the drawing buffer");
  EXPECT_EQ(*budget, 1000u);
}

TEST(WebGlContext, ClearAndReadBack) {
  // With antialiasing the pixels come from a multisampled buffer, without it from a plain one; the
  // result must be the same.
  for (bool antialias : {false, true}) {
    WebGlContextAttributes attrs;
    attrs.antialias = antialias;
    WEBGL_CONTEXT(ctx, true, 16, 8, attrs);
    ctx->clear_color(1, 0, 0, 1);
    ctx->clear(g::COLOR_BUFFER_BIT);
    EXPECT_TRUE(ctx->dirty);
    std::vector<uint8_t> bytes = ctx->read_drawing_buffer();
    ASSERT_EQ(bytes.size(), 16u * 8 * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
      ASSERT_EQ(bytes[i], 255) << i;
      ASSERT_EQ(bytes[i + 1], 0);
      ASSERT_EQ(bytes[i + 3], 255);
    }
    image::Image img = ctx->readback_to_pixels(bytes);
    EXPECT_EQ(img.width, 16u);
    // The bytes arrive as red, green, blue, alpha, while an image pixel holds alpha in its top
    // byte, followed by red, green and blue.
    EXPECT_EQ(img.pixels[0], 0xFFFF0000u);
    // The presentation's clear leaves transparent black.
    ctx->clear_drawing_buffer();
    ctx->rebind_framebuffers();
    bytes = ctx->read_drawing_buffer();
    // The OR of the four bytes is zero only when each of them is zero.
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  }
}

// The scissor and colour mask chosen here would let an ordinary clear change nothing. The internal
// clear must still reach the whole buffer and then leave the page's settings in force.
TEST(WebGlContext, DrawingBufferClearKeepsThePagesState) {
  WEBGL_CONTEXT(ctx, false, 8, 8);
  ctx->enable(g::SCISSOR_TEST);
  ctx->scissor(0, 0, 1, 1);
  ctx->color_mask(false, false, false, false);
  ctx->clear_color(1, 0, 0, 1);
  // These calls go straight to the driver, past the context, to lift the mask and the scissor for
  // one red clear. Without red in the buffer, the later check for zeros would pass even if nothing
  // had been cleared.
  ctx->gl.color_mask(1, 1, 1, 1);
  ctx->gl.disable(g::SCISSOR_TEST);
  ctx->gl.clear(g::COLOR_BUFFER_BIT);  // paint it red first
  // Sets the page's mask and scissor again through the context, so that driver and context agree
  // before the clear under test.
  ctx->color_mask(false, false, false, false);
  ctx->enable(g::SCISSOR_TEST);
  ctx->clear_drawing_buffer();
  ctx->rebind_framebuffers();
  auto bytes = ctx->read_drawing_buffer();
  for (uint8_t b : bytes) ASSERT_EQ(b, 0);
  EXPECT_TRUE(ctx->is_enabled(g::SCISSOR_TEST));
  // Starts as ones so that a query that writes nothing fails the check for zeros.
  uint8_t mask[4] = {1, 1, 1, 1};
  ctx->gl.get_booleanv(g::COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[0] | mask[1] | mask[2] | mask[3], 0);
  float color[4] = {};
  ctx->gl.get_floatv(g::COLOR_CLEAR_VALUE, color);
  // Red is still the page's clear colour, although the internal clear wrote zeros.
  EXPECT_EQ(color[0], 1.0f);
}

TEST(WebGlContext, DrawingBufferClearIgnoresThePagesDrawBuffers) {
  WebGlContextAttributes attrs;
  attrs.antialias = false;
  WEBGL_CONTEXT(ctx, true, 4, 4, attrs);
  ctx->clear_color(1, 0, 0, 1);
  ctx->clear(g::COLOR_BUFFER_BIT);
  // With no draw buffer selected a clear writes no colour, so the internal clear has to select one
  // for itself and then put the page's choice back.
  uint32_t none[1] = {g::NONE};
  ctx->draw_buffers(none);
  ctx->clear_drawing_buffer();
  ctx->rebind_framebuffers();
  auto bytes = ctx->read_drawing_buffer();
  EXPECT_EQ(bytes[0] | bytes[3], 0) << "the presentation clear reached the colour buffer";
  GLint draw_buffer[4] = {};
  ctx->gl.get_integerv(0x8825, draw_buffer);
  EXPECT_EQ(uint32_t(draw_buffer[0]), g::NONE) << "the page's choice stays";
}

// The bytes are handed in directly, so only the conversion is tested. Without alpha the top byte
// becomes FF. With premultiplied alpha a channel may not exceed its alpha, so red 200 with alpha
// 100 becomes 100, or 0x64. Otherwise the colour is multiplied: 200 * 100 / 255 = 78.4 gives 0x4E,
// 10 gives 4 and 20 gives 8.
TEST(WebGlContext, ReadbackConvertsByAttributes) {
  WEBGL_CONTEXT(ctx, false, 1, 2);
  // Two rows: bottom (read first) then top.
  std::vector<uint8_t> bytes = {200, 10, 20, 100, 255, 0, 0, 128};
  struct Case {
    bool alpha, premultiplied;
    uint32_t top, bottom;
  } cases[] = {
      {false, true, 0xFFFF0000u, 0xFFC80A14u},
      {true, true, 0x80800000u, 0x64640A14u},
      {true, false, 0x80800000u, 0x644E0408u},
  };
  for (const Case& c : cases) {
    ctx->attributes.alpha = c.alpha;
    ctx->attributes.premultiplied_alpha = c.premultiplied;
    image::Image img = ctx->readback_to_pixels(bytes);
    ASSERT_EQ(img.pixels.size(), 2u);
    // GL reads rows from the bottom up and an image starts at the top, so the second row of bytes
    // becomes the first pixel.
    EXPECT_EQ(img.pixels[0], c.top) << c.alpha << c.premultiplied;
    EXPECT_EQ(img.pixels[1], c.bottom) << c.alpha << c.premultiplied;
  }
}

// The picture read into its own memory is the readback turned into pixels:
// seeded sizes (odd and even heights, one row) with seeded translucent
// rectangles, under every conversion.
TEST(WebGlContext, PictureReadInPlaceIsTheReadbackConverted) {
  // The fixed seed makes the rounds repeat in the same way, so a failing round can be run again.
  std::mt19937 gen(31);
  // Gives a value from 0 to n - 1, so n must not be zero.
  auto below = [&gen](uint32_t n) { return uint32_t(gen() % n); };
  for (int round = 0; round < 12; ++round) {
    // Round 0 forces a single row, where flipping the picture has nothing to swap; the other
    // heights run from 1 to 29.
    const uint32_t w = 1 + below(37), h = round == 0 ? 1 : 1 + below(29);
    WebGlContextAttributes attrs;
    attrs.antialias = below(2);
    attrs.alpha = below(3) != 0;
    attrs.premultiplied_alpha = below(2);
    WEBGL_CONTEXT(ctx, bool(below(2)), w, h, attrs);
    ctx->enable(g::SCISSOR_TEST);
    for (int i = 0; i < 6; ++i) {
      // A rectangle may reach past the edge of the buffer, where the scissored clear is simply cut
      // off.
      ctx->scissor(int32_t(below(w)), int32_t(below(h)), int32_t(1 + below(w)), int32_t(1 + below(h)));
      ctx->clear_color(below(256) / 255.0f, below(256) / 255.0f, below(256) / 255.0f, below(256) / 255.0f);
      ctx->clear(g::COLOR_BUFFER_BIT);
    }
    // The two-step path serves as the reference: read the bytes into a buffer of their own, then
    // convert them. Both paths read the same contents because nothing is drawn in between.
    const image::Image want = ctx->readback_to_pixels(ctx->read_drawing_buffer());
    const image::Image got = ctx->read_picture();
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    EXPECT_EQ(got.pixels, want.pixels) << w << "x" << h << " round " << round;
  }
}

// A validation error is dropped while another is pending, whereas a driver error is queued behind
// it unless the same code is already waiting. Reading the errors returns them in order and removes
// them one at a time.
TEST(WebGlContext, KeepsOnlyTheFirstValidationErrorThenDriverErrors) {
  WEBGL_CONTEXT(ctx, false, 4, 4);
  ctx->depth_func(0x1234);  // INVALID_ENUM
  ctx->line_width(0);       // INVALID_VALUE, dropped
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  ctx->record_error(g::INVALID_VALUE);
  // A driver error joins behind the pending validation error, once.
  ctx->gl.bind_texture(0x1234, 0);
  // The call reports the driver's error each time, even when the queue already holds it, which is
  // why the size below stays 2.
  EXPECT_EQ(ctx->check_driver_error(), g::INVALID_ENUM);
  ctx->gl.bind_texture(0x1234, 0);
  EXPECT_EQ(ctx->check_driver_error(), g::INVALID_ENUM);
  EXPECT_EQ(ctx->pending_errors.size(), 2u);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

// Each row makes one call on a fresh context and names the error it must leave, 0 for none. Order
// matters in some rows: a bad factor is reported before the forbidden mix of constant colour and
// constant alpha. The version matters too: a row length of -1 is an unknown name in version 1 but
// a bad value in version 2.
TEST(WebGlContext, RenderStateValidation) {
  struct Case {
    const char* what;
    bool webgl2;
    // A plain function pointer is enough, since the lambdas capture nothing and get the context as
    // their argument.
    void (*call)(WebGlContext&);
    uint32_t error;
  } cases[] = {
      {"blendFunc(ONE, SATURATE) v1", false, [](WebGlContext& c) { c.blend_func_separate(1, 0x308, 1, 0x308); }, g::INVALID_ENUM},
      {"blendFunc(ONE, SATURATE) v2", true, [](WebGlContext& c) { c.blend_func_separate(1, 0x308, 1, 0x308); }, 0},
      {"blendFunc(SATURATE, ONE)", false, [](WebGlContext& c) { c.blend_func_separate(0x308, 1, 0x308, 1); }, 0},
      {"constant colour with constant alpha", false, [](WebGlContext& c) { c.blend_func_separate(0x8001, 0x8003, 1, 1); }, g::INVALID_OPERATION},
      {"constant mix in alpha factors", false, [](WebGlContext& c) { c.blend_func_separate(1, 1, 0x8001, 0x8003); }, 0},
      {"bad factor before constant mix", false, [](WebGlContext& c) { c.blend_func_separate(0x8001, 0x8003, 0x1234, 1); }, g::INVALID_ENUM},
      {"blendEquation(MIN) v1", false, [](WebGlContext& c) { c.blend_equation_separate(g::MIN, g::MIN); }, g::INVALID_ENUM},
      {"blendEquation(MIN) v1 enabled", false, [](WebGlContext& c) { c.enabled_extensions.push_back("EXT_blend_minmax"); c.blend_equation_separate(g::MIN, g::MIN); }, 0},
      {"blendEquation(0x8009)", true, [](WebGlContext& c) { c.blend_equation_separate(0x8009, g::FUNC_ADD); }, g::INVALID_ENUM},
      {"lineWidth(0)", false, [](WebGlContext& c) { c.line_width(0); }, g::INVALID_VALUE},
      {"lineWidth(-1)", false, [](WebGlContext& c) { c.line_width(-1); }, g::INVALID_VALUE},
      {"lineWidth(NaN)", false, [](WebGlContext& c) { c.line_width(NAN); }, g::INVALID_VALUE},
      {"lineWidth(inf)", false, [](WebGlContext& c) { c.line_width(INFINITY); }, g::INVALID_VALUE},
      {"lineWidth(5)", false, [](WebGlContext& c) { c.line_width(5); }, 0},
      {"depthRange(0.8, 0.2)", false, [](WebGlContext& c) { c.depth_range(0.8f, 0.2f); }, g::INVALID_OPERATION},
      {"depthRange(-1, 2)", false, [](WebGlContext& c) { c.depth_range(-1, 2); }, 0},
      {"UNPACK_ALIGNMENT 3", false, [](WebGlContext& c) { c.pixel_storei(g::UNPACK_ALIGNMENT, 3); }, g::INVALID_VALUE},
      {"UNPACK_ALIGNMENT 16", false, [](WebGlContext& c) { c.pixel_storei(g::UNPACK_ALIGNMENT, 16); }, g::INVALID_VALUE},
      {"UNPACK_ALIGNMENT 8", false, [](WebGlContext& c) { c.pixel_storei(g::UNPACK_ALIGNMENT, 8); }, 0},
      {"UNPACK_ROW_LENGTH -1 v1", false, [](WebGlContext& c) { c.pixel_storei(g::UNPACK_ROW_LENGTH, -1); }, g::INVALID_ENUM},
      {"UNPACK_ROW_LENGTH -1 v2", true, [](WebGlContext& c) { c.pixel_storei(g::UNPACK_ROW_LENGTH, -1); }, g::INVALID_VALUE},
      {"COLORSPACE 1", false, [](WebGlContext& c) { c.pixel_storei(g::UNPACK_COLORSPACE_CONVERSION_WEBGL, 1); }, g::INVALID_VALUE},
      {"CONTEXT_LOST_WEBGL pname", false, [](WebGlContext& c) { c.pixel_storei(g::CONTEXT_LOST_WEBGL, 1); }, g::INVALID_ENUM},
      {"enable(RASTERIZER_DISCARD) v1", false, [](WebGlContext& c) { c.enable(g::RASTERIZER_DISCARD); }, g::INVALID_ENUM},
      {"enable(RASTERIZER_DISCARD) v2", true, [](WebGlContext& c) { c.enable(g::RASTERIZER_DISCARD); }, 0},
      {"isEnabled(0x1234)", false, [](WebGlContext& c) { EXPECT_FALSE(c.is_enabled(0x1234)); }, g::INVALID_ENUM},
      {"derivative hint v1", false, [](WebGlContext& c) { c.hint(g::FRAGMENT_SHADER_DERIVATIVE_HINT, g::NICEST); }, g::INVALID_ENUM},
      {"derivative hint v2", true, [](WebGlContext& c) { c.hint(g::FRAGMENT_SHADER_DERIVATIVE_HINT, g::NICEST); }, 0},
      {"hint bad mode", false, [](WebGlContext& c) { c.hint(g::GENERATE_MIPMAP_HINT, 7); }, g::INVALID_ENUM},
      {"viewport(-1 wide)", false, [](WebGlContext& c) { c.viewport(0, 0, -1, 10); }, g::INVALID_VALUE},
      {"scissor(-1 high)", false, [](WebGlContext& c) { c.scissor(0, 0, 10, -1); }, g::INVALID_VALUE},
      {"stencilFunc(EQUAL, 300, ~0)", false, [](WebGlContext& c) { c.stencil_func_separate(g::FRONT_AND_BACK, 0x0202, 300, 0xFFFFFFFFu); }, 0},
      {"stencilOp bad zpass", false, [](WebGlContext& c) { c.stencil_op_separate(g::FRONT, 0x1E00, 0x1E00, 0x1234); }, g::INVALID_ENUM},
      {"cullFace(CW)", false, [](WebGlContext& c) { c.cull_face(g::CW); }, g::INVALID_ENUM},
      {"frontFace(FRONT)", false, [](WebGlContext& c) { c.front_face(g::FRONT); }, g::INVALID_ENUM},
      {"clear(bad bit)", false, [](WebGlContext& c) { c.clear(0x0001); }, g::INVALID_VALUE},
  };
  for (const Case& c : cases) {
    // A new context for each row keeps enabled extensions and leftover state from reaching the
    // next one.
    WEBGL_CONTEXT(ctx, c.webgl2, 4, 4);
    c.call(*ctx);
    EXPECT_EQ(ctx->get_error(), c.error) << c.what;
    // A refused call must stop before the driver. Had it got through, the driver could have
    // recorded an error of its own, which would show up here.
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << c.what << ": the driver saw a refused call";
  }
}

// The pixel store settings live in two places, the context's copy and the driver, and both are
// checked. The flip flag exists only in the context.
TEST(WebGlContext, PixelStoreKeepsItsShadowAndFlags) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  ctx->pixel_storei(g::UNPACK_ALIGNMENT, 1);
  ctx->pixel_storei(g::PACK_ROW_LENGTH, 7);
  // Any nonzero value switches the flag on, so 7 is stored as true.
  ctx->pixel_storei(g::UNPACK_FLIP_Y_WEBGL, 7);
  // The value 1 is not accepted for this setting, so the default must survive.
  ctx->pixel_storei(g::UNPACK_COLORSPACE_CONVERSION_WEBGL, 1);
  EXPECT_EQ(ctx->gl.unpack.alignment, 1);
  EXPECT_EQ(ctx->gl.pack.row_length, 7);
  EXPECT_TRUE(ctx->unpack_flip_y);
  EXPECT_EQ(ctx->unpack_colorspace_conversion, g::BROWSER_DEFAULT_WEBGL);
  // A presentation readback leaves the page's pack state as it was.
  ctx->read_drawing_buffer();
  EXPECT_EQ(ctx->gl.pack.row_length, 7);
  int32_t v[4] = {};
  ctx->gl.get_integerv(g::PACK_ROW_LENGTH, v);
  EXPECT_EQ(v[0], 7);
}

// The thread's EGL state, with its context switch replaced by one that fails.
EGLBoolean refuse_make_current(EGLDisplay, EGLSurface, EGLSurface, EGLContext) { return 0; }

// Creating b makes it current, so the next call on a has to switch contexts. That switch fails,
// and a is lost with its pending errors.
TEST(WebGlContext, FailedMakeCurrentLosesTheContext) {
  WEBGL_CONTEXT(a, false, 4, 4);
  WEBGL_CONTEXT(b, false, 4, 4);
  EXPECT_EQ(b->serial, a->serial + 1);
  EXPECT_EQ(a->wgl->current, b->serial);
  a->record_error(g::INVALID_ENUM);
  auto real = a->wgl->make_current_raw;
  a->wgl->make_current_raw = refuse_make_current;
  // The clear is only a means to force the switch.
  a->clear(g::COLOR_BUFFER_BIT);
  // The pointer belongs to the state that both contexts share, so it has to work again before b is
  // used.
  a->wgl->make_current_raw = real;
  EXPECT_TRUE(a->lost);
  EXPECT_TRUE(a->pending_errors.empty());
  EXPECT_EQ(a->wgl->current, 0u);
  // The loss is reported once, and after that the context answers that there is no error.
  EXPECT_EQ(a->get_error(), g::CONTEXT_LOST_WEBGL);
  EXPECT_EQ(a->get_error(), g::NO_ERROR);
  EXPECT_FALSE(a->is_enabled(g::BLEND));
  a->synthesize_error(g::INVALID_VALUE);
  // An error raised on a lost context is not queued.
  EXPECT_TRUE(a->pending_errors.empty());
  // The next context used on the thread is made current again.
  b->clear_color(0, 1, 0, 1);
  // The failed switch left no context current, so b has to switch back in although it was the last
  // one in use.
  EXPECT_EQ(b->wgl->current, b->serial);
  EXPECT_FALSE(b->lost);
}

TEST(WebGlContext, SwitchesContextsOnlyWhenAnotherIsCurrent) {
  WEBGL_CONTEXT(a, false, 4, 4);
  WEBGL_CONTEXT(b, false, 4, 4);
  // These are static because the replacement must be a plain function pointer, and a lambda with
  // captures cannot become one.
  static int switches = 0;
  static EGLBoolean (*real)(EGLDisplay, EGLSurface, EGLSurface, EGLContext) = nullptr;
  real = a->wgl->make_current_raw;
  // Set here as well, since a static keeps its value when the test is repeated in one process.
  switches = 0;
  a->wgl->make_current_raw = [](EGLDisplay d, EGLSurface r, EGLSurface w, EGLContext c) {
    switches++;
    return real(d, r, w, c);
  };
  // b is current after its creation, so the calls in the order a, a, b, b, a switch on the first,
  // third and fifth.
  a->clear_color(0, 0, 0, 1);
  a->clear_color(0, 0, 0, 1);
  b->clear_color(0, 0, 0, 1);
  b->clear_color(0, 0, 0, 1);
  a->clear_color(0, 0, 0, 1);
  EXPECT_EQ(switches, 3);
  // Destroying a context while another is current leaves none current.
  b->clear_color(0, 0, 0, 1);
  a.reset();
  EXPECT_EQ(b->wgl->current, 0u);
  // Goes through b because a has been destroyed; the state is the thread's, and later tests need
  // the real function.
  b->wgl->make_current_raw = real;
}

// A driver that reports a reset: the context is lost, and every later call
// answers its empty value without touching the driver.
GLenum report_context_lost() { return 0x0507; }

// The replaced error query answers that the context was lost, and buffer_data asks it after the
// allocation. From then on the calls return zero, null or an unsupported status, and leave the
// caller's memory alone.
TEST(WebGlContext, ADriverResetLosesTheContextAndLaterCallsAreHarmless) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  uint32_t b = ctx->create_buffer();
  ctx->bind_buffer(g::ARRAY_BUFFER, b);
  // A pending error from before the loss must vanish, so that the loss is the first one reported.
  ctx->record_error(g::INVALID_ENUM);
  auto real = ctx->gl.get_error;
  ctx->gl.get_error = report_context_lost;
  ctx->buffer_data(g::ARRAY_BUFFER, std::nullopt, 16, g::STATIC_DRAW);
  ctx->gl.get_error = real;
  EXPECT_TRUE(ctx->lost);
  EXPECT_TRUE(ctx->pending_errors.empty());
  EXPECT_EQ(ctx->buffers[b].size, 0) << "the refused allocation is not recorded";
  EXPECT_EQ(ctx->create_texture(), 0u);
  EXPECT_EQ(ctx->check_framebuffer_status(g::FRAMEBUFFER), g::FRAMEBUFFER_UNSUPPORTED);
  EXPECT_TRUE(is_null(ctx->get_parameter(g::VERSION)));
  ctx->draw_arrays(g::TRIANGLES, 0, 3);
  // The fill value 7 shows whether the refused read wrote anything.
  std::vector<uint8_t> out(64, 7);
  ctx->read_pixels(0, 0, 4, 4, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(ctx->get_error(), g::CONTEXT_LOST_WEBGL);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

// Each cleared pointer belongs to a feature the context can do without. Calls that need it must do
// nothing and return zero or zeros, with no error recorded.
TEST(WebGlContext, MissingOptionalEntryPointsMakeTheirCallsNothing) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  ctx->gl.fence_sync = nullptr;
  ctx->gl.gen_transform_feedbacks = nullptr;
  ctx->gl.get_floatv = nullptr;
  ctx->gl.blend_color = nullptr;
  // The reset status can come from any of four entry points, so all four have to be gone before
  // the answer falls back to 0.
  ctx->gl.get_graphics_reset_status = ctx->gl.get_graphics_reset_status_khr = nullptr;
  ctx->gl.get_graphics_reset_status_ext = ctx->gl.get_graphics_reset_status_arb = nullptr;
  EXPECT_EQ(ctx->fence_sync(0x9117, 0), 0u);
  EXPECT_EQ(ctx->create_transform_feedback(), 0u);
  ctx->blend_color(1, 1, 1, 1);
  // std::get throws if the answer holds another type, so this checks the type as well as the four
  // zeros.
  EXPECT_EQ(std::get<std::vector<float>>(ctx->get_parameter(0x8005)), std::vector<float>(4, 0.0f));
  EXPECT_EQ(ctx->graphics_reset_status(), 0u);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

// The replacement lookup is a plain function without state of its own, so the real one is kept
// here for it to call.
void* (*real_get_proc)(const char*) = nullptr;
void* hide_bind_buffer(const char* name) {
  if (std::string(name) == "glBindBuffer") return nullptr;
  return real_get_proc(name);
}

TEST(WebGlContext, MissingRequiredEntryPointFailsCreation) {
  WEBGL_REQUIRE_GL();
  auto wgl = sys::load_wgl();
  // Must be set before the hook is installed, because the hook calls it for each name but one.
  real_get_proc = wgl->get_proc_address;
  void* saved_module = wgl->module;
  wgl->get_proc_address = hide_bind_buffer;
  wgl->module = nullptr;
  auto made = WebGlContext::create(false, 4, 4, {}, MemoryBudget::make(0));
  // Put back before the first ASSERT, which leaves the test at once on failure and would otherwise
  // leave the hook in place for the rest of the thread.
  wgl->get_proc_address = real_get_proc;
  wgl->module = saved_module;
  ASSERT_FALSE(made);
  // The message uses the table's own spelling of the name, not the glBindBuffer that was looked
  // up.
  EXPECT_EQ(made.error(), "missing GL entry points: bind_buffer_raw");
  // A failed creation must not leave its half-made context current.
  EXPECT_EQ(wgl->current, 0u);
}

// The outcome of loading EGL is kept for each thread. The first thread fails because of the
// directory it is given and keeps that answer after the variable is gone, while a second thread
// makes its own attempt.
TEST(WebGlSys, AThreadWithoutEglFailsForGoodAndOthersTryAfresh) {
  std::string first, second;
  // Starts as true so that the false below has to come from the call.
  bool available = true;
  std::thread t([&] {
    setenv("LARKSPAN_EGL_LIBRARY_DIR", "/nonexistent", 1);
    first = sys::init_error();
    available = sys::gl_available();
    unsetenv("LARKSPAN_EGL_LIBRARY_DIR");
    second = sys::init_error();  // never retried on this thread
  });
  // The environment belongs to the whole process, so the second thread starts only after this one
  // has changed it back and ended.
  t.join();
  EXPECT_EQ(first, "libEGL.so.1 not found");
  EXPECT_FALSE(available);
  EXPECT_EQ(second, first);
  // A placeholder that would differ from the main thread's answer if the thread never wrote its
  // own.
  std::string other = "unset";
  std::thread u([&] { other = sys::init_error(); });
  u.join();
  EXPECT_EQ(other, sys::init_error());
}

// Ids are 32-bit counters. The test moves the counter to the two places where it could go wrong:
// the largest signed value, where it must carry on, and the largest unsigned value, where it must
// skip 0.
TEST(WebGlIds, AreDistinctAndNeverZeroOrNegative) {
  uint32_t a = next_object_id(), b = next_object_id();
  EXPECT_EQ(b, a + 1);
  EXPECT_NE(a, 0u);
  set_next_object_id(uint32_t(INT32_MAX));
  EXPECT_EQ(next_object_id(), uint32_t(INT32_MAX));
  EXPECT_EQ(next_object_id(), 0x80000000u) << "ids go on past 2^31 - 1";
  set_next_object_id(UINT32_MAX);
  EXPECT_EQ(next_object_id(), UINT32_MAX);
  EXPECT_EQ(next_object_id(), 1u) << "the id after 2^32 - 1 is 1, never 0";
  // Puts the counter back to where the first two ids left it, so later tests do not start again
  // from low numbers.
  set_next_object_id(b + 1);
}

// A software renderer is recognised from the renderer string first, whatever the vendor string
// says. The other families match on part of the text, so the letters arm inside Charmed are
// enough.
TEST(WebGlIdentity, MasksVendorAndRenderer) {
  struct Case {
    const char *vendor, *renderer, *want_vendor, *want_renderer;
  } cases[] = {
      {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa", "Software renderer (Larkspan)"},
      {"Intel", "Mesa Intel(R) UHD on llvmpipe", "Mesa", "Software renderer (Larkspan)"},
      {"ATI Technologies Inc.", "X", "AMD", "AMD GPU (Larkspan)"},
      {"", "", "Larkspan", "GPU (Larkspan)"},
      {"Foo", "Charmed", "ARM", "Mali GPU (Larkspan)"},
      {"NVIDIA Corporation", "GeForce", "NVIDIA Corporation", "NVIDIA GPU (Larkspan)"},
  };
  for (const Case& c : cases) {
    auto [v, r] = mask_renderer(c.vendor, c.renderer);
    EXPECT_STREQ(v, c.want_vendor) << c.vendor << " / " << c.renderer;
    EXPECT_STREQ(r, c.want_renderer) << c.vendor << " / " << c.renderer;
  }
  // The first argument selects version 2 and the second adds the anisotropic filtering extension,
  // which accounts for the difference of one in each pair.
  EXPECT_EQ(supported_extension_list(false, true).size(), 22u);
  EXPECT_EQ(supported_extension_list(false, false).size(), 21u);
  EXPECT_EQ(supported_extension_list(true, true).size(), 9u);
  EXPECT_EQ(supported_extension_list(true, false).size(), 8u);
}

TEST(GlFns, NamesAndRequiredEntries) {
  EXPECT_STREQ(gl_entry_name(2), "glBindBuffer");
  EXPECT_STREQ(gl_entry_snake_name(2), "bind_buffer_raw");
  // A fresh table has no entry loaded, so its missing list must be the full table.
  GlFns empty;
  auto missing = empty.missing_entry_points();
  EXPECT_EQ(missing.size(), kGlEntryCount);
  EXPECT_EQ(required_entry_points().size(), 67u);
  // Looks up each required name in the full list, so a misspelt one that matches no table entry is
  // caught.
  for (std::string_view name : required_entry_points())
    EXPECT_NE(std::find(missing.begin(), missing.end(), name), missing.end()) << name;
  // A known entry that is not loaded counts as absent, but a name the table does not know counts
  // as present.
  EXPECT_FALSE(empty.has_entry_point("clear"));
  EXPECT_TRUE(empty.has_entry_point("not_an_entry"));
  WEBGL_CONTEXT(ctx, true, 1, 1);
  EXPECT_TRUE(ctx->gl.has_entry_point("tex_storage_2d"));
  ctx->gl.tex_storage_3d = nullptr;
  ctx->gl.get_internalformativ = nullptr;
  auto gone = ctx->gl.missing_entry_points();
  auto a = std::find(gone.begin(), gone.end(), "tex_storage_3d");
  auto b = std::find(gone.begin(), gone.end(), "get_internalformativ");
  // Both searches must succeed before the comparison below, since the end iterator says nothing
  // about order.
  ASSERT_TRUE(a != gone.end() && b != gone.end());
  // The list follows the table and is not sorted by name, or get_internalformativ would come
  // first.
  EXPECT_LT(a, b) << "table order";
}

}  // namespace
}  // namespace webgl

namespace webgl {
namespace {

// Records one error; the trace test runs it in a child with the switch set.
TEST(WebGlDebugChild, RecordsAnError) {
  // This also runs as an ordinary test in the parent, where it only checks the error.
  WEBGL_CONTEXT(ctx, false, 1, 1);
  ctx->depth_func(0x1234);
  EXPECT_EQ(ctx->get_error(), gl::INVALID_ENUM);
}

// Standard error of this test program running the child test, with
// LARKSPAN_WEBGL_DEBUG set to `value` (unset for null).
std::string child_stderr(const char* value) {
  // A null value removes the variable explicitly, because the child would otherwise inherit one
  // set for the parent.
  std::string cmd = value ? "LARKSPAN_WEBGL_DEBUG='" + std::string(value) + "' " : "env -u LARKSPAN_WEBGL_DEBUG ";
  // The process id is filled in here, in the parent, since /proc/self would name the process
  // started by the shell. The order of the redirections matters: standard error first goes to the
  // pipe, and only then is standard output thrown away, so the test report does not mix with the
  // trace.
  cmd += "/proc/" + std::to_string(getpid()) + "/exe --gtest_filter=WebGlDebugChild.* 2>&1 >/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(WebGlDebug, TheSwitchTurnsTheTraceOn) {
  // Without a driver the child could not record its error, and the rows that expect a trace would
  // fail.
  WEBGL_REQUIRE_GL();
  struct Case {
    const char* value;
    bool traced;
  } cases[] = {{nullptr, false}, {"0", false}, {"", true}, {"00", true}, {"1", true}};
  for (const Case& c : cases) {
    std::string err = child_stderr(c.value);
    // 0x0500 is the INVALID_ENUM that the child's depth_func call records. Only the exact text 0
    // turns the trace off, so 00 still turns it on.
    bool traced = err.find("webgl: error 0x0500 at ") != std::string::npos;
    EXPECT_EQ(traced, c.traced) << (c.value ? c.value : "(unset)") << ": " << err;
  }
}

}  // namespace
}  // namespace webgl
