/*
 * Checks shader handling in two stages. The ShaderTranslation tests need no context: they pass
 * GLSL ES text to the shader functions and compare the desktop GLSL 3.30, or the offending word,
 * that comes back. The ShaderCompile tests send page sources through a context and its driver,
 * then judge by compile status, info log, pixels drawn or loss of the context. Most tests walk a
 * table of cases and print the case on failure, so a new case is usually one more row. drawn_count
 * turns a loop's result into pixel bytes, which lets the loop tests compare exact counts.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "program_helpers.h"
#include "webgl/enums.h"
#include "webgl/shader.h"

namespace webgl {
namespace {

namespace g = webgl::gl;
using shader::translate;

// Switches off loop guards and zeroed locals, so that tests which compare whole strings see only
// the rewriting of words and directives. With the defaults, a plain "float x;" would gain an
// initialiser and those strings would no longer match.
shader::Hardening plain() {
  shader::Hardening h;
  h.bound_loops = false;
  h.zero_locals = false;
  return h;
}

// Blank lines and comments may stand before the version directive, but code may not: "float x;"
// ahead of it makes the answer false. The number has to be 300 as a whole word, so 3000 fails,
// while "es" may be missing and a carriage return may end the line. A comment that never closes,
// or a line with no line feed, gives false.
TEST(ShaderTranslation, DetectsGlslEs3) {
  struct Case {
    const char* source;
    bool es3;
  } cases[] = {
      {"#version 300 es\nvoid main(){}", true},
      {"\n\n  // note\n/* block */ #version 300 es\n", true},
      {"# version 300 es\n", true},
      {"##version 300\n", true},
      {"#version 300\r\n", true},
      {"#version 3000 es\n", false},
      {"#version 100\n", false},
      {"#version\n", false},
      {"float x;\n#version 300 es\n", false},
      {"// no line feed", false},
      {"/* open", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shader::is_glsl_es3(c.source), c.es3) << c.source;
}

// Each row fixes the complete output, spaces and line feeds included. Removed statements and
// directives leave their line feeds behind: "#version 100" and the #extension line become two
// empty lines, so the code after them keeps its distance from the top of the source. A qualifier
// takes just one following space with it, which is why "highp  float x;" keeps one leading space.
// Output variables are declared only when the shader names them, in fragment shaders, directly
// after the version line.
TEST(ShaderTranslation, RewritesGlslEs100) {
  struct Case {
    const char* what;
    const char* source;
    bool fragment;
    const char* want;
  } cases[] = {
      {"fragment with precision and texture2D",
       "precision mediump float;\nuniform sampler2D t;\nvoid main() { gl_FragColor = texture2D(t, vec2(0.5)); }\n",
       true,
       "#version 330 core\nout vec4 webgl_FragColor;\n\nuniform sampler2D t;\nvoid main() { webgl_FragColor = texture(t, vec2(0.5)); }\n"},
      {"qualifier and one space", "highp  float x;", false, "#version 330 core\n float x;"},
      {"varying and attribute in a vertex shader", "attribute vec2 a;\nvarying vec2 v;", false,
       "#version 330 core\nin vec2 a;\nout vec2 v;"},
      {"varying and attribute in a fragment shader", "varying vec2 v; attribute", true,
       "#version 330 core\nin vec2 v; attribute"},
      {"reserved names everywhere but comments",
       "#define F(x) sample + x\nfloat sample; // sample\n", false,
       "#version 330 core\n#define F(x) webgl_u_sample + x\nfloat webgl_u_sample; // sample\n"},
      {"extension directive and version vanish", "#version 100\n#extension GL_OES_standard_derivatives : enable\nfloat a;", false,
       "#version 330 core\n\n\nfloat a;"},
      {"macro body replaced", "#define T texture2D\n", false, "#version 330 core\n#define T texture\n"},
      {"no replacement without EXT; an extension built-in stays undeclared while it is off",
       "texture2DGrad textureCubeGradEXT", false, "#version 330 core\ntexture2DGrad webgl_off_textureCubeGradEXT"},
      {"open comment copied", "float a; /* texture2D", false, "#version 330 core\nfloat a; /* texture2D"},
      {"both outputs", "void main(){gl_FragColor=gl_FragData[0];}", true,
       "#version 330 core\nout vec4 webgl_FragColor;\nout vec4 webgl_FragData[8];\nvoid main(){webgl_FragColor=webgl_FragData[0];}"},
  };
  // The null third argument means that no viewport extension is requested, so no #extension line
  // is expected and main keeps its name.
  for (const Case& c : cases)
    EXPECT_EQ(translate(c.source, c.fragment, nullptr, plain()), c.want) << c.what;
}

