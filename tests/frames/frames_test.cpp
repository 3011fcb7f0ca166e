// Child frames end to end: pages with iframes load, commit and attach their
// frames through the worker pool, under the embedding rules and the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "page/frames/frame.h"
#include "page/load.h"
#include "../page/site_server.h"
#include "support/fonts.h"
#include "support/servers.h"
#include "text/context.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

// The text must parse: the result is dereferenced unchecked, so use this for literals and server
// addresses known to be good.
net::Url url(std::string_view text) { return *net::Url::parse(text); }

// Holds what the pages of one test share. Pages committed from the same harness log into the same
// channel, so a test with two pages has to drain the log between them to tell their entries apart.
struct Harness {
  std::shared_ptr<net::NetClient> client = std::make_shared<net::NetClient>();
  std::shared_ptr<shields::ShieldsState> shields = shields::load(std::nullopt);
  std::shared_ptr<pool::WorkerPool> workers = pool::WorkerPool::start(2);
  std::shared_ptr<page::ResultChannel> channel = std::make_shared<page::ResultChannel>();
  // The body runs before the members are destroyed, so the workers are stopped while the client
  // and the channel still exist. Tests declare their pages after the harness, which destroys those
  // pages first.
  ~Harness() { workers->stop(); }

  // Takes over the outcome and gives the page copies of the shared pointers, so the harness keeps
  // its own hold on them. The 800 by 600 viewport is the size the lazy-loading test counts with.
  page::Page commit(page::LoadOutcome outcome) {
    page::PageServices s;
    s.client = client;
    s.pool = workers;
    s.net_log = std::make_shared<page::NetLogSink>(channel, 1, 1);
    s.shields = shields;
    s.viewport = {800, 600};
    page::Page p = page::Page::commit_document(std::move(outcome), *shields, std::move(s), std::nullopt);
    // Several tests compare the whole console text, so this note must be gone before frames add
    // lines of their own.
    p.console.clear();  // the note that this build runs no scripts
    return p;
  }
  // Commits markup as if it had come from the given address, without fetching that address. It
  // still supplies the page's origin and its base for relative links, so a test can choose an
  // embedder freely.
  page::Page html(std::string_view markup, const std::string& at = "http://a.test/p.html") {
    return commit(page::LoadOutcome::from_html(url(at), markup, {}));
  }
  // Really fetches the top-level document, so the address has to be one that a running server
  // answers.
  page::Page load(const std::string& at) {
    page::NavigationRequest nav{url(at), std::nullopt, std::nullopt, false, std::nullopt};
    return commit(page::load_document(client, shields, page::document_request(nav), std::nullopt));
  }
  // Services the page's frames until none is loading (at most 10 s).
  void settle(page::Page& p) {
    // Running out of time is not reported here. The test then fails at its own expectations, for
    // example with a frame still showing about:blank.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
      // The tick comes before the busy check because iframes that have no frame yet cannot count
      // as loading. Checking first could end the wait before anything was attached.
      page::frames::tick_frames(p);
      if (!page::frames::any_frame_busy(p)) break;
      std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    // Takes in whatever arrived during the last sleep if the deadline ended the loop.
    page::frames::tick_frames(p);
  }
  // The request-log lines written so far.
  std::vector<pool::NetLogEntry> log() {
    // Reading empties the channel: a second call returns just what was logged since the first, and
    // messages of other kinds are dropped on the way.
    std::vector<pool::NetLogEntry> out;
    while (auto m = channel->try_recv()) {
      if (auto* entry = std::get_if<page::NetLogMessage>(&*m)) out.push_back(entry->entry);
    }
    return out;
  }
};

// Returns a copy of the list with the page's direct children; nested frames are reached through
// each child's own page. The copied handles stay usable after the borrow ends and after the page
// changes its list.
std::vector<page::FrameHandle> frames_of(const page::Page& p) { return p.page_state->borrow()->frames; }

// The size check does not stop the test. With no frame the result is null, so a caller that
// dereferences it at once relies on the frame being there; with several it is the first one.
page::FrameHandle only_frame(const page::Page& p) {
  auto frames = frames_of(p);
  EXPECT_EQ(frames.size(), 1u);
  return frames.empty() ? nullptr : frames[0];
}

// The tree spans all nesting levels: its count and its result queue also cover frames inside
// frames.
std::shared_ptr<page::FrameTree> tree_of(const page::Page& p) { return p.page_state->borrow()->tree; }

