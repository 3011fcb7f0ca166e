// async
// Slot assignment: seeded hosts with open shadow roots holding named and
// default slots (some nested in other elements, some with fallback
// content), and seeded light children (elements with and without slot
// attributes, texts, comments); then seeded edits (slot attributes set and
// removed, slots renamed, added and removed, light children moved), each
// followed by the assignments of every slot (assignedNodes with and
// without flatten, assignedElements, assignedSlot of each child) and, once
// the microtasks have run, the slotchange events each slot got.
function main(done) {
  var R = rng(777);
  var sb = document.getElementById('sandbox');
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function nm(n) { if (!n) return 'null'; if (n.nodeType === 3) return '"' + n.data + '"'; if (n.nodeType === 8) return '#c'; return n.localName + (n.id ? '#' + n.id : ''); }
  var ep = 0;
  function episode() {
    if (ep >= 60) { tables(); return; }
    var host = document.createElement('div'); host.id = 'h' + ep;
    sb.textContent = ''; sb.appendChild(host);
    var root = host.attachShadow({ mode: 'open' });
    var slots = [], kids = [], events = [];
    var ns = 1 + Math.floor(R() * 4);
    for (var i = 0; i < ns; i++) {
      var s = document.createElement('slot'); s.id = 's' + i;
      var name = pick([null, 'a', 'b', 'a', '']);
      if (name !== null) s.setAttribute('name', name);
      if (R() < 0.3) s.appendChild(document.createTextNode('fb' + i));
      var parent = R() < 0.3 && slots.length ? pick(slots.concat([root])) : root;
      if (parent !== root && parent.localName === 'slot' && R() < 0.5) { var w = document.createElement('span'); root.appendChild(w); parent = w; }
      parent.appendChild(s);
      slots.push(s);
      (function (s) { s.addEventListener('slotchange', function (e) { events.push(s.id + (e.target === s ? '' : '<' + e.target.id) + (e.composed ? 'C' : '') + (e.bubbles ? 'B' : '')); }); })(s);
    }
    var nk = Math.floor(R() * 5);
    for (var k = 0; k < nk; k++) {
      var c, kind = R();
      if (kind < 0.6) { c = document.createElement(pick(['i', 'b', 'slot'])); c.id = 'k' + k; var sn = pick([null, 'a', 'b', 'c', '']); if (sn !== null) c.setAttribute('slot', sn); }
      else if (kind < 0.85) c = document.createTextNode('t' + k);
      else c = document.createComment('c');
      host.appendChild(c); kids.push(c);
    }
    var steps = [];
    function state() {
      return slots.map(function (s) {
        return s.id + '[' + s.assignedNodes().map(nm).join(',') + '|' + s.assignedNodes({ flatten: true }).map(nm).join(',') + '|' + s.assignedElements().map(nm).join(',') + ']';
      }).join(' ') + ' as:' + kids.map(function (c) { return c.assignedSlot ? c.assignedSlot.id : '-'; }).join('');
    }
    var lines = [ep + ' start ' + state()];
    // The first slotchange events come from the start, so wait for those first.
    Promise.resolve().then(function () {
      lines.push('ev0 ' + events.splice(0).join(','));
      var ne = 1 + Math.floor(R() * 4);
      for (var e = 0; e < ne; e++) {
        var op = Math.floor(R() * 7), desc;
        var kid = kids.length ? pick(kids) : null, slot = pick(slots);
        if (op === 0 && kid && kid.nodeType === 1) { var v = pick(['a', 'b', 'c', '']); kid.setAttribute('slot', v); desc = nm(kid) + '.slot=' + v; }
        else if (op === 1 && kid && kid.nodeType === 1) { kid.removeAttribute('slot'); desc = nm(kid) + '.noslot'; }
        else if (op === 2) { var v2 = pick(['a', 'b', 'c', '']); slot.setAttribute('name', v2); desc = slot.id + '.name=' + v2; }
        else if (op === 3) { slot.removeAttribute('name'); desc = slot.id + '.noname'; }
        else if (op === 4 && kid) { if (kid.parentNode) kid.remove(); else host.insertBefore(kid, host.firstChild); desc = nm(kid) + '.toggle'; }
        else if (op === 5) { if (slot.parentNode) slot.remove(); else root.insertBefore(slot, root.firstChild); desc = slot.id + '.toggle'; }
        else { var t = document.createTextNode('n' + e); host.appendChild(t); kids.push(t); desc = 'add ' + nm(t); }
        lines.push(desc + ' => ' + state());
      }
      return new Promise(function (r) { setTimeout(r, 0); });
    }).then(function () {
      lines.push('ev ' + events.join(','));
      out(lines.join(' ; '));
      ep++;
      episode();
    });
  }
  function tables() {
    var CASES = [
      // Manual assignment.
      function (L) { var h = document.createElement('div'); sb.appendChild(h); var r = h.attachShadow({ mode: 'open', slotAssignment: 'manual' }); var s = document.createElement('slot'); r.appendChild(s);
        var a = document.createElement('i'); a.slot = 'x'; h.append(a, 'txt'); L.push(r.slotAssignment, s.assignedNodes().length); if (s.assign) { s.assign(a, h.lastChild); L.push(s.assignedNodes().map(nm).join()); s.assign(); L.push(s.assignedNodes().length); } },
      function (L) { var h = document.createElement('div'); sb.appendChild(h); var r = h.attachShadow({ mode: 'open' }); L.push(r.slotAssignment); },
      // The slot property and attribute.
      function (L) { var e = document.createElement('i'); e.slot = 'q'; L.push(e.getAttribute('slot'), e.slot); e.removeAttribute('slot'); L.push(JSON.stringify(e.slot)); },
      function (L) { var s = document.createElement('slot'); s.name = 'z'; L.push(s.getAttribute('name'), s.assignedNodes().length, s.assignedElements({ flatten: true }).length); },
      // Slots outside shadow trees.
      function (L) { sb.innerHTML = '<slot id=o><b>fb</b></slot>'; var s = sb.firstChild; L.push(s.assignedNodes().length, s.assignedNodes({ flatten: true }).map(nm).join()); },
      // Nested hosts: flattening through a slot assigned into another slot.
      function (L) { var outer = document.createElement('div'); sb.appendChild(outer); var r1 = outer.attachShadow({ mode: 'open' }); var inner = document.createElement('div'); r1.appendChild(inner);
        var s1 = document.createElement('slot'); inner.appendChild(s1); var r2 = inner.attachShadow({ mode: 'open' }); var s2 = document.createElement('slot'); r2.appendChild(s2); outer.append('x', document.createElement('b'));
        L.push(s2.assignedNodes().map(nm).join(), s2.assignedNodes({ flatten: true }).map(nm).join(), s1.assignedSlot === s2, outer.firstChild.assignedSlot === s1); },
      // Closed roots hide assignedSlot.
      function (L) { var h = document.createElement('div'); sb.appendChild(h); var r = h.attachShadow({ mode: 'closed' }); r.innerHTML = '<slot></slot>'; var b = document.createElement('b'); h.appendChild(b);
        L.push(b.assignedSlot, r.firstChild.assignedNodes().length); },
      // Two slots of one name: the first in tree order takes the children.
      function (L) { var h = document.createElement('div'); sb.appendChild(h); var r = h.attachShadow({ mode: 'open' }); r.innerHTML = '<p><slot id=second name=n></slot></p><slot id=first name=n></slot>';
        var b = document.createElement('b'); b.slot = 'n'; h.appendChild(b); L.push(b.assignedSlot.id); r.insertBefore(r.lastChild, r.firstChild); L.push(b.assignedSlot.id); },
      // slotchange events from edits in one task, and when the slot's name changes.
      function (L) { var h = document.createElement('div'); sb.appendChild(h); var r = h.attachShadow({ mode: 'open' }); r.innerHTML = '<slot id=d></slot><slot id=n name=n></slot>'; var ev = [];
        r.addEventListener('slotchange', function (e) { ev.push(e.target.id + ':' + e.composedPath().length); }); h.addEventListener('slotchange', function () { ev.push('host'); });
        return new Promise(function (res) { setTimeout(function () { ev.push('|'); var a = document.createElement('a'); h.appendChild(a); h.appendChild(document.createElement('b')); a.slot = 'n'; r.getElementById('n').name = 'm';
          Promise.resolve().then(function () { ev.push('micro'); }); setTimeout(function () { L.push(ev.join(' ')); res(); }, 0); }, 0); }); },
      function (L) { var h = document.createElement('div'); sb.appendChild(h); var r = h.attachShadow({ mode: 'open' }); r.innerHTML = '<slot id=d></slot>'; var ev = []; r.firstChild.onslotchange = function () { ev.push('on'); };
        h.appendChild(document.createTextNode('')); return new Promise(function (res) { setTimeout(function () { ev.push('|'); h.firstChild.data = 'changed'; h.appendChild(document.createComment('c')); setTimeout(function () { L.push(ev.join(' ')); res(); }, 0); }, 0); }); },
      function (L) { var h = document.createElement('div'); sb.appendChild(h); var r = h.attachShadow({ mode: 'open' }); r.innerHTML = '<slot id=d></slot>'; var ev = []; r.firstChild.addEventListener('slotchange', function () { ev.push('d'); });
        var b = document.createElement('b'); h.appendChild(b); b.remove(); return new Promise(function (res) { setTimeout(function () { L.push(ev.join(' ') || 'none'); res(); }, 0); }); },
      // attachShadow errors.
      function (L) { ['div', 'span', 'img', 'input', 'x-y', 'article', 'button', 'svg'].forEach(function (t) { try { document.createElement(t).attachShadow({ mode: 'open' }); L.push(t + ':ok'); } catch (e) { L.push(t + ':' + e.name); } }); },
      function (L) { var d = document.createElement('div'); d.attachShadow({ mode: 'open' }); try { d.attachShadow({ mode: 'open' }); L.push('twice ok'); } catch (e) { L.push(e.name); }
        try { document.createElement('p').attachShadow({}); } catch (e) { L.push(e.name); } try { document.createElement('p').attachShadow({ mode: 'x' }); } catch (e) { L.push(e.name); } },
      function (L) { var d = document.createElement('div'); var r = d.attachShadow({ mode: 'open', delegatesFocus: true }); L.push(r.delegatesFocus, r.mode, r.host === d, d.shadowRoot === r, r.nodeName, r.nodeType, String(r.clonable), String(r.serializable)); },
      function (L) { var d = document.createElement('div'); d.setHTMLUnsafe ? d.setHTMLUnsafe('<template shadowrootmode=open><slot></slot></template><b>x</b>') : L.push('no setHTMLUnsafe'); L.push(d.shadowRoot ? d.shadowRoot.innerHTML : 'none', d.innerHTML); },
    ];
    var i = 0;
    function next() {
      if (i >= CASES.length) { done(); return; }
      var ci = i++, L = [];
      sb.textContent = '';
      var r; try { r = CASES[ci](L); } catch (e) { L.push('THROW ' + e.name); }
      Promise.resolve(r).then(function () { out('case ' + ci + ' => ' + L.join(' ')); setTimeout(next, 0); });
    }
    next();
  }
  episode();
}
