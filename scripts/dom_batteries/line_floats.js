// Floats met in the middle of a line: seeded paragraphs of words with
// floats (spans and images of seeded sizes, margins, sides and clears)
// standing between the words, some inside nested inline elements with
// padding and borders, some after a br, some wider than the room the line
// leaves; some paragraphs have text-indent, right or centred text, or a
// float before them. Each float prints its margin-box rectangle relative
// to the paragraph, each word span its client rectangles, and the
// paragraph its height, rounded.
// compare: by key
function main() {
  var R = rng(7193);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function int(lo, hi) { return lo + Math.floor(R() * (hi - lo + 1)); }
  var WORDS = ['ab', 'line', 'x', 'text', 'wide words', 'mm', 'of', 'Qy', 'longer word', 'in'];
  var IMG = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>');
  var sb = document.getElementById('sandbox');
  var ids;
  function id(kind) { var v = kind + ids.length; ids.push(v); return v; }
  function floatBox() {
    var st = 'float:' + pick(['left', 'right', 'left', 'right', 'inline-start']) + ';';
    if (R() < 0.25) st += 'clear:' + pick(['left', 'right', 'both']) + ';';
    if (R() < 0.3) st += 'margin:' + int(0, 6) + 'px ' + int(0, 8) + 'px;';
    var w = int(8, 140), h = int(6, 50);
    if (R() < 0.2) return '<img id=' + id('f') + ' src="' + IMG + '" style="' + st + 'width:' + w + 'px;height:' + h + 'px">';
    var inner = R() < 0.3 ? pick(WORDS) : '';
    if (inner) return '<span id=' + id('f') + ' style="' + st + 'background:#ccc">' + inner + '</span>';
    return '<span id=' + id('f') + ' style="' + st + 'width:' + w + 'px;height:' + h + 'px"></span>';
  }
  function words(n) {
    var s = '';
    for (var i = 0; i < n; i++) s += '<span id=' + id('w') + '>' + pick(WORDS) + '</span>' + (R() < 0.8 ? ' ' : '');
    return s;
  }
  function run(depth) {
    var s = '', n = int(2, 6);
    for (var i = 0; i < n; i++) {
      var k = R();
      if (k < 0.45) s += words(int(1, 4));
      else if (k < 0.75) s += floatBox();
      else if (k < 0.8) s += '<br>';
      else if (depth < 2) {
        var st = R() < 0.5 ? 'padding:0 ' + int(0, 6) + 'px;' : '';
        if (R() < 0.4) st += 'border:' + int(1, 3) + 'px solid;';
        if (R() < 0.3) st += 'font-size:' + int(10, 24) + 'px;';
        s += '<span style="' + st + '">' + run(depth + 1) + '</span>';
      } else s += words(1);
    }
    return s;
  }
  function r1(v) { return Math.round(v); }
  function rect(r, o) { return [r1(r.left - o.left), r1(r.top - o.top), r1(r.width), r1(r.height)].join(','); }
  for (var c = 0; c < 80; c++) {
    ids = [];
    var st = 'width:' + int(100, 360) + 'px;font:' + pick([16, 13, 20]) + 'px ' + pick(['serif', 'sans-serif', 'monospace']) +
      ';line-height:' + pick(['normal', 'normal', '1.5', '24px']) + ';';
    if (R() < 0.15) st += 'text-indent:' + int(-10, 30) + 'px;';
    if (R() < 0.2) st += 'text-align:' + pick(['right', 'center']) + ';';
    var before = R() < 0.2 ? '<div style="float:' + pick(['left', 'right']) + ';width:' + int(20, 80) + 'px;height:' + int(10, 60) + 'px"></div>' : '';
    sb.innerHTML = '<div id=box style="display:flow-root;width:400px">' + before + '<div id=p style="' + st + '">' + run(0) + '</div></div>';
    var o = document.getElementById('box').getBoundingClientRect();
    for (var j = 0; j < ids.length; j++) {
      var el = document.getElementById(ids[j]);
      if (ids[j][0] === 'f') {
        var cs = getComputedStyle(el), b = el.getBoundingClientRect();
        var ml = parseFloat(cs.marginLeft), mt = parseFloat(cs.marginTop);
        out('c' + c + ' ' + ids[j] + ' => ' + [r1(b.left - ml - o.left), r1(b.top - mt - o.top), r1(b.width), r1(b.height)].join(','));
      } else {
        var list = Array.prototype.map.call(el.getClientRects(), function (r) { return rect(r, o); });
        out('c' + c + ' ' + ids[j] + ' => ' + list.join(' '));
      }
    }
    out('c' + c + ' p => ' + r1(document.getElementById('p').getBoundingClientRect().height) + ' box ' + r1(o.height));
  }
  sb.innerHTML = '';
}
