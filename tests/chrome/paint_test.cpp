// Whole-frame screenshots painted into the browser's surface: probes of
// pixels at the rectangles the chrome layout gives, at scale 1 and 2, in the
// light and dark palettes.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "browser/chrome/frame.h"
#include "browser/chrome/paint.h"
#include "adblock/shields.h"
#include "browser/groups.h"
#include "browser/tabsearch.h"
#include "page/outcome.h"
#include "page/page.h"
#include "support.h"

namespace {

using browser::Browser;
using chrometest::px;
using chrometest::set_dark;

// A page of `body` committed at an address of its own, as a tab shows it.
std::shared_ptr<page::Page> page_at_example(const std::string& body) {
  auto shields = shields::load(std::nullopt);
  auto outcome = page::LoadOutcome::from_html(*net::Url::parse("http://example.test/"), body, {});
  return std::make_shared<page::Page>(
      page::Page::commit_document(std::move(outcome), *shields, std::nullopt, std::nullopt));
}

std::unique_ptr<Browser> screen(float scale, size_t tabs, bool side_panel) {
  auto cx = text::TextContext::create();
  if (!cx) return nullptr;
  auto b = chrometest::make_browser(static_cast<size_t>(1360 * scale), static_cast<size_t>(860 * scale), scale, tabs);
  b->text = std::shared_ptr<text::TextContext>(std::move(*cx));
  b->ui_face = b->text->ui_face(0, false);
  b->ui_bold_face = b->text->ui_face(0, true);
  b->side_panel_open = side_panel;
  return b;
}

#define SCREEN_OR_SKIP(b, scale, tabs, panel)                  \
  auto b = screen(scale, tabs, panel);                         \
  if (!b) {                                                    \
    if (std::getenv("CI")) FAIL() << "no installed fonts";     \
    GTEST_SKIP() << "no installed fonts";                      \
  }

uint32_t rgb(uint32_t c) { return c & 0xffffff; }

uint32_t at(const Browser& b, float x, float y) { return px(b.surface, static_cast<int>(x), static_cast<int>(y)); }

// How many pixels of the rectangle have exactly this colour.
size_t count(const Browser& b, const chrome::Rect& r, uint32_t colour) {
  size_t n = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) n += at(b, x, y) == rgb(colour);
  return n;
}

// How many pixels of the rectangle are within `tol` of the colour in every channel.
size_t near(const Browser& b, const chrome::Rect& r, uint32_t colour, int tol = 24) {
  size_t n = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) {
      uint32_t p = at(b, x, y);
      bool ok = true;
      for (int sh : {0, 8, 16}) ok &= std::abs(int((p >> sh) & 0xff) - int((colour >> sh) & 0xff)) <= tol;
      n += ok;
    }
  return n;
}

chrome::Rect rect_of(const Browser::Rect& r) { return {r.x, r.y, r.width, r.height}; }

class ChromePaint : public ::testing::TestWithParam<std::tuple<float, bool>> {
 protected:
  void SetUp() override { set_dark(std::get<1>(GetParam())); }
  void TearDown() override { set_dark(false); }
  float scale() const { return std::get<0>(GetParam()); }
};

TEST_P(ChromePaint, OneTabFrame) {
  SCREEN_OR_SKIP(b, scale(), 1, false);
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  chrome::paint(*b);
  Browser::Rect page = b->page_viewports()[0].rect;
  // The page area holds the empty page colour; its corner is masked round.
  uint32_t empty = std::get<1>(GetParam()) ? 0x141416 : 0xffffff;
  EXPECT_EQ(at(*b, page.x + page.width / 2, page.y + page.height / 2), empty);
  EXPECT_EQ(at(*b, page.x, page.y), rgb(p.window_bg));
  EXPECT_EQ(at(*b, page.x + page.width / 2, page.y), rgb(p.frame_ring));
  EXPECT_EQ(at(*b, page.x + page.width / 2, page.y + 1), empty);
  // Toolbar band and the window's margins.
  EXPECT_EQ(at(*b, 600 * s, 2 * s), rgb(p.window_bg));
  EXPECT_EQ(at(*b, 2 * s, 400 * s), rgb(p.window_bg));
  // The address field: a one-pixel border, the panel colour inside.
  Browser::Rect field = b->control_rect(7);
  EXPECT_EQ(at(*b, field.x + field.width / 2, field.y), rgb(p.border));
  EXPECT_EQ(at(*b, field.x + field.width / 2, field.y + 2), rgb(p.panel));
  // "Search or enter address" in the placeholder colour, inside the field.
  chrome::Rect text{field.x + 34 * s, field.y + 8 * s, 150 * s, 20 * s};
  EXPECT_GT(count(*b, text, p.placeholder), static_cast<size_t>(10 * s * s));
  // Back is disabled: its glyph in the strong border colour.
  Browser::Rect back = b->control_rect(4);
  EXPECT_GT(near(*b, rect_of(back), p.strong_border), static_cast<size_t>(4 * s * s));
  EXPECT_EQ(near(*b, rect_of(back), p.secondary), 0u);
  // Shields off without a content blocker: a ring of the border colour.
  Browser::Rect shields = b->control_rect(8);
  EXPECT_EQ(at(*b, shields.x + shields.width / 2, shields.y), rgb(p.border));
  EXPECT_EQ(at(*b, shields.x + 50 * s, shields.y + 3 * s), rgb(p.window_bg));
  EXPECT_EQ(b->surface.clip, b->surface.bounds());
}

