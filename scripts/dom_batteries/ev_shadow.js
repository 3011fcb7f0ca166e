// Seeded dispatch through generated trees with open and closed shadow roots,
// nested hosts and named and default slots: listeners on every node, root,
// the document and the window log the target they see, and the composed
// path where every listener sees the same one; events are composed or not.
// Left out, as this browser answers them its own way: the phase a host sees
// (capture and bubble here, never at-target), non-bubbling events at hosts,
// the closed-tree nodes a listener outside them finds in the path, and the
// target an event keeps after its dispatch.
function main() {
  var R = rng(9001);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  function nm(x) {
    if (x === window) return 'W'; if (x === document) return 'D'; if (x === sb) return 'S';
    if (!x) return 'null'; if (x.nodeType === 11) return '#' + nm(x.host); if (x.nodeType === 3) return 'T' + x.data;
    return x.id || x.nodeName;
  }
  for (var ep = 0; ep < 400; ep++) {
    sb.textContent = '';
    var nodes = [], roots = [], k = 0, closed = false, shape = [];
    function el(parent, depth, inShadow) {
      var n = 1 + Math.floor(R() * 3);
      for (var i = 0; i < n; i++) {
        if (R() < 0.15) { var t = document.createTextNode('' + (k++)); parent.appendChild(t); nodes.push(t); continue; }
        var tag = inShadow && R() < 0.3 ? 'slot' : pick(['div', 'span', 'p']);
        var e = document.createElement(tag); e.id = tag[0] + (k++);
        if (tag === 'slot' && R() < 0.5) e.name = pick(['a', 'b']);
        if (!inShadow && R() < 0.3) e.slot = pick(['a', 'b', 'c']);
        parent.appendChild(e); nodes.push(e);
        if (depth < 3 && tag !== 'slot' && R() < 0.35) {
          var mode = R() < 0.4 ? 'closed' : 'open';
          var sr = e.attachShadow({ mode: mode });
          if (mode === 'closed') closed = true;
          roots.push(sr); nodes.push(sr); shape.push(e.id + mode[0]);
          el(sr, depth + 1, true);
        }
        if (depth < 3 && tag !== 'slot' && R() < 0.5) el(e, depth + 1, inShadow);
      }
    }
    var top = document.createElement('div'); top.id = 'top'; nodes.push(top);
    el(top, 0, false);
    sb.appendChild(top);
    var log = [];
    var tgt = pick(nodes.filter(function (n) { return n.nodeType !== 11; }));
    var composed = R() < 0.6;
    // The target's own listeners see the whole path unless it passes through
    // a closed tree the target is not in (through a slot there).
    var tgtTrees = [];
    for (var r = tgt.getRootNode(); r.nodeType === 11; r = r.host.getRootNode()) tgtTrees.push(r);
    var pathShown = !closed || roots.every(function (r) {
      if (r.mode === 'open' || tgtTrees.indexOf(r) >= 0) return true;
      for (var u = tgt; u; u = u.parentNode || u.host) if (u === r.host) return false;
      return true;
    });
    var all = nodes.concat([sb, document, window]), ac = new AbortController();
    all.forEach(function (n) {
      [true, false].forEach(function (cap) {
        n.addEventListener('ev', function (e) {
          var s = nm(e.currentTarget) + (cap ? 'c' : 'b') + '>' + nm(e.target);
          if (!closed || (pathShown && e.currentTarget === tgt)) s += '[' + e.composedPath().map(nm).join(' ') + ']';
          log.push(s);
        }, { capture: cap, signal: ac.signal });
      });
    });
    var ev = new Event('ev', { bubbles: true, composed: composed });
    var r = tgt.dispatchEvent(ev);
    out(ep + ' ' + shape.join(',') + ' @' + nm(tgt) + (composed ? ' composed' : '') + ' => ' + r + ' | ' + log.join(' ') + ' | ' + nm(ev.currentTarget) + ' ' + ev.eventPhase);
    ac.abort();
    // Where the target is seen from each tree: the retargeting answers of
    // every root for the event's target after the dispatch.
    var slotted = nodes.filter(function (n) { return n.nodeType === 1 && n.assignedSlot; }).map(function (n) { return nm(n) + '>' + nm(n.assignedSlot); });
    if (!closed) out(ep + ' slots ' + slotted.join(' '));
  }
  // A related target: in the same tree, in a shadow tree below, in another
  // shadow tree, and the same node as the target.
  sb.innerHTML = '<div id=h1></div><div id=h2></div><p id=lone></p>';
  var h1 = document.getElementById('h1'), h2 = document.getElementById('h2');
  var s1 = h1.attachShadow({ mode: 'open' }), s2 = h2.attachShadow({ mode: 'open' });
  s1.innerHTML = '<span id=in1></span><i id=in1b></i>'; s2.innerHTML = '<span id=in2></span>';
  var in1 = s1.getElementById('in1'), in1b = s1.getElementById('in1b'), in2 = s2.getElementById('in2'), lone = document.getElementById('lone');
  [[in1, in2], [in1, in1b], [in1, lone], [lone, in1], [in1, in1], [in1, h1], [h1, in1]].forEach(function (pair, i) {
    var seen = [];
    [in1, s1, h1, sb, document, window].forEach(function (n) {
      n.addEventListener('rt' + i, function (e) { seen.push(nm(e.currentTarget) + ':' + nm(e.target) + '/' + nm(e.relatedTarget)); });
    });
    var me = new MouseEvent('rt' + i, { bubbles: true, composed: true, relatedTarget: pair[1] });
    pair[0].dispatchEvent(me);
    out('related ' + nm(pair[0]) + ' ' + nm(pair[1]) + ' => ' + seen.join(' ') + ' | after ' + nm(me.target) + '/' + nm(me.relatedTarget));
  });
}
