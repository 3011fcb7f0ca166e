// compare: by key
// The 2D context's state attributes: each line sets one attribute of a
// fresh context to a value (valid, invalid, of another type) and prints
// what reads back; then seeded mixes of colour texts, font shorthands and
// number attributes, and what save()/restore() brings back.
function main() {
  var cv = document.createElement('div');
  document.getElementById('sandbox').appendChild(cv);
  cv.style.color = 'rgb(10, 20, 30)';
  function fresh() { var c = document.createElement('canvas'); cv.appendChild(c); return c.getContext('2d'); }
  function show(v) { return typeof v === 'number' ? (Object.is(v, -0) ? '-0' : String(v)) : typeof v + ':' + String(v); }
  var COLOURS = ['red', 'RED', '#abc', '#abcd', '#aabbcc', '#aabbcc80', '#AABBCCFF', 'rgb(1,2,3)', 'rgba(1,2,3,0.5)',
    'rgb(1 2 3 / 50%)', 'rgb(10%, 20%, 30%)', 'rgba(255,0,0,0)', 'rgba(0,0,0,1)', 'hsl(120, 100%, 50%)',
    'hsla(120, 100%, 50%, 0.25)', 'hsl(120deg 100% 25% / 0.5)', 'hwb(0 0% 0%)', 'hwb(240 20% 30% / 0.4)',
    'lab(50% 40 -20)', 'lab(50 40 -20 / 0.5)', 'lch(50% 30 120)', 'oklab(0.5 0.1 -0.1)', 'oklch(0.6 0.1 200 / 0.3)',
    'color(srgb 1 0 0)', 'color(srgb 0.5 0.5 0.5 / 0.5)', 'transparent', 'currentcolor', 'currentColor',
    'rebeccapurple', 'grey', '  blue  ', 'bogus', '', '#12', '#ggg', 'rgb(1,2)', 'rgb(300, -5, 1e3)',
    'rgba(1,2,3,2)', 'rgba(1,2,3,-1)', 'hsl(400, 50%, 50%)', 'inherit', 'initial', 'red blue', 'none',
    'rgb(1.5, 2.5, 3.5)', 'rgba(0, 0, 0, 0.3333)', 'rgba(0,0,0,0.001)', 'Canvas', 'canvastext',
    'rgb(calc(10 + 5) 2 3)', '#0000', 'hsl(none 50% 50%)'];
  var OTHERS = [null, undefined, 0, 255, 0xff0000, true, {}, [], ['red'], { toString: function () { return 'lime'; } }];
  COLOURS.forEach(function (c) {
    ['fillStyle', 'strokeStyle', 'shadowColor'].forEach(function (name) {
      var ctx = fresh();
      ctx[name] = '#123456';
      var r = ex(function () { ctx[name] = c; return ctx[name]; });
      out(name + ' ' + JSON.stringify(c) + ' => ' + r);
    });
  });
  OTHERS.forEach(function (v, i) {
    ['fillStyle', 'strokeStyle', 'shadowColor'].forEach(function (name) {
      var ctx = fresh();
      ctx[name] = '#123456';
      out(name + ' other' + i + ' => ' + ex(function () { ctx[name] = v; return ctx[name]; }));
    });
  });
  // A gradient or pattern reads back as the very object.
  var g = fresh();
  var grad = g.createLinearGradient(0, 0, 1, 1);
  g.fillStyle = grad;
  out('fillStyle gradient same => ' + (g.fillStyle === grad));
  g.fillStyle = 'bogus';
  out('fillStyle gradient after bogus => ' + (g.fillStyle === grad));
  g.fillStyle = 'red';
  out('fillStyle gradient replaced => ' + g.fillStyle);
  // Number attributes.
  var NUMS = [0, -0, 1, 0.5, 2, -1, 1.5, 10, 1e9, NaN, Infinity, -Infinity, '3', '', 'x', null, undefined, true, [], [4]];
  ['globalAlpha', 'lineWidth', 'miterLimit', 'shadowBlur', 'shadowOffsetX', 'shadowOffsetY', 'lineDashOffset'].forEach(function (name) {
    NUMS.forEach(function (v, i) {
      var ctx = fresh();
      var before = ctx[name];
      var r = ex(function () { ctx[name] = v; return show(ctx[name]); });
      out(name + ' ' + i + ':' + String(v) + ' => default ' + show(before) + ' after ' + r);
    });
  });
  // Enumerated attributes.
  var ENUMS = {
    lineCap: ['butt', 'round', 'square', 'Round', 'none', ''],
    lineJoin: ['miter', 'round', 'bevel', 'BEVEL', 'arcs', 'miter-clip'],
    textAlign: ['start', 'end', 'left', 'right', 'center', 'Center', 'middle', 'justify'],
    textBaseline: ['top', 'hanging', 'middle', 'alphabetic', 'ideographic', 'bottom', 'Top', 'center', 'baseline'],
    direction: ['ltr', 'rtl', 'inherit', 'LTR', 'auto', ''],
    globalCompositeOperation: ['source-over', 'source-in', 'source-out', 'source-atop', 'destination-over',
      'destination-in', 'destination-out', 'destination-atop', 'lighter', 'copy', 'xor', 'multiply', 'screen',
      'overlay', 'darken', 'lighten', 'color-dodge', 'color-burn', 'hard-light', 'soft-light', 'difference',
      'exclusion', 'hue', 'saturation', 'color', 'luminosity', 'plus-lighter', 'Copy', 'over', 'clear', ''],
    imageSmoothingQuality: ['low', 'medium', 'high', 'HIGH', 'best', ''],
    fontKerning: ['auto', 'normal', 'none', 'NONE', 'on'],
    fontStretch: ['normal', 'ultra-condensed', 'condensed', 'semi-expanded', 'ultra-expanded', 'Condensed', '50%', 'wide'],
    fontVariantCaps: ['normal', 'small-caps', 'all-small-caps', 'unicase', 'titling-caps', 'Small-Caps', 'bogus'],
    textRendering: ['auto', 'optimizeSpeed', 'optimizeLegibility', 'geometricPrecision', 'optimizespeed', 'fast'],
  };
  Object.keys(ENUMS).forEach(function (name) {
    ENUMS[name].concat([null, 1]).forEach(function (v) {
      var ctx = fresh();
      var before = ctx[name];
      out(name + ' ' + JSON.stringify(v) + ' => default ' + show(before) + ' after ' +
        ex(function () { ctx[name] = v; return show(ctx[name]); }));
    });
  });
  ['letterSpacing', 'wordSpacing'].forEach(function (name) {
    ['0px', '1px', '2.5px', '-1px', '1em', '2rem', '10%', '0', '3', 'normal', 'bogus', '1px 2px', '1PX', 'calc(1px + 2px)', ''].forEach(function (v) {
      var ctx = fresh();
      var before = ctx[name];
      out(name + ' ' + JSON.stringify(v) + ' => default ' + show(before) + ' after ' +
        ex(function () { ctx[name] = v; return show(ctx[name]); }));
    });
  });
  ['imageSmoothingEnabled'].forEach(function (name) {
    [false, true, 0, 1, '', 'no', null].forEach(function (v) {
      var ctx = fresh();
      out(name + ' ' + JSON.stringify(v) + ' => ' + ex(function () { ctx[name] = v; return show(ctx[name]); }));
    });
  });
  // Font shorthands, fixed then seeded.
  var FONTS = ['10px sans-serif', '12px serif', 'bold 12px serif', 'italic bold 12px/30px Georgia, serif',
    '20px Arial', '1em serif', '2rem monospace', '50% serif', 'small-caps 12px serif', 'oblique 12px serif',
    '700 12px serif', '12pt serif', 'x-large serif', 'smaller serif', 'larger serif', 'bolder 12px serif',
    'condensed 12px serif', '12px', 'serif', 'bogus', '', 'inherit', 'caption', 'icon', 'menu',
    '12px "Times New Roman"', "12px 'My Font', serif", '0px serif', '-1px serif', '12.5px serif',
    'normal normal normal 12px serif', 'italic small-caps bold condensed 16px/2 cursive', '12px sans-serif !important',
    '10px system-ui', '1.5vw serif', '12px Arial Black', '12px  serif', 'BOLD 12PX SERIF', '12px serif, '];
  FONTS.forEach(function (f) {
    var ctx = fresh();
    out('font ' + JSON.stringify(f) + ' => ' + ex(function () { ctx.font = f; return ctx.font; }));
  });
  var R = rng(4242);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  for (var i = 0; i < 150; i++) {
    var parts = [];
    if (R() < 0.4) parts.push(pick(['italic', 'oblique', 'normal']));
    if (R() < 0.3) parts.push(pick(['small-caps', 'normal']));
    if (R() < 0.5) parts.push(pick(['bold', 'lighter', '100', '400', '900', '550', 'normal']));
    if (R() < 0.2) parts.push(pick(['condensed', 'expanded', 'semi-condensed']));
    var size = pick(['10px', '13px', '1.5em', '20pt', '150%', 'medium', 'small', 'xx-large', '0.5in', '3mm', '16px']);
    if (R() < 0.3) size += '/' + pick(['1', '20px', 'normal', '150%']);
    parts.push(size);
    parts.push(pick(['serif', 'sans-serif', 'monospace', 'Arial', '"DejaVu Sans"', 'Helvetica, sans-serif', 'cursive, fantasy']));
    var text = parts.join(' ');
    var c = fresh();
    out('font seeded ' + i + ' ' + JSON.stringify(text) + ' => ' + ex(function () { c.font = text; return c.font; }));
  }
  // Seeded colour texts on fillStyle.
  var R2 = rng(99);
  function pick2(a) { return a[Math.floor(R2() * a.length)]; }
  for (var k = 0; k < 200; k++) {
    var f = pick2(['rgb', 'rgba', 'hsl', 'hsla', 'hwb', '#']);
    var s;
    if (f === '#') { s = '#'; var n = pick2([3, 4, 6, 8]); for (var j = 0; j < n; j++) s += pick2('0123456789abcdefABCDEF'.split('')); }
    else if (f === 'hwb') s = 'hwb(' + pick2(['0', '90', '200', '359']) + ' ' + pick2(['0%', '10%', '50%']) + ' ' + pick2(['0%', '30%', '60%']) + (R2() < 0.5 ? ' / ' + pick2(['0.5', '25%', '1']) : '') + ')';
    else {
      var hs = f.charAt(0) === 'h';
      var a1 = hs ? pick2(['0', '30', '120', '240', '-30', '400']) : pick2(['0', '17', '128', '255', '300', '-2', '12.7']);
      var a2 = hs ? pick2(['0%', '50%', '100%', '33%']) : pick2(['0', '64', '200', '255']);
      var a3 = hs ? pick2(['0%', '25%', '50%', '75%', '100%']) : pick2(['0', '99', '255']);
      s = f + '(' + a1 + ', ' + a2 + ', ' + a3 + (R2() < 0.5 ? ', ' + pick2(['0', '0.5', '0.25', '1', '0.1', '0.7', '30%']) : '') + ')';
    }
    var c2 = fresh();
    out('colour seeded ' + k + ' ' + s + ' => ' + ex(function () { c2.fillStyle = s; return c2.fillStyle; }));
  }
  // Line dashes.
  var DASHES = [[], [1, 2], [1, 2, 3], [5], [0, 0], [-1, 2], [1, NaN], [1, Infinity], ['3', '4'], [0.5, 1.5, 2.5],
    [1, -0], [1e9, 1]];
  DASHES.forEach(function (d, i) {
    var ctx = fresh();
    ctx.setLineDash([7, 8]);
    out('setLineDash ' + i + ' => ' + ex(function () { ctx.setLineDash(d); return JSON.stringify(ctx.getLineDash()); }));
  });
  var dctx = fresh();
  out('getLineDash fresh copy => ' + (dctx.getLineDash() !== dctx.getLineDash()) + ' ' + Array.isArray(dctx.getLineDash()));
  out('setLineDash non-list => ' + ex(function () { dctx.setLineDash(5); return JSON.stringify(dctx.getLineDash()); }));
  out('setLineDash string => ' + ex(function () { dctx.setLineDash('12'); return JSON.stringify(dctx.getLineDash()); }));
  out('setLineDash missing => ' + ex(function () { dctx.setLineDash(); }));
  // save/restore.
  var ATTRS = { fillStyle: '#010203', strokeStyle: '#040506', shadowColor: '#070809', globalAlpha: 0.5, lineWidth: 3,
    miterLimit: 4, shadowBlur: 2, shadowOffsetX: 5, shadowOffsetY: 6, lineDashOffset: 7, lineCap: 'round',
    lineJoin: 'bevel', textAlign: 'center', textBaseline: 'top', direction: 'rtl', font: 'bold 20px serif',
    globalCompositeOperation: 'xor', imageSmoothingEnabled: false, imageSmoothingQuality: 'high', filter: 'blur(2px)',
    letterSpacing: '3px', wordSpacing: '4px', fontKerning: 'none', fontStretch: 'condensed', fontVariantCaps: 'small-caps',
    textRendering: 'optimizeSpeed' };
  Object.keys(ATTRS).forEach(function (name) {
    var ctx = fresh();
    var before = show(ctx[name]);
    ctx.save();
    ctx[name] = ATTRS[name];
    var set = show(ctx[name]);
    ctx.restore();
    out('save/restore ' + name + ' => ' + before + ' | ' + set + ' | ' + show(ctx[name]));
  });
  var sctx = fresh();
  sctx.save(); sctx.setLineDash([3, 4]); sctx.translate(10, 20); sctx.save(); sctx.scale(2, 2);
  sctx.restore();
  out('restore nested transform => ' + String(sctx.getTransform()));
  sctx.restore();
  out('restore dash and transform => ' + JSON.stringify(sctx.getLineDash()) + ' ' + String(sctx.getTransform()));
  sctx.restore(); sctx.restore();
  sctx.fillStyle = '#0a0b0c';
  sctx.restore();
  out('restore on empty stack => ' + sctx.fillStyle);
  // A restored path is not part of the state.
  sctx.beginPath(); sctx.save(); sctx.rect(0, 0, 10, 10); sctx.restore();
  out('restore keeps path => ' + sctx.isPointInPath(5, 5));
  for (var d = 0; d < 600; d++) sctx.save();
  sctx.lineWidth = 9;
  for (var e = 0; e < 600; e++) sctx.restore();
  out('deep save/restore => ' + sctx.lineWidth);
  // reset().
  var rctx = fresh();
  if (typeof rctx.reset === 'function') {
    rctx.fillStyle = 'red'; rctx.lineWidth = 5; rctx.translate(3, 4); rctx.setLineDash([1, 2]); rctx.font = '30px serif';
    rctx.save(); rctx.globalAlpha = 0.2;
    rctx.reset();
    out('reset => ' + [rctx.fillStyle, rctx.lineWidth, String(rctx.getTransform()), JSON.stringify(rctx.getLineDash()), rctx.font, rctx.globalAlpha].join(' '));
    rctx.restore();
    out('reset clears stack => ' + rctx.globalAlpha);
  }
}
