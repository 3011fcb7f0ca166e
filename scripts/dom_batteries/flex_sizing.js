// Widths of items in seeded flex rows: items of text, nested blocks and
// pictures with auto, fixed and content flex bases, min- and max-widths
// in px, %, ch and keywords, grow and shrink factors, padding, margins,
// wrapping and gaps, in containers narrower and wider than their items.
// Each item prints its rectangle relative to the container, rounded to
// tenths.
// compare: by key
function main() {
  var R = rng(5309);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function int(lo, hi) { return lo + Math.floor(R() * (hi - lo + 1)); }
  var WORDS = ['a', 'flex', 'item', 'supercalifragilistic', 'of', 'widths', 'and', 'text', 'x'];
  var IMG = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="60" height="30"/>');
  var sb = document.getElementById('sandbox');
  function words(n) { var w = []; for (var i = 0; i < n; i++) w.push(pick(WORDS)); return w.join(' '); }
  function limit(prop) {
    var k = R();
    if (k < 0.3) return prop + ':' + int(0, 300) + 'px;';
    if (k < 0.45) return prop + ':' + int(5, 90) + '%;';
    if (k < 0.6) return prop + ':' + int(3, 40) + 'ch;';
    if (k < 0.7) return prop + ':' + pick(['min-content', 'max-content', 'fit-content']) + ';';
    return '';
  }
  function item(id) {
    var st = '';
    if (R() < 0.4) st += 'flex-grow:' + pick([0, 1, 1, 2, 0.5]) + ';';
    if (R() < 0.4) st += 'flex-shrink:' + pick([0, 1, 1, 3, 0.5]) + ';';
    if (R() < 0.35) st += 'flex-basis:' + pick(['auto', '0', int(0, 250) + 'px', int(0, 60) + '%', 'content']) + ';';
    if (R() < 0.25) st += 'width:' + pick([int(10, 260) + 'px', int(5, 70) + '%', 'min-content', 'max-content']) + ';';
    if (R() < 0.5) st += limit('min-width');
    if (R() < 0.5) st += limit('max-width');
    if (R() < 0.3) st += 'padding:0 ' + int(0, 20) + 'px;';
    if (R() < 0.2) st += 'margin:0 ' + pick([int(0, 15) + 'px', 'auto']) + ';';
    if (R() < 0.15) st += 'border:' + int(1, 5) + 'px solid;';
    if (R() < 0.15) st += 'box-sizing:border-box;';
    if (R() < 0.1) st += 'overflow:hidden;';
    if (R() < 0.2) st += 'font-size:' + pick(['80%', '120%', '10px']) + ';';
    var k = R(), body;
    if (k < 0.15) return '<img id=' + id + ' src="' + IMG + '" style="' + st + '">';
    if (k < 0.45) body = words(int(1, 30));
    else if (k < 0.65) body = '<div style="max-width:' + int(50, 600) + 'px">' + words(int(5, 60)) + '</div>';
    else if (k < 0.8) body = '<div style="margin:0 ' + int(0, 30) + 'px">' + words(int(1, 12)) + '</div><p>' + words(int(1, 8)) + '</p>';
    else body = '<pre style="margin:0">' + words(int(1, 6)) + '</pre>';
    return '<div id=' + id + ' style="' + st + '">' + body + '</div>';
  }
  function t(v) { return Math.round(v * 10) / 10; }
  for (var c = 0; c < 120; c++) {
    var n = int(1, 5), html = '';
    for (var i = 0; i < n; i++) html += item('i' + i);
    var cs = 'display:flex;width:' + int(80, 900) + 'px;font:' + pick([14, 16]) + 'px sans-serif;';
    if (R() < 0.25) cs += 'flex-wrap:wrap;';
    if (R() < 0.25) cs += 'gap:' + int(0, 24) + 'px;';
    if (R() < 0.15) cs += 'padding:0 ' + int(0, 20) + 'px;';
    if (R() < 0.15) cs += 'justify-content:' + pick(['center', 'space-between', 'flex-end']) + ';';
    sb.innerHTML = '<div id=box style="' + cs + '">' + html + '</div>';
    var box = document.getElementById('box').getBoundingClientRect();
    for (var j = 0; j < n; j++) {
      var r = document.getElementById('i' + j).getBoundingClientRect();
      out('c' + c + ' i' + j + ' => ' + [t(r.left - box.left), t(r.top - box.top), t(r.width), t(r.height)].join(','));
    }
  }
}
