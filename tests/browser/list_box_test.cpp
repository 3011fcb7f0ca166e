// List boxes (multiple selects and selects of a size above 1) through the
// whole page: presses with and without Ctrl and Shift, the arrow keys and
// the wheel, as the page's scripts read them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "browser/browser.h"
#include "browser/page_input.h"
#include "browser/profile_fixture.h"
#include "js/engine.h"
#include "page/page.h"

namespace {

// A file page with scripts in the active tab of a browser of its own.
struct Shown {
  fixture::Folders folders;
  std::unique_ptr<browser::Browser> b = fixture::make_browser(1000, 700);
  explicit Shown(const std::string& body) {
    auto path = folders.root() / "page.html";
    std::ofstream(path) << body;
    b->open_tab(fixture::url("file://" + path.string()), true, false);
    EXPECT_TRUE(fixture::pump_until(*b, [&] { return !b->any_busy() && b->active()->page; }));
    update();
  }
  page::Page& page() { return *b->active()->page; }
  void update() {
    auto v = b->tab_viewport(b->active_tab);
    page().update(*b->text, v.width, v.height);
  }
  std::string eval(std::string_view code) {
    if (!page().engine) return "no realm";
    auto r = page().engine->eval(code);
    return r ? *r : "Err: " + r.error();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) page().engine->pump(false);
    b->pump_page_requests(b->active_tab);
    update();
  }
  // A press and release of the left button at page point (x, y).
  void click(float x, float y, platform::Modifiers mods = {}) {
    auto v = b->tab_viewport(b->active_tab);
    b->page_mouse_down(v.x + x, v.y + y, platform::MouseButton::Left, mods, 1);
    b->mouse_up(platform::MouseButton::Left, v.x + x, v.y + y);
    settle();
  }
  void wheel(float x, float y, float dy) {
    auto v = b->tab_viewport(b->active_tab);
    b->pointer[0] = v.x + x;
    b->pointer[1] = v.y + y;
    b->wheel(0, dy, {});
    settle();
  }
  void key(platform::Key::Tag tag) {
    b->key_down(platform::Key{uint32_t(tag)}, {});
    settle();
  }
};

// Rows are 17 px tall below the 1 px border: row k's middle is at y = 9 + 17 k.
float row(int k) { return 9.0f + 17.0f * float(k); }

const char* kScript =
    "<script>const ev = [];"
    "for (const t of ['input', 'change']) addEventListener(t, e => ev.push(t[0] + ':' + e.target.id), true);"
    "function state(s) { const r = [...s.selectedOptions].map(o => o.textContent).join(',') + ' ' + ev.join(' ');"
    "  ev.length = 0; return r; }</script>";

TEST(ListBox, PressesWithCtrlAndShiftChooseOptions) {
  Shown s(std::string("<body style='margin:0'><select id=m multiple size=4>"
                      "<option>a<option selected>b<option disabled>c<option>d<option>e<option>f</select>") +
          kScript);
  EXPECT_EQ(s.eval("state(m)"), "b ");
  s.click(10, row(0));  // a alone
  EXPECT_EQ(s.eval("state(m)"), "a i:m c:m");
  s.click(10, row(3), {.ctrl = true});  // d as well
  EXPECT_EQ(s.eval("state(m)"), "a,d i:m c:m");
  s.click(10, row(2), {.ctrl = true});  // c is disabled
  EXPECT_EQ(s.eval("state(m)"), "a,d ");
  s.click(10, row(0), {.ctrl = true});  // a off again
  EXPECT_EQ(s.eval("state(m)"), "d i:m c:m");
  s.click(10, row(1), {.shift = true});  // from a, the last pressed, to b
  EXPECT_EQ(s.eval("state(m)"), "a,b i:m c:m");
  s.click(10, row(3), {.shift = true});  // from a again, past the disabled c
  EXPECT_EQ(s.eval("state(m)"), "a,b,d i:m c:m");
  s.click(10, row(3), {.shift = true});  // the same range: nothing changes
  EXPECT_EQ(s.eval("state(m)"), "a,b,d ");
  // The wheel scrolls the rows by whole steps to the last: e and f show
  // where c and d were.
  s.wheel(10, row(1), 400);
  EXPECT_NEAR(s.page().element_scroll[*s.page().document->borrow()->get_element_by_id("m")].second, 34, 0.01);
  s.click(10, row(3));
  EXPECT_EQ(s.eval("state(m)"), "f i:m c:m");
  s.key(platform::Key::Up);  // the focused box moves up to e
  EXPECT_EQ(s.eval("state(m)"), "e i:m c:m");
}

// A single list box chooses the option pressed, none before; a press on a
// group's label or below the rows chooses nothing; keys scroll the chosen
// row into view.
TEST(ListBox, ASingleListBoxChoosesThePressedOption) {
  Shown s(std::string("<body style='margin:0'><select id=m size=2>"
                      "<optgroup label=G><option>a<option>b</optgroup><option>c</select>") + kScript);
  EXPECT_EQ(s.eval("state(m) + m.selectedIndex"), " -1");
  s.click(10, row(0));  // the label
  EXPECT_EQ(s.eval("state(m) + m.selectedIndex"), " -1");
  s.click(10, row(1));
  EXPECT_EQ(s.eval("state(m) + m.value"), "a i:m c:ma");
  s.click(10, row(1));  // the same option again: no change
  EXPECT_EQ(s.eval("state(m) + m.value"), "a a");
  s.key(platform::Key::Down);
  s.key(platform::Key::Down);
  EXPECT_EQ(s.eval("state(m) + m.value"), "c i:m c:m i:m c:mc");
  // c, the fourth row, shows at the bottom of the two.
  EXPECT_NEAR(s.page().element_scroll[*s.page().document->borrow()->get_element_by_id("m")].second, 34, 0.01);
}

}  // namespace