// A missing element gives "(none)" rather than an empty string, so a frame still on its blank page
// cannot pass for one whose element has no text.
std::string text_of(const page::Page& p, std::string_view id) {
  auto doc = p.document->borrow();
  auto node = doc->get_element_by_id(id);
  return node ? doc->text_content(*node) : "(none)";
}

// Ends each line with a newline, so an exact comparison fixes the number and order of the messages
// as well as their wording.
std::string console_text(const page::Page& p) {
  std::string out;
  for (const auto& line : p.console) out += line.text + "\n";
  return out;
}

TEST(FrameLoad, SrcdocCommitsWithItsOwnBase) {
  Harness h;
  // The first srcdoc brings its own base element and the second has none, which shows both ways a
  // base address is found.
  page::Page top = h.html("<iframe srcdoc=\"<base href='https://b.test/x/'><p id=t>inner</p>\"></iframe>"
                          "<iframe srcdoc='<p id=t>plain</p>'></iframe>");
  h.settle(top);
  auto frames = frames_of(top);
  ASSERT_EQ(frames.size(), 2u);
  auto first = frames[0]->borrow();
  EXPECT_EQ(first->page.url.serialize(), "about:srcdoc");
  EXPECT_EQ(text_of(first->page, "t"), "inner");
  EXPECT_EQ(first->page.base_url.serialize(), "https://b.test/x/");
  // The srcdoc load takes the place of the initial blank page in the history instead of adding a
  // second entry.
  ASSERT_EQ(first->history.size(), 1u);
  EXPECT_EQ(first->history[0].serialize(), "about:srcdoc");
  EXPECT_FALSE(first->loading);
  auto second = frames[1]->borrow();
  EXPECT_EQ(text_of(second->page, "t"), "plain");
  // Without a base element, relative links in a srcdoc document resolve against the embedding
  // page's address.
  EXPECT_EQ(second->page.base_url.serialize(), "http://a.test/p.html");
  EXPECT_EQ(second->page.page_state->borrow()->depth, 1u);
  EXPECT_EQ(tree_of(top)->frames_created, 2u);
}

TEST(FrameLoad, SameAndCrossOriginDocumentsCommit) {
  // This server has to exist first, because its address is written into the page that the other
  // one serves.
  SiteServer other({{"/c.html", Answer("text/html", "<title>c</title><p id=t>cross</p>")}});
  SiteServer site({{"/top.html", Answer("text/html", "<iframe src='/s.html'></iframe><iframe src='" +
                                                         other.url("/c.html") + "'></iframe>")},
                   {"/s.html", Answer("text/html", "<p id=t>same</p>")}});
  Harness h;
  page::Page top = h.load(site.url("/top.html"));
  h.settle(top);
  auto frames = frames_of(top);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]->borrow()->page.url.serialize(), site.url("/s.html"));
  EXPECT_EQ(text_of(frames[0]->borrow()->page, "t"), "same");
  EXPECT_EQ(text_of(frames[1]->borrow()->page, "t"), "cross");
  EXPECT_EQ(frames[1]->borrow()->history.back().serialize(), other.url("/c.html"));
  // The first ancestor of a direct child is the top-level page, recorded by its origin and not by
  // its full address.
  EXPECT_EQ(frames[1]->borrow()->page.page_state->borrow()->ancestors.front().text, site.url(""));
}

TEST(FrameLoad, OnlyLocalPagesFrameLocalFiles) {
  nettest::TempDir dir;
  nettest::write_text(dir / "inner.html", "<p id=t>local</p>");
  std::string file_url = "file://" + (dir / "inner.html").string();
  std::string markup = "<iframe src='" + file_url + "'></iframe>";
  Harness h;

  // The same markup is used twice and just the embedder's address changes, so the different
  // outcomes can come from nothing else.
  page::Page web = h.html(markup, "http://a.test/p.html");
  h.settle(web);
  auto refused = only_frame(web);
  EXPECT_EQ(refused->borrow()->page.url.serialize(), "about:blank");
  EXPECT_FALSE(refused->borrow()->loading);
  // Drains the channel before the second page is committed, so the single entry belongs to the
  // refused load. A refusal still leaves a log line, marked as failed.
  auto log = h.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].url, file_url);
  EXPECT_STREQ(log[0].kind, "subdocument");
  EXPECT_TRUE(std::holds_alternative<pool::NetFailed>(log[0].outcome));

  // No top.html needs to exist, since html() takes the markup directly; the file scheme of the
  // address is what admits the local frame.
  page::Page local = h.html(markup, "file:///tmp/top.html");
  h.settle(local);
  EXPECT_EQ(text_of(only_frame(local)->borrow()->page, "t"), "local");
}

