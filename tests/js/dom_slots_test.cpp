// The layer's internal slots (a wrapper's node id and tag, an event's
// flags, a canvas's context, a port's id) are keys no page can list, copy or
// see through a proxy's traps; and the natives that read them answer as the
// script methods do while attributes change, elements move between
// documents and wrappers are released and made again.
#include <gtest/gtest.h>

#include <string>

#include "js/fake_host.h"
#include "js/node_release.h"

using js_test::Page;

namespace {

// `leaks(x)`: what of x's internal slots a page could find, by every way of
// listing or copying own keys; "" when nothing.
constexpr std::string_view kLeaks = R"(
  function leaks(x) {
    const out = [];
    const symbols = o => Reflect.ownKeys(o).filter(k => typeof k === 'symbol');
    const note = (how, keys) => { if (keys.length) out.push(how + ':' + keys.map(String).join('/')); };
    note('ownKeys', symbols(x));
    note('getOwnPropertySymbols', Object.getOwnPropertySymbols(x));
    note('descriptors', symbols(Object.getOwnPropertyDescriptors(x)));
    try { note('assign', symbols(Object.assign({}, x))); } catch (e) { out.push('assign threw ' + e.name); }
    try { note('spread', symbols({ ...x })); } catch (e) { out.push('spread threw ' + e.name); }
    // A proxy listing a target's names leaves out no fixed key of it (an
    // invariant a hidden fixed symbol would break); one listing the
    // target's keys lists no slot.
    try { Reflect.ownKeys(new Proxy(x, { ownKeys: t => Object.getOwnPropertyNames(t) })); }
    catch (e) { out.push('names-only ownKeys trap threw'); }
    try { note('ownKeys trap', symbols(new Proxy(x, { ownKeys: t => Reflect.ownKeys(t) }))); }
    catch (e) { out.push('ownKeys trap threw ' + e.name); }
    for (const k in x) if (String(k).indexOf('larkspan') >= 0) out.push('for-in:' + k);
    try { JSON.stringify(x); } catch (e) { if (!(e instanceof TypeError)) out.push('JSON threw ' + e.name); }
    try { note('clone', symbols(structuredClone(x))); }
    catch (e) { if (e.name !== 'DataCloneError') out.push('clone threw ' + e.name); }
    return out.join(' ');
  }
  // The keys a proxy's traps were handed while `use` ran on it, other than
  // the well-known symbols.
  function trapKeys(target, use) {
    const seen = new Set(), known = new Set(Object.getOwnPropertyNames(Symbol).map(n => Symbol[n]));
    const log = k => { if (typeof k === 'symbol' && !known.has(k)) seen.add(String(k)); };
    const traps = {};
    for (const t of ['get', 'set', 'has', 'getOwnPropertyDescriptor', 'defineProperty', 'deleteProperty'])
      traps[t] = (...a) => { log(a[1]); return Reflect[t](target, ...a.slice(1, t === 'get' ? 2 : undefined)); };
    const answer = use(new Proxy(target, traps));
    return [...seen].join('/') + '|' + String(answer);
  }
)";

}  // namespace

// Every kind of object the layer makes, from the nodes to the workers'
// ports, keeps its slots out of every listing a page can make.
TEST(DomSlots, InternalSlotsAreListedNowhere) {
  Page p("<!doctype html><body><p id=p class=c data-k=v style='color: red'>text<!--note--></p>"
         "<svg id=s><circle></circle></svg><template id=t><i></i></template><audio id=a></audio></body>");
  p.run(kLeaks);
  p.run("var el = document.getElementById('p'); el.classList; el.style; el.dataset; el.attributes;"
        "var canvas = document.createElement('canvas'), channel = new MessageChannel();");
  struct Case {
    const char* what;
    const char* make;
  };
  const Case cases[] = {
      {"element", "el"},
      {"made element", "document.createElement('li')"},
      {"svg element", "document.getElementById('s').firstChild"},
      {"text", "el.firstChild"},
      {"comment", "el.lastChild"},
      {"document", "document"},
      {"fragment", "document.createDocumentFragment()"},
      {"template content", "document.getElementById('t').content"},
      {"other document", "document.implementation.createHTMLDocument('x')"},
      {"attr", "el.getAttributeNode('class')"},
      {"token list", "el.classList"},
      {"style", "el.style"},
      {"dataset", "el.dataset"},
      {"attribute map", "el.attributes"},
      {"node list", "document.querySelectorAll('p')"},
      {"live collection", "document.body.children"},
      {"child nodes", "el.childNodes"},
      {"event", "new Event('x')"},
      {"dispatched event", "(function () { let got; el.addEventListener('y', e => { got = e; e.stopPropagation(); });"
                           " el.dispatchEvent(new CustomEvent('y', { detail: 1 })); return got; })()"},
      {"mouse event", "new MouseEvent('click')"},
      {"canvas", "canvas"},
      {"2d context", "canvas.getContext('2d')"},
      {"image data", "canvas.getContext('2d').getImageData(0, 0, 1, 1)"},
      {"media element", "document.getElementById('a')"},
      {"range", "document.createRange()"},
      {"mutation observer", "new MutationObserver(() => {})"},
      {"message channel", "channel"},
      {"message port", "channel.port1"},
      {"broadcast channel", "new BroadcastChannel('b')"},
      {"url", "new URL('https://example.test/a?b=c')"},
      {"search params", "new URLSearchParams('a=b')"},
      {"blob", "new Blob(['x'])"},
      {"abort signal", "new AbortController().signal"},
      {"headers", "new Headers({ a: 'b' })"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.eval(std::string("leaks(") + c.make + ")"), "") << c.what;
  }
  // Slots looked for by the names pages might guess are not there either.
  EXPECT_EQ(p.eval("[Symbol.for('larkspan.node'), Symbol.for('larkspan.port')].map(k => el[k] === undefined &&"
                   " channel.port1[k] === undefined).join()"),
            "true,true");
}

