// Seeded tables as pages build them: tables nested in cells with
// percentage widths, tables of width 100% in floats, inline blocks,
// absolutely positioned boxes and cells that shrink to fit, cells with
// min-width and max-width, percentage cells spanning columns, and
// replaced boxes (canvases of a size, some of a percentage width) in
// cells. Each table prints its rectangle and its cells' relative to the
// sandbox.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function replaced(r) {
  var style = pick(r, ['', '', 'width:100%;', 'width:' + int(r, 20, 100) + '%;', 'max-width:100%;', 'display:block;']);
  return '<canvas width=' + int(r, 10, 300) + ' height=' + int(r, 5, 80) + ' style="' + style + '"></canvas>';
}

function content(r, depth) {
  var k = r();
  if (depth > 0 && k < 0.25) return table(r, depth - 1);
  if (k < 0.45) return replaced(r);
  return pick(r, ['a', 'bb cc', 'some longer words of text here', 'navigation | links | here', '']);
}

function cell(r, depth) {
  var style = '';
  if (r() < 0.3) style += 'width:' + pick(r, [int(r, 10, 200) + 'px', int(r, 5, 60) + '%', '100%']) + ';';
  if (r() < 0.15) style += 'min-width:' + int(r, 20, 150) + 'px;';
  if (r() < 0.15) style += 'max-width:' + int(r, 20, 150) + 'px;';
  if (r() < 0.2) style += 'padding:' + int(r, 0, 10) + 'px;';
  if (r() < 0.1) style += 'white-space:nowrap;';
  var span = r() < 0.2 ? ' colspan=' + int(r, 2, 3) : '';
  return '<td' + span + ' style="' + style + '">' + content(r, depth) + '</td>';
}

function table(r, depth) {
  var ts = pick(r, ['', 'width:100%;', 'width:100%;', 'width:' + int(r, 30, 100) + '%;', 'width:' + int(r, 100, 500) + 'px;']);
  if (r() < 0.2) ts += 'border-collapse:collapse;';
  if (r() < 0.2) ts += 'table-layout:fixed;';
  if (r() < 0.1) ts += 'max-width:' + int(r, 100, 400) + 'px;';
  if (r() < 0.1) ts += 'min-width:' + int(r, 50, 300) + 'px;';
  var html = '<table style="' + ts + '">';
  var rows = int(r, 1, 3), columns = int(r, 1, 3);
  for (var i = 0; i < rows; i++) {
    html += '<tr>';
    for (var j = 0; j < columns; j++) html += cell(r, depth);
    html += '</tr>';
  }
  return html + '</table>';
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'position:relative;width:600px;font:16px/20px sans-serif;margin:0;padding:0');
  for (var c = 0; c < 150; c++) {
    var r = rng(52300 + c);
    var host = pick(r, ['', 'float:left;', 'display:inline-block;', 'position:absolute;', 'display:table-cell;',
                        'width:' + int(r, 150, 500) + 'px;', 'float:left;max-width:' + int(r, 100, 400) + 'px;']);
    sb.innerHTML = '<div style="' + host + '">' + table(r, 2) + '</div>';
    var base = sb.getBoundingClientRect();
    var rect = function (e) {
      var b = e.getBoundingClientRect();
      return [b.left - base.left, b.top - base.top, b.width, b.height].map(function (v) { return Math.round(v * 10) / 10; }).join(' ');
    };
    out(c + ' host ' + host + ' => ' + rect(sb.firstChild));
    sb.querySelectorAll('table').forEach(function (t, i) {
      var line = [rect(t)];
      for (var j = 0; j < t.rows.length; j++) {
        for (var q = 0; q < t.rows[j].cells.length; q++) line.push(rect(t.rows[j].cells[q]));
      }
      out(c + ' table ' + i + ' => ' + line.join(' | '));
    });
  }
}
