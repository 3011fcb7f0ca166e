// WebVTT file parsing as the number of regions and of cues naming them
// grows: n regions with distinct ids, then n cues each naming one of them.
#include <benchmark/benchmark.h>

#include <string>

#include "check.h"
#include "media/webvtt.h"

namespace {

std::string regions_and_cues(size_t n) {
  std::string text = "WEBVTT\n\n";
  for (size_t i = 0; i < n; ++i) text += "REGION\nid:r" + std::to_string(i) + " width:40%\n\n";
  for (size_t i = 0; i < n; ++i)
    text += "00:00.000 --> 00:01.000 region:r" + std::to_string((i * 7919) % n) + "\ncue\n\n";
  return text;
}

void BM_VttRegions(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const std::string text = regions_and_cues(n);
  auto file = media::vtt::parse(text);
  bench::check(file && file->regions.size() == n && file->cues.size() == n, "every region and cue read");
  bench::check(file->cues.back().region == (n - 1) * 7919 % n, "the last cue names its region");
  for (auto _ : state) benchmark::DoNotOptimize(media::vtt::parse(text));
  state.SetItemsProcessed(int64_t(state.iterations() * n));
}
BENCHMARK(BM_VttRegions)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