TEST(FrameLoad, ShieldsBlockedFrameKeepsItsPage) {
  Harness h;
  page::Page top = h.html("<iframe src='https://doubleclick.net/ad.html'></iframe>");
  h.settle(top);
  auto f = only_frame(top);
  EXPECT_EQ(f->borrow()->page.url.serialize(), "about:blank");
  EXPECT_EQ(f->borrow()->history.size(), 1u);
  auto log = h.log();
  ASSERT_EQ(log.size(), 1u);
  // A shields decision is logged as blocked, unlike the refused local file, which is logged as
  // failed.
  EXPECT_TRUE(std::holds_alternative<pool::NetBlocked>(log[0].outcome));
  EXPECT_STREQ(log[0].kind, "subdocument");
}

TEST(FrameLoad, StaleResultsAreDropped) {
  Harness h;
  page::Page top = h.html("<iframe srcdoc='<p id=t>first</p>'></iframe>");
  h.settle(top);
  auto f = only_frame(top);
  // Results are matched by frame id and generation together. Remembering the number of the
  // finished load lets the test forge an answer that has the right id but is out of date.
  uint64_t old_generation = f->borrow()->load_generation;
  {
    auto state = top.page_state->borrow();
    // Two loads start back to back, so the answer to "second" is itself outdated by the time the
    // frames are serviced. The braces end the borrow before settle runs.
    page::frames::load_frame(*state, *f->borrow_mut(), page::Srcdoc{"<p id=t>second</p>"}, false);
    page::frames::load_frame(*state, *f->borrow_mut(), page::Srcdoc{"<p id=t>third</p>"}, false);
  }
  // A late answer of the first load arrives after the newer ones started.
  auto stale = std::make_unique<page::LoadOutcome>(page::LoadOutcome::from_html(url("about:srcdoc"), "<p id=t>stale</p>", {}));
  tree_of(top)->results->push(page::FrameResult{f->borrow()->frame_id, old_generation, std::move(stale)});
  h.settle(top);
  EXPECT_EQ(text_of(f->borrow()->page, "t"), "third");
  // Each load_frame call raises the number by one, from n to n + 2 here, and the dropped result
  // leaves it alone.
  EXPECT_EQ(f->borrow()->load_generation, old_generation + 2);
}

TEST(FramePolicy, HeadersRefuseWhatTheyShould) {
  SiteServer other({{"/deny.html", Answer("text/html", "<p id=t>x</p>", 200, "X-Frame-Options: DENY\r\n")},
                    {"/same.html", Answer("text/html", "<p id=t>x</p>", 200, "X-Frame-Options: sameorigin\r\n")},
                    {"/none.html", Answer("text/html", "<p id=t>x</p>", 200,
                                          "Content-Security-Policy: frame-ancestors 'none'\r\n")},
                    {"/star.html", Answer("text/html", "<p id=t>x</p>", 200,
                                          "Content-Security-Policy: frame-ancestors *\r\n")}});
  struct Case {
    const char* path;
    bool same_origin_parent;
    bool shown;
  };
  // SAMEORIGIN depends on the parent, so its path appears with both. 'none' refuses even a parent
  // of the same origin, and * admits a foreign one.
  const Case cases[] = {
      {"/deny.html", true, false}, {"/deny.html", false, false}, {"/same.html", true, true},
      {"/same.html", false, false}, {"/none.html", true, false}, {"/star.html", false, true},
  };
  for (const Case& c : cases) {
    // A fresh harness and page per case start with an empty console, which the exact comparison
    // below needs.
    Harness h;
    // The server has no /top.html and needs none: the address just gives the parent the server's
    // origin.
    std::string at = c.same_origin_parent ? other.url("/top.html") : "http://a.test/top.html";
    page::Page top = h.html("<iframe src='" + other.url(c.path) + "'></iframe>", at);
    h.settle(top);
    auto f = only_frame(top);
    bool shown = text_of(f->borrow()->page, "t") == "x";
    EXPECT_EQ(shown, c.shown) << c.path << (c.same_origin_parent ? " same-origin" : " cross-origin");
    std::string refusal = "Refused to display '" + other.url(c.path) +
                          "' in a frame: it set 'X-Frame-Options' or 'frame-ancestors' to forbid it.\n";
    // Also checks the opposite case: a frame that is shown must leave no message at all.
    EXPECT_EQ(console_text(top), c.shown ? "" : refusal);
    if (!c.shown) {
      EXPECT_EQ(f->borrow()->page.url.serialize(), "about:blank");
    }
  }
}

