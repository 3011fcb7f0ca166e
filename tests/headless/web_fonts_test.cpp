// The faces of a page's @font-face rules, end to end: which the program
// fetches, and what document.fonts tells the page's scripts about them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../page/site_server.h"
#include "base/file.h"
#include "support/testdata.h"

namespace {

namespace fs = std::filesystem;

struct Loaded {
  std::string eval;  // what --eval printed
  std::string err;
};

// Loads `page` from the server in the headless program and evaluates `js` after `wait` seconds.
Loaded load(const pagetest::SiteServer& site, const std::string& page, const std::string& js, int wait = 3) {
  char tmpl[] = "/tmp/larkspan-webfonts-XXXXXX";
  fs::path box = ::mkdtemp(tmpl);
  std::string cmd = "cd '" + box.string() + "' && APPDATA='" + box.string() + "/appdata' timeout 60 '" +
                    LARKSPAN_PROGRAM "' --headless " + site.url(page) + " --wait " + std::to_string(wait) +
                    " --eval '" + js + "' >out.txt 2>err.txt";
  int status = std::system(cmd.c_str());
  Loaded r;
  r.err = base::read_file((box / "err.txt").string()).value_or("");
  fs::remove_all(box);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << r.err;
  size_t at = r.err.find("eval: Ok(\"");
  if (at != std::string::npos) r.eval = r.err.substr(at + 10, r.err.find("\")", at) - at - 10);
  return r;
}

std::string font_bytes() {
  return base::read_file(testsupport::source_path("tests/font/data/dejavu-subset.ttf").string()).value_or("");
}

// Two faces of which the text uses one: the other is fetched only when a
// script asks for it, and the set tells each face's state as it goes. The
// faces a script loads are named by the set's loadingdone however fast
// they load, once the load of the failing face the script starts at once
// has ended too, as in Chromium.
constexpr const char* kTwoFaces =
    "<!doctype html><meta charset=utf-8><style>"
    "@font-face { font-family: Used; src: url(/used.ttf); }"
    "@font-face { font-family: Spare; src: url(/spare.ttf); font-weight: 700; unicode-range: U+0-7F; }"
    "@font-face { font-family: Broken; src: url(/broken.ttf); }"
    "p { font-family: Used, serif; }</style><p>Hello</p>"
    "<script>"
    "var st = () => [...document.fonts].map(f => f.family + \":\" + f.status).join();"
    "var seen = [\"size=\" + document.fonts.size + \" \" + st()];"
    "document.fonts.addEventListener(\"loadingdone\", e => seen.push(\"done \" + e.fontfaces.map(f => f.family)));"
    "document.fonts.ready.then(() => {"
    "  seen.push(\"ready \" + st() + \" check=\" + document.fonts.check(\"16px Used\") +"
    "            document.fonts.check(\"16px Spare\") + document.fonts.check(\"16px Spare\", \"\\u0400\"));"
    "  return document.fonts.load(\"bold 16px Spare\");"
    "}).then(faces => {"
    "  seen.push(\"load \" + faces.map(f => f.family + \":\" + f.status) + \" \" + st());"
    "  return document.fonts.load(\"16px Broken\");"
    "}).catch(e => seen.push(\"broken \" + e.name + \" \" + st()));"
    "</script>";

TEST(WebFonts, OnlyTheFacesTheTextUsesAreFetchedAndTheSetFollowsThem) {
  pagetest::SiteServer site({{"/page.html", {"text/html", kTwoFaces}},
                             {"/used.ttf", {"font/ttf", font_bytes()}},
                             {"/spare.ttf", {"font/ttf", font_bytes()}},
                             {"/broken.ttf", {"font/ttf", "", 404}}});
  Loaded r = load(site, "/page.html", "seen.join(\" | \")");
  EXPECT_EQ(r.eval,
            "size=3 Used:unloaded,Spare:unloaded,Broken:unloaded | done Used"
            " | ready Used:loaded,Spare:unloaded,Broken:unloaded check=truefalsetrue"
            " | load Spare:loaded Used:loaded,Spare:loaded,Broken:unloaded"
            " | broken NetworkError Used:loaded,Spare:loaded,Broken:error | done Spare")
      << r.err;
  EXPECT_EQ(site.heads_for("/used.ttf").size(), 1u);
  EXPECT_EQ(site.heads_for("/spare.ttf").size(), 1u);
  EXPECT_EQ(site.heads_for("/broken.ttf").size(), 1u);
}

// A script that first asks for the ready promise once the faces have
// settled, on a page with nothing else to do, sees it resolve: nothing but
// the promise itself is left to make the page take another step.
TEST(WebFonts, ReadyResolvesOnAnIdlePage) {
  const std::string page =
      "<!doctype html><meta charset=utf-8><style>"
      "@font-face { font-family: Used; src: url(/used.ttf); }"
      "@font-face { font-family: Broken; src: url(/broken.ttf); }"
      "p { font-family: Broken, Used, serif; }</style><p>Hello</p>"
      "<script>var seen = \"none\"; onload = () => setTimeout(() => document.fonts.ready.then(() =>"
      " { seen = [...document.fonts].map(f => f.family + \":\" + f.status).join(); }), 300);</script>";
  pagetest::SiteServer site({{"/page.html", {"text/html", page}},
                             {"/used.ttf", {"font/ttf", font_bytes()}},
                             {"/broken.ttf", {"font/ttf", "", 404}}});
  Loaded r = load(site, "/page.html", "seen");
  EXPECT_EQ(r.eval, "Used:loaded,Broken:error") << r.err;
}

// Without a script asking, the faces no text uses are never fetched; the
// ones text and the inline elements around it use are picked by family,
// weight and style, and the faces of a rule that goes leave the set.
TEST(WebFonts, FacesAreFetchedByTheFamilyWeightAndStyleTheTextAsksFor) {
  std::string page =
      "<!doctype html><meta charset=utf-8><style id=s>"
      "@font-face { font-family: F; src: url(/regular.ttf); }"
      "@font-face { font-family: F; src: url(/bold.ttf); font-weight: 700; }"
      "@font-face { font-family: F; src: url(/italic.ttf); font-style: italic; }"
      "@font-face { font-family: F; src: url(/black-italic.ttf); font-style: italic; font-weight: 900; }"
      "@font-face { font-family: G; src: url(/g.ttf); }"
      "@font-face { font-family: H; src: url(/h.ttf); }"
      "@font-face { font-family: Cyrillic; src: url(/cyrillic.ttf); unicode-range: U+0400-04FF; }"
      "@font-face { font-family: Icons; src: url(/icons.ttf); }"
      "@font-face { font-family: Field; src: url(/field.ttf); }"
      "p { font-family: F; } .none { display: none; font-family: H; }"
      ".icon::before { content: \"*\"; font-family: Icons; } input { font-family: Field; }</style>"
      "<p>regular</p><p><b>bold</b> <i><b>heavy italic</b></i></p>"
      "<p style=\"font-family: serif, G\">generic first</p><div class=none>hidden</div>"
      "<p style=\"font-family: Cyrillic\">latin text</p><div class=icon></div><input value=typed>";
  pagetest::SiteServer site({{"/page.html", {"text/html", page}}});
  for (const char* path : {"/regular.ttf", "/bold.ttf", "/italic.ttf", "/black-italic.ttf", "/g.ttf", "/h.ttf",
                           "/cyrillic.ttf", "/icons.ttf", "/field.ttf"}) {
    site.set_answer(path, {"font/ttf", font_bytes()});
  }
  Loaded r = load(site, "/page.html",
               "[...document.fonts].map(f => f.style + \" \" + f.weight + \" \" + f.status).join() + \" | \" +"
               "(document.getElementById(\"s\").remove(), document.fonts.size)");
  EXPECT_EQ(r.eval,
            "normal normal loaded,normal 700 loaded,italic normal loaded,italic 900 loaded,"
            "normal normal unloaded,normal normal unloaded,normal normal unloaded,normal normal loaded,"
            "normal normal loaded | 0")
      << r.err;
  struct Case {
    const char* path;
    size_t requests;
  } cases[] = {{"/regular.ttf", 1}, {"/bold.ttf", 1},  {"/italic.ttf", 1},   {"/black-italic.ttf", 1},
               {"/g.ttf", 0},       {"/h.ttf", 0},     {"/cyrillic.ttf", 0},
               {"/icons.ttf", 1},   {"/field.ttf", 1}};
  for (const Case& c : cases) EXPECT_EQ(site.heads_for(c.path).size(), c.requests) << c.path;
}

// Faces split by unicode-range are fetched for the characters of the text
// laid out in their family: those of a range the text leaves out are not,
// and the text's characters go on to the next family while the first
// family's faces load, as they fall back there meanwhile.
TEST(WebFonts, FacesSplitByUnicodeRangeAreFetchedForTheTextsCharacters) {
  const std::string faces =
      "<!doctype html><meta charset=utf-8><style>"
      "@font-face { font-family: F; src: url(/latin.ttf); unicode-range: U+0-FF; }"
      "@font-face { font-family: F; src: url(/cyrillic.ttf); unicode-range: U+400-4FF; }"
      "@font-face { font-family: F; src: url(/kana.ttf); unicode-range: U+3040-309F; }"
      "@font-face { font-family: G; src: url(/greek.ttf); unicode-range: U+370-3FF; }"
      "@font-face { font-family: G; src: url(/g-latin.ttf); unicode-range: U+0-FF; }"
      "p { font-family: F, G, serif; }</style>";
  struct Case {
    const char* body;
    const char* fetched;  // of latin, cyrillic, kana, greek, g-latin
  } cases[] = {
      {"<p>latin</p>", "10001"},
      {"<p><b>\u043f\u0440\u0438\u0432\u0435\u0442</b></p>", "01000"},
      {"<p>latin \u03b1\u03b2\u03b3</p>", "10011"},
      {"<p></p><p style=\"font-family: serif, F\">x</p>", "00000"},
  };
  const char* paths[] = {"/latin.ttf", "/cyrillic.ttf", "/kana.ttf", "/greek.ttf", "/g-latin.ttf"};
  for (const Case& c : cases) {
    pagetest::SiteServer site({{"/page.html", {"text/html", faces + c.body}}});
    for (const char* path : paths) site.set_answer(path, {"font/ttf", font_bytes()});
    Loaded r = load(site, "/page.html", "document.fonts.size");
    EXPECT_EQ(r.eval, "5") << r.err;
    std::string fetched;
    for (const char* path : paths) fetched += site.heads_for(path).empty() ? '0' : '1';
    EXPECT_EQ(fetched, c.fetched) << c.body;
  }
}

std::string cantarell_bytes() {
  return base::read_file(testsupport::source_path("tests/font/data/cantarell-subset.otf").string()).value_or("");
}

// Each character is drawn from the face whose range holds it, and a file
// two rules name serves both: "AÀ" in F measures "A" of the ASCII face and
// "À" of the Latin-1 face, which family G shares (and draws otherwise than
// the serif face); each span's run is rounded up to a 64th of a pixel.
TEST(WebFonts, CharactersAreDrawnFromTheFacesOfTheirRanges) {
  const std::string page =
      "<!doctype html><meta charset=utf-8><style>"
      "@font-face { font-family: F; src: url(/ascii.ttf); unicode-range: U+0-7F; }"
      "@font-face { font-family: F; src: url(/latin1.otf); unicode-range: U+80-FF; }"
      "@font-face { font-family: G; src: url(/latin1.otf); }"
      "@font-face { font-family: H; src: url(/ascii-too.ttf); }"
      "span { font-size: 40px }</style>"
      "<span id=f style=\"font-family: F, serif\">A\u00c0</span> <span id=g style=\"font-family: G, serif\">\u00c0</span>"
      " <span id=h style=\"font-family: H, serif\">A</span> <span id=s style=\"font-family: serif\">\u00c0</span>";
  pagetest::SiteServer site({{"/page.html", {"text/html", page}}});
  site.set_answer("/ascii.ttf", {"font/ttf", font_bytes()});
  site.set_answer("/ascii-too.ttf", {"font/ttf", font_bytes()});
  site.set_answer("/latin1.otf", {"font/otf", cantarell_bytes()});
  Loaded r = load(site, "/page.html",
                  "var w = id => document.getElementById(id).getBoundingClientRect().width;"
                  "[Math.abs(w(\"f\") - w(\"h\") - w(\"g\")) < 0.02, Math.abs(w(\"g\") - w(\"s\")) > 1].join()");
  EXPECT_EQ(r.eval, "true,true") << r.err;
  EXPECT_EQ(site.heads_for("/latin1.otf").size(), 1u);
}

// The faces fetched for text are chosen by width first: for a width the
// faces leave out, the nearest narrower up to 100%, the nearest wider above.
TEST(WebFonts, FacesAreFetchedByTheWidthTheTextAsksFor) {
  const std::string page =
      "<!doctype html><meta charset=utf-8><style>"
      "@font-face { font-family: F; src: url(/condensed.ttf); font-stretch: 75%; }"
      "@font-face { font-family: F; src: url(/normal.ttf); font-stretch: normal; }"
      "@font-face { font-family: F; src: url(/expanded.ttf); font-width: 125%; }"
      "p { font-family: F; }</style>"
      "<p style=\"font-stretch: semi-condensed\">narrow</p><p style=\"font-stretch: 150%\">wide</p>";
  pagetest::SiteServer site({{"/page.html", {"text/html", page}}});
  for (const char* path : {"/condensed.ttf", "/normal.ttf", "/expanded.ttf"}) {
    site.set_answer(path, {"font/ttf", font_bytes()});
  }
  Loaded r = load(site, "/page.html", "document.fonts.size");
  EXPECT_EQ(r.eval, "3") << r.err;
  EXPECT_EQ(site.heads_for("/condensed.ttf").size(), 1u);
  EXPECT_EQ(site.heads_for("/normal.ttf").size(), 0u);
  EXPECT_EQ(site.heads_for("/expanded.ttf").size(), 1u);
}

}  // namespace