// In a GLSL ES 3.00 source the words in, out and texture are already right for desktop GLSL and
// must pass through unchanged. The new version line replaces the old one together with its line
// feed; the one empty line in the expected text is what remains of the precision statement.
TEST(ShaderTranslation, KeepsGlslEs300Words) {
  std::string src =
      "#version 300 es\nprecision highp float;\nin vec2 uv;\nout vec4 color;\n"
      "uniform sampler2D t;\nvoid main() { color = texture(t, uv); uint u = 1u; }\n";
  std::string want =
      "#version 330 core\n\nin vec2 uv;\nout vec4 color;\n"
      "uniform sampler2D t;\nvoid main() { color = texture(t, uv); uint u = 1u; }\n";
  EXPECT_EQ(translate(src, true, nullptr, plain()), want);
}

// The page's main becomes webgl_main, and a new main calls it and then sets gl_ViewportIndex to 0.
// The order matters: the assignment comes last, so it has the final word whatever the page's code
// did. Both vertex sources give the same text although only the second ends in a line feed, so one
// is added where it is missing; without it the new main could land inside a trailing line comment.
// A fragment shader ignores the extension.
TEST(ShaderTranslation, ViewportIndexExtensionWrapsVertexMain) {
  const char* ext = "GL_ARB_shader_viewport_layer_array";
  EXPECT_EQ(translate("void main() {}", false, ext, plain()),
            "#version 330 core\n#extension GL_ARB_shader_viewport_layer_array : require\n"
            "void webgl_main() {}\nvoid main() { webgl_main(); gl_ViewportIndex = 0; }\n");
  EXPECT_EQ(translate("#version 300 es\nvoid main() {}\n", false, ext, plain()),
            "#version 330 core\n#extension GL_ARB_shader_viewport_layer_array : require\n"
            "void webgl_main() {}\nvoid main() { webgl_main(); gl_ViewportIndex = 0; }\n");
  EXPECT_EQ(translate("void main() {}", true, ext, plain()), "#version 330 core\nvoid main() {}");
}

// With a stop word the loop guard reads it, the storage extension asked for
// right after the version line, before any code; without one it only counts.
TEST(ShaderTranslation, LoopGuardsReadTheStopWord) {
  struct Case {
    const char* source;
    bool stop_word;
    const char* starts;
  } cases[] = {
      {"void main() { for (;;) {} }", true,
       "#version 330 core\n#extension GL_ARB_shader_storage_buffer_object : require\n"},
      {"#version 300 es\nvoid main() { while (true) {} }", true,
       "#version 330 core\n#extension GL_ARB_shader_storage_buffer_object : require\n"},
      {"#version 300 es\nvoid main() { while (true) {} }", false, "#version 330 core\nuint webgl_loop_count"},
      {"void main() { for (;;) {} }", false, "#version 330 core\nuint webgl_loop_count"},
      // Only a short counted loop: no guard, no block.
      {"#version 300 es\nvoid main() { for (int i = 0; i < 4; i++) {} }", true, "#version 330 core\nvoid main()"},
      {"void main() { for (int i = 0; i < 4; i++) {} }", true, "#version 330 core\nvoid main()"},
  };
  for (const Case& c : cases) {
    // Starts from the default hardening, which guards loops, and varies only the stop word.
    shader::Hardening h;
    h.stop_word = c.stop_word;
    std::string out = translate(c.source, true, nullptr, h);
    // Whether a guard exists is read from the output, not from the table; the expected beginning
    // of each row pins it down. The last three checks then tie the parts together: the count limit
    // appears exactly when there is a guard, the stop word test only when it was also asked for,
    // and an unguarded shader contains no name starting with webgl_ at all.
    const bool guarded = shader::guards_loops(out);
    EXPECT_TRUE(out.starts_with(c.starts)) << out;
    EXPECT_EQ(out.find("webgl_stop == 0u") != std::string::npos, c.stop_word && guarded) << out;
    EXPECT_EQ(out.find("webgl_loop_count <= 16777216u") != std::string::npos, guarded) << out;
    EXPECT_EQ(out.find("webgl_") != std::string::npos, guarded) << out;
  }
}