TEST(FramePolicy, EveryAncestorCounts) {
  // The middle page sets no header and so loads under any parent; the leaf alone decides whether
  // it may be framed.
  SiteServer inner({{"/mid.html", Answer("text/html", "<iframe src='/leaf.html'></iframe>")},
                    {"/leaf.html", Answer("text/html", "<p id=t>x</p>", 200, "X-Frame-Options: SAMEORIGIN\r\n")}});
  Harness h;
  // The leaf's parent is of its own origin, but the top-level page is not.
  page::Page top = h.html("<iframe src='" + inner.url("/mid.html") + "'></iframe>", "http://a.test/top.html");
  h.settle(top);
  auto mid = only_frame(top);
  auto leaf = only_frame(mid->borrow()->page);
  // Stops the test here if the middle page got no frame, as the next line would dereference null.
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->borrow()->page.url.serialize(), "about:blank");
  // The refusal happened two levels down, yet it is reported on the console of the top-level page.
  EXPECT_NE(console_text(top).find("Refused to display"), std::string::npos) << console_text(top);

  // Under a top-level page of the leaf's own origin it shows.
  page::Page same = h.html("<iframe src='/mid.html'></iframe>", inner.url("/top.html"));
  // The chain is now of one origin from top to leaf, so the check of each ancestor passes.
  h.settle(same);
  auto shown = only_frame(only_frame(same)->borrow()->page);
  EXPECT_EQ(text_of(shown->borrow()->page, "t"), "x");
}

TEST(FramePolicy, FrameAncestorSources) {
  using page::EmbedderOrigin;
  // Calls the policy check directly, with no page or server. An origin is given as its full text
  // and its host, because some rules compare the one and some the other.
  EmbedderOrigin frame{"https://f.test", "f.test"};
  // Builds an https origin without a port. The case with port 8443 is written out by hand: its
  // host equals the frame's, but its origin text does not, so sameorigin refuses it.
  auto parent = [](std::string host) { return EmbedderOrigin{"https://" + host, host}; };
  struct Case {
    const char* policy;
    std::vector<EmbedderOrigin> ancestors;
    bool allowed;
  };
  // A wildcard has to match at a dot: *.d.test takes a.d.test but not xd.test. 'none' refuses when
  // it stands alone and is ignored beside another source. Each ancestor must match some source:
  // 'self' fails for the pair of f.test and z.test because of z.test, and adding z.test to the
  // list lets the pair through.
  const Case cases[] = {
      {"xfo deny", {frame}, false},
      {"xfo sameorigin", {frame}, true},
      {"xfo sameorigin", {EmbedderOrigin{"https://f.test:8443", "f.test"}}, false},
      {"xfo allow-from https://x.test", {parent("x.test")}, true},
      {"fa *.d.test", {parent("d.test")}, true},
      {"fa *.d.test", {parent("a.d.test")}, true},
      {"fa *.d.test", {parent("xd.test")}, false},
      {"fa https://*.d.test/", {parent("b.a.d.test")}, true},
      {"fa 'none'", {frame}, false},
      {"fa 'none' *", {parent("z.test")}, true},
      {"fa 'self'", {frame, parent("z.test")}, false},
      {"fa 'self' z.test", {frame, parent("z.test")}, true},
      {"fa e.test:443", {parent("e.test")}, true},
      {"fa http://:8080", {parent("site.test")}, true},  // no host: the tree's own site
      {"fa http://:8080", {parent("other.test")}, false},
      {"xfo sameorigin;fa *", {parent("z.test")}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page::frames::embedding_allowed(c.policy, frame, c.ancestors, "site.test"), c.allowed) << c.policy;
  }
}

// The ids follow document order, f0 to f(n-1), so a test can name the first iframe left without a
// frame. There is no source, so nothing is fetched.
std::string many_iframes(int n) {
  std::string markup;
  for (int i = 0; i < n; ++i) markup += "<iframe id=f" + std::to_string(i) + "></iframe>";
  return markup;
}

