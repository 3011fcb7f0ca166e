// Whole document loads without a window: local files, data: URLs and pages
// from a loopback server, through the load pipeline and the worker pool.
#include <gtest/gtest.h>

#include "base/channel.h"
#include "media/backend.h"
#include "page/jobs.h"
#include "page/load.h"
#include "page/loader.h"
#include "page/render/sheet_key.h"
#include "site_server.h"

namespace {

using namespace std::chrono_literals;

// One client and one set of shields serve all the loads a test makes through the same Loader, so
// what the client keeps, such as cookies, carries over from load to load. The load runs on the
// calling thread and returns when the outcome is complete.
struct Loader {
  std::shared_ptr<net::NetClient> client = std::make_shared<net::NetClient>();
  std::shared_ptr<shields::ShieldsState> shields = shields::load(std::nullopt);

  page::LoadOutcome load(const std::string& url, std::optional<page::Preloaded> preloaded = std::nullopt) {
    // The request gets its own copy of `preloaded`, so moving the original into load_document in
    // the next statement cannot empty the one document_request reads. The URL must parse, as the
    // result is dereferenced unchecked.
    page::NavigationRequest nav{*net::Url::parse(url), std::nullopt, std::nullopt, false, preloaded};
    return page::load_document(client, shields, page::document_request(nav), std::move(preloaded));
  }
};

std::vector<std::string> log_lines(const page::LoadOutcome& out) {
  std::vector<std::string> lines;
  for (const auto& e : out.net_log) lines.push_back(std::string(e.kind) + " " + e.url + " " + pool::outcome_text(e.outcome));
  return lines;
}

// A document without a title reads as "", so this does not tell an absent title from an empty one.
std::string title(const page::LoadOutcome& out) { return out.document.title().value_or(""); }

TEST(LoadDocument, DataUrlWithInlineLinkedAndImportedSheets) {
  Loader l;
  auto out = l.load(
      "data:text/html,<title>T</title><style>@import 'data:text/css,b{}';p{}</style>"
      "<link rel=stylesheet href='data:text/css,i{}'><link rel='alternate stylesheet' href='data:text/css,u{}'>"
      "<link rel=stylesheet media=print href='data:text/css,s{}'><link rel=stylesheet disabled href='data:text/css,q{}'>"
      "<script>var x=1</script>");
  EXPECT_EQ(title(out), "T");
  // Of the five sheets in the markup, the alternate, the print and the disabled one give no entry.
  // The log's three lines further down show that they were not fetched either.
  ASSERT_EQ(out.stylesheets.size(), 2u);
  // The key tells where a sheet came from: "inline:" for a style element, "url:" and the address
  // for a linked one.
  EXPECT_TRUE(out.stylesheets[0].key.starts_with("inline:"));
  EXPECT_EQ(out.stylesheets[0].sheets.size(), 2u);  // the import, then the sheet
  EXPECT_EQ(out.stylesheets[1].key, "url:data:text/css,i{}");
  ASSERT_EQ(out.scripts.size(), 1u);
  EXPECT_EQ(out.scripts[0].source, "var x=1");
  EXPECT_FALSE(out.download);
  EXPECT_EQ(out.net_log.size(), 3u);  // document, the linked sheet, the import
  EXPECT_EQ(out.net_log[0].kind, std::string("document"));
  // The times and the node count vary from run to run, so only the fixed parts of the text are
  // checked. The closing count is of entries, not of parsed sheets: the import inside the style
  // element does not raise it to 3.
  EXPECT_TRUE(out.timing.starts_with("fetch ")) << out.timing;
  EXPECT_NE(out.timing.find(" nodes), css "), std::string::npos) << out.timing;
  EXPECT_TRUE(out.timing.ends_with("(2 sheets)")) << out.timing;
}

TEST(LoadDocument, LocalFilesWithAnImportCycle) {
  nettest::TempDir dir;
  // The byte E9 is é in windows-1252 and is not valid UTF-8 at this place, so the title comes out
  // right only if the meta charset is obeyed.
  nettest::write_text(dir / "index.html",
                      "<meta charset=windows-1252><title>caf\xE9</title><link rel=stylesheet href=a.css>"
                      "<script src=s.js></script><img src=pic.bmp>");
  nettest::write_text(dir / "a.css", "@import 'b.css'; a{}");
  nettest::write_text(dir / "b.css", "@import 'a.css'; b{}");
  // The script holds é as the UTF-8 bytes C3 A9. Decoded with the page's windows-1252 they would
  // become two characters, and the source would no longer match.
  nettest::write_text(dir / "s.js", "var s = '\xC3\xA9';");
  Loader l;
  auto out = l.load("file://" + (dir / "index.html").string());
  EXPECT_EQ(title(out), "caf\xC3\xA9");
  ASSERT_EQ(out.stylesheets.size(), 1u);
  EXPECT_EQ(out.stylesheets[0].sheets.size(), 2u);  // b, then a; b's import of a is the cycle
  // The img gets no entry: a document load leaves images alone, and pic.bmp does not even exist in
  // the directory.
  EXPECT_EQ(out.net_log.size(), 4u);  // document, script, a.css, b.css
  ASSERT_EQ(out.scripts.size(), 1u);
  EXPECT_EQ(out.scripts[0].source, "var s = '\xC3\xA9';");  // not the page's windows-1252
}

// The base URL comes from the href of the first base element in tree order
// (none when that one has no href), wherever the parser put it.
TEST(LoadDocument, BaseUrlFromTheFirstBaseElement) {
  const net::Url url = *net::Url::parse("http://site.example/a/page.html");
  const struct {
    const char* html;
    const char* base;
  } cases[] = {
      {"<p>no base", "http://site.example/a/page.html"},
      {"<base href='/b/'><p>x", "http://site.example/b/"},
      {"<p>late<base href='http://other.example/c/'>", "http://other.example/c/"},
      {"<base target=_top><base href='d/'>", "http://site.example/a/page.html"},
      {"<table><base href='/in-table/'><tr><td>x</td></tr></table><base href='/second/'>",
       "http://site.example/in-table/"},
  };
  for (const auto& c : cases) {
    // Parsing alone gives both the document and its base URL. In the table case the parser moves
    // the base element out, ahead of the table, so it still precedes /second/ in tree order.
    auto [doc, base] = page::parse_document(c.html, url);
    EXPECT_EQ(base.serialize(), c.base) << c.html;
  }
}

// The response's Referrer-Policy gives the document's policy (its last valid
// token), and each meta element with a valid one, in tree order, replaces it.
TEST(LoadDocument, ReferrerPolicyFromTheFieldThenMetaElements) {
  using P = net::ReferrerPolicy;
  const net::Url url = *net::Url::parse("http://site.example/");
  // "never" and "always" are older keywords that a meta element may still use, for no-referrer and
  // unsafe-url. An empty or unknown content leaves the policy as it was, so "bogus" followed by "
  // same-origin " gives same-origin, with the spaces trimmed and the name matched in any case.
  const struct {
    const char* field;  // nullptr: none
    const char* html;
    P policy;
  } cases[] = {
      {nullptr, "<p>nothing", P::Empty},
      {"origin, bogus", "<p>x", P::Origin},
      {"origin", "<meta name=referrer content=no-referrer>", P::NoReferrer},
      {"origin", "<meta name=referrer content=bogus><meta name=Referrer content=' same-origin '>", P::SameOrigin},
      {"origin", "<meta name=referrer content=''><meta name=description content=unsafe-url>", P::Origin},
      {nullptr, "<meta name=referrer content=unsafe-url><p><meta name=referrer content=never>", P::NoReferrer},
      {nullptr, "<meta name=referrer content=always>", P::UnsafeUrl},
      {nullptr, "<body><meta name=referrer content=strict-origin>", P::StrictOrigin},
  };
  for (const auto& c : cases) {
    auto [doc, base] = page::parse_document(c.html, url);
    net::Headers headers;
    // Two fields whose names differ in case count as one list. With "origin, bogus" the tokens are
    // unsafe-url, origin, bogus: the unknown last one is skipped and origin wins over the earlier
    // unsafe-url. A row without a field sends no headers at all.
    if (c.field) headers = {{"Referrer-Policy", "unsafe-url"}, {"referrer-policy", c.field}};
    EXPECT_EQ(page::document_referrer_policy(headers, doc), c.policy) << c.html;
  }
}

// The document's default language from its response: the first language
// of the first Content-Language field that names one.
TEST(LoadDocument, ContentLanguageFromTheFirstFieldsFirstLanguage) {
  const struct {
    net::Headers headers;
    const char* language;
  } cases[] = {
      {{}, ""},
      {{{"Content-Language", "ja"}}, "ja"},
      {{{"content-language", " zh-TW , en"}, {"Content-Language", "ko"}}, "zh-TW"},
      {{{"Content-Type", "text/html"}, {"CONTENT-LANGUAGE", " , ja"}}, "ja"},
  };
  // Items are trimmed and empty ones skipped: " , ja" gives "ja", and " zh-TW , en" gives "zh-TW"
  // although a later field says "ko". The field name matches in any case, and no field gives an
  // empty string.
  for (const auto& c : cases) EXPECT_EQ(page::header_content_language(c.headers), c.language) << c.language;
}

// Style sheets and scripts are collected in tree order from anywhere in the
// document, the last one too, however many elements come before it; those in
// template contents or in a shadow tree are not the document's.
TEST(LoadDocument, SheetsAndScriptsFromAllOverTheTreeInOrder) {
  const net::Url url = *net::Url::parse("http://site.example/page.html");
  // Each piece is named by a letter: h in the head, t in a template, s in a shadow tree, m in a
  // table cell and z at the very end. The runs of 50 elements put distance between them, so a walk
  // that stops early loses m or z. Only h, m and z may come out.
  std::string html = "<style>h{}</style><script>var h</script><body>";
  for (int i = 0; i < 50; ++i) html += "<div><p>text</p></div>";
  html += "<template><style>t{}</style><script>var t</script></template>";
  html += "<div><template shadowrootmode=open><style>s{}</style><script>var s</script></template></div>";
  html += "<table><tr><td>cell<style>m{}</style><script>var m</script></td></tr></table>";
  for (int i = 0; i < 50; ++i) html += "<span>more</span>";
  html += "<style>z{}</style><script>var z</script>";
  auto [doc, base] = page::parse_document(html, url);
  // The context is filled in by hand so that the two collectors can be called directly, without a
  // load. All sheets and scripts are inline, so nothing needs the network.
  loader::LoadContext ctx{std::make_shared<net::NetClient>(), shields::load(std::nullopt), url, base, "site.example"};
  std::vector<pool::NetLogEntry> log;
  std::vector<std::string> keys;
  for (const auto& e : loader::collect_stylesheets(ctx, doc, log)) keys.push_back(e.key);
  std::vector<std::string> expected;
  // The expected keys are computed from the sheets' text by the same function the page uses, so
  // this compares which sheets were found and in what order, not the form of a key.
  for (const char* text : {"h{}", "m{}", "z{}"}) expected.push_back(render::inline_sheet_key(text));
  EXPECT_EQ(keys, expected);
  std::vector<std::string> sources;
  for (const auto& s : loader::collect_scripts(ctx, doc, log).scripts) sources.push_back(s.source);
  EXPECT_EQ(sources, (std::vector<std::string>{"var h", "var m", "var z"}));
}

TEST(LoadDocument, GeneratedViewsAndDownloads) {
  // An answer is a type, a body, a status and further header lines. Those lines go out as written,
  // so each must bring its own line end.
  pagetest::SiteServer site({
      {"/a.txt", {"text/plain", "<b>plain</b>"}},
      {"/d.json", {"application/json", "{\"a\":1}"}},
      {"/p.bmp", {"image/bmp", pagetest::red_bmp(2, 2)}},
      {"/doc.pdf", {"application/pdf", "%PDF-1.4\n"}},
      {"/att.pdf", {"application/pdf", "%PDF-1.4\n", 200, "Content-Disposition: attachment\r\n"}},
      {"/f.bin", {"application/octet-stream", std::string("\x00\x01\x02", 3)}},
      {"/att.html", {"text/html", "<p>x", 200, "Content-Disposition: attachment; filename=x.html\r\n"}},
      {"/evil", {"text/plain", "x", 200, "Content-Disposition: attachment; filename=\"..\\\\..\\\\boot.ini\"\r\n"}},
      {"/framed.html", {"text/html", "<p>x", 200, "X-Frame-Options: DENY\r\n"}},
  });
  Loader l;
  auto text = l.load(site.url("/a.txt"));
  // Plain text has no title of its own, so the page made for it takes its URL. The page made for
  // an image, below, takes the file name instead.
  EXPECT_EQ(text.document.title(), site.url("/a.txt"));
  EXPECT_EQ(text.document.first_element_named("b"), std::nullopt);  // shown, not parsed
  EXPECT_EQ(text.mime_essence, "text/plain");
  auto json = l.load(site.url("/d.json"));
  EXPECT_TRUE(json.document.first_element_named("pre"));
  auto image = l.load(site.url("/p.bmp"));
  EXPECT_TRUE(image.document.first_element_named("img"));
  EXPECT_EQ(title(image), "p.bmp");
  // A PDF opens in the viewer page, here its error page for a file without
  // a catalog; one sent as an attachment is saved.
  auto pdf = l.load(site.url("/doc.pdf"));
  EXPECT_FALSE(pdf.download);
  EXPECT_NE(pdf.document.text_content(0).find("This PDF could not be opened (no document catalog)."), std::string::npos);
  struct Saved {
    const char* path;
    const char* file_name;
    uint64_t size;
  };
  // The name comes from the header where it gives one and from the path otherwise. The header of
  // /evil reads ..\..\boot.ini once its escapes are undone, and just the last part is kept, so a
  // name cannot lead out of the folder it is saved in.
  for (const Saved& c : {Saved{"/att.pdf", "att.pdf", 9}, Saved{"/f.bin", "f.bin", 3}, Saved{"/att.html", "x.html", 4},
                         Saved{"/evil", "boot.ini", 1}}) {
    auto saved = l.load(site.url(c.path));
    ASSERT_TRUE(saved.download) << c.path;
    EXPECT_EQ(saved.download->url.serialize(), site.url(c.path));
    EXPECT_EQ(saved.download->file_name, c.file_name);
    EXPECT_EQ(saved.download->total, c.size) << c.path;
    // The body is still to be read, and reads whole: the bytes the decision
    // looked at first, then the rest.
    std::vector<uint8_t> bytes(64);
    // A single read is enough here, because the longest of these bodies has 9 bytes and the buffer
    // has 64.
    auto n = saved.download->body.read(bytes.data(), bytes.size());
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, c.size);
  }
  // The header's value is kept in lower case behind "xfo ", whatever case the server sent.
  EXPECT_EQ(l.load(site.url("/framed.html")).frame_policy, "xfo deny");
}

