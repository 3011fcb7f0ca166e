// Style sheet parsing throughput on a large real sheet (Debian's Bootstrap 5
// CSS), the default sheet parsed from its text against the form the program
// carries, and selector matching cost on a large document.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "base/file.h"
#include "check.h"
#include "css/builtin/built_sheets.h"
#include "css/parser.h"
#include "css/ua.h"
#include "dom/dom.h"

namespace {

const char* const kBootstrap = "/usr/share/javascript/bootstrap5/css/bootstrap.css";

// Leaves URLs as they are written, so parsing is timed without any URL resolution.
std::string identity(std::string_view s) { return std::string(s); }

// Reads the file once and keeps the result, even a failed one: the message is then printed a
// single time, and each benchmark that gets the empty string skips itself.
const std::string& bootstrap_text() {
  static const std::string text = [] {
    auto r = base::read_file(kBootstrap);
    if (!r) std::fprintf(stderr, "css_bench: %s missing (apt install libjs-bootstrap5)\n", kBootstrap);
    return r ? *r : std::string();
  }();
  return text;
}

void BM_TokenizeBootstrap(benchmark::State& state) {
  const std::string& text = bootstrap_text();
  if (text.empty()) return state.SkipWithError("bootstrap.css missing");
  // Demands more than one token per 8 bytes on average, so a tokenizer that stopped early would
  // fail: 200,000 bytes must give over 25,000 tokens. This pass runs before the timing.
  bench::check(css::tokenize(text).size() > text.size() / 8, "the sheet tokenizes whole");
  for (auto _ : state) benchmark::DoNotOptimize(css::tokenize(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TokenizeBootstrap)->Unit(benchmark::kMillisecond);

void BM_ComponentValuesBootstrap(benchmark::State& state) {
  const std::string& text = bootstrap_text();
  if (text.empty()) return state.SkipWithError("bootstrap.css missing");
  bench::check(css::parse_component_values(text).size() > 1000, "the sheet parses into component values");
  for (auto _ : state) benchmark::DoNotOptimize(css::parse_component_values(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ComponentValuesBootstrap)->Unit(benchmark::kMillisecond);

void BM_ParseBootstrap(benchmark::State& state) {
  const std::string& text = bootstrap_text();
  if (text.empty()) return state.SkipWithError("bootstrap.css missing");
  size_t rules = 0;
  for (auto _ : state) {
    css::Stylesheet sheet = css::parse_stylesheet(text, identity);
    rules = sheet.rules.size();
    benchmark::DoNotOptimize(sheet);
  }
  // Checks the count left by the last iteration, which keeps the check out of the timed loop.
  // Rules nested in @media blocks are not in this number.
  bench::check(rules > 1000, "Bootstrap's thousand-odd top-level rules are all read");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["top_rules"] = double(rules);
}
BENCHMARK(BM_ParseBootstrap)->Unit(benchmark::kMillisecond);

// What each start used to pay for the default sheet, and what it pays now.
void BM_DefaultSheetFromText(benchmark::State& state) {
  size_t rules = 0;
  for (auto _ : state) {
    css::Stylesheet sheet = css::parse_stylesheet(css::ua_sheet_text(), identity);
    rules = sheet.rules.size();
    benchmark::DoNotOptimize(sheet);
  }
  // An exact count, repeated in the benchmark of the carried form. Adding or removing a rule in
  // the default sheet means changing both numbers.
  bench::check(rules == 74, "the default sheet's 74 rules are read");
}
BENCHMARK(BM_DefaultSheetFromText)->Unit(benchmark::kMicrosecond);

void BM_DefaultSheetCarried(benchmark::State& state) {
  size_t rules = 0;
  for (auto _ : state) {
    // Builds the sheet without parsing its text. Only the number of rules is compared with the
    // parsed form, not their contents.
    css::Stylesheet sheet = css::builtin::built_default_sheet();
    rules = sheet.rules.size();
    benchmark::DoNotOptimize(sheet);
  }
  bench::check(rules == 74, "the default sheet's 74 rules are made");
}
BENCHMARK(BM_DefaultSheetCarried)->Unit(benchmark::kMicrosecond);

// Every selector of every style rule in the sheet, depth first.
void collect_selectors(const css::RuleList& rules, css::SelectorList& out) {
  for (const css::CssRule& r : rules) {
    if (auto* s = std::get_if<css::StyleRule>(&r.v)) {
      // Leaves out selectors marked as never matching and those that name a pseudo-element, since
      // the benchmark matches against elements alone.
      for (const auto& sel : s->selectors)
        if (!sel->never_matches && sel->pseudo_element == css::PseudoElement::NoPseudo) out.push_back(sel);
    } else if (auto* m = std::get_if<css::MediaRule>(&r.v)) {
      // Rules inside @media are taken without testing the condition, so the selector count does
      // not depend on a screen size. Other kinds of nested rule are passed over.
      collect_selectors(m->rules, out);
    }
  }
}

// A page-like tree: sections of cards, each with a header, a list and
// buttons, using Bootstrap's class names.
dom::Document large_document(int sections) {
  dom::Document d;
  // Creates an element and attaches it at once, returning its id for use as the next parent.
  // Children therefore end up in the order of the calls.
  auto add = [&](dom::NodeId parent, const char* name, std::vector<dom::Attribute> attrs) {
    dom::NodeId id = d.create_element(name, std::move(attrs));
    d.append_child(parent, id);
    return id;
  };
  dom::NodeId html = add(0, "html", {});
  dom::NodeId body = add(html, "body", {});
  dom::NodeId main = add(body, "main", {{"class", "container"}});
  // A section adds 45 elements: its row, and 11 for each of the four columns. With html, body and
  // main, 25 sections make 1,128 elements.
  for (int s = 0; s < sections; ++s) {
    dom::NodeId row = add(main, "div", {{"class", "row g-3"}});
    for (int c = 0; c < 4; ++c) {
      dom::NodeId col = add(row, "div", {{"class", "col-md-3"}});
      dom::NodeId card = add(col, "div", {{"class", "card shadow-sm"}});
      dom::NodeId header = add(card, "div", {{"class", "card-header"}});
      add(header, "h5", {{"class", "card-title mb-0"}});
      dom::NodeId list = add(card, "ul", {{"class", "list-group list-group-flush"}});
      // Only the first item of each list is active. The expected count in the :has() benchmark
      // rests on this.
      for (int i = 0; i < 3; ++i) add(list, "li", {{"class", i == 0 ? "list-group-item active" : "list-group-item"}});
      dom::NodeId footer = add(card, "div", {{"class", "card-body d-flex"}});
      add(footer, "a", {{"class", "btn btn-primary"}, {"href", "#"}});
      add(footer, "button", {{"class", "btn btn-outline-secondary"}, {"type", "button"}, {"disabled", ""}});
    }
  }
  return d;
}

// Matching every Bootstrap selector against every element (no ancestor
// filter): the cost per element-selector pair.
void BM_MatchBootstrapSelectors(benchmark::State& state) {
  const std::string& text = bootstrap_text();
  if (text.empty()) return state.SkipWithError("bootstrap.css missing");
  css::Stylesheet sheet = css::parse_stylesheet(text, identity);
  css::SelectorList selectors;
  collect_selectors(sheet.rules, selectors);
  dom::Document doc = large_document(int(state.range(0)));
  // Built once the tree is complete and outside the loop, so its cost is not part of the matching
  // time.
  css::MatchContext ctx = css::MatchContext::build(doc);
  size_t elements = 0, matched = 0;
  for (dom::NodeId n = 0; n < doc.nodes.size(); ++n) elements += doc.nodes[n].data.is_element();
  for (auto _ : state) {
    // Reset on every pass, so the reported number is the matches of one pass and does not grow
    // with the iterations.
    matched = 0;
    for (dom::NodeId n = 0; n < doc.nodes.size(); ++n) {
      if (!doc.nodes[n].data.is_element()) continue;
      for (const auto& s : selectors) matched += s->matches(n, ctx);
    }
  }
  bench::check(matched > elements, "the selectors match the page's elements");
  // The rate counter below multiplies the pairs by the iterations and divides by the time, and
  // kInvert turns that over. With 1,128 elements and 1,000 selectors, a pass of 11.28 ms would
  // show as 10 ns per pair.
  double pairs = double(elements) * double(selectors.size());
  state.counters["pairs"] = pairs;
  state.counters["matched"] = double(matched);
  // Seconds per element-selector pair.
  state.counters["per_pair"] =
      benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MatchBootstrapSelectors)->Arg(25)->Unit(benchmark::kMillisecond);

// :has() with a descendant argument over every element: one subtree walk each.
void BM_MatchHasDescendant(benchmark::State& state) {
  dom::Document doc = large_document(int(state.range(0)));
  css::MatchContext ctx = css::MatchContext::build(doc);
  // Parsed once before the loop, so only matching is timed. The header and footer divs hold no
  // active item, which leaves 1 row, 4 columns and 4 cards per section: 225 matches for 25
  // sections.
  auto list = css::parse_selector_text("div:has(.active)");
  for (auto _ : state) {
    size_t matched = 0;
    // Every node is asked, not just the elements; the exact count below holds only if the others
    // do not match.
    for (dom::NodeId n = 0; n < doc.nodes.size(); ++n) matched += css::list_matches(*list, n, ctx);
    // Each section's row and its four columns and cards hold an active item.
    bench::check(matched == 9 * size_t(state.range(0)), "div:has(.active) matches the divs around active items");
  }
  state.counters["nodes"] = double(doc.nodes.size());
}
// Two sizes, one with four times the sections of the other, show how the time grows with the
// document.
BENCHMARK(BM_MatchHasDescendant)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
