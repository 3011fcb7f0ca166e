// The whole-document lookups read the realm's lists of elements by tag,
// class, id and name: after every kind of change to the
// tree and to the attributes they list by, each lookup must answer what a
// walk of the tree answers, in the same order.
#include <gtest/gtest.h>

#include "js/element_index.h"
#include "js/fake_host.h"
#include "js/node_release.h"
#include "js/realm.h"

using js_test::Page;

namespace {

// Defines check(): every lookup against a walk of the tree from the document
// (template contents and shadow trees not entered), answering "ok" or the
// first lookup that differs.
constexpr const char* kCheck = R"(
  function walk(pred) {
    const out = [];
    (function visit(n) {
      for (let c = n.firstChild; c; c = c.nextSibling) {
        if (c.nodeType !== 1) continue;
        if (pred(c)) out.push(c);
        if (c.localName !== 'template') visit(c);
      }
    })(document);
    return out;
  }
  const has = (e, c) => (' ' + (e.getAttribute('class') || '').split(/\s+/).join(' ') + ' ').includes(' ' + c + ' ');
  const lookups = [
    ["byClass x", () => document.getElementsByClassName('x'), e => has(e, 'x')],
    ["byClass 'y x'", () => document.getElementsByClassName(' y x'), e => has(e, 'x') && has(e, 'y')],
    ["byClass none", () => document.getElementsByClassName('none'), e => false],
    ["byTag P", () => document.getElementsByTagName('P'), e => e.localName === 'p'],
    ["byName n", () => document.getElementsByName('n'), e => e.getAttribute('name') === 'n'],
    ["byName none", () => document.getElementsByName('none'), e => false],
    ["qsa .x", () => document.querySelectorAll('.x'), e => has(e, 'x')],
    ["qsa p.x", () => document.querySelectorAll('p.x'), e => e.localName === 'p' && has(e, 'x')],
    ["qsa section .x", () => document.querySelectorAll('section .x'),
     e => has(e, 'x') && !!e.parentNode.closest('section')],
    ["qsa #a", () => document.querySelectorAll('#a'), e => e.id === 'a'],
    ["qs .x", () => [document.querySelector('.x')].filter(Boolean), e => has(e, 'x'), true],
    ["qs p", () => [document.querySelector('p')].filter(Boolean), e => e.localName === 'p', true],
    ["byId a", () => [document.getElementById('a')].filter(Boolean), e => e.id === 'a', true],
    ["byId b", () => [document.getElementById('b')].filter(Boolean), e => e.id === 'b', true],
  ];
  function check() {
    for (const [name, look, pred, first] of lookups) {
      const got = Array.from(look());
      let want = walk(pred);
      if (first) want = want.slice(0, 1);
      if (got.length !== want.length || got.some((e, i) => e !== want[i])) {
        const show = l => l.map(e => e.localName + (e.id ? '#' + e.id : '') + '.' + e.className).join(' ');
        return name + ': got [' + show(got) + '] want [' + show(want) + ']';
      }
    }
    return 'ok';
  }
)";

// Sweeps now and takes the released ids, as the page does before their reuse.
void sweep_and_drain(Page& p) {
  js::sweep_nodes(p.engine->realm(), true);
  p.document->borrow_mut()->take_released();
}

}  // namespace