TEST_P(ChromePaint, SidePanelWithPinnedGroupedAndLoadingTabs) {
  SCREEN_OR_SKIP(b, scale(), 9, true);
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  for (size_t i = 0; i < 2; ++i) b->tabs[i].pinned = true;
  b->groups.push_back({"Work", 5, 1, false});
  b->groups.push_back({"", 6, 2, true});
  b->tabs[3].group = 5;
  b->tabs[4].group = 5;
  b->tabs[5].group = 6;
  b->tabs[6].group = 6;
  b->tabs[3].busy = true;
  b->tabs[3].nav_started_at = browser::Clock::now();
  b->tabs[2].discarded_title = "Active page";
  b->active_tab = 2;
  b->hover_code = 24;
  b->hover_index = 5;
  chrome::paint(*b);

  // The panel and its brand tile.
  EXPECT_EQ(at(*b, 100 * s, 45 * s), rgb(p.window_bg));
  EXPECT_EQ(at(*b, 18 * s, 27 * s), rgb(p.inverse));
  // Pinned tiles in the grid.
  Browser::Rect tile = b->tab_rect(1);
  EXPECT_EQ(tile.x, 69.5f * s);
  EXPECT_EQ(at(*b, tile.x + 4 * s, tile.y + tile.height / 2), std::get<1>(GetParam()) ? 0x1e1e23u : 0xeaecf0u);
  // The active row: a raised box in the panel colour with a frame-ring border.
  Browser::Rect active = b->tab_rect(2);
  EXPECT_EQ(at(*b, active.x + 30 * s, active.y + 4 * s), rgb(p.panel));
  EXPECT_EQ(at(*b, active.x + 120 * s, active.y), rgb(p.frame_ring));
  // The hovered group header: blue at 16 % alpha over the panel background.
  auto header = b->group_header_rect(5);
  ASSERT_TRUE(header);
  uint32_t tint = at(*b, header->x + 200 * s, header->y + header->height / 2);
  EXPECT_NE(tint, rgb(p.window_bg));
  EXPECT_GT(tint & 0xff, (tint >> 16) & 0xff);  // bluish
  // Group member rows carry the group's bar at x 10.
  Browser::Rect member = b->tab_rect(4);
  EXPECT_EQ(member.x, 18 * s);
  EXPECT_EQ(at(*b, 11 * s, member.y + member.height / 2), 0x2563ebu);
  // The loading tab's dots circle its icon centre.
  Browser::Rect loading = b->tab_rect(3);
  chrome::Rect around{loading.x + 12 * s, loading.y + loading.height / 2 - 9 * s, 18 * s, 18 * s};
  EXPECT_GT(count(*b, around, 0xff004f32), 0u);
  // A collapsed group keeps its header; its members have no rows.
  EXPECT_TRUE(b->group_header_rect(6));
  EXPECT_EQ(b->tab_rect(5).height, 0);
  // The footer line.
  EXPECT_EQ(at(*b, 100 * s, b->surface.height - 56 * s), rgb(p.border));
  // The page moved right of the panel.
  EXPECT_EQ(b->page_viewports()[0].rect.x, 256 * s);
}

TEST_P(ChromePaint, PrivateActiveTabAndGroupRename) {
  SCREEN_OR_SKIP(b, scale(), 3, true);
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  b->tabs[0].is_private = true;
  b->tabs[0].discarded_title = "Secret";
  b->tabs[1].group = 9;
  b->tabs[2].is_private = true;
  b->groups.push_back({"Trip", 9, 4, false});
  groups::begin_rename(*b, 9);
  b->caret_on = true;
  chrome::paint(*b);
  // The active private row: inverse fill, a white bold title.
  Browser::Rect row = b->tab_rect(0);
  EXPECT_EQ(at(*b, row.x + 36 * s, row.y + 4 * s), rgb(p.inverse));
  EXPECT_GT(near(*b, {row.x + 40 * s, row.y + 10 * s, 60 * s, 18 * s}, 0xffffff, 30), 0u);
  // An inactive private row shows the private glyph where the close button goes.
  Browser::Rect other = b->tab_rect(2);
  EXPECT_GT(near(*b, {other.x + other.width - 26 * s, other.y + 8 * s, 16 * s, 22 * s}, p.muted, 30), 0u);
  // The group being renamed: an edit field with the whole name selected.
  auto header = b->group_header_rect(9);
  ASSERT_TRUE(header);
  uint32_t band = at(*b, header->x + 27 * s, header->y + 8 * s);
  EXPECT_GT((band >> 8) & 0xff, band & 0xff);  // the lime selection band
  EXPECT_EQ(at(*b, header->x + 190 * s, header->y + 6 * s), rgb(p.panel));
}

