// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- navigator, screen and media query lists ----
  // What scripts learn about the browser. The answers are those of a common
  // desktop browser, so that pages take their ordinary paths; devices,
  // plugins and service workers are absent.
  class Navigator {
    constructor() { illegal(); }
  }
  class Screen {
    constructor() { illegal(); }
  }
  function eventTargetWith(members) { return Object.assign(Object.create(EventTarget.prototype), members); }
  function emptyList(withRefresh) {
    const list = [];
    list.item = () => null;
    list.namedItem = () => null;
    if (withRefresh) list.refresh = () => {};
    return list;
  }
  const cores = Number(CFG.cores);
  const uaBrands = Object.freeze([{ brand: "Larkspan", version: "0" }]);
  const uaPlatform = String(CFG.platform).startsWith("Win") ? "Windows" : "Linux";
  const userAgentData = {
    brands: uaBrands,
    mobile: false,
    platform: uaPlatform,
    getHighEntropyValues() {
      return Promise.resolve({ brands: uaBrands, mobile: false, platform: uaPlatform, architecture: "x86",
        bitness: "64", model: "", platformVersion: "", uaFullVersion: "0.1",
        fullVersionList: [{ brand: "Larkspan", version: "0.1" }] });
    },
    toJSON() { return { brands: uaBrands, mobile: false, platform: uaPlatform }; },
  };
  // Its estimate comes with IndexedDB, which is set up on first use.
  const NAVIGATOR_STORAGE = {};
  onFirstUse(NAVIGATOR_STORAGE, ["estimate"], key => placeLater("idb.js", NAVIGATOR_STORAGE, key));
  {
    const rest = { persist: () => Promise.resolve(false), persisted: () => Promise.resolve(false) };
    NAVIGATOR_STORAGE.persist = rest.persist;
    NAVIGATOR_STORAGE.persisted = rest.persisted;
  }
  // ---- web locks ----
  // navigator.locks. The browser's lock manager keeps the queues of every
  // realm of the origin and tells this realm of its grants (the lockNotice
  // hook); here wait the requests the realm made, by id. A granted lock is
  // held until the promise its callback returned settles, and request()
  // settles with that promise.
  const LOCK = PrivateSymbol("larkspan.lock");
  class Lock {
    constructor() { illegal(); }
    get name() { return slotOf(this, LOCK).name; }
    get mode() { return slotOf(this, LOCK).mode; }
  }
  defineProp(Lock.prototype, Symbol.toStringTag, { value: "Lock", configurable: true });
  const LOCK_MANAGER = PrivateSymbol("larkspan.lockManager");
  class LockManager {
    constructor() { illegal(); }
    request(name, options, callback) {
      const self = this, argc = arguments.length;
      return new Promise((resolve, reject) => lockRequest(self, argc, name, options, callback, resolve, reject));
    }
    query() {
      const self = this;
      return new Promise(resolve => {
        brand(self, "query");
        refuseOpaque("query");
        const [held, pending] = N.lockQuery();
        const info = ([n, m, c]) => ({ name: n, mode: m, clientId: c });
        resolve({ held: held.map(info), pending: pending.map(info) });
      });
    }
  }
  defineProp(LockManager.prototype, Symbol.toStringTag, { value: "LockManager", configurable: true });
  const lockManager = Object.create(LockManager.prototype);
  defineProp(lockManager, LOCK_MANAGER, { value: true });
  const LM_FAIL = op => "Failed to execute '" + op + "' on 'LockManager': ";
  function brand(self, op) {
    if (self === null || typeof self !== "object" || !hasOwn(self, LOCK_MANAGER)) {
      throw new TypeError(LM_FAIL(op) + "Illegal invocation");
    }
  }
  // An opaque origin (a sandboxed frame, a data: worker) has no locks.
  function refuseOpaque(op) {
    if (!N.locksAllowed()) throw domErr("SecurityError", LM_FAIL(op) + "Access to the Locks API is denied in this context.");
  }
  // The members of the options bag, read in their name order as a
  // dictionary is.
  function lockOptions(options) {
    const o = { ifAvailable: false, mode: "exclusive", signal: undefined, steal: false };
    if (options === undefined || options === null) return o;
    if (typeof options !== "object" && typeof options !== "function") {
      throw new TypeError(LM_FAIL("request") + "The provided value is not of type 'LockOptions'.");
    }
    o.ifAvailable = !!options.ifAvailable;
    const mode = options.mode;
    if (mode !== undefined) {
      const text = String(mode);
      if (text !== "exclusive" && text !== "shared") {
        throw new TypeError(LM_FAIL("request") + "Failed to read the 'mode' property from 'LockOptions': The provided " +
          "value '" + text + "' is not a valid enum value of type LockMode.");
      }
      o.mode = text;
    }
    const signal = options.signal;
    if (signal !== undefined) {
      if (!BODY_STREAMS.isSignal(signal)) {
        throw new TypeError(LM_FAIL("request") + "Failed to read the 'signal' property from 'LockOptions': Failed " +
          "to convert value to 'AbortSignal'.");
      }
      o.signal = signal;
    }
    o.steal = !!options.steal;
    return o;
  }
  const lockRequests = new SafeMap();  // id -> the request's name, mode, callback and promise
  function lockRequest(self, argc, name, options, callback, resolve, reject) {
    brand(self, "request");
    if (argc < 2) {
      throw new TypeError(LM_FAIL("request") + "2 arguments required, but only " + argc + " present.");
    }
    if (typeof name === "symbol") throw new TypeError(LM_FAIL("request") + "Cannot convert a Symbol value to a string");
    name = String(name);
    if (argc === 2) {
      callback = options;
      options = undefined;
    }
    const o = lockOptions(options);
    if (typeof callback !== "function") {
      throw new TypeError(LM_FAIL("request") + "parameter " + (argc === 2 ? 2 : 3) + " is not of type 'Function'.");
    }
    refuseOpaque("request");
    const refuse = text => { throw domErr("NotSupportedError", LM_FAIL("request") + text); };
    if (name.startsWith("-")) refuse("Names cannot start with '-'.");
    if (o.steal && o.ifAvailable) refuse("The 'steal' and 'ifAvailable' options cannot be used together.");
    if (o.steal && o.mode !== "exclusive") refuse("The 'steal' option may only be used with 'exclusive' locks.");
    if (o.signal && o.steal) refuse("The 'signal' and 'steal' options cannot be used together.");
    if (o.signal && o.ifAvailable) refuse("The 'signal' and 'ifAvailable' options cannot be used together.");
    const signal = o.signal;
    if (signal && signal.aborted) {
      reject(signal.reason);
      return;
    }
    const id = N.lockRequest(name, o.mode === "shared", o.ifAvailable, o.steal);
    const entry = { name, mode: o.mode, callback, resolve, reject, signal, onAbort: null, held: false };
    lockRequests.set(id, entry);
    // An abort while the request waits takes it out of the queue; once
    // granted, the signal no longer matters.
    if (signal) {
      entry.onAbort = () => {
        if (!lockRequests.has(id) || entry.held || !N.lockAbort(id)) return;
        lockRequests.delete(id);
        reject(signal.reason);
      };
      signal.addEventListener("abort", entry.onAbort);
    }
  }
  function unlistenLock(entry) {
    if (entry.onAbort) entry.signal.removeEventListener("abort", entry.onAbort);
    entry.onAbort = null;
  }
  // outcome: 0 granted, 1 not available (ifAvailable), 2 stolen.
  hooks.lockNotice = (id, outcome) => {
    const entry = lockRequests.get(id);
    if (!entry) {
      if (outcome === 0) N.lockRelease(id);
      return;
    }
    if (outcome === 2) {
      lockRequests.delete(id);
      entry.reject(domErr("AbortError", "Lock broken by another request with the 'steal' option."));
      return;
    }
    unlistenLock(entry);
    let lock = null;
    if (outcome === 0) {
      entry.held = true;
      lock = Object.create(Lock.prototype);
      defineProp(lock, LOCK, { value: { name: entry.name, mode: entry.mode } });
    } else {
      lockRequests.delete(id);
    }
    let result;
    try {
      result = Promise.resolve(entry.callback.call(undefined, lock));
    } catch (e) {
      result = Promise.reject(e);
    }
    // Let go once the callback's promise settles (a stolen lock was let go already).
    const done = (settle, v) => {
      if (outcome === 0 && lockRequests.get(id) === entry) {
        lockRequests.delete(id);
        N.lockRelease(id);
        settle(v);
      } else if (outcome !== 0) {
        settle(v);
      }
    };
    result.then(v => done(entry.resolve, v), e => done(entry.reject, e));
  };
  for (const [k, v] of Object.entries({ Lock, LockManager })) expose(k, v);

  const navigatorMembers = {
    userAgent: CFG.ua,
    appVersion: String(CFG.ua).replace(/^Mozilla\//, ""),
    appName: "Netscape", appCodeName: "Mozilla", product: "Gecko", productSub: "20030107",
    vendor: "", vendorSub: "",
    platform: CFG.platform, oscpu: CFG.platform,
    language: "en-US", languages: Object.freeze(["en-US", "en"]),
    onLine: true, cookieEnabled: true,
    hardwareConcurrency: cores > 0 ? cores : 4,
    deviceMemory: 8, maxTouchPoints: 0,
    doNotTrack: "1", globalPrivacyControl: true, webdriver: false, pdfViewerEnabled: false,
    userAgentData,
    clipboard: {
      writeText: () => Promise.resolve(undefined),
      write: () => Promise.resolve(undefined),
      readText: () => Promise.resolve(""),
      read: () => Promise.resolve([]),
    },
    serviceWorker: eventTargetWith({
      controller: null,
      ready: new Promise(() => {}),
      register: () => Promise.reject(domErr("SecurityError", "Service workers are not supported in this browser")),
      getRegistration: () => Promise.resolve(undefined),
      getRegistrations: () => Promise.resolve([]),
      startMessages() {},
    }),
    connection: eventTargetWith({ effectiveType: "4g", downlink: 10, rtt: 50, saveData: false, type: "unknown" }),
    storage: NAVIGATOR_STORAGE,
    mediaDevices: eventTargetWith({
      enumerateDevices: () => Promise.resolve([]),
      getUserMedia: () => Promise.reject(domErr("NotAllowedError", "Permission denied")),
    }),
    locks: lockManager,
    plugins: emptyList(true),
    mimeTypes: emptyList(false),
    javaEnabled: () => false,
    vibrate: () => false,
    getGamepads: () => [],
    registerProtocolHandler() {},
    unregisterProtocolHandler() {},
    // A beacon posts its data with cookies: as a plain no-cors request when
    // it has no type or one a form could send, else as a CORS request its
    // server's preflight must allow. The beacons in flight carry at most
    // 64 KiB together; one that does not fit is not sent (false).
    sendBeacon(url, data) {
      const target = resolveURL(url);
      if (target === null) {
        throw new TypeError("Failed to execute 'sendBeacon' on 'Navigator': The URL argument is ill-formed or unsupported.");
      }
      if (!/^https?:/.test(target)) {
        throw new TypeError("Failed to execute 'sendBeacon' on 'Navigator': Beacons are only supported over HTTP(S).");
      }
      let body, type = null;
      if (data === undefined || data === null) {
        body = new Uint8Array(0);
      } else if (isBlob(data)) {
        body = data[BLOB_BYTES];
        type = data.type || null;
      } else if (isSearchParams(data)) {
        body = utf8Bytes(data.toString());
        type = "application/x-www-form-urlencoded;charset=UTF-8";
      } else if (data instanceof FormData) {
        const m = multipart(formList(data));
        body = m.body;
        type = "multipart/form-data; boundary=" + m.boundary;
      } else if (viewBytes(data)) {
        body = viewBytes(data).slice();
      } else {
        body = utf8Bytes(String(data));
        type = "text/plain;charset=UTF-8";
      }
      const size = body.length;
      if (size > BEACON_QUOTA - beaconBytes) return false;
      beaconBytes += size;
      const id = ++netSeq, settle = () => { beaconBytes -= size; };
      netPending.set(id, { ok: (status, statusText, u, headers, bodyId) => { N.bodyFree(bodyId); settle(); }, fail: settle });
      try {
        N.fetch(id, "POST", target, type === null ? [] : ["content-type", type], body, undefined, "include",
          type === null || noCorsSafelisted("content-type", type) ? "no-cors" : "cors");
      } catch (_) {
        netPending.delete(id);
        settle();
        return false;
      }
      return true;
    },
  };
  const BEACON_QUOTA = 65536;
  let beaconBytes = 0;
  const navigator = defProps(Object.create(Navigator.prototype), navigatorMembers);

  const screenSize = () => {
    const [w, h] = N.viewport();
    return [Math.max(w, 1280), Math.max(h, 800)];
  };
  const screen = Object.create(Screen.prototype);
  defProps(screen, {
    get width() { return screenSize()[0]; },
    get height() { return screenSize()[1]; },
    get availWidth() { return screenSize()[0]; },
    get availHeight() { return screenSize()[1]; },
    availLeft: 0, availTop: 0, colorDepth: 24, pixelDepth: 24, isExtended: false,
    orientation: eventTargetWith({
      type: "landscape-primary", angle: 0,
      lock: () => Promise.reject(domErr("NotSupportedError", "Screen orientation locking is not supported")),
      unlock() {},
    }),
  });

  // Media query lists are watched once a listener is added through
  // addListener or addEventListener; each resize of the window re-evaluates
  // them and tells those whose answer changed.
  const watchedMedia = new SafeSet();
  class MediaQueryListEvent extends Event {
    constructor(type, init) {
      super(type, init);
      this.media = init && init.media !== undefined ? String(init.media) : "";
      this.matches = !!(init && init.matches);
    }
  }
  // A list's query and the answer its listeners were last told of.
  const MQ_MEDIA = PrivateSymbol("larkspan.mqMedia"), MQ_LAST = PrivateSymbol("larkspan.mqLast");
  const mqMatches = list => !!N.mq(list[MQ_MEDIA]);
  function watchMedia(list) {
    if (!watchedMedia.has(list)) list[MQ_LAST] = mqMatches(list);
    watchedMedia.add(list);
  }
  class MediaQueryList extends EventTarget {
    constructor() { super(); illegal(); }
    get media() { return slotOf(this, MQ_MEDIA); }
    get matches() { return !!N.mq(slotOf(this, MQ_MEDIA)); }
    addListener(cb) {
      slotOf(this, MQ_MEDIA);
      if (typeof cb !== "function") return;
      ReflectApply(EventTarget.prototype.addEventListener, this, ["change", cb]);
      watchMedia(this);
    }
    removeListener(cb) {
      slotOf(this, MQ_MEDIA);
      ReflectApply(EventTarget.prototype.removeEventListener, this, ["change", cb]);
    }
    addEventListener(type, cb, options) {
      slotOf(this, MQ_MEDIA);
      super.addEventListener(type, cb, options);
      watchMedia(this);
    }
  }
  defineHandlers(MediaQueryList.prototype, new SafeSet(["change"]));
  function matchMedia(query) {
    const list = Object.create(MediaQueryList.prototype);
    defineProp(list, MQ_MEDIA, { value: String(query) });
    defineProp(list, MQ_LAST, { value: undefined, writable: true });
    return list;
  }
  // After each resize of the window (the window's resize event calls it; it
  // is a hook too, so the host may ask for it directly).
  function checkMedia() {
    for (const list of watchedMedia) {
      const now = mqMatches(list);
      if (now === list[MQ_LAST]) continue;
      list[MQ_LAST] = now;
      fire(list, new MediaQueryListEvent("change", { media: list[MQ_MEDIA], matches: now }));
    }
  }

  hooks.checkMedia = checkMedia;

  accessor(G, "navigator", () => navigator);
  accessor(G, "screen", () => screen);
  for (const [k, v] of Object.entries({ Navigator, Screen, MediaQueryList, MediaQueryListEvent })) expose(k, v);
  expose("matchMedia", named(matchMedia, "matchMedia"));
