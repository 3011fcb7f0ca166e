// Layout alone of long real pages (the Python manual's stdtypes and os module
// pages, as Debian's python3.11-doc installs them, styled with their own
// sheets once up front): cold (box tree built, then laid out) and again after
// one element's width changed (the same tree laid out anew). Also a page of
// n nested empty divs, which the parser keeps as deep as it allows with the
// rest side by side at the bottom, a word of n letters broken anywhere in a
// narrow box, a line of n padded spans, n floats with text between, n
// floats met among the words of one paragraph, the boxes of an ordered
// list of n items, n paragraphs of seeded words of four scripts in an
// installed family or in a web family split into a face per script, n
// paragraphs of Hebrew, Latin and numbers laid out again, a table of n
// rows of seeded cells, and a grid of n seeded items.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "check.h"
#include "css/cascade.h"
#include "css/ua.h"
#include "html/html.h"
#include "layout/layout.h"
#include "text/context.h"

namespace {

const std::string kDocDir = "/usr/share/doc/python3.11/html/";
constexpr float kWidth = 1280, kHeight = 800;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Fixture {
  std::unique_ptr<text::TextContext> text;
  dom::Document doc;
  css::StyleSet set;
  css::DocumentStyles styles;
  std::string error;

  explicit Fixture(const std::string& page) {
    std::string html = read(kDocDir + "library/" + page);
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
    doc = html::parse_document(html);
    css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
    set.ua_sheet = css::ua_stylesheet();
    for (const char* name : {"basic.css", "classic.css", "pydoctheme.css", "pygments.css"}) {
      set.author_sheets.push_back(
          std::make_shared<const css::Stylesheet>(css::parse_stylesheet(read(kDocDir + "_static/" + name), keep)));
    }
    css::style_document(styles, set, doc, css::MediaEnv{kWidth, kHeight, 1, 0, false}, keep);
  }

  layout::LayoutBox build() {
    auto root = doc.document_element();
    layout::BuildContext bc{doc, styles, *text, [](std::string_view u) { return std::string(u); }, {}, 0};
    return layout::build_box(bc, *root, styles.styles[*root], layout::InheritedInfo{});
  }

  void lay_out(layout::LayoutBox& root) {
    clear_intrinsic(root);
    layout::LayoutContext lc{{layout::ContainingBlock{1, kHeight, 0, 0, kWidth}}, doc.document_element(), *text, doc,
                             nullptr, kWidth, kHeight, 0, false};
    layout::FloatLists floats;
    layout::layout_box(root, lc, 0, 0, kWidth, kHeight, std::nullopt, std::nullopt, floats);
    root.overflow_rect();
  }

  static void clear_intrinsic(layout::LayoutBox& b) {
    b.intrinsic.reset();
    for (auto& c : b.children) clear_intrinsic(c);
    if (!b.inline_layout) return;
    for (auto& item : b.inline_layout->items) {
      if (auto* a = std::get_if<layout::AtomicItem>(&item)) clear_intrinsic(*a->box);
    }
  }
};

Fixture& fixture(int page) {
  static Fixture stdtypes("stdtypes.html"), os("os.html");
  return page == 0 ? stdtypes : os;
}

size_t count_boxes(const layout::LayoutBox& b) {
  size_t n = 1;
  for (const auto& c : b.children) n += count_boxes(c);
  return n;
}

// The first box of an element with the given class in the tree.
layout::LayoutBox* find_class(layout::LayoutBox& b, const dom::Document& doc, std::string_view cls) {
  if (b.node && !b.anonymous) {
    const auto* e = doc.node(*b.node).data.element();
    if (e && std::find(e->classes.begin(), e->classes.end(), cls) != e->classes.end()) return &b;
  }
  for (auto& c : b.children) {
    if (auto* f = find_class(c, doc, cls)) return f;
  }
  return nullptr;
}

void BM_BuildAndLayout(benchmark::State& st, int page) {
  Fixture& f = fixture(page);
  if (!f.error.empty()) return st.SkipWithError(f.error.c_str());
  {
    layout::LayoutBox root = f.build();
    f.lay_out(root);
    bench::check(count_boxes(root) > 1000 && root.overflow.h > 10000, "the long page is built and laid out");
  }
  size_t boxes = 0;
  for (auto _ : st) {
    layout::LayoutBox root = f.build();
    f.lay_out(root);
    boxes = count_boxes(root);
    benchmark::DoNotOptimize(root.rect.h);
  }
  st.counters["boxes"] = double(boxes);
}

// The body column's width alternates between 50% and 49% before each pass
// (the page's sheet keeps it between 360 and 800 px, so both widths count).
void BM_RelayoutAfterWidthChange(benchmark::State& st, int page) {
  Fixture& f = fixture(page);
  if (!f.error.empty()) return st.SkipWithError(f.error.c_str());
  layout::LayoutBox root = f.build();
  f.lay_out(root);
  layout::LayoutBox* target = find_class(root, f.doc, "body");
  if (!target) return st.SkipWithError("no element of class body");
  std::array<css::SharedStyle, 2> styles;
  for (int i = 0; i < 2; ++i) {
    auto s = std::make_shared<css::ComputedStyle>(css::ComputedStyle::clone(*target->style));
    s->width = css::LengthPercentage::percent(50.0f - float(i));
    styles[i] = s;
  }
  // The narrower column wraps more lines: the page grows.
  float heights[2];
  for (int i = 0; i < 2; ++i) {
    target->style = styles[i];
    f.lay_out(root);
    heights[i] = root.overflow.h;
  }
  bench::check(heights[1] > heights[0], "a narrower body column makes the page taller");
  int round = 0;
  for (auto _ : st) {
    target->style = styles[++round % 2];
    f.lay_out(root);
    benchmark::DoNotOptimize(root.rect.h);
  }
  st.counters["boxes"] = double(count_boxes(root));
}

void BM_NestedEmptyDivs(benchmark::State& st) {
  auto cx = text::TextContext::create();
  if (!cx) return st.SkipWithError("no installed fonts");
  std::unique_ptr<text::TextContext> text = std::move(*cx);
  std::string html = "<!doctype html><body>";
  for (int64_t i = 0; i < st.range(0); ++i) html += "<div>";
  dom::Document doc = html::parse_document(html);
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::StyleSet set;
  set.ua_sheet = css::ua_stylesheet();
  css::DocumentStyles styles;
  css::style_document(styles, set, doc, css::MediaEnv{kWidth, kHeight, 1, 0, false}, keep);
  auto root_node = doc.document_element();
  layout::BuildContext bc{doc, styles, *text, keep, {}, 0};
  layout::LayoutBox root = layout::build_box(bc, *root_node, styles.styles[*root_node], layout::InheritedInfo{});
  bench::check(count_boxes(root) >= size_t(st.range(0)), "every div has a box");
  for (auto _ : st) {
    layout::LayoutContext lc{{layout::ContainingBlock{1, kHeight, 0, 0, kWidth}}, root_node, *text, doc,
                             nullptr, kWidth, kHeight, 0, false};
    layout::FloatLists floats;
    layout::layout_box(root, lc, 0, 0, kWidth, kHeight, std::nullopt, std::nullopt, floats);
    benchmark::DoNotOptimize(root.rect.h);
  }
  st.counters["boxes"] = double(count_boxes(root));
}

// A generated page, styled and built once; each pass lays it out anew.
struct GeneratedPage {
  std::unique_ptr<text::TextContext> text;
  dom::Document doc;
  css::DocumentStyles styles;
  layout::LayoutBox root;