TEST_P(ChromePaint, AddressBarEditingWithSuggestions) {
  SCREEN_OR_SKIP(b, scale(), 1, false);
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  b->address_bar_editing = true;
  b->address_bar.set_text("exam");
  b->suggestions = {{"Example", "https://example.com/", 3}, {"", "https://example.org/a", 2}, {"exam", "", 1}};
  b->suggestion_selected = 1;
  chrome::paint(*b);
  Browser::Rect field = b->control_rect(7);
  EXPECT_EQ(at(*b, field.x + field.width / 2, field.y - 2 * s), 0xc6fe1eu);  // the accent halo
  EXPECT_EQ(at(*b, field.x + field.width / 2, field.y + 1), rgb(p.focused_field));
  // The dropdown: three rows under the field, the second one lit.
  float top = 50 * s;
  EXPECT_EQ(at(*b, field.x + field.width - 3 * s, top + (3 * 38 + 12) * s / 2), rgb(p.panel));
  EXPECT_EQ(at(*b, field.x + field.width - 8 * s, 56 * s + 38 * s + 19 * s), rgb(p.window_bg));
  EXPECT_EQ(at(*b, field.x + field.width - 8 * s, 56 * s + 19 * s), rgb(p.panel));
  // The bookmark row's star is filled lime.
  EXPECT_GT(near(*b, {field.x + 25 * s, 56 * s + 38 * s + 18 * s, 2 * s, 2 * s}, 0xc6fe1e, 2), 0u);
  // Text and caret after it, clipped to the field.
  chrome::Rect line{field.x + 34 * s, field.y + 8 * s, 60 * s, 20 * s};
  EXPECT_GT(count(*b, line, p.text), 0u);
}

TEST_P(ChromePaint, ToolbarStates) {
  SCREEN_OR_SKIP(b, scale(), 2, false);
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  browser::Tab& tab = b->tabs[0];
  tab.pending_url = net::Url::parse("http://plain.example/page");
  b->address_bar.set_text("http://plain.example/page");
  tab.zoom = 1.25f;
  tab.history = {{*net::Url::parse("http://plain.example/"), std::nullopt, 0},
                 {*net::Url::parse("http://plain.example/page"), std::nullopt, 0}};
  tab.history_index = 1;
  tab.net_log.push_back(pool::NetLogEntry::blocked("http://ads.example/x.js", "script"));
  pool::NetLogEntry failed;
  failed.url = "http://plain.example/missing";
  failed.outcome = pool::NetFailed{"refused"};
  tab.net_log.push_back(failed);
  b->shields = std::make_shared<shields::ShieldsState>();
  b->downloads.entries.push_back({});  // running, size unknown: the arc stays at 0.3 pi
  b->hover_code = 27;
  chrome::paint(*b);

  // Back is enabled now, forward is not.
  EXPECT_GT(near(*b, rect_of(b->control_rect(4)), p.secondary), 0u);
  EXPECT_EQ(near(*b, rect_of(b->control_rect(5)), p.secondary), 0u);
  // "Not secure" on its error-background pill at the start of the field.
  Browser::Rect field = b->control_rect(7);
  EXPECT_EQ(at(*b, field.x + 12 * s, field.y + 18 * s), rgb(p.error_bg));
  // The zoom chip, hovered: the border colour, with its label.
  auto chip = b->zoom_badge_rect();
  ASSERT_TRUE(chip);
  EXPECT_EQ(at(*b, chip->x + chip->width - 6 * s, chip->y + 13 * s), rgb(p.border));
  EXPECT_GT(near(*b, {chip->x + 23 * s, chip->y + 6 * s, 38 * s, 14 * s}, p.secondary, 40), 0u);
  // The problem dot beside the developer-tools button.
  EXPECT_EQ(at(*b, b->surface.width - 91 * s, 17 * s), rgb(p.error));
  // Downloads: the button and its ring, the arc starting at the top.
  float cx = b->surface.width - 136 * s, cy = 26 * s;
  EXPECT_GT(near(*b, {cx + 1 * s, cy - 14 * s, 4 * s, 2 * s}, p.success, 30), 0u);
  EXPECT_EQ(near(*b, {cx - 5 * s, cy - 14 * s, 4 * s, 2 * s}, p.success, 30), 0u);  // left of the top: track only
  // Shields on: the inverse fill and the count of blocked requests.
  Browser::Rect sh = b->control_rect(8);
  EXPECT_EQ(at(*b, sh.x + sh.width - 8 * s, sh.y + sh.height / 2), rgb(p.inverse));
  EXPECT_GT(near(*b, {sh.x + 30 * s, sh.y + 8 * s, 12 * s, 16 * s}, 0xffffff, 40), 0u);
}

