// Font-relative lengths and the widths text boxes take: lh, rlh, ex, ch,
// cap and ic (alone, times a factor and in calc) under seeded fonts, sizes
// and line heights, on the element itself and in its line-height and
// font-size (which measure the parent), nested and with the root's font
// and line height set; then the max-content, float and inline-block widths
// of short texts in the same fonts. Family lists that name no installed
// family show which face a browser falls back to.
// compare: by key
function pick(r, a) { return a[Math.floor(r() * a.length)]; }

var FAMILIES = ['Noto Sans', 'Noto Serif', 'DejaVu Sans', 'DejaVu Serif', 'DejaVu Sans Mono', 'Liberation Sans',
  'Liberation Serif', 'Liberation Mono', 'serif', 'sans-serif', 'monospace', 'xyzzy', 'xyzzy, "no such face"',
  'xyzzy, monospace', 'Arial', 'Times New Roman'];
var UNITS = ['lh', 'rlh', 'ex', 'ch', 'cap', 'ic', 'rex', 'rch', 'rcap', 'em'];
var TEXTS = ['Hamburgefonstiv', 'x', 'The quick brown fox', 'WWW iii 0123', 'ab cd ef', 'Lorem ipsum dolor sit'];

function size(r) {
  var whole = 8 + Math.floor(r() * 33);
  return pick(r, [whole + 'px', whole + 'px', (whole + pick(r, [0.1, 0.2, 0.25, 0.5, 0.7, 0.9])) + 'px',
    pick(r, ['small', 'medium', 'large', 'x-large', '0.95em', '1.3em'])]);
}
function lineHeight(r) {
  return pick(r, ['normal', 'normal', String(pick(r, [1, 1.15, 1.2, 1.37, 1.5, 1.8, 2, 2.5])),
    (10 + Math.floor(r() * 30)) + 'px', (12 + r() * 20).toFixed(1) + 'px', pick(r, ['1.3em', '150%', '90%', '2.2ex'])]);
}
function fontStyle(r) {
  var s = 'font-family:' + pick(r, FAMILIES) + ';font-size:' + size(r) + ';';
  if (r() < 0.7) s += 'line-height:' + lineHeight(r) + ';';
  if (r() < 0.15) s += 'font-weight:bold;';
  return s;
}
function unitLength(r) {
  var n = pick(r, [1, 1, 2, 3, 0.5, 1.5, 7, 10]), u = pick(r, UNITS);
  if (r() < 0.2) return 'calc(' + n + u + ' + ' + pick(r, [1, 2]) + pick(r, UNITS) + ')';
  return n + u;
}

function main() {
  var root = document.documentElement, sandbox = document.createElement('div');
  sandbox.style.cssText = 'position:absolute;left:0;top:0;width:1000px';
  document.body.appendChild(sandbox);
  var r = rng(5120);
  for (var i = 0; i < 120; i++) {
    var rootStyle = r() < 0.3 ? fontStyle(r) : '';
    root.style.cssText = rootStyle;
    var outer = fontStyle(r), inner = '';
    var k = r();
    if (k < 0.55) inner = 'width:' + unitLength(r) + ';';
    else if (k < 0.75) inner = 'line-height:' + pick(r, [1, 1.5, 2]) + pick(r, ['lh', 'rlh']) + ';width:1lh;';
    else if (k < 0.9) inner = 'font-size:' + pick(r, [0.5, 1, 1.2]) + pick(r, ['lh', 'rlh', 'ex', 'cap']) + ';width:' + unitLength(r) + ';';
    else inner = fontStyle(r) + 'width:' + unitLength(r) + ';';
    if (r() < 0.3) inner += 'line-height:' + lineHeight(r) + ';';
    sandbox.innerHTML = '<div style="' + outer.replace(/"/g, '&quot;') + '"><div id=t style="' +
      inner.replace(/"/g, '&quot;') + '">x</div></div>';
    var t = document.getElementById('t'), cs = getComputedStyle(t);
    out('u' + i + ' ' + rootStyle + ' | ' + outer + ' | ' + inner + ' => ' + cs.width + ' ' + cs.fontSize +
      ' ' + cs.lineHeight);
  }
  root.style.cssText = '';
  for (var j = 0; j < 60; j++) {
    var st = fontStyle(r), text = pick(r, TEXTS), form = pick(r, ['max', 'float', 'ib', 'min']);
    var box = form === 'max' ? 'width:max-content' : form === 'min' ? 'width:min-content' :
      form === 'float' ? 'float:left' : 'display:inline-block';
    if (r() < 0.3) box += ';padding:0 ' + pick(r, ['1ex', '0.5ch', '1lh', '3px']);
    sandbox.innerHTML = '<div id=t style="' + st.replace(/"/g, '&quot;') + box + '">' + text + '</div>';
    var b = document.getElementById('t');
    out('w' + j + ' ' + st + box + ' ' + text + ' => ' + b.getBoundingClientRect().width + ' x ' +
      b.getBoundingClientRect().height);
  }
}
