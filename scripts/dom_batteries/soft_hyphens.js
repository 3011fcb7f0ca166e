// Lines of seeded paragraphs of long words with soft hyphens at random
// places: widths 60 to 400 px, three families and several sizes, some
// words inside spans with borders and padding, some paragraphs under
// hyphens: none. Each case prints the paragraph's height, the client
// rectangles of a span around all its content (one per line: where each
// line ends), those of the inner spans, and the min-content width of the
// same content.
// compare: by key
// The case whose markup is printed too, when one needs looking into.
var DEBUG = -1;
function main() {
  var R = rng(5113);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function int(lo, hi) { return lo + Math.floor(R() * (hi - lo + 1)); }
  var LETTERS = 'abcdefghiklmnoprstuwyzADGKMSTW';
  function word() {
    var n = int(4, 24), w = '';
    for (var i = 0; i < n; i++) {
      w += LETTERS[int(0, LETTERS.length - 1)];
      if (i > 0 && i < n - 1 && R() < 0.22) w += '&shy;';
    }
    return w;
  }
  var sb = document.getElementById('sandbox');
  function r1(v) { return Math.round(v); }
  function rect(r, o) { return [r1(r.left - o.left), r1(r.top - o.top), r1(r.width), r1(r.height)].join(','); }
  // A line's rectangles may be several (a hyphen the line ends with, the
  // text beside an inner span): those that touch are joined, one per line.
  function rects(el, o) {
    var lines = [];
    Array.prototype.forEach.call(el.getClientRects(), function (r) {
      var last = lines[lines.length - 1];
      if (last && Math.abs(last.right - r.left) < 0.5) {
        last.right = r.right;
        last.top = Math.min(last.top, r.top);
        last.bottom = Math.max(last.bottom, r.bottom);
      } else {
        lines.push({left: r.left, top: r.top, right: r.right, bottom: r.bottom});
      }
    });
    return lines.map(function (r) {
      return rect({left: r.left, top: r.top, width: r.right - r.left, height: r.bottom - r.top}, o);
    }).join(' ');
  }
  for (var c = 0; c < 80; c++) {
    var spans = 0, body = '';
    var n = int(1, 5);
    for (var i = 0; i < n; i++) {
      var w = word();
      if (R() < 0.35) {
        w = '<span id=s' + spans + ' style="border:' + int(1, 3) + 'px solid;padding:0 ' + int(0, 5) + 'px">' + w +
          '</span>';
        spans++;
      }
      body += w + (i + 1 < n ? ' ' : '');
    }
    var font = pick([12, 14, 16, 20, 24]) + 'px/30px ' + pick(['serif', 'sans-serif', 'monospace']);
    var none = R() < 0.2 ? 'hyphens:none;' : '';
    sb.innerHTML = '<div id=box style="width:' + int(60, 400) + 'px;font:' + font + ';' + none + '"><span id=all>' +
      body + '</span></div><div id=min style="width:min-content;font:' + font + ';' + none + '">' + body + '</div>';
    var o = document.getElementById('box').getBoundingClientRect();
    var key = 'c' + c + ' ';
    if (c == DEBUG) out(key + 'html => ' + sb.innerHTML);
    out(key + 'box => ' + r1(o.height) + ' min ' + Math.ceil(document.getElementById('min').getBoundingClientRect().width - 0.02));
    out(key + 'all => ' + rects(document.getElementById('all'), o));
    for (var j = 0; j < spans; j++) out(key + 's' + j + ' => ' + rects(document.getElementById('s' + j), o));
  }
  sb.innerHTML = '';
}