// Short counted loops, which the driver unrolls, are left as written; a loop
// whose index something may change, or that runs longer, is guarded.
TEST(ShaderTranslation, ShortCountedLoopsNeedNoGuard) {
  struct Case {
    const char* loop;
    bool guarded;
  } cases[] = {
      {"for (int i = 0; i < 8; i++) x += float(i);", false},
      {"for (int i = 8; i >= 1; --i) { x += vec2(float(i), 1.0).x; }", false},
      {"for (int i = 0; i <= 126; i += 2) x += 1.0;", false},
      {"for (int i = 0; i < N; i++) x += 1.0;", false},
      {"for (int i = 0; i < 65; i++) x += 1.0;", true},
      {"for (int i = 0; i < 64; i++) { for (int j = 0; j < 64; j++) { x += 1.0; } }", true},
      {"for (int i = 0; i < 8; i--) x += 1.0;", true},
      {"for (int i = 0; i > 8; i++) x += 1.0;", true},
      {"for (int i = 0; i < 8; i++) { i = 0; }", true},
      {"for (int i = 0; i < 8; i++) { i -= 1; }", true},
      {"for (int i = 0; i < 8; i++) { --i; }", true},
      {"for (int i = 0; i < 8; i++) { i <<= 1; }", true},
      {"for (int i = 0; i < 8; i++) { f(i); }", true},
      {"for (int i = 0; i < 8; i++) { g(x, i); }", true},
      {"for (int j = 0; j < 8; j++) { RESET; }", true},
      {"for (int i = 0; i < M; i++) x += 1.0;", true},
      {"for (int i = 0; i < K; i++) x += 1.0;", true},
      {"for (int i = 0; i < L; i++) x += 1.0;", true},
      {"for (float i = 0.0; i < 8.0; i++) x += 1.0;", true},
      {"for (int i = 0; i != 8; i += 3) x += 1.0;", true},
  };
  for (const Case& c : cases) {
    // The prelude sets the traps that the rows refer to. N has one plain definition, so it counts
    // as 8. M is defined a second time and K only inside a dropped branch, and L is undefined and
    // then reused as a constant of 1000, so none of these may be taken as 8. RESET hides a write
    // to j, and f and g write to their inout argument, in g the second one.
    std::string source = "#define N 8\n#define M 8\n#define RESET j = 0\n#if 0\n#define M 100\n#define K 8\n#endif\n"
                         "#define L 8\n#undef L\nconst int L = 1000;\n"
                         "void f(inout int k) { k = 0; } void g(float y, inout int k) { k = 0; }\n"
                         "void main() { float x = 0.0; " + std::string(c.loop) + " }";
    std::string out = translate(source, false, nullptr, shader::Hardening{});
    EXPECT_EQ(shader::guards_loops(out), c.guarded) << c.loop << "\n" << out;
  }
  // A macro that pastes tokens can make the index's name out of others.
  std::string pasted = translate("#define CAT(x, y) x##y\nvoid main() { for (int ab = 0; ab < 8; ab++) { CAT(a, b) = 0; } }",
                                 false, nullptr, shader::Hardening{});
  EXPECT_TRUE(shader::guards_loops(pasted)) << pasted;
}

// Runs with the default hardening, where locals are zeroed and loops are bounded. Within one
// declaration only the names without a value get one: b is set to zero while c keeps vec3(1.0).
TEST(ShaderTranslation, ZeroesLocalsAndBoundsLoops) {
  shader::Hardening h;
  std::string out = translate(
      "void main() { float a; vec3 b, c = vec3(1.0); int i; bool f; for (int k = 0; k < i; k++) {} "
      "while (true) {} for (;;) {} }",
      false, nullptr, h);
  EXPECT_NE(out.find("float a = float(0.0);"), std::string::npos) << out;
  EXPECT_NE(out.find("vec3 b = vec3(0.0), c = vec3(1.0);"), std::string::npos) << out;
  EXPECT_NE(out.find("int i = int(0);"), std::string::npos) << out;
  EXPECT_NE(out.find("bool f = bool(false);"), std::string::npos) << out;
  // The guard follows the page's own condition after &&, so it is called only when the loop would
  // go on anyway. The page's condition is put in parentheses, since an operator that binds more
  // weakly than &&, such as ||, would otherwise let the loop slip past the guard. An empty
  // condition is replaced by the bare call.
  EXPECT_NE(out.find("for (int k = 0; ( k < i) && webgl_loop_ok(); k++)"), std::string::npos) << out;
  EXPECT_NE(out.find("while ((true) && webgl_loop_ok())"), std::string::npos) << out;
  EXPECT_NE(out.find("for (; webgl_loop_ok();)"), std::string::npos) << out;
  // Plain globals and literal-sized arrays start at zero too; struct and
  // block members and qualified globals keep their form.
  std::string decls = translate(
      "struct S { float x; }; float g; uniform B { float y; }; uniform float u; "
      "void f() { int a[3], b; float c[N]; }",
      false, nullptr, h);
  // a[3] can be written out as a constructor with three zeros, but c[N] has a size that is not a
  // literal, so the number of zeros is unknown and the declaration stays as it is. Initialisers
  // are also not legal on struct members, which is why x in S is left alone.
  EXPECT_EQ(decls,
            "#version 330 core\nstruct S { float x; }; float g = float(0.0); uniform B { float y; }; "
            "uniform float u; void f() { int a[3] = int[3](int(0), int(0), int(0)), b = int(0); "
            "float c[N]; }");
}

