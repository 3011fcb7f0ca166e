// Seeded markup set as innerHTML of a div: the tree built, its serialization
// and a reparse of it.
function ser(n) {
  if (n.nodeType === 3) return JSON.stringify(n.data);
  if (n.nodeType === 8) return '<!' + n.data + '>';
  if (n.nodeType === 10) return '<!DOCTYPE ' + n.name + '>';
  var name = n.nodeType === 11 ? '#frag' : n.nodeType === 9 ? '#doc' : (n.namespaceURI === 'http://www.w3.org/2000/svg' ? 'svg:' : n.namespaceURI === 'http://www.w3.org/1998/Math/MathML' ? 'math:' : '') + n.localName;
  var s = name;
  if (n.attributes) for (var i = 0; i < n.attributes.length; i++) s += '[' + n.attributes[i].name + '=' + n.attributes[i].value + ']';
  s += '(';
  if (n.localName === 'template' && n.content) s += 'C:' + ser(n.content) + ';';
  for (var c = n.firstChild; c; c = c.nextSibling) s += ser(c) + (c.nextSibling ? ',' : '');
  return s + ')';
}
function main() {
  var R = rng(999);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var bits = ['<p>', '</p>', '<b>', '</b>', '<i>', '</i>', '<a href=x>', '</a>', '<div>', '</div>', '<table>', '</table>', '<tr>', '<td>', '</td>', '<th>', '<tbody>', '<caption>', '<col>', '<li>', '<ul>', '</ul>', '<dd>', '<dt>', '<select>', '<option>', '<optgroup>', '</select>', '<textarea>', '</textarea>', '<pre>', '\n', 'x', ' y ', '&amp;', '&lt;', '&nbsp;', '&notin;', '&noti', '&#65;', '&#x110000;', '&#0;', '&copy', '<!--c-->', '<!-->', '<!-- a -- b -->', '<br>', '</br>', '<img src=a>', '<svg>', '</svg>', '<circle/>', '<math>', '<mi>', '<![CDATA[z]]>', '<template>', '</template>', '<form>', '</form>', '<input value="a\'b">', '<span title=\'q"\'>', '<h1>', '<h2>', '</h1>', '<button>', '<nobr>', '<marquee>', '<font color=red>', '<s>', '</s>', '<script>1<2<\/script>', '<style>a<b</style>', '<noscript>n</noscript>', '<iframe>f</iframe>', '<xmp><b></xmp>', '<plaintext>', '<frameset>', '<body class=z>', '<html lang=q>', '<head>', '<title>t&amp;</title>', '<A HREF=Y>', '<DiV ID=Q>', '<svg viewbox="0 0 1 1">', '<math><annotation-xml encoding="text/html"><div>', '<table><tr><td>1<td>2</table>', '<table>x<tr>', '<p><table>', '<hr>', '<wbr>', '<sarcasm>', '</sarcasm>', '<em><p>', '<a><a>', '<button><button>', '<image>', '<isindex>', '<keygen>', '<menuitem>', '<ruby><rt>', '<rp>'];
  var ctxs = ['div', 'td', 'tr', 'table', 'select', 'textarea', 'template', 'svg', 'pre', 'html', 'title', 'ul', 'script', 'style', 'colgroup', 'body', 'head'];
  for (var i = 0; i < 2500; i++) {
    var n = 1 + Math.floor(R() * 8), h = '';
    for (var j = 0; j < n; j++) h += pick(bits);
    var ctx = 'div';
    var res = ex(function () {
      var e = ctx === 'svg' ? document.createElementNS('http://www.w3.org/2000/svg', 'svg') : document.createElement(ctx);
      if (R() < 0.5) sb.appendChild(e);
      e.innerHTML = h;
      var s1 = e.innerHTML;
      var f = ser(e);
      var e2 = ctx === 'svg' ? document.createElementNS('http://www.w3.org/2000/svg', 'svg') : document.createElement(ctx);
      e2.innerHTML = s1;
      var s2 = e2.innerHTML;
      if (e.parentNode) e.remove();
      return f + ' || ' + s1 + (s2 !== s1 ? ' || REPARSE ' + s2 : '');
    });
    out(i + ' ' + ctx + ' ' + JSON.stringify(h) + ' => ' + res);
  }
}
