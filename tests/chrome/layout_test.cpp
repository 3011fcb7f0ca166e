// The chrome layout, tab groups and the side-panel rows, and tab search.
#include <cmath>

#include <gtest/gtest.h>

#include "browser/groups.h"
#include "browser/tabsearch.h"
#include "page/page.h"
#include "support.h"

namespace {

using browser::Browser;
using R = browser::Browser::Rect;
using chrometest::make_browser;
using Row = groups::SidePanelRow;

// `members` are indices into `tabs`, not tab ids. The tabs stay where they are, so a group can be
// built with other tabs between its members, which the normalising tests need.
void group(Browser& b, std::initializer_list<size_t> members, uint64_t id, bool collapsed = false) {
  b.groups.push_back({"g" + std::to_string(id), id, 1, collapsed});
  for (size_t i : members) b.tabs[i].group = id;
}

// The tab ids in list order, which show a reordering that indices would hide. The expected lists
// below count ids from 1, so the tab at index 2 has id 3.
std::vector<uint64_t> ids(const Browser& b) {
  std::vector<uint64_t> out;
  for (const auto& t : b.tabs) out.push_back(t.id);
  return out;
}

TEST(ChromeLayout, ToolbarAtScaleOne) {
  auto b = make_browser(1360, 860, 1, 1);
  // The field ends at 158 + 1074 = 1232, which leaves 128 px on the right for the buttons; the
  // first of them here starts 12 px further on, at 1244.
  EXPECT_EQ(b->control_rect(7), (R{158, 8, 1074, 36}));
  EXPECT_EQ(b->control_rect(9), (R{10, 10, 32, 32}));
  EXPECT_EQ(b->control_rect(6), (R{116, 10, 32, 32}));
  EXPECT_EQ(b->control_rect(13), (R{1244, 10, 32, 32}));
  EXPECT_EQ(b->control_rect(8), (R{1282, 10, 66, 32}));
  EXPECT_EQ(b->control_rect(12), (R{12, 814, 91, 34}));
  // A code without a rectangle here, known or not, gives an empty one rather than an error.
  EXPECT_EQ(b->control_rect(1), (R{}));
  EXPECT_EQ(b->control_rect(99), (R{}));
  ASSERT_EQ(b->page_viewports().size(), 1u);
  // The page has an 8 px margin at the left, right and bottom and starts at y 52: 1360 - 16 = 1344
  // wide and 860 - 52 - 8 = 800 high.
  EXPECT_EQ(b->page_viewports()[0].rect, (R{8, 52, 1344, 800}));
  // No bookmarkable page, no reader: the end button is the star's place.
  EXPECT_EQ(b->address_bar_button_x(), 158 + 1074 - 36);
}

TEST(ChromeLayout, SidePanelDownloadsAndScaleTwo) {
  auto b = make_browser(2720, 1720, 2, 1);
  b->side_panel_open = true;
  EXPECT_EQ(b->control_rect(4), (R{512 + 96, 20, 64, 64}));
  // All terms are doubled: the 256 px panel becomes 512, the field's left offset of 158 becomes
  // 316 and the 128 px kept for the right-hand buttons becomes 256.
  EXPECT_EQ(b->control_rect(7), (R{512 + 316, 16, 2720 - 512 - 316 - 256, 72}));
  EXPECT_EQ(b->page_viewports()[0].rect, (R{512, 104, 2720 - 512 - 16, 1720 - 104 - 16}));
  float before = b->control_rect(7).width;
  // A blank entry is enough, as the button depends on the list having an entry. It takes 36 units,
  // 72 px at this scale, from the field.
  b->downloads.entries.push_back({});
  EXPECT_EQ(b->control_rect(7).width, before - 72);
  EXPECT_EQ(b->control_rect(22), (R{2720 - 304, 20, 64, 64}));
  // The right-hand buttons ignore the side panel; the reserve leaves 12 px.
  EXPECT_EQ(b->control_rect(22).x - (b->control_rect(7).x + b->control_rect(7).width), 24);
}

// A download listed from an earlier run (the profile's downloads.tsv) shows
// the button as one started now does: the address field makes room, the
// star moves left of the button and a press on the button opens the list.
TEST(ChromeLayout, DownloadsFromAnEarlierRunShowTheirButton) {
  auto b = make_browser(1360, 860, 1, 1);
  // The star needs a page that can be bookmarked, so the tab gets one with an http address;
  // without it there would be no star to compare with the button.
  b->tabs[0].page = std::make_shared<page::Page>();
  b->tabs[0].page->url = *net::Url::parse("http://plain.example/page");
  ASSERT_TRUE(b->can_bookmark());
  b->downloads.read_text("1700000000\tdone\t3\t/tmp/a.txt\thttp://plain.example/a.txt\n");
  ASSERT_EQ(b->downloads.entries.size(), 1u);
  EXPECT_EQ(b->control_rect(7).width, 1074 - 36);
  R button = b->control_rect(22), star = b->control_rect(18);
  // The shortened field ends at 158 + 1038 = 1196, again 12 px before the button.
  EXPECT_EQ(button, (R{1208, 10, 32, 32}));
  EXPECT_LE(star.x + star.width, button.x);
  // The hit test must agree with the layout: a point in the middle of each rectangle has to give
  // back the code that rectangle was asked for with.
  EXPECT_EQ(b->hit_test(button.x + 16, button.y + 16).code, 22u);
  EXPECT_EQ(b->hit_test(star.x + 16, star.y + 15).code, 18u);
}

TEST(ChromeLayout, NarrowWindowKeepsMinimums) {
  auto b = make_browser(120, 40, 1, 1);
  b->side_panel_open = true;
  // Without the minimum the width would be negative: 120 - 256 - 158 - 128. The page's sides would
  // be too, 120 - 256 - 8 and 40 - 52 - 8, and are held at 1.
  EXPECT_EQ(b->control_rect(7).width, 40);
  R page = b->page_viewports()[0].rect;
  EXPECT_EQ(page.width, 1);
  EXPECT_EQ(page.height, 1);
}

TEST(ChromeLayout, ZoomBadge) {
  auto b = make_browser(1360, 860, 1, 1);
  EXPECT_FALSE(b->zoom_badge_rect());
  // A zoom this close to 1 counts as unzoomed, so a small rounding error doesn't bring up the
  // badge.
  b->tabs[0].zoom = 1.0005f;
  EXPECT_FALSE(b->zoom_badge_rect());
  b->tabs[0].zoom = 1.25f;
  auto z = b->zoom_badge_rect();
  ASSERT_TRUE(z);
  // The badge is 64 wide and ends 4 px before the address bar's end button, hence 68. Its middle,
  // 13 + 13 = 26, is also that of the toolbar buttons.
  EXPECT_EQ(*z, (R{b->address_bar_button_x() - 68, 13, 64, 26}));
}

TEST(ChromeLayout, DeveloperPanelAndFullScreen) {
  auto b = make_browser(1360, 400, 1, 1);
  b->dev_panel_open = true;
  // The panel takes its height and an 8 px gap from the page: 800 shrinks to 340 in this 400 px
  // window, and 340 - 280 - 8 = 52.
  EXPECT_EQ(b->page_viewports()[0].rect.height, 52);
  EXPECT_EQ(b->dev_panel_rect(), (R{8, 400 - 280 - 8, 1344, 280}));
  b->dev_panel_height = 1000;
  EXPECT_EQ(b->dev_panel_rect().height, 280);  // 70 % of 400
  // The developer panel is still open here, yet full screen gives the page the whole window
  // without margins.
  b->window_fullscreen = true;
  EXPECT_EQ(b->page_viewports()[0].rect, (R{0, 0, 1360, 400}));
  EXPECT_EQ(b->tab_viewport(0), (R{0, 0, 1360, 400}));
}

TEST(ChromeLayout, SplitView) {
  auto b = make_browser(1016, 860, 1, 3);  // page width 1000
  // The split names its tabs by id, while viewports report indices: ids 1 and 3 come back as tabs
  // 0 and 2. The 8 px divider leaves 1000 - 8 = 992, so each half is 496.
  b->split = browser::SplitView{1, 3, 0.5f};
  auto v = b->page_viewports();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].tab, 0u);
  EXPECT_EQ(v[0].rect, (R{8, 52, 496, 800}));
  EXPECT_EQ(v[1].tab, 2u);
  EXPECT_EQ(v[1].rect, (R{512, 52, 496, 800}));
  EXPECT_EQ(b->split_divider_rect(), (R{504, 52, 8, 800}));
  // The answer is a tab index, not a pane number. x 508 falls on the divider, which spans 504 to
  // 512 and belongs to neither pane.
  EXPECT_EQ(b->viewport_at(600, 100), 2u);
  EXPECT_EQ(b->viewport_at(508, 100), std::nullopt);
  EXPECT_EQ(b->tab_viewport(1), (R{8, 52, 1000, 800}));  // not shown: the default rectangle
  b->active_tab = 1;  // the split does not hold the active tab: one viewport, split kept
  EXPECT_EQ(b->page_viewports().size(), 1u);
  EXPECT_TRUE(b->split);
  b->active_tab = 0;
  b->split->right = 1;  // both ids name one tab
  EXPECT_EQ(b->page_viewports().size(), 1u);
  EXPECT_FALSE(b->split_divider_rect());
}

