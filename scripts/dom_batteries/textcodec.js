// Seeded byte runs (good and broken UTF-8 and UTF-16, byte order marks,
// overlong forms, surrogates encoded as UTF-8, truncated sequences) decoded
// whole and in seeded chunks with stream: true, fatal or not, BOM kept or
// not; each line is the code units decoded or the exception. Then seeded
// strings with lone surrogates through TextEncoder.encode and encodeInto
// with short destinations, and a table of labels and odd arguments.
var PIECES = [[0x61], [0x7f], [0x00], [0xc3, 0xa9], [0xe2, 0x82, 0xac], [0xf0, 0x9f, 0x98, 0x80], [0xef, 0xbb, 0xbf], [0xfe, 0xff], [0xff, 0xfe], [0xc3], [0xe2, 0x82], [0xf0, 0x9f, 0x98],
  [0x80], [0xbf], [0xc0, 0x80], [0xc1, 0xbf], [0xe0, 0x80, 0x80], [0xe0, 0x9f, 0xbf], [0xed, 0xa0, 0x80], [0xed, 0xbf, 0xbf], [0xf4, 0x90, 0x80, 0x80], [0xf5], [0xf8, 0x88, 0x80, 0x80, 0x80],
  [0xfe], [0xff], [0xf0, 0x80], [0xe1, 0x41], [0xf1, 0x80, 0x41], [0x00, 0xd8], [0x00, 0xdc], [0x3d, 0xd8, 0x00, 0xde], [0x41, 0x00], [0xd8, 0x3d, 0xde, 0x00], [0x00, 0x41]];
