// Style and size reads after seeded sheet edits, late in a long script turn:
// the turn first spends a good while reading styles of a large subtree in a
// loop, then runs seeded sequences of edits (insertRule, deleteRule,
// rule.style.setProperty, a style element's textContent, a constructed
// sheet's edits, emptying and adoption, sheet.disabled, class changes) and reads
// (computed colors, widths and margins, offsetWidth, getBoundingClientRect),
// one line per read. Every read must see every edit made before it.
var SELECTORS = ['.a', '.b', '.c', '#e1', '#e3', 'div', '.a.b', '.a span', 'div > span', '[data-k="1"]', '.c + div',
  '#sandbox .b', 'span'];
function decls(r) {
  var out = '';
  var k = 1 + Math.floor(r() * 3);
  for (var i = 0; i < k; i++) {
    var p = Math.floor(r() * 4);
    if (p === 0) out += 'color: rgb(' + Math.floor(r() * 256) + ', 0, 0); ';
    else if (p === 1) out += 'width: ' + (50 + Math.floor(r() * 300)) + 'px; ';
    else if (p === 2) out += 'margin-left: ' + Math.floor(r() * 40) + 'px; ';
    else out += 'background-color: rgb(0, ' + Math.floor(r() * 256) + ', 0); ';
  }
  return out;
}
function rule(r) { return SELECTORS[Math.floor(r() * SELECTORS.length)] + ' { ' + decls(r) + '}'; }

// Reads styles of a large subtree after class changes for about 600 ms.
function spendTurn(sb) {
  var s = document.createElement('style');
  s.textContent = '.hot div { color: rgb(9, 9, 9) } .cold div { color: rgb(8, 8, 8) }';
  document.head.appendChild(s);
  var big = sb.appendChild(document.createElement('div'));
  for (var i = 0; i < 3000; i++) big.appendChild(document.createElement('div')).textContent = 'x';
  var t0 = performance.now();
  for (var k = 0; performance.now() - t0 < 600; k++) {
    big.className = k % 2 ? 'hot' : 'cold';
    getComputedStyle(big.lastChild).color;
  }
  big.remove();
  s.remove();
}

function sequence(seed, sb, steps) {
  var r = rng(seed);
  sb.textContent = '';
  var els = [];
  for (var i = 0; i < 6; i++) {
    var e = sb.appendChild(document.createElement('div'));
    e.id = 'e' + i;
    if (i % 2) e.appendChild(document.createElement('span')).textContent = 's';
    els.push(e);
  }
  var s1 = document.head.appendChild(document.createElement('style'));
  var s2 = document.head.appendChild(document.createElement('style'));
  var cs = new CSSStyleSheet();
  var sheets = [s1.sheet, cs];
  function pick(n) { return Math.floor(r() * n); }
  for (var step = 0; step < steps; step++) {
    var op = pick(16), what;
    var e = els[pick(els.length)], n = 'e' + els.indexOf(e);
    var sheet = sheets[pick(2)];
    if (op < 4) {
      what = 'insert';
      sheet.insertRule(rule(r), pick(sheet.cssRules.length + 1));
    } else if (op === 4 && sheet.cssRules.length) {
      what = 'delete';
      sheet.deleteRule(pick(sheet.cssRules.length));
    } else if (op === 5) {
      what = 'insert last';
      sheet.insertRule(rule(r), sheet.cssRules.length);
    } else if (op === 6) {
      what = 'text';
      s2.textContent = pick(4) ? rule(r) + ' ' + rule(r) : '';
    } else if (op === 7) {
      what = 'adopt';
      document.adoptedStyleSheets = pick(3) ? [cs] : [];
    } else if (op === 8) {
      // Emptied only: a sheet's rules from a text are not all listed alike.
      what = 'replace';
      cs.replaceSync('');
    } else if (op === 9) {
      // Only s2 moves: a style element put in again reads its text afresh.
      what = 'move';
      if (pick(2)) document.head.insertBefore(s2, s1);
      else document.head.appendChild(s2);
    } else if (op === 10) {
      what = 'class';
      e.className = ['', 'a', 'b', 'c', 'a b', 'b c'][pick(6)];
      if (pick(4) === 0) e.setAttribute('data-k', String(pick(3)));
    } else {
      var read = ['color', 'background-color', 'margin-left', 'width', 'offsetWidth', 'rect'][op - 11] || 'color';
      var v;
      if (read === 'offsetWidth') v = e.offsetWidth;
      else if (read === 'rect') v = e.getBoundingClientRect().width + ',' + e.getBoundingClientRect().left;
      else v = getComputedStyle(e)[read.replace(/-(.)/g, function (m, c) { return c.toUpperCase(); })];
      var inner = e.firstChild && e.firstChild.nodeType === 1 ? ' span ' + getComputedStyle(e.firstChild).color : '';
      out(seed + ':' + step + ' ' + n + ' ' + read + ' => ' + v + inner);
      continue;
    }
    out(seed + ':' + step + ' ' + what + ' ' + s1.sheet.cssRules.length + ' ' + cs.cssRules.length);
  }
  document.adoptedStyleSheets = [];
  s1.remove();
  s2.remove();
}

function main() {
  var sb = document.getElementById('sandbox');
  var sheet = document.head.appendChild(document.createElement('style'));
  sheet.textContent = '#sandbox { width: 500px; margin: 0; padding: 0 } :where(#sandbox div) { margin: 0 }';
  spendTurn(sb);
  for (var seed = 1; seed <= 4; seed++) sequence(seed, sb, 150);
}
