// Seeded tables with collapsed rows, row groups, columns and column groups
// (visibility: collapse): cells spanning rows and columns across them,
// fixed and automatic layouts, widths and heights of the table, spacing
// or collapsed borders, vertical alignment and centred tables. Each table
// prints its rectangle and those of its rows and cells relative to the
// sandbox.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

var COLLAPSE = 'visibility:collapse;';

function content(r) {
  return pick(r, ['a', 'bb cc', 'some longer words here', '', 'x<br>y<br>z',
                  '<div style="width:' + int(r, 10, 150) + 'px;height:' + int(r, 5, 40) + 'px"></div>']);
}

function cell(r) {
  var style = '';
  if (r() < 0.2) style += 'width:' + pick(r, [int(r, 10, 120) + 'px', int(r, 5, 40) + '%']) + ';';
  if (r() < 0.2) style += 'height:' + int(r, 10, 80) + 'px;';
  if (r() < 0.2) style += 'vertical-align:' + pick(r, ['middle', 'bottom', 'top']) + ';';
  if (r() < 0.2) style += 'padding:' + int(r, 0, 8) + 'px;';
  if (r() < 0.1) style += COLLAPSE;
  var span = '';
  if (r() < 0.2) span += ' colspan=' + int(r, 2, 3);
  if (r() < 0.2) span += ' rowspan=' + int(r, 2, 3);
  return '<td' + span + ' style="' + style + '">' + content(r) + '</td>';
}

function columns(r) {
  var html = '';
  for (var k = int(r, 1, 3); k > 0; k--) {
    var style = (r() < 0.4 ? COLLAPSE : '') + (r() < 0.2 ? 'width:' + int(r, 10, 100) + 'px;' : '');
    if (r() < 0.3) {
      html += '<colgroup' + (r() < 0.4 ? ' span=2' : '') + ' style="' + style + '">';
      if (r() < 0.5) html += '<col style="' + (r() < 0.3 ? 'visibility:visible' : '') + '"><col>';
      html += '</colgroup>';
    } else {
      html += '<col' + (r() < 0.2 ? ' span=2' : '') + ' style="' + style + '">';
    }
  }
  return html;
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'position:relative;width:500px;font:16px/20px sans-serif;margin:0;padding:0');
  for (var c = 0; c < 200; c++) {
    var r = rng(31700 + c);
    var ts = pick(r, ['', '', 'width:' + int(r, 100, 450) + 'px;', 'width:' + int(r, 30, 100) + '%;']);
    if (ts && r() < 0.3) ts += 'table-layout:fixed;';
    if (r() < 0.3) ts += 'border-collapse:collapse;';
    else ts += 'border-spacing:' + int(r, 0, 6) + 'px;';
    if (r() < 0.3) ts += 'border:' + int(r, 1, 4) + 'px solid;';
    if (r() < 0.2) ts += 'height:' + int(r, 50, 250) + 'px;';
    if (r() < 0.2) ts += 'margin:0 auto;';
    var html = '<table style="' + ts + '">';
    if (r() < 0.15) html += '<caption>a caption of words</caption>';
    if (r() < 0.6) html += columns(r);
    var groups = int(r, 1, 2);
    for (var g = 0; g < groups; g++) {
      html += '<tbody style="' + (r() < 0.15 ? COLLAPSE : '') + '">';
      for (var row = int(r, 1, 3); row > 0; row--) {
        html += '<tr style="' + (r() < 0.25 ? COLLAPSE : '') + (r() < 0.1 ? 'height:' + int(r, 10, 60) + 'px;' : '') + '">';
        for (var i = int(r, 1, 4); i > 0; i--) html += cell(r);
        html += '</tr>';
      }
      html += '</tbody>';
    }
    sb.innerHTML = html + '</table>';
    var base = sb.getBoundingClientRect();
    var rect = function (e) {
      var b = e.getBoundingClientRect();
      return [b.left - base.left, b.top - base.top, b.width, b.height].map(function (v) { return Math.round(v * 10) / 10; }).join(' ');
    };
    var t = sb.firstChild;
    out(c + ' table ' + ts + ' => ' + rect(t));
    for (var j = 0; j < t.rows.length; j++) {
      var line = [rect(t.rows[j])];
      for (var q = 0; q < t.rows[j].cells.length; q++) line.push(rect(t.rows[j].cells[q]));
      out(c + ' row ' + j + ' => ' + line.join(' | '));
    }
  }
}
