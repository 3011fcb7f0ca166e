// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // The element sections (this file to 76-svg-math.js) form one block, so
  // their helpers stay private to them; the names other sections use are
  // declared here, before the block, and set inside it.
  const ATTR_NODES = new SafeWeakMap();  // element wrapper -> Map(name -> Attr)
  const ATTR_MAPS = new SafeWeakMap();   // element wrapper -> its `attributes` proxy
  // The class table: lower-case tag to the class of its wrappers (filled by
  // registerHTML); SVG_CASE restores the mixed case of SVG tag names and
  // SVG_PROTOS holds the class of each SVG tag.
  const HTML_PROTOS = new SafeMap();
  const SVG_CASE = new SafeMap(["altGlyph", "animateMotion", "animateTransform", "clipPath", "feBlend", "feColorMatrix",
    "feComponentTransfer", "feComposite", "feConvolveMatrix", "feDiffuseLighting", "feDisplacementMap",
    "feDistantLight", "feDropShadow", "feFlood", "feFuncA", "feFuncB", "feFuncG", "feFuncR", "feGaussianBlur",
    "feImage", "feMerge", "feMergeNode", "feMorphology", "feOffset", "fePointLight", "feSpecularLighting",
    "feSpotLight", "feTile", "feTurbulence", "foreignObject", "linearGradient", "radialGradient", "textPath",
  ].map(n => [n.toLowerCase(), n]));
  const SVG_PROTOS = new SafeMap();
  // Where an element keeps its relList (links, areas and forms).
  const RELLIST = PrivateSymbol("larkspan.relList");
  let Attr, NamedNodeMap, DOMTokenList, HTMLElement, XMLElement, SVGElement, MathMLElement;
  let attrName, attrNS, detachAttr, liveAttrs, makeAttr, tokenList, registerHTML, reflect, attrsLeave, attrsEnter,
    elementQName, elementIdQName, attrNsAt;
  // The top layer's answers to the focus and UI sections (75-html-classes.js).
  let inertUnderModal, escapePressed, lightDismiss, popoverTargetClick;
  // The viewport rectangle of an element inside an svg (76-svg-math.js).
  let svgClientBox;
  {
  // ---- attributes: the Element attribute methods, Attr, NamedNodeMap and DOMTokenList ----
  // Attributes live in the document as (qualified name, value) pairs; the
  // objects here are views over them. Every write goes through the mutation
  // core's setAttr and rmAttr, so records and reactions follow.
  const MAP_EL = PrivateSymbol("larkspan.mapElement");
  // An Attr's element (null once detached) and the value it keeps while it has none.
  const ATTR_OWNER = PrivateSymbol("larkspan.attrOwner"), ATTR_VALUE = PrivateSymbol("larkspan.attrValue");

  // A-Z lowered, other letters as they are.
  function lowerAscii(s) { return N.asciiLower(s); }
  // The name an Element attribute method works with: lower-cased for elements
  // in the XHTML namespace of an HTML document, kept as written for SVG,
  // MathML and XML elements and for any element of an XML document. The
  // namespace is the element's own, as the built-in getters answer it: a
  // namespaceURI getter a page put in their place is not asked.
  attrName = function attrName(el, name) {
    name = String(name);
    const ns = el instanceof XMLElement ? xmlElementNs(el) : elementNs(el), id = el[ID];
    return ns === HTMLNS && !(id !== undefined && inXmlDocument(id)) ? lowerAscii(name) : name;
  };
  function attrOf(id, name) {
    const v = N.attr(id, name);
    return v === undefined ? null : v;
  }
  function attrNames(id) {
    const flat = N.attrs(id), out = [];
    for (let i = 0; i < flat.length; i += 2) out[out.length] = flat[i];
    return out;
  }
  // The attributes of the element of the wrapper `el`, by stored name, for
  // an object that holds the wrapper (an attribute map, a dataset): read
  // and written here while the element is this realm's node, else through
  // the members of the realm it moved to (another frame's document).
  function elAttr(el, name) {
    const id = el[ID];
    if (id !== undefined) return N.attr(id, name);
    const v = N.homeCall(el, "Element.getAttribute", [name]);
    return v === null ? undefined : v;
  }
  function elHasAttr(el, name) {
    const id = el[ID];
    return id !== undefined ? N.hasAttr(id, name) : N.homeCall(el, "Element.hasAttribute", [name]);
  }
  function elAttrNames(el) {
    const id = el[ID];
    return id !== undefined ? attrNames(id) : N.homeCall(el, "Element.getAttributeNames", []);
  }
  function elSetAttr(el, name, value) {
    const id = el[ID];
    if (id !== undefined) setAttr(id, name, value);
    else N.homeCall(el, "Element.setAttribute", [name, value]);
  }
  function elRmAttr(el, name) {
    const id = el[ID];
    if (id !== undefined) rmAttr(id, name);
    else N.homeCall(el, "Element.removeAttribute", [name]);
  }
  // The namespace a stored qualified name is in, by its prefix.
  function prefixNs(prefix, name) {
    if (prefix === null) return name === "xmlns" ? XMLNS_NS : null;
    return hasOwn(ATTR_PREFIX_NS, prefix) ? ATTR_PREFIX_NS[prefix] : undefined;
  }
  // The namespace of the attribute `name` of the element `id`: the one
  // setAttributeNS gave it, else the one its prefix names, which in an XML
  // document the xmlns declarations around it give (undefined for a prefix
  // that names none).
  attrNsAt = function attrNsAt(id, name, prefix = splitQName(name)[0]) {
    if (attrNsSet) {
      const m = attrNsOf.get(id);
      if (m !== undefined && m.has(name)) return m.get(name);
    }
    const ns = prefixNs(prefix, name);
    return ns !== undefined || !inXmlDocument(id) ? ns : declaredPrefixNs(id, prefix);
  };
  // Records the namespace setAttributeNS gave the attribute `name`.
  function noteAttrNs(id, name, ns) {
    let m = attrNsOf.get(id);
    if (ns === prefixNs(splitQName(name)[0], name)) {
      if (m !== undefined && m.delete(name) && m.size === 0) attrNsOf.delete(id);
      return;
    }
    if (m === undefined) attrNsOf.set(id, m = new SafeMap());
    m.set(name, ns);
    attrNsSet = true;
  }
  function splitQName(name) {
    const colon = name.indexOf(":");
    return colon < 0 ? [null, name] : [name.slice(0, colon), name.slice(colon + 1)];
  }
  // The stored name of the attribute of `el` in `ns` with the local name
  // `local`, or null. A prefix the table does not know matches any namespace.
  attrNS = function attrNS(el, ns, local) {
    ns = ns === null || ns === undefined || ns === "" ? null : String(ns);
    local = String(local);
    for (const name of attrNames(el[ID])) {
      const [prefix, localName] = splitQName(name);
      if (localName !== local) continue;
      const own = attrNsSet || xmlDocuments !== 0 ? attrNsAt(el[ID], name, prefix) : prefixNs(prefix, name);
      if (own === ns || (own === undefined && ns !== null)) return name;
    }
    return null;
  };

  // ---- Attr ----
  Attr = class Attr extends Node {
    constructor() { illegal(); }
    get nodeType() { return 2; }
    get nodeName() { return this.name; }
    get localName() { return splitQName(this.name)[1]; }
    get prefix() { return splitQName(this.name)[0]; }
    get namespaceURI() {
      const owner = this[ATTR_OWNER];
      const ns = owner ? attrNsAt(owner[ID], this.name) : prefixNs(this.prefix, this.name);
      return ns === undefined ? null : ns;
    }
    get specified() { return true; }
    get ownerElement() { return this[ATTR_OWNER]; }
    get ownerDocument() { return this[ATTR_OWNER] ? this[ATTR_OWNER].ownerDocument : W(0); }
    get value() {
      if (!this[ATTR_OWNER]) return this[ATTR_VALUE];
      const v = N.attr(this[ATTR_OWNER][ID], this.name);
      return v === undefined ? "" : v;
    }
    set value(v) {
      if (!this[ATTR_OWNER]) { this[ATTR_VALUE] = String(v); return; }
      setAttr(this[ATTR_OWNER][ID], this.name, String(v));
      if (this.name === "style") N.cspStyleAttr(this[ATTR_OWNER][ID]);
    }
    get nodeValue() { return this.value; }
    set nodeValue(v) { this.value = v === null ? "" : v; }
    get textContent() { return this.value; }
    set textContent(v) { this.value = v === null ? "" : v; }
    // An attribute has no place in the tree.
    get parentNode() { return null; }
    get parentElement() { return null; }
    get firstChild() { return null; }
    get lastChild() { return null; }
    get previousSibling() { return null; }
    get nextSibling() { return null; }
    get childNodes() { return nodeList([]); }
    get isConnected() { return false; }
    hasChildNodes() { return false; }
    cloneNode() { return makeAttr(this.name, null, this.value); }
  };
  makeAttr = function makeAttr(name, owner, value) {
    const a = Object.create(Attr.prototype);
    defineProp(a, "name", { value: String(name) });
    defineProp(a, ATTR_OWNER, { value: owner, writable: true });
    defineProp(a, ATTR_VALUE, { value: value === undefined ? "" : String(value), writable: true });
    return a;
  };
  // The one Attr of an element's attribute `name` (stored name); the realm
  // the element moved to keeps it once it moved.
  function attrNode(el, name) {
    if (el[ID] === undefined) return N.homeCall(el, "Element.getAttributeNode", [name]);
    let m = ATTR_NODES.get(el);
    if (!m) ATTR_NODES.set(el, m = new SafeMap());
    noteAttrNodes();
    let a = m.get(name);
    if (!a) m.set(name, a = makeAttr(name, el, ""));
    return a;
  }
  // The attribute `name` goes away: its Attr keeps the last value and loses
  // its owner, and the element forgets it.
  detachAttr = function detachAttr(el, name) {
    const m = ATTR_NODES.get(el);
    const a = m && m.get(name);
    if (!a) return;
    a[ATTR_VALUE] = attrOf(el[ID], name) || "";
    a[ATTR_OWNER] = null;
    m.delete(name);
  };

  // ---- NamedNodeMap: the live `attributes` map ----
  NamedNodeMap = function NamedNodeMap() { illegal(); };
  NamedNodeMap.prototype = Object.create(Array.prototype);
  fixPrototype(NamedNodeMap);
  function mapEl(map) {
    const el = map && map[MAP_EL];
    if (!el) throw new TypeError("Illegal invocation");
    return el;
  }
  function attrAt(el, i) {
    const names = elAttrNames(el);
    return i < names.length ? attrNode(el, names[i]) : undefined;
  }
  function namedAttr(el, name) {
    const n = attrName(el, name);
    return elHasAttr(el, n) ? attrNode(el, n) : null;
  }
  defProps(NamedNodeMap.prototype, {
    constructor: NamedNodeMap,
    get length() { return elAttrNames(mapEl(this)).length; },
    item(i) { const a = attrAt(mapEl(this), i >>> 0); return a === undefined ? null : a; },
    getNamedItem(name) { return namedAttr(mapEl(this), name); },
    getNamedItemNS(ns, name) { return namedAttr(mapEl(this), name); },
    setNamedItem(attr) {
      const el = mapEl(this);
      if (!(attr instanceof Attr)) {
        throw new TypeError("Failed to execute 'setNamedItem' on 'NamedNodeMap': parameter 1 is not of type 'Attr'.");
      }
      const old = namedAttr(el, attr.name);
      el.setAttribute(attr.name, attr.value);
      return old;
    },
    removeNamedItem(name) {
      const el = mapEl(this);
      const a = namedAttr(el, name);
      if (!a) throw domErr("NotFoundError", "NotFoundError");
      el.removeAttribute(a.name);
      return a;
    },
    [Symbol.toStringTag]: "NamedNodeMap",
  });
  defineProp(NamedNodeMap, Symbol.species, { get: () => Array, configurable: true });
  // The traps use the built-ins the layer took before page scripts ran.
  const MAP_TRAPS = {
    __proto__: null,
    get(t, k, recv) {
      if (typeof k === "string") {
        if (liveIndex(k) >= 0) return attrAt(t[MAP_EL], +k);
        if (!ReflectHas(t, k)) {
          const a = namedAttr(t[MAP_EL], k);
          return a === null ? undefined : a;
        }
      }
      return ReflectGet(t, k, recv);
    },
    has(t, k) {
      if (liveIndex(k) >= 0) return +k < elAttrNames(t[MAP_EL]).length;
      return ReflectHas(t, k);
    },
    set(t, k, v, recv) {
      if (liveIndex(k) >= 0) return true;
      return ReflectSet(t, k, v, recv);
    },
    ownKeys(t) {
      const keys = [];
      const count = elAttrNames(t[MAP_EL]).length;
      for (let i = 0; i < count; i++) keys[i] = "" + i;
      const own = ReflectOwnKeys(t);
      for (let j = 0; j < own.length; j++) keys[keys.length] = own[j];
      return keys;
    },
    getOwnPropertyDescriptor(t, k) {
      if (liveIndex(k) >= 0) {
        const a = attrAt(t[MAP_EL], +k);
        return a === undefined ? undefined
          : { __proto__: null, value: a, writable: false, enumerable: true, configurable: true };
      }
      return ReflectGetDescriptor(t, k);
    },
    defineProperty(t, k, d) {
      if (liveIndex(k) >= 0) return true;
      return reflectDefine(t, k, d);
    },
  };
  // The attribute map and the Attr nodes of the wrapper `w`, whose node
  // leaves for another frame's document, taken off this realm (null for
  // none): the realm it goes to keeps them (attrsEnter). The Attrs lose
  // their owner here.
  attrsLeave = function attrsLeave(w) {
    const map = ATTR_MAPS.get(w), nodes = ATTR_NODES.get(w);
    if (map === undefined && nodes === undefined) return null;
    ATTR_MAPS.delete(w);
    ATTR_NODES.delete(w);
    const attrs = [];
    if (nodes !== undefined) {
      nodes.forEach((a, name) => {
        attrs[attrs.length] = name;
        attrs[attrs.length] = a;
        a[ATTR_OWNER] = null;
      });
    }
    return { map, attrs };
  };
  // What attrsLeave took in another realm, for the same wrapper `w` whose
  // node is now this realm's: the same map, which reads the element through
  // its wrapper, and the same Attrs, now this realm's (its prototype and
  // keys). An Attr a page made non-extensible stays behind, detached.
  attrsEnter = function attrsEnter(w, carried) {
    if (carried.map !== undefined) ATTR_MAPS.set(w, carried.map);
    const attrs = carried.attrs;
    if (attrs.length === 0) return;
    let m = ATTR_NODES.get(w);
    if (!m) ATTR_NODES.set(w, m = new SafeMap());
    noteAttrNodes();
    for (let i = 0; i < attrs.length; i += 2) {
      const a = attrs[i + 1];
      if (!ObjectIsExtensible(a)) continue;
      ReflectSetProto(a, Attr.prototype);
      defineProp(a, ATTR_OWNER, { value: w, writable: true });
      defineProp(a, ATTR_VALUE, { value: "", writable: true });
      m.set(attrs[i], a);
    }
  };
  liveAttrs = function liveAttrs(el) {
    let map = ATTR_MAPS.get(el);
    if (!map) {
      const target = Object.create(NamedNodeMap.prototype);
      defineProp(target, MAP_EL, { value: el, configurable: true });
      ATTR_MAPS.set(el, map = new Proxy(target, MAP_TRAPS));
    }
    return map;
  };

  // ---- the Element attribute methods ----
  function checkName(name, method, what) {
    if (!N.attrNameOk(name)) {
      throw domErr("InvalidCharacterError",
        "Failed to execute '" + method + "' on 'Element': '" + name + "' is not a valid " + what + ".");
    }
  }
  function isAttr(a, method) {
    if (!(a instanceof Attr)) {
      throw new TypeError("Failed to execute '" + method + "' on 'Element': parameter 1 is not of type 'Attr'.");
    }
  }
  accessor(Element.prototype, "attributes", function () { return liveAttrs(this); });
  defProps(Element.prototype, {
    hasAttributes() { return N.attrs(this[ID]).length > 0; },
    getAttribute(name) { return attrOf(this[ID], attrName(this, name)); },
    getAttributeNS(ns, local) {
      const name = attrNS(this, ns, local);
      return name === null ? null : attrOf(this[ID], name);
    },
    setAttribute(name, value) {
      name = attrName(this, name);
      checkName(name, "setAttribute", "attribute name");
      setAttr(this[ID], name, value);
      if (name === "style") N.cspStyleAttr(this[ID]);
    },
    setAttributeNS(ns, qname, value) {
      qname = String(qname);
      checkName(qname, "setAttributeNS", "qualified name");
      const colon = qname.lastIndexOf(":");
      const old = attrNS(this, ns, qname.slice(colon + 1));
      if (old !== null && old !== qname) {
        detachAttr(this, old);
        rmAttr(this[ID], old);
      }
      setAttr(this[ID], qname, value);
      // The namespace is kept when it is not the one the name's prefix names
      // (most calls give none for a name without a prefix).
      const space = ns === null || ns === undefined || ns === "" ? null : String(ns);
      if (attrNsSet || space !== null || colon >= 0 || qname === "xmlns") noteAttrNs(this[ID], qname, space);
    },
    removeAttribute(name) {
      name = attrName(this, name);
      detachAttr(this, name);
      rmAttr(this[ID], name);
    },
    removeAttributeNS(ns, local) {
      const name = attrNS(this, ns, local);
      if (name === null) return;
      detachAttr(this, name);
      rmAttr(this[ID], name);
    },
    hasAttribute(name) { return N.hasAttr(this[ID], attrName(this, name)); },
    hasAttributeNS(ns, local) { return attrNS(this, ns, local) !== null; },
    toggleAttribute(name, force) {
      name = attrName(this, name);
      if (force !== undefined) force = !!force;
      if (N.hasAttr(this[ID], name)) {
        if (force === true) return true;
        rmAttr(this[ID], name);
        return false;
      }
      if (force === false) return false;
      setAttr(this[ID], name, "");
      return true;
    },
    getAttributeNames() { return attrNames(this[ID]); },
    getAttributeNode(name) { return namedAttr(this, name); },
    getAttributeNodeNS(ns, local) {
      const name = attrNS(this, ns, local);
      return name === null ? null : attrNode(this, name);
    },
    setAttributeNode(attr) {
      isAttr(attr, "setAttributeNode");
      if (attr[ATTR_OWNER] === this) return attr;
      if (attr[ATTR_OWNER]) {
        throw domErr("InUseAttributeError", "Failed to execute 'setAttributeNode' on 'Element': The node provided is " +
          "an attribute node that is already an attribute of another Element; attribute nodes must be explicitly " +
          "cloned.");
      }
      const value = attr[ATTR_VALUE];
      const old = namedAttr(this, attr.name);
      if (old) detachAttr(this, old.name);
      setAttr(this[ID], attr.name, value);
      if (attr.name === "style") N.cspStyleAttr(this[ID]);
      let m = ATTR_NODES.get(this);
      if (!m) ATTR_NODES.set(this, m = new SafeMap());
      noteAttrNodes();
      m.set(attr.name, attr);
      attr[ATTR_OWNER] = this;
      return old;
    },
    removeAttributeNode(attr) {
      isAttr(attr, "removeAttributeNode");
      if (attr[ATTR_OWNER] !== this) {
        throw domErr("NotFoundError",
          "Failed to execute 'removeAttributeNode' on 'Element': The node provided is owned by another element.");
      }
      this.removeAttribute(attr.name);
      return attr;
    },
  });

  // ---- DOMTokenList ----
  // A token-set view of one attribute: its tokens are the attribute's value
  // split on ASCII white space, each token once, in first-seen order. A list
  // is a native object that keeps the split tokens beside the attribute and
  // answers its indexed properties ("0", "1", ...) itself.
  DOMTokenList = fixPrototype(function DOMTokenList() { illegal(); });
  const TOK_ADD = 0, TOK_REMOVE = 1, TOK_TOGGLE = 2, TOK_REPLACE = 3, TOK_SET = 4;
  // Runs an edit of the set and answers its result. While nothing observes
  // mutations or defines custom elements, the native writes the class
  // attribute itself (such a write has no further consequence); otherwise it
  // answers [id, attr, value, result] and the write goes through the
  // mutation core, which runs the records and reactions.
  function editTokens(list, op, a, b) {
    let r;
    try { r = N.tokEdit(list, op, a, b, treeWatched === 0); } catch (e) { rethrow(e); }
    if (typeof r === "boolean") return r;
    setAttr(r[0], r[1], r[2]);
    return r[3];
  }
  // The element's token list over `attr`, made on first use and kept under `key`.
  tokenList = function tokenList(el, attr, key) {
    if (hasOwn(el, key)) return el[key];
    const list = N.tokList(DOMTokenList.prototype, el[ID], attr);
    // Kept on a frozen element too, as the other hidden slots are.
    defineProp(el, key, { value: list, configurable: true });
    return list;
  };
  defProps(DOMTokenList.prototype, {
    get length() { return N.tokLength(this); },
    get value() { return N.tokValue(this); },
    set value(v) { editTokens(this, TOK_SET, v); },
    item(i) { return N.tokItem(this, i); },
    contains(token) { return N.tokHas(this, token); },
    add(...tokens) { editTokens(this, TOK_ADD, tokens); },
    remove(...tokens) { editTokens(this, TOK_REMOVE, tokens); },
    toggle(token, force) { return editTokens(this, TOK_TOGGLE, token, force === undefined ? 0 : force ? 1 : 2); },
    replace(oldToken, newToken) { return editTokens(this, TOK_REPLACE, oldToken, newToken); },
    supports() { return true; },
    toString() { return this.value; },
    // Iteration reads `length` and the indexed tokens.
    forEach: Array.prototype.forEach,
    entries: Array.prototype.entries,
    keys: Array.prototype.keys,
    values: Array.prototype.values,
    [Symbol.iterator]: Array.prototype[Symbol.iterator],
    [Symbol.toStringTag]: "DOMTokenList",
  });
  accessor(Element.prototype, "classList",
    function () { return hasOwn(this, CLS) ? this[CLS] : tokenList(this, "class", CLS); },
    function (v) { setAttr(this[ID], "class", String(v)); });
  for (const [k, v] of Object.entries({ Attr, NamedNodeMap, DOMTokenList })) expose(k, v);
