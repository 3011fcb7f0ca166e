/*
 * Drives render::collect_sheets, which gathers a document's style elements, stylesheet links,
 * adopted sheets and extra sheets into the style set. A test builds a fixture from markup,
 * sometimes with a prefilled sheet cache, then collects directly or through update() and reads the
 * state left behind: sheets, media conditions, signatures, pending links and cache entries. The
 * cache is keyed by resolved URL or by inline text, and the signatures record which key or missing
 * link stood at a position. Before collecting a second time on one render state, the tests set
 * style_dirty by hand, because they change the texts and the cache directly. The seeded tests at
 * the end compare repeated edits with a full parse or a freshly built document.
 */
#include "render_fixture.h"

namespace {

using rendertest::make;

// Collects as a side effect, so whatever the result depends on, such as media_kind, has to be set
// on the fixture before this call.
size_t sheet_count(rendertest::Fixture& f) {
  render::collect_sheets(f.rs());
  return f.rs().style_set.author_sheets.size();
}

// A media list counts when one of its entries fits the screen, so 'print, screen' gives 1. The rel
// attribute is read as a list of words: 'icon stylesheet' counts, while one that also says
// alternate does not. Links without a usable href and styles inside a template give 0, and two
// identical style elements still give 2.
TEST(CollectSheets, WhichElementsCount) {
  struct Case {
    const char* markup;
    size_t sheets;
  } cases[] = {
      {"<style media=Print>p{}</style>", 0},
      {"<style media='print, screen'>p{}</style>", 1},
      {"<style media=blueprint>p{}</style>", 0},
      {"<style media='print, all'>p{}</style>", 1},
      {"<link rel=stylesheet href=a.css media=print>", 0},
      {"<link rel=stylesheet href=a.css media=' print '>", 0},
      {"<link rel=stylesheet href=a.css media='print, screen'>", 1},
      {"<link rel=stylesheet href=a.css media=PRINT>", 1},
      {"<link rel='Alternate StyleSheet' href=a.css>", 0},
      {"<link rel='icon stylesheet' href=a.css>", 1},
      {"<link rel=stylesheet>", 0},
      {"<link rel=stylesheet href='http://[bad'>", 0},
      {"<template><style>p{}</style></template>", 0},
      {"<style>p{}</style><style>p{}</style>", 2},
  };
  for (const Case& c : cases) {
    render::SheetCache cache;
    // The key is "url:" plus the href resolved against the fixture's base. With the sheet already
    // present, a 0 for a link to a.css means the element was turned down, not that its sheet was
    // still to be loaded.
    cache["url:http://example.test/dir/a.css"] = {std::make_shared<const css::Stylesheet>()};
    auto f = make(c.markup, std::move(cache));
    EXPECT_EQ(sheet_count(f), c.sheets) << c.markup;
  }
}

TEST(CollectSheets, PrintTakesEveryStyleElement) {
  auto f = make("<style media=print>p{}</style>");
  // Under the default media kind a print-only style element is left out, as in the first row of
  // the table above.
  f.rs().media_kind = render::kPrintBackgrounds;
  EXPECT_EQ(sheet_count(f), 1u);
}

TEST(CollectSheets, IdenticalTextsShareOneParse) {
  auto f = make("<style>p{color:red}</style><style>p{color:red}</style>");
  render::collect_sheets(f.rs());
  const auto& sheets = f.rs().style_set.author_sheets;
  ASSERT_EQ(sheets.size(), 2u);
  // Compares the pointers, not the contents: both elements hold the same parsed object, which is
  // why one cache entry is enough for two listed sheets.
  EXPECT_EQ(sheets[0], sheets[1]);
  EXPECT_EQ(f.rs().sheet_cache.size(), 1u);
  EXPECT_TRUE(f.rs().sheet_cache.contains(render::inline_sheet_key("p{color:red}")));
}

TEST(CollectSheets, MediaConditions) {
  auto f = make(
      "<style media=all>a{}</style><style media=ALL>b{}</style><style media=''>c{}</style>"
      "<style media='  '>d{}</style><style>e{}</style><style media='screen and (min-width: 900px)'>f{}</style>");
  render::collect_sheets(f.rs());
  // Runs parallel to author_sheets. A sheet with a condition is listed along with it, to be
  // matched against an environment later.
  const auto& media = f.rs().style_set.author_media;
  ASSERT_EQ(media.size(), 6u);
  // An absent, empty or blank media attribute and "all" in either case leave the slot empty,
  // meaning no condition to check.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(media[i]) << i;
  ASSERT_TRUE(media[5]);
  // The first number is the viewport width: 800 falls short of min-width 900px and 1000 reaches
  // it.
  EXPECT_FALSE(media[5]->matches(css::MediaEnv{800, 600, 1, 0, false}));
  EXPECT_TRUE(media[5]->matches(css::MediaEnv{1000, 600, 1, 0, false}));
}

TEST(CollectSheets, MissingLinkQueuedOnceThenPickedUp) {
  auto f = make("<link rel=stylesheet href=late.css><style>p{}</style>");
  render::collect_sheets(f.rs());
  ASSERT_EQ(f.rs().pending_sheet_urls.size(), 1u);
  EXPECT_EQ(f.rs().pending_sheet_urls[0].url.serialize(), "http://example.test/dir/late.css");
  EXPECT_EQ(f.rs().style_set.author_sheets.size(), 1u);
  EXPECT_EQ((*f.rs().sheet_signatures)[0], "missing:http://example.test/dir/late.css");
  // Emptying the queue stands for the requests having been taken. The link is still missing on the
  // next pass, yet it must not be queued again, or every restyle would repeat the request.
  f.rs().pending_sheet_urls.clear();
  f.rs().style_dirty = true;
  render::collect_sheets(f.rs());
  EXPECT_TRUE(f.rs().pending_sheet_urls.empty());

  auto late = std::make_shared<const css::Stylesheet>();
  // One entry can hold several sheets, and all of them are listed at the link's place: two from
  // here plus the style element's make 3. The link comes first in the document, so they start at
  // index 0.
  f.rs().sheet_cache["url:http://example.test/dir/late.css"] = {late, late};
  f.rs().style_dirty = true;
  render::collect_sheets(f.rs());
  EXPECT_FALSE(f.rs().style_dirty);
  EXPECT_EQ(f.rs().style_set.author_sheets.size(), 3u);
  EXPECT_EQ(f.rs().style_set.author_sheets[0], late);
  // Once found, the signature changes from "missing:" to the cache key followed by "@", so the
  // arrival shows up as a changed source.
  EXPECT_EQ((*f.rs().sheet_signatures)[0], "url:http://example.test/dir/late.css@");
}

// Links to one URL whose integrity metadata or CORS mode differ are
// different sheets: one's check failing must not take the other's sheet,
// nor give it the other's outcome (a CORS link never a no-cors answer). Metadata naming no known hash, or only
// spaced differently, vouches as the plain link does.
TEST(CollectSheets, LinksToOneUrlAreOneSheetPerIntegrity) {
  const std::string u = "http://example.test/dir/a.css";
  const std::string d = "sha384-dxuoAWvn5eHd0c6Xs6o3X0r3ZZAhfjVSULUrgmC6Dqbu+n+wXTIR52cl0C9QvPvA";
  // Nine links make seven requests. The md5 link folds into the plain one, and the padded digest
  // into the bare one. The others differ in CORS mode or in metadata, so they stay apart, in order
  // of first appearance.
  auto f = make("<link rel=stylesheet href=a.css>"
                "<link rel=stylesheet href=a.css integrity='md5-abc'>"
                "<link rel=stylesheet href=a.css integrity='" + d + "'>"
                "<link rel=stylesheet href=a.css integrity=' " + d + "\t'>"
                "<link rel=stylesheet href=a.css integrity='" + d + "' crossorigin>"
                "<link rel=stylesheet href=a.css integrity='" + d + "' crossorigin=USE-CREDENTIALS>"
                "<link rel=stylesheet href=a.css integrity='" + d + " sha512-x'>"
                "<link rel=stylesheet href=a.css crossorigin>"
                "<link rel=stylesheet href=a.css crossorigin=use-credentials integrity='md5-abc'>");
  render::collect_sheets(f.rs());
  std::vector<std::string> names;
  for (const render::LinkSheet& link : f.rs().pending_sheet_urls) names.push_back(render::link_sheet_name(link));
  EXPECT_EQ(names, (std::vector<std::string>{u, u + " no-cors " + d, u + " anonymous " + d,
                                             u + " use-credentials " + d, u + " no-cors " + d + " sha512-x",
                                             u + " anonymous ", u + " use-credentials "}));
  ASSERT_EQ(f.rs().pending_sheet_urls.size(), 7u);
  // The stored metadata is the trimmed form, shared by the third and fourth links.
  EXPECT_EQ(f.rs().pending_sheet_urls[1].integrity, d);
  EXPECT_EQ(f.rs().pending_sheet_urls[2].cross_origin, "");

  // The plain link's sheet serves the links that vouch for nothing only.
  auto plain = std::make_shared<const css::Stylesheet>();
  f.rs().sheet_cache["url:" + u] = {plain};
  f.rs().style_dirty = true;
  render::collect_sheets(f.rs());
  EXPECT_EQ(f.rs().style_set.author_sheets.size(), 2u);
  auto pinned = std::make_shared<const css::Stylesheet>();
  // The key is "url:" plus the link's name as link_sheet_name builds it. This entry serves the
  // third and fourth links, so the count goes from 2 to 4 and they land at indexes 2 and 3, after
  // the two plain ones.
  f.rs().sheet_cache["url:" + u + " no-cors " + d] = {pinned};
  f.rs().style_dirty = true;
  render::collect_sheets(f.rs());
  ASSERT_EQ(f.rs().style_set.author_sheets.size(), 4u);
  EXPECT_EQ(f.rs().style_set.author_sheets[2], pinned);
  EXPECT_EQ(f.rs().style_set.author_sheets[3], pinned);
}

TEST(CollectSheets, UnchangedSourcesKeepTheIndex) {
  NEED_FONTS();
  auto f = make("<style>p{color:red}</style><p>x</p>");
  ASSERT_TRUE(f.update());
  // Kept to compare identity: a restyle with unchanged signatures must leave this very index in
  // place, not an equal one built anew.
  auto index = f.rs().style_set.document_index;
  ASSERT_TRUE(index);
  f.rs().style_dirty = true;
  ASSERT_TRUE(f.update());
  EXPECT_EQ(f.rs().style_set.document_index, index);

  // New text: new key, new signature, new parse, new index.
  dom::NodeId style = *f.doc->borrow()->first_element_named("style");
  dom::NodeId text = *f.doc->borrow()->node(style).first_child;
  // Writes straight into the text node, so style_dirty has to be set by hand afterwards.
  f.doc->borrow_mut()->node(text).data.text()->text = "p{color:blue}";
  f.rs().style_dirty = true;
  ASSERT_TRUE(f.update());
  EXPECT_NE(f.rs().style_set.document_index, index);
  // The old text's parse is gone from the cache with it.
  EXPECT_EQ(f.rs().sheet_cache.size(), 1u);
  EXPECT_TRUE(f.rs().sheet_cache.contains(render::inline_sheet_key("p{color:blue}")));
  auto p = *f.doc->borrow()->first_element_named("p");
  // Blue has a blue channel of 255 and red has 0, so this shows that the new text reached the
  // computed style.
  EXPECT_EQ(f.rs().styles->styles[p]->color.b, 255);
}

TEST(CollectSheets, ExtraSheetsComeLast) {
  auto f = make("<style>p{}</style>");
  auto extra = std::make_shared<const css::Stylesheet>();
  f.rs().extra_sheets.push_back(extra);
  render::collect_sheets(f.rs());
  ASSERT_EQ(f.rs().style_set.author_sheets.size(), 2u);
  EXPECT_EQ(f.rs().style_set.author_sheets[1], extra);
  // An extra sheet still takes a slot in author_media, an empty one, which keeps the two lists
  // aligned.
  EXPECT_FALSE(f.rs().style_set.author_media[1]);
}

TEST(CollectSheets, AdoptedSheetsAfterElements) {
  auto f = make("<style>p{}</style>");
  {
    // The block ends the mutable borrow before collect_sheets reads the document.
    auto doc = f.doc->borrow_mut();
    // The text is stored under an id, and adopted lists the ids that apply. The text is then keyed
    // just like a style element's.
    doc->constructed_sheets[1] = "q{}";
    doc->adopted.push_back(1);
  }
  render::collect_sheets(f.rs());
  ASSERT_EQ(f.rs().sheet_signatures->size(), 2u);
  EXPECT_EQ((*f.rs().sheet_signatures)[1], render::inline_sheet_key("q{}") + "@");
}

}  // namespace