// The layer reads its slots through a proxy of its own objects as through
// the object, and the proxy's traps are never handed their keys.
TEST(DomSlots, ProxiesNeverSeeTheSlotKeys) {
  Page p("<!doctype html><body><ul id=u><li id=a class='x y' title=t>one</li><li id=b>two</li></ul></body>");
  p.run(kLeaks);
  p.run("var a = document.getElementById('a'), u = document.getElementById('u');");
  struct Case {
    const char* target;
    const char* use;
    const char* want;
  };
  const Case cases[] = {
      {"a", "x => Element.prototype.getAttribute.call(x, 'title')", "|t"},
      {"a", "x => Element.prototype.matches.call(x, 'li.x')", "|true"},
      {"a", "x => DOMTokenList.prototype.contains.call(a.classList, 'y') && x.id", "|a"},
      {"a", "x => Node.prototype.contains.call(u, x)", "|true"},
      {"a", "x => Object.getOwnPropertyDescriptor(Node.prototype, 'textContent').get.call(x)", "|one"},
      {"u", "x => x.appendChild(document.createElement('li')) && x.children.length", "|3"},
      {"a", "x => { u.appendChild(x); return u.lastElementChild.id; }", "|a"},
      {"a", "x => Object.getOwnPropertyDescriptor(Element.prototype, 'classList').get.call(x).length", "|2"},
      {"new Event('e')", "x => Event.prototype.stopPropagation.call(x) + ' ' + x.type", "|undefined e"},
      {"document.createElement('canvas')", "x => HTMLCanvasElement.prototype.getContext.call(x, '2d').canvas.width",
       "|300"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.eval(std::string("trapKeys(") + c.target + ", " + c.use + ")"), std::string(c.want))
        << c.use;
  }
  // A revoked proxy still fails as one.
  EXPECT_EQ(p.eval("var r = Proxy.revocable(a, {}); r.revoke(); try { Element.prototype.getAttribute.call(r.proxy, 'id'); }"
                   " catch (e) { e.name }"),
            "TypeError");
}

