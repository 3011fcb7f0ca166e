// Seeded attribute, classList and dataset operations on HTML, SVG and
// namespaced elements.
function main() {
  var R = rng(77);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var names = ['id', 'class', 'Data-x', 'data-foo-bar', 'DATA-A', 'title', 'aria-label', 'x', 'X', 'xml:lang', 'xmlns', 'on', 'hidden', 'data-', 'data--a', 'data-a-b-', 'data-A-b'];
  var vals = ['', 'a', ' a  b ', 'A b a', '\tx\ny', 'b c d', 'null', 'a\u00a0b'];
  var els;
  function fresh() { els = [document.createElement('div'), document.createElementNS('http://www.w3.org/2000/svg', 'svg'),
             document.createElementNS('http://www.w3.org/1999/xhtml', 'Span'), document.createElementNS('urn:x', 'p:Q')];
  sb.textContent = ''; sb.appendChild(els[0]); }
  function st(e) { return e.getAttributeNames().map(function (n) { return n + '=' + e.getAttribute(n); }).join(',') + ' [' + e.classList.length + ':' + Array.from(e.classList).join('|') + '] ' + JSON.stringify(Object.assign({}, e.dataset || {})); }
  var ops = [
    function (e) { var n = pick(names), v = pick(vals); return 'setAttribute ' + n + ' ' + ex(function () { e.setAttribute(n, v); return e.getAttribute(n.toLowerCase()) + '/' + e.getAttribute(n); }); },
    function (e) { var n = pick(names); return 'removeAttribute ' + n + ' ' + ex(function () { return e.removeAttribute(n); }); },
    function (e) { var n = pick(names); return 'hasAttribute ' + n + ' ' + ex(function () { return e.hasAttribute(n); }); },
    function (e) { var n = pick(names); var f = R() < 0.3 ? undefined : R() < 0.5; return 'toggleAttribute ' + n + ' ' + f + ' ' + ex(function () { return f === undefined ? e.toggleAttribute(n) : e.toggleAttribute(n, f); }); },
    function (e) { var t = pick(['a', 'b', 'c', 'A', '', 'a b', ' ']); return 'cl.add ' + t + ' ' + ex(function () { return e.classList.add(t, pick(['d', 'a'])); }); },
    function (e) { var t = pick(['a', 'b', 'c', 'A']); return 'cl.remove ' + t + ' ' + ex(function () { return e.classList.remove(t); }); },
    function (e) { var t = pick(['a', 'b', 'c', 'A', '', 'a b']); var f = R() < 0.4 ? undefined : R() < 0.5; return 'cl.toggle ' + t + ' ' + f + ' ' + ex(function () { return f === undefined ? e.classList.toggle(t) : e.classList.toggle(t, f); }); },
    function (e) { var t = pick(['a', 'b', 'c', 'A']), u = pick(['a', 'b', 'z']); return 'cl.replace ' + t + ' ' + u + ' ' + ex(function () { return e.classList.replace(t, u); }); },
    function (e) { var t = pick(['a', 'b', 'c', 'A']); return 'cl.contains ' + t + ' ' + ex(function () { return e.classList.contains(t) + ' ' + e.classList.value + ' ' + e.classList + ' ' + e.classList.item(1) + ' ' + e.classList[0]; }); },
    function (e) { var v = pick(vals); return 'cl.value= ' + ex(function () { e.classList.value = v; return e.className; }); },
    function (e) { if (e.namespaceURI != document.body.namespaceURI) return 'skip'; var v = pick(vals); return 'className= ' + ex(function () { e.className = v; return e.classList.length + ' ' + e.getAttribute('class'); }); },
    function (e) { var k = pick(['foo', 'fooBar', 'FooBar', 'a-b', 'aB', 'a', 'A', '-a', 'x1', 'aBC', 'a_b', '']); var v = pick(vals); return 'dataset.' + k + '= ' + ex(function () { e.dataset[k] = v; return e.getAttributeNames().join(','); }); },
    function (e) { var k = pick(['foo', 'fooBar', 'a', 'aB', 'A', 'x1', 'aBC']); return 'delete dataset.' + k + ' ' + ex(function () { return (delete e.dataset[k]) + ' ' + e.getAttributeNames().join(','); }); },
    function (e) { return 'keys dataset ' + ex(function () { return Object.keys(e.dataset).join(',') + ' ' + ('foo' in e.dataset); }); },
    function (e) { var n = pick(names); return 'getAttributeNode ' + n + ' ' + ex(function () { var a = e.getAttributeNode(n); return a ? a.name + ' ' + a.localName + ' ' + a.prefix + ' ' + a.namespaceURI + ' ' + a.value + ' ' + (a.ownerElement === e) + ' ' + a.specified : 'null'; }); },
    function (e) { return 'attributes ' + ex(function () { var s = []; for (var i = 0; i < e.attributes.length; i++) s.push(e.attributes[i].name + ':' + e.attributes.item(i).value); return s.join(',') + ' ' + (e.attributes.getNamedItem('id') || {}).value; }); },
    function (e) { var n = pick(['a:b', 'xlink:href', 'b', 'xml:lang']), ns = {'a:b': 'urn:x', 'xlink:href': 'http://www.w3.org/1999/xlink', 'b': null, 'xml:lang': 'http://www.w3.org/XML/1998/namespace'}[n]; return 'setAttributeNS ' + ns + ' ' + n + ' ' + ex(function () { e.setAttributeNS(ns, n, 'v'); var l = n.split(':').pop(); return e.getAttributeNS(ns, l) + ' ' + e.hasAttributeNS(ns, l) + ' ' + e.getAttribute(n); }); },
    function (e) { var n = pick(['b', 'href', 'lang']), ns = pick([null, 'urn:x', 'http://www.w3.org/1999/xlink', '']); return 'removeAttributeNS ' + ns + ' ' + n + ' ' + ex(function () { return e.removeAttributeNS(ns, n); }); },
    function (e) { var n = pick(['1a', 'a b', '', 'a>', 'a=b', '-x', '\u00e9', 'a:b:c', ':a']); return 'badname ' + JSON.stringify(n) + ' ' + ex(function () { e.setAttribute(n, 'v'); return e.getAttribute(n); }); },
    function (e) { return 'id/className/tagName ' + ex(function () { return e.id + '|' + (typeof e.className === 'string' ? e.className : 'anim') + '|' + e.tagName + '|' + e.localName + '|' + e.prefix + '|' + e.namespaceURI; }); },
    function (e) { return 'outerHTML ' + ex(function () { return e.outerHTML; }); },
  ];
  for (var i = 0; i < 6000; i++) {
    if (i % 10 == 0) fresh();
    var ei = Math.floor(R() * els.length), e = els[ei];
    var oi = Math.floor(R() * ops.length);
    out(i + ' e' + ei + ' ' + ops[oi](e) + ' || ' + st(e));
  }
}
