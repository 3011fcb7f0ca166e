// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- events: Event and its subclasses, EventTarget, dispatch, handlers ----
  // The internal slots of an event are kept under keys every realm of the
  // runtime shares: an event made in one frame's realm is dispatched at a
  // node of another's (one that moved there) by that realm.
  const STOP = PrivateSymbol("stop", true);
  const STOP_NOW = PrivateSymbol("stopImmediate", true);
  const PASSIVE = PrivateSymbol("passive", true);
  const PATH = PrivateSymbol("path", true);
  // Set on an event createEvent made until initEvent initialises it.
  const UNINIT = PrivateSymbol("uninitialized", true);
  // A target that is not a node (an IndexedDB request, say) names the target
  // its events travel on to under this key.
  const EVPARENT = PrivateSymbol("larkspan.eventParent");
  const globalEvalFn = eval;

  // Whether a listener or handler threw during the current dispatch (the
  // events being dispatched are kept by the dispatch native).
  let listenerThrew = false;

  // The handler attributes of body and frameset that belong to the window.
  const WINDOW_EVENTS = new SafeSet(["load", "unload", "beforeunload", "resize", "hashchange", "popstate", "message",
    "error", "storage", "pageshow", "pagehide", "online", "offline", "focus", "blur", "scroll", "afterprint",
    "beforeprint", "languagechange", "messageerror", "rejectionhandled", "unhandledrejection"]);
  // Browser-fired events of these types stay inside the shadow tree of their target.
  const SCOPED_EVENTS = new SafeSet(["load", "error", "abort", "scroll", "scrollend", "change", "reset", "submit",
    "select", "slotchange", "toggle", "beforetoggle", "cancel", "close", "invalid"]);
  const COMMON_HANDLERS = ["abort", "animationcancel", "animationend", "animationiteration", "animationstart",
    "auxclick", "beforeinput", "beforetoggle", "blur", "cancel", "canplay", "canplaythrough", "change", "click",
    "close", "contextmenu", "copy", "cuechange", "cut", "dblclick", "drag", "dragend", "dragenter", "dragleave",
    "dragover", "dragstart", "drop", "durationchange", "emptied", "ended", "error", "focus", "focusin", "focusout",
    "formdata", "gotpointercapture", "input", "invalid", "keydown", "keypress", "keyup", "load", "loadeddata",
    "loadedmetadata", "loadstart", "lostpointercapture", "mousedown", "mouseenter", "mouseleave", "mousemove",
    "mouseout", "mouseover", "mouseup", "paste", "pause", "play", "playing", "pointercancel", "pointerdown",
    "pointerenter", "pointerleave", "pointermove", "pointerout", "pointerover", "pointerup", "progress",
    "ratechange", "reset", "resize", "scroll", "scrollend", "securitypolicyviolation", "seeked", "seeking",
    "select", "selectionchange", "selectstart", "slotchange", "stalled", "submit", "suspend", "timeupdate",
    "toggle", "transitioncancel", "transitionend", "transitionrun", "transitionstart", "volumechange", "waiting",
    "wheel"];
  const ELEMENT_HANDLERS = new SafeSet(COMMON_HANDLERS);
  // Every name some prototype has an on-property for: only these compile
  // inline handlers from "on..." attributes.
  const HANDLER_TYPES = new SafeSet();

  // An init dictionary: an object, or none; any other value is refused.
  function isEventInit(init, table) {
    if (init === null || init === undefined) return {};
    if (typeof init === "object" || typeof init === "function") return init;
    const name = TABLE_CLASSES.get(table) || "Event";
    throw new TypeError("Failed to construct '" + name + "': The provided value is not of type '" + name + "Init'.");
  }
  // An event is being dispatched from its first phase to the end of its
  // dispatch, which leaves its phase NONE again.
  function dispatching(e) { return e !== null && typeof e === "object" && e.eventPhase !== 0; }
  // The fields of a new event are set by one native call (evInit) from the
  // table of the built-in class being constructed: the fields every event
  // starts with, then those of each subclass down to that class. The
  // outermost built-in constructor of a construction names its table for the
  // base constructor, which takes it when new.target still matches.
  // A built-in class constructed as itself (no page subclass) has its event
  // made natively in one step (evConstruct), with the same fields and reads,
  // unless the native declines.
  // The constructors count their arguments through a rest parameter: an
  // `arguments` object would be made, with its three properties, on every
  // construction. Each keeps the length its two named parameters gave it.
  let pendingTable = null, pendingFor = null;
  const evConstruct = N.evConstruct;
  const CTOR_LENGTH = { value: 2, writable: false, enumerable: false, configurable: true };
  class Event {
    constructor(...args) {
      const table = pendingFor === new.target ? pendingTable : BASE_FIELDS;
      pendingTable = pendingFor = null;
      if (args.length < 1) {
        throw new TypeError("Failed to construct '" + new.target.name + "': 1 argument required, but only 0 present.");
      }
      const type = args[0], init = args.length > 1 ? args[1] : undefined;
      if (new.target === Event) {
        const made = evConstruct(Event, type, init);
        if (made !== undefined) return made;
      }
      N.evInit(this, type, isEventInit(init, table), table);
    }
    get srcElement() { return this.target; }
    get returnValue() { return !this.defaultPrevented; }
    set returnValue(v) { if (!v) this.preventDefault(); }
    get cancelBubble() { return this[STOP]; }
    set cancelBubble(v) { if (v) this[STOP] = true; }
    preventDefault() { if (this.cancelable && !this[PASSIVE]) this.defaultPrevented = true; }
    stopPropagation() { this[STOP] = true; }
    stopImmediatePropagation() { this[STOP] = this[STOP_NOW] = true; }
    composedPath() {
      // The path of an event being dispatched is written on it when asked for.
      if (this !== null && typeof this === "object") N.evPath(this);
      const path = this[PATH];
      if (!path || path.length === 0) return [];
      return visiblePath(path, this.currentTarget);
    }
    // Ignored while the event is dispatched; else a fresh start: neither
    // stopped nor canceled.
    initEvent(type, bubbles, cancelable) {
      if (dispatching(this)) return;
      if (this[UNINIT]) this[UNINIT] = false;
      this.type = String(type);
      this.bubbles = !!bubbles;
      this.cancelable = !!cancelable;
      this[STOP] = this[STOP_NOW] = false;
      this.defaultPrevented = false;
    }
  }
  defineProp(Event, "length", CTOR_LENGTH);
  // The closed shadow trees an item of a path opens (1: the item is a
  // closed root) or leaves (-1: a slot inside a closed tree), going from
  // the target outwards.
  function closedStep(item) {
    const id = item === null || typeof item !== "object" ? undefined : item[ID];
    if (id === undefined) return 0;
    const t = N.nt(id);
    if (t === 11) return N.host(id) >= 0 && N.smode(id) === "closed" ? 1 : 0;
    if (t !== 1 || N.tag(id) !== "slot") return 0;
    const root = N.root(id);
    return N.nt(root) === 11 && N.host(root) >= 0 && N.smode(root) === "closed" ? -1 : 0;
  }
  // The items of the path (target first) a listener on `current` may see:
  // none inside a closed shadow tree that `current` is outside of.
  function visiblePath(path, current) {
    let at = -1, level = 0;
    for (let i = path.length - 1; i >= 0; i--) {
      const step = closedStep(path[i]);
      if (step === 1) level++;
      if (path[i] === current) { at = i; break; }
      if (step === -1) level--;
    }
    if (at < 0) return path.slice();
    const out = [];
    let hidden = level, max = level;
    for (let i = at - 1; i >= 0; i--) {
      const step = closedStep(path[i]);
      if (step === 1) hidden++;
      if (hidden <= max) out.push(path[i]);
      if (step === -1 && --hidden < max) max = hidden;
    }
    out.reverse();
    out.push(current);
    hidden = max = level;
    for (let i = at + 1; i < path.length; i++) {
      const step = closedStep(path[i]);
      if (step === -1) hidden++;
      if (hidden <= max) out.push(path[i]);
      if (step === 1 && --hidden < max) max = hidden;
    }
    return out;
  }
  defConstants(Event, { NONE: 0, CAPTURING_PHASE: 1, AT_TARGET: 2, BUBBLING_PHASE: 3 });
  const PRIVATE_FIELDS = [STOP, STOP_NOW, PASSIVE, PATH];

  // Conversions of init dictionary members.
  const num = v => { const n = +v; return n === n ? n : 0; };
  const int = v => v | 0;
  const flag = v => !!v;
  const orNull = v => (v === undefined ? null : v);
  const orEmpty = v => (v === undefined ? "" : String(v));
  const orList = v => (v === undefined ? [] : v);
  // The defaults of the conversions `or` made, by conversion.
  const OR_DEFAULTS = new SafeMap();
  const or = dflt => {
    const conversion = v => (v === undefined ? dflt : v);
    OR_DEFAULTS.set(conversion, dflt);
    return conversion;
  };
  const notFalse = v => v !== false;
  // WebIDL's restricted double, short, unsigned short and unsigned long.
  const finiteDouble = v => {
    if (v === undefined) return 0;
    const n = +v;
    if (n - n !== 0) throw new TypeError("The provided double value is non-finite.");
    return n;
  };
  const flooredDouble = v => Math.floor(finiteDouble(v));
  const toShort = v => {
    const s = (v << 16) >> 16;
    return s === -1 ? 0 : s;
  };
  const toUnsignedShort = v => v & 0xffff;
  const toUnsignedLong = v => v >>> 0;
  // A mouse event's legacy button number: its button + 1.
  const mouseWhich = (v, i, ev) => (ev.button + 1) >>> 0;
  // Fields made from the event alone: their init members are not read.
  const NOT_READ = new SafeSet();
  const notRead = conversion => {
    NOT_READ.add(conversion);
    return conversion;
  };
  const MODIFIERS = [["ctrlKey", flag], ["shiftKey", flag], ["altKey", flag], ["metaKey", flag]];

  // A field table is compiled once per class (evTable) from a flat list:
  // key, how the value is made, the conversion in script (run for members
  // the native does not convert itself) and what the native way needs
  // besides: the default of an `or` conversion.
  const NATIVE_CONVERSIONS = new SafeMap([[num, 0], [int, 1], [flag, 2], [orNull, 3], [orEmpty, 4], [orList, 5],
    [notFalse, 9], [mouseWhich, 10], [flooredDouble, 11], [toShort, 12], [toUnsignedShort, 13], [toUnsignedLong, 14]]);
  const FIELD_NOT_READ = 15;
  const FIELD_CALL = 7, FIELD_OR = 8;
  // The fields of each class with those of its bases, base first, each
  // [key, conversion, level]: the level of the init dictionary it comes
  // from (the modifier keys' sits between a class and its base).
  const CLASS_FIELDS = new SafeMap([[Event, []]]);
  const CLASS_LEVELS = new SafeMap([[Event, 0]]);
  const MODIFIER_KEYS = new SafeSet(["ctrlKey", "shiftKey", "altKey", "metaKey"]);
  // The init's members are read as dictionaries are: level by level, base
  // first, each level's in code unit order; the fields are made afterwards
  // in their own order.
  function readOrder(fields) {
    const order = [];
    for (let i = 0; i < fields.length; i++) {
      const conversion = fields[i][1];
      if (conversion !== mouseWhich && !NOT_READ.has(conversion)) order.push(i);
    }
    return order.sort((a, b) => fields[a][2] - fields[b][2] ||
      (fields[a][0] < fields[b][0] ? -1 : fields[a][0] > fields[b][0] ? 1 : 0));
  }
  function fieldTable(fields) {
    const table = [];
    for (let i = 0; i < fields.length; i++) {
      const key = fields[i][0], conversion = fields[i][1];
      const kind = NATIVE_CONVERSIONS.get(conversion);
      if (OR_DEFAULTS.has(conversion)) table.push(key, FIELD_OR, conversion, OR_DEFAULTS.get(conversion));
      else if (NOT_READ.has(conversion)) table.push(key, FIELD_NOT_READ, conversion, int);
      else table.push(key, kind === undefined ? FIELD_CALL : kind, conversion, int);
    }
    return N.evTable(table, PRIVATE_FIELDS, readOrder(fields));
  }
  const BASE_FIELDS = fieldTable([]);
  // The table of each built-in class, handed to the dispatch native so that
  // the events the browser fires are made without running the constructors.
  const CLASS_TABLES = new SafeMap([[Event, BASE_FIELDS]]);
  // The class of each table, which names the init dictionary it refuses.
  const TABLE_CLASSES = new SafeMap([[BASE_FIELDS, "Event"]]);

  // One subclass: its construction sets the base's fields, then those of
  // each subclass down to this one, `fields` last (each a [name, conversion
  // of the init's member, called with the member, the init and the event]),
  // in order; `members` go on the prototype, `constants` on both.
  function eventClass(name, Base, fields, members, constants) {
    // A subclass may make a field of its base otherwise: in its place, or
    // last when it is made from the fields before it (`which`).
    const all = CLASS_FIELDS.get(Base).slice();
    const level = CLASS_LEVELS.get(Base) + 1;
    for (const [key, conversion] of fields) {
      const k = all.findIndex(g => g[0] === key);
      if (k < 0) all.push([key, conversion, MODIFIER_KEYS.has(key) ? level - 0.5 : level]);
      else if (conversion !== mouseWhich && !NOT_READ.has(conversion)) all[k] = [key, conversion, all[k][2]];
      else all.splice(k, 1), all.push([key, conversion, level]);
    }
    const table = fieldTable(all);
    const C = {
      [name]: class extends Base {
        constructor(...args) {
          if (args.length < 1) {
            throw new TypeError("Failed to construct '" + name + "': 1 argument required, but only 0 present.");
          }
          const type = args[0], init = args.length > 1 ? args[1] : undefined;
          if (new.target === C) {
            const made = evConstruct(C, type, init);
            if (made !== undefined) return made;
          }
          if (pendingFor !== new.target) {
            pendingTable = table;
            pendingFor = new.target;
          }
          super(type, init);
        }
      },
    }[name];
    defineProp(C, "length", CTOR_LENGTH);
    CLASS_FIELDS.set(C, all);
    CLASS_LEVELS.set(C, level);
    CLASS_TABLES.set(C, table);
    TABLE_CLASSES.set(table, name);
    if (members) defProps(C.prototype, members);
    if (constants) defConstants(C, constants);
    return C;
  }
  function modifierState(key) {
    key = String(key);
    return key === "Control" ? this.ctrlKey : key === "Shift" ? this.shiftKey : key === "Alt" ? this.altKey
      : key === "Meta" ? this.metaKey : false;
  }

  // `which` is the legacy number of the class (0 here), never an init member.
  const UIEvent = eventClass("UIEvent", Event, [["view", orNull], ["detail", int], ["which", notRead(() => 0)]]);
  // The coordinates of a mouse event are whole pixels; a pointer event's are not.
  const MouseEvent = eventClass("MouseEvent", UIEvent, [["screenX", flooredDouble], ["screenY", flooredDouble],
    ["clientX", flooredDouble], ["clientY", flooredDouble], ["button", toShort], ["buttons", toUnsignedShort],
    ["relatedTarget", orNull], ["movementX", int], ["movementY", int], ...MODIFIERS, ["which", mouseWhich]], {
    get x() { return this.clientX; },
    get y() { return this.clientY; },
    get pageX() { return this.clientX + scrollOffset()[0]; },
    get pageY() { return this.clientY + scrollOffset()[1]; },
    get offsetX() { return this.clientX - targetBox(this.target)[0]; },
    get offsetY() { return this.clientY - targetBox(this.target)[1]; },
    getModifierState: modifierState,
    initMouseEvent(type, bubbles, cancelable, view, detail, screenX, screenY, clientX, clientY, ctrlKey, altKey,
      shiftKey, metaKey, button, relatedTarget) {
      if (dispatching(this)) return;
      this.initEvent(type, bubbles, cancelable);
      Object.assign(this, { view: orNull(view), detail: int(detail), screenX: num(screenX), screenY: num(screenY),
        clientX: num(clientX), clientY: num(clientY), ctrlKey: !!ctrlKey, altKey: !!altKey, shiftKey: !!shiftKey,
        metaKey: !!metaKey, button: int(button), relatedTarget: orNull(relatedTarget) });
    },
  });
  function scrollOffset() { return typeof N.scroll === "function" ? N.scroll() : [0, 0]; }
  function targetBox(t) {
    if (t && typeof t.getBoundingClientRect === "function") {
      const r = t.getBoundingClientRect();
      if (r) return [r.left, r.top];
    }
    return [0, 0];
  }
  const PointerEvent = eventClass("PointerEvent", MouseEvent, [["screenX", finiteDouble], ["screenY", finiteDouble],
    ["clientX", finiteDouble], ["clientY", finiteDouble], ["pointerId", v => (v === undefined ? 1 : int(v))],
    ["pointerType", or("mouse")], ["isPrimary", notFalse], ["width", v => (v === undefined ? 1 : finiteDouble(v))],
    ["height", v => (v === undefined ? 1 : finiteDouble(v))], ["pressure", v => Math.fround(finiteDouble(v))],
    ["tiltX", int], ["tiltY", int]], {
    getCoalescedEvents() { return [this]; },
    getPredictedEvents() { return []; },
  });
  const WheelEvent = eventClass("WheelEvent", MouseEvent, [["deltaX", finiteDouble], ["deltaY", finiteDouble],
    ["deltaZ", finiteDouble], ["deltaMode", toUnsignedLong]], null,
  { DOM_DELTA_PIXEL: 0, DOM_DELTA_LINE: 1, DOM_DELTA_PAGE: 2 });

  // Legacy key codes of named keys and punctuation.
  const KEY_CODES = { Backspace: 8, Tab: 9, Enter: 13, Shift: 16, Control: 17, Alt: 18, Pause: 19, CapsLock: 20,
    Escape: 27, " ": 32, PageUp: 33, PageDown: 34, End: 35, Home: 36, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39,
    ArrowDown: 40, Insert: 45, Delete: 46, Meta: 91, ";": 186, "=": 187, ",": 188, "-": 189, ".": 190, "/": 191,
    "`": 192, "[": 219, "\\": 220, "]": 221, "'": 222 };
  for (let f = 1; f <= 12; f++) KEY_CODES["F" + f] = 111 + f;
  function keyCodeOf(v, ev) {
    if (v !== undefined) return int(v);
    const key = ev.key;
    if (ev.type === "keypress") return key.length === 1 ? key.charCodeAt(0) : key === "Enter" ? 13 : 0;
    if (hasOwn(KEY_CODES, key)) return KEY_CODES[key];
    if (key.length === 1) {
      const up = key.toUpperCase();
      if (/^[A-Z0-9]$/.test(up)) return up.charCodeAt(0);
    }
    return 0;
  }
  const KeyboardEvent = eventClass("KeyboardEvent", UIEvent, [["key", orEmpty], ["code", orEmpty],
    ["location", toUnsignedLong], ["repeat", flag], ["isComposing", flag], ...MODIFIERS,
    ["keyCode", (v, i, ev) => keyCodeOf(v, ev)],
    ["charCode", (v, i, ev) => (v !== undefined ? int(v) : ev.type === "keypress" ? ev.keyCode : 0)],
    ["which", notRead((v, i, ev) => ev.keyCode)]], { getModifierState: modifierState },
  { DOM_KEY_LOCATION_STANDARD: 0, DOM_KEY_LOCATION_LEFT: 1, DOM_KEY_LOCATION_RIGHT: 2, DOM_KEY_LOCATION_NUMPAD: 3 });
  const FocusEvent = eventClass("FocusEvent", UIEvent, [["relatedTarget", orNull]]);
  const InputEvent = eventClass("InputEvent", UIEvent, [["data", orNull], ["inputType", orEmpty],
    ["isComposing", flag], ["dataTransfer", orNull]], { getTargetRanges() { return []; } });
  const CompositionEvent = eventClass("CompositionEvent", UIEvent, [["data", orEmpty]]);
  const TouchEvent = eventClass("TouchEvent", UIEvent, [["touches", orList], ["targetTouches", orList],
    ["changedTouches", orList], ...MODIFIERS]);
  const CustomEvent = eventClass("CustomEvent", Event, [["detail", orNull]], {
    initCustomEvent(type, bubbles, cancelable, detail) {
      if (dispatching(this)) return;
      this.initEvent(type, bubbles, cancelable);
      this.detail = orNull(detail);
    },
  });
  const ErrorEvent = eventClass("ErrorEvent", Event, [["message", orEmpty], ["filename", orEmpty],
    ["lineno", int], ["colno", int], ["error", orNull]]);
  const PromiseRejectionEvent = eventClass("PromiseRejectionEvent", Event, [["promise", v => v],
    ["reason", v => v]]);
  // A message's ports: any iterable, kept as a frozen list.
  const portSequence = v => (v === undefined ? [] : v !== null && typeof v === "object" &&
    typeof v[Symbol.iterator] === "function" ? Object.freeze(Array.from(v)) : v);
  const MessageEvent = eventClass("MessageEvent", Event, [["data", orNull], ["origin", orEmpty],
    ["lastEventId", orEmpty], ["source", orNull], ["ports", portSequence]]);
  // A socket's closing: the code as a 32-bit integer, a falsy reason as "".
  const CloseEvent = eventClass("CloseEvent", Event, [["code", int], ["reason", v => (v ? String(v) : "")],
    ["wasClean", flag]]);
  const HashChangeEvent = eventClass("HashChangeEvent", Event, [["oldURL", orEmpty], ["newURL", orEmpty]]);
  const PopStateEvent = eventClass("PopStateEvent", Event, [["state", orNull]]);
  const PageTransitionEvent = eventClass("PageTransitionEvent", Event, [["persisted", flag]]);
  const ProgressEvent = eventClass("ProgressEvent", Event, [["lengthComputable", flag], ["loaded", num],
    ["total", num]]);
  const SubmitEvent = eventClass("SubmitEvent", Event, [["submitter", orNull]]);
  const nullOrText = v => (v === undefined || v === null ? null : String(v));
  const StorageEvent = eventClass("StorageEvent", Event, [["key", nullOrText], ["oldValue", nullOrText],
    ["newValue", nullOrText], ["url", orEmpty], ["storageArea", orNull]]);
  const AnimationEvent = eventClass("AnimationEvent", Event, [["animationName", orEmpty], ["elapsedTime", num],
    ["pseudoElement", orEmpty]]);
  const TransitionEvent = eventClass("TransitionEvent", Event, [["propertyName", orEmpty], ["elapsedTime", num],
    ["pseudoElement", orEmpty]]);
  const ClipboardEvent = eventClass("ClipboardEvent", Event, [["clipboardData", orNull]]);
  const DragEvent = eventClass("DragEvent", MouseEvent, [["dataTransfer", orNull]]);
  const FormDataEvent = eventClass("FormDataEvent", Event, [["formData", v => v]]);
  const ToggleEvent = eventClass("ToggleEvent", Event, [["oldState", orEmpty], ["newState", orEmpty]]);
  const SecurityPolicyViolationEvent = eventClass("SecurityPolicyViolationEvent", Event, [["documentURI", orEmpty],
    ["referrer", orEmpty], ["blockedURI", orEmpty], ["violatedDirective", orEmpty], ["effectiveDirective", orEmpty],
    ["originalPolicy", orEmpty], ["sourceFile", orEmpty], ["sample", orEmpty], ["disposition", orEmpty],
    ["statusCode", int], ["lineNumber", int], ["columnNumber", int]]);

  const EVENTS_BY_NAME = { Event, UIEvent, MouseEvent, PointerEvent, WheelEvent, KeyboardEvent, FocusEvent,
    InputEvent, CompositionEvent, TouchEvent, CustomEvent, ErrorEvent, PromiseRejectionEvent, MessageEvent,
    HashChangeEvent, PopStateEvent, PageTransitionEvent, ProgressEvent, SubmitEvent, StorageEvent, AnimationEvent,
    TransitionEvent, ClipboardEvent, DragEvent, FormDataEvent, ToggleEvent, CloseEvent, SecurityPolicyViolationEvent };
  for (const [name, C] of Object.entries(EVENTS_BY_NAME)) {
    defineProp(C.prototype, Symbol.toStringTag, { value: name, configurable: true });
  }

  // An event of class C as createEvent makes it: not dispatched before an initEvent.
  function uninitializedEvent(C) {
    const e = new C("");
    e[UNINIT] = true;
    return e;
  }

  // ---- listener storage ----
  function ownMap(target, key) { return hasOwn(target, key) ? target[key] : undefined; }
  function listenerMap(target) {
    let map = ownMap(target, LIS);
    if (!map) {
      map = Object.create(null);
      defineProp(target, LIS, { value: map, configurable: true });
    }
    return map;
  }
  function flatten(options) {
    if (options !== null && (typeof options === "object" || typeof options === "function")) {
      return { capture: !!options.capture, once: !!options.once, passive: !!options.passive, signal: options.signal };
    }
    return { capture: !!options, once: false, passive: false, signal: undefined };
  }
  function dropRecord(target, type, record) {
    record.removed = true;
    const list = ownMap(target, LIS) && target[LIS][type];
    const i = list ? list.indexOf(record) : -1;
    if (i >= 0) list.splice(i, 1);
  }
  class EventTarget {
    addEventListener(type, callback, options) {
      const self = this === undefined || this === null ? G : this;
      if (callback === null || callback === undefined) return;
      const o = flatten(options);
      if (o.signal && o.signal.aborted) return;
      type = String(type);
      const map = listenerMap(self);
      const list = map[type] || (map[type] = []);
      if (list.some(r => r.callback === callback && r.capture === o.capture)) return;
      const record = { callback, capture: o.capture, once: o.once, passive: o.passive, removed: false };
      list.push(record);
      if (o.signal && typeof o.signal.addEventListener === "function") {
        o.signal.addEventListener("abort", () => self.removeEventListener(type, callback, { capture: o.capture }));
      }
    }
    removeEventListener(type, callback, options) {
      const self = this === undefined || this === null ? G : this;
      // A null callback marks the place of the handler (see handlerSlot).
      if (callback === null || callback === undefined) return;
      const capture = flatten(options).capture;
      const list = ownMap(self, LIS) && self[LIS][String(type)];
      if (!list) return;
      const record = list.find(r => r.callback === callback && r.capture === capture);
      if (record) dropRecord(self, String(type), record);
    }
    dispatchEvent(event) {
      if (!(event instanceof Event) && !N.evForeign(event)) {
        throw new TypeError("Failed to execute 'dispatchEvent' on 'EventTarget': parameter 1 is not of type 'Event'.");
      }
      if (event[UNINIT]) {
        throw domErr("InvalidStateError", "Failed to execute 'dispatchEvent' on 'EventTarget': The event provided is uninitialized.");
      }
      const notCanceled = N.evDispatchUntrusted(this === undefined || this === null ? G : this, event);
      if (notCanceled === null) {
        throw domErr("InvalidStateError", "Failed to execute 'dispatchEvent' on 'EventTarget': The event is already being dispatched.");
      }
      return notCanceled;
    }
  }

  // ---- dispatch ----
  // The dispatch native walks the path (with its shadow retargeting), runs
  // the capture, target and bubble phases over the listener records and
  // handlers kept under LIS and HND, and keeps the events being dispatched;
  // it calls back here for wrappers, handler attributes, the window's error
  // handler, reporting and dropping a `once` record.
  function isNodeWrapper(t) { return t !== null && typeof t === "object" && hasOwn(t, ID); }
  function hostOf(id) { return typeof N.host === "function" ? N.host(id) : -1; }
  function dispatch(t, e) { return N.dispatch(t, e); }
  function reportListenerError(err) {
    listenerThrew = true;
    reportError(err);
  }
  // The window's onerror gets the parts of an ErrorEvent and cancels it by
  // answering true.
  function runGlobalError(fn, x, e) {
    const atGlobalError = e instanceof ErrorEvent;
    let answer;
    try {
      answer = atGlobalError ? ReflectApply(fn, x, [e.message, e.filename, e.lineno, e.colno, e.error]) : ReflectApply(fn, x, [e]);
    } catch (err) {
      reportListenerError(err);
      return;
    }
    if (answer === (atGlobalError ? true : false)) e.preventDefault();
  }

  // ---- event handler properties and attributes ----
  function handlerOf(x, type) {
    const map = ownMap(x, HND);
    if (map && type in map) return map[type];
    return inlineHandler(x, type);
  }
  function defineHandlers(proto, names, redirect) {
    for (const name of names) {
      HANDLER_TYPES.add(name);
      const holder = self => (redirect ? redirect(self, name) : self === undefined || self === null ? G : self);
      accessor(proto, "on" + name, function () {
        const t = holder(this);
        return t === undefined || t === null ? null : handlerOf(t, name);
      }, function (value) {
        const t = holder(this);
        if (t === undefined || t === null) return;
        let map = ownMap(t, HND);
        if (!map) {
          map = Object.create(null);
          defineProp(t, HND, { value: map });
        }
        const fn = typeof value === "function" || (typeof value === "object" && value !== null) ? value : null;
        // A handler attribute still in force keeps its place before the listeners.
        const handlers = ownMap(t, HND);
        placeHandler(t, name, fn !== null, (!handlers || !(name in handlers)) && hasHandlerAttribute(t, name));
        map[name] = fn;
      });
    }
  }
  // A handler runs among the listeners of its type where it was first set:
  // its place is a record with a null callback in the listener list. A
  // handler attribute the parser set has no record and runs before every
  // listener (none could have been added before it).
  function handlerSlot(t, type) {
    const list = ownMap(t, LIS) && t[LIS][type];
    return list ? list.find(r => r.callback === null) : undefined;
  }
  function placeHandler(t, type, set, first) {
    const slot = handlerSlot(t, type);
    if (!set) {
      if (slot) dropRecord(t, type, slot);
      return;
    }
    if (slot) return;
    const map = listenerMap(t);
    const list = map[type] || (map[type] = []);
    const record = { callback: null, capture: false, once: false, passive: false, removed: false };
    if (first) list.unshift(record);
    else list.push(record);
  }
  // A handler attribute set or removed on the element `id` (wrapper `w`, if
  // any): a new one takes the last place, a changed one keeps its place, a
  // removed one takes the handler with it.
  function handlerAttributeChanged(id, w, type, old, value) {
    let t = w;
    if (WINDOW_EVENTS.has(type) && N.tag(id) === "body") {
      const body = W(0) && W(0).body;
      if (!body || body[ID] !== id) return;
      t = G;
    }
    if (!t) return;
    const handlers = ownMap(t, HND);
    const cleared = handlers && type in handlers && handlers[type] === null;
    if (handlers) delete handlers[type];
    if (value === null) placeHandler(t, type, false, false);
    else if (old === null || cleared) placeHandler(t, type, true, false);
  }
  function hasHandlerAttribute(x, type) {
    if (!HANDLER_TYPES.has(type)) return false;
    let scope = x;
    if (x === G) {
      if (!WINDOW_EVENTS.has(type)) return false;
      scope = W(0) && W(0).body;
      if (!scope) return false;
    } else if (!isElementWrapper(x)) {
      return false;
    }
    return N.attr(scope[ID], "on" + type) !== undefined;
  }
  function isElementWrapper(t) { return isNodeWrapper(t) && N.nt(t[ID]) === 1; }
  function inlineHandler(x, type) {
    if (!CFG.scripting || !HANDLER_TYPES.has(type)) return null;
    let scope;
    if (x === G) {
      if (!WINDOW_EVENTS.has(type)) return null;
      scope = W(0) && W(0).body;
      if (!scope) return null;
    } else if (isElementWrapper(x)) {
      // The body's window handlers belong to the window; an element compiles
      // only the attributes of handlers it has.
      if (WINDOW_EVENTS.has(type) && N.tag(x[ID]) === "body") return null;
      if (!ELEMENT_HANDLERS.has(type) && !(("on" + type) in x)) return null;
      scope = x;
    } else {
      return null;
    }
    const text = N.attr(scope[ID], "on" + type);
    if (text === undefined) return null;
    let cache = ownMap(scope, INL);
    if (!cache) {
      cache = Object.create(null);
      defineProp(scope, INL, { value: cache });
    }
    const hit = cache[type];
    if (hit && hit.text === text) return hit.fn;
    const fn = compileHandler(scope, type, text, x === G && type === "error");
    cache[type] = { text, fn };
    return fn;
  }
  // Compiles attribute text as the body of a function of `event`, inside the
  // scopes of the document, the form owner and the element; its errors name
  // the document and the attribute's place in it. The window's error
  // handler also names the other four values it is called with.
  function compileHandler(el, type, text, windowError) {
    const params = windowError ? "event, source, lineno, colno, error" : "event";
    if (!N.cspInline("script-src-attr", text, el[ID], "inline event handler")) return null;
    try {
      const make = N.compileHandler(el[ID], "document", "form", "element",
        "with (document) with (form) with (element) return function (" + params + ") {\n" + text + "\n};");
      const form = (el.form !== undefined && el.form !== null && typeof el.form === "object") ? el.form : {};
      return named(make(W(0) || {}, form, el), "on" + type);
    } catch (err) {
      reportError(err);
      return null;
    }
  }

  // ---- how the rest of the prelude fires and asks ----
  // A trusted event of `cls` (Event when none) made from the type and init,
  // or an event already made, dispatched at the target; answers the event.
  function fire(target, type, init, cls) {
    const e = type instanceof Event ? type : N.evMake(cls || Event, type, init);
    e.isTrusted = true;
    dispatch(target, e);
    return e;
  }
  function dispatchIdb(target, e) {
    const outer = listenerThrew;
    listenerThrew = false;
    e.isTrusted = true;
    try {
      dispatch(target, e);
      return listenerThrew;
    } finally {
      listenerThrew = outer;
    }
  }
  function idbListens(target, type) {
    for (let t = target; t; t = t[EVPARENT]) {
      const map = ownMap(t, LIS);
      if (map && map[type] && map[type].length > 0) return true;
      const handlers = ownMap(t, HND);
      if (handlers && typeof handlers[type] === "function") return true;
    }
    return false;
  }

  for (const [name, C] of Object.entries(EVENTS_BY_NAME)) expose(name, C);
  expose("EventTarget", EventTarget);
  // The window's `event`: the event being dispatched, undefined outside one.
  defineProp(G, "event", { get: () => N.evCurrent(), configurable: true, enumerable: false });
  N.evSetup(ID, LIS, HND, STOP, STOP_NOW, PASSIVE, PATH, EVPARENT, G, W, inlineHandler, runGlobalError,
    reportListenerError, dropRecord, [...SCOPED_EVENTS], [...CLASS_TABLES].flat(), [...WINDOW_EVENTS]);
