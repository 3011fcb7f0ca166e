// Seeded scrolled boxes. Fieldsets that clip and scroll (legends of many
// sizes, margins and borders; fieldset borders, paddings, heights, widths
// and direction; content taller and wider than the fieldset): their scroll
// sizes, client sizes and ranges, where the legend and the content lie once
// scrolled, and what points over the legend and the content hit. Then
// targets scrolled into view as a fragment link brings them (block start,
// inline nearest) inside horizontal scroll containers and right-to-left
// ones: the container offsets after it. Boxes clip (overflow: hidden) so
// that no scrollbar takes room.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }
function int(r, lo, hi) { return lo + Math.floor(r() * (hi - lo + 1)); }

function legendStyle(r) {
  var s = 'padding:0;';
  if (r() < 0.5) s += 'height:' + int(r, 0, 60) + 'px;';
  if (r() < 0.4) s += 'width:' + int(r, 10, 150) + 'px;';
  if (r() < 0.3) s += 'margin:' + int(r, 0, 12) + 'px ' + int(r, 0, 20) + 'px;';
  if (r() < 0.3) s += 'border:' + int(r, 1, 8) + 'px solid red;';
  if (r() < 0.2) s += 'font-size:' + int(r, 8, 40) + 'px;';
  if (r() < 0.1) s += 'position:relative;top:' + int(r, -10, 10) + 'px;';
  return s;
}

function fieldsetStyle(r) {
  var s = 'overflow:hidden;margin:0;min-width:0;';
  s += 'border:' + int(r, 0, 30) + 'px solid;';
  s += 'padding:' + int(r, 0, 20) + 'px;';
  s += 'width:' + int(r, 60, 300) + 'px;';
  if (r() < 0.8) s += 'height:' + int(r, 20, 200) + 'px;';
  if (r() < 0.15) s += 'direction:rtl;';
  if (r() < 0.1) s += 'box-sizing:border-box;';
  return s;
}

function content(r) {
  var html = '';
  var n = int(r, 1, 3);
  for (var i = 0; i < n; i++) {
    html += pick(r, ['<div id=c' + i + ' style="height:' + int(r, 10, 400) + 'px;width:' + int(r, 10, 600) + 'px"></div>',
                     '<p id=c' + i + ' style="margin:' + int(r, 0, 20) + 'px">para ' + i + '</p>',
                     '<div id=c' + i + '>text ' + i + '</div>']);
  }
  return html;
}

function f(v) { return Math.round(v * 10) / 10; }
function rect(e, base) {
  var b = e.getBoundingClientRect();
  return f(b.left - base.left) + ',' + f(b.top - base.top) + ' ' + f(b.width) + 'x' + f(b.height);
}
function hit(x, y) {
  var e = document.elementFromPoint(x, y);
  return e ? (e.id || e.tagName.toLowerCase()) : 'none';
}

function fieldsets(sb) {
  for (var c = 0; c < 200; c++) {
    var r = rng(9100 + c);
    var legend = r() < 0.9 ? '<legend id=lg style="' + legendStyle(r) + '">' + pick(r, ['Legend', 'x', 'A longer legend']) + '</legend>' : '';
    sb.innerHTML = '<fieldset id=fs style="' + fieldsetStyle(r) + '">' + legend + content(r) + '</fieldset>';
    var fs = document.getElementById('fs'), lg = document.getElementById('lg');
    var base = sb.getBoundingClientRect();
    var line = [fs.scrollWidth, fs.scrollHeight, fs.clientWidth, fs.clientHeight].join(' ');
    fs.scrollTop = pick(r, [int(r, 0, 100), 1e6]);
    fs.scrollLeft = pick(r, [int(r, 0, 100), 1e6, -1e6]);
    line += ' at ' + fs.scrollLeft + ',' + fs.scrollTop;
    if (lg) line += ' lg ' + rect(lg, base);
    var c0 = document.getElementById('c0');
    line += ' c0 ' + rect(c0, base);
    if (lg) {
      var b = lg.getBoundingClientRect();
      if (b.width > 2 && b.height > 2) line += ' hit lg ' + hit(b.left + b.width / 2, b.top + b.height / 2);
    }
    var fb = fs.getBoundingClientRect();
    if (fb.bottom < 500) line += ' hit low ' + hit(fb.left + fb.width / 2, fb.bottom - fs.clientTop - 2);
    out('fieldset ' + c + ' => ' + line);
  }
}

function targets(sb) {
  for (var c = 0; c < 100; c++) {
    var r = rng(9400 + c);
    var rtl = r() < 0.3;
    var w = int(r, 100, 300), h = int(r, 50, 150);
    var tx = int(r, 0, 1500), ty = int(r, 0, 800), tw = int(r, 5, 400), th = int(r, 5, 50);
    sb.innerHTML = '<div id=sc style="overflow:hidden;width:' + w + 'px;height:' + h + 'px;border:' + int(r, 0, 10) +
      'px solid;padding:' + int(r, 0, 10) + 'px' + (rtl ? ';direction:rtl' : '') + '">' +
      '<div style="width:2000px;height:1000px;position:relative">' +
      '<div id=tg' + c + ' style="position:absolute;' + (rtl ? 'right' : 'left') + ':' + tx + 'px;top:' + ty +
      'px;width:' + tw + 'px;height:' + th + 'px"></div></div></div>';
    var sc = document.getElementById('sc');
    if (r() < 0.5) {
      sc.scrollLeft = rtl ? -int(r, 0, 1500) : int(r, 0, 1500);
      sc.scrollTop = int(r, 0, 800);
    }
    document.getElementById('tg' + c).scrollIntoView({block: 'start', inline: 'nearest'});
    out('target ' + c + ' => ' + sc.scrollLeft + ',' + sc.scrollTop);
  }
}

function main() {
  var sb = document.getElementById('sandbox');
  sb.setAttribute('style', 'font:16px/20px sans-serif;margin:0;padding:0');
  document.body.style.margin = '0';
  fieldsets(sb);
  targets(sb);
  sb.innerHTML = '';
  scrollTo(0, 0);
}
