// Nodes moved between the documents of a page and its same-origin frames:
// appendChild and its kin, adoptNode and importNode take a node of another
// frame's document into their own, as Chromium does. The node (and its
// subtree) belongs to the new document from then on, its wrapper stays the
// same object, its listeners keep firing, and the old tree loses it with
// what a removal brings there. A cross-origin frame's document stays out of
// reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_lines.h"
#include "page/frames/frame.h"
#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;
using frametest::run_until;

// adoptSurvey(seed, count): `count` seeded moves, each of a node of a seeded
// kind (an element with children, listeners and a handler, a text, a
// comment, a fragment, a parsed subtree, a detached tree) from one of the
// page (P) and its frames (A, B) to another, by one of the insertion
// methods, adoptNode or importNode. A line per move tells what came of it:
// the node's document and root, the answer, where the node is, both trees'
// markup, the listeners a click on the node and on its first child fired,
// the nodes the mutation records of both trees add and remove. The same
// move is made again within the target's document (its twin), and the line
// ends in SAME when the two agree apart from the documents.
const char* kSurvey = R"js(function adoptSurvey(seed, count) {
  var rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
  var wins = [window, document.getElementById('a').contentWindow, document.getElementById('b').contentWindow];
  var names = ['P', 'A', 'B'];
  var hits = [];
  function listen(el, tag) { el.addEventListener('click', function (ev) { hits.push(tag + (this === el) + (ev.currentTarget === el)); }); }
  function tree(doc, depth) {
    var e = doc.createElement(['div', 'span', 'b', 'p'][rand(4)]);
    e.setAttribute('data-s', String(rand(100)));
    var n = rand(4);
    for (var i = 0; i < n; i++) {
      var k = rand(5);
      if (k === 0) e.appendChild(doc.createTextNode('t' + rand(10)));
      else if (k === 1) e.appendChild(doc.createComment('c' + rand(10)));
      else if (depth < 2) e.appendChild(tree(doc, depth + 1));
    }
    return e;
  }
  function make(doc, s, kind) {
    if (kind === 'text') { var t = doc.createTextNode('mt' + rand(10)); s.appendChild(t); return t; }
    if (kind === 'comment') { var c = doc.createComment('mc' + rand(10)); s.appendChild(c); return c; }
    if (kind === 'fragment') {
      var f = doc.createDocumentFragment();
      f.appendChild(tree(doc, 1));
      f.appendChild(doc.createTextNode('ft'));
      return f;
    }
    if (kind === 'parsed') {
      s.innerHTML = '<ul data-p="' + rand(9) + '"><li>one<li>two <em>x</em></ul><!--pc-->';
      return s.firstChild;
    }
    if (kind === 'detached') return tree(doc, 0);
    var e = tree(doc, 0);
    e.onclick = function () { hits.push('handler'); };
    if (e.firstElementChild) listen(e.firstElementChild, 'kid');
    listen(e, 'root');
    s.appendChild(e);
    return e;
  }
  var methods = {
    appendChild: (d, t, n) => t.appendChild(n),
    insertBefore: (d, t, n) => t.insertBefore(n, t.firstChild),
    replaceChild: (d, t, n) => t.replaceChild(n, t.firstChild),
    append: (d, t, n) => t.append('a', n),
    prepend: (d, t, n) => t.prepend(n, 'p'),
    before: (d, t, n) => t.firstChild.before(n),
    after: (d, t, n) => t.lastChild.after('x', n),
    replaceWith: (d, t, n) => t.lastChild.replaceWith(n),
    replaceChildren: (d, t, n) => t.replaceChildren(n, 'r'),
    insertAdjacentElement: (d, t, n) => n.nodeType === 1 ? t.lastChild.insertAdjacentElement('beforebegin', n) : t.appendChild(n),
    adoptNode: (d, t, n) => { var r = d.adoptNode(n); hits.push('adopted' + (r === n) + (n.parentNode === null) + (n.ownerDocument === d)); t.appendChild(n); },
    importDeep: (d, t, n) => { var c = d.importNode(n, true); hits.push('copy' + (c !== n) + (c.ownerDocument === d)); t.appendChild(c); },
    importShallow: (d, t, n) => { var c = d.importNode(n, false); t.appendChild(c); },
    rangeInsert: (d, t, n) => { var r = d.createRange(); r.setStart(t, 1); r.insertNode(n); },
  };
  function counted(records) {
    var added = 0, removed = 0;
    for (var i = 0; i < records.length; i++) { added += records[i].addedNodes.length; removed += records[i].removedNodes.length; }
    return added + '-' + removed;
  }
  var kinds = ['element', 'text', 'comment', 'fragment', 'parsed', 'detached'];
  var mnames = Object.keys(methods);
  var out = [];
  for (var c = 0; c < count; c++) {
    var from = rand(3), to = (from + 1 + rand(2)) % 3, m = mnames[rand(mnames.length)], kind = kinds[rand(kinds.length)];
    var caseSeed = seed, lines = [], docs = [];
    for (var twin = 0; twin < 2; twin++) {
      seed = caseSeed;
      hits = [];
      var sd = wins[twin ? to : from].document, dd = wins[to].document;
      var s = sd.createElement('section'), t = dd.createElement('article');
      sd.body.appendChild(s);
      dd.body.appendChild(t);
      t.appendChild(dd.createTextNode('t0'));
      t.appendChild(dd.createElement('hr'));
      listen(t, 'target');
      var mos = new wins[twin ? to : from].MutationObserver(() => {}), mot = new wins[to].MutationObserver(() => {});
      mos.observe(s, { childList: true, subtree: true });
      mot.observe(t, { childList: true });
      var n = make(sd, s, kind), r;
      try {
        methods[m](dd, t, n);
        r = 'ok';
      } catch (x) { r = 'throws ' + x.name; }
      var ownDoc = n.nodeType === 11 ? 'frag' : n.ownerDocument === dd ? 'dst' : n.ownerDocument === sd ? 'src' : '?';
      var root = n.getRootNode(), rootIs = root === dd ? 'dst' : root === sd ? 'src' : root.nodeType;
      var placed = n.parentNode === t ? 'inT' : n.parentNode === s ? 'inS' : n.parentNode === null ? 'none' : 'other';
      if (n.nodeType === 1) {
        n.click();
        var kid = n.firstElementChild;
        if (kid) kid.click();
      }
      docs.push(ownDoc + ' ' + rootIs);
      lines.push([r, placed, t.innerHTML, s.innerHTML, n.nodeType === 11 ? n.childNodes.length : n.textContent,
        hits.join(','), counted(mos.takeRecords()), counted(mot.takeRecords()), n.isConnected].join(' ; '));
      mos.disconnect();
      mot.disconnect();
      s.remove();
      t.remove();
    }
    out.push(c + ' ' + m + ' ' + kind + ' ' + names[from] + '>' + names[to] + ': ' + docs[0] + ' ; ' + lines[0] +
      (lines[0] === lines[1] ? ' SAME' : ' TWIN ' + lines[1]));
  }
  return out;
}
function digest(text) {
  var h = 2166136261;
  for (var i = 0; i < text.length; i++) { h ^= text.charCodeAt(i); h = Math.imul(h, 16777619) >>> 0; }
  return h.toString(16);
}
function surveyLine(seed, count) {
  var lines = adoptSurvey(seed, count), odd = lines.filter(l => !/ SAME$/.test(l));
  return seed + ': ' + lines.length + ' moves, ' + odd.length + ' unlike their twin, ' + digest(lines.join('\n')) +
    (odd.length ? ' first ' + odd[0] : '');
})js";

