// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- windows and frames ----
  // Everything that reaches another window. A window of this realm's origin
  // is that realm's own global object (the realms share one engine); one of
  // another origin is a proxy that lets through only what the Web allows
  // across origins: its place among windows, postMessage, and navigation.
  const SELF = N.winSelf();
  const XO_PROXIES = new SafeMap();
  const XO_WINDOWS = new SafeWeakSet();
  const MAX_INDEXED = 64;
  let indexedCount = 0;
  const frameNames = new SafeMap();
  const FRAME_GETTER = PrivateSymbol("larkspan.frameGetter");
  let namedGen = 0;

  function winOf(bc) {
    if (bc === null || bc === undefined || bc < 0) return null;
    if (bc === SELF) return G;
    const g = N.winGlobal(bc);
    if (g !== null && typeof g === "object") return g;
    if (!N.winExists(bc)) {
      XO_PROXIES.delete(bc);
      return null;
    }
    let p = XO_PROXIES.get(bc);
    if (!p) {
      p = crossOriginWindow(bc);
      XO_PROXIES.set(bc, p);
      XO_WINDOWS.add(p);
    }
    return p;
  }
  function isCrossOriginWindow(x) { return XO_WINDOWS.has(x); }

  function keyText(key) { return typeof key === "symbol" ? key.description : String(key); }
  function xoError(verb, key, iface) {
    const prep = verb === "read" ? "from" : "on";
    return domErr("SecurityError", "Failed to " + verb + " a named property '" + keyText(key) + "' " + prep + " '" +
      iface + "': Blocked a frame with origin \"" + ownOrigin() + "\" from accessing a cross-origin frame.");
  }
  function navTarget(value) {
    const text = String(value);
    const url = N.resolve(text);
    if (url === undefined) {
      throw domErr("SyntaxError", "Failed to set the 'href' property on 'Location': '" + text +
        "' is not a valid URL.");
    }
    return url;
  }
  function isIndexKey(key) { return typeof key === "string" && /^(0|[1-9][0-9]*)$/.test(key); }

  // A window or location of another origin: a proxy over an empty object
  // without prototype that shows only the properties `props` lists (in
  // order), each as {get, set} or {value}. Its own keys are those names,
  // "then" and three symbols that answer undefined (so that awaiting it,
  // instanceof and concat work), after the indexes `indexed` (a window's
  // child frames) answers; everything else throws a SecurityError.
  const XO_FALLBACK_SYMBOLS = [Symbol.toStringTag, Symbol.hasInstance, Symbol.isConcatSpreadable];
  function isFallbackKey(key) { return key === "then" || itemIndex(XO_FALLBACK_SYMBOLS, key) >= 0; }
  function crossOriginObject(iface, props, indexed) {
    const readErr = key => xoError("read", key, iface);
    const setErr = key => xoError("set", key, iface);
    const blocked = () => domErr("SecurityError", "Blocked a frame with origin \"" + ownOrigin() +
      "\" from accessing a cross-origin frame.");
    const own = key => typeof key === "string" && props.has(key);
    function descriptor(key) {
      const p = props.get(key);
      if (p.value) return { value: p.value, writable: false, enumerable: false, configurable: true };
      return { get: p.get, set: p.set, enumerable: false, configurable: true };
    }
    const child = key => (indexed && isIndexKey(key) ? indexed.child(Number(key)) : null);
    let proxy;
    proxy = new Proxy(Object.create(null), {
      get(t, key) {
        if (own(key)) {
          const p = props.get(key);
          if (p.value) return p.value;
          if (p.get) return p.get.call(proxy);
          throw readErr(key);
        }
        if (isFallbackKey(key)) return undefined;
        const w = child(key);
        if (w) return w;
        throw readErr(key);
      },
      set(t, key, value) {
        const p = own(key) ? props.get(key) : null;
        if (!p || !p.set) throw setErr(key);
        p.set.call(proxy, value);
        return true;
      },
      has(t, key) {
        if (own(key) || child(key)) return true;
        throw readErr(key);
      },
      ownKeys() {
        const keys = [];
        for (let i = 0, n = indexed ? indexed.count() : 0; i < n; i++) keys[keys.length] = String(i);
        for (const key of props.keys()) keys[keys.length] = key;
        keys[keys.length] = "then";
        for (const sym of XO_FALLBACK_SYMBOLS) keys[keys.length] = sym;
        return keys;
      },
      getOwnPropertyDescriptor(t, key) {
        if (own(key)) return descriptor(key);
        if (isFallbackKey(key)) return { value: undefined, writable: false, enumerable: false, configurable: true };
        const w = child(key);
        if (w) return { value: w, writable: false, enumerable: true, configurable: true };
        throw readErr(key);
      },
      defineProperty(t, key) { throw setErr(key); },
      deleteProperty(t, key) { throw setErr(key); },
      getPrototypeOf() { return null; },
      setPrototypeOf() { throw blocked(); },
      preventExtensions() { throw blocked(); },
      isExtensible() { return true; },
    });
    return proxy;
  }
  // Which window each getter belongs to (by a token per proxy), so that a
  // getter knows whether `this` is its own window.
  const XO_PROXY_OWNERS = new SafeWeakMap();
  // The getter of a property of another origin's window; called on some
  // other window it reads that window's property.
  function xoGetter(key, read) {
    return named(function () {
      if (XO_PROXY_OWNERS.has(this)) return XO_PROXY_OWNERS.get(this) === read.owner ? read() : this[key];
      if (this === G || this instanceof Window) return this[key];
      throw new TypeError("Illegal invocation");
    }, "get " + key);
  }
  // The properties of a window of another origin, in the order browsers list
  // them; `reads` holds the getters' answers and `fns` the four functions.
  function crossOriginWindowProps(reads, fns, go) {
    const owner = {};
    const props = new SafeMap();
    for (const key of ["window", "self", "location", "closed", "frames", "length", "top", "opener", "parent"]) {
      const read = () => reads[key]();
      read.owner = owner;
      const p = { get: xoGetter(key, read) };
      if (key === "location") p.set = named(function (v) { go(navTarget(v), false); }, "set location");
      props.set(key, p);
    }
    for (const key of ["blur", "close", "focus", "postMessage"]) props.set(key, { value: fns[key] });
    return [props, owner];
  }
  function crossOriginProxy(props, owner, indexed) {
    const proxy = crossOriginObject("Window", props, indexed);
    XO_PROXY_OWNERS.set(proxy, owner);
    return proxy;
  }
  // The Location of a window of another origin; `go(url, replace)` navigates it.
  function crossOriginLocation(go) {
    const props = new SafeMap([
      ["href", { set: named(function (v) { go(navTarget(v), false); }, "set href") }],
      ["replace", { value: named(function replace(u) { go(navTarget(u), true); }, "replace") }],
    ]);
    return crossOriginObject("Location", props, null);
  }
  function postFunction(post) {
    // Declared with one parameter, as browsers' postMessage is.
    return named(function postMessage(message) { return post(arguments.length, message, arguments[1], arguments[2]); },
      "postMessage");
  }
  function crossOriginWindow(bc) {
    let loc = null, proxy = null;
    const go = (u, replace) => {
      if (!N.winNavigate(bc, u, replace)) {
        throw domErr("SecurityError", "Failed to set the 'href' property on 'Location': The current window does " +
          "not have permission to navigate the target frame to '" + u + "'.");
      }
    };
    const nothing = name => named(function () {}, name);
    const fns = {
      postMessage: postFunction((argc, message, options, transfer) => postTo(bc, argc, message, options, transfer)),
      focus: nothing("focus"), blur: nothing("blur"), close: nothing("close"),
    };
    const reads = {
      window: () => proxy, self: () => proxy, frames: () => proxy,
      location: () => loc || (loc = crossOriginLocation(go)),
      closed: () => !N.winExists(bc), length: () => N.winLength(bc),
      top: () => winOf(N.winTop(bc)), opener: () => null, parent: () => winOf(N.winParent(bc)),
    };
    const indexed = {
      count: () => Math.min(N.winLength(bc), MAX_INDEXED),
      child: i => { const c = N.winChild(bc, i); return c >= 0 ? winOf(c) : null; },
    };
    const [props, owner] = crossOriginWindowProps(reads, fns, go);
    proxy = crossOriginProxy(props, owner, indexed);
    return proxy;
  }

  // The window a link's target other than "_blank" names, for a link a
  // script activates: SELF for none or "_self" (and for "_parent" or "_top"
  // of a top window), else the parent, the top, or the first frame of the
  // tab of that name (breadth first from the top); -1 when no frame has it.
  function linkTargetWindow(target) {
    const kw = N.asciiLower(target);
    if (target === "" || kw === "_self") return SELF;
    if (kw === "_parent" || kw === "_top") {
      const bc = kw === "_parent" ? N.winParent(SELF) : N.winTop(SELF);
      return bc < 0 ? SELF : bc;
    }
    if (N.winName(SELF) === target) return SELF;
    const queue = [N.winTop(SELF) < 0 ? SELF : N.winTop(SELF)];
    for (let i = 0; i < queue.length && i < 10000; i++) {
      const bc = queue[i];
      if (N.winName(bc) === target) return bc;
      for (let k = 0, n = N.winLength(bc); k < n; k++) {
        const child = N.winChild(bc, k);
        if (child >= 0) queue[queue.length] = child;
      }
    }
    return -1;
  }

  // ---- windows in other tabs ----
  // A window in another tab is reached through the browser by a handle: 0
  // for the tab that opened this one, the others for the windows this
  // document opened. Whatever its origin, it shows only what the Web lets
  // through across origins, as the tab's document lives in another engine.
  const TAB_PROXIES = new SafeMap();
  const POPUP_NAMES = new SafeMap();
  const V_CLOSE = 0, V_CLOSE_SELF = 1, V_FOCUS = 2, V_NAVIGATE = 3, V_DROP_OPENER = 4;
  const T_NONE = 0, T_OPEN = 1;
  let openerCut = false;
  function tabOpen(h) { return N.popupState(h) === T_OPEN; }
  function tabWindow(h) {
    let p = TAB_PROXIES.get(h);
    if (!p) {
      p = tabProxy(h);
      TAB_PROXIES.set(h, p);
      XO_WINDOWS.add(p);
    }
    return p;
  }
  function tabProxy(h) {
    let loc = null, proxy = null;
    const go = (url, replace) => N.popupAct(h, V_NAVIGATE, url, replace);
    const fns = {
      postMessage: postFunction((argc, message, options, transfer) => postToTab(h, argc, message, options, transfer)),
      focus: named(function focus() { N.popupAct(h, V_FOCUS); }, "focus"),
      blur: named(function blur() {}, "blur"),
      close: named(function close() { N.popupAct(h, V_CLOSE); }, "close"),
    };
    const reads = {
      window: () => proxy, self: () => proxy, frames: () => proxy, parent: () => proxy, top: () => proxy,
      // The opener of a window this document opened is this window.
      opener: () => (h !== 0 && tabOpen(h) ? G : null),
      closed: () => !tabOpen(h), length: () => 0,
      location: () => loc || (loc = crossOriginLocation(go)),
    };
    const [props, owner] = crossOriginWindowProps(reads, fns, go);
    proxy = crossOriginProxy(props, owner, null);
    return proxy;
  }
  function postToTab(h, argc, message, options, transfer) {
    const [targetOrigin, list] = postArguments(argc, options, transfer);
    if (list && list.length) {
      throw domErr("DataCloneError", "Failed to execute 'postMessage' on 'Window': Objects cannot be transferred " +
        "to a window in another tab.");
    }
    try {
      N.popupPost(h, message, targetOrigin === "*" ? undefined : targetOrigin);
    } catch (e) {
      const text = String(e && e.message);
      if (text.startsWith("DataCloneError: ")) throw domErr("DataCloneError", text.slice(16));
      throw e;
    }
  }
  hooks.tabMessage = function (data, origin, source) {
    const ev = new MessageEvent("message", { origin, source: source >= 0 ? tabWindow(source) : null, ports: [] });
    ev.data = data;
    fire(G, ev);
  };
  hooks.tabMessageError = function (origin, source) {
    fire(G, new MessageEvent("messageerror", { data: null, origin, source: source >= 0 ? tabWindow(source) : null }));
  };
  function openerWindow() { return openerCut || N.popupState(0) === T_NONE ? null : tabWindow(0); }
  function cutOpener(v) {
    if (v === null && !openerCut) {
      openerCut = true;
      N.popupAct(0, V_DROP_OPENER);
    }
  }
  // The features argument of window.open as name-value pairs, split where
  // browsers split it: at whitespace, "=" and ",".
  function windowFeatures(text) {
    const out = new SafeMap();
    const isSep = c => c === "=" || c === "," || c === " " || c === "\t" || c === "\n" || c === "\f" || c === "\r";
    let i = 0;
    const n = text.length;
    while (i < n) {
      while (i < n && isSep(text[i])) i++;
      let name = "";
      while (i < n && !isSep(text[i])) name += text[i++];
      while (i < n && text[i] !== "=") {
        if (text[i] === "," || !isSep(text[i])) break;
        i++;
      }
      let value = "";
      if (i < n && isSep(text[i])) {
        while (i < n && isSep(text[i]) && text[i] !== ",") i++;
        while (i < n && !isSep(text[i])) value += text[i++];
      }
      if (name !== "") out.set(N.asciiLower(name), N.asciiLower(value));
    }
    return out;
  }
  function featureOn(features, name) {
    if (!features.has(name)) return false;
    const v = features.get(name);
    if (v === "" || v === "yes" || v === "true") return true;
    return (parseInt(v, 10) || 0) !== 0;
  }
  function openWindow(url, target, features) {
    const text = url === undefined || url === null ? "" : String(url);
    if (text !== "" && N.resolve(text) === undefined) {
      throw domErr("SyntaxError", "Failed to execute 'open' on 'Window': Unable to open a window with invalid URL '" +
        text + "'.");
    }
    let name = target === undefined ? "" : String(target);
    const lower = N.asciiLower(name);
    const parsed = windowFeatures(features === undefined ? "" : String(features));
    const noopener = featureOn(parsed, "noopener") || featureOn(parsed, "noreferrer");
    if (lower === "_self" || lower === "_parent" || lower === "_top") {
      const w = lower === "_self" ? G : lower === "_parent" ? G.parent : G.top;
      if (text !== "") {
        if (w === G) G.location.assign(text);
        else w.location = N.resolve(text);
      }
      return noopener ? null : w;
    }
    if (lower === "_blank") name = "";
    // A frame of the tab with that name that this window may navigate is
    // navigated and answered; one it may not navigate leaves a new window
    // of that name to open.
    if (name !== "") {
      const bc = linkTargetWindow(name);
      if (bc >= 0 && (text === "" || N.winNavigate(bc, N.resolve(text), false))) return noopener ? null : winOf(bc);
    }
    if (name !== "" && !noopener) {
      const known = POPUP_NAMES.get(name);
      if (known !== undefined && tabOpen(known)) {
        if (text !== "") N.popupAct(known, V_NAVIGATE, N.resolve(text), false);
        return tabWindow(known);
      }
    }
    const h = N.popupOpen(text === "" ? "about:blank" : text, name, !noopener);
    if (h <= 0) return null;
    if (name !== "") POPUP_NAMES.set(name, h);
    return tabWindow(h);
  }

  // ---- posting and receiving messages ----
  // The target origin ("*", or an origin serialized) and the transfer list
  // (undefined for none) of a postMessage call.
  function postArguments(argc, options, transfer) {
    if (argc < 1) {
      throw new TypeError("Failed to execute 'postMessage' on 'Window': 1 argument required, but only 0 present.");
    }
    let targetOrigin = options;
    if (options !== null && typeof options === "object") {
      targetOrigin = options.targetOrigin;
      transfer = options.transfer;
    }
    targetOrigin = targetOrigin === undefined ? "/" : String(targetOrigin);
    if (targetOrigin === "/") {
      targetOrigin = ownOrigin();
    } else if (targetOrigin !== "*") {
      const parts = N.url(targetOrigin);
      if (!parts) {
        throw domErr("SyntaxError", "Failed to execute 'postMessage' on 'Window': Invalid target origin '" +
          targetOrigin + "' in a call to 'postMessage'.");
      }
      targetOrigin = parts[10];
    }
    // The transfer list is a sequence: undefined means none, anything but an
    // iterable object is refused.
    if (transfer !== undefined && (transfer === null || (typeof transfer !== "object" && typeof transfer !== "function") ||
        typeof transfer[Symbol.iterator] !== "function")) {
      throw new TypeError("Failed to execute 'postMessage' on 'Window': The provided value cannot be converted to a " +
        "sequence.");
    }
    return [targetOrigin, transfer === undefined ? undefined : Array.from(transfer)];
  }
  function postTo(bc, argc, message, options, transfer) {
    const [targetOrigin, list] = postArguments(argc, options, transfer);
    try {
      N.winPost(bc, message, targetOrigin, list);
    } catch (e) {
      const text = String(e && e.message);
      if (text.startsWith("DataCloneError: ")) throw domErr("DataCloneError", text.slice(16));
      throw e;
    }
    // Transferred bitmaps and ports went with the message.
    if (list) {
      for (const item of list) if (item instanceof ImageBitmap) item.close();
      if (typeof hooks.portsSent === "function") hooks.portsSent(list);
    }
  }
  hooks.winMessage = function (data, origin, source, ports) {
    const ev = new MessageEvent("message", { origin, source: winOf(source), ports: ports ? Array.from(ports) : [] });
    // Set apart from the init dictionary, which would make an undefined
    // message null.
    ev.data = data;
    fire(G, ev);
  };
  hooks.winMessageError = function (origin, source) {
    fire(G, new MessageEvent("messageerror", { data: null, origin, source: winOf(source) }));
  };
  hooks.wrapNode = id => W(id);

  // ---- indexed and named frames ----
  function frameIndexSync(force) {
    const n = Math.min(N.winLength(SELF), MAX_INDEXED);
    if (n !== indexedCount || force) {
      for (let i = n; i < indexedCount; i++) delete G[i];
      for (let i = indexedCount; i < n; i++) {
        const index = i;
        defineProp(G, String(i), { get: () => winOf(N.winChild(SELF, index)), configurable: true,
          enumerable: false });
      }
      indexedCount = n;
    }
    const names = new SafeMap();
    for (let i = 0; i < n; i++) {
      const bc = N.winChild(SELF, i);
      const name = bc < 0 ? "" : N.winName(bc);
      if (name !== "" && !names.has(name)) names.set(name, bc);
    }
    for (const [name, bc] of frameNames) {
      if (names.get(name) === bc) continue;
      const d = Object.getOwnPropertyDescriptor(G, name);
      if (d && d.get && d.get[FRAME_GETTER]) delete G[name];
      frameNames.delete(name);
    }
    for (const [name, bc] of names) {
      if (frameNames.has(name) || name in G) continue;
      const get = () => winOf(bc);
      get[FRAME_GETTER] = true;
      defineProp(G, name, { get, set: plainValue(name), configurable: true, enumerable: false });
      frameNames.set(name, bc);
    }
  }
  function plainValue(name) {
    return function (v) {
      defineProp(G, name, { value: v, writable: true, configurable: true, enumerable: true });
    };
  }
  function frameBc(id) { return N.frameBc(id); }
  function frameLoadNow(id) { return N.frameLoadNow(id); }
  hooks.frameLoad = function (id) {
    frameIndexSync(true);
    const el = W(id);
    if (el && N.conn(id)) fire(el, new Event("load"));
  };

  // ---- named elements ----
  const NAMED_ID = /^[A-Za-z_$][\w$-]*$/;
  // Before every script: the iframes the parser or the browser put in the
  // document get their browsing contexts, so that frames, length and the
  // named frames count them from the first script on.
  function refreshNamedProperties() {
    if (namedGen === gen) return;
    namedGen = gen;
    for (const f of N.byTag(0, "iframe")) N.frameBc(f);
    frameIndexSync(false);
    for (const id of N.namedIds()) {
      if (!NAMED_ID.test(id) || id in G) continue;
      defineProp(G, id, { get: () => W(N.byId(0, id)) ?? undefined, set: plainValue(id),
        configurable: true, enumerable: false });
    }
  }
  // The parser put in the elements `elements` (those with an id, and the
  // iframes) and nothing else changed since the last refresh: only they can
  // add to the window's named properties and frames, so the next script
  // need not walk the whole document again.
  function namedPropertiesAdded(elements) {
    if (namedGen !== gen) return;
    namedGen = gen + 1;
    let frames = false;
    for (const e of elements) {
      if (N.tag(e) === "iframe" && N.conn(e)) {
        N.frameBc(e);
        frames = true;
      }
      const id = N.attr(e, "id");
      if (id === undefined || !NAMED_ID.test(id) || id in G) continue;
      defineProp(G, id, { get: () => W(N.byId(0, id)) ?? undefined, set: plainValue(id),
        configurable: true, enumerable: false });
    }
    if (frames) frameIndexSync(false);
  }
  // The tree may have changed since scripts last ran (the touch hook).
  function windowTouch() {
    refreshNamedProperties();
    frameIndexSync(false);
  }

  // ---- the window's own properties ----
  function frameURL() { return new URL(N.pageUrl()); }
  function ownOrigin() {
    const o = N.winOrigin();
    if (o.startsWith("http") || o === "null") return o;
    return frameURL().origin;
  }
  // Assigning to most window properties replaces the accessor by a plain
  // value, as browsers do; `window`, `top` and the read-only facts ignore it.
  function replaceable(key) {
    return function (v) {
      "use strict";
      defineProp(this === undefined || this === null ? G : this, key,
        { value: v, writable: true, configurable: true, enumerable: true });
    };
  }
  const REPLACEABLE = new SafeSet(["self", "frames", "parent", "length", "opener", "origin", "innerWidth", "outerWidth",
    "innerHeight", "outerHeight", "scrollX", "pageXOffset", "scrollY", "pageYOffset", "screenX", "screenY",
    "screenLeft", "screenTop", "devicePixelRatio", "visualViewport"]);
  function setterOf(key) { return REPLACEABLE.has(key) ? replaceable(key) : function () {}; }
  const fixedWindows = { window: () => G, self: () => G, frames: () => G, globalThis: () => G,
    parent: () => { const p = N.winParent(SELF); return p < 0 || p === SELF ? G : winOf(p); },
    top: () => { const t = N.winTop(SELF); return t < 0 || t === SELF ? G : winOf(t); } };
  for (const [key, get] of Object.entries(fixedWindows)) {
    defineProp(G, key, { get, set: setterOf(key), configurable: true, enumerable: false });
  }
  let statusText = "";
  const readOnly = {
    innerWidth: () => N.viewport()[0], outerWidth: () => N.viewport()[0],
    innerHeight: () => N.viewport()[1], outerHeight: () => N.viewport()[1],
    scrollX: () => N.scroll()[0], pageXOffset: () => N.scroll()[0],
    scrollY: () => N.scroll()[1], pageYOffset: () => N.scroll()[1],
    screenX: () => 0, screenY: () => 0, screenLeft: () => 0, screenTop: () => 0,
    devicePixelRatio: () => N.dpr(),
    // A page from a file tells its origin as the opaque one it is, though
    // its location still names "file://".
    origin: () => { const o = ownOrigin(); return o.startsWith("file:") ? "null" : o; },
    isSecureContext: () => N.winSecure(),
    // Pages are never cross-origin isolated here.
    crossOriginIsolated: () => false,
    closed: () => false,
    length: () => N.winLength(SELF),
    opener: openerWindow,
    frameElement: () => {
      const p = N.winParent(SELF);
      if (p < 0 || p === SELF) return null;
      return N.winFrameElement();
    },
  };
  for (const [key, get] of Object.entries(readOnly)) {
    defineProp(G, key, { get, set: setterOf(key), configurable: true, enumerable: true });
  }
  // Setting opener to null cuts this window from the tab that opened it.
  {
    const keep = replaceable("opener");
    defineProp(G, "opener", { get: openerWindow, set(v) { cutOpener(v); keep.call(this, v); }, configurable: true,
      enumerable: true });
  }
  if (typeof N.popupName === "function") {
    const openedName = N.popupName();
    if (openedName !== "" && N.winName(SELF) === "") N.winSetName(SELF, openedName);
  }
  defineProp(G, "name", { get: () => N.winName(SELF), set: v => N.winSetName(SELF, String(v)),
    configurable: true, enumerable: true });
  defineProp(G, "status", { get: () => statusText, set: v => { statusText = String(v); },
    configurable: true, enumerable: true });

  const vv = new EventTarget();
  for (const [key, get] of Object.entries({ width: () => N.viewport()[0], height: () => N.viewport()[1],
    pageLeft: () => N.scroll()[0], pageTop: () => N.scroll()[1], scale: () => 1, offsetLeft: () => 0,
    offsetTop: () => 0 })) {
    accessor(vv, key, get);
  }
  defineProp(G, "visualViewport", { get: () => vv, set: setterOf("visualViewport"), configurable: true,
    enumerable: true });
  defineProp(G, "styleMedia", { get: () => ({ type: "screen", matchMedium: q => N.mq(String(q)) }),
    set() {}, configurable: true, enumerable: true });

  // ---- the window's functions ----
  function scrollArgs(x, y, relative) {
    const [sx, sy] = N.scroll();
    let left, top;
    if (x !== null && typeof x === "object") {
      left = x.left === undefined ? (relative ? 0 : sx) : Number(x.left);
      top = x.top === undefined ? (relative ? 0 : sy) : Number(x.top);
    } else {
      left = typeof x === "number" ? x : 0;
      top = typeof y === "number" ? y : 0;
    }
    if (relative) { left += sx; top += sy; }
    N.scrollTo(left, top);
  }
  const windowFunctions = {
    print() { if (typeof N.print === "function") N.print(); },
    stop() {}, focus() {}, blur() {}, moveTo() {},
    close() { N.popupAct(0, V_CLOSE_SELF); }, moveBy() {}, resizeTo() {}, resizeBy() {},
    captureEvents() {}, releaseEvents() {},
    find() { return false; },
    open(url, target, features) { return openWindow(url, target, features); },
    postMessage(message, options, transfer) { return postTo(SELF, arguments.length, message, options, transfer); },
    scrollTo(x, y) { scrollArgs(x, y, false); },
    scroll(x, y) { scrollArgs(x, y, false); },
    scrollBy(x, y) { scrollArgs(x, y, true); },
    getMatchedCSSRules() { return []; },
  };
  for (const [key, fn] of Object.entries(windowFunctions)) expose(key, named(fn, key));
  if (typeof G.requestAnimationFrame === "function") {
    expose("webkitRequestAnimationFrame", G.requestAnimationFrame);
    expose("webkitCancelAnimationFrame", G.cancelAnimationFrame);
  }
