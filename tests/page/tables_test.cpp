// Decisions made from a response's type, charset and header fields, as tables.
#include <gtest/gtest.h>

#include "html/charset.h"
#include "page/load.h"
#include "page/loader.h"
#include "page/pages.h"

namespace {

// A PDF or HTML body decides only where the type is empty or generic: PDF bytes sent as text/plain
// open as Pdf, but as text/html they stay Html. The type is matched in any letter case, and an
// empty type with no known markup falls back to Text.
TEST(MimeDispatch, Table) {
  const std::string pdf = "%PDF-1.7\n...";
  const std::string html = "<!DOCTYPE html><p>x";
  struct Case {
    const char* essence;
    std::string body;
    page::View view;
  } cases[] = {
      {"application/pdf", "x", page::View::Pdf},
      {"Application/X-PDF", "x", page::View::Pdf},
      {"text/plain", pdf, page::View::Pdf},
      {"", pdf, page::View::Pdf},
      {"application/octet-stream", pdf, page::View::Pdf},
      {"text/html", pdf, page::View::Html},
      {"image/png", "x", page::View::Image},
      {"image/svg+xml", "<svg/>", page::View::Image},
      {"text/css", "a{}", page::View::Text},
      {"text/plain", "hello", page::View::Text},
      {"application/json", "{}", page::View::Text},
      {"application/javascript", "1", page::View::Text},
      {"text/javascript", "1", page::View::Text},
      {"application/x-javascript", "1", page::View::Text},
      {"", html, page::View::Html},
      {"", "just words", page::View::Text},
      {"application/octet-stream", html, page::View::Html},
      {"application/xml", "<a/>", page::View::Html},
      {"text/html", "x", page::View::Html},
  };
  for (const Case& c : cases) EXPECT_EQ(page::dispatch_mime(c.essence, c.body), c.view) << c.essence << " " << c.body;
}

TEST(MimeDispatch, SniffLooksAtTheFirst512BytesOnly) {
  EXPECT_TRUE(page::sniff_html("  <HTML>"));
  EXPECT_TRUE(page::sniff_html("<!doctype HTML>"));
  // The 512 spaces put the tag at offset 512, the first byte past the window.
  EXPECT_FALSE(page::sniff_html(std::string(512, ' ') + "<html>"));
}

// "é" in windows-1252 is E9; in UTF-8 C3 A9.
TEST(CharsetOrder, HtmlTakesBomThenTransportThenMeta) {
  // A lone E9 is malformed as UTF-8, so the expected C3 A9 can only come from reading it as
  // windows-1252.
  const std::string meta1252 = "<meta charset=windows-1252>\xE9";
  struct Case {
    std::string bytes;
    std::optional<std::string> transport;
    std::string expected_tail;
  } cases[] = {
      {"\xEF\xBB\xBF<meta charset=windows-1252>\xC3\xA9", "windows-1252", "\xC3\xA9"},  // BOM wins
      {"<meta charset=utf-8>\xE9", "windows-1252", "\xC3\xA9"},                       // transport over meta
      {meta1252, std::nullopt, "\xC3\xA9"},                                           // meta
      {"\xC3\xA9", std::nullopt, "\xC3\xA9"},                                         // UTF-8 default
  };
  for (const Case& c : cases) {
    std::string text = html::decode_bytes(c.bytes, c.transport);
    // Only the tail is compared, since the markup before it is the same in either charset. A wrong
    // choice shows there: C3 A9 read as windows-1252 would come out as C3 83 C2 A9.
    EXPECT_TRUE(text.ends_with(c.expected_tail)) << c.bytes;
  }
}

// The byte order mark is dropped from the text, but an @charset rule stays in it even when it has
// been obeyed or overruled. A rule naming utf-16 is read as UTF-8: the rule was itself legible as
// single bytes, so the sheet can't be UTF-16.
TEST(CharsetOrder, StyleSheetsTakeBomThenTransportThenCharsetRuleNeverMeta) {
  struct Case {
    std::string bytes;
    std::optional<std::string> transport;
    std::string expected;
  } cases[] = {
      {"\xEF\xBB\xBF@charset \"windows-1252\";\xC3\xA9", "windows-1252", "@charset \"windows-1252\";\xC3\xA9"},
      {"@charset \"utf-8\";\xE9", "windows-1252", "@charset \"utf-8\";\xC3\xA9"},
      {"@charset \"windows-1252\";\xE9", std::nullopt, "@charset \"windows-1252\";\xC3\xA9"},
      {"@charset \"utf-16\";\xC3\xA9", std::nullopt, "@charset \"utf-16\";\xC3\xA9"},
      // A meta declaration inside a sheet's comment means nothing.
      {"/*<meta charset=windows-1252>*/\xC3\xA9", std::nullopt, "/*<meta charset=windows-1252>*/\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(loader::decode_stylesheet(c.bytes, c.transport), c.expected) << c.bytes;
}

TEST(CharsetOrder, ScriptsTakeBomThenTransportOnly) {
  EXPECT_EQ(loader::decode_script("\xEF\xBB\xBF\xC3\xA9", "windows-1252"), "\xC3\xA9");
  EXPECT_EQ(loader::decode_script("'\xE9'", "windows-1252"), "'\xC3\xA9'");
  // Neither a meta declaration nor an @charset rule counts in a script: obeying either would turn
  // the two bytes of é into two characters.
  EXPECT_EQ(loader::decode_script("//<meta charset=windows-1252>\n'\xC3\xA9'", std::nullopt),
            "//<meta charset=windows-1252>\n'\xC3\xA9'");
  EXPECT_EQ(loader::decode_script("@charset \"windows-1252\";'\xC3\xA9'", std::nullopt),
            "@charset \"windows-1252\";'\xC3\xA9'");
}

// The policy joins the entries with ";" in header order, under short prefixes. Header and
// directive names match in any case, values are trimmed and lowercased, other directives are left
// out, and a repeated X-Frame-Options gives one entry for each header.
TEST(FramePolicy, Table) {
  struct Case {
    net::Headers headers;
    std::optional<std::string> policy;
  } cases[] = {
      {{{"X-Frame-Options", "SAMEORIGIN"}, {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'self'"}},
       "xfo sameorigin;fa 'self'"},
      {{{"content-security-policy", "default-src 'self'; FRAME-ANCESTORS 'SELF' "}}, "fa 'self'"},
      {{{"Content-Security-Policy", "frame-ancestors"}}, std::nullopt},
      {{{"x-frame-options", " DENY "}, {"X-FRAME-OPTIONS", "sameorigin"}}, "xfo deny;xfo sameorigin"},
      {{{"Content-Type", "text/html"}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(page::frame_policy(c.headers), c.policy);
}

TEST(GeneratedPages, TextIsShownLiterallyAndEscaped) {
  std::string page = pages::text_view_page("http://a.test/x.txt", "<script>alert(1)</script> view-source: & \"q\"");
  // The words "view-source:" inside the text must come through untouched; only the markup
  // characters are replaced.
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; view-source: &amp; &quot;q&quot;"), std::string::npos);
  EXPECT_NE(page.find("<title>http://a.test/x.txt</title>"), std::string::npos);
  EXPECT_NE(pages::view_source_page("http://a.test/", "").find("<title>view-source:http://a.test/</title>"),
            std::string::npos);
}

TEST(GeneratedPages, ImageViewTitleAndEscapedSource) {
  std::string page = pages::image_view_page(*net::Url::parse("http://a.test/pics/cat%22s.png"));
  // The title is the last path segment as it stands in the URL, so %22 is not decoded. A path that
  // ends in a slash has an empty last segment and so an empty title.
  EXPECT_NE(page.find("<title>cat%22s.png</title>"), std::string::npos);
  std::string slash = pages::image_view_page(*net::Url::parse("http://a.test/pics/"));
  EXPECT_NE(slash.find("<title></title>"), std::string::npos);
  EXPECT_NE(slash.find("<img src=\"http://a.test/pics/\" style=\"max-width:100%\">"), std::string::npos);
  EXPECT_EQ(pages::html_escape("a\"b"), "a&quot;b");
}

// The image view of an SVG document holds the drawing itself, without its
// scripts or event handlers; markup that is no well-formed SVG leaves the
// picture.
TEST(GeneratedPages, SvgViewHoldsTheDrawing) {
  auto url = *net::Url::parse("http://a.test/d/pic.svg");
  // Each call starts from a fresh image page, so one drawing can't affect the next.
  auto view = [&](std::string_view svg, bool shown) {
    auto [doc, base] = page::parse_document(pages::image_view_page(url), url);
    EXPECT_EQ(pages::show_svg_drawing(doc, svg), shown) << svg;
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(doc);
  };
  dom::Document doc = view(
      "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg' onload='x()' viewBox='0 0 4 4'>"
      "<script>x()</script><image href='p.png' onclick='y()' width='4' height='4'/>"
      "<foreignObject width='4' height='4'><div xmlns='http://www.w3.org/1999/xhtml' onmouseover='z()'/>"
      "</foreignObject></svg>",
      true);
  std::vector<std::string> names;
  bool handlers = false;
  // Walks the body's subtree in tree order, skipping nodes that are not elements; an empty body
  // ends the loop at once.
  for (auto at = doc.body() ? doc.node(*doc.body()).first_child : std::nullopt; at;
       at = doc.next_in_tree_order(*at, *doc.body())) {
    const dom::ElementData* e = doc.element(*at);
    if (!e) continue;
    names.push_back(e->name);
    for (const dom::Attribute& a : e->attrs) handlers = handlers || a.name.starts_with("on");
  }
  // The full list shows that the script is gone and also that no img is left beside the drawing.
  // The div proves that HTML inside the foreignObject is kept, without its handler.
  EXPECT_EQ(names, (std::vector<std::string>{"svg", "image", "foreignObject", "div"}));
  EXPECT_FALSE(handlers);
  EXPECT_EQ(doc.element(*doc.node(*doc.body()).first_child)->get_attribute("viewBox"), "0 0 4 4");
  // An unclosed element, a root that is not svg, and plain text: each must leave the img as the
  // body's first child.
  for (std::string_view bad : {"<svg xmlns='http://www.w3.org/2000/svg'><rect>", "<html/>", "not markup"}) {
    dom::Document kept = view(bad, false);
    EXPECT_TRUE(kept.node(*kept.node(*kept.body()).first_child).data.is_element_named("img")) << bad;
  }
}

TEST(GeneratedPages, NewTabShowsTheBlockedCount) {
  auto state = shields::load(std::nullopt);
  EXPECT_NE(pages::new_tab_page(*state).find("<b>0</b> trackers &amp; ads blocked this session"), std::string::npos);
  // The return value is not needed: a blocked URL raises the count in the state, which the next
  // page built from that state shows.
  shields::blocks_url(*state, *net::Url::parse("https://doubleclick.net/"), "a.test");
  std::string page = pages::new_tab_page(*state);
  EXPECT_NE(page.find("<b>1</b>"), std::string::npos);
  EXPECT_TRUE(page.starts_with("<!doctype html><html><head><title>New Tab</title><style>"));
  EXPECT_NE(page.find(".stats b{color:#004f32;background:#c6fe1e;border-radius:6px;padding:1px 7px}\n"), std::string::npos);
}

TEST(ParseDocument, OnlyTheFirstBaseElementCounts) {
  auto url = *net::Url::parse("http://a.test/dir/page.html");
  // The href is resolved against the document's URL, so "/other/" keeps the host and replaces the
  // path.
  auto [doc, base] = page::parse_document("<base href='/other/'><base href='/third/'>", url);
  EXPECT_EQ(base.serialize(), "http://a.test/other/");
  auto [doc2, base2] = page::parse_document("<base target=x><base href='/other/'>", url);
  EXPECT_EQ(base2.serialize(), url.serialize());
  // The bracket of the host is never closed, so the href does not parse and the document's own URL
  // stays the base.
  auto [doc3, base3] = page::parse_document("<base href='http://[bad'>", url);
  EXPECT_EQ(base3.serialize(), url.serialize());
}

TEST(InlineSheetKey, SameTextSameKey) {
  EXPECT_EQ(loader::inline_sheet_key("p{}"), loader::inline_sheet_key("p{}"));
  EXPECT_NE(loader::inline_sheet_key("p{}"), loader::inline_sheet_key("q{}"));
  // Even empty text gets the prefix, which marks the key as an inline sheet's.
  EXPECT_TRUE(loader::inline_sheet_key("").starts_with("inline:"));
}

TEST(BoundedFetches, NeverMoreThreadsThanTheLimit) {
  std::atomic<int> running{0}, peak{0};
  loader::run_bounded(40, loader::kMaxFetchThreads, [&](size_t) {
    int now = ++running;
    int seen = peak.load();
    // Raises the peak without losing another thread's higher value. A failed exchange reloads
    // seen: with now 3 and seen 2, if another thread has stored 4, seen becomes 4 and the loop
    // ends.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
    // Holds the task open long enough for others to overlap it; without the pause tasks could
    // finish one by one and the lower bound below would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --running;
  });
  EXPECT_LE(peak.load(), int(loader::kMaxFetchThreads));
  // Guards against a run that keeps the limit merely by doing the tasks one after another.
  EXPECT_GE(peak.load(), 2);
}

TEST(FileAccess, OnlyLocalPagesReadFiles) {
  auto file = *net::Url::parse("file:///etc/hostname");
  EXPECT_TRUE(loader::allows_request(*net::Url::parse("file:///home/a.html"), file));
  EXPECT_FALSE(loader::allows_request(*net::Url::parse("http://a.test/"), file));
  // A data: page does not count as local, although it comes from no server.
  EXPECT_FALSE(loader::allows_request(*net::Url::parse("data:text/html,x"), file));
  // The rule concerns file targets: a web page may still request from another host.
  EXPECT_TRUE(loader::allows_request(*net::Url::parse("http://a.test/"), *net::Url::parse("http://b.test/")));
}

}  // namespace
