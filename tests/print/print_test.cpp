// Printing: the options text and page ranges, pagination of real pages,
// sheet painting with its header and footer rules, PDF output read back by
// poppler, and the system print command's argument vector.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>

#include "adblock/shields.h"
#include "base/file.h"
#include "image/image.h"
#include "net/client.h"
#include "page/page.h"
#include "print/job.h"
#include "print/print.h"
#include "raster/surface.h"
#include "support/fonts.h"
#include "support/tools.h"

namespace {

using print::PageRange;
using print::PrintOptions;
using testsupport::text_context;

// ---- options and ranges --------------------------------------------------------

TEST(PrintOptions, ParsesItemsAndNamesWhatItCannotRead) {
  setenv("LC_PAPER", "de_DE.UTF-8", 1);
  auto plain = PrintOptions::parse("");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, PrintOptions{});
  auto all = PrintOptions::parse("landscape;paper=Letter margins=none scale=80% pages=1-3, 5,9- headers backgrounds");
  ASSERT_TRUE(all) << all.error();
  EXPECT_TRUE(all->landscape);
  EXPECT_EQ(all->paper, 1);
  EXPECT_EQ(all->margins, 1);
  EXPECT_FLOAT_EQ(all->scale, 0.8f);
  EXPECT_TRUE(all->headers_footers);
  EXPECT_TRUE(all->background);
  EXPECT_EQ(all->pages, (std::vector<PageRange>{{1, 3}, {5, 5}, {9, PageRange::kToEnd}}));
  auto later = PrintOptions::parse("landscape portrait margins=minimum scale=2 backgrounds no-backgrounds");
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->landscape);
  EXPECT_EQ(later->margins, 2);
  EXPECT_FLOAT_EQ(later->scale, 2);
  EXPECT_FALSE(later->background);

  struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"pages=3-1", "bad page range 3-1"},     {"pages=", "bad page range "},
      {"pages=0", "bad page range 0"},         {"paper=A5", "unknown paper A5"},
      {"margins=wide", "unknown margins wide"}, {"colour", "unknown print option colour"},
      {"scale=3", "unknown print option scale=3"}, {"scale=abc", "unknown print option scale=abc"},
      {"landscape 5", "unknown print option 5"},
  };
  for (auto [text, error] : bad) {
    auto r = PrintOptions::parse(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), error);
  }
  unsetenv("LC_PAPER");
}

TEST(PrintOptions, PaperFollowsTheLocale) {
  struct {
    const char *paper, *all, *lang;
    uint8_t want;
  } cases[] = {{"en_US.UTF-8", "de_DE", "de_DE", 1}, {"", "en_CA.UTF-8", "fr_FR", 1}, {nullptr, nullptr, "es_MX", 1},
               {nullptr, nullptr, "en_GB.UTF-8", 0}, {"fr_FR", "en_US", "en_US", 0}, {nullptr, nullptr, "C", 0}};
  for (auto [paper, all, lang, want] : cases) {
    for (auto [name, v] : {std::pair{"LC_PAPER", paper}, std::pair{"LC_ALL", all}, std::pair{"LANG", lang}})
      v ? setenv(name, v, 1) : unsetenv(name);
    EXPECT_EQ(print::default_paper(), want) << (paper ? paper : "-") << " " << (lang ? lang : "-");
  }
  for (const char* name : {"LC_PAPER", "LC_ALL", "LANG"}) unsetenv(name);
}

