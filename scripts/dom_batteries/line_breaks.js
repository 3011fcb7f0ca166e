// Where lines may break: seeded strings of letters, digits, numbers with
// signs and units, URLs, ASCII punctuation, brackets and quotes of every
// kind, CJK, Hangul, dashes, no-break and zero-width spaces, soft hyphens,
// combining marks and emoji, laid out in boxes 1px wide, so that every
// opportunity is taken. Each case prints the string with "¦" before every
// character that starts a line (read from the rectangles of a range over
// each character), under white-space normal, pre-wrap, overflow-wrap
// anywhere, and with the string's tokens spread over inline elements.
// compare: by key
function main() {
  var R = rng(14071);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function int(lo, hi) { return lo + Math.floor(R() * (hi - lo + 1)); }
  function some(chars, lo, hi) {
    var n = int(lo, hi), s = '';
    for (var i = 0; i < n; i++) s += pick(chars);
    return s;
  }
  var LETTERS = Array.from('abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ');
  var DIGITS = Array.from('0123456789');
  var PUNCT = Array.from('!"#$%&\'()*+,-./:;<=>?@[\\]^_`{|}~');
  var OPEN = ['(', '[', '{', '<', '\u201c', '\u2018', '\u00ab', '\u300c', '\uff08', '\u3010', '"', "'", '\u00bf', '\u00a1'];
  var CLOSE = [')', ']', '}', '>', '\u201d', '\u2019', '\u00bb', '\u300d', '\uff09', '\u3011', '"', "'", '!', '?'];
  var CJK = Array.from('\u6f22\u5b57\u304b\u306a\u30ab\u30ca\u3041\u30fc\u3005\u3002\u3001\ud55c\uad6d\uc5b4\uff0c\uff01');
  var SPECIAL = ['\u2014', '\u2013', '\u00a0', '\u200b', '\u00ad', '\u2026', '\u2010', '\u2011', '\u00e9', '\u03b1',
                 'e\u0301', '\u05d0', '\u00a3', '\u20ac', '\u00b0', '\u2030', '\ud83d\ude00', '\u2060', '\u0e01'];
  var KINDS = [
    function () { return some(LETTERS, 1, 6); },
    function () { return some(LETTERS, 1, 6); },
    function () { return (R() < 0.4 ? pick(['-', '+', '$', '\u00a3', '(']) : '') + some(DIGITS, 1, 4) +
                         (R() < 0.4 ? pick(['.', ',', ':', '/']) + some(DIGITS, 1, 3) : '') +
                         (R() < 0.3 ? pick(['%', ')', '\u00b0', '\u20ac', 'px']) : ''); },
    function () { return pick(['http://', 'https://', '']) + some(LETTERS, 2, 5) + '.' + pick(['com', 'org']) +
                         pick(['/', '/a-b/', '/x?y=1&z=2', '/p%20q#f', '/~u/']); },
    function () { return some(PUNCT, 1, 3); },
    function () { return some(PUNCT, 1, 2) + some(LETTERS.concat(DIGITS), 1, 3) + some(PUNCT, 1, 2); },
    function () { var i = int(0, OPEN.length - 1); return OPEN[i] + some(LETTERS, 1, 4) + CLOSE[i]; },
    function () { return some(CJK, 1, 4); },
    function () { return some(LETTERS, 0, 2) + pick(SPECIAL) + some(LETTERS, 0, 2); },
    function () { return '[\\u' + some(DIGITS, 4, 4) + '-\\u' + some(DIGITS, 4, 4) + ']'; },
  ];
  function string() {
    var n = int(2, 7), tokens = [];
    for (var i = 0; i < n; i++) tokens.push(pick(KINDS)());
    return tokens;
  }
  var VARIANTS = [
    ['normal', 'white-space: normal'],
    ['pre-wrap', 'white-space: pre-wrap'],
    ['anywhere', 'overflow-wrap: anywhere'],
    ['spans', 'white-space: normal'],
  ];
  var sb = document.body.appendChild(document.createElement('div'));
  // The characters whose place tells nothing: spaces, which hang at line
  // ends, and the invisible ones a line may end with.
  function silent(c) { return c === ' ' || c === '\u200b' || c === '\u00ad' || c === '\u2060'; }
  function marked(box) {
    var walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT), node, out = '', prev = null;
    while ((node = walker.nextNode())) {
      var s = node.data;
      for (var i = 0; i < s.length;) {
        var n = s.charCodeAt(i) >= 0xd800 && s.charCodeAt(i) < 0xdc00 ? 2 : 1;
        var c = s.substr(i, n);
        if (!silent(c)) {
          var r = document.createRange();
          r.setStart(node, i);
          r.setEnd(node, i + n);
          var rs = r.getClientRects();
          if (rs.length) {
            var top = rs[0].top;
            if (prev !== null && top > prev + 1) out += '\u00a6';
            prev = top;
          }
        }
        out += c;
        i += n;
      }
    }
    return out;
  }
  for (var k = 0; k < 300; k++) {
    var tokens = string(), joints = [];
    for (var j = 0; j + 1 < tokens.length; j++) joints.push(R() < 0.55 ? ' ' : '');
    VARIANTS.forEach(function (v) {
      var box = sb.appendChild(document.createElement('div'));
      box.style.cssText = 'width: 1px; font: 16px monospace; ' + v[1];
      if (v[0] === 'spans') {
        tokens.forEach(function (t, j) {
          box.appendChild(document.createElement('span')).textContent = t;
          if (j < joints.length && joints[j]) box.appendChild(document.createTextNode(joints[j]));
        });
      } else {
        box.textContent = tokens.map(function (t, j) { return t + (j < joints.length ? joints[j] : ''); }).join('');
      }
      out('c' + k + ' ' + v[0] + ' => ' + marked(box));
      sb.removeChild(box);
    });
  }
}
