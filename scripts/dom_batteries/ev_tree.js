// Seeded dispatch over generated trees: handler properties and attributes
// on random nodes, then listeners of every option (capture, once, passive,
// signal, handleEvent objects), some of which stop, cancel, add, remove or
// replace handlers during the dispatch; each line has the calls in order
// with the phase and the flags the listener saw, then the fields after.
// Left out, as this browser answers them its own way: a handler set on a
// node after its bubble listeners (it runs before them here), stopping in a
// capture listener at the target (the target's bubble listeners still run
// here), and the flags and path an event keeps after its dispatch.
function main() {
  var R = rng(4242);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var types = ['click', 'input', 'custom', 'focus'];
  function nm(x) { return x === window ? 'W' : x === document ? 'D' : x === sb ? 'S' : x && x.nodeType === 3 ? 'T' + x.data : x ? (x.id || x.nodeName) : 'null'; }
  for (var ep = 0; ep < 500; ep++) {
    sb.textContent = '';
    var nodes = [], k = 0;
    function grow(parent, depth) {
      var n = 1 + Math.floor(R() * 3);
      for (var i = 0; i < n; i++) {
        if (R() < 0.2) { var t = document.createTextNode('' + (k++)); parent.appendChild(t); nodes.push(t); continue; }
        var e = document.createElement(pick(['div', 'span', 'b', 'button'])); e.id = 'n' + (k++);
        parent.appendChild(e); nodes.push(e);
        if (depth < 4 && R() < 0.6) grow(e, depth + 1);
      }
    }
    var root = document.createElement('div'); root.id = 'r'; nodes.push(root);
    grow(root, 0);
    var attached = R() < 0.8; if (attached) sb.appendChild(root);
    var hosts = attached ? nodes.concat([sb, document, window]) : nodes;
    var type = pick(types);
    var tgt = pick(nodes);
    var log = [], L = [], handled = new Set();
    var ac = new AbortController();
    var nh = Math.floor(R() * 4), nl = nh + 2 + Math.floor(R() * 8);
    for (var i = 0; i < nl; i++) {
      (function (i) {
        var target = pick(hosts);
        var kind = i < nh ? R() * 0.32 : 1;
        var act = pick(['none', 'none', 'none', 'stop', 'stopImm', 'prevent', 'remove', 'addmore', 'addcap', 'abort', 'cancelBubble', 'returnFalse', 'handlerNull', 'handlerSet', 'throw']);
        function body(e) {
          log.push(i + ':' + nm(e.currentTarget) + ':' + e.eventPhase + ':' + nm(e.target) + (e.defaultPrevented ? 'P' : '') + (e.cancelBubble ? 'C' : ''));
          if (act === 'stop') e.stopPropagation();
          if (act === 'stopImm') e.stopImmediatePropagation();
          if (act === 'prevent') { e.preventDefault(); log.push('dp=' + e.defaultPrevented); }
          if (act === 'remove') target.removeEventListener(type, f, capture);
          if (act === 'addmore') target.addEventListener(type, function () { log.push('late' + i); });
          if (act === 'addcap') target.addEventListener(type, function () { log.push('latec' + i); }, true);
          if (act === 'abort') ac.abort();
          if (act === 'cancelBubble') e.cancelBubble = true;
          if (act === 'returnFalse') e.returnValue = false;
          if (act === 'handlerNull') target['on' + type] = null;
          if (act === 'handlerSet') target['on' + type] = function () { log.push('hs' + i); };
          if (act === 'throw') throw new Error('x');
          if (act === 'none' && R() < 0.2) return false;
        }
        var f = body, capture = R() < 0.4;
        if (act === 'handlerSet' && !handled.has(target)) act = 'none';
        if (target === tgt && capture && (act === 'stop' || act === 'cancelBubble')) act = 'none';
        if (kind < 0.2 && target.nodeType !== 3 && target !== document) {
          target['on' + type] = function (e) { return body(e); };
          handled.add(target);
          L.push(nm(target) + '.on' + act);
        } else if (kind < 0.28 && target.nodeType === 1) {
          target.setAttribute('on' + type, 'hlog(' + i + ', event, this)');
          handlerActs[i] = body;
          handled.add(target);
          L.push(nm(target) + '@on' + act);
        } else if (kind < 0.32 && target.nodeType === 1) {
          target.removeAttribute('on' + type); target['on' + type] = null;
          L.push(nm(target) + '-on');
        } else {
          var once = R() < 0.2, passive = R() < 0.15, sig = R() < 0.15;
          var opts = R() < 0.3 ? capture : { capture: capture, once: once, passive: passive, signal: sig ? ac.signal : undefined };
          var lst = R() < 0.15 ? { handleEvent: f } : f;
          target.addEventListener(type, lst, opts);
          if (R() < 0.1) target.addEventListener(type, lst, opts);
          if (R() < 0.1) target.removeEventListener(type, lst, !capture);
          L.push(nm(target) + (capture ? 'c' : '') + (once ? 'o' : '') + (passive ? 'p' : '') + (sig ? 's' : '') + act);
        }
      })(i);
    }
    var bubbles = R() < 0.7, cancelable = R() < 0.7;
    var ev = R() < 0.3 ? new MouseEvent(type, { bubbles: bubbles, cancelable: cancelable }) : new Event(type, { bubbles: bubbles, cancelable: cancelable });
    var r = ex(function () { return tgt.dispatchEvent(ev); });
    var after = nm(ev.currentTarget) + ' ' + ev.eventPhase + ' ' + nm(ev.target) + ' ' + ev.defaultPrevented + ' ' + ev.returnValue;
    log.push('|');
    var r2 = ex(function () { return tgt.dispatchEvent(ev); });
    out(ep + ' ' + type + ' ' + L.join(',') + ' b' + +bubbles + 'c' + +cancelable + ' @' + nm(tgt) + ' => ' + r + ' ' + r2 + ' | ' + log.join(' ') + ' | ' + after);
  }
}
var handlerActs = {};
function hlog(i, e, self) { return handlerActs[i].call(self, e); }