TEST(PageRanges, ParseAndExpand) {
  struct {
    const char* text;
    std::vector<uint32_t> of_ten;  // empty: refused
  } cases[] = {
      {"1-5, 8, 11-13", {1, 2, 3, 4, 5, 8}}, {" 3 ", {3}},      {"2,2,1", {1, 2}},       {"9-", {9, 10}},
      {"-2", {1, 2}},                        {"4 - 6", {4, 5, 6}}, {"", {}},            {"1,,2", {}},
      {"a", {}},                             {"5-4", {}},        {"-", {}},             {"1-2-3", {}},
      {"12", {}},  // reads, but selects nothing of ten
  };
  for (const auto& c : cases) {
    auto ranges = print::parse_page_ranges(c.text);
    if (std::string(c.text) == "12") {
      ASSERT_TRUE(ranges);
      EXPECT_TRUE(print::expand_page_ranges(*ranges, 10).empty());
      continue;
    }
    EXPECT_EQ(ranges.has_value(), !c.of_ten.empty()) << c.text;
    if (!ranges) continue;
    EXPECT_EQ(print::expand_page_ranges(*ranges, 10), c.of_ten) << c.text;
    // What the field shows reads back as the same ranges.
    EXPECT_EQ(print::parse_page_ranges(print::format_page_ranges(*ranges)), ranges) << c.text;
  }
  EXPECT_EQ(print::expand_page_ranges({}, 3), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(print::format_page_ranges({{1, 5}, {8, 8}, {11, PageRange::kToEnd}}), "1-5, 8, 11-");
}

TEST(PrintDates, UtcDayAndHeaderTime) {
  std::string today = print::utc_date_today();
  ASSERT_EQ(today.size(), 10u);
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char want[16];
  std::strftime(want, sizeof want, "%Y-%m-%d", &utc);
  EXPECT_EQ(today, want);
  const char* tz = std::getenv("TZ");
  std::string saved = tz ? tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(print::header_date(1798766700), "1/1/2027, 1:25 AM");  // 2027-01-01 01:25 UTC
  EXPECT_EQ(print::header_date(1798807800), "1/1/2027, 12:50 PM");
  EXPECT_EQ(print::header_date(1798675200), "12/31/2026, 12:00 AM");
  tz ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
  tzset();
}

// ---- pagination ----------------------------------------------------------------

page::Page commit(std::string_view markup, std::string_view address = "https://print.test/doc") {
  auto shields = shields::load(std::nullopt);
  auto url = *net::Url::parse(address);
  page::Page p = page::Page::commit_document(page::LoadOutcome::from_html(url, markup, {}), *shields, std::nullopt,
                                             std::nullopt);
  p.update(*text_context(), 1000, 700);
  return p;
}

std::string paragraphs(int n) {
  std::string out;
  for (int k = 0; k < n; ++k)
    out += "<p>Paragraph " + std::to_string(k) +
           " has enough words in it to wrap onto a second line at the width of a printed sheet of paper, "
           "so that cuts may fall inside it.</p>";
  return out;
}

// The (top, bottom) of every line of the printed document.
std::vector<std::pair<float, float>> lines_of(const print::PaginatedPage& p) {
  std::vector<std::pair<float, float>> out;
  std::vector<const layout::LayoutBox*> stack{p.root()};
  while (!stack.empty()) {
    const layout::LayoutBox* b = stack.back();
    stack.pop_back();
    if (b->inline_layout) {
      layout::PlacedLines lines = b->placed_lines();
      for (const layout::LineBox& l : lines.lines) out.push_back({lines.top(l), lines.top(l) + l.height});
    }
    for (const layout::LayoutBox& c : b->children) stack.push_back(&c);
  }
  return out;
}

TEST(Paginate, CutsBetweenLinesAndNeverInsideOne) {
  NEED_FONTS();
  page::Page page = commit(paragraphs(100));
  PrintOptions o;
  auto p = print::paginate(page, o, *text_context(), nullptr);
  ASSERT_TRUE(p.root());
  ASSERT_GE(p.sheets.size(), 3u);
  float sheet_height = (p.paper_height - p.margin_top - p.margin_bottom) / p.content_scale;
  EXPECT_EQ(p.sheets.front().first, 0);
  for (size_t k = 0; k < p.sheets.size(); ++k) {
    auto [top, bottom] = p.sheets[k];
    EXPECT_LE(bottom - top, sheet_height + 0.01f);
    // A sheet starts where the one before it was cut, or past the margins
    // below that cut: no line lies between them.
    if (k > 0) {
      float cut = p.sheets[k - 1].second;
      EXPECT_GE(top, cut);
      for (auto [a, b] : lines_of(p)) EXPECT_FALSE(b > cut + 0.01f && a < top - 0.01f) << "line skipped at " << cut;
    }
    if (k + 1 < p.sheets.size()) EXPECT_GT(bottom - top, sheet_height * 0.8f);
    for (auto [a, b] : lines_of(p)) EXPECT_FALSE(a < bottom - 0.01f && b > bottom + 0.01f) << "line cut at " << bottom;
  }
  // Letter landscape: wider, shorter sheets, each holding less.
  o.paper = 1, o.landscape = true;
  auto wide = print::paginate(page, o, *text_context(), nullptr);
  EXPECT_FLOAT_EQ(wide.paper_width, 1056);
  EXPECT_FLOAT_EQ(wide.paper_height, 816);
  EXPECT_LT(wide.sheets[0].second, p.sheets[0].second * 0.75f);
}

TEST(Paginate, PageRulesBreaksAndPrintMedia) {
  NEED_FONTS();
  page::Page page = commit(
      "<style>@page { margin: 1in 0.5in } @page { size: landscape } @media print { .screen { display: none } }"
      "section { break-before: page } .no { display: none }</style>"
      "<style media=print>h1 { font-size: 40px }</style><style media=screen>.only-screen { height: 5000px }</style>"
      "<div class=screen style='height:3000px'></div><div class=only-screen></div>"
      "<h1>One</h1><section><p>Two</p></section><section><p>Three</p></section>");
  uint64_t generation = page.render->borrow()->layout_generation;
  auto p = print::paginate(page, PrintOptions{}, *text_context(), nullptr);
  EXPECT_FLOAT_EQ(p.margin_top, 96);
  EXPECT_FLOAT_EQ(p.margin_left, 48);
  EXPECT_GT(p.paper_width, p.paper_height);  // @page size: landscape
  ASSERT_EQ(p.sheets.size(), 3u);            // the screen-only blocks are gone, each section starts a sheet
  // The page's own state is left as it was.
  EXPECT_EQ(page.render->borrow()->layout_generation, generation);
  EXPECT_EQ(page.render->borrow()->media_kind, render::kScreen);
  EXPECT_EQ(p.state->label, page.render->borrow()->label + " (print)");
  // Chosen margins win over the page's.
  PrintOptions none;
  none.margins = 1;
  auto bare = print::paginate(page, none, *text_context(), nullptr);
  EXPECT_EQ(bare.margin_top, 0);
  EXPECT_EQ(bare.margin_left, 0);
}

TEST(Paginate, SheetFetcherBringsPrintOnlySheets) {
  NEED_FONTS();
  page::Page page = commit("<link rel=stylesheet media=print href=print.css><p id=x>text</p>");
  std::vector<std::string> asked;
  print::SheetFetcher fetch = [&](const render::LinkSheet& link) -> std::optional<std::vector<render::SheetHandle>> {
    asked.push_back(link.url.serialize());
    return std::vector<render::SheetHandle>{
        std::make_shared<const css::Stylesheet>(css::parse_stylesheet("p { break-before: page } @page { margin: 0 }", {}))};
  };
  auto p = print::paginate(page, PrintOptions{}, *text_context(), fetch);
  EXPECT_EQ(asked, std::vector<std::string>{"https://print.test/print.css"});
  EXPECT_EQ(p.margin_top, 0);
}

TEST(Paginate, WideDocumentsShrinkToFitAndBackgroundsFollowTheOption) {
  NEED_FONTS();
  page::Page page = commit("<body style='background:#204080'><div style='width:1200px;height:50px'></div></body>");
  auto p = print::paginate(page, PrintOptions{}, *text_context(), nullptr);
  float content = p.paper_width - p.margin_left - p.margin_right;
  EXPECT_LT(p.content_scale, 1);
  EXPECT_NEAR(p.content_scale, content / (1200 + 16), 0.02);
  EXPECT_FALSE(p.print_background);
  PrintOptions o;
  o.background = true;
  auto coloured = print::paginate(page, o, *text_context(), nullptr);
  EXPECT_TRUE(coloured.print_background);
  EXPECT_EQ(coloured.background, (std::array<uint8_t, 3>{0x20, 0x40, 0x80}));
  // A line of code running past its box shrinks the sheets as Chromium
  // does; one in a box that clips it does not.
  struct {
    const char* markup;
    bool shrinks;
  } lines[] = {{"<pre style='font:20px/20px monospace'>%s</pre>", true},
               {"<pre style='font:20px/20px monospace;overflow:auto'>%s</pre>", false}};
  for (auto [markup, shrinks] : lines) {
    char html[512];
    std::snprintf(html, sizeof html, markup, std::string(100, 'x').c_str());
    page::Page wide = commit(html);
    auto q = print::paginate(wide, PrintOptions{}, *text_context(), nullptr);
    if (shrinks) EXPECT_NEAR(q.content_scale, content / (8 + 100 * 12.04f), 0.02) << markup;
    else EXPECT_EQ(q.content_scale, 1) << markup;
  }
}

// ---- sheet painting ------------------------------------------------------------

print::PaginatedPage bare_sheet(float margin_top) {
  print::PaginatedPage p;
  p.sheets = {{0, 100}, {100, 200}};
  p.paper_width = 816, p.paper_height = 1056;
  p.margin_top = margin_top, p.margin_bottom = 48, p.margin_left = p.margin_right = 48;
  p.headers = true;
  p.date_text = "1/2/2027, 3:04 PM", p.title_text = "Title", p.url_text = "https://print.test/doc";
  return p;
}

std::u32string recorded_text(const raster::Surface& s) {
  std::u32string out;
  for (const raster::PaintCommand& c : *s.recorder)
    if (auto* g = std::get_if<raster::Glyph>(&c.kind)) out.push_back(char32_t(g->character));
  return out;
}

TEST(PaintSheet, HeadersNeedRoomAndSheetsExist) {
  NEED_FONTS();
  page::Page page = commit("<p>x</p>");
  struct {
    float margin_top;
    size_t index;
    std::u32string text;
  } cases[] = {
      {48, 0, U"1/2/2027, 3:04 PMTitle1/2https://print.test/doc"},
      {48, 1, U"1/2/2027, 3:04 PMTitle2/2https://print.test/doc"},
      {15.9f, 0, U""},  // no room above: no header and no footer
      {48, 2, U""},     // past the last sheet
  };
  for (const auto& c : cases) {
    raster::Surface s = raster::Surface::recording(816, 1056);
    print::paint_sheet(bare_sheet(c.margin_top), page, *text_context(), s, c.index, 1);
    std::u32string got = recorded_text(s);
    std::erase(got, U' ');
    std::u32string want = c.text;
    std::erase(want, U' ');
    EXPECT_EQ(got, want) << c.margin_top << " " << c.index;
  }
}

TEST(PaintSheet, BackgroundAndSliceClip) {
  NEED_FONTS();
  page::Page page = commit("<body style='margin:0'><div style='height:100px;background:#f00'></div>"
                           "<div style='height:100px;background:#00f'></div></body>");
  PrintOptions o;
  o.background = true;
  o.margins = 1;
  auto p = print::paginate(page, o, *text_context(), nullptr);
  p.sheets = {{0, 100}, {100, 200}};  // cut between the two blocks
  raster::Surface s(size_t(p.paper_width), size_t(p.paper_height));
  s.fill_rect(0, 0, p.paper_width, p.paper_height, 0xFFFFFFFF);
  print::paint_sheet(p, page, *text_context(), s, 1, 1);
  auto at = [&](int x, int y) { return s.pixels[size_t(y) * s.width + size_t(x)] & 0xFFFFFF; };
  EXPECT_EQ(at(10, 50), 0x0000FFu);   // the second block at the top of the second sheet
  EXPECT_EQ(at(10, 150), 0xFFFFFFu);  // nothing below the slice
}

// Boxes fixed to the viewport print on every sheet where they stand in it,
// the top one over the slice and the bottom one at the foot of the last
// sheet though its slice ends high up, as Chromium prints them; one inside
// a transformed box flows with it and prints once.
TEST(PaintSheet, FixedBoxesPrintOnEverySheet) {
  NEED_FONTS();
  page::Page page = commit("<div style='position:fixed;top:0;left:0;width:50px;height:20px;background:#123456'></div>"
                           "<div style='position:fixed;bottom:0;left:0;width:50px;height:20px;background:#654321'></div>"
                           "<div style='transform:translateX(0)'><div style='position:fixed;top:0;width:50px;"
                           "height:20px;background:#abcdef'></div></div>" +
                           paragraphs(60) + "<p style='break-before:page'>End</p>");
  PrintOptions o;
  o.background = true;
  auto p = print::paginate(page, o, *text_context(), nullptr);
  ASSERT_GE(p.sheets.size(), 3u);
  size_t last = p.sheets.size() - 1;
  float bottom_edge = p.paper_height - p.margin_bottom;
  ASSERT_LT(p.margin_top + (p.sheets[last].second - p.sheets[last].first) * p.content_scale, bottom_edge - 40);
  for (size_t sheet : {size_t(0), size_t(1), last}) {
    raster::Surface s = raster::Surface::recording(size_t(p.paper_width), size_t(p.paper_height));
    print::paint_sheet(p, page, *text_context(), s, sheet, 1);
    std::vector<float> tops, feet, contained;
    for (const raster::PaintCommand& c : *s.recorder) {
      auto* r = std::get_if<raster::FillRect>(&c.kind);
      if (!r || c.clip.empty()) continue;
      if (r->colour == 0xFF123456) tops.push_back(r->y);
      if (r->colour == 0xFF654321) feet.push_back(r->y + r->h);
      if (r->colour == 0xFFABCDEF) contained.push_back(r->y);
    }
    ASSERT_EQ(tops.size(), 1u) << sheet;
    EXPECT_NEAR(tops[0], p.margin_top, 0.5f) << sheet;
    ASSERT_EQ(feet.size(), 1u) << sheet;
    EXPECT_NEAR(feet[0], bottom_edge, 0.5f) << sheet;
    EXPECT_EQ(contained.size(), sheet == 0 ? 1u : 0u) << sheet;
  }
}

TEST(PaintSheet, LongHeaderTextsEndInAnEllipsis) {
  NEED_FONTS();
  text::TextContext& text = *text_context();
  uint16_t face = text.ui_face(1, false);
  struct {
    float max_width;
    bool drawn, cut;
  } cases[] = {{10000, true, false}, {80, true, true}, {1, false, false}, {0, false, false}};
  std::string title = "A rather long page title that cannot fit";
  for (auto [max_width, drawn, cut] : cases) {
    raster::Surface s = raster::Surface::recording(400, 100);
    print::draw_header_text(s, text, face, 1, 0, 20, title, max_width);
    std::u32string got = recorded_text(s);
    EXPECT_EQ(!got.empty(), drawn) << max_width;
    if (got.empty()) continue;
    EXPECT_EQ(got.back() == U'\u2026', cut) << max_width;
    const auto& last = std::get<raster::Glyph>(s.recorder->back().kind);
    EXPECT_LE(last.x, max_width);
  }
}

// ---- PDF output and the print command ------------------------------------------

using Tool = testsupport::ToolRun;
Tool run(const std::string& command) { return testsupport::run_tool(command); }

#define NEED_POPPLER()                                                     \
  if (run("command -v pdftotext && command -v qpdf").status != 0) {        \
    if (std::getenv("CI")) FAIL() << "qpdf and poppler-utils are needed"; \
    GTEST_SKIP() << "qpdf and poppler-utils are needed";                  \
  }

std::filesystem::path temp(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("print-test-" + std::to_string(getpid()) + "-" + name);
}

TEST(PrintToPdf, SelectedSheetsLinksAndOutline) {
  NEED_FONTS();
  NEED_POPPLER();
  page::Page page = commit(
      "<title>Doc</title><h1>Alpha</h1><p><a href='https://example.org/out'>outside</a> <a href='#c'>to gamma</a></p>"
      "<h2 style='break-before:page'>Beta</h2><p>beta text</p><h1 id=c style='break-before:page'>Gamma</h1><p>end</p>");
  PrintOptions o;
  auto p = print::paginate(page, o, *text_context(), nullptr);
  ASSERT_EQ(p.sheets.size(), 3u);
  struct {
    const char* pages;
    uint32_t printed;
    const char* first;
    const char* absent;
  } cases[] = {{"", 3, "Alpha", nullptr}, {"2-3", 2, "Beta", "Alpha"}, {"3,1", 2, "Alpha", "Beta"}};
  for (const auto& c : cases) {
    o.pages = *c.pages ? *print::parse_page_ranges(c.pages) : std::vector<PageRange>{};
    auto [pdf, printed] = print::print_to_pdf(p, page, *text_context(), o, nullptr);
    EXPECT_EQ(printed, c.printed);
    std::filesystem::path file = temp("out.pdf");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), long(pdf.size()));
    EXPECT_EQ(run("qpdf --check " + file.string()).status, 0);
    std::string text = run("pdftotext " + file.string() + " -").out;
    EXPECT_EQ(text.find(c.first) != std::string::npos, true) << c.pages << "\n" << text;
    if (c.absent) EXPECT_EQ(text.find(c.absent), std::string::npos) << c.pages << "\n" << text;
    if (!*c.pages) {
      EXPECT_LT(text.find("Alpha"), text.find("Beta"));
      EXPECT_LT(text.find("Beta"), text.find("Gamma"));
      EXPECT_NE(run("pdfinfo -url " + file.string()).out.find("https://example.org/out"), std::string::npos);
      std::string outline = run("qpdf --json --json-key=outlines " + file.string()).out;
      for (const char* title : {"\"Alpha\"", "\"Beta\"", "\"Gamma\""})
        EXPECT_NE(outline.find(title), std::string::npos) << outline;
      std::string objects = run("qpdf --json=1 --json-key=objects " + file.string()).out;
      EXPECT_NE(objects.find("\"/Dest\""), std::string::npos);  // the link to #c goes inside
    }
    std::filesystem::remove(file);
  }
}

