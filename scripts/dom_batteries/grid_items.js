// Seeded grid items sized by their own limits and margins, as page layouts
// use them: min-width and max-width in px, em and percentages, auto margins
// on either side or both (centring in an area), percentage heights and
// max-height against their area, under each justify-self and align-self,
// in columns and rows of fixed, fr and content sizes. Each grid prints its
// size and its items' rects from its border box's corner.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function words(r) {
  var out = [];
  for (var k = int(r, 1, 8); k > 0; k--) out.push('abcdefghij'.slice(0, int(r, 1, 10)));
  return out.join(' ');
}

var ALIGN = ['start', 'end', 'center', 'stretch', 'normal'];
var TRACKS = ['100px', '1fr', '2fr', 'auto', 'minmax(0, 1fr)', 'max-content', '30%'];

function limit(r) {
  return pick(r, [int(r, 20, 300) + 'px', int(r, 2, 20) + 'em', int(r, 10, 90) + '%']);
}

function item_style(r) {
  var st = '';
  if (r() < 0.4) st += 'max-width:' + limit(r) + ';';
  if (r() < 0.25) st += 'min-width:' + limit(r) + ';';
  var m = r();
  if (m < 0.15) st += 'margin:auto;';
  else if (m < 0.25) st += 'margin:0 auto;';
  else if (m < 0.32) st += 'margin-left:auto;';
  else if (m < 0.38) st += 'margin-right:auto;';
  else if (m < 0.45) st += 'margin-top:auto;';
  else if (m < 0.5) st += 'margin:' + int(r, 0, 12) + 'px auto ' + int(r, 0, 12) + 'px;';
  var h = r();
  if (h < 0.2) st += 'height:' + pick(r, ['100%', '50%', int(r, 10, 90) + '%', 'calc(100% - ' + int(r, 0, 30) + 'px)']) + ';';
  else if (h < 0.3) st += 'height:' + int(r, 10, 150) + 'px;';
  if (r() < 0.2) st += 'max-height:' + pick(r, [int(r, 10, 120) + 'px', int(r, 20, 90) + '%']) + ';';
  if (r() < 0.15) st += 'min-height:' + int(r, 10, 150) + 'px;';
  if (r() < 0.15) st += 'padding:' + int(r, 0, 10) + 'px;';
  if (r() < 0.1) st += 'box-sizing:border-box;';
  if (r() < 0.3) st += 'justify-self:' + pick(r, ALIGN) + ';';
  if (r() < 0.3) st += 'align-self:' + pick(r, ALIGN) + ';';
  return st;
}

function grid_case(r) {
  var gs = 'display:grid;';
  if (r() < 0.7) gs += 'width:' + int(r, 200, 780) + 'px;';
  if (r() < 0.4) gs += 'height:' + int(r, 80, 400) + 'px;';
  var cols = [], rows = [];
  for (var i = int(r, 1, 4); i > 0; i--) cols.push(pick(r, TRACKS));
  gs += 'grid-template-columns:' + cols.join(' ') + ';';
  if (r() < 0.6) {
    for (var j = int(r, 1, 3); j > 0; j--) rows.push(pick(r, ['80px', '1fr', 'auto', 'minmax(60px, auto)', '40%']));
    gs += 'grid-template-rows:' + rows.join(' ') + ';';
  }
  if (r() < 0.4) gs += 'gap:' + int(r, 0, 20) + 'px;';
  if (r() < 0.2) gs += 'justify-items:' + pick(r, ALIGN) + ';';
  if (r() < 0.2) gs += 'align-items:' + pick(r, ALIGN) + ';';
  var items = '';
  for (var k = int(r, 1, 8); k > 0; k--) items += '<div style="' + item_style(r) + '">' + words(r) + '</div>';
  return ['<div style="' + gs + '">' + items + '</div>', gs];
}

function num(v) { return Math.round(v * 10) / 10; }

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'width:800px;font:16px/20px sans-serif;margin:0;padding:0');
  for (var c = 0; c < 250; c++) {
    var made = grid_case(rng(7300 + c));
    sb.innerHTML = made[0];
    var g = sb.firstChild, box = g.getBoundingClientRect(), parts = [num(box.width) + 'x' + num(box.height)];
    for (var q = 0; q < g.children.length; q++) {
      var b = g.children[q].getBoundingClientRect();
      parts.push(num(b.left - box.left) + ',' + num(b.top - box.top) + ',' + num(b.width) + ',' + num(b.height));
    }
    out(c + ' ' + made[1] + ' => ' + parts.join(' '));
  }
}
