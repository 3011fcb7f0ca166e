// compare: by key
// Seeded one-line paragraphs (ltr or rtl) of Latin, Hebrew and number
// words, some of them in spans whose unicode-bidi and direction vary (and
// spans in spans): each span's left edge and width, rounded to whole
// pixels, and those of the paragraph's text as a whole, as its bidi
// reordering of the line places them.
function main() {
  var R = rng(4711);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var LTR = ['abc', 'Hello', 'xyz', 'word'];
  var RTL = ['\u05e9\u05dc\u05d5\u05dd', '\u05d0\u05d1\u05d2', '\u05e2\u05d5\u05dc\u05dd'];
  var NUM = ['123', '4.5', '2027', '(7)'];
  var BIDI = ['normal', 'embed', 'isolate', 'bidi-override', 'isolate-override', 'plaintext'];
  function words() {
    var w = [];
    for (var i = 0, k = 1 + Math.floor(R() * 3); i < k; i++) w.push(pick(pick([LTR, RTL, RTL, NUM])));
    return w.join(' ');
  }
  var host = document.createElement('div');
  host.style.cssText = 'font: 16px "DejaVu Sans"; width: 900px; position: absolute; left: 0; top: 0';
  document.body.appendChild(host);
  for (var n = 0; n < 150; n++) {
    var p = document.createElement('div');
    p.dir = pick(['ltr', 'rtl']);
    p.style.whiteSpace = 'nowrap';
    var spans = [], text = [];
    for (var i = 0, k = 2 + Math.floor(R() * 4); i < k; i++) {
      if (R() < 0.5) { p.appendChild(document.createTextNode(words() + ' ')); text.push('t'); continue; }
      var s = document.createElement('span');
      s.style.unicodeBidi = pick(BIDI);
      s.style.direction = pick(['ltr', 'rtl', '']);
      s.textContent = words();
      if (R() < 0.25) {
        var inner = document.createElement('span');
        inner.style.unicodeBidi = pick(BIDI);
        inner.style.direction = pick(['ltr', 'rtl']);
        inner.textContent = words();
        s.appendChild(inner);
        spans.push(inner);
      }
      spans.push(s);
      p.appendChild(s);
      p.appendChild(document.createTextNode(' '));
      text.push(s.style.unicodeBidi + '/' + (s.style.direction || '-'));
    }
    host.appendChild(p);
    var rects = spans.map(function (s) {
      var r = s.getBoundingClientRect();
      return Math.round(r.left) + '+' + Math.round(r.width);
    });
    out(n + ' ' + p.dir + ' ' + text.join(',') + ' => ' + rects.join(' '));
    host.removeChild(p);
  }
}