// Debian's CJK faces are CFF fonts in collections: the printed file carries
// them, so that the text shows and reads back where they are not installed.
TEST(PrintToPdf, CffCollectionFacesAreEmbedded) {
  NEED_FONTS();
  NEED_POPPLER();
  if (!std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc")) {
    if (std::getenv("CI")) FAIL() << "fonts-noto-cjk is needed";
    GTEST_SKIP() << "fonts-noto-cjk is needed";
  }
  page::Page page = commit("<p style=\"font-family:'Noto Serif CJK JP'\">\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE"
                           "\xE6\x96\x87\xE7\xAB\xA0 text</p>");
  PrintOptions o;
  auto p = print::paginate(page, o, *text_context(), nullptr);
  auto [pdf, printed] = print::print_to_pdf(p, page, *text_context(), o, nullptr);
  std::filesystem::path file = temp("cjk.pdf");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), long(pdf.size()));
  EXPECT_EQ(run("qpdf --check " + file.string()).status, 0);
  std::string fonts = run("pdffonts " + file.string()).out;
  size_t line = fonts.find("NotoSerifCJK");
  ASSERT_NE(line, std::string::npos) << fonts;
  EXPECT_NE(fonts.find("CID Type 0C       Identity-H       yes yes yes", line), std::string::npos) << fonts;
  std::string text = run("pdftotext " + file.string() + " -").out;
  EXPECT_NE(text.find("\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0 text"), std::string::npos) << text;
  std::filesystem::remove(file);
}

// A transformed box prints as its own paths and text inside the matrix,
// not as a picture: its words read back, turned as the box is, and a link
// in it covers where it shows.
TEST(PrintToPdf, TransformedBoxesKeepTheirText) {
  NEED_FONTS();
  NEED_POPPLER();
  page::Page page = commit(
      "<p>plain words</p><aside style='transform: rotate(2deg); width: 300px; border: 1px solid #888'>"
      "aside words <a href='https://example.org/in'>linked</a></aside>"
      "<div style='transform: rotate(90deg); width: 200px; margin-top: 120px'>turned downward</div>");
  PrintOptions o;
  auto p = print::paginate(page, o, *text_context(), nullptr);
  auto [pdf, printed] = print::print_to_pdf(p, page, *text_context(), o, nullptr);
  std::filesystem::path file = temp("turned.pdf");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), long(pdf.size()));
  EXPECT_EQ(run("qpdf --check " + file.string()).status, 0);
  std::string text = run("pdftotext " + file.string() + " -").out;
  for (const char* words : {"plain words", "aside words", "linked", "turned", "downward"})
    EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
  std::string objects = run("qpdf --json=1 --json-key=objects " + file.string()).out;
  EXPECT_EQ(objects.find("/Subtype\": \"/Image"), std::string::npos) << "a box went in as a picture";
  // The turned block's words run down the page: one above the other.
  std::string boxes = run("pdftotext -bbox " + file.string() + " -").out;
  auto place = [&](const char* word) {
    size_t at = boxes.find(std::string(">") + word + "<");
    if (at == std::string::npos) return std::pair{-1.0f, -1.0f};
    size_t x = boxes.rfind("xMin=\"", at), y = boxes.rfind("yMin=\"", at);
    return std::pair{std::stof(boxes.substr(x + 6)), std::stof(boxes.substr(y + 6))};
  };
  auto [tx, ty] = place("turned");
  auto [dx, dy] = place("downward");
  ASSERT_GT(ty, 0) << boxes;
  ASSERT_GT(dy, 0) << boxes;
  EXPECT_NEAR(dx, tx, 4) << boxes;
  EXPECT_GT(dy, ty + 20) << boxes;
  std::string urls = run("pdfinfo -url " + file.string()).out;
  EXPECT_NE(urls.find("https://example.org/in"), std::string::npos) << urls;
  std::filesystem::remove(file);
}