TEST(ChromeLayout, ActivePageCssHeight) {
  auto b = make_browser(1360, 860, 2, 1);
  b->tabs[0].zoom = 2;
  auto [h, z] = b->active_page_css_height();
  // The second value is window scale times tab zoom, 2 x 2. Dividing the viewport's 740 px by it
  // gives 185 CSS pixels.
  EXPECT_EQ(z, 4);
  EXPECT_EQ(h, (860 - 104 - 16) / 4.0f);
  EXPECT_FALSE(b->active_page_scrollable());  // no page
}

TEST(ChromeGroups, RowsPinnedGridAndHeaders) {
  auto b = make_browser(1360, 860, 1, 9);
  for (size_t i = 0; i < 5; ++i) b->tabs[i].pinned = true;
  group(*b, {6, 7}, 40);
  auto rows = groups::side_panel_rows(*b);
  // Pinned tabs get no row, so five remain: tab 5, the header, and tabs 6, 7 and 8. A tab row's
  // payload is its index, a header's is the group id.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].y, 236);  // 132 + 8 + 2 x 48
  EXPECT_EQ(rows[0].kind, Row::Kind::Tab);
  EXPECT_EQ(rows[1].kind, Row::Kind::Header);
  EXPECT_EQ(rows[1].payload, 40u);
  // A tab row takes 38 px and a 3 px gap, a header 30 and the same gap; these are the steps of 41
  // and 33 used here.
  EXPECT_EQ(rows[1].y, 236 + 41);
  EXPECT_EQ(rows[1].height, 30);
  EXPECT_EQ(rows[2].y, 236 + 41 + 33);
  EXPECT_EQ(rows[4].payload, 8u);

  // Tab rectangles: the grid, an indented group member, a plain row.
  EXPECT_EQ(b->tab_rect(4), (R{8, 180, 55.5f, 42}));
  EXPECT_EQ(b->tab_rect(3), (R{3 * 61.5f + 8, 132, 55.5f, 42}));
  // A member is indented by 10 px and is 10 px narrower, so its right edge stays at 248 like that
  // of a plain row.
  EXPECT_EQ(b->tab_rect(6), (R{18, 310, 230, 38}));
  b->tab_list_scroll = 100;
  EXPECT_EQ(b->tab_rect(5), (R{8, 136, 240, 38}));
  EXPECT_EQ(b->group_header_rect(40), (R{8, 177, 240, 30}));
  EXPECT_FALSE(b->group_header_rect(41));

  b->groups[0].collapsed = true;
  rows = groups::side_panel_rows(*b);
  ASSERT_EQ(rows.size(), 3u);  // the header stays, its members go
  // A tab without a row still gets a rectangle, with no height and far above the window, so
  // callers must not take an answer as proof that the tab is visible.
  EXPECT_EQ(b->tab_rect(6).height, 0);
  EXPECT_EQ(b->tab_rect(6).y, -1000000);
}

