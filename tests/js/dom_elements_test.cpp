// The attribute natives and the element side of the DOM: attributes, Attr
// nodes, token lists, reflection, the element classes, SVG and MathML.
#include <gtest/gtest.h>

#include "js/exec.h"
#include "js/fake_host.h"
#include "js/native.h"
#include "js/styled_host.h"

using js_test::Page;

namespace {

// A page whose scripts also see the native table as the global `N`, so the
// natives can be called the way the prelude calls them.
struct NativePage : js_test::NativePage {
  using js_test::NativePage::NativePage;
  uint64_t dirty() { return engine->realm().dirty_counter; }
};

constexpr std::string_view kAttrPage =
    "<!doctype html><body><div id=a title=t ID=x class='p\tq' data-v=1></div>"
    "<p:x id=ns xmlns:p='urn:p'><p:y id=inner></p:y><q:z id=unbound></q:z>"
    "<p:w id=blank xmlns:p=''></p:w><xml:lang id=xmlp></xml:lang></p:x>"
    "<section xmlns='urn:d'><span id=dflt></span></section></body>";

TEST(AttributeNatives, ReadExactNamesInListOrder) {
  NativePage p(kAttrPage);
  p.run("var a = N.byId(0, 'a'), t = N.fc(a) < 0 ? N.createText('x') : -1;");
  EXPECT_EQ(p.eval("N.attr(a, 'title')"), "t");
  EXPECT_EQ(p.eval("N.attr(a, 'TITLE')"), "undefined");  // names compare exactly
  EXPECT_EQ(p.eval("N.hasAttr(a, 'data-v') + ' ' + N.hasAttr(a, 'Data-v')"), "true false");
  // The parser folds names to lower case; the duplicate "ID" was dropped.
  EXPECT_EQ(p.eval("JSON.stringify(N.attrs(a))"), R"(["id","a","title","t","class","p\tq","data-v","1"])");
  EXPECT_EQ(p.eval("JSON.stringify(N.attrs(t))"), "[]");
  EXPECT_EQ(p.eval("N.attr(t, 'id') === undefined && !N.hasAttr(t, 'id')"), "true");
  // Ids beyond the arena answer the empty value.
  EXPECT_EQ(p.eval("[N.attr(99999, 'id'), N.hasAttr(99999, 'id'), N.attrs(99999).length, N.xmlNs(99999)].join()"),
            ",false,0,");
  EXPECT_EQ(p.eval("try { N.attr(-1, 'id') } catch (e) { e.constructor.name }"), "TypeError");
  EXPECT_EQ(p.eval("try { N.attrs() } catch (e) { e.constructor.name }"), "TypeError");
}

TEST(AttributeNatives, SetKeepsPlacesAndMarksDirty) {
  NativePage p(kAttrPage);
  p.run("var a = N.byId(0, 'a');");
  uint64_t before = p.dirty(), generation = p.engine->realm().tree_generation;
  p.run("N.setAttr(a, 'title', 'u'); N.setAttr(a, 'New', 'n'); N.setAttr(a, '', 'empty name');");
  EXPECT_EQ(p.eval("N.attrs(a).filter((_, i) => i % 2 == 0).join()"), "id,title,class,data-v,New,");
  EXPECT_EQ(p.eval("N.attr(a, 'title') + N.attr(a, 'New') + N.attr(a, '')"), "unempty name");
  EXPECT_EQ(p.dirty(), before + 3);
  EXPECT_EQ(p.engine->realm().tree_generation, generation);  // no child list changed
  // A text node is never changed and nothing is marked.
  p.run("var t = N.createText('x'); N.setAttr(t, 'id', 'v');");
  EXPECT_EQ(p.eval("N.attrs(t).length"), "0");
  EXPECT_EQ(p.dirty(), before + 3);
  // Values are written whole, rope and non-ASCII strings alike; a value that
  // is not a string is refused.
  p.run("var long = 'color: red; '.repeat(40) + 'content: \"\u00e9\u4e2d\"'; N.setAttr(a, 'style', long);");
  EXPECT_EQ(p.eval("N.attr(a, 'style') === long && N.attr(a, 'style').length"), "493");
  EXPECT_EQ(p.eval("try { N.setAttr(a, 'title', 5); 'set' } catch (e) { e.constructor.name + ' ' + N.attr(a, 'title') }"),
            "TypeError u");
}

TEST(AttributeNatives, ClassAndIdCachesFollowChanges) {
  NativePage p(kAttrPage);
  p.run("var a = N.byId(0, 'a');");
  EXPECT_EQ(p.eval("[N.hasClass(a, 'p'), N.hasClass(a, 'q'), N.hasClass(a, 'p q'), N.hasClass(a, 'P')].join()"),
            "true,true,false,false");
  p.run("N.setAttr(a, 'class', 'one\ttwo');");
  EXPECT_EQ(p.eval("[N.hasClass(a, 'one'), N.hasClass(a, 'two'), N.hasClass(a, 'one two'), N.hasClass(a, 'p')]"),
            "true,true,false,false");
  uint64_t before = p.dirty();
  EXPECT_EQ(p.eval("N.rmAttr(a, 'id')"), "true");
  EXPECT_EQ(p.eval("N.byId(0, 'a')"), "-1");  // unreachable by id at once
  EXPECT_EQ(p.eval("N.rmAttr(a, 'class') + ' ' + N.hasClass(a, 'one')"), "true false");
  EXPECT_EQ(p.dirty(), before + 2);
  EXPECT_EQ(p.eval("N.rmAttr(a, 'absent') + ' ' + N.rmAttr(a, 'ID') + ' ' + N.rmAttr(N.createText('t'), 'x')"),
            "false false false");
  EXPECT_EQ(p.dirty(), before + 2);
  // The pairs after a removed one move up.
  EXPECT_EQ(p.eval("N.attrs(a).join()"), "title,t,data-v,1");
}

TEST(AttributeNatives, XmlNamespacesComeFromXmlnsAttributes) {
  NativePage p(kAttrPage);
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'ns'))"), "urn:p");
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'inner'))"), "urn:p");        // found on the parent
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'unbound'))"), "undefined");  // no xmlns:q above it
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'blank'))"), "undefined");    // an empty value is no namespace
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'xmlp'))"), "http://www.w3.org/XML/1998/namespace");
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'dflt'))"), "urn:d");
  EXPECT_EQ(p.eval("N.xmlNs(N.byId(0, 'a'))"), "undefined");
  EXPECT_EQ(p.eval("N.xmlNs(N.createText('x'))"), "undefined");
}

TEST(DomElements, InUseAttributeErrorHasItsLegacyCode) {
  Page p;
  EXPECT_EQ(p.eval("new DOMException('m', 'InUseAttributeError').code"), "10");
  EXPECT_EQ(p.eval("DOMException.INUSE_ATTRIBUTE_ERR"), "10");
}

constexpr std::string_view kElementsPage =
    "<!doctype html><body><div id=d title=t data-foo-bar=1 data-a-b-c=2></div>"
    "<svg id=s viewBox='1, 2 30,40'><circle id=c></circle><linearGradient id=g></linearGradient></svg><math "
    "id=m></math>"
    "<ol id=o></ol><a id=link href='https://example.test/a/b?x=1#h' rel='next  prev'>t</a></body>";

TEST(DomElements, AttributeMethodsFoldAndValidateNames) {
  Page p(kElementsPage);
  p.run("var d = document.getElementById('d'), s = document.getElementById('s');");
  EXPECT_EQ(p.eval("d.setAttribute('DATA-X', 'y'); d.getAttributeNames().join()"),
            "id,title,data-foo-bar,data-a-b-c,data-x");
  EXPECT_EQ(p.eval("s.setAttribute('viewBox', '0 0 1 1'); s.hasAttribute('viewBox') + ' ' + s.hasAttribute('viewbox')"),
            "true false");
  EXPECT_EQ(
      p.eval("try { d.setAttribute('A b', 1) } catch (e) { e.name + ': ' + e.message }"),
      "InvalidCharacterError: Failed to execute 'setAttribute' on 'Element': 'a b' is not a valid attribute name.");
  EXPECT_EQ(p.eval("try { d.setAttribute('', 1) } catch (e) { e.code }"), "5");
  EXPECT_EQ(p.eval("d.toggleAttribute('hidden') + ' ' + d.toggleAttribute('hidden', true) + ' ' + "
                   "d.toggleAttribute('hidden') + ' ' + d.hasAttribute('hidden')"),
            "true true false false");
}

// Names are lowered for an element in the HTML namespace of an HTML
// document only: an XHTML element of an XML document keeps their case, and
// the element's own namespace decides, whatever namespaceURI getter a page
// put in place of the built-in one. Every method folds alike, for string
// arguments and for others. The answers are Chromium's.
TEST(DomElements, AttributeNamesFoldByTheElementsOwnNamespaceAndDocument) {
  Page p(kElementsPage);
  p.run("var o = { toString() { return 'A'; } };"
        "var x = new DOMParser().parseFromString('<html xmlns=\"http://www.w3.org/1999/xhtml\"><body a=\"1\"/></html>',"
        "  'application/xhtml+xml'), b = x.getElementsByTagName('body')[0];"
        "var xd = document.implementation.createDocument(null, 'r', null);"
        "var h = xd.createElementNS('http://www.w3.org/1999/xhtml', 'p');");
  js_test::expect_all(p, {
      {"[b.namespaceURI, b.getAttribute('A'), b.getAttribute(o), b.hasAttribute('A'), b.hasAttribute('a')].join()",
       "http://www.w3.org/1999/xhtml,,,false,true"},
      {"h.setAttribute('B', '2'); h.toggleAttribute('C'); [h.getAttributeNames().join('+'), h.getAttribute('b'),"
       " h.getAttribute('B'), h.constructor.name].join()",
       "B+C,,2,HTMLParagraphElement"},
      {"h.removeAttribute('b'); h.removeAttribute('C'); h.getAttributeNames().join('+')", "B"},
      {"var d = document.createElement('div'), nsd = Object.getOwnPropertyDescriptor(Element.prototype, 'namespaceURI');"
       "d.setAttribute('data-x', '1');"
       "Object.defineProperty(Element.prototype, 'namespaceURI', { get() { return 'z'; }, configurable: true });"
       "var u = { toString() { return 'DATA-X'; } };"
       "var r = [d.getAttribute('DATA-X'), d.getAttribute(u), d.hasAttribute(u), (d.setAttribute(u, '2'),"
       " d.getAttributeNames().join('+')), (d.toggleAttribute('DATA-Y'), d.getAttributeNames().join('+')),"
       " (d.removeAttribute(u), d.getAttributeNames().join('+'))].join();"
       "Object.defineProperty(Element.prototype, 'namespaceURI', nsd); r",
       "1,1,true,data-x,data-x+data-y,data-y"},
  });
}

// The force argument of toggleAttribute and of a token list's toggle is a
// boolean: a falsy value such as null, 0 or "" is false and an object is true;
// only undefined leaves it out. The answers are Chromium's.
TEST(DomElements, ToggleForceIsABoolean) {
  Page p(kElementsPage);
  p.run("function attr(force, present) { var e = document.createElement('p'); if (present) e.setAttribute('x', '');"
        "  return e.toggleAttribute('x', force) + ' ' + e.hasAttribute('x'); }"
        "function token(force, present) { var e = document.createElement('p'); if (present) e.className = 'a';"
        "  return e.classList.toggle('a', force) + ' ' + e.classList.contains('a'); }");
  struct Case { const char* force; const char* absent; const char* present; };
  const Case cases[] = {
      {"undefined", "true true", "false false"}, {"null", "false false", "false false"},
      {"0", "false false", "false false"},       {"NaN", "false false", "false false"},
      {"''", "false false", "false false"},      {"-0", "false false", "false false"},
      {"false", "false false", "false false"},   {"true", "true true", "true true"},
      {"1", "true true", "true true"},           {"'no'", "true true", "true true"},
      {"({})", "true true", "true true"},        {"[]", "true true", "true true"},
  };
  for (const Case& c : cases) {
    for (const char* f : {"attr", "token"}) {
      SCOPED_TRACE(std::string(f) + "(" + c.force + ")");
      EXPECT_EQ(p.eval(std::string(f) + "(" + c.force + ", false)"), c.absent);
      EXPECT_EQ(p.eval(std::string(f) + "(" + c.force + ", true)"), c.present);
    }
  }
}

