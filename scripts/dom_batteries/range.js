// Seeded Range steps over small generated trees: boundary setters with
// offsets inside and past a node's length, collapse, cloneRange, the
// comparisons, the content operations (clone, extract, delete, surround,
// insertNode), toString, and tree and text changes made while a range is
// set; each line is one step's answer, the range's four fields and the tree.
function main() {
  var R = rng(8086);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var names = new Map(), k = 0, all = [];
  function label(n) {
    if (!n) return 'null';
    if (names.has(n)) return names.get(n);
    if (n === document) return '#doc';
    if (n.nodeType === 3) return '"' + n.data + '"';
    return n.nodeName.toLowerCase();
  }
  function ser(n) {
    if (n.nodeType === 3) return JSON.stringify(n.data);
    if (n.nodeType === 8) return '<!' + n.data + '>';
    var s = (n.nodeType === 11 ? '#f' : label(n)) + '(';
    for (var c = n.firstChild; c; c = c.nextSibling) s += ser(c) + (c.nextSibling ? ',' : '');
    return s + ')';
  }
  function mk() {
    var r = R(), n;
    if (r < 0.5) { n = document.createElement(pick(['b', 'i', 'span'])); names.set(n, n.localName + k++); }
    else if (r < 0.9) { n = document.createTextNode('t' + k++ + 'abc'.slice(0, Math.floor(R() * 4))); names.set(n, 'T' + n.data); }
    else { n = document.createComment('c' + k++); names.set(n, '!' + n.data); }
    all.push(n);
    return n;
  }
  function build(p, d) {
    var m = 1 + Math.floor(R() * 3);
    for (var i = 0; i < m; i++) { var n = mk(); p.appendChild(n); if (n.nodeType === 1 && d < 2 && R() < 0.6) build(n, d + 1); }
  }
  function len(n) { return n.nodeType === 3 || n.nodeType === 8 ? n.data.length : n.childNodes.length; }
  function off(n) { return R() < 0.1 ? len(n) + 1 : Math.floor(R() * (len(n) + 1)); }
  function state(r) { return label(r.startContainer) + ':' + r.startOffset + '-' + label(r.endContainer) + ':' + r.endOffset + (r.collapsed ? ' C' : ''); }
  var root, r, r2;
  var ops = [
    function () { var n = pick(all), o = off(n); return 'setStart ' + label(n) + ' ' + o + ' ' + ex(function () { r.setStart(n, o); }); },
    function () { var n = pick(all), o = off(n); return 'setEnd ' + label(n) + ' ' + o + ' ' + ex(function () { r.setEnd(n, o); }); },
    function () { var n = pick(all), f = pick(['setStartBefore', 'setStartAfter', 'setEndBefore', 'setEndAfter']); return f + ' ' + label(n) + ' ' + ex(function () { r[f](n); }); },
    function () { var n = pick(all); return 'selectNode ' + label(n) + ' ' + ex(function () { r.selectNode(n); }); },
    function () { var n = pick(all); return 'selectNodeContents ' + label(n) + ' ' + ex(function () { r.selectNodeContents(n); }); },
    function () { var t = R() < 0.5; return 'collapse ' + t + ' ' + ex(function () { r.collapse(t); }); },
    function () { return 'commonAncestor ' + ex(function () { return label(r.commonAncestorContainer); }); },
    function () { return 'cloneContents ' + ex(function () { return ser(r.cloneContents()); }); },
    function () { return 'extractContents ' + ex(function () { return ser(r.extractContents()); }); },
    function () { return 'deleteContents ' + ex(function () { r.deleteContents(); }); },
    function () { var n = document.createElement('u'); names.set(n, 'u' + k++); all.push(n); return 'surroundContents ' + ex(function () { r.surroundContents(n); return ser(n); }); },
    function () { var n = R() < 0.6 ? mk() : pick(all); return 'insertNode ' + label(n) + ' ' + ex(function () { r.insertNode(n); }); },
    function () { return 'toString ' + ex(function () { return JSON.stringify(r.toString()); }); },
    function () { var how = Math.floor(R() * 4); return 'compareBoundaryPoints ' + how + ' ' + state(r2) + ' ' + ex(function () { return r.compareBoundaryPoints(how, r2); }); },
    function () { var n = pick(all), o = off(n); return 'comparePoint ' + label(n) + ' ' + o + ' ' + ex(function () { return r.comparePoint(n, o); }); },
    function () { var n = pick(all), o = off(n); return 'isPointInRange ' + label(n) + ' ' + o + ' ' + ex(function () { return r.isPointInRange(n, o); }); },
    function () { var n = pick(all); return 'intersectsNode ' + label(n) + ' ' + ex(function () { return r.intersectsNode(n); }); },
    function () { return 'cloneRange ' + ex(function () { var c = r.cloneRange(); return state(c) + ' ' + (c !== r); }); },
    // Changes of the tree and of text while the range is set.
    function () { var p = pick(all), n = pick(all); return 'appendChild ' + label(p) + ' ' + label(n) + ' ' + ex(function () { p.appendChild(n); }); },
    function () { var n = pick(all); return 'remove ' + label(n) + ' ' + ex(function () { n.remove(); }); },
    function () { var p = pick(all), n = mk(); return 'insertFirst ' + label(p) + ' ' + ex(function () { p.insertBefore(n, p.firstChild); }); },
    function () { var n = pick(all), o = off(n); return 'splitText ' + label(n) + ' ' + o + ' ' + ex(function () { var t = n.splitText(o); names.set(t, 'S' + k++); all.push(t); }); },
    function () { var n = pick(all), o = off(n); return 'deleteData ' + label(n) + ' ' + o + ' ' + ex(function () { n.deleteData(o, 2); }); },
    function () { var n = pick(all), o = off(n); return 'insertData ' + label(n) + ' ' + o + ' ' + ex(function () { n.insertData(o, 'XY'); }); },
    function () { var n = pick(all); return 'dataSet ' + label(n) + ' ' + ex(function () { n.data = 'D'; }); },
    function () { var n = pick(all); return 'normalize ' + label(n) + ' ' + ex(function () { n.normalize(); }); },
  ];
  for (var ep = 0; ep < 300; ep++) {
    sb.textContent = ''; names = new Map(); all = []; k = 0;
    root = document.createElement('div'); names.set(root, 'R'); all.push(root); sb.appendChild(root);
    build(root, 0);
    r = R() < 0.5 ? document.createRange() : new Range();
    r2 = document.createRange();
    var n2 = pick(all); try { r2.setStart(n2, Math.floor(R() * (len(n2) + 1))); r2.collapse(true); } catch (e) {}
    if (R() < 0.7) { var n = pick(all); try { r.selectNodeContents(n); r.setStart(n, Math.floor(R() * (len(n) + 1))); } catch (e) {} }
    out(ep + ' new ' + state(r) + ' ' + label(r.commonAncestorContainer) + ' | ' + ser(root));
    for (var i = 0; i < 6; i++) {
      var res = pick(ops)();
      out(ep + '.' + i + ' ' + res + ' => ' + state(r) + ' | ' + ser(root));
    }
  }
  // StaticRange: the init dictionary's checks and the fields it answers.
  var t = document.createTextNode('abc'), e = document.createElement('p'), dt = document.implementation.createDocumentType('x', '', '');
  e.appendChild(t);
  [[t, 0, t, 2], [t, 2, t, 0], [t, 5, t, 9], [e, 0, t, 1], [dt, 0, e, 0], [e, 0, null, 0], [document.createAttribute('a'), 0, e, 0], [e, -1, e, 1]].forEach(function (c, i) {
    out('static ' + i + ' ' + ex(function () {
      var s = new StaticRange({ startContainer: c[0], startOffset: c[1], endContainer: c[2], endOffset: c[3] });
      return [label(s.startContainer), s.startOffset, label(s.endContainer), s.endOffset, s.collapsed, s instanceof AbstractRange, Object.keys(s).length].join();
    }));
  });
  out('static missing ' + ex(function () { return new StaticRange({ startContainer: t, startOffset: 0 }); }));
  out('static none ' + ex(function () { return new StaticRange(); }));
  out('static proto ' + [typeof AbstractRange, Object.getPrototypeOf(Range.prototype) === AbstractRange.prototype, 'collapsed' in StaticRange.prototype, Range.END_TO_START].join());
}
