/*
 * Drives draw and buffer calls through a WebGlContext and checks the error each one leaves, the
 * dirty flag, the loss of the context and, in places, the pixels read back. A draw test links a
 * program, points its attributes at a buffer or a current value, and then varies one condition at
 * a time. Errors are taken with get_error after the call under test, which clears them for the
 * next. The tables put their rows through one shared loop, and helpers for point draws serve the
 * two tests of the vertex budget.
 */
#include <gtest/gtest.h>

#include <random>

#include "gl_fixture.h"
#include "program_helpers.h"
#include "webgl/enums.h"
#include "webgl/records.h"
#include "webgl/sys.h"

namespace webgl {
namespace {

namespace g = webgl::gl;
using webgltest::attribute_buffer;
using webgltest::link;

const char* kVs100 =
    "attribute vec2 pos;\n"
    "void main() { gl_Position = vec4(pos, 0.0, 1.0); }\n";
const char* kFs100 =
    "precision mediump float;\n"
    "uniform vec4 color;\n"
    "void main() { gl_FragColor = color; }\n";

// Pixel (x, y) of a readback, rows from the bottom.
std::array<uint8_t, 4> pixel(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t x,
                             uint32_t y) {
  // The row is widened to size_t before the multiplication, so the product is not formed in 32
  // bits. Pixel (8, 8) of a 16 wide image starts at byte (8 * 16 + 8) * 4 = 544.
  size_t i = (size_t(y) * width + x) * 4;
  return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
}

TEST(WebGlDraw, ATriangleReachesTheDrawingBuffer) {
  WebGlContextAttributes attrs;
  // Without antialiasing a pixel is either covered or not, so the exact colour can be compared.
  attrs.antialias = false;
  WEBGL_CONTEXT(ctx, false, 16, 16, attrs);
  uint32_t p = link(*ctx, kVs100, kFs100);
  ASSERT_NE(p, 0u);
  ctx->use_program(p);
  int32_t pos = ctx->get_attrib_location(p, "pos");
  ASSERT_GE(pos, 0);
  // The three corners (-1, -1), (3, -1) and (-1, 3) make a triangle that contains the whole clip
  // square, so the draw covers all of the drawing buffer.
  attribute_buffer(*ctx, uint32_t(pos), 2, {-1, -1, 3, -1, -1, 3});
  uint32_t color = ctx->get_uniform_location(p, "color");
  ASSERT_NE(color, 0u);
  const float green[4] = {0, 1, 0, 1};
  ctx->uniform_f(color, 4, green);
  // Cleared after the setup, so that a true value below can come from the draw alone.
  ctx->dirty = false;
  ctx->draw_arrays(g::TRIANGLES, 0, 3);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  EXPECT_TRUE(ctx->dirty);
  auto bytes = ctx->read_drawing_buffer();
  EXPECT_EQ(pixel(bytes, 16, 8, 8), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST(WebGlDraw, RefusesDrawsPastTheEndOfABuffer) {
  WEBGL_CONTEXT(ctx, false, 8, 8);
  uint32_t p = link(*ctx, "attribute vec3 pos;\nvoid main() { gl_Position = vec4(pos, 1.0); }\n",
                    "void main() { gl_FragColor = vec4(1.0); }\n");
  ASSERT_NE(p, 0u);
  // No program in use.
  ctx->draw_arrays(g::TRIANGLES, 0, 0);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  ctx->use_program(p);
  uint32_t loc = uint32_t(ctx->get_attrib_location(p, "pos"));
  // Three vertices of three floats, 12 bytes each, fill the buffer exactly.
  attribute_buffer(*ctx, loc, 3, std::vector<float>(9, 0.0f));  // 36 bytes
  // A draw needs first + count vertices: 0 + 3 fits the buffer, 1 + 3 would need 48 bytes of the
  // 36. With first at 0x7FFFFFFF the sum no longer fits a signed 32-bit integer and must still be
  // refused. An error of 0 means the draw is accepted.
  struct Case {
    const char* what;
    uint32_t mode;
    int32_t first, count;
    uint32_t error;
  } cases[] = {
      {"exactly the buffer", g::TRIANGLES, 0, 3, 0},
      {"one vertex past", g::TRIANGLES, 1, 3, g::INVALID_OPERATION},
      {"huge first", g::TRIANGLES, 0x7FFFFFFF, 1, g::INVALID_OPERATION},
      {"mode 7", 7, 0, 3, g::INVALID_ENUM},
      {"negative count", g::TRIANGLES, 0, -1, g::INVALID_VALUE},
      {"count 0", g::TRIANGLES, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ctx->draw_arrays(c.mode, c.first, c.count);
    EXPECT_EQ(ctx->get_error(), c.error) << c.what;
  }
  // 35 bytes: the last vertex does not fit.
  std::vector<uint8_t> short_data(35, 0);
  // This replaces the store of the buffer still bound to ARRAY_BUFFER while the attribute keeps
  // pointing at it, so the size has to be checked at the draw and not when the pointer is set.
  ctx->buffer_data(g::ARRAY_BUFFER, std::span<const uint8_t>(short_data), 0, g::STATIC_DRAW);
  ctx->draw_arrays(g::TRIANGLES, 0, 3);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  // WebGL 1 instancing needs one array that advances per vertex.
  ctx->vertex_attrib_divisor(loc, 2);
  // One vertex and one instance need 12 bytes, which the 35 provide, so the refusal comes from the
  // divisor and not from the size.
  ctx->draw_arrays(g::TRIANGLES, 0, 1, 1, true);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "every array advances per instance";
}

// An enabled array without a buffer stops a draw even when the program
// reads no such attribute.
TEST(WebGlDraw, EnabledArraysWithoutBuffers) {
  for (bool v2 : {false, true}) {
    WEBGL_CONTEXT(ctx, v2, 8, 8);
    uint32_t p = link(*ctx, "attribute vec3 pos;\nvoid main() { gl_Position = vec4(pos, 1.0); }\n",
                      "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_NE(p, 0u);
    ctx->use_program(p);
    attribute_buffer(*ctx, uint32_t(ctx->get_attrib_location(p, "pos")), 3, std::vector<float>(9, 0.0f));
    // Index 7 is within the 8 attributes that WebGL guarantees at least, and no pointer was ever
    // set for it, so the array is enabled with no buffer behind it.
    ctx->enable_vertex_attrib_array(7, true);
    ctx->draw_arrays(g::TRIANGLES, 0, 3);
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << (v2 ? "WebGL 2" : "WebGL 1");
    // The same draw passes once array 7 is off, which shows that nothing else was behind the
    // refusal.
    ctx->enable_vertex_attrib_array(7, false);
    ctx->draw_arrays(g::TRIANGLES, 0, 3);
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << (v2 ? "WebGL 2" : "WebGL 1");
  }
}

// On WebGL 2 a draw may have all of its arrays advance per instance, so the one attribute here can
// carry a divisor and the size check alone decides.
TEST(WebGlDraw, RefusesInstancesPastTheEndOfABuffer) {
  WEBGL_CONTEXT(ctx, true, 8, 8);
  uint32_t p = link(*ctx, "attribute vec3 pos;\nvoid main() { gl_Position = vec4(pos, 1.0); }\n",
                    "void main() { gl_FragColor = vec4(1.0); }\n");
  ASSERT_NE(p, 0u);
  ctx->use_program(p);
  uint32_t loc = uint32_t(ctx->get_attrib_location(p, "pos"));
  attribute_buffer(*ctx, loc, 3, std::vector<float>(6, 0.0f));  // 24 bytes
  // Divisor 2: 5 instances need 3 elements, 4 need 2.
  ctx->vertex_attrib_divisor(loc, 2);
  // The element count is the instance count divided by the divisor, rounded up. Five instances
  // need 3 elements or 36 bytes and are refused, four need 2 elements or 24 bytes and fit exactly.
  // The vertex count of 3 plays no part for such an attribute.
  ctx->draw_arrays(g::TRIANGLES, 0, 3, 5, true);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  ctx->draw_arrays(g::TRIANGLES, 0, 3, 4, true);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

// An attribute's value, from an array or its current value, must be of
// the type the shader declares (float, int or uint) or the draw records
// INVALID_OPERATION.
TEST(WebGlDraw, AttributeValueTypesMatchTheShader) {
  WEBGL_CONTEXT(ctx, true, 8, 8);
  uint32_t p = link(*ctx,
                    "#version 300 es\nin vec4 f; in ivec2 i; in uvec3 u; in mat2 m;\n"
                    "void main() { gl_Position = f + vec4(i, 0, 0) + vec4(u, 0) + vec4(m[0], m[1]); }\n",
                    "#version 300 es\nprecision mediump float; out vec4 o; void main() { o = vec4(1); }\n");
  ASSERT_NE(p, 0u);
  ctx->use_program(p);
  auto where = [&](const char* name) { return uint32_t(ctx->get_attrib_location(p, name)); };
  // A mat2 takes two consecutive locations, one per column, so m + 1 is the second column and is
  // checked like an attribute of its own.
  const uint32_t f = where("f"), i = where("i"), u = where("u"), m = where("m");
  uint32_t buffer = attribute_buffer(*ctx, f, 4, std::vector<float>(64, 0.0f));
  // The array is switched off again so that all attributes start from current values. The buffer
  // is kept for the rows that need an array.
  ctx->enable_vertex_attrib_array(f, false);
  // Current values of the right types: float ones by default.
  ctx->vertex_attrib_i4i(i, 1, 2, 3, 4);
  ctx->vertex_attrib_i4ui(u, 1, 2, 3, 4);
  ctx->draw_arrays(g::POINTS, 0, 1);
  ASSERT_EQ(ctx->get_error(), g::NO_ERROR);
  // The order matters: the values before FloatArray are current values and those from FloatArray
  // on are arrays, and the set helper compares against that boundary.
  enum Source { Float, Int, Uint, FloatArray, IntArray, UintArray, NormalizedByteArray };
  // Gives one attribute its value from the chosen source. Enabling or disabling the array comes
  // first, because a current value is not used while the array is enabled.
  auto set = [&](uint32_t index, Source s) {
    ctx->enable_vertex_attrib_array(index, s >= FloatArray);
    if (s == Float) ctx->vertex_attrib_4f(index, 0, 0, 0, 1);
    if (s == Int) ctx->vertex_attrib_i4i(index, 0, 0, 0, 1);
    if (s == Uint) ctx->vertex_attrib_i4ui(index, 0, 0, 0, 1);
    if (s < FloatArray) return;
    // The pointer call takes its buffer from ARRAY_BUFFER, so the shared buffer is bound each time
    // instead of relying on what was bound before.
    ctx->bind_buffer(g::ARRAY_BUFFER, buffer);
    // Unsigned shorts stand in for the uint arrays, as the check concerns the class of the type
    // and not its width. Bytes are left for the normalized source, which the shader sees as
    // floats.
    uint32_t type = s == FloatArray ? g::FLOAT : s == IntArray ? g::INT : s == UintArray ? g::UNSIGNED_SHORT
                                                                                          : g::UNSIGNED_BYTE;
    ctx->vertex_attrib_pointer(index, 2, type, s == NormalizedByteArray, 0, 0, s == IntArray || s == UintArray);
  };
  // The restore source has the type that the shader declares for the index. It is applied after
  // the row's draw, so that one attribute at most is wrong in any draw and an error belongs to its
  // own row.
  struct Case {
    const char* what;
    uint32_t index;
    Source source, restore;
    uint32_t error;
  } cases[] = {
      {"float from an array", f, FloatArray, Float, 0},
      {"float from normalized bytes", f, NormalizedByteArray, Float, 0},
      {"float from an int current value", f, Int, Float, g::INVALID_OPERATION},
      {"float from an integer array", f, IntArray, Float, g::INVALID_OPERATION},
      {"int from a float current value", i, Float, Int, g::INVALID_OPERATION},
      {"int from a uint current value", i, Uint, Int, g::INVALID_OPERATION},
      {"int from a float array", i, FloatArray, Int, g::INVALID_OPERATION},
      {"int from an int array", i, IntArray, Int, 0},
      {"int from unsigned shorts", i, UintArray, Int, g::INVALID_OPERATION},
      {"uint from unsigned shorts", u, UintArray, Uint, 0},
      {"uint from an int current value", u, Int, Uint, g::INVALID_OPERATION},
      {"a matrix column from an int current value", m + 1, Int, Float, g::INVALID_OPERATION},
  };
  for (const Case& c : cases) {
    set(c.index, c.source);
    ctx->draw_arrays(g::POINTS, 0, 1);
    EXPECT_EQ(ctx->get_error(), c.error) << c.what;
    set(c.index, c.restore);
  }
  // A location the program does not read may hold any type.
  ctx->vertex_attrib_i4i(7, 1, 2, 3, 4);
  ctx->draw_arrays(g::POINTS, 0, 1);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

TEST(WebGlDraw, IndexValidationReadsTheIndexCopy) {
  for (bool v2 : {false, true}) {
    WEBGL_CONTEXT(ctx, v2, 8, 8);
    uint32_t p = link(*ctx, "attribute vec2 pos;\nvoid main() { gl_Position = vec4(pos, 0.0, 1.0); }\n",
                      "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_NE(p, 0u);
    ctx->use_program(p);
    // Six floats are three vertices of two, so indices 0 to 2 are in range in this test.
    attribute_buffer(*ctx, uint32_t(ctx->get_attrib_location(p, "pos")), 2, std::vector<float>(6, 0));
    // No element buffer: refused even for count 0.
    ctx->draw_elements(g::TRIANGLES, 0, g::UNSIGNED_SHORT, 0);
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
    uint32_t e = ctx->create_buffer();
    ctx->bind_buffer(g::ELEMENT_ARRAY_BUFFER, e);
    // Four shorts, 8 bytes. Apart from 65535, the largest index is 2, which is the last vertex in
    // the buffer.
    uint16_t idx[4] = {0, 1, 65535, 2};
    ctx->buffer_data(g::ELEMENT_ARRAY_BUFFER,
                     std::span<const uint8_t>(reinterpret_cast<uint8_t*>(idx), 8), 0, g::STATIC_DRAW);
    ctx->draw_elements(g::TRIANGLES, 4, g::UNSIGNED_SHORT, 0);
    // Primitive restart skips 65535 on WebGL 2 only.
    EXPECT_EQ(ctx->get_error(), v2 ? g::NO_ERROR : g::INVALID_OPERATION);
    // An offset of 1 is no multiple of the 2 bytes of an index. The negative offset below gets a
    // different error, so the sign is told apart from the alignment.
    ctx->draw_elements(g::TRIANGLES, 2, g::UNSIGNED_SHORT, 1);
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "misaligned offset";
    ctx->draw_elements(g::TRIANGLES, 2, g::UNSIGNED_SHORT, -2);
    EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
    // Five shorts need 10 bytes and the index buffer has 8.
    ctx->draw_elements(g::TRIANGLES, 5, g::UNSIGNED_SHORT, 0);
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "past the index buffer";
    // Read as one 32-bit index the first two shorts are 65536.
    ctx->draw_elements(g::TRIANGLES, 1, g::UNSIGNED_INT, 0);
    // WebGL 1 does not accept 32-bit indices without an extension, so there the type itself is
    // refused. On WebGL 2 the type is fine and the index 65536 is past the three vertices.
    EXPECT_EQ(ctx->get_error(), v2 ? g::INVALID_OPERATION : g::INVALID_ENUM);
    // A change of the indices empties the cache: index 7 is out of range.
    uint16_t big = 7;
    // This draw must pass first, so that a result for exactly this type, offset and count can be
    // in the cache. The draw after the update repeats the same arguments, and a stale result would
    // let index 7 through.
    ctx->draw_elements(g::TRIANGLES, 1, g::UNSIGNED_SHORT, 0);
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
    ctx->buffer_sub_data(g::ELEMENT_ARRAY_BUFFER, 0,
                         std::span<const uint8_t>(reinterpret_cast<uint8_t*>(&big), 2));
    ctx->draw_elements(g::TRIANGLES, 1, g::UNSIGNED_SHORT, 0);
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  }
}

// The indices are changed on a path that never names the element target, and the validation must
// still see the new values.
TEST(WebGlDraw, IndexCopyStaysTrueAfterCopyBufferSubData) {
  WEBGL_CONTEXT(ctx, true, 8, 8);
  uint32_t p = link(*ctx, "attribute vec2 pos;\nvoid main() { gl_Position = vec4(pos, 0.0, 1.0); }\n",
                    "void main() { gl_FragColor = vec4(1.0); }\n");
  ASSERT_NE(p, 0u);
  ctx->use_program(p);
  attribute_buffer(*ctx, uint32_t(ctx->get_attrib_location(p, "pos")), 2, std::vector<float>(6, 0));
  // Both buffers are first bound as element arrays below, which makes them the same kind. A copy
  // between index data and other data would be refused.
  uint32_t src = ctx->create_buffer(), dst = ctx->create_buffer();
  // With three vertices, 0 and 1 are in range and 1000 is not.
  uint16_t big[2] = {1000, 1000}, small[2] = {0, 1};
  ctx->bind_buffer(g::ELEMENT_ARRAY_BUFFER, src);
  ctx->buffer_data(g::ELEMENT_ARRAY_BUFFER,
                   std::span<const uint8_t>(reinterpret_cast<uint8_t*>(big), 4), 0, g::STATIC_DRAW);
  ctx->bind_buffer(g::ELEMENT_ARRAY_BUFFER, dst);
  ctx->buffer_data(g::ELEMENT_ARRAY_BUFFER,
                   std::span<const uint8_t>(reinterpret_cast<uint8_t*>(small), 4), 0, g::STATIC_DRAW);
  // Validates the old indices before the copy, so an answer kept from this draw would be wrong
  // after it.
  ctx->draw_elements(g::TRIANGLES, 2, g::UNSIGNED_SHORT, 0);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  ctx->bind_buffer(g::COPY_READ_BUFFER, src);
  ctx->bind_buffer(g::COPY_WRITE_BUFFER, dst);
  // Four bytes replace both indices. The destination is still the element array of the draw, since
  // the COPY targets are separate bindings.
  ctx->copy_buffer_sub_data(g::COPY_READ_BUFFER, g::COPY_WRITE_BUFFER, 0, 0, 4);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  ctx->draw_elements(g::TRIANGLES, 2, g::UNSIGNED_SHORT, 0);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "copied index 1000 is out of range";
}

// The draw calls as a page makes them, each of `vertices` points per
// instance; the element draws read zeros from the bound index buffer.
enum class DrawCall { Arrays, ArraysInstanced, Elements, ElementsInstanced, Range };

// The instance count goes unused in the calls that are not instanced, so callers pass 1 there.
// Byte indices make the number of vertices equal to the number of bytes read from the index
// buffer.
void draw_points(WebGlContext& ctx, DrawCall call, int32_t vertices, int32_t instances) {
  switch (call) {
    case DrawCall::Arrays: return ctx.draw_arrays(g::POINTS, 0, vertices);
    case DrawCall::ArraysInstanced: return ctx.draw_arrays(g::POINTS, 0, vertices, instances, true);
    case DrawCall::Elements: return ctx.draw_elements(g::POINTS, vertices, g::UNSIGNED_BYTE, 0);
    case DrawCall::ElementsInstanced:
      return ctx.draw_elements(g::POINTS, vertices, g::UNSIGNED_BYTE, 0, instances, true);
    // The range 0 to 0 holds for every index, since the index buffers made by points_context
    // contain zeros.
    case DrawCall::Range: return ctx.draw_range_elements(g::POINTS, 0, 0, vertices, g::UNSIGNED_BYTE, 0);
  }
}

bool instanced(DrawCall call) { return call == DrawCall::ArraysInstanced || call == DrawCall::ElementsInstanced; }

// A WebGL 2 context drawing one-pixel points on pixel (4, 4) (the
// attribute's current value), or elsewhere when `at` says, with `indices`
// zero bytes as its index buffer.
std::unique_ptr<WebGlContext> points_context(size_t indices, float at = 0.125f) {
  // Returns null when no context can be made, so a caller has to test the result before using it.
  WebGlContextAttributes attrs;
  attrs.antialias = false;
  auto ctx = webgltest::try_context(true, 8, 8, attrs);
  if (!ctx) return ctx;
  uint32_t p = link(*ctx, "attribute vec4 pos;\nvoid main() { gl_Position = pos; gl_PointSize = 1.0; }\n",
                    "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
  ctx->use_program(p);
  // The position 0.125 lands at (0.125 + 1) / 2 * 8 = 4.5, the centre of pixel 4 in both
  // directions. As the attribute has no array behind it, no buffer limits the vertex count and
  // large draws get as far as the budget.
  ctx->vertex_attrib_4f(0, at, at, 0, 1);
  uint32_t e = ctx->create_buffer();
  ctx->bind_buffer(g::ELEMENT_ARRAY_BUFFER, e);
  // A store created by size alone is zero filled, so all indices are 0.
  ctx->buffer_data(g::ELEMENT_ARRAY_BUFFER, std::nullopt, int64_t(indices), g::STATIC_DRAW);
  ctx->dirty = false;
  return ctx;
}

// A draw asking for more vertices times instances than the budget loses
// the context before the driver sees it, as a GPU watchdog would have it:
// the page's getError answers CONTEXT_LOST_WEBGL once and nothing is drawn.
// A draw of exactly the budget draws. Seeded budgets, calls and instance
// counts.
TEST(WebGlDraw, DrawsPastTheVertexBudgetLoseTheContext) {
  WEBGL_REQUIRE_GL();
  // A fixed seed repeats the same rounds on each run, and the round text in a failure is enough to
  // find one again.
  std::mt19937 rng(20270101);
  const DrawCall calls[] = {DrawCall::Arrays, DrawCall::ArraysInstanced, DrawCall::Elements,
                            DrawCall::ElementsInstanced, DrawCall::Range};
  // Fifteen rounds give each of the five calls three turns.
  for (int round = 0; round < 15; round++) {
    DrawCall call = calls[round % 5];
    // The smallest budget and the largest instance count are both 64, so the division below gives
    // at least one vertex and the later division by vertices can't be by zero.
    uint32_t budget = std::uniform_int_distribution<uint32_t>(64, 4096)(rng);
    int32_t instances = instanced(call) ? std::uniform_int_distribution<int32_t>(2, 64)(rng) : 1;
    // Rounded down, so the first draw reaches the budget or stays just below it. A budget of 1000
    // with 64 instances gives 15 vertices, 960 in all.
    int32_t vertices = int32_t(budget / uint32_t(instances));
    std::string what = "round " + std::to_string(round) + ": " + std::to_string(vertices) + " x " +
                       std::to_string(instances) + " of " + std::to_string(budget);
    // One index more than the first draw needs, so that the draw with an extra vertex passes the
    // index check and meets the budget.
    auto ctx = points_context(size_t(vertices) + 1);
    ASSERT_TRUE(ctx) << sys::init_error();
    ctx->draw_vertex_budget = budget;
    draw_points(*ctx, call, vertices, instances);
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << what;
    EXPECT_FALSE(ctx->is_lost()) << what;
    EXPECT_TRUE(ctx->dirty) << what;
    EXPECT_EQ(pixel(ctx->read_drawing_buffer(), 8, 4, 4), (std::array<uint8_t, 4>{255, 255, 255, 255})) << what;
    // Cleared so that the refused draw can be seen to leave it alone. Because of the rounding, one
    // step more in either direction passes the budget: with 1000 and 64 instances, 16 x 64 is
    // 1024, and 15 vertices take 66 + 1 instances, 1005 in all.
    ctx->dirty = false;
    // One vertex more per instance, or one instance more.
    if (instanced(call) && round % 2)
      draw_points(*ctx, call, vertices, int32_t(budget / uint32_t(vertices)) + 1);
    else
      draw_points(*ctx, call, vertices + 1, instances);
    EXPECT_TRUE(ctx->is_lost()) << what;
    EXPECT_FALSE(ctx->dirty) << what;
    EXPECT_EQ(ctx->get_error(), g::CONTEXT_LOST_WEBGL) << what;
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << what;
    // Even a draw well within the budget does nothing once the context is lost.
    draw_points(*ctx, call, 1, 1);
    EXPECT_FALSE(ctx->dirty) << what;
  }
}

// With the budget as shipped: the fuzzer's draw of 1.28 G vertices and
// its kin are lost at once; a draw of exactly the budget (points off
// screen) draws; a draw the validation refuses keeps its error and the
// context, however many vertices it names.
TEST(WebGlDraw, TheVertexBudgetAsShipped) {
  WEBGL_REQUIRE_GL();
  // One past the budget, used both as a vertex count and as the size of the index buffer, so the
  // element draws in the table are not stopped for lack of indices.
  const int32_t past_range = int32_t(kDrawVertexBudget) + 1;
  // The products have to be formed in more than 32 signed bits: 65536 x 34921 is 2288582656, above
  // the largest int32_t, and a wrapped negative result would slip under the budget.
  struct Case {
    const char* what;
    DrawCall call;
    int32_t vertices, instances;
  } lost[] = {
      {"the fuzzer's drawArraysInstanced", DrawCall::ArraysInstanced, 36759, 34921},
      {"drawArrays", DrawCall::Arrays, 0x7FFFFFFF - 1, 1},
      {"drawElementsInstanced", DrawCall::ElementsInstanced, 65536, 34921},
      {"drawElements", DrawCall::Elements, past_range, 1},
      {"drawRangeElements", DrawCall::Range, past_range, 1},
  };
  for (const Case& c : lost) {
    // A lost context would hide the outcome of the next row, so each row gets its own.
    auto ctx = points_context(size_t(past_range));
    ASSERT_TRUE(ctx) << sys::init_error();
    draw_points(*ctx, c.call, c.vertices, c.instances);
    EXPECT_TRUE(ctx->is_lost()) << c.what;
    EXPECT_EQ(ctx->get_error(), g::CONTEXT_LOST_WEBGL) << c.what;
  }
  // No index bytes, and points at 5.0, outside the clip volume, so the large draw has no pixels to
  // fill.
  auto ctx = points_context(0, 5.0f);
  ASSERT_TRUE(ctx) << sys::init_error();
  // The budget is split into 4096 instances. The product equals the budget exactly as long as the
  // budget is a multiple of 4096.
  ctx->draw_arrays(g::POINTS, 0, int32_t(kDrawVertexBudget >> 12), 1 << 12, true);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  EXPECT_FALSE(ctx->is_lost());
  // The bad mode has to be found before the budget is looked at, otherwise the context would be
  // lost here. The two draws below ask the same of the index and attribute checks.
  ctx->draw_arrays(7, 0, 0x7FFFFFFF);
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  ctx->draw_elements(g::POINTS, 0x7FFFFFFF, g::UNSIGNED_BYTE, 0, 0x7FFFFFFF, true);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "past the index buffer";
  // From here attribute 0 reads an array of four vertices, so the vertex count is limited by a
  // buffer again.
  attribute_buffer(*ctx, 0, 4, std::vector<float>(16, 0.0f));
  ctx->draw_arrays(g::POINTS, 0, 0x7FFFFFFF, 0x7FFFFFFF, true);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "past the attribute's buffer";
  EXPECT_FALSE(ctx->is_lost());
}

// Each row makes its own objects in a new context and leaves at most one error, which is compared
// with the expected one.
TEST(WebGlBuffers, ValidationTable) {
  // Some rows pin limits: 4 bytes at offset 4 end at byte 8 of 8, at offset 5 they end at 9, and
  // an offset near INT64_MAX must not wrap when the length is added. Others pin overlap: copying 8
  // bytes from 0 to 4 overlaps within one buffer, from 0 to 8 does not.
  struct Case {
    const char* what;
    bool webgl2;
    // A plain function pointer, so the lambdas can capture nothing and have to create all they use
    // from the context they are given.
    void (*call)(WebGlContext&);
    // Where a call breaks several rules, this is the one that must win. The row with a bad usage
    // has no buffer bound either, yet INVALID_ENUM is expected and not INVALID_OPERATION.
    uint32_t error;
  } cases[] = {
      {"array then element", false, [](WebGlContext& c) { uint32_t b = c.create_buffer(); c.bind_buffer(g::ARRAY_BUFFER, b); c.bind_buffer(g::ELEMENT_ARRAY_BUFFER, b); }, g::INVALID_OPERATION},
      {"element then array", false, [](WebGlContext& c) { uint32_t b = c.create_buffer(); c.bind_buffer(g::ELEMENT_ARRAY_BUFFER, b); c.bind_buffer(g::ARRAY_BUFFER, b); }, g::INVALID_OPERATION},
      {"copy target keeps kind open", true, [](WebGlContext& c) { uint32_t b = c.create_buffer(); c.bind_buffer(g::COPY_READ_BUFFER, b); c.bind_buffer(g::ELEMENT_ARRAY_BUFFER, b); }, 0},
      {"unknown buffer", false, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, 0xFFFFFF); }, g::INVALID_OPERATION},
      {"pack target on v1", false, [](WebGlContext& c) { c.bind_buffer(g::PIXEL_PACK_BUFFER, 0); }, g::INVALID_ENUM},
      {"2^31 bytes", false, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.buffer_data(g::ARRAY_BUFFER, std::nullopt, 0x80000001LL, g::STATIC_DRAW); }, g::OUT_OF_MEMORY},
      {"negative size", false, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.buffer_data(g::ARRAY_BUFFER, std::nullopt, -1, g::STATIC_DRAW); }, g::INVALID_VALUE},
      {"STREAM_READ on v1", false, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.buffer_data(g::ARRAY_BUFFER, std::nullopt, 4, g::STREAM_READ); }, g::INVALID_ENUM},
      {"STREAM_READ on v2", true, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.buffer_data(g::ARRAY_BUFFER, std::nullopt, 4, g::STREAM_READ); }, 0},
      {"no buffer bound", false, [](WebGlContext& c) { c.buffer_data(g::ARRAY_BUFFER, std::nullopt, 4, g::STATIC_DRAW); }, g::INVALID_OPERATION},
      {"bad usage first", false, [](WebGlContext& c) { c.buffer_data(g::ARRAY_BUFFER, std::nullopt, 4, 0x1234); }, g::INVALID_ENUM},
      {"subdata to the end", false, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.buffer_data(g::ARRAY_BUFFER, std::nullopt, 8, g::STATIC_DRAW); uint8_t d[4] = {}; c.buffer_sub_data(g::ARRAY_BUFFER, 4, d); }, 0},
      {"subdata one past", false, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.buffer_data(g::ARRAY_BUFFER, std::nullopt, 8, g::STATIC_DRAW); uint8_t d[4] = {}; c.buffer_sub_data(g::ARRAY_BUFFER, 5, d); }, g::INVALID_VALUE},
      {"subdata huge offset", false, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.buffer_data(g::ARRAY_BUFFER, std::nullopt, 8, g::STATIC_DRAW); uint8_t d[4] = {}; c.buffer_sub_data(g::ARRAY_BUFFER, INT64_MAX - 1, d); }, g::INVALID_VALUE},
      {"copy overlapping", true, [](WebGlContext& c) { uint32_t b = c.create_buffer(); c.bind_buffer(g::COPY_READ_BUFFER, b); c.bind_buffer(g::COPY_WRITE_BUFFER, b); c.buffer_data(g::COPY_READ_BUFFER, std::nullopt, 16, g::STATIC_DRAW); c.copy_buffer_sub_data(g::COPY_READ_BUFFER, g::COPY_WRITE_BUFFER, 0, 4, 8); }, g::INVALID_VALUE},
      {"copy adjacent", true, [](WebGlContext& c) { uint32_t b = c.create_buffer(); c.bind_buffer(g::COPY_READ_BUFFER, b); c.bind_buffer(g::COPY_WRITE_BUFFER, b); c.buffer_data(g::COPY_READ_BUFFER, std::nullopt, 16, g::STATIC_DRAW); c.copy_buffer_sub_data(g::COPY_READ_BUFFER, g::COPY_WRITE_BUFFER, 0, 8, 8); }, 0},
      {"copy index into unset", true, [](WebGlContext& c) { uint32_t a = c.create_buffer(), b = c.create_buffer(); c.bind_buffer(g::ELEMENT_ARRAY_BUFFER, a); c.buffer_data(g::ELEMENT_ARRAY_BUFFER, std::nullopt, 8, g::STATIC_DRAW); c.bind_buffer(g::COPY_READ_BUFFER, a); c.bind_buffer(g::COPY_WRITE_BUFFER, b); c.buffer_data(g::COPY_WRITE_BUFFER, std::nullopt, 8, g::STATIC_DRAW); c.copy_buffer_sub_data(g::COPY_READ_BUFFER, g::COPY_WRITE_BUFFER, 0, 0, 4); }, g::INVALID_OPERATION},
      {"float stride 6", false, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.vertex_attrib_pointer(0, 2, g::FLOAT, false, 6, 0, false); }, g::INVALID_OPERATION},
      {"byte stride 3", false, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.vertex_attrib_pointer(0, 2, g::UNSIGNED_BYTE, false, 3, 0, false); }, 0},
      {"stride 256", false, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.vertex_attrib_pointer(0, 2, g::FLOAT, false, 256, 0, false); }, g::INVALID_VALUE},
      {"packed size 3", true, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.vertex_attrib_pointer(0, 3, g::INT_2_10_10_10_REV, false, 0, 0, false); }, g::INVALID_OPERATION},
      {"no buffer offset 4", false, [](WebGlContext& c) { c.vertex_attrib_pointer(0, 2, g::FLOAT, false, 0, 4, false); }, g::INVALID_OPERATION},
      {"no buffer offset 0", false, [](WebGlContext& c) { c.vertex_attrib_pointer(0, 2, g::FLOAT, false, 0, 0, false); }, 0},
      {"integer FLOAT", true, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.vertex_attrib_pointer(0, 2, g::FLOAT, false, 0, 0, true); }, g::INVALID_ENUM},
      {"integer BYTE", true, [](WebGlContext& c) { c.bind_buffer(g::ARRAY_BUFFER, c.create_buffer()); c.vertex_attrib_pointer(0, 2, g::BYTE, false, 0, 0, true); }, 0},
      {"uniform range misaligned", true, [](WebGlContext& c) { uint32_t b = c.create_buffer(); c.bind_buffer(g::UNIFORM_BUFFER, b); c.buffer_data(g::UNIFORM_BUFFER, std::nullopt, 4096, g::STATIC_DRAW); c.bind_buffer_range(g::UNIFORM_BUFFER, 0, b, 1, 16); }, g::INVALID_VALUE},
      {"feedback range size 6", true, [](WebGlContext& c) { uint32_t b = c.create_buffer(); c.bind_buffer_range(g::TRANSFORM_FEEDBACK_BUFFER, 0, b, 4, 6); }, g::INVALID_VALUE},
      {"attrib index too big", false, [](WebGlContext& c) { c.vertex_attrib_4f(uint32_t(c.limits.max_vertex_attribs), 0, 0, 0, 0); }, g::INVALID_VALUE},
      {"bind deleted vertex array", true, [](WebGlContext& c) { uint32_t v = c.create_vertex_array(); c.delete_vertex_array(v); c.bind_vertex_array(v); }, g::INVALID_OPERATION},
      {"drawRangeElements on v1", false, [](WebGlContext& c) { c.draw_range_elements(g::TRIANGLES, 0, 1, 0, g::UNSIGNED_SHORT, 0); }, g::INVALID_ENUM},
      {"drawRangeElements end < start", true, [](WebGlContext& c) { c.draw_range_elements(g::TRIANGLES, 2, 1, 0, g::UNSIGNED_SHORT, 0); }, g::INVALID_VALUE},
  };
  for (const Case& c : cases) {
    WEBGL_CONTEXT(ctx, c.webgl2, 4, 4);
    c.call(*ctx);
    EXPECT_EQ(ctx->get_error(), c.error) << c.what;
    // The first get_error took the context's own error, so a second one could come from a call
    // that was passed on although it had been refused.
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << c.what << ": the driver saw a refused call";
  }
}

