// The prelude: builds the Web API of a realm over the native table N. Its init
// runs once per realm and answers the internals P that the later built-in
// modules receive. Sections, in order: opening, events, errors, console,
// timers, performance, document. Later sections join in this order.
export default function init(N, CFG) {
  "use strict";

  // ---- opening section: symbols, constants, hooks and small helpers ----
  const G = globalThis;
  const ID = Symbol("larkspan.node");
  const TAG = Symbol("larkspan.tag");
  const LIS = Symbol("larkspan.listeners");
  const HND = Symbol("larkspan.handlers");
  const INL = Symbol("larkspan.inline");
  const STY = Symbol("larkspan.style");
  const CLS = Symbol("larkspan.classList");
  const DS = Symbol("larkspan.dataset");
  const KIDS = Symbol("larkspan.kids");
  const ECH = Symbol("larkspan.children");
  const ASYNC = Symbol("larkspan.async");
  const SHEET_ID = Symbol("larkspan.sheet");
  const SHADOW_HOSTS = new Set(["article", "aside", "blockquote", "body", "div", "footer", "h1", "h2", "h3", "h4",
    "h5", "h6", "header", "main", "nav", "p", "section", "span"]);
  const SVGNS = "http://www.w3.org/2000/svg";
  const HTMLNS = "http://www.w3.org/1999/xhtml";
  const XMLNS_NS = "http://www.w3.org/2000/xmlns/";
  const MATHNS = "http://www.w3.org/1998/Math/MathML";
  const ATTR_PREFIX_NS = { xlink: "http://www.w3.org/1999/xlink", xml: "http://www.w3.org/XML/1998/namespace",
    xmlns: XMLNS_NS };
  // The hooks object stays in the closure and goes to the native side with P;
  // it is never a property of the global object, so page code can neither
  // call a hook nor replace one.
  const hooks = Object.create(null);

  function defProps(obj, bag) {
    for (const key of Reflect.ownKeys(bag)) {
      const d = Object.getOwnPropertyDescriptor(bag, key);
      d.enumerable = false;
      Object.defineProperty(obj, key, d);
    }
    return obj;
  }
  function accessor(obj, name, get, set) {
    Object.defineProperty(obj, name, { get, set, configurable: true, enumerable: true });
  }
  function expose(name, value) {
    Object.defineProperty(G, name, { value, writable: true, configurable: true, enumerable: false });
  }
  function named(fn, name) {
    Object.defineProperty(fn, "name", { value: name, configurable: true });
    return fn;
  }
  function illegal() { throw new TypeError("Illegal constructor"); }

  // ---- events (the least the errors and readiness sections need) ----
  const EVSTATE = Symbol("larkspan.event");
  class Event {
    constructor(type, init) {
      if (arguments.length < 1) throw new TypeError("Failed to construct 'Event': 1 argument required, but only 0 present.");
      init = init || {};
      this[EVSTATE] = { type: String(type), bubbles: !!init.bubbles, cancelable: !!init.cancelable,
        composed: !!init.composed, canceled: false, stop: false, stopNow: false, target: null, current: null,
        phase: 0, trusted: false, time: N.now(), dispatching: false };
    }
    get type() { return this[EVSTATE].type; }
    get bubbles() { return this[EVSTATE].bubbles; }
    get cancelable() { return this[EVSTATE].cancelable; }
    get composed() { return this[EVSTATE].composed; }
    get defaultPrevented() { return this[EVSTATE].canceled; }
    get target() { return this[EVSTATE].target; }
    get srcElement() { return this[EVSTATE].target; }
    get currentTarget() { return this[EVSTATE].current; }
    get eventPhase() { return this[EVSTATE].phase; }
    get isTrusted() { return this[EVSTATE].trusted; }
    get timeStamp() { return this[EVSTATE].time; }
    get returnValue() { return !this[EVSTATE].canceled; }
    set returnValue(v) { if (!v) this.preventDefault(); }
    get cancelBubble() { return this[EVSTATE].stop; }
    set cancelBubble(v) { if (v) this[EVSTATE].stop = true; }
    preventDefault() { if (this[EVSTATE].cancelable) this[EVSTATE].canceled = true; }
    stopPropagation() { this[EVSTATE].stop = true; }
    stopImmediatePropagation() { this[EVSTATE].stop = this[EVSTATE].stopNow = true; }
    composedPath() { return this[EVSTATE].dispatching ? this[EVSTATE].path.slice() : []; }
  }
  defProps(Event, { NONE: 0, CAPTURING_PHASE: 1, AT_TARGET: 2, BUBBLING_PHASE: 3 });
  class ErrorEvent extends Event {
    constructor(type, init) {
      super(type, init);
      init = init || {};
      this[EVSTATE].extra = { message: init.message === undefined ? "" : String(init.message),
        filename: init.filename === undefined ? "" : String(init.filename), lineno: init.lineno >>> 0,
        colno: init.colno >>> 0, error: init.error };
    }
    get message() { return this[EVSTATE].extra.message; }
    get filename() { return this[EVSTATE].extra.filename; }
    get lineno() { return this[EVSTATE].extra.lineno; }
    get colno() { return this[EVSTATE].extra.colno; }
    get error() { return this[EVSTATE].extra.error; }
  }
  class PromiseRejectionEvent extends Event {
    constructor(type, init) {
      super(type, init);
      this[EVSTATE].extra = { promise: init.promise, reason: init.reason };
    }
    get promise() { return this[EVSTATE].extra.promise; }
    get reason() { return this[EVSTATE].extra.reason; }
  }
  class PageTransitionEvent extends Event {
    constructor(type, init) {
      super(type, init);
      this[EVSTATE].extra = { persisted: !!(init && init.persisted) };
    }
    get persisted() { return this[EVSTATE].extra.persisted; }
  }
  class CustomEvent extends Event {
    constructor(type, init) {
      super(type, init);
      this[EVSTATE].extra = { detail: init && init.detail !== undefined ? init.detail : null };
    }
    get detail() { return this[EVSTATE].extra.detail; }
  }

  // The parent of each event target on the way up; the document section fills it.
  const EVPARENT = new WeakMap();
  function listenersOf(target) {
    if (!Object.prototype.hasOwnProperty.call(target, LIS)) {
      Object.defineProperty(target, LIS, { value: new Map(), enumerable: false });
    }
    return target[LIS];
  }
  function flatten(options) {
    if (typeof options === "boolean") return { capture: options, once: false, passive: false };
    options = options || {};
    return { capture: !!options.capture, once: !!options.once, passive: !!options.passive, signal: options.signal };
  }
  class EventTarget {
    addEventListener(type, callback, options) {
      const self = this === undefined || this === null ? G : this;
      if (callback === null || callback === undefined) return;
      const o = flatten(options);
      if (o.signal && o.signal.aborted) return;
      const list = listenersOf(self);
      type = String(type);
      if (!list.has(type)) list.set(type, []);
      const entries = list.get(type);
      if (entries.some(e => e.callback === callback && e.capture === o.capture)) return;
      entries.push({ callback, capture: o.capture, once: o.once, passive: o.passive, removed: false });
    }
    removeEventListener(type, callback, options) {
      const o = flatten(options);
      const entries = listenersOf(this === undefined || this === null ? G : this).get(String(type));
      if (!entries) return;
      const i = entries.findIndex(e => e.callback === callback && e.capture === o.capture);
      if (i >= 0) {
        entries[i].removed = true;
        entries.splice(i, 1);
      }
    }
    dispatchEvent(event) {
      if (!(event instanceof Event)) {
        throw new TypeError("Failed to execute 'dispatchEvent' on 'EventTarget': parameter 1 is not of type 'Event'.");
      }
      if (event[EVSTATE].dispatching) throw domErr("InvalidStateError", "The event is already being dispatched.");
      event[EVSTATE].trusted = false;
      return dispatch(this === undefined || this === null ? G : this, event);
    }
  }
  function invoke(target, event, phase) {
    const s = event[EVSTATE];
    const entries = target[LIS] && target[LIS].get(s.type);
    if (!entries) return;
    for (const e of entries.slice()) {
      if (e.removed) continue;
      if (phase === 1 && !e.capture) continue;
      if (phase === 3 && e.capture) continue;
      if (e.once) target.removeEventListener(s.type, e.callback, e.capture);
      try {
        if (typeof e.callback === "function") e.callback.call(target, event);
        else if (e.callback && typeof e.callback.handleEvent === "function") e.callback.handleEvent(event);
      } catch (err) {
        reportError(err);
      }
      if (s.stopNow) return;
    }
  }
  function dispatch(target, event) {
    const s = event[EVSTATE];
    s.dispatching = true;
    s.target = target;
    const path = [target];
    for (let p = EVPARENT.get(target) || parentTarget(target); p; p = EVPARENT.get(p) || parentTarget(p)) path.push(p);
    s.path = path;
    for (let i = path.length - 1; i > 0 && !s.stop; i--) {
      s.phase = 1;
      s.current = path[i];
      invoke(path[i], event, 1);
    }
    if (!s.stop) {
      s.phase = 2;
      s.current = target;
      invoke(target, event, 2);
    }
    if (s.bubbles) {
      for (let i = 1; i < path.length && !s.stop; i++) {
        s.phase = 3;
        s.current = path[i];
        invoke(path[i], event, 3);
      }
    }
    s.phase = 0;
    s.current = null;
    s.dispatching = false;
    s.stop = s.stopNow = false;
    return !s.canceled;
  }
  // The browser's own delivery of an event: marked trusted, then dispatched.
  function fire(target, event) {
    event[EVSTATE].trusted = true;
    return dispatch(target, event);
  }
  let parentTarget = () => null;

  // Event handler properties (onload, onerror, ...) of the window.
  function defineHandlers(proto, names) {
    for (const name of names) {
      const key = Symbol("larkspan.on" + name);
      accessor(proto, "on" + name, function () { return this[key] === undefined ? null : this[key]; },
        function (fn) {
          const old = this[key];
          if (old) this.removeEventListener(name, old.wrapper);
          if (typeof fn !== "function" && (typeof fn !== "object" || fn === null)) {
            this[key] = undefined;
            return;
          }
          const self = this;
          const wrapper = function (event) {
            if (typeof fn !== "function") return;
            let r;
            if (name === "error" && event instanceof ErrorEvent && self === G) {
              r = fn.call(self, event.message, event.filename, event.lineno, event.colno, event.error);
              if (r === true) event.preventDefault();
            } else {
              r = fn.call(self, event);
              if (r === false) event.preventDefault();
            }
          };
          wrapper.handler = fn;
          this[key] = fn;
          Object.defineProperty(fn, "wrapper", { value: wrapper, configurable: true });
          this.addEventListener(name, wrapper);
        });
    }
  }

  // ---- errors: DOMException, reporting, rejections, microtasks ----
  const DOM_CODES = { IndexSizeError: 1, HierarchyRequestError: 3, WrongDocumentError: 4, InvalidCharacterError: 5,
    NoModificationAllowedError: 7, NotFoundError: 8, NotSupportedError: 9, InvalidStateError: 11, SyntaxError: 12,
    InvalidModificationError: 13, NamespaceError: 14, InvalidAccessError: 15, TypeMismatchError: 17,
    SecurityError: 18, NetworkError: 19, AbortError: 20, URLMismatchError: 21, QuotaExceededError: 22,
    TimeoutError: 23, InvalidNodeTypeError: 24, DataCloneError: 25 };
  const DOM_CONSTANTS = { INDEX_SIZE_ERR: 1, DOMSTRING_SIZE_ERR: 2, HIERARCHY_REQUEST_ERR: 3, WRONG_DOCUMENT_ERR: 4,
    INVALID_CHARACTER_ERR: 5, NO_DATA_ALLOWED_ERR: 6, NO_MODIFICATION_ALLOWED_ERR: 7, NOT_FOUND_ERR: 8,
    NOT_SUPPORTED_ERR: 9, INUSE_ATTRIBUTE_ERR: 10, INVALID_STATE_ERR: 11, SYNTAX_ERR: 12,
    INVALID_MODIFICATION_ERR: 13, NAMESPACE_ERR: 14, INVALID_ACCESS_ERR: 15, VALIDATION_ERR: 16,
    TYPE_MISMATCH_ERR: 17, SECURITY_ERR: 18, NETWORK_ERR: 19, ABORT_ERR: 20, URL_MISMATCH_ERR: 21,
    QUOTA_EXCEEDED_ERR: 22, TIMEOUT_ERR: 23, INVALID_NODE_TYPE_ERR: 24, DATA_CLONE_ERR: 25 };
  class DOMException extends Error {
    constructor(message, name) {
      super(message === undefined ? "" : String(message));
      Object.defineProperty(this, "name", { value: name === undefined ? "Error" : String(name), writable: true,
        configurable: true, enumerable: false });
    }
    get code() { return DOM_CODES[this.name] || 0; }
  }
  for (const [k, v] of Object.entries(DOM_CONSTANTS)) {
    Object.defineProperty(DOMException, k, { value: v, enumerable: true });
    Object.defineProperty(DOMException.prototype, k, { value: v, enumerable: true });
  }
  function domErr(name, message) { return new DOMException(message || name, name); }
  function rethrow(e) {
    const m = e && typeof e.message === "string" && /^(\w+Error): ([\s\S]*)$/.exec(e.message);
    if (m && Object.prototype.hasOwnProperty.call(DOM_CODES, m[1])) throw domErr(m[1], m[2]);
    throw e;
  }

  let reporting = false;
  function reportError(e) {
    if (reporting) {
      N.log(3, "Uncaught " + fmt(e, 0));
      return;
    }
    reporting = true;
    try {
      let ev;
      try {
        ev = new ErrorEvent("error", { cancelable: true, message: e && e.message ? e.message : String(e), error: e,
          filename: "", lineno: 0, colno: 0 });
      } catch (_) {}
      let cancelled = false;
      if (ev) {
        try { cancelled = !fire(G, ev); } catch (_) {}
      }
      if (!cancelled) {
        if (typeof hooks.uncaught === "function") hooks.uncaught(e);
        else N.log(3, "Uncaught " + fmt(e, 0));
      }
    } finally {
      reporting = false;
    }
  }
  hooks.reportError = reportError;

  const rejections = new Map();
  hooks.rejection = function (promise, reason, handled) {
    if (handled) rejections.delete(promise);
    else rejections.set(promise, reason);
  };
  hooks.flushRejections = function () {
    if (rejections.size === 0) return;
    const entries = Array.from(rejections);
    rejections.clear();
    for (const [promise, reason] of entries) {
      let cancelled = false;
      try {
        cancelled = !fire(G, new PromiseRejectionEvent("unhandledrejection", { cancelable: true, promise, reason }));
      } catch (_) {}
      if (!cancelled) N.log(3, "Uncaught (in promise) " + fmt(reason, 0));
    }
  };

  const resolved = Promise.resolve();
  const then = Promise.prototype.then;
  const call = Function.prototype.call.bind(then);
  function queueMicrotask(fn) {
    if (typeof fn !== "function") {
      throw new TypeError("Failed to execute 'queueMicrotask': parameter 1 is not of type 'Function'.");
    }
    call(resolved, () => {
      try { fn(); } catch (e) { reportError(e); }
    });
  }

  // ---- console ----
  function isNode(v) { return v !== null && typeof v === "object" && v[ID] !== undefined; }
  function fmtNode(v) {
    const id = v[ID];
    if (N.nt(id) !== 1) return v.nodeName;
    let s = "<" + N.tag(id);
    const eid = N.attr(id, "id");
    if (eid) s += "#" + eid;
    const cls = N.attr(id, "class");
    if (cls && cls.trim()) s += "." + cls.trim().split(/\s+/).join(".");
    return s + ">";
  }
  function fmt(v, depth, seen) {
    seen = seen || [];
    if (typeof v === "string") return depth === 0 ? v : JSON.stringify(v);
    if (typeof v === "function") return v.name ? "[Function: " + v.name + "]" : "[Function]";
    if (typeof v === "symbol") return String(v);
    if (typeof v === "bigint") return String(v) + "n";
    if (v === null || typeof v !== "object") return String(v);
    if (v instanceof Error) {
      let s = v.name + ": " + v.message;
      if (v.stack) s += "\n" + v.stack;
      return s.replace(/\s+$/, "");
    }
    if (isNode(v)) return fmtNode(v);
    if (v === G) return "[Window]";
    if (seen.includes(v)) return "[Circular]";
    if (depth > 2) return Array.isArray(v) ? "[Array]" : "[Object]";
    seen.push(v);
    try {
      if (Array.isArray(v) || ArrayBuffer.isView(v)) {
        const view = v instanceof DataView ? new Uint8Array(v.buffer, v.byteOffset, v.byteLength) : v;
        const n = view.length;
        const parts = [];
        for (let i = 0; i < Math.min(n, 100); i++) parts.push(fmt(view[i], depth + 1, seen));
        if (n > 100) parts.push("... " + (n - 100) + " more items");
        return "[" + parts.join(", ") + "]";
      }
      if (v instanceof Map) {
        const parts = [];
        for (const [k, val] of v) {
          if (parts.length >= 50) break;
          parts.push(fmt(k, depth + 1, seen) + " => " + fmt(val, depth + 1, seen));
        }
        return "Map(" + v.size + ") {" + parts.join(", ") + "}";
      }
      if (v instanceof Set) {
        const parts = [];
        for (const val of v) {
          if (parts.length >= 50) break;
          parts.push(fmt(val, depth + 1, seen));
        }
        return "Set(" + v.size + ") {" + parts.join(", ") + "}";
      }
      if (v instanceof Date) return isNaN(v.getTime()) ? "Invalid Date" : v.toISOString();
      if (v instanceof RegExp) return String(v);
      if (typeof v.then === "function") return "Promise {}";
      const keys = Object.keys(v);
      const ctor = v.constructor;
      const prefix = ctor && ctor !== Object && ctor.name ? ctor.name + " " : "";
      const parts = [];
      for (const k of keys.slice(0, 50)) {
        let val;
        try { val = v[k]; } catch (_) { val = "[Getter]"; }
        const key = /^[A-Za-z_$][A-Za-z0-9_$]*$/.test(k) ? k : JSON.stringify(k);
        parts.push(key + ": " + fmt(val, depth + 1, seen));
      }
      if (keys.length > 50) parts.push("...");
      return prefix + (parts.length ? "{ " + parts.join(", ") + " }" : "{}");
    } finally {
      seen.pop();
    }
  }
  function formatArgs(args) {
    if (args.length === 0) return "";
    const pieces = [];
    let rest = 0;
    if (typeof args[0] === "string" && args[0].includes("%")) {
      let next = 1;
      pieces.push(args[0].replace(/%[sdifoOjc%]/g, d => {
        if (d === "%%") return "%";
        if (next >= args.length) return d;
        const a = args[next++];
        switch (d) {
          case "%s": return typeof a === "string" ? a : fmt(a, 1);
          case "%d": case "%i": return String(parseInt(a, 10));
          case "%f": return String(parseFloat(a));
          case "%c": return "";
          default: return fmt(a, 1);
        }
      }));
      rest = next;
    }
    for (let i = rest; i < args.length; i++) pieces.push(fmt(args[i], 0));
    return pieces.join(" ");
  }
  const counts = new Map();
  const timersC = new Map();
  let groupDepth = 0;
  const console = {};
  const leveled = { log: 0, dir: 0, dirxml: 0, table: 0, info: 1, warn: 2, error: 3, debug: 4, trace: 4 };
  for (const [name, level] of Object.entries(leveled)) {
    console[name] = named(function (...a) { N.log(level, "  ".repeat(groupDepth) + formatArgs(a)); }, name);
  }
  Object.assign(console, {
    assert(c, ...a) { if (!c) N.log(3, "Assertion failed" + (a.length ? ": " + formatArgs(a) : "")); },
    count(label = "default") {
      label = String(label);
      const n = (counts.get(label) || 0) + 1;
      counts.set(label, n);
      N.log(0, label + ": " + n);
    },
    countReset(label = "default") { counts.delete(String(label)); },
    time(label = "default") { timersC.set(String(label), N.now()); },
    timeLog(label = "default", ...a) {
      label = String(label);
      if (!timersC.has(label)) return;
      N.log(0, label + ": " + (N.now() - timersC.get(label)).toFixed(3) + " ms " + formatArgs(a));
    },
    timeEnd(label = "default") {
      label = String(label);
      if (!timersC.has(label)) return;
      N.log(0, label + ": " + (N.now() - timersC.get(label)).toFixed(3) + " ms");
      timersC.delete(label);
    },
    group(...a) {
      if (a.length) N.log(0, "  ".repeat(groupDepth) + formatArgs(a));
      groupDepth++;
    },
    groupEnd() { if (groupDepth > 0) groupDepth--; },
    clear() {}, profile() {}, profileEnd() {}, timeStamp() {},
    context() { return console; },
  });
  console.groupCollapsed = console.group;

  // ---- timers and animation frames ----
  const timers = new Map();
  let tseq = 0;
  const rafs = new Map();
  let rafSeq = 0;
  function addTimer(fn, ms, args, repeating) {
    const id = ++tseq;
    ms = Number(ms);
    if (!ms || ms < 0) ms = 0;
    // The longest delay kept: an infinite or huge delay waits this long
    // rather than overflowing anything that measures it.
    if (ms > 2147483647) ms = 2147483647;
    timers.set(id, { fn, args, due: N.now() + ms, iv: repeating ? Math.max(ms, 1) : 0, seq: id });
    return id;
  }
  function timersDue() {
    const now = N.now();
    for (const t of timers.values()) if (t.due <= now) return true;
    return false;
  }
  hooks.timerLimit = () => tseq;
  // One pump asks with one (now, limit) until the answer is 0: the due timers
  // are sorted once per pump (smallest due first, ties by sequence), and each
  // answer is checked against the live record, so cleared or re-armed timers
  // are passed over.
  let plan = [], planNow = NaN, planLimit = NaN;
  hooks.nextTimer = function (now, limit) {
    if (now !== planNow || limit !== planLimit) {
      plan = [];
      for (const [id, t] of timers) if (t.due <= now && t.seq <= limit) plan.push([id, t]);
      plan.sort((a, b) => (b[1].due - a[1].due) || (b[1].seq - a[1].seq));
      planNow = now;
      planLimit = limit;
    }
    while (plan.length) {
      const [id, t] = plan.pop();
      if (timers.get(id) === t && t.due <= now && t.seq <= limit) return id;
    }
    return 0;
  };
  hooks.runTimer = function (id) {
    const t = timers.get(id);
    if (!t) return;
    if (t.iv) {
      t.due = Math.max(t.due + t.iv, N.now());
      t.seq = ++tseq;
    } else {
      timers.delete(id);
    }
    try {
      if (typeof t.fn === "function") t.fn.apply(G, t.args);
      else (0, eval)(String(t.fn));
    } catch (e) {
      reportError(e);
    }
  };
  hooks.nextDue = function (now) {
    let min = Infinity;
    for (const t of timers.values()) if (t.due < min) min = t.due;
    if (min === Infinity) return -1;
    return Math.max(0, min - now);
  };
  const frameSteps = [];
  hooks.frame = function (ts) {
    for (const step of frameSteps) step(ts);
    if (rafs.size === 0) return;
    const list = Array.from(rafs.values());
    rafs.clear();
    for (const cb of list) {
      try { cb.call(G, ts); } catch (e) { reportError(e); }
    }
  };
  const frameWants = [];
  hooks.wantsFrame = () => rafs.size > 0 || frameWants.some(f => f());
  function intArg(v) { v = Number(v); return Number.isFinite(v) ? Math.trunc(v) : 0; }
  const timerGlobals = {
    setTimeout(fn, ms, ...args) { return addTimer(fn, ms, args, false); },
    setInterval(fn, ms, ...args) { return addTimer(fn, ms, args, true); },
    clearTimeout(id) { timers.delete(intArg(id)); },
    clearInterval(id) { timers.delete(intArg(id)); },
    requestAnimationFrame(cb) {
      if (typeof cb !== "function") {
        throw new TypeError("Failed to execute 'requestAnimationFrame' on 'Window': The callback provided as parameter 1 is not a function.");
      }
      rafs.set(++rafSeq, cb);
      return rafSeq;
    },
    cancelAnimationFrame(id) { rafs.delete(intArg(id)); },
    requestIdleCallback(cb) {
      const start = N.now();
      return addTimer(() => cb({ didTimeout: false, timeRemaining: () => Math.max(0, 50 - (N.now() - start)) }),
        1, [], false);
    },
    cancelIdleCallback(id) { timers.delete(intArg(id)); },
  };

  // The parts of an absolute URL text, for location (no URL class yet).
  function URL0(href) {
    const m = /^([a-z][a-z0-9+.-]*:)(?:\/\/([^/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$/i.exec(href) || [];
    const host = m[2] || "";
    const colon = host.lastIndexOf(":");
    this.href = href;
    this.protocol = m[1] || "";
    this.host = host;
    this.hostname = colon >= 0 && !host.endsWith("]") ? host.slice(0, colon) : host;
    this.port = colon >= 0 && !host.endsWith("]") ? host.slice(colon + 1) : "";
    this.pathname = m[3] || "";
    this.search = m[4] && m[4].length > 1 ? m[4] : "";
    this.hash = m[5] && m[5].length > 1 ? m[5] : "";
    this.origin = m[2] !== undefined ? this.protocol + "//" + host : "null";
  }

  // ---- performance ----
  class Performance extends EventTarget {
    constructor() { super(); illegal(); }
    now() { return N.now(); }
    get timeOrigin() { return N.timeOrigin(); }
    toJSON() { return { timeOrigin: this.timeOrigin }; }
  }
  const performance = Object.create(Performance.prototype);

  // ---- the window ----
  class Window extends EventTarget {
    constructor() { super(); illegal(); }
  }
  Object.setPrototypeOf(G, Window.prototype);
  defineHandlers(Window.prototype, ["error", "unhandledrejection", "load", "DOMContentLoaded", "pageshow",
    "message"]);
  // The window's place among windows: a page realm without frames is its
  // own parent and top. The window and frame section replaces these.
  for (const name of ["parent", "top", "frames"]) {
    Object.defineProperty(G, name, { get: () => G, configurable: true, enumerable: true });
  }
  expose("opener", null);
  const where = new URL0(N.pageUrl());
  const location = {};
  for (const key of ["href", "origin", "protocol", "host", "hostname", "port", "pathname", "search", "hash"]) {
    accessor(location, key, () => where[key]);
  }
  location.toString = () => where.href;
  Object.defineProperty(G, "location", { get: () => location, configurable: true, enumerable: true });
  expose("window", G);
  expose("self", G);
  expose("globalThis", G);
  for (const [k, v] of Object.entries({ Event, ErrorEvent, PromiseRejectionEvent, PageTransitionEvent, CustomEvent,
    EventTarget, DOMException, Window, Performance })) expose(k, v);
  expose("reportError", named(function reportError(e) {
    if (arguments.length < 1) throw new TypeError("Failed to execute 'reportError' on 'Window': 1 argument required, but only 0 present.");
    reportError(e);
  }, "reportError"));
  expose("queueMicrotask", named(queueMicrotask, "queueMicrotask"));
  expose("console", console);
  for (const [k, v] of Object.entries(timerGlobals)) expose(k, named(v, k));
  expose("performance", performance);
  expose("navigator", { userAgent: CFG.ua, platform: CFG.platform, hardwareConcurrency: Number(CFG.cores),
    language: "en-US", languages: ["en-US"], onLine: true, cookieEnabled: true });
  expose("alert", named(function alert(m) { N.alert(m === undefined ? "" : String(m)); }, "alert"));
  expose("confirm", named(function confirm(m) { return N.confirm(m === undefined ? "" : String(m)); }, "confirm"));
  expose("prompt", named(function prompt(m, d) {
    return N.prompt(m === undefined ? "" : String(m), d === undefined ? "" : String(d));
  }, "prompt"));

  // ---- document: node wrappers, readiness and script elements ----
  // The least of the DOM that page scripts need to build content; the DOM
  // bindings replace this section with the full one.
  const wrappers = new Map();
  function wrap(id) {
    if (id < 0) return null;
    let w = wrappers.get(id);
    if (w) return w;
    const t = N.nt(id);
    const cls = t === 9 ? Document : t === 1 ? Element : t === 3 ? Text : t === 8 ? Comment : Node;
    w = Object.create(cls.prototype);
    Object.defineProperty(w, ID, { value: id });
    wrappers.set(id, w);
    return w;
  }
  function idOf(node, method) {
    if (!isNode(node)) throw new TypeError("Failed to execute '" + method + "' on 'Node': parameter 1 is not of type 'Node'.");
    return node[ID];
  }
  function native(f) {
    try { return f(); } catch (e) { rethrow(e); }
  }
  parentTarget = function (t) {
    if (isNode(t)) {
      const p = N.par(t[ID]);
      if (p >= 0) return wrap(p);
      return t[ID] === 0 ? G : null;
    }
    return null;
  };
  class Node extends EventTarget {
    constructor() { super(); illegal(); }
    get nodeType() { return N.nt(this[ID]); }
    get nodeName() {
      const t = N.nt(this[ID]);
      return t === 1 ? N.tag(this[ID]).toUpperCase() : t === 3 ? "#text" : t === 8 ? "#comment" : t === 9 ? "#document"
        : "#document-fragment";
    }
    get parentNode() { return wrap(N.par(this[ID])); }
    get parentElement() { const p = wrap(N.par(this[ID])); return p && p.nodeType === 1 ? p : null; }
    get firstChild() { return wrap(N.fc(this[ID])); }
    get lastChild() { return wrap(N.lc(this[ID])); }
    get previousSibling() { return wrap(N.ps(this[ID])); }
    get nextSibling() { return wrap(N.nx(this[ID])); }
    get childNodes() { return N.kids(this[ID]).map(wrap); }
    get isConnected() {
      let id = this[ID];
      while (N.par(id) >= 0) id = N.par(id);
      return id === 0;
    }
    get ownerDocument() { return this[ID] === 0 ? null : document; }
    get textContent() { const t = N.nt(this[ID]); return t === 9 ? null : N.tc(this[ID]); }
    set textContent(v) { native(() => N.setTc(this[ID], v === null || v === undefined ? "" : String(v))); }
    hasChildNodes() { return N.fc(this[ID]) >= 0; }
    appendChild(child) {
      native(() => N.append(this[ID], idOf(child, "appendChild")));
      return child;
    }
    insertBefore(child, ref) {
      const r = ref === null || ref === undefined ? -1 : idOf(ref, "insertBefore");
      if (r >= 0 && N.par(r) !== this[ID]) {
        throw domErr("NotFoundError", "The node before which the new node is to be inserted is not a child of this node.");
      }
      native(() => N.insert(this[ID], idOf(child, "insertBefore"), r));
      return child;
    }
    removeChild(child) {
      if (N.par(idOf(child, "removeChild")) !== this[ID]) {
        throw domErr("NotFoundError", "The node to be removed is not a child of this node.");
      }
      N.detach(child[ID]);
      return child;
    }
    contains(other) {
      if (!isNode(other)) return false;
      for (let id = other[ID]; id >= 0; id = N.par(id)) if (id === this[ID]) return true;
      return false;
    }
  }
  defProps(Node, { ELEMENT_NODE: 1, TEXT_NODE: 3, COMMENT_NODE: 8, DOCUMENT_NODE: 9, DOCUMENT_FRAGMENT_NODE: 11 });
  class CharacterData extends Node {
    get data() { return N.data(this[ID]); }
    set data(v) { N.setTc(this[ID], String(v)); }
    get length() { return N.data(this[ID]).length; }
  }
  class Text extends CharacterData {}
  class Comment extends CharacterData {}
  class Element extends Node {
    get tagName() { return N.tag(this[ID]).toUpperCase(); }
    get localName() { return N.tag(this[ID]); }
    get id() { return N.attr(this[ID], "id") || ""; }
    set id(v) { N.setAttr(this[ID], "id", String(v)); }
    get className() { return N.attr(this[ID], "class") || ""; }
    set className(v) { N.setAttr(this[ID], "class", String(v)); }
    getAttribute(name) { const v = N.attr(this[ID], String(name).toLowerCase()); return v === undefined ? null : v; }
    setAttribute(name, value) { N.setAttr(this[ID], String(name).toLowerCase(), String(value)); }
    hasAttribute(name) { return N.hasAttr(this[ID], String(name).toLowerCase()); }
    get children() { return N.kids(this[ID]).filter(k => N.nt(k) === 1).map(wrap); }
    get firstElementChild() { return this.children[0] || null; }
    append(...nodes) {
      for (const n of nodes) this.appendChild(typeof n === "string" ? document.createTextNode(n) : n);
    }
    remove() { if (N.par(this[ID]) >= 0) N.detach(this[ID]); }
  }
  class HTMLElement extends Element {}
  class Document extends Node {
    constructor() { super(); illegal(); }
    get documentElement() { return this.children[0] || null; }
    get children() { return N.kids(0).filter(k => N.nt(k) === 1).map(wrap); }
    get head() { return findChild(this.documentElement, "head"); }
    get body() { return findChild(this.documentElement, "body"); }
    get readyState() { return readyState; }
    get currentScript() { return currentScript; }
    get URL() { return N.pageUrl(); }
    get title() {
      const t = this.getElementsByTagName("title")[0];
      return t ? t.textContent.replace(/[\t\n\f\r ]+/g, " ").trim() : "";
    }
    set title(v) {
      let t = this.getElementsByTagName("title")[0];
      if (!t && this.head) t = this.head.appendChild(this.createElement("title"));
      if (t) t.textContent = String(v);
      N.titleChanged();
    }
    createElement(name) { return wrap(N.create(String(name))); }
    createTextNode(text) { return wrap(N.createText(String(text))); }
    createComment(text) { return wrap(N.createComment(String(text))); }
    getElementById(id) { return wrap(N.byId(0, String(id))); }
    getElementsByTagName(name) {
      name = String(name).toLowerCase();
      const out = [];
      const walk = id => {
        for (const k of N.kids(id)) {
          if (N.nt(k) === 1) {
            if (name === "*" || N.tag(k) === name) out.push(wrap(k));
            walk(k);
          }
        }
      };
      walk(0);
      return out;
    }
  }
  function findChild(parent, name) {
    if (!parent) return null;
    for (const k of N.kids(parent[ID])) if (N.nt(k) === 1 && N.tag(k) === name) return wrap(k);
    return null;
  }
  const document = wrap(0);
  for (const [k, v] of Object.entries({ Node, CharacterData, Text, Comment, Element, HTMLElement, Document })) {
    expose(k, v);
  }
  Object.defineProperty(G, "document", { get: () => document, configurable: true, enumerable: true });
  defineHandlers(Document.prototype, ["readystatechange", "DOMContentLoaded"]);

  let readyState = "loading";
  let currentScript = null;
  const scriptStack = [];
  hooks.ready = function (state) {
    readyState = state;
    fire(document, new Event("readystatechange"));
    if (state === "complete") {
      fire(G, new Event("load"));
      fire(G, new PageTransitionEvent("pageshow", { persisted: false }));
    }
  };
  hooks.fire = function (type) { fire(document, new Event(type, { bubbles: true })); };
  hooks.beginScript = function (id, blocking) {
    scriptStack.push(currentScript);
    currentScript = id >= 0 ? wrap(id) : null;
  };
  hooks.endScript = function () { currentScript = scriptStack.length ? scriptStack.pop() : null; };
  hooks.scriptDone = function (id, ok) {
    const el = wrap(id);
    if (el) fire(el, new Event(ok ? "load" : "error"));
  };
  hooks.moduleStarted = function (promise, id) {
    call(promise, () => { if (id >= 0) hooks.scriptDone(id, true); },
      e => { reportError(e); if (id >= 0) hooks.scriptDone(id, false); });
  };

  let webgl = null;
  return { expose, illegal, domErr, ID, fire, dispatchIdb: null, idbListens: null, EVPARENT, addTimer, timersDue,
    imgSrc: null, CANVAS_CTX: null, hooks, ImageBitmap: null, setWebGL: handler => { webgl = handler; },
    defineHandlers, blobURLs: new Map(), bitmap: null, streams: {}, toU8: null, frameSteps, frameWants, fmt };
}
