// Seeded trees built with createElementNS and setAttributeNS (prefixes,
// default and foreign namespaces, clashing prefixes), in the page and in an
// XML document, written out by XMLSerializer, innerHTML and outerHTML; and
// seeded SVG and MathML markup set as innerHTML and read back.
var NSS = [null, 'http://www.w3.org/1999/xhtml', 'http://www.w3.org/2000/svg', 'http://www.w3.org/1998/Math/MathML', 'urn:a', 'urn:b'];
function main() {
  var R = rng(1618);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var xs = new XMLSerializer();
  var xdoc = document.implementation.createDocument('urn:a', 'root', null);
  var ENAMES = ['e', 'p:e', 'q:f', 'svg', 'circle', 'foreignObject', 'mi', 'div', 'br', 'script', 'Camel'];
  var ANAMES = [[null, 'k'], [null, 'viewBox'], ['urn:a', 'p:k'], ['urn:b', 'p:k'], ['urn:b', 'q:z'], ['http://www.w3.org/1999/xlink', 'xlink:href'], ['http://www.w3.org/XML/1998/namespace', 'xml:lang'], ['http://www.w3.org/2000/xmlns/', 'xmlns:p'], ['urn:a', 'k']];
  var VALUES = ['1', 'a"b', 'a&b', '<x>', '\u00a0', 'tab\tnl\n'];
  var TEXTS = ['t', 'a<b', 'c&d', '>', '\u00a0', ']]>'];
  function build(doc, d) {
    var e;
    try { e = doc.createElementNS(pick(NSS), pick(ENAMES)); } catch (x) { e = doc.createElementNS(null, 'x'); }
    var m = Math.floor(R() * 3);
    for (var i = 0; i < m; i++) { var a = pick(ANAMES); try { e.setAttributeNS(a[0], a[1], pick(VALUES)); } catch (x) {} }
    var c = Math.floor(R() * 3);
    for (var i = 0; i < c; i++) {
      var r = R();
      if (r < 0.4 && d < 3) e.appendChild(build(doc, d + 1));
      else if (r < 0.8) e.appendChild(doc.createTextNode(pick(TEXTS)));
      else if (r < 0.9) e.appendChild(doc.createComment('c'));
      else e.appendChild(doc.createProcessingInstruction('pi', 'd'));
    }
    return e;
  }
  for (var i = 0; i < 600; i++) {
    var inXml = R() < 0.4, doc = inXml ? xdoc : document;
    var e = build(doc, 0);
    out(i + (inXml ? ' xml' : ' html') + ' => ' + ex(function () { return xs.serializeToString(e); }) + ' || ' + ex(function () { return e.outerHTML; }) + ' || ' + ex(function () { return e.innerHTML; }));
  }
  // Markup set as innerHTML and outerHTML of the elements of an XML
  // document: parsed as XML in the namespaces declared around the element.
  var XBITS = ['<a/>', '<p:a/>', '<b xmlns="urn:b">', '</b>', '<c k="1">', '</c>', 'x&amp;', '&lt;', '<!--m-->', '<![CDATA[<q>]]>', '<?pi d?>', '<', '&nbsp;', '<d xmlns:p="urn:b"><p:e/></d>', '<svg xmlns="http://www.w3.org/2000/svg"/>'];
  for (var i = 0; i < 300; i++) {
    var h = '';
    for (var j = 1 + Math.floor(R() * 4); j > 0; j--) h += pick(XBITS);
    var outer = R() < 0.3;
    out('xmlset ' + i + (outer ? ' outer ' : ' inner ') + JSON.stringify(h) + ' => ' + ex(function () {
      var d = new DOMParser().parseFromString('<r xmlns="urn:a" xmlns:p="urn:p"><s/><t/></r>', 'application/xml');
      var s = d.documentElement.firstChild;
      if (outer) s.outerHTML = h; else s.innerHTML = h;
      var names = [];
      (function walk(n) { for (var c = n.firstChild; c; c = c.nextSibling) { names.push(c.nodeType === 1 ? (c.namespaceURI || '-') + ':' + c.nodeName : c.nodeType + ':' + c.nodeValue); if (c.nodeType === 1) walk(c); } })(d.documentElement);
      return names.join(',') + ' || ' + xs.serializeToString(d);
    }));
  }
  // Markup through innerHTML of foreign elements and back.
  var BITS = ['<svg>', '</svg>', '<math>', '</math>', '<foreignObject>', '<clipPath id=c>', '<linearGradient gradientUnits=x>', '<circle r=1 xlink:href=#a xml:lang=en xmlns:xlink=http://www.w3.org/1999/xlink>', '<path d="M0 0"/>', '<text>a<tspan>b</tspan></text>', '<mi>x</mi>', '<mtext><b>q</b></mtext>', '<annotation-xml encoding=SVG1.1><svg>', '<desc>d<div>h</div></desc>', '<p>', 'z&amp;', '<style>a>b{}</style>', '<script>1<2<\/script>', '<textarea>', '<title>&lt;</title>', '<img>', '<br/>', '<div/>', '<font color=1>', '<CamelCase>', '<svg:rect>', '<![CDATA[<q>]]>'];
  for (var i = 0; i < 400; i++) {
    var h = '';
    for (var j = 1 + Math.floor(R() * 6); j > 0; j--) h += pick(BITS);
    var ctx = pick(['div', 'svg', 'math']);
    out('markup ' + i + ' ' + ctx + ' ' + JSON.stringify(h) + ' => ' + ex(function () {
      var e = ctx === 'div' ? document.createElement('div') : document.createElementNS(ctx === 'svg' ? NSS[2] : NSS[3], ctx);
      e.innerHTML = h;
      var names = [];
      (function walk(n) { for (var c = n.firstChild; c; c = c.nextSibling) if (c.nodeType === 1) { names.push((c.namespaceURI || '').slice(-4) + ':' + c.tagName); walk(c); } })(e);
      return names.join(',') + ' || ' + e.innerHTML + ' || ' + xs.serializeToString(e);
    }));
  }
}
