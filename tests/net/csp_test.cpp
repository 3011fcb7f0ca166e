// Content-Security-Policy parsing and matching: which directive governs a use,
// which URLs a source list lets by, inline code by nonce and hash, eval, and
// the console messages of refusals.
#include "net/csp.h"

#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced unchecked, so text must be a URL that parses. The url and self
// fields of the tables below go through here too, which makes that a precondition for new rows.
net::Url url(std::string_view text) { return *net::Url::parse(text); }

TEST(ContentSecurity, ParsesDirectivesPoliciesAndMetaLimits) {
  // Of the six pieces between the semicolons three survive. The empty one from ";;" is skipped,
  // the second script-src loses to the first of that name, and "b@d" is dropped for its name.
  // Names compare without case, or "Script-Src" and "script-src" would both be kept.
  auto p = net::csp::parse("Script-Src 'self'  https://a.test ;; script-src *; img-src; b@d x; default-src 'none'");
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].directives.size(), 3u);
  EXPECT_EQ(p[0].directives[0].name, "script-src");
  EXPECT_EQ(p[0].directives[0].sources, (std::vector<std::string>{"'self'", "https://a.test"}));
  // Unlike name, text keeps the written case and the double space; just the space before the
  // semicolon is trimmed.
  EXPECT_EQ(p[0].directives[0].text, "Script-Src 'self'  https://a.test");
  EXPECT_TRUE(p[0].directives[1].sources.empty());  // img-src with no sources
  EXPECT_EQ(p[0].directives[2].name, "default-src");

  // A comma parts policies, not sources, so this is two policies rather than one list of two
  // hosts. A policy left without directives is dropped whole, as " ; ," shows, so code that reads
  // p[0] needs a string with at least one valid directive.
  EXPECT_EQ(net::csp::parse("script-src a, img-src b").size(), 2u);
  EXPECT_TRUE(net::csp::parse(" ; ,").empty());
  // The second argument marks a policy that came from a meta element. There frame-ancestors,
  // report-uri and sandbox are dropped, so script-src moves from fourth place to index 0.
  auto meta = net::csp::parse("frame-ancestors 'none'; report-uri /r; sandbox; script-src 'self'", true);
  ASSERT_EQ(meta.size(), 1u);
  ASSERT_EQ(meta[0].directives.size(), 1u);
  EXPECT_EQ(meta[0].directives[0].name, "script-src");
}

TEST(ContentSecurity, FallbacksOfEachUse) {
  // Each row asks for one use and names the directive found by going from the specific to the
  // general. script-src-elem tries itself, then script-src, then default-src; script-src-attr
  // skips script-src-elem, as they are siblings. worker-src tries child-src before script-src.
  // base-uri and form-action do not fall back to default-src, so a policy with that alone leaves
  // them ungoverned.
  struct Case {
    const char* policy;
    const char* effective;
    const char* governs;  // "" for none
  } cases[] = {
      {"default-src a; script-src b", "script-src-elem", "script-src"},
      {"default-src a; script-src-elem b; script-src c", "script-src-elem", "script-src-elem"},
      {"default-src a; script-src-elem b", "script-src-attr", "default-src"},
      {"default-src a", "img-src", "default-src"},
      {"default-src a; child-src b", "frame-src", "child-src"},
      {"script-src b; child-src c", "worker-src", "child-src"},
      {"script-src b", "worker-src", "script-src"},
      {"default-src a", "base-uri", ""},
      {"default-src a", "form-action", ""},
      {"style-src a", "style-src-attr", "style-src"},
      {"img-src a", "connect-src", ""},
  };
  for (const Case& c : cases) {
    auto p = net::csp::parse(c.policy);
    const net::csp::Directive* d = net::csp::governing(p[0], c.effective);
    // A null result means that no directive governs the use. It is turned into "" to compare with
    // the table, and so that a null pointer is not read.
    EXPECT_EQ(d ? d->name : "", c.governs) << c.policy << " / " << c.effective;
  }
}

