// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- document: node wrappers, readiness and script elements ----
  // The least of the DOM that page scripts need to build content; the DOM
  // bindings replace this section with the full one.
  const wrappers = new Map();
  function wrap(id) {
    if (id < 0) return null;
    let w = wrappers.get(id);
    if (w) return w;
    const t = N.nt(id);
    const cls = t === 9 ? Document : t === 1 ? Element : t === 3 ? Text : t === 8 ? Comment : Node;
    w = Object.create(cls.prototype);
    Object.defineProperty(w, ID, { value: id });
    wrappers.set(id, w);
    return w;
  }
  function idOf(node, method) {
    if (!isNode(node)) throw new TypeError("Failed to execute '" + method + "' on 'Node': parameter 1 is not of type 'Node'.");
    return node[ID];
  }
  function native(f) {
    try { return f(); } catch (e) { rethrow(e); }
  }
  parentTarget = function (t) {
    if (isNode(t)) {
      const p = N.par(t[ID]);
      if (p >= 0) return wrap(p);
      return t[ID] === 0 ? G : null;
    }
    return null;
  };
  class Node extends EventTarget {
    constructor() { super(); illegal(); }
    get nodeType() { return N.nt(this[ID]); }
    get nodeName() {
      const t = N.nt(this[ID]);
      return t === 1 ? N.tag(this[ID]).toUpperCase() : t === 3 ? "#text" : t === 8 ? "#comment" : t === 9 ? "#document"
        : "#document-fragment";
    }
    get parentNode() { return wrap(N.par(this[ID])); }
    get parentElement() { const p = wrap(N.par(this[ID])); return p && p.nodeType === 1 ? p : null; }
    get firstChild() { return wrap(N.fc(this[ID])); }
    get lastChild() { return wrap(N.lc(this[ID])); }
    get previousSibling() { return wrap(N.ps(this[ID])); }
    get nextSibling() { return wrap(N.nx(this[ID])); }
    get childNodes() { return N.kids(this[ID]).map(wrap); }
    get isConnected() {
      let id = this[ID];
      while (N.par(id) >= 0) id = N.par(id);
      return id === 0;
    }
    get ownerDocument() { return this[ID] === 0 ? null : document; }
    get textContent() { const t = N.nt(this[ID]); return t === 9 ? null : N.tc(this[ID]); }
    set textContent(v) { native(() => N.setTc(this[ID], v === null || v === undefined ? "" : String(v))); }
    hasChildNodes() { return N.fc(this[ID]) >= 0; }
    appendChild(child) {
      native(() => N.append(this[ID], idOf(child, "appendChild")));
      return child;
    }
    insertBefore(child, ref) {
      const r = ref === null || ref === undefined ? -1 : idOf(ref, "insertBefore");
      if (r >= 0 && N.par(r) !== this[ID]) {
        throw domErr("NotFoundError", "The node before which the new node is to be inserted is not a child of this node.");
      }
      native(() => N.insert(this[ID], idOf(child, "insertBefore"), r));
      return child;
    }
    removeChild(child) {
      if (N.par(idOf(child, "removeChild")) !== this[ID]) {
        throw domErr("NotFoundError", "The node to be removed is not a child of this node.");
      }
      N.detach(child[ID]);
      return child;
    }
    contains(other) {
      if (!isNode(other)) return false;
      for (let id = other[ID]; id >= 0; id = N.par(id)) if (id === this[ID]) return true;
      return false;
    }
  }
  defProps(Node, { ELEMENT_NODE: 1, TEXT_NODE: 3, COMMENT_NODE: 8, DOCUMENT_NODE: 9, DOCUMENT_FRAGMENT_NODE: 11 });
  class CharacterData extends Node {
    get data() { return N.data(this[ID]); }
    set data(v) { N.setTc(this[ID], String(v)); }
    get length() { return N.data(this[ID]).length; }
  }
  class Text extends CharacterData {}
  class Comment extends CharacterData {}
  class Element extends Node {
    get tagName() { return N.tag(this[ID]).toUpperCase(); }
    get localName() { return N.tag(this[ID]); }
    get id() { return N.attr(this[ID], "id") || ""; }
    set id(v) { N.setAttr(this[ID], "id", String(v)); }
    get className() { return N.attr(this[ID], "class") || ""; }
    set className(v) { N.setAttr(this[ID], "class", String(v)); }
    getAttribute(name) { const v = N.attr(this[ID], String(name).toLowerCase()); return v === undefined ? null : v; }
    setAttribute(name, value) { N.setAttr(this[ID], String(name).toLowerCase(), String(value)); }
    hasAttribute(name) { return N.hasAttr(this[ID], String(name).toLowerCase()); }
    get children() { return N.kids(this[ID]).filter(k => N.nt(k) === 1).map(wrap); }
    get firstElementChild() { return this.children[0] || null; }
    append(...nodes) {
      for (const n of nodes) this.appendChild(typeof n === "string" ? document.createTextNode(n) : n);
    }
    remove() { if (N.par(this[ID]) >= 0) N.detach(this[ID]); }
  }
  class HTMLElement extends Element {}
  class Document extends Node {
    constructor() { super(); illegal(); }
    get documentElement() { return this.children[0] || null; }
    get children() { return N.kids(0).filter(k => N.nt(k) === 1).map(wrap); }
    get head() { return findChild(this.documentElement, "head"); }
    get body() { return findChild(this.documentElement, "body"); }
    get readyState() { return readyState; }
    get currentScript() { return currentScript; }
    get URL() { return N.pageUrl(); }
    get title() {
      const t = this.getElementsByTagName("title")[0];
      return t ? t.textContent.replace(/[\t\n\f\r ]+/g, " ").trim() : "";
    }
    set title(v) {
      let t = this.getElementsByTagName("title")[0];
      if (!t && this.head) t = this.head.appendChild(this.createElement("title"));
      if (t) t.textContent = String(v);
      N.titleChanged();
    }
    createElement(name) { return wrap(N.create(String(name))); }
    createTextNode(text) { return wrap(N.createText(String(text))); }
    createComment(text) { return wrap(N.createComment(String(text))); }
    getElementById(id) { return wrap(N.byId(0, String(id))); }
    getElementsByTagName(name) {
      name = String(name).toLowerCase();
      const out = [];
      const walk = id => {
        for (const k of N.kids(id)) {
          if (N.nt(k) === 1) {
            if (name === "*" || N.tag(k) === name) out.push(wrap(k));
            walk(k);
          }
        }
      };
      walk(0);
      return out;
    }
  }
  function findChild(parent, name) {
    if (!parent) return null;
    for (const k of N.kids(parent[ID])) if (N.nt(k) === 1 && N.tag(k) === name) return wrap(k);
    return null;
  }
  const document = wrap(0);
  for (const [k, v] of Object.entries({ Node, CharacterData, Text, Comment, Element, HTMLElement, Document })) {
    expose(k, v);
  }
  Object.defineProperty(G, "document", { get: () => document, configurable: true, enumerable: true });
  defineHandlers(Document.prototype, ["readystatechange", "DOMContentLoaded"]);

  let readyState = "loading";
  let currentScript = null;
  const scriptStack = [];
  hooks.ready = function (state) {
    readyState = state;
    fire(document, new Event("readystatechange"));
    if (state === "complete") {
      fire(G, new Event("load"));
      fire(G, new PageTransitionEvent("pageshow", { persisted: false }));
    }
  };
  hooks.fire = function (type) { fire(document, new Event(type, { bubbles: true })); };
  hooks.beginScript = function (id, blocking) {
    scriptStack.push(currentScript);
    currentScript = id >= 0 ? wrap(id) : null;
  };
  hooks.endScript = function () { currentScript = scriptStack.length ? scriptStack.pop() : null; };
  hooks.scriptDone = function (id, ok) {
    const el = wrap(id);
    if (el) fire(el, new Event(ok ? "load" : "error"));
  };
  hooks.moduleStarted = function (promise, id) {
    call(promise, () => { if (id >= 0) hooks.scriptDone(id, true); },
      e => { reportError(e); if (id >= 0) hooks.scriptDone(id, false); });
  };
