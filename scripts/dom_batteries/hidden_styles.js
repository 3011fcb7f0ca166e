// include: computed.js
// The computed values of elements inside a display: none subtree: the
// parent and child cases of computed.js under a hidden ancestor, then
// seeded trees under a sheet of inherited, custom and positional rules, each
// element read while the tree is hidden.
var SHEET = 'html{font-size:14px} .c0{color:rgb(200,0,0);--k:rgb(0,0,200)} .c1{font-size:1.5em;margin-left:1rem}' +
  ' .c2{border-left:2px solid var(--k, rgb(0,100,0))} .c3{display:inline-block;padding-top:3px}' +
  ' .c4{letter-spacing:1px;text-transform:uppercase} div > .c1{font-weight:700} .c2 .c0{color:var(--k)}' +
  ' p:nth-child(2n){text-align:center} .c0 + .c1{font-style:italic} .c3 ~ span{text-decoration-line:underline}' +
  ' li:first-child{list-style-type:square} section em{--k:rgb(10,20,30)} .hide{display:none}';
var READ = ['display', 'color', 'font-size', 'font-weight', 'font-style', 'margin-left', 'margin-top', 'padding-top',
  'border-left-width', 'border-left-color', 'letter-spacing', 'text-transform', 'line-height',
  'visibility', 'white-space', 'width', 'height', '--k'];
var TAGS = ['div', 'span', 'p', 'em', 'section', 'ul', 'li'];
var INLINE = ['color:rgb(1,1,1)', 'font-size:18px', '--k:rgb(3,3,3)', 'margin-top:2em', 'visibility:hidden',
  'white-space:pre', 'width:40px', 'height:10%'];
function pick(r, n) { return Math.floor(r() * n); }
function tree(r, parent, depth) {
  var kids = depth === 0 ? 4 : pick(r, 4);
  for (var k = 0; k < kids; k++) {
    var e = document.createElement(TAGS[pick(r, TAGS.length)]);
    for (var c = 0; c < 5; c++) if (pick(r, 4) === 0) e.classList.add('c' + c);
    if (pick(r, 3) === 0) e.setAttribute('style', INLINE[pick(r, INLINE.length)]);
    e.textContent = 't';
    parent.appendChild(e);
    if (depth < 4) tree(r, e, depth + 1);
  }
}
function main() {
  var sb = document.getElementById('sandbox');
  var hidden = document.createElement('div');
  hidden.style.display = 'none';
  sb.appendChild(hidden);
  CASES.forEach(function (c, i) {
    var p = document.createElement('div'); p.style.cssText = c[0];
    var e = document.createElement('span'); e.style.cssText = c[1]; e.textContent = 'x';
    p.appendChild(e); hidden.appendChild(p);
    var cs = getComputedStyle(e);
    out('hidden ' + i + ' [' + c[0] + '] [' + c[1] + '] => ' + c[2].split(' ').map(function (n) { return n + '=' + JSON.stringify(cs.getPropertyValue(n)); }).join(' '));
    p.remove();
  });
  var style = document.createElement('style');
  style.textContent = SHEET;
  document.head.appendChild(style);
  for (var seed = 1; seed <= 8; seed++) {
    var r = rng(seed), root = document.createElement('div');
    root.className = 'hide';
    sb.appendChild(root);
    tree(r, root, 0);
    root.querySelectorAll('*').forEach(function (e, i) {
      var cs = getComputedStyle(e);
      out('seed ' + seed + ' ' + i + ' ' + e.tagName + '.' + e.className + ' => ' +
        READ.map(function (n) { return n + '=' + cs.getPropertyValue(n); }).join(' '));
    });
    root.remove();
  }
}