// The search for reserved names passes over comments and the names of macros, yet finds webgl_
// after a leading underscore as well. Which words are forbidden depends on the language version:
// varying is fine in GLSL ES 1.00 and refused in 3.00. The two name functions undo each other and
// work on single parts of a path, so "s.sample[2]" keeps its struct prefix and index on the way to
// the driver and back.
TEST(ShaderTranslation, RefusesReservedAndDesktopWords) {
  EXPECT_EQ(shader::first_reserved_identifier("// webgl_x\n#define webgl_y 1\nfloat a;"), "");
  EXPECT_EQ(shader::first_reserved_identifier("float _webgl_z;"), "_webgl_z");
  EXPECT_EQ(shader::first_forbidden_identifier("double d;", false), "double");
  EXPECT_EQ(shader::first_forbidden_identifier("varying vec2 v;", false), "");
  EXPECT_EQ(shader::first_forbidden_identifier("#version 300 es\nvarying vec2 v;", true), "varying");
  EXPECT_EQ(shader::to_driver_name("s.sample[2]"), "s.webgl_u_sample[2]");
  EXPECT_EQ(shader::to_page_name("s.webgl_u_sample[2]"), "s.sample[2]");
}

// The translated samples compile on the real driver.
TEST(ShaderCompile, SamplesOfBothVersionsCompile) {
  struct Case {
    const char* what;
    bool webgl2;
    uint32_t type;
    const char* source;
    bool compiles;
  } cases[] = {
      {"ES 1.00 vertex", false, 0x8B31,
       "attribute vec4 p; uniform mat4 m; varying vec2 uv; void main() { uv = p.xy; gl_Position = m * p; }", true},
      {"ES 1.00 fragment with a reserved name", false, 0x8B30,
       "precision mediump float; varying vec2 uv; uniform sampler2D sample; void main() { "
       "float filter = 0.5; for (int i = 0; i < 3; i++) filter += 0.1; gl_FragColor = texture2D(sample, uv) * filter; }", true},
      {"ES 3.00 fragment with packing", true, 0x8B30,
       "#version 300 es\nprecision highp float; out vec4 o; void main() { uint p = packHalf2x16(vec2(1.0, 2.0)); "
       "vec2 v = unpackHalf2x16(p); uint s = packSnorm2x16(v); o = vec4(unpackUnorm2x16(s), v); }", true},
      {"zeroed globals, locals and arrays", false, 0x8B30,
       "precision mediump float; float g; mat2 m; void main() { float a[2]; vec3 v; bool b;\n"
       "gl_FragColor = vec4(a[0] + g + m[0][0], v) * float(b); }", true},
      {"ES 3.00 zeroed locals and arrays", true, 0x8B30,
       "#version 300 es\nprecision highp float; out vec4 o; uint u; void main() { ivec2 i[3]; uvec4 w;\n"
       "o = vec4(float(i[2].x), float(w.y + u), 0.0, 1.0); }", true},
      {"ES 3.00 on WebGL 1", false, 0x8B30, "#version 300 es\nvoid main() {}", false},
      {"reserved identifier", false, 0x8B30, "void main() { float webgl_a = 1.0; }", false},
      {"desktop double", false, 0x8B30, "void main() { double d = 1.0; }", false},
      {"NUL in source", false, 0x8B30, "void main() {}\0x", false},
      {"fragment float without precision", false, 0x8B30,
       "uniform vec4 c; void main() { gl_FragColor = c; }", false},
      {"fragment float with its own qualifier", false, 0x8B30,
       "uniform mediump vec4 c; void main() { gl_FragColor = c * vec4(1.0); }", true},
      {"ES 3.00 fragment without precision", true, 0x8B30,
       "#version 300 es\nout vec4 o; void main() { o = vec4(1.0); }", false},
      {"vertex float without precision", false, 0x8B31,
       "attribute vec4 p; void main() { gl_Position = p; }", true},
      // GL_ES is 1, so the desktop branch of a library's preamble is skipped.
      {"ES 1.00 preamble testing GL_ES", false, 0x8B30,
       "#ifdef GL_ES\nprecision mediump float;\n#else\n#if !defined(lowp)\n#define lowp\n#endif\n#endif\n"
       "#if GL_ES != 1\n#error not ES\n#endif\nvoid main() { gl_FragColor = vec4(float(GL_ES)); }", true},
      {"ES 3.00 preamble testing GL_ES", true, 0x8B30,
       "#version 300 es\n#ifndef GL_ES\n#error not ES\n#else\nprecision highp float;\n#endif\n"
       "out vec4 o; void main() { o = vec4(1.0); }", true},
  };
  for (const Case& c : cases) {
    // A fresh context for each case keeps errors and compiled shaders of one row from reaching the
    // next.
    WEBGL_CONTEXT(ctx, c.webgl2, 4, 4);
    std::string src = c.source;
    // The table holds plain C strings, and building a std::string from one stops at the first NUL,
    // which would leave the valid shader "void main() {}". The explicit length of 16 is 14
    // characters, the NUL and the x. The row is recognised by its text, so renaming it means
    // changing this line too.
    if (std::string_view(c.what) == "NUL in source") src = std::string("void main() {}\0x", 16);
    uint32_t s = webgltest::compile(*ctx, c.type, src);
    EXPECT_EQ(std::get<bool>(ctx->get_shader_parameter(s, 0x8B81)), c.compiles)
        << c.what << ": " << ctx->get_shader_info_log(s).value_or("");
    // A shader that is refused reports this through its status and log only; it must not raise a
    // GL error, so this holds for failing rows as well.
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR) << c.what;
  }
}

