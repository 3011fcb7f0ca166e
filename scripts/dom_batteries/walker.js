// Seeded TreeWalker and NodeIterator steps with whatToShow masks and filters.
function nm(n) { return n ? (n.nodeType === 1 ? n.localName + (n.id ? '#' + n.id : '') : n.nodeType === 3 ? '"' + n.data + '"' : n.nodeName) : 'null'; }
function main() {
  var R = rng(6060);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  for (var ep = 0; ep < 150; ep++) {
    sb.textContent = '';
    var root = document.createElement('div'); root.id = 'r'; sb.appendChild(root);
    var k = 0, all = [root];
    (function build(p, d) { var n = 1 + Math.floor(R() * 3); for (var i = 0; i < n; i++) { var x = R() < 0.3 ? document.createTextNode('t' + k++) : R() < 0.1 ? document.createComment('c' + k++) : document.createElement(pick(['a', 'b', 'i'])); if (x.nodeType === 1) x.id = 'n' + k++; p.appendChild(x); all.push(x); if (x.nodeType === 1 && d < 3 && R() < 0.6) build(x, d + 1); } })(root, 0);
    var show = pick([0xFFFFFFFF, 1, 4, 1 | 4, 128, 5 | 128]);
    var mode = pick(['none', 'skipB', 'rejectB', 'skipOdd', 'obj']);
    var calls = [];
    var filt = mode === 'none' ? null : mode === 'obj' ? { acceptNode: function (n) { calls.push(nm(n)); return n.localName === 'i' ? 3 : 1; } } : function (n) { calls.push(nm(n)); if (mode === 'skipB') return n.localName === 'b' ? 3 : 1; if (mode === 'rejectB') return n.localName === 'b' ? 2 : 1; return (n.id && +n.id.slice(1) % 2) ? 3 : 1; };
    var w = document.createTreeWalker(root, show, filt);
    var ops = ['nextNode', 'previousNode', 'parentNode', 'firstChild', 'lastChild', 'nextSibling', 'previousSibling'];
    var s = [];
    for (var i = 0; i < 25; i++) {
      var op = pick(ops);
      if (R() < 0.1) { w.currentNode = pick(all); s.push('set ' + nm(w.currentNode)); }
      calls = [];
      var r = ex(function () { return nm(w[op]()); });
      s.push(op + '=' + r + '@' + nm(w.currentNode) + (mode === 'none' ? '' : '[' + calls.join(' ') + ']'));
    }
    out(ep + ' TW ' + show + ' ' + mode + ' ' + root.innerHTML.length + ' ' + s.join(', '));
    var it = document.createNodeIterator(root, show, filt);
    s = [];
    for (var i = 0; i < 25; i++) {
      var op = R() < 0.65 ? 'nextNode' : 'previousNode';
      calls = [];
      if (R() < 0.08) { var v = pick(all); if (v !== root && v.parentNode) { v.remove(); s.push('removed ' + nm(v)); } }
      var r = ex(function () { return nm(it[op]()); });
      s.push(op + '=' + r + ' ref=' + nm(it.referenceNode) + ' ' + it.pointerBeforeReferenceNode + (mode === 'none' ? '' : '[' + calls.join(' ') + ']'));
    }
    out(ep + ' NI ' + show + ' ' + mode + ' ' + s.join(', '));
  }
}
