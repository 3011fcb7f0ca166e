// The object model: constructors, prototype chains, to-string tags, JSON
// forms.
function main() {
  var names = ['Node', 'Element', 'HTMLElement', 'HTMLDivElement', 'HTMLAnchorElement', 'HTMLInputElement', 'HTMLUnknownElement', 'SVGElement', 'SVGSVGElement', 'Text', 'Comment', 'CharacterData', 'Document', 'HTMLDocument', 'DocumentFragment', 'ShadowRoot', 'DocumentType', 'Attr', 'NodeList', 'HTMLCollection', 'NamedNodeMap', 'DOMTokenList', 'CSSStyleDeclaration', 'CSSStyleSheet', 'CSSRule', 'Range', 'StaticRange', 'AbstractRange', 'TreeWalker', 'NodeIterator', 'Event', 'CustomEvent', 'MouseEvent', 'UIEvent', 'KeyboardEvent', 'EventTarget', 'DOMException', 'DOMRect', 'DOMRectReadOnly', 'MutationObserver', 'HTMLTemplateElement', 'HTMLTableElement', 'HTMLFormElement', 'HTMLSelectElement', 'HTMLOptionElement', 'Window', 'DOMParser', 'XMLSerializer', 'HTMLSlotElement', 'CDATASection', 'ProcessingInstruction', 'Selection', 'DOMStringMap', 'NodeFilter'];
  names.forEach(function (n) {
    var C = window[n];
    out(n + ' ' + ex(function () {
      if (C === undefined) return 'undefined';
      var p = C.prototype, parent = p ? Object.getPrototypeOf(p) : null, pc = parent && parent.constructor;
      return typeof C + ' name=' + C.name + ' len=' + C.length + ' parent=' + (pc && pc.name) + ' tag=' + (p && Object.prototype.toString.call(p)) + ' own=' + (p ? Object.getOwnPropertyNames(p).length > 0 : '-');
    }));
  });
  var samples = {
    div: document.createElement('div'), a: document.createElement('a'), text: document.createTextNode('x'), doc: document, frag: document.createDocumentFragment(),
    nl: document.body.childNodes, hc: document.body.children, qsa: document.querySelectorAll('div'), attrs: document.body.attributes, cl: document.body.classList, style: document.body.style,
    cs: getComputedStyle(document.body), ev: new Event('x'), range: document.createRange(), ds: document.body.dataset, dt: document.doctype, svg: document.createElementNS('http://www.w3.org/2000/svg', 'svg'),
    attr: document.createAttribute('q'), win: window, sel: getSelection(), tw: document.createTreeWalker(document), ex: (function () { try { document.createElement('1'); } catch (e) { return e; } })(),
  };
  Object.keys(samples).forEach(function (k) {
    var o = samples[k];
    out(k + ' ' + ex(function () { return Object.prototype.toString.call(o) + ' ctor=' + (o.constructor && o.constructor.name) + ' str=' + String(o).slice(0, 40) + ' json=' + ex(function () { return JSON.stringify(o).slice(0, 50); }) + ' keys=' + Object.keys(o).slice(0, 5).join(',') + ' iter=' + (typeof o[Symbol.iterator]); }));
  });
  var checks = [
    "Node.ELEMENT_NODE + ' ' + Node.DOCUMENT_POSITION_CONTAINED_BY + ' ' + document.body.ELEMENT_NODE + ' ' + Node.prototype.TEXT_NODE",
    "document.body instanceof HTMLBodyElement",
    "Object.getOwnPropertyDescriptor(Node.prototype, 'firstChild') && typeof Object.getOwnPropertyDescriptor(Node.prototype, 'firstChild').get",
    "Object.getOwnPropertyDescriptor(Element.prototype, 'id') ? 'Element' : Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'id') ? 'HTMLElement' : 'other'",
    "'append' in Element.prototype && 'append' in Document.prototype && 'append' in DocumentFragment.prototype",
    "'before' in CharacterData.prototype && 'before' in DocumentType.prototype",
    "typeof document.body.childNodes.forEach + typeof document.body.children.forEach + typeof document.querySelectorAll('p').forEach",
    "document.body.childNodes instanceof NodeList && document.querySelectorAll('p') instanceof NodeList",
    "Array.isArray(document.body.childNodes)",
    "document.body.children.length === document.body.children['length'] && document.body.children[999] === undefined && document.body.children.item(999)",
    "[...document.body.classList].length >= 0 && typeof document.body.classList.entries",
    "try { new Node() } catch(e) { e.constructor.name + ':' + e.message }",
    "try { new HTMLDivElement() } catch(e) { e.constructor.name + ':' + e.message }",
    "try { Node.prototype.firstChild } catch(e) { e.constructor.name }",
    "try { Object.getOwnPropertyDescriptor(Node.prototype, 'firstChild').get.call({}) } catch(e) { e.constructor.name }",
    "try { Element.prototype.getAttribute.call({}, 'x') } catch(e) { e.constructor.name }",
    "try { document.body.appendChild('x') } catch(e) { e.constructor.name }",
    "try { document.body.appendChild() } catch(e) { e.constructor.name }",
    "try { document.body.insertBefore(document.createElement('p')) } catch(e) { e.constructor.name }",
    "var e = new DOMException('m', 'NotFoundError'); e.code + ' ' + e.name + ' ' + e.message + ' ' + (e instanceof Error) + ' ' + DOMException.NOT_FOUND_ERR + ' ' + Object.prototype.toString.call(e)",
    "var e = new DOMException('m'); e.code + ' ' + e.name",
    "var e = new DOMException('m', 'Bogus'); e.code + ' ' + e.name",
    "document.createElement('div').constructor === HTMLDivElement",
    "typeof document.all + ' ' + (document.all == null) + ' ' + document.all.length",
    "document.body.tagName + document.documentElement.tagName + document.head.localName",
    "document.nodeName + document.nodeType + document.compatMode + document.characterSet + document.contentType + document.readyState",
    "document.URL === location.href && document.documentURI === document.URL",
    "document.defaultView === window && window.document === document",
    "Object.getPrototypeOf(document) === HTMLDocument.prototype || Object.getPrototypeOf(document) === Document.prototype",
    "for (var k in document.createElement('div')) { if (k === 'appendChild') break; } k",
    "Object.keys(document.createElement('div')).join()",
    "JSON.stringify(document.createElement('div').getBoundingClientRect())",
    "var r = new DOMRect(1, 2, 3, 4); r.right + ' ' + r.bottom + ' ' + JSON.stringify(r)",
    "typeof HTMLElement.prototype.click + typeof HTMLElement.prototype.focus + typeof Element.prototype.scrollIntoView",
    "document.body.style instanceof CSSStyleDeclaration",
    "document.createElement('p').style.length + ' ' + typeof document.createElement('p').style.color",
    "'color' in document.body.style && 'backgroundColor' in document.body.style && 'bogus' in document.body.style",
    "document.body.style.backgroundColor = 'red'; var r = document.body.style.background + '|' + document.body.style.cssText; document.body.style.backgroundColor = ''; r",
  ];
  checks.forEach(function (c, i) { out('chk' + i + ' ' + ex(function () { return eval(c); })); });
}