// Shown or saved, and under which name, over a table of responses.
TEST(DownloadDecision, ResponsesTable) {
  const std::string html = "<!DOCTYPE HTML><html><body>x";
  // `forced` stands for a save the user asked for, and is passed on as the last argument of
  // should_download. `saved_as` is both the expected decision and the expected name.
  struct Case {
    const char* path;
    pagetest::Answer answer;
    bool forced;
    const char* saved_as;  // nullptr: shown
  };
  // An error answer is shown even when a save is forced, so the 404 body is not stored as the
  // archive. filename* wins over filename, and a quote inside a name becomes an underscore. A name
  // without an extension gets one from the type where the type gives one, so /report becomes
  // report.docx, while /bin and the forced /page stay bare. A path without a last part falls back
  // on the host, which makes 127.0.0.1.zip. An attachment header saves even types that would be
  // shown, such as HTML and PDF.
  const Case cases[] = {
      {"/page", {"text/html", html}, false, nullptr},
      {"/none", {"", html}, false, nullptr},
      {"/css", {"text/css", "a{}"}, false, nullptr},
      {"/svg", {"image/svg+xml", "<svg/>"}, false, nullptr},
      {"/feed", {"application/rss+xml", "<rss/>"}, false, nullptr},
      {"/data", {"application/vnd.api+json", "{}"}, false, nullptr},
      {"/script", {"application/x-javascript", "1"}, false, nullptr},
      {"/missing.zip", {"application/zip", "gone", 404}, false, nullptr},
      {"/missing.zip", {"application/zip", "gone", 404}, true, nullptr},
      {"/att", {"text/html", html, 200, "Content-Disposition:  Attachment; filename=\"a\\\"b.txt\"\r\n"}, false, "a_b.txt"},
      {"/att2", {"text/plain", "x", 200, "Content-Disposition: attachment; filename=fallback.txt; filename*=UTF-8''na%C3%AFve.txt\r\n"}, false, "na\xc3\xafve.txt"},
      {"/bin", {"application/octet-stream", html}, false, "bin"},  // never sniffed into a page
      {"/report", {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "PK"}, false, "report.docx"},
      {"/sheet.xlsx", {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "PK"}, false, "sheet.xlsx"},
      {"/doc", {"application/pdf", "%PDF-1.4\n"}, false, nullptr},  // the viewer shows it
      {"/doc", {"application/pdf", "%PDF-1.4\n"}, true, "doc.pdf"},
      {"/doc", {"application/pdf", "%PDF-1.4\n", 200, "Content-Disposition: attachment\r\n"}, false, "doc.pdf"},
      {"/font", {"font/woff2", "wOF2"}, false, "font.woff2"},
      {"/", {"application/zip", "PK"}, false, "127.0.0.1.zip"},
      {"/page", {"text/html", html}, true, "page"},
      {"/v.mp4", {"video/mp4", "...."}, false, "v.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.answer.content_type + (c.forced ? " forced" : ""));
    // Each row gets its own server and client, since several rows use the same path with different
    // answers: /doc is shown once and saved twice.
    pagetest::SiteServer site({{c.path, c.answer}});
    net::NetClient client;
    net::Request request;
    request.url = *net::Url::parse(site.url(c.path));
    auto decision = page::should_download(client, request, c.forced);
    if (!c.saved_as) {
      // The decision holds one of two types, and get_if gives a null pointer for the other, so a
      // wrong decision fails the assertion instead of throwing.
      auto* shown = std::get_if<page::ShowResponse>(&decision);
      ASSERT_TRUE(shown);
      // A shown response has its body read to the end, so its size must be that of the whole
      // answer. A saved one carries a body that is still open.
      EXPECT_EQ(shown->response.body->size(), c.answer.body.size());
      continue;
    }
    auto* saved = std::get_if<page::SaveResponse>(&decision);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->download.file_name, c.saved_as);
    EXPECT_EQ(saved->download.total, c.answer.body.size());
  }
}

