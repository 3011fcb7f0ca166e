// Seeded grids of definite width whose columns mix auto, fit-content(),
// minmax(), lengths, percentages, min-content, max-content and fr, over
// items of words of several lengths (some of which break between any
// letters). Each grid prints its items' widths.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function track(r) {
  return pick(r, ['auto', 'auto', 'auto', 'fit-content(' + int(r, 10, 60) + '%)', 'fit-content(' + int(r, 20, 200) + 'px)',
                  'minmax(' + int(r, 0, 100) + 'px, ' + pick(r, [int(r, 50, 300) + 'px', 'auto', 'max-content']) + ')',
                  int(r, 20, 150) + 'px', int(r, 5, 40) + '%', 'min-content', 'max-content', int(r, 1, 3) + 'fr']);
}

function words(r) {
  var out = [];
  for (var k = int(r, 1, 12); k > 0; k--) {
    var n = pick(r, [1, 3, 5, 8, 13]), w = '';
    for (var i = 0; i < n; i++) w += pick(r, 'abcdefghijklmnopqrstuvwxyz'.split(''));
    out.push(w);
  }
  return out.join(' ');
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'width:800px;font:16px/20px sans-serif;margin:0;padding:0');
  for (var c = 0; c < 300; c++) {
    var r = rng(9900 + c), columns = int(r, 1, 4), template = [], items = '';
    for (var i = 0; i < columns; i++) template.push(track(r));
    var gs = 'display:grid;width:' + int(r, 100, 700) + 'px;grid-template-columns:' + template.join(' ') + ';';
    if (r() < 0.3) gs += 'column-gap:' + int(r, 0, 20) + 'px;';
    for (var j = 0; j < columns * int(r, 1, 2); j++) {
      var st = r() < 0.15 ? 'word-break:break-word;' : '';
      items += '<div style="' + st + '">' + words(r) + '</div>';
    }
    sb.innerHTML = '<div style="' + gs + '">' + items + '</div>';
    var g = sb.firstChild, line = [];
    for (var q = 0; q < g.children.length; q++) line.push(Math.round(g.children[q].getBoundingClientRect().width * 10) / 10);
    out(c + ' ' + gs + ' => ' + line.join(' '));
  }
}