TEST(ChromeGroups, PinnedRunEndsAtTheFirstUnpinnedTab) {
  auto b = make_browser(1360, 860, 1, 3);
  b->tabs[0].pinned = true;
  b->tabs[2].pinned = true;
  // Only the unbroken run at the front goes into the grid. Tab 2 is pinned but follows an unpinned
  // tab, so it gets an ordinary row and the grid stays one line high.
  EXPECT_EQ(groups::leading_pinned(b->tabs), 1u);
  auto rows = groups::side_panel_rows(*b);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].y, 132 + 8 + 48);
}

TEST(ChromeGroups, InterruptedGroupGetsTwoHeadersUntilNormalised) {
  auto b = make_browser(1360, 860, 1, 6);
  group(*b, {2, 5}, 7);
  b->active_tab = 3;
  // Six tabs and a header for each separate stretch of the group make 8 rows. Normalising moves id
  // 6 up behind id 3, which leaves one header and 7 rows.
  EXPECT_EQ(groups::side_panel_rows(*b).size(), 8u);
  groups::normalize(*b);
  EXPECT_EQ(ids(*b), (std::vector<uint64_t>{1, 2, 3, 6, 4, 5}));
  EXPECT_EQ(b->active_tab, 4u);  // identity kept, not index
  EXPECT_EQ(groups::side_panel_rows(*b).size(), 7u);
  EXPECT_TRUE(b->needs_redraw);
}

