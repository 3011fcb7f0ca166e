// The developer panel, element highlight, inspector, tab-search and Shields
// popups painted into whole frames: pixel probes at their rectangles in both
// themes at scale 1 and 2, and the text helpers behind them.
#include <gtest/gtest.h>

#include <cmath>

#include "adblock/shields.h"
#include "browser/chrome/frame.h"
#include "browser/chrome/inspector.h"
#include "browser/chrome/paint.h"
#include "browser/elements.h"
#include "browser/print_dialog.h"
#include "browser/shields_panel.h"
#include "browser/tabsearch.h"
#include "page/page.h"
#include "support.h"

namespace {

using browser::Browser;
using browser::ElementsPanel;
using chrometest::px;

uint32_t rgb(uint32_t c) { return c & 0xffffff; }

// Straight-alpha `top` over the opaque `under`, as the surface blends.
uint32_t over(uint32_t top, uint32_t under) {
  uint32_t a = top >> 24, out = 0;
  for (int sh : {0, 8, 16}) {
    uint32_t t = (top >> sh) & 0xff, u = (under >> sh) & 0xff;
    out |= ((t * a + u * (255 - a) + 127) / 255) << sh;
  }
  return out;
}

bool close_to(uint32_t a, uint32_t b, int tol = 3) {
  for (int sh : {0, 8, 16})
    if (std::abs(int((a >> sh) & 0xff) - int((b >> sh) & 0xff)) > tol) return false;
  return true;
}

class Panels : public ::testing::TestWithParam<std::tuple<float, bool>> {
 protected:
  void SetUp() override {
    chrometest::set_dark(std::get<1>(GetParam()));
    auto cx = text::TextContext::create();
    if (!cx) {
      if (std::getenv("CI")) FAIL() << "no installed fonts";
      GTEST_SKIP() << "no installed fonts";
    }
    float s = scale();
    b = chrometest::make_browser(size_t(1200 * s), size_t(800 * s), s, 2);
    b->text = std::shared_ptr<text::TextContext>(std::move(*cx));
    b->ui_face = b->text->ui_face(0, false);
    b->ui_bold_face = b->text->ui_face(0, true);
  }
  void TearDown() override { chrometest::set_dark(false); }
  float scale() const { return std::get<0>(GetParam()); }
  uint32_t at(float x, float y) const { return px(b->surface, int(x), int(y)); }

  // The active tab shows `markup`, laid out for its viewport.
  void show(std::string_view markup) {
    auto url = *net::Url::parse("https://panels.test/page");
    b->tabs[0].page = std::make_shared<page::Page>(page::Page::commit_document(
        page::LoadOutcome::from_html(url, markup, {}), *shields, std::nullopt, std::nullopt));
    Browser::Rect v = b->tab_viewport(0);
    b->tabs[0].page->update(*b->text, v.width / scale(), v.height / scale());
  }

