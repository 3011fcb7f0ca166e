// Shaders made to overwhelm the driver, compiled on the real driver in a
// child process under a 3 GiB address-space cap: each must fail to compile
// with a log, and the process must live.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gl_fixture.h"
#include "program_helpers.h"
#include "webgl/sys.h"

// POSIX leaves this declaration to the program. The parent hands it to posix_spawn, so the child
// sees whatever setenv has put there by then.
extern char** environ;

namespace webgl {
namespace {

// The parent sets this around the spawn. In an ordinary run of the binary it is unset and the
// child test skips itself.
constexpr const char* kChildVariable = "LARKSPAN_HOSTILE_SHADER_CHILD";

const char* const kVertex = "attribute vec4 p;\nvoid main() { gl_Position = p; }\n";
const char* const kFragment = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

// 30 macros, each doubling the one before: 2^30 terms once expanded.
std::string macro_bomb() {
  std::string s = "precision mediump float;\n#define A0 1.0\n";
  // Step i writes A(i+1) as two copies of Ai, so A1 holds 2 terms, A2 holds 4 and A30 holds
  // 1,073,741,824, while the source grows by one short line a step.
  for (int i = 0; i < 30; i++)
    s += "#define A" + std::to_string(i + 1) + " (A" + std::to_string(i) + " + A" + std::to_string(i) + ")\n";
  return s + "void main() { gl_FragColor = vec4(A30); }\n";
}

// `n` float uniforms summed in one expression, as the uniform packing
// conformance page writes them.
std::string summed_uniforms(int64_t n, bool fragment) {
  std::string decls, sum;
  for (int64_t i = 0; i < n; i++) {
    decls += "uniform float u" + std::to_string(i) + ";\n";
    // For n = 2 the sum reads "u0 +\n  u1". Reading each uniform keeps it active, so none can be
    // left out of the count as unused.
    sum += (i ? " +\n  u" : "u") + std::to_string(i);
  }
  if (fragment) return "precision mediump float;\n" + decls + "void main() { float s = " + sum + "; gl_FragColor = vec4(s); }\n";
  return "attribute vec4 p;\n" + decls + "void main() { float s = " + sum + "; gl_Position = p * s; }\n";
}

// `n` functions, each returning what the next returns.
std::string nested_functions(int n) {
  std::string s = "precision mediump float;\nvec4 f" + std::to_string(n) + "() { return vec4(1.0); }\n";
  // GLSL wants a function declared before its call, so the deepest one is written first and f0
  // last. For n = 2 the order is f2, f1, f0.
  for (int i = n - 1; i >= 0; i--)
    s += "vec4 f" + std::to_string(i) + "() { return f" + std::to_string(i + 1) + "(); }\n";
  return s + "void main() { gl_FragColor = f0(); }\n";
}

std::string uniform_array(int64_t n) {
  // Main reads the last element, n - 1, so the array is in use up to its full length.
  return "attribute vec4 p;\nuniform vec4 u[" + std::to_string(n) + "];\nvoid main() { gl_Position = p * u[" +
         std::to_string(n - 1) + "]; }\n";
}

bool compiled(WebGlContext& ctx, uint32_t shader) {
  return std::get<bool>(ctx.get_shader_parameter(shader, 0x8B81));
}

// The body of the child process.
TEST(HostileShaderChild, RefusedOnTheDriver) {
  // Without this guard the memory cap below would fall on the whole test binary and the tests that
  // run after it.
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs as a child of HostileShaders";
  // 3221225472 is 3 * 2^30. Soft and hard limits are set alike, and before the context exists, so
  // the driver's own mappings count against the cap too.
  rlimit cap{3221225472u, 3221225472u};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
  WEBGL_CONTEXT(ctx, false, 4, 4);
  // The limits come from the running context, so the cases sit just past them on any driver. Four
  // floats fill one vector: a limit of 256 gives 256 * 4 + 1 = 1025 uniforms.
  const int64_t vertex_vectors = std::get<int64_t>(ctx->get_parameter(0x8DFB));
  const int64_t fragment_vectors = std::get<int64_t>(ctx->get_parameter(0x8DFD));
  struct Case {
    const char* what;
    std::string vertex, fragment;
    // Tells which shader of the pair must be refused. The other has to compile, which pins the
    // failure on the hostile one.
    bool fragment_refused;
    const char* log;
  } cases[] = {
      {"macro bomb", kVertex, macro_bomb(), true, "macro expansion exceeds"},
      {"one vertex uniform past the packing", summed_uniforms(vertex_vectors * 4 + 1, false), kFragment, false, ""},
      {"one fragment uniform past the packing", kVertex, summed_uniforms(fragment_vectors * 4 + 1, true), true, ""},
      {"10000 nested functions", kVertex, nested_functions(10000), true, "function calls nested deeper than"},
      {"an array one row past the maximum", uniform_array(vertex_vectors + 1), kFragment, false, "too many uniforms"},
  };
  for (const Case& c : cases) {
    uint32_t v = webgltest::compile(*ctx, 0x8B31, c.vertex), f = webgltest::compile(*ctx, 0x8B30, c.fragment);
    uint32_t refused = c.fragment_refused ? f : v;
    EXPECT_FALSE(compiled(*ctx, refused)) << c.what;
    EXPECT_TRUE(compiled(*ctx, c.fragment_refused ? v : f)) << c.what;
    std::string log = ctx->get_shader_info_log(refused).value_or("");
    EXPECT_TRUE(log.starts_with("ERROR: ")) << c.what << ": " << log;
    EXPECT_NE(log.find(c.log), std::string::npos) << c.what << ": " << log;
    // Refused shaders are attached and linked all the same: the link has to fail without bringing
    // the process down.
    uint32_t p = ctx->create_program();
    ctx->attach_shader(p, v);
    ctx->attach_shader(p, f);
    ctx->link_program(p);
    EXPECT_FALSE(std::get<bool>(ctx->get_program_parameter(p, 0x8B82))) << c.what;
  }
  // What the page says every implementation must take still links.
  EXPECT_NE(webgltest::link(*ctx, summed_uniforms(127, false), kFragment), 0u);
  EXPECT_NE(webgltest::link(*ctx, kVertex, summed_uniforms(15, true)), 0u);
}

TEST(HostileShaders, FailToCompileWithoutKillingTheProcess) {
  // Without OpenGL the child would skip and never print its OK line, so the parent has to skip
  // first.
  WEBGL_REQUIRE_GL();
  std::string self(4096, '\0');
  // readlink writes no terminator and returns the length, so the string is cut to the path itself.
  self.resize(size_t(readlink("/proc/self/exe", self.data(), self.size())));
  std::string filter = "--gtest_filter=HostileShaderChild.RefusedOnTheDriver";
  std::string log = testing::TempDir() + "hostile_shader_child.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Runs after the open above, so stderr joins stdout in the log file and driver messages are kept
  // beside the test output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  char* argv[] = {self.data(), filter.data(), nullptr};
  setenv(kChildVariable, "1", 1);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  // The child took its copy of the environment at the spawn. Clearing the variable here keeps the
  // child test skipped in this process.
  unsetenv(kChildVariable);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::stringstream out;
  out << std::ifstream(log).rdbuf();
  ASSERT_TRUE(WIFEXITED(status)) << "the child died by signal " << WTERMSIG(status) << "\n" << out.str();
  EXPECT_EQ(WEXITSTATUS(status), 0) << out.str();
  // Exit code 0 is not enough, since a skipped test or a filter that matches nothing also exits
  // with 0.
  EXPECT_NE(out.str().find("[       OK ] HostileShaderChild.RefusedOnTheDriver"), std::string::npos) << out.str();
  EXPECT_LT(seconds, 120.0) << out.str();
}

}  // namespace
}  // namespace webgl
