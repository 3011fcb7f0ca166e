// The markup, selector, copy and shadow-root natives, called directly from
// script through a copy of the native table exposed as the global N.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "css/selector.h"
#include "js/fake_host.h"
#include "js/native.h"
#include "js/natives_dom.h"

namespace {

using dom::NodeId;

// The seeded choices of the generated trees and selectors: rnd(k) is one of
// 0 .. k-1, pick one of the texts given.
struct Choices {
  uint32_t seed;
  uint32_t operator()(uint32_t k) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % k;
  }
  std::string pick(std::initializer_list<const char*> l) { return l.begin()[(*this)(uint32_t(l.size()))]; }
};

struct NativePage : js_test::NativePage {
  using js_test::NativePage::NativePage;
  // The id of the element with that id attribute.
  NodeId id(std::string_view name) { return *document->borrow()->get_element_by_id(name); }
  std::string ids(std::string_view code) { return eval(std::string("String(") + std::string(code) + ")"); }
  std::string markup(NodeId node) {
    std::string out;
    js::serialize_html(*document->borrow(), node, false, out);
    return out;
  }
  js::RealmState& realm() { return engine->realm(); }
};

std::string num(NodeId id) { return std::to_string(id); }

TEST(MarkupNatives, SerializationEscapesTextAndAttributes) {
  NativePage p(
      "<div id=a title='q\"&amp;<&nbsp;>'>a&lt;b&gt;c&amp;&nbsp;<br><input></div>"
      "<script id=s>if (a < b && c > d) {}</script><textarea id=t>&lt;</textarea><!--x-->");
  EXPECT_EQ(p.eval("N.outer(" + num(p.id("a")) + ")"),
            "<div id=\"a\" title=\"q&quot;&amp;&lt;&nbsp;&gt;\">a&lt;b&gt;c&amp;&nbsp;<br><input></div>");
  EXPECT_EQ(p.eval("N.inner(" + num(p.id("s")) + ")"), "if (a < b && c > d) {}");
  // The outer form of a text node in a script element is its raw text.
  EXPECT_EQ(p.eval("N.outer(N.fc(" + num(p.id("s")) + "))"), "if (a < b && c > d) {}");
  EXPECT_EQ(p.eval("N.inner(" + num(p.id("t")) + ")"), "&lt;");
  EXPECT_EQ(p.eval("N.outer(N.fc(0))"),
            "<html><head></head><body>" + p.eval("N.inner(N.lc(N.fc(0)))") + "</body></html>");
  EXPECT_EQ(p.eval("N.inner(99999)"), "");
  EXPECT_EQ(p.eval("N.outer(99999)"), "");
}

TEST(MarkupNatives, SerializationOfSpecialNodes) {
  NativePage p("<!doctype html><div id=h>light</div><br id=b>");
  // A void element with children from script still writes its start tag only.
  p.run("N.append(" + num(p.id("b")) + ", N.createText('kid'))");
  EXPECT_EQ(p.eval("N.outer(" + num(p.id("b")) + ")"), "<br id=\"b\">");
  EXPECT_EQ(p.eval("N.outer(N.fc(0))"), "<!DOCTYPE html>");
  EXPECT_EQ(p.eval("N.outer(N.createComment('a-->b'))"), "<!--a-->b-->");
  // Shadow trees are never written.
  p.run("const r = N.attachShadow(" + num(p.id("h")) + ", 'open'); N.append(r, N.create('span'))");
  EXPECT_EQ(p.eval("N.outer(" + num(p.id("h")) + ")"), "<div id=\"h\">light</div>");
  // A fragment writes only its children.
  EXPECT_EQ(p.eval("const f = N.parseFrag('div', '<i>x</i>y'); N.outer(f) + '|' + N.inner(f)"), "<i>x</i>y|<i>x</i>y");
}

TEST(MarkupNatives, ParsedDocumentsAndFragmentsAreDetachedWithScriptsSuppressed) {
  NativePage p("<body>");
  uint64_t gen = p.realm().tree_generation;
  std::string d = p.eval("N.parseDoc('<!doctype html><p>a<script>x()</script>')");
  NodeId doc_id = std::stoul(d);
  {
    auto doc = p.document->borrow();
    EXPECT_TRUE(doc->node(doc_id).data.is_element_named("#document"));
    EXPECT_FALSE(doc->node(doc_id).parent);
    auto first = doc->node(doc_id).first_child;
    ASSERT_TRUE(first);
    EXPECT_TRUE(doc->node(*first).data.doctype());
  }
  EXPECT_EQ(p.eval("N.nt(" + d + ")"), "9");
  EXPECT_EQ(p.eval("N.inner(" + d + ")"),
            "<!DOCTYPE html><html><head></head><body><p>a<script>x()</script></p></body></html>");
  NodeId script = std::stoul(p.eval("N.byTag(" + d + ", 'script')[0]"));
  EXPECT_TRUE(p.realm().started_scripts.contains(script));
  // An empty text still answers a document.
  EXPECT_EQ(p.eval("N.inner(N.parseDoc(''))"), "<html><head></head><body></body></html>");
  std::string f = p.eval("N.parseFrag('tr', '<td>1<td>2')");
  EXPECT_EQ(p.eval("N.nt(" + f + ")"), "11");
  EXPECT_EQ(p.eval("N.inner(" + f + ")"), "<td>1</td><td>2</td>");
  // Text contexts keep the markup as one text node.
  EXPECT_EQ(p.eval("N.inner(N.parseFrag('style', '<b>&amp;'))"), "&lt;b&gt;&amp;amp;");
  EXPECT_EQ(p.eval("N.kids(N.parseFrag('textarea', '<b>x</b>')).length"), "1");
  EXPECT_EQ(p.realm().tree_generation, gen);
}

// Replacing or clearing an element's children, and giving it a shadow
// root, note in the document's change log the element and each child
// unlinked from it, as one described step of the change counter: the
// rendering then restyles what the change reaches instead of everything.
TEST(MarkupNatives, ChildListReplacementsAreLogged) {
  using Kind = dom::ChangeLog::Kind;
  struct Case {
    const char* what;
    const char* call;  // applied to the element #d
    bool unlinks;      // the old children are noted as removed
  } cases[] = {
      {"inner markup", "N.setInner(D, '<i>new</i>')", true},
      {"text content", "N.setTc(D, 'words')", true},
      {"clearing", "N.clearKids(D)", true},
      {"shadow root", "N.attachShadow(D, 'open')", false},
  };
  for (const Case& c : cases) {
    NativePage p("<div id=d>old<b>x</b></div>");
    NodeId d = p.id("d");
    NodeId old_text = *p.document->borrow()->node(d).first_child;
    NodeId old_b = *p.document->borrow()->node(d).last_child;
    p.document->borrow_mut()->changes.clear();
    uint64_t described = p.document->borrow()->changes.described, dirty = p.realm().dirty_counter;
    p.run("const D = " + num(d) + "; " + c.call);
    auto doc = p.document->borrow();
    EXPECT_EQ(p.realm().dirty_counter, dirty + 1) << c.what;
    EXPECT_EQ(doc->changes.described, described + 1) << c.what;
    auto noted = [&](Kind kind, NodeId node) {
      return std::any_of(doc->changes.entries.begin(), doc->changes.entries.end(),
                         [&](const dom::ChangeLog::Entry& e) { return e.kind == kind && e.node == node; });
    };
    EXPECT_TRUE(noted(Kind::Children, d)) << c.what;
    EXPECT_EQ(noted(Kind::Removed, old_text), c.unlinks) << c.what;
    EXPECT_EQ(noted(Kind::Removed, old_b), c.unlinks) << c.what;
  }
}

TEST(MarkupNatives, SetInnerReplacesChildrenAndNeverRunsScripts) {
  NativePage p("<table><tbody id=t><tr><td>old</td></tr></tbody></table><div id=d>old<b>x</b></div>");
  NodeId d = p.id("d");
  NodeId old_b = *p.document->borrow()->node(d).last_child;
  uint64_t gen = p.realm().tree_generation, dirty = p.realm().dirty_counter;
  p.run("N.setInner(" + num(d) + ", '<i>new</i><script>boom()</script>')");
  EXPECT_EQ(p.markup(d), "<div id=\"d\"><i>new</i><script>boom()</script></div>");
  EXPECT_EQ(p.realm().tree_generation, gen + 1);
  EXPECT_EQ(p.realm().dirty_counter, dirty + 1);
  // Old children stay valid, detached.
  EXPECT_FALSE(p.document->borrow()->node(old_b).parent);
  NodeId script = *p.document->borrow()->node(d).last_child;
  EXPECT_TRUE(p.realm().started_scripts.contains(script));
  // The element's own name is the parsing context.
  p.run("N.setInner(" + num(p.id("t")) + ", '<tr><td>1</td></tr>')");
  EXPECT_EQ(p.markup(p.id("t")), "<tbody id=\"t\"><tr><td>1</td></tr></tbody>");
  // An id one past the arena changes nothing.
  size_t size = p.document->borrow()->nodes.size();
  EXPECT_EQ(p.eval("N.setInner(" + std::to_string(size) + ", '<p>')"), "undefined");
  EXPECT_EQ(p.document->borrow()->nodes.size(), size);
  EXPECT_EQ(p.eval("try { N.setInner(-1, 'x') } catch (e) { e.constructor.name }"), "TypeError");
}

// The same markup set again gives a tree of its own each time, parsed in the
// context of the element it goes into, with its scripts never started; the
// realm keeps a bounded number of short parsed texts.
TEST(MarkupNatives, RepeatedMarkupGivesFreshTreesInItsContext) {
  js_test::Page p("<table><tr id=r></tr></table><div id=a></div><div id=b></div><div id=c></div>");
  struct Case {
    const char* code;
    const char* want;
  } cases[] = {
      // A cell tag is kept in a row and dropped in a div (its text stays).
      {"r.innerHTML = '<td>x</td>'; a.innerHTML = '<td>x</td>'; r.innerHTML + '|' + a.innerHTML", "<td>x</td>|x"},
      // Changing one copy leaves the other and the next one as parsed.
      {"a.innerHTML = b.innerHTML = '<i class=k>t</i>'; a.firstChild.id = 'z'; a.firstChild.textContent = 'u';"
       "c.innerHTML = '<i class=k>t</i>'; [a.innerHTML, b.innerHTML, c.innerHTML, a.firstChild !== b.firstChild].join()",
       "<i class=\"k\" id=\"z\">u</i>,<i class=\"k\">t</i>,<i class=\"k\">t</i>,true"},
      // Fragment parsing shares the kept parses, each copy detached.
      {"a.insertAdjacentHTML('beforeend', '<i class=k>t</i>'); a.lastChild.remove();"
       "a.insertAdjacentHTML('beforeend', '<i class=k>t</i>'); a.children.length + ':' + a.lastChild.outerHTML",
       "2:<i class=\"k\">t</i>"},
      // Scripts from markup never run, at the first parse or later ones.
      {"window.ran = 0; for (const e of [a, b, a]) e.innerHTML = '<script>ran++</' + 'script>'; "
       "[ran, a.firstChild.text].join()", "0,ran++"},
  };
  p.run("var r = document.getElementById('r'), a = document.getElementById('a'), b = document.getElementById('b'),"
        "c = document.getElementById('c');");
  for (const Case& k : cases) EXPECT_EQ(p.eval(k.code), k.want) << k.code;
  js::RealmState& realm = p.engine->realm();
  size_t kept = js::fragment_cache_size(realm);
  EXPECT_GE(kept, 4u);
  // Long texts are parsed each time and not kept.
  p.run("a.innerHTML = '<b>' + 'x'.repeat(5000) + '</b>'");
  EXPECT_EQ(js::fragment_cache_size(realm), kept);
  EXPECT_EQ(p.eval("a.firstChild.textContent.length"), "5000");
  // Past 64 texts the cache starts again.
  p.run("for (let i = 0; i < 64; i++) a.innerHTML = '<p>' + i;");
  EXPECT_LE(js::fragment_cache_size(realm), 64u);
  EXPECT_EQ(p.eval("a.innerHTML"), "<p>63</p>");
}

