// Box geometry of seeded trees of text-free boxes: block flow with margins
// collapsing through parents and empty blocks, padding, borders, box-sizing,
// min/max sizes, percentages and auto margins; floats and clear; absolute,
// fixed and relative boxes with insets; flexbox; grid; inline-blocks with
// vertical-align; overflow and scroll sizes; tables of fixed-size cells.
// The sandbox has font-size 0 so that no line strut, and so no font, takes
// part. Each box prints its rectangle relative to the sandbox and its
// offset and client sizes, rounded; its scroll sizes are keys of their own.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function px(r, lo, hi) { return (lo + Math.floor(r() * (hi - lo + 1))) + 'px'; }
function maybe(r, p, f) { return r() < p ? f() : ''; }

function boxStyle(r) {
  var s = '';
  s += maybe(r, 0.5, function () { return 'width:' + pick(r, [px(r, 10, 120), pick(r, ['50%', '100%', '30%', 'auto'])]) + ';'; });
  s += maybe(r, 0.5, function () { return 'height:' + pick(r, [px(r, 5, 60), pick(r, ['50%', 'auto'])]) + ';'; });
  s += maybe(r, 0.4, function () {
    return 'margin:' + pick(r, [px(r, 0, 15), px(r, -10, 10), 'auto']) + ' ' +
      pick(r, [px(r, 0, 15), 'auto', '10%']) + ' ' + px(r, -8, 15) + ' ' + px(r, 0, 10) + ';';
  });
  s += maybe(r, 0.3, function () { return 'padding:' + px(r, 0, 8) + ' ' + pick(r, [px(r, 0, 8), '5%']) + ';'; });
  s += maybe(r, 0.3, function () { return 'border:' + px(r, 1, 5) + ' solid;'; });
  s += maybe(r, 0.25, function () { return 'box-sizing:border-box;'; });
  s += maybe(r, 0.15, function () { return 'min-width:' + px(r, 0, 80) + ';'; });
  s += maybe(r, 0.15, function () { return 'max-width:' + pick(r, [px(r, 10, 80), '40%']) + ';'; });
  s += maybe(r, 0.15, function () { return 'min-height:' + px(r, 0, 50) + ';'; });
  s += maybe(r, 0.1, function () { return 'max-height:' + px(r, 5, 40) + ';'; });
  return s;
}

function blockTree(r, depth) {
  var n = 1 + Math.floor(r() * 3), kids = [];
  for (var i = 0; i < n; i++) {
    var st = boxStyle(r);
    st += maybe(r, 0.1, function () { return 'overflow:hidden;'; });
    kids.push({ style: st, kids: depth > 0 && r() < 0.5 ? blockTree(r, depth - 1) : [] });
  }
  return kids;
}

function floatTree(r) {
  var n = 2 + Math.floor(r() * 4), kids = [];
  for (var i = 0; i < n; i++) {
    var st = 'width:' + px(r, 10, 90) + ';height:' + px(r, 5, 40) + ';';
    st += maybe(r, 0.3, function () { return 'margin:' + px(r, 0, 10) + ' ' + px(r, 0, 10) + ';'; });
    var k = r();
    if (k < 0.7) st += 'float:' + pick(r, ['left', 'right']) + ';';
    if (r() < 0.3) st += 'clear:' + pick(r, ['left', 'right', 'both']) + ';';
    if (k >= 0.7 && r() < 0.5) st += 'overflow:hidden;';
    kids.push({ style: st, kids: [] });
  }
  return [{ style: 'width:' + px(r, 100, 200) + ';' + maybe(r, 0.5, function () { return 'overflow:hidden;'; }), kids: kids }];
}

