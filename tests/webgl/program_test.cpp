/*
 * Drives programs, uniforms, attributes, uniform blocks and state queries through a WebGlContext
 * on the real driver, mostly by making a call and then reading get_error. Reading the error also
 * clears it, so the order of calls and checks matters: an error left unread would show up at a
 * later check. The helpers compile and link the sources and hand back plain ids, with 0 for a
 * failed link. Contexts are made inside the tests, so objects and errors do not pass from one test
 * to another.
 */
#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "program_helpers.h"
#include "webgl/enums.h"
#include "webgl/records.h"

namespace webgl {
namespace {

namespace g = webgl::gl;
using webgltest::compile;
using webgltest::link;

const char* kVs = "attribute vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }";

// "sample" and "filter" are legal names in the page's shaders but reserved in desktop GLSL.
// Whatever name the driver is given, lookups and listings must use the page's spelling, with no
// "webgl_" name showing through.
TEST(WebGlProgram, RenamedIdentifiersKeepThePagesNames) {
  WEBGL_CONTEXT(ctx, false, 4, 4);
  uint32_t p = link(*ctx, "attribute vec2 sample; void main() { gl_Position = vec4(sample, 0.0, 1.0); }",
                    "precision mediump float; uniform vec4 filter; uniform bool flags[2];\n"
                    "void main() { gl_FragColor = flags[1] ? filter : vec4(0.0); }");
  ASSERT_NE(p, 0u);
  EXPECT_GE(ctx->get_attrib_location(p, "sample"), 0);
  EXPECT_NE(ctx->get_uniform_location(p, "filter"), 0u);
  bool found_filter = false;
  // The last argument picks the list: 1 for uniforms, 0 for attributes. The driver may list the
  // two uniforms in either order, so the loop looks for "filter" instead of expecting it at an
  // index.
  for (uint32_t i = 0; i < 2; i++) {
    auto u = ctx->get_active_info(p, i, 1);
    ASSERT_TRUE(u);
    if (u->name == "filter") found_filter = true;
    EXPECT_EQ(u->name.find("webgl_"), std::string::npos) << u->name;
  }
  EXPECT_TRUE(found_filter);
  auto a = ctx->get_active_info(p, 0, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "sample");
  // An array uniform keeps "[0]" in getActiveUniform, not in the snapshot.
  bool array_seen = false;
  for (const UniformInfo& u : ctx->programs[p]->info->uniforms)
    if (u.name == "flags") array_seen = u.size == 2;
  EXPECT_TRUE(array_seen);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

TEST(WebGlProgram, LocationsBelongToOneLinkOfTheProgramInUse) {
  WEBGL_CONTEXT(ctx, false, 4, 4);
  const char* fs = "precision mediump float; uniform vec4 c; uniform bool b; void main() { gl_FragColor = b ? c : vec4(1.0); }";
  uint32_t p = link(*ctx, kVs, fs);
  // Built from the same sources as p, so the driver's own location numbers may well be the same in
  // both. Telling the two apart takes a record of which program a location came from.
  uint32_t q = link(*ctx, kVs, fs);
  ASSERT_TRUE(p && q);
  // Asking twice for one uniform gives two different ids, both valid. l2 is put aside to be tried
  // after the relink.
  uint32_t l1 = ctx->get_uniform_location(p, "c"), l2 = ctx->get_uniform_location(p, "c");
  EXPECT_NE(l1, l2);
  float v[4] = {1, 2, 3, 4};
  ctx->use_program(q);
  ctx->uniform_f(l1, 4, v);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "a location of a program not in use";
  // get_uniform is given the program itself, so it does not depend on which one is in use.
  auto got = ctx->get_uniform(p, l1);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << "getUniform works on any program";
  ctx->use_program(p);
  ctx->uniform_f(l1, 4, v);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  got = ctx->get_uniform(p, l1);
  EXPECT_EQ(std::get<std::vector<float>>(got), std::vector<float>({1, 2, 3, 4}));
  // Six floats are not a whole number of 4-component values, so the call is refused even though
  // the location is valid.
  float six[6] = {};
  ctx->uniform_fv(l1, 4, std::span<const float>(six, 6));
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  uint32_t lb = ctx->get_uniform_location(p, "b");
  // A bool uniform is set through the integer call and must read back as a bool, not as a number.
  int32_t one[4] = {1};
  ctx->uniform_i(lb, 1, one);
  EXPECT_EQ(std::get<bool>(ctx->get_uniform(p, lb)), true);
  // Any link attempt invalidates the program's locations.
  ctx->link_program(p);
  // The relink succeeds and p is still in use, so the only reason left to refuse l2 is that it
  // belongs to the earlier link.
  ctx->uniform_f(l2, 4, v);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  ctx->get_uniform(p, l2);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  // Matrix rules of WebGL 1.
  uint32_t l3 = ctx->get_uniform_location(p, "c");
  // Takes a fresh location, as the old ones died with the relink. WebGL 1 has no matrices that are
  // not square.
  float m[6] = {};
  ctx->uniform_matrix(l3, 3, 2, false, std::span<const float>(m, 6));
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  // c is a vec4, so a matrix call on it could also fail as a type mismatch with INVALID_OPERATION.
  // Expecting INVALID_VALUE means the transpose flag is checked first.
  ctx->uniform_matrix(l3, 2, 2, true, std::span<const float>(m, 4));
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
}

TEST(WebGlProgram, NameRulesAndAttachRules) {
  WEBGL_CONTEXT(ctx, false, 4, 4);
  uint32_t p = link(*ctx, kVs, "void main() { gl_FragColor = vec4(1.0); }");
  ASSERT_NE(p, 0u);
  // Asking for a reserved name quietly finds nothing, while binding one is an error.
  EXPECT_EQ(ctx->get_uniform_location(p, "webgl_x"), 0u);
  EXPECT_EQ(ctx->get_attrib_location(p, "webgl_x"), -1);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  ctx->bind_attrib_location(p, 0, "webgl_x");
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  ctx->get_uniform_location(p, "a$b");
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  // The bytes C3 A0 are outside the GLSL character set. The character check has to come before the
  // prefix check, or the reserved prefix would give -1 with no error.
  EXPECT_EQ(ctx->get_attrib_location(p, "webgl_\xC3\xA0"), -1);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE) << "a reserved name with a bad character";
  // WebGL 1 allows names of up to 256 characters, so this is the first length refused.
  ctx->get_attrib_location(p, std::string(257, 'a'));
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  ctx->bind_attrib_location(p, 0, "gl_Thing");
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  // Valid indices run from 0 to max_vertex_attribs - 1, so the limit itself is the first one
  // refused.
  ctx->bind_attrib_location(p, uint32_t(ctx->limits.max_vertex_attribs), "a");
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  uint32_t v1 = compile(*ctx, 0x8B31, kVs), v2 = compile(*ctx, 0x8B31, kVs);
  uint32_t q = ctx->create_program();
  ctx->attach_shader(q, v1);
  // Two separate refusals: the same shader attached twice, then a second shader for a stage that
  // is already taken.
  ctx->attach_shader(q, v1);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  ctx->attach_shader(q, v2);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  // A deleted shader stays attached, and alive, until it is detached.
  ctx->delete_shader(v1);
  EXPECT_TRUE(ctx->is_shader(v1));
  EXPECT_EQ(std::get<bool>(ctx->get_shader_parameter(v1, 0x8B80)), true) << "DELETE_STATUS";
  // The deleted v1 still fills the vertex stage, so v2 is refused until the detach, which also
  // ends v1's life.
  ctx->attach_shader(q, v2);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION);
  ctx->detach_shader(q, v1);
  EXPECT_FALSE(ctx->is_shader(v1));
  ctx->attach_shader(q, v2);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  // Deleting an id that names nothing is ignored and must not leave an error behind.
  ctx->delete_shader(0xFFFFFF);
  ctx->delete_program(0xFFFFFF);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  ctx->use_program(q);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "never linked";
  // The program has no active uniforms, so index 5 is out of range. The caller gets an empty
  // result as well as the error.
  auto active = ctx->get_active_info(p, 5, 1);
  EXPECT_FALSE(active);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  auto prec = ctx->get_shader_precision_format(0x8B31, 0x8DF5);
  ASSERT_TRUE(prec);
  EXPECT_GT((*prec)[0], 0);
}

// A program deleted while in use lives, usable, until another one is used;
// a shader deleted while attached lives until the last program holding it
// lets it go (detached, or deleted itself).
TEST(WebGlProgram, DeletedObjectsLiveWhileInUseOrAttached) {
  WEBGL_CONTEXT(ctx, false, 4, 4);
  const char* vs = "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }";
  const char* fs = "void main() { gl_FragColor = vec4(1.0); }";
  uint32_t p = link(*ctx, vs, fs);
  ASSERT_NE(p, 0u);
  auto shaders = ctx->get_attached_shaders(p);
  ASSERT_TRUE(shaders && shaders->size() == 2);
  // Relies on the list keeping the order of attachment: the link helper attaches the vertex shader
  // first.
  uint32_t v = (*shaders)[0], f = (*shaders)[1];
  constexpr uint32_t DELETE_STATUS = 0x8B80;
  ctx->use_program(p);
  ctx->delete_shader(v);
  ctx->delete_program(p);
  // A second delete must change nothing. If it let go of the program again, p could vanish while
  // still in use.
  ctx->delete_program(p);
  EXPECT_TRUE(ctx->is_program(p));
  EXPECT_TRUE(ctx->is_shader(v));
  EXPECT_EQ(std::get<bool>(ctx->get_program_parameter(p, DELETE_STATUS)), true);
  EXPECT_EQ(std::get<bool>(ctx->get_shader_parameter(v, DELETE_STATUS)), true);
  EXPECT_EQ(std::get<bool>(ctx->get_shader_parameter(f, DELETE_STATUS)), false);
  // The vertex shader reads no attributes, so one point can be drawn without setting up a buffer.
  ctx->draw_arrays(g::POINTS, 0, 1);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << "the deleted program still draws";
  ctx->link_program(p);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << "and relinks";
  // A second program holds the fragment shader too.
  uint32_t q = ctx->create_program();
  // The attach has to come before the delete below, so that f is held by both p and q when p goes
  // away.
  ctx->attach_shader(q, f);
  ctx->delete_shader(f);
  // Putting p out of use sets off the pending deletions: p goes, then v, which nothing else holds.
  // f is marked deleted too but stays for q.
  ctx->use_program(0);
  EXPECT_FALSE(ctx->is_program(p)) << "no longer in use";
  EXPECT_FALSE(ctx->is_shader(v)) << "its only program is gone";
  EXPECT_TRUE(ctx->is_shader(f)) << "another program holds it";
  ctx->detach_shader(q, f);
  EXPECT_FALSE(ctx->is_shader(f));
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

// Links the driver would allow but WebGL refuses: a missing shader stage
// and two attributes on one location; a shader deleted after a link still
// counts for a relink, as the driver keeps it attached.
TEST(WebGlProgram, LinkRefusesMissingStagesAndAliasedAttributes) {
  const char* fs = "void main() { gl_FragColor = vec4(1.0); }";
  const char* two = "attribute vec4 a; attribute vec4 b; void main() { gl_Position = a + b; }";
  // A mat2 takes two locations, one a column. With m at 0 it covers 0 and 1, so b collides at 1
  // and is clear at 2.
  const char* matrix = "attribute mat2 m; attribute vec4 b; void main() { gl_Position = vec4(m[1], 0.0, 0.0) + b; }";
  // Neither input is read. In GLSL ES 3.00 a shared location is refused for declared inputs too,
  // so the check cannot rest on the driver's list of active attributes.
  const char* unused3 = "#version 300 es\nin vec4 a; in vec4 b; void main() { gl_Position = vec4(0.0); }";
  const char* fs3 = "#version 300 es\nprecision mediump float; out vec4 o; void main() { o = vec4(1.0); }";
  struct Case {
    const char* what;
    bool webgl2;
    const char *vs, *fs;
    // Applied in order, and the last binding of a name wins: b bound to 3 and then to 4 ends on 4,
    // clear of a on 3.
    std::vector<std::pair<const char*, uint32_t>> bindings;
    bool links;
  } cases[] = {
      {"distinct locations", false, two, fs, {{"a", 0}, {"b", 1}}, true},
      {"both on 3", false, two, fs, {{"a", 3}, {"b", 3}}, false},
      {"a later binding moves one away", false, two, fs, {{"a", 3}, {"b", 3}, {"b", 4}}, true},
      {"vector on a matrix column", false, matrix, fs, {{"m", 0}, {"b", 1}}, false},
      {"vector past the matrix", false, matrix, fs, {{"m", 0}, {"b", 2}}, true},
      {"unused 3.00 inputs on one location", true, unused3, fs3, {{"a", 2}, {"b", 2}}, false},
      {"unused 3.00 inputs apart", true, unused3, fs3, {{"a", 2}, {"b", 5}}, true},
  };
  for (const Case& c : cases) {
    WEBGL_CONTEXT(ctx, c.webgl2, 4, 4);
    uint32_t v = compile(*ctx, 0x8B31, c.vs), f = compile(*ctx, 0x8B30, c.fs);
    uint32_t p = ctx->create_program();
    ctx->attach_shader(p, v);
    ctx->attach_shader(p, f);
    // Bindings take effect at the next link, so they have to be made before it.
    for (auto [name, index] : c.bindings) ctx->bind_attrib_location(p, index, name);
    ctx->link_program(p);
    EXPECT_EQ(std::get<bool>(ctx->get_program_parameter(p, 0x8B82)), c.links) << c.what;
    // A link that fails is reported through the link status and the log, and raises no GL error.
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << c.what;
  }
  WEBGL_CONTEXT(ctx, false, 4, 4);
  uint32_t v = compile(*ctx, 0x8B31, kVs), f = compile(*ctx, 0x8B30, fs);
  uint32_t only_vertex = ctx->create_program();
  ctx->attach_shader(only_vertex, v);
  ctx->link_program(only_vertex);
  EXPECT_FALSE(std::get<bool>(ctx->get_program_parameter(only_vertex, 0x8B82))) << "no fragment shader";
  uint32_t p = ctx->create_program();
  ctx->attach_shader(p, v);
  ctx->attach_shader(p, f);
  ctx->link_program(p);
  ctx->delete_shader(v);
  ctx->delete_shader(f);
  ctx->link_program(p);
  EXPECT_TRUE(std::get<bool>(ctx->get_program_parameter(p, 0x8B82))) << "relink after the shaders were deleted";
  // A failed relink of the program in use leaves nothing to draw with.
  uint32_t f2 = compile(*ctx, 0x8B30, fs), v2 = compile(*ctx, 0x8B31, kVs);
  uint32_t q = ctx->create_program();
  ctx->attach_shader(q, v2);
  ctx->attach_shader(q, f2);
  ctx->link_program(q);
  ctx->use_program(q);
  // Zero points draw nothing but still pass through the program check. The same call before and
  // after the relink therefore differs only in whether q has a valid link.
  ctx->draw_arrays(g::POINTS, 0, 0);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  // Leaves q with a vertex shader alone while it is still the program in use, so the next link
  // must fail.
  ctx->detach_shader(q, f2);
  ctx->link_program(q);
  ctx->draw_arrays(g::POINTS, 0, 0);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "draw after a failed relink";
}

// Array subscripts past 2^31 - 1 name no element (the driver would wrap
// them), and a sampler takes only the number of a texture unit there is.
TEST(WebGlProgram, UniformSubscriptsAndSamplerUnits) {
  WEBGL_CONTEXT(ctx, false, 4, 4);
  uint32_t p = link(*ctx, kVs,
                    "precision mediump float; uniform float u[3]; uniform sampler2D s;"
                    " void main() { gl_FragColor = vec4(u[0] + u[1] + u[2]) + texture2D(s, vec2(0.0)); }");
  ASSERT_NE(p, 0u);
  ctx->use_program(p);
  EXPECT_NE(ctx->get_uniform_location(p, "u[1]"), 0u);
  // Cut to 32 bits, 4294967296 becomes 0 and 4294967297 becomes 1, both real elements of u[3], so
  // wrapping would return a wrong location instead of none. 2147483648 is the first value past the
  // signed range.
  for (const char* name : {"u[4294967296]", "u[4294967297]", "u[2147483648]"})
    EXPECT_EQ(ctx->get_uniform_location(p, name), 0u) << name;
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  uint32_t s = ctx->get_uniform_location(p, "s");
  ASSERT_NE(s, 0u);
  const int32_t units = ctx->limits.max_combined_texture_image_units;
  struct Case {
    int32_t unit;
    uint32_t error;
  } cases[] = {{0, g::NO_ERROR}, {units - 1, g::NO_ERROR}, {units, g::INVALID_VALUE}, {-1, g::INVALID_VALUE}};
  for (const Case& c : cases) {
    int32_t v[4] = {c.unit, 0, 0, 0};
    ctx->uniform_i(s, 1, v);
    EXPECT_EQ(ctx->get_error(), c.error) << "uniform1i " << c.unit;
    // The array form is a separate entry point and has to apply the same unit check.
    ctx->uniform_iv(s, 1, std::span<const int32_t>(v, 1));
    EXPECT_EQ(ctx->get_error(), c.error) << "uniform1iv " << c.unit;
  }
}

TEST(WebGlProgram, UniformBlocksBindAndGateDraws) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  uint32_t p = link(*ctx,
                    "#version 300 es\nin vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }",
                    "#version 300 es\nprecision highp float; uniform Block { vec4 a; vec4 b; vec4 c; vec4 d; } blk;\n"
                    "out vec4 o; void main() { o = blk.a + blk.d; }");
  ASSERT_NE(p, 0u);
  uint32_t index = ctx->get_uniform_block_index(p, "Block");
  ASSERT_EQ(index, 0u);
  EXPECT_EQ(ctx->get_active_uniform_block_name(p, 0).value_or(""), "Block");
  EXPECT_EQ(ctx->get_uniform_block_index(p, "webgl_Block"), 0xFFFFFFFFu);
  // One past the last binding point is refused; the next call then fails on the block index, as
  // the program has a single block, number 0.
  ctx->uniform_block_binding(p, 0, uint32_t(ctx->uniform_buffer_bindings.size()));
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  ctx->uniform_block_binding(p, 1, 0);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  ctx->use_program(p);
  // Changes the binding of a linked program already in use. The cached info that draws are checked
  // against must follow at once, without a relink.
  ctx->uniform_block_binding(p, 0, 2);
  ASSERT_EQ(ctx->current_program_info->uniform_blocks.size(), 1u);
  // The pair is the binding point and the size in bytes: four vec4 of 16 bytes make 64. b and c
  // count although the shader does not read them.
  EXPECT_EQ(ctx->current_program_info->uniform_blocks[0], std::make_pair(2, 64));
  // Supplies real vertices, so the draw below can be refused only for the size of the block's
  // buffer.
  webgltest::attribute_buffer(*ctx, uint32_t(ctx->get_attrib_location(p, "pos")), 2,
                              {-1, -1, 3, -1, -1, 3});
  uint32_t ub = ctx->create_buffer();
  ctx->bind_buffer(g::UNIFORM_BUFFER, ub);
  ctx->buffer_data(g::UNIFORM_BUFFER, std::nullopt, 48, g::STATIC_DRAW);
  // A size of -1 binds the whole buffer, whatever its length. Growing the store to 64 bytes below
  // is therefore enough for the draw to pass, with no new bind.
  ctx->bind_buffer_range(g::UNIFORM_BUFFER, 2, ub, 0, -1);
  ctx->draw_arrays(g::TRIANGLES, 0, 3);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "48 bytes for a 64-byte block";
  ctx->buffer_data(g::UNIFORM_BUFFER, std::nullopt, 64, g::STATIC_DRAW);
  ctx->draw_arrays(g::TRIANGLES, 0, 3);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  uint32_t indices[1] = {0};
  // The result has one value for each index asked about, in a vector even when there is just one.
  auto offsets = ctx->get_active_uniforms(p, indices, 0x8A3B);
  EXPECT_EQ(std::get<std::vector<int32_t>>(offsets).size(), 1u);
  // This name is not accepted here and must give INVALID_ENUM.
  ctx->get_active_uniforms(p, indices, 0x8A39);
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  // Members are looked up by the block's name, "Block.a", not by the instance name blk. Results
  // keep the order of the names, and a name that is not found gives 0xFFFFFFFF in its slot without
  // failing the call.
  std::vector<std::string> names = {"Block.a", "nothing", "Block.a[0]"};
  auto found = ctx->get_uniform_indices(p, names);
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)[1], 0xFFFFFFFFu);
  EXPECT_NE((*found)[0], 0xFFFFFFFFu);
  EXPECT_EQ((*found)[2], 0xFFFFFFFFu) << "a subscript of a uniform that is no array";
}

}  // namespace
}  // namespace webgl

