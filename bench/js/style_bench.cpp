// Styles and rendered text read from script (getComputedStyle, innerText over
// a styled page) against the same values made natively from the computed
// styles and the document.
#include <benchmark/benchmark.h>

#include "check.h"
#include "js/natives_dom.h"
#include "js/styled_host.h"

namespace {

// Rows are direct children of body, so a script can walk them with body.children. Row 1, 3, 5 and
// so on match :nth-child(odd) and get a 10% left margin, so neighbouring rows differ in style. The
// runs of several spaces give innerText something to collapse.
std::string page_markup(int rows) {
  std::string html = "<!doctype html><html><head><style>.row { padding: 2px 4px; color: rgb(1, 2, 3) }"
                     " .row:nth-child(odd) { margin-left: 10% }</style></head><body>";
  for (int i = 0; i < rows; ++i) {
    html += "<p class=row>row <b>" + std::to_string(i) + "</b>   with   some    text</p>";
  }
  return html + "</body></html>";
}

// Members are destroyed in reverse order, so the engine goes first, then the host and the document
// it was created with.
struct StyledPage {
  base::RcCell<dom::Document> document;
  std::shared_ptr<js_test::StyledHost> host;
  std::unique_ptr<js::ScriptEngine> engine;

  explicit StyledPage(const std::string& html) {
    document = base::make_rc<base::Cell<dom::Document>>(html::parse_document(html));
    host = std::make_shared<js_test::StyledHost>(document);
    auto e = js::ScriptEngine::create(document, *net::Url::parse("https://example.test/"), host, std::nullopt, {});
    bench::check(e.has_value(), "the realm was made");
    engine = std::move(*e);
    host->computed_style(0);  // style once, outside the timing
  }
  // A failed evaluation becomes "error", which equals none of the expected counts, so the caller's
  // check fails instead of timing a broken script.
  std::string eval(std::string_view code) { return engine->eval(code).value_or("error"); }
};

// Walks the tree in document order from the root's first child and keeps only p elements, so the b
// inside each row is passed over and the result has one id per row.
std::vector<dom::NodeId> rows_of(const dom::Document& doc) {
  std::vector<dom::NodeId> out;
  for (auto id = doc.node(0).first_child; id; id = doc.next_in_tree_order(*id, 0)) {
    if (doc.node(*id).data.is_element_named("p")) out.push_back(*id);
  }
  return out;
}

// Four computed values of every row through getComputedStyle (argument: rows).
void BM_ComputedStyleFromScript(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  StyledPage page(page_markup(rows));
  // The && chain stops at the first mismatch, so four values per row are read only when all match,
  // which the check on n confirms. marginLeft is tested only for being non-empty because it
  // differs between odd and even rows. The closing n is the value eval returns.
  const std::string script =
      "var n = 0; for (const p of document.body.children) { const s = getComputedStyle(p);"
      " if (s.color === 'rgb(1, 2, 3)' && s.paddingLeft === '4px' && s.display === 'block' && s.marginLeft) n++; } n";
  for (auto _ : state) bench::check(page.eval(script) == std::to_string(rows), "every row read its styles");
  state.SetItemsProcessed(state.iterations() * rows * 4);
}
BENCHMARK(BM_ComputedStyleFromScript)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same four values serialized straight from the computed styles.
void BM_ComputedStyleNative(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  StyledPage page(page_markup(rows));
  // The ids are collected once, before the timed loop, so the tree walk is not measured.
  std::vector<dom::NodeId> ids = rows_of(*page.document->borrow());
  for (auto _ : state) {
    int n = 0;
    for (dom::NodeId id : ids) {
      css::SharedStyle s = page.host->computed_style(id);
      auto color = js::serialize_computed_value(*s, std::nullopt, "color");
      auto padding = js::serialize_computed_value(*s, std::nullopt, "padding-left");
      auto display = js::serialize_computed_value(*s, std::nullopt, "display");
      auto margin = js::serialize_computed_value(*s, std::nullopt, "margin-left");
      // The margin need only be present, as in the script's test, since no single string fits both
      // odd and even rows.
      if (color == "rgb(1, 2, 3)" && padding == "4px" && display == "block" && margin) ++n;
    }
    bench::check(n == rows, "every row read its styles");
  }
  state.SetItemsProcessed(state.iterations() * rows * 4);
}
BENCHMARK(BM_ComputedStyleNative)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The body's rendered text from script (argument: rows).
void BM_InnerTextFromScript(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  StyledPage page(page_markup(rows));
  // With 3 rows the text is a, blank, b, blank, c: splitting at newlines gives 5 pieces, 3 * 2 -
  // 1.
  std::string want = std::to_string(rows * 2 - 1);  // rows, separated by blank lines
  for (auto _ : state) {
    bench::check(page.eval("document.body.innerText.split('\\n').length") == want, "one line per row");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_InnerTextFromScript)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The body's text content, the native walk without styles or collapsing.
void BM_TextContentNative(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  StyledPage page(page_markup(rows));
  // Dereferencing needs a body element, which page_markup writes.
  dom::NodeId body = *page.document->borrow()->body();
  for (auto _ : state) {
    std::string text = page.document->borrow()->text_content(body);
    bench::check(!text.empty(), "the body has text");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_TextContentNative)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