function posTree(r) {
  var kids = [], n = 1 + Math.floor(r() * 3);
  for (var i = 0; i < n; i++) {
    var pos = pick(r, ['absolute', 'absolute', 'relative', 'fixed']), st = 'position:' + pos + ';';
    // The browsers' viewports differ in size: a fixed box gets no percentage
    // and no right or bottom inset, which would measure it.
    var fixed = pos === 'fixed', pc = function (v) { return fixed ? px(r, 0, 30) : v; };
    ['top', 'right', 'bottom', 'left'].forEach(function (side) {
      if (r() < 0.45 && !(fixed && (side === 'right' || side === 'bottom'))) {
        st += side + ':' + pick(r, [px(r, -5, 30), pc('10%'), 'auto']) + ';';
      }
    });
    if (r() < 0.6 || fixed) st += 'width:' + pick(r, [px(r, 5, 60), pc('25%')]) + ';';
    if (r() < 0.6 || fixed) st += 'height:' + pick(r, [px(r, 5, 40), pc('25%')]) + ';';
    st += maybe(r, 0.3, function () { return 'margin:' + pick(r, [px(r, 0, 8), 'auto']) + ';'; });
    st += maybe(r, 0.3, function () { return 'padding:' + px(r, 0, 6) + ';border:' + px(r, 0, 3) + ' solid;'; });
    var inner = r() < 0.4 ? [{ style: 'height:' + px(r, 5, 30) + ';width:' + pick(r, [px(r, 5, 50), 'auto', '50%']) + ';', kids: [] }] : [];
    kids.push({ style: st, kids: inner });
  }
  var cb = 'position:relative;width:' + px(r, 80, 200) + ';height:' + pick(r, [px(r, 40, 120), 'auto']) +
    ';padding:' + px(r, 0, 10) + ';border:' + px(r, 0, 4) + ' solid;';
  return [{ style: cb, kids: [{ style: 'height:' + px(r, 0, 30) + ';', kids: [] }].concat(kids) }];
}

function flexItems(r, depth) {
  var n = 1 + Math.floor(r() * 4), kids = [];
  for (var i = 0; i < n; i++) {
    var st = '';
    if (r() < 0.6) st += 'width:' + px(r, 5, 70) + ';';
    if (r() < 0.6) st += 'height:' + px(r, 5, 50) + ';';
    if (r() < 0.4) st += 'flex:' + pick(r, ['1', '2', '0 0 auto', '1 1 0', '0 1 ' + px(r, 0, 60), '2 0 ' + px(r, 0, 40), 'none']) + ';';
    if (r() < 0.2) st += 'order:' + Math.floor(r() * 5 - 2) + ';';
    if (r() < 0.2) st += 'align-self:' + pick(r, ['auto', 'flex-start', 'flex-end', 'center', 'stretch']) + ';';
    if (r() < 0.2) st += 'margin:' + pick(r, [px(r, 0, 8), 'auto', '0 auto']) + ';';
    if (r() < 0.15) st += 'min-width:' + pick(r, ['0', px(r, 10, 40)]) + ';';
    if (r() < 0.15) st += 'max-width:' + px(r, 5, 40) + ';';
    if (r() < 0.2) st += 'padding:' + px(r, 0, 5) + ';border:' + px(r, 0, 3) + ' solid;';
    var kids2 = [];
    if (depth > 0 && r() < 0.3) {
      st += 'display:flex;' + flexContainerStyle(r, false);
      kids2 = flexItems(r, depth - 1);
    } else if (r() < 0.3) {
      kids2 = [{ style: 'width:' + px(r, 5, 60) + ';height:' + px(r, 5, 30) + ';', kids: [] }];
    }
    kids.push({ style: st, kids: kids2 });
  }
  return kids;
}

function flexContainerStyle(r, sized) {
  var st = 'flex-direction:' + pick(r, ['row', 'row', 'column', 'row-reverse', 'column-reverse']) + ';';
  if (r() < 0.4) st += 'flex-wrap:' + pick(r, ['wrap', 'wrap-reverse']) + ';';
  if (r() < 0.4) st += 'justify-content:' + pick(r, ['flex-start', 'flex-end', 'center', 'space-between', 'space-around', 'space-evenly']) + ';';
  if (r() < 0.4) st += 'align-items:' + pick(r, ['flex-start', 'flex-end', 'center', 'stretch']) + ';';
  if (r() < 0.3) st += 'align-content:' + pick(r, ['flex-start', 'flex-end', 'center', 'space-between', 'stretch']) + ';';
  if (r() < 0.3) st += 'gap:' + px(r, 0, 10) + ' ' + px(r, 0, 10) + ';';
  if (sized || r() < 0.5) st += 'width:' + px(r, 60, 200) + ';';
  if (sized ? r() < 0.6 : r() < 0.3) st += 'height:' + px(r, 30, 120) + ';';
  return st;
}

