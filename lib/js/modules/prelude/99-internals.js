// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // The members of the node interfaces, called with a node of another
  // same-origin frame as `this`, run that frame's own member of the same key
  // (natives_foreign.cpp): it reads and changes the node's own document. The
  // keys name the interface and member, the same in every realm. The guards
  // are made once another realm of the origin lives beside this one.
  {
    const isProtoOf = Object.prototype.isPrototypeOf, toSource = Function.prototype.toString;
    const exposed = INTERFACES.slice();
    hooks.guardNodeMembers = function () {
      const protos = [], names = [];
      for (let i = 0; i < exposed.length; i++) {
        const C = exposed[i];
        // EventTarget's too: a node that moved in from another frame keeps
        // the prototypes of the realm that made it.
        if (C !== Node && C !== EventTarget && !ReflectApply(isProtoOf, Node.prototype, [C.prototype])) continue;
        protos[protos.length] = C.prototype;
        names[names.length] = C.name;
      }
      N.guardMembers(protos, names, toSource);
    };
  }
  // From here on the wrapNode native makes the wrappers of the common nodes
  // from the class tables, now complete.
  {
    const pairs = table => {
      const out = [];
      table.forEach((cls, tag) => { out[out.length] = tag; out[out.length] = cls; });
      return out;
    };
    N.wrapSetup(WA, ID, TAG, wrapSlow, Text, Comment, unknownElementClass, SVGElement, XMLElement,
      pairs(HTML_PROTOS), pairs(SVG_PROTOS), NodeList, DocumentFragment);
    wrapNode = N.wrapNode;
    createWrapped = N.createWrapped;
    // The attribute, selector and createElement methods answer their plain
    // calls natively and hand every other call to the methods above.
    const NATIVE_METHODS = ["getAttribute", "hasAttribute", "setAttribute", "removeAttribute", "matches", "closest",
      "querySelector", "querySelectorAll", "createElement"];
    for (const C of [Element, Document, DocumentFragment]) {
      const proto = C.prototype;
      for (let kind = 0; kind < NATIVE_METHODS.length; kind++) {
        const name = NATIVE_METHODS[kind], d = ObjectGetDescriptor(proto, name);
        if (d && typeof d.value === "function") {
          ObjectDefine(proto, name, { __proto__: null, value: N.nativeMethod(kind, d.value, undefined, C.name + "." + name) });
        }
      }
    }
    // classList and its contains: the list an element keeps, and the tokHas native.
    const TOKEN_CONTAINS = 9, OWN_VALUE = 10, NODE_TYPE = 11;
    ObjectDefine(DOMTokenList.prototype, "contains",
      { __proto__: null, value: N.nativeMethod(TOKEN_CONTAINS, DOMTokenList.prototype.contains) });
    ObjectDefine(Element.prototype, "classList",
      { __proto__: null, get: N.nativeMethod(OWN_VALUE, ObjectGetDescriptor(Element.prototype, "classList").get, CLS,
        "Element.classList get") });
    // nodeType: the nt native on the wrapper's node.
    ObjectDefine(Node.prototype, "nodeType",
      { __proto__: null, get: N.nativeMethod(NODE_TYPE, ObjectGetDescriptor(Node.prototype, "nodeType").get, undefined,
        "Node.nodeType get") });
    // The nodes next to a node and its document: the wrapper of the node the
    // tree native names.
    const TREE_LINKS = ["parentNode", "firstChild", "lastChild", "previousSibling", "nextSibling", "ownerDocument"];
    for (let i = 0; i < TREE_LINKS.length; i++) {
      ObjectDefine(Node.prototype, TREE_LINKS[i], { __proto__: null,
        get: N.nativeMethod(NODE_TYPE + 1 + i, ObjectGetDescriptor(Node.prototype, TREE_LINKS[i]).get, undefined,
          "Node." + TREE_LINKS[i] + " get") });
    }
    // An element's style: the declaration it keeps, once made.
    for (const C of [HTMLElement, SVGElement, MathMLElement]) {
      ObjectDefine(C.prototype, "style", { __proto__: null,
        get: N.nativeMethod(OWN_VALUE, ObjectGetDescriptor(C.prototype, "style").get, STY, C.name + ".style get") });
    }
    // An HTML element's tagName and nodeName: its tag upper-cased.
    const TAG_NAME = NODE_TYPE + 1 + TREE_LINKS.length, NODE_NAME = TAG_NAME + 1;
    ObjectDefine(Element.prototype, "tagName",
      { __proto__: null, get: N.nativeMethod(TAG_NAME, ObjectGetDescriptor(Element.prototype, "tagName").get, undefined,
        "Element.tagName get") });
    ObjectDefine(Node.prototype, "nodeName",
      { __proto__: null, get: N.nativeMethod(NODE_NAME, ObjectGetDescriptor(Node.prototype, "nodeName").get, undefined,
        "Node.nodeName get") });
    // A document's element, and a node's child list once made.
    ObjectDefine(Document.prototype, "documentElement", { __proto__: null,
      get: N.nativeMethod(NODE_NAME + 1, ObjectGetDescriptor(Document.prototype, "documentElement").get, undefined,
        "Document.documentElement get") });
    ObjectDefine(Node.prototype, "childNodes",
      { __proto__: null, get: N.nativeMethod(OWN_VALUE, ObjectGetDescriptor(Node.prototype, "childNodes").get, KIDS,
        "Node.childNodes get") });
    // Node's contains on two wrappers of this realm: the contains native.
    const NODE_CONTAINS = NODE_NAME + 2;
    ObjectDefine(Node.prototype, "contains",
      { __proto__: null, value: N.nativeMethod(NODE_CONTAINS, Node.prototype.contains, undefined, "Node.contains") });
    // The window's document getter: the document, answered natively.
    const CONSTANT = NODE_CONTAINS + 1;
    ObjectDefine(G, "document", { __proto__: null,
      get: N.nativeMethod(CONSTANT, ObjectGetDescriptor(G, "document").get, document) });
    // The values of inputs and textareas: the control's state or attribute
    // read natively, where its type's rules leave the text as it is.
    const INPUT_VALUE = CONSTANT + 1, TEXTAREA_VALUE = CONSTANT + 2;
    for (const [C, kind] of [[HTMLInputElement, INPUT_VALUE], [HTMLTextAreaElement, TEXTAREA_VALUE]]) {
      const d = ObjectGetDescriptor(C.prototype, "value");
      ObjectDefine(C.prototype, "value", { __proto__: null,
        get: N.nativeMethod(kind, d.get, undefined, C.name + ".value get"), set: d.set });
    }
  }
  return { expose, illegal, domErr, rethrow, ID, fire, dispatchIdb, idbListens, EVPARENT, addTimer, timersDue,
    imgSrc, CANVAS_CTX, hooks, ImageBitmap,
    bitmapState: x => (x !== null && typeof x === "object" ? x[BITMAP] : undefined),
    setWebGL: handler => { webglHook = handler; },
    defineHandlers, blobURLs: BLOB_URLS, bitmap, streams: BODY_STREAMS, toU8: viewBytes, frameSteps,
    frameWants, fmt, autoplayFree: CFG.autoplay === "1", blobBytes: x => (isBlob(x) ? x[BLOB_BYTES] : undefined),
    refuseClones, isUncloneable, slotOf, geometryRecord, geometryFromRecord,
    navigatorStorage: NAVIGATOR_STORAGE, cryptoParts: { DOMException, TextEncoder, TextDecoder, Crypto }, builtins: { ReflectApply, PrivateSymbol, hasOwn, defineProp, defineProps, reflectDefine, SafeMap, SafeSet,
      SafeWeakMap, SafeWeakSet } };
}
