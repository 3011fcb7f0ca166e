// Event dispatch and activation from script: click() on checkboxes (toggle,
// click, input and change with a listener on the document), and plain
// dispatchEvent through a tree with capture and bubble listeners, the event
// constructors alone, dispatch through a tree ten elements deep, and single
// operations of a to-do list page one at a time.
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

// One operation of a to-do list page, 1,000 times per evaluation after the
// same number as a warm-up, so that instruction counts of the evaluation
// (callgrind, inclusive cost of js::ScriptEngine::eval) divide into a cost
// per operation: click() on a checkbox with delegated click and change
// listeners, click() on a button without a form owner with a delegated
// click listener, dispatchEvent of a new event with one listener on the
// target, and a new PointerEvent.
struct EventOp {
  const char* name;
  const char* op;
};
const EventOp kEventOps[] = {
    {"checkbox click()", "boxes[i % 100].click()"},
    {"destroy click()", "buttons[i % 100].click()"},
    {"dispatchEvent, 1 listener", "t.dispatchEvent(new Event('x'))"},
    {"new PointerEvent", "new PointerEvent('pointermove', { bubbles: true, clientX: i, pointerId: 2 })"},
};
void BM_EventOps(benchmark::State& state) {
  std::string html = "<!doctype html><html><head></head><body><ul id=list>";
  for (int i = 0; i < 100; ++i) {
    html += "<li><div><input type=checkbox><label>item</label><button class=destroy>x</button></div></li>";
  }
  js_test::Page page(html + "</ul><p id=t></p></body></html>");
  const EventOp& op = kEventOps[state.range(0)];
  const std::string loop = std::string("n = 0; for (var i = 0; i < 1000; i++) ") + op.op + "; '' + n";
  page.run("var list = document.getElementById('list'), t = document.getElementById('t'), n = 0;"
           "var boxes = list.querySelectorAll('input'), buttons = list.querySelectorAll('button');"
           "list.addEventListener('change', function () { n++; });"
           "list.addEventListener('click', function (e) { if (e.target.classList.contains('destroy')) n++; });"
           "t.addEventListener('x', function () { n++; });" +
           loop);
  const std::string want = state.range(0) == 3 ? "0" : "1000";
  for (auto _ : state) bench::check(page.eval(loop) == want, "every operation reached its listener");
  state.SetLabel(op.name);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EventOps)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
