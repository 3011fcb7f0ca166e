// Seeded DOMParser inputs for text/html and the XML types: well-formed and
// broken XML with prefixes, default and undeclared namespaces, attributes,
// references, CDATA sections, comments, processing instructions and
// doctypes; each line shows whether the parse failed, the tree built (names,
// namespaces, prefixes, node types) and its serialization.
var NS = { 'http://www.w3.org/1999/xhtml': 'H', 'http://www.w3.org/2000/svg': 'S', 'http://www.w3.org/1998/Math/MathML': 'M',
  'http://www.w3.org/1999/xlink': 'XL', 'http://www.w3.org/XML/1998/namespace': 'XML', 'http://www.w3.org/2000/xmlns/': 'XMLNS', 'urn:a': 'A', 'urn:b': 'B' };
function ns(u) { return u === null ? '-' : NS[u] || u; }
function tree(n) {
  switch (n.nodeType) {
    case 3: return JSON.stringify(n.data);
    case 4: return 'CD' + JSON.stringify(n.data);
    case 7: return '?' + n.target + '=' + JSON.stringify(n.data);
    case 8: return '!' + JSON.stringify(n.data);
    case 10: return 'DT' + n.name + '/' + n.publicId + '/' + n.systemId;
  }
  var s = n.nodeType === 9 ? '#doc' : ns(n.namespaceURI) + ':' + (n.prefix ? n.prefix + '^' : '') + n.localName + (n.tagName !== n.localName ? '{' + n.tagName + '}' : '');
  if (n.attributes) for (var i = 0; i < n.attributes.length; i++) {
    var a = n.attributes[i];
    s += '[' + ns(a.namespaceURI) + ':' + (a.prefix ? a.prefix + '^' : '') + a.localName + '=' + a.value + ']';
  }
  s += '(';
  for (var c = n.firstChild; c; c = c.nextSibling) s += tree(c) + (c.nextSibling ? ',' : '');
  return s + ')';
}
function failed(d) { return d.getElementsByTagName('parsererror').length > 0; }
function main() {
  var R = rng(2718);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var NAMES = ['r', 'a', 'B', 'p:x', 'q:y', 'svg', 'html', 'foreignObject', 'mi'];
  var ATTRS = ['k="1"', "k='v'", 'xmlns="urn:a"', 'xmlns:p="urn:b"', 'xmlns:q="urn:a"', 'p:at="2"', 'xml:lang="en"', 'xlink:href="#z"', 'xmlns:xlink="http://www.w3.org/1999/xlink"',
    'xmlns="http://www.w3.org/2000/svg"', 'xmlns="http://www.w3.org/1999/xhtml"', 'K="&amp;&lt;&#65;"', 'k="a&#10;b"', 'k="a\tb"', 'viewBox="0 0 1 1"', 'xmlns=""', 'k=v', 'k="<"', 'k="1" k="2"'];
  var TEXT = ['x', ' ', '\n', '&amp;', '&lt;&gt;', '&#x41;', '&#0;', '&nbsp;', '&quot;&apos;', '<![CDATA[<c>]]>', '<!--m-->', '<?pi d?>', ']]>', '&', '<', 'é'];
  function element(d) {
    var name = pick(NAMES), s = '<' + name;
    var m = Math.floor(R() * 3);
    for (var i = 0; i < m; i++) s += ' ' + pick(ATTRS);
    if (R() < 0.25) return s + '/>';
    s += '>';
    var c = Math.floor(R() * 4);
    for (var i = 0; i < c; i++) s += d < 3 && R() < 0.45 ? element(d + 1) : pick(TEXT);
    return s + (R() < 0.04 ? '</' + pick(NAMES) + '>' : '</' + name + '>');
  }
  var PRE = ['', '', '<?xml version="1.0"?>', '<?xml version="1.0" encoding="UTF-8"?>\n', '<!DOCTYPE r>', '<!DOCTYPE r SYSTEM "s.dtd">', '<!DOCTYPE r PUBLIC "p" "s">', '<!--top-->', '\ufeff', ' ', 'junk'];
  var POST = ['', '', '', '\n', '<!--end-->', '<?pi x?>', '<r/>', 'text'];
  var TYPES = ['application/xml', 'text/xml', 'image/svg+xml', 'application/xhtml+xml'];
  var xs = new XMLSerializer();
  for (var i = 0; i < 900; i++) {
    var src = pick(PRE) + element(0) + pick(POST), type = pick(TYPES);
    out(i + ' ' + type + ' ' + JSON.stringify(src) + ' => ' + ex(function () {
      var d = new DOMParser().parseFromString(src, type);
      if (failed(d)) return 'ERROR ' + d.contentType;
      return d.contentType + ' ' + d.constructor.name + ' ' + tree(d) + ' || ' + xs.serializeToString(d);
    }));
  }
  // text/html: the HTML parser, foreign content and serialization.
  var HBITS = ['<p>', 'x', '<svg viewBox="0 0 1 1">', '</svg>', '<foreignObject>', '<math>', '<mi>', '</math>', '<b xmlns="urn:a">', '<a:b>', '<circle xlink:href="#q"/>', '<desc><p>', '<![CDATA[c]]>', '<title>t</title>', '<clipPath>', '<annotation-xml encoding="text/html">', '<textarea>&lt;</textarea>', '<!DOCTYPE html>'];
  for (var i = 0; i < 300; i++) {
    var h = '';
    for (var j = 1 + Math.floor(R() * 6); j > 0; j--) h += pick(HBITS);
    out('html ' + i + ' ' + JSON.stringify(h) + ' => ' + ex(function () {
      var d = new DOMParser().parseFromString(h, 'text/html');
      return d.contentType + ' ' + tree(d.body) + ' || ' + d.body.innerHTML + ' || ' + xs.serializeToString(d.body);
    }));
  }
  out('compatMode ' + ['', '<!DOCTYPE html>', '<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">'].map(function (h) { return new DOMParser().parseFromString(h, 'text/html').compatMode; }).join());
  ['text/plain', 'TEXT/XML', 'text/html; charset=utf-8', '', 'application/json', 'image/svg'].forEach(function (t) {
    out('type ' + JSON.stringify(t) + ' => ' + ex(function () { return new DOMParser().parseFromString('<r/>', t).contentType; }));
  });
}
