// async
// served
// compare: by key
// wait: 40
// Which window a page reaches when it opens, targets or downloads: links
// with a download attribute to its own origin, other origins, data: and
// blob: URLs; window.open and link targets naming frames it may or may not
// navigate; what each sandbox flag allows a frame (windows need a click,
// which neither browser has here: both refuse them); messages to and from
// sandboxed frames.
// include: lib/net.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  var serial = 0;
  function tag(name) { return name + '_' + (++serial); }
  function later(ms) { return new Promise(function (res) { setTimeout(res, ms); }); }
  // A page that reports EXPR (evaluated in it) to the log under tag T.
  function reporter(t, expr) {
    return '<script>var v; try { v = String(' + expr + '); } catch (e) { v = "EXC:" + e.name; }' +
      'new Image().src = "' + X(0, 'tag=' + t) + '&v=" + encodeURIComponent(v);</' + 'script>';
  }
  function reportPage(o, t, expr) { return X(o, page(reporter(t, expr))); }

  // ---- links with a download attribute, clicked by a script ----
  // The link sits in a frame of the page's origin; whether the frame
  // navigated shows whether the link was followed or downloaded.
  function downloadCase(label, href, extra) {
    step('download ' + label, function () {
      return frame(X(0, page('<p>first'))).then(function (f) {
        var loads = 0;
        f.onload = function () { loads++; };
        var d = f.contentDocument;
        var a = d.createElement('a');
        a.href = typeof href === 'function' ? href(f.contentWindow) : href;
        a.setAttribute('download', extra === undefined ? 'x.txt' : extra);
        d.body.appendChild(a);
        a.click();
        return later(700).then(function () {
          var r = loads ? 'navigated' : 'stayed';
          f.remove();
          return r;
        });
      });
    });
  }
  downloadCase('same origin', X(0, 'ct=text/plain&b=hi'));
  downloadCase('same origin, empty name', X(0, 'ct=text/plain&b=hi'), '');
  downloadCase('other port', X(1, page('<p>b')));
  downloadCase('other site', X(2, page('<p>c')));
  downloadCase('other site, attachment', X(2, hdr('Content-Disposition', 'attachment; filename=c.txt') + '&b=c'));
  downloadCase('data', 'data:text/plain,hello');
  downloadCase('blob', function (w) { return w.URL.createObjectURL(new w.Blob(['hi'])); });
  downloadCase('same origin redirect to other site', X(0, 's=302&to=' + enc(X(2, page('<p>r')))));

  // ---- window.open and link targets naming frames ----
  // The page holds frames named "own" (its origin), "xo" (another site),
  // and an other-site frame holding a frame "inner" of the page's origin.
  function named(label, run) {
    step(label, function () {
      var frames = [frame(X(0, page('<p>own')), { name: 'own' }), frame(X(2, page('<p>xo')), { name: 'xo' })];
      return Promise.all(frames).then(function (fs) {
        var loads = {};
        fs.forEach(function (f) { loads[f.name] = 0; f.onload = function () { loads[f.name]++; }; });
        return Promise.resolve(run(fs[0], fs[1])).then(function (r) {
          return later(600).then(function () {
            fs.forEach(function (f) { f.remove(); });
            return r + ' | own ' + loads.own + ' xo ' + loads.xo;
          });
        });
      });
    });
  }
  named('open names own frame', function (own) {
    var w = window.open(X(0, page('<p>2')), 'own');
    return 'same=' + (w === own.contentWindow);
  });
  named('open names other-site frame', function (own, xo) {
    var w = window.open(X(0, page('<p>2')), 'xo');
    return 'same=' + (w === xo.contentWindow);
  });
  named('link names own frame', function () {
    var a = document.createElement('a');
    a.href = X(0, page('<p>2'));
    a.target = 'own';
    document.body.appendChild(a);
    a.click();
    a.remove();
    return 'clicked';
  });
  // A frame of another site opens or targets its sibling "own", which it
  // may not navigate: a new window of that name opens instead.
  function fromOtherSite(label, code) {
    named(label, function () {
      var t = tag('sib');
      var body = '<script>var t = ' + JSON.stringify(reportPage(0, t, '"opened " + name')) + ';' + code +
        '</' + 'script>';
      return frame(X(2, page(body))).then(function (f) {
        return waitLog(t, [], true).then(function (r) { f.remove(); return r; });
      });
    });
  }
  fromOtherSite('other site opens sibling', 'var w = open(t, "own"); if (w) setTimeout(function () { w.close(); }, 300);');
  fromOtherSite('other site link to sibling',
    'var a = document.createElement("a"); a.href = t; a.target = "own"; document.body.appendChild(a); a.click();');

  // ---- sandbox flags ----
  // A sandboxed frame with FLAGS reports what EXPR gives in it (or the
  // exception's name); "none" when nothing came.
  var SCRIPTS = 'allow-scripts', KEPT = 'allow-scripts allow-same-origin';
  [['scripts, origin', SCRIPTS, 'origin'],
   ['same-origin, origin', KEPT, 'origin.replace(/:\\d+/, ":P")'],
   ['opaque localStorage', SCRIPTS, 'localStorage.length'],
   ['opaque sessionStorage', SCRIPTS, 'sessionStorage.length'],
   ['opaque indexedDB', SCRIPTS, 'typeof indexedDB.open("x")'],
   ['opaque cookie read', SCRIPTS, 'document.cookie'],
   ['opaque cookie write', SCRIPTS, '(document.cookie = "a=1")'],
   ['opaque domain read', SCRIPTS, 'document.domain'],
   ['opaque domain write', SCRIPTS, '(document.domain = "127.0.0.1")'],
   ['same-origin domain write', KEPT, '(document.domain = "127.0.0.1")'],
   ['same-origin localStorage', KEPT, 'typeof localStorage.length'],
   ['open without allow-popups', SCRIPTS, 'open("about:blank")'],
   ['confirm without allow-modals', SCRIPTS, 'confirm("x")'],
   ['alert without allow-modals', SCRIPTS, 'alert("x")'],
   ['prompt without allow-modals', SCRIPTS, 'prompt("x")'],
   ['print without allow-modals', SCRIPTS, 'print()']].forEach(function (c) {
    step('sandbox ' + c[0], function () {
      var t = tag('sb');
      var body = '<script>var r; try { r = String(' + c[2] + '); } catch (e) { r = "EXC:" + e.name; }' +
        'new Image().src = "' + X(0, 'tag=' + t) + '&v=" + encodeURIComponent(r);</' + 'script>';
      return frame(X(0, page(body)), { sandbox: c[1] }).then(function (f) {
        return waitLog(t, [], true).then(function (r) { f.remove(); return r; });
      });
    });
  });
  // Forms post only with allow-forms.
  function formCase(label, flags) {
    step('sandbox ' + label, function () {
      var t = tag('sf');
      var body = '<form method=post action="' + X(0, 'tag=' + t + '&' + page('sent')) + '"><input name=a value=1>' +
        '</form><script>document.forms[0].submit()</' + 'script>';
      return frame(X(0, page(body)), { sandbox: flags }).then(function (f) {
        return waitLog(t, []).then(function (r) { f.remove(); return r; });
      });
    });
  }
  formCase('form without allow-forms', 'allow-scripts');
  formCase('form with allow-forms', 'allow-scripts allow-forms');
  // ---- messages to and from sandboxed frames ----
  var ECHO = '<script>addEventListener("message", function (e) {' +
    'parent.postMessage("got " + e.data + " from " + e.origin.replace(/:\\d+/, ":P") + " " + (e.source === parent), "*");' +
    '}); parent.postMessage("ready", "*");</' + 'script>';
  function messageCase(label, flags, post) {
    step('message ' + label, function () {
      return new Promise(function (res) {
        var f = null, heard = [];
        function got(e) {
          if (!f || e.source !== f.contentWindow) return;
          if (e.data === 'ready') {
            heard.push('ready from ' + rel(e.origin));
            heard.push(ex(function () { post(f.contentWindow); }));
            setTimeout(function () {
              removeEventListener('message', got);
              f.remove();
              res(heard.join(', '));
            }, 400);
            return;
          }
          heard.push(e.data);
        }
        addEventListener('message', got);
        f = document.createElement('iframe');
        f.setAttribute('sandbox', flags);
        f.src = X(0, page(ECHO));
        document.body.appendChild(f);
      });
    });
  }
  messageCase('to opaque, own origin', 'allow-scripts', function (w) { w.postMessage('a', __O[0]); });
  messageCase('to opaque, star', 'allow-scripts', function (w) { w.postMessage('b', '*'); });
  messageCase('to opaque, slash', 'allow-scripts', function (w) { w.postMessage('c', '/'); });
  messageCase('to opaque, null', 'allow-scripts', function (w) { w.postMessage('d', 'null'); });
  messageCase('to same-origin sandbox, own origin', 'allow-scripts allow-same-origin',
    function (w) { w.postMessage('e', __O[0]); });
  // An opaque frame's own "/" target never matches its parent.
  step('message from opaque, slash and origin', function () {
    return new Promise(function (res) {
      var heard = [], f;
      function got(e) { if (f && e.source === f.contentWindow) heard.push(e.data + ' ' + e.origin); }
      addEventListener('message', got);
      frame(X(0, page('<script>parent.postMessage("slash", "/"); parent.postMessage("own", ' +
        JSON.stringify(__O[0]) + '); try { parent.postMessage("null", "null"); } catch (e) {' +
        'parent.postMessage("null threw " + e.name, "*"); }</' + 'script>')), { sandbox: 'allow-scripts' })
        .then(function (x) { f = x; });
      f = document.body.lastElementChild;
      setTimeout(function () {
        removeEventListener('message', got);
        f.remove();
        res(heard.map(rel).join(', ') || 'none');
      }, 800);
    });
  });
  runSteps(steps, done);
}
