// vertical-align on inline boxes in seeded paragraphs: spans aligned to
// the line's top or bottom, middle, text-top, text-bottom, sub, super,
// lengths and percentages, with their own font sizes and line heights,
// nested in one another and holding text, inline-blocks, images and text
// fields. Each case prints the block's height, and for each span and
// atomic box its rectangle relative to the block, rounded.
// compare: by key
function main() {
  var R = rng(9061);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function int(lo, hi) { return lo + Math.floor(R() * (hi - lo + 1)); }
  var WORDS = ['ab', 'line', 'x', 'text', 'Qy', 'mm', 'of'];
  var ALIGN = ['baseline', 'top', 'top', 'bottom', 'bottom', 'middle', 'middle', 'text-top', 'text-bottom',
               'sub', 'super', '5px', '-7px', '50%', '-30%'];
  var IMG = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>');
  var sb = document.getElementById('sandbox');
  var ids = [];
  function id() { var s = 'e' + ids.length; ids.push(s); return s; }
  function atomic() {
    var va = R() < 0.6 ? 'vertical-align:' + pick(ALIGN) + ';' : '';
    var k = R();
    if (k < 0.3) return '<img id=' + id() + ' src="' + IMG + '" style="width:' + int(4, 30) + 'px;height:' +
      int(4, 50) + 'px;' + va + '">';
    if (k < 0.45) return '<input id=' + id() + ' style="width:40px;' + va + '">';
    var inner = R() < 0.5 ? pick(WORDS) : '';
    return '<span id=' + id() + ' style="display:inline-block;width:' + int(2, 40) + 'px;height:' + int(0, 50) +
      'px;' + va + '">' + inner + '</span>';
  }
  function inline(depth) {
    var st = 'vertical-align:' + pick(ALIGN) + ';';
    if (R() < 0.4) st += 'font-size:' + int(8, 32) + 'px;';
    if (R() < 0.35) st += 'line-height:' + pick(['normal', '1', '0', '2', int(6, 50) + 'px']) + ';';
    if (R() < 0.15) st += 'padding:' + int(0, 5) + 'px;';
    var body = '', n = int(1, 3);
    for (var i = 0; i < n; i++) {
      var k = R();
      if (k < 0.3) body += atomic();
      else if (k < 0.7 || depth >= 2) body += pick(WORDS) + (R() < 0.4 ? ' ' : '');
      else body += inline(depth + 1);
    }
    return '<span id=' + id() + ' style="' + st + '">' + body + '</span>';
  }
  function r1(v) { return Math.round(v); }
  function rect(r, o) { return [r1(r.left - o.left), r1(r.top - o.top), r1(r.width), r1(r.height)].join(','); }
  for (var c = 0; c < 150; c++) {
    ids = [];
    var html = '', n = int(1, 4);
    for (var i = 0; i < n; i++) {
      html += (R() < 0.6 ? pick(WORDS) + ' ' : '') + (R() < 0.8 ? inline(0) : atomic()) + (R() < 0.5 ? ' ' + pick(WORDS) : '');
    }
    var lh = pick(['normal', 'normal', '1.5', '20px', '1', '40px']);
    sb.innerHTML = '<div id=box style="width:' + int(150, 500) + 'px;font:' + pick([16, 13, 20]) + 'px ' +
      pick(['serif', 'sans-serif', 'monospace']) + ';line-height:' + lh + '">' + html + '</div>';
    var box = document.getElementById('box'), o = box.getBoundingClientRect();
    out('c' + c + ' box => ' + Math.round(o.height * 10) / 10);
    for (var j = 0; j < ids.length; j++) {
      var el = document.getElementById(ids[j]);
      out('c' + c + ' ' + ids[j] + ' => ' + rect(el.getBoundingClientRect(), o));
    }
  }
  sb.innerHTML = '';
}