TEST(ChromeGroups, NormalizeDropsPinnedMembersAndEmptyGroups) {
  auto b = make_browser(1360, 860, 1, 3);
  group(*b, {1}, 5);
  group(*b, {2}, 6);
  b->tabs[1].pinned = true;
  b->group_rename = browser::GroupRename{5, {}};
  // Pinning wins over membership: tab 1 leaves group 5, which is then empty and removed, and the
  // rename that referred to it ends as well.
  groups::normalize(*b);
  ASSERT_EQ(b->groups.size(), 1u);
  EXPECT_EQ(b->groups[0].id, 6u);
  EXPECT_FALSE(b->tabs[1].group);
  EXPECT_FALSE(b->group_rename);
  b->active_tab = 99;  // out of range: left alone
  groups::normalize(*b);
  EXPECT_EQ(b->active_tab, 99u);
}

TEST(ChromeGroups, CollapseMovesTheActiveTabOut) {
  auto b = make_browser(1360, 860, 1, 4);
  group(*b, {0, 1}, 3);
  b->active_tab = 1;
  b->needs_redraw = false;
  groups::toggle_collapsed(*b, 3);
  EXPECT_TRUE(b->groups[0].collapsed);
  // The active tab may not vanish with its group, so the next tab outside it takes over.
  EXPECT_EQ(b->active_tab, 2u);
  groups::toggle_collapsed(*b, 3);
  EXPECT_FALSE(b->groups[0].collapsed);
  b->needs_redraw = false;
  // An unknown group id changes nothing and asks for no redraw.
  groups::toggle_collapsed(*b, 77);
  EXPECT_FALSE(b->needs_redraw);

  // With every tab in the group there is no tab outside to switch to, so the active one stays.
  auto all = make_browser(1360, 860, 1, 2);
  group(*all, {0, 1}, 9);
  all->active_tab = 1;
  groups::toggle_collapsed(*all, 9);
  EXPECT_EQ(all->active_tab, 1u);
}

TEST(ChromeGroups, RenameSelectsTheWholeName) {
  auto b = make_browser(1360, 860, 1, 1);
  group(*b, {0}, 4);
  b->groups[0].name = "Reise";
  b->address_bar_editing = true;
  groups::begin_rename(*b, 4);
  ASSERT_TRUE(b->group_rename);
  EXPECT_EQ(b->group_rename->group, 4u);
  EXPECT_EQ(b->group_rename->field.text, "Reise");
  // Cursor at the end and anchor at 0 select all five letters, so typing replaces the name.
  // Starting a rename also ends editing in the address bar.
  EXPECT_EQ(b->group_rename->field.cursor, 5u);
  EXPECT_EQ(b->group_rename->field.anchor, 0u);
  EXPECT_FALSE(b->address_bar_editing);
  // No group has id 5; the rename in progress is kept.
  groups::begin_rename(*b, 5);
  EXPECT_EQ(b->group_rename->group, 4u);
}

// The parse result is dereferenced unchecked, so `url` must be a valid address.
browser::HistoryEntry entry(const char* url) { return {*net::Url::parse(url), std::nullopt, 0}; }
// A closed tab that showed entry `shown` of its list.
browser::ClosedTab closed(std::vector<browser::HistoryEntry> history, uint64_t shown = 0) {
  return {std::move(history), shown, 0, false, std::nullopt};
}

