/*
 * Tests the PDF viewer end to end by building small PDFs as strings, passing them to
 * pdfview::viewer_page and searching the returned HTML for exact fragments. viewer_page also
 * stores the document under a key computed from its bytes, and the cache, page-layer and find
 * tests rely on that, so they call it before looking anything up. Smaller tests drive the helpers
 * directly: run merging, span output, chunk sizes, page address parsing and element detection. The
 * last test covers how a committed page limits the rendered PDF images it holds.
 */
#include "page/pdfview.h"

#include <cstdlib>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "../pdf/fixtures.h"
#include "image/image.h"
#include "page/page.h"
#include "page/page_scripts.h"

namespace {

using pdfview::TextItem;

std::shared_ptr<const std::vector<uint8_t>> body(const std::string& s) {
  return std::make_shared<const std::vector<uint8_t>>(s.begin(), s.end());
}

// The parse result is dereferenced unchecked, so pass an address that is known to parse.
net::Url url(const std::string& text) { return *net::Url::parse(text); }

// Builds a two-page PDF whose objects 1 to 4 are the catalog, the page tree and the two pages.
// Entries of `more` therefore start at object 5, which is the number that page_extra and trailer
// have to use when they refer to them. page_extra goes into the first page only.
std::string simple_pdf(const std::string& page_extra = "", const std::vector<std::string>& more = {},
                       const std::string& trailer = "", const std::string& catalog_extra = "") {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + ">>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
                                   "<< /Type /Page /MediaBox [0 0 200 100] " + page_extra + " >>",
                                   "<< /Type /Page /MediaBox [0 0 200 100] >>"};
  objs.insert(objs.end(), more.begin(), more.end());
  return pdftest::build(objs, trailer);
}

TEST(PdfViewer, RefusesWhatIsNotAShowablePdf) {
  std::string pdf = simple_pdf();
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The signature may be preceded by at most 1023 bytes: with 1023 spaces the document opens, with
  // 1024 it is refused. A null message marks the case that must open. The last case has a
  // signature, so it gets past that check and shows the loader's own message.
  const Case cases[] = {
      {"signature at 1023", std::string(1023, ' ') + pdf, nullptr},
      {"signature at 1024", std::string(1024, ' ') + pdf, "not a PDF file"},
      {"too short", "%PDF", "not a PDF file"},
      {"no pages", pdftest::build({"<< /Type /Catalog >>"}) + "% 1", "the PDF has no pages"},
      {"loader message", "%PDF-1.4 nothing else", "no document catalog"},
  };
  for (const Case& c : cases) {
    std::string html = pdfview::viewer_page(body(c.bytes), url("http://example.test/a.pdf"));
    if (c.message) {
      // The reason appears in parentheses inside a fixed sentence, and the pages container must be
      // missing, so a refusal never comes with a half-built viewer.
      EXPECT_NE(html.find(std::string("This PDF could not be opened (") + c.message + ")."), std::string::npos) << c.name;
      EXPECT_EQ(html.find("id=pages"), std::string::npos) << c.name;
    } else {
      EXPECT_NE(html.find("id=pages data-id=\""), std::string::npos) << c.name;
    }
  }
}

TEST(PdfViewer, WritesTheToolbarPagesAndKey) {
  // A quarter turn swaps the sides of the first 200 x 100 page, while the second page stays as it
  // is. The two sizes below thus tell whether rotation is applied per page.
  std::string pdf = simple_pdf("/Rotate -90");
  std::string html = pdfview::viewer_page(body(pdf), url("http://example.test/dir/report.pdf"));
  EXPECT_NE(html.find("<title>report.pdf</title>"), std::string::npos);
  EXPECT_NE(html.find("<span id=pn>1</span> / 2</span>"), std::string::npos);
  // The rotated page is shown 100 wide and 200 high; maxw is the widest.
  EXPECT_NE(html.find("<div class=pg id=page-1 style=\"width:100em;height:200em\"><img class=im data-pg=0 alt=\"\">"),
            std::string::npos);
  EXPECT_NE(html.find("id=page-2 style=\"width:200em;height:100em\""), std::string::npos);
  EXPECT_NE(html.find("data-maxw=\"200\""), std::string::npos);
  std::smatch m;
  // The key is written as exactly 16 lower-case hex digits. This is an ASSERT because m[1] is read
  // just below and would be empty without a match.
  ASSERT_TRUE(std::regex_search(html, m, std::regex("data-id=\"([0-9a-f]{16})\"")));
  auto bytes = std::vector<uint8_t>(pdf.begin(), pdf.end());
  EXPECT_EQ(std::stoull(m[1].str(), nullptr, 16), pdfview::document_key(bytes));
  EXPECT_NE(html.find("<a id=dl href=\"http://example.test/dir/report.pdf\" download title=\"Download\">"), std::string::npos);
}

