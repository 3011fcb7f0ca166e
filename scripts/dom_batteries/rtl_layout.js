// compare: by key
// Seeded right-to-left layout beyond the sides of one box: tables whose
// columns run from the right (spacing or collapsed borders, colspans and
// rowspans, column elements, captions, cells with their own direction),
// floats and clearance by inline-start and inline-end against the
// containing block's direction, scroll containers whose content spills to
// the left (scrollWidth, scrollLeft set and read, scrollTo and scrollBy),
// and transitions named by a logical side. Each case prints rounded
// rectangles against its host, offsets, and hit tests.
function main() {
  var R = rng(20270105);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function int(lo, hi) { return lo + Math.floor(R() * (hi - lo + 1)); }
  var host = document.createElement('div');
  host.style.cssText = 'font: 16px/20px "DejaVu Sans"; width: 700px; position: absolute; left: 0; top: 0';
  document.body.appendChild(host);
  function rect(e) {
    var r = e.getBoundingClientRect();
    return Math.round(r.left) + ',' + Math.round(r.top) + ',' + Math.round(r.width) + ',' + Math.round(r.height);
  }
  function cs(e, p) { return getComputedStyle(e).getPropertyValue(p); }
  function hit(x, y) {
    var e = document.elementFromPoint(x, y);
    return e ? (e.id || e.localName) : 'null';
  }

  // Tables: the first column on the table's start side.
  for (var n = 0; n < 40; n++) {
    var dir = pick(['rtl', 'rtl', 'ltr']);
    var ts = 'direction: ' + dir + "; font: 16px/20px 'DejaVu Sans'";
    var collapse = R() < 0.4;
    if (collapse) ts += '; border-collapse: collapse; border: ' + int(0, 6) + 'px solid';
    else ts += '; border-spacing: ' + int(0, 8) + 'px ' + int(0, 4) + 'px; border: ' + int(0, 3) + 'px solid';
    if (R() < 0.4) ts += '; width: ' + int(150, 500) + 'px';
    if (R() < 0.3) ts += '; table-layout: fixed; width: ' + int(200, 500) + 'px';
    if (R() < 0.2) ts += '; padding: ' + int(0, 8) + 'px';
    var html = '<table id=t style="' + ts + '">';
    if (R() < 0.3) html += '<caption style="caption-side: ' + pick(['top', 'bottom']) + '">Cap ' + n + '</caption>';
    var cols = int(2, 4);
    if (R() < 0.4) {
      html += '<colgroup id=g>';
      for (var k = 0; k < int(1, cols); k++) {
        html += '<col id=c' + k + (R() < 0.2 ? ' span=2' : '') + (R() < 0.5 ? ' style="width: ' + int(20, 90) + 'px"' : '') + '>';
      }
      html += '</colgroup>';
    }
    var rows = int(1, 3), id = 0;
    for (var r = 0; r < rows; r++) {
      html += '<tr>';
      for (var k = 0; k < cols; k++) {
        var span = R() < 0.15 ? ' colspan=2' : '', rspan = R() < 0.1 ? ' rowspan=2' : '';
        var style = '';
        if (collapse && R() < 0.5) {
          style += 'border-' + pick(['left', 'right', 'inline-start', 'inline-end', 'top']) + ': ' + int(1, 9) + 'px ' +
                   pick(['solid', 'double', 'dotted']) + ' ' + pick(['red', 'blue', 'green']);
        }
        if (R() < 0.3) style += (style ? '; ' : '') + 'padding-left: ' + int(0, 12) + 'px';
        var cdir = R() < 0.15 ? ' dir=' + pick(['rtl', 'ltr']) : '';
        html += '<td id=d' + (id++) + span + rspan + cdir + (style ? ' style="' + style + '"' : '') + '>' +
                pick(['a', 'bb', 'ccc dd', 'e', '\u05e9\u05dc\u05d5\u05dd']) + '</td>';
        if (span) k++;
      }
      html += '</tr>';
    }
    html += '</table>';
    host.innerHTML = html;
    var t = document.getElementById('t');
    var line = [rect(t)];
    Array.prototype.forEach.call(t.querySelectorAll('td, col, colgroup, caption'), function (e) {
      var at = '';
      if (e.localName === 'td') {
        var r = e.getBoundingClientRect();
        at = '/' + e.offsetLeft + '/' + hit(Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2));
      }
      line.push((e.id || e.localName) + ':' + rect(e) + at);
    });
    out('table ' + n + ' ' + ts + ' => ' + line.join(' '));
  }

  // Floats and clearance by inline-start and inline-end: the containing
  // block's direction, not the float's own.
  var FLOATS = ['inline-start', 'inline-end', 'left', 'right'];
  var CLEARS = ['none', 'inline-start', 'inline-end', 'left', 'right', 'both'];
  for (var n = 0; n < 40; n++) {
    var cb = document.createElement('div');
    cb.dir = pick(['rtl', 'ltr']);
    cb.style.cssText = 'width: 300px; display: flow-root';
    var desc = [];
    var inline = R() < 0.2 ? document.createElement('span') : null;
    if (inline) {
      inline.dir = pick(['rtl', 'ltr']);
      inline.textContent = 'x ';
      cb.appendChild(inline);
    }
    for (var k = 0, m = int(1, 4); k < m; k++) {
      var f = document.createElement(inline ? 'span' : 'div');
      f.id = 'f' + k;
      var fl = pick(FLOATS), cl = R() < 0.4 ? pick(CLEARS) : 'none';
      f.style.cssText = 'float: ' + fl + '; clear: ' + cl + '; width: ' + int(30, 120) + 'px; height: ' + int(10, 30) + 'px';
      if (R() < 0.2) f.dir = pick(['rtl', 'ltr']);
      desc.push(fl + '/' + cl + '/' + f.dir);
      (inline || cb).appendChild(f);
    }
    var after = null;
    if (R() < 0.5) {
      after = document.createElement('div');
      after.id = 'after';
      after.style.cssText = 'clear: ' + pick(CLEARS) + '; height: 5px';
      desc.push('after ' + after.style.clear);
      cb.appendChild(after);
    }
    host.appendChild(cb);
    var line = [];
    for (var k = 0; cb.querySelector('#f' + k); k++) {
      var f = cb.querySelector('#f' + k);
      line.push(rect(f) + ' ' + cs(f, 'float') + ' ' + cs(f, 'clear'));
    }
    if (after) line.push('after ' + rect(after));
    out('float ' + n + ' ' + cb.dir + (inline ? ' in ' + inline.dir : '') + ' ' + desc.join(' ') + ' => ' + line.join(' | '));
    host.removeChild(cb);
  }

  // Scroll containers whose content spills out to the left.
  for (var n = 0; n < 40; n++) {
    var box = document.createElement('div');
    box.dir = pick(['rtl', 'rtl', 'ltr']);
    box.style.cssText = 'width: 200px; height: 60px; overflow: hidden; border: ' + int(0, 5) + 'px solid; padding: ' +
                        int(0, 10) + 'px ' + int(0, 10) + 'px';
    var kind = pick(['line', 'block', 'abs', 'margin']);
    var inner = document.createElement(kind === 'line' ? 'span' : 'div');
    inner.id = 'in';
    if (kind === 'line') {
      box.style.whiteSpace = 'nowrap';
      inner.textContent = 'abc def ghi jkl mno pqr stu vwx yz ' + n;
    } else if (kind === 'block') {
      inner.style.cssText = 'width: ' + int(100, 600) + 'px; height: 20px';
    } else if (kind === 'abs') {
      box.style.position = 'relative';
      inner.style.cssText = 'position: absolute; width: 50px; height: 20px; ' + pick(['left', 'right']) + ': ' +
                            int(-300, 300) + 'px; top: 0';
    } else {
      inner.style.cssText = 'height: 20px; margin-' + pick(['left', 'right']) + ': ' + int(-200, 100) + 'px';
    }
    box.appendChild(inner);
    host.appendChild(box);
    var line = [box.scrollWidth, box.clientWidth, box.scrollLeft, rect(inner)];
    var to = int(-500, 300);
    box.scrollLeft = to;
    line.push(to + '>' + box.scrollLeft, rect(inner));
    box.scrollTo(-100000, 0);
    line.push('min ' + box.scrollLeft);
    box.scrollBy(int(-60, 60), 0);
    line.push('by ' + box.scrollLeft);
    box.scrollLeft = 100000;
    line.push('max ' + box.scrollLeft);
    out('scroll ' + n + ' ' + box.dir + ' ' + kind + ' ' + box.style.cssText + ' ' + inner.style.cssText + ' => ' +
        line.join(' '));
    host.removeChild(box);
  }

  // Transitions named by a logical side move the side it maps to.
  var LOGICAL = ['margin-inline-start', 'margin-inline-end', 'padding-inline-start', 'padding-inline-end',
                 'border-inline-start-width', 'inset-inline-start', 'inset-inline-end'];
  for (var n = 0; n < 24; n++) {
    var box = document.createElement('div');
    box.dir = pick(['rtl', 'ltr']);
    var prop = pick(LOGICAL);
    box.style.cssText = 'position: relative; width: 100px; height: 10px; border: 0 solid; ' + prop +
                        ': 0px; transition: ' + prop + ' 100s -50s linear';
    host.appendChild(box);
    var names = prop.indexOf('inset') === 0 ? ['left', 'right']
              : prop.indexOf('border') === 0 ? ['border-left-width', 'border-right-width']
              : [prop.split('-')[0] + '-left', prop.split('-')[0] + '-right'];
    var before = names.map(function (p) { return cs(box, p); }).join(' ');
    box.style.setProperty(prop, '40px');
    out('transition ' + n + ' ' + box.dir + ' ' + prop + ' => ' + before + ' -> ' +
        names.map(function (p) { return cs(box, p); }).join(' '));
    host.removeChild(box);
  }
}
