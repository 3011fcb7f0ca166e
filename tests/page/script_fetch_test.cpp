// Fetching one script, classic or module, from a loopback server: its charset,
// failures that leave only a log entry, and the Shields check of modules.
#include <gtest/gtest.h>

#include "page/loader.h"
#include "site_server.h"

namespace {

// Starts with the little-endian mark FF FE, then writes each 16-bit unit low byte first: U+00E9
// becomes E9 00. Units are copied as they stand, so a surrogate pair stays two units.
std::string utf16le(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += char(c & 0xff);
    out += char(c >> 8);
  }
  return out;
}

// Members are initialised in declaration order, and the initialiser of `ctx` calls `site.url`, so
// `site` must stay declared before it.
struct Fixture {
  pagetest::SiteServer site{{
      {"/w.js", {"text/javascript; charset=windows-1252", "'\xE9'"}},
      {"/plain.js", {"text/javascript", "'\xC3\xA9'"}},
      {"/bom.js", {"text/javascript; charset=utf-8", utf16le(u"'\u00e9'")}},
      {"/gone.js", {"text/javascript", "'gone'", 404}},
  }};
  loader::ScriptFetchContext ctx{*net::Url::parse(site.url("/page.html")), "127.0.0.1",
                                 std::make_shared<net::NetClient>()};
  net::Url url(const std::string& path) { return *net::Url::parse(site.url(path)); }
};

TEST(ScriptFetch, CharsetFromContentTypeAndByteOrderMark) {
  Fixture f;
  struct Case {
    const char* path;
    const char* text;
  } cases[] = {
      {"/w.js", "'\xC3\xA9'"},      // the transport's windows-1252
      {"/plain.js", "'\xC3\xA9'"},  // no charset: UTF-8
      {"/bom.js", "'\xC3\xA9'"},    // a UTF-16 mark beats the utf-8 label
  };
  // The three bodies hold the same character in different bytes: E9 in windows-1252, C3 A9 in
  // UTF-8, E9 00 in UTF-16. All must come out as the UTF-8 bytes C3 A9. A lone E9 is not valid
  // UTF-8, so the first case can't pass by falling back to the default.
  for (const Case& c : cases) {
    loader::ScriptText got = loader::classic_script_thread(f.ctx, f.url(c.path), net::ScriptUse::Classic);
    // Stops the test here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(got.text) << c.path;
    EXPECT_EQ(*got.text, c.text) << c.path;
    EXPECT_STREQ(got.entry.kind, "script");
    EXPECT_EQ(got.entry.url, f.site.url(c.path));
    EXPECT_EQ(pool::outcome_text(got.entry.outcome), "Ok(200)");
  }
}

TEST(ScriptFetch, ErrorStatusGivesNoTextButAnEntry) {
  Fixture f;
  // The 404 answer has a body, 'gone', so the missing text shows that the status discards it. The
  // kind passed in is the one the entry reports.
  loader::ScriptText got = loader::script_fetch(f.ctx, f.url("/gone.js"), "module", net::ScriptUse::Module);
  EXPECT_FALSE(got.text);
  EXPECT_STREQ(got.entry.kind, "module");
  EXPECT_EQ(pool::outcome_text(got.entry.outcome), "Http(404)");

  // With no HTTP answer there is no status to report, so the outcome is a Failed( text instead of
  // Http(...). Only its prefix is checked, leaving the wording of the reason free.
  auto closed = *net::Url::parse("http://127.0.0.1:" + std::to_string(nettest::free_port()) + "/x.js");
  got = loader::script_fetch(f.ctx, closed, "script", net::ScriptUse::Classic);
  EXPECT_FALSE(got.text);
  EXPECT_TRUE(pool::outcome_text(got.entry.outcome).starts_with("Failed(")) << pool::outcome_text(got.entry.outcome);
}

