// Seeded fieldsets with legends: legend texts, widths, margins (auto ones
// too), paddings, borders, alignments (text-align, the align attribute),
// fonts; fieldset borders, paddings, widths and direction; floated and
// positioned legends, second legends, text before the legend, nested
// fieldsets. Each case prints the rectangles of the fieldset, its legend
// and its other element children, and the legend's offsetTop/offsetLeft.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function legendStyle(r) {
  var s = '';
  if (r() < 0.3) s += 'width:' + int(r, 10, 300) + 'px;';
  if (r() < 0.3) s += 'margin:' + int(r, 0, 12) + 'px ' + int(r, 0, 20) + 'px;';
  if (r() < 0.15) s += pick(r, ['margin-left:auto;', 'margin-right:auto;', 'margin:0 auto;']);
  if (r() < 0.3) s += 'padding:' + int(r, 0, 10) + 'px ' + int(r, 0, 10) + 'px;';
  if (r() < 0.3) s += 'border:' + int(r, 1, 8) + 'px solid red;';
  if (r() < 0.2) s += 'text-align:' + pick(r, ['center', 'right', 'left']) + ';';
  if (r() < 0.2) s += 'font-size:' + int(r, 8, 40) + 'px;';
  if (r() < 0.1) s += 'line-height:' + int(r, 10, 60) + 'px;';
  if (r() < 0.08) s += pick(r, ['float:left;', 'float:right;', 'position:absolute;']);
  return s;
}

function fieldsetStyle(r) {
  var s = '';
  if (r() < 0.4) s += 'border:' + int(r, 0, 30) + 'px solid;';
  if (r() < 0.3) s += 'padding:' + int(r, 0, 20) + 'px;';
  if (r() < 0.25) s += 'width:' + int(r, 20, 600) + 'px;';
  if (r() < 0.1) s += 'direction:rtl;';
  if (r() < 0.1) s += 'text-align:center;';
  if (r() < 0.1) s += 'margin:' + int(r, 0, 20) + 'px;';
  if (r() < 0.1) s += 'font-size:' + int(r, 8, 30) + 'px;';
  return s;
}

var words = ['Select a Location: ', 'Name', 'A much longer legend text that may wrap around the line', 'x', 'Ünïcode légende', ''];

function fieldset(r, depth) {
  var html = '<fieldset style="' + fieldsetStyle(r) + '">';
  if (r() < 0.1) html += 'before ';
  var align = r() < 0.1 ? ' align="' + pick(r, ['center', 'right', 'left']) + '"' : '';
  if (r() < 0.92) html += '<legend' + align + ' style="' + legendStyle(r) + '">' + pick(r, words) + '</legend>';
  if (r() < 0.15) html += '<legend style="' + legendStyle(r) + '">second</legend>';
  var n = int(r, 0, 3);
  for (var i = 0; i < n; i++) {
    html += pick(r, ['<div>content ' + i + '</div>', '<p style="margin:' + int(r, 0, 20) + 'px">para</p>',
                     '<input>', '<div style="width:' + int(r, 10, 900) + 'px;height:' + int(r, 0, 40) + 'px"></div>', 'text ']);
  }
  if (depth < 1 && r() < 0.2) html += fieldset(r, depth + 1);
  return html + '</fieldset>';
}


function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'width:700px;font:16px/20px sans-serif;margin:0;padding:0;position:relative');
  for (var c = 0; c < 300; c++) {
    var r = rng(7700 + c);
    sb.innerHTML = fieldset(r, 0);
    var base = sb.getBoundingClientRect();
    var all = sb.querySelectorAll('fieldset, fieldset > *');
    var line = [];
    for (var i = 0; i < all.length; i++) {
      var e = all[i];
      var b = e.getBoundingClientRect();
      function f(v) { return Math.round(v * 10) / 10; }
      line.push(e.tagName.toLowerCase() + ' ' + f(b.left - base.left) + ',' + f(b.top - base.top) + ' ' + f(b.width) + 'x' + f(b.height) +
                (e.tagName == 'LEGEND' ? ' o' + e.offsetLeft + ',' + e.offsetTop : ''));
    }
    out(c + ' => ' + line.join(' | '));
  }
}
