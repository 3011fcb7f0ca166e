// Seeded tables given a height (lengths, percentages of a sized parent,
// min-height): rows with lengths, percentages or nothing, cells asking for
// heights, empty rows, row spans, header, body and footer groups, spacing
// or collapsed borders, padding and captions. Each table prints its height
// and each row's and its first cell's height and top.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function row(r, columns) {
  var style = pick(r, ['', '', '', 'height:' + int(r, 0, 80) + 'px;', 'height:' + int(r, 5, 70) + '%;']);
  var html = '<tr style="' + style + '">';
  for (var i = 0; i < columns; i++) {
    var cs = r() < 0.15 ? 'height:' + int(r, 10, 90) + 'px;' : '';
    if (r() < 0.2) cs += 'vertical-align:' + pick(r, ['middle', 'bottom', 'baseline']) + ';';
    if (r() < 0.2) cs += 'padding:' + int(r, 0, 8) + 'px;';
    var span = r() < 0.1 ? ' rowspan=2' : '';
    html += '<td' + span + ' style="' + cs + '">' + pick(r, ['', 'a', 'b<br>c', 'd<br>e<br>f', 'g h']) + '</td>';
  }
  return html + '</tr>';
}

function rows(r, columns) {
  var html = '';
  for (var k = int(r, 1, 3); k > 0; k--) html += row(r, columns);
  return html;
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'width:500px;font:16px/20px sans-serif;margin:0;padding:0');
  for (var c = 0; c < 300; c++) {
    var r = rng(9400 + c);
    var ts = pick(r, ['height:' + int(r, 0, 400) + 'px;', 'height:' + int(r, 10, 100) + '%;',
                      'min-height:' + int(r, 0, 400) + 'px;', 'height:' + int(r, 100, 300) + 'px;']);
    if (r() < 0.3) ts += 'border-collapse:collapse;';
    else if (r() < 0.4) ts += 'border-spacing:' + int(r, 0, 10) + 'px;';
    if (r() < 0.2) ts += 'padding:' + int(r, 0, 10) + 'px;border:' + int(r, 0, 5) + 'px solid;';
    var columns = int(r, 1, 3);
    var html = '<div style="height:300px"><table style="' + ts + '">';
    if (r() < 0.15) html += '<caption>cap</caption>';
    if (r() < 0.25) html += '<thead>' + rows(r, columns) + '</thead>';
    html += r() < 0.3 ? '<tbody>' + rows(r, columns) + '</tbody><tbody>' + rows(r, columns) + '</tbody>' : rows(r, columns);
    if (r() < 0.2) html += '<tfoot>' + rows(r, columns) + '</tfoot>';
    sb.innerHTML = html + '</table></div>';
    var t = sb.firstChild.firstChild, top = t.getBoundingClientRect().top;
    var line = [Math.round(t.getBoundingClientRect().height * 10) / 10];
    for (var j = 0; j < t.rows.length; j++) {
      var rr = t.rows[j].getBoundingClientRect();
      var cell = t.rows[j].cells[0];
      line.push(Math.round(rr.height * 10) / 10 + (cell ? '/' + Math.round(cell.getBoundingClientRect().height * 10) / 10 : ''));
    }
    out(c + ' ' + ts + ' => ' + line.join(' '));
  }
}
