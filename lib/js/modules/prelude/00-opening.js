// The prelude: builds the Web API of a realm over the native table N. Its init
// runs once per realm and answers the internals P that the later built-in
// modules receive. The init's body is spread over the files of this folder,
// one section each, joined in name order into the single module prelude.js:
// this file opens the function and 99-internals.js closes it.
export default function init(N, CFG) {
  "use strict";

  // ---- opening section: symbols, constants, hooks and small helpers ----
  const G = globalThis;
  // The keys of the layer's internal slots on the objects it makes (a
  // wrapper's node id, an event's flags, a canvas's context): keys no
  // listing of own keys shows, no copy takes along and no proxy trap sees.
  const PrivateSymbol = N.privateSymbol;
  // slotOf(x, key): the slot `key` of x, for a member of the objects that
  // keep it. Any other value is refused with a TypeError, a proxy of such an
  // object too (a private key read through a proxy reaches its target), as
  // other browsers refuse them.
  const slotOf = N.slotOf;
  const ID = PrivateSymbol("larkspan.node");
  const TAG = PrivateSymbol("larkspan.tag");
  // A node's listeners and handlers are kept under keys every realm of the
  // runtime shares: they stay with the node when it moves to another
  // frame's document, whose realm dispatches its events from then on.
  const LIS = PrivateSymbol("larkspan.listeners", true);
  const HND = PrivateSymbol("larkspan.handlers", true);
  const INL = PrivateSymbol("larkspan.inline", true);
  const STY = PrivateSymbol("larkspan.style");
  const CLS = PrivateSymbol("larkspan.classList");
  const DS = PrivateSymbol("larkspan.dataset");
  // A node's live child lists too: they follow the node to another frame's
  // document, and stay its lists there.
  const KIDS = PrivateSymbol("larkspan.kids", true);
  const ECH = PrivateSymbol("larkspan.children", true);
  const ASYNC = PrivateSymbol("larkspan.async");
  const SHEET_ID = PrivateSymbol("larkspan.sheet");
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

  // Built-ins this layer calls while pages run, taken before any page script
  // runs. A page may replace Function.prototype.call, Map.prototype.get, a
  // "get" on Object.prototype and the like; the layer keeps working with the
  // originals, and page code neither runs inside it nor slows it down.
  const ReflectApply = Reflect.apply;
  const ReflectOwnKeys = Reflect.ownKeys;
  const ReflectDefine = Reflect.defineProperty;
  const ObjectDefine = Object.defineProperty;
  const ObjectCreate = Object.create;
  const ObjectGetDescriptor = Object.getOwnPropertyDescriptor;
  const ObjectFreeze = Object.freeze;
  const hasOwn = Object.hasOwn;
  // String methods called as functions with the string first, for the text
  // the layer parses (declarations, dataset names): a page replacing them on
  // String.prototype does not reach it.
  const callOf = f => Function.prototype.call.bind(f);
  const strSlice = callOf(String.prototype.slice), strIndexOf = callOf(String.prototype.indexOf);
  const strTrim = callOf(String.prototype.trim), strStartsWith = callOf(String.prototype.startsWith);
  const strLower = callOf(String.prototype.toLowerCase), strUpper = callOf(String.prototype.toUpperCase);
  const reExec = callOf(RegExp.prototype.exec);
  // The index of `v` in an array, or -1 (a loop: the page's Array.prototype is not used).
  function itemIndex(list, v) {
    for (let i = 0; i < list.length; i++) if (list[i] === v) return i;
    return -1;
  }
  const DESCRIPTOR_FIELDS = ["value", "writable", "get", "set", "enumerable", "configurable"];
  // The descriptor's own fields on an object without a prototype: fields a
  // page put on Object.prototype are not read as part of it.
  function ownDescriptor(d) {
    const out = { __proto__: null };
    for (let i = 0; i < DESCRIPTOR_FIELDS.length; i++) {
      const k = DESCRIPTOR_FIELDS[i];
      if (hasOwn(d, k)) out[k] = d[k];
    }
    return out;
  }
  // Object.defineProperty with the descriptor's own fields only (natively:
  // this runs for every wrapper and list the layer makes).
  const defineProp = N.defineOwn;
  function reflectDefine(obj, key, d) { return ReflectDefine(obj, key, ownDescriptor(d)); }
  function defineProps(obj, descs) {
    const keys = N.slotKeys(descs);
    for (let i = 0; i < keys.length; i++) defineProp(obj, keys[i], descs[keys[i]]);
    return obj;
  }
  function createWith(proto, descs) { return defineProps(ObjectCreate(proto), descs); }
  // Collections of this layer: a subclass whose prototype holds the original
  // methods, found before any the page puts on the built-in prototype.
  function safeCollection(Base, name) {
    const Safe = class extends Base { constructor(items) { super(items); } };
    const keys = ReflectOwnKeys(Base.prototype);
    for (let i = 0; i < keys.length; i++) {
      if (keys[i] !== "constructor") ObjectDefine(Safe.prototype, keys[i], ObjectGetDescriptor(Base.prototype, keys[i]));
    }
    ObjectDefine(Safe, "name", { __proto__: null, value: name });
    return Safe;
  }
  const SafeMap = safeCollection(Map, "SafeMap");
  const SafeSet = safeCollection(Set, "SafeSet");
  const SafeWeakMap = safeCollection(WeakMap, "SafeWeakMap");
  const SafeWeakSet = safeCollection(WeakSet, "SafeWeakSet");
  // The slot keys of this layer's platform objects that no structured clone
  // copies (URLs, form data, bodies, streams, media records, observers),
  // given by any section, the earliest ones too.
  const UNCLONEABLE = new SafeSet();
  function refuseClones(...keys) { for (const k of keys) UNCLONEABLE.add(k); }

  // The own members of the object literal `bag` defined on obj, each as it
  // stands on bag but not enumerable (natively: hundreds for every realm).
  function defProps(obj, bag) { return N.defineMembers(obj, bag); }
  // Interface constants: read-only, enumerable and fixed, on the interface
  // object and, when it has one, on its prototype, so instances read them too.
  function defConstants(C, bag) {
    if (typeof C === "function") N.defineConstants(bag, C, C.prototype);
    else N.defineConstants(bag, C);
    return C;
  }
  function accessor(obj, name, get, set) {
    defineProp(obj, name, { get, set, configurable: true, enumerable: true });
  }
  // The interfaces made global so far; their members become enumerable once
  // every module has built them.
  const INTERFACES = [];
  function expose(name, value) {
    defineProp(G, name, { value, writable: true, configurable: true, enumerable: false });
    if (typeof value === "function") INTERFACES.push(value);
  }
  // The engine's own classes, made before this layer defines anything.
  const ENGINE_OWN_LIST = N.ownFunctions(G);
  // Operations, attributes and constants of the interfaces are enumerable,
  // as on the Web (libraries copy classes with for...in); the constructor,
  // symbol-keyed members and the engine's own classes are left as they are.
  // Each interface's prototype gets its class string ("[object Node]").
  const TO_STRING_TAG = Symbol.toStringTag;
  function showMembers(C) { N.showMembers([C], ENGINE_OWN_LIST, TO_STRING_TAG); }
  // Once every module has built its interfaces: showMembers for each of
  // them (natively, in one call: a realm exposes hundreds). The global
  // object's class string is its interface's (Window.prototype's), not the
  // engine's own "global".
  hooks.interfacesBuilt = function () {
    N.showMembers(INTERFACES, ENGINE_OWN_LIST, TO_STRING_TAG);
    INTERFACES.length = 0;
    const own = ObjectGetDescriptor(G, TO_STRING_TAG);
    if (own !== undefined && own.value === "global") delete G[TO_STRING_TAG];
  };
  // Modules set up the first time a page reaches for one of their globals
  // or members (listed natively until then, where the module makes them) or
  // the built-in layer needs them: by file, what each module placed. The
  // set-up runs after the page's scripts, so it leans on nothing they can
  // replace: the built-ins it takes then are the originals below.
  const ORIGINALS = ObjectFreeze({ __proto__: null, Promise, Symbol, ArrayBuffer, Float64Array, Uint8Array,
    dateNow: Date.now, dateGetTime: Date.prototype.getTime, jsonParse: JSON.parse, jsonStringify: JSON.stringify,
    isArray: Array.isArray, objectToString: Object.prototype.toString, setPrototypeOf: Object.setPrototypeOf,
    freeze: ObjectFreeze, arrayPush: Array.prototype.push, arrayPop: Array.prototype.pop,
    arrayIncludes: Array.prototype.includes, arraySlice: Array.prototype.slice,
    arrayValues: Array.prototype[Symbol.iterator],
    bufferDetached: (ObjectGetDescriptor(ArrayBuffer.prototype, "detached") || {}).get,
    bufferTransfer: ArrayBuffer.prototype.transfer, getPrototypeOf: Object.getPrototypeOf,
    toUpperCase: String.prototype.toUpperCase, toLowerCase: String.prototype.toLowerCase, create: ObjectCreate,
    FinalizationRegistry: typeof FinalizationRegistry === "function" ? FinalizationRegistry : undefined,
    numberProto: Number.prototype, bigIntProto: typeof BigInt === "function" ? BigInt.prototype : undefined,
    dateProto: Date.prototype, stringProto: String.prototype });
  const LATER = new SafeMap();
  function setUpModule(file) {
    if (LATER.has(file)) return LATER.get(file);
    // By object, the descriptors of the members the module placed on it.
    const placed = new SafeMap();
    const made = [];
    LATER.set(file, placed);
    // A member the page deleted or replaced before the set-up stays as the
    // page left it.
    const placeMember = (obj, name, d) => {
      let own = placed.get(obj);
      if (own === undefined) {
        own = ObjectCreate(null);
        placed.set(obj, own);
      }
      own[name] = d;
      if (N.isPending(obj, name)) defineProp(obj, name, d);
    };
    const expose = (name, value) => {
      if (typeof value === "function") made[made.length] = value;
      placeMember(G, name, { value, writable: true, configurable: true, enumerable: false });
    };
    N.setUpModule(file, { __proto__: null, expose, placeMember, Event, EventTarget, nameList, ownKeys: ReflectOwnKeys,
      descriptor: ObjectGetDescriptor, originals: ORIGINALS });
    for (let i = 0; i < made.length; i++) showMembers(made[i]);
    return placed;
  }
  // The first use of obj[key] set up `file`: the member as the module made it.
  function placeLater(file, obj, key) {
    const own = setUpModule(file).get(obj);
    if (own !== undefined && key in own) defineProp(obj, key, own[key]);
  }
  hooks.moduleFirstUse = (file, key, obj) => placeLater(file, obj, key);
  // Members listed on an object at once and made the first time a page uses
  // one (natively: until then the object only lists them, enumerable and
  // configurable): the maker of each such object's members, by object.
  const FIRST_USE = new SafeWeakMap();
  hooks.firstUse = (obj, key) => { FIRST_USE.get(obj)(key); };
  function onFirstUse(obj, keys, make) {
    if (FIRST_USE.has(obj)) throw new Error("the members of an object are made on first use by one maker");
    FIRST_USE.set(obj, make);
    N.defineOnFirstUse(obj, keys);
  }
  function named(fn, name) {
    defineProp(fn, "name", { value: name, configurable: true });
    return fn;
  }
  function illegal() { throw new TypeError("Illegal constructor"); }
  // An interface made as a plain function keeps its prototype for good, as a
  // class does: pages can no longer assign another one.
  function fixPrototype(C) {
    ObjectDefine(C, "prototype", { __proto__: null, writable: false });
    return C;
  }
