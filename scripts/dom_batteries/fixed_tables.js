// Seeded fixed-layout tables: widths of the table (lengths, percentages,
// 0), column elements and first-row cells asking for lengths, percentages,
// calc() and nothing, spanning cells, padding, borders, border-box cells,
// spacing or collapsed borders, max/min-width, and content wider than its
// column. Each table prints its width and its first two rows' cell widths.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function width(r) {
  return pick(r, ['', '', 'width:' + int(r, 0, 250) + 'px;', 'width:' + int(r, 0, 80) + '%;',
                  'width:calc(' + int(r, 10, 50) + '% + ' + int(r, 0, 30) + 'px);', 'width:0;']);
}

function cell(r) {
  var style = width(r);
  if (r() < 0.3) style += 'padding:' + int(r, 0, 12) + 'px;';
  if (r() < 0.2) style += 'border:' + int(r, 1, 4) + 'px solid;';
  if (r() < 0.15) style += 'box-sizing:border-box;';
  var span = r() < 0.15 ? ' colspan=' + int(r, 2, 3) : '';
  var content = r() < 0.2 ? '<div style="width:' + int(r, 50, 500) + 'px">w</div>' : pick(r, ['a', 'bb cc', 'x']);
  return '<td' + span + ' style="' + style + '">' + content + '</td>';
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'width:500px;font:16px/20px sans-serif;margin:0;padding:0');
  for (var c = 0; c < 300; c++) {
    var r = rng(9100 + c);
    var ts = 'table-layout:fixed;' + pick(r, ['width:' + int(r, 0, 600) + 'px;', 'width:' + int(r, 10, 100) + '%;', 'width:0;']);
    if (r() < 0.3) ts += 'border-collapse:collapse;';
    else if (r() < 0.4) ts += 'border-spacing:' + int(r, 0, 10) + 'px;';
    if (r() < 0.2) ts += 'padding:' + int(r, 0, 10) + 'px;border:' + int(r, 0, 5) + 'px solid;';
    if (r() < 0.1) ts += 'max-width:' + int(r, 50, 300) + 'px;';
    if (r() < 0.1) ts += 'min-width:' + int(r, 50, 400) + 'px;';
    var html = '<table style="' + ts + '">';
    if (r() < 0.25) {
      for (var k = int(r, 1, 3); k > 0; k--) html += '<col' + (r() < 0.2 ? ' span=2' : '') + ' style="' + width(r) + '">';
    }
    var columns = int(r, 1, 5);
    for (var row = 0; row < 2; row++) {
      html += '<tr>';
      for (var i = 0; i < columns; i++) html += row === 0 ? cell(r) : '<td>' + pick(r, ['z', '<div style="width:300px">q</div>']) + '</td>';
      html += '</tr>';
    }
    sb.innerHTML = html + '</table>';
    var t = sb.firstChild, line = [Math.round(t.getBoundingClientRect().width * 10) / 10];
    for (var j = 0; j < t.rows.length; j++) {
      for (var q = 0; q < t.rows[j].cells.length; q++) line.push(Math.round(t.rows[j].cells[q].getBoundingClientRect().width * 10) / 10);
    }
    out(c + ' ' + ts + ' => ' + line.join(' '));
  }
}