// heldSurvey(seed, steps): three elements, one in the page (P) and one in
// each frame, move among the three documents by seeded insertions and
// adoptions, while a pool of objects taken from them at seeded times
// (style, classList, relList, dataset, attributes, an attribute node) is
// written through at seeded times; after every step each object of the
// pool must agree with what the element itself reads now. The pool's
// final views, digested, are the ones Chromium makes.
const char* kHeld = R"js(function heldSurvey(seed, steps) {
  var rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
  var wins = [window, document.getElementById('a').contentWindow, document.getElementById('b').contentWindow];
  var docs = wins.map(w => w.document), els = [], pool = [], lines = [], odd = 0;
  for (var i = 0; i < 3; i++) {
    var e = docs[i].createElement(i === 2 ? 'a' : 'div');
    e.className = 'c' + i;
    docs[i].body.appendChild(e);
    els.push(e);
  }
  var takes = [
    e => ['style', e, e.style], e => ['classList', e, e.classList], e => ['dataset', e, e.dataset],
    e => ['attributes', e, e.attributes],
    e => { e.setAttribute('title', 't' + rand(9)); return ['attr', e, e.getAttributeNode('title')]; },
    e => e.relList ? ['relList', e, e.relList] : ['classList', e, e.classList],
  ];
  function write(p) {
    var v = 'v' + rand(20);
    if (p[0] === 'style') p[2].setProperty('--k' + rand(3), v);
    else if (p[0] === 'classList') p[2].toggle('t' + rand(4));
    else if (p[0] === 'relList') p[2].toggle('r' + rand(3));
    else if (p[0] === 'dataset') { if (rand(3) === 0) delete p[2]['k' + rand(3)]; else p[2]['k' + rand(3)] = v; }
    else if (p[0] === 'attributes') { var a = p[2].getNamedItem('class'); if (a) a.value = a.value + ' m' + rand(3); }
    else if (p[0] === 'attr') p[2].value = v;
  }
  function view(p) {
    var o = p[2];
    if (p[0] === 'style') return o.cssText + '/' + o.length + '/' + (p[1].style === o);
    if (p[0] === 'classList' || p[0] === 'relList') return o.value + '/' + o.length + '/' + (p[1][p[0]] === o);
    if (p[0] === 'dataset') return Object.keys(o).map(k => k + '=' + o[k]).join('&') + '/' + (p[1].dataset === o);
    if (p[0] === 'attributes') {
      return o.length + ':' + Array.from(o).map(a => a.name).join('+') + '/' + (p[1].attributes === o);
    }
    return o.value + '/' + (o.ownerElement === p[1]) + '/' + (p[1].getAttributeNode('title') === o);
  }
  function fresh(p) {
    var e = p[1];
    if (p[0] === 'style') return e.getAttribute('style') === null ? '' : e.style.cssText;
    if (p[0] === 'classList') return e.getAttribute('class') || '';
    if (p[0] === 'relList') return e.getAttribute('rel') || '';
    if (p[0] === 'dataset') return e.getAttributeNames().filter(n => n.startsWith('data-')).length;
    if (p[0] === 'attributes') return e.getAttributeNames().length;
    return e.getAttribute('title');
  }
  function agrees(p) {
    var o = p[2], f = fresh(p);
    if (p[0] === 'style') return o.cssText === f;
    if (p[0] === 'classList' || p[0] === 'relList') return o.value === f;
    if (p[0] === 'dataset') return Object.keys(o).length === f;
    if (p[0] === 'attributes') return o.length === f;
    return o.value === f || (f === null && o.ownerElement === null);
  }
  for (var s = 0; s < steps; s++) {
    var op = rand(4), e = els[rand(els.length)];
    if (op === 0) { var to = docs[rand(3)], how = rand(3);
      if (how === 0) to.body.appendChild(e);
      else if (how === 1) to.body.insertBefore(e, to.body.firstChild);
      else { to.adoptNode(e); to.body.append(e); }
    }
    else if (op === 1 && pool.length < 24) pool.push(takes[rand(takes.length)](e));
    else if (pool.length) write(pool[rand(pool.length)]);
    for (var k = 0; k < pool.length; k++) if (!agrees(pool[k])) odd++;
  }
  for (var k = 0; k < pool.length; k++) {
    lines.push(pool[k][0] + ' ' + docs.indexOf(pool[k][1].ownerDocument) + ' ' + view(pool[k]));
  }
  els.forEach(e => e.remove());
  return { odd: odd, lines: lines };
}
function digest(text) {
  var h = 2166136261;
  for (var i = 0; i < text.length; i++) { h ^= text.charCodeAt(i); h = Math.imul(h, 16777619) >>> 0; }
  return h.toString(16);
}
function heldLine(seed, steps) {
  var r = heldSurvey(seed, steps);
  return seed + ': ' + r.lines.length + ' objects, ' + r.odd + ' unlike the element, ' + digest(r.lines.join('\n'));
})js";

// observerSurvey(seed, batches, done): six elements with a child each,
// two in each of the page (P) and its frames (A, B), and four mutation
// observers made in seeded realms; seeded batches of steps, each batch in
// a task of its own, move the elements among the documents and under each
// other, change attributes, texts and children, observe seeded nodes with
// seeded options and disconnect. Each observer's records, digested, are
// the ones Chromium delivers.
const char* kObserverSurvey = R"js(function observerSurvey(seed, batches, done) {
  var rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
  var wins = [window, document.getElementById('a').contentWindow, document.getElementById('b').contentWindow];
  var docs = wins.map(w => w.document), els = [], obs = [], logs = [];
  function label(n) { return n.nodeType === 1 ? (n.getAttribute('data-n') || n.localName) : n.nodeName; }
  for (var i = 0; i < 6; i++) {
    var d = docs[i % 3], e = d.createElement('div'); e.setAttribute('data-n', 'e' + i);
    var k = d.createElement('b'); k.setAttribute('data-n', 'k' + i);
    e.appendChild(k); d.body.appendChild(e); els.push(e);
  }
  for (var j = 0; j < 4; j++) {
    (function (j) {
      logs[j] = [];
      var w = wins[rand(3)];
      obs[j] = new w.MutationObserver(function (recs) {
        for (var r of recs) logs[j].push(r.type[0] + label(r.target) + (r.attributeName ? '@' + r.attributeName : '') +
          '+' + r.addedNodes.length + '-' + r.removedNodes.length + (r.oldValue === null ? '' : '=' + r.oldValue));
      });
    })(j);
  }
  var targets = () => {
    var t = els[rand(els.length)];
    return rand(4) === 0 ? t.ownerDocument.body : rand(3) === 0 ? t.firstChild || t : t;
  };
  function step() {
    var op = rand(8), e = els[rand(els.length)];
    if (op === 0) { var to = docs[rand(3)]; if (rand(2)) to.body.appendChild(e); else to.adoptNode(e); }
    else if (op === 1) {
      var o = els[rand(els.length)];
      if (o !== e && !e.contains(o) && o.ownerDocument) o.appendChild(e);
    }
    else if (op === 2) e.setAttribute('a' + rand(3), 'v' + rand(9));
    else if (op === 3) { var kid = e.firstChild; if (kid && kid.nodeType === 1) kid.setAttribute('c', 'x' + rand(9)); }
    else if (op === 4) {
      if (rand(2) && e.lastChild && e.lastChild.nodeType === 3) e.lastChild.remove();
      else e.appendChild(e.ownerDocument.createTextNode('t'));
    }
    else if (op === 5) {
      obs[rand(obs.length)].observe(targets(), (rand(3) === 0
        ? { attributes: true, attributeOldValue: true, childList: rand(2) === 0, subtree: rand(2) === 0 }
        : { attributes: rand(2) === 0, childList: true, subtree: rand(2) === 0 }));
    }
    else if (op === 6) { if (rand(4) === 0) obs[rand(obs.length)].disconnect(); }
    else { var t = els[rand(els.length)].firstChild; if (t && t.nodeType === 1) t.setAttribute('k', String(rand(5))); }
  }
  var b = 0;
  (function batch() {
    if (b++ === batches) {
      for (var o of obs) o.disconnect();
      els.forEach(e => e.remove());
      done(logs);
      return;
    }
    for (var s = 0; s < 8; s++) step();
    setTimeout(batch, 0);
  })();
}
function digest(text) {
  var h = 2166136261;
  for (var i = 0; i < text.length; i++) { h ^= text.charCodeAt(i); h = Math.imul(h, 16777619) >>> 0; }
  return h.toString(16);
}
function observerLine(seed, batches, report) {
  observerSurvey(seed, batches, function (logs) {
    report(seed + ': ' + logs.map(l => l.length).join('/') + ' records, ' +
      logs.map(l => digest(l.join(' '))).join(' '));
  });
})js";

