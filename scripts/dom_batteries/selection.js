// Seeded Selection steps over a generated tree in the document: addRange,
// collapse, extend, setBaseAndExtent forwards and backwards,
// selectAllChildren, the collapse-to forms, containsNode, getRangeAt,
// deleteFromDocument and removeRange; each line is the step's answer, the
// selection's anchor, focus, type and count, and the tree.
function main() {
  var R = rng(4711);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var names = new Map(), k = 0, all = [];
  function label(n) { return !n ? 'null' : names.has(n) ? names.get(n) : n.nodeType === 3 ? '"' + n.data + '"' : n.nodeName.toLowerCase(); }
  function ser(n) {
    if (n.nodeType === 3) return JSON.stringify(n.data);
    var s = (n.nodeType === 11 ? '#f' : label(n)) + '(';
    for (var c = n.firstChild; c; c = c.nextSibling) s += ser(c) + (c.nextSibling ? ',' : '');
    return s + ')';
  }
  function build(p, d) {
    var m = 1 + Math.floor(R() * 3);
    for (var i = 0; i < m; i++) {
      var n = R() < 0.5 ? document.createElement(pick(['b', 'i', 'span'])) : document.createTextNode('w' + k + 'xyz'.slice(0, Math.floor(R() * 4)));
      names.set(n, n.nodeType === 1 ? n.localName + k++ : 'T' + k++);
      all.push(n); p.appendChild(n);
      if (n.nodeType === 1 && d < 2 && R() < 0.6) build(n, d + 1);
    }
  }
  function len(n) { return n.nodeType === 3 ? n.data.length : n.childNodes.length; }
  function off(n) { return R() < 0.08 ? len(n) + 1 : Math.floor(R() * (len(n) + 1)); }
  var s = getSelection();
  function state() {
    return label(s.anchorNode) + ':' + s.anchorOffset + '>' + label(s.focusNode) + ':' + s.focusOffset + ' ' + s.type + ' ' + s.rangeCount + (s.isCollapsed ? ' C' : '');
  }
  function rangeOf(n) {
    var r = document.createRange(), m = pick(all), a = off(n), b = off(m);
    try { r.setStart(n, a); r.setEnd(m, b); } catch (e) { return 'EXC:' + e.name; }
    return r;
  }
  var ops = [
    function () { var r = rangeOf(pick(all)); if (typeof r === 'string') return 'range ' + r; return 'addRange ' + ex(function () { s.addRange(r); return s.getRangeAt(0) === r; }); },
    function () { var n = pick(all), o = off(n); return 'collapse ' + label(n) + ' ' + o + ' ' + ex(function () { s.collapse(n, o); }); },
    function () { return 'collapseNull ' + ex(function () { s.collapse(null); }); },
    function () { var n = pick(all), o = off(n); return 'extend ' + label(n) + ' ' + o + ' ' + ex(function () { s.extend(n, o); }); },
    function () { var a = pick(all), f = pick(all), ao = off(a), fo = off(f); return 'setBaseAndExtent ' + label(a) + ':' + ao + ' ' + label(f) + ':' + fo + ' ' + ex(function () { s.setBaseAndExtent(a, ao, f, fo); }); },
    function () { var n = pick(all); return 'selectAllChildren ' + label(n) + ' ' + ex(function () { s.selectAllChildren(n); }); },
    function () { return 'collapseToStart ' + ex(function () { s.collapseToStart(); }); },
    function () { return 'collapseToEnd ' + ex(function () { s.collapseToEnd(); }); },
    function () { var n = pick(all), p = R() < 0.5; return 'containsNode ' + label(n) + ' ' + p + ' ' + ex(function () { return s.containsNode(n, p); }); },
    function () { var i = Math.floor(R() * 2); return 'getRangeAt ' + i + ' ' + ex(function () { var r = s.getRangeAt(i); return label(r.startContainer) + ':' + r.startOffset + '-' + label(r.endContainer) + ':' + r.endOffset; }); },
    function () { return 'deleteFromDocument ' + ex(function () { s.deleteFromDocument(); }); },
    function () { return 'removeAllRanges ' + ex(function () { s.removeAllRanges(); }); },
    function () { return 'removeRange ' + ex(function () { s.removeRange(s.getRangeAt(0)); }); },
    function () { return 'sameObject ' + (getSelection() === s) + ' ' + (document.getSelection() === s); },
    function () { var n = pick(all); return 'removeNode ' + label(n) + ' ' + ex(function () { n.remove(); }); },
    function () { var n = pick(all), o = off(n); return 'setPosition ' + label(n) + ' ' + o + ' ' + ex(function () { s.setPosition(n, o); }); },
  ];
  for (var ep = 0; ep < 200; ep++) {
    s.removeAllRanges();
    sb.textContent = ''; names = new Map(); all = []; k = 0;
    var root = document.createElement('div'); names.set(root, 'R'); all.push(root); sb.appendChild(root);
    build(root, 0);
    out(ep + ' ' + ser(root));
    for (var i = 0; i < 7; i++) {
      var res = pick(ops)();
      out(ep + '.' + i + ' ' + res + ' => ' + state() + ' | ' + ser(root));
    }
  }
  s.removeAllRanges();
}
