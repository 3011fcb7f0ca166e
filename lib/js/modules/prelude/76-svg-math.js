// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- SVG and MathML elements ----
  SVGElement = class SVGElement extends Element {
    constructor() { illegal(); }
    // An SVGAnimatedString, the same object at every read; className itself
    // is read-only, its baseVal writes the attribute.
    get className() { return animatedString(this, "class"); }
    get ownerSVGElement() { return nearestSvg(this[ID]); }
    get viewportElement() { return nearestSvg(this[ID]); }
    get tabIndex() {
      const n = parseInt(N.attr(this[ID], "tabindex"), 10);
      return Number.isNaN(n) ? -1 : n;
    }
    set tabIndex(v) { setAttr(this[ID], "tabindex", String(v | 0)); }
    focus(options) { focusAndShow(this, options); }
    blur() { blurEl(this); }
    get nonce() { return N.attr(this[ID], "nonce") || ""; }
  };
  defProps(SVGElement.prototype, styleMembers());
  // A live animated string over attribute `attr` (href: also xlink:href),
  // one object per element and attribute.
  const STRINGS = new SafeWeakMap();  // element wrapper -> Map(attr -> animated string)
  function animatedString(el, attr) {
    let map = STRINGS.get(el);
    if (!map) STRINGS.set(el, map = new SafeMap());
    let value = map.get(attr);
    if (!value) {
      const id = el[ID];
      const read = () => {
        let v = N.attr(id, attr);
        if (v === undefined && attr === "href") v = N.attr(id, "xlink:href");
        return v === undefined ? "" : v;
      };
      value = ObjectCreate(SVGAnimatedString.prototype);
      defineProp(value, "baseVal", { get: read, set: v => setAttr(id, attr, String(v)), enumerable: true });
      defineProp(value, "animVal", { get: read, enumerable: true });
      map.set(attr, value);
    }
    return value;
  }
  class SVGAnimatedString {
    constructor() { illegal(); }
  }
  expose("SVGAnimatedString", SVGAnimatedString);
  // The nearest svg element above `id`: the search starts at the parent; an
  // element without a parent has none.
  function nearestSvg(id) {
    for (let p = N.par(id); p >= 0; p = N.par(p)) {
      if (N.nt(p) === 1 && N.tag(p) === "svg") return W(p);
    }
    return null;
  }

  // ---- SVG geometry values: SVGMatrix, SVGPoint, SVGRect, SVGTransform ----
  // Six numbers a to f of an affine transform; a matrix held by a transform
  // tells it of every change (`onChange`), so the transform becomes a matrix
  // one and its list rewrites the attribute.
  const SVG_SIX = PrivateSymbol("larkspan.svgSix");
  const SVG_WATCH = PrivateSymbol("larkspan.svgWatch");
  function svgInvertible(n) { return n[0] * n[3] - n[1] * n[2] !== 0; }
  function svgInverse(n) {
    const det = n[0] * n[3] - n[1] * n[2];
    return [n[3] / det, -n[1] / det, -n[2] / det, n[0] / det, (n[2] * n[5] - n[3] * n[4]) / det,
      (n[1] * n[4] - n[0] * n[5]) / det];
  }
  const DEG = Math.PI / 180;
  function rotation(deg) {
    const r = Number(deg) * DEG, c = Math.cos(r), s = Math.sin(r);
    return [c, s, -s, c, 0, 0];
  }
  class SVGMatrix {
    constructor() { illegal(); }
  }
  function newSvgMatrix(n, watch) {
    const m = ObjectCreate(SVGMatrix.prototype);
    m[SVG_SIX] = n.slice();
    m[SVG_WATCH] = watch || null;
    return m;
  }
  function svgMatrixOp(m, n) {
    if (!(m && m[SVG_SIX])) throw new TypeError("Illegal invocation");
    return newSvgMatrix(product(m[SVG_SIX], n));
  }
  for (let i = 0; i < 6; i++) {
    const key = "abcdef"[i];
    defineProp(SVGMatrix.prototype, key, {
      get: named(function () { return this[SVG_SIX][i]; }, "get " + key),
      set: named(function (v) {
        const n = Number(v);
        if (!Number.isFinite(n)) {
          throw new TypeError("Failed to set the '" + key + "' property on 'SVGMatrix': The provided double value is non-finite.");
        }
        this[SVG_SIX][i] = n;
        if (this[SVG_WATCH]) this[SVG_WATCH]();
      }, "set " + key),
      enumerable: true, configurable: true,
    });
  }
  defProps(SVGMatrix.prototype, {
    multiply(o) {
      if (!(o && o[SVG_SIX])) {
        throw new TypeError("Failed to execute 'multiply' on 'SVGMatrix': parameter 1 is not of type 'SVGMatrix'.");
      }
      return svgMatrixOp(this, o[SVG_SIX]);
    },
    inverse() {
      if (!svgInvertible(this[SVG_SIX])) {
        throw domErr("InvalidStateError", "Failed to execute 'inverse' on 'SVGMatrix': The matrix is not invertible.");
      }
      return newSvgMatrix(svgInverse(this[SVG_SIX]));
    },
    translate(x, y) { return svgMatrixOp(this, [1, 0, 0, 1, Number(x), Number(y)]); },
    scale(s) { return svgMatrixOp(this, [Number(s), 0, 0, Number(s), 0, 0]); },
    scaleNonUniform(sx, sy) { return svgMatrixOp(this, [Number(sx), 0, 0, Number(sy), 0, 0]); },
    rotate(deg) { return svgMatrixOp(this, rotation(deg)); },
    rotateFromVector(x, y) {
      x = Number(x);
      y = Number(y);
      if (x === 0 || y === 0) {
        throw domErr("InvalidAccessError", "Failed to execute 'rotateFromVector' on 'SVGMatrix': Arguments cannot be zero.");
      }
      return svgMatrixOp(this, rotation(Math.atan2(y, x) / DEG));
    },
    flipX() { return svgMatrixOp(this, [-1, 0, 0, 1, 0, 0]); },
    flipY() { return svgMatrixOp(this, [1, 0, 0, -1, 0, 0]); },
    skewX(deg) { return svgMatrixOp(this, [1, 0, Math.tan(Number(deg) * DEG), 1, 0, 0]); },
    skewY(deg) { return svgMatrixOp(this, [1, Math.tan(Number(deg) * DEG), 0, 1, 0, 0]); },
  });
  // The six numbers of a matrix argument: an SVGMatrix, a DOMMatrix or a
  // DOMMatrixInit.
  function anySix(m) { return otherSix(m); }

  // Points and rectangles keep their numbers in a slot, read and written
  // through accessors of their prototype.
  const SVG_NUMS = PrivateSymbol("larkspan.svgNumbers");
  function numberAccessors(proto, keys, type) {
    for (let i = 0; i < keys.length; i++) {
      const key = keys[i];
      defineProp(proto, key, {
        get: named(function () { return this[SVG_NUMS][i]; }, "get " + key),
        set: named(function (v) {
          const n = Number(v);
          if (!Number.isFinite(n)) {
            throw new TypeError("Failed to set the '" + key + "' property on '" + type + "': The provided float value is non-finite.");
          }
          this[SVG_NUMS][i] = Math.fround(n);
          if (this[SVG_WATCH]) this[SVG_WATCH]();
        }, "set " + key),
        enumerable: true, configurable: true,
      });
    }
  }
  class SVGPoint {
    constructor() { illegal(); }
    matrixTransform(m) {
      const [a, b, c, d, e, f] = anySix(m), x = this.x, y = this.y;
      return newSvgPoint(a * x + c * y + e, b * x + d * y + f);
    }
  }
  numberAccessors(SVGPoint.prototype, ["x", "y"], "SVGPoint");
  function newSvgPoint(x, y) {
    const p = ObjectCreate(SVGPoint.prototype);
    p[SVG_NUMS] = [Math.fround(x), Math.fround(y)];
    return p;
  }
  class SVGRect {
    constructor() { illegal(); }
  }
  numberAccessors(SVGRect.prototype, ["x", "y", "width", "height"], "SVGRect");
  function newSvgRect(x, y, w, h) {
    const r = ObjectCreate(SVGRect.prototype);
    r[SVG_NUMS] = [x, y, w, h].map(Math.fround);
    return r;
  }
  // One transform of a list: its type, the matrix it makes, its angle and
  // the rotation centre it was written with.
  class SVGTransform {
    constructor() { illegal(); }
    get type() { return this[SVG_SIX].type; }
    get angle() { return this[SVG_SIX].angle; }
    get matrix() {
      const state = this[SVG_SIX];
      if (!state.matrix) {
        state.matrix = newSvgMatrix(state.six, () => {
          state.six = state.matrix[SVG_SIX].slice();
          state.type = 1;
          state.angle = 0;
          state.args = null;
          if (state.owner) state.owner();
        });
      }
      return state.matrix;
    }
    setMatrix(m) { setTransform(this, 1, anySix(m), 0, null); }
    setTranslate(x, y) {
      x = Number(x);
      y = Number(y);
      setTransform(this, 2, [1, 0, 0, 1, x, y], 0, [x, y]);
    }
    setScale(sx, sy) {
      sx = Number(sx);
      sy = Number(sy);
      setTransform(this, 3, [sx, 0, 0, sy, 0, 0], 0, [sx, sy]);
    }
    setRotate(angle, cx, cy) {
      angle = Number(angle);
      cx = Number(cx);
      cy = Number(cy);
      const six = product(product([1, 0, 0, 1, cx, cy], rotation(angle)), [1, 0, 0, 1, -cx, -cy]);
      setTransform(this, 4, six, angle, [angle, cx, cy]);
    }
    setSkewX(angle) {
      angle = Number(angle);
      setTransform(this, 5, [1, 0, Math.tan(angle * DEG), 1, 0, 0], angle, [angle]);
    }
    setSkewY(angle) {
      angle = Number(angle);
      setTransform(this, 6, [1, Math.tan(angle * DEG), 0, 1, 0, 0], angle, [angle]);
    }
  }
  defConstants(SVGTransform, { SVG_TRANSFORM_UNKNOWN: 0, SVG_TRANSFORM_MATRIX: 1, SVG_TRANSFORM_TRANSLATE: 2,
    SVG_TRANSFORM_SCALE: 3, SVG_TRANSFORM_ROTATE: 4, SVG_TRANSFORM_SKEWX: 5, SVG_TRANSFORM_SKEWY: 6 });
  function newTransform(type, six, angle, args) {
    const t = ObjectCreate(SVGTransform.prototype);
    t[SVG_SIX] = { type, six, angle, args, matrix: null, owner: null };
    return t;
  }
  function setTransform(t, type, six, angle, args) {
    const state = t[SVG_SIX];
    if (six.some(v => !Number.isFinite(v))) six = six.map(v => (Number.isFinite(v) ? v : 0));
    state.type = type;
    state.six = six;
    state.angle = angle;
    state.args = args;
    if (state.matrix) state.matrix[SVG_SIX] = six.slice();
    if (state.owner) state.owner();
  }
  // The text of one transform as the attribute carries it.
  function transformText(state) {
    const a = state.args, n = state.six;
    switch (state.type) {
      case 2: return "translate(" + a[0] + " " + a[1] + ")";
      case 3: return "scale(" + a[0] + " " + a[1] + ")";
      case 4: return "rotate(" + (a[1] === 0 && a[2] === 0 ? a[0] : a.join(" ")) + ")";
      case 5: return "skewX(" + a[0] + ")";
      case 6: return "skewY(" + a[0] + ")";
      default: return "matrix(" + n.join(" ") + ")";
    }
  }
  // A transform list's text read into transforms; a malformed list reads as
  // none, as the renderer draws it.
  function parseTransforms(text) {
    const items = [];
    const re = /^[\s,]*(matrix|translate|scale|rotate|skewX|skewY)\s*\(([^)]*)\)/;
    let rest = String(text);
    for (;;) {
      if (/^[\s,]*$/.test(rest)) return items;
      const m = re.exec(rest);
      if (!m) return [];
      const nums = m[2].trim() === "" ? [] : m[2].trim().split(/\s*,\s*|\s+/).map(Number);
      if (nums.some(Number.isNaN)) return [];
      const k = nums.length, t = newTransform(0, [1, 0, 0, 1, 0, 0], 0, null);
      const ok = m[1] === "matrix" ? k === 6 : m[1] === "translate" || m[1] === "scale" ? k === 1 || k === 2
        : m[1] === "rotate" ? k === 1 || k === 3 : k === 1;
      if (!ok) return [];
      if (m[1] === "matrix") setTransform(t, 1, nums, 0, null);
      else if (m[1] === "translate") t.setTranslate(nums[0], k === 2 ? nums[1] : 0);
      else if (m[1] === "scale") t.setScale(nums[0], k === 2 ? nums[1] : nums[0]);
      else if (m[1] === "rotate") t.setRotate(nums[0], k === 3 ? nums[1] : 0, k === 3 ? nums[2] : 0);
      else if (m[1] === "skewX") t.setSkewX(nums[0]);
      else t.setSkewY(nums[0]);
      items.push(t);
      rest = rest.slice(m[0].length);
    }
  }
  function consolidated(items) {
    let six = [1, 0, 0, 1, 0, 0];
    for (const t of items) six = product(six, t[SVG_SIX].six);
    return six;
  }

  // The live list of an element's transform attribute (`attr`): read again
  // whenever the attribute text changed, written back at every change made
  // through the list or its items.
  const TRANSFORM_LISTS = new SafeWeakMap();  // element wrapper -> Map(attr -> list)
  class SVGTransformList {
    constructor() { illegal(); }
  }
  function transformList(el, attr) {
    let lists = TRANSFORM_LISTS.get(el);
    if (!lists) TRANSFORM_LISTS.set(el, lists = new SafeMap());
    let list = lists.get(attr);
    if (!list) {
      list = ObjectCreate(SVGTransformList.prototype);
      list[SVG_SIX] = { id: el[ID], attr, text: null, items: [] };
      lists.set(attr, list);
    }
    return list;
  }
  function listItems(list) {
    const s = list[SVG_SIX];
    const text = N.attr(s.id, s.attr);
    if (text !== s.text) {
      for (const t of s.items) t[SVG_SIX].owner = null;
      s.items = text === undefined ? [] : parseTransforms(text);
      for (const t of s.items) own(list, t);
      s.text = text;
    }
    return s.items;
  }
  function own(list, t) { t[SVG_SIX].owner = () => writeList(list); }
  // An emptied list takes its attribute away.
  function writeList(list) {
    const s = list[SVG_SIX];
    if (s.items.length === 0) {
      s.text = undefined;
      rmAttr(s.id, s.attr);
      return;
    }
    s.text = s.items.map(t => transformText(t[SVG_SIX])).join(" ");
    setAttr(s.id, s.attr, s.text);
  }
  // The item to put into a list: a transform of no list itself, else a
  // copy of it.
  function itemFor(t, name) {
    if (!(t instanceof SVGTransform)) {
      throw new TypeError("Failed to execute '" + name + "' on 'SVGTransformList': parameter 1 is not of type 'SVGTransform'.");
    }
    const st = t[SVG_SIX];
    if (!st.owner) return t;
    return newTransform(st.type, st.six.slice(), st.angle, st.args && st.args.slice());
  }
  function listIndex(items, i, name, size) {
    i = Number(i) >>> 0;
    if (i >= size) {
      throw domErr("IndexSizeError", "Failed to execute '" + name + "' on 'SVGTransformList': The index provided (" + i +
        ") is greater than the maximum bound (" + size + ").");
    }
    return i;
  }
  defProps(SVGTransformList.prototype, {
    get numberOfItems() { return listItems(this).length; },
    get length() { return listItems(this).length; },
    getItem(i) { const items = listItems(this); return items[listIndex(items, i, "getItem", items.length)]; },
    clear() {
      const items = listItems(this);
      for (const t of items) t[SVG_SIX].owner = null;
      items.length = 0;
      writeList(this);
    },
    initialize(t) {
      t = itemFor(t, "initialize");
      const items = listItems(this);
      for (const old of items) old[SVG_SIX].owner = null;
      items.length = 0;
      items.push(t);
      own(this, t);
      writeList(this);
      return t;
    },
    appendItem(t) {
      t = itemFor(t, "appendItem");
      listItems(this).push(t);
      own(this, t);
      writeList(this);
      return t;
    },
    insertItemBefore(t, i) {
      t = itemFor(t, "insertItemBefore");
      const items = listItems(this);
      items.splice(Math.min(Number(i) >>> 0, items.length), 0, t);
      own(this, t);
      writeList(this);
      return t;
    },
    replaceItem(t, i) {
      const items = listItems(this);
      i = listIndex(items, i, "replaceItem", items.length);
      t = itemFor(t, "replaceItem");
      items[i][SVG_SIX].owner = null;
      items[i] = t;
      own(this, t);
      writeList(this);
      return t;
    },
    removeItem(i) {
      const items = listItems(this);
      i = listIndex(items, i, "removeItem", items.length);
      const [t] = items.splice(i, 1);
      t[SVG_SIX].owner = null;
      writeList(this);
      return t;
    },
    consolidate() {
      const items = listItems(this);
      if (items.length === 0) return null;
      const t = newTransform(1, consolidated(items), 0, null);
      // The attribute keeps its text: only the list is one matrix now.
      for (const old of items) old[SVG_SIX].owner = null;
      items.length = 0;
      items.push(t);
      own(this, t);
      return t;
    },
    createSVGTransformFromMatrix(m) { return newTransform(1, anySix(m), 0, null); },
  });
  function animatedTransformList(el, attr) {
    return animatedOf(el, attr, () => {
      const list = transformList(el, attr);
      return { baseVal: list, animVal: list };
    });
  }

  // ---- lengths ----
  // Unit types by unit text; a number without one is type 1. The units
  // past 10 (ch, rem and the viewport's) have no type of their own: a
  // length in one reads as type 0, its text and value kept.
  const LENGTH_UNITS = { "": 1, "%": 2, em: 3, ex: 4, px: 5, cm: 6, mm: 7, in: 8, pt: 9, pc: 10, ch: 11, rem: 12,
    vw: 13, vh: 14, vmin: 15, vmax: 16 };
  const UNIT_TEXT = ["", "", "%", "em", "ex", "px", "cm", "mm", "in", "pt", "pc", "ch", "rem", "vw", "vh", "vmin",
    "vmax"];
  const UNIT_PX = [0, 1, 0, 0, 0, 1, 96 / 2.54, 96 / 25.4, 96, 4 / 3, 16];
  const unitTypeOf = unit => (unit > 10 ? 0 : unit);
  // Units that resolve against the element's font or its viewport.
  const fontRelative = unit => unit === 2 || unit === 3 || unit === 4 || unit === 11;
  // [number, unit type] of a length text, null when it does not read as one.
  function parseLengthText(text) {
    const m = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)(%|[a-zA-Z]*)\s*$/.exec(String(text));
    if (!m) return null;
    const unit = LENGTH_UNITS[m[2].toLowerCase()];
    if (unit === undefined) return null;
    return [Number(m[1]), unit];
  }
  // Which viewport side a length attribute's percentages refer to.
  function lengthDirection(attr) {
    if (/^(x|x1|x2|cx|width|rx|dx)$/.test(attr)) return 0;
    if (/^(y|y1|y2|cy|height|ry|dy)$/.test(attr)) return 1;
    return 2;
  }
  // The size of the viewport an element's lengths refer to: the nearest svg
  // element's viewBox size, else its own resolved width and height.
  function viewportSize(id) {
    const svg = nearestSvg(id);
    if (!svg) return [0, 0];
    return svgViewportOf(svg[ID]);
  }
  function svgViewportOf(id) {
    const box = viewBoxOf(id);
    if (box) return [box[2], box[3]];
    return svgOwnSize(id);
  }
  function svgOwnSize(id) {
    if (!nearestSvg(id)) {
      // The viewport of an outermost svg element is its content box.
      const b = boxOf(id);
      const edges = side => cssPx(id, "border-" + side + "-width") + cssPx(id, "padding-" + side);
      if (b) return [b.width - edges("left") - edges("right"), b.height - edges("top") - edges("bottom")];
    }
    const w = N.attr(id, "width"), h = N.attr(id, "height");
    return [w === undefined ? userLength(id, "width", "100%") : userLength(id, "width"),
      h === undefined ? userLength(id, "height", "100%") : userLength(id, "height")];
  }
  // The element's font size in px: declared in its style attribute, by a
  // style rule or as a presentation attribute, relative sizes resolved
  // against the parent's; above the outermost svg element, the computed one.
  const FONT_SIZE_WORDS = { "xx-small": 9, "x-small": 10, small: 13, medium: 16, large: 18, "x-large": 24,
    "xx-large": 32, "xxx-large": 48 };
  function fontSizeOf(id) {
    const computed = at => parseFloat(at >= 0 && N.nt(at) === 1 ? N.cstyle(at, "font-size") : "");
    for (let at = id; at >= 0 && N.nt(at) === 1; at = N.par(at)) {
      let text = N.styleAttrValue(at, "font-size", strLower);
      if (text === undefined || text === "") {
        const here = computed(at), parent = computed(N.par(at));
        if (Number.isFinite(here) && here !== parent) return here;
        text = N.attr(at, "font-size");
      }
      if (text !== undefined && text !== "") {
        const v = fontSizeText(String(text).trim(), at);
        if (v !== null) return v;
      }
      if (isOutermostSvg(at)) break;
    }
    const v = computed(id);
    return Number.isFinite(v) ? v : 16;
  }
  // A font-size value in px at element `at`, null when it does not read.
  function fontSizeText(text, at) {
    const lower = strLower(text), parent = () => {
      const p = N.par(at);
      return p >= 0 && N.nt(p) === 1 ? fontSizeOf(p) : 16;
    };
    if (FONT_SIZE_WORDS[lower] !== undefined) return FONT_SIZE_WORDS[lower];
    if (lower === "larger") return parent() * 1.2;
    if (lower === "smaller") return parent() / 1.2;
    const p = parseLengthText(text);
    if (!p || p[0] < 0) return null;
    const [v, unit] = p;
    if (unit === 2) return v * parent() / 100;
    if (unit === 3) return v * parent();
    if (unit === 4 || unit === 11) {
      const q = N.par(at);
      return v * (q >= 0 && N.nt(q) === 1 ? fontUnit(q, unit) : 8);
    }
    return toUser(at, "font-size", v, unit);
  }
  // The element's ex (its font's x-height) or ch (the advance of "0").
  function fontUnit(id, unit) {
    const ctx = measurer(cssFontOf(id));
    return unit === 4 ? ctx.measureText("x").actualBoundingBoxAscent : ctx.measureText("0").width;
  }
  function rootFontSize() {
    const root = document.documentElement, v = root ? parseFloat(N.cstyle(root[ID], "font-size")) : NaN;
    return Number.isFinite(v) ? v : 16;
  }
  // The viewport's share of a vw, vh, vmin or vmax length: one hundredth
  // of the side it names.
  function viewportUnit(unit) {
    const [w, h] = N.viewport();
    const side = unit === 13 ? w : unit === 14 ? h : unit === 15 ? Math.min(w, h) : Math.max(w, h);
    return side / 100;
  }
  // A value in user units of a number in unit `unit` for attribute `attr`.
  function toUser(id, attr, v, unit) {
    if (fontRelative(unit) && !N.conn(id)) {
      throw domErr("NotSupportedError", "Could not resolve relative length.");
    }
    if (unit === 2 && isOutermostSvg(id) && (attr === "width" || attr === "height")) {
      // The outermost svg element's size is a percentage of its containing
      // block's.
      const p = N.par(id), b = p >= 0 && N.nt(p) === 1 ? boxOf(p) : null;
      if (!b) return 0;
      const side = attr === "width" ? ["left", "right", b.width] : ["top", "bottom", b.height];
      const inner = side[2] - cssPx(p, "padding-" + side[0]) - cssPx(p, "padding-" + side[1]) -
        cssPx(p, "border-" + side[0] + "-width") - cssPx(p, "border-" + side[1] + "-width");
      return v * inner / 100;
    }
    if (unit === 2) {
      const [w, h] = viewportSize(id), dir = lengthDirection(attr);
      const base = dir === 0 ? w : dir === 1 ? h : Math.sqrt((w * w + h * h) / 2);
      return v * base / 100;
    }
    if (unit === 3) return v * fontSizeOf(id);
    if (unit === 4 || unit === 11) return v * fontUnit(id, unit);
    if (unit === 12) return v * rootFontSize();
    if (unit > 12) return v * viewportUnit(unit);
    return v * UNIT_PX[unit];
  }
  function fromUser(id, attr, v, unit) {
    const one = toUser(id, attr, 1, unit);
    return one === 0 ? 0 : v / one;
  }
  // A length attribute in user units; `fallback` is read when it is absent
  // or does not read as a length.
  function userLength(id, attr, fallback = "0") {
    const text = N.attr(id, attr);
    const p = (text === undefined ? null : parseLengthText(text)) || parseLengthText(fallback);
    return p ? toUser(id, attr, p[0], p[1]) : 0;
  }

  // An SVGLength over attribute `attr` of element `id` (baseVal, live and
  // writable), its animated twin (read-only), or one of its own.
  const LEN = PrivateSymbol("larkspan.svgLength");
  class SVGLength {
    constructor() { illegal(); }
  }
  defConstants(SVGLength, { SVG_LENGTHTYPE_UNKNOWN: 0, SVG_LENGTHTYPE_NUMBER: 1, SVG_LENGTHTYPE_PERCENTAGE: 2,
    SVG_LENGTHTYPE_EMS: 3, SVG_LENGTHTYPE_EXS: 4, SVG_LENGTHTYPE_PX: 5, SVG_LENGTHTYPE_CM: 6, SVG_LENGTHTYPE_MM: 7,
    SVG_LENGTHTYPE_IN: 8, SVG_LENGTHTYPE_PT: 9, SVG_LENGTHTYPE_PC: 10 });
  function newLength(state) {
    const l = ObjectCreate(SVGLength.prototype);
    l[LEN] = state;
    return l;
  }
  // [number, unit] of a length: its attribute's, or its own.
  function lengthParts(l) {
    const s = l[LEN];
    if (s.id === undefined) return [s.v, s.unit];
    const text = N.attr(s.id, s.attr);
    return (text === undefined ? null : parseLengthText(text)) || s.initial;
  }
  // The element a length resolves its relative units against: its
  // attribute's, or the one of the list holding it; none for one of its own.
  function lengthContext(l) {
    const s = l[LEN];
    return s.id !== undefined ? s.id : s.ctx;
  }
  function lengthToUser(l, v, unit) {
    const at = lengthContext(l);
    if (at !== undefined) return toUser(at, l[LEN].attr, v, unit);
    if (unit === 12) return v * rootFontSize();
    if (unit > 12) return v * viewportUnit(unit);
    return unit === 2 ? 0 : unit === 3 ? v * 16 : unit === 4 || unit === 11 ? v * 8 : v * UNIT_PX[unit];
  }
  function lengthFromUser(l, n, unit) {
    const at = lengthContext(l);
    if (at !== undefined) return fromUser(at, l[LEN].attr, n, unit);
    if (fontRelative(unit)) {
      throw domErr("NotSupportedError", "Could not resolve relative length.");
    }
    if (unit > 11) return n / lengthToUser(l, 1, unit);
    return UNIT_PX[unit] ? n / UNIT_PX[unit] : unit === 3 ? n / 16 : unit === 4 ? n / 8 : 0;
  }
  function lengthWrite(l, v, unit, what) {
    const s = l[LEN];
    if (s.anim) {
      throw domErr("NoModificationAllowedError", "Failed to set the '" + what + "' property on 'SVGLength': The object is read-only.");
    }
    if (s.id === undefined) {
      s.v = v;
      s.unit = unit;
      if (s.watch) s.watch();
    } else {
      setAttr(s.id, s.attr, floatText(v) + UNIT_TEXT[unit]);
    }
  }
  // A number as a length's text carries it: single precision, at most six
  // significant digits.
  function floatText(v) { return String(Number(Math.fround(v).toPrecision(6))); }
  function unitArg(u, name) {
    u = Number(u) >>> 0;
    if (u === 0 || u > 10) {
      throw domErr("NotSupportedError", "Failed to execute '" + name + "' on 'SVGLength': Cannot " +
        (name === "convertToSpecifiedUnits" ? "convert to unknown or invalid units (" + u + ")." : "set value with unknown or invalid units (" + u + ")."));
    }
    return u;
  }
  defProps(SVGLength.prototype, {
    get unitType() { return unitTypeOf(lengthParts(this)[1]); },
    get value() {
      const [v, unit] = lengthParts(this);
      return lengthToUser(this, v, unit);
    },
    set value(x) {
      const n = finiteLength(x), [, unit] = lengthParts(this);
      lengthWrite(this, lengthFromUser(this, n, unit), unit, "value");
    },
    get valueInSpecifiedUnits() { return lengthParts(this)[0]; },
    set valueInSpecifiedUnits(x) {
      const n = Number(x);
      if (!Number.isFinite(n)) {
        throw new TypeError("Failed to set the 'valueInSpecifiedUnits' property on 'SVGLength': The provided float value is non-finite.");
      }
      lengthWrite(this, n, lengthParts(this)[1], "valueInSpecifiedUnits");
    },
    get valueAsString() {
      const [v, unit] = lengthParts(this);
      return floatText(v) + UNIT_TEXT[unit];
    },
    set valueAsString(text) {
      const p = parseLengthText(text);
      if (!p) {
        throw domErr("SyntaxError", "Failed to set the 'valueAsString' property on 'SVGLength': The value provided ('" +
          String(text) + "') is invalid.");
      }
      lengthWrite(this, p[0], p[1], "valueAsString");
    },
    newValueSpecifiedUnits(unit, v) {
      unit = unitArg(unit, "newValueSpecifiedUnits");
      const n = Number(v);
      if (!Number.isFinite(n)) {
        throw new TypeError("Failed to execute 'newValueSpecifiedUnits' on 'SVGLength': The provided float value is non-finite.");
      }
      lengthWrite(this, n, unit, "newValueSpecifiedUnits");
    },
    convertToSpecifiedUnits(unit) {
      unit = unitArg(unit, "convertToSpecifiedUnits");
      lengthWrite(this, lengthFromUser(this, this.value, unit), unit, "convertToSpecifiedUnits");
    },
  });
  // A length written by script is a finite number: NaN or an infinity would
  // leave an attribute that no length parse reads back.
  function finiteLength(v) {
    const n = Number(v);
    if (!Number.isFinite(n)) {
      throw new TypeError("Failed to set the 'value' property on 'SVGLength': The provided float value is non-finite.");
    }
    return n;
  }
  // The animated length over attribute `attr`, one object per element and
  // attribute.
  const ANIMATED = new SafeWeakMap();  // element wrapper -> Map(attr -> animated value)
  function animatedOf(el, attr, make) {
    let map = ANIMATED.get(el);
    if (!map) ANIMATED.set(el, map = new SafeMap());
    let value = map.get(attr);
    if (!value) map.set(attr, value = make());
    return value;
  }
  class SVGAnimatedLength {
    constructor() { illegal(); }
  }
  function animatedLength(el, attr) {
    return animatedOf(el, attr, () => {
      const a = ObjectCreate(SVGAnimatedLength.prototype);
      const id = el[ID];
      // An svg element without a width or height is as wide or high as
      // its viewport allows.
      const initial = N.tag(id) === "svg" && (attr === "width" || attr === "height") ? [100, 2] : [0, 1];
      defineProp(a, "baseVal", { value: newLength({ id, attr, anim: false, initial }), enumerable: true });
      defineProp(a, "animVal", { value: newLength({ id, attr, anim: true, initial }), enumerable: true });
      return a;
    });
  }
  function lengthMembers(attrs) {
    const bag = {};
    for (const attr of attrs.split(" ")) {
      defineProp(bag, attr, { get: named(function () { return animatedLength(this, attr); }, "get " + attr),
        enumerable: true, configurable: true });
    }
    return bag;
  }

  // ---- numbers, angles, lists, viewBox and preserveAspectRatio ----
  // An attribute with a mixed-case name, also found as the lower-case name
  // markup made outside the SVG parser's adjustments carries.
  function attrCamel(id, name) {
    const v = N.attr(id, name);
    return v === undefined ? N.attr(id, strLower(name)) : v;
  }
  const NUM = PrivateSymbol("larkspan.svgNumber");
  class SVGNumber {
    constructor() { illegal(); }
    get value() { return this[NUM].v; }
    set value(x) {
      const n = Number(x);
      if (!Number.isFinite(n)) {
        throw new TypeError("Failed to set the 'value' property on 'SVGNumber': The provided float value is non-finite.");
      }
      this[NUM].v = Math.fround(n);
      if (this[NUM].watch) this[NUM].watch();
    }
  }
  function newNumber(v) {
    const n = ObjectCreate(SVGNumber.prototype);
    n[NUM] = { v, watch: null };
    return n;
  }

  // Angles: unit types 1 (a bare number, degrees), 2 deg, 3 rad, 4 grad.
  const ANGLE_UNITS = { "": 1, deg: 2, rad: 3, grad: 4 };
  const ANGLE_TEXT = ["", "", "deg", "rad", "grad"];
  const ANGLE_DEG = [0, 1, 1, 180 / Math.PI, 0.9];
  function parseAngleText(text) {
    const m = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)([a-zA-Z]*)\s*$/.exec(String(text));
    const unit = m ? ANGLE_UNITS[m[2].toLowerCase()] : undefined;
    return unit === undefined ? null : [Number(m[1]), unit];
  }
  // An SVGAngle over an attribute (a marker's orient) or of its own.
  class SVGAngle {
    constructor() { illegal(); }
  }
  defConstants(SVGAngle, { SVG_ANGLETYPE_UNKNOWN: 0, SVG_ANGLETYPE_UNSPECIFIED: 1, SVG_ANGLETYPE_DEG: 2,
    SVG_ANGLETYPE_RAD: 3, SVG_ANGLETYPE_GRAD: 4 });
  function newAngle(state) {
    const a = ObjectCreate(SVGAngle.prototype);
    a[NUM] = state;
    return a;
  }
  function angleParts(a) {
    const s = a[NUM];
    if (s.id === undefined) return [s.v, s.unit];
    const text = N.attr(s.id, s.attr);
    return (text === undefined ? null : parseAngleText(text)) || [0, 1];
  }
  function angleWrite(a, v, unit) {
    const s = a[NUM];
    if (s.anim) throw domErr("NoModificationAllowedError", "The object is read-only.");
    if (s.id === undefined) {
      s.v = v;
      s.unit = unit;
    } else {
      setAttr(s.id, s.attr, floatText(v) + ANGLE_TEXT[unit]);
    }
  }
  function angleUnit(u, name) {
    u = Number(u) >>> 0;
    if (u === 0 || u > 4) {
      throw domErr("NotSupportedError", "Failed to execute '" + name + "' on 'SVGAngle': Cannot use unknown or invalid units (" + u + ").");
    }
    return u;
  }
  defProps(SVGAngle.prototype, {
    get unitType() { return angleParts(this)[1]; },
    get value() { const [v, u] = angleParts(this); return v * ANGLE_DEG[u]; },
    set value(x) {
      const n = finiteLength(x), [, u] = angleParts(this);
      angleWrite(this, n / ANGLE_DEG[u], u);
    },
    get valueInSpecifiedUnits() { return angleParts(this)[0]; },
    set valueInSpecifiedUnits(x) { angleWrite(this, finiteLength(x), angleParts(this)[1]); },
    get valueAsString() { const [v, u] = angleParts(this); return floatText(v) + ANGLE_TEXT[u]; },
    set valueAsString(text) {
      const p = parseAngleText(text);
      if (!p) throw domErr("SyntaxError", "The value provided ('" + String(text) + "') is invalid.");
      angleWrite(this, p[0], p[1]);
    },
    newValueSpecifiedUnits(u, v) { angleWrite(this, finiteLength(v), angleUnit(u, "newValueSpecifiedUnits")); },
    convertToSpecifiedUnits(u) {
      u = angleUnit(u, "convertToSpecifiedUnits");
      angleWrite(this, this.value / ANGLE_DEG[u], u);
    },
  });

  // The live lists over attribute text: points, lengths and numbers. Each
  // reads its attribute again whenever the text changed and writes it back
  // at every change made through the list or its items; an emptied list
  // removes the attribute.
  const LIST = PrivateSymbol("larkspan.svgList");
  function listClass(name) {
    const C = named(class { constructor() { illegal(); } }, name);
    defProps(C.prototype, {
      get numberOfItems() { return svgListItems(this).length; },
      get length() { return svgListItems(this).length; },
      getItem(i) { const items = svgListItems(this); return items[svgListIndex(this, items, i, "getItem")]; },
      clear() {
        for (const item of svgListItems(this)) this[LIST].release(item);
        this[LIST].items = [];
        svgListWrite(this);
      },
      initialize(item) {
        item = svgListTake(this, item, "initialize");
        for (const old of svgListItems(this)) this[LIST].release(old);
        this[LIST].items = [item];
        svgListWrite(this);
        return item;
      },
      appendItem(item) {
        item = svgListTake(this, item, "appendItem");
        svgListItems(this).push(item);
        svgListWrite(this);
        return item;
      },
      insertItemBefore(item, i) {
        item = svgListTake(this, item, "insertItemBefore");
        const items = svgListItems(this);
        items.splice(Math.min(Number(i) >>> 0, items.length), 0, item);
        svgListWrite(this);
        return item;
      },
      replaceItem(item, i) {
        const items = svgListItems(this);
        i = svgListIndex(this, items, i, "replaceItem");
        item = svgListTake(this, item, "replaceItem");
        this[LIST].release(items[i]);
        items[i] = item;
        svgListWrite(this);
        return item;
      },
      removeItem(i) {
        const items = svgListItems(this);
        i = svgListIndex(this, items, i, "removeItem");
        const [item] = items.splice(i, 1);
        this[LIST].release(item);
        svgListWrite(this);
        return item;
      },
    });
    return C;
  }
  function svgListItems(list) {
    const s = list[LIST];
    const text = N.attr(s.id, s.attr);
    if (text !== s.text) {
      for (const item of s.items) s.release(item);
      s.items = text === undefined ? [] : s.parse(text, list);
      s.text = text;
    }
    return s.items;
  }
  function svgListIndex(list, items, i, name) {
    i = Number(i) >>> 0;
    if (i >= items.length) {
      throw domErr("IndexSizeError", "Failed to execute '" + name + "' on '" + list[LIST].name + "': The index provided (" +
        i + ") is greater than the maximum bound (" + items.length + ").");
    }
    return i;
  }
  function svgListTake(list, item, name) {
    const s = list[LIST];
    if (!s.is(item)) {
      throw new TypeError("Failed to execute '" + name + "' on '" + s.name + "': parameter 1 is not of type '" + s.item + "'.");
    }
    return s.adopt(item, list);
  }
  function svgListWrite(list) {
    const s = list[LIST];
    if (s.items.length === 0) {
      s.text = undefined;
      rmAttr(s.id, s.attr);
      return;
    }
    s.text = s.items.map(s.format).join(" ");
    setAttr(s.id, s.attr, s.text);
  }
  function newSvgList(C, state) {
    const list = ObjectCreate(C.prototype);
    list[LIST] = Object.assign({ text: null, items: [] }, state);
    return list;
  }
  const numbersOf = text => (String(text).trim() === "" ? [] : String(text).trim().split(/\s*,\s*|\s+/));

  const SVGPointList = listClass("SVGPointList");
  function pointList(el, attr) {
    return newSvgList(SVGPointList, {
      id: el[ID], attr, name: "SVGPointList", item: "SVGPoint",
      parse(text, list) {
        // Pairs up to the first that does not read; an odd number drops the last.
        const n = numbersOf(text).map(Number), items = [];
        for (let i = 0; i + 1 < n.length && Number.isFinite(n[i]) && Number.isFinite(n[i + 1]); i += 2) {
          items.push(this.adopt(newSvgPoint(n[i], n[i + 1]), list));
        }
        return items;
      },
      format: p => floatText(p.x) + " " + floatText(p.y),
      is: p => p instanceof SVGPoint,
      adopt(p, list) {
        if (p[SVG_WATCH]) p = newSvgPoint(p.x, p.y);
        p[SVG_WATCH] = () => svgListWrite(list);
        return p;
      },
      release(p) { p[SVG_WATCH] = null; },
    });
  }
  const SVGLengthList = listClass("SVGLengthList");
  function lengthList(el, attr) {
    const id = el[ID];
    return newSvgList(SVGLengthList, {
      id, attr, name: "SVGLengthList", item: "SVGLength",
      parse(text, list) {
        const items = [];
        for (const piece of numbersOf(text)) {
          const p = parseLengthText(piece);
          if (!p) return [];
          items.push(this.adopt(newLength({ v: p[0], unit: p[1] }), list));
        }
        return items;
      },
      format: l => l.valueAsString,
      is: l => l instanceof SVGLength,
      adopt(l, list) {
        const st = l[LEN];
        if (st.id !== undefined || st.watch) l = newLength({ v: l.valueInSpecifiedUnits, unit: lengthParts(l)[1] });
        Object.assign(l[LEN], { ctx: id, attr, watch: () => svgListWrite(list) });
        return l;
      },
      release(l) { Object.assign(l[LEN], { ctx: undefined, watch: null }); },
    });
  }
  const SVGNumberList = listClass("SVGNumberList");
  function numberList(el, attr) {
    return newSvgList(SVGNumberList, {
      id: el[ID], attr, name: "SVGNumberList", item: "SVGNumber",
      parse(text, list) {
        const n = numbersOf(text).map(Number);
        if (n.some(v => !Number.isFinite(v))) return [];
        return n.map(v => this.adopt(newNumber(v), list));
      },
      format: n => floatText(n.value),
      is: n => n instanceof SVGNumber,
      adopt(n, list) {
        if (n[NUM].watch) n = newNumber(n.value);
        n[NUM].watch = () => svgListWrite(list);
        return n;
      },
      release(n) { n[NUM].watch = null; },
    });
  }
  // baseVal and animVal: two live lists over the one attribute.
  function animatedList(el, attr, make) {
    return animatedOf(el, attr, () => ({ baseVal: make(el, attr), animVal: make(el, attr) }));
  }

  // A viewBox read as four numbers (zeros unless exactly four read), its
  // rectangle writing the attribute back.
  function animatedViewBox(el) {
    return animatedOf(el, "viewBox", () => {
      const id = el[ID];
      const read = () => {
        let text = N.attr(id, "viewBox");
        if (text === undefined) text = N.attr(id, "viewbox");
        const n = text === undefined ? [] : numbersOf(text).map(Number);
        return n.length === 4 && n.every(Number.isFinite) ? n : [0, 0, 0, 0];
      };
      const rect = () => {
        const r = newSvgRect(...read());
        r[SVG_WATCH] = () => setAttr(id, "viewBox", [r.x, r.y, r.width, r.height].map(floatText).join(" "));
        return r;
      };
      const a = {};
      defineProp(a, "baseVal", { get: rect, enumerable: true });
      defineProp(a, "animVal", { get: rect, enumerable: true });
      return a;
    });
  }
  const ALIGNS = ["", "none", "xMinYMin", "xMidYMin", "xMaxYMin", "xMinYMid", "xMidYMid", "xMaxYMid", "xMinYMax",
    "xMidYMax", "xMaxYMax"];
  class SVGPreserveAspectRatio {
    constructor() { illegal(); }
  }
  defConstants(SVGPreserveAspectRatio, { SVG_PRESERVEASPECTRATIO_UNKNOWN: 0, SVG_PRESERVEASPECTRATIO_NONE: 1,
    SVG_PRESERVEASPECTRATIO_XMINYMIN: 2, SVG_PRESERVEASPECTRATIO_XMIDYMIN: 3, SVG_PRESERVEASPECTRATIO_XMAXYMIN: 4,
    SVG_PRESERVEASPECTRATIO_XMINYMID: 5, SVG_PRESERVEASPECTRATIO_XMIDYMID: 6, SVG_PRESERVEASPECTRATIO_XMAXYMID: 7,
    SVG_PRESERVEASPECTRATIO_XMINYMAX: 8, SVG_PRESERVEASPECTRATIO_XMIDYMAX: 9, SVG_PRESERVEASPECTRATIO_XMAXYMAX: 10,
    SVG_MEETORSLICE_UNKNOWN: 0, SVG_MEETORSLICE_MEET: 1, SVG_MEETORSLICE_SLICE: 2 });
  // [align, meetOrSlice] of a preserveAspectRatio value; xMidYMid meet when
  // it does not read.
  function aspectOf(id) {
    const m = /^\s*(\w+)(?:\s+(meet|slice))?\s*$/.exec(attrCamel(id, "preserveAspectRatio") || "");
    const align = m ? ALIGNS.indexOf(m[1]) : -1;
    return align > 0 ? [align, m[2] === "slice" ? 2 : 1] : [6, 1];
  }
  function animatedAspect(el) {
    return animatedOf(el, "preserveAspectRatio", () => {
      const id = el[ID];
      const value = ObjectCreate(SVGPreserveAspectRatio.prototype);
      const write = (align, meet) => setAttr(id, "preserveAspectRatio", ALIGNS[align] + " " + (meet === 2 ? "slice" : "meet"));
      defineProp(value, "align", { get: () => aspectOf(id)[0], enumerable: true,
        set: v => { v = Number(v) >>> 0; if (v > 0 && v <= 10) write(v, aspectOf(id)[1]); } });
      defineProp(value, "meetOrSlice", { get: () => aspectOf(id)[1], enumerable: true,
        set: v => { v = Number(v) >>> 0; if (v === 1 || v === 2) write(aspectOf(id)[0], v); } });
      return { baseVal: value, animVal: value };
    });
  }
  // ---- transforms between user spaces ----
  // The six numbers of an element's own transform attribute (the renderer's
  // reading of it: none when malformed).
  function ownTransform(id) {
    const text = N.attr(id, "transform");
    return text === undefined ? [1, 0, 0, 1, 0, 0] : consolidated(parseTransforms(text));
  }
  // [x, y, width, height] of a valid viewBox, else null.
  function viewBoxOf(id) {
    let text = N.attr(id, "viewBox");
    if (text === undefined) text = N.attr(id, "viewbox");
    if (text === undefined) return null;
    const n = text.trim().split(/\s*,\s*|\s+/).map(Number);
    if (n.length !== 4 || n.some(v => !Number.isFinite(v)) || !(n[2] > 0 && n[3] > 0)) return null;
    return n;
  }
  // The transform that fits the viewBox of svg element `id` into a width ×
  // height viewport as its preserveAspectRatio says.
  function viewBoxTransform(id, w, h) {
    const box = viewBoxOf(id);
    if (!box) return [1, 0, 0, 1, 0, 0];
    const par = (attrCamel(id, "preserveAspectRatio") || "").trim().split(/\s+/);
    let align = par[0] || "xMidYMid", slice = par[1] === "slice";
    if (!/^(none|x(Min|Mid|Max)Y(Min|Mid|Max))$/.test(align)) {
      align = "xMidYMid";
      slice = false;
    }
    let sx = w / box[2], sy = h / box[3];
    if (align === "none") return [sx, 0, 0, sy, -box[0] * sx, -box[1] * sy];
    const s = slice ? Math.max(sx, sy) : Math.min(sx, sy);
    let tx = -box[0] * s, ty = -box[1] * s;
    const freeX = w - box[2] * s, freeY = h - box[3] * s;
    if (align.includes("xMid")) tx += freeX / 2;
    else if (align.includes("xMax")) tx += freeX;
    if (align.includes("YMid")) ty += freeY / 2;
    else if (align.includes("YMax")) ty += freeY;
    return [s, 0, 0, s, tx, ty];
  }
  // What an element adds to the transform of its parent's user space: its
  // transform attribute; an svg element inside another also its position
  // and its viewBox fitted to its size.
  function localTransform(id) {
    let six = ownTransform(id);
    if (N.tag(id) === "svg") {
      const [w, h] = svgOwnSize(id);
      const inner = nearestSvg(id);
      const at = inner ? [1, 0, 0, 1, userLength(id, "x"), userLength(id, "y")] : [1, 0, 0, 1, 0, 0];
      six = product(product(six, at), viewBoxTransform(id, w, h));
    }
    return six;
  }
  // The transform from the element's user space to that of its nearest
  // viewport element (that element's own position and viewBox included), or
  // with `screen` to that of the outermost svg element's viewport; and the
  // outermost svg element (null outside svg).
  function ctmOf(id, screen) {
    const stop = screen ? null : nearestSvg(id);
    let six = [1, 0, 0, 1, 0, 0], done = false;
    for (let at = id; at >= 0 && N.nt(at) === 1; at = N.par(at)) {
      if (N.inSvg(at) !== 1) break;
      if (!done) six = product(localTransform(at), six);
      if (stop && at === stop[ID]) done = true;
      if (N.tag(at) === "svg" && !nearestSvg(at)) return [six, at];
    }
    return [six, null];
  }
  function isOutermostSvg(id) { return N.tag(id) === "svg" && !nearestSvg(id); }
  // The transform from the element's user space to viewport coordinates,
  // through the outermost svg element's content box; null outside svg.
  function screenCtmOf(id) {
    if (!N.conn(id)) return null;
    const [six, outer] = ctmOf(id, true);
    if (outer === null) return null;
    const r = clientRect(outer);
    const x = r.left + cssPx(outer, "border-left-width") + cssPx(outer, "padding-left");
    const y = r.top + cssPx(outer, "border-top-width") + cssPx(outer, "padding-top");
    return product([1, 0, 0, 1, x, y], six);
  }
  // What an element inside an svg covers in the viewport: the rectangle
  // around its bounding box (its geometry, no stroke) taken through its
  // screen transform, as [x, y, width, height]; null for an element that is
  // not drawn or has no geometry. Such elements have no CSS box of their own.
  svgClientBox = function svgClientBox(id) {
    if (N.inSvg(id) !== 1 || isOutermostSvg(id) || !drawnInPlace(id)) return null;
    const six = screenCtmOf(id);
    if (!six) return null;
    // A group with nothing in it covers the point of its origin (a use's
    // moved by its x and y).
    const o = N.tag(id) === "use" ? [userLength(id, "x"), userLength(id, "y")] : [0, 0];
    const b = bboxOf(id) || [o[0], o[1], o[0], o[1]];
    const m = boxThrough(b, six);
    return [m[0], m[1], m[2] - m[0], m[3] - m[1]];
  };

  // ---- bounding boxes ----
  const GRAPHICS = new SafeSet(["rect", "circle", "ellipse", "line", "polyline", "polygon", "path", "g", "a", "switch",
    "text", "use", "image", "svg", "foreignobject"]);
  function displayed(id) { return N.cstyle(id, "display") !== "none" && N.attr(id, "display") !== "none"; }
  // Whether the element is drawn at all: it and every element above it
  // inside the svg shown, and the outermost svg given a box (none inside a
  // hidden HTML ancestor).
  function rendered(id) {
    for (let at = id; at >= 0 && N.nt(at) === 1; at = N.par(at)) {
      if (!displayed(at)) return false;
      if (N.tag(at) === "svg" && !nearestSvg(at)) return N.conn(at) && !!N.crect(at);
    }
    return false;
  }
  // Elements drawn where they stand: shown graphics and text, outside the
  // definitions (gradients, clip paths, markers, ...) that are drawn only
  // where something refers to them.
  const TEXT_PARTS = new SafeSet(["tspan", "textpath"]);
  function drawnInPlace(id) {
    for (let at = id; at >= 0 && N.nt(at) === 1 && !isOutermostSvg(at); at = N.par(at)) {
      const tag = N.tag(at);
      if (!GRAPHICS.has(tag) && !TEXT_PARTS.has(tag)) return false;
    }
    return rendered(id);
  }
  // [min x, min y, max x, max y] of an element's geometry in its own user
  // space, null when it has none. Inside a group or a use (`inGroup`), a
  // rectangle, circle, ellipse or picture of no area is not drawn and adds
  // nothing, nor does a group of such: on its own it keeps its place and size.
  function bboxOf(id, inGroup = false) {
    const tag = N.tag(id);
    const shape = shapeOf(id);
    if (shape) {
      const b = N.svgGeom(0, shape[0], shape[1], shape[2]);
      return b || (inGroup ? null : emptyShapeBox(shape)) || null;
    }
    if (tag === "text" || tag === "tspan" || tag === "textpath") return textBox(id);
    if (tag === "image" || tag === "foreignobject") {
      const x = userLength(id, "x"), y = userLength(id, "y");
      const w = userLength(id, "width"), h = userLength(id, "height");
      return inGroup && !(w > 0 && h > 0) ? null : [x, y, x + w, y + h];
    }
    if (tag === "use") {
      const href = N.attr(id, "href") || N.attr(id, "xlink:href") || "";
      const target = href[0] === "#" ? N.byId(N.root(id), href.slice(1)) : undefined;
      if (target === undefined || target === null || target < 0) return null;
      const b = bboxOf(target, true);
      if (!b) return null;
      return boxThrough(b, product([1, 0, 0, 1, userLength(id, "x"), userLength(id, "y")], instanceTransform(id, target)));
    }
    let box = null;
    for (let k = N.fc(id); k >= 0; k = N.nx(k)) {
      if (N.nt(k) !== 1 || !GRAPHICS.has(N.tag(k)) || !displayed(k)) continue;
      const b = bboxOf(k, true);
      if (!b) continue;
      const m = boxThrough(b, localTransform(k));
      box = box ? [Math.min(box[0], m[0]), Math.min(box[1], m[1]), Math.max(box[2], m[2]), Math.max(box[3], m[3])] : m;
    }
    return box;
  }
  // What a use element's instance of `target` adds below the use's own
  // position: the target's transform, and for a symbol or svg the fit of
  // its viewBox into the viewport the use gives it (its width and height,
  // 100% when absent; an svg keeps its own size where the use sets none).
  function instanceTransform(use, target) {
    const tag = N.tag(target);
    if (tag !== "symbol" && tag !== "svg") return ownTransform(target);
    const size = (attr, i) => {
      if (N.attr(use, attr) !== undefined) return userLength(use, attr);
      return tag === "svg" ? svgOwnSize(target)[i] : userLength(use, attr, "100%");
    };
    return product(ownTransform(target), viewBoxTransform(target, size("width", 0), size("height", 1)));
  }
  // A rectangle or ellipse too small to draw still has its place: the box
  // its numbers span, sides below zero taken as zero.
  function emptyShapeBox([code, , n]) {
    const c = v => Math.max(v, 0);
    if (code === 1) return [n[0], n[1], n[0] + c(n[2]), n[1] + c(n[3])];
    if (code === 2) return [n[0] - c(n[2]), n[1] - c(n[3]), n[0] + c(n[2]), n[1] + c(n[3])];
    return null;
  }
  // The box spanned by the four corners of `b` under transform `n`.
  function boxThrough(b, n) {
    const xs = [], ys = [];
    for (const [x, y] of [[b[0], b[1]], [b[2], b[1]], [b[0], b[3]], [b[2], b[3]]]) {
      xs.push(n[0] * x + n[2] * y + n[4]);
      ys.push(n[1] * x + n[3] * y + n[5]);
    }
    return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
  }

  // ---- shapes ----
  // [shape code, text, numbers] of a basic shape or path for the geometry
  // native, null for other elements.
  function shapeOf(id) {
    switch (N.tag(id)) {
      case "path": return [0, N.attr(id, "d") || "", []];
      case "polyline": return [4, N.attr(id, "points") || "", []];
      case "polygon": return [5, N.attr(id, "points") || "", []];
      case "line": return [3, "", [userLength(id, "x1"), userLength(id, "y1"), userLength(id, "x2"), userLength(id, "y2")]];
      case "circle": {
        const r = userLength(id, "r");
        return [2, "", [userLength(id, "cx"), userLength(id, "cy"), r, r]];
      }
      case "ellipse": {
        const rx = radius(id, "rx"), ry = radius(id, "ry");
        return [2, "", [userLength(id, "cx"), userLength(id, "cy"), Number.isNaN(rx) ? ry : rx, Number.isNaN(ry) ? rx : ry]];
      }
      case "rect": {
        const rx = radius(id, "rx"), ry = radius(id, "ry");
        const both = Number.isNaN(rx) && Number.isNaN(ry);
        return [1, "", [userLength(id, "x"), userLength(id, "y"), userLength(id, "width"), userLength(id, "height"),
          both ? 0 : Number.isNaN(rx) ? ry : rx, both ? 0 : Number.isNaN(ry) ? rx : ry]];
      }
      default: return null;
    }
  }
  // A corner or ellipse radius; NaN when absent or "auto", so the other
  // one's is taken.
  function radius(id, attr) {
    const text = N.attr(id, attr);
    const p = text === undefined ? null : parseLengthText(text);
    return p && p[0] >= 0 ? toUser(id, attr, p[0], p[1]) : NaN;
  }
  function pointArg(p, name) {
    if (p === null || typeof p !== "object") {
      throw new TypeError("Failed to execute '" + name + "' on 'SVGGeometryElement': parameter 1 is not an object.");
    }
    return [p.x === undefined ? 0 : Number(p.x), p.y === undefined ? 0 : Number(p.y)];
  }
  const CAPS = { butt: 0, round: 1, square: 2 }, JOINS = { miter: 0, round: 1, bevel: 2 };
  // An inherited SVG property as the renderer takes it: from the nearest of
  // the element and its ancestors to declare it, in its style attribute, by
  // a style rule (its computed value differs from its parent's) or as a
  // presentation attribute, which rules override; else the computed value,
  // undefined for a property the style engine does not know.
  function svgProp(id, prop) {
    const computed = at => {
      const v = at >= 0 && N.nt(at) === 1 ? N.cstyle(at, prop) : undefined;
      return v === "" || v === null ? undefined : v;
    };
    for (let at = id; at >= 0 && N.nt(at) === 1; at = N.par(at)) {
      const own = N.styleAttrValue(at, prop, strLower);
      if (own !== undefined && own !== "") return String(own).trim();
      const here = computed(at);
      if (here !== undefined && here !== computed(N.par(at))) return here;
      const attr = N.attr(at, prop);
      if (attr !== undefined) return attr.trim();
      if (isOutermostSvg(at)) break;
    }
    return computed(id);
  }

  // ---- text ----
  // The characters of a text element laid out as the renderer lays them
  // out: its character data and that of the tspan, textPath and a elements
  // inside it, white space collapsed over the whole (or kept with
  // xml:space="preserve"); each character placed by the nearest x, y, dx
  // and dy values for it, turned by the rotate value that reaches it,
  // advanced in its own element's font, and every text chunk (a run from
  // one absolute position to the next) moved back by its text-anchor.
  const TEXT_CONTENT = new SafeSet(["tspan", "textpath", "a"]);
  let measureContext = null;
  function measurer(font) {
    if (!measureContext) measureContext = document.createElement("canvas").getContext("2d");
    measureContext.font = font;
    return measureContext;
  }
  // The canvas font of the element's computed font.
  function cssFontOf(id) {
    const style = svgProp(id, "font-style"), weight = svgProp(id, "font-weight");
    return (style && style !== "normal" ? style + " " : "") + (weight && weight !== "400" && weight !== "normal" ? weight + " " : "") +
      fontSizeOf(id) + "px " + (svgProp(id, "font-family") || "serif");
  }
  // The text element whose layout holds `id`: itself, or the nearest text
  // above a tspan, textPath or a; the element itself when there is none.
  function textRootOf(id) {
    for (let at = id; at >= 0 && N.nt(at) === 1; at = N.par(at)) {
      const tag = N.tag(at);
      if (tag === "text") return at;
      if (!TEXT_CONTENT.has(tag)) break;
    }
    return id;
  }
  // The characters of `root` (each UTF-16 unit: its element, text node and
  // offset there), and for every element the range [start, end) of its own.
  function collectChars(root) {
    const chars = [], ranges = new SafeMap(), order = [];
    const preserve = N.attr(root, "xml:space") === "preserve";
    let lastSpace = true;
    const walk = at => {
      const start = chars.length;
      order.push(at);
      for (let k = N.fc(at); k >= 0; k = N.nx(k)) {
        const type = N.nt(k);
        if (type === 3 || type === 4) {
          const data = N.data(k) || "";
          for (let i = 0; i < data.length; i++) {
            let c = data[i];
            if (preserve) {
              if (c === "\n" || c === "\r" || c === "\t") c = " ";
            } else {
              if (c === "\n" || c === "\r") continue;
              if (c === "\t") c = " ";
              if (c === " " && lastSpace) continue;
              lastSpace = c === " ";
            }
            chars.push({ el: at, node: k, offset: i, c });
          }
        } else if (type === 1 && TEXT_CONTENT.has(N.tag(k)) && displayed(k)) {
          walk(k);
        }
      }
      ranges.set(at, [start, chars.length]);
    };
    walk(root);
    if (!preserve && chars.length && chars[chars.length - 1].c === " ") {
      chars.pop();
      for (const [at, r] of ranges) if (r[1] > chars.length) ranges.set(at, [Math.min(r[0], chars.length), chars.length]);
    }
    return { chars, ranges, order };
  }
  // The numbers of a length list attribute in user units, or of rotate.
  function positionList(id, attr) {
    const text = (N.attr(id, attr) || "").trim();
    if (text === "") return [];
    const out = [];
    for (const piece of text.split(/[\s,]+/)) {
      if (attr === "rotate") {
        const n = Number(piece);
        if (!Number.isFinite(n)) return [];
        out.push(n);
      } else {
        const p = parseLengthText(piece);
        if (!p) return [];
        out.push(toUser(id, attr, p[0], p[1]));
      }
    }
    return out;
  }
  // The advance of each character, the growth of the prefix of its run of
  // characters in one font ending there (a pair's second unit advances by
  // nothing), each one's rounded ascent and descent, and how far its ink
  // reaches along the baseline from its start, rounded out to whole pixels
  // as glyph masks are (inkL, inkR).
  function measureChars(chars) {
    const fonts = new SafeMap();
    const fontOf = el => {
      let f = fonts.get(el);
      if (f === undefined) fonts.set(el, f = cssFontOf(el));
      return f;
    };
    for (let i = 0; i < chars.length;) {
      const font = fontOf(chars[i].el);
      let end = i + 1;
      while (end < chars.length && fontOf(chars[end].el) === font) end++;
      const ctx = measurer(font), run = chars.slice(i, end).map(ch => ch.c).join("");
      const whole = ctx.measureText(run || " ");
      const ascent = Math.round(whole.fontBoundingBoxAscent), descent = Math.round(whole.fontBoundingBoxDescent);
      let before = 0;
      for (let k = 0; k < run.length; k++) {
        const code = run.charCodeAt(k), pair = code >= 0xD800 && code < 0xDC00 && k + 1 < run.length;
        const upto = ctx.measureText(run.slice(0, k + (pair ? 2 : 1))).width;
        const ink = ctx.measureText(run.slice(k, k + (pair ? 2 : 1)));
        const inkL = -Math.ceil(ink.actualBoundingBoxLeft), inkR = Math.ceil(ink.actualBoundingBoxRight);
        Object.assign(chars[i + k], { adv: upto - before, ascent, descent, inkL, inkR });
        if (pair) Object.assign(chars[i + k + 1], { adv: 0, ascent, descent, inkL: 0, inkR: 0 }), k++;
        before = upto;
      }
      i = end;
    }
  }
  function textLayout(id) {
    const root = textRootOf(id), layout = collectChars(root), { chars, ranges } = layout;
    // The lists of the outer elements first, so that inner ones win.
    for (const at of layout.order) {
      const [start, end] = ranges.get(at);
      for (const attr of ["x", "y", "dx", "dy"]) {
        const list = positionList(at, attr);
        for (let i = 0; i < list.length && start + i < end; i++) chars[start + i][attr] = list[i];
      }
      const turns = positionList(at, "rotate");
      for (let i = 0; turns.length && start + i < end; i++) chars[start + i].rot = turns[Math.min(i, turns.length - 1)];
    }
    measureChars(chars);
    // The paths of the textPath elements, by element.
    const paths = new SafeMap();
    for (const at of layout.order) if (N.tag(at) === "textpath") paths.set(at, textPathOf(at));
    for (const ch of chars) {
      for (let at = ch.el; at !== root && at >= 0; at = N.par(at)) {
        if (paths.has(at)) {
          ch.path = at;
          break;
        }
      }
    }
    let x = 0, y = 0, chunk = [], onPath = -1;
    const anchorChunk = () => {
      if (!chunk.length) return;
      const anchor = svgProp(chunk[0].el, "text-anchor");
      if (anchor === "middle" || anchor === "end") {
        let lo = Infinity, hi = -Infinity;
        for (const ch of chunk) lo = Math.min(lo, ch.x), hi = Math.max(hi, ch.x + ch.adv);
        const shift = anchor === "middle" ? (hi - lo) / 2 : hi - lo;
        for (const ch of chunk) ch.x -= shift;
      }
      chunk = [];
    };
    for (const ch of chars) {
      // A textPath starts a chunk at the start of its path.
      const path = ch.path === undefined ? -1 : ch.path;
      if (path !== onPath && path >= 0) {
        anchorChunk();
        x = 0;
        y = 0;
      }
      onPath = path;
      if (ch.x !== undefined || ch.y !== undefined) anchorChunk();
      if (ch.x !== undefined) x = ch.x;
      if (ch.y !== undefined) y = ch.y;
      x += ch.dx || 0;
      y += ch.dy || 0;
      ch.x = x;
      ch.y = y;
      ch.rot = ch.rot || 0;
      x += ch.adv;
      chunk.push(ch);
    }
    anchorChunk();
    for (const ch of chars) ch.y += baselineOffset(ch, root);
    for (const ch of chars) if (ch.path !== undefined) placeOnPath(ch, paths.get(ch.path));
    return { chars, range: ranges.get(id) || [0, 0] };
  }

  // ---- baselines ----
  // How far down a character's glyph sits from its position, as it is
  // drawn: the baseline its alignment-baseline (the innermost element's
  // that has one; the text element's only for its own characters) or else
  // its inherited dominant-baseline names, moved by every baseline-shift
  // from the text element down to it.
  const BASELINES = new SafeMap([["auto", 0], ["alphabetic", 0], ["baseline", 0], ["no-change", 0],
    ["use-script", 0], ["reset-size", 0], ["middle", 1], ["central", 2], ["hanging", 3], ["mathematical", 4],
    ["text-before-edge", 5], ["before-edge", 5], ["text-top", 5], ["text-after-edge", 6], ["after-edge", 6],
    ["text-bottom", 6], ["ideographic", 6]]);
  function baselineOffset(ch, root) {
    let code;
    for (let at = ch.el; code === undefined && at >= 0 && (at !== root || at === ch.el); at = N.par(at)) {
      code = ownSvgValue(at, "alignment-baseline", v => BASELINES.get(v));
    }
    for (let at = ch.el; code === undefined && at >= 0 && N.nt(at) === 1; at = N.par(at)) {
      code = ownSvgValue(at, "dominant-baseline", v => BASELINES.get(v));
      if (isOutermostSvg(at)) break;
    }
    const xHeight = code === 1 ? fontUnit(ch.el, 4) : 0;
    let b = [0, 0.5 * xHeight, 0.5 * (ch.ascent - ch.descent), 0.8 * ch.ascent, 0.5 * ch.ascent, ch.ascent,
      -ch.descent][code || 0];
    for (let at = ch.el; at >= 0; at = N.par(at)) {
      b += ownSvgValue(at, "baseline-shift", v => baselineShift(at, v)) || 0;
      if (at === root) break;
    }
    return b;
  }
  // What an element's own value of a property that does not inherit means,
  // from its style attribute or else its presentation attribute; undefined
  // when neither has a value `parse` takes.
  function ownSvgValue(id, prop, parse) {
    const style = N.styleAttrValue(id, prop, strLower);
    const fromStyle = style === undefined || style === "" ? undefined : parse(String(style).trim());
    if (fromStyle !== undefined) return fromStyle;
    const attr = N.attr(id, prop);
    return attr === undefined ? undefined : parse(attr.trim());
  }
  // How far down a baseline-shift value moves the baseline (super and
  // positive lengths raise it).
  function baselineShift(id, text) {
    const v = text.toLowerCase(), size = fontSizeOf(id);
    if (v === "baseline" || v === "normal") return 0;
    if (v === "sub") return 0.2 * size;
    if (v === "super") return -0.34 * size;
    const p = parseLengthText(v);
    if (!p || !Number.isFinite(p[0])) return undefined;
    const factor = p[1] === 3 ? p[0] : p[1] === 4 ? p[0] / 2 : p[1] === 2 ? p[0] / 100 : undefined;
    return factor === undefined ? -toUser(id, "baseline-shift", p[0], p[1]) : -factor * size;
  }
  // The shape a textPath follows (its href), its length and its start
  // offset; null without one.
  function textPathOf(id) {
    const href = N.attr(id, "href") || N.attr(id, "xlink:href") || "";
    const target = href[0] === "#" ? N.byId(N.root(id), href.slice(1)) : undefined;
    const shape = target === undefined || target === null || target < 0 ? null : shapeOf(target);
    if (!shape) return null;
    const length = N.svgGeom(1, shape[0], shape[1], shape[2]);
    const text = attrCamel(id, "startOffset"), p = text === undefined ? null : parseLengthText(text);
    const offset = !p ? 0 : p[1] === 2 ? p[0] * length / 100 : toUser(id, "startOffset", p[0], p[1]);
    return { shape, length, offset };
  }
  // A character of a textPath: its middle at its distance along the path,
  // turned to the path's direction there.
  function placeOnPath(ch, path) {
    if (!path) return;
    const at = d => N.svgGeom(2, path.shape[0], path.shape[1], path.shape[2], Math.min(Math.max(d, 0), path.length));
    const mid = path.offset + ch.x + ch.adv / 2, m = at(mid);
    const eps = Math.min(0.01, path.length / 2), a = at(mid - eps), b = at(mid + eps);
    const angle = Math.atan2(b[1] - a[1], b[0] - a[0]), c = Math.cos(angle), s = Math.sin(angle);
    ch.x = m[0] - c * ch.adv / 2 - s * ch.y;
    ch.y = m[1] - s * ch.adv / 2 + c * ch.y;
    ch.rot += angle * 180 / Math.PI;
  }
  // The corners of a character's cell (its advance by the font's ascent
  // and descent) turned by its rotation about its start.
  // (From `lo` to `hi` along the baseline instead of the advance.)
  function charCorners(ch, lo = 0, hi = ch.adv) {
    const r = ch.rot * Math.PI / 180, c = Math.cos(r), s = Math.sin(r);
    return [[lo, -ch.ascent], [hi, -ch.ascent], [lo, ch.descent], [hi, ch.descent]].map(([u, v]) =>
      [ch.x + u * c - v * s, ch.y + u * s + v * c]);
  }
  function charBox(ch, lo, hi) {
    const p = charCorners(ch, lo, hi), xs = p.map(q => q[0]), ys = p.map(q => q[1]);
    return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
  }
  // The box of an element's characters, null without any: their cells
  // widened by ink that overhangs them (an italic f, the hook of a j).
  function textBox(id) {
    const { chars, range } = textLayout(id);
    let box = null;
    for (let i = range[0]; i < range[1]; i++) {
      const ch = chars[i], b = charBox(ch, Math.min(0, ch.inkL || 0), Math.max(ch.adv, ch.inkR || 0));
      box = box ? [Math.min(box[0], b[0]), Math.min(box[1], b[1]), Math.max(box[2], b[2]), Math.max(box[3], b[3])] : b;
    }
    return box;
  }
  // The layout and the character `i` of the element's own, checked.
  function charAt(el, i, name) {
    const t = textLayout(el[ID]), n = t.range[1] - t.range[0];
    i = Number(i) >>> 0;
    if (i >= n) {
      throw domErr("IndexSizeError", "Failed to execute '" + name + "' on 'SVGTextContentElement': The charnum provided (" + i +
        ") is greater than or equal to the maximum bound (" + n + ").");
    }
    return [t, t.chars[t.range[0] + i], i, n];
  }

  class SVGGraphicsElement extends SVGElement {
    getBBox() {
      const id = this[ID];
      const b = rendered(id) ? bboxOf(id) : null;
      return b ? newSvgRect(b[0], b[1], b[2] - b[0], b[3] - b[1]) : newSvgRect(0, 0, 0, 0);
    }
    getCTM() {
      if (!N.conn(this[ID])) return null;
      const [six, outer] = ctmOf(this[ID], false);
      return outer === null ? null : newSvgMatrix(six);
    }
    getScreenCTM() {
      const six = screenCtmOf(this[ID]);
      return six ? newSvgMatrix(six) : null;
    }
    get transform() { return animatedTransformList(this, "transform"); }
    get nearestViewportElement() { return nearestSvg(this[ID]); }
    get farthestViewportElement() {
      let far = null;
      for (let s = nearestSvg(this[ID]); s; s = nearestSvg(s[ID])) far = s;
      return far;
    }
  }
  class SVGSVGElement extends SVGGraphicsElement {
    get viewBox() { return animatedViewBox(this); }
    get preserveAspectRatio() { return animatedAspect(this); }
    createSVGPoint() { return newSvgPoint(0, 0); }
    createSVGRect() { return newSvgRect(0, 0, 0, 0); }
    createSVGMatrix() { return newSvgMatrix([1, 0, 0, 1, 0, 0]); }
    createSVGTransform() { return newTransform(1, [1, 0, 0, 1, 0, 0], 0, null); }
    createSVGTransformFromMatrix(m) { return newTransform(1, anySix(m), 0, null); }
    createSVGLength() { return newLength({ v: 0, unit: 1, anim: false }); }
    createSVGNumber() { return newNumber(0); }
    createSVGAngle() { return newAngle({ v: 0, unit: 1 }); }
    suspendRedraw() { return 0; }
    unsuspendRedraw() {}
    unsuspendRedrawAll() {}
    forceRedraw() {}
    pauseAnimations() {}
    unpauseAnimations() {}
    setCurrentTime() {}
    getCurrentTime() { return 0; }
  }
  defProps(SVGSVGElement.prototype, lengthMembers("x y width height"));
  class SVGGeometryElement extends SVGGraphicsElement {
    getTotalLength() {
      const s = shapeOf(this[ID]);
      return s ? N.svgGeom(1, s[0], s[1], s[2]) : 0;
    }
    getPointAtLength(distance) {
      distance = Number(distance);
      if (!Number.isFinite(distance)) {
        throw new TypeError("Failed to execute 'getPointAtLength' on 'SVGGeometryElement': The provided float value is non-finite.");
      }
      const s = shapeOf(this[ID]);
      const p = s ? N.svgGeom(2, s[0], s[1], s[2], Number(distance)) : [0, 0];
      return newSvgPoint(p[0], p[1]);
    }
    isPointInFill(point) {
      const [x, y] = pointArg(point, "isPointInFill"), s = shapeOf(this[ID]);
      if (!s || !rendered(this[ID])) return false;
      return N.svgGeom(3, s[0], s[1], s[2], x, y, svgProp(this[ID], "fill-rule") === "evenodd" ? 1 : 0);
    }
    isPointInStroke(point) {
      const id = this[ID], [x, y] = pointArg(point, "isPointInStroke"), s = shapeOf(id);
      if (!s || !rendered(id)) return false;
      const widthText = svgProp(id, "stroke-width"), w = widthText === undefined ? null : parseLengthText(widthText);
      const width = w ? toUser(id, "stroke-width", w[0], w[1]) : 1;
      const limit = parseFloat(svgProp(id, "stroke-miterlimit"));
      const cap = CAPS[svgProp(id, "stroke-linecap")] || 0, join = JOINS[svgProp(id, "stroke-linejoin")] || 0;
      return N.svgGeom(4, s[0], s[1], s[2], x, y, width, cap, join, Number.isFinite(limit) ? limit : 4);
    }
    get pathLength() {
      return animatedOf(this, "pathLength", () => {
        const id = this[ID], read = () => {
          const n = parseFloat(N.attr(id, "pathLength"));
          return Number.isFinite(n) ? n : 0;
        };
        const a = {};
        defineProp(a, "baseVal", { get: read, set: v => setAttr(id, "pathLength", String(Number(v))), enumerable: true });
        defineProp(a, "animVal", { get: read, enumerable: true });
        return a;
      });
    }
  }
  class SVGTextContentElement extends SVGGraphicsElement {
    getNumberOfChars() {
      const { range } = textLayout(this[ID]);
      return range[1] - range[0];
    }
    getComputedTextLength() {
      const { chars, range } = textLayout(this[ID]);
      let w = 0;
      for (let i = range[0]; i < range[1]; i++) w += chars[i].adv;
      return w;
    }
    getSubStringLength(start, count) {
      const [t, , i, n] = charAt(this, start, "getSubStringLength"), end = Math.min(n, i + (Number(count) >>> 0));
      let w = 0;
      for (let k = i; k < end; k++) w += t.chars[t.range[0] + k].adv;
      return w;
    }
    getStartPositionOfChar(i) {
      const [, ch] = charAt(this, i, "getStartPositionOfChar");
      return newSvgPoint(ch.x, ch.y);
    }
    getEndPositionOfChar(i) {
      const [, ch] = charAt(this, i, "getEndPositionOfChar"), r = ch.rot * Math.PI / 180;
      return newSvgPoint(ch.x + ch.adv * Math.cos(r), ch.y + ch.adv * Math.sin(r));
    }
    getExtentOfChar(i) {
      const [, ch] = charAt(this, i, "getExtentOfChar"), b = charBox(ch);
      return newSvgRect(b[0], b[1], b[2] - b[0], b[3] - b[1]);
    }
    getRotationOfChar(i) { return charAt(this, i, "getRotationOfChar")[1].rot; }
    // The element's character whose cell holds the point, -1 for none.
    getCharNumAtPosition(point) {
      const [px, py] = pointArg(point, "getCharNumAtPosition"), { chars, range } = textLayout(this[ID]);
      for (let k = range[0]; k < range[1]; k++) {
        const ch = chars[k], r = -ch.rot * Math.PI / 180, dx = px - ch.x, dy = py - ch.y;
        const u = dx * Math.cos(r) - dy * Math.sin(r), v = dx * Math.sin(r) + dy * Math.cos(r);
        if (u >= 0 && u < ch.adv && v >= -ch.ascent && v <= ch.descent) return k - range[0];
      }
      return -1;
    }
    // Selects `count` characters from `start` in the document's selection.
    selectSubString(start, count) {
      const [t, first, i, n] = charAt(this, start, "selectSubString");
      const end = Math.min(n, i + (Number(count) >>> 0)), sel = getSelection();
      if (!sel) return;
      if (end === i) sel.setBaseAndExtent(W(first.node), first.offset, W(first.node), first.offset);
      else {
        const last = t.chars[t.range[0] + end - 1];
        sel.setBaseAndExtent(W(first.node), first.offset, W(last.node), last.offset + 1);
      }
    }
  }
  class SVGTextPositioningElement extends SVGTextContentElement {
    get x() { return animatedList(this, "x", lengthList); }
    get y() { return animatedList(this, "y", lengthList); }
    get dx() { return animatedList(this, "dx", lengthList); }
    get dy() { return animatedList(this, "dy", lengthList); }
    get rotate() { return animatedList(this, "rotate", numberList); }
  }
  for (const [k, v] of Object.entries({ SVGElement, SVGGraphicsElement, SVGSVGElement, SVGGeometryElement,
    SVGTextContentElement, SVGTextPositioningElement, SVGMatrix, SVGPoint, SVGRect, SVGTransform, SVGTransformList,
    SVGLength, SVGAnimatedLength, SVGNumber, SVGAngle, SVGPointList, SVGLengthList, SVGNumberList,
    SVGPreserveAspectRatio })) {
    expose(k, v);
  }
  SVG_PROTOS.set("svg", SVGSVGElement);
  // One bag of the members of several, accessors kept as accessors.
  function merged(...bags) {
    const out = {};
    for (const bag of bags) {
      for (const key of ReflectOwnKeys(bag)) defineProp(out, key, ObjectGetDescriptor(bag, key));
    }
    return out;
  }
  const hrefMember = () => defineProp({}, "href", {
    get: named(function () { return animatedString(this, "href"); }, "get href"), enumerable: true, configurable: true });
  // A polyline's or polygon's points: two live lists over its attribute.
  function pointMembers() {
    return {
      get points() { return animatedOf(this, "points", () => pointList(this, "points")); },
      get animatedPoints() { return animatedOf(this, "animatedPoints", () => pointList(this, "points")); },
    };
  }
  // Members of single element classes, by class name.
  const SVG_MEMBERS = {
    SVGRectElement: lengthMembers("x y width height rx ry"),
    SVGCircleElement: lengthMembers("cx cy r"),
    SVGEllipseElement: lengthMembers("cx cy rx ry"),
    SVGLineElement: lengthMembers("x1 y1 x2 y2"),
    SVGUseElement: merged(lengthMembers("x y width height"), hrefMember()),
    SVGForeignObjectElement: lengthMembers("x y width height"),
    SVGLinearGradientElement: merged(hrefMember(), {
      get gradientTransform() { return animatedTransformList(this, "gradientTransform"); } }),
    SVGRadialGradientElement: merged(hrefMember(), {
      get gradientTransform() { return animatedTransformList(this, "gradientTransform"); } }),
    SVGPatternElement: merged(hrefMember(), {
      get patternTransform() { return animatedTransformList(this, "patternTransform"); } }),
    SVGAElement: hrefMember(),
    SVGTextPathElement: hrefMember(),
    SVGScriptElement: hrefMember(),
    SVGPolylineElement: pointMembers(),
    SVGPolygonElement: pointMembers(),
    SVGImageElement: merged(lengthMembers("x y width height"), hrefMember(), {
      get preserveAspectRatio() { return animatedAspect(this); } }),
    SVGMarkerElement: {
      get orientAngle() {
        return animatedOf(this, "orientAngle", () => ({ baseVal: newAngle({ id: this[ID], attr: "orient" }),
          animVal: newAngle({ id: this[ID], attr: "orient", anim: true }) }));
      },
      get orientType() {
        const id = this[ID], type = () => {
          const text = (N.attr(id, "orient") || "").trim();
          return text === "auto" ? 1 : text === "auto-start-reverse" ? 0 : 2;
        };
        const value = {};
        defineProp(value, "baseVal", { get: type, enumerable: true });
        defineProp(value, "animVal", { get: type, enumerable: true });
        return value;
      },
      setOrientToAuto() { setAttr(this[ID], "orient", "auto"); },
      setOrientToAngle(angle) { setAttr(this[ID], "orient", angle.valueAsString); },
    },
  };
  // The element-specific classes: empty subclasses, each exposed and
  // registered for its tag.
  function svgClass(name, base, tag) {
    const cls = named(class extends base {}, name);
    if (SVG_MEMBERS[name]) defProps(cls.prototype, SVG_MEMBERS[name]);
    expose(name, cls);
    SVG_PROTOS.set(tag, cls);
  }
  for (const [base, names] of [
    [SVGGeometryElement, "Path:path Rect:rect Circle:circle Ellipse:ellipse Line:line Polyline:polyline " +
      "Polygon:polygon"],
    [SVGGraphicsElement, "G:g Use:use Image:image ForeignObject:foreignobject A:a Switch:switch Defs:defs"],
    [SVGTextPositioningElement, "Text:text TSpan:tspan"],
    [SVGTextContentElement, "TextPath:textpath"],
    [SVGElement, "Symbol:symbol LinearGradient:lineargradient RadialGradient:radialgradient Stop:stop " +
      "ClipPath:clippath Mask:mask Pattern:pattern Filter:filter Marker:marker Title:title Desc:desc Style:style " +
      "Script:script Animate:animate Metadata:metadata"],
  ]) {
    const items = names.split(" ");
    for (let i = 0; i < items.length; i++) {
      const colon = items[i].indexOf(":");
      svgClass("SVG" + items[i].slice(0, colon) + "Element", base, items[i].slice(colon + 1));
    }
  }

  MathMLElement = class MathMLElement extends Element {
    constructor() { illegal(); }
  };
  defProps(MathMLElement.prototype, {
    get style() { return inlineStyle(this); },
    set style(v) { inlineStyle(this).cssText = v; },
  });
  expose("MathMLElement", MathMLElement);
  }  // end of the element block opened in 73-attributes.js