// The viewer's script is its file of src/page/scripts, byte for byte,
// inside the page's one script element.
TEST(PdfViewer, CarriesItsScriptFromItsFile) {
  const char* root = std::getenv("LARKSPAN_SOURCE_DIR");
  // Binary mode keeps line endings untouched, as the comparison is byte for byte. Without the
  // environment variable the path is taken relative to the working directory.
  std::ifstream in(std::string(root ? root : ".") + "/src/page/scripts/pdfview.js", std::ios::binary);
  ASSERT_TRUE(in);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(page::script_source("pdfview.js"), file);
  EXPECT_TRUE(page::script_source("none.js").empty());
  // An HTML parser ends a script element at the first "</script", even inside a string or comment
  // of the script, so the file must not contain that text anywhere.
  EXPECT_EQ(file.find("</script"), std::string::npos);
  std::string html = pdfview::viewer_page(body(simple_pdf()), url("http://example.test/s.pdf"));
  EXPECT_NE(html.find("<script>" + file + "</script></body></html>"), std::string::npos);
}

TEST(PdfViewer, TitleComesFromInfoOrTheFileName) {
  struct Case {
    std::string info_title;  // empty: no Info
    const char* url;
    std::string want;
  };
  // A title from Info wins after trimming, and a blank one counts as missing. Then comes the last
  // path segment, percent-decoded and with a trailing slash ignored, so /docs/ gives "docs"; a
  // bare root gives "document.pdf". In the sixth case octal 223 is byte 0x93, which PDFDocEncoding
  // maps to the fi ligature, and 351 is 0xE9, an e with acute accent.
  const Case cases[] = {
      {"<FEFF00480069>", "http://h/x.pdf", "Hi"},
      {"(  Spaced  )", "http://h/x.pdf", "Spaced"},
      {"(   )", "http://h/a/b%20c.pdf", "b c.pdf"},
      {"", "http://h/docs/", "docs"},
      {"", "http://h/", "document.pdf"},
      {"(R\\223sum\\351)", "http://h/x.pdf", "R\xEF\xAC\x81sum\xC3\xA9"},
      {"(a<b)", "http://h/x.pdf", "a&lt;b"},
  };
  for (const Case& c : cases) {
    // The Info dictionary is the first extra object, hence number 5 in the trailer.
    std::string pdf = c.info_title.empty() ? simple_pdf() : simple_pdf("", {"<< /Title " + c.info_title + " >>"}, "/Info 5 0 R");
    std::string html = pdfview::viewer_page(body(pdf), url(c.url));
    EXPECT_NE(html.find("<title>" + c.want + "</title>"), std::string::npos) << c.url << " " << c.info_title;
  }
  EXPECT_EQ(pdfview::decode_text_string("\xFE\xFF\xD8\x3D\xDE\x00"), "\xF0\x9F\x98\x80");
  // The UTF-8 byte order mark selects UTF-8 and is dropped from the result. The literal is split
  // before "caf" because c, a and f are hex digits and would otherwise be read as part of the \xBF
  // escape; the "b" in the next line is split off for the same reason.
  EXPECT_EQ(pdfview::decode_text_string("\xEF\xBB\xBF" "caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(pdfview::decode_text_string("a\x18\x9F" "b"), "a  b");
}

TEST(PdfViewer, KeepsTheEightMostRecentDocuments) {
  std::vector<uint64_t> keys;
  for (int i = 0; i < 9; ++i) {
    // The trailing PDF comment changes the bytes and nothing that is shown, so the nine documents
    // get nine different keys.
    std::string pdf = simple_pdf() + "% variant " + std::to_string(i) + "\n";
    // The HTML is discarded; the call is made for its side effect of storing the document.
    pdfview::viewer_page(body(pdf), url("http://h/" + std::to_string(i) + ".pdf"));
    keys.push_back(pdfview::document_key(std::vector<uint8_t>(pdf.begin(), pdf.end())));
  }
  // Nine documents went into eight places, so the first is gone and the other eight remain. The
  // cache outlives a single call, so documents stored by earlier tests are pushed out here as
  // well.
  EXPECT_EQ(pdfview::cache_lookup(keys[0]), nullptr);
  for (int i = 1; i < 9; ++i) EXPECT_NE(pdfview::cache_lookup(keys[size_t(i)]), nullptr) << i;
  // Page images go only to the viewer pages made for the document.
  EXPECT_NE(pdfview::cache_lookup_for_viewer(keys[8], "http://h/8.pdf"), nullptr);
  EXPECT_NE(pdfview::cache_lookup_for_viewer(keys[8], "http://h/8.pdf#page-2"), nullptr);  // after a link
  EXPECT_EQ(pdfview::cache_lookup_for_viewer(keys[8], "http://evil.test/"), nullptr);
}

TEST(PdfViewer, LinkAreasKeepWebLinksAndDestinationsOnly) {
  std::string annots =
      "/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] "
      "/AA << /O << /S /URI /URI (http://opened.test/) >> >>";
  // These become objects 5 to 14, in the order of the Annots array. Only the first (a web address
  // with blanks around it) and the sixth entry's neighbour before it (a destination on page 2) may
  // become links. The rest fail by scheme, by action type, by an unknown destination name or by a
  // rectangle just half a unit wide.
  std::vector<std::string> more = {
      "<< /Subtype /Link /Rect [20 10 120 30] /A << /S /URI /URI ( https://example.test/a ) >> >>",
      "<< /Subtype /Link /Rect [0 0 50 50] /A << /S /URI /URI (javascript:alert(1)) >> >>",
      "<< /Subtype /Link /Rect [0 0 0.5 50] /A << /S /URI /URI (http://narrow.test/) >> >>",
      "<< /Subtype /Link /Rect [0 0 50 50] /A << /S /Launch /F (calc.exe) >> >>",
      "<< /Subtype /Link /Rect [0 50 100 100] /Dest [4 0 R /Fit] >>",
      "<< /Subtype /Link /Rect [0 0 50 50] /A << /S /GoTo /D (nowhere) >> >>",
      "<< /Subtype /Link /Rect [0 0 50 50] /A << /S /URI /URI (file:///etc/passwd) >> >>",
      "<< /Subtype /Link /Rect [0 0 50 50] /A << /S /JavaScript /JS (app.launchURL\\(1\\)) >> >>",
      "<< /Subtype /Link /Rect [0 0 50 50] /A << /S /GoToR /F (other.pdf) /D [0 /Fit] >> >>",
      "<< /Subtype /Link /Rect [0 0 50 50] /A << /S /URI /URI (  JavaScript:alert(2)) >> >>",
  };
  // Actions the document would run by itself (on opening, on a page) are never taken.
  std::string html = pdfview::viewer_page(
      body(simple_pdf(annots, more, "", "/OpenAction << /S /JavaScript /JS (app.alert\\(3\\)) >>")), url("http://h/l.pdf"));
  EXPECT_EQ(html.find("opened.test"), std::string::npos);
  EXPECT_EQ(html.find("app."), std::string::npos);
  EXPECT_EQ(html.find("other.pdf"), std::string::npos);
  // PDF rectangles count y from the bottom, CSS from the top. For [20 10 120 30] on a 200 x 100
  // page, left is 20/200 = 10%, top is (100 - 30)/100 = 70%, width is 100/200 = 50% and height is
  // 20/100 = 20%.
  EXPECT_NE(html.find("<a class=ln href=\"https://example.test/a\" style=\"left:10.000%;top:70.000%;width:50.000%;height:20.000%\"></a>"),
            std::string::npos);
  EXPECT_NE(html.find("<a class=ln href=\"#page-2\" style=\"left:0.000%;top:0.000%;width:50.000%;height:50.000%\"></a>"),
            std::string::npos);
  size_t links = 0;
  for (size_t p = html.find("class=ln"); p != std::string::npos; p = html.find("class=ln", p + 1)) ++links;
  // The total covers the entries that have no search of their own, such as the narrow rectangle,
  // the unknown destination and the file: address.
  EXPECT_EQ(links, 2u);
  EXPECT_EQ(html.find("javascript"), std::string::npos);
  EXPECT_EQ(html.find("calc.exe"), std::string::npos);
}

pdf::TextRun run(const std::string& text, float x0, float x1, float baseline = 100, float fs = 10) {
  pdf::TextRun r;
  r.text = text;
  r.x0 = r.origin_x = x0;
  r.x1 = x1;
  r.y0 = baseline - 0.8f * fs;
  r.y1 = baseline + 0.2f * fs;
  r.baseline = baseline;
  r.font_size = fs;
  return r;
}

TEST(PdfTextLayer, MergesRunsIntoLineFragments) {
  pdf::TextRun up = run("up", 0, 10);
  up.dir_x = 0;
  up.dir_y = -1;
  struct Case {
    const char* name;
    std::vector<pdf::TextRun> runs;
    std::vector<std::string> texts;
  };
  // Distances are in ems of the default size 10, so a gap from 20 to 22 is 0.2 em and one from 20
  // to 36 is 1.6 em. Repeated text is dropped at the same place or 0.5 units (0.05 em) away, but
  // kept when shifted by 2 units or drawn on another baseline. Items come out in the order of the
  // runs.
  const Case cases[] = {
      {"gap 0.2 em adds a space", {run("ab", 0, 20), run("cd", 22, 40)}, {"ab cd"}},
      {"gap 0.1 em joins", {run("ab", 0, 20), run("cd", 21, 40)}, {"abcd"}},
      {"gap 1.6 em splits", {run("ab", 0, 20), run("cd", 36, 50)}, {"ab", "cd"}},
      {"baseline 0.35 em lower splits", {run("ab", 0, 20), run("cd", 20, 40, 103.5f)}, {"ab", "cd"}},
      {"overlap 0.5 em splits", {run("ab", 0, 20), run("cd", 15, 40)}, {"ab", "cd"}},
      {"white space runs give one space", {run("ab", 0, 20), run(" ", 20, 22), run(" ", 22, 24), run("cd", 24, 40)}, {"ab cd"}},
      {"rotated runs stay alone", {run("ab", 0, 20), up, run("cd", 20, 40)}, {"ab", "up", "cd"}},
      {"ligature expands", {run("\xEF\xAC\x81nd", 0, 20)}, {"find"}},
      {"blank items are dropped", {run("   ", 0, 20)}, {}},
      {"trailing space goes", {run("ab ", 0, 20)}, {"ab"}},
      {"text drawn over itself counts once", {run("ab", 0, 20), run("ab", 0, 20), run("ab", 0.5f, 20.5f)}, {"ab"}},
      {"the same text further on stays",
       {run("ab", 0, 20), run("ab", 2, 22), run("ab", 0, 20, 112)},
       {"ab", "ab", "ab"}},
      {"other text over it stays", {run("ab", 0, 20), run("ac", 0, 20)}, {"ab", "ac"}},
  };
  for (const Case& c : cases) {
    auto items = pdfview::merge_runs(c.runs);
    std::vector<std::string> texts;
    for (const TextItem& i : items) texts.push_back(i.text);
    EXPECT_EQ(texts, c.texts) << c.name;
  }
  // Runs of different sizes still merge. The item spans 5 to 40, so its width is 35, and it keeps
  // the first run's font size, but its top is the higher of the two: 100 - 0.8 * 12 = 90.4 rather
  // than 92.
  auto items = pdfview::merge_runs({run("ab", 5, 20), run("cd", 22, 40, 100, 12)});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].left, 5);
  EXPECT_EQ(items[0].width, 35);
  EXPECT_EQ(items[0].font_size, 10);
  EXPECT_FLOAT_EQ(items[0].top, 100 - 9.6f);
}

