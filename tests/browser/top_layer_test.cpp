// Modal dialogs and popovers through the whole page: the top layer's
// boxes, focus, hit tests and the keys and presses that close them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/page_input.h"
#include "browser/shown_page.h"
#include "js/engine.h"
#include "page/page.h"

namespace {

using platform::Key;

using Shown = fixture::ShownPage;

// Each step runs after the ones above it in one page; the answers are
// headless Chromium's for the same steps (its page ran the first eval as a
// script of its own).
TEST(TopLayer, DialogsAndPopoversAnswerAsChromium) {
  // The first dialog sits in a box 5px high that clips, is transformed and has a z-index: shown
  // modally it has to escape all three, or its centring and hit tests below fail. The tall div
  // makes the page scrollable. Elements with an id are reachable as globals, which is why the
  // steps can write d or p without looking them up.
  Shown s(
    "<!doctype html><body style='margin:0'><button id=b>page</button><div style='height:3000px'></div>\n"
    "<div style='overflow:hidden;height:5px;transform:translateX(2px);position:relative;z-index:3'><dialog id=d><form method=dialog><input id=i autofocus><button value=yes id=ok>ok</button></form></dialog></div>\n"
    "<dialog id=e><button id=x>x</button><input id=y autofocus></dialog><dialog id=f><p>text</p></dialog><dialog id=g></dialog>\n"
    "<div popover id=p><button id=pb>in</button></div><div popover=manual id=m>m</div><div popover id=p2>p2</div>\n"
    "<div popover id=outer><div popover id=inner>in</div></div><button id=pt popovertarget=p>toggle</button>");
  // Declared with var, L lives on between evals. It records p's beforetoggle events and nothing
  // else; steps that check it empty it first.
  s.eval("var L = []; p.addEventListener('beforetoggle', ev => L.push(ev.oldState + '>' + ev.newState))");
  struct Case {
    const char* code;
    // The completion value of the code as a string: arrays are joined with commas, and a try block
    // ends in either its own last value or the name of the error caught.
    const char* answer;
  };
  // Steps lean on state left by earlier ones: r is measured in the second and used in the third,
  // and d must be closed by ok.click() before e is shown. For popovers, p is open when m and p2
  // are shown; the manual m closes nothing, the auto p2 closes p, hence "false,true,true". An
  // inner popover shown after its outer one keeps it open, and hiding the outer one closes both.
  const Case cases[] = {
      {"d.showModal(); [d.open, d.matches(':modal'), d.matches(':open'), document.activeElement.id, getComputedStyle(d).position].join()",
       "true,true,true,i,fixed"},
      {"var r = d.getBoundingClientRect(); [Math.abs(2 * r.top + r.height - document.documentElement.clientHeight) <= 1, Math.abs(2 * r.left + r.width - document.documentElement.clientWidth) <= 1, r.width < 300].join()",
       "true,true,true"},
      {"[document.elementFromPoint(2, 2).id, document.elementFromPoint(r.left + 3, r.top + 3).id, document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2).closest('dialog').id].join()",
       "d,d,d"},
      {"b.focus(); document.activeElement.id",
       "i"},
      {"try { d.showModal(); 'again' } catch (e) { e.name }",
       "again"},
      {"try { d.show(); 'show' } catch (e) { e.name }",
       "InvalidStateError"},
      {"ok.click(); [d.open, d.returnValue, d.matches(':modal'), document.activeElement.id].join()",
       "false,yes,false,i"},
      {"e.showModal(); document.activeElement.id",
       "y"},
      {"e.close(); f.showModal(); document.activeElement.tagName",
       "DIALOG"},
      {"f.close(); try { document.createElement('dialog').showModal() } catch (x) { x.name }",
       "InvalidStateError"},
      {"d.show(); try { d.showModal() } catch (x) { x.name + ' ' + d.matches(':modal') }",
       "InvalidStateError false"},
      {"d.close(); L.length = 0; p.showPopover(); [p.matches(':popover-open'), getComputedStyle(p).position, getComputedStyle(p).display, L.join(' ')].join()",
       "true,fixed,block,closed>open"},
      {"m.showPopover(); p2.showPopover(); [p.matches(':popover-open'), m.matches(':popover-open'), p2.matches(':popover-open')].join()",
       "false,true,true"},
      {"L.length = 0; [p2.togglePopover(), p2.togglePopover(true), p2.togglePopover(false)].join()",
       "false,true,false"},
      {"try { b.showPopover() } catch (x) { x.name }",
       "NotSupportedError"},
      {"try { p2.hidePopover(); 'quiet' } catch (x) { x.name }",
       "quiet"},
      {"inner.showPopover(); outer.showPopover(); inner.showPopover(); [outer.matches(':popover-open'), inner.matches(':popover-open')].join()",
       "true,true"},
      {"outer.hidePopover(); [outer.matches(':popover-open'), inner.matches(':popover-open')].join()",
       "false,false"},
      {"p.addEventListener('beforetoggle', ev => ev.newState === 'open' && ev.preventDefault(), {once: true}); p.showPopover(); p.matches(':popover-open')",
       "false"},
      {"pt.click(); var a1 = p.matches(':popover-open'); pt.click(); [a1, p.matches(':popover-open')].join()",
       "true,false"},
      {"m.hidePopover(); d.requestClose('rc'); g.showModal(); g.addEventListener('cancel', ev => ev.preventDefault(), {once: true}); g.requestClose('no'); var s1 = g.open; g.requestClose('yes'); [s1, g.open, g.returnValue].join()",
       "true,false,yes"},
  };
  for (const Case& c : cases) {
    // Compared before settling, so an answer reflects what the calls did synchronously.
    EXPECT_EQ(s.eval(c.code), c.answer) << c.code;
    // Runs queued events and lays the page out, so the next step measures and hit tests current
    // boxes.
    s.settle();
  }
}

// While a modal dialog shows, presses on the page behind reach the dialog,
// Tab stays inside it and Escape cancels and closes it, handing the focus
// back. An auto popover closes on a press outside it or on Escape, and
// stays open on a press inside it.
TEST(TopLayer, PressesTabAndEscapeFollowTheTopLayer) {
  // The button covers 200 by 40 pixels from the page's corner, so a press at (10, 10) would hit it
  // if nothing lay above.
  Shown s(
      "<body style='margin:0'><button id=b style='display:block;width:200px;height:40px'>page</button>"
      "<dialog id=d><input id=i><button id=ok>ok</button></dialog>"
      "<div popover id=p style='width:100px;height:60px'>pop</div>");
  // The close handler also logs the focused element, which shows whether focus was handed back
  // before the event ran.
  s.eval("var L = []; b.onclick = () => L.push('b'); d.oncancel = () => L.push('cancel');"
         "d.onclose = () => L.push('close:' + d.returnValue + ':' + document.activeElement.id)");
  // Focusing b first gives the dialog an element to return the focus to when it closes.
  EXPECT_EQ(s.eval("b.focus(); d.showModal(); document.activeElement.id"), "i");
  s.settle();
  s.click(10, 10);
  // The empty log shows that b never got its click. The point belongs to the dialog, whose
  // backdrop covers the page, and a press there doesn't close it.
  EXPECT_EQ(s.eval("L.join() + '|' + document.elementFromPoint(10, 10).id + '|' + d.open"), "|d|true");
  {
    // Only the dialog's controls are in the tab order.
    auto doc = s.page().document->borrow();
    // The page's button comes first in the document but is missing here, as the modal dialog makes
    // the rest of the page inert.
    EXPECT_EQ(page::tab_order(*doc), (std::vector<dom::NodeId>{*doc->get_element_by_id("i"),
                                                             *doc->get_element_by_id("ok")}));
  }
  // Three steps over two controls have to come back to one already visited, so this also covers
  // wrapping round at the end.
  for (int step = 0; step < 3; ++step) {
    s.b->focus_step(true);
    const std::string at = s.eval("document.activeElement.id");
    EXPECT_TRUE(at == "i" || at == "ok") << step << " " << at;
  }
  s.b->key_down({Key::Escape, 0}, {});
  s.settle();
  // Cancel comes before close. The empty part in "close::b" is the return value, which Escape
  // leaves unset, and b has the focus again.
  EXPECT_EQ(s.eval("L.join() + '|' + d.open + '|' + d.matches(':modal')"), "cancel,close::b|false|false");

  EXPECT_EQ(s.eval("L.length = 0; p.showPopover(); p.matches(':popover-open')"), "true");
  s.settle();
  // The point is 5px inside the popover's corner, kept on window so that later evals can read it.
  EXPECT_EQ(s.eval("var r = p.getBoundingClientRect(); window.px = r.left + 5; window.py = r.top + 5;"
                   "document.elementFromPoint(px, py).id"),
            "p");
  // std::stof throws if an eval answered with an error text, which fails the test here and not at
  // a misplaced click.
  const float px = std::stof(s.eval("px")), py = std::stof(s.eval("py"));
  s.click(px, py);
  EXPECT_EQ(s.eval("p.matches(':popover-open')"), "true");
  s.click(10, 10);
  // Unlike the modal dialog, a popover leaves the page behind it live: the same press closes p and
  // clicks b.
  EXPECT_EQ(s.eval("p.matches(':popover-open') + '|' + L.join()"), "false|b");
  EXPECT_EQ(s.eval("p.showPopover(); p.matches(':popover-open')"), "true");
  s.b->key_down({Key::Escape, 0}, {});
  s.settle();
  EXPECT_EQ(s.eval("p.matches(':popover-open')"), "false");
}

}  // namespace
