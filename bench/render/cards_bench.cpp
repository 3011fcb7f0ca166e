// A class change on one card of a 3,000-card page, then the geometry read a
// script's offsetWidth makes (the rendering update and the card's rectangle).
// The change is noted in the document's change log as the script natives
// note it; the classes recolour the card (patched into the boxes), pad it (a
// new box tree and a layout), or the change goes unlogged (a full restyle and
// layout, what every change cost before the log).
#include <benchmark/benchmark.h>

#include <string>

#include "check.h"
#include "html/html.h"
#include "page/render/render.h"
#include "text/context.h"

namespace {

constexpr int kCards = 3000;

std::string page() {
  std::string html =
      "<!doctype html><style>body{font:14px sans-serif;margin:0} .grid{padding:8px}"
      " .card{border:1px solid rgb(204,204,204);margin:4px;padding:6px;background-color:white}"
      " .card.selected{background-color:rgb(238,238,255);border-color:rgb(136,136,255)}"
      " .card.roomy{padding:12px} .title{font-size:16px;margin:0 0 4px} .body{margin:0;color:rgb(51,51,51)}"
      " .tag{display:inline-block;padding:0 4px;background-color:rgb(238,238,238)}</style><div class=grid>";
  for (int i = 0; i < kCards; ++i) {
    std::string n = std::to_string(i);
    html += "<div class=card><h2 class=title>Card " + n + "</h2><p class=body>Some text for card number " + n +
            " with a few words.</p><span class=tag>t" + std::to_string(i % 7) + "</span></div>";
  }
  return html + "</div>";
}

struct Fixture {
  std::unique_ptr<text::TextContext> text;
  base::RcCell<render::RenderState> state;
  render::SharedDocument doc;
  std::vector<dom::NodeId> cards;
  uint64_t counter = 0;
  std::string error;

  Fixture() {
    auto cx = text::TextContext::create();
    if (!cx) {
      error = "no installed fonts";
      return;
    }
    text = std::move(*cx);
    doc = base::make_rc<base::Cell<dom::Document>>(html::parse_document(page()));
    {
      auto d = doc->borrow();
      for (dom::NodeId id = 0; id < d->nodes.size(); ++id) {
        const dom::ElementData* e = d->element(id);
        if (e && e->get_attribute("class") == "card") cards.push_back(id);
      }
    }
    state = base::make_rc<base::Cell<render::RenderState>>(doc, *net::Url::parse("http://bench.test/"),
                                                           render::SheetCache{}, std::vector<render::SheetHandle>{},
                                                           "cards");
    state->borrow_mut()->snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
    render::update_rendering(*state->borrow_mut(), *text, 1280, 800, std::nullopt);
  }

  // Toggles `cls` on card `i` as element.classList.toggle does, then reads
  // the card's width the way offsetWidth does.
  float change(size_t i, const std::string& cls, bool logged) {
    dom::NodeId card = cards[i % cards.size()];
    {
      auto d = doc->borrow_mut();
      dom::ElementData& e = *d->element(card);
      std::string now(e.get_attribute("class").value_or(""));
      e.set_attribute("class", now == "card" ? "card " + cls : "card");
      d->changes.note(dom::ChangeLog::Kind::Attribute, card, "class");
      if (logged) ++d->changes.described;
    }
    {
      auto s = state->borrow_mut();
      render::note_script_mutations(*s, ++counter);
      render::update_rendering(*s, *text, 1280, 800, counter);
    }
    return width_of(card);
  }

  // The element's width as the page's host reads it: from the rectangles
  // the last layout left due, collecting them only when one element's box
  // does not tell.
  float width_of(dom::NodeId card) {
    auto s = state->borrow();
    if (s->snapshot->borrow()->element_rects.due) {
      if (auto r = render::due_element_rect(*s, card)) return r->width;
      render::collect_due_rects(*s);
    }
    std::optional<render::ElementRect> r = s->snapshot->borrow()->element_rects.find(card);
    return r ? r->width : -1;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void run(benchmark::State& st, const char* cls, bool logged) {
  Fixture& f = fixture();
  if (!f.error.empty()) {
    st.SkipWithError(f.error.c_str());
    return;
  }
  bench::check(f.cards.size() == kCards, "the page has its cards");
  size_t i = 0;
  for (auto _ : st) {
    float width = f.change(i * 37, cls, logged);
    ++i;
    benchmark::DoNotOptimize(width);
    bench::check(width > 0, "the changed card has a width");
  }
  // Leave every card as it was for the next benchmark.
  for (size_t j = 0; j < i; ++j) {
    dom::NodeId card = f.cards[(j * 37) % f.cards.size()];
    auto d = f.doc->borrow_mut();
    if (d->element(card)->get_attribute("class") != "card") d->element(card)->set_attribute("class", "card");
  }
  f.state->borrow_mut()->style_dirty = true;
  render::update_rendering(*f.state->borrow_mut(), *f.text, 1280, 800, f.counter);
  st.counters["cards"] = double(f.cards.size());
}

void BM_CardRecoloured(benchmark::State& st) { run(st, "selected", true); }
void BM_CardPadded(benchmark::State& st) { run(st, "roomy", true); }
void BM_CardRecolouredUnlogged(benchmark::State& st) { run(st, "selected", false); }

BENCHMARK(BM_CardRecoloured)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardPadded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardRecolouredUnlogged)->Unit(benchmark::kMillisecond);

}  // namespace
