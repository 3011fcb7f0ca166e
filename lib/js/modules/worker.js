// Dedicated workers over the worker table W: the Worker class, the refusing
// SharedWorker, message channels and their ports, broadcast channels, the
// hooks through which a realm's workers report back and ask for its blobs,
// the clone hooks the native serializer asks, the helpers postMessage
// shares, the global structuredClone over the native clone, and the hook
// that turns a worker's realm into a worker global scope.
export default function init(W, P) {
  "use strict";
  const { ReflectApply, hasOwn, defineProp, defineProps, reflectDefine, SafeMap, SafeSet, SafeWeakMap, SafeWeakSet } =
    P.builtins;
  const { PrivateSymbol } = P.builtins;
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
  // What a successful send transferred is no longer the sender's: bitmaps
  // are closed, ports neutered.
  function closeBitmaps(list) {
    if (!list) return;
    for (const x of list) {
      if (P.bitmapState(x)) x.close();
      else if (isPort(x)) portSent(x);
    }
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
    const geometry = P.geometryRecord(x);
    if (geometry) return [17, geometry[0], geometry[1]];
    const bitmap = P.bitmapState(x);
    if (bitmap) return [15, bitmap.img];
    if (isPort(x)) return [16, x[PORT]];
    if (x instanceof ErrorC) {
      // Read once, and only a listed string counts: a name object whose
      // string form matches a listed name is not that name.
      const given = x.name;
      const name = typeof given === "string" && hasOwn(ERRORS, given) ? given : "Error";
      const stack = x.stack;
      return [11, name, String(x.message), typeof stack === "string" ? stack : undefined];
    }
    for (const [C, valueOf] of BoxedValueOf) if (x instanceof C) return [12, ReflectApply(valueOf, x, [])];
    if (x === G) return [-1, "Window object"];
    if (isA(x, G.Promise)) return [-1, "#<Promise>"];
    if (isA(x, EventTargetC) || isA(x, NodeC) || REFUSED.some(C => x instanceof C) || P.isUncloneable(x)) {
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
      case 17: return P.geometryFromRecord(a, b);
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
  P.hooks.structuredClone = structuredClone;

  // ---- message ports ----
  // The marks are shared by the realms of one runtime, so that a frame's
  // port posted through its parent's postMessage is known as one; the
  // native side still sends only ports of the sender's runtime.
  const PORT = PrivateSymbol("larkspan.port", true), CLOSED = PrivateSymbol("larkspan.port.closed", true), MAKE = {};
  const isPort = x => x !== null && typeof x === "object" && hasOwn(x, PORT);
  // Started ports receive messages, so they stay reachable; a port nobody
  // started and nobody holds is closed when it is collected.
  const startedPorts = new SafeMap();
  const portGone = typeof G.FinalizationRegistry === "function" ? new G.FinalizationRegistry(id => W.portClose(id))
    : null;
  function startPort(p) {
    const id = p[PORT];
    if (id === 0 || p[CLOSED] || startedPorts.has(id)) return;
    startedPorts.set(id, p);
    if (portGone) portGone.unregister(p);
    W.portStart(id);
  }
  function portSent(p) {
    const id = p[PORT];
    p[PORT] = 0;
    startedPorts.delete(id);
    if (portGone) portGone.unregister(p);
  }
  function makePort(id) {
    return new MessagePort(MAKE, id);
  }

  class MessagePort extends G.EventTarget {
    constructor(key, id) {
      if (key !== MAKE) throw new TypeError("Illegal constructor");
      super();
      defineProp(this, PORT, { value: id, writable: true });
      defineProp(this, CLOSED, { value: false, writable: true });
      if (portGone) portGone.register(this, id, this);
    }
    postMessage(...args) {
      if (!isPort(this)) throw new TypeError("Illegal invocation");
      if (args.length === 0) {
        throw new TypeError("Failed to execute 'postMessage' on 'MessagePort': 1 argument required, but only 0 " +
          "present.");
      }
      const list = transferList(args[1], "postMessage");
      try {
        W.portPost(this[PORT], args[0], list);
      } catch (e) {
        throw conv(e);
      }
      closeBitmaps(list);
    }
    start() {
      if (!isPort(this)) throw new TypeError("Illegal invocation");
      startPort(this);
    }
    // A closed port is detached as a sent one is: it can no longer travel.
    close() {
      if (!isPort(this)) throw new TypeError("Illegal invocation");
      const id = this[PORT];
      this[CLOSED] = true;
      if (id === 0) return;
      portSent(this);
      W.portClose(id);
    }
    get [Symbol.toStringTag]() { return "MessagePort"; }
  }
  defineHandlers(MessagePort.prototype, ["message", "messageerror"]);
  {
    // Setting onmessage starts the port, as start() does.
    const d = Object.getOwnPropertyDescriptor(MessagePort.prototype, "onmessage");
    defineProp(MessagePort.prototype, "onmessage", { get: d.get, configurable: true, enumerable: d.enumerable,
      set(v) {
        ReflectApply(d.set, this, [v]);
        if (isPort(this)) startPort(this);
      } });
  }

  const CHANNEL = PrivateSymbol("larkspan.channel");
  class MessageChannel {
    constructor() {
      const [a, b] = W.portPair();
      defineProp(this, CHANNEL, { value: [makePort(a), makePort(b)] });
    }
    get port1() {
      if (!this || !hasOwn(this, CHANNEL)) throw new TypeError("Illegal invocation");
      return this[CHANNEL][0];
    }
    get port2() {
      if (!this || !hasOwn(this, CHANNEL)) throw new TypeError("Illegal invocation");
      return this[CHANNEL][1];
    }
    get [Symbol.toStringTag]() { return "MessageChannel"; }
  }
  for (const key of ["port1", "port2"]) {
    const d = Object.getOwnPropertyDescriptor(MessageChannel.prototype, key);
    defineProp(MessageChannel.prototype, key, { get: d.get, enumerable: true, configurable: true });
  }

  // The ports a message brought, as the event's frozen list.
  const portList = ports => Object.freeze(ports ? Array.from(ports) : []);
  // A "message" event that carries the message's value as it is: through
  // the init dictionary an undefined message would arrive as null.
  function messageEvent(data, init) {
    const ev = new G.MessageEvent("message", init);
    ev.data = data;
    return ev;
  }
  P.hooks.portMake = id => makePort(id);
  P.hooks.portEvent = (id, kind, data, ports) => {
    const p = startedPorts.get(id);
    if (!p || p[CLOSED]) return;
    fire(p, kind === "message" ? messageEvent(data, { ports: portList(ports) })
      : new G.MessageEvent(kind, { data: null, ports: portList(ports) }));
  };
  P.hooks.portsSent = list => { for (const x of list) if (isPort(x)) portSent(x); };
  expose("MessagePort", MessagePort);
  expose("MessageChannel", MessageChannel);

  // ---- broadcast channels ----
  // A channel is a member of the group of its name in its realm's origin,
  // which spans the browser's pages, frames and workers; the open ones stay
  // reachable, as messages may come for them.
  const MEMBER = PrivateSymbol("larkspan.broadcast");
  const openChannels = new SafeMap();
  const isChannel = x => x !== null && typeof x === "object" && hasOwn(x, MEMBER);
  class BroadcastChannel extends G.EventTarget {
    constructor(name) {
      super();
      defineProp(this, "name", { value: String(name), writable: true, enumerable: true, configurable: true });
      const id = W.broadcastJoin(this.name);
      defineProp(this, MEMBER, { value: id, writable: true });
      openChannels.set(id, this);
    }
    postMessage(...args) {
      if (!isChannel(this)) throw new TypeError("Illegal invocation");
      if (args.length === 0) {
        throw new TypeError("Failed to execute 'postMessage' on 'BroadcastChannel': 1 argument required, but only " +
          "0 present.");
      }
      // A closed channel belongs to no group any more.
      if (this[MEMBER] === 0) {
        throw domErr("InvalidStateError", "Failed to execute 'postMessage' on 'BroadcastChannel': Channel is closed");
      }
      try {
        W.broadcastPost(this[MEMBER], args[0]);
      } catch (e) {
        throw conv(e);
      }
    }
    // Messages on their way to a closed channel are not delivered.
    close() {
      if (!isChannel(this)) throw new TypeError("Illegal invocation");
      const id = this[MEMBER];
      if (id === 0) return;
      this[MEMBER] = 0;
      openChannels.delete(id);
      W.broadcastLeave(id);
    }
    get [Symbol.toStringTag]() { return "BroadcastChannel"; }
  }
  defineHandlers(BroadcastChannel.prototype, ["message", "messageerror"]);
  // A message for some of the realm's channels: each gets the same data.
  P.hooks.broadcastEvent = (members, kind, data, origin) => {
    for (const id of members) {
      const c = openChannels.get(id);
      if (c) {
        fire(c, kind === "message" ? messageEvent(data, { origin }) : new G.MessageEvent(kind, { data: null, origin }));
      }
    }
  };
  expose("BroadcastChannel", BroadcastChannel);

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
  const SLOT = PrivateSymbol("larkspan.worker");
  const live = new SafeMap();
  // Set in a worker's realm: its script's base and its origin.
  let scopeBase, scopeOrigin;
  const currentBase = () => scopeBase !== undefined ? scopeBase
    : (G.document && G.document.baseURI) || String(G.location && G.location.href);
  const currentOrigin = () => scopeOrigin !== undefined ? scopeOrigin : String(G.origin);
  const utf8 = bytes => new TextDecoder().decode(bytes);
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
      // Converted once and outside the try: what the conversion throws (a
      // stack overflow of a toString that makes workers) is the caller's.
      const text = String(url);
      let resolved;
      try {
        resolved = new G.URL(text, currentBase());
      } catch (_) {
        throw domErr("SyntaxError", "Failed to construct 'Worker': The URL '" + text + "' is invalid.");
      }
      const href = resolved.href;
      let failed = false, source;
      if (resolved.protocol === "blob:") {
        const blob = blobURLs.get(href);
        failed = blob === undefined;
        if (!failed) source = utf8(P.blobBytes(blob));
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
      if (id < 0) {
        addTimer(() => fire(this, "error", { cancelable: true }), 0, [], false);
        return;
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
      fire(w, messageEvent(a, { ports: portList(b) }));
    } else if (kind === "messageerror") {
      fire(w, new G.MessageEvent("messageerror"));
    } else if (kind === "error") {
      // Not cancelled at the Worker, the error is this realm's own uncaught
      // error: its global's error listeners hear of it, then its console
      // (or, in a worker, its own owner).
      const init = { cancelable: true, message: a, filename: b, lineno: c, colno: d, error: null };
      if (fire(w, new G.ErrorEvent("error", init)).defaultPrevented) return;
      if (fire(G, new G.ErrorEvent("error", init)).defaultPrevented) return;
      if (typeof P.hooks.forwardError === "function") P.hooks.forwardError(a, b, c, d, e);
      else W.logError(e);
    } else if (kind === "fail") {
      fire(w, "error", { cancelable: true });
      if (a) W.logError(a);
    } else if (kind === "closed") {
      live.delete(id);
      w[SLOT] = 0;
    }
  };

  // A worker asking for one of this realm's blob: URLs.
  P.hooks.workerBlob = url => {
    const blob = blobURLs.get(String(url));
    return blob === undefined ? null : [P.blobBytes(blob), blob.type];
  };

  expose("Worker", Worker);
  expose("SharedWorker", SharedWorker);
  expose("structuredClone", structuredClone);

  // ---- the worker global scope ----
  const WINDOW_ONLY = new SafeSet(["window", "document", "parent", "top", "frames", "opener", "frameElement",
    "history", "localStorage", "sessionStorage", "screen", "visualViewport", "innerWidth", "innerHeight",
    "outerWidth", "outerHeight", "scrollX", "scrollY", "pageXOffset", "pageYOffset", "screenX", "screenY",
    "screenLeft", "screenTop", "devicePixelRatio", "event", "closed", "length", "styleMedia", "status",
    "clientInformation", "alert", "confirm", "prompt", "print", "stop", "focus", "blur", "moveTo", "moveBy",
    "resizeTo", "resizeBy", "find", "captureEvents", "releaseEvents", "open", "scrollTo", "scroll", "scrollBy",
    "matchMedia", "getComputedStyle", "getSelection", "getMatchedCSSRules", "webkitRequestAnimationFrame",
    "webkitCancelAnimationFrame", "requestIdleCallback", "cancelIdleCallback", "customElements", "Window",
    "Location", "History", "Screen", "Image", "Audio", "Option", "DOMParser", "XMLSerializer", "MutationObserver",
    "MutationRecord", "IntersectionObserver", "IntersectionObserverEntry", "ResizeObserver", "ResizeObserverEntry",
    "Node", "Element", "Document", "HTMLDocument", "XMLDocument", "DocumentFragment", "DocumentType", "ShadowRoot",
    "Attr", "CharacterData", "Text", "Comment", "CDATASection", "ProcessingInstruction", "NodeList",
    "HTMLCollection", "NamedNodeMap", "DOMTokenList", "Range", "StaticRange", "Selection", "NodeFilter",
    "TreeWalker", "NodeIterator", "CSSStyleDeclaration", "StyleSheet", "CSSStyleSheet", "CSSRule",
    "StyleSheetList", "MediaQueryList", "CustomElementRegistry", "SharedWorker", "onload", "onunload",
    "onbeforeunload", "onresize", "onhashchange", "onpopstate", "onstorage", "onpageshow", "onpagehide"]);
  const ELEMENT_CLASS = /^(HTML|SVG|MathML)\w*Element$/, IDB_NAME = /^IDB|^indexedDB$/;
  const ERROR_PLACE = /\(?((?:[a-z]+:)?[^\s()]*?):(\d+)(?::(\d+))?\)?\s*$/m;

  P.hooks.workerScope = (S, cfg) => {
    scopeBase = cfg.base;
    scopeOrigin = cfg.origin;
    for (const key of Reflect.ownKeys(G)) {
      if (typeof key !== "string") continue;
      if (WINDOW_ONLY.has(key) || ELEMENT_CLASS.test(key) || IDB_NAME.test(key)) {
        try { delete G[key]; } catch (_) {}
      }
    }

    const illegal = () => { throw new TypeError("Illegal constructor"); };
    class WorkerGlobalScope extends G.EventTarget {
      constructor() { super(); illegal(); }
    }
    class DedicatedWorkerGlobalScope extends WorkerGlobalScope {
      constructor() { super(); illegal(); }
    }
    const tag = (C, text) => defineProp(C.prototype, Symbol.toStringTag, { value: text, configurable: true });
    tag(WorkerGlobalScope, "WorkerGlobalScope");
    tag(DedicatedWorkerGlobalScope, "DedicatedWorkerGlobalScope");
    defineHandlers(WorkerGlobalScope.prototype, ["error", "languagechange", "offline", "online", "rejectionhandled",
      "unhandledrejection"]);
    defineHandlers(DedicatedWorkerGlobalScope.prototype, ["message", "messageerror"]);
    Object.setPrototypeOf(G, DedicatedWorkerGlobalScope.prototype);
    // The engine gives the global an own tag "global"; the prototype's tag names the scope.
    delete G[Symbol.toStringTag];
    expose("WorkerGlobalScope", WorkerGlobalScope);
    expose("DedicatedWorkerGlobalScope", DedicatedWorkerGlobalScope);

    let parts = null;
    try { parts = new G.URL(cfg.url); } catch (_) {}
    class WorkerLocation {
      constructor() { illegal(); }
      get href() { return cfg.url; }
      get origin() { return cfg.origin; }
      toString() { return cfg.url; }
      get [Symbol.toStringTag]() { return "WorkerLocation"; }
    }
    for (const key of ["protocol", "host", "hostname", "port", "pathname", "search", "hash"]) {
      defineProp(WorkerLocation.prototype, key, { get() { return parts ? parts[key] : ""; }, configurable: true,
        enumerable: true });
    }
    const location = Object.create(WorkerLocation.prototype);
    expose("WorkerLocation", WorkerLocation);
    // Without a setter: the window's own location, self and origin had one.
    const getter = get => ({ get, set: undefined, enumerable: true, configurable: true });
    defineProp(G, "location", getter(() => location));
    defineProp(G, "self", getter(() => G));
    defineProp(G, "origin", getter(() => cfg.origin));
    defineProp(G, "isSecureContext", getter(() => cfg.secure));
    let scopeName = cfg.name;
    defineProp(G, "name", { get: () => scopeName, set: v => { scopeName = String(v); }, enumerable: true,
      configurable: true });
    if (G.navigator !== null && typeof G.navigator === "object") {
      try { defineProp(G.navigator, "serviceWorker", { value: undefined, configurable: true }); } catch (_) {}
    }

    expose("postMessage", function postMessage(...args) {
      if (args.length === 0) {
        throw new TypeError("Failed to execute 'postMessage' on 'DedicatedWorkerGlobalScope': 1 argument required, " +
          "but only 0 present.");
      }
      const list = transferList(args[1], "postMessage");
      try {
        S.post(args[0], list);
      } catch (e) {
        throw conv(e);
      }
      closeBitmaps(list);
    });
    expose("close", function close() { S.close(); });

    // The owner's blobs are asked for once, then kept in this realm's table.
    function blobOf(url) {
      const known = blobURLs.get(url);
      if (known !== undefined) return known;
      const got = S.blobSync(url);
      if (got === null) return undefined;
      const blob = new G.Blob([got[0]], { type: got[1] });
      blobURLs.set(url, blob);
      return blob;
    }
    function resolve(url, operation) {
      const text = String(url);
      try {
        return new G.URL(text, cfg.base).href;
      } catch (_) {
        throw domErr("SyntaxError", "Failed to execute '" + operation + "' on 'WorkerGlobalScope': The URL '" + text +
          "' is invalid.");
      }
    }
    expose("importScripts", function importScripts(...urls) {
      if (cfg.module) {
        throw new TypeError("Failed to execute 'importScripts' on 'WorkerGlobalScope': Module scripts don't support " +
          "importScripts().");
      }
      const scripts = [];
      for (const url of urls) {
        const href = resolve(url, "importScripts");
        const failed = () => domErr("NetworkError", "Failed to execute 'importScripts' on 'WorkerGlobalScope': " +
          "The script at '" + href + "' failed to load.");
        if (href.startsWith("blob:")) {
          const blob = blobOf(href);
          if (blob === undefined) throw failed();
          scripts.push([utf8(P.blobBytes(blob)), href]);
        } else if (href.startsWith("data:")) {
          const text = dataUrlText(href);
          if (text === null) throw failed();
          scripts.push([text, href]);
        } else {
          let got;
          try { got = S.fetchText(href); } catch (_) { throw failed(); }
          const status = Number(got[0]);
          if (!(status >= 200 && status < 300)) throw failed();
          scripts.push([got[1], got[2] || href]);
        }
      }
      for (const [text, name] of scripts) S.evalScript(text, name);
    });
    const pageFetch = G.fetch;
    if (typeof pageFetch === "function") {
      expose("fetch", function fetch(input, init) {
        const url = typeof input === "string" ? input : input instanceof G.URL ? input.href
          : input !== null && input !== undefined ? input.url : undefined;
        if (typeof url === "string" && url.startsWith("blob:")) {
          try { blobOf(url); } catch (_) {}
        }
        return ReflectApply(pageFetch, G, [input, init]);
      });
    }

    function errorPlace(e) {
      let stack = "";
      try { if (e !== null && typeof e === "object" && typeof e.stack === "string") stack = e.stack; } catch (_) {}
      // The frames' lines; the name and message before them may hold anything.
      const line = stack.split("\n").find(l => /^\s+at .*:\d+/.test(l));
      const m = line === undefined ? null : ERROR_PLACE.exec(line);
      if (!m) return [cfg.url, 0, 0];
      return [m[1], Number(m[2]), m[3] === undefined ? 0 : Number(m[3])];
    }
    P.hooks.uncaught = (e, place) => {
      const isError = e instanceof ErrorC;
      const message = "Uncaught " + (isError ? e.name + ": " + e.message : String(e));
      const [file, line, column] = place !== undefined && place[0] !== "" ? place : errorPlace(e);
      let text = message;
      // A stack that begins with the error's name and message stands for them.
      const stack = isError ? e.stack : undefined;
      if (typeof stack === "string" && stack !== "") {
        const head = e.name === "" ? String(e.message) : e.message === "" ? String(e.name) : e.name + ": " + e.message;
        text = (stack.startsWith(head) ? "Uncaught " : text + "\n") + stack.replace(/\s+$/, "");
      }
      S.uncaught(message, file, line, column, text);
    };
    P.hooks.forwardError = (message, file, line, column, text) => S.uncaught(message, file, line, column, text);
    P.hooks.workerScopeEvent = (kind, data, ports) => {
      if (kind === "message") fire(G, messageEvent(data, { ports: portList(ports) }));
      else fire(G, new G.MessageEvent("messageerror", { ports: portList(ports) }));
    };
  };
}
