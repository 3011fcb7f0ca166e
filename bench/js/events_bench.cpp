// Event dispatch and activation from script: click() on checkboxes (toggle,
// click, input and change with a listener on the document), and plain
// dispatchEvent through a tree with capture and bubble listeners, the event
// constructors alone, and dispatch through a tree ten elements deep.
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

// 10,000 events made by each constructor, with a dictionary of the members
// its kind adds.
const char* const kConstructions[] = {
    "new Event('ping', { bubbles: true, cancelable: true })",
    "new CustomEvent('ping', { bubbles: true, detail: i })",
    "new MouseEvent('click', { bubbles: true, clientX: i, clientY: 2, button: 0, ctrlKey: true })",
    "new KeyboardEvent('keydown', { bubbles: true, key: 'a', code: 'KeyA', shiftKey: true })",
};
void BM_ConstructEvents(benchmark::State& state) {
  js_test::Page page("<!doctype html><html><head></head><body></body></html>");
  const std::string script = std::string("var n = 0; for (var i = 0; i < 10000; i++) { var e = ") +
                             kConstructions[state.range(0)] + "; if (e.bubbles) n++; } n";
  for (auto _ : state) bench::check(page.eval(script) == "10000", "every event was made");
  state.SetLabel(kConstructions[state.range(0)]);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ConstructEvents)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// 10,000 bubbling events made and dispatched at an element ten levels deep,
// with range(0) listeners: one on the target, the others spread over its
// ancestors, half of them capturing.
void BM_DispatchDeep(benchmark::State& state) {
  std::string html = "<!doctype html><html><head></head><body>";
  for (int i = 0; i < 10; ++i) html += "<div>";
  html += "<span id=t>x</span>";
  for (int i = 0; i < 10; ++i) html += "</div>";
  js_test::Page page(html + "</body></html>");
  page.run("var t = document.getElementById('t'), seen = 0, at = t, listeners = " +
           std::to_string(state.range(0)) +
           ";"
           "t.addEventListener('ping', function () { seen++; });"
           "for (var i = 1; i < listeners; i++) { at = at.parentNode;"
           " at.addEventListener('ping', function () { seen++; }, i % 2 == 0); }");
  const std::string script =
      "seen = 0; for (var i = 0; i < 10000; i++) t.dispatchEvent(new Event('ping', { bubbles: true })); seen";
  const std::string expected = std::to_string(10000 * state.range(0));
  for (auto _ : state) bench::check(page.eval(script) == expected, "every listener saw every event");
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DispatchDeep)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
