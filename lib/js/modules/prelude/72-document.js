// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- Document ----
  // A document wrapper is an ordinary node wrapper: node 0 is the page's
  // document, an element named "#document" a nested one made by a parser.
  // Ids of script elements made by document.createElement: such a script is
  // async until its async property is set false.
  const scriptMade = new SafeSet();
  const isMainDoc = d => d[ID] === 0;

  function documentBase() { return N.baseUrl(); }
  function docElement(d) { return N.fe(d[ID]); }
  function childNamed(parent, names) {
    if (parent < 0) return -1;
    for (let k = N.fe(parent); k >= 0; k = N.ne(k)) if (names.includes(N.tag(k))) return k;
    return -1;
  }
  // A static collection with each element also named by its name and id
  // attributes (the first element wins; digits-only names are left out).
  // The document's forms (0), images (1), links (2), anchors (3), scripts
  // (4) or embeds (5) as a new list on every read, holding what the tree
  // holds now and keeping it when the tree changes. The forms and images
  // also name their items: by each one's name, then its id, the first one
  // winning, unless all digits or a key the list already answers.
  function staticList(doc, which) { return N.staticList(HTMLCollection.prototype, doc, doc[ID], which); }
  function twoDigits(n) { return String(n).padStart(2, "0"); }

  // Element local names createElement and createElementNS accept: one
  // beginning with an ASCII letter and holding no ASCII white space, NUL, '/'
  // or '>', or one beginning with ':', '_' or a non-ASCII character followed
  // by ASCII letters, digits, '-', '.', ':', '_' and non-ASCII characters.
  function validTag(tag) {
    if (/^[A-Za-z]/.test(tag)) return !/[\t\n\f\r \u0000/>]/.test(tag);
    return /^[:_\u0080-\uffff][-.:_A-Za-z0-9\u0080-\uffff]*$/.test(tag);
  }
  // A namespace prefix: not empty, without ASCII white space, NUL, '/' or '>'.
  function validPrefix(prefix) { return prefix !== "" && !/[\t\n\f\r \u0000/>]/.test(prefix); }
  function badName(what, message) {
    return domErr("InvalidCharacterError", "Failed to execute '" + what + "' on 'Document': " + message);
  }
  // The prefix and local name of a qualified name, and whether the local
  // name is lower-case (createElement would not change it), or the error
  // that refuses it; names that
  // passed, by the name given (pages make the same few again and again).
  const splitNames = new SafeMap();
  function splitName(qname) {
    const known = splitNames.get(qname);
    if (known !== undefined) return known;
    const colon = strIndexOf(qname, ":");
    let prefix = null, local = qname;
    if (colon >= 0) {
      prefix = strSlice(qname, 0, colon);
      const rest = strSlice(qname, colon + 1), next = strIndexOf(rest, ":");
      local = next < 0 ? rest : strSlice(rest, 0, next);
      if (!validPrefix(prefix)) throw badName("createElementNS", "The prefix '" + prefix + "' is not valid.");
    }
    if (!validTag(local)) {
      throw badName("createElementNS", "The qualified name provided ('" + qname + "') is not a valid name.");
    }
    const split = ObjectFreeze({ __proto__: null, prefix, local, lower: strLower(local) === local });
    if (splitNames.size < 512) splitNames.set(qname, split);
    return split;
  }
  // Refuses a namespace that the qualified name (split by splitName) may
  // not be in.
  function checkNamespace(ns, qname, prefix) {
    if ((prefix !== null && ns === null) || (prefix === "xml" && ns !== ATTR_PREFIX_NS.xml) ||
        ((qname === "xmlns" || prefix === "xmlns") !== (ns === XMLNS_NS))) {
      throw domErr("NamespaceError", "Failed to execute 'createElementNS' on 'Document': The namespace URI " +
        "provided ('" + ns + "') is not valid for the qualified name provided ('" + qname + "').");
    }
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
    return createLowered(tag, opts);
  }
  // createElement of the valid, lower-cased name `tag`.
  function createLowered(tag, opts) {
    // Without options and custom element definitions an element is made and
    // wrapped in one native call. An svg element made here is an HTML one
    // (createElementNS makes SVG ones), which the tree must know before its
    // wrapper is made.
    if (opts === undefined && (treeWatched & 2) === 0 && tag !== "svg") {
      const made = createWrapped(tag);
      if (tag === "script") scriptMade.add(made[ID]);
      return made;
    }
    const is = opts !== null && typeof opts === "object" && opts.is !== undefined ? String(opts.is) : undefined;
    if (defining()) {
      const def = ceByName.get(is === undefined ? tag : is);
      if (def && is === undefined) return constructDefined(def);
    }
    const id = N.create(tag);
    if (tag === "svg") N.markHtmlSvg(id);
    const w = W(id);
    if (is !== undefined) setAttr(w[ID], "is", is);
    if (tag === "script") scriptMade.add(w[ID]);
    return w;
  }

  // A new element of the definition `def`, made by its constructor. A
  // constructor that throws, or answers anything but a fresh, empty,
  // parentless element of the definition's name, has its error reported,
  // and an HTMLUnknownElement of the name, never upgraded, takes its place:
  // the call still answers an element of the name it was asked for.
  function constructDefined(def) {
    let made;
    try {
      made = new def.ctor();
      const id = made instanceof Element ? made[ID] : undefined;
      if (id === undefined || N.nt(id) !== 1 || N.tag(id) !== def.name || !def.upgradedIds.has(id)) {
        throw domErr("NotSupportedError", "The result must have the same localName.");
      }
      if (made.hasAttributes()) throw domErr("NotSupportedError", "The result must not have attributes.");
      if (made.hasChildNodes()) throw domErr("NotSupportedError", "The result must not have children.");
      if (made.parentNode !== null) throw domErr("NotSupportedError", "The result must not have a parent.");
      return made;
    } catch (e) {
      reportError(e);
    }
    return mk(unknownElementClass.prototype, N.create(def.name));
  }

  // The wrapper of `copy`, the node id of a copy of the document wrapper
  // `d`: a document of the same class and content type, so that a copy of
  // an XML document makes and writes elements as XML.
  function documentCopy(d, copy) {
    const proto = d instanceof XMLDocument ? XMLDocument.prototype
      : isMainDoc(d) || d instanceof HTMLDocument ? HTMLDocument.prototype : Document.prototype;
    const w = mk(proto, copy);
    if (d[DOC_TYPE] !== undefined) defOwn(w, DOC_TYPE, d[DOC_TYPE]);
    return w;
  }
  // Whether the document wrapper `d` is an XML document (parsed as XML, or
  // made by createDocument).
  function isXmlDoc(d) { return !isMainDoc(d) && d[DOC_TYPE] !== undefined; }
  // An element of the document `d` that keeps the case of its name, with
  // the `elemNs` entry `entry`.
  function namedElement(d, qualified, entry) {
    const id = N.create(qualified, entry.ns === HTMLNS ? 1 : 2);
    // An svg element outside the SVG namespace is no SVG root to the tree.
    if (qualified === "svg") N.markHtmlSvg(id);
    elemNs.set(id, entry);
    N.wrapMark(id);
    return adoptedBy(d, W(id));
  }
  // createElement of an XML document: the name as given, in the XHTML
  // namespace for an XHTML document and in none otherwise.
  function createXmlElement(d, tag) {
    if (!validTag(tag)) {
      throw badName("createElement", "The tag name provided ('" + tag + "') is not a valid name.");
    }
    return namedElement(d, tag, namedEntry(d[DOC_TYPE] === "application/xhtml+xml" ? HTMLNS : null, null, false));
  }

  // A node made, copied or adopted by the document `d` belongs to it (a
  // node of a document other than the page's is marked so). `ownedBy`
  // leaves the page's own new nodes alone: they are the page's already.
  function adoptedBy(d, w) {
    if (w !== null) N.setOwner(w[ID], d[ID]);
    return w;
  }
  function ownedBy(d, w) { return isMainDoc(d) ? w : adoptedBy(d, w); }

  const EVENT_CLASSES = { event: "Event", events: "Event", htmlevents: "Event", customevent: "CustomEvent",
    mouseevent: "MouseEvent", mouseevents: "MouseEvent", uievent: "UIEvent", uievents: "UIEvent",
    keyboardevent: "KeyboardEvent", keyboardevents: "KeyboardEvent", focusevent: "FocusEvent",
    messageevent: "MessageEvent", errorevent: "ErrorEvent", hashchangeevent: "HashChangeEvent",
    popstateevent: "PopStateEvent", touchevent: "TouchEvent", storageevent: "StorageEvent",
    progressevent: "ProgressEvent", inputevent: "InputEvent", pointerevent: "PointerEvent",
    wheelevent: "WheelEvent", dragevent: "DragEvent" };

  // A parsed XML document's content type, and the sheets a document or a
  // shadow root adopted.
  const DOC_TYPE = PrivateSymbol("larkspan.docContentType");
  const ADOPTED_SHEETS = PrivateSymbol("larkspan.adoptedSheets");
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
    // The host of the document's origin, which an about:blank or srcdoc
    // document shares with the document that made it.
    get domain() {
      const o = ownOrigin(), parts = o === "null" ? undefined : N.url(o);
      return parts === undefined || parts === null ? "" : parts[5];
    }
    set domain(v) {
      const value = String(v);
      const failed = "Failed to set the 'domain' property on 'Document': ";
      const allowed = ownOrigin() === "null" ? null : N.domainAllowed(value);
      if (allowed === null) throw domErr("SecurityError", failed + "Assignment is forbidden for sandboxed iframes.");
      if (!allowed) {
        throw domErr("SecurityError", failed + "'" + value + "' is not a suffix of '" + this.domain + "'.");
      }
      // Each origin keeps an agent cluster of its own, as in Chromium, so an
      // allowed value relaxes nothing.
    }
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
    get contentType() { return this[DOC_TYPE] || "text/html"; }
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
    get forms() { return staticList(this, 0); }
    get images() { return staticList(this, 1); }
    get links() { return staticList(this, 2); }
    get anchors() { return staticList(this, 3); }
    get scripts() { return staticList(this, 4); }
    get embeds() { return staticList(this, 5); }
    get plugins() { return staticList(this, 5); }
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
      if (!this[ADOPTED_SHEETS]) defOwn(this, ADOPTED_SHEETS, isMainDoc(this) ? adoptSheets(0, []) : []);
      return this[ADOPTED_SHEETS];
    }
    set adoptedStyleSheets(v) { defOwn(this, ADOPTED_SHEETS, isMainDoc(this) ? adoptSheets(0, v) : v); }
    get fonts() { fontsLooked = true; return fontSet; }
    get timeline() { return webAnimations.timeline; }
    get implementation() { return implementation; }
    get all() { return undefined; }

    getElementById(id) { return W(byNonEmptyId(this[ID], String(id))); }
    getElementsByName(name) { return liveFound(NodeList.prototype, BY_NAME, this, String(name)); }
    getAnimations() { return webAnimations.getAnimations ? webAnimations.getAnimations(this, true) : []; }
    createElement(tag, opts) {
      if (isMainDoc(this)) return createElement(tag, opts);
      if (isXmlDoc(this)) return createXmlElement(this, String(tag));
      return adoptedBy(this, createElement(tag, opts));
    }
    createElementNS(ns, qname, opts) {
      if (typeof ns !== "string") ns = ns === null || ns === undefined ? null : String(ns);
      else if (ns === "") ns = null;
      if (typeof qname !== "string") qname = String(qname);
      const name = splitName(qname);
      // Only a prefix, the name xmlns or the XMLNS namespace can be refused.
      if (name.prefix !== null || ns === XMLNS_NS || qname === "xmlns") checkNamespace(ns, qname, name.prefix);
      if (ns === SVGNS || ns === MATHNS) {
        const id = N.create(name.local);
        (ns === SVGNS ? svgElems : mathElems).add(id);
        N.wrapMark(id);
        return ownedBy(this, W(id));
      }
      // An HTML element named as HTML names them is made as createElement
      // makes it (custom elements and all).
      const xml = isXmlDoc(this);
      if (ns === HTMLNS && name.prefix === null && name.lower && !xml) return ownedBy(this, createLowered(name.local, opts));
      const qualified = name.prefix === null ? name.local : name.prefix + ":" + name.local;
      return namedElement(this, qualified, namedEntry(ns, name.prefix, ns === HTMLNS && !xml));
    }
    createTextNode(s) { return ownedBy(this, W(N.createText(String(s)))); }
    createComment(s) { return ownedBy(this, W(N.createComment(String(s)))); }
    createCDATASection(s) { return ownedBy(this, mk(CDATASection.prototype, N.createText(String(s)))); }
    createProcessingInstruction(t, d) { return ownedBy(this, W(N.createComment("?" + t + " " + d + "?"))); }
    createDocumentFragment() { return ownedBy(this, W(N.createFrag())); }
    createAttribute(n) { return newAttr(String(n).toLowerCase()); }
    createAttributeNS(ns, n) { return newAttr(String(n).toLowerCase()); }
    createEvent(type) {
      const key = String(type).toLowerCase();
      const name = hasOwn(EVENT_CLASSES, key) ? EVENT_CLASSES[key] : undefined;
      if (!name) {
        throw domErr("NotSupportedError", "Failed to execute 'createEvent' on 'Document': The provided event type ('" +
          type + "') is invalid.");
      }
      return uninitializedEvent(EVENT_MAKERS[name]());
    }
    createRange() { return new Range(); }
    createTreeWalker(root, what, filter) { return new TreeWalker(root, what, filter); }
    createNodeIterator(root, what, filter) { return new NodeIterator(root, what, filter); }
    importNode(n, deep) {
      // A node of another frame's document is copied into this one.
      if (!isNode(n) && N.foreignSide(n) !== 0) return W(N.cloneForeign(n, !!deep));
      idOf(n, "importNode");
      return adoptedBy(this, cloneFor(n, deep, this[ID]));
    }
    adoptNode(n) {
      if (isForeign(n)) return adoptedBy(this, W(adoptForeign(n, "adoptNode")));
      // A template's contents stay with its inert document.
      if (templateHost(idOf(n, "adoptNode")) >= 0) return n;
      if (N.par(n[ID]) >= 0) removeNode(n[ID]);
      return N.nt(n[ID]) === 9 ? n : adoptedBy(this, n);
    }
    elementFromPoint(x, y) { return W(N.elementAt(Number(x), Number(y))); }
    elementsFromPoint(x, y) { return N.elementsAt(Number(x), Number(y)).map(W).filter(e => e !== null); }
    caretRangeFromPoint(x, y) { return caretRangeFromPoint(x, y); }
    caretPositionFromPoint(x, y) { return caretPositionFromPoint(x, y); }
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

  // The content types of the documents createDocument makes, by namespace.
  const XML_DOC_TYPES = { __proto__: null, [HTMLNS]: "application/xhtml+xml", [SVGNS]: "image/svg+xml" };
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
    // An XML document: the doctype, when given, then the element named by
    // the namespace and the qualified name, when that is not empty.
    createDocument(ns, qname, doctype = null) {
      ns = ns === null || ns === undefined ? null : String(ns);
      qname = qname === null ? "" : String(qname);
      if (doctype !== null && (!isNode(doctype) || N.nt(doctype[ID]) !== 10)) {
        throw new TypeError("Failed to execute 'createDocument' on 'DOMImplementation': " +
          "parameter 3 is not of type 'DocumentType'.");
      }
      const doc = mk(XMLDocument.prototype, xmlDocumentMade(N.createDoc(true)));
      defOwn(doc, DOC_TYPE, XML_DOC_TYPES[ns] || "application/xml");
      const root = qname === "" ? null : doc.createElementNS(ns, qname);
      if (doctype !== null) doc.appendChild(doctype);
      if (root !== null) doc.appendChild(root);
      return doc;
    },
    createDocumentType(name, publicId, systemId) {
      const id = v => v === undefined ? "" : String(v);
      return W(N.createDoctype(String(name), id(publicId), id(systemId)));
    },
    hasFeature() { return true; },
  };

  // ---- FontFace and the document's font set ----
  // A FontFace made from bytes (an ArrayBuffer or a view) is parsed at once
  // and is loaded or in error from the start; one made from a src string
  // loads its first url() on load(). The faces added to document.fonts are
  // the ones the document's canvases draw text in, before installed fonts
  // of the same name. The faces of the document's @font-face rules come
  // first in the set, in rule order: the style engine loads them when the
  // text needs them or a script asks, and they follow its fetches.
  // A face's state is an own property of it (a weak map would keep the face
  // alive through its loaded promise, which holds the face).
  const FACE = PrivateSymbol("larkspan.fontface");
  const faceReg = typeof FinalizationRegistry === "function" ? new FinalizationRegistry(id => N.fontFaceFree(id)) : null;
  const isFace = x => x !== null && typeof x === "object" && hasOwn(x, FACE);
  function faceOf(x) {
    if (!isFace(x)) throw new TypeError("Illegal invocation");
    return x[FACE];
  }
  // Descriptor values in the form Chrome serialises them, or undefined when
  // one does not parse.
  function fontWeightValue(v) {
    const t = String(v).trim().toLowerCase();
    const one = w => {
      if (w === "normal") return 400;
      if (w === "bold") return 700;
      if (!/^[+]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/.test(w)) return undefined;
      const n = Number(w);
      return n >= 1 && n <= 1000 ? n : undefined;
    };
    const parts = t.split(/\s+/);
    if (parts.length > 2 || t === "") return undefined;
    const ws = parts.map(one);
    if (ws.includes(undefined)) return undefined;
    if (parts.length === 1 && (t === "normal" || t === "bold")) return { text: t, low: ws[0], high: ws[0] };
    return { text: ws.join(" "), low: Math.min(...ws), high: Math.max(...ws) };
  }
  function fontStyleValue(v) {
    const t = String(v).trim().toLowerCase().replace(/\s+/g, " ");
    if (t === "normal" || t === "italic" || t === "oblique") return { text: t, italic: t !== "normal" };
    const m = /^oblique( -?(\d+\.?\d*|\.\d+)deg){1,2}$/.exec(t);
    return m ? { text: t, italic: true } : undefined;
  }
  const FACE_DESCRIPTORS = ["style", "weight", "stretch", "unicodeRange", "featureSettings", "variationSettings",
    "display", "ascentOverride", "descentOverride", "lineGapOverride"];
  const DESCRIPTOR_DEFAULTS = { style: "normal", weight: "normal", stretch: "normal", unicodeRange: "U+0-10FFFF",
    featureSettings: "normal", variationSettings: "normal", display: "auto", ascentOverride: "normal",
    descentOverride: "normal", lineGapOverride: "normal" };
  // Sets a descriptor from script text; false when it does not parse.
  function setDescriptor(f, key, value) {
    const text = String(value);
    if (key === "weight") {
      const w = fontWeightValue(text);
      if (!w) return false;
      f.weight = w;
    } else if (key === "style") {
      const st = fontStyleValue(text);
      if (!st) return false;
      f.style = st;
    } else if (key === "display") {
      if (!["auto", "block", "swap", "fallback", "optional"].includes(text.trim().toLowerCase())) return false;
      f.other.display = text.trim().toLowerCase();
    } else {
      f.other[key] = text;
    }
    return true;
  }
  // How many faces' loads have ended, which the set's settling follows.
  let facesSettled = 0;
  function faceFailed(f, error) {
    ++facesSettled;
    f.status = "error";
    f.reject(error);
  }
  function faceLoaded(face, f, id) {
    f.id = id;
    if (faceReg) faceReg.register(face, id);
    ++facesSettled;
    f.status = "loaded";
    f.resolve(face);
    if (f.inSet) joinSet(face, f);
  }
  function joinSet(face, f) {
    if (f.id >= 0) N.fontSetAdd(f.id, f.family, f.weight.low, f.weight.high, f.style.italic);
  }
  // The bytes of a buffer source, copied, as a Uint8Array; undefined for any other value.
  function sourceBytes(source) {
    if (source instanceof ArrayBuffer || (typeof SharedArrayBuffer === "function" && source instanceof SharedArrayBuffer)) {
      return new Uint8Array(source).slice();
    }
    if (ArrayBuffer.isView(source)) return new Uint8Array(source.buffer, source.byteOffset, source.byteLength).slice();
    return undefined;
  }
  // The URL of the first url() of a src descriptor's text, or undefined
  // when the text is no src list ("local()" faces are not loaded from here).
  function firstSourceUrl(text) {
    const m = /^\s*url\(\s*(?:"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'|([^"'()\s]*))\s*\)/i.exec(text);
    if (!m) return undefined;
    return (m[1] ?? m[2] ?? m[3]).replace(/\\(.)/g, "$1");
  }
  class FontFace {
    constructor(family, source, descriptors = {}) {
      if (arguments.length < 2) {
        throw new TypeError("Failed to construct 'FontFace': 2 arguments required, but only " +
          `${arguments.length} present.`);
      }
      const f = { family: String(family), style: { text: "normal", italic: false },
        weight: { text: "normal", low: 400, high: 400 }, other: {}, status: "unloaded", id: -1, inSet: false,
        source: undefined, resolve: null, reject: null };
      f.loaded = new Promise((resolve, reject) => { f.resolve = resolve; f.reject = reject; });
      // An unhandled rejection of a face nobody awaits is not the page's error.
      f.loaded.catch(() => {});
      defineProp(this, FACE, { value: f });
      const bytes = sourceBytes(source);
      if (bytes === undefined) f.source = String(source);
      let parsed = true;
      if (descriptors !== undefined && descriptors !== null) {
        if (typeof descriptors !== "object" && typeof descriptors !== "function") {
          throw new TypeError("Failed to construct 'FontFace': The provided value is not of type 'FontFaceDescriptors'.");
        }
        for (const key of FACE_DESCRIPTORS) {
          const v = descriptors[key];
          if (v !== undefined && !setDescriptor(f, key, v)) parsed = false;
        }
      }
      if (!parsed) {
        faceFailed(f, domErr("SyntaxError", "Failed to construct 'FontFace': A descriptor could not be parsed."));
        f.weight = { text: "normal", low: 400, high: 400 };
        f.style = { text: "normal", italic: false };
        f.other = {};
        return;
      }
      if (bytes !== undefined) {
        f.status = "loading";
        const id = N.fontFaceNew(bytes);
        if (id < 0) faceFailed(f, domErr("SyntaxError", "The font data could not be parsed."));
        else faceLoaded(this, f, id);
      } else if (firstSourceUrl(f.source) === undefined) {
        faceFailed(f, domErr("SyntaxError", "Failed to construct 'FontFace': The source provided ('" + f.source +
          "') could not be parsed as a value list."));
      }
    }
  }
  const faceMembers = {
    get family() { return faceOf(this).family; },
    set family(v) {
      const f = faceOf(this);
      f.family = String(v);
      if (f.inSet && f.id >= 0) { N.fontSetDelete(f.id); joinSet(this, f); }
    },
    get status() { return faceOf(this).status; },
    get loaded() { return faceOf(this).loaded; },
    load() {
      const f = faceOf(this);
      if (f.status !== "unloaded") return f.loaded;
      f.status = "loading";
      if (f.css) {
        N.cssFontLoad(f.css.source);
        fontsLoading(this);
        return f.loaded;
      }
      const face = this, url = firstSourceUrl(f.source);
      fetch(url, undefined, "font").then(r => {  // under font-src: a refused file is never requested
        if (!r.ok) throw new Error("status " + r.status);
        return r.arrayBuffer();
      }).then(buffer => {
        const id = N.fontFaceNew(new Uint8Array(buffer));
        if (id < 0) faceFailed(f, domErr("SyntaxError", "The font data could not be parsed."));
        else faceLoaded(face, f, id);
      }, () => faceFailed(f, domErr("NetworkError", "A network error occurred.")));
      return f.loaded;
    },
  };
  for (const key of FACE_DESCRIPTORS) {
    defineProp(faceMembers, key, {
      get() {
        const f = faceOf(this);
        if (key === "weight") return f.weight.text;
        if (key === "style") return f.style.text;
        return hasOwn(f.other, key) ? f.other[key] : DESCRIPTOR_DEFAULTS[key];
      },
      set(v) {
        const f = faceOf(this);
        if (!setDescriptor(f, key, v)) throw domErr("SyntaxError", `Failed to set the '${key}' property on 'FontFace'.`);
        if (f.inSet && f.id >= 0 && (key === "weight" || key === "style")) { N.fontSetDelete(f.id); joinSet(this, f); }
      },
      enumerable: true, configurable: true,
    });
  }
  defineProps(FontFace.prototype, Object.getOwnPropertyDescriptors(faceMembers));
  defineProp(FontFace.prototype, Symbol.toStringTag, { value: "FontFace", configurable: true });

  // The families a font shorthand names, lower case; undefined when it has no size and family.
  function shorthandFamilies(font) {
    const m = /(?:^|\s)(?:[+]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?(?:px|pt|pc|in|cm|mm|q|em|rem|ex|ch|vw|vh|vmin|vmax|%)|xx-small|x-small|small|medium|large|x-large|xx-large|xxx-large|smaller|larger)(?:\s*\/\s*\S+)?\s+(\S[\s\S]*)$/i.exec(String(font).trim());
    if (!m) return undefined;
    return m[1].split(",").map(n => n.trim().replace(/^(["'])([\s\S]*)\1$/, "$2").trim().toLowerCase());
  }
  const setFaces = new SafeSet();
  // The faces of the @font-face rules, as last listed. A face stays the same
  // object while a rule of the same descriptors and source is listed.
  let cssFaces = [];
  function cssFace(row, key) {
    const face = Object.create(FontFace.prototype);
    const f = { family: row[0], style: fontStyleValue(row[1]) ?? { text: "normal", italic: false },
      weight: fontWeightValue(row[2]) ?? { text: "normal", low: 400, high: 400 },
      other: { unicodeRange: row[3], display: row[4] }, status: "unloaded", id: -1, inSet: false,
      source: undefined, css: { source: row[5], key }, resolve: null, reject: null };
    f.loaded = new Promise((resolve, reject) => { f.resolve = resolve; f.reject = reject; });
    f.loaded.catch(() => {});
    defineProp(face, FACE, { value: f });
    return face;
  }
  // Brings the faces' states up to the style engine's fetches: unloaded,
  // loading, loaded or error, each only ever moving on.
  function cssFollow(face, code) {
    const f = faceOf(face);
    if (code === 1 && f.status === "unloaded") {
      f.status = "loading";
      fontsLoading(face);
    }
    else if (code === 2 && (f.status === "unloaded" || f.status === "loading")) {
      ++facesSettled;
      f.status = "loaded";
      f.resolve(face);
    } else if (code === 3 && (f.status === "unloaded" || f.status === "loading")) {
      faceFailed(f, domErr("NetworkError", "A network error occurred."));
    }
  }
  function syncCssFaces() {
    const old = new SafeMap();
    for (const face of cssFaces) {
      const key = faceOf(face).css.key;
      if (!old.has(key)) old.set(key, []);
      old.get(key).push(face);
    }
    const next = [];
    for (const row of N.cssFontFaces()) {
      const key = row.slice(0, 6).join("\n");
      const face = (old.get(key) ?? []).shift() ?? cssFace(row, key);
      cssFollow(face, row[6]);
      next.push(face);
    }
    cssFaces = next;
  }
  const allFaces = () => { syncCssFaces(); return [...cssFaces, ...setFaces]; };
  // The code points of a unicode-range text, as [low, high] pairs.
  function rangesOf(text) {
    const out = [];
    for (const item of String(text).split(",")) {
      const m = /^\s*u\+([0-9a-f?]{1,6})(?:-([0-9a-f]{1,6}))?\s*$/i.exec(item);
      if (!m) continue;
      if (m[1].includes("?")) {
        out.push([parseInt(m[1].replace(/\?/g, "0"), 16), parseInt(m[1].replace(/\?/g, "f"), 16)]);
      } else {
        out.push([parseInt(m[1], 16), m[2] === undefined ? parseInt(m[1], 16) : parseInt(m[2], 16)]);
      }
    }
    return out;
  }
  // The faces a font shorthand names whose ranges hold a character of `text`.
  function facesFor(font, text) {
    const families = shorthandFamilies(font);
    if (!families) throw domErr("SyntaxError", "Could not resolve '" + String(font) + "' as a font.");
    const chars = [...String(text)].map(c => c.codePointAt(0));
    return allFaces().filter(face => {
      const f = faceOf(face);
      if (!families.includes(f.family.toLowerCase())) return false;
      const ranges = rangesOf(hasOwn(f.other, "unicodeRange") ? f.other.unicodeRange : "U+0-10FFFF");
      return chars.some(c => ranges.some(([low, high]) => low <= c && c <= high));
    });
  }
  // The set's ready promise, and the watch that settles it: it waits for the
  // document to be parsed and laid out (which asks for the faces its text
  // needs), then for every loading face.
  // Nothing is watched until a script first reads document.fonts.
  let readyPromise = null, readyResolve = null, loadingSeen = [], fontsLooked = false, settling = false;
  // A face that begins to load (when given) is among those the set's next
  // loadingdone or loadingerror names, however soon its load ends.
  function fontsLoading(face) {
    if (readyResolve === null) readyPromise = new Promise(resolve => { readyResolve = resolve; });
    if (face !== undefined && !loadingSeen.includes(face)) loadingSeen.push(face);
  }
  function fireFontEvent(type, faces) {
    const event = new Event(type);
    defineProp(event, "fontfaces", { value: Object.freeze(faces), enumerable: true, configurable: true });
    fontSet.dispatchEvent(event);
  }
  hooks.fontsFlush = function () {
    if (readyResolve === null || !fontsLooked || readyState === "loading") return;
    const settledBefore = facesSettled;
    const root = document.documentElement;
    if (root) root.getBoundingClientRect();
    const faces = allFaces();
    for (const face of faces) {
      if (faceOf(face).status === "loading" && !loadingSeen.includes(face)) loadingSeen.push(face);
    }
    if (faces.some(face => faceOf(face).status === "loading")) {
      settling = false;
      return;
    }
    // The faces' own promises settle first, and what their reactions do (a
    // load that starts another face) with them; the set's events and its
    // ready promise come in a later task, which an idle page runs too, with
    // no face settled since the one before.
    if (!settling || facesSettled !== settledBefore) {
      settling = true;
      addTimer(() => { if (settling) hooks.fontsFlush(); }, 0, [], false);
      return;
    }
    settling = false;
    const resolve = readyResolve, seen = loadingSeen;
    readyResolve = null;
    loadingSeen = [];
    if (seen.length > 0) {
      fireFontEvent("loadingdone", seen.filter(face => faceOf(face).status === "loaded"));
      const failed = seen.filter(face => faceOf(face).status === "error");
      if (failed.length > 0) fireFontEvent("loadingerror", failed);
    }
    resolve(fontSet);
  };
  fontsLoading();
  function FontFaceSet() { illegal(); }
  FontFaceSet.prototype = Object.create(EventTarget.prototype);
  const fontSet = Object.create(FontFaceSet.prototype);
  defineProp(FontFaceSet.prototype, "constructor", { value: FontFaceSet, writable: true, configurable: true });
  defineProp(FontFaceSet.prototype, Symbol.toStringTag, { value: "FontFaceSet", configurable: true });
  function setOf(x) {
    if (x !== fontSet) throw new TypeError("Illegal invocation");
    return x;
  }
  function needFace(face, what) {
    if (!isFace(face)) {
      throw new TypeError(`Failed to execute '${what}' on 'FontFaceSet': parameter 1 is not of type 'FontFace'.`);
    }
    return face;
  }
  const setIterator = (set, kind) => allFaces().map(f => (kind === "entries" ? [f, f] : f))[Symbol.iterator]();
  defProps(FontFaceSet.prototype, {
    get ready() {
      setOf(this);
      if (readyResolve === null && [...setFaces].some(face => faceOf(face).status === "loading")) {
        const pending = [...setFaces].filter(face => faceOf(face).status === "loading")
          .map(face => faceOf(face).loaded);
        return Promise.allSettled(pending).then(() => fontSet);
      }
      return readyResolve === null ? Promise.resolve(fontSet) : readyPromise;
    },
    get status() {
      setOf(this);
      return allFaces().some(face => faceOf(face).status === "loading") ? "loading" : "loaded";
    },
    get size() { return setOf(this) && allFaces().length; },
    add(face) {
      setOf(this);
      const f = faceOf(needFace(face, "add"));
      if (f.css) {
        throw domErr("InvalidModificationError",
          "Failed to execute 'add' on 'FontFaceSet': Cannot add a CSS-connected FontFace.");
      }
      if (!setFaces.has(face)) {
        setFaces.add(face);
        f.inSet = true;
        joinSet(face, f);
      }
      return this;
    },
    delete(face) {
      setOf(this);
      const f = faceOf(needFace(face, "delete"));
      if (!setFaces.delete(face)) return false;
      f.inSet = false;
      if (f.id >= 0) N.fontSetDelete(f.id);
      return true;
    },
    has(face) { setOf(this); return isFace(face) && (setFaces.has(face) || allFaces().includes(face)); },
    clear() {
      setOf(this);
      for (const face of setFaces) this.delete(face);
    },
    check(font, text = " ") {
      setOf(this);
      return facesFor(font, text).every(face => faceOf(face).status === "loaded" || faceOf(face).status === "error");
    },
    load(font, text = " ") {
      setOf(this);
      let faces;
      try { faces = facesFor(font, text); } catch (e) { return Promise.reject(e); }
      return Promise.all(faces.map(face => face.load()));
    },
    forEach(callback, thisArg) {
      setOf(this);
      for (const face of allFaces()) callback.call(thisArg, face, face, this);
    },
    entries() { return setIterator(setOf(this), "entries"); },
    keys() { return setIterator(setOf(this), "values"); },
    values() { return setIterator(setOf(this), "values"); },
    [Symbol.iterator]() { return setIterator(setOf(this), "values"); },
  });
