// Template elements: what their children, their content fragment and the
// markup of the template and of its ancestors read before and after the
// content is first touched; parsing into the content (innerHTML, the
// document parser, DOMParser); copies by cloneNode and importNode and
// moves by adoptNode and appendChild into another document.
function kids(n) {
  var s = [];
  for (var c = n.firstChild; c; c = c.nextSibling) s.push(c.nodeName);
  return s.join(',');
}
function probe(label, host, t) {
  out(label + ' kids=' + kids(t) + ' content=' + ex(function () { return kids(t.content); }) +
    ' inner=' + t.innerHTML + ' outer=' + t.outerHTML + ' host=' + host.innerHTML);
  out(label + ' text=' + JSON.stringify(t.textContent) + ' q=' + ex(function () { return host.querySelectorAll('p,b').length; }) +
    ' xml=' + new XMLSerializer().serializeToString(t));
}
function main() {
  var marks = ['<p>x</p>', '<b>y</b>', 'txt', '<!--c-->', '<td>d</td>', '<tr><td>r</td></tr>', '<template><i>n</i></template>'];
  var r = rng(7);
  for (var k = 0; k < 8; k++) {
    var m = '';
    for (var j = 0; j < 3; j++) m += marks[Math.floor(r() * marks.length)];
    var host = document.createElement('div');
    host.innerHTML = '<span>s</span><template id=t' + k + '>' + m + '</template>';
    var t = host.lastChild;
    // Read the markup before anyone touches the content, then after.
    out(k + ' src=' + m + ' before outer=' + host.outerHTML + ' kids=' + kids(t));
    probe(k + ' after', host, t);
    var nested = t.content.querySelector('template');
    if (nested) out(k + ' nested kids=' + kids(nested) + ' content=' + kids(nested.content) + ' inner=' + nested.innerHTML);
  }
  // Children appended to the template itself are not its content.
  var host = document.createElement('div');
  host.innerHTML = '<template><p>in</p></template>';
  var t = host.firstChild;
  t.appendChild(document.createElement('em'));
  probe('direct', host, t);
  t.innerHTML = '<td>cell</td><tr><td>row</td></tr>';
  probe('setinner', host, t);
  t.content.appendChild(document.createTextNode('more'));
  probe('append content', host, t);
  // The content's owner document is an inert one, shared by the templates of a document.
  var t2 = document.createElement('template');
  out('owner ' + (t.content.ownerDocument === document) + ' ' + (t.content.ownerDocument === t2.content.ownerDocument) +
    ' view=' + t.content.ownerDocument.defaultView + ' kids owner=' + (t.content.firstChild.ownerDocument === t.content.ownerDocument) +
    ' same=' + (t.content === t.content) + ' frag=' + t.content.nodeName + ' parent=' + t.content.parentNode);
  // Copies: the content is copied deeply whatever the depth.
  host.innerHTML = '<template id=c><p>a<b>b</b></p><template><i>i</i></template></template>';
  var c = host.firstChild;
  [false, true].forEach(function (deep) {
    var cl = c.cloneNode(deep);
    out('clone ' + deep + ' outer=' + cl.outerHTML + ' kids=' + kids(cl) + ' content=' + kids(cl.content) + ' fresh=' + (cl.content !== c.content));
    var im = document.importNode(c, deep);
    out('import ' + deep + ' outer=' + im.outerHTML + ' content=' + kids(im.content));
    var hc = host.cloneNode(deep);
    out('host clone ' + deep + ' outer=' + hc.outerHTML);
  });
  var other = document.implementation.createHTMLDocument('o');
  var ad = other.adoptNode(c.cloneNode(true));
  out('adopt outer=' + ad.outerHTML + ' owner=' + (ad.ownerDocument === other) + ' content owner=' + (ad.content.ownerDocument === other) +
    ' contentOwnerIsDoc=' + (ad.content.ownerDocument === document));
  var im2 = other.importNode(c, true);
  out('import other outer=' + im2.outerHTML + ' content=' + kids(im2.content));
  other.body.appendChild(document.importNode(c, true));
  out('other body=' + other.body.innerHTML);
  // The document parser and DOMParser put template children into the content.
  var d = new DOMParser().parseFromString('<body><div id=h><template id=q><p>p</p><td>c</td></template></div><table><template><tr><td>1</td></tr></template></table>', 'text/html');
  var q = d.getElementById('q');
  out('parsed kids=' + kids(q) + ' content=' + kids(q.content) + ' body=' + d.body.innerHTML);
  out('parsed q=' + d.querySelectorAll('p,td').length + ' outer=' + d.documentElement.outerHTML);
  var d2 = new DOMParser().parseFromString('<template><p>p</p></template>', 'text/html');
  out('head template=' + d2.head.innerHTML + ' kids=' + kids(d2.head.firstChild));
  // insertAdjacentHTML and outerHTML set around a template.
  host.innerHTML = '<template><p>1</p></template>';
  host.firstChild.insertAdjacentHTML('beforeend', '<b>2</b>');
  out('adjacent ' + host.innerHTML + ' kids=' + kids(host.firstChild));
  host.firstChild.content.firstChild.outerHTML = '<i>3</i>';
  out('outer set ' + host.innerHTML);
  out('range ' + (function () { var rg = document.createRange(); rg.selectNodeContents(host); return new XMLSerializer().serializeToString(rg.cloneContents()); })());
}
