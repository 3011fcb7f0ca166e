// async
// IndexedDB against seeded keys: indexedDB.cmp over pairs of odd keys
// (signed zeros, infinities, dates, strings with surrogates, binary keys of
// every view, nested arrays) and values that are not keys; then stores of
// seeded records (out-of-line, in-line with key paths, auto-incremented,
// indexes unique and multi-entry) read back through seeded ranges, cursor
// directions, continue, advance, continuePrimaryKey and getAll counts; then
// the order of requests, transaction events and auto-commit, and the
// errors of requests made once a transaction is done.
function main(done) {
  var R = rng(1066);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function k2s(k) {
    if (Array.isArray(k)) return '[' + k.map(k2s).join(',') + ']';
    if (k instanceof Date) return 'D' + k.getTime();
    if (k instanceof ArrayBuffer) return 'B' + Array.from(new Uint8Array(k)).join('.');
    if (ArrayBuffer.isView(k)) return 'V' + Array.from(new Uint8Array(k.buffer, k.byteOffset, k.byteLength)).join('.');
    if (typeof k === 'number') return Object.is(k, -0) ? '-0' : String(k);
    if (typeof k === 'string') return JSON.stringify(k);
    return String(k);
  }
  function key(depth) {
    var r = R();
    if (r < 0.3) return pick([0, -0, 1, -1, 0.5, Infinity, -Infinity, 1e300, -1e-300, 2 ** 53]);
    if (r < 0.5) return pick(['', 'a', 'A', 'ab', 'b', '\u00e9', '\uffff', '\ud800', '\ud83d\ude00', '\udc00', '\u0000', 'a\u0000']);
    if (r < 0.6) return new Date(pick([0, -1, 1, 8.64e15]));
    if (r < 0.75) {
      var bytes = [pick([0, 1, 255]), pick([0, 2, 128])].slice(0, Math.floor(R() * 3));
      var b = new Uint8Array(bytes);
      return pick([function () { return b.buffer; }, function () { return b; }, function () { return new DataView(b.buffer); }, function () { return new Int8Array(b.buffer); }])();
    }
    if (depth < 2) { var a = []; for (var i = Math.floor(R() * 3); i > 0; i--) a.push(key(depth + 1)); return a; }
    return 'deep';
  }
  var BAD = [NaN, null, undefined, true, {}, [NaN], new Date(NaN), Symbol.iterator, [[], {}], function () {}];
  for (var i = 0; i < 500; i++) {
    var a = key(0), b = R() < 0.1 ? pick(BAD) : key(0);
    out('cmp ' + i + ' ' + k2s(a) + ' ' + k2s(b) + ' => ' + ex(function () { return indexedDB.cmp(a, b); }));
  }
  var cyc = []; cyc.push(cyc);
  out('cmp cycle ' + ex(function () { return indexedDB.cmp(cyc, 1); }));
  var sparse = [1, , 3];
  out('cmp sparse ' + ex(function () { return indexedDB.cmp(sparse, [1, 2, 3]); }));
  out('cmp getter ' + ex(function () { var g = [1]; Object.defineProperty(g, 1, { get: function () { return 2; } }); return indexedDB.cmp(g, [1, 2]); }));
  out('cmp none ' + ex(function () { return indexedDB.cmp(1); }));

  var steps = [];
  function step(f) { steps.push(f); }
  function req(r) { return new Promise(function (res, rej) { r.onsuccess = function () { res(r.result); }; r.onerror = function (e) { e.preventDefault(); rej(r.error); }; }); }
  var dbn = 0;
  // A fresh database whose upgrade runs SETUP, resolved with the open connection.
  function fresh(setup) {
    var name = 'b' + (dbn++) + '_' + Math.floor(R() * 1e9);
    return new Promise(function (res, rej) {
      var o = indexedDB.open(name, 1);
      o.onupgradeneeded = function () { setup(o.result, o.transaction); };
      o.onsuccess = function () { res(o.result); };
      o.onerror = function () { rej(o.error); };
    });
  }
  function cursorWalk(source, range, dir, moves) {
    return new Promise(function (res) {
      var seen = [];
      var cr, m = 0;
      try { cr = source.openCursor(range, dir); } catch (e) { res('EXC:' + e.name); return; }
      cr.onsuccess = function () {
        var c = cr.result;
        if (!c) { res(seen.join(' ')); return; }
        seen.push(k2s(c.key) + '/' + k2s(c.primaryKey) + (c.value && c.value.v !== undefined ? '=' + c.value.v : ''));
        var mv = moves[m++ % moves.length];
        var e = ex(function () {
          if (mv[0] === 'continue') return mv[1] === undefined ? c.continue() : c.continue(mv[1]);
          if (mv[0] === 'advance') return c.advance(mv[1]);
          return c.continuePrimaryKey(mv[1], mv[2]);
        });
        if (e !== 'undef') { seen.push(mv[0] + ':' + e); res(seen.join(' ')); }
      };
      cr.onerror = function (e) { e.preventDefault(); res(seen.join(' ') + ' ERR:' + cr.error.name); };
    });
  }
  for (var ep = 0; ep < 60; ep++) {
    (function (ep) {
      step(function () {
        var recs = [];
        var n = 1 + Math.floor(R() * 10);
        for (var j = 0; j < n; j++) recs.push({ k: key(1), v: j, t: R() < 0.8 ? pick(['x', 'y', 'z', 1, 2]) : pick([[1, 2, 1], ['x', 'y'], [], [NaN, 'x'], {}]) });
        var inline = R() < 0.5, auto = R() < 0.3;
        var unique = R() < 0.3, multi = R() < 0.5;
        var puts = [];
        return fresh(function (db) {
          var s = db.createObjectStore('s', inline ? { keyPath: 'k', autoIncrement: auto } : { autoIncrement: auto });
          s.createIndex('t', 't', { unique: unique, multiEntry: multi });
          recs.forEach(function (rec) {
            var r = ex(function () { var q = inline ? s.put(rec) : (auto && R() < 0.5 ? s.add({ v: rec.v, t: rec.t }) : s.put({ v: rec.v, t: rec.t }, rec.k)); q.onerror = function (e) { e.preventDefault(); puts.push('err' + rec.v + ':' + q.error.name); }; q.onsuccess = function () { puts.push(k2s(q.result)); }; return 'ok'; });
            if (r !== 'ok') puts.push('throw' + rec.v + ':' + r);
          });
        }).then(function (db) {
          var bounds = [key(1), key(1)].sort(function (x, y) { try { return indexedDB.cmp(x, y); } catch (e) { return 0; } });
          var range = pick([null, undefined, 'only', 'lower', 'upper', 'bound', 'key']);
          var lo = R() < 0.5, uo = R() < 0.5;
          var mk = function (idx) {
            var a = idx ? pick(['x', 1, 'y']) : bounds[0], b = idx ? pick(['y', 'z', 2]) : bounds[1];
            if (range === 'only') return IDBKeyRange.only(a);
            if (range === 'lower') return IDBKeyRange.lowerBound(a, lo);
            if (range === 'upper') return IDBKeyRange.upperBound(b, uo);
            if (range === 'bound') return IDBKeyRange.bound(a, b, lo, uo);
            if (range === 'key') return a;
            return range;
          };
          var dir = pick(['next', 'prev', 'nextunique', 'prevunique']);
          var moves = [];
          for (var q = 1 + Math.floor(R() * 3); q > 0; q--) {
            var kind = R();
            moves.push(kind < 0.6 ? ['continue'] : kind < 0.75 ? ['continue', key(1)] : kind < 0.9 ? ['advance', pick([1, 2, 3, 0])] : ['cpk', pick(['x', 1]), key(1)]);
          }
          var t = db.transaction('s');
          var s = t.objectStore('s'), ix = s.index('t');
          var desc = function (r) { return r instanceof IDBKeyRange ? 'range' : k2s(r); };
          var rs = ex(function () { return desc(mk(false)); }), ri = ex(function () { return desc(mk(true)); });
          var p = Promise.all([
            cursorWalk(s, rs.indexOf('EXC') === 0 ? null : mk(false), dir, moves),
            cursorWalk(ix, ri.indexOf('EXC') === 0 ? null : mk(true), dir, moves),
            req(s.getAll(null, pick([undefined, 0, 2]))).then(function (v) { return v.map(function (x) { return x.v; }).join(','); }, function (e) { return 'REJ:' + e.name; }),
            req(ix.getAllKeys(pick(['x', 1, null]))).then(function (v) { return v.map(k2s).join(','); }, function (e) { return 'REJ:' + e.name; }),
            req(s.count()).then(String),
            req(ix.count()).then(String),
          ]);
          return p.then(function (r) {
            db.close();
            return ep + ' ' + (inline ? 'inline' : 'outline') + (auto ? ' auto' : '') + (unique ? ' unique' : '') + (multi ? ' multi' : '') +
              ' recs ' + recs.map(function (x) { return k2s(x.k) + ':' + k2s(x.t); }).join(' ') + ' puts ' + puts.join(' ') +
              ' | ' + range + (range === 'lower' || range === 'bound' ? (lo ? 'o' : 'c') : '') + (range === 'upper' || range === 'bound' ? (uo ? 'o' : 'c') : '') +
              ' ' + rs + ' ' + dir + ' ' + moves.map(function (m) { return m.map(function (x) { return typeof x === 'string' ? x : k2s(x); }).join(':'); }).join(',') + ' => ' + r.join(' | ');
          });
        });
      });
    })(ep);
  }
  // Order of requests and transaction events, auto-commit and late requests.
  step(function () {
    return fresh(function (db) { db.createObjectStore('s'); }).then(function (db) {
      return new Promise(function (res) {
        var L = [];
        var t = db.transaction('s', 'readwrite');
        var s = t.objectStore('s');
        s.put(1, 'a').onsuccess = function () {
          L.push('put-a');
          Promise.resolve().then(function () { L.push('micro'); s.put(3, 'c').onsuccess = function () { L.push('put-c-from-micro'); }; });
        };
        s.put(2, 'b').onsuccess = function () { L.push('put-b'); };
        s.get('a').onsuccess = function (e) { L.push('get-a=' + e.target.result + ' ' + e.type + e.bubbles + e.cancelable); };
        t.oncomplete = function (e) { L.push('complete ' + e.bubbles + e.cancelable + ' late:' + ex(function () { s.put(4, 'd'); return 'ok'; })); };
        t.onabort = function () { L.push('abort'); };
        L.push('sync-end');
        setTimeout(function () {
          var t2 = db.transaction('s');
          req(t2.objectStore('s').getAllKeys()).then(function (v) {
            L.push('keys ' + v.join(','));
            L.push('done-tx ' + ex(function () { t.objectStore('s'); return 'ok'; }));
            db.close();
            res('order ' + L.join(' | '));
          });
        }, 50);
      });
    });
  });
  step(function () {
    return fresh(function (db) { db.createObjectStore('s', { keyPath: 'id' }).createIndex('u', 'u', { unique: true }); }).then(function (db) {
      return new Promise(function (res) {
        var L = [];
        var t = db.transaction('s', 'readwrite');
        var s = t.objectStore('s');
        s.add({ id: 1, u: 'x' }).onsuccess = function () { L.push('add1'); };
        var r2 = s.add({ id: 2, u: 'x' });
        r2.onerror = function (e) { L.push('add2 ' + r2.error.name + ' ' + e.bubbles + e.cancelable); };
        s.add({ id: 3, u: 'y' }).onsuccess = function () { L.push('add3'); };
        t.onerror = function (e) { L.push('tx-error target=' + (e.target === r2)); };
        db.onerror = function () { L.push('db-error'); };
        t.onabort = function () { L.push('abort ' + (t.error && t.error.name)); };
        t.oncomplete = function () { L.push('complete'); };
        setTimeout(function () {
          req(db.transaction('s').objectStore('s').count()).then(function (n) { db.close(); res('unique-abort ' + L.join(' | ') + ' count=' + n); });
        }, 50);
      });
    });
  });
  step(function () {
    return fresh(function (db) { db.createObjectStore('s'); }).then(function (db) {
      var r = [];
      r.push(ex(function () { return db.transaction('nope'); }));
      r.push(ex(function () { return db.transaction([]); }));
      r.push(ex(function () { return db.transaction('s', 'versionchange'); }));
      r.push(ex(function () { var t = db.transaction(['s', 's']); return t.objectStoreNames.length + ' ' + t.mode + ' ' + t.durability; }));
      r.push(ex(function () { return db.transaction('s').objectStore('s').put(1, 'k'); }));
      r.push(ex(function () { var t = db.transaction('s', 'readwrite'); t.abort(); return t.objectStore('s').put(1, 'k'); }));
      r.push(ex(function () { var t = db.transaction('s', 'readwrite'); t.commit(); return t.objectStore('s').put(1, 'k'); }));
      r.push(ex(function () { return db.transaction('s', 'readwrite').objectStore('s').put(1, NaN); }));
      r.push(ex(function () { return db.transaction('s', 'readwrite').objectStore('s').put(function () {}, 1); }));
      r.push(ex(function () { return db.transaction('s', 'readwrite').objectStore('s').put(1); }));
      r.push(ex(function () { return IDBKeyRange.bound(2, 1); }));
      r.push(ex(function () { return IDBKeyRange.bound(1, 1, true, false); }));
      r.push(ex(function () { var k = IDBKeyRange.bound(1, 5, true); return [k.lower, k.upper, k.lowerOpen, k.upperOpen, k.includes(1), k.includes(5), k.includes('a')].join(); }));
      r.push(ex(function () { return IDBKeyRange.only(NaN); }));
      r.push(ex(function () { return IDBKeyRange.lowerBound([1, [2]]).lower.length; }));
      db.close();
      return 'throws ' + r.join(' | ');
    });
  });
  var i = 0;
  function next() {
    if (i >= steps.length) { done(); return; }
    var f = steps[i++];
    var timer = new Promise(function (res) { setTimeout(function () { res('TIMEOUT'); }, 4000); });
    Promise.race([Promise.resolve().then(f), timer]).then(function (v) { out(v); }, function (e) { out('REJ ' + (e && e.name) + ' ' + e); }).then(next);
  }
  next();
}
