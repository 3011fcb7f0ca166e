// compare: by key
// Headers, Request and Response without the network: seeded sequences of
// Headers operations over a few names and values (case, spaces, repeats,
// set-cookie), Request fields from URLs and inits, Request from Request,
// and the Response constructor and statics.
function rel(s) { return String(s).split(location.href).join("PAGE"); }
function main() {
  var rand = rng(9090);
  var names = ['X-A', 'x-a', 'Set-Cookie', 'content-type', 'Accept', ' x-b', 'x b', 'ü', 'X-C'];
  var values = ['1', ' 2 ', 'a, b', '', '\t3\t', 'v\u00e9', 'x\ny', 'q=1;z'];
  function pick(a) { return a[Math.floor(rand() * a.length)]; }
  function dump(h) { var o = []; h.forEach(function (v, k) { o.push(k + ':' + JSON.stringify(v)); }); return o.join('|'); }
  for (var k = 0; k < 40; k++) {
    var h = new Headers(), log = [];
    for (var n = 1 + Math.floor(rand() * 5); n > 0; n--) {
      var op = pick(['append', 'set', 'delete', 'get', 'has', 'getSetCookie']), name = pick(names), value = pick(values);
      var r = ex(function () {
        if (op === 'append' || op === 'set') return h[op](name, value);
        if (op === 'getSetCookie') return JSON.stringify(h.getSetCookie());
        return JSON.stringify(h[op](name));
      });
      log.push(op + '(' + JSON.stringify(name) + (op === 'append' || op === 'set' ? ',' + JSON.stringify(value) : '') + ')=' + r);
    }
    out('headers ' + k + ' => ' + log.join(';') + ' ' + dump(h));
  }
  var inits = [
    ['array', [['a', '1'], ['A', '2']]], ['object', { b: '1', B: '2' }], ['bad pair', [['a']]], ['number', 5],
    ['headers', new Headers({ c: '3' })], ['map', new Map([['d', '4']])], ['string', 'x'],
  ];
  inits.forEach(function (i) { out('init ' + i[0] + ' => ' + ex(function () { return dump(new Headers(i[1])); })); });
  function req(label, f) {
    out('request ' + label + ' => ' + ex(function () {
      var r = f();
      return [r.method, rel(r.url), r.mode, r.credentials, r.cache, r.redirect, r.referrer, r.referrerPolicy,
        r.destination, r.integrity, r.keepalive, dump(r.headers), r.bodyUsed, r.body === null].join(' ');
    }));
  }
  var base = location.href;
  req('plain', function () { return new Request(base); });
  req('relative', function () { return new Request('x?y#z'); });
  req('lower method', function () { return new Request(base, { method: 'post', body: 'b' }); });
  req('patch', function () { return new Request(base, { method: 'patch' }); });
  req('custom method', function () { return new Request(base, { method: 'FoO' }); });
  req('connect', function () { return new Request(base, { method: 'CONNECT' }); });
  req('bad method', function () { return new Request(base, { method: 'a b' }); });
  req('get body', function () { return new Request(base, { body: 'x' }); });
  req('head body', function () { return new Request(base, { method: 'HEAD', body: 'x' }); });
  req('modes', function () { return new Request(base, { mode: 'same-origin', credentials: 'omit', cache: 'no-store', redirect: 'manual' }); });
  req('bad mode', function () { return new Request(base, { mode: 'bogus' }); });
  req('navigate mode', function () { return new Request(base, { mode: 'navigate' }); });
  req('bad credentials', function () { return new Request(base, { credentials: 'x' }); });
  req('bad cache', function () { return new Request(base, { cache: 'x' }); });
  req('bad redirect', function () { return new Request(base, { redirect: 'x' }); });
  req('only-if-cached cors', function () { return new Request(base, { cache: 'only-if-cached' }); });
  req('referrer empty', function () { return new Request(base, { referrer: '' }); });
  req('referrer own', function () { return new Request(base, { referrer: '/r' }); });
  req('referrer bad', function () { return new Request(base, { referrer: 'http://[x' }); });
  req('referrerPolicy', function () { return new Request(base, { referrerPolicy: 'no-referrer' }); });
  req('bad referrerPolicy', function () { return new Request(base, { referrerPolicy: 'x' }); });
  req('referrer other origin', function () { return new Request(base, { referrer: 'http://other.test/r' }); });
  req('referrer about:client', function () { return new Request(base, { referrer: 'about:client' }); });
  req('referrer fragment', function () { return new Request(base, { referrer: '/r?q#f' }); });
  req('referrerPolicy case', function () { return new Request(base, { referrerPolicy: 'No-Referrer' }); });
  req('from request keeps referrer', function () { return new Request(new Request(base, { referrer: '/r', referrerPolicy: 'origin' })); });
  req('from request with init', function () { return new Request(new Request(base, { referrer: '/r', referrerPolicy: 'origin' }), { cache: 'no-store' }); });
  req('url creds', function () { return new Request('http://u:p@127.0.0.1/'); });
  req('bad url', function () { return new Request('http://[x'); });
  req('forbidden header', function () { return new Request(base, { headers: { Cookie: 'c', 'X-A': '1', Host: 'h', 'Sec-X': 's' } }); });
  req('no-cors header', function () { return new Request(base, { mode: 'no-cors', headers: { 'X-A': '1', Accept: 'a' } }); });
  req('body types', function () { return new Request(base, { method: 'POST', body: new URLSearchParams('a=1') }); });
  req('blob body', function () { return new Request(base, { method: 'POST', body: new Blob(['x'], { type: 'Text/X' }) }); });
  req('from request', function () { return new Request(new Request(base, { method: 'POST', body: 'x', headers: { 'X-A': '1' }, mode: 'same-origin' })); });
  req('from request override', function () { return new Request(new Request(base, { method: 'POST', body: 'x' }), { method: 'PUT' }); });
  req('from used request', function () { var r = new Request(base, { method: 'POST', body: 'x' }); r.text(); return new Request(r); });
  req('clone', function () { return new Request(base, { method: 'POST', body: 'x' }).clone(); });
  function resp(label, f) {
    out('response ' + label + ' => ' + ex(function () {
      var r = f();
      return [r.status, JSON.stringify(r.statusText), r.ok, r.type, JSON.stringify(r.url), r.redirected, dump(r.headers), r.body === null].join(' ');
    }));
  }
  resp('plain', function () { return new Response(); });
  resp('text', function () { return new Response('x'); });
  resp('status 0', function () { return new Response(null, { status: 0 }); });
  resp('status 199', function () { return new Response(null, { status: 199 }); });
  resp('status 600', function () { return new Response(null, { status: 600 }); });
  resp('status 204 body', function () { return new Response('x', { status: 204 }); });
  resp('status 304 null', function () { return new Response(null, { status: 304 }); });
  resp('status text bad', function () { return new Response(null, { statusText: 'a\nb' }); });
  resp('status text ok', function () { return new Response(null, { status: 201, statusText: 'Made It' }); });
  resp('status string', function () { return new Response(null, { status: '202' }); });
  resp('status 1.5', function () { return new Response(null, { status: 200.5 }); });
  resp('searchparams', function () { return new Response(new URLSearchParams('a=1')); });
  resp('blob', function () { return new Response(new Blob(['x'], { type: 'a/B' })); });
  resp('buffer', function () { return new Response(new Uint8Array([1])); });
  resp('error', function () { return Response.error(); });
  resp('redirect', function () { return Response.redirect('/r'); });
  resp('redirect 301', function () { return Response.redirect(base, 301); });
  resp('redirect 200', function () { return Response.redirect(base, 200); });
  resp('redirect bad url', function () { return Response.redirect('http://[x'); });
  resp('json', function () { return Response.json({ a: 1 }); });
  resp('json init', function () { return Response.json([1], { status: 201, headers: { 'Content-Type': 'x/y' } }); });
  resp('json bad', function () { return Response.json(undefined); });
  resp('json cycle', function () { var o = {}; o.o = o; return Response.json(o); });
  resp('json 204', function () { return Response.json(1, { status: 204 }); });
  resp('error headers set', function () { var r = Response.error(); r.headers.set('a', 'b'); return r; });
  resp('redirect headers set', function () { var r = Response.redirect(base); r.headers.set('a', 'b'); return r; });
}
