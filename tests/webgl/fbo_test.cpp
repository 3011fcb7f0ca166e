/*
 * Runs framebuffer, renderbuffer, blit and parameter calls through a WebGL context and checks the
 * error, the recorded state and the pixels that come back. Tests build a context with
 * WEBGL_CONTEXT, whose second argument picks WebGL 2 (true) or WebGL 1 (false), and then call
 * methods on it as a page would. A few go below it through ctx->gl to see or disturb the driver's
 * own state. Reading an error with get_error also takes it away, so the place of each such check
 * matters: it covers the calls since the previous one. Pixel tests fill the buffer or target with
 * a known value first, so that an unwritten byte can be told from a written one.
 */
#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "program_helpers.h"
#include "webgl/enums.h"

namespace webgl {
namespace {

namespace g = webgl::gl;
constexpr uint32_t TEXTURE_2D = 0x0DE1;

TEST(WebGlFramebuffer, CompletenessFollowsTheAttachments) {
  WEBGL_CONTEXT(ctx, true, 8, 8);
  EXPECT_EQ(ctx->check_framebuffer_status(g::FRAMEBUFFER), g::FRAMEBUFFER_COMPLETE) << "drawing buffer";
  uint32_t fb = ctx->create_framebuffer();
  // Creating only reserves the id; it counts as a framebuffer from its first bind, which is why
  // the same question answers differently two lines later.
  EXPECT_FALSE(ctx->is_framebuffer(fb));
  ctx->bind_framebuffer(g::FRAMEBUFFER, fb);
  EXPECT_TRUE(ctx->is_framebuffer(fb));
  // A bound framebuffer with nothing attached is incomplete, unlike the drawing buffer checked
  // above.
  EXPECT_EQ(ctx->check_framebuffer_status(g::FRAMEBUFFER), g::FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT);
  uint32_t rb = ctx->create_renderbuffer();
  ctx->bind_renderbuffer(g::RENDERBUFFER, rb);
  // The second argument is the sample count; 0 asks for plain single-sampled storage.
  ctx->renderbuffer_storage(g::RENDERBUFFER, 0, g::RGBA8, 4, 4);
  ctx->framebuffer_renderbuffer(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, g::RENDERBUFFER, rb);
  EXPECT_EQ(ctx->check_framebuffer_status(g::FRAMEBUFFER), g::FRAMEBUFFER_COMPLETE);
  // A depth buffer of another size makes it incomplete on the driver.
  uint32_t depth = ctx->create_renderbuffer();
  ctx->bind_renderbuffer(g::RENDERBUFFER, depth);
  ctx->renderbuffer_storage(g::RENDERBUFFER, 0, 0x81A5, 8, 8);
  ctx->framebuffer_renderbuffer(g::FRAMEBUFFER, g::DEPTH_STENCIL_ATTACHMENT, g::RENDERBUFFER, depth);
  // Attaching through the combined point has to be visible through the stencil point alone, so the
  // query goes to a point that was never named in an attach call.
  auto type = ctx->get_framebuffer_attachment_parameter(g::FRAMEBUFFER, g::STENCIL_ATTACHMENT, 0x8CD0);
  EXPECT_EQ(std::get<int64_t>(type), int64_t(g::RENDERBUFFER)) << "depth-stencil fills both points";
  ctx->framebuffer_renderbuffer(g::FRAMEBUFFER, g::DEPTH_ATTACHMENT, g::RENDERBUFFER, depth);
  // Once the depth point has been attached on its own, the combined point answers 0 even though
  // the same renderbuffer was used for both calls. The answer is a plain value, not an error, as
  // the get_error check below confirms.
  type = ctx->get_framebuffer_attachment_parameter(g::FRAMEBUFFER, g::DEPTH_STENCIL_ATTACHMENT, 0x8CD0);
  EXPECT_EQ(std::get<int64_t>(type), 0);
  auto name = ctx->get_framebuffer_attachment_parameter(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, 0x8CD1);
  // The query gives back the kind of object together with the id the page got from
  // create_renderbuffer, so both have to match.
  EXPECT_EQ(std::get<GlObject>(name), (GlObject{ObjectKind::Renderbuffer, rb}));
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  // Deleting the bound framebuffer brings the drawing buffer back.
  ctx->delete_framebuffer(fb);
  // Id 0 stands for the drawing buffer, so the status check that follows is complete again without
  // a new bind.
  EXPECT_EQ(ctx->draw_framebuffer, 0u);
  EXPECT_EQ(ctx->check_framebuffer_status(g::FRAMEBUFFER), g::FRAMEBUFFER_COMPLETE);
}

TEST(WebGlFramebuffer, RenderbuffersStartZeroedAndAreCharged) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  // Taken after the context exists, so whatever it charged for itself drops out of the differences
  // below.
  uint64_t base = *ctx->memory_budget;
  uint32_t fb = ctx->create_framebuffer();
  ctx->bind_framebuffer(g::FRAMEBUFFER, fb);
  uint32_t rb = ctx->create_renderbuffer();
  ctx->bind_renderbuffer(g::RENDERBUFFER, rb);
  ctx->renderbuffer_storage(g::RENDERBUFFER, 0, g::RGBA8, 4, 4);
  // 4 x 4 pixels at 4 bytes each make 64.
  EXPECT_EQ(*ctx->memory_budget - base, 64u);
  ctx->renderbuffer_storage(g::RENDERBUFFER, 0, g::RGBA8, 8, 8);
  // 8 x 8 x 4 = 256. If the first storage were still charged, the difference would be 320.
  EXPECT_EQ(*ctx->memory_budget - base, 256u) << "the old charge is replaced";
  ctx->framebuffer_renderbuffer(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, g::RENDERBUFFER, rb);
  // The 0xAB filling makes the zero check meaningful: a read that wrote nothing would leave 0xAB
  // behind and fail. The size is exactly 8 x 8 pixels of 4 bytes.
  std::vector<uint8_t> out(256, 0xAB);
  ctx->read_pixels(0, 0, 8, 8, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  for (uint8_t b : out) ASSERT_EQ(b, 0);
  ctx->delete_renderbuffer(rb);
  // The charge goes back at deletion, although the renderbuffer was still attached to the bound
  // framebuffer.
  EXPECT_EQ(*ctx->memory_budget, base);
}

TEST(WebGlFramebuffer, IntegerRenderbuffersStartZeroed) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  // Both signednesses run in one context, each with a new framebuffer and renderbuffer, so the
  // second pass cannot read the first one's storage.
  for (uint32_t format : {0x8D8Eu /* RGBA8I */, 0x8D7Cu /* RGBA8UI */}) {
    uint32_t fb = ctx->create_framebuffer();
    ctx->bind_framebuffer(g::FRAMEBUFFER, fb);
    uint32_t rb = ctx->create_renderbuffer();
    ctx->bind_renderbuffer(g::RENDERBUFFER, rb);
    ctx->renderbuffer_storage(g::RENDERBUFFER, 0, format, 2, 2);
    ctx->framebuffer_renderbuffer(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, g::RENDERBUFFER, rb);
    // Integer pixels are read as four 32-bit components, 16 bytes a pixel, though the storage
    // holds one byte a channel. That gives 2 x 2 x 16 = 64 bytes.
    std::vector<uint8_t> out(2 * 2 * 16, 0xAB);
    bool is_signed = format == 0x8D8E;
    // The read type and the typed array kind have to follow the signedness of the format: INT with
    // Int32, UNSIGNED_INT with Uint32.
    ctx->read_pixels(0, 0, 2, 2, g::RGBA_INTEGER, is_signed ? g::INT : g::UNSIGNED_INT, out,
                     is_signed ? TypedArrayKind::Int32 : TypedArrayKind::Uint32);
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << std::hex << format;
    for (uint8_t b : out) ASSERT_EQ(b, 0) << std::hex << format;
  }
}

TEST(WebGlFramebuffer, ValidationTable) {
  // One row is one scenario: a label for failures, the context version, the calls to make and the
  // single error expected, with 0 for an accepted call. The lambdas capture nothing, which lets
  // them convert to a plain function pointer, so each row sets up all it needs itself. Some rows
  // fix the order of checks: "blit bad mask first" passes a bad mask and filter 0 together and
  // expects INVALID_VALUE, while "blit filter 0" with a good mask gives INVALID_ENUM.
  struct Case {
    const char* what;
    bool webgl2;
    void (*call)(WebGlContext&);
    uint32_t error;
  } cases[] = {
      {"READ_FRAMEBUFFER on v1", false, [](WebGlContext& c) { c.bind_framebuffer(g::READ_FRAMEBUFFER, 0); }, g::INVALID_ENUM},
      {"deleted framebuffer", false, [](WebGlContext& c) { uint32_t f = c.create_framebuffer(); c.delete_framebuffer(f); c.bind_framebuffer(g::FRAMEBUFFER, f); }, g::INVALID_OPERATION},
      {"attach to the drawing buffer", false, [](WebGlContext& c) { c.framebuffer_renderbuffer(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, g::RENDERBUFFER, 0); }, g::INVALID_OPERATION},
      {"COLOR_ATTACHMENT1 on v1", false, [](WebGlContext& c) { c.bind_framebuffer(g::FRAMEBUFFER, c.create_framebuffer()); c.framebuffer_renderbuffer(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0 + 1, g::RENDERBUFFER, 0); }, g::INVALID_ENUM},
      {"never-bound texture", false, [](WebGlContext& c) { c.bind_framebuffer(g::FRAMEBUFFER, c.create_framebuffer()); c.framebuffer_texture_2d(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, TEXTURE_2D, c.create_texture(), 0); }, g::INVALID_OPERATION},
      {"level 1 on v1", false, [](WebGlContext& c) { c.bind_framebuffer(g::FRAMEBUFFER, c.create_framebuffer()); uint32_t t = c.create_texture(); c.bind_texture(TEXTURE_2D, t); c.framebuffer_texture_2d(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, TEXTURE_2D, t, 1); }, g::INVALID_VALUE},
      {"DEPTH_STENCIL storage on v2", true, [](WebGlContext& c) { c.bind_renderbuffer(g::RENDERBUFFER, c.create_renderbuffer()); c.renderbuffer_storage(g::RENDERBUFFER, 0, g::DEPTH_STENCIL, 4, 4); }, g::INVALID_ENUM},
      {"DEPTH_STENCIL storage on v1", false, [](WebGlContext& c) { c.bind_renderbuffer(g::RENDERBUFFER, c.create_renderbuffer()); c.renderbuffer_storage(g::RENDERBUFFER, 0, g::DEPTH_STENCIL, 4, 4); }, 0},
      {"RGBA16F without the extension", false, [](WebGlContext& c) { c.bind_renderbuffer(g::RENDERBUFFER, c.create_renderbuffer()); c.renderbuffer_storage(g::RENDERBUFFER, 0, 0x881A, 4, 4); }, g::INVALID_ENUM},
      {"too many samples", true, [](WebGlContext& c) { c.bind_renderbuffer(g::RENDERBUFFER, c.create_renderbuffer()); c.renderbuffer_storage(g::RENDERBUFFER, c.limits.max_samples + 1, g::RGBA8, 4, 4); }, g::INVALID_OPERATION},
      {"multisampled integer", true, [](WebGlContext& c) { c.bind_renderbuffer(g::RENDERBUFFER, c.create_renderbuffer()); c.renderbuffer_storage(g::RENDERBUFFER, 4, 0x8D7C, 4, 4); }, g::INVALID_OPERATION},
      {"negative samples", true, [](WebGlContext& c) { c.bind_renderbuffer(g::RENDERBUFFER, c.create_renderbuffer()); c.renderbuffer_storage(g::RENDERBUFFER, -1, g::RGBA8, 4, 4); }, g::INVALID_VALUE},
      {"no renderbuffer bound", false, [](WebGlContext& c) { c.get_renderbuffer_parameter(g::RENDERBUFFER, 0x8D42); }, g::INVALID_OPERATION},
      {"clearBuffer on v1", false, [](WebGlContext& c) { float f[4] = {}; c.clear_buffer(0x1800, 0, 0, f, {}, {}); }, g::INVALID_OPERATION},
      {"clearBufferfv with three", true, [](WebGlContext& c) { float f[3] = {}; c.clear_buffer(0x1800, 0, 0, f, {}, {}); }, g::INVALID_VALUE},
      {"clearBufferfv DEPTH 1", true, [](WebGlContext& c) { float f[1] = {}; c.clear_buffer(0x1801, 1, 0, f, {}, {}); }, g::INVALID_VALUE},
      {"clearBufferuiv DEPTH", true, [](WebGlContext& c) { uint32_t u[4] = {}; c.clear_buffer(0x1801, 0, 2, {}, {}, u); }, g::INVALID_ENUM},
      {"clearBufferfi empty", true, [](WebGlContext& c) { c.clear_buffer(g::DEPTH_STENCIL, 0, 3, {}, {}, {}); }, 0},
      {"drawBuffers BACK", true, [](WebGlContext& c) { uint32_t b[1] = {g::BACK}; c.draw_buffers(b); }, 0},
      {"drawBuffers attachment on the drawing buffer", true, [](WebGlContext& c) { uint32_t b[1] = {g::COLOR_ATTACHMENT0}; c.draw_buffers(b); }, g::INVALID_OPERATION},
      {"drawBuffers without the extension", false, [](WebGlContext& c) { uint32_t b[1] = {g::BACK}; c.draw_buffers(b); }, g::INVALID_OPERATION},
      {"readBuffer BACK on a framebuffer", true, [](WebGlContext& c) { c.bind_framebuffer(g::FRAMEBUFFER, c.create_framebuffer()); c.read_buffer(g::BACK); }, g::INVALID_OPERATION},
      {"readBuffer 0x1234 on a framebuffer", true, [](WebGlContext& c) { c.bind_framebuffer(g::FRAMEBUFFER, c.create_framebuffer()); c.read_buffer(0x1234); }, g::INVALID_ENUM},
      {"invalidate COLOR on the drawing buffer", true, [](WebGlContext& c) { uint32_t a[1] = {0x1800}; c.invalidate_framebuffer(g::FRAMEBUFFER, a); }, 0},
      {"invalidate attachment on the drawing buffer", true, [](WebGlContext& c) { uint32_t a[1] = {g::COLOR_ATTACHMENT0}; c.invalidate_framebuffer(g::FRAMEBUFFER, a); }, g::INVALID_ENUM},
      {"blit LINEAR depth", true, [](WebGlContext& c) { c.blit_framebuffer(0, 0, 1, 1, 0, 0, 1, 1, g::DEPTH_BUFFER_BIT, g::LINEAR); }, g::INVALID_OPERATION},
      {"blit bad mask first", true, [](WebGlContext& c) { c.blit_framebuffer(0, 0, 1, 1, 0, 0, 1, 1, 1, 0); }, g::INVALID_VALUE},
      {"blit filter 0", true, [](WebGlContext& c) { c.blit_framebuffer(0, 0, 1, 1, 0, 0, 1, 1, g::COLOR_BUFFER_BIT, 0); }, g::INVALID_ENUM},
  };
  for (const Case& c : cases) {
    // A new context for each row keeps bindings and pending errors from leaking into the next one.
    WEBGL_CONTEXT(ctx, c.webgl2, 4, 4);
    c.call(*ctx);
    EXPECT_EQ(ctx->get_error(), c.error) << c.what;
    // The first read took the expected error, so a second one would mean that the call had also
    // reached the driver and failed there. For rows that expect 0, both reads have to be clean.
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << c.what << ": the driver saw a refused call";
  }
}

TEST(WebGlFramebuffer, BlitFromAnAntialiasedDrawingBufferReadsTheResolvedColour) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  // Without samples there would be nothing to resolve, and the test would pass without exercising
  // that path.
  ASSERT_GT(ctx->drawing_buffer.samples, 0);
  ctx->clear_color(0, 0, 1, 1);
  ctx->clear(g::COLOR_BUFFER_BIT);
  uint32_t fb = ctx->create_framebuffer(), rb = ctx->create_renderbuffer();
  ctx->bind_renderbuffer(g::RENDERBUFFER, rb);
  ctx->renderbuffer_storage(g::RENDERBUFFER, 0, g::RGBA8, 4, 4);
  // Only the draw side moves to the new framebuffer; the read side stays on the drawing buffer,
  // which makes it the source of the blit.
  ctx->bind_framebuffer(g::DRAW_FRAMEBUFFER, fb);
  ctx->framebuffer_renderbuffer(g::DRAW_FRAMEBUFFER, g::COLOR_ATTACHMENT0, g::RENDERBUFFER, rb);
  ctx->blit_framebuffer(0, 0, 4, 4, 0, 0, 4, 4, g::COLOR_BUFFER_BIT, g::NEAREST);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  // read_pixels takes its pixels from the read binding, so the blit's destination has to be bound
  // there before its content can be checked.
  ctx->bind_framebuffer(g::READ_FRAMEBUFFER, fb);
  std::vector<uint8_t> out(64);
  ctx->read_pixels(0, 0, 4, 4, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
  // Byte 2 is the blue of the first pixel and byte 0 its red, matching the clear colour (0, 0, 1,
  // 1).
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[0], 0);
  GLint draw[4] = {}, read[4] = {};
  // Asks the driver directly, because resolving may need bindings of its own. Afterwards both the
  // draw and the read binding must be the page's framebuffer again, compared by the driver's name
  // for it and not by the page's id.
  ctx->gl.get_integerv(0x8CA6, draw);
  ctx->gl.get_integerv(0x8CAA, read);
  EXPECT_EQ(uint32_t(draw[0]), ctx->framebuffers[fb].gl_name);
  EXPECT_EQ(uint32_t(read[0]), ctx->framebuffers[fb].gl_name);
}