// An https page shows the padlock before its address; the error page of an
// https load whose server certificate was refused shows "Not secure" on its
// error-background pill instead, as a plain http page does.
TEST_P(ChromePaint, ARefusedCertificateShowsNotSecure) {
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    SCREEN_OR_SKIP(b, s, 1, false);
    auto shields = shields::load(std::nullopt);
    auto outcome = page::LoadOutcome::from_html(*net::Url::parse("https://expired.example/"), "<p>x", {});
    outcome.certificate_refused = refused;
    b->tabs[0].page = std::make_shared<page::Page>(
        page::Page::commit_document(std::move(outcome), *shields, std::nullopt, std::nullopt));
    b->address_bar.set_text("https://expired.example/");
    chrome::paint(*b);
    Browser::Rect field = b->control_rect(7);
    chrome::Rect marker{field.x + 12 * s, field.y + 10 * s, 14 * s, 16 * s};
    EXPECT_EQ(at(*b, field.x + 12 * s, field.y + 18 * s) == rgb(p.error_bg), refused);
    EXPECT_EQ(near(*b, marker, p.success, 8) > 0, !refused);
  }
}

TEST_P(ChromePaint, AddressCaretAndSelection) {
  SCREEN_OR_SKIP(b, scale(), 1, false);
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  b->address_bar_editing = true;
  b->address_bar.set_text("example");
  b->caret_on = true;
  chrome::Canvas canvas(b->surface, *b->text, b->ui_face, b->ui_bold_face, s);
  chrome::FieldMarks end = chrome::field_marks(canvas, b->address_bar, 13.5f * s);
  EXPECT_FALSE(end.selection);
  EXPECT_FLOAT_EQ(end.caret, canvas.measure("example", 13.5f * s));
  chrome::paint(*b);
  Browser::Rect field = b->control_rect(7);
  float x = field.x + 12 * s + 22 * s;  // after the magnifier marker
  // The caret: right after the last glyph, from 9 below the field's top.
  EXPECT_EQ(at(*b, x + end.caret, field.y + 18 * s), rgb(p.text));
  EXPECT_EQ(at(*b, x + end.caret + 3 * s, field.y + 18 * s), rgb(p.focused_field));

  b->address_bar.anchor = 3;  // a selection from 3 to 7: highlight, no caret
  chrome::FieldMarks sel = chrome::field_marks(canvas, b->address_bar, 13.5f * s);
  ASSERT_TRUE(sel.selection);
  EXPECT_FLOAT_EQ(sel.selection->first, canvas.measure("exa", 13.5f * s));
  chrome::paint(*b);
  uint32_t band = at(*b, x + sel.selection->first + 1, field.y + 9 * s);
  EXPECT_NE(band, rgb(p.focused_field));
  EXPECT_GT((band >> 8) & 0xff, band & 0xff);  // lime over the field
  EXPECT_EQ(near(*b, {x + end.caret, field.y + 12 * s, 2 * s, 12 * s}, p.text, 8), 0u);
}

TEST_P(ChromePaint, FindBar) {
  SCREEN_OR_SKIP(b, scale(), 1, false);
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  b->find_bar_open = true;
  b->find_field_focused = true;
  b->find_field.set_text("zebra");
  b->find_matches = {{10, 20, 40, 16}, {100, 20, 40, 16}};
  b->find_current = 1;
  b->hover_code = 34;
  // No counter speaks for a query no search has run for yet.
  chrome::paint(*b);
  {
    Browser::Rect v = b->page_viewports()[0].rect;
    float bw = std::fmin(400 * s, v.width - 24 * s);
    chrome::Rect strip{v.x + v.width - 14 * s - 200 * s, v.y + 22 * s, 90 * s, 20 * s};
    EXPECT_EQ(near(*b, strip, p.muted), 0u) << bw;
  }
  b->find_last = browser::FindKey{"zebra"};
  chrome::paint(*b);
  Browser::Rect v = b->page_viewports()[0].rect;
  float bw = std::fmin(400 * s, v.width - 24 * s);
  chrome::Rect box{v.x + v.width - bw - 14 * s, v.y + 10 * s, bw, 44 * s};
  EXPECT_EQ(at(*b, box.x + box.w / 2, box.y), rgb(p.text));  // focused: a text-coloured border
  EXPECT_EQ(at(*b, box.x + 30 * s, box.y + 3 * s), rgb(p.panel));
  // Close hovered: its button is filled with the hover colour.
  EXPECT_EQ(at(*b, box.x + box.w - 36 * s + 2 * s, box.y + 10 * s), rgb(p.hover));
  // Match highlights over the page: the current one darker orange.
  uint32_t other = at(*b, v.x + (10 + 20) * s, v.y + 28 * s);
  uint32_t current = at(*b, v.x + (100 + 20) * s, v.y + 28 * s);
  EXPECT_NE(other, current);
  EXPECT_NE(current, at(*b, v.x + 200 * s, v.y + 28 * s));
  // The counter "2/2" lies left of the first button.
  chrome::Rect counter{box.x + box.w - 140 * s, box.y + 12 * s, 30 * s, 20 * s};
  EXPECT_GT(near(*b, counter, p.muted), 0u);

  b->find_matches.clear();
  chrome::paint(*b);
  chrome::Rect wide{box.x + box.w - 190 * s, box.y + 12 * s, 80 * s, 20 * s};
  EXPECT_GT(near(*b, wide, p.error), 0u);  // "No results"
}