// Source lists against URLs, from a page at http://site.test/dir/page.html
// unless a case names another.
TEST(ContentSecurity, SourceListsAgainstUrls) {
  // The last two fields have defaults, so most rows give three values and run from the http page.
  // Values are filled in by position, so the redirect row has to spell out self to reach
  // redirected.
  struct Case {
    const char* sources;
    const char* url;
    bool allowed;
    const char* self = "http://site.test/dir/page.html";
    bool redirected = false;
  } cases[] = {
      {"'none'", "http://site.test/a.js", false},
      {"", "http://site.test/a.js", false},
      {"'self'", "http://site.test/a.js", true},
      {"'SELF'", "https://site.test/a.js", true},  // the secure upgrade of the page's origin
      {"'self'", "http://site.test:8080/a.js", false},
      {"'self'", "http://other.test/a.js", false},
      {"'self'", "https://site.test/a.js", false, "https://site.test:8443/"},
      {"'self'", "http://site.test/a.js", false, "https://site.test/"},  // no downgrade
      {"'self'", "http://127.0.0.1:8000/a.js", true, "http://127.0.0.1:8000/"},
      {"'self'", "https://127.0.0.1:8000/a.js", true, "http://127.0.0.1:8000/"},  // same port upgrade
      {"*", "https://x.test/a.js", true},
      {"*", "data:text/javascript,1", false},
      {"*", "blob:http://site.test/1", false},
      {"* data:", "data:text/javascript,1", true},
      {"*", "ws://x.test/", true},
      {"https:", "https://x.test/a.js", true},
      {"https:", "http://x.test/a.js", false},
      {"http:", "https://x.test/a.js", true},
      {"HTTP:", "http://x.test/a.js", true},
      {"ws:", "wss://x.test/", true},
      {"wss:", "ws://x.test/", false},
      {"x.test", "http://x.test/a.js", true},
      {"x.test", "https://x.test/a.js", true},   // scheme of the page, upgraded
      {"x.test", "ftp://x.test/a.js", false},
      {"X.Test", "http://x.test/a.js", true},
      {"x.test", "http://x.test:81/a.js", false},
      {"x.test", "https://x.test/a.js", true, "https://site.test/"},
      {"x.test", "http://x.test/a.js", false, "https://site.test/"},
      {"https://x.test", "http://x.test/a.js", false},
      {"http://x.test", "https://x.test/a.js", true},
      {"*.x.test", "http://a.b.x.test/a.js", true},
      {"*.x.test", "http://x.test/a.js", false},
      {"*.x.test", "http://ax.test/a.js", false},
      {"x.test:81", "http://x.test:81/a.js", true},
      {"x.test:81", "http://x.test/a.js", false},
      {"x.test:*", "http://x.test:9999/a.js", true},
      {"x.test:80", "https://x.test/a.js", true},  // port 80 upgraded to 443 with the scheme
      {"x.test:80", "http://x.test/a.js", true},
      {"http://x.test:443", "https://x.test/a.js", true},
      {"x.test/lib/", "http://x.test/lib/a.js", true},
      {"x.test/lib/", "http://x.test/lib/sub/a.js", true},
      {"x.test/lib/", "http://x.test/other/a.js", false},
      {"x.test/lib", "http://x.test/lib/a.js", false},  // without "/" the path is exact
      {"x.test/lib/a.js", "http://x.test/lib/a.js", true},
      {"x.test/lib/a.js", "http://x.test/lib/a.js?v=1", true},
      {"x.test/lib/a.js", "http://x.test/lib/a.jsx", false},
      {"x.test/lib/a%20b.js", "http://x.test/lib/a b.js", true},
      {"x.test/lib/a.js", "http://x.test/other.js", true, "http://site.test/", true},  // path ignored after a redirect
      {"x.test/", "http://x.test/", true},
      {"127.0.0.2:8000", "http://127.0.0.2:8000/s.js", true},
      {"127.0.0.2:8000", "http://127.0.0.1:8000/s.js", false},
      {"'unsafe-inline' 'nonce-a' 'sha256-abc'", "http://site.test/a.js", false},
      {"*:", "http://x.test/a.js", false},
  };
  for (const Case& c : cases) {
    // The sources pass through the parser, so a row cannot hold ";" or "," in them. The row with
    // "" becomes a script-src without sources, which lets nothing by, just like 'none'; the
    // empty() test keeps [0] from being read if no policy came back.
    auto p = net::csp::parse(std::string("script-src ") + c.sources);
    std::vector<std::string> sources = p.empty() ? std::vector<std::string>{} : p[0].directives[0].sources;
    EXPECT_EQ(net::csp::list_matches_url(sources, url(c.url), url(c.self), c.redirected), c.allowed)
        << "'" << c.sources << "' for " << c.url << " from " << c.self;
  }
}