TEST(WebGlFramebuffer, ResolveIgnoresTheScissorAndKeepsIt) {
  WEBGL_CONTEXT(ctx, false, 4, 4);
  ASSERT_GT(ctx->drawing_buffer.samples, 0);
  // The whole buffer turns red before the scissor is switched on, so all 16 pixels are known to be
  // red.
  ctx->clear_color(1, 0, 0, 1);
  ctx->clear(g::COLOR_BUFFER_BIT);
  ctx->enable(g::SCISSOR_TEST);
  ctx->scissor(0, 0, 1, 1);
  std::vector<uint8_t> out(64);
  // Reading an antialiased drawing buffer needs a resolve first. GL applies the scissor to blits,
  // so a resolve under the page's 1 x 1 box would bring over one pixel and leave the other 15
  // stale.
  ctx->read_pixels(0, 0, 4, 4, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
  for (size_t i = 0; i < out.size(); i += 4) ASSERT_EQ(out[i], 255) << i;
  // The page's scissor test has to look untouched after the read, whatever the resolve did to it.
  EXPECT_TRUE(ctx->is_enabled(g::SCISSOR_TEST));
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

// A blit whose source rectangle leaves the read framebuffer leaves every
// destination pixel whose centre maps outside the source as it was, for
// either filter, scaled, flipped and under a scissor.
TEST(WebGlFramebuffer, BlitsLeaveWhatMapsOutsideTheSourceUntouched) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  // Makes a single-sampled colour framebuffer of the given size and returns its id. It leaves the
  // new framebuffer bound for both drawing and reading, so callers have to bind the one they want
  // next.
  auto framebuffer = [&](int32_t w, int32_t h) {
    uint32_t fb = ctx->create_framebuffer(), rb = ctx->create_renderbuffer();
    ctx->bind_renderbuffer(g::RENDERBUFFER, rb);
    ctx->renderbuffer_storage(g::RENDERBUFFER, 0, g::RGBA8, w, h);
    ctx->bind_framebuffer(g::FRAMEBUFFER, fb);
    ctx->framebuffer_renderbuffer(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, g::RENDERBUFFER, rb);
    return fb;
  };
  uint32_t source = framebuffer(4, 4), target = framebuffer(16, 1);
  ctx->bind_framebuffer(g::FRAMEBUFFER, source);
  ctx->clear_color(1, 0, 0, 1);
  ctx->clear(g::COLOR_BUFFER_BIT);
  // A row gives only the horizontal ends; vertically each blit maps 0..4 to 0..1. A pixel x takes
  // its colour from sx0 + (x + 0.5 - dx0) * (sx1 - sx0) / (dx1 - dx0), and is written if that lies
  // within 0..4. For "scaled up" the factor is 6 / 12 = 0.5: pixel 3 maps to -0.25 and stays
  // green, pixel 4 maps to 0.25 and turns red. For "scaled down" it is 2, so pixels 4 and 5 map to
  // 1 and 3, and pixel 6 maps to 5, outside.
  struct Case {
    const char* what;
    int32_t sx0, sx1, dx0, dx1;
    uint32_t filter;
    int32_t scissor_x0, scissor_x1;  // equal: no scissor
    const char* row;                 // r blitted, g untouched, one a pixel
  } cases[] = {
      {"inside", 0, 4, 0, 4, g::NEAREST, 0, 0, "rrrrgggggggggggg"},
      {"left of the source", -4, 4, 0, 8, g::NEAREST, 0, 0, "ggggrrrrgggggggg"},
      {"right of the source", 2, 10, 0, 8, g::NEAREST, 0, 0, "rrgggggggggggggg"},
      {"scaled up", -2, 4, 0, 12, g::LINEAR, 0, 0, "ggggrrrrrrrrgggg"},
      {"scaled down", -8, 8, 0, 8, g::NEAREST, 0, 0, "ggggrrgggggggggg"},
      {"flipped", 4, -4, 0, 8, g::NEAREST, 0, 0, "rrrrgggggggggggg"},
      {"flipped destination", -4, 4, 8, 0, g::LINEAR, 0, 0, "rrrrgggggggggggg"},
      {"under a scissor", -4, 4, 0, 8, g::NEAREST, 2, 6, "ggggrrgggggggggg"},
      {"all outside", 4, 8, 0, 4, g::NEAREST, 0, 0, "gggggggggggggggg"},
  };
  for (const Case& c : cases) {
    ctx->bind_framebuffer(g::FRAMEBUFFER, target);
    // Green marks untouched pixels. The scissor must be off here, or the clear would miss part of
    // the row; the end of the scissored case sees to that.
    ctx->clear_color(0, 1, 0, 1);
    ctx->clear(g::COLOR_BUFFER_BIT);
    // Binding FRAMEBUFFER above set both sides; this moves only the read side to the source,
    // leaving the target as the blit's destination.
    ctx->bind_framebuffer(g::READ_FRAMEBUFFER, source);
    if (c.scissor_x0 != c.scissor_x1) {
      ctx->enable(g::SCISSOR_TEST);
      ctx->scissor(c.scissor_x0, 0, c.scissor_x1 - c.scissor_x0, 1);
    }
    ctx->blit_framebuffer(c.sx0, 0, c.sx1, 4, c.dx0, 0, c.dx1, 1, g::COLOR_BUFFER_BIT, c.filter);
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << c.what;
    if (c.scissor_x0 != c.scissor_x1) {
      // The box is read from the driver as x, y, width, height. A blit that narrows it to protect
      // pixels has to put it back: for the scissored row, x 2 and width 4.
      GLint box[4] = {};
      ctx->gl.get_integerv(0x0C10, box);  // SCISSOR_BOX
      EXPECT_EQ(box[0], c.scissor_x0) << c.what << ": the page's scissor stays";
      EXPECT_EQ(box[2], c.scissor_x1 - c.scissor_x0) << c.what;
      ctx->disable(g::SCISSOR_TEST);
    } else {
      // The blit must not leave a scissor test switched on that the page never asked for.
      EXPECT_FALSE(ctx->is_enabled(g::SCISSOR_TEST)) << c.what;
    }
    ctx->bind_framebuffer(g::FRAMEBUFFER, target);
    std::vector<uint8_t> out(64);
    ctx->read_pixels(0, 0, 16, 1, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
    std::string row;
    // Anything that is neither pure red nor has full green becomes '?', so an edge blended by
    // LINEAR shows up as a mismatch and cannot pass for either colour.
    for (size_t i = 0; i < out.size(); i += 4) row += out[i] == 255 && out[i + 1] == 0 ? 'r' : out[i + 1] == 255 ? 'g' : '?';
    EXPECT_EQ(row, c.row) << c.what;
  }
  // Rectangles of every direction and of scales that are no whole numbers:
  // no pixel mapping outside the source is written.
  const int32_t ends[] = {-7, -2, 0, 3, 6}, targets[] = {-1, 3, 10, 17};
  // Each filter runs 20 source pairs against 12 destination pairs, 240 blits. The clear colour is
  // still the green set in the table loop, and the scissor is off.
  for (uint32_t filter : {g::NEAREST, g::LINEAR}) {
    for (int32_t sx0 : ends) for (int32_t sx1 : ends) for (int32_t dx0 : targets) for (int32_t dx1 : targets) {
      // Empty rectangles are left out; equal destination ends would also divide by zero in the
      // scale below.
      if (sx0 == sx1 || dx0 == dx1) continue;
      ctx->bind_framebuffer(g::FRAMEBUFFER, target);
      ctx->clear(g::COLOR_BUFFER_BIT);
      ctx->bind_framebuffer(g::READ_FRAMEBUFFER, source);
      ctx->blit_framebuffer(sx0, 0, sx1, 4, dx0, 0, dx1, 1, g::COLOR_BUFFER_BIT, filter);
      ctx->bind_framebuffer(g::FRAMEBUFFER, target);
      std::vector<uint8_t> out(64);
      ctx->read_pixels(0, 0, 16, 1, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
      // The sign carries the direction: it is negative when exactly one of the two rectangles is
      // flipped.
      double scale = double(sx1 - sx0) / (dx1 - dx0);
      for (int32_t x = 0; x < 16; x++) {
        // The pixel's centre is mapped back into the source. With -7..3 to -1..10 the scale is 10
        // / 11: pixel 6 lands at about -0.18, outside, and pixel 7 at about 0.73, inside.
        double at = sx0 + (x + 0.5 - dx0) * scale;
        // min and max put flipped destinations in order. Both ranges include their low end and
        // exclude their high end.
        bool inside = x >= std::min(dx0, dx1) && x < std::max(dx0, dx1) && at >= 0 && at < 4;
        // The check goes one way: pixels outside must keep full green, while nothing is claimed
        // here about those inside.
        if (!inside) EXPECT_EQ(out[size_t(x) * 4 + 1], 255) << "pixel " << x << " of " << sx0 << ".." << sx1 << " to "
                                                           << dx0 << ".." << dx1 << (filter == g::LINEAR ? " LINEAR" : "");
      }
    }
  }
}

TEST(WebGlParameters, AnswerFromTablesRecordsAndTheDriver) {
  WebGlContextAttributes attrs;
  attrs.alpha = false;
  WEBGL_CONTEXT(ctx, false, 4, 4, attrs);
  EXPECT_EQ(std::get<std::string>(ctx->get_parameter(g::VERSION)), "WebGL 1.0 (OpenGL ES 2.0 Larkspan)");
  EXPECT_EQ(std::get<std::string>(ctx->get_parameter(g::VENDOR)), "WebKit");
  // The query is refused with null and INVALID_ENUM until the extension's name is in
  // enabled_extensions; the same query then answers with a string.
  EXPECT_TRUE(is_null(ctx->get_parameter(0x9246)));
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  ctx->enabled_extensions.push_back("WEBGL_debug_renderer_info");
  EXPECT_EQ(std::get<std::string>(ctx->get_parameter(0x9246)), "Software renderer (Larkspan)");
  EXPECT_TRUE(is_null(ctx->get_parameter(g::EXTENSIONS)));
  // Each refused query is followed by its own get_error, so a leftover error cannot satisfy the
  // next check.
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  EXPECT_TRUE(is_null(ctx->get_parameter(g::MAX_3D_TEXTURE_SIZE)));
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  // With no array buffer bound the answer is null but no error is raised, which the final
  // get_error confirms. After the bind, the same query returns the buffer object.
  EXPECT_TRUE(is_null(ctx->get_parameter(0x8894)));
  uint32_t b = ctx->create_buffer();
  ctx->bind_buffer(g::ARRAY_BUFFER, b);
  EXPECT_EQ(std::get<GlObject>(ctx->get_parameter(0x8894)), (GlObject{ObjectKind::Buffer, b}));
  ctx->stencil_mask_separate(g::FRONT_AND_BACK, 0xFFFFFFFFu);
  // The mask has to come back unsigned: passed through a signed 32-bit integer, 0xFFFFFFFF would
  // read as -1.
  EXPECT_EQ(std::get<int64_t>(ctx->get_parameter(0x0B98)), 4294967295LL);
  EXPECT_EQ(std::get<int64_t>(ctx->get_parameter(0x0D55)), 0) << "alpha false";
  EXPECT_EQ(std::get<int64_t>(ctx->get_parameter(0x0D56)), 24);
  // The mask's alpha entry is true although the context has no alpha channel: the write mask is
  // separate from the buffer's format.
  EXPECT_EQ(std::get<std::vector<bool>>(ctx->get_parameter(g::COLOR_WRITEMASK)),
            std::vector<bool>({true, true, true, true}));
  // An empty list, not null, is the answer here.
  EXPECT_EQ(std::get<std::vector<uint32_t>>(ctx->get_parameter(0x86A3)).size(), 0u);
  EXPECT_GE(std::get<int64_t>(ctx->get_parameter(0x8DFB)), 8);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

TEST(WebGlParameters, DriverErrorsSurviveLaterQueries) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  // A driver-side error (an invalid enum the backend passes on unchecked).
  ctx->gl.bind_texture(0x1234, 0);
  // The calls from here on are valid ones placed between the driver's error and its reading. Since
  // reading a GL error clears it, any of them that checks the driver for its own purposes has to
  // keep what it finds for the page.
  ctx->get_parameter(g::MAX_TEXTURE_SIZE);
  ctx->bind_buffer(g::ARRAY_BUFFER, ctx->create_buffer());
  ctx->buffer_data(g::ARRAY_BUFFER, std::nullopt, 16, g::STATIC_DRAW);
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM) << "the driver's error was not dropped";
  // The kept error is handed out once; it must not be reported a second time.
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

}  // namespace
}  // namespace webgl
