// Event dispatch and activation from script: click() on checkboxes (toggle,
// click, input and change with a listener on the document), and plain
// dispatchEvent through a tree with capture and bubble listeners.
#include <benchmark/benchmark.h>

#include "check.h"
#include "js/fake_host.h"

namespace {

std::string checkbox_page(int n) {
  std::string html = "<!doctype html><html><head></head><body><form>";
  for (int i = 0; i < n; ++i) html += "<label><input type=checkbox> item</label>";
  return html + "</form></body></html>";
}

// click() on each of 100 checkboxes, with click and change listeners on the
// document counting what reaches it.
void BM_ClickCheckboxes(benchmark::State& state) {
  js_test::Page page(checkbox_page(100));
  page.run("var boxes = document.querySelectorAll('input'), clicks = 0, changes = 0;"
           "document.addEventListener('click', function () { clicks++; });"
           "document.addEventListener('change', function () { changes++; });");
  const std::string script =
      "clicks = changes = 0; for (var i = 0; i < boxes.length; i++) boxes[i].click();"
      "clicks + ',' + changes";
  for (auto _ : state) bench::check(page.eval(script) == "100,100", "every click toggled a box");
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ClickCheckboxes)->Unit(benchmark::kMicrosecond);

// 100,000 bubbling events dispatched at an element four levels deep, with a
// capture listener on the body and a bubble listener on the target's parent.
void BM_DispatchEvents(benchmark::State& state) {
  js_test::Page page("<!doctype html><html><head></head><body><div><p><span id=t>x</span></p></div></body></html>");
  page.run("var t = document.getElementById('t'), seen = 0;"
           "document.body.addEventListener('ping', function () { seen++; }, true);"
           "t.parentNode.addEventListener('ping', function (e) { if (e.target === t) seen++; });");
  const std::string script =
      "seen = 0; for (var i = 0; i < 100000; i++) t.dispatchEvent(new Event('ping', { bubbles: true })); seen";
  for (auto _ : state) bench::check(page.eval(script) == "200000", "both listeners saw every event");
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DispatchEvents)->Unit(benchmark::kMillisecond);

}  // namespace