INSTANTIATE_TEST_SUITE_P(ScalesAndThemes, ChromePaint,
                         ::testing::Combine(::testing::Values(1.0f, 2.0f), ::testing::Bool()));

TEST(ChromePaintFrame, ManyTabsScrollIsClamped) {
  SCREEN_OR_SKIP(b, 1, 60, true);
  b->tab_list_scroll = 1e9f;
  chrome::paint(*b);
  float content = 132 + 60 * 41 - 3;
  EXPECT_EQ(b->tab_list_scroll, content - (860 - 56));
  b->tab_list_scroll = -5;
  chrome::paint(*b);
  EXPECT_EQ(b->tab_list_scroll, 0);
  // Rows below the list area are not drawn over the footer's gap.
  EXPECT_EQ(count(*b, {8, 860 - 50, 240, 3}, chrome::palette().window_bg), 240u * 3);
}

TEST(ChromePaintFrame, FullScreenPaintsOnlyThePageAndTheHint) {
  SCREEN_OR_SKIP(b, 1, 1, true);
  b->window_fullscreen = true;
  b->fullscreen_hint = true;
  chrome::paint(*b);
  EXPECT_EQ(at(*b, 5, 400), 0xffffffu);  // the page fills the window
  uint32_t pill = at(*b, 680, 24 + 2);  // the hint pill, centred, 90 % over the page
  EXPECT_LT(pill & 0xff, 0x40u);
  EXPECT_EQ(at(*b, 680, 20), 0xffffffu);
  // Element full screen in a tab without a document ends at the next frame.
  b->window_fullscreen = false;
  b->page_fullscreen = browser::PageFullscreen{1, 3};
  chrome::paint(*b);
  EXPECT_FALSE(b->page_fullscreen);
  EXPECT_TRUE(b->needs_redraw);
}

TEST(ChromePaintFrame, ElementFullScreenNeedsAConnectedElement) {
  SCREEN_OR_SKIP(b, 1, 2, false);
  auto page = std::make_shared<page::Page>();
  page->document = render::SharedDocument::make();
  dom::NodeId host, inner;
  {
    auto doc = page->document->borrow_mut();
    dom::NodeId html = doc->create_element("html", {});
    doc->append_child(0, html);
    host = doc->create_element("div", {});
    doc->append_child(html, host);
    dom::NodeId root = std::get<dom::NodeId>(doc->attach_shadow(host, false));
    inner = doc->create_element("video", {});
    doc->append_child(root, inner);
    doc->fullscreen_element = inner;
  }
  net::Url blank = *net::Url::parse("about:blank");
  page->render = base::make_rc<base::Cell<render::RenderState>>(page->document, blank, render::SheetCache{},
                                                                 std::vector<render::SheetHandle>{}, "test");
  page->page_state = base::make_rc<base::Cell<page::PageState>>();
  page->page_state->borrow_mut()->document = page->document;
  b->tabs[0].page = page;
  b->window_fullscreen = true;  // keeps the frame in full-screen mode after the element's ends
  b->page_fullscreen = browser::PageFullscreen{1, inner};
  chrome::paint(*b);
  EXPECT_TRUE(b->page_fullscreen);  // reached through the shadow root's host
  EXPECT_EQ(at(*b, 5, 400), 0u);     // full-screen mode: black around the page

  page->document->borrow_mut()->detach(host);
  chrome::paint(*b);
  EXPECT_FALSE(b->page_fullscreen);

  b->page_fullscreen = browser::PageFullscreen{1, inner};
  page->document->borrow_mut()->append_child(0, host);
  b->active_tab = 1;  // the owning tab went to the background
  chrome::paint(*b);
  EXPECT_FALSE(b->page_fullscreen);
}

TEST(ChromePaintFrame, SplitViewRingsAndDivider) {
  SCREEN_OR_SKIP(b, 1, 2, false);
  b->split = browser::SplitView{1, 2, 0.5f};
  b->hover_code = 17;
  chrome::paint(*b);
  auto v = b->page_viewports();
  ASSERT_EQ(v.size(), 2u);
  const chrome::Palette& p = chrome::palette();
  // The active pane's ring is 2 px of the text colour, the other 1 px (the
  // toolbar band covers their top edges).
  float bottom = v[0].rect.y + v[0].rect.height;
  EXPECT_EQ(at(*b, v[0].rect.x + 100, bottom + 1), rgb(p.text));
  EXPECT_EQ(at(*b, v[1].rect.x + 100, bottom), rgb(p.strong_border));
  EXPECT_NE(at(*b, v[1].rect.x + 100, bottom + 1), rgb(p.strong_border));
  auto d = b->split_divider_rect();
  ASSERT_TRUE(d);
  EXPECT_EQ(at(*b, d->x + d->width / 2, d->y + d->height / 2), rgb(p.text));
}

