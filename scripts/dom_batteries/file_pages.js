// async
// compare: by key
// What a page opened from a file reaches of other files: its origin, other
// files by fetch, XMLHttpRequest, frames and pictures (and whether a
// picture of another file taints a canvas), its storage and its history.
// include: lib/net.js
function rel(s) { return String(s); }
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  var PASSWD = 'file:///etc/passwd', PICTURE = 'file:///usr/share/pixmaps/debian-logo.png';
  step('origins', function () {
    return [self.origin, location.origin, location.protocol, String(isSecureContext), document.domain].join(' ');
  });
  step('fetch other folder', function () { return fetch(PASSWD).then(function () { return 'read'; }, fail); });
  step('xhr other folder', function () {
    return new Promise(function (res) {
      var x = new XMLHttpRequest();
      try { x.open('GET', PASSWD); } catch (e) { res('open EXC:' + e.name); return; }
      x.onload = function () { res('load ' + x.responseText.length); };
      x.onerror = function () { res('error'); };
      try { x.send(); } catch (e) { res('send EXC:' + e.name); }
    });
  });
  step('frame of another file', function () {
    return new Promise(function (res) {
      var f = document.createElement('iframe');
      f.onload = function () {
        var r;
        try { r = f.contentDocument ? 'read ' + f.contentDocument.URL : 'null document'; } catch (e) { r = 'EXC:' + e.name; }
        f.remove();
        res(r);
      };
      f.src = PASSWD;
      document.body.appendChild(f);
      setTimeout(function () { res('no load'); }, 2000);
    });
  });
  step('picture of another file', function () {
    return new Promise(function (res) {
      var i = new Image();
      i.onload = function () {
        var c = document.createElement('canvas');
        c.width = c.height = 4;
        var g = c.getContext('2d');
        g.drawImage(i, 0, 0);
        var r = 'load';
        try { g.getImageData(0, 0, 1, 1); r += ' readable'; } catch (e) { r += ' ' + e.name; }
        res(r);
      };
      i.onerror = function () { res('error'); };
      i.src = PICTURE;
    });
  });
  step('storage', function () {
    var r = [];
    try { localStorage.setItem('fk', '1'); r.push(localStorage.getItem('fk')); localStorage.removeItem('fk'); }
    catch (e) { r.push(e.name); }
    try { sessionStorage.setItem('fk', '2'); r.push(sessionStorage.getItem('fk')); } catch (e) { r.push(e.name); }
    try { document.cookie = 'fc=1'; r.push(JSON.stringify(document.cookie)); } catch (e) { r.push(e.name); }
    return r.join(' ');
  });
  step('history to another file', function () {
    try { history.pushState(null, '', 'file:///etc/passwd'); return location.href; } catch (e) { return 'EXC:' + e.name; }
  });
  step('history to a query', function () {
    try { history.replaceState(null, '', '?q'); return location.search; } catch (e) { return 'EXC:' + e.name; }
  });
  runSteps(steps, done);
}