// Which names setAttribute takes, and what HTML elements fold: A-Z only.
TEST(DomElements, AttributeNamesAcceptedAndFolded) {
  Page p(kElementsPage);
  p.run("var e = document.createElement('i');"
        "function takes(n) { try { e.setAttribute(n, 'v'); return 'ok ' + e.getAttributeNames().pop(); }"
        "  catch (x) { return x.name; } }");
  js_test::expect_all(p, {
      {"['a b', 'a\"', \"a'\", 'a>', 'a/', 'a=b', '', '\\0', 'x\\x1f', 'x\\t', 'x\\n'].map(takes).join()",
       "InvalidCharacterError,InvalidCharacterError,InvalidCharacterError,InvalidCharacterError,"
       "InvalidCharacterError,InvalidCharacterError,InvalidCharacterError,InvalidCharacterError,"
       "InvalidCharacterError,InvalidCharacterError,InvalidCharacterError"},
      {"['x\\x7f', '\u00c9A', 'a:B', '<', '\u0130D', '-1', 'xmlns'].map(takes).join()",
       "ok x\x7f,ok \u00c9a,ok a:b,ok <,ok \u0130d,ok -1,ok xmlns"},
      {"e.getAttribute('\u00c9A') + ' ' + e.getAttribute('\u00e9a') + ' ' + e.hasAttribute('A:b')", "v null true"},
      {"var s = document.createElementNS('http://www.w3.org/2000/svg', 'g'); s.setAttribute('viewBox', 1);"
       "s.getAttributeNames().join()", "viewBox"},
      {"var b = document.createElement('button'); b.setAttribute('type', 'RESET'); b.type", "reset"},
  });
}

TEST(DomElements, NamespacedAttributes) {
  Page p(kElementsPage);
  p.run(
      "var d = document.getElementById('d'), X = 'http://www.w3.org/1999/xlink';"
      "d.setAttributeNS(X, 'xlink:href', 'u1');");
  EXPECT_EQ(
      p.eval("d.getAttributeNS(X, 'href') + ' ' + d.hasAttributeNS(X, 'href') + ' ' + d.getAttributeNS(null, 'href')"),
      "u1 true null");
  p.run("d.setAttributeNS(X, 'xl:href', 'u2');");  // an unknown prefix matches any namespace
  EXPECT_EQ(p.eval("d.getAttributeNames().filter(n => n.endsWith('href')).join()"), "xl:href");
  // The attribute is in the namespace it was set in, whatever its prefix.
  EXPECT_EQ(p.eval("d.getAttributeNode('xl:href').namespaceURI + ' ' + d.getAttributeNode('xl:href').localName"),
            "http://www.w3.org/1999/xlink href");
  p.run("d.removeAttributeNS(X, 'href')");
  EXPECT_EQ(p.eval("d.hasAttribute('xl:href')"), "false");
  // Markup writes an attribute of the XLink, XML or XMLNS namespace with
  // that namespace's prefix, whatever the prefix (or none) it was set under;
  // other namespaces keep the name as set.
  p.run("var u = document.createElementNS('http://www.w3.org/2000/svg', 'use'), w = document.createElement('p');"
        "u.setAttributeNS(X, 'href', '#a'); u.setAttributeNS(X, 'zz:show', 's'); u.setAttributeNS(X, 'xlink:title', 't');"
        "u.setAttributeNS('http://www.w3.org/XML/1998/namespace', 'lang', 'en');"
        "u.setAttributeNS('http://www.w3.org/2000/xmlns/', 'xmlns', 'urn:d');"
        "u.setAttributeNS('urn:o', 'o:thing', '1'); u.setAttributeNS('urn:o', 'plain', '2'); w.appendChild(u);");
  EXPECT_EQ(p.eval("w.innerHTML === u.outerHTML && u.outerHTML"),
            "<use xlink:href=\"#a\" xlink:show=\"s\" xlink:title=\"t\" xml:lang=\"en\" xmlns=\"urn:d\" o:thing=\"1\""
            " plain=\"2\"></use>");
  EXPECT_EQ(p.eval("u.getAttribute('href') + ' ' + u.getAttributeNames().join()"),
            "#a href,zz:show,xlink:title,lang,xmlns,o:thing,plain");
}

TEST(DomElements, AttrNodesAndTheLiveMap) {
  Page p(kElementsPage);
  p.run("var d = document.getElementById('d'), a = d.attributes;");
  EXPECT_EQ(p.eval("a === d.attributes && a[0] === d.getAttributeNode('id') && a.id === a[0] && a.item(9) === null"),
            "true");
  EXPECT_EQ(p.eval("a.length + ' ' + Object.keys(a).join() + ' ' + ('3' in a) + ('4' in a) + ' ' + "
                   "Object.prototype.toString.call(a)"),
            "4 0,1,2,3 truefalse [object NamedNodeMap]");
  EXPECT_EQ(
      p.eval("var first = a[0]; d.removeAttribute('id'); first.value + ' ' + first.ownerElement + ' ' + a.length"),
      "d null 3");
  EXPECT_EQ(p.eval("d.setAttribute('z', 1); a.length"), "4");
  EXPECT_EQ(p.eval("a[0] = 5; a[0].name"), "title");
  EXPECT_EQ(p.eval("while (a.length) d.removeAttributeNode(a[0]); d.hasAttributes()"), "false");
  // An owned Attr cannot move to another element; a detached one can.
  p.run("var e = document.createElement('p'); e.setAttribute('k', 'v'); var at = e.getAttributeNode('k');");
  EXPECT_EQ(p.eval("try { d.setAttributeNode(at) } catch (x) { x.name + ' ' + x.code }"), "InUseAttributeError 10");
  EXPECT_EQ(p.eval("var c = document.createAttribute('K'); c.value = 'w'; d.setAttributeNode(c) + ' ' + "
                   "d.getAttribute('k') + ' ' + "
                   "(c.ownerElement === d) + ' ' + (d.attributes.k === c)"),
            "null w true true");
  EXPECT_EQ(p.eval("try { d.removeAttributeNode(at) } catch (x) { x.name }"), "NotFoundError");
  EXPECT_EQ(p.eval("try { a.removeNamedItem('nope') } catch (x) { x.name }"), "NotFoundError");
  EXPECT_EQ(p.eval("try { new Attr() } catch (x) { x.message }"), "Illegal constructor");
}

TEST(DomElements, TokenLists) {
  Page p(kElementsPage);
  p.run("var e = document.createElement('span'), l = e.classList;");
  EXPECT_EQ(p.eval("l.add('a', 'b'); e.className + ' ' + l.length + ' ' + l[1] + ' ' + (l === e.classList)"),
            "a b 2 b true");
  EXPECT_EQ(p.eval("try { l.add('') } catch (x) { x.name }"), "SyntaxError");
  EXPECT_EQ(p.eval("try { l.add('c', 'd e') } catch (x) { x.name + ' ' + e.className }"), "InvalidCharacterError a b");
  EXPECT_EQ(p.eval("e.setAttribute('class', 'a   b'); l.remove('zz'); e.className"), "a b");
  EXPECT_EQ(p.eval("var f = document.createElement('i'); f.classList.remove('x'); f.hasAttribute('class')"), "false");
  EXPECT_EQ(p.eval("var g = document.createElement('i'); g.classList.add(); g.getAttribute('class')"), "");
  EXPECT_EQ(p.eval("l.replace('a', 'b') + ' ' + e.className + ' ' + l.replace('q', 'r')"), "true b false");
  EXPECT_EQ(p.eval("l.toggle('b', true) + ' ' + l.toggle('b') + ' ' + l.toggle('c') + ' ' + e.className"),
            "true false true c");
  EXPECT_EQ(p.eval("l.supports('anything') + ' ' + String(l) + ' ' + l.contains('c') + ' ' + l.item(5)"),
            "true c true null");
  // contains() converts its token before it reads the set, which the
  // conversion may change.
  EXPECT_EQ(p.eval("e.className = 'a'; l.contains({ toString() { e.className = 'b'; return 'b'; } })"), "true");
  EXPECT_EQ(p.eval("e.className = 'a'; l.contains({ toString() { e.className = 'b'; return 'a'; } })"), "false");
  // Indexed tokens follow the attribute on every access of classList.
  EXPECT_EQ(p.eval("e.setAttribute('class', 'x y x'); [...e.classList].join() + ' ' + e.classList[2]"),
            "x,y undefined");
  // Only the five ASCII white space characters split; others stay inside a token.
  EXPECT_EQ(p.eval("e.setAttribute('class', '\\t\u00e9\u00a0x\\nb\\f\u00e9\u00a0x\\r  b z ');"
                   "e.classList.length + ' ' + e.classList[0].length + ' ' + e.classList[1] + e.classList[2]"),
            "3 3 bz");
  EXPECT_EQ(p.eval("try { e.classList.toggle('p q') } catch (x) { x.name + ' ' + e.classList.length }"),
            "InvalidCharacterError 3");
  EXPECT_EQ(p.eval("[...document.getElementById('link').relList].join()"), "next,prev");
  // A form's rel attribute has its token list too.
  EXPECT_EQ(p.eval("var f = document.createElement('form'); f.relList = 'noreferrer';"
                   "f.getAttribute('rel') + ' ' + (f.relList instanceof DOMTokenList) + ' ' + (f.relList === f.relList)"),
            "noreferrer true true");
  EXPECT_EQ(p.eval("try { new DOMTokenList() } catch (x) { x.message }"), "Illegal constructor");
}

// The indexed tokens are the list's own: live with the attribute however it
// changes, read-only, not deletable, and the list shows no other own names.
TEST(DomElements, TokenListIndicesFollowTheAttribute) {
  Page p(kElementsPage);
  p.run("var e = document.createElement('span'), l = e.classList;"
        "function seen() { return l.length + ':' + Object.getOwnPropertyNames(l).join() + ':' + [...l].join() +"
        "  ':' + ('1' in l) + ':' + l.value; }");
  js_test::expect_all(p, {
      {"seen()", "0:::false:"},
      {"e.setAttribute('class', 'b a  b'); seen()", "2:0,1:b,a:true:b a  b"},
      {"e.className = 'z'; seen()", "1:0:z:false:z"},
      {"l.add('y', 'z', 'x'); seen()", "3:0,1,2:z,y,x:true:z y x"},
      {"e.removeAttribute('class'); seen()", "0:::false:"},
      {"l.value = ' q  r q'; seen() + ':' + e.getAttribute('class')", "2:0,1:q,r:true: q  r q: q  r q"},
      {"JSON.stringify(Object.getOwnPropertyDescriptor(l, '1'))",
       R"({"value":"r","writable":false,"enumerable":true,"configurable":true})"},
      {"[Object.getOwnPropertyDescriptor(l, '2'), l[2], l.item(2), l.item(-4294967295)].join()", ",,,r"},
      {"'use strict'; try { l[0] = 'w'; 'set' } catch (x) { x.name + ' ' + l[0] }", "TypeError q"},
      {"[delete l[0], l[0], delete l[7], Reflect.defineProperty(l, '5', { value: 1 }), l[5]].join()",
       "false,q,true,false,"},
      {"try { Object.defineProperty(l, '0', { value: 'w' }) } catch (x) { x.name + ' ' + l[0] }", "TypeError q"},
      {"l.note = 1; l[Symbol.iterator] === Array.prototype.values && Object.keys(l).join()", "0,1,note"},
      {"var seenKeys = []; for (var k in l) seenKeys.push(k); seenKeys.join()", "0,1,note,length,value,item,"
       "contains,add,remove,toggle,replace,supports,toString,forEach,entries,keys,values"},
      {"var o = Object.create(l); o[1] + ' ' + (0 in o)", "r true"},
      {"l.note = 2; Object.defineProperty(l, 'hid', { value: 3 }); delete l.gone;"
       "[l.note, l.hid, Object.getOwnPropertyNames(l).join(), delete l.note, 'note' in l].join()",
       "2,3,0,1,note,hid,true,false"},
      {"Object.preventExtensions(l); l.late = 1; l.late + ' ' + Object.isExtensible(l)", "undefined false"},
      // A key defined before still takes new values; a new one is refused,
      // in strict code with the list's own error.
      {"'use strict'; var r = [Reflect.defineProperty(l, 'hid', { value: 3 }), Reflect.defineProperty(l, 'late', { value: 1 })];"
       "for (const f of [() => Object.defineProperty(l, 'late', { value: 1 }), () => { l.late = 1 }])"
       " try { f() } catch (x) { r.push(x.name + ': ' + x.message) } r.join()",
       "true,false,TypeError: Cannot define property, object is not extensible,TypeError: object is not extensible"},
      {"try { DOMTokenList.prototype.contains.call({}, 'a') } catch (x) { x.name }", "TypeError"},
  });
}

