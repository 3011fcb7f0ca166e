// Dedicated workers over the worker table W: the Worker class, the refusing
// SharedWorker, the hook through which a realm's workers report back, and
// the clone hooks the native serializer asks, the helpers postMessage shares,
// and the global structuredClone over the native clone.
export default function init(W, P) {
  "use strict";
  const { ReflectApply, hasOwn, defineProp, defineProps, reflectDefine, SafeMap, SafeSet, SafeWeakMap, SafeWeakSet } =
    P.builtins;
  const G = globalThis;
  const { expose, domErr, fire, addTimer, defineHandlers, blobURLs } = P;
  const CONV_NAMES = /^(DataCloneError|SecurityError|QuotaExceededError|NotSupportedError|NetworkError|InvalidStateError|SyntaxError): ([\s\S]*)$/;

  // ---- clone helpers ----
  // Native errors arrive as "Name: text"; the DOM ones become DOMExceptions.
  function conv(e) {
    const m = e ? CONV_NAMES.exec((e && e.message) || "") : null;
    return m ? domErr(m[1], m[2]) : e;
  }
  function transferList(t, what) {
    if (t === null || t === undefined) return undefined;
    if (Array.isArray(t)) return t;
    if (typeof t === "object" || typeof t === "function") {
      if (typeof t[Symbol.iterator] === "function") return Array.from(t);
      const inner = t.transfer;
      return inner === null || inner === undefined ? undefined : transferList(inner, what);
    }
    throw new TypeError("Failed to execute '" + what + "': The provided value cannot be converted to a sequence.");
  }
  function closeBitmaps(list) {
    if (!list || typeof G.ImageBitmap !== "function") return;
    for (const x of list) if (x instanceof G.ImageBitmap) x.close();
  }

  // ---- clone hooks ----
  // The built-ins the hooks use, taken before any page script can change them.
  const getProto = Object.getPrototypeOf, isArray = Array.isArray, ObjectProto = Object.prototype;
  const toTag = Object.prototype.toString, getTime = Date.prototype.getTime;
  const mapForEach = Map.prototype.forEach, setForEach = Set.prototype.forEach;
  const mapSet = Map.prototype.set, setAdd = Set.prototype.add;
  const { Date: DateC, RegExp: RegExpC, Map: MapC, Set: SetC, ArrayBuffer: ArrayBufferC, Error: ErrorC } = G;
  const BoxedValueOf = [[Boolean, Boolean.prototype.valueOf], [Number, Number.prototype.valueOf],
    [String, String.prototype.valueOf], [BigInt, BigInt.prototype.valueOf]];
  const ObjectC = Object, BigIntC = BigInt;
  // View constructors by kind code; Float16Array last, where the engine has it.
  const VIEWS = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
    Float32Array, Float64Array, BigInt64Array, BigUint64Array, DataView];
  if (typeof G.Float16Array === "function") VIEWS[VIEWS.length] = G.Float16Array;
  const VIEW_TAGS = VIEWS.map(C => "[object " + C.name + "]");
  const ERRORS = { Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError, URIError };
  const { Blob: BlobC, File: FileC, ImageData: ImageDataC, EventTarget: EventTargetC, Node: NodeC } = G;
  const REFUSED = [G.WeakMap, G.WeakSet, G.WeakRef, G.SharedArrayBuffer, G.Promise].filter(C => typeof C === "function");
  const isA = (x, C) => typeof C === "function" && x instanceof C;

  // What kind of object x is, with the parts its clone record needs.
  function cloneInfo(x) {
    const proto = getProto(x);
    if (proto === ObjectProto || proto === null) return 0;
    if (isArray(x)) return 1;
    const tag = ReflectApply(toTag, x, []);
    if (x instanceof ArrayBufferC || tag === "[object ArrayBuffer]") return 6;
    for (let i = 0; i < VIEWS.length; i++) {
      if (x instanceof VIEWS[i] || tag === VIEW_TAGS[i]) {
        return [7, i, x.buffer, x.byteOffset, i === 11 ? x.byteLength : x.length];
      }
    }
    if (x instanceof DateC || tag === "[object Date]") return [2, ReflectApply(getTime, x, [])];
    if (x instanceof RegExpC || tag === "[object RegExp]") return [3, x.source, x.flags];
    if (x instanceof MapC || tag === "[object Map]") {
      const list = [];
      ReflectApply(mapForEach, x, [(v, k) => { list[list.length] = k; list[list.length] = v; }]);
      return [4, list];
    }
    if (x instanceof SetC || tag === "[object Set]") {
      const list = [];
      ReflectApply(setForEach, x, [v => { list[list.length] = v; }]);
      return [5, list];
    }
    if (isA(x, BlobC)) {
      const bytes = P.blobBytes(x);
      return isA(x, FileC) ? [8, bytes, x.type, x.name, Number(x.lastModified)] : [8, bytes, x.type];
    }
    if (isA(x, ImageDataC)) return [10, x.data, x.width, x.height, x.colorSpace || "srgb"];
    if (isA(x, G.ImageBitmap)) return [15, x._img];
    if (x instanceof ErrorC) {
      const name = hasOwn(ERRORS, x.name) ? x.name : "Error";
      const stack = x.stack;
      return [11, name, String(x.message), typeof stack === "string" ? stack : undefined];
    }
    for (const [C, valueOf] of BoxedValueOf) if (x instanceof C) return [12, ReflectApply(valueOf, x, [])];
    if (x === G) return [-1, "Window object"];
    if (isA(x, G.Promise)) return [-1, "#<Promise>"];
    if (isA(x, EventTargetC) || isA(x, NodeC) || REFUSED.some(C => x instanceof C)) {
      return [-1, tag.slice(8, -1) + " object"];
    }
    return 0;
  }
  // One object of a clone record, built from its parts.
  function cloneMake(code, a, b, c, d) {
    switch (code) {
      case 2: return new DateC(a);
      case 3: return new RegExpC(a, b);
      case 4: return new MapC();
      case 5: return new SetC();
      case 7:
        if (!(a >= 0 && a < VIEWS.length)) break;
        return new VIEWS[a](b, c, d);
      case 8: return c === undefined ? new BlobC([a], { type: b }) : new FileC([a], c, { type: b, lastModified: d });
      case 10: {
        const out = new ImageDataC(a, b, c);
        if (d !== undefined) defineProp(out, "colorSpace", { value: d });
        return out;
      }
      case 11: {
        const C = hasOwn(ERRORS, a) ? ERRORS[a] : ErrorC;
        const out = new C(b);
        if (c !== undefined) defineProp(out, "stack", { value: c, writable: true, configurable: true });
        return out;
      }
      case 12: return ObjectC(a);
      case 13: return BigIntC(a);
      case 15:
        if (typeof P.bitmap === "function") return P.bitmap(a, true);
        break;
    }
    throw new TypeError("bad clone record");
  }
  // Adds an entry to a map, a member to a set, or an own data property.
  function cloneAdd(code, o, k, v) {
    if (code === 4) ReflectApply(mapSet, o, [k, v]);
    else if (code === 5) ReflectApply(setAdd, o, [k]);
    else reflectDefine(o, k, { value: v, writable: true, enumerable: true, configurable: true });
  }
  P.hooks.cloneInfo = cloneInfo;
  P.hooks.cloneMake = cloneMake;
  P.hooks.cloneAdd = cloneAdd;

  function structuredClone(value, options) {
    if (arguments.length < 1) {
      throw new TypeError("Failed to execute 'structuredClone' on 'Window': 1 argument required, but only 0 present.");
    }
    const list = transferList(options, "structuredClone");
    let out;
    try {
      out = W.clone(value, list);
    } catch (e) {
      throw conv(e);
    }
    closeBitmaps(list);
    return out;
  }

  // ---- data: URL text ----
  // The script text of a data: URL, or null when it is malformed.
  function dataUrlText(href) {
    try {
      const comma = href.indexOf(",");
      if (comma < 0) return null;
      const meta = href.slice(5, comma), body = href.slice(comma + 1);
      const bytes = [];
      for (let i = 0; i < body.length; i++) {
        const c = body.charCodeAt(i);
        if (c === 0x25 && /^[0-9a-fA-F]{2}$/.test(body.slice(i + 1, i + 3))) {
          bytes.push(parseInt(body.slice(i + 1, i + 3), 16));
          i += 2;
        } else if (c < 128) {
          bytes.push(c);
        } else {
          for (const b of new TextEncoder().encode(body[i])) bytes.push(b);
        }
      }
      const text = new TextDecoder().decode(new Uint8Array(bytes));
      if (!/;\s*base64\s*$/i.test(meta)) return text;
      const raw = atob(text.replace(/[\t\n\f\r ]/g, ""));
      return new TextDecoder().decode(Uint8Array.from(raw, ch => ch.charCodeAt(0)));
    } catch (_) {
      return null;
    }
  }

  // ---- Worker ----
  const SLOT = Symbol("larkspan.worker");
  const live = new SafeMap();
  const currentBase = () => (G.document && G.document.baseURI) || String(G.location && G.location.href);
  const currentOrigin = () => String(G.origin);
  const hasSlot = x => x !== null && typeof x === "object" && hasOwn(x, SLOT);

  class Worker extends G.EventTarget {
    constructor(...args) {
      if (args.length === 0) throw new TypeError("Failed to construct 'Worker': 1 argument required, but only 0 present.");
      super();
      const [url] = args;
      let options = args[1];
      if (options === null || options === undefined || (typeof options !== "object" && typeof options !== "function")) {
        options = {};
      }
      const type = options.type === undefined ? "classic" : String(options.type);
      if (type !== "classic" && type !== "module") {
        throw new TypeError("Failed to construct 'Worker': The provided value '" + type +
          "' is not a valid enum value of type WorkerType.");
      }
      let resolved;
      try {
        resolved = new G.URL(String(url), currentBase());
      } catch (_) {
        throw domErr("SyntaxError", "Failed to construct 'Worker': The URL '" + String(url) + "' is invalid.");
      }
      const href = resolved.href;
      let failed = false, source;
      if (resolved.protocol === "blob:") {
        // The worker thread reads a registered blob itself.
        failed = !blobURLs.has(href);
      } else if (resolved.protocol === "data:") {
        source = dataUrlText(href);
        failed = source === null;
      } else if (resolved.protocol === "file:" ? !currentBase().startsWith("file:")
                                               : resolved.origin !== currentOrigin()) {
        throw domErr("SecurityError", "Failed to construct 'Worker': Script at '" + href +
          "' cannot be accessed from origin '" + currentOrigin() + "'.");
      }
      defineProp(this, SLOT, { value: 0, writable: true });
      if (failed) {
        addTimer(() => fire(this, "error", { cancelable: true }), 0, [], false);
        return;
      }
      const name = options.name === undefined ? "" : String(options.name);
      let id;
      try {
        id = W.workerNew(href, type === "module", name, source === null ? undefined : source);
      } catch (e) {
        throw conv(e);
      }
      this[SLOT] = id;
      live.set(id, this);
    }
    postMessage(...args) {
      if (!hasSlot(this)) throw new TypeError("Illegal invocation");
      if (args.length === 0) {
        throw new TypeError("Failed to execute 'postMessage' on 'Worker': 1 argument required, but only 0 present.");
      }
      const list = transferList(args[1], "postMessage");
      try {
        W.workerPost(this[SLOT], args[0], list);
      } catch (e) {
        throw conv(e);
      }
      closeBitmaps(list);
    }
    terminate() {
      if (!hasSlot(this)) throw new TypeError("Illegal invocation");
      const id = this[SLOT];
      if (id === 0) return;
      this[SLOT] = 0;
      live.delete(id);
      W.workerTerminate(id);
    }
    get [Symbol.toStringTag]() { return "Worker"; }
  }
  defineHandlers(Worker.prototype, ["message", "messageerror", "error"]);

  class SharedWorker extends G.EventTarget {
    constructor() {
      throw domErr("NotSupportedError", "Failed to construct 'SharedWorker': SharedWorker is not supported in this browser.");
    }
  }

  // Events from a worker, by kind, delivered by the realm's pump.
  P.hooks.workerEvent = (id, kind, a, b, c, d, e) => {
    const w = live.get(id);
    if (!w) return;
    if (kind === "message") {
      fire(w, new G.MessageEvent("message", { data: a }));
    } else if (kind === "messageerror") {
      fire(w, new G.MessageEvent("messageerror"));
    } else if (kind === "error") {
      const ev = fire(w, new G.ErrorEvent("error", { cancelable: true, message: a, filename: b, lineno: c, colno: d,
        error: null }));
      if (!ev.defaultPrevented) W.logError(e);
    } else if (kind === "fail") {
      fire(w, "error", { cancelable: true });
      if (a) W.logError(a);
    } else if (kind === "closed") {
      live.delete(id);
      w[SLOT] = 0;
    }
  };

  expose("Worker", Worker);
  expose("SharedWorker", SharedWorker);
  expose("structuredClone", structuredClone);
}
