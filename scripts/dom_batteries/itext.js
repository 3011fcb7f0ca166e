// Seeded rendered trees: innerText, and whether it equals the model of the
// rendered-text walk below.
function model(el) {
  if (getComputedStyle(el).display === 'none') return el.textContent;
  var out = '', req = 0, space = false, after = false, lineStart = true;
  var BL = { block: 1, flex: 1, grid: 1, 'list-item': 1, table: 1, 'table-caption': 1, 'flow-root': 1 };
  var ATOM = { 'inline-block': 1, 'inline-flex': 1, 'inline-grid': 1, 'inline-table': 1 };
  var TBL = { table: 1, 'inline-table': 1, 'table-row': 1, 'table-row-group': 1, 'table-header-group': 1, 'table-footer-group': 1 };
  var PART = { 'table-row-group': 1, 'table-header-group': 1, 'table-footer-group': 1, 'table-row': 1, 'table-cell': 1 };
  var PROPER = { 'table-row-group': 1, 'table-header-group': 1, 'table-footer-group': 1, 'table-row': 1, 'table-column': 1, 'table-column-group': 1, 'table-caption': 1 };
  function white(t) { return !/[^ \t\n\r\f]/.test(t); }
  function display(n) { return getComputedStyle(n).display; }
  // Text that is no collapsible space: the breaks asked for, then a pending space.
  function content(s) {
    if (req > 0) { if (out.length) out += '\n'.repeat(req); req = 0; }
    var wrote = space;
    if (space) out += ' ';
    after = s === '' ? after || wrote : false;
    space = false;
    out += s;
  }
  function lineBreak() { space = false; after = false; lineStart = true; }
  function addBreaks(k, vis) { if (!vis || !k) return; if (space) content(''); req = Math.max(req, k); }
  function lastInRow(n, d) {
    var inOwn = display(n.parentNode) === (d === 'table-cell' ? 'table-row' : 'table');
    for (var s = n.nextSibling; s; s = s.nextSibling) {
      if (s.nodeType === 3) { if (white(s.data)) continue; return !inOwn; }
      if (s.nodeType !== 1) continue;
      var sd = display(s);
      if (sd === 'none') continue;
      return !inOwn && sd !== d;
    }
    return true;
  }
  function proper(n, forward, pd) {
    for (; n; n = forward ? n.nextSibling : n.previousSibling) {
      if (n.nodeType === 3) { if (white(n.data)) continue; return false; }
      if (n.nodeType !== 1) continue;
      var d = display(n);
      if (d === 'none') continue;
      return pd === 'table-row' ? d === 'table-cell' : !!PROPER[d] && (pd === 'table' || pd === 'inline-table' || d === 'table-row');
    }
    return true;
  }
  function text(n) {
    var ps = getComputedStyle(n.parentNode);
    if (ps.visibility !== 'visible') return;
    var t = n.data;
    if (TBL[ps.display] && white(t) && proper(n.previousSibling, false, ps.display) && proper(n.nextSibling, true, ps.display)) return;
    var tt = ps.textTransform;
    if (tt === 'uppercase') t = t.toUpperCase(); else if (tt === 'lowercase') t = t.toLowerCase();
    var ws = ps.whiteSpace;
    var keepSpaces = ws === 'pre' || ws === 'pre-wrap' || ws === 'break-spaces';
    var keepLines = keepSpaces || ws === 'pre-line';
    for (var i = 0; i < t.length; i++) {
      var c = t[i];
      if (c === '\r') { if (t[i + 1] === '\n') continue; c = '\n'; }
      if (c === '\n' && keepLines) { if (!keepSpaces) space = false; content('\n'); lineBreak(); continue; }
      if (!keepSpaces && ' \t\n\f'.indexOf(c) >= 0) { if (!lineStart && !after) space = true; continue; }
      content(c); lineStart = false;
    }
  }
  function walk(n) {
    if (n.nodeType === 3) { text(n); return; }
    if (n.nodeType !== 1) return;
    var s = getComputedStyle(n), d = s.display;
    if (d === 'none') return;
    var vis = s.visibility === 'visible';
    if (n.localName === 'br') {
      if (d === 'contents') return;
      space = false; if (vis) content('\n'); lineBreak(); return;
    }
    var opaque = /^(textarea|canvas|video|audio|object|iframe|embed)$/.test(n.localName);
    var block = BL[d] || n.localName === 'option';
    var k = n.localName === 'p' ? 2 : block ? 1 : 0;
    var atom = ATOM[d] || (PART[d] && display(n.parentNode) === 'inline') ||
      (d === 'inline' && (opaque || /^(img|svg)$/.test(n.localName)));
    var oof = s.cssFloat !== 'none' || s.position === 'absolute' || s.position === 'fixed';
    var part = d === 'table-cell' || d === 'table-row';
    var outerStart, outerAfter;
    // Floats and absolutely positioned boxes: lines of their own, the line around goes on.
    if (oof) { addBreaks(k, vis); outerStart = lineStart; outerAfter = after; lineBreak(); }
    else if (block) { if (vis) req = Math.max(req, k); lineBreak(); }
    else { addBreaks(k, vis); if (atom) { if (space && !lineStart) content(''); lineBreak(); } else if (part) lineBreak(); }
    if (!opaque) for (var c = n.firstChild; c; c = c.nextSibling) walk(c);
    if (oof) { space = false; addBreaks(k, vis); lineStart = outerStart; after = outerAfter; }
    else if (block) { if (vis) req = Math.max(req, k); lineBreak(); }
    else {
      if (atom) { space = false; after = false; lineStart = false; }
      else if (part) { space = false; if (vis && !lastInRow(n, d)) content(d === 'table-cell' ? '\t' : '\n'); lineStart = true; }
      addBreaks(k, vis);
    }
  }
  for (var c = el.firstChild; c; c = c.nextSibling) walk(c);
  return out;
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
    out(i + ' ' + JSON.stringify(it) + ' || ' + root.innerHTML + (m === it ? '' : ' MODEL ' + JSON.stringify(m)));
  }
}
