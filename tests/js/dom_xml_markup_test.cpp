// The XML serialisation: XMLSerializer, and the markup of the elements of
// XML documents (innerHTML and outerHTML read as XML, and set by parsing
// XML). Namespaces are declared where the reader needs them, HTML nodes are
// written as XHTML. The answers are Chromium's.
#include <gtest/gtest.h>

#include <string>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// Scripts run these var declarations first and then use P, S, X, SV and XL as globals, so a test
// has to run this string before a row or function that names them. P reads as application/xml when
// its second argument is left out; a row that needs HTML or another XML type passes it. Rows
// splice X and SV into their markup by string concatenation, which keeps the long namespace names
// out of most inputs.
constexpr const char* kHelpers = R"(
  var P = (s, t) => new DOMParser().parseFromString(s, t || 'application/xml');
  var S = n => new XMLSerializer().serializeToString(n);
  var X = 'http://www.w3.org/1999/xhtml', SV = 'http://www.w3.org/2000/svg';
  var XL = 'http://www.w3.org/1999/xlink';
)";

// makeTree(seed): an XML document whose root holds seeded elements in no
// namespace, two made-up ones, XHTML and SVG, with and without prefixes
// (p is declared on the root for urn:a), attributes holding the characters
// markup escapes, xlink and xml attributes, text and comments.
constexpr const char* kTrees = R"(
// Seeded trees of elements in mixed namespaces and prefixes.
function makeTree(seed) {
  function next(n) { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; }
  var NS = [null, 'urn:a', 'urn:b', 'http://www.w3.org/1999/xhtml', 'http://www.w3.org/2000/svg'];
  var PRE = [null, 'p', 'q', 'a'];
  // (An element named svg is an SVG one to the tree whatever its namespace.)
  var NAMES = ['x', 'Item', 'br', 'rect', 'div', 'img'];
  // SVG elements are made unprefixed, with names in the case SVG writes them.
  var SVG_NAMES = ['svg', 'rect', 'g', 'clipPath'];
  var CH = ['a', 'B', '&', '<', '>', '"', "'", '\t', '\n', '\r', ' ', '\u00a0', '\u00e9', ']]>'];
  function text() { var s = '', n = next(6); while (n--) s += CH[next(CH.length)]; return s; }
  var doc = new DOMParser().parseFromString('<root xmlns:p="urn:a"/>', 'application/xml');
  function element(depth) {
    var ns = NS[next(NS.length)], svg = ns === NS[4];
    var pre = ns === null || svg ? null : PRE[next(PRE.length)];
    var name = svg ? SVG_NAMES[next(SVG_NAMES.length)] : NAMES[next(NAMES.length)];
    var e = doc.createElementNS(ns, pre ? pre + ':' + name : name);
    var na = next(3);
    for (var i = 0; i < na; i++) e.setAttribute('k' + i, text());
    if (next(4) === 0) e.setAttributeNS('http://www.w3.org/1999/xlink', 'xlink:href', text());
    if (next(5) === 0) e.setAttributeNS('http://www.w3.org/XML/1998/namespace', 'xml:lang', 'en');
    // An attribute in a made-up namespace, with or without a prefix.
    if (next(4) === 0) {
      var an = NS[1 + next(2)], ap = PRE[next(PRE.length)];
      e.setAttributeNS(an, (ap ? ap + ':' : '') + 'n' + next(3), text());
    }
    var kids = depth > 3 ? 0 : next(4);
    for (var k = 0; k < kids; k++) {
      var r = next(5);
      if (r === 0) e.appendChild(doc.createTextNode(text()));
      else if (r === 1) e.appendChild(doc.createComment('c' + next(9)));
      else e.appendChild(element(depth + 1));
    }
    return e;
  }
  var top = doc.documentElement, n = 1 + next(3);
  for (var i = 0; i < n; i++) top.appendChild(element(0));
  return doc;
}
)";

// makeHtml(seed): a div whose innerHTML is seeded markup of HTML, SVG and
// MathML elements (void ones, script, style, template, tables) with
// attributes and text holding the characters markup escapes.
constexpr const char* kHtml = R"(
// Seeded HTML markup of HTML, SVG and MathML elements, parsed by innerHTML.
function makeHtml(seed) {
  function next(n) { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; }
  var HTML = ['div', 'span', 'br', 'img', 'p', 'input', 'hr', 'b', 'table', 'script', 'style', 'template'];
  var SVG = ['g', 'rect', 'clipPath', 'linearGradient', 'foreignObject', 'text'];
  var ATTRS = ['id', 'class', 'title', 'viewBox', 'xlink:href', 'xml:lang', 'data-x'];
  var CH = ['a', '&amp;', '&lt;', '&gt;', '&quot;', "'", '\t', '\n', ' ', '&nbsp;', '\u00e9', ']]>'];
  function text() { var s = '', n = next(5); while (n--) s += CH[next(CH.length)]; return s; }
  function attrs() {
    var s = '', n = next(3);
    for (var i = 0; i < n; i++) s += ' ' + ATTRS[next(ATTRS.length)] + '="' + text().replace(/"/g, '') + '"';
    return s;
  }
  function el(depth, space) {
    if (space === 'svg') {
      var name = SVG[next(SVG.length)], kids = depth > 3 ? '' : content(depth + 1, name === 'foreignObject' ? 'html' : 'svg');
      return '<' + name + attrs() + '>' + kids + '</' + name + '>';
    }
    var r = next(10);
    if (r === 0) return '<svg' + attrs() + '>' + content(depth + 1, 'svg') + '</svg>';
    if (r === 1) return '<math><mi' + attrs() + '>' + text() + '</mi></math>';
    var name = HTML[next(HTML.length)];
    if (name === 'br' || name === 'img' || name === 'input' || name === 'hr') return '<' + name + attrs() + '>';
    if (name === 'script' || name === 'style') return '<' + name + '>' + text() + '</' + name + '>';
    if (name === 'table') return '<table><tr><td>' + text() + '</td></tr></table>';
    return '<' + name + attrs() + '>' + (depth > 3 ? '' : content(depth + 1, 'html')) + '</' + name + '>';
  }
  function content(depth, space) {
    var s = '', n = next(4);
    for (var i = 0; i < n; i++) {
      var r = next(4);
      s += r === 0 ? text() : r === 1 ? '<!--' + next(9) + '-->' : el(depth, space);
    }
    return s;
  }
  var d = document.createElement('div');
  d.innerHTML = content(0, 'html');
  return d;
}
)";