TEST(WebGlBuffers, DeletingUnbindsAndKindsAreReported) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  uint32_t b = ctx->create_buffer();
  // A created name is not yet a buffer. The first bind makes it one.
  EXPECT_FALSE(ctx->is_buffer(b));
  ctx->bind_buffer(g::ARRAY_BUFFER, b);
  EXPECT_TRUE(ctx->is_buffer(b));
  ctx->vertex_attrib_pointer(1, 2, g::FLOAT, false, 0, 0, false);
  uint32_t other = ctx->create_vertex_array();
  ctx->bind_vertex_array(other);
  // The buffer is still on ARRAY_BUFFER after the change of vertex array, so attribute 1 of both
  // vertex arrays now refers to it.
  ctx->vertex_attrib_pointer(1, 2, g::FLOAT, false, 0, 0, false);
  ctx->bind_vertex_array(0);
  // The default vertex array is bound at this point, so its attribute is cleared along with the
  // ARRAY_BUFFER binding, while the other one is left as it is.
  ctx->delete_buffer(b);
  EXPECT_EQ(ctx->array_buffer, 0u);
  EXPECT_EQ(ctx->vertex_arrays[0].attribs[1].buffer, 0u);
  EXPECT_EQ(ctx->vertex_arrays[other].attribs[1].buffer, b) << "other vertex arrays keep the id";
  // Id 0 selects the default vertex array but does not name an object.
  EXPECT_FALSE(ctx->is_vertex_array(0));
  EXPECT_TRUE(ctx->is_vertex_array(other));
  ctx->bind_vertex_array(other);
  // Deleting the bound vertex array makes the default one current again.
  ctx->delete_vertex_array(other);
  EXPECT_EQ(ctx->bound_vertex_array, 0u);
  // A buffer filled through a copy target is read back when it becomes an
  // index buffer.
  uint32_t e = ctx->create_buffer();
  // The copy target does not decide the buffer's kind, so the later bind as an element array is
  // still allowed.
  ctx->bind_buffer(g::COPY_WRITE_BUFFER, e);
  uint8_t data[4] = {1, 2, 3, 4};
  ctx->buffer_data(g::COPY_WRITE_BUFFER, std::span<const uint8_t>(data), 0, g::STATIC_DRAW);
  ctx->bind_buffer(g::ELEMENT_ARRAY_BUFFER, e);
  EXPECT_EQ(ctx->buffers[e].client_copy, std::vector<uint8_t>({1, 2, 3, 4}));
  auto read = ctx->get_buffer_sub_data(g::COPY_WRITE_BUFFER, 1, 2);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, std::vector<uint8_t>({2, 3}));
  // Two bytes from offset 3 would end at 5 in a store of 4, so no value is returned and the error
  // is recorded.
  EXPECT_FALSE(ctx->get_buffer_sub_data(g::COPY_WRITE_BUFFER, 3, 2));
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
}

