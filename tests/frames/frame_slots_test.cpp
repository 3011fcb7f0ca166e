// A frame's nodes reached by the parent's script: the token lists of its
// elements answer from the frame's document, whichever realm's methods
// read them, and elements adopted between the two documents keep the
// attributes each realm's natives read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "console_lines.h"
#include "page/frames/frame.h"
#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;
using frametest::run_until;

page::Page load_with_frame(pagetest::ScriptedPage& h, SiteServer& site) { return h.load(site.url("/top.html")); }

}  // namespace

// The parent reads a frame element's list through its own methods and
// indices: the answers are the frame's; an edit through the parent's
// methods, which would land in the parent's document, is refused, and the
// frame's own methods still edit its list.
TEST(FrameSlots, TokenListsAnswerFromTheirOwnDocument) {
  SiteServer site({{"/top.html",
                    Answer("text/html",
                           "<p id=m class='main top'>top</p><iframe onload=\"var t = this.contentDocument.getElementById('m'),"
                           " l = t.classList, P = DOMTokenList.prototype, out = [P.contains.call(l, 'inner'),"
                           " P.contains.call(l, 'main'), l[0], l.length, Object.keys(l).join('+'), P.item.call(l, 0),"
                           " l.contains('inner')];"
                           " try { P.add.call(l, 'zz'); out.push('added'); } catch (e) { out.push(e.name); }"
                           " l.add('yy'); out.push(t.className, document.getElementById('m').className);"
                           " console.log(out.join())\" srcdoc=\"<p id=m class=inner>frame</p>\"></iframe>")}});
  pagetest::ScriptedPage h;
  page::Page top = load_with_frame(h, site);
  EXPECT_EQ(run_until(top, 1), std::vector<std::string>{"true,false,inner,1,0,inner,true,TypeError,inner yy,main top"});
}

// Elements of both realms move between the documents of both realms by
// adoption (a move into the other realm's makes the element that realm's)
// while the element's realm changes its attributes through its own methods
// (seeded); every read, by the element's realm (its natives) and by the
// other (the script way), matches the model kept beside them.
TEST(FrameSlots, SeededAttributesFollowElementsOfBothRealms) {
  const std::string walk =
      "var seed = 11, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
      "var w = this.contentWindow, pool = [], model = new Map(), realmOf = new Map(), wrong = 0, reads = 0;"
      "var names = ['data-id', 'title', 'class'], texts = ['', 'v', '1', 'x y', 'a'.repeat(70)];"
      // Each realm's own functions, its documents and the calls its natives answer.
      "var realms = [{ docs: [document, document.implementation.createHTMLDocument('t')],"
      "  set: (e, n, v) => e.setAttribute(n, v), get: (e, n) => e.getAttribute(n), remove: (e, n) => e.removeAttribute(n) },"
      " { docs: [w.document, w.document.implementation.createHTMLDocument('f')],"
      "  set: new w.Function('e', 'n', 'v', 'e.setAttribute(n, v)'), get: new w.Function('e', 'n', 'return e.getAttribute(n)'),"
      "  remove: new w.Function('e', 'n', 'e.removeAttribute(n)') }];"
      "for (let i = 0; i < 12; i++) { const r = i % 2, d = realms[r].docs[i % 4 < 2 ? 0 : 1], e = d.createElement('li');"
      "  d.body.appendChild(e); pool.push(e); model.set(e, new Map()); realmOf.set(e, r); }"
      "for (let s = 0; s < 600; s++) {"
      "  const e = pool[rand(pool.length)], m = model.get(e), r = realmOf.get(e), n = names[rand(names.length)];"
      "  const v = texts[rand(texts.length)];"
      "  switch (rand(5)) {"
      "    case 0: case 1: realms[r].set(e, n, v); m.set(n, v); break;"
      "    case 2: realms[r].remove(e, n); m.delete(n); break;"
      "    case 3: { const to = realms[r].docs[rand(2)]; to.body.appendChild(to.adoptNode(e)); break; }"
      "    default: { const to = realms[1 - r].docs[rand(2)]; to.body.appendChild(to.adoptNode(e)); realmOf.set(e, 1 - r);"
      "      if (e.ownerDocument !== to) wrong++; }"
      "  }"
      "  for (const el of pool) { const k = names[rand(names.length)], want = model.get(el).has(k) ? model.get(el).get(k) : null;"
      "    const own = realmOf.get(el); reads += 2;"
      "    if (realms[own].get(el, k) !== want) wrong++; if (realms[1 - own].get(el, k) !== want) wrong++; }"
      "}"
      "console.log(wrong + ' of ' + reads)";
  SiteServer site({{"/top.html", Answer("text/html", "<iframe onload=\"" + walk + "\" srcdoc=\"<p>frame</p>\"></iframe>")}});
  pagetest::ScriptedPage h;
  page::Page top = load_with_frame(h, site);
  EXPECT_EQ(run_until(top, 1), std::vector<std::string>{"0 of 14400"});
}
