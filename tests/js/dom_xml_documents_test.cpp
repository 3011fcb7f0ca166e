// Documents of each kind and the names of their elements: XML documents
// (parsed, or made by createDocument) keep the case of names and give
// elements the namespace they were made or parsed in; createElementNS
// checks its names; template contents belong to an inert document. The
// answers are Chromium's.
#include <gtest/gtest.h>

#include <string>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// Script defining name(): seeded names of one to nine letters of mixed case.
std::string mixed_case_names(int seed) {
  return "var seed = " + std::to_string(seed) + R"(;
    function next(n) { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; }
    function name() {
      var s = 'aBcDeFgHiJkLmNoPqRsTuVwXyZ', n = 1 + next(9), o = '';
      while (o.length < n) o += s[next(s.length)];
      return o;
    }
  )";
}

// createElement of an XML document keeps the case of the name and puts
// the element in no namespace (the XHTML one in an XHTML document); parsed
// elements keep their case and the namespace of their xmlns attributes.
// Seeded names of mixed case are made and parsed.
TEST(DomXmlDocuments, CreateElementKeepsTheCaseAndTheNamespaceOfTheDocument) {
  Page p;
  p.run(R"(
    var P = (s, t) => new DOMParser().parseFromString(s, t);
    var show = e => [e.tagName, e.localName, e.nodeName, String(e.namespaceURI), String(e.prefix),
      e instanceof HTMLElement].join(' ');
  )" + mixed_case_names(11) + R"(
  )");
  js_test::expect_all(p, {
      {"show(P('<Root/>', 'application/xml').createElement('FooBar'))",
       "FooBar FooBar FooBar null null false"},
      {"show(P('<Root/>', 'text/xml').createElement('fooBAR'))",
       "fooBAR fooBAR fooBAR null null false"},
      {"show(P('<svg xmlns=\"http://www.w3.org/2000/svg\"/>', 'image/svg+xml').createElement('Rect'))",
       "Rect Rect Rect null null false"},
      {"show(P('<html xmlns=\"http://www.w3.org/1999/xhtml\"/>', 'application/xhtml+xml').createElement('DiV'))",
       "DiV DiV DiV http://www.w3.org/1999/xhtml null true"},
      {"P('<html xmlns=\"http://www.w3.org/1999/xhtml\"/>',"
       " 'application/xhtml+xml').createElement('div').constructor.name",
       "HTMLDivElement"},
      {"P('<r/>', 'application/xml').createElement('div').constructor.name",
       "Element"},
      {"show(P('<Root><Child/></Root>', 'application/xml').documentElement.firstChild)",
       "Child Child Child null null false"},
      {"show(P('<a:B xmlns:a=\"urn:a\"><C xmlns=\"urn:c\"/></a:B>', 'application/xml').documentElement)",
       "a:B B a:B urn:a a false"},
      {"show(P('<a:B xmlns:a=\"urn:a\"><C xmlns=\"urn:c\"/></a:B>',"
       " 'application/xml').documentElement.firstChild)",
       "C C C urn:c null false"},
      {"var d = P('<r/>', 'application/xml'), bad = []; for (var k = 0; k < 40; k++) { var n = name(), e ="
       " d.createElement(n); if (e.tagName !== n || e.localName !== n || e.namespaceURI !== null) bad.push(n);"
       " } bad.join() || 'ok'",
       "ok"},
      {"var bad = []; for (var k = 0; k < 40; k++) { var n = name(), e = P('<' + n + '><' + n + 'x/></' + n +"
       " '>', 'application/xml').documentElement; if (e.tagName !== n || e.firstChild.localName !== n + 'x')"
       " bad.push(n); } bad.join() || 'ok'",
       "ok"},
      {"try { P('<r/>', 'application/xml').createElement('1a'); 'made' } catch (x) { x.name }",
       "InvalidCharacterError"},
  });
}