TEST(ChromeTabSearch, TitlesResultsAndOrder) {
  auto b = make_browser(1360, 860, 1, 3);
  b->tabs[0].pending_url = net::Url::parse("https://example.org/loading");
  b->tabs[1].discarded_title = "Kept Title";
  b->tabs[1].history = {entry("https://kept.example/a")};
  EXPECT_EQ(b->tabs[0].title(), "example.org");
  EXPECT_EQ(b->tabs[1].title(), "Kept Title");
  EXPECT_EQ(b->tabs[2].title(), "New Tab");

  // The list is searched from its end, so index 2 comes first. The entry with no history has
  // nothing to show and is left out: three open tabs and two closed ones make five results.
  b->closed_tabs = {closed({entry("https://old.example/")}), closed({}),
                    closed({entry("https://news.example/x"), entry("https://a.example/")}, 0)};
  b->history.add_at("https://news.example/x", "Die Nachrichten", 10);
  EXPECT_TRUE(browser::TabSearch::results(*b).empty());  // closed popup

  b->tab_search = browser::TabSearchState{};
  auto all = browser::TabSearch::results(*b);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].url, "https://example.org/loading");
  EXPECT_EQ(all[1].url, "https://kept.example/a");
  EXPECT_EQ(all[2].url, "");
  EXPECT_TRUE(all[3].closed);
  EXPECT_EQ(all[3].index, 2u);
  EXPECT_EQ(all[3].title, "Die Nachrichten");
  EXPECT_EQ(all[4].title, "old.example");  // not in history: its host

  // Surrounding spaces and letter case are ignored. The match comes from the title in the browsing
  // history, as the closed tab's address doesn't contain the word.
  b->tab_search->query.set_text("  NACHRICHTEN ");
  auto found = browser::TabSearch::results(*b);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].index, 2u);
  b->tab_search->query.set_text("\u00c9T\u00c9");  // full lower-casing of the query
  b->tabs[2].discarded_title = "un \u00e9t\u00e9";
  EXPECT_EQ(browser::TabSearch::results(*b).size(), 1u);
}

TEST(ChromeTabSearch, TitleOfATabWithAPage) {
  browser::Tab tab;
  tab.page = std::make_shared<page::Page>();
  tab.page->url = *net::Url::parse("https://www.example.net/a");
  EXPECT_EQ(tab.title(), "www.example.net");
  tab.page->title = "";
  EXPECT_EQ(tab.title(), "");  // an empty title is still the page's title
  tab.page->title = "Start";
  EXPECT_EQ(tab.title(), "Start");
  tab.page->title.reset();
  tab.page->url = *net::Url::parse("about:newtab");
  EXPECT_EQ(tab.title(), "New Tab");
}

TEST(ChromeTabSearch, TenResultsOpenTabsFirst) {
  auto b = make_browser(1360, 860, 1, 12);
  b->closed_tabs = {closed({entry("https://closed.example/")})};
  b->tab_search = browser::TabSearchState{};
  auto r = browser::TabSearch::results(*b);
  ASSERT_EQ(r.size(), 10u);
  for (const auto& x : r) EXPECT_FALSE(x.closed);
}

TEST(ChromeTabSearch, PopupRect) {
  auto b = make_browser(1360, 860, 1, 0);
  EXPECT_FALSE(browser::TabSearch::popup_rect(*b));
  b->tab_search = browser::TabSearchState{};
  b->tab_search->query.set_text("zzz");
  // The popup is centred in the page area, 8 + 392 = 400, and starts 12 px below its top. With no
  // match the height is still 64 + 44, the room of one result row.
  EXPECT_EQ(browser::TabSearch::popup_rect(*b), (R{8 + (1344 - 560) / 2.0f, 64, 560, 108}));
  auto narrow = make_browser(500, 600, 2, 2);
  narrow->side_panel_open = true;  // area width 500 - 512 - 16: at least 1
  narrow->tab_search = browser::TabSearchState{};
  auto r = browser::TabSearch::popup_rect(*narrow);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 1 - 48);
  EXPECT_EQ(r->height, (64 + 88) * 2);
}

TEST(ChromeTabSearch, ChoosingAnOpenTabExpandsItsGroup) {
  auto b = make_browser(1360, 860, 1, 3);
  b->groups.push_back({"g", 2, 1, true});
  b->tabs[2].group = 2;
  b->tabs[2].discarded_title = "hidden";
  b->tab_search = browser::TabSearchState{};
  b->tab_search->query.set_text("hidden");
  browser::TabSearch::choose(*b, 5);  // past the list: nothing happens
  EXPECT_TRUE(b->tab_search);
  // The number is a position in the filtered results, not a tab index: result 0 is tab 2 here. Its
  // group has to open, or the newly active tab would have no row.
  browser::TabSearch::choose(*b, 0);
  EXPECT_FALSE(b->tab_search);
  EXPECT_FALSE(b->groups[0].collapsed);
  EXPECT_EQ(b->active_tab, 2u);
}

}  // namespace