// The type a server declares decides whether its answer runs: as Chromium
// runs or refuses each of these.
TEST(ScriptFetch, DeclaredTypesThatMayNotRun) {
  constexpr const char* kNoSniff = "X-Content-Type-Options: nosniff\r\n";
  // The same type can go either way: text/plain runs as a classic script, but not under nosniff
  // and not as a module. An empty type follows the same split between the two classic cases, while
  // application/x-javascript runs even under nosniff.
  struct Case {
    const char* type;
    bool nosniff;
    net::ScriptUse use;
    bool runs;
  } cases[] = {
      {"text/plain", false, net::ScriptUse::Classic, true},
      {"application/octet-stream", false, net::ScriptUse::Classic, true},
      {"", false, net::ScriptUse::Classic, true},
      {"image/png", false, net::ScriptUse::Classic, false},
      {"text/csv", false, net::ScriptUse::Classic, false},
      {"video/mp4", false, net::ScriptUse::Classic, false},
      {"text/plain", true, net::ScriptUse::Classic, false},
      {"", true, net::ScriptUse::Classic, false},
      {"application/x-javascript", true, net::ScriptUse::Classic, true},
      {"text/javascript; charset=utf-8", false, net::ScriptUse::Module, true},
      {"text/plain", false, net::ScriptUse::Module, false},
      {"application/json", false, net::ScriptUse::Module, false},
  };
  // Each case gets its own server, since they all use the path /s.js with a different type or
  // header.
  for (const Case& c : cases) {
    pagetest::SiteServer site{{{"/s.js", {c.type, "x()", 200, c.nosniff ? kNoSniff : ""}}}};
    loader::ScriptFetchContext ctx{*net::Url::parse(site.url("/page.html")), "127.0.0.1",
                                   std::make_shared<net::NetClient>()};
    loader::ScriptText got = loader::script_fetch(ctx, *net::Url::parse(site.url("/s.js")), "script", c.use);
    EXPECT_EQ(got.text.has_value(), c.runs) << c.type << " " << c.nosniff;
    // Every answer here is a 200 with a body, so a missing text has to come with the refused type:
    // exactly one of the two is set.
    EXPECT_EQ(got.refused_type.has_value(), !c.runs) << c.type << " " << c.nosniff;
    if (!c.runs) EXPECT_EQ(pool::outcome_text(got.entry.outcome).substr(0, 7), "Failed(") << c.type;
  }
}

TEST(ScriptFetch, AnHttpPageNeverReadsFileScripts) {
  nettest::TempDir dir;
  nettest::write_text(dir / "s.js", "secret");
  auto file = *net::Url::parse("file://" + (dir / "s.js").string());
  loader::ScriptFetchContext web{*net::Url::parse("http://a.test/"), "a.test", std::make_shared<net::NetClient>()};
  loader::ScriptText got = loader::classic_script_thread(web, file, net::ScriptUse::Classic);
  EXPECT_FALSE(got.text);
  EXPECT_TRUE(pool::outcome_text(got.entry.outcome).starts_with("Failed(")) << pool::outcome_text(got.entry.outcome);
  // Same file and same client, but a page that is itself a file: URL. This read succeeding shows
  // that the file exists and is readable, so the failure above comes from the page's URL.
  loader::ScriptFetchContext local{*net::Url::parse("file:///index.html"), "", web.client};
  EXPECT_EQ(loader::classic_script_thread(local, file, net::ScriptUse::Classic).text, "secret");
}

TEST(ScriptModuleJob, FetchesIntoTheSharedLogAndBlocksWithoutARequest) {
  Fixture f;
  auto shields = shields::load(std::nullopt);
  // The block names the host that serves the script, not the page's host a.test.
  shields->blocked_hosts.insert("127.0.0.1");
  auto log = std::make_shared<loader::ModuleLog>();
  loader::ModuleContext blocking{shields, "a.test", f.ctx, log};
  EXPECT_FALSE(loader::script_module_job(blocking, f.url("/plain.js")));
  // Has to be checked before the open job below, which does reach the server.
  EXPECT_EQ(f.site.requests(), 0);

  // Takes a separately loaded Shields state, without the inserted host, but the same log, so the
  // entries of both contexts collect in one list.
  loader::ModuleContext open{shields::load(std::nullopt), "a.test", f.ctx, log};
  EXPECT_EQ(loader::script_module_job(open, f.url("/plain.js")), "'\xC3\xA9'");
  EXPECT_FALSE(loader::script_module_job(open, f.url("/gone.js")));

  // Taking empties the log, as the last check confirms, so the entries are kept in a local. They
  // follow the order of the jobs: blocked, fetched, then 404.
  std::vector<pool::NetLogEntry> entries = log->take();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(pool::outcome_text(entries[0].outcome), "Blocked");
  // A blocked module still leaves an entry with its full URL, though no request was sent.
  EXPECT_EQ(entries[0].url, f.site.url("/plain.js"));
  EXPECT_EQ(pool::outcome_text(entries[1].outcome), "Ok(200)");
  EXPECT_EQ(pool::outcome_text(entries[2].outcome), "Http(404)");
  for (const auto& e : entries) EXPECT_STREQ(e.kind, "module");
  EXPECT_TRUE(log->take().empty());
}

}  // namespace