// A file is shown with all its bytes, or, when its saving is asked for,
// saved with all of them still to read, the first ones the decision looked at included.
TEST(DownloadDecision, FilesShownOrSavedWhole) {
  nettest::TempDir dir;
  std::string bytes;
  // The lines add up to 63,890 bytes, so reading them in pieces of 4096 takes at least 16 reads.
  // As each line has its own number, a piece lost, repeated or swapped changes the text.
  for (int i = 0; i < 5000; ++i) bytes += "<p>line " + std::to_string(i) + "\n";
  nettest::write_text(dir / "page.html", bytes);
  for (bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "forced" : "shown");
    net::NetClient client;
    net::Request request;
    request.url = *net::Url::parse("file://" + (dir / "page.html").string());
    auto decision = page::should_download(client, request, forced);
    if (!forced) {
      auto* shown = std::get_if<page::ShowResponse>(&decision);
      ASSERT_TRUE(shown);
      // Comparing inside EXPECT_TRUE keeps both copies of some 64 KB of text out of the message
      // when they differ.
      EXPECT_TRUE(std::string(shown->response.body->begin(), shown->response.body->end()) == bytes);
      continue;
    }
    auto* saved = std::get_if<page::SaveResponse>(&decision);
    ASSERT_TRUE(saved);
    std::string read;
    std::vector<uint8_t> piece(4096);
    for (;;) {
      auto n = saved->download.body.read(piece.data(), piece.size());
      ASSERT_TRUE(n);
      // A read of zero bytes is the end of the body. A failed read is an empty result instead, and
      // stops the test at the assertion above.
      if (*n == 0) break;
      // A read may fill just a part of the buffer, and the rest still holds bytes from the read
      // before, so no more than *n are taken.
      read.append(piece.begin(), piece.begin() + *n);
    }
    EXPECT_TRUE(read == bytes) << read.size() << " of " << bytes.size();
  }
}

