#include "net/referrer.h"

#include <gtest/gtest.h>

#include "net/client.h"

namespace {

using net::ReferrerPolicy;

net::Url url(const char* text) { return *net::Url::parse(text); }

TEST(ReferrerPolicy, TokensAndHeaderLists) {
  struct Case {
    const char* text;
    std::optional<ReferrerPolicy> token;  // as one token
    ReferrerPolicy header;                // as a Referrer-Policy value
  } cases[] = {
      {"no-referrer", ReferrerPolicy::NoReferrer, ReferrerPolicy::NoReferrer},
      {"No-Referrer", ReferrerPolicy::NoReferrer, ReferrerPolicy::NoReferrer},
      {"unsafe-url", ReferrerPolicy::UnsafeUrl, ReferrerPolicy::UnsafeUrl},
      {"same-origin", ReferrerPolicy::SameOrigin, ReferrerPolicy::SameOrigin},
      {"strict-origin-when-cross-origin", ReferrerPolicy::StrictOriginWhenCrossOrigin,
       ReferrerPolicy::StrictOriginWhenCrossOrigin},
      {"", ReferrerPolicy::Empty, ReferrerPolicy::Empty},
      {"never", std::nullopt, ReferrerPolicy::Empty},  // legacy keywords name no policy
      {" origin", std::nullopt, ReferrerPolicy::Origin},
      {"origin, bogus", std::nullopt, ReferrerPolicy::Origin},           // the last valid one wins
      {"no-referrer, unsafe-url", std::nullopt, ReferrerPolicy::UnsafeUrl},
      {"unsafe-url,no-referrer,", std::nullopt, ReferrerPolicy::NoReferrer},
      {"origin-when-cross-origin\t, ,strict-origin", std::nullopt, ReferrerPolicy::StrictOrigin},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::parse_referrer_policy(c.text), c.token) << c.text;
    EXPECT_EQ(net::referrer_policy_from_header(c.text), c.header) << c.text;
  }
  EXPECT_EQ(net::referrer_policy_name(ReferrerPolicy::NoReferrerWhenDowngrade), "no-referrer-when-downgrade");
}

TEST(ReferrerPolicy, RefererPerPolicyAndTarget) {
  const net::Url page = url("https://user:pw@a.test/dir/page.html?q=1#frag");
  const net::Url same = url("https://a.test/other");
  const net::Url cross = url("https://b.test/x");
  const net::Url down = url("http://a.test/x");  // another origin, and not TLS
  const std::string whole = "https://a.test/dir/page.html?q=1";
  const std::string origin = "https://a.test/";
  const std::optional<std::string> none;
  struct Case {
    ReferrerPolicy policy;
    std::optional<std::string> same, cross, down;
  } cases[] = {
      {ReferrerPolicy::NoReferrer, none, none, none},
      {ReferrerPolicy::NoReferrerWhenDowngrade, whole, whole, none},
      {ReferrerPolicy::SameOrigin, whole, none, none},
      {ReferrerPolicy::Origin, origin, origin, origin},
      {ReferrerPolicy::StrictOrigin, origin, origin, none},
      {ReferrerPolicy::OriginWhenCrossOrigin, whole, origin, origin},
      {ReferrerPolicy::StrictOriginWhenCrossOrigin, whole, origin, none},
      {ReferrerPolicy::Empty, whole, origin, none},
      {ReferrerPolicy::UnsafeUrl, whole, whole, whole},
  };
  for (const auto& c : cases) {
    const auto name = net::referrer_policy_name(c.policy);
    EXPECT_EQ(net::referer_for(c.policy, page, same), c.same) << name;
    EXPECT_EQ(net::referer_for(c.policy, page, cross), c.cross) << name;
    EXPECT_EQ(net::referer_for(c.policy, page, down), c.down) << name;
  }
  // From plain http nothing is a downgrade; a port is part of the origin.
  const net::Url http_page = url("http://a.test:8080/p#x");
  EXPECT_EQ(net::referer_for(ReferrerPolicy::StrictOrigin, http_page, url("http://a.test/")), "http://a.test:8080/");
  EXPECT_EQ(net::referer_for(ReferrerPolicy::SameOrigin, http_page, url("http://a.test:8080/y")),
            "http://a.test:8080/p");
  // Pages of local schemes send none, whatever the policy; a blob: page's
  // origin is not "blob://".
  for (const char* local : {"about:blank", "data:text/html,x", "blob:https://a.test/1234"}) {
    for (ReferrerPolicy p : {ReferrerPolicy::UnsafeUrl, ReferrerPolicy::Origin, ReferrerPolicy::SameOrigin,
                             ReferrerPolicy::Empty}) {
      EXPECT_EQ(net::referer_for(p, url(local), url("https://a.test/x")), std::nullopt) << local;
    }
  }
}

}  // namespace
