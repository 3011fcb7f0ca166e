// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- structuredClone ----
  // A deep copy that keeps cycles and shared references (a map from each
  // object met to its copy). Functions, symbols, nodes and the window cannot
  // be copied; a Blob is shared, since its bytes never change. Wrapper
  // objects of primitives (BigInt ones too) copy as new wrappers. Transfer
  // lists are not taken: every value is copied.
  // An object keeping one of the slot keys given to refuseClones (in the
  // opening section) is refused.
  function isUncloneable(x) {
    if (x === null || typeof x !== "object") return false;
    const keys = N.slotKeys(x);
    for (let i = keys.length - 1; i >= 0; i--) if (UNCLONEABLE.has(keys[i])) return true;
    return false;
  }
  function cloneRefused(text) { return domErr("DataCloneError", text + " could not be cloned."); }
  const TYPED_ARRAYS = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
    Float16Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
  const ERROR_NAMES = new SafeSet(["Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError",
    "URIError"]);
  function cloneView(v) {
    const bytes = new Uint8Array(v.buffer, v.byteOffset, v.byteLength).slice().buffer;
    if (v instanceof DataView) return new DataView(bytes);
    const C = TYPED_ARRAYS.find(T => v instanceof T) || Uint8Array;
    return new C(bytes);
  }
  function cloneValue(v, seen) {
    if (typeof v === "function") throw cloneRefused(ReflectApply(Function.prototype.toString, v, []).slice(0, 40));
    if (typeof v === "symbol") throw cloneRefused(String(v));
    if (v === null || typeof v !== "object") return v;
    if (seen.has(v)) return seen.get(v);
    const keep = copy => { seen.set(v, copy); return copy; };
    if (v instanceof Date) return keep(new Date(v.getTime()));
    if (v instanceof RegExp) return keep(new RegExp(v.source, v.flags));
    if (v instanceof ArrayBuffer) return keep(v.slice(0));
    if (ArrayBuffer.isView(v)) return keep(cloneView(v));
    if (isBlob(v)) return keep(v);
    if (v instanceof Map) {
      const out = keep(new Map());
      for (const [k, x] of v) out.set(cloneValue(k, seen), cloneValue(x, seen));
      return out;
    }
    if (v instanceof Set) {
      const out = keep(new Set());
      for (const x of v) out.add(cloneValue(x, seen));
      return out;
    }
    if (v instanceof Error) {
      const name = v.name === undefined ? "Error" : String(v.name);
      const C = ERROR_NAMES.has(name) ? G[name] : Error;
      // An error made without a message gets none either.
      const out = keep(hasOwn(v, "message") ? new C(v.message) : new C());
      if (v.stack !== undefined) out.stack = v.stack;
      return out;
    }
    if (isNode(v) || v === G) throw cloneRefused(fmt(v, 0));
    if (Array.isArray(v)) {
      const out = keep(new Array(v.length));
      for (let i = 0; i < v.length; i++) out[i] = cloneValue(v[i], seen);
      return out;
    }
    if (v instanceof Number) return keep(new Number(v.valueOf()));
    if (v instanceof String) return keep(new String(v.valueOf()));
    if (v instanceof Boolean) return keep(new Boolean(v.valueOf()));
    if (v instanceof BigInt) return keep(Object(v.valueOf()));
    const out = keep({});
    for (const key of Object.keys(v)) out[key] = cloneValue(v[key], seen);
    return out;
  }
  function structuredClone(value, options) {
    if (arguments.length < 1) {
      throw new TypeError("Failed to execute 'structuredClone' on 'Window': 1 argument required, but only 0 present.");
    }
    return cloneValue(value, new SafeMap());
  }
  expose("structuredClone", structuredClone);