// getAttribute, hasAttribute and classList.contains answer what a model
// over the element's attribute list answers: the first attribute of the
// name (ASCII-lowered for an HTML element of an HTML document, as written
// for SVG elements, elements of an XML document and names set in a
// namespace), and a token of the class split on ASCII white space. Seeded
// names and tokens of 1 to 40 bytes, many of them near misses of the ones
// set (one byte changed anywhere, the case of one letter changed, a byte
// more or less), with non-ASCII letters, and arguments of other types.
TEST(DomElements, AttributeAndTokenReadsMatchAModel) {
  Page p(kElementsPage);
  p.run(R"(
    function lowerAscii(n) { return n.replace(/[A-Z]/g, function (c) { return c.toLowerCase(); }); }
    function modelAttr(e, n, html) {
      n = String(n);
      var want = html ? lowerAscii(n) : n;
      for (var i = 0; i < e.attributes.length; i++) if (e.attributes[i].name === want) return e.attributes[i].value;
      return null;
    }
    function modelHas(e, t) {
      t = String(t);
      return (e.getAttribute('class') || '').split(/[ \t\n\f\r]+/).indexOf(t) >= 0 && t !== '';
    }
    function run(seed) {
      var s = seed, wrong = [];
      function next(n) { s = (Math.imul(s, 1103515245) + 12345) >>> 0; return (s >>> 8) % n; }
      var letters = ['a', 'b', 'z', 'A', 'Q', '\u00e9', '\u00c9', '-', '1', '_', 'x', '\u4e2d'];
      function word() {
        var n = 1 + next(next(4) === 0 ? 40 : 12), w = '';
        for (var i = 0; i < n; i++) w += letters[next(letters.length)];
        return /^[a-zA-Z_]/.test(w) ? w : 'k' + w;
      }
      function nearMiss(w) {
        var i = next(w.length), c = w[i];
        switch (next(4)) {
          case 0: return w.slice(0, i) + (c === 'a' ? 'b' : 'a') + w.slice(i + 1);
          case 1: return w.slice(0, i) + (c === c.toUpperCase() ? c.toLowerCase() : c.toUpperCase()) + w.slice(i + 1);
          case 2: return w + letters[next(letters.length)];
          default: return w.length > 1 ? w.slice(0, -1) : w + w;
        }
      }
      var xml = document.implementation.createDocument(null, 'root', null);
      var kinds = [
        { e: document.createElement('div'), html: true },
        { e: document.createElementNS('http://www.w3.org/2000/svg', 'g'), html: false },
        { e: xml.createElement('item'), html: false },
        { e: xml.createElementNS('http://www.w3.org/1999/xhtml', 'p'), html: false },
      ];
      for (var k of kinds) {
        var names = [];
        for (var n = 1 + next(6); n > 0; n--) {
          var name = word();
          try {
            if (next(5) === 0) k.e.setAttributeNS('urn:x', 'p:' + name, 'ns' + n);
            else k.e.setAttribute(name, 'v' + n);
            names.push(name);
          } catch (x) { wrong.push('set ' + name + ': ' + x.name); }
        }
        var tokens = [], seps = [' ', '\t', '\n', '\f', '\r', '  '], value = '';
        for (var t = next(6); t > 0; t--) { var w = word(); tokens.push(w); value += seps[next(seps.length)] + w; }
        k.e.setAttribute('class', value);
        for (var q = 0; q < 60; q++) {
          var pick = names.length && next(3) ? names[next(names.length)] : word();
          var asked = next(2) ? nearMiss(pick) : pick;
          if (next(8) === 0) asked = 'p:' + asked;
          var got = k.e.getAttribute(asked), want = modelAttr(k.e, asked, k.html);
          if (got !== want || k.e.hasAttribute(asked) !== (want !== null)) {
            wrong.push(k.e.localName + ' ' + asked + ': ' + got + ' <> ' + want);
          }
          var tok = tokens.length && next(3) ? tokens[next(tokens.length)] : word();
          if (next(2)) tok = nearMiss(tok);
          if (k.e.classList.contains(tok) !== modelHas(k.e, tok)) wrong.push(k.e.localName + ' token ' + tok);
        }
        for (var odd of [null, undefined, 0, 1.5, true, { toString: function () { return names[0] || 'z'; } }]) {
          if (k.e.getAttribute(odd) !== modelAttr(k.e, odd, k.html) ||
              k.e.hasAttribute(odd) !== (modelAttr(k.e, odd, k.html) !== null) ||
              k.e.classList.contains(odd) !== modelHas(k.e, odd)) {
            wrong.push(k.e.localName + ' odd ' + String(odd));
          }
        }
      }
      return wrong.length ? wrong.join('; ') : 'same';
    })");
  for (int seed : {3, 11, 97, 4096, 31337, 271828, 20270102, 99991}) {
    EXPECT_EQ(p.eval("run(" + std::to_string(seed) + ")"), "same") << "seed " << seed;
  }
}

// A token list with keys a page put on it answers as an ordinary object
// holding its tokens at their indexes and then those keys: own keys in
// every listing, descriptors, `in`, reads, deletes and writes, through
// seeded runs of class changes (duplicates, every ASCII space, upper case
// and non-ASCII tokens) and keys added, redefined and deleted.
TEST(DomElements, TokenListKeysAnswerAsAnOrdinaryObject) {
  Page p(kElementsPage);
  p.run(R"(
    function tokensOf(v) {
      var out = [];
      for (var t of v.split(/[ \t\n\f\r]+/)) if (t && out.indexOf(t) < 0) out.push(t);
      return out;
    }
    function listing(o) {
      var forIn = [];
      for (var k in o) if (Object.prototype.hasOwnProperty.call(o, k)) forIn.push(k);
      var keys = Reflect.ownKeys(o);
      return [keys.map(String).join(), Object.keys(o).join(), forIn.join(), JSON.stringify(keys.map(function (k) {
        return Object.getOwnPropertyDescriptor(o, k); })), [0, 1, 2, 7, 'x1', '01', 'Z'].map(function (k) {
        return (k in o) + ':' + String(o[k]); }).join()].join(' / ');
    }
    function run(seed) {
      var e = document.createElement('i'), l = e.classList, extra = [], s = seed;
      var pool = ['a', 'B', 'a', 'caf\u00e9', '\u00c9', 'x-y', '1', 'b'], spaces = [' ', '\t', '\n', '\f', '\r', '  '];
      var names = ['x1', '01', 'Z', '-1', '4294967295', 'note', 'length2'];
      function next(n) { s = (Math.imul(s, 1103515245) + 12345) >>> 0; return (s >>> 8) % n; }
      for (var step = 0; step < 40; step++) {
        var what = next(6);
        if (what === 0) {
          var v = '';
          for (var n = next(5); n > 0; n--) v += spaces[next(spaces.length)] + pool[next(pool.length)];
          e.className = v;
        } else if (what === 1 || what === 2) {
          var key = next(4) === 0 ? Symbol.for('s' + next(3)) : names[next(names.length)];
          var d = { value: step, writable: next(2) === 0, enumerable: next(3) !== 0, configurable: true };
          Object.defineProperty(l, key, d);
          var at = extra.findIndex(function (x) { return x.key === key; });
          if (at < 0) extra.push({ key: key, d: d }); else extra[at].d = d;
        } else if (what === 3 && extra.length) {
          var gone = extra.splice(next(extra.length), 1)[0];
          if (!delete l[gone.key]) return 'kept ' + String(gone.key);
        } else if (what === 4 && extra.length) {
          var x = extra[next(extra.length)];
          l[x.key] = 'w' + step;
          if (x.d.writable) x.d = Object.assign({}, x.d, { value: 'w' + step });
        } else if (what === 5) {
          e.classList.add(pool[next(pool.length)]);
        }
        var m = {};
        tokensOf(e.getAttribute('class') || '').forEach(function (t, i) {
          Object.defineProperty(m, i, { value: t, writable: false, enumerable: true, configurable: true });
        });
        extra.forEach(function (x) { Object.defineProperty(m, x.key, x.d); });
        var got = listing(l), want = listing(m);
        if (got !== want) return 'step ' + step + ': ' + got + ' <> ' + want;
      }
      return 'same';
    })");
  for (int seed : {1, 7, 42, 1000, 65521, 123456789, 20270102, 5}) {
    EXPECT_EQ(p.eval("run(" + std::to_string(seed) + ")"), "same") << "seed " << seed;
  }
}

// Each edit writes through the mutation core when something watches: the
// records carry the old value and custom elements hear of the change; the
// written values are the same either way.
TEST(DomElements, TokenListEditsReachObserversAndReactions) {
  Page p(kElementsPage);
  p.run("var quiet = document.createElement('i'), q = quiet.classList;"
        "var e = document.createElement('i'), l = e.classList;"
        "function both(f) { f(q); f(l); return quiet.className === e.className ? e.className : "
        "  'differ: ' + quiet.className + ' / ' + e.className; }"
        "var mo = new MutationObserver(function () {}); mo.observe(e, { attributes: true, attributeOldValue: true });"
        "function records() { return mo.takeRecords().map(r => r.attributeName + '=' + r.oldValue).join(); }");
  js_test::expect_all(p, {
      {"both(x => x.add('a', 'b', 'a')) + ' ' + records()", "a b class=null"},
      {"both(x => x.add('a')) + ' ' + records()", "a b "},
      {"both(x => x.toggle('c')) + ' ' + records()", "a b c class=a b"},
      {"both(x => x.toggle('a', true)) + ' ' + both(x => x.toggle('z', false)) + ' ' + records()", "a b c a b c "},
      {"both(x => x.replace('a', 'c')) + ' ' + records()", "c b class=a b c"},
      {"both(x => x.remove('b', 'q')) + ' ' + records()", "c class=c b"},
      {"both(x => { x.value = 'u  v u'; }) + ' ' + records()", "u  v u class=c"},
      {"both(x => x.remove('nothing')) + ' ' + records()", "u v class=u  v u"},
  });
  p.run("var log = [];"
        "customElements.define('x-t', class extends HTMLElement {"
        "  static get observedAttributes() { return ['class']; }"
        "  attributeChangedCallback(n, o, v) { log.push(n + ':' + o + '>' + v); } });"
        "var c = document.createElement('x-t');");
  EXPECT_EQ(p.eval("c.classList.add('k'); c.classList.toggle('k'); c.classList.toggle('m'); log.join()"),
            "class:null>k,class:k>,class:>m");
}

// Arrays a page changed do not reach the token list's own work.
TEST(DomElements, TokenListsIgnoreWhatPagesPutOnArrays) {
  Page p(kElementsPage);
  p.run("var e = document.createElement('i'); e.className = 'a b';"
        "['map', 'includes', 'join', 'indexOf', 'filter', 'push'].forEach(function (k) {"
        "  Array.prototype[k] = function () { throw new Error('page ' + k); }; });"
        "Array.prototype[Symbol.iterator] = function () { throw new Error('page iterator'); };");
  js_test::expect_all(p, {
      {"e.classList.add('c', 'd'); e.classList.remove('a'); e.className", "b c d"},
      {"e.classList.replace('b', 'x') + ' ' + e.classList.toggle('y') + ' ' + e.className", "true true x c d y"},
      {"e.classList.length + ' ' + e.classList[3] + ' ' + e.classList.contains('x')", "4 y true"},
  });
}

