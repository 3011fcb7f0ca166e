// Seeded paragraphs under word-break: break-all, break-word and
// overflow-wrap: anywhere / break-word: words of many lengths, some in
// links or spans with padding and followed by punctuation, in widths down
// to a few letters and several sizes. Each case prints its lines' text.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function word(r) {
  var n = pick(r, [2, 3, 5, 8, 13, 21, 34]), w = '';
  for (var i = 0; i < n; i++) w += pick(r, 'abcdefghijklmnopqrstuvwxyzMW01'.split(''));
  return w;
}

function lines(div) {
  var out = [], top = null, walk = document.createTreeWalker(div, NodeFilter.SHOW_TEXT), n, range = document.createRange();
  while ((n = walk.nextNode())) {
    for (var i = 0; i < n.length; i++) {
      range.setStart(n, i);
      range.setEnd(n, i + 1);
      var y = Math.round(range.getBoundingClientRect().top);
      if (y !== top) { out.push(''); top = y; }
      out[out.length - 1] += n.data[i];
    }
  }
  return out.join('|');
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'width:600px;font-family:sans-serif;margin:0;padding:0');
  for (var c = 0; c < 200; c++) {
    var r = rng(9700 + c), words = [];
    for (var k = int(r, 1, 7); k > 0; k--) {
      var w = word(r);
      if (r() < 0.3) w = '<a href=#' + (r() < 0.5 ? ' style="padding:0 3px"' : '') + '>' + w + '</a>' + pick(r, ['', '.', ',', ')', 'x']);
      words.push(w);
    }
    var st = pick(r, ['word-break:break-all', 'word-break:break-word', 'overflow-wrap:anywhere', 'overflow-wrap:break-word']);
    st += ';width:' + int(r, 20, 200) + 'px;font-size:' + pick(r, [11, 13, 14.4, 16, 19]) + 'px';
    sb.innerHTML = '<div style="' + st + '">' + words.join(' ') + '</div>';
    out(c + ' ' + st + ' => ' + lines(sb.firstChild));
  }
}
