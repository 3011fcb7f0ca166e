// Seeded tables whose header, body and footer groups ask for heights
// (lengths, percentages or nothing) beside rows that ask for lengths,
// percentages or nothing, cells asking for heights, cells spanning rows
// (some past their group's last row), empty groups, second headers and
// footers that stay among the bodies, tables with and without a height or
// min-height, spacing or collapsed borders. Each table prints its height
// and each group's and row's top and height, relative to the table.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function row(r, columns) {
  var style = pick(r, ['', '', '', 'height:' + int(r, 0, 90) + 'px;', 'height:' + int(r, 5, 80) + '%;']);
  var html = '<tr style="' + style + '">';
  for (var i = 0; i < columns; i++) {
    var cs = r() < 0.15 ? 'height:' + int(r, 10, 120) + 'px;' : '';
    if (r() < 0.2) cs += 'padding:' + int(r, 0, 6) + 'px;';
    var span = r() < 0.15 ? ' rowspan=' + int(r, 2, 4) : '';
    html += '<td' + span + ' style="' + cs + '">' + pick(r, ['', 'a', 'b<br>c', 'd<br>e<br>f']) + '</td>';
  }
  return html + '</tr>';
}

function group(r, tag, columns) {
  var style = pick(r, ['', '', 'height:' + int(r, 0, 200) + 'px;', 'height:' + int(r, 0, 150) + 'px;',
                       'height:' + int(r, 5, 90) + '%;']);
  var html = '<' + tag + ' style="' + style + '">';
  for (var k = r() < 0.1 ? 0 : int(r, 1, 3); k > 0; k--) html += row(r, columns);
  return html + '</' + tag + '>';
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'width:500px;font:16px/20px sans-serif;margin:0;padding:0');
  for (var c = 0; c < 400; c++) {
    var r = rng(31200 + c);
    var ts = pick(r, ['', '', 'height:' + int(r, 0, 500) + 'px;', 'height:' + int(r, 10, 100) + '%;',
                      'min-height:' + int(r, 0, 400) + 'px;']);
    if (r() < 0.3) ts += 'border-collapse:collapse;';
    else if (r() < 0.5) ts += 'border-spacing:' + int(r, 0, 10) + 'px;';
    if (r() < 0.2) ts += 'padding:' + int(r, 0, 10) + 'px;border:' + int(r, 0, 5) + 'px solid;';
    var columns = int(r, 1, 3);
    var html = '<div style="height:300px"><table style="' + ts + '">';
    if (r() < 0.1) html += '<caption>cap</caption>';
    if (r() < 0.4) html += group(r, 'thead', columns);
    for (var g = int(r, 0, 3); g > 0; g--) html += group(r, pick(r, ['tbody', 'tbody', 'tbody', 'thead', 'tfoot']), columns);
    if (r() < 0.3) html += group(r, 'tfoot', columns);
    if (r() < 0.15) html += row(r, columns);
    sb.innerHTML = html + '</table></div>';
    var t = sb.firstChild.firstChild, tb = t.getBoundingClientRect();
    var line = [Math.round(tb.height * 10) / 10];
    for (var j = 0; j < t.children.length; j++) {
      var g = t.children[j];
      if (g.tagName === 'CAPTION') continue;
      var gb = g.getBoundingClientRect(), parts = [g.tagName[1] + ':' + Math.round((gb.top - tb.top) * 10) / 10 + '+' +
                                                   Math.round(gb.height * 10) / 10];
      for (var q = 0; q < g.rows.length; q++) {
        var rb = g.rows[q].getBoundingClientRect();
        parts.push(Math.round((rb.top - tb.top) * 10) / 10 + '+' + Math.round(rb.height * 10) / 10);
      }
      line.push(parts.join(','));
    }
    out(c + ' ' + ts + ' => ' + line.join(' '));
  }
}
