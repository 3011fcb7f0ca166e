// The release of dropped nodes: trees no script can reach any more are freed
// between tasks and their ids reused, while every tree a wrapper, a pending
// load or a template still reaches keeps its nodes and its wrappers.
#include <gtest/gtest.h>

#include "js/fake_host.h"
#include "js/natives_dom.h"
#include "js/node_release.h"

using js_test::Page;

namespace {

// Sweeps now, then takes the released ids as the page does before reuse.
size_t sweep_and_drain(Page& p) {
  js::sweep_nodes(p.engine->realm(), true);
  return p.document->borrow_mut()->take_released().size();
}

}  // namespace

TEST(NodeRelease, CreatingAndDroppingElementsStaysBounded) {
  Page p;
  size_t arena_after_first_round = 0;
  for (int round = 0; round < 100; ++round) {
    // Each task makes 1,000 elements, half of them in a detached tree with
    // text, and drops them all.
    p.run("for (let i = 0; i < 500; i++) { const d = document.createElement('div'); d.id = 'x' + i;"
          " const s = document.createElement('span'); s.textContent = 'text ' + i; d.appendChild(s); }");
    p.document->borrow_mut()->take_released();
    if (round == 0) arena_after_first_round = p.document->borrow()->nodes.size();
  }
  sweep_and_drain(p);
  auto doc = p.document->borrow();
  // 150,000 nodes were made; the arena holds no more than a few rounds' worth.
  EXPECT_GT(doc->created(), 150'000u);
  EXPECT_LT(doc->nodes.size(), arena_after_first_round + 20'000);
  EXPECT_LT(doc->live_nodes(), 50u);
}

// Trees whose wrappers hold each other (expandos, a listener's closure on a
// detached node) are garbage that only the collector can tell from reachable
// trees. They may wait between sweeps, but once they add up they go, while a
// reachable tree tied up the same way keeps its nodes and expandos.
TEST(NodeRelease, TreesTiedUpThroughTheirWrappersAreFreedOnceTheyAddUp) {
  Page p("<!doctype html><body></body>");
  p.run(R"(
    var kept = document.createElement('ul');
    kept.self = kept;
    kept.appendChild(document.createElement('li')).owner = kept;
  )");
  for (int round = 0; round < 60; ++round) {
    p.run("for (let i = 0; i < 250; i++) { const d = document.createElement('div');"
          " const s = d.appendChild(document.createElement('span')); d.partner = s; s.partner = d;"
          " const b = document.createElement('b'); b.onclick = () => b.title;"
          " b.appendChild(document.createElement('i')).host = b; }");
    p.document->borrow_mut()->take_released();
  }
  {
    auto doc = p.document->borrow();
    // 60,000 nodes were made in tied-up trees.
    EXPECT_GT(doc->created(), 60'000u);
    EXPECT_LT(doc->live_nodes(), 20'000u);
  }
  sweep_and_drain(p);
  EXPECT_LT(p.document->borrow()->live_nodes(), 50u);
  EXPECT_EQ(p.eval("kept.self === kept && kept.firstChild.owner === kept && kept.firstChild.parentNode === kept"),
            "true");
}

TEST(NodeRelease, ReachableTreesKeepTheirNodesAndWrappers) {
  Page p("<!doctype html><body><p id=anchor></p></body>");
  p.run(R"(
    // Reached from a global through one wrapper: its children keep their
    // expandos and identity even though no one holds their wrappers.
    var kept = document.createElement('ul');
    for (let i = 0; i < 3; i++) { const li = document.createElement('li'); li.mark = i; kept.appendChild(li); }
    // Reached only through an expando of a connected element.
    document.getElementById('anchor').side = document.createElement('em');
    document.getElementById('anchor').side.appendChild(document.createTextNode('side'));
    // Reached only through a listener's closure on a connected element.
    (function () {
      const hidden = document.createElement('b');
      hidden.textContent = 'hidden';
      document.body.addEventListener('ping', () => { window.heard = hidden.textContent; });
    })();
    // A detached template with content, held by a wrapper.
    var tmpl = document.createElement('template');
    tmpl.innerHTML = '<i>inside</i>';
    // A tree reached only from a node inside it that was never wrapped before
    // the sweep: wrapping it later must find the same parent wrapper.
    var leaf = document.createElement('div');
    leaf.appendChild(document.createElement('section')).appendChild(document.createElement('q'));
    leaf.firstChild.marked = true;
    leaf = leaf.firstChild.firstChild;
    // Dropped trees.
    for (let i = 0; i < 200; i++) document.createElement('div').appendChild(document.createElement('a'));
  )");
  EXPECT_GT(sweep_and_drain(p), 300u);
  p.run("for (let i = 0; i < 50; i++) document.createElement('p');");
  sweep_and_drain(p);
  EXPECT_EQ(p.eval("Array.from(kept.children, li => li.mark).join()"), "0,1,2");
  EXPECT_EQ(p.eval("kept.firstChild === kept.children[0] && kept.firstChild.parentNode === kept"), "true");
  EXPECT_EQ(p.eval("document.getElementById('anchor').side.textContent"), "side");
  EXPECT_EQ(p.eval("document.body.dispatchEvent(new Event('ping')); window.heard"), "hidden");
  EXPECT_EQ(p.eval("tmpl.content.firstChild.outerHTML"), "<i>inside</i>");
  EXPECT_EQ(p.eval("leaf.parentNode.marked + ' ' + leaf.parentNode.parentNode.nodeName"), "true DIV");
}

// A live list reached alone keeps the node it reads, so its items stay that
// node's children across sweeps that free and reuse the ids around it.
TEST(NodeRelease, LiveListsKeepTheNodeTheyRead) {
  Page p("<!doctype html><body></body>");
  p.run(R"(
    var lists = [];
    for (const kind of ['children', 'childNodes', 'byTag']) {
      const d = document.createElement('div');
      d.innerHTML = '<b>' + kind + '</b><i></i>';
      lists.push(kind === 'byTag' ? d.getElementsByTagName('i') : d[kind]);
    }
    for (let i = 0; i < 200; i++) document.createElement('div').appendChild(document.createElement('a'));
  )");
  EXPECT_GT(sweep_and_drain(p), 300u);
  p.run("for (let i = 0; i < 300; i++) document.createElement('p').textContent = 'new';");
  sweep_and_drain(p);
  EXPECT_EQ(p.eval("[lists[0][0].textContent, lists[1].length, lists[1][0].textContent, lists[2].length,"
                   " lists[0][1] === lists[0][0].parentNode.lastChild, lists[0][0].parentNode.children === lists[0]]"
                   ".join()"),
            "children,2,childNodes,1,true,true");
}

TEST(NodeRelease, ReusedIdsCarryNoStaleState) {
  Page p;
  p.run(R"(
    var svgId = -1;
    (function () {
      const c = document.createElementNS('http://www.w3.org/2000/svg', 'circle');
      c.setAttribute('r', '5');
    })();
  )");
  size_t freed = sweep_and_drain(p);
  EXPECT_GE(freed, 1u);
  // The freed slots are reused by the next creations; each new node is what
  // it was made as, with nothing of the node that had the id before.
  EXPECT_EQ(p.eval("const made = []; for (let i = 0; i < 8; i++) made.push(document.createElement('circle'));"
                   "made.every(e => e instanceof HTMLUnknownElement && !e.hasAttribute('r') && "
                   "e.namespaceURI === 'http://www.w3.org/1999/xhtml')"),
            "true");
  EXPECT_EQ(p.document->borrow()->live_nodes(), p.document->borrow()->nodes.size());
}

// A released id names no node: a tree native handed one (as a stale number
// would be) links nothing, so when creation reuses the slot the new node is
// not already the child of some parent.
TEST(NodeRelease, NativesRefuseReleasedIds) {
  Page p("<!doctype html><body><p id=p></p></body>");
  p.run("(function () { document.createElement('div'); })();");
  js::sweep_nodes(p.engine->realm(), true);
  auto released = p.document->borrow_mut()->take_released();
  ASSERT_FALSE(released.empty());
  dom::NodeId freed = released.front();
  js::RealmState& realm = p.engine->realm();
  dom::NodeId para = *p.document->borrow()->get_element_by_id("p");
  JSValue args[2] = {JS_NewUint32(realm.context, para), JS_NewUint32(realm.context, freed)};
  JS_FreeValue(realm.context, js::n_append(realm.context, realm, 2, args));
  EXPECT_FALSE(p.document->borrow()->node(para).first_child);
  // The next node made takes the freed slot and starts without links.
  EXPECT_EQ(p.eval("const s = document.createElement('span'); [s.parentNode, document.getElementById('p').childNodes.length].join()"),
            ",0");
  EXPECT_FALSE(p.document->borrow()->node(freed).parent);
}

// A frozen wrapper cannot be tied to the rest of its tree for the collector,
// so its tree stays whole; the dropped trees of the same sweep, before and
// after it, are still freed, and a reached tree among them keeps its wrappers.
TEST(NodeRelease, AFrozenWrapperKeepsItsTreeAmongFreedOnes) {
  Page p("<!doctype html><body></body>");
  p.run(R"(
    for (let i = 0; i < 100; i++) document.createElement('div').appendChild(document.createElement('a'));
    var frozen = document.createElement('ul');
    frozen.appendChild(document.createElement('li')).mark = 'li';
    frozen.firstChild.appendChild(document.createElement('b'));
    Object.freeze(frozen.firstChild);
    var held = document.createElement('ol');
    held.appendChild(document.createElement('li')).mark = 'held';
    frozen = new WeakRef(frozen.firstChild.firstChild);
    for (let i = 0; i < 100; i++) document.createElement('div').appendChild(document.createElement('a'));
  )");
  EXPECT_EQ(sweep_and_drain(p), 400u);
  p.run("for (let i = 0; i < 50; i++) document.createElement('p');");
  sweep_and_drain(p);
  EXPECT_EQ(p.eval("const b = frozen.deref(); b.parentNode.mark + ' ' + b.parentNode.parentNode.nodeName + ' ' + "
                   "Object.isFrozen(b.parentNode)"),
            "li UL true");
  EXPECT_EQ(p.eval("held.firstChild.mark + ' ' + (held.firstChild.parentNode === held)"), "held true");
}

// The wrappers are found by node id without reading anything a page can
// change: numbered properties put on Array.prototype or Object.prototype and
// a replaced Array.prototype.at reach neither lookups nor the sweep, and a
// node keeps its one wrapper across sweeps that free the trees around it.
TEST(NodeRelease, WrapperLookupsIgnoreWhatPagesPutOnArrays) {
  Page p("<!doctype html><body><p id=p>text</p></body>");
  p.run(R"(
    var bad = 0, planted = { planted: true };
    for (let i = 0; i < 3000; i++) Array.prototype[i] = planted;
    Object.prototype[3001] = planted;
    Array.prototype.at = function () { bad++; return undefined; };
    var para = document.getElementById('p'), kept = para.firstChild;
    for (let i = 0; i < 400; i++) document.createElement('div').appendChild(document.createElement('a'));
  )");
  EXPECT_GE(sweep_and_drain(p), 800u);
  EXPECT_EQ(p.eval("const made = []; for (let i = 0; i < 50; i++) made.push(document.createElement('span'));"
                   "[document.getElementById('p') === para, para.firstChild === kept, kept.data,"
                   " made.every(e => e !== planted && e.parentNode === null && e.localName === 'span'),"
                   " document.querySelectorAll('p')[0] === para, bad].join()"),
            "true,true,text,true,true,0");
  p.run("para.addEventListener('click', e => { bad += e.target === para ? 0 : 100 }); para.click();");
  EXPECT_EQ(p.eval("bad"), "0");
}

// A sweep over a document whose nodes all hang in its tree has nothing to
// release; a single root without a parent anywhere in the arena, a node the
// parser made as well as one a script made, has every tree planned: a
// dropped tree goes, while a template's contents and a shadow tree stay.
TEST(NodeRelease, EveryTreeWithoutTheDocumentIsFound) {
  struct Case {
    const char* change;
    size_t released;
    const char* read;
    const char* answer;
  };
  const Case cases[] = {
      {"", 0, "document.body.firstChild.textContent", "a1"},
      {"document.getElementById('a').remove()", 2, "document.body.firstChild.localName", "template"},
      {"document.createElement('div').append('x')", 2, "document.body.firstChild.textContent", "a1"},
      {"document.body.attachShadow({mode: 'open'}).innerHTML = '<b>s</b>'", 0, "document.body.shadowRoot.textContent",
       "s"},
      {"document.querySelector('template').content.firstChild.id = 'i'", 0,
       "document.querySelector('template').content.textContent", "t"},
      // The template, its content fragment and the content's two nodes.
      {"document.querySelector('template').remove()", 4, "document.body.lastChild.previousSibling.id", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Page p("<!doctype html><body><p id=a>a1</p><template id=t><i>t</i></template>u</body>");
    sweep_and_drain(p);
    p.run(c.change);
    EXPECT_EQ(sweep_and_drain(p), c.released);
    EXPECT_EQ(p.eval(c.read), c.answer);
  }
}

// Seeded trees of many shapes (wide, deep, one node), some nodes wrapped and
// marked, some not, each dropped or kept in one of the ways a page keeps a
// tree (connected, held by a global through an inner node, held by an
// expando of a connected element). A sweep frees exactly the nodes of the
// dropped trees, as counted from the markup that built them; the kept trees
// keep their wrappers, marks and text; and the nodes made next in the freed
// slots come with wrappers of their own, never one left from the node that
// had the id before.
TEST(NodeRelease, SeededTreesFreeExactlyTheDroppedOnes) {
  for (int seed : {1, 7, 42, 1234, 99991}) {
    SCOPED_TRACE(seed);
    Page p("<!doctype html><body><p id=anchor></p></body>");
    sweep_and_drain(p);
    p.run("var seed = " + std::to_string(seed) + ";" + R"(
      function rnd(n) { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; }
      // Markup of `budget` nodes at most, nested up to `depth`; counts what it makes.
      var made = 0;
      function markup(depth, budget) {
        let out = '', text = false;
        while (budget > 0) {
          // Two texts in a row would parse as one node.
          text = !text && (rnd(3) === 0 || depth === 0);
          if (text) { out += 't'; made++; budget--; continue; }
          if (depth === 0) break;
          const tag = ['span', 'b', 'i', 'em'][rnd(4)], cls = rnd(2) ? ' class="c' + rnd(5) + ' d"' : '';
          const inner = rnd(budget);
          made++;
          out += '<' + tag + cls + ' data-n=' + rnd(100) + '>' + markup(depth - 1, inner) + '</' + tag + '>';
          budget -= inner + 1;
        }
        return out;
      }
      var held = [], expected = 0, kept = [];
      const anchor = document.getElementById('anchor');
      for (let t = 0; t < 60; t++) {
        const root = document.createElement('div');
        made = 1;
        root.innerHTML = markup(rnd(2) ? 12 : 2, 1 + rnd(40));
        // Now and then an SVG element or a script element, which the
        // script keeps by id, as a child of the root.
        const kind = rnd(6);
        if (kind === 0) root.appendChild(document.createElementNS('http://www.w3.org/2000/svg', 'circle')).mark = 'svg';
        if (kind === 1) root.appendChild(document.createElement('script')).mark = 'script';
        if (kind < 2) made++;
        const count = made;
        // Some nodes get wrappers, and half of those a mark.
        const marked = [];
        for (let n = root, k = 0; n && k < 30; k++) {
          if (rnd(2)) { n.mark = t + ':' + k; marked.push(n); }
          n = rnd(2) ? n.firstChild || n.nextSibling : n.nextSibling || n.parentNode && n.parentNode.nextSibling;
        }
        const fate = rnd(4);
        if (fate === 0) { expected += count; continue; }
        if (fate === 1) document.body.appendChild(root);
        if (fate === 2) held.push(marked.length ? marked[marked.length - 1] : root);
        if (fate === 3) anchor['tree' + t] = root;
        kept.push({ root, text: root.textContent, marked: marked.map(n => [n, n.mark]) });
      }
    )");
    const size_t expected = std::stoul(p.eval("expected"));
    EXPECT_EQ(sweep_and_drain(p), expected);
    EXPECT_EQ(p.eval("kept.every(k => k.root.textContent === k.text &&"
                     " k.marked.every(([n, m]) => n.mark === m && k.root.contains(n)) &&"
                     " Array.from(k.root.children).every(c => c.mark !== 'svg' || c instanceof SVGCircleElement))"),
              "true");
    // The freed slots are taken again: no new node has an old node's wrapper.
    EXPECT_EQ(p.eval("let stale = 0; for (let i = 0; i < " + std::to_string(expected + 50) +
                     "; i++) { const e = document.createElement('p');"
                     " if ('mark' in e || e.localName !== 'p' || e.parentNode !== null ||"
                     " !(e instanceof HTMLParagraphElement) || e.namespaceURI !== 'http://www.w3.org/1999/xhtml') stale++; }"
                     " stale"),
              "0");
  }
}