// A notice that must not be missed stays on the status line whenever nothing
// else is there, also after the pointer cleared the status text.
TEST(ChromePaintFrame, ALastingNoticeStaysOnTheStatusLine) {
  SCREEN_OR_SKIP(b, 1, 1, false);
  chrome::paint(*b);
  raster::Pixels plain = b->surface.pixels;
  b->status_text = "Your profile can't be saved (no folder).";
  chrome::paint(*b);
  raster::Pixels bubble = b->surface.pixels;
  ASSERT_NE(bubble, plain);
  b->status_text.reset();
  b->lasting_notice = "Your profile can't be saved (no folder).";
  b->status_text = "Zoom 110%";
  b->mouse_leave();
  EXPECT_FALSE(b->status_text);
  chrome::paint(*b);
  EXPECT_TRUE(b->surface.pixels == bubble);
}

TEST(ChromePaintFrame, ContextMenuAndStatusBubble) {
  SCREEN_OR_SKIP(b, 1, 1, false);
  b->status_text = "https://example.com/link";
  b->context_menu = browser::ContextMenu{400, 300, 0, {{"Open", "Ctrl+O", {}, true, false, false}}};
  chrome::paint(*b);
  const chrome::Palette& p = chrome::palette();
  EXPECT_EQ(at(*b, 400 + 8, 300 + 20), rgb(p.window_bg));  // the highlighted row
  EXPECT_EQ(at(*b, 400 + 126, 300), rgb(p.border));
  ASSERT_TRUE(b->context_menu);  // put back after painting
  Browser::Rect v = b->page_viewports()[0].rect;
  EXPECT_EQ(at(*b, v.x + 12, v.y + v.height - 23), rgb(p.panel));
}