// createElementNS never changes the case of a name, splits the qualified
// name into prefix and local name, and refuses names and namespaces as the
// DOM does (the HTML namespace upper-cases tagName in an HTML document);
// copies keep the namespace and prefix. Seeded names of mixed case.
TEST(DomXmlDocuments, CreateElementNSKeepsNamesAndChecksThem) {
  Page p;
  p.run(R"(
    var show = e => [e.tagName, e.localName, String(e.prefix), String(e.namespaceURI), e.constructor.name].join(' ');
    var made = (ns, q) => { try { return show(document.createElementNS(ns, q)); } catch (x) { return x.name; } };
  )" + mixed_case_names(23) + R"(
  )");
  js_test::expect_all(p, {
      {"made(null, 'FooBar')",
       "FooBar FooBar null null Element"},
      {"made('', 'FooBar')",
       "FooBar FooBar null null Element"},
      {"made('urn:x', 'p:QQ')",
       "p:QQ QQ p urn:x Element"},
      {"made('urn:x', 'a:b:c')",
       "a:b b a urn:x Element"},
      {"made('http://www.w3.org/1999/xhtml', 'DiV')",
       "DIV DiV null http://www.w3.org/1999/xhtml HTMLUnknownElement"},
      {"made('http://www.w3.org/1999/xhtml', 'div')",
       "DIV div null http://www.w3.org/1999/xhtml HTMLDivElement"},
      {"made('http://www.w3.org/1999/xhtml', 'x:DiV')",
       "X:DIV DiV x http://www.w3.org/1999/xhtml HTMLUnknownElement"},
      {"made('http://www.w3.org/1999/xhtml', 'x:div')",
       "X:DIV div x http://www.w3.org/1999/xhtml HTMLDivElement"},
      {"made('http://www.w3.org/2000/svg', 'rect')",
       "rect rect null http://www.w3.org/2000/svg SVGRectElement"},
      {"made('http://www.w3.org/1998/Math/MathML', 'mi')",
       "mi mi null http://www.w3.org/1998/Math/MathML MathMLElement"},
      {"made(null, 'a:b')",
       "NamespaceError"},
      {"made('', 'a:b')",
       "NamespaceError"},
      {"made('urn:x', 'xml:b')",
       "NamespaceError"},
      {"made('urn:x', 'xmlns')",
       "NamespaceError"},
      {"made('http://www.w3.org/2000/xmlns/', 'a')",
       "NamespaceError"},
      {"made('http://www.w3.org/2000/xmlns/', 'xmlns')",
       "xmlns xmlns null http://www.w3.org/2000/xmlns/ Element"},
      {"made('http://www.w3.org/2000/xmlns/', 'xmlns:q')",
       "xmlns:q q xmlns http://www.w3.org/2000/xmlns/ Element"},
      {"made('http://www.w3.org/XML/1998/namespace', 'xml:b')",
       "xml:b b xml http://www.w3.org/XML/1998/namespace Element"},
      {"made(null, '1a')",
       "InvalidCharacterError"},
      {"made('urn:x', ':a')",
       "InvalidCharacterError"},
      {"made('urn:x', 'a:')",
       "InvalidCharacterError"},
      {"made('urn:x', 'a::b')",
       "InvalidCharacterError"},
      {"made('urn:x', '1:a')",
       "1:a a 1 urn:x Element"},
      {"made('urn:x', 'a:1')",
       "InvalidCharacterError"},
      {"made(null, '')",
       "InvalidCharacterError"},
      {"made(null, 'a b')",
       "InvalidCharacterError"},
      {"made(null, 'a>b')",
       "InvalidCharacterError"},
      {"made(null, 'a<b')",
       "a<b a<b null null Element"},
      {"made(null, '-a')",
       "InvalidCharacterError"},
      {"made(null, '\\u00b7a')",
       "\u00b7a \u00b7a null null Element"},
      {"made(null, 'a=b')",
       "a=b a=b null null Element"},
      {"made(null, 'a\\tb')",
       "InvalidCharacterError"},
      {"made(null, 'a/b')",
       "InvalidCharacterError"},
      {"made(null, '_:a')",
       "NamespaceError"},
      {"made('urn:x', 'p q:a')",
       "InvalidCharacterError"},
      {"var e = document.createElementNS('urn:x', 'p:Q'), d = document.createElementNS('urn:x',"
       " 'R');d.appendChild(document.createElementNS('urn:y', 'k:S')); [show(e.cloneNode()),"
       " show(d.cloneNode(true).firstChild), show(document.importNode(e))].join(', ')",
       "p:Q Q p urn:x Element, k:S S k urn:y Element, p:Q Q p urn:x Element"},
      {"var bad = []; for (var k = 0; k < 40; k++) { var n = name(), e = document.createElementNS(k % 2 ? null"
       " : 'urn:t', n), h = document.createElementNS('http://www.w3.org/1999/xhtml', n); if (e.tagName !== n ||"
       " e.localName !== n || h.localName !== n || h.tagName !== n.toUpperCase()) bad.push(n); } bad.join() ||"
       " 'ok'",
       "ok"},
      {"[document.createElement('a=b').localName, document.createElement('A\"B').localName, (() => { try {"
       " document.createElement('a\\fb') } catch (x) { return x.name } })()].join(' ')",
       "a=b a\"b InvalidCharacterError"},
  });
}