// sameTree(a, b): '' when the trees hold the same nodes (element names and
// namespaces, attributes other than xmlns declarations by namespace and
// local name, character data with line ends as an XML reader gives them,
// template contents), else the first difference.
constexpr const char* kSameTree = R"(
  function attrsOf(e) {
    return Array.from(e.attributes).filter(a => !/^xmlns(:|$)/.test(a.name))
      .map(a => a.namespaceURI + ' ' + a.localName + '=' + JSON.stringify(a.value.replace(/\r\n?/g, '\n')))
      .sort().join(' ');
  }
  // An HTML template's markup is that of its content.
  function kidsOf(n) { return (n instanceof HTMLTemplateElement ? n.content : n).childNodes; }
  function sameTree(a, b) {
    if (a.nodeType !== b.nodeType) return 'kind ' + a.nodeName + ' / ' + b.nodeName;
    if (a.nodeType === 1) {
      if (a.namespaceURI !== b.namespaceURI || a.localName !== b.localName) {
        return 'name ' + a.namespaceURI + ' ' + a.localName + ' / ' + b.namespaceURI + ' ' + b.localName;
      }
      if (attrsOf(a) !== attrsOf(b)) return 'attributes of ' + a.localName + ': ' + attrsOf(a) + ' / ' + attrsOf(b);
    } else if (a.nodeType !== 9 && a.data.replace(/\r\n?/g, '\n') !== b.data) {
      return 'data ' + JSON.stringify(a.data) + ' / ' + JSON.stringify(b.data);
    }
    var ak = kidsOf(a), bk = kidsOf(b);
    if (ak.length !== bk.length) return 'children of ' + a.nodeName + ': ' + ak.length + ' / ' + bk.length;
    for (var i = 0; i < ak.length; i++) {
      var d = sameTree(ak[i], bk[i]);
      if (d) return d;
    }
    return '';
  }
)";

// Parsed documents are written back as they were read: empty elements
// closed as <a/>, the declarations where they were, values escaped so that
// a reader gets them back.
TEST(DomXmlMarkup, ParsedDocumentsAreWrittenAsRead) {
  // One page serves all the rows of the test. The documents that S writes here come from DOMParser
  // and are built anew by each row, so no row sees a tree that an earlier one changed, and rows
  // can be added or moved freely.
  Page p;
  // This has to come before the table: S, P and X stay defined in the page's global scope, and a
  // row evaluated without them would throw a ReferenceError instead of giving markup to compare.
  p.run(kHelpers);
  // Tab, line feed and carriage return in an attribute value must go out as &#9;, &#10; and &#13;,
  // because an XML reader turns the raw characters into spaces. Quotes are escaped in attribute
  // values but not in text, where they end nothing. Rows that pass an inner element start the
  // output there: a p:b whose prefix was declared on its parent has to carry xmlns:p="urn:a"
  // itself, although the same element written from the document root would not.
  js_test::expect_all(p, {
      {"S(P('<a/>'))", "<a/>"},
      {"S(P('<a><b>t</b><c x=\"1\"/></a>'))", "<a><b>t</b><c x=\"1\"/></a>"},
      {"S(P('<a><!--c--></a>'))", "<a><!--c--></a>"},
      {"S(P('<p:a xmlns:p=\"urn:p\"><p:b/><c/></p:a>'))", "<p:a xmlns:p=\"urn:p\"><p:b/><c/></p:a>"},
      {"S(P('<a xmlns=\"urn:a\"><b xmlns=\"\"/></a>'))", "<a xmlns=\"urn:a\"><b xmlns=\"\"/></a>"},
      {"S(P('<a xmlns=\"urn:a\" xmlns:q=\"urn:q\" q:x=\"1\"><q:b/></a>'))",
       "<a xmlns=\"urn:a\" xmlns:q=\"urn:q\" q:x=\"1\"><q:b/></a>"},
      {"S(P('<a x=\"&quot;&lt;&gt;&amp;&#9;&#10;&#13;\"/>'))", "<a x=\"&quot;&lt;&gt;&amp;&#9;&#10;&#13;\"/>"},
      {"S(P('<a>&amp;&lt;&gt;\"\\'</a>'))", "<a>&amp;&lt;&gt;\"'</a>"},
      {"S(P('<a xml:lang=\"en\"/>'))", "<a xml:lang=\"en\"/>"},
      {"S(P('<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
       "<use xlink:href=\"#a\"/></svg>'))",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
       "<use xlink:href=\"#a\"/></svg>"},
      {"S(P('<a xmlns=\"urn:a\"><b xmlns=\"urn:b\"/></a>').documentElement.firstChild)", "<b xmlns=\"urn:b\"/>"},
      {"S(P('<a xmlns:p=\"urn:a\"><p:b/></a>').documentElement.firstChild)", "<p:b xmlns:p=\"urn:a\"/>"},
      {"S(P('<a xmlns:p=\"urn:a\"><p:b xmlns:p=\"urn:b\"/></a>'))",
       "<a xmlns:p=\"urn:a\"><p:b xmlns:p=\"urn:b\"/></a>"},
      {"S(P('<html xmlns=\"' + X + '\"><body><br/><p></p></body></html>', 'application/xhtml+xml').body)",
       "<body xmlns=\"http://www.w3.org/1999/xhtml\"><br /><p></p></body>"},
  });
}

