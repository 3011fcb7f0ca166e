// async
// Bodies and their readers: seeded blobs of strings, typed arrays and other
// blobs, sliced with seeded (also negative and reversed) bounds and read
// back as bytes, sizes and types; then a table of cases each answering a
// promise or a value: FileReader's events and states, File members,
// FormData entries, Headers (normalising, combining, ordering, guards),
// and Request/Response bodies read as text, bytes, JSON, blobs and form
// data, with bodyUsed, clone and the content types bodies bring.
function main(done) {
  var R = rng(9090);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function hex(buf) { return Array.from(new Uint8Array(buf)).map(function (b) { return (b < 16 ? '0' : '') + b.toString(16); }).join(''); }
  function why(e) { return 'EXC:' + (e && e.name); }
  var seeded = [];
  for (var ep = 0; ep < 120; ep++) {
    var parts = [], desc = [];
    var n = Math.floor(R() * 4);
    for (var i = 0; i < n; i++) {
      var k = Math.floor(R() * 6);
      if (k === 0) { var s = pick(['', 'ab', '\u00e9', '\u20ac', '\ud83d\ude00', 'a\r\nb', '\ud800', 'x\ny']); parts.push(s); desc.push(JSON.stringify(s)); }
      else if (k === 1) { var a = new Uint8Array(Math.floor(R() * 5)); for (var j = 0; j < a.length; j++) a[j] = Math.floor(R() * 256); parts.push(a); desc.push('u8:' + hex(a.buffer)); }
      else if (k === 2) { var b16 = new Uint16Array([0x4142, 0x0a0d]); parts.push(b16); desc.push('u16'); }
      else if (k === 3) { var ab = new Uint8Array([1, 2, 3, 4, 5, 6]).buffer; parts.push(new DataView(ab, 1, 3)); desc.push('dv'); }
      else if (k === 4) { parts.push(new Blob(['in', 'ner'])); desc.push('blob'); }
      else { parts.push(12.5); desc.push('num'); }
    }
    var opts = pick([undefined, { type: 'Text/Plain' }, { type: 'a\u00e9b' }, { endings: 'native' }, { endings: 'transparent', type: ' x ' }, { type: 'text/html; charset=UTF-8' }]);
    var blob = new Blob(parts, opts);
    var lo = pick([undefined, 0, 1, -1, -3, 2, 100]), hi = pick([undefined, 0, 2, -1, 100, -100]), ty = pick([undefined, 'Q/R', '\u0001']);
    var sl = blob.slice(lo, hi, ty);
    seeded.push({ name: ep + ' [' + desc.join(' ') + '] ' + JSON.stringify(opts) + ' slice(' + lo + ',' + hi + ',' + JSON.stringify(ty) + ')', blob: blob, sl: sl });
  }
  var results = [];
  function chain(list, f) { var p = Promise.resolve(); list.forEach(function (x) { p = p.then(function () { return f(x); }); }); return p; }
  chain(seeded, function (c) {
    return Promise.all([c.blob.arrayBuffer(), c.sl.arrayBuffer(), c.sl.text()]).then(function (r) {
      out(c.name + ' => ' + c.blob.size + ':' + JSON.stringify(c.blob.type) + ':' + hex(r[0]) + ' | ' + c.sl.size + ':' + JSON.stringify(c.sl.type) + ':' + hex(r[1]) + ':' + JSON.stringify(r[2]));
    });
  }).then(function () {
    return chain(CASES, function (src) {
      var f; try { f = new Function('hex', 'why', withReturn(src)); } catch (e) { out('COMPILE ' + src.slice(0, 60)); return; }
      var r; try { r = f(hex, why); } catch (e) { out(src.slice(0, 80) + ' => THROW ' + why(e) + ' ' + (e && e.message)); return; }
      return Promise.resolve(r).then(function (v) { out(src.slice(0, 80) + ' => ' + v); }, function (e) { out(src.slice(0, 80) + ' => REJ ' + why(e)); });
    });
  }).then(function () { done(); }, function (e) { out('FAIL ' + e); done(); });
}
// A case without a return of its own (outside its functions and blocks)
// answers its last statement, unless that is a statement of blocks.
function withReturn(src) {
  var depth = 0, quote = null, last = 0;
  for (var i = 0; i < src.length; i++) {
    var c = src[i];
    if (quote) { if (c === '\\') i++; else if (c === quote) quote = null; continue; }
    if (c === "'" || c === '"') quote = c;
    else if (c === '{' || c === '(' || c === '[') depth++;
    else if (c === '}' || c === ')' || c === ']') depth--;
    else if (depth === 0 && src.startsWith('return ', i)) return src;
    else if (depth === 0 && c === ';') last = i + 1;
  }
  var tail = src.slice(last).trim();
  return /^(try|if|for)\b/.test(tail) ? src : src.slice(0, last) + ' return ' + tail;
}
var CASES = [
  // FileReader: events, states and results.
  "var fr = new FileReader(), L = [fr.readyState]; ['loadstart','progress','load','loadend','abort','error'].forEach(function (t) { fr.addEventListener(t, function (e) { L.push(t + ':' + fr.readyState + ':' + e.loaded + '/' + e.total + ':' + e.lengthComputable + ':' + (fr.result === null ? 'null' : typeof fr.result)); }); }); fr.readAsText(new Blob(['h\\u00e9llo'])); L.push('sync:' + fr.readyState + ':' + fr.result); return new Promise(function (r) { fr.onloadend = function () { setTimeout(function () { r(L.join(' ') + ' => ' + fr.result); }, 0); }; });",
  "var fr = new FileReader(); fr.readAsDataURL(new Blob(['ab'], {type: 'text/x'})); return new Promise(function (r) { fr.onload = function () { r(fr.result); }; });",
  "var fr = new FileReader(); fr.readAsDataURL(new Blob(['ab'])); return new Promise(function (r) { fr.onload = function () { r(fr.result); }; });",
  "var fr = new FileReader(); fr.readAsDataURL(new Blob([])); return new Promise(function (r) { fr.onload = function () { r(fr.result); }; });",
  "var fr = new FileReader(); fr.readAsBinaryString(new Blob([new Uint8Array([0, 200, 255])])); return new Promise(function (r) { fr.onload = function () { r(Array.from(fr.result, function (c) { return c.charCodeAt(0); }).join()); }; });",
  "var fr = new FileReader(); fr.readAsArrayBuffer(new Blob(['xyz'])); return new Promise(function (r) { fr.onload = function () { r(fr.result instanceof ArrayBuffer ? hex(fr.result) : typeof fr.result); }; });",
  "var fr = new FileReader(); fr.readAsText(new Blob([new Uint8Array([0xff, 0xfe, 0x41, 0])])); return new Promise(function (r) { fr.onload = function () { r(JSON.stringify(fr.result)); }; });",
  "var fr = new FileReader(); fr.readAsText(new Blob([new Uint8Array([0xef, 0xbb, 0xbf, 0x41, 0xc3])])); return new Promise(function (r) { fr.onload = function () { r(JSON.stringify(fr.result)); }; });",
  "var fr = new FileReader(); fr.readAsText(new Blob([new Uint8Array([0xe9])]), 'latin1'); return new Promise(function (r) { fr.onload = function () { r(JSON.stringify(fr.result)); }; });",
  "var fr = new FileReader(); fr.readAsText(new Blob(['a'])); try { fr.readAsText(new Blob(['b'])); return 'no throw'; } catch (e) { return why(e); }",
  "var fr = new FileReader(), L = []; ['abort','loadend','load'].forEach(function (t) { fr.addEventListener(t, function () { L.push(t + fr.readyState); }); }); fr.readAsText(new Blob(['a'])); fr.abort(); L.push('after:' + fr.readyState + ':' + fr.result); return new Promise(function (r) { setTimeout(function () { r(L.join(' ')); }, 50); });",
  "var fr = new FileReader(); fr.abort(); return fr.readyState + ':' + fr.result + ':' + fr.error;",
  "var fr = new FileReader(); try { fr.readAsText('str'); } catch (e) { return why(e); }",
  "[FileReader.EMPTY, FileReader.LOADING, FileReader.DONE, new FileReader().DONE].join()",
  "var fr = new FileReader(), L = []; fr.onload = function () { L.push('load'); fr.readAsText(new Blob(['second'])); L.push('re:' + fr.readyState); }; fr.onloadend = function () { L.push('end:' + fr.result); }; fr.readAsText(new Blob(['first'])); return new Promise(function (r) { setTimeout(function () { r(L.join(' ')); }, 80); });",
  // File.
  "var f = new File(['ab'], 'a/b.txt', {type: 'X/Y', lastModified: 42}); [f.name, f.type, f.size, f.lastModified, f instanceof Blob, Object.prototype.toString.call(f)].join()",
  "var f = new File([], 'n'); [typeof f.lastModified, Math.abs(f.lastModified - Date.now()) < 5000, f.webkitRelativePath].join()",
  "try { new File(['a']); return 'made' } catch (e) { return why(e) }",
  "var f = new File(['abc'], 'q', {lastModified: -1.7}); f.lastModified",
  "new File(['abcd'], 'q').slice(1, 3) instanceof File",
  "new File(['a'], 'q', {lastModified: 'x'}).lastModified",
  // Blob edge cases.
  "new Blob(['a', 'b'], {endings: 'native'}).size + ':' + new Blob(['a\\r\\nb\\rc\\n'], {endings: 'native'}).size",
  "try { new Blob(['a'], {endings: 'bogus'}); return 'made' } catch (e) { return why(e) }",
  "try { new Blob('abc'); return 'made' } catch (e) { return why(e) }",
  "new Blob({length: 2, 0: 'x', 1: 'yz'}).size",
  "new Blob([{toString: function () { return 'ts'; }}]).text()",
  "new Blob([null, undefined, 1, true]).text()",
  "new Blob().type + ':' + new Blob().size + ':' + Object.prototype.toString.call(new Blob())",
  "var b = new Blob(['abc']); return typeof b.stream === 'function' ? b.stream().getReader().read().then(function (r) { return r.done + ':' + hex(r.value.buffer) + ':' + (r.value instanceof Uint8Array); }) : 'none'",
  "typeof new Blob(['a']).bytes === 'function' ? new Blob(['ab']).bytes().then(function (u) { return (u instanceof Uint8Array) + hex(u.buffer); }) : 'none'",
  "var b = new Blob(['\\ud83d']); return b.size",
  "new Blob(['abcdef']).slice(-2).text()",
  "new Blob(['abcdef']).slice(4, 2).size",
  "new Blob(['abcdef']).slice(1.9, 3.1).text()",
  "new Blob(['abcdef']).slice(NaN, Infinity).text()",
  "new Blob(['abc'], {type: 'A/B'}).slice(0, 1).type + '|' + new Blob(['abc'], {type: 'A/B'}).slice(0, 1, 'C/D').type",
  "var u = URL.createObjectURL(new Blob(['zz'], {type: 'text/plain'})); return fetch(u).then(function (r) { return r.status + ':' + r.headers.get('content-type') + ':' + r.headers.get('content-length'); })",
  "var u = URL.createObjectURL(new Blob(['zz'])); URL.revokeObjectURL(u); return fetch(u).then(function (r) { return 'ok ' + r.status; }, function (e) { return why(e); })",
  "URL.createObjectURL(new Blob()).slice(0, 5)",
  // FormData.
  "var fd = new FormData(); fd.append('a', '1'); fd.append('a', '2'); fd.set('b', 'x'); fd.append('c', new Blob(['q'])); fd.set('a', '3'); return Array.from(fd, function (e) { return e[0] + '=' + (typeof e[1] === 'string' ? e[1] : e[1].constructor.name + ':' + e[1].name); }).join('&')",
  "var fd = new FormData(); fd.append('f', new Blob(['q'], {type: 'T/T'}), 'n.txt'); var f = fd.get('f'); return [f instanceof File, f.name, f.type, f.size].join()",
  "var fd = new FormData(); fd.append('f', new File(['q'], 'orig')); return fd.get('f').name + '|' + (fd.append('g', new File(['q'], 'orig'), 'renamed'), fd.get('g').name)",
  "var fd = new FormData(); fd.append('a\\r\\nb', 'x\\ry\\nz'); return Array.from(fd.entries()).map(function (e) { return JSON.stringify(e); }).join()",
  "var fd = new FormData(); fd.append('a', 1); fd.append('b', null); fd.append('c', undefined); return [fd.get('a'), fd.get('b'), fd.get('c'), fd.get('d'), fd.getAll('d').length, fd.has('c')].join()",
  "var fd = new FormData(); try { fd.append('a'); return 'ok' } catch (e) { return why(e) }",
  "var fd = new FormData(); try { fd.append('a', 'x', 'n'); return 'ok' } catch (e) { return why(e) }",
  "var fd = new FormData(); fd.append('k', 'v'); fd.append('k', 'w'); fd.delete('k'); return fd.has('k') + ':' + Array.from(fd.keys()).length",
  "var f = document.createElement('form'); f.innerHTML = '<input name=a value=1><input type=checkbox name=c checked><input type=checkbox name=d><select name=s><option>o1<option selected>o2</select><textarea name=t>x\\ny</textarea><input name=dis disabled value=z><button name=b value=bv>b</button><input type=submit name=sb value=sv><input type=file name=fl>'; var fd = new FormData(f); return Array.from(fd, function (e) { return e[0] + '=' + (typeof e[1] === 'string' ? JSON.stringify(e[1]) : e[1].constructor.name + ':' + JSON.stringify(e[1].name) + ':' + e[1].size + ':' + JSON.stringify(e[1].type)); }).join('&')",
  "try { new FormData(document.createElement('div')); return 'ok' } catch (e) { return why(e) }",
  "var fd = new FormData(); fd.append('x', 'a\\nb'); fd.append('f', new Blob(['Z'], {type: 'text/plain'}), 'q\"r.txt'); return new Response(fd).text().then(function (t) { return t.replace(/-{2,}[-\\w.]+/g, 'B').replace(/\\r\\n/g, '|'); })",
  "var fd = new FormData(); fd.append('x', '1'); var r = new Response(fd); return /^multipart\\/form-data; boundary=/.test(r.headers.get('content-type'))",
  // Headers.
  "var h = new Headers({'B': '2', 'a': ' 1 '}); h.append('b', '3'); return Array.from(h).map(function (e) { return e.join(':'); }).join('|')",
  "var h = new Headers(); h.append('Set-Cookie', 'a=1'); h.append('set-cookie', 'b=2'); h.append('X', 'y'); return [h.get('set-cookie'), Array.from(h).length, typeof h.getSetCookie === 'function' ? h.getSetCookie().join('/') : 'none'].join(' # ')",
  "var h = new Headers(); try { h.append('bad name', 'v'); return 'ok' } catch (e) { return why(e) }",
  "var h = new Headers(); try { h.append('x', 'a\\nb'); return 'ok' } catch (e) { return why(e) }",
  "var h = new Headers(); h.append('x', '\\t v \\t'); return JSON.stringify(h.get('x'))",
  "var h = new Headers(); try { h.append('x', '\\u0100'); return 'ok' } catch (e) { return why(e) }",
  "var h = new Headers([['a', '1'], ['a', '2']]); return h.get('A') + '|' + h.has('a') + '|' + h.get('zz')",
  "try { new Headers([['a']]); return 'ok' } catch (e) { return why(e) }",
  "try { new Headers([['a', 'b', 'c']]); return 'ok' } catch (e) { return why(e) }",
  "new Headers([['a', 'b']]).get('a') + new Headers(new Headers({q: 'r'})).get('q')",
  "var h = new Headers({c: '1', a: '2', b: '3'}); var L = []; h.forEach(function (v, k, o) { L.push(k + v + (o === h)); }); return L.join()",
  "var h = new Headers({c: '1', a: '2'}); var it = h.entries(); h.append('b', '3'); return Array.from(it).map(String).join('|')",
  "var h = new Headers(); h.set('X', ''); return JSON.stringify(h.get('x')) + h.has('x')",
  "var r = new Request('http://127.0.0.1/', {headers: {'Content-Type': 'x/y'}}); try { r.headers.set('host', 'q'); } catch (e) { return why(e); } return String(r.headers.get('host'))",
  "var r = new Response('x'); try { r.headers.set('set-cookie', 'a=b'); return 'set ' + r.headers.get('set-cookie'); } catch (e) { return why(e); }",
  "var r = Response.error(); try { r.headers.set('a', 'b'); return 'set'; } catch (e) { return why(e) + ' ' + r.type + ' ' + r.status; }",
  "var h = new Request('http://127.0.0.1/', {method: 'POST', headers: {'Content-Type': 'text/plain', 'X-A': '1'}, mode: 'no-cors'}).headers; return Array.from(h).map(String).join('|')",
  // Request and Response bodies.
  "var r = new Response('h\\u00e9'); return r.arrayBuffer().then(function (b) { return hex(b) + ':' + r.bodyUsed; })",
  "var r = new Response('{\"a\":[1,2]}'); return r.json().then(function (v) { return JSON.stringify(v); })",
  "var r = new Response('{bad'); return r.json().then(function (v) { return 'ok'; }, function (e) { return why(e); })",
  "var r = new Response('x'); return r.text().then(function () { return r.text(); }).then(function () { return 'twice'; }, function (e) { return why(e) + ':' + r.bodyUsed; })",
  "var r = new Response(null); return [r.body, r.bodyUsed, r.status, r.statusText, r.ok, r.type, r.headers.get('content-type')].join() + '|' + (r.text().then ? 'p' : '')",
  "var r = new Response(null); return r.text().then(function (t) { return JSON.stringify(t) + r.bodyUsed; })",
  "var r = new Response(''); return r.text().then(function (t) { return JSON.stringify(t) + r.bodyUsed; })",
  "[new Response('x').headers.get('content-type'), new Response(new Blob(['x'], {type: 'A/B'})).headers.get('content-type'), new Response(new Blob(['x'])).headers.get('content-type'), new Response(new URLSearchParams('a=1')).headers.get('content-type'), new Response(new Uint8Array(1)).headers.get('content-type')].join(' | ')",
  "new Response(new URLSearchParams('a=1&b=\\u00e9 x')).text()",
  "new Response(new Uint8Array([65, 66]).buffer).text()",
  "new Response(new DataView(new Uint8Array([65, 66, 67]).buffer, 1)).text()",
  "new Response('x', {headers: {'content-type': 'C/D'}}).blob().then(function (b) { return b.type + ':' + b.size; })",
  "new Response('x').blob().then(function (b) { return JSON.stringify(b.type); })",
  "try { new Response('x', {status: 204}); return 'ok' } catch (e) { return why(e) }",
  "try { new Response(null, {status: 204}).status } catch (e) { return why(e) }",
  "try { new Response('x', {status: 99}); return 'ok' } catch (e) { return why(e) }",
  "try { new Response('x', {status: 600}); return 'ok' } catch (e) { return why(e) }",
  "try { new Response('x', {statusText: 'a\\nb'}); return 'ok' } catch (e) { return why(e) }",
  "var r = new Response('x', {status: 299, statusText: 'Fine'}); return [r.status, r.ok, r.statusText, r.redirected, JSON.stringify(r.url)].join()",
  "var r = Response.json({a: 1}, {status: 201}); return r.status + ':' + r.headers.get('content-type') + ':' + 'p'",
  "Response.json({a: 1}).text()",
  "try { Response.json(1n); return 'ok' } catch (e) { return why(e) }",
  "var r = Response.redirect('http://127.0.0.1/x', 301); return [r.status, r.headers.get('location'), r.type].join()",
  "try { Response.redirect('http://127.0.0.1/x', 200); return 'ok' } catch (e) { return why(e) }",
  "var r = new Response('abc'); var c = r.clone(); return Promise.all([r.text(), c.text()]).then(function (t) { return t.join('|') + r.bodyUsed + c.bodyUsed; })",
  "var r = new Response('abc'); return r.text().then(function () { try { r.clone(); return 'cloned'; } catch (e) { return why(e); } })",
  "var r = new Request('http://127.0.0.1/a', {method: 'post', body: 'zz'}); return [r.method, r.headers.get('content-type'), r.bodyUsed].join() + '|' + 'q'",
  "var r = new Request('http://127.0.0.1/a', {method: 'POST', body: 'zz'}); return r.text().then(function (t) { return t + r.bodyUsed; })",
  "try { new Request('http://127.0.0.1/a', {body: 'zz'}); return 'ok' } catch (e) { return why(e) }",
  "try { new Request('http://127.0.0.1/a', {method: 'HEAD', body: 'zz'}); return 'ok' } catch (e) { return why(e) }",
  "try { new Request('http://127.0.0.1/a', {method: 'CONNECT'}); return 'ok' } catch (e) { return why(e) }",
  "try { new Request('http://127.0.0.1/a', {method: 'b d'}); return 'ok' } catch (e) { return why(e) }",
  "[new Request('http://127.0.0.1/a', {method: 'patch'}).method, new Request('http://127.0.0.1/a', {method: 'delete'}).method, new Request('http://127.0.0.1/a', {method: 'Options'}).method].join()",
  "try { new Request('http://u:p@127.0.0.1/'); return 'ok' } catch (e) { return why(e) }",
  "var r = new Request('http://127.0.0.1/a#frag'); return r.url",
  "var a = new Request('http://127.0.0.1/a', {method: 'POST', body: 'b1', headers: {x: '1'}}); var b = new Request(a, {headers: {y: '2'}}); return [b.method, b.headers.get('x'), b.headers.get('y'), a.bodyUsed].join()",
  "var a = new Request('http://127.0.0.1/a', {method: 'POST', body: 'b1'}); var b = new Request(a); return b.text().then(function (t) { return t + ':' + a.bodyUsed + ':' + b.bodyUsed; })",
  "var a = new Request('http://127.0.0.1/a', {method: 'POST', body: 'b1'}); return a.text().then(function () { try { new Request(a); return 'made'; } catch (e) { return why(e); } })",
  "var r = new Request('http://127.0.0.1/a'); return [r.cache, r.credentials, r.destination, r.mode, r.redirect, r.referrer, r.referrerPolicy, r.integrity, r.keepalive, typeof r.signal].join()",
  "var fd = new FormData(); fd.append('a', 'b'); return new Request('http://127.0.0.1/', {method: 'POST', body: fd}).formData().then(function (f) { return Array.from(f).map(String).join(); })",
  "new Response('a=1&b=%20x&c', {headers: {'content-type': 'application/x-www-form-urlencoded'}}).formData().then(function (f) { return Array.from(f).map(String).join('|'); })",
  "new Response('a=1', {headers: {'content-type': 'text/plain'}}).formData().then(function () { return 'ok'; }, function (e) { return why(e); })",
  "new Response('--B\\r\\nContent-Disposition: form-data; name=\"k\"\\r\\n\\r\\nv1\\r\\n--B\\r\\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\\r\\nContent-Type: x/y\\r\\n\\r\\nfile\\r\\n--B--\\r\\n', {headers: {'content-type': 'multipart/form-data; boundary=B'}}).formData().then(function (f) { return Array.from(f).map(function (e) { return e[0] + '=' + (typeof e[1] === 'string' ? e[1] : e[1].name + ':' + e[1].type + ':' + e[1].size); }).join('|'); }, function (e) { return why(e); })",
];
