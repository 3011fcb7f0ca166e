// async
// served
// compare: by key
// Redirects (each status with POST and a body, redirect modes, chains to
// the limit and past it, across origins) and CORS: which requests reach
// the server, with which Origin and cookies, whether a preflight goes
// first, and which answers the page may read, for the credentials modes.
// include: lib/net.js
function main(done) {
  var steps = [], tagN = 0;
  function step(name, f) { steps.push([name, f]); }
  function tag() { return 't' + (++tagN); }
  var ACAO = function (v) { return hdr('Access-Control-Allow-Origin', v); };
  function echo(j) { return j.method + ' ' + JSON.stringify(j.body) + ' ' + (j.headers['content-type'] || '-'); }
  // Redirects of a POST with a body, by status.
  [301, 302, 303, 307, 308].forEach(function (s) {
    step('POST ' + s, function () {
      return fetch(X(0, 's=' + s + '&to=' + enc(X(0, 'echo=1'))), { method: 'POST', body: 'pb' }).then(function (r) {
        return r.json().then(function (j) { return describe(r) + ' ' + echo(j); });
      });
    });
  });
  [301, 302, 303, 307, 308].forEach(function (s) {
    step('XHR POST ' + s, function () {
      var x = new XMLHttpRequest();
      x.open('POST', X(0, 's=' + s + '&to=' + enc(X(0, 'echo=1'))), false);
      x.send('pb');
      return x.status + ' ' + rel(x.responseURL) + ' ' + echo(JSON.parse(x.responseText));
    });
  });
  ['manual', 'error', 'follow'].forEach(function (mode) {
    step('redirect ' + mode, function () {
      return fetch(X(0, 'to=' + enc(X(0, 'b=end'))), { redirect: mode }).then(function (r) {
        return describe(r) + ' ' + headerText(r.headers);
      });
    });
  });
  [1, 19, 20, 21, 25].forEach(function (n) {
    step('loop ' + n, function () { return fetch(X(0, 'b=end&loop=' + n)).then(describe); });
  });
  step('redirect no location', function () { return fetch(X(0, 's=302&b=x')).then(describe); });
  step('redirect bad location', function () { return fetch(X(0, 's=302&to=' + enc('http://[x'))).then(describe); });
  step('redirect relative', function () { return fetch(X(0, 's=301&to=' + enc('/x?b=rel'))).then(function (r) { return r.text().then(function (t) { return describe(r) + ' ' + t; }); }); });
  step('redirect fragment', function () { return fetch(X(0, 'to=' + enc('/x?b=f#frag'))).then(describe); });
  step('request fragment kept', function () { return fetch(X(0, 'b=1') + '#h').then(describe); });
  // Across origins.
  step('redirect to B, not shared', function () { return fetch(X(0, 'to=' + enc(X(1, 'b=z')))).then(describe); });
  step('redirect to B, shared', function () { return fetch(X(0, 'to=' + enc(X(1, 'b=z&' + ACAO('*'))))).then(describe); });
  step('redirect to B origin header', function () {
    return fetch(X(0, 'to=' + enc(X(1, 'echo=1&' + ACAO('*'))))).then(function (r) { return r.json(); }).then(function (j) {
      return rel(j.headers.origin || '-');
    });
  });
  step('B unshared redirect back to A', function () { return fetch(X(1, 'to=' + enc(X(0, 'b=back&' + ACAO('*'))))).then(describe); });
  step('B unshared redirect to C shared', function () { return fetch(X(1, 'to=' + enc(X(2, 'b=c&' + ACAO('*'))))).then(describe); });
  step('XHR B unshared redirect back to A', function () {
    var x = new XMLHttpRequest();
    x.open('GET', X(1, 'to=' + enc(X(0, 'b=back'))), false);
    try { x.send(); } catch (e) { return fail(e); }
    return x.status + ' ' + rel(x.responseURL);
  });
  step('B redirect back to A', function () { return fetch(X(1, ACAO('*') + '&to=' + enc(X(0, 'b=back')))).then(describe); });
  step('B redirect back to A, A allows *', function () { return fetch(X(1, ACAO('*') + '&to=' + enc(X(0, 'b=back&' + ACAO('*'))))).then(describe); });
  step('B redirect to C origin header', function () {
    return fetch(X(1, ACAO('*') + '&to=' + enc(X(2, 'echo=1&' + ACAO('*'))))).then(function (r) { return r.json(); }).then(function (j) {
      return rel(j.headers.origin || '-');
    });
  });
  step('B redirect to A, credentials', function () {
    var t = tag();
    return fetch(X(1, ACAO(__O[0]) + '&' + hdr('Access-Control-Allow-Credentials', 'true') + '&to=' + enc(X(0, 'b=back&tag=' + t))),
      { credentials: 'include' }).then(describe, fail).then(function (d) { return log(t, ['origin', 'cookie']).then(function (l) { return d + ' ' + l; }); });
  });
  // Who reaches the server: simple and non-simple requests to B.
  function probe(name, url, init) {
    step(name, function () {
      var t = tag();
      return fetch(url(t), init).then(function (r) { return describe(r); }, fail).then(function (d) {
        return log(t, ['origin', 'cookie', 'content-type', 'access-control-request-method', 'access-control-request-headers']).then(function (l) { return d + ' | ' + l; });
      });
    });
  }
  step('set cookie', function () {
    return fetch(X(0, hdr('Set-Cookie', 'k=v; Path=/'))).then(function () { return document.cookie; });
  });
  var allowAll = '&' + ACAO('*') + '&ph=' + enc('Access-Control-Allow-Origin:*') + '&ph=' + enc('Access-Control-Allow-Headers:x-a, content-type') + '&ph=' + enc('Access-Control-Allow-Methods:PUT, DELETE');
  probe('own GET cookie', function (t) { return X(0, 'tag=' + t); });
  probe('own GET omit', function (t) { return X(0, 'tag=' + t); }, { credentials: 'omit' });
  probe('B GET', function (t) { return X(1, 'tag=' + t + '&' + ACAO('*')); });
  probe('B GET not shared', function (t) { return X(1, 'tag=' + t); });
  probe('B GET include *', function (t) { return X(1, 'tag=' + t + '&' + ACAO('*')); }, { credentials: 'include' });
  probe('B GET include own', function (t) { return X(1, 'tag=' + t + '&' + ACAO(__O[0]) + '&' + hdr('Access-Control-Allow-Credentials', 'true')); }, { credentials: 'include' });
  probe('B GET include own no ACAC', function (t) { return X(1, 'tag=' + t + '&' + ACAO(__O[0])); }, { credentials: 'include' });
  probe('B GET include ACAC True', function (t) { return X(1, 'tag=' + t + '&' + ACAO(__O[0]) + '&' + hdr('Access-Control-Allow-Credentials', 'True')); }, { credentials: 'include' });
  probe('C GET include', function (t) { return X(2, 'tag=' + t + '&' + ACAO(__O[0]) + '&' + hdr('Access-Control-Allow-Credentials', 'true')); }, { credentials: 'include' });
  probe('B POST text', function (t) { return X(1, 'tag=' + t + '&' + ACAO('*')); }, { method: 'POST', body: 'x' });
  probe('B POST form type', function (t) { return X(1, 'tag=' + t + '&' + ACAO('*')); }, { method: 'POST', body: 'x', headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
  probe('B POST json, no preflight answer', function (t) { return X(1, 'tag=' + t + '&' + ACAO('*')); }, { method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } });
  probe('B POST json, preflight allows', function (t) { return X(1, 'tag=' + t + allowAll); }, { method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } });
  probe('B GET x-a, no preflight answer', function (t) { return X(1, 'tag=' + t + '&' + ACAO('*')); }, { headers: { 'X-A': '1' } });
  probe('B GET x-a, preflight allows', function (t) { return X(1, 'tag=' + t + allowAll); }, { headers: { 'X-A': '1' } });
  probe('B GET x-a, preflight 500', function (t) { return X(1, 'tag=' + t + allowAll + '&ps=500'); }, { headers: { 'X-A': '1' } });
  probe('B GET accept-language safelisted', function (t) { return X(1, 'tag=' + t + '&' + ACAO('*')); }, { headers: { 'Accept-Language': 'de' } });
  probe('B GET content-language bad value', function (t) { return X(1, 'tag=' + t + '&' + ACAO('*')); }, { headers: { 'Content-Language': 'de;q' } });
  probe('B GET long accept', function (t) { return X(1, 'tag=' + t + '&' + ACAO('*')); }, { headers: { 'Accept': 'a'.repeat(200) } });
  probe('B GET authorization', function (t) { return X(1, 'tag=' + t + '&' + ACAO('*')); }, { headers: { 'Authorization': 'x' } });
  probe('own POST json', function (t) { return X(0, 'tag=' + t); }, { method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } });
  probe('no-cors B POST', function (t) { return X(1, 'tag=' + t); }, { method: 'POST', body: 'x', mode: 'no-cors' });
  probe('no-cors B x-a', function (t) { return X(1, 'tag=' + t); }, { headers: { 'X-A': '1' }, mode: 'no-cors' });
  function xprobe(name, o, q, setup, body) {
    step(name, function () {
      var t = tag();
      return new Promise(function (res) {
        var x = new XMLHttpRequest();
        x.open(body === undefined ? 'GET' : 'POST', X(o, 'tag=' + t + '&' + q));
        setup(x);
        x.onloadend = function () { res(x.status + ' ' + JSON.stringify(x.responseText) + ' ' + JSON.stringify(x.getAllResponseHeaders())); };
        x.send(body);
      }).then(function (d) { return log(t, ['origin', 'cookie', 'content-type', 'access-control-request-headers']).then(function (l) { return d + ' | ' + l; }); });
    });
  }
  xprobe('XHR B', 1, ACAO('*') + '&b=q', function () {});
  xprobe('XHR B not shared', 1, 'b=q', function () {});
  xprobe('XHR B credentials *', 1, ACAO('*') + '&b=q', function (x) { x.withCredentials = true; });
  xprobe('XHR B credentials own', 1, ACAO(__O[0]) + '&' + hdr('Access-Control-Allow-Credentials', 'true') + '&b=q', function (x) { x.withCredentials = true; });
  xprobe('XHR B x-a', 1, ACAO('*') + '&b=q', function (x) { x.setRequestHeader('X-A', '1'); });
  xprobe('XHR B json POST', 1, ACAO('*') + '&b=q', function (x) { x.setRequestHeader('Content-Type', 'application/json'); }, '{}');
  xprobe('XHR B headers exposed', 1, ACAO('*') + '&b=q&' + hdr('X-Custom', '1') + '&' + hdr('Content-Language', 'de'), function () {});
  runSteps(steps, done);
}
