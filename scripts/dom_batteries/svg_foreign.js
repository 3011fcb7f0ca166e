// Seeded inline svg drawings holding foreignObject elements with HTML
// inside (blocks, text, links, pointer-events: none, positioned boxes),
// placed through transforms, nested svg viewports and viewBox fits, with
// overflow left hidden or made visible: what elementFromPoint answers at a
// grid of points over the drawing, the lists elementsFromPoint answers at a
// few, the rectangles of the HTML inside (getBoundingClientRect and
// getClientRects) and the foreignObjects' computed overflow. Numbers are
// rounded to 1 decimal.
function main() {
  var R = rng(4417);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function int(n) { return Math.floor(R() * n); }
  function num(v) { return String(Math.round(v * 10) / 10).replace(/^-0$/, '0'); }
  function colour() { return pick(['red', 'green', 'blue', 'orange', 'purple', 'teal', '#ccc']); }
  var sb = document.getElementById('sandbox');
  sb.style.cssText = 'position:absolute;left:0;top:0;margin:0';
  function tf() {
    return pick(['', 'translate(15 10)', 'scale(1.5)', 'rotate(20)', 'rotate(-30 40 40)', 'matrix(1 0.3 0 1 5 0)',
      'skewX(15)', 'translate(30 5) scale(0.75 1.25)']);
  }
  var ids;
  function content(prefix) {
    var s = '', n = 1 + int(3);
    for (var i = 0; i < n; i++) {
      var id = prefix + 'c' + i, k = int(6);
      ids.push(id);
      if (k === 0) {
        s += '<div id=' + id + '><span id=' + id + 's style="font: 14px sans-serif">Some text ' + i + '</span></div>';
        ids.push(id + 's');
      } else if (k === 1) {
        s += '<a id=' + id + ' href="#x" style="display:block;width:' + (20 + int(60)) + 'px;height:' +
          (10 + int(30)) + 'px;background:' + colour() + '"></a>';
      } else if (k === 2) {
        s += '<div id=' + id + ' style="width:' + (20 + int(60)) + 'px;height:' + (10 + int(30)) +
          'px;background:' + colour() + ';pointer-events:none"><div id=' + id + 'i style="width:10px;height:10px;' +
          'pointer-events:auto;background:black"></div></div>';
        ids.push(id + 'i');
      } else if (k === 3) {
        s += '<div id=' + id + ' style="position:absolute;left:' + int(60) + 'px;top:' + int(40) + 'px;width:' +
          (10 + int(40)) + 'px;height:' + (10 + int(30)) + 'px;background:' + colour() + '"></div>';
      } else {
        s += '<div id=' + id + ' style="width:' + (20 + int(140)) + 'px;height:' + (8 + int(50)) + 'px;margin:' +
          int(10) + 'px ' + int(10) + 'px;background:' + colour() + '"></div>';
      }
    }
    return s;
  }
  function foreign(prefix) {
    var over = pick(['', '', ' style="overflow:visible"', ' overflow="visible"', ' style="overflow:hidden"']);
    ids.push(prefix);
    return '<foreignObject id=' + prefix + ' x="' + int(40) + '" y="' + int(40) + '" width="' + (30 + int(90)) +
      '" height="' + (20 + int(60)) + '"' + over + '>' + content(prefix) + '</foreignObject>';
  }
  function fresh(c) {
    ids = [];
    var w = 160 + int(160), h = 120 + int(120);
    var s = '<svg id=root width="' + w + '" height="' + h + '"' +
      (R() < 0.5 ? ' viewBox="' + pick(['0 0 100 75', '-10 -10 150 120', '0 0 300 200']) + '"' : '') +
      (R() < 0.3 ? ' preserveAspectRatio="' + pick(['none', 'xMinYMin slice', 'xMaxYMax meet']) + '"' : '') +
      ' style="display:block">';
    var n = 1 + int(3);
    for (var i = 0; i < n; i++) {
      var prefix = 'f' + c + '_' + i, t = tf(), nest = R() < 0.2;
      if (nest) s += '<svg x="' + int(20) + '" y="' + int(20) + '" width="' + (40 + int(80)) + '" height="' +
        (40 + int(80)) + '"' + (R() < 0.5 ? ' viewBox="0 0 80 80"' : '') + '>';
      s += '<g transform="' + t + '">' + foreign(prefix) + '</g>';
      if (nest) s += '</svg>';
      if (R() < 0.3) {
        s += '<rect id=r' + c + '_' + i + ' x="' + int(60) + '" y="' + int(60) + '" width="' + (5 + int(30)) +
          '" height="' + (5 + int(30)) + '" fill="' + colour() + '"/>';
      }
    }
    sb.innerHTML = s + '</svg>';
    return [w, h];
  }
  function name(el) { return el ? (el.id || el.tagName.toLowerCase()) : 'null'; }
  function rect(b) { return [b.x, b.y, b.width, b.height].map(num).join(' '); }
  for (var c = 0; c < 14; c++) {
    var size = fresh(c);
    var line = [];
    // A grid over the drawing and a margin around it.
    for (var gy = 0; gy < 10; gy++) {
      for (var gx = 0; gx < 12; gx++) {
        var x = Math.round((gx + 0.5) * (size[0] + 20) / 12), y = Math.round((gy + 0.5) * (size[1] + 20) / 10);
        line.push(name(document.elementFromPoint(x, y)));
      }
      out('case ' + c + ' row ' + gy + ': ' + line.join(' '));
      line = [];
    }
    for (var k = 0; k < 3; k++) {
      var px = int(size[0]), py = int(size[1]);
      var list = document.elementsFromPoint(px, py).map(name).filter(function (n) { return n !== 'html' && n !== 'body'; });
      out('case ' + c + ' all ' + px + ',' + py + ': ' + list.join(' '));
    }
    ids.forEach(function (id) {
      var el = document.getElementById(id);
      var rs = el.getClientRects();
      out('case ' + c + ' ' + id + ' box ' + rect(el.getBoundingClientRect()) + ' rects ' + rs.length +
        (rs.length ? ' first ' + rect(rs[0]) : ''));
      if (el.tagName.toLowerCase() === 'foreignobject') out('case ' + c + ' ' + id + ' overflow ' + getComputedStyle(el).overflow);
    });
  }
}