function units(s) {
  var a = [];
  for (var i = 0; i < s.length; i++) a.push(s.charCodeAt(i).toString(16));
  return a.join(' ');
}
function main() {
  var R = rng(2718);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var ENCODINGS = ['utf-8', 'utf-16le', 'utf-16be'];
  for (var i = 0; i < 800; i++) {
    var bytes = [];
    var n = 1 + Math.floor(R() * 7);
    for (var j = 0; j < n; j++) bytes = bytes.concat(pick(PIECES));
    var enc = R() < 0.6 ? 'utf-8' : pick(ENCODINGS);
    var fatal = R() < 0.3, ignoreBOM = R() < 0.3;
    var chunks = [];
    if (R() < 0.6) {
      var at = 0;
      while (at < bytes.length) { var len = 1 + Math.floor(R() * 3); chunks.push(bytes.slice(at, at + len)); at += len; }
    }
    var reuse = R() < 0.3;
    var r = ex(function () {
      var d = new TextDecoder(enc, { fatal: fatal, ignoreBOM: ignoreBOM });
      if (!chunks.length) return units(d.decode(new Uint8Array(bytes)));
      var parts = [];
      for (var c = 0; c < chunks.length; c++) {
        try { parts.push(units(d.decode(new Uint8Array(chunks[c]), { stream: true }))); } catch (e) { parts.push('!' + e.name); }
      }
      try { parts.push(units(d.decode())); } catch (e) { parts.push('!' + e.name); }
      if (reuse) parts.push('again ' + ex(function () { return units(d.decode(new Uint8Array(bytes))); }));
      return parts.join(' / ');
    });
    out(i + ' ' + enc + (fatal ? ' fatal' : '') + (ignoreBOM ? ' keepbom' : '') + ' [' + bytes.map(function (b) { return b.toString(16); }).join(' ') + ']' +
      (chunks.length ? ' by ' + chunks.map(function (c) { return c.length; }).join('') : '') + ' => ' + r);
  }
  var CHARS = ['a', '\u00e9', '\u20ac', '\ud83d\ude00', '\ud800', '\udc00', '\u0000', '\uffff', '\ufeff', '\u07ff', '\u0800'];
  var enc8 = new TextEncoder();
  for (var k = 0; k < 300; k++) {
    var s = '';
    var m = Math.floor(R() * 6);
    for (var q = 0; q < m; q++) s += pick(CHARS);
    var size = Math.floor(R() * 10);
    var off = Math.floor(R() * 3);
    var r2 = ex(function () {
      var whole = Array.from(enc8.encode(s)).join(',');
      var buf = new Uint8Array(size + off);
      var res = enc8.encodeInto(s, off ? buf.subarray(off) : buf);
      return whole + ' | ' + res.read + ' ' + res.written + ' [' + Array.from(buf).join(',') + ']';
    });
    out('enc ' + k + ' ' + units(s) + ' into ' + size + '+' + off + ' => ' + r2);
  }
  var CASES = [
    "new TextDecoder().encoding + ' ' + new TextDecoder().fatal + ' ' + new TextDecoder().ignoreBOM",
    "new TextDecoder(' UTF8 ').encoding",
    "new TextDecoder('unicode-1-1-utf-8').encoding",
    "new TextDecoder('utf-16').encoding",
    "new TextDecoder('UCS-2').encoding",
    "new TextDecoder('unicodefffe').encoding",
    "new TextDecoder('latin1').encoding",
    "new TextDecoder('ascii').encoding",
    "new TextDecoder('iso-8859-1').encoding",
    "new TextDecoder('l9').encoding",
    "new TextDecoder('x-user-defined').encoding",
    "new TextDecoder('sjis').encoding",
    "new TextDecoder('gbk').encoding",
    "new TextDecoder('gb2312').encoding",
    "new TextDecoder('euc-kr').encoding",
    "new TextDecoder('big5-hkscs').encoding",
    "new TextDecoder('koi').encoding",
    "new TextDecoder('replacement').encoding",
    "new TextDecoder('iso-2022-kr').encoding",
    "new TextDecoder('utf-7').encoding",
    "new TextDecoder('\\u0130so-8859-1').encoding",
    "new TextDecoder('utf-8\\u000c').encoding",
    "new TextDecoder('utf-8\\u000b').encoding",
    "new TextDecoder(null).encoding",
    "new TextDecoder(undefined).encoding",
    "new TextDecoder('utf-8', null).fatal",
    "new TextDecoder('utf-8', {fatal: 1, ignoreBOM: 'x'}).fatal + ' ' + new TextDecoder('utf-8', {fatal: 1, ignoreBOM: 'x'}).ignoreBOM",
    "new TextDecoder('utf-8', 5).fatal",
    "new TextDecoder().decode()",
    "new TextDecoder().decode(null)",
    "new TextDecoder().decode(undefined, {stream: true})",
    "new TextDecoder().decode(new ArrayBuffer(2))",
    "new TextDecoder().decode(new Uint16Array([0x4241]))",
    "new TextDecoder().decode(new DataView(new Uint8Array([0x61, 0x62, 0x63]).buffer, 1, 1))",
    "new TextDecoder().decode(new Uint8Array([0x61, 0x62, 0x63]).subarray(2))",
    "new TextDecoder().decode([0x61])",
    "new TextDecoder().decode('ab')",
    "new TextDecoder('windows-1252').decode(new Uint8Array([0x80, 0x81, 0x9f, 0xff]))",
    "new TextDecoder('latin1').decode(new Uint8Array([0x80, 0x8d, 0xa4]))",
    "new TextDecoder('x-user-defined').decode(new Uint8Array([0x41, 0x80, 0xff]))",
    "new TextDecoder('iso-8859-2').decode(new Uint8Array([0xa1, 0xff]))",
    "new TextDecoder('koi8-r').decode(new Uint8Array([0xc1, 0xff]))",
    "new TextDecoder('windows-1251').decode(new Uint8Array([0x98, 0xc0]))",
    "new TextDecoder('utf-16le').decode(new Uint8Array([0x41, 0x00, 0x42]))",
    "new TextDecoder('utf-16be', {fatal: true}).decode(new Uint8Array([0x00, 0x41, 0x00]))",
    "new TextDecoder('utf-16le').decode(new Uint8Array([0xfe, 0xff, 0x41, 0x00]))",
    "new TextDecoder('utf-8').decode(new Uint8Array([0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x41]))",
    "var d = new TextDecoder(); d.decode(new Uint8Array([0xef, 0xbb]), {stream: true}) + '|' + d.decode(new Uint8Array([0xbf, 0x41]))",
    "var d = new TextDecoder(); d.decode(new Uint8Array([0xef, 0xbb, 0xbf]), {stream: true}) + '|' + d.decode(new Uint8Array([0xef, 0xbb, 0xbf, 0x42]))",
    "var d = new TextDecoder(); d.decode(new Uint8Array([0xe2]), {stream: true}); d.decode(new Uint8Array([0x41]))",
    "var d = new TextDecoder('utf-8', {fatal: true}); try { d.decode(new Uint8Array([0xe2]), {stream: true}); return d.decode() } catch (e) { return e.name + '|' + d.decode(new Uint8Array([0x41])) }",
    "var d = new TextDecoder(); var u = new Uint8Array([0xe2, 0x82]); var a = d.decode(u, {stream: true}); u[0] = 0x41; a + '|' + d.decode(new Uint8Array([0xac]))",
    "Object.prototype.toString.call(new TextEncoder().encode('a'))",
    "new TextEncoder().encoding + ' ' + new TextEncoder('utf-16').encoding",
    "Array.from(new TextEncoder().encode()).join()",
    "Array.from(new TextEncoder().encode(undefined)).join()",
    "Array.from(new TextEncoder().encode(null)).join()",
    "return Array.from(new TextEncoder().encode({toString: function () { return '\\u00e9' }})).join()",
    "JSON.stringify(new TextEncoder().encodeInto('abc', new Uint8Array(0)))",
    "try { new TextEncoder().encodeInto('a', new Uint16Array(2)); return 'ok' } catch (e) { return e.name }",
    "try { return new TextEncoder().encodeInto('a') } catch (e) { return e.name }",
    "try { return TextDecoder('utf-8') } catch (e) { return e.name }",
    "try { return new TextDecoder().decode.call({}, new Uint8Array(1)) } catch (e) { return e.name }",
    "var b = new ArrayBuffer(4); var v = new Uint8Array(b); structuredClone(b, {transfer: [b]}); try { return new TextDecoder().decode(v) } catch (e) { return e.name }",
    "new TextDecoder('utf-8', {fatal: true}).decode(new Uint8Array([0xef, 0xbf, 0xbf, 0xef, 0xbf, 0xbe])).length",
  ];
  for (var c = 0; c < CASES.length; c++) {
    var src = CASES[c];
    if (!/return /.test(src)) { var parts = src.split('; '); parts[parts.length - 1] = 'return ' + parts[parts.length - 1]; src = parts.join('; '); }
    var f; try { f = new Function(src); } catch (e) { out('case ' + c + ' COMPILE ' + e); continue; }
    out('case ' + c + ' ' + CASES[c].slice(0, 70) + ' => ' + ex(function () { var r = f(); return typeof r === 'string' ? JSON.stringify(r) : r; }));
  }
}
