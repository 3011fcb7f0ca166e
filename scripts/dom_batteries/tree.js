// Seeded tree mutations (insertBefore, replaceChild, append, before,
// replaceWith, replaceChildren, normalize, cloneNode, compareDocumentPosition
// ...) over small trees of elements, text, comments and fragments; each line
// shows the answer and every tree.
function ser(n) {
  if (!n) return 'null';
  if (n.nodeType === 3) return JSON.stringify(n.data);
  if (n.nodeType === 8) return '<!' + n.data + '>';
  if (n.nodeType === 7) return '<?' + n.target + ' ' + n.data + '>';
  if (n.nodeType === 10) return '<!DOCTYPE ' + n.name + '>';
  var name = n.nodeType === 11 ? '#frag' : n.nodeType === 9 ? '#doc' : n.nodeName.toLowerCase();
  var s = name + (n.id ? '#' + n.id : '') + '(';
  for (var c = n.firstChild; c; c = c.nextSibling) s += ser(c) + (c.nextSibling ? ',' : '');
  return s + ')';
}
// With `var RECORDS = true` before it (tree_rec.js), a MutationObserver on
// every tree adds the records each operation queued to its line.
function recs(mo) { return mo.takeRecords().map(function (r) { return r.type[0] + ':' + nmr(r.target) + (r.addedNodes.length ? '+[' + Array.from(r.addedNodes).map(nmr).join(' ') + ']' : '') + (r.removedNodes.length ? '-[' + Array.from(r.removedNodes).map(nmr).join(' ') + ']' : '') + (r.type === 'childList' ? '<' + nmr(r.previousSibling) + '>' + nmr(r.nextSibling) : '') + (r.attributeName ? '@' + r.attributeName : '') + (r.oldValue !== null ? '=' + r.oldValue : ''); }).join(' '); }
function nmr(n) { return !n ? '0' : n.nodeType === 3 ? JSON.stringify(n.data) : n.nodeType === 8 ? '!' + n.data : n.nodeType === 11 ? '#f' : (n.id || n.nodeName); }
function main() {
  var mo = typeof RECORDS !== 'undefined' && RECORDS ? new MutationObserver(function () {}) : null;
  var R = rng(1234);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var roots = [], pool = [];
  var tags = ['div', 'span', 'p', 'b', 'i'];
  var k = 0;
  function mk() {
    var r = R();
    var n;
    if (r < 0.45) { n = document.createElement(pick(tags)); n.id = 'e' + (k++); }
    else if (r < 0.75) n = document.createTextNode('t' + (k++));
    else if (r < 0.82) n = document.createComment('c' + (k++));
    else if (r < 0.86) n = document.createComment('d' + (k++));
    else { n = document.createDocumentFragment(); var m = Math.floor(R() * 3); for (var j = 0; j < m; j++) { var e = document.createElement(pick(tags)); e.id = 'f' + (k++); n.appendChild(e); pool.push(e); } }
    pool.push(n);
    return n;
  }
  function fresh() {
    pool = []; k = 0; sb.textContent = '';
    for (var i = 0; i < 3; i++) { var r = document.createElement('div'); r.id = 'r' + i; sb.appendChild(r); roots.push(r); pool.push(r); }
    for (var i = 0; i < 10; i++) mk();
    for (var i = 0; i < 6; i++) { var p = pick(pool), q = pick(pool); try { p.appendChild(q); } catch (e) {} }
  }
  var ops = [
    function (a, b, c) { return 'insertBefore ' + ex(function () { return ser(a.insertBefore(b, c)); }); },
    function (a, b, c) { return 'insertBeforeNull ' + ex(function () { return ser(a.insertBefore(b, null)); }); },
    function (a, b, c) { return 'appendChild ' + ex(function () { return ser(a.appendChild(b)); }); },
    function (a, b, c) { return 'replaceChild ' + ex(function () { return ser(a.replaceChild(b, c)); }); },
    function (a, b, c) { return 'removeChild ' + ex(function () { return ser(a.removeChild(b)); }); },
    function (a, b, c) { return 'append ' + ex(function () { return a.append(b, 'str', c); }); },
    function (a, b, c) { return 'prepend ' + ex(function () { return a.prepend(c, b); }); },
    function (a, b, c) { return 'before ' + ex(function () { return a.before(b, c); }); },
    function (a, b, c) { return 'after ' + ex(function () { return a.after(c, 'x', b); }); },
    function (a, b, c) { return 'replaceWith ' + ex(function () { return a.replaceWith(b, c); }); },
    function (a, b, c) { return 'replaceChildren ' + ex(function () { return a.replaceChildren(b, c); }); },
    function (a, b, c) { return 'remove ' + ex(function () { return a.remove(); }); },
    function (a, b, c) { return 'normalize ' + ex(function () { return a.normalize(); }); },
    function (a, b, c) { return 'cloneDeep ' + ex(function () { return ser(a.cloneNode(true)); }); },
    function (a, b, c) { return 'cloneShallow ' + ex(function () { return ser(a.cloneNode()); }); },
    function (a, b, c) { return 'cdp ' + ex(function () { var r = a.compareDocumentPosition(b); return r & 1 ? 'disc' : r; }); },
    function (a, b, c) { return 'contains ' + ex(function () { return a.contains(b); }); },
    function (a, b, c) { return 'isEqual ' + ex(function () { return a.isEqualNode(b) + ' ' + a.isEqualNode(a.cloneNode(true)); }); },
    function (a, b, c) { return 'textContentSet ' + ex(function () { a.textContent = R() < 0.5 ? '' : 'tc' + (k++); return ser(a); }); },
    function (a, b, c) { return 'textContentGet ' + ex(function () { return a.textContent; }); },
    function (a, b, c) { return 'splitText ' + ex(function () { return ser(a.splitText(1)); }); },
    function (a, b, c) { return 'hasChildNodes ' + ex(function () { return a.hasChildNodes() + ' ' + a.childNodes.length; }); },
    function (a, b, c) { return 'nodeValueSet ' + ex(function () { a.nodeValue = 'nv'; return a.nodeValue + ' ' + ser(a); }); },
    function (a, b, c) { return 'isSameNode ' + ex(function () { return a.isSameNode(b) + ' ' + a.isSameNode(a); }); },
    function (a, b, c) { return 'getRootNode ' + ex(function () { return ser(a.getRootNode()).slice(0, 30); }); },
  ];
  function observeTrees() {
    mo.disconnect();
    pool.forEach(function (n) {
      if (!n.parentNode || n.parentNode === sb) mo.observe(n, { subtree: true, childList: true, attributes: true,
        characterData: true, attributeOldValue: true, characterDataOldValue: true });
    });
  }
  for (var i = 0; i < 4000; i++) {
    if (i % 8 == 0) { fresh(); if (mo) observeTrees(); }
    if (R() < 0.05) mk();
    var a = pick(pool), b = pick(pool), c = R() < 0.15 ? null : pick(pool);
    var oi = Math.floor(R() * ops.length);
    var sb_ = ser(b).slice(0, 40) + ' ' + ser(c).slice(0, 40); var res = ops[oi](a, b, c);
    var seen = new Set(), all = [];
    for (var n of pool) { var r0 = n; while (r0.parentNode) r0 = r0.parentNode; if (r0 === document) r0 = sb; if (!seen.has(r0)) { seen.add(r0); all.push(ser(r0)); } }
    out(i + ' ' + res + ' | ' + sb_ + ' | ' + all.join(' ; ') + (mo ? ' || ' + recs(mo) : ''));
  }
}