// createDocument makes an XML document whose content type follows the
// namespace, holding the doctype and the element asked for.
TEST(DomXmlDocuments, CreateDocumentMakesXmlDocuments) {
  Page p;
  p.run(R"(
    var show = d => [d.constructor.name, d.contentType, d.childNodes.length, d.documentElement && d.documentElement.tagName,
      d.documentElement && String(d.documentElement.namespaceURI), d.documentElement && d.documentElement.constructor.name].join(' ');
    var I = document.implementation;
  )");
  js_test::expect_all(p, {
      {"show(I.createDocument(null, 'Root', null))",
       "XMLDocument application/xml 1 Root null Element"},
      {"show(I.createDocument('http://www.w3.org/2000/svg', 'svg', null))",
       "XMLDocument image/svg+xml 1 svg http://www.w3.org/2000/svg SVGSVGElement"},
      {"show(I.createDocument('http://www.w3.org/1999/xhtml', 'html', null))",
       "XMLDocument application/xhtml+xml 1 html http://www.w3.org/1999/xhtml HTMLHtmlElement"},
      {"show(I.createDocument(null, '', null))",
       "XMLDocument application/xml 0   "},
      {"show(I.createDocument(null, null))",
       "XMLDocument application/xml 0   "},
      {"show(I.createDocument('urn:x', 'p:Root'))",
       "XMLDocument application/xml 1 p:Root urn:x Element"},
      {"try { I.createDocument(null, 'p:Root') } catch (x) { x.name }",
       "NamespaceError"},
      {"try { I.createDocument(null, 'Root', {}) } catch (x) { x.name }",
       "TypeError"},
      {"var dt = I.createDocumentType('foo', '', ''), d = I.createDocument('urn:x', 'p:Root', dt);"
       " [d.firstChild.nodeName, d.doctype === dt, dt.ownerDocument === d, d.documentElement.prefix].join(' ')",
       "foo true true p"},
      {"var d = I.createDocument(null, 'Root', null), e = d.createElement('FooBar'); [e.tagName,"
       " String(e.namespaceURI), e.constructor.name, e.ownerDocument === d, String(d.body),"
       " String(d.head)].join(' ')",
       "FooBar null Element true null null"},
      {"var d = I.createDocument('http://www.w3.org/1999/xhtml', 'html', null), e = d.createElement('DiV');"
       " [e.tagName, e.namespaceURI, e.constructor.name, d.createElement('p').constructor.name,"
       " d.createElement('p').tagName].join(' ')",
       "DiV http://www.w3.org/1999/xhtml HTMLUnknownElement HTMLParagraphElement p"},
  });
}

