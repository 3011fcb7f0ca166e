// async
// served
// Seeded runs of Web Storage calls on localStorage and sessionStorage, with
// odd keys (the names of the methods, "length", "__proto__", numbers, the
// empty string, non-ASCII and lone surrogates) and values of every kind,
// through the methods and as named properties (set, read, delete, in,
// Object.keys, enumeration). Each line is one call's result and the
// storage's entries after it, sorted (the order of key() is the browser's
// own; it is checked only to list each key once). The storage events that
// a frame of the same origin and a srcdoc frame heard are listed after each
// episode, with their key, old and new values, URL and storage area.
// include: lib/net.js
function main(done) {
  var R = rng(1984);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var KEYS = ['a', 'b', 'length', 'key', 'getItem', 'setItem', 'clear', '__proto__', 'constructor', 'toString', '', '0', '1', '-1', '1e3', '\u00e9', '\ud800', '\ud83d\ude00', ' ', 'hasOwnProperty'];
  var VALUES = ['v', '', 0, 1.5, -0, null, undefined, true, { toString: function () { return 'obj'; } }, [1, 2], '\u0000', '\udc00', 'x'.repeat(50), NaN];
  function q(s) { return JSON.stringify(s); }
  // The calls go through the prototype's own methods: a battery's step may
  // have defined an own property of the same name on the storage.
  var P = Storage.prototype, LEN = Object.getOwnPropertyDescriptor(P, 'length').get;
  function entries(st) {
    var a = [], n = LEN.call(st);
    for (var i = 0; i < n; i++) { var k = P.key.call(st, i); a.push(q(k) + '=' + q(P.getItem.call(st, k))); }
    var seen = new Set(a);
    return (seen.size === a.length ? '' : 'DUP ') + n + ' ' + a.sort().join(',') + ' key(len)=' + q(P.key.call(st, n));
  }
  function wipe() {
    [localStorage, sessionStorage].forEach(function (st) {
      P.clear.call(st);
      Object.getOwnPropertyNames(st).forEach(function (k) { delete st[k]; });
    });
  }
  var frames = [];
  function frame(src) {
    return new Promise(function (res) {
      var f = document.createElement('iframe');
      f.onload = function () { res(f); };
      if (typeof src === 'string') f.src = src; else f.srcdoc = src.srcdoc;
      document.body.appendChild(f);
    });
  }
  var heard = [];
  function listen(label, w) {
    w.addEventListener('storage', function (e) {
      heard.push(label + ':' + (e.storageArea === w.localStorage ? 'L' : e.storageArea === w.sessionStorage ? 'S' : String(e.storageArea)) +
        ':' + q(e.key) + ':' + q(e.oldValue) + ':' + q(e.newValue) + ':' + rel(e.url) + ':' + e.isTrusted + e.bubbles + e.cancelable +
        (e.target === w ? '' : ':target'));
    });
  }
  listen('self', window);
  var ep = 0;
  function episode() {
    if (ep >= 40) { finish(); return; }
    var st = R() < 0.7 ? localStorage : sessionStorage;
    var name = st === localStorage ? 'L' : 'S';
    heard.length = 0;
    var lines = [];
    var n = 1 + Math.floor(R() * 8);
    for (var i = 0; i < n; i++) {
      var op = pick(['set', 'set', 'set', 'get', 'remove', 'clear', 'key', 'prop', 'propget', 'propdel', 'in', 'keys', 'forin', 'own', 'define']);
      var k = pick(KEYS), v = pick(VALUES);
      var r = ex(function () {
        switch (op) {
          case 'set': return st.setItem(k, v);
          case 'get': return q(st.getItem(k));
          case 'remove': return st.removeItem(k);
          case 'clear': return st.clear();
          case 'key': return q(st.key(pick([0, 1, -1, 2 ** 32, 1.7, 'x'])) === 'null' ? 'null' : 'some');
          case 'prop': st[k] = v; return 'assigned';
          case 'propget': var g = st[k]; return typeof g === 'function' ? 'fn' : q(g);
          case 'propdel': return delete st[k];
          case 'in': return k in st;
          case 'keys': return Object.keys(st).sort().map(q).join(',');
          case 'forin': var a = []; for (var x in st) a.push(x); return a.filter(function (x) { return P.getItem.call(st, x) !== null; }).sort().map(q).join(',');
          case 'own': return Object.prototype.hasOwnProperty.call(st, k) + ' ' + JSON.stringify(Object.getOwnPropertyDescriptor(st, k));
          default: Object.defineProperty(st, k, { value: 'def', configurable: true, enumerable: true, writable: true }); return 'defined';
        }
      });
      lines.push(op + '(' + q(k) + (op === 'set' || op === 'prop' ? ',' + String(v) : '') + ')=' + r + ' [' + entries(st) + ']');
    }
    setTimeout(function () {
      out(ep + ' ' + name + ' ' + lines.join(' ; ') + ' | heard ' + heard.slice().sort().join(' '));
      wipe();
      // The clears' events are heard before the next episode starts.
      setTimeout(function () { ep++; episode(); }, 30);
    }, 60);
  }
  function finish() {
    var CASES = [
      "return [typeof Storage, localStorage instanceof Storage, Object.prototype.toString.call(localStorage), localStorage === window.localStorage].join()",
      "try { new Storage(); return 'made' } catch (e) { return e.name }",
      "localStorage.setItem('a', 1); localStorage.setItem('a', 1); return localStorage.length",
      "try { return localStorage.setItem('a') } catch (e) { return e.name }",
      "try { return localStorage.getItem() } catch (e) { return e.name }",
      "try { return localStorage.key() } catch (e) { return e.name }",
      "localStorage.setItem('undefined', 'u'); return localStorage.key(undefined) + ' ' + localStorage.getItem(undefined)",
      "localStorage.setItem('null', 'n'); return localStorage.getItem(null)",
      "localStorage.setItem('length', 'L'); return localStorage.length + ' ' + localStorage.getItem('length')",
      "localStorage.setItem('getItem', 'G'); return typeof localStorage.getItem",
      "localStorage.setItem('x', 'y'); return Object.getOwnPropertyNames(localStorage).join() + ' ' + Object.keys(Storage.prototype).sort().join()",
      "localStorage.setItem('x', 'y'); return JSON.stringify(localStorage)",
      "localStorage.setItem('x', 'y'); return JSON.stringify(Object.assign({}, localStorage))",
      "localStorage.setItem('x', 'y'); var c = {...localStorage}; return Object.keys(c).join()",
      "localStorage.z = 1; return typeof localStorage.z + ' ' + localStorage.getItem('z')",
      "Object.defineProperty(localStorage, 'w', {value: 5}); return localStorage.getItem('w') + ' ' + Object.getOwnPropertyDescriptor(localStorage, 'w').enumerable",
      "try { Object.defineProperty(localStorage, 'g', {get: function () { return 1 }}); return 'ok ' + localStorage.getItem('g') } catch (e) { return e.name }",
      "Storage.prototype.extra = 'p'; localStorage.setItem('extra', 'own'); var r = localStorage.extra + ' ' + localStorage.getItem('extra'); delete Storage.prototype.extra; return r",
      "localStorage.setItem('e', 'x'); Object.preventExtensions(localStorage); try { localStorage.f = 1; return 'ok ' + localStorage.getItem('f') } catch (e) { return e.name }",
      "'use strict'; localStorage.setItem('s', '1'); return delete localStorage.s",
      "sessionStorage.setItem('s', '1'); return localStorage.getItem('s') + ' ' + sessionStorage.getItem('s')",
      "var f = document.querySelector('iframe'); localStorage.setItem('shared', '1'); return f.contentWindow.localStorage.getItem('shared') + ' ' + (f.contentWindow.localStorage === localStorage)",
      "var f = document.querySelector('iframe'); sessionStorage.setItem('ss', '2'); return f.contentWindow.sessionStorage.getItem('ss')",
      "try { localStorage.setItem('big', 'x'.repeat(6 * 1024 * 1024)); return 'stored' } catch (e) { return e.name + ' ' + e.code }",
      "try { var a = []; for (var i = 0; i < 12; i++) { localStorage.setItem('k' + i, 'y'.repeat(1024 * 1024)); a.push(i) } return 'stored all' } catch (e) { return e.name + ' ' + e.code + ' ' + (localStorage.length > 3) }",
      "localStorage.clear(); var e = new StorageEvent('storage', {key: 'k', newValue: 'n', storageArea: localStorage}); return [e.key, e.oldValue, e.newValue, e.url, e.storageArea === localStorage, e.bubbles].join()",
      "var e = new StorageEvent('x'); return [e.key, e.oldValue, e.newValue, JSON.stringify(e.url), e.storageArea].join('|')",
      "try { new StorageEvent('x', {storageArea: {}}); return 'ok' } catch (e) { return e.name }",
      "var e = document.createEvent('StorageEvent'); e.initStorageEvent('q', true, false, 'k', 'o', 'n', 'u', localStorage); return [e.type, e.bubbles, e.key, e.oldValue, e.newValue, e.url].join()",
    ];
    for (var c = 0; c < CASES.length; c++) {
      wipe();
      var f; try { f = new Function(CASES[c]); } catch (e) { out('case ' + c + ' COMPILE ' + e); continue; }
      out('case ' + c + ' ' + CASES[c].slice(0, 70) + ' => ' + ex(f));
    }
    wipe();
    done();
  }
  wipe();
  Promise.all([frame(X(0, 'ct=' + enc('text/html') + '&b=' + enc('<!doctype html><p>same'))), frame({ srcdoc: '<p>srcdoc' })]).then(function (fs) {
    listen('frame', fs[0].contentWindow);
    listen('srcdoc', fs[1].contentWindow);
    episode();
  });
}
