// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- geometry values and the page boxes behind the element geometry members ----
  // The kind of geometry value an object was made as, by the numbering of
  // clone records; a page object that only inherits from an interface's
  // prototype has none.
  const GEOMETRY = PrivateSymbol("larkspan.geometry");
  class DOMRectReadOnly {
    constructor(x = 0, y = 0, width = 0, height = 0) {
      this[GEOMETRY] = this instanceof DOMRect ? 3 : 2;
      this.x = +x;
      this.y = +y;
      this.width = +width;
      this.height = +height;
    }
    get top() { return Math.min(this.y, this.y + this.height); }
    get left() { return Math.min(this.x, this.x + this.width); }
    get bottom() { return Math.max(this.y, this.y + this.height); }
    get right() { return Math.max(this.x, this.x + this.width); }
    toJSON() {
      const { x, y, width, height, top, right, bottom, left } = this;
      return { x, y, width, height, top, right, bottom, left };
    }
    static fromRect(r = {}) { return new this(r.x, r.y, r.width, r.height); }
  }
  class DOMRect extends DOMRectReadOnly {}
  class DOMPointReadOnly {
    constructor(x = 0, y = 0, z = 0, w = 1) {
      this[GEOMETRY] = this instanceof DOMPoint ? 1 : 0;
      if (this instanceof DOMPoint) {
        this.x = x;
        this.y = y;
        this.z = z;
        this.w = w;
        return;
      }
      // A read-only point's numbers do not change.
      const values = { x, y, z, w };
      for (const k in values) defineProp(this, k, { value: values[k], enumerable: true, configurable: true });
    }
    static fromPoint(p = {}) { return new this(p.x, p.y, p.z, p.w); }
    // The point under a matrix (an SVGMatrix, a DOMMatrix or a
    // DOMMatrixInit), in all four coordinates.
    matrixTransform(m) { return DOMMatrixReadOnly.fromMatrix(m).transformPoint(this); }
  }
  class DOMPoint extends DOMPointReadOnly {}
  // A quadrilateral of four points, each a DOMPoint of its own the quad
  // hands out as it is.
  const QUAD = PrivateSymbol("larkspan.quad");
  function quadPoints(q) {
    const points = q && q[QUAD];
    if (!points) throw new TypeError("Illegal invocation");
    return points;
  }
  class DOMQuad {
    constructor(p1 = {}, p2 = {}, p3 = {}, p4 = {}) {
      this[QUAD] = [p1, p2, p3, p4].map(p => DOMPoint.fromPoint(p));
    }
    static fromRect(r = {}) {
      const x = r.x === undefined ? 0 : +r.x, y = r.y === undefined ? 0 : +r.y;
      const w = r.width === undefined ? 0 : +r.width, h = r.height === undefined ? 0 : +r.height;
      return new DOMQuad({ x, y }, { x: x + w, y }, { x: x + w, y: y + h }, { x, y: y + h });
    }
    static fromQuad(q = {}) { return new DOMQuad(q.p1, q.p2, q.p3, q.p4); }
    get p1() { return quadPoints(this)[0]; }
    get p2() { return quadPoints(this)[1]; }
    get p3() { return quadPoints(this)[2]; }
    get p4() { return quadPoints(this)[3]; }
    // The smallest rectangle holding the four points; NaN in any of them is
    // NaN in the bounds (Math.min and Math.max keep it).
    getBounds() {
      const [a, b, c, d] = quadPoints(this);
      const left = Math.min(a.x, b.x, c.x, d.x), top = Math.min(a.y, b.y, c.y, d.y);
      const right = Math.max(a.x, b.x, c.x, d.x), bottom = Math.max(a.y, b.y, c.y, d.y);
      return new DOMRect(left, top, right - left, bottom - top);
    }
    toJSON() {
      const [p1, p2, p3, p4] = quadPoints(this);
      return { p1, p2, p3, p4 };
    }
  }

  // ---- geometry values in clone records ----
  // A geometry value as its clone record keeps it: [kind, numbers], the
  // kinds numbered as the native record numbers them; undefined for any
  // other object. A matrix keeps six numbers when it is 2D, sixteen when not.
  const GEOMETRY_KINDS = [DOMPointReadOnly, DOMPoint, DOMRectReadOnly, DOMRect, DOMQuad, DOMMatrixReadOnly, DOMMatrix];
  const pointNumbers = p => [+p.x, +p.y, +p.z, +p.w];
  function geometryRecord(x) {
    if (x === null || typeof x !== "object") return undefined;
    const matrix = x[MATRIX];
    if (matrix) return [x instanceof DOMMatrix ? 6 : 5, matrix.is2D ? sixOf16(matrix.m) : matrix.m.slice()];
    const points = x[QUAD];
    if (points) {
      const n = [];
      for (let i = 0; i < 4; i++) n.push(...pointNumbers(points[i]));
      return [4, n];
    }
    const kind = x[GEOMETRY];
    if (kind === 0 || kind === 1) return [kind, pointNumbers(x)];
    if (kind === 2 || kind === 3) return [kind, [+x.x, +x.y, +x.width, +x.height]];
    return undefined;
  }
  // The geometry value of a clone record's kind and numbers.
  function geometryFromRecord(kind, n) {
    const C = GEOMETRY_KINDS[kind];
    if (kind === 5 || kind === 6) return withState(C, matrixState(n));
    if (kind === 4) {
      const at = i => ({ x: n[i], y: n[i + 1], z: n[i + 2], w: n[i + 3] });
      return new DOMQuad(at(0), at(4), at(8), at(12));
    }
    if (C) return new C(n[0], n[1], n[2], n[3]);
    throw new TypeError("bad clone record");
  }
  // Lists of rectangles are arrays with this prototype.
  function DOMRectList() { illegal(); }
  DOMRectList.prototype = createWith(Array.prototype, { constructor: { value: DOMRectList, writable: true,
    configurable: true } });
  fixPrototype(DOMRectList);
  defProps(DOMRectList.prototype, {
    item(i) {
      const r = this[i];
      return r === undefined ? null : r;
    },
  });

  // The element's border box in document coordinates, [x, y, width, height], or null without a box.
  function docRect(id) { return N.rect(id) || null; }
  // The border box in viewport coordinates, as drawn: the bounding box of
  // where the transforms of the element and of the boxes around it take
  // it; zeros without a box.
  function clientRect(id) {
    const r = N.crect(id);
    if (!r) {
      const s = svgClientBox(id);
      return s ? new DOMRect(s[0], s[1], s[2], s[3]) : new DOMRect(0, 0, 0, 0);
    }
    const [sx, sy] = N.scroll();
    return new DOMRect(r[0] - sx, r[1] - sy, r[2], r[3]);
  }
  // The rectangles of the element's fragments in viewport coordinates, each
  // as drawn; none without a box.
  function clientRects(id) {
    const flat = N.crect(id, true), list = [];
    if (!flat || !flat.length) {
      const s = svgClientBox(id);
      if (s) list.push(new DOMRect(s[0], s[1], s[2], s[3]));
      return list;
    }
    const [sx, sy] = N.scroll();
    for (let i = 0; i < flat.length; i += 4) list.push(new DOMRect(flat[i] - sx, flat[i + 1] - sy, flat[i + 2], flat[i + 3]));
    return list;
  }
  // The elements whose scroll offsets are the page's.
  // The body stands for the page only in quirks mode, as in browsers: in
  // standards mode it scrolls (and measures) as any other element, so that
  // scripts sizing a frame to its body's scrollHeight get the content's.
  function isRootScroller(el) {
    return el === document.documentElement || el === document.scrollingElement ||
      (el === document.body && document.compatMode === "BackCompat");
  }
  // A computed length in px as a number; 0 when there is none.
  function cssPx(id, property) {
    const v = parseFloat(N.cstyle(id, property));
    return Number.isFinite(v) ? v : 0;
  }

  for (const [k, v] of Object.entries({ DOMRectReadOnly, DOMRect, DOMPoint, DOMPointReadOnly, DOMQuad,
    DOMRectList })) {
    expose(k, v);
  }

  // The window's computed-style reader: a new read-only declaration per call,
  // reading live values at every access.
  expose("getComputedStyle", named(function getComputedStyle(element, pseudo) {
    // An element of a same-origin frame's document is styled by its own window.
    if (!isNode(element) && isForeign(element) && element.nodeType === 1 && element.ownerDocument.defaultView) {
      return element.ownerDocument.defaultView.getComputedStyle(element, pseudo);
    }
    if (!isNode(element)) {
      throw new TypeError("Failed to execute 'getComputedStyle' on 'Window': parameter 1 is not of type 'Element'.");
    }
    return styleFor(element[ID], true, pseudoKind(pseudo));
  }, "getComputedStyle"));
  // 0 for none, 1 for ::before, 2 for ::after (either with one colon), 4
  // for ::marker, 3 for any other text.
  function pseudoKind(pseudo) {
    if (pseudo === undefined || pseudo === null) return 0;
    const text = strLower(String(pseudo));
    if (text === "") return 0;
    if (text === "::before" || text === ":before") return 1;
    if (text === "::after" || text === ":after") return 2;
    if (text === "::marker") return 4;
    return 3;
  }