// Attribute maps, datasets, table and slot members and mutation records keep
// working after a page replaced the array, string, iterator and reflection
// built-ins they could lean on, or put a "get" on Object.prototype.
TEST(DomElements, MembersIgnoreBuiltInsAPageReplaced) {
  Page p("<!doctype html><body><div id=d data-foo-bar=1 x=2></div><div id=h></div>"
         "<table id=t><thead><tr><th>h</th></tr></thead><tbody><tr><td>a</td><td>b</td></tr></tbody></table>");
  p.run("var d = document.getElementById('d'), t = document.getElementById('t'), h = document.getElementById('h');"
        "var sr = h.attachShadow({ mode: 'open' }); sr.innerHTML = '<slot></slot>'; h.innerHTML = 'x<b></b>';"
        "var slot = sr.firstChild, seen = [], mo = new MutationObserver(r => { seen = r; });"
        "mo.observe(d, { childList: true, attributes: true, attributeFilter: ['y'] });"
        "function str(a) { var s = ''; for (var i = 0; i < a.length; i++) s += (i ? ',' : '') + a[i]; return s; }"
        "function fail() { throw new Error('page built-in'); }"
        "['push', 'concat', 'includes', 'indexOf', 'map', 'filter', 'forEach', 'slice', 'splice', 'join']"
        "  .forEach(function (k) { Array.prototype[k] = fail; });"
        "Array.prototype[Symbol.iterator] = fail; Object.getPrototypeOf([].values()).next = fail;"
        "String.prototype.replace = String.prototype.startsWith = String.prototype.slice = fail;"
        "String.prototype.toLowerCase = String.prototype.toUpperCase = fail;"
        "Reflect.ownKeys = Reflect.get = Reflect.has = Reflect.set = Reflect.getOwnPropertyDescriptor = fail;"
        "Object.assign = Array.from = fail; Object.defineProperty(Object.prototype, 'get', { value: 1 });");
  js_test::expect_all(p, {
      {"str(Object.keys(d.attributes)) + ' ' + Object.getOwnPropertyDescriptor(d.attributes, 1).value.name",
       "0,1,2 data-foo-bar"},
      {"d.dataset.newKey = 'v'; d.getAttribute('data-new-key') + ' ' + d.dataset.fooBar + ' ' + "
       "str(Object.keys(d.dataset)) + ' ' + Object.getOwnPropertyDescriptor(d.dataset, 'fooBar').value",
       "v 1 fooBar,newKey 1"},
      {"t.rows.length + ' ' + t.rows[1].rowIndex + ' ' + t.rows[1].sectionRowIndex + ' ' + t.tBodies.length + ' ' + "
       "t.rows[1].cells[1].cellIndex + ' ' + t.tBodies[0].rows.length",
       "2 1 0 1 1 1"},
      {"slot.assignedNodes().length + ' ' + slot.assignedElements()[0].localName", "2 b"},
      {"d.innerHTML = '<i></i>'; d.textContent = 'z'; d.setAttribute('y', '1'); d.setAttribute('x', '3');"
       "var r = mo.takeRecords(); r.length + ' ' + r[0].addedNodes[0].localName + ' ' + r[2].attributeName",
       "3 i y"},
  });
  p.run("d.innerHTML = '<p></p>';");
  EXPECT_EQ(p.eval("seen.length + ' ' + seen[0].addedNodes[0].localName"), "1 p");
}

// Attributes, observers and sheets keep their state under keys pages cannot
// name, a link's relList under no key a page can make, and the list
// interfaces' prototypes cannot be replaced.
TEST(DomElements, InterfacesHideTheirStateAndKeepTheirPrototypes) {
  Page p(kElementsPage);
  p.run("var d = document.getElementById('d'), a = document.getElementById('link');"
        "function names(o) { return Object.getOwnPropertyNames(o).filter(k => k[0] === '_').join(); }");
  js_test::expect_all(p, {
      {"var at = d.getAttributeNode('title'); d.removeAttribute('title');"
       "names(at) + '|' + names(document.createAttribute('q')) + '|' + at.value + ' ' + at.ownerElement",
       "||t null"},
      {"names(new MutationObserver(() => {})) + '|' + names(new CSSStyleSheet())", "|"},
      {"a[Symbol.for('larkspan.relList')] = 'forged'; typeof a.relList + ' ' + a.relList.length", "object 2"},
      {"['NodeList', 'HTMLCollection', 'NamedNodeMap', 'DOMTokenList', 'DOMStringMap', 'DOMRectList'].filter(n => {"
       "  const C = window[n], was = C.prototype; C.prototype = {};"
       "  return C.prototype !== was || Object.getOwnPropertyDescriptor(C, 'prototype').writable; }).join()", ""},
      {"document.body.childNodes instanceof NodeList && d.attributes instanceof NamedNodeMap", "true"},
  });
}

// The attribute, selector and createElement methods answer plain calls
// natively; conversions that run page code, other namespaces, hooked names,
// bad selectors, observers, Attr nodes and custom elements take the long way
// with the same answers. The cases run in order: the early ones while
// nothing watches the tree.
TEST(DomElements, ElementMethodsAnswerPlainCallsAndTheRestAlike) {
  Page p("<!doctype html><body><div id=d title=t></div><svg id=s viewBox='0 0 1 1'><circle id=c></circle></svg>");
  p.run("var d = document.getElementById('d'), s = document.getElementById('s');");
  js_test::expect_all(p, {
      {"d.setAttribute('Data-K', 'v'); [d.getAttribute('DATA-k'), d.hasAttribute('data-K'), s.getAttribute('viewbox'),"
       " s.getAttribute('viewBox')].join()", "v,true,,0 0 1 1"},
      {"var g = document.createElementNS('http://www.w3.org/2000/svg', 'div'); g.setAttribute('aB', 1);"
       "[g.getAttribute('ab'), g.getAttribute('aB'), g.hasAttribute('ab')].join()", ",1,false"},
      {"d.setAttribute('n1', {toString() { return 'obj'; }}); d.setAttribute({toString() { return 'N2'; }}, 5);"
       "d.setAttribute('n3', Symbol('s')); d.setAttribute('n4', null); d.setAttribute('n5');"
       "[d.getAttribute('n1'), d.getAttribute('n2'), d.getAttribute('n3'), d.getAttribute('n4'), d.getAttribute('n5'),"
       " d.getAttribute({toString() { return 'N1'; }})].join()", "obj,5,Symbol(s),null,undefined,obj"},
      {"try { d.setAttribute('a b', 1) } catch (e) { e.name + ' ' + (e instanceof DOMException) }",
       "InvalidCharacterError true"},
      {"[d.removeAttribute('n1'), d.hasAttribute('n1'), d.removeAttribute('absent'), d.removeAttribute('N2'),"
       " d.hasAttribute('n2')].join()", ",false,,,false"},
      {"var x = Object.create(HTMLDivElement.prototype);"
       "[(function () { try { return String(x.getAttribute('id')); } catch (e) { return e.name; } })(),"
       " (function () { try { return String(x.closest('div')); } catch (e) { return e.name; } })()].join()",
       "TypeError,TypeError"},
      {"var t = document.createElement('input'); t.setAttribute('type', 'checkbox'); t.setAttribute('TYPE', 'radio');"
       "t.type", "radio"},
      {"var hits = 0; var b = document.createElement('button'); b.setAttribute('onclick', 'hits++'); b.click();"
       "b.setAttribute('onclick', 'hits += 10'); b.click(); b.removeAttribute('onclick'); b.click(); hits", "11"},
      {"[d.closest('body').tagName, d.closest('svg'), d.matches('div#d'), d.matches('p'),"
       " document.querySelector('#c').id, document.querySelector('nope'), document.querySelectorAll('circle, div').length,"
       " Object.prototype.toString.call(document.querySelectorAll('div'))].join()",
       "BODY,,true,false,c,,2,[object NodeList]"},
      {"['closest', 'matches', 'querySelector', 'querySelectorAll'].map(function (m) {"
       "  try { d[m]('a[') } catch (e) { return e.name + ' ' + (e instanceof DOMException) + ' ' + e.code; } }).join()",
       "SyntaxError true 12,SyntaxError true 12,SyntaxError true 12,SyntaxError true 12"},
      {"var f = document.createDocumentFragment(); f.appendChild(document.createElement('em')).className = 'z';"
       "[f.querySelector('.z').tagName, f.querySelectorAll('em').length, d.querySelector(':scope'),"
       " s.querySelector(':scope > circle').id].join()", "EM,1,,c"},
      {"[document.createElement('SCRIPT').async, document.createElement('LI').tagName,"
       " document.createElement('caf\u00e9').localName, document.createElement('x-y').constructor.name,"
       " document.createElement('form') instanceof HTMLFormElement, document.createElement('li', undefined).tagName,"
       " document.createElement('li', {}).tagName].join()", "true,LI,caf\u00e9,HTMLElement,true,LI,LI"},
      {"['1a', 'a b', '', 'a>'].map(function (t) { try { document.createElement(t); return 'made'; }"
       "  catch (e) { return e.name; } }).join()",
       "InvalidCharacterError,InvalidCharacterError,InvalidCharacterError,InvalidCharacterError"},
      {"[Element.prototype.getAttribute, Element.prototype.setAttribute, Element.prototype.removeAttribute,"
       " Element.prototype.closest, Document.prototype.querySelectorAll, Document.prototype.createElement].map("
       "  function (m) { var made; try { new m(); made = 'new'; } catch (e) { made = e.name; }"
       "    return m.name + '/' + m.length + '/' + made + '/' + ('prototype' in m); }).join()",
       "getAttribute/1/TypeError/false,setAttribute/2/TypeError/false,removeAttribute/1/TypeError/false,"
       "closest/1/TypeError/false,querySelectorAll/1/TypeError/false,createElement/2/TypeError/false"},
      {"var cl = Object.getOwnPropertyDescriptor(Element.prototype, 'classList'); var e = document.createElement('p');"
       "e.className = 'a b'; var l = e.classList; [l === e.classList, l.contains('a'), l.contains('c'), l.contains(),"
       " e.classList.contains({toString() { return 'b'; }}), typeof cl.set, cl.get.length].join()",
       "true,true,false,false,true,function,0"},
      {"[(function () { try { return DOMTokenList.prototype.contains.call({}, 'a'); } catch (x) { return x.name; } })(),"
       " (function () { try { return cl.get.call({}); } catch (x) { return x.name; } })()].join()", "TypeError,TypeError"},
      // Watched: records, then none once the observer is gone.
      {"var mo = new MutationObserver(function () {}); mo.observe(d, { attributes: true, attributeOldValue: true });"
       "d.setAttribute('w', '1'); d.setAttribute('w', '2'); d.removeAttribute('w'); d.removeAttribute('w');"
       "var r = mo.takeRecords().map(r => r.attributeName + '=' + r.oldValue).join(); mo.disconnect();"
       "d.setAttribute('w', 3); r + ' ' + mo.takeRecords().length", "w=null,w=1,w=2 0"},
      // An Attr node keeps the value of its removed attribute.
      {"var at = d.getAttributeNode('title'); d.removeAttribute('title'); [at.value, at.ownerElement,"
       " d.hasAttribute('title')].join()", "t,,false"},
      {"var seen = []; customElements.define('x-w', class extends HTMLElement {"
       "  static get observedAttributes() { return ['k']; }"
       "  attributeChangedCallback(n, o, v) { seen.push(n + ':' + o + '>' + v); } });"
       "var w = document.createElement('x-w'); w.setAttribute('k', 1); w.setAttribute('K', 2); w.removeAttribute('k');"
       "[w.constructor.name !== 'HTMLElement', seen.join()].join(' ')", "true k:null>1,k:1>2,k:2>null"},
  });
}

