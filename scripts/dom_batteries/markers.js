// List markers under seeded ::marker rules: list-style types and
// positions, with rules setting properties a marker takes (colour, fonts,
// content, white-space) and ones it ignores (background, margins,
// padding, text-transform). What getComputedStyle(li, '::marker') reads,
// and where the item's text and its line end up (to the pixel).
function main() {
  var R = rng(4711);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var sheet = document.createElement('style');
  document.head.appendChild(sheet);
  var TYPES = ['disc', 'circle', 'square', 'decimal', 'lower-alpha', 'upper-roman', 'none', '"- "'];
  var RULES = ['color: red', 'color: rgb(0, 128, 0)', 'font-size: 20px', 'font-size: 8px', 'font-size: 150%',
               'content: "\\2192  "', 'content: "#"', 'content: none', 'content: normal', 'font-weight: bold',
               'font-family: monospace', 'font-style: italic', 'white-space: pre', 'background-color: yellow',
               'margin-left: 30px', 'padding-right: 12px', 'text-transform: uppercase', 'letter-spacing: 4px',
               'direction: rtl', 'font-variant-numeric: tabular-nums', 'color: currentcolor', 'font: 14px serif',
               'line-height: 40px', 'display: block', 'opacity: 0.5', 'content: counter(list-item) ") "'];
  var PROPS = ['color', 'font-size', 'font-weight', 'font-style', 'font-family', 'content', 'white-space',
               'background-color', 'margin-left', 'padding-right', 'text-transform', 'letter-spacing', 'direction',
               'display', 'opacity', 'line-height'];
  for (var i = 0; i < 120; i++) {
    var list = document.createElement(R() < 0.5 ? 'ul' : 'ol');
    var type = pick(TYPES), position = R() < 0.3 ? 'inside' : 'outside';
    list.style.cssText = 'list-style: ' + position + ' ' + type + '; font: 16px sans-serif; color: blue';
    var rules = [], n = 1 + Math.floor(R() * 3);
    for (var j = 0; j < n; j++) rules.push(pick(RULES));
    var selector = pick(['li::marker', 'li:nth-child(2)::marker', '::marker', 'ul ::marker, ol ::marker',
                         '.m::marker', 'li::marker:hover']);
    sheet.textContent = selector + ' { ' + rules.join('; ') + ' }';
    for (var k = 0; k < 3; k++) {
      var li = document.createElement('li');
      li.textContent = 'item ' + k;
      if (k !== 1 || R() < 0.5) li.className = 'm';
      list.appendChild(li);
    }
    sb.appendChild(list);
    var key = list.tagName + ' ' + position + ' ' + type + ' ' + selector + ' {' + rules.join('; ') + '}';
    var lr = list.getBoundingClientRect();
    for (var k2 = 0; k2 < 3; k2++) {
      var item = list.children[k2];
      var cs = getComputedStyle(item, '::marker');
      var range = document.createRange();
      range.selectNodeContents(item.firstChild);
      var tr = range.getBoundingClientRect(), ir = item.getBoundingClientRect();
      out(key + ' li' + k2 + ' ' + item.className + ': ' +
          PROPS.map(function (p) { return p + '=' + cs.getPropertyValue(p); }).join(' ') +
          ' | text ' + Math.round(tr.left - lr.left) + ',' + Math.round(tr.top - lr.top) +
          ' item ' + Math.round(ir.height));
    }
    sb.textContent = '';
  }
  sheet.remove();
}
