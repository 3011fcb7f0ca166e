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
  let roLayoutGen = -1;
  const IO_STATE = PrivateSymbol("larkspan.intersection");
  const RO_STATE = PrivateSymbol("larkspan.resize");

  function viewStateKey() {
    const [sx, sy] = N.scroll();
    const [vw, vh] = N.viewport();
    return N.layoutGen() + "|" + sx + "," + sy + "|" + vw + "," + vh;
  }
  function observedElement(target, cls) {
    if (!isNode(target)) {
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
    }
    takeRecords() { return []; }
  }

  // The observer's root rectangle in viewport coordinates with its margins, or null.
  function rootRect(observer) {
    const root = observer.root;
    let r;
    if (isNode(root) && N.nt(root[ID]) === 1) {
      if (!N.conn(root[ID])) return null;
      r = viewRect(root[ID]) || [0, 0, 0, 0];
    } else {
      const [vw, vh] = N.viewport();
      r = [0, 0, vw, vh];
    }
    const [top, right, bottom, left] = observer[IO_STATE].margins.map(([v, pct], i) =>
      pct ? v * (i % 2 === 0 ? r[3] : r[2]) / 100 : v);
    return [r[0] - left, r[1] - top, r[2] + left + right, r[3] + top + bottom];
  }
  function intersectionEntry(observer, target, root) {
    const box = targetRect(target[ID]);
    let intersecting = false, ratio = 0, overlap = [0, 0, 0, 0];
    const elementRoot = isNode(observer.root) && N.nt(observer.root[ID]) === 1;
    if (box && root && (!elementRoot || N.contains(observer.root[ID], target[ID]))) {
      const x0 = Math.max(box[0], root[0]), y0 = Math.max(box[1], root[1]);
      const x1 = Math.min(box[0] + box[2], root[0] + root[2]), y1 = Math.min(box[1] + box[3], root[1] + root[3]);
      if (x1 >= x0 && y1 >= y0) {
        intersecting = true;
        overlap = [x0, y0, x1 - x0, y1 - y0];
        const area = box[2] * box[3];
        ratio = area === 0 ? 1 : Math.min(1, (overlap[2] * overlap[3]) / area);
      }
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
      const root = rootRect(observer);
      const s = observer[IO_STATE];
      const entries = [];
      for (const [target, last] of s.targets) {
        const [index, intersecting, entry] = intersectionEntry(observer, target, root);
        if (index === last[0] && intersecting === last[1]) continue;
        s.targets.set(target, [index, intersecting]);
        entries.push(entry);
      }
      if (entries.length > 0) batches.push([observer, s.callback, entries]);
    }
    ioKey = viewStateKey();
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
    }
  }
  const RO_BOXES = new SafeSet(["content-box", "border-box", "device-pixel-content-box"]);
  // The boxes of an observed element: its border box, its content box (inside
  // padding and borders) and where that lies within the border box. An SVG
  // shape's boxes are its bounding box; a non-replaced inline element and an
  // element without a box have empty ones.
  function observedBoxes(target) {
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
    roLayoutGen = N.layoutGen();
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

  function intersectionDue() {
    return pendingIO.length > 0 || (intersectionObservers.size > 0 && viewStateKey() !== ioKey);
  }
  function resizeDue() {
    return pendingRO.length > 0 || (resizeObservers.size > 0 && N.layoutGen() !== roLayoutGen);
  }
  frameLateSteps.push(() => {
    if (intersectionDue()) intersectionStep();
    if (resizeDue()) resizeStep();
  });
  frameWants.push(() => intersectionDue() || resizeDue());

  for (const [k, v] of Object.entries({ IntersectionObserver, IntersectionObserverEntry, ResizeObserver,
    ResizeObserverEntry })) {
    expose(k, v);
  }