// A frame asked for because only the pages scrolled keeps the chrome's
// pixels (a pixel of the toolbar spoiled on purpose stays spoiled) and
// equals a full frame, with the chrome drawn over the page (rings, the status
// bubble, the find bar, a context menu) and with two pages side by side; a
// change the chrome shows (a tab's title) paints the frame in full.
TEST(ChromePaintFrame, FramesKeepingTheChromeEqualFullFrames) {
  std::string body = "<body style='margin:0;font:14px sans-serif'>";
  for (int i = 0; i < 80; ++i) body += "<p style='background:#" + std::string(i % 2 ? "fd8" : "9cf") + "'>Line " +
                                       std::to_string(i) + " of a page under the chrome</p>";
  auto page_of = [&] { return page_at_example(body); };
  struct Case {
    const char* name;
    float scale;
    std::function<void(Browser&)> set;
  } cases[] = {
      {"side panel", 1, [](Browser& b) { b.side_panel_open = true; }},
      {"bubble, find bar and menu", 1,
       [](Browser& b) {
         b.status_text = "https://example.com/link";
         b.find_bar_open = true;
         b.context_menu = browser::ContextMenu{400, 300, 0, {{"Open", "Ctrl+O", {}, true, false, false}}};
       }},
      {"split at scale 2", 2, [](Browser& b) { b.split = browser::SplitView{1, 2, 0.5f}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCREEN_OR_SKIP(b, c.scale, 2, false);
    b->tabs[0].page = page_of();
    b->tabs[1].page = page_of();
    c.set(*b);
    chrome::paint(*b);
    const size_t spoiled = size_t(20 * c.scale) * b->surface.width + size_t(700 * c.scale);  // in the toolbar
    for (float y : {40.0f, 130.0f, 90.0f, 600.0f}) {
      b->tabs[0].page->scroll_y = y;
      b->tabs[1].page->scroll_y = y / 2;
      uint32_t was = b->surface.pixels[spoiled];
      b->surface.pixels[spoiled] = was ^ 0x00ff00ffu;
      chrome::paint(*b, true);
      EXPECT_EQ(b->surface.pixels[spoiled], was ^ 0x00ff00ffu) << "scroll " << y;
      b->surface.pixels[spoiled] = was;
      raster::Pixels kept = b->surface.pixels;
      chrome::paint(*b);
      EXPECT_TRUE(kept == b->surface.pixels) << "scroll " << y;
    }
    b->tabs[1].page->title = "Another title";
    uint32_t was = b->surface.pixels[spoiled];
    b->surface.pixels[spoiled] = was ^ 0x00ff00ffu;
    chrome::paint(*b, true);
    EXPECT_EQ(b->surface.pixels[spoiled], was);
  }
}

// A page painted once goes straight into the window, with no second
// window-sized surface; from its second frame on its pixels are kept in a
// layer, and every frame shows the same pixels either way.
TEST(ChromePaintFrame, APagePaintedOnceKeepsNoLayer) {
  SCREEN_OR_SKIP(b, 1, 1, false);
  std::string body = "<body style='font:14px sans-serif'>";
  for (int i = 0; i < 60; ++i) body += "<p>Line " + std::to_string(i) + "</p>";
  auto shields = shields::load(std::nullopt);
  auto outcome = page::LoadOutcome::from_html(*net::Url::parse("http://example.test/"), body, {});
  b->tabs[0].page = std::make_shared<page::Page>(
      page::Page::commit_document(std::move(outcome), *shields, std::nullopt, std::nullopt));
  chrome::paint(*b);
  EXPECT_EQ(chrome::kept_layer_bytes(*b), 0u);
  raster::Pixels first = b->surface.pixels;
  std::fill(b->surface.pixels.begin(), b->surface.pixels.end(), 0xff123456u);
  chrome::paint(*b);
  EXPECT_EQ(chrome::kept_layer_bytes(*b), b->surface.pixels.size() * 4);
  EXPECT_TRUE(first == b->surface.pixels);
  // A scrolled frame through the layer equals a scrolled first frame.
  b->tabs[0].page->scroll_y = 120;
  chrome::paint(*b, true);
  raster::Pixels scrolled = b->surface.pixels;
  b->page_layers.clear();
  chrome::paint(*b);
  EXPECT_EQ(chrome::kept_layer_bytes(*b), 0u);
  EXPECT_TRUE(scrolled == b->surface.pixels);
}

// A viewport's shadow shows wherever the window's background shows around
// the viewport and the pixel wide ring the frame paints around it: below the
// toolbar, beside the side panel or in the margin where it is closed. There
// every pixel is the background with the whole shadow painted over it.
TEST(ChromePaintFrame, AViewportsShadowShowsWhereverTheBackgroundDoes) {
  struct Case {
    float scale;
    bool side_panel;
  } cases[] = {{1, false}, {1, true}, {1.5f, false}, {1.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.side_panel ? ", side panel" : ""));
    SCREEN_OR_SKIP(b, c.scale, 1, c.side_panel);
    chrome::paint(*b);
    const chrome::Palette& p = chrome::palette();
    raster::Surface shadow(b->surface.width, b->surface.height);
    shadow.fill_rect(0, 0, float(shadow.width), float(shadow.height), p.window_bg);
    Browser::Rect v = b->page_viewports()[0].rect;
    chrome::draw_soft_shadow(shadow, c.scale, chrome::to_rect(v));
    int32_t left = int32_t(c.side_panel ? chrome::side_panel_width(c.scale) : 0);
    int32_t top = int32_t(chrome::toolbar_height(c.scale));
    size_t shaded = 0;
    for (int32_t y = top; y < int32_t(b->surface.height); ++y) {
      for (int32_t x = left; x < int32_t(b->surface.width); ++x) {
        bool in_ring = x >= v.x - 1 && x < v.x + v.width + 1 && y >= v.y - 1 && y < v.y + v.height + 1;
        if (in_ring) continue;
        uint32_t want = px(shadow, x, y);
        ASSERT_EQ(px(b->surface, x, y), want) << x << "," << y;
        shaded += want != rgb(p.window_bg);
      }
    }
    EXPECT_GT(shaded, size_t(100 * c.scale));
  }
}

// A frame nobody sees brings the page up to date and makes the chrome's
// decisions (whether reader view is offered), but leaves the page's viewport
// and the chrome as they were (marked pixels there stay): the next frame
// seen, whether asked to keep the chrome or not, shows what a window that
// saw every frame shows, from a layer that kept the page's pixels and
// scrolled them, or painted straight into the window with no layer made
// when no frame has kept pixels, even one that found the page unchanged.
TEST(ChromePaintFrame, UnseenFramesLeaveThePageToTheNextFrame) {
  std::string body = "<body style='margin:0;font:14px sans-serif'>";
  for (int i = 0; i < 80; ++i) body += "<p style='background:#" + std::string(i % 2 ? "fd8" : "9cf") + "'>Line " +
                                       std::to_string(i) + "</p>";
  struct Step {
    float scroll;
    bool unseen;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool layer;  // whether a layer keeps the page's pixels at the end
  } cases[] = {
      {"unseen from the first frame", {{0, true}, {90, true}, {90, false}}, false},
      {"unseen after kept frames", {{0, false}, {0, false}, {40, false}, {130, true}, {70, true}, {70, false}}, true},
      {"seen, unseen, scrolled", {{0, false}, {0, true}, {200, false}}, false},
  };
  const size_t in_page = size_t(300) * 1360 + 500, in_toolbar = size_t(20) * 1360 + 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCREEN_OR_SKIP(b, 1, 1, false);
    SCREEN_OR_SKIP(seen, 1, 1, false);
    b->tabs[0].page = page_at_example(body);
    seen->tabs[0].page = page_at_example(body);
    bool first = true;
    for (const Step& step : c.steps) {
      for (Browser* w : {b.get(), seen.get()}) w->tabs[0].page->scroll_y = step.scroll;
      b->surface.pixels[in_page] = 0xff123456u;
      b->surface.pixels[in_toolbar] = 0xff654321u;
      b->frame_unseen = step.unseen;
      chrome::paint(*b, !first);
      b->frame_unseen = false;
      chrome::paint(*seen, !first);
      first = false;
      if (step.unseen) {
        EXPECT_EQ(b->surface.pixels[in_page], 0xff123456u) << "an unseen frame painted the page";
        EXPECT_EQ(b->surface.pixels[in_toolbar], 0xff654321u) << "an unseen frame painted the chrome";
        EXPECT_TRUE(b->tabs[0].page->render->borrow()->box_tree) << "an unseen frame left the page unlaid";
        EXPECT_NE(b->tabs[0].reader_state, 2) << "an unseen frame left reader view undecided";
      }
    }
    EXPECT_TRUE(seen->surface.pixels == b->surface.pixels);
    EXPECT_NE(b->surface.pixels[in_page], 0xff123456u);
    EXPECT_EQ(chrome::kept_layer_bytes(*b) != 0, c.layer);
  }
}

}  // namespace

