// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- matrices: DOMMatrixReadOnly and DOMMatrix ----
  // A matrix is a 4×4 transform held in a slot: its sixteen numbers m11 …
  // m44 column by column (a to f are m11, m12, m21, m22, m41 and m42), and
  // whether it is 2D. A 2D matrix keeps the rest at the identity's; the 2D
  // operations on two 2D matrices use the six numbers alone, so 2D results
  // are those of 2D arithmetic. The context's getTransform and
  // setTransform, Path2D.addPath, pattern transforms and SVG's matrices
  // speak through them.
  const MATRIX = PrivateSymbol("larkspan.matrix");
  const M_NAMES = ["m11", "m12", "m13", "m14", "m21", "m22", "m23", "m24", "m31", "m32", "m33", "m34", "m41", "m42",
    "m43", "m44"];
  const SIX_AT = [0, 1, 4, 5, 12, 13];  // where a to f sit among the sixteen
  const IDENTITY = [1, 0, 0, 1, 0, 0];
  const IDENTITY16 = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
  function matrixSyntax() { return domErr("SyntaxError", "Failed to parse matrix"); }
  function initCount() { return new TypeError("Matrix init must have 6 or 16 entries"); }
  // The sixteen numbers of six.
  function fromSix(n) { return [n[0], n[1], 0, 0, n[2], n[3], 0, 0, 0, 0, 1, 0, n[4], n[5], 0, 1]; }
  function sixOf16(m) { return SIX_AT.map(i => m[i]); }
  // The state of a matrix of 6 or 16 numbers; 16 make a 3D matrix.
  function matrixState(list) {
    if (list.length === 6) return { m: fromSix(list), is2D: true };
    if (list.length === 16) return { m: list.slice(), is2D: false };
    throw initCount();
  }
  function matrixItems(list) { return matrixState(Array.from(list, Number)); }
  function matrixInit(init) {
    if (init === undefined) return { m: IDENTITY16.slice(), is2D: true };
    if (init !== null && typeof init === "object" && typeof init[Symbol.iterator] === "function") {
      return matrixItems(init);
    }
    // Anything else is a transform list, a matrix by its text too.
    return transformListState(String(init));
  }

  // ---- CSS transform lists ----
  const CSS_LENGTH_PX = { px: 1, cm: 96 / 2.54, mm: 96 / 25.4, q: 96 / 101.6, in: 96, pt: 4 / 3, pc: 16 };
  const CSS_ANGLE_DEG = { deg: 1, rad: 180 / Math.PI, grad: 0.9, turn: 360 };
  const TRANSFORM_NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/;
  // One argument as [number, unit text]; the unit lower-cased.
  function transformArg(text) {
    const t = text.trim(), m = TRANSFORM_NUMBER.exec(t);
    if (!m) throw matrixSyntax();
    const unit = t.slice(m[0].length);
    if (!/^(%|[a-zA-Z]*)$/.test(unit)) throw matrixSyntax();
    return [Number(m[0]), strLower(unit)];
  }
  // A length in px (single precision, as style values are); a bare 0 is
  // one. Relative lengths and percentages resolve against nothing here.
  function argLength(a) {
    const [v, unit] = a;
    if (unit === "" && v === 0) return 0;
    const px = CSS_LENGTH_PX[unit];
    if (px === undefined) throw matrixSyntax();
    return Math.fround(v * px);
  }
  function argAngle(a) {
    const [v, unit] = a;
    if (unit === "" && v === 0) return 0;
    const deg = CSS_ANGLE_DEG[unit];
    if (deg === undefined) throw matrixSyntax();
    return v * deg;
  }
  function argNumber(a) {
    if (a[1] !== "") throw matrixSyntax();
    return a[0];
  }
  function argScale(a) {
    if (a[1] === "%") return Math.fround(a[0] / 100);
    return Math.fround(argNumber(a));
  }
  // The state of one transform function with its arguments.
  function transformFunction(name, args) {
    const n = args.length, is = (...counts) => {
      if (!counts.includes(n)) throw matrixSyntax();
    };
    const s = { m: IDENTITY16.slice(), is2D: true };
    switch (name) {
      case "matrix": is(6); return matrixState(args.map(argNumber));
      case "matrix3d": is(16); return matrixState(args.map(argNumber));
      case "translate": is(1, 2); return translated(s, argLength(args[0]), n === 2 ? argLength(args[1]) : 0, 0);
      case "translatex": is(1); return translated(s, argLength(args[0]), 0, 0);
      case "translatey": is(1); return translated(s, 0, argLength(args[0]), 0);
      case "translatez": is(1); return threeD(translated(s, 0, 0, argLength(args[0])));
      case "translate3d":
        is(3);
        return threeD(translated(s, argLength(args[0]), argLength(args[1]), argLength(args[2])));
      case "scale": is(1, 2); return scaled(s, argScale(args[0]), argScale(args[n - 1]), 1);
      case "scalex": is(1); return scaled(s, argScale(args[0]), 1, 1);
      case "scaley": is(1); return scaled(s, 1, argScale(args[0]), 1);
      case "scalez": is(1); return threeD(scaled(s, 1, 1, argScale(args[0])));
      case "scale3d": is(3); return threeD(scaled(s, argScale(args[0]), argScale(args[1]), argScale(args[2])));
      case "rotate": case "rotatez": is(1); return rotatedAbout(s, 0, 0, 1, argAngle(args[0]));
      case "rotatex": is(1); return threeD(rotatedAbout(s, 1, 0, 0, argAngle(args[0])));
      case "rotatey": is(1); return threeD(rotatedAbout(s, 0, 1, 0, argAngle(args[0])));
      case "rotate3d":
        is(4);
        return threeD(rotatedAbout(s, argNumber(args[0]), argNumber(args[1]), argNumber(args[2]), argAngle(args[3])));
      case "skew": is(1, 2); return skewed(s, argAngle(args[0]), n === 2 ? argAngle(args[1]) : 0);
      case "skewx": is(1); return skewed(s, argAngle(args[0]), 0);
      case "skewy": is(1); return skewed(s, 0, argAngle(args[0]));
      case "perspective": {
        is(1);
        if (strLower(args[0].trim()) === "none") return threeD(s);
        const d = argLength(transformArg(args[0]));
        if (d < 0) throw matrixSyntax();
        // Closer than 1px is 1px.
        return threeD(multiplied(s, { m: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1 / Math.max(d, 1), 0, 0, 0, 1], is2D: false }));
      }
      default: throw matrixSyntax();
    }
  }
  function threeD(s) {
    s.is2D = false;
    return s;
  }
  // A transform list's state: "none" and the empty text are the identity;
  // a 3D function makes the matrix 3D.
  function transformListState(text) {
    const trimmed = text.trim();
    if (trimmed === "" || strLower(trimmed) === "none") return { m: IDENTITY16.slice(), is2D: true };
    let s = { m: IDENTITY16.slice(), is2D: true }, rest = trimmed;
    const fn = /^([a-zA-Z][a-zA-Z0-9]*)\(([^()]*)\)\s*/;
    while (rest !== "") {
      const m = fn.exec(rest);
      if (!m) throw matrixSyntax();
      const name = strLower(m[1]);
      const args = name === "perspective" ? [m[2]] : m[2].split(",").map(transformArg);
      s = multiplied(s, transformFunction(name, args));
      rest = rest.slice(m[0].length);
    }
    return s;
  }

  // ---- arithmetic on states ----
  // l × r: two 2D states by their six numbers, else by all sixteen.
  function multiplied(l, r) {
    if (l.is2D && r.is2D) return { m: fromSix(product(sixOf16(l.m), sixOf16(r.m))), is2D: true };
    const a = l.m, b = r.m, m = new Array(16);
    for (let col = 0; col < 4; col++) {
      for (let row = 0; row < 4; row++) {
        m[col * 4 + row] = a[row] * b[col * 4] + a[4 + row] * b[col * 4 + 1] + a[8 + row] * b[col * 4 + 2] +
          a[12 + row] * b[col * 4 + 3];
      }
    }
    return { m, is2D: false };
  }
  // The product l × r of two lists of six numbers.
  function product(l, r) {
    const [a, b, c, d, e, f] = l;
    return [a * r[0] + c * r[1], b * r[0] + d * r[1], a * r[2] + c * r[3], b * r[2] + d * r[3],
      a * r[4] + c * r[5] + e, b * r[4] + d * r[5] + f];
  }
  function translated(s, x, y, z) {
    return multiplied(s, { m: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1], is2D: z === 0 });
  }
  function scaled(s, x, y, z) {
    return multiplied(s, { m: [x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1], is2D: z === 1 });
  }
  function skewed(s, ax, ay) {
    return multiplied(s, { m: fromSix([1, Math.tan(ay * Math.PI / 180), Math.tan(ax * Math.PI / 180), 1, 0, 0]),
      is2D: true });
  }
  // Sine and cosine of an angle in degrees, exact at every quarter turn.
  function sinCos(deg) {
    const quarters = deg / 90;
    if (Number.isInteger(quarters)) return [[0, 1], [1, 0], [0, -1], [-1, 0]][((quarters % 4) + 4) % 4];
    const r = deg * Math.PI / 180;
    return [Math.sin(r), Math.cos(r)];
  }
  // A rotation by `deg` about the axis (x, y, z); about no axis, none. One
  // about the z axis stays 2D.
  function rotatedAbout(s, x, y, z, deg) {
    const len2 = x * x + y * y + z * z;
    if (len2 === 0) return multiplied(s, { m: IDENTITY16.slice(), is2D: true });
    if (len2 !== 1) {
      const k = 1 / Math.sqrt(len2);
      x *= k;
      y *= k;
      z *= k;
    }
    const [sin, cos] = sinCos(deg);
    if (x === 0 && y === 0) {
      const c = z > 0 ? sin : -sin;
      return multiplied(s, { m: fromSix([cos, c, -c, cos, 0, 0]), is2D: true });
    }
    const t = 1 - cos;
    return multiplied(s, { m: [
      cos + x * x * t, x * y * t + z * sin, x * z * t - y * sin, 0,
      x * y * t - z * sin, cos + y * y * t, y * z * t + x * sin, 0,
      x * z * t + y * sin, y * z * t - x * sin, cos + z * z * t, 0,
      0, 0, 0, 1], is2D: false });
  }
  // The inverse: by the six numbers for a 2D matrix; every number NaN (and
  // 3D) when there is none.
  function inverted(s) {
    const none = { m: new Array(16).fill(NaN), is2D: false };
    if (s.is2D) {
      const [a, b, c, d, e, f] = sixOf16(s.m), det = a * d - b * c;
      if (det === 0 || !Number.isFinite(det)) return none;
      return { m: fromSix([d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det]),
        is2D: true };
    }
    const m = s.m, inv = new Array(16);
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det === 0 || !Number.isFinite(det)) return none;
    return { m: inv.map(v => v / det), is2D: false };
  }

  // ---- DOMMatrixInit ----
  // The state of a DOMMatrixInit (a matrix too), checked as bindings check
  // it: a to f must agree with their m-names, and a 2D one may not carry
  // 3D numbers. `where` names the member for the messages.
  function initState(o, where) {
    if (o instanceof DOMMatrixReadOnly) return copyState(o[MATRIX]);
    if (o === null || o === undefined) o = {};
    if (typeof o !== "object" && typeof o !== "function") {
      throw new TypeError(where + "The provided value is not of type 'DOMMatrixInit'.");
    }
    const read = k => (o[k] === undefined ? undefined : Number(o[k]));
    const m = IDENTITY16.slice();
    const pairs = [["a", 0], ["b", 1], ["c", 4], ["d", 5], ["e", 12], ["f", 13]];
    const values = {};
    for (const k of ["a", "b", "c", "d", "e", "f"].concat(M_NAMES)) values[k] = read(k);
    for (const [k, i] of pairs) {
      const short = values[k], long = values[M_NAMES[i]];
      if (short !== undefined && long !== undefined && !(short === long || (short !== short && long !== long))) {
        throw new TypeError(where + "Property mismatch on matrix initialization.");
      }
      const v = long !== undefined ? long : short;
      if (v !== undefined) m[i] = v;
    }
    let flat = true;
    for (let i = 0; i < 16; i++) {
      if (SIX_AT.includes(i)) continue;
      const v = values[M_NAMES[i]];
      if (v !== undefined) m[i] = v;
      if (!(m[i] === IDENTITY16[i])) flat = false;
    }
    const declared = o.is2D;
    if (declared !== undefined && declared && !flat) {
      throw new TypeError(where + "The is2D member is set to true but the input matrix is a 3d matrix.");
    }
    return { m, is2D: declared === undefined ? flat : Boolean(declared) };
  }
  function copyState(s) { return { m: s.m.slice(), is2D: s.is2D }; }
  // The six numbers of a matrix argument: a DOMMatrix or a DOMMatrixInit.
  function otherSix(o) { return sixOf16(initState(o, "").m); }
  function failedOn(member, cls) { return "Failed to execute '" + member + "' on '" + cls + "': "; }

  class DOMMatrixReadOnly {
    constructor(init) { this[MATRIX] = matrixInit(init); }
    static fromMatrix(o) { return withState(this, initState(o, failedOn("fromMatrix", this.name))); }
    static fromFloat64Array(a) { return withState(this, typedState(a, Float64Array, "fromFloat64Array", this.name)); }
    static fromFloat32Array(a) { return withState(this, typedState(a, Float32Array, "fromFloat32Array", this.name)); }
  }
  class DOMMatrix extends DOMMatrixReadOnly {}
  function typedState(a, Kind, member, cls) {
    if (!(a instanceof Kind)) {
      throw new TypeError(failedOn(member, cls) + "parameter 1 is not of type '" + Kind.name + "'.");
    }
    return matrixState(Array.from(a));
  }
  function withState(C, s) {
    const m = new C();
    m[MATRIX] = s;
    return m;
  }
  const readOnlyProto = DOMMatrixReadOnly.prototype, matrixProto = DOMMatrix.prototype;
  function stateOfThis(m) {
    const s = m && m[MATRIX];
    if (!s) throw new TypeError("Illegal invocation");
    return s;
  }
  // A changed copy: a new DOMMatrix of this one's state, given to a Self method.
  const copyOf = m => withState(DOMMatrix, copyState(stateOfThis(m)));
  const argOr = (v, def) => (v === undefined ? def : Number(v));
  function serialisable(m) {
    if (!m.every(Number.isFinite)) {
      throw domErr("InvalidStateError", failedOn("toString", "DOMMatrixReadOnly") +
        "DOMMatrix cannot be serialized with NaN or Infinity values.");
    }
  }
  // Entry accessors: a to f and m11 … m44, named as bindings name them.
  // Writing a number outside the 2D ones makes the matrix 3D unless it is
  // the identity's.
  const ENTRY_NAMES = ["a", "b", "c", "d", "e", "f"].concat(M_NAMES);
  for (let k = 0; k < ENTRY_NAMES.length; k++) {
    const name = ENTRY_NAMES[k], i = k < 6 ? SIX_AT[k] : k - 6;
    const getter = () => named(function () { return stateOfThis(this).m[i]; }, "get " + name);
    defineProp(readOnlyProto, name, { get: getter(), configurable: true, enumerable: true });
    defineProp(matrixProto, name, {
      get: getter(),
      set: named(function (v) {
        const s = stateOfThis(this);
        s.m[i] = Number(v);
        if (!SIX_AT.includes(i) && s.m[i] !== IDENTITY16[i]) s.is2D = false;
      }, "set " + name),
      configurable: true, enumerable: true,
    });
  }
  defProps(readOnlyProto, {
    get is2D() { return stateOfThis(this).is2D; },
    get isIdentity() { return stateOfThis(this).m.every((v, i) => v === IDENTITY16[i]); },
    multiply(o) { return copyOf(this).multiplySelf(o); },
    translate(x, y, z) { return copyOf(this).translateSelf(x, y, z); },
    scale(sx, sy, sz, ox, oy, oz) { return copyOf(this).scaleSelf(sx, sy, sz, ox, oy, oz); },
    scaleNonUniform(sx, sy) { return copyOf(this).scaleSelf(argOr(sx, 1), argOr(sy, 1), 1, 0, 0, 0); },
    scale3d(s, ox, oy, oz) { return copyOf(this).scale3dSelf(s, ox, oy, oz); },
    rotate(x, y, z) { return copyOf(this).rotateSelf(x, y, z); },
    rotateFromVector(x, y) { return copyOf(this).rotateFromVectorSelf(x, y); },
    rotateAxisAngle(x, y, z, angle) { return copyOf(this).rotateAxisAngleSelf(x, y, z, angle); },
    skewX(deg) { return copyOf(this).skewXSelf(deg); },
    skewY(deg) { return copyOf(this).skewYSelf(deg); },
    flipX() { return setState(copyOf(this), scaled(stateOfThis(this), -1, 1, 1)); },
    flipY() { return setState(copyOf(this), scaled(stateOfThis(this), 1, -1, 1)); },
    inverse() { return copyOf(this).invertSelf(); },
    transformPoint(p) {
      const m = stateOfThis(this).m;
      if (p === null || p === undefined) p = {};
      if (typeof p !== "object" && typeof p !== "function") {
        throw new TypeError(failedOn("transformPoint", "DOMMatrixReadOnly") + "The provided value is not of type 'DOMPointInit'.");
      }
      const x = argOr(p.x, 0), y = argOr(p.y, 0), z = argOr(p.z, 0), w = argOr(p.w, 1);
      return new DOMPoint(m[0] * x + m[4] * y + m[8] * z + m[12] * w, m[1] * x + m[5] * y + m[9] * z + m[13] * w,
        m[2] * x + m[6] * y + m[10] * z + m[14] * w, m[3] * x + m[7] * y + m[11] * z + m[15] * w);
    },
    toFloat64Array() { return new Float64Array(stateOfThis(this).m); },
    toFloat32Array() { return new Float32Array(stateOfThis(this).m); },
    toJSON() {
      const s = stateOfThis(this), out = {};
      for (let k = 0; k < ENTRY_NAMES.length; k++) out[ENTRY_NAMES[k]] = s.m[k < 6 ? SIX_AT[k] : k - 6];
      out.is2D = s.is2D;
      out.isIdentity = this.isIdentity;
      return out;
    },
    toString() {
      const s = stateOfThis(this);
      serialisable(s.m);
      return s.is2D ? "matrix(" + sixOf16(s.m).join(", ") + ")" : "matrix3d(" + s.m.join(", ") + ")";
    },
  });
  function setState(m, s) {
    m[MATRIX] = s;
    return m;
  }
  function withThis(m, f) { return setState(m, f(stateOfThis(m))); }
  defProps(matrixProto, {
    multiplySelf(o) {
      const other = initState(o, failedOn("multiply", "DOMMatrixReadOnly"));
      return withThis(this, s => multiplied(s, other));
    },
    preMultiplySelf(o) {
      const other = initState(o, failedOn("preMultiplySelf", "DOMMatrix"));
      return withThis(this, s => multiplied(other, s));
    },
    translateSelf(x, y, z) { return withThis(this, s => translated(s, argOr(x, 0), argOr(y, 0), argOr(z, 0))); },
    // Scales about the origin (ox, oy, oz): translated there, scaled,
    // translated back.
    scaleSelf(sx, sy, sz, ox, oy, oz) {
      sx = argOr(sx, 1);
      sy = argOr(sy, sx);
      sz = argOr(sz, 1);
      ox = argOr(ox, 0);
      oy = argOr(oy, 0);
      oz = argOr(oz, 0);
      return withThis(this, s => translated(scaled(translated(s, ox, oy, oz), sx, sy, sz), -ox, -oy, -oz));
    },
    scale3dSelf(k, ox, oy, oz) {
      k = argOr(k, 1);
      ox = argOr(ox, 0);
      oy = argOr(oy, 0);
      oz = argOr(oz, 0);
      return withThis(this, s => translated(scaled(translated(s, ox, oy, oz), k, k, k), -ox, -oy, -oz));
    },
    // One number turns about z; three turn about z, then y, then x.
    rotateSelf(x, y, z) {
      if (y === undefined && z === undefined) {
        z = argOr(x, 0);
        x = y = 0;
      } else {
        x = argOr(x, 0);
        y = argOr(y, 0);
        z = argOr(z, 0);
      }
      return withThis(this, s => {
        let r = rotatedAbout(s, 0, 0, 1, z);
        if (y !== 0) r = rotatedAbout(r, 0, 1, 0, y);
        if (x !== 0) r = rotatedAbout(r, 1, 0, 0, x);
        return r;
      });
    },
    rotateFromVectorSelf(x, y) {
      x = argOr(x, 0);
      y = argOr(y, 0);
      const deg = x === 0 && y === 0 ? 0 : Math.atan2(y, x) * 180 / Math.PI;
      return withThis(this, s => rotatedAbout(s, 0, 0, 1, deg));
    },
    rotateAxisAngleSelf(x, y, z, angle) {
      return withThis(this, s => rotatedAbout(s, argOr(x, 0), argOr(y, 0), argOr(z, 0), argOr(angle, 0)));
    },
    skewXSelf(deg) { return withThis(this, s => skewed(s, argOr(deg, 0), 0)); },
    skewYSelf(deg) { return withThis(this, s => skewed(s, 0, argOr(deg, 0))); },
    invertSelf() { return withThis(this, inverted); },
    setMatrixValue(text) { return setState(this, transformListState(String(text))); },
  });
  // Every argument of these is optional, so each reports length 0.
  for (const f of [DOMMatrixReadOnly, DOMMatrixReadOnly.fromMatrix, readOnlyProto.multiply, readOnlyProto.transformPoint,
    readOnlyProto.translate, readOnlyProto.scale, readOnlyProto.scaleNonUniform, readOnlyProto.scale3d,
    readOnlyProto.rotate, readOnlyProto.rotateFromVector, readOnlyProto.rotateAxisAngle, readOnlyProto.skewX,
    readOnlyProto.skewY, matrixProto.multiplySelf, matrixProto.preMultiplySelf, matrixProto.translateSelf,
    matrixProto.scaleSelf, matrixProto.scale3dSelf, matrixProto.rotateSelf, matrixProto.rotateFromVectorSelf,
    matrixProto.rotateAxisAngleSelf, matrixProto.skewXSelf, matrixProto.skewYSelf]) {
    defineProp(f, "length", { value: 0, configurable: true });
  }
  if (typeof G.DOMMatrix !== "function") {
    expose("DOMMatrixReadOnly", DOMMatrixReadOnly);
    expose("DOMMatrix", DOMMatrix);
    expose("WebKitCSSMatrix", DOMMatrix);
  }
