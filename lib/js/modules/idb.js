// IndexedDB over its own native table N. This build keeps no databases, so
// the native side denies IndexedDB in every realm (N.ok() is false): the
// factory checks its arguments as usual and then refuses with the
// SecurityError of a realm that may not use the API; database listings
// reject with it, and the storage estimate reports no usage. Keys, their
// comparison (indexedDB.cmp) and IDBKeyRange need no database and work.
export default function initIdb(N, P) {
  "use strict";
  const { ReflectApply, hasOwn, defineProp, defineProps, reflectDefine, SafeMap, SafeSet, SafeWeakMap, SafeWeakSet } =
    P.builtins;
  const G = globalThis;
  const { expose, domErr, addTimer, illegal } = P;
  const failure = (op, tail) => "Failed to execute '" + op + "' on 'IDBFactory': " + tail;
  const denied = op => domErr("SecurityError", failure(op, "access to the Indexed Database API is denied in this context."));
  function needArgs(op, args, n) {
    if (args.length < n) {
      throw new TypeError(failure(op, n + " argument" + (n === 1 ? "" : "s") + " required, but only " + args.length +
        " present."));
    }
  }
  // A requested version: finite, within the unsigned long long range, not 0.
  function checkVersion(v) {
    const n = Number(v);
    if (!Number.isFinite(n)) throw new TypeError(failure("open", "Value is not of type 'unsigned long long'."));
    const t = Math.trunc(n);
    if (t < 0 || t > Number.MAX_SAFE_INTEGER) {
      throw new TypeError(failure("open", "Value is outside the 'unsigned long long' value range."));
    }
    if (t === 0) throw new TypeError(failure("open", "The version provided must not be 0."));
    return t;
  }
  // The database side of this build opens nothing even where it allows access.
  const unavailable = () => domErr("UnknownError", "IndexedDB databases are not available in this build.");
  // Settles on a later task, as the factory's queued work does.
  const later = fn => new Promise((resolve, reject) => addTimer(() => {
    try { resolve(fn()); } catch (e) { reject(e); }
  }, 0, [], false));

  // ---- keys ----
  // An encoded key is a string of byte-valued characters whose plain string
  // order is the key order: a type tag (number 0x10, date 0x20, string 0x30,
  // binary 0x40, array 0x50) and its payload.
  const getTime = Date.prototype.getTime;
  const toStr = Object.prototype.toString;
  const F64 = new Float64Array(1), F64_BYTES = new Uint8Array(F64.buffer);
  const detachedGetter = (Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, "detached") || {}).get;
  // The eight bytes of a number in an order that sorts as the number does.
  function numberInto(n, out) {
    F64[0] = n === 0 ? 0 : n;
    const be = [];
    for (let i = 7; i >= 0; i--) be.push(F64_BYTES[i]);
    if (be[0] & 0x80) for (let i = 0; i < 8; i++) out.push(be[i] ^ 0xFF);
    else { out.push(be[0] | 0x80); for (let i = 1; i < 8; i++) out.push(be[i]); }
  }
  function escapedInto(bytes, out) {
    for (const b of bytes) { out.push(b); if (b === 0) out.push(0xFF); }
    out.push(0, 0);
  }
  function dateTime(v) {
    try { return ReflectApply(getTime, v, []); } catch (_) { return undefined; }
  }
  function bufferBytes(v) {
    let buffer = null, view = null;
    if (v instanceof ArrayBuffer || ReflectApply(toStr, v, []) === "[object ArrayBuffer]") buffer = v;
    else if (ArrayBuffer.isView(v)) { buffer = v.buffer; view = v; }
    else return undefined;
    if (detachedGetter && ReflectApply(detachedGetter, buffer, [])) return null;
    return view ? new Uint8Array(buffer, view.byteOffset, view.byteLength) : new Uint8Array(buffer);
  }
  function keyInto(v, out, visiting) {
    if (typeof v === "number") {
      if (Number.isNaN(v)) return false;
      out.push(0x10);
      numberInto(v, out);
      return true;
    }
    if (typeof v === "string") {
      out.push(0x30);
      const bytes = [];
      for (let i = 0; i < v.length; i++) { const c = v.charCodeAt(i); bytes.push(c >> 8, c & 0xFF); }
      escapedInto(bytes, out);
      return true;
    }
    if (v === null || typeof v !== "object") return false;
    const time = dateTime(v);
    if (time !== undefined) {
      if (Number.isNaN(time)) return false;
      out.push(0x20);
      numberInto(time, out);
      return true;
    }
    const bytes = bufferBytes(v);
    if (bytes === null) return false;
    if (bytes !== undefined) {
      out.push(0x40);
      escapedInto(bytes, out);
      return true;
    }
    if (!Array.isArray(v) || visiting.includes(v)) return false;
    visiting.push(v);
    out.push(0x50);
    const length = v.length;
    for (let i = 0; i < length; i++) {
      if (!hasOwn(v, i) || !keyInto(v[i], out, visiting)) return false;
    }
    visiting.pop();
    out.push(0);
    return true;
  }
  function bytesText(out) {
    let s = "";
    for (let i = 0; i < out.length; i += 4096) s += ReflectApply(String.fromCharCode, null, out.slice(i, i + 4096));
    return s;
  }
  function toKey(v) {
    const out = [];
    return keyInto(v, out, []) ? bytesText(out) : undefined;
  }
  const keyError = (op, text) => domErr("DataError", "Failed to execute '" + op + "': " + text);
  function needKey(v, op) {
    const k = toKey(v);
    if (k === undefined) throw keyError(op, "The parameter is not a valid key.");
    return k;
  }
  function unescape(k, i) {
    const bytes = [];
    for (;;) {
      if (i >= k.length) throw new TypeError("bad key");
      const b = k.charCodeAt(i);
      if (b === 0) {
        if (k.charCodeAt(i + 1) === 0) return [bytes, i + 2];
        bytes.push(0);
        i += 2;
      } else {
        bytes.push(b);
        i += 1;
      }
    }
  }
  function numberFrom(k, i) {
    const be = [];
    for (let j = 0; j < 8; j++) be.push(k.charCodeAt(i + j));
    if (be[0] & 0x80) be[0] &= 0x7F;
    else for (let j = 0; j < 8; j++) be[j] ^= 0xFF;
    for (let j = 0; j < 8; j++) F64_BYTES[7 - j] = be[j];
    return F64[0];
  }
  function keyFrom(k, i) {
    const tag = k.charCodeAt(i);
    if ((tag === 0x10 || tag === 0x20) && i + 9 <= k.length) {
      const n = numberFrom(k, i + 1);
      return [tag === 0x10 ? n : new Date(n), i + 9];
    }
    if (tag === 0x30) {
      const [bytes, end] = unescape(k, i + 1);
      let s = "";
      for (let j = 0; j + 1 < bytes.length; j += 2) s += String.fromCharCode(bytes[j] << 8 | bytes[j + 1]);
      return [s, end];
    }
    if (tag === 0x40) {
      const [bytes, end] = unescape(k, i + 1);
      return [new Uint8Array(bytes).buffer, end];
    }
    if (tag === 0x50) {
      const items = [];
      let at = i + 1;
      for (;;) {
        if (at >= k.length) throw new TypeError("bad key");
        if (k.charCodeAt(at) === 0) return [items, at + 1];
        const [item, next] = keyFrom(k, at);
        items.push(item);
        at = next;
      }
    }
    throw new TypeError("bad key");
  }
  const keyVal = k => (k === undefined || k === null ? k : keyFrom(k, 0)[0]);
  const cmpEnc = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

  // ---- IDBKeyRange ----
  const RANGE = Symbol("larkspan.keyRange");
  let makingRange = false;
  class IDBKeyRange {
    constructor() { if (!makingRange) illegal(); }
    get lower() { return rangeBound(this, "lower"); }
    get upper() { return rangeBound(this, "upper"); }
    get lowerOpen() { return rangeOf(this).lowerOpen; }
    get upperOpen() { return rangeOf(this).upperOpen; }
    includes(...args) {
      const r = rangeOf(this);
      if (args.length === 0) {
        throw new TypeError("Failed to execute 'includes' on 'IDBKeyRange': 1 argument required, but only 0 present.");
      }
      return inRange(r, needKey(args[0], "includes' on 'IDBKeyRange"));
    }
    static only(value) {
      const k = needKey(value, "only' on 'IDBKeyRange");
      return newRange(k, k, false, false);
    }
    static lowerBound(value, open = false) {
      return newRange(needKey(value, "lowerBound' on 'IDBKeyRange"), undefined, !!open, true);
    }
    static upperBound(value, open = false) {
      return newRange(undefined, needKey(value, "upperBound' on 'IDBKeyRange"), true, !!open);
    }
    static bound(lower, upper, lowerOpen = false, upperOpen = false) {
      const op = "bound' on 'IDBKeyRange";
      const lo = needKey(lower, op), hi = needKey(upper, op);
      if (lo > hi) throw keyError(op, "The lower key is greater than the upper key.");
      if (lo === hi && (lowerOpen || upperOpen)) {
        throw keyError(op, "The lower key and upper key are equal and one of the bounds is open.");
      }
      return newRange(lo, hi, !!lowerOpen, !!upperOpen);
    }
  }
  defineProp(IDBKeyRange.prototype, Symbol.toStringTag, { value: "IDBKeyRange", configurable: true });
  function newRange(lower, upper, lowerOpen, upperOpen) {
    makingRange = true;
    const r = new IDBKeyRange();
    makingRange = false;
    defineProp(r, RANGE, { value: { lower, upper, lowerOpen, upperOpen, decoded: {} } });
    return r;
  }
  function rangeOf(x) {
    if (x === null || typeof x !== "object" || !(RANGE in x)) throw new TypeError("Illegal invocation");
    return x[RANGE];
  }
  function rangeBound(x, which) {
    const r = rangeOf(x);
    if (!(which in r.decoded)) r.decoded[which] = keyVal(r[which]);
    return r.decoded[which];
  }
  function inRange(r, k) {
    if (r.lower !== undefined && (r.lowerOpen ? !(k > r.lower) : k < r.lower)) return false;
    if (r.upper !== undefined && (r.upperOpen ? !(k < r.upper) : k > r.upper)) return false;
    return true;
  }

  let constructing = false;
  class IDBFactory {
    constructor() { if (!constructing) illegal(); }
    open(...args) {
      needArgs("open", args, 1);
      String(args[0]);
      if (args.length > 1 && args[1] !== undefined) checkVersion(args[1]);
      if (!N.ok()) throw denied("open");
      throw unavailable();
    }
    deleteDatabase(...args) {
      needArgs("deleteDatabase", args, 1);
      String(args[0]);
      if (!N.ok()) throw denied("deleteDatabase");
      throw unavailable();
    }
    cmp(...args) {
      needArgs("cmp", args, 2);
      const op = "cmp' on 'IDBFactory";
      return cmpEnc(needKey(args[0], op), needKey(args[1], op));
    }
    databases() {
      if (!N.ok()) return Promise.reject(denied("databases"));
      return later(() => JSON.parse(N.list()).map(([name, version]) => ({ name, version })));
    }
  }
  defineProp(IDBFactory.prototype, Symbol.toStringTag, { value: "IDBFactory", configurable: true });
  constructing = true;
  const factory = new IDBFactory();
  constructing = false;

  expose("IDBFactory", IDBFactory);
  expose("IDBKeyRange", IDBKeyRange);
  defineProp(G, "indexedDB", { get: () => factory, configurable: true, enumerable: true });

  const storage = G.navigator && G.navigator.storage;
  if (storage) {
    storage.estimate = () => later(() => {
      const usage = N.usage();
      return { quota: N.quota(), usage, usageDetails: usage !== 0 ? { indexedDB: usage } : {} };
    });
  }
}
