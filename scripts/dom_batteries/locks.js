// async
// served
// navigator.locks in one page: the order requests of one name are granted
// in (exclusive alone, shared together, in request order), a lock held
// until the callback's promise settles and request() settling with it,
// ifAvailable, steal, signal, query(), and the errors of bad arguments.
// Each case uses names of its own and runs after the one before settles.
function main(done) {
  var L = navigator.locks;
  function why(e) {
    if (e === undefined) return 'u';
    if (e && typeof e === 'object' && 'name' in e && 'message' in e) return e.name + ': ' + e.message;
    return typeof e + ':' + String(e);
  }
  function settle(p) {
    return p.then(function (v) { return 'ok:' + (v === null ? 'null' : typeof v === 'object' ? 'obj' : String(v)); },
                  function (e) { return 'rej:' + why(e); });
  }
  function later(ms, v) { return new Promise(function (r) { setTimeout(function () { r(v); }, ms); }); }
  // Grants reach the page in a later task: waits until `f()` holds (two
  // seconds at most).
  function until(f) {
    var end = Date.now() + 2000;
    return new Promise(function (r) {
      (function look() { if (f() || Date.now() > end) r(); else setTimeout(look, 2); })();
    });
  }
  function has(log, tag) { return function () { return log.indexOf(tag) >= 0; }; }
  function q(prefix) {
    return L.query().then(function (s) {
      function one(x) { return x.name + '/' + x.mode + '/' + typeof x.clientId; }
      return 'held[' + s.held.filter(function (x) { return x.name.indexOf(prefix) === 0; }).map(one).join(' ') + '] pending[' +
        s.pending.filter(function (x) { return x.name.indexOf(prefix) === 0; }).map(one).join(' ') + ']';
    });
  }
  var cases = [
    ['exclusive queue', function () {
      var log = [];
      var a = L.request('q1', function (l) { log.push('A+'); return later(30).then(function () { log.push('A-'); return 'a'; }); });
      var b = L.request('q1', function (l) { log.push('B+' + l.mode); return 'b'; });
      var c = L.request('q1', { mode: 'exclusive' }, function () { log.push('C+'); });
      log.push('sync');
      return Promise.all([settle(a), settle(b), settle(c)]).then(function (r) { return log.join() + ' ' + r.join(); });
    }],
    ['shared together, exclusive alone', function () {
      var log = [], rel = [];
      function hold(tag, mode) {
        return L.request('s1', { mode: mode }, function (l) {
          log.push(tag + '+' + l.mode);
          return new Promise(function (r) { rel.push(function () { log.push(tag + '-'); r(tag); }); });
        });
      }
      var ps = [hold('S1', 'shared'), hold('S2', 'shared'), hold('X', 'exclusive'), hold('S3', 'shared')];
      return until(function () { return rel.length === 2; }).then(function () { return later(10); })
        .then(function () { return q('s1'); }).then(function (s) {
        log.push(s);
        rel.splice(0).forEach(function (f) { f(); });
        return until(function () { return rel.length === 1; });
      }).then(function () { return later(10); }).then(function () { return q('s1'); }).then(function (s) {
        log.push(s);
        rel.splice(0).forEach(function (f) { f(); });
        return until(function () { return rel.length === 1; });
      }).then(function () { rel.splice(0).forEach(function (f) { f(); }); return Promise.all(ps.map(settle)); })
        .then(function (r) { return log.join() + ' ' + r.join(); });
    }],
    ['settles with the callback', function () {
      var e = new Error('boom');
      return Promise.all([
        settle(L.request('r1', function () { return 5; })),
        settle(L.request('r1', function () { throw e; })),
        settle(L.request('r1', function () { return Promise.reject(new RangeError('no')); })),
        settle(L.request('r1', function () { return later(5, 'late'); })),
        settle(L.request('r1', function () { return { then: function (f) { f('thenable'); } }; })),
      ]).then(function (r) { return r.join(); });
    }],
    ['a thrown callback lets go', function () {
      var log = [];
      var a = L.request('t1', function () { log.push('A'); throw new TypeError('x'); });
      var b = L.request('t1', function () { log.push('B'); });
      return Promise.all([settle(a), settle(b)]).then(function (r) { return log.join() + ' ' + r.join(); });
    }],
    ['ifAvailable', function () {
      var log = [];
      var rel;
      var held = L.request('i1', function () { return new Promise(function (r) { rel = r; }); });
      return until(function () { return rel; }).then(function () {
        return Promise.all([
          settle(L.request('i1', { ifAvailable: true }, function (l) { log.push('busy:' + l); return 'n'; })),
          settle(L.request('i2', { ifAvailable: true }, function (l) { log.push('free:' + l.name + '/' + l.mode); return 'f'; })),
          settle(L.request('i1', { ifAvailable: true, mode: 'shared' }, function (l) { log.push('shared:' + l); })),
        ]);
      }).then(function (r) { rel('x'); return settle(held).then(function (h) { return log.join() + ' ' + r.join() + ' ' + h; }); });
    }],
    ['ifAvailable behind a pending request', function () {
      var rel, log = [];
      var a = L.request('i3', { mode: 'shared' }, function () { return new Promise(function (r) { rel = r; }); });
      var b = L.request('i3', function () { log.push('X'); });
      return until(function () { return rel; }).then(function () { return later(10); }).then(function () {
        return settle(L.request('i3', { mode: 'shared', ifAvailable: true }, function (l) { log.push('S:' + (l && l.mode)); }));
      }).then(function (r) { rel(); return Promise.all([settle(a), settle(b)]).then(function (x) { return log.join() + ' ' + r + ' ' + x.join(); }); });
    }],
    ['steal', function () {
      var log = [];
      var a = L.request('st1', function () { log.push('A+'); return later(40).then(function () { log.push('A-'); return 'a'; }); });
      var b = L.request('st1', function () { log.push('B+'); return 'b'; });
      return until(has(log, 'A+')).then(function () { return later(10); }).then(function () {
        var s = L.request('st1', { steal: true }, function (l) { log.push('S+' + l.mode); return later(10, 's'); });
        return Promise.all([settle(a), settle(b), settle(s)]);
      }).then(function (r) { return later(50).then(function () { return log.join() + ' ' + r.join(); }); });
    }],
    ['steal a free name', function () {
      return settle(L.request('st2', { steal: true }, function (l) { return l.name; }));
    }],
    ['signal', function () {
      var log = [], rel;
      var held = L.request('g1', function () { return new Promise(function (r) { rel = r; }); });
      var c1 = new AbortController(), c2 = new AbortController(), c3 = new AbortController();
      var pre = settle(L.request('g1', { signal: AbortSignal.abort() }, function () { log.push('pre ran'); }));
      var preWhy = settle(L.request('g2', { signal: AbortSignal.abort('why') }, function () { log.push('pre2 ran'); }));
      var p1 = L.request('g1', { signal: c1.signal }, function () { log.push('p1 ran'); });
      var p2 = L.request('g1', { signal: c2.signal }, function () { log.push('p2 ran'); return 'p2'; });
      var p3 = L.request('g3', { signal: c3.signal }, function () { log.push('p3 ran'); return later(10, 'p3'); });
      return until(function () { return rel && log.length; }).then(function () { return later(10); }).then(function () {
        c1.abort(new SyntaxError('gone'));
        c3.abort();
        return q('g');
      }).then(function (s) {
        log.push(s);
        rel();
        return Promise.all([pre, preWhy, settle(p1), settle(p2), settle(p3), settle(held)]);
      }).then(function (r) { return log.join() + ' ' + r.join(); });
    }],
    ['query', function () {
      var rel = [];
      var ps = [
        L.request('qa', { mode: 'shared' }, function () { return new Promise(function (r) { rel.push(r); }); }),
        L.request('qa', function () {}),
        L.request('qb', function () { return new Promise(function (r) { rel.push(r); }); }),
      ];
      return until(function () { return rel.length === 2; }).then(function () { return L.query(); }).then(function (s) {
        var mine = function (x) { return x.name === 'qa' || x.name === 'qb'; };
        var held = s.held.filter(mine), pending = s.pending.filter(mine);
        var keys = held.length ? Object.keys(held[0]).sort().join('+') : '';
        var same = held.length === 2 && held[0].clientId === held[1].clientId && held[0].clientId === pending[0].clientId;
        var r = [Object.keys(s).sort().join('+'), keys, same, held.map(function (x) { return x.name + x.mode; }).sort().join(),
          pending.map(function (x) { return x.name + x.mode; }).join(), Array.isArray(s.held), typeof held[0].clientId,
          held[0].clientId.length > 0];
        rel.forEach(function (f) { f(); });
        return Promise.all(ps).then(function () { return q('q'); }).then(function (after) { return r.join() + ' ' + after; });
      });
    }],
    ['the lock object', function () {
      return L.request('lk', { mode: 'shared' }, function (l) {
        return [typeof Lock, l instanceof Lock, Object.prototype.toString.call(l), l.name, l.mode,
          Object.keys(l).length, typeof LockManager, L instanceof LockManager,
          Object.prototype.toString.call(L), 'name' in Lock.prototype].join();
      });
    }],
    ['callback runs later', function () {
      var sync = true, seen;
      var p = L.request('cb', function () { seen = sync; });
      sync = false;
      return p.then(function () { return 'sync at call: ' + seen; });
    }],
    ['names and options converted', function () {
      return Promise.all([
        L.request(12, function (l) { return typeof l.name + l.name; }),
        L.request('o1', null, function (l) { return l.mode; }),
        L.request('o2', undefined, function (l) { return l.mode; }),
        L.request('', function (l) { return 'empty:' + l.name.length; }),
        L.request('-', { mode: 'shared' }, function () {}).then(function () { return 'dash ok'; }, function (e) { return why(e); }),
        L.request('x-', function (l) { return l.name; }),
      ]).then(function (r) { return r.join(); });
    }],
    ['errors', function () {
      var cb = function () { return 'ran'; };
      var c = new AbortController();
      var tries = [
        function () { return L.request('-e', cb); },
        function () { return L.request('e', { steal: true, ifAvailable: true }, cb); },
        function () { return L.request('e', { steal: true, mode: 'shared' }, cb); },
        function () { return L.request('e', { steal: true, signal: c.signal }, cb); },
        function () { return L.request('e', { mode: 'both' }, cb); },
        function () { return L.request('e', 5); },
        function () { return L.request('e', {}, 'x'); },
        function () { return L.request('e'); },
        function () { return L.request(); },
        function () { return L.request('e', { signal: {} }, cb); },
        function () { return L.request('e', 5, cb); },
      ];
      return Promise.all(tries.map(function (t) {
        var r;
        try { r = t(); } catch (e) { return Promise.resolve('threw ' + why(e)); }
        return settle(r);
      })).then(function (r) { return r.join(' | '); });
    }],
    ['independent names', function () {
      var log = [];
      var a = L.request('n1', function () { log.push('n1+'); return later(20).then(function () { log.push('n1-'); }); });
      var b = L.request('n2', function () { log.push('n2+'); });
      return Promise.all([a, b]).then(function () { return log.join(); });
    }],
    ['an opaque origin has no locks', function () {
      return new Promise(function (resolve) {
        var f = document.createElement('iframe'), got = [];
        f.sandbox = 'allow-scripts';
        f.srcdoc = '<script>var L = navigator.locks, say = function (t) { parent.postMessage(t, "*"); };' +
          'L.request("a", function () { return 1; }).then(function (v) { say("ok " + v); }, function (e) { say(e.name + ": " + e.message); });' +
          'L.query().then(function () { say("query ok"); }, function (e) { say(e.name + ": " + e.message); });<\/script>';
        window.addEventListener('message', function on(e) {
          if (e.source !== f.contentWindow) return;
          got.push(e.data);
          if (got.length === 2) { window.removeEventListener('message', on); f.remove(); resolve(got.join(' | ')); }
        });
        document.body.appendChild(f);
      });
    }],
  ];
  var i = 0;
  function next() {
    if (i === cases.length) { done(); return; }
    var c = cases[i++];
    var p;
    try { p = Promise.resolve(c[1]()); } catch (e) { p = Promise.resolve('THREW ' + why(e)); }
    p.then(function (r) { out(c[0] + ': ' + r); }, function (e) { out(c[0] + ': REJECTED ' + why(e)); }).then(next);
  }
  next();
}
