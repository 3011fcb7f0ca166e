// Unusual argument values (undefined, null, numbers out of range, strings,
// objects, symbols) passed to DOM members.
function main() {
  var sb = document.getElementById('sandbox');
  var vals = { undef: undefined, nul: null, zero: 0, neg: -1, big: 4294967297, nan: NaN, inf: Infinity, str1: '1', obj: { toString: function () { return 'ob'; } }, sym: Symbol('s'), thrower: { toString: function () { throw new RangeError('t'); } }, lone: 'a\uD800b', nul0: 'a\u0000b', emoji: '\u{1F600}', arr: [1, 2], bool: true, neg0: -0, frac: 1.7 };
  var fns = {
    setAttribute: function (v) { var e = document.createElement('p'); e.setAttribute('x', v); return JSON.stringify(e.getAttribute('x')) + ' ' + e.getAttribute('x').length; },
    setAttrName: function (v) { var e = document.createElement('p'); e.setAttribute(v, 'q'); return e.getAttributeNames().join(); },
    textContent: function (v) { var e = document.createElement('p'); e.textContent = v; return JSON.stringify(e.textContent) + ' ' + e.childNodes.length; },
    data: function (v) { var t = document.createTextNode('q'); t.data = v; return JSON.stringify(t.data); },
    createTextNode: function (v) { return JSON.stringify(document.createTextNode(v).data); },
    createComment: function (v) { return JSON.stringify(document.createComment(v).data); },
    id: function (v) { var e = document.createElement('p'); e.id = v; return JSON.stringify(e.id); },
    className: function (v) { var e = document.createElement('p'); e.className = v; return JSON.stringify(e.className); },
    title: function (v) { var e = document.createElement('p'); e.title = v; return JSON.stringify(e.title); },
    innerHTML: function (v) { var e = document.createElement('p'); e.innerHTML = v; return JSON.stringify(e.innerHTML); },
    innerText: function (v) { var e = document.createElement('p'); e.innerText = v; return JSON.stringify(e.innerHTML); },
    styleProp: function (v) { var e = document.createElement('p'); e.style.color = v; return JSON.stringify(e.style.color) + ' ' + JSON.stringify(e.getAttribute('style')); },
    setProperty: function (v) { var e = document.createElement('p'); e.style.setProperty('--x', v); return JSON.stringify(e.style.getPropertyValue('--x')); },
    cssText: function (v) { var e = document.createElement('p'); e.style.cssText = v; return JSON.stringify(e.style.cssText); },
    dataset: function (v) { var e = document.createElement('p'); e.dataset.foo = v; return JSON.stringify(e.getAttribute('data-foo')); },
    classAdd: function (v) { var e = document.createElement('p'); e.classList.add(v); return JSON.stringify(e.className); },
    contains: function (v) { var e = document.createElement('p'); e.className = 'ob 1 true'; return e.classList.contains(v); },
    item: function (v) { sb.innerHTML = '<i></i><b></b>'; var r = sb.children.item(v); return r ? r.localName : r; },
    nlitem: function (v) { sb.innerHTML = '<i></i><b></b>'; var r = sb.childNodes.item(v); return r ? r.localName : r; },
    clitem: function (v) { var e = document.createElement('p'); e.className = 'a b'; return e.classList.item(v); },
    substring: function (v) { return document.createTextNode('hello').substringData(v, 2); },
    splitText: function (v) { var t = document.createTextNode('hello'); return JSON.stringify(t.splitText(v).data) + ' ' + t.data; },
    insertData: function (v) { var t = document.createTextNode('hello'); t.insertData(v, 'X'); return t.data; },
    deleteData: function (v) { var t = document.createTextNode('hello'); t.deleteData(1, v); return t.data; },
    getElementById: function (v) { sb.innerHTML = '<i id="ob"></i><i id="1"></i><i id="null"></i><i id="undefined"></i>'; var r = document.getElementById(v); return r ? r.id : r; },
    querySelector: function (v) { sb.innerHTML = '<ob></ob><null></null><undefined></undefined>'; var r = sb.querySelector(v); return r ? r.localName : r; },
    getElementsByTagName: function (v) { sb.innerHTML = '<ob></ob><null></null><undefined></undefined>'; return sb.getElementsByTagName(v).length; },
    createElement: function (v) { return document.createElement(v).localName; },
    matches: function (v) { var e = document.createElement('ob'); return e.matches(v); },
    cloneNode: function (v) { var e = document.createElement('p'); e.append('x'); return e.cloneNode(v).childNodes.length; },
    toggleAttr: function (v) { var e = document.createElement('p'); return e.toggleAttribute('x', v) + ' ' + e.hasAttribute('x'); },
    clToggle: function (v) { var e = document.createElement('p'); return e.classList.toggle('a', v) + ' ' + e.className; },
    addEvent: function (v) { var e = document.createElement('p'), n = 0; e.addEventListener('ob', function () { n++; }, v); e.dispatchEvent(new Event('ob')); return n; },
    eventType: function (v) { return new Event(v).type; },
    eventInit: function (v) { return new Event('x', v).bubbles; },
    insertAdjacentHTML: function (v) { sb.innerHTML = '<p></p>'; sb.firstChild.insertAdjacentHTML('beforeend', v); return sb.innerHTML; },
    nodeValue: function (v) { var t = document.createComment('q'); t.nodeValue = v; return JSON.stringify(t.data); },
    appendStr: function (v) { var e = document.createElement('p'); e.append(v); return JSON.stringify(e.textContent) + e.childNodes.length; },
    scrollTop: function (v) { var e = document.createElement('div'); e.scrollTop = v; return e.scrollTop; },
    tabIndex: function (v) { var e = document.createElement('div'); e.tabIndex = v; return e.tabIndex + ' ' + e.getAttribute('tabindex'); },
    hidden: function (v) { var e = document.createElement('div'); e.hidden = v; return e.hidden + ' ' + e.getAttribute('hidden'); },
    inputValue: function (v) { var e = document.createElement('input'); e.value = v; return JSON.stringify(e.value); },
    colSpan: function (v) { var e = document.createElement('td'); e.colSpan = v; return e.colSpan + ' ' + e.getAttribute('colspan'); },
    aHref: function (v) { var e = document.createElement('a'); e.href = v; return e.getAttribute('href'); },
    imgWidth: function (v) { var e = document.createElement('img'); e.width = v; return e.width + ' ' + e.getAttribute('width'); },
  };
  Object.keys(fns).forEach(function (f) {
    Object.keys(vals).forEach(function (k) {
      out(f + ' ' + k + ' => ' + ex(function () { return fns[f](vals[k]); }));
    });
  });
}
