#include "net/site.h"

#include <gtest/gtest.h>

namespace {

TEST(RegistrableDomain, Table) {
  struct Case {
    const char* host;
    const char* site;
  } cases[] = {
      {"a.b.c", "b.c"},           {"b.c", "b.c"},           {"c", "c"},
      {"a.b.c.", "b.c"},          {"a.b.c..", "b.c"},       {"x.y.shop.co.uk", "shop.co.uk"},
      {"shop.co.uk", "shop.co.uk"}, {"co.uk", "co.uk"},     {"me.github.io", "me.github.io"},
      {"a.me.github.io", "me.github.io"}, {"github.io", "github.io"}, {"www.github.com", "github.com"},
      {"127.0.0.1", "127.0.0.1"}, {"10.0.0", "10.0.0"},     {"[::1]", "[::1]"},
      {"1.2.3.x", "3.x"},         {"", ""},                 {"..b", ".b"},
      {".", ""},                  {"A.B.C", "B.C"},         {"x.CO.UK", "CO.UK"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::registrable_domain(c.host), c.site) << c.host;
}

TEST(RegistrableDomain, SuffixTableHoldsTwoLabelEntries) {
  EXPECT_TRUE(net::is_public_suffix("co.uk"));
  EXPECT_TRUE(net::is_public_suffix("github.io"));
  EXPECT_FALSE(net::is_public_suffix("uk"));
  EXPECT_FALSE(net::is_public_suffix("example.com"));
  EXPECT_FALSE(net::is_public_suffix("CO.UK"));  // compared byte for byte
}

// An origin's site keeps its scheme and drops port and subdomains; an
// opaque origin has none.
TEST(OriginSite, SchemeAndRegistrableDomain) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://www.a.co.uk:8443", "https://a.co.uk"}, {"http://a.test", "http://a.test"},
      {"http://127.0.0.1:81", "http://127.0.0.1"},     {"file://", "file://"},
      {"null", std::nullopt},                          {"null#3", std::nullopt},
      {"not an origin", std::nullopt},
  };
  for (const auto& [origin, site] : cases) EXPECT_EQ(net::origin_site(origin), site) << origin;
}

}  // namespace
