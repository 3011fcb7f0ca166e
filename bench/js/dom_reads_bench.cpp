// DOM reads from script at 1,000, 10,000 and 100,000 nodes: the cost per node
// should stay flat as the document grows (linear or better in total).
// Items per second are nodes per second, so a flat figure across the three
// sizes is linear growth.
#include <benchmark/benchmark.h>

#include "check.h"
#include "js/fake_host.h"

namespace {

std::string paragraphs(int n) {
  std::string html = "<!doctype html><html><head></head><body>";
  for (int i = 0; i < n; ++i) html += "<p class=row>p</p>";
  return html + "</body></html>";
}

// getElementsByTagName('p').length over a page of paragraphs, read fresh
// after a change of the tree each time.
void BM_TagCollectionLength(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  js_test::Page page(paragraphs(n));
  page.run("var extra = document.createElement('div');");
  for (auto _ : state) {
    bench::check(page.eval("document.body.appendChild(extra); document.getElementsByTagName('p').length") ==
                     std::to_string(n),
                 "every paragraph was counted");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TagCollectionLength)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every item of a class collection read by index.
void BM_ClassCollectionWalk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  js_test::Page page(paragraphs(n));
  const std::string script =
      "var c = document.getElementsByClassName('row'), k = 0;"
      "for (var i = 0; i < c.length; i++) if (c[i].tagName === 'P') k++; k";
  for (auto _ : state) bench::check(page.eval(script) == std::to_string(n), "every paragraph was read");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ClassCollectionWalk)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The common loop that appends until childNodes.length reaches n.
void BM_AppendUntilChildCount(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  js_test::Page page;
  const std::string script = "var box = document.createElement('div'); document.body.appendChild(box);"
                             "while (box.childNodes.length < " + std::to_string(n) +
                             ") box.appendChild(document.createElement('span'));"
                             "var r = box.children.length; box.remove(); r";
  for (auto _ : state) bench::check(page.eval(script) == std::to_string(n), "the box holds n children");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendUntilChildCount)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// getElementById over n elements sharing one id, removing the first found
// each time until none is left: each lookup should cost about the same
// however many elements share the id. `ahead` is the seeded markup put
// before the k-th of n elements (k = -1: before them all) and `rand` draws.
void remove_first_of_one_id(benchmark::State& state, const std::string& ahead) {
  const int n = static_cast<int>(state.range(0));
  js_test::Page page;
  page.run("var seed = 5, rand = k => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % k; };"
           "function shape(n) { let html = '';"
           "  for (let k = -1; k < n; k++) html += " + ahead + ";"
           "  for (let i = 0; i < n; i++) html += rand(4) ? '<p id=x></p>' : '<section><b id=x></b></section>';"
           "  document.body.innerHTML = html; }");
  const std::string script = "shape(" + std::to_string(n) +
                             "); var gone = 0, e; while ((e = document.getElementById('x'))) { e.remove(); gone++; } gone";
  for (auto _ : state) bench::check(page.eval(script) == std::to_string(n), "every element was found once");
  state.SetItemsProcessed(state.iterations() * n);
}

// A drawn number of (up to a thousand) other nodes ahead of them, some of
// the elements nested in sections.
void BM_RemoveFirstOfOneId(benchmark::State& state) {
  remove_first_of_one_id(state, "(k < 0 ? '<i></i>'.repeat(rand(1000)) : '')");
}
BENCHMARK(BM_RemoveFirstOfOneId)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Behind as many other nodes as there are elements with the id (a drawn
// share of them nested in sections): the lists give up on so many
// elements, and a walk would pass every other node on each lookup.
void BM_RemoveFirstOfOneIdBehindOthers(benchmark::State& state) {
  remove_first_of_one_id(state, "(k < 0 ? '' : rand(4) ? '<i></i>' : '<section><u></u></section>')");
}
BENCHMARK(BM_RemoveFirstOfOneIdBehindOthers)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// closest() and matches() on one element after a change of the tree, on a
// page that has made and dropped n nodes (removed nodes stay in the arena
// until they are released).
void BM_ClosestAfterChurn(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  js_test::Page page("<!doctype html><html><head></head><body><ul class=menu><li><a id=a>x</a></li></ul></body></html>");
  page.run("var junk = document.createElement('div'); document.body.appendChild(junk);"
           "junk.innerHTML = '<i></i>'.repeat(" + std::to_string(n) + "); junk.innerHTML = '';"
           "var a = document.getElementById('a'), spare = document.createElement('b');");
  const std::string script =
      "var hits = 0; for (var i = 0; i < 100; i++) {"
      " document.body.appendChild(spare);"
      " if (a.closest('ul.menu > li') && a.matches('li:first-child > a')) hits++; } hits";
  for (auto _ : state) bench::check(page.eval(script) == "100", "every lookup found the item");
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ClosestAfterChurn)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