// Elements and attributes made in a namespace get the declaration they
// need: their own prefix when it is free, a new nsN one when it is taken,
// xmlns="" to leave a default namespace.
TEST(DomXmlMarkup, NamespacesOfMadeNodesAreDeclared) {
  // Rows take nodes from parsed XML documents and from the page's own HTML document alike, since
  // XMLSerializer writes XML whichever document owns the node. Markup read through outerHTML does
  // depend on the owner: the p:e element made by the HTML document comes out there with an end tag
  // and no declaration, while S gives it xmlns:p and closes it in one tag.
  Page p;
  // The rows share the global scope in which these helpers live, and they declare d, b and e again
  // and again. That works because var may be repeated; a let or const of the same name at the top
  // level of a later row would be refused as a redeclaration.
  p.run(kHelpers);
  // A default namespace never applies to attributes, so one in a namespace needs a prefix even
  // beside a matching xmlns. With element p:b in urn:b and attribute p:x in urn:c, p is already
  // bound on that element, so the attribute becomes ns1:x; two unprefixed ones in urn:c and urn:d
  // get ns1 and ns2. An unprefixed x in urn:a borrows p when the root binds p to urn:a, but under
  // a p bound again to urn:b it gets xmlns="urn:a". In joined results null prints as nothing,
  // hence the empty fields and leading comma.
  js_test::expect_all(p, {
      {"var d = P('<r/>'); d.documentElement.appendChild(d.createElementNS('urn:x', 'p:e')); S(d)",
       "<r><p:e xmlns:p=\"urn:x\"/></r>"},
      {"var d = P('<r/>'); d.documentElement.appendChild(d.createElementNS('urn:x', 'e')); S(d)",
       "<r><e xmlns=\"urn:x\"/></r>"},
      {"var d = P('<r xmlns=\"urn:r\"/>'); d.documentElement.appendChild(d.createElementNS(null, 'e')); S(d)",
       "<r xmlns=\"urn:r\"><e xmlns=\"\"/></r>"},
      {"var d = P('<r xmlns:p=\"urn:r\"/>'); d.documentElement.appendChild(d.createElementNS('urn:x', 'p:e')); S(d)",
       "<r xmlns:p=\"urn:r\"><p:e xmlns:p=\"urn:x\"/></r>"},
      {"var d = P('<r/>'); var e = d.createElement('E'); d.documentElement.appendChild(e);"
       " e.setAttribute('A', 'v'); S(d)",
       "<r><E A=\"v\"/></r>"},
      {"var d = P('<r/>'); d.documentElement.setAttributeNS(XL, 'xlink:href', 'v'); S(d)",
       "<r xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"v\"/>"},
      {"var d = P('<r/>'); d.documentElement.appendChild(d.createTextNode('a<b>&c')); S(d)", "<r>a&lt;b&gt;&amp;c</r>"},
      {"var d = P('<r/>'); d.documentElement.appendChild(d.createComment('a--b')); S(d)", "<r><!--a--b--></r>"},
      {"var d = P('<r/>'); d.documentElement.appendChild(d.createCDATASection('x<y')); S(d)",
       "<r><![CDATA[x<y]]></r>"},
      {"var d = P('<a/>'); var b = d.createElementNS('urn:b', 'b'); b.appendChild(d.createElementNS('urn:b', 'c'));"
       " b.appendChild(d.createElementNS(null, 'd')); d.documentElement.appendChild(b); S(d)",
       "<a><b xmlns=\"urn:b\"><c/><d xmlns=\"\"/></b></a>"},
      // A prefix declared again below binds to the new namespace there: an
      // element of the old one declares a prefix of its own.
      {"var d = P('<r xmlns:p=\"urn:a\"><p:b xmlns:p=\"urn:b\"/></r>'); var b = d.documentElement.firstChild;"
       " b.appendChild(d.createElementNS('urn:a', 'a:x')); b.appendChild(d.createElementNS('urn:a', 'y')); S(d)",
       "<r xmlns:p=\"urn:a\"><p:b xmlns:p=\"urn:b\"><a:x xmlns:a=\"urn:a\"/><y xmlns=\"urn:a\"/></p:b></r>"},
      {"var d = P('<r xmlns:p=\"urn:a\"/>'); d.documentElement.appendChild(d.createElementNS('urn:a', 'x')); S(d)",
       "<r xmlns:p=\"urn:a\"><p:x/></r>"},
      // An attribute setAttributeNS puts in a namespace keeps it: its own
      // prefix is declared when free, else nsN, numbered per serialisation.
      {"var d = P('<r/>'); d.documentElement.setAttributeNS('urn:x', 'p:a', 'v'); S(d)",
       "<r xmlns:p=\"urn:x\" p:a=\"v\"/>"},
      {"var d = P('<r/>'); d.documentElement.setAttributeNS('urn:x', 'a', 'v'); S(d)",
       "<r xmlns:ns1=\"urn:x\" ns1:a=\"v\"/>"},
      {"var e = document.createElementNS(SV, 'svg'); e.setAttributeNS(XL, 'href', '#'); S(e)",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:ns1=\"http://www.w3.org/1999/xlink\" ns1:href=\"#\"/>"},
      {"var d = P('<a/>'); var b = d.createElementNS('urn:b', 'p:b'); b.setAttributeNS('urn:c', 'p:x', '1');"
       " d.documentElement.appendChild(b); S(d)",
       "<a><p:b xmlns:p=\"urn:b\" xmlns:ns1=\"urn:c\" ns1:x=\"1\"/></a>"},
      {"var d = P('<a/>'); var b = d.createElementNS('urn:b', 'b'); b.setAttributeNS('urn:c', 'x', '1');"
       " b.setAttributeNS('urn:d', 'y', '2'); d.documentElement.appendChild(b); S(d)",
       "<a><b xmlns=\"urn:b\" xmlns:ns1=\"urn:c\" ns1:x=\"1\" xmlns:ns2=\"urn:d\" ns2:y=\"2\"/></a>"},
      {"var e = document.createElement('div'); e.setAttributeNS('urn:x', 'p:a', 'v'); var a = e.attributes[0];"
       " [a.namespaceURI, a.prefix, a.localName, e.getAttributeNS('urn:x', 'a'), e.getAttributeNS(null, 'a'),"
       " e.hasAttributeNS('urn:y', 'a'), e.cloneNode().attributes[0].namespaceURI, S(e)].join()",
       "urn:x,p,a,v,,false,urn:x,<div xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:p=\"urn:x\" p:a=\"v\"></div>"},
      {"var e = document.createElement('div'); e.setAttributeNS('urn:x', 'p:a', 'v'); e.removeAttributeNS('urn:x', 'a');"
       " e.setAttribute('p:a', 'w'); [e.attributes[0].namespaceURI, S(e)].join()",
       ",<div xmlns=\"http://www.w3.org/1999/xhtml\" p:a=\"w\"></div>"},
      {"var e = document.createElement('div'); e.innerHTML = '<i></i>'; e.firstChild.setAttributeNS('urn:x', 'q', 'v');"
       " var c = e.cloneNode(true); [c.firstChild.getAttributeNodeNS('urn:x', 'q').namespaceURI, S(c)].join()",
       "urn:x,<div xmlns=\"http://www.w3.org/1999/xhtml\"><i xmlns:ns1=\"urn:x\" ns1:q=\"v\"></i></div>"},
      {"S(document.implementation.createDocument(null, 'r', null))", "<r/>"},
      {"S(document.implementation.createDocument('urn:x', 'p:r', null))", "<p:r xmlns:p=\"urn:x\"/>"},
      {"S(document.implementation.createDocument(X, 'html', null))",
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"></html>"},
      {"var e = document.createElementNS('urn:x', 'p:e'); e.setAttribute('a', '1'); S(e)",
       "<p:e xmlns:p=\"urn:x\" a=\"1\"/>"},
      {"var e = document.createElementNS(SV, 'svg'); e.appendChild(document.createElementNS(SV, 'rect')); S(e)",
       "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>"},
      {"var e = document.createElementNS(SV, 'svg'); e.setAttributeNS(XL, 'xlink:href', '#'); S(e)",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"#\"/>"},
      {"var e = document.createElementNS(SV, 'svg');"
       " e.setAttributeNS('http://www.w3.org/XML/1998/namespace', 'xml:space', 'p'); S(e)",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"p\"/>"},
      {"var e = document.createElementNS(SV, 'svg');"
       " e.setAttributeNS('http://www.w3.org/2000/xmlns/', 'xmlns:q', 'urn:q');"
       " e.appendChild(document.createElementNS('urn:q', 'q:a')); S(e)",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:q=\"urn:q\"><q:a/></svg>"},
      // The HTML serialisation of the same elements stays as it was.
      {"var e = document.createElementNS('urn:x', 'p:e'); e.outerHTML", "<p:e></p:e>"},
      {"var e = document.createElementNS(SV, 'svg'); e.appendChild(document.createElementNS(SV, 'rect'));"
       " e.outerHTML",
       "<svg><rect></rect></svg>"},
  });
}