TEST(ElementIndex, LookupsFollowEveryChangeToTheTreeAndTheListedAttributes) {
  // Enough other elements that the lists take the changes below without
  // reading the whole arena again.
  std::string filler;
  for (int i = 0; i < 5000; ++i) filler += "<i></i>";
  Page p("<!doctype html><body><div id=a class=x><p class='x y' name=n>1</p><template><p class=x id=a name=n>t</p>"
         "</template></div><section><p class=x id=b>2</p><p name=n>3</p></section>" + filler + "</body>");
  p.run(kCheck);
  ASSERT_EQ(p.eval("check() + check()"), "okok");
  // The two rounds above repeated the whole-document lookups: the lists are in use.
  ASSERT_TRUE(p.engine->realm().element_index);
  EXPECT_GT(p.engine->realm().element_index->scanned, 0u);
  const char* steps[] = {
      "var n = document.createElement('p'); n.className = 'x'; document.body.prepend(n)",
      "document.body.append(document.querySelector('.x'))",
      "document.querySelector('section p:not([class])').className = 'x y'",
      "document.getElementById('b').removeAttribute('class')",
      "document.getElementById('b').id = 'a'; document.getElementById('a').removeAttribute('id')",
      "document.createElement('div').className = 'x'",
      "var t = document.createElement('template'), q = document.createElement('p'); q.className = 'x'; q.id = 'a';"
      " t.appendChild(q); document.body.append(t)",
      "var h = document.createElement('div'); document.body.append(h);"
      " h.attachShadow({mode: 'open'}).innerHTML = '<p class=x id=a>s</p>'",
      "document.querySelector('section').remove()",
      "var box = document.createElement('div'); box.innerHTML = '<p class=\"x x\">4</p><section><i class=x></i></section>';"
      " document.body.insertBefore(box, document.body.firstChild)",
      "document.body.firstChild.firstChild.setAttribute('class', 'y x'); document.body.lastChild.id = 'b'",
      "document.body.firstChild.firstChild.setAttribute('name', 'n')",
      "document.body.firstChild.firstChild.setAttribute('name', 'm')",
      "document.querySelector('[name=m]').setAttribute('name', 'n')",
      "document.querySelector('[name=n]').removeAttribute('name')",
      "var named = document.createElement('i'); named.setAttribute('name', 'n'); document.body.prepend(named)",
  };
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    p.run(step);
    EXPECT_EQ(p.eval("check()"), "ok");
  }
  // Ids freed by a sweep are reused by the next elements made.
  p.run("var gone = document.createElement('div'); gone.innerHTML = '<p class=x id=a></p>'.repeat(20);"
        " document.body.append(gone); check(); gone.remove(); gone = null");
  sweep_and_drain(p);
  auto made_in_new_slots = [&] {
    auto doc = p.document->borrow();
    return doc->created() - doc->nodes.size();
  };
  const uint64_t before = made_in_new_slots();
  p.run("var back = document.createElement('div'); back.innerHTML = '<b class=x id=b></b><b class=\"y x\"></b>'.repeat(10);"
        " document.body.firstChild.append(back)");
  ASSERT_GT(made_in_new_slots(), before) << "the new elements took no freed slot";
  EXPECT_EQ(p.eval("check()"), "ok");
  // More elements listed under a name than the lists are read for: the walk answers.
  p.run("for (let i = 0; i < 300; i++) document.body.append(document.createElement('p'))");
  EXPECT_EQ(p.eval("check()"), "ok");
}

// Without a doctype, ids and classes in selectors match without regard to
// ASCII case while the lists hold them as written; getElementsByClassName
// stays exact.
TEST(ElementIndex, QuirksModeSelectorsStillMatchAcrossCase) {
  Page p("<body><p class=X id=A>1</p><p class=x>2</p></body>");
  p.run("var look = () => [document.querySelectorAll('.x').length, document.querySelectorAll('#a').length,"
        " document.getElementsByClassName('x').length, document.querySelector('#a') === document.body.firstChild].join()");
  js_test::expect_all(p, {
      {"look() + ' ' + look() + ' ' + look()", "2,1,1,true 2,1,1,true 2,1,1,true"},
      {"document.body.lastChild.className = 'y'; look()", "1,1,0,true"},
  });
}

