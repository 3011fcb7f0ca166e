// Resolved values of margins, paddings, insets, width and height for a
// seeded battery of layouts: block, inline-block, flex and grid items,
// floats, positioned boxes of every kind, tables, inline, display: none.
// compare: by key
var SIDES = ['top', 'right', 'bottom', 'left'];
var PROPS = ['margin-top', 'margin-right', 'margin-bottom', 'margin-left', 'padding-top', 'padding-right',
  'padding-bottom', 'padding-left', 'top', 'right', 'bottom', 'left', 'width', 'height', 'margin', 'padding'];
var MARGINS = ['0', 'auto', '10%', '20px', '-5px', 'calc(10px + 5%)', '1em'];
var PADDINGS = ['0', '10%', '5px', 'calc(5% + 2px)', '1em'];
var INSETS = ['auto', '0', '10px', '10%', 'calc(5% + 3px)', '-7px'];
var WIDTHS = ['auto', '100px', '50%', 'calc(40% + 10px)'];
var HEIGHTS = ['auto', '40px', '25%'];
// Container and item styles by kind; the item's own declarations follow.
var KINDS = {
  block: ['display: block', ''],
  inline_block: ['display: block', 'display: inline-block'],
  flex_row: ['display: flex', ''],
  flex_col: ['display: flex; flex-direction: column', ''],
  flex_center: ['display: flex; justify-content: center; align-items: center', ''],
  grid: ['display: grid; grid-template-columns: 200px 1fr', ''],
  float_left: ['display: block', 'float: left'],
  float_right: ['display: block', 'float: right'],
  absolute: ['position: relative', 'position: absolute'],
  absolute_far: ['display: block', 'position: absolute'],
  fixed: ['display: block', 'position: fixed'],
  relative: ['display: block', 'position: relative'],
  sticky: ['display: block', 'position: sticky'],
  table: ['display: block', 'display: table'],
  cell: ['display: table; border-spacing: 0', 'display: table-cell'],
  inline: ['display: block', 'display: inline'],
  inline_relative: ['display: block', 'display: inline; position: relative'],
  none: ['display: block', 'display: none'],
  contents: ['display: block', 'display: contents'],
  inside_none: ['display: none', ''],
};
function pick(r, list) { return list[Math.floor(r() * list.length)]; }
function item_style(r) {
  var parts = [];
  if (r() < 0.7) parts.push('width: ' + pick(r, WIDTHS));
  if (r() < 0.5) parts.push('height: ' + pick(r, HEIGHTS));
  if (r() < 0.3) parts.push('box-sizing: border-box');
  if (r() < 0.4) parts.push('border: 3px solid');
  if (r() < 0.5) {
    parts.push('margin: ' + pick(r, MARGINS));
  } else {
    SIDES.forEach(function (s) { if (r() < 0.5) parts.push('margin-' + s + ': ' + pick(r, MARGINS)); });
  }
  SIDES.forEach(function (s) { if (r() < 0.35) parts.push('padding-' + s + ': ' + pick(r, PADDINGS)); });
  SIDES.forEach(function (s) { if (r() < 0.5) parts.push(s + ': ' + pick(r, INSETS)); });
  return parts.join('; ');
}
function container_style(r, own) {
  var parts = [own, 'width: ' + pick(r, ['500px', '400px', '333px'])];
  if (r() < 0.5) parts.push('height: ' + pick(r, ['300px', '250px']));
  if (r() < 0.4) parts.push('padding: ' + pick(r, ['10px', '7px 13px']));
  if (r() < 0.4) parts.push('border: ' + pick(r, ['2px', '5px']) + ' solid');
  if (r() < 0.3) parts.push('margin-left: 30px');
  return parts.join('; ');
}
// One line a property, keyed by the case's name.
function run_case(name, sb, kind, cstyle, istyle) {
  var c = document.createElement('div');
  c.setAttribute('style', cstyle);
  c.appendChild(document.createTextNode('text before '));
  var el = document.createElement(kind === 'inline' || kind === 'inline_relative' ? 'span' : 'div');
  el.setAttribute('style', istyle);
  el.textContent = 'item text';
  c.appendChild(el);
  if (kind === 'cell') {
    var other = document.createElement('div');
    other.setAttribute('style', 'display: table-cell; width: 50px');
    c.appendChild(other);
  }
  sb.appendChild(c);
  out(name + ' style => {' + cstyle + '} {' + istyle + '}');
  var cs = getComputedStyle(el);
  PROPS.forEach(function (p) { out(name + ' ' + p + ' => ' + cs.getPropertyValue(p)); });
  sb.removeChild(c);
}
function main() {
  var sb = document.getElementById('sandbox') || document.body;
  sb.setAttribute('style', 'margin: 0; width: 800px');
  document.body.style.margin = '8px';
  // Fixed cases first: the ones named in bug reports.
  var fixed = [
    ['block', 'display: block; width: 500px', 'width: 100px; margin: 0 auto'],
    ['block', 'display: block; width: 500px', 'margin-left: 10%; padding-left: 10%'],
    ['absolute', 'position: relative; width: 500px; height: 300px', 'position: absolute; left: 0; right: 0; width: 50px; margin: auto'],
    ['float_left', 'display: block; width: 500px', 'float: left; margin: auto; width: 100px'],
    ['inline', 'display: block; width: 500px', 'margin-left: auto; padding-left: 10%; left: 5px'],
    ['none', 'display: block; width: 500px', 'display: none; margin: 10% auto; padding: 10%; left: 10%'],
    ['relative', 'display: block; width: 500px', 'position: relative; right: 10%; bottom: 5px'],
  ];
  fixed.forEach(function (f, i) { run_case('fixed ' + i + ' ' + f[0], sb, f[0], f[1], f[2]); });
  var r = rng(4242);
  var names = Object.keys(KINDS);
  for (var i = 0; i < 400; ++i) {
    var kind = names[i % names.length];
    var cstyle = container_style(r, KINDS[kind][0]);
    var istyle = [KINDS[kind][1], item_style(r)].filter(Boolean).join('; ');
    run_case('case ' + i + ' ' + kind, sb, kind, cstyle, istyle);
  }
}