// The page and its two same-origin frames; `script` runs once they loaded.
std::vector<std::string> run_page(const std::string& script, size_t lines) {
  SiteServer site({{"/top.html", Answer("text/html", "<p>x</p><iframe id=a srcdoc=\"<p>a</p>\"></iframe>"
                                                     "<iframe id=b srcdoc=\"<p>b</p>\"></iframe>"
                                                     "<script src=/run.js></script>")},
                   {"/run.js", Answer("text/javascript", script)}});
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  return run_until(top, lines, 30s);
}

// The page and two frames loaded from the same site; `script` runs at once
// and each frame calls its frameReady() when it loaded. Answers the first
// line the page logs.
std::vector<std::string> run_with_frames_from_the_site(const std::string& script) {
  SiteServer site({{"/top.html", Answer("text/html",
                                        "<p>x</p><script src=/run.js></script>"
                                        "<iframe src=/f.html></iframe><iframe src=/f.html></iframe>")},
                   {"/run.js", Answer("text/javascript", script)},
                   {"/f.html", Answer("text/html", "<p>f</p><script>parent.frameReady()</script>")}});
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  return run_until(top, 1, 60s);
}

// The page and two frames `a` and `b` loaded from the same site, which stay
// the same documents over many tasks; `script` runs at once and each frame
// calls its frameReady() when it loaded.
std::vector<std::string> run_with_site_frames(const std::string& script, size_t lines) {
  SiteServer site({{"/top.html", Answer("text/html",
                                        "<p>x</p><script src=/run.js></script>"
                                        "<iframe id=a src=/f.html></iframe><iframe id=b src=/f.html></iframe>")},
                   {"/run.js", Answer("text/javascript", script)},
                   {"/f.html", Answer("text/html", "<p>f</p><script>parent.frameReady()</script>")}});
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  return run_until(top, lines, 60s);
}

// A case of a move between frames: a function body run in the page, with
// pd, ad and bd the page's and frames a's and b's documents, and what it
// answers (or logs, for the observer cases).
struct MoveCase {
  const char* name;
  const char* body;
  const char* want;
};

// Runs each case's body once the page loaded, in order, and expects its
// answer as a string, or "throws" and the exception's name.
void expect_moves(const std::vector<MoveCase>& cases) {
  std::string run =
      "onload = function () {"
      "  var A = document.getElementById('a').contentWindow, B = document.getElementById('b').contentWindow;"
      "  var pd = document, ad = A.document, bd = B.document, SVGNS = 'http://www.w3.org/2000/svg';"
      "  var cases = [";
  for (const MoveCase& c : cases) run += "['" + std::string(c.name) + "', function () { " + c.body + " }],";
  run += "  ]; for (var c of cases) { var r; try { r = String(c[1]()); } catch (x) { r = 'throws ' + x.name; }"
         "  console.log(c[0] + ' ' + r); } };";
  const std::vector<std::string> seen = run_page(run, cases.size());
  ASSERT_EQ(seen.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(seen[i], std::string(cases[i].name) + " " + cases[i].want);
}

}  // namespace

// Seeded moves over the page and both frames, every insertion method and
// kind of node: each agrees with its twin within one document, and the
// lines, digested, are the ones Chromium writes for the same seeds.
TEST(FrameAdopt, SeededMovesAsChromiumMakesThem) {
  const std::string run = std::string(kSurvey) +
                          "\nonload = function () {"
                          "  for (var s of [11, 3, 77]) console.log(surveyLine(s, 120));"
                          "};";
  // Digests of Chromium's lines (/usr/bin/chromium, headless).
  EXPECT_EQ(run_page(run, 3), (std::vector<std::string>{
                                  "11: 120 moves, 0 unlike their twin, cf6d0a89",
                                  "3: 120 moves, 0 unlike their twin, 299b1e27",
                                  "77: 120 moves, 0 unlike their twin, 73814540",
                              }));
}

