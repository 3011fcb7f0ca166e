#include <benchmark/benchmark.h>

#include "check.h"
#include "js/fake_host.h"

namespace js {
std::string_view builtin_source(std::string_view file);
}

namespace {

const std::string kBuild =
    "const b = document.body;"
    "for (let i = 0; i < 10000; i++) { const d = document.createElement('div'); d.className = 'row';"
    " d.textContent = 'row ' + i; b.appendChild(d); }";

std::string static_markup() {
  std::string html = "<!doctype html><html><head></head><body>";
  for (int i = 0; i < 10000; ++i) html += "<div class=row>row " + std::to_string(i) + "</div>";
  return html + "</body></html>";
}

size_t count_divs(const dom::Document& doc) {
  size_t n = 0;
  for (auto id = doc.node(0).first_child; id; id = doc.next_in_tree_order(*id, 0)) {
    if (doc.node(*id).data.is_element_named("div")) ++n;
  }
  return n;
}

// The first realm of the process compiles every built-in module; registered
// first, so it runs first.
void BM_RealmFirstInProcess(benchmark::State& state) {
  for (auto _ : state) {
    js_test::Page page;
    benchmark::DoNotOptimize(page.engine.get());
  }
}
BENCHMARK(BM_RealmFirstInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RealmFromBytecode(benchmark::State& state) {
  for (auto _ : state) {
    js_test::Page page;
    benchmark::DoNotOptimize(page.engine.get());
  }
}
BENCHMARK(BM_RealmFromBytecode)->Unit(benchmark::kMillisecond);

void BM_CompilePrelude(benchmark::State& state) {
  std::string source(js::builtin_source("prelude.js"));
  bench::check(!source.empty(), "the prelude is built in");
  JSRuntime* rt = JS_NewRuntime();
  for (auto _ : state) {
    JSContext* ctx = JS_NewContext(rt);
    JSValue m = JS_Eval(ctx, source.c_str(), source.size(), "larkspan:prelude.js",
                        JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
    bench::check(!JS_IsException(m), "the prelude compiles");
    JS_FreeValue(ctx, m);
    JS_FreeContext(ctx);
  }
  JS_FreeRuntime(rt);
}
BENCHMARK(BM_CompilePrelude)->Unit(benchmark::kMillisecond);

void BM_PageBuiltByScript(benchmark::State& state) {
  for (auto _ : state) {
    js_test::Page page;
    page.run(kBuild);
    bench::check(count_divs(*page.document->borrow()) == 10000, "the script made 10,000 divs");
  }
}
BENCHMARK(BM_PageBuiltByScript)->Unit(benchmark::kMillisecond);

void BM_SameMarkupParsed(benchmark::State& state) {
  std::string html = static_markup();
  for (auto _ : state) {
    dom::Document doc = html::parse_document(html);
    bench::check(count_divs(doc) == 10000, "the parser made 10,000 divs");
  }
}
BENCHMARK(BM_SameMarkupParsed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
