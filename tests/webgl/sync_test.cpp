/*
 * Exercises fence syncs, queries and transform feedback on a WebGL context by making calls and
 * checking the error each one leaves. get_error hands out the recorded error and clears it, so a
 * check speaks for the calls made since the previous read, and moving a call past a read changes
 * what is tested. Two of the transform feedback tests go further: they run a vertex shader over
 * points, capture its outputs into a buffer and compare the bytes read back. Tests share no state,
 * since each creates its own context.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "program_helpers.h"
#include "webgl/enums.h"

namespace webgl {
namespace {

namespace g = webgl::gl;
constexpr uint32_t ANY_SAMPLES_PASSED = 0x8C2F;
constexpr uint32_t ANY_SAMPLES_PASSED_CONSERVATIVE = 0x8D6A;
constexpr uint32_t PRIMITIVES_WRITTEN = 0x8C88;

// A refused fence_sync returns 0, so the result alone shows the failure and the error tells which
// argument caused it: INVALID_VALUE for a second argument of 1, INVALID_ENUM for a first argument
// of 0.
TEST(WebGlSync, FencesWaitWithoutBlocking) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  EXPECT_EQ(ctx->fence_sync(0x9117, 1), 0u);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  EXPECT_EQ(ctx->fence_sync(0, 0), 0u);
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  uint32_t s = ctx->fence_sync(0x9117, 0);
  ASSERT_NE(s, 0u);
  // The last argument is the time to wait. Even a wait of 1 is refused, which is what keeps this
  // call from blocking, and the refusal shows in the return value as well as in the error.
  EXPECT_EQ(ctx->client_wait_sync(s, 0, 1), 0x911Du);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  EXPECT_EQ(ctx->client_wait_sync(s, 2, 0), 0x911Du);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  // The fence is polled only after finish, yet either of two statuses is accepted below, so
  // nothing may rely on getting one particular status here.
  ctx->finish();
  uint32_t status = ctx->client_wait_sync(s, 1, 0);
  EXPECT_TRUE(status == 0x911A || status == 0x911C) << std::hex << status;
  // wait_sync treats the timeout the other way round from client_wait_sync: 0 is an error, and -1
  // is the value to pass.
  ctx->wait_sync(s, 0, 0);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  ctx->wait_sync(s, 0, -1);
  EXPECT_EQ(std::get<int64_t>(ctx->get_sync_parameter(s, 0x9115)), 0);
  ctx->delete_sync(s);
  // A deleted sync answers a parameter query with null and an error, not with the value it had
  // before.
  EXPECT_TRUE(is_null(ctx->get_sync_parameter(s, 0x9115)));
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  // A WebGL 1 context has no sync objects: the arguments accepted above now give 0 and
  // INVALID_OPERATION.
  WEBGL_CONTEXT(v1, false, 4, 4);
  EXPECT_EQ(v1->fence_sync(0x9117, 0), 0u);
  EXPECT_EQ(v1->get_error(), g::INVALID_OPERATION);
}

// Follows query q through its life: a bare name, then active, ended, and readable in a later
// frame. Query r and then s test who may hold the slot.
TEST(WebGlQuery, ResultsComeAfterTheFrameAndDeletingEndsAnActiveQuery) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  uint32_t q = ctx->create_query(), r = ctx->create_query();
  // create_query just reserves a name. It becomes a query at its first begin, and until then
  // asking for its availability gives false, not null, which std::get would throw on.
  EXPECT_FALSE(ctx->is_query(q));
  EXPECT_FALSE(std::get<bool>(ctx->get_query_parameter(q, 0x8867)));
  ctx->begin_query(ANY_SAMPLES_PASSED, q);
  EXPECT_TRUE(ctx->is_query(q));
  ctx->begin_query(ANY_SAMPLES_PASSED_CONSERVATIVE, r);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "the sample slot is shared";
  // The slot is shared, but a lookup still goes by the exact target: q was begun with the other
  // one, so this target reports null while the next line finds q.
  EXPECT_TRUE(is_null(ctx->get_query(ANY_SAMPLES_PASSED_CONSERVATIVE, 0x8865)));
  EXPECT_EQ(std::get<GlObject>(ctx->get_query(ANY_SAMPLES_PASSED, 0x8865)).id, q);
  ctx->get_query_parameter(q, 0x8866);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "active";
  ctx->end_query(ANY_SAMPLES_PASSED);
  EXPECT_FALSE(std::get<bool>(ctx->get_query_parameter(q, 0x8867))) << "same frame";
  // Availability changes between frames, not in the middle of one, so a page cannot spin on it.
  // Both steps come before the next check: the frame has to advance, and finish lets the GPU
  // complete the work.
  ctx->advance_frame();
  ctx->finish();
  EXPECT_TRUE(std::get<bool>(ctx->get_query_parameter(q, 0x8867)));
  // The first begin ties a query to its target for good. The earlier refused begin must not have
  // tied r to the conservative target, or its begin with the plain one below would leave an error.
  ctx->begin_query(PRIMITIVES_WRITTEN, q);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "begun with another target before";
  // Deleting an active query ends it, so its slot works again at once.
  ctx->begin_query(ANY_SAMPLES_PASSED, r);
  ctx->delete_query(r);
  uint32_t s = ctx->create_query();
  ctx->begin_query(ANY_SAMPLES_PASSED, s);
  ctx->end_query(ANY_SAMPLES_PASSED);
  // This one read covers the begin of r, its deletion, and the begin and end of s; a slot still
  // held by r would show up here.
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

// Captures x * 2 for three points, so the inputs 1, 2, 3 must come back as 2, 4, 6, and tries the
// calls that are forbidden in between.
TEST(WebGlTransformFeedback, CapturesVaryingsIntoABuffer) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  uint32_t v = webgltest::compile(*ctx, 0x8B31,
                                  "#version 300 es\nin float x; out float doubled;\n"
                                  "void main() { doubled = x * 2.0; gl_Position = vec4(0.0); }");
  uint32_t f = webgltest::compile(*ctx, 0x8B30,
                                  "#version 300 es\nprecision highp float; out vec4 o; void main() { o = vec4(1.0); }");
  uint32_t p = ctx->create_program();
  ctx->attach_shader(p, v);
  ctx->attach_shader(p, f);
  std::vector<std::string> names = {"doubled"};
  // The names to capture take effect at the next link, so they have to be set before link_program.
  ctx->transform_feedback_varyings(p, names, 0x8C8C);
  ctx->link_program(p);
  ASSERT_TRUE(std::get<bool>(ctx->get_program_parameter(p, 0x8B82))) << ctx->get_program_info_log(p).value_or("");
  auto varying = ctx->get_transform_feedback_varying(p, 0);
  ASSERT_TRUE(varying);
  EXPECT_EQ(varying->name, "doubled");
  ctx->use_program(p);
  webgltest::attribute_buffer(*ctx, uint32_t(ctx->get_attrib_location(p, "x")), 1, {1, 2, 3});
  uint32_t out = ctx->create_buffer();
  ctx->bind_buffer(g::TRANSFORM_FEEDBACK_BUFFER, out);
  // Three captured floats of 4 bytes need exactly 12 bytes. No data is given, just the size.
  ctx->buffer_data(g::TRANSFORM_FEEDBACK_BUFFER, std::nullopt, 12, g::STATIC_READ);
  // Capturing writes to the indexed binding, so the buffer is bound at index 0 as well. The -1
  // stands in place of a size.
  ctx->bind_buffer_range(g::TRANSFORM_FEEDBACK_BUFFER, 0, out, 0, -1);
  ctx->enable(g::RASTERIZER_DISCARD);
  // One past TRIANGLES is not a mode that begin accepts. The refusal leaves capture inactive, so
  // the valid begin that follows can succeed.
  ctx->begin_transform_feedback(g::TRIANGLES + 1);
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  ctx->begin_transform_feedback(g::POINTS);
  // The refused call must leave p in use: were the program really unbound, the draw below would
  // capture nothing.
  ctx->use_program(0);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "useProgram while active";
  ctx->link_program(p);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "relink while active";
  ctx->set_transform_feedback_paused(false);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "resume without a pause";
  ctx->draw_arrays(g::POINTS, 0, 3);
  // Capture has to end before the buffer is read back, as the results are complete only then.
  ctx->end_transform_feedback();
  ctx->disable(g::RASTERIZER_DISCARD);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  auto bytes = ctx->get_buffer_sub_data(g::TRANSFORM_FEEDBACK_BUFFER, 0, 12);
  ASSERT_TRUE(bytes);
  float got[3];
  std::memcpy(got, bytes->data(), 12);
  EXPECT_EQ(got[0], 2.0f);
  EXPECT_EQ(got[1], 4.0f);
  EXPECT_EQ(got[2], 6.0f);
  uint32_t tf = ctx->create_transform_feedback();
  // As with queries, the name turns into an object at its first bind.
  EXPECT_FALSE(ctx->is_transform_feedback(tf));
  ctx->bind_transform_feedback(0x8E22, tf);
  EXPECT_TRUE(ctx->is_transform_feedback(tf));
}

// Bindings and the active state belong to the transform feedback object:
// one paused stays active while another is bound, begins and ends there,
// and is ended once bound again; an active object cannot be deleted.
TEST(WebGlTransformFeedback, EachObjectKeepsItsBindingsAndState) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  uint32_t v = webgltest::compile(*ctx, 0x8B31,
                                  "#version 300 es\nin float x; out float doubled;\n"
                                  "void main() { doubled = x * 2.0; gl_Position = vec4(0.0); }");
  uint32_t f = webgltest::compile(*ctx, 0x8B30,
                                  "#version 300 es\nprecision highp float; out vec4 o; void main() { o = vec4(1.0); }");
  uint32_t p = ctx->create_program();
  ctx->attach_shader(p, v);
  ctx->attach_shader(p, f);
  std::vector<std::string> names = {"doubled"};
  ctx->transform_feedback_varyings(p, names, 0x8C8C);
  ctx->link_program(p);
  ctx->use_program(p);
  uint32_t tf[2] = {ctx->create_transform_feedback(), ctx->create_transform_feedback()};
  uint32_t out[2] = {ctx->create_buffer(), ctx->create_buffer()};
  for (int i = 0; i < 2; ++i) {
    ctx->bind_transform_feedback(0x8E22, tf[i]);
    ctx->bind_buffer(g::TRANSFORM_FEEDBACK_BUFFER, out[i]);
    ctx->buffer_data(g::TRANSFORM_FEEDBACK_BUFFER, std::nullopt, 16, g::STATIC_READ);
    ctx->bind_buffer_range(g::TRANSFORM_FEEDBACK_BUFFER, 0, out[i], 0, -1);
  }
  // Returns the id of the buffer at index 0 of the bound transform feedback object, or 0 if the
  // answer holds no object, so an empty binding fails the comparison instead of throwing.
  auto bound_output = [&] {
    GlValue v = ctx->get_indexed_parameter(0x8C8F, 0);
    auto* o = std::get_if<GlObject>(&v);
    return o ? o->id : 0u;
  };
  // The loop left tf[1] bound, so seeing out[0] now proves that the indexed binding moved with the
  // object. If it belonged to the context, out[1] would be reported.
  ctx->bind_transform_feedback(0x8E22, tf[0]);
  EXPECT_EQ(bound_output(), out[0]);
  ctx->begin_transform_feedback(g::POINTS);
  // Pausing comes before the switch because GL refuses to bind another object while the current
  // one is active and not paused.
  ctx->set_transform_feedback_paused(true);
  ctx->bind_transform_feedback(0x8E22, tf[1]);
  EXPECT_EQ(bound_output(), out[1]);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << "switching away from a paused object";
  EXPECT_FALSE(std::get<bool>(ctx->get_parameter(0x8E24))) << "the newly bound object is not active";
  ctx->delete_transform_feedback(tf[0]);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "the paused object not bound is still active";
  ctx->begin_transform_feedback(g::POINTS);
  ctx->end_transform_feedback();
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << "begin and end on the second object";
  ctx->bind_transform_feedback(0x8E22, tf[0]);
  EXPECT_TRUE(std::get<bool>(ctx->get_parameter(0x8E23))) << "still paused once bound again";
  // A paused object can be ended directly, without resuming it first. Once ended it is inactive,
  // so the delete refused earlier now goes through.
  ctx->end_transform_feedback();
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << "the first object ends";
  ctx->delete_transform_feedback(tf[0]);
  EXPECT_FALSE(ctx->is_transform_feedback(tf[0]));
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

// A begin the driver refuses (a program capturing nothing, an output with
// no buffer) leaves transform feedback inactive: end has nothing to end and
// the program can still be changed.
TEST(WebGlTransformFeedback, ARefusedBeginLeavesItInactive) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  // Each case lacks one of the two things a begin needs, so the refusal can be traced to that one.
  struct Case {
    const char* what;
    bool capture;
    bool buffer;
  } cases[] = {{"a program capturing nothing", false, true}, {"a captured output without a buffer", true, false}};
  for (const Case& c : cases) {
    uint32_t p = webgltest::link(*ctx, "#version 300 es\nin float x; out float doubled;\n"
                                       "void main() { doubled = x * 2.0; gl_Position = vec4(0.0); }",
                                 "#version 300 es\nprecision highp float; out vec4 o; void main() { o = vec4(1.0); }");
    ASSERT_NE(p, 0u) << c.what;
    if (c.capture) {
      std::vector<std::string> names = {"doubled"};
      ctx->transform_feedback_varyings(p, names, 0x8C8C);
      // The helper has already linked p once; the names count only after this second link.
      ctx->link_program(p);
    }
    ctx->use_program(p);
    uint32_t out = ctx->create_buffer();
    ctx->bind_buffer(g::TRANSFORM_FEEDBACK_BUFFER, out);
    ctx->buffer_data(g::TRANSFORM_FEEDBACK_BUFFER, std::nullopt, 12, g::STATIC_READ);
    // With this skipped, the buffer is still on the general binding with 12 bytes of storage. That
    // does not fill index 0, so begin must refuse.
    if (c.buffer) ctx->bind_buffer_range(g::TRANSFORM_FEEDBACK_BUFFER, 0, out, 0, -1);
    // Clears the ground, so that the INVALID_OPERATION below can only come from begin.
    ASSERT_EQ(ctx->get_error(), g::NO_ERROR) << c.what;
    ctx->begin_transform_feedback(g::POINTS);
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << c.what;
    EXPECT_FALSE(ctx->transform_feedback_active) << c.what;
    ctx->end_transform_feedback();
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << c.what << ": nothing to end";
    ctx->use_program(0);
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << c.what << ": the program can change";
    // Empties index 0 again; otherwise the buffer of the first case would still be there for the
    // second, whose begin would then succeed.
    ctx->bind_buffer_range(g::TRANSFORM_FEEDBACK_BUFFER, 0, 0, 0, -1);
  }
}

}  // namespace
}  // namespace webgl

namespace webgl {
namespace {

namespace g = webgl::gl;

// The packing functions give the same bits through the driver's extension
// and through the translation's own versions.
TEST(WebGlTransformFeedback, PackingFunctionsWithAndWithoutTheDriverExtension) {
  for (bool extension : {true, false}) {
    WEBGL_CONTEXT(ctx, true, 4, 4);
    // Without the driver's extension this pass has nothing to test, but the other pass still runs.
    if (extension && !ctx->packing_extension) continue;
    // Set before compiling, because the choice between the two forms is made for the shader.
    ctx->packing_extension = extension;
    uint32_t v = webgltest::compile(
        *ctx, 0x8B31,
        "#version 300 es\nin float x; flat out uvec4 bits; out vec4 unpacked;\n"
        "void main() { bits = uvec4(packHalf2x16(vec2(1.0, -2.0)), packUnorm2x16(vec2(0.5, 1.0)),\n"
        "  packSnorm2x16(vec2(-1.0, 1.0)), packHalf2x16(vec2(6.1e-5, 65504.0)));\n"
        "  unpacked = vec4(unpackHalf2x16(0xC0003C00u), unpackSnorm2x16(0x7FFF8001u)) * x;\n"
        "  gl_Position = vec4(0.0); }");
    uint32_t f = webgltest::compile(*ctx, 0x8B30,
                                    "#version 300 es\nprecision highp float; out vec4 o; void main() { o = vec4(1.0); }");
    ASSERT_TRUE(std::get<bool>(ctx->get_shader_parameter(v, 0x8B81))) << ctx->get_shader_info_log(v).value_or("");
    uint32_t p = ctx->create_program();
    ctx->attach_shader(p, v);
    ctx->attach_shader(p, f);
    std::vector<std::string> names = {"bits", "unpacked"};
    ctx->transform_feedback_varyings(p, names, 0x8C8C);
    ctx->link_program(p);
    ASSERT_TRUE(std::get<bool>(ctx->get_program_parameter(p, 0x8B82)));
    ctx->use_program(p);
    webgltest::attribute_buffer(*ctx, uint32_t(ctx->get_attrib_location(p, "x")), 1, {1});
    uint32_t out = ctx->create_buffer();
    ctx->bind_buffer(g::TRANSFORM_FEEDBACK_BUFFER, out);
    // One point writes a uvec4 and a vec4, 16 bytes each. They lie in the order of the names list,
    // so bits starts at byte 0 and unpacked at byte 16.
    ctx->buffer_data(g::TRANSFORM_FEEDBACK_BUFFER, std::nullopt, 32, g::STATIC_READ);
    ctx->bind_buffer_range(g::TRANSFORM_FEEDBACK_BUFFER, 0, out, 0, -1);
    ctx->enable(g::RASTERIZER_DISCARD);
    ctx->begin_transform_feedback(g::POINTS);
    ctx->draw_arrays(g::POINTS, 0, 1);
    ctx->end_transform_feedback();
    auto bytes = ctx->get_buffer_sub_data(g::TRANSFORM_FEEDBACK_BUFFER, 0, 32);
    ASSERT_TRUE(bytes);
    uint32_t u[4];
    float fl[4];
    std::memcpy(u, bytes->data(), 16);
    std::memcpy(fl, bytes->data() + 16, 16);
    // The first component goes to the low half: 1.0 is 0x3C00 and -2.0 is 0xC000, giving
    // 0xC0003C00.
    EXPECT_EQ(u[0], 0xC0003C00u) << extension;
    // 0.5 * 65535 is 32767.5, which must round up to 0x8000; 1.0 fills the high half with 0xFFFF.
    EXPECT_EQ(u[1], 0xFFFF8000u) << extension;
    // Signed values scale by 32767, so -1.0 becomes -32767, or 0x8001, and not 0x8000.
    EXPECT_EQ(u[2], 0x7FFF8001u) << extension;
    // In steps of 2^-24 the value 6.1e-5 is about 1023.4, so it is kept as the subnormal 0x03FF
    // and not flushed to zero. 65504 is the largest finite half, 0x7BFF.
    EXPECT_EQ(u[3], 0x7BFF03FFu) << extension;  // 6.1e-5 is just below the smallest normal half
    EXPECT_EQ(fl[0], 1.0f);
    EXPECT_EQ(fl[1], -2.0f);
    EXPECT_EQ(fl[2], -1.0f);
    EXPECT_EQ(fl[3], 1.0f);
  }
}

}  // namespace
}  // namespace webgl