// A style element edited and read again and again keeps one parsed text in
// the cache, not one for every text it had; the loader's entries (which may
// carry imported sheets) stay. The sheet read is the latest text's.
TEST(CollectSheets, EditedTextsLeaveTheCache) {
  render::SheetCache cache;
  const std::string loaded = render::inline_sheet_key("q{}");
  // No element uses this text, so the entry can survive only because collecting leaves alone
  // entries it did not make itself.
  cache[loaded] = {std::make_shared<const css::Stylesheet>()};
  auto f = make("<style>p{}</style>", std::move(cache));
  std::string text = "p{}";
  for (int i = 0; i < 20; ++i) {
    text += "\n.c" + std::to_string(i) + "{color:red}";
    {
      auto doc = f.rs().document->borrow_mut();
      for (dom::NodeId id = 0; id < doc->nodes.size(); ++id) {
        if (dom::TextData* t = doc->node(id).data.text()) t->text = text;
      }
    }
    f.rs().style_dirty = true;
    render::collect_sheets(f.rs());
    ASSERT_EQ(f.rs().style_set.author_sheets.size(), 1u);
    // The leading p{} is empty and adds no rule: on the first pass the text is p{} plus .c0, and
    // one rule is expected.
    EXPECT_EQ(f.rs().style_set.author_sheets[0]->rules.size(), size_t(i) + 1);
  }
  // The loaded entry and the latest text remain; the nineteen texts before it have been dropped.
  EXPECT_EQ(f.rs().sheet_cache.size(), 2u);
  EXPECT_TRUE(f.rs().sheet_cache.contains(loaded));
  EXPECT_TRUE(f.rs().sheet_cache.contains(render::inline_sheet_key(text)));
}

