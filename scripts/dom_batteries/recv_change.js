// compare: by key
// Mutating methods and setters of elements called on the document, text and comment nodes,
// fragments and a div: each line says whether the call threw and whether the page changed.
function main() {
  var calls = [
    ['Element', 'insertAdjacentHTML', ['beforeend', '<i>x</i>']], ['Element', 'insertAdjacentHTML', ['afterbegin', '<i>x</i>']],
    ['Element', 'insertAdjacentText', ['beforeend', 'x']], ['Element', 'insertAdjacentElement', ['beforeend', 'EL']],
    ['Element', 'setHTMLUnsafe', ['<i>x</i>']], ['Element', 'setAttribute', ['x', 'y']], ['Element', 'removeAttribute', ['id']],
    ['Element', 'toggleAttribute', ['x']], ['Element', 'attachShadow', [{ mode: 'open' }]], ['Element', 'remove', []],
    ['Element', 'replaceWith', ['x']], ['Element', 'before', ['x']], ['Element', 'after', ['x']], ['Element', 'append', ['x']],
    ['Element', 'prepend', ['x']], ['Element', 'replaceChildren', ['x']], ['HTMLElement', 'click', []], ['HTMLElement', 'focus', []],
    ['Element', 'scrollIntoView', []], ['Element', 'animate', [[{ opacity: 0 }], 10]], ['CharacterData', 'appendData', ['x']],
    ['CharacterData', 'replaceWith', ['x']], ['Text', 'splitText', [0]], ['Node', 'normalize', []], ['Node', 'appendChild', ['EL']],
    ['HTMLSelectElement', 'add', ['EL']], ['HTMLTableElement', 'insertRow', []], ['HTMLTableElement', 'deleteRow', [0]], ['HTMLFormElement', 'reset', []],
    ['HTMLInputElement', 'select', []], ['HTMLInputElement', 'setRangeText', ['x']], ['HTMLTemplateElement', 'cloneNode', [true]],
  ];
  var setters = [['Element', 'id'], ['Element', 'className'], ['Element', 'outerHTML'], ['HTMLElement', 'outerText'], ['HTMLElement', 'hidden'], ['HTMLElement', 'title'],
    ['HTMLInputElement', 'value'], ['HTMLInputElement', 'checked'], ['HTMLSelectElement', 'value'], ['HTMLSelectElement', 'selectedIndex'], ['HTMLTextAreaElement', 'value'], ['HTMLOptionElement', 'text'], ['HTMLScriptElement', 'text'], ['HTMLTitleElement', 'text'], ['HTMLAnchorElement', 'href'], ['HTMLElement', 'contentEditable'], ['Element', 'scrollTop'], ['HTMLElement', 'dir'], ['HTMLStyleElement', 'media'], ['HTMLIFrameElement', 'src'], ['HTMLImageElement', 'src'], ['HTMLCanvasElement', 'width'], ['HTMLMediaElement', 'currentTime'], ['HTMLDialogElement', 'open'], ['HTMLDetailsElement', 'open']];
  function recvs() { var t = document.createTextNode('t'); document.getElementById('sandbox').appendChild(t); var c = document.createComment('c'); document.getElementById('sandbox').appendChild(c); return { doc: document, text: t, comment: c, frag: document.createDocumentFragment(), div: document.createElement('div') }; }
  function snapshot() { return document.documentElement.outerHTML.replace(/<pre id="__o">[\s\S]*$/, '').length + ':' + document.childNodes.length; }
  var ONLY = window.__ONLY;
  calls.forEach(function (c) { if (ONLY && ONLY !== c[0] + "." + c[1]) return;
    var P = window[c[0]] && window[c[0]].prototype; if (!P || typeof P[c[1]] !== 'function') return;
    var R = recvs();
    Object.keys(R).forEach(function (rk) {
      var before = snapshot();
      var args = c[2].map(function (a) { return a === 'EL' ? document.createElement('b') : a; });
      var r = ex(function () { P[c[1]].apply(R[rk], args); return 'ok'; });
      out(c[0] + '.' + c[1] + ' @' + rk + ' => ' + r + (snapshot() !== before ? ' PAGE CHANGED' : ''));
    });
  });
  setters.forEach(function (s) {
    var P = window[s[0]] && window[s[0]].prototype; var d = P && Object.getOwnPropertyDescriptor(P, s[1]); if (!d || !d.set) return;
    var R = recvs();
    Object.keys(R).forEach(function (rk) {
      var before = snapshot();
      var r = ex(function () { d.set.call(R[rk], s[1] === 'outerHTML' ? '<i>q</i>' : 'x1'); return 'ok'; });
      out(s[0] + '.' + s[1] + '= @' + rk + ' => ' + r + (snapshot() !== before ? ' PAGE CHANGED' : ''));
    });
  });
}