// The check functions return a violation, not a permission: EXPECT_FALSE means the load or code is
// allowed, EXPECT_TRUE that it is refused.
TEST(ContentSecurity, EveryPolicyMustAllowAndNoncesAndStrictDynamic) {
  net::Url self = url("http://site.test/");
  // The first policy allows the page's origin and x.test, the second only x.test, by way of
  // default-src. A script from x.test passes both; one from site.test passes the first and fails
  // the second, so the violation has to name the second policy's default-src.
  auto two = net::csp::parse("script-src 'self' x.test, default-src x.test");
  EXPECT_FALSE(net::csp::check_url(two, "script-src-elem", url("http://x.test/a.js"), self));
  auto v = net::csp::check_url(two, "script-src-elem", url("http://site.test/a.js"), self);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->directive->name, "default-src");
  // Addresses are compared: the violation points into the list that was checked and holds no copy
  // of the policy. The list must therefore outlive the violation.
  EXPECT_EQ(v->policy, &two[1]);
  // effective stays the use that was asked about, even though default-src decided it. The fallback
  // notes in the messages need both names.
  EXPECT_EQ(v->effective, "script-src-elem");
  EXPECT_FALSE(net::csp::check_url(two, "img-src", url("http://x.test/a.png"), self));  // the first has no say

  // far.test is not covered by 'self', so the nonce alone decides the four checks below. The nonce
  // stands in default-src and still counts for scripts, since the governing directive is found
  // first and its list is read afterwards.
  auto nonced = net::csp::parse("default-src 'nonce-Ab+/9=' 'self'");
  net::Url far = url("http://far.test/a.js");
  EXPECT_TRUE(net::csp::check_url(nonced, "script-src-elem", far, self));
  EXPECT_FALSE(net::csp::check_url(nonced, "script-src-elem", far, self, {"Ab+/9="}));
  EXPECT_TRUE(net::csp::check_url(nonced, "script-src-elem", far, self, {"ab+/9="}));  // case counts
  EXPECT_TRUE(net::csp::check_url(nonced, "img-src", far, self, {"Ab+/9="}));  // nonces are for scripts and styles

  // 'strict-dynamic' switches off 'self' for scripts, so even the page's own a.js needs the nonce.
  // The false in {"", false} stands for a script that the parser did not insert, and such a script
  // loads without a nonce. Inline code gains nothing from 'unsafe-inline' here and needs the nonce
  // as well.
  auto dynamic = net::csp::parse("script-src 'strict-dynamic' 'nonce-n' 'self' 'unsafe-inline'");
  EXPECT_TRUE(net::csp::check_url(dynamic, "script-src-elem", url("http://site.test/a.js"), self));
  EXPECT_FALSE(net::csp::check_url(dynamic, "script-src-elem", far, self, {"n"}));
  EXPECT_FALSE(net::csp::check_url(dynamic, "script-src-elem", far, self, {"", false}));
  EXPECT_TRUE(net::csp::check_inline(dynamic, "script-src-elem", "x()", {}));
  EXPECT_FALSE(net::csp::check_inline(dynamic, "script-src-elem", "x()", {"n"}));
}

