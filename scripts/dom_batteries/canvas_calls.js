// compare: by key
// The 2D context's calls: transforms, exceptions of the path and paint
// calls, image data in and out (solid pixels only), hit tests, Path2D
// from path data, the canvas element's size and its data URLs. Pixel
// reads are of solid fills on whole pixels, which every browser agrees on.
function main() {
  var host = document.getElementById('sandbox');
  function canvas(w, h) { var c = document.createElement('canvas'); c.width = w === undefined ? 20 : w; c.height = h === undefined ? 20 : h; host.appendChild(c); return c; }
  function fresh(w, h) { return canvas(w, h).getContext('2d'); }
  function num(v) { return Object.is(v, -0) ? '0' : String(Math.round(v * 1e6) / 1e6); }
  function mat(ctx) { var m = ctx.getTransform(); return [m.a, m.b, m.c, m.d, m.e, m.f].map(num).join(','); }
  function px(ctx, x, y) { return Array.prototype.join.call(ctx.getImageData(x, y, 1, 1).data, ','); }

  // Transforms.
  var T = [
    ['translate', [10, 20]], ['translate', [NaN, 5]], ['translate', [Infinity, 5]], ['scale', [2, 3]], ['scale', [0, 1]],
    ['scale', [-1, 1]], ['scale', [2, NaN]], ['rotate', [Math.PI / 2]], ['rotate', [Infinity]], ['rotate', [NaN]],
    ['transform', [1, 2, 3, 4, 5, 6]], ['transform', [1, 0, 0, 1, Infinity, 0]], ['setTransform', [2, 0, 0, 2, 1, 1]],
    ['setTransform', [1, 0, 0, 1, NaN, 0]], ['setTransform', [{ a: 3, b: 0, c: 0, d: 3, e: 7, f: 8 }]],
    ['setTransform', [{ m11: 2, m22: 4, m41: 5, m42: 6 }]], ['setTransform', [{}]], ['setTransform', []],
    ['setTransform', [{ a: 1, m11: 2 }]], ['setTransform', [{ is2D: false, m33: 2 }]], ['setTransform', [{ a: NaN }]],
    ['setTransform', [1, 2, 3]], ['setTransform', [5]], ['setTransform', [null]], ['setTransform', [new DOMMatrix([1, 2, 3, 4, 5, 6])]],
    ['resetTransform', []],
    ['transform', [0, 0, 0, 0, 0, 0]], ['scale', ['2', '3']], ['translate', [1]],
  ];
  out('DOMMatrix from text => ' + ex(function () { var m = new DOMMatrix('translate(3px, 4px) rotate(90deg)'); return [m.a, m.b, m.c, m.d, m.e, m.f].map(num).join(','); }));
  T.forEach(function (t, i) {
    var ctx = fresh();
    ctx.translate(1, 2); ctx.scale(2, 2);
    out('transform ' + i + ' ' + t[0] + ' => ' + ex(function () { ctx[t[0]].apply(ctx, t[1]); return mat(ctx); }));
  });
  var tc = fresh();
  var m1 = tc.getTransform(); m1.a = 9;
  out('getTransform is a copy => ' + mat(tc) + ' ' + (m1 instanceof DOMMatrix) + ' ' + m1.is2D);
  tc.rotate(Math.PI / 6); tc.translate(3, 4); tc.scale(1.5, 0.5);
  out('composed transform => ' + mat(tc));

  // Path calls with bad numbers.
  var P = [
    ['arc', [10, 10, -1, 0, 1]], ['arc', [10, 10, 0, 0, 1]], ['arc', [10, 10, NaN, 0, 1]], ['arc', [10, 10, -Infinity, 0, 1]],
    ['arc', [NaN, 10, -1, 0, 1]], ['arcTo', [0, 0, 10, 10, -2]], ['arcTo', [0, 0, 10, 10, NaN]],
    ['ellipse', [10, 10, -1, 5, 0, 0, 1]], ['ellipse', [10, 10, 5, -1, 0, 0, 1]], ['ellipse', [10, 10, 5, 5, 0, 0, 1]],
    ['ellipse', [10, 10, -1, 5, Infinity, 0, 1]], ['ellipse', [10, 10, 5, 5, 0, 0]],
    ['roundRect', [0, 0, 10, 10]], ['roundRect', [0, 0, 10, 10, []]], ['roundRect', [0, 0, 10, 10, [1]]],
    ['roundRect', [0, 0, 10, 10, [1, 2]]], ['roundRect', [0, 0, 10, 10, [1, 2, 3]]], ['roundRect', [0, 0, 10, 10, [1, 2, 3, 4]]],
    ['roundRect', [0, 0, 10, 10, [1, 2, 3, 4, 5]]], ['roundRect', [0, 0, 10, 10, -1]], ['roundRect', [0, 0, 10, 10, [1, -1]]],
    ['roundRect', [0, 0, 10, 10, { x: 2, y: 3 }]], ['roundRect', [0, 0, 10, 10, [{ x: -2, y: 3 }]]],
    ['roundRect', [0, 0, 10, 10, [{ x: 2 }]]], ['roundRect', [0, 0, 10, 10, new DOMPoint(1, 2)]],
    ['roundRect', [0, 0, 10, 10, [NaN]]], ['roundRect', [0, 0, 10, 10, [Infinity]]], ['roundRect', [NaN, 0, 10, 10, [-1]]],
    ['roundRect', [0, 0, 10, 10, [{ x: NaN, y: 1 }]]], ['roundRect', [0, 0, 10, 10, null]], ['roundRect', [0, 0, 10, 10, '3']],
    ['roundRect', [0, 0, 10, 10, [1, { x: 1, y: 2 }]]], ['roundRect', [0, 0, -10, 10, [2]]], ['roundRect', [0, 0, 10, 10, [{ x: 1, y: -0.5 }]]],
    ['roundRect', [0, 0, 10, 10, {}]],
    ['moveTo', [1]], ['lineTo', [Infinity, 1]], ['rect', [0, 0, NaN, 1]], ['quadraticCurveTo', [1, 2, 3]],
  ];
  P.forEach(function (p, i) {
    ['ctx', 'path'].forEach(function (on) {
      var target = on === 'ctx' ? fresh() : new Path2D();
      out('path call ' + i + ' ' + on + ' ' + p[0] + ' ' + JSON.stringify(p[1]) + ' => ' + ex(function () { return target[p[0]].apply(target, p[1]); }));
    });
  });

  // Gradients and their stops.
  var G = [
    ['createLinearGradient', [0, 0, 10, 10]], ['createLinearGradient', [0, 0, NaN, 10]], ['createLinearGradient', [0, 0, Infinity, 10]],
    ['createLinearGradient', [0, 0, 10]], ['createLinearGradient', ['1', '2', '3', '4']],
    ['createRadialGradient', [0, 0, 1, 5, 5, 5]], ['createRadialGradient', [0, 0, -1, 5, 5, 5]], ['createRadialGradient', [0, 0, 1, 5, 5, -5]],
    ['createRadialGradient', [0, 0, -1, 5, 5, NaN]], ['createRadialGradient', [0, 0, 0, 0, 0, 0]], ['createRadialGradient', [0, 0, 1, 5, 5]],
    ['createConicGradient', [0, 10, 10]], ['createConicGradient', [NaN, 10, 10]], ['createConicGradient', [0, 10]],
    ['createConicGradient', [Infinity, 1, 1]],
  ];
  G.forEach(function (g, i) {
    var ctx = fresh();
    out('gradient ' + i + ' ' + g[0] + ' => ' + ex(function () { var r = ctx[g[0]].apply(ctx, g[1]); return Object.prototype.toString.call(r); }));
  });
  var STOPS = [[0, 'red'], [1, 'blue'], [0.5, 'rgba(0,0,0,0.5)'], [-0.1, 'red'], [1.1, 'red'], [NaN, 'red'], [Infinity, 'red'],
    [0.5, 'bogus'], [0.5, ''], [0.5, 'currentcolor'], [0.5, 'transparent'], ['0.5', 'red'], [0.5], [2, 'bogus'], [-0, 'red'],
    [0.5, null], [0.5, 'hsl(10 20% 30%)']];
  STOPS.forEach(function (s, i) {
    var grad = fresh().createLinearGradient(0, 0, 10, 0);
    out('addColorStop ' + i + ' ' + JSON.stringify(s) + ' => ' + ex(function () { return grad.addColorStop.apply(grad, s); }));
  });
  // Patterns.
  var srcCanvas = canvas(4, 4);
  srcCanvas.getContext('2d').fillRect(0, 0, 4, 4);
  ['repeat', 'repeat-x', 'repeat-y', 'no-repeat', '', null, undefined, 'REPEAT', 'bogus', 'repeat ', 0].forEach(function (r) {
    var ctx = fresh();
    out('createPattern ' + JSON.stringify(r) + (r === undefined ? ' undef' : '') + ' => ' + ex(function () { return Object.prototype.toString.call(ctx.createPattern(srcCanvas, r)); }));
  });
  out('createPattern zero canvas => ' + ex(function () { return fresh().createPattern(canvas(0, 4), 'repeat'); }));
  out('createPattern not image => ' + ex(function () { return fresh().createPattern({}, 'repeat'); }));
  out('createPattern null => ' + ex(function () { return fresh().createPattern(null, 'repeat'); }));

  // Image data.
  var SIZES = [[1, 1], [0, 1], [1, 0], [-1, 1], [-2, -3], [3.7, 2.2], [NaN, 2], [2, Infinity], ['2', '3'], [0.5, 1]];
  SIZES.forEach(function (s, i) {
    var ctx = fresh();
    out('createImageData ' + i + ' ' + JSON.stringify(s) + ' => ' + ex(function () { var d = ctx.createImageData(s[0], s[1]); return d.width + 'x' + d.height + ' ' + d.data.length; }));
    out('getImageData ' + i + ' ' + JSON.stringify(s) + ' => ' + ex(function () { var d = ctx.getImageData(5, 5, s[0], s[1]); return d.width + 'x' + d.height + ' ' + d.data.length; }));
  });
  out('createImageData from data => ' + ex(function () { var d = fresh().createImageData(new ImageData(3, 2)); return d.width + 'x' + d.height; }));
  out('createImageData null => ' + ex(function () { return fresh().createImageData(null); }));
  var gctx = fresh(10, 10);
  gctx.fillStyle = '#ff0000'; gctx.fillRect(2, 2, 4, 4);
  gctx.fillStyle = 'rgba(0, 0, 255, 0.5)'; gctx.fillRect(5, 5, 3, 3);
  [[0, 0], [2, 2], [5, 5], [6, 6], [4, 4], [7, 7], [8, 8], [-1, -1], [10, 10], [9, 0]].forEach(function (p) {
    out('getImageData pixel ' + p + ' => ' + px(gctx, p[0], p[1]));
  });
  out('getImageData negative size => ' + ex(function () { return Array.prototype.join.call(gctx.getImageData(6, 6, -4, -1).data, ','); }));
  // putImageData with dirty rectangles.
  var DIRTY = [[], [0, 0, 2, 2], [1, 1, 2, 2], [2, 2, -2, -2], [3, 3, -1, -3], [-1, -1, 3, 3], [0, 0, 0, 2], [0, 0, 10, 10],
    [1, 0, 1.5, 2.5], [NaN, 0, 2, 2], [0, 0, Infinity, 2]];
  DIRTY.forEach(function (d, i) {
    var ctx = fresh(6, 6);
    var img = ctx.createImageData(3, 3);
    for (var k = 0; k < 9; k++) { img.data[k * 4] = k * 20; img.data[k * 4 + 1] = 255 - k; img.data[k * 4 + 2] = 7; img.data[k * 4 + 3] = 255; }
    var r = ex(function () { ctx.putImageData.apply(ctx, [img, 1, 2].concat(d)); });
    var rows = [];
    for (var y = 0; y < 6; y++) { var row = []; for (var x = 0; x < 6; x++) { var p = ctx.getImageData(x, y, 1, 1).data; row.push(p[3] ? p[0] : '.'); } rows.push(row.join(' ')); }
    out('putImageData dirty ' + i + ' ' + JSON.stringify(d) + ' => ' + r + ' | ' + rows.join(' / '));
  });
  (function () {
    var ctx = fresh(4, 4);
    var img = ctx.createImageData(1, 1);
    img.data.set([200, 100, 50, 128]);
    ctx.putImageData(img, 1, 1);
    out('putImageData writes straight => ' + px(ctx, 1, 1));
    ctx.putImageData(img, -5, 1);
    out('putImageData outside => ' + px(ctx, 0, 1));
    out('putImageData non-ImageData => ' + ex(function () { ctx.putImageData({ width: 1, height: 1, data: [1, 2, 3, 4] }, 0, 0); }));
    out('putImageData too few => ' + ex(function () { ctx.putImageData(img, 0); }));
    out('putImageData five args => ' + ex(function () { ctx.putImageData(img, 0, 0, 1, 1); return 'ok'; }));
    out('putImageData NaN position => ' + ex(function () { ctx.putImageData(img, NaN, 0); return px(ctx, 0, 0); }));
  })();
  // Solid fills through transforms and globalAlpha, on whole pixels.
  (function () {
    var ctx = fresh(10, 10);
    ctx.translate(2, 3); ctx.scale(2, 1);
    ctx.fillStyle = '#00ff00'; ctx.fillRect(0, 0, 2, 2);
    out('fill transformed => ' + [px(ctx, 1, 3), px(ctx, 2, 3), px(ctx, 5, 4), px(ctx, 6, 4), px(ctx, 2, 5)].join(' | '));
    ctx.resetTransform(); ctx.globalAlpha = 0.5; ctx.fillStyle = '#0000ff'; ctx.fillRect(8, 8, 2, 2);
    out('fill half alpha => ' + px(ctx, 8, 8));
    ctx.globalAlpha = 1; ctx.globalCompositeOperation = 'copy'; ctx.fillStyle = 'rgba(255, 0, 0, 0.2)'; ctx.fillRect(0, 0, 1, 1);
    out('copy operator => ' + px(ctx, 0, 0) + ' ' + px(ctx, 2, 3));
    ctx.globalCompositeOperation = 'source-over'; ctx.clearRect(0, 0, 10, 10);
    ctx.fillStyle = 'currentcolor'; ctx.fillRect(0, 0, 1, 1);
    out('currentcolor fill => ' + px(ctx, 0, 0));
  })();

  // Clips, patterns, solid gradients and copies of a canvas, on whole pixels.
  (function () {
    var ctx = fresh(12, 12);
    ctx.save(); ctx.beginPath(); ctx.rect(2, 2, 4, 4); ctx.clip();
    ctx.fillStyle = '#ff0000'; ctx.fillRect(0, 0, 12, 12); ctx.restore();
    out('clip => ' + [px(ctx, 1, 1), px(ctx, 2, 2), px(ctx, 5, 5), px(ctx, 6, 6)].join(' | '));
    ctx.save(); ctx.beginPath(); ctx.rect(0, 0, 6, 12); ctx.clip(); ctx.beginPath(); ctx.rect(4, 0, 8, 12); ctx.clip();
    ctx.fillStyle = '#0000ff'; ctx.fillRect(0, 8, 12, 4); ctx.restore();
    out('clip intersection => ' + [px(ctx, 3, 9), px(ctx, 4, 9), px(ctx, 5, 9), px(ctx, 6, 9)].join(' | '));
    var tile = canvas(2, 2), t = tile.getContext('2d');
    t.fillStyle = '#00ff00'; t.fillRect(0, 0, 1, 1); t.fillStyle = '#0000ff'; t.fillRect(1, 1, 1, 1);
    var q = fresh(8, 8);
    ['repeat', 'repeat-x', 'repeat-y', 'no-repeat'].forEach(function (rep) {
      q.clearRect(0, 0, 8, 8);
      q.fillStyle = q.createPattern(tile, rep); q.fillRect(0, 0, 8, 8);
      out('pattern fill ' + rep + ' => ' + [px(q, 0, 0), px(q, 1, 1), px(q, 2, 0), px(q, 0, 2), px(q, 3, 3), px(q, 1, 0)].join(' | '));
    });
    var pat = q.createPattern(tile, 'repeat');
    pat.setTransform({ e: 1, f: 0 });
    q.clearRect(0, 0, 8, 8); q.fillStyle = pat; q.fillRect(0, 0, 8, 8);
    out('pattern moved => ' + [px(q, 0, 0), px(q, 1, 0), px(q, 2, 1), px(q, 0, 1)].join(' | '));
    t.fillStyle = '#ff0000'; t.fillRect(0, 0, 2, 2);
    q.clearRect(0, 0, 8, 8); q.fillStyle = pat; q.fillRect(0, 0, 8, 8);
    out('pattern keeps its snapshot => ' + px(q, 1, 0));
    var g = fresh(8, 8);
    var lg = g.createLinearGradient(0, 0, 8, 0); lg.addColorStop(0, '#336699'); lg.addColorStop(1, '#336699');
    g.fillStyle = lg; g.fillRect(0, 0, 8, 8);
    out('solid gradient => ' + px(g, 0, 0) + ' ' + px(g, 7, 7));
    var empty = g.createLinearGradient(0, 0, 8, 0);
    g.fillStyle = empty; g.fillRect(0, 0, 8, 8);
    out('gradient without stops => ' + px(g, 3, 3));
    var d = fresh(8, 8);
    d.drawImage(tile, 3, 4);
    out('drawImage copy => ' + [px(d, 3, 4), px(d, 4, 5), px(d, 2, 4), px(d, 5, 6)].join(' | '));
    d.drawImage(tile, 0, 0, 1, 1, 6, 0, 1, 1);
    out('drawImage part => ' + px(d, 6, 0) + ' ' + px(d, 7, 0));
    d.globalAlpha = 0; d.drawImage(tile, 0, 6);
    out('drawImage alpha 0 => ' + px(d, 0, 6));
  })();

  // Hit tests.
  var HP = [[5, 5], [0, 0], [10, 10], [10, 5], [5, 10], [9.99, 9.99], [-0.01, 5], [15, 15], [25, 25], [NaN, 5], [Infinity, 5], [12, 12], [20, 20]];
  (function () {
    var ctx = fresh(40, 40);
    var path = new Path2D();
    path.rect(0, 0, 10, 10);
    var ring = new Path2D();
    ring.rect(0, 0, 30, 30); ring.rect(10, 10, 10, 10);
    var rev = new Path2D();
    rev.rect(0, 0, 30, 30); rev.moveTo(10, 10); rev.lineTo(10, 20); rev.lineTo(20, 20); rev.lineTo(20, 10); rev.closePath();
    HP.forEach(function (p) {
      out('isPointInPath rect ' + p + ' => ' + ctx.isPointInPath(path, p[0], p[1]));
      out('isPointInPath ring nonzero ' + p + ' => ' + ctx.isPointInPath(ring, p[0], p[1]) + ' evenodd ' + ctx.isPointInPath(ring, p[0], p[1], 'evenodd'));
      out('isPointInPath reversed ring ' + p + ' => ' + ctx.isPointInPath(rev, p[0], p[1]) + ' ' + ctx.isPointInPath(rev, p[0], p[1], 'evenodd'));
      ctx.save(); ctx.translate(10, 10);
      out('isPointInPath translated ' + p + ' => ' + ctx.isPointInPath(path, p[0], p[1]));
      ctx.restore();
      ctx.lineWidth = 4;
      out('isPointInStroke rect ' + p + ' => ' + ctx.isPointInStroke(path, p[0], p[1]));
      ctx.lineWidth = 1;
    });
    out('isPointInPath bad rule => ' + ex(function () { return ctx.isPointInPath(path, 1, 1, 'odd'); }));
    out('isPointInPath not a path => ' + ex(function () { return ctx.isPointInPath({}, 1, 1); }));
    ctx.beginPath(); ctx.rect(5, 5, 10, 10);
    out('isPointInPath current => ' + ctx.isPointInPath(6, 6) + ' ' + ctx.isPointInPath(4, 4) + ' ' + ctx.isPointInPath(15, 15));
    ctx.translate(100, 100);
    out('isPointInPath current after translate => ' + ctx.isPointInPath(6, 6) + ' ' + ctx.isPointInPath(106, 106));
    ctx.resetTransform();
    ctx.beginPath(); ctx.arc(20, 20, 10, 0, 2 * Math.PI);
    out('isPointInPath circle => ' + [ctx.isPointInPath(20, 20), ctx.isPointInPath(20, 11), ctx.isPointInPath(28, 28), ctx.isPointInPath(27, 27)].join());
    ctx.beginPath(); ctx.moveTo(0, 0); ctx.lineTo(30, 0);
    ctx.lineWidth = 6;
    out('isPointInStroke line => ' + [ctx.isPointInStroke(15, 0), ctx.isPointInStroke(15, 2.9), ctx.isPointInStroke(15, 3.5), ctx.isPointInStroke(-2, 0)].join());
    ctx.lineCap = 'square';
    out('isPointInStroke square cap => ' + [ctx.isPointInStroke(-2, 0), ctx.isPointInStroke(33.5, 0)].join());
    ctx.setLineDash([5, 5]);
    out('isPointInStroke dashed => ' + [ctx.isPointInStroke(2, 0), ctx.isPointInStroke(7.5, 0), ctx.isPointInStroke(12, 0)].join());
  })();

  // Path2D from path data.
  var SVG = ['M0 0 L10 0 L10 10 Z', 'M0,0 h10 v10 h-10 z', 'm 1 1 l 8 0 0 8 -8 0 z', 'M0 0 10 0 10 10 0 10z', 'M 0 0 C 10 0 10 10 0 10 Z',
    'M0 0 Q 10 5 0 10 z', 'M 0 0 A 5 5 0 0 1 10 0 Z', 'M0 0 L10 0 L10 10 Z M 2 2 L 8 2 L 8 8 Z', 'L10 10', 'M0 0 L10', 'M0 0 L10 0 X 5',
    '', '   ', 'bogus', 'M0 0L10 0L10 10L0 10Z', 'M0,0L10,0,10,10,0,10Z', 'M0 0 L 10 0 L 10 10 L 0 10 Z M', 'M1e1 0 L 0 1e1 L 0 0z',
    'M0 0 H 10 V 10 H 0 Z trailing', 'M0 0 S 10 10 0 10 T 0 0 z', 'M 0 0 A 5 5 0 1 1 0 10 z', 'M 0 0 a5,5 0 10 0 10z', 'M.5.5L9.5.5 9.5 9.5.5 9.5z'];
  var SP = [[5, 5], [1, 1], [9, 9], [0.5, 5], [3, 3], [5, 9], [5, 1], [15, 15]];
  SVG.forEach(function (d, i) {
    var ctx = fresh(20, 20);
    var r = ex(function () {
      var p = new Path2D(d);
      return SP.map(function (q) { return ctx.isPointInPath(p, q[0], q[1]) ? 1 : 0; }).join('');
    });
    out('Path2D data ' + i + ' ' + JSON.stringify(d) + ' => ' + r);
  });
  (function () {
    var ctx = fresh(40, 40);
    var sq = new Path2D('M0 0 h4 v4 h-4 z');
    var ADD = [undefined, null, {}, { e: 10, f: 10 }, { a: 2, d: 2 }, new DOMMatrix([1, 0, 0, 1, 20, 0]), { a: NaN }, { m41: 30, m42: 30 },
      { a: 1, m11: 3 }, { is2D: false, m33: 3 }, { e: Infinity }];
    var Q = [[1, 1], [11, 11], [7, 7], [21, 1], [31, 31], [5, 1]];
    ADD.forEach(function (m, i) {
      var p = new Path2D();
      var r = ex(function () { p.addPath(sq, m); return Q.map(function (q) { return ctx.isPointInPath(p, q[0], q[1]) ? 1 : 0; }).join(''); });
      out('addPath ' + i + ' ' + JSON.stringify(m) + ' => ' + r);
    });
    out('addPath not a path => ' + ex(function () { new Path2D().addPath({}); }));
    var copy = new Path2D(sq);
    sq.rect(10, 10, 4, 4);
    out('Path2D copy independent => ' + ctx.isPointInPath(copy, 11, 11) + ' ' + ctx.isPointInPath(sq, 11, 11));
    var self = new Path2D('M0 0 h2 v2 h-2 z');
    self.addPath(self, { e: 5 });
    out('addPath self => ' + ctx.isPointInPath(self, 1, 1) + ' ' + ctx.isPointInPath(self, 6, 1));
  })();

  // The canvas element's size.
  var DIMS = [0, 1, 300, -1, -300, 2.7, '40', ' 40', '40px', 'abc', '', null, undefined, NaN, Infinity, 1e10, 2147483647, 2147483648, 4294967295, true];
  DIMS.forEach(function (v, i) {
    ['width', 'height'].forEach(function (name) {
      var c = canvas(5, 5);
      out('canvas ' + name + ' ' + i + ' ' + String(v) + ' => ' + ex(function () { c[name] = v; return c[name] + ' attr ' + c.getAttribute(name); }));
    });
  });
  ['7', ' 8', '+9', '-3', '10.9', '1e2', 'x', '', '  ', '0x10', '0012', '99999999999'].forEach(function (v) {
    var c = document.createElement('canvas');
    c.setAttribute('width', v); c.setAttribute('height', v);
    out('canvas attribute ' + JSON.stringify(v) + ' => ' + c.width + ' ' + c.height);
  });
  (function () {
    var c = canvas(10, 10);
    var ctx = c.getContext('2d');
    ctx.fillStyle = 'red'; ctx.lineWidth = 7; ctx.translate(5, 5); ctx.setLineDash([1, 2]); ctx.font = '30px serif';
    ctx.globalAlpha = 0.3; ctx.save(); ctx.fillRect(-5, -5, 10, 10);
    ctx.beginPath(); ctx.rect(0, 0, 3, 3);
    c.width = 10;
    out('resize resets state => ' + [ctx.fillStyle, ctx.lineWidth, mat(ctx), JSON.stringify(ctx.getLineDash()), ctx.font, ctx.globalAlpha].join(' '));
    out('resize clears pixels => ' + px(ctx, 2, 2));
    out('resize clears path => ' + ctx.isPointInPath(6, 6) + ' ' + ctx.isPointInPath(1, 1));
    ctx.restore();
    out('resize clears stack => ' + ctx.globalAlpha);
    c.height = 4;
    out('resize height => ' + ctx.getImageData(0, 0, 100, 100).data.length);
    out('same context => ' + (c.getContext('2d') === ctx) + ' ' + (ctx.canvas === c));
    out('other context kinds => ' + c.getContext('bitmaprenderer') + ' ' + c.getContext('bogus') + ' ' + ex(function () { return c.getContext(); }));
  })();

  // Data URLs (the prefix only).
  var TYPES = [[], ['image/png'], ['image/jpeg'], ['image/jpeg', 0.5], ['image/jpeg', 2], ['image/webp'], ['image/gif'], ['IMAGE/PNG'], ['bogus'],
    ['image/png', 'x'], [null], [undefined, 0.5], ['image/bmp']];
  TYPES.forEach(function (t, i) {
    var c = canvas(3, 3);
    c.getContext('2d').fillRect(0, 0, 1, 1);
    out('toDataURL ' + i + ' ' + JSON.stringify(t) + ' => ' + ex(function () { var u = c.toDataURL.apply(c, t); return u.slice(0, u.indexOf(',') + 1); }));
  });
  out('toDataURL empty => ' + ex(function () { return canvas(0, 0).toDataURL(); }) + ' ' + ex(function () { return canvas(5, 0).toDataURL(); }));
  out('toDataURL no context prefix => ' + ex(function () { var u = canvas(2, 2).toDataURL(); return u.slice(0, 22); }));
  out('toBlob no callback => ' + ex(function () { canvas(2, 2).toBlob(); }));

  // Arity and misc.
  var ARITY = [['fillRect', [1, 2, 3]], ['arc', [1, 2, 3, 4]], ['translate', [1]], ['getImageData', [0, 0, 1]], ['drawImage', [srcCanvas, 1]],
    ['drawImage', [srcCanvas, 0, 0, 1, 1, 0, 0]], ['drawImage', [null, 0, 0]], ['drawImage', [canvas(0, 0), 0, 0]], ['fill', ['bogus']],
    ['clip', ['evenodd']], ['fill', [new Path2D(), 'bad']], ['measureText', []], ['fillText', ['a', 1]], ['setTransform', [1, 2, 3, 4, 5]]];
  ARITY.forEach(function (a, i) {
    var ctx = fresh();
    out('call ' + i + ' ' + a[0] + ' ' + a[1].length + ' => ' + ex(function () { return ctx[a[0]].apply(ctx, a[1]); }));
  });
  var actx = fresh();
  out('getContextAttributes => ' + JSON.stringify(actx.getContextAttributes()));
  out('prototype chain => ' + Object.prototype.toString.call(actx) + ' ' + (actx instanceof CanvasRenderingContext2D) + ' ' + ex(function () { return new CanvasRenderingContext2D(); }));
  out('constructors => ' + ex(function () { return new CanvasGradient(); }) + ' ' + ex(function () { return new CanvasPattern(); }) + ' ' + ex(function () { return new TextMetrics(); }));
  out('ImageData ctor => ' + ex(function () { return new ImageData(0, 1); }) + ' ' + ex(function () { return new ImageData(new Uint8ClampedArray(12), 2); }) + ' ' +
    ex(function () { var d = new ImageData(new Uint8ClampedArray(16), 2); return d.width + 'x' + d.height; }) + ' ' + ex(function () { return new ImageData(new Uint8ClampedArray(16), 2, 3); }));
}