TEST(DownloadDecision, ExpectedLength) {
  auto length = [](std::vector<std::pair<std::string, std::string>> fields) {
    net::Headers h;
    for (auto& f : fields) h.push_back(f);
    return page::expected_length(h);
  };
  // Spaces around the number and a leading plus are accepted.
  EXPECT_EQ(length({{"Content-Length", " +42 "}}), 42u);
  EXPECT_EQ(length({{"Content-Length", "42"}, {"Content-Encoding", "Identity"}}), 42u);
  // With gzip the field counts the compressed bytes, which says nothing about the size after
  // decoding, so no length is expected. "Identity", in any case, changes nothing and keeps the 42.
  EXPECT_EQ(length({{"Content-Length", "42"}, {"Content-Encoding", "gzip"}}), std::nullopt);
  // Twenty nines are more than 64 bits can hold (about 1.8 × 10^19), and give no length rather
  // than a wrapped one. A lone plus has no digits, and an inner space ends the number too early.
  for (const char* bad : {"+", "-1", "4 2", "99999999999999999999", ""}) {
    EXPECT_EQ(length({{"Content-Length", bad}}), std::nullopt) << bad;
  }
  EXPECT_EQ(length({}), std::nullopt);
}

TEST(LoadDocument, HistoryKeepsTheTypeItWasShownWith) {
  pagetest::SiteServer site({{"/a.txt", {"text/plain; charset=windows-1252", "<b>caf\xE9</b>"}}});
  Loader l;
  auto first = l.load(site.url("/a.txt"));
  // Taken after the first load, so any request made by the second one shows as a difference.
  int requests = site.requests();
  // The stored bytes are shown again with the type and charset of the first load. Without the
  // type, the <b> in them could be taken for markup; without the charset, the byte E9 would not
  // come out as é, which is C3 A9 in the text checked below.
  auto again = l.load(site.url("/a.txt"), page::Preloaded{first.body, first.mime_essence, first.charset});
  EXPECT_EQ(site.requests(), requests);  // no request
  EXPECT_EQ(again.document.first_element_named("b"), std::nullopt);
  auto pre = again.document.first_element_named("pre");
  ASSERT_TRUE(pre);
  EXPECT_EQ(again.document.text_content(*pre), "<b>caf\xC3\xA9</b>");
  EXPECT_TRUE(again.net_log.empty());
}

TEST(LoadDocument, AnHttpPageNeverReadsFiles) {
  nettest::TempDir dir;
  nettest::write_text(dir / "secret.css", "body{}");
  nettest::write_text(dir / "secret.js", "steal()");
  std::string file_css = "file://" + (dir / "secret.css").string();
  std::string file_js = "file://" + (dir / "secret.js").string();
  // The files are reached in two ways: by full file: URLs, and by a relative href under a base
  // element that points at the directory. In the second case the base URL is a file: one while the
  // page is not, so the page's own URL has to decide.
  pagetest::SiteServer site({
      {"/", {"text/html", "<style>@import '" + file_css + "';</style><link rel=stylesheet href='" + file_css +
                              "'><script src='" + file_js + "'></script>"}},
      {"/based", {"text/html", "<base href='file://" + dir.path().string() + "/'><link rel=stylesheet href=secret.css>"}},
  });
  Loader l;
  for (const char* path : {"/", "/based"}) {
    auto out = l.load(site.url(path));
    // The loops check whatever entries there are. A refused script may stay in the list if it is
    // marked failed and has no source, and a sheet may stay if it has no rules. An entry with
    // content means that the file was read.
    for (const auto& script : out.scripts) EXPECT_TRUE(script.failed && script.source.empty()) << path;
    for (const auto& sheet : out.stylesheets) {
      for (const auto& s : sheet.sheets) EXPECT_TRUE(s->rules.empty()) << path;
    }
    for (const auto& line : log_lines(out)) {
      // The document's own line has no file: in it and is passed over. A line that does name a
      // file must give the refusal as its reason, so a file that failed for some other cause does
      // not pass.
      if (line.find("file:") != std::string::npos) {
        EXPECT_NE(line.find("file: URLs can only be loaded by local pages"), std::string::npos) << line;
      }
    }
  }
}