  bool make(const std::string& html, const std::string& sheet,
            const std::function<bool(text::TextContext&)>& add_fonts = {}) {
    auto cx = text::TextContext::create();
    if (!cx) return false;
    text = std::move(*cx);
    if (add_fonts && !add_fonts(*text)) return false;
    doc = html::parse_document(html);
    css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
    css::StyleSet set;
    set.ua_sheet = css::ua_stylesheet();
    set.author_sheets.push_back(std::make_shared<const css::Stylesheet>(css::parse_stylesheet(sheet, keep)));
    css::style_document(styles, set, doc, css::MediaEnv{kWidth, kHeight, 1, 0, false}, keep);
    auto root_node = doc.document_element();
    layout::BuildContext bc{doc, styles, *text, keep, {}, 0};
    root = layout::build_box(bc, *root_node, styles.styles[*root_node], layout::InheritedInfo{});
    return true;
  }
  void lay_out() {
    layout::LayoutContext lc{{layout::ContainingBlock{1, kHeight, 0, 0, kWidth}}, doc.document_element(), *text, doc,
                             nullptr, kWidth, kHeight, 0, false};
    layout::FloatLists floats;
    layout::layout_box(root, lc, 0, 0, kWidth, kHeight, std::nullopt, std::nullopt, floats);
  }
};

// One word of n letters in a 100px box with overflow-wrap: anywhere: about
// n / 12 lines, each cut from what is left of the word.
void BM_LongWordBrokenAnywhere(benchmark::State& st) {
  GeneratedPage page;
  std::string word;
  for (int64_t i = 0; i < st.range(0); ++i) word += char('a' + i * 7 % 26);
  if (!page.make("<!doctype html><body><div>" + word + "</div>",
                 "body { margin: 0 } div { width: 100px; overflow-wrap: anywhere; font-size: 15px }"))
    return st.SkipWithError("no installed fonts");
  page.lay_out();
  bench::check(page.root.rect.h > float(st.range(0)), "the word is broken into many lines");
  for (auto _ : st) {
    page.lay_out();
    benchmark::DoNotOptimize(page.root.rect.h);
  }
}

// n padded spans of a word each on one line (white-space: nowrap): a piece
// of each span's box on the line.
void BM_SpansOnOneLine(benchmark::State& st) {
  GeneratedPage page;
  std::string spans;
  for (int64_t i = 0; i < st.range(0); ++i) spans += "<span>ab </span>";
  if (!page.make("<!doctype html><body><div>" + spans + "</div>",
                 "body { margin: 0 } div { white-space: nowrap } span { padding: 0 1px; background: #eee }"))
    return st.SkipWithError("no installed fonts");
  page.lay_out();
  bench::check(page.root.rect.h < 100, "the spans are on one line");
  for (auto _ : st) {
    page.lay_out();
    benchmark::DoNotOptimize(page.root.rect.h);
  }
}

// n floats of seeded sizes, left and right, with a paragraph after every
// third: each line and each float asks about the floats beside it.
void BM_FloatsBesideText(benchmark::State& st) {
  GeneratedPage page;
  std::string html = "<!doctype html><body>";
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  for (int64_t i = 0; i < st.range(0); ++i) {
    html += "<div style=\"float:" + std::string(next(2) ? "left" : "right") + ";width:" +
            std::to_string(5 + next(115)) + "px;height:" + std::to_string(5 + next(55)) + "px\"></div>";
    if (i % 3 == 0) html += "<p>some text beside the floats, wrapped around them</p>";
  }
  if (!page.make(html, "body { margin: 0; width: 800px } p { margin: 4px 0 }"))
    return st.SkipWithError("no installed fonts");
  page.lay_out();
  bench::check(page.root.rect.h > float(st.range(0)), "the floats fill many rows");
  for (auto _ : st) {
    page.lay_out();
    benchmark::DoNotOptimize(page.root.rect.h);
  }
}

// An automatic-layout table of n rows of seeded cells: words, spans of two
// or three columns, lengths and percentages, with column elements, spacing
// and a caption; each pass measures every cell's content and shares the
// table's width among its columns.
void BM_SeededTable(benchmark::State& st) {
  GeneratedPage page;
  uint32_t seed = 4711;
  auto next = [&](uint32_t n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  const char* words[] = {"ab ", "cell ", "wider words ", "x ", "longer text here "};
  std::string html = "<!doctype html><body><table><caption>a caption of words</caption>"
                     "<col style=\"width:60px\"><col style=\"width:10%\">";
  for (int64_t r = 0; r < st.range(0); ++r) {
    html += "<tr>";
    for (uint32_t c = 0; c < 6;) {
      uint32_t span = next(5) == 0 ? 2 + next(2) : 1;
      uint32_t kind = next(6);
      std::string width = kind == 0   ? "width:" + std::to_string(20 + next(100)) + "px"
                          : kind == 1 ? "width:" + std::to_string(5 + next(30)) + "%"
                                      : "";
      html += "<td colspan=" + std::to_string(span) + " style=\"" + width + "\">";
      for (uint32_t w = 1 + next(5); w > 0; --w) html += words[next(5)];
      html += "</td>";
      c += span;
    }
    html += "</tr>";
  }
  if (!page.make(html + "</table>", "body { margin: 0; width: 900px } td { padding: 2px 4px }"))
    return st.SkipWithError("no installed fonts");
  page.lay_out();
  bench::check(page.root.rect.h > float(st.range(0)) * 10, "every row has its height");
  for (auto _ : st) {
    page.lay_out();
    benchmark::DoNotOptimize(page.root.rect.h);
  }
}

// A grid of n seeded items laid out again: cards in columns of
// repeat(auto-fill, minmax(160px, 1fr)) with gaps (argument 0), or the same
// items under dense flow, a third of them spanning two or three columns or
// rows (1). Items hold words, some a block of fixed size.
void BM_SeededGrid(benchmark::State& st) {
  GeneratedPage page;
  uint32_t seed = 2027;
  auto next = [&](uint32_t n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  const char* words[] = {"card ", "title text ", "a longer line of words ", "x ", "price 12.50 "};
  const bool spans = st.range(1) == 1;
  std::string html = "<!doctype html><body><div class=g>";
  for (int64_t i = 0; i < st.range(0); ++i) {
    std::string style;
    if (spans && next(3) == 0) {
      style += (next(2) ? "grid-column: span " : "grid-row: span ") + std::to_string(2 + next(2)) + ";";
    }
    html += "<div style=\"" + style + "\">";
    if (next(4) == 0) html += "<div style=\"height:" + std::to_string(20 + next(80)) + "px\"></div>";
    for (uint32_t w = 1 + next(6); w > 0; --w) html += words[next(5)];
    html += "</div>";
  }
  const char* sheet = spans ? "body { margin: 0; width: 1200px } .g { display: grid; gap: 8px; grid-auto-flow: dense; "
                              "grid-template-columns: repeat(auto-fill, minmax(160px, 1fr)) }"
                            : "body { margin: 0; width: 1200px } .g { display: grid; gap: 8px; "
                              "grid-template-columns: repeat(auto-fill, minmax(160px, 1fr)) }";
  if (!page.make(html + "</div>", sheet)) return st.SkipWithError("no installed fonts");
  page.lay_out();
  bench::check(page.root.rect.h > float(st.range(0)) * 2, "the items fill rows");
  for (auto _ : st) {
    page.lay_out();
    benchmark::DoNotOptimize(page.root.rect.h);
  }
}

// One paragraph of seeded words with n floats of seeded sizes and sides
// among them, some inside padded spans: the lines place each float as they
// meet it, beside the line or below it.
void BM_FloatsInLines(benchmark::State& st) {
  GeneratedPage page;
  std::string html = "<!doctype html><body><p>";
  uint32_t seed = 2024;
  auto next = [&](uint32_t n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  const char* words[] = {"ab ", "line ", "wide words ", "x ", "text"};
  for (int64_t i = 0; i < st.range(0); ++i) {
    for (uint32_t w = next(6); w > 0; --w) html += words[next(5)];
    std::string f = "<i style=\"float:" + std::string(next(2) ? "left" : "right") + ";width:" +
                    std::to_string(5 + next(150)) + "px;height:" + std::to_string(5 + next(40)) + "px\"></i>";
    html += next(3) == 0 ? "<span>" + f + "in</span> " : f;
  }
  if (!page.make(html + "</p>", "body { margin: 0; width: 800px } span { padding: 0 2px }"))
    return st.SkipWithError("no installed fonts");
  page.lay_out();
  bench::check(page.root.rect.h > float(st.range(0)), "the floats fill many rows");
  for (auto _ : st) {
    page.lay_out();
    benchmark::DoNotOptimize(page.root.rect.h);
  }
}

// Builds the boxes of an ordered list of n items: each item's marker
// needs its ordinal in the list.
void BM_BuildLongOrderedList(benchmark::State& st) {
  GeneratedPage page;
  std::string html = "<!doctype html><body><ol>";
  for (int64_t i = 0; i < st.range(0); ++i) html += "<li>item</li>";
  if (!page.make(html + "</ol>", "body { margin: 0 }")) return st.SkipWithError("no installed fonts");
  auto root_node = page.doc.document_element();
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  std::string last = std::to_string(st.range(0)) + ".";
  std::function<bool(const layout::LayoutBox&)> has_last = [&](const layout::LayoutBox& b) {
    return (b.marker && b.marker->text == last) || std::any_of(b.children.begin(), b.children.end(), has_last);
  };
  bench::check(has_last(page.root), "the last item is numbered n");
  for (auto _ : st) {
    layout::BuildContext bc{page.doc, page.styles, *page.text, keep, {}, 0};
    layout::LayoutBox root = layout::build_box(bc, *root_node, page.styles.styles[*root_node], layout::InheritedInfo{});
    benchmark::DoNotOptimize(root.children.size());
  }
}

// n paragraphs of 60 seeded words, each of letters of one of four scripts,
// built and laid out: in DejaVu Sans (argument 0), or in a family of three
// faces of its file split by unicode-range (1).
void BM_MixedScriptParagraphs(benchmark::State& st) {
  static const char* kAlphabets[] = {"abcdefghijklmnopqrstuvwxyz", "àáâãäåæçèéêëìíîïñòóôõöùúûü",
                                     "абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "αβγδεζηθικλμνξοπρστυφχψω"};
  uint32_t seed = 4242;
  auto next = [&](uint32_t n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  std::string html = "<!doctype html><body>";
  for (int64_t p = 0; p < st.range(0); ++p) {
    html += "<p>";
    for (int w = 0; w < 60; ++w) {
      std::string_view letters = kAlphabets[next(4)];
      size_t width = uint8_t(letters[0]) < 0x80 ? 1 : 2;  // bytes a letter
      for (uint32_t n = 2 + next(8); n > 0; --n)
        html += letters.substr(next(uint32_t(letters.size() / width)) * width, width);
      html += ' ';
    }
    html += "</p>";
  }
  const bool split = st.range(1) == 1;
  auto add_fonts = [](text::TextContext& cx) {
    std::string bytes = read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const std::pair<uint32_t, uint32_t> ranges[] = {{0, 0xFF}, {0x400, 0x45F}, {0x370, 0x3FF}};
    for (uint32_t i = 0; i < 3; ++i)
      if (!cx.add_web_font(0, "split", std::vector<uint8_t>(bytes.begin(), bytes.end()), 0, 0, 0, {100, 100},
                           {ranges[i]}, i))
        return false;
    return true;
  };
  GeneratedPage page;
  if (!page.make(html, split ? "body { font-family: split, sans-serif }" : "body { font-family: DejaVu Sans }",
                 split ? std::function<bool(text::TextContext&)>(add_fonts) : nullptr))
    return st.SkipWithError("no installed fonts");
  for (auto _ : st) {
    auto root_node = page.doc.document_element();
    css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
    layout::BuildContext bc{page.doc, page.styles, *page.text, keep, {}, 0};
    page.root = layout::build_box(bc, *root_node, page.styles.styles[*root_node], layout::InheritedInfo{});
    page.lay_out();
    benchmark::DoNotOptimize(page.root.rect.h);
  }
}

// n paragraphs of 60 seeded words, Hebrew, Latin and numbers (some in
// parentheses, some words in links or isolating spans), laid out again at
// alternating widths: left to right (argument 0) or right to left (1), so
// that each line is reordered into visual order.
void BM_BidiParagraphs(benchmark::State& st) {
  static const char* kWords[] = {"\u05e9\u05dc\u05d5\u05dd", "\u05e2\u05d5\u05dc\u05dd", "\u05d0\u05d1\u05d2",
                                 "\u05d9\u05e8\u05d5\u05e9\u05dc\u05d9\u05dd", "Hello", "world", "2027", "(7)",
                                 "4.5%"};
  uint32_t seed = 4711;
  auto next = [&](uint32_t n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  const bool rtl = st.range(1) == 1;
  std::string html = std::string("<!doctype html><body") + (rtl ? " dir=rtl" : "") + ">";
  for (int64_t p = 0; p < st.range(0); ++p) {
    html += "<p>";
    for (int w = 0; w < 60; ++w) {
      uint32_t k = next(12);
      const char* word = kWords[next(std::size(kWords))];
      html += k == 0 ? std::string("<a href=x>") + word + "</a>" : k == 1 ? std::string("<bdi>") + word + "</bdi>" : word;
      html += ' ';
    }
    html += "</p>";
  }
  GeneratedPage page;
  if (!page.make(html, "body { font-family: DejaVu Sans; width: 50% }")) return st.SkipWithError("no installed fonts");
  std::array<css::SharedStyle, 2> widths;
  layout::LayoutBox& body = page.root.children.at(0);
  for (int i = 0; i < 2; ++i) {
    auto s = std::make_shared<css::ComputedStyle>(css::ComputedStyle::clone(*body.style));
    s->width = css::LengthPercentage::percent(50.0f - float(i));
    widths[i] = s;
  }
  page.lay_out();
  bench::check(page.root.rect.h > 100 * float(st.range(0)) / 10, "the paragraphs are laid out");
  int round = 0;
  for (auto _ : st) {
    body.style = widths[++round % 2];
    page.lay_out();
    benchmark::DoNotOptimize(page.root.rect.h);
  }
}

BENCHMARK_CAPTURE(BM_BuildAndLayout, stdtypes, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildAndLayout, os, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RelayoutAfterWidthChange, stdtypes, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RelayoutAfterWidthChange, os, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedEmptyDivs)->Arg(2500)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongWordBrokenAnywhere)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpansOnOneLine)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatsBesideText)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
// Seeded paragraphs of Latin words (some with runs of ideographs, some
// words in spans), laid out left-aligned or justified: justifying widens
// every line's spaces and ideographs, and moves what follows them.
void BM_JustifiedParagraphs(benchmark::State& st) {
  static const char* kIdeographs[] = {"\u6f22", "\u5b57", "\u6587", "\u65e5", "\u672c", "\u8a9e"};
  uint32_t seed = 977;
  auto next = [&](uint32_t n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  std::string html = "<!doctype html><body>";
  for (int64_t p = 0; p < st.range(0); ++p) {
    html += "<p>";
    for (int w = 0; w < 80; ++w) {
      const bool span = next(10) == 0;
      if (span) html += "<span>";
      if (next(8) == 0) {
        for (uint32_t n = 2 + next(6); n > 0; --n) html += kIdeographs[next(6)];
      } else {
        for (uint32_t n = 1 + next(9); n > 0; --n) html += char('a' + next(26));
      }
      if (span) html += "</span>";
      html += ' ';
    }
    html += "</p>";
  }
  GeneratedPage page;
  const char* sheet = st.range(1) == 1 ? "body { font-family: DejaVu Sans; width: 500px; text-align: justify }"
                                       : "body { font-family: DejaVu Sans; width: 500px }";
  if (!page.make(html, sheet, nullptr)) return st.SkipWithError("no installed fonts");
  for (auto _ : st) {
    page.lay_out();
    benchmark::DoNotOptimize(page.root.rect.h);
  }
}

BENCHMARK(BM_MixedScriptParagraphs)->ArgsProduct({{200}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JustifiedParagraphs)->ArgsProduct({{400}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BidiParagraphs)->ArgsProduct({{200}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatsInLines)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeededTable)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeededGrid)->ArgsProduct({{500, 5000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLongOrderedList)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
