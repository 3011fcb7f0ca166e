// Seeded grids of the kinds pages build, and the alignments and row
// templates grid_layout.js leaves out: items aligned by their first or last
// baselines (align-items, align-self, justify-self), repeat(auto-fill) and
// repeat(auto-fit) rows in a height, max-height or min-height; card grids
// of repeat(auto-fill, minmax(..., 1fr)) with gaps, page shells of
// template areas, minmax(0, 1fr) columns holding long words, canvases as
// images in items, place-items: center, dense packing with spans, nested
// grids, and inline grids on a line of text (the grid's own baseline).
// Each case prints the grid's size and its items' rects from its border
// box's corner, and for inline grids where the text around them stands.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function word(r, n) {
  var w = '';
  for (var i = 0; i < n; i++) w += pick(r, 'abcdefghijklmnopqrstuvwxyz'.split(''));
  return w;
}

function words(r) {
  var out = [];
  for (var k = int(r, 1, 8); k > 0; k--) out.push(word(r, pick(r, [1, 3, 5, 8, 12, 30])));
  return out.join(' ');
}

function text(r) {
  var k = r();
  var font = k < 0.3 ? 'font-size:' + pick(r, [10, 24, 32]) + 'px;line-height:' + pick(r, ['normal', '1.5', '40px']) + ';' : '';
  var pad = r() < 0.4 ? 'padding:' + int(r, 0, 20) + 'px ' + int(r, 0, 10) + 'px ' + int(r, 0, 20) + 'px;' : '';
  return [font + pad, words(r) + (r() < 0.3 ? '<br>' + words(r) : '')];
}

function content(r) {
  var k = r();
  if (k < 0.15) return ['', '<canvas width=' + int(r, 20, 300) + ' height=' + int(r, 20, 200) + ' style="' + pick(r, ['', 'display:block;', 'width:100%;height:auto;', 'max-width:100%;']) + '"></canvas>'];
  if (k < 0.25) return ['height:' + int(r, 10, 90) + 'px;', ''];
  if (k < 0.35) return ['', '<div style="display:grid;grid-template-columns:' + pick(r, ['1fr 1fr', 'auto 1fr', 'repeat(auto-fill, minmax(50px, 1fr))']) +
                        ';gap:4px;align-items:' + pick(r, ['baseline', 'start', 'stretch']) + '"><div>' + words(r) + '</div><div style="padding-top:' + int(r, 0, 9) + 'px">' + words(r) + '</div></div>'];
  return text(r);
}

var BASELINE = ['baseline', 'first baseline', 'last baseline'];

function items(r, n, extra) {
  var out = '';
  for (var j = 0; j < n; j++) {
    var c = content(r), st = c[0] + (extra ? extra(r, j) : '');
    if (r() < 0.25) st += 'align-self:' + pick(r, BASELINE.concat(['start', 'end', 'center', 'stretch'])) + ';';
    if (r() < 0.1) st += 'justify-self:' + pick(r, BASELINE.concat(['center', 'end'])) + ';';
    if (r() < 0.1) st += 'margin:' + int(r, 0, 12) + 'px;';
    out += '<div style="' + st + '">' + c[1] + '</div>';
  }
  return out;
}

function aligned_grid(r) {
  var gs = 'display:grid;width:' + int(r, 200, 780) + 'px;grid-template-columns:' +
           pick(r, ['1fr 1fr 1fr', 'auto auto', 'repeat(4, minmax(0, 1fr))', '100px 1fr', 'repeat(auto-fill, minmax(120px, 1fr))']) + ';';
  if (r() < 0.5) gs += 'align-items:' + pick(r, BASELINE) + ';';
  if (r() < 0.2) gs += 'justify-items:' + pick(r, BASELINE) + ';';
  if (r() < 0.3) gs += 'grid-template-rows:' + pick(r, ['100px', 'auto 80px', 'minmax(60px, auto)']) + ';';
  if (r() < 0.4) gs += 'gap:' + int(r, 0, 20) + 'px;';
  return [gs, items(r, int(r, 2, 8), function (r) { return r() < 0.15 ? 'grid-row:span 2;' : ''; })];
}

function repeat_rows(r) {
  var size = pick(r, [int(r, 20, 120) + 'px', int(r, 10, 40) + '%', 'minmax(' + int(r, 30, 100) + 'px, 1fr)']);
  var gs = 'display:grid;grid-template-rows:' + (r() < 0.3 ? int(r, 10, 50) + 'px ' : '') +
           'repeat(' + pick(r, ['auto-fill', 'auto-fit']) + ', ' + size + ')' + (r() < 0.2 ? ' 30px' : '') + ';';
  gs += pick(r, ['height:', 'height:', 'max-height:', 'min-height:']) + int(r, 80, 500) + 'px;';
  if (r() < 0.3) gs += 'grid-template-columns:' + pick(r, ['1fr 1fr', 'repeat(3, 1fr)']) + ';';
  if (r() < 0.2) gs += 'grid-auto-flow:column;';
  if (r() < 0.4) gs += 'row-gap:' + int(r, 0, 20) + 'px;';
  if (r() < 0.2) gs += 'padding:' + int(r, 0, 15) + 'px;box-sizing:' + pick(r, ['border-box', 'content-box']) + ';';
  return [gs, items(r, int(r, 1, 9), function (r) { return r() < 0.1 ? 'grid-row:span 2;' : ''; })];
}

