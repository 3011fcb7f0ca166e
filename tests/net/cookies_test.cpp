#include "net/cookies.h"

#include <gtest/gtest.h>

#include "net/client.h"
#include "net/headers.h"
#include "net/url.h"

namespace {

using net::Cookie;
using net::CookieJar;
using net::SameSite;
using net::Url;

Url url(std::string_view text) {
  auto u = Url::parse(text);
  EXPECT_TRUE(u) << text;
  return u.value_or(Url{});
}

std::string header(CookieJar& jar, std::string_view at, bool http = true) {
  return jar.cookie_header(url(at), http).value_or("(none)");
}

TEST(CookieJar, HostOnlyCookieWithDefaultPath) {
  CookieJar jar;
  jar.set_cookie(url("http://h.x/p/q"), "a=1", false);
  auto cookies = jar.cookies();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0], (Cookie{std::nullopt, "a", "1", "h.x", "/p", true, false, false, SameSite{}}));
  EXPECT_EQ(header(jar, "http://h.x/p/r"), "a=1");
  EXPECT_EQ(header(jar, "http://h.x/p"), "a=1");
  EXPECT_EQ(header(jar, "http://h.x/pq"), "(none)");
  EXPECT_EQ(header(jar, "http://h.x/"), "(none)");
  EXPECT_EQ(header(jar, "http://s.h.x/p/r"), "(none)");
  EXPECT_FALSE(jar.dirty());  // session cookies never make the jar dirty
}

TEST(CookieJar, DefaultPaths) {
  struct Case {
    const char* at;
    const char* path;
  } cases[] = {{"http://h.x/a/b", "/a"}, {"http://h.x/a", "/"}, {"http://h.x/", "/"}, {"http://h.x/a/b/", "/a/b"}};
  for (const auto& c : cases) {
    CookieJar jar;
    jar.set_cookie(url(c.at), "a=1", false);
    ASSERT_EQ(jar.cookies().size(), 1u);
    EXPECT_EQ(jar.cookies()[0].path, c.path) << c.at;
  }
}

TEST(CookieJar, DomainAttribute) {
  CookieJar jar;
  jar.set_cookie(url("http://s.h.x/"), "a=1; Domain=.H.X", false);
  ASSERT_EQ(jar.cookies().size(), 1u);
  EXPECT_EQ(jar.cookies()[0].domain, "h.x");
  EXPECT_FALSE(jar.cookies()[0].host_only);
  EXPECT_EQ(header(jar, "http://h.x/"), "a=1");
  EXPECT_EQ(header(jar, "http://t.s.h.x/"), "a=1");
  EXPECT_EQ(header(jar, "http://xh.x/"), "(none)");

  for (auto [at, text] : {std::pair{"http://h.x/", "a=1; Domain=o.x"}, {"http://h.x/", "a=1; Domain=x"},
                          {"http://localhost/", "a=1; Domain=localhost"}, {"http://h.x/", "a=1; Domain=s.h.x"},
                          {"http://xh.x/", "a=1; Domain=h.x"}, {"http://s.h.x/", "a=1; Domain=h.x; Domain=o.x"}}) {
    CookieJar refused;
    refused.set_cookie(url(at), text, false);
    EXPECT_TRUE(refused.cookies().empty()) << at << " " << text;
  }
  CookieJar ignored;
  ignored.set_cookie(url("http://h.x/"), "a=1; Domain=...", false);
  ASSERT_EQ(ignored.cookies().size(), 1u);
  EXPECT_TRUE(ignored.cookies()[0].host_only);
}