// An inline SVG prints as paths and text under its viewport transform, so
// that its words read back; one with what only its picture shows (a
// filter, a gradient) still prints, as that picture.
TEST(PrintToPdf, InlineSvgKeepsItsTextUnlessItNeedsItsPicture) {
  NEED_FONTS();
  NEED_POPPLER();
  struct {
    const char* name;
    const char* svg;
    const char* words;  // read back when printed as text
    bool picture;
  } cases[] = {
      {"scaled", "<svg width=200 height=100 viewBox='0 0 100 50'><rect x=5 y=5 width=40 height=20 fill='#c33'/>"
                 "<text x=10 y=40 font-size=10>Hello vector</text></svg>", "Hello vector", false},
      {"grouped", "<svg width=300 height=80><g transform='translate(150 0) scale(2)' fill='navy'>"
                  "<circle cx=10 cy=10 r=8 /><text y=30 text-anchor=middle>centred words</text></g></svg>",
       "centred words", false},
      {"filter", "<svg width=200 height=100><filter id=f><feGaussianBlur stdDeviation=2 /></filter>"
                 "<rect width=40 height=20 fill='#c33' filter='url(#f)'/><text y=60>blurred words</text></svg>",
       nullptr, true},
      {"gradient", "<svg width=200 height=100><linearGradient id=g><stop offset=0 stop-color=red />"
                   "<stop offset=1 stop-color=blue /></linearGradient><rect width=90 height=40 fill='url(#g)'/></svg>",
       nullptr, true},
  };
  for (const auto& c : cases) {
    page::Page page = commit(std::string("<p>plain words</p>") + c.svg);
    PrintOptions o;
    auto p = print::paginate(page, o, *text_context(), nullptr);
    auto [pdf, printed] = print::print_to_pdf(p, page, *text_context(), o, nullptr);
    std::filesystem::path file = temp(std::string("svg-") + c.name + ".pdf");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), long(pdf.size()));
    EXPECT_EQ(run("qpdf --check " + file.string()).status, 0) << c.name;
    std::string text = run("pdftotext " + file.string() + " -").out;
    EXPECT_NE(text.find("plain words"), std::string::npos) << c.name << "\n" << text;
    if (c.words) EXPECT_NE(text.find(c.words), std::string::npos) << c.name << "\n" << text;
    std::string objects = run("qpdf --json=1 --json-key=objects " + file.string()).out;
    EXPECT_EQ(objects.find("/Subtype\": \"/Image") != std::string::npos, c.picture) << c.name;
    std::filesystem::remove(file);
  }
}

// Transforms inside transforms nest in the file as deep as layers nest on
// screen, past which boxes paint in place; every word still reads back.
TEST(PrintToPdf, NestedTransformsAreBounded) {
  NEED_FONTS();
  NEED_POPPLER();
  std::string markup;
  for (int k = 0; k < 12; ++k) markup += "<div style='transform: rotate(1deg)'>level" + std::to_string(k) + " ";
  for (int k = 0; k < 12; ++k) markup += "</div>";
  page::Page page = commit(markup);
  PrintOptions o;
  auto p = print::paginate(page, o, *text_context(), nullptr);
  auto [pdf, printed] = print::print_to_pdf(p, page, *text_context(), o, nullptr);
  std::filesystem::path file = temp("nested.pdf"), plain = temp("nested-qdf.pdf");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), long(pdf.size()));
  ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + file.string() + " " + plain.string()).status, 0);
  auto content = base::read_file(plain.string());
  ASSERT_TRUE(content);
  int depth = 0, deepest = 0;
  for (size_t at = 0; (at = content->find("\n", at)) != std::string::npos; ++at) {
    if (content->compare(at, 3, "\nq\n") == 0) deepest = std::max(deepest, ++depth);
    if (content->compare(at, 3, "\nQ\n") == 0) --depth;
  }
  EXPECT_EQ(depth, 0);
  // A level is a matrix and the clip inside it; six levels, and the sheet's clip.
  EXPECT_GE(deepest, 6);
  EXPECT_LE(deepest, 2 * 6 + 1);
  std::string text = run("pdftotext " + file.string() + " -").out;
  for (int k = 0; k < 12; ++k) EXPECT_NE(text.find("level" + std::to_string(k)), std::string::npos) << k << text;
  std::filesystem::remove(file);
  std::filesystem::remove(plain);
}

TEST(PrintToPdf, LinksIntoALocalPageStayInsideTheFile) {
  NEED_FONTS();
  NEED_POPPLER();
  // Each link on a line of its own, so that its area is its own; the local
  // page's address must not travel in the file, neither as a link nor as
  // its title.
  page::Page page = commit(
      "<p><a href='#'>to the top</a></p><p><a href='#sec'>to the section</a></p><p><a href='#TOP'>top again</a></p>"
      "<p><a href='index.html'>itself</a></p><p><a href='#nowhere'>no such place</a></p>"
      "<p><a href='https://example.org/out'>outside</a></p>"
      "<p id=sec style='break-before:page'>Section</p>",  // no heading: each /Dest is a link's
      "file:///home/someone/site/index.html");
  PrintOptions o;
  auto p = print::paginate(page, o, *text_context(), nullptr);
  ASSERT_EQ(p.sheets.size(), 2u);
  struct {
    const char* pages;
    size_t inside;  // links going to a place of the file
  } cases[] = {{"", 4}, {"1", 3}, {"2", 0}};
  for (const auto& c : cases) {
    o.pages = *c.pages ? *print::parse_page_ranges(c.pages) : std::vector<PageRange>{};
    auto [pdf, printed] = print::print_to_pdf(p, page, *text_context(), o, nullptr);
    std::string bytes(pdf.begin(), pdf.end());
    std::filesystem::path file = temp("local.pdf"), qdf = temp("local.qdf");
    std::ofstream(file, std::ios::binary) << bytes;
    EXPECT_EQ(run("qpdf --check " + file.string()).status, 0);
    ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + file.string() + " " + qdf.string()).status, 0);
    std::string expanded = base::read_file(qdf.string()).value_or("");
    EXPECT_EQ(expanded.find("file:"), std::string::npos) << c.pages;
    EXPECT_EQ(expanded.find("/home/someone"), std::string::npos) << c.pages;
    size_t dests = 0;
    for (size_t at = expanded.find("/Dest"); at != std::string::npos; at = expanded.find("/Dest", at + 1)) ++dests;
    EXPECT_EQ(dests, c.inside) << c.pages;
    std::string urls = run("pdfinfo -url " + file.string()).out;
    EXPECT_EQ(urls.find("https://example.org/out") != std::string::npos, c.pages != std::string("2")) << urls;
    EXPECT_EQ(urls.find("file:"), std::string::npos) << urls;
    std::filesystem::remove(file);
    std::filesystem::remove(qdf);
  }
}

std::vector<uint8_t> encode_jpeg(uint32_t w, uint32_t h) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w, c.image_height = h, c.input_components = 3, c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3, 90);
  while (c.next_scanline < h) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

