// Control values and link targets read from a page's document.
#include <gtest/gtest.h>

#include "page/forms.h"
#include "page/page.h"

namespace {

// Builds a page straight from markup, with no load. The parsed URL is dereferenced unchecked, so
// `url` must be valid. The default one lies in /dir/, which is where relative hrefs land.
page::Page page_of(std::string_view markup, const char* url = "https://site.test/dir/page.html") {
  auto shields = shields::load(std::nullopt);
  return page::Page::commit_document(page::LoadOutcome::from_html(*net::Url::parse(url), markup, {}), *shields,
                                     std::nullopt, std::nullopt);
}

// Dereferences the lookup, so `name` must be an id present in the markup.
dom::NodeId id(const page::Page& p, const char* name) { return *p.document->borrow()->get_element_by_id(name); }

TEST(ControlValue, TypedValueWinsOverTheDocument) {
  auto p = page_of("<textarea id=t>child text</textarea><input id=i value=attr><input id=n><p id=p>x</p>");
  EXPECT_EQ(page::control_value(p, id(p, "t")), "child text");
  EXPECT_EQ(page::control_value(p, id(p, "i")), "attr");
  EXPECT_EQ(page::control_value(p, id(p, "n")), "");
  (*p.form_state)[id(p, "t")] = "typed";
  EXPECT_EQ(page::control_value(p, id(p, "t")), "typed");
  // The text inside the paragraph is not a control: its value is empty, not "x".
  dom::NodeId text = *p.document->borrow()->node(id(p, "p")).first_child;
  EXPECT_EQ(page::control_value(p, text), "");
}

TEST(LinkTarget, ResolvesAgainstTheBaseUrlWithTheTarget) {
  auto p = page_of(
      "<a id=plain href=' next.html '>a</a><a id=own href=/x target=Named>b</a>"
      "<a id=empty href=''>c</a><a id=none>d</a><span id=span href=/s>e</span>");
  // The spaces around the href are dropped before it resolves against /dir/.
  auto plain = page::link_target(p, id(p, "plain"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->url.serialize(), "https://site.test/dir/next.html");
  EXPECT_EQ(plain->target, "");
  auto own = page::link_target(p, id(p, "own"));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->url.serialize(), "https://site.test/x");
  EXPECT_EQ(own->target, "Named");
  // An empty href is still a link, to the page itself; an absent one is no link.
  EXPECT_EQ(page::link_target(p, id(p, "empty"))->url.serialize(), "https://site.test/dir/page.html");
  EXPECT_FALSE(page::link_target(p, id(p, "none")));
  // Any element with an href counts; it is the hit test that finds links.
  EXPECT_TRUE(page::link_target(p, id(p, "span")));
}

TEST(LinkTarget, BaseElementGivesTheDefaultTarget) {
  auto p = page_of("<base target=_top><a id=a href=x>a</a><a id=b href=y target=''>b</a>");
  EXPECT_EQ(page::link_target(p, id(p, "a"))->target, "_top");
  // A target attribute that is present but empty still overrides the base element's.
  EXPECT_EQ(page::link_target(p, id(p, "b"))->target, "");
}

TEST(LinkTarget, JavascriptUrlsAreNeverFollowed) {
  // The parser turns &#9; and &#10; into a tab and a newline, which URL parsing removes, so those
  // two hrefs also end up with the javascript scheme.
  for (const char* href : {"javascript:alert(1)", "  JavaScript:alert(1)", "JAVASCRIPT:void(0)",
                           "\tjAvAsCrIpT:x", "java&#9;script:alert(1)", "java&#10;Script:alert(1)"}) {
    auto p = page_of(std::string("<a id=a href='") + href + "'>x</a>");
    EXPECT_FALSE(page::link_target(p, id(p, "a"))) << href;
  }
  // The scheme decides, not the text: here "javascript:" is part of a path.
  auto p = page_of("<a id=a href='http://h.test/javascript:x'>x</a>");
  EXPECT_TRUE(page::link_target(p, id(p, "a")));
}

TEST(LinkTarget, ReferrerPolicyOfTheLink) {
  using P = net::ReferrerPolicy;
  auto p = page_of(
      "<a id=plain href=x>a</a><a id=own href=x referrerpolicy=origin>b</a>"
      "<a id=bad href=x referrerpolicy=never>c</a><a id=noref href=x rel='nofollow\tNoReferrer'"
      " referrerpolicy=unsafe-url>d</a><a id=near href=x rel=noreferrerx>e</a>");
  auto doc = p.document->borrow();
  // The rel token is matched whole, in any case and after a tab, and it outranks the
  // referrerpolicy attribute; "noreferrerx" is another token, and an unknown policy counts as
  // none.
  const std::pair<const char*, P> cases[] = {
      {"plain", P::Empty}, {"own", P::Origin}, {"bad", P::Empty}, {"noref", P::NoReferrer}, {"near", P::Empty}};
  for (auto [name, policy] : cases) EXPECT_EQ(page::link_referrer_policy(*doc, id(p, name)), policy) << name;
}

TEST(LinkTarget, UnresolvableHrefGivesNothing) {
  // The host's bracket is not closed, so the URL does not parse.
  auto p = page_of("<a id=a href='http://[bad'>x</a>");
  EXPECT_FALSE(page::link_target(p, id(p, "a")));
}

}  // namespace
