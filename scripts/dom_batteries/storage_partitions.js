// async
// served
// compare: by key
// wait: 90
// What a document shares with the documents of its origin elsewhere in the
// frame tree: local and session storage, IndexedDB, broadcast channels,
// locks and the response cache, for the top-level page and frames of its
// own site, another site's frames under it, frames below such frames, and
// cookies in another site's frame. Each context reads what the contexts
// before it left (the names of those that share its storage) and adds its
// own name.
// include: lib/net.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }

  // What each context does when asked; the leaf pages run it too.
  function ops() {
    function later(ms) { return new Promise(function (res) { setTimeout(res, ms); }); }
    function area(kind, name) {
      var s = window[kind];
      var old = s.getItem('k');
      s.setItem('k', (old || '') + '|' + name);
      return Promise.resolve(old || '-');
    }
    function idb(name) {
      return new Promise(function (res, rej) {
        var open = indexedDB.open('part', 1);
        open.onupgradeneeded = function () { open.result.createObjectStore('s'); };
        open.onerror = function () { rej(open.error); };
        open.onsuccess = function () {
          var db = open.result;
          var tx = db.transaction('s', 'readwrite');
          var st = tx.objectStore('s');
          var get = st.get('k');
          var old;
          get.onsuccess = function () { old = get.result; st.put((old || '') + '|' + name, 'k'); };
          tx.oncomplete = function () { db.close(); res(old || '-'); };
          tx.onerror = function () { rej(tx.error); };
        };
      });
    }
    // Channels stay open: the contexts of the same partition that came
    // before answer a newcomer's call with their names.
    var channel = null;
    function broadcast(name) {
      var heard = [];
      channel = new BroadcastChannel('part');
      channel.onmessage = function (e) {
        if (e.data === 'who') channel.postMessage('here ' + name); else heard.push(e.data.slice(5));
      };
      channel.postMessage('who');
      return later(600).then(function () { return heard.sort().join(',') || '-'; });
    }
    // The first context of a partition takes the lock for good.
    function lock() {
      return new Promise(function (res) {
        navigator.locks.request('part', { ifAvailable: true }, function (l) {
          res(l ? 'free' : 'busy');
          return l ? new Promise(function () {}) : null;
        });
      });
    }
    return {
      local: function (q) { return area('localStorage', q.name); },
      session: function (q) { return area('sessionStorage', q.name); },
      idb: function (q) { return idb(q.name); },
      broadcast: function (q) { return broadcast(q.name); },
      lock: function () { return lock(); },
      cached: function (q) { return fetch(q.url).then(function (r) { return r.text(); }); },
      cookie: function (q) {
        document.cookie = q.name + '=1; SameSite=None; Secure';
        document.cookie = q.name + 'lax=1';
        return Promise.resolve(document.cookie || '-');
      },
      origin: function () { return Promise.resolve(self.origin); }
    };
  }

  // A leaf page: it frames the next origin of its chain, or when the chain
  // ends it answers the top-level page's requests.
  function leaf() {
    var q = JSON.parse(decodeURIComponent(location.hash.slice(1)));
    if (q.chain.length) {
      var f = document.createElement('iframe');
      f.src = q.chain[0] + '#' + encodeURIComponent(JSON.stringify({ chain: q.chain.slice(1), leaf: q.leaf, id: q.id }));
      document.body.appendChild(f);
      return;
    }
    var table = OPS();
    window.onmessage = function (e) {
      var m = e.data;
      table[m.op](m).then(function (v) { top.postMessage({ id: m.id, v: v }, '*'); },
        function (err) { top.postMessage({ id: m.id, v: 'REJ:' + (err && err.name) }, '*'); });
    };
    top.postMessage({ ready: q.id }, '*');
  }
  var LEAF = page('<body><script>var OPS = ' + ops.toString() + ';(' + leaf.toString() + ')()<' + '/script>');
  function leafUrl(o) { return X(o, LEAF); }

  var waiting = {}, serial = 0;
  window.addEventListener('message', function (e) {
    var d = e.data;
    var key = d.ready !== undefined ? 'ready' + d.ready : 'id' + d.id;
    if (waiting[key]) waiting[key](d.ready !== undefined ? e.source : d.v);
  });
  function wait(key) { return new Promise(function (res) { waiting[key] = res; }); }

  var own = ops();
  // A context: the top-level page itself (an empty chain) or the leaf at the
  // end of a chain of frames of the origins given by their indexes.
  function context(chain) {
    if (!chain.length) return Promise.resolve(null);
    var id = ++serial;
    var urls = chain.map(leafUrl);
    var f = document.createElement('iframe');
    f.src = urls[0] + '#' + encodeURIComponent(JSON.stringify({ chain: urls.slice(1), id: id }));
    document.body.appendChild(f);
    return wait('ready' + id);
  }
  function ask(win, op, extra) {
    var m = { op: op, id: ++serial };
    Object.keys(extra || {}).forEach(function (k) { m[k] = extra[k]; });
    if (!win) return own[op](m);
    var p = wait('id' + m.id);
    win.postMessage(m, '*');
    return p;
  }

  var CONTEXTS = [['A top', []], ['C in A', [2]], ['B in A', [1]], ['C in B in A', [1, 2]],
    ['A in C in A', [2, 0]], ['C in D in A', [3, 2]], ['B in C in A', [2, 1]], ['D in A', [3]],
    ['D in C in A', [2, 3]]];
  var windows = {};
  CONTEXTS.forEach(function (c) {
    step('open ' + c[0], function () {
      return context(c[1]).then(function (w) { windows[c[0]] = w; return 'ok'; });
    });
  });
  var CACHED = X(2, 'tag=cached&' + hdr('Cache-Control', 'max-age=600') + '&' + hdr('Access-Control-Allow-Origin', '*') +
    '&b=body');
  var fetched = 0;
  ['origin', 'local', 'session', 'idb', 'broadcast', 'lock', 'cached', 'cookie'].forEach(function (op) {
    CONTEXTS.forEach(function (c) {
      step(op + ' ' + c[0], function () {
        return ask(windows[c[0]], op, { name: c[0].replace(/ /g, '_'), url: CACHED }).then(function (v) {
          if (op !== 'cached') return v;
          // Whether the answer came from the server or the cache.
          return fetch(__O[0] + '/log?tag=cached').then(function (r) { return r.json(); }).then(function (list) {
            var fresh = list.length > fetched;
            fetched = list.length;
            return v + (fresh ? ' from server' : ' from cache');
          });
        });
      });
    });
  });
  // What another site's frames send and store: cookies of their own
  // origin's answers, and those the top-level page's origin set.
  step('cookies sent to another site', function () {
    return fetch(X(2, 'tag=ck'), { mode: 'no-cors', credentials: 'include' }).then(function () { return log('ck', ['cookie']); });
  });
  // A request always open keeps the headless run from counting the page
  // settled while it waits on frames and messages alone.
  var finished = false;
  (function keep() { if (!finished) fetch(X(0, 'wait=250')).then(keep, keep); })();
  runSteps(steps, function () { finished = true; done(); });
}
