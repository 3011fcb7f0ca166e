// Reader article detection on long real pages of the Python manual (Debian's
// python3.11-doc), against parsing the same page: the search and the writer
// walk the tree a few times and should cost a fraction of the parse.
#include <benchmark/benchmark.h>

#include <string>

#include "base/file.h"
#include "check.h"
#include "html/html.h"
#include "reader/reader.h"

namespace {

const char* const kPages[] = {"library/stdtypes.html", "library/os.html", "glossary.html"};

std::string page_text(int64_t index) {
  return base::read_file(std::string("/usr/share/doc/python3.11/html/") + kPages[index]).value_or("");
}

void BM_Parse(benchmark::State& state) {
  std::string text = page_text(state.range(0));
  if (text.empty()) return state.SkipWithError("python3.11-doc is not installed");
  bench::check(html::parse_document(text).nodes.size() > 1000, "the page parses into a tree");
  for (auto _ : state) benchmark::DoNotOptimize(html::parse_document(text).nodes.size());
  state.SetLabel(kPages[state.range(0)]);
}

void BM_ExtractArticle(benchmark::State& state) {
  std::string text = page_text(state.range(0));
  if (text.empty()) return state.SkipWithError("python3.11-doc is not installed");
  dom::Document doc = html::parse_document(text);
  net::Url url = *net::Url::parse("https://docs.python.org/3.11/" + std::string(kPages[state.range(0)]));
  auto once = reader::extract_article(doc, url);
  bench::check(once && once->words > 1000 && !once->title.empty(), "an article with a title is found in the page");
  for (auto _ : state) benchmark::DoNotOptimize(reader::extract_article(doc, url));
  state.SetLabel(kPages[state.range(0)]);
}

BENCHMARK(BM_Parse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractArticle)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
