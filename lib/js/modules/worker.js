// Dedicated workers over the worker table W: the Worker class, the refusing
// SharedWorker, the hook through which a realm's workers report back, and
// the clone helpers that postMessage shares. The realm's structuredClone
// stays the prelude's own (it copies maps, sets and errors as well).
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
}
