// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- 2D matrices: DOMMatrixReadOnly and DOMMatrix ----
  // A matrix is the six numbers a to f of a 2D affine transform, kept as own
  // properties (writable on a DOMMatrix only). The context's getTransform and
  // setTransform, Path2D.addPath and pattern transforms speak through them.
  const MATRIX_KEYS = ["a", "b", "c", "d", "e", "f"];
  const IDENTITY = [1, 0, 0, 1, 0, 0];
  function matrixSyntax() { return domErr("SyntaxError", "Failed to parse matrix"); }
  // The six numbers of an array of 6 or 16 items (of a 4×4 matrix, its 2D part).
  function matrixItems(list) {
    const n = Array.from(list, Number);
    if (n.length === 6) return n;
    if (n.length === 16) return [n[0], n[1], n[4], n[5], n[12], n[13]];
    throw new TypeError("Matrix init must have 6 or 16 entries");
  }
  // The six numbers of a "matrix(a, b, c, d, e, f)" text; empty text and "none" are the identity.
  function matrixText(text) {
    const trimmed = text.trim();
    if (trimmed === "" || trimmed === "none") return IDENTITY;
    const m = /^\s*matrix\(([^)]*)\)\s*$/.exec(text);
    if (!m) throw matrixSyntax();
    const pieces = m[1].split(/[\s,]+/).filter(p => p !== "");
    if (pieces.length !== 6) throw matrixSyntax();
    const n = pieces.map(Number);
    if (n.some(Number.isNaN)) throw matrixSyntax();
    return n;
  }
  function matrixInit(init) {
    if (init instanceof DOMMatrixReadOnly) return MATRIX_KEYS.map(k => init[k]);
    if (init !== null && typeof init === "object" && typeof init.length === "number") return matrixItems(init);
    if (typeof init === "string") return matrixText(init);
    return IDENTITY;
  }
  // The six numbers of a DOMMatrixInit: each of a to f, else its m-name, else the identity's.
  function initNumbers(o) {
    if (o === null || o === undefined) o = {};
    const pick = (k, l, def) => Number(o[k] !== undefined ? o[k] : o[l] !== undefined ? o[l] : def);
    return [pick("a", "m11", 1), pick("b", "m12", 0), pick("c", "m21", 0), pick("d", "m22", 1),
      pick("e", "m41", 0), pick("f", "m42", 0)];
  }
  function setSix(m, n) {
    for (let i = 0; i < 6; i++) m[MATRIX_KEYS[i]] = n[i];
    return m;
  }
  function sixOf(m) { return [m.a, m.b, m.c, m.d, m.e, m.f]; }
  // The product l × r of two lists of six numbers.
  function product(l, r) {
    const [a, b, c, d, e, f] = l;
    return [a * r[0] + c * r[1], b * r[0] + d * r[1], a * r[2] + c * r[3], b * r[2] + d * r[3],
      a * r[4] + c * r[5] + e, b * r[4] + d * r[5] + f];
  }
  function otherSix(o) { return o instanceof DOMMatrixReadOnly ? sixOf(o) : initNumbers(o); }

  class DOMMatrixReadOnly {
    constructor(init) {
      const n = matrixInit(init);
      const writable = this instanceof DOMMatrix;
      for (let i = 0; i < 6; i++) {
        defineProp(this, MATRIX_KEYS[i], { value: n[i], writable, enumerable: true, configurable: true });
      }
    }
    static fromMatrix(o) { return new this(initNumbers(o)); }
    static fromFloat64Array(a) { return new this(a); }
    static fromFloat32Array(a) { return new this(a); }
  }
  class DOMMatrix extends DOMMatrixReadOnly {}
  const readOnlyProto = DOMMatrixReadOnly.prototype, matrixProto = DOMMatrix.prototype;
  // A changed copy: a new DOMMatrix of this one's numbers, given to a Self method.
  const copyOf = m => new DOMMatrix(sixOf(m));
  defProps(readOnlyProto, {
    get is2D() { return true; },
    get isIdentity() { return sixOf(this).every((v, i) => v === IDENTITY[i]); },
    multiply(o) { return copyOf(this).multiplySelf(o); },
    translate(x = 0, y = 0) { return copyOf(this).translateSelf(x, y); },
    scale(sx = 1, sy = sx, sz = 1, ox = 0, oy = 0) { return copyOf(this).scaleSelf(sx, sy, sz, ox, oy); },
    rotate(deg = 0) { return copyOf(this).rotateSelf(deg); },
    skewX(deg = 0) { return copyOf(this).skewXSelf(deg); },
    skewY(deg = 0) { return copyOf(this).skewYSelf(deg); },
    flipX() { return setSix(copyOf(this), product(sixOf(this), [-1, 0, 0, 1, 0, 0])); },
    flipY() { return setSix(copyOf(this), product(sixOf(this), [1, 0, 0, -1, 0, 0])); },
    inverse() { return copyOf(this).invertSelf(); },
    transformPoint(p) {
      if (p === null || p === undefined) p = {};
      const x = p.x === undefined ? 0 : Number(p.x), y = p.y === undefined ? 0 : Number(p.y);
      return new DOMPoint(this.a * x + this.c * y + this.e, this.b * x + this.d * y + this.f,
        p.z === undefined ? 0 : Number(p.z), p.w === undefined ? 1 : Number(p.w));
    },
    toFloat64Array() {
      const { a, b, c, d, e, f } = this;
      return new Float64Array([a, b, 0, 0, c, d, 0, 0, 0, 0, 1, 0, e, f, 0, 1]);
    },
    toFloat32Array() { return new Float32Array(this.toFloat64Array()); },
    toJSON() {
      const { a, b, c, d, e, f } = this;
      return { a, b, c, d, e, f, is2D: true, isIdentity: this.isIdentity };
    },
    toString() { return "matrix(" + sixOf(this).join(", ") + ")"; },
  });
  // The 4×4 names of the six numbers, and the constant entries of a 2D matrix.
  const M_NAMES = { m11: "a", m12: "b", m21: "c", m22: "d", m41: "e", m42: "f" };
  for (const [name, key] of Object.entries(M_NAMES)) {
    // Each prototype has getter functions of its own.
    const getter = () => named(function () { return this[key]; }, "get " + name);
    defineProp(readOnlyProto, name, { get: getter(), configurable: true, enumerable: false });
    defineProp(matrixProto, name, {
      get: getter(),
      set: named(function (v) { this[key] = Number(v); }, "set " + name),
      configurable: true, enumerable: false,
    });
  }
  for (const name of ["m13", "m14", "m23", "m24", "m31", "m32", "m34", "m43", "m33", "m44"]) {
    const value = name === "m33" || name === "m44" ? 1 : 0;
    defineProp(readOnlyProto, name, { get: named(function () { return value; }, "get " + name), configurable: true,
      enumerable: false });
  }
  defProps(matrixProto, {
    multiplySelf(o) { return setSix(this, product(sixOf(this), otherSix(o))); },
    preMultiplySelf(o) { return setSix(this, product(otherSix(o), sixOf(this))); },
    translateSelf(x = 0, y = 0) { return setSix(this, product(sixOf(this), [1, 0, 0, 1, Number(x), Number(y)])); },
    // Scales about the origin (ox, oy): translated there, scaled, translated
    // back, as scale() does; sz is not used.
    scaleSelf(sx = 1, sy = sx, sz = 1, ox = 0, oy = 0) {
      ox = Number(ox);
      oy = Number(oy);
      const scaled = product(product(sixOf(this), [1, 0, 0, 1, ox, oy]), [Number(sx), 0, 0, Number(sy), 0, 0]);
      return setSix(this, product(scaled, [1, 0, 0, 1, -ox, -oy]));
    },
    rotateSelf(deg = 0) {
      const r = Number(deg) * Math.PI / 180, cos = Math.cos(r), sin = Math.sin(r);
      return setSix(this, product(sixOf(this), [cos, sin, -sin, cos, 0, 0]));
    },
    skewXSelf(deg = 0) {
      return setSix(this, product(sixOf(this), [1, 0, Math.tan(Number(deg) * Math.PI / 180), 1, 0, 0]));
    },
    skewYSelf(deg = 0) {
      return setSix(this, product(sixOf(this), [1, Math.tan(Number(deg) * Math.PI / 180), 0, 1, 0, 0]));
    },
    invertSelf() {
      const { a, b, c, d, e, f } = this;
      const det = a * d - b * c;
      if (det === 0 || !Number.isFinite(det)) return setSix(this, [NaN, NaN, NaN, NaN, NaN, NaN]);
      return setSix(this, [d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det]);
    },
    setMatrixValue(s) { return setSix(this, matrixText(String(s))); },
  });
  // Every argument of these is optional, so each reports length 0.
  for (const f of [DOMMatrixReadOnly, DOMMatrixReadOnly.fromMatrix, readOnlyProto.multiply, readOnlyProto.transformPoint,
    matrixProto.multiplySelf, matrixProto.preMultiplySelf]) {
    defineProp(f, "length", { value: 0, configurable: true });
  }
  if (typeof G.DOMMatrix !== "function") {
    expose("DOMMatrixReadOnly", DOMMatrixReadOnly);
    expose("DOMMatrix", DOMMatrix);
    expose("WebKitCSSMatrix", DOMMatrix);
  }
