// Seeded rendered trees: innerText, and whether it equals the model of the
// rendered-text walk below.
function model(el) {
  var cs = getComputedStyle(el);
  if (cs.display === 'none') return el.textContent;
  var pieces = [];
  var BL = { block: 1, flex: 1, grid: 1, 'list-item': 1, table: 1, 'table-caption': 1, 'flow-root': 1 };
  function walk(n) {
    if (n.nodeType === 1) {
      var s = getComputedStyle(n);
      if (s.display === 'none' || n.localName === 'style' || n.localName === 'script' || n.localName === 'template') return;
      if (n.localName === 'br') { pieces.push({ t: '\n', c: false }); return; }
      var bl = BL[s.display];
      if (bl) pieces.push({ k: n.localName === 'p' ? 2 : 1 });
      for (var c = n.firstChild; c; c = c.nextSibling) walk(c);
      if (s.display === 'table-row') pieces.push({ k: 1 });
      else if (s.display === 'table-cell') pieces.push({ t: '\t', c: false });
      else if (bl) pieces.push({ k: n.localName === 'p' ? 2 : 1 });
    } else if (n.nodeType === 3) {
      var ps = getComputedStyle(n.parentNode);
      if (ps.visibility !== 'visible') return;
      var ws = ps.whiteSpace, t = n.data;
      if (ws === 'normal' || ws === 'nowrap') pieces.push({ t: t.replace(/[\t\n\f\r ]+/g, ' '), c: true });
      else if (ws === 'pre' || ws === 'pre-wrap') pieces.push({ t: t, c: false });
      else pieces.push({ t: t.split('\n').map(function (l) { return l.split(/[\t\n\f\r ]+/).filter(Boolean).join(' '); }).join('\n'), c: true });
    }
  }
  for (var c = el.firstChild; c; c = c.nextSibling) walk(c);
  var o = '', pend = 0;
  for (var p of pieces) {
    if (p.k) { pend = Math.max(pend, p.k); continue; }
    var t = p.t;
    if (p.c && !(pend === 0 && o.length && ' \t\n'.indexOf(o[o.length - 1]) < 0)) t = t.replace(/^ +/, '');
    if (!t) continue;
    if (pend > 0 && o.length) { o = o.replace(/ +$/, ''); o += '\n'.repeat(pend); }
    o += t; pend = 0;
  }
  o = o.replace(/ +$/, '');
  return o.split('\n').map(function (l) { return l.replace(/[ \t]+$/, ''); }).join('\n');
}
function main() {
  var R = rng(2024);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var tags = ['div', 'span', 'p', 'b', 'br', 'pre', 'table', 'tr', 'td', 'li', 'ul', 'script', 'template', 'section'];
  var styles = ['', '', '', 'display:none', 'display:inline', 'display:block', 'display:inline-block', 'white-space:pre', 'white-space:pre-line', 'white-space:nowrap', 'white-space:pre-wrap', 'visibility:hidden', 'display:flex', 'display:table-cell', 'display:table-row', 'display:contents', 'display:list-item', 'visibility:collapse', 'float:left', 'position:absolute'];
  var texts = ['a', ' b ', '  c  d  ', '\n', 'e\nf', ' \t ', 'g\n\n h', 'i  ', '', 'x\ty'];
  function build(parent, depth) {
    var n = 1 + Math.floor(R() * 4);
    for (var i = 0; i < n; i++) {
      if (R() < 0.4) { parent.appendChild(document.createTextNode(pick(texts))); continue; }
      var e = document.createElement(pick(tags));
      var st = pick(styles); if (st) e.setAttribute('style', st);
      parent.appendChild(e);
      if (depth < 3 && e.localName !== 'br') build(e, depth + 1);
    }
  }
  for (var i = 0; i < 500; i++) {
    sb.textContent = '';
    var root = document.createElement('div'); sb.appendChild(root);
    if (R() < 0.2) root.setAttribute('style', pick(styles));
    build(root, 0);
    var it = root.innerText;
    var m = ex(function () { return model(root); });
    out(i + ' ' + JSON.stringify(it) + (m === it ? '' : ' MODEL ' + JSON.stringify(m)) + ' || ' + root.innerHTML);
  }
}