// Cases the survey does not reach, with Chromium's answers: a shadow tree
// and a template's content going along, namespaces, control values and the
// focus; live lists and lookups of the new document; copies by importNode;
// the old tree's lists and observers; and the moves refused before anything
// moved. (Styles and layout of the new document: program_test.cpp.)
TEST(FrameAdopt, WhatAMovedNodeTakesAlong) {
  const std::vector<MoveCase> cases = {
      {"shadowTree",
       "var h = pd.createElement('div'), r = h.attachShadow({ mode: 'open' }); "
       "r.innerHTML = '<i>s</i><slot></slot>'; h.textContent = 'light'; ad.body.appendChild(h); "
       "return [h.shadowRoot === r, r.ownerDocument === ad, r.innerHTML, r.host === h, "
       "r.firstChild.ownerDocument === ad, r.querySelector('slot').assignedNodes().length, "
       "h.textContent].join()",
       "true,true,<i>s</i><slot></slot>,true,true,1,light"},
      {"svgNamespace",
       "var s = pd.createElementNS(SVGNS, 'svg'), c = pd.createElementNS(SVGNS, 'circle'); "
       "s.appendChild(c); ad.body.appendChild(s); s.appendChild(ad.createElementNS(SVGNS, 'rect')); "
       "return [s.namespaceURI === SVGNS, c.namespaceURI === SVGNS, c instanceof SVGElement, s.outerHTML, "
       "ad.querySelectorAll('circle').length, c.localName].join()",
       "true,true,true,<svg><circle></circle><rect></rect></svg>,1,circle"},
      {"controlValue",
       "var i = pd.createElement('input'); i.value = 'typed'; pd.body.appendChild(i); "
       "bd.body.appendChild(i); "
       "return [i.value, i.getAttribute('value'), bd.querySelector('input') === i].join()",
       "typed,,true"},
      {"focusLeaves",
       "var i = pd.createElement('input'); pd.body.appendChild(i); i.focus(); "
       "var was = pd.activeElement === i; ad.body.appendChild(i); "
       "return [was, pd.activeElement === pd.body, ad.activeElement === i].join()",
       "true,true,false"},
      {"liveListsFollow",
       "var e = pd.createElement('p'); e.appendChild(pd.createTextNode('a')); "
       "var kids = e.childNodes, ch = e.children; ad.body.appendChild(e); "
       "e.appendChild(ad.createElement('b')); bd.body.appendChild(e); "
       "e.appendChild(bd.createTextNode('c')); return [kids.length, ch.length, "
       "kids[1] === e.firstElementChild, e.childNodes === kids, e.children === ch, e.outerHTML].join()",
       "3,1,true,true,true,<p>a<b></b>c</p>"},
      {"pingPong",
       "var e = pd.createElement('div'), n = 0; e.addEventListener('x', () => n++); "
       "var docs = [ad, bd, pd]; for (var k = 0; k < 30; k++) { docs[k % 3].body.appendChild(e); "
       "e.appendChild(docs[k % 3].createElement('i')); } e.dispatchEvent(new Event('x')); return [n, "
       "e.childNodes.length, e.ownerDocument === pd, e.querySelectorAll('i').length, "
       "ad.querySelectorAll('div').length, bd.querySelectorAll('i').length].join()",
       "1,30,true,30,1,0"},
      {"lookups",
       "var e = pd.createElement('a'); e.setAttribute('href', '#h'); e.id = 'ii'; e.className = 'k'; "
       "ad.body.appendChild(e); return [ad.getElementById('ii') === e, pd.getElementById('ii'), "
       "ad.querySelector('#ii').getAttribute('href'), ad.getElementsByTagName('a')[0] === e, "
       "ad.getElementsByClassName('k').length, pd.getElementsByClassName('k').length].join()",
       "true,,#h,true,1,0"},
      {"fragmentEmpties",
       "var f = ad.createDocumentFragment(), a = ad.createElement('u'), b = ad.createElement('s'); "
       "f.append(a, b); pd.body.append(f); return [a.ownerDocument === pd, a.parentNode === pd.body, "
       "f.childNodes.length, b.previousSibling === a, f.ownerDocument === ad].join()",
       "true,true,0,true,true"},
      {"eventsOfEitherRealm",
       "var e = pd.createElement('div'), k = pd.createElement('b'), seen = [], out = []; e.appendChild(k); "
       "ad.body.appendChild(e); "
       "e.addEventListener('x', ev => seen.push('e' + ev.eventPhase + (ev.target === k) + (ev.currentTarget === e))); "
       "ad.body.addEventListener('x', ev => { seen.push('body'); ev.stopPropagation(); }); "
       "ad.addEventListener('x', () => seen.push('doc')); k.addEventListener('x', ev => ev.preventDefault()); "
       "var made = new Event('x', { bubbles: true, cancelable: true }), r = k.dispatchEvent(made); "
       "out.push(r, made.defaultPrevented, seen.join(' '), made.eventPhase); "
       "seen = []; k.dispatchEvent(new CustomEvent('x', { detail: 7, bubbles: true })); "
       "k.dispatchEvent(new A.Event('x', { bubbles: true })); out.push(seen.join(' ')); "
       "try { k.dispatchEvent({ type: 'x' }); out.push('plain object'); } catch (x) { out.push(x.name); } "
       "return out.join()",
       "false,true,e3truetrue body,0,e3truetrue body e3truetrue body,TypeError"},
      {"customElementKeepsItsClass",
       "var log = []; class XP extends HTMLElement { connectedCallback() { log.push('conn'); } "
       "disconnectedCallback() { log.push('disc'); } adoptedCallback() { log.push('adopt'); } } "
       "customElements.define('x-w', XP); "
       "class XA extends A.HTMLElement { constructor() { super(); log.push('A'); } connectedCallback() { log.push('A'); } } "
       "A.customElements.define('x-w', XA); "
       "var e = pd.createElement('x-w'); pd.body.appendChild(e); ad.body.appendChild(e); "
       "log.push(e instanceof XP, e instanceof XA); pd.body.appendChild(e); return log.join()",
       "conn,disc,adopt,conn,true,false,disc,adopt,conn"},
      {"constructedNodes",
       "var s = ad.createElement('s'); ad.body.appendChild(s); "
       "var t = new Text('nt'), c = new Comment('cc'), f = new DocumentFragment(); f.append(t, c); s.append(f); "
       "return [t.ownerDocument === ad, s.lastChild === c, s.innerHTML, f.ownerDocument === pd, f.childNodes.length].join()",
       "true,true,nt<!--cc-->,true,0"},
      {"parsedInThere",
       "var e = pd.createElement('div'); ad.body.appendChild(e); e.innerHTML = '<q>1</q>'; "
       "var q = e.firstChild; "
       "return [q.ownerDocument === ad, ad.body.lastChild.innerHTML, e.outerHTML].join()",
       "true,<q>1</q>,<div><q>1</q></div>"},
      {"templateContent",
       "var tp = pd.createElement('template'); tp.innerHTML = '<b>c</b>'; var c = tp.content; "
       "bd.body.appendChild(tp); return [tp.content.childNodes.length, tp.innerHTML, tp.content === c, "
       "tp.content.firstChild.textContent].join()",
       "1,<b>c</b>,true,c"},
      {"backAndForth",
       "var e = pd.createElement('b'), n = 0; e.addEventListener('click', function () { n++; }); "
       "pd.body.appendChild(e); ad.body.appendChild(e); e.click(); pd.body.appendChild(e); e.click(); "
       "bd.adoptNode(e); e.click(); return [n, e.ownerDocument === bd, e.parentNode].join()",
       "3,true,"},
      {"oldListShrinks",
       "var kids = ad.body.childNodes, n = kids.length; ad.body.appendChild(ad.createElement('i')); "
       "pd.body.appendChild(ad.body.lastChild); return [kids.length - n, pd.body.lastChild.localName].join()",
       "0,i"},
      {"oldObserverSees",
       "var e = ad.createElement('i'); ad.body.appendChild(e); var mo = new A.MutationObserver(() => {}); "
       "mo.observe(ad.body, { childList: true }); pd.body.appendChild(e); var r = mo.takeRecords(); "
       "return [r.length, r[0].removedNodes[0] === e, r[0].target === ad.body].join()",
       "1,true,true"},
      {"importCopies",
       "var e = ad.createElement('p'); e.innerHTML = 'a<b>b</b>'; ad.body.appendChild(e); "
       "var c = pd.importNode(e, true), s = pd.importNode(e); "
       "return [c.ownerDocument === pd, c.outerHTML, e.parentNode === ad.body, s.outerHTML, c !== e].join()",
       "true,<p>a<b>b</b></p>,true,<p></p>,true"},
      {"adoptBetweenFrames",
       "var e = ad.createElement('p'); e.textContent = 'x'; ad.body.appendChild(e); "
       "var r = bd.adoptNode(e); return [r === e, e.parentNode, e.ownerDocument === bd, "
       "ad.body.contains(e), bd.body.contains(e)].join()",
       "true,,true,false,false"},
      {"refuseDocument",
       "try { bd.adoptNode(ad); return 'adopted'; } catch (x) { return x.name; }",
       "NotSupportedError"},
      {"refuseDocumentChild",
       "try { bd.body.appendChild(ad); return 'appended'; } catch (x) { return x.name; }",
       "HierarchyRequestError"},
      {"refuseShadowRoot",
       "var h = ad.createElement('div'), r = h.attachShadow({ mode: 'open' }); try { bd.adoptNode(r); "
       "return 'adopted'; } catch (x) { return x.name + (r.ownerDocument === ad); }",
       "HierarchyRequestErrortrue"},
      {"refuseTextParent",
       "var e = pd.createElement('b'); pd.body.appendChild(e); "
       "try { ad.body.firstChild.firstChild.appendChild(e); return 'x'; "
       "} catch (x) { return x.name + (e.parentNode === pd.body); }",
       "HierarchyRequestErrortrue"},
      {"refuseStrangeReference",
       "var e = pd.createElement('b'); pd.body.appendChild(e); try { ad.body.insertBefore(e, bd.body); "
       "return 'x'; } catch (x) { return x.name + (e.parentNode === pd.body); }",
       "NotFoundErrortrue"},
  };
  expect_moves(cases);
}

