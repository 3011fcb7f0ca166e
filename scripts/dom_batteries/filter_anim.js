// Filter lists between keyframes and in transitions: paused animations and
// transitions seeked to fixed times, read back with getComputedStyle. Lists
// of the same functions, lists one shorter than the other, none on either
// side, mismatched lists, drop shadows with colours, easings that overshoot
// and keyframes in the middle; then seeded pairs of seeded lists.
function main() {
  var sb = document.getElementById('sandbox');
  var el = document.createElement('div');
  el.style.color = 'rgb(0, 128, 0)';
  sb.appendChild(el);
  function at(frames, t, easing) {
    var a = el.animate(frames, { duration: 1000, easing: easing || 'linear', fill: 'both' });
    a.pause();
    a.currentTime = t;
    var v = getComputedStyle(el).filter;
    a.cancel();
    return v;
  }
  var PAIRS = [
    ['blur(2px)', 'blur(10px)'],
    ['grayscale(0.2)', 'grayscale(1)'],
    ['sepia(0)', 'sepia(100%)'],
    ['invert(0)', 'invert(1)'],
    ['opacity(1)', 'opacity(0)'],
    ['brightness(1)', 'brightness(3)'],
    ['contrast(50%)', 'contrast(250%)'],
    ['saturate(0)', 'saturate(4)'],
    ['hue-rotate(0deg)', 'hue-rotate(270deg)'],
    ['hue-rotate(1turn)', 'hue-rotate(-90deg)'],
    ['blur(1em)', 'blur(4px)'],
    ['drop-shadow(red 0px 0px 0px)', 'drop-shadow(blue 10px 20px 5px)'],
    ['drop-shadow(2px 4px 6px rgba(0, 0, 255, 0.5))', 'drop-shadow(-2px 8px 0px red)'],
    ['drop-shadow(2px 4px 6px currentcolor)', 'drop-shadow(8px 8px 8px rgb(200, 0, 0))'],
    ['drop-shadow(2px 4px 6px)', 'drop-shadow(8px 8px 8px black)'],
    ['blur(2px) grayscale(0)', 'blur(6px) grayscale(1)'],
    ['brightness(0.5) hue-rotate(10deg) drop-shadow(1px 1px 1px red)', 'brightness(1.5) hue-rotate(50deg) drop-shadow(3px 5px 7px lime)'],
    ['none', 'blur(10px)'],
    ['none', 'brightness(2)'],
    ['none', 'contrast(3) opacity(0.2)'],
    ['none', 'saturate(0) invert(1) sepia(1) grayscale(1)'],
    ['none', 'hue-rotate(90deg)'],
    ['none', 'drop-shadow(10px 20px 5px blue)'],
    ['blur(4px) brightness(2)', 'none'],
    ['none', 'none'],
    ['blur(2px)', 'blur(10px) grayscale(1)'],
    ['grayscale(1) blur(4px)', 'grayscale(0)'],
    ['brightness(2)', 'brightness(1) drop-shadow(4px 4px 4px red)'],
    ['opacity(0.5) saturate(2) invert(0.5)', 'opacity(1)'],
    ['blur(2px)', 'grayscale(1)'],
    ['blur(2px) grayscale(1)', 'grayscale(1) blur(2px)'],
    ['blur(2px) sepia(1)', 'blur(4px) grayscale(1) sepia(0)'],
    ['blur(2px) grayscale(1)', 'blur(4px)'],
  ];
  var TIMES = [0, 250, 499, 500, 750, 1000];
  PAIRS.forEach(function (p) {
    out(p[0] + ' -> ' + p[1] + ' => ' + TIMES.map(function (t) { return at({ filter: p }, t); }).join(' | '));
  });
  // Easings that overshoot both ends: amounts past their ranges.
  var OVER = 'cubic-bezier(0.5, -1.5, 0.5, 2.5)';
  [['blur(2px)', 'blur(10px)'], ['grayscale(0.2)', 'grayscale(0.9)'], ['opacity(0.1)', 'opacity(0.8)'],
   ['brightness(0.1)', 'brightness(1)'], ['sepia(0.5)', 'invert(0.5)'], ['drop-shadow(red 1px 1px 1px)', 'drop-shadow(blue 5px 5px 5px)'],
   ['none', 'saturate(3)'], ['contrast(0.2)', 'contrast(2)'], ['hue-rotate(10deg)', 'hue-rotate(20deg)']].forEach(function (p) {
    out('over ' + p[0] + ' -> ' + p[1] + ' => ' + [100, 200, 800, 900].map(function (t) { return at({ filter: p }, t, OVER); }).join(' | '));
  });
  // Three keyframes, the middle one of another shape.
  [['blur(0px)', 'blur(4px) grayscale(1)', 'blur(8px)'], ['none', 'sepia(1)', 'none'],
   ['brightness(1)', 'grayscale(1)', 'grayscale(0)']].forEach(function (p) {
    out('three ' + p.join(' , ') + ' => ' + [0, 250, 500, 600, 900].map(function (t) { return at({ filter: p }, t); }).join(' | '));
  });
  // Transitions seeked through their animation objects.
  [['blur(2px)', 'blur(10px) sepia(1)'], ['none', 'drop-shadow(4px 4px 4px red)'], ['grayscale(1)', 'blur(3px)'],
   ['hue-rotate(30deg)', 'none']].forEach(function (p) {
    var e = document.createElement('div');
    sb.appendChild(e);
    e.style.filter = p[0];
    getComputedStyle(e).filter;
    e.style.transition = 'filter 1s linear';
    e.style.filter = p[1];
    var list = e.getAnimations();
    var line = 'transition ' + p[0] + ' -> ' + p[1] + ' (' + list.length + ')';
    if (list.length) {
      var a = list[0];
      a.pause();
      line += ' => ' + [0, 300, 700].map(function (t) { a.currentTime = t; return getComputedStyle(e).filter; }).join(' | ');
      a.cancel();
    }
    out(line);
    e.remove();
  });
  // Written values of many digits, as computed.
  ['blur(1.23456789px) brightness(0.123456) hue-rotate(12.3456deg)', 'drop-shadow(0.333333px -1.66667px 2.5px red) opacity(0.4444444)',
   'contrast(123.456%) saturate(0.0001234) sepia(0.5)'].forEach(function (v) {
    el.style.filter = v;
    out('static ' + v + ' => ' + getComputedStyle(el).filter);
    el.style.filter = '';
  });
  // Seeded lists of seeded amounts.
  var R = rng(77);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var NAMES = ['blur', 'brightness', 'contrast', 'grayscale', 'hue-rotate', 'invert', 'opacity', 'saturate', 'sepia', 'drop-shadow'];
  function fn(name) {
    if (name === 'blur') return 'blur(' + Math.floor(R() * 20) + 'px)';
    if (name === 'hue-rotate') return 'hue-rotate(' + Math.floor(R() * 720 - 360) + 'deg)';
    if (name === 'drop-shadow') return 'drop-shadow(' + Math.floor(R() * 20 - 10) + 'px ' + Math.floor(R() * 20 - 10) + 'px ' + Math.floor(R() * 10) + 'px rgb(' + Math.floor(R() * 256) + ', ' + Math.floor(R() * 256) + ', 0))';
    return name + '(' + (Math.floor(R() * 300) / 100) + ')';
  }
  function list(names) { return names.length ? names.map(fn).join(' ') : 'none'; }
  for (var i = 0; i < 60; i++) {
    var a = [], n = Math.floor(R() * 4);
    for (var k = 0; k < n; k++) a.push(pick(NAMES));
    var b = a.slice(0, Math.floor(R() * (n + 1)));
    if (R() < 0.5) b = a.slice();
    if (R() < 0.3) b.push(pick(NAMES));
    if (R() < 0.15 && b.length) b[0] = pick(NAMES);
    var from = list(a), to = list(b);
    if (R() < 0.5) { var s = from; from = to; to = s; }
    var t = pick([100, 400, 600, 900]);
    out(i + ' ' + from + ' -> ' + to + ' @' + t + ' => ' + at({ filter: [from, to] }, t));
  }
}