// A Domain attribute names a host as a URL writes it: mapped by IDNA to
// the host's ASCII form, whatever its case, width, composition or dots;
// escapes, a final dot and look-alike letters name no host of the page's.
TEST(CookieJar, DomainAttributesAreMappedAsHosts) {
  struct Case {
    const char* domain;
    bool kept;
  } cases[] = {
      {"b\u00fccher.example", true},          {"B\u00dcCHER.EXAMPLE", true},
      {"bu\u0308cher.example", true},         {"\uff42\u00fccher.example", true},
      {".b\u00fccher.example", true},         {"b\u00fccher\u3002example", true},
      {"\u3002b\u00fccher.example", true},    {"XN--BCHER-KVA.example", true},
      {"xn--bcher-kva.example\u200b", true},  {"b%C3%BCcher.example", false},
      {"b\u00fccher.example.", false},        {"bucher.example", false},
      {"b\u00fccher.\u0435xample", false},    {"xn--bcher-kva.ex ample", false},
      {"b\u00fccher.example\u0080", false},  {"b\xff" "cher.example", false},
  };
  for (const Case& c : cases) {
    CookieJar jar;
    jar.set_cookie(url("https://www.b\u00fccher.example/"), std::string("a=1; Domain=") + c.domain, false);
    if (!c.kept) {
      EXPECT_TRUE(jar.cookies().empty()) << c.domain;
      continue;
    }
    ASSERT_EQ(jar.cookies().size(), 1u) << c.domain;
    EXPECT_EQ(jar.cookies()[0].domain, "xn--bcher-kva.example") << c.domain;
    EXPECT_FALSE(jar.cookies()[0].host_only) << c.domain;
    EXPECT_EQ(header(jar, "https://shop.xn--bcher-kva.example/"), "a=1") << c.domain;
  }
  // The look-alike host may not name the real one, nor the real one its look-alike.
  for (auto [at, domain] : {std::pair{"https://www.bucher.example/", "b\u00fccher.example"},
                            {"https://www.b\u00fccher.example/", "b\u00f9cher.example"}}) {
    CookieJar jar;
    jar.set_cookie(url(at), std::string("a=1; Domain=") + domain, false);
    EXPECT_TRUE(jar.cookies().empty()) << at << " " << domain;
  }
}

TEST(CookieJar, DomainMayNotNameAPublicSuffix) {
  // A customer of a hosting platform may not set cookies for every other customer.
  for (auto [at, text] : {std::pair{"https://me.github.io/", "a=1; Domain=github.io"},
                          {"http://shop.co.uk/", "a=1; Domain=co.uk"},
                          {"http://a.shop.co.uk/", "a=1; Domain=.CO.UK"}}) {
    CookieJar jar;
    jar.set_cookie(url(at), text, false);
    EXPECT_TRUE(jar.cookies().empty()) << at << " " << text;
  }
  // The suffix's own host may name itself; the cookie then stays host-only.
  CookieJar own;
  own.set_cookie(url("https://github.io/"), "a=1; Domain=github.io", false);
  ASSERT_EQ(own.cookies().size(), 1u);
  EXPECT_TRUE(own.cookies()[0].host_only);
  EXPECT_EQ(header(own, "https://me.github.io/"), "(none)");
  // A registrable domain below a suffix is fine.
  CookieJar shop;
  shop.set_cookie(url("http://www.shop.co.uk/"), "a=1; Domain=shop.co.uk", false);
  EXPECT_EQ(header(shop, "http://shop.co.uk/"), "a=1");
}

// The trailing labels of an address name other hosts, never a parent
// domain: a Domain attribute may name only the address itself, and the
// cookie then stays host-only.
TEST(CookieJar, AddressesHaveNoParentDomains) {
  for (auto [at, text] : {std::pair{"http://192.168.0.1/", "a=1; Domain=168.0.1"},
                          {"http://192.168.0.1/", "a=1; Domain=0.1"}, {"http://10.0.0.1/", "a=1; Domain=.0.0.1"},
                          {"http://127.0.0.1:8080/", "a=1; Domain=0.0.1"}}) {
    CookieJar jar;
    jar.set_cookie(url(at), text, false);
    EXPECT_TRUE(jar.cookies().empty()) << at << " " << text;
    EXPECT_EQ(header(jar, "http://1.0.0.1/"), "(none)") << at << " " << text;
  }
  CookieJar own;
  own.set_cookie(url("http://192.168.0.1/"), "a=1; Domain=192.168.0.1", false);
  ASSERT_EQ(own.cookies().size(), 1u);
  EXPECT_TRUE(own.cookies()[0].host_only);
  EXPECT_EQ(header(own, "http://192.168.0.1/"), "a=1");
  EXPECT_EQ(header(own, "http://1.192.168.0.1/"), "(none)");
}

