// IndexedDB over its own native table N. This build keeps no databases, so
// the native side denies IndexedDB in every realm (N.ok() is false): the
// factory checks its arguments as usual and then refuses with the
// SecurityError of a realm that may not use the API; database listings
// reject with it, and the storage estimate reports no usage.
export default function initIdb(N, P) {
  "use strict";
  const G = globalThis;
  const { expose, domErr, addTimer, illegal } = P;
  const failure = (op, tail) => "Failed to execute '" + op + "' on 'IDBFactory': " + tail;
  const denied = op => domErr("SecurityError", failure(op, "access to the Indexed Database API is denied in this context."));
  function needArgs(op, args, n) {
    if (args.length < n) {
      throw new TypeError(failure(op, n + " argument" + (n === 1 ? "" : "s") + " required, but only " + args.length +
        " present."));
    }
  }
  // A requested version: finite, within the unsigned long long range, not 0.
  function checkVersion(v) {
    const n = Number(v);
    if (!Number.isFinite(n)) throw new TypeError(failure("open", "Value is not of type 'unsigned long long'."));
    const t = Math.trunc(n);
    if (t < 0 || t > Number.MAX_SAFE_INTEGER) {
      throw new TypeError(failure("open", "Value is outside the 'unsigned long long' value range."));
    }
    if (t === 0) throw new TypeError(failure("open", "The version provided must not be 0."));
    return t;
  }
  // The database side of this build opens nothing even where it allows access.
  const unavailable = () => domErr("UnknownError", "IndexedDB databases are not available in this build.");
  // Settles on a later task, as the factory's queued work does.
  const later = fn => new Promise((resolve, reject) => addTimer(() => {
    try { resolve(fn()); } catch (e) { reject(e); }
  }, 0, [], false));

  let constructing = false;
  class IDBFactory {
    constructor() { if (!constructing) illegal(); }
    open(...args) {
      needArgs("open", args, 1);
      String(args[0]);
      if (args.length > 1 && args[1] !== undefined) checkVersion(args[1]);
      if (!N.ok()) throw denied("open");
      throw unavailable();
    }
    deleteDatabase(...args) {
      needArgs("deleteDatabase", args, 1);
      String(args[0]);
      if (!N.ok()) throw denied("deleteDatabase");
      throw unavailable();
    }
    databases() {
      if (!N.ok()) return Promise.reject(denied("databases"));
      return later(() => JSON.parse(N.list()).map(([name, version]) => ({ name, version })));
    }
  }
  Object.defineProperty(IDBFactory.prototype, Symbol.toStringTag, { value: "IDBFactory", configurable: true });
  constructing = true;
  const factory = new IDBFactory();
  constructing = false;

  expose("IDBFactory", IDBFactory);
  Object.defineProperty(G, "indexedDB", { get: () => factory, configurable: true, enumerable: true });

  const storage = G.navigator && G.navigator.storage;
  if (storage) {
    storage.estimate = () => later(() => {
      const usage = N.usage();
      return { quota: N.quota(), usage, usageDetails: usage !== 0 ? { indexedDB: usage } : {} };
    });
  }
}
