// Styles a long real page (the Python manual's os module page, as Debian's
// python3.11-doc installs it) with its own style sheets: elements per second
// with a fresh style set (sheets indexed each time) and with the caches warm;
// a seeded page heavy in box styles; and the rule index of sheets naming
// many cascade layers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "check.h"
#include "css/cascade.h"
#include "css/parser.h"
#include "css/ua.h"
#include "dom/dom.h"
#include "html/html.h"

namespace {

const char* kDocDir = "/usr/share/doc/python3.11/html/";

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Page {
  dom::Document doc;
  std::vector<std::shared_ptr<const css::Stylesheet>> sheets;
  size_t elements = 0;
  bool ok = false;
};

const Page& page() {
  static Page p = [] {
    Page page;
    std::string html = read(std::string(kDocDir) + "library/os.html");
    if (html.empty()) return page;
    page.doc = html::parse_document(html);
    css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
    // pydoctheme.css imports classic.css, which imports basic.css: list them in that order.
    for (const char* name : {"basic.css", "classic.css", "pydoctheme.css", "pygments.css"}) {
      page.sheets.push_back(
          std::make_shared<const css::Stylesheet>(css::parse_stylesheet(read(std::string(kDocDir) + "_static/" + name), keep)));
    }
    for (const auto& n : page.doc.nodes) page.elements += n.data.is_element();
    page.ok = true;
    return page;
  }();
  return p;
}

void fill(css::StyleSet& set, const Page& p) {
  set.ua_sheet = css::ua_stylesheet();
  set.author_sheets = p.sheets;
}

// Display and font size of every styled element, to compare two stylings.
std::vector<std::pair<uint8_t, float>> summary(const Page& p, const css::DocumentStyles& out) {
  std::vector<std::pair<uint8_t, float>> s;
  for (dom::NodeId n = 0; n < p.doc.nodes.size() && n < out.styles.size(); ++n) {
    if (p.doc.nodes[n].data.is_element() && out.styles[n])
      s.emplace_back(out.styles[n]->display, out.styles[n]->font_size);
  }
  return s;
}

// Styles the page cold and warm once: most elements get a style, the same
// both ways, and the sheets' rules reached (not every element at the same
// font size).
void check_styles(const Page& p, css::StyleSet& warm_set, css::UrlResolver& keep, const css::MediaEnv& env) {
  css::DocumentStyles cold, warm;
  css::StyleSet set;
  fill(set, p);
  css::style_document(cold, set, p.doc, env, keep);
  css::style_document(warm, warm_set, p.doc, env, keep);
  auto a = summary(p, cold);
  bench::check(a.size() > p.elements / 2, "the page's elements have styles");
  bench::check(a == summary(p, warm), "warm caches give the styles a fresh style set gives");
  bench::check(std::any_of(a.begin(), a.end(), [&](const auto& e) { return e.second != a[0].second; }),
               "the page's sheets change font sizes");
}

void run(benchmark::State& state, bool warm) {
  const Page& p = page();
  if (!p.ok) {
    state.SkipWithError("python3.11-doc is not installed");
    return;
  }
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::MediaEnv env{1280, 800, 1, 0, false};
  css::StyleSet warm_set;
  fill(warm_set, p);
  check_styles(p, warm_set, keep, env);
  uint32_t matched = 0;
  for (auto _ : state) {
    css::DocumentStyles out;
    if (warm) {
      css::style_document(out, warm_set, p.doc, env, keep);
    } else {
      css::StyleSet set;
      fill(set, p);
      css::style_document(out, set, p.doc, env, keep);
    }
    benchmark::DoNotOptimize(out.styles.data());
    matched = out.matched;
  }
  state.counters["elements/s"] = benchmark::Counter(double(p.elements) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.counters["elements"] = double(p.elements);
  state.counters["matched"] = double(matched);  // the elements whose rules were matched, not proven alike
}

void BM_StyleCold(benchmark::State& state) { run(state, false); }
void BM_StyleWarm(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_StyleCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleWarm)->Unit(benchmark::kMillisecond);

// A seeded left-to-right page heavy in box styles: nested blocks, lists and
// spans with seeded classes, and a sheet of rules that set margins,
// paddings, borders, corners and insets, mostly by physical side, some by
// logical side, among colours and fonts; styled warm (the sheets indexed
// once), so that the time is the per-element cascade and application.
struct SeededPage {
  dom::Document doc;
  std::shared_ptr<const css::Stylesheet> sheet;
  size_t elements = 0;
};

const SeededPage& seeded_page() {
  static SeededPage p = [] {
    SeededPage page;
    std::mt19937 rng(4242);
    auto below = [&](int n) { return int(rng() % uint32_t(n)); };
    static constexpr const char* kSided[] = {"margin", "padding", "border-width", "inset"};
    static constexpr const char* kSides[] = {"-top", "-right", "-bottom", "-left", "-inline-start", "-inline-end",
                                             "-block-start", "-block-end", ""};
    std::string sheet;
    for (int r = 0; r < 300; ++r) {
      sheet += ".c" + std::to_string(r % 60) + (r >= 60 ? " ." + std::string(1, char('a' + below(8))) : "") + " {";
      for (int d = 0, n = 3 + below(8); d < n; ++d) {
        switch (below(6)) {
          case 0: sheet += " color: #" + std::to_string(100 + below(800)) + ";"; break;
          case 1: sheet += " font-size: " + std::to_string(10 + below(12)) + "px;"; break;
          case 2: sheet += " border-style: solid;"; break;
          default: {
            std::string family = kSided[below(4)];
            // Logical sides come about one time in five, as on real pages.
            std::string side = kSides[below(5) == 0 ? 4 + below(5) : below(4)];
            if (family == "border-width") family = "border" + side + "-width", side = "";
            if (family == "inset" && side.empty()) family = "inset";
            else if (family == "inset") family = side.substr(1), side = "";
            sheet += " " + family + side + ": " + std::to_string(below(20)) + "px;";
          }
        }
      }
      sheet += " }\n";
    }
    std::string html = "<!doctype html><body>";
    for (int block = 0; block < 400; ++block) {
      auto cls = [&] { return "c" + std::to_string(below(60)) + " " + std::string(1, char('a' + below(8))); };
      html += "<div class='" + cls() + "'><p class='" + cls() + "'>text <span class='" + cls() + "'>span</span></p>";
      html += "<ul class='" + cls() + "'><li class='" + cls() + "'>one</li><li>two <b>b</b></li></ul></div>";
    }
    page.doc = html::parse_document(html);
    css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
    page.sheet = std::make_shared<const css::Stylesheet>(css::parse_stylesheet(sheet, keep));
    for (const auto& n : page.doc.nodes) page.elements += n.data.is_element();
    return page;
  }();
  return p;
}

void BM_StyleSeededBoxes(benchmark::State& state) {
  const SeededPage& p = seeded_page();
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::MediaEnv env{1280, 800, 1, 0, false};
  css::StyleSet set;
  set.ua_sheet = css::ua_stylesheet();
  set.author_sheets = {p.sheet};
  {
    css::DocumentStyles out;
    css::style_document(out, set, p.doc, env, keep);
    size_t padded = 0;
    for (const auto& s : out.styles) padded += s && (s->padding[1].a != 0 || s->padding[3].a != 0);
    bench::check(padded > p.elements / 4, "the sheet's rules pad many elements");
  }
  for (auto _ : state) {
    css::DocumentStyles out;
    css::style_document(out, set, p.doc, env, keep);
    benchmark::DoNotOptimize(out.styles.data());
  }
  state.counters["elements/s"] = benchmark::Counter(double(p.elements) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StyleSeededBoxes)->Unit(benchmark::kMillisecond);

// Rule indexes of sheets naming many cascade layers: one statement of that
// many sibling names in a seeded order, or dotted names that many segments
// deep, each named twice. The time per layer must stay flat as the count
// grows.
void BM_IndexManyLayers(benchmark::State& state) {
  const bool deep = state.range(0) == 1;
  const int count = int(state.range(1));
  std::vector<int> order(size_t(count), 0);
  for (int i = 0; i < count; ++i) order[size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  std::string names;
  if (deep) {
    for (int i = 0; i < count; ++i) names += (i ? "." : "") + std::string(1, char('a' + order[size_t(i)] % 26));
    names += ", " + names;
  } else {
    for (int n : order) names += (names.empty() ? "l" : ", l") + std::to_string(n);
  }
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::Stylesheet sheet = css::parse_stylesheet("@layer " + names + "; @layer l0 { p { color: red } }", keep);
  css::IndexSheet sheets[] = {{1, &sheet.rules}};
  for (auto _ : state) {
    css::StyleIndex index = css::StyleIndex::build(sheets, css::MediaEnv{800, 600, 1, 0, false}, false);
    bench::check(index.layered && index.rules.size() == 1, "the layered rule is indexed");
  }
  state.SetLabel(deep ? "dotted" : "siblings");
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_IndexManyLayers)->ArgsProduct({{0, 1}, {2'000, 8'000}})->Unit(benchmark::kMillisecond);

}  // namespace