// The window names the elements whose ids have the form of an identifier
// from the first task after the id appears: the ids it defined, in the order
// it defined them, must be those a walk of the tree finds (template contents
// and shadow trees not entered), each new one appended in tree order. The
// same after each kind of change, read through the lists and, with a proxy
// on the window's prototype chain (whose trap sees every id asked about, so
// the ids are asked about in tree order), through a walk.
TEST(ElementIndex, WindowNamesTheElementsWithIdsInTreeOrder) {
  constexpr const char* kNamedCheck = R"(
    var named = [], asked = [];
    function namedCheck() {
      for (const e of walk(e => /^n_[\w$-]*$/.test(e.id))) if (!named.includes(e.id)) named.push(e.id);
      const got = Object.getOwnPropertyNames(window).filter(k => k.startsWith('n_'));
      const found = named.every(id => id === 'n_w' || (window[id] ?? null) === document.getElementById(id));
      return got.join() === named.join() && found ? 'ok' : 'got ' + got.join() + ' want ' + named.join();
    }
  )";
  const char* steps[] = {
      "document.body.prepend(Object.assign(document.createElement('p'), {id: 'n_b'}))",
      "var later = Object.assign(document.createElement('p'), {id: 'n_d'});"
      " var sooner = Object.assign(document.createElement('p'), {id: 'n_c'}); document.body.append(sooner, later)",
      "document.querySelector('section p:not([id])').id = 'n_e'",
      "document.getElementById('n_e').removeAttribute('id'); document.querySelector('section p').id = 'n_e2'",
      "var box = document.createElement('div'); document.body.prepend(box); box.innerHTML = '<i id=n_g></i><i id=n_f></i>'",
      "var h = document.createElement('div'); document.body.append(h);"
      " h.attachShadow({mode: 'open'}).innerHTML = '<p id=n_s>s</p>'",
      "var t = document.createElement('template'); t.innerHTML = '<p id=n_u></p>'; document.body.append(t)",
      "var away = Object.assign(document.createElement('p'), {id: 'n_v'})",
      "document.body.prepend(away)",
      "window.n_w = 5; named.push('n_w'); document.body.append(Object.assign(document.createElement('p'), {id: 'n_w'}))",
      "document.body.firstChild.setAttribute('id', 'n_h')",
      "document.body.firstChild.id = 'n_.bad'",
  };
  for (bool proxied : {false, true}) {
    SCOPED_TRACE(proxied ? "proxy on the chain" : "plain chain");
    std::string filler;
    for (int i = 0; i < 500; ++i) filler += "<i></i>";
    Page p("<!doctype html><body><div id=n_a><p id=n_.x>1</p><template><p id=n_t>t</p></template></div>"
           "<section><p>2</p><p>3</p></section>" + filler + "</body>");
    p.run(kCheck);
    p.run(kNamedCheck);
    ASSERT_EQ(p.eval("namedCheck()"), "ok");
    if (proxied) {
      p.run("var chain = Object.getPrototypeOf(Object.getPrototypeOf(window));"
            " Object.setPrototypeOf(Object.getPrototypeOf(window),"
            " new Proxy(chain, {has(t, k) { if (String(k).startsWith('n_')) asked.push(k); return k in t; }}))");
    }
    for (const char* step : steps) {
      SCOPED_TRACE(step);
      p.run(step);
      p.engine->pump(false);
      EXPECT_EQ(p.eval("namedCheck()"), "ok");
    }
    EXPECT_EQ(p.eval("window.n_w"), "5");
    if (proxied) {
      // Each id not yet defined is asked about, in tree order, before the window defines it.
      EXPECT_EQ(p.eval("asked.filter((k, i) => asked.indexOf(k) === i).join()"),
                "n_b,n_c,n_d,n_e,n_e2,n_g,n_f,n_v,n_h");
    }
  }
  // Ids freed by a sweep are reused by the next elements made.
  Page p("<!doctype html><body><div id=n_a></div></body>");
  p.run(kCheck);
  p.run(kNamedCheck);
  ASSERT_EQ(p.eval("namedCheck()"), "ok");
  p.run("var gone = document.createElement('div'); gone.innerHTML = '<p id=n_x></p>'.repeat(20); gone = null");
  sweep_and_drain(p);
  p.run("document.body.innerHTML = '<b id=n_z></b><b id=n_y></b>'.repeat(10)");
  p.engine->pump(false);
  EXPECT_EQ(p.eval("namedCheck()"), "ok");
}

// The lookups every page makes at its start (its style sheet links, its
// images) read the tags, classes and ids of the arena at once; the window's
// naming then takes the elements with ids from the same lists, the element
// added later among them, and the lookups find what a walk does.
TEST(ElementIndex, StartLookupsReadTheListsTheNamingThenUses) {
  std::string filler;
  for (int i = 0; i < 500; ++i) filler += "<i class=x></i>";
  Page p("<!doctype html><body><p id=n_a class=x></p>" + filler + "</body>");
  p.run("document.body.append(Object.assign(document.createElement('p'), {id: 'n_b', className: 'x'}))");
  p.engine->pump(false);
  ASSERT_EQ(p.eval("typeof n_b"), "object");
  const js::ElementIndex* x = p.engine->realm().element_index.get();
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->names);
  EXPECT_GE(x->entries.size(), 502u);  // a tag for each element at least
  EXPECT_EQ(x->identified.size(), 2u);
  p.run(kCheck);
  EXPECT_EQ(p.eval("check() + check()"), "okok");
}