TEST(PdfTextLayer, SpansCoverTheTextWithClampedSpacing) {
  // The spacing depends on the measured width of the text, which needs a font.
  if (!pdfview::default_font()) GTEST_SKIP() << "no Arial family installed";
  // Letter spacing stretches or squeezes text to the item's width, within -0.5 em and 2 em. Two
  // narrow letters over 100 units at size 10 would need several em each, so they stop at 2; eight
  // wide letters in 1 unit stop at -0.5.
  TextItem wide{"ii", 10, 20, 100, 10};
  TextItem narrow{"WWWWWWWW", 10, 20, 1, 10};
  TextItem exact{"a<b", 0, 0, 0, 0.5f};
  std::string w = pdfview::text_span(wide, 200, 100);
  EXPECT_EQ(w, "<span style=\"left:5.000%;top:20.000%;font-size:10.00em;letter-spacing:2.0000em\">ii</span>");
  std::string n = pdfview::text_span(narrow, 200, 100);
  EXPECT_NE(n.find("letter-spacing:-0.5000em"), std::string::npos);
  // A page width of zero must give 0% rather than a division by zero, and the font size of 0.5 is
  // raised to 1.
  std::string z = pdfview::text_span(exact, 0, 100);
  EXPECT_NE(z.find("left:0.000%;top:0.000%;font-size:1.00em"), std::string::npos);
  EXPECT_NE(z.find(">a&lt;b<"), std::string::npos);
}

