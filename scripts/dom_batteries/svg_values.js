// Seeded reads and writes of the animated attribute values of SVG elements:
// lengths and their units and conversions, viewBox, preserveAspectRatio,
// number, length, point and transform lists, angles, and what each change
// writes back into the attribute.
function main() {
  var R = rng(4111);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function num(v) { return typeof v === 'number' ? String(Math.round(v * 1000) / 1000) : String(v); }
  var NS = 'http://www.w3.org/2000/svg';
  var sb = document.getElementById('sandbox');
  var lenAttrs = { svg: ['x', 'y', 'width', 'height'], rect: ['x', 'y', 'width', 'height', 'rx', 'ry'],
    circle: ['cx', 'cy', 'r'], ellipse: ['cx', 'cy', 'rx', 'ry'], line: ['x1', 'y1', 'x2', 'y2'],
    image: ['x', 'y', 'width', 'height'], use: ['x', 'y', 'width', 'height'] };
  var lenTexts = ['10', '2.5px', '3em', '50%', '1in', '2cm', '5mm', '12pt', '1pc', '-4', ' 7 ', '1e2', 'abc', '', '4ex', '.5', '3PX'];
  var svg, els;
  function fresh() {
    sb.innerHTML = '<svg width="' + pick(['200', '50%', '3in', '']) + '" height="100" viewBox="' +
      pick(['0 0 100 50', '0,0,10,10', '-5 -5 20 20', '1 2 3', '0 0 -1 5', 'x', '']) + '" preserveAspectRatio="' +
      pick(['xMidYMid meet', 'none', 'xMinYMax slice', 'bogus', '']) + '">' +
      '<rect x="1" y="2" width="30" height="40" transform="' + pick(['translate(5 6)', 'rotate(30) scale(2)', 'matrix(1 2 3 4 5 6)', '', 'skewX(10) translate(1)']) + '"/>' +
      '<circle cx="5" cy="6" r="7"/><ellipse cx="1" cy="2" rx="3" ry="4"/><line x1="0" y1="0" x2="10" y2="5"/>' +
      '<polyline points="' + pick(['0,0 10,10 20,0', '1 2 3 4', '1,2,3', '']) + '"/><polygon points="0 0 5 5 0 5"/>' +
      '<text x="1 2 3" y="4" dx="1em 2" rotate="10 20">t</text><image width="5" height="5"/><use x="3"/>' +
      '<linearGradient gradientTransform="rotate(45)" x1="0%" x2="100%"/><marker orient="' + pick(['auto', '30', '1rad', '45deg', 'auto-start-reverse', 'x']) + '"/></svg>';
    svg = sb.firstChild;
    els = Array.prototype.slice.call(svg.querySelectorAll('*'));
    els.push(svg);
    if (R() < 0.5) els.push(document.createElementNS(NS, pick(['rect', 'circle', 'line', 'svg'])));
  }
  function lenOf(e) { var a = lenAttrs[e.localName]; return a ? pick(a) : null; }
  function lenState(l) { return num(l.value) + '/' + num(l.valueInSpecifiedUnits) + '/' + l.unitType + '/' + l.valueAsString; }
  function listState(l) { var s = []; for (var i = 0; i < l.numberOfItems; i++) { var it = l.getItem(i); s.push(it.value !== undefined ? num(it.value) : it.x !== undefined ? num(it.x) + ',' + num(it.y) : it.type + ':' + [it.matrix.a, it.matrix.b, it.matrix.c, it.matrix.d, it.matrix.e, it.matrix.f].map(num).join(' ')); } return l.numberOfItems + '[' + s.join(';') + '] ' + l.length; }
  var ops = [
    function (e) { var a = lenOf(e); if (!a) return 'skip'; return 'len ' + a + ' ' + ex(function () { var L = e[a]; return lenState(L.baseVal) + ' anim ' + lenState(L.animVal) + ' same ' + (L === e[a]) + (L.baseVal === e[a].baseVal); }); },
    function (e) { var a = lenOf(e); if (!a) return 'skip'; var t = pick(lenTexts); return 'setAttr ' + a + ' ' + JSON.stringify(t) + ' ' + ex(function () { var b = e[a].baseVal; e.setAttribute(a, t); return lenState(b); }); },
    function (e) { var a = lenOf(e); if (!a) return 'skip'; var v = pick([5, 2.25, -1, 0, NaN, Infinity, '7', 'x', 1e30]); return 'value= ' + a + ' ' + v + ' ' + ex(function () { e[a].baseVal.value = v; return lenState(e[a].baseVal) + ' ' + e.getAttribute(a); }); },
    function (e) { var a = lenOf(e); if (!a) return 'skip'; var u = pick([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]), v = pick([3, 1.5, -2]); return 'newValueSpecifiedUnits ' + a + ' ' + u + ' ' + v + ' ' + ex(function () { e[a].baseVal.newValueSpecifiedUnits(u, v); return lenState(e[a].baseVal) + ' ' + e.getAttribute(a); }); },
    function (e) { var a = lenOf(e); if (!a) return 'skip'; var u = pick([0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 12]); return 'convertToSpecifiedUnits ' + a + ' ' + u + ' ' + ex(function () { e[a].baseVal.convertToSpecifiedUnits(u); return lenState(e[a].baseVal) + ' ' + e.getAttribute(a); }); },
    function (e) { var a = lenOf(e); if (!a) return 'skip'; var t = pick(lenTexts); return 'valueAsString= ' + a + ' ' + JSON.stringify(t) + ' ' + ex(function () { e[a].baseVal.valueAsString = t; return lenState(e[a].baseVal) + ' ' + e.getAttribute(a); }); },
    function (e) { var a = lenOf(e); if (!a) return 'skip'; var v = pick([3, 'x', -2]); return 'animVal.value= ' + a + ' ' + ex(function () { 'use strict'; e[a].animVal.value = v; return e.getAttribute(a); }); },
    function (e) { var a = lenOf(e); if (!a) return 'skip'; return 'valueInSpecifiedUnits= ' + a + ' ' + ex(function () { e[a].baseVal.valueInSpecifiedUnits = 4; return lenState(e[a].baseVal) + ' ' + e.getAttribute(a); }); },
    function (e) { if (e.localName !== 'svg') return 'skip'; return 'viewBox ' + ex(function () { var b = e.viewBox.baseVal; return b === null ? 'null' : [b.x, b.y, b.width, b.height].join(',') + ' ' + (e.viewBox.animVal === null ? 'null' : 'obj'); }); },
    function (e) { if (e.localName !== 'svg') return 'skip'; var f = pick(['x', 'y', 'width', 'height']), v = pick([1, 2.5, -3]); return 'viewBox.' + f + '= ' + ex(function () { e.viewBox.baseVal[f] = v; return e.getAttribute('viewBox'); }); },
    function (e) { if (e.localName !== 'svg') return 'skip'; var t = pick(['0 0 10 10', '1,2,3,4', '1 2', ' 0 0 5 5 ', '0 0 0 0', '0 0 1 -1', 'a b c d', '1e1 2 3 4']); return 'setViewBox ' + JSON.stringify(t) + ' ' + ex(function () { e.setAttribute('viewBox', t); var b = e.viewBox.baseVal; return b === null ? 'null' : [b.x, b.y, b.width, b.height].join(','); }); },
    function (e) { if (e.localName !== 'svg' && e.localName !== 'image') return 'skip'; return 'pAR ' + ex(function () { var p = e.preserveAspectRatio.baseVal; return p.align + ' ' + p.meetOrSlice; }); },
    function (e) { if (e.localName !== 'svg') return 'skip'; var al = pick([0, 1, 2, 6, 10, 11]); return 'pAR.align= ' + al + ' ' + ex(function () { e.preserveAspectRatio.baseVal.align = al; return e.getAttribute('preserveAspectRatio') + ' ' + e.preserveAspectRatio.baseVal.align; }); },
    function (e) { if (e.localName !== 'polyline' && e.localName !== 'polygon') return 'skip'; return 'points ' + ex(function () { return listState(e.points) + ' ' + (e.points === e.animatedPoints); }); },
    function (e) { if (e.localName !== 'polyline' && e.localName !== 'polygon') return 'skip'; var k = pick(['append', 'insert', 'replace', 'remove', 'get', 'clear', 'init']), i = pick([0, 1, 2, 5, -1]); return 'points.' + k + ' ' + i + ' ' + ex(function () {
      var L = e.points, p = svg.createSVGPoint(); p.x = 9; p.y = 8;
      var r = k === 'append' ? L.appendItem(p) : k === 'insert' ? L.insertItemBefore(p, i) : k === 'replace' ? L.replaceItem(p, i) : k === 'remove' ? L.removeItem(i) : k === 'get' ? L.getItem(i) : k === 'clear' ? L.clear() : L.initialize(p);
      return (r && r.x !== undefined ? num(r.x) + ',' + num(r.y) : r) + ' ' + listState(L) + ' ' + JSON.stringify(e.getAttribute('points')); }); },
    function (e) { if (e.localName === 'marker') return 'skip'; return 'transform ' + ex(function () { return listState((e.localName === 'linearGradient' ? e.gradientTransform : e.transform).baseVal); }); },
    function (e) { if (e.localName === 'marker' || e.localName === 'linearGradient') return 'skip'; var k = pick(['append', 'insert', 'replace', 'remove', 'consolidate', 'clear', 'fromMatrix']), i = pick([0, 1, 3, -1]); return 'transform.' + k + ' ' + i + ' ' + ex(function () {
      var L = e.transform.baseVal, t = svg.createSVGTransform(); var m = pick([0, 1, 2, 3, 4]);
      if (m === 0) t.setTranslate(3, 4); else if (m === 1) t.setRotate(30, 1, 2); else if (m === 2) t.setScale(2, 3); else if (m === 3) t.setSkewX(20); else { var mm = svg.createSVGMatrix(); mm.a = 2; mm.e = 7; t.setMatrix(mm); }
      var r = k === 'append' ? L.appendItem(t) : k === 'insert' ? L.insertItemBefore(t, i) : k === 'replace' ? L.replaceItem(t, i) : k === 'remove' ? L.removeItem(i) : k === 'consolidate' ? L.consolidate() : k === 'clear' ? L.clear() : L.createSVGTransformFromMatrix(svg.createSVGMatrix().translate(1, 2));
      return (r && r.type !== undefined ? r.type + ' ' + num(r.angle) : r) + ' ' + listState(L) + ' ' + JSON.stringify(e.getAttribute('transform')); }); },
    function (e) { if (e.localName !== 'text') return 'skip'; var a = pick(['x', 'y', 'dx', 'dy', 'rotate']); return 'textList ' + a + ' ' + ex(function () { return listState(e[a].baseVal); }); },
    function (e) { if (e.localName !== 'text') return 'skip'; var a = pick(['x', 'dx', 'rotate']), k = pick(['append', 'remove', 'get', 'insert']), i = pick([0, 1, 9]); return 'textList.' + k + ' ' + a + ' ' + i + ' ' + ex(function () {
      var L = e[a].baseVal, it = a === 'rotate' ? svg.createSVGNumber() : svg.createSVGLength(); it.value = 6;
      var r = k === 'append' ? L.appendItem(it) : k === 'remove' ? L.removeItem(i) : k === 'get' ? L.getItem(i) : L.insertItemBefore(it, i);
      return num(r.value) + ' ' + listState(L) + ' ' + JSON.stringify(e.getAttribute(a)); }); },
    function (e) { if (e.localName !== 'marker') return 'skip'; return 'orient ' + ex(function () { var a = e.orientAngle.baseVal; return e.orientType.baseVal + ' ' + num(a.value) + ' ' + num(a.valueInSpecifiedUnits) + ' ' + a.unitType + ' ' + a.valueAsString; }); },
    function (e) { if (e.localName !== 'marker') return 'skip'; var u = pick([1, 2, 3, 4, 0, 5]), v = pick([90, 1.5, -30]); return 'angle.newValue ' + u + ' ' + v + ' ' + ex(function () { var a = e.orientAngle.baseVal; a.newValueSpecifiedUnits(u, v); return num(a.value) + ' ' + a.valueAsString + ' ' + e.getAttribute('orient'); }); },
    function (e) { if (e.localName !== 'marker') return 'skip'; var t = pick(['45deg', '1rad', '100grad', '0.25turn', 'x', '30']); return 'angle.valueAsString= ' + t + ' ' + ex(function () { var a = e.orientAngle.baseVal; a.valueAsString = t; return num(a.value) + ' ' + a.unitType + ' ' + e.getAttribute('orient'); }); },
    function (e) { if (e.localName !== 'svg') return 'skip'; return 'create ' + ex(function () { var l = e.createSVGLength(), n = e.createSVGNumber(), a = e.createSVGAngle(); return [l.value, l.unitType, n.value, a.value, a.unitType].join(',') + ' ' + Object.prototype.toString.call(l); }); },
    function (e) { if (e.localName !== 'svg') return 'skip'; var u = pick([1, 2, 5, 7, 9]); return 'createLength.convert ' + u + ' ' + ex(function () { var l = e.createSVGLength(); l.value = 96; l.convertToSpecifiedUnits(u); return lenState(l); }); },
  ];
  for (var i = 0; i < 3000; i++) {
    if (i % 12 == 0) fresh();
    var e = els[Math.floor(R() * els.length)];
    var r = ops[Math.floor(R() * ops.length)](e);
    if (r !== 'skip') out(i + ' ' + e.localName + ' ' + r);
  }
}
