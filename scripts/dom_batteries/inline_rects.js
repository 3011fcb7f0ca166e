// getBoundingClientRect and getClientRects of inline elements in seeded
// paragraphs: spans holding text, inline-blocks of random heights and
// vertical-align, images, and nested spans with padding, border,
// font-size and vertical-align, some holding only atomic boxes. Each
// inline element prints its rectangle and its client rectangles relative
// to the sandbox, rounded.
// compare: by key
function main() {
  var R = rng(2417);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function int(lo, hi) { return lo + Math.floor(R() * (hi - lo + 1)); }
  var WORDS = ['ab', 'line', 'x', 'text', 'wide words', 'mm', 'of', 'Qy'];
  var ALIGN = ['baseline', 'baseline', 'top', 'bottom', 'middle', 'text-top', 'text-bottom', '-4px', '6px', 'super', 'sub'];
  var IMG = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>');
  var sb = document.getElementById('sandbox');
  var spans = [];
  function atomic() {
    var va = 'vertical-align:' + pick(ALIGN) + ';';
    if (R() < 0.3) return '<img src="' + IMG + '" style="width:' + int(4, 30) + 'px;height:' + int(4, 40) + 'px;' + va + '">';
    var inner = R() < 0.4 ? pick(WORDS) : '';
    return '<span style="display:inline-block;width:' + int(2, 50) + 'px;height:' + int(0, 45) + 'px;' + va +
      (R() < 0.3 ? 'margin:0 ' + int(0, 6) + 'px;' : '') + '">' + inner + '</span>';
  }
  function inline(depth) {
    var id = 's' + spans.length, st = '';
    spans.push(id);
    if (R() < 0.35) st += 'padding:' + int(0, 6) + 'px ' + int(0, 6) + 'px;';
    if (R() < 0.3) st += 'border:' + int(1, 4) + 'px solid;';
    if (R() < 0.35) st += 'font-size:' + int(8, 30) + 'px;';
    if (R() < 0.25) st += 'vertical-align:' + pick(['super', 'sub', '5px', '-3px', 'baseline']) + ';';
    if (R() < 0.15) st += 'margin:0 ' + int(0, 8) + 'px;';
    // Some hold only atomic boxes, as rendered formulas do.
    var onlyAtomic = R() < 0.35, n = int(1, 4), body = '';
    for (var i = 0; i < n; i++) {
      var k = R();
      if (onlyAtomic || k < 0.35) body += atomic();
      else if (k < 0.75 || depth >= 2) body += pick(WORDS) + (R() < 0.5 ? ' ' : '');
      else body += inline(depth + 1);
    }
    return '<span id=' + id + ' style="' + st + '">' + body + '</span>';
  }
  function r1(v) { return Math.round(v); }
  function rect(r, o) { return [r1(r.left - o.left), r1(r.top - o.top), r1(r.width), r1(r.height)].join(','); }
  for (var c = 0; c < 60; c++) {
    spans = [];
    var html = '';
    var n = int(1, 4);
    for (var i = 0; i < n; i++) html += (R() < 0.5 ? pick(WORDS) + ' ' : '') + inline(0) + (R() < 0.5 ? ' ' + pick(WORDS) : '');
    var width = int(120, 420);
    sb.innerHTML = '<div id=box style="width:' + width + 'px;font:' + pick([16, 13, 20]) + 'px ' +
      pick(['serif', 'sans-serif', 'monospace']) + ';line-height:' + pick(['normal', 'normal', '1.5', '30px']) + '">' + html + '</div>';
    var o = document.getElementById('box').getBoundingClientRect();
    for (var j = 0; j < spans.length; j++) {
      var el = document.getElementById(spans[j]);
      var list = Array.prototype.map.call(el.getClientRects(), function (r) { return rect(r, o); });
      out('c' + c + ' ' + spans[j] + ' => ' + rect(el.getBoundingClientRect(), o) + ' | ' + list.join(' '));
    }
  }
  sb.innerHTML = '';
}
