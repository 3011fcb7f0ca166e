// Markup and selector work from script against the same work done natively:
// innerHTML of a large fragment against parsing it, and querySelectorAll over
// a large page against matching the selector on every element.
#include <benchmark/benchmark.h>

#include "check.h"
#include "css/selector.h"
#include "js/fake_host.h"

namespace {

// A page shaped like a documentation page: sections of headings, paragraphs
// with links and emphasis, lists and code blocks (argument: sections).
std::string page_markup(int sections) {
  std::string html = "<!doctype html><html><head><title>t</title></head><body><nav><ul>";
  for (int i = 0; i < 20; ++i) html += "<li><a href='#s" + std::to_string(i) + "'>link</a></li>";
  html += "</ul></nav><main>";
  for (int i = 0; i < sections; ++i) {
    std::string n = std::to_string(i);
    html += "<section id=s" + n + " class='doc part'><h2>Heading " + n + "</h2><p>Text with <a href='x" + n +
            "' class=ref>a link</a> and <em>emphasis</em>.</p><ul class=list><li>one</li><li class=odd>two</li>"
            "<li>three</li></ul><pre class=code><code>let x = " + n + ";</code></pre></section>";
  }
  return html + "</main></body></html>";
}

std::string fragment_markup(int sections) {
  std::string page = page_markup(sections);
  size_t start = page.find("<main>") + 6;
  return page.substr(start, page.find("</main>") - start);
}

constexpr const char* kSelector = "main section.doc > ul.list li:nth-child(2n), a.ref[href]";

void BM_InnerHtmlFromScript(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  js_test::Page page;
  page.run("var markup = " + std::string("`") + fragment_markup(sections) + "`; var box = document.createElement('div');");
  for (auto _ : state) {
    bench::check(page.eval("box.innerHTML = markup; box.children.length") == std::to_string(sections),
                 "every section was parsed");
  }
  state.SetItemsProcessed(state.iterations() * sections);
}
BENCHMARK(BM_InnerHtmlFromScript)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FragmentParseNative(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  std::string markup = fragment_markup(sections);
  for (auto _ : state) {
    dom::Document frag = html::parse_fragment("div", markup);
    int n = 0;
    for (auto c = frag.node(0).first_child; c; c = frag.node(*c).next_sibling) n += frag.node(*c).data.is_element();
    bench::check(n == sections, "every section was parsed");
  }
  state.SetItemsProcessed(state.iterations() * sections);
}
BENCHMARK(BM_FragmentParseNative)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Each run changes the tree first, so the sibling tables are rebuilt as they
// would be between a page's changes and its next query.
void BM_QuerySelectorAllFromScript(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  js_test::Page page(page_markup(sections));
  const std::string expected = std::to_string(2 * sections);
  for (auto _ : state) {
    bench::check(page.eval(std::string("document.body.append(document.createElement('i'));"
                                       "document.querySelectorAll('") + kSelector + "').length") == expected,
                 "every match was found");
  }
  state.SetItemsProcessed(state.iterations() * sections);
}
BENCHMARK(BM_QuerySelectorAllFromScript)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SelectorMatchNative(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  dom::Document doc = html::parse_document(page_markup(sections));
  auto list = css::parse_selector_text(kSelector);
  for (auto _ : state) {
    css::MatchContext ctx = css::MatchContext::build(doc);
    size_t n = 0;
    for (auto id = doc.node(0).first_child; id; id = doc.next_in_tree_order(*id, 0)) {
      if (doc.node(*id).data.is_element() && css::list_matches(*list, *id, ctx)) ++n;
    }
    bench::check(n == static_cast<size_t>(2 * sections), "every match was found");
  }
  state.SetItemsProcessed(state.iterations() * sections);
}
BENCHMARK(BM_SelectorMatchNative)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