TEST(PdfTextLayer, SplitsPagesIntoChunksPerThread) {
  struct Case {
    size_t pages, processors, chunk, threads;
  };
  // The chunk is the page count shared out over the processors, rounded up: 10 pages on 2 give 5.
  // Having 64 processors yields the same chunk as 8, so the number of threads stays bounded. With
  // no pages the chunk is still 1, which keeps the division below valid.
  const Case cases[] = {{3, 8, 1, 3}, {20, 8, 3, 7}, {20, 64, 3, 7}, {1, 8, 1, 1}, {0, 8, 1, 0}, {10, 2, 5, 2}};
  for (const Case& c : cases) {
    size_t chunk = pdfview::extraction_chunk(c.pages, c.processors);
    EXPECT_EQ(chunk, c.chunk) << c.pages << " " << c.processors;
    // Rounding up counts a last, shorter chunk: 20 pages in threes give (20 + 2) / 3 = 7 threads,
    // the last with two pages.
    EXPECT_EQ((c.pages + chunk - 1) / chunk, c.threads);
  }
}

TEST(PdfViewer, ParsesPageUrls) {
  struct Case {
    const char* path;
    bool ok;
    uint64_t key;
    size_t page;
    float scale;
  };
  // The form is key/page/scale, with a hex key and a zero-based page. A missing or unreadable
  // scale falls back to 1.5, while a bad key or page refuses the whole address. Seventeen hex
  // digits starting with 1 exceed 64 bits and are refused rather than wrapped.
  const Case cases[] = {
      {"00000000000000ff/3/2.5", true, 255, 3, 2.5f}, {"+ff/0", true, 255, 0, 1.5f}, {"ff/1/x", true, 255, 1, 1.5f},
      {"/1/1", false, 0, 0, 0},  {"+/1", false, 0, 0, 0}, {"fg/1", false, 0, 0, 0}, {"10000000000000000/1", false, 0, 0, 0},
      {"ff/-1", false, 0, 0, 0}, {"ff", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto r = pdfview::parse_page_url(c.path);
    // Has to stop the test on a mismatch, since the result is dereferenced further down.
    ASSERT_EQ(r.has_value(), c.ok) << c.path;
    if (!r) continue;
    EXPECT_EQ(r->key, c.key) << c.path;
    EXPECT_EQ(r->page, c.page) << c.path;
    EXPECT_EQ(r->scale, c.scale) << c.path;
  }
}

TEST(PdfViewer, TextLayerHoldsThePageText) {
  std::string content = "BT /F1 12 Tf 20 50 Td (Findable words) Tj ET";
  std::string pdf = pdftest::one_page(content, "<< /Font << /F1 5 0 R >> >>",
                                      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  std::string html = pdfview::viewer_page(body(pdf), url("http://h/t.pdf"));
  EXPECT_NE(html.find("<div class=tl><span style=\"left:10.000%;top:"), std::string::npos);
  EXPECT_NE(html.find("em\">Findable words</span></div>"), std::string::npos);
}

TEST(PdfViewer, TextLayerHoldsFormValuesAndShownAppearancesOnly) {
  // A filled text field without an appearance, a stamp whose appearance
  // says a word, and a hidden one whose word stays out of find and copy.
  const std::string stamp = "BT /F1 10 Tf 2 4 Td (Approved) Tj ET", secret = "BT /F1 10 Tf 2 4 Td (Secret) Tj ET";
  // Wraps content in a form XObject that draws with the font in object 5. Length is computed from
  // the content, so the text can change without breaking the stream.
  auto form = [](const std::string& content) {
    return "<< /Subtype /Form /BBox [0 0 80 20] /Resources << /Font << /F1 5 0 R >> >> /Length " +
           std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  };
  // Objects refer to each other by position: 5 is the font, 6 the text field, 7 and 8 the stamps,
  // 9 and 10 their appearances. The empty object 4 holds its place, and removing it would shift
  // all later numbers. Flag /F 2 on the second stamp is the annotation flag for hidden.
  std::string pdf = pdftest::build({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /DR << /Font << /Helv 5 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [6 0 R 7 0 R 8 0 R] >>",
      "<< >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (who) /V (Jane Doe) /DA (/Helv 12 Tf 0 g) /Rect [10 60 190 84] >>",
      "<< /Type /Annot /Subtype /Stamp /Rect [10 10 90 30] /AP << /N 9 0 R >> >>",
      "<< /Type /Annot /Subtype /Stamp /F 2 /Rect [100 10 180 30] /AP << /N 10 0 R >> >>",
      form(stamp),
      form(secret),
  });
  std::string html = pdfview::viewer_page(body(pdf), url("http://h/form.pdf"));
  EXPECT_NE(html.find("em\">Jane Doe</span>"), std::string::npos);
  EXPECT_NE(html.find("em\">Approved</span>"), std::string::npos);
  EXPECT_EQ(html.find("Secret"), std::string::npos);
}

// A document of `n` pages, page i saying "word{i}" and linking to the first.
std::string numbered_pdf(size_t n) {
  // The page tree, object 2, stays empty until the loop has collected the page references.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (size_t i = 0; i < n; ++i) {
    // Page i is object 4 + 2i and its content the one after it, so page 0 is objects 4 and 5 and
    // page 13 is 30 and 31. The words count from 0, whereas the viewer's page-N ids count from 1:
    // word12 is on page-13.
    size_t page = 4 + 2 * i, content = page + 1;
    kids += std::to_string(page) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                   std::to_string(content) + " 0 R /Annots [<< /Subtype /Link /Rect [0 0 50 50] /Dest [4 0 R /Fit] >>] >>");
    std::string text = "BT /F1 12 Tf 20 50 Td (word" + std::to_string(i) + ") Tj ET";
    objs.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>";
  return pdftest::build(objs);
}

TEST(PdfViewer, LongDocumentsGetTheirLaterTextLayersOnRequest) {
  std::string pdf = numbered_pdf(14);
  const std::string viewer = "http://h/long.pdf";
  std::string html = pdfview::viewer_page(body(pdf), url(viewer));
  // The first twelve pages carry their layers; the others an empty slot.
  EXPECT_NE(html.find(">word11</span></div><a class=ln href=\"#page-1\""), std::string::npos);
  EXPECT_EQ(html.find("word12"), std::string::npos);
  EXPECT_NE(html.find("id=page-13 style=\"width:200em;height:100em\"><img class=im data-pg=12 alt=\"\"><div class=lz></div></div>"),
            std::string::npos);
  // Sixteen digits and the terminating zero. The padding matters for matching the form in which
  // the viewer page writes the key.
  char key[17];
  std::snprintf(key, sizeof key, "%016llx",
                static_cast<unsigned long long>(pdfview::document_key(std::vector<uint8_t>(pdf.begin(), pdf.end()))));
  std::string k = key;
  // Requests count pages from 0, so /13 is the last of the 14 pages.
  auto one = pdfview::page_layer_for_viewer(k + "/13", viewer);
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->starts_with("<div class=tl><span style=\"left:10.000%;")) << *one;
  EXPECT_NE(one->find(">word13</span></div><a class=ln href=\"#page-1\""), std::string::npos) << *one;
  // Consecutive pages in one answer, cut at the last page.
  auto two = pdfview::page_layer_for_viewer(k + "/12/5", viewer);
  ASSERT_TRUE(two);
  // The marker stands between layers, not after each one. Five pages are asked for from page 12,
  // two exist, and so exactly one marker is expected.
  size_t cut = two->find("<!---->");
  ASSERT_NE(cut, std::string::npos);
  EXPECT_NE(two->substr(0, cut).find(">word12<"), std::string::npos);
  EXPECT_NE(two->substr(cut).find(">word13<"), std::string::npos);
  EXPECT_EQ(two->find("<!---->", cut + 1), std::string::npos);
  // Only the viewer pages made for the document are answered, and only for its pages.
  EXPECT_FALSE(pdfview::page_layer_for_viewer(k + "/13", "http://evil.test/"));
  EXPECT_FALSE(pdfview::page_layer_for_viewer(k + "/14", viewer));
  EXPECT_FALSE(pdfview::page_layer_for_viewer(k + "/1/0", viewer));
  // Unlike the scale of a page image address, an unreadable page count is refused instead of
  // replaced by a default.
  EXPECT_FALSE(pdfview::page_layer_for_viewer(k + "/1/x", viewer));
  EXPECT_FALSE(pdfview::page_layer_for_viewer("zz/1", viewer));
}