function flexTree(r) {
  return [{ style: 'display:flex;' + flexContainerStyle(r, true), kids: flexItems(r, 1) }];
}

function track(r) {
  return pick(r, [px(r, 10, 50), '1fr', '2fr', 'auto', 'minmax(' + px(r, 5, 30) + ', 1fr)', 'minmax(' + px(r, 5, 20) + ', ' + px(r, 20, 50) + ')', '20%']);
}

function gridTree(r) {
  var cols = [], rows = [], nc = 1 + Math.floor(r() * 4), nr = Math.floor(r() * 3);
  for (var i = 0; i < nc; i++) cols.push(track(r));
  for (var j = 0; j < nr; j++) rows.push(track(r).replace(/\d+%/, '10px'));
  var st = 'display:grid;grid-template-columns:' + cols.join(' ') + ';' +
    (rows.length ? 'grid-template-rows:' + rows.join(' ') + ';' : '') +
    'width:' + px(r, 80, 220) + ';' + maybe(r, 0.4, function () { return 'height:' + px(r, 40, 140) + ';'; });
  if (r() < 0.4) st += 'gap:' + px(r, 0, 8) + ' ' + px(r, 0, 8) + ';';
  if (r() < 0.3) st += 'grid-auto-flow:' + pick(r, ['row dense', 'column', 'dense']) + ';';
  if (r() < 0.3) st += 'grid-auto-rows:' + pick(r, [px(r, 5, 30), 'auto', 'minmax(10px, auto)']) + ';';
  if (r() < 0.3) st += 'justify-items:' + pick(r, ['start', 'end', 'center', 'stretch']) + ';';
  if (r() < 0.3) st += 'align-items:' + pick(r, ['start', 'end', 'center', 'stretch']) + ';';
  if (r() < 0.2) st += 'justify-content:' + pick(r, ['start', 'end', 'center', 'space-between']) + ';';
  var n = 1 + Math.floor(r() * 6), kids = [];
  for (var k = 0; k < n; k++) {
    var it = '';
    if (r() < 0.3) it += 'grid-column:' + pick(r, ['span 2', (1 + Math.floor(r() * nc)) + '', '1 / -1', 'auto / span 2']) + ';';
    if (r() < 0.2) it += 'grid-row:' + pick(r, ['span 2', '2', '1 / 3']) + ';';
    if (r() < 0.5) it += 'height:' + px(r, 5, 40) + ';';
    if (r() < 0.4) it += 'width:' + px(r, 5, 50) + ';';
    if (r() < 0.2) it += 'margin:' + pick(r, [px(r, 0, 6), 'auto']) + ';';
    if (r() < 0.2) it += 'justify-self:' + pick(r, ['start', 'end', 'center']) + ';';
    kids.push({ style: it, kids: r() < 0.3 ? [{ style: 'width:' + px(r, 5, 60) + ';height:' + px(r, 5, 30) + ';', kids: [] }] : [] });
  }
  return [{ style: st, kids: kids }];
}

function inlineTree(r) {
  var n = 1 + Math.floor(r() * 5), kids = [];
  for (var i = 0; i < n; i++) {
    var st = 'display:inline-block;width:' + px(r, 5, 60) + ';height:' + px(r, 5, 40) + ';';
    if (r() < 0.6) st += 'vertical-align:' + pick(r, ['baseline', 'top', 'bottom', 'middle', px(r, -10, 10), 'text-top', 'text-bottom']) + ';';
    if (r() < 0.3) st += 'margin:' + px(r, 0, 8) + ';';
    if (r() < 0.3) st += 'padding:' + px(r, 0, 5) + ';border:' + px(r, 0, 3) + ' solid;';
    kids.push({ style: st, kids: [] });
  }
  return [{ style: 'width:' + px(r, 60, 200) + ';' + maybe(r, 0.3, function () { return 'text-align:' + pick(r, ['center', 'right']) + ';'; }), kids: kids }];
}