// The objects a script took from a node before it moved to another frame
// (its style, class and rel lists, dataset, attribute map and nodes) read
// and write the moved node afterwards, and stay the objects the node
// answers with, as in Chromium (whose answers these are). The style and
// the lists take the prototypes of the realm the node is in now.
TEST(FrameAdopt, ObjectsTakenBeforeAMoveFollowTheNode) {
  const std::vector<MoveCase> cases = {
      {"style",
       "var e = pd.createElement('div'); pd.body.appendChild(e); var s = e.style; s.color = 'blue'; "
       "ad.body.appendChild(e); s.color = 'red'; s.setProperty('margin-top', '3px'); "
       "return [e.getAttribute('style'), e.style === s, s.cssText, s.length, s[0], s.getPropertyValue('color')].join()",
       "color: red; margin-top: 3px;,true,color: red; margin-top: 3px;,2,color,red"},
      {"styleReadsTheNewAttribute",
       "var e = pd.createElement('div'), s = e.style; ad.body.appendChild(e); e.setAttribute('style', 'width: 2px'); "
       "return [s.width, s.cssText, s.length].join()",
       "2px,width: 2px;,1"},
      {"styleComesBack",
       "var e = pd.createElement('div'), s = e.style; ad.body.appendChild(e); pd.body.appendChild(e); "
       "s.color = 'green'; return [e.style === s, e.getAttribute('style')].join()",
       "true,color: green;"},
      {"classList",
       "var e = pd.createElement('div'); e.className = 'a'; var c = e.classList; ad.body.appendChild(e); "
       "c.add('x'); c.remove('a'); var r = e.className; e.className = 'q w'; "
       "return [r, c.length, c.value, c[1], e.classList === c, c.contains('w')].join()",
       "x,2,q w,w,true,true"},
      {"classListOverTwoMoves",
       "var e = pd.createElement('div'), c = e.classList; ad.body.appendChild(e); bd.body.appendChild(e); "
       "c.toggle('t'); return [e.className, e.classList === c].join()",
       "t,true"},
      {"relList",
       "var e = pd.createElement('a'); e.rel = 'next'; var c = e.relList; bd.body.appendChild(e); c.add('prev'); "
       "return [e.rel, e.relList === c, c.length].join()",
       "next prev,true,2"},
      {"dataset",
       "var e = pd.createElement('div'); e.dataset.a = '1'; var d = e.dataset; ad.body.appendChild(e); d.bC = '2'; "
       "var r = e.getAttribute('data-b-c'); e.setAttribute('data-z', 'z'); "
       "return [r, d.a, d.z, Object.keys(d).join('+'), e.dataset === d, 'a' in d, delete d.a, e.hasAttribute('data-a')].join()",
       "2,1,z,a+bC+z,true,true,true,false"},
      {"attributes",
       "var e = pd.createElement('div'); e.setAttribute('x', '1'); var m = e.attributes; ad.body.appendChild(e); "
       "e.setAttribute('y', '2'); return [m.length, m[1] && m[1].name, m.getNamedItem('x').value, e.attributes === m, "
       "m.item(0).ownerElement === e].join()",
       "2,y,1,true,true"},
      {"attrNode",
       "var e = pd.createElement('div'); e.setAttribute('x', '1'); var a = e.getAttributeNode('x'); "
       "ad.body.appendChild(e); a.value = '5'; var r = e.getAttribute('x'); e.setAttribute('x', '7'); "
       "return [r, a.value, a.ownerElement === e, e.getAttributeNode('x') === a, a.ownerDocument === ad].join()",
       "5,7,true,true,true"},
      {"attrNodeRemovedThere",
       "var e = pd.createElement('div'); e.setAttribute('x', '1'); var a = e.getAttributeNode('x'); "
       "ad.body.appendChild(e); e.removeAttribute('x'); return [a.value, a.ownerElement].join()",
       "1,"},
      {"liveLists",
       "var e = pd.createElement('div'); e.innerHTML = '<b class=k></b>'; var ch = e.children, cn = e.childNodes, "
       "gc = e.getElementsByClassName('k'), gt = e.getElementsByTagName('b'), qs = e.querySelectorAll('b'); "
       "ad.body.appendChild(e); e.appendChild(ad.createElement('b')).className = 'k'; "
       "return [ch.length, cn.length, gc.length, gt.length, qs.length, e.children === ch].join()",
       "2,2,2,2,1,true"},
      {"documentLists",
       "var e = pd.createElement('div'); e.className = 'mv'; pd.body.appendChild(e); "
       "var g = pd.getElementsByClassName('mv'), ga = ad.getElementsByClassName('mv'), n = g.length, m = ga.length; "
       "ad.body.appendChild(e); return [n, m, g.length, ga.length].join()",
       "1,0,0,1"},
      {"documentStaticLists",
       "pd.body.insertAdjacentHTML('beforeend', '<div id=mvbox><img name=mvi><a href=x>l</a></div>'); "
       "var images = pd.images, links = pd.links, n = images.length, box = pd.getElementById('mvbox'); "
       "ad.body.appendChild(box); var i = images[n - 1], l = links[links.length - 1]; "
       "return [images.length === n, i.getAttribute('name'), i.ownerDocument === ad, images.mvi === i, l.ownerDocument === ad, "
       "ad.images[ad.images.length - 1] === i, pd.images.length === n - 1].join()",
       "true,mvi,true,true,true,true,true"},
  };
  expect_moves(cases);
}

// Seeded moves of elements among the page and both frames with objects
// taken from them and written through at seeded times: every object agrees
// with its element after every step, and the digests are Chromium's.
TEST(FrameAdopt, SeededObjectsTakenBeforeMovesAsChromiumKeepsThem) {
  const std::string run = std::string(kHeld) +
                          "\nonload = function () {"
                          "  for (var s of [5, 17, 42]) console.log(heldLine(s, 300));"
                          "};";
  // Digests of Chromium's lines (/usr/bin/chromium, headless).
  EXPECT_EQ(run_page(run, 3), (std::vector<std::string>{
                                  "5: 24 objects, 0 unlike the element, 2743fd53",
                                  "17: 24 objects, 0 unlike the element, 5c781ff7",
                                  "42: 24 objects, 0 unlike the element, 88295792",
                              }));
}

