// Seeded style attribute texts as the cascade reads them: declarations
// around comments, strings, blocks, escapes, priorities and stray
// punctuation, read back through computed values.
function main() {
  var R = rng(6363);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var decls = ['color: red', 'color: rgb(0, 0, 255) !important', 'margin-left: 5px', 'padding-top: 3px', '--x: a', '--x: {b;c}', '--x: [d;e]',
    'color: green ! important', 'margin-left: 7px!IMPORTANT', 'COLOR: Lime', 'margin-left:1px;margin-left:2px', 'colo\\72: olive', 'margin-left: 1\\70 x',
    'padding-top: 4px !important !important', '--x: "q;r"', "--x: 's'", '--x:', '--x: !important', 'color: red !ie', 'margin-left: 9px important'];
  var junk = ['', ' ', ';', ';;', '/* c */', '/* ; */', '}', '{', '{ }', '(', ')', '"', "'", '\\', '@x;', '@media screen { color: red }', 'a', ':', '!', 'url(a;b)', '<!--', '-->', '\n'];
  var sb = document.getElementById('sandbox');
  var e = document.createElement('div'); sb.appendChild(e);
  for (var i = 0; i < 1500; i++) {
    var t = '';
    for (var n = 1 + Math.floor(R() * 4); n > 0; n--) t += pick(junk) + pick(decls) + pick([';', '; ', '', ' ;']);
    if (R() < 0.5) t += pick(junk);
    e.setAttribute('style', t);
    var cs = getComputedStyle(e);
    out(i + ' ' + JSON.stringify(t) + ' => ' + cs.color + ' ' + cs.marginLeft + ' ' + cs.paddingTop + ' ' + JSON.stringify(cs.getPropertyValue('--x')));
  }
}
