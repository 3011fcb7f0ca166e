/*
 * Feeds GLSL sources to shader::preprocess and checks the text and the error it gives back, with
 * no OpenGL context. Table rows are separate calls, so a macro defined in one row is unknown in
 * the next. Accepted sources must match the wanted text exactly, with blank lines where directives
 * stood. Small mistakes must match the whole log line, while oversized input is matched on part of
 * the log, must leave no text and is timed.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "webgl/preprocess.h"

namespace webgl {
namespace {

using shader::preprocess;

TEST(ShaderPreprocess, ExpandsMacrosAndKeepsLines) {
  struct Case {
    const char* what;
    const char* source;
    const char* want;
  } cases[] = {
      {"object-like", "#define N 4\nfloat a[N];", "\nfloat a[ 4 ];"},
      {"function-like, nested arguments", "#define F(a, b) (a * b)\nF(F(1, 2), x)",
       "\n( ( 1 * 2 ) * x )"},
      {"a macro does not expand inside itself", "#define A A + 1\nA", "\nA + 1"},
      {"mutual recursion stops", "#define A B\n#define B A\nA", "\n\nA"},
      {"a function-like name without ( stays", "#define F(x) x\nF + 1", "\nF + 1"},
      {"invocation across lines keeps the line count", "#define F(x) x\nF(\n1)\ny",
       "\n1\n\ny"},
      {"comments are blanks, their lines kept", "a/* one\ntwo */b // c\nd", "a b\n\nd"},
      {"kept directives", "#version 300 es\n#extension GL_EXT_foo : enable\n#pragma optimize(off)\n",
       "#version 300 es\n#extension GL_EXT_foo : enable\n#pragma optimize(off)\n"},
      {"predefined macros", "__LINE__ __VERSION__ GL_ES", "1 100 1"},
      {"#line moves __LINE__", "#line 10\n__LINE__", "\n10"},
      {"expanded tokens never paste", "#define M -\n-M", "\n- -"},
      {"conditional groups", "#if defined(A) || 2 > 1\nyes\n#else\nno\n#endif\n#ifdef A\nnever\n#endif",
       "\nyes\n\n\n\n\n\n"},
      {"#elif picks the first true branch", "#define V 2\n#if V == 1\none\n#elif V == 2\ntwo\n#elif 1\nthree\n#endif",
       "\n\n\n\ntwo\n\n\n"},
      {"a skipped group is not expanded or checked", "#if 0\n#foo\nF((\n#endif\nok", "\n\n\n\nok"},
      {"undefined names short-circuit", "#if 0 && (1 / 0)\nx\n#endif", "\n\n"},
      {"a UTF-8 lead byte without its tail keeps the line feed", "a\xf7\nb", "a\xf7\nb"},
      {"an empty replacement keeps its neighbours apart", "#define E\n8+E+1", "\n8+ +1"},
      {"a backslash carries a // comment on", "#version 300 es\n// a \\\nin comments\nx",
       "#version 300 es\n\n\nx"},
      {"a name inside its own unfinished invocation", "#define m(a)\n#define a m((a)\na)\nx", "\n\n\nx"},
      {"three.js words", "#define attribute in\n#define texture2D texture\nattribute vec3 p; texture2D(t, u)",
       "\n\nin vec3 p; texture (t, u)"},
  };
  for (const Case& c : cases) {
    shader::Preprocessed p = preprocess(c.source, false);
    EXPECT_EQ(p.error, "") << c.what;
    EXPECT_EQ(p.text, c.want) << c.what;
  }
}