// Mutation observers of a node that moved to another frame's document, as
// Chromium has them: an observation of the node (or of a node above it
// that moved along) keeps delivering to its observer, in either realm,
// until the observer disconnects; one of a node above it in the document
// it left lasts, as a transient observation, until the records are next
// delivered, as it does for a node removed within one document. Each case
// logs what its callbacks received over two tasks.
TEST(FrameAdopt, ObserversFollowAMovedNode) {
  const std::vector<MoveCase> cases = {
      {"onTheNode",
       "var e = pd.createElement('div'); pd.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true, childList: true }); ad.body.appendChild(e); e.setAttribute('x', '1'); "
       "e.appendChild(ad.createElement('i'));",
       "cb attributes:DIV@x+0-0 childList:DIV+1-0"},
      {"takeRecords",
       "var e = pd.createElement('div'); pd.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true }); ad.body.appendChild(e); e.setAttribute('x', '1'); "
       "log('take ' + sum(mo.takeRecords())); e.setAttribute('y', '1');",
       "take attributes:DIV@x+0-0 | cb attributes:DIV@y+0-0"},
      {"disconnectThere",
       "var e = pd.createElement('div'); pd.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true }); ad.body.appendChild(e); mo.disconnect(); e.setAttribute('x', '1');",
       ""},
      {"aLaterTask",
       "var e = pd.createElement('div'); pd.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true }); ad.body.appendChild(e); setTimeout(() => e.setAttribute('late', '1'), 0);",
       "cb attributes:DIV@late+0-0"},
      {"subtreeMovesAlong",
       "var e = pd.createElement('div'), k = pd.createElement('b'); e.appendChild(k); pd.body.appendChild(e); "
       "var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true, subtree: true, childList: true }); ad.body.appendChild(e); "
       "k.setAttribute('x', '1'); k.appendChild(ad.createElement('i'));",
       "cb attributes:B@x+0-0 childList:B+1-0"},
      {"ancestorLeftBehind",
       "var e = pd.createElement('div'); pd.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(pd.body, { attributes: true, subtree: true, childList: true }); ad.body.appendChild(e); "
       "e.setAttribute('x', '1'); setTimeout(() => e.setAttribute('after', '1'), 0);",
       "cb childList:BODY+0-1 attributes:DIV@x+0-0"},
      {"ancestorWithinOneDocument",
       "var e = pd.createElement('div'); pd.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(pd.body, { attributes: true, subtree: true, childList: true }); e.remove(); "
       "e.setAttribute('x', '1'); setTimeout(() => e.setAttribute('after', '1'), 0);",
       "cb childList:BODY+0-1 attributes:DIV@x+0-0"},
      {"aFramesObserver",
       "var e = ad.createElement('div'); ad.body.appendChild(e); var mo = new A.MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true }); bd.body.appendChild(e); e.setAttribute('x', '1');",
       "cb attributes:DIV@x+0-0"},
      {"bothDocumentsObserve",
       "var e = pd.createElement('div'); pd.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true }); var mo2 = new A.MutationObserver(r => log('cbA ' + sum(r))); "
       "mo2.observe(ad.body, { attributes: true, subtree: true }); ad.body.appendChild(e); e.setAttribute('x', '1');",
       "cb attributes:DIV@x+0-0 | cbA attributes:DIV@x+0-0"},
      {"characterData",
       "var t = pd.createTextNode('t'); pd.body.appendChild(t); "
       "var mo = new MutationObserver(r => log('cb ' + sum(r) + ' ' + r[0].oldValue)); "
       "mo.observe(t, { characterData: true, characterDataOldValue: true }); ad.body.appendChild(t); t.data = 'u';",
       "cb characterData:#text+0-0 t"},
      {"backHome",
       "var e = pd.createElement('div'); pd.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true }); ad.body.appendChild(e); pd.body.appendChild(e); e.setAttribute('x', '1'); "
       "mo.disconnect(); e.setAttribute('y', '1');",
       ""},
      {"anotherFramesNode",
       "var e = ad.createElement('div'); ad.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true }); e.setAttribute('x', '1'); bd.body.appendChild(e); e.setAttribute('y', '1');",
       "cb attributes:DIV@x+0-0 attributes:DIV@y+0-0"},
      {"observedAgainThere",
       "var e = pd.createElement('div'); pd.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true }); ad.body.appendChild(e); mo.observe(e, { childList: true }); "
       "e.setAttribute('x', '1'); e.appendChild(ad.createElement('i'));",
       "cb childList:DIV+1-0"},
      {"disconnectAfterObservingThere",
       "var e = ad.createElement('div'); ad.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true }); mo.disconnect(); e.setAttribute('x', '1');",
       ""},
      {"innerHTMLRemovalIsTransient",
       "var e = pd.createElement('div'); e.innerHTML = '<b></b>'; pd.body.appendChild(e); var b = e.firstChild; "
       "var mo = new MutationObserver(r => log('cb ' + sum(r))); mo.observe(e, { attributes: true, subtree: true }); "
       "e.innerHTML = 'x'; b.setAttribute('q', '1'); ad.body.appendChild(b); b.setAttribute('r', '1'); "
       "setTimeout(() => b.setAttribute('s', '1'), 0);",
       "cb attributes:B@q+0-0 attributes:B@r+0-0"},
      {"disconnectEndsTransientsLeftBehind",
       "var c = pd.createElement('div'), x = pd.createElement('b'); c.appendChild(x); pd.body.appendChild(c); "
       "var mo = new MutationObserver(r => log('cb ' + sum(r))); mo.observe(c, { attributes: true, subtree: true }); "
       "x.remove(); ad.body.appendChild(c); x.setAttribute('p', '1'); log('take ' + sum(mo.takeRecords())); "
       "mo.disconnect(); x.setAttribute('q', '1');",
       "take attributes:B@p+0-0"},
      {"roundTrip",
       "var e = pd.createElement('div'); pd.body.appendChild(e); var mo = new MutationObserver(r => log('cb ' + sum(r))); "
       "mo.observe(e, { attributes: true }); ad.body.appendChild(e); bd.body.appendChild(e); e.setAttribute('x', '1'); "
       "pd.body.appendChild(e); e.setAttribute('y', '1');",
       "cb attributes:DIV@x+0-0 attributes:DIV@y+0-0"},
  };
  std::string run =
      "var ready = 0; function frameReady() { if (++ready === 2) start(); }"
      "function start() {"
      "  var A, B, pd = document, ad, bd, k = 0;"
      "  function sum(recs) { return recs.map(r => r.type + ':' + r.target.nodeName + (r.attributeName ? '@' + "
      "    r.attributeName : '') + '+' + r.addedNodes.length + '-' + r.removedNodes.length).join(' '); }"
      "  var cases = [";
  for (const MoveCase& c : cases) run += "['" + std::string(c.name) + "', function (log) { " + c.body + " }],";
  run += "  ]; (function next() { if (k === cases.length) return; var c = cases[k++], got = [];"
         "    A = document.getElementById('a').contentWindow; B = document.getElementById('b').contentWindow;"
         "    ad = A.document; bd = B.document;"
         "    try { c[1](s => got.push(s)); } catch (x) { got.push('throws ' + x.name); }"
         "    setTimeout(() => setTimeout(() => { console.log(c[0] + ' ' + got.join(' | ')); next(); }, 0), 0); })(); }";
  const std::vector<std::string> seen = run_with_site_frames(run, cases.size());
  ASSERT_EQ(seen.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(seen[i], std::string(cases[i].name) + " " + cases[i].want);
}

// Seeded moves of observed nodes among the page and both frames, with
// observers of each realm on nodes of every document: what each observer
// receives is what Chromium delivers for the same seeds.
TEST(FrameAdopt, SeededObservedMovesAsChromiumDeliversThem) {
  const std::string run = std::string(kObserverSurvey) +
                          "\nvar ready = 0; function frameReady() { if (++ready === 2) start(); }"
                          "function start() { var seeds = [3, 8, 21], i = 0; (function next() {"
                          "  if (i < seeds.length) observerLine(seeds[i++], 40, s => { console.log(s); next(); }); })(); }";
  // Chromium's lines (/usr/bin/chromium, headless).
  EXPECT_EQ(run_with_site_frames(run, 3), (std::vector<std::string>{
                                              "3: 15/52/23/23 records, be592d5 297083a2 2bc3acb6 75bbaf5f",
                                              "8: 10/37/69/64 records, ec4f14e3 5b1fb499 c747a283 e24d9035",
                                              "21: 22/54/61/66 records, c973015e 5a5d81c4 97c5af87 4a4a444f",
                                          }));
}


// The objects taken from a page's node and the page's observer of it keep
// working once the node moved into a frame and the frame is gone, and
// after the node came back: Chromium's answers.
TEST(FrameAdopt, ObjectsAndObserversOutliveTheFrameTheNodeWentTo) {
  const std::string run =
      "onload = function () {"
      "  var f = document.getElementById('a'), ad = f.contentDocument, out = [];"
      "  function t(name, fn) { try { out.push(name + ':' + fn()); } catch (x) { out.push(name + ':throws ' + x.name); } }"
      "  var e = document.createElement('div'); e.className = 'a'; e.dataset.k = '1'; e.setAttribute('x', '1');"
      "  var s = e.style, c = e.classList, d = e.dataset, m = e.attributes, at = e.getAttributeNode('x');"
      "  var mo = new MutationObserver(r => console.log('records ' + r.length)); mo.observe(e, { attributes: true });"
      "  ad.body.append(e); s.color = 'blue'; f.remove();"
      "  t('style', () => { s.color = 'red'; return e.getAttribute('style') + ' ' + s.cssText + ' ' + (e.style === s); });"
      "  t('classes', () => { c.add('q'); return e.className + ' ' + c.length; });"
      "  t('dataset', () => { d.z = '2'; return d.k + d.z; });"
      "  t('attributes', () => m.length + ' ' + at.value);"
      "  t('back', () => { document.body.appendChild(e); s.color = 'green'; c.add('w'); d.y = '3';"
      "    return e.outerHTML + (e.style === s); });"
      "  console.log(out.join('|'));"
      "};";
  EXPECT_EQ(run_page(run, 2), (std::vector<std::string>{
                                  "style:color: red; color: red; true|classes:a q 2|dataset:12|attributes:5 1|"
                                  "back:<div class=\"a q w\" data-k=\"1\" x=\"1\" style=\"color: green;\" data-z=\"2\" "
                                  "data-y=\"3\"></div>true",
                                  "records 7"}));
}

// Nodes outlive the frame whose realm made them or held them: a frame's
// nodes moved into the page keep working once the frame is gone (its
// prototypes answer through the page's realm), and a page's node left in a
// removed frame's document can come back. Chromium's answers.
TEST(FrameAdopt, NodesOutliveTheirFrame) {
  const std::string run =
      "onload = function () {"
      "  var f = document.getElementById('a'), ad = f.contentDocument, out = [];"
      "  function t(name, fn) { try { out.push(name + ':' + fn()); } catch (x) { out.push(name + ':throws ' + x.name); } }"
      "  var e = ad.createElement('div'); e.innerHTML = '<b>x</b>';"
      "  e.addEventListener('click', function () { e.setAttribute('data-c', '1'); });"
      "  var tx = ad.createTextNode('tt'); document.body.append(e, tx);"
      "  var left = document.createElement('div'); left.textContent = 'p'; ad.body.append(left);"
      "  f.remove();"
      "  t('text', () => e.textContent); t('append', () => { e.appendChild(document.createElement('i')); return e.outerHTML; });"
      "  t('click', () => { e.click(); return e.getAttribute('data-c'); }); t('owner', () => e.ownerDocument === document);"
      "  t('data', () => tx.data); t('style', () => { e.style.color = 'red'; return e.getAttribute('style'); });"
      "  t('classes', () => { e.classList.add('q'); return e.className; }); t('remove', () => { e.remove(); return e.isConnected; });"
      "  t('left', () => left.textContent + (left.ownerDocument === ad));"
      "  t('back', () => { document.body.appendChild(left); return (left.ownerDocument === document) + left.outerHTML; });"
      "  console.log(out.join('|'));"
      "};";
  EXPECT_EQ(run_page(run, 1), (std::vector<std::string>{
                                  "text:x|append:<div><b>x</b><i></i></div>|click:1|owner:true|data:tt|style:color: red;|"
                                  "classes:q|remove:false|left:ptrue|back:true<div>p</div>"}));
}

// A subtree holding a frame moves with it, as Chromium moves it: the frame
// is the new document's window's frame from then on (program_test.cpp
// has it loaded and drawn there).
TEST(FrameAdopt, AFrameMovesWithItsElement) {
  const std::string frame_script =
      "var h = parent.document.getElementById('h'), k = parent.document.getElementById('k');"
      "document.body.appendChild(h);"
      "parent.console.log([h.ownerDocument === document, k.ownerDocument === document,"
      "  document.getElementById('k') === k, parent.document.getElementById('k'), k.contentWindow === frames[0],"
      "  parent.frames.length, frames.length].join());";
  SiteServer site({{"/top.html", Answer("text/html",
                                        "<p>x</p><div id=h><iframe id=k srcdoc=\"<p>kid</p>\"></iframe></div>"
                                        "<iframe id=a src=/a.html></iframe>")},
                   {"/a.html", Answer("text/html", "<p>a</p><script src=/a.js></script>")},
                   {"/a.js", Answer("text/javascript", frame_script)}});
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(run_until(top, 1, 30s), (std::vector<std::string>{"true,true,true,,true,1,1"}));
}

// Seeded moves over many tasks, so that each realm's sweep of dropped
// nodes runs between them: nodes kept by the script move among the page
// and two frames, others are made, moved and dropped, style and class
// objects taken before moves are written after them; after every task
// each kept node is in the document, under the parent and with the text
// the model says, and no node made since got a style or a class.
TEST(FrameAdopt, MovesOverManyTasksKeepEveryNodeWhereItWent) {
  const std::string run =
      "var ready = 0; function frameReady() { if (++ready === 2) start(); }"
      "function start() {"
      "  var seed = 29, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
      "  var docs = [document, frames[0].document, frames[1].document], kept = [], fresh = [], old = [], wrong = [];"
      "  var rounds = 0, checks = 0;"
      "  for (var i = 0; i < 12; i++) { var d = docs[i % 3], e = d.createElement('div'); e.textContent = 'k' + i;"
      "    d.body.appendChild(e); kept.push({ node: e, doc: d, parent: d.body, text: 'k' + i }); }"
      "  function check() {"
      "    for (var k of kept) { checks++;"
      "      if (k.node.ownerDocument !== k.doc || k.node.parentNode !== k.parent || k.node.firstChild.data !== k.text ||"
      "        !k.doc.contains(k.node)) wrong.push(rounds + ':' + k.text); }"
      // The style and class objects taken before moves touch their own
      // element only, never a node made since.
      "    for (var f of fresh) { checks++; if (f.hasAttribute('style') || f.hasAttribute('class')) wrong.push(rounds + ':' + f.outerHTML); }"
      "  }"
      "  function round() {"
      // Made first, these take the ids the sweep after the last task freed.
      "    for (var n = 0; n < 6; n++) { var e = docs[n % 3].createElement('b'); docs[n % 3].body.appendChild(e); fresh.push(e); }"
      "    for (var m = 0; m < 20; m++) {"
      "      var k = kept[rand(kept.length)], to = docs[rand(3)], how = rand(4);"
      "      if (how === 0) { to.body.appendChild(k.node); k.parent = to.body; }"
      "      else if (how === 1) { var o = kept[rand(kept.length)]; if (o === k || k.node.contains(o.node)) continue;"
      "        o.node.appendChild(k.node); k.parent = o.node; to = o.doc; }"
      "      else if (how === 2) { var g = docs[rand(3)].createElement('p'); g.innerHTML = '<i>g</i>' + rand(9); to.body.append(g);"
      "        docs[rand(3)].body.append(g); g.remove(); continue; }"
      "      else { if (k.node.nodeType === 1) old.push(k.node.style, k.node.classList); continue; }"
      // A node and everything below it now belong to `to`.
      "      for (var j of kept) { for (var p = j.node; p; p = p.parentNode) if (p === k.node) { j.doc = to; break; } }"
      "    }"
      "    for (var g = 0; g < 1500; g++) docs[rand(3)].createElement('span');"
      "    for (var o = 0; o < old.length; o += 2) { old[o].color = 'blue'; old[o + 1].add('s'); }"
      "    check();"
      "    if (++rounds < 25) setTimeout(round, 5);"
      "    else console.log(rounds + ' rounds, ' + checks + ' checks, ' + wrong.length + ' wrong ' + wrong.slice(0, 5).join());"
      "  }"
      "  round();"
      "}";
  EXPECT_EQ(run_with_frames_from_the_site(run), (std::vector<std::string>{"25 rounds, 2250 checks, 0 wrong "}));
}

// The style, class and dataset objects of a node taken before it moved to
// another frame never reach a node made later in the document it left,
// however many sweeps of dropped nodes free and hand out ids there
// meanwhile (Chromium: they stay the moved node's).
TEST(FrameAdopt, ObjectsTakenBeforeAMoveNeverReachALaterNode) {
  const std::string run =
      "var ready = 0; function frameReady() { if (++ready === 2) start(); }"
      "function start() {"
      "  var e = document.createElement('div'); e.textContent = 'q'; document.body.appendChild(e);"
      "  var s = e.style, c = e.classList, d = e.dataset, t = 0, fresh = [];"
      "  frames[0].document.body.appendChild(e); e = null;"
      "  (function tick() {"
      "    for (var i = 0; i < 5000; i++) document.createElement('span');"
      "    for (var i = 0; i < 50; i++) { var b = document.createElement('b'); document.body.appendChild(b); fresh.push(b); }"
      "    s.color = 'blue'; c.add('zz'); d.k = 'v';"
      "    var hit = fresh.filter(f => f.attributes.length > 0).length;"
      "    if (++t < 6) setTimeout(tick, 5);"
      "    else console.log(hit + ' ' + document.querySelectorAll('[style], [class], [data-k]').length + ' ' + fresh.length);"
      "  })();"
      "}";
  EXPECT_EQ(run_with_frames_from_the_site(run), (std::vector<std::string>{"0 0 300"}));
}

// A move this browser refuses where Chromium makes it, before any change:
// the iframe of the target document itself (the move would unload the
// document it goes into); the node stays where it was. (Frozen nodes move:
// frame_members_test.cpp.)
TEST(FrameAdopt, MovesRefusedWithNothingMoved) {
  const std::string run =
      "onload = function () {"
      "  var a = document.getElementById('a'), ad = a.contentDocument, out = [];"
      "  function tryMove(n) { try { ad.body.appendChild(n); return 'moved'; }"
      "    catch (x) { return x.name + (n.parentNode === document.body) + ad.body.contains(n); } }"
      "  var d = document.createElement('div'); document.body.appendChild(d); d.appendChild(a);"
      "  console.log([tryMove(d), a.contentDocument === ad].join());"
      "};";
  EXPECT_EQ(run_page(run, 1), (std::vector<std::string>{"HierarchyRequestErrortruefalse,true"}));
}

// A form moves to another frame's document with its controls, as Chromium
// moves it: its wrapper (a proxy answering controls by name) stays the same
// object and answers from the new document, typed values and a script's
// choice of option go along, the controls' form owner is found again there
// (a control outside the form naming it by id loses it, and finds it when
// the form comes back), and a select alone moves with its indexes too.
TEST(FrameAdopt, FormsMoveWithTheirControls) {
  const std::string run =
      "onload = function () {"
      "  var ad = document.getElementById('a').contentDocument, out = [];"
      "  ad.body.innerHTML = '<form id=f><input name=n value=v><select name=s><option>o1<option>o2</select></form>' +"
      "    '<input form=f name=outside><div id=h><form id=g><input name=m></form></div>' +"
      "    '<select id=lone><option>l1<option>l2</select>';"
      "  var f = ad.getElementById('f'), outside = ad.querySelector('[name=outside]');"
      "  f.n.value = 'typed'; f.s.selectedIndex = 1;"
      "  out.push(f.elements.length);"
      "  document.body.appendChild(f);"
      "  out.push([f.ownerDocument === document, f.elements.length, f.n.value, f.elements[0].form === f,"
      "    f.s.selectedIndex, f.s[1].text, 'n' in f, f.length, document.forms.length, ad.forms.length,"
      "    outside.form].join(' '));"
      "  var g = ad.getElementById('g'); document.body.appendChild(ad.getElementById('h'));"
      "  out.push([g.m.name, g.elements.length, g.ownerDocument === document, document.forms.length].join(' '));"
      "  ad.body.appendChild(f);"
      "  out.push([f.ownerDocument === ad, f.n.value, f.elements.length, outside.form === f, f.s[1].selected,"
      "    document.forms.length].join(' '));"
      "  var lone = ad.getElementById('lone'); lone.selectedIndex = 1; document.body.appendChild(lone);"
      "  var o = document.createElement('option'); o.text = 'l3'; lone[2] = o;"
      "  out.push([lone.selectedIndex, lone.length, lone[2].text, 2 in lone].join(' '));"
      "  console.log(out.join(' | '));"
      "};";
  EXPECT_EQ(run_page(run, 1), (std::vector<std::string>{
                                  "3 | true 2 typed true 1 o2 true 2 1 1  | m 1 true 2 | "
                                  "true typed 3 true true 1 | 1 3 l3 true"}));
}

// A frame of another origin (a sandboxed one) stays out of reach both ways:
// its document is not the parent's to read, no node of either side reaches
// the other's document, and a node cannot be posted across either.
TEST(FrameAdopt, CrossOriginFramesStayOutOfReach) {
  SiteServer site(
      {{"/top.html",
        Answer("text/html",
               "<p>x</p><script>var got = []; addEventListener('message', function (e) {"
               "  got.push(String(e.data)); if (got.length === 1) check(); });"
               "function check() { var f = document.getElementById('s'), r = [String(f.contentDocument)];"
               "  try { r.push(String(f.contentWindow.document)); } catch (x) { r.push(x.name); }"
               "  try { f.contentWindow.document.body.appendChild(document.createElement('i')); r.push('moved'); }"
               "  catch (x) { r.push(x.name); }"
               "  try { f.contentWindow.postMessage(document.body, '*'); r.push('posted'); } catch (x) { r.push(x.name); }"
               "  console.log(r.join() + ' | ' + got[0]); }</script>"
               "<iframe id=s sandbox=allow-scripts srcdoc=\"<p>in</p><script>var r = [];"
               "  try { r.push(String(parent.document)); } catch (x) { r.push(x.name); }"
               "  try { parent.document.body.appendChild(document.createElement('b')); r.push('moved'); }"
               "  catch (x) { r.push(x.name); }"
               "  try { parent.postMessage(document.body, '*'); r.push('posted'); } catch (x) { r.push(x.name); }"
               "  parent.postMessage(r.join(), '*');</script>\"></iframe>")}});
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(run_until(top, 1, 30s), (std::vector<std::string>{
                                        "null,SecurityError,SecurityError,DataCloneError | "
                                        "SecurityError,SecurityError,DataCloneError"}));
}
