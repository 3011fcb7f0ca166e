// Seeded geometry of inline SVG: bounding boxes, path lengths and points,
// fill and stroke hit tests, current transforms under transforms and nested
// viewports, and the matrices and points of the SVG root (createSVGMatrix,
// createSVGPoint, createSVGTransform) next to DOMMatrix and DOMPoint.
// Numbers are rounded to 3 decimals.
function main() {
  var R = rng(8123);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function int(n) { return Math.floor(R() * n); }
  function num(v) { return typeof v === 'number' ? String(Math.round(v * 1000) / 1000).replace(/^-0$/, '0') : String(v); }
  function six(m) { return m ? [m.a, m.b, m.c, m.d, m.e, m.f].map(num).join(' ') : String(m); }
  function pt(p) { return p ? num(p.x) + ',' + num(p.y) : String(p); }
  function box(b) { return b ? [b.x, b.y, b.width, b.height].map(num).join(' ') : String(b); }
  var sb = document.getElementById('sandbox');
  function shape() {
    var k = int(7), a = function () { return int(40); };
    if (k === 0) return '<rect x="' + a() + '" y="' + a() + '" width="' + (1 + a()) + '" height="' + (1 + a()) + '"/>';
    if (k === 1) return '<circle cx="' + a() + '" cy="' + a() + '" r="' + (1 + int(20)) + '"/>';
    if (k === 2) return '<ellipse cx="' + a() + '" cy="' + a() + '" rx="' + (1 + int(20)) + '" ry="' + (1 + int(10)) + '"/>';
    if (k === 3) return '<line x1="' + a() + '" y1="' + a() + '" x2="' + a() + '" y2="' + a() + '"/>';
    if (k === 4 || k === 5) {
      var s = '', n = 2 + int(4);
      for (var i = 0; i < n; i++) s += a() + ',' + a() + ' ';
      return '<' + (k === 4 ? 'polyline' : 'polygon') + ' points="' + s.trim() + '"/>';
    }
    var d = 'M' + a() + ' ' + a(), m = 1 + int(4);
    for (var j = 0; j < m; j++) {
      var c = pick(['L', 'l', 'H', 'V', 'C', 'Q', 'A', 'S', 'T', 'Z']);
      if (c === 'L' || c === 'l' || c === 'T') d += c + a() + ' ' + a();
      else if (c === 'H' || c === 'V') d += c + a();
      else if (c === 'C') d += 'C' + [a(), a(), a(), a(), a(), a()].join(' ');
      else if (c === 'Q' || c === 'S') d += c + [a(), a(), a(), a()].join(' ');
      else if (c === 'A') d += 'A' + [1 + int(20), 1 + int(20), int(90), int(2), int(2), a(), a()].join(' ');
      else d += 'Z';
    }
    return '<path d="' + d + '"' + (R() < 0.3 ? ' pathLength="' + pick([10, 100, 1]) + '"' : '') + '/>';
  }
  function tf() { return pick(['', 'translate(5 7)', 'scale(2)', 'rotate(30)', 'rotate(45 10 10)', 'matrix(1 0.5 0 1 3 4)', 'skewX(20)', 'translate(1) scale(0.5 2)']); }
  var svg, els;
  function fresh() {
    var s = '<svg id=root width="200" height="150"' + (R() < 0.3 ? ' style="border: 3px solid; padding: 2px 5px"' : '') + (R() < 0.5 ? ' viewBox="' + pick(['0 0 100 75', '-10 -10 50 50', '0 0 400 300']) + '"' : '') +
      (R() < 0.3 ? ' preserveAspectRatio="' + pick(['none', 'xMinYMin slice', 'xMaxYMax meet']) + '"' : '') + '>';
    for (var i = 0; i < 4; i++) {
      var t = tf(), w = R() < 0.3;
      if (w) s += '<svg x="' + int(20) + '" y="' + int(20) + '" width="' + (10 + int(90)) + '" height="' + (10 + int(90)) + '"' + (R() < 0.5 ? ' viewBox="0 0 50 50"' : '') + '>';
      s += '<g transform="' + t + '">' + shape() + shape() + '</g>' + shape();
      if (w) s += '</svg>';
    }
    sb.innerHTML = s + '<g id=empty></g><rect id=hidden width=5 height=5 display=none /></svg>';
    svg = sb.firstChild;
    els = Array.prototype.slice.call(svg.querySelectorAll('*'));
    els.push(svg);
  }
  function geo(e) { return typeof e.getTotalLength === 'function' && /^(path|rect|circle|ellipse|line|polyline|polygon)$/.test(e.localName); }
  var ops = [
    function (e) { return 'getBBox ' + ex(function () { return box(e.getBBox()); }); },
    function (e) { if (!geo(e)) return 'skip'; return 'getTotalLength ' + ex(function () { return num(e.getTotalLength()); }); },
    function (e) { if (!geo(e)) return 'skip'; var d = pick([0, 1, 5.5, 20, 1e6, -3]); return 'getPointAtLength ' + d + ' ' + ex(function () { var p = e.getPointAtLength(d); return pt(p) + ' ' + Object.prototype.toString.call(p); }); },
    function (e) { if (!geo(e)) return 'skip'; var x = int(50), y = int(50); return 'isPointInFill ' + x + ',' + y + ' ' + ex(function () { var p = svg.createSVGPoint(); p.x = x; p.y = y; return e.isPointInFill(p) + ' ' + e.isPointInFill({ x: x, y: y }); }); },
    function (e) { if (!geo(e)) return 'skip'; var x = int(50), y = int(50); return 'isPointInStroke ' + x + ',' + y + ' ' + ex(function () { return e.isPointInStroke(new DOMPoint(x, y)); }); },
    function (e) { return 'getCTM ' + ex(function () { return six(e.getCTM()); }); },
    function (e) { return 'getScreenCTM ' + ex(function () { var m = e.getScreenCTM(); var r = svg.getBoundingClientRect(); return m ? six(m.translate(-r.left, -r.top)) : String(m); }); },
    function (e) { return 'clientRect ' + ex(function () { var r = e.getBoundingClientRect(), o = svg.getBoundingClientRect(); return box(new DOMRect(r.x - o.x, r.y - o.y, r.width, r.height)) + ' #' + e.getClientRects().length; }); },
    function (e) { return 'owners ' + ex(function () { var o = e.ownerSVGElement, v = e.viewportElement; return (o ? o.id || o.localName : 'null') + ' ' + (v ? v.id || v.localName : 'null'); }); },
    function (e) { if (!geo(e)) return 'skip'; return 'pathLength ' + ex(function () { var p = e.pathLength; return p ? num(p.baseVal) + ' ' + num(p.animVal) : 'none'; }); },
    function (e) { if (e.localName !== 'path') return 'skip'; return 'pathSegs ' + ex(function () { return typeof e.getPathData + ' ' + typeof e.pathSegList + ' ' + e.getAttribute('d').length; }); },
    function () { return 'svgMatrix ' + ex(function () {
      var m = svg.createSVGMatrix(), s = [six(m), Object.prototype.toString.call(m)];
      m.a = 2; m.e = 5; s.push(six(m));
      s.push(six(m.multiply(svg.createSVGMatrix())), six(m.translate(3, 4)), six(m.scale(2)), six(m.rotate(90)), six(m.inverse()), six(m.skewX(45)), six(m.flipX()));
      return s.join(' | '); }); },
    function () { return 'svgMatrixInverseSingular ' + ex(function () { var m = svg.createSVGMatrix(); m.a = 0; m.d = 0; return six(m.inverse()); }); },
    function () { var a = int(90), x = int(9), y = int(9); return 'svgTransform ' + a + ' ' + x + ' ' + y + ' ' + ex(function () {
      var t = svg.createSVGTransform(), s = [t.type + ':' + six(t.matrix)];
      t.setTranslate(x, y); s.push(t.type + ':' + six(t.matrix) + ':' + num(t.angle));
      t.setRotate(a, x, y); s.push(t.type + ':' + six(t.matrix) + ':' + num(t.angle));
      t.setScale(2, 3); s.push(t.type + ':' + six(t.matrix));
      t.setSkewY(a / 2); s.push(t.type + ':' + six(t.matrix) + ':' + num(t.angle));
      var m = svg.createSVGMatrix(); m.b = 2; m.e = x; t.setMatrix(m); m.a = 9; s.push(t.type + ':' + six(t.matrix));
      return s.join(' | '); }); },
    function () { var x = int(20), y = int(20); return 'svgPoint ' + x + ',' + y + ' ' + ex(function () {
      var p = svg.createSVGPoint(); p.x = x; p.y = y;
      var m = svg.createSVGMatrix().translate(3, 4).rotate(90);
      return Object.prototype.toString.call(p) + ' ' + pt(p.matrixTransform(m)) + ' ' + pt(new DOMPoint(x, y).matrixTransform(new DOMMatrix([2, 0, 0, 2, 1, 1]))) + ' ' + pt(new DOMPoint(x, y).matrixTransform({ a: 1, b: 0, c: 0, d: 1, e: 7, f: 8 })); }); },
    function () { return 'svgRect ' + ex(function () { var r = svg.createSVGRect(); r.x = 3; r.width = -2; return box(r) + ' ' + Object.prototype.toString.call(r) + ' ' + r.left; }); },
    function () { var v = [int(5) - 2, int(5) - 2, int(5) - 2, int(5) - 2, int(9), int(9)]; var op = pick(['multiply', 'translate', 'scale', 'scale6', 'rotate', 'rotateOrigin', 'skewX', 'skewY', 'inverse', 'flipY', 'preMultiplySelf', 'transformPoint', 'setMatrixValue', 'string', 'fromMatrix', 'rotateFromVector', 'rotateAxisAngle', 'scaleNonUniform', 'scale3d', 'translateZ', 'm16', 'json']);
      return 'DOMMatrix ' + v.join(',') + ' ' + op + ' ' + ex(function () {
        var m = new DOMMatrix(v), r;
        if (op === 'multiply') r = m.multiply(new DOMMatrix([1, 1, 0, 1, 2, 3]));
        else if (op === 'translate') r = m.translate(v[4], v[5]);
        else if (op === 'scale') r = m.scale(v[0]);
        else if (op === 'scale6') r = m.scale(2, 3, 1, v[4], v[5]);
        else if (op === 'rotate') r = m.rotate(v[4] * 10);
        else if (op === 'rotateOrigin') r = m.rotate(30, 60);
        else if (op === 'skewX') r = m.skewX(v[4] * 5);
        else if (op === 'skewY') r = m.skewY(v[5] * 5);
        else if (op === 'inverse') r = m.inverse();
        else if (op === 'flipY') r = m.flipY();
        else if (op === 'preMultiplySelf') r = m.preMultiplySelf({ e: 4, f: 5 });
        else if (op === 'transformPoint') return pt(m.transformPoint({ x: 3, y: 4 })) + ' ' + num(m.transformPoint(new DOMPoint(1, 1, 0, 1)).w);
        else if (op === 'setMatrixValue') r = m.setMatrixValue(pick(['translate(3px, 4px)', 'matrix(1, 2, 3, 4, 5, 6)', 'rotate(90deg)', 'none', 'scale(2)', 'bogus']));
        else if (op === 'string') r = new DOMMatrix(pick(['matrix(1,0,0,1,5,6)', 'translate(10px)', 'scale(2, 3) rotate(45deg)', '', 'matrix(1 0 0 1 5 6)', 'x']));
        else if (op === 'fromMatrix') r = DOMMatrix.fromMatrix(pick([{ a: 2 }, { m11: 3, m22: 4 }, { a: 1, m11: 2 }, undefined]));
        else if (op === 'rotateFromVector') r = m.rotateFromVector(v[4], v[5]);
        else if (op === 'rotateAxisAngle') r = m.rotateAxisAngle(0, 0, 1, 90);
        else if (op === 'scaleNonUniform') r = m.scaleNonUniform ? m.scaleNonUniform(2, 3) : 'none';
        else if (op === 'scale3d') r = m.scale3d(2);
        else if (op === 'translateZ') r = m.translate(1, 2, 3);
        else if (op === 'm16') r = new DOMMatrix([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, v[4], v[5], 0, 1]);
        else if (op === 'json') return JSON.stringify(m.toJSON()).length + ' ' + m.toString();
        if (typeof r === 'string') return r;
        return six(r) + ' ' + r.is2D + ' ' + r.isIdentity + ' ' + (r === m) + ' ' + num(r.m33) + ' ' + num(r.m43);
      }); },
    function () { var v = [0, 0, 0, 0, 0, 0].map(function () { return Math.round((R() * 8 - 4) * 100) / 100; }), steps = [];
      return 'DOMMatrix chain ' + v.join(',') + ' ' + ex(function () {
        var m = new DOMMatrix(v);
        for (var k = 0; k < 5; k++) {
          var op = pick(['translateSelf', 'scaleSelf', 'rotateSelf', 'skewXSelf', 'skewYSelf', 'multiplySelf', 'preMultiplySelf', 'invertSelf', 'flipX', 'scale', 'fromFloat64Array', 'transformPoint']), a = int(90) - 45, b = int(20) - 10;
          steps.push(op + '(' + a + ',' + b + ')');
          if (op === 'multiplySelf' || op === 'preMultiplySelf') m[op](new DOMMatrix([1, a / 10, b / 10, 1, a, b]));
          else if (op === 'invertSelf') m.invertSelf();
          else if (op === 'flipX') m = m.flipX();
          else if (op === 'scale') m = m.scale(b || 1, 2, 1, a, b);  // whole factors: Chromium rounds these to float
          else if (op === 'fromFloat64Array') m = DOMMatrix.fromFloat64Array(new Float64Array([m.a, m.b, m.c, m.d, m.e, m.f]));
          else if (op === 'transformPoint') steps.push(pt(m.transformPoint(new DOMPoint(a, b))));
          else if (op === 'translateSelf' || op === 'scaleSelf') m[op](a / 10, b / 10);
          else m[op](a);
        }
        return steps.join(' ') + ' = ' + six(m) + ' ' + m.isIdentity; }); },
    function () { var v = [int(5), int(5), int(5), 1]; return 'DOMPoint ' + v.join(',') + ' ' + ex(function () {
      var p = new DOMPoint(v[0], v[1], v[2], v[3]), q = DOMPoint.fromPoint({ x: v[0], z: 2 });
      var ro = typeof DOMPointReadOnly === 'function' ? new DOMPointReadOnly(1, 2) : null;
      return [pt(p), num(p.z), num(p.w), pt(q), num(q.z), JSON.stringify(p.toJSON ? p.toJSON() : p), ro ? Object.prototype.toString.call(ro) : 'none', String(ro instanceof DOMPoint)].join(' '); }); },
  ];
  for (var i = 0; i < 2500; i++) {
    if (i % 25 == 0) fresh();
    var e = els[Math.floor(R() * els.length)];
    var r = ops[Math.floor(R() * ops.length)](e);
    if (r !== 'skip') out(i + ' ' + (e.id || e.localName) + ' ' + r);
  }
}
