// List boxes (multiple selects and selects of a size above 1) through the
// whole page: presses with and without Ctrl and Shift, the arrow keys and
// the wheel, as the page's scripts read them.
#include <gtest/gtest.h>

#include <string>

#include "browser/shown_page.h"

namespace {

using fixture::ShownPage;

// Rows are 17 px tall below the 1 px border: row k's middle is at y = 9 + 17 k.
float row(int k) { return 9.0f + 17.0f * float(k); }

const char* kScript =
    "<script>const ev = [];"
    "for (const t of ['input', 'change']) addEventListener(t, e => ev.push(t[0] + ':' + e.target.id), true);"
    "function state(s) { const r = [...s.selectedOptions].map(o => o.textContent).join(',') + ' ' + ev.join(' ');"
    "  ev.length = 0; return r; }</script>";

TEST(ListBox, PressesWithCtrlAndShiftChooseOptions) {
  ShownPage s(std::string("<body style='margin:0'><select id=m multiple size=4>"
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
  ShownPage s(std::string("<body style='margin:0'><select id=m size=2>"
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

// scrollTop of a list box reads and moves its rows' offset, held between
// 0 and the rows' height less the box's and whole; scrollHeight is the
// rows' height. The figures are Chromium's.
TEST(ListBox, ScriptsReadAndMoveTheRowsOffset) {
  ShownPage s("<body style='margin:0'><style>select { font: 16px sans-serif }</style><select id=m multiple size=4>"
              "<option>a<option>b<option>c<option>d<option>e<option>f<option>g<option>h<option>i<option>j"
              "</select><select id=n size=3><option>x<option>y</select>");
  EXPECT_EQ(s.eval("[m.scrollTop, m.scrollHeight, m.clientHeight, n.scrollHeight].join()"), "0,202,81,61");
  struct Case {
    const char* set;
    const char* read;
  } cases[] = {{"30", "30"}, {"1000", "121"}, {"-5", "0"}, {"30.6", "31"}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.eval(std::string("m.scrollTop = ") + c.set + "; m.scrollTop"), c.read) << c.set;
  }
  EXPECT_EQ(s.eval("n.scrollTop = 10; n.scrollTop"), "0");
  // The rows drawn and pressed follow the script's offset.
  s.eval("m.scrollTop = 40");
  s.page().sync_script_effects();
  dom::NodeId m = *s.page().document->borrow()->get_element_by_id("m");
  EXPECT_EQ(s.page().element_scroll[m].second, 40);
}

}  // namespace