TEST(LoadDocument, LoopbackPageWithSheetsAndBlockedTracker) {
  pagetest::SiteServer site({
      {"/", {"text/html; charset=utf-8",
             "<title>Home</title><link rel=stylesheet href=/s.css><link rel=stylesheet href=/missing.css>"
             "<link rel=stylesheet href='https://doubleclick.net/ad.css'><script src='https://www.google-analytics.com/ga.js'></script>"
             "<video></video><video></video><video></video>"}},
      {"/s.css", {"text/css", "@import '/t.css'; p{color:red}"}},
      {"/t.css", {"text/css", "q{}"}},
  });
  Loader l;
  auto out = l.load(site.url("/"));
  EXPECT_EQ(title(out), "Home");
  // The order is checked as well, and it is not that of the markup: the document, the script, the
  // blocked sheet, then the fetched sheets in tree order, with /t.css right after the sheet that
  // imports it.
  std::vector<std::string> expected = {
      "document " + site.url("/") + " Ok(200)",
      "script https://www.google-analytics.com/ga.js Blocked",
      "stylesheet https://doubleclick.net/ad.css Blocked",
      "stylesheet " + site.url("/s.css") + " Ok(200)",
      "stylesheet " + site.url("/t.css") + " Ok(200)",
      "stylesheet " + site.url("/missing.css") + " Http(404)",
  };
  EXPECT_EQ(log_lines(out), expected);
  // The sheet that failed is handed on with why, so the page does not ask
  // for it again.
  ASSERT_EQ(out.stylesheets.size(), 2u);
  // /t.css and then /s.css, as an import goes before its importer. The blocked sheet has a line in
  // the log but no entry here, which is why there are two entries for three link elements.
  EXPECT_EQ(out.stylesheets[0].sheets.size(), 2u);
  EXPECT_FALSE(out.stylesheets[0].failure);
  EXPECT_EQ(out.stylesheets[1].key, "url:" + site.url("/missing.css"));
  EXPECT_EQ(out.stylesheets[1].failure, page::SheetFailure::Status);
  EXPECT_TRUE(out.stylesheets[1].sheets.empty());
  // Videos are named in the console only when they cannot play.
  if (media::backend_status()) {
    EXPECT_TRUE(out.console.empty());
  } else {
    // The three elements share one message that carries their number, instead of giving one each.
    ASSERT_EQ(out.console.size(), 1u);
    EXPECT_TRUE(out.console[0].text.starts_with("3 × <video>: no media backend")) << out.console[0].text;
  }
}

// An @import rule's layer and media list hold for the sheet it brings and for
// that sheet's own imports; a false supports() condition is not fetched.
TEST(LoadDocument, ImportConditions) {
  // /a.css brings in /b.css for print under layer x, and /b.css brings in /d.css for screen. The
  // rules of d must therefore sit in layer x, then print, then screen; those of b in layer x, then
  // print; those of a in nothing.
  pagetest::SiteServer site({
      {"/", {"text/html", "<link rel=stylesheet href=/a.css>"}},
      {"/a.css", {"text/css", "@import '/b.css' layer(x) print; @import '/c.css' supports(display: nonsense); a{color:red}"}},
      {"/b.css", {"text/css", "@import '/d.css' screen; b{color:red}"}},
      {"/c.css", {"text/css", "c{}"}},
      {"/d.css", {"text/css", "d{color:red}"}},
  });
  Loader l;
  auto out = l.load(site.url("/"));
  for (const auto& line : log_lines(out)) EXPECT_EQ(line.find("/c.css"), std::string::npos) << line;
  ASSERT_EQ(out.stylesheets.size(), 1u);
  const auto& sheets = out.stylesheets[0].sheets;
  ASSERT_EQ(sheets.size(), 3u);  // d, b, a
  // The media lists of each level, outermost first, under layer x.
  auto media_levels = [](const css::Stylesheet& sheet) {
    // Goes inwards from the layer block, one media rule at a time, noting how many queries each
    // has. It ends at the first rule list that is not a single media rule, which is the sheet's
    // own content. A sheet that does not start with layer x gives an empty list, so a lost layer
    // fails the comparison too.
    std::vector<size_t> levels;
    const auto* layer = std::get_if<css::LayerBlockRule>(&sheet.rules.at(0).v);
    if (!layer || layer->name != "x") return levels;
    const css::RuleList* rules = &layer->rules;
    while (rules->size() == 1) {
      const auto* media = std::get_if<css::MediaRule>(&rules->at(0).v);
      if (!media) break;
      levels.push_back(media->queries.queries.size());
      rules = &media->rules;
    }
    return levels;
  };
  // Two levels with one query each: print from the import of b, then screen from the import of d.
  // Sheet b has just the first.
  EXPECT_EQ(media_levels(*sheets[0]), (std::vector<size_t>{1, 1}));
  EXPECT_EQ(media_levels(*sheets[1]), (std::vector<size_t>{1}));
  // The importing sheet is left unwrapped, and its @import rules do not count among its rules: the
  // one that remains is a{color:red}.
  ASSERT_EQ(sheets[2]->rules.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<css::StyleRule>(sheets[2]->rules[0].v));
}

TEST(LoadDocument, FailuresBecomeErrorPages) {
  Loader l;
  // No server is started on this port, so the connection fails without leaving the machine.
  std::string url = "http://127.0.0.1:" + std::to_string(nettest::free_port()) + "/";
  auto out = l.load(url);
  EXPECT_EQ(title(out), "Can't reach this page");
  ASSERT_EQ(out.console.size(), 1u);
  EXPECT_TRUE(out.console[0].text.starts_with("Failed to load " + url + ": "));
  EXPECT_EQ(out.console[0].level, 2);
  ASSERT_EQ(out.net_log.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<pool::NetFailed>(out.net_log[0].outcome));

  // The outer URL parses, but what follows view-source: does not. The log names the inner text
  // without the prefix, and unlike the failed connection above, this adds no line to the console.
  auto bad = l.load("view-source:not a url");
  EXPECT_EQ(title(bad), "Can't reach this page");
  EXPECT_EQ(log_lines(bad), std::vector<std::string>{"document not a url Failed(\"bad URL\")"});
  EXPECT_TRUE(bad.console.empty());
}