// A copy of a document, shallow or deep, is a document of the same kind:
// the class and content type of the original, so that a copy of an XML
// document makes elements that keep their case and is written as XML.
TEST(DomXmlDocuments, CopiesOfDocumentsKeepTheirKind) {
  Page p;
  p.run(R"(
    var P = (s, t) => new DOMParser().parseFromString(s, t);
    var I = document.implementation;
    var kind = d => [d.constructor.name, d.contentType, d.createElement('Qx').tagName].join(' ');
  )");
  struct Source {
    const char* make;
    const char* kind;
  };
  const Source sources[] = {
      {"P('<r><Ab k=\"1\"/></r>', 'application/xml')", "XMLDocument application/xml Qx"},
      {"P('<r/>', 'text/xml')", "XMLDocument text/xml Qx"},
      {"P('<svg xmlns=\"http://www.w3.org/2000/svg\"/>', 'image/svg+xml')", "XMLDocument image/svg+xml Qx"},
      {"I.createDocument('http://www.w3.org/1999/xhtml', 'html', null)", "XMLDocument application/xhtml+xml Qx"},
      {"I.createDocument(null, 'Root', null)", "XMLDocument application/xml Qx"},
      {"P('<p>x', 'text/html')", "HTMLDocument text/html QX"},
      {"I.createHTMLDocument('t')", "HTMLDocument text/html QX"},
      {"document", "HTMLDocument text/html QX"},
  };
  for (const Source& s : sources) {
    for (const char* deep : {"true", "false"}) {
      EXPECT_EQ(p.eval(std::string("kind(") + s.make + ".cloneNode(" + deep + "))"), s.kind)
          << s.make << " deep " << deep;
    }
  }
  // The deep copy of a parsed XML document holds its tree and writes new
  // elements without the XHTML namespace.
  EXPECT_EQ(p.eval("var c = P('<r><Ab k=\"1\"/></r>', 'application/xml').cloneNode(true);"
                   " c.documentElement.append(c.createElement('Qx')); new XMLSerializer().serializeToString(c)"),
            "<r><Ab k=\"1\"/><Qx/></r>");
  EXPECT_EQ(p.eval("var h = P('<p>x', 'text/html').cloneNode(true); h.body.innerHTML + ' ' + h.title"), "<p>x</p> ");
}

// getElementsByTagName and the type selectors match names as written in
// an XML document and without regard to case in an HTML one (HTML names
// are lower-cased, names made in a namespace keep their case).
TEST(DomXmlDocuments, TagNamesMatchAsTheDocumentKindSays) {
  Page p;
  p.run(R"(
    var I = document.implementation;
  )");
  js_test::expect_all(p, {
      {"var d = I.createDocument(null, 'Root', null), r = d.documentElement;"
       " r.appendChild(d.createElement('Item')); r.appendChild(d.createElement('item'));"
       " [d.getElementsByTagName('Item').length, d.getElementsByTagName('item').length,"
       " d.getElementsByTagName('ITEM').length, d.querySelectorAll('Item').length,"
       " d.querySelectorAll('item').length, r.querySelectorAll('ITEM').length].join()",
       "1,1,0,1,1,0"},
      {"var d = new DOMParser().parseFromString('<r><Item/><item/><x><Item/></x></r>', 'text/xml');"
       " [d.getElementsByTagName('Item').length, d.querySelectorAll('Item').length, d.querySelectorAll('r"
       " Item').length, d.querySelectorAll('x > Item').length, d.querySelectorAll('item').length,"
       " d.documentElement.getElementsByTagName('*').length].join()",
       "2,2,2,1,1,4"},
      {"var d = I.createDocument(null, 'Root', null), r = d.documentElement, c ="
       " r.appendChild(d.createElement('Item')); [c.matches('Item'), c.matches('item'), c.closest('Root') ==="
       " r, r.querySelector('ITEM'), d.querySelector('Root') === r].join()",
       "true,false,true,,true"},
      {"var e = document.body.appendChild(document.createElementNS(null, 'FooBar')); var r ="
       " [document.getElementsByTagName('FooBar').length, document.getElementsByTagName('foobar').length,"
       " document.querySelectorAll('FooBar').length, document.body.querySelectorAll('body FooBar').length];"
       " e.remove(); r.join()",
       "1,0,1,1"},
      {"document.body.appendChild(document.createElement('div')).id = 'dd'; var r ="
       " [document.getElementsByTagName('DIV').length, document.getElementsByTagName('Div').length,"
       " document.querySelectorAll('DIV').length, document.querySelectorAll('body DIV').length,"
       " document.getElementById('dd').matches('DiV')]; document.getElementById('dd').remove(); r.join()",
       "1,1,1,1,true"},
      {"var e = document.body.appendChild(document.createElementNS(null, 'foobar'));"
       " var r = [document.getElementsByTagName('FooBar').length, document.getElementsByTagName('foobar').length,"
       " document.querySelectorAll('FOOBAR').length, document.querySelectorAll('foobar').length]; e.remove(); r.join()",
       "0,1,1,1"},
  });
}

