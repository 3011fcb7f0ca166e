// Seeded colour texts: the computed background colour and CSS.supports.
function main() {
  var R = rng(1717);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function num() { return pick(['0', '1', '255', '256', '-1', '12.5', '50%', '100%', '-10%', '0.5', '1e2', '.5', '+3', '127.5', '1e-1', '300', '0.0001', 'none', '45deg', '0.25turn', '100grad', '1rad', 'calc(10 + 5)', 'calc(50% + 10%)']); }
  function sep() { return pick([', ', ',', ' ', '  ']); }
  var samples = [];
  for (var i = 0; i < 1500; i++) {
    var f = pick(['rgb', 'rgba', 'hsl', 'hsla', 'hwb', 'lab', 'lch', 'oklab', 'oklch', '#', 'named', 'color']);
    var s;
    if (f === '#') { var n = pick([3, 4, 6, 8, 5, 2]); s = '#'; for (var j = 0; j < n; j++) s += pick('0123456789abcdefABCDEFg'.split('')); }
    else if (f === 'named') s = pick(['red', 'ReD', 'transparent', 'currentColor', 'rebeccapurple', 'grey', 'gray', 'darkslategrey', 'none', 'canvas', 'CanvasText', 'inherit', 'lightgoldenrodyellow', 'aqua']);
    else if (f === 'color') s = 'color(' + pick(['srgb', 'display-p3', 'srgb-linear', 'xyz']) + ' ' + num() + ' ' + num() + ' ' + num() + (R() < 0.3 ? ' / ' + num() : '') + ')';
    else { var sp = sep(); var legacy = sp.indexOf(',') >= 0; s = f + '(' + num() + sp + num() + sp + num() + (R() < 0.4 ? (legacy ? sp : pick([' / ', '/', ' /'])) + num() : '') + ')'; }
    samples.push(s);
  }
  var sb = document.getElementById('sandbox');
  var e = document.createElement('div'); sb.appendChild(e); e.style.setProperty('border-left-color', 'rgb(1, 2, 3)'); e.style.setProperty('color', 'rgb(9, 8, 7)');
  samples.forEach(function (s, i) {
    e.style.setProperty('background-color', 'rgb(4, 5, 6)');
    e.style.setProperty('background-color', s);
    var ok = CSS.supports('background-color', s);
    out(i + ' ' + s + ' => ' + getComputedStyle(e).backgroundColor + ' ' + ok);
  });
}