TEST(ContentSecurity, InlineCodeByKeywordNonceAndHash) {
  // sha256 of "alert(1)" in base64, and the same in the URL-safe alphabet.
  const std::string hash = "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='";
  // This spelling has "-" for "+" and lacks the final "=", so comparing it as plain text with a
  // standard base64 digest would fail. Both spellings must match the same code.
  const std::string url_safe = "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF-pI'";
  // policy is a std::string because some rows join a hash onto it; a pointer into such a temporary
  // would dangle by the time the loop runs.
  struct Case {
    std::string policy;
    const char* effective;
    const char* text;
    const char* nonce;
    bool allowed;
  } cases[] = {
      {"script-src 'self'", "script-src-elem", "alert(1)", "", false},
      {"script-src 'unsafe-inline'", "script-src-elem", "alert(1)", "", true},
      {"script-src 'unsafe-inline'", "script-src-attr", "alert(1)", "", true},
      {"default-src 'unsafe-inline'", "script-src-attr", "alert(1)", "", true},
      {"script-src 'unsafe-inline' 'nonce-q'", "script-src-elem", "alert(1)", "", false},
      {"script-src 'unsafe-inline' 'nonce-q'", "script-src-elem", "alert(1)", "q", true},
      {"script-src 'nonce-q'", "script-src-attr", "alert(1)", "q", false},  // no nonces for attributes
      {"script-src 'nonce-q'", "script-src-elem", "alert(1)", "Q", false},
      {"script-src " + hash, "script-src-elem", "alert(1)", "", true},
      {"script-src " + url_safe, "script-src-elem", "alert(1)", "", true},
      {"script-src " + hash, "script-src-elem", "alert(1) ", "", false},
      {"script-src " + hash, "script-src-attr", "alert(1)", "", false},
      {"script-src 'unsafe-hashes' " + hash, "script-src-attr", "alert(1)", "", true},
      {"script-src 'unsafe-inline' " + hash, "script-src-elem", "alert(2)", "", false},
      {"script-src 'self'; script-src-attr 'unsafe-inline'", "script-src-attr", "alert(1)", "", true},
      {"script-src 'self'; script-src-attr 'unsafe-inline'", "script-src-elem", "alert(1)", "", false},
      {"img-src 'none'", "script-src-elem", "alert(1)", "", true},
      {"style-src 'unsafe-inline'", "style-src-attr", "color: red", "", true},
      {"style-src 'self'", "style-src-elem", "p {}", "", false},
      {"style-src 'strict-dynamic' 'unsafe-inline'", "style-src-elem", "p {}", "", true},
  };
  for (const Case& c : cases) {
    auto p = net::csp::parse(c.policy);
    // An empty nonce stands for an element without one. A nonce or hash in the list cancels
    // 'unsafe-inline', which is why alert(2) is refused beside the hash of alert(1). Attributes
    // take no nonce, and take a hash only together with 'unsafe-hashes'. The hash covers the exact
    // text, so one trailing space breaks it. In style-src 'strict-dynamic' does not cancel
    // 'unsafe-inline'.
    EXPECT_EQ(!net::csp::check_inline(p, c.effective, c.text, {c.nonce}), c.allowed)
        << c.policy << " / " << c.effective << " / " << c.text;
  }
}

// A style element by its text and nonce, a link by its URL and nonce; the
// CSSOM is never asked.
TEST(ContentSecurity, SheetsByTextUrlAndNonce) {
  net::Url self = url("http://site.test/");
  struct Case {
    const char* policy;
    const char* nonce;
    // With a URL the row is a link element, judged by URL and nonce; with nullopt it is a style
    // element, judged by text and nonce.
    std::optional<net::Url> link;
    const char* text;
    bool allowed;
  } cases[] = {
      {"style-src 'self'", "", url("http://site.test/a.css"), "", true},
      {"style-src 'self'", "", url("http://x.test/a.css"), "", false},
      {"style-src 'self'", "", std::nullopt, "p {}", false},
      {"style-src 'nonce-n1'", "n1", url("http://x.test/a.css"), "", true},
      {"style-src 'nonce-n1'", "n2", url("http://x.test/a.css"), "", false},
      {"style-src 'nonce-n1'", "n1", std::nullopt, "p {}", true},
      {"style-src 'self'; style-src-elem 'unsafe-inline'", "", std::nullopt, "p {}", true},
      {"style-src-attr 'none'", "", std::nullopt, "p {}", true},
      {"default-src 'none'", "", std::nullopt, "p {}", false},
      {"script-src 'none'", "", url("http://x.test/a.css"), "", true},
  };
  for (const Case& c : cases) {
    auto p = net::csp::parse(c.policy);
    // Both kinds of sheet are asked about as style-src-elem. So style-src-attr 'none' does not
    // touch a style element, and style-src-elem 'unsafe-inline' wins over a stricter style-src in
    // the same policy.
    EXPECT_EQ(!net::csp::refused_sheet(p, self, c.nonce, c.link, c.text), c.allowed)
        << c.policy << " / " << c.nonce << " / " << c.text;
  }
  // A style attribute is the other branch: style-src-elem has no say over it. The function takes
  // no nonce, so a list with nothing but a nonce refuses every style attribute.
  EXPECT_FALSE(net::csp::refused_style_attribute(net::csp::parse("style-src-elem 'none'"), "color: red"));
  EXPECT_TRUE(net::csp::refused_style_attribute(net::csp::parse("style-src-attr 'nonce-n1'"), "color: red"));
}

