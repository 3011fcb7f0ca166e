// One rendering update of a long real page (the Python manual's os module
// page, as Debian's python3.11-doc installs it, with its own style sheets):
// after a small change (a text edit that restyles with the sheet index kept,
// or a layout-only change) against a full one (sheets collected and indexed
// again, every style and box rebuilt, laid out). Also one animation frame: a
// tick of the document timeline with the h3 headings animated, by a
// paint-only property (opacity) or a layout one (margin-left).
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>

#include "check.h"
#include "html/html.h"
#include "page/render/render.h"
#include "text/context.h"

namespace {

const std::string kDocDir = "/usr/share/doc/python3.11/html/";

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::shared_ptr<const css::Stylesheet> sheet(const std::string& name) {
  return std::make_shared<const css::Stylesheet>(
      css::parse_stylesheet(read(kDocDir + "_static/" + name), render::url_resolver(*net::Url::parse("file://" + kDocDir + "_static/" + name))));
}

struct Fixture {
  std::unique_ptr<text::TextContext> text;
  base::RcCell<render::RenderState> state;
  dom::NodeId edited = 0;
  std::string error;

  // `extra_css`: a sheet added after the page's own.
  explicit Fixture(const std::string& extra_css = {}) {
    std::string html = read(kDocDir + "library/os.html");
    if (html.empty()) {
      error = "python3.11-doc is not installed";
      return;
    }
    auto cx = text::TextContext::create();
    if (!cx) {
      error = "no installed fonts";
      return;
    }
    text = std::move(*cx);
    render::SheetCache cache;
    // The loader keys a linked sheet by its URL and lists its imports first.
    cache["url:file://" + kDocDir + "_static/pydoctheme.css?2022.1"] = {sheet("basic.css"), sheet("classic.css"),
                                                                         sheet("pydoctheme.css")};
    cache["url:file://" + kDocDir + "_static/pygments.css"] = {sheet("pygments.css")};
    auto doc = base::make_rc<base::Cell<dom::Document>>(html::parse_document(html));
    edited = *doc->borrow()->first_element_named("h1");
    net::Url base = *net::Url::parse("file://" + kDocDir + "library/os.html");
    std::vector<render::SheetHandle> extra;
    if (!extra_css.empty()) {
      extra.push_back(std::make_shared<const css::Stylesheet>(css::parse_stylesheet(extra_css, render::url_resolver(base))));
    }
    state = base::make_rc<base::Cell<render::RenderState>>(doc, base, std::move(cache), std::move(extra), "os.html");
    render::update_rendering(*state->borrow_mut(), *text, 1280, 800, std::nullopt);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// What changed before each update: 0 nothing, 1 layout only, 2 a text edit, 3 everything.
void run(benchmark::State& st, int change) {
  Fixture& f = fixture();
  if (!f.error.empty()) {
    st.SkipWithError(f.error.c_str());
    return;
  }
  int round = 0;
  for (auto _ : st) {
    {
      auto state = f.state->borrow_mut();
      if (change == 1) state->layout_dirty = true;
      if (change >= 2) {
        auto doc = state->document->borrow_mut();
        auto text = doc->node(f.edited).first_child;
        if (text && doc->node(*text).data.text()) {
          doc->node(*text).data.text()->text = "os - Miscellaneous operating system interfaces " + std::to_string(++round % 2);
        }
        state->style_dirty = true;
      }
      if (change == 3) state->sheet_signatures.reset();
    }
    bool ran = render::update_rendering(*f.state->borrow_mut(), *f.text, 1280, 800, std::nullopt);
    bench::check(ran == (change != 0), change ? "the change is laid out" : "nothing changed, nothing is laid out");
  }
  st.counters["elements"] = double(f.state->borrow()->styles->styles.size());
}

void BM_UpdateNothingChanged(benchmark::State& st) { run(st, 0); }
void BM_UpdateLayoutOnly(benchmark::State& st) { run(st, 1); }
void BM_UpdateAfterTextEdit(benchmark::State& st) { run(st, 2); }
void BM_UpdateFull(benchmark::State& st) { run(st, 3); }

// One animation frame: the timeline moves 16 ms, then the update.
// `layout`: whether the animated property needs a layout each frame.
void run_animation(benchmark::State& st, const char* property, const char* from, const char* to, bool layout) {
  static std::map<std::string, Fixture> fixtures;
  std::string css = std::string("@keyframes a{from{") + property + ":" + from + "}to{" + property + ":" + to +
                    "}} h3{animation:a 1000ms linear infinite}";
  Fixture& f = fixtures.try_emplace(property, css).first->second;
  if (!f.error.empty()) {
    st.SkipWithError(f.error.c_str());
    return;
  }
  auto frame = [&f] {
    {
      auto state = f.state->borrow_mut();
      auto store = state->animations->borrow_mut();
      store->tick(store->time + 16);
      store->events.clear();
    }
    return render::update_rendering(*f.state->borrow_mut(), *f.text, 1280, 800, std::nullopt);
  };
  frame();  // the first tick starts the animations
  benchmark::IterationCount layouts = 0;
  for (auto _ : st) layouts += frame();
  // A frame whose margins round to the last frame's may skip its layout.
  bench::check(layout ? layouts * 2 >= st.iterations() : layouts == 0,
               layout ? "a layout animation lays out (nearly) every frame" : "a paint-only animation lays nothing out");
  bench::check(!f.state->borrow()->animated_properties.empty(), "the headings are animated");
  st.counters["animated"] = double(f.state->borrow()->animated_properties.size());
}

void BM_AnimationFramePaintOnly(benchmark::State& st) { run_animation(st, "opacity", "0.2", "1", false); }
void BM_AnimationFrameLayout(benchmark::State& st) { run_animation(st, "margin-left", "0px", "40px", true); }

BENCHMARK(BM_UpdateNothingChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateLayoutOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateAfterTextEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimationFramePaintOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationFrameLayout)->Unit(benchmark::kMillisecond);

}  // namespace
