// Compiling the script libraries pages load (Debian's jquery.js, its
// minified build and underscore.js) to byte code, without running them.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "check.h"

extern "C" {
#include "quickjs.h"
}

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One runtime for every iteration, as a page's realm compiles its scripts.
void compile(benchmark::State& state, const char* path) {
  const std::string source = read_file(path);
  if (source.empty()) {
    state.SkipWithError("cannot read the library (libjs-jquery, libjs-underscore)");
    return;
  }
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  for (auto _ : state) {
    JSValue fn = JS_Eval(ctx, source.c_str(), source.size(), path, JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
    bench::check(!JS_IsException(fn), "the library compiles");
    JS_FreeValue(ctx, fn);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}

void BM_CompileJquery(benchmark::State& state) { compile(state, "/usr/share/javascript/jquery/jquery.js"); }
BENCHMARK(BM_CompileJquery)->Unit(benchmark::kMillisecond);

void BM_CompileJqueryMinified(benchmark::State& state) {
  compile(state, "/usr/share/javascript/jquery/jquery.min.js");
}
BENCHMARK(BM_CompileJqueryMinified)->Unit(benchmark::kMillisecond);

void BM_CompileUnderscore(benchmark::State& state) {
  compile(state, "/usr/share/javascript/underscore/underscore.js");
}
BENCHMARK(BM_CompileUnderscore)->Unit(benchmark::kMillisecond);

}  // namespace