TEST(WebGlIndices, ScanFindsTheLargestAndSkipsRestart) {
  // As little-endian shorts these are 3, 65535, 9 and 1.
  uint8_t bytes[8] = {3, 0, 0xFF, 0xFF, 9, 0, 1, 0};
  auto [s1, m1] = scan_indices(bytes, g::UNSIGNED_SHORT, 0, 4, true);
  EXPECT_EQ(s1, ScanStatus::Seen);
  EXPECT_EQ(m1, 9u);
  EXPECT_EQ(scan_indices(bytes, g::UNSIGNED_SHORT, 0, 4, false).second, 65535u);
  // One short at byte 2 is just the restart index, so there is nothing to take a maximum of. That
  // gets its own status and is not reported as a largest index of 0.
  EXPECT_EQ(scan_indices(bytes, g::UNSIGNED_SHORT, 2, 1, true).first, ScanStatus::None);
  // Two 32-bit indices from byte 4 would end at 12 and there are 8 bytes.
  EXPECT_EQ(scan_indices(bytes, g::UNSIGNED_INT, 4, 2, true).first, ScanStatus::OutOfRange);
  // The offset plus 8 bytes wraps around to 5 in 64 bits, which would look like a range inside the
  // 8 bytes if the sum were compared directly.
  EXPECT_EQ(scan_indices(bytes, g::UNSIGNED_INT, UINT64_MAX - 2, 2, true).first,
            ScanStatus::OutOfRange);
}

}  // namespace
}  // namespace webgl