// innerHTML of a row parses in the row; inside a cell a nested cell tag is
// ignored and its text stays, as the fragment parsing algorithm does.
TEST(MarkupNatives, RowAndCellContextsOfInnerHtml) {
  js_test::Page p("<table><tr id=r><td>old</td></tr></table>");
  EXPECT_EQ(p.eval("const r = document.getElementById('r'); r.innerHTML = '<td>x'; r.innerHTML"), "<td>x</td>");
  EXPECT_EQ(p.eval("r.firstChild.innerHTML = '<td>y</td>'; r.innerHTML"), "<td>y</td>");
  EXPECT_EQ(p.eval("r.innerHTML = '<td>1</td><th>2'; [r.cells.length, r.lastChild.localName].join()"), "2,th");
}

// Markup that a row context does not take in (here a b element and text) is
// kept, as the fragment parser places it, instead of being dropped.
TEST(MarkupNatives, RowInnerHtmlKeepsContentOutsideCells) {
  js_test::Page p("<table><tr id=r><td>old</td></tr></table>");
  EXPECT_EQ(p.eval("const r = document.getElementById('r'); r.innerHTML = '<b>x</b>text'; r.innerHTML"),
            "<b>x</b>text");
  EXPECT_EQ(p.eval("const d = document.createElement('tr'); d.innerHTML = 'a<td>1</td>'; d.innerHTML"),
            "a<td>1</td>");
}

// A template's content is its own: set by script it is written by the
// template's outerHTML, by an ancestor's innerHTML and copied by deep clones
// at any depth (a shallow clone has empty content), and neither the template
// nor an ancestor of it can be put inside it.
TEST(Templates, ContentSetByScriptIsSerialisedClonedAndCannotHoldItsTemplate) {
  js_test::Page p("<div id=d></div>");
  EXPECT_EQ(p.eval("const d = document.getElementById('d'); const t = document.createElement('template');"
                   "d.appendChild(t); t.innerHTML = '<b>x</b>'; t.outerHTML"),
            "<template><b>x</b></template>");
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"d.innerHTML", "<template><b>x</b></template>"},
      {"document.body.innerHTML", "<div id=\"d\"><template><b>x</b></template></div>"},
      {"t.cloneNode(true).content.firstChild.outerHTML", "<b>x</b>"},
      {"t.cloneNode(true).outerHTML", "<template><b>x</b></template>"},
      {"t.cloneNode(false).content.childNodes.length", "0"},
      {"d.cloneNode(true).firstChild.content.firstChild.outerHTML", "<b>x</b>"},
      {"d.cloneNode(true).innerHTML", "<template><b>x</b></template>"},
      {"t.content.firstChild.appendChild(t.cloneNode(true)).parentNode.tagName", "B"},
      {"t.innerHTML", "<b>x<template><b>x</b></template></b>"},
      {"try { t.content.appendChild(t); 'inserted' } catch (e) { e.name }", "HierarchyRequestError"},
      {"try { t.content.firstChild.appendChild(t); 'inserted' } catch (e) { e.name }", "HierarchyRequestError"},
      {"try { t.content.appendChild(d); 'inserted' } catch (e) { e.name }", "HierarchyRequestError"},
      {"[t.parentNode === d, d.parentNode === document.body].join()", "true,true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.answer) << c.code;
}

// A parsed template's children are its content from the moment script can
// see the template: its child list is empty and holds only what script
// appends to the template itself, which no markup writes. Table parts in
// the markup stay in the part they open, as Chromium keeps them.
TEST(Templates, ParsedChildrenAreContentAndTablePartsAreKept) {
  js_test::Page p("<div id=d><template id=t><tr><td>1</td></tr><!--c--></template></div>"
                  "<table><template id=u><td>2</td></template></table>");
  p.run("var t = document.getElementById('t'), d = document.getElementById('d');"
        "function kids(n) { return [...n.childNodes].map(c => c.nodeName).join(); }");
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"kids(t) + '|' + kids(t.content)", "|TR,#comment"},
      {"d.innerHTML", "<template id=\"t\"><tr><td>1</td></tr><!--c--></template>"},
      {"document.getElementById('u').outerHTML", "<template id=\"u\"><td>2</td></template>"},
      {"t.appendChild(document.createElement('em')); kids(t) + '|' + t.outerHTML",
       "EM|<template id=\"t\"><tr><td>1</td></tr><!--c--></template>"},
      {"t.innerHTML = '<td>a</td><tr><td>b</td></tr>'; kids(t.content) + '|' + t.innerHTML",
       "TD,TD|<td>a</td><td>b</td>"},
      {"t.insertAdjacentHTML('beforeend', '<td>c</td>'); kids(t)", "EM,TD"},
      {"var n = document.createElement('div'); n.innerHTML = '<template><b>x</b></template>';"
       "kids(n.firstChild) + '|' + kids(n.firstChild.content)", "|B"},
      {"kids(t.cloneNode(true).content)", "TD,TD"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.answer) << c.code;
}