function cards(r) {
  var gs = 'display:grid;grid-template-columns:repeat(' + pick(r, ['auto-fill', 'auto-fit']) + ', minmax(' + int(r, 120, 260) + 'px, 1fr));gap:' +
           int(r, 8, 32) + 'px;' + (r() < 0.5 ? 'width:' + int(r, 300, 780) + 'px;' : '') + (r() < 0.3 ? 'place-items:' + pick(r, ['center', 'start', 'stretch']) + ';' : '');
  return [gs, items(r, int(r, 1, 10))];
}

function shell(r) {
  var gs = 'display:grid;min-height:' + int(r, 0, 400) + 'px;grid-template-areas:' +
           pick(r, ["'head head' 'nav main' 'foot foot'", "'head' 'main' 'foot'", "'head head head' 'nav main side' 'foot foot foot'"]) +
           ';grid-template-columns:' + pick(r, ['200px minmax(0, 1fr)', 'minmax(150px, 25%) 1fr', 'auto 1fr auto', '1fr']) +
           ';grid-template-rows:auto 1fr auto;' + (r() < 0.5 ? 'gap:' + int(r, 0, 24) + 'px;' : '');
  var names = ['head', 'nav', 'main', 'side', 'foot'], out = '';
  for (var i = 0; i < names.length; i++) {
    if (r() < 0.2) continue;
    var c = content(r);
    out += '<div style="grid-area:' + names[i] + ';' + c[0] + '">' + c[1] + '</div>';
  }
  return [gs, out];
}

function long_words(r) {
  var gs = 'display:grid;width:' + int(r, 150, 600) + 'px;grid-template-columns:' +
           pick(r, ['minmax(0, 1fr) minmax(0, 1fr)', '1fr 1fr', 'minmax(0, 1fr) 200px', 'repeat(3, minmax(0, 1fr))', 'auto minmax(0, 1fr)']) + ';gap:' + int(r, 0, 16) + 'px;';
  return [gs, items(r, int(r, 2, 6), function (r) {
    return pick(r, ['', 'overflow-wrap:anywhere;', 'word-break:break-all;', 'overflow:hidden;', 'min-width:0;']);
  })];
}

function dense(r) {
  var gs = 'display:grid;grid-template-columns:repeat(' + int(r, 3, 6) + ', 1fr);grid-auto-flow:' + pick(r, ['dense', 'row dense']) +
           ';grid-auto-rows:' + pick(r, ['80px', 'minmax(50px, auto)', 'auto']) + ';gap:' + int(r, 0, 12) + 'px;';
  return [gs, items(r, int(r, 4, 14), function (r) {
    return r() < 0.5 ? 'grid-column:span ' + int(r, 1, 3) + ';' + (r() < 0.4 ? 'grid-row:span ' + int(r, 1, 2) + ';' : '') : '';
  })];
}

function num(v) { return Math.round(v * 10) / 10; }

function rects(g) {
  var box = g.getBoundingClientRect(), parts = [num(box.width) + 'x' + num(box.height)];
  for (var q = 0; q < g.children.length; q++) {
    var b = g.children[q].getBoundingClientRect();
    parts.push(num(b.left - box.left) + ',' + num(b.top - box.top) + ',' + num(b.width) + ',' + num(b.height));
  }
  return parts.join(' ');
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'width:800px;font:16px/20px sans-serif;margin:0;padding:0');
  var kinds = [aligned_grid, aligned_grid, repeat_rows, cards, shell, long_words, dense];
  for (var c = 0; c < 200; c++) {
    var r = rng(7300 + c), made = pick(r, kinds)(r);
    sb.innerHTML = '<div style="' + made[0] + '">' + made[1] + '</div>';
    out(c + ' ' + made[0] + ' => ' + rects(sb.firstChild));
  }
  // Inline grids on a line, and grids as flex items aligned by baselines:
  // the grid's baseline decides where the text beside it stands.
  for (var c = 0; c < 60; c++) {
    var r = rng(8300 + c), made = aligned_grid(r), inline = r() < 0.5;
    var grid = '<div style="' + made[0].replace('display:grid', inline ? 'display:inline-grid' : 'display:grid') + '">' + made[1] + '</div>';
    sb.innerHTML = inline ? '<div>ab <span>cd</span> ' + grid + ' ef</div>' : '<div style="display:flex;align-items:baseline"><span>cd</span>' + grid + '</div>';
    var d = sb.firstChild, top = d.getBoundingClientRect().top, span = d.querySelector('span').getBoundingClientRect();
    var g = inline ? d.children[1] : d.children[1];
    out('line ' + c + ' ' + (inline ? 'inline ' : 'flex ') + made[0] + ' => ' + num(span.top - top) + ' ' + num(g.getBoundingClientRect().top - top) + ' ' +
        num(d.getBoundingClientRect().height));
  }
}
