// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- ranges, the selection and tree traversal ----
  // A Range keeps its boundary points in a record that the tree mutation
  // core moves as nodes are inserted and removed and text changes (the
  // live ranges are held weakly, so a range nobody holds costs nothing
  // after it is gone). The selection is one script-side object holding at
  // most one range.
  class AbstractRange {
    constructor() { if (new.target === AbstractRange) illegal(); }
  }

  function nodeLength(n) {
    const t = n.nodeType;
    if (t === 10 || t === 2) return 0;
    return t === 3 || t === 4 || t === 7 || t === 8 ? n.data.length : n.childNodes.length;
  }
  function indexIn(n) {
    let i = 0;
    for (let p = n.previousSibling; p; p = p.previousSibling) i++;
    return i;
  }
  function isText(n) { return n.nodeType === 3 || n.nodeType === 4; }
  function isCharNode(n) { const t = n.nodeType; return t === 3 || t === 4 || t === 7 || t === 8; }
  function rootOf(n) {
    while (n.parentNode) n = n.parentNode;
    return n;
  }
  function childAt(n, i) {
    let c = n.firstChild;
    while (c && i-- > 0) c = c.nextSibling;
    return c;
  }
  // The node after `n` in tree order, past its descendants.
  function nextPast(n) {
    for (let at = n; at; at = at.parentNode) if (at.nextSibling) return at.nextSibling;
    return null;
  }
  function rangeNext(n) { return n.firstChild || nextPast(n); }
  function inclusiveAncestor(a, n) {
    for (let at = n; at; at = at.parentNode) if (at === a) return true;
    return false;
  }
  // Where boundary point (a, ao) lies against (b, bo): -1 before, 0 equal, 1 after.
  function comparePoints(a, ao, b, bo) {
    if (a === b) return ao === bo ? 0 : ao < bo ? -1 : 1;
    if (a.compareDocumentPosition(b) & 2) return -comparePoints(b, bo, a, ao);
    if (inclusiveAncestor(a, b)) {
      let child = b;
      while (child.parentNode !== a) child = child.parentNode;
      if (indexIn(child) < ao) return 1;
    }
    return -1;
  }
  function needNode(n, method, cls) {
    if (!isNode(n) && !(n instanceof Attr) && !isForeign(n)) {
      throw new TypeError("Failed to execute '" + method + "' on '" + (cls || "Range") +
        "': parameter 1 is not of type 'Node'.");
    }
    return n;
  }
  function checkPoint(n, o, method) {
    if (n.nodeType === 10) {
      throw domErr("InvalidNodeTypeError", "Failed to execute '" + method + "' on 'Range': The node provided is of " +
        "type 'DocumentType'.");
    }
    if (o > nodeLength(n)) {
      throw domErr("IndexSizeError", "Failed to execute '" + method + "' on 'Range': The offset " + o +
        " is larger than the node's length (" + nodeLength(n) + ").");
    }
  }
  function needParent(n, method) {
    const p = n.parentNode;
    if (!p) {
      throw domErr("InvalidNodeTypeError", "Failed to execute '" + method + "' on 'Range': the given Node has no " +
        "parent.");
    }
    return p;
  }

  // The boundary records of the live ranges, held weakly, and their count,
  // which the tree mutation core reads before it calls the hooks below.
  const liveRanges = [];
  let rangesLive = 0;
  const RB = PrivateSymbol("larkspan.boundaries");
  function eachLive(f) {
    let kept = 0;
    for (let i = 0; i < liveRanges.length; i++) {
      const ref = liveRanges[i], b = ref.deref();
      if (b === undefined) continue;
      liveRanges[kept++] = ref;
      f(b);
    }
    liveRanges.length = kept;
    rangesLive = kept;
  }
  // Whether putting node `cid` into `parentId` (or, `removing`, taking it
  // out) would move a live boundary: one in the parent, or one in or under
  // a node taken out. When none would, the tree core keeps its one-call
  // paths, which call no hooks.
  function rangesTouch(parentId, cid, removing) {
    let touched = false;
    eachLive((b) => {
      if (touched) return;
      const s = b.sc[ID], e = b.ec[ID];
      touched = s === parentId || e === parentId || (removing && (within(s, cid) || within(e, cid)));
    });
    return touched;
  }
  const within = (id, ancestor) => id !== undefined && N.contains(ancestor, id);
  // Whether inserting node `cid` into `parentId`, moving it from where it
  // stands, would move a live boundary.
  function rangesTouchInsert(parentId, cid) {
    const from = N.par(cid);
    return rangesTouch(parentId, cid, false) || (from >= 0 && rangesTouch(from, cid, true));
  }
  // Node `n` (an id) is about to leave its parent: boundaries inside it
  // move to where it was, those after it in the parent move back one.
  function rangesRemoving(cid) {
    const pid = N.par(cid);
    if (pid < 0) return;
    const node = W(cid), parent = W(pid);
    // The index is counted only when a boundary needs it.
    let index = -1;
    const at = () => (index < 0 ? (index = indexIn(node)) : index);
    eachLive((b) => {
      if (b.sc === parent || inclusiveAncestor(node, b.sc)) {
        if (b.sc !== parent) { b.sc = parent; b.so = at(); } else if (b.so > at()) b.so--;
      }
      if (b.ec === parent || inclusiveAncestor(node, b.ec)) {
        if (b.ec !== parent) { b.ec = parent; b.eo = at(); } else if (b.eo > at()) b.eo--;
      }
    });
  }
  // `count` nodes now stand in `parentId` from node `firstId` on.
  function rangesInserted(parentId, firstId, count) {
    const parent = W(parentId);
    let index = -1;
    const at = () => (index < 0 ? (index = indexIn(W(firstId))) : index);
    eachLive((b) => {
      if (b.sc === parent && b.so > at()) b.so += count;
      if (b.ec === parent && b.eo > at()) b.eo += count;
    });
  }
  // All children of `id` are about to be replaced.
  function rangesReplacingKids(id) {
    const node = W(id);
    eachLive((b) => {
      if (inclusiveAncestor(node, b.sc)) { b.sc = node; b.so = 0; }
      if (inclusiveAncestor(node, b.ec)) { b.ec = node; b.eo = 0; }
    });
  }
  // The text of `id` has `count` code units from `at` replaced by `added` ones.
  function rangesReplaced(id, at, count, added) {
    const node = W(id);
    const move = (o) => (o > at && o <= at + count ? at : o > at + count ? o + added - count : o);
    eachLive((b) => {
      if (b.sc === node) b.so = move(b.so);
      if (b.ec === node) b.eo = move(b.eo);
    });
  }
  // Text `id` splits at `at` into itself and `restId`: before the new node
  // goes in (phase 0) the boundaries past the split move to it, after
  // (phase 1) those right after the text in its parent move past both.
  function rangesSplit(id, restId, at, phase) {
    const node = W(id), rest = W(restId);
    if (phase === 0) {
      eachLive((b) => {
        if (b.sc === node && b.so > at) { b.sc = rest; b.so -= at; }
        if (b.ec === node && b.eo > at) { b.ec = rest; b.eo -= at; }
      });
      return;
    }
    const parent = node.parentNode, index = indexIn(node) + 1;
    eachLive((b) => {
      if (b.sc === parent && b.so === index) b.so++;
      if (b.ec === parent && b.eo === index) b.eo++;
    });
  }
  // Text `nId` is merged into text `kId`, whose data ran `length` long before it.
  function rangesMerged(kId, nId, length) {
    const k = W(kId), n = W(nId), parent = n.parentNode, index = parent ? indexIn(n) : -1;
    eachLive((b) => {
      if (b.sc === n) { b.sc = k; b.so += length; } else if (b.sc === parent && b.so === index) { b.sc = k; b.so = length; }
      if (b.ec === n) { b.ec = k; b.eo += length; } else if (b.ec === parent && b.eo === index) { b.ec = k; b.eo = length; }
    });
  }

  function setBoundary(r, n, o, start) {
    const b = r[RB];
    const cmpRoot = rootOf(b.sc) !== rootOf(n);
    if (start) {
      if (cmpRoot || comparePoints(n, o, b.ec, b.eo) > 0) { b.ec = n; b.eo = o; }
      b.sc = n;
      b.so = o;
    } else {
      if (cmpRoot || comparePoints(n, o, b.sc, b.so) < 0) { b.sc = n; b.so = o; }
      b.ec = n;
      b.eo = o;
    }
  }
  // Whether node `n` lies wholly inside the range's boundaries.
  function contained(b, n) {
    return rootOf(n) === rootOf(b.sc) && comparePoints(n, 0, b.sc, b.so) > 0 &&
      comparePoints(n, nodeLength(n), b.ec, b.eo) < 0;
  }
  function partlyContained(b, n) {
    return inclusiveAncestor(n, b.sc) !== inclusiveAncestor(n, b.ec);
  }
  function checkHierarchyFor(method, parent, node, child) {
    const pt = parent.nodeType;
    const fail = (name, why) => { throw domErr(name, "Failed to execute '" + method + "' on 'Range': " + why); };
    if (pt !== 1 && pt !== 9 && pt !== 11) fail("HierarchyRequestError", "This node type does not support this method.");
    if (inclusiveAncestor(node, parent)) fail("HierarchyRequestError", "The new child element contains the parent.");
    if (child && child.parentNode !== parent) {
      fail("NotFoundError", "The node before which the new node is to be inserted is not a child of this node.");
    }
    const nt = node.nodeType;
    if (nt !== 11 && nt !== 10 && nt !== 1 && !isCharNode(node)) fail("HierarchyRequestError", "The node cannot be inserted.");
    if ((isText(node) && pt === 9) || (nt === 10 && pt !== 9)) {
      fail("HierarchyRequestError", "Nodes of type '" + node.nodeName + "' may not be inserted inside nodes of type '" +
        parent.nodeName + "'.");
    }
    if (pt !== 9) return;
    const kids = [...parent.childNodes];
    const elementsIn = (list) => list.filter((k) => k.nodeType === 1).length;
    const doctypeAfter = child !== null && kids.slice(kids.indexOf(child)).some((k) => k.nodeType === 10);
    const elementBefore = child !== null ? kids.slice(0, kids.indexOf(child)).some((k) => k.nodeType === 1)
      : kids.some((k) => k.nodeType === 1);
    const tooMany = () => fail("HierarchyRequestError", "Only one element on document allowed.");
    if (nt === 11) {
      const own = [...node.childNodes];
      if (elementsIn(own) > 1 || own.some(isText)) tooMany();
      if (elementsIn(own) === 1 && (elementsIn(kids) > 0 || (child && child.nodeType === 10) || doctypeAfter)) tooMany();
    } else if (nt === 1) {
      if (elementsIn(kids) > 0 || (child && child.nodeType === 10) || doctypeAfter) tooMany();
    } else if (nt === 10) {
      if (kids.some((k) => k.nodeType === 10) || elementBefore) tooMany();
    }
  }

  class Range extends AbstractRange {
    constructor() {
      super();
      const b = { sc: document, so: 0, ec: document, eo: 0 };
      this[RB] = b;
      liveRanges[liveRanges.length] = new WeakRefOf(b);
      rangesLive = liveRanges.length;
    }
    get startContainer() { return this[RB].sc; }
    get startOffset() { return this[RB].so; }
    get endContainer() { return this[RB].ec; }
    get endOffset() { return this[RB].eo; }
    get collapsed() { const b = this[RB]; return b.sc === b.ec && b.so === b.eo; }
    get commonAncestorContainer() {
      const b = this[RB];
      for (let n = b.sc; n; n = n.parentNode) if (inclusiveAncestor(n, b.ec)) return n;
      return b.sc;
    }
    setStart(n, o) {
      needNode(n, "setStart");
      o = o >>> 0;
      checkPoint(n, o, "setStart");
      setBoundary(this, n, o, true);
    }
    setEnd(n, o) {
      needNode(n, "setEnd");
      o = o >>> 0;
      checkPoint(n, o, "setEnd");
      setBoundary(this, n, o, false);
    }
    setStartBefore(n) { const p = needParent(needNode(n, "setStartBefore"), "setStartBefore"); setBoundary(this, p, indexIn(n), true); }
    setStartAfter(n) { const p = needParent(needNode(n, "setStartAfter"), "setStartAfter"); setBoundary(this, p, indexIn(n) + 1, true); }
    setEndBefore(n) { const p = needParent(needNode(n, "setEndBefore"), "setEndBefore"); setBoundary(this, p, indexIn(n), false); }
    setEndAfter(n) { const p = needParent(needNode(n, "setEndAfter"), "setEndAfter"); setBoundary(this, p, indexIn(n) + 1, false); }
    selectNode(n) {
      const p = needParent(needNode(n, "selectNode"), "selectNode"), i = indexIn(n), b = this[RB];
      b.sc = p; b.so = i; b.ec = p; b.eo = i + 1;
    }
    selectNodeContents(n) {
      needNode(n, "selectNodeContents");
      if (n.nodeType === 10) {
        throw domErr("InvalidNodeTypeError", "Failed to execute 'selectNodeContents' on 'Range': The node provided " +
          "is of type 'DocumentType'.");
      }
      const b = this[RB];
      b.sc = n; b.so = 0; b.ec = n; b.eo = nodeLength(n);
    }
    collapse(toStart) {
      const b = this[RB];
      if (toStart) { b.ec = b.sc; b.eo = b.so; } else { b.sc = b.ec; b.so = b.eo; }
    }
    cloneRange() {
      const r = new Range(), b = this[RB], c = r[RB];
      c.sc = b.sc; c.so = b.so; c.ec = b.ec; c.eo = b.eo;
      return r;
    }
    compareBoundaryPoints(how, source) {
      how = Number(how);
      how = Number.isFinite(how) ? ((Math.trunc(how) % 65536) + 65536) % 65536 : 0;
      if (!(source instanceof Range)) {
        throw new TypeError("Failed to execute 'compareBoundaryPoints' on 'Range': parameter 2 is not of type 'Range'.");
      }
      if (how > 3) {
        throw domErr("NotSupportedError", "Failed to execute 'compareBoundaryPoints' on 'Range': The comparison " +
          "method provided must be one of 'START_TO_START', 'START_TO_END', 'END_TO_END', or 'END_TO_START'.");
      }
      const a = this[RB], s = source[RB];
      if (rootOf(a.sc) !== rootOf(s.sc)) {
        throw domErr("WrongDocumentError", "Failed to execute 'compareBoundaryPoints' on 'Range': The source range " +
          "is in a different document than this range.");
      }
      if (how === 0) return comparePoints(a.sc, a.so, s.sc, s.so);
      if (how === 1) return comparePoints(a.ec, a.eo, s.sc, s.so);
      if (how === 2) return comparePoints(a.ec, a.eo, s.ec, s.eo);
      return comparePoints(a.sc, a.so, s.ec, s.eo);
    }
    comparePoint(n, o) {
      needNode(n, "comparePoint");
      o = o >>> 0;
      const b = this[RB];
      if (rootOf(n) !== rootOf(b.sc)) {
        throw domErr("WrongDocumentError", "Failed to execute 'comparePoint' on 'Range': The node provided and the " +
          "Range are not in the same tree.");
      }
      checkPoint(n, o, "comparePoint");
      if (comparePoints(n, o, b.sc, b.so) < 0) return -1;
      if (comparePoints(n, o, b.ec, b.eo) > 0) return 1;
      return 0;
    }
    isPointInRange(n, o) {
      needNode(n, "isPointInRange");
      o = o >>> 0;
      const b = this[RB];
      if (rootOf(n) !== rootOf(b.sc)) return false;
      checkPoint(n, o, "isPointInRange");
      return comparePoints(n, o, b.sc, b.so) >= 0 && comparePoints(n, o, b.ec, b.eo) <= 0;
    }
    intersectsNode(n) {
      needNode(n, "intersectsNode");
      const b = this[RB];
      if (rootOf(n) !== rootOf(b.sc)) return false;
      const p = n.parentNode;
      if (!p) return true;
      const i = indexIn(n);
      return comparePoints(p, i, b.ec, b.eo) < 0 && comparePoints(p, i + 1, b.sc, b.so) > 0;
    }
    insertNode(n) {
      needNode(n, "insertNode");
      const b = this[RB], sc = b.sc;
      const st = sc.nodeType;
      if (st === 7 || st === 8 || (isText(sc) && !sc.parentNode) || sc === n) {
        throw domErr("HierarchyRequestError", "Failed to execute 'insertNode' on 'Range': The node provided " +
          (sc === n ? "is the range's start node." : "cannot be inserted at the range's start."));
      }
      let ref = isText(sc) ? sc : childAt(sc, b.so);
      const parent = ref ? ref.parentNode : sc;
      checkHierarchyFor("insertNode", parent, n, ref);
      if (isText(sc)) ref = sc.splitText(b.so);
      if (n === ref) ref = ref.nextSibling;
      if (n.parentNode) n.parentNode.removeChild(n);
      let newOffset = ref ? indexIn(ref) : nodeLength(parent);
      newOffset += n.nodeType === 11 ? nodeLength(n) : 1;
      const wasCollapsed = this.collapsed;
      parent.insertBefore(n, ref);
      if (wasCollapsed) { b.ec = parent; b.eo = newOffset; }
    }
    deleteContents() {
      const b = this[RB];
      if (this.collapsed) return;
      const sc = b.sc, so = b.so, ec = b.ec, eo = b.eo;
      if (sc === ec && isCharNode(sc)) {
        sc.replaceData(so, eo - so, "");
        return;
      }
      const doomed = [];
      for (let n = rangeNext(sc === ec ? sc : sc); n; n = rangeNext(n)) {
        if (comparePoints(n, 0, ec, eo) >= 0) break;
        if (contained(b, n) && !(n.parentNode && contained(b, n.parentNode))) doomed.push(n);
      }
      let newNode, newOffset;
      if (inclusiveAncestor(sc, ec)) {
        newNode = sc; newOffset = so;
      } else {
        let ref = sc;
        while (ref.parentNode && !inclusiveAncestor(ref.parentNode, ec)) ref = ref.parentNode;
        newNode = ref.parentNode;
        newOffset = indexIn(ref) + 1;
      }
      if (isCharNode(sc)) sc.replaceData(so, nodeLength(sc) - so, "");
      for (const n of doomed) if (n.parentNode) n.parentNode.removeChild(n);
      if (isCharNode(ec)) ec.replaceData(0, eo, "");
      b.sc = b.ec = newNode;
      b.so = b.eo = newOffset;
    }
    extractContents() { return rangeContents(this, true); }
    cloneContents() { return rangeContents(this, false); }
    surroundContents(n) {
      needNode(n, "surroundContents");
      const b = this[RB];
      for (let at = b.sc; at; at = at.parentNode) {
        if (!isText(at) && partlyContained(b, at)) throwPartial();
      }
      for (let at = b.ec; at; at = at.parentNode) {
        if (!isText(at) && partlyContained(b, at)) throwPartial();
      }
      const t = n.nodeType;
      if (t === 9 || t === 10 || t === 11) {
        throw domErr("InvalidNodeTypeError", "Failed to execute 'surroundContents' on 'Range': The node provided " +
          "is of type '" + n.nodeName + "'.");
      }
      const frag = this.extractContents();
      if (n.firstChild) n.textContent = "";
      this.insertNode(n);
      n.appendChild(frag);
      this.selectNode(n);
    }
    createContextualFragment(html) {
      const c = this[RB].sc;
      const el = c && c.nodeType === 1 ? c : c && c.parentElement;
      const ns = el ? el.namespaceURI : null;
      const id = N.parseFrag(el ? el.localName : "body", String(html), ns === SVGNS ? 1 : ns === MATHNS ? 3 : 0);
      // Unlike innerHTML, the scripts of this fragment run once it is inserted.
      N.unstart(id);
      return wrap(id);
    }
    getClientRects() {
      const list = rangeRects(this[RB]);
      if (typeof DOMRectList === "function") Object.setPrototypeOf(list, DOMRectList.prototype);
      return list;
    }
    getBoundingClientRect() {
      const list = rangeRects(this[RB]);
      if (list.length === 0) return new DOMRect(0, 0, 0, 0);
      const sized = list.filter((r) => r.width !== 0 && r.height !== 0);
      if (sized.length === 0) return list[0];
      let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
      for (const r of sized) {
        x0 = Math.min(x0, r.left); y0 = Math.min(y0, r.top);
        x1 = Math.max(x1, r.right); y1 = Math.max(y1, r.bottom);
      }
      return new DOMRect(x0, y0, x1 - x0, y1 - y0);
    }
    toString() {
      const b = this[RB];
      if (b.sc === b.ec && isText(b.sc)) return b.sc.data.slice(b.so, b.eo);
      let s = isText(b.sc) ? b.sc.data.slice(b.so) : "";
      const stop = stopNode(b);
      for (let n = firstInside(b); n && n !== stop; n = rangeNext(n)) {
        if (isText(n) && contained(b, n)) s += n.data;
      }
      if (isText(b.ec)) s += b.ec.data.slice(0, b.eo);
      return s;
    }
    detach() {}
  }
  defConstants(Range, { START_TO_START: 0, START_TO_END: 1, END_TO_END: 2, END_TO_START: 3 });
  function throwPartial() {
    throw domErr("InvalidStateError", "Failed to execute 'surroundContents' on 'Range': The Range has partially " +
      "selected a non-Text node.");
  }
  // The first node after the range's start in tree order, and the node at
  // its end that the walk stops at (null: the end of the tree).
  function firstInside(b) {
    if (isCharNode(b.sc)) return nextPast(b.sc);
    return childAt(b.sc, b.so) || nextPast(b.sc);
  }
  function stopNode(b) {
    if (isCharNode(b.ec)) return b.ec;
    return childAt(b.ec, b.eo) || nextPast(b.ec);
  }

  // The clone or extraction of a range's contents into a new fragment.
  function rangeContents(r, extract) {
    const b = r[RB];
    const doc = b.sc.nodeType === 9 ? b.sc : b.sc.ownerDocument;
    const frag = doc.createDocumentFragment();
    if (r.collapsed) return frag;
    const sc = b.sc, so = b.so, ec = b.ec, eo = b.eo;
    if (sc === ec && isCharNode(sc)) {
      const clone = sc.cloneNode(false);
      clone.data = sc.data.slice(so, eo);
      frag.appendChild(clone);
      if (extract) sc.replaceData(so, eo - so, "");
      return frag;
    }
    let common = sc;
    while (!inclusiveAncestor(common, ec)) common = common.parentNode;
    let firstPartial = null, lastPartial = null;
    if (!inclusiveAncestor(sc, ec)) {
      for (let c = common.firstChild; c; c = c.nextSibling) if (partlyContained(b, c)) { firstPartial = c; break; }
    }
    if (!inclusiveAncestor(ec, sc)) {
      for (let c = common.lastChild; c; c = c.previousSibling) if (partlyContained(b, c)) { lastPartial = c; break; }
    }
    const kids = [];
    for (let c = common.firstChild; c; c = c.nextSibling) if (contained(b, c)) kids.push(c);
    if (kids.some((c) => c.nodeType === 10)) {
      throw domErr("HierarchyRequestError", "Failed to execute '" + (extract ? "extractContents" : "cloneContents") +
        "' on 'Range': The Range contains a doctype node.");
    }
    let newNode = sc, newOffset = so;
    if (extract && !inclusiveAncestor(sc, ec)) {
      let ref = sc;
      while (ref.parentNode && !inclusiveAncestor(ref.parentNode, ec)) ref = ref.parentNode;
      newNode = ref.parentNode;
      newOffset = indexIn(ref) + 1;
    }
    if (firstPartial) {
      if (isCharNode(firstPartial)) {
        const clone = firstPartial.cloneNode(false);
        clone.data = sc.data.slice(so);
        frag.appendChild(clone);
        if (extract) sc.replaceData(so, nodeLength(sc) - so, "");
      } else {
        const clone = firstPartial.cloneNode(false);
        frag.appendChild(clone);
        const sub = new Range();
        sub[RB].sc = sc; sub[RB].so = so; sub[RB].ec = firstPartial; sub[RB].eo = nodeLength(firstPartial);
        clone.appendChild(rangeContents(sub, extract));
      }
    }
    for (const c of kids) {
      if (extract) frag.appendChild(c);
      else frag.appendChild(c.cloneNode(true));
    }
    if (lastPartial) {
      if (isCharNode(lastPartial)) {
        const clone = lastPartial.cloneNode(false);
        clone.data = ec.data.slice(0, eo);
        frag.appendChild(clone);
        if (extract) ec.replaceData(0, eo, "");
      } else {
        const clone = lastPartial.cloneNode(false);
        frag.appendChild(clone);
        const sub = new Range();
        sub[RB].sc = lastPartial; sub[RB].so = 0; sub[RB].ec = ec; sub[RB].eo = eo;
        clone.appendChild(rangeContents(sub, extract));
      }
    }
    if (extract) {
      b.sc = b.ec = newNode;
      b.so = b.eo = newOffset;
    }
    return frag;
  }

  // The rectangles of a range in viewport coordinates: those of the
  // characters of each text node it reaches (one per line fragment), and
  // the border boxes of the elements it holds whole, outermost only.
  function textRectsOf(n, from, to, list) {
    const flat = N.textRects(n[ID], from, to);
    if (!flat.length) return;
    const [sx, sy] = N.scroll();
    for (let i = 0; i < flat.length; i += 4) list.push(new DOMRect(flat[i] - sx, flat[i + 1] - sy, flat[i + 2], flat[i + 3]));
  }
  function rangeRects(b) {
    const list = [];
    if (!b.sc.isConnected) return list;
    // A range in a same-origin frame's document is measured there.
    if (!isNode(b.sc) && isForeign(b.sc)) {
      const win = homeWindow(b.sc);
      if (win === null) return list;
      const there = new win.Range();
      there.setStart(b.sc, b.so);
      there.setEnd(b.ec, b.eo);
      for (const r of there.getClientRects()) list.push(new DOMRect(r.x, r.y, r.width, r.height));
      return list;
    }
    if (isText(b.sc)) textRectsOf(b.sc, b.so, b.sc === b.ec ? b.eo : nodeLength(b.sc), list);
    if (b.sc === b.ec && isCharNode(b.sc)) return list;
    const stop = stopNode(b);
    let whole = null;
    for (let n = firstInside(b); n && n !== stop; n = rangeNext(n)) {
      if (n.nodeType === 1) {
        if ((whole && inclusiveAncestor(whole, n)) || inclusiveAncestor(n, b.ec)) continue;
        whole = n;
        for (const r of n.getClientRects()) list.push(r);
      } else if (isText(n) && n !== b.ec) {
        textRectsOf(n, 0, nodeLength(n), list);
      }
    }
    if (isText(b.ec)) textRectsOf(b.ec, 0, b.eo, list);
    return list;
  }

  // The text position under a viewport point: the caret nearest to it in
  // the text of the element there, or the element itself.
  function caretAt(x, y) {
    x = Number(x); y = Number(y);
    if (!Number.isFinite(x) || !Number.isFinite(y)) return null;
    const el = document.elementFromPoint(x, y);
    if (!el) return null;
    const [sx, sy] = N.scroll();
    const px = x + sx, py = y + sy;
    // How far a rectangle lies from the point: lines first, then across.
    const far = (rx, ry, rw, rh) => {
      const dy = py < ry ? ry - py : py >= ry + rh ? py - ry - rh + 1 : 0;
      const dx = px < rx ? rx - px : px > rx + rw ? px - rx - rw : 0;
      return dy * 1e6 + dx;
    };
    let best = null, bestFar = Infinity;
    for (let n = el.firstChild; n && inclusiveAncestor(el, n); n = rangeNext(n)) {
      if (!isText(n)) continue;
      const flat = N.textRects(n[ID], 0, nodeLength(n));
      for (let i = 0; i < flat.length; i += 4) {
        const d = far(flat[i], flat[i + 1], flat[i + 2], flat[i + 3]);
        if (d < bestFar) { bestFar = d; best = n; }
      }
    }
    if (!best) return { node: el, offset: 0 };
    const carets = N.textRects(best[ID], 0, 0, true);
    let offset = 0, farthest = Infinity;
    for (let i = 0, o = 0; i < carets.length; i += 4, o++) {
      const d = far(carets[i], carets[i + 1], 0, carets[i + 3]);
      if (d < farthest) { farthest = d; offset = o; }
    }
    // An offset inside a surrogate pair stands for the one before it.
    const data = best.data, c = data.charCodeAt(offset);
    if (offset > 0 && c >= 0xdc00 && c <= 0xdfff) offset--;
    return { node: best, offset };
  }
  function caretRangeFromPoint(x, y) {
    const at = caretAt(x, y);
    if (!at) return null;
    const r = new Range();
    r.setStart(at.node, at.offset);
    return r;
  }
  class CaretPosition {
    constructor() { illegal(); }
    get offsetNode() { return this[RB].node; }
    get offset() { return this[RB].offset; }
    getClientRect() {
      const r = new Range();
      r.setStart(this[RB].node, this[RB].offset);
      return r.getBoundingClientRect();
    }
  }
  function caretPositionFromPoint(x, y) {
    const at = caretAt(x, y);
    if (!at) return null;
    const p = Object.create(CaretPosition.prototype);
    p[RB] = at;
    return p;
  }

  const STATIC = PrivateSymbol("larkspan.static");
  class StaticRange extends AbstractRange {
    constructor(init) {
      super();
      if (init === null || typeof init !== "object") {
        throw new TypeError("Failed to construct 'StaticRange': 1 argument required, but only 0 present.");
      }
      const f = {};
      for (const k of ["startContainer", "startOffset", "endContainer", "endOffset"]) {
        const v = init[k];
        if (v === undefined) {
          throw new TypeError("Failed to construct 'StaticRange': Failed to read the '" + k + "' property from " +
            "'StaticRangeInit': Required member is undefined.");
        }
        f[k] = v;
      }
      for (const k of ["startContainer", "endContainer"]) {
        if (!isNode(f[k]) && !(f[k] instanceof Attr) && !isForeign(f[k])) {
          throw new TypeError("Failed to construct 'StaticRange': Failed to read the '" + k + "' property from " +
            "'StaticRangeInit': Failed to convert value to 'Node'.");
        }
        if (f[k].nodeType === 10 || f[k].nodeType === 2) {
          throw domErr("InvalidNodeTypeError", "Failed to construct 'StaticRange': The supplied node is of an " +
            "invalid type.");
        }
      }
      f.startOffset = f.startOffset >>> 0;
      f.endOffset = f.endOffset >>> 0;
      this[STATIC] = f;
    }
    get startContainer() { return this[STATIC].startContainer; }
    get startOffset() { return this[STATIC].startOffset; }
    get endContainer() { return this[STATIC].endContainer; }
    get endOffset() { return this[STATIC].endOffset; }
    get collapsed() {
      const f = this[STATIC];
      return f.startContainer === f.endContainer && f.startOffset === f.endOffset;
    }
  }

  const SEL_RANGE = PrivateSymbol("larkspan.range");
  // Whether `r` is a Range of another same-origin window of the tab: the
  // top-level window and the frames below it, each looked at once.
  function otherWindowsRange(r) {
    if (r === null || typeof r !== "object") return false;
    const windows = [G.top];
    for (let i = 0; i < windows.length; i++) {
      const w = windows[i];
      try {
        for (let k = 0; k < w.length; k++) windows.push(w[k]);
        if (w !== G && typeof w.Range === "function" && r instanceof w.Range) return true;
      } catch (e) {
        // A window of another origin shows neither its Range nor its frames' length.
      }
    }
    return false;
  }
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
    addRange(r) {
      if (!(r instanceof Range)) {
        // Another frame's range is one of another document: it is ignored.
        if (otherWindowsRange(r)) return;
        throw new TypeError("Failed to execute 'addRange' on 'Selection': parameter 1 is not of type 'Range'.");
      }
      if (!this[SEL_RANGE] && rootOf(r.startContainer) === document) this[SEL_RANGE] = r;
    }
    removeRange() { this[SEL_RANGE] = null; }
    removeAllRanges() { this[SEL_RANGE] = null; }
    empty() { this[SEL_RANGE] = null; }
    collapse(n, o) {
      if (n === null || n === undefined) {
        this[SEL_RANGE] = null;
        return;
      }
      needNode(n, "collapse", "Selection");
      const r = new Range();
      r.setStart(n, o || 0);
      r.collapse(true);
      if (rootOf(n) === document) this[SEL_RANGE] = r;
    }
    setPosition(n, o) { this.collapse(n, o); }
    collapseToStart() { if (this[SEL_RANGE]) this[SEL_RANGE].collapse(true); }
    collapseToEnd() { if (this[SEL_RANGE]) this[SEL_RANGE].collapse(false); }
    extend(n, o) {
      needNode(n, "extend", "Selection");
      if (!this[SEL_RANGE]) {
        throw domErr("InvalidStateError", "Failed to execute 'extend' on 'Selection': This Selection object " +
          "doesn't have any Ranges.");
      }
      this[SEL_RANGE].setEnd(n, o || 0);
    }
    selectAllChildren(n) {
      needNode(n, "selectAllChildren", "Selection");
      const r = new Range();
      r.selectNodeContents(n);
      if (rootOf(n) === document) this[SEL_RANGE] = r;
    }
    setBaseAndExtent(a, ao, f, fo) {
      if (a === null || f === null) {
        this[SEL_RANGE] = null;
        return;
      }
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
      // finds nothing below it. A root in a same-origin frame's document is
      // walked there: the walk reads only the nodes' own members.
      if (!isNode(root) && !(root instanceof Attr) && !isForeign(root)) {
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
  expose("CaretPosition", CaretPosition);
  expose("Selection", Selection);
  expose("getSelection", getSelection);
  expose("NodeFilter", NodeFilter);
  expose("TreeWalker", TreeWalker);
  expose("NodeIterator", NodeIterator);
