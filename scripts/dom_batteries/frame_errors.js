// async
// served
// compare: by key
// wait: 60
// What a page reads of frames that failed to load (refused by their
// embedding policy, too many redirects, undecodable, refused connections):
// their documents and windows are another origin's. Then the load and
// error events of style sheets asked for with and without crossorigin from
// this and another origin, and what scripts do with file inputs: they may
// hand an input files they made, never name files of the disk.
// include: lib/net.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  function reach(f) {
    var doc = ex(function () { return f.contentDocument ? 'document ' + rel(f.contentDocument.URL) : 'null'; });
    var href = ex(function () { return rel(f.contentWindow.location.href); });
    var body = ex(function () { return f.contentWindow.document.body.textContent.length > 0 ? 'text' : 'empty'; });
    var origin = ex(function () { return rel(f.contentWindow.origin); });
    return [doc, href, body, origin].join(' | ');
  }
  var FAILING = [
    ['deny', X(0, page('p') + '&' + hdr('X-Frame-Options', 'DENY'))],
    ['frame-ancestors none', X(0, page('p') + '&' + hdr('Content-Security-Policy', "frame-ancestors 'none'"))],
    ['redirect loop', X(0, 'loop=25')],
    ['bad gzip', X(0, page('p') + '&' + hdr('Content-Encoding', 'gzip'))],
    ['closed port', 'http://127.0.0.1:9/'],
    ['bad host', 'http://bad\u00a0host.invalid/'],
    ['ok', X(0, page('p'))],
    ['other origin ok', X(2, page('p'))]];
  FAILING.forEach(function (c) {
    step('frame ' + c[0], function () {
      return new Promise(function (res) {
        var f = document.createElement('iframe');
        var timer = setTimeout(function () { res('no load ' + reach(f)); }, 3000);
        f.onload = function () { clearTimeout(timer); res('load ' + reach(f)); };
        f.onerror = function () { res('error'); };
        f.src = c[1];
        document.body.appendChild(f);
      });
    });
  });

  var CSS = 'ct=text%2Fcss&b=' + enc('p{color:red}');
  var ACAO = hdr('Access-Control-Allow-Origin', '*');
  var SHEETS = [['same', 0, CSS, null], ['same crossorigin', 0, CSS, 'anonymous'],
    ['other', 2, CSS, null], ['other crossorigin unshared', 2, CSS, 'anonymous'],
    ['other crossorigin shared', 2, CSS + '&' + ACAO, 'anonymous'],
    ['other credentials shared by star', 2, CSS + '&' + ACAO, 'use-credentials'],
    ['other 404', 2, CSS + '&s=404', null], ['other crossorigin 404 shared', 2, CSS + '&s=404&' + ACAO, 'anonymous'],
    ['other wrong type', 2, 'ct=text%2Fplain&b=p{}', null], ['same wrong type', 0, 'ct=text%2Fplain&b=p{}', null],
    ['other crossorigin wrong type shared', 2, 'ct=text%2Fplain&b=p{}&' + ACAO, 'anonymous'],
    ['other redirect to unshared', 2, 'to=' + enc(X(3, CSS)) + '&' + ACAO, 'anonymous']];
  SHEETS.forEach(function (c) {
    step('sheet ' + c[0], function () {
      return new Promise(function (res) {
        var l = document.createElement('link');
        l.rel = 'stylesheet';
        if (c[3]) l.crossOrigin = c[3];
        var timer = setTimeout(function () { res('none'); }, 3000);
        function end(kind) {
          clearTimeout(timer);
          var rules = ex(function () { return l.sheet ? l.sheet.cssRules.length : 'no sheet'; });
          res(kind + ' rules=' + rules);
          l.remove();
        }
        l.onload = function () { end('load'); };
        l.onerror = function () { end('error'); };
        l.href = X(c[1], c[2]);
        document.head.appendChild(l);
      });
    });
  });

  step('input files from a DataTransfer', function () {
    var input = document.createElement('input');
    input.type = 'file';
    var changes = 0;
    input.onchange = function () { changes++; };
    var dt = new DataTransfer();
    dt.items.add(new File(['made here'], 'made.txt', { type: 'text/plain' }));
    dt.items.add(new File(['x'], '../../etc/passwd'));
    input.files = dt.files;
    var names = Array.prototype.map.call(input.files, function (f) { return f.name; }).join(',');
    return input.files.length + ' ' + names + ' value=' + input.value + ' changes=' + changes;
  });
  step('input files read back', function () {
    var input = document.createElement('input');
    input.type = 'file';
    var dt = new DataTransfer();
    dt.items.add(new File(['made here'], 'made.txt'));
    input.files = dt.files;
    return input.files[0].text();
  });
  step('input value set by script', function () {
    var input = document.createElement('input');
    input.type = 'file';
    return [ex(function () { input.value = '/etc/passwd'; return input.value + ' ' + input.files.length; }),
      ex(function () { input.value = ''; return input.value + ' ' + input.files.length; }),
      ex(function () { input.setAttribute('value', '/etc/passwd'); return input.value + ' ' + input.files.length; }),
      ex(function () { input.defaultValue = '/etc/passwd'; return input.value; })].join(' | ');
  });
  step('input files set to other things', function () {
    var input = document.createElement('input');
    input.type = 'file';
    return [ex(function () { input.files = null; return input.files.length; }),
      ex(function () { input.files = [new File(['x'], 'x')]; return input.files.length; }),
      ex(function () { input.files = { length: 1, 0: new File(['x'], 'x') }; return input.files.length; })].join(' | ');
  });
  step('data transfer items', function () {
    var dt = new DataTransfer();
    dt.setData('text/plain', 'hello');
    dt.items.add('x', 'text/uri-list');
    var kinds = Array.prototype.map.call(dt.items, function (i) { return i.kind + ':' + i.type; }).join(',');
    return [kinds, dt.types.join(','), dt.getData('text'), dt.files.length,
      ex(function () { dt.items.add('y', 'text/plain'); return 'added'; }), dt.dropEffect, dt.effectAllowed].join(' ');
  });
  step('file input submits the files it holds', function () {
    var form = document.createElement('form');
    var input = document.createElement('input');
    input.type = 'file';
    input.name = 'f';
    form.appendChild(input);
    var dt = new DataTransfer();
    dt.items.add(new File(['abc'], 'made.txt', { type: 'text/plain' }));
    input.files = dt.files;
    var fd = new FormData(form);
    var f = fd.get('f');
    return f.name + ' ' + f.size + ' ' + f.type;
  });
  // A request always open keeps the headless run from counting the page
  // settled while it waits on frames and messages alone.
  var finished = false;
  (function keep() { if (!finished) fetch(X(0, 'wait=250')).then(keep, keep); })();
  runSteps(steps, function () { finished = true; done(); });
}
