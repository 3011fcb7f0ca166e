// A table of DOMParser text/html and markup setter corners: scripting off
// in parsed documents, templates, noscript, frames, forms, entities,
// insertAdjacentHTML positions and outerHTML of the parts of a table.
var CASES = [
 "var d = new DOMParser().parseFromString('<noscript><b>x</b></noscript>', 'text/html'); [d.head.innerHTML, d.body.innerHTML].join('|')",
 "var d = new DOMParser().parseFromString('<body><noscript><b>x</b></noscript>', 'text/html'); d.body.firstChild.firstChild.nodeName",
 "var d = new DOMParser().parseFromString('<script>window.__ran = 1<\\/script><img src=x onerror=\"window.__err=1\">', 'text/html'); [window.__ran, d.scripts.length, d.images.length].join()",
 "var d = new DOMParser().parseFromString('<template><td>1</td></template>', 'text/html'); var t = d.querySelector('template'); [t.content.firstChild.nodeName, t.content.ownerDocument === d, t.innerHTML].join()",
 "var d = new DOMParser().parseFromString('<frameset><frame></frameset>', 'text/html'); [d.body && d.body.nodeName, d.documentElement.innerHTML].join('|')",
 "var d = new DOMParser().parseFromString('<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><p>', 'text/html'); [d.doctype.name, d.doctype.publicId, d.doctype.systemId].join('|')",
 "var d = new DOMParser().parseFromString('', 'text/html'); [d.documentElement.outerHTML, d.title, d.childNodes.length].join('|')",
 "var d = new DOMParser().parseFromString('<title>a&amp;b</title><base href=\"http://e.com/x/\"><a href=\"y\">l</a>', 'text/html'); [d.title, d.querySelector('a').href, d.baseURI].join('|')",
 "var d = new DOMParser().parseFromString('<form id=f><input name=q></form>', 'text/html'); [d.forms.length, d.forms[0].elements.length, d.getElementById('f').q && 1].join()",
 "var d = new DOMParser().parseFromString('<p>&notit; &notin; &amp &#x1F600; &#128512; &#xD800;</p>', 'text/html'); encodeURIComponent(d.body.textContent)",
 "var d = new DOMParser().parseFromString('<p id=a>1</p><p id=a>2</p>', 'text/html'); [d.getElementById('a').textContent, d.querySelectorAll('#a').length].join()",
 "var d = new DOMParser().parseFromString('<select><option selected>a<option>b</select>', 'text/html'); var s = d.querySelector('select'); [s.value, s.selectedIndex, s.options.length].join()",
 "var d = new DOMParser().parseFromString('<input type=checkbox checked>', 'text/html'); d.querySelector('input').checked",
 "var d = new DOMParser().parseFromString('<p>x</p>', 'text/html'); document.body.appendChild(d.body.firstChild).ownerDocument === document",
 "var d = new DOMParser().parseFromString('<p>x</p>', 'text/html'); [d.activeElement && d.activeElement.nodeName, d.hasFocus ? typeof d.hasFocus : 'none'].join()",
 "var d = new DOMParser().parseFromString('<p>x</p>', 'text/html'); d.write ? (d.open(), d.write('<b>w</b>'), d.close(), d.body.innerHTML) : 'none'",
 "var d = new DOMParser().parseFromString('<svg><script>1<\\/script><foreignObject><p>x</p></foreignObject></svg>', 'text/html'); [d.querySelector('script').namespaceURI, d.querySelector('p').namespaceURI].join()",
 "var e = document.createElement('div'); e.innerHTML = '<b>1</b>'; e.insertAdjacentHTML('beforebegin', 'x'); e.insertAdjacentHTML('afterbegin', '<i>2</i>'); e.insertAdjacentHTML('beforeend', '<u>3</u>'); e.innerHTML",
 "var e = document.createElement('div'); try { e.insertAdjacentHTML('afterend', 'x'); 'ok' } catch (x) { x.name }",
 "var e = document.createElement('div'); try { e.insertAdjacentHTML('nowhere', 'x'); 'ok' } catch (x) { x.name }",
 "var t = document.createElement('table'); t.innerHTML = '<tr><td>1</td></tr>'; [t.firstChild.nodeName, t.rows.length].join()",
 "var t = document.createElement('table'); t.innerHTML = '<tbody><tr><td>1</td></tr></tbody>'; var td = t.querySelector('td'); td.outerHTML = '<td>2</td><td>3</td>'; t.innerHTML",
 "var t = document.createElement('table'); t.innerHTML = '<tr><td>1</td></tr>'; var tr = t.querySelector('tr'); tr.innerHTML = '<td>a<td>b'; tr.outerHTML",
 "var u = document.createElement('ul'); u.innerHTML = '<li>a<li>b'; u.innerHTML",
 "var s = document.createElement('select'); s.innerHTML = '<optgroup label=g><option>a</optgroup><option>b'; [s.options.length, s.innerHTML].join('|')",
 "var h = document.createElement('html'); h.innerHTML = '<head><title>t</title></head><body>b</body>'; h.innerHTML",
 "var h = document.createElement('head'); h.innerHTML = '<title>t</title><p>x'; h.innerHTML",
 "var e = document.createElement('div'); e.innerHTML = '<a href=\"x\"><a href=\"y\">z</a></a>'; e.innerHTML",
 "var e = document.createElement('div'); e.innerHTML = '<p><div>x</div></p>'; e.innerHTML",
 "var e = document.createElement('div'); e.innerHTML = '<b><i>x</b>y</i>'; e.innerHTML",
 "var e = document.createElement('div'); e.innerHTML = '<table><b>x</b><tr><td>1</table>'; e.innerHTML",
 "var e = document.createElement('div'); e.innerHTML = '<math><mi>x</mi><mglyph/><malignmark/></math>'; e.innerHTML",
 "var e = document.createElement('div'); e.innerHTML = '<svg><foreignobject><div>x</div></foreignobject><desc><b>y</b></desc></svg>'; [e.querySelector('div').namespaceURI, e.querySelector('b').namespaceURI, e.innerHTML].join('|')",
 "var e = document.createElement('div'); e.innerHTML = '<svg viewbox=\"0 0 1 1\" preserveaspectratio=\"none\"><lineargradient gradientunits=\"x\"/></svg>'; [e.firstChild.getAttribute('viewBox'), e.firstChild.attributes[0].name, e.innerHTML].join('|')",
 "var e = document.createElement('div'); e.innerHTML = '<math definitionurl=\"u\"><mi>x</mi></math>'; e.firstChild.attributes[0].name",
 "var e = document.createElement('div'); e.innerHTML = '<svg><a xlink:href=\"#q\" xml:lang=\"en\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"/></svg>'; var a = e.querySelector('a'); Array.from(a.attributes).map(x => x.name + '@' + x.namespaceURI + '^' + x.prefix + '~' + x.localName).join()",
 "var e = document.createElement('div'); e.innerHTML = '<div xlink:href=\"#q\"></div>'; var a = e.firstChild.attributes[0]; [a.name, a.namespaceURI, a.localName].join()",
 "var e = document.createElement('div'); e.innerHTML = '<svg><textPath startOffset=1></textPath><feGaussianBlur stdDeviation=1></feGaussianBlur></svg>'; e.innerHTML",
];
function main() {
  for (var i = 0; i < CASES.length; i++) {
    var c = CASES[i];
    out(i + ' ' + c.slice(0, 70) + ' => ' + ex(function () { return eval(c); }));
  }
}