// The built-ins of a GLSL ES 1.00 shader extension need both the context
// extension and the shader's own #extension directive; "require" of one
// the context does not offer fails, and its macro is defined only when on.
TEST(ShaderCompile, ExtensionBuiltInsNeedTheirDirective) {
  const char* derivatives = "precision mediump float; varying vec2 v; void main() { gl_FragColor = vec4(dFdx(v), fwidth(v)); }";
  const std::string with_pragma = std::string("#extension GL_OES_standard_derivatives : enable\n") + derivatives;
  // Puts the directive behind the code that depends on it; the table expects this to compile too,
  // so the position of the directive does not matter.
  const std::string pragma_later = std::string(derivatives) + "\n#extension GL_OES_standard_derivatives : enable\n";
  // The #error turns the state of the macro into a compile result. There is no #extension line in
  // this source, so the rows show that the macro follows the context extension alone.
  const char* macro = "#ifndef GL_OES_standard_derivatives\n#error off\n#endif\nvoid main() { gl_FragColor = vec4(1.0); }";
  const char* depth = "#extension GL_EXT_frag_depth : enable\nvoid main() { gl_FragDepthEXT = 0.5; gl_FragColor = vec4(1.0); }";
  struct Case {
    const char* what;
    bool webgl2;
    const char* enabled;  // context extension turned on first, or null
    std::string source;
    bool compiles;
  } cases[] = {
      {"derivatives without the directive", false, "OES_standard_derivatives", derivatives, false},
      {"directive without the context extension", false, nullptr, with_pragma, false},
      {"directive and context extension", false, "OES_standard_derivatives", with_pragma, true},
      {"directive after the code", false, "OES_standard_derivatives", pragma_later, true},
      {"macro while the extension is off", false, nullptr, macro, false},
      {"macro while the extension is on", false, "OES_standard_derivatives", macro, true},
      {"frag depth", false, "EXT_frag_depth", depth, true},
      {"frag depth, extension off", false, nullptr, depth, false},
      {"gl_FragDepth in GLSL ES 1.00", false, nullptr, "void main() { gl_FragDepth = 0.5; }", false},
      {"built-ins in a branch the preprocessor drops", false, nullptr,
       "precision mediump float;\n#ifdef GL_EXT_frag_depth\nvoid f() { gl_FragDepthEXT = dFdx(0.5); }\n#endif\n"
       "void main() { gl_FragColor = vec4(1.0); }",
       true},
      {"enable of one not offered", false, nullptr,
       "#extension GL_EXT_draw_buffers : enable\nvoid main() { gl_FragColor = vec4(1.0); }", true},
      {"require of one not offered", false, nullptr,
       "#extension GL_EXT_draw_buffers : require\nvoid main() { gl_FragColor = vec4(1.0); }", false},
      {"require on WebGL 2", true, nullptr,
       "#extension GL_OES_standard_derivatives : require\nvoid main() { gl_FragColor = vec4(1.0); }", false},
      {"GLSL ES 3.00 derivatives are core", true, nullptr,
       "#version 300 es\nprecision mediump float; in vec2 v; out vec4 o; void main() { o = vec4(dFdx(v), 0.0, 1.0); }",
       true},
  };
  for (const Case& c : cases) {
    WEBGL_CONTEXT(ctx, c.webgl2, 4, 4);
    // Has to come before the compile, because the set of enabled extensions decides which
    // built-ins and macros the shader gets. ASSERT stops the test here, since the result of the
    // row would mean nothing without the extension.
    if (c.enabled) ASSERT_TRUE(ctx->enable_extension(c.enabled)) << c.enabled;
    uint32_t s = webgltest::compile(*ctx, 0x8B30, c.source);
    EXPECT_EQ(std::get<bool>(ctx->get_shader_parameter(s, 0x8B81)), c.compiles)
        << c.what << ": " << ctx->get_shader_info_log(s).value_or("");
  }
}