// A name prefix is a promise about how the cookie was set; a cookie that
// breaks it is refused, whatever the case of the prefix.
TEST(CookieJar, NamePrefixesKeepTheirPromise) {
  struct Case {
    const char* at;
    const char* text;
    bool stored;
  } cases[] = {
      {"https://h.x/", "__Secure-a=1; Secure", true},
      {"https://h.x/", "__Secure-a=1", false},
      {"https://h.x/", "__SECURE-a=1", false},
      {"http://h.x/", "__Secure-a=1", false},
      {"https://s.h.x/", "__Secure-a=1; Secure; Domain=h.x", true},
      {"https://h.x/p/q", "__Host-a=1; Secure; Path=/", true},
      {"https://h.x/", "__Host-a=1; Secure", false},  // a default path of "/" is no Path=/
      {"https://h.x/p/q", "__Host-a=1; Secure", false},  // default path "/p"
      {"https://h.x/", "__Host-a=1; Secure; Path=/p", false},
      {"https://h.x/", "__Host-a=1; Path=/", false},
      {"https://h.x/", "__host-a=1; Path=/", false},
      {"https://s.h.x/", "__Host-a=1; Secure; Path=/; Domain=h.x", false},
      {"https://s.h.x/", "__Host-a=1; Secure; Path=/; Domain=s.h.x", false},
      {"http://h.x/", "__Host-a=1; Secure; Path=/", false},
      // A loopback host is reached by no one on the network: its plain http
      // keeps the promise as https does.
      {"http://127.0.0.1:8080/", "__Secure-a=1; Secure", true},
      {"http://localhost/p/q", "__Host-a=1; Secure; Path=/", true},
      {"http://x.localhost/", "__Host-a=1; Secure; Path=/", true},
      {"http://[::1]/", "__Secure-a=1; Secure", true},
      {"http://127.0.0.1/", "__Secure-a=1", false},
      {"http://localhost/p/q", "__Host-a=1; Secure", false},
      {"http://127.1.2.3.x/", "__Secure-a=1; Secure", false},
      {"http://localhost.x/", "__Secure-a=1; Secure", false},
      {"http://[::ffff:7f00:1]/", "__Secure-a=1; Secure", false},
      {"https://h.x/", "__Hostile=1", true},
      {"https://h.x/", "_Host-a=1", true},
  };
  for (const Case& c : cases) {
    for (bool from_script : {false, true}) {
      CookieJar jar;
      jar.set_cookie(url(c.at), c.text, from_script);
      EXPECT_EQ(jar.cookies().size(), c.stored ? 1u : 0u) << c.at << " " << c.text;
    }
  }
}

TEST(CookieJar, SecureAndHttpOnly) {
  CookieJar jar;
  jar.set_cookie(url("http://h.x/"), "a=1; Secure", false);
  EXPECT_TRUE(jar.cookies().empty());
  jar.set_cookie(url("http://h.x/"), "a=1; HttpOnly", true);
  EXPECT_TRUE(jar.cookies().empty());

  jar.set_cookie(url("https://h.x/"), "s=1; Secure", false);
  EXPECT_EQ(header(jar, "https://h.x/"), "s=1");
  EXPECT_EQ(header(jar, "http://h.x/"), "(none)");

  jar.set_cookie(url("http://h.x/"), "a=1; HttpOnly", false);
  jar.set_cookie(url("http://h.x/"), "a=2", true);
  EXPECT_EQ(header(jar, "http://h.x/", true), "a=1");
  EXPECT_EQ(header(jar, "http://h.x/", false), "(none)");
  jar.set_cookie(url("http://h.x/"), "a=3", false);  // a server may replace it
  EXPECT_EQ(header(jar, "http://h.x/", false), "a=3");
}

