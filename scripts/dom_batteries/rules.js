// Style sheet rules and queries: seeded rule texts through insertRule,
// cssRules and their cssText, deleteRule, the computed style the rules
// give, CSS.supports and matchMedia.
function main() {
  var R = rng(8111);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sels = ['#t', '.c', 'div', '#t.c', 'div > #t', '#sandbox #t', '*', 'p', ':not(p)', '#t:hover', 'a[href]', '#t::before', '', '#', '@x'];
  var decls = ['color: red', 'margin-left: 3px', 'padding-top: 2px !important', 'color: rgb(1, 2, 3); margin-left: 4px', '', 'bogus: 1', 'color: ', '--v: 5px', 'margin-left: var(--v)', 'width: calc(10px + 5%)'];
  function styleRule() { return pick(sels) + pick([' { ', '{', '  {\n']) + pick(decls) + pick([' }', '}', '', ' } x', ' }}']); }
  function rule() {
    var r = R();
    if (r < 0.45) return styleRule();
    if (r < 0.6) return '@media ' + pick(['screen', 'print', '(min-width: 1px)', '(max-width: 1px)', 'all and (orientation: landscape)', 'not print', '(width > 0)', 'bogus(', '']) + ' { ' + styleRule() + ' }';
    if (r < 0.7) return '@supports ' + pick(['(display: grid)', '(bogus: 1)', 'not (display: x)', '(color: red) and (margin: 0)', 'selector(:has(a))', 'x']) + ' { ' + styleRule() + ' }';
    if (r < 0.8) return '@keyframes ' + pick(['spin', 'a b', '"q"', '']) + ' { ' + pick(['from { opacity: 0 } to { opacity: 1 }', '0% { color: red } 50%, 100% { color: blue }', '', 'x { }']) + ' }';
    if (r < 0.85) return pick(['@import url(a.css);', '@charset "utf-8";', '@font-face { font-family: x; src: url(a.woff) }', '@page { margin: 1cm }', '@namespace svg url(http://www.w3.org/2000/svg);', '@layer a, b;', '@layer a { #t { color: blue } }']);
    return pick(['', ' ', 'garbage', '#t { color: red } #t { color: blue }', '/* c */ #t { color: red }', '}', '#t { color: red', '@media', '@media screen', '@bogus x { }']);
  }
  var sb = document.getElementById('sandbox');
  var t = document.createElement('div'); t.id = 't'; t.className = 'c'; sb.appendChild(t);
  var bases = ['', '#t { padding-top: 1px }', '#t { padding-top: 1px', '/* open', '#t', '@media screen { #t { padding-top: 1px }'];
  // Each case a fresh sheet: a base text, a seeded rule at a seeded index,
  // then a probe rule at the end. The model: the probe always applies (the
  // rules before it set no border) unless the base itself runs on.
  for (var i = 0; i < 600; i++) {
    var st = document.createElement('style'); st.textContent = R() < 0.7 ? bases[0] : pick(bases); document.head.appendChild(st);
    var sh = st.sheet, base = st.textContent;
    var text = rule(), at = pick([0, 0, 0, 1, -1, undefined, 99]);
    var res = ex(function () { return sh.insertRule(text, at); });
    var probe = ex(function () { return sh.insertRule('#t { border-left: 7px solid }', sh.cssRules.length); });
    var cs = getComputedStyle(t), probeWidth = cs.borderLeftWidth;
    var rules = Array.prototype.map.call(sh.cssRules, function (r) {
      return r.type + ':' + r.cssText.replace(/\s+/g, ' ') + ' sel=' + JSON.stringify(r.selectorText) + (r.style ? ' style=' + JSON.stringify(r.style.cssText) : '') +
        (r.media ? ' media=' + JSON.stringify(r.media.mediaText) : '') + (r.conditionText !== undefined ? ' cond=' + JSON.stringify(r.conditionText) : '') +
        (r.name !== undefined ? ' name=' + JSON.stringify(r.name) : '') + (r.cssRules ? ' n=' + r.cssRules.length : '');
    }).join(' / ');
    var line = i + ' ' + JSON.stringify(base) + ' insert ' + JSON.stringify(text) + ' @' + at + ' => ' + res + ' ' + probe + ' | ' + sh.cssRules.length + ' ' + rules +
      ' | ' + cs.color + ' ' + cs.marginLeft + ' ' + cs.paddingTop + ' ' + probeWidth;
    var del = ex(function () { return sh.deleteRule(pick([0, 1, 5, -1])); });
    line += ' | del ' + del + ' ' + sh.cssRules.length + ' ' + getComputedStyle(t).borderLeftWidth;
    var broke = /^("|"#t \{ padding-top: 1px \}")$/.test(JSON.stringify(base)) && probeWidth !== '7px';
    out(line + (broke ? ' MODEL probe lost' : ''));
    st.remove();
  }
  var conds = ['display: flex', '(display: flex)', '(display: bogus)', 'display', '(color: red) and (margin: 0)', 'not (color: x)', 'selector(div > p)', 'selector(:bogus)', '(--x: 1)', '(--x:)', '  (width: calc(1px + 1px))  ', 'width: 1px; height: 1px', '(transform: rotate(1deg)) or (bogus: 1)', 'display:flex', '(DISPLAY: FLEX)'];
  conds.forEach(function (c) { out('supports1 ' + JSON.stringify(c) + ' => ' + ex(function () { return CSS.supports(c); })); });
  var pairs = [['display', 'flex'], ['display', 'bogus'], ['color', 'rgb(1 2 3)'], ['color', 'red !important'], ['COLOR', 'red'], ['margin', '1px 2px 3px 4px 5px'], ['margin', ''], ['--x', ' '], ['--x', 'a;b'], ['bogus', '1'], ['width', 'calc(1px + 2)'], ['-webkit-transform', 'none'], ['transition', 'all 1s'], ['float', 'left'], ['font', '12px serif'], ['grid-template', '1fr / 1fr'], ['background', 'red url(a.png)']];
  pairs.forEach(function (p) { out('supports2 ' + JSON.stringify(p) + ' => ' + ex(function () { return CSS.supports(p[0], p[1]); })); });
  var chars = ['a', 'Z', '0', '9', '-', '_', ' ', '\u0000', '\u0001', '\u001f', '\u007f', '\u0080', '\u00e9', '\ud83d', '\ude00', '#', '.', ':', '\\', '"', "'", '\n', '\u2028'];
  for (var k = 0; k < 200; k++) {
    var str = '';
    for (var n = Math.floor(R() * 5); n >= 0; n--) str += pick(chars);
    out('escape ' + JSON.stringify(str) + ' => ' + JSON.stringify(CSS.escape(str)));
  }
  var w = window.innerWidth, h = window.innerHeight;
  var mqs = ['', 'all', 'screen', 'print', 'not print', 'not screen', 'only screen', 'bogus', '(min-width: 1px)', '(min-width: ' + (w + 1) + 'px)', '(max-width: ' + w + 'px)', '(width: ' + w + 'px)',
    '(width >= ' + w + 'px)', '(' + (w - 1) + 'px < width < ' + (w + 1) + 'px)', '(orientation: ' + (w >= h ? 'landscape' : 'portrait') + ')', '(min-aspect-ratio: 1/1000)', '(prefers-color-scheme: dark)', '(prefers-reduced-motion: reduce)',
    'screen and (min-width: 1px)', 'screen, print', 'print, (min-width: 1px)', '(bogus: 1)', 'not (min-width: 1px)', '(min-width: 1px) and (max-width: 2px)', '(min-resolution: 1dppx)', '(hover: hover)', '(pointer: fine)', '(color)', '(monochrome)', '(min-width: 1em)', 'SCREEN', '(MIN-WIDTH: 1PX)', '((min-width: 1px))', '(min-width: 1px) or (max-width: 1px)', 'screen and', 'not', '(grid)', '(display-mode: browser)'];
  mqs.forEach(function (q) { var m = window.matchMedia(q); out('mq ' + JSON.stringify(q) + ' => ' + m.matches + ' ' + JSON.stringify(m.media)); });
}
