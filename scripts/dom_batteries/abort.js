// async
// Seeded graphs of abort signals: controllers, AbortSignal.any over
// controllers' signals, other any-signals, already aborted signals and
// timeouts, aborted in a seeded order with seeded reasons; listeners on
// every signal (abort events and onabort) log the order they fire in, the
// reason they see and whether the signal is aborted. Each line is one
// episode. Then a table of single calls (reasons, throwIfAborted, the
// event, and addEventListener's signal option), and timeouts that fire.
function main(done) {
  var R = rng(6502);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function why(r) {
    if (r === undefined) return 'u';
    if (r instanceof DOMException) return 'DOM:' + r.name + ':' + r.message.length + ':' + r.code;
    if (r instanceof Error) return r.name + ':' + r.message;
    return typeof r + ':' + String(r);
  }
  for (var ep = 0; ep < 300; ep++) {
    var log = [];
    var ctrls = [], sigs = [];
    var n = 1 + Math.floor(R() * 3);
    for (var i = 0; i < n; i++) { var c = new AbortController(); ctrls.push(c); sigs.push({ s: c.signal, name: 'c' + i }); }
    var m = Math.floor(R() * 4);
    for (var j = 0; j < m; j++) {
      var from = [];
      var k = Math.floor(R() * 4);
      for (var q = 0; q < k; q++) {
        var kind = R();
        if (kind < 0.75) from.push(pick(sigs));
        else if (kind < 0.9) from.push({ s: AbortSignal.abort(pick([undefined, 'pre', 0])), name: 'pre' });
        else from.push({ s: AbortSignal.timeout(100000), name: 'T' });
      }
      sigs.push({ s: AbortSignal.any(from.map(function (x) { return x.s; })), name: 'any' + j + '(' + from.map(function (x) { return x.name; }).join(' ') + ')' });
    }
    sigs.forEach(function (x) {
      x.s.addEventListener('abort', function (e) {
        log.push(x.name.split('(')[0] + ':' + e.isTrusted + e.bubbles + e.cancelable + ':' + why(x.s.reason) + (e.target === x.s ? '' : ':other'));
      });
      if (R() < 0.3) x.s.onabort = function () { log.push('on-' + x.name.split('(')[0]); };
      if (R() < 0.2) x.s.addEventListener('abort', function () { var v = pick(ctrls); log.push('re-abort'); v.abort('nested'); }, { once: true });
    });
    var start = sigs.map(function (x) { return +x.s.aborted; }).join('');
    var order = [];
    var a = Math.floor(R() * (n + 1));
    for (var t = 0; t < a; t++) {
      var ci = Math.floor(R() * n);
      var reason = pick([undefined, 'str', 0, null, new TypeError('te'), new DOMException('m', 'DataError')]);
      order.push(ci + '/' + why(reason));
      ctrls[ci].abort(reason);
    }
    var end = sigs.map(function (x) { return x.name.split('(')[0] + '=' + (x.s.aborted ? why(x.s.reason) : '-'); }).join(' ');
    out(ep + ' ' + sigs.map(function (x) { return x.name; }).join(' ') + ' start ' + start + ' abort ' + order.join(',') + ' => ' + log.join(' ') + ' | ' + end);
  }
  var CASES = [
    "var c = new AbortController(); c.abort(); [c.signal.aborted, c.signal.reason.name, c.signal.reason.message, c.signal.reason.code].join()",
    "var c = new AbortController(); c.abort(undefined); c.signal.reason.name",
    "var c = new AbortController(); c.abort(null); String(c.signal.reason)",
    "var c = new AbortController(); var r = {}; c.abort(r); c.abort('second'); c.signal.reason === r",
    "var c = new AbortController(); c.abort('x'); try { c.signal.throwIfAborted(); return 'no' } catch (e) { return e }",
    "new AbortController().signal.throwIfAborted()",
    "var s = AbortSignal.abort(); [s.aborted, s.reason.name, s.reason instanceof DOMException].join()",
    "AbortSignal.abort() === AbortSignal.abort()",
    "var s = AbortSignal.any([]); s.aborted",
    "var a = AbortSignal.abort('first'); var b = AbortSignal.abort('second'); AbortSignal.any([a, b]).reason",
    "var c = new AbortController(); var s = AbortSignal.any([c.signal, c.signal]); var n = 0; s.onabort = function () { n++ }; c.abort(); n",
    "var c = new AbortController(); var x = AbortSignal.any([c.signal]); var y = AbortSignal.any([x]); var L = []; y.onabort = function () { L.push('y:' + x.aborted) }; x.onabort = function () { L.push('x:' + y.aborted) }; c.abort(); L.join()",
    "var c = new AbortController(); var L = []; c.signal.addEventListener('abort', function () { L.push(1) }); c.signal.onabort = function () { L.push(2) }; c.signal.addEventListener('abort', function () { L.push(3) }); c.abort(); L.join()",
    "var c = new AbortController(); var L = []; c.signal.onabort = function (e) { L.push(e.type, e.constructor.name, e.eventPhase, e.timeStamp > 0) }; c.abort(); L.join()",
    "var c = new AbortController(); var L = []; c.signal.onabort = function () { c.abort('again'); L.push(String(c.signal.reason)) }; c.abort('first'); L.join()",
    "try { AbortSignal.any([1]) } catch (e) { return e.name }",
    "try { AbortSignal.any() } catch (e) { return e.name }",
    "try { AbortSignal.timeout(-1) } catch (e) { return e.name }",
    "try { AbortSignal.timeout('x') } catch (e) { return e.name }",
    "try { return AbortSignal.timeout(2 ** 53).aborted } catch (e) { return e.name }",
    "try { new AbortSignal() } catch (e) { return e.name }",
    "typeof AbortSignal.prototype.throwIfAborted + ' ' + Object.prototype.toString.call(new AbortController().signal)",
    "var c = new AbortController(); var d = document.createElement('div'); var n = 0; d.addEventListener('x', function () { n++ }, {signal: c.signal}); d.dispatchEvent(new Event('x')); c.abort(); d.dispatchEvent(new Event('x')); n",
    "var d = document.createElement('div'); var n = 0; d.addEventListener('x', function () { n++ }, {signal: AbortSignal.abort()}); d.dispatchEvent(new Event('x')); n",
    "var c = new AbortController(); var d = document.createElement('div'); var n = 0; var f = function () { n++ }; d.addEventListener('x', f, {signal: c.signal}); d.removeEventListener('x', f); d.addEventListener('x', f); c.abort(); d.dispatchEvent(new Event('x')); n",
    "var c = new AbortController(); var d = document.createElement('div'); var L = []; d.addEventListener('x', function () { L.push('a'); c.abort() }, {signal: c.signal}); d.addEventListener('x', function () { L.push('b') }, {signal: c.signal}); d.dispatchEvent(new Event('x')); L.join()",
    "try { document.createElement('div').addEventListener('x', function () {}, {signal: null}); return 'ok' } catch (e) { return e.name }",
    "try { document.createElement('div').addEventListener('x', function () {}, {signal: {}}); return 'ok' } catch (e) { return e.name }",
    "var c = new AbortController(); var s = AbortSignal.any([c.signal]); c.abort(); s.reason === c.signal.reason",
  ];
  for (var ci = 0; ci < CASES.length; ci++) {
    var src = CASES[ci];
    if (!/return /.test(src)) { var parts = src.split('; '); parts[parts.length - 1] = 'return ' + parts[parts.length - 1]; src = parts.join('; '); }
    var f; try { f = new Function(src); } catch (e) { out('case ' + ci + ' COMPILE ' + e); continue; }
    out('case ' + ci + ' ' + CASES[ci].slice(0, 70) + ' => ' + ex(function () { var r = f(); return r instanceof Error || r instanceof DOMException ? why(r) : r; }));
  }
  // Timeouts: a signal of 0 ms and one of 30 ms, an any over both, and a
  // controller's signal joined to the later one.
  var L = [];
  var t0 = AbortSignal.timeout(0), t30 = AbortSignal.timeout(30), c2 = new AbortController();
  var both = AbortSignal.any([t30, c2.signal]);
  out('timeouts at start ' + t0.aborted + ' ' + t30.aborted);
  [['t0', t0], ['t30', t30], ['both', both]].forEach(function (p) {
    p[1].onabort = function () { L.push(p[0] + ':' + why(p[1].reason)); };
  });
  Promise.resolve().then(function () { L.push('micro:' + t0.aborted); });
  setTimeout(function () { L.push('timer0:' + t0.aborted); }, 0);
  setTimeout(function () {
    out('timeouts ' + L.join(' ') + ' | ' + t30.aborted + ' ' + both.aborted + ' ' + c2.signal.aborted);
    done();
  }, 150);
}