// The selector and attribute methods know a string met lately by the
// string itself and read the wrappers from the wrapper array: fresh strings
// of changing texts (which may take the place of ones just freed) get the
// answer of their own text, bad ones throw each time, and node lists of
// elements never wrapped before hold the wrappers every other way to the
// elements gives.
TEST(DomElements, NativeMethodsKnowTheirStringsAndWrappers) {
  Page p("<!doctype html><body><p id=e class='a c'><b></b></p>");
  p.run("var e = document.getElementById('e'), b = e.firstChild;");
  js_test::expect_all(p, {
      {"var wrong = 0; for (var k = 0; k < 3000; k++) {"
       "  var t = String.fromCharCode(46, 97 + k % 3);"
       "  if (e.matches(t) !== (k % 3 !== 1)) wrong++;"
       "  if ((b.closest(t) === e) !== (k % 3 !== 1)) wrong++;"
       "  if (e.querySelectorAll(t === '.a' ? 'b' : String.fromCharCode(105)).length !== (t === '.a' ? 1 : 0)) wrong++;"
       "} wrong", "0"},
      {"var thrown = 0; for (var k = 0; k < 50; k++) {"
       "  try { e.matches(k % 2 ? 'p[' + k : '.a'); } catch (x) { if (x.name === 'SyntaxError') thrown++; } } thrown",
       "25"},
      {"e.setAttribute('data-a', '1'); e.setAttribute('data-b', '2'); var wrong = 0, want = { a: '1', b: '2', c: null };"
       "for (var k = 0; k < 3000; k++) {"
       "  var last = String.fromCharCode(97 + k % 3), n = String.fromCharCode(k % 2 ? 68 : 100, 97, 116, 97, 45) + last;"
       "  if (k % 5 == 0) n = (k % 2 ? 'DATA-' : 'data-').concat(last);"
       "  if (e.getAttribute(n) !== want[last] || e.hasAttribute(n) !== (want[last] !== null)) wrong++;"
       "} wrong", "0"},
      {"for (var k = 0; k < 300; k++) {"
       "  var n = String.fromCharCode(100, 65, 84, 65, 45, 120 + k % 2);"
       "  e.setAttribute(n, String(k)); if (k % 7 == 0) e.removeAttribute(String.fromCharCode(68, 97, 116, 97, 45, 121));"
       "} [e.getAttribute('data-x'), e.getAttribute('data-y'), e.hasAttribute('DATA-X')].join()", "298,299,true"},
      // The classList getter answers the list an object holds as its own,
      // as the script getter does; a copy of a wrapper's keys holds no
      // list (nor node) of it, and an object made from a wrapper gets its own.
      {"var cl = Object.getOwnPropertyDescriptor(Element.prototype, 'classList').get, own = e.classList, copy = {};"
       "for (var k of Reflect.ownKeys(e)) Object.defineProperty(copy, k, Object.getOwnPropertyDescriptor(e, k));"
       "var derived = Object.create(e);"
       "[(function () { try { return cl.call(copy) === own; } catch (x) { return x.name; } })(),"
       " derived.classList === own, derived.classList === derived.classList,"
       " e.classList === own, own.contains('c')].join()", "TypeError,false,true,true,true"},
      // A frozen element still makes and keeps the objects it hands out
      // (style, token lists, dataset, child lists), as Chromium does, and
      // stays frozen with no key showing.
      {"var f = Object.freeze(document.createElement('a')); f.appendChild(document.createElement('b'));"
       "[f.style === f.style, f.classList === f.classList, f.dataset === f.dataset, f.relList === f.relList,"
       " f.childNodes === f.childNodes, f.children.length, (f.style.color = 'red', f.getAttribute('style')),"
       " Reflect.ownKeys(f).length, Object.isFrozen(f)].join()", "true,true,true,true,true,1,color: red;,0,true"},
      // contains() on two wrappers answers natively, anything else as the
      // script method does.
      {"var x = document.createElement('i'), t = document.createTextNode('t'); x.appendChild(t);"
       "var sr = document.body.attachShadow({ mode: 'open' }), inner = sr.appendChild(document.createElement('q'));"
       "[e.contains(b), b.contains(e), e.contains(e), e.contains(null), e.contains({}), document.contains(e),"
       " document.contains(x), x.contains(t), t.contains(x), document.body.contains(inner), sr.contains(inner),"
       " e.contains(Object.create(b)), Node.prototype.contains.name + '/' + Node.prototype.contains.length,"
       " (function () { try { return Node.prototype.contains.call({}, e); } catch (z) { return z.name; } })()].join()",
       "true,false,true,false,false,true,false,true,false,false,true,true,contains/1,TypeError"},
      {"var s1 = '.a', s2 = ['.', 'a'].join(''); [e.matches(s1), e.matches(s2), e.matches(s1 + ' b'),"
       " b.matches(s2 + ' b'), b.matches(s2 + ' > b')].join()", "true,true,false,true,true"},
      {"var box = document.createElement('div'); box.innerHTML = '<i></i><u></u>'.repeat(1500);"
       // Made last and listed first: its wrapper grows the wrapper array
       // before the others are read from it.
       "box.prepend(document.createElement('u'));"
       "var l = box.querySelectorAll('i, u'), kids = box.children, same = l.length === 3001;"
       "for (var k = 0; k < l.length; k++) if (l[k] !== kids[k]) same = false;"
       "var again = box.querySelectorAll('u');"
       "for (var k = 1; k < again.length; k++) if (again[k] !== kids[2 * k]) same = false;"
       "[same, again.length, box.querySelector('u') === kids[0], box.querySelector('i') === kids[1]].join()",
       "true,1501,true,true"},
  });
}

// createElement without options answers natively and with an options
// object the long way: seeded tags of mixed case, non-ASCII letters, bad
// characters, script and custom element names, as literals met again, as
// fresh strings of the same text and as ropes, give the same element (or
// the same error) both ways.
TEST(DomElements, CreateElementAnswersAsTheLongWay) {
  Page p("<!doctype html><body>");
  js_test::expect_all(p, {
      {"var seed = 7, parts = ['li', 'DIV', 'script', 'sCrIpT', 'x-y', 'caf\u00e9', '\u00c9t', 'a b', '1a', '',"
       "  'a>', 'a/', 'a=', 'q\"', 'FORM', 'Img', 'x:y', 'a\u0130', 'tEmPlAtE', 'b\\u0000', 'I', 'math'];"
       "function next(n) { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; }"
       "function tag() { var t = parts[next(parts.length)];"
       "  if (next(3) == 0) t += parts[next(parts.length)];"
       "  if (next(4) == 0) t = t.split('').map(c => next(2) ? c.toUpperCase() : c.toLowerCase()).join('');"
       "  var form = next(3); return form == 0 ? t : form == 1 ? [t, ''].join('') : (t.length > 1 ? t[0] + t.slice(1) : t); }"
       "function made(t, opts) { try { var e = opts ? document.createElement(t, {}) : document.createElement(t);"
       "  return [e.localName, e.tagName, e.namespaceURI, e.constructor.name, e.ownerDocument === document,"
       "    e.localName === 'script' ? document.body.appendChild(e).async : '', e.outerHTML].join('|'); } catch (x) { return x.name; } }"
       "var differ = [], kinds = new Set();"
       "for (var k = 0; k < 600; k++) { var t = tag();"
       "  for (var again = 0; again < 2; again++) { var one = made(t, false);"
       "    if (one !== made(t, true)) differ.push(JSON.stringify(t)); kinds.add(one.split('|')[3] || one); } }"
       "differ.slice(0, 5).join() + ' ' + [...kinds].sort().join()",
       " HTMLDivElement,HTMLElement,HTMLFormElement,HTMLImageElement,HTMLLIElement,HTMLScriptElement,"
       "HTMLTemplateElement,HTMLUnknownElement,InvalidCharacterError"},
      {"['LI', 'Li', 'li'].map(t => document.createElement(t).tagName).join() + ' ' +"
       "['SCRIPT', 'Script'].map(t => document.createElement(t).async).join()", "LI,LI,LI true,true"},
  });
}

// The selector methods answer alike over seeded trees (depths, widths,
// classes and ids of mixed case, attributes, SVG and MathML elements) and
// seeded selectors met as literals, fresh strings and ropes: an element
// matches when a lookup from the root lists it, on each of the root's
// first walk, the walk that keeps its order and the reads of that order;
// closest is the nearest inclusive ancestor that matches and querySelector
// the first listed; a bad selector throws SyntaxError from all four.
TEST(DomElements, SelectorMethodsAgreeOverSeededTrees) {
  Page p("<!doctype html><body><div id=host></div>");
  js_test::expect_all(p, {
      {"var seed = 11, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
       "var tags = ['div', 'p', 'span', 'li', 'DIV', 'svg', 'math', 'b'], names = ['a', 'B', 'c', 'Ab'];"
       "function build(root, depth) { for (var i = rand(4); i-- > 0;) {"
       "  var t = tags[rand(tags.length)], e = t === 'svg' ? document.createElementNS('http://www.w3.org/2000/svg', 'g')"
       "    : t === 'math' ? document.createElementNS('http://www.w3.org/1998/Math/MathML', 'mi') : document.createElement(t);"
       "  if (rand(2)) e.className = names[rand(4)] + (rand(2) ? ' ' + names[rand(4)] : '');"
       "  if (rand(4) == 0) e.id = names[rand(4)];"
       "  if (rand(3) == 0) e.setAttribute(['data-k', 'Data-K', 'title'][rand(3)], names[rand(4)]);"
       "  root.appendChild(e); if (depth < 5) build(e, depth + 1); } }"
       "function sel() { var one = () => [tags[rand(tags.length)], '.' + names[rand(4)], '#' + names[rand(4)],"
       "  '[data-k]', '[title=' + names[rand(4)] + ']', '*', 'div.' + names[rand(4)], 'g', 'mi', ':first-child'][rand(10)];"
       "  var t = one(); for (var k = rand(3); k-- > 0;) t = one() + [' ', ' > ', ' + ', ' ~ ', ', '][rand(5)] + t;"
       "  return t; }"
       "function forms(t) { return [t, [t, ''].join(''), t + ', nope'.repeat(2000)]; }"
       "var host = document.getElementById('host'), wrong = [], checked = 0;"
       "for (var round = 0; round < 12; round++) {"
       "  host.textContent = ''; build(host, 0); var all = host.getElementsByTagName('*');"
       "  for (var q = 0; q < 12; q++) { var s = sel();"
       "    for (var t of forms(s)) {"
       "      var lists = [0, 1, 2].map(() => Array.from(host.querySelectorAll(t)));"
       "      var first = host.querySelector(t);"
       "      for (var k = 0; k < all.length; k++) { var e = all[k], m = e.matches(t);"
       "        if (lists.some(l => l.includes(e) !== m)) wrong.push('list ' + s);"
       "        var c = e; while (c && !c.matches(t)) c = c.parentElement; if (e.closest(t) !== c) wrong.push('closest ' + s);"
       "        checked++; }"
       "      if (first !== (lists[0][0] || null)) wrong.push('first ' + s); } } }"
       "wrong.slice(0, 4).join(' | ') + ' ' + (checked > 2000)", " true"},
      {"['p[', 'a,', '..b', ':nope(', '#', 'a >'].map(function (s) {"
       "  return ['matches', 'closest', 'querySelector', 'querySelectorAll'].map(function (m) {"
       "    try { document.body[m]([s, ''].join('')); return 'none'; } catch (x) { return x.name; } }).join('/'); }).join()",
       "SyntaxError/SyntaxError/SyntaxError/SyntaxError,SyntaxError/SyntaxError/SyntaxError/SyntaxError,"
       "SyntaxError/SyntaxError/SyntaxError/SyntaxError,SyntaxError/SyntaxError/SyntaxError/SyntaxError,"
       "SyntaxError/SyntaxError/SyntaxError/SyntaxError,SyntaxError/SyntaxError/SyntaxError/SyntaxError"},
  });
}

