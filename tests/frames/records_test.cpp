// Frame records: sources, sandbox flags, history and name lookup.
#include <gtest/gtest.h>

#include "page/frames/frame.h"
#include "page/load.h"

namespace {

// Checks four functions of page::frames directly, with no page load, server or script run: what an
// iframe's attributes make it show, which sandbox flags it gets, how its history grows and which
// frame a name finds. The first two tests are tables whose rows go through Markup, which parses a
// snippet and keeps its first iframe. The last two build frame records by hand and run as
// sequences, so each expectation there rests on the steps before it. The helper dereferences the
// parse result at once, so it takes only text that parses as a URL.
net::Url url(std::string_view text) { return *net::Url::parse(text); }

// The first iframe of a parsed document.
struct Markup {
  explicit Markup(std::string_view html) {
    auto [d, base] = page::parse_document(html, url("https://a.test/dir/page.html"));
    doc = std::move(d);
    base_url = base;
    element = *doc.first_element_named("iframe");
  }
  dom::Document doc;
  net::Url base_url;
  dom::NodeId element = 0;
};

TEST(FrameSource, FromAttributes) {
  struct Case {
    const char* iframe;
    // A plain string stands for the serialized URL expected; monostate means the iframe names
    // nothing to load.
    std::variant<std::monostate, const char*, page::Srcdoc, page::JavascriptSource> expected;
  };
  // Blank, ftp: and unparsable addresses count as no source, as does about:blank; space around src
  // is dropped, and srcdoc wins over src.
  const Case cases[] = {
      {"<iframe></iframe>", std::monostate{}},
      {"<iframe src=' \t '></iframe>", std::monostate{}},
      {"<iframe src='about:blank'></iframe>", std::monostate{}},
      {"<iframe src='about:srcdoc'></iframe>", "about:srcdoc"},
      {"<iframe src='javascript:alert(1)'></iframe>", page::JavascriptSource{}},
      {"<iframe src=' JavaScript:x'></iframe>", page::JavascriptSource{}},
      {"<iframe src='ftp://x.test/a'></iframe>", std::monostate{}},
      {"<iframe src=' child.html '></iframe>", "https://a.test/dir/child.html"},
      {"<iframe src='data:text/html,hi'></iframe>", "data:text/html,hi"},
      {"<iframe src='http://[::1'></iframe>", std::monostate{}},
      {"<iframe srcdoc='' src='child.html'></iframe>", page::Srcdoc{""}},
      {"<iframe srcdoc='<b>x</b>'></iframe>", page::Srcdoc{"<b>x</b>"}},
  };
  for (const Case& c : cases) {
    Markup m(c.iframe);
    page::FrameSource got = page::frames::frame_source(m.doc, m.element, m.base_url);
    if (std::holds_alternative<std::monostate>(c.expected)) {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(got)) << c.iframe;
    } else if (auto* text = std::get_if<const char*>(&c.expected)) {
      ASSERT_TRUE(std::holds_alternative<net::Url>(got)) << c.iframe;
      EXPECT_EQ(std::get<net::Url>(got).serialize(), *text) << c.iframe;
    } else if (auto* srcdoc = std::get_if<page::Srcdoc>(&c.expected)) {
      // Compares the whole variant, so both the kind and the markup text must match.
      EXPECT_EQ(got, page::FrameSource(*srcdoc)) << c.iframe;
    } else {
      // Only the kind is checked here; the row's JavascriptSource says nothing of the script's
      // text.
      EXPECT_TRUE(std::holds_alternative<page::JavascriptSource>(got)) << c.iframe;
    }
  }
}

// Flags in their order: sandboxed, scripts, same origin, forms, popups, top
// navigation, top navigation only after an activation, popups escaping,
// dialogs.
page::SandboxFlags flags(bool s, bool scripts, bool same, bool forms, bool popups, bool top, bool by_user = false,
                         bool escape = false, bool modals = false) {
  return page::SandboxFlags{s, scripts, same, forms, popups, top, by_user, escape, modals};
}

