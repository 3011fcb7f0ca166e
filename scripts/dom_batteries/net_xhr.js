// async
// served
// compare: by key
// XMLHttpRequest: the readyState and event sequence of asynchronous and
// synchronous requests, responseType values, overrideMimeType, the
// response header getters, abort and timeout, upload events, errors, and
// the charset decoding of responseText.
// include: lib/net.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  // The events a request fires, as "type:readyState" (progress events with
  // lengthComputable, loaded and total), in order.
  function watch(x, seen) {
    ['readystatechange', 'loadstart', 'progress', 'load', 'error', 'abort', 'timeout', 'loadend'].forEach(function (t) {
      x.addEventListener(t, function (e) {
        seen.push(t + ':' + x.readyState + (e.lengthComputable !== undefined && t !== 'readystatechange' ?
          '(' + e.lengthComputable + ',' + e.loaded + ',' + e.total + ')' : ''));
      });
    });
    ['loadstart', 'progress', 'load', 'error', 'abort', 'timeout', 'loadend'].forEach(function (t) {
      x.upload.addEventListener(t, function () { seen.push('up.' + t); });
    });
  }
  function run(method, url, opts) {
    opts = opts || {};
    return new Promise(function (res) {
      var x = new XMLHttpRequest(), seen = [];
      x.open(method, url, opts.sync ? false : true);
      watch(x, seen);
      if (opts.setup) opts.setup(x);
      var finish = function () {
        var r;
        try { r = opts.read ? opts.read(x) : x.status; } catch (e) { r = fail(e); }
        res(seen.join(' ') + ' = ' + r);
      };
      if (!opts.sync) x.addEventListener('loadend', function () { setTimeout(finish, 0); });
      try { x.send(opts.body); } catch (e) { seen.push('threw ' + e.name); }
      if (opts.sync) finish();
      if (opts.after) opts.after(x, seen);
    });
  }
  step('async GET', function () { return run('GET', X(0, 'b=hello')); });
  step('async empty', function () { return run('GET', X(0, '')); });
  step('async POST text', function () { return run('POST', X(0, 'b=ok'), { body: 'abc' }); });
  step('async POST no listeners on upload', function () {
    return new Promise(function (res) {
      var x = new XMLHttpRequest(), seen = [];
      x.open('POST', X(0, 'b=ok'));
      x.onloadend = function () { res(seen.join(' ')); };
      x.onreadystatechange = function () { seen.push(x.readyState); };
      x.send('abc');
    });
  });
  step('sync GET', function () { return run('GET', X(0, 'b=hello'), { sync: true }); });
  step('sync POST', function () { return run('POST', X(0, 'b=hello'), { sync: true, body: 'x' }); });
  step('sync error', function () { return run('GET', 'http://127.0.0.1:1/', { sync: true }); });
  step('async error', function () { return run('GET', 'http://127.0.0.1:1/'); });
  step('404', function () { return run('GET', X(0, 's=404&b=nf'), { read: function (x) { return x.status + ' ' + x.statusText + ' ' + x.responseText; } }); });
  step('abort after send', function () {
    return run('GET', X(0, 'wait=200&b=late'), { after: function (x, seen) { x.abort(); seen.push('rs=' + x.readyState + ',st=' + x.status); } });
  });
  step('abort in loadstart', function () {
    return run('GET', X(0, 'b=z'), { setup: function (x) { x.addEventListener('loadstart', function () { x.abort(); }); } });
  });
  step('timeout', function () { return run('GET', X(0, 'wait=400'), { setup: function (x) { x.timeout = 50; } }); });
  step('open twice', function () {
    return run('GET', X(0, 'b=one'), { setup: function (x) { x.open('GET', X(0, 'b=two')); }, read: function (x) { return x.responseText; } });
  });
  step('state errors', function () {
    var x = new XMLHttpRequest(), r = [];
    r.push(ex(function () { x.setRequestHeader('a', 'b'); }));
    r.push(ex(function () { x.send(); }));
    r.push(ex(function () { x.responseType = 'bogus'; return x.responseType; }));
    r.push(ex(function () { x.open('GET', 'http://[x'); }));
    r.push(ex(function () { x.open('TRACE', X(0, '')); }));
    r.push(ex(function () { x.open('G T', X(0, '')); }));
    x.open('GET', X(0, ''), false);
    r.push(ex(function () { x.responseType = 'json'; }));
    r.push(ex(function () { x.timeout = 5; }));
    r.push(ex(function () { return x.getAllResponseHeaders(); }));
    r.push(ex(function () { return x.getResponseHeader('x'); }));
    return r.join(',');
  });
  var types = ['', 'text', 'json', 'arraybuffer', 'blob', 'document'];
  var bodies = [['json', 'b=' + enc('{"a":1}') + '&ct=application/json'], ['badjson', 'b=' + enc('{a') + '&ct=application/json'],
    ['xml', 'b=' + enc('<r><a/></r>') + '&ct=text/xml'], ['html', 'b=' + enc('<p>x') + '&ct=text/html'],
    ['bytes', 'bx=00ff41&ct=application/octet-stream'], ['empty', '']];
  function show(v) {
    if (v === null || v === undefined) return String(v);
    if (typeof v === 'string') return JSON.stringify(v);
    if (v instanceof ArrayBuffer) return 'AB' + v.byteLength;
    if (typeof Blob !== 'undefined' && v instanceof Blob) return 'Blob' + v.size + ':' + v.type;
    if (v.nodeType === 9) return 'Doc:' + (v.documentElement && v.documentElement.nodeName) + ':' + v.contentType;
    return JSON.stringify(v);
  }
  types.forEach(function (t) {
    bodies.forEach(function (b) {
      step('type ' + (t || '""') + ' ' + b[0], function () {
        return run('GET', X(0, b[1]), { setup: function (x) { x.responseType = t; }, read: function (x) {
          return [show(x.response), ex(function () { return show(x.responseText); }), ex(function () { return show(x.responseXML); })].join(' ');
        } }).then(function (s) { return s.split(' = ')[1]; });
      });
    });
  });
  step('response during loading', function () {
    return new Promise(function (res) {
      var x = new XMLHttpRequest(), seen = [];
      x.open('GET', X(0, 'b=abc'));
      x.responseType = 'arraybuffer';
      x.onreadystatechange = function () { seen.push(x.readyState + ':' + show(x.response)); };
      x.onloadend = function () { res(seen.join(' ')); };
      x.send();
    });
  });
  [['text/plain; charset=x-user-defined', 'bx=41ff80'], ['text/xml', 'bx=' + '3c613e' + 'c3a9' + '3c2f613e'],
   ['text/plain;charset=iso-8859-1', 'bx=e9'], ['application/json', 'bx=c3a9']].forEach(function (m) {
    step('override ' + m[0], function () {
      return run('GET', X(0, m[1] + '&ct=text/html'), { setup: function (x) { x.overrideMimeType(m[0]); }, read: function (x) {
        return escape(x.responseText) + ' ' + show(x.responseXML);
      } }).then(function (s) { return s.split(' = ')[1]; });
    });
  });
  [['text/plain; charset=iso-8859-1', 'bx=e9'], ['text/plain; charset=windows-1252', 'bx=80'], ['text/plain; charset=utf-16le', 'bx=4100'],
   ['text/plain; charset=shift_jis', 'bx=82a0'], ['text/plain', 'bx=efbbbf41'], ['text/plain', 'bx=fffe4100'], ['text/html', 'bx=e9']].forEach(function (m) {
    step('charset ' + m[0] + ' ' + m[1], function () {
      return run('GET', X(0, m[1] + '&ct=' + enc(m[0])), { read: function (x) { return escape(x.responseText); } }).then(function (s) { return s.split(' = ')[1]; });
    });
  });
  step('all headers', function () {
    return run('GET', X(0, hdr('X-A', '1') + '&' + hdr('x-a', '2') + '&' + hdr('X-B', ' sp ') + '&' + hdr('Set-Cookie', 'z=1')), { read: function (x) {
      return JSON.stringify(x.getAllResponseHeaders().replace(/^(date|server): .*\r\n/gm, '')) + ' ' + JSON.stringify(x.getResponseHeader('X-A')) + ' ' + x.getResponseHeader('set-cookie');
    } }).then(function (s) { return s.split(' = ')[1]; });
  });
  step('request headers', function () {
    return run('POST', X(0, 'echo=1'), { body: 'b', setup: function (x) {
      x.setRequestHeader('X-A', ' 1 ');
      x.setRequestHeader('x-a', '2');
      x.setRequestHeader('Content-Type', 'text/x-a');
      x.setRequestHeader('Cookie', 'no');
    }, read: function (x) { var j = JSON.parse(x.responseText); return JSON.stringify(j.headers['x-a']) + ' ' + j.headers['content-type'] + ' ' + (j.headers.cookie || '-'); } });
  });
  step('send bodies', function () {
    var bodies = [new URLSearchParams('a=1&b=2'), new Blob(['zz'], { type: 'text/x-b' }), new Uint8Array([65, 66]), new Blob(['q']), 42, null];
    return Promise.all(bodies.map(function (b) {
      return run('POST', X(0, 'echo=1'), { body: b, read: function (x) { var j = JSON.parse(x.responseText); return JSON.stringify(j.body) + ' ' + (j.headers['content-type'] || '-'); } }).then(function (s) { return s.split(' = ')[1]; });
    })).then(function (a) { return a.join(' | '); });
  });
  step('HEAD', function () { return run('HEAD', X(0, 'b=body'), { read: function (x) { return x.status + ' ' + JSON.stringify(x.responseText); } }); });
  step('responseURL redirect', function () { return run('GET', X(0, 'to=' + enc('/x?b=r#f')), { read: function (x) { return rel(x.responseURL); } }); });
  step('sendBeacon', function () {
    var r = [navigator.sendBeacon(X(0, 'tag=beacon&b=x'), 'data'), navigator.sendBeacon(X(0, 'tag=beacon'), new URLSearchParams('q=1'))];
    return new Promise(function (res) { setTimeout(res, 300); }).then(function () {
      return fetch(__O[0] + '/log?tag=beacon').then(function (x) { return x.json(); }).then(function (l) {
        return r.join(',') + ' ' + l.map(function (e) { return e.method + ' ' + e.body + ' ' + e.headers['content-type']; }).sort().join(' | ');
      });
    });
  });
  runSteps(steps, done);
}