// A JPEG the page shows goes into the file as it is; a picture whose file
// is not a JPEG of its size is compressed from its pixels.
TEST(PrintToPdf, JpegFilesPassThrough) {
  NEED_FONTS();
  NEED_POPPLER();
  std::filesystem::path jpeg = temp("photo.jpg");
  std::vector<uint8_t> bytes = encode_jpeg(40, 30);
  std::ofstream(jpeg, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  std::string url = "file://" + jpeg.string();
  page::Page page = commit("<img src='" + url + "'><img src='https://print.test/b.png'>");
  auto decoded = image::decode(bytes);
  ASSERT_TRUE(decoded);
  page.store_decoded_image(url, std::make_shared<const image::Image>(std::move(*decoded)));
  image::Image png;
  png.width = 8, png.height = 4;
  png.pixels.resize(32);
  for (uint32_t& px : png.pixels) px = 0xFF00FF00;
  page.store_decoded_image("https://print.test/b.png", std::make_shared<const image::Image>(std::move(png)));
  page.update(*text_context(), 1000, 700);
  auto p = print::paginate(page, PrintOptions{}, *text_context(), nullptr);
  // The headless source reads the file through the tab's client.
  auto source = print::jpeg_source_headless(std::make_shared<net::NetClient>());
  EXPECT_EQ(source(url), bytes);
  EXPECT_FALSE(source("https://print.test/b.png"));
  auto [pdf, printed] = print::print_to_pdf(p, page, *text_context(), PrintOptions{}, source);
  std::string text(pdf.begin(), pdf.end());
  EXPECT_NE(text.find(std::string(bytes.begin(), bytes.end())), std::string::npos);  // the very bytes
  std::filesystem::path file = temp("images.pdf");
  std::ofstream(file, std::ios::binary).write(text.data(), long(text.size()));
  std::string list = run("pdfimages -list " + file.string()).out;
  EXPECT_NE(list.find("   40    30  rgb     3   8  jpeg"), std::string::npos) << list;
  EXPECT_NE(list.find("    8     4  rgb     3   8  image"), std::string::npos) << list;
  std::filesystem::remove(file);
  std::filesystem::remove(jpeg);
}

// A page's first sheet as the preview paints it, and as poppler renders it
// at 96 dpi from the PDF written to a temporary file under `name`.
struct PrintedSheet {
  print::PaginatedPage paginated;
  std::optional<raster::Surface> preview;
  std::filesystem::path file;
  std::optional<image::Image> rendered;
  ~PrintedSheet() {
    if (file.empty()) return;
    std::filesystem::remove(file);
    std::filesystem::path png = file;
    std::filesystem::remove(png.replace_extension(".png"));
  }
};

void print_first_sheet(page::Page& page, const PrintOptions& o, const std::string& name, PrintedSheet& sheet) {
  sheet.paginated = print::paginate(page, o, *text_context(), nullptr);
  const size_t w = size_t(std::lround(sheet.paginated.paper_width));
  const size_t h = size_t(std::lround(sheet.paginated.paper_height));
  sheet.preview.emplace(w, h);
  sheet.preview->fill_rect(0, 0, float(w), float(h), 0xFFFFFFFF);
  print::paint_sheet(sheet.paginated, page, *text_context(), *sheet.preview, 0, 1);
  auto [pdf, printed] = print::print_to_pdf(sheet.paginated, page, *text_context(), o, nullptr);
  sheet.file = temp(name + ".pdf");
  std::ofstream(sheet.file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), long(pdf.size()));
  const std::string out = temp(name).string();
  ASSERT_EQ(run("pdftoppm -r 96 -png -singlefile -f 1 -l 1 " + sheet.file.string() + " " + out).status, 0);
  auto png = base::read_file(out + ".png");
  ASSERT_TRUE(png);
  auto img = image::decode({reinterpret_cast<const uint8_t*>(png->data()), png->size()});
  ASSERT_TRUE(img);
  sheet.rendered = std::move(*img);
}

// The PDF rendered by poppler at one pixel per CSS px matches the sheet as
// the preview paints it: shapes, borders, text and pictures land alike.
TEST(PrintToPdf, RenderedSheetsMatchThePreview) {
  NEED_FONTS();
  NEED_POPPLER();
  page::Page page = commit(
      "<body style='margin:20px'><h1 style='color:#036'>Sheet</h1>"
      "<div style='width:300px;height:80px;background:#c33;border:6px solid #333;border-radius:12px'></div>"
      "<p>Some ordinary words of text in a paragraph, and <a href='https://example.org/'>a link</a>.</p>"
      "<table style='border-collapse:collapse'><tr><td style='border:2px solid #080;padding:8px'>cell</td>"
      "<td style='border:2px solid #080;padding:8px'>other</td></tr></table>"
      "<div style='transform:rotate(8deg);width:200px;margin:30px;padding:10px;background:#39c'>a turned box</div>" +
      paragraphs(3));
  PrintOptions o;
  o.background = true;
  o.headers_footers = true;
  PrintedSheet sheet;
  ASSERT_NO_FATAL_FAILURE(print_first_sheet(page, o, "match", sheet));
  const raster::Surface& preview = *sheet.preview;
  const std::optional<image::Image>& img = sheet.rendered;
  const size_t w = preview.width, h = preview.height;
  ASSERT_NEAR(img->width, w, 1);
  ASSERT_NEAR(img->height, h, 1);
  size_t differ = 0, inked = 0;
  for (size_t y = 0; y < std::min<size_t>(h, img->height); ++y) {
    for (size_t x = 0; x < std::min<size_t>(w, img->width); ++x) {
      uint32_t a = preview.pixels[y * w + x];
      inked += (a & 0xFFFFFF) != 0xFFFFFF;
      // A pixel differs when no pixel next to it in the other picture is close.
      bool close = false;
      for (int dy = -1; dy <= 1 && !close; ++dy)
        for (int dx = -1; dx <= 1 && !close; ++dx) {
          size_t yy = size_t(std::clamp<long>(long(y) + dy, 0, long(img->height) - 1));
          size_t xx = size_t(std::clamp<long>(long(x) + dx, 0, long(img->width) - 1));
          uint32_t c = img->pixels[yy * img->width + xx];
          close = true;
          for (int sh : {0, 8, 16}) close = close && std::abs(int(a >> sh & 255) - int(c >> sh & 255)) <= 48;
        }
      differ += !close;
    }
  }
  EXPECT_GT(inked, w * h / 50);  // the sheet shows what it should
  EXPECT_LT(double(differ) / double(w * h), 0.002) << differ << " of " << w * h << " pixels differ";
}

// Filter functions and blend modes print: a filtered group as a picture
// made at the recording's scale, a blended one as a picture the file mixes
// with what lies under it by the same mode. Poppler's rendering matches the
// preview inside each box, and nearly in a blur's and a shadow's soft edges
// (made at twice the detail, the blur's boxes round to other widths).
TEST(PrintToPdf, FiltersAndBlendModesPrintAsThePreviewShowsThem) {
  NEED_FONTS();
  NEED_POPPLER();
  page::Page page = commit(
      "<body style='margin:0'><style>div{position:absolute;width:150px;height:100px}</style>"
      "<div style='left:0;top:0;width:640px;height:400px;background:linear-gradient(90deg,#2a8,#e62)'></div>"
      "<div style='left:40px;top:40px;background:#000;filter:blur(6px)'></div>"
      "<div style='left:240px;top:40px;background:rgb(200,100,50);filter:grayscale(1)'></div>"
      "<div style='left:440px;top:40px;background:#fc0;filter:drop-shadow(10px 10px 4px #000)'></div>"
      "<div style='left:40px;top:200px;background:rgb(200,100,50);mix-blend-mode:multiply'></div>"
      "<div style='left:240px;top:200px;background:rgb(200,100,50);mix-blend-mode:difference'></div>"
      "<div style='left:440px;top:200px;background:rgb(40,160,220);mix-blend-mode:luminosity;"
      "transform:rotate(10deg)'></div>");
  PrintOptions o;
  o.background = true;
  o.headers_footers = false;
  o.margins = 1;  // none
  PrintedSheet sheet;
  ASSERT_NO_FATAL_FAILURE(print_first_sheet(page, o, "effects", sheet));
  const raster::Surface& preview = *sheet.preview;
  const image::Image& img = *sheet.rendered;
  struct Probe {
    int x, y;
    const char* what;
    int within = 8;
  } probes[] = {{115, 90, "blur middle"},      {40, 90, "blur edge", 24}, {315, 90, "grey"},
                {515, 90, "shadow caster"},     {595, 145, "shadow", 24},  {115, 250, "multiply"},
                {315, 250, "difference"},       {515, 250, "turned luminosity"}};
  for (const Probe& p : probes) {
    const uint32_t a = preview.pixels[size_t(p.y) * preview.width + size_t(p.x)];
    const uint32_t b = img.pixels[size_t(p.y) * img.width + size_t(p.x)];
    for (int sh : {0, 8, 16}) {
      EXPECT_NEAR(int(a >> sh & 255), int(b >> sh & 255), p.within) << p.what << " " << std::hex << a << " " << b;
    }
  }
  // Without the effects the boxes would show their own colours.
  const uint32_t grey = preview.pixels[90 * preview.width + 315], multiply = preview.pixels[250 * preview.width + 115];
  EXPECT_EQ(grey >> 16 & 255, grey & 255);
  EXPECT_LT(int(multiply >> 16 & 255), 150);
}

// A table of `rows` body rows "Row NNN" with the header and footer given.
std::string long_table(int rows, const std::string& head, const std::string& foot) {
  std::string out = "<style>td, th { border: 1px solid #888; padding: 4px }</style><p>Before the table.</p><table>";
  out += head + foot + "<tbody>";
  for (int k = 0; k < rows; ++k) {
    char row[96];
    std::snprintf(row, sizeof row, "<tr><td>Row %03d</td><td>value %d</td></tr>", k, k * 7);
    out += row;
  }
  return out + "</tbody></table><p>After the table.</p>";
}

// The text of every printed sheet, as poppler reads it back.
std::vector<std::string> sheet_texts(const print::PaginatedPage& p, const page::Page& page) {
  auto [pdf, printed] = print::print_to_pdf(p, page, *text_context(), PrintOptions{}, nullptr);
  std::filesystem::path file = temp("table.pdf");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), long(pdf.size()));
  std::vector<std::string> out;
  for (uint32_t k = 1; k <= printed; ++k) {
    std::string n = std::to_string(k);
    out.push_back(run("pdftotext -f " + n + " -l " + n + " " + file.string() + " -").out);
  }
  std::filesystem::remove(file);
  return out;
}

