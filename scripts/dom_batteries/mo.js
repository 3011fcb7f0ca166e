// async
// Seeded mutation observers with random options on random nodes of a
// generated tree, seeded attribute, text and child-list changes, and
// callbacks that take records, disconnect, observe again or change the tree
// themselves; each line is one episode's changes and the records each
// callback got, in delivery order. Nodes are changed only while connected:
// changes under a node removed in the same task are left out, as are
// normalize, replaceWith and replaceChildren (records split their own way
// here) and options that ask for old values of a type set false (taken
// here, refused by Chromium) or give an old-value option as false. Every observer also watches a ticker
// element changed first in each episode and before each change a callback
// makes, so that observers get their first
// records in the order they were made (the order Chromium delivers in;
// here they are delivered in the order of their first records).
function main(done) {
  var R = rng(5150);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  function nm(n) { return !n ? '0' : n.nodeType === 3 ? 'T' + n.data : n.nodeType === 8 ? '!' + n.data : n.nodeType === 11 ? '#f' : (n.getAttribute('k') || n.nodeName); }
  function rec(r) {
    if (r.target === ticker) return '';
    return r.type[0] + ':' + nm(r.target) + (r.addedNodes.length ? '+[' + Array.from(r.addedNodes).map(nm).join(' ') + ']' : '') +
      (r.removedNodes.length ? '-[' + Array.from(r.removedNodes).map(nm).join(' ') + ']' : '') +
      (r.type === 'childList' ? '<' + nm(r.previousSibling) + '>' + nm(r.nextSibling) : '') +
      (r.attributeName ? '@' + r.attributeName : '') + (r.oldValue !== null ? '=' + r.oldValue : '');
  }
  var ATTRS = ['a', 'b', 'class', 'id', 'data-x'];
  var k = 0;
  function mkEl() { var e = document.createElement(pick(['div', 'span', 'p'])); e.setAttribute('k', 'e' + (k++)); return e; }
  function mkText() { return document.createTextNode('t' + (k++)); }
  var ep = 0, line = [];
  function connected() {
    var a = [];
    (function walk(n) { for (var c = n.firstChild; c; c = c.nextSibling) { a.push(c); if (c.nodeType === 1) walk(c); } })(sb);
    return a;
  }
  function options() {
    var o = {};
    ['childList', 'attributes', 'characterData', 'subtree', 'attributeOldValue', 'characterDataOldValue'].forEach(function (m) {
      var r = R(); if (r < 0.45) o[m] = true; else if (r < 0.5 && !/OldValue/.test(m)) o[m] = false;
    });
    if (R() < 0.25) o.attributeFilter = ATTRS.filter(function () { return R() < 0.4; });
    if (o.attributes === false && (o.attributeOldValue || o.attributeFilter)) delete o.attributes;
    if (o.characterData === false && o.characterDataOldValue) delete o.characterData;
    return o;
  }
  function observe(mo, i) {
    var nodes = connected().filter(function (n) { return n.nodeType === 1; }).concat([sb]);
    var t = R() < 0.3 ? sb : pick(nodes), o = options();
    var r = ex(function () { mo.observe(t, o); return 'ok'; });
    return 'obs' + i + ' ' + nm(t) + ' ' + JSON.stringify(o) + ' ' + r;
  }
  var observers = [], ticker = document.createElement('i'), watching = new Set();
  document.body.appendChild(ticker);
  function makeObserver(i) {
    var mo = new MutationObserver(function (records, self) {
      var s = 'cb' + i + (self === mo) + (this === mo) + ':' + records.map(rec).filter(String).join(' ');
      var act = R();
      if (act < 0.1) { mo.disconnect(); watching.delete(mo); s += ' DISC'; }
      else if (act < 0.2) { var o = pick(observers); s += ' take' + observers.indexOf(o) + '[' + o.takeRecords().map(rec).filter(String).join(' ') + ']'; }
      else if (act < 0.3) { var kids = connected().filter(function (n) { return n.nodeType === 1; }); if (kids.length) { var e = pick(kids); ticker.setAttribute('n', 'cb'); e.setAttribute('a', 'cb' + i); s += ' SET ' + nm(e); } }
      else if (act < 0.35) { var o = pick(observers); if (watching.has(o)) s += ' ' + observe(o, observers.indexOf(o)); }
      else if (act < 0.4) { var o = pick(observers); o.disconnect(); watching.delete(o); s += ' DISCO'; }
      line.push(s);
    });
    return mo;
  }
  var ops = [
    function (n) { if (n.nodeType !== 1) return; var a = pick(ATTRS), v = pick(['', 'x', 'y', 'x y']); n.setAttribute(a, v); return 'set ' + nm(n) + ' ' + a + '=' + v; },
    function (n) { if (n.nodeType !== 1) return; var a = pick(ATTRS); n.removeAttribute(a); return 'rm ' + nm(n) + ' ' + a; },
    function (n) { if (n.nodeType !== 1) return; var a = pick(ATTRS); return 'toggle ' + nm(n) + ' ' + a + ' ' + n.toggleAttribute(a); },
    function (n) { if (n.nodeType !== 1) return; n.classList.toggle(pick(['x', 'y'])); return 'cls ' + nm(n); },
    function (n) { if (n.nodeType !== 1) return; n.dataset.x = pick(['1', '2']); return 'ds ' + nm(n); },
    function (n) { if (n.nodeType !== 3) return; var d = n.data; n.data = d + '!'; return 'data ' + d; },
    function (n) { if (n.nodeType !== 3) return; var d = n.data; n.appendData('+'); n.deleteData(0, 1); return 'edit ' + d; },
    function (n) { if (n.nodeType !== 3) return; var d = n.data; n.replaceData(1, 1, 'R'); return 'replaceData ' + d; },
    function (n) { if (n.nodeType !== 3 || n.data.length < 2) return; var d = n.data; n.splitText(1); return 'split ' + d; },
    function (n) { if (n.nodeType !== 1) return; var c = R() < 0.5 ? mkEl() : mkText(); n.appendChild(c); return 'append ' + nm(n) + ' ' + nm(c); },
    function (n) { if (n.nodeType !== 1) return; var c = mkEl(); n.insertBefore(c, n.firstChild); return 'prepend ' + nm(n) + ' ' + nm(c); },
    function (n) { var p = n.parentNode; n.remove(); return 'remove ' + nm(n) + ' from ' + nm(p); },
    function (n) { var m = pick(connected()); if (!m || n.contains(m) || m.nodeType !== 1) return; m.appendChild(n); return 'move ' + nm(n) + ' to ' + nm(m); },
    function (n) { if (n.nodeType !== 1) return; n.innerHTML = pick(['', '<b k=h' + (k++) + '>x</b>y', 'z']); return 'inner ' + nm(n); },
    function (n) { if (n.nodeType !== 1) return; n.textContent = pick(['', 'q']); return 'tc ' + nm(n); },
    function (n) { var f = document.createDocumentFragment(); f.append(mkEl(), mkText()); n.after(f); return 'after ' + nm(n); },
  ];
  function fresh() {
    observers.forEach(function (o) { o.disconnect(); });
    sb.textContent = ''; k = 0;
    (function grow(p, d) {
      var n = 1 + Math.floor(R() * 3);
      for (var i = 0; i < n; i++) {
        var c = R() < 0.3 ? mkText() : mkEl(); p.appendChild(c);
        if (c.nodeType === 1 && d < 3 && R() < 0.5) grow(c, d + 1);
      }
    })(sb, 0);
    observers = [];
    var n = 1 + Math.floor(R() * 4);
    for (var i = 0; i < n; i++) {
      observers.push(makeObserver(i));
      observers[i].observe(ticker, { attributes: true }); watching.add(observers[i]);
    }
    var L = [];
    for (var i = 0; i < n + Math.floor(R() * 3); i++) L.push(observe(observers[i % n], i % n));
    return L.join('; ');
  }
  function episode() {
    if (ep === 300) { done(); return; }
    line = [ep + ' ' + (ep % 4 === 0 ? fresh() : '')];
    ticker.setAttribute('n', ep);
    var nops = 1 + Math.floor(R() * 6);
    for (var i = 0; i < nops; i++) {
      var nodes = connected();
      if (!nodes.length) break;
      var r = ex(function () { return pick(ops)(pick(nodes)); });
      if (r !== 'undef') line.push(r);
      if (R() < 0.08) { var o = pick(observers); line.push('take' + observers.indexOf(o) + '[' + o.takeRecords().map(rec).filter(String).join(' ') + ']'); }
    }
    ep++;
    // Records are delivered in a microtask, before this timer's task.
    Promise.resolve().then(function () { line.push('p1'); });
    setTimeout(function () { out(line.join(' | ')); episode(); }, 0);
  }
  episode();
}
