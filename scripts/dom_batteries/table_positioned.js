// Seeded tables built with the DOM (so that nothing is moved out of them)
// holding absolutely positioned boxes inside cells, as children of rows,
// row groups and tables, with insets of lengths and percentages or none
// (their static positions), lengths or content for sizes, among cells of
// any vertical-align, some spanning rows and columns; the table, its
// groups, rows and cells are positioned (so containing blocks) or not, with
// spacing or collapsed borders, padding, borders and captions. Each box
// prints its rectangle relative to the sandbox.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function el(tag, style, text) {
  var e = document.createElement(tag);
  if (style) e.setAttribute('style', style);
  if (text) e.textContent = text;
  return e;
}

function inset(r) {
  return pick(r, ['', '', '', 'top:' + int(r, 0, 20) + 'px;', 'left:' + int(r, 0, 20) + 'px;',
                  'bottom:' + int(r, 0, 20) + 'px;', 'right:' + int(r, 0, 20) + 'px;', 'top:0;bottom:0;',
                  'left:0;right:0;', 'top:' + int(r, 10, 90) + '%;', 'left:' + int(r, 10, 90) + '%;',
                  'bottom:0;right:0;', 'top:5px;left:5px;']);
}

function positioned(r, all) {
  var style = 'position:absolute;' + inset(r) + (r() < 0.3 ? inset(r) : '');
  if (r() < 0.6) style += 'width:' + int(r, 5, 60) + 'px;';
  if (r() < 0.6) style += 'height:' + int(r, 5, 40) + 'px;';
  if (r() < 0.2) style += 'margin:' + int(r, 0, 6) + 'px;';
  var box = el('div', style + 'background:red', r() < 0.5 ? 'p' : '');
  all.push(box);
  return box;
}

function part(r) {
  return r() < 0.3 ? 'position:relative;' + (r() < 0.2 ? 'top:' + int(r, 0, 9) + 'px;left:' + int(r, 0, 9) + 'px;' : '')
                   : '';
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'position:relative;width:500px;font:16px/20px sans-serif;margin:0;padding:0');
  for (var c = 0; c < 250; c++) {
    var r = rng(52800 + c), all = [];
    var ts = part(r);
    if (r() < 0.3) ts += 'border-collapse:collapse;';
    else ts += 'border-spacing:' + int(r, 0, 8) + 'px;';
    if (r() < 0.3) ts += 'padding:' + int(r, 0, 8) + 'px;border:' + int(r, 0, 4) + 'px solid;';
    if (r() < 0.2) ts += 'height:' + int(r, 50, 250) + 'px;';
    var host = el('div', r() < 0.3 ? 'padding:' + int(r, 0, 10) + 'px' : '');
    var t = el('table', ts);
    all.push(t);
    if (r() < 0.15) t.appendChild(el('caption', '', 'cap'));
    if (r() < 0.2) t.appendChild(positioned(r, all));
    var columns = int(r, 1, 3);
    for (var g = int(r, 1, 2); g > 0; g--) {
      var group = el(pick(r, ['tbody', 'tbody', 'thead', 'tfoot']), part(r) + (r() < 0.2 ? 'height:' + int(r, 30, 120) + 'px;' : ''));
      all.push(group);
      t.appendChild(group);
      if (r() < 0.2) group.appendChild(positioned(r, all));
      for (var k = int(r, 1, 3); k > 0; k--) {
        var row = el('tr', part(r) + (r() < 0.2 ? 'height:' + int(r, 20, 80) + 'px;' : ''));
        all.push(row);
        group.appendChild(row);
        for (var i = 0; i < columns; i++) {
          if (r() < 0.1) row.appendChild(positioned(r, all));
          var cs = part(r) + (r() < 0.4 ? 'vertical-align:' + pick(r, ['top', 'middle', 'bottom', 'baseline']) + ';' : '');
          if (r() < 0.2) cs += 'padding:' + int(r, 0, 8) + 'px;';
          if (r() < 0.15) cs += 'height:' + int(r, 20, 90) + 'px;';
          var cell = el('td', cs, pick(r, ['', 'a', 'bb cc', 'd']));
          if (r() < 0.15) cell.rowSpan = 2;
          if (r() < 0.1) cell.colSpan = 2;
          all.push(cell);
          row.appendChild(cell);
          if (r() < 0.35) {
            var inner = positioned(r, all);
            if (r() < 0.3) cell.insertBefore(inner, cell.firstChild); else cell.appendChild(inner);
          }
          if (r() < 0.15) cell.appendChild(el('div', 'height:' + int(r, 5, 50) + 'px', 'x'));
        }
      }
    }
    host.appendChild(t);
    sb.appendChild(host);
    var base = sb.getBoundingClientRect();
    all.forEach(function (e, i) {
      var b = e.getBoundingClientRect();
      out(c + ' #' + i + ' ' + e.tagName.toLowerCase() + ' ' + (e.getAttribute('style') || '').split(';')[0] + ' => ' +
          [b.left - base.left, b.top - base.top, b.width, b.height].map(function (v) { return Math.round(v); }).join(' '));
    });
    sb.removeChild(host);
  }
}
