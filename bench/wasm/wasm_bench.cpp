// The interpreter on a CPU loop, a memory kernel and a call-heavy function,
// against wabt's wasm-interp (another interpreter) on the same modules.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "check.h"
#include "wasm/module.h"
#include "wasm/store.h"

namespace {

// Runs three small WebAssembly kernels in the project's interpreter and in the wasm-interp
// program, both reading the module that assemble() has just built from the same text source. The
// benchmark argument indexes the kernel table, whose order and length the registered range 0 to 2
// must follow. An expected value of 0 means the result is not compared.
struct Kernel {
  const char* name;
  uint32_t expected;
};
const Kernel kKernels[] = {{"cpu", 0}, {"memory", 539777}, {"calls", 832040}};

std::string wasm_path(const char* name) { return std::string(LARKSPAN_BENCH_OUT) + "/" + name + ".wasm"; }

// Assembles bench/wasm/NAME.wat with wat2wasm into the build folder.
std::string assemble(const char* name) {
  std::string out = wasm_path(name);
  std::string cmd = std::string("wat2wasm '") + LARKSPAN_SOURCE_DIR + "/bench/wasm/" + name + ".wat' -o '" + out + "'";
  bench::check(std::system(cmd.c_str()) == 0, "wat2wasm");
  return out;
}

void BM_Larkspan(benchmark::State& state) {
  const Kernel& k = kKernels[state.range(0)];
  std::ifstream in(assemble(k.name), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto module = wasm::Module::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  bench::check(bool(module), "decode");
  wasm::Store store;
  auto inst = wasm::instantiate(store, *module, {}, nullptr);
  bench::check(bool(inst), "instantiate");
  // The first export is taken to be the function to run, so each module must export its kernel
  // first, and without parameters, as invoke passes none.
  uint32_t f = store.exports(*inst)[0].value.func;
  uint32_t result = 0;
  for (auto _ : state) {
    auto r = store.invoke(f, {}, nullptr);
    bench::check(bool(r), "trap");
    result = uint32_t((*r)[0]);
  }
  // Only the last run's result is compared, while a trap is checked on every run.
  bench::check(k.expected == 0 || result == k.expected, "result");
  state.SetLabel(k.name);
}

void BM_WasmInterp(benchmark::State& state) {
  const Kernel& k = kKernels[state.range(0)];
  std::string cmd = "wasm-interp --run-all-exports '" + assemble(k.name) + "'";
  // Each iteration times a whole process: its start, loading the module, running the exports and
  // passing the output back. The other benchmark times the call alone.
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    bench::check(p != nullptr, "wasm-interp");
    char buf[256];
    std::string out;
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // The output has been read to its end by now, so the child is not cut off while writing, and
    // pclose gives its exit status.
    bench::check(pclose(p) == 0, "wasm-interp status");
    bench::check(k.expected == 0 || out.find(std::to_string(k.expected)) != std::string::npos, "wasm-interp result");
  }
  state.SetLabel(k.name);
}

BENCHMARK(BM_Larkspan)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time is needed here because the work happens in a child process, which this process's own
// CPU time would not show.
BENCHMARK(BM_WasmInterp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
