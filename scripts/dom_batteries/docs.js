// Nodes moved between the document, created documents and parsed documents.
var CASES = [
 "var x = document.implementation.createHTMLDocument('t'); var p = x.createElement('p'); return [p.ownerDocument === x, p.isConnected, x.body.appendChild(p) && p.ownerDocument === x, p.isConnected].join()",
 "var x = document.implementation.createHTMLDocument('t'); var p = x.createElement('p'); d.appendChild(p); return [p.ownerDocument === document, p.isConnected, x.contains(p)].join()",
 "var x = document.implementation.createHTMLDocument('t'); x.body.innerHTML = '<p id=q>1</p>'; return [x.getElementById('q') !== null, document.getElementById('q'), x.querySelector('#q').textContent, x.body.firstChild.ownerDocument === x].join()",
 "var x = new DOMParser().parseFromString('<title>a</title><p id=z>b', 'text/html'); return [x.title, x.body.innerHTML, x.getElementById('z').textContent, x.documentElement.outerHTML.length > 10, x.URL === document.URL, x.readyState].join('|')",
 "var x = new DOMParser().parseFromString('<p>b', 'text/html'); x.title = 'nt'; return x.head.innerHTML + '|' + x.title",
 "var x = new DOMParser().parseFromString('<r><s a=\"1\"/></r>', 'application/xml'); return [x.documentElement.nodeName, x.documentElement.firstChild.getAttribute('a'), x.contentType, x.documentElement.firstChild.tagName, new XMLSerializer().serializeToString(x)].join('|')",
 "var x = new DOMParser().parseFromString('<r><S/></r>', 'text/xml'); return [x.querySelector('S') && 1, x.querySelector('s'), x.getElementsByTagName('S').length, x.getElementsByTagName('s').length].join()",
 "var x = new DOMParser().parseFromString('<r xmlns=\"urn:x\"><a/></r>', 'text/xml'); return [x.documentElement.namespaceURI, x.documentElement.firstChild.namespaceURI, x.getElementsByTagNameNS('urn:x', 'a').length].join()",
 "var x = new DOMParser().parseFromString('<r>', 'text/xml'); return x.documentElement.nodeName + ' ' + (x.getElementsByTagName('parsererror').length > 0)",
 "var x = document.implementation.createHTMLDocument('t'); var c = x.body.cloneNode(true); return [c.ownerDocument === x].join()",
 "var x = document.implementation.createHTMLDocument('t'); var i = document.importNode(x.body, true); return [i.ownerDocument === document, i.parentNode, x.body !== null].join()",
 "var x = document.implementation.createHTMLDocument('t'); var p = document.createElement('p'); d.append(p); x.adoptNode(p); return [p.parentNode, p.ownerDocument === x, d.childNodes.length].join()",
 "var x = document.implementation.createHTMLDocument('t'); x.body.innerHTML = '<img src=a><script>window.__ran = 1<\\/script>'; return [x.images ? x.images.length : 'n', window.__ran].join()",
 "var x = document.implementation.createHTMLDocument('t'); x.body.remove(); return [x.body, x.documentElement.childNodes.length].join()",
 "var x = document.implementation.createHTMLDocument('t'); x.documentElement.remove(); return [x.documentElement, x.body, x.head, x.title].join('|')",
 "var x = document.implementation.createHTMLDocument('t'); var e = x.createElement('div'); e.innerHTML = '<b>q</b>'; return e.firstChild.ownerDocument === x",
 "var x = document.implementation.createHTMLDocument('t'); x.body.innerHTML = '<p class=a></p><p class=a></p>'; var l = x.getElementsByClassName('a'); x.body.lastChild.remove(); return l.length + ' ' + x.querySelectorAll('.a').length",
 "var x = document.implementation.createHTMLDocument('t'); x.body.innerHTML = '<p></p>'; d.append(x.body.firstChild); return x.body.childNodes.length + ' ' + d.firstChild.ownerDocument.isSameNode(document)",
 "var x = document.implementation.createHTMLDocument('t'); return [x.defaultView, x.location, typeof x.createElement, x.compatMode, x.characterSet, x.contentType].join('|')",
 "var x = document.implementation.createHTMLDocument('t'); return [x.getElementsByTagName('*').length, x.all ? 1 : 0, x.forms.length, x.links.length, x.scripts.length, x.children.length].join()",
 "var x = document.implementation.createDocument(null, null); return [x.childNodes.length, x.documentElement].join()",
 "var x = document.implementation.createDocument('urn:x', 'p:r', document.implementation.createDocumentType('r', 'pub', 'sys')); return [x.childNodes.length, x.documentElement.prefix, x.documentElement.localName, x.doctype.name, x.doctype.publicId].join()",
 "var x = document.implementation.createHTMLDocument('t'); var y = document.implementation.createHTMLDocument('u'); var p = x.createElement('p'); y.body.append(p); return [p.ownerDocument === y, x.body.contains(p)].join()",
 "var x = document.implementation.createHTMLDocument('t'); return document.contains(x.body) + ' ' + x.contains(x.body) + ' ' + (x.body.getRootNode() === x) + ' ' + document.body.compareDocumentPosition(x.body) % 2",
 "var x = new DOMParser().parseFromString('<template><b>1</b></template>', 'text/html'); var t = x.querySelector('template'); return t.content.childNodes.length + ' ' + t.innerHTML",
 "var x = new DOMParser().parseFromString('<div id=a></div>', 'text/html'); var a = x.getElementById('a'); a.id = 'b'; return x.getElementById('a') + ' ' + (x.getElementById('b') === a)",
 "var x = new DOMParser().parseFromString('<div id=a></div>', 'text/html'); var c = x.body.cloneNode(true); d.append(c); return document.getElementById('a') === c.firstChild",
 "var s = new XMLSerializer(); return [s.serializeToString(document.createElement('br')), s.serializeToString(document.createTextNode('<&>')), s.serializeToString(document.createComment('x'))].join('|')",
 "var x = document.implementation.createHTMLDocument('t'); x.open && 1; return typeof x.write",
];
function main() {
  var sb = document.getElementById('sandbox');
  for (var i = 0; i < CASES.length; i++) {
    sb.textContent = '';
    var d = document.createElement('div'); sb.appendChild(d);
    var f = new Function('d', CASES[i]);
    out(i + ' ' + CASES[i].slice(0, 70) + ' => ' + ex(function () { var r = f(d); return r === null ? 'null' : r && typeof r === 'object' ? (r.nodeName || Object.prototype.toString.call(r)) : r; }));
  }
}
