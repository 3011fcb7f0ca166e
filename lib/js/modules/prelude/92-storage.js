// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- storage: the Storage class, localStorage and sessionStorage ----
  const STORAGE_KIND = PrivateSymbol("storage.kind");
  function storageKind(s) {
    const kind = s !== null && typeof s === "object" ? s[STORAGE_KIND] : undefined;
    if (kind !== 0 && kind !== 1) throw new TypeError("Illegal invocation");
    return kind;
  }
  function storageArgs(args, n, method) {
    if (args.length < n) {
      throw new TypeError("Failed to execute '" + method + "' on 'Storage': " + n + " argument" + (n > 1 ? "s" : "") +
        " required, but only " + args.length + " present.");
    }
  }
  function storageSet(kind, key, value) {
    key = String(key);
    if (!N.stSet(kind, key, String(value))) {
      throw domErr("QuotaExceededError", "Failed to execute 'setItem' on 'Storage': Setting the value of '" + key +
        "' exceeded the quota.");
    }
  }
  class Storage {
    constructor() { illegal(); }
    get length() { return N.stLen(storageKind(this)); }
    key(index) {
      const kind = storageKind(this);
      storageArgs(arguments, 1, "key");
      const key = N.stKey(kind, index >>> 0);
      return key === undefined ? null : key;
    }
    getItem(key) {
      const kind = storageKind(this);
      storageArgs(arguments, 1, "getItem");
      const value = N.stGet(kind, String(key));
      return value === undefined ? null : value;
    }
    setItem(key, value) {
      const kind = storageKind(this);
      storageArgs(arguments, 2, "setItem");
      storageSet(kind, key, value);
    }
    removeItem(key) {
      const kind = storageKind(this);
      storageArgs(arguments, 1, "removeItem");
      N.stRm(kind, String(key));
    }
    clear() { N.stClear(storageKind(this)); }
  }
  defineProp(Storage.prototype, Symbol.toStringTag, { value: "Storage", configurable: true });
  const ownNames = name => name in Storage.prototype;
  // Named properties of a storage object read and write its items; symbols
  // and the names of the Storage and Object members stay ordinary.
  function storageArea(kind) {
    const target = Object.create(Storage.prototype);
    defineProp(target, STORAGE_KIND, { value: kind });
    return new Proxy(target, {
      get(t, key, receiver) {
        if (typeof key === "symbol" || ownNames(key)) return Reflect.get(t, key, receiver);
        return N.stGet(kind, key);
      },
      set(t, key, value) {
        if (typeof key === "symbol") return Reflect.set(t, key, value);
        storageSet(kind, key, value);
        return true;
      },
      has(t, key) {
        if (typeof key === "symbol") return Reflect.has(t, key);
        return ownNames(key) || N.stGet(kind, key) !== undefined;
      },
      deleteProperty(t, key) {
        if (typeof key === "symbol") return Reflect.deleteProperty(t, key);
        N.stRm(kind, key);
        return true;
      },
      ownKeys(t) { return N.stKeys(kind).concat(Reflect.ownKeys(t)); },
      getOwnPropertyDescriptor(t, key) {
        if (typeof key === "symbol") return Reflect.getOwnPropertyDescriptor(t, key);
        const value = N.stGet(kind, key);
        return value === undefined ? undefined : { value, writable: true, enumerable: true, configurable: true };
      },
      defineProperty(t, key, desc) {
        if (typeof key === "symbol") return reflectDefine(t, key, desc);
        storageSet(kind, key, desc.value);
        return true;
      },
    });
  }
  const localStorage = storageArea(0);
  const sessionStorage = storageArea(1);
  expose("Storage", Storage);
  // A document without an origin of its own is refused at the getter (every
  // storage native refuses it).
  function storageCheck(kind, area) {
    try { N.stLen(kind); } catch (e) { rethrow(e); }
    return area;
  }
  defineProp(G, "localStorage", { get: () => storageCheck(0, localStorage), configurable: true,
    enumerable: true });
  defineProp(G, "sessionStorage", { get: () => storageCheck(1, sessionStorage), configurable: true,
    enumerable: true });
