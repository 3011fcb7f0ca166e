// Seeded lookupNamespaceURI, lookupPrefix and isDefaultNamespace calls on
// the nodes of parsed XML documents with nested declarations, of the page
// (HTML, SVG and MathML elements, text, comments, the document, a
// doctype, a fragment) and of elements made with createElementNS.
function main() {
  var R = rng(7357);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var xml = new DOMParser().parseFromString('<r xmlns="urn:d" xmlns:p="urn:p"><a xmlns:q="urn:q"><p:b xmlns:p="urn:p2">t<c xmlns=""/></p:b><!--m--></a><q:z xmlns:q="urn:q"/></r>', 'application/xml');
  var sb = document.getElementById('sandbox');
  sb.innerHTML = '<p>x<b>y</b></p><svg><g><text>t</text></g></svg><math><mi>m</mi></math>';
  var made = document.createElementNS('urn:m', 'm:e');
  made.appendChild(document.createElementNS('urn:n', 'f'));
  made.setAttributeNS('http://www.w3.org/2000/xmlns/', 'xmlns:k', 'urn:k');
  var nodes = [], names = [];
  function add(n, name) { nodes.push(n); names.push(name); }
  (function walk(n, path) { add(n, path); var i = 0; for (var c = n.firstChild; c; c = c.nextSibling) walk(c, path + '/' + i++); })(xml, 'X');
  (function walk(n, path) { add(n, path); var i = 0; for (var c = n.firstChild; c; c = c.nextSibling) walk(c, path + '/' + i++); })(sb, 'S');
  add(made, 'M'); add(made.firstChild, 'M/0'); add(document, 'D'); add(document.doctype, 'DT'); add(document.createDocumentFragment(), 'F');
  add(document.createAttribute('a'), 'A');
  var attrNode = xml.documentElement.getAttributeNode('xmlns:p'); if (attrNode) add(attrNode, 'XA');
  var NSS = [null, '', 'urn:d', 'urn:p', 'urn:p2', 'urn:q', 'urn:m', 'urn:n', 'urn:k', 'http://www.w3.org/1999/xhtml', 'http://www.w3.org/2000/svg', 'http://www.w3.org/1998/Math/MathML', 'http://www.w3.org/XML/1998/namespace', 'http://www.w3.org/2000/xmlns/'];
  var PRES = [null, '', 'p', 'q', 'm', 'k', 'xml', 'xmlns', 'svg', 'zz'];
  for (var i = 0; i < nodes.length; i++) {
    var n = nodes[i], s = [];
    for (var j = 0; j < 5; j++) {
      var p = pick(PRES), u = pick(NSS);
      s.push('ns(' + p + ')=' + ex(function () { return n.lookupNamespaceURI(p); }) + ' pre(' + u + ')=' + ex(function () { return n.lookupPrefix(u); }) + ' def(' + u + ')=' + ex(function () { return n.isDefaultNamespace(u); }));
    }
    out(names[i] + ' ' + n.nodeName + ' ' + s.join(', '));
  }
}
