// async
// served
// compare: by key
// What pages of opaque origins tell servers when they load fonts and CORS
// pictures, Cross-Origin-Resource-Policy on the hops of a redirect, the
// fields a page may not set on its own requests, what messages let
// another origin learn, and which frames a frame may navigate.
// include: lib/net.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  var GIF = 'ct=image/gif&bx=47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b';
  var ACAO = hdr('Access-Control-Allow-Origin', '*');
  var serial = 0;
  function tag(name) { return name + '_' + (++serial); }
  function framedRequest(label, src, attrs, names) {
    step(label, function () {
      var t = tag('f');
      return frame(src(t), attrs).then(function (f) {
        return waitLog(t, names).then(function (r) { f.remove(); return r; });
      });
    });
  }
  var ORIGIN = ['origin', 'referer', 'sec-fetch-mode'];
  function fontPage(o, extra) {
    return function (t) {
      return '<style>@font-face { font-family: f; src: url("' + X(o, 'tag=' + t + '&ct=font/woff2' + (extra || '')) +
        '"); } p { font-family: f; }</style><p>text';
    };
  }
  function corsImage(o, extra) {
    return function (t) { return '<img crossorigin src="' + X(o, 'tag=' + t + '&' + GIF + (extra || '')) + '">'; };
  }
  function fromPage(o, body) { return function (t) { return X(o, page(body(t))); }; }
  function fromData(body) { return function (t) { return 'data:text/html,' + enc(body(t)); }; }
  function fromSrcdoc(body) { return function (t) { return { srcdoc: body(t) }; }; }

  // Fonts and CORS pictures of opaque-origin pages ask as "null".
  framedRequest('font, plain frame', fromPage(0, fontPage(0)), {}, ORIGIN);
  framedRequest('font, plain frame, other site', fromPage(0, fontPage(2)), {}, ORIGIN);
  framedRequest('font, sandboxed frame', fromPage(0, fontPage(0)), { sandbox: '' }, ORIGIN);
  framedRequest('font, sandboxed frame, other site', fromPage(0, fontPage(2)), { sandbox: '' }, ORIGIN);
  framedRequest('font, data frame', fromData(fontPage(0)), {}, ORIGIN);
  framedRequest('font, sandboxed srcdoc', fromSrcdoc(fontPage(2)), { sandbox: '' }, ORIGIN);
  framedRequest('font, sandboxed, redirected', fromPage(0, function (t) {
    return '<style>@font-face { font-family: f; src: url("' + X(0, 'to=' + enc(X(2, 'tag=' + t + '&ct=font/woff2'))) +
      '"); } p { font-family: f; }</style><p>text';
  }), { sandbox: '' }, ORIGIN);
  framedRequest('cors img, sandboxed frame', fromPage(0, corsImage(0)), { sandbox: '' }, ORIGIN);
  framedRequest('cors img, sandboxed frame, other site', fromPage(0, corsImage(2)), { sandbox: '' }, ORIGIN);
  framedRequest('cors img, data frame', fromData(corsImage(0)), {}, ORIGIN);
  // Whether an opaque page's CORS picture of its URL's origin loads without
  // the server sharing it with "null".
  function loadsIn(label, o, extra) {
    step(label, function () {
      var body = '<script>var i = new Image(); i.crossOrigin = "anonymous";' +
        'i.onload = function () { parent.postMessage("load", "*"); };' +
        'i.onerror = function () { parent.postMessage("error", "*"); };' +
        'i.src = "' + X(o, GIF + (extra || '')) + '";</' + 'script>';
      return new Promise(function (res) {
        var f;
        function got(e) {
          if (!f || e.source !== f.contentWindow) return;
          removeEventListener('message', got);
          f.remove();
          res(String(e.data));
        }
        addEventListener('message', got);
        frame(X(0, page(body)), { sandbox: 'allow-scripts' }).then(function (x) { f = x; });
        f = document.body.lastElementChild;
      });
    });
  }
  loadsIn('cors img in sandboxed frame, own url origin, not shared', 0, '');
  loadsIn('cors img in sandboxed frame, own url origin, shared *', 0, '&' + ACAO);
  loadsIn('cors img in sandboxed frame, own url origin, shared to page url', 0,
    '&' + hdr('Access-Control-Allow-Origin', __O[0]));
  loadsIn('cors img in sandboxed frame, shared null', 2, '&' + hdr('Access-Control-Allow-Origin', 'null'));

  // Cross-Origin-Resource-Policy of the answers that redirect.
  function img(u) {
    return new Promise(function (res) {
      var i = new Image();
      i.onload = function () { res('load'); };
      i.onerror = function () { res('error'); };
      i.src = u;
    });
  }
  function corpHop(label, first, value, last) {
    step(label, function () {
      return img(X(first, hdr('Cross-Origin-Resource-Policy', value) + '&to=' + enc(X(last, GIF))));
    });
  }
  corpHop('corp same-origin on a redirect of another site, to home', 2, 'same-origin', 0);
  corpHop('corp same-origin on a redirect of another site, to itself', 2, 'same-origin', 2);
  corpHop('corp same-site on a redirect of another site', 2, 'same-site', 0);
  corpHop('corp cross-origin on a redirect of another site', 2, 'cross-origin', 0);
  corpHop('corp same-origin on a redirect of home', 0, 'same-origin', 2);
  step('corp same-origin on a redirect, fetch no-cors', function () {
    var u = X(2, hdr('Cross-Origin-Resource-Policy', 'same-origin') + '&to=' + enc(X(0, GIF)));
    return fetch(u, { mode: 'no-cors' }).then(function (r) { return r.type; }, fail);
  });
  step('corp same-origin on a redirect, fetch cors', function () {
    var u = X(2, ACAO + '&' + hdr('Cross-Origin-Resource-Policy', 'same-origin') + '&to=' + enc(X(0, GIF + '&' + ACAO)));
    return fetch(u).then(function (r) { return r.type; }, fail);
  });

  // Fields a page may not set on what it sends.
  step('forbidden fields sent by fetch', function () {
    var t = tag('h');
    return fetch(X(0, 'tag=' + t), { headers: { 'Cookie': 'forged=1', 'Referer': 'http://x.test/', 'X-A': '1',
      'Origin': 'http://x.test' } }).then(function () { return waitLog(t, ['cookie', 'referer', 'x-a', 'origin']); });
  });
  step('forbidden fields sent by xhr', function () {
    var t = tag('h');
    var x = new XMLHttpRequest();
    x.open('GET', X(0, 'tag=' + t), false);
    ['Cookie', 'Referer', 'X-A', 'Origin', 'Sec-Fetch-Site'].forEach(function (n) {
      try { x.setRequestHeader(n, 'forged'); } catch (e) { }
    });
    x.send();
    return waitLog(t, ['cookie', 'referer', 'x-a', 'origin', 'sec-fetch-site']);
  });

  // Messages: what reaches a frame of another origin and what it learns.
  var ECHO = '<script>addEventListener("message", function (e) {' +
    'parent.postMessage(["got", e.data, e.origin, e.source === parent].join(" "), "*"); });</' + 'script>';
  function posted(label, o, targets, host) {
    step(label, function () {
      var src = X(o, page(ECHO));
      if (host) src = src.replace('127.0.0.1', host);
      return frame(src).then(function (f) {
        return new Promise(function (res) {
          var heard = [];
          function lh(x) { return rel(x).replace(/localhost:\d+/g, 'L'); }
          function got(e) { if (e.source === f.contentWindow) heard.push(lh(e.data) + ' via ' + lh(e.origin)); }
          addEventListener('message', got);
          var w = f.contentWindow;
          var r = targets.map(function (t) { return ex(function () { w.postMessage(t, t); return 'sent'; }); });
          setTimeout(function () {
            removeEventListener('message', got);
            f.remove();
            res(r.join(',') + ' | ' + heard.sort().join(','));
          }, 500);
        });
      });
    });
  }
  posted('post to other site', 2, ['*', '/', __O[2], __O[0], __O[2] + '/some/path', 'http://127.0.0.2', 'bogus']);
  posted('post to other port', 1, ['*', __O[1], __O[0], __O[1].replace('http:', 'https:')]);
  posted('post to localhost', 0, ['*', __O[0], __O[0].replace('127.0.0.1', 'localhost')], 'localhost');

  // Frames navigating frames of other origins: a frame may navigate a
  // frame one of whose ancestors is of its origin, nothing else.
  function sibling(label, o, attrs, how) {
    step(label, function () {
      var t = tag('n');
      return frame(X(0, page('<p>sibling')), { name: 'sib' + serial }).then(function (sib) {
        var index = Array.prototype.indexOf.call(document.querySelectorAll('iframe'), sib);
        var to = X(0, 'tag=' + t + '&' + page('x'));
        var said = 'nothing';
        function got(e) { if (typeof e.data === 'string' && e.data.indexOf('nav ') === 0) said = e.data; }
        addEventListener('message', got);
        return frame(X(o, page(how(index, sib.name, to))), attrs).then(function (f) {
          return waitLog(t, [], false, 1000).then(function (r) {
            removeEventListener('message', got);
            f.remove();
            sib.remove();
            return r + ' ' + said;
          });
        });
      });
    });
  }
  function byLocation(index, name, to) {
    return '<script>var r = "set"; try { parent[' + index + '].location = "' + to + '"; } catch (e) { r = e.name; }' +
      'parent.postMessage("nav " + r, "*")</' + 'script>';
  }
  function byTarget(index, name, to) {
    return '<a id=a target="' + name + '" href="' + to + '">a</a><script>document.getElementById("a").click()</' +
      'script>';
  }
  function byOpenName(index, name, to) { return '<script>open("' + to + '", "' + name + '")</' + 'script>'; }
  sibling('other site frame navigates a sibling', 2, {}, byLocation);
  sibling('other site frame navigates a sibling by target', 2, {}, byTarget);
  sibling('other site frame navigates a sibling by open', 2, {}, byOpenName);
  sibling('other port frame navigates a sibling', 1, {}, byLocation);
  sibling('same origin frame navigates a sibling', 0, {}, byLocation);
  sibling('same origin frame navigates a sibling by target', 0, {}, byTarget);
  sibling('sandboxed frame navigates a sibling', 0, { sandbox: 'allow-scripts' }, byLocation);
  sibling('sandboxed frame navigates a sibling by target', 0, { sandbox: 'allow-scripts' }, byTarget);
  step('frame in another site frame navigates a frame of the top', function () {
    var t = tag('n');
    return frame(X(0, page('<p>sibling')), { name: 'sib' + serial }).then(function (sib) {
      var index = Array.prototype.indexOf.call(document.querySelectorAll('iframe'), sib);
      var inner = '<script>try { top[' + index + '].location = "' + X(0, 'tag=' + t + '&' + page('x')) +
        '"; } catch (e) {}</' + 'script>';
      return frame(X(2, page('<iframe src="' + X(0, page(inner)).replace(/&/g, '&amp;') + '"></iframe>'))).then(
        function (f) { return waitLog(t, [], false, 1200).then(function (r) { f.remove(); sib.remove(); return r; }); });
    });
  });

  // What a sandboxed frame shares with pages of its URL's origin.
  function boxedSays(label, script, attrs) {
    step(label, function () {
      return new Promise(function (res) {
        var f, heard = [];
        var ch = new BroadcastChannel('xo');
        ch.onmessage = function (e) { heard.push('channel ' + e.data); };
        function got(e) {
          if (!f || e.source !== f.contentWindow) return;
          removeEventListener('message', got);
          setTimeout(function () { ch.close(); f.remove(); res(String(e.data) + ' | ' + heard.join(',')); }, 300);
        }
        addEventListener('message', got);
        frame(X(0, page('<script>' + script + '</' + 'script>')), attrs).then(function (x) { f = x; });
        f = document.body.lastElementChild;
      });
    });
  }
  var SHARED = 'var r = [];' +
    'try { new BroadcastChannel("xo").postMessage("from frame"); r.push("posted"); } catch (e) { r.push(e.name); }' +
    'try { r.push(typeof indexedDB.open("x")); } catch (e) { r.push(e.name); }' +
    'try { r.push(JSON.stringify(document.cookie)); } catch (e) { r.push(e.name); }' +
    'try { r.push(sessionStorage.length); } catch (e) { r.push(e.name); }' +
    'setTimeout(function () { parent.postMessage(r.join(" "), "*"); }, 100);';
  boxedSays('sandboxed frame, storage and channels', SHARED, { sandbox: 'allow-scripts' });
  boxedSays('sandboxed same-origin frame, storage and channels', SHARED, { sandbox: 'allow-scripts allow-same-origin' });
  runSteps(steps, done);
}