// Secure cookies are set and sent wherever the page is potentially
// trustworthy: over https, and over plain http from a loopback host.
TEST(CookieJar, SecureCookiesGoWhereThePageIsTrustworthy) {
  struct Case {
    const char* at;
    bool trustworthy;
  } cases[] = {{"https://h.x/", true},          {"http://h.x/", false},
               {"http://127.0.0.1:8080/", true}, {"http://127.255.0.9/", true},
               {"http://localhost/", true},      {"http://a.b.localhost/", true},
               {"http://[::1]:9/", true},        {"http://localhost.h.x/", false},
               {"http://10.0.0.1/", false},      {"ws://localhost/", true},
               {"ws://h.x/", false}};
  for (const Case& c : cases) {
    for (bool from_script : {false, true}) {
      CookieJar jar;
      jar.set_cookie(url(c.at), "s=1; Secure", from_script);
      EXPECT_EQ(jar.cookies().size(), c.trustworthy ? 1u : 0u) << c.at;
    }
    // Set over https for the same host, sent back only where trustworthy.
    CookieJar jar;
    jar.set_cookie(url("https://" + url(c.at).host + "/"), "s=1; Secure", false);
    ASSERT_EQ(jar.cookies().size(), 1u) << c.at;
    EXPECT_EQ(header(jar, c.at), c.trustworthy ? "s=1" : "(none)") << c.at;
  }
}

// Only a page reached in the clear is kept from a Secure cookie: a loopback
// page may replace and delete the one it set, a plain one of another host
// or an address outside loopback may not.
TEST(CookieJar, LoopbackPagesMayReplaceTheirSecureCookies) {
  CookieJar jar;
  jar.set_cookie(url("http://localhost/"), "id=1; Secure; Path=/", false);
  jar.set_cookie(url("http://localhost/"), "id=2; Path=/", true);
  EXPECT_EQ(header(jar, "http://localhost/"), "id=2");
  jar.set_cookie(url("http://localhost/"), "id=3; Secure; Path=/", false);
  jar.set_cookie(url("http://localhost/"), "id=; Max-Age=0; Path=/", false);
  EXPECT_TRUE(jar.cookies().empty());

  CookieJar far;
  far.set_cookie(url("https://h.x/"), "id=secret; Secure; Path=/", false);
  far.set_cookie(url("http://h.x/"), "id=evil; Path=/", false);
  far.set_cookie(url("http://h.x/"), "id=evil; Path=/", true);
  EXPECT_EQ(header(far, "https://h.x/"), "id=secret");
}

