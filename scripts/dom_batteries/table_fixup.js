// Seeded tables whose parts are built from elements of any display: tables,
// row groups and rows holding text, inline and block elements, floats,
// absolutely positioned boxes, cells and rows next to each other, so that
// anonymous rows and cells must gather the loose content. Each element prints
// its rectangle relative to the sandbox, rounded.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function px(r, lo, hi) { return (lo + Math.floor(r() * (hi - lo + 1))) + 'px'; }

var WORDS = ['a', 'bb', 'ccc word', 'dd ee ff', 'longer text here', 'x'];

function node(r, depth) {
  var k = Math.floor(r() * 10);
  if (k < 2) return { text: pick(r, WORDS) + (r() < 0.3 ? ' ' : '') };
  if (k === 2) return { text: ' ' };
  var display = pick(r, ['table', 'table-row-group', 'table-row', 'table-cell', 'block', 'inline', 'inline-block',
    'table-caption', 'table-header-group', 'table-footer-group', 'inline-table']);
  var style = 'display:' + display + ';';
  if (r() < 0.15) style += 'position:absolute;';
  else if (r() < 0.1) style += 'float:' + pick(r, ['left', 'right']) + ';';
  if (r() < 0.3) style += 'width:' + px(r, 10, 120) + ';';
  if (r() < 0.2) style += 'height:' + px(r, 5, 50) + ';';
  if (r() < 0.3) style += 'padding:' + px(r, 0, 6) + ';';
  if (r() < 0.2) style += 'border:' + px(r, 1, 3) + ' solid;';
  var kids = [], n = depth > 0 ? Math.floor(r() * 4) : 0;
  for (var i = 0; i < n; i++) kids.push(node(r, depth - 1));
  if (!kids.length && r() < 0.7) kids.push({ text: pick(r, WORDS) });
  return { tag: display.indexOf('inline') === 0 && display !== 'inline-table' ? 'span' : 'div', style: style, kids: kids };
}

function build(parent, n, all) {
  if (n.text !== undefined) { parent.appendChild(document.createTextNode(n.text)); return; }
  var e = document.createElement(n.tag);
  e.setAttribute('style', n.style);
  parent.appendChild(e);
  all.push(e);
  n.kids.forEach(function (k) { build(e, k, all); });
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'position:relative;width:400px;font:16px/20px sans-serif;margin:0;padding:0');
  for (var c = 0; c < 120; c++) {
    var r = rng(7000 + c), all = [];
    var host = document.createElement('div');
    host.setAttribute('style', 'width:' + px(r, 200, 400) + ';display:' + pick(r, ['table', 'table', 'table-row', 'table-row-group']));
    sb.appendChild(host);
    var n = 1 + Math.floor(r() * 5);
    for (var i = 0; i < n; i++) build(host, node(r, 2), all);
    var base = sb.getBoundingClientRect(), hb = host.getBoundingClientRect();
    out(c + ' host => ' + [Math.round(hb.width), Math.round(hb.height)].join(' '));
    all.forEach(function (e, i) {
      var b = e.getBoundingClientRect();
      out(c + ' #' + i + ' ' + e.getAttribute('style').split(';')[0] + ' => ' + [Math.round(b.left - base.left), Math.round(b.top - base.top),
        Math.round(b.width), Math.round(b.height)].join(' '));
    });
    sb.removeChild(host);
  }
}
