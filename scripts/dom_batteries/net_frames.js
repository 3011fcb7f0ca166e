// async
// served
// compare: by key
// Frames of other origins: what a page may read and call of a frame's
// window, document and location (same origin, same site on another port,
// another site, sandboxed, srcdoc, data: and about:blank frames), what the
// frame may reach of its parent, and the origin and source of messages.
// include: lib/net.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  // Each access of a frame's window, as its value's kind or the exception.
  var PROBES = {
    doc: function (f) { return f.contentDocument === null ? 'null' : typeof f.contentDocument; },
    wdoc: function (f) { return typeof f.contentWindow.document; },
    title: function (f) { return f.contentWindow.document.title; },
    href: function (f) { return rel(f.contentWindow.location.href); },
    hash: function (f) { return f.contentWindow.location.hash; },
    name: function (f) { return f.contentWindow.name; },
    length: function (f) { return f.contentWindow.length; },
    closed: function (f) { return f.contentWindow.closed; },
    top: function (f) { return f.contentWindow.top === window; },
    parent: function (f) { return f.contentWindow.parent === window; },
    self: function (f) { return f.contentWindow.self === f.contentWindow; },
    expando: function (f) { return typeof f.contentWindow.someName; },
    setExpando: function (f) { f.contentWindow.someName = 1; return 'set'; },
    postMessage: function (f) { return typeof f.contentWindow.postMessage; },
    locReplace: function (f) { return typeof f.contentWindow.location.replace; },
    locToString: function (f) { return String(f.contentWindow.location); },
    getProto: function (f) { return Object.getPrototypeOf(f.contentWindow) === null; },
    keys: function (f) { return Object.keys(f.contentWindow).length > 0; },
    frameElement: function (f) { return f.contentWindow.frameElement === f; },
    localStorage: function (f) { return typeof f.contentWindow.localStorage; },
    evalIn: function (f) { return typeof f.contentWindow.eval; },
  };
  function probeAll(label, src, attrs) {
    step(label, function () {
      return frame(src, attrs).then(function (f) {
        var r = Object.keys(PROBES).map(function (k) { return k + '=' + ex(function () { return PROBES[k](f); }); });
        f.remove();
        return r.join(' ');
      });
    });
  }
  probeAll('same origin', X(0, page('<p>a')));
  probeAll('same site, other port', X(1, page('<p>b')));
  probeAll('other site', X(2, page('<p>c')));
  probeAll('sandboxed same origin', X(0, page('<p>s')), { sandbox: '' });
  probeAll('sandboxed, allow-same-origin', X(0, page('<p>s')), { sandbox: 'allow-same-origin' });
  probeAll('srcdoc', { srcdoc: '<p>d' });
  probeAll('srcdoc sandboxed', { srcdoc: '<p>d' }, { sandbox: 'allow-scripts' });
  probeAll('data URL', 'data:text/html,<p>e');
  probeAll('about:blank', 'about:blank');
  // Frames refused by their answer's embedding policy show no document of
  // theirs, whatever the page's origin.
  [['xfo deny', 0, 'X-Frame-Options', 'DENY'], ['xfo sameorigin', 0, 'X-Frame-Options', 'sameorigin'],
   ['xfo sameorigin other port', 1, 'X-Frame-Options', 'SAMEORIGIN'],
   ['fa none', 0, 'Content-Security-Policy', "frame-ancestors 'none'"],
   ['fa self', 0, 'Content-Security-Policy', "frame-ancestors 'self'"],
   ['fa self other site', 2, 'Content-Security-Policy', "frame-ancestors 'self'"]].forEach(function (c) {
    step('policy ' + c[0], function () {
      return frame(X(c[1], hdr(c[2], c[3]) + '&' + page('<p>framed'))).then(function (f) {
        var r = ['doc', 'title'].map(function (k) { return k + '=' + ex(function () { return PROBES[k](f); }); });
        f.remove();
        return r.join(' ');
      });
    });
  });
  // What a frame's script may reach of its parent, posted back to it.
  var REACH = '<script>var r = [];' +
    'function t(n, f) { try { r.push(n + "=" + f()); } catch (e) { r.push(n + "=EXC:" + e.name); } }' +
    't("pdoc", function () { return typeof parent.document; });' +
    't("phref", function () { return parent.location.href.replace(/:\\d+/, ":P"); });' +
    't("ptitle", function () { return parent.document.title; });' +
    't("topSame", function () { return top === parent; });' +
    't("cookieType", function () { return typeof document.cookie; });' +
    't("origin", function () { return origin.replace(/:\\d+/, ":P"); });' +
    'parent.postMessage(r.join(" "), "*");</' + 'script>';
  function reach(label, src, attrs) {
    step(label, function () {
      return new Promise(function (res) {
        var f;
        function got(e) {
          if (!f || e.source !== f.contentWindow) return;
          removeEventListener('message', got);
          var text = e.data + ' | from=' + rel(e.origin) + ' source=' + (e.source === f.contentWindow);
          f.remove();
          res(text);
        }
        addEventListener('message', got);
        frame(src, attrs).then(function (x) { f = x; });
        f = document.body.lastElementChild;
      });
    });
  }
  reach('reach from same origin', X(0, page(REACH)));
  reach('reach from other port', X(1, page(REACH)));
  reach('reach from other site', X(2, page(REACH)));
  reach('reach from sandboxed scripts', X(0, page(REACH)), { sandbox: 'allow-scripts' });
  reach('reach from srcdoc', { srcdoc: REACH });
  reach('reach from data URL', 'data:text/html,' + enc(REACH));
  // Sandboxed frames without allow-scripts run no script.
  step('sandbox blocks scripts', function () {
    return new Promise(function (res) {
      var heard = 'none';
      function got(e) { heard = String(e.data); }
      addEventListener('message', got);
      frame(X(0, page('<script>parent.postMessage("ran", "*")</' + 'script>')), { sandbox: 'allow-same-origin' })
        .then(function (f) {
          setTimeout(function () {
            removeEventListener('message', got);
            res(heard + ' ' + ex(function () { return f.contentDocument.title; }));
            f.remove();
          }, 300);
        });
    });
  });
  // postMessage with a target origin reaches only that origin.
  step('target origins', function () {
    var ECHO = '<script>addEventListener("message", function (e) {' +
      'e.source.postMessage("got " + e.data, e.origin); });</' + 'script>';
    return frame(X(1, page(ECHO))).then(function (f) {
      return new Promise(function (res) {
        var heard = [];
        function got(e) { if (e.source === f.contentWindow) heard.push(e.data); }
        addEventListener('message', got);
        var w = f.contentWindow;
        w.postMessage('wrong', __O[2]);
        w.postMessage('star', '*');
        w.postMessage('right', __O[1]);
        w.postMessage('self', '/');
        var bad = ex(function () { w.postMessage('x', 'not a url'); });
        setTimeout(function () {
          removeEventListener('message', got);
          f.remove();
          res(heard.sort().join(',') + ' bad=' + bad);
        }, 400);
      });
    });
  });
  // Navigating a frame of another origin through its location, which a
  // page may set though not read.
  step('navigate other origin', function () {
    return frame(X(1, page('<p>first'))).then(function (f) {
      return new Promise(function (res) {
        f.onload = function () {
          var t = ex(function () { return f.contentDocument && f.contentDocument.title; });
          f.remove();
          res('loaded ' + t);
        };
        var set = ex(function () { f.contentWindow.location.href = X(0, page('<p>back')); return 'ok'; });
        if (set !== 'ok') { f.remove(); res('set ' + set); }
      });
    });
  });
  runSteps(steps, done);
}
