// Seeded automatic-layout tables: widths of the table (auto, lengths,
// percentages, min/max-width), column elements and cells asking for lengths,
// percentages and nothing, cells spanning columns, content of words and of
// fixed-width blocks, padding, borders, border-box cells, spacing or
// collapsed borders and captions. Each table prints its width and its
// rows' cell widths.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function width(r) {
  return pick(r, ['', '', '', 'width:' + int(r, 0, 200) + 'px;', 'width:' + int(r, 1, 70) + '%;']);
}

function content(r) {
  return pick(r, ['a', 'bb cc', 'some longer words here', '', 'x',
                  '<div style="width:' + int(r, 10, 300) + 'px">w</div>',
                  '<span style="display:inline-block;width:' + int(r, 10, 120) + 'px"></span> z']);
}

function cell(r) {
  var style = width(r);
  if (r() < 0.3) style += 'padding:' + int(r, 0, 12) + 'px;';
  if (r() < 0.2) style += 'border:' + int(r, 1, 4) + 'px solid;';
  if (r() < 0.15) style += 'box-sizing:border-box;';
  if (r() < 0.1) style += 'min-width:' + int(r, 10, 150) + 'px;';
  var span = r() < 0.25 ? ' colspan=' + int(r, 2, 3) : '';
  return '<td' + span + ' style="' + style + '">' + content(r) + '</td>';
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'width:500px;font:16px/20px sans-serif;margin:0;padding:0');
  for (var c = 0; c < 300; c++) {
    var r = rng(12400 + c);
    var ts = pick(r, ['', '', 'width:' + int(r, 0, 600) + 'px;', 'width:' + int(r, 10, 100) + '%;']);
    if (r() < 0.3) ts += 'border-collapse:collapse;';
    else if (r() < 0.4) ts += 'border-spacing:' + int(r, 0, 10) + 'px;';
    if (r() < 0.2) ts += 'padding:' + int(r, 0, 10) + 'px;border:' + int(r, 0, 5) + 'px solid;';
    if (r() < 0.1) ts += 'max-width:' + int(r, 50, 300) + 'px;';
    if (r() < 0.1) ts += 'min-width:' + int(r, 50, 400) + 'px;';
    var html = '<table style="' + ts + '">';
    if (r() < 0.15) html += '<caption style="' + pick(r, ['', 'width:' + int(r, 20, 400) + 'px']) + '">' +
      pick(r, ['cap', 'a much longer caption of words', '<div style="width:' + int(r, 50, 450) + 'px">c</div>']) + '</caption>';
    if (r() < 0.2) {
      for (var k = int(r, 1, 3); k > 0; k--) html += '<col' + (r() < 0.2 ? ' span=2' : '') + ' style="' + width(r) + '">';
    }
    var columns = int(r, 1, 4), rows = int(r, 1, 3);
    for (var row = 0; row < rows; row++) {
      html += '<tr>';
      for (var i = 0; i < columns; i++) html += cell(r);
      html += '</tr>';
    }
    sb.innerHTML = html + '</table>';
    var t = sb.firstChild, line = [Math.round(t.getBoundingClientRect().width * 10) / 10];
    for (var j = 0; j < t.rows.length; j++) {
      for (var q = 0; q < t.rows[j].cells.length; q++) line.push(Math.round(t.rows[j].cells[q].getBoundingClientRect().width * 10) / 10);
      line.push('|');
    }
    out(c + ' ' + ts + ' => ' + line.join(' '));
  }
}
