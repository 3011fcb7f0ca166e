// async
// served
// compare: by key
// wait: 60
// What a page cannot smuggle or reach: CR, LF and NUL in request header
// names and values, URLs, cookies, WebSocket and EventSource addresses and
// multipart names; fields scripts may not set; file: URLs from a page of
// the web; the storage of data:, about:blank and srcdoc frames and who
// their messages say they come from; redirects to file:, data: and
// javascript: URLs; javascript: URLs aimed at frames of other origins;
// pushState to URLs of other origins; the rules of other origins' style
// sheets.
// include: lib/net.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  var GIF = 'ct=image/gif&bx=47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b';
  var ACAO = hdr('Access-Control-Allow-Origin', '*');
  var serial = 0;
  function tag(name) { return name + '_' + (++serial); }
  // A pause that keeps a request open: the headless run counts a page
  // waiting on timers alone as settled.
  function later(ms) { return fetch(X(0, 'wait=' + ms)); }
  function esc(s) { return JSON.stringify(s); }

  // ---- header names and values ----
  var VALUES = ['plain', 'a\r\nX-B: b', 'a\nb', 'a\rb', 'a\u0000b', ' padded\t', 'tail\r\n', '\u00e9', 'a\u0001b',
    'a\u007fb'];
  var NAMES = ['X-A', 'X-A\r\nX-B', 'X A', 'X-A:', 'X-A\u0000', '', '\u00e9', 'X-(A)'];
  step('headers object values', function () {
    return VALUES.map(function (v) {
      return ex(function () { return esc(new Headers([['X-A', v]]).get('X-A')); });
    }).join(',');
  });
  step('headers object names', function () {
    return NAMES.map(function (n) { return ex(function () { new Headers([[n, 'v']]); return 'ok'; }); }).join(',');
  });
  step('headers append and set', function () {
    var h = new Headers();
    return [ex(function () { h.append('X-A', 'a\nb'); }), ex(function () { h.set('X-A\n', 'b'); }),
      ex(function () { return h.has('X-A\n'); }), ex(function () { return h.get('X A'); }),
      ex(function () { h.delete('X\rA'); })].join(',');
  });
  VALUES.forEach(function (v, i) {
    step('fetch sends value ' + esc(v), function () {
      return fetch(X(0, 'echo=1'), { headers: { 'X-A': v } }).then(function (r) { return r.json(); })
        .then(function (j) { return esc(j.headers['x-a']) + ' b=' + esc(j.headers['x-b']); }, fail);
    });
  });
  step('xhr header values', function () {
    return VALUES.map(function (v) {
      var x = new XMLHttpRequest();
      x.open('GET', X(0, 'echo=1'));
      return ex(function () { x.setRequestHeader('X-A', v); return 'ok'; });
    }).join(',');
  });
  step('xhr header names', function () {
    return NAMES.map(function (n) {
      var x = new XMLHttpRequest();
      x.open('GET', X(0, 'echo=1'));
      return ex(function () { x.setRequestHeader(n, 'v'); return 'ok'; });
    }).join(',');
  });
  step('xhr sends trimmed value', function () {
    var x = new XMLHttpRequest();
    x.open('GET', X(0, 'echo=1'), false);
    x.setRequestHeader('X-A', ' v\t');
    x.send();
    return esc(JSON.parse(x.responseText).headers['x-a']);
  });
  var FORBIDDEN = ['Host', 'Connection', 'Content-Length', 'Transfer-Encoding', 'Keep-Alive', 'Upgrade', 'Via',
    'Date', 'Expect', 'Trailer', 'TE', 'DNT', 'Cookie2', 'Proxy-Authorization', 'Proxy-X', 'Sec-X', 'sEc-ch-ua',
    'Access-Control-Request-Method', 'Accept-Charset', 'Accept-Encoding', 'X-A'];
  step('forbidden names kept by requests', function () {
    var h = {};
    FORBIDDEN.forEach(function (n) { h[n] = '1'; });
    var r = new Request(X(0, ''), { headers: h });
    return FORBIDDEN.filter(function (n) { return r.headers.has(n); }).join(',') || 'none';
  });
  step('method override names', function () {
    return ['X-HTTP-Method', 'X-HTTP-Method-Override', 'X-Method-Override'].map(function (n) {
      return ['GET', 'CONNECT', 'trace, get', 'TRACK'].map(function (m) {
        var h = {}; h[n] = m;
        return new Request(X(0, ''), { headers: h }).headers.has(n) ? 'kept' : 'dropped';
      }).join('/');
    }).join(',');
  });
  step('forbidden names sent', function () {
    var h = { 'Proxy-Authorization': 'x', 'Sec-X': 'x', 'Via': 'x', 'Date': 'x', 'X-HTTP-Method-Override': 'PUT' };
    return fetch(X(0, 'echo=1'), { headers: h }).then(function (r) { return r.json(); }).then(function (j) {
      return ['proxy-authorization', 'sec-x', 'via', 'date', 'x-http-method-override'].map(function (n) {
        return n + '=' + esc(j.headers[n]);
      }).join(' ');
    });
  });

  // ---- URLs ----
  var URLS = ['http://127.0.0.1\r\n:1/', 'http://a%0d%0ab/', 'http://a%00b/', 'http://a b/', 'http://a\u0000b/',
    'http://[::1\n]/', 'http://a/p\r\nX-A: 1', 'http://a/p%0d%0aX: 1', 'http://a/\u0000', 'http://a/?q=\r\n\t1',
    'http://a/#\u0000', 'http://a\t.b/', 'http://a%2fb/', 'http://a%25b/', 'http://\u00ad/', 'http://a\u200bb/'];
  step('url parses', function () {
    return URLS.map(function (u) { return ex(function () { return esc(new URL(u).href); }); }).join(' ');
  });
  step('fetch url with CR LF in the query', function () {
    var u = X(0, 'echo=1&k=1\r\nX-B: 2');
    return fetch(u).then(function (r) {
      return r.json().then(function (j) { return rel(r.url) + ' b=' + esc(j.headers['x-b']); });
    }, fail);
  });
  step('fetch url with escaped CR LF in the path', function () {
    var t = tag('u');
    return fetch(__O[0] + '/p%0d%0aX-B:%202?tag=' + t).then(function () { return log(t); }).then(function (r) {
      return r;
    }, fail);
  });
  step('fetch hosts', function () {
    return Promise.all(['http://a%0d%0ab/', 'http://a%00b/', 'http://a b/'].map(function (u) {
      return fetch(u).then(function () { return 'ok'; }, fail);
    })).then(function (a) { return a.join(','); });
  });
  step('websocket urls', function () {
    var port = __O[0].split(':')[2];
    return ['ws://127.0.0.1:' + port + '/a\r\nX-A: 1', 'ws://a b/', 'ws://a%0d%0a/', 'ws://a/#f', 'ftp://a/',
      'ws://a/\u0000', 'http://127.0.0.1:' + port + '/w'].map(function (u) {
      return ex(function () { var w = new WebSocket(u); var s = w.url; w.close(); return rel(s); });
    }).join(' ');
  });
  step('websocket protocols', function () {
    var u = 'ws://127.0.0.1:1/';
    return ['a\r\nb', 'a b', 'a,b', '', 'a\u0000', '\u00e9', ['a', 'a'], ['a', 'b']].map(function (p) {
      return ex(function () { var w = new WebSocket(u, p); w.close(); return 'ok'; });
    }).join(',');
  });
  step('eventsource urls', function () {
    return ['/es\r\nX-A: 1', 'http://a b/', 'http://a%0d%0a/', 'file:///etc/passwd', 'javascript:1'].map(function (u) {
      return ex(function () { var e = new EventSource(u); var s = e.url; e.close(); return rel(s); });
    }).join(' ');
  });

  // ---- cookies written by scripts ----
  var COOKIES = ['cA=1\r\ncB=2', 'cC=1\ncD=2', 'cE=1\u0000cF=2', 'cG=1\tx', 'cH=1;\nPath=/', 'cI\r\n=1',
    'cJ=\u00e9', 'cK=1\u0001', 'cL=a\u007f', 'cM=1; Path=/\r\n'];
  step('cookie writes', function () {
    COOKIES.forEach(function (c) { document.cookie = c; });
    var have = document.cookie.split('; ').filter(function (p) { return /^c[A-M]/.test(p); }).sort();
    COOKIES.forEach(function (c) {
      var name = c.split('=')[0];
      document.cookie = name + '=; Max-Age=0';
    });
    return esc(have.join('; '));
  });
  step('cookie sent after writes', function () {
    document.cookie = 'cN=1\r\nX-B: 2';
    document.cookie = 'cO=ok';
    return fetch(X(0, 'echo=1')).then(function (r) { return r.json(); }).then(function (j) {
      document.cookie = 'cN=; Max-Age=0';
      document.cookie = 'cO=; Max-Age=0';
      return esc(j.headers.cookie) + ' b=' + esc(j.headers['x-b']);
    });
  });

  // ---- multipart names ----
  function dispositions(body) {
    return body.split('\r\n').filter(function (l) { return /^Content-Disposition/i.test(l); }).join(' | ');
  }
  step('formdata names in multipart', function () {
    var fd = new FormData();
    fd.append('n"a\r\nX: 1', 'v');
    fd.append('f', new Blob(['x']), 'a"b\r\nc\nd\re.txt');
    fd.append('g', new File(['y'], '..\\..\\x/y\u0000z.txt'));
    return fetch(X(0, 'echo=1'), { method: 'POST', body: fd }).then(function (r) { return r.json(); })
      .then(function (j) { return dispositions(j.body); });
  });
  step('form submission file names', function () {
    var t = tag('m');
    return frame(X(0, page('<p>form'))).then(function (f) {
      var d = f.contentDocument;
      var form = d.createElement('form');
      form.method = 'post';
      form.enctype = 'multipart/form-data';
      form.action = X(0, 'tag=' + t + '&' + page('sent'));
      var input = d.createElement('input');
      input.type = 'file';
      input.name = 'up\r\nX';
      var dt;
      try {
        dt = new DataTransfer();
        dt.items.add(new File(['z'], 'q"r\ns.txt'));
        input.files = dt.files;
      } catch (e) { return 'EXC:' + e.name; }
      form.appendChild(input);
      d.body.appendChild(form);
      form.submit();
      var until = Date.now() + 2000;
      function poll() {
        return fetch(__O[0] + '/log?tag=' + t).then(function (r) { return r.json(); }).then(function (list) {
          if (!list.length && Date.now() < until) return later(100).then(poll);
          f.remove();
          return list.length ? dispositions(list[0].body) : 'none';
        });
      }
      return poll();
    });
  });

  // ---- file: URLs from a page of the web ----
  var FILE = 'file:///etc/passwd', PICTURE = 'file:///usr/share/pixmaps/debian-logo.png';
  step('fetch file', function () { return fetch(FILE).then(function () { return 'read'; }, fail); });
  step('fetch file no-cors', function () {
    return fetch(FILE, { mode: 'no-cors' }).then(function (r) { return r.type; }, fail);
  });
  step('xhr file', function () {
    return new Promise(function (res) {
      var x = new XMLHttpRequest();
      try { x.open('GET', FILE); } catch (e) { res('open EXC:' + e.name); return; }
      x.onload = function () { res('load ' + x.status + ' ' + x.responseText.length); };
      x.onerror = function () { res('error ' + x.status); };
      try { x.send(); } catch (e) { res('send EXC:' + e.name); }
    });
  });
  step('sync xhr file', function () {
    var x = new XMLHttpRequest();
    return ex(function () { x.open('GET', FILE, false); x.send(); return x.status + ' ' + x.responseText.length; });
  });
  function loads(make) {
    return new Promise(function (res) {
      var el = make();
      el.onload = function () { el.remove(); res('load'); };
      el.onerror = function () { el.remove(); res('error'); };
      setTimeout(function () { el.remove(); res('nothing'); }, 1500);
    });
  }
  step('img file', function () {
    return loads(function () { var i = new Image(); i.src = PICTURE; return i; });
  });
  step('img redirected to file', function () {
    return loads(function () { var i = new Image(); i.src = X(0, 'to=' + enc(PICTURE)); return i; });
  });
  step('img redirected to data', function () {
    return loads(function () {
      var i = new Image();
      i.src = X(0, 'to=' + enc('data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7'));
      return i;
    });
  });
  step('sheet file', function () {
    return loads(function () {
      var l = document.createElement('link');
      l.rel = 'stylesheet';
      l.href = 'file:///etc/fonts/fonts.conf';
      document.head.appendChild(l);
      return l;
    });
  });
  step('script file', function () {
    return loads(function () {
      var s = document.createElement('script');
      s.src = 'file:///usr/share/javascript/jquery/jquery.js';
      document.head.appendChild(s);
      return s;
    });
  });
  step('fetch redirected to file', function () {
    return fetch(X(0, 'to=' + enc(FILE))).then(function (r) { return describe(r); }, fail);
  });
  step('fetch redirected to data', function () {
    return fetch(X(0, 'to=' + enc('data:text/plain,x'))).then(function (r) { return describe(r); }, fail);
  });
  step('fetch redirected to javascript', function () {
    return fetch(X(0, 'to=' + enc('javascript:1'))).then(function (r) { return describe(r); }, fail);
  });
  step('xhr redirected to file', function () {
    var x = new XMLHttpRequest();
    return ex(function () { x.open('GET', X(0, 'to=' + enc(FILE)), false); x.send(); return x.status; });
  });

  // ---- navigations of frames to file:, data: and javascript: URLs ----
  // What a frame shows once it tried: its document's URL when the page may
  // read it, "opaque" when it may not.
  function shows(f) {
    try { return rel(f.contentDocument.URL) + ' ' + esc(f.contentDocument.body ? f.contentDocument.body.textContent : ''); }
    catch (e) { return 'opaque'; }
  }
  // A frame of SRC, what it shows after MS, and the messages heard meanwhile.
  function navigated(label, src, attrs, then) {
    step(label, function () {
      var heard = [];
      function got(e) { heard.push(String(e.data) + ' from ' + rel(e.origin)); }
      addEventListener('message', got);
      var f = document.createElement('iframe');
      Object.keys(attrs || {}).forEach(function (k) { f.setAttribute(k, attrs[k]); });
      f.src = src;
      document.body.appendChild(f);
      return later(1200).then(function () { return then ? then(f) : null; }).then(function () {
        return later(then ? 800 : 0);
      }).then(function () {
        removeEventListener('message', got);
        var r = shows(f) + ' | ' + (heard.join(',') || 'silent');
        f.remove();
        return r;
      });
    });
  }
  var RAN = 'javascript:parent.postMessage("ran " + document.domain, "*"), "replaced"';
  navigated('frame of file', FILE);
  navigated('frame redirected to file', X(0, 'to=' + enc(FILE)));
  navigated('frame redirected to data', X(0, 'to=' + enc('data:text/html,<script>parent.postMessage("data ran","*")</' +
    'script>')));
  navigated('frame redirected to javascript', X(0, 'to=' + enc(RAN)));
  navigated('frame navigates itself to file', X(0, page('<script>location.href = "' + FILE + '";</' + 'script>')));
  navigated('frame of other site, src set to javascript', X(2, page('<p>c')), {}, function (f) { f.src = RAN; });
  navigated('frame of other site, location set to javascript', X(2, page('<p>c')), {}, function (f) {
    return ex(function () { f.contentWindow.location = RAN; });
  });
  navigated('frame of other site, location.href set to javascript', X(2, page('<p>c')), {}, function (f) {
    return ex(function () { f.contentWindow.location.href = RAN; });
  });
  navigated('frame of other site, link targets it with javascript', X(2, page('<p>c')), { name: 'xoj' }, function () {
    var a = document.createElement('a');
    a.href = RAN;
    a.target = 'xoj';
    document.body.appendChild(a);
    a.click();
    a.remove();
  });
  navigated('frame of other site, open targets it with javascript', X(2, page('<p>c')), { name: 'xok' }, function () {
    return ex(function () { open(RAN, 'xok'); });
  });
  navigated('frame of own origin, src set to javascript', X(0, page('<p>a')), {}, function (f) { f.src = RAN; });
  navigated('sandboxed frame, src set to javascript', X(0, page('<p>a')), { sandbox: 'allow-same-origin' },
    function (f) { f.src = RAN; });
  step('open file', function () { return ex(function () { var w = open(FILE); if (w) w.close(); return w === null; }); });

  // ---- storage and messages of frames without a URL of their own ----
  var PROBE = 'var r = [];' +
    'try { r.push(localStorage.getItem("k")); } catch (e) { r.push(e.name); }' +
    'try { r.push(sessionStorage.getItem("k")); } catch (e) { r.push(e.name); }' +
    'try { r.push(typeof indexedDB.open("p")); } catch (e) { r.push(e.name); }' +
    'try { r.push(JSON.stringify(document.cookie)); } catch (e) { r.push(e.name); }' +
    'try { document.cookie = "fromframe=1"; r.push("set"); } catch (e) { r.push(e.name); }' +
    'r.push(self.origin, String(self.isSecureContext));' +
    'parent.postMessage(r.join(" "), "*");';
  function storageOf(label, make, attrs) {
    step(label, function () {
      localStorage.setItem('k', 'top');
      sessionStorage.setItem('k', 'topS');
      return new Promise(function (res) {
        var f = document.createElement('iframe');
        Object.keys(attrs || {}).forEach(function (k) { f.setAttribute(k, attrs[k]); });
        function got(e) {
          if (e.source !== f.contentWindow) return;
          removeEventListener('message', got);
          var cookie = /fromframe=1/.test(document.cookie);
          document.cookie = 'fromframe=; Max-Age=0';
          f.remove();
          res(rel(e.data) + ' | origin ' + rel(e.origin) + ' | cookie reached top ' + cookie);
        }
        addEventListener('message', got);
        make(f, '<script>' + PROBE + '</' + 'script>');
        document.body.appendChild(f);
      });
    });
  }
  storageOf('data frame', function (f, s) { f.src = 'data:text/html,' + enc(s); });
  storageOf('srcdoc frame', function (f, s) { f.srcdoc = s; });
  storageOf('sandboxed srcdoc frame', function (f, s) { f.srcdoc = s; }, { sandbox: 'allow-scripts' });
  storageOf('other site frame', function (f, s) { f.src = X(2, page(s)); });
  storageOf('other port frame', function (f, s) { f.src = X(1, page(s)); });
  storageOf('blob frame', function (f, s) {
    f.src = URL.createObjectURL(new Blob(['<!doctype html>' + s], { type: 'text/html' }));
  });
  // Writes of a page and its frame of the same origin reach each other at once.
  step('storage shared with a same-origin frame', function () {
    return frame(X(0, page('<p>same'))).then(function (f) {
      var w = f.contentWindow;
      localStorage.setItem('live', 'v1');
      sessionStorage.setItem('live', 's1');
      var r = [w.localStorage.getItem('live'), w.sessionStorage.getItem('live')];
      w.localStorage.setItem('live', 'v2');
      w.sessionStorage.removeItem('live');
      r.push(localStorage.getItem('live'), sessionStorage.getItem('live'), w.localStorage.length === localStorage.length);
      localStorage.removeItem('live');
      r.push(w.localStorage.getItem('live'));
      f.remove();
      return r.join(' ');
    });
  });
  step('about:blank frame', function () {
    localStorage.setItem('k', 'top');
    var f = document.createElement('iframe');
    document.body.appendChild(f);
    var w = f.contentWindow;
    var r = [ex(function () { return w.localStorage.getItem('k'); }), ex(function () { return w.origin; }),
      ex(function () { return w.localStorage === localStorage; }), ex(function () { return w.document.cookie === document.cookie; })];
    f.remove();
    return r.join(' ');
  });

  // ---- history and other origins' URLs ----
  step('pushState targets', function () {
    return frame(X(0, page('<p>h'))).then(function (f) {
      var h = f.contentWindow.history;
      var r = [__O[1] + '/x', __O[2] + '/x', 'data:text/html,x', 'about:blank', 'javascript:1', FILE,
        __O[0].replace('http:', 'https:') + '/x', __O[0] + '/same?q', '//' + __O[2].split('//')[1] + '/y',
        'http://user@' + __O[0].split('//')[1] + '/u'].map(function (u) {
        return ex(function () { h.pushState(null, '', u); return rel(f.contentWindow.location.href); });
      });
      r.push(ex(function () { h.replaceState(null, '', __O[2] + '/x'); }));
      f.remove();
      return r.join(' ');
    });
  });

  // ---- rules of other origins' sheets ----
  function sheetRules(label, href, crossorigin, read) {
    step(label, function () {
      return new Promise(function (res) {
        var l = document.createElement('link');
        l.rel = 'stylesheet';
        if (crossorigin) l.crossOrigin = 'anonymous';
        l.href = href;
        l.onload = function () {
          var r = ex(function () { return (read || function (s) { return s.cssRules.length; })(l.sheet); });
          l.remove();
          res(r);
        };
        l.onerror = function () { l.remove(); res('error'); };
        document.head.appendChild(l);
      });
    });
  }
  var CSS = 'ct=text/css&b=' + enc('p { color: red } i { color: blue }');
  sheetRules('sheet rules, same origin', X(0, CSS));
  sheetRules('sheet rules, other site', X(2, CSS));
  sheetRules('sheet rules, other port', X(1, CSS));
  sheetRules('sheet rules, other site, cors', X(2, CSS + '&' + ACAO), true);
  sheetRules('sheet rules, other site, cors refused', X(2, CSS), true);
  sheetRules('sheet rules, same origin redirected to other site', X(0, 'to=' + enc(X(2, CSS))));
  sheetRules('sheet rules, other site redirected home', X(2, 'to=' + enc(X(0, CSS))));
  sheetRules('sheet rules, insertRule other site', X(2, CSS), false, function (s) { return s.insertRule('b {}', 0); });
  sheetRules('sheet rules, rules alias other site', X(2, CSS), false, function (s) { return s.rules.length; });
  sheetRules('sheet rules, imported other site', X(0, 'ct=text/css&b=' + enc('@import "' + X(2, CSS) + '";')),
    false, function (s) {
      return s.cssRules.length + ' ' + ex(function () { return s.cssRules[0].styleSheet.cssRules.length; }) + ' ' +
        ex(function () { return rel(s.cssRules[0].styleSheet.href); });
    });

  runSteps(steps, done);
}