// A document without iframes answers the lookups of iframes without a walk:
// each way an iframe element comes into a document (or a tree of its own)
// must still be found by them.
TEST(ElementIndex, TagLookupsFindEveryNewIframe) {
  Page p("<!doctype html><body><p>1</p></body>");
  js_test::expect_all(p, {
      {"var frames = document.getElementsByTagName('iframe'); frames.length", "0"},
      {"document.body.innerHTML = '<div><iframe></iframe></div>'; frames.length", "1"},
      {"document.body.firstChild.getElementsByTagName('IFRAME').length", "1"},
      {"var d = document.implementation.createHTMLDocument('');"
       " d.body.append(d.createElement('iframe')); d.getElementsByTagName('iframe').length", "1"},
      {"var svg = document.createElementNS('http://www.w3.org/2000/svg', 'iframe');"
       " var x = document.createElement('div'); x.append(svg); x.getElementsByTagName('iframe').length", "1"},
  });
}

// Seeded runs of id, class and name writes on elements of a wide page (some
// inside a template, some detached, moved or in a shadow tree), each few
// writes followed by lookups of names from the same pool: getElementById,
// getElementsByClassName and getElementsByName answer what a walk does,
// whether the name was listed at the last full read or written since.
TEST(ElementIndex, LookupsAfterSeededAttributeWritesAgreeWithAWalk) {
  Page p("<!doctype html><body>");
  p.run(kCheck);
  EXPECT_EQ(p.eval(
                "var seed = 7, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
                "var els = [], tpl = document.createElement('template'), host = document.createElement('div');"
                "document.body.append(tpl, host); var shadow = host.attachShadow({mode: 'open'}), loose = [];"
                "for (var i = 0; i < 1500; i++) { var e = document.createElement(['div', 'p', 'i'][rand(3)]);"
                "  e.id = 'd' + i; (rand(50) ? document.body : rand(2) ? tpl.content : shadow).append(e); els.push(e); }"
                "var pool = k => ['d', 'n', 'q'][rand(3)] + rand(k), wrong = [], asked = 0;"
                "for (var i = 0; i < 40; i++) document.body.insertAdjacentHTML('beforeend',"
                "  '<template><p id=d' + i + ' class=n' + i + ' name=q' + i + '></p></template>');"
                "for (var round = 0; round < 300; round++) {"
                "  for (var w = rand(6); w-- > 0;) { var e = els[rand(els.length)], how = rand(10);"
                "    if (how < 5) e.id = pool(1500); else if (how < 7) e.className = pool(40) + ' ' + pool(40);"
                "    else if (how < 8) e.setAttribute('name', pool(40));"
                "    else if (how < 9) { if (e.parentNode) e.remove(); else document.body.prepend(e); }"
                "    else { var r = els[rand(els.length)]; document.body.insertBefore(e, r.parentNode === document.body && r !== e ? r : null); } }"
                "  for (var q = 0; q < 4; q++) { var key = pool(q < 2 ? 1500 : 40); asked++;"
                "    var byId = walk(e => e.id === key)[0] || null;"
                "    if (document.getElementById(key) !== byId) wrong.push('id ' + key + ' ' + round);"
                "    var cls = Array.from(document.getElementsByClassName(key)), wc = walk(e => e.classList.contains(key));"
                "    if (cls.length !== wc.length || cls.some((e, i) => e !== wc[i])) wrong.push('class ' + key + ' ' + round);"
                "    var nm = Array.from(document.getElementsByName(key)), wn = walk(e => e.getAttribute('name') === key);"
                "    if (nm.length !== wn.length || nm.some((e, i) => e !== wn[i])) wrong.push('name ' + key + ' ' + round); } }"
                "wrong.slice(0, 4).join(' | ') + ' ' + asked + ' ' + check()"),
            " 1200 ok");
}

