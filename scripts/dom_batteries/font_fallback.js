// Which face a family list lands on when the machine lacks some or all of
// its families: names installed nowhere, the metric twins of the common
// faces of other systems, lists mixing both, @font-face names whose fonts
// fail to load, the generic families, and the same through the font
// shorthand, without a font size (the monospace size) and in a canvas's
// font. A face shows in the width of a sample text and its line height.
// async
// compare: by key
var LISTS = ['xyzzy', '"No Such Face"', 'Qwerty Display', 'Arial', 'Helvetica', 'Times', 'Times New Roman',
  'Courier', 'Courier New', 'Arimo', 'Tinos', 'Cousine', 'Liberation Sans', 'Nimbus Sans', 'Nimbus Roman',
  'Nimbus Mono PS', 'C059', 'DejaVu Sans Condensed', 'Noto Sans Mono', 'xyzzy, Arial', 'xyzzy, Helvetica, serif',
  'Courier, monospace', 'xyzzy, "Times New Roman"', 'xyzzy, Nimbus Sans', 'xyzzy, serif', 'xyzzy, sans-serif',
  'xyzzy, monospace', 'serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'math', 'ui-serif',
  'Broken', 'Broken, Arial', 'Broken, monospace', 'Missing', 'Missing, Courier', 'Late, Tinos'];
var SAMPLE = 'Hamburgefonstiv 0123';

function main(done) {
  var style = document.createElement('style');
  style.textContent = '@font-face { font-family: Broken; src: url(data:font/woff2;base64,AAAAAAAA) }' +
    '@font-face { font-family: Missing; src: local("No Such Face"), local(Xyzzy) }' +
    '@font-face { font-family: Late; src: url(no-such-font-file.woff2) }';
  document.head.appendChild(style);
  var sb = document.createElement('div');
  sb.style.cssText = 'position:absolute;left:0;top:0';
  document.body.appendChild(sb);
  var h = '';
  LISTS.forEach(function (f) {
    var q = f.replace(/"/g, '&quot;');
    h += '<div><span style="font-family:' + q + ';font-size:40px;white-space:pre">' + SAMPLE + '</span></div>';
    h += '<div><span style="font:bold 24px ' + q + ';white-space:pre">' + SAMPLE + '</span></div>';
    h += '<div><span style="font-family:' + q + ';white-space:pre">' + SAMPLE + '</span></div>';
  });
  sb.innerHTML = h;
  var kinds = ['family', 'font', 'unsized'];
  function report() {
    var spans = sb.querySelectorAll('span');
    for (var i = 0; i < spans.length; i++) {
      var r = spans[i].getBoundingClientRect();
      out(kinds[i % 3] + ' ' + LISTS[Math.floor(i / 3)] + ' => ' + r.width + ' x ' + r.height + ' ' +
        getComputedStyle(spans[i]).fontSize);
    }
    var ctx = document.createElement('canvas').getContext('2d');
    ['40px serif', '40px sans-serif', '40px monospace', '40px Arial', '40px Helvetica', 'bold 40px Courier New',
      'italic 40px Times', '40px xyzzy, serif', '40px xyzzy, monospace', '40px Nimbus Sans', '40px Tinos, serif',
      '40px Cousine'].forEach(function (f) {
      ctx.font = f;
      out('canvas ' + f + ' => ' + ctx.font + ' ' + ctx.measureText(SAMPLE).width.toFixed(2));
    });
    done();
  }
  // The failing faces have failed once their loads settle.
  document.fonts.ready.then(function () { setTimeout(report, 100); });
}