TEST(DomElements, ReflectionAndDataset) {
  Page p(kElementsPage);
  p.run("var d = document.getElementById('d'), o = document.getElementById('o');");
  EXPECT_EQ(
      p.eval(
          "o.start + ' ' + (o.setAttribute('start', '-5'), o.start) + ' ' + (o.start = '7x', o.getAttribute('start'))"),
      "1 -5 7");
  EXPECT_EQ(
      p.eval("d.tabIndex + ' ' + document.getElementById('link').tabIndex + ' ' + "
             "(d.setAttribute('tabindex', '3.9'), d.tabIndex) + ' ' + (d.tabIndex = 2.7, d.getAttribute('tabindex'))"),
      "-1 0 3 2");
  EXPECT_EQ(p.eval("d.hidden = 'until-found'; var h1 = d.getAttribute('hidden'); d.hidden = 'x'; "
                   "var h2 = d.getAttribute('hidden'); d.hidden = 0; h1 + '|' + h2 + '|' + d.hasAttribute('hidden')"),
            "until-found||false");
  EXPECT_EQ(p.eval("d.title = null; d.title + ' ' + d.draggable + ' ' + d.spellcheck + ' ' + d.translate"),
            "null false true true");
  EXPECT_EQ(p.eval("JSON.stringify(Object.keys(d.dataset)) + ' ' + d.dataset.fooBar + ' ' + ('aBC' in d.dataset)"),
            "[\"fooBar\",\"aBC\"] 1 true");
  EXPECT_EQ(p.eval("d.dataset.newKey = 5; d.getAttribute('data-new-key') + ' ' + delete d.dataset.absent + ' ' + "
                   "(delete d.dataset.newKey, d.hasAttribute('data-new-key'))"),
            "5 true false");
  EXPECT_EQ(p.eval("Object.getPrototypeOf(d.dataset) === DOMStringMap.prototype && d.dataset === d.dataset"), "true");
  // Symbol keys live on the map itself; nothing internal shows.
  EXPECT_EQ(p.eval("var s = Symbol('k'); d.dataset[s] = 1; Reflect.ownKeys(d.dataset).length + ' ' + d.dataset[s]"),
            "3 1");
  // Names without an attribute read the prototype's members; an attribute
  // of that name hides them.
  EXPECT_EQ(p.eval("d.dataset.hasOwnProperty('fooBar') + ' ' + d.dataset.hasOwnProperty('toString') + ' ' + "
                   "String(d.dataset) + ' ' + ('toString' in d.dataset) + ' ' + d.dataset.absent"),
            "true false [object DOMStringMap] true undefined");
  EXPECT_EQ(p.eval("d.setAttribute('data-to-string', 'own'); var v = d.dataset.toString; "
                   "d.removeAttribute('data-to-string'); v"),
            "own");
}

// contenteditable values are keywords of any ASCII case; one that names no
// state ("inherit", unknown words) leaves editability to the parent, and
// setting contentEditable to "inherit" removes the attribute.
TEST(DomElements, ContentEditableStatesInheritFromTheNearestKeyword) {
  Page p(kElementsPage);
  p.run("var outer = document.createElement('div'), inner = document.createElement('span'); outer.appendChild(inner);"
        "document.body.appendChild(outer); outer.setAttribute('contenteditable', '');"
        "function states(v) { if (v === null) inner.removeAttribute('contenteditable');"
        "  else inner.setAttribute('contenteditable', v); return inner.contentEditable + ' ' + inner.isContentEditable; }");
  js_test::expect_all(p, {
      {"states(null)", "inherit true"},
      {"states('')", "true true"},
      {"states('TRUE')", "true true"},
      {"states('False')", "false false"},
      {"states('plaintext-ONLY')", "plaintext-only true"},
      {"states('inherit')", "inherit true"},
      {"states('bogus')", "inherit true"},
      {"outer.setAttribute('contenteditable', 'FALSE'); states('bogus')", "inherit false"},
      {"inner.contentEditable = 'TRUE'; inner.getAttribute('contenteditable') + ' ' + inner.isContentEditable",
       "true true"},
      {"inner.contentEditable = 'Inherit'; inner.hasAttribute('contenteditable') + ' ' + inner.isContentEditable",
       "false false"},
      {"try { inner.contentEditable = ''; 'set' } catch (e) { e.name + ' ' + inner.hasAttribute('contenteditable') }",
       "SyntaxError false"},
  });
}

TEST(DomElements, TheClassTableChoosesWrappers) {
  Page p(kElementsPage);
  const char* cases[][2] = {
      {"document.createElement('div')", "HTMLDivElement"},
      {"document.createElement('h3')", "HTMLHeadingElement"},
      {"document.createElement('summary')", "HTMLElement"},
      {"document.createElement('my-widget')", "HTMLElement"},
      {"document.createElement('mywidget')", "HTMLUnknownElement"},
      {"document.createElement('td')", "HTMLTableCellElement"},
      {"document.getElementById('c')", "SVGCircleElement"},
      {"document.getElementById('s')", "SVGSVGElement"},
      {"document.getElementById('m')", "MathMLElement"},
      {"document.createElementNS('http://www.w3.org/1998/Math/MathML', 'mi')", "MathMLElement"},
      {"document.createElementNS('http://www.w3.org/2000/svg', 'linearGradient')", "SVGLinearGradientElement"},
      {"document.createElementNS('http://www.w3.org/2000/svg', 'blink')", "SVGElement"},
  };
  for (auto& c : cases) EXPECT_EQ(p.eval(std::string(c[0]) + ".constructor.name"), c[1]) << c[0];
  EXPECT_EQ(p.eval("document.getElementById('c') instanceof SVGGeometryElement"), "true");
  EXPECT_EQ(p.eval("var lg = document.createElementNS('http://www.w3.org/2000/svg', 'linearGradient');"
                   "lg.tagName + ' ' + lg.localName"),
            "linearGradient linearGradient");
  EXPECT_EQ(p.eval("try { new HTMLElement() } catch (x) { x.message }"), "Illegal constructor");
  EXPECT_EQ(p.eval("Object.getOwnPropertyDescriptor(window, 'HTMLDivElement').enumerable"), "false");
}

// The parser's namespace of each element below <math>, as Chromium answers
// for the same markup: text integration points and annotation-xml for HTML
// hold HTML, mglyph stays MathML, and the mark follows copies and markup.
TEST(DomElements, ParsedMathMLElementsKeepTheirNamespace) {
  Page p("<!doctype html><body><math id=m><mi id=mi><b id=b>x</b><mglyph id=g></mglyph></mi><mrow id=r></mrow>"
         "<annotation-xml id=ax encoding='text/html'><div id=axd></div></annotation-xml></math>"
         "<svg><foreignObject><math id=m2><mn id=mn></mn></math></foreignObject></svg></body>");
  p.run("var show = e => [e.nodeName, e.tagName, e.constructor.name, e.namespaceURI.split('/').pop()].join(' ');"
        "var at = id => show(document.getElementById(id));");
  js_test::expect_all(p, {
      {"at('m')", "math math MathMLElement MathML"},
      {"at('mi') + ', ' + at('g') + ', ' + at('r') + ', ' + at('ax')",
       "mi mi MathMLElement MathML, mglyph mglyph MathMLElement MathML, mrow mrow MathMLElement MathML, "
       "annotation-xml annotation-xml MathMLElement MathML"},
      {"at('b') + ', ' + at('axd')", "B B HTMLElement xhtml, DIV DIV HTMLDivElement xhtml"},
      {"at('m2') + ', ' + at('mn')", "math math MathMLElement MathML, mn mn MathMLElement MathML"},
      {"show(document.createElement('math'))", "MATH MATH HTMLUnknownElement xhtml"},
      {"var d = document.createElement('div'); d.innerHTML = '<math><mi>x</mi></math>';"
       "show(d.firstChild) + ', ' + show(d.firstChild.firstChild)",
       "math math MathMLElement MathML, mi mi MathMLElement MathML"},
      {"show(document.getElementById('m').cloneNode(true).firstChild)", "mi mi MathMLElement MathML"},
  });
}

// A copy of an SVG element has the class and the namespace of its original,
// wherever the copy then stands: seeded svg trees (foreignObject with HTML
// inside, nested svg, elements made by createElementNS) are
// copied at random elements, shallow and deep, and every element of each
// copy is compared with the element it copies, detached and once placed in
// an HTML div.
TEST(DomElements, CopiesKeepTheSvgNamespaceOfTheirOriginals) {
  Page p("<!doctype html><body><div id=host></div><div id=out></div>");
  js_test::expect_all(p, {
      {"var seed = 29, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
       "var tags = ['g', 'path', 'rect', 'circle', 'text', 'desc', 'linearGradient', 'foreignObject', 'svg', 'div'];"
       "function markup(depth) { var t = depth ? tags[rand(tags.length)] : 'svg', s = '<' + t + '>';"
       "  for (var i = depth < 4 ? rand(3) : 0; i-- > 0;) s += markup(depth + 1); return s + '</' + t + '>'; }"
       "var show = e => e.constructor.name + ' ' + e.namespaceURI + ' ' + e.tagName;"
       "var host = document.getElementById('host'), out = document.getElementById('out'), wrong = [], svgSeen = 0;"
       "for (var round = 0; round < 40; round++) {"
       "  host.innerHTML = markup(0);"
       "  var made = document.createElementNS('http://www.w3.org/2000/svg', tags[rand(7)]);"
       "  made.appendChild(document.createElementNS('http://www.w3.org/2000/svg', 'path'));"
       "  host.firstChild.appendChild(made);"
       "  var all = Array.from(host.querySelectorAll('*'));"
       "  for (var q = 0; q < 6; q++) { var e = all[rand(all.length)], deep = rand(2) == 1, c = e.cloneNode(deep);"
       "    var from = deep ? [e].concat(Array.from(e.querySelectorAll('*'))) : [e];"
       "    var to = deep ? [c].concat(Array.from(c.querySelectorAll('*'))) : [c];"
       "    if (rand(2)) { out.textContent = ''; out.appendChild(c); }"
       "    from.forEach((f, i) => { if (show(f) !== show(to[i])) wrong.push(show(f) + ' / ' + show(to[i]));"
       "      if (f.namespaceURI.endsWith('svg')) svgSeen++; }); } }"
       "wrong.slice(0, 3).join(' | ') + ' ' + (svgSeen > 200)", " true"},
      {"var d = document.createElement('div');"
       "d.innerHTML = '<svg><g><path/><foreignObject><p><b></b></p></foreignObject></g></svg>';"
       "var g = d.querySelector('g').cloneNode(true); d.textContent = ''; d.appendChild(g);"
       "[g].concat(Array.from(g.querySelectorAll('*'))).map(show).join(', ') + ', '"
       "+ (g.firstChild instanceof SVGGeometryElement)",
       "SVGGElement http://www.w3.org/2000/svg g, SVGPathElement http://www.w3.org/2000/svg path, "
       "SVGForeignObjectElement http://www.w3.org/2000/svg foreignObject, HTMLParagraphElement "
       "http://www.w3.org/1999/xhtml P, HTMLElement http://www.w3.org/1999/xhtml B, true"},
      {"show(document.createElement('div').cloneNode()) + ', ' + show(document.createElement('rect').cloneNode())",
       "HTMLDivElement http://www.w3.org/1999/xhtml DIV, HTMLUnknownElement http://www.w3.org/1999/xhtml RECT"},
  });
}

TEST(DomElements, InnerTextAndClick) {
  Page p(kElementsPage);
  p.run("var d = document.getElementById('d'); d.innerText = 'a\\n\\nb';");
  EXPECT_EQ(p.eval("Array.from(d.childNodes, n => n.nodeName).join()"), "#text,BR,BR,#text");
  p.run("var n = 0; d.addEventListener('click', e => { n++; d.click(); });");
  EXPECT_EQ(p.eval("d.click(); n"), "1");  // no recursion
  p.run(
      "var b = document.createElement('button'); b.setAttribute('disabled', ''); var bn = 0;"
      "b.addEventListener('click', () => bn++); b.click();");
  EXPECT_EQ(p.eval("bn"), "0");
  EXPECT_EQ(p.eval("var ev; d.addEventListener('click', e => ev = e); d.click();"
                   "ev.isTrusted + ' ' + ev.bubbles + ' ' + ev.cancelable"),
            "false true true");
  // A script's click is not the user's; the input and change events a
  // checkbox then gets are the browser's own.
  EXPECT_EQ(p.eval("var c = document.createElement('input'); c.type = 'checkbox'; var t = [];"
                   "['click', 'input', 'change'].forEach(k => c.addEventListener(k, e => t.push(k + ':' + e.isTrusted)));"
                   "c.click(); t.join()"),
            "click:false,input:true,change:true");
}

