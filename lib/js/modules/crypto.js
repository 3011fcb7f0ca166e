// crypto.subtle over the crypto native table N: SubtleCrypto and CryptoKey
// with the method wrapper (receiver and argument-count checks, rejections
// instead of throws, native failures as DOMExceptions) and the algorithm
// name normalisation. Digests are computed by N.digest. This build keeps no
// key material, so no CryptoKey is ever made: key creation rejects with the
// natives' NotSupportedError and every method that takes a key rejects at
// its key argument. Parameter dictionaries are not read.
export default function initCrypto(N) {
  "use strict";
  const G = globalThis;
  if (!G.crypto || typeof G.Crypto !== "function") return;

  // Plain http from a host that is not local gets no crypto.subtle.
  const loc = G.location;
  const host = loc ? String(loc.hostname) : "";
  const local = host === "localhost" || host.endsWith(".localhost") || host === "127.0.0.1" || host === "[::1]" ||
    host.startsWith("127.");
  if (loc && (loc.protocol === "http:" || loc.protocol === "ws:") && !local) {
    delete G.crypto.subtle;
    return;
  }

  const DOMException = G.DOMException;
  let METHOD = "";
  const prefix = () => "Failed to execute '" + METHOD + "' on 'SubtleCrypto': ";
  const typeError = text => new TypeError(prefix() + text);
  const domError = (name, text) => new DOMException(text, name);
  const NATIVE_ERROR = /^(DataError|OperationError|NotSupportedError|InvalidAccessError|SyntaxError|QuotaExceededError): ?([\s\S]*)$/;
  function convert(e) {
    if (e instanceof Error && !(e instanceof TypeError) && !(e instanceof DOMException)) {
      const m = NATIVE_ERROR.exec(e.message);
      if (m) return domError(m[1], m[2]);
    }
    return e;
  }

  // ---- algorithm names ----
  const AES = ["generateKey", "importKey", "exportKey", "encrypt", "decrypt", "wrapKey", "unwrapKey", "get key length"];
  const SIGNING = ["generateKey", "importKey", "exportKey", "sign", "verify"];
  const AGREEING = ["generateKey", "importKey", "exportKey", "deriveBits"];
  const DERIVING = ["importKey", "deriveBits", "get key length"];
  const OPS = new Map([
    ["AES-CBC", AES], ["AES-CTR", AES], ["AES-GCM", AES],
    ["AES-KW", ["generateKey", "importKey", "exportKey", "wrapKey", "unwrapKey", "get key length"]],
    ["HMAC", ["generateKey", "importKey", "exportKey", "sign", "verify", "get key length"]],
    ["RSASSA-PKCS1-v1_5", SIGNING], ["RSA-PSS", SIGNING],
    ["RSA-OAEP", ["generateKey", "importKey", "exportKey", "encrypt", "decrypt", "wrapKey", "unwrapKey"]],
    ["ECDSA", SIGNING], ["ECDH", AGREEING], ["Ed25519", SIGNING], ["X25519", AGREEING],
    ["SHA-1", ["digest"]], ["SHA-256", ["digest"]], ["SHA-384", ["digest"]], ["SHA-512", ["digest"]],
    ["PBKDF2", DERIVING], ["HKDF", DERIVING],
  ]);
  const CANONICAL = new Map([...OPS.keys()].map(name => [name.toUpperCase(), name]));
  function normalize(op, algorithm) {
    const a = typeof algorithm === "string" ? { name: algorithm } : algorithm;
    if (a === null || (typeof a !== "object" && typeof a !== "function")) {
      throw domError("NotSupportedError", prefix() + "Algorithm: Unrecognized name");
    }
    const name = a.name;
    if (typeof name !== "string") throw typeError("Algorithm: name: Missing or not a string");
    const canonical = CANONICAL.get(name.toUpperCase());
    if (canonical === undefined) throw domError("NotSupportedError", prefix() + "Algorithm: Unrecognized name");
    if (!OPS.get(canonical).includes(op)) {
      throw domError("NotSupportedError", prefix() + canonical + ": Unsupported operation: " + op);
    }
    return { name: canonical };
  }

  // ---- argument checks ----
  const SLOTS = new WeakMap();
  const USAGES = ["encrypt", "decrypt", "sign", "verify", "deriveKey", "deriveBits", "wrapKey", "unwrapKey"];
  function keyArgument(value, n) {
    const slots = (typeof value === "object" && value !== null) ? SLOTS.get(value) : undefined;
    if (!slots) throw typeError("parameter " + n + " is not of type 'CryptoKey'.");
    return slots;
  }
  function bytes(value) {
    let view = null;
    if (value instanceof ArrayBuffer) view = new Uint8Array(value);
    else if (ArrayBuffer.isView(value)) view = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    else if (typeof G.SharedArrayBuffer === "function" && value instanceof G.SharedArrayBuffer) view = new Uint8Array(value);
    if (view === null) throw typeError("The provided value is not of type '(ArrayBuffer or ArrayBufferView)'.");
    return view.slice();
  }
  function usages(value) {
    if (value === null || typeof value !== "object" || typeof value[Symbol.iterator] !== "function") {
      throw typeError("The provided value cannot be converted to a sequence.");
    }
    const seen = new Set();
    for (const u of value) {
      const s = String(u);
      if (!USAGES.includes(s)) throw typeError("Invalid keyUsages argument");
      seen.add(s);
    }
    return USAGES.filter(u => seen.has(u));
  }
  function format(value) {
    const f = String(value);
    if (f !== "raw" && f !== "spki" && f !== "pkcs8" && f !== "jwk") throw typeError("Invalid keyFormat argument: " + f);
    return f;
  }
  function keyData(f, value) {
    if (f === "jwk") {
      const isBuffer = value instanceof ArrayBuffer || ArrayBuffer.isView(value) ||
        (typeof G.SharedArrayBuffer === "function" && value instanceof G.SharedArrayBuffer);
      if (value === null || typeof value !== "object" || isBuffer) throw typeError("Key data must be an object for JWK import");
      return value;
    }
    try {
      return bytes(value);
    } catch (_) {
      throw typeError("Key data must be a BufferSource for non-JWK formats");
    }
  }

  // ---- SubtleCrypto ----
  let instance = null;
  class SubtleCrypto {
    constructor() { throw new TypeError("Illegal constructor"); }
  }
  class CryptoKey {
    constructor() { throw new TypeError("Illegal constructor"); }
  }
  // Each method: the receiver and argument count are checked, then its own
  // synchronous steps give the thunk that a promise reaction runs.
  function method(name, required, steps) {
    const f = {
      [name](...args) {
        METHOD = name;
        try {
          if (this !== instance && !(this instanceof SubtleCrypto)) throw new TypeError("Illegal invocation");
          if (args.length < required) {
            throw typeError(required + " arguments required, but only " + args.length + " present.");
          }
          const thunk = steps(...args);
          return Promise.resolve().then(() => {
            try { return thunk(); } catch (e) { throw convert(e); }
          });
        } catch (e) {
          return Promise.reject(convert(e));
        }
      },
    }[name];
    Object.defineProperty(f, "length", { value: required });
    return f;
  }
  const methods = {
    encrypt: method("encrypt", 3, (alg, key) => { normalize("encrypt", alg); keyArgument(key, 2); }),
    decrypt: method("decrypt", 3, (alg, key) => { normalize("decrypt", alg); keyArgument(key, 2); }),
    sign: method("sign", 3, (alg, key) => { normalize("sign", alg); keyArgument(key, 2); }),
    verify: method("verify", 4, (alg, key) => { normalize("verify", alg); keyArgument(key, 2); }),
    digest: method("digest", 2, (alg, data) => {
      const a = normalize("digest", alg);
      const b = bytes(data);
      return () => N.digest(a.name, b);
    }),
    generateKey: method("generateKey", 3, (alg, extractable, keyUsages) => {
      usages(keyUsages);
      normalize("generateKey", alg);
      return () => { throw domError("NotSupportedError", "Key material is not supported in this build"); };
    }),
    deriveBits: method("deriveBits", 2, (alg, key) => { normalize("deriveBits", alg); keyArgument(key, 2); }),
    deriveKey: method("deriveKey", 5, (alg, key) => { normalize("deriveBits", alg); keyArgument(key, 2); }),
    importKey: method("importKey", 5, (fmt, data, alg, extractable, keyUsages) => {
      const f = format(fmt);
      const d = keyData(f, data);
      usages(keyUsages);
      normalize("importKey", alg);
      return () => { throw domError("NotSupportedError", "Key material is not supported in this build"); };
    }),
    exportKey: method("exportKey", 2, (fmt, key) => { format(fmt); keyArgument(key, 2); }),
    wrapKey: method("wrapKey", 4, (fmt, key) => { format(fmt); keyArgument(key, 2); }),
    unwrapKey: method("unwrapKey", 7, (fmt, wrapped, key) => { format(fmt); bytes(wrapped); keyArgument(key, 3); }),
    getPublicKey: method("getPublicKey", 2, key => { keyArgument(key, 1); }),
  };
  const proto = SubtleCrypto.prototype;
  for (const name of [...Object.keys(methods)].filter(n => n !== "getPublicKey").sort().concat("getPublicKey")) {
    Object.defineProperty(proto, name, { value: methods[name], writable: true, enumerable: true, configurable: true });
  }
  const ctor = Object.getOwnPropertyDescriptor(proto, "constructor");
  delete proto.constructor;
  Object.defineProperty(proto, "constructor", ctor);
  Object.defineProperty(proto, Symbol.toStringTag, { value: "SubtleCrypto", configurable: true });

  const keyProto = CryptoKey.prototype;
  const keyCtor = Object.getOwnPropertyDescriptor(keyProto, "constructor");
  delete keyProto.constructor;
  for (const [name, read] of [["type", s => s.type], ["extractable", s => s.extractable],
    ["algorithm", s => s.algObj], ["usages", s => s.usagesArr]]) {
    Object.defineProperty(keyProto, name, {
      get() {
        const s = SLOTS.get(this);
        if (!s) throw new TypeError("Illegal invocation");
        return read(s);
      },
      enumerable: true, configurable: true,
    });
  }
  Object.defineProperty(keyProto, "constructor", keyCtor);
  Object.defineProperty(keyProto, Symbol.toStringTag, { value: "CryptoKey", configurable: true });

  instance = Object.create(proto);
  delete G.crypto.subtle;
  Object.defineProperty(G.Crypto.prototype, "subtle", {
    get: { subtleGetter() { return instance; } }.subtleGetter, enumerable: true, configurable: true,
  });
  for (const [name, value] of [["SubtleCrypto", SubtleCrypto], ["CryptoKey", CryptoKey]]) {
    Object.defineProperty(G, name, { value, writable: true, configurable: true, enumerable: false });
  }
}