namespace {

// What a frame painted afresh shows: no kept page pixels, no record of the
// last frame's chrome, and a surface whose old pixels are all garbage.
raster::Pixels fresh_frame(Browser& b) {
  b.page_layers.clear();
  b.chrome_shown.reset();
  std::fill(b.surface.pixels.begin(), b.surface.pixels.end(), 0x00c0ffeeu);
  chrome::paint(b);
  return b.surface.pixels;
}

}  // namespace

// A frame painted after a change of state, over the pixels and the layers
// the frames before it left, shows what a frame painted afresh shows: the
// window's background is not painted under a viewport its page covers, and
// nothing left from before shows through.
TEST(ChromePaintFrame, AFrameAfterAChangeEqualsAFreshFrame) {
  std::string body = "<body style='margin:8px;font:14px sans-serif;background:#fde'>";
  for (int i = 0; i < 60; ++i) body += "<p>Line " + std::to_string(i) + " <a href='#x'>link</a></p>";
  auto page_of = [&] { return page_at_example(body); };
  struct Case {
    const char* name;
    std::function<void(Browser&)> change;
    bool pages_only;  // what the change asks for: a frame of the pages alone
  } cases[] = {
      {"nothing", [](Browser&) {}, false},
      {"scrolled", [](Browser& b) { b.tabs[0].page->scroll_y = 90; }, true},
      {"toolbar hover", [](Browser& b) { b.hover_code = 5; }, false},
      {"caret blink", [](Browser& b) { b.caret_on = !b.caret_on; }, false},
      {"another tab, without a page", [](Browser& b) { b.active_tab = 1; }, false},
      {"side panel", [](Browser& b) { b.side_panel_open = true; }, false},
      {"split view", [](Browser& b) { b.split = browser::SplitView{1, 2, 0.5f}; }, false},
      {"title", [](Browser& b) { b.tabs[0].page->title = "Another title"; }, true},
      // What a page's own work may change in the chrome: a frame asked for
      // the pages alone still shows it.
      {"a blocked request",
       [](Browser& b) { b.tabs[0].net_log.push_back(pool::NetLogEntry::blocked("http://ads.test/a.js", "script")); },
       true},
      {"history to go forward to",
       [](Browser& b) {
         for (const char* url : {"http://example.test/", "http://example.test/b"})
           b.tabs[0].history.push_back({*net::Url::parse(url), std::nullopt, 0});
       },
       true},
      {"the address", [](Browser& b) { b.address_bar.set_text("http://example.test/#part"); }, true},
      {"reader view offered", [](Browser& b) { b.tabs[0].reader_state = 1; }, true},
      {"resized", [](Browser& b) { b.surface = raster::Surface(1100, 700); }, false},
      {"full screen", [](Browser& b) { b.window_fullscreen = true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCREEN_OR_SKIP(b, 1, 3, false);
    b->tabs[0].page = page_of();
    b->tabs[2].page = page_of();
    chrome::paint(*b);
    chrome::paint(*b);  // the page's pixels now come through its kept layer
    c.change(*b);
    chrome::paint(*b, c.pages_only);
    raster::Pixels shown = b->surface.pixels;
    EXPECT_TRUE(shown == fresh_frame(*b));
  }
}

// A page that changes between any two paints, as one still loading does,
// is painted straight into the window each time and keeps no layer; the
// first paint that finds it as the paint before left it starts keeping its
// pixels, and the layer then stays. Every frame shows what a fresh one does.
TEST(ChromePaintFrame, APageChangedAtEveryPaintKeepsNoLayer) {
  std::string body = "<body style='font:14px sans-serif'>";
  for (int i = 0; i < 60; ++i) body += "<p>Line " + std::to_string(i) + " <a href='#x'>link</a></p>";
  SCREEN_OR_SKIP(b, 1, 1, false);
  b->tabs[0].page = page_at_example(body);
  const size_t window_bytes = b->surface.pixels.size() * 4;
  for (int i = 0; i < 3; ++i) {
    b->caret_on = !b->caret_on;  // read by the page's paint
    chrome::paint(*b);
    EXPECT_EQ(chrome::kept_layer_bytes(*b), 0u) << "paint " << i;
  }
  raster::Pixels straight = b->surface.pixels;
  chrome::paint(*b);
  EXPECT_EQ(chrome::kept_layer_bytes(*b), window_bytes);
  EXPECT_TRUE(straight == b->surface.pixels);
  b->caret_on = !b->caret_on;
  chrome::paint(*b);
  EXPECT_EQ(chrome::kept_layer_bytes(*b), window_bytes);
  raster::Pixels layered = b->surface.pixels;
  EXPECT_TRUE(layered == fresh_frame(*b));
}
