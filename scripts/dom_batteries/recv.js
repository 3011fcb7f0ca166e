// compare: by key
// Every own getter and method (those that change nothing) of the DOM prototypes called on
// receivers of the wrong kind: a plain object, a text node, a div, the document, a number, a proxy.
function main() {
  var protos = ['Node', 'Element', 'HTMLElement', 'CharacterData', 'Text', 'Document', 'DocumentFragment', 'Attr', 'DOMTokenList', 'CSSStyleDeclaration', 'EventTarget', 'Event', 'NodeList', 'HTMLCollection', 'NamedNodeMap', 'Range', 'TreeWalker', 'HTMLInputElement', 'HTMLAnchorElement', 'HTMLTemplateElement', 'HTMLSelectElement'];
  var recv = { obj: {}, text: document.createTextNode('t'), el: document.createElement('div'), doc: document, num: 5, proxy: new Proxy(document.createElement('div'), {}) };
  protos.forEach(function (pn) {
    var P = window[pn] && window[pn].prototype; if (!P) return;
    Object.getOwnPropertyNames(P).sort().forEach(function (k) {
      if (k === 'constructor') return;
      var d = Object.getOwnPropertyDescriptor(P, k);
      Object.keys(recv).forEach(function (rk) {
        var r = recv[rk];
        var res = ex(function () {
          if (d.get) { var v = d.get.call(r); return v === null ? 'null' : typeof v; }
          if (typeof d.value === 'function') {
            if (/^(click|focus|blur|remove|requestFullscreen|scrollIntoView|showPicker|showModal|submit|requestSubmit|reset|select|dispatchEvent|normalize|replaceChildren|append|prepend|before|after|replaceWith|setRangeText|setSelectionRange|stepUp|stepDown|open|close|write|writeln|deleteContents|extractContents|surroundContents|insertNode|clear|attachShadow|getAnimations|animate|insertAdjacentHTML|insertAdjacentText|insertAdjacentElement|toggleAttribute|setAttribute|setAttributeNS|removeAttribute|removeAttributeNS|setAttributeNode|removeAttributeNode|add|toggle|replace|setProperty|removeProperty|insertRule|deleteRule|selectNode|selectNodeContents|collapse|setStart|setEnd|setStartBefore|setStartAfter|setEndBefore|setEndAfter|appendChild|insertBefore|removeChild|replaceChild|appendData|insertData|deleteData|replaceData|splitText|preventDefault|stopPropagation|stopImmediatePropagation|initEvent|addEventListener|removeEventListener|setPointerCapture|releasePointerCapture|requestPointerLock|showPopover|hidePopover|togglePopover|setHTMLUnsafe|moveBefore|setCustomValidity|checkValidity|reportValidity|execCommand|importNode|adoptNode|createElement|createElementNS|startViewTransition|hasFocus|exitFullscreen|exitPointerLock|elementFromPoint|elementsFromPoint|caretPositionFromPoint|caretRangeFromPoint|getSelection|createExpression|evaluate|setNamedItem|setNamedItemNS|removeNamedItem|removeNamedItemNS)$/.test(k)) return 'skip';
            var v = d.value.call(r); return v === null ? 'null' : typeof v;
          }
          return 'data';
        });
        out(pn + '.' + k + ' @' + rk + ' => ' + (res.indexOf('EXC:') === 0 ? res : 'ok'));
      });
    });
  });
}
