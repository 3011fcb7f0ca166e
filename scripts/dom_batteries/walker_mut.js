// Seeded TreeWalker and NodeIterator steps with the tree changed between
// steps (nodes removed, moved and inserted, the reference node's ancestors
// taken out), filters that throw, filters that change the tree, walkers
// rooted at text and detached nodes, and currentNode set outside the root.
function main() {
  var R = rng(3141);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var names = new Map(), k = 0, all = [];
  function nm(n) { return !n ? 'null' : names.has(n) ? names.get(n) : n.nodeName; }
  function mk() {
    var r = R(), n;
    if (r < 0.55) { n = document.createElement(pick(['a', 'b', 'i'])); names.set(n, n.localName + k++); }
    else if (r < 0.85) { n = document.createTextNode('t'); names.set(n, 'T' + k++); }
    else if (r < 0.95) { n = document.createComment('c'); names.set(n, '!' + k++); }
    else { n = document.createProcessingInstruction('p', 'd'); names.set(n, '?' + k++); }
    all.push(n);
    return n;
  }
  function build(p, d) {
    var m = 1 + Math.floor(R() * 3);
    for (var i = 0; i < m; i++) { var n = mk(); p.appendChild(n); if (n.nodeType === 1 && d < 3 && R() < 0.6) build(n, d + 1); }
  }
  function shape(n) { var s = nm(n); if (n.firstChild) { s += '('; for (var c = n.firstChild; c; c = c.nextSibling) s += shape(c) + (c.nextSibling ? ' ' : ''); s += ')'; } return s; }
  function change(root) {
    var n = pick(all), p = pick(all), r = R();
    if (r < 0.4) return 'rm ' + nm(n) + ' ' + ex(function () { n.remove(); });
    if (r < 0.7) return 'mv ' + nm(n) + '>' + nm(p) + ' ' + ex(function () { p.insertBefore(n, p.firstChild); });
    return 'add>' + nm(p) + ' ' + ex(function () { p.appendChild(mk()); });
  }
  for (var ep = 0; ep < 220; ep++) {
    sb.textContent = ''; names = new Map(); all = []; k = 0;
    var root = document.createElement('div'); names.set(root, 'R'); sb.appendChild(root); all.push(root);
    build(root, 0);
    var show = pick([0xFFFFFFFF, 1, 4, 5, 0x81, 64, 0]);
    var mode = pick(['none', 'skipB', 'rejectB', 'throwI', 'mutate', 'num', 'bool', 'recurse']);
    var calls = 0, w;
    var filt = mode === 'none' ? null : function (n) {
      calls++;
      if (mode === 'skipB') return n.localName === 'b' ? NodeFilter.FILTER_SKIP : NodeFilter.FILTER_ACCEPT;
      if (mode === 'rejectB') return n.localName === 'b' ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;
      if (mode === 'throwI') { if (n.localName === 'i') throw new RangeError('f'); return 1; }
      if (mode === 'mutate') { if (calls % 3 === 0 && n.parentNode && n.parentNode !== root) n.parentNode.appendChild(mk()); return 1; }
      if (mode === 'num') return calls % 4;
      if (mode === 'bool') return n.nodeType === 1;
      if (mode === 'recurse') { w.nextNode(); return 1; }
      return 1;
    };
    var start = R() < 0.15 ? pick(all) : root;
    var isIt = R() < 0.5;
    w = isIt ? document.createNodeIterator(start, show, filt) : document.createTreeWalker(start, show, filt);
    var s = [];
    var ops = isIt ? ['nextNode', 'nextNode', 'previousNode'] : ['nextNode', 'previousNode', 'parentNode', 'firstChild', 'lastChild', 'nextSibling', 'previousSibling'];
    for (var i = 0; i < 18; i++) {
      if (R() < 0.25) s.push(change(root));
      if (!isIt && R() < 0.06) { var c = R() < 0.3 ? sb : pick(all); w.currentNode = c; s.push('cur=' + nm(c)); }
      var op = pick(ops);
      calls = 0;
      var r = ex(function () { return nm(w[op]()); });
      s.push(op + '=' + r + '@' + nm(isIt ? w.referenceNode : w.currentNode) + (isIt ? (w.pointerBeforeReferenceNode ? '<' : '>') : '') + '#' + calls);
    }
    out(ep + (isIt ? ' NI ' : ' TW ') + show + ' ' + mode + ' ' + nm(start) + ' ' + shape(root) + ' :: ' + s.join(', ') + ' :: ' + shape(root));
  }
  // Argument corners of the factories and the objects' fields.
  var t = document.createTextNode('x');
  var CASES = [
    function () { return document.createTreeWalker(null); },
    function () { return document.createTreeWalker({}); },
    function () { var w = document.createTreeWalker(t); return [nm(w.root), w.whatToShow, w.filter, w.nextNode(), w.firstChild()].join(); },
    function () { var w = document.createTreeWalker(document.body, -1); return w.whatToShow; },
    function () { var w = document.createTreeWalker(document.body, 2 ** 33 + 1); return w.whatToShow; },
    function () { var w = document.createTreeWalker(document.body, '5'); return w.whatToShow; },
    function () { var w = document.createTreeWalker(document.body, null); return w.whatToShow; },
    function () { var f = function () { return 1; }; var w = document.createTreeWalker(document.body, 1, f); return w.filter === f; },
    function () { var f = { acceptNode: function () { return 1; } }; var w = document.createNodeIterator(document.body, 1, f); return w.filter === f; },
    function () { var w = document.createTreeWalker(document.body, 1, {}); return w.nextNode(); },
    function () { var w = document.createTreeWalker(document.body, 1, 7); return w.nextNode(); },
    function () { var w = document.createTreeWalker(document.body); return ex(function () { w.currentNode = null; }) + ' ' + nm(w.currentNode); },
    function () { var it = document.createNodeIterator(document.body); return [it.nextNode() === document.body, it.previousNode() === document.body, it.previousNode(), it.pointerBeforeReferenceNode].join(); },
    function () { var it = document.createNodeIterator(t); return [nm(it.nextNode()), it.nextNode(), nm(it.previousNode()), it.previousNode()].join(); },
    function () { return [typeof NodeFilter, NodeFilter.SHOW_ENTITY, NodeFilter.SHOW_NOTATION, NodeFilter.SHOW_ALL, typeof TreeWalker, 'currentNode' in TreeWalker.prototype].join(); },
    function () { return Object.getPrototypeOf(NodeIterator.prototype) === Object.prototype; },
    function () { var it = document.createNodeIterator(document.body); return Object.keys(it).join(); },
  ];
  CASES.forEach(function (f, i) { out('case ' + i + ' ' + ex(f)); });
}