TEST(ShaderPreprocess, RefusesWithALog) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"#error stop here", "ERROR: 0:1: '#error' : stop here"},
      {"#define GL_X 1", "ERROR: 0:1: 'GL_X' : macro names beginning with GL_ are reserved"},
      {"#define A 1\n#define A 2", "ERROR: 0:2: 'A' : macro redefined"},
      {"#undef GL_ES", "ERROR: 0:1: 'GL_ES' : predefined macro undefined"},
      {"#if X\n#endif", "ERROR: 0:1: 'X' : undefined identifier in preprocessor expression"},
      {"#if 1 / 0\n#endif", "ERROR: 0:1: '/' : division by zero in preprocessor expression"},
      {"#if 1\n", "ERROR: 0:1: '#if' : unterminated conditional directive"},
      {"#endif", "ERROR: 0:1: 'endif' : unexpected directive without #if"},
      {"#if 1\n#else\n#else\n#endif", "ERROR: 0:3: 'else' : unexpected directive after #else"},
      {"#define F(a) a\nF(1, 2)", "ERROR: 0:2: 'F' : wrong number of macro arguments"},
      {"#define F(a) a\nF(1", "ERROR: 0:2: 'F' : unterminated macro invocation"},
      {"#bogus", "ERROR: 0:1: 'bogus' : invalid directive"},
      {"void main() {}\n/* open", "ERROR: 0:2: '/*' : unterminated comment"},
  };
  for (const Case& c : cases) EXPECT_EQ(preprocess(c.source, false).error, c.error) << c.source;
  // The last argument is the longest identifier allowed, itself included: 256 letters pass with
  // 256, and 257 are refused. The same edge is tried at 1024 and 1025.
  EXPECT_EQ(preprocess("float " + std::string(256, 'a') + ";", false, {}, 256).error, "");
  EXPECT_NE(preprocess("#define " + std::string(257, 'a') + " 1", false, {}, 256).error.find("identifier longer than 256"),
            std::string::npos);
  EXPECT_EQ(preprocess("float " + std::string(1024, 'a') + ";", false, {}, 1024).error, "");
  EXPECT_NE(preprocess("float " + std::string(1025, 'a') + ";", false, {}, 1024).error, "");
}

// Sources whose directives would make unbounded work are refused quickly.
TEST(ShaderPreprocess, BoundsHostileDirectives) {
  std::string bomb = "precision mediump float;\n#define A0 1.0\n";
  // A20 alone would hold 2^20 = 1,048,576 copies of 1.0, already past the cap of 1,000,000 tokens,
  // so expansion has to stop well before A30.
  for (int i = 0; i < 30; i++)
    bomb += "#define A" + std::to_string(i + 1) + " (A" + std::to_string(i) + " + A" + std::to_string(i) + ")\n";
  bomb += "void main() { gl_FragColor = vec4(A30); }\n";
  std::string args = "#define F(x) x x\n";
  std::string call = "0";
  // F writes its argument twice, so 40 nested calls would repeat the innermost 0 2^40 times from a
  // source of a few hundred bytes.
  for (int i = 0; i < 40; i++) call = "F(" + call + ")";
  args += call;
  std::string deep_if;
  // None of these is closed. The expected error is the nesting one, so depth must be checked as
  // groups open, before the end of input could report an unterminated #if.
  for (int i = 0; i < 100; i++) deep_if += "#if 1\n";
  std::string deep_calls = "#define G(x) x\n";
  // G writes its argument once, so the token count does not grow and the token cap cannot catch
  // this; the depth limit has to.
  for (int i = 0; i < 10000; i++) deep_calls += "G(";
  deep_calls += std::string(10000, ')');
  // The expression is well formed and its value is 1. An evaluator that recursed for each
  // parenthesis without a limit would go 100,000 levels deep.
  std::string deep_parens = "#if " + std::string(100000, '(') + "1" + std::string(100000, ')') + "\n#endif";
  struct Case {
    const char* what;
    std::string source;
    const char* error_part;
  } cases[] = {
      {"30 doubling macros", bomb, "macro expansion exceeds 1000000 tokens"},
      {"doubling arguments", args, "macro expansion exceeds 1000000 tokens"},
      {"deep #if nesting", deep_if, "conditional directives nested too deeply"},
      {"deep macro calls", deep_calls, "macro expansion nested too deeply"},
      {"deep #if expression", deep_parens, "preprocessor expression nested too deeply"},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    shader::Preprocessed p = preprocess(c.source, true);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(p.error.find(c.error_part), std::string::npos) << c.what << ": " << p.error;
    // A refused source must not leave partly expanded text that a caller could pass on.
    EXPECT_TRUE(p.text.empty()) << c.what;
    EXPECT_LT(seconds, 10.0) << c.what;
  }
}

}  // namespace
}  // namespace webgl