TEST(FrameAttach, AtMost32FramesWithOneNotice) {
  Harness h;
  page::Page top = h.html(many_iframes(40));
  h.settle(top);
  // Frames go to f0 through f31. The other eight iframes get none, but share one notice.
  EXPECT_EQ(frames_of(top).size(), 32u);
  EXPECT_EQ(tree_of(top)->frames_created, 32u);
  EXPECT_EQ(console_text(top), "<iframe> not loaded: at most 32 frames per page, nested at most 4 deep\n");

  // Removing a framed element frees a place for one that had none.
  {
    auto doc = top.document->borrow_mut();
    doc->detach(*doc->get_element_by_id("f0"));
  }
  // The test edits the document directly, so it counts the change itself before the frames are
  // looked at again.
  top.document_mutations++;
  h.settle(top);
  auto frames = frames_of(top);
  EXPECT_EQ(frames.size(), 32u);
  // The number falls when a frame is dropped: 32 - 1 + 1 = 32. It counts the frames that exist
  // now, not those ever made.
  EXPECT_EQ(tree_of(top)->frames_created, 32u);
  // The freed place goes to f32, the first iframe without a frame, and its frame joins the end of
  // the list.
  EXPECT_EQ(frames.back()->element, *top.document->borrow()->get_element_by_id("f32"));
  // Seven iframes are still without a frame after this pass, and the notice is not repeated.
  EXPECT_EQ(console_text(top), "<iframe> not loaded: at most 32 frames per page, nested at most 4 deep\n");
}

