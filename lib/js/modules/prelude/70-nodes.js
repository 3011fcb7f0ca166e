// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- node wrappers, static lists and the tree mutation core ----
  // Every node is shown as at most one wrapper, made on first request and kept
  // as long as the node can be reached, so a node keeps its identity and
  // whatever scripts put on it (see the release of dropped nodes below). Every DOM method that changes the tree or an attribute goes
  // through the core below, which checks, changes and then runs the
  // consequences: mutation records and custom element reactions, slot changes,
  // script starting, frame loads and the load logic of links and images.
  //
  // The consequences belong to the sections of observers and custom elements,
  // focus, load events and element classes; those of sections still to come
  // are found by name when they exist: slotWatch (shadow trees), frameBc,
  // frameLoadNow, frameIndexSync (frames).
  // formProxy and selectProxy (forms) make a form's wrapper answer its
  // controls by name and a select's its options by index.
  let formProxy = null, selectProxy = null;
  // The proxy standing for the wrapper `w`, with traps looked up on a
  // handler of its own whose prototype is the realm's `handler` (a proxy
  // reads its traps at each use). A node that moves to another frame's
  // document keeps its wrapper, the proxy: the realm it moves to points the
  // handler at its own traps (proxyMovedIn), which read its document.
  const PROXY_HANDLER = PrivateSymbol("larkspan.proxyHandler", true);
  const proxyHandlers = { __proto__: null, form: null, select: null };
  function wrapperProxy(w, handler) {
    const own = { __proto__: handler };
    defineProp(w, PROXY_HANDLER, { value: own, configurable: true });
    return new Proxy(w, own);
  }
  function proxyMovedIn(id) {
    const w = WA[id];
    const own = w === undefined ? undefined : w[PROXY_HANDLER];
    if (own === undefined) return;
    const handler = proxyHandlers[N.tag(id)];
    if (handler) ORIGINALS.setPrototypeOf(own, handler);
  }
  const IMG_FIRED = PrivateSymbol("larkspan.imgFired");
  const IMG_LOADING = PrivateSymbol("larkspan.imgLoading");
  // {src, ok}: the src attribute text an img last finished loading, and
  // whether a picture came of it; and the decode() calls still waiting.
  const IMG_STATE = PrivateSymbol("larkspan.imgState");
  const IMG_DECODES = PrivateSymbol("larkspan.imgDecodes");
  // The wrappers made so far, by node id. Node ids index the node arena, so
  // the wrappers sit in an array at their ids (a slot without one holds
  // undefined) that is read and written without hashing; WM is its map-like
  // face for the sections. The array has no prototype, so a read past its end
  // finds nothing a page put on Array.prototype, and it is filled slot by
  // slot so that it never has holes.
  // The wrapNode native makes and stores most wrappers itself.
  const WA = Object.setPrototypeOf([], null);
  const WM = {
    __proto__: null,
    get(id) { return WA[id]; },
    set(id, w) {
      for (let n = WA.length; n < id; n++) WA[n] = undefined;
      WA[id] = w;
    },
    delete(id) { if (WA[id] !== undefined) WA[id] = undefined; },
    get size() {
      let count = 0;
      for (let id = 0, n = WA.length; id < n; id++) if (WA[id] !== undefined) count++;
      return count;
    },
  };
  let gen = 1;
  const svgElems = new SafeSet();
  const mathElems = new SafeSet();
  // Elements made with a namespace and a qualified name the tree does not
  // show, by id: those of createElementNS outside SVG and MathML, and those
  // the createElement of an XML document makes. Each keeps the case of its
  // name; the entry holds its namespace (null for none), its prefix (null
  // for none) and whether its tagName is upper-cased (an HTML element of an
  // HTML document).
  const elemNs = new SafeMap();
  // The attributes setAttributeNS put in a namespace other than the one
  // their prefix names (xlink, xml, xmlns, or none), by element id: a map
  // of stored name to namespace (null for none).
  const attrNsOf = new SafeMap();
  // Whether `attrNsOf` ever had an entry: until then the attribute members
  // need not look in it.
  let attrNsSet = false;
  function namedEntry(ns, prefix, upper) { return ObjectFreeze({ __proto__: null, ns, prefix, upper }); }
  // The 2D contexts of canvas elements by element id. Each context is held
  // by its element's wrapper and holds it back (ctx.canvas), so a map entry
  // only points at it: a canvas tree no script reaches any more is freed with
  // its context, and the release of its id frees the surface.
  const CANVAS_CTX = (() => {
    const refs = new SafeMap(), Ref = WeakRef, deref = WeakRef.prototype.deref;
    return {
      get(id) { const r = refs.get(id); return r === undefined ? undefined : ReflectApply(deref, r, []); },
      has(id) { return this.get(id) !== undefined; },
      set(id, ctx) { refs.set(id, new Ref(ctx)); },
      delete(id) { refs.delete(id); },
      // Drops the entries of many ids; most pages hold none.
      forget(ids) {
        if (refs.size === 0) return;
        for (let k = 0; k < ids.length; k++) refs.delete(ids[k]);
      },
    };
  })();
  let canvasResizeHook = null;
  // Text tracks (77-media.js): a track child of a media element came or went;
  // a track element's src changed.
  let trackChildHook = null, trackSrcHook = null;
  let canvasGoneHook = null;
  let webglHook = null;
  // Called as (id, old, value) when an input's "type" attribute is set or
  // removed (value null): the forms section moves the value between modes.
  let inputTypeHook = null;
  // Called as (id, wasMultiple) when a select's "multiple" attribute comes
  // or goes: the forms section carries the chosen options across.
  let selectModeHook = null;
  // Called as (id, on) when an option's "selected" attribute comes or goes.
  let optionDefaultHook = null;
  // Called as (id, old, value) when a select's "size" attribute is set or
  // removed (value null).
  let selectSizeHook = null;
  function watchedAttr(id, name) {
    return (name === "type" && inputTypeHook !== null && N.tag(id) === "input") ||
      ((name === "multiple" || name === "size") && selectModeHook !== null && N.tag(id) === "select") ||
      (name === "selected" && optionDefaultHook !== null && N.tag(id) === "option");
  }

  // Makes and stores the wrapper of a node with none. Once the prelude has
  // set up the wrapNode native, that native makes the common ones (text,
  // comments, the elements of the class tables) and hands the others back
  // to this function.
  function wrapSlow(id) {
    const made = makeWrapper(id);
    if (made) WM.set(id, made);
    return made;
  }
  let wrapNode = wrapSlow;
  // A node already wrapped is answered first: no id that names none (null,
  // undefined, -1) is a key of the array.
  function W(id) {
    const known = WA[id];
    if (known !== undefined) return known;
    if (id === null || id === undefined || id < 0) return null;
    return wrapNode(id);
  }
  const wrap = W;
  // Natives read the array by index through the original Array.prototype.at.
  N.evWrappers(WA, Array.prototype.at);

  // ---- release of dropped nodes ----
  // Between tasks the engine sweeps the arena: trees outside the document
  // whose nodes have no wrapper are freed at once; for a tree with wrappers
  // the collector decides. For that one pass the wrappers of each such tree
  // leave WM and hold one group object among them, which holds them all back:
  // the group outlives a collection exactly when some wrapper of the tree is
  // still reachable from script, and then they all return to WM.
  const GROUP = PrivateSymbol("larkspan.group");
  const WeakRefOf = WeakRef;
  let sweepGroups = [];
  function i32Of(bytes) { return new Int32Array(bytes.buffer, bytes.byteOffset, bytes.length >> 2); }
  // The ids with a wrapper (none when `listWrapped` is false: the sweep
  // reads them off WA itself), the ids pending loads will fire events at,
  // and the template/content pairs, each list led by its length.
  hooks.nodeRefs = function (listWrapped) {
    const pinned = Array.from(imgWaiters.keys());
    movedPins.collect(pinned);
    for (const ids of sheetWaiters.values()) for (const id of ids) pinned.push(id);
    const pairs = [];
    for (const [t, f] of templates) pairs.push(t, f);
    // Written straight into the answer: the wrapper map holds every node a
    // script has seen, often tens of thousands.
    const wrapped = listWrapped ? WM.size : 0;
    const out = new Int32Array(3 + wrapped + pinned.length + pairs.length);
    let k = 0;
    out[k++] = wrapped;
    if (wrapped > 0) for (let id = 0, n = WA.length; id < n; id++) if (WA[id] !== undefined) out[k++] = id;
    out[k++] = pinned.length;
    for (let i = 0; i < pinned.length; i++) out[k++] = pinned[i];
    out[k++] = pairs.length;
    for (let i = 0; i < pairs.length; i++) out[k++] = pairs[i];
    return new Uint8Array(out.buffer);
  };
  hooks.sweepTest = function (bytes) {
    const flat = i32Of(bytes);
    sweepGroups = [];
    for (let i = 0; i < flat.length;) {
      const end = i + 1 + flat[i];
      const members = [];
      const group = { members };
      const link = { __proto__: null, value: group, configurable: true };
      let linked = true;
      for (i++; i < end; i++) {
        const w = WM.get(flat[i]);
        if (w === undefined) continue;
        if (!ReflectDefine(w, GROUP, link)) {
          linked = false;
          break;
        }
        members.push(w);
      }
      i = end;
      // A wrapper that refuses the link (a frozen node) keeps its tree.
      if (!linked) {
        for (let k = 0; k < members.length; k++) Reflect.deleteProperty(members[k], GROUP);
        sweepGroups.push(null);
        continue;
      }
      for (let k = 0; k < members.length; k++) WM.delete(members[k][ID]);
      sweepGroups.push(new WeakRefOf(group));
    }
  };
  hooks.sweepEnd = function () {
    const alive = new Int32Array(sweepGroups.length);
    for (let g = 0; g < sweepGroups.length; g++) {
      const ref = sweepGroups[g];
      const group = ref === null ? null : ref.deref();
      if (group === undefined) continue;
      alive[g] = 1;
      if (group === null) continue;
      const members = group.members;
      for (let k = 0; k < members.length; k++) {
        const w = members[k];
        Reflect.deleteProperty(w, GROUP);
        WM.set(w[ID], w);
      }
    }
    sweepGroups = [];
    return new Uint8Array(alive.buffer);
  };
  // Forgets what the sections keep by id for nodes that were freed: the ids
  // will name new nodes. Their wrappers have left WA already when
  // `dropped` is true.
  hooks.released = function (bytes, dropped) {
    const ids = i32Of(bytes), n = ids.length;
    if (!dropped) for (let k = 0; k < n; k++) WM.delete(ids[k]);
    if (activeId >= 0) {
      for (let k = 0; k < n; k++) if (ids[k] === activeId) activeId = -1;
    }
    if (canvasGoneHook) canvasGoneHook(ids);
    CANVAS_CTX.forget(ids);
    // Most of these are empty on most pages: an empty one is passed over.
    // One with far fewer entries than there are freed ids has each entry
    // looked up among the ids (ascending, as the sweep frees them) instead.
    const byId = [svgElems, mathElems, elemNs, attrNsOf, templateDocs, inertDocs, templates, templateHosts, scriptMade,
      moRegs, moTransients, slotSeen, slotDirty, imgWaiters, ceMovedIn];
    for (const def of ceByName.values()) byId.push(def.upgradedIds);
    const freed = (_, id) => {
      if (typeof id !== "number") return false;
      let lo = 0, hi = n;
      while (lo < hi) {
        const mid = (lo + hi) >>> 1;
        if (ids[mid] < id) lo = mid + 1;
        else hi = mid;
      }
      return lo < n && ids[lo] === id;
    };
    for (let m = 0; m < byId.length; m++) {
      const set = byId[m];
      if (set.size === 0) continue;
      if (set.size * 16 < n) set.forEach((v, id) => { if (freed(v, id)) set.delete(id); });
      else for (let k = 0; k < n; k++) set.delete(ids[k]);
    }
    templateHostCount = templateHosts.size;
  };
  function idOf(n, what) {
    if (n === null || n === undefined || typeof n !== "object" || n[ID] === undefined) {
      throw new TypeError("Failed to execute '" + (what || "operation") + "': parameter is not of type 'Node'.");
    }
    return n[ID];
  }
  // A new wrapper object: `proto`, the node id under ID and, for an element,
  // its tag under TAG (fixed, hidden properties made in one native call).
  const newWrapper = N.newWrapper;
  function mk(proto, id) {
    const el = N.nt(id) === 1;
    const w = newWrapper(proto, ID, id, el ? TAG : undefined, el ? N.tag(id) : undefined);
    WM.set(id, w);
    return w;
  }
  function makeWrapper(id) {
    const t = N.nt(id);
    let proto;
    if (t === 1) return makeElement(id);
    if (t === 3) proto = Text.prototype;
    else if (t === 8) proto = Comment.prototype;
    else if (t === 9) proto = id === 0 ? HTMLDocument.prototype : Document.prototype;
    else if (t === 10) proto = DocumentType.prototype;
    else if (t === 11) {
      const shadow = typeof ShadowRoot === "function" && typeof N.host === "function" && N.host(id) >= 0;
      proto = shadow ? ShadowRoot.prototype : DocumentFragment.prototype;
    } else return null;
    return newWrapper(proto, ID, id);
  }
  // `inSvg`, when known, is the answer of the inSvg native for the element.
  function elementClass(id, name, inSvg) {
    if (elemNs.size !== 0) {
      const named = elemNs.get(id);
      if (named !== undefined) return namedClass(named, name);
    }
    const svg = svgElems.has(id), math = !svg && mathElems.has(id);
    const space = svg ? 1 : math ? 0 : inSvg === undefined ? N.inSvg(id) : inSvg;
    if (space === 1) {
      return SVG_PROTOS.get(name) || SVGElement;
    }
    if (space === 2) return XMLElement;
    if (math || space === 3) return MathMLElement;
    const def = ceByName.size === 0 ? undefined : ceByName.get(name);
    if (def && def.upgradedIds.has(id)) return def.ctor;
    return HTML_PROTOS.get(name) || (name.includes("-") ? HTMLElement : unknownElementClass);
  }
  // The class of an element of `elemNs`: an HTML one by its local name in
  // the XHTML namespace, else that of elements of XML documents.
  function namedClass(named, name) {
    if (named.ns !== HTMLNS) return XMLElement;
    const local = named.prefix === null ? name : strSlice(name, named.prefix.length + 1);
    return HTML_PROTOS.get(local) || (local.includes("-") ? HTMLElement : unknownElementClass);
  }
  function makeElement(id, name = N.tag(id), inSvg = undefined) {
    const cls = elementClass(id, name, inSvg);
    // A parsed MathML element is known by the set from now on, as one made
    // by createElementNS is, so that its namespace is asked of the set alone.
    if (cls === MathMLElement) mathElems.add(id);
    const w = newWrapper(cls.prototype, ID, id, TAG, name);
    if (name === "select" && selectProxy !== null && cls === HTML_PROTOS.get("select")) return selectProxy(w);
    // A template's parsed children are its content: once script can reach
    // the template they move into its content fragment, so that its child
    // list holds only what script appends to the template itself. One
    // without children gets its content on first use, in the document it
    // belongs to by then.
    if (name === "template" && N.fc(id) >= 0 && cls === HTML_PROTOS.get("template")) templateContent(id);
    return name === "form" && formProxy !== null ? formProxy(w) : w;
  }

  // ---- static lists ----
  // Arrays of wrappers with the NodeList or HTMLCollection prototype: indexing,
  // length, iteration and the array methods work; map and the like answer
  // plain arrays.
  function NodeList() { illegal(); }
  NodeList.prototype = Object.create(Array.prototype);
  fixPrototype(NodeList);
  defProps(NodeList.prototype, {
    constructor: NodeList,
    item(i) { const v = this[i >>> 0]; return v === undefined ? null : v; },
    [Symbol.toStringTag]: "NodeList",
  });
  function HTMLCollection() { illegal(); }
  HTMLCollection.prototype = Object.create(Array.prototype);
  fixPrototype(HTMLCollection);
  defProps(HTMLCollection.prototype, {
    constructor: HTMLCollection,
    item(i) { const v = this[i >>> 0]; return v === undefined ? null : v; },
    namedItem(name) {
      name = String(name);
      if (name === "") return null;
      for (const e of this) {
        if (e.id === name || N.attr(e[ID], "name") === name) return e;
      }
      return null;
    },
    [Symbol.toStringTag]: "HTMLCollection",
  });
  for (const C of [NodeList, HTMLCollection]) {
    defineProp(C, Symbol.species, { get: () => Array, configurable: true });
  }
  function listOf(proto, ids) {
    const out = [];
    for (let i = 0, n = ids.length; i < n; i++) {
      const w = W(ids[i]);
      if (w) out[out.length] = w;
    }
    return Object.setPrototypeOf(out, proto);
  }
  function nodeList(ids) { return listOf(NodeList.prototype, ids); }
  function collection(ids) { return listOf(HTMLCollection.prototype, ids); }

  // ---- live lists ----
  // childNodes, children and the getElementsBy* collections are native
  // objects (the liveList native) that read the tree on each access, so
  // nothing is copied when the tree changes and wrappers are made only for
  // the items read. Indexes cannot be set, defined or deleted; other
  // properties behave as on a plain object. A list keeps the wrapper of the
  // node it reads alive, so the node is not released (and its id reused)
  // under it.
  // Taken now, so that page code replacing them cannot reach into the
  // sections that use them.
  const ReflectGet = Reflect.get, ReflectHas = Reflect.has, ReflectSet = Reflect.set;
  const ReflectDelete = Reflect.deleteProperty, ReflectGetDescriptor = Reflect.getOwnPropertyDescriptor;
  const ObjectIsExtensible = Object.isExtensible, ReflectSetProto = Reflect.setPrototypeOf;
  // The array index a key names ("0" to "4294967294" without leading
  // zeros), or -1: the keys the attribute maps answer for themselves.
  function liveIndex(k) {
    // An index starts with a digit: a member name (most keys asked) is told
    // apart by comparing, without reading it as a number.
    if (typeof k !== "string" || k < "0" || k >= ":") return -1;
    const i = +k;
    return i >>> 0 === i && i !== 4294967295 && "" + i === k ? i : -1;
  }
  // The kinds of list: the collections by tag, class and name, a node's
  // child nodes and its child elements; then the HTML collections: a form's
  // controls, a table's rows, a row section's rows, a table's bodies, a
  // row's cells, the options of a select or a datalist and a fieldset's
  // controls.
  const BY_TAG = 0, BY_CLASS = 1, BY_NAME = 2, CHILD_NODES = 3, CHILD_ELEMENTS = 4, BY_LOCAL_NAME = 5;
  const FORM_CONTROLS = 6, TABLE_ROWS = 7, SECTION_ROWS = 8, TABLE_BODIES = 9, ROW_CELLS = 10, SELECT_OPTIONS = 11;
  const FIELDSET_CONTROLS = 12;
  // The keys an element's HTML collections are kept under on its wrapper.
  const ROWS = PrivateSymbol("larkspan.rows", true), BODIES = PrivateSymbol("larkspan.tBodies", true);
  const CELLS = PrivateSymbol("larkspan.cells", true), CONTROLS = PrivateSymbol("larkspan.elements", true);
  const OPTIONS = PrivateSymbol("larkspan.options", true);
  // getElementById: an empty id names no element, even one whose id
  // attribute is present and empty.
  function byNonEmptyId(root, id) { return id === "" ? -1 : N.byId(root, id); }
  function liveFound(proto, kind, root, text) { return N.liveList(proto, root, root[ID], kind, text); }

  // ---- the tree mutation core ----
  // Whether an element is defined. The core below, which runs for every
  // change, reads that count and the observers' (moCount) in place.
  function defining() { return ceByName.size > 0; }
  function queueMutation(type, targetId, extra) { if (moCount !== 0) moQueue(type, targetId, extra); }
  // Only a change in or below a shadow host, or inside a shadow tree, can
  // change slot assignments: one native call tells, before any bookkeeping.
  function watchSlots(id) { if (id >= 0 && typeof slotWatch === "function" && N.slotScopes(id)) slotWatch(id); }

  // The checks of an insertion, in the order browsers make them: the
  // parent's type and the cycle check (checkHierarchy) come before the
  // reference check, the node's own type after it.
  function checkInsert(parentId, cid) {
    checkHierarchy(parentId, cid);
    checkNodeType(cid);
  }
  function checkHierarchy(parentId, cid) {
    const pt = N.nt(parentId);
    if (pt !== 1 && pt !== 9 && pt !== 11) {
      throw domErr("HierarchyRequestError",
        "Failed to execute 'appendChild' on 'Node': This node type does not support this method.");
    }
    if (N.contains(cid, parentId) || composedContains(cid, parentId)) {
      throw domErr("HierarchyRequestError",
        "Failed to execute 'appendChild' on 'Node': The new child element contains the parent.");
    }
  }
  function checkNodeType(cid) {
    if (N.nt(cid) === 9) {
      throw domErr("HierarchyRequestError", "Failed to execute 'appendChild' on 'Node': Nodes of type '#document' " +
        "may not be inserted inside nodes of type '#document'.");
    }
  }
  // Whether `id` lies inside a shadow tree or template content whose host is
  // `cid` or below it: such a move would make the host its own ancestor
  // across the shadow root or the content fragment.
  function composedContains(cid, id) {
    for (let top = N.root(id); N.nt(top) === 11; top = N.root(top)) {
      let h = typeof N.host === "function" ? N.host(top) : -1;
      if (h < 0) h = templateHost(top);
      if (h < 0) return false;
      if (N.contains(cid, h)) return true;
      top = h;
    }
    return false;
  }

  // ---- nodes moving in from other frames ----
  // A node of another same-origin frame's document (its wrapper holds that
  // realm's key, not this one's) is moved into this realm's document before
  // it is inserted or adopted here: it leaves its parent there, and every
  // wrapper of its subtree stays the same object, now this realm's
  // (adoptForeign). Nothing of a cross-origin frame reaches this realm, and
  // foreignSide answers 0 for anything but a same-origin frame's node.
  function isForeign(n) { return n !== null && typeof n === "object" && n[ID] === undefined && N.foreignSide(n) !== 0; }
  // The window of such a node's document, read with its realm's own
  // members; null for a document without one.
  function homeWindow(n) {
    const doc = N.homeRead(n, "Node.ownerDocument get");
    const win = doc === null || doc === undefined ? null : N.homeRead(doc, "Document.defaultView get");
    return win === null || win === undefined ? null : win;
  }
  const ADOPT_REFUSALS = [
    ["HierarchyRequestError", "Nodes of type '#document' may not be inserted into another document."],
    ["HierarchyRequestError", "The node provided is a shadow root, which may not be adopted."],
    ["HierarchyRequestError", "The node holds the frame of the document it would move into."],
    ["NotSupportedError", "This node cannot move to another frame's document."],
  ];
  // Moves the node `n` of another frame's document into this realm's (a
  // fragment's children instead when `children`, gathered in a fragment of
  // this document): what to insert here.
  function adoptToInsert(n, what) {
    const moved = adoptForeign(n, what, true);
    if (typeof moved === "number") return n;
    const frag = W(N.createFrag());
    for (let k = 0; k < moved.length; k++) N.append(frag[ID], moved[k]);
    return frag;
  }
  function adoptForeign(n, what, children = false) {
    const id = N.adoptForeign(n, children);
    if (typeof id !== "number" || id >= 0) return id;
    if (id === -1 && what === "adoptNode") {
      throw domErr("NotSupportedError", "Failed to execute 'adoptNode' on 'Document': The node provided is of type " +
        "'#document', which may not be adopted.");
    }
    const [name, text] = ADOPT_REFUSALS[-id - 1];
    throw domErr(name, "Failed to execute '" + what + "': " + text);
  }
  // The wrapper-keyed caches of objects made for the node (style, token
  // lists, dataset): a node leaving for another frame takes them along, and
  // that realm keeps them under its own keys, each the same object, now
  // reading and writing the node there (takeHeld). The node they were made
  // for here stays (pinned, out of any tree) while such an object lives, so
  // that its id never names another node to a call of this realm's members
  // made on it. The live child lists follow the node by themselves.
  function idCaches() { return [STY, CLS, DS, RELLIST]; }
  // The cached objects of the wrapper `w` of the node `id`, taken off it
  // (null for none), in the order of idCaches.
  function heldObjects(w, id, caches) {
    let held = null;
    for (let c = 0; c < caches.length; c++) {
      if (!hasOwn(w, caches[c])) continue;
      if (held === null) held = [];
      held[c] = w[caches[c]];
      movedPins.add(id, held[c]);
      ReflectDelete(w, caches[c]);
    }
    return held;
  }
  // The objects `held` (heldObjects of another realm) become this realm's
  // for the node `id` and its wrapper `w`: a style declaration and a token
  // list read this document from now on and take this realm's prototypes;
  // a dataset reads through the wrapper wherever the node is. An object a
  // page made non-extensible stays with the node it was made for.
  function takeHeld(w, id, held) {
    const caches = idCaches();
    for (let c = 0; c < caches.length; c++) {
      const obj = held[c];
      if (obj === undefined || !ObjectIsExtensible(obj)) continue;
      if (caches[c] === STY) styleMovedIn(obj, id);
      else if (caches[c] !== DS) N.tokMoved(obj, DOMTokenList.prototype, id);
      defineProp(w, caches[c], { value: obj, configurable: true });
    }
  }
  const movedPins = {
    list: [],
    add(id, held) { this.list.push({ id, ref: new WeakRefOf(held) }); },
    // Pushes the ids still pinned onto `out`, forgetting those whose
    // object is gone.
    collect(out) {
      if (this.list.length === 0) return;
      this.list = this.list.filter(p => p.ref.deref() !== undefined);
      for (let k = 0; k < this.list.length; k++) out.push(this.list[k].id);
    },
  };
  hooks.adoptOut = function (w) {
    const id = w[ID];
    if (id !== undefined && N.par(id) >= 0) removeNode(id);
  };
  // Whether the element `id` is a custom element defined here (or defined
  // where it came from): it stays one of that definition wherever it goes.
  function ceDefined(id) {
    if (ceMovedIn.has(id)) return true;
    const def = ceByName.size === 0 ? undefined : ceByName.get(N.tag(id));
    return def !== undefined && def.upgradedIds.has(id);
  }
  // What the nodes `ids` (leaving for another frame) carry that this realm
  // keeps by id: their namespace marks (svg 1, MathML 2, a defined custom
  // element 4) and form control states (a select's, the option a script
  // chose, by its index).
  hooks.adoptLeave = function (ids) {
    const marks = [], states = [], contents = [], held = [], attrs = [], caches = idCaches();
    for (let k = 0; k < ids.length; k++) {
      const id = ids[k];
      const tag = N.nt(id) === 1 ? N.tag(id) : "";
      marks[k] = (svgElems.has(id) ? 1 : 0) | (mathElems.has(id) ? 2 : 0) | (tag.includes("-") && ceDefined(id) ? 4 : 0);
      states[k] = tag === "input" || tag === "textarea" || tag === "option" ? N.ctlState(id) :
        tag === "select" ? choiceLeaving(id) : undefined;
      // A template's content fragment goes along (the template's children
      // here are empty once its content was made).
      const content = tag === "template" ? templates.get(id) : undefined;
      contents[k] = content === undefined ? null : W(content);
      const w = WA[id];
      held[k] = w === undefined ? null : heldObjects(w, id, caches);
      attrs[k] = w === undefined ? null : attrsLeave(w);
    }
    return { marks, states, contents, held, attrs, observed: moLeave(ids) };
  };
  hooks.adoptEnter = function (ids, carried) {
    if (!carried) return;
    if (carried.observed !== null) moTake(ids, carried.observed);
    for (let k = 0; k < ids.length; k++) {
      const id = ids[k], mark = carried.marks[k], state = carried.states[k];
      if (mark & 1) svgElems.add(id);
      if (mark & 2) mathElems.add(id);
      if (mark & 4) {
        ceMovedIn.add(id);
        reaction(W(id), "adoptedCallback");
      }
      proxyMovedIn(id);
      if (state !== undefined && N.tag(id) === "select") choiceEntering(id, state);
      else if (state !== undefined) N.setCtlState(id, state);
      if (carried.held[k] !== null) takeHeld(W(id), id, carried.held[k]);
      if (carried.attrs[k] !== null) attrsEnter(W(id), carried.attrs[k]);
      const content = carried.contents[k];
      if (content !== null && isForeign(content)) {
        const frag = adoptForeign(content, "adoptNode");
        templates.set(id, frag);
        templateHosts.set(frag, id);
        templateHostCount = templateHosts.size;
        N.tplContent(id, frag);
      }
    }
    gen++;
  };
  // The parent and reference checks of an insertion that do not depend on
  // the node, made before a node of another frame moves for it.
  function checkTarget(parentId, refId) {
    const pt = N.nt(parentId);
    if (pt !== 1 && pt !== 9 && pt !== 11) {
      throw domErr("HierarchyRequestError",
        "Failed to execute 'appendChild' on 'Node': This node type does not support this method.");
    }
    checkReference(parentId, refId);
  }
  function checkReference(parentId, refId) {
    if (refId >= 0 && N.par(refId) !== parentId) {
      throw domErr("NotFoundError", "Failed to execute 'insertBefore' on 'Node': The node before which the new node " +
        "is to be inserted is not a child of this node.");
    }
  }

  function insertNode(parentId, node, refId) {
    // A node of this realm's is the common case, told by one read; anything
    // else is another frame's node, moved here first, or refused.
    const cid = node !== null && typeof node === "object" ? node[ID] : undefined;
    if (cid === undefined) {
      if (!isForeign(node)) idOf(node, "insertBefore");
      checkTarget(parentId, refId);
      insertNode(parentId, adoptToInsert(node, "insertBefore"), refId);
      return node;
    }
    // Without observers, custom element definitions and template contents,
    // an insertion that passes every check in one native call has no
    // consequence but those of what it inserts (and, for a node moved from
    // a parent, the focus check of a removal).
    if (treeWatched === 0 && templateHostCount === 0 && (rangesLive === 0 || !rangesTouchInsert(parentId, cid))) {
      const info = N.insertQuick(parentId, cid, refId);
      if (info >= 0) {
        gen++;
        if (info & 64) {
          gen++;
          if (activeId >= 0 && (N.contains(cid, activeId) || composedContains(cid, activeId))) activeId = -1;
        }
        if (info & 190) afterInsert(cid, info);
        return node;
      }
      // A fragment's children that need no checks but the ones made there,
      // with nothing to start, move in one call too.
      const moved = rangesLive === 0 ? N.insertFragQuick(parentId, cid, refId) : -1;
      if (moved >= 0) {
        if (moved === 0) return node;
        gen++;
        if (trackChildHook) trackChildHook(parentId);
        return node;
      }
    }
    checkHierarchy(parentId, cid);
    checkReference(parentId, refId);
    if (cid === refId) return node;
    checkNodeType(cid);
    watchSlots(parentId);
    if (N.nt(cid) === 11) {
      if (typeof N.host === "function" && N.host(cid) >= 0) {
        throw domErr("HierarchyRequestError",
          "Failed to execute 'insertBefore' on 'Node': A shadow root cannot be inserted.");
      }
      const moved = N.kids(cid);
      if (moved.length === 0) return node;
      if (rangesLive !== 0) rangesReplacingKids(cid);
      for (const k of moved) N.insert(parentId, k, refId);
      if (rangesLive !== 0) rangesInserted(parentId, moved[0], moved.length);
      gen++;
      if (moCount !== 0) {
        queueMutation("childList", parentId, { addedNodes: nodeList(moved), previousSibling: W(N.ps(moved[0])),
          nextSibling: W(refId) });
      }
      for (const k of moved) afterInsert(k);
      if (trackChildHook) trackChildHook(parentId);
      return node;
    }
    if (N.par(cid) >= 0) removeNode(cid);
    N.insert(parentId, cid, refId);
    if (rangesLive !== 0) rangesInserted(parentId, cid, 1);
    if (trackChildHook && N.tag(cid) === "track") trackChildHook(parentId);
    gen++;
    if (moCount !== 0) {
      queueMutation("childList", parentId, { addedNodes: nodeList([cid]), previousSibling: W(N.ps(cid)),
        nextSibling: W(N.nx(cid)) });
    }
    afterInsert(cid);
    return node;
  }

  function removeNode(cid) {
    if (rangesLive !== 0) rangesRemoving(cid);
    // Without observers or custom element definitions, a removal that moves
    // no slot assignment and concerns no media or track element has no
    // consequence but the focus check, and is made in one native call.
    if (treeWatched === 0) {
      const done = N.detachQuick(cid);
      if (done === 0) return;
      if (done > 0) {
        gen++;
        if (activeId >= 0 && (N.contains(cid, activeId) || composedContains(cid, activeId))) activeId = -1;
        return;
      }
    }
    const parentId = N.par(cid);
    if (parentId < 0) return;
    const wasConnected = ceByName.size > 0 && N.conn(cid);
    watchSlots(parentId);
    if (moCount !== 0) {
      const prev = N.ps(cid), next = N.nx(cid);
      N.detach(cid);
      queueMutation("childList", parentId, { removedNodes: nodeList([cid]), previousSibling: W(prev), nextSibling: W(next) });
      moTransient(cid, parentId);
    } else {
      N.detach(cid);
    }
    gen++;
    const media = typeof hooks.mediaRemoved === "function";
    const tag = trackChildHook || media ? N.tag(cid) : undefined;
    if (trackChildHook && tag === "track") trackChildHook(parentId);
    if (media && (tag === "video" || tag === "audio")) hooks.mediaRemoved(W(cid));
    // The focused element may sit in a shadow tree of the removed subtree.
    if (activeId >= 0 && (N.contains(cid, activeId) || composedContains(cid, activeId))) activeId = -1;
    if (wasConnected) ceDisconnect(cid);
  }

  // Whether the focused element lies among the descendants of `id`, or in a
  // shadow tree hosted by one of them: replacing the children of `id` drops
  // it. The shadow tree of `id` itself stays with it.
  function focusBelow(id) {
    if (activeId < 0 || activeId === id) return false;
    if (N.contains(id, activeId)) return true;
    for (let top = N.root(activeId); N.nt(top) === 11; top = N.root(top)) {
      const h = typeof N.host === "function" ? N.host(top) : -1;
      if (h < 0 || h === id) return false;
      if (N.contains(id, h)) return true;
      top = h;
    }
    return false;
  }
  // Replaces the children of `id` by calling change(id, arg), a native or a
  // function that changes only the tree, and then runs the consequences.
  // Without observers or custom element definitions there are none beyond
  // the slot and track checks and the focus, and no child list is read.
  function replaceAllChildren(id, change, arg) {
    // A focused element below goes with the old children, as on removal.
    const dropsFocus = focusBelow(id);
    if (rangesLive !== 0) rangesReplacingKids(id);
    if (treeWatched === 0) {
      watchSlots(id);
      change(id, arg);
      gen++;
      if (dropsFocus) activeId = -1;
      if (trackChildHook) trackChildHook(id);
      svgImagesIn(id, arg);
      return;
    }
    const old = treeWatched !== 0 ? N.kids(id) : null;
    if (ceByName.size > 0 && N.conn(id)) for (let i = 0; i < old.length; i++) ceDisconnect(old[i]);
    watchSlots(id);
    change(id, arg);
    gen++;
    if (dropsFocus) activeId = -1;
    if (trackChildHook) trackChildHook(id);
    const added = treeWatched !== 0 ? N.kids(id) : null;
    if (moCount !== 0 && (old.length || added.length)) {
      queueMutation("childList", id, { removedNodes: nodeList(old), addedNodes: nodeList(added) });
      moTransient(old, id);
    }
    if (ceByName.size > 0) {
      for (let i = 0; i < added.length; i++) afterInsert(added[i]);
    } else {
      svgImagesIn(id, arg);
    }
  }
  // The SVG pictures new children parsed from markup hold load, in the
  // document or out of it, as the parser's do, but not in a fragment such
  // as a template's contents; only markup naming an image element can
  // hold one.
  function svgImagesIn(id, markup) {
    if (typeof markup !== "string" || !/<image/i.test(markup)) return;
    if (!N.conn(id)) {
      let top = id;
      for (let p = N.par(top); p >= 0; p = N.par(p)) top = p;
      if (N.nt(top) === 11) return;
    }
    for (const i of selfAndBelow(id, "image")) svgImageConnected(i);
  }

  // `info` is the insertedInfo native's answer for the inserted node, when
  // the caller has it.
  function afterInsert(id, info = N.insertedInfo(id)) {
    if (!(info & 1)) return;
    if ((info & 4) && ceByName.size > 0) ceConnect(id);
    if (info & 2) for (const s of N.takeScripts(id)) startScript(s, false);
    if (info & 8) {
      for (const l of selfAndBelow(id, "link")) linkConnected(l);
    }
    if (info & 32) {
      for (const i of selfAndBelow(id, "img")) imgConnected(i);
    }
    if (info & 128) {
      for (const i of selfAndBelow(id, "image")) svgImageConnected(i);
    }
    if ((info & 16) && typeof frameBc === "function") {
      const frames = selfAndBelow(id, "iframe");
      for (const f of frames) frameBc(f);
      if (typeof frameIndexSync === "function") frameIndexSync();
      for (const f of frames) {
        if (typeof frameLoadNow === "function" && frameLoadNow(f)) fire(W(f), new Event("load"));
      }
    }
  }
  // The elements below `id` that `keep` accepts, in tree order. The walk
  // climbs back through parents rather than recursing, so a tree a script
  // made thousands of levels deep does not run out of stack.
  function elementsBelow(id, keep, out = []) {
    let k = N.fe(id);
    while (k >= 0) {
      if (keep(k)) out.push(k);
      let next = N.fe(k);
      for (let p = k; next < 0 && p !== id; p = N.par(p)) next = N.ne(p);
      k = next;
    }
    return out;
  }
  // The nearest form ancestor of `id`, or -1. A template's children are its
  // contents, which belong to no form outside the template.
  function formAbove(id) {
    for (let p = N.par(id); p >= 0; p = N.par(p)) {
      const tag = N.tag(p);
      if (tag === "form") return p;
      if (tag === "template") return -1;
    }
    return -1;
  }
  // The node itself when it is an element of that name, then every such
  // element below it in tree order.
  function selfAndBelow(id, name) {
    return elementsBelow(id, k => N.tag(k) === name, N.tag(id) === name ? [id] : []);
  }

  // A node of another frame's document moves into this one as it is
  // converted, as appending it to the fragment the nodes gather in would.
  // The arguments are the members' own rest arrays: indexed loops read
  // them without the iterator a page may have replaced.
  function toNodes(args) {
    const out = [];
    for (let k = 0; k < args.length; k++) {
      const a = args[k];
      if (isNode(a)) out[k] = a;
      else if (isForeign(a)) out[k] = adoptToInsert(a, "append");
      else out[k] = W(N.createText(String(a)));
    }
    return out;
  }
  function nodesToFrag(args) {
    // One node, the common call, goes in as it is, with no list made.
    if (args.length === 1 && isNode(args[0])) return args[0];
    const nodes = toNodes(args);
    if (nodes.length === 1) return nodes[0];
    const fragId = N.createFrag(), frag = W(fragId);
    for (let k = 0; k < nodes.length; k++) insertNode(fragId, nodes[k], -1);
    return frag;
  }

  function setAttr(id, name, value) {
    value = String(value);
    const watched = watchedAttr(id, name);
    // A handler attribute's place among the listeners depends on whether it is new.
    const old = treeWatched !== 0 || watched || (name[0] === "o" && name[1] === "n") ? attrOrNull(id, name) : null;
    N.setAttr(id, name, value);
    if (moCount !== 0) queueMutation("attributes", id, { attributeName: name, oldValue: old });
    if (watched) controlAttrChanged(id, name, old, value);
    attrHook(id, name, old, value);
  }
  // setAttr for an attribute whose change nothing but mutation records and
  // custom element reactions follows (style): with neither observers nor
  // definitions, the write alone.
  function setPlainAttr(id, name, value) {
    if (treeWatched === 0) N.setAttr(id, name, value);
    else setAttr(id, name, value);
  }
  function rmAttr(id, name) {
    const watched = watchedAttr(id, name);
    const old = treeWatched !== 0 || watched ? attrOrNull(id, name) : null;
    if (!N.rmAttr(id, name)) return;
    if (attrNsSet) forgetAttrNs(id, name);
    if (moCount !== 0) queueMutation("attributes", id, { attributeName: name, oldValue: old });
    if (watched) controlAttrChanged(id, name, old, null);
    attrHook(id, name, old, null);
  }
  function forgetAttrNs(id, name) {
    const m = attrNsOf.get(id);
    if (m === undefined || !m.delete(name)) return;
    if (m.size === 0) attrNsOf.delete(id);
  }
  function controlAttrChanged(id, name, old, value) {
    if (name === "type") inputTypeHook(id, old, value);
    else if (name === "size") selectSizeHook(id, old, value);
    else if ((old === null) === (value === null)) return;
    else if (name === "multiple") selectModeHook(id, old !== null);
    else optionDefaultHook(id, value !== null);
  }
  function attrOrNull(id, name) {
    const v = N.attr(id, name);
    return v === undefined ? null : v;
  }
  function attrHook(id, name, old, value) {
    if (name === "slot") watchSlots(N.par(id));
    else if (name === "name" && N.tag(id) === "slot") watchSlots(id);
    if ((name === "width" || name === "height") && canvasResizeHook &&
        (CANVAS_CTX.has(id) || (webglHook && webglHook.has(id)))) {
      canvasResizeHook(id);
    }
    if (name.length > 2 && name[0] === "o" && name[1] === "n") {
      handlerAttributeChanged(id, WM.get(id), strSlice(name, 2), old, value);
    }
    if (ceByName.size > 0) {
      const w = WM.get(id);
      if (w && typeof w.attributeChangedCallback === "function") {
        const def = ceByCtor.get(w.constructor);
        if (def && def.observed && itemIndex(def.observed, name) >= 0 && def.upgradedIds.has(id)) {
          try { w.attributeChangedCallback(name, old, value); } catch (e) { reportError(e); }
        }
      }
    }
    if (name === "src" && trackSrcHook && N.tag(id) === "track") trackSrcHook(id);
    if (name === "src" && N.tag(id) === "img") imgSourceChanged(id, value);
    // An SVG image's href, else its xlink:href, names its picture.
    const imageHref = name === "href" || (name === "xlink:href" && !N.hasAttr(id, "href"));
    if (imageHref && value !== null && N.tag(id) === "image" && typeof G.SVGImageElement === "function" &&
        W(id) instanceof G.SVGImageElement) {
      loadSvgImage(W(id));
    }
    if (name === "src" && value !== null && N.tag(id) === "img") {
      if (!N.conn(id)) {
        loadDetachedImage(W(id));
      } else {
        imageLoaded(id);
      }
    }
  }

  // Sets the data of character data node `id` to `s`, which replaced
  // `count` code units from `at` by `added` ones (all of it by default).
  function setText(id, s, at = 0, count = Infinity, added = s.length) {
    const old = moCount !== 0 ? N.data(id) : null;
    if (rangesLive !== 0) rangesReplaced(id, at, count, added);
    N.setData(id, s);
    queueMutation("characterData", id, { oldValue: old });
  }

  // The browser may have changed the tree between script runs: child lists
  // cached before then are stale. The window section widens this hook.
  hooks.touch = function () {
    gen++;
    if (typeof windowTouch === "function") windowTouch();
  };