// Find searches the text of every page, the far ones whose layers the
// viewer page does not hold included, and only for the viewer made for it.
TEST(PdfViewer, FindSearchesTheWholeDocumentsText) {
  std::string pdf = numbered_pdf(400);
  const std::string viewer = "http://h/find.pdf";
  auto shields = shields::load(std::nullopt);
  // The markup is always made for `viewer`, while the page is committed under the given address. A
  // difference in what find returns therefore comes from the page's address alone.
  auto committed = [&](const std::string& address) {
    return page::Page::commit_document(
        page::LoadOutcome::from_html(url(address), pdfview::viewer_page(body(pdf), url(viewer)), {}), *shields,
        std::nullopt, std::nullopt);
  };
  page::Page page = committed(viewer);
  auto find = [&](const page::Page& p, const std::u32string& query) {
    return pdfview::find_in_shown_document(*p.document->borrow(), p.url.serialize(), query);
  };
  struct Case {
    std::u32string query;
    std::vector<size_t> pages;
  };
  // Matching is by substring, so word39 hits page 39 and pages 390 to 399, in page order. Page
  // numbers have no leading zeros, which leaves word0 with a single match.
  const Case cases[] = {
      {U"word399", {399}},
      {U"word39", {39, 390, 391, 392, 393, 394, 395, 396, 397, 398, 399}},
      {U"word0", {0}},
      {U"Word0", {}},  // as case goes
      {U"nothing", {}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> pages;
    for (const pdfview::DocumentMatch& m : find(page, c.query)) pages.push_back(m.page);
    EXPECT_EQ(pages, c.pages);
  }
  // Where the match lies on its page: the line drawn at (20, 50) in a
  // 200 x 100 page, 12 high, "word" before it.
  auto far = find(page, U"399");
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0].page, 399u);
  // The match starts after "word", so its left edge must lie clearly right of 20. The baseline at
  // y = 50 from the bottom is also 50 from the top of a page 100 high, and the top of the line is
  // about one font size above it. The bounds are loose because glyph widths depend on the font.
  EXPECT_GT(far[0].left, 30.0f);
  EXPECT_LT(far[0].left, 60.0f);
  EXPECT_NEAR(far[0].top, 50.0f - 12.0f, 4.0f);
  EXPECT_GT(far[0].width, 10.0f);
  // The markup copied to another address finds nothing.
  EXPECT_TRUE(find(committed("http://evil.test/copy.html"), U"word1").empty());
}