// Many elements sharing one id, ahead of many other nodes or not (the
// lists answer, or the walk and then the arena), changed a step at a time:
// each lookup answers the first in tree order, as a walk does.
TEST(ElementIndex, ManyElementsOfOneIdAgreeWithAWalkThroughEveryChange) {
  Page p("<!doctype html><body>");
  p.run(kCheck);
  p.run(R"(
    var first = () => document.getElementById('a'), all = () => walk(e => e.id === 'a');
    var steps = {
      removeFirst: () => first() && first().remove(),
      removeLast: () => { const l = all(); if (l.length) l[l.length - 1].remove(); },
      moveFirstToEnd: () => first() && document.body.append(first()),
      moveLastToFront: () => { const l = all(); if (l.length) document.body.prepend(l[l.length - 1]); },
      renameFirst: () => { if (first()) first().id = 'b'; },
      renameBack: () => { const b = document.getElementById('b'); if (b) b.id = 'a'; else if (first()) first().id = 'b'; },
      insertBeforeFirst: () => { const f = first(), n = document.createElement('u'); n.id = 'a';
                                 if (f) { f.before(n); f.remove(); } },
      unwrapSection: () => { const s = document.querySelector('section'); if (s) s.replaceWith(...s.childNodes); },
      intoTemplate: () => first() && document.querySelector('template').content.append(first()),
    };
    function agree(name, filler) {
      document.body.innerHTML = '<i></i>'.repeat(filler) + '<div>' +
          '<p id=a></p><section><b id=a></b></section>'.repeat(100) + '</div><template><p id=a></p></template>';
      let wrong = 0, found = 0;
      for (let round = 0; round < 150; round++) {
        steps[name]();
        const got = first(), want = all()[0] || null;
        if (got !== want) wrong++;
        if (got) found++;
      }
      return wrong + '/' + found;
    }
  )");
  for (const char* name : {"removeFirst", "removeLast", "moveFirstToEnd", "moveLastToFront", "renameFirst",
                           "renameBack", "insertBeforeFirst", "unwrapSection", "intoTemplate"}) {
    for (int filler : {0, 3000}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(filler));
      const std::string got = p.eval("agree('" + std::string(name) + "', " + std::to_string(filler) + ")");
      EXPECT_EQ(got.substr(0, 2), "0/");
      EXPECT_NE(got, "0/0") << "no lookup found an element";
    }
  }
}

// Elements made in freed slots, round after round, as a page that parses
// whole documents and drops them makes them: the lists read only the slots
// reused since their last read, not the whole arena again, and every lookup
// and the window's names still agree with a walk.
TEST(ElementIndex, SlotsReusedRoundAfterRoundAreReadAloneAndAgreeWithAWalk) {
  std::string filler;
  for (int i = 0; i < 3000; ++i) filler += "<i class=f" + std::to_string(i % 7) + "></i>";
  Page p("<!doctype html><body><div id=a class=x><p class='x y' name=n>1</p></div>" + filler + "</body>");
  p.run(kCheck);
  ASSERT_EQ(p.eval("check()"), "ok");
  p.run("var seed = 11, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
        "var kept = document.createElement('div'); document.body.prepend(kept);"
        "function round() {"
        "  var markup = '';"
        "  for (var i = rand(30) + 5; i-- > 0;) markup += '<' + ['p', 'b', 'i'][rand(3)] + (rand(2) ? ' id=' + ['a', 'b', 'w' + rand(9)][rand(3)] : '')"
        "    + ' class=\"' + ['x', 'y x', 'f1', 'z'][rand(4)] + '\"' + (rand(4) ? '' : ' name=n') + '>t</' + 'p>';"
        "  var parsed = new DOMParser().parseFromString('<div role=main>' + markup + '</div>', 'text/html');"
        "  parsed.querySelectorAll('.z').forEach(e => e.remove());"
        "  if (rand(3) == 0) kept.append(parsed.querySelector('[role=main]').firstChild || '');"
        "  var box = document.createElement('section'); box.innerHTML = markup; "
        "  (rand(2) ? kept : document.body).append(box); if (rand(2)) box.remove();"
        "}");
  js::RealmState& realm = p.engine->realm();
  size_t read_alone = 0;
  for (int r = 0; r < 40; ++r) {
    SCOPED_TRACE(r);
    p.run("round(); round();");
    sweep_and_drain(p);
    p.run("round()");
    const uint64_t reused = p.document->borrow()->reused();
    ASSERT_EQ(p.eval("check()"), "ok");
    ASSERT_EQ(p.eval("Object.keys(window).includes('w1') || document.getElementById('w1') === null ||"
                     " window.w1 === document.getElementById('w1')"), "true");
    // A read of the reused slots alone adds their entries to the lists; a
    // read of the whole arena starts them afresh.
    const js::ElementIndex& x = *realm.element_index;
    if (x.reused == reused && !x.added.empty()) ++read_alone;
  }
  {
    auto doc = p.document->borrow();
    ASSERT_GT(doc->reused(), 1000u) << "the rounds reused too few slots to show anything";
  }
  EXPECT_GE(read_alone, 20u) << "the lists read the whole arena again after most reuses";
}

