// Attribute work from script (setAttribute, getAttribute, classList, dataset
// over a page of elements) against the same attribute writes done natively.
#include <benchmark/benchmark.h>

#include "check.h"
#include "js/fake_host.h"

namespace {

std::string page_markup(int rows) {
  std::string html = "<!doctype html><html><head></head><body>";
  for (int i = 0; i < rows; ++i) html += "<div class=row>row</div>";
  return html + "</body></html>";
}

// Ids of the page's divs, in tree order.
std::vector<dom::NodeId> divs(const dom::Document& doc) {
  std::vector<dom::NodeId> out;
  for (auto id = doc.node(0).first_child; id; id = doc.next_in_tree_order(*id, 0)) {
    if (doc.node(*id).data.is_element_named("div")) out.push_back(*id);
  }
  return out;
}

// Each row gets a data attribute, a second class and a title, and is read
// back through getAttribute, classList and dataset (argument: rows).
void BM_AttributesFromScript(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string html = page_markup(rows);
  const std::string script =
      "var n = 0; for (const d of document.body.children) {"
      " d.setAttribute('data-index', n); d.classList.add('on'); d.title = 'row ' + n;"
      " if (d.getAttribute('data-index') == n && d.classList.contains('row') && d.dataset.index == n) n++; }"
      "n";
  for (auto _ : state) {
    state.PauseTiming();
    js_test::Page page(html);
    state.ResumeTiming();
    bench::check(page.eval(script) == std::to_string(rows), "every row was written and read back");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_AttributesFromScript)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same three writes and reads straight on the document.
void BM_AttributesNative(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string html = page_markup(rows);
  for (auto _ : state) {
    state.PauseTiming();
    dom::Document doc = html::parse_document(html);
    state.ResumeTiming();
    int n = 0;
    for (dom::NodeId id : divs(doc)) {
      dom::ElementData& e = *doc.element(id);
      std::string index = std::to_string(n);
      e.set_attribute("data-index", index);
      e.set_attribute("class", "row on");
      e.set_attribute("title", "row " + index);
      if (e.get_attribute("data-index") == index && e.classes.size() == 2) ++n;
    }
    bench::check(n == rows, "every row was written and read back");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_AttributesNative)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
