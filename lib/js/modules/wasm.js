// The WebAssembly namespace over its own native table N: the classes, their
// argument checks, import resolution and the export objects are here; the
// natives compile, instantiate and run modules and keep memories, tables and
// globals, which they name by handle. Each script object keeps a native hold
// token for what it names; when the objects go, the natives give the memory
// back and call R.reclaim so this side forgets the values only those reached.
export default function initWasm(N) {
  "use strict";
  const G = globalThis;
  // Each object's state rides on the object itself as a private field, so it
  // goes, with the native holds in it, as soon as the object goes.
  class Base { constructor(o) { return o; } }
  class Stamp extends Base {
    #state;
    constructor(o, state) { super(o); this.#state = state; }
    static get(o) { return #state in o ? o.#state : undefined; }
  }
  const S = { get: o => Stamp.get(o), set: (o, state) => { new Stamp(o, state); } };

  function errorClass(name) {
    const C = class extends Error {
      constructor(message, options) { super(message, options); }
    };
    Object.defineProperty(C, "name", { value: name });
    Object.defineProperty(C.prototype, "name", { value: name, writable: true, configurable: true });
    return C;
  }
  const CompileError = errorClass("CompileError");
  const LinkError = errorClass("LinkError");
  const RuntimeError = errorClass("RuntimeError");
  // Script objects by function id or handle, held weakly: the objects hold the tokens.
  const wrappers = new Map();
  const memObjs = new Map(), tableObjs = new Map(), globalObjs = new Map();
  const live = (map, key) => { const ref = map.get(key); return ref === undefined ? undefined : ref.deref(); };
  const FREE = {};
  const freeHosts = [], freeRefs = [];
  const KINDS = ["function", "table", "memory", "global"];
  const R = {
    hostFns: [], refs: [], refIds: new Map(), ids: new WeakMap(), CompileError, LinkError, RuntimeError,
    wrap(id, token) {
      let w = live(wrappers, id);
      if (w !== undefined) return w;
      const [params, index] = N.funcInfo(id);
      const hold = token === undefined ? N.hold(id) : token;
      w = (...args) => N.call(R, id, args, hold);
      Object.defineProperty(w, "name", { value: String(index < 0 ? id : index) });
      Object.defineProperty(w, "length", { value: params });
      wrappers.set(id, new WeakRef(w));
      R.ids.set(w, id);
      return w;
    },
    funcId(value) {
      const id = (typeof value === "function") ? R.ids.get(value) : undefined;
      return id === undefined ? -1 : id;
    },
    ref(value) {
      let i = R.refIds.get(value);
      if (i === undefined) {
        i = freeRefs.length > 0 ? freeRefs.pop() : R.refs.length;
        R.refs[i] = value;
        R.refIds.set(value, i);
      }
      return i;
    },
    host(fn) {
      const i = freeHosts.length > 0 ? freeHosts.pop() : R.hostFns.length;
      R.hostFns[i] = fn;
      return i;
    },
    // What a native collection gave back: function ids, host functions, the
    // extern references still held (sorted), and handles of memories, tables and globals.
    reclaim(funcs, hosts, externs, mems, tables, globals) {
      for (const id of funcs) wrappers.delete(id);
      for (const i of hosts) {
        R.hostFns[i] = FREE;
        freeHosts.push(i);
      }
      let k = 0;
      for (let i = 0; i < R.refs.length; i++) {
        while (k < externs.length && externs[k] < i) k++;
        if ((k < externs.length && externs[k] === i) || R.refs[i] === FREE) continue;
        R.refIds.delete(R.refs[i]);
        R.refs[i] = FREE;
        freeRefs.push(i);
      }
      for (const h of mems) memObjs.delete(h);
      for (const h of tables) tableObjs.delete(h);
      for (const h of globals) globalObjs.delete(h);
    },
    deref(index) { return R.refs[index]; },
    toBigInt(value) { return BigInt.asIntN(64, value); },
    toArray(value) { return Array.from(value); },
  };

  // ---- shared checks ----
  const isObject = x => (typeof x === "object" && x !== null) || typeof x === "function";
  function bytesOf(source, who) {
    if (source instanceof ArrayBuffer) return [source, 0, source.byteLength];
    if (ArrayBuffer.isView(source)) return [source.buffer, source.byteOffset, source.byteLength];
    if (typeof G.SharedArrayBuffer === "function" && source instanceof G.SharedArrayBuffer) {
      return [source, 0, source.byteLength];
    }
    throw new TypeError(`${who}: Argument 0 must be a buffer source`);
  }
  function state(object, kind, who) {
    const r = isObject(object) ? S.get(object) : undefined;
    if (r && r.t === kind) return r;
    throw new TypeError(`${who}: Receiver is not a WebAssembly.${kind[0].toUpperCase() + kind.slice(1)}`);
  }
  function u32(value, who, what) {
    const n = Number(value);
    if (!Number.isFinite(n)) throw new TypeError(`${who}: ${what} must be convertible to a valid number`);
    const t = Math.trunc(n);
    if (t < 0 || t > 0xffffffff) throw new TypeError(`${who}: ${what} must be in the unsigned long range`);
    return t;
  }
  function descriptor(value, who) {
    if (!isObject(value)) {
      throw new TypeError(`${who}: Argument 0 must be a ${who.includes("Table") ? "table" : "memory"} descriptor`);
    }
  }
  function limitsOf(d, who, cap) {
    let initial = d.initial;
    if (initial === undefined) initial = d.minimum;
    if (initial === undefined) throw new TypeError(`${who}: Property 'initial' is required`);
    initial = u32(initial, who, "Property 'initial'");
    let maximum = -1;
    const max = d.maximum;
    if (max !== undefined) {
      maximum = u32(max, who, "Property 'maximum'");
      if (maximum < initial) {
        throw new RangeError(`${who}: Property 'maximum': value ${maximum} is below the lower bound ${initial}`);
      }
    }
    if (initial > cap) throw new RangeError(`${who}: Property 'initial': value ${initial} is above the upper bound ${cap}`);
    if (cap === 65536 && maximum > cap) {
      throw new RangeError(`${who}: Property 'maximum': value ${maximum} is above the upper bound ${cap}`);
    }
    return [initial, maximum];
  }
  function elemKind(name, who) {
    if (name === "anyfunc" || name === "funcref") return false;
    if (name === "externref") return true;
    throw new TypeError(`${who}: Descriptor property 'element' must be a WebAssembly reference type`);
  }
  const VALUE_TYPES = new Map([["i32", "i32"], ["i64", "i64"], ["f32", "f32"], ["f64", "f64"], ["anyfunc", "anyfunc"],
    ["funcref", "anyfunc"], ["externref", "externref"]]);
  function tag(C, name) {
    Object.defineProperty(C.prototype, Symbol.toStringTag, { value: "WebAssembly." + name, configurable: true });
  }

  // ---- classes ----
  class Module {
    constructor(bytes) {
      const who = "WebAssembly.Module()";
      const [buf, off, len] = bytesOf(bytes, who);
      const [h, hold] = N.compile(R, buf, off, len);
      S.set(this, { t: "module", h, hold });
    }
    static exports(m) {
      const h = state(m, "module", "WebAssembly.Module.exports()").h;
      return N.moduleExports(h).map(([name, kind]) => ({ name, kind: KINDS[kind] }));
    }
    static imports(m) {
      const h = state(m, "module", "WebAssembly.Module.imports()").h;
      return N.moduleImports(h).map(([module, name, kind]) => ({ module, name, kind: KINDS[kind] }));
    }
    static customSections(m, name) {
      const h = state(m, "module", "WebAssembly.Module.customSections()").h;
      if (name === undefined) throw new TypeError("WebAssembly.Module.customSections(): Argument 1 is required");
      return N.customSections(h, String(name));
    }
  }
  function memObj(h, hold) {
    let o = live(memObjs, h);
    if (o === undefined) {
      o = Object.create(Memory.prototype);
      S.set(o, { t: "memory", h, hold, buf: null, gen: -1 });
      memObjs.set(h, new WeakRef(o));
    }
    return o;
  }
  function tableObj(h, ext, hold) {
    let o = live(tableObjs, h);
    if (o === undefined) {
      o = Object.create(Table.prototype);
      S.set(o, { t: "table", h, hold, ext });
      tableObjs.set(h, new WeakRef(o));
    }
    return o;
  }
  function globalObj(h, hold) {
    let o = live(globalObjs, h);
    if (o === undefined) {
      const [ty, mut] = N.globalInfo(h);
      o = Object.create(Global.prototype);
      S.set(o, { t: "global", h, hold, ty, mut });
      globalObjs.set(h, new WeakRef(o));
    }
    return o;
  }
  function instantiateCore(h, importObject) {
    const who = "WebAssembly.Instance()";
    const list = N.moduleImports(h);
    if (importObject !== undefined && !isObject(importObject)) throw new TypeError(`${who}: Argument 1 must be an object`);
    if (list.length > 0 && importObject === undefined) {
      throw new TypeError(`${who}: Imports argument must be present and must be an object`);
    }
    // The imports' functions and holds stay reachable here until the instance links them.
    const values = [], keep = [];
    for (let i = 0; i < list.length; i++) {
      const [mod, field, k, ty, mut] = list[i];
      const o = importObject[mod];
      if (!isObject(o)) throw new TypeError(`${who}: Import #${i} "${mod}": module is not an object or function`);
      const v = o[field];
      const at = `${who}: Import #${i} "${mod}" "${field}"`;
      if (k === 0) {
        if (typeof v !== "function") throw new LinkError(`${at}: function import requires a callable`);
        const id = R.ids.get(v);
        keep.push(v);
        if (id !== undefined) values.push(id);
        else values.push(-1 - R.host(v));
      } else if (k === 3) {
        const r = isObject(v) ? S.get(v) : undefined;
        const made = () => {
          const [h, hold] = N.globalNew(R, ty, false, v);
          keep.push(hold);
          return h;
        };
        if (r && r.t === "global") values.push(r.h), keep.push(v);
        else if (mut) throw new LinkError(`${at}: imported mutable global must be a WebAssembly.Global object`);
        else if ((ty === "i64" && typeof v === "bigint") || (ty !== "i64" && ty !== "externref" && ty !== "anyfunc" &&
          typeof v === "number")) values.push(made());
        else if (ty === "externref" || ty === "anyfunc") {
          if (ty === "anyfunc" && v !== null && R.funcId(v) < 0) {
            throw new LinkError(`${at}: imported funcref global must be null or a WebAssembly function`);
          }
          values.push(made());
        } else throw new LinkError(`${at}: global import must be a number, valid Wasm reference, or WebAssembly.Global object`);
      } else {
        const want = k === 1 ? "table" : "memory";
        const r = isObject(v) ? S.get(v) : undefined;
        if (!r || r.t !== want) throw new LinkError(`${at}: ${want} import requires a WebAssembly.${k === 1 ? "Table" : "Memory"}`);
        values.push(r.h);
        keep.push(v);
      }
    }
    const exports = Object.create(null);
    for (const [name, kind, value, hold] of N.instantiate(R, h, values, keep)) {
      exports[name] = kind === 0 ? R.wrap(value, hold) : kind === 1 ? tableObj(value, N.tableExt(value), hold) :
        kind === 2 ? memObj(value, hold) : globalObj(value, hold);
    }
    return Object.freeze(exports);
  }
  class Instance {
    constructor(module, ...rest) {
      const who = "WebAssembly.Instance()";
      const importObject = rest[0];
      const h = state(module, "module", who).h;
      S.set(this, { t: "instance", exports: instantiateCore(h, importObject) });
    }
    get exports() { return state(this, "instance", "WebAssembly.Instance.exports").exports; }
  }
  class Memory {
    constructor(d) {
      const who = "WebAssembly.Memory()";
      descriptor(d, who);
      const [initial, maximum] = limitsOf(d, who, 65536);
      if (d.shared) throw new TypeError(`${who}: shared memory is not supported`);
      const [h, hold] = N.memNew(R, initial, maximum);
      S.set(this, { t: "memory", h, hold, buf: null, gen: -1 });
      memObjs.set(h, new WeakRef(this));
    }
    grow(delta) {
      const r = state(this, "memory", "WebAssembly.Memory.grow()");
      const old = N.memGrow(R, r.h, u32(delta, "WebAssembly.Memory.grow()", "Argument 0"), r.buf);
      r.buf = null;
      return old;
    }
    get buffer() {
      const r = state(this, "memory", "WebAssembly.Memory.buffer");
      const g = N.memGen(r.h);
      if (r.buf === null || r.gen !== g) {
        // Growth detaches the buffer natively; one of 0 bytes may remain.
        if (r.buf !== null && r.buf.byteLength !== 0) N.detach(r.buf);
        r.buf = N.memBuffer(r.h);
        r.gen = g;
      }
      return r.buf;
    }
  }
  class Table {
    constructor(d, ...rest) {
      const who = "WebAssembly.Table()";
      descriptor(d, who);
      const ext = elemKind(String(d.element), who);
      const [initial, maximum] = limitsOf(d, who, 10000000);
      const value = rest.length > 0 ? rest[0] : ext ? undefined : null;
      const [h, hold] = N.tableNew(R, ext, initial, maximum, value);
      S.set(this, { t: "table", h, hold, ext });
      tableObjs.set(h, new WeakRef(this));
    }
    get length() { return N.tableLen(state(this, "table", "WebAssembly.Table.length").h); }
    get(index) {
      const r = state(this, "table", "WebAssembly.Table.get()");
      return N.tableGet(R, r.h, u32(index, "WebAssembly.Table.get()", "Argument 0"));
    }
    set(index, ...rest) {
      const r = state(this, "table", "WebAssembly.Table.set()");
      const i = u32(index, "WebAssembly.Table.set()", "Argument 0");
      N.tableSet(R, r.h, i, rest.length > 0 ? rest[0] : r.ext ? undefined : null);
    }
    grow(delta, ...rest) {
      const r = state(this, "table", "WebAssembly.Table.grow()");
      const d = u32(delta, "WebAssembly.Table.grow()", "Argument 0");
      return N.tableGrow(R, r.h, d, rest.length > 0 ? rest[0] : r.ext ? undefined : null);
    }
  }
  class Global {
    constructor(d, ...rest) {
      const who = "WebAssembly.Global()";
      if (!isObject(d)) throw new TypeError(`${who}: Argument 0 must be a global descriptor`);
      const mut = !!d.mutable;
      const ty = VALUE_TYPES.get(String(d.value));
      if (ty === undefined) throw new TypeError(`${who}: Descriptor property 'value' must be a WebAssembly type`);
      const fallback = ty === "i64" ? 0n : ty === "anyfunc" ? null : ty === "externref" ? undefined : 0;
      const value = rest.length === 0 || rest[0] === undefined ? fallback : rest[0];
      const [h, hold] = N.globalNew(R, ty, mut, value);
      S.set(this, { t: "global", h, hold, ty, mut });
      globalObjs.set(h, new WeakRef(this));
    }
    get value() { return N.globalGet(R, state(this, "global", "WebAssembly.Global.value").h); }
    set value(v) {
      const r = state(this, "global", "WebAssembly.Global.value");
      if (!r.mut) throw new TypeError("WebAssembly.Global.value: Can't set the value of an immutable global.");
      N.globalSet(R, r.h, v);
    }
    valueOf() { return N.globalGet(R, state(this, "global", "WebAssembly.Global.valueOf()").h); }
  }
  for (const [C, name] of [[Module, "Module"], [Instance, "Instance"], [Memory, "Memory"], [Table, "Table"],
    [Global, "Global"]]) {
    tag(C, name);
    // Operations and attributes of the interfaces are enumerable, as for every other interface.
    for (const target of [C, C.prototype]) {
      for (const key of Object.getOwnPropertyNames(target)) {
        if (key === "constructor" || (target === C && ["prototype", "length", "name"].includes(key))) continue;
        Object.defineProperty(target, key, { enumerable: true });
      }
    }
  }

  // ---- namespace functions ----
  function validate(bytes) {
    const [buf, off, len] = bytesOf(bytes, "WebAssembly.validate()");
    return N.validate(buf, off, len);
  }
  function compile(bytes) {
    try { return Promise.resolve(new Module(bytes)); } catch (e) { return Promise.reject(e); }
  }
  function instantiate(source, ...rest) {
    const importObject = rest[0];
    const r = isObject(source) ? S.get(source) : undefined;
    if (r && r.t === "module") return Promise.resolve().then(() => new Instance(source, importObject));
    let module;
    try { module = new Module(source); } catch (e) { return Promise.reject(e); }
    return Promise.resolve().then(() => ({ module, instance: new Instance(module, importObject) }));
  }
  function responseBytes(source, who) {
    return Promise.resolve(source).then(res => {
      if (!isObject(res) || typeof res.arrayBuffer !== "function") {
        throw new TypeError(`${who}: Argument 0 must be a Response or a Promise of one`);
      }
      if (res.ok === false) throw new TypeError(`${who}: HTTP status code is not ok`);
      if (res.bodyUsed) throw new TypeError(`${who}: Response body has already been used`);
      return res.arrayBuffer();
    });
  }
  function compileStreaming(source) {
    return responseBytes(source, "WebAssembly.compileStreaming()").then(bytes => new Module(bytes));
  }
  function instantiateStreaming(source, importObject) {
    return responseBytes(source, "WebAssembly.instantiateStreaming()").then(bytes => instantiate(bytes, importObject));
  }

  const WebAssembly = {};
  const members = { Module, Instance, Memory, Table, Global, CompileError, LinkError, RuntimeError, validate, compile,
    instantiate, compileStreaming, instantiateStreaming };
  for (const [name, value] of Object.entries(members)) {
    Object.defineProperty(WebAssembly, name, { value, writable: true, configurable: true, enumerable: false });
  }
  Object.defineProperty(WebAssembly, Symbol.toStringTag, { value: "WebAssembly", configurable: true });
  Object.defineProperty(G, "WebAssembly", { value: WebAssembly, writable: true, configurable: true, enumerable: false });
}
