// Ligatures and the carets inside them: widths of seeded strings in
// installed faces under the ligature properties, canvas measureText, and
// the rectangles, carets and hit tests of the characters a ligature (or a
// letter with its marks) stands for.
// compare: by key
function main() {
  var r = rng(5150);
  var families = ['DejaVu Sans', 'DejaVu Serif', 'DejaVu Sans Mono', 'Liberation Sans', 'Liberation Serif',
                  'Noto Sans', 'Noto Serif', 'Nimbus Roman'];
  var styles = [
    ['normal', ''], ['spaced', 'letter-spacing:1px'], ['spaced-common', 'letter-spacing:2px;font-variant-ligatures:common-ligatures'],
    ['spaced-liga', 'letter-spacing:1px;font-feature-settings:"liga" 1'], ['none', 'font-variant-ligatures:none'],
    ['no-common', 'font-variant-ligatures:no-common-ligatures'], ['liga-off', 'font-feature-settings:"liga" 0'],
    ['dlig', 'font-variant-ligatures:discretionary-ligatures'], ['dlig-setting', 'font-feature-settings:"dlig"'],
    ['onum', 'font-feature-settings:"onum" 1'], ['smcp', 'font-feature-settings:"smcp" 1, "liga" 0'],
    ['case', 'font-feature-settings:"case" on'], ['kerning-none', 'font-kerning:none']
  ];
  var words = ['office', 'fluffy', 'affine', 'waffle', 'fjord', 'flight', 'fifth', 'The', 'first', 'stick',
               'act', 'Th', '(Hi)', '0123', 'effi', 'shuffle', 'Off', 'fi', 'ffl', 'ft'];
  function phrase() {
    var n = 1 + Math.floor(r() * 4), out = [];
    for (var i = 0; i < n; i++) out.push(words[Math.floor(r() * words.length)]);
    return out.join(' ');
  }
  var host = document.createElement('div');
  host.style.cssText = 'position:absolute;left:0;top:0;font-size:24px;white-space:pre';
  document.body.appendChild(host);
  function span(text, family, css) {
    var s = document.createElement('span');
    s.style.cssText = 'font-family:"' + family + '";' + css;
    s.textContent = text;
    host.appendChild(s);
    host.appendChild(document.createElement('br'));
    return s;
  }
  for (var k = 0; k < 160; k++) {
    var family = families[Math.floor(r() * families.length)];
    var style = styles[Math.floor(r() * styles.length)];
    var text = phrase();
    var s = span(text, family, style[1]);
    out('span ' + family + ' ' + style[0] + ' "' + text + '" => ' + s.getBoundingClientRect().width.toFixed(1));
    s.remove();
  }
  var canvas = document.createElement('canvas'), cx = canvas.getContext('2d');
  for (var k = 0; k < 40; k++) {
    var family = families[Math.floor(r() * families.length)], text = phrase();
    cx.font = '24px "' + family + '"';
    out('canvas ' + family + ' "' + text + '" => ' + cx.measureText(text).width.toFixed(1));
  }
  // Each character's rectangle and caret, and the offsets a point across
  // the text hits, in words with ligatures, marks and Arabic letters.
  var samples = ['office', 'fluffy', 'e\u0301 o\u0308\u0323', '\u0644\u0627 \u0627\u0644\u0627', 'affine ffl'];
  ['DejaVu Sans', 'DejaVu Serif', 'Noto Serif'].forEach(function (family) {
    samples.forEach(function (text, si) {
      host.textContent = '';
      var s = span(text, family, ''), t = s.firstChild, range = document.createRange();
      var box = s.getBoundingClientRect();
      for (var i = 0; i < t.length; i++) {
        range.setStart(t, i);
        range.setEnd(t, i + 1);
        var b = range.getBoundingClientRect();
        out('char ' + family + ' ' + si + ' ' + i + ' => ' + (b.left - box.left).toFixed(1) + ' ' + b.width.toFixed(1));
        range.setEnd(t, i);
        out('caret ' + family + ' ' + si + ' ' + i + ' => ' + (range.getBoundingClientRect().left - box.left).toFixed(1));
      }
      for (var x = 1; x < box.width; x += 4) {
        var hit = document.caretRangeFromPoint(box.left + x, box.top + box.height / 2);
        out('hit ' + family + ' ' + si + ' ' + x + ' => ' + (hit ? hit.startOffset : 'none'));
      }
    });
  });
}
