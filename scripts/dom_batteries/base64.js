// Seeded texts through atob (the alphabet, ASCII white space anywhere,
// padding in and out of place, characters outside the alphabet, lengths of
// every remainder) and seeded strings through btoa (Latin-1 and beyond),
// each line the character codes decoded, the text encoded, or the
// exception; then btoa of atob's answer where atob succeeded.
function main() {
  var R = rng(6464);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var ALPHA = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var ODD = [' ', '\t', '\n', '\f', '\r', '\u000b', '\u00a0', '=', '==', '-', '_', '.', '%', '\u00ff', '\u0100', '\u0000', '*'];
  function codes(s) { var a = []; for (var i = 0; i < s.length; i++) a.push(s.charCodeAt(i)); return a.join(','); }
  for (var i = 0; i < 700; i++) {
    var n = Math.floor(R() * 14), s = '';
    for (var j = 0; j < n; j++) s += R() < 0.8 ? ALPHA[Math.floor(R() * 64)] : pick(ODD);
    if (R() < 0.3) s += pick(['=', '==', '===', ' =', '= ', '=A']);
    var r = ex(function () { var d = atob(s); return codes(d) + ' | ' + btoa(d); });
    out(i + ' ' + JSON.stringify(s) + ' => ' + r);
  }
  for (var k = 0; k < 200; k++) {
    var m = Math.floor(R() * 8), t = '';
    for (var q = 0; q < m; q++) t += String.fromCharCode(R() < 0.9 ? Math.floor(R() * 256) : pick([0x100, 0x20ac, 0xd800, 0xffff]));
    out('btoa ' + k + ' ' + codes(t) + ' => ' + ex(function () { return btoa(t); }));
  }
  var CASES = [
    "atob(undefined)", "atob(null)", "atob(12)", "atob({toString: function () { return 'QQ' }})", "btoa(undefined)", "btoa(null)", "btoa(true)",
    "atob()", "btoa()", "typeof atob.call(undefined, 'QQ')", "atob.length + ' ' + btoa.length + ' ' + atob.name",
    "(function () { try { atob('!') } catch (e) { return e.name + ' ' + e.code + ' ' + (e instanceof DOMException) } })()",
    "(function () { try { btoa('\\u0100') } catch (e) { return e.name + ' ' + e.code } })()",
  ];
  for (var c = 0; c < CASES.length; c++) {
    var f; try { f = new Function('return ' + CASES[c]); } catch (e) { out('case ' + c + ' COMPILE ' + e); continue; }
    out('case ' + c + ' ' + CASES[c] + ' => ' + ex(function () { var v = f(); return typeof v === 'string' ? JSON.stringify(v) : v; }));
  }
}