TEST(PdfViewer, EmbedAndObjectElementsShowingAPdf) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> attrs;
    bool pdf;
  };
  // A given type decides alone, whatever its case, so an SVG type overrules a .pdf name. Without a
  // type the path's extension decides, ignoring case, query and fragment. An address is needed
  // either way.
  const Case cases[] = {
      {"embed", {{"type", "application/pdf"}, {"src", "doc"}}, true},
      {"embed", {{"type", "Application/PDF"}, {"src", "doc"}}, true},
      {"embed", {{"src", "dir/Doc.PDF?x=1#page=2"}}, true},
      {"embed", {{"src", "movie.swf"}}, false},
      {"embed", {{"type", "image/svg+xml"}, {"src", "a.pdf"}}, false},
      {"embed", {{"type", "application/pdf"}}, false},  // no address
      {"object", {{"type", "application/pdf"}, {"data", "doc"}}, true},
      {"object", {{"data", "doc.pdf"}}, true},
      {"object", {{"type", "application/pdf"}, {"src", "doc.pdf"}}, false},  // an object's address is its data
      {"iframe", {{"src", "doc.pdf"}}, false},  // a frame of its own kind
  };
  for (const Case& c : cases) {
    dom::ElementData e;
    e.name = c.name;
    for (const auto& [k, v] : c.attrs) e.set_attribute(k, v);
    EXPECT_EQ(pdfview::embeds_pdf(e), c.pdf) << c.name << " " << c.attrs.size();
  }
}

