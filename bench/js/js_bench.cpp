#include <benchmark/benchmark.h>

#include "check.h"
#include "js/fake_host.h"

namespace {

std::string build_script(int rows) {
  return "const b = document.body;"
         "for (let i = 0; i < " + std::to_string(rows) + "; i++) { const d = document.createElement('div');"
         " d.className = 'row'; d.textContent = 'row ' + i; b.appendChild(d); }";
}

std::string static_markup(int rows) {
  std::string html = "<!doctype html><html><head></head><body>";
  for (int i = 0; i < rows; ++i) html += "<div class=row>row " + std::to_string(i) + "</div>";
  return html + "</body></html>";
}

size_t count_divs(const dom::Document& doc) {
  size_t n = 0;
  for (auto id = doc.node(0).first_child; id; id = doc.next_in_tree_order(*id, 0)) {
    if (doc.node(*id).data.is_element_named("div")) ++n;
  }
  return n;
}

// The first realm of the process reads every built-in module from the
// bytecode compiled into the program; registered first, so it runs first.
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

// A page of `rows` divs built by script through the DOM (argument: rows).
void BM_PageBuiltByScript(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string script = build_script(rows);
  for (auto _ : state) {
    js_test::Page page;
    page.run(script);
    bench::check(count_divs(*page.document->borrow()) == static_cast<size_t>(rows), "the script made every div");
  }
}
BENCHMARK(BM_PageBuiltByScript)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same page parsed from markup.
void BM_SameMarkupParsed(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string html = static_markup(rows);
  for (auto _ : state) {
    dom::Document doc = html::parse_document(html);
    bench::check(count_divs(doc) == static_cast<size_t>(rows), "the parser made every div");
  }
}
BENCHMARK(BM_SameMarkupParsed)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