size_t count_of(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Header and footer rows of a table repeat on every sheet the table spans,
// as browsers print them, with the body rows flowing between them, each
// once. Chromium repeats a 200 px header on an A4 sheet and prints a
// 300 px one (more than a quarter of the sheet) once; so does a header
// taller than a whole sheet.
TEST(PrintToPdf, TableHeaderAndFooterRowsRepeatOnEverySheet) {
  NEED_FONTS();
  NEED_POPPLER();
  const std::string head = "<thead><tr><th>HeadAlpha</th><th>HeadBeta</th></tr></thead>";
  const std::string foot = "<tfoot><tr><td>FootOmega</td><td>FootSigma</td></tr></tfoot>";
  struct Case {
    const char* name;
    std::string head, foot;
    int rows;
    bool head_repeats, foot_repeats;
  };
  const Case cases[] = {
      {"header and footer", head, foot, 120, true, true},
      {"header alone, caption", "<caption>CaptionText</caption>" + head, "", 120, true, false},
      {"footer alone", "", foot, 120, false, true},
      {"200 px header", "<thead><tr><th style='height:200px'>HeadAlpha</th></tr></thead>", foot, 120, true, true},
      {"300 px header", "<thead><tr><th style='height:300px'>HeadAlpha</th></tr></thead>", foot, 120, false, true},
      {"header taller than a sheet", "<thead><tr><th style='height:2000px'>HeadAlpha</th></tr></thead>",
       "<tfoot><tr><td style='height:900px'>FootOmega</td></tr></tfoot>", 400, false, false},
  };
  for (const Case& c : cases) {
    page::Page page = commit(long_table(c.rows, c.head, c.foot));
    auto p = print::paginate(page, PrintOptions{}, *text_context(), nullptr);
    ASSERT_EQ(p.repeats.size(), p.sheets.size()) << c.name;
    std::vector<std::string> texts = sheet_texts(p, page);
    ASSERT_GE(texts.size(), 3u) << c.name;
    ASSERT_EQ(texts.size(), p.sheets.size()) << c.name;
    std::string rows, all;
    for (size_t k = 0; k < texts.size(); ++k) {
      const std::string& t = texts[k];
      bool last = k + 1 == texts.size();
      // Every sheet that shows body rows shows the repeated rows with them.
      if (t.find("Row ") != std::string::npos) {
        if (c.head_repeats) EXPECT_EQ(count_of(t, "HeadAlpha"), 1u) << c.name << ", sheet " << k + 1 << "\n" << t;
        if (c.foot_repeats) EXPECT_EQ(count_of(t, "FootOmega"), 1u) << c.name << ", sheet " << k + 1 << "\n" << t;
      }
      EXPECT_EQ(count_of(t, "After the table."), last ? 1u : 0u) << c.name << ", sheet " << k + 1;
      for (size_t at = t.find("Row "); at != std::string::npos; at = t.find("Row ", at + 1))
        rows += t.substr(at + 4, 3) + " ";
      all += t;
    }
    // Rows that do not repeat print once, where they stand; a caption never repeats.
    if (!c.head.empty() && !c.head_repeats) EXPECT_EQ(count_of(all, "HeadAlpha"), 1u) << c.name;
    if (!c.foot.empty() && !c.foot_repeats) EXPECT_EQ(count_of(all, "FootOmega"), 1u) << c.name;
    if (c.head.empty()) EXPECT_EQ(count_of(all, "HeadAlpha"), 0u) << c.name;
    if (c.foot.empty()) EXPECT_EQ(count_of(all, "FootOmega"), 0u) << c.name;
    EXPECT_EQ(count_of(all, "CaptionText"), c.head.starts_with("<caption>") ? 1u : 0u) << c.name;
    // Every body row once, in order, none lost to the repeated rows.
    std::string want;
    for (int k = 0; k < c.rows; ++k) {
      char n[8];
      std::snprintf(n, sizeof n, "%03d ", k);
      want += n;
    }
    EXPECT_EQ(rows, want) << c.name;
    // What a sheet shows, repeated rows and all, fits on it.
    float sheet_height = (p.paper_height - p.margin_top - p.margin_bottom) / p.content_scale;
    for (size_t k = 0; k < p.sheets.size(); ++k) {
      float used = p.repeats[k].slice_at + p.sheets[k].second - p.sheets[k].first;
      for (const print::RepeatedRows& r : p.repeats[k].rows) used = std::max(used, r.at + r.bottom - r.top);
      EXPECT_LE(used, sheet_height + 0.5f) << c.name << ", sheet " << k + 1;
    }
  }
}

// ---- break rules against Chromium ---------------------------------------------

// `n` lines of 20 px, "A0" to "A{n-1}" for tag "A": 49 of them fill a
// Letter sheet with the default margins.
std::string rows_of(const std::string& tag, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += "<div class=l>" + tag + std::to_string(k) + "</div>";
  return out;
}

std::string paragraph_of(int lines) {
  std::string out = "<p>";
  for (int k = 0; k < lines; ++k) out += (k ? "<br>P" : "P") + std::to_string(k);
  return out + "</p>";
}

print::PaginatedPage letter_sheets(page::Page& page) {
  PrintOptions o;
  o.paper = 1;
  return print::paginate(page, o, *text_context(), nullptr);
}

// The first and the last word of every printed sheet, as Chromium's print
// to PDF of the same markup has them on a Letter sheet with its default
// margins (one line of 20 px after another, so that text widths play no
// part): paragraphs keep their orphans (two lines unless set) at the foot
// and their widows at the head of a sheet, the lines after the orphans
// when they are too few for both; breaks asked to be avoided move the cut
// above the box before them; a table row breaks between its lines; a
// picture moves whole; a box fixed to the viewport takes no room in the
// flow and repeats; an absolutely positioned box asks nothing of where
// the flow breaks.
TEST(PrintToPdf, BreakRulesPutTheLinesOnTheSheetsChromiumDoes) {
  NEED_FONTS();
  NEED_POPPLER();
  const std::string svg = "<img src=\"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' width='10' "
                          "height='10'/>\">";
  struct Case {
    const char* name;
    std::string style, body;
    std::vector<std::string> sheets;  // "first last" words
  };
  const Case cases[] = {
      {"one line would be left at the foot", "", rows_of("A", 48) + paragraph_of(6), {"A0 A47", "P0 P5"}},
      {"one line would go on alone", "", rows_of("A", 44) + paragraph_of(6), {"A0 P3", "P4 P5"}},
      {"three lines keep their head", "", rows_of("A", 47) + paragraph_of(3), {"A0 P1", "P2 P2"}},
      {"orphans: 4", "p{orphans:4}", rows_of("A", 46) + paragraph_of(6), {"A0 A45", "P0 P5"}},
      {"orphans: 1", "p{orphans:1}", rows_of("A", 48) + paragraph_of(6), {"A0 P0", "P1 P5"}},
      {"widows: 4", "p{widows:4}", rows_of("A", 44) + paragraph_of(6), {"A0 P1", "P2 P5"}},
      {"widows: 1", "p{widows:1}", rows_of("A", 44) + paragraph_of(6), {"A0 P4", "P5 P5"}},
      {"orphans inherited", "body{orphans:4}", rows_of("A", 46) + paragraph_of(6), {"A0 A45", "P0 P5"}},
      {"orphans of anonymous lines", ".x{orphans:4}",
       "<div class=x>" + rows_of("A", 46) + "Q0<br>Q1<br>Q2<br>Q3<br>Q4<br>Q5</div>", {"A0 A45", "Q0 Q5"}},
      {"too short for both", "p{orphans:3;widows:3}", rows_of("A", 45) + paragraph_of(5), {"A0 P2", "P3 P4"}},
      {"break-after: avoid", ".h{break-after:avoid}", rows_of("A", 48) + "<div class=h>Head</div>" + paragraph_of(6),
       {"A0 A47", "Head P5"}},
      {"break-before: avoid", "p{break-before:avoid}", rows_of("A", 48) + "<div>Head</div>" + paragraph_of(6),
       {"A0 A47", "Head P5"}},
      {"break-inside: avoid", ".k{break-inside:avoid}",
       rows_of("A", 40) + "<div class=k>" + rows_of("K", 15) + "</div>" + rows_of("Z", 5), {"A0 A39", "K0 Z4"}},
      {"a heading may end a sheet", "h2{margin:0;font:inherit}", rows_of("A", 48) + "<h2>Head</h2>" + paragraph_of(6),
       {"A0 Head", "P0 P5"}},
      {"a row breaks between its lines", "td{padding:0;vertical-align:top} table{border-spacing:0}",
       rows_of("A", 46) + "<table><tr><td>R0a<br>R0b<br>R0c<br>R0d</td><td>S0</td></tr>"
                          "<tr><td>R1a<br>R1b</td><td>S1</td></tr></table>" + rows_of("Z", 1),
       {"A0 R0b", "R0c Z0"}},
      {"a picture moves whole", "img{display:block;height:200px;width:100px}",
       rows_of("A", 40) + svg + rows_of("Z", 5), {"A0 A39", "Z0 Z4"}},
      {"fixed boxes repeat and take no room", ".f{position:fixed;bottom:0;left:0}",
       "<div class=f>FIXB</div>" + rows_of("A", 120), {"A0 FIXB", "A49 FIXB", "A98 FIXB"}},
      {"absolutely positioned lines", ".f{position:absolute;top:960px;left:300px}",
       "<div class=f>ABS1<br>ABS2<br>ABS3</div>" + rows_of("A", 100), {"A0 ABS1", "A49 ABS3", "A98 A99"}},
      {"an absolutely positioned line across the cut", ".f{position:absolute;top:970px;left:300px}",
       "<div class=f>ABS1<br>ABS2<br>ABS3</div>" + rows_of("A", 100), {"A0 A48", "A49 ABS3", "A98 A99"}},
  };
  for (const Case& c : cases) {
    page::Page page = commit("<style>body{margin:0;font:20px/20px monospace} p{margin:0} .l{height:20px} " + c.style +
                             "</style>" + c.body);
    auto p = letter_sheets(page);
    std::vector<std::string> got;
    for (const std::string& text : sheet_texts(p, page)) {
      std::istringstream words(text);
      std::vector<std::string> all{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
      got.push_back(all.empty() ? "" : all.front() + " " + all.back());
    }
    EXPECT_EQ(got, c.sheets) << c.name;
  }
}

// Where a sheet starts after a cut: margins at a break nobody asked for are
// dropped, so the next sheet starts with the box's border; a break asked
// for keeps the top margin of the box after it (and only that), as
// Chromium prints them; a picture taller than a sheet goes on where the
// last sheet cut it.
TEST(Paginate, MarginsAtBreaks) {
  NEED_FONTS();
  struct Case {
    const char* name;
    std::string style, body;
    float second_top;
  } cases[] = {
      {"unforced", ".m{margin-top:100px}", rows_of("A", 45) + "<div class=m>" + rows_of("B", 10) + "</div>", 1000},
      {"break-before", ".m{margin-top:100px;break-before:page}",
       rows_of("A", 5) + "<div class=m>" + rows_of("B", 10) + "</div>", 100},
      {"break-after", ".m{break-after:page;margin-bottom:120px} .n{margin-top:70px}",
       "<div class=m>" + rows_of("A", 5) + "</div><div class=n>" + rows_of("B", 10) + "</div>", 150},
      // The bottom padding and border of a box take its last line along.
      {"a padded box", ".m{margin-top:100px} .o{padding-bottom:40px;border-bottom:1px solid}",
       "<div class=o>" + rows_of("A", 48) + "</div><div class=m>" + rows_of("B", 3) + "</div>", 940},
      {"a padded box that fits", ".m{margin-top:100px} .o{padding-bottom:40px;border-bottom:1px solid}",
       "<div class=o>" + rows_of("A", 47) + "</div><div class=m>" + rows_of("B", 3) + "</div>", 1081},
      // Its top ones go with its first line.
      {"padded on top", ".o{padding-top:30px;border-top:1px solid}",
       rows_of("A", 47) + "<div class=o>" + rows_of("B", 3) + "</div>", 940},
      {"a tall picture", "img{display:block;height:1500px;width:10px}",
       rows_of("A", 10) + "<img src=x>" + rows_of("Z", 5), 200},
  };
  for (const Case& c : cases) {
    page::Page page = commit("<style>body{margin:0;font:20px/20px monospace} .l{height:20px} " + c.style + "</style>" +
                             c.body);
    auto p = letter_sheets(page);
    ASSERT_GE(p.sheets.size(), 2u) << c.name;
    EXPECT_FLOAT_EQ(p.sheets[1].first, c.second_top) << c.name;
    if (std::string(c.name) == "a tall picture") EXPECT_FLOAT_EQ(p.sheets[2].first, p.sheets[1].second) << c.name;
  }
}

// Pictures made while recording (gradients here) are kept apart from sheet
// to sheet, though each sheet's recording is gone before the next is made.
TEST(PrintToPdf, EachSheetKeepsItsOwnPictures) {
  NEED_FONTS();
  NEED_POPPLER();
  page::Page page = commit(
      "<body style='margin:0'><div style='height:200px;background:linear-gradient(#f00,#f00)'></div>"
      "<div style='break-before:page;height:200px;background:linear-gradient(#00f,#00f)'></div>"
      "<div style='break-before:page;height:200px;background:linear-gradient(#0f0,#0f0)'></div></body>");
  PrintOptions o;
  o.background = true;
  auto p = print::paginate(page, o, *text_context(), nullptr);
  ASSERT_EQ(p.sheets.size(), 3u);
  auto [pdf, printed] = print::print_to_pdf(p, page, *text_context(), o, nullptr);
  std::filesystem::path file = temp("pictures.pdf"), out = temp("pictures");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), long(pdf.size()));
  ASSERT_EQ(run("pdftoppm -r 96 -png " + file.string() + " " + out.string()).status, 0);
  uint32_t want[3] = {0xFF0000, 0x0000FF, 0x00FF00};
  for (int k = 0; k < 3; ++k) {
    std::string name = out.string() + "-" + std::to_string(k + 1) + ".png";
    auto png = base::read_file(name);
    std::filesystem::remove(name);
    ASSERT_TRUE(png);
    auto img = image::decode({reinterpret_cast<const uint8_t*>(png->data()), png->size()});
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels[size_t(100) * img->width + 200] & 0xFFFFFF, want[k]) << "sheet " << k + 1;
  }
  std::filesystem::remove(file);
}