// Nodes of HTML documents are written as XHTML: the XHTML namespace
// declared, void elements as <br />, others closed, SVG and MathML in
// their namespaces, script text escaped, template contents, no &nbsp;.
TEST(DomXmlMarkup, HtmlNodesAreWrittenAsXhtml) {
  // How an empty element closes depends on its namespace and name together: br and input in XHTML
  // take the short form with a space, an empty XHTML div keeps a separate end tag, and an empty
  // SVG circle takes the short form without a space. An HTML reader ignores the slash on a div and
  // would leave it open, so the three forms can't be merged into one.
  Page p;
  // Besides S, this table needs X and SV-like names only through the helpers: the row that sets
  // xmlns on the html element passes X, so that the attribute's value equals the element's real
  // namespace and the declaration appears a single time.
  p.run(kHelpers);
  // XML predefines no nbsp entity, so a no-break space is written as the character itself, the
  // UTF-8 bytes C2 A0. Script and style text is escaped because an XML reader gives those elements
  // no raw text mode: a less-than sign in a script would start a tag. The HTML parser puts
  // xlink:href on an SVG use element into the xlink namespace, so the declaration appears on that
  // use element and not on the svg root. An attribute node gives its bare value, v&<, while the
  // same value inside its element is escaped.
  js_test::expect_all(p, {
      {"S(document.createElement('br'))", "<br xmlns=\"http://www.w3.org/1999/xhtml\" />"},
      {"S(document.createElement('input'))", "<input xmlns=\"http://www.w3.org/1999/xhtml\" />"},
      {"S(document.createElement('div'))", "<div xmlns=\"http://www.w3.org/1999/xhtml\"></div>"},
      {"var e = document.createElement('div'); e.innerHTML = '<br><img src=x><p a=\"&amp;&quot;<>\">t&nbsp;<b>x</b>"
       "</p><!--c--><svg><circle r=1></circle><foreignObject><span>s</span></foreignObject></svg><math><mi>x</mi>"
       "</math>'; S(e)",
       "<div xmlns=\"http://www.w3.org/1999/xhtml\"><br /><img src=\"x\" /><p a=\"&amp;&quot;&lt;&gt;\">t\xC2\xA0"
       "<b>x</b></p><!--c--><svg xmlns=\"http://www.w3.org/2000/svg\"><circle r=\"1\"/><foreignObject>"
       "<span xmlns=\"http://www.w3.org/1999/xhtml\">s</span></foreignObject></svg>"
       "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi></math></div>"},
      {"var e = document.createElement('div'); e.innerHTML = '<svg viewBox=\"0 0 1 1\"><clipPath id=c><rect/>"
       "</clipPath><use xlink:href=\"#c\"/></svg>'; S(e.firstChild)",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\"><clipPath id=\"c\"><rect/></clipPath>"
       "<use xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"#c\"/></svg>"},
      {"var e = document.createElement('div'); e.innerHTML = '<script>a<b</script><style>a>b</style>'; S(e)",
       "<div xmlns=\"http://www.w3.org/1999/xhtml\"><script>a&lt;b</script><style>a&gt;b</style></div>"},
      {"var e = document.createElement('template'); e.innerHTML = '<b>x</b>'; S(e)",
       "<template xmlns=\"http://www.w3.org/1999/xhtml\"><b>x</b></template>"},
      {"var e = document.createElement('p'); e.setAttribute('title', 'a\\nb\\tc\\rd'); S(e)",
       "<p xmlns=\"http://www.w3.org/1999/xhtml\" title=\"a&#10;b&#9;c&#13;d\"></p>"},
      // Attributes of HTML elements are in no namespace: xlink:href and
      // xmlns:q are written as they stand, an xmlns one only once.
      {"var e = document.createElement('div'); e.innerHTML = '<div xmlns=\"urn:x\" xmlns:q=\"urn:q\""
       " xlink:href=\"h\">x</div>'; S(e.firstChild)",
       "<div xmlns=\"http://www.w3.org/1999/xhtml\" xmlns=\"urn:x\" xmlns:q=\"urn:q\" xlink:href=\"h\">x</div>"},
      {"var d = document.implementation.createHTMLDocument(''); d.documentElement.setAttribute('xmlns', X); S(d)",
       "<!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title></title></head><body></body>"
       "</html>"},
      {"S(document.createTextNode('a<>&\"\\t\\n'))", "a&lt;&gt;&amp;\"\t\n"},
      {"S(document.createComment('x'))", "<!--x-->"},
      {"S(document.createDocumentFragment())", ""},
      {"var f = document.createDocumentFragment(); f.appendChild(document.createElement('b'));"
       " f.appendChild(document.createTextNode('t')); S(f)",
       "<b xmlns=\"http://www.w3.org/1999/xhtml\"></b>t"},
      {"S(document.implementation.createDocumentType('html', '', ''))", "<!DOCTYPE html>"},
      {"var e = document.createElement('div'); e.innerHTML = '<svg><g></g></svg>'; e.firstChild.outerHTML",
       "<svg><g></g></svg>"},
      {"try { S({}); 'no' } catch (e) { e.name }", "TypeError"},
      // An attribute node, owned or not, writes as its text.
      {"S(document.createAttribute('a'))", ""},
      {"var e = document.createElement('p'); e.setAttribute('k', 'v&<'); S(e.getAttributeNode('k')) + '|' + S(e)",
       "v&<|<p xmlns=\"http://www.w3.org/1999/xhtml\" k=\"v&amp;&lt;\"></p>"},
      {"try { S(null); 'no' } catch (e) { e.name }", "TypeError"},
  });
}

// Markup set into SVG and MathML elements of an HTML document is foreign
// content by every way in: self-closing tags close, attribute names keep
// their SVG case, and the integration points take HTML.
TEST(DomXmlMarkup, MarkupSetIntoSvgAndMathIsForeignContent) {
  // The same two-element markup is sent through innerHTML, outerHTML, insertAdjacentHTML and a
  // contextual fragment, because each has its own way to find the context element. A path that
  // parsed as HTML would ignore the slash on rect and nest circle inside it, and the comparison
  // would show one top node instead of two.
  Page p;
  // The rows need SV for the svg and g elements they make with createElementNS, and the script
  // that follows uses S inside kids, so the helpers must be in the page by the time kids is first
  // called.
  p.run(kHelpers);
  // s, g and m are made once and shared by the rows, so rows on g set or clear its content before
  // they look at it. The row that sets s.innerHTML throws g out of the tree; a new row that needs
  // g inside the document belongs before it. kids writes each child as a serialisation of its own,
  // while names lists local names and puts # for a node without one, such as text.
  p.run("document.body.innerHTML = '<svg id=s><g id=g></g><text id=t></text></svg><math id=m></math>';"
        "var s = document.getElementById('s'), g = document.getElementById('g'), m = document.getElementById('m');"
        "var kids = e => Array.from(e.childNodes).map(S).join('');"
        "var names = e => Array.from(e.childNodes).map(n => n.localName || '#').join()");
  // Both elements carry the SVG declaration because kids serialises them one at a time, so the
  // second can't rely on a scope opened by the first. Four rows compare with this string. If the
  // slash on rect were ignored, the result would be a single rect with the circle inside and only
  // one declaration.
  constexpr const char* kRectCircle = "<rect xmlns=\"http://www.w3.org/2000/svg\"/><circle xmlns=\"http://www.w3.org/2000/svg\" r=\"1\"/>";
  // In the row giving rect,#,p,circle the HTML tag p ends foreign content, yet the text before it
  // and the circle after it must remain children of g in source order. foreignObject and mtext
  // take HTML children, so the br inside the div is written in the XHTML form and b gets the XHTML
  // namespace. The last row is the contrast: in a div the slash means nothing, circle lands inside
  // rect, and rect therefore has 1 child.
  js_test::expect_all(p, {
      {"g.innerHTML = '<rect/><circle r=\"1\"/>'; kids(g)", kRectCircle},
      {"var d = document.createElementNS(SV, 'svg'); d.innerHTML = '<rect/><circle r=\"1\"/>'; kids(d)", kRectCircle},
      // Outside any svg element the nodes take their namespace from where
      // they are put later; the tree is the same.
      {"var e = document.createElementNS(SV, 'g'); e.innerHTML = '<rect/><circle r=\"1\"/>'; names(e)", "rect,circle"},
      {"g.innerHTML = '<x/>'; g.firstChild.outerHTML = '<rect/><circle r=\"1\"/>'; kids(g)", kRectCircle},
      {"g.innerHTML = ''; g.insertAdjacentHTML('beforeend', '<rect/><circle r=\"1\"/>'); kids(g)", kRectCircle},
      {"var r = document.createRange(); r.selectNodeContents(g); names(r.createContextualFragment('<rect/><circle/>'))",
       "rect,circle"},
      {"g.innerHTML = '<linearGradient gradientUnits=\"u\" viewBox=\"0 0 1 1\"/>';"
       "[g.firstChild.localName, g.firstChild.getAttributeNames().join()].join(' ')",
       "linearGradient gradientUnits,viewBox"},
      // What an HTML tag carries out of the foreign element stays, in order.
      {"g.innerHTML = '<rect/>a<p>b</p><circle/>'; names(g)", "rect,#,p,circle"},
      {"s.innerHTML = '<foreignObject><div>a<br/>b</div></foreignObject>'; kids(s.firstChild)",
       "<div xmlns=\"http://www.w3.org/1999/xhtml\">a<br />b</div>"},
      {"m.innerHTML = '<mi>x</mi><mo/><mtext><b>y</b></mtext>'; kids(m)",
       "<mi xmlns=\"http://www.w3.org/1998/Math/MathML\">x</mi><mo xmlns=\"http://www.w3.org/1998/Math/MathML\"/>"
       "<mtext xmlns=\"http://www.w3.org/1998/Math/MathML\"><b xmlns=\"http://www.w3.org/1999/xhtml\">y</b></mtext>"},
      // An HTML element keeps parsing markup as body content.
      {"var h = document.createElement('div'); h.innerHTML = '<rect/><circle/>'; h.firstChild.childNodes.length", "1"},
  });
}

// innerHTML and outerHTML of the elements of XML documents read XML and
// are set by parsing XML: markup that is not well formed is refused, and
// parsed elements take the namespaces declared around them.
TEST(DomXmlMarkup, MarkupOfXmlDocumentElementsIsXml) {
  // The setters are tested through what they leave in the tree and the getters through their text.
  // Reading starts at the element or its children, so namespaces declared further up have to be
  // repeated in the output; setting works the other way and resolves prefixes and the default
  // namespace against the declarations in scope at the context element.
  Page p;
  // P without a second argument makes application/xml documents, and it is the kind of the owner
  // document that makes innerHTML and outerHTML work as XML here. The row on
  // document.documentElement uses the page's HTML document to show that the parent check holds for
  // both kinds.
  p.run(kHelpers);
  // For a root in urn:a, setting a bare b gives a child in urn:a; with p declared on the root, p:b
  // resolves to urn:p. The five bad inputs include ones that try to close the element around them,
  // and the tree printed after them is still the original one, so a failed parse must not remove
  // the old children first. In the template row the parsed b goes into the template's content,
  // leaving 0 child nodes, and inherits XHTML, so it is written with an end tag.
  js_test::expect_all(p, {
      {"P('<a><b>x</b></a>').documentElement.outerHTML", "<a><b>x</b></a>"},
      {"P('<a><b>x</b><c/></a>').documentElement.innerHTML", "<b>x</b><c/>"},
      {"P('<p:a xmlns:p=\"urn:p\"><p:b/></p:a>').documentElement.firstChild.outerHTML", "<p:b xmlns:p=\"urn:p\"/>"},
      {"P('<a xmlns=\"urn:a\"><b/></a>').documentElement.firstChild.outerHTML", "<b xmlns=\"urn:a\"/>"},
      {"var d = P('<a xmlns=\"urn:a\" xmlns:p=\"urn:p\"><b><p:c/><d xmlns=\"urn:d\"><e/></d></b></a>');"
       " d.documentElement.innerHTML",
       "<b xmlns=\"urn:a\"><p:c xmlns:p=\"urn:p\"/><d xmlns=\"urn:d\"><e/></d></b>"},
      {"var d = P('<a/>'); d.documentElement.appendChild(d.createElementNS(X, 'br')); d.documentElement.innerHTML",
       "<br xmlns=\"http://www.w3.org/1999/xhtml\" />"},
      {"var d = P('<html xmlns=\"' + X + '\"><body><br/><p></p></body></html>', 'application/xhtml+xml');"
       " d.documentElement.outerHTML",
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><br /><p></p></body></html>"},
      {"var d = P('<a/>'); d.documentElement.setAttribute('x', 'a\\tb\\nc\\rd\"e<f>g&h'); d.documentElement.outerHTML",
       "<a x=\"a&#9;b&#10;c&#13;d&quot;e&lt;f&gt;g&amp;h\"/>"},
      {"var d = P('<a/>'); d.documentElement.innerHTML = '<b>x</b><c/>'; d.documentElement.outerHTML",
       "<a><b>x</b><c/></a>"},
      {"var d = P('<a xmlns:p=\"urn:p\"/>'); d.documentElement.innerHTML = '<p:b/>';"
       " var b = d.documentElement.firstChild; [b.namespaceURI, b.prefix, b.localName].join()",
       "urn:p,p,b"},
      {"var d = P('<a xmlns=\"urn:a\"/>'); d.documentElement.innerHTML = '<b/>';"
       " d.documentElement.firstChild.namespaceURI",
       "urn:a"},
      {"var d = P('<a/>'); d.documentElement.innerHTML = '<b xmlns=\"urn:b\"/>'; S(d)", "<a><b xmlns=\"urn:b\"/></a>"},
      {"var d = P('<a xmlns:p=\"urn:p\"><b/></a>'); d.documentElement.firstChild.innerHTML ="
       " '<p:c p:x=\"1\"/><d/>t&amp;'; S(d)",
       "<a xmlns:p=\"urn:p\"><b><p:c p:x=\"1\"/><d/>t&amp;</b></a>"},
      {"var d = P('<a><b/></a>'); d.documentElement.innerHTML = ''; S(d)", "<a/>"},
      {"var d = P('<a><b/></a>'); d.documentElement.firstChild.outerHTML = '<b/><c/>'; S(d)", "<a><b/><c/></a>"},
      {"var d = P('<a><b/></a>'); d.documentElement.insertAdjacentHTML('afterbegin', '<c/><d/>'); S(d)",
       "<a><c/><d/><b/></a>"},
      {"var d = P('<a/>'); var t = d.createElementNS(X, 'template'); d.documentElement.appendChild(t);"
       " t.innerHTML = '<b/>'; S(d) + ' ' + t.childNodes.length",
       "<a><template xmlns=\"http://www.w3.org/1999/xhtml\"><b></b></template></a> 0"},
      // Markup that is not well formed, whatever it tries to close.
      {"var d = P('<a><b/></a>'); var r = []; for (var m of ['<b>', '&nbsp;', 'x</r><r>', '<c></d>', '</a>'])"
       " { try { d.documentElement.innerHTML = m; r.push('no') } catch (e) { r.push(e.name) } } r.join() + ' ' + S(d)",
       "SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError <a><b/></a>"},
      {"var d = P('<a><b/></a>'); try { d.documentElement.firstChild.outerHTML = '<c>'; 'no' }"
       " catch (e) { e.name + ': ' + e.message }",
       "SyntaxError: Failed to set the 'outerHTML' property on 'Element': The provided markup is invalid XML, and"
       " therefore cannot be inserted into an XML document."},
      {"var d = P('<a><b/></a>'); try { d.documentElement.insertAdjacentHTML('beforeend', '<c></d>'); 'no' }"
       " catch (e) { e.name + ': ' + e.message }",
       "SyntaxError: Failed to execute 'insertAdjacentHTML' on 'Element': The provided markup is invalid XML, and"
       " therefore cannot be inserted into an XML document."},
      // The element under a document cannot be replaced by markup.
      {"var d = P('<a/>'); try { d.documentElement.outerHTML = '<b/>'; 'no' } catch (e) { e.name }",
       "NoModificationAllowedError"},
      {"try { document.documentElement.outerHTML = '<p>x'; 'no' } catch (e) { e.name + ': ' + e.message }",
       "NoModificationAllowedError: Failed to set the 'outerHTML' property on 'Element': This element's parent is"
       " of type '#document', which is not an element node."},
  });
}

// What the XML parser and the element names give the trees read back:
// in an XML document the xmlns declarations alone give an element its
// namespace (an svg or foreignObject name decides nothing), line ends read
// as one line feed everywhere, and SVG names read in their SVG case.
TEST(DomXmlMarkup, ReadBackTreesHaveTheirNamespacesAndLineEnds) {
  // These rows look at the nodes themselves rather than at markup, since a wrong namespace or
  // class can hide behind text that looks right. An importNode row attaches its copy to the page's
  // body and removes it again, which leaves the page as it was for the rows that follow.
  Page p;
  // kHelpers is wrapped in std::string because two character pointers can't be joined with +. show
  // wraps the namespace in String so that no namespace prints as null, where join would leave an
  // empty field; its last field tells whether the element's class agrees with its namespace.
  p.run(std::string(kHelpers) +
        "var show = e => [String(e.namespaceURI), e.localName, e.tagName, e instanceof SVGElement].join(' ');");
  // Line ends are normalised before attribute whitespace: in x CR y CR LF z TAB w LF v the CR LF
  // pair counts once, so the value reads "x y z w v" with single spaces. Characters given as
  // references, such as &#13;, escape both steps and come back unchanged. An element named svg
  // with no xmlns stays in no namespace and is no SVGElement. Importing an XHTML div into the HTML
  // document changes its tagName from div to DIV, while the original keeps div.
  js_test::expect_all(p, {
      {"var d = P('<r><svg><g/></svg></r>');"
       " show(d.documentElement.firstChild) + '|' + show(d.documentElement.firstChild.firstChild)",
       "null svg svg false|null g g false"},
      {"var d = P('<r><svg xmlns=\"' + SV + '\"><foreignObject><div xmlns=\"' + X + '\"><p/></div><q/>"
       "</foreignObject></svg></r>'); var f = d.documentElement.firstChild.firstChild;"
       " [show(f), show(f.firstChild), show(f.firstChild.firstChild), show(f.lastChild)].join('|')",
       "http://www.w3.org/2000/svg foreignObject foreignObject true|http://www.w3.org/1999/xhtml div div false|"
       "http://www.w3.org/1999/xhtml p p false|http://www.w3.org/2000/svg q q true"},
      {"var s = P('<svg xmlns=\"' + SV + '\"><linearGradient/><rect/></svg>', 'image/svg+xml').documentElement;"
       " [show(s), show(s.firstChild), show(s.lastChild), s.lastChild.constructor.name].join('|')",
       "http://www.w3.org/2000/svg svg svg true|http://www.w3.org/2000/svg linearGradient linearGradient true|"
       "http://www.w3.org/2000/svg rect rect true|SVGRectElement"},
      {"var d = P('<svg xmlns=\"' + SV + '\"><rect/></svg>', 'image/svg+xml');"
       " var r = document.importNode(d.documentElement, true); document.body.appendChild(r);"
       " var x = [show(r), show(r.firstChild), r.firstChild.constructor.name].join('|'); r.remove(); x",
       "http://www.w3.org/2000/svg svg svg true|http://www.w3.org/2000/svg rect rect true|SVGRectElement"},
      // A copy made for another document gets the class of that document's
      // elements.
      {"var x = P('<div xmlns=\"' + X + '\">T</div>', 'text/xml').documentElement; var h = document.importNode(x, true);"
       " [x.tagName, h.tagName, h.constructor.name, h.namespaceURI].join()",
       "div,DIV,HTMLDivElement,http://www.w3.org/1999/xhtml"},
      {"JSON.stringify(P('<a>x\\ry\\r\\nz</a>').documentElement.textContent)", "\"x\\ny\\nz\""},
      {"JSON.stringify(P('<a b=\"x\\ry\\r\\nz\\tw\\nv\"/>').documentElement.getAttribute('b'))", "\"x y z w v\""},
      {"JSON.stringify(P('<a b=\"x&#13;y&#10;z&#9;w\"/>').documentElement.getAttribute('b'))", "\"x\\ry\\nz\\tw\""},
      {"JSON.stringify(P('<a><![CDATA[x\\r\\ny]]></a>').documentElement.textContent +"
       " P('<a><!--p\\rq--></a>').documentElement.firstChild.data)",
       "\"x\\nyp\\nq\""},
      {"var d = document.createElement('div'); d.innerHTML = '<svg><linearGradient/><clipPath/><foreignObject>"
       "<lineargradient></lineargradient></foreignObject></svg>'; var s = d.firstChild;"
       " [s.firstChild.localName, s.childNodes[1].localName, s.childNodes[2].localName,"
       " s.childNodes[2].firstChild.localName].join()",
       "linearGradient,clipPath,foreignObject,lineargradient"},
      {"document.createElementNS(SV, 'linearGradient').localName", "linearGradient"},
  });
}

// Doctypes keep their public and system identifiers (parsed as HTML or
// XML, or made by createDocumentType), compare on them and are written
// with them.
TEST(DomXmlMarkup, DoctypesKeepTheirIdentifiers) {
  // The page is given a doctype because the last row reads document.doctype.publicId; in a
  // document without one, document.doctype is null and that row would throw. A doctype with a name
  // alone has empty strings for both identifiers, which is why that row expects just the
  // separator.
  Page p("<!doctype html><p>x");
  // The first row passes text/html to P to send its doctype through the HTML parser; the other
  // rows that call P leave the type out and go through the XML parser, so both readers are
  // covered.
  p.run(kHelpers);
  // The written form follows from which identifiers are set: a public one gives PUBLIC with both
  // strings, a system one alone gives SYSTEM, and neither gives the bare name. Identifiers are
  // written in double quotes even if read in single ones. The internal subset with its entity is
  // accepted but not written, and the document still has 2 children, the doctype and the root.
  // Equality needs both identifiers to match: p with s differs from p with an empty one.
  js_test::expect_all(p, {
      {"var d = P('<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\""
       " \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><p>x', 'text/html');"
       " [d.doctype.publicId, d.doctype.systemId, S(d)].join('|')",
       "-//W3C//DTD XHTML 1.0 Strict//EN|http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd|<!DOCTYPE html PUBLIC"
       " \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html"
       " xmlns=\"http://www.w3.org/1999/xhtml\"><head></head><body><p>x</p></body></html>"},
      {"var d = P('<!DOCTYPE a SYSTEM \\'s.dtd\\' [<!ENTITY e \"x\">]><a/>');"
       " [d.doctype.name, d.doctype.publicId, d.doctype.systemId, d.childNodes.length, S(d)].join('|')",
       "a||s.dtd|2|<!DOCTYPE a SYSTEM \"s.dtd\"><a/>"},
      {"S(P('<!DOCTYPE a PUBLIC \"-//p\" \"s.dtd\"><a/>'))", "<!DOCTYPE a PUBLIC \"-//p\" \"s.dtd\"><a/>"},
      {"S(P('<!DOCTYPE a><a/>'))", "<!DOCTYPE a><a/>"},
      {"var d = P('<!DOCTYPE a PUBLIC \"p\" \"s\"><a/>'); var di = document.implementation;"
       " [d.doctype.publicId, d.doctype.systemId, d.doctype.isEqualNode(di.createDocumentType('a', 'p', 's')),"
       " d.doctype.isEqualNode(di.createDocumentType('a', 'p', '')), d.doctype.cloneNode().systemId].join('|')",
       "p|s|true|false|s"},
      {"var t = document.implementation.createDocumentType('x', 'p', 's'); [t.publicId, t.systemId, S(t)].join('|')",
       "p|s|<!DOCTYPE x PUBLIC \"p\" \"s\">"},
      {"S(document.implementation.createDocumentType('html', '', 's'))", "<!DOCTYPE html SYSTEM \"s\">"},
      {"document.doctype.publicId + '|' + document.doctype.systemId", "|"},
  });
}

// Seeded trees written as Chromium writes them.
TEST(DomXmlMarkup, SeededTreesAreWrittenAsChromiumWritesThem) {
  // The trees depend on the seed alone: Math.imul and the unsigned shift keep the generator in 32
  // bits, so a seed gives the same sequence each time. Adding a name to a list in the generators,
  // or adding or moving a call of next, changes the trees, and the expected strings below would
  // then no longer belong to their seeds.
  Page p;
  // The generators are joined to the helpers and run as one script. makeTree and makeHtml declare
  // functions and build their documents with DOMParser and innerHTML directly, so they don't need
  // P or S; the rows need S to write the results.
  p.run(std::string(kHelpers) + kTrees + kHtml);
  // In seed 99, p is bound to urn:a on the root and again to XHTML on p:img, so the urn:a element
  // inside declares q. In seed 199 the two urn:b attributes sit on siblings: ns1 is out of scope
  // at the second, and the count goes on to ns2. In seed 209 a child element in urn:b takes up the
  // ns1 made for its parent's attribute. Some literals are split after \xA9 or \xA0 before a B,
  // because a hex escape would swallow the B as another digit.
  js_test::expect_all(p, {
      {"S(makeTree(99))",
       "<root xmlns:p=\"urn:a\"><p:img xmlns:p=\"http://www.w3.org/1999/xhtml\" k0=\"&quot;&#10;&#13;\" k1=\""
       "\"><!--c3--><q:div xmlns:q=\"urn:a\" k0=\"&lt;\xC3\xA9\"/></p:img><Item xmlns=\"urn:b\" k0=\"&quot;&"
       "#9;&#13;'\" xmlns:ns1=\"urn:b\" ns1:n2=\"&#13;&lt;\xC2\xA0\"/><rect xmlns=\"http://www.w3.org/2000/s"
       "vg\" k0=\"]]&gt;]]&gt;\" k1=\"a]]&gt;\xC3\xA9'\"><p:br k0=\"]]&gt;\" k1=\"\" xmlns:xlink=\"http://ww"
       "w.w3.org/1999/xlink\" xlink:href=\"&#10;&lt;\"/></rect></root>"},
      {"S(makeTree(199))",
       "<root xmlns:p=\"urn:a\"><br xmlns=\"http://www.w3.org/1999/xhtml\" /><clipPath xmlns=\"http://www.w3"
       ".org/2000/svg\" xmlns:ns1=\"urn:b\" ns1:n0=\"&#10;&#13;\xC3\xA9'\"/><rect xmlns=\"http://www.w3.org/"
       "1999/xhtml\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"B&gt;B\xC3\xA9"
       "B\" xml:lang=\"en\" xmlns:ns2=\"urn:b\" ns2:n1=\"'\xC2\xA0\"><!--c7--><!--c4--></rect></root>"},
      {"S(makeTree(209))",
       "<root xmlns:p=\"urn:a\"><Item k0=\"a'\"><!--c3--><svg xmlns=\"http://www.w3.org/2000/svg\" k0=\"&lt;"
       "&#13;a\" k1=\"\"/>\xC2\xA0</Item><q:Item xmlns:q=\"http://www.w3.org/1999/xhtml\" xmlns:xlink=\"http"
       "://www.w3.org/1999/xlink\" xlink:href=\"&#9;&amp;\" xmlns:ns1=\"urn:b\" ns1:n1=\"&quot;\xC2\xA0"
       "B\"><ns1:div k0=\"\xC3\xA9\" k1=\"&lt;]]&gt;\xC2\xA0&#9;\xC3\xA9\" xml:lang=\"en\" p:n1=\"\"><!--c2-"
       "-><q:div k0=\"&amp;B\" k1=\"&gt; \xC3\xA9\">&gt;\"&amp;&gt;]]&gt;B]]&gt;\r</q:div></ns1:div></q:Item"
       "></root>"},
      {"S(makeHtml(78))",
       "<div xmlns=\"http://www.w3.org/1999/xhtml\"><template class=\"&gt;\" title=\"\xC2\xA0&#10;\"><table>"
       "<tbody><tr><td>\t\n</td></tr></tbody></table><math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi "
       "viewbox=\" ]]&gt;\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"&lt;&#10;&#9;\">\n</mi"
       "></math><hr xml:lang=\"a\xC2\xA0\xC2\xA0\" xlink:href=\"\xC3\xA9&quot;&gt;&#9;\" /></template></div>"},
      {"S(makeHtml(7))",
       "<div xmlns=\"http://www.w3.org/1999/xhtml\"><input title=\"a&#9;\" viewbox=\"\xC3\xA9&gt;\xC2\xA0\" "
       "/></div>"},
      {"S(makeHtml(52))",
       "<div xmlns=\"http://www.w3.org/1999/xhtml\"><template xlink:href=\"\" title=\"]]&gt;'&#9;\"></templa"
       "te><br /></div>"},
  });
}

// Seeded trees read back by the XML parser hold the same nodes, and read
// back the same when written again: every declaration a reader needs is
// there, and every value comes back as it was.
TEST(DomXmlMarkup, SeededTreesRoundTripThroughTheXmlParser) {
  // This test compares trees, not text, so it holds no expected markup and can run over many
  // seeds. The fixed strings of the test before pin the exact spelling; this one checks that such
  // output can be read at all and loses nothing.
  Page p;
  // normalize comes first because neighbouring text nodes would be read back as one and empty ones
  // not at all, giving false differences in child counts. makeTree returns a document and makeHtml
  // an element, so roundTrip compares from documentElement or from the node itself. readable calls
  // itself on template contents because querySelectorAll doesn't enter them. check stops at the
  // first seed that differs and names it, with the text written, so the case can be rebuilt with
  // make(seed); otherwise it returns same.
  p.run(std::string(kHelpers) + kTrees + kHtml + kSameTree + R"(
    function roundTrip(node) {
      node.normalize();
      var text = S(node), back = P(text);
      if (back.documentElement.localName === 'parsererror') return 'not read back: ' + text;
      var d = sameTree(node.nodeType === 9 ? node.documentElement : node, back.documentElement);
      if (d) return d + ' in ' + text;
      // Written again, the tree read back reads back the same (the text may
      // differ: a default declared beside a prefix for the same namespace
      // lets the element take the prefix).
      var again = P(S(back));
      d = sameTree(back.documentElement, again.documentElement);
      return d ? 'written again differently: ' + d + ' in ' + S(back) : '';
    }
    // An xlink:href attribute of an HTML element is in no namespace and is
    // written as it stands, with a prefix no reader could resolve: it goes.
    function readable(node) {
      for (var e of node.querySelectorAll('*')) {
        if (e.namespaceURI === X) e.removeAttribute('xlink:href');
        if (e.localName === 'template') readable(e.content);
      }
      return node;
    }
    function check(make, seeds) {
      for (var s = 1; s <= seeds; s++) {
        var d = roundTrip(readable(make(s)));
        if (d) return 'seed ' + s + ': ' + d;
      }
      return 'same';
    }
  )");
  // Seeds 1 to 200 are used, on documents whose prefixes clash, shadow each other and share
  // namespaces. Text with a raw carriage return reads back with a line feed; sameTree converts the
  // first tree's data before comparing, so that isn't counted as a difference.
  EXPECT_EQ(p.eval("check(makeTree, 200)"), "same");
  // The same check on markup built by the HTML parser, where the div from makeHtml becomes the
  // root of the document read back. It covers void elements, escaped script text and template
  // contents, which kidsOf fetches from content on both sides. On failure the message holds the
  // seed and the first difference, for example a child count of 2 / 1.
  EXPECT_EQ(p.eval("check(makeHtml, 200)"), "same");
}

}  // namespace