// Setting innerText (outerText) makes a Text node per line and a <br> per line break,
// CR LF counting as one, with built-ins a page replaced left unused.
TEST(DomElements, InnerTextSetsLinesAndBreaks) {
  Page p(kElementsPage);
  p.run("var d = document.getElementById('d'), mo = new MutationObserver(() => {});"
        "function set(v) { d.innerText = v; return d.innerHTML; }");
  js_test::expect_all(p, {
      {"set('a\\r\\nb\\rc\\n\\nd')", "a<br>b<br>c<br><br>d"},
      {"set('\\r\\r\\n') + '|' + set('') + '|' + set(null) + '|' + set(undefined) + '|' + set(12)",
       "<br><br>|||undefined|12"},
      {"set('x <b>\\n')", "x &lt;b&gt;<br>"},
      {"mo.observe(d, { childList: true }); set('r\\ns');"
       "mo.takeRecords().map(r => r.removedNodes.length + ' ' + r.addedNodes.length).join()", "2 3"},
      {"mo.disconnect(); String.prototype.split = Array.prototype.forEach = function () { throw 1; };"
       "set('p\\nq')", "p<br>q"},
      {"d.innerHTML = 'a<b>x</b>c'; d.childNodes[1].outerText = 'p\\nq'; d.innerHTML", "ap<br>qc"},
  });
}

// insertRow and deleteRow on seeded tables (rows directly in the table and
// in row groups, empty groups, captions and cells between them) put and take
// the row the rows collection names: the index-th row, the last for -1 or an
// index past the end, on the table and on each of its row groups.
TEST(DomElements, TableRowEditsFollowTheRowsCollection) {
  Page p("<!doctype html><body>");
  js_test::expect_all(p, {
      {"var seed = 23, rand = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };"
       "var kids = ['tr', 'tr', 'tbody', 'thead', 'tfoot', 'caption', 'td'], wrong = [], checked = 0;"
       "function build(t) { for (var i = rand(6); i-- > 0;) { var e = t.appendChild(document.createElement(kids[rand(7)]));"
       "  if (e.localName[0] === 't' && e.localName !== 'tr' && e.localName !== 'td')"
       "    for (var j = rand(4); j-- > 0;) e.appendChild(document.createElement(rand(4) ? 'tr' : 'td')); } }"
       "function want(box, i, del) { var rows = Array.from(box.rows);"
       "  if (del) return i < 0 ? rows[rows.length - 1] : rows[i];"
       "  return i >= 0 && i < rows.length ? [rows[i].parentNode, rows[i]]"
       "    : rows.length ? [rows[rows.length - 1].parentNode, null] : null; }"
       "for (var round = 0; round < 60; round++) {"
       "  var t = document.createElement('table'); document.body.append(t); build(t);"
       "  for (var op = 0; op < 20; op++) {"
       "    var groups = Array.from(t.children).filter(e => /^t(head|body|foot)$/.test(e.localName));"
       "    var box = rand(3) || !groups.length ? t : groups[rand(groups.length)];"
       "    var n = box.rows.length, i = rand(n + 4) - 2, arg = rand(8) ? i : undefined; if (arg === undefined) i = -1;"
       "    if (rand(2)) { var gone = want(box, i, true), before = n; box.deleteRow(arg === undefined ? -1 : i);"
       "      if (gone ? gone.parentNode || box.rows.length !== n - 1 : box.rows.length !== n) wrong.push('delete ' + round + '/' + i);"
       "    } else { var at = want(box, i, false), r = box.insertRow(arg);"
       "      if (at && (r.parentNode !== at[0] || r.nextSibling !== at[1])) wrong.push('insert ' + round + '/' + i);"
       "      if (box.rows.length !== n + 1) wrong.push('count ' + round + '/' + i); }"
       "    checked++; }"
       "  t.remove(); }"
       "wrong.slice(0, 4).join(' | ') + ' ' + checked", " 1200"},
  });
}

TEST(DomElements, HtmlClassMembers) {
  Page p(kElementsPage);
  p.run("var t = document.createElement('table'); document.body.append(t);");
  EXPECT_EQ(p.eval("var r = t.insertRow(); t.tBodies.length + ' ' + r.parentNode.localName + ' ' + t.rows.length"),
            "1 tbody 1");
  EXPECT_EQ(p.eval("t.insertRow(); var last = t.insertRow(5); (t.rows[2] === last) + ' ' + last.rowIndex"), "true 2");
  EXPECT_EQ(p.eval("var c = last.insertCell(); c.cellIndex + ' ' + c.colSpan + ' ' + t.createTHead().localName + ' ' + "
                   "t.firstElementChild.localName"),
            "0 1 thead thead");
  EXPECT_EQ(p.eval("t.deleteRow(-1); t.rows.length"), "2");
  EXPECT_EQ(p.eval("HTMLScriptElement.supports('module') + ' ' + HTMLScriptElement.supports('json')"), "true false");
  EXPECT_EQ(p.eval("document.createElement('script').async"), "true");
  EXPECT_EQ(p.eval("var s = document.createElement('script'); s.async = false; s.async"), "false");
  p.run("var dl = document.createElement('dialog'); var closes = 0; dl.addEventListener('close', () => closes++);");
  EXPECT_EQ(p.eval("dl.close('x'); dl.returnValue + '|' + closes"), "|0");
  // A dialog outside the document shows only modelessly; "close" comes in a task.
  EXPECT_EQ(p.eval("try { dl.showModal() } catch (e) { e.name + '|' + dl.open }"), "InvalidStateError|false");
  EXPECT_EQ(p.eval("dl.show(); dl.close('x'); dl.returnValue + '|' + closes + '|' + dl.open"), "x|0|false");
  // Without a picture the natural size is 0 whatever the attributes say.
  EXPECT_EQ(p.eval("var img = document.createElement('img'); img.setAttribute('width', '40'); "
                   "img.naturalWidth + ' ' + img.width + ' ' + img.complete"),
            "0 40 true");
  // The named constructors can be subclassed: new.target gives the class.
  EXPECT_EQ(p.eval("class Pic extends Image { get kind() { return 'pic'; } } var pic = new Pic(3, 4);"
                   "class Opt extends Option {} class Snd extends Audio {}"
                   "[pic.kind, pic instanceof HTMLImageElement, pic.width, new Opt('t', 'v') instanceof Opt,"
                   " new Snd() instanceof Snd, Object.getPrototypeOf(new Image()) === HTMLImageElement.prototype].join()"),
            "pic,true,3,true,true,true");
}