// An https load whose server certificate is refused (expired, naming another
// host, from an unknown issuer) ends in the error page of a refused
// certificate; a good certificate loads the page, and a load that fails
// otherwise ends in an error page of no certificate.
TEST(LoadDocument, RefusedCertificatesAreToldApart) {
  const auto& ca = nettest::test_ca();
  if (!nettest::have_program("gnutls-serv") || ca.ca_cert.empty()) GTEST_SKIP() << "gnutls-serv or certtool missing";
  struct Case {
    std::filesystem::path cert;
    // Says if the server's certificate must be turned down. The four certificates are served in
    // the same way, so the certificate is what makes the difference.
    bool refused;
  } cases[] = {{ca.localhost, false}, {ca.expired, true}, {ca.wrong_name, true}, {ca.untrusted, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cert);
    // A new server for each certificate, on its own port. The check below it stops the test with
    // the server's log if it did not start, since a load would then fail for an unrelated reason.
    nettest::GnutlsServ server(c.cert, "NORMAL");
    ASSERT_TRUE(server.ok()) << server.log();
    Loader l;
    auto out = l.load("https://localhost:" + std::to_string(server.port) + "/");
    EXPECT_EQ(out.certificate_refused, c.refused);
    // With the good certificate the title is whatever the server's page has, so the check is just
    // that it is not the title of the error page.
    EXPECT_EQ(title(out) == "Can't reach this page", c.refused) << title(out);
  }
  Loader l;
  auto out = l.load("https://127.0.0.1:" + std::to_string(nettest::free_port()) + "/");
  EXPECT_EQ(title(out), "Can't reach this page");
  EXPECT_FALSE(out.certificate_refused);
}

TEST(LoadDocument, AboutPages) {
  Loader l;
  EXPECT_EQ(title(l.load("about:blank")), "about:blank");
  EXPECT_EQ(title(l.load("about:newtab")), "New Tab");
  // The bytes come with neither a type nor a charset, and are still parsed as HTML. The last one,
  // FF, cannot occur in UTF-8 and turns into U+FFFD, the bytes EF BF BD in the expected title.
  auto bytes = std::make_shared<const net::Bytes>(net::Bytes{'<', 't', 'i', 't', 'l', 'e', '>', 'X', 0xff});
  EXPECT_EQ(title(l.load("about:x", page::Preloaded{bytes, "", std::nullopt})), "X\xEF\xBF\xBD");
  // The title is the whole address, prefix included, and not something taken from the source on
  // view.
  auto view = l.load("view-source:data:text/html,<p>hi");
  EXPECT_EQ(title(view), "view-source:data:text/html,<p>hi");
}

// A form POST is labelled with the encoding of its body: a multipart or
// plain-text body sent as urlencoded could not be read by the server.
TEST(LoadDocument, FormSubmissionCarriesItsContentType) {
  // The first body names no type and relies on the default of FormBody, which the last line of the
  // test pins down.
  const page::FormBody bodies[] = {
      {"q=1"},
      {"--b\r\nContent-Disposition: form-data; name=\"q\"\r\n\r\n1\r\n--b--\r\n", "multipart/form-data; boundary=b"},
      {"q=1", "text/plain"},
  };
  for (const page::FormBody& body : bodies) {
    page::NavigationRequest nav{*net::Url::parse("http://a.test/"), body, std::nullopt, true, std::nullopt};
    auto request = page::document_request(nav);
    // Compares the whole list, so a second header would fail as well as a wrong type.
    EXPECT_EQ(request.headers, (net::Headers{{"Content-Type", body.type}}));
    EXPECT_EQ(request.body, body.bytes);
    // The same navigation without a body must not send a Content-Type, as there is nothing left to
    // label.
    nav.form_body.reset();
    EXPECT_TRUE(page::document_request(nav).headers.empty());
  }
  EXPECT_EQ(page::FormBody{"q=1"}.type, "application/x-www-form-urlencoded");
}

// The receiving side of a job: results arrive on the channel, and the waker tells the tab to look
// there. `target` is built from `channel` and `waker`, so it has to be declared after them. The
// waker's callback points back at this object, so a Tab must stay where it was made.
struct Tab {
  std::shared_ptr<page::ResultChannel> channel = std::make_shared<page::ResultChannel>();
  // Raised on a worker thread and read on the test's thread, hence atomic.
  std::atomic<int> wakes{0};
  std::shared_ptr<pool::UiWaker> waker = std::make_shared<pool::UiWaker>([this] { ++wakes; });
  page::TabTarget target{channel, waker, 7, 3, std::make_shared<net::NetClient>()};
};

TEST(Jobs, NavigationDeliversItsOutcomeEvenWhenTheLoadFails) {
  auto workers = pool::WorkerPool::start();
  Tab tab;
  auto shields = shields::load(std::nullopt);
  std::string url = "http://127.0.0.1:" + std::to_string(nettest::free_port()) + "/";
  workers->submit_urgent(page::navigation_job(tab.target, shields, {*net::Url::parse(url), {}, {}, false, {}}));
  auto message = tab.channel->recv_timeout(20s);
  ASSERT_TRUE(message);
  auto& nav = std::get<page::NavigationMessage>(*message);
  // The job hands back the numbers of its target, by which a receiver can tell whose result it is
  // and from which navigation. They differ from each other, so a mix-up would show.
  EXPECT_EQ(nav.tab_id, 7u);
  EXPECT_EQ(nav.generation, 3u);
  EXPECT_EQ(nav.outcome->document.title(), "Can't reach this page");
  // The wake-up follows the message on the worker thread: wait for it.
  for (int i = 0; i < 500 && tab.wakes == 0; ++i) std::this_thread::sleep_for(10ms);
  // Exactly one wake for one message. The wait above gives up after 500 × 10 ms, or 5 seconds, so
  // a wake that does not come fails here instead of hanging the test.
  EXPECT_EQ(tab.wakes, 1);
}