  std::shared_ptr<shields::ShieldsState> shields = shields::load(std::nullopt);
  std::unique_ptr<Browser> b;
};

TEST_P(Panels, NetworkViewRowsBadgesAndFilter) {
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  b->dev_panel_open = true;
  b->dev_panel_tab = 1;
  auto& log = b->tabs[0].net_log;
  log.resize(3);
  log[0].url = "https://a.test/app.js", log[0].outcome = pool::NetOk{200}, log[0].kind = "script";
  log[1].url = "https://a.test/missing", log[1].outcome = pool::NetFailed{"refused"};
  log[2].url = "https://ads.test/x", log[2].outcome = pool::NetBlocked{};
  chrome::paint(*b);
  chrome::Rect P = chrome::to_rect(b->dev_panel_rect());
  float right = P.x + P.w;
  // Body, header and column head colours; rows 24 high from 66 below the top.
  EXPECT_EQ(at(P.x + P.w / 2, P.y + 30 * s), rgb(p.focused_field));
  EXPECT_EQ(at(P.x + 600 * s, P.y + 50 * s), rgb(p.window_bg));
  EXPECT_EQ(at(P.x + 185 * s, P.y + 66 * s + 24 * s + 12 * s), rgb(p.odd_row));  // the second row
  EXPECT_EQ(at(P.x + 185 * s, P.y + 66 * s + 12 * s), rgb(p.focused_field));
  // "All" is on: the inverse fill; the failed badge on the error background.
  EXPECT_EQ(at(P.x + 362 * s, P.y + 20 * s), rgb(p.inverse));
  EXPECT_EQ(at(P.x + 16 * s, P.y + 66 * s + 24 * s + 12 * s), rgb(p.error_bg));
  EXPECT_EQ(at(P.x + 16 * s, P.y + 66 * s + 48 * s + 12 * s), rgb(p.warning_bg));
  // Problems only: the two problem rows move up; the first badge is the failed one.
  b->elements_panel.problems_only = true;
  chrome::paint(*b);
  EXPECT_EQ(at(P.x + 16 * s, P.y + 66 * s + 12 * s), rgb(p.error_bg));
  EXPECT_EQ(at(P.x + 410 * s, P.y + 20 * s), rgb(p.inverse));
  // The frame: a ring inside the rounded corners, the window background outside.
  EXPECT_EQ(at(P.x, P.y), rgb(p.window_bg));
  EXPECT_EQ(at(P.x + P.w / 2, P.y), rgb(p.frame_ring));
  EXPECT_EQ(at(right - 100 * s, P.y + P.h - 1), rgb(p.frame_ring));
  EXPECT_EQ(b->surface.clip, b->surface.bounds());
}

TEST_P(Panels, ConsoleRowsByLevel) {
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  b->dev_panel_open = true;
  b->dev_panel_tab = 2;
  b->tabs[0].console = {{"plain", 0}, {"careful", 1}, {"<b>seven</b>\nline two", 7}};
  chrome::paint(*b);
  chrome::Rect P = chrome::to_rect(b->dev_panel_rect());
  float x = P.x + P.w - 30 * s, top = P.y + 66 * s + 12 * s;
  EXPECT_EQ(at(x, top), rgb(p.focused_field));
  EXPECT_EQ(at(x, top + 24 * s), rgb(p.warning_bg));
  EXPECT_EQ(at(x, top + 48 * s), rgb(p.error_bg));
  // The level-7 dot is drawn in the error colour.
  EXPECT_TRUE(close_to(at(P.x + 18 * s, top + 48 * s), p.error, 40));
  // No segments over the Elements view, and the panel caps at 70 % of a short window.
  b->dev_panel_tab = 0;
  chrome::paint(*b);
  EXPECT_NE(at(P.x + 362 * s, P.y + 20 * s), rgb(p.inverse));
  b->dev_panel_height = 1000;
  EXPECT_EQ(b->dev_panel_rect().height, std::round(0.7f * 800 * s));
}

TEST_P(Panels, InspectorTreeStylesAndHighlight) {
  float s = scale();
  show("<body style='margin:0'><div id=box style='margin:20px;border:10px solid;padding:10px;width:100px;"
       "height:40px;color:red'>x</div><p>para</p></body>");
  dom::NodeId box = *b->tabs[0].page->document->borrow()->get_element_by_id("box");
  b->dev_panel_height = 360;
  ElementsPanel::select_node(*b, box);
  chrome::paint(*b);
  chrome::Rect P = chrome::to_rect(b->dev_panel_rect());
  float sw = std::fmin(std::clamp(0.38f * P.w, 260 * s, 440 * s), 0.6f * P.w), sx = P.x + P.w - sw;
  bool dark = std::get<1>(GetParam());
  // The styles pane background, and the selected row highlighted across the tree pane.
  EXPECT_EQ(at(sx + sw - 4 * s, P.y + P.h - 20 * s), dark ? 0x0c0c0eu : 0xf6f7f9u);
  auto rows = ElementsPanel::rows(*b);
  size_t index = 0;
  for (size_t i = 0; i < rows->size(); ++i)
    if ((*rows)[i].node == box) index = i;
  float row_y = P.y + 40 * s + 1 + 20 * s * float(index) - b->elements_panel.tree_scroll * s + 10 * s;
  EXPECT_EQ(at(sx - 6 * s, row_y), dark ? 0x073d69u : 0xcfe8fcu);
  // The box-model diagram: margin colour at its top-left inside, content in the middle.
  float dx = sx + 14 * s, dy = P.y + 40 * s + 1 + 10 * s + 14 * s + 6 * s;
  EXPECT_EQ(at(dx + 2 * s, dy + 20 * s), 0xf9cc9du);
  EXPECT_EQ(at(dx + 75 * s, dy + 70 * s), 0x8cb6c0u);
  // The page highlight: margin strip over white, content colour in the content box.
  Browser::Rect v = b->tab_viewport(0);
  EXPECT_TRUE(close_to(at(v.x + 10 * s, v.y + 60 * s), over(0xa8f6b26b, 0xffffff))) << std::hex << at(v.x + 10 * s, v.y + 60 * s);
  EXPECT_TRUE(close_to(at(v.x + 100 * s, v.y + 70 * s), over(0xa86fa8dc, 0xffffff)));
  // The label box under the element: white in both themes.
  EXPECT_EQ(at(v.x + 42 * s, v.y + (20 + 100 + 6 + 2) * s), 0xffffffu);
}

TEST_P(Panels, TabSearchPopup) {
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  b->tab_search = browser::TabSearchState{};
  b->hover_code = chrome::hover::TAB_SEARCH_ROW;
  b->hover_index = 1;
  chrome::paint(*b);
  chrome::Rect R = chrome::to_rect(*browser::TabSearch::popup_rect(*b));
  EXPECT_EQ(at(R.x + R.w - 20 * s, R.y + 30 * s), rgb(p.panel));
  EXPECT_EQ(at(R.x + R.w / 2, R.y + 56 * s), rgb(p.border));  // the divider
  EXPECT_EQ(at(R.x + R.w - 20 * s, R.y + 56 * s + 22 * s), rgb(p.hover));      // the selected row
  EXPECT_EQ(at(R.x + R.w - 20 * s, R.y + 100 * s + 22 * s), rgb(p.window_bg));  // the hovered row
  // The content area around the popup is dimmed.
  chrome::Rect area = chrome::content_area({s, float(b->surface.width), float(b->surface.height), false, false, 280});
  EXPECT_NE(at(area.x + 4 * s, area.y + area.h - 4 * s), rgb(p.window_bg));
  // A query matching nothing leaves one row with "No matching tabs".
  b->tab_search->query.set_text("zzzz");
  chrome::paint(*b);
  chrome::Rect R2 = chrome::to_rect(*browser::TabSearch::popup_rect(*b));
  EXPECT_EQ(R2.h, 108 * s);
  EXPECT_GT(chrometest::count_changed(b->surface, 0), 0u);
}

TEST_P(Panels, ShieldsPopupSwitchAndHosts) {
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  b->shields = shields;
  b->shields->enabled = true;
  b->tabs[0].history.push_back({*net::Url::parse("https://news.example/"), std::nullopt, 0});
  b->tabs[0].pending_url = *net::Url::parse("https://news.example/");
  for (const char* host : {"a.ads", "b.ads", "c.ads", "d.ads", "e.ads", "f.ads", "g.ads"})
    b->tabs[0].net_log.push_back(pool::NetLogEntry::blocked(std::string("https://") + host + "/x", "script"));
  b->shields_panel_open = true;
  chrome::paint(*b);
  chrome::Rect R = chrome::to_rect(*shields::panel_rect(*b));
  EXPECT_EQ(R.h, (174 + 22 * 6) * s);
  EXPECT_EQ(at(R.x + R.w - 60 * s, R.y + 35 * s), rgb(p.inverse));  // track, up
  EXPECT_EQ(at(R.x + R.w - 28 * s, R.y + 35 * s), rgb(p.accent));   // knob at the right end
  // Down: the strong border track and the knob at the left end.
  b->shields->switched_off_sites.insert("news.example");
  chrome::paint(*b);
  EXPECT_EQ(at(R.x + R.w - 24 * s, R.y + 35 * s), rgb(p.strong_border));
  EXPECT_EQ(at(R.x + R.w - 52 * s, R.y + 35 * s), rgb(p.panel));
  b->shields->switched_off_sites.clear();
}

TEST_P(Panels, PrintDialogPreviewFollowsTheOptions) {
  float s = scale();
  const chrome::Palette& p = chrome::palette();
  show("<body style='margin:0'><div style='border-top:60px solid #000'></div><p>printed</p></body>");
  print::open_preview(*b, 0);
  ASSERT_TRUE(b->print_dialog);
  ASSERT_TRUE(b->print_dialog->paginated);
  EXPECT_EQ(b->print_dialog->paginated->sheets, 1u);
  chrome::paint(*b);
  float W = float(b->surface.width), H = float(b->surface.height);
  float dw = std::fmin(920 * s, W - 32 * s), dh = std::fmin(640 * s, H - 32 * s);
  chrome::Rect D{(W - dw) / 2, (H - dh) / 2, dw, dh};
  float c = std::fmin(340 * s, 0.55f * D.w);
  chrome::Rect pane{D.x + 1, D.y + 1, D.w - c - 1, D.h - 2};
  // The window is dimmed around the dialog; the column is in the panel colour.
  EXPECT_TRUE(close_to(at(4 * s, 4 * s), over(chrome::PRINT_DIM, p.window_bg)));
  EXPECT_EQ(at(D.x + D.w - 30 * s, D.y + 20 * s), rgb(p.panel));
  // One sheet in the pane: white paper, the black border inside its margins.
  const auto& d = *b->print_dialog;
  float ratio = d.paginated->height / d.paginated->width;
  float pw = std::fmin((pane.h - 76 * s) / ratio, std::fmax(pane.w - 56 * s, 40.0f)), ph = pw * ratio;
  float x = pane.x + (pane.w - pw) / 2, y = pane.y + 28 * s;
  ASSERT_EQ(d.thumbnails.size(), 1u);
  ASSERT_TRUE(d.thumbnails[0]);
  EXPECT_EQ(at(x + pw / 2, y + ph / 2), 0xFFFFFFu);
  float block = y + (37.8f + 30) * pw / 793.7f;  // 1 cm margin, then the border's middle
  EXPECT_EQ(at(x + pw / 2, block), 0u);
  EXPECT_EQ(at(x + 2, y + 2), 0xFFFFFFu);
  // The hit list starts with the dialog and the pane and ends with Cancel and the primary button.
  const auto& hits = d.hits;
  ASSERT_GE(hits.size(), 4u);
  EXPECT_EQ(hits[0].kind, 13);
  EXPECT_EQ(hits[1].kind, 12);
  EXPECT_EQ(hits[hits.size() - 2].kind, 10);
  EXPECT_EQ(hits.back().kind, 11);
  // Save can act: the accent lights it.
  EXPECT_TRUE(print::can_print(d));
  const browser::PrintHit save = hits.back();
  EXPECT_EQ(at(save.x + 4 * s, save.y + 19 * s), rgb(p.accent));
  auto press = [&](uint8_t kind, uint8_t value) {
    for (const auto& h : b->print_dialog->hits)
      if (h.kind == kind && h.value == value) return print::dialog_press(*b, h.x + h.w / 2, h.y + h.h / 2);
    FAIL() << "no hit " << int(kind);
  };
  // Landscape paginates again: a wider sheet, new thumbnails.
  float portrait = d.paginated->width;
  press(3, 1);
  EXPECT_TRUE(b->print_dialog->options.landscape);
  EXPECT_GT(b->print_dialog->paginated->width, portrait);
  EXPECT_TRUE(b->print_dialog->thumbnails.empty());
  press(4, 1);
  EXPECT_FLOAT_EQ(b->print_dialog->paginated->width, 792);  // Letter, landscape, in points
  // Custom pages: the range is checked as it is typed; a bad one disables Save.
  press(1, 1);
  EXPECT_TRUE(b->print_dialog->range_focused);
  EXPECT_EQ(b->print_dialog->error, std::string(browser::kRangeError));  // empty so far
  print::dialog_text(*b, "2-x1");
  EXPECT_EQ(b->print_dialog->range.text, "2-1");
  EXPECT_EQ(b->print_dialog->error, std::string(browser::kRangeError));
  EXPECT_FALSE(print::can_print(*b->print_dialog));
  print::dialog_key(*b, platform::Key::Backspace, false);
  print::dialog_key(*b, platform::Key::Backspace, false);
  print::dialog_text(*b, "1");
  chrome::paint(*b);
  EXPECT_EQ(b->print_dialog->range.text, "21");
  EXPECT_FALSE(b->print_dialog->error);
  EXPECT_EQ(b->print_dialog->ranges, (std::vector<print::PageRange>{{21, 21}}));
  // Sheet 1 is not among the chosen pages: it is faded.
  pw = std::fmin((pane.h - 76 * s) / (612.0f / 792), std::fmax(pane.w - 56 * s, 40.0f));
  x = pane.x + (pane.w - pw) / 2;
  block = y + (37.8f + 30) * pw / 1056;
  EXPECT_TRUE(close_to(at(x + pw / 2, block), over(0x59000000, 0xFFFFFF), 4)) << std::hex << at(x + pw / 2, block);
  press(7, 0);
  EXPECT_FLOAT_EQ(b->print_dialog->options.scale, 1.1f);
  // The tab showing another page: the preview paginates that one.
  auto before = b->print_dialog->paginated->page;
  show("<p>another page</p>");
  chrome::paint(*b);
  EXPECT_NE(b->print_dialog->paginated->page, before);
  press(10, 0);
  EXPECT_FALSE(b->print_dialog);
  // The wheel scrolls the preview of a longer page, within its sheets.
  show("<p>1</p><p style='break-before:page'>2</p><p style='break-before:page'>3</p>");
  print::open_preview(*b, 0);
  ASSERT_EQ(b->print_dialog->paginated->sheets, 3u);
  b->wheel(0, 200, {});
  chrome::paint(*b);
  EXPECT_FLOAT_EQ(b->print_dialog->preview_scroll, 200);
  b->wheel(0, 1e6f, {});
  chrome::paint(*b);
  EXPECT_LT(b->print_dialog->preview_scroll, 3 * 700 * s);
  EXPECT_GT(b->print_dialog->preview_scroll, 200);
  b->wheel(0, -1e7f, {});
  EXPECT_EQ(b->print_dialog->preview_scroll, 0);
  EXPECT_EQ(b->tabs[0].page->scroll_y, 0);  // the page behind stays put
  print::dialog_key(*b, platform::Key::Escape, false);
  EXPECT_FALSE(b->print_dialog);
  // A press outside the dialog closes it too.
  print::open_preview(*b, 0);
  chrome::paint(*b);
  print::dialog_press(*b, 1, 1);
  EXPECT_FALSE(b->print_dialog);
}

INSTANTIATE_TEST_SUITE_P(ScalesAndThemes, Panels,
                         ::testing::Combine(::testing::Values(1.0f, 2.0f), ::testing::Values(false, true)));

TEST(PanelText, SizesEdgesAndDeclarations) {
  EXPECT_EQ(chrome::size_text(1023), "1023 B");
  EXPECT_EQ(chrome::size_text(1024), "1.0 kB");
  EXPECT_EQ(chrome::size_text(1572864), "1.5 MB");
  EXPECT_EQ(elements::edge_text(0), "\u2013");
  EXPECT_EQ(elements::edge_text(12.5f), "12.5");
  EXPECT_EQ(elements::edge_text(12.004f), "12");
  EXPECT_EQ(elements::edge_text(12.339f), "12.34");
  using D = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(elements::inline_declarations(" COLOR : red ;;width:  1px; bogus ; x:y:z"),
            (D{{"color", "red"}, {"width", "1px"}, {"x", "y:z"}}));
  EXPECT_EQ(elements::inline_declarations(""), D{});
}

TEST(PanelText, ComputedRowsOfAPlainDiv) {
  const css::ComputedStyle& initial = css::initial_style();
  css::ComputedStyle div = initial;
  div.display = 2;
  auto rows = elements::computed_rows(div, initial, js::LayoutRect{0, 0, 300, 20});
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.first);
  for (const char* always : {"display", "width", "height"})
    EXPECT_NE(std::find(names.begin(), names.end(), always), names.end()) << always;
  css::ComputedStyle red = div;
  red.color = css::Color{255, 0, 0, 255};
  auto with_colour = elements::computed_rows(red, initial, std::nullopt);
  bool found = false;
  for (const auto& r : with_colour) found |= r.first == "color" && r.second == "rgb(255, 0, 0)";
  EXPECT_TRUE(found);
}

}  // namespace