// Form owners and label targets are found in the element's own tree, so a
// component keeping a form or a label with its control in a shadow tree works.
TEST(DomElements, FormOwnersAndLabelTargetsFollowTheirTree) {
  Page p;
  p.run("var f = document.createElement('form'); f.id = 'f'; var o = document.createElement('object');"
        "f.append(o); document.body.append(f);"
        "var host = document.createElement('div'); document.body.append(host);"
        "var root = host.attachShadow({mode: 'open'});"
        "var input = document.createElement('input'); input.id = 'in';"
        "var label = document.createElement('label'); label.htmlFor = 'in'; root.append(label, input);"
        "var outer = document.createElement('label'); outer.htmlFor = 'in'; document.body.append(outer);");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"o.form === f", "true"},
      {"var p2 = document.createElement('object'); p2.setAttribute('form', 'f'); document.body.append(p2);"
       "(p2.form === f) + ' ' + document.createElement('object').form",
       "true null"},
      {"label.control === input", "true"},
      {"outer.control", "null"},
      {"label.htmlFor = ''; label.control", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

TEST(DomElements, SvgMembers) {
  Page p(kElementsPage);
  p.run("var s = document.getElementById('s'), c = document.getElementById('c');");
  EXPECT_EQ(p.eval("var v = s.viewBox.baseVal; [v.x, v.y, v.width, v.height].join()"), "1,2,30,40");
  EXPECT_EQ(p.eval("(c.ownerSVGElement === s) + ' ' + s.ownerSVGElement"), "true null");
  EXPECT_EQ(p.eval("c.tabIndex + ' ' + (c.setAttribute('tabindex', '0'), c.tabIndex)"), "-1 0");
  EXPECT_EQ(p.eval("c.className.baseVal = 'k'; c.getAttribute('class') + ' ' + c.className.animVal"), "k k");
  // A circle without a radius has no outline to measure or hit.
  EXPECT_EQ(p.eval("c.getTotalLength() + ' ' + c.isPointInFill({x: 0, y: 0}) + ' ' + s.createSVGMatrix().a + ' ' +"
                   "s.suspendRedraw()"),
            "0 false 1 0");
  EXPECT_EQ(p.eval("s.setAttribute('width', '12.5'); s.width.baseVal.value"), "12.5");
  // Values that are no finite number throw and leave the attribute as it was
  // (a height in user units: the initial 100% has no box to resolve against).
  p.run("s.setAttribute('height', '3');");
  const char* lengths[][2] = {
      {"7", "7 7"},         {"'2.5'", "2.5 2.5"}, {"-0", "0 0"},       {"1e21", "1e+21 1e+21"},
      {"NaN", "TypeError 1e+21"}, {"'x'", "TypeError 1e+21"}, {"Infinity", "TypeError 1e+21"},
      {"-Infinity", "TypeError 1e+21"}, {"undefined", "TypeError 1e+21"}, {"null", "0 0"},
  };
  for (auto& c : lengths) {
    EXPECT_EQ(p.eval(std::string("var w = s.height.baseVal; try { w.value = ") + c[0] +
                     "; w.value + ' ' + s.getAttribute('height') }"
                     "catch (x) { x.name + ' ' + s.getAttribute('height') }"),
              c[1])
        << c[0];
  }
}

// Offsets over boxes the host answers and styles the cascade computed.
TEST(DomElements, OffsetGeometry) {
  auto document = base::make_rc<base::Cell<dom::Document>>(
      html::parse_document("<body><div id=p style='position:relative;border-top:5px solid'><span id=c></span></div>"
                           "<div id=f style='position:fixed'></div><i id=none></i></body>"));
  auto host = std::make_shared<js_test::StyledHost>(document);
  auto id = [&](std::string_view e) { return *document->borrow()->get_element_by_id(e); };
  host->rects[id("p")] = {10, 20, 200, 100};
  host->rects[id("c")] = {30, 50, 40, 15.6f};
  host->rects[id("f")] = {0, 0, 50, 50};
  auto engine = js::ScriptEngine::create(document, *net::Url::parse("https://example.test/"), host, std::nullopt, {});
  ASSERT_TRUE(engine);
  auto eval = [&](std::string_view code) {
    auto r = (*engine)->eval(code);
    return r ? *r : "Err: " + r.error();
  };
  eval("var $ = i => document.getElementById(i);");
  EXPECT_EQ(eval("$('c').offsetParent === $('p')"), "true");
  EXPECT_EQ(eval("[$('c').offsetTop, $('c').offsetLeft, $('c').offsetWidth, $('c').offsetHeight].join()"),
            "25,20,40,16");
  EXPECT_EQ(eval("($('p').offsetParent === document.body) + ' ' + $('p').offsetTop"), "true 20");
  EXPECT_EQ(eval("$('f').offsetParent + ' ' + $('none').offsetParent + ' ' + $('none').offsetTop"), "null null 0");
}

TEST(DomElements, DetailsToggleComesAfterTheScript) {
  Page p(kElementsPage);
  p.run(
      "var d = document.createElement('details'), seen = [];"
      "d.addEventListener('toggle', e => seen.push(e.oldState + '>' + e.newState + ':' + e.isTrusted));"
      "d.open = true; d.open = true; seen.push('sync');");
  EXPECT_EQ(p.eval("seen.join()"), "sync");
  p.engine->pump(false);
  EXPECT_EQ(p.eval("seen.join() + ' ' + d.hasAttribute('open')"), "sync,closed>open:true true");
}

TEST(DomElements, CustomElementsConstructThroughHTMLElement) {
  Page p(kElementsPage);
  p.run(
      "class X extends HTMLElement { constructor() { super(); this.made = 1; } }"
      "customElements.define('x-y', X); class Z extends HTMLElement {}");
  EXPECT_EQ(p.eval("var x = new X(); [x instanceof X, x.made, x.localName, x.isConnected].join()"), "true,1,x-y,false");
  EXPECT_EQ(p.eval("document.createElement('x-y') instanceof X"), "true");
  EXPECT_EQ(p.eval("try { new Z() } catch (e) { e.message }"), "Illegal constructor");
}

// createElement of a defined name answers an element of that name whatever
// its constructor does: one that throws, answers another element, or fills
// the new one has its error reported and a plain unknown element of the
// name is made instead; a well-behaved one still gets its own class.
TEST(DomElements, CreateElementOfAFailingConstructorAnswersItsName) {
  Page p(kElementsPage);
  p.run("var errs = []; window.addEventListener('error', function (e) { errs.push(e.error && e.error.name); });"
        "function made(name, body) { customElements.define(name, class extends HTMLElement {"
        "  constructor() { super(); var r = body(this); if (r) return r; } });"
        "  var e = document.createElement(name); var r = [e.localName === name, e instanceof customElements.get(name),"
        "    e instanceof HTMLUnknownElement, e.attributes.length, e.childNodes.length, e.parentNode].join();"
        "  return r + ' ' + errs.splice(0).join(); }");
  js_test::expect_all(p, {
      {"made('x-throws', function () { throw new RangeError('no'); })", "true,false,true,0,0, RangeError"},
      {"made('x-other', function () { return document.createElement('div'); })",
       "true,false,true,0,0, NotSupportedError"},
      {"made('x-attrs', function (e) { e.setAttribute('a', '1'); })", "true,false,true,0,0, NotSupportedError"},
      {"made('x-kids', function (e) { e.append('t'); })", "true,false,true,0,0, NotSupportedError"},
      {"made('x-placed', function (e) { document.body.append(e); })", "true,false,true,0,0, NotSupportedError"},
      {"made('x-plain', function (e) { e.made = 1; })", "true,true,false,0,0, "},
  });
}

TEST(DomElements, BodyHandlersAreTheWindows) {
  Page p(kElementsPage);
  EXPECT_EQ(p.eval("var f = () => 1; document.body.onresize = f; (window.onresize === f) + ' ' + "
                   "(document.body.onresize === f)"),
            "true true");
  // Both prototypes list them in order before any is used, as enumerable
  // accessors each reading and writing the window's handler.
  EXPECT_EQ(p.eval("Object.keys(HTMLFrameSetElement.prototype).filter(k => k.startsWith('on')).slice(0, 4).join()"),
            "onload,onunload,onbeforeunload,onresize");
  EXPECT_EQ(p.eval("const d = Object.getOwnPropertyDescriptor(HTMLFrameSetElement.prototype, 'onmessage');"
                   "const fs = document.createElement('frameset'); const g = () => 2; fs.onmessage = g;"
                   "[typeof d.get, typeof d.set, d.enumerable, d.configurable, window.onmessage === g,"
                   " document.body.onmessage === g].join()"),
            "function,function,true,true,true,true");
}

TEST(DomElements, ClickActivationStopsWhenTheClickIsCancelled) {
  Page p(kElementsPage);
  p.run(
      "var d = document.createElement('details'), s = document.createElement('summary'); d.append(s);"
      "document.body.append(d); s.click(); var first = d.open;"
      "s.addEventListener('click', e => e.preventDefault()); s.click();");
  EXPECT_EQ(p.eval("first + ' ' + d.open"), "true true");
}

// A click inside a link follows the nearest enclosing "a" that has an href;
// one without href, or with download, is not followed.
TEST(DomElements, ClickInsideALinkFollowsTheNearestLinkWithAnHref) {
  Page p(kElementsPage);
  p.run("var ran = []; function el(html) { var d = document.createElement('div'); d.innerHTML = html;"
        " document.body.append(d); return d.querySelector('i'); }");
  struct Case {
    const char* html;
    const char* want;
  };
  const Case cases[] = {
      {"<a href='javascript:ran.push(1)'><b><i>x</i></b></a>", "1"},
      {"<a href='javascript:ran.push(1)'><span><a href='javascript:ran.push(2)'><i>x</i></a></span></a>", "2"},
      {"<a><i>x</i></a>", ""},
      {"<a href='javascript:ran.push(1)' download><i>x</i></a>", ""},
      {"<i>x</i>", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.eval(std::string("ran = []; el(\"") + c.html + "\").click(); ran.join()"), c.want) << c.html;
  }
  // An "a" without href between the element and the link is passed over.
  EXPECT_EQ(p.eval("ran = []; var i = el(\"<a href='javascript:ran.push(1)'><i>x</i></a>\"), a = document.createElement('a');"
                   "i.replaceWith(a); a.append(i); i.click(); ran.join()"),
            "1");
}

TEST(DomElements, ClickTogglesCheckboxesAndRadioButtons) {
  Page p(
      "<!doctype html><body><input type=checkbox id=c checked><form id=f><input type=radio name=g id=r1 checked>"
      "<input type=radio name=g id=r2><button id=b>go</button></form>");
  p.run(
      "var $ = i => document.getElementById(i), log = [];"
      "for (const e of ['click', 'input', 'change']) $('c').addEventListener(e, ev => log.push(ev.type));");
  EXPECT_EQ(p.eval("$('c').click(); $('c').checked + ' ' + log.join()"), "false click,input,change");
  EXPECT_EQ(p.eval("log = []; $('c').addEventListener('click', e => e.preventDefault()); $('c').click();"
                   "$('c').checked + ' ' + log.join()"),
            "false click");
  EXPECT_EQ(p.eval("$('r2').addEventListener('click', e => e.preventDefault()); $('r2').click();"
                   "$('r1').checked + ' ' + $('r2').checked"),
            "true false");
  EXPECT_EQ(p.eval("var sub = 0; $('f').addEventListener('submit', e => { e.preventDefault(); sub++; });"
                   "$('b').click(); sub"),
            "1");
}

// click() on a checkbox reads and sets its state through whatever `checked`
// the page put in the way (on the prototype, on the element, behind a proxy
// prototype) and, once the built-in accessors are back, without them; the
// events and the state come out the same either way.
TEST(DomElements, ClickOnACheckboxGoesThroughAReplacedCheckedAccessor) {
  Page p("<!doctype html><body><input type=checkbox id=c>");
  p.run(R"(
    var c = document.getElementById('c'), log = [], proto = HTMLInputElement.prototype;
    var builtIn = Object.getOwnPropertyDescriptor(proto, 'checked');
    var spy = {
      get() { log.push('get'); return builtIn.get.call(this); },
      set(v) { log.push('set ' + v); builtIn.set.call(this, v); },
      configurable: true,
    };
    for (const e of ['click', 'input', 'change']) c.addEventListener(e, ev => log.push(ev.type + ' ' + c.checked));
    function clickLog() { log = []; c.click(); return log.join() + ' | ' + builtIn.get.call(c); }
  )");
  struct Case {
    const char* setup;
    const char* want;
  };
  const Case cases[] = {
      {"Object.defineProperty(proto, 'checked', spy)",
       "get,set true,get,click true,get,input true,get,change true | true"},
      {"Object.defineProperty(proto, 'checked', builtIn); Object.defineProperty(c, 'checked', spy)",
       "get,set false,get,click false,get,input false,get,change false | false"},
      {"delete c.checked; Object.setPrototypeOf(c, new Proxy(proto, {"
       " get(t, k, r) { if (k === 'checked') log.push('proxy'); return Reflect.get(t, k, r); } }))",
       "proxy,proxy,click true,proxy,input true,proxy,change true | true"},
      {"Object.setPrototypeOf(c, proto)", "click false,input false,change false | false"},
      {"c.addEventListener('click', e => e.preventDefault(), { once: true })", "click true | false"},
  };
  for (const Case& k : cases) {
    p.run(k.setup);
    EXPECT_EQ(p.eval("clickLog()"), k.want) << k.setup;
  }
}

// click() on a button or input submits or resets the form that owns it (an
// ancestor, or the one its "form" attribute names), as found through the
// `form` getter the page sees, and follows a link around it; with none of
// these there is nothing to do beyond the click event itself.
TEST(DomElements, ClickActivatesControlsThroughTheirFormOwnerAndLinks) {
  Page p("<!doctype html><body><form id=far></form>");
  p.run(R"(
    var log = [], proto = HTMLButtonElement.prototype, own = Object.getOwnPropertyDescriptor(proto, 'form');
    for (const t of ['submit', 'reset']) document.addEventListener(t, e => { e.preventDefault(); log.push(t + ' ' + e.target.id); }, true);
    document.addEventListener('click', e => log.push('click'));
    function clickIn(html) {
      var d = document.createElement('div'); d.innerHTML = html; document.body.append(d);
      log = []; d.querySelector('#x').click(); d.remove(); return log.join();
    }
  )");
  struct Case {
    const char* setup;
    const char* html;
    const char* want;
  };
  const Case cases[] = {
      {"", "<button id=x>", "click"},
      {"", "<input id=x type=submit><input type=text>", "click"},
      {"", "<form id=f><p><button id=x>", "click,submit f"},
      {"", "<form id=f><input id=x type=image>", "click,submit f"},
      {"", "<form id=f><button id=x type=reset>", "click,reset f"},
      {"", "<button id=x form=far>", "click,submit far"},
      {"", "<a href=javascript:log.push(7)><span><button id=x type=button>", "click,7"},
      {"Object.defineProperty(proto, 'form', {get() { log.push('form'); return document.getElementById('far'); },"
       " configurable: true})",
       "<button id=x>", "click,form,submit far"},
      {"Object.defineProperty(proto, 'form', own); Object.defineProperty(HTMLElement.prototype, 'form',"
       " {get() { log.push('outer'); return null; }, configurable: true})",
       "<button id=x>", "click"},
      {"Object.defineProperty(HTMLInputElement.prototype, 'form', {get() { log.push('input form'); return null; },"
       " configurable: true})",
       "<input id=x type=reset>", "click,input form"},
  };
  for (const Case& c : cases) {
    p.run(c.setup);
    EXPECT_EQ(p.eval(std::string("clickIn(\"") + c.html + "\")"), c.want) << c.setup << " " << c.html;
  }
}


// A form control's state (a checkbox's checkedness, a text field's value)
// is read when the control is painted and by the form-state
// pseudo-classes (:checked, :valid, :placeholder-shown...): changing it
// counts as a step of the change counter that the document's change log
// describes, with a state entry for the control whose state moved, or
// nothing, so that a geometry read after it restyles only what those
// pseudo-classes reach (nothing on a page without them).
TEST(DomElements, ControlStateChangesRestyleOnlyTheBoxesThatTurn) {
  struct Case {
    const char* what;
    const char* code;
    size_t entries;  // state entries of the control changed
  };
  const Case cases[] = {
      {"checkbox click()", "c.click()", 1},
      {"checked set", "c.checked = false", 1},
      {"radio click()", "r.click()", 1},
      {"value set", "t.value = 'typed'", 1},
      {"checked set as it was", "c.checked = false", 0},
  };
  NativePage p("<!doctype html><body><input type=checkbox id=c><input type=radio id=r><input id=t>");
  p.run("var c = document.getElementById('c'), r = document.getElementById('r'), t = document.getElementById('t');");
  for (const Case& k : cases) {
    p.document->borrow_mut()->changes.clear();
    uint64_t described = p.document->borrow()->changes.described, dirty = p.dirty();
    p.run(k.code);
    EXPECT_GT(p.dirty(), dirty) << k.what;
    EXPECT_EQ(p.document->borrow()->changes.described - described, p.dirty() - dirty) << k.what;
    const auto& entries = p.document->borrow()->changes.entries;
    EXPECT_EQ(entries.size(), k.entries) << k.what;
    for (const auto& e : entries) EXPECT_EQ(e.kind, dom::ChangeLog::Kind::State) << k.what;
  }
  EXPECT_EQ(p.eval("[c.checked, r.checked, t.value].join()"), "false,true,typed");
}

}  // namespace
