// Seeded listeners (capture, once, passive, handleEvent, removal and addition
// during dispatch, stop*) and one dispatch each.
function main() {
  var R = rng(31337);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  for (var ep = 0; ep < 400; ep++) {
    sb.textContent = '';
    var a = document.createElement('div'); a.id = 'A';
    var b = document.createElement('p'); b.id = 'B';
    var c = document.createElement('span'); c.id = 'C';
    var t = document.createTextNode('t');
    a.appendChild(b); b.appendChild(c); c.appendChild(t);
    var attached = R() < 0.7; if (attached) sb.appendChild(a);
    var nodes = [a, b, c, t];
    var log = [];
    var L = [];
    function nm(x) { return x === window ? 'W' : x === document ? 'D' : x && x.nodeType === 3 ? 'T' : x ? (x.id || x.nodeName) : 'null'; }
    var nl = 2 + Math.floor(R() * 7);
    for (var i = 0; i < nl; i++) {
      (function (i) {
        var target = pick(attached ? nodes.concat([sb, document, window]) : nodes);
        var capture = R() < 0.4, once = R() < 0.2, passive = R() < 0.15;
        var act = pick(['none', 'none', 'none', 'stop', 'stopImm', 'prevent', 'remove', 'addmore', 'throwish', 'cancelBubble', 'returnFalse']);
        var opts = R() < 0.3 ? capture : { capture: capture, once: once, passive: passive };
        var f = function (e) {
          log.push(i + ':' + nm(e.currentTarget) + ':' + e.eventPhase + ':' + nm(e.target) + (e.defaultPrevented ? 'P' : ''));
          if (act === 'stop') e.stopPropagation();
          if (act === 'stopImm') e.stopImmediatePropagation();
          if (act === 'prevent') { e.preventDefault(); log.push('dp=' + e.defaultPrevented + ' rv=' + e.returnValue); }
          if (act === 'remove') target.removeEventListener('ev', f, capture);
          if (act === 'addmore') target.addEventListener('ev', function () { log.push('late' + i); });
          if (act === 'cancelBubble') { e.cancelBubble = true; log.push('cb=' + e.cancelBubble); }
          if (act === 'returnFalse') { e.returnValue = false; log.push('rv=' + e.returnValue); }
        };
        var useObj = R() < 0.15;
        var lst = useObj ? { handleEvent: f } : f;
        target.addEventListener('ev', lst, opts);
        if (R() < 0.15) target.addEventListener('ev', lst, opts);
        if (R() < 0.1) target.removeEventListener('ev', lst, !capture);
        L.push(nm(target) + (capture ? 'c' : '') + (once ? 'o' : '') + (passive ? 'p' : '') + act);
      })(i);
    }
    var bubbles = R() < 0.7, cancelable = R() < 0.7, composed = R() < 0.5;
    var tgt = pick(nodes);
    var ev = new Event('ev', { bubbles: bubbles, cancelable: cancelable, composed: composed });
    var pathIn = [];
    tgt.addEventListener('ev', function (e) { pathIn.push(e.composedPath().map(nm).join('>')); });
    var r = ex(function () { return tgt.dispatchEvent(ev); });
    var after = nm(ev.currentTarget) + ' ' + ev.eventPhase + ' ' + nm(ev.target) + ' ' + ev.defaultPrevented;
    var r2 = ex(function () { return tgt.dispatchEvent(ev); });
    log.push('second=' + r2);
    var r3 = ex(function () { var e2 = new Event('ev', { bubbles: bubbles }); return tgt.dispatchEvent(e2); });
    out(ep + ' ' + L.join(',') + ' b' + +bubbles + 'c' + +cancelable + ' @' + nm(tgt) + ' => ' + r + ' | ' + log.join(' ') + ' | ' + after + ' | ' + pathIn.join(';') + ' r3=' + r3);
  }
  // misc
  var d = document.createElement('div');
  out('isTrusted ' + new Event('x').isTrusted + ' ' + new Event('x').timeStamp.constructor.name);
  out('ctor ' + ex(function () { return new Event(); }));
  out('init ' + ex(function () { var e = document.createEvent('Event'); e.initEvent('q', true, true); return e.type + e.bubbles + e.cancelable; }));
  out('custom ' + ex(function () { var e = new CustomEvent('q', { detail: { a: 1 } }); return e.detail.a + ' ' + e.bubbles; }));
  out('null listener ' + ex(function () { d.addEventListener('q', null); return 'ok'; }));
  out('onx ' + ex(function () { var s = []; d.onclick = function () { s.push('p'); }; d.addEventListener('click', function () { s.push('l'); }); d.onclick = function () { s.push('p2'); }; d.click(); return s.join(); }));
  out('onx return false ' + ex(function () { var e = new Event('click', { cancelable: true }); d.onclick = function () { return false; }; d.dispatchEvent(e); return e.defaultPrevented; }));
  out('dispatch uninit ' + ex(function () { return d.dispatchEvent(document.createEvent('Event')); }));
  out('stop before ' + ex(function () { var e = new Event('q'); e.stopPropagation(); var n = 0; d.addEventListener('q', function () { n++; }); d.dispatchEvent(e); return n; }));
  out('passive pd ' + ex(function () { var e = new Event('q', { cancelable: true }); d.addEventListener('q', function (e) { e.preventDefault(); }, { passive: true }); d.dispatchEvent(e); return e.defaultPrevented; }));
  out('signal ' + ex(function () { var ac = new AbortController(); var n = 0; d.addEventListener('s', function () { n++; }, { signal: ac.signal }); d.dispatchEvent(new Event('s')); ac.abort(); d.dispatchEvent(new Event('s')); return n; }));
}