// Sheets edited in place, at the same length too, their texts swapped
// between style elements and a constructed sheet's text changed, read
// after each step: every sheet is keyed and parsed as its text now is.
TEST(CollectSheets, EditedTextsReadAsTheyAreNow) {
  auto f = make("<style>.a{color:red}</style><style>.b{color:red}</style>");
  std::vector<dom::NodeId> texts;
  {
    auto doc = f.doc->borrow_mut();
    for (dom::NodeId id = 0; id < doc->nodes.size(); ++id) {
      if (doc->node(id).data.text()) texts.push_back(id);
    }
    doc->constructed_sheets[1] = ".k{color:red}";
    doc->adopted.push_back(1);
  }
  ASSERT_EQ(texts.size(), 2u);
  std::vector<std::string> now = {".a{color:red}", ".b{color:red}", ".k{color:red}"};
  uint32_t seed = 5;
  // A fixed seed makes runs repeatable. The multiplication wraps at 32 bits, and the shift drops
  // the low bits, which repeat with short periods in such a generator.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int step = 0; step < 200; ++step) {
    std::string& t = now[next() % 3];
    switch (next() % 4) {
      case 0: t += "\n.r" + std::to_string(next() % 50) + "{color:rgb(" + std::to_string(next() % 10) + ",0,0)}"; break;
      case 1:
        // The same length: one digit changed.
        for (char& c : t) {
          // Stopping at '8' keeps the increment a single digit, so the length cannot change. A
          // text without digits, or an unlucky draw, is left as it was.
          if (c >= '0' && c <= '8' && next() % 3 == 0) {
            ++c;
            break;
          }
        }
        break;
      case 2: std::swap(now[0], now[1]); break;
      default:
        // Cuts one appended rule, from its newline through its closing brace, searching from the
        // middle. With two 22-character rules after the 13-character first one, the search starts
        // at 28, finds the newline at 35 and leaves 35 characters. The first rule has no newline
        // before it and so always stays.
        if (size_t cut = t.find('\n', t.size() / 2); cut != std::string::npos) t.erase(cut, t.find('}', cut) - cut + 1);
        break;
    }
    {
      auto doc = f.doc->borrow_mut();
      for (size_t k = 0; k < 2; ++k) doc->node(texts[k]).data.text()->text = now[k];
      doc->constructed_sheets[1] = now[2];
    }
    f.rs().style_dirty = true;
    render::collect_sheets(f.rs());
    const auto& signatures = *f.rs().sheet_signatures;
    ASSERT_EQ(signatures.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      ASSERT_EQ(signatures[k], render::inline_sheet_key(now[k]) + "@") << step << " " << now[k];
      // A full parse of the current text is the reference, so a stale or wrongly reused parse
      // shows up as a different rule count.
      const css::Stylesheet whole = css::parse_stylesheet(now[k], render::url_resolver(f.rs().base_url));
      ASSERT_EQ(f.rs().style_set.author_sheets[k]->rules.size(), whole.rules.size()) << step << " " << now[k];
    }
  }
}

