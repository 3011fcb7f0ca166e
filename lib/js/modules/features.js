// Permissions, geolocation, notifications and the Fullscreen API over the
// feature natives. The browser decides and answers later, through hook
// "hostEvent"; this module turns that exchange into the Web's promises and
// events.
export default function initFeatures(N, P) {
  "use strict";
  const { ReflectApply, hasOwn, defineProp, defineProps, reflectDefine, SafeMap, SafeSet, SafeWeakMap, SafeWeakSet } =
    P.builtins;
  const { PrivateSymbol } = P.builtins;
  const G = globalThis;
  const { expose, domErr, ID, fire, addTimer, hooks, defineHandlers } = P;
  const EventTarget = G.EventTarget;
  const warn = G.console.warn.bind(G.console);
  const REC = PrivateSymbol("larkspan.feature");
  const TOKEN = PrivateSymbol("larkspan.featureToken");
  const HTMLNS = "http://www.w3.org/1999/xhtml";

  let nextReq = 1;
  const pending = new SafeMap();   // request id -> callback of the answered state
  const clipText = new SafeMap();  // request id -> clipboard text delivered for it
  const statuses = new SafeSet();  // every PermissionStatus made by query
  let nextNote = 1;
  const shown = new SafeMap();     // notification id -> the Notification the browser shows
  let nextWatch = 1;
  let fsEl = null;

  function userActive() { return !!(P.userActivation && P.userActivation.isActive); }
  function later(fn) { addTimer(fn, 0, []); }
  function make(proto, record) {
    const o = Object.create(proto);
    defineProp(o, REC, { value: record });
    return o;
  }
  function rec(o, what) {
    if (o === null || typeof o !== "object" || !hasOwn(o, REC)) {
      throw new TypeError("Illegal invocation" + (what ? ": " + what : ""));
    }
    return o[REC];
  }
  function guarded(token) { if (token !== TOKEN) throw new TypeError("Illegal constructor"); }
  function getters(proto, names, read) {
    for (const name of names) {
      defineProp(proto, name, { get() { return read(rec(this), name); }, enumerable: true,
        configurable: true });
    }
  }

  // ---- permission states ----
  const NAMES = new SafeSet(["accelerometer", "background-fetch", "background-sync", "camera", "clipboard-read",
    "clipboard-write", "display-capture", "geolocation", "gyroscope", "idle-detection", "keyboard-lock",
    "local-fonts", "magnetometer", "microphone", "midi", "notifications", "payment-handler",
    "periodic-background-sync", "persistent-storage", "pointer-lock", "push", "screen-wake-lock",
    "speaker-selection", "storage-access", "system-wake-lock", "top-level-storage-access", "window-management",
    "captured-surface-control", "fullscreen"]);
  const ASKED = new SafeSet(["notifications", "geolocation", "camera", "microphone", "clipboard-read"]);
  const GRANTED = new SafeSet(["clipboard-write", "background-sync", "background-fetch", "storage-access",
    "screen-wake-lock", "payment-handler", "fullscreen"]);

  function stateOf(name) {
    if (name === "push") name = "notifications";
    if (ASKED.has(name)) {
      const s = String(N.permState(name));
      return s === "granted" || s === "denied" ? s : "prompt";
    }
    return GRANTED.has(name) ? "granted" : "prompt";
  }

  function refreshStatuses() {
    for (const status of statuses) {
      const r = status[REC];
      const now = stateOf(r.name);
      if (now !== r.state) {
        r.state = now;
        fire(status, "change");
      }
    }
  }

  // Asks the browser; the callback gets the answered state. A host that
  // refuses to ask answers at once from the stored state.
  function ask(name, callback) {
    const id = nextReq++;
    pending.set(id, callback);
    if (!N.permRequest(id, name)) {
      pending.delete(id);
      callback(stateOf(name) === "granted" ? "granted" : "denied");
    }
    return id;
  }
  function request(name) { return new Promise(resolve => ask(name, resolve)); }

  function PermissionStatus(token) { guarded(token); }
  Object.setPrototypeOf(PermissionStatus.prototype, EventTarget.prototype);
  getters(PermissionStatus.prototype, ["name", "state"], (r, k) => r[k]);
  defineHandlers(PermissionStatus.prototype, ["change"]);
  defineProp(PermissionStatus.prototype, Symbol.toStringTag, { value: "PermissionStatus" });

  function Permissions(token) { guarded(token); }
  const QUERY = "Failed to execute 'query' on 'Permissions': ";
  defineProp(Permissions.prototype, "query", { writable: true, configurable: true, value:
    function query(descriptor) {
      try {
        if (descriptor === null || (typeof descriptor !== "object" && typeof descriptor !== "function")) {
          throw new TypeError(QUERY + "parameter 1 is not of type 'object'.");
        }
        if (descriptor.name === undefined) {
          throw new TypeError(QUERY + "Failed to read the 'name' property from 'PermissionDescriptor': Required " +
            "member is undefined.");
        }
        const name = String(descriptor.name);
        if (!NAMES.has(name)) {
          throw new TypeError(QUERY + "Failed to read the 'name' property from 'PermissionDescriptor': The " +
            "provided value '" + name + "' is not a valid enum value of type PermissionName.");
        }
        if (name === "push" && !descriptor.userVisibleOnly) {
          throw domErr("NotSupportedError", QUERY + "Push Permission without userVisibleOnly:true isn't supported yet.");
        }
        const status = make(PermissionStatus.prototype, { name, state: stateOf(name) });
        statuses.add(status);
        return Promise.resolve(status);
      } catch (e) {
        return Promise.reject(e);
      }
    } });
  defineProp(Permissions.prototype, Symbol.toStringTag, { value: "Permissions" });
  const permissions = make(Permissions.prototype, {});

  // ---- geolocation: there is no location source ----
  const GEO_CODES = { PERMISSION_DENIED: 1, POSITION_UNAVAILABLE: 2, TIMEOUT: 3 };
  function GeolocationPositionError(token) { guarded(token); }
  getters(GeolocationPositionError.prototype, ["code", "message"], (r, k) => r[k]);
  for (const [k, v] of Object.entries(GEO_CODES)) {
    defineProp(GeolocationPositionError, k, { value: v, enumerable: true });
    defineProp(GeolocationPositionError.prototype, k, { value: v, enumerable: true });
  }
  function geoFailure(state, error) {
    if (typeof error !== "function") return;
    const err = state === "granted" ? make(GeolocationPositionError.prototype,
      { code: 2, message: "Position update is unavailable" })
      : make(GeolocationPositionError.prototype, { code: 1, message: "User denied Geolocation" });
    later(() => ReflectApply(error, undefined, [err]));
  }
  function locate(method, success, error) {
    if (typeof success !== "function") {
      throw new TypeError("Failed to execute '" + method + "' on 'Geolocation': The callback provided as " +
        "parameter 1 is not a function.");
    }
    const state = stateOf("geolocation");
    if (state !== "prompt") return geoFailure(state, error);
    ask("geolocation", answer => {
      refreshStatuses();
      geoFailure(answer, error);
    });
  }
  function Geolocation(token) { guarded(token); }
  defineProps(Geolocation.prototype, {
    getCurrentPosition: { writable: true, configurable: true, value: function getCurrentPosition(s, e) {
      locate("getCurrentPosition", s, e);
    } },
    watchPosition: { writable: true, configurable: true, value: function watchPosition(s, e) {
      locate("watchPosition", s, e);
      return nextWatch++;
    } },
    clearWatch: { writable: true, configurable: true, value: function clearWatch() {} },
  });
  const geolocation = make(Geolocation.prototype, {});

  // ---- camera, microphone and clipboard reads, where their objects exist ----
  const nav = G.navigator;
  if (nav && nav.mediaDevices) {
    defineProp(nav.mediaDevices, "getUserMedia", { writable: true, configurable: true, value:
      function getUserMedia(constraints) {
        const c = constraints || {};
        const names = [];
        if (c.video) names.push("camera");
        if (c.audio) names.push("microphone");
        if (names.length === 0) {
          return Promise.reject(new TypeError("Failed to execute 'getUserMedia' on 'MediaDevices': At least one " +
            "of audio and video must be requested"));
        }
        return request(names.join(",")).then(() => {
          refreshStatuses();
          throw domErr("NotAllowedError", "Permission denied");
        });
      } });
  }
  function clipboardRead() {
    return new Promise((resolve, reject) => {
      const denied = () => domErr("NotAllowedError", "Read permission denied.");
      const id = nextReq++;
      pending.set(id, answer => {
        const text = clipText.has(id) ? clipText.get(id) : "";
        clipText.delete(id);
        refreshStatuses();
        if (answer === "granted") resolve(text);
        else reject(denied());
      });
      if (!N.permRequest(id, "clipboard-read")) {
        pending.delete(id);
        reject(denied());
      }
    });
  }
  // Clipboard items: the data of each type, a Blob, a text or a promise of one.
  const ITEMS = PrivateSymbol("larkspan.clipboardItem");
  const WRITABLE = "text/plain";
  class ClipboardItem {
    constructor(items, options) {
      const NEW_ITEM = "Failed to construct 'ClipboardItem': ";
      if (arguments.length < 1) throw new TypeError(NEW_ITEM + "1 argument required, but only 0 present.");
      if (items === null || (typeof items !== "object" && typeof items !== "function")) {
        throw new TypeError(NEW_ITEM + "The provided value is not of type '(record<DOMString, (Blob or DOMString or " +
          "Promise<(Blob or DOMString)>)>)'.");
      }
      const data = new SafeMap();
      for (const key of Object.keys(items)) data.set(key, items[key]);
      if (data.size === 0) throw new TypeError(NEW_ITEM + "Empty dictionary argument");
      const style = options === undefined || options === null ? "unspecified" : String(options.presentationStyle ??
        "unspecified");
      defineProp(this, ITEMS, { value: { data, types: Object.freeze([...data.keys()]), style } });
    }
    get types() { return this[ITEMS].types; }
    get presentationStyle() { return this[ITEMS].style; }
    getType(type) {
      const { data } = this[ITEMS];
      const name = String(type);
      if (!data.has(name)) {
        return Promise.reject(domErr("NotFoundError",
          "Failed to execute 'getType' on 'ClipboardItem': The type was not found"));
      }
      return Promise.resolve(data.get(name)).then(v => (v instanceof G.Blob ? v : new G.Blob([String(v)],
        { type: name })));
    }
    // Only plain text reaches the system clipboard here.
    static supports(type) { return String(type) === WRITABLE; }
  }
  // Asks the browser to put the text on the clipboard: only the shown tab of
  // a window may, so a page in the background or a frame is refused.
  function clipboardWrite(what, text) {
    return new Promise((resolve, reject) => {
      const refused = () => domErr("NotAllowedError", "Failed to execute '" + what + "' on 'Clipboard': " +
        "Document is not focused.");
      const id = nextReq++;
      pending.set(id, answer => (answer === "granted" ? resolve(undefined) : reject(refused())));
      if (!N.clipWrite(id, text)) {
        pending.delete(id);
        reject(refused());
      }
    });
  }
  function writeItems(data) {
    const WRITE = "Failed to execute 'write' on 'Clipboard': ";
    if (data === null || typeof data !== "object" || typeof data[Symbol.iterator] !== "function") {
      return Promise.reject(new TypeError(WRITE + "The provided value cannot be converted to a sequence."));
    }
    const items = [...data];
    for (const item of items) {
      if (item === null || typeof item !== "object" || !hasOwn(item, ITEMS)) {
        return Promise.reject(new TypeError(WRITE + "Failed to convert value to 'ClipboardItem'."));
      }
    }
    if (items.length > 1) {
      return Promise.reject(domErr("NotAllowedError", WRITE + "Support for multiple ClipboardItems is not implemented."));
    }
    if (items.length === 0) return clipboardWrite("write", "");
    const types = items[0].types;
    if (!types.includes(WRITABLE)) {
      return Promise.reject(domErr("NotAllowedError", WRITE + "Type " + types[0] + " not supported on write."));
    }
    return items[0].getType(WRITABLE).then(blob => blob.text()).then(text => clipboardWrite("write", text));
  }
  if (nav && nav.clipboard) {
    defineProp(nav.clipboard, "readText", { writable: true, configurable: true,
      value: function readText() { return clipboardRead(); } });
    defineProp(nav.clipboard, "read", { writable: true, configurable: true, value: function read() {
      return clipboardRead().then(text => [new ClipboardItem({ [WRITABLE]: new G.Blob([text], { type: WRITABLE }) })]);
    } });
    defineProp(nav.clipboard, "writeText", { writable: true, configurable: true, value: function writeText(data) {
      if (arguments.length < 1) {
        return Promise.reject(new TypeError("Failed to execute 'writeText' on 'Clipboard': 1 argument required, " +
          "but only 0 present."));
      }
      let text;
      try { text = String(data); } catch (e) { return Promise.reject(e); }
      return clipboardWrite("writeText", text);
    } });
    defineProp(nav.clipboard, "write", { writable: true, configurable: true, value: function write(data) {
      return writeItems(data);
    } });
  }

  // ---- notifications ----
  const NEW = "Failed to construct 'Notification': ";
  function notificationState() {
    const s = stateOf("notifications");
    return s === "prompt" ? "default" : s;
  }
  function Notification(title, options) {
    if (!new.target) {
      throw new TypeError(NEW + "Please use the 'new' operator, this DOM object constructor cannot be called as a " +
        "function.");
    }
    if (arguments.length < 1) throw new TypeError(NEW + "1 argument required, but only 0 present.");
    const o = options === undefined || options === null ? {} : Object(options);
    if (o.actions !== undefined && o.actions !== null && o.actions.length > 0) {
      throw new TypeError(NEW + "Actions are only supported for persistent notifications shown using " +
        "ServiceWorkerRegistration.showNotification().");
    }
    const text = v => (v === undefined ? "" : String(v));
    const r = { id: nextNote++, title: String(title), body: text(o.body), icon: text(o.icon), tag: text(o.tag),
      lang: text(o.lang), badge: text(o.badge), image: text(o.image),
      dir: o.dir === "ltr" || o.dir === "rtl" ? o.dir : "auto",
      data: o.data === undefined ? null : typeof G.structuredClone === "function" ? G.structuredClone(o.data) : o.data,
      silent: o.silent === undefined || o.silent === null ? null : !!o.silent,
      requireInteraction: !!o.requireInteraction, renotify: !!o.renotify,
      timestamp: o.timestamp === undefined ? Date.now() : Number(o.timestamp), closed: false };
    if (r.renotify && r.tag === "") {
      throw new TypeError(NEW + "Notifications which set the renotify flag must specify a non-empty tag.");
    }
    const self = Object.create(new.target.prototype);
    defineProp(self, REC, { value: r });
    later(() => showSteps(self));
    return self;
  }
  function iconUrl(r) {
    if (r.icon === "") return "";
    return new G.URL(r.icon, G.document.baseURI).href;
  }
  function showSteps(n) {
    const r = n[REC];
    if (r.closed) return;
    let icon = "";
    try { icon = iconUrl(r); } catch (e) { icon = ""; }
    const flags = (r.silent === true ? 1 : 0) + (r.requireInteraction ? 2 : 0);
    if (notificationState() !== "granted" || !N.notifyShow(r.id, r.title, r.body, icon, r.tag, flags)) {
      r.closed = true;
      fire(n, "error");
      return;
    }
    if (r.tag !== "") {
      for (const [id, other] of shown) {
        if (other[REC].tag === r.tag) {
          other[REC].closed = true;
          shown.delete(id);
        }
      }
    }
    shown.set(r.id, n);
  }
  Object.setPrototypeOf(Notification.prototype, EventTarget.prototype);
  getters(Notification.prototype, ["title", "body", "tag", "lang", "badge", "image", "dir", "data", "silent",
    "requireInteraction", "renotify", "timestamp"], (r, k) => r[k]);
  defineProp(Notification.prototype, "icon", { get() { return iconUrl(rec(this)); }, enumerable: true,
    configurable: true });
  const NO_LIST = Object.freeze([]);
  for (const k of ["actions", "vibrate"]) {
    defineProp(Notification.prototype, k, { get() { rec(this); return NO_LIST; }, enumerable: true,
      configurable: true });
  }
  defineProp(Notification.prototype, "close", { writable: true, configurable: true,
    value: function close() {
      const r = rec(this);
      if (r.closed) return;
      r.closed = true;
      if (shown.get(r.id) === this) {
        shown.delete(r.id);
        N.notifyClose(r.id);
      }
      later(() => fire(this, "close"));
    } });
  defineHandlers(Notification.prototype, ["click", "close", "error", "show"]);
  defineProp(Notification.prototype, Symbol.toStringTag, { value: "Notification" });
  defineProp(Notification, "permission", { get: notificationState, enumerable: true, configurable: true });
  defineProp(Notification, "maxActions", { get: () => 2, enumerable: true, configurable: true });
  defineProp(Notification, "requestPermission", { writable: true, configurable: true,
    value: function requestPermission(callback) {
      const settle = result => {
        if (typeof callback === "function") ReflectApply(callback, undefined, [result]);
        return result;
      };
      const now = notificationState();
      if (now !== "default") return Promise.resolve(settle(now));
      if (!userActive()) {
        warn("[Violation] Only request notification permission in response to a user gesture.");
        return Promise.resolve(settle("default"));
      }
      return request("notifications").then(answer => {
        refreshStatuses();
        return settle(answer === "granted" ? "granted" : answer === "denied" ? "denied" : "default");
      });
    } });

  // ---- fullscreen ----
  function fsChange(el, type) {
    const target = el && N.conn(el[ID]) ? el : G.document;
    const init = { bubbles: true, composed: true };
    fire(target, type, init);
    fire(target, type === "fullscreenchange" ? "webkitfullscreenchange" : "webkitfullscreenerror", init);
  }
  // The fullscreen element; one that left its document leaves fullscreen.
  function current() {
    if (fsEl && !N.conn(fsEl[ID])) {
      const el = fsEl;
      fsEl = null;
      N.fsSet(-1, true);
      later(() => fsChange(el, "fullscreenchange"));
    }
    return fsEl;
  }
  function fsAllowed() {
    try {
      if (G.parent === G) return true;
      const frame = G.frameElement;
      if (!frame) return false;
      return frame.hasAttribute("allowfullscreen") ||
        /(^|;)\s*fullscreen\b/.test(String(frame.getAttribute("allow") || ""));
    } catch (e) {
      return false;
    }
  }
  function exitFs(fromHost) {
    if (!fsEl) return false;
    const el = fsEl;
    fsEl = null;
    N.fsSet(-1, !fromHost);
    later(() => fsChange(el, "fullscreenchange"));
    return true;
  }
  function enterFs(el) {
    return new Promise((resolve, reject) => {
      const fail = message => later(() => {
        fsChange(el, "fullscreenerror");
        reject(new TypeError(message));
      });
      const name = String(el.localName);
      if ((el.namespaceURI !== HTMLNS && name !== "svg" && name !== "math") || name === "dialog") {
        return fail("Element is not allowed to go fullscreen.");
      }
      if (!N.conn(el[ID])) return fail("Element is not connected.");
      if (!fsAllowed()) return fail("Disallowed by permissions policy");
      if (!userActive()) return fail("Permissions check failed");
      if (current() === el) return later(resolve);
      fsEl = el;
      N.fsSet(el[ID], true);
      later(() => {
        fsChange(el, "fullscreenchange");
        resolve();
      });
    });
  }
  // The fullscreen element as the tree `rootId` sees it: retargeted out of
  // shadow trees to their hosts, null when it lies in another tree.
  function fullscreenIn(rootId) {
    let el = current();
    while (el) {
      const root = N.root(el[ID]);
      if (root === rootId) return el;
      if (N.host(root) < 0) return null;
      el = el.getRootNode().host;
    }
    return null;
  }

  const ElementProto = G.Element.prototype;
  const DocumentProto = G.Document.prototype;
  const methods = (proto, bag) => {
    for (const [k, v] of Object.entries(bag)) {
      defineProp(proto, k, { value: v, writable: true, configurable: true });
    }
  };
  const getter = (proto, k, get) => defineProp(proto, k, { get, enumerable: true, configurable: true });
  methods(ElementProto, {
    requestFullscreen() { return enterFs(this); },
    webkitRequestFullscreen() { enterFs(this).catch(() => {}); },
    webkitRequestFullScreen() { enterFs(this).catch(() => {}); },
  });
  defineHandlers(ElementProto, ["fullscreenchange", "fullscreenerror"]);
  methods(DocumentProto, {
    exitFullscreen() {
      if (!current()) {
        return Promise.reject(new TypeError("Failed to execute 'exitFullscreen' on 'Document': Document not active"));
      }
      exitFs(false);
      return new Promise(resolve => later(() => later(resolve)));
    },
    webkitExitFullscreen() { exitFs(false); },
    webkitCancelFullScreen() { exitFs(false); },
  });
  for (const k of ["fullscreenElement", "webkitFullscreenElement", "webkitCurrentFullScreenElement"]) {
    getter(DocumentProto, k, function () { return fullscreenIn(this[ID]); });
  }
  for (const k of ["fullscreenEnabled", "webkitFullscreenEnabled"]) getter(DocumentProto, k, () => fsAllowed());
  for (const k of ["fullscreen", "webkitIsFullScreen"]) getter(DocumentProto, k, () => current() !== null);
  if (G.ShadowRoot) getter(G.ShadowRoot.prototype, "fullscreenElement", function () { return fullscreenIn(this[ID]); });

  // ---- the browser's answers ----
  hooks.hostEvent = function (kind, id, value) {
    switch (kind) {
      case "permission": {
        const callback = pending.get(id);
        pending.delete(id);
        if (callback) callback(String(value));
        refreshStatuses();
        break;
      }
      case "permission-change":
        refreshStatuses();
        break;
      case "clipboard":
        clipText.set(id, String(value));
        break;
      case "notification": {
        const n = shown.get(id);
        if (!n) break;
        if (value === "show") fire(n, "show");
        else if (value === "click") fire(n, "click", { cancelable: true });
        else if (value === "close" || value === "error") {
          shown.delete(id);
          n[REC].closed = true;
          fire(n, value);
        }
        break;
      }
      case "fullscreen-exit":
        exitFs(true);
        break;
    }
  };

  for (const [k, v] of Object.entries({ Permissions, PermissionStatus, Geolocation, GeolocationPositionError,
    Notification, ClipboardItem })) {
    defineProp(v, "name", { value: k, configurable: true });
    defineProp(v.prototype, "constructor", { value: v, writable: true, configurable: true });
    expose(k, v);
  }
  if (nav) {
    for (const [k, v] of [["permissions", permissions], ["geolocation", geolocation]]) {
      defineProp(nav, k, { value: v, writable: true, enumerable: true, configurable: true });
    }
  }
}
