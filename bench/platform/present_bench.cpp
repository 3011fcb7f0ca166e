// Presenting one whole frame in the window, at 1360x860 and at scale 2,
// against a plain memory copy of the same frame. Needs a display (DISPLAY;
// `make bench` starts a virtual one when there is none).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "check.h"
#include "platform/window.h"

namespace {

std::vector<uint32_t> frame(uint32_t w, uint32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  return px;
}

platform::Window* window() {
  static auto made = platform::Window::create("Larkspan bench", 1360, 860);
  return made ? made->get() : nullptr;
}

void BM_Present(benchmark::State& state) {
  auto scale = uint32_t(state.range(0));
  uint32_t w = 1360 * scale, h = 860 * scale;
  std::vector<uint32_t> px = frame(w, h);
  platform::Window* win = window();
  if (!win) return state.SkipWithError("no display");
  for (auto _ : state) {
    win->present(px.data(), w, h);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size() * 4));
}
BENCHMARK(BM_Present)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_MemoryCopy(benchmark::State& state) {
  auto scale = uint32_t(state.range(0));
  std::vector<uint32_t> px = frame(1360 * scale, 860 * scale), out(px.size());
  std::memcpy(out.data(), px.data(), px.size() * 4);
  bench::check(out == px, "the copy holds the frame");
  for (auto _ : state) {
    std::memcpy(out.data(), px.data(), px.size() * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size() * 4));
}
BENCHMARK(BM_MemoryCopy)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
