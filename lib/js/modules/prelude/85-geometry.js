// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- geometry values and the page boxes behind the element geometry members ----
  class DOMRectReadOnly {
    constructor(x = 0, y = 0, width = 0, height = 0) {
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
      const { x, y, width, height, top, left, bottom, right } = this;
      return { x, y, width, height, top, left, bottom, right };
    }
    static fromRect(r = {}) { return new this(r.x, r.y, r.width, r.height); }
  }
  class DOMRect extends DOMRectReadOnly {}
  class DOMPointReadOnly {
    constructor(x = 0, y = 0, z = 0, w = 1) {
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
    if (!r) return new DOMRect(0, 0, 0, 0);
    const [sx, sy] = N.scroll();
    return new DOMRect(r[0] - sx, r[1] - sy, r[2], r[3]);
  }
  // The rectangles of the element's fragments in viewport coordinates, each
  // as drawn; none without a box.
  function clientRects(id) {
    const flat = N.crect(id, true), list = [];
    if (!flat || !flat.length) return list;
    const [sx, sy] = N.scroll();
    for (let i = 0; i < flat.length; i += 4) list.push(new DOMRect(flat[i] - sx, flat[i + 1] - sy, flat[i + 2], flat[i + 3]));
    return list;
  }
  // The elements whose scroll offsets are the page's.
  function isRootScroller(el) {
    return el === document.documentElement || el === document.body || el === document.scrollingElement;
  }
  // A computed length in px as a number; 0 when there is none.
  function cssPx(id, property) {
    const v = parseFloat(N.cstyle(id, property));
    return Number.isFinite(v) ? v : 0;
  }

  for (const [k, v] of Object.entries({ DOMRectReadOnly, DOMRect, DOMPoint, DOMPointReadOnly, DOMRectList })) {
    expose(k, v);
  }

  // The window's computed-style reader: a new read-only declaration per call,
  // reading live values at every access.
  expose("getComputedStyle", named(function getComputedStyle(element, pseudo) {
    if (!isNode(element)) {
      throw new TypeError("Failed to execute 'getComputedStyle' on 'Window': parameter 1 is not of type 'Element'.");
    }
    return styleFor(element[ID], true, pseudo !== undefined && pseudo !== null && String(pseudo) !== "");
  }, "getComputedStyle"));