TEST(Jobs, ImagesFontsAndFavicons) {
  pagetest::SiteServer site({{"/p.bmp", {"image/bmp", pagetest::red_bmp(3, 2)}},
                             {"/bad.png", {"image/png", "nope"}},
                             {"/f.woff2", {"font/woff2", "wOF2"}}});
  auto workers = pool::WorkerPool::start();
  Tab tab;
  auto page_url = *net::Url::parse(site.url("/"));
  // The path doubles as the request key, which comes back in the message so that the result can be
  // matched to what was asked for.
  auto request = [&](const std::string& path) {
    return page::SubresourceRequest{*net::Url::parse(site.url(path)), path, page_url, "127.0.0.1"};
  };
  // Each job is submitted after the message of the one before has arrived. Started together, they
  // could finish in any order, and the std::get calls below rely on knowing which kind comes next.
  workers->submit(page::image_job(tab.target, request("/p.bmp"), nullptr));
  auto m = tab.channel->recv_timeout(20s);
  ASSERT_TRUE(m);
  auto& image = std::get<page::ImageMessage>(*m);
  ASSERT_TRUE(image.image);
  EXPECT_EQ(image.image->width, 3u);
  EXPECT_EQ(image.request_key, "/p.bmp");

  workers->submit(page::image_job(tab.target, request("/bad.png"), nullptr));
  m = tab.channel->recv_timeout(20s);
  auto& bad = std::get<page::ImageMessage>(*m);
  EXPECT_FALSE(bad.image);
  EXPECT_TRUE(pool::outcome_text(bad.entry.outcome).starts_with("Unsupported(\"image decode failed: "));

  workers->submit(page::favicon_job(tab.target, request("/p.bmp"), page::favicon_size(1)));
  m = tab.channel->recv_timeout(20s);
  EXPECT_TRUE(std::get<page::FaviconMessage>(*m).image);

  page::WebFontFace face;
  face.family = "Face";
  face.weight_low = 400, face.weight_high = 700;
  workers->submit(page::font_job(tab.target, {request("/f.woff2"), {face}}));
  m = tab.channel->recv_timeout(20s);
  auto& font = std::get<page::FontMessage>(*m);
  // The body is four bytes long and no usable font, yet it arrives unchanged: the job fetches and
  // does not look inside.
  EXPECT_EQ(font.bytes, (net::Bytes{'w', 'O', 'F', '2'}));
  // The faces travel with the job and come back beside the bytes, so the receiver needs no list of
  // its own to know which family and weights they are for.
  ASSERT_EQ(font.faces.size(), 1u);
  EXPECT_EQ(font.faces[0].family, "Face");
  EXPECT_EQ(font.faces[0].weight_high, 700);

  workers->submit(page::font_job(tab.target, {request("/none.woff2"), {face}}));
  m = tab.channel->recv_timeout(20s);
  // The site has no such path. The message is still sent, without bytes, so whoever waits for the
  // font learns that it will not come.
  EXPECT_FALSE(std::get<page::FontMessage>(*m).bytes);
}

TEST(Jobs, SubresourcesOfAnHttpPageNeverReadFiles) {
  nettest::TempDir dir;
  nettest::write_text(dir / "p.bmp", pagetest::red_bmp(1, 1));
  auto workers = pool::WorkerPool::start();
  Tab tab;
  auto file = *net::Url::parse("file://" + (dir / "p.bmp").string());
  workers->submit(page::image_job(tab.target, {file, "x", *net::Url::parse("http://a.test/"), "a.test"}, nullptr));
  auto m = tab.channel->recv_timeout(20s);
  ASSERT_TRUE(m);
  EXPECT_FALSE(std::get<page::ImageMessage>(*m).image);
  // The same file again, this time for a page that is itself local. It loads, so the refusal above
  // was due to the http page and not to the picture.
  workers->submit(page::image_job(tab.target, {file, "x", *net::Url::parse("file:///index.html"), ""}, nullptr));
  m = tab.channel->recv_timeout(20s);
  EXPECT_TRUE(std::get<page::ImageMessage>(*m).image);
}

TEST(Jobs, ImageSchedulingHandles400PerPaintAndDefersTheRest) {
  auto workers = pool::WorkerPool::start();
  Tab tab;
  auto shields = shields::load(std::nullopt);
  // The first three cannot be fetched: one does not parse, one is a blocked tracker and one is a
  // file wanted by an http page. With the 447 data: URLs added below, the list has 450 entries,
  // and the number in each of those is its position.
  std::vector<std::string> urls = {"http://[bad", "https://doubleclick.net/pixel.gif", "file:///etc/hostname"};
  for (int i = 3; i < 450; ++i) urls.push_back("data:,image" + std::to_string(i));
  std::vector<pool::NetLogEntry> net_log;
  auto result = page::schedule_images(*workers, tab.target, *shields, *net::Url::parse("http://a.test/"), urls, {},
                                      net_log, std::make_shared<page::ImageBudget>());
  std::vector<page::ImageSettled> settled = {
      {"http://[bad", false}, {"https://doubleclick.net/pixel.gif", false}, {"file:///etc/hostname", false}};
  // URLs that are turned down at once are reported as settled without a picture, and get no job or
  // message.
  EXPECT_EQ(result.settled, settled);
  // The three refusals count towards the 400, so 397 jobs start and positions 400 to 449 are left
  // over, 50 in all, beginning with image400.
  ASSERT_EQ(result.deferred.size(), 50u);
  EXPECT_EQ(result.deferred.front(), "data:,image400");
  ASSERT_EQ(net_log.size(), 1u);
  EXPECT_STREQ(net_log[0].kind, "image");
  // One message for each started job: 400 less the 3 settled. Their bodies are plain words, not
  // pictures, but a picture that does not decode is answered too.
  for (int i = 0; i < 397; ++i) {
    auto m = tab.channel->recv_timeout(20s);
    ASSERT_TRUE(m);
    EXPECT_TRUE(std::holds_alternative<page::ImageMessage>(*m));
  }
  // A quiet channel shows that the deferred URLs were handed back and not queued behind the
  // others.
  EXPECT_FALSE(tab.channel->recv_timeout(50ms));
}

}  // namespace