// Ids shared by hundreds of elements (too many for the lists to order, so
// kept in tree order apart) behind a drawn number of other nodes, through
// seeded changes of every kind: inserts in the middle, moves of subtrees,
// removals, id writes and removals, moves into templates, shadow trees and
// detached trees, markup replaced, and sweeps that release and reuse slots.
// Every getElementById and querySelector('#id') answers as a walk does.
TEST(ElementIndex, SharedIdsFollowSeededChangesAsAWalkDoes) {
  Page p("<!doctype html><body>");
  p.run(kCheck);
  p.run(R"(
    var seed = 3, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
    var ids = ['a', 'b', 'c'], tags = ['p', 'b', 'section', 'div'];
    function fill(filler) {
      let html = '<i></i>'.repeat(filler);
      for (let i = 0; i < 600; i++) {
        const id = rand(5) ? ' id=' + ids[rand(3)] : '', cls = rand(3) ? '' : ' class=k';
        html += rand(4) ? '<p' + id + cls + '></p>' : '<div><b' + id + cls + '></b><u id=' + ids[rand(3)] + '></u></div>';
      }
      document.body.innerHTML = html + '<template><p id=a></p></template><span id=host></span>';
      shadow = document.getElementById('host').attachShadow({mode: 'open'});
      loose = document.createElement('div');
    }
    var shadow, loose;
    const elements = () => document.body.querySelectorAll('*');
    const any = () => { const l = elements(); return l[rand(l.length)]; };
    function fresh() {
      const e = document.createElement(tags[rand(4)]);
      if (rand(4)) e.id = ids[rand(3)];
      if (rand(2)) e.innerHTML = '<i id=' + ids[rand(3)] + '></i>';
      return e;
    }
    const steps = [
      () => { const r = any(); if (r) r.before(fresh()); },
      () => { const r = any(); if (r) r.after(fresh()); },
      () => { const e = any(), to = any(); if (e && to && !e.contains(to)) to.prepend(e); },
      () => { const e = any(), to = any(); if (e && to && !e.contains(to)) to.after(e); },
      () => { const e = any(); if (e && e.id !== 'host') e.remove(); },
      () => { const e = any(); if (e) e.id = ids[rand(3)]; },
      () => { const e = any(); if (e) e.removeAttribute('id'); },
      () => { const e = any(); if (e) e.setAttribute('ID', ids[rand(3)]); },
      () => { const e = any(); if (e) e.attributes.length && (e.attributes[0].value = ids[rand(3)]); },
      () => { const e = any(); if (e && e.id !== 'host') document.querySelector('template').content.append(e); },
      () => { const e = any(); if (e && e.id !== 'host') shadow.append(e); },
      () => { const e = any(); if (e && e.id !== 'host') loose.append(e); },
      () => { if (loose.firstChild) any()?.append(loose.firstChild); },
      () => { if (shadow.firstChild) document.body.prepend(shadow.firstChild); },
      () => { const e = any(); if (e && !e.querySelector('#host') && e.id !== 'host')
                e.innerHTML = '<b id=' + ids[rand(3)] + '></b>x<p id=' + ids[rand(3)] + ' class=k></p>'; },
      () => { const e = any(); if (e && e.parentNode && e.id !== 'host' && !e.querySelector('#host'))
                e.replaceWith(...e.childNodes); },
    ];
    function agree(filler, rounds) {
      fill(filler);
      let wrong = [], found = 0;
      for (let round = 0; round < rounds; round++) {
        for (let k = rand(3) + 1; k-- > 0;) steps[rand(steps.length)]();
        for (const id of ids) {
          const all = walk(e => e.id === id), want = all[0] || null;
          const cls = all.find(e => e.classList.contains('k')) || null;
          if (document.getElementById(id) !== want) wrong.push('byId ' + id + ' ' + round);
          if (document.querySelector('#' + id) !== want) wrong.push('qs #' + id + ' ' + round);
          if (document.querySelector('#' + id + '.k') !== cls) wrong.push('qs #' + id + '.k ' + round);
          const qsa = Array.from(document.querySelectorAll('#' + id));
          if (qsa.length !== all.length || qsa.some((e, i) => e !== all[i])) wrong.push('qsa #' + id + ' ' + round);
          if (want) found++;
        }
      }
      return wrong.slice(0, 3).join(' | ') + '/' + (found > rounds);
    }
  )");
  for (int filler : {0, 5000}) {
    for (int part = 0; part < 3; ++part) {
      SCOPED_TRACE(std::to_string(filler) + " " + std::to_string(part));
      EXPECT_EQ(p.eval("agree(" + std::to_string(filler) + ", 120)"), "/true");
      sweep_and_drain(p);
      EXPECT_EQ(p.eval("check()"), "ok");
    }
  }
}
