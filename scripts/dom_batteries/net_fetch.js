// async
// served
// compare: by key
// fetch() answers: status and its text, ok, type, url and redirected for
// the page's own origin, another origin that shares its answer and one that
// does not; the headers a page sees; the body readers, bodyUsed, clone and
// streaming reads in seeded orders; failures; aborts, pipes and request
// bodies of each kind.
// include: lib/net.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  function head(url, init) {
    return function () { return fetch(url, init).then(describe); };
  }
  [200, 201, 203, 204, 206, 299, 301, 304, 400, 404, 410, 418, 451, 500, 503, 599].forEach(function (s) {
    step('status ' + s, head(X(0, 's=' + s + '&b=z')));
  });
  step('other origin, not shared', head(X(1, 'b=z')));
  step('other origin, *', head(X(1, 'b=z&' + hdr('Access-Control-Allow-Origin', '*'))));
  step('other origin, own', head(X(1, 'b=z&' + hdr('Access-Control-Allow-Origin', __O[0]))));
  step('other origin, wrong', head(X(1, 'b=z&' + hdr('Access-Control-Allow-Origin', __O[2]))));
  step('other origin, two', head(X(1, 'b=z&' + hdr('Access-Control-Allow-Origin', __O[0] + ', ' + __O[1]))));
  step('other origin, own/', head(X(1, 'b=z&' + hdr('Access-Control-Allow-Origin', __O[0] + '/'))));
  step('other origin, null', head(X(1, 'b=z&' + hdr('Access-Control-Allow-Origin', 'null'))));
  step('other site, *', head(X(2, 'b=z&' + hdr('Access-Control-Allow-Origin', '*'))));
  step('no-cors other origin', head(X(1, 'b=z'), { mode: 'no-cors' }));
  step('same-origin mode, other', head(X(1, 'b=z&' + hdr('Access-Control-Allow-Origin', '*')), { mode: 'same-origin' }));
  step('same-origin mode, own', head(X(0, 'b=z'), { mode: 'same-origin' }));
  // Header exposure.
  var many = ['Content-Type:text/x-a', 'Content-Language:de', 'Cache-Control:no-cache', 'Expires:0',
    'Last-Modified:Tue, 01 Jan 2030 00:00:00 GMT', 'Pragma:x', 'X-Custom:1', 'X-Other:2', 'Set-Cookie:q=1',
    'Content-Disposition:inline'].map(function (p) { return 'h=' + enc(p); }).join('&');
  function headersOf(url) {
    return function () { return fetch(url).then(function (r) { return headerText(r.headers); }); };
  }
  step('headers own', headersOf(X(0, many)));
  step('headers cors', headersOf(X(1, many + '&' + hdr('Access-Control-Allow-Origin', '*'))));
  step('headers cors exposed', headersOf(X(1, many + '&' + hdr('Access-Control-Allow-Origin', '*') + '&' +
    hdr('Access-Control-Expose-Headers', 'X-Custom, content-disposition'))));
  step('headers cors exposed *', headersOf(X(1, many + '&' + hdr('Access-Control-Allow-Origin', '*') + '&' +
    hdr('Access-Control-Expose-Headers', '*'))));
  step('headers repeated', headersOf(X(0, hdr('X-A', '1') + '&' + hdr('X-A', '2') + '&' + hdr('x-a', '3'))));
  step('header value spaces', function () {
    return fetch(X(0, hdr('X-A', '  v  w  '))).then(function (r) { return JSON.stringify(r.headers.get('x-a')); });
  });
  // Body readers.
  function bodyOf(q, read) {
    return function () { return fetch(X(0, q)).then(read); };
  }
  step('text utf8', bodyOf('bx=c3a9e282ac', function (r) { return r.text(); }));
  step('text invalid', bodyOf('bx=ff61c3', function (r) { return r.text().then(escape); }));
  step('text bom', bodyOf('bx=efbbbf41', function (r) { return r.text().then(escape); }));
  step('text latin1 charset', bodyOf('bx=e9&ct=' + enc('text/plain; charset=iso-8859-1'), function (r) {
    return r.text().then(escape);
  }));
  step('json', bodyOf('b=' + enc('{"a":[1,2]}'), function (r) { return r.json().then(JSON.stringify); }));
  step('json bad', bodyOf('b=x', function (r) { return r.json(); }));
  step('json empty', bodyOf('', function (r) { return r.json(); }));
  step('arrayBuffer', bodyOf('bx=000102ff', function (r) {
    return r.arrayBuffer().then(function (b) { return b.constructor.name + ' ' + Array.from(new Uint8Array(b)); });
  }));
  step('blob', bodyOf('b=abc&ct=' + enc('Text/Plain; Charset=UTF-8'), function (r) {
    return r.blob().then(function (b) { return b.size + ' ' + JSON.stringify(b.type); });
  }));
  step('blob no type', bodyOf('b=abc', function (r) {
    return r.blob().then(function (b) { return b.size + ' ' + JSON.stringify(b.type); });
  }));
  step('formData urlencoded', bodyOf('b=' + enc('a=1&b=%20x&c') + '&ct=application/x-www-form-urlencoded',
    function (r) { return r.formData().then(function (f) { return Array.from(f).join('|'); }); }));
  step('formData wrong type', bodyOf('b=' + enc('a=1') + '&ct=text/plain',
    function (r) { return r.formData().then(function (f) { return Array.from(f).join('|'); }); }));
  step('formData multipart', bodyOf('b=' + enc('--B\r\nContent-Disposition: form-data; name="k"\r\n\r\nv\r\n--B--\r\n') +
    '&ct=' + enc('multipart/form-data; boundary=B'),
    function (r) { return r.formData().then(function (f) { return Array.from(f).join('|'); }); }));
  step('bytes', bodyOf('bx=0a0b', function (r) {
    return typeof r.bytes !== 'function' ? 'no bytes' : r.bytes().then(function (b) { return b.constructor.name + ' ' + b.length; });
  }));
  step('204 body', bodyOf('s=204', function (r) { return String(r.body) + ' ' + r.bodyUsed; }));
  step('empty 200 body', bodyOf('', function (r) { return (r.body === null) + ' ' + r.bodyUsed; }));
  // Seeded orders of reads, clones and stream reads on one answer. A
  // cancel is not waited for: that of a clone's teed branch settles only
  // once the other branch ends.
  var ops = ['text', 'arrayBuffer', 'clone', 'used', 'getReader', 'readAll', 'blob', 'cancel'];
  var rand = rng(4242);
  for (var k = 0; k < 14; k++) {
    var seq = [];
    for (var n = 1 + Math.floor(rand() * 4); n > 0; n--) seq.push(ops[Math.floor(rand() * ops.length)]);
    (function (seq) {
      step('ops ' + seq.join(','), function () {
        return fetch(X(0, 'b=' + enc('abcdefghij'))).then(function (r) {
          var res = [], cur = r, extra = [];
          var chain = Promise.resolve();
          seq.forEach(function (op) {
            chain = chain.then(function () {
              var p;
              try {
                if (op === 'text') p = cur.text();
                else if (op === 'arrayBuffer') p = cur.arrayBuffer().then(function (b) { return b.byteLength; });
                else if (op === 'blob') p = cur.blob().then(function (b) { return b.size; });
                else if (op === 'clone') { var c = cur.clone(); extra.push(c); p = 'cloned'; }
                else if (op === 'used') p = cur.bodyUsed + '/' + (cur.body && cur.body.locked);
                else if (op === 'getReader') { var rd = cur.body.getReader(); p = rd.read().then(function (x) { rd.releaseLock(); return x.done + ':' + (x.value ? x.value.length > 0 : '-'); }); }
                else if (op === 'readAll') p = new Response(cur.body).text();
                else if (op === 'cancel') { cur.body.cancel(); p = 'cancelled ' + cur.bodyUsed; }
              } catch (e) { p = Promise.reject(e); }
              return Promise.resolve(p).then(function (v) { res.push(v); }, function (e) { res.push(fail(e)); });
            });
          });
          return chain.then(function () {
            return Promise.all(extra.map(function (c) { return c.text().catch(fail); })).then(function (t) {
              return res.join(',') + ' clones:' + t.join(',');
            });
          });
        });
      });
    })(seq);
  }
  step('stream chunks', function () {
    return fetch(X(0, 'b=' + 'x'.repeat(200000))).then(function (r) {
      var rd = r.body.getReader(), total = 0;
      function pump() {
        return rd.read().then(function (x) {
          if (x.done) return total + ' ' + r.bodyUsed;
          if (!(x.value instanceof Uint8Array)) return 'not bytes';
          total += x.value.length;
          return pump();
        });
      }
      return pump();
    });
  });
  step('tee', function () {
    return fetch(X(0, 'b=tee')).then(function (r) {
      var t = r.body.tee();
      return Promise.all([new Response(t[0]).text(), new Response(t[1]).text()]).then(function (v) { return v.join('+') + ' ' + r.bodyUsed; });
    });
  });
  // Failures.
  step('closed port', function () { return fetch('http://127.0.0.1:1/').then(describe); });
  step('bad url', function () { return fetch('http://[bad/').then(describe); });
  step('bad scheme', function () { return fetch('foo:bar').then(describe); });
  step('data url', function () { return fetch('data:text/plain;charset=utf-8,%C3%A9').then(function (r) { return describe(r) + ' ' + r.headers.get('content-type'); }); });
  step('data url text', function () { return fetch('data:,a%20b').then(function (r) { return r.text(); }); });
  step('about blank', function () { return fetch('about:blank').then(describe); });
  step('GET with body', function () { return fetch(X(0, ''), { method: 'POST', body: 'x' }).then(function () { return new Request(X(0, ''), { body: 'x' }); }); });
  step('method lower post', function () { return fetch(X(0, 'echo=1'), { method: 'post', body: 'x' }).then(function (r) { return r.json(); }).then(function (j) { return j.method + ' ' + j.body + ' ' + j.headers['content-type']; }); });
  step('method patch', function () { return fetch(X(0, 'echo=1'), { method: 'patch', body: 'x' }).then(function (r) { return r.json(); }).then(function (j) { return j.method; }); });
  step('method bad token', function () { return fetch(X(0, ''), { method: 'G T' }).then(describe); });
  step('method CONNECT', function () { return fetch(X(0, ''), { method: 'CONNECT' }).then(describe); });
  step('abort before', function () { var c = new AbortController(); c.abort(); return fetch(X(0, ''), { signal: c.signal }).then(describe); });
  step('abort during', function () {
    var c = new AbortController();
    var p = fetch(X(0, 'wait=300'), { signal: c.signal });
    setTimeout(function () { c.abort(); }, 20);
    return p.then(describe, function (e) { return fail(e) + ' ' + e.message; });
  });
  step('abort reason', function () {
    var c = new AbortController();
    var p = fetch(X(0, 'wait=300'), { signal: c.signal });
    setTimeout(function () { c.abort('why'); }, 20);
    return p.then(describe, function (e) { return 'REJ ' + e; });
  });
  step('abort during body', function () {
    var c = new AbortController();
    return fetch(X(0, 'b=abc'), { signal: c.signal }).then(function (r) { c.abort(); return r.text(); });
  });
  step('timeout signal', function () { return fetch(X(0, 'wait=400'), { signal: AbortSignal.timeout(30) }).then(describe); });
  // Streams, aborts and request bodies.
  var big = 'b=' + 'y'.repeat(300000);
  [
    ['abort mid stream', function () {
      var c = new AbortController();
      return fetch(X(0, big), { signal: c.signal }).then(function (r) {
        var rd = r.body.getReader();
        return rd.read().then(function (x) { c.abort(); return rd.read(); }).then(function (x) { return 'read ' + x.done; }, function (e) { return 'REJ ' + e.name + ' ' + r.bodyUsed; });
      });
    }],
    ['abort then text', function () {
      var c = new AbortController();
      return fetch(X(0, 'b=abc'), { signal: c.signal }).then(function (r) { c.abort(); return r.text().then(function (t) { return t; }, function (e) { return 'REJ ' + e.name; }); });
    }],
    ['abort then clone text', function () {
      var c = new AbortController();
      return fetch(X(0, 'b=abc'), { signal: c.signal }).then(function (r) { var k = r.clone(); c.abort(); return k.text().then(function (t) { return t; }, function (e) { return 'REJ ' + e.name; }); });
    }],
    ['abort reason object', function () {
      var c = new AbortController(), why = new Error('mine');
      var p = fetch(X(0, 'wait=200'), { signal: c.signal });
      c.abort(why);
      return p.then(function () { return 'resolved'; }, function (e) { return (e === why) + ' ' + e.name; });
    }],
    ['abort after done', function () {
      var c = new AbortController();
      return fetch(X(0, 'b=abc'), { signal: c.signal }).then(function (r) { return r.text().then(function (t) { c.abort(); return t + ' ' + r.bodyUsed; }); });
    }],
    ['cancel reader', function () {
      return fetch(X(0, big)).then(function (r) { var rd = r.body.getReader(); return rd.read().then(function () { return rd.cancel('x'); }).then(function (v) { return 'cancelled ' + v + ' ' + r.bodyUsed; }); });
    }],
    ['pipeTo', function () {
      return fetch(X(0, 'b=piped')).then(function (r) {
        var got = [];
        return r.body.pipeTo(new WritableStream({ write: function (c) { got.push(c.length); } })).then(function () { return got.reduce(function (a, b) { return a + b; }, 0); });
      });
    }],
    ['pipeThrough decoder', function () {
      return fetch(X(0, 'bx=c3a9c3')).then(function (r) {
        var rd = r.body.pipeThrough(new TextDecoderStream()).getReader(), s = '';
        function pump() { return rd.read().then(function (x) { if (x.done) return escape(s); s += x.value; return pump(); }); }
        return pump();
      });
    }],
    ['response from stream', function () {
      var rs = new ReadableStream({ start: function (c) { c.enqueue(new TextEncoder().encode('a')); c.enqueue(new TextEncoder().encode('b')); c.close(); } });
      return new Response(rs).text();
    }],
    ['response from string chunk', function () {
      var rs = new ReadableStream({ start: function (c) { c.enqueue('str'); c.close(); } });
      return new Response(rs).text();
    }],
    ['POST stream body', function () {
      var rs = new ReadableStream({ start: function (c) { c.enqueue(new TextEncoder().encode('sb')); c.close(); } });
      return fetch(X(0, 'echo=1'), { method: 'POST', body: rs, duplex: 'half' }).then(function (r) { return r.json(); }).then(function (j) { return j.body; });
    }],
    ['POST blob body', function () {
      return fetch(X(0, 'echo=1'), { method: 'POST', body: new Blob(['bb'], { type: 'X/Y' }) }).then(function (r) { return r.json(); }).then(function (j) { return j.body + ' ' + j.headers['content-type']; });
    }],
    ['POST formdata', function () {
      var f = new FormData(); f.append('a', '1'); f.append('f', new Blob(['z'], { type: 't/p' }), 'n.txt');
      return fetch(X(0, 'echo=1'), { method: 'POST', body: f }).then(function (r) { return r.json(); }).then(function (j) { return j.body.replace(/-{2,}[0-9A-Za-z]+/g, 'BOUNDARY').length + ' ' + /^multipart\/form-data; boundary=/.test(j.headers['content-type']); });
    }],
    ['POST arraybuffer', function () {
      return fetch(X(0, 'echo=1'), { method: 'POST', body: new Uint16Array([0x4241]).buffer }).then(function (r) { return r.json(); }).then(function (j) { return j.body + ' ' + (j.headers['content-type'] || '-'); });
    }],
    ['POST dataview', function () {
      return fetch(X(0, 'echo=1'), { method: 'POST', body: new DataView(new Uint8Array([67, 68, 69]).buffer, 1) }).then(function (r) { return r.json(); }).then(function (j) { return j.body; });
    }],
  ].forEach(function (s) { step(s[0], s[1]); });
  runSteps(steps, done);
}
