// async
// served
// compare: by key
// What crosses between origins: the Referer and Origin of requests made by
// opaque-origin frames and forms, Cross-Origin-Resource-Policy,
// document.domain, another origin's location, Referrer-Policy on redirects,
// cookie name prefixes and cookies set by another site's answers.
// include: lib/net.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  var GIF = 'ct=image/gif&bx=47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b';
  var serial = 0;
  function tag(name) { return name + '_' + (++serial); }
  // A frame of SRC (with ATTRS) whose page requests the tagged URL; the record's fields NAMES.
  function framedRequest(label, src, attrs, names) {
    step(label, function () {
      var t = tag('f');
      var s = typeof src === 'function' ? src(t) : src;
      return frame(s, attrs).then(function (f) {
        return waitLog(t, names).then(function (r) { f.remove(); return r; });
      });
    });
  }
  var REF = ['referer'];
  var ORIGIN = ['origin', 'referer', 'sec-fetch-site'];
  function imgTo(o) { return function (t) { return '<img src="' + X(o, 'tag=' + t + '&' + GIF) + '">'; }; }
  function fromPage(o, body) { return function (t) { return X(o, page(body(t))); }; }
  function fromData(body) { return function (t) { return 'data:text/html,' + enc(body(t)); }; }
  function fromSrcdoc(body) { return function (t) { return { srcdoc: body(t) }; }; }

  // Referer of what opaque-origin frames ask for.
  framedRequest('referer img, plain frame', fromPage(0, imgTo(0)), {}, REF);
  framedRequest('referer img, sandboxed', fromPage(0, imgTo(0)), { sandbox: '' }, REF);
  framedRequest('referer img, sandboxed, other site', fromPage(0, imgTo(2)), { sandbox: '' }, REF);
  framedRequest('referer img, allow-scripts', fromPage(0, imgTo(0)), { sandbox: 'allow-scripts' }, REF);
  framedRequest('referer img, allow-same-origin', fromPage(0, imgTo(0)), { sandbox: 'allow-same-origin' }, REF);
  framedRequest('referer img, data frame', fromData(imgTo(0)), {}, REF);
  framedRequest('referer img, sandboxed srcdoc', fromSrcdoc(imgTo(0)), { sandbox: '' }, REF);
  framedRequest('referer sheet, sandboxed', fromPage(0, function (t) {
    return '<link rel=stylesheet href="' + X(0, 'tag=' + t + '&ct=text/css') + '">';
  }), { sandbox: '' }, REF);
  framedRequest('referer fetch, sandboxed', fromPage(0, function (t) {
    return '<script>fetch("' + X(0, 'tag=' + t + '&h=' + enc('Access-Control-Allow-Origin:*')) + '")</' + 'script>';
  }), { sandbox: 'allow-scripts' }, ['referer', 'origin']);
  framedRequest('referer navigation, sandboxed', fromPage(0, function (t) {
    return '<script>location.href = "' + X(0, 'tag=' + t + '&' + page('x')) + '"</' + 'script>';
  }), { sandbox: 'allow-scripts' }, ['referer', 'sec-fetch-site']);
  framedRequest('referer nested frame, sandboxed', fromPage(0, function (t) {
    return '<iframe src="' + X(0, 'tag=' + t + '&' + page('x')) + '"></iframe>';
  }), { sandbox: '' }, REF);

  // Origin of form submissions.
  function form(method, o, extra) {
    return function (t) {
      return '<form method=' + method + ' action="' + X(o, 'tag=' + t + '&' + page('sent')) + '"' + (extra || '') +
        '><input name=a value=1></form><script>document.forms[0].submit()</' + 'script>';
    };
  }
  framedRequest('form post, same origin', fromPage(0, form('post', 0)), {}, ORIGIN);
  framedRequest('form post, other port', fromPage(0, form('post', 1)), {}, ORIGIN);
  framedRequest('form post, other site', fromPage(0, form('post', 2)), {}, ORIGIN);
  framedRequest('form post, multipart', fromPage(0, form('post', 2, ' enctype=multipart/form-data')), {}, ORIGIN);
  framedRequest('form get, other site', fromPage(0, form('get', 2)), {}, ORIGIN);
  framedRequest('form post, sandboxed', fromPage(0, form('post', 0)), { sandbox: 'allow-forms allow-scripts' }, ORIGIN);
  framedRequest('form post, data frame', fromData(form('post', 0)), {}, ORIGIN);
  framedRequest('form post, srcdoc', fromSrcdoc(form('post', 2)), {}, ORIGIN);
  framedRequest('form post, other site frame', fromPage(2, form('post', 0)), {}, ORIGIN);

  // Cross-Origin-Resource-Policy on no-cors loads.
  function corp(label, o, value, kind) {
    step(label, function () {
      var u = X(o, hdr('Cross-Origin-Resource-Policy', value) + '&' + GIF);
      if (kind === 'fetch') {
        return fetch(u, { mode: 'no-cors' }).then(function (r) { return r.type; }, fail);
      }
      return new Promise(function (res) {
        var i = new Image();
        i.onload = function () { res('load'); };
        i.onerror = function () { res('error'); };
        i.src = u;
      });
    });
  }
  corp('corp same-origin, same origin', 0, 'same-origin');
  corp('corp same-origin, other port', 1, 'same-origin');
  corp('corp same-site, other port', 1, 'same-site');
  corp('corp same-site, other site', 2, 'same-site');
  corp('corp cross-origin, other site', 2, 'cross-origin');
  corp('corp bogus, other site', 2, 'bogus');
  corp('corp same-origin, fetch no-cors', 2, 'same-origin', 'fetch');
  corp('corp cross-origin, fetch no-cors', 2, 'cross-origin', 'fetch');

  // document.domain.
  step('document.domain get', function () { return document.domain; });
  ['127.0.0.1', 'localhost', '0.0.1', '1', ''].forEach(function (v) {
    step('document.domain set ' + JSON.stringify(v), function () {
      return ex(function () { document.domain = v; return document.domain; });
    });
  });
  function domainIn(label, src, attrs) {
    step(label, function () {
      return new Promise(function (res) {
        var f;
        function got(e) {
          if (!f || e.source !== f.contentWindow) return;
          removeEventListener('message', got);
          f.remove();
          res(String(e.data));
        }
        addEventListener('message', got);
        frame(src, attrs).then(function (x) { f = x; });
        f = document.body.lastElementChild;
      });
    });
  }
  var DOMAIN = '<script>var r = [JSON.stringify(document.domain)];' +
    'try { document.domain = document.domain; r.push("set"); } catch (e) { r.push(e.name); }' +
    'parent.postMessage(r.join(" "), "*")</' + 'script>';
  domainIn('document.domain, sandboxed frame', X(0, page(DOMAIN)), { sandbox: 'allow-scripts' });
  domainIn('document.domain, data frame', 'data:text/html,' + enc(DOMAIN));

  // Another origin's location: only href and replace.
  function otherLocation(label, f2) {
    step(label, function () {
      return frame(X(2, page('<p>c'))).then(function (f) {
        var r = ex(function () { return f2(f.contentWindow); });
        f.remove();
        return r;
      });
    });
  }
  otherLocation('other location set hash', function (w) { w.location.hash = 'x'; return 'set'; });
  otherLocation('other location assign', function (w) { w.location.assign(X(0, page('a'))); return 'called'; });
  otherLocation('other location reload', function (w) { w.location.reload(); return 'called'; });
  otherLocation('other location host', function (w) { return w.location.host; });
  otherLocation('other location toString', function (w) { return w.location.toString(); });
  otherLocation('other location keys', function (w) { return Object.getOwnPropertyNames(w.location).sort().join(); });
  otherLocation('other location replace', function (w) { w.location.replace(X(0, page('a'))); return 'called'; });
  otherLocation('other location set', function (w) { w.location = X(0, page('a')); return 'set'; });
  otherLocation('other window keys', function (w) { return Object.getOwnPropertyNames(w).length > 10; });

  // Referrer-Policy of a redirect for the hops after it.
  function redirected(label, first, policy, last) {
    step(label, function () {
      var t = tag('r');
      var u = X(first, (policy ? hdr('Referrer-Policy', policy) + '&' : '') + 'to=' + enc(X(last, 'tag=' + t + '&' + GIF)));
      var i = new Image();
      i.src = u;
      return waitLog(t, ['referer', 'sec-fetch-site']);
    });
  }
  redirected('redirect, no policy, to other site', 0, '', 2);
  redirected('redirect, no policy, other site back', 2, '', 0);
  redirected('redirect, no-referrer', 0, 'no-referrer', 0);
  redirected('redirect, unsafe-url, to other site', 0, 'unsafe-url', 2);
  redirected('redirect, origin, same origin', 0, 'origin', 0);
  redirected('redirect, same-origin, to other site', 0, 'same-origin', 2);
  framedRequest('redirect, frame navigation, no-referrer', function (t) {
    return X(2, hdr('Referrer-Policy', 'no-referrer') + '&to=' + enc(X(0, 'tag=' + t + '&' + page('x'))));
  }, {}, REF);

  // Cookie name prefixes, set by an answer.
  function setByAnswer(label, value) {
    step(label, function () {
      return fetch(X(0, hdr('Set-Cookie', value))).then(function () {
        var c = document.cookie;
        document.cookie.split('; ').forEach(function (p) {
          var n = p.split('=')[0];
          if (n) document.cookie = n + '=; Max-Age=0; Path=/';
          if (n) document.cookie = n + '=; Max-Age=0; Path=/; Secure';
        });
        return JSON.stringify(c);
      });
    });
  }
  setByAnswer('prefix answer __Secure- without Secure', '__Secure-a=1');
  setByAnswer('prefix answer __Secure- Secure', '__Secure-a=1; Secure');
  setByAnswer('prefix answer __Host- ok', '__Host-a=1; Secure; Path=/');
  setByAnswer('prefix answer __Host- no path', '__Host-a=1; Secure');
  setByAnswer('prefix answer __Host- domain', '__Host-a=1; Secure; Path=/; Domain=127.0.0.1');
  setByAnswer('prefix answer __Host- other path', '__Host-a=1; Secure; Path=/x');
  setByAnswer('prefix answer __host- lower case', '__host-a=1; Path=/');
  setByAnswer('prefix answer __SECURE- upper case', '__SECURE-a=1');

  // Cookies an answer to another site's subresource request sets.
  function crossSet(label, o, value) {
    step(label, function () {
      var name = 'k' + (++serial);
      var t = tag('c');
      return new Promise(function (res) {
        var i = new Image();
        i.onload = i.onerror = function () { res(); };
        i.src = X(o, hdr('Set-Cookie', name + '=1; ' + value) + '&' + GIF);
      }).then(function () {
        return new Promise(function (res) {
          var i = new Image();
          i.onload = i.onerror = function () { res(); };
          i.src = X(o, 'tag=' + t + '&' + GIF);
        });
      }).then(function () {
        return waitLog(t, ['cookie']).then(function (r) { return r.replace(name, 'K'); });
      });
    });
  }
  crossSet('set-cookie other port, Strict', 1, 'SameSite=Strict; Path=/');
  crossSet('set-cookie other port, Lax', 1, 'SameSite=Lax; Path=/');
  crossSet('set-cookie other site, Strict', 2, 'SameSite=Strict; Path=/');
  crossSet('set-cookie other site, Lax', 2, 'SameSite=Lax; Path=/');
  crossSet('set-cookie other site, unmarked', 2, 'Path=/');
  crossSet('set-cookie other site, None', 2, 'SameSite=None; Secure; Path=/');

  // Messages to a sandboxed frame reach it only under "*".
  step('postMessage to opaque frame', function () {
    var ECHO = '<script>addEventListener("message", function (e) {' +
      'parent.postMessage("got " + e.data + " from " + e.origin.replace(/:\\d+/, ":P"), "*"); });</' + 'script>';
    return frame(X(0, page(ECHO)), { sandbox: 'allow-scripts' }).then(function (f) {
      return new Promise(function (res) {
        var heard = [];
        function got(e) { if (e.source === f.contentWindow) heard.push(e.data); }
        addEventListener('message', got);
        var w = f.contentWindow;
        w.postMessage('own', __O[0]);
        w.postMessage('star', '*');
        setTimeout(function () {
          removeEventListener('message', got);
          f.remove();
          res(heard.sort().join(','));
        }, 400);
      });
    });
  });
  runSteps(steps, done);
}
