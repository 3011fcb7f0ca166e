// Strings made from UTF-8 bytes (JS_NewStringLen, as natives hand text to
// scripts) over seeded texts of several languages and sizes: English with a
// rare mark (a "¶" or an accented name now and then), French, Russian,
// Chinese and emoji-heavy chat. The same texts are written by
// utf8_strings_page.html for the same work in another browser.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "base/utf.h"

extern "C" {
#include "quickjs.h"
}

namespace {

// Words of 2 to 9 letters from [first, first + span) between spaces and
// punctuation; one letter in `rare` (when not zero) is the character `mark`.
std::string text(size_t bytes, uint32_t first, uint32_t span, uint32_t rare, uint32_t mark) {
  std::mt19937 rng(static_cast<uint32_t>(bytes) ^ first);
  std::string s;
  while (s.size() < bytes) {
    for (uint32_t n = 2 + rng() % 8; n-- > 0;) {
      base::append_utf8(s, rare && rng() % rare == 0 ? mark : first + rng() % span);
    }
    base::append_utf8(s, rng() % 12 == 0 ? '.' : ' ');
  }
  return s;
}

void make_strings(benchmark::State& state, const std::string& bytes) {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  for (auto _ : state) {
    JSValue v = JS_NewStringLen(ctx, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(v);
    JS_FreeValue(ctx, v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}

// English with a pilcrow about once in 600 letters (a manual page), French
// (Latin-1 accents in one word of four), Russian, Chinese, and emoji with
// ASCII words around them.
void BM_EnglishRarePilcrow(benchmark::State& state) {
  make_strings(state, text(state.range(0), 'a', 26, 600, 0xb6));
}
void BM_French(benchmark::State& state) { make_strings(state, text(state.range(0), 'a', 26, 20, 0xe9)); }
void BM_Russian(benchmark::State& state) { make_strings(state, text(state.range(0), 0x430, 32, 0, 0)); }
void BM_Chinese(benchmark::State& state) { make_strings(state, text(state.range(0), 0x4e00, 3000, 0, 0)); }
void BM_Emoji(benchmark::State& state) { make_strings(state, text(state.range(0), 'a', 26, 5, 0x1f600)); }

#define SIZES Arg(256)->Arg(16 << 10)->Arg(1 << 20)
BENCHMARK(BM_EnglishRarePilcrow)->SIZES;
BENCHMARK(BM_French)->SIZES;
BENCHMARK(BM_Russian)->SIZES;
BENCHMARK(BM_Chinese)->SIZES;
BENCHMARK(BM_Emoji)->SIZES;

}  // namespace
