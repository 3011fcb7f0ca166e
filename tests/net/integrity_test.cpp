// Integrity metadata against fetched bytes: which digests count, the forms
// their values may take, and lists that vouch for nothing.
#include <gtest/gtest.h>

#include <string>

#include "net/integrity.h"

namespace {

// The digests of kBody, worked out with `openssl dgst -binary | base64`.
constexpr std::string_view kBody = "ran.push(document.currentScript.id);";
const std::string kSha256 = "/RM9VslVl2EWPXNMfX1afpUPTaOOmDaAjwSpx8ngzcU=";
const std::string kSha384 = "rLAtFlR8YsXVoYZ6LOGrbGC7XnS5O69fmrKy6U0QyiNlxSEcvtPdzVGF6cn1SZKK";
const std::string kSha512 =
    "JMkLLbik1Zd9FGHiRKtkctw3s5d3MoPtYOrvliqozQQZbv1rTzLiYDuoQvvnznGm7LFoT95AnWFMMnr3pll7Dg==";
// Another body's SHA-384, a well-formed digest that does not match.
const std::string kOther384 = "dnux3uAPxaf+IhCrFG1D/XVNzP1XLDNcn3Pe3jyxouEAoot5kfwC5u8rMwNhE5oi";

TEST(Integrity, OnlyTheStrongestHashNamedCounts) {
  const struct {
    std::string metadata;
    bool matches;
    bool has_digests;
  } cases[] = {
      {"", true, false},
      {"sha256-" + kSha256, true, true},
      {"sha384-" + kSha384, true, true},
      {"sha512-" + kSha512, true, true},
      {"sha384-" + kOther384, false, true},
      {"sha384-" + kSha384 + "?ct=application/javascript", true, true},
      {"\n  sha384-" + kSha384 + "\t ", true, true},
      // Any digest of the strongest hash will do; weaker ones are not looked at.
      {"sha384-" + kOther384 + " sha384-" + kSha384, true, true},
      {"sha256-" + kSha256 + " sha384-" + kOther384, false, true},
      {"sha256-AAAA sha512-" + kSha512, true, true},
      {"sha512-" + kSha512 + " sha384-" + kOther384 + " sha256-AAAA", true, true},
      // Padding may go, and the URL-safe alphabet serves as well.
      {"sha256-" + kSha256.substr(0, kSha256.size() - 1), true, true},
      {"sha512-JMkLLbik1Zd9FGHiRKtkctw3s5d3MoPtYOrvliqozQQZbv1rTzLiYDuoQvvnznGm7LFoT95AnWFMMnr3pll7Dg", true, true},
      {"sha384-" + kOther384.substr(0, 20) + "-_" + kOther384.substr(22), false, true},
      // Items of unknown hashes or with values that are not base64 are skipped:
      // a list of only those vouches for nothing.
      {"md5-" + kSha256, true, false},
      {"sha384-", true, false},
      {"sha384", true, false},
      {"sha384-" + kOther384 + "*", true, false},
      {"sha384-abc=== sha1-abc", true, false},
      {"md5-x sha384-" + kOther384, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::integrity_matches(c.metadata, kBody), c.matches) << c.metadata;
    EXPECT_EQ(net::has_integrity_digests(c.metadata), c.has_digests) << c.metadata;
  }
  EXPECT_FALSE(net::integrity_matches("sha384-" + kSha384, std::string(kBody) + " "));
  EXPECT_FALSE(net::integrity_matches("sha256-" + kSha256, ""));
}

}  // namespace
