// compare: by key
// Seeded right-to-left and left-to-right boxes: lists and their items,
// logical margins, paddings, borders and corners mixed with physical ones
// in one declaration list, inset-inline on absolutely positioned boxes,
// dir=auto on spans and blocks, lines too wide for their right-to-left
// box (with text-overflow: ellipsis), and the client rectangles of spans
// without borders in mixed-direction text. Each case prints rounded
// rectangles and the computed values of both forms of a side.
function main() {
  var R = rng(20270104);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function px(n) { return Math.floor(R() * n) + 'px'; }
  function rect(e) {
    var r = e.getBoundingClientRect();
    return Math.round(r.left) + ',' + Math.round(r.top) + ',' + Math.round(r.width) + ',' + Math.round(r.height);
  }
  function rects(e) {
    return Array.prototype.map.call(e.getClientRects(), function (r) {
      return Math.round(r.left) + '+' + Math.round(r.width);
    }).join(' ');
  }
  var HE = ['\u05e9\u05dc\u05d5\u05dd', '\u05e2\u05d5\u05dc\u05dd', '\u05d0\u05d1\u05d2'];
  var EN = ['abc', 'Hello', 'word', 'xyz'];
  var NUM = ['123', '2027', '4.5'];
  function words(n) {
    var w = [];
    for (var i = 0; i < n; i++) w.push(pick(pick([HE, HE, EN, NUM])));
    return w.join(' ');
  }
  var host = document.createElement('div');
  host.style.cssText = 'font: 16px "DejaVu Sans"; width: 800px; position: absolute; left: 0; top: 0';
  document.body.appendChild(host);
  function cs(e, p) { return getComputedStyle(e).getPropertyValue(p); }

  // Lists: the list's and the item's direction, nesting, list type.
  for (var n = 0; n < 30; n++) {
    var list = document.createElement(pick(['ul', 'ol']));
    var dir = pick(['rtl', 'ltr', '']);
    if (dir) list.dir = dir;
    var li = document.createElement('li');
    if (R() < 0.3) li.dir = pick(['rtl', 'ltr']);
    li.textContent = words(2);
    list.appendChild(li);
    var inner = null;
    if (R() < 0.4) {
      inner = document.createElement('ul');
      if (R() < 0.5) inner.dir = pick(['rtl', 'ltr']);
      inner.appendChild(document.createElement('li')).textContent = words(1);
      li.appendChild(inner);
    }
    host.appendChild(list);
    out('list ' + n + ' ' + list.localName + '/' + dir + '/' + li.dir + ' => ' + cs(list, 'padding-left') + ' ' +
        cs(list, 'padding-right') + ' ' + cs(list, 'padding-inline-start') + ' li ' + rect(li) +
        (inner ? ' inner ' + rect(inner) + ' ' + rect(inner.firstChild) : ''));
    host.removeChild(list);
  }

  // Logical and physical sides in one declaration list, later ones winning.
  var SIDES = [['padding-inline-start', 'padding-inline-end', 'padding-left', 'padding-right', 'padding-inline'],
               ['margin-inline-start', 'margin-inline-end', 'margin-left', 'margin-right', 'margin-inline'],
               ['border-inline-start-width', 'border-inline-end-width', 'border-left-width', 'border-right-width',
                'border-inline-width']];
  for (var n = 0; n < 60; n++) {
    var outer = document.createElement('div');
    outer.dir = pick(['rtl', 'ltr']);
    outer.style.width = '500px';
    var box = document.createElement('div');
    if (R() < 0.4) box.dir = pick(['rtl', 'ltr']);
    var family = pick(SIDES);
    var decl = ['border-style: solid', 'border-width: 0', 'width: 200px'];
    for (var k = 0, m = 1 + Math.floor(R() * 4); k < m; k++) {
      var name = pick(family);
      decl.push(name + ': ' + (name.slice(-6) === 'inline' || name.slice(-12) === 'inline-width'
                                   ? px(30) + ' ' + px(30) : px(30)));
    }
    if (R() < 0.2) decl.push(pick(['padding', 'margin']) + ': ' + px(9));
    if (R() < 0.2) decl.push('border-start-end-radius: ' + px(20), 'border-end-start-radius: ' + px(20));
    box.style.cssText = decl.join('; ');
    box.textContent = words(2);
    outer.appendChild(box);
    host.appendChild(outer);
    var names = family.slice(0, 4);
    out('sides ' + n + ' ' + outer.dir + '/' + box.dir + ' ' + decl.slice(3).join('; ') + ' => ' +
        names.map(function (p) { return cs(box, p); }).join(' ') + ' ' + cs(box, 'border-top-right-radius') + ' ' +
        cs(box, 'border-bottom-left-radius') + ' ' + cs(box, 'border-start-start-radius') + ' ' + rect(box));
    host.removeChild(outer);
  }

  // Rules of a sheet: logical and physical declarations of the same side
  // at several specificities.
  var sheet = document.createElement('style');
  sheet.textContent = '.a { padding-inline-start: 11px } .b.b { padding-left: 5px } .c { padding-right: 7px }' +
                      ' .d.d.d { padding-inline-end: 13px } .e { margin-inline: 3px 17px } .f { margin-left: 1px }';
  document.head.appendChild(sheet);
  for (var n = 0; n < 30; n++) {
    var box = document.createElement('div');
    box.dir = pick(['rtl', 'ltr']);
    var classes = ['a', 'b', 'c', 'd', 'e', 'f'].filter(function () { return R() < 0.5; });
    box.className = classes.join(' ');
    box.style.width = '300px';
    box.textContent = words(1);
    host.appendChild(box);
    out('rules ' + n + ' ' + box.dir + ' ' + box.className + ' => ' +
        ['padding-left', 'padding-right', 'margin-left', 'margin-right', 'padding-inline-start', 'margin-inline-end']
            .map(function (p) { return cs(box, p); }).join(' ') + ' ' + rect(box));
    host.removeChild(box);
  }
  document.head.removeChild(sheet);

  // inset-inline on absolutely positioned boxes.
  for (var n = 0; n < 30; n++) {
    var cb = document.createElement('div');
    cb.style.cssText = 'position: relative; width: 400px; height: 50px';
    cb.dir = pick(['rtl', 'ltr']);
    var abs = document.createElement('div');
    var decl = ['position: absolute', 'width: 60px', 'height: 10px'];
    var opts = ['inset-inline-start: ' + px(50), 'inset-inline-end: ' + px(50), 'inset-inline: ' + px(40) + ' ' + px(40),
                'left: ' + px(50), 'right: ' + px(50)];
    for (var k = 0, m = 1 + Math.floor(R() * 2); k < m; k++) decl.push(pick(opts));
    abs.style.cssText = decl.join('; ');
    if (R() < 0.3) abs.dir = pick(['rtl', 'ltr']);
    cb.appendChild(abs);
    host.appendChild(cb);
    out('inset ' + n + ' ' + cb.dir + '/' + abs.dir + ' ' + decl.slice(3).join('; ') + ' => ' + cs(abs, 'left') + ' ' +
        cs(abs, 'right') + ' ' + cs(abs, 'inset-inline-start') + ' ' + rect(abs));
    host.removeChild(cb);
  }

  // dir=auto: the direction from the first strong character.
  for (var n = 0; n < 30; n++) {
    var p = document.createElement('div');
    p.dir = pick(['rtl', 'ltr']);
    p.style.width = '600px';
    p.appendChild(document.createTextNode(words(1) + ' '));
    var s = document.createElement(pick(['span', 'span', 'bdi', 'div']));
    if (s.localName !== 'bdi' || R() < 0.5) s.dir = 'auto';
    var lead = pick(['', '123 ', '(', '- ']);
    if (R() < 0.3) {
      var skip = document.createElement('span');
      skip.dir = pick(['ltr', 'rtl']);
      skip.textContent = pick(EN) + ' ';
      s.appendChild(skip);
    }
    s.appendChild(document.createTextNode(lead + words(3)));
    p.appendChild(s);
    p.appendChild(document.createTextNode(' ' + words(1)));
    host.appendChild(p);
    out('auto ' + n + ' ' + p.dir + ' ' + s.localName + ' ' + JSON.stringify(s.textContent) + ' => ' +
        cs(s, 'direction') + ' ' + rect(s));
    host.removeChild(p);
  }

  // Lines too wide for a right-to-left box spill out to the left.
  for (var n = 0; n < 20; n++) {
    var box = document.createElement('div');
    box.dir = pick(['rtl', 'ltr']);
    box.style.cssText = 'width: 150px; white-space: nowrap; overflow: hidden; text-align: ' +
                        pick(['start', 'left', 'right', 'center']) + (R() < 0.5 ? '; text-overflow: ellipsis' : '');
    var span = document.createElement('span');
    span.textContent = words(3 + Math.floor(R() * 4));
    box.appendChild(span);
    host.appendChild(box);
    out('wide ' + n + ' ' + box.dir + ' ' + box.style.textAlign + ' ' + box.style.textOverflow + ' ' +
        JSON.stringify(span.textContent) + ' => ' + rect(span) + ' ' + box.scrollWidth);
    host.removeChild(box);
  }

  // Client rectangles of spans without borders in mixed-direction text.
  for (var n = 0; n < 40; n++) {
    var p = document.createElement('div');
    p.dir = pick(['rtl', 'ltr']);
    p.style.cssText = 'white-space: nowrap';
    p.appendChild(document.createTextNode(words(1) + ' '));
    var s = document.createElement('span');
    s.appendChild(document.createTextNode(words(1 + Math.floor(R() * 3)) + ' '));
    if (R() < 0.5) {
      var i = document.createElement(pick(['i', 'b']));
      i.textContent = words(1 + Math.floor(R() * 2));
      if (R() < 0.3) i.style.background = 'yellow';
      s.appendChild(i);
      s.appendChild(document.createTextNode(' ' + words(1)));
    }
    p.appendChild(s);
    p.appendChild(document.createTextNode(' ' + words(1)));
    host.appendChild(p);
    out('runs ' + n + ' ' + p.dir + ' ' + JSON.stringify(s.textContent) + ' => ' + rects(s));
    host.removeChild(p);
  }
}
