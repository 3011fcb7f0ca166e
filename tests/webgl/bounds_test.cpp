/*
 * Feeds generated and hand-written shader sources to check_bounds together with a number of
 * uniform vectors, and checks which are accepted and which are refused. The helpers build sources
 * of a chosen depth or count, so one test can stay under a limit that the other one crosses.
 * Accepted sources must give no error text; refused ones must give the expected message, in the
 * expected format and within a time limit.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "webgl/bounds.h"

namespace webgl {
namespace {

using shader::check_bounds;

// `n` terms joined by `op`, one expression.
std::string chain(int n, const char* op) {
  // With n = 3 and + the result is x + x + x, which has n - 1 operators.
  std::string s = "x";
  for (int i = 1; i < n; i++) s += std::string(" ") + op + " x";
  return s;
}

// `n` functions, each calling the next; with `prototypes` all declared
// first and defined in the calling order.
std::string nested_functions(int n, bool prototypes) {
  // This makes n + 1 functions, f0 to fn, where fn calls nothing. Without prototypes the callee
  // has to come first in the source, so n = 3 writes f3, f2, f1, f0; with prototypes the bodies
  // run from f0 to f3 and each call refers to a function whose body comes later.
  std::string s;
  auto name = [](int i) { return "f" + std::to_string(i) + "()"; };
  if (prototypes)
    for (int i = 0; i <= n; i++) s += "vec4 " + name(i) + ";\n";
  if (!prototypes) s += "vec4 " + name(n) + " { return vec4(1.0); }\n";
  for (int k = 0; k < n; k++) {
    int i = prototypes ? k : n - 1 - k;
    s += "vec4 " + name(i) + " { return " + name(i + 1) + "; }\n";
  }
  if (prototypes) s += "vec4 " + name(n) + " { return vec4(1.0); }\n";
  return s + "void main() { gl_Position = f0(); }\n";
}

// `n` uniforms of `type`, each its own declaration.
std::string uniforms(int n, const char* type) {
  std::string s;
  // Separate names and declarations leave the packing to the checker, unlike an array, whose
  // elements each need a row of their own.
  for (int i = 0; i < n; i++) s += std::string("uniform ") + type + " u" + std::to_string(i) + ";\n";
  return s;
}

TEST(ShaderBounds, KeepsOrdinaryShaders) {
  // Some of these sit right at a limit: N is 8, so m has 4 matrices of 4 rows and fills all 16
  // vectors. The 4000 vectors of the std140 block do not count against the 16.
  const char* cases[] = {
      "precision mediump float;\nuniform vec4 c[15];\nvoid main() { gl_FragColor = c[0] * 2.0 + c[1]; }\n",
      "const int N = 4 * 2;\nuniform mat4 m[N / 2];\nfloat f(float a[N], float b) { return a[0] + b; }\n",
      "struct S { vec3 p; float r[3]; };\nuniform S s[4];\nvoid main() { float a[64]; }\n",
      "layout(std140) uniform Block { vec4 big[4000]; } b;\nvoid main() {}\n",
      "void main() { for (int i = 0; i < 4; i++) { if (i == 2) break; } }\n",
  };
  for (const char* c : cases) EXPECT_EQ(check_bounds(c, 16), "") << c;
  std::string sum = "void main() { float y = " + chain(200, "+") + "; }";
  EXPECT_EQ(check_bounds(sum, 16), "");
  // Two hundred calls inside one another stay below the nesting limit of 256 that the next test
  // crosses.
  std::string calls = "void main() { float y = ";
  for (int i = 0; i < 200; i++) calls += "f(";
  calls += "1.0" + std::string(200, ')') + "; }";
  EXPECT_EQ(check_bounds(calls, 16), "");
  EXPECT_EQ(check_bounds(nested_functions(200, false), 16), "");
  // The second f calls the first through overloading, so a call to the same name must not be taken
  // for recursion.
  EXPECT_EQ(check_bounds("float f(float x) { return x; }\nfloat f(vec2 v) { return f(v.x); }\n", 16), "");
  // 127 floats pack into 32 rows; 16 floats into the four columns of 4.
  EXPECT_EQ(check_bounds(uniforms(127, "float"), 32), "");
  EXPECT_EQ(check_bounds(uniforms(16, "float"), 4), "");
  // Each mat2 takes two rows, so eight of them use exactly 16.
  EXPECT_EQ(check_bounds(uniforms(8, "mat2"), 16), "");
  // Each float fits in the fourth column beside a vec3, so ten uniforms need only five rows.
  EXPECT_EQ(check_bounds(uniforms(5, "vec3") + uniforms(5, "float"), 5), "");
}

TEST(ShaderBounds, RefusesWhatWouldOverwhelmTheDriver) {
  std::string nest = "void main() { float y = " + std::string(300, '(') + "1.0" + std::string(300, ')') + "; }";
  std::string deep_sum = "void main() { float y = " + chain(16385, "+") + "; }";
  std::string deep_assign = "void main() { " + chain(1000, "=") + "; }";
  std::string deep_unary = "void main() { float y = " + std::string(1000, '-') + "x; }";
  // The numbers lie just past a limit or far beyond it. Seventeen floats exceed the 16 columns of
  // 4 vectors, while u[5] already fails there because its elements share one column and need 5
  // rows. Nine structs of two vec4 need 18 rows. M is 4194304, so g would take 67108864 bytes. The
  // size 2147483647 is the largest 32-bit int, where a careless sum would overflow.
  struct Case {
    const char* what;
    std::string source;
    int64_t vectors;
    const char* error;
  } cases[] = {
      {"brackets", nest, 16, "nested deeper than 256"},
      {"a long sum", deep_sum, 16, "expression nested deeper than 256"},
      {"chained assignments", deep_assign, 16, "expression nested deeper than 256"},
      {"prefix operators", deep_unary, 16, "expression nested deeper than 256"},
      {"nested functions", nested_functions(10000, false), 16, "function calls nested deeper than 256"},
      {"nested functions defined through prototypes", nested_functions(10000, true), 16,
       "function calls nested deeper than 256"},
      {"one float too many", uniforms(17, "float"), 4, "too many uniforms for 4 vectors"},
      {"mat2 takes two full rows", uniforms(9, "mat2"), 16, "too many uniforms for 16 vectors"},
      {"a float array takes rows of one column", "uniform float u[5];", 4, "too many uniforms for 4 vectors"},
      {"an array past the rows", "uniform vec4 u[17];", 16, "too many uniforms for 16 vectors"},
      {"a huge uniform array", "uniform float u[2147483647];", 4096, "too many uniforms"},
      {"a struct array", "struct S { vec4 a; vec4 b; };\nuniform S s[9];", 16, "too many uniforms"},
      {"a huge local array", "void main() { float a[100000000]; }", 16, "variables need more than 1048576 bytes"},
      {"a huge constant size", "const int N = 1 << 2;\nconst int M = 65536 * 64;\nvec4 g[M];", 16,
       "variables need more than 1048576 bytes"},
      {"a zero size", "float a[0];", 16, "array size must be greater than zero"},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    std::string got = check_bounds(c.source, c.vectors);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A substring is enough, so a case may leave out the details of the message, such as the
    // number of vectors.
    EXPECT_NE(got.find(c.error), std::string::npos) << c.what << ": " << got;
    EXPECT_TRUE(got.starts_with("ERROR: 0:")) << c.what << ": " << got;
    // The source must be refused quickly as well: the check itself has to cope with 10000 nested
    // functions or a sum of 16385 terms.
    EXPECT_LT(seconds, 10.0) << c.what;
  }
}

}  // namespace
}  // namespace webgl