TEST(ContentSecurity, EvalNeedsUnsafeEval) {
  // Without script-src or default-src nothing governs eval, and it is allowed. Where one of them
  // governs, only the keyword helps: "*" covers URLs, not eval. In the last case the first policy
  // allows eval and the second refuses it, which is enough to refuse.
  EXPECT_FALSE(net::csp::check_eval(net::csp::parse("img-src 'none'")));
  EXPECT_FALSE(net::csp::check_eval(net::csp::parse("script-src 'unsafe-eval'")));
  EXPECT_FALSE(net::csp::check_eval(net::csp::parse("default-src * 'unsafe-eval'")));
  EXPECT_TRUE(net::csp::check_eval(net::csp::parse("default-src * 'unsafe-inline'")));
  EXPECT_TRUE(net::csp::check_eval(net::csp::parse("script-src 'unsafe-eval', script-src *")));
}

// Fonts, media, plugins and frames in Chromium's words: media with its two
// spaces, a frame by its origin with the note after the blocking.
TEST(ContentSecurity, MessagesOfFontsMediaPluginsAndFrames) {
  // There is no frame-src here, so that the frame row falls back to child-src and its message
  // carries the note. The other three uses have their own directive and get no note.
  auto p = net::csp::parse("font-src 'self'; media-src 'self'; object-src 'none'; child-src 'self'");
  net::Url self = url("http://site.test/");
  struct Case {
    const char* effective;
    const char* what;
    const char* url;
    std::string message;
  } cases[] = {
      {"font-src", "font", "http://x.test/f.ttf",
       "Loading the font 'http://x.test/f.ttf' violates the following Content Security Policy directive: "
       "\"font-src 'self'\". The action has been blocked."},
      {"media-src", "media", "http://x.test/v.mp4",
       "Loading media from  'http://x.test/v.mp4' violates the following Content Security Policy directive: "
       "\"media-src 'self'\". The action has been blocked."},
      {"object-src", "plugin", "http://x.test/o.pdf",
       "Loading plugin data from 'http://x.test/o.pdf' violates the following Content Security Policy directive: "
       "\"object-src 'none'\". The action has been blocked."},
      {"frame-src", "frame", "http://x.test:8080/f.html?q",
       "Framing 'http://x.test:8080/' violates the following Content Security Policy directive: \"child-src "
       "'self'\". The request has been blocked. Note that 'frame-src' was not explicitly set, so 'child-src' is used "
       "as a fallback."},
  };
  for (const Case& c : cases) {
    auto v = net::csp::check_url(p, c.effective, url(c.url), self);
    // The assertion ends the whole test at the first row without a violation, because the next
    // line dereferences v.
    ASSERT_TRUE(v) << c.effective;
    EXPECT_EQ(net::csp::refused_load_message(*v, c.what, c.url), c.message);
  }
  // A frame is reported by origin, without path or query, and here without the final slash that
  // its console message shows. A font keeps its full URL.
  EXPECT_EQ(net::csp::blocked_name("frame", url("http://x.test:8080/f.html")), "http://x.test:8080");
  EXPECT_EQ(net::csp::blocked_name("font", url("http://x.test/f.ttf")), "http://x.test/f.ttf");
}

