// Seeded query texts of odd pieces (plus signs, percent signs good and bad,
// empty names and values, repeated names, non-ASCII and lone surrogates)
// through URLSearchParams: each line is the pairs read, the text written,
// and a seeded run of edits (append, set, delete with and without a value,
// sort) with the text after each. Then the other constructor forms and
// the link between a URL and its searchParams, and a table of host, file
// and percent-encoding corners.
var BITS = ['a', 'b', 'A', '=', '==', '&', '&&', '+', '%20', '%2B', '%', '%4', '%41', '%zz', '%C3%A9', '%C3', '%FF', '\u00e9', '\ud83d\ude00', '\ud800', '\udc00', ' ', '?', '#', '~', '*', '\'', '!', '(', ')', '/', ':', ';', ',', '\u0000', '\n', '\u00a0', '\uffff'];
function pairs(p) { var a = []; p.forEach(function (v, k) { a.push(JSON.stringify(k) + ':' + JSON.stringify(v)); }); return a.join(','); }
function main() {
  var R = rng(4711);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function text(n) { var s = ''; for (var i = 0; i < n; i++) s += pick(BITS); return s; }
  for (var i = 0; i < 600; i++) {
    var q = (R() < 0.2 ? '?' : '') + text(1 + Math.floor(R() * 8));
    var steps = [];
    var r = ex(function () {
      var p = new URLSearchParams(q);
      var first = pairs(p) + ' / ' + p.toString() + ' size=' + p.size;
      var n = Math.floor(R() * 5);
      for (var j = 0; j < n; j++) {
        var op = pick(['append', 'set', 'delete', 'delete2', 'has', 'has2', 'get', 'getAll', 'sort']);
        var k = pick(['a', 'b', 'A', '', '\u00e9', '+', ' ', '%41', '\ud800']), v = pick(['', 'x', '1', ' ', '+', '&=', '\udfff', null, undefined]);
        var res;
        if (op === 'append') res = p.append(k, v);
        else if (op === 'set') res = p.set(k, v);
        else if (op === 'delete') res = p.delete(k);
        else if (op === 'delete2') res = p.delete(k, v);
        else if (op === 'has') res = p.has(k);
        else if (op === 'has2') res = p.has(k, v);
        else if (op === 'get') res = p.get(k);
        else if (op === 'getAll') res = JSON.stringify(p.getAll(k));
        else res = p.sort();
        steps.push(op + '(' + JSON.stringify(k) + ',' + String(v) + ')=' + res + '>' + p.toString());
      }
      return first + ' | ' + steps.join(' ');
    });
    out(i + ' ' + JSON.stringify(q) + ' => ' + r);
  }
  var CASES = [
    "new URLSearchParams({a: '1', b: 2, '\\u00e9': 'x y'})",
    "new URLSearchParams([['a', '1'], ['a', '2'], ['', '']])",
    "new URLSearchParams([['a']])",
    "new URLSearchParams([['a', 'b', 'c']])",
    "new URLSearchParams(new Map([['m', 'n'], ['o', 'p']]))",
    "new URLSearchParams(new URLSearchParams('x=1&y=2'))",
    "new URLSearchParams(null)",
    "new URLSearchParams(undefined)",
    "new URLSearchParams(12)",
    "new URLSearchParams({toString: function () { return 'q=r' }})",
    "new URLSearchParams(['ab', 'cd'])",
    "new URLSearchParams([new Set(['s', 't'])])",
    "new URLSearchParams(Object.create({inherited: '1'}))",
    "var o = {}; Object.defineProperty(o, 'hidden', {value: '1', enumerable: false}); o.shown = '2'; new URLSearchParams(o)",
    "var o = {b: 1, a: 2, 1: 'n', 0: 'z'}; new URLSearchParams(o)",
    "new URLSearchParams({[Symbol.iterator]: null, a: 1})",
    "new URLSearchParams('z=3&a=1&z=1&a=0&\\u00e9=1&e=2'); p.sort(); p",
    "new URLSearchParams('\\ud83d\\ude00=1&\\uffff=2&\\ud800=3&a=4'); p.sort(); p",
    "var u = new URL('http://h/?a=1&b=2#f'); u.searchParams.append('c', 'x y'); u.href",
    "var u = new URL('http://h/?a=1'); u.searchParams.delete('a'); u.href",
    "var u = new URL('http://h/?a=1'); var s = u.searchParams; u.search = '?z=9'; s.toString() + ' ' + (s === u.searchParams)",
    "var u = new URL('http://h/?a=b+c%20d'); u.searchParams.get('a') + '|' + u.search",
    "var u = new URL('http://h/?a=b+c%20d'); u.searchParams.sort(); u.search",
    "var u = new URL('foo:opaque?x=1'); u.searchParams.set('y', '2'); u.href",
    "var u = new URL('http://h/path'); u.searchParams.sort(); u.href",
    "var u = new URL('http://h/path?'); u.searchParams.sort(); u.href",
    "var u = new URL('http://h/path? a&b'); u.searchParams.set('c', '1'); u.href",
    "var u = new URL('foo:opaque   ?x#y'); u.search = ''; u.href + '|' + u.pathname",
    "var u = new URL('foo:opaque   #y'); u.hash = ''; u.href + '|' + u.pathname",
    "var p = new URLSearchParams('a=1&b=2&c=3'); var seen = []; p.forEach(function (v, k) { seen.push(k); if (k === 'a') p.delete('b'); }); seen.join()",
    "var p = new URLSearchParams('a=1&b=2'); Array.from(p.keys()).join() + '|' + Array.from(p.values()).join() + '|' + Array.from(p.entries()).join(';')",
    "var p = new URLSearchParams('a=1'); var it = p[Symbol.iterator](); p.append('b', 2); JSON.stringify([it.next(), it.next(), it.next()])",
    "Object.prototype.toString.call(new URLSearchParams().entries())",
    "String(new URLSearchParams('a=1')) + ' ' + (URLSearchParams.prototype[Symbol.iterator] === URLSearchParams.prototype.entries)",
    "URL.canParse('x', 'http://h') + ' ' + URL.canParse('x') + ' ' + URL.canParse('http://[::')",
    "typeof URL.parse === 'function' ? [URL.parse('x', 'http://h/a/').href, URL.parse('nope')].join() : 'none'",
    "new URL('http://h/a').toJSON() + ' ' + JSON.stringify({u: new URL('http://h/b')})",
    "var u = new URL('http://h/'); u.href = 'bad'",
    "new URL('http://h', {toString: function () { return 'http://base/' }}).href",
    "new URL({toString: function () { return 'rel' }}, 'http://base/d/').href",
    "new URL('', 'http://h/a?b#c').href",
    "new URL('#x', 'foo:opaque').href",
    "new URL('?y', 'foo:opaque').href",
    "new URL('z', 'foo:opaque').href",
    "new URL('http://h/' + 'a'.repeat(3) + '%2e%2e/b').pathname",
    "new URL('http://1.2.3.4.5/').host",
    "new URL('http://0x100000000/').host",
    "new URL('http://0xffffffff/').host",
    "new URL('http://1.0xffffff/').host",
    "new URL('http://08/').host",
    "new URL('http://a.08/').host",
    "new URL('http://[::1:2:3:4:5:6:7]/').host",
    "new URL('http://[1:2:3:4:5:6:7:8:9]/').host",
    "new URL('http://[1:2:3:4::5:6:7:8]/').host",
    "new URL('http://[::1.2.3]/').host",
    "new URL('http://[::ffff:255.255.255.255]/').host",
    "new URL('http://[0::0:0:1:0:0]/').host",
    "new URL('http://[1:0:0:2:0:0:0:3]/').host",
    "new URL('http://\\u00df.test/').host",
    "new URL('http://\\u03c2.test/').host",
    "new URL('http://Fa\\u00df.DE/').host",
    "new URL('http://xn--zca.test/').host",
    "new URL('http://a\\u200db.test/').host",
    "new URL('http://\\u2665.test/').host",
    "new URL('http://\\uff10\\uff38\\uff43\\uff10\\uff0e\\uff10\\uff12\\uff15\\uff10\\uff0e\\uff10\\uff11/').host",
    "new URL('http://%30%78%63%30%2e%30%32%35%30.01/').host",
    "new URL('http://%ef%bc%85%ef%bc%94%ef%bc%91.com/').host",
    "new URL('file://localhost/x').href",
    "new URL('file://LOCALHOST/x').href",
    "new URL('file:c:\\\\foo\\\\bar').href",
    "new URL('file:/C|/x').href",
    "new URL('..', 'file:///C:/').href",
    "new URL('/x', 'file://host/C:/a').href",
    "new URL('file://1.2.3/').href",
    "new URL('non-spec:/.//p').href",
    "new URL('non-spec:/..//p').href",
    "new URL('http://h/\\u0000\\u0009\\u001f !\"#$%&\\'()*+,-./').href",
    "new URL('http://h/?\\u0000\\u001f !\"#$%&\\'()*+,-./<>`{}').href",
    "new URL('foo://h/?\\u0000\\u001f !\"#$%&\\'()*+,-./<>`{}').href",
    "new URL('http://h/#\\u0000\\u001f !\"#$%&\\'()*+,-./<>`{}').href",
    "new URL('http://u\\u0000:p\\u00e9 !\"#$%&\\'()@h/').href",
    "new URL('http://h:80/').port + '|' + new URL('https://h:443/').port + '|' + new URL('ftp://h:21/').port + '|' + new URL('ws://h:443/').port",
  ];
  for (var c = 0; c < CASES.length; c++) {
    var src = CASES[c];
    if (/^new URLSearchParams/.test(src) && !/; /.test(src)) src = 'var p = ' + src + '; p';
    else if (/^new URLSearchParams/.test(src)) src = 'var p = ' + src;
    var parts = src.split('; '); parts[parts.length - 1] = 'return ' + parts[parts.length - 1]; src = parts.join('; ');
    var f; try { f = new Function(src); } catch (e) { out('case ' + c + ' COMPILE ' + e); continue; }
    out('case ' + c + ' ' + CASES[c].slice(0, 70) + ' => ' + ex(function () { var r = f(); return r instanceof URLSearchParams ? pairs(r) + ' / ' + r : r; }));
  }
}