TEST(PrintCommand, ArgumentsAreAVectorNeverAShellLine) {
  auto argv = print::print_command("a\"; rm -rf ~; echo \"$(id)\x01\n", "/tmp/x.pdf");
  EXPECT_EQ(argv, (std::vector<std::string>{"lp", "-t", "a\"; rm -rf ~; echo \"$(id)", "--", "/tmp/x.pdf"}));
  EXPECT_EQ(print::print_command("", "/f.pdf")[2], "page");
}

// A folder of its own put first on PATH for one test, holding a fake lp
// made of `script`; PATH comes back afterwards.
class FakeLp {
 public:
  explicit FakeLp(const std::string& script) : dir_(temp("bin")) {
    std::filesystem::create_directories(dir_);
    std::filesystem::path lp = dir_ / "lp";
    std::ofstream(lp) << "#!/bin/sh\n" << script;
    chmod(lp.c_str(), 0755);
    const char* old = std::getenv("PATH");
    saved_ = old ? old : "";
    setenv("PATH", (dir_.string() + ":" + saved_).c_str(), 1);
  }
  ~FakeLp() {
    setenv("PATH", saved_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path file(const char* name) const { return dir_ / name; }

  // Prints `pdf` through the fake: the outcome it reported once lp ended,
  // none when the job never started or never ended.
  std::optional<base::Result<void>> print(std::span<const uint8_t> pdf, std::string_view title) {
    auto outcome = std::make_shared<std::promise<base::Result<void>>>();
    std::future<base::Result<void>> ended = outcome->get_future();
    auto sent = print::print_with_system(pdf, title, [outcome](base::Result<void> r) { outcome->set_value(r); });
    EXPECT_TRUE(sent) << sent.error();
    if (!sent || ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    return ended.get();
  }

 private:
  std::filesystem::path dir_;
  std::string saved_;
};

TEST(PrintCommand, RunsLpFromPathWithTheFile) {
  std::filesystem::path record = temp("record"), marker = temp("pwned");
  // The fake lp writes each argument on a line and copies the file it was given.
  FakeLp lp("for a in \"$@\"; do echo \"$a\"; done > " + record.string() + "\nfor last; do :; done\ncp \"$last\" " +
            record.string() + ".pdf\n");
  std::vector<uint8_t> pdf = {'%', 'P', 'D', 'F', '-'};
  std::string title = "t'; touch " + marker.string() + "; '";
  auto done = lp.print(pdf, title);
  ASSERT_TRUE(done);
  EXPECT_TRUE(*done) << done->error();
  auto lines = base::read_file(record.string());
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->substr(0, lines->find('\n')), "-t");
  EXPECT_NE(lines->find("\n" + title + "\n--\n/"), std::string::npos) << *lines;
  EXPECT_EQ(base::read_file(record.string() + ".pdf").value_or(""), "%PDF-");
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::filesystem::remove(record);
  std::filesystem::remove(record.string() + ".pdf");
  // Without lp on PATH the job fails with a message.
  setenv("PATH", "/nonexistent", 1);
  auto missing = print::print_with_system(pdf, "x", nullptr);
  EXPECT_FALSE(missing);
}

TEST(PrintCommand, ReportsWhatLpSaidOnceItEndedAndThenRemovesTheFile) {
  struct {
    const char* script;  // after the fake noted the file and whether it was there
    std::optional<std::string> error;
  } cases[] = {
      {"echo 'request id is office-7 (1 file(s))'\nexit 0\n", std::nullopt},
      {"echo 'lp: Error - No default destination.' >&2\nexit 1\n", "lp: Error - No default destination."},
      {"printf 'lp: Error - \\033[1mno\\033[0m\\n\\tprinter\\n' >&2\nexit 2\n", "lp: Error - [1mno [0m printer"},
      {"echo 'lp: warning only' >&2\nexit 0\n", std::nullopt},
      {"exit 3\n", "lp ended with status 3"},
      {"kill -9 $$\n", "lp was stopped by signal 9"},
      // Far more than a pipe holds before lp exits: read as it comes, kept in part.
      {"head -c 200000 /dev/zero | tr '\\0' x >&2\nexit 1\n", std::string(4096, 'x')},
      // A process lp leaves behind holding its error output does not hold the outcome.
      {"(sleep 8 >&2 &)\necho 'lp: gone' >&2\nexit 1\n", "lp: gone"},
  };
  std::filesystem::path seen = temp("seen");
  for (const auto& c : cases) {
    FakeLp lp("for last; do :; done\necho \"$last\" > " + seen.string() + "\ntest -f \"$last\" && echo there >> " +
              seen.string() + "\n" + c.script);
    std::vector<uint8_t> pdf = {'%', 'P', 'D', 'F', '-'};
    auto start = std::chrono::steady_clock::now();
    auto done = lp.print(pdf, "Doc");
    ASSERT_TRUE(done) << c.script;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.script;
    EXPECT_EQ(done->has_value(), !c.error) << c.script;
    if (c.error && !*done) {
      EXPECT_EQ(done->error(), *c.error) << c.script;
    }
    // lp had the file while it ran; it is gone once the outcome is known.
    auto lines = base::read_file(seen.string()).value_or("");
    std::string path = lines.substr(0, lines.find('\n'));
    EXPECT_EQ(lines, path + "\nthere\n") << c.script;
    EXPECT_FALSE(path.empty() || std::filesystem::exists(path)) << path;
  }
  std::filesystem::remove(seen);
}


// An inline SVG's strokes, shapes with holes, text spans and positioned or
// turned text print as paths and text: the words read back, no picture goes
// in, and poppler's rendering of the sheet matches the screen's picture of
// the SVG at its shapes.
TEST(PrintToPdf, InlineSvgStrokesHolesAndPlacedTextStayVectors) {
  NEED_FONTS();
  NEED_POPPLER();
  page::Page page = commit(
      "<body style='margin:0'><svg width=400 height=300>"
      "<path d='M20 20L120 40L60 120' fill=none stroke='#0050c0' stroke-width=6 stroke-linejoin=round "
      "stroke-dasharray='30 6'/>"
      "<g transform='translate(20 250) scale(4 1)'><line x2=25 stroke='#e08000' stroke-width=8 /></g>"
      "<path fill-rule=evenodd fill='#c03030' d='M150 20H250V120H150Z M175 45H225V95H175Z'/>"
      "<path fill='#30a030' d='M270 20H370V120H270Z M295 45H345V95H295Z'/>"
      "<path fill='#8040a0' d='M20 140H120V240H20Z M45 165V215H95V165Z'/>"
      "<text x=140 y=160 font-size=20>Alpha <tspan fill=red font-weight=bold>Bravo</tspan></text>"
      "<text x=140 y=190 dx='0 0 0 0 0 12' font-size=20>Delta Echo</text>"
      "<text y=220 font-size=20><tspan x=140>Golf</tspan><tspan x=240>Hotel</tspan></text>"
      "<text x=330 y=150 font-size=20 transform='rotate(90 330 150)'>Turned</text>"
      "<text x=140 y=270 font-size=20 rotate='0 90'>Spun</text>"
      "</svg></body>");
  PrintOptions o;
  o.margins = 1;  // none: the screen's picture lands on whole pixels, as the sheet's paths do
  PrintedSheet sheet;
  ASSERT_NO_FATAL_FAILURE(print_first_sheet(page, o, "svg-vectors", sheet));
  const print::PaginatedPage& p = sheet.paginated;
  const raster::Surface& preview = *sheet.preview;
  const std::optional<image::Image>& img = sheet.rendered;
  const std::filesystem::path& file = sheet.file;
  const size_t w = preview.width;
  EXPECT_EQ(run("qpdf --check " + file.string()).status, 0);
  std::string text = run("pdftotext " + file.string() + " -").out;
  for (const char* word : {"Alpha", "Bravo", "Delta", "Echo", "Golf", "Hotel", "Turned"})
    EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
  // The turned glyph of "Spun" stands apart; its characters are still there.
  std::string raw = run("pdftotext -raw " + file.string() + " -").out;
  for (char c : std::string("pun")) EXPECT_NE(raw.find(c), std::string::npos) << c << "\n" << raw;
  std::string images = run("pdfimages -list " + file.string()).out;
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << "a picture went in:\n" << images;
  ASSERT_NEAR(img->width, w, 1);
  // Over the SVG's box, the shapes apart from the text: a pixel differs
  // when no pixel next to it in the other picture is close. Glyph edges
  // differ more between the two rasterisers than path edges do.
  size_t x0 = size_t(std::lround(p.margin_left)), y0 = size_t(std::lround(p.margin_top));
  auto preview_at = [&](size_t x, size_t y) { return preview.pixels[(y0 + y) * w + x0 + x] & 0xFFFFFF; };
  auto printed_at = [&](long x, long y) {
    x = std::clamp<long>(long(x0) + x, 0, long(img->width) - 1);
    y = std::clamp<long>(long(y0) + y, 0, long(img->height) - 1);
    return img->pixels[size_t(y) * img->width + size_t(x)] & 0xFFFFFF;
  };
  auto near = [](uint32_t a, uint32_t b) {
    for (int sh : {0, 8, 16})
      if (std::abs(int(a >> sh & 255) - int(b >> sh & 255)) > 48) return false;
    return true;
  };
  auto in_text = [](size_t x, size_t y) { return x >= 135 && y >= 135; };
  size_t differ[2] = {0, 0}, inked[2] = {0, 0};
  for (size_t y = 0; y < 300; ++y) {
    for (size_t x = 0; x < 400; ++x) {
      uint32_t a = preview_at(x, y);
      inked[in_text(x, y)] += a != 0xFFFFFF;
      bool close = false;
      for (int dy = -1; dy <= 1 && !close; ++dy)
        for (int dx = -1; dx <= 1 && !close; ++dx) close = near(a, printed_at(long(x) + dx, long(y) + dy));
      differ[in_text(x, y)] += !close;
    }
  }
  EXPECT_GT(inked[0], 400u * 300 / 8);
  EXPECT_GT(inked[1], 1000u);
  EXPECT_LT(double(differ[0]) / double(inked[0]), 0.002) << differ[0] << " of " << inked[0] << " shape pixels differ";
  EXPECT_LT(double(differ[1]) / double(inked[1]), 0.05) << differ[1] << " of " << inked[1] << " text pixels differ";
  // The holes: open under even-odd and for a reversed inner square, filled
  // for a non-zero one turning the same way; the stretched line's stroke
  // is as wide as the unstretched width.
  struct {
    size_t x, y;
    uint32_t colour;
  } spots[] = {{200, 70, 0xFFFFFF}, {160, 30, 0xC03030}, {320, 70, 0x30A030}, {70, 190, 0xFFFFFF},
               {30, 150, 0x8040A0}, {60, 250, 0xE08000}, {60, 256, 0xFFFFFF}};
  for (const auto& s : spots) {
    EXPECT_EQ(preview_at(s.x, s.y), s.colour) << s.x << "," << s.y;
    EXPECT_TRUE(near(printed_at(long(s.x), long(s.y)), s.colour)) << s.x << "," << s.y << " " << std::hex
                                                                   << printed_at(long(s.x), long(s.y));
  }
}

}  // namespace
