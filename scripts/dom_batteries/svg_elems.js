// Seeded SVG element operations over inline svg markup and createElementNS:
// classes, names, owner and viewport elements, className, style, tabIndex,
// dataset and links.
function main() {
  var R = rng(2909);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var NS = 'http://www.w3.org/2000/svg', XL = 'http://www.w3.org/1999/xlink';
  var sb = document.getElementById('sandbox');
  var tags = ['svg', 'g', 'rect', 'circle', 'ellipse', 'line', 'polyline', 'polygon', 'path', 'text', 'tspan',
    'use', 'image', 'a', 'defs', 'symbol', 'linearGradient', 'radialGradient', 'stop', 'clipPath', 'mask',
    'pattern', 'filter', 'feGaussianBlur', 'marker', 'title', 'desc', 'style', 'foreignObject', 'switch',
    'textPath', 'animate', 'metadata', 'view', 'set', 'unknownThing', 'feFlood'];
  var els = [];
  function markup(depth) {
    var t = depth === 0 ? 'svg' : pick(tags), s = '<' + t;
    if (R() < 0.4) s += ' class="' + pick(['a', 'a b', ' c ', '']) + '"';
    if (R() < 0.3) s += ' id="i' + Math.floor(R() * 5) + '"';
    if (R() < 0.2) s += ' tabindex="' + pick(['0', '-1', '3', 'x', ' 2']) + '"';
    if (R() < 0.2) s += ' style="' + pick(['fill: red', 'stroke-width: 2px', 'color: blue; opacity: .5']) + '"';
    if (R() < 0.2) s += ' href="#' + pick(['i1', 'x', '']) + '"';
    if (R() < 0.2) s += ' xlink:href="#' + pick(['i2', 'y']) + '"';
    s += '>';
    var n = depth < 3 ? Math.floor(R() * 3) : 0;
    for (var i = 0; i < n; i++) s += markup(depth + 1);
    return s + '</' + t + '>';
  }
  function fresh() {
    sb.innerHTML = markup(0) + (R() < 0.5 ? '<div>' + markup(0) + '</div>' : '');
    els = Array.prototype.slice.call(sb.querySelectorAll('*'));
    for (var i = 0; i < 3; i++) els.push(document.createElementNS(NS, pick(tags)));
    if (R() < 0.5) els[els.length - 1].appendChild(els[els.length - 2]);
  }
  function name(e) { return e ? e.localName + (e.id ? '#' + e.id : '') : 'null'; }
  function proto(e) {
    var p = Object.getPrototypeOf(e), s = [];
    while (p && p !== Element.prototype) { s.push(p.constructor.name); p = Object.getPrototypeOf(p); }
    return s.join('<');
  }
  var ops = [
    function (e) { return 'proto ' + proto(e); },
    function (e) { return 'names ' + e.tagName + ' ' + e.localName + ' ' + e.nodeName + ' ' + e.namespaceURI + ' ' + e.prefix; },
    function (e) { return 'owner ' + ex(function () { return name(e.ownerSVGElement) + ' ' + name(e.viewportElement); }); },
    function (e) { return 'className ' + ex(function () { var c = e.className; return typeof c + ' ' + c.baseVal + '|' + c.animVal + ' ' + (c === e.className); }); },
    function (e) { var v = pick(['x', 'p q', '', ' r ']); return 'className.baseVal= ' + ex(function () { e.className.baseVal = v; return e.getAttribute('class') + ' ' + e.classList.length; }); },
    function (e) { var v = pick(['x', 'p q', 7, null]); return 'className= ' + ex(function () { e.className = v; return e.getAttribute('class') + ' ' + typeof e.className; }); },
    function (e) { return 'style ' + ex(function () { return e.style.cssText + ' ' + e.style.length + ' ' + (e.style === e.style); }); },
    function (e) { var v = pick(['fill: green', 'stroke: red; stroke-width: 3', '', 'x: 1']); return 'style= ' + ex(function () { e.style = v; return e.getAttribute('style') + ' ' + e.style.length; }); },
    function (e) { var p = pick(['fill', 'stroke-width', 'opacity']), v = pick(['red', '2', '0.5', 'bogus']); return 'style.setProperty ' + p + ' ' + v + ' ' + ex(function () { e.style.setProperty(p, v); return e.style.getPropertyValue(p) + ' ' + e.getAttribute('style'); }); },
    function (e) { return 'tabIndex ' + ex(function () { return e.tabIndex; }); },
    function (e) { var v = pick([0, 2, -1, '5', 'x', 2.7, 4294967297]); return 'tabIndex= ' + v + ' ' + ex(function () { e.tabIndex = v; return e.getAttribute('tabindex') + ' ' + e.tabIndex; }); },
    function (e) { var k = pick(['foo', 'fooBar', 'a']); return 'dataset ' + k + ' ' + ex(function () { e.dataset[k] = 'v'; return e.getAttributeNames().join(',') + ' ' + JSON.stringify(Object.assign({}, e.dataset)); }); },
    function (e) { return 'nonce ' + ex(function () { return JSON.stringify(e.nonce); }); },
    function (e) { return 'href ' + ex(function () { var h = e.href; return h === undefined ? 'none' : typeof h + ' ' + h.baseVal + '|' + h.animVal; }); },
    function (e) { return 'hrefAttrs ' + ex(function () { return e.getAttribute('href') + ' ' + e.getAttributeNS(XL, 'href') + ' ' + e.hasAttribute('xlink:href'); }); },
    function (e) { var v = pick(['#i1', 'u.svg#z', '']); return 'setXlinkHref ' + v + ' ' + ex(function () { e.setAttributeNS(XL, 'xlink:href', v); var h = e.href; return h ? h.baseVal : 'none'; }); },
    function (e) { return 'closestSvg ' + ex(function () { return name(e.closest('svg')) + ' ' + e.matches('svg *'); }); },
    function (e) { return 'instances ' + [typeof SVGGraphicsElement != 'undefined' && e instanceof SVGGraphicsElement,
      typeof SVGGeometryElement != 'undefined' && e instanceof SVGGeometryElement, e instanceof HTMLElement, e instanceof SVGElement].join(','); },
    function (e) { return 'outerHTML ' + ex(function () { return e.outerHTML.slice(0, 160); }); },
    function (e) { return 'clone ' + ex(function () { var c = e.cloneNode(false); return proto(c) + ' ' + c.tagName + ' ' + c.namespaceURI; }); },
    function (e) { return 'focus ' + ex(function () { e.focus(); return document.activeElement === e; }); },
    function (e) { var m = pick(['<circle/><rect/>', '<g><path/></g><text>t</text>', '<foreignObject><p>x</p></foreignObject><use/>', '<clipPath/><linearGradient/>']);
      return 'innerHTML ' + m + ' ' + ex(function () { e.innerHTML = m; return Array.prototype.map.call(e.querySelectorAll('*'), function (c) { return proto(c).split('<')[0] + ':' + c.parentNode.localName; }).join(',') + ' ' + e.innerHTML; }); },
    function (e) { var t = pick(['linearGradient', 'lineargradient', 'clipPath', 'rect', 'RECT', 'foreignObject']); return 'byTag ' + t + ' ' + ex(function () {
      return e.getElementsByTagName(t).length + ' ' + e.getElementsByTagNameNS(NS, t).length + ' ' + e.querySelectorAll(t).length; }); },
  ];
  for (var i = 0; i < 3000; i++) {
    if (i % 15 == 0) fresh();
    var ei = Math.floor(R() * els.length), e = els[ei];
    out(i + ' ' + name(e) + ' ' + ops[Math.floor(R() * ops.length)](e));
  }
  // Interfaces the page may probe, present or absent.
  ['SVGLength', 'SVGAngle', 'SVGNumber', 'SVGMatrix', 'SVGPoint', 'SVGRect', 'SVGTransform', 'SVGTransformList',
   'SVGLengthList', 'SVGNumberList', 'SVGPointList', 'SVGAnimatedLength', 'SVGAnimatedRect', 'SVGAnimatedString',
   'SVGAnimatedPreserveAspectRatio', 'SVGPreserveAspectRatio', 'SVGStringList', 'SVGAnimatedTransformList',
   'DOMPointReadOnly', 'DOMMatrixReadOnly', 'DOMRectReadOnly', 'DOMQuad'].forEach(function (k) {
    out('global ' + k + ' ' + typeof window[k]);
  });
}
