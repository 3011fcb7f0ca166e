// async
// served
// compare: by key
// page header: Content-Security-Policy: sandbox allow-scripts
// A top-level page its Content-Security-Policy sandboxes (scripts allowed,
// nothing else): its origin, storage, popups, forms, the Origin and
// Referer of its requests, and the frames inside it.
// include: lib/net.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  var serial = 0;
  function tag() { return 't' + (++serial); }
  function waitLog(t, names) {
    var until = Date.now() + 1200;
    function poll() {
      return log(t, names).then(function (r) {
        if (r !== 'none' || Date.now() >= until) return r.replace(/\?[^ ,]*/g, '?Q');
        return new Promise(function (res) { setTimeout(res, 100); }).then(poll);
      });
    }
    return poll();
  }
  step('origin', function () { return origin; });
  step('document.cookie', function () { return ex(function () { return document.cookie; }); });
  step('localStorage', function () { return ex(function () { return localStorage.length; }); });
  step('document.domain', function () { return ex(function () { return document.domain; }); });
  step('window.open', function () { return ex(function () { return window.open('about:blank'); }); });
  step('isSecureContext', function () { return isSecureContext; });
  step('fetch post', function () {
    var t = tag();
    return fetch(X(0, 'tag=' + t + '&' + hdr('Access-Control-Allow-Origin', '*')), { method: 'POST', body: 'x' })
      .then(function (r) { return r.status + ' ' + r.type; }, fail)
      .then(function (r) { return waitLog(t, ['origin', 'referer', 'sec-fetch-site']).then(function (l) { return r + ' ' + l; }); });
  });
  step('fetch own origin', function () {
    return fetch(X(0, 'b=own')).then(function (r) { return r.type; }, fail);
  });
  step('image referer', function () {
    var t = tag();
    new Image().src = X(0, 'tag=' + t);
    return waitLog(t, ['referer', 'sec-fetch-site']);
  });
  step('form into a frame', function () {
    var t = tag();
    var f = document.createElement('iframe');
    f.name = 'into';
    document.body.appendChild(f);
    var form = document.createElement('form');
    form.method = 'post';
    form.target = 'into';
    form.action = X(0, 'tag=' + t + '&' + page('sent'));
    document.body.appendChild(form);
    form.submit();
    return waitLog(t, ['origin']).then(function (r) { f.remove(); form.remove(); return r; });
  });
  step('srcdoc frame origin', function () {
    return new Promise(function (res) {
      function got(e) { removeEventListener('message', got); res(String(e.data)); }
      addEventListener('message', got);
      frame({ srcdoc: '<script>parent.postMessage(origin + " " + (function () { try { return typeof document.cookie; }' +
        ' catch (e) { return e.name; } })(), "*")</' + 'script>' });
    });
  });
  step('srcdoc frame scripts', function () {
    var t = tag();
    return frame({ srcdoc: '<script>new Image().src = "' + X(0, 'tag=' + t) + '"</' + 'script>' }, {}).then(function () {
      return waitLog(t, []);
    });
  });
  step('frame referer', function () {
    var t = tag();
    return frame(X(0, 'tag=' + t + '&' + page('x'))).then(function () { return waitLog(t, ['referer']); });
  });
  runSteps(steps, done);
}
