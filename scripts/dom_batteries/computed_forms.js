// Computed values in the forms libraries read back: gaps and aspect ratios,
// colours in their own spaces (lab, oklch, color(), color-mix()), accent
// colours, and the digits of numbers (seeded lengths, percentages,
// transforms, opacity, line heights, alphas).
// compare: by key
function main() {
  var sb = document.getElementById('sandbox');
  var parent = document.createElement('div');
  parent.style.cssText = 'width: 437px; font-size: 17px; color: rgb(0, 128, 0)';
  sb.appendChild(parent);
  function read(style, props, key) {
    var e = document.createElement('div');
    e.style.cssText = style;
    parent.appendChild(e);
    var cs = getComputedStyle(e);
    props.split(' ').forEach(function (p) { out(key + ' ' + p + ' => ' + cs.getPropertyValue(p)); });
    e.remove();
  }

  // Gaps and aspect ratios, on boxes of each display.
  var GAPS = ['normal', '10px', '5%', '1em', 'calc(10px + 5%)', '0', '10px 20px', 'normal 3px', '2.5px normal'];
  ['block', 'flex', 'grid', 'inline'].forEach(function (d) {
    GAPS.forEach(function (g) { read('display: ' + d + '; gap: ' + g, 'gap row-gap column-gap', 'gap ' + d + ' ' + g); });
  });
  ['row-gap: 7px', 'column-gap: normal', 'grid-gap: 4px 6px', 'row-gap: 33.333%'].forEach(function (g) {
    read('display: grid; ' + g, 'row-gap column-gap gap', 'gap ' + g);
  });
  var RATIOS = ['auto', '16 / 9', '16/9', '2', '0.5', 'auto 1 / 1', '1 / 1 auto', '4 / 3 auto', '0 / 1', '1 / 0',
                '1.5 / 2.25', '3 / 2', 'auto 2'];
  RATIOS.forEach(function (r) { read('width: 100px; aspect-ratio: ' + r, 'aspect-ratio height', 'ratio ' + r); });

  // Colours written in other spaces, in each colour property.
  var R = rng(4242);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  function n(lo, hi, digits) { return (lo + R() * (hi - lo)).toFixed(digits); }
  function alpha() { return R() < 0.35 ? ' / ' + pick(['0.5', '25%', n(0, 1, 3), '1', '0']) : ''; }
  function colour() {
    switch (pick(['oklch', 'oklab', 'lab', 'lch', 'color', 'mix', 'legacy'])) {
      case 'oklch': return 'oklch(' + pick([n(0, 1, 2), n(0, 100, 1) + '%']) + ' ' + n(0, 0.4, 3) + ' ' + pick([n(0, 360, 1), n(-90, 0, 0), n(0, 1, 2) + 'turn']) + alpha() + ')';
      case 'oklab': return 'oklab(' + n(0, 1, 3) + ' ' + n(-0.4, 0.4, 3) + ' ' + pick([n(-0.4, 0.4, 3), n(-100, 100, 0) + '%']) + alpha() + ')';
      case 'lab': return 'lab(' + pick([n(0, 100, 1), n(0, 100, 0) + '%']) + ' ' + n(-125, 125, 1) + ' ' + n(-125, 125, 2) + alpha() + ')';
      case 'lch': return 'lch(' + n(0, 100, 2) + ' ' + n(0, 150, 1) + ' ' + n(0, 360, 0) + 'deg' + alpha() + ')';
      case 'color':
        return 'color(' + pick(['srgb', 'srgb-linear', 'display-p3', 'a98-rgb', 'prophoto-rgb', 'rec2020', 'xyz', 'xyz-d50', 'xyz-d65']) +
               ' ' + n(0, 1, 3) + ' ' + pick([n(0, 1, 2), n(0, 100, 0) + '%']) + ' ' + n(0, 1, 4) + alpha() + ')';
      case 'mix':
        return 'color-mix(in ' + pick(['srgb', 'srgb-linear', 'oklab', 'oklch', 'lab', 'lch', 'hsl', 'hwb', 'xyz', 'display-p3']) + ', ' +
               pick(['red', 'blue', '#123456', 'rgb(10 200 30 / 50%)', 'oklch(0.6 0.2 120)', 'white', 'transparent']) + pick(['', ' 30%', ' 75%']) + ', ' +
               pick(['black', 'green', 'lab(50 20 -30)', 'hsl(200 50% 40%)', 'color(display-p3 0.2 0.4 0.9)']) + pick(['', '', ' 40%']) + ')';
      default: return pick(['rgb(' + n(0, 255, 0) + ' 10 20' + alpha() + ')', 'hsl(' + n(0, 360, 0) + ' 50% 40%)', 'rebeccapurple', '#abc8']);
    }
  }
  var PROPS = ['color', 'background-color', 'border-left-color', 'outline-color', 'text-decoration-color', 'accent-color'];
  for (var i = 0; i < 180; i++) {
    var p = PROPS[i % PROPS.length], c = colour();
    read('border-left: 1px solid; outline: 1px solid; ' + p + ': ' + c, p, 'colour ' + i + ' ' + p + ': ' + c);
  }
  ['oklch(0.7 0.1 200)', 'lab(50 20 30 / 0.5)', 'color(display-p3 1 0 0)', 'color-mix(in srgb, red, blue)'].forEach(function (c) {
    read('border: 1px solid; outline: 1px solid currentcolor; color: ' + c,
         'color border-top-color outline-color text-decoration-color caret-color column-rule-color', 'current ' + c);
  });
  ['oklch(0.7 0.1 none)', 'lab(none 20 30)', 'color(srgb none 0.5 0.2)', 'oklch(50% 0.5 -30)', 'oklch(1.5 -1 400)',
   'lab(120 0 0)', 'lch(50 -10 30)', 'color(srgb 1.5 -0.5 0.5)', 'color(display-p3 0.1234567 0.5 0.5)',
   'oklab(0.5 0.1 0.1 / 150%)', 'color-mix(in oklch, red, blue)', 'color-mix(in oklch longer hue, red, blue)',
   'color-mix(in lch, white, black)', 'color-mix(in srgb, red 20%, blue 20%)', 'color-mix(in hsl, red, blue)'].forEach(function (c) {
    read('background-color: ' + c, 'background-color', 'edge ' + c);
  });

  // Accent colours: inherited, auto, currentcolor.
  ['auto', 'red', 'currentcolor', 'rgb(1 2 3 / 50%)', 'oklch(0.5 0.2 30)', 'inherit', 'initial', 'bogus'].forEach(function (a) {
    read('accent-color: ' + a, 'accent-color', 'accent ' + a);
  });
  parent.style.accentColor = 'rgb(200, 10, 20)';
  read('', 'accent-color', 'accent inherited');
  parent.style.accentColor = '';

  // Digits: seeded lengths, percentages, transforms, opacity, line heights, alphas.
  var D = rng(777);
  function d(lo, hi) { return lo + D() * (hi - lo); }
  for (var k = 0; k < 120; k++) {
    var a = d(0, 300).toFixed(5), b = d(0.1, 4).toFixed(4), t = d(0, 100).toFixed(3);
    switch (k % 8) {
      case 0: read('width: ' + a + 'px; height: calc(' + a + 'px / 3)', 'width height', 'num ' + k + ' size ' + a); break;
      case 1: read('margin-left: ' + t + '%; padding-left: ' + b + 'em', 'margin-left padding-left', 'num ' + k + ' edges ' + t + ' ' + b); break;
      case 2: read('transform: rotate(' + a + 'deg) scale(' + b + ')', 'transform', 'num ' + k + ' transform ' + a + ' ' + b); break;
      case 3: read('transform: translate(' + t + '%, ' + a + 'px) skewX(' + t + 'deg); width: ' + a + 'px', 'transform', 'num ' + k + ' translate ' + t + ' ' + a); break;
      case 4: read('opacity: ' + D().toFixed(6) + '; line-height: ' + b, 'opacity line-height', 'num ' + k + ' opacity ' + b); break;
      case 5: read('font-size: ' + b + 'em; letter-spacing: ' + (b / 7).toFixed(4) + 'em; line-height: ' + t + '%', 'font-size letter-spacing line-height', 'num ' + k + ' font ' + b + ' ' + t); break;
      case 6: read('color: rgba(10, 20, 30, ' + D().toFixed(4) + '); background-color: hsl(' + a + ' 40% 30% / ' + t + '%)', 'color background-color', 'num ' + k + ' alpha ' + a + ' ' + t); break;
      default: read('border-top: ' + b + 'px solid; outline: solid ' + b + 'px; flex-grow: ' + b + '; border-radius: ' + t + 'px', 'border-top-width outline-width flex-grow border-radius', 'num ' + k + ' misc ' + b + ' ' + t); break;
    }
  }
}