TEST(CookieJar, PlainResponsesLeaveSecureCookiesAlone) {
  CookieJar jar;
  jar.set_cookie(url("https://h.x/"), "id=secret; Secure; Path=/; Max-Age=600", false);
  ASSERT_EQ(jar.cookies().size(), 1u);
  for (const char* text : {"id=evil", "id=evil; Path=/", "id=evil; Path=/a", "id=; Max-Age=0",
                           "id=x; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "id=evil; Domain=h.x"}) {
    jar.set_cookie(url("http://h.x/"), text, false);
    jar.set_cookie(url("http://h.x/"), text, true);
    jar.set_cookie(url("http://s.h.x/"), text, false);
  }
  EXPECT_EQ(header(jar, "https://h.x/a"), "id=secret");
  // Another name, or a path the Secure cookie does not cover, is still free.
  jar.set_cookie(url("http://h.x/"), "other=1", false);
  EXPECT_EQ(jar.cookies().size(), 2u);
  CookieJar narrow;
  narrow.set_cookie(url("https://h.x/"), "id=secret; Secure; Path=/login", false);
  narrow.set_cookie(url("http://h.x/"), "id=plain; Path=/", false);
  EXPECT_EQ(narrow.cookies().size(), 2u);
  // Over https the Secure cookie can be replaced and deleted as usual.
  jar.set_cookie(url("https://h.x/"), "id=; Max-Age=0; Path=/", false);
  EXPECT_EQ(header(jar, "https://h.x/"), "other=1");
}

TEST(CookieJar, ControlCharactersAreRefused) {
  for (std::string text : {std::string("a=1\r\nX-Evil: 1"), std::string("a=b\x01"), std::string("a\x7F=1"),
                           std::string("a=x\x0By"), std::string("a\0b=1", 5), std::string("a=x\ny")}) {
    CookieJar jar;
    jar.set_cookie(url("http://h.x/"), text, false);
    EXPECT_TRUE(jar.cookies().empty()) << text;
  }
  CookieJar edges;  // white space (LF and VT included) at the ends is trimmed, not refused
  edges.set_cookie(url("http://h.x/"), "a=\n1\x0B", false);
  EXPECT_EQ(header(edges, "http://h.x/"), "a=1");
  CookieJar tab;  // a TAB inside a value is allowed
  tab.set_cookie(url("http://h.x/"), "a=x\ty", false);
  EXPECT_EQ(header(tab, "http://h.x/"), "a=x\ty");
}

TEST(CookieJar, ExpiryAndDeletion) {
  CookieJar jar;
  jar.set_cookie(url("http://h.x/"), "a=1; Max-Age=100", false);
  EXPECT_TRUE(jar.dirty());
  jar.set_cookie(url("http://h.x/"), "a=1; Max-Age=0", false);
  EXPECT_TRUE(jar.cookies().empty());

  uint64_t now = net::cookies::now_seconds();
  jar.set_cookie(url("http://h.x/"), "a=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT", false);
  jar.set_cookie(url("http://h.x/"), "b=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=60", false);
  auto cookies = jar.cookies();
  ASSERT_EQ(cookies.size(), 2u);
  for (const Cookie& c : cookies) {
    ASSERT_TRUE(c.expires);
    EXPECT_GE(*c.expires, now + 60);
    EXPECT_LE(*c.expires, now + 62);
  }
  jar.set_cookie(url("http://h.x/"), "a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", false);
  EXPECT_EQ(jar.cookies().size(), 1u);
  jar.set_cookie(url("http://h.x/"), "b=1; Max-Age=-5", false);
  EXPECT_TRUE(jar.cookies().empty());

  // Malformed attributes are ignored; a date that does not parse gives a session cookie.
  jar.set_cookie(url("http://h.x/"), "c=1; Max-Age=1x; Max-Age=; Expires=never", false);
  ASSERT_EQ(jar.cookies().size(), 1u);
  EXPECT_FALSE(jar.cookies()[0].expires);
  jar.set_cookie(url("http://h.x/"), "d=1; Max-Age=9223372036854775808", false);  // out of range: ignored
  EXPECT_FALSE(jar.cookies().back().expires);
  jar.set_cookie(url("http://h.x/"), "e=1; Max-Age=9223372036854775807", false);
  EXPECT_EQ(jar.cookies().back().expires, uint64_t(INT64_MAX));
  jar.set_cookie(url("http://h.x/"), "f=1; Max-Age=-9223372036854775808", false);
  EXPECT_EQ(jar.cookies().size(), 3u);  // deleted at once
}

TEST(CookieJar, NameAndValueParsing) {
  CookieJar jar;
  jar.set_cookie(url("http://h.x/"), "a=\"x y\"", false);
  jar.set_cookie(url("http://h.x/"), " b = 2 ", false);
  jar.set_cookie(url("http://h.x/"), "=1", false);
  jar.set_cookie(url("http://h.x/"), "c", false);
  jar.set_cookie(url("http://h.x/"), "d=1=2;;  ; SameSite=LAX; unknown", false);
  auto cookies = jar.cookies();
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_EQ(cookies[0].value, "x y");
  EXPECT_EQ(cookies[1].name, "b");
  EXPECT_EQ(cookies[1].value, "2");
  EXPECT_EQ(cookies[2].value, "1=2");
  EXPECT_EQ(cookies[2].same_site, SameSite{SameSite::Lax});
}

TEST(CookieJar, LongestPathFirst) {
  CookieJar jar;
  jar.set_cookie(url("http://h.x/"), "a=1; Path=/", false);
  jar.set_cookie(url("http://h.x/"), "a=2; Path=/p", false);
  jar.set_cookie(url("http://h.x/"), "b=3; Path=/", false);
  EXPECT_EQ(header(jar, "http://h.x/p/q"), "a=2; a=1; b=3");
  jar.set_cookie(url("http://h.x/"), "a=4; Path=/", false);  // replaced: moves to the end
  EXPECT_EQ(header(jar, "http://h.x/p/q"), "a=2; b=3; a=4");
  jar.set_cookie(url("http://h.x/"), "z=1; Path=nope", false);  // a path not starting with "/" is ignored
  EXPECT_EQ(jar.cookies().back().path, "/");
}

TEST(CookieJar, LimitsPerSiteThenOverall) {
  CookieJar jar;
  auto count = [&](std::string_view prefix) {
    auto cookies = jar.cookies();
    return std::count_if(cookies.begin(), cookies.end(), [&](const Cookie& c) { return c.name.starts_with(prefix); });
  };
  for (int i = 0; i < 10; ++i) jar.set_cookie(url("http://quiet.x/"), "q" + std::to_string(i) + "=1", false);
  // A flood from one site and its subdomains pushes out only its own oldest.
  for (int i = 0; i < 6000; ++i) {
    jar.set_cookie(url(i % 2 ? "http://www.flood.x/" : "http://flood.x/"), "f" + std::to_string(i) + "=1", false);
  }
  EXPECT_EQ(count("q"), 10);
  EXPECT_EQ(count("f"), static_cast<long>(CookieJar::kMaxCookiesPerSite));
  EXPECT_EQ(jar.cookies()[10].name, "f5820");
  // Many sites within their own limit fill the jar: then the oldest go.
  for (int site = 0; site < 28; ++site)
    for (size_t i = 0; i < CookieJar::kMaxCookiesPerSite; ++i) {
      jar.set_cookie(url("http://s" + std::to_string(site) + ".x/"), "s" + std::to_string(site) + "-" + std::to_string(i) + "=1", false);
    }
  auto cookies = jar.cookies();
  ASSERT_EQ(cookies.size(), CookieJar::kMaxCookies);
  EXPECT_EQ(cookies.front().name, "s0-40");
  EXPECT_EQ(cookies.back().name, "s27-179");
}

// A server (or a page) may not make a cookie, or the Cookie text of later
// requests, as large as it likes: a name and value of more than 4096 bytes
// together are refused, an attribute value of more than 1024 is ignored.
TEST(CookieJar, OversizedCookiesAndAttributesAreRefused) {
  const std::string k4096(4096, 'v'), k1024(1024, 'p');
  struct Case {
    std::string text;
    bool stored;
    const char* path;  // when stored
  } cases[] = {
      {"n=" + k4096.substr(1), true, "/d"},
      {"n=" + k4096, false, nullptr},
      {"n=\"" + k4096.substr(1) + "\"", true, "/d"},  // quotes are not counted
      {std::string(4096, 'n') + "=", true, "/d"},
      {std::string(4097, 'n') + "=", false, nullptr},
      {"n=1; Path=/" + k1024.substr(1), true, nullptr},
      {"n=1; Path=/" + k1024, true, "/d"},
      {"n=1; Domain=" + std::string(1021, 'a') + ".h.x", true, "/d"},  // ignored: stays host-only
      {"n=1; Max-Age=" + std::string(1021, '0') + "1000", true, "/d"},  // ignored: a session cookie
  };
  for (const Case& c : cases) {
    CookieJar jar;
    jar.set_cookie(url("http://h.x/d/e"), c.text, false);
    jar.set_cookie(url("http://h.x/d/e"), c.text, true);
    auto cookies = jar.cookies();
    ASSERT_EQ(cookies.size(), c.stored ? 1u : 0u) << c.text.substr(0, 40);
    if (!c.stored) continue;
    EXPECT_EQ(cookies[0].path, c.path ? std::string(c.path) : "/" + k1024.substr(1)) << c.text.substr(0, 40);
    EXPECT_TRUE(cookies[0].host_only);
    EXPECT_FALSE(cookies[0].expires);
  }
}

TEST(CookieJar, SitesClearAndRemoveSite) {
  CookieJar jar;
  jar.set_cookie(url("http://h.x/"), "a=1", false);
  jar.set_cookie(url("http://h.x/"), "b=1", false);
  jar.set_cookie(url("http://a.b.c/"), "a=1", false);
  jar.set_cookie(url("http://a.b.c/"), "z=1; Domain=b.c", false);
  jar.set_cookie(url("http://xb.c/"), "z=1", false);
  using Sites = std::vector<std::pair<std::string, size_t>>;
  EXPECT_EQ(jar.sites(), (Sites{{"a.b.c", 1}, {"b.c", 1}, {"h.x", 2}, {"xb.c", 1}}));
  EXPECT_FALSE(jar.dirty());
  EXPECT_EQ(jar.remove_site("b.c"), 2u);
  EXPECT_TRUE(jar.dirty());
  EXPECT_EQ(jar.sites(), (Sites{{"h.x", 2}, {"xb.c", 1}}));
  jar.clear();
  EXPECT_TRUE(jar.cookies().empty());
  EXPECT_TRUE(jar.dirty());
}

TEST(SameSite, Parse) {
  EXPECT_EQ(SameSite::parse("LAX").kind, SameSite::Lax);
  EXPECT_EQ(SameSite::parse("Strict").kind, SameSite::Strict);
  EXPECT_EQ(SameSite::parse("none").kind, SameSite::None);
  EXPECT_EQ(SameSite::parse("").kind, SameSite::Unset);
  EXPECT_EQ(SameSite::parse("no").kind, SameSite::Unset);
  EXPECT_EQ(SameSite::parse(" lax").kind, SameSite::Unset);
}

// Which SameSite cookies a request carries, by how it stands to their site:
// its initiator (the referrer), the hops of its redirects, whether it is a
// top-level navigation and its method. None cookies need Secure.
TEST(SameSite, CookiesFollowTheRequestsSite) {
  net::NetClient client;
  const Url site = url("https://bank.test/");
  for (const char* c : {"s=1; SameSite=Strict", "l=1; SameSite=Lax", "u=1", "n=1; SameSite=None; Secure",
                        "insecure=1; SameSite=None"}) {
    client.cookie_jar.set_cookie(site, c, false);
  }
  struct Case {
    const char* name;
    const char* referrer;  // null: typed by the user
    std::vector<const char*> earlier_hops;
    uint8_t destination;
    const char* method;
    bool framed;  // made for a page of bank.test (a subresource or a frame)
    const char* cookies;
  } cases[] = {
      {"typed", nullptr, {}, net::kDocument, "GET", false, "s=1; l=1; u=1; n=1"},
      {"same-site link", "https://www.bank.test/a", {}, net::kDocument, "GET", false, "s=1; l=1; u=1; n=1"},
      {"cross-site link", "https://evil.test/", {}, net::kDocument, "GET", false, "l=1; u=1; n=1"},
      {"cross-site form post", "https://evil.test/", {}, net::kDocument, "POST", false, "n=1"},
      {"other scheme", "http://bank.test/", {}, net::kDocument, "GET", false, "l=1; u=1; n=1"},
      {"cross-site redirect", "https://bank.test/a", {"https://evil.test/r"}, net::kDocument, "GET", false,
       "l=1; u=1; n=1"},
      {"redirected back", "https://evil.test/", {"https://bank.test/r"}, net::kDocument, "GET", false,
       "l=1; u=1; n=1"},
      // A chain that passed through another site stays cross-site when that
      // site sends it back, however many hops of the own site follow.
      {"through another site and back", "https://bank.test/a",
       {"https://bank.test/r", "https://evil.test/r", "https://bank.test/r2"}, net::kDocument, "GET", false,
       "l=1; u=1; n=1"},
      {"own subresource", "https://bank.test/a", {}, net::kImage, "GET", true, "s=1; l=1; u=1; n=1"},
      {"own subresource through another site", "https://bank.test/a", {"https://evil.test/r", "https://bank.test/r2"},
       net::kImage, "GET", true, "n=1"},
      {"from another site's frame", "https://evil.test/", {}, net::kOther, "GET", true, "n=1"},
      {"frame navigated by another site", "https://evil.test/", {}, net::kDocument, "GET", true, "n=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net::Request request;
    request.url = url("https://bank.test/x");
    if (c.referrer) request.referrer = url(c.referrer);
    for (const char* hop : c.earlier_hops) request.earlier_hops.push_back(url(hop));
    request.destination = c.destination;
    request.method = c.method;
    if (c.framed) request.first_party_site = "bank.test";
    auto fields = net::build_request_headers(client, request);
    EXPECT_EQ(net::find_header(fields, "cookie").value_or("(none)"), c.cookies);
  }
}

// Which cookies an answer keeps, by how its request stands to their site:
// a cross-site subresource's keeps only SameSite=None ones, a top-level
// navigation's every one (a sign-in form posted back by another site too),
// and a third party's (below another site's frame) none, as it sends none.
TEST(SameSite, AnswersKeepCookiesTheRequestCouldSend) {
  const net::Headers answer = {{"Set-Cookie", "s=1; SameSite=Strict"},
                               {"Set-Cookie", "l=1; SameSite=Lax"},
                               {"Set-Cookie", "u=1"},
                               {"Set-Cookie", "n=1; SameSite=None; Secure"}};
  struct Case {
    const char* name;
    const char* referrer;
    uint8_t destination;
    const char* method;
    bool framed;
    bool third_party;
    const char* kept;
  } cases[] = {
      {"own subresource", "https://bank.test/a", net::kImage, "GET", true, false, "s=1; l=1; u=1; n=1"},
      {"another site's subresource", "https://evil.test/", net::kImage, "GET", true, false, "n=1"},
      {"cross-site navigation", "https://evil.test/", net::kDocument, "GET", false, false, "s=1; l=1; u=1; n=1"},
      {"cross-site form post", "https://evil.test/", net::kDocument, "POST", false, false, "s=1; l=1; u=1; n=1"},
      {"third party", "https://bank.test/a", net::kOther, "GET", true, true, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net::NetClient client;
    net::Request request;
    request.url = url("https://bank.test/x");
    request.referrer = url(c.referrer);
    request.destination = c.destination;
    request.method = c.method;
    if (c.framed) request.first_party_site = "bank.test";
    request.third_party = c.third_party;
    net::store_response_cookies(client, request, answer);
    EXPECT_EQ(client.cookie_jar.cookie_header(request.url, true).value_or("(none)"), c.kept);
    // What it would send of them.
    client.cookie_jar.set_cookie(request.url, "later=1; SameSite=None; Secure", false);
    auto fields = net::build_request_headers(client, request);
    EXPECT_EQ(net::find_header(fields, "cookie").has_value(), !c.third_party);
  }
}

TEST(CookieDate, Table) {
  struct Case {
    const char* text;
    std::optional<uint64_t> seconds;
  } cases[] = {
      {"Wed, 21 Oct 2015 07:28:00 GMT", 1445412480},
      {"Wednesday, 21-Oct-15 07:28:00 GMT", 1445412480},
      {"Wed Oct 21 07:28:00 2015", 1445412480},
      {"21 October 2015", 1445385600},
      {"Oct 2015 07:28:00", std::nullopt},
      {"21 2015", std::nullopt},
      {"31 Feb 2015", 1425340800},  // 3 March 2015
      {"0 Mar 2015", 1425081600},   // 28 February 2015
      {"1 Jan 1969", 0},
      {"1 Jan 70", 0},
      {"1 Jan 69", 3124224000},
      {"1 jan 1970 25:61:61", 25 * 3600 + 61 * 60 + 61},
      {"1 jan 1970 1:2 3:4:5", 3 * 3600 + 4 * 60 + 5},  // "1:2" holds no time; the next token does
      {"1 jan 1970 a:1:2:3", 3600 + 2 * 60 + 3},
      {"+1 +jan 1970", std::nullopt},
      {"+1 jan +1970", 0},
      {"1 Jan 99999999999999999999999", uint64_t(INT64_MAX)},
  };
  for (const auto& c : cases) EXPECT_EQ(net::cookies::parse_cookie_date(c.text), c.seconds) << c.text;
}

}  // namespace