// A template's contents belong to an inert HTML document, one for all the
// templates of a document (and its own templates); nodes moved in or out
// change document with them.
// A parsed document keeps what its XML declaration said, as Chromium
// does: the version is "1.0" for every XML document, the encoding and the
// standalone flag as declared, and XMLSerializer writes the declaration
// back (with no line end after it); an HTML document has none of it.
TEST(DomXmlDocuments, TheXmlDeclarationIsKeptAndWrittenBack) {
  Page p;
  p.run("function decl(src) { const d = new DOMParser().parseFromString(src, 'application/xml');"
        "  return [d.xmlVersion, d.xmlEncoding, d.xmlStandalone, new XMLSerializer().serializeToString(d)].join('|'); }");
  js_test::expect_all(p, {
      {"decl('<r/>')", "1.0||false|<r/>"},
      {"decl('<?xml version=\"1.0\"?>\\n<r/>')", "1.0||false|<?xml version=\"1.0\"?><r/>"},
      {"decl(\"<?xml version='1.1' encoding='iso-8859-1' standalone='yes'?><!--c--><r/>\")",
       "1.0|iso-8859-1|true|<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?><!--c--><r/>"},
      {"decl('<?xml version=\"1.0\" standalone=\"no\"?><r/>')",
       "1.0||false|<?xml version=\"1.0\" standalone=\"no\"?><r/>"},
      {"[document.xmlVersion, document.xmlEncoding, document.xmlStandalone].join('|')", "||false"},
      {"document.implementation.createDocument(null, 'r', null).xmlVersion", "1.0"},
  });
}

TEST(DomXmlDocuments, TemplateContentsBelongToAnInertDocument) {
  Page p;
  p.run(R"(
    var t = document.createElement('template');
    t.innerHTML = '<b>x</b>';
    var c = t.content, od = c.ownerDocument;
  )");
  js_test::expect_all(p, {
      {"[od === document, c.firstChild.ownerDocument === od, od.constructor.name, od.contentType,"
       " String(od.defaultView), String(od.documentElement), od.childNodes.length, od.URL].join(' ')",
       "false true HTMLDocument text/html null null 0 about:blank"},
      {"od === document.createElement('template').content.ownerDocument",
       "true"},
      {"od.createElement('template').content.ownerDocument === od",
       "true"},
      {"var s = document.createElement('span'); c.appendChild(s); [s.ownerDocument === od,"
       " document.importNode(c, true).ownerDocument === document, document.importNode(c,"
       " true).firstChild.ownerDocument === document].join()",
       "true,true,true"},
      {"var h = document.implementation.createHTMLDocument('x'), ho ="
       " h.createElement('template').content.ownerDocument; [ho === od, ho === h,"
       " ho.createElement('template').content.ownerDocument === ho].join()",
       "false,false,true"},
      {"var t2 = t.cloneNode(true); [t2.content.ownerDocument === od, t2.content.firstChild.nodeName,"
       " t2.content.firstChild.ownerDocument === od].join()",
       "true,B,true"},
      {"var m = c.firstChild; document.body.appendChild(m); var r = m.ownerDocument === document; m.remove(); r",
       "true"},
  });
}

}  // namespace
