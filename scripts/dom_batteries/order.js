// async
// Seeded programs of callbacks scheduling callbacks: promise reactions,
// queueMicrotask, awaits, mutation observer deliveries, timers, messages on
// fresh MessageChannels, the window's postMessage and animation frames. Each
// callback that runs as a task is one segment, with the microtasks it led to;
// one that ran only after another task had begun is marked "!", except
// between the callbacks of one animation frame (here microtasks run after
// the frame's last callback, as they do after all the listeners of an
// event the browser dispatches, which is why a port has one listener);
// segments of a source are listed in their order where that order is
// defined (the window's messages), else by name. Timers and the window's
// messages are scheduled only from timers, whose times are then known, with
// delays whose sums along a chain are 10 ms apart or equal: timers are listed
// by due time and then name, after a check that they ran in due order. An
// animation frame notes whether it ran in a later frame than the frame
// callback that asked for it. Each episode starts from a message, so that
// timer nesting, and the clamping it brings, starts again.
function main(done) {
  // Each job's choices come from its own name, not from the order the
  // sources happened to run in.
  function rngOf(name) {
    var h = 2468 + ep * 7919;
    for (var i = 0; i < name.length; i++) h = Math.imul(h ^ name.charCodeAt(i), 16777619);
    return rng(h);
  }
  var ep = 0, segs, cur, pending, lines;
  var moTarget = document.createElement('div');
  var moQueue = [];
  var mo = new MutationObserver(function (records) { records.forEach(function () { moQueue.shift()(); }); });
  mo.observe(moTarget, { attributes: true });
  var onWindowMessage = null;
  window.addEventListener('message', function (e) { if (onWindowMessage && e.data && e.data.ep === ep) onWindowMessage(e.data.name); });

  function task(source, name) { cur = { source: source, name: name, micro: [] }; segs.push(cur); }
  function micro(seg, name) { seg.micro.push(name + (cur === seg || (cur.source === 'F' && seg.source === 'F') ? '' : '!')); }
  function finish() { if (--pending === 0) setTimeout(report, 0); }
  // Schedules the children of job `name`; `timed` says whether timers and
  // the window's messages may be scheduled from here.
  function children(name, timed, depth, frameTime) {
    var R = rngOf(name), n = depth > 3 ? 0 : Math.floor(R() * 3.2), seg = cur;
    for (var i = 0; i < n; i++) schedule(seg, name + '.' + i, timed, depth + 1, frameTime);
  }
  function runMicro(seg, name, timed, depth, frameTime) { return function () { micro(seg, name); var c = cur; cur = seg; children(name, timed, depth, frameTime); cur = c; finish(); }; }
  function schedule(seg, name, timed, depth, frameTime) {
    pending++;
    var kinds = ['then', 'queue', 'await', 'awaitThen', 'mo', 'chan', 'raf'];
    if (timed) kinds.push('t0', 't30', 't70', 'win');
    var kind = kinds[Math.floor(rngOf(name)() * kinds.length)];
    name = name + kind;
    var f = runMicro(seg, name, timed, depth, frameTime);
    if (kind === 'then') Promise.resolve().then(f);
    else if (kind === 'queue') queueMicrotask(f);
    else if (kind === 'await') (async function () { await null; f(); })();
    else if (kind === 'awaitThen') (async function () { await (async function () { return Promise.resolve(1); })(); f(); })();
    else if (kind === 'mo') { moQueue.push(f); moTarget.setAttribute('x', name); }
    else if (kind[0] === 't') {
      var due = seg.due + +kind.slice(1);
      setTimeout(function () { task('T', name); cur.due = due; children(name, true, depth, undefined); finish(); }, +kind.slice(1));
    }
    else if (kind === 'win') { window.postMessage({ ep: ep, name: name }, '*'); winNames[name] = [depth, seg.due]; }
    else if (kind === 'raf') requestAnimationFrame(function (t) { task('F', name + (frameTime === undefined ? '' : t > frameTime ? ' later' : ' SAME')); children(name, false, depth, t); finish(); });
    else if (kind === 'chan') {
      var ch = new MessageChannel();
      ch.port2.onmessage = function (e) { task('C', e.data); children(name, false, depth, frameTime); finish(); ch.port1.close(); };
      ch.port1.postMessage(name);
    }
  }
  var winNames = {};
  onWindowMessage = function (name) { task('W', name); cur.due = winNames[name][1]; children(name, true, winNames[name][0], undefined); finish(); };
  function report() {
    if (pending !== 0) return;
    function show(s) { return s.name + (s.micro.length ? '{' + s.micro.join(' ') + '}' : ''); }
    var by = {};
    segs.forEach(function (s) { (by[s.source] = by[s.source] || []).push(s); });
    var parts = [];
    var timers = by.T || [], late = timers.filter(function (s, i) { return i > 0 && s.due < timers[i - 1].due; });
    if (late.length) parts.push('LATE ' + late.map(show).join(' '));
    timers.sort(function (a, b) { return a.due - b.due || (a.name < b.name ? -1 : 1); });
    ['R', 'T', 'W', 'C', 'F'].forEach(function (src) {
      var list = (by[src] || []).map(show);
      if (src === 'C' || src === 'F') list.sort();
      if (list.length) parts.push(src + ': ' + list.join(' '));
    });
    out(ep + ' ' + parts.join(' | '));
    ep++;
    if (ep === 200) { fixed(done); return; }
    kick.port1.postMessage(0);
  }
  var kick = new MessageChannel();
  kick.port2.onmessage = function () { episode(); };
  function episode() {
    segs = []; pending = 1; winNames = {};
    task('R', 'root'); cur.due = 0;
    children('r', true, 0, undefined);
    finish();
  }
  episode();
}
// Fixed cases of the order between sources and of the ticks awaits take.
function fixed(done) {
  var log = [];
  var a = (async function () { log.push('a1'); await undefined; log.push('a2'); await new Promise(function (r) { r(); }); log.push('a3'); })();
  var thenable = { then: function (r) { log.push('thenable'); r(); } };
  (async function () { await thenable; log.push('b'); })();
  Promise.resolve().then(function () { log.push('p1'); }).then(function () { log.push('p2'); }).then(function () { log.push('p3'); }).then(function () { log.push('p4'); });
  (async function () { return Promise.resolve(); })().then(function () { log.push('ret'); });
  Promise.reject(1).catch(function () { log.push('catch'); }).finally(function () { log.push('fin'); });
  queueMicrotask(function () { log.push('qm'); });
  log.push('sync');
  setTimeout(function () {
    out('ticks ' + log.join(' '));
    var t = [];
    setTimeout(function () { t.push('t1'); }, 1);
    setTimeout(function () { t.push('t0'); }, 0);
    setTimeout(function () { t.push('tneg'); }, -5);
    setTimeout(function () { t.push('tstr'); }, '2');
    setTimeout(function () { t.push('tnan'); }, NaN);
    var id = setTimeout(function () { t.push('cleared'); }, 0); clearTimeout(id);
    var n = 0, iv = setInterval(function () { t.push('iv' + n); if (++n === 3) clearInterval(iv); }, 5);
    setTimeout(function (x, y) { t.push('args' + x + y); }, 3, 'A', 'B');
    setTimeout(function () {
      out('timers ' + t.join(' '));
      var r = [];
      requestAnimationFrame(function (ts) {
        r.push('f1'); Promise.resolve().then(function () { r.push('f1p'); });
        requestAnimationFrame(function (ts2) { r.push('nested ' + (ts2 > ts)); });
      });
      var c = requestAnimationFrame(function () { r.push('cancelled'); });
      requestAnimationFrame(function (ts) { r.push('f2'); cancelAnimationFrame(c); });
      requestAnimationFrame(function () { r.push('f3'); throw new Error('boom'); });
      requestAnimationFrame(function () { r.push('f4'); });
      setTimeout(function () {
        out('frames ' + r.join(' '));
        var m = [], w = [], ch = new MessageChannel();
        ch.port2.onmessage = function (e) { m.push('m' + e.data); Promise.resolve().then(function () { m.push('m' + e.data + 'p'); }); };
        ch.port1.postMessage(1); ch.port1.postMessage(2);
        var ch2 = new MessageChannel();
        ch2.port2.addEventListener('message', function (e) { m.push('unstarted ' + e.data); });
        ch2.port1.postMessage(3);
        setTimeout(function () { ch2.port2.start(); }, 30);
        window.addEventListener('message', function self(e) { if (e.data === 'w') { w.push('w ' + (e.source === window) + ' ' + typeof e.origin); window.removeEventListener('message', self); } });
        window.postMessage('w', '*');
        setTimeout(function () { out('messages ' + m.join(' ') + ' | ' + w.join(' ')); done(); }, 80);
      }, 90);
    }, 60);
  }, 0);
}