TEST(FrameAttach, NestingStopsAtDepthFour) {
  // Each level frames the next through srcdoc, five levels deep.
  std::string markup = "<p id=t>5</p>";
  // Builds from the inside out: each round wraps the markup so far in a new page whose text is its
  // own depth, so the outermost page reads 0.
  for (int level = 5; level >= 1; --level) {
    std::string escaped;
    // The ampersand needs escaping as well as the quote. A quote becomes &quot; in one round and
    // &amp;quot; in the next, so each srcdoc that is parsed undoes exactly one layer.
    for (char c : markup) escaped += c == '"' ? std::string("&quot;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    markup = "<p id=t>" + std::to_string(level - 1) + "</p><iframe srcdoc=\"" + escaped + "\"></iframe>";
  }
  Harness h;
  page::Page top = h.html(markup);
  h.settle(top);
  const page::Page* at = &top;
  // The pointer to the current page outlives both the borrow and the local list it came from;
  // these handles keep the pages it passes through alive.
  std::vector<page::FrameHandle> keep;
  for (int depth = 1; depth <= 4; ++depth) {
    auto frames = frames_of(*at);
    ASSERT_EQ(frames.size(), 1u) << "depth " << depth;
    keep.push_back(frames[0]);
    at = &frames[0]->borrow()->page;
    EXPECT_EQ(text_of(*at, "t"), std::to_string(depth));
  }
  // The page at depth 4 does contain an iframe, the one meant for depth 5, but it gets no frame.
  EXPECT_TRUE(frames_of(*at).empty());
  EXPECT_EQ(tree_of(top)->frames_created, 4u);
  EXPECT_NE(console_text(top).find("<iframe> not loaded"), std::string::npos);
}

TEST(FrameAttach, DroppedFramesLeaveTheCount) {
  Harness h;
  page::Page top = h.html("<iframe id=a srcdoc=\"<iframe srcdoc='<iframe></iframe>'></iframe>\"></iframe>"
                          "<iframe id=b></iframe>");
  h.settle(top);
  auto tree = tree_of(top);
  // Counts frames of all levels: a, the two nested inside it, and b.
  EXPECT_EQ(tree->frames_created, 4u);

  // A frame's page replaced by a document without frames takes its frames along.
  auto a = frames_of(top)[0];
  {
    auto state = top.page_state->borrow();
    // A blank load commits during the call, so the count is checked without settling. The two
    // frames inside a go, which takes 4 to 2.
    page::frames::load_frame(*state, *a->borrow_mut(), page::BlankLoad{}, false);
  }
  EXPECT_EQ(tree->frames_created, 2u);

  // A removed element drops its frame.
  {
    auto doc = top.document->borrow_mut();
    doc->detach(*doc->get_element_by_id("b"));
  }
  top.document_mutations++;
  h.settle(top);
  EXPECT_EQ(frames_of(top).size(), 1u);
  EXPECT_EQ(tree->frames_created, 1u);
}

TEST(FrameAttach, SourceChangesReloadOnlyThatFrame) {
  Harness h;
  page::Page top = h.html("<iframe id=a srcdoc='<p id=t>a</p>'></iframe><iframe id=b srcdoc='<p id=t>b</p>'></iframe>");
  h.settle(top);
  // These handles are taken before the change and read after it, so the test also shows that the
  // reload happens in the same frame object.
  auto frames = frames_of(top);
  uint64_t b_generation = frames[1]->borrow()->load_generation;
  {
    auto doc = top.document->borrow_mut();
    doc->element(*doc->get_element_by_id("a"))->set_attribute("srcdoc", "<p id=t>changed</p>");
  }
  top.document_mutations++;
  h.settle(top);
  EXPECT_EQ(text_of(frames[0]->borrow()->page, "t"), "changed");
  // An unchanged number means that no load was started for b, not merely that its text looks the
  // same.
  EXPECT_EQ(frames[1]->borrow()->load_generation, b_generation);
}

TEST(FrameAttach, TemplateContentsGetNoFrame) {
  Harness h;
  // Template contents are kept apart from the document's own tree, so the iframe inside is not
  // found. The name on the other one proves which of the two got the frame.
  page::Page top = h.html("<template><iframe></iframe></template><div><iframe name=n></iframe></div>");
  h.settle(top);
  auto f = only_frame(top);
  EXPECT_EQ(f->borrow()->name, "n");
  EXPECT_EQ(page::frames::find_by_name(*tree_of(top), "n"), f);
}

using testsupport::text_context;

TEST(FrameAttach, LazyFramesWaitUntilNearTheViewport) {
  NEED_FONTS();
  Harness h;
  // With no body margin, the 3000 pixel block puts the first iframe at y = 3000; its width of 300
  // is the default for iframes. The upper-case LAZY checks that the attribute value is matched
  // without regard to case.
  page::Page top = h.html("<style>body{margin:0}iframe{display:block;border:0;height:100px}</style>"
                          "<div style='height:3000px'></div><iframe loading=LAZY src='data:text/html,<p id=t>late'></iframe>"
                          "<iframe loading=lazy srcdoc='<p id=t>now</p>'></iframe>");
  // Layout comes before settling, because the distance to the viewport can be judged only once the
  // iframe has a box.
  top.update(*text_context(), 800, 600);
  h.settle(top);
  auto frames = frames_of(top);
  ASSERT_EQ(frames.size(), 2u);
  // Unscrolled, the limit is 0 + 600 + 1250 = 1850, and the frame at 3000 lies beyond it.
  EXPECT_TRUE(frames[0]->borrow()->deferred);
  EXPECT_EQ(frames[0]->borrow()->page.url.serialize(), "about:blank");
  EXPECT_EQ(frames[0]->borrow()->layout_box, (page::FrameBox{0, 3000, 300, 100}));
  EXPECT_EQ(text_of(frames[1]->borrow()->page, "t"), "now");  // srcdoc loads at once, lazy or not

  top.scroll_y = 1200;  // 3000 < 1200 + 600 + 1250 once scrolled this far
  top.update(*text_context(), 800, 600);
  h.settle(top);
  EXPECT_FALSE(frames[0]->borrow()->deferred);
  EXPECT_EQ(text_of(frames[0]->borrow()->page, "t"), "late");
}

// A page that had no iframe when its frames were first looked for gets a
// frame for one that comes later, made by the page or copied in from another
// document.
TEST(FrameAttach, IframesThatComeLaterGetFrames) {
  Harness h;
  page::Page top = h.html("<div id=d></div>");
  // Settling now lets the page find that it has no iframes, so what follows tests whether it looks
  // again.
  h.settle(top);
  EXPECT_TRUE(frames_of(top).empty());
  {
    dom::Document other;
    dom::NodeId made = other.create_element("iframe", {{"srcdoc", "<p id=t>copied</p>"}});
    auto doc = top.document->borrow_mut();
    // A node id belongs to its document, so the iframe is first imported, and the id this returns
    // is the one to append. The source document is gone after this block, before the frame loads.
    doc->append_child(*doc->get_element_by_id("d"), doc->import_subtree(other, made));
  }
  top.document_mutations++;
  h.settle(top);
  ASSERT_EQ(frames_of(top).size(), 1u);
  EXPECT_EQ(text_of(frames_of(top)[0]->borrow()->page, "t"), "copied");
  {
    auto doc = top.document->borrow_mut();
    doc->append_child(*doc->get_element_by_id("d"),
                      doc->create_element("iframe", {{"srcdoc", "<p id=t>made</p>"}}));
  }
  top.document_mutations++;
  h.settle(top);
  ASSERT_EQ(frames_of(top).size(), 2u);
  EXPECT_EQ(text_of(frames_of(top)[1]->borrow()->page, "t"), "made");
}

TEST(FrameAttach, PageWithoutTreeGetsNoFrames) {
  Harness h;
  // Goes round the harness's commit, which passes services with each page. Without them the page
  // has no tree, and the tick reports no change and attaches nothing.
  page::Page top = page::Page::commit_document(
      page::LoadOutcome::from_html(url("http://a.test/"), "<iframe srcdoc=x></iframe>", {}), *h.shields,
      std::nullopt, std::nullopt);
  EXPECT_FALSE(page::frames::tick_frames(top));
  EXPECT_TRUE(frames_of(top).empty());
}

// Adds the request to the list of the frame's page. Nothing happens until the next tick, so
// several can be queued and then handled together in order.
void queue(const page::FrameHandle& f, render::HostRequest request) {
  f->borrow()->page.requests->borrow_mut()->push_back(std::move(request));
}

TEST(FrameRequests, SandboxRulesAlertsAndTopLevelRequests) {
  Harness h;
  // The first frame is sandboxed with scripts as its sole permission, so each of its four requests
  // lacks the keyword it needs. The second has no sandbox and serves as the contrast.
  page::Page top = h.html("<iframe sandbox='allow-scripts' srcdoc=x></iframe><iframe srcdoc=y></iframe>");
  h.settle(top);
  auto frames = frames_of(top);
  using R = render::HostRequest;
  queue(frames[0], R{R::Alert{"hi"}});
  queue(frames[0], R{R::Submit{url("http://x.test/go"), "", std::nullopt, true}});
  queue(frames[0], R{R::OpenWindow{url("http://x.test/pop")}});
  queue(frames[0], R{R::Print{}});
  // Goes into the frame's own list instead of its page's; the tick reads this one too.
  frames[1]->borrow()->requests->borrow_mut()->push_back(R{R::OpenWindow{url("http://x.test/ok")}});
  uint64_t generation = frames[0]->borrow()->load_generation;
  // One tick is enough to handle the queued requests. Their messages appear in the order of
  // queueing.
  page::frames::tick_frames(top);

  EXPECT_EQ(console_text(top),
            "Ignored call to 'alert()'. The document is sandboxed, and the 'allow-modals' keyword is not set.\n"
            "Blocked form submission to 'http://x.test/go' because the form's frame is sandboxed and the "
            "'allow-forms' permission is not set.\n"
            "Blocked opening 'http://x.test/pop' in a new window because the request was made in a sandboxed frame "
            "whose 'allow-popups' permission is not set.\n"
            "Ignored call to 'print()'. The document is sandboxed, and the 'allow-modals' keyword is not set.\n");
  EXPECT_EQ(frames[0]->borrow()->load_generation, generation);  // the submission loaded nothing
  // Takes the requests out and leaves an empty list. Just the popup of the frame without a sandbox
  // was passed up to the top level.
  auto top_requests = std::exchange(*tree_of(top)->top_requests->borrow_mut(), {});
  ASSERT_EQ(top_requests.size(), 1u);
  EXPECT_EQ(std::get<R::OpenWindow>(top_requests[0].value).target.serialize(), "http://x.test/ok");
  // Refused requests are removed as well, so they do not come back with the next tick.
  EXPECT_TRUE(frames[0]->borrow()->page.requests->borrow()->empty());
}

TEST(FrameRequests, NavigationBeforeScrollAndHistorySteps) {
  Harness h;
  page::Page top = h.html("<iframe srcdoc='<p id=t>doc</p>'></iframe>");
  h.settle(top);
  auto f = only_frame(top);
  using R = render::HostRequest;
  queue(f, R{R::Navigate{url("data:text/html,<p id=t>next")}});
  // Neither value may reach the page as it is: the NaN and the negative offset both have to end as
  // 0.
  queue(f, R{R::ScrollTo{std::nanf(""), -5}});
  page::frames::tick_frames(top);
  // A single tick starts the load but does not finish it, so the scroll request met the old page.
  EXPECT_TRUE(f->borrow()->loading);
  EXPECT_EQ(f->borrow()->page.scroll_x, 0.0f);
  EXPECT_EQ(f->borrow()->page.scroll_y, 0.0f);
  h.settle(top);
  EXPECT_EQ(text_of(f->borrow()->page, "t"), "next");
  ASSERT_EQ(f->borrow()->history.size(), 2u);

  // The frame is at index 1 of two entries. Steps of -2 and 1 lead to -1 and 2, both outside 0 to
  // 1, and 0 is not treated as a reload.
  for (int delta : {0, -2, 1}) queue(f, R{R::HistoryGo{delta}});  // outside the history or no step
  uint64_t generation = f->borrow()->load_generation;
  page::frames::tick_frames(top);
  EXPECT_EQ(f->borrow()->load_generation, generation);

  queue(f, R{R::HistoryGo{-1}});  // back to the srcdoc entry: its markup loads again
  h.settle(top);
  EXPECT_EQ(text_of(f->borrow()->page, "t"), "doc");
  // Going back moves the index and keeps the later entry, so the history still has two.
  EXPECT_EQ(f->borrow()->history.size(), 2u);
  EXPECT_EQ(f->borrow()->history_index, 0u);
}

TEST(FrameRequests, FragmentOfTheShownDocumentDoesNotReload) {
  Harness h;
  page::Page top = h.html("<iframe srcdoc='<p id=t>doc</p>'></iframe>");
  h.settle(top);
  auto f = only_frame(top);
  uint64_t generation = f->borrow()->load_generation;
  {
    auto state = top.page_state->borrow();
    page::frames::navigate_frame(*state, *f->borrow_mut(), url("about:srcdoc#t"), false, std::nullopt);
    // Comes after the fragment step, so the address checked below also shows that this call
    // changed nothing.
    page::frames::navigate_frame(*state, *f->borrow_mut(), url("javascript:alert(1)"), false, std::nullopt);
  }
  EXPECT_EQ(f->borrow()->load_generation, generation);
  EXPECT_EQ(f->borrow()->page.url.serialize(), "about:srcdoc#t");
  // The fragment is written into the current address and its history entry, though no load took
  // place.
  EXPECT_EQ(f->borrow()->history.back().serialize(), "about:srcdoc#t");
  {
    auto state = top.page_state->borrow();
    // A fragment alone does not prevent loading: the rest of the address differs from the shown
    // document, so a new load starts.
    page::frames::navigate_frame(*state, *f->borrow_mut(), url("data:text/html,x#t"), false, std::nullopt);
  }
  EXPECT_EQ(f->borrow()->load_generation, generation + 1);
}

TEST(FrameRequests, BusyWhileAnyNestedFrameLoads) {
  Harness h;
  page::Page top = h.html("<iframe srcdoc=\"<iframe srcdoc='<iframe></iframe>'></iframe>\"></iframe>");
  h.settle(top);
  EXPECT_FALSE(page::frames::any_frame_busy(top));
  auto deepest = only_frame(only_frame(only_frame(top)->borrow()->page)->borrow()->page);
  // Sets the flag by hand on the innermost frame alone. The check has to look through the levels,
  // or settle would stop while nested frames were still loading.
  deepest->borrow_mut()->loading = true;
  EXPECT_TRUE(page::frames::any_frame_busy(top));
}

TEST(FrameRequests, OneFontFetchPerTreeAndBlockedSheetsLogged) {
  // The body is deliberately not a font, since the test counts requests and log lines and needs no
  // usable face.
  SiteServer fonts({{"/f.ttf", Answer("font/ttf", "not a font")}});
  // Goes into a single-quoted srcdoc attribute, so this markup must not contain a single quote.
  std::string srcdoc = "<style>@font-face{font-family:f;src:url(" + fonts.url("/f.ttf") +
                       ")}</style><link rel=stylesheet href=https://doubleclick.net/x.css><p style=font-family:f>x";
  Harness h;
  page::Page top = h.html("<iframe srcdoc='" + srcdoc + "'></iframe><iframe srcdoc='" + srcdoc + "'></iframe>");
  h.settle(top);
  // The blocked sheets are logged as the frames load.
  std::vector<pool::NetLogEntry> log = h.log();
  int blocked_sheets = 0;
  for (const auto& e : log) {
    // The kind is a C string; wrapping it in a string_view compares the characters, where == on
    // the pointers would not.
    blocked_sheets += std::string_view(e.kind) == "stylesheet" && std::holds_alternative<pool::NetBlocked>(e.outcome);
  }
  // One entry per frame: blocked sheets are logged for each page that asks, while the font below
  // is shared by the tree.
  EXPECT_EQ(blocked_sheets, 2);
  // A face is asked for once the frame's text is laid out in it.
  for (const page::FrameHandle& frame : frames_of(top)) {
    frame->borrow_mut()->page.update(*testsupport::text_context(), 200, 100);
  }
  h.settle(top);
  EXPECT_EQ(tree_of(top)->requested_fonts, (std::set<std::string>{fonts.url("/f.ttf")}));
  // settle watches frames and not fonts, so the font's log line needs a wait of its own, up to 5
  // seconds.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    page::frames::tick_frames(top);
    // Each call empties the channel, so the new entries are added to those already collected.
    for (auto& e : h.log()) log.push_back(std::move(e));
    if (std::any_of(log.begin(), log.end(), [](const auto& e) { return std::string_view(e.kind) == "font"; })) break;
    std::this_thread::sleep_for(5ms);
  }
  int font_lines = 0;
  for (const auto& e : log) font_lines += std::string_view(e.kind) == "font";
  EXPECT_EQ(font_lines, 1);
  // The server's own count confirms what the log says: two frames used the face, but it was
  // fetched once.
  EXPECT_EQ(fonts.requests(), 1);
}

}  // namespace
