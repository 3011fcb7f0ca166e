/*
 * Exercises the shields' blocking decisions, the reading of single filter lines and the files of a
 * profile directory. States are loaded with or without a directory, or start empty when one line
 * is tested alone. The expectations then read the state's host set, selector list and counter
 * directly, so they depend on how those are stored as well as on the answers given.
 */
#include "adblock/shields.h"

#include <gtest/gtest.h>

#include "support/servers.h"

namespace {

// The URL has to parse, since the result is dereferenced unchecked; the site is the page making
// the request.
bool blocks(shields::ShieldsState& state, const char* url, const char* site) {
  return shields::blocks_url(state, *net::Url::parse(url), site);
}

TEST(Shields, BuiltInHostsBlockThemselvesAndSubdomainsOnly) {
  auto state = shields::load(std::nullopt);
  struct Case {
    const char* url;
    const char* site;
    bool blocked;
  } cases[] = {
      {"https://doubleclick.net/x", "news.test", true},
      {"https://a.b.doubleclick.net/x", "news.test", true},
      {"https://notdoubleclick.net/x", "news.test", false},
      {"https://a.doubleclick.net/x", "doubleclick.net", false},  // first party
      {"http://news.test/ad.js", "news.test", false},
      {"data:text/plain,doubleclick.net", "news.test", false},
      {"file:///doubleclick.net", "news.test", false},
      {"wss://doubleclick.net/", "news.test", false},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks(*state, c.url, c.site), c.blocked) << c.url;
  // Two of the eight cases are blocked, so the counter must rise on a block and stay put for a
  // request that is let through.
  EXPECT_EQ(state->blocked_count.load(), 2u);
  EXPECT_TRUE(state->cosmetic_selectors.at(0).starts_with(".adsbygoogle, ins.adsbygoogle"));
  EXPECT_TRUE(state->cosmetic_selectors.at(0).ends_with("amp-ad, amp-embed"));
  // The exact size is pinned, so a change to the built-in host list has to change this number too.
  EXPECT_EQ(state->blocked_hosts.size(), 162u);
}

// A host rule counts only if it covers the whole host: the name ends at "^" or at the end of the
// line, with options allowed after "^" but no path. Selectors are taken only without a site in
// front and without the extended forms shown here.
TEST(Shields, FilterLinesTable) {
  struct Case {
    const char* line;
    const char* host;      // host the line adds, or null
    bool adds_selector;
  } cases[] = {
      {"||Tracker.Example^", "tracker.example", false},
      {"||tracker.example", "tracker.example", false},
      {"||tracker.example^$third-party,script", "tracker.example", false},
      {"||tracker.example/ads", nullptr, false},
      {"||tracker.example^/path", nullptr, false},
      {"||tracker.example$script", nullptr, false},
      {"||tracker.example*", nullptr, false},
      {"||^", nullptr, false},
      {"##.promo", nullptr, true},
      {"##div:has-text(Sponsored)", nullptr, false},
      {"##.x:style(color:red)", nullptr, false},
      {"##.y:-abp-contains(ad)", nullptr, false},
      {"news.test##.promo", nullptr, false},
      {"@@||tracker.example^", nullptr, false},
      {"! comment", nullptr, false},
      {"[Adblock Plus 2.0]", nullptr, false},
      {"x", nullptr, false},
      {"/banner/*", nullptr, false},
  };
  for (const Case& c : cases) {
    // A fresh state for each line makes the expected sizes exactly 0 or 1.
    shields::ShieldsState state;
    shields::apply_filter_line(state, c.line);
    EXPECT_EQ(state.blocked_hosts.size(), c.host ? 1u : 0u) << c.line;
    if (c.host) {
      EXPECT_TRUE(state.blocked_hosts.contains(c.host)) << c.line;
    }
    EXPECT_EQ(state.cosmetic_selectors.size(), c.adds_selector ? 1u : 0u) << c.line;
  }
}

TEST(Shields, ProfileFilesExtendAndSwitchOff) {
  nettest::TempDir dir;
  // The Windows line ends must not become part of the host or the selector, and the stray "q" must
  // add nothing.
  nettest::write_text(dir / "filters.txt", "! my rules\r\n||Tracker.Example^\r\n##.promo\r\nq\r\n");
  // The spaces around the first name and the blank line test the trimming.
  nettest::write_text(dir / "shields-down.txt", "  trusted.test \n\nOther.Test\n");
  auto state = shields::load(dir.path());
  EXPECT_TRUE(blocks(*state, "https://cdn.tracker.example/t.js", "news.test"));
  // The same URL that was blocked for news.test passes here, because the site on which the request
  // is made is listed as switched off.
  EXPECT_FALSE(blocks(*state, "https://cdn.tracker.example/t.js", "trusted.test"));
  EXPECT_FALSE(shields::is_active_for(*state, "trusted.test"));
  EXPECT_TRUE(shields::is_active_for(*state, "other.test"));  // stored as written
  // The built-in selector text stays at index 0 and the profile's own follows it.
  ASSERT_EQ(state->cosmetic_selectors.size(), 2u);
  EXPECT_EQ(state->cosmetic_selectors[1], ".promo");
  EXPECT_EQ(state->switch_off_file, dir / "shields-down.txt");
  // The global switch overrides even the built-in hosts.
  state->enabled = false;
  EXPECT_FALSE(blocks(*state, "https://doubleclick.net/", "news.test"));
  EXPECT_FALSE(shields::is_active_for(*state, "news.test"));
}

TEST(Shields, MissingOrBrokenFilesLeaveTheBuiltInRules) {
  nettest::TempDir dir;
  // The bytes FF and FE never occur in UTF-8. The whole file is then dropped, including its valid
  // first line, so bad.example must not appear among the hosts.
  nettest::write_text(dir / "filters.txt", "||bad.example^\n\xff\xfe\n");
  auto with_bad_file = shields::load(dir.path());
  auto plain = shields::load(std::nullopt);
  EXPECT_EQ(with_bad_file->blocked_hosts, plain->blocked_hosts);
  EXPECT_EQ(with_bad_file->cosmetic_selectors, plain->cosmetic_selectors);
}

}  // namespace
