// Seeded chains of 2D matrix operations (the Self forms on one DOMMatrix
// against the copying forms on a DOMMatrixReadOnly, both printed), each
// ending with the six numbers rounded to 1e-9, is2D, isIdentity and a
// transformed point; then a table of constructor texts and arrays,
// fromMatrix dictionaries, conversions, DOMPoint and DOMRect members.
function main() {
  var R = rng(4321);
  function num(v) { if (typeof v !== 'number') return typeof v + ':' + v; if (v !== v) return 'NaN'; var r = Math.round(v * 1e9) / 1e9; return String(Object.is(r, -0) ? 0 : r); }
  function six(m) { return [m.a, m.b, m.c, m.d, m.e, m.f].map(num).join(','); }
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function small() { return pick([0, 1, -1, 2, 0.5, -3, 10, 45, 90, 30, -0.25, 7]); }
  var OPS = [
    function () { var x = small(), y = small(); return ['translate', [x, y]]; },
    function () { var s = small(); return ['scale', [s]]; },
    function () { return ['scale', [small(), small()]]; },
    function () { return ['scale', [small(), small(), 1, small(), small()]]; },
    function () { return ['rotate', [small()]]; },
    function () { return ['skewX', [pick([0, 10, -30, 45])]]; },
    function () { return ['skewY', [pick([0, 10, -30, 45])]]; },
    function () { return ['flipX', []]; },
    function () { return ['flipY', []]; },
    function () { return ['inverse', []]; },
    function () { return ['multiply', [{ a: small(), b: small(), c: small(), d: small(), e: small(), f: small() }]]; },
    function () { return ['multiply', [{ m11: small(), m22: small(), m41: small() }]]; },
    function () { return ['multiply', [[small(), 0, 0, small(), small(), small()]]]; },
    function () { return ['preMultiply', [{ a: small(), d: small(), e: small() }]]; },
  ];
  var SELF = { translate: 'translateSelf', scale: 'scaleSelf', rotate: 'rotateSelf', skewX: 'skewXSelf', skewY: 'skewYSelf',
    inverse: 'invertSelf', multiply: 'multiplySelf', preMultiply: 'preMultiplySelf' };
  for (var ep = 0; ep < 250; ep++) {
    var init = pick([undefined, [1, 0, 0, 1, 0, 0], [small(), small(), small(), small(), small(), small()], 'matrix(2, 0, 0, 2, 5, 6)', ' matrix(1,0,0,1,3,4)']);
    var m = new DOMMatrix(init), ro = new DOMMatrixReadOnly(init), log = [];
    var steps = 1 + Math.floor(R() * 5);
    for (var s = 0; s < steps; s++) {
      var op = pick(OPS)();
      log.push(op[0] + JSON.stringify(op[1]));
      // An array stands for a matrix of its six numbers.
      if (Array.isArray(op[1][0])) op[1][0] = new DOMMatrix(op[1][0]);
      if (op[0] === 'preMultiply') ro = DOMMatrixReadOnly.fromMatrix(op[1][0]).multiply(ro);
      else if (op[0] === 'flipX' || op[0] === 'flipY') { ro = ro[op[0]](); m = m[op[0]](); continue; }
      else ro = ro[op[0]].apply(ro, op[1]);
      var r = m[SELF[op[0]]].apply(m, op[1]);
      if (r !== m) log.push('NOT-SELF');
    }
    var p = m.transformPoint(new DOMPoint(small(), small()));
    out(ep + ' ' + JSON.stringify(init) + ' ' + log.join(' ') + ' => ' + six(m) + ' | ' + six(ro) + ' ' + m.is2D + m.isIdentity + ' ' + [p.x, p.y, p.z, p.w].map(num).join(','));
  }
  var CASES = [
    "new DOMMatrix().toString()",
    "new DOMMatrix([1.5, -0, 1e21, 1e-7, 0.1, 3]).toString()",
    "new DOMMatrix('matrix(1,2,3,4,5,6)').toString()",
    "new DOMMatrix('matrix(1, 2, 3, 4, 5)')",
    "new DOMMatrix('none').isIdentity",
    "new DOMMatrix('').isIdentity",
    "new DOMMatrix('bogus')",
    "new DOMMatrix('translate(10px, 20px) rotate(0deg)').toString()",
    "new DOMMatrix('translateX(5em)')",
    "new DOMMatrix([1,2,3,4,5])",
    "new DOMMatrix([1,0,0,1,5,6]).is2D",
    "new DOMMatrix(['1','2','3','4','5','6']).toString()",
    "new DOMMatrix([NaN, 1, 0, 1, 0, 0]).toString()",
    "new DOMMatrix([1,0,0,0,0,1,0,0,0,0,1,0,7,8,0,1]).toString()",
    "new DOMMatrix([1,0,0,0,0,1,0,0,0,0,1,0,7,8,0,1]).is2D",
    "new DOMMatrix(5)",
    "new DOMMatrix(null).isIdentity",
    "DOMMatrix.fromMatrix({a: 2, m11: 3})",
    "DOMMatrix.fromMatrix({a: 2, m11: 2}).a",
    "DOMMatrix.fromMatrix({m11: 2, m22: 3}).toString()",
    "DOMMatrix.fromMatrix({is2D: true, m33: 2})",
    "DOMMatrix.fromMatrix(undefined).isIdentity",
    "DOMMatrix.fromMatrix({e: '5'}).e",
    "DOMMatrix.fromMatrix(new DOMMatrixReadOnly([1,2,3,4,5,6])) instanceof DOMMatrix",
    "DOMMatrixReadOnly.fromMatrix({a: 2}) instanceof DOMMatrix",
    "DOMMatrix.fromFloat64Array(new Float64Array([1,2,3,4,5,6])).toString()",
    "DOMMatrix.fromFloat32Array(new Float32Array([1.1,2,3,4,5,6])).a",
    "DOMMatrix.fromFloat64Array(new Float64Array(5))",
    "Array.from(new DOMMatrix([1,2,3,4,5,6]).toFloat64Array()).join()",
    "JSON.stringify(new DOMMatrix([1,2,3,4,5,6]))",
    "var m = new DOMMatrix(); m.a = 5; m.m12 = 2; m.m41 = 9; m.toString()",
    "var m = new DOMMatrixReadOnly(); try { m.a = 5 } catch (e) {} m.a",
    "'use strict'; var m = new DOMMatrixReadOnly(); m.a = 5; return m.a",
    "typeof DOMMatrixReadOnly.prototype.translateSelf + typeof DOMMatrix.prototype.translateSelf",
    "Object.keys(new DOMMatrix()).length",
    "new DOMMatrix([0,0,0,0,0,0]).inverse().toString()",
    "new DOMMatrix([2,0,0,2,0,0]).inverse().toString()",
    "var m = new DOMMatrix([0,0,0,0,1,1]); m.invertSelf(); return m.is2D + ' ' + m.a",
    "new DOMMatrix().rotate(30, 40).toString()",
    "new DOMMatrix().rotateFromVector(1, 1).toString()",
    "new DOMMatrix().rotateAxisAngle(0, 0, 1, 90).toString()",
    "new DOMMatrix().translate(1, 2, 3).is2D",
    "new DOMMatrix().scale3d(2).is2D",
    "new DOMMatrix().scaleNonUniform ? new DOMMatrix().scaleNonUniform(2, 3).toString() : 'none'",
    "new DOMMatrix().skewX().toString()",
    "new DOMMatrix().setMatrixValue('matrix(2,0,0,2,1,1)').toString()",
    "new DOMMatrix().setMatrixValue('x')",
    "new DOMMatrix([1,2,3,4,5,6]).transformPoint().toJSON ? JSON.stringify(new DOMMatrix([1,2,3,4,5,6]).transformPoint()) : 'none'",
    "JSON.stringify(new DOMMatrix([1,2,3,4,5,6]).transformPoint({x: 1, y: 1, z: 5, w: 2}))",
    "new DOMMatrix().multiply({a: 1, m11: 2})",
    "new DOMMatrix().multiply(null).isIdentity",
    "new DOMMatrix().multiply({is2D: false}).is2D",
    "new DOMMatrix().multiply({m13: 1}).is2D",
    "typeof WebKitCSSMatrix + ' ' + (WebKitCSSMatrix === DOMMatrix)",
    // Points.
    "JSON.stringify(new DOMPoint())",
    "JSON.stringify(new DOMPoint(1, '2', null, undefined))",
    "JSON.stringify(DOMPoint.fromPoint({x: 3, w: 0}))",
    "var p = new DOMPoint(1, 2); p.x = '5'; return typeof p.x + p.x",
    "var p = new DOMPoint(1, 2); p.x = 'q'; return p.x",
    "typeof DOMPointReadOnly",
    "typeof DOMPointReadOnly === 'function' ? new DOMPointReadOnly(1, 2) instanceof DOMPointReadOnly : 'none'",
    "new DOMPoint(1, 2) instanceof (typeof DOMPointReadOnly === 'function' ? DOMPointReadOnly : Object)",
    "JSON.stringify(new DOMPoint(1, 2).matrixTransform ? new DOMPoint(1, 2).matrixTransform(new DOMMatrix([2, 0, 0, 2, 1, 1])) : 'none')",
    "Object.keys(new DOMPoint(1, 2)).join()",
    "Object.getOwnPropertyNames(DOMPoint.prototype).sort().join()",
    // Rectangles.
    "JSON.stringify(new DOMRect(1, 2, -3, -4))",
    "var r = new DOMRect(1, 2, 3, 4); r.width = -10; return [r.left, r.right, r.x].join()",
    "var r = new DOMRect(); r.left = 5; return r.left + ' ' + r.x",
    "JSON.stringify(DOMRect.fromRect({x: 1, height: 7}))",
    "JSON.stringify(DOMRect.fromRect())",
    "new DOMRect(NaN, 0, 1, 1).left",
    "new DOMRect('1', '2', '3', '4').right",
    "new DOMRect(1) instanceof DOMRectReadOnly",
    "var r = new DOMRectReadOnly(1, 2, 3, 4); try { r.x = 9 } catch (e) { return e.name } return r.x",
    "Object.keys(new DOMRect(1, 2, 3, 4)).join()",
    "Object.getOwnPropertyNames(DOMRectReadOnly.prototype).sort().join()",
    "typeof DOMQuad === 'function' ? JSON.stringify(DOMQuad.fromRect({x: 1, y: 2, width: 3, height: 4}).getBounds()) : 'none'",
    "typeof DOMQuad === 'function' ? JSON.stringify(new DOMQuad({x: 0, y: 0}, {x: 2, y: 0}, {x: 2, y: 2}, {x: 0, y: 2}).p3) : 'none'",
    "new DOMRect(Infinity, 0, -Infinity, 0).right",
    "document.createElement('div').getBoundingClientRect() instanceof DOMRect",
    "document.body.getClientRects() instanceof DOMRectList",
    "document.body.getClientRects().item(99)",
  ];
  for (var ci = 0; ci < CASES.length; ci++) {
    var src = CASES[ci];
    if (!/return /.test(src)) { var parts = src.split('; '); parts[parts.length - 1] = 'return ' + parts[parts.length - 1]; src = parts.join('; '); }
    var f; try { f = new Function(src); } catch (e) { out('case ' + ci + ' COMPILE ' + e); continue; }
    out('case ' + ci + ' ' + CASES[ci].slice(0, 70) + ' => ' + ex(function () { var r = f(); return r instanceof DOMMatrixReadOnly ? 'M(' + six(r) + ')' : r; }));
  }
}