TEST(PdfViewer, APageKeepsOnlyItsNewestRenderedPdfPages) {
  auto shields = shields::load(std::nullopt);
  auto p = page::Page::commit_document(
      page::LoadOutcome::from_html(*net::Url::parse("http://h/a.pdf"), "<img src=https://h/logo.png>", {}), *shields,
      std::nullopt, std::nullopt);
  auto picture = [](uint32_t side) {
    auto img = std::make_shared<image::Image>();
    // No pixels are allocated, which matters for the 12000-pixel pictures below at 576 MB each.
    img->width = img->height = side;  // only the size is read
    return std::shared_ptr<const image::Image>(img);
  };
  // Stored first and thus the oldest entry, yet it must survive to the end: the limit applies to
  // names starting with "pdf-page:".
  p.store_decoded_image("https://h/logo.png", picture(1000), std::nullopt, nullptr, false);
  // 200 pages of 4 MB: the oldest go once they pass 384 MiB.
  for (int i = 0; i < 200; ++i) p.store_decoded_image("pdf-page:ff/" + std::to_string(i) + "/1", picture(1000), std::nullopt, nullptr, false);
  size_t pages = 0;
  for (const auto& [u, img] : p.decoded_images) pages += u.starts_with("pdf-page:");
  // A picture counts as 1000 * 1000 * 4 = 4,000,000 bytes, and 384 MiB is 402,653,184, so 100 fit
  // and 101 do not. Pages 100 to 199 remain, and page 99 is the last one dropped.
  EXPECT_EQ(pages, 100u);
  EXPECT_TRUE(p.decoded_images.contains("pdf-page:ff/199/1"));
  EXPECT_FALSE(p.decoded_images.contains("pdf-page:ff/99/1"));
  EXPECT_TRUE(p.decoded_images.contains("https://h/logo.png"));
  // Pages each beyond the bound: the newest six stay.
  for (int i = 0; i < 10; ++i) p.store_decoded_image("pdf-page:ff/" + std::to_string(i) + "/8", picture(12000), std::nullopt, nullptr, false);
  pages = 0;
  for (const auto& [u, img] : p.decoded_images) pages += u.starts_with("pdf-page:");
  // One of these alone exceeds the limit, so the minimum of six decides. The count also shows that
  // the smaller pages from before are all gone, being older.
  EXPECT_EQ(pages, 6u);
  EXPECT_TRUE(p.decoded_images.contains("pdf-page:ff/9/8"));
}

}  // namespace