// The content getter of templates, called on any other node, throws the
// TypeError Chromium throws and leaves the node's children where they are
// (it used to move them, the document's or the body's too, into a fragment).
TEST(Templates, ContentOfAnotherNodeIsRefusedAndMovesNothing) {
  js_test::Page p("<div id=d><p>a</p>b</div><svg><template id=s><g></g></template></svg>");
  p.run("var get = Object.getOwnPropertyDescriptor(HTMLTemplateElement.prototype, 'content').get;"
        "function shape(n) { return n.childNodes.length + ':' + [...n.childNodes].map(c => c.nodeName).join(); }"
        "function tryOn(n) { var before = shape(n); var r; try { r = get.call(n).nodeName; } catch (e) { r = e.name; }"
        "  return r + ' ' + (shape(n) === before); }");
  struct Case {
    const char* receiver;
    const char* answer;
  } cases[] = {
      {"document", "TypeError true"},
      {"document.documentElement", "TypeError true"},
      {"document.body", "TypeError true"},
      {"document.getElementById('d')", "TypeError true"},
      {"document.getElementById('d').firstChild.firstChild", "TypeError true"},
      {"document.createDocumentFragment()", "TypeError true"},
      {"document.getElementById('s')", "TypeError true"},
      {"document.createElement('template')", "#document-fragment true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(std::string("tryOn(") + c.receiver + ")"), c.answer) << c.receiver;
  EXPECT_EQ(p.eval("try { get.call({}) } catch (e) { e.name }"), "TypeError");
  EXPECT_EQ(p.eval("[document.body.childNodes.length > 0, !!document.getElementById('d')].join()"), "true,true");
}

// The innerHTML and innerText setters and the insertAdjacent methods of
// elements, called on a node that is not an element, throw Chromium's
// TypeError and change nothing (they used to replace or add to the children
// of the document or fragment they were given).
TEST(MarkupSetters, NodesThatAreNotElementsAreRefused) {
  js_test::Page p("<div id=d><p>a</p>b</div>");
  p.run("function shape(n) { return n.childNodes.length + ':' + [...n.childNodes].map(c => c.nodeName).join(); }"
        "function setOn(proto, key, n) { var set = Object.getOwnPropertyDescriptor(proto, key).set;"
        "  var before = shape(n), page = document.documentElement.outerHTML; var r;"
        "  try { set.call(n, '<i>x</i>\\ny'); r = 'set'; } catch (e) { r = e.name; }"
        "  return r + ' ' + (shape(n) === before && document.documentElement.outerHTML === page); }"
        "var frag = document.createDocumentFragment(); frag.append(document.createElement('b'), 't');");
  for (const char* setter : {"Element.prototype, 'innerHTML'", "HTMLElement.prototype, 'innerText'"}) {
    for (const char* receiver : {"document", "frag", "document.getElementById('d').lastChild", "document.createComment('c')"}) {
      std::string code = std::string("setOn(") + setter + ", " + receiver + ")";
      EXPECT_EQ(p.eval(code), "TypeError true") << code;
    }
    EXPECT_EQ(p.eval(std::string("try { Object.getOwnPropertyDescriptor(") + setter + ").set.call({}, 'x') } catch (e) { e.name }"),
              "TypeError");
  }
  // So do the insertAdjacent methods of elements (they used to put markup,
  // text or an element into the document itself).
  p.run("function callOn(name, n, args) { var before = shape(n), page = document.documentElement.outerHTML; var r;"
        "  try { Element.prototype[name].apply(n, args); r = 'called'; } catch (e) { r = e.name; }"
        "  return r + ' ' + (shape(n) === before && document.documentElement.outerHTML === page); }");
  for (const char* call : {"'insertAdjacentHTML', %s, ['beforeend', '<i>x</i>']",
                           "'insertAdjacentHTML', %s, ['afterbegin', '<i>x</i>']",
                           "'insertAdjacentText', %s, ['beforeend', 'x']",
                           "'insertAdjacentElement', %s, ['afterbegin', document.createElement('b')]"}) {
    for (const char* receiver : {"document", "frag", "document.getElementById('d').lastChild"}) {
      std::string args = call;
      args.replace(args.find("%s"), 2, receiver);
      EXPECT_EQ(p.eval("callOn(" + args + ")"), "TypeError true") << args;
    }
  }
  // Elements still take them.
  EXPECT_EQ(p.eval("var d = document.getElementById('d'); d.innerHTML = '<i>x</i>'; d.innerText += '!'; d.innerHTML"), "x!");
  EXPECT_EQ(p.eval("d.insertAdjacentHTML('beforeend', '<b>1</b>'); d.insertAdjacentText('afterbegin', '0');"
                   "d.insertAdjacentElement('beforeend', document.createElement('s')); d.innerHTML"),
            "0x!<b>1</b><s></s>");
}

// A plain document fragment has no innerHTML (assigning one only makes an
// ordinary property); a shadow root has it.
TEST(Fragments, OnlyShadowRootsHaveInnerHtml) {
  js_test::Page p("<div id=h></div>");
  EXPECT_EQ(p.eval("const f = document.createDocumentFragment(); f.appendChild(document.createElement('b'));"
                   "['innerHTML' in f, String(f.innerHTML)].join()"),
            "false,undefined");
  EXPECT_EQ(p.eval("f.innerHTML = '<i>x</i>'; [f.childNodes.length, f.firstChild.tagName, f.innerHTML].join()"),
            "1,B,<i>x</i>");
  EXPECT_EQ(p.eval("const s = document.getElementById('h').attachShadow({ mode: 'open' });"
                   "s.innerHTML = '<p>y</p>'; [s.innerHTML, s.firstChild.tagName].join()"),
            "<p>y</p>,P");
}

// Operations, attributes and constants of the platform interfaces are
// enumerable, so that libraries copying a class with for...in see them; the
// constructor and the language's own classes are not touched.
TEST(Interfaces, MembersAreEnumerable) {
  js_test::Page p;
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"const seen = []; for (const k in MutationObserver.prototype) seen.push(k); seen.sort().join()",
       "disconnect,observe,takeRecords"},
      {"Object.keys(FileReader.prototype).includes('readAsText')", "true"},
      {"Object.getOwnPropertyDescriptor(Node.prototype, 'appendChild').enumerable", "true"},
      {"Object.getOwnPropertyDescriptor(Element.prototype, 'id').enumerable", "true"},
      {"Object.getOwnPropertyDescriptor(Node, 'ELEMENT_NODE').enumerable", "true"},
      {"Object.getOwnPropertyDescriptor(Node.prototype, 'constructor').enumerable", "false"},
      {"Object.getOwnPropertyDescriptor(Node, 'prototype').enumerable", "false"},
      {"Object.getOwnPropertyDescriptor(Node, 'name').enumerable + ',' + Object.keys(Node).includes('length')",
       "false,false"},
      {"Object.keys(Array.prototype).length + Object.keys(Map.prototype).length", "0"},
      {"const copy = {}; for (const k in document.createElement('div')) copy[k] = 1; 'appendChild' in copy",
       "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.answer) << c.code;
}

// Each interface's prototype gives its class string, as on the Web: code
// telling plain objects from platform ones by Object.prototype.toString
// (Vue's reactivity, type checks in libraries) must not take an element for
// a plain object. A named constructor sharing a prototype does not rename
// it, the global object's string is its interface's, and the language's own
// prototypes gain nothing.
TEST(Interfaces, PrototypesGiveTheirClassStrings) {
  js_test::Page p("<p id=a>x</p>");
  const std::pair<const char*, const char*> cases[] = {
      {"document.body", "HTMLBodyElement"},
      {"document.getElementById('a')", "HTMLParagraphElement"},
      {"document.createElement('x-y')", "HTMLElement"},
      {"document.createElementNS('http://www.w3.org/2000/svg', 'svg')", "SVGSVGElement"},
      {"document.createTextNode('t')", "Text"},
      {"document", "HTMLDocument"},
      {"window", "Window"},
      {"navigator", "Navigator"},
      {"new Image()", "HTMLImageElement"},
      {"document.body.style", "CSSStyleDeclaration"},
      {"document.body.getBoundingClientRect()", "DOMRect"},
      {"document.createRange()", "Range"},
      {"new Event('x')", "Event"},
      {"indexedDB", "IDBFactory"},
      {"({})", "Object"},
      {"[]", "Array"},
  };
  for (const auto& [code, tag] : cases)
    EXPECT_EQ(p.eval(std::string("Object.prototype.toString.call(") + code + ")"), std::string("[object ") + tag + "]")
        << code;
  EXPECT_EQ(p.eval("(d => [d.value, d.writable, d.enumerable, d.configurable].join())("
                   "Object.getOwnPropertyDescriptor(Node.prototype, Symbol.toStringTag))"),
            "Node,false,false,true");
  EXPECT_EQ(p.eval("[Object.getOwnPropertySymbols(window).length, Image.prototype === HTMLImageElement.prototype,"
                   " Symbol.toStringTag in Object.prototype, Object.getOwnPropertySymbols(Array.prototype).length]"
                   ".join()"),
            "0,true,false,2");
}

// The members an interface is built with keep what their definitions say:
// a getter without a setter, methods writable and configurable, symbol-keyed
// members after the string keys and left unenumerable, in definition order.
TEST(Interfaces, MembersKeepTheirDefinitions) {
  js_test::Page p;
  auto d = [](const char* obj, const char* key) {
    return std::string("(d => [typeof d.get, typeof d.set, 'value' in d, d.writable, d.enumerable, d.configurable]"
                       ".join())(Object.getOwnPropertyDescriptor(") + obj + ", " + key + "))";
  };
  const std::pair<std::string, const char*> cases[] = {
      {d("Node.prototype", "'firstChild'"), "function,undefined,false,,true,true"},
      {d("Node.prototype", "'textContent'"), "function,function,false,,true,true"},
      {d("DOMTokenList.prototype", "'toggle'"), "undefined,undefined,true,true,true,true"},
      {d("DOMStringMap.prototype", "Symbol.toStringTag"), "undefined,undefined,true,true,false,true"},
      {"Reflect.ownKeys(DOMTokenList.prototype).slice(1, 6).map(String).join()", "length,value,item,contains,add"},
      {"Reflect.ownKeys(DOMStringMap.prototype).map(String).join()", "constructor,Symbol(Symbol.toStringTag)"},
      {"Object.getOwnPropertyDescriptor(HTMLAnchorElement.prototype, 'href').get !== "
       "Object.getOwnPropertyDescriptor(HTMLAreaElement.prototype, 'href').get",
       "true"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(p.eval(code), want) << code;
}

TEST(MarkupNatives, DocumentWriteInsertsAfterTheInsertionPoint) {
  NativePage p("<body><script id=s>w()</script><span id=after></span>");
  NodeId s = p.id("s");
  std::string r = p.eval("String(N.docWrite('<p id=p1>1</p><p id=p2>2</p><script id=w>x</script>', " + num(s) + "))");
  NodeId w = p.id("w");
  EXPECT_EQ(r, num(w) + "," + num(w));
  EXPECT_EQ(p.eval("N.inner(N.par(" + num(s) + "))"),
            "<script id=\"s\">w()</script><p id=\"p1\">1</p><p id=\"p2\">2</p><script id=\"w\">x</script>"
            "<span id=\"after\"></span>");
  EXPECT_TRUE(p.realm().started_scripts.contains(w));
  // The next write follows the last written node; a split tag does not join.
  r = p.eval("String(N.docWrite('<em', " + num(w) + "))");
  EXPECT_EQ(r, num(w));
  r = p.eval("String(N.docWrite('tail', " + num(w) + "))");
  NodeId tail = std::stoul(r);
  EXPECT_EQ(p.eval("N.data(" + num(tail) + ") + N.nx(" + num(tail) + ")"), "tail" + num(p.id("after")));
  // A detached insertion point writes nothing.
  EXPECT_EQ(p.eval("N.docWrite('<p>', N.create('div')).length"), "0");
  EXPECT_EQ(p.eval("N.docWrite('<p>', 999999).length"), "0");
}

TEST(MarkupNatives, DocumentReplaceParsesAWholeNewDocument) {
  NativePage p("<!doctype html><p>old</p>");
  ASSERT_FALSE(p.document->borrow()->quirks);
  std::string r = p.eval("String(N.docReplace('<p>new<script id=a>1</script><script id=b>2</script>'))");
  EXPECT_EQ(r, num(p.id("a")) + "," + num(p.id("b")));
  EXPECT_TRUE(p.document->borrow()->quirks);
  EXPECT_EQ(p.markup(0),
            "<html><head></head><body><p>new<script id=\"a\">1</script><script id=\"b\">2</script></p></body></html>");
  // Scripts handed out once are not handed out by a later replace of the same nodes.
  EXPECT_TRUE(p.realm().started_scripts.contains(p.id("a")));
}

TEST(MarkupNatives, ParseXmlMakesADetachedDocument) {
  NativePage p("<body>");
  std::string d = p.eval("N.parseXml('<root><a x=\"1\"/></root>')");
  EXPECT_EQ(p.eval("N.nt(" + d + ") + ':' + N.tag(N.fc(" + d + "))"), "9:root");
  EXPECT_EQ(p.eval("N.attr(" + d + ", 'xml')"), "");
}

TEST(SelectorNatives, QuerySelectorsFollowTreeOrder) {
  NativePage p("<div id=a><p id=p1 class='x y'></p><div id=b><p id=p2 class=y></p></div></div><p id=p3></p>");
  EXPECT_EQ(p.ids("N.qsa(0, 'p')"), num(p.id("p1")) + "," + num(p.id("p2")) + "," + num(p.id("p3")));
  EXPECT_EQ(p.ids("N.qsa(" + num(p.id("a")) + ", 'p, div')"),
            num(p.id("p1")) + "," + num(p.id("b")) + "," + num(p.id("p2")));
  EXPECT_EQ(p.ids("N.qs(0, '.y')"), num(p.id("p1")));
  EXPECT_EQ(p.ids("N.qs(0, 'em')"), "-1");
  EXPECT_EQ(p.ids("N.qs(99999, '!!')"), "-1");
  EXPECT_EQ(p.ids("N.qsa(99999, 'p').length"), "0");
  EXPECT_EQ(p.eval("try { N.qsa(0, 'p[') } catch (e) { e.message }"), "SyntaxError: 'p[' is not a valid selector");
  EXPECT_EQ(p.eval("N.matches(" + num(p.id("p2")) + ", 'div > .y')"), "true");
  EXPECT_EQ(p.eval("N.matches(0, 'p')"), "false");
  EXPECT_EQ(p.eval("try { N.matches(0, '::') } catch (e) { e.message }"), "SyntaxError: '::' is not a valid selector");
  EXPECT_EQ(p.ids("N.closest(N.fc(" + num(p.id("b")) + "), 'div')"), num(p.id("b")));
  p.run("N.append(" + num(p.id("p2")) + ", N.createText('t'))");
  EXPECT_EQ(p.ids("N.closest(N.fc(" + num(p.id("p2")) + "), '#a')"), num(p.id("a")));
  EXPECT_EQ(p.ids("N.closest(" + num(p.id("p2")) + ", 'section')"), "-1");
  // Structural pseudo-classes see changes made by script.
  EXPECT_EQ(p.ids("N.qs(0, 'p:first-child')"), num(p.id("p1")));
  p.run("N.insert(" + num(p.id("a")) + ", N.create('p'), " + num(p.id("p1")) + ")");
  EXPECT_EQ(p.eval("N.matches(" + num(p.id("p1")) + ", ':first-child')"), "false");
}

// The selector natives pass over elements that lack the tag, class or id a
// selector's subject names; what they find is what the full matcher finds,
// case folded in quirks mode, for lists mixing such selectors with others.
TEST(SelectorNatives, SubjectChecksAgreeWithTheFullMatcher) {
  const char* body =
      "<div id=X class='A b'><p id=p1 class=a>1</p><p id=p2 class='B a'>2</p><span class=b id=x></span>"
      "<template><p class=a id=t></p></template><svg><circle class=a></circle></svg></div><p class=c id=p3></p>";
  const char* selectors[] = {
      ".a", ".A", "#x", "#X", "p.a", "P.a", "p#p2.a.B", "div .a", ".b > .a", "span.b, p.c", ".a:first-child",
      ".a::before", ".a:hover, #p3", ":not(.a)", "circle.a", ".nope", "#X .b", "p:not(#p1).a", "*.b", "#p2#p2",
      // Ancestors: the compound left of the subject, by tag, class and id.
      "div.A p.a", "#x > p.B", "svg > .a", ".nope .a", "span .a", "p .b", "div.a .a", "#X div .a", "body > div",
      // Runs of subjects naming the same, or nearly the same, tag, class and id.
      ".a, .a", ".nope .a, span .a, div .a", ".a::before, .a", ".a:hover, .a", "p.a, p.c", ".a, .c", ".A, .a",
      "#p2.a, #p1.a", "p.a, .a, span.b", ".b, .b > .a", ".nope, .nope, .c",
      // Lists whose selectors that can match all name one tag, class or id,
      // checked once per element before the matcher, beside lists that do not.
      ".a::before, .c", "p.c::after, .a, .a", "p::before, span::after", ".b, .b::before, .b.A", "*, .a",
      ".a, :hover", "P.A, p.a", "#X, #x",
  };
  for (std::string doctype : {"", "<!doctype html>"}) {
    NativePage p(doctype + body);
    for (const char* sel : selectors) {
      std::string want;
      {
        auto doc = p.document->borrow();
        auto list = css::parse_selector_text(sel);
        ASSERT_TRUE(list) << sel;
        css::MatchContext mc = css::MatchContext::build(*doc);
        for (auto n = doc->node(0).first_child; n; n = doc->next_outside_templates(*n, 0)) {
          if (doc->element(*n) && css::list_matches(*list, *n, mc)) want += (want.empty() ? "" : ",") + num(*n);
        }
      }
      std::string text = std::string("'") + sel + "'";
      EXPECT_EQ(p.ids("N.qsa(0, " + text + ")"), want) << doctype << sel;
      std::string first = want.substr(0, want.find(','));
      EXPECT_EQ(p.ids("N.qs(0, " + text + ")"), first.empty() ? "-1" : first) << doctype << sel;
      EXPECT_EQ(p.ids("N.qsa(0, '*').filter(n => N.matches(n, " + text + "))"), want) << doctype << sel;
    }
  }
}

// Class, id and tag names of every length up to past sixteen bytes, and
// names that differ from them in one byte (first, middle, last and every
// other place), find what the full matcher finds.
TEST(SelectorNatives, NamesOfEveryLengthCompareWhole) {
  std::string body, selectors;
  std::vector<std::string> names;
  for (size_t n = 1; n <= 20; ++n) {
    std::string name;
    for (size_t i = 0; i < n; ++i) name += static_cast<char>('a' + (i * 7 + n) % 26);
    names.push_back(name);
    body += "<" + std::string(n == 1 ? "b" : "x" + name) + " class='" + name + "' id='" + name + "'></" +
            std::string(n == 1 ? "b" : "x" + name) + ">";
  }
  NativePage p("<div id=top>" + body + "</div>");
  int checked = 0;
  for (const std::string& name : names) {
    std::vector<std::string> tried = {name};
    for (size_t at = 0; at < name.size(); ++at) {
      std::string other = name;
      other[at] = other[at] == 'z' ? 'y' : static_cast<char>(other[at] + 1);
      tried.push_back(other);
    }
    tried.push_back(name + "q");
    tried.push_back(name.substr(1));
    for (const std::string& t : tried) {
      for (const std::string& sel : {"." + t, "#" + t, "x" + t, "div x" + t + "." + t, "#top ." + t}) {
        std::string want;
        {
          auto doc = p.document->borrow();
          auto list = css::parse_selector_text(sel);
          if (!list) continue;
          css::MatchContext mc = css::MatchContext::build(*doc);
          for (auto n = doc->node(0).first_child; n; n = doc->next_outside_templates(*n, 0))
            if (doc->element(*n) && css::list_matches(*list, *n, mc)) want += (want.empty() ? "" : ",") + num(*n);
        }
        EXPECT_EQ(p.ids("N.qsa(" + num(p.id("top")) + ", '" + sel + "')"), want) << sel;
        EXPECT_EQ(p.ids("N.qsa(0, '*').filter(n => N.matches(n, '" + sel + "'))"), want) << sel;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

// Seeded trees and selectors (compounds, the four combinators, attributes,
// :not and :is, lists): querySelectorAll from the document and from elements
// of the tree, and matches() on every element, answer what the full matcher
// answers, in and out of quirks mode.
TEST(SelectorNatives, SeededTreesAndSelectorsAgreeWithTheFullMatcher) {
  Choices rnd{2027u};
  auto pick = [&](std::initializer_list<const char*> l) { return rnd.pick(l); };
  std::function<std::string(int)> tree = [&](int depth) {
    std::string out;
    for (uint32_t n = rnd(4); n > 0; --n) {
      const std::string tag = pick({"p", "div", "span", "li", "ul"});
      out += "<" + tag;
      if (rnd(2)) out += " class='" + pick({"a", "b", "A", "a b", "b c", "c"}) + "'";
      if (rnd(4) == 0) out += " id=" + pick({"x", "y", "X"});
      if (rnd(3) == 0) out += " data-k=" + pick({"v", "w"});
      out += ">";
      if (depth < 4) out += tree(depth + 1);
      out += "</" + tag + ">";
    }
    return out;
  };
  auto compound = [&] {
    std::string c = rnd(2) ? pick({"p", "div", "span", "li", "LI", "*"}) : "";
    for (uint32_t n = rnd(3); n > 0; --n)
      c += pick({".a", ".b", ".A", ".c", "#x", "#X", "[data-k]", "[data-k=v]", ":not(.a)", ":is(p, .b)"});
    return c.empty() ? std::string("*") : c;
  };
  auto complex = [&] {
    std::string s = compound();
    for (uint32_t n = rnd(3); n > 0; --n) s += pick({" ", " > ", " + ", " ~ "}) + compound();
    return s;
  };
  for (int round = 0; round < 8; ++round) {
    NativePage p((round % 2 ? "<!doctype html>" : "") + std::string("<div id=top>") + tree(0) + "</div>");
    std::vector<NodeId> elements;
    {
      auto doc = p.document->borrow();
      for (auto n = doc->node(0).first_child; n; n = doc->next_outside_templates(*n, 0))
        if (doc->element(*n)) elements.push_back(*n);
    }
    for (int k = 0; k < 40; ++k) {
      std::string sel = complex();
      if (rnd(4) == 0) sel += ", " + complex();
      const std::string text = "'" + sel + "'";
      auto list = css::parse_selector_text(sel);
      ASSERT_TRUE(list) << sel;
      for (NodeId root : {NodeId(0), p.id("top"), elements[rnd(elements.size())]}) {
        std::string want;
        {
          auto doc = p.document->borrow();
          css::MatchContext mc = css::MatchContext::build(*doc);
          if (root != 0) mc.scope_element = root;
          for (auto n = doc->node(root).first_child; n; n = doc->next_outside_templates(*n, root))
            if (doc->element(*n) && css::list_matches(*list, *n, mc)) want += (want.empty() ? "" : ",") + num(*n);
        }
        EXPECT_EQ(p.ids("N.qsa(" + num(root) + ", " + text + ")"), want) << round << " " << sel << " from " << root;
      }
      std::string want;
      {
        auto doc = p.document->borrow();
        css::MatchContext mc = css::MatchContext::build(*doc);
        for (NodeId e : elements) {
          mc.scope_element = e;
          if (css::list_matches(*list, e, mc)) want += (want.empty() ? "" : ",") + num(e);
        }
      }
      EXPECT_EQ(p.ids("N.qsa(0, '*').filter(n => N.matches(n, " + text + "))"), want) << round << " " << sel;
    }
  }
}

// The same lookups asked again and again between seeded changes made
// through the DOM (child lists, id and class attributes in their several
// forms, other attributes, markup), the same again at once and once more
// after each change: every answer is what the full matcher finds in the tree
// as it is then, from the selector natives and from the element methods.
TEST(SelectorNatives, RepeatedLookupsFollowEveryChange) {
  Choices rnd{4242u};
  auto pick = [&](std::initializer_list<const char*> l) { return rnd.pick(l); };
  std::function<std::string(int)> tree = [&](int depth) {
    std::string out;
    for (uint32_t n = rnd(4); n > 0; --n) {
      const std::string tag = pick({"p", "div", "li", "ul"});
      out += "<" + tag;
      if (rnd(2)) out += " class='" + pick({"a", "b", "A", "a b", "c"}) + "'";
      if (rnd(4) == 0) out += " id=" + pick({"x", "X"});
      out += ">";
      if (depth < 3) out += tree(depth + 1);
      out += "</" + tag + ">";
    }
    return out;
  };
  const char* selectors[] = {".a", "p.b", "#x", "div .a", "ul > li.a", ".a + p", "#x ~ .c", "li.a .b, .c",
                             "*", "p", "div.A", "[class=a]", ".b:first-child", "#X .a", "[data-k]", "li[data-k] p"};
  const char* changes[] = {
      "E[i].classList.add('a')", "E[i].classList.remove('a', 'b')", "E[i].classList.toggle('c')",
      "E[i].className = 'b c'", "E[i].id = 'x'", "E[i].removeAttribute('id')", "E[i].setAttribute('class', 'A')",
      "E[i].removeAttribute('class')", "E[i].setAttribute('data-k', 'v')", "E[j].appendChild(E[i])",
      "E[i].remove()", "E[i].before(document.createElement('p'))", "E[i].innerHTML = '<p class=a></p><li id=x>'",
      "E[j].after(E[i])", "E[i].textContent = ''", "E[i].setAttribute('ID', 'X')", "E[i].removeAttribute('data-k')",
  };
  for (int round = 0; round < 6; ++round) {
    NativePage p((round % 2 ? "<!doctype html>" : "") + std::string("<div id=top class=c>") + tree(0) + "</div>");
    p.run("var E = [...document.querySelectorAll('*')];"
          "function change(i, j, f) {"
          "  i %= E.length; j %= E.length;"
          "  try { f(i, j); } catch (e) {}"
          "  for (const e of document.querySelectorAll('*')) if (!E.includes(e)) E.push(e);"
          "}"
          // The wrapper of an element of the document by its id, through the
          // two lists of all its elements in tree order.
          // The wrappers of the roots by their ids, taken before any change
          // can move a root out of the document's reach (into a template).
          "var byId = new Map(N.qsa(0, '*').map((id, k) => [id, E[k]]));"
          "function W(id) { return id === 0 ? document : byId.get(id); }");
    std::vector<std::pair<std::string, NodeId>> asked;
    for (int k = 0; k < 6; ++k) {
      std::vector<NodeId> elements;
      {
        auto doc = p.document->borrow();
        for (auto n = doc->node(0).first_child; n; n = doc->next_outside_templates(*n, 0))
          if (doc->element(*n)) elements.push_back(*n);
      }
      asked.emplace_back(selectors[rnd(std::size(selectors))], k == 0 ? 0 : elements[rnd(elements.size())]);
    }
    for (int step = 0; step < 30; ++step) {
      p.run("change(" + num(rnd(1000)) + ", " + num(rnd(1000)) + ", (i, j) => " + changes[rnd(std::size(changes))] +
            ")");
      for (const auto& [sel, root] : asked) {
        std::string want;
        {
          auto doc = p.document->borrow();
          if (!js::in_range(*doc, root)) continue;
          auto list = css::parse_selector_text(sel);
          ASSERT_TRUE(list) << sel;
          css::MatchContext mc = css::MatchContext::build(*doc);
          if (root != 0) mc.scope_element = root;
          for (auto n = doc->node(root).first_child; n; n = doc->next_outside_templates(*n, root))
            if (doc->element(*n) && css::list_matches(*list, *n, mc)) want += (want.empty() ? "" : ",") + num(*n);
        }
        const std::string args = num(root) + ", '" + sel + "'";
        const std::string where = std::to_string(round) + " step " + std::to_string(step) + " " + sel + " from " +
                                  num(root);
        for (int again = 0; again < 2; ++again) {
          EXPECT_EQ(p.ids("N.qsa(" + args + ")"), want) << where;
          std::string first = want.substr(0, want.find(','));
          EXPECT_EQ(p.ids("N.qs(" + args + ")"), first.empty() ? "-1" : first) << where;
        }
        const size_t count = want.empty() ? 0 : std::ranges::count(want, ',') + 1;
        EXPECT_EQ(p.eval("var w = W(" + num(root) + "); w ? w.querySelectorAll('" + sel + "').length : " +
                         std::to_string(count)),
                  std::to_string(count))
            << where;
      }
    }
  }
}

// Lookups below many roots asked again and again while class and id
// attributes change, with now and then a change to a child list: deep
// seeded trees with text, templates and SVG, and lists of selectors whose
// compounds are joined by descendant and child combinators (some lists
// longer than the walk keeps ancestor answers for, some with a compound the
// full matcher must check) answer what the full matcher finds in the tree as
// it is then, in and out of quirks mode.
TEST(SelectorNatives, LookupsBetweenAttributeChangesAgreeWithTheFullMatcher) {
  Choices rnd{917u};
  auto pick = [&](std::initializer_list<const char*> l) { return rnd.pick(l); };
  std::function<std::string(int)> tree = [&](int depth) {
    std::string out;
    for (uint32_t n = rnd(3) + (depth < 3); n > 0; --n) {
      switch (rnd(12)) {
        case 0: out += "t"; continue;
        case 1: out += "<template><p class=a><b class=b></b></p></template>"; continue;
        case 2: out += "<svg><g class=a><circle class=b id=x></circle></g></svg>"; continue;
        default: break;
      }
      const std::string tag = pick({"p", "div", "li", "ul"});
      out += "<" + tag;
      if (rnd(3)) out += " class='" + pick({"a", "b", "A", "a b", "c"}) + "'";
      if (rnd(5) == 0) out += " id=" + pick({"x", "X"});
      out += ">";
      if (depth < 7) out += tree(depth + 1);
      out += "</" + tag + ">";
    }
    return out;
  };
  auto compound = [&] {
    std::string c = rnd(2) ? pick({"p", "div", "li", "ul", "g", "circle"}) : "";
    for (uint32_t n = rnd(3); n > 0; --n) c += pick({".a", ".b", ".A", ".c", "#x", "#X"});
    return c.empty() ? std::string("*") : c;
  };
  auto complex = [&] {
    std::string s = compound();
    for (uint32_t n = rnd(3) + 1; n > 0; --n) s += pick({" ", " ", " > "}) + compound();
    if (rnd(5) == 0) s += pick({":not(.c)", ":first-child", "[class]"});
    return s;
  };
  const char* changes[] = {
      "E[i].classList.toggle('a')", "E[i].classList.toggle('b')", "E[i].className = 'A c'",
      "E[i].removeAttribute('class')", "E[i].id = 'x'", "E[i].id = 'X'", "E[i].removeAttribute('id')",
      "E[i].classList.toggle('a')", "E[j].appendChild(E[i])", "E[i].append('t')",
  };
  for (int round = 0; round < 6; ++round) {
    NativePage p((round % 2 ? "<!doctype html>" : "") + std::string("<div id=top class=c>") + tree(0) + "</div>");
    p.run("var E = [...document.querySelectorAll('*')];"
          "function change(i, j, f) { i %= E.length; j %= E.length; try { f(i, j); } catch (e) {} }"
          // The wrappers of the roots by their ids, taken before any change
          // can move a root out of the document's reach (into a template).
          "var byId = new Map(N.qsa(0, '*').map((id, k) => [id, E[k]]));"
          "function W(id) { return id === 0 ? document : byId.get(id); }");
    std::vector<std::string> lists;
    for (int k = 0; k < 3; ++k) {
      std::string sel = complex();
      for (uint32_t n = rnd(3); n > 0; --n) sel += ", " + complex();
      lists.push_back(sel);
    }
    // Past the subjects whose ancestor answers the walk keeps: those before
    // find no ancestor, the last finds some.
    std::string many;
    for (int n = 0; n < 16; ++n) many += "li.q " + pick({".a", ".b", "p", "*"}) + ", ";
    lists.push_back(many + pick({"div", "ul", "li", ".a", ".b", "#x"}) + pick({" ", " > "}) + compound());
    std::vector<NodeId> roots = {0, p.id("top")};
    {
      auto doc = p.document->borrow();
      std::vector<NodeId> elements;
      for (auto n = doc->node(0).first_child; n; n = doc->next_outside_templates(*n, 0))
        if (doc->element(*n) && doc->node(*n).first_child) elements.push_back(*n);
      while (roots.size() < 11) roots.push_back(elements[rnd(elements.size())]);
    }
    for (int step = 0; step < 20; ++step) {
      for (const std::string& sel : lists) {
        auto list = css::parse_selector_text(sel);
        ASSERT_TRUE(list) << sel;
        for (NodeId root : roots) {
          std::string want;
          {
            auto doc = p.document->borrow();
            css::MatchContext mc = css::MatchContext::build(*doc);
            if (root != 0) mc.scope_element = root;
            for (auto n = doc->node(root).first_child; n; n = doc->next_outside_templates(*n, root))
              if (doc->element(*n) && css::list_matches(*list, *n, mc)) want += (want.empty() ? "" : ",") + num(*n);
          }
          const std::string args = num(root) + ", '" + sel + "'";
          const std::string where = std::to_string(round) + " step " + std::to_string(step) + " " + sel + " from " +
                                    num(root);
          EXPECT_EQ(p.ids("N.qsa(" + args + ")"), want) << where;
          if (rnd(3) == 0) {
            std::string first = want.substr(0, want.find(','));
            EXPECT_EQ(p.ids("N.qs(" + args + ")"), first.empty() ? "-1" : first) << where;
          }
          const size_t count = want.empty() ? 0 : std::ranges::count(want, ',') + 1;
          EXPECT_EQ(p.eval("W(" + num(root) + ").querySelectorAll('" + sel + "').length"), std::to_string(count))
              << where;
        }
      }
      const char* change = rnd(8) == 0 ? changes[8 + rnd(2)] : changes[rnd(8)];
      p.run("change(" + num(rnd(1000)) + ", " + num(rnd(1000)) + ", (i, j) => " + change + ")");
    }
  }
}

// Lookups over the whole document that follow one another with the tree
// unchanged may share one walk's order of the elements: each answers what a
// walk below the document element answers (plus that element itself for
// "*"), after a lookup cut short, a change to a child list, a move, and a
// change to the attributes the lookups select by.
TEST(SelectorNatives, WholeDocumentLookupsSeeTheTreeAsItIsNow) {
  NativePage p("<div id=a class=x><p id=p1 class=y></p><template><p class=y name=n></p></template></div>"
               "<p id=p2 class='x y'></p><i id=i name=n></i>");
  p.run("var h = N.fc(0);"
        "function same() {"
        "  const r = [];"
        "  for (const s of ['p', '.y', 'div .y, p.x', '#i, i']) r.push(String(N.qsa(0, s)) === String(N.qsa(h, s)));"
        "  r.push(String(N.qsa(0, '*')) === String([h, ...N.qsa(h, '*')]));"
        "  r.push(String(N.byTag(0, '*')) === String([h, ...N.byTag(h, '*')]));"
        "  for (const t of ['p', 'i']) r.push(String(N.byTag(0, t)) === String(N.byTag(h, t)));"
        "  r.push(String(N.byClass(0, 'y')) === String(N.byClass(h, 'y')));"
        "  r.push(String(N.byName(0, 'n')) === String(N.byName(h, 'n')));"
        "  r.push(String(N.ids()) === String(N.qsa(h, '[id]').map(n => N.attr(n, 'id'))));"
        "  return r.every(x => x) + ' ' + [N.qsa(0, 'p').length, N.byClass(0, 'y').length, N.byName(0, 'n').length];"
        "}");
  const char* steps[][2] = {
      {"same()", "true 2,2,1"},
      {"N.qs(0, 'p'); N.qs(0, '.x'); same()", "true 2,2,1"},
      {"N.append(N.byId(0, 'a'), N.create('p')); same()", "true 3,2,1"},
      {"N.qsa(0, '*'); N.insert(h, N.byId(0, 'p2'), N.fc(h)); same()", "true 3,2,1"},
      {"N.qsa(0, '*'); N.detach(N.byId(0, 'p1')); same()", "true 2,1,1"},
      {"N.qsa(0, '*'); N.setAttr(N.byId(0, 'a'), 'class', 'y'); N.setAttr(N.byId(0, 'i'), 'id', 'j'); same()",
       "true 2,2,1"},
      {"N.qsa(0, '*'); N.setAttr(N.byId(0, 'p2'), 'name', 'n'); same()", "true 2,2,2"},
  };
  for (const auto& [script, want] : steps) EXPECT_EQ(p.eval(script), want) << script;
}

// Copies, parsed fragments and nodes linked by the parser are matched with
// their sibling positions as they are, also when no tree change of the realm
// came after them.
TEST(SelectorNatives, StructuralPseudoClassesSeeFreshDetachedTrees) {
  NativePage p("<ul id=u><li>a</li><li>b</li></ul>");
  std::string u = num(p.id("u"));
  EXPECT_EQ(p.eval("N.qsa(0, 'li:first-child').length"), "1");
  std::string copy = p.eval("N.clone(" + u + ", true)");
  EXPECT_EQ(p.eval("N.tc(N.qs(" + copy + ", 'li:first-child'))"), "a");
  EXPECT_EQ(p.eval("N.tc(N.qs(" + copy + ", 'li:last-child'))"), "b");
  EXPECT_EQ(p.eval("N.matches(N.fc(" + copy + "), 'li:nth-child(1):not(:only-child)')"), "true");
  std::string frag = p.eval("N.parseFrag('body', '<i></i><i></i><i></i>')");
  EXPECT_EQ(p.eval("N.qsa(" + frag + ", 'i:nth-child(2)').length"), "1");
  EXPECT_EQ(p.eval("N.qsa(" + frag + ", 'i:nth-last-child(3)').length"), "1");
}

TEST(SelectorNatives, ScopeIsTheElementTheCallWasMadeOn) {
  NativePage p("<div id=a data-larkspan-scope><p id=p1></p><div><p id=p2></p></div></div><p id=p3 title=':scope'></p>");
  NodeId a = p.id("a");
  EXPECT_EQ(p.ids("N.qsa(" + num(a) + ", ':scope > p')"), num(p.id("p1")));
  // The page's own attributes stay as they were.
  EXPECT_EQ(p.eval("N.hasAttr(" + num(a) + ", 'data-larkspan-scope')"), "true");
  // Strings and attribute values are not touched.
  EXPECT_EQ(p.ids("N.qsa(0, 'p[title=\":scope\"]')"), num(p.id("p3")));
  // On the document, :scope is the document element.
  EXPECT_EQ(p.ids("N.qsa(0, ':scope > body > div')"), p.ids("N.qsa(0, ':root > body > div')"));
  EXPECT_EQ(p.ids("N.qsa(0, ':scope > body > div')"), num(a));
  EXPECT_EQ(p.eval("N.matches(" + num(a) + ", ':scope')"), "true");
  EXPECT_EQ(p.ids("N.closest(" + num(p.id("p2")) + ", ':scope')"), num(p.id("p2")));
}

TEST(SelectorNatives, RootInsideAParsedDocumentIsItsOwnDocumentElement) {
  NativePage p("<p id=page>");
  std::string d = p.eval("N.parseDoc('<p class=in>x</p>')");
  std::string body = p.eval("N.qs(" + d + ", 'body')");
  EXPECT_EQ(p.eval("N.tag(N.qs(" + body + ", ':root p'))"), "p");
  EXPECT_EQ(p.eval("N.attr(N.qs(" + body + ", ':root p'), 'class')"), "in");
  // On the parsed document itself, :scope is its document element.
  EXPECT_EQ(p.eval("N.qs(" + d + ", ':scope > body')"), body);
  EXPECT_EQ(p.eval("N.qs(" + d + ", ':scope body')"), body);
  EXPECT_EQ(p.ids("N.qsa(0, ':root')"), p.eval("N.fc(0)"));
}

TEST(SelectorNatives, LookupsByNameClassTagAndId) {
  NativePage p(
      "<div id=h><p id=a class='one two' name=n></p><P id=b class='two one' name=N></P><span id='' class=one>"
      "</span></div>");
  NodeId h = p.id("h");
  p.run("const r = N.attachShadow(" + num(h) +
        ", 'open'); const e = N.create('my-el'); N.setAttr(e, 'id', 'sh');"
        "N.append(r, e); N.append(" +
        num(p.id("a")) + ", N.create('my-el'))");
  EXPECT_EQ(p.ids("N.byClass(0, ' two\\tone ')"), num(p.id("a")) + "," + num(p.id("b")));
  EXPECT_EQ(p.ids("N.byClass(0, ' \\n ').length"), "0");
  // Names match whole, in case, and all of them.
  EXPECT_EQ(p.eval("['on', 'ones', 'One', 'one', 'one two three', 'two one'].map(c => N.byClass(0, c).length).join()"),
            "0,0,0,3,0,2");
  EXPECT_EQ(p.ids("N.byName(0, 'n')"), num(p.id("a")));
  EXPECT_EQ(p.ids("N.byTag(" + num(h) + ", 'P')"), num(p.id("a")) + "," + num(p.id("b")));
  EXPECT_EQ(p.eval("N.byTag(0, '*').some(i => N.tag(i) === 'my-el')"), "true");
  EXPECT_EQ(p.eval("N.byTag(N.parseFrag('body', '<i></i>'), '*').length"), "1");
  EXPECT_EQ(p.ids("N.byId(0, '')"), p.eval("N.byTag(0, 'span')[0]"));
  EXPECT_EQ(p.ids("N.byId(0, 'sh')"), "-1");
  EXPECT_EQ(p.ids("N.ceAll('my-el').length"), "2");
  EXPECT_EQ(p.eval("N.ceAll('my-el').map(i => N.attr(i, 'id') || '-').join()"), "sh,-");
  EXPECT_EQ(p.eval("JSON.stringify(N.ids())"), "[\"h\",\"a\",\"b\",\"\"]");
}

TEST(SelectorNatives, TemplateContentsAreNotSearched) {
  // The parser leaves a template's contents as its children until script
  // asks for its content; the lookups never enter them.
  NativePage p("<div id=d><template id=t><p id=in class=c name=n></p></template><p id=out class=c></p></div>");
  NodeId d = p.id("d"), t = p.id("t");
  EXPECT_EQ(p.ids("N.qsa(" + num(d) + ", 'p')"), num(p.id("out")));
  EXPECT_EQ(p.ids("N.qs(0, '#in')"), "-1");
  EXPECT_EQ(p.ids("N.byId(0, 'in')"), "-1");
  EXPECT_EQ(p.ids("N.byClass(0, 'c')"), num(p.id("out")));
  EXPECT_EQ(p.ids("N.byName(0, 'n').length"), "0");
  EXPECT_EQ(p.ids("N.byTag(" + num(t) + ", '*').length"), "0");
  EXPECT_EQ(p.ids("N.byId(" + num(t) + ", 'in')"), "-1");
  EXPECT_EQ(p.eval("JSON.stringify(N.ids())"), "[\"d\",\"t\",\"out\"]");
}

// On a document, byId answers the first element with the id in tree order,
// whatever order the elements were made in, and never one outside the tree
// or inside a template's contents.
TEST(SelectorNatives, ByIdOnADocumentAnswersTheFirstInTreeOrder) {
  NativePage p("<div id=d><p id=x></p><template><i id=y></i></template><b id=z></b></div>");
  p.run("var d = N.byId(0, 'd'), first = N.byId(0, 'x'), made = N.create('s'), loose = N.create('u');"
        "N.setAttr(made, 'id', 'x'); N.setAttr(loose, 'id', 'y');");
  struct Case {
    const char* code;
    const char* answer;
  } cases[] = {
      {"N.byId(0, 'x') === first", "true"},
      {"N.byId(0, 'y')", "-1"},
      {"N.insert(d, made, first); N.byId(0, 'x') === made", "true"},
      {"N.detach(made); N.append(N.byId(0, 'z'), made); N.byId(0, 'x') === first", "true"},
      {"N.detach(made); N.insert(d, made, -1); N.byId(0, 'x') === first", "true"},
      {"N.detach(first); N.byId(0, 'x') === made", "true"},
      {"N.append(made, loose); N.byId(0, 'y') === loose", "true"},
      {"N.append(loose, first); N.byId(0, 'x') === made", "true"},
      {"N.detach(first); N.insert(d, first, made); N.byId(0, 'x') === first", "true"},
      {"N.byId(0, 'nothing') + ',' + N.byId(0, '')", "-1,-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.code), c.answer) << c.code;
}

TEST(SelectorNatives, TheSelectorCacheIsBounded) {
  NativePage p("<p>");
  p.run("for (let i = 0; i < 1025; i++) N.qsa(0, '#x' + i); N.qsa(0, '#x0')");
  EXPECT_EQ(js::selector_cache_size(p.realm()), 1025u);
  // The 1026th text empties the cache before it goes in.
  p.run("N.matches(0, 'p.extra')");
  EXPECT_EQ(js::selector_cache_size(p.realm()), 1u);
  // Unparsable texts are never kept.
  p.run("try { N.matches(0, 'p[') } catch (e) {}");
  EXPECT_EQ(js::selector_cache_size(p.realm()), 1u);
  EXPECT_EQ(p.eval("N.qsa(0, 'p').length"), "1");
}

TEST(CloneNative, CopiesPayloadsAndStartedMarks) {
  NativePage p("<div id=a class=c><script id=s>1</script><b>t<i>u</i></b></div>");
  p.realm().started_scripts.insert(p.id("s"));
  uint64_t gen = p.realm().tree_generation;
  NodeId copy = std::stoul(p.eval("N.clone(" + num(p.id("a")) + ", true)"));
  EXPECT_EQ(p.markup(copy), p.markup(p.id("a")));
  EXPECT_FALSE(p.document->borrow()->node(copy).parent);
  // The copied script is as started as its original, so it never runs again.
  NodeId copied_script = *p.document->borrow()->node(copy).first_child;
  EXPECT_TRUE(p.realm().started_scripts.contains(copied_script));
  NodeId shallow = std::stoul(p.eval("N.clone(" + num(p.id("a")) + ", false)"));
  EXPECT_EQ(p.markup(shallow), "<div id=\"a\" class=\"c\"></div>");
  EXPECT_EQ(p.document->borrow()->element(shallow)->classes, std::vector<std::string>{"c"});
  EXPECT_EQ(p.eval("N.clone(999999, true)"), "-1");
  EXPECT_EQ(p.realm().tree_generation, gen);
}

// Slot assignments can change only below a shadow host or inside a shadow
// tree; anywhere else the slot bookkeeping is skipped.
TEST(ShadowNatives, SlotScopesAreHostsAndShadowTrees) {
  NativePage p("<div id=h><p id=light>l</p></div><div id=plain><b id=b></b></div>");
  {
    JSContext* ctx = p.realm().context;
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    js::Value n(ctx, JS_GetPropertyStr(ctx, global.get(), "N"));
    ASSERT_TRUE(js::register_natives(ctx, n.get(), js::object_natives()));
  }
  p.run("var r = N.attachShadow(" + num(p.id("h")) + ", 'open'); var inner = N.create('div');"
        "N.append(r, inner); var deep = N.create('i'); N.append(inner, deep); var loose = N.create('div');");
  struct Case {
    std::string node, want;
  } cases[] = {
      {num(p.id("h")), "true"},       {"r", "true"},     {"inner", "true"}, {"deep", "true"},
      {num(p.id("light")), "false"},  {num(p.id("plain")), "false"},      {num(p.id("b")), "false"},
      {"loose", "false"},             {"0", "false"},    {"999999", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval("N.slotScopes(" + c.node + ")"), c.want) << c.node;
}

// A slot added deep inside a shadow tree takes the host's children and says
// so, as one added at the top does.
TEST(ShadowRoots, SlotsAddedDeepInTheTreeReportTheirChange) {
  js_test::Page p("<div id=h><span>x</span></div>");
  p.run("const h = document.getElementById('h'); const r = h.attachShadow({mode: 'open'});"
        "r.innerHTML = '<div><p></p></div>';"
        "r.addEventListener('slotchange', e => console.log('change', e.target.parentNode.localName), true);");
  EXPECT_EQ(p.log(), std::vector<std::string>{});
  p.run("r.firstChild.firstChild.appendChild(document.createElement('slot'))");
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 change p"});
  p.run("r.firstChild.firstChild.textContent = ''; h.firstChild.remove()");
  EXPECT_EQ(p.eval("h.childNodes.length + ':' + r.querySelectorAll('slot').length"), "0:0");
}

TEST(ShadowNatives, AttachModesAndHosts) {
  NativePage p("<div id=d></div><img id=i><template id=t></template>");
  std::string d = num(p.id("d"));
  std::string r = p.eval("N.attachShadow(" + d + ", 'closed')");
  EXPECT_EQ(p.eval("N.smode(" + r + ")"), "closed");
  EXPECT_EQ(p.eval("N.host(" + r + ")"), d);
  EXPECT_EQ(p.eval("N.shadowOf(" + d + ")"), r);
  EXPECT_EQ(p.eval("N.attachShadow(" + d + ", 'open')"), "-1");
  EXPECT_EQ(p.eval("N.attachShadow(N.createText('t'), 'open') + ',' + N.attachShadow(0, 'open')"), "-2,-2");
  EXPECT_EQ(p.eval("N.attachShadow(999999, 'open')"), "-2");
  EXPECT_EQ(p.eval("N.smode(" + d + ") + '|' + N.host(" + d + ") + '|' + N.shadowOf(" + r + ")"), "|-1|-1");
}

TEST(ShadowNatives, DeclarativeRootsAreTakenOverOnce) {
  NativePage p("<div id=d><template shadowrootmode=open><b>in</b></template></div>");
  std::string d = num(p.id("d"));
  std::string root = p.eval("N.shadowOf(" + d + ")");
  ASSERT_NE(root, "-1");
  EXPECT_EQ(p.eval("N.attachShadow(" + d + ", 'closed')"), "-1");
  EXPECT_EQ(p.eval("N.attachShadow(" + d + ", 'open')"), root);
  EXPECT_EQ(p.eval("N.fc(" + root + ")"), "-1");
  EXPECT_EQ(p.eval("N.attachShadow(" + d + ", 'open')"), "-1");
}

TEST(ShadowNatives, SlotAssignmentAndFlattening) {
  NativePage p("<div id=h><span id=x slot=s>x</span>t<b id=y>y</b><i id=z slot=none></i></div>");
  std::string h = num(p.id("h"));
  p.run("var r = N.attachShadow(" + h +
        ", 'open');"
        "var named = N.create('slot'); N.setAttr(named, 'name', 's'); N.append(r, named);"
        "var plain = N.create('slot'); N.append(r, plain);"
        "var other = N.create('slot'); N.setAttr(other, 'name', 'empty'); N.append(r, other);"
        "N.append(other, N.createText('fallback'));");
  std::string x = num(p.id("x")), y = num(p.id("y"));
  EXPECT_EQ(p.eval("N.aslot(" + x + ") === named"), "true");
  EXPECT_EQ(p.eval("N.aslot(N.nx(" + x + ")) === plain && N.aslot(" + y + ") === plain"), "true");
  EXPECT_EQ(p.eval("N.aslot(" + num(p.id("z")) + ")"), "-1");
  EXPECT_EQ(p.eval("String(N.assigned(plain, false)) === String([N.nx(" + x + "), " + y + "])"), "true");
  EXPECT_EQ(p.eval("N.assigned(other, false).length + ':' + N.data(N.assigned(other, true)[0])"), "0:fallback");
  EXPECT_EQ(p.eval("N.assigned(N.fc(" + x + "), true).length"), "0");
  // A slot outside a shadow tree has no flattened content, fallback included.
  EXPECT_EQ(p.eval("const loose = N.create('slot'); N.append(loose, N.create('p')); N.assigned(loose, true).length"), "0");
  EXPECT_EQ(
      p.eval("String(N.slotMap(r)) === String([named, 1, " + x + ", plain, 2, N.nx(" + x + "), " + y + ", other, 0])"),
      "true");
  EXPECT_EQ(p.eval("N.slotMap(" + h + ").length"), "0");
}

TEST(ShadowNatives, NestedSlotsFlattenToTheirOwnContent) {
  NativePage p("<div id=h>light</div>");
  // h's shadow tree holds a host whose light child is a slot of h's tree;
  // that host's own shadow tree has one slot.
  p.run("var r = N.attachShadow(" + num(p.id("h")) +
        ", 'open'); var ih = N.create('div'); N.append(r, ih);"
        "var fwd = N.create('slot'); N.append(ih, fwd); var ir = N.attachShadow(ih, 'open');"
        "var outer = N.create('slot'); N.append(ir, outer);");
  EXPECT_EQ(p.eval("String(N.assigned(outer, false)) === String([fwd])"), "true");
  EXPECT_EQ(p.eval("String(N.assigned(outer, true)) === String([N.fc(" + num(p.id("h")) + ")])"), "true");
}

TEST(ShadowNatives, AdoptedAndConstructedSheets) {
  NativePage p("<div id=d></div>");
  std::string r = p.eval("N.attachShadow(" + num(p.id("d")) + ", 'open')");
  uint64_t dirty = p.realm().dirty_counter;
  p.run("N.sheetSet(7, 'p { color: red }'); N.adopt(0, [7, 8]); N.adopt(" + r + ", [7])");
  EXPECT_EQ(p.realm().dirty_counter, dirty + 3);
  {
    auto doc = p.document->borrow();
    EXPECT_EQ(doc->adopted, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(doc->adopted_sheet_texts(0), std::vector<std::string>{"p { color: red }"});
    EXPECT_EQ(doc->adopted_sheet_texts(std::stoul(r)), std::vector<std::string>{"p { color: red }"});
  }
  p.run("N.sheetSet(7, 'p { color: red }'); N.adopt(" + num(p.id("d")) + ", [1])");
  EXPECT_EQ(p.realm().dirty_counter, dirty + 3);
}

}  // namespace

namespace {

using js_test::Page;

TEST(ShadowRoots, AttachShadowModesAndRefusals) {
  Page p("<div id=d></div><img id=i><my-el id=c></my-el><div id=dd><template shadowrootmode=open>x</template></div>");
  EXPECT_EQ(p.eval("const d = document.getElementById('d'); const r = d.attachShadow({mode: 'closed'});"
                   "[r.mode, d.shadowRoot, r.host === d, r instanceof ShadowRoot, r instanceof DocumentFragment,"
                   " r.nodeType].join()"),
            "closed,,true,true,true,11");
  EXPECT_EQ(p.eval("try { d.attachShadow({mode: 'open'}) } catch (e) { e.name + ': ' + e.message }"),
            "NotSupportedError: Failed to execute 'attachShadow' on 'Element': Shadow root cannot be created on a "
            "host which already hosts a shadow tree.");
  EXPECT_EQ(p.eval("try { document.getElementById('i').attachShadow({mode: 'open'}) } catch (e) { e.message }"),
            "Failed to execute 'attachShadow' on 'Element': This element does not support attachShadow");
  EXPECT_EQ(p.eval("try { d.attachShadow({}) } catch (e) { e.constructor.name + ': ' + e.message }"),
            "TypeError: Failed to execute 'attachShadow' on 'Element': The provided value 'undefined' is not a valid "
            "enum value of type ShadowRootMode.");
  EXPECT_EQ(p.eval("const c = document.getElementById('c'); c.attachShadow({mode: 'open'}) === c.shadowRoot"), "true");
  EXPECT_EQ(p.eval("try { new ShadowRoot() } catch (e) { e.message }"), "Illegal constructor");
  // A declarative root is taken over once, emptied.
  EXPECT_EQ(p.eval("const dd = document.getElementById('dd'); const dr = dd.shadowRoot;"
                   "const again = dd.attachShadow({mode: 'open'}); [again === dr, dr.childNodes.length].join()"),
            "true,0");
}

TEST(ShadowRoots, InnerHtmlSlotsAndSlotChange) {
  Page p("<div id=h><span slot=a id=x>x</span>text</div>");
  p.run("const h = document.getElementById('h'); const r = h.attachShadow({mode: 'open'});"
        "r.innerHTML = '<slot name=a></slot><slot></slot><script>console.log(\"ran\")</script>';"
        "r.addEventListener('slotchange', e => console.log('change', e.target.getAttribute('name') || '-', e.bubbles));");
  EXPECT_EQ(p.eval("r.innerHTML"), "<slot name=\"a\"></slot><slot></slot><script>console.log(\"ran\")</script>");
  EXPECT_EQ(p.eval("document.getElementById('x').assignedSlot === r.querySelector('slot[name=a]')"), "true");
  EXPECT_EQ(p.eval("h.lastChild.assignedSlot === r.querySelectorAll('slot')[1]"), "true");
  // The first comparison reports every slot with assigned nodes, once.
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 change a true", "0 change - true"}));
  p.run("const b = document.createElement('b'); b.setAttribute('slot', 'a'); h.append(b, document.createElement('i'));"
        "h.append(document.createElement('i'))");
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 change a true", "0 change - true"}));
  p.run("document.getElementById('x').remove()");
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 change a true"});
  p.run("r.querySelector('slot[name=a]').setAttribute('name', 'z')");
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 change z true"});
}

TEST(ShadowRoots, AssignedSlotOfAClosedTreeIsHidden) {
  Page p("<div id=h><span id=x>x</span></div>");
  EXPECT_EQ(p.eval("const h = document.getElementById('h'); const r = h.attachShadow({mode: 'closed'});"
                   "r.appendChild(document.createElement('slot'));"
                   "String(document.getElementById('x').assignedSlot)"),
            "null");
}

TEST(ShadowRoots, IdReferencesAndFocusStayInTheirTree) {
  Page p("<form id=f></form><datalist id=l></datalist><div id=h></div>");
  p.run("const h = document.getElementById('h'); const r = h.attachShadow({mode: 'closed'});"
        "r.innerHTML = '<input id=a form=f list=l><form id=g></form><input id=b form=g>';"
        "const a = r.getElementById('a'), b = r.getElementById('b');");
  // A control in a shadow tree names forms and lists of that tree only.
  EXPECT_EQ(p.eval("String(a.form) + ' ' + String(a.list)"), "null null");
  EXPECT_EQ(p.eval("b.form === r.getElementById('g')"), "true");
  // Removing the host takes the focus away from the element in its tree.
  EXPECT_EQ(p.eval("a.focus(); r.activeElement === a"), "true");
  EXPECT_EQ(p.eval("h.remove(); String(r.activeElement)"), "null");
  // A script running inside a shadow tree is not the document's currentScript.
  p.run("document.body.appendChild(h); const s = document.createElement('script');"
        "s.textContent = 'console.log(String(document.currentScript))'; r.appendChild(s)");
  EXPECT_EQ(p.log(), std::vector<std::string>{"0 null"});
}

TEST(ShadowRoots, AdoptedStyleSheetsFollowInPlaceChanges) {
  Page p("<div id=h></div><style id=s>p {}</style>");
  p.run("const r = document.getElementById('h').attachShadow({mode: 'open'});"
        "const a = new CSSStyleSheet(), b = new CSSStyleSheet(), c = new CSSStyleSheet();"
        "a.replaceSync('p { color: red }'); b.replaceSync('i {}'); c.replaceSync('b {}');"
        "r.adoptedStyleSheets = [a, b]; r.adoptedStyleSheets.push(c);");
  dom::NodeId root = *p.document->borrow()->shadow_root_of(*p.document->borrow()->get_element_by_id("h"));
  EXPECT_EQ(p.document->borrow()->adopted_sheet_texts(root).size(), 3u);
  EXPECT_EQ(p.eval("r.adoptedStyleSheets.length"), "3");
  EXPECT_EQ(p.eval("try { r.adoptedStyleSheets = [document.getElementById('s').sheet] } catch (e) { e.name }"),
            "NotAllowedError");
}

TEST(Ranges, BoundariesAndContents) {
  Page p("<p id=p>hello <b>bold</b> world</p>");
  EXPECT_EQ(p.eval("const r = document.createRange(); [r.collapsed, r.commonAncestorContainer === document].join()"),
            "true,true");
  EXPECT_EQ(p.eval("const t = document.getElementById('p').firstChild; r.setStart(t, 1);"
                   "[r.endContainer === t, r.endOffset].join()"),
            "true,1");
  EXPECT_EQ(p.eval("r.setEnd(t, 4); r.toString()"), "ell");
  EXPECT_EQ(p.eval("r.deleteContents(); [t.data, r.collapsed].join()"), "ho ,true");
  EXPECT_EQ(p.eval("const q = new Range(); q.selectNodeContents(document.getElementById('p'));"
                   "[q.endOffset, q.cloneContents().childNodes.length].join()"),
            "3,3");
  // Different containers: the text at both ends is cut and what lies
  // wholly between goes, the range collapsing where the start's side ends.
  EXPECT_EQ(p.eval("const x = new Range(); x.setStart(t, 0); x.setEnd(document.getElementById('p').lastChild, 2);"
                   "x.deleteContents(); [t.data, x.toString(), document.getElementById('p').innerHTML,"
                   " x.startContainer.id, x.startOffset, x.collapsed].join('|')"),
            "||orld|p|1|true");
  EXPECT_EQ(p.eval("{ const bb = document.createElement('b'); bb.textContent = 'bold'; t.data = 'ho ';"
                   " document.getElementById('p').replaceChildren(t, bb, ' world');"
                   " document.getElementById('p').innerHTML }"),
            "ho <b>bold</b> world");
  EXPECT_EQ(p.eval("const i = new Range(); i.setStart(t, 1); i.insertNode(document.createElement('hr'));"
                   "document.getElementById('p').innerHTML"),
            "h<hr>o <b>bold</b> world");
  // insertNode into a text node without parent is refused before the text
  // is split, at every offset, so none of its characters is lost; an
  // element container without parent still takes the node.
  struct Detached {
    const char* data;
    int offset;
  };
  const Detached texts[] = {{"abc", 0}, {"abc", 1}, {"abc", 3}, {"", 0}, {"x y", 2}};
  for (const Detached& c : texts) {
    EXPECT_EQ(p.eval(std::string("{ const d = document.createTextNode('") + c.data + "'); const r = new Range();"
                     " r.setStart(d, " + std::to_string(c.offset) + "); let e = 'none';"
                     " try { r.insertNode(document.createElement('i')); } catch (x) { e = x.name; }"
                     " [e, d.data, d.nextSibling].join('|') }"),
              std::string("HierarchyRequestError|") + c.data + "|")
        << c.data << " at " << c.offset;
  }
  EXPECT_EQ(p.eval("{ const s = document.createElement('s'); const r = new Range(); r.setStart(s, 0);"
                   " r.insertNode(document.createElement('i')); s.outerHTML }"),
            "<s><i></i></s>");
}

// The algorithms over trees of more than one container, each case a script
// over <div id=d><p>ab<b>cd</b>ef</p><p>gh</p></div> answering one line.
TEST(Ranges, AlgorithmsAcrossContainers) {
  struct Case {
    const char* script;
    const char* expected;
  };
  const Case cases[] = {
      // Contents: the partly held ends are cloned shallow and cut, what lies between moves whole.
      {"r.setStart(t1, 1); r.setEnd(t4, 1); const f = r.cloneContents(); [ser(f), ser(d)].join(' ')",
       "#f(p(\"b\",b(\"cd\"),\"ef\"),p(\"g\")) div(p(\"ab\",b(\"cd\"),\"ef\"),p(\"gh\"))"},
      {"r.setStart(t1, 1); r.setEnd(t4, 1); const f = r.extractContents(); [ser(f), ser(d), where(r)].join(' ')",
       "#f(p(\"b\",b(\"cd\"),\"ef\"),p(\"g\")) div(p(\"a\"),p(\"h\")) d:1-d:1"},
      {"r.setStart(t2, 1); r.setEnd(t3, 1); r.deleteContents(); [ser(d), where(r)].join(' ')",
       "div(p(\"ab\",b(\"c\"),\"f\"),p(\"gh\")) p1:2-p1:2"},
      {"r.setStart(p1, 1); r.setEnd(t3, 2); r.toString()", "cdef"},
      // surroundContents refuses a range that cuts an element, and document-like parents.
      {"r.setStart(t1, 1); r.setEnd(t2, 1); ex(() => r.surroundContents(document.createElement('i')))",
       "InvalidStateError"},
      {"r.setStart(t1, 1); r.setEnd(t3, 1); ex(() => r.surroundContents(document.createDocumentFragment()))",
       "InvalidNodeTypeError"},
      {"r.setStart(t1, 1); r.setEnd(t3, 1); const i = document.createElement('i'); i.textContent = 'old';"
       " r.surroundContents(i); [ser(p1), where(r)].join(' ')",
       "p(\"a\",i(\"b\",b(\"cd\"),\"e\"),\"f\") p1:1-p1:2"},
      // insertNode: the checks of an insertion, and a collapsed range taking in the node.
      {"r.setStart(p1, 0); ex(() => r.insertNode(d))", "HierarchyRequestError"},
      {"r.setStart(document, 0); ex(() => r.insertNode(document.createTextNode('x')))", "HierarchyRequestError"},
      {"const c = document.createComment('c'); p1.append(c); r.setStart(c, 0); ex(() => r.insertNode(document.createElement('i')))",
       "HierarchyRequestError"},
      {"r.setStart(t1, 1); r.insertNode(document.createElement('i')); [ser(p1), where(r)].join(' ')",
       "p(\"a\",i(),\"b\",b(\"cd\"),\"ef\") t1:1-p1:2"},
      // Boundaries: offsets past a node's length, doctypes, and an end before the start.
      {"[ex(() => r.setStart(t1, 3)), ex(() => r.setEnd(p1, 4)), ex(() => r.setStart(document.implementation.createDocumentType('x', '', ''), 0)),"
       " ex(() => r.setStartBefore(document))].join()",
       "IndexSizeError,IndexSizeError,InvalidNodeTypeError,InvalidNodeTypeError"},
      {"r.setStart(t4, 1); r.setEnd(t1, 1); where(r)", "t1:1-t1:1"},
      {"r.setEnd(t1, 1); r.setStart(t4, 1); where(r)", "t4:1-t4:1"},
      {"r.setStart(t1, 1); r.setEnd(document.createElement('q'), 0); where(r)", "q:0-q:0"},
      // Comparisons.
      {"r.setStart(t2, 1); r.setEnd(t3, 1); [r.comparePoint(t1, 2), r.comparePoint(p1, 2), r.comparePoint(t4, 0),"
       " r.isPointInRange(b, 1), r.isPointInRange(p2, 0), r.intersectsNode(b), r.intersectsNode(p2),"
       " r.intersectsNode(d)].join()",
       "-1,0,1,true,false,true,false,true"},
      {"r.setStart(t2, 1); r.setEnd(t3, 1); ex(() => r.comparePoint(document.createElement('q'), 0)) + ','"
       " + r.isPointInRange(document.createElement('q'), 0) + ',' + ex(() => r.comparePoint(t1, 9))",
       "WrongDocumentError,false,IndexSizeError"},
      {"r.setStart(t2, 1); r.setEnd(t3, 1); const s = new Range(); s.setStart(p1, 2); s.setEnd(t4, 1);"
       " [0, 1, 2, 3].map((h) => r.compareBoundaryPoints(h, s)).join() + ' ' + ex(() => r.compareBoundaryPoints(4, s))",
       "-1,1,-1,-1 NotSupportedError"},
  };
  for (const Case& c : cases) {
    Page p("<div id=d><p id=p1>ab<b id=b>cd</b>ef</p><p id=p2>gh</p></div>");
    p.run(R"(
      var d = document.getElementById('d'), p1 = document.getElementById('p1'), p2 = document.getElementById('p2'),
          b = document.getElementById('b'), t1 = p1.firstChild, t2 = b.firstChild, t3 = p1.lastChild,
          t4 = p2.firstChild, r = new Range();
      function ser(n) {
        if (n.nodeType === 3) return JSON.stringify(n.data);
        let s = (n.nodeType === 11 ? '#f' : n.localName) + '(';
        for (let c = n.firstChild; c; c = c.nextSibling) s += ser(c) + (c.nextSibling ? ',' : '');
        return s + ')';
      }
      function label(n) {
        return [['d', d], ['p1', p1], ['p2', p2], ['b', b], ['t1', t1], ['t2', t2], ['t3', t3], ['t4', t4]]
            .filter((e) => e[1] === n).map((e) => e[0])[0] || n.nodeName.toLowerCase();
      }
      function where(r) { return label(r.startContainer) + ':' + r.startOffset + '-' + label(r.endContainer) + ':' + r.endOffset; }
      function ex(f) { try { f(); return 'none'; } catch (e) { return e.name; } })");
    EXPECT_EQ(p.eval(c.script), c.expected) << c.script;
  }
}

// A range's boundaries follow the tree and text changes made after it is
// set; each case starts from r over t1:1 to t3:1 in
// <p id=p1>ab<b>cd</b>ef</p><p id=p2>gh</p>.
TEST(Ranges, BoundariesFollowChanges) {
  struct Case {
    const char* change;
    const char* expected;
  };
  const Case cases[] = {
      {"b.remove()", "t1:1-t3:1"},
      {"t1.remove()", "p1:0-t3:1"},
      {"p1.remove()", "d:0-d:0"},
      {"p1.insertBefore(document.createElement('i'), b)", "t1:1-t3:1"},
      {"r.setStart(p1, 1); r.setEnd(p1, 2); p1.insertBefore(document.createElement('i'), b)", "p1:1-p1:3"},
      {"r.setStart(p1, 1); r.setEnd(p1, 3); p2.appendChild(b)", "p1:1-p1:2"},
      {"r.setStart(p1, 1); r.setEnd(p1, 3); const f = document.createDocumentFragment(); f.append('x', 'y');"
       " p1.insertBefore(f, t1)", "p1:3-p1:5"},
      {"t1.insertData(0, 'XY')", "t1:3-t3:1"},
      {"t1.insertData(1, 'XY')", "t1:1-t3:1"},
      {"t3.deleteData(0, 2)", "t1:1-t3:0"},
      {"t1.replaceData(0, 2, 'Q')", "t1:0-t3:1"},
      {"t1.data = 'new'", "t1:0-t3:1"},
      {"t1.appendData('zz')", "t1:1-t3:1"},
      {"t1.splitText(0)", "new:1-t3:1"},
      {"t1.splitText(1)", "t1:1-t3:1"},
      {"r.setStart(p1, 1); r.setEnd(p1, 1); t1.splitText(1)", "p1:2-p1:2"},
      {"p1.textContent = 'zz'", "p1:0-p1:0"},
      {"p1.innerHTML = '<i>q</i>'", "p1:0-p1:0"},
      {"const n = document.createTextNode('X'); p1.insertBefore(n, b); r.setStart(n, 1); p1.normalize()", "t1:3-t3:1"},
      {"r.setStart(p1, 1); p1.insertBefore(document.createTextNode('X'), b); p1.normalize()", "t1:2-t3:1"},
  };
  for (const Case& c : cases) {
    Page p("<div id=d><p id=p1>ab<b id=b>cd</b>ef</p><p id=p2>gh</p></div>");
    p.run(R"(
      var d = document.getElementById('d'), p1 = document.getElementById('p1'), p2 = document.getElementById('p2'),
          b = document.getElementById('b'), t1 = p1.firstChild, t3 = p1.lastChild, r = new Range();
      r.setStart(t1, 1); r.setEnd(t3, 1);
      function label(n) {
        return [['d', d], ['p1', p1], ['p2', p2], ['b', b], ['t1', t1], ['t3', t3]]
            .filter((e) => e[1] === n).map((e) => e[0])[0] || 'new';
      })");
    EXPECT_EQ(p.eval(std::string(c.change) + "; label(r.startContainer) + ':' + r.startOffset + '-' +"
                     " label(r.endContainer) + ':' + r.endOffset"),
              c.expected)
        << c.change;
  }
}

TEST(Ranges, ContextualFragmentsRunTheirScripts) {
  Page p("<table><tr><td id=c></td></tr></table><div id=d></div>");
  p.run("const r = new Range(); r.selectNodeContents(document.getElementById('c'));"
        "const f = r.createContextualFragment('<b>x</b><script>console.log(\"frag\")</script>');"
        "console.log(f.firstChild.localName); document.getElementById('c').appendChild(f);"
        "document.getElementById('d').innerHTML = '<script>console.log(\"inner\")</script>';");
  EXPECT_EQ(p.log(), (std::vector<std::string>{"0 b", "0 frag"}));
}

TEST(Ranges, SelectionHoldsOneRange) {
  Page p("<p id=p>text</p>");
  EXPECT_EQ(p.eval("const s = getSelection(); [s === document.getSelection(), s.rangeCount, s.type].join()"),
            "true,0,None");
  EXPECT_EQ(p.eval("try { s.getRangeAt(0) } catch (e) { e.name + ': ' + e.message }"),
            "IndexSizeError: Failed to execute 'getRangeAt' on 'Selection': 0 is not a valid index.");
  EXPECT_EQ(p.eval("s.collapse(document.getElementById('p').firstChild, 2); [s.type, s.anchorOffset].join()"),
            "Caret,2");
  EXPECT_EQ(p.eval("s.extend(s.anchorNode, 4); [s.type, s.toString()].join()"), "Range,xt");
  EXPECT_EQ(p.eval("try { s.getRangeAt(1) } catch (e) { e.message }"),
            "Failed to execute 'getRangeAt' on 'Selection': 0 is not a valid index.");
}

TEST(Traversal, WalkersAndIteratorsFilterNodes) {
  Page p("<div id=r><p>a<b>b</b></p><i><u>u</u></i>c</div>");
  EXPECT_EQ(p.eval("const root = document.getElementById('r');"
                   "const w = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT); const out = [];"
                   "for (let n; (n = w.nextNode());) out.push(n.localName); out.join()"),
            "p,b,i,u");
  // A rejected node hides its children from a walker, not from an iterator.
  EXPECT_EQ(p.eval("const reject = n => n.localName === 'i' ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;"
                   "const w2 = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT, reject); const a = [];"
                   "for (let n; (n = w2.nextNode());) a.push(n.localName);"
                   "const it = document.createNodeIterator(root, NodeFilter.SHOW_ELEMENT, {acceptNode: reject});"
                   "const b = []; for (let n; (n = it.nextNode());) b.push(n.localName); a.join() + '|' + b.join()"),
            "p,b|div,p,b,u");
  EXPECT_EQ(p.eval("w.currentNode = root; [w.lastChild().localName, w.previousSibling().localName,"
                   " w.parentNode() === root, w.previousNode()].join()"),
            "i,p,true,");
  // A filter's answer counts as the number it converts to: true accepts, "2"
  // rejects, and anything that is not a number skips.
  EXPECT_EQ(p.eval("const answers = [true, '2', 'x', 65537];"
                   "answers.map(v => { const t = document.createTreeWalker(root, 1, () => v);"
                   " const n = t.nextNode(); return n ? n.localName : 'none'; }).join()"),
            "p,none,none,p");
  // A walker never steps out of its root: from the root itself the sibling
  // steps answer null, whatever the root's own siblings are.
  struct RootCase {
    const char* root;
    const char* step;
    const char* expected;
  };
  const RootCase roots[] = {
      {"root.querySelector('b')", "nextSibling", "null"},
      {"root.querySelector('b')", "previousSibling", "null"},
      {"root.querySelector('p').firstChild", "nextSibling", "null"},
      {"root.querySelector('i')", "nextSibling", "null"},
      {"root.lastChild", "previousSibling", "null"},
      {"root.querySelector('p')", "firstChild", "#text"},
      {"root.querySelector('p')", "lastChild", "B"},
      // An attribute node as root: nothing lies below it.
      {"root.getAttributeNode('id')", "nextNode", "null"},
      {"root.getAttributeNode('id')", "firstChild", "null"},
      {"root.getAttributeNode('id')", "parentNode", "null"},
  };
  for (const RootCase& c : roots) {
    EXPECT_EQ(p.eval(std::string("{ const t = document.createTreeWalker(") + c.root + "); const n = t." + c.step +
                     "(); n ? n.nodeName + (t.currentNode === n) : String(n) + (t.currentNode === t.root) }"),
              std::string(c.expected) + "true")
        << c.root << " " << c.step;
  }
  EXPECT_EQ(p.eval("{ const a = root.getAttributeNode('id'), it = document.createNodeIterator(a);"
                   " [it.nextNode() === a, it.nextNode()].join() }"),
            "true,");
  // Below the root the sibling steps still move.
  EXPECT_EQ(p.eval("{ const t = document.createTreeWalker(root); t.currentNode = root.querySelector('b');"
                   " [t.previousSibling().nodeName, t.nextSibling().nodeName, t.nextSibling()].join() }"),
            "#text,B,");
  EXPECT_EQ(p.eval("try { document.createTreeWalker() } catch (e) { e.constructor.name }"), "TypeError");
  EXPECT_EQ(p.eval("[NodeFilter.SHOW_ALL, NodeFilter.FILTER_SKIP, NodeFilter.SHOW_DOCUMENT_FRAGMENT].join()"),
            "4294967295,3,1024");
}

}  // namespace