TEST(ShaderCompile, RefusalMessagesAreStoredLogs) {
  WEBGL_CONTEXT(ctx, false, 4, 4);
  // This source also declares a float without any default precision, yet the log holds a single
  // message, the one about the reserved name.
  uint32_t s = webgltest::compile(*ctx, 0x8B30, "void main() { float webgl_b; }");
  EXPECT_EQ(ctx->get_shader_info_log(s).value_or(""),
            "ERROR: 0:0: 'webgl_b' : identifiers starting with webgl_ are reserved");
  uint32_t s3 = webgltest::compile(*ctx, 0x8B30, "#version 300 es\nvoid main(){}");
  EXPECT_EQ(ctx->get_shader_info_log(s3).value_or(""),
            "ERROR: 0:1: '' : GLSL ES 3.00 shaders need a WebGL 2 context");
  // Only the failed fragment shader is attached. The link log still speaks of the failed compile
  // and not of the absent vertex shader.
  uint32_t p = ctx->create_program();
  ctx->attach_shader(p, s);
  ctx->link_program(p);
  EXPECT_FALSE(std::get<bool>(ctx->get_program_parameter(p, 0x8B82)));
  EXPECT_EQ(ctx->get_program_info_log(p).value_or(""), "ERROR: a shader failed to compile");
  // One byte more than 4 MiB, as 4 * 1024 * 1024 is 4194304. The size is checked when the source
  // is set, so the error is there without any compile.
  std::string huge(4194305, ' ');
  ctx->shader_source(s, huge);
  EXPECT_EQ(ctx->get_error(), g::INVALID_VALUE);
}

// three.js writes GLSL ES 1.00 words in WebGL 2 shaders and maps them onto
// GLSL ES 3.00 with macros: the checks read the source after them.
TEST(ShaderCompile, ThreeJsDefinesDrawOnWebGl2) {
  WebGlContextAttributes attrs;
  attrs.antialias = false;
  WEBGL_CONTEXT(ctx, true, 8, 8, attrs);
  // The word varying stands for out in the vertex shader and for in in the fragment shader. Both
  // words would be refused in GLSL ES 3.00 if the check looked at the text before the macros are
  // applied.
  uint32_t p = webgltest::link(
      *ctx,
      "#version 300 es\n#define attribute in\n#define varying out\n#define texture2D texture\n"
      "precision highp float;\nattribute vec2 position;\nvarying vec2 vUv;\n"
      "void main() { vUv = position; gl_Position = vec4(position, 0.0, 1.0); }\n",
      "#version 300 es\n#define varying in\nlayout(location = 0) out highp vec4 pc_fragColor;\n"
      "#define gl_FragColor pc_fragColor\n#define gl_FragDepthEXT gl_FragDepth\n#define texture2D texture\n"
      "#define textureCube texture\nprecision highp float;\nvarying vec2 vUv;\nuniform vec4 color;\n"
      "void main() { gl_FragColor = color; }\n");
  ASSERT_NE(p, 0u);
  ctx->use_program(p);
  // One triangle with corners (-1, -1), (3, -1) and (-1, 3) covers the whole clip square, since
  // its long edge passes through (1, 1). Every pixel is therefore drawn without needing a second
  // triangle.
  webgltest::attribute_buffer(*ctx, uint32_t(ctx->get_attrib_location(p, "position")), 2,
                              {-1, -1, 3, -1, -1, 3});
  const float magenta[4] = {1, 0, 1, 1};
  ctx->uniform_f(ctx->get_uniform_location(p, "color"), 4, magenta);
  ctx->draw_arrays(g::TRIANGLES, 0, 3);
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  auto bytes = ctx->read_drawing_buffer();
  ASSERT_GE(bytes.size(), 4u * 8 * 8);
  // Byte offset of pixel (4, 4) in rows of 8 pixels with 4 bytes each: (4 * 8 + 4) * 4 = 144. The
  // size check above makes sure that the four bytes from there exist.
  size_t at = (4 * 8 + 4) * 4;
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 4), (std::vector<uint8_t>{255, 0, 255, 255}));
}

