// One IP address written in different forms (127.1, 0x7f.0.0.1, 2130706433,
// [::ffff:127.0.0.1]) is one origin, one site and one cookie host to every
// check that compares hosts; another address, a name for the same address
// and another port stay apart.
#include <gtest/gtest.h>

#include "net/cookies.h"
#include "net/cors.h"
#include "net/csp.h"
#include "net/site.h"
#include "net/url.h"

namespace {

using net::Url;

Url url(const std::string& text) {
  auto u = Url::parse(text);
  EXPECT_TRUE(u) << text;
  return u.value_or(Url{});
}

TEST(AddressHosts, FormsOfOneAddressAreOneOriginOthersStayApart) {
  struct Case {
    const char* a;
    const char* b;
    bool same;  // one origin (and one site, one cookie host)
  } cases[] = {
      {"http://127.0.0.1:81/", "http://127.1:81/x", true},
      {"http://127.0.0.1/", "http://0x7f.0.0.1/", true},
      {"http://127.0.0.1/", "http://0x7F.1/", true},
      {"http://127.0.0.1/", "http://2130706433/", true},
      {"http://127.0.0.1/", "http://0177.0.0.01/", true},
      {"http://127.0.0.1/", "http://127.0.0.1./", true},
      {"http://10.0.0.1/", "http://10.1/", true},
      {"http://[::ffff:7f00:1]/", "http://[::ffff:127.0.0.1]/", true},
      {"http://[::1]/", "http://[0:0:0:0:0:0:0:1]/", true},
      {"https://[2001:db8::1]/", "https://[2001:DB8:0::1]/", true},
      // No widening: other addresses, names, ports and schemes.
      {"http://127.0.0.1/", "http://127.0.0.2/", false},
      {"http://127.0.0.1/", "http://127.2/", false},
      // Read as names, both would be the site "0.1".
      {"http://0x7f.0.0.1/", "http://0x0a.0.0.1/", false},
      {"http://127.0.0.1/", "http://localhost/", false},
      {"http://127.0.0.1/", "http://[::ffff:127.0.0.1]/", false},
      {"http://127.0.0.1/", "http://[::1]/", false},
      {"http://127.0.0.1/", "http://127.0.0.1:81/", false},
      {"http://127.0.0.1/", "https://127.0.0.1/", false},
      {"http://1.2.3.4/", "http://1.2.3.04/", true},
      {"http://1.2.3.4/", "http://1.2.3.4.5/", false},
      {"http://1.2.3.4/", "http://1.2.3.256/", false},
      {"http://a.0x7f/", "http://a.127/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const Url a = url(c.a), b = url(c.b);
    EXPECT_EQ(a.origin_string() == b.origin_string(), c.same);
    EXPECT_EQ(net::origin_text(a) == net::origin_text(b), c.same);
    if (a.port == b.port && a.scheme == b.scheme) {
      EXPECT_EQ(net::same_site(net::registrable_domain(a.host), net::registrable_domain(b.host)), c.same);
      // A cookie one form sets goes back to the other.
      net::CookieJar jar;
      jar.set_cookie(a, "k=1", false);
      EXPECT_EQ(jar.cookie_header(b, true).has_value(), c.same);
      // 'self' of a page at one form covers the other.
      const net::csp::Policies policies = net::csp::parse("script-src 'self'");
      EXPECT_EQ(!net::csp::check_url(policies, "script-src-elem", b, a).has_value(), c.same);
    }
    // A server that names the page's origin in Access-Control-Allow-Origin
    // shares its answer with a page at the other form.
    net::Response answer;
    answer.status = 200;
    answer.url = url("http://other.test/x");
    answer.headers = {{"Access-Control-Allow-Origin", *a.origin_string()}};
    EXPECT_EQ(net::cors_allows(b, answer, net::CorsMode::Anonymous), c.same);
  }
}

}  // namespace
