// async
// served
// compare: by key
// Cookies: document.cookie writes and reads with each attribute, Set-Cookie
// answers of fetch() and what later requests carry, HttpOnly and Secure on
// loopback, and which cookies go to other origins; and the HTTP cache:
// validators, no-store and fetch()'s cache modes.
// include: lib/net.js
function main(done) {
  var steps = [], tagN = 0;
  function step(name, f) { steps.push([name, f]); }
  function tag() { return 'c' + (++tagN); }
  // Every name the steps write, on every path they use; a cookie without
  // a name (from "=x" or "x") is written as its value alone.
  function clear() {
    ['a', 'b', 'c', 's', 't', 'o', '__Secure-a', '__Host-a', 'cc'].forEach(function (n) {
      ['/', '/x', '/x/y', '/page'].forEach(function (p) {
        document.cookie = n + '=; Max-Age=0; Path=' + p;
      });
    });
    ['x', 'a'].forEach(function (v) { document.cookie = v + '; Max-Age=0'; document.cookie = '=' + v + '; Max-Age=0'; });
  }
  // What a request to origin o carries, after the step's setup.
  function sent(o, path, init) {
    var t = tag();
    return fetch(__O[o] + (path || '/x') + '?tag=' + t + (o ? '&' + hdr('Access-Control-Allow-Origin', '*') : ''), init).catch(function () {}).then(function () {
      return log(t, ['cookie']);
    });
  }
  var writes = [
    ['plain', ['a=1']], ['two', ['a=1', 'b=2']], ['overwrite', ['a=1', 'a=2']], ['no value', ['a']], ['empty name', ['=x']],
    ['spaces', ['  a  =  1 2  ']], ['quoted', ['a="q w"']], ['semicolon value', ['a=1;2']], ['path other', ['a=1; Path=/x']],
    ['path root', ['a=1; path=/']], ['path page dir', ['a=1; Path=/page']], ['expired', ['a=1', 'a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT']],
    ['max-age 0', ['a=1', 'a=; Max-Age=0']], ['max-age -1', ['a=1; Max-Age=-1']], ['max-age future', ['a=1; Max-Age=1000']],
    ['max-age beats expires', ['a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=100']],
    ['domain ip', ['a=1; Domain=127.0.0.1']], ['domain other', ['a=1; Domain=example.com']], ['domain dot ip', ['a=1; Domain=.127.0.0.1']],
    ['secure on http', ['a=1; Secure']], ['httponly by script', ['a=1; HttpOnly']], ['samesite strict', ['a=1; SameSite=Strict']],
    ['samesite none no secure', ['a=1; SameSite=None']], ['samesite bogus', ['a=1; SameSite=Bogus']],
    ['__Secure- prefix', ['__Secure-a=1']], ['__Host- prefix', ['__Host-a=1; Path=/']], ['control char', ['a=1\u0001x']],
    ['unicode', ['a=\u00e9']], ['many attrs', ['a=1; Path=/; Max-Age=99; SameSite=Lax; Foo=bar']], ['long', ['a=' + 'x'.repeat(5000)]],
    ['too long', ['a=' + 'x'.repeat(4100)]], ['order', ['b=2; Path=/x', 'a=1', 'c=3']],
  ];
  writes.forEach(function (w) {
    step('write ' + w[0], function () {
      clear();
      w[1].forEach(function (c) { document.cookie = c; });
      var r = document.cookie;
      return sent(0).then(function (s) { var v = r.length > 100 ? 'len ' + r.length : r; return JSON.stringify(v) + ' sent ' + (s.length > 100 ? 'len ' + s.length : s); });
    });
  });
  function setBy(headers) {
    return fetch(X(0, headers.map(function (h) { return hdr('Set-Cookie', h); }).join('&'))).then(function (r) { return r.text(); });
  }
  var answers = [
    ['plain', ['s=1']], ['httponly', ['s=1; HttpOnly', 't=2']], ['httponly then script overwrite', ['s=1; HttpOnly']],
    ['secure', ['s=1; Secure']], ['path', ['s=1; Path=/x']], ['max-age', ['s=1; Max-Age=0']], ['two', ['s=1', 's=2']],
    ['domain other', ['s=1; Domain=example.org']], ['samesite none', ['s=1; SameSite=None; Secure']],
  ];
  answers.forEach(function (a) {
    step('answer ' + a[0], function () {
      clear();
      return setBy(a[1]).then(function () {
        if (a[0] === 'httponly then script overwrite') document.cookie = 's=script';
        var r = document.cookie;
        return Promise.all([sent(0), sent(0, '/x/y')]).then(function (s) { return JSON.stringify(r) + ' sent ' + s.join(' / '); });
      }).then(function (v) {
        // HttpOnly ones are gone only through the server.
        return setBy(['s=; Max-Age=0', 's=; Max-Age=0; Path=/x', 't=; Max-Age=0']).then(function () { return v; });
      });
    });
  });
  step('cross-origin answer sets cookie', function () {
    clear();
    return fetch(X(1, hdr('Set-Cookie', 'o=1') + '&' + hdr('Access-Control-Allow-Origin', '*'))).then(function () {
      return document.cookie;
    });
  });
  step('cross-origin credentialed answer sets cookie', function () {
    clear();
    return fetch(X(1, hdr('Set-Cookie', 'o=2') + '&' + hdr('Access-Control-Allow-Origin', __O[0]) + '&' + hdr('Access-Control-Allow-Credentials', 'true')), { credentials: 'include' }).then(function () {
      return document.cookie;
    }).then(function (v) { document.cookie = 'o=; Max-Age=0'; return v; });
  });
  step('cookies to B and C', function () {
    clear();
    document.cookie = 'a=1';
    return Promise.all([sent(1), sent(1, '/x', { credentials: 'include' }), sent(2, '/x', { credentials: 'include' })]).then(function (s) { clear(); return s.join(' / '); });
  });
  step('strict to B include', function () {
    clear();
    document.cookie = 'a=1; SameSite=Strict';
    return sent(1, '/x', { credentials: 'include' }).then(function (s) { clear(); return s; });
  });
  // Caching.
  function count(t) { return fetch(__O[0] + '/log?tag=' + t).then(function (r) { return r.json(); }).then(function (l) { return l.map(function (e) { return e.method + ':' + (e.headers['if-none-match'] || '-') + ':' + (e.headers['cache-control'] || '-'); }).join(','); }); }
  function twice(name, q, init1, init2) {
    step('cache ' + name, function () {
      var t = tag(), url = X(0, 'tag=' + t + '&' + q);
      var res = [];
      return fetch(url, init1).then(function (r) { return r.text().then(function (b) { res.push(r.status + ':' + b); }); }).then(function () {
        return fetch(url, init2);
      }).then(function (r) { return r.text().then(function (b) { res.push(r.status + ':' + b); }); }, function (e) { res.push(fail(e)); }).then(function () {
        return count(t).then(function (c) { return res.join(' ') + ' server ' + c; });
      });
    });
  }
  twice('max-age', 'b=v&' + hdr('Cache-Control', 'max-age=100'));
  twice('no-store', 'b=v&' + hdr('Cache-Control', 'no-store'));
  twice('no-cache', 'b=v&' + hdr('Cache-Control', 'no-cache'));
  twice('etag', 'b=v&etag=' + enc('"e1"'));
  twice('etag max-age 0', 'b=v&etag=' + enc('"e1"') + '&' + hdr('Cache-Control', 'max-age=0'));
  twice('max-age then no-store mode', 'b=v&' + hdr('Cache-Control', 'max-age=100'), {}, { cache: 'no-store' });
  twice('max-age then reload', 'b=v&' + hdr('Cache-Control', 'max-age=100'), {}, { cache: 'reload' });
  twice('max-age then no-cache mode', 'b=v&etag=' + enc('"e2"') + '&' + hdr('Cache-Control', 'max-age=100'), {}, { cache: 'no-cache' });
  twice('etag then force-cache', 'b=v&etag=' + enc('"e3"') + '&' + hdr('Cache-Control', 'no-cache'), {}, { cache: 'force-cache' });
  twice('only-if-cached', 'b=v&' + hdr('Cache-Control', 'max-age=100'), {}, { cache: 'only-if-cached', mode: 'same-origin' });
  twice('only-if-cached miss', 'b=v', { cache: 'no-store' }, { cache: 'only-if-cached', mode: 'same-origin' });
  twice('POST not cached', 'b=v&' + hdr('Cache-Control', 'max-age=100'), { method: 'POST' }, { method: 'POST' });
  twice('vary', 'b=v&' + hdr('Cache-Control', 'max-age=100') + '&' + hdr('Vary', 'X-A'), { headers: { 'X-A': '1' } }, { headers: { 'X-A': '2' } });
  twice('304 own validator', 'b=v&etag=' + enc('"e4"'), {}, { headers: { 'If-None-Match': '"e4"' } });
  twice('cached credentialed', 'b=v&' + hdr('Cache-Control', 'max-age=100') + '&' + hdr('Set-Cookie', 'cc=1'), {}, {});
  runSteps(steps, function () { clear(); done(); });
}