// An endless loop in a page shader ends: the draw returns.
TEST(ShaderCompile, AnEndlessLoopCannotHangTheDraw) {
  WEBGL_CONTEXT(ctx, true, 4, 4);
  // The uniform k is never set and so keeps its initial 0, which makes k < 1.0 true for ever. As k
  // is a uniform, the loop can't be judged from the text, and writing x to the output keeps its
  // result in use.
  uint32_t p = webgltest::link(
      *ctx, "#version 300 es\nin vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }",
      "#version 300 es\nprecision highp float; uniform float k; out vec4 o;\n"
      "void main() { float x = 0.0; while (k < 1.0) { x += 1.0; } o = vec4(x); }");
  ASSERT_NE(p, 0u);
  ctx->use_program(p);
  webgltest::attribute_buffer(*ctx, uint32_t(ctx->get_attrib_location(p, "pos")), 2,
                              {-1, -1, 3, -1, -1, 3});
  ctx->draw_arrays(g::TRIANGLES, 0, 3);
  // Drawing commands may return before the GPU has run them; finish waits for the work, so a loop
  // that did not end would show here.
  ctx->finish();
  EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
}

// The count a fragment shader writes into the red, green and blue bytes
// (low byte first) of a full-canvas draw, read back from pixel (0, 0).
uint32_t drawn_count(WebGlContext& ctx, std::string_view body) {
  std::string fs = "#version 300 es\nprecision highp float; precision highp int; uniform int big; out vec4 o;\n"
                   "void main() { int n = 0;\n" + std::string(body) +
                   "\no = vec4(float(n & 255), float((n >> 8) & 255), float((n >> 16) & 255), 255.0) / 255.0; }";
  uint32_t p = webgltest::link(ctx, "#version 300 es\nin vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }", fs);
  // No count of three bytes can equal this value, so a program that does not link fails the
  // comparison instead of passing for a result.
  if (p == 0) return UINT32_MAX;
  ctx.use_program(p);
  const int32_t big[4] = {70000, 0, 0, 0};
  ctx.uniform_i(ctx.get_uniform_location(p, "big"), 1, big);
  webgltest::attribute_buffer(ctx, uint32_t(ctx.get_attrib_location(p, "pos")), 2, {-1, -1, 3, -1, -1, 3});
  ctx.draw_arrays(g::TRIANGLES, 0, 3);
  uint8_t px[4] = {};
  ctx.read_pixels(0, 0, 1, 1, g::RGBA, g::UNSIGNED_BYTE, px, TypedArrayKind::Uint8);
  return px[0] | px[1] << 8 | px[2] << 16;
}

