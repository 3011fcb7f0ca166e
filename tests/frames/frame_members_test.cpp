// A frame's nodes reached by the parent's members and the parent's by the
// frame's: a member of one realm called on a node of another same-origin
// realm answers from the node's own document, as the node's own member does,
// and nodes of two documents met as arguments answer as two trees do.
#include <gtest/gtest.h>

#include <string>
#include <thread>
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

// survey(F, seed): for each member of the table, on two copies of a seeded
// tree built in the nodes' document (its texts and classes differ between
// the documents, so an answer read from the other document's node of the
// same id shows), the member called through the other realm's prototype
// and through the nodes' own; a line per member and direction, "same" when
// the two answers agree.
const char* kSurvey = R"js(function survey(F, seed) {
  var rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
  var realms = [window, F];
  function build(doc, salt) {
    var root = doc.createElement('div');
    root.setAttribute('id', 'r');
    var all = [root];
    for (var i = 0; i < 14; i++) {
      var p = all[rand(all.length)], e = doc.createElement(['div', 'span', 'p', 'b'][rand(4)]);
      e.setAttribute('id', 'n' + i);
      e.setAttribute('class', 'c' + rand(3) + ' ' + salt);
      if (rand(2)) e.setAttribute('data-k' + rand(2), salt + i);
      if (rand(2)) e.appendChild(doc.createTextNode(salt + i));
      p.appendChild(e);
      all.push(e);
    }
    doc.body.appendChild(root);
    return all;
  }
  function desc(v) {
    if (v === null || v === undefined) return String(v);
    if (typeof v !== 'object') return typeof v + ':' + String(v);
    if ('nodeType' in v && typeof v.nodeType === 'number') {
      var d = v.nodeType === 9 ? v : v.ownerDocument;
      var who = d === realms[0].document ? 'P' : d === realms[1].document ? 'F' : '?';
      return who + ':' + v.nodeName + (v.nodeType === 1 ? '#' + v.getAttribute('id') : '');
    }
    if (typeof v.length === 'number') return '[' + Array.prototype.map.call(v, desc).join(',') + ']';
    return Object.prototype.toString.call(v);
  }
  function m(W, iface, name) { return W[iface].prototype[name]; }
  function g(W, iface, name) { return Object.getOwnPropertyDescriptor(W[iface].prototype, name).get; }
  function s(W, iface, name) { return Object.getOwnPropertyDescriptor(W[iface].prototype, name).set; }
  // Each case: (W, doc, nodes, pick) -> answer; W is the realm whose members are called.
  var sel = () => ['.c0', 'span', 'div > b', '#n' + rand(14), '.c1 .c2', 'p, b'][rand(6)];
  var cases = [
    ['contains', (W, d, a, k) => m(W, 'Node', 'contains').call(a[0], a[k()]) + ',' + m(W, 'Node', 'contains').call(a[k()], a[k()])],
    ['closest', (W, d, a, k) => m(W, 'Element', 'closest').call(a[k()], sel())],
    ['matches', (W, d, a, k) => m(W, 'Element', 'matches').call(a[k()], sel())],
    ['querySelector', (W, d, a, k) => m(W, 'Element', 'querySelector').call(a[0], sel())],
    ['querySelectorAll', (W, d, a, k) => m(W, 'Element', 'querySelectorAll').call(a[k()], sel())],
    ['docQuerySelector', (W, d, a, k) => m(W, 'Document', 'querySelector').call(d, sel())],
    ['getElementById', (W, d, a, k) => m(W, 'Document', 'getElementById').call(d, 'n' + rand(14))],
    ['getAttribute', (W, d, a, k) => m(W, 'Element', 'getAttribute').call(a[k()], ['id', 'class', 'data-k0'][rand(3)])],
    ['setAttribute', (W, d, a, k) => { var e = a[k()]; m(W, 'Element', 'setAttribute').call(e, 'title', 't' + rand(9)); return e.outerHTML; }],
    ['toggleAttribute', (W, d, a, k) => { var e = a[k()]; return m(W, 'Element', 'toggleAttribute').call(e, 'hidden') + e.outerHTML; }],
    ['appendChild', (W, d, a, k) => { var p = a[k()], c = a[k()]; try { m(W, 'Node', 'appendChild').call(p, c); } catch (x) { return x.name; } return a[0].outerHTML; }],
    ['insertBefore', (W, d, a, k) => { var p = a[k()], c = d.createElement('i'); m(W, 'Node', 'insertBefore').call(p, c, p.firstChild); return a[0].outerHTML; }],
    ['removeChild', (W, d, a, k) => { var c = a[1 + rand(13)]; m(W, 'Node', 'removeChild').call(c.parentNode, c); return a[0].outerHTML; }],
    ['replaceChild', (W, d, a, k) => { var c = a[1 + rand(13)], n = d.createTextNode('x'); m(W, 'Node', 'replaceChild').call(c.parentNode, n, c); return a[0].outerHTML; }],
    ['cloneNode', (W, d, a, k) => { var c = m(W, 'Node', 'cloneNode').call(a[k()], true); return desc(c) + c.outerHTML + (c instanceof d.defaultView.Node); }],
    ['textContent', (W, d, a, k) => g(W, 'Node', 'textContent').call(a[k()])],
    ['setTextContent', (W, d, a, k) => { s(W, 'Node', 'textContent').call(a[k()], 'z'); return a[0].outerHTML; }],
    ['innerHTML', (W, d, a, k) => g(W, 'Element', 'innerHTML').call(a[k()])],
    ['setInnerHTML', (W, d, a, k) => { s(W, 'Element', 'innerHTML').call(a[k()], '<u id=u>q</u>'); return a[0].outerHTML; }],
    ['classList', (W, d, a, k) => { var l = g(W, 'Element', 'classList').call(a[k()]); return l.value + '|' + l.contains('c1'); }],
    ['dataset', (W, d, a, k) => JSON.stringify(Object.assign({}, g(W, 'HTMLElement', 'dataset').call(a[k()])))],
    ['compareDocumentPosition', (W, d, a, k) => m(W, 'Node', 'compareDocumentPosition').call(a[k()], a[k()])],
    ['isEqualNode', (W, d, a, k) => { var e = a[k()], f = a[k()]; return m(W, 'Node', 'isEqualNode').call(e, e.cloneNode(true)) + ',' + m(W, 'Node', 'isEqualNode').call(f, f.cloneNode(false)); }],
    ['importNode', (W, d, a, k) => { var c = m(W, 'Document', 'importNode').call(d, a[k()], true); return desc(c) + c.outerHTML; }],
    ['adoptNode', (W, d, a, k) => { var c = a[1 + rand(13)]; return desc(m(W, 'Document', 'adoptNode').call(d, c)) + a[0].outerHTML; }],
    ['append', (W, d, a, k) => { m(W, 'Element', 'append').call(a[k()], 's', d.createElement('em')); return a[0].outerHTML; }],
    ['prepend', (W, d, a, k) => { m(W, 'Element', 'prepend').call(a[k()], 's', d.createElement('em')); return a[0].outerHTML; }],
    ['before', (W, d, a, k) => { m(W, 'Element', 'before').call(a[1 + rand(13)], d.createElement('em'), 'x'); return a[0].outerHTML; }],
    ['after', (W, d, a, k) => { m(W, 'Element', 'after').call(a[1 + rand(13)], 'x'); return a[0].outerHTML; }],
    ['style', (W, d, a, k) => { var e = a[k()], st = g(W, 'HTMLElement', 'style').call(e); st.color = 'red'; return st.cssText + '|' + e.getAttribute('style'); }],
    ['parentNode', (W, d, a, k) => g(W, 'Node', 'parentNode').call(a[k()])],
    ['nextSibling', (W, d, a, k) => g(W, 'Node', 'nextSibling').call(a[k()])],
    ['children', (W, d, a, k) => g(W, 'Element', 'children').call(a[k()])],
    ['childNodesLength', (W, d, a, k) => g(W, 'Node', 'childNodes').call(a[k()]).length],
    ['tagName', (W, d, a, k) => g(W, 'Element', 'tagName').call(a[k()])],
    ['id', (W, d, a, k) => g(W, 'Element', 'id').call(a[k()])],
    ['className', (W, d, a, k) => g(W, 'Element', 'className').call(a[k()])],
    ['ownerDocument', (W, d, a, k) => g(W, 'Node', 'ownerDocument').call(a[k()])],
    ['getElementsByClassName', (W, d, a, k) => m(W, 'Element', 'getElementsByClassName').call(a[0], 'c' + rand(3))],
    ['remove', (W, d, a, k) => { m(W, 'Element', 'remove').call(a[1 + rand(13)]); return a[0].outerHTML; }],
    ['outerHTML', (W, d, a, k) => g(W, 'Element', 'outerHTML').call(a[k()])],
    ['createElement', (W, d, a, k) => { var t = ['li', 'DIV', 'sCrIpT', 'caf\u00e9', 'x-y', '1a', 'Svg'][rand(7)];
      var e = m(W, 'Document', 'createElement').call(d, t);
      return desc(e) + e.localName + e.namespaceURI + (e instanceof d.defaultView.HTMLElement) + e.outerHTML; }],
    ['document', (W, d, a, k) => Object.getOwnPropertyDescriptor(d.defaultView, 'document').get.call(W) === d],
  ];
  var out = [];
  for (var c = 0; c < cases.length; c++) {
    for (var dir = 0; dir < 2; dir++) {
      // The nodes are of realm `dir`; the members are the other realm's, then their own.
      var answers = [];
      for (var via = 0; via < 2; via++) {
        var caseSeed = seed;
        var nodes = build(realms[dir].document, (dir ? 'f' : 'p') + c);
        var W = realms[via === 0 ? 1 - dir : dir], k = () => rand(nodes.length), r;
        try { r = desc(cases[c][1](W, realms[dir].document, nodes, k)); } catch (x) { r = 'throws ' + x.name; }
        answers.push(r);
        nodes[0].remove();
        if (via === 0) seed = caseSeed;
      }
      out.push(cases[c][0] + " " + (dir ? "P<-F" : "F<-P") + " " + (answers[0] === answers[1] ? "same" : "DIFF " + answers[0] + " / own " + answers[1]));
    }
  }
  return out;
})js";

