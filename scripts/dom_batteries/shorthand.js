// Seeded shorthand declarations (one to four values, in any order, some of
// them invalid, with inherit, initial and unset, and a longhand written
// before or after the shorthand) on a child whose parent has seeded values
// of its own; each line is the child's computed longhands. Only longhands
// this browser computes are read (not outline, column, gap, list-style,
// radius or justify longhands), and not the inline text, which keeps
// declarations as written here.
var SHORT = {
  'margin': { parts: ['margin-top', 'margin-right', 'margin-bottom', 'margin-left'], values: ['0', '1px', '2em', 'auto', '-3px', 'calc(1px + 2px)', '1e1px', 'bogus'], max: 5 },
  'padding': { parts: ['padding-top', 'padding-right', 'padding-bottom', 'padding-left'], values: ['0', '4px', '1em', '-1px', 'auto', 'calc(2px * 3)'], max: 5 },
  'border': { parts: ['border-top-width', 'border-top-style', 'border-top-color', 'border-left-width', 'border-left-style', 'border-left-color'], values: ['1px', 'thick', 'medium', 'solid', 'dashed', 'none', 'hidden', 'red', 'currentcolor', '#0f0', '0', 'double'], max: 4 },
  'border-top': { parts: ['border-top-width', 'border-top-style', 'border-top-color', 'border-bottom-style'], values: ['2px', 'thin', 'solid', 'dotted', 'none', 'blue', '0'], max: 4 },
  'border-width': { parts: ['border-top-width', 'border-right-width', 'border-bottom-width', 'border-left-width'], values: ['1px', 'thin', 'thick', '0', '2em', '-1px'], max: 5 },
  'border-style': { parts: ['border-top-style', 'border-right-style', 'border-bottom-style', 'border-left-style', 'border-top-width'], values: ['solid', 'none', 'dotted', 'groove', 'inset', 'hidden'], max: 5 },
  'border-color': { parts: ['border-top-color', 'border-right-color', 'border-bottom-color', 'border-left-color'], values: ['red', 'blue', 'transparent', 'currentcolor', 'rgb(1 2 3)'], max: 5 },
  'font': { parts: ['font-style', 'font-weight', 'font-size', 'line-height', 'font-family'], values: ['italic', 'bold', '12px', '2em', '12px/1.5', '10px/20px', 'serif', 'monospace', '"A B"', 'small-caps', '700', 'normal', 'larger'], max: 5 },
  'text-decoration': { parts: ['text-decoration-line'], values: ['underline', 'overline', 'line-through', 'wavy', 'red', 'none', 'dotted'], max: 4 },
  'flex': { parts: ['flex-grow', 'flex-shrink', 'flex-basis'], values: ['1', '0', '2', 'auto', 'none', '10px', '0%', 'content', 'initial'], max: 4 },
  'flex-flow': { parts: ['flex-direction', 'flex-wrap'], values: ['row', 'column', 'wrap', 'nowrap', 'row-reverse', 'wrap-reverse'], max: 3 },
  'inset': { parts: ['top', 'right', 'bottom', 'left'], values: ['0', '1px', 'auto', '2em', '-5px'], max: 5 },
  'overflow': { parts: ['overflow-x', 'overflow-y'], values: ['hidden', 'scroll', 'auto', 'visible', 'clip'], max: 3 },
};
var KEYWORDS = ['inherit', 'initial', 'unset', 'revert'];
var PARENT = ['margin-top: 7px', 'border-top-color: blue', 'border-left-width: 4px', 'font: italic 20px/2 serif', 'font-weight: 900', 'color: green', 'padding-left: 3px', 'flex-grow: 4', 'top: 6px', 'overflow-x: hidden', 'text-decoration-line: underline'];
function main() {
  var R = rng(9090);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var names = Object.keys(SHORT);
  for (var ep = 0; ep < 700; ep++) {
    sb.textContent = '';
    var name = pick(names), info = SHORT[name];
    var value;
    if (R() < 0.12) value = pick(KEYWORDS);
    else {
      var n = 1 + Math.floor(R() * info.max), v = [];
      for (var i = 0; i < n; i++) v.push(pick(info.values));
      value = v.join(' ') + (R() < 0.05 ? ' !important' : '');
    }
    var decl = name + ': ' + value;
    if (R() < 0.3) { var lh = pick(info.parts); var lv = pick(['0', '5px', 'red', 'inherit', 'initial', 'solid', '3']); decl = R() < 0.5 ? lh + ': ' + lv + '; ' + decl : decl + '; ' + lh + ': ' + lv; }
    var parentDecl = [pick(PARENT), pick(PARENT)].join('; ');
    var p = document.createElement('div'), c = document.createElement('div');
    p.style.cssText = parentDecl; c.style.cssText = decl; c.textContent = 'x';
    p.appendChild(c); sb.appendChild(p);
    var cs = getComputedStyle(c);
    var parts = info.parts.map(function (k) { return k + '=' + cs.getPropertyValue(k); });
    out(ep + ' p{' + parentDecl + '} c{' + decl + '} => ' + parts.join(' '));
  }
}
