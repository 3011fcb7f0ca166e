// Seeded grids as pages build them: column templates of lengths, fr,
// percentages, content sizes, minmax() and repeat() with a count, auto-fill
// or auto-fit; row templates and implicit rows and columns; template areas;
// row, column and dense auto flow; gaps, padding, item and content
// alignment; items placed by lines, spans and areas, of fixed or content
// sizes, with margins, aspect-ratio, blocks of fixed size or small nested
// grids inside. Each grid prints its size and its items' rects from its
// border box's corner.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function column_track(r) {
  return pick(r, ['auto', 'auto', '1fr', '1fr', '2fr', int(r, 30, 200) + 'px', int(r, 30, 200) + 'px',
                  int(r, 5, 40) + '%', 'min-content', 'max-content', 'fit-content(' + int(r, 30, 200) + 'px)',
                  'minmax(' + int(r, 0, 150) + 'px, 1fr)', 'minmax(0, 1fr)',
                  'minmax(' + int(r, 20, 100) + 'px, ' + pick(r, [int(r, 100, 300) + 'px', 'auto', 'max-content']) + ')']);
}

function columns(r) {
  var k = r();
  if (k < 0.1) return '';
  if (k < 0.3) {
    var size = int(r, 60, 250) + 'px';
    var inner = pick(r, ['minmax(' + size + ', 1fr)', size, 'minmax(' + size + ', 1fr)']);
    return 'repeat(' + pick(r, ['auto-fill', 'auto-fit']) + ', ' + inner + ')';
  }
  if (k < 0.4) return 'repeat(' + int(r, 2, 5) + ', ' + pick(r, ['1fr', 'minmax(0, 1fr)', int(r, 40, 120) + 'px', 'auto']) + ')';
  var t = [];
  for (var i = int(r, 1, 5); i > 0; i--) t.push(column_track(r));
  return t.join(' ');
}

function row_track(r) {
  return pick(r, ['auto', 'auto', int(r, 10, 120) + 'px', '1fr', 'min-content', 'max-content',
                  'minmax(' + int(r, 10, 80) + 'px, auto)', int(r, 5, 30) + '%']);
}

function words(r) {
  var out = [];
  for (var k = int(r, 1, 10); k > 0; k--) {
    var n = pick(r, [1, 3, 5, 8, 12]), w = '';
    for (var i = 0; i < n; i++) w += pick(r, 'abcdefghijklmnopqrstuvwxyz'.split(''));
    out.push(w);
  }
  return out.join(' ');
}

function content(r) {
  var k = r();
  if (k < 0.55) return words(r);
  if (k < 0.65) return '';
  if (k < 0.85) return '<div style="width:' + int(r, 10, 250) + 'px;height:' + int(r, 5, 80) + 'px"></div>';
  if (k < 0.93) return '<span style="display:inline-block;width:' + int(r, 10, 120) + 'px;height:' + int(r, 5, 40) + 'px"></span> ' + words(r);
  var cells = '';
  for (var i = int(r, 1, 4); i > 0; i--) cells += '<div>' + words(r) + '</div>';
  return '<div style="display:grid;grid-template-columns:' + pick(r, ['1fr 1fr', 'auto 1fr', 'repeat(auto-fill, minmax(60px, 1fr))', '50px auto']) +
         ';gap:' + int(r, 0, 8) + 'px">' + cells + '</div>';
}

function line(r, count) {
  var k = r();
  if (k < 0.3) return 'span ' + int(r, 2, 3);
  if (k < 0.6) return int(r, 1, count + 1) + (r() < 0.5 ? ' / span ' + int(r, 1, 2) : '');
  if (k < 0.8) return int(r, 1, count) + ' / ' + int(r, 2, count + 2);
  return pick(r, ['-1', '1 / -1', '-2', '2 / -1', '-3 / span 2']);
}

var ALIGN = ['start', 'end', 'center', 'stretch'];
var CONTENT = ['start', 'end', 'center', 'space-between', 'space-around', 'space-evenly', 'stretch'];
var AREAS = [
  ["'head head' 'nav main' 'foot foot'", ['head', 'nav', 'main', 'foot'], 'minmax(100px, 200px) 1fr'],
  ["'head head head' 'side main main' 'side foot foot'", ['head', 'side', 'main', 'foot'], '150px 1fr 1fr'],
  ["'a b' 'a c'", ['a', 'b', 'c'], 'auto 1fr'],
  ["'head' 'main' 'foot'", ['head', 'main', 'foot'], ''],
  ["'nav main aside'", ['nav', 'main', 'aside'], '1fr 3fr 1fr'],
];