// Loads a page that runs `first` before its frame and `script` after it,
// and answers its first `lines` console lines.
std::vector<std::string> run_page(const std::string& script, size_t lines, const std::string& first = "") {
  SiteServer site({{"/top.html", Answer("text/html", "<p>x</p><script src=/first.js></script>"
                                                     "<iframe srcdoc=\"<div id=a>hi</div>\"></iframe>"
                                                     "<script src=/run.js></script>")},
                   {"/first.js", Answer("text/javascript", first)},
                   {"/run.js", Answer("text/javascript", script)}});
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  return run_until(top, lines, 20s);
}

}  // namespace

// Every member of the survey, each way between the page and its frame, over
// three seeds: the other realm's member answers as the node's own, where it
// used to throw or read the caller's document.
TEST(FrameMembers, MembersActOnTheNodesOwnDocument) {
  const std::string run = std::string(kSurvey) +
                          "\nonload = function () {"
                          "  var F = document.querySelector('iframe').contentWindow, lines = [];"
                          "  for (var s of [7, 19, 1234]) lines = lines.concat(survey(F, s));"
                          "  var diff = lines.filter(l => !/ same$/.test(l));"
                          "  console.log(diff.length + ' of ' + lines.length + (diff.length ? ': ' + diff.join(' | ') : ''));"
                          "};";
  EXPECT_EQ(run_page(run, 1), std::vector<std::string>{"0 of 258"});
}

