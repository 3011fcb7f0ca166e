// Potentially trustworthy URLs and the mixed-content decisions built on them.
#include <gtest/gtest.h>

#include "net/mixed_content.h"
#include "net/url.h"

namespace {

using net::Url;
using net::mixed::Decision;
using net::mixed::Kind;

Url url(std::string_view text) {
  auto u = Url::parse(text);
  EXPECT_TRUE(u) << text;
  return u.value_or(Url{});
}

TEST(Trust, PotentiallyTrustworthyUrls) {
  struct Case {
    const char* url;
    bool trustworthy;
  } cases[] = {
      {"https://a.test/", true},
      {"wss://a.test/s", true},
      {"file:///tmp/x.html", true},
      {"data:text/html,x", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"about:newtab", false},
      {"http://a.test/", false},
      {"ws://a.test/", false},
      {"ftp://a.test/", false},
      {"http://127.0.0.1/", true},
      {"http://127.255.255.254:8080/", true},
      {"http://127.1/", true},          // the parser writes 127.0.0.1
      {"http://0x7f.0.0.1/", true},
      {"http://2130706433/", true},
      {"http://128.0.0.1/", false},
      {"http://10.0.0.1/", false},
      {"http://127.evil.test/", false},
      {"http://127.0.0.1.evil.test/", false},
      {"http://[::1]/", true},
      {"http://[0:0:0:0:0:0:0:1]/", true},
      {"http://[::2]/", false},
      {"http://[::ffff:127.0.0.1]/", false},  // an IPv6 address outside ::1/128
      {"http://localhost/", true},
      {"http://LOCALHOST:81/", true},
      {"http://localhost./", true},
      {"http://a.b.localhost/", true},
      {"ws://x.localhost/", true},
      {"http://localhost.evil.test/", false},
      {"http://notlocalhost/", false},
      {"blob:https://a.test/0f3c", true},
      {"blob:http://localhost/0f3c", true},
      {"blob:http://a.test/0f3c", false},
      {"blob:null/0f3c", false},
      {"javascript:1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(net::is_potentially_trustworthy(url(c.url)), c.trustworthy) << c.url;
}

TEST(Trust, MixedContentDecisions) {
  const Url secure = url("https://s.test/p?q");
  struct Case {
    const char* page;
    const char* target;
    Kind kind;
    Decision::Action action;
    const char* requested;  // the URL fetched, when one is
  } cases[] = {
      {"https://s.test/p?q", "http://a.test/x.js", Kind::Script, Decision::Block, ""},
      {"https://s.test/p?q", "http://a.test/x.css", Kind::Stylesheet, Decision::Block, ""},
      {"https://s.test/p?q", "http://a.test/f", Kind::Frame, Decision::Block, ""},
      {"https://s.test/p?q", "ws://a.test/s", Kind::WebSocket, Decision::Block, ""},
      {"https://s.test/p?q", "http://a.test/f.woff", Kind::Font, Decision::Block, ""},
      {"https://s.test/p?q", "http://a.test/i.png", Kind::Image, Decision::Upgrade, "https://a.test/i.png"},
      {"https://s.test/p?q", "http://a.test:81/v", Kind::Video, Decision::Upgrade, "https://a.test:81/v"},
      {"https://s.test/p?q", "http://a.test:443/a", Kind::Audio, Decision::Upgrade, "https://a.test/a"},
      {"https://s.test/p?q", "http://10.0.0.1/i.png", Kind::Image, Decision::Warn, "http://10.0.0.1/i.png"},
      {"https://s.test/p?q", "http://[::ffff:7f00:1]/i.png", Kind::Image, Decision::Warn,
       "http://[::ffff:7f00:1]/i.png"},
      {"https://s.test/p?q", "http://[::ffff:7f00:1]/x.js", Kind::Script, Decision::Block, ""},
      // Trustworthy targets are no mixed content at all, nor are schemes
      // that are never fetched in the clear.
      {"https://s.test/p?q", "http://127.0.0.1:8/x.js", Kind::Script, Decision::Allow, "http://127.0.0.1:8/x.js"},
      {"https://s.test/p?q", "http://localhost/i.png", Kind::Image, Decision::Allow, "http://localhost/i.png"},
      {"https://s.test/p?q", "ws://localhost/s", Kind::WebSocket, Decision::Allow, "ws://localhost/s"},
      {"https://s.test/p?q", "https://a.test/x.js", Kind::Script, Decision::Allow, "https://a.test/x.js"},
      {"https://s.test/p?q", "data:text/javascript,1", Kind::Script, Decision::Allow, "data:text/javascript,1"},
      {"https://s.test/p?q", "javascript:1", Kind::Frame, Decision::Allow, "javascript:1"},
      // Only pages delivered over https restrict their requests.
      {"http://s.test/", "http://a.test/x.js", Kind::Script, Decision::Allow, "http://a.test/x.js"},
      {"http://localhost/", "http://a.test/x.js", Kind::Script, Decision::Allow, "http://a.test/x.js"},
      {"file:///tmp/p.html", "http://a.test/i.png", Kind::Image, Decision::Allow, "http://a.test/i.png"},
  };
  for (const Case& c : cases) {
    Decision d = net::mixed::check(url(c.page), url(c.target), c.kind);
    EXPECT_EQ(d.action, c.action) << c.page << " " << c.target;
    if (c.action != Decision::Block) EXPECT_EQ(d.url.serialize(), c.requested) << c.target;
    EXPECT_EQ(d.message.empty(), c.action == Decision::Allow) << c.target;
  }
  EXPECT_EQ(net::mixed::check(secure, url("http://a.test/x.js"), Kind::Script).message,
            "Mixed Content: The page at 'https://s.test/p?q' was loaded over HTTPS, but requested an insecure "
            "script 'http://a.test/x.js'. This request has been blocked; the content must be served over HTTPS.");
  EXPECT_EQ(net::mixed::check(secure, url("ws://a.test/s"), Kind::WebSocket).message,
            "Mixed Content: The page at 'https://s.test/p?q' was loaded over HTTPS, but attempted to connect to the "
            "insecure WebSocket endpoint 'ws://a.test/s'. This request has been blocked; this endpoint must be "
            "available over WSS.");
  EXPECT_EQ(net::mixed::check(secure, url("http://a.test/i.png"), Kind::Image).message,
            "Mixed Content: The page at 'https://s.test/p?q' was loaded over HTTPS, but requested an insecure "
            "element 'http://a.test/i.png'. This request was automatically upgraded to HTTPS.");
  EXPECT_EQ(net::mixed::check(secure, url("http://a.test/e"), Kind::XmlHttpRequest).message,
            "Mixed Content: The page at 'https://s.test/p?q' was loaded over HTTPS, but requested an insecure "
            "XMLHttpRequest endpoint 'http://a.test/e'. This request has been blocked; the content must be served "
            "over HTTPS.");
}

TEST(Trust, FormsPostingInTheClearAreWarnedOf) {
  EXPECT_EQ(net::mixed::form_warning(url("https://s.test/"), url("http://a.test/f")),
            "Mixed Content: The page at 'https://s.test/' was loaded over a secure connection, but contains a form "
            "that targets an insecure endpoint 'http://a.test/f'. This endpoint should be made available over a "
            "secure connection.");
  EXPECT_EQ(net::mixed::form_warning(url("https://s.test/"), url("https://a.test/f")), "");
  EXPECT_EQ(net::mixed::form_warning(url("https://s.test/"), url("http://localhost/f")), "");
  EXPECT_EQ(net::mixed::form_warning(url("http://s.test/"), url("http://a.test/f")), "");
}

}  // namespace