// Finite loops run to their end whatever their count, alone or nested, with
// continue and break where the page put them.
TEST(ShaderCompile, LongFiniteLoopsRunToTheirEnd) {
  // One context serves all rows, as drawn_count links its own program and sets its inputs anew
  // each time. The counts are exact, so a single lost or extra pass shows. In the row with break,
  // i runs from 0 to 90000 before the break, which is 90001 values less 30001 multiples of 3,
  // giving 60000. The row with a comment between loop header and body makes sure that added text
  // does not end up inside that comment.
  WEBGL_CONTEXT(ctx, true, 2, 2);
  struct Case {
    const char* body;
    uint32_t count;
  } cases[] = {
      {"for (int i = 0; i < 70000; i++) n++;", 70000},
      {"for (int i = 0; i < big; i++) { n++; }", 70000},
      {"for (int i = 0; i < 300; i++) for (int j = 0; j < 300; j++) n++;", 90000},
      {"for (int i = 0; i < 300; i++) { n++; for (int j = 0; j < 300; j++) { n += 2; } }", 180300},
      {"for (int i = 0; i < 100000; i++) { if (i % 3 == 0) continue; if (i == 90001) break; n++; }", 60000},
      {"int i = 0; while (i < 80000) { i += 1; if (i % 2 == 0) continue; n++; }", 40000},
      {"for (int i = 0, j = 10; i < j; i++, j--) n++;", 5},
      {"for (int i = 0; i < 7; i++) // a comment\n n += i;", 21},
      {"int i = 0; do { n++; i++; } while (i < 1000);", 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(drawn_count(*ctx, c.body), c.count) << c.body;
}

// A fault inside a loop body is reported as often as one outside a loop.
TEST(ShaderCompile, AFaultInALoopIsReportedOnce) {
  WEBGL_CONTEXT(ctx, true, 2, 2);
  // Compiles the body in a fragment shader that must fail and counts how often the log names
  // undeclared_name. A loop body that was written out twice would raise this number.
  auto reports = [&](const char* body) {
    uint32_t s = webgltest::compile(*ctx, 0x8B30, std::string("#version 300 es\nprecision highp float; out vec4 o;\n"
                                                              "void main() { float x = 0.0;\n") + body + "\no = vec4(x); }");
    EXPECT_FALSE(std::get<bool>(ctx->get_shader_parameter(s, 0x8B81))) << body;
    std::string log = ctx->get_shader_info_log(s).value_or("");
    size_t n = 0;
    for (size_t at = log.find("undeclared_name"); at != std::string::npos; at = log.find("undeclared_name", at + 1)) n++;
    return n;
  };
  size_t plain = reports("x += undeclared_name;");
  // Without this, two logs that never mention the name would compare as 0 and 0 and the test would
  // pass. The number itself is left open, because a driver may name the word more than once for
  // one fault.
  EXPECT_GT(plain, 0u);
  EXPECT_EQ(reports("for (int i = 0; i < 4; i++) { x += undeclared_name; }"), plain);
}

// A shader that loops past the time bound loses the context: the draw and
// the read return soon after the bound, as when a GPU watchdog fires, and
// the context does nothing more. Fragment loops end through the driver's
// threads, vertex loops on the calling thread.
TEST(ShaderCompile, AShaderPastTheTimeBoundLosesTheContext) {
  struct Case {
    const char* what;
    const char* vs;
    const char* fs;
    std::vector<float> positions;
  } cases[] = {
      {"fragment", "in vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }",
       "uniform float k; out vec4 o; void main() { float x = 0.0; while (k < 1.0) { x += sin(x); } o = vec4(x); }",
       {-1, -1, 3, -1, -1, 3}},
      // Sixty thousand vertices, all at one point: no fragment to shade.
      {"vertex",
       "uniform float k; in vec2 pos; void main() { float x = 0.0; for (int i = 0; k < 1.0; i++) { x += sin(x); }"
       " gl_Position = vec4(pos, x, 1.0); }",
       "out vec4 o; void main() { o = vec4(1.0); }", std::vector<float>(120000, 0.0f)},
  };
  for (const Case& c : cases) {
    // The canvas has 512 * 512 = 262144 pixels, each with its own endless loop in the fragment
    // case. The limit on passes alone would let such a draw run far beyond the time allowed here.
    WEBGL_CONTEXT(ctx, true, 512, 512);
    // The time bound relies on the stop word, so the test cannot go on without it.
    ASSERT_NE(ctx->stop_word, nullptr) << "the driver offers shader storage and persistent mapping";
    ctx->gpu_time_limit = std::chrono::milliseconds(300);
    uint32_t p = webgltest::link(*ctx, std::string("#version 300 es\n") + c.vs,
                                 std::string("#version 300 es\nprecision highp float;\n") + c.fs);
    ASSERT_NE(p, 0u) << c.what;
    ctx->use_program(p);
    webgltest::attribute_buffer(*ctx, uint32_t(ctx->get_attrib_location(p, "pos")), 2, c.positions);
    // The clock covers the draw and the read together, since the wait may fall in either: the read
    // has to wait for drawing that is still under way.
    auto start = std::chrono::steady_clock::now();
    ctx->draw_arrays(g::TRIANGLES, 0, int32_t(c.positions.size() / 2));
    uint8_t px[4] = {1, 2, 3, 4};
    ctx->read_pixels(0, 0, 1, 1, g::RGBA, g::UNSIGNED_BYTE, px, TypedArrayKind::Uint8);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(ctx->is_lost()) << c.what;
    // Far above the 300 milliseconds set as the limit, which leaves room for a slow driver to
    // notice the stop and wind down.
    EXPECT_LT(seconds, 10.0) << c.what;
    EXPECT_FALSE(ctx->make_current()) << c.what;
  }
}

}  // namespace
}  // namespace webgl