TEST(SandboxFlags, ParsedAndInherited) {
  page::SandboxFlags none;
  page::SandboxFlags forms_only = flags(1, 0, 0, 1, 0, 0);
  struct Case {
    const char* iframe;
    page::SandboxFlags parent;
    page::SandboxFlags expected;
  };
  // A frame under a sandboxed parent keeps only what both allow: with forms_only above it,
  // allow-scripts alone yields neither scripts nor forms. The activation limit works the other
  // way. A frame's own plain allow-top-navigation lifts it, but a parent's limit stays whatever
  // the frame asks for.
  const Case cases[] = {
      {"<iframe></iframe>", none, none},
      {"<iframe sandbox></iframe>", none, flags(1, 0, 0, 0, 0, 0)},
      {"<iframe sandbox='ALLOW-SCRIPTS\tallow-forms  bogus'></iframe>", none, flags(1, 1, 0, 1, 0, 0)},
      {"<iframe sandbox='allow-top-navigation-by-user-activation allow-popups allow-same-origin'></iframe>", none,
       flags(1, 0, 1, 0, 1, 1, 1)},
      {"<iframe sandbox='allow-top-navigation-by-user-activation allow-top-navigation'></iframe>", none,
       flags(1, 0, 0, 0, 0, 1)},
      {"<iframe sandbox='allow-top-navigation'></iframe>", flags(1, 0, 0, 0, 0, 1, 1), flags(1, 0, 0, 0, 0, 1, 1)},
      {"<iframe></iframe>", forms_only, forms_only},
      {"<iframe sandbox='allow-scripts'></iframe>", forms_only, flags(1, 0, 0, 0, 0, 0)},
      {"<iframe sandbox='allow-scripts allow-forms'></iframe>", forms_only, forms_only},
      {"<iframe sandbox='allow-popups allow-popups-to-escape-sandbox'></iframe>", none,
       flags(1, 0, 0, 0, 1, 0, 0, 1)},
      {"<iframe sandbox='allow-popups allow-popups-to-escape-sandbox'></iframe>", flags(1, 0, 0, 0, 1, 0),
       flags(1, 0, 0, 0, 1, 0)},
      {"<iframe sandbox='allow-modals'></iframe>", none, flags(1, 0, 0, 0, 0, 0, 0, 0, 1)},
      {"<iframe sandbox='allow-modals'></iframe>", forms_only, flags(1, 0, 0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    Markup m(c.iframe);
    EXPECT_EQ(page::frames::sandbox_flags(m.doc, m.element, c.parent), c.expected) << c.iframe;
  }
}

page::ChildFrame blank_frame() {
  page::ChildFrame f;
  f.history = {url("about:blank")};
  return f;
}

TEST(FrameHistory, PushReplaceAndCap) {
  page::ChildFrame f = blank_frame();
  page::frames::record_history(f, url("https://a.test/1"), false);
  ASSERT_EQ(f.history.size(), 1u);  // the initial about:blank is replaced
  EXPECT_EQ(f.history[0].serialize(), "https://a.test/1");
  // Three pushes after the replaced first entry: four entries, index 3.
  for (int i = 2; i <= 4; ++i) page::frames::record_history(f, url("https://a.test/" + std::to_string(i)), false);
  EXPECT_EQ(f.history.size(), 4u);
  EXPECT_EQ(f.history_index, 3u);

  f.history_index = 1;  // two steps back
  // A push from index 1 drops the entries ahead, /3 and /4, and lands at index 2.
  page::frames::record_history(f, url("https://a.test/x"), false);
  ASSERT_EQ(f.history.size(), 3u);
  EXPECT_EQ(f.history[2].serialize(), "https://a.test/x");
  EXPECT_EQ(f.history_index, 2u);

  // With true the current entry is overwritten in place, so the size stays 3.
  page::frames::record_history(f, url("https://a.test/y"), true);
  EXPECT_EQ(f.history.size(), 3u);
  EXPECT_EQ(f.history[2].serialize(), "https://a.test/y");

  page::ChildFrame g = blank_frame();
  // n0 replaces about:blank and n1 to n50 are pushed, 51 entries in all; the cap drops the oldest,
  // n0, and the index ends on the last of 50.
  for (int i = 0; i < 51; ++i) page::frames::record_history(g, url("https://a.test/n" + std::to_string(i)), false);
  ASSERT_EQ(g.history.size(), page::frames::kMaxHistory);
  EXPECT_EQ(g.history.front().serialize(), "https://a.test/n1");
  EXPECT_EQ(g.history.back().serialize(), "https://a.test/n50");
  EXPECT_EQ(g.history_index, 49u);
}

TEST(FindByName, FirstLiveFrameWithTheName) {
  page::FrameTree tree;
  auto make = [&](std::string name) {
    auto f = std::make_shared<page::FrameCell>();
    f->borrow_mut()->name = std::move(name);
    // The tree's handle doesn't keep the frame alive; the caller's returned pointer does.
    tree.frames.push_back(f);
    return f;
  };
  auto a = make("a");
  make("gone");  // dropped at once: its handle expires
  auto b1 = make("b");
  auto b2 = make("b");
  EXPECT_EQ(page::frames::find_by_name(tree, "b"), b1);
  // Must follow a lookup, since it is find_by_name that removes expired handles.
  EXPECT_EQ(tree.frames.size(), 3u);  // the expired handle was compacted away
  EXPECT_EQ(page::frames::find_by_name(tree, "gone"), nullptr);
  // Names match by exact case.
  EXPECT_EQ(page::frames::find_by_name(tree, "A"), nullptr);
  {
    // The mutable borrow lasts to the end of this block, making b1 unreadable to the search, which
    // goes on to the next frame of that name.
    auto busy = b1->borrow_mut();
    EXPECT_EQ(page::frames::find_by_name(tree, "b"), b2);  // a frame in use is skipped
  }
  EXPECT_EQ(page::frames::find_by_name(tree, "a"), a);
}

}  // namespace