// A policy a frame inherits keeps its parent for 'self'; a meta element's
// covers only the places after it; a redirect check refuses a hop (paths
// aside), names the hop in the console and the first URL in the event.
TEST(ContentSecurity, InheritedMetaPlacedAndRedirectChecks) {
  net::Url parent = url("http://site.test/p.html");
  auto own = std::make_shared<const net::csp::Policies>(net::csp::parse("img-src 'self'"));
  // about:blank has no origin that 'self' could match, so the same policy refuses the image when
  // read against blank. The inherited copy matches 'self' against parent instead. own is checked
  // after the copy was made and still refuses, so inheriting must not alter the shared original.
  auto inherited = net::csp::inherited(own, parent);
  ASSERT_TRUE(inherited);
  net::Url blank = url("about:blank");
  EXPECT_FALSE(net::csp::check_url(*inherited, "img-src", url("http://site.test/a.png"), blank));
  EXPECT_TRUE(net::csp::check_url(*own, "img-src", url("http://site.test/a.png"), blank));
  // No policies in gives null out, so the result has to be tested before it is dereferenced.
  EXPECT_FALSE(net::csp::inherited(nullptr, parent));

  auto placed = net::csp::parse("script-src 'none'", true);
  // The third value in the braces below is the place of the element. Place 9 comes before 10 and
  // escapes the policy, while place 11 is covered.
  placed[0].from_place = 10;
  EXPECT_FALSE(net::csp::check_inline(placed, "script-src-elem", "1", {"", true, 9}));
  EXPECT_TRUE(net::csp::check_inline(placed, "script-src-elem", "1", {"", true, 11}));
  EXPECT_TRUE(net::csp::check_inline(placed, "script-src-elem", "1"));  // after the parse: every policy

  auto scripts = std::make_shared<const net::csp::Policies>(net::csp::parse("script-src 'self' http://b.test/ok/"));
  auto queue = std::make_shared<net::csp::RefusalQueue>();
  // Without policies there is nothing to check and the returned function is empty. Callers must
  // test it before calling it.
  EXPECT_FALSE(net::csp::redirect_check(nullptr, "script-src-elem", parent, "script", parent, queue));
  // The function is called once for each hop: nullopt lets the redirect go on, a text stops it.
  // Only a refusal is queued, so the three hops below leave one entry. The test and the function
  // share the queue, which is how take() sees what the function added.
  auto check = net::csp::redirect_check(scripts, "script-src-elem", parent, "script", url("http://site.test/r.js"),
                                        queue);
  ASSERT_TRUE(check);
  EXPECT_EQ(check(url("http://site.test/elsewhere.js")), std::nullopt);
  EXPECT_EQ(check(url("http://b.test/other/path.js")), std::nullopt);  // the path is not compared after a redirect
  EXPECT_EQ(check(url("http://c.test/x.js")), std::string(net::csp::kRedirectRefusedText));
  std::vector<net::csp::Refusal> told = queue->take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].blocked, "http://site.test/r.js");
  EXPECT_EQ(told[0].effective, "script-src-elem");
  EXPECT_TRUE(told[0].message.starts_with("Loading the script 'http://c.test/x.js' violates")) << told[0].message;
  // take() hands the entries over and leaves the queue empty, so that no refusal is reported
  // twice.
  EXPECT_TRUE(queue->take().empty());
}

