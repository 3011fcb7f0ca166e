// IndexedDB over its own native table N. The native side keeps the
// databases (shared by the pages of an origin), their transactions and
// files; this module is the web API: the factory with its queue of opens
// and deletions, version changes, requests and their events run from a task
// queue, transactions with auto-commit, object stores, indexes, key paths
// and cursors. Keys travel as encoded strings whose string order is the key
// order. Where the origin may not use IndexedDB (N.ok() is false) the
// factory refuses with a SecurityError. The realm sets the module up the
// first time a page uses it, after the page's scripts ran: what its set-up
// takes from the built-ins it takes from P.originals, never from globals a
// page can replace.
export default function initIdb(N, P) {
  "use strict";
  const { ReflectApply, hasOwn, defineProp, defineProps, reflectDefine, SafeMap, SafeSet, SafeWeakMap, SafeWeakSet } =
    P.builtins;
  const { PrivateSymbol } = P.builtins;
  const G = globalThis;
  const { expose, placeMember, domErr, addTimer, illegal, dispatchIdb, idbListens, EVPARENT, timersDue, defineHandlers,
    nameList, hooks, originals } = P;
  const PromiseC = originals.Promise, SymbolC = originals.Symbol;
  const EventC = P.Event, EventTargetC = P.EventTarget;
  const dateNow = originals.dateNow;
  const now = () => ReflectApply(dateNow, Date, []);
  const jsonParse = originals.jsonParse, jsonStringify = originals.jsonStringify;
  const isArray = originals.isArray;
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

  // ---- keys ----
  // An encoded key is a string of byte-valued characters whose plain string
  // order is the key order: a type tag (number 0x10, date 0x20, string 0x30,
  // binary 0x40, array 0x50) and its payload.
  const getTime = originals.dateGetTime;
  const toStr = originals.objectToString;
  const F64_BUFFER = new originals.ArrayBuffer(8);
  const F64 = new originals.Float64Array(F64_BUFFER), F64_BYTES = new originals.Uint8Array(F64_BUFFER);
  const detachedGetter = originals.bufferDetached;
  // The key code's scratch arrays have a prototype of their own holding only
  // the methods used on them, so that adding an element never meets a setter
  // a page put on Array.prototype or Object.prototype.
  const setProto = originals.setPrototypeOf;
  const SCRATCH = originals.freeze(setProto({ push: originals.arrayPush, pop: originals.arrayPop,
    includes: originals.arrayIncludes, slice: originals.arraySlice, [SymbolC.iterator]: originals.arrayValues }, null));
  const scratch = (...items) => setProto(items, SCRATCH);
  // The eight bytes of a number in an order that sorts as the number does.
  function numberInto(n, out) {
    F64[0] = n === 0 ? 0 : n;
    const negative = F64_BYTES[7] & 0x80;
    out.push(negative ? F64_BYTES[7] ^ 0xFF : F64_BYTES[7] | 0x80);
    for (let i = 6; i >= 0; i--) out.push(negative ? F64_BYTES[i] ^ 0xFF : F64_BYTES[i]);
  }
  function escapedInto(bytes, out) {
    for (let i = 0; i < bytes.length; i++) { const b = bytes[i]; out.push(b); if (b === 0) out.push(0xFF); }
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
    // Where the engine has no detached getter, a view of a detached buffer
    // is what cannot be made.
    try {
      return view ? new Uint8Array(buffer, view.byteOffset, view.byteLength) : new Uint8Array(buffer);
    } catch (e) {
      if (e instanceof TypeError) return null;
      throw e;
    }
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
      const bytes = scratch();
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
    const out = scratch();
    return keyInto(v, out, scratch()) ? bytesText(out) : undefined;
  }
  const keyError = (op, text) => domErr("DataError", "Failed to execute '" + op + "': " + text);
  function needKey(v, op) {
    const k = toKey(v);
    if (k === undefined) throw keyError(op, "The parameter is not a valid key.");
    return k;
  }
  function unescape(k, i) {
    const bytes = scratch();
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
    const positive = k.charCodeAt(i) & 0x80;
    for (let j = 0; j < 8; j++) {
      const b = k.charCodeAt(i + j);
      F64_BYTES[7 - j] = positive ? (j === 0 ? b & 0x7F : b) : b ^ 0xFF;
    }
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
        // Own elements, whatever setters the page put on the prototypes.
        reflectDefine(items, items.length, { value: item, writable: true, enumerable: true, configurable: true });
        at = next;
      }
    }
    throw new TypeError("bad key");
  }
  const keyVal = k => (k === undefined || k === null ? k : keyFrom(k, 0)[0]);
  const cmpEnc = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

  // ---- IDBKeyRange ----
  const RANGE = PrivateSymbol("larkspan.keyRange");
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
  defineProp(IDBKeyRange.prototype, SymbolC.toStringTag, { value: "IDBKeyRange", configurable: true });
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

  // ---- errors ----
  // A native's "Name: text" error becomes a DOMException of that name.
  const NAMED = /^([A-Z]\w*Error): ([\s\S]*)$/;
  function conv(e) {
    if (e !== null && typeof e === "object" && !(e instanceof DOMException) && typeof e.message === "string") {
      const m = NAMED.exec(e.message);
      if (m && m[1] !== "TypeError" && m[1] !== "RangeError") return domErr(m[1], m[2]);
    }
    return e;
  }
  function call(fn) {
    try { return fn(); } catch (e) { throw conv(e); }
  }
  const err = (op, name, text) => domErr(name, "Failed to execute '" + op + "': " + text);
  const typeErr = (op, tail) => new TypeError("Failed to execute '" + op + "': " + tail);
  function needN(op, args, n) {
    if (args.length < n) {
      throw typeErr(op, n + " argument" + (n === 1 ? "" : "s") + " required, but only " + args.length + " present.");
    }
  }

  // ---- the task queue ----
  // The flags say what is so whatever throws on the way (the memory limit
  // can be reached anywhere): a pump is due only once its timer is set, and
  // the queue is never left running.
  let tasks = [], taskPos = 0, scheduled = false, running = false;
  function schedule() {
    addTimer(pump, 0, [], false);
    scheduled = true;
  }
  function queue(fn) {
    tasks.push(fn);
    if (!scheduled && !running) schedule();
  }
  function pump() {
    scheduled = false;
    if (running) return;
    running = true;
    try {
      const start = now();
      while (taskPos < tasks.length) {
        const fn = tasks[taskPos];
        tasks[taskPos++] = undefined;
        try { fn(); } catch (e) { hooks.reportError(e); }
        N.drain();
        if (now() - start > 30) break;
      }
    } finally {
      running = false;
      if (taskPos >= tasks.length) { tasks = []; taskPos = 0; }
      else if (taskPos > 1024) { tasks = tasks.slice(taskPos); taskPos = 0; }
      if (taskPos < tasks.length && !scheduled) schedule();
    }
  }
  function later(ms, fn) {
    addTimer(() => {
      tasks.push(fn);
      if (!running) pump();
    }, ms, [], false);
  }

  // ---- events ----
  const event = (type, bubbles, cancelable) => new EventC(type, { bubbles, cancelable });
  const fireAt = (target, e) => dispatchIdb(target, e);
  const VC = PrivateSymbol("larkspan.versionChange");
  class IDBVersionChangeEvent extends EventC {
    constructor(type, init) {
      super(type, init);
      const o = init === undefined || init === null ? {} : init;
      const oldVersion = o.oldVersion === undefined ? 0 : Number(o.oldVersion);
      const newVersion = o.newVersion === undefined || o.newVersion === null ? null : Number(o.newVersion);
      defineProp(this, VC, { value: { oldVersion, newVersion } });
    }
    get oldVersion() { return this[VC].oldVersion; }
    get newVersion() { return this[VC].newVersion; }
  }
  defineProp(IDBVersionChangeEvent.prototype, SymbolC.toStringTag, { value: "IDBVersionChangeEvent", configurable: true });
  const versionEvent = (type, oldVersion, newVersion) =>
    new IDBVersionChangeEvent(type, { oldVersion, newVersion, bubbles: false, cancelable: false });

  // ---- DOMStringList ----
  const LIST = PrivateSymbol("larkspan.stringList");
  let making = false;
  const make = (C, ...args) => {
    making = true;
    try { return new C(...args); } finally { making = false; }
  };
  class DOMStringList {
    constructor() { if (!making) illegal(); }
    get length() { return this[LIST].length; }
    item(i) {
      const n = Number(i) >>> 0;
      return n < this[LIST].length ? this[LIST][n] : null;
    }
    contains(s) { return this[LIST].includes(String(s)); }
    [SymbolC.iterator]() { return this[LIST][Symbol.iterator](); }
  }
  function stringList(names) {
    const list = [...names].sort();
    const l = make(DOMStringList);
    defineProp(l, LIST, { value: list });
    for (let i = 0; i < list.length; i++) defineProp(l, i, { value: list[i], enumerable: true });
    return l;
  }

  const tag = (C, name) => defineProp(C.prototype, SymbolC.toStringTag, { value: name, configurable: true });

  // ---- requests ----
  const RQ = PrivateSymbol("larkspan.request");
  const rq = x => {
    if (x === null || typeof x !== "object" || !x[RQ]) throw new TypeError("Illegal invocation");
    return x[RQ];
  };
  class IDBRequest extends EventTargetC {
    constructor() {
      super();
      if (!making) illegal();
      defineProp(this, RQ, { value: { result: undefined, error: null, done: false, source: null, tx: null } });
    }
    get result() {
      const r = rq(this);
      if (!r.done) throw domErr("InvalidStateError", "Failed to read the 'result' property from 'IDBRequest': The request has not finished.");
      return r.result;
    }
    get error() {
      const r = rq(this);
      if (!r.done) throw domErr("InvalidStateError", "Failed to read the 'error' property from 'IDBRequest': The request has not finished.");
      return r.error;
    }
    get source() { return rq(this).source; }
    get transaction() { return rq(this).tx; }
    get readyState() { return rq(this).done ? "done" : "pending"; }
  }
  // A request's events go on to its transaction. The getter lives on the
  // prototype: one per request would tie each request to itself, a cycle
  // that keeps finished requests until the engine next collects.
  defineProp(IDBRequest.prototype, EVPARENT, { get() { const r = this[RQ]; return r ? r.tx : null; }, configurable: true });
  defineHandlers(IDBRequest.prototype, nameList(["success", "error"]));
  tag(IDBRequest, "IDBRequest");
  class IDBOpenDBRequest extends IDBRequest {}
  defineProp(IDBOpenDBRequest.prototype, EVPARENT, { value: null, configurable: true });
  defineHandlers(IDBOpenDBRequest.prototype, nameList(["blocked", "upgradeneeded"]));
  tag(IDBOpenDBRequest, "IDBOpenDBRequest");
  function settle(req, result, error) {
    const r = req[RQ];
    r.done = true;
    r.result = result;
    r.error = error === undefined ? null : error;
  }

  // ---- transactions ----
  const TX = PrivateSymbol("larkspan.transaction");
  const txOf = x => {
    if (x === null || typeof x !== "object" || !x[TX]) throw new TypeError("Illegal invocation");
    return x[TX];
  };
  const RUNNING = 0, COMMITTING = 1, FINISHED = 2;
  let waiting = [], pollTimer = 0;
  class IDBTransaction extends EventTargetC {
    constructor() { super(); if (!making) illegal(); }
    get db() { return txOf(this).db; }
    get mode() { return txOf(this).mode; }
    get durability() { return txOf(this).durability; }
    get error() { return txOf(this).error; }
    get objectStoreNames() {
      const t = txOf(this);
      return t.mode === "versionchange" ? stringList(t.conn.schema.keys()) : stringList(t.scope);
    }
    objectStore(...args) {
      const t = txOf(this), op = "objectStore' on 'IDBTransaction";
      needN(op, args, 1);
      if (t.phase !== RUNNING) throw err(op, "InvalidStateError", "The transaction has finished.");
      const name = String(args[0]);
      const had = t.stores.get(name);
      if (had && !had[OS].deleted) return had;
      const meta = t.conn.schema.get(name);
      if (!meta || (t.mode !== "versionchange" && !t.scope.includes(name))) {
        throw err(op, "NotFoundError", "The specified object store was not found.");
      }
      const store = newStore(t, meta);
      t.stores.set(name, store);
      return store;
    }
    abort() {
      const t = txOf(this);
      if (t.phase !== RUNNING) throw err("abort' on 'IDBTransaction", "InvalidStateError", "The transaction has finished.");
      abortTx(t, null, false);
    }
    commit() {
      const t = txOf(this), op = "commit' on 'IDBTransaction";
      if (t.phase !== RUNNING) throw err(op, "InvalidStateError", "The transaction has finished.");
      if (!t.active) throw err(op, "InvalidStateError", "The transaction is not active.");
      t.phase = COMMITTING;
      t.active = false;
      wake(t);
    }
  }
  defineHandlers(IDBTransaction.prototype, nameList(["abort", "complete", "error"]));
  tag(IDBTransaction, "IDBTransaction");

  function newTx(conn, mode, scope, durability) {
    const obj = make(IDBTransaction);
    const t = { obj, conn, db: conn.obj, mode, scope, durability, id: 0, active: true, phase: RUNNING,
      started: false, queued: false, committing: false, requests: scratch(), pos: 0, error: null, stores: new SafeMap(),
      handles: new SafeSet(), openRequest: null, oldVersion: 0, oldSchema: null };
    defineProp(obj, TX, { value: t });
    defineProp(obj, EVPARENT, { value: conn.obj, configurable: true });
    conn.live.add(t);
    queue(() => {
      if (t.phase === FINISHED) return;
      t.active = false;
      advance(t);
    });
    return t;
  }
  function tryStart() {
    const still = [];
    for (const t of waiting) {
      if (t.phase === FINISHED) continue;
      if (N.tryStart(t.id)) {
        t.started = true;
        wake(t);
      } else {
        still.push(t);
      }
    }
    waiting = still;
    if (waiting.length && !pollTimer) {
      pollTimer = addTimer(() => { pollTimer = 0; tryStart(); }, 4, [], false);
    }
  }
  // An error that is not a DOMException (the engine's own, such as the
  // memory limit reached) as a transaction's error.
  const asDomError = e => e instanceof DOMException ? e : domErr("UnknownError", String(e && e.message));
  const outOfMemory = e => e !== null && typeof e === "object" && !(e instanceof DOMException) &&
    e.message === "out of memory";
  // Runs `fn`, which makes a request of transaction `t`. Running out of
  // memory on the way aborts the transaction with that error, so that it
  // never commits without the request, and the page gets the error too.
  function queuing(t, fn) {
    try {
      return fn();
    } catch (e) {
      if (outOfMemory(e) && t.phase !== FINISHED) {
        // The abort lets go of the queued values first: the error object
        // is made after, when there is room for it again.
        abortTx(t, null, false);
        t.error = asDomError(e);
      }
      throw e;
    }
  }
  // The request queue is flat: STRIDE slots a request, which are the
  // request (null for an internal step), its operation and up to four
  // arguments the operation is called with. A queued request so costs no
  // array or closure of its own, which adds up when a page queues thousands.
  // The queue is a scratch array: its elements never meet a page's setters.
  const STRIDE = 6;
  function place(t, source, fn, a, b, c, d) { return placeAgain(t, null, source, fn, a, b, c, d); }
  // Like place(), for `existing`, a request made before, or a new one when null.
  function placeAgain(t, existing, source, fn, a, b, c, d) {
    return queuing(t, () => {
      const req = existing || make(IDBRequest);
      const r = req[RQ];
      r.source = source;
      r.tx = t.obj;
      t.requests.push(req, fn, a, b, c, d);
      if (t.started) wake(t);
      return req;
    });
  }
  // Clears the operation and arguments of the request queued at `i`.
  function dropOperation(q, i) {
    for (let k = i + 1; k < i + STRIDE; k++) q[k] = undefined;
  }
  function placeStep(t, operation) {
    queuing(t, () => {
      t.requests.push(null, operation, undefined, undefined, undefined, undefined);
      if (t.started) wake(t);
    });
  }
  function wake(t) {
    if (t.queued || t.phase === FINISHED) return;
    queue(() => {
      t.queued = false;
      try {
        advance(t);
      } catch (e) {
        // What failed outside the requests' operations takes the transaction down.
        if (t.phase !== FINISHED) abortTx(t, asDomError(e), false);
        throw e;
      }
    });
    t.queued = true;
  }
  function advance(t) {
    if (t.phase === FINISHED || !t.started) return;
    for (let round = 0; t.pos < t.requests.length; round++) {
      const q = t.requests, i = t.pos;
      const req = q[i], fn = q[i + 1], a = q[i + 2], b = q[i + 3], c = q[i + 4], d = q[i + 5];
      q[i] = undefined;
      dropOperation(q, i);
      t.pos += STRIDE;
      if (t.pos > 256 * STRIDE && t.pos * 2 > q.length) {
        t.requests = setProto(q.slice(t.pos), SCRATCH);
        t.pos = 0;
      }
      let result, error, failed = false;
      try { result = fn(a, b, c, d); } catch (e) { failed = true; error = conv(e); }
      let quiet = true;
      if (!req) {
        if (failed) abortTx(t, asDomError(error), false);
      } else if (failed) {
        settle(req, undefined, error);
        quiet = false;
        fireError(t, req);
      } else {
        settle(req, result, null);
        if (idbListens(req, "success")) {
          quiet = false;
          fireSuccess(t, req);
        }
      }
      if (t.phase === FINISHED) return;
      if (!quiet || round >= 512) { wake(t); return; }
    }
    if (!t.active) commitTx(t);
  }
  function activeDuring(t, target, e) {
    if (t.phase === RUNNING) t.active = true;
    let threw;
    try {
      threw = fireAt(target, e);
      N.drain();
    } finally {
      if (t.phase === RUNNING) t.active = false;
    }
    return threw;
  }
  const handlerThrew = () => domErr("AbortError", "An exception was thrown in an event handler.");
  function fireSuccess(t, req) {
    if (activeDuring(t, req, event("success", false, false)) && t.phase !== FINISHED) abortTx(t, handlerThrew(), false);
  }
  function fireError(t, req) {
    const e = event("error", true, true);
    const threw = activeDuring(t, req, e);
    if (t.phase === FINISHED) return;
    if (threw) abortTx(t, handlerThrew(), false);
    else if (!e.defaultPrevented) abortTx(t, req[RQ].error, false);
  }
  function commitTx(t) {
    if (t.committing) return;
    t.committing = true;
    t.phase = COMMITTING;
    if (timersDue()) later(0, () => finishCommit(t));
    else finishCommit(t);
  }
  function finishCommit(t) {
    if (t.phase === FINISHED) return;
    const failure = N.commit(t.id, t.durability === "strict");
    if (failure) {
      abortTx(t, conv(new Error(failure)), true);
      return;
    }
    t.phase = FINISHED;
    t.active = false;
    txDone(t);
    fireAt(t.obj, event("complete", false, false));
    const req = t.openRequest;
    if (req) {
      t.openRequest = null;
      req[RQ].tx = null;
      t.conn.upgrade = null;
      queue(() => {
        if (t.conn.closed) {
          settle(req, undefined, domErr("AbortError", "The connection was closed."));
          fireAt(req, event("error", true, true));
        } else {
          fireAt(req, event("success", false, false));
        }
        req[RQ].complete();
      });
    }
  }
  function abortTx(t, error, rolledBack) {
    if (t.phase === FINISHED) return;
    if (!rolledBack) N.abort(t.id);
    t.phase = FINISHED;
    t.active = false;
    if (error) t.error = error;
    // The requests still queued get their errors below; their operations,
    // and the values they hold, go at once (the abort may be for lack of
    // memory).
    const queued = t.requests, from = t.pos;
    for (let i = from; i < queued.length; i += STRIDE) dropOperation(queued, i);
    t.requests = scratch();
    t.pos = 0;
    if (t.mode === "versionchange") revertUpgrade(t);
    txDone(t);
    queue(() => {
      for (let i = from; i < queued.length; i += STRIDE) {
        const req = queued[i];
        if (!req) continue;
        // Let go of each request once it is told, so that a page that kept
        // none of them never holds them all with their errors at once.
        queued[i] = undefined;
        settle(req, undefined, domErr("AbortError", "The transaction was aborted, so the request cannot be fulfilled."));
        fireAt(req, event("error", true, true));
      }
      fireAt(t.obj, event("abort", true, false));
      const req = t.openRequest;
      if (req) {
        t.conn.upgrade = null;
        t.openRequest = null;
        req[RQ].tx = null;
        settle(req, undefined, domErr("AbortError", "Version change transaction was aborted in upgradeneeded event handler."));
        closeNow(t.conn);
        fireAt(req, event("error", true, true));
        req[RQ].complete();
      }
    });
  }
  function txDone(t) {
    t.conn.live.delete(t);
    if (t.conn.closePending && t.conn.live.size === 0) closeNow(t.conn);
    tryStart();
  }
  // An aborted upgrade gives back the schema it began with: every store and
  // index handle it made, deleted or renamed takes the name and state its
  // store or index had before, and those it created are deleted, a created
  // store with no indexes.
  function revertUpgrade(t) {
    t.conn.version = t.oldVersion;
    t.conn.schema = t.oldSchema;
    const byId = new SafeMap();
    for (const m of t.conn.schema.values()) byId.set(m.id, m);
    const stores = new SafeMap();
    for (const store of t.handles) {
      const s = store[OS], meta = byId.get(s.meta.id);
      s.indexes = new SafeMap();
      if (!meta) {
        s.deleted = true;
        s.meta = { ...s.meta, indexes: new SafeMap() };
        for (const ix of s.allIndexes) ix[IX].deleted = true;
        continue;
      }
      s.deleted = false;
      s.meta = meta;
      for (const ix of s.allIndexes) {
        const i = ix[IX], im = [...meta.indexes.values()].find(m => m.id === i.meta.id);
        i.deleted = !im;
        if (!im) continue;
        i.meta = im;
        s.indexes.set(im.name, ix);
      }
      stores.set(meta.name, store);
    }
    t.stores = stores;
  }

  // ---- schemas ----
  function parseSchema(text) {
    const schema = new SafeMap();
    for (const [id, name, keyPath, autoIncrement, indexes] of jsonParse(text)) {
      const ix = new SafeMap();
      for (const [iid, iname, ipath, unique, multiEntry] of indexes) {
        ix.set(iname, { id: iid, name: iname, keyPath: ipath, unique: !!unique, multiEntry: !!multiEntry });
      }
      schema.set(name, { id, name, keyPath, autoIncrement: !!autoIncrement, indexes: ix });
    }
    return schema;
  }
  function copySchema(schema) {
    const out = new SafeMap();
    for (const [name, m] of schema) {
      const ix = new SafeMap();
      for (const [iname, im] of m.indexes) ix.set(iname, { ...im });
      out.set(name, { ...m, indexes: ix });
    }
    return out;
  }

  // ---- key paths ----
  const IDENT = /^[$_\p{ID_Start}][$_\u200C\u200D\p{ID_Continue}]*$/u;
  const validPath = p => p === "" || p.split(".").every(part => IDENT.test(part));
  function normPath(v, op) {
    const bad = () => err(op, "SyntaxError", "The keyPath argument contains an invalid key path.");
    if (v === null || v === undefined) return null;
    if (isArray(v) || (typeof v === "object" && !(v instanceof String) && typeof v[Symbol.iterator] === "function")) {
      const list = [...v].map(String);
      if (list.length === 0 || !list.every(validPath)) throw bad();
      return list;
    }
    const s = String(v);
    if (!validPath(s)) throw bad();
    return s;
  }
  const isBlob = v => typeof G.Blob === "function" && v instanceof G.Blob;
  const isFile = v => typeof G.File === "function" && v instanceof G.File;
  const FAIL = PrivateSymbol("larkspan.noValue");
  function evalPath(value, path) {
    if (isArray(path)) {
      const out = scratch();
      for (const p of path) {
        const v = evalPath(value, p);
        if (v === FAIL) return FAIL;
        out.push(v);
      }
      return out;
    }
    if (path === "") return value;
    let v = value;
    for (const id of path.split(".")) {
      if ((typeof v === "string" || isArray(v)) && id === "length") v = v.length;
      else if (isBlob(v) && (id === "size" || id === "type")) v = v[id];
      else if (isFile(v) && (id === "name" || id === "lastModified")) v = v[id];
      else if (v !== null && typeof v === "object" && hasOwn(v, id)) v = v[id];
      else return FAIL;
    }
    return v;
  }
  function keyAtPath(value, path) {
    const v = evalPath(value, path);
    return v === FAIL ? FAIL : toKey(v);
  }
  function canInject(value, path) {
    const ids = path.split(".");
    let v = value;
    for (let i = 0; i < ids.length - 1; i++) {
      if (v === null || typeof v !== "object") return false;
      if (!hasOwn(v, ids[i])) return true;
      v = v[ids[i]];
    }
    return v !== null && typeof v === "object";
  }
  function inject(value, path, key) {
    const ids = path.split(".");
    let v = value;
    for (let i = 0; i < ids.length - 1; i++) {
      if (!hasOwn(v, ids[i])) reflectDefine(v, ids[i], { value: {}, writable: true, enumerable: true, configurable: true });
      v = v[ids[i]];
    }
    reflectDefine(v, ids[ids.length - 1], { value: key, writable: true, enumerable: true, configurable: true });
  }
  // The module's own index keys of a value for one index, or null.
  function indexKeys(value, meta) {
    const v = evalPath(value, meta.keyPath);
    if (v === FAIL) return null;
    if (meta.multiEntry && isArray(v)) {
      const keys = scratch();
      for (let i = 0; i < v.length; i++) {
        const out = scratch();
        if (!keyInto(v[i], out, scratch(v))) continue;
        const k = bytesText(out);
        if (!keys.includes(k)) keys.push(k);
      }
      return keys.length ? keys : null;
    }
    const k = toKey(v);
    return k === undefined ? null : [k];
  }

  // ---- object stores and indexes ----
  const OS = PrivateSymbol("larkspan.objectStore"), IX = PrivateSymbol("larkspan.index");
  const osOf = x => {
    if (x === null || typeof x !== "object" || !x[OS]) throw new TypeError("Illegal invocation");
    return x[OS];
  };
  const ixOf = x => {
    if (x === null || typeof x !== "object" || !x[IX]) throw new TypeError("Illegal invocation");
    return x[IX];
  };
  const pathOut = (holder, p) => {
    if (!isArray(p)) return p;
    if (holder.pathCopy === undefined || holder.pathFrom !== p) { holder.pathFrom = p; holder.pathCopy = [...p]; }
    return holder.pathCopy;
  };
  function newStore(t, meta) {
    const obj = make(IDBObjectStore);
    defineProp(obj, OS, { value: { t, obj, meta, deleted: false, indexes: new SafeMap(), allIndexes: new SafeSet(),
      iface: "IDBObjectStore" } });
    t.handles.add(obj);
    return obj;
  }
  // A source's state (store or index) with what the read methods need.
  function sourceOf(x) {
    if (x && x[OS]) {
      const s = x[OS];
      return { t: s.t, id: s.meta.id, iface: "IDBObjectStore", deleted: () => s.deleted,
        deletedText: "The object store has been deleted.", store: s };
    }
    const i = ixOf(x);
    return { t: i.store.t, id: i.meta.id, iface: "IDBIndex", deleted: () => i.deleted || i.store.deleted,
      deletedText: "The index or its object store has been deleted.", store: i.store, index: i };
  }
  function check(src, op, write) {
    if (src.deleted()) throw err(op, "InvalidStateError", src.deletedText);
    if (!src.t.active) throw err(op, "TransactionInactiveError", "The transaction is not active.");
    if (write && src.t.mode === "readonly") throw err(op, "ReadOnlyError", "The transaction is read-only.");
  }
  function rangeArgs(range) {
    return [range.lower === undefined ? "" : range.lower, range.upper === undefined ? "" : range.upper,
      (range.lowerOpen ? 1 : 0) | (range.upperOpen ? 2 : 0)];
  }
  function countArg(v, op) {
    if (v === undefined) return 0;
    const n = Number(v);
    if (!Number.isFinite(n) || n < 0 || n > 4294967295) throw typeErr(op, "Value is outside the 'unsigned long' value range.");
    return Math.trunc(n);
  }
  function toRangeArg(v, op, refuseNull) {
    if (v instanceof IDBKeyRange) return rangeOf(v);
    if (v === undefined || v === null) {
      if (refuseNull) throw err(op, "DataError", "No key or key range specified.");
      return UNBOUNDED;
    }
    const k = toKey(v);
    if (k === undefined) throw err(op, "DataError", "The parameter is not a valid key.");
    return { lower: k, upper: k, lowerOpen: false, upperOpen: false };
  }
  // A value that getAll and getAllKeys take as their query, where anything
  // else is an options dictionary: none, a key range, a number, a string, a
  // date, a buffer or an array.
  function mayBeRange(v) {
    if (v === undefined || v === null || typeof v === "number" || typeof v === "string") return true;
    if (typeof v !== "object") return false;
    return RANGE in v || dateTime(v) !== undefined || bufferBytes(v) !== undefined || isArray(v);
  }
  // The options dictionary {count, direction, query} (read in that order).
  function getAllOptions(v, o) {
    if (v === undefined || v === null) return { count: 0, direction: "next", query: null };
    if (typeof v !== "object" && typeof v !== "function") {
      throw typeErr(o, "The provided value is not of type 'IDBGetAllOptions'.");
    }
    const count = countArg(v.count, o);
    const d = v.direction;
    const direction = d === undefined ? "next" : String(d);
    if (!DIRECTIONS.includes(direction)) {
      throw typeErr(o, "The provided value '" + direction + "' is not a valid enum value of type IDBCursorDirection.");
    }
    return { count, direction, query: v.query === undefined ? null : v.query };
  }
  // getAll (mode 0), getAllKeys (4) and getAllRecords (32): a query and a
  // count, or an options dictionary that also gives the direction.
  function getAllOf(x, name, queryOrOptions, count, mode) {
    const src = sourceOf(x), o = op(x, name);
    let opts;
    if (mode === 32) opts = getAllOptions(queryOrOptions, o);
    else if (count !== undefined) count = countArg(count, o);
    check(src, o, false);
    if (!opts) opts = mayBeRange(queryOrOptions) ? { count: count || 0, direction: "next", query: queryOrOptions }
      : getAllOptions(queryOrOptions, o);
    const [lo, hi, f] = rangeArgs(toRangeArg(opts.query, o, false));
    const flags = f | mode | (DIRECTIONS.indexOf(opts.direction) << 3);
    return place(src.t, x, () => {
      const out = N.getAll(src.t.id, src.id, lo, hi, flags, opts.count);
      if (mode === 4) return out.map(k => keyVal(k));
      if (mode === 32) return out.map(r => newRecord(keyVal(r[0]), keyVal(r[1]), r[2]));
      return out;
    });
  }
  // Request operations of a source `src` over a range (lo, hi, flags f).
  const getValue = (src, lo, hi, f) => N.get(src.t.id, src.id, lo, hi, f, 0);
  const getRecordKey = (src, lo, hi, f) => keyVal(N.get(src.t.id, src.id, lo, hi, f, 1));
  const countRange = (src, lo, hi, f) => N.count(src.t.id, src.id, lo, hi, f);
  const deleteRange = (s, lo, hi, f) => { call(() => N.delete(s.t.id, s.meta.id, lo, hi, f)); return undefined; };
  const UNBOUNDED = { lower: undefined, upper: undefined, lowerOpen: true, upperOpen: true };
  const op = (x, name) => name + "' on '" + sourceOf(x).iface;
  // The read methods shared by stores and indexes.
  const readMethods = {
    get(...args) {
      const src = sourceOf(this), o = op(this, "get");
      needN(o, args, 1);
      check(src, o, false);
      const [lo, hi, f] = rangeArgs(toRangeArg(args[0], o, true));
      return place(src.t, this, getValue, src, lo, hi, f);
    },
    getKey(...args) {
      const src = sourceOf(this), o = op(this, "getKey");
      needN(o, args, 1);
      check(src, o, false);
      const [lo, hi, f] = rangeArgs(toRangeArg(args[0], o, true));
      return place(src.t, this, getRecordKey, src, lo, hi, f);
    },
    getAll(queryOrOptions, count) { return getAllOf(this, "getAll", queryOrOptions, count, 0); },
    getAllKeys(queryOrOptions, count) { return getAllOf(this, "getAllKeys", queryOrOptions, count, 4); },
    getAllRecords(options) { return getAllOf(this, "getAllRecords", options === undefined ? {} : options, undefined, 32); },
    count(query) {
      const src = sourceOf(this), o = op(this, "count");
      check(src, o, false);
      const [lo, hi, f] = rangeArgs(toRangeArg(query, o, false));
      return place(src.t, this, countRange, src, lo, hi, f);
    },
    openCursor(query, direction) { return openCursor(this, query, direction, false); },
    openKeyCursor(query, direction) { return openCursor(this, query, direction, true); },
  };
  function addReads(proto) {
    const names = P.ownKeys(readMethods);
    for (let i = 0; i < names.length; i++) {
      defineProp(proto, names[i], { value: readMethods[names[i]], writable: true, configurable: true, enumerable: false });
    }
  }
  // Serializes a value with the transaction inactive, so getters cannot place requests.
  function serialize(t, value, o) {
    const was = t.active;
    t.active = false;
    try {
      return N.ser(value);
    } catch (e) {
      const c = conv(e);
      if (c instanceof DOMException && c.name === "DataCloneError") throw err(o, "DataCloneError", c.message);
      throw c;
    } finally {
      t.active = was;
    }
  }
  // The request operation that stores a record in store `s`; its result is
  // the key. Only the serialized bytes wait in the queue: the value is
  // cloned again from them when a generated key or index keys need it.
  function writeRecord(s, bytes, key, noOverwrite) {
    const t = s.t, meta = s.meta;
    let clone;
    if (key === undefined) {
      const n = N.genKey(t.id, meta.id);
      if (n < 0) throw domErr("ConstraintError", "The key generator has reached its maximum value.");
      key = toKey(n);
      if (meta.keyPath !== null) {
        clone = call(() => N.deser(bytes));
        inject(clone, meta.keyPath, n);
        bytes = N.ser(clone);
      }
    }
    const groups = [];
    if (meta.indexes.size) {
      if (clone === undefined) clone = call(() => N.deser(bytes));
      for (const im of meta.indexes.values()) {
        const keys = indexKeys(clone, im);
        if (keys) groups.push([String(im.id), ...keys]);
      }
    }
    call(() => N.put(t.id, meta.id, key, bytes, groups, noOverwrite));
    return keyVal(key);
  }
  function storeWrite(store, args, method, noOverwrite) {
    const s = osOf(store), o = method + "' on 'IDBObjectStore";
    needN(o, args, 1);
    check({ t: s.t, deleted: () => s.deleted, deletedText: "The object store has been deleted." }, o, true);
    const meta = s.meta;
    const hasKey = args.length > 1 && args[1] !== undefined;
    if (meta.keyPath !== null && hasKey) {
      throw err(o, "DataError", "The object store uses in-line keys and the key parameter was provided.");
    }
    if (meta.keyPath === null && !meta.autoIncrement && !hasKey) {
      throw err(o, "DataError", "The object store uses out-of-line keys and has no key generator and the key parameter was not provided.");
    }
    return queuing(s.t, () => storeValue(s, store, args, o, noOverwrite, hasKey));
  }
  // The rest of a put or add: the value serialized, its key, the request.
  function storeValue(s, store, args, o, noOverwrite, hasKey) {
    const meta = s.meta;
    let key = hasKey ? needKey(args[1], o) : undefined;
    const bytes = serialize(s.t, args[0], o);
    if (meta.keyPath !== null) {
      const clone = call(() => N.deser(bytes));
      const v = evalPath(clone, meta.keyPath);
      if (v !== FAIL) {
        key = toKey(v);
        if (key === undefined) throw err(o, "DataError", "Evaluating the object store's key path yielded a value that is not a valid key.");
      } else if (!meta.autoIncrement) {
        throw err(o, "DataError", "Evaluating the object store's key path did not yield a value.");
      } else if (!canInject(clone, meta.keyPath)) {
        throw err(o, "DataError", "A generated key could not be inserted into the value.");
      }
    }
    return place(s.t, store, writeRecord, s, bytes, key, noOverwrite);
  }
  const notInUpgrade = t => t.mode !== "versionchange";
  class IDBObjectStore {
    constructor() { if (!making) illegal(); }
    get name() { return osOf(this).meta.name; }
    set name(v) {
      const s = osOf(this), t = s.t, name = String(v);
      const fail = (n, text) => domErr(n, "Failed to set the 'name' property on 'IDBObjectStore': " + text);
      if (notInUpgrade(t)) throw fail("InvalidStateError", "The object store is not in a version change transaction.");
      if (s.deleted) throw fail("InvalidStateError", "The object store has been deleted.");
      if (!t.active) throw fail("TransactionInactiveError", "The transaction is not active.");
      if (name === s.meta.name) return;
      if (t.conn.schema.has(name)) throw fail("ConstraintError", "An object store with the specified name already exists.");
      call(() => N.renameStore(t.id, s.meta.id, name));
      const meta = { ...s.meta, name };
      t.conn.schema.delete(s.meta.name);
      t.conn.schema.set(name, meta);
      t.stores.delete(s.meta.name);
      t.stores.set(name, this);
      s.meta = meta;
    }
    get keyPath() { const s = osOf(this); return pathOut(s, s.meta.keyPath); }
    get indexNames() { return stringList(osOf(this).meta.indexes.keys()); }
    get transaction() { return osOf(this).t.obj; }
    get autoIncrement() { return osOf(this).meta.autoIncrement; }
    put(...args) { return storeWrite(this, args, "put", false); }
    add(...args) { return storeWrite(this, args, "add", true); }
    delete(...args) {
      const s = osOf(this), o = "delete' on 'IDBObjectStore";
      needN(o, args, 1);
      check(sourceOf(this), o, true);
      const [lo, hi, f] = rangeArgs(toRangeArg(args[0], o, true));
      return place(s.t, this, deleteRange, s, lo, hi, f);
    }
    clear() {
      const s = osOf(this), o = "clear' on 'IDBObjectStore";
      check(sourceOf(this), o, true);
      return place(s.t, this, deleteRange, s, "", "", 3);
    }
    index(...args) {
      const s = osOf(this), o = "index' on 'IDBObjectStore";
      needN(o, args, 1);
      const name = String(args[0]);
      if (s.deleted) throw err(o, "InvalidStateError", "The object store has been deleted.");
      if (s.t.phase === FINISHED) throw err(o, "InvalidStateError", "The transaction has finished.");
      const had = s.indexes.get(name);
      if (had && !had[IX].deleted) return had;
      const meta = s.meta.indexes.get(name);
      if (!meta) throw err(o, "NotFoundError", "The specified index was not found.");
      const ix = newIndex(s, meta);
      s.indexes.set(name, ix);
      return ix;
    }
    createIndex(...args) {
      const s = osOf(this), t = s.t, o = "createIndex' on 'IDBObjectStore";
      needN(o, args, 2);
      const name = String(args[0]);
      if (notInUpgrade(t)) throw err(o, "InvalidStateError", "The database is not running a version change transaction.");
      if (s.deleted) throw err(o, "InvalidStateError", "The object store has been deleted.");
      if (!t.active) throw err(o, "TransactionInactiveError", "The transaction is not active.");
      if (s.meta.indexes.has(name)) throw err(o, "ConstraintError", "An index with the specified name already exists.");
      const keyPath = normPath(args[1], o);
      if (keyPath === null) throw err(o, "SyntaxError", "The keyPath argument contains an invalid key path.");
      const options = args[2] === undefined || args[2] === null ? {} : args[2];
      const unique = !!options.unique, multiEntry = !!options.multiEntry;
      if (multiEntry && isArray(keyPath)) {
        throw err(o, "InvalidAccessError", "The keyPath argument was an array and the multiEntry option is true.");
      }
      const id = call(() => N.createIndex(t.id, s.meta.id, name, jsonStringify(keyPath), (unique ? 1 : 0) | (multiEntry ? 2 : 0)));
      const meta = { id, name, keyPath, unique, multiEntry };
      s.meta.indexes.set(name, meta);
      const storeId = s.meta.id;
      placeStep(t, () => {
        const all = call(() => N.all(t.id, storeId));
        for (let i = 0; i < all.length; i += 2) {
          const keys = indexKeys(all[i + 1], meta);
          if (keys) call(() => N.indexKeys(t.id, storeId, id, all[i], keys));
        }
      });
      const ix = newIndex(s, meta);
      s.indexes.set(name, ix);
      return ix;
    }
    deleteIndex(...args) {
      const s = osOf(this), t = s.t, o = "deleteIndex' on 'IDBObjectStore";
      needN(o, args, 1);
      const name = String(args[0]);
      if (notInUpgrade(t)) throw err(o, "InvalidStateError", "The database is not running a version change transaction.");
      if (s.deleted) throw err(o, "InvalidStateError", "The object store has been deleted.");
      if (!t.active) throw err(o, "TransactionInactiveError", "The transaction is not active.");
      const meta = s.meta.indexes.get(name);
      if (!meta) throw err(o, "NotFoundError", "The specified index was not found.");
      call(() => N.deleteIndex(t.id, s.meta.id, meta.id));
      s.meta.indexes.delete(name);
      const ix = s.indexes.get(name);
      if (ix) { ix[IX].deleted = true; s.indexes.delete(name); }
    }
  }
  addReads(IDBObjectStore.prototype);
  tag(IDBObjectStore, "IDBObjectStore");

  function newIndex(store, meta) {
    const obj = make(IDBIndex);
    defineProp(obj, IX, { value: { store, meta, deleted: false } });
    store.allIndexes.add(obj);
    return obj;
  }
  class IDBIndex {
    constructor() { if (!making) illegal(); }
    get objectStore() { return ixOf(this).store.obj; }
    get name() { return ixOf(this).meta.name; }
    set name(v) {
      const i = ixOf(this), t = i.store.t, name = String(v);
      const fail = (n, text) => domErr(n, "Failed to set the 'name' property on 'IDBIndex': " + text);
      if (notInUpgrade(t)) throw fail("InvalidStateError", "The index is not in a version change transaction.");
      if (i.deleted || i.store.deleted) throw fail("InvalidStateError", "The index has been deleted.");
      if (!t.active) throw fail("TransactionInactiveError", "The transaction is not active.");
      if (name === i.meta.name) return;
      if (i.store.meta.indexes.has(name)) throw fail("ConstraintError", "An index with the specified name already exists.");
      call(() => N.renameIndex(t.id, i.store.meta.id, i.meta.id, name));
      const meta = { ...i.meta, name };
      i.store.meta.indexes.delete(i.meta.name);
      i.store.meta.indexes.set(name, meta);
      i.store.indexes.delete(i.meta.name);
      i.store.indexes.set(name, this);
      i.meta = meta;
    }
    get keyPath() { const i = ixOf(this); return pathOut(i, i.meta.keyPath); }
    get multiEntry() { return ixOf(this).meta.multiEntry; }
    get unique() { return ixOf(this).meta.unique; }
  }
  addReads(IDBIndex.prototype);
  tag(IDBIndex, "IDBIndex");

  // ---- cursors ----
  const CU = PrivateSymbol("larkspan.cursor");
  const cuOf = x => {
    if (x === null || typeof x !== "object" || !x[CU]) throw new TypeError("Illegal invocation");
    return x[CU];
  };
  const DIRECTIONS = ["next", "nextunique", "prev", "prevunique"];
  function openCursor(x, query, direction, keyOnly) {
    const src = sourceOf(x), o = op(x, keyOnly ? "openKeyCursor" : "openCursor");
    check(src, o, false);
    const range = toRangeArg(query, o, false);
    const dir = direction === undefined ? "next" : String(direction);
    if (!DIRECTIONS.includes(dir)) {
      throw typeErr(o, "The provided value '" + dir + "' is not a valid enum value of type IDBCursorDirection.");
    }
    const obj = make(keyOnly ? IDBCursor : IDBCursorWithValue);
    const c = { obj, src, source: x, range, dir, keyOnly, position: "", objectPosition: "", value: undefined,
      got: false, request: null, key: undefined, primaryKey: undefined, keyDone: false, primaryDone: false };
    defineProp(obj, CU, { value: c });
    c.request = place(src.t, x, step, c, "", "", 1);
    return c.request;
  }
  // The request operation that moves cursor `c`.
  function step(c, target, targetPrimary, count) {
    const [lo, hi, f] = rangeArgs(c.range);
    const flags = f | (DIRECTIONS.indexOf(c.dir) << 2) | (c.keyOnly ? 16 : 0);
    const r = call(() => N.cursor(c.src.t.id, c.src.id, [lo, hi, c.position, c.objectPosition, target, targetPrimary], flags, count));
    c.keyDone = c.primaryDone = false;
    c.key = c.primaryKey = undefined;
    if (r === null) {
      c.position = c.objectPosition = "";
      c.value = undefined;
      c.got = false;
      return null;
    }
    c.position = r[0];
    c.objectPosition = r[1];
    if (!c.keyOnly) c.value = r[2];
    c.got = true;
    return c.obj;
  }
  const cursorDeleted = c => c.src.deleted() || c.src.store.deleted;
  function stateChecks(c, o) {
    if (!c.src.t.active) throw err(o, "TransactionInactiveError", "The transaction is not active.");
    if (cursorDeleted(c)) throw err(o, "InvalidStateError", "The cursor's source or effective object store has been deleted.");
    if (!c.got) throw err(o, "InvalidStateError", "The cursor is being iterated or has iterated past its end.");
  }
  function move(c, target, targetPrimary, count) {
    c.got = false;
    const r = c.request[RQ];
    r.done = false;
    r.result = undefined;
    r.error = null;
    placeAgain(c.src.t, c.request, c.source, step, c, target, targetPrimary, count);
  }
  class IDBCursor {
    constructor() { if (!making) illegal(); }
    get source() { return cuOf(this).source; }
    get direction() { return cuOf(this).dir; }
    get key() {
      const c = cuOf(this);
      if (!c.keyDone) { c.key = c.position === "" ? undefined : keyVal(c.position); c.keyDone = true; }
      return c.key;
    }
    get primaryKey() {
      const c = cuOf(this);
      if (!c.primaryDone) { c.primaryKey = c.objectPosition === "" ? undefined : keyVal(c.objectPosition); c.primaryDone = true; }
      return c.primaryKey;
    }
    get request() { return cuOf(this).request; }
    advance(...args) {
      const c = cuOf(this), o = "advance' on 'IDBCursor";
      needN(o, args, 1);
      const n = Number(args[0]);
      if (!Number.isFinite(n) || Math.trunc(n) < 0 || Math.trunc(n) > 4294967295) {
        throw typeErr(o, "Value is outside the 'unsigned long' value range.");
      }
      if (Math.trunc(n) === 0) throw typeErr(o, "A count argument with value 0 (zero) was supplied, must be greater than 0.");
      stateChecks(c, o);
      move(c, "", "", Math.trunc(n));
    }
    continue(key) {
      const c = cuOf(this), o = "continue' on 'IDBCursor";
      stateChecks(c, o);
      let target = "";
      if (key !== undefined) {
        target = needKey(key, o);
        const forward = c.dir === "next" || c.dir === "nextunique";
        if (forward ? !(target > c.position) : !(target < c.position)) {
          throw err(o, "DataError", "The parameter is " + (forward ? "less than or equal to" : "greater than or equal to") + " this cursor's position.");
        }
      }
      move(c, target, "", 1);
    }
    continuePrimaryKey(...args) {
      const c = cuOf(this), o = "continuePrimaryKey' on 'IDBCursor";
      needN(o, args, 2);
      if (!c.src.t.active) throw err(o, "TransactionInactiveError", "The transaction is not active.");
      if (cursorDeleted(c)) throw err(o, "InvalidStateError", "The cursor's source or effective object store has been deleted.");
      if (!c.src.index) throw err(o, "InvalidAccessError", "The cursor's source is not an index.");
      if (c.dir !== "next" && c.dir !== "prev") throw err(o, "InvalidAccessError", "The cursor's direction is not 'next' or 'prev'.");
      if (!c.got) throw err(o, "InvalidStateError", "The cursor is being iterated or has iterated past its end.");
      const key = needKey(args[0], o), primary = needKey(args[1], o);
      const forward = c.dir === "next";
      if (forward ? key < c.position : key > c.position) {
        throw err(o, "DataError", "The parameter is " + (forward ? "less" : "greater") + " than this cursor's position.");
      }
      if (key === c.position && (forward ? !(primary > c.objectPosition) : !(primary < c.objectPosition))) {
        const words = forward ? "less than or equal to" : "greater than or equal to";
        throw err(o, "DataError", "The parameter is " + words + " this cursor's position and this cursor's primary key is " + words + " the primary key parameter.");
      }
      move(c, key, primary, 1);
    }
    update(...args) {
      const c = cuOf(this), o = "update' on 'IDBCursor", t = c.src.t;
      needN(o, args, 1);
      if (!t.active) throw err(o, "TransactionInactiveError", "The transaction is not active.");
      if (t.mode === "readonly") throw err(o, "ReadOnlyError", "The record may not be updated inside a read-only transaction.");
      if (cursorDeleted(c)) throw err(o, "InvalidStateError", "The cursor's source or effective object store has been deleted.");
      if (!c.got) throw err(o, "InvalidStateError", "The cursor is being iterated or has iterated past its end.");
      if (c.keyOnly) throw err(o, "InvalidStateError", "The cursor is a key cursor.");
      const s = c.src.store;
      const bytes = serialize(t, args[0], o);
      if (s.meta.keyPath !== null) {
        const clone = call(() => N.deser(bytes));
        const k = keyAtPath(clone, s.meta.keyPath);
        if (k === FAIL || k === undefined || k !== c.objectPosition) {
          throw err(o, "DataError", "The effective object store of this cursor uses in-line keys and evaluating the key path of the value parameter results in a different value than the cursor's effective key.");
        }
      }
      return place(t, this, writeRecord, s, bytes, c.objectPosition, false);
    }
    delete() {
      const c = cuOf(this), o = "delete' on 'IDBCursor", t = c.src.t;
      if (!t.active) throw err(o, "TransactionInactiveError", "The transaction is not active.");
      if (t.mode === "readonly") throw err(o, "ReadOnlyError", "The record may not be deleted inside a read-only transaction.");
      if (cursorDeleted(c)) throw err(o, "InvalidStateError", "The cursor's source or effective object store has been deleted.");
      if (!c.got) throw err(o, "InvalidStateError", "The cursor is being iterated or has iterated past its end.");
      if (c.keyOnly) throw err(o, "InvalidStateError", "The cursor is a key cursor.");
      const key = c.objectPosition;
      return place(t, this, deleteRange, c.src.store, key, key, 0);
    }
  }
  tag(IDBCursor, "IDBCursor");
  class IDBCursorWithValue extends IDBCursor {
    get value() { return cuOf(this).value; }
  }
  tag(IDBCursorWithValue, "IDBCursorWithValue");

  // ---- records of getAllRecords ----
  const REC = PrivateSymbol("larkspan.record");
  const recOf = x => {
    if (x === null || typeof x !== "object" || !x[REC]) throw new TypeError("Illegal invocation");
    return x[REC];
  };
  class IDBRecord {
    constructor() { if (!making) illegal(); }
    get key() { return recOf(this).key; }
    get primaryKey() { return recOf(this).primaryKey; }
    get value() { return recOf(this).value; }
  }
  tag(IDBRecord, "IDBRecord");
  function newRecord(key, primaryKey, value) {
    const obj = make(IDBRecord);
    defineProp(obj, REC, { value: { key, primaryKey, value } });
    return obj;
  }

  // ---- connections ----
  const DB = PrivateSymbol("larkspan.database");
  const dbOf = x => {
    if (x === null || typeof x !== "object" || !x[DB]) throw new TypeError("Illegal invocation");
    return x[DB];
  };
  const connections = new SafeSet();
  class IDBDatabase extends EventTargetC {
    constructor() { super(); if (!making) illegal(); }
    get name() { return dbOf(this).name; }
    get version() { return dbOf(this).version; }
    get objectStoreNames() { return stringList(dbOf(this).schema.keys()); }
    transaction(...args) {
      const c = dbOf(this), o = "transaction' on 'IDBDatabase";
      needN(o, args, 1);
      const mode = args[1] === undefined ? "readonly" : String(args[1]);
      if (mode !== "readonly" && mode !== "readwrite") {
        throw typeErr(o, "The provided value '" + mode + "' is not a valid enum value of type IDBTransactionMode.");
      }
      let durability = "default";
      const options = args[2];
      if (options !== undefined && options !== null && options.durability !== undefined) {
        durability = String(options.durability);
        if (!["default", "strict", "relaxed"].includes(durability)) {
          throw typeErr(o, "Failed to read the 'durability' property from 'IDBTransactionOptions': The provided value '" +
            durability + "' is not a valid enum value of type IDBTransactionDurability.");
        }
      }
      if (c.upgrade && c.upgrade.phase !== FINISHED) throw err(o, "InvalidStateError", "A version change transaction is running.");
      if (c.closePending) throw err(o, "InvalidStateError", "The database connection is closing.");
      const names = args[0];
      let list;
      if (typeof names === "string" || names instanceof String || names === null || names === undefined ||
          typeof names[Symbol.iterator] !== "function") list = [String(names)];
      else list = [...names].map(String);
      list = [...new SafeSet(list)].sort();
      for (const n of list) {
        if (!c.schema.has(n)) throw err(o, "NotFoundError", "One of the specified object stores was not found.");
      }
      if (list.length === 0) throw err(o, "InvalidAccessError", "The transaction scope is empty.");
      const t = newTx(c, mode, list, durability);
      t.id = call(() => N.begin(c.id, list.map(n => c.schema.get(n).id), mode === "readwrite" ? 1 : 0));
      waiting.push(t);
      tryStart();
      return t.obj;
    }
    close() {
      const c = dbOf(this);
      c.closePending = true;
      if (c.live.size === 0) closeNow(c);
    }
    createObjectStore(...args) {
      const c = dbOf(this), o = "createObjectStore' on 'IDBDatabase";
      needN(o, args, 1);
      const name = String(args[0]);
      const t = c.upgrade;
      if (!t || t.phase === FINISHED) throw err(o, "InvalidStateError", "The database is not running a version change transaction.");
      if (!t.active) throw err(o, "TransactionInactiveError", "The transaction is not active.");
      const options = args[1] === undefined || args[1] === null ? {} : args[1];
      const keyPath = normPath(options.keyPath, o);
      const autoIncrement = !!options.autoIncrement;
      if (c.schema.has(name)) throw err(o, "ConstraintError", "An object store with the specified name already exists.");
      if (autoIncrement && (keyPath === "" || isArray(keyPath))) {
        throw err(o, "InvalidAccessError", "The autoIncrement option was set but the keyPath option was empty or an array.");
      }
      const id = call(() => N.createStore(t.id, name, jsonStringify(keyPath), autoIncrement));
      const meta = { id, name, keyPath, autoIncrement, indexes: new SafeMap() };
      c.schema.set(name, meta);
      const store = newStore(t, meta);
      t.stores.set(name, store);
      return store;
    }
    deleteObjectStore(...args) {
      const c = dbOf(this), o = "deleteObjectStore' on 'IDBDatabase";
      needN(o, args, 1);
      const name = String(args[0]);
      const t = c.upgrade;
      if (!t || t.phase === FINISHED) throw err(o, "InvalidStateError", "The database is not running a version change transaction.");
      if (!t.active) throw err(o, "TransactionInactiveError", "The transaction is not active.");
      const meta = c.schema.get(name);
      if (!meta) throw err(o, "NotFoundError", "The specified object store was not found.");
      call(() => N.deleteStore(t.id, meta.id));
      c.schema.delete(name);
      const store = t.stores.get(name);
      if (store) {
        const s = store[OS];
        s.deleted = true;
        s.meta = { ...s.meta, indexes: new SafeMap() };
        for (const ix of s.indexes.values()) ix[IX].deleted = true;
        t.stores.delete(name);
      }
    }
  }
  defineHandlers(IDBDatabase.prototype, nameList(["abort", "close", "error", "versionchange"]));
  tag(IDBDatabase, "IDBDatabase");
  function newConnection(id, name, version, schemaText) {
    const obj = make(IDBDatabase);
    const c = { obj, id, name, version, schema: parseSchema(schemaText), closePending: false, closed: false,
      live: new SafeSet(), upgrade: null };
    defineProp(obj, DB, { value: c });
    defineProp(obj, EVPARENT, { value: null, configurable: true });
    connections.add(c);
    return c;
  }
  function closeNow(c) {
    c.closePending = true;
    if (c.closed) return;
    c.closed = true;
    connections.delete(c);
    N.close(c.id);
  }
  hooks.idbNotice = (id, kind, oldVersion, newVersion) => {
    for (const c of [...connections]) {
      if (c.id !== id || c.closed) continue;
      if (kind === 0) {
        if (!c.closePending) fireAt(c.obj, versionEvent("versionchange", oldVersion, newVersion < 0 ? null : newVersion));
      } else {
        for (const t of [...c.live]) abortTx(t, domErr("UnknownError", "The database was deleted."), false);
        closeNow(c);
        fireAt(c.obj, event("close", false, false));
      }
    }
  };

  // ---- the factory ----
  const jobs = new SafeMap();
  function enqueue(name, job) {
    let list = jobs.get(name);
    if (!list) jobs.set(name, list = []);
    let completed = false;
    const entry = () => job(() => {
      if (completed) return;
      completed = true;
      list.shift();
      if (list.length) queue(list[0]);
      else jobs.delete(name);
    });
    list.push(entry);
    if (list.length === 1) queue(entry);
  }
  function openRequest() {
    const req = make(IDBOpenDBRequest);
    return req;
  }
  function failRequest(req, e, done) {
    settle(req, undefined, conv(e));
    fireAt(req, event("error", true, true));
    done();
  }
  // Fires versionchange at the other connections and waits until none is open.
  // Answers false, having done nothing, when another realm's version change
  // of the database is already waiting: the caller then tries again later.
  function waitForOthers(name, oldVersion, newVersion, own, req, then) {
    const ownId = own ? own.id : 0;
    if (!N.notify(name, ownId, oldVersion, newVersion === null ? -1 : newVersion)) return false;
    for (const c of [...connections]) {
      if (c !== own && c.name === name && !c.closed && !c.closePending) {
        fireAt(c.obj, versionEvent("versionchange", oldVersion, newVersion));
      }
    }
    if (N.others(name, ownId) === 0) { then(); return true; }
    // Other realms hear of the change at their next event pump: "blocked"
    // waits until they have (or, for a realm that does not pump, about a
    // second has passed), so that a connection they close on "versionchange"
    // blocks nothing.
    const decide = waits => {
      if (N.others(name, ownId) === 0) { then(); return; }
      if (waits > 0 && N.unheard(name, ownId)) { later(5, () => decide(waits - 1)); return; }
      fireAt(req, versionEvent("blocked", oldVersion, newVersion));
      const poll = () => {
        if (N.others(name, ownId) === 0) then();
        else later(5, poll);
      };
      poll();
    };
    queue(() => decide(200));
    return true;
  }
  function openJob(req, name, requested) {
    return done => {
      req[RQ].complete = done;
      const attempt = () => {
        if (N.busy(name)) { later(5, attempt); return; }
        let answer;
        try { answer = N.connect(name); } catch (e) { failRequest(req, e, done); return; }
        const [id, stored, schemaText] = answer;
        const version = requested === undefined ? (stored === 0 ? 1 : stored) : requested;
        if (stored > version) {
          N.close(id);
          failRequest(req, domErr("VersionError", "The requested version (" + version +
            ") is less than the existing version (" + stored + ")."), done);
          return;
        }
        const c = newConnection(id, name, stored, schemaText);
        if (stored === version) {
          settle(req, c.obj, null);
          fireAt(req, event("success", false, false));
          done();
          return;
        }
        if (!waitForOthers(name, stored, version, c, req, () => queue(() => upgrade(req, c, stored, version, done)))) {
          closeNow(c);
          later(5, attempt);
        }
      };
      attempt();
    };
  }
  function upgrade(req, c, oldVersion, version, done) {
    if (c.closePending) {
      closeNow(c);
      failRequest(req, domErr("AbortError", "The connection was closed."), done);
      return;
    }
    const t = newTx(c, "versionchange", [], "default");
    t.oldVersion = c.version;
    t.oldSchema = copySchema(c.schema);
    t.openRequest = req;
    try {
      t.id = call(() => N.begin(c.id, [], 2));
      N.tryStart(t.id);
      t.started = true;
      call(() => N.setVersion(t.id, version));
    } catch (e) {
      closeNow(c);
      failRequest(req, e, done);
      return;
    }
    c.version = version;
    c.upgrade = t;
    settle(req, c.obj, null);
    req[RQ].tx = t.obj;
    const threw = activeDuring(t, req, versionEvent("upgradeneeded", oldVersion, version));
    if (threw && t.phase !== FINISHED) abortTx(t, handlerThrew(), false);
    else wake(t);
  }
  function deleteJob(req, name) {
    return done => {
      req[RQ].complete = done;
      const attempt = () => {
        if (N.busy(name)) { later(5, attempt); return; }
        let stored;
        try { stored = N.version(name); } catch (e) { failRequest(req, e, done); return; }
        const finish = () => {
          try { N.deleteDb(name); } catch (e) { failRequest(req, e, done); return; }
          settle(req, undefined, null);
          fireAt(req, versionEvent("success", stored, null));
          done();
        };
        if (stored === 0) finish();
        else waitForOthers(name, stored, null, null, req, () => queue(finish));
      };
      attempt();
    };
  }

  let constructing = false;
  class IDBFactory {
    constructor() { if (!constructing) illegal(); }
    open(...args) {
      needArgs("open", args, 1);
      const name = String(args[0]);
      const version = args.length > 1 && args[1] !== undefined ? checkVersion(args[1]) : undefined;
      if (!N.ok()) throw denied("open");
      const req = openRequest();
      enqueue(name, openJob(req, name, version));
      return req;
    }
    deleteDatabase(...args) {
      needArgs("deleteDatabase", args, 1);
      const name = String(args[0]);
      if (!N.ok()) throw denied("deleteDatabase");
      const req = openRequest();
      enqueue(name, deleteJob(req, name));
      return req;
    }
    cmp(...args) {
      needArgs("cmp", args, 2);
      const op = "cmp' on 'IDBFactory";
      return cmpEnc(needKey(args[0], op), needKey(args[1], op));
    }
    databases() {
      if (!N.ok()) return PromiseC.reject(denied("databases"));
      return new PromiseC((resolve, reject) => queue(() => {
        try { resolve(jsonParse(N.list()).map(([name, version]) => ({ name, version }))); } catch (e) { reject(conv(e)); }
      }));
    }
  }
  defineProp(IDBFactory.prototype, SymbolC.toStringTag, { value: "IDBFactory", configurable: true });
  constructing = true;
  const factory = new IDBFactory();
  constructing = false;

  const exposed = [IDBFactory, IDBDatabase, IDBTransaction, IDBObjectStore, IDBIndex, IDBCursor, IDBCursorWithValue,
    IDBRecord, IDBKeyRange, IDBRequest, IDBOpenDBRequest, IDBVersionChangeEvent, DOMStringList];
  for (let i = 0; i < exposed.length; i++) expose(exposed[i].name, exposed[i]);
  placeMember(G, "indexedDB", { get: () => factory, configurable: true, enumerable: true });

  const unnamed = f => f;
  placeMember(P.navigatorStorage, "estimate", {
    value: unnamed(() => new PromiseC(resolve => queue(() => {
      const usage = N.usage();
      resolve({ quota: N.quota(), usage, usageDetails: usage !== 0 ? { indexedDB: usage } : {} });
    }))),
    writable: true, enumerable: true, configurable: true,
  });
}
