// HTML parse throughput over a folder of real pages, side by side with gumbo.
// The corpus is $LARKSPAN_HTML_CORPUS, else the Python manual that Debian's
// python3.11-doc installs.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "html/charset.h"
#include "html/html.h"

#include "check.h"

namespace {

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> out;
    const char* env = std::getenv("LARKSPAN_HTML_CORPUS");
    std::filesystem::path dir = env ? env : "/usr/share/doc/python3.11/html";
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".html")
        if (auto text = base::read_file(it->path().string())) out.push_back(std::move(*text));
    return out;
  }();
  return pages;
}

int64_t corpus_bytes() {
  int64_t n = 0;
  for (const auto& p : corpus()) n += static_cast<int64_t>(p.size());
  return n;
}

// Both parsers must build a tree of every page, with about as many elements
// (the trees may differ where gumbo's error recovery differs from ours).
size_t gumbo_elements(const GumboNode* n) {
  if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) return 0;
  size_t count = 1;
  const GumboVector& kids = n->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) count += gumbo_elements(static_cast<const GumboNode*>(kids.data[i]));
  return count;
}

void check_corpus() {
  static const bool checked = [] {
    for (const auto& page : corpus()) {
      dom::Document doc = html::parse_document(page);
      size_t ours = 0;
      for (const auto& n : doc.nodes) ours += n.data.is_element();
      GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
      bench::check(out && out->root, "gumbo could not parse a page");
      size_t theirs = gumbo_elements(out->root);
      gumbo_destroy_output(&kGumboDefaultOptions, out);
      bench::check(ours + 2 >= theirs * 99 / 100 && theirs + 2 >= ours * 99 / 100,
                   "element counts differ from gumbo's by more than 1 %: " + std::to_string(ours) + " vs " +
                       std::to_string(theirs));
    }
    return true;
  }();
  (void)checked;
}

bool have_corpus(benchmark::State& state) {
  if (!corpus().empty()) {
    check_corpus();
    return true;
  }
  state.SkipWithError("no HTML corpus: install python3.11-doc or set LARKSPAN_HTML_CORPUS");
  return false;
}

void BM_LarkspanParse(benchmark::State& state) {
  if (!have_corpus(state)) return;
  for (auto _ : state)
    for (const auto& page : corpus()) {
      dom::Document doc = html::parse_document(page);
      benchmark::DoNotOptimize(&doc.nodes[0]);
    }
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void BM_LarkspanDecodeAndParse(benchmark::State& state) {
  if (!have_corpus(state)) return;
  for (auto _ : state)
    for (const auto& page : corpus()) {
      dom::Document doc = html::parse_document(html::decode_bytes(page));
      benchmark::DoNotOptimize(&doc.nodes[0]);
    }
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void BM_GumboParse(benchmark::State& state) {
  if (!have_corpus(state)) return;
  for (auto _ : state)
    for (const auto& page : corpus()) {
      GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
      benchmark::DoNotOptimize(out->root);
      gumbo_destroy_output(&kGumboDefaultOptions, out);
    }
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

// Misnested formatting end tags, each running the adoption agency over an
// open-element stack that grows by one element per repetition: the time per
// repetition must stay flat as the count grows.
void BM_MisnestedFormatting(benchmark::State& state) {
  std::string page;
  for (int64_t i = 0; i < state.range(0); ++i) page += "<b><i>x</b>";
  for (auto _ : state) {
    dom::Document doc = html::parse_document(page);
    benchmark::DoNotOptimize(&doc.nodes[0]);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Parses the page of a hostile shape of state.range(1) repetitions.
void parse_repeatedly(benchmark::State& state, const std::string& page, const char* label) {
  state.SetLabel(label);
  for (auto _ : state) {
    dom::Document doc = html::parse_document(page);
    benchmark::DoNotOptimize(&doc.nodes[0]);
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

// Hostile pages whose tags each look down an open-element stack that grows
// by one element per repetition, for a match or a stop that lies far below:
// stray end tags of unknown names, an end tag behind a special element or a
// scope boundary, foreign end tags, new list items passing divs, insertion
// mode resets and foster-parented text. The time per repetition must stay
// flat as the count grows.
void BM_DeepStackWalks(benchmark::State& state) {
  struct Shape {
    const char* name;
    const char* before;  // once
    const char* grow;    // each repetition, before the walks
    const char* walk;    // each repetition, after all the growth
  };
  static constexpr Shape kShapes[] = {
      {"stray end tags", "", "<x></y>", ""},
      {"end tag behind a div", "<span><div>", "<x>", "</span>"},
      {"p behind applet", "<p><applet>", "<x>", "</p>"},
      {"heading behind object", "<h1><object>", "<x>", "</h2>"},
      {"foreign end tags", "<svg>", "<g></h>", ""},
      {"list items past divs", "", "<x><div>", "<li></li>"},
      {"select resets", "", "<x>", "<select></select>"},
      {"foster-parented text", "", "<x>", "<table>a<!---->"},
  };
  const Shape& shape = kShapes[state.range(0)];
  std::string page = shape.before;
  for (int64_t i = 0; i < state.range(1); ++i) page += shape.grow;
  for (int64_t i = 0; i < state.range(1); ++i) page += shape.walk;
  parse_repeatedly(state, page, shape.name);
}

// Hostile pages that keep thousands of different formatting elements in
// the list of active formatting elements (b of seeded class names, in a
// shuffled order), then repeat a tag that searches that list: equal
// elements, an a, end tags of formatting elements not listed. The time per
// repetition must stay flat as the count grows.
void BM_FormattingListWalks(benchmark::State& state) {
  struct Shape {
    const char* name;
    const char* before;  // once, before the formatting elements
    const char* walk;    // each repetition, after them
  };
  static constexpr Shape kShapes[] = {
      {"paragraphs", "", "<p>x"},
      {"equal elements", "", "<i x=1>"},
      {"links", "", "<a></a>"},
      {"stray formatting end tags", "", "</i>"},
      {"equal elements far back", "<i><i><i>", "<i></i>"},
  };
  const Shape& shape = kShapes[state.range(0)];
  std::vector<int64_t> names(static_cast<size_t>(state.range(1)));
  for (size_t i = 0; i < names.size(); ++i) names[i] = int64_t(i);
  std::shuffle(names.begin(), names.end(), std::mt19937(7));
  std::string page = shape.before;
  for (int64_t n : names) page += "<b class=c" + std::to_string(n) + ">";
  for (int64_t i = 0; i < state.range(1); ++i) page += shape.walk;
  parse_repeatedly(state, page, shape.name);
}

BENCHMARK(BM_LarkspanParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MisnestedFormatting)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepStackWalks)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 7, 1), {5'000, 20'000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormattingListWalks)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 4, 1), {5'000, 20'000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LarkspanDecodeAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParse)->Unit(benchmark::kMillisecond);

}  // namespace