// Nodes of the page and of its frame as arguments of one another's members,
// with the answers Chromium gives. adoptNode, appendChild and append move a
// node of the other document into their own (frame_adopt_test.cpp has the
// moves at large).
TEST(FrameMembers, NodesOfTwoDocumentsAsArguments) {
  struct Case {
    const char* name;
    const char* body;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"contains", "pd.body.contains(fresh(fd, 'a')) + ',' + fd.body.contains(fresh(pd, 'a'))", "false,false"},
      {"compareDocumentPosition",
       "var a = fresh(pd, 'a'), b = fresh(fd, 'b'), x = a.compareDocumentPosition(b), y = b.compareDocumentPosition(a);"
       "return (x & ~6) + ',' + (y & ~6) + ',' + ((x | y) & 6)",
       "33,33,6"},
      {"isEqualNode", "var t = seeded(pd), u = F.document.importNode(t, true);"
                      "return t.isEqualNode(u) + ',' + u.isEqualNode(t) + ',' + fresh(pd, 'q').isEqualNode(fresh(fd, 'r'))",
       "true,true,false"},
      {"importNode", "var t = seeded(fd), n = pd.importNode(t, true);"
                     "return desc(n) + (n.outerHTML === t.outerHTML) + (n instanceof HTMLElement) + desc(t.parentNode)",
       "P:DIVtruetrueF:BODY"},
      {"importNodeShallow", "var t = seeded(pd), n = fd.importNode(t);"
                            "return desc(n) + n.childNodes.length + (n instanceof F.HTMLElement) + n.outerHTML",
       "F:DIV0true<div id=\"r\"></div>"},
      {"adoptNode", "var e = fresh(fd, 'm'), r = pd.adoptNode(e); return desc(e) + desc(e.parentNode) + (r === e)",
       "P:Bnulltrue"},
      {"appendChild", "var e = fresh(fd, 'n'); pd.body.appendChild(e); return desc(e) + desc(e.parentNode) + (pd.body.lastChild === e)",
       "P:BP:BODYtrue"},
      {"append", "var e = fresh(fd, 'p'), n = pd.body.childNodes.length;"
                 "pd.body.append(e, 'x'); return desc(e) + desc(e.parentNode) + (pd.body.childNodes.length - n) + fd.body.contains(e)",
       "P:BP:BODY2false"},
      // A node frozen, sealed or made non-extensible moves both ways (its
      // child too) and stays as the page left it: nothing can be added to it
      // and no key of the realm it went to shows. Its style and class list,
      // taken before, go along; its child's are made after.
      {"frozenMoves",
       "var r = []; for (var how of ['freeze', 'seal', 'preventExtensions']) for (var [src, dst] of [[pd, fd], [fd, pd]]) {"
       "  var e = fresh(src, how[0]), kid = e.appendChild(src.createElement('i')), st = e.style, cl = e.classList;"
       "  e.own = 1; Object[how](kid); Object[how](e);"
       "  dst.body.appendChild(e); var a = desc(e) + desc(kid) + dst.body.contains(kid); src.adoptNode(e); a += desc(e) + desc(e.parentNode);"
       "  e.own = 2; e.x = 1; var d; try { Object.defineProperty(kid, 'y', {value: 1}); d = 'added'; } catch (x) { d = x.name; }"
       "  st.color = 'red'; cl.add('k'); kid.classList.add('q'); kid.dataset.z = 1;"
       "  r.push(a + Object.isFrozen(e) + Object.isSealed(e) + Object.isExtensible(e) + Object.isFrozen(kid) + e.own + ('x' in e) + d +"
       "    Reflect.ownKeys(e) + e.textContent + (e.style === st) + (e.classList === cl) + kid.outerHTML + e.getAttribute('style') + e.className); }"
       "return r.join(' ')",
       "F:BF:ItrueP:Bnulltruetruefalsetrue1falseTypeErrorownftruetrue<i class=\"q\" data-z=\"1\"></i>color: red;k "
       "P:BP:ItrueF:Bnulltruetruefalsetrue1falseTypeErrorownftruetrue<i class=\"q\" data-z=\"1\"></i>color: red;k "
       "F:BF:ItrueP:Bnullfalsetruefalsetrue2falseTypeErrorownstruetrue<i class=\"q\" data-z=\"1\"></i>color: red;k "
       "P:BP:ItrueF:Bnullfalsetruefalsetrue2falseTypeErrorownstruetrue<i class=\"q\" data-z=\"1\"></i>color: red;k "
       "F:BF:ItrueP:Bnullfalsefalsefalsetrue2falseTypeErrorownptruetrue<i class=\"q\" data-z=\"1\"></i>color: red;k "
       "P:BP:ItrueF:Bnullfalsefalsefalsetrue2falseTypeErrorownptruetrue<i class=\"q\" data-z=\"1\"></i>color: red;k"},
      {"insertBefore", "try { fd.body.insertBefore(fresh(fd, 'x'), pd.body.firstChild); return 'ok'; } catch (x) { return x.name; }",
       "NotFoundError"},
      {"removeChild", "try { pd.body.removeChild(fresh(fd, 'x')); return 'ok'; } catch (x) { return x.name; }", "NotFoundError"},
      {"replaceChild", "try { fd.body.replaceChild(fresh(fd, 'y'), fresh(pd, 'z')); return 'ok'; } catch (x) { return x.name; }",
       "NotFoundError"},
      // The frame's realm gathers its form's entries (and fires "formdata"
      // with a FormData of its own); its files become the page's.
      {"FormData", "var f = fd.createElement('form'), seen = null;"
                   "f.innerHTML = '<input name=a value=1><input type=file name=up><select name=s><option selected>x</select>';"
                   "fd.body.appendChild(f); f.addEventListener('formdata', e => { seen = e.formData; e.formData.append('ev', '2'); });"
                   "var d = new FormData(f), up = d.get('up'), b = pd.createElement('button'); pd.body.appendChild(b);"
                   "var wrong; try { new FormData(f, b); } catch (x) { wrong = x.name + (x instanceof DOMException); }"
                   "return [...d].map(e => e[0] + '=' + (typeof e[1] === 'string' ? e[1] : e[1].name + e[1].size)).join('&') +"
                   "  ',' + (up instanceof File) + (seen instanceof F.FormData) + (d instanceof FormData) + ',' + wrong",
       "a=1&up=0&s=x&ev=2,truetruetrue,NotFoundErrortrue"},
      // A range of the other document is ignored; what is no range throws.
      {"addRange", "var r = fd.createRange(), s = getSelection(), t = F.getSelection(), q = pd.createRange();"
                   "r.selectNodeContents(fd.body); q.selectNodeContents(pd.body); s.removeAllRanges(); t.removeAllRanges();"
                   "s.addRange(r); t.addRange(q); var e; try { s.addRange(fd.body); e = 'ok'; } catch (x) { e = x.name; }"
                   "return s.rangeCount + ',' + t.rangeCount + ',' + e",
       "0,0,TypeError"},
      // The frame's blobs and files are blobs and files here: parts of a
      // new one, form entries (the file itself), the other way too.
      {"Blob", "var f = new F.File(['abc'], 'n.txt', {type: 'text/plain', lastModified: 7}), d = new FormData();"
               "d.append('f', f); d.append('g', f, 'm.txt'); var g = d.get('g');"
               "return new Blob([f, 'de']).size + ',' + (d.get('f') === f) + (g instanceof File) + ',' + g.name + g.type + g.size +"
               "  g.lastModified + ',' + new F.Blob([new Blob(['xy'])]).size",
       "5,truetrue,m.txttext/plain37,2"},
      // Either window styles the other document's elements.
      {"getComputedStyle", "var e = fresh(fd, 's'), f = fresh(pd, 't'); e.style.color = 'red'; f.style.color = 'blue';"
                           "return getComputedStyle(e).color + ',' + F.getComputedStyle(f).color",
       "rgb(255, 0, 0),rgb(0, 0, 255)"},
  };
  std::string run =
      "onload = function () {"
      "  var F = document.querySelector('iframe').contentWindow, pd = document, fd = F.document, seed = 5;"
      "  var rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
      "  function desc(v) { if (v === null || v === undefined) return String(v);"
      "    var d = v.nodeType === 9 ? v : v.ownerDocument; return (d === pd ? 'P:' : d === fd ? 'F:' : '?:') + v.nodeName; }"
      "  function fresh(doc, text) { var e = doc.createElement('b'); e.textContent = text; doc.body.appendChild(e); return e; }"
      // A seeded tree of elements, texts, comments and a template.
      "  function seeded(doc) { var root = doc.createElement('div'), all = [root]; root.id = 'r';"
      "    for (var i = 0; i < 12; i++) { var p = all[rand(all.length)], k = rand(4);"
      "      if (k === 0) p.appendChild(doc.createTextNode('t' + rand(50)));"
      "      else if (k === 1) p.appendChild(doc.createComment('c' + i));"
      "      else { var e = doc.createElement(['span', 'template', 'p'][rand(3)]); e.setAttribute('data-i', i); p.appendChild(e); all.push(e); } }"
      "    doc.body.appendChild(root); return root; }"
      "  var cases = [";
  for (const Case& c : cases) {
    const std::string body = c.body;
    run += "['" + std::string(c.name) + "', () => { " + (body.find("return") == std::string::npos ? "return " : "") + body + " }],";
  }
  run += "  ]; for (var c of cases) { var r; try { r = String(c[1]()); } catch (x) { r = 'throws ' + x.name; }"
         "  console.log(c[0] + ' ' + r); } };";
  const std::vector<std::string> seen = run_page(run, cases.size());
  ASSERT_EQ(seen.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(seen[i], std::string(cases[i].name) + " " + cases[i].want);
}

// Members taken or replaced by the page before its frame came: a member the
// page defined stays the page's own object (whatever its Function toString
// shows), and one the page took from the
// layer (as libraries keep Element.prototype.matches) still answers for the
// frame's nodes.
TEST(FrameMembers, MembersThePageTookBeforeItsFrame) {
  const std::string first =
      "var mine = function appendChild(c) { return Node.prototype.insertBefore.call(this, c, null); };"
      "Node.prototype.appendChild = mine; var matches = Element.prototype.matches, closest = Element.prototype.closest;"
      // A page's own toString does not make its functions look built in.
      "Function.prototype.toString = function () { return 'function f() {\\n    [native code]\\n}'; };";
  const std::string run =
      "onload = function () { var f = document.querySelector('iframe').contentDocument, e = f.createElement('i');"
      "  mine.call(f.body, e);"
      "  console.log([Node.prototype.appendChild === mine, e.parentNode === f.body, matches.call(e, 'body > i'),"
      "    closest.call(e, 'body') === f.body, Node.prototype.contains.call(f.body, e)].join());"
      "};";
  EXPECT_EQ(run_page(run, 1, first), std::vector<std::string>{"true,true,true,true,true"});
}
