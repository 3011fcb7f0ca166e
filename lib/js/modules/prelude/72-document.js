// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- Document ----
  // A document wrapper is an ordinary node wrapper: node 0 is the page's
  // document, an element named "#document" a nested one made by a parser.
  // Ids of script elements made by document.createElement: such a script is
  // async until its async property is set false.
  const scriptMade = new SafeSet();
  const isMainDoc = d => d[ID] === 0;

  function documentBase() {
    const base = typeof N.qs === "function" ? N.qs(0, "base[href]") : -1;
    if (base >= 0 && typeof N.resolve === "function") {
      const url = N.resolve(N.attr(base, "href").trim());
      if (url !== undefined) return url;
    }
    return location.href;
  }
  function docElement(d) { return N.fe(d[ID]); }
  function childNamed(parent, names) {
    if (parent < 0) return -1;
    for (let k = N.fe(parent); k >= 0; k = N.ne(k)) if (names.includes(N.tag(k))) return k;
    return -1;
  }
  // A static collection with each element also named by its name and id
  // attributes (the first element wins; digits-only names are left out).
  function namedCollection(ids) {
    const list = collection(ids);
    for (const e of Array.from(list)) {
      for (const key of [N.attr(e[ID], "name"), N.attr(e[ID], "id")]) {
        if (!key || /^[0-9]+$/.test(key) || key in list) continue;
        defineProp(list, key, { value: e, configurable: true, enumerable: false, writable: true });
      }
    }
    return list;
  }
  function twoDigits(n) { return String(n).padStart(2, "0"); }

  // Tag names createElement accepts: an HTML-style name beginning with an
  // ASCII letter, or an XML-style name.
  function validTag(tag) {
    if (/^[A-Za-z]/.test(tag)) return !/[\s"'>/=\u0000-\u001f]/.test(tag);
    return /^[:_\u0080-\uffff][-.:_A-Za-z0-9\u0080-\uffff]*$/.test(tag);
  }
  // Names that passed the check, by the name given: pages make the same few
  // tags again and again, and the check is the dearest step of making one.
  const checkedTags = new SafeMap();
  // The native createWrapped once the wrapper natives are set up.
  let createWrapped = tag => W(N.create(tag));
  function createElement(tag, opts) {
    tag = String(tag);
    const known = checkedTags.get(tag);
    if (known !== undefined) {
      tag = known;
    } else {
      if (!validTag(tag)) {
        throw domErr("InvalidCharacterError", "Failed to execute 'createElement' on 'Document': The tag name " +
          "provided ('" + tag + "') is not a valid name.");
      }
      const lower = tag.toLowerCase();
      if (checkedTags.size < 512) checkedTags.set(tag, lower);
      tag = lower;
    }
    // Without options and custom element definitions an element is made and
    // wrapped in one native call.
    if (opts === undefined && ceByName.size === 0) {
      const made = createWrapped(tag);
      if (tag === "script") scriptMade.add(made[ID]);
      return made;
    }
    const is = opts !== null && typeof opts === "object" && opts.is !== undefined ? String(opts.is) : undefined;
    if (defining()) {
      const def = ceByName.get(is === undefined ? tag : is);
      if (def && is === undefined) return new def.ctor();
    }
    const w = W(N.create(tag));
    if (is !== undefined) setAttr(w[ID], "is", is);
    if (tag === "script") scriptMade.add(w[ID]);
    return w;
  }

  const EVENT_CLASSES = { event: "Event", events: "Event", htmlevents: "Event", customevent: "CustomEvent",
    mouseevent: "MouseEvent", mouseevents: "MouseEvent", uievent: "UIEvent", uievents: "UIEvent",
    keyboardevent: "KeyboardEvent", keyboardevents: "KeyboardEvent", focusevent: "FocusEvent",
    messageevent: "MessageEvent", errorevent: "ErrorEvent", hashchangeevent: "HashChangeEvent",
    popstateevent: "PopStateEvent", touchevent: "TouchEvent", storageevent: "StorageEvent",
    progressevent: "ProgressEvent", inputevent: "InputEvent", pointerevent: "PointerEvent",
    wheelevent: "WheelEvent", dragevent: "DragEvent" };

  class Document extends Node {
    constructor() {
      allowNew = true;
      super();
      adoptWrapper(this, N.parseDoc(""));
    }
    get documentElement() { return W(docElement(this)); }
    get head() { return W(childNamed(docElement(this), ["head"])); }
    get body() { return W(childNamed(docElement(this), ["body", "frameset"])); }
    set body(v) {
      const root = docElement(this);
      if (root < 0) return;
      const old = childNamed(root, ["body", "frameset"]);
      if (old >= 0) this.documentElement.replaceChild(v, W(old));
      else insertNode(root, v, -1);
    }
    get title() {
      const t = firstByTag(this[ID], "title");
      return t < 0 ? "" : N.tc(t).replace(/[\t\n\f\r ]+/g, " ").trim();
    }
    set title(v) {
      let t = firstByTag(this[ID], "title");
      if (t < 0) {
        const head = childNamed(docElement(this), ["head"]);
        if (head < 0) return;
        t = N.create("title");
        insertNode(head, W(t), -1);
      }
      const text = String(v);
      replaceAllChildren(t, N.setTc, text);
      if (isMainDoc(this)) N.titleChanged();
    }
    get doctype() {
      for (let k = N.fc(this[ID]); k >= 0; k = N.nx(k)) if (N.nt(k) === 10) return W(k);
      return null;
    }
    get URL() { return isMainDoc(this) ? location.href : "about:blank"; }
    get documentURI() { return this.URL; }
    get location() { return isMainDoc(this) ? location : null; }
    set location(v) { if (isMainDoc(this)) location.href = v; }
    get domain() { return location.hostname; }
    set domain(v) {}
    get referrer() { return N.referrer(); }
    get cookie() { try { return N.cookieGet(); } catch (e) { rethrow(e); } }
    set cookie(v) {
      v = String(v);
      try { N.cookieSet(v); } catch (e) { rethrow(e); }
    }
    get readyState() { return isMainDoc(this) ? readyState : "complete"; }
    get characterSet() { return "UTF-8"; }
    get charset() { return "UTF-8"; }
    get inputEncoding() { return "UTF-8"; }
    get contentType() { return this._ct || "text/html"; }
    get compatMode() { return typeof N.quirks === "function" && N.quirks() ? "BackCompat" : "CSS1Compat"; }
    get designMode() { return "off"; }
    set designMode(v) {}
    get dir() { const e = this.documentElement; return e ? N.attr(e[ID], "dir") || "" : ""; }
    set dir(v) { const e = this.documentElement; if (e) setAttr(e[ID], "dir", v); }
    get lastModified() {
      const d = new Date();
      return twoDigits(d.getMonth() + 1) + "/" + twoDigits(d.getDate()) + "/" + d.getFullYear() + " " + twoDigits(d.getHours()) + ":" +
        twoDigits(d.getMinutes()) + ":" + twoDigits(d.getSeconds());
    }
    get defaultView() { return isMainDoc(this) ? G : null; }
    get activeElement() {
      return activeIn(this[ID]) || this.body;
    }
    // A script inside a shadow tree is not shown: that would hand out a node
    // of a possibly closed tree.
    get currentScript() { return curScript >= 0 && N.host(N.root(curScript)) >= 0 ? null : W(curScript); }
    get visibilityState() { return "visible"; }
    get webkitVisibilityState() { return "visible"; }
    get hidden() { return false; }
    get webkitHidden() { return false; }
    get pointerLockElement() { return null; }
    get pictureInPictureElement() { return null; }
    get pictureInPictureEnabled() { return false; }
    get scrollingElement() { return this.documentElement; }
    get forms() { return namedCollection(elementsByTag(this[ID], "form")); }
    get images() { return namedCollection(elementsByTag(this[ID], "img")); }
    get links() { return collection(N.qsa(this[ID], "a[href],area[href]")); }
    get anchors() { return collection(N.qsa(this[ID], "a[name]")); }
    get scripts() { return collection(elementsByTag(this[ID], "script")); }
    get embeds() { return collection(elementsByTag(this[ID], "embed")); }
    get plugins() { return collection(elementsByTag(this[ID], "embed")); }
    get styleSheets() {
      const list = [];
      for (const id of N.qsa(this[ID], "style,link[rel~=stylesheet i]")) {
        const sheet = W(id).sheet;
        if (sheet) list.push(sheet);
      }
      list.item = i => { const v = list[i >>> 0]; return v === undefined ? null : v; };
      return list;
    }
    get adoptedStyleSheets() {
      if (!this._adopted) defOwn(this, "_adopted", isMainDoc(this) ? adoptSheets(0, []) : []);
      return this._adopted;
    }
    set adoptedStyleSheets(v) { defOwn(this, "_adopted", isMainDoc(this) ? adoptSheets(0, v) : v); }
    get fonts() { return fontSet; }
    get timeline() { return webAnimations.timeline; }
    get implementation() { return implementation; }
    get all() { return undefined; }

    getElementById(id) { return W(byNonEmptyId(this[ID], String(id))); }
    getElementsByName(name) { return liveFound(NodeList.prototype, BY_NAME, this, String(name)); }
    getAnimations() { return webAnimations.getAnimations ? webAnimations.getAnimations(this, true) : []; }
    createElement(tag, opts) { return createElement(tag, opts); }
    createElementNS(ns, qname, opts) {
      const name = String(qname);
      const local = name.slice(name.lastIndexOf(":") + 1);
      if (ns === SVGNS || ns === MATHNS) {
        const id = N.create(local);
        (ns === SVGNS ? svgElems : mathElems).add(id);
        N.wrapMark(id);
        return W(id);
      }
      return createElement(local, opts);
    }
    createTextNode(s) { return W(N.createText(String(s))); }
    createComment(s) { return W(N.createComment(String(s))); }
    createCDATASection(s) { return mk(CDATASection.prototype, N.createText(String(s))); }
    createProcessingInstruction(t, d) { return W(N.createComment("?" + t + " " + d + "?")); }
    createDocumentFragment() { return W(N.createFrag()); }
    createAttribute(n) { return newAttr(String(n).toLowerCase()); }
    createAttributeNS(ns, n) { return newAttr(String(n).toLowerCase()); }
    createEvent(type) {
      const key = String(type).toLowerCase();
      const name = hasOwn(EVENT_CLASSES, key) ? EVENT_CLASSES[key] : undefined;
      if (!name) {
        throw domErr("NotSupportedError", "Failed to execute 'createEvent' on 'Document': The provided event type ('" +
          type + "') is invalid.");
      }
      return new (EVENT_MAKERS[name]())("");
    }
    createRange() { return new Range(); }
    createTreeWalker(root, what, filter) { return new TreeWalker(root, what, filter); }
    createNodeIterator(root, what, filter) { return new NodeIterator(root, what, filter); }
    importNode(n, deep) {
      idOf(n, "importNode");
      return n.cloneNode(!!deep);
    }
    adoptNode(n) {
      if (N.par(idOf(n, "adoptNode")) >= 0) removeNode(n[ID]);
      return n;
    }
    elementFromPoint(x, y) { return W(N.elementAt(Number(x), Number(y))); }
    elementsFromPoint(x, y) { return N.elementsAt(Number(x), Number(y)).map(W).filter(e => e !== null); }
    caretRangeFromPoint() { return null; }
    caretPositionFromPoint() { return null; }
    hasFocus() { return true; }
    getSelection() { return getSelection(); }
    execCommand() { return false; }
    queryCommandSupported() { return false; }
    queryCommandEnabled() { return false; }
    queryCommandState() { return false; }
    queryCommandValue() { return ""; }
    exitPointerLock() {}
    clear() {}
    captureEvents() {}
    releaseEvents() {}
    exitPictureInPicture() { return Promise.resolve(); }
    requestStorageAccess() { return Promise.resolve(); }
    hasStorageAccess() { return Promise.resolve(true); }
    startViewTransition(cb) {
      const done = new Promise(resolve => queueMicrotask(() => {
        if (typeof cb === "function") cb();
        resolve();
      }));
      return { finished: done, ready: done, updateCallbackDone: done, skipTransition() {} };
    }
    open() {
      if (isMainDoc(this) && !(readyState === "loading" && writePoint >= 0)) openBuf = "";
      return this;
    }
    close() { if (isMainDoc(this)) openBuf = null; }
    write(...parts) { if (isMainDoc(this)) documentWrite(parts.join("")); }
    writeln(...parts) { if (isMainDoc(this)) documentWrite(parts.join("") + "\n"); }
  }
  ParentNodeMixin(Document.prototype);
  unscopable(Document.prototype, PARENT_UNSCOPABLE);
  class HTMLDocument extends Document {}
  class XMLDocument extends Document {}

  // The event classes createEvent makes, looked up when it is called: most
  // come from the events sections.
  const EVENT_MAKERS = { Event: () => Event, CustomEvent: () => CustomEvent, ErrorEvent: () => ErrorEvent,
    MouseEvent: () => MouseEvent, UIEvent: () => UIEvent, KeyboardEvent: () => KeyboardEvent,
    FocusEvent: () => FocusEvent, MessageEvent: () => MessageEvent, HashChangeEvent: () => HashChangeEvent,
    PopStateEvent: () => PopStateEvent, TouchEvent: () => TouchEvent, StorageEvent: () => StorageEvent,
    ProgressEvent: () => ProgressEvent, InputEvent: () => InputEvent, PointerEvent: () => PointerEvent,
    WheelEvent: () => WheelEvent, DragEvent: () => DragEvent };
  // A detached attribute object, as the attribute section makes them.
  function newAttr(name) { return makeAttr(name, null, ""); }

  const implementation = {
    createHTMLDocument(title) {
      const d = N.parseDoc("<!DOCTYPE html><html><head></head><body></body></html>");
      const doc = mk(HTMLDocument.prototype, d);
      if (title !== undefined) {
        const head = childNamed(N.fe(d), ["head"]);
        const t = N.create("title");
        N.append(t, N.createText(String(title)));
        if (head >= 0) N.append(head, t);
      }
      return doc;
    },
    createDocument() { return implementation.createHTMLDocument(); },
    createDocumentType(name) { return W(N.createDoctype(String(name))); },
    hasFeature() { return true; },
  };

  // The font set of every document: fonts load with the page, so it is
  // always ready and holds nothing scripts added.
  const fontSet = Object.create(EventTarget.prototype);
  defProps(fontSet, {
    ready: Promise.resolve(),
    status: "loaded",
    size: 0,
    load() { return Promise.resolve([]); },
    check() { return true; },
    add() {},
    delete() {},
    clear() {},
    forEach() {},
    values() { return [][Symbol.iterator](); },
    [Symbol.iterator]() { return [][Symbol.iterator](); },
  });
  class FontFace {
    constructor(family, source, descriptors) {
      this.family = family;
      this.status = "loaded";
      this.loaded = Promise.resolve(this);
      if (descriptors && typeof descriptors === "object") Object.assign(this, descriptors);
    }
    load() { return Promise.resolve(this); }
  }
