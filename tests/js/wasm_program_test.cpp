// A C program compiled for wasm32 on this machine (clang and wasm-ld) runs in
// a page and prints what its native build prints.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "js/fake_host.h"
#include "support/testdata.h"

namespace {

// Opens in binary mode so the module's bytes arrive unaltered. A path that can't be opened yields
// an empty string, not an error.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(WasmProgram, RunsInAPageAsItsNativeBuildRuns) {
  std::string src = testsupport::source_path("tests/js/wasm_program.c").string();
  // The process id keeps runs going on at the same time in separate directories.
  std::string dir = std::filesystem::temp_directory_path() / ("larkspan-wasm-program-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string wasm = dir + "/program.wasm", exe = dir + "/program", shim = dir + "/main.c";
  // The temporary stream closes at the end of this statement, so the shim is on disk before cc
  // reads it.
  std::ofstream(shim) << "#include <stdio.h>\nvoid put(int c) { putchar(c); }\nint run(void);\nint main(void) { return run(); }\n";
  // Nothing defines put here; --allow-undefined makes it an import, which the page supplies as
  // env.put.
  ASSERT_EQ(std::system(("clang-14 --target=wasm32 -O2 -nostdlib -Wl,--no-entry -Wl,--export=run -Wl,--allow-undefined -o '" +
                         wasm + "' '" + src + "'").c_str()),
            0);
  ASSERT_EQ(std::system(("cc -O2 -o '" + exe + "' '" + src + "' '" + shim + "'").c_str()), 0);
  ASSERT_EQ(std::system(("'" + exe + "' > '" + dir + "/native.txt'").c_str()), 0);
  std::string native = read_all(dir + "/native.txt");
  std::string bytes = read_all(wasm);
  std::string list;
  // Bytes 1 and 255 become "1,255,"; the trailing comma adds no element to a JavaScript array
  // literal.
  for (unsigned char c : bytes) list += std::to_string(c) + ",";
  js_test::Page p;
  std::string printed = p.eval("var out = ''; var m = new WebAssembly.Module(new Uint8Array([" + list + "]));"
                               "new WebAssembly.Instance(m, {env: {put: c => { out += String.fromCharCode(c); }}})"
                               ".exports.run(); out");
  EXPECT_EQ(printed, native);
  // Two empty outputs would also compare equal.
  EXPECT_NE(native, "");
  std::filesystem::remove_all(dir);
}

}  // namespace