TEST(ContentSecurity, MessagesAsChromiumWordsThem) {
  auto p = net::csp::parse("default-src 'self'; script-src 'self' 'nonce-x'");
  net::Url self = url("http://site.test/");
  auto v = net::csp::check_url(p, "script-src-elem", url("http://x.test/a.js"), self);
  ASSERT_TRUE(v);
  EXPECT_EQ(net::csp::refused_load_message(*v, "script", "http://x.test/a.js"),
            "Loading the script 'http://x.test/a.js' violates the following Content Security Policy directive: "
            "\"script-src 'self' 'nonce-x'\". Note that 'script-src-elem' was not explicitly set, so 'script-src' is "
            "used as a fallback. The action has been blocked.");
  v = net::csp::check_url(p, "img-src", url("http://x.test/a.png"), self);
  ASSERT_TRUE(v);
  EXPECT_EQ(net::csp::refused_load_message(*v, "image", "http://x.test/a.png"),
            "Loading the image 'http://x.test/a.png' violates the following Content Security Policy directive: "
            "\"default-src 'self'\". Note that 'img-src' was not explicitly set, so 'default-src' is used as a "
            "fallback. The action has been blocked.");
  // The list needs a name: v points into it, and a temporary would be gone before the message is
  // built.
  auto only = net::csp::parse("default-src 'self'");
  v = net::csp::check_inline(only, "script-src-elem", "alert(1)");
  ASSERT_TRUE(v);
  // The code is passed in so that its hash can be offered as a remedy; it is the hash of alert(1)
  // used in the inline test above. For inline code the note names 'script-src' as the directive
  // not set, where the note for a loaded script names 'script-src-elem'.
  EXPECT_EQ(net::csp::refused_inline_message(*v, "inline script", "alert(1)"),
            "Executing inline script violates the following Content Security Policy directive 'default-src 'self''. "
            "Either the 'unsafe-inline' keyword, a hash ('sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='), or "
            "a nonce ('nonce-...') is required to enable inline execution. Note also that 'script-src' was not "
            "explicitly set, so 'default-src' is used as a fallback. The action has been blocked.");
  auto self_only = net::csp::parse("script-src 'self'");
  v = net::csp::check_inline(self_only, "script-src-attr", "alert(1)");
  ASSERT_TRUE(v);
  // script-src governs script-src-attr here without a fallback note; for inline code the note
  // above appears when default-src had to step in.
  EXPECT_EQ(net::csp::refused_inline_message(*v, "inline event handler", "alert(1)"),
            "Executing inline event handler violates the following Content Security Policy directive 'script-src "
            "'self''. Either the 'unsafe-inline' keyword, a hash ('sha256-...'), or a nonce ('nonce-...') is required "
            "to enable inline execution. Note that hashes do not apply to event handlers, style attributes and "
            "javascript: navigations unless the 'unsafe-hashes' keyword is present. The action has been blocked.");
  // Sheets, style attributes (hashed for the example, unlike handlers) and forms.
  auto styles = net::csp::parse("style-src 'self'; form-action 'self'");
  // Unlike check_url, this returns a finished refusal, with the message already built next to the
  // effective directive and the blocked URL.
  auto sheet = net::csp::refused_sheet(styles, self, "", url("http://x.test/o.css"), "");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->message,
            "Loading the stylesheet 'http://x.test/o.css' violates the following Content Security Policy directive: "
            "\"style-src 'self'\". Note that 'style-src-elem' was not explicitly set, so 'style-src' is used as a "
            "fallback. The action has been blocked.");
  EXPECT_EQ(sheet->effective, "style-src-elem");
  EXPECT_EQ(sheet->blocked, "http://x.test/o.css");
  auto attribute = net::csp::refused_style_attribute(styles, "color: rgb(4, 0, 0)");
  ASSERT_TRUE(attribute);
  EXPECT_EQ(attribute->message,
            "Applying inline style violates the following Content Security Policy directive 'style-src 'self''. "
            "Either the 'unsafe-inline' keyword, a hash ('sha256-w6nrZn7GRM+BUdbK4gVXzDRkdpoYVlA0VvREGjAeWhA='), or "
            "a nonce ('nonce-...') is required to enable inline execution. Note that hashes do not apply to event "
            "handlers, style attributes and javascript: navigations unless the 'unsafe-hashes' keyword is present. "
            "The action has been blocked.");
  // The message quotes style-src, the directive that decided, while effective names the use
  // itself.
  EXPECT_EQ(attribute->effective, "style-src-attr");
  v = net::csp::check_url(styles, "form-action", url("http://x.test/done?"), self);
  ASSERT_TRUE(v);
  // Forms end with "The request has been blocked", as frames do, where other loads say "action".
  // The bare "?" at the end of the URL is kept.
  EXPECT_EQ(net::csp::refused_load_message(*v, "form", "http://x.test/done?"),
            "Sending form data to 'http://x.test/done?' violates the following Content Security Policy directive: "
            "\"form-action 'self'\". The request has been blocked.");
  auto nonced = net::csp::parse("script-src 'unsafe-inline' 'nonce-abc'");
  v = net::csp::check_inline(nonced, "script-src-elem", "alert(1)");
  ASSERT_TRUE(v);
  // Since the list already holds 'unsafe-inline', the advice to add a keyword, hash or nonce gives
  // way to the reason why the keyword has no effect.
  EXPECT_EQ(net::csp::refused_inline_message(*v, "inline script", "alert(1)"),
            "Executing inline script violates the following Content Security Policy directive 'script-src "
            "'unsafe-inline' 'nonce-abc''. Note that 'unsafe-inline' is ignored if either a hash or nonce value is "
            "present in the source list. The action has been blocked.");
  v = net::csp::check_eval(self_only);
  ASSERT_TRUE(v);
  EXPECT_EQ(net::csp::refused_eval_message(*v),
            "Evaluating a string as JavaScript violates the following Content Security Policy directive because "
            "'unsafe-eval' is not an allowed source of script: \"script-src 'self'\".\n");
  // This text differs from the one above by a single character: it has no quote before script-src.
  // The closing quote, full stop and line break are the same, so the two cannot share one string.
  EXPECT_EQ(net::csp::eval_error_message(*v),
            "Evaluating a string as JavaScript violates the following Content Security Policy directive because "
            "'unsafe-eval' is not an allowed source of script: script-src 'self'\".\n");
}

}  // namespace
