// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- ranges, the selection and tree traversal ----
  // A light Range over the public node API: its four boundary fields are
  // plain properties that do not follow later tree changes, and content
  // operations work when both boundaries share one container. The selection
  // is one script-side object holding at most one range.
  class AbstractRange {}

  function nodeLength(n) {
    const t = n.nodeType;
    return t === 3 || t === 8 ? n.data.length : n.childNodes.length;
  }
  function indexIn(n) {
    const p = n.parentNode;
    return p ? ReflectApply(Array.prototype.indexOf, p.childNodes, [n]) : 0;
  }
  function sameText(r) { return r.startContainer === r.endContainer && r.startContainer.nodeType === 3; }

  class Range extends AbstractRange {
    constructor() {
      super();
      this.startContainer = document;
      this.startOffset = 0;
      this.endContainer = document;
      this.endOffset = 0;
    }
    get collapsed() { return this.startContainer === this.endContainer && this.startOffset === this.endOffset; }
    get commonAncestorContainer() {
      for (let n = this.startContainer; n; n = n.parentNode) if (n.contains(this.endContainer)) return n;
      return document;
    }
    setStart(n, o) {
      this.startContainer = n;
      this.startOffset = o | 0;
      if (this.endContainer === document) {
        this.endContainer = n;
        this.endOffset = o | 0;
      }
    }
    setEnd(n, o) {
      this.endContainer = n;
      this.endOffset = o | 0;
    }
    setStartBefore(n) { this.setStart(n.parentNode, indexIn(n)); }
    setStartAfter(n) { this.setStart(n.parentNode, indexIn(n) + 1); }
    setEndBefore(n) { this.setEnd(n.parentNode, indexIn(n)); }
    setEndAfter(n) { this.setEnd(n.parentNode, indexIn(n) + 1); }
    selectNode(n) { this.setStartBefore(n); this.setEndAfter(n); }
    selectNodeContents(n) {
      this.startContainer = n;
      this.startOffset = 0;
      this.endContainer = n;
      this.endOffset = nodeLength(n);
    }
    collapse(toStart) {
      if (toStart) {
        this.endContainer = this.startContainer;
        this.endOffset = this.startOffset;
      } else {
        this.startContainer = this.endContainer;
        this.startOffset = this.endOffset;
      }
    }
    cloneRange() {
      const r = new Range();
      r.startContainer = this.startContainer;
      r.startOffset = this.startOffset;
      r.endContainer = this.endContainer;
      r.endOffset = this.endOffset;
      return r;
    }
    insertNode(n) {
      const c = this.startContainer;
      if (c.nodeType === 3) {
        // Refused before the split, which would otherwise cut the text's
        // second half off into a node nothing holds.
        if (c.parentNode === null) {
          throw domErr("HierarchyRequestError", "Failed to execute 'insertNode' on 'Range': This operation would " +
            "split a text node, but there's no parent into which to insert.");
        }
        const rest = c.splitText(this.startOffset);
        c.parentNode.insertBefore(n, rest);
      } else {
        c.insertBefore(n, c.childNodes[this.startOffset] || null);
      }
    }
    deleteContents() {
      const c = this.startContainer;
      if (c !== this.endContainer) return;
      if (c.nodeType === 3) {
        c.deleteData(this.startOffset, Math.max(0, this.endOffset - this.startOffset));
      } else {
        for (const k of ReflectApply(Array.prototype.slice, c.childNodes, [this.startOffset, this.endOffset])) c.removeChild(k);
      }
      this.collapse(true);
    }
    cloneContents() {
      const frag = document.createDocumentFragment();
      const c = this.startContainer;
      if (c !== this.endContainer) return frag;
      if (c.nodeType === 3) {
        frag.appendChild(document.createTextNode(c.data.slice(this.startOffset, this.endOffset)));
      } else {
        for (const k of ReflectApply(Array.prototype.slice, c.childNodes, [this.startOffset, this.endOffset])) {
          frag.appendChild(k.cloneNode(true));
        }
      }
      return frag;
    }
    extractContents() {
      const frag = this.cloneContents();
      this.deleteContents();
      return frag;
    }
    surroundContents(n) {
      n.appendChild(this.extractContents());
      this.insertNode(n);
      this.selectNode(n);
    }
    createContextualFragment(html) {
      const c = this.startContainer;
      const el = c && c.nodeType === 1 ? c : c && c.parentElement;
      const ns = el ? el.namespaceURI : null;
      const id = N.parseFrag(el ? el.localName : "body", String(html), ns === SVGNS ? 1 : ns === MATHNS ? 3 : 0);
      // Unlike innerHTML, the scripts of this fragment run once it is inserted.
      N.unstart(id);
      return wrap(id);
    }
    getBoundingClientRect() {
      const c = this.startContainer;
      const el = c && c.nodeType === 1 ? c : c && c.parentElement;
      return el ? el.getBoundingClientRect() : new DOMRect();
    }
    getClientRects() {
      const list = [this.getBoundingClientRect()];
      if (typeof DOMRectList === "function") Object.setPrototypeOf(list, DOMRectList.prototype);
      return list;
    }
    comparePoint() { return 0; }
    compareBoundaryPoints() { return 0; }
    isPointInRange() { return false; }
    intersectsNode(n) { return this.commonAncestorContainer.contains(n); }
    toString() {
      if (sameText(this)) return this.startContainer.data.slice(this.startOffset, this.endOffset);
      return this.cloneContents().textContent;
    }
    detach() {}
  }
  defConstants(Range, { START_TO_START: 0, START_TO_END: 1, END_TO_END: 2, END_TO_START: 3 });

  class StaticRange extends AbstractRange {
    constructor(init) {
      super();
      if (init !== null && typeof init === "object") Object.assign(this, init);
    }
  }

  const SEL_RANGE = PrivateSymbol("larkspan.range");
  class Selection {
    constructor() { illegal(); }
    get rangeCount() { return this[SEL_RANGE] ? 1 : 0; }
    get isCollapsed() { return !this[SEL_RANGE] || this[SEL_RANGE].collapsed; }
    get anchorNode() { return this[SEL_RANGE] ? this[SEL_RANGE].startContainer : null; }
    get anchorOffset() { return this[SEL_RANGE] ? this[SEL_RANGE].startOffset : 0; }
    get focusNode() { return this[SEL_RANGE] ? this[SEL_RANGE].endContainer : null; }
    get focusOffset() { return this[SEL_RANGE] ? this[SEL_RANGE].endOffset : 0; }
    get type() { return !this[SEL_RANGE] ? "None" : this[SEL_RANGE].collapsed ? "Caret" : "Range"; }
    getRangeAt(i) {
      if (!this[SEL_RANGE] || i !== 0) {
        throw domErr("IndexSizeError", "Failed to execute 'getRangeAt' on 'Selection': 0 is not a valid index.");
      }
      return this[SEL_RANGE];
    }
    addRange(r) { this[SEL_RANGE] = r; }
    removeRange() { this[SEL_RANGE] = null; }
    removeAllRanges() { this[SEL_RANGE] = null; }
    empty() { this[SEL_RANGE] = null; }
    collapse(n, o) {
      if (n === null || n === undefined) {
        this[SEL_RANGE] = null;
        return;
      }
      const r = new Range();
      r.setStart(n, o || 0);
      r.collapse(true);
      this[SEL_RANGE] = r;
    }
    setPosition(n, o) { this.collapse(n, o); }
    collapseToStart() { if (this[SEL_RANGE]) this[SEL_RANGE].collapse(true); }
    collapseToEnd() { if (this[SEL_RANGE]) this[SEL_RANGE].collapse(false); }
    extend(n, o) { if (this[SEL_RANGE]) this[SEL_RANGE].setEnd(n, o || 0); }
    selectAllChildren(n) {
      const r = new Range();
      r.selectNodeContents(n);
      this[SEL_RANGE] = r;
    }
    setBaseAndExtent(a, ao, f, fo) {
      const r = new Range();
      r.setStart(a, ao);
      r.setEnd(f, fo);
      this[SEL_RANGE] = r;
    }
    containsNode() { return false; }
    deleteFromDocument() { if (this[SEL_RANGE]) this[SEL_RANGE].deleteContents(); }
    modify() {}
    toString() { return this[SEL_RANGE] ? this[SEL_RANGE].toString() : ""; }
  }
  const theSelection = Object.create(Selection.prototype);
  theSelection[SEL_RANGE] = null;
  function getSelection() { return theSelection; }

  const NodeFilter = defConstants({}, {
    FILTER_ACCEPT: 1, FILTER_REJECT: 2, FILTER_SKIP: 3,
    SHOW_ALL: 0xffffffff, SHOW_ELEMENT: 1, SHOW_ATTRIBUTE: 2, SHOW_TEXT: 4, SHOW_CDATA_SECTION: 8,
    SHOW_ENTITY_REFERENCE: 0x10, SHOW_ENTITY: 0x20, SHOW_PROCESSING_INSTRUCTION: 64, SHOW_COMMENT: 128,
    SHOW_DOCUMENT: 256, SHOW_DOCUMENT_TYPE: 512, SHOW_DOCUMENT_FRAGMENT: 1024, SHOW_NOTATION: 0x800,
  });

  // Whether walker `w` accepts (1), rejects (2) or skips (3) node `n`.
  function filterNode(w, n) {
    const bit = 2 ** (n.nodeType - 1);
    if (Math.floor((w.whatToShow >>> 0) / bit) % 2 === 0) return 3;
    const f = w.filter;
    if (!f) return 1;
    if (typeof f === "function") return filterAnswer(ReflectApply(f, undefined, [n]));
    const accept = f.acceptNode;
    if (typeof accept !== "function") throw new TypeError("NodeFilter has no callable acceptNode");
    return filterAnswer(ReflectApply(accept, f, [n]));
  }
  // A filter's answer as the unsigned short it stands for: true is 1
  // (accept), "2" is 2 (reject), anything that is not a number is 0.
  function filterAnswer(v) {
    const x = Math.trunc(Number(v));
    return Number.isFinite(x) ? ((x % 65536) + 65536) % 65536 : 0;
  }
  // The node after `n` in walk order below `root`, children skipped on request.
  function walkNext(root, n, skipChildren) {
    if (!skipChildren && n.firstChild) return n.firstChild;
    for (let at = n; at && at !== root; at = at.parentNode) if (at.nextSibling) return at.nextSibling;
    return null;
  }

  class TreeWalker {
    constructor(root, whatToShow, filter) {
      // An attribute node is a node outside the tree: a walker over it
      // finds nothing below it.
      if (!isNode(root) && !(root instanceof Attr)) {
        const what = new.target === NodeIterator ? "createNodeIterator" : "createTreeWalker";
        throw new TypeError("Failed to execute '" + what + "' on 'Document': parameter 1 is not of type 'Node'.");
      }
      this.root = root;
      this.whatToShow = whatToShow === undefined ? 0xffffffff : whatToShow;
      this.filter = filter || null;
      this.currentNode = root;
    }
    nextNode() {
      let n = this.currentNode;
      let result = 1;
      for (;;) {
        n = walkNext(this.root, n, result === 2);
        if (!n) return null;
        result = filterNode(this, n);
        if (result === 1) return (this.currentNode = n);
      }
    }
    previousNode() {
      let n = this.currentNode;
      while (n && n !== this.root) {
        let p = n.previousSibling;
        if (p) {
          while (p.lastChild) p = p.lastChild;
          n = p;
        } else {
          n = n.parentNode;
        }
        if (n && filterNode(this, n) === 1) return (this.currentNode = n);
      }
      return null;
    }
    parentNode() {
      for (let n = this.currentNode; n && n !== this.root;) {
        n = n.parentNode;
        if (n && filterNode(this, n) === 1) return (this.currentNode = n);
      }
      return null;
    }
    firstChild() { return scanKids(this, this.currentNode.firstChild, "nextSibling"); }
    lastChild() { return scanKids(this, this.currentNode.lastChild, "previousSibling"); }
    nextSibling() { return scanSiblings(this, "nextSibling"); }
    previousSibling() { return scanSiblings(this, "previousSibling"); }
  }
  // The root's own siblings lie outside the walked tree.
  function scanSiblings(w, step) {
    const n = w.currentNode;
    return n === w.root ? null : scanKids(w, n[step], step);
  }
  function scanKids(w, from, step) {
    for (let n = from; n; n = n[step]) if (filterNode(w, n) === 1) return (w.currentNode = n);
    return null;
  }

  class NodeIterator extends TreeWalker {
    constructor(root, whatToShow, filter) {
      super(root, whatToShow, filter);
      this.started = false;
      this.referenceNode = root;
      this.pointerBeforeReferenceNode = true;
    }
    nextNode() {
      if (!this.started) {
        this.started = true;
        if (filterNode(this, this.root) === 1) return (this.currentNode = this.referenceNode = this.root);
      }
      for (let n = walkNext(this.root, this.currentNode, false); n; n = walkNext(this.root, n, false)) {
        if (filterNode(this, n) === 1) return (this.currentNode = this.referenceNode = n);
      }
      return null;
    }
    detach() {}
  }
  expose("AbstractRange", AbstractRange);
  expose("Range", Range);
  expose("StaticRange", StaticRange);
  expose("Selection", Selection);
  expose("getSelection", getSelection);
  expose("NodeFilter", NodeFilter);
  expose("TreeWalker", TreeWalker);
  expose("NodeIterator", NodeIterator);
