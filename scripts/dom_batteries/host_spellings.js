// compare: by key
// Host names as URLs parse them: code points that map to nothing (soft
// hyphen, zero-width and variation characters), spaces and other forbidden
// code points written plainly, percent-encoded or as other Unicode spaces,
// full-width letters and dots, and what links, forms and the URL setters
// make of them. Two spellings that parse to one host reach one server.
function main() {
  var HOSTS = ['a\u00adb.com', 'a%C2%ADb.com', '\u00adab.com', 'ab.com\u00ad', 'a\u200bb.com', 'a%E2%80%8Bb.com',
    'a\u200cb.com', 'a\u200db.com', 'a\u2060b.com', 'a\ufeffb.com', 'a\u034fb.com', 'a\ufe00b.com', 'a\u180eb.com',
    'a\u115fb.com', 'a\u3164b.com', 'a\u1806b.com', 'a\u17b4b.com', 'a b.com', 'a%20b.com', 'a\u00a0b.com',
    'a%C2%A0b.com', 'a\u3000b.com', 'a\u2002b.com', 'a\u2028b.com', 'a\u0085b.com', 'a\tb.com', 'a\nb.com',
    'a\u0000b.com', 'a%00b.com', 'a\u0001b.com', 'a\u007fb.com', 'a<b.com', 'a>b.com', 'a^b.com', 'a|b.com',
    'a%b.com', 'a%25b.com', 'a[b.com', 'a]b.com', 'a\\b.com', 'a*b.com', 'a_b.com', 'a!b.com', 'a"b.com',
    'a\'b.com', 'a{b.com', 'a`b.com', 'a,b.com', 'a;b.com', 'a=b.com', 'a&b.com', 'a+b.com', 'a$b.com', 'a(b.com',
    '\uff41\uff42.com', 'a\uff0eb.com', 'a\u3002b.com', 'a\uff61b.com', 'a\u2024b.com', 'a\ufe52b.com',
    'a\u2488b.com', '\u2100.com', 'a\u0338b.com', 'a\u2215b.com', 'a\uff0fb.com', 'a\u2044b.com', 'a\ufe6bb.com',
    'a\uff20b.com', 'a\ufe5fb.com', 'a\uff03b.com', 'a\uff1fb.com', 'a\uff1ab.com', 'a\ufffdb.com',
    'a\ud800b.com', 'a\u00dfb.de', 'A\u0130b.com', 'a\u03c2b.gr', 'xn--a.com', 'xn--zca.de', 'xn--.com',
    'xn--ls8h.la', 'a..b.com', 'a.b.com.', '.a.com', '%41b.com', 'a%2eb.com', 'a%2Eb.com', '%e4%bd%a0.com',
    '%ff.com', '0x7f.1', '127.0.0.1.', '1.2.3.4.5', '%31%32%37.0.0.1', '\uff11\uff12\uff17.0.0.1',
    '\u0661.com', 'a\u0301.com', '\u0301a.com', 'a-.com', '-a.com', 'ab--c.com', 'a' + 'b'.repeat(63) + '.com',
    '\u05d0a.com', 'a.\u05d0', '\u05d01.com'];
  function show(s) {
    return JSON.stringify(s).replace(/[\u0080-\uffff]/g, function (c) {
      return '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0');
    });
  }
  HOSTS.forEach(function (h) {
    out('url ' + show(h) + ' => ' + ex(function () { return new URL('http://' + h + '/p').host; }));
  });
  // The same spellings through an anchor, the host setter and a non-special
  // scheme, which keeps its host opaque.
  HOSTS.slice(0, 40).forEach(function (h) {
    out('anchor ' + show(h) + ' => ' + ex(function () {
      var a = document.createElement('a');
      a.href = 'http://' + h + '/p';
      return a.host + ' ' + a.href;
    }));
    out('setter ' + show(h) + ' => ' + ex(function () {
      var u = new URL('http://x.com/p');
      u.hostname = h;
      return u.host;
    }));
    out('opaque ' + show(h) + ' => ' + ex(function () { return new URL('foo://' + h + '/p').host; }));
  });
}