function overflowTree(r) {
  var inner = [];
  for (var i = 0, n = 1 + Math.floor(r() * 3); i < n; i++) {
    var st = 'width:' + px(r, 10, 200) + ';height:' + px(r, 10, 150) + ';';
    if (r() < 0.3) st += 'margin:' + px(r, 0, 20) + ';';
    if (r() < 0.3) st += 'position:relative;left:' + px(r, -10, 40) + ';top:' + px(r, -10, 40) + ';';
    inner.push({ style: st, kids: [] });
  }
  var st = 'overflow:' + pick(r, ['hidden', 'auto', 'scroll', 'visible', 'clip']) + ';width:' + px(r, 40, 120) +
    ';height:' + px(r, 30, 100) + ';padding:' + px(r, 0, 10) + ';border:' + px(r, 0, 5) + ' solid;';
  return [{ style: st, kids: inner }];
}

function tableTree(r) {
  var rows = [], nr = 1 + Math.floor(r() * 3), nc = 1 + Math.floor(r() * 3);
  for (var i = 0; i < nr; i++) {
    var cells = [];
    for (var j = 0; j < nc; j++) {
      var cs = 'display:table-cell;padding:' + px(r, 0, 5) + ';' + maybe(r, 0.5, function () { return 'border:' + px(r, 0, 4) + ' solid;'; });
      if (r() < 0.3) cs += 'vertical-align:' + pick(r, ['top', 'middle', 'bottom']) + ';';
      cells.push({ style: cs, kids: [{ style: 'width:' + px(r, 5, 50) + ';height:' + px(r, 5, 30) + ';', kids: [] }] });
    }
    rows.push({ style: 'display:table-row;', kids: cells });
  }
  var ts = 'display:table;' + pick(r, ['border-collapse:collapse;', 'border-spacing:' + px(r, 0, 6) + ' ' + px(r, 0, 6) + ';', '']) +
    maybe(r, 0.5, function () { return 'border:' + px(r, 0, 5) + ' solid;'; }) +
    maybe(r, 0.3, function () { return 'width:' + px(r, 50, 250) + ';'; });
  return [{ style: ts, kids: rows }];
}

var KINDS = [['block', function (r) { return [{ style: boxStyle(r), kids: blockTree(r, 2) }]; }],
  ['float', floatTree], ['pos', posTree], ['flex', flexTree], ['grid', gridTree],
  ['inline', inlineTree], ['overflow', overflowTree], ['table', tableTree]];
var PER_KIND = 40;

function build(parent, nodes, all) {
  nodes.forEach(function (n) {
    var d = document.createElement('div');
    d.setAttribute('style', n.style);
    parent.appendChild(d);
    all.push(d);
    build(d, n.kids, all);
  });
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'position:relative;width:300px;font-size:0;line-height:0;margin:0;padding:0');
  KINDS.forEach(function (kind) {
    for (var c = 0; c < PER_KIND; c++) {
      var r = rng(kind[0].length * 1000 + c), all = [];
      // The parent of the tree sometimes has a definite height, sometimes none.
      var host = document.createElement('div');
      host.setAttribute('style', 'width:' + px(r, 150, 300) + ';' + (r() < 0.5 ? 'height:' + px(r, 80, 200) + ';' : ''));
      sb.appendChild(host);
      build(host, kind[1](r), all);
      var base = sb.getBoundingClientRect();
      all.forEach(function (e, i) {
        var b = e.getBoundingClientRect();
        out(kind[0] + ' ' + c + ' #' + i + ' => ' + [Math.round(b.left - base.left), Math.round(b.top - base.top),
          Math.round(b.width), Math.round(b.height), e.offsetWidth, e.offsetHeight, e.clientWidth, e.clientHeight
        ].join(' '));
        out(kind[0] + ' ' + c + ' #' + i + ' scroll => ' + e.scrollWidth + ' ' + e.scrollHeight);
      });
      sb.removeChild(host);
    }
  });
}
