// Seeded paragraphs set text-align: justify: widths 80 to 420 px, three
// families and several sizes, words in bordered spans, inline blocks,
// no-break spaces, forced breaks, runs of Chinese and Japanese, Hebrew
// words and right-to-left paragraphs, text-align-last, text-indent,
// letter and word spacing, pre-wrap, and nowrap text broken at <wbr>.
// Each case prints the paragraph's height, the rectangles of its words
// (ranges over the text, grouped by line), those of the first space of
// each line, the client rectangles of its spans and inline block, and
// the offset a point between two words of a line hits.
// compare: by key
var DEBUG = -1;
function main() {
  var R = rng(7321);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function int(lo, hi) { return lo + Math.floor(R() * (hi - lo + 1)); }
  var LATIN = 'abcdefghiklmnoprstuwyz', HEBREW = 'אבגדהוזחטיכלמנסעפצקרשת';
  var CJK = '漢字仮名交じり文日本語中文段落排版かなカタカナ';
  function word(letters, lo, hi) {
    var n = int(lo, hi), w = '';
    for (var i = 0; i < n; i++) w += letters[int(0, letters.length - 1)];
    return w;
  }
  var sb = document.getElementById('sandbox');
  function r1(v) { return Math.round(v); }
  for (var c = 0; c < 90; c++) {
    var ws = pick(['normal', 'normal', 'normal', 'pre-wrap', 'nowrap']);
    var rtl = R() < 0.15, hebrew = R() < 0.2, cjk = R() < 0.2;
    var parts = [], spans = 0, n = int(6, 36);
    for (var i = 0; i < n; i++) {
      var w = cjk && R() < 0.3 ? word(CJK, 2, 9) + (R() < 0.3 ? '。' : '') :
        hebrew && R() < 0.3 ? word(HEBREW, 2, 7) : word(LATIN, 1, 10);
      var roll = R();
      if (roll < 0.12) {
        w = '<span id=s' + spans++ + ' style="border:1px solid;padding:0 ' + int(0, 4) + 'px">' + w + '</span>';
      } else if (roll < 0.15) {
        w = '<span id=s' + spans++ + ' style="display:inline-block;width:' + int(10, 40) +
          'px;height:8px;background:#ccc"></span>';
      }
      var sep = i + 1 == n ? '' : R() < 0.06 ? '&nbsp;' : R() < 0.04 ? '<br>' : ws == 'nowrap' && R() < 0.5 ? ' <wbr>' :
        ws == 'pre-wrap' && R() < 0.15 ? '  ' : ' ';
      parts.push(w + sep);
    }
    // Hebrew and CJK text in monospace falls back to other fonts than Chromium's.
    var family = hebrew || cjk ? pick(['serif', 'sans-serif']) : pick(['serif', 'sans-serif', 'monospace']);
    var font = pick([12, 14, 16, 20]) + 'px/' + pick(['normal', '24px']) + ' ' + family;
    var style = 'width:' + int(80, 420) + 'px;font:' + font + ';text-align:justify;white-space:' + ws + ';';
    if (R() < 0.3)
      style += 'text-align-last:' + pick(['auto', 'start', 'end', 'left', 'right', 'center', 'justify']) + ';';
    if (rtl) style += 'direction:rtl;';
    if (R() < 0.15) style += 'text-indent:' + int(-10, 30) + 'px;';
    if (R() < 0.15) style += 'letter-spacing:' + int(0, 2) + 'px;';
    if (R() < 0.15) style += 'word-spacing:' + int(-2, 6) + 'px;';
    sb.innerHTML = '<div id=box style="' + style + '">' + parts.join('') + '</div>';
    var box = document.getElementById('box'), o = box.getBoundingClientRect();
    var key = 'c' + c + ' ';
    if (c == DEBUG) out(key + 'html => ' + sb.innerHTML);
    out(key + 'box => ' + r1(o.height));
    // The words of the paragraph's text, in order, with the space after each.
    var words = [];
    var walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT), t;
    while ((t = walker.nextNode())) {
      var re = /\S+/g, m;
      while ((m = re.exec(t.data))) {
        var rg = document.createRange(), end = m.index + m[0].length;
        rg.setStart(t, m.index);
        rg.setEnd(t, end);
        var found = {rect: rg.getBoundingClientRect(), space: null};
        if (end < t.data.length && t.data[end] == ' ') {
          rg.setStart(t, end);
          rg.setEnd(t, end + 1);
          found.space = rg.getBoundingClientRect();
        }
        words.push(found);
      }
    }
    // By line: the words' rectangles, and the first space between two
    // words of the line with the offset a point just right of its middle hits.
    var lines = {}, spaces = {}, gaps = {};
    words.forEach(function (w, i) {
      var top = r1(w.rect.top - o.top), next = words[i + 1];
      (lines[top] = lines[top] || []).push(r1(w.rect.left - o.left) + '+' + r1(w.rect.width));
      if (top in spaces || !w.space || !next || r1(next.rect.top - o.top) != top) return;
      spaces[top] = r1(w.space.left - o.left) + '+' + r1(w.space.width);
      gaps[top] = [w.space.left + w.space.width / 2, w.space.top + w.space.height / 2];
    });
    Object.keys(lines).sort(function (a, b) { return a - b; }).forEach(function (top) {
      out(key + 'line ' + top + ' => ' + lines[top].join(' ') + (top in spaces ? ' space ' + spaces[top] : ''));
      if (!(top in gaps)) return;
      var hit = document.caretRangeFromPoint(gaps[top][0] + 1, gaps[top][1]);
      out(key + 'hit ' + top + ' => ' + (hit ? hit.startOffset : 'none'));
    });
    for (var j = 0; j < spans; j++) {
      var list = Array.prototype.map.call(document.getElementById('s' + j).getClientRects(), function (r) {
        return [r1(r.left - o.left), r1(r.top - o.top), r1(r.width)].join(',');
      });
      out(key + 's' + j + ' => ' + list.join(' '));
    }
  }
  sb.innerHTML = '';
}
