// List boxes (multiple selects and selects of a size above 1) through the
// whole page: presses with and without Ctrl and Shift, drags, the keys,
// typing, the wheel and scrollTop, as the page's scripts read them.
#include <gtest/gtest.h>

#include <string>

#include "browser/shown_page.h"

namespace {

using fixture::ShownPage;
using K = platform::Key;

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

// A drag with the button held chooses from the pressed option to the one
// under the pointer, then back as it returns; held past the bottom edge
// the rows scroll and the choice runs to the last row shown. The choice
// is heard once, at the release. With Ctrl the range takes the state the
// press gave its first option and the other options keep theirs; a
// single list box follows the pointer with its one option.
TEST(ListBox, ADragChoosesFromThePressedOptionToThePointer) {
  ShownPage s(std::string("<body style='margin:0'><select id=m multiple size=4>"
                          "<option>a<option>b<option>c<option>d<option disabled>e<option>f<option>g</select>"
                          "<select id=n size=3 style='position:absolute;left:200px;top:0'>"
                          "<option>x<option>y<option>z</select>") +
              kScript);
  dom::NodeId m = *s.page().document->borrow()->get_element_by_id("m");
  s.press(10, row(1));
  EXPECT_EQ(s.eval("state(m)"), "b ");
  s.drag(10, row(3));
  EXPECT_EQ(s.eval("state(m)"), "b,c,d ");
  s.drag(10, row(2));
  EXPECT_EQ(s.eval("state(m)"), "b,c ");
  s.drag(10, row(6));  // below the four rows
  for (int i = 0; i < 6; ++i) {
    s.b->list_box_drag->scrolled = {};  // each step is due at once
    s.b->list_box_drag_step();
  }
  EXPECT_EQ(s.page().element_scroll[m].second, 51);  // three rows, to the last
  s.release(10, row(6));
  EXPECT_EQ(s.eval("state(m)"), "b,c,d,f,g i:m c:m");  // e is disabled
  // The rows show d to g: Ctrl takes d off, and the drag f with it.
  s.press(10, row(0), {.ctrl = true});
  s.drag(10, row(2));
  s.release(10, row(2));
  EXPECT_EQ(s.eval("state(m)"), "b,c,g i:m c:m");
  s.press(210, row(0));
  s.drag(210, row(2));
  s.release(210, row(2));
  EXPECT_EQ(s.eval("state(n)"), "z i:n c:n");
}

// A press whose mousedown the page cancels chooses nothing, then or at
// its release; the choice is heard after mouseup and before click.
TEST(ListBox, ThePressChoosesAtMousedownAndIsHeardBeforeClick) {
  ShownPage s(std::string("<body style='margin:0'><select id=m multiple size=4>"
                          "<option>a<option>b<option>c</select><script>"
                          "for (const t of ['mousedown', 'mouseup', 'click'])"
                          "  m.addEventListener(t, e => ev.push(t + ':' + m.selectedOptions.length));"
                          "let cancel = true; m.addEventListener('mousedown', e => { if (cancel) e.preventDefault(); });"
                          "</script>") +
              kScript);
  s.click(10, row(1));
  EXPECT_EQ(s.eval("state(m)"), " mousedown:0 mouseup:0 click:0");
  s.eval("cancel = false");
  s.click(10, row(1));
  EXPECT_EQ(s.eval("state(m)"), "b mousedown:0 mouseup:1 i:m c:m click:1");
}

// The keys of a focused multiple list box, as Chromium's: Space alone
// leaves the choice; Ctrl and the arrows move the focused option alone,
// after which Space (and always Ctrl+Space) toggles it; Shift and an arrow
// extend the choice from the anchor; an arrow alone chooses one option,
// passing over disabled ones; the focused option scrolls into view.
TEST(ListBox, KeysMoveExtendAndToggleTheChoice) {
  ShownPage s(std::string("<body style='margin:0'><select id=m multiple size=4>"
                          "<option>a<option>b<option>c<option>d<option>e<option disabled>f<option>g</select>") +
              kScript);
  dom::NodeId m = *s.page().document->borrow()->get_element_by_id("m");
  s.click(10, row(0));
  EXPECT_EQ(s.eval("state(m)"), "a i:m c:m");
  struct Step {
    K::Tag key;
    platform::Modifiers mods;
    const char* state;
  } steps[] = {
      {K::Space, {}, "a "},
      {K::Down, {.ctrl = true}, "a "},
      {K::Down, {.ctrl = true}, "a "},
      {K::Space, {.ctrl = true}, "a,c i:m c:m"},
      {K::Space, {}, "a i:m c:m"},
      {K::Down, {.ctrl = true}, "a "},
      {K::Space, {}, "a,d i:m c:m"},
      {K::Down, {.shift = true}, "a,d,e i:m c:m"},
      {K::Down, {}, "g i:m c:m"},
      {K::Up, {}, "e i:m c:m"},
      {K::Home, {.shift = true}, "a,b,c,d,e i:m c:m"},
  };
  for (const Step& step : steps) {
    s.key(step.key, step.mods);
    EXPECT_EQ(s.eval("state(m)"), step.state) << step.key << " " << step.mods.bits();
  }
  EXPECT_EQ(s.page().element_scroll[m].second, 0);
  s.key(K::End);
  EXPECT_EQ(s.eval("state(m)"), "g i:m c:m");
  EXPECT_EQ(s.page().element_scroll[m].second, 51);  // g at the bottom of the four rows shown
}

// Typing into a focused select chooses the next option whose label starts
// with what was typed: the same letter again goes on to the next such
// option, other letters add up to a longer start, a second's pause starts
// over, and disabled options are passed over. A drop-down and a list box
// alike; a list box shows the option chosen.
TEST(ListBox, TypingChoosesTheOptionStartingWithIt) {
  for (const char* select : {"<select id=m>", "<select id=m size=3>", "<select id=m multiple size=3>"}) {
    SCOPED_TRACE(select);
    ShownPage s(std::string("<body style='margin:0'>") + select +
                "<option>alpha<option>bravo<option disabled>delta<option>Dove<option>foxtrot<option>fig"
                "<option>golf</select>" + kScript);
    s.eval("m.focus()");
    s.page().focus = *s.page().document->borrow()->get_element_by_id("m");
    auto pause = [&] { s.b->type_ahead.at = {}; };
    struct Step {
      const char* typed;
      bool pause;
      const char* state;
    } steps[] = {
        {"f", false, "foxtrot i:m c:m"}, {"f", false, "fig i:m c:m"},    {"f", false, "foxtrot i:m c:m"},
        {"fi", true, "fig i:m c:m"},     {"g", true, "golf i:m c:m"},    {"d", true, "Dove i:m c:m"},
        {"x", true, "Dove "},            {" ", true, "Dove "},
    };
    for (const Step& step : steps) {
      if (step.pause) pause();
      for (char c : std::string(step.typed)) s.type(std::string(1, c));
      EXPECT_EQ(s.eval("state(m)"), step.state) << step.typed;
    }
  }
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
