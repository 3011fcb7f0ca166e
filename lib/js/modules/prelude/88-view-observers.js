// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- intersection and resize observers ----
  // Both measure with the geometry natives and deliver after the animation
  // frame callbacks of a frame. While they have work (new targets, or a
  // layout, scroll or viewport change since the last delivery) the page asks
  // for frames, so the browser keeps ticking until they have caught up.
  const intersectionObservers = new SafeSet();
  let pendingIO = [];
  let ioKey = "";
  const resizeObservers = new SafeSet();
  let pendingRO = [];
  let roKey = "";
  const IO_STATE = PrivateSymbol("larkspan.intersection");
  const RO_STATE = PrivateSymbol("larkspan.resize");

  // What an observer needs of the document of its targets, kept on each
  // window under a key shared by the realms of the runtime: an element of a
  // same-origin frame's document is measured by that frame's realm, which
  // reads its own document, and its answers are plain numbers.
  const VIEW_PROBE = PrivateSymbol("larkspan.viewProbe", true);
  // The probe of the realm of the element `target`: this realm's for its own
  // nodes, the frame's for a node of a same-origin frame's document, null
  // for one of a document without a window.
  function probeOf(target) {
    if (isNode(target)) return viewProbe;
    const win = homeWindow(target);
    return win === null ? null : win[VIEW_PROBE] || null;
  }
  // The probe of the same-origin window above this one, or null at the top
  // and below a window of another origin.
  function parentProbe() {
    const p = N.winParent(SELF);
    if (p < 0 || p === SELF) return null;
    const w = winOf(p);
    return w !== null && !isCrossOriginWindow(w) ? w[VIEW_PROBE] || null : null;
  }
  function viewStateKey() {
    const [sx, sy] = N.scroll();
    const [vw, vh] = N.viewport();
    return N.layoutGen() + "|" + sx + "," + sy + "|" + vw + "," + vh;
  }
  // The state of this window and the same-origin ones above it: an
  // intersection with the top-level viewport changes with any of them.
  function chainStateKey() {
    const up = parentProbe();
    return up === null ? viewStateKey() : viewStateKey() + "/" + up.chainStateKey();
  }
  // The targets' windows' states besides this one's, for targets of other
  // frames' documents among `targets` (an iterable of observed elements).
  // Observers with a target of another frame's document at some time.
  const observersAcross = new SafeSet();
  function foreignKey(targets, own, read) {
    let key = "";
    for (const target of targets) {
      if (isNode(target)) continue;
      const probe = probeOf(target);
      if (probe !== null && probe !== viewProbe) key += "|" + read(probe);
    }
    return key === "" ? own : own + key;
  }
  function observedElement(target, cls) {
    if (!isNode(target) && !(isForeign(target) && target.nodeType === 1)) {
      throw new TypeError("Failed to execute 'observe' on '" + cls + "': parameter 1 is not of type 'Element'.");
    }
    return target;
  }
  // The border box of a node in viewport coordinates, [x, y, width, height], or null.
  function viewRect(id) {
    const r = N.rect(id);
    if (!r) return null;
    const [sx, sy] = N.scroll();
    return [r[0] - sx, r[1] - sy, r[2], r[3]];
  }
  // A target without a box of its own is placed, with no size, at its
  // nearest ancestor that has one; display none anywhere on the way hides it.
  function targetRect(id) {
    if (!N.conn(id)) return null;
    for (let at = id; at >= 0 && N.nt(at) === 1; at = N.par(at)) {
      const r = viewRect(at);
      if (r) return at === id ? r : [r[0], r[1], 0, 0];
      if (N.cstyle(at, "display") === "none") return null;
    }
    return null;
  }
  const toDOMRect = r => new DOMRectReadOnly(r[0], r[1], r[2], r[3]);

  // rootMargin text -> four [value, isPercent] pairs (top, right, bottom, left).
  function parseRootMargin(text) {
    const parts = String(text).trim().split(/\s+/).filter(p => p !== "");
    const bad = () => new SyntaxError(
      "Failed to construct 'IntersectionObserver': rootMargin must be specified in pixels or percent.");
    if (parts.length < 1 || parts.length > 4) throw bad();
    const sides = parts.map(p => {
      const m = /^(-?(?:\d+(?:\.\d*)?|\.\d+))(px|%)?$/.exec(p);
      if (!m || (m[2] === undefined && Number(m[1]) !== 0)) throw bad();
      return [Number(m[1]), m[2] === "%"];
    });
    const [top, right = top, bottom = top, left = right] = sides;
    return [top, right, bottom, left];
  }
  function parseThresholds(value) {
    const list = (Array.isArray(value) ? value : [value === undefined ? 0 : value]).map(Number);
    for (const t of list) {
      if (!(t >= 0 && t <= 1)) {
        throw new RangeError("Failed to construct 'IntersectionObserver': Threshold values must be numbers between 0 and 1");
      }
    }
    if (list.length === 0) list.push(0);
    return Object.freeze(list.sort((a, b) => a - b));
  }

  class IntersectionObserverEntry {
    constructor(init) { Object.assign(this, init); }
  }
  class IntersectionObserver {
    constructor(callback, options) {
      if (typeof callback !== "function") {
        throw new TypeError(
          "Failed to construct 'IntersectionObserver': The callback provided as parameter 1 is not a function.");
      }
      const o = options || {};
      const margins = parseRootMargin(o.rootMargin === undefined ? "0px" : o.rootMargin);
      const thresholds = parseThresholds(o.threshold);
      defineProp(this, IO_STATE, { value: { callback, targets: new SafeMap(), margins } });
      defProps(this, {
        root: o.root === undefined ? null : o.root,
        rootMargin: margins.map(([v, pct]) => v + (pct ? "%" : "px")).join(" "),
        thresholds,
        delay: 0,
        trackVisibility: false,
      });
    }
    observe(target) {
      observedElement(target, "IntersectionObserver");
      const s = this[IO_STATE];
      if (s.targets.has(target)) return;
      s.targets.set(target, [-1, false]);
      if (!isNode(target)) observersAcross.add(this);
      intersectionObservers.add(this);
      pendingIO.push([this, target]);
    }
    unobserve(target) {
      const s = this[IO_STATE];
      s.targets.delete(target);
      if (s.targets.size === 0) intersectionObservers.delete(this);
    }
    disconnect() {
      this[IO_STATE].targets.clear();
      intersectionObservers.delete(this);
      observersAcross.delete(this);
    }
    takeRecords() { return []; }
  }

  // The rectangle `r` grown by the margins (rootMargin pairs).
  function withMargins(r, margins) {
    const [top, right, bottom, left] = margins.map(([v, pct], i) => pct ? v * (i % 2 === 0 ? r[3] : r[2]) / 100 : v);
    return [r[0] - left, r[1] - top, r[2] + left + right, r[3] + top + bottom];
  }
  // The overlap of two rectangles (touching edges overlap with no size), or null.
  function overlapOf(a, b) {
    const x0 = Math.max(a[0], b[0]), y0 = Math.max(a[1], b[1]);
    const x1 = Math.min(a[0] + a[2], b[0] + b[2]), y1 = Math.min(a[1] + a[3], b[1] + b[3]);
    return x1 >= x0 && y1 >= y0 ? [x0, y0, x1 - x0, y1 - y0] : null;
  }
  // Where this window's viewport lies in the top-level one: [x, y] of its
  // origin and the part of the top-level viewport the frames above it let
  // show (null for no part), found through the same-origin windows above.
  function placeInTop() {
    const up = parentProbe();
    if (up === null) return { at: [0, 0], clip: undefined };
    const frame = N.winFrameElement();
    const above = up.placeInTop();
    const box = frame === null ? null : up.contentBox(frame);
    if (box === null || above.clip === null) return { at: above.at, clip: null };
    const shown = [box[0] + above.at[0], box[1] + above.at[1], box[2], box[3]];
    return { at: [shown[0], shown[1]], clip: above.clip === undefined ? shown : overlapOf(shown, above.clip) };
  }
  // The content box of this document's frame element `el` in viewport
  // coordinates, or null when it shows nothing.
  function contentBox(el) {
    const id = el[ID];
    const r = id === undefined ? null : targetRect(id);
    if (r === null) return null;
    const side = name => cssPx(id, "padding-" + name) + cssPx(id, "border-" + name + "-width");
    const left = side("left"), top = side("top");
    return [r[0] + left, r[1] + top, Math.max(0, r[2] - left - side("right")), Math.max(0, r[3] - top - side("bottom"))];
  }
  // The geometry of an entry for `target`, an element of this document,
  // against `root` (an element, or anything else for the implicit root) with
  // `margins`, in this document's viewport coordinates: [box, overlap or
  // null, root bounds or null]. The implicit root is the top-level viewport,
  // reached through the same-origin frames above this one (the frame's own
  // viewport below one of another origin); the frames on the way clip what
  // shows of the target. A root of another document sees nothing of it.
  function intersectionGeometry(target, root, margins) {
    const id = target[ID];
    const rootType = root !== null && typeof root === "object" ? root.nodeType : 0;
    const elementRoot = rootType === 1;
    if ((rootType === 1 || rootType === 9) && !isNode(root)) return [[0, 0, 0, 0], null, [0, 0, 0, 0]];
    const box = targetRect(id);
    if (elementRoot) {
      if (!N.conn(root[ID])) return [box, null, null];
      const bounds = withMargins(viewRect(root[ID]) || [0, 0, 0, 0], margins);
      return [box, box && N.contains(root[ID], id) ? overlapOf(box, bounds) : null, bounds];
    }
    // A document root is the document's own viewport.
    const up = rootType === 9 ? null : parentProbe();
    if (up === null) {
      const [vw, vh] = N.viewport();
      const bounds = withMargins([0, 0, vw, vh], margins);
      return [box, box && overlapOf(box, bounds), bounds];
    }
    const place = placeInTop();
    const [tw, th] = up.topViewport();
    const bounds = withMargins([0, 0, tw, th], margins);
    if (box === null || place.clip === null) return [box, null, bounds];
    const [ax, ay] = place.at;
    const seen = overlapOf([box[0] + ax, box[1] + ay, box[2], box[3]], place.clip);
    const hit = seen && overlapOf(seen, bounds);
    return [box, hit && [hit[0] - ax, hit[1] - ay, hit[2], hit[3]], bounds];
  }
  function topViewport() {
    const up = parentProbe();
    return up === null ? N.viewport() : up.topViewport();
  }
  function intersectionEntry(observer, target) {
    const probe = probeOf(target);
    const [box, hit, root] = probe === null ? [null, null, null] :
      probe.intersectionGeometry(target, observer.root, observer[IO_STATE].margins);
    let intersecting = false, ratio = 0, overlap = [0, 0, 0, 0];
    if (box && hit) {
      intersecting = true;
      overlap = hit;
      const area = box[2] * box[3];
      ratio = area === 0 ? 1 : Math.min(1, (overlap[2] * overlap[3]) / area);
    }
    const thresholds = observer.thresholds;
    let index = 0;
    if (intersecting) {
      index = thresholds.findIndex(t => t > ratio);
      if (index < 0) index = thresholds.length;
    }
    const entry = new IntersectionObserverEntry({ target, isIntersecting: intersecting, intersectionRatio: ratio,
      boundingClientRect: toDOMRect(box || [0, 0, 0, 0]), intersectionRect: toDOMRect(overlap),
      rootBounds: root ? toDOMRect(root) : null, time: N.now(), isVisible: intersecting });
    return [index, intersecting, entry];
  }
  function deliver(batches) {
    for (const [observer, callback, entries] of batches) {
      try { ReflectApply(callback, observer, [entries, observer]); } catch (e) { reportError(e); }
    }
  }
  function intersectionStep() {
    pendingIO = [];
    const batches = [];
    for (const observer of intersectionObservers) {
      const s = observer[IO_STATE];
      const entries = [];
      for (const [target, last] of s.targets) {
        const [index, intersecting, entry] = intersectionEntry(observer, target);
        if (index === last[0] && intersecting === last[1]) continue;
        s.targets.set(target, [index, intersecting]);
        entries.push(entry);
      }
      if (entries.length > 0) batches.push([observer, s.callback, entries]);
    }
    ioKey = intersectionKey();
    deliver(batches);
  }

  class ResizeObserverEntry {
    constructor(init) { Object.assign(this, init); }
  }
  class ResizeObserver {
    constructor(callback) {
      if (typeof callback !== "function") {
        throw new TypeError(
          "Failed to construct 'ResizeObserver': The callback provided as parameter 1 is not a function.");
      }
      defineProp(this, RO_STATE, { value: { callback, targets: new SafeMap() } });
    }
    observe(target, options) {
      observedElement(target, "ResizeObserver");
      const box = options === undefined || options === null || options.box === undefined ? "content-box" :
        String(options.box);
      if (!RO_BOXES.has(box)) {
        throw new TypeError("Failed to execute 'observe' on 'ResizeObserver': Failed to read the 'box' property from " +
          "'ResizeObserverOptions': The provided value '" + box + "' is not a valid enum value of type " +
          "ResizeObserverBoxOptions.");
      }
      const s = this[RO_STATE];
      const known = s.targets.get(target);
      if (known && known.box === box) return;
      s.targets.set(target, { box, size: null });
      if (!isNode(target)) observersAcross.add(this);
      resizeObservers.add(this);
      pendingRO.push([this, target]);
    }
    unobserve(target) {
      const s = this[RO_STATE];
      s.targets.delete(target);
      if (s.targets.size === 0) resizeObservers.delete(this);
    }
    disconnect() {
      this[RO_STATE].targets.clear();
      resizeObservers.delete(this);
      observersAcross.delete(this);
    }
  }
  const RO_BOXES = new SafeSet(["content-box", "border-box", "device-pixel-content-box"]);
  // The boxes of an observed element: its border box, its content box (inside
  // padding and borders) and where that lies within the border box. An SVG
  // shape's boxes are its bounding box; a non-replaced inline element and an
  // element without a box have empty ones.
  function observedBoxes(target) {
    if (!isNode(target)) {
      const probe = probeOf(target);
      return probe === null ? { border: [0, 0], content: [0, 0], at: [0, 0] } : probe.observedBoxes(target);
    }
    const id = target[ID];
    const none = { border: [0, 0], content: [0, 0], at: [0, 0] };
    const r = N.rect(id);
    if (!r) return none;
    if (elementNs(target) === SVGNS && N.tag(id) !== "svg") {
      if (!(target instanceof SVGGraphicsElement)) return none;
      const b = ReflectApply(SVGGraphicsElement.prototype.getBBox, target, []);
      return { border: [b.width, b.height], content: [b.width, b.height], at: [0, 0] };
    }
    if (N.cstyle(id, "display") === "inline" && !REPLACED_TAGS.has(N.tag(id))) return none;
    const side = name => cssPx(id, "padding-" + name) + cssPx(id, "border-" + name + "-width");
    const left = side("left"), top = side("top");
    return { border: [r[2], r[3]], content: [Math.max(0, r[2] - left - side("right")), Math.max(0, r[3] - top -
      side("bottom"))], at: [cssPx(id, "padding-left"), cssPx(id, "padding-top")] };
  }
  const REPLACED_TAGS = new SafeSet(["img", "video", "canvas", "iframe", "embed", "object", "input", "select",
    "textarea", "button", "svg"]);
  function observedSize(boxes, box) { return box === "border-box" ? boxes.border : boxes.content; }
  function resizeStep() {
    const pending = pendingRO;
    pendingRO = [];
    roKey = resizeKey();
    const measured = new SafeMap();
    const found = new SafeMap();
    const boxesOf = target => {
      if (!measured.has(target)) measured.set(target, observedBoxes(target));
      return measured.get(target);
    };
    const report = (observer, target, state) => {
      const boxes = boxesOf(target);
      state.size = observedSize(boxes, state.box);
      const sizes = pair => [{ inlineSize: pair[0], blockSize: pair[1] }];
      if (!found.has(observer)) found.set(observer, []);
      found.get(observer).push(new ResizeObserverEntry({ target,
        contentRect: new DOMRectReadOnly(boxes.at[0], boxes.at[1], boxes.content[0], boxes.content[1]),
        borderBoxSize: sizes(boxes.border), contentBoxSize: sizes(boxes.content),
        devicePixelContentBoxSize: sizes(boxes.content.map(v => v * N.dpr())) }));
    };
    for (const [observer, target] of pending) {
      const state = observer[RO_STATE].targets.get(target);
      if (state && state.size === null) report(observer, target, state);
    }
    for (const observer of resizeObservers) {
      for (const [target, state] of observer[RO_STATE].targets) {
        if (state.size === null) continue;
        const size = observedSize(boxesOf(target), state.box);
        if (size[0] !== state.size[0] || size[1] !== state.size[1]) report(observer, target, state);
      }
    }
    deliver(Array.from(found, ([observer, entries]) => [observer, observer[RO_STATE].callback, entries]));
  }

  // What the observers' answers depend on: the state of this window and
  // the ones above it, and the layouts and states of the other frames'
  // documents their targets are in.
  // `key` extended by what `probeKey` reads of the other frames' documents
  // holding targets of the observers that watch across frames.
  function keyAcross(observers, state, key, probeKey) {
    if (observersAcross.size === 0) return key;
    for (const observer of observers) {
      if (observersAcross.has(observer)) key = foreignKey(observer[state].targets.keys(), key, probeKey);
    }
    return key;
  }
  function intersectionKey() {
    return keyAcross(intersectionObservers, IO_STATE, chainStateKey(), probe => probe.chainStateKey());
  }
  function resizeKey() {
    return keyAcross(resizeObservers, RO_STATE, String(N.layoutGen()), probe => probe.layoutGen());
  }
  function intersectionDue() {
    return pendingIO.length > 0 || (intersectionObservers.size > 0 && intersectionKey() !== ioKey);
  }
  function resizeDue() {
    return pendingRO.length > 0 || (resizeObservers.size > 0 && resizeKey() !== roKey);
  }
  const viewProbe = { observedBoxes, intersectionGeometry, chainStateKey, placeInTop, contentBox, topViewport,
    layoutGen: () => N.layoutGen() };
  defineProp(G, VIEW_PROBE, { value: viewProbe });
  frameLateSteps.push(() => {
    if (intersectionDue()) intersectionStep();
    if (resizeDue()) resizeStep();
  });
  frameWants.push(() => intersectionDue() || resizeDue());

  for (const [k, v] of Object.entries({ IntersectionObserver, IntersectionObserverEntry, ResizeObserver,
    ResizeObserverEntry })) {
    expose(k, v);
  }