namespace webgl {
namespace {

namespace g = webgl::gl;

TEST(WebGlQueries, TheScriptOnlyQueries) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  // Extension names match in any letter case and come back in their official spelling. A trailing
  // space is no match, and enabling the same one again adds no second entry.
  EXPECT_STREQ(ctx->enable_extension("ext_COLOR_buffer_float").value_or(""), "EXT_color_buffer_float");
  EXPECT_FALSE(ctx->enable_extension("EXT_color_buffer_float "));
  ctx->enable_extension("EXT_COLOR_BUFFER_FLOAT");
  EXPECT_EQ(ctx->enabled_extensions.size(), 1u);
  // Nothing has been set on attribute 0 yet, so these are the defaults: four floats, with a
  // current value of 0, 0, 0, 1.
  EXPECT_EQ(std::get<int64_t>(ctx->get_vertex_attrib(0, 0x8623)), 4);
  EXPECT_EQ(std::get<int64_t>(ctx->get_vertex_attrib(0, 0x8625)), int64_t(g::FLOAT));
  EXPECT_EQ(std::get<std::vector<float>>(ctx->get_vertex_attrib(0, 0x8626)),
            std::vector<float>({0, 0, 0, 1}));
  ctx->get_vertex_attrib(uint32_t(ctx->limits.max_vertex_attribs), 0x8623);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  uint32_t b = ctx->create_buffer();
  // Both the missing binding and the made-up name are wrong here. The binding is checked first, so
  // the error is INVALID_OPERATION and not INVALID_ENUM.
  ctx->get_buffer_parameter(g::ARRAY_BUFFER, 0x1234);
  EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "nothing bound comes first";
  ctx->bind_buffer(g::ARRAY_BUFFER, b);
  ctx->buffer_data(g::ARRAY_BUFFER, std::nullopt, 40, g::DYNAMIC_DRAW);
  EXPECT_EQ(std::get<int64_t>(ctx->get_buffer_parameter(g::ARRAY_BUFFER, 0x8764)), 40);
  EXPECT_EQ(std::get<int64_t>(ctx->get_buffer_parameter(g::ARRAY_BUFFER, 0x8765)), int64_t(g::DYNAMIC_DRAW));
  ctx->vertex_attrib_pointer(1, 2, g::FLOAT, false, 8, 16, false);
  // The pointer was set with a stride of 8 and an offset of 16, and this query must give back the
  // offset.
  EXPECT_EQ(ctx->get_vertex_attrib_offset(1, 0x8645), 16);
  uint32_t u = ctx->create_buffer();
  ctx->bind_buffer(g::UNIFORM_BUFFER, u);
  ctx->buffer_data(g::UNIFORM_BUFFER, std::nullopt, 1024, g::DYNAMIC_DRAW);
  ctx->bind_buffer_range(g::UNIFORM_BUFFER, 1, u, 0, -1);
  EXPECT_EQ(std::get<GlObject>(ctx->get_indexed_parameter(0x8A28, 1)).id, u);
  EXPECT_EQ(std::get<int64_t>(ctx->get_indexed_parameter(0x8A2A, 1)), 0) << "whole buffer reads 0";
  // The largest index there is must be refused by the range check before it is used to look up a
  // binding.
  ctx->get_indexed_parameter(0x8A28, 0xFFFFFFFFu);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
  // The longer side is cut to 4096 and the other is scaled to keep the shape: 100 * 4096 / 5000 =
  // 81.92, rounded down to 81.
  ctx->resize(5000, 100);
  EXPECT_EQ(ctx->drawing_buffer.width, 4096u);
  EXPECT_EQ(ctx->drawing_buffer.height, 81u);
  // An empty canvas still gets a drawing buffer of at least one pixel, and neither resize raises
  // an error.
  ctx->resize(0, 0);
  EXPECT_EQ(ctx->drawing_buffer.width, 1u);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

TEST(WebGlQueries, UniformBlockParameters) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  uint32_t p = webgltest::link(
      *ctx, "#version 300 es\nin vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }",
      "#version 300 es\nprecision highp float; uniform B { vec4 a; vec4 b; vec4 c; };\n"
      "out vec4 o; void main() { o = a + b + c; }");
  ASSERT_NE(p, 0u);
  // The block has three vec4 members, so three uniform indices come back, and its size is 3 * 16 =
  // 48 bytes.
  EXPECT_EQ(std::get<std::vector<uint32_t>>(ctx->get_active_uniform_block_parameter(p, 0, 0x8A43)).size(), 3u);
  EXPECT_TRUE(std::get<bool>(ctx->get_active_uniform_block_parameter(p, 0, 0x8A46)));
  EXPECT_EQ(std::get<int64_t>(ctx->get_active_uniform_block_parameter(p, 0, 0x8A40)), 48);
  // A name that is not accepted here gives a null value along with the error, so a caller must
  // test for null before reading a type out of the result.
  EXPECT_TRUE(is_null(ctx->get_active_uniform_block_parameter(p, 0, 0x8A41)));
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  // A name the driver does not know either is refused before it gets
  // there: one error for the call, not the driver's as well.
  EXPECT_TRUE(is_null(ctx->get_active_uniform_block_parameter(p, 0, 0x1234)));
  EXPECT_EQ(ctx->get_error(), g::INVALID_ENUM);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  // The name is one that worked above, so the block index is the only thing wrong: the sole block
  // is number 0.
  EXPECT_TRUE(is_null(ctx->get_active_uniform_block_parameter(p, 1, 0x8A40)));
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
}

}  // namespace
}  // namespace webgl