namespace {

// The seeded walk of attribute changes and reads: `seed` picks, step by
// step, an element of a pool spread over the document, a detached tree and
// a document of its own, a change (the native and script ways to set and
// remove attributes, moves between the trees and documents, replacement by
// re-parsed markup, the release of dropped elements between tasks) and reads
// of random names, each checked against a model of every element's
// attributes. Answers the number of wrong reads, then the reads made.
std::string seeded_walk(Page& p, uint32_t seed) {
  p.run("var seed = " + std::to_string(seed) + R"(;
    var rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
    var other = document.implementation.createHTMLDocument('o'), detached = document.createElement('div');
    var homes = [document.body, detached, other.body];
    var names = ['data-id', 'title', 'class', 'data-x', 'lang', 'dir'];
    var texts = ['', 'v', 'w', '0', '1', '12', 'x y', 'caf\u00e9', 'a'.repeat(70), 'b'.repeat(65), '\u{1F600}'];
    var pool = [], model = new Map(), wrong = 0, reads = 0, attrsToo = false;
    function make(doc) {
      const el = doc.createElement(['li', 'div', 'span', 'p'][rand(4)]);
      model.set(el, new Map()); pool.push(el); return el;
    }
    for (let i = 0; i < 40; i++) homes[i % 3].appendChild(make(homes[i % 3].ownerDocument));
  )");
  p.run(R"(
    function check(el) {
      for (let k = 0; k < 3; k++) {
        const n = names[rand(names.length)], want = model.get(el).has(n) ? model.get(el).get(n) : null;
        const spelled = rand(3) ? n : n.toUpperCase();
        reads++;
        if (el.getAttribute(spelled) !== want || el.hasAttribute(spelled) !== (want !== null)) wrong++;
      }
    }
    function step() {
      const el = pool[rand(pool.length)], m = model.get(el), n = names[rand(names.length)];
      const v = texts[rand(texts.length)];
      switch (rand(10)) {
        case 0: case 1: case 2: el.setAttribute(rand(2) ? n : n.toUpperCase(), v); m.set(n, v); break;
        case 3: el.removeAttribute(n); m.delete(n); break;
        case 4: if (n === 'title') { el.title = v; m.set(n, v); } else { el.toggleAttribute(n); m.has(n) ? m.delete(n) : m.set(n, ''); } break;
        case 5: if (attrsToo && el.hasAttribute(n)) { el.getAttributeNode(n).value = v; m.set(n, v); } break;
        case 6: { const home = homes[rand(3)]; home.appendChild(home.ownerDocument.adoptNode(el)); break; }
        case 7: el.remove(); break;
        case 8: {
          // The element is replaced by a parsed copy of its markup.
          if (!el.parentNode) break;
          const box = el.ownerDocument.createElement('div');
          box.innerHTML = el.outerHTML;
          const copy = box.firstChild;
          el.replaceWith(copy);
          model.set(copy, new Map(m)); pool[pool.indexOf(el)] = copy; model.delete(el);
          break;
        }
        default: {
          // Dropped for good: a new one (maybe under the same id) takes its place.
          const i = pool.indexOf(el); el.remove(); model.delete(el);
          pool[i] = pool[pool.length - 1]; pool.pop();
          const home = homes[rand(3)]; home.appendChild(make(home.ownerDocument));
        }
      }
      check(pool[rand(pool.length)]);
      check(model.has(el) ? el : pool[rand(pool.length)]);
    }
  )");
  for (int task = 0; task < 30; task++) {
    // Once an Attr node is made, writes take the script's way: the late
    // tasks only.
    if (task == 20) p.run("attrsToo = true;");
    const std::string ran = p.eval("for (let s = 0; s < 60; s++) step(); 'ran'");
    if (ran != "ran") return ran;
    js::sweep_nodes(p.engine->realm(), true);
    p.document->borrow_mut()->take_released();
  }
  return p.eval("wrong + ' of ' + reads");
}

}  // namespace

TEST(DomSlots, SeededReadsFollowChangesMovesAndReleases) {
  for (uint32_t seed : {1u, 7u, 2024u, 90210u}) {
    Page p;
    EXPECT_EQ(seeded_walk(p, seed), "0 of 10800") << "seed " << seed;
  }
}

// Values read again come back equal, whichever element or attribute gave
// them before, and wrappers released and made again for reused ids hold
// only their own node's state.
TEST(DomSlots, ValuesAndWrappersAfterIdsAreReused) {
  Page p;
  p.run("var rounds = [], kept = document.body.appendChild(document.createElement('p'));"
        "kept.setAttribute('data-v', 'kept');");
  for (int round = 0; round < 6; round++) {
    const std::string r = std::to_string(round);
    p.run("(function () { const made = []; for (let i = 0; i < 300; i++) {"
          "  const d = document.createElement(i % 2 ? 'div' : 'span'); d.setAttribute('data-v', 'r" + r + "-' + (i % 7));"
          "  d.setAttribute('title', i % 3 ? 'same' : 'r" + r + "'); made.push(d); }"
          " let wrong = 0; for (const d of made) if (d.getAttribute('data-v') !== 'r" + r + "-' + (made.indexOf(d) % 7) ||"
          "   d.getAttribute('TITLE') !== (made.indexOf(d) % 3 ? 'same' : 'r" + r + "') || d.hasAttribute('id')) wrong++;"
          " rounds.push(wrong + '/' + (made[0].getAttribute('data-v') === made[7].getAttribute('data-v'))); })();");
    js::sweep_nodes(p.engine->realm(), true);
    p.document->borrow_mut()->take_released();
  }
  EXPECT_EQ(p.eval("rounds.join()"), "0/true,0/true,0/true,0/true,0/true,0/true");
  EXPECT_EQ(p.eval("[kept.getAttribute('data-v'), kept === document.body.lastChild, kept.parentNode === document.body,"
                   " document.body.lastChild.getAttribute('data-v')].join()"),
            "kept,true,true,kept");
}
