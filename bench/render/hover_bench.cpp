// Pointer moves over a page of about 5,000 elements with :hover rules: each
// move puts a random element (from a seeded generator) under the pointer and
// brings the rendering up to date. The rules restyle the item alone
// (`.item:hover`), open its submenu (`li:hover > ul`, a new box tree and a
// layout), or the move restyles the whole page, as every move would without
// the hover chain's change entries.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "check.h"
#include "css/pointer_state.h"
#include "html/html.h"
#include "page/render/render.h"
#include "text/context.h"

namespace {

constexpr int kItems = 500, kEntries = 8;

std::string page(const char* rule) {
  std::string html = "<!doctype html><style>body{font:14px sans-serif;margin:0} ul{margin:0;padding:0 0 0 8px}"
                     " ul ul{display:none} " + std::string(rule) + "</style><ul id=menu>";
  for (int i = 0; i < kItems; ++i) {
    html += "<li class=item><a href=#" + std::to_string(i) + ">Item " + std::to_string(i) + "</a><ul>";
    for (int k = 0; k < kEntries; ++k) html += "<li>entry</li>";
    html += "</ul></li>";
  }
  return html + "</ul>";
}

struct Fixture {
  std::unique_ptr<text::TextContext> text;
  base::RcCell<render::RenderState> state;
  render::SharedDocument doc;
  std::vector<dom::NodeId> elements;
  std::string error;

  explicit Fixture(const char* rule) {
    auto cx = text::TextContext::create();
    if (!cx) {
      error = "no installed fonts";
      return;
    }
    text = std::move(*cx);
    doc = base::make_rc<base::Cell<dom::Document>>(html::parse_document(page(rule)));
    {
      auto d = doc->borrow();
      for (dom::NodeId id = 0; id < d->nodes.size(); ++id) {
        if (d->element(id)) elements.push_back(id);
      }
    }
    state = base::make_rc<base::Cell<render::RenderState>>(doc, *net::Url::parse("http://bench.test/"),
                                                           render::SheetCache{}, std::vector<render::SheetHandle>{},
                                                           "hover");
    render::update_rendering(*state->borrow_mut(), *text, 1280, 800, std::nullopt);
  }

  void move_to(dom::NodeId element, bool whole) {
    css::set_pointer_state(*doc->borrow_mut(), css::PointerState::Hover, element);
    auto s = state->borrow_mut();
    if (whole) {
      s->style_dirty = true;
    } else {
      s->restyle_pending = true;
    }
    render::update_rendering(*s, *text, 1280, 800, std::nullopt);
  }
};

void run(benchmark::State& st, const char* rule, bool whole) {
  Fixture f(rule);
  if (!f.error.empty()) {
    st.SkipWithError(f.error.c_str());
    return;
  }
  bench::check(f.elements.size() > size_t(kItems * (kEntries + 3)), "the page has its elements");
  std::mt19937 rng(20270104);
  std::uniform_int_distribution<size_t> pick(0, f.elements.size() - 1);
  for (auto _ : st) f.move_to(f.elements[pick(rng)], whole);
  bench::check(!f.doc->borrow()->hover_chain.empty(), "something is hovered");
  st.counters["elements"] = double(f.elements.size());
}

void BM_HoverItemColour(benchmark::State& st) { run(st, ".item:hover{background:rgb(220,220,255)}", false); }
void BM_HoverOpensSubmenu(benchmark::State& st) { run(st, "li:hover > ul{display:block}", false); }
void BM_HoverRestylingAll(benchmark::State& st) { run(st, ".item:hover{background:rgb(220,220,255)}", true); }

BENCHMARK(BM_HoverItemColour)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverOpensSubmenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverRestylingAll)->Unit(benchmark::kMillisecond);

}  // namespace