function grid_case(r) {
  var gs = 'display:grid;';
  var k = r();
  if (k < 0.7) gs += 'width:' + int(r, 150, 780) + 'px;';
  if (r() < 0.2) gs += 'height:' + int(r, 60, 500) + 'px;';
  var areas = r() < 0.15 ? pick(r, AREAS) : null, cols;
  if (areas) {
    gs += 'grid-template-areas:' + areas[0] + ';';
    cols = areas[2];
  } else {
    cols = columns(r);
  }
  if (cols) gs += 'grid-template-columns:' + cols + ';';
  if (r() < 0.4) {
    var rows = [];
    for (var i = int(r, 1, 3); i > 0; i--) rows.push(row_track(r));
    gs += 'grid-template-rows:' + rows.join(' ') + ';';
  }
  if (r() < 0.3) gs += 'grid-auto-rows:' + pick(r, ['auto', int(r, 20, 100) + 'px', 'minmax(' + int(r, 20, 80) + 'px, auto)', '1fr', 'min-content']) + ';';
  if (r() < 0.15) gs += 'grid-auto-columns:' + pick(r, ['auto', int(r, 30, 150) + 'px', '1fr', 'minmax(50px, auto)']) + ';';
  var flow = r();
  if (flow < 0.15) gs += 'grid-auto-flow:column;';
  else if (flow < 0.3) gs += 'grid-auto-flow:dense;';
  else if (flow < 0.37) gs += 'grid-auto-flow:column dense;';
  if (r() < 0.6) gs += 'gap:' + int(r, 0, 30) + 'px' + (r() < 0.3 ? ' ' + int(r, 0, 30) + 'px' : '') + ';';
  if (r() < 0.25) gs += 'padding:' + int(r, 0, 20) + 'px;';
  if (r() < 0.3) gs += 'align-items:' + pick(r, ALIGN) + ';';
  if (r() < 0.3) gs += 'justify-items:' + pick(r, ALIGN) + ';';
  if (r() < 0.2) gs += 'justify-content:' + pick(r, CONTENT) + ';';
  if (r() < 0.2) gs += 'align-content:' + pick(r, CONTENT) + ';';
  var n = areas ? areas[1].length + int(r, 0, 2) : int(r, 1, 12), track_count = 3, items = '';
  for (var j = 0; j < n; j++) {
    var st = '';
    if (areas && j < areas[1].length) st += 'grid-area:' + areas[1][j] + ';';
    else if (r() < 0.3) {
      if (r() < 0.7) st += 'grid-column:' + line(r, track_count) + ';';
      if (r() < 0.5) st += 'grid-row:' + line(r, track_count) + ';';
    }
    if (r() < 0.15) st += 'width:' + int(r, 20, 200) + 'px;';
    if (r() < 0.2) st += 'height:' + int(r, 10, 120) + 'px;';
    if (r() < 0.1) st += 'min-width:0;overflow:hidden;';
    if (r() < 0.05) st += 'aspect-ratio:' + pick(r, ['1', '16 / 9', '4 / 3']) + ';';
    if (r() < 0.1) st += 'margin:' + int(r, 0, 15) + 'px;';
    if (r() < 0.1) st += 'padding:' + int(r, 0, 10) + 'px;';
    if (r() < 0.15) st += 'justify-self:' + pick(r, ALIGN) + ';';
    if (r() < 0.15) st += 'align-self:' + pick(r, ALIGN) + ';';
    items += '<div style="' + st + '">' + content(r) + '</div>';
  }
  return ['<div style="' + gs + '">' + items + '</div>', gs];
}

function num(v) { return Math.round(v * 10) / 10; }

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'width:800px;font:16px/20px sans-serif;margin:0;padding:0');
  for (var c = 0; c < 300; c++) {
    var made = grid_case(rng(5100 + c));
    sb.innerHTML = made[0];
    var g = sb.firstChild, box = g.getBoundingClientRect(), parts = [num(box.width) + 'x' + num(box.height)];
    for (var q = 0; q < g.children.length; q++) {
      var b = g.children[q].getBoundingClientRect();
      parts.push(num(b.left - box.left) + ',' + num(b.top - box.top) + ',' + num(b.width) + ',' + num(b.height));
    }
    out(c + ' ' + made[1] + ' => ' + parts.join(' '));
  }
}