namespace {

// Rules put in and taken out at seeded places of a style element and an
// adopted sheet, each step styled by the same render state (whose index is
// edited in place) and by a fresh one: every element's color and margins
// are the fresh one's.
TEST(CollectSheets, EditedSheetsStyleAsFreshOnes) {
  NEED_FONTS();
  const std::string body =
      "<div id=a class='c0 c1'><span id=b class=c2>x</span><p id=c class=c3>y</p></div>"
      "<div id=d class=c4><span id=e class='c1 c5'>z</span></div>";
  auto f = make("<style></style>" + body);
  dom::NodeId text;
  {
    auto doc = f.doc->borrow_mut();
    const dom::NodeId style = *doc->first_element_named("style");
    // An empty style element has no text child, so one is added here for the steps below to
    // rewrite.
    text = doc->create_text("");
    doc->append_child(style, text);
    doc->constructed_sheets[1] = "";
    doc->adopted.push_back(1);
  }
  // Index 0 holds the style element's rules and index 1 the adopted sheet's, in source order.
  std::vector<std::vector<std::string>> sheets(2);
  uint32_t seed = 3;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  size_t edited = 0;
  uint64_t edition = 0;
  for (int step = 0; step < 120; ++step) {
    std::vector<std::string>& rules = sheets[next() % 2];
    if (!rules.empty() && next() % 3 == 0) {
      rules.erase(rules.begin() + next() % rules.size());
    } else {
      // The class number is appended to these, so "#a .c" with 2 becomes "#a .c2". Numbers 0 to 5
      // cover the classes in the body, and the differing specificities make the cascade matter.
      const std::string selectors[] = {".c", "div .c", "span.c", "#a .c", "p.c"};
      std::string rule = selectors[next() % 5] + std::to_string(next() % 6) + " { color: rgb(" +
                         std::to_string(next() % 256) + ", 0, 0); margin-left: " + std::to_string(next() % 9) + "px" +
                         (next() % 8 == 0 ? " !important" : "") + " }";
      if (next() % 6 == 0) rule = "@media (min-width: " + std::to_string(next() % 1600) + "px) { " + rule + " }";
      // The extra 1 allows insertion at the end and avoids a remainder by zero when the list is
      // empty. The position matters because source order settles ties between equally specific
      // rules.
      rules.insert(rules.begin() + next() % (rules.size() + 1), rule);
    }
    std::string texts[2];
    for (size_t k = 0; k < 2; ++k) {
      for (const std::string& r : sheets[k]) texts[k] += r + "\n";
    }
    {
      auto doc = f.doc->borrow_mut();
      doc->node(text).data.text()->text = texts[0];
      doc->constructed_sheets[1] = texts[1];
    }
    f.rs().style_dirty = true;
    ASSERT_TRUE(f.update());
    // The adopted text becomes a second style element here. The cascade is the same, because
    // adopted sheets follow the document's elements.
    auto fresh = make("<style>" + texts[0] + "</style><style>" + texts[1] + "</style>" + body);
    ASSERT_TRUE(fresh.update());
    const auto& index = f.rs().style_set.document_index;
    // Counts the steps on which the edition moved since the step before.
    edited += index->edition != edition;
    edition = index->edition;
    for (const char* id : {"a", "b", "c", "d", "e"}) {
      // Styles are indexed by node id, and the two documents may number their nodes differently,
      // so each looks up its own.
      const css::ComputedStyle& got = *f.rs().styles->styles[f.id(id)];
      const css::ComputedStyle& want = *fresh.rs().styles->styles[fresh.id(id)];
      ASSERT_TRUE(got.color == want.color && got.margin == want.margin) << "#" << id << " in\n"
                                                                         << texts[0] << "--\n" << texts[1];
    }
  }
  // Most steps edited the index in place.
  EXPECT_GT(edited, 60u);
}

}  // namespace