namespace {

// The requests of the loaded sheets' font faces, in rule order.
std::vector<page::FontRequest> font_requests(const std::vector<page::SheetEntry>& sheets, const net::Url& page_url) {
  std::vector<page::FontRequest> out;
  for (const page::SheetEntry& entry : sheets) {
    for (const auto& sheet : entry.sheets) {
      for (const css::FontFaceRule& rule : sheet->font_faces) {
        // A rule that yields no request is left out, so positions in the result match those of the
        // rules only as long as each rule yields one. The callers check the count before they
        // index.
        if (auto request = page::font_request(rule, page_url, net::ReferrerPolicy::Empty)) out.push_back(*request);
      }
    }
  }
  return out;
}

TEST(Jobs, WebFontRequestsFromTheLoadedSheets) {
  Loader l;
  auto out = l.load(
      "data:text/html,<style>"
      "@font-face{font-family:A;src:local(x),url(http://f.test/a.woff2),url(http://f.test/a2.woff2);font-weight:300 700}"
      "@font-face{font-family:B;src:url(http://f.test/b.woff2);unicode-range:U+0400-04FF}"
      "@font-face{font-family:C;src:url(http://f.test/c.woff2);unicode-range:U+0000-00FF;font-style:italic}"
      "</style>");
  // Not the address the sheet was loaded from, which was a data: URL: the request's site must come
  // from the URL passed in here.
  auto page_url = *net::Url::parse("http://news.test/");
  auto fonts = font_requests(out.stylesheets, page_url);
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_EQ(fonts[0].request.url.serialize(), "http://f.test/a.woff2");  // the first URL source
  EXPECT_EQ(fonts[0].faces[0].weight_low, 300);
  EXPECT_EQ(fonts[0].faces[0].weight_high, 700);
  EXPECT_EQ(fonts[0].request.site, "news.test");
  // The unicode-range does not hold the request back, even with no such character on the page. It
  // is recorded with the face, as the third rule shows.
  EXPECT_EQ(fonts[1].request.url.serialize(), "http://f.test/b.woff2");
  // Family names are put in lower case, so a lookup by family must use that form. The test of CORS
  // mode below does so with "own", "shared" and "closed".
  EXPECT_EQ(fonts[2].faces[0].family, "c");
  EXPECT_EQ(fonts[2].faces[0].style, 1);
  // The rule gives no font-weight, and 0 marks that, where the first rule has its 300 to 700. The
  // style above is 1 for italic, and a range below includes both of its ends.
  EXPECT_EQ(fonts[2].faces[0].weight_low, 0);
  EXPECT_EQ(fonts[2].faces[0].unicode_ranges, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0xFF}}));
}

}  // namespace

namespace {

// The field `name` of a request head ("-" when absent).
std::string head_field(const std::string& head, const std::string& name) {
  // Looking for the line break before the name keeps a field from matching at the tail of a longer
  // one, such as Cookie within X-Cookie. The name must have the same case as in the head.
  size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "-";
  // Skips the line break (2), the name and the colon with its space (2): for "Cookie" that is 6 +
  // 4 = 10 characters, which leads to the first one of the value.
  at += name.size() + 4;
  return head.substr(at, head.find("\r\n", at) - at);
}

TEST(Jobs, WebFontsGoInCorsModeAndLoadOnlyWhenShared) {
  pagetest::SiteServer site({{"/own.woff2", {"font/woff2", "wOF2"}}, {"/cookie", {"text/plain", "", 200, "Set-Cookie: c=1; Path=/\r\n"}}});
  // Scheme, host and port with no path. It is needed before the second server is made, because
  // that server's Access-Control-Allow-Origin has to name it.
  const std::string page_origin = site.url("");
  // The same host on another port is another origin. One of its fonts is shared with the page's
  // origin; the other is served just as well but without the header.
  pagetest::SiteServer other({{"/shared.woff2", {"font/woff2", "wOF2", 200, "Access-Control-Allow-Origin: " + page_origin + "\r\n"}},
                              {"/closed.woff2", {"font/woff2", "wOF2"}}});
  // Added after both servers run, since the sheet needs the address of the second.
  site.set_answer("/p.html", {"text/html", "<style>@font-face{font-family:Own;src:url(/own.woff2)}"
                                           "@font-face{font-family:Shared;src:url(" + other.url("/shared.woff2") + ")}"
                                           "@font-face{font-family:Closed;src:url(" + other.url("/closed.woff2") + ")}</style>"});
  auto workers = pool::WorkerPool::start();
  Tab tab;
  Loader l;
  // The loader takes over the tab's client, so the cookie fetched below is also in the client that
  // the font jobs use. With two clients the fonts would go without it, and the cookie column of
  // the table would prove nothing.
  l.client = tab.target.client;
  // A cookie of the page's host, which another port's server would get too.
  net::Request ask;
  ask.url = *net::Url::parse(site.url("/cookie"));
  ASSERT_TRUE(net::fetch(*l.client, ask));
  auto out = l.load(site.url("/p.html"));
  auto page_url = *net::Url::parse(site.url("/p.html"));
  auto fonts = font_requests(out.stylesheets, page_url);
  ASSERT_EQ(fonts.size(), 3u);
  for (page::FontRequest& font : fonts) workers->submit(page::font_job(tab.target, std::move(font)));
  std::map<std::string, bool> loaded;
  // The three jobs run side by side and may finish in any order, so results are filed by family.
  for (int i = 0; i < 3; ++i) {
    auto m = tab.channel->recv_timeout(20s);
    ASSERT_TRUE(m);
    auto& font = std::get<page::FontMessage>(*m);
    // Absent bytes mean that the font was not loaded. For "closed" that is so although its server
    // answers 200 with a body.
    loaded[font.faces.at(0).family] = font.bytes.has_value();
  }
  // The expectations for each font, with the server whose request heads are to be looked at. The
  // cookie goes to the page's own origin and not to the other port, though both are the same host.
  struct Case {
    const char* family;
    pagetest::SiteServer& server;
    const char* path;
    bool loads;
    bool origin;  // the page's origin went as Origin
    bool cookie;
  } cases[] = {
      {"own", site, "/own.woff2", true, true, true},  // its own origin too hears Origin, as in Chromium
      {"shared", other, "/shared.woff2", true, true, false},
      {"closed", other, "/closed.woff2", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    EXPECT_EQ(loaded[c.family], c.loads);
    auto heads = c.server.heads_for(c.path);
    // One request a font: no preflight goes ahead of it and nothing is retried. The closed font is
    // asked for as well, so it is the answer, without the sharing header, that keeps it from
    // loading.
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(head_field(heads[0], "Origin"), c.origin ? page_origin : "-");
    EXPECT_EQ(head_field(heads[0], "Cookie") == "c=1", c.cookie);
    EXPECT_EQ(head_field(heads[0], "Sec-Fetch-Mode"), "cors");
    EXPECT_EQ(head_field(heads[0], "Sec-Fetch-Dest"), "font");
  }
}

}  // namespace
