// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- Node, CharacterData, Text, Comment, DocumentType, DocumentFragment ----
  // Node classes cannot be constructed by scripts, except those that make a
  // detached node; their constructors raise `allowNew` before calling up.
  let allowNew = false;
  function nodeBase() {
    if (!allowNew) illegal();
    allowNew = false;
  }
  // Records `self` as the wrapper of the node `id` just made by a constructor
  // (its keys configurable, as newWrapper makes them, for a move to another
  // frame's document).
  function adoptWrapper(self, id) {
    defineProp(self, ID, { value: id, configurable: true });
    if (N.nt(id) === 1) defineProp(self, TAG, { value: N.tag(id), configurable: true });
    WM.set(id, self);
    return self;
  }
  function nullToEmpty(v) { return v === null ? "" : String(v); }

  // Native failures that name a DOMException become that exception.
  function nativeCall(f) {
    try { return f(); } catch (e) { rethrow(e); }
  }
  // Elements of that tag below `root` in tree order ("*" for all).
  function elementsByTag(root, name) {
    if (typeof N.byTag === "function") return N.byTag(root, name);
    return elementsBelow(root, k => name === "*" || N.tag(k) === name);
  }
  // The id of the first element of that tag anywhere below `root`, or -1.
  function firstByTag(root, name) {
    if (typeof N.qs === "function") return N.qs(root, name);
    const all = elementsByTag(root, name);
    return all.length ? all[0] : -1;
  }

  // A live child list kept on the wrapper under `key`: the same object is
  // answered for the wrapper's whole life.
  function cachedList(self, key, make) {
    // One read: no prototype holds these keys, and only a list is kept.
    const kept = self[key];
    if (kept !== undefined) return kept;
    const list = make();
    defineProp(self, key, { value: list, configurable: true, writable: true, enumerable: false });
    return list;
  }

  function isCharData(t) { return t === 3 || t === 8; }
  // compareDocumentPosition's DISCONNECTED and IMPLEMENTATION_SPECIFIC.
  const DISCONNECTED_ELSEWHERE = 1 | 32;
  // isEqualNode for the node `a` and a node of another frame, which answers
  // for itself through its own realm's members.
  function equalAcross(a, other) {
    const read = key => N.homeRead(other, key);
    const t = N.nt(a);
    if (t !== read("Node.nodeType get")) return false;
    if (t === 1) return N.outer(a) === read("Element.outerHTML get");
    if (isCharData(t)) return N.data(a) === read("CharacterData.data get");
    if (t === 10) return N.data(a) === read("DocumentType.name get");
    const kids = read("Node.childNodes get");
    let k = N.fc(a), i = 0;
    for (; k >= 0 && i < kids.length; k = N.nx(k), i++) {
      if (!equalNodes(W(k), kids[i])) return false;
    }
    return k < 0 && i === kids.length;
  }
  function sameDoctypeIds(a, b) {
    const x = N.doctypeIds(a), y = N.doctypeIds(b);
    return x[0] === y[0] && x[1] === y[1];
  }
  function equalNodes(self, other) {
    if (!isNode(other)) return N.foreignSide(other) !== 0 && equalAcross(self[ID], other);
    if (self === other) return true;
    const a = self[ID], b = other[ID], t = N.nt(a);
    if (t !== N.nt(b)) return false;
    if (t === 1) return N.outer(a) === N.outer(b);
    if (isCharData(t)) return N.data(a) === N.data(b);
    // A doctype's name is its data: doctypes are equal when their names and
    // identifiers are.
    if (t === 10) return N.data(a) === N.data(b) && sameDoctypeIds(a, b);
    return N.inner(a) === N.inner(b);
  }
  // The id of the node `child` named as a child of this node: a node of
  // another frame's document is none of its children.
  function childIdOf(child, what, notChild) {
    if (!isNode(child) && N.foreignSide(child) !== 0) {
      throw domErr("NotFoundError", "Failed to execute '" + what + "' on 'Node': " + notChild);
    }
    return idOf(child, what);
  }
  // Inserts `node` into `parent` before `ref` (null or undefined for the
  // end) as insertNode's quick path does, when the three are this realm's
  // wrappers and the insertion needs no more than what that path does:
  // whether it did.
  function plainInsert(parent, node, ref) {
    if (templateHostCount !== 0) return false;
    if (rangesLive !== 0 && (!isNodeWrapper(node) || !isNodeWrapper(parent) ||
      rangesTouchInsert(parent[ID], node[ID]))) return false;
    const info = N.insertChildQuick(parent, node, ref, activeId);
    if (info < 0) return false;
    gen++;
    if (info & 190) afterInsert(node[ID], info);
    return true;
  }
  function isShadowRoot(id) { return N.nt(id) === 11 && typeof N.host === "function" && N.host(id) >= 0; }
  // A copy of the node wrapper `node` (with its descendants when `deep`).
  // With `owner` (a document id, not -1), the copy belongs to that document
  // before its wrapper is made, so the wrapper's class is the one elements
  // of that document get (importNode).
  function cloneFor(node, deep, owner) {
    const id = node[ID];
    if (isShadowRoot(id)) {
      throw domErr("NotSupportedError", "Failed to execute 'cloneNode' on 'Node': ShadowRoot nodes are not clonable.");
    }
    const copy = N.clone(id, !!deep);
    if (copy < 0) return null;
    copyControlStates(id, copy, !!deep);
    copySvgMarks(id, copy, !!deep);
    if (elemNs.size !== 0) copyNamed(id, copy, !!deep);
    if (attrNsSet) copyAttrNs(id, copy, !!deep);
    if (owner !== -1) N.setOwner(copy, owner);
    const w = N.nt(id) === 9 ? documentCopy(node, copy) : W(copy);
    if (defining() && N.nt(id) === 1) {
      const def = ceByName.get(N.tag(id));
      if (def && def.upgradedIds.has(id)) ceUpgrade(w, def);
    }
    return w;
  }

  class Node extends EventTarget {
    constructor() { super(); nodeBase(); }
    get nodeType() { return N.nt(this[ID]); }
    get nodeName() {
      // An element's wrapper holds its tag: the node's type need not be asked.
      if (this[TAG] !== undefined) return this.tagName;
      switch (N.nt(this[ID])) {
        case 1: return this.tagName;
        case 3: return "#text";
        case 8: return "#comment";
        case 9: return "#document";
        case 10: return N.data(this[ID]);
        case 11: return "#document-fragment";
      }
      return "";
    }
    get nodeValue() { return isCharData(N.nt(this[ID])) ? N.data(this[ID]) : null; }
    set nodeValue(v) { if (isCharData(N.nt(this[ID]))) setText(this[ID], v === undefined ? "" : nullToEmpty(v)); }
    get textContent() {
      const t = N.nt(this[ID]);
      if (t === 9 || t === 10) return null;
      return isCharData(t) ? N.data(this[ID]) : N.tc(this[ID]);
    }
    set textContent(v) {
      const id = this[ID], s = v === null || v === undefined ? "" : String(v);
      // While nothing observes mutations or defines custom elements, an
      // element's children are replaced in one native call, which declines
      // the nodes whose change can move slot assignments.
      const dropsFocus = focusBelow(id);
      if (rangesLive !== 0 && !isCharData(N.nt(id))) rangesReplacingKids(id);
      if (treeWatched === 0 && N.setTcQuiet(id, s)) {
        gen++;
        if (dropsFocus) activeId = -1;
        if (trackChildHook) trackChildHook(id);
        return;
      }
      const t = N.nt(id);
      if (isCharData(t)) setText(id, s);
      else if (t !== 9 && t !== 10) replaceAllChildren(id, N.setTc, s);
    }
    get parentNode() { return W(N.par(this[ID])); }
    get parentElement() { const p = N.par(this[ID]); return p >= 0 && N.nt(p) === 1 ? W(p) : null; }
    get childNodes() {
      const id = this[ID];
      return cachedList(this, KIDS, () => N.liveList(NodeList.prototype, this, id, CHILD_NODES, ""));
    }
    get firstChild() { return W(N.fc(this[ID])); }
    get lastChild() { return W(N.lc(this[ID])); }
    get previousSibling() { return W(N.ps(this[ID])); }
    get nextSibling() { return W(N.nx(this[ID])); }
    // The document at the top of the node's tree (a shadow tree belongs to
    // the document of its host), else the page's; null for a document.
    get ownerDocument() { return W(N.ownerDoc(this[ID])); }
    get isConnected() { return N.conn(this[ID]); }
    get baseURI() { return documentBase(); }
    hasChildNodes() { return N.fc(this[ID]) >= 0; }
    getRootNode(options) {
      let top = N.root(this[ID]);
      if (options && options.composed) {
        while (isShadowRoot(top)) top = N.root(N.host(top));
      }
      return W(top);
    }
    // The plain calls on this realm's nodes, while nothing watches the tree,
    // are made in one native call that declines all others (see
    // plainInsert); those go the long way.
    appendChild(node) {
      if (plainInsert(this, node, null)) return node;
      return insertNode(this[ID], node, -1);
    }
    insertBefore(node, child) {
      if (plainInsert(this, node, child)) return node;
      const ref = child === null || child === undefined ? -1 : childIdOf(child, "insertBefore",
        "The node before which the new node is to be inserted is not a child of this node.");
      return insertNode(this[ID], node, ref);
    }
    removeChild(child) {
      if ((rangesLive === 0 || (isNodeWrapper(child) && isNodeWrapper(this) && !rangesTouch(this[ID], child[ID], true))) &&
        N.removeChildQuick(this, child, activeId)) {
        gen++;
        return child;
      }
      const cid = childIdOf(child, "removeChild", "The node to be removed is not a child of this node.");
      if (N.par(cid) !== this[ID]) {
        throw domErr("NotFoundError",
          "Failed to execute 'removeChild' on 'Node': The node to be removed is not a child of this node.");
      }
      removeNode(cid);
      return child;
    }
    replaceChild(node, child) {
      if (templateHostCount === 0 && rangesLive === 0) {
        const info = N.replaceChildQuick(this, node, child, activeId);
        if (info >= 0) {
          gen++;
          if (info & 190) afterInsert(node[ID], info);
          return child;
        }
      }
      const cid = childIdOf(child, "replaceChild", "The node to be replaced is not a child of this node.");
      const pid = this[ID];
      if (N.par(cid) !== pid) {
        if (isNode(node)) checkHierarchy(pid, node[ID]);
        throw domErr("NotFoundError",
          "Failed to execute 'replaceChild' on 'Node': The node to be replaced is not a child of this node.");
      }
      if (node === child) return child;
      if (isForeign(node)) node = adoptToInsert(node, "replaceChild");
      const next = N.nx(cid);
      const nid = idOf(node, "replaceChild");
      // The insertion is checked before the old child leaves, and should it
      // still fail the old child goes back where it was.
      checkInsert(pid, nid);
      if (isShadowRoot(nid)) {
        throw domErr("HierarchyRequestError",
          "Failed to execute 'insertBefore' on 'Node': A shadow root cannot be inserted.");
      }
      removeNode(cid);
      try {
        insertNode(pid, node, next === nid ? N.nx(nid) : next);
      } catch (e) {
        if (N.par(cid) < 0) insertNode(pid, child, next >= 0 && N.par(next) === pid ? next : -1);
        throw e;
      }
      return child;
    }
    cloneNode(deep) { return cloneFor(this, deep, -1); }
    contains(other) { return isNode(other) && N.contains(this[ID], other[ID]); }
    compareDocumentPosition(other) {
      // A node of another frame's document is in another tree: disconnected,
      // in the order of the two realms.
      const side = isNode(other) ? 0 : N.foreignSide(other);
      if (side !== 0) return DISCONNECTED_ELSEWHERE | side;
      return N.compare(this[ID], idOf(other, "compareDocumentPosition"));
    }
    isSameNode(other) { return this === other; }
    isEqualNode(other) { return equalNodes(this, other); }
    normalize() { normalizeKids(this[ID]); }
    lookupNamespaceURI() { return null; }
    lookupPrefix() { return null; }
    isDefaultNamespace(ns) { return ns === null || ns === undefined || ns === HTMLNS; }
  }
  const NODE_CONSTANTS = { ELEMENT_NODE: 1, ATTRIBUTE_NODE: 2, TEXT_NODE: 3, CDATA_SECTION_NODE: 4,
    ENTITY_REFERENCE_NODE: 5, ENTITY_NODE: 6, PROCESSING_INSTRUCTION_NODE: 7, COMMENT_NODE: 8, DOCUMENT_NODE: 9,
    DOCUMENT_TYPE_NODE: 10, DOCUMENT_FRAGMENT_NODE: 11, NOTATION_NODE: 12, DOCUMENT_POSITION_DISCONNECTED: 1,
    DOCUMENT_POSITION_PRECEDING: 2, DOCUMENT_POSITION_FOLLOWING: 4, DOCUMENT_POSITION_CONTAINS: 8,
    DOCUMENT_POSITION_CONTAINED_BY: 16, DOCUMENT_POSITION_IMPLEMENTATION_SPECIFIC: 32 };
  defConstants(Node, NODE_CONSTANTS);

  // Merges each run of adjacent text nodes below `id` into its first node
  // and drops empty ones, in tree order. The walk climbs back through
  // parents rather than recursing, so a tree a script made thousands of
  // levels deep does not run out of stack.
  function normalizeKids(id) {
    let k = N.fc(id);
    while (k >= 0) {
      const parent = N.par(k);
      let next;
      if (N.nt(k) === 3) {
        next = mergeTextRun(k);
      } else {
        next = N.nt(k) === 1 ? N.fc(k) : -1;
        if (next < 0) next = N.nx(k);
      }
      for (let p = parent; next < 0 && p !== id && p >= 0; p = N.par(p)) next = N.nx(p);
      k = next;
    }
  }
  // Removes `k` when it is empty; otherwise takes the text nodes after it
  // into it one at a time, as browsers do: a change of its data for each
  // one that is not empty, then that node's removal. The data is written
  // once. Answers the node after the run, -1 when none.
  function mergeTextRun(k) {
    let next = N.nx(k);
    if (N.data(k) === "") {
      removeNode(k);
      return next;
    }
    const old = N.data(k);
    let data = old;
    while (next >= 0 && N.nt(next) === 3) {
      const n = next;
      next = N.nx(n);
      const add = N.data(n);
      if (rangesLive !== 0) rangesMerged(k, n, data.length);
      if (add !== "") {
        queueMutation("characterData", k, { oldValue: moCount !== 0 ? data : null });
        data += add;
      }
      removeNode(n);
    }
    if (data !== old) N.setData(k, data);
    return next;
  }



  // The tree-changing members that a `with` scope over a node (an inline
  // handler's element, document or form) must not capture: their names
  // resolve past the node, as in browsers.
  const CHILD_UNSCOPABLE = ["after", "before", "remove", "replaceWith"];
  const PARENT_UNSCOPABLE = ["append", "prepend", "replaceChildren"];
  function unscopable(proto, names) {
    const list = ObjectCreate(null);
    for (const n of names) list[n] = true;
    defineProp(proto, Symbol.unscopables, { value: list, configurable: true });
  }

  // Members shared by CharacterData and Element, made anew for each prototype
  // so that every interface has accessors of its own.
  const childNodeMembers = () => ({
    get previousElementSibling() { return W(N.pe(this[ID])); },
    get nextElementSibling() { return W(N.ne(this[ID])); },
    // The arguments may include this node or its neighbours: the place is
    // found from the nearest sibling that is not among them, before they move.
    before(...nodes) {
      const p = N.par(this[ID]);
      if (p < 0) return;
      const prev = viableSibling(this[ID], nodes, N.ps);
      const node = nodesToFrag(nodes);
      insertNode(p, node, prev < 0 ? N.fc(p) : N.nx(prev));
    },
    after(...nodes) {
      const p = N.par(this[ID]);
      if (p < 0) return;
      const next = viableSibling(this[ID], nodes, N.nx);
      insertNode(p, nodesToFrag(nodes), next);
    },
    replaceWith(...nodes) {
      const id = this[ID], p = N.par(id);
      if (p < 0) return;
      const next = viableSibling(id, nodes, N.nx);
      const node = nodesToFrag(nodes);
      // Replacing the node checks the insertion before it leaves.
      if (N.par(id) === p) {
        checkInsert(p, idOf(node, "replaceWith"));
        removeNode(id);
      }
      insertNode(p, node, next);
    },
    remove() { removeNode(this[ID]); },
  });

  // The nearest sibling of `id` in the direction of `step` that is not one of
  // the argument nodes, or -1.
  // A few arguments, the common call, are searched in place; a long list
  // is put in a set once.
  function viableSibling(id, nodes, step) {
    let s = step(id);
    if (nodes.length <= 8) {
      while (s >= 0 && movesNode(nodes, s)) s = step(s);
      return s;
    }
    const moving = new SafeSet();
    for (let k = 0; k < nodes.length; k++) if (isNode(nodes[k])) moving.add(nodes[k][ID]);
    while (s >= 0 && moving.has(s)) s = step(s);
    return s;
  }
  // Whether the node `id` is among `nodes`.
  function movesNode(nodes, id) {
    for (let k = 0; k < nodes.length; k++) if (isNode(nodes[k]) && nodes[k][ID] === id) return true;
    return false;
  }

  class CharacterData extends Node {
    constructor() { super(); }
    get data() { return N.data(this[ID]); }
    set data(v) { setText(this[ID], nullToEmpty(v)); }
    get length() { return N.data(this[ID]).length; }
    appendData(s) {
      const d = N.data(this[ID]);
      s = String(s);
      setText(this[ID], d + s, d.length, 0, s.length);
    }
    insertData(offset, s) {
      const d = N.data(this[ID]), at = dataOffset(d, offset);
      s = String(s);
      setText(this[ID], d.slice(0, at) + s + d.slice(at), at, 0, s.length);
    }
    deleteData(offset, count) {
      const d = N.data(this[ID]), at = dataOffset(d, offset), n = Math.min(dataCount(count), d.length - at);
      setText(this[ID], d.slice(0, at) + d.slice(at + n), at, n, 0);
    }
    replaceData(offset, count, s) {
      const d = N.data(this[ID]), at = dataOffset(d, offset), n = Math.min(dataCount(count), d.length - at);
      s = String(s);
      setText(this[ID], d.slice(0, at) + s + d.slice(at + n), at, n, s.length);
    }
    substringData(offset, count) {
      const d = N.data(this[ID]), at = dataOffset(d, offset);
      return d.slice(at, at + dataCount(count));
    }
  }
  // Offsets and counts of the character data methods are unsigned 32-bit
  // integers (-1 is 4294967295, "2" is 2, undefined is 0); an offset past
  // the end stands for the end and a count past it takes the rest.
  function dataCount(count) { return count >>> 0; }
  function dataOffset(data, offset) {
    const at = offset >>> 0;
    return at < data.length ? at : data.length;
  }
  defProps(CharacterData.prototype, childNodeMembers());
  unscopable(CharacterData.prototype, CHILD_UNSCOPABLE);
  for (const k of ["previousElementSibling", "nextElementSibling"]) {
    defineProp(CharacterData.prototype, k, { enumerable: true });
  }

  class Text extends CharacterData {
    constructor(data) {
      allowNew = true;
      super();
      adoptWrapper(this, N.createText(data === undefined ? "" : String(data)));
    }
    get wholeText() {
      let first = this[ID];
      while (N.ps(first) >= 0 && N.nt(N.ps(first)) === 3) first = N.ps(first);
      let s = "";
      for (let n = first; n >= 0 && N.nt(n) === 3; n = N.nx(n)) s += N.data(n);
      return s;
    }
    splitText(offset) {
      const d = N.data(this[ID]);
      offset = Number(offset) >>> 0;
      if (offset > d.length) throw domErr("IndexSizeError", "The offset is larger than the length.");
      const rest = W(N.createText(d.slice(offset)));
      const p = N.par(this[ID]);
      if (rangesLive !== 0 && p >= 0) rangesSplit(this[ID], rest[ID], offset, 0);
      setText(this[ID], d.slice(0, offset), offset, d.length - offset, 0);
      if (p >= 0) insertNode(p, rest, N.nx(this[ID]));
      if (rangesLive !== 0 && p >= 0) rangesSplit(this[ID], rest[ID], offset, 1);
      return rest;
    }
  }
  class CDATASection extends Text {}
  class Comment extends CharacterData {
    constructor(data) {
      allowNew = true;
      super();
      adoptWrapper(this, N.createComment(data === undefined ? "" : String(data)));
    }
  }
  class ProcessingInstruction extends CharacterData {}
  class DocumentType extends Node {
    get name() { return N.data(this[ID]); }
    get publicId() { return N.doctypeIds(this[ID])[0]; }
    get systemId() { return N.doctypeIds(this[ID])[1]; }
    remove() { removeNode(this[ID]); }
  }
  unscopable(DocumentType.prototype, CHILD_UNSCOPABLE);

  // ---- members of nodes that hold children ----
  const parentNodeMembers = () => ({
    get children() {
      const id = this[ID];
      return cachedList(this, ECH, () => N.liveList(HTMLCollection.prototype, this, id, CHILD_ELEMENTS, ""));
    },
    get childElementCount() { return N.nekids(this[ID]); },
    get firstElementChild() { return W(N.fe(this[ID])); },
    get lastElementChild() { return W(N.le(this[ID])); },
    append(...nodes) { insertNode(this[ID], nodesToFrag(nodes), -1); },
    prepend(...nodes) { insertNode(this[ID], nodesToFrag(nodes), N.fc(this[ID])); },
    replaceChildren(...nodes) {
      const node = nodesToFrag(nodes);
      // The insertion is checked before any child leaves.
      if (nodes.length) checkInsert(this[ID], idOf(node, "replaceChildren"));
      for (const k of N.kids(this[ID])) removeNode(k);
      if (nodes.length) insertNode(this[ID], node, -1);
    },
    // The selector natives are called in place rather than through
    // nativeCall: these run in loops, and a closure per call shows.
    querySelector(sel) {
      let found;
      try { found = N.qs(this[ID], String(sel)); } catch (e) { rethrow(e); }
      return W(found);
    },
    querySelectorAll(sel) {
      let found;
      try { found = N.qsaList(this[ID], String(sel)); } catch (e) { rethrow(e); }
      return found;
    },
    // The native matches the name as an XML or an HTML document does.
    getElementsByTagName(name) { return liveFound(HTMLCollection.prototype, BY_TAG, this, String(name)); },
    // The namespace is not asked; a name matches the part after a prefix.
    getElementsByTagNameNS(ns, name) { return liveFound(HTMLCollection.prototype, BY_LOCAL_NAME, this, String(name)); },
    getElementsByClassName(names) { return liveFound(HTMLCollection.prototype, BY_CLASS, this, String(names)); },
  });
  function ParentNodeMixin(proto) {
    defProps(proto, parentNodeMembers());
    for (const k of ["children", "childElementCount", "firstElementChild", "lastElementChild"]) {
      defineProp(proto, k, { enumerable: true });
    }
  }

  class DocumentFragment extends Node {
    constructor() {
      allowNew = true;
      super();
      adoptWrapper(this, N.createFrag());
    }
    getElementById(id) { return W(byNonEmptyId(this[ID], String(id))); }
  }
  ParentNodeMixin(DocumentFragment.prototype);
  unscopable(DocumentFragment.prototype, PARENT_UNSCOPABLE);

  // ---- Element ----
  // The Web Animations functions, which the animations section sets: until
  // then no element has animations and animate() is refused.
  const webAnimations = { animate: null, getAnimations: null, timeline: null };
  // Template contents: template id -> id of its content fragment, made on first use.
  const templates = new SafeMap();
  // Content fragment id -> its template's id, and its size as of the last
  // change (set or release), which the insertions read without the getter.
  const templateHosts = new SafeMap();
  let templateHostCount = 0;
  // The inert documents that own template contents: the wrapper of the one
  // serving each document, by the document's id (made on first use and
  // held here, so it lives as long as that document), and the ids of the
  // inert documents themselves, whose templates they serve too.
  const templateDocs = new SafeMap();
  const inertDocs = new SafeSet();
  function templateDocOf(id) {
    const owner = N.ownerDoc(id);
    if (inertDocs.has(owner)) return owner;
    let inert = templateDocs.get(owner);
    if (inert === undefined) {
      inert = mk(HTMLDocument.prototype, N.createDoc(false));
      templateDocs.set(owner, inert);
      inertDocs.add(inert[ID]);
    }
    return inert[ID];
  }
  function templateContent(id) {
    let frag = templates.get(id);
    if (frag === undefined) {
      frag = N.createFrag();
      N.setOwner(frag, templateDocOf(id));
      // Once script holds the template, its children are the ones script
      // put there (the parsed ones moved when it was wrapped): they stay.
      if (WA[id] === undefined) for (const k of N.kids(id)) N.append(frag, k);
      templates.set(id, frag);
      templateHosts.set(frag, id);
      templateHostCount = templateHosts.size;
      // Serialising and cloning the template read its content from here.
      N.tplContent(id, frag);
      gen++;
    }
    return frag;
  }
  // The template whose content is the fragment `id`, or -1.
  function templateHost(id) {
    const t = templateHosts.get(id);
    return t === undefined ? -1 : t;
  }
  // The node whose children markup reads and writes: a template's content.
  function markupHolder(id) { return N.tag(id) === "template" ? templateContent(id) : id; }
  function contextName(id) {
    const name = id >= 0 ? N.tag(id) : undefined;
    return name === undefined || name.startsWith("#") ? "body" : name;
  }
  const POSITIONS = ["beforebegin", "afterbegin", "beforeend", "afterend"];
  // The position of an adjacent insertion, lower-cased; SyntaxError for any other.
  function checkPosition(position) {
    const where = String(position).toLowerCase();
    if (!POSITIONS.includes(where)) {
      throw domErr("SyntaxError", "The value provided ('" + position +
        "') is not one of 'beforeBegin', 'afterBegin', 'beforeEnd', or 'afterEnd'.");
    }
    return where;
  }
  // The id of `el` when it is an element; element methods called on any
  // other node (the document, say) throw instead of changing it.
  function elementId(el) {
    const id = el !== null && typeof el === "object" ? el[ID] : undefined;
    if (id === undefined || N.nt(id) !== 1) throw new TypeError("Illegal invocation");
    return id;
  }
  function adjacent(el, position, node) {
    const id = elementId(el);
    const where = checkPosition(position);
    const p = N.par(id);
    if (where === "beforebegin" || where === "afterend") {
      if (p < 0) return null;
      insertNode(p, node, where === "beforebegin" ? id : N.nx(id));
    } else {
      insertNode(id, node, where === "afterbegin" ? N.fc(id) : -1);
    }
    return node;
  }
  // The layout box of an element as {x, y, width, height} in document
  // coordinates (the geometry section's docRect), or null without a box.
  function boxOf(id) {
    const r = docRect(id);
    return r ? { x: r[0], y: r[1], width: r[2], height: r[3] } : null;
  }
  // Whether the element or one of its ancestors is fixed to the viewport:
  // scrolling the page does not move such a box.
  function inFixedBox(id) {
    for (let at = id; at >= 0 && N.nt(at) === 1; at = N.par(at)) {
      if (N.cstyle(at, "position") === "fixed") return true;
    }
    return false;
  }
  // Scrolls the page as the window's scrollTo or scrollBy does; until the
  // window section gives the window those, straight through the native.
  function pageScroll(x, y, by) {
    const name = by ? "scrollBy" : "scrollTo";
    if (typeof G[name] === "function") return G[name](x, y);
    const [sx, sy] = N.scroll();
    let left = x, top = y;
    if (x !== null && typeof x === "object") ({ left, top } = x);
    left = Number(left);
    top = Number(top);
    if (by) {
      left = sx + (Number.isFinite(left) ? left : 0);
      top = sy + (Number.isFinite(top) ? top : 0);
    }
    N.scrollTo(Number.isFinite(left) ? left : sx, Number.isFinite(top) ? top : sy);
  }
  function borderPx(id, side) { return cssPx(id, "border-" + side + "-width"); }
  function clientSize(el, axis) {
    const id = el[ID];
    if (el === document.documentElement || (el === document.body && document.compatMode === "BackCompat")) {
      return N.viewport()[axis === "x" ? 0 : 1];
    }
    const box = boxOf(id);
    if (!box) return 0;
    const size = axis === "x" ? box.width - borderPx(id, "left") - borderPx(id, "right")
      : box.height - borderPx(id, "top") - borderPx(id, "bottom");
    return Math.max(0, Math.round(size));
  }

  // The namespace of the element wrapper `el`; its tag name asks for it
  // directly instead of through the namespaceURI getter, since pages ask for
  // nodeName and tagName of most elements they touch.
  function elementNs(el) {
    const id = el[ID];
    if (elemNs.size !== 0) {
      const named = elemNs.get(id);
      if (named !== undefined) return named.ns;
    }
    if (svgElems.has(id) || el instanceof SVGElement) return SVGNS;
    if (mathElems.has(id)) return MATHNS;
    return HTMLNS;
  }
  // Gives the copy `copy` of `id` (and, when deep, each node of the copy
  // the node of `id` in its place) the `elemNs` entry of the original.
  function copyNamed(id, copy, deep) {
    const named = elemNs.get(id);
    if (named !== undefined) {
      elemNs.set(copy, named);
      N.wrapMark(copy);
    }
    if (!deep) return;
    for (let k = N.fc(id), c = N.fc(copy); k >= 0 && c >= 0; k = N.nx(k), c = N.nx(c)) copyNamed(k, c, true);
  }
  // Gives the copy `copy` of an SVG element `id` (and, when deep, each element
  // of the copy) the SVG mark when the original is an SVG element that its
  // place in the copy would not make one: a path or g copied out of its svg
  // stands without an svg ancestor, and a copy keeps the namespace of its
  // original. The walk tracks, for both trees, whether the tree's shape alone
  // makes the element SVG (as the inSvg native decides it: below an svg
  // element, not below a foreignObject); elements made with createElementNS
  // keep their mark. Copies of HTML elements are not walked, so cloning HTML
  // content costs what it did.
  function copySvgMarks(id, copy, deep) {
    if (N.nt(id) !== 1) return;
    const inSvg = N.inSvg(id) === 1;
    if (!inSvg && !svgElems.has(id)) return;
    markSvgCopy(id, copy, inSvg, N.tag(copy) === "svg", deep);
  }
  function markSvgCopy(id, copy, inSvg, copyInSvg, deep) {
    if (svgElems.has(id) || (inSvg && !copyInSvg)) {
      svgElems.add(copy);
      N.wrapMark(copy);
    }
    if (!deep) return;
    const below = N.tag(id) !== "foreignobject";
    for (let k = N.fc(id), c = N.fc(copy); k >= 0 && c >= 0; k = N.nx(k), c = N.nx(c)) {
      if (N.nt(k) !== 1) continue;
      const svg = N.tag(k) === "svg";
      markSvgCopy(k, c, svg || (below && inSvg), svg || (below && copyInSvg), true);
    }
  }
  // The same for the `attrNsOf` entries.
  function copyAttrNs(id, copy, deep) {
    const m = attrNsOf.get(id);
    if (m !== undefined) attrNsOf.set(copy, new SafeMap(m));
    if (!deep) return;
    for (let k = N.fc(id), c = N.fc(copy); k >= 0 && c >= 0; k = N.nx(k), c = N.nx(c)) copyAttrNs(k, c, true);
  }
  // The attributes setAttributeNS put in the XLink, XML or XMLNS namespace
  // under another prefix or none, with the names markup writes them by
  // (xlink:href for an href in the XLink namespace): "id NUL stored NUL
  // written NUL" for each.
  function writtenAttrNames() {
    let out = "";
    attrNsOf.forEach((names, id) => names.forEach((ns, name) => {
      const local = name.slice(name.indexOf(":") + 1);
      const written = ns === ATTR_PREFIX_NS.xlink ? "xlink:" + local : ns === ATTR_PREFIX_NS.xml ? "xml:" + local
        : ns === XMLNS_NS ? (local === "xmlns" ? "xmlns" : "xmlns:" + local) : name;
      if (written !== name) out += id + "\0" + name + "\0" + written + "\0";
    }));
    return out;
  }
  // The entry of `elemNs` for the element wrapper `el`, or undefined.
  function namedOf(el) { return elemNs.size === 0 ? undefined : elemNs.get(el[ID]); }
  // The width (axis 0) or height (axis 1) an element's content scrolls
  // over, or would were it a scroll container: for the page's scroller the
  // document's, overflow included.
  function scrollExtent(el, axis) {
    if (isRootScroller(el)) {
      const size = N.docScrollSize();
      return Math.max(Math.round(N.viewport()[axis]), size ? Math.round(size[axis]) : 0);
    }
    const size = N.escrollSize(el[ID]);
    if (size) return Math.round(size[axis]);
    const box = boxOf(el[ID]);
    return box ? Math.round(axis === 0 ? box.width : box.height) : 0;
  }
  // An element's scrollTo, scroll or scrollBy: numbers or an options
  // object; a coordinate that is not a finite number counts as 0.
  function elementScroll(el, count, x, y, by) {
    if (isRootScroller(el)) return pageScroll(x, y, by);
    const id = el[ID], [sx, sy] = N.escroll(id);
    let left, top;
    if (count === 0 || (count === 1 && (x === null || typeof x !== "object"))) return;
    if (count === 1) {
      left = x.left === undefined ? undefined : Number(x.left);
      top = x.top === undefined ? undefined : Number(x.top);
    } else {
      left = Number(x);
      top = Number(y);
    }
    if (left !== undefined && !Number.isFinite(left)) left = 0;
    if (top !== undefined && !Number.isFinite(top)) top = 0;
    if (by) N.escrollTo(id, sx + (left || 0), sy + (top || 0));
    else N.escrollTo(id, left === undefined ? sx : left, top === undefined ? sy : top);
  }
  // How far a scroll area starting at `c0` of size `cs` moves along one
  // axis to show an element at `e0` of size `es` aligned as `align` says.
  function alignDelta(e0, es, c0, cs, align) {
    const e1 = e0 + es, c1 = c0 + cs;
    if (align === "start") return e0 - c0;
    if (align === "end") return e1 - c1;
    // "if-needed", as focusing scrolls: no move when it shows whole, to the
    // centre when none of it shows, else as "nearest".
    if (align === "if-needed" && e0 >= c0 && e1 <= c1) return 0;
    if (align === "center" || (align === "if-needed" && (e1 <= c0 || e0 >= c1))) return e0 + es / 2 - (c0 + cs / 2);
    // nearest: no move when it shows whole or covers the area.
    if ((e0 >= c0 && e1 <= c1) || (e0 < c0 && e1 > c1)) return 0;
    if ((e0 < c0 && es <= cs) || (e1 > c1 && es > cs)) return e0 - c0;
    return e1 - c1;
  }
  // Each scroll container around the element (whichever overflow value
  // makes it one), innermost first, then the page, brings the element's
  // rectangle as it stands then into its own client area, aligned as
  // `block` and `inline` say.
  function scrollToShow(id, block, inline) {
    for (let at = N.par(id); at >= 0 && N.nt(at) === 1; at = N.par(at)) {
      const size = N.escrollSize(at);
      if (!size || !size[2]) continue;
      const r = clientRect(id), c = clientRect(at);
      const cx = c.x + borderPx(at, "left"), cy = c.y + borderPx(at, "top");
      const cw = clientSize(W(at), "x"), ch = clientSize(W(at), "y");
      const dx = alignDelta(r.x, r.width, cx, cw, inline), dy = alignDelta(r.y, r.height, cy, ch, block);
      const [sx, sy] = N.escroll(at);
      if (dx !== 0 || dy !== 0) N.escrollTo(at, sx + dx, sy + dy);
    }
    if (inFixedBox(id)) return;
    const r = clientRect(id), [vw, vh] = N.viewport(), [sx, sy] = N.scroll();
    const dx = alignDelta(r.x, r.width, 0, vw, inline), dy = alignDelta(r.y, r.height, 0, vh, block);
    if (dx !== 0 || dy !== 0) N.scrollTo(sx + dx, sy + dy);
  }
  class Element extends Node {
    get namespaceURI() { return elementNs(this); }
    get prefix() {
      const named = namedOf(this);
      return named === undefined ? null : named.prefix;
    }
    get localName() {
      const named = namedOf(this);
      if (named !== undefined) return named.prefix === null ? this[TAG] : strSlice(this[TAG], named.prefix.length + 1);
      // The tree keeps SVG names lowered; they read in their SVG case.
      const name = this[TAG], svgCase = SVG_CASE.get(name);
      return svgCase !== undefined && elementNs(this) !== HTMLNS ? svgCase : name;
    }
    get tagName() {
      const name = this[TAG];
      const named = namedOf(this);
      if (named !== undefined) return named.upper ? name.toUpperCase() : name;
      if (elementNs(this) === HTMLNS) return name.toUpperCase();
      return SVG_CASE.get(name) || name;
    }
    get id() { return N.attr(this[ID], "id") || ""; }
    set id(v) { setAttr(this[ID], "id", v); }
    get className() { return N.attr(this[ID], "class") || ""; }
    set className(v) { setAttr(this[ID], "class", v); }
    get slot() { return N.attr(this[ID], "slot") || ""; }
    set slot(v) { setAttr(this[ID], "slot", v); }
    // The elements of XML documents write their markup as XML.
    // (The test of xmlDocuments is written out: these getters are hot.)
    get innerHTML() {
      const id = this[ID];
      return xmlDocuments !== 0 && N.inXmlDoc(id) ? xmlMarkup(this, true)
        : attrNsOf.size === 0 ? N.inner(markupHolder(id)) : N.inner(markupHolder(id), writtenAttrNames());
    }
    set innerHTML(v) {
      // Called on another node (the document, say) it would replace that
      // node's children.
      elementId(this);
      const markup = v === null ? "" : String(v);
      if (inXmlDocument(this[ID])) {
        const frag = xmlFragment(this[ID], markup, "set the 'innerHTML' property");
        replaceAllChildren(contentOf(this[ID], elementQName(this), true), takeChildren, frag);
        return;
      }
      // An SVG or MathML element a script made outside any svg or math
      // element is one the tree alone does not show.
      const id = this[ID], made = svgElems.has(id) ? 1 : mathElems.has(id) ? 3 : 0;
      replaceAllChildren(markupHolder(id), made === 0 ? N.setInner : (h, m) => N.setInner(h, m, made), markup);
      N.cspStyleAttr(markupHolder(id), true);  // the style attributes of the markup answer to the policy
    }
    get outerHTML() {
      const id = this[ID];
      return xmlDocuments !== 0 && N.inXmlDoc(id) ? xmlMarkup(this, false)
        : attrNsOf.size === 0 ? N.outer(id) : N.outer(id, writtenAttrNames());
    }
    set outerHTML(v) {
      const id = this[ID], p = N.par(id);
      if (p < 0) {
        throw domErr("NoModificationAllowedError",
          "Failed to set the 'outerHTML' property on 'Element': This element has no parent node.");
      }
      if (N.nt(p) === 9) {
        throw domErr("NoModificationAllowedError", "Failed to set the 'outerHTML' property on 'Element': " +
          "This element's parent is of type '#document', which is not an element node.");
      }
      const frag = markupFragment(p, v === null ? "" : String(v), "set the 'outerHTML' property");
      insertNode(p, W(frag), id);
      removeNode(id);
    }
    insertAdjacentHTML(position, html) {
      const id = elementId(this);
      const where = checkPosition(position);
      const outside = where === "beforebegin" || where === "afterend";
      if (outside && N.par(id) < 0) return;
      const frag = markupFragment(outside ? N.par(id) : id, String(html), "execute 'insertAdjacentHTML'");
      adjacent(this, where, W(frag));
    }
    insertAdjacentElement(position, element) {
      if (!isForeign(element)) idOf(element, "insertAdjacentElement");
      return adjacent(this, position, element);
    }
    insertAdjacentText(position, text) {
      elementId(this);
      checkPosition(position);
      adjacent(this, position, W(N.createText(String(text))));
    }
    matches(sel) {
      try { return N.matches(this[ID], String(sel)); } catch (e) { rethrow(e); }
    }
    webkitMatchesSelector(sel) { return this.matches(sel); }
    msMatchesSelector(sel) { return this.matches(sel); }
    mozMatchesSelector(sel) { return this.matches(sel); }
    closest(sel) {
      let found;
      try { found = N.closest(this[ID], String(sel)); } catch (e) { rethrow(e); }
      return W(found);
    }
    getBoundingClientRect() {
      return clientRect(this[ID]);
    }
    getClientRects() {
      return Object.setPrototypeOf(clientRects(this[ID]), DOMRectList.prototype);
    }
    get clientWidth() { return clientSize(this, "x"); }
    get clientHeight() { return clientSize(this, "y"); }
    get clientTop() { return Math.round(borderPx(this[ID], "top")); }
    get clientLeft() { return Math.round(borderPx(this[ID], "left")); }
    get scrollWidth() { return scrollExtent(this, 0); }
    get scrollHeight() { return scrollExtent(this, 1); }
    get scrollTop() { return isRootScroller(this) ? N.scroll()[1] : N.escroll(this[ID])[1]; }
    set scrollTop(v) {
      v = Number(v);
      if (!Number.isFinite(v)) v = 0;
      if (isRootScroller(this)) N.scrollTo(N.scroll()[0], v);
      else N.escrollTo(this[ID], N.escroll(this[ID])[0], v);
    }
    get scrollLeft() { return isRootScroller(this) ? N.scroll()[0] : N.escroll(this[ID])[0]; }
    set scrollLeft(v) {
      v = Number(v);
      if (!Number.isFinite(v)) v = 0;
      if (isRootScroller(this)) N.scrollTo(v, N.scroll()[1]);
      else N.escrollTo(this[ID], v, N.escroll(this[ID])[1]);
    }
    scrollTo(x, y) { elementScroll(this, arguments.length, x, y, false); }
    scroll(x, y) { elementScroll(this, arguments.length, x, y, false); }
    scrollBy(x, y) { elementScroll(this, arguments.length, x, y, true); }
    scrollIntoView(arg) {
      if (!boxOf(this[ID])) return;
      let block = "start", inline = "nearest";
      if (arg !== null && typeof arg === "object") {
        if (arg.block !== undefined) block = String(arg.block);
        if (arg.inline !== undefined) inline = String(arg.inline);
      } else if (arg === false) block = "end";
      scrollToShow(this[ID], block, inline);
    }
    scrollIntoViewIfNeeded() { this.scrollIntoView({ block: "nearest" }); }
    getAnimations(options) {
      return webAnimations.getAnimations ? webAnimations.getAnimations(this, !!(options && options.subtree)) : [];
    }
    animate(keyframes, options) {
      if (!webAnimations.animate) {
        throw domErr("NotSupportedError", "Failed to execute 'animate' on 'Element': Web Animations are not available.");
      }
      return webAnimations.animate(this, keyframes, options);
    }
    checkVisibility() {
      // What a closed details element hides (all but its first summary) is
      // laid out but not shown.
      for (let n = this[ID], p = N.par(n); p >= 0; n = p, p = N.par(p)) {
        if (N.nt(p) !== 1 || N.tag(p) !== "details" || N.hasAttr(p, "open")) continue;
        let summary = N.fe(p);
        while (summary >= 0 && N.tag(summary) !== "summary") summary = N.ne(summary);
        if (summary !== n) return false;
      }
      return !!N.rect(this[ID]);
    }
    requestPointerLock() {}
    setPointerCapture() {}
    releasePointerCapture() {}
    hasPointerCapture() { return false; }
    computedStyleMap() { return new Map(); }
    getHTML() { return this.innerHTML; }
    setHTMLUnsafe(html) { this.innerHTML = html; }
  }
  defProps(Element.prototype, childNodeMembers());
  for (const k of ["previousElementSibling", "nextElementSibling"]) {
    defineProp(Element.prototype, k, { enumerable: true });
  }
  ParentNodeMixin(Element.prototype);
  unscopable(Element.prototype, [...CHILD_UNSCOPABLE, ...PARENT_UNSCOPABLE, "slot"]);
  function defOwn(obj, key, value) {
    defineProp(obj, key, { value, writable: true, configurable: true, enumerable: false });
  }

  // The class of HTML elements the class table does not name, taken from the
  // global object before any page script runs (the element class section
  // keeps it to itself).
  let unknownElementClass = null;
