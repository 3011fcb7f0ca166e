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
    locks: {
      request(name, options, callback) {
        const cb = typeof options === "function" ? options : callback;
        return new Promise((resolve, reject) => {
          addTimer(() => {
            try { resolve(cb({ name })); } catch (e) { reject(e); }
          }, 0, [], false);
        });
      },
      query: () => Promise.resolve({ held: [], pending: [] }),
    },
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
