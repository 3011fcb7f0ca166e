// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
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
