// Seeded property values through element.style: setProperty, the property
// read back, a longhand of it, cssText and the computed longhand. The model
// checks what holds whatever the values: a declaration set alone reads back
// through cssText to the same list, and leaves the other declarations be.
function main() {
  var R = rng(2291);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function num() { return pick(['0', '1', '255', '-1', '12.5', '.5', '1e2', '+3', '0.0001']); }
  function pct() { return pick(['0%', '50%', '100%', '-10%', '12.5%']); }
  function unit() { return pick(['px', 'em', 'rem', '%', 'vw', 'vh', 'pt', 'cm', 'mm', 'in', 'pc', 'q', 'ch', 'ex', 'PX', '', 'deg', 'x']); }
  function len() {
    var r = R();
    if (r < 0.55) return num() + unit();
    if (r < 0.7) return 'calc(' + num() + unit() + pick([' + ', ' - ', ' * ', ' / ', '+', ' ']) + num() + unit() + ')';
    if (r < 0.78) return pick(['min', 'max', 'clamp']) + '(' + num() + 'px, ' + pct() + (R() < 0.5 ? ', 3em' : '') + ')';
    if (r < 0.86) return pick(['auto', 'inherit', 'initial', 'unset', 'revert', 'none', 'thin', 'medium']);
    return 'var(--' + pick(['a', 'b', 'len']) + (R() < 0.4 ? ', ' + num() + 'px' : '') + ')';
  }
  function color() {
    var f = pick(['rgb', 'rgba', 'hsl', 'hsla', 'hwb', 'lab', 'oklch', '#', 'named', 'color']);
    if (f === '#') { var n = pick([3, 4, 6, 8, 5]), s = '#'; for (var j = 0; j < n; j++) s += pick('0123456789abcdefABCDEFg'.split('')); return s; }
    if (f === 'named') return pick(['red', 'ReD', 'transparent', 'currentColor', 'rebeccapurple', 'grey', 'canvas', 'bogus']);
    if (f === 'color') return 'color(srgb ' + num() + ' ' + pct() + ' ' + num() + ')';
    var legacy = R() < 0.5, sp = legacy ? ', ' : ' ';
    return f + '(' + pick([num(), pct(), '120deg']) + sp + pick([num(), pct()]) + sp + pick([num(), pct()]) +
      (R() < 0.4 ? (legacy ? ', ' : ' / ') + pick(['0.5', '50%', '0', '1']) : '') + ')';
  }
  function list(f, n) { var a = []; for (var i = 0; i < n; i++) a.push(f()); return a.join(pick([' ', '  '])); }
  function time() { return pick(['1s', '300ms', '0s', '-1s', '.5s', '2', '1S']); }
  function easing() { return pick(['ease', 'linear', 'ease-in-out', 'steps(3, end)', 'cubic-bezier(0.1, 0.2, 0.3, 0.4)', 'step-start', 'cubic-bezier(2, 0, 0, 1)']); }
  var GEN = {
    'color': color, 'background-color': color, 'border-top-color': color,
    'width': len, 'margin-left': len, 'padding-top': len, 'top': len, 'line-height': function () { return pick([len(), num()]); },
    'margin': function () { return list(len, 1 + Math.floor(R() * 5)); },
    'padding': function () { return list(len, 1 + Math.floor(R() * 4)); },
    'border': function () { return list(function () { return pick([len(), color(), pick(['solid', 'dashed', 'none', 'double'])]); }, 1 + Math.floor(R() * 3)); },
    'border-width': function () { return list(len, 1 + Math.floor(R() * 4)); },
    'background': function () { return list(function () { return pick([color(), 'url(a.png)', 'no-repeat', 'center', 'left top', 'fixed', pct(), 'none', 'linear-gradient(red, blue)']); }, 1 + Math.floor(R() * 3)); },
    'font': function () { return pick(['', 'italic ', 'bold ', 'small-caps ', 'italic 700 ']) + pick(['12px', '1.5em', 'large', '80%', 'x']) + pick(['', '/1.5', '/20px', '/normal']) + ' ' + pick(['serif', 'Arial, sans-serif', '"Times New Roman"', '']); },
    'flex': function () { return pick(['1', '1 1 auto', 'none', 'auto', '2 0', '0 0 10px', '1 2 3', 'initial', '10px', '-1']); },
    'grid-template': function () { return pick(['none', '1fr / 2fr', '100px 1fr / auto', '"a b" "c d"', '"a" 10px / 1fr', 'repeat(2, 1fr) / 10px', 'x']); },
    'transition': function () { return pick(['all', 'opacity', 'none', 'color, width', '-x']) + ' ' + time() + (R() < 0.5 ? ' ' + easing() : '') + (R() < 0.3 ? ' ' + time() : ''); },
    'animation': function () { return pick(['spin', 'none', 'a, b', 'x']) + ' ' + time() + (R() < 0.5 ? ' ' + easing() : '') + (R() < 0.4 ? ' ' + pick(['infinite', '2', 'alternate', 'forwards', 'paused']) : ''); },
    'opacity': function () { return pick([num(), pct(), 'calc(1 / 2)', 'x']); },
    'z-index': function () { return pick(['1', '-5', 'auto', '2.5', 'calc(2 + 3)']); },
    'display': function () { return pick(['block', 'inline flow', 'none', 'grid', 'flex', 'inline-block', 'contents', 'table', 'bogus', 'block flex']); },
    '--a': function () { return pick(['1px', ' x ', 'red', '{a}', 'var(--b)', '  ', 'a;b', '"q"']); },
    '--len': len,
  };
  var props = Object.keys(GEN);
  var LONG = { 'margin': 'margin-top', 'padding': 'padding-left', 'border': 'border-left-width', 'border-width': 'border-bottom-width', 'background': 'background-color', 'font': 'font-size', 'flex': 'flex-grow', 'grid-template': 'grid-template-columns', 'transition': 'transition-duration', 'animation': 'animation-name' };
  var sb = document.getElementById('sandbox');
  var e = document.createElement('div'); sb.appendChild(e);
  var other = document.createElement('div');
  for (var i = 0; i < 1200; i++) {
    var p = pick(props), v = GEN[p](), prio = R() < 0.15 ? 'important' : '';
    if (R() < 0.1) v += pick([' !important', ';', '}', ' x', '"']);
    e.style.cssText = 'order: 3';
    e.style.setProperty(p, v, prio);
    var lp = LONG[p] || p;
    var css = e.style.cssText;
    var line = i + ' ' + p + ': ' + v + (prio ? ' !' + prio : '') + ' => ' + JSON.stringify(e.style.getPropertyValue(p)) + ' ' +
      e.style.getPropertyPriority(p) + ' ' + lp + '=' + JSON.stringify(e.style.getPropertyValue(lp)) + ' | ' + css +
      ' | ' + JSON.stringify(getComputedStyle(e).getPropertyValue(lp));
    other.style.cssText = css;
    var broke = other.style.cssText !== css || e.style.getPropertyValue('order') !== '3';
    out(line + (broke ? ' MODEL reread ' + JSON.stringify(other.style.cssText) : ''));
  }
}
