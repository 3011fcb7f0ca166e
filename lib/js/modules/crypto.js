// crypto.subtle over the crypto native table N: SubtleCrypto and CryptoKey
// with the method wrapper (receiver and argument-count checks, rejections
// instead of throws, native failures as DOMExceptions), the normalisation of
// algorithm arguments and their parameter dictionaries, every usage and key
// check, key import and export in the raw, spki, pkcs8 and jwk formats (the
// JWK members and their base64url coding are done here), wrapping and
// derivation. A CryptoKey carries only its native key id; N holds the key
// material and does all the cryptography. The realm sets the module up the
// first time a page uses crypto.subtle, SubtleCrypto or CryptoKey, after the
// page's scripts ran: its set-up takes the built-ins from P.originals and
// P.builtins, never from globals a page can replace.
export default function initCrypto(N, P) {
  "use strict";
  const G = globalThis;
  const { defineProp, SafeMap, SafeWeakMap, ReflectApply } = P.builtins;
  const { placeMember, descriptor, ownKeys, originals } = P;
  const { DOMException, TextEncoder, TextDecoder, Crypto } = P.cryptoParts;
  let METHOD = "";
  const prefix = () => "Failed to execute '" + METHOD + "' on 'SubtleCrypto': ";
  const typeError = text => new TypeError(prefix() + text);
  const domError = (name, text) => new DOMException(text, name);
  const prefixed = (name, text) => new DOMException(prefix() + text, name);
  const NATIVE_ERROR = /^(DataError|OperationError|NotSupportedError|InvalidAccessError|SyntaxError|QuotaExceededError): ?([\s\S]*)$/;
  function convert(e) {
    if (e instanceof Error && !(e instanceof TypeError) && !(e instanceof DOMException)) {
      const m = NATIVE_ERROR.exec(e.message);
      if (m) return domError(m[1], m[2]);
    }
    return e;
  }

  // ---- constant tables ----
  const BLOCK_BITS = { "SHA-1": 512, "SHA-256": 512, "SHA-384": 1024, "SHA-512": 1024 };
  const DIGEST_BYTES = { "SHA-1": 20, "SHA-256": 32, "SHA-384": 48, "SHA-512": 64 };
  const HASH_SUFFIX = { "SHA-1": "1", "SHA-256": "256", "SHA-384": "384", "SHA-512": "512" };
  const COORD = { "P-256": 32, "P-384": 48, "P-521": 66 };
  const ECDSA_ALG = { "P-256": "ES256", "P-384": "ES384", "P-521": "ES512" };
  const isAes = name => name.startsWith("AES-");
  const isRsa = name => name === "RSASSA-PKCS1-v1_5" || name === "RSA-PSS" || name === "RSA-OAEP";
  const isEc = name => name === "ECDSA" || name === "ECDH";
  const isOkp = name => name === "Ed25519" || name === "X25519";
  const isSecret = name => isAes(name) || name === "HMAC" || name === "PBKDF2" || name === "HKDF";
  const kindOf = name => (isEc(name) ? "EC" : isOkp(name) ? "OKP" : "RSA");

  // ---- algorithm normalisation ----
  const SIGN = { HMAC: null, "RSASSA-PKCS1-v1_5": null, "RSA-PSS": "RsaPssParams", ECDSA: "EcdsaParams", Ed25519: null };
  const ENCRYPT = { "AES-CBC": "AesCbcParams", "AES-CTR": "AesCtrParams", "AES-GCM": "AeadParams", "RSA-OAEP": "RsaOaepParams" };
  const RSA_GEN = "RsaHashedKeyGenParams", RSA_IMPORT = "RsaHashedImportParams";
  const REGISTERED = {
    generateKey: {
      "AES-CBC": "AesKeyGenParams", "AES-CTR": "AesKeyGenParams", "AES-GCM": "AesKeyGenParams", "AES-KW": "AesKeyGenParams",
      HMAC: "HmacKeyGenParams", "RSASSA-PKCS1-v1_5": RSA_GEN, "RSA-PSS": RSA_GEN, "RSA-OAEP": RSA_GEN,
      ECDSA: "EcKeyGenParams", ECDH: "EcKeyGenParams", Ed25519: null, X25519: null,
    },
    importKey: {
      "AES-CBC": null, "AES-CTR": null, "AES-GCM": null, "AES-KW": null, HMAC: "HmacImportParams",
      "RSASSA-PKCS1-v1_5": RSA_IMPORT, "RSA-PSS": RSA_IMPORT, "RSA-OAEP": RSA_IMPORT,
      ECDSA: "EcKeyImportParams", ECDH: "EcKeyImportParams", Ed25519: null, X25519: null, PBKDF2: null, HKDF: null,
    },
    sign: SIGN, verify: SIGN,
    encrypt: ENCRYPT, decrypt: ENCRYPT,
    wrapKey: { ...ENCRYPT, "AES-KW": null }, unwrapKey: { ...ENCRYPT, "AES-KW": null },
    deriveBits: { ECDH: "EcdhKeyDeriveParams", X25519: "EcdhKeyDeriveParams", PBKDF2: "Pbkdf2Params", HKDF: "HkdfParams" },
    "get key length": {
      "AES-CBC": "AesDerivedKeyParams", "AES-CTR": "AesDerivedKeyParams", "AES-GCM": "AesDerivedKeyParams",
      "AES-KW": "AesDerivedKeyParams", HMAC: "HmacImportParams", PBKDF2: null, HKDF: null,
    },
    digest: { "SHA-1": null, "SHA-256": null, "SHA-384": null, "SHA-512": null },
  };
  const NAMES = ["AES-CBC", "AES-CTR", "AES-GCM", "AES-KW", "HMAC", "RSASSA-PKCS1-v1_5", "RSA-PSS", "RSA-OAEP",
    "ECDSA", "ECDH", "Ed25519", "X25519", "SHA-1", "SHA-256", "SHA-384", "SHA-512", "PBKDF2", "HKDF"];
  // Every name but the digests and the derivations.
  REGISTERED.exportKey = {
    "AES-CBC": null, "AES-CTR": null, "AES-GCM": null, "AES-KW": null, HMAC: null, "RSASSA-PKCS1-v1_5": null,
    "RSA-PSS": null, "RSA-OAEP": null, ECDSA: null, ECDH: null, Ed25519: null, X25519: null,
  };
  const CANONICAL = new SafeMap();
  for (let i = 0; i < NAMES.length; i++) CANONICAL.set(ReflectApply(originals.toUpperCase, NAMES[i], []), NAMES[i]);
  // Members in reading order: [name, kind, required, upper bound].
  const HMAC_PARAMS = [["hash", "hash", true], ["length", "number", false, 4294967295]];
  const AES_LENGTH = [["length", "number", true, 65535]];
  const DICTS = {
    AeadParams: [["iv", "buffer", true], ["additionalData", "buffer", false], ["tagLength", "number", false, 255]],
    AesCbcParams: [["iv", "buffer", true]],
    AesCtrParams: [["counter", "buffer", true], ["length", "number", true, 255]],
    AesKeyGenParams: AES_LENGTH, AesDerivedKeyParams: AES_LENGTH,
    HmacKeyGenParams: HMAC_PARAMS, HmacImportParams: HMAC_PARAMS,
    EcKeyGenParams: [["namedCurve", "curve", true]], EcKeyImportParams: [["namedCurve", "curve", true]],
    EcdsaParams: [["hash", "hash", true]],
    EcdhKeyDeriveParams: [["public", "key", true]],
    RsaHashedKeyGenParams: [["modulusLength", "number", true, 4294967295], ["publicExponent", "exponent", true],
      ["hash", "hash", true]],
    RsaHashedImportParams: [["hash", "hash", true]],
    RsaPssParams: [["saltLength", "number", true, 4294967295]],
    RsaOaepParams: [["label", "buffer", false]],
    Pbkdf2Params: [["salt", "buffer", true], ["iterations", "number", true, 4294967295], ["hash", "hash", true]],
    HkdfParams: [["hash", "hash", true], ["salt", "buffer", true], ["info", "buffer", true]],
  };

  function readMember(dict, [member, kind, required, bound], value) {
    const where = dict + ": " + member + ": ";
    if (kind === "hash") {
      if (value === undefined || value === null || (typeof value !== "string" && typeof value !== "object" &&
        typeof value !== "function")) {
        throw typeError(dict + ": hash: Missing or not an AlgorithmIdentifier");
      }
      return normalize("digest", value, dict + ": hash: ").name;
    }
    if (kind === "curve") {
      if (typeof value !== "string") throw typeError(where + "Missing or not a string");
      if (!(value in COORD)) throw prefixed("NotSupportedError", dict + ": Unrecognized namedCurve");
      return value;
    }
    if (kind === "exponent") {
      if (!(value instanceof Uint8Array)) throw typeError(where + "Missing or not a Uint8Array");
      return new Uint8Array(value);
    }
    if (value === undefined) {
      if (required) throw typeError(where + "Missing required property");
      return undefined;
    }
    if (kind === "key") {
      if (!isKey(value)) throw typeError(where + "Must be a CryptoKey");
      return value;
    }
    if (kind === "buffer") {
      const b = bufferBytes(value);
      if (b === null) throw typeError(where + "Not a BufferSource");
      return b;
    }
    const n = Number(value);
    if (Number.isNaN(n)) throw typeError(where + "Is not a number");
    const t = Math.trunc(n);
    if (!Number.isFinite(n) || t < 0 || t > bound) throw typeError(where + "Outside of numeric range");
    return t;
  }

  function normalize(op, algorithm, p = "") {
    const a = typeof algorithm === "string" ? { name: algorithm } : algorithm;
    if (a === null || (typeof a !== "object" && typeof a !== "function")) {
      throw prefixed("NotSupportedError", p + "Algorithm: Unrecognized name");
    }
    const name = a.name;
    if (typeof name !== "string") throw typeError(p + "Algorithm: name: Missing or not a string");
    const canonical = CANONICAL.get(name.toUpperCase());
    if (canonical === undefined) throw prefixed("NotSupportedError", p + "Algorithm: Unrecognized name");
    const table = REGISTERED[op];
    if (!Object.prototype.hasOwnProperty.call(table, canonical)) {
      throw prefixed("NotSupportedError", p + canonical + ": Unsupported operation: " + op);
    }
    const out = { name: canonical };
    const dict = table[canonical];
    if (dict !== null) {
      for (const spec of DICTS[dict]) {
        const value = readMember(dict, spec, a[spec[0]]);
        if (value !== undefined) out[spec[0]] = value;
      }
    }
    return out;
  }

  // ---- argument checks ----
  const SLOTS = new SafeWeakMap();
  const isKey = value => (typeof value === "object" && value !== null) && SLOTS.has(value);
  const USAGES = ["encrypt", "decrypt", "sign", "verify", "deriveKey", "deriveBits", "wrapKey", "unwrapKey"];
  const CIPHER = [["encrypt", "decrypt", "wrapKey", "unwrapKey"], []];
  const SIGNER = [["sign"], ["verify"]];
  const DERIVER = [["deriveKey", "deriveBits"], []];
  // Allowed usages: [secret or private key, public key].
  const ALLOWED = {
    "AES-CBC": CIPHER, "AES-CTR": CIPHER, "AES-GCM": CIPHER, "AES-KW": [["wrapKey", "unwrapKey"], []],
    HMAC: [["sign", "verify"], []], PBKDF2: DERIVER, HKDF: DERIVER, ECDH: DERIVER, X25519: DERIVER,
    ECDSA: SIGNER, Ed25519: SIGNER, "RSASSA-PKCS1-v1_5": SIGNER, "RSA-PSS": SIGNER,
    "RSA-OAEP": [["decrypt", "unwrapKey"], ["encrypt", "wrapKey"]],
  };
  function keyArgument(value, n) {
    const slots = (typeof value === "object" && value !== null) ? SLOTS.get(value) : undefined;
    if (!slots) throw typeError("parameter " + n + " is not of type 'CryptoKey'.");
    return slots;
  }
  // A copy of the bytes of a buffer or view, or null for anything else.
  function bufferBytes(value) {
    let view = null;
    if (value instanceof ArrayBuffer) view = new Uint8Array(value);
    else if (ArrayBuffer.isView(value)) view = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    else if (typeof G.SharedArrayBuffer === "function" && value instanceof G.SharedArrayBuffer) view = new Uint8Array(value);
    return view === null ? null : view.slice();
  }
  function bytes(value) {
    const b = bufferBytes(value);
    if (b === null) throw typeError("The provided value is not of type '(ArrayBuffer or ArrayBufferView)'.");
    return b;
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
      if (value === null || typeof value !== "object" || bufferBytes(value) !== null) {
        throw typeError("Key data must be an object for JWK import");
      }
      return value;
    }
    const b = bufferBytes(value);
    if (b === null) throw typeError("Key data must be a BufferSource for non-JWK formats");
    return b;
  }
  function keyUse(slots, name, usage) {
    if (slots.alg.name !== name) throw domError("InvalidAccessError", "key.algorithm does not match that of operation");
    if (!slots.usages.includes(usage)) throw domError("InvalidAccessError", "key.usages does not permit this operation");
  }
  function exportable(slots) {
    const name = slots.alg.name;
    if (name === "PBKDF2" || name === "HKDF") throw prefixed("NotSupportedError", name + ": Unsupported operation: exportKey");
  }
  // The usages a key of type `type` may take on creation.
  function checkUsages(name, type, list) {
    const allowed = ALLOWED[name][type === "public" ? 1 : 0];
    if (list.some(u => !allowed.includes(u))) throw domError("SyntaxError", "Cannot create a key using the specified key usages.");
    if (type !== "public" && list.length === 0) throw domError("SyntaxError", "Usages cannot be empty when creating a key.");
  }
  function aesLength(length) {
    if (length === 192) throw domError("OperationError", "192-bit AES keys are not supported");
    if (length !== 128 && length !== 256) throw domError("OperationError", "AES key length must be 128 or 256 bits");
    return length;
  }

  // ---- keys ----
  const Registry = originals.FinalizationRegistry;
  const registry = typeof Registry === "function" ? new Registry(id => N.drop(id)) : null;
  class SubtleCrypto {
    constructor() { throw new TypeError("Illegal constructor"); }
  }
  class CryptoKey {
    constructor() { throw new TypeError("Illegal constructor"); }
  }
  const keyProto = CryptoKey.prototype;
  function exposedAlgorithm(alg) {
    const name = alg.name;
    if (isAes(name)) return { name, length: alg.length };
    if (name === "HMAC") return { name, hash: { name: alg.hash }, length: alg.length };
    if (isEc(name)) return { name, namedCurve: alg.namedCurve };
    if (isRsa(name)) {
      return { name, hash: { name: alg.hash }, modulusLength: alg.modulusLength,
        publicExponent: new Uint8Array(alg.publicExponent) };
    }
    return { name };
  }
  function makeKey(id, type, extractable, alg, list) {
    const key = Object.create(keyProto);
    SLOTS.set(key, { id, type, extractable, alg, usages: list, algObj: exposedAlgorithm(alg), usagesArr: list.slice() });
    if (registry) registry.register(key, id);
    return key;
  }

  // ---- base64url and JWK members ----
  const B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  function b64urlEncode(b) {
    let out = "";
    for (let i = 0; i < b.length; i += 3) {
      const n = (b[i] << 16) | ((b[i + 1] || 0) << 8) | (b[i + 2] || 0);
      const chars = b.length - i >= 3 ? 4 : b.length - i + 1;
      for (let k = 0; k < chars; k++) out += B64[(n >> (18 - 6 * k)) & 63];
    }
    return out;
  }
  function b64urlDecode(s) {
    if (s.length % 4 === 1) return null;
    const out = [];
    let acc = 0, bits = 0;
    for (const c of s) {
      const v = B64.indexOf(c);
      if (v < 0) return null;
      acc = ((acc << 6) | v) & 0xFFFFFF;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out.push((acc >> bits) & 0xFF);
      }
    }
    return new Uint8Array(out);
  }
  const dataError = text => domError("DataError", text);
  function stringMember(jwk, k, required) {
    const v = jwk[k];
    if (v === undefined) {
      if (required) throw dataError("The required JWK member \"" + k + "\" was missing");
      return undefined;
    }
    if (typeof v !== "string") throw dataError("The JWK member \"" + k + "\" must be a string");
    return v;
  }
  function byteMember(jwk, k, required) {
    const s = stringMember(jwk, k, required);
    if (s === undefined) return undefined;
    const b = b64urlDecode(s);
    if (b === null) throw dataError("The JWK member \"" + k + "\" could not be base64url decoded or contained padding");
    return b;
  }
  function sizedMember(jwk, k, n, required) {
    const b = byteMember(jwk, k, required);
    if (b !== undefined && b.length !== n) {
      throw dataError("The JWK's \"" + k + "\" member defines an octet string of length " + b.length +
        " bytes but should be " + n);
    }
    return b;
  }
  function commonJwkChecks(jwk, kty, use, extractable, list) {
    if (stringMember(jwk, "kty", true) !== kty) throw dataError("The JWK \"kty\" member was not \"" + kty + "\"");
    const ext = jwk.ext;
    if (ext !== undefined) {
      if (typeof ext !== "boolean") throw dataError("The JWK member \"ext\" must be a boolean");
      if (!ext && extractable) {
        throw dataError("The \"ext\" member of the JWK dictionary is inconsistent what that specified by the Web Crypto call");
      }
    }
    const ops = jwk.key_ops;
    if (ops !== undefined) {
      if (!Array.isArray(ops)) throw dataError("The JWK member \"key_ops\" must be an array");
      if (list.some(u => !ops.includes(u))) {
        throw dataError("The JWK \"key_ops\" member was inconsistent with that specified by the Web Crypto call. " +
          "The JWK usage must be a superset of those requested");
      }
    }
    const u = jwk.use;
    if (u !== undefined) {
      if (typeof u !== "string") throw dataError("The JWK member \"use\" must be a string");
      if (list.length > 0 && u !== use) {
        throw dataError("The JWK \"use\" member was inconsistent with that specified by the Web Crypto call. " +
          "The JWK usage must be a superset of those requested");
      }
    }
  }
  const jwkUse = name => (name === "HMAC" || name === "ECDSA" || name === "Ed25519" || name === "RSASSA-PKCS1-v1_5" ||
    name === "RSA-PSS" ? "sig" : "enc");
  function rsaJwkAlg(name, hash) {
    if (name === "RSASSA-PKCS1-v1_5") return "RS" + HASH_SUFFIX[hash];
    if (name === "RSA-PSS") return "PS" + HASH_SUFFIX[hash];
    return hash === "SHA-1" ? "RSA-OAEP" : "RSA-OAEP-" + HASH_SUFFIX[hash];
  }
  const algMismatch = () => dataError("The JWK \"alg\" member was inconsistent with that specified by the Web Crypto call");
  const unsupportedImport = () => domError("NotSupportedError", "Unsupported import key format for algorithm");
  const unsupportedExport = () => domError("NotSupportedError", "Unsupported export key format for algorithm");

  // ---- import and export ----
  function importSecretKey(f, data, alg, extractable, list) {
    const name = alg.name;
    if (f !== "raw" && !(f === "jwk" && (isAes(name) || name === "HMAC"))) throw unsupportedImport();
    checkUsages(name, "secret", list);
    if ((name === "PBKDF2" || name === "HKDF") && extractable) throw domError("SyntaxError", "KDF keys must set extractable=false");
    let b = data;
    if (f === "jwk") {
      commonJwkChecks(data, "oct", jwkUse(name), extractable, list);
      b = byteMember(data, "k", true);
      const a = stringMember(data, "alg", false);
      if (a !== undefined) {
        if (name === "HMAC") {
          if (a !== "HS" + HASH_SUFFIX[alg.hash]) throw algMismatch();
        } else {
          const m = /^A(128|192|256)(GCM|CBC|CTR|KW)$/.exec(a);
          if (m === null || m[2] !== name.slice(4)) throw algMismatch();
          if (b.length * 8 !== Number(m[1])) {
            throw dataError("The JWK \"k\" member did not include the right length of key data for the given algorithm.");
          }
        }
      }
    }
    const bits = b.length * 8;
    let record = { name };
    if (isAes(name)) {
      if (bits === 192) throw domError("OperationError", "192-bit AES keys are not supported");
      if (bits !== 128 && bits !== 256) throw dataError("AES key data must be 128 or 256 bits");
      record = { name, length: bits };
    } else if (name === "HMAC") {
      if (b.length === 0) throw dataError("HMAC key data must not be empty");
      record = { name, hash: alg.hash, length: bits };
      if (alg.length !== undefined) {
        const l = alg.length;
        if (l > bits || l <= bits - 8) {
          throw dataError("The optional HMAC key length must be shorter than the key data, and by no more than 7 bits.");
        }
        record.length = l;
        if (l % 8 !== 0) {
          b = b.slice();
          b[b.length - 1] &= (0xFF << (8 - l % 8)) & 0xFF;
        }
      }
    }
    return makeKey(N.importSecret(b), "secret", extractable, record, list);
  }

  function importAsymmetricKey(f, data, alg, extractable, list) {
    const name = alg.name;
    const record = { name };
    if (isEc(name)) record.namedCurve = alg.namedCurve;
    if (isRsa(name)) record.hash = alg.hash;
    if (f === "raw" && isRsa(name)) throw unsupportedImport();
    let answer;
    if (f === "jwk") {
      const isPrivate = data.d !== undefined;
      checkUsages(name, isPrivate ? "private" : "public", list);
      if (isEc(name)) {
        commonJwkChecks(data, "EC", jwkUse(name), extractable, list);
        const curve = record.namedCurve, n = COORD[curve];
        if (stringMember(data, "crv", true) !== curve) {
          throw dataError("The JWK's \"crv\" member specifies a different curve than requested");
        }
        const a = stringMember(data, "alg", false);
        if (name === "ECDSA" && a !== undefined && a !== ECDSA_ALG[curve]) throw algMismatch();
        const parts = { x: sizedMember(data, "x", n, true), y: sizedMember(data, "y", n, true) };
        if (isPrivate) parts.d = sizedMember(data, "d", n, true);
        answer = N.importJwk("EC", curve, parts);
      } else if (isOkp(name)) {
        commonJwkChecks(data, "OKP", jwkUse(name), extractable, list);
        if (stringMember(data, "crv", true) !== name) {
          throw dataError("The JWK's \"crv\" member specifies a different curve than requested");
        }
        if (name === "Ed25519") {
          const a = stringMember(data, "alg", false);
          if (a !== undefined && a !== "Ed25519" && a !== "EdDSA") throw algMismatch();
        }
        const parts = { x: sizedMember(data, "x", 32, true) };
        if (isPrivate) parts.d = sizedMember(data, "d", 32, true);
        answer = N.importJwk("OKP", name, parts);
      } else {
        commonJwkChecks(data, "RSA", jwkUse(name), extractable, list);
        const a = stringMember(data, "alg", false);
        if (a !== undefined && a !== rsaJwkAlg(name, record.hash)) throw algMismatch();
        const parts = { n: byteMember(data, "n", true), e: byteMember(data, "e", true) };
        if (isPrivate) {
          for (const k of ["d", "p", "q", "dp", "dq", "qi"]) parts[k] = byteMember(data, k, true);
        }
        answer = N.importJwk("RSA", "", parts);
      }
    } else {
      checkUsages(name, f === "pkcs8" ? "private" : "public", list);
      answer = N.import(kindOf(name), isEc(name) ? record.namedCurve : name, f, data);
    }
    const id = answer[0], type = answer[1] ? "private" : "public";
    if (isRsa(name)) {
      const info = N.info(id);
      record.modulusLength = info.modulusLength;
      record.publicExponent = new Uint8Array(info.publicExponent);
    }
    return makeKey(id, type, extractable, record, list);
  }

  function importKeyNow(f, data, alg, extractable, list) {
    return isSecret(alg.name) ? importSecretKey(f, data, alg, extractable, list)
      : importAsymmetricKey(f, data, alg, extractable, list);
  }

  function jwkAlg(slots) {
    const a = slots.alg, name = a.name;
    if (name === "HMAC") return "HS" + HASH_SUFFIX[a.hash];
    if (isAes(name)) return "A" + a.length + name.slice(4);
    if (isRsa(name)) return rsaJwkAlg(name, a.hash);
    if (name === "Ed25519") return "Ed25519";
    return undefined;
  }
  function exportKeyNow(f, slots) {
    const name = slots.alg.name;
    if (f === "raw") {
      if (isRsa(name)) throw unsupportedExport();
      if (slots.type === "private") throw domError("InvalidAccessError", "The key is not of the expected type");
      return N.export(slots.id, "raw");
    }
    if (f === "spki" || f === "pkcs8") {
      if (slots.type === "secret") throw unsupportedExport();
      if (slots.type !== (f === "spki" ? "public" : "private")) {
        throw domError("InvalidAccessError", "The key is not of the expected type");
      }
      return N.export(slots.id, f);
    }
    const m = N.jwk(slots.id);
    const out = {};
    const alg = jwkAlg(slots);
    if (alg !== undefined) out.alg = alg;
    if (isEc(name)) out.crv = slots.alg.namedCurve;
    else if (isOkp(name)) out.crv = name;
    const put = k => { if (m[k] !== undefined && m[k] !== null) out[k] = b64urlEncode(m[k]); };
    for (const k of ["d", "dp", "dq", "e"]) put(k);
    out.ext = slots.extractable;
    put("k");
    out.key_ops = slots.usages.slice();
    out.kty = slots.type === "secret" ? "oct" : kindOf(name);
    for (const k of ["n", "p", "q", "qi", "x", "y"]) put(k);
    return out;
  }

  // ---- ciphers, signatures and derivations ----
  const TAG_LENGTHS = [32, 64, 96, 104, 112, 120, 128];
  // The checks of an encryption or decryption, then the native call to run.
  function prepareCipher(encrypt, a, slots, data) {
    const id = slots.id;
    switch (a.name) {
      case "AES-GCM": {
        const tag = a.tagLength === undefined ? 128 : a.tagLength;
        if (!TAG_LENGTHS.includes(tag)) {
          throw domError("OperationError", "The tag length is invalid: Must be 32, 64, 96, 104, 112, 120, or 128 bits");
        }
        if (a.iv.length === 0) throw domError("OperationError", "");
        if (!encrypt && data.length < tag / 8) throw domError("OperationError", "The provided data is too small");
        const aad = a.additionalData || new Uint8Array(0);
        return () => N.aesGcm(id, encrypt, a.iv, aad, tag / 8, data);
      }
      case "AES-CBC":
        return () => N.aesCbc(id, encrypt, a.iv, data);
      case "AES-CTR":
        if (a.counter.length !== 16) {
          throw domError("OperationError", "The \"counter\" has an unexpected length -- must be 16 bytes");
        }
        if (a.length < 1 || a.length > 128) throw domError("OperationError", "The \"length\" member must be >= 1 and <= 128");
        return () => N.aesCtr(id, a.counter, a.length, data);
      case "AES-KW":
        return () => N.aesKw(id, encrypt, data);
      default:
        return () => N.oaep(id, encrypt, slots.alg.hash, a.label || new Uint8Array(0), data);
    }
  }
  function signHash(a, slots) {
    if (a.name === "ECDSA") return a.hash;
    if (a.name === "Ed25519") return "";
    return slots.alg.hash;
  }
  // The first `length` bits of the secret, the bits past them cleared.
  function truncateBits(buffer, length) {
    if (length === undefined) return buffer;
    const out = new Uint8Array(buffer).slice(0, Math.ceil(length / 8));
    if (length % 8 !== 0) out[out.length - 1] &= (0xFF << (8 - length % 8)) & 0xFF;
    return out.buffer;
  }
  // The checks of a derivation, then the thunk giving its bytes.
  function prepareDerivation(a, slots, length) {
    const name = a.name;
    if (name === "ECDH" || name === "X25519") {
      const pub = SLOTS.get(a.public);
      const kind = name === "ECDH" ? "EC" : "X25519";
      if (pub.type !== "public") {
        throw domError("InvalidAccessError", "The public parameter for " + name + " key derivation is not a public " + kind + " key");
      }
      if (pub.alg.name !== name) {
        throw domError("InvalidAccessError", "The public parameter for " + name + " key derivation must be for " + name);
      }
      if (name === "ECDH" && pub.alg.namedCurve !== slots.alg.namedCurve) {
        throw domError("InvalidAccessError", "The public parameter for ECDH key derivation is for a different named curve");
      }
      const max = name === "ECDH" ? 8 * COORD[slots.alg.namedCurve] : 256;
      if (length !== undefined && length > max) {
        throw domError("OperationError", name === "ECDH"
          ? "Length specified for ECDH key derivation is too large. Maximum allowed is " + max + " bits"
          : "The length provided for X25519 is too large.");
      }
      return () => truncateBits(N.agree(slots.id, pub.id), length);
    }
    if (name === "PBKDF2") {
      if (length === undefined) throw domError("OperationError", "No length was specified for the PBKDF2 Derive Bits operation.");
      if (length % 8 !== 0) throw domError("OperationError", "Length for PBKDF2 key derivation must be a multiple of 8 bits.");
      if (a.iterations === 0) throw domError("OperationError", "PBKDF2 requires iterations > 0");
      return () => N.pbkdf2(slots.id, a.hash, a.salt, a.iterations, length / 8);
    }
    if (length === undefined) throw domError("OperationError", "No length was specified for the HKDF Derive Bits operation.");
    if (length % 8 !== 0) throw domError("OperationError", "The length provided for HKDF is not a multiple of 8 bits.");
    if (length / 8 > 255 * DIGEST_BYTES[a.hash]) throw domError("OperationError", "The length provided for HKDF is too large.");
    return () => N.hkdf(slots.id, a.hash, a.salt, a.info, length / 8);
  }
  function keyLength(t) {
    if (isAes(t.name)) return aesLength(t.length);
    if (t.name === "HMAC") {
      if (t.length === undefined) return BLOCK_BITS[t.hash];
      if (t.length === 0) throw domError("OperationError", "HMAC key length must not be zero");
      return t.length;
    }
    return undefined;
  }
  function generate(a, extractable, list) {
    const name = a.name;
    if (isAes(name) || name === "HMAC") {
      checkUsages(name, "secret", list);
      let record;
      if (name === "HMAC") {
        const bits = a.length === undefined ? BLOCK_BITS[a.hash] : a.length;
        if (bits === 0) throw domError("OperationError", "HMAC key length must not be zero");
        record = { name, hash: a.hash, length: bits };
      } else {
        record = { name, length: aesLength(a.length) };
      }
      return () => makeKey(N.generateSecret(record.length), "secret", extractable, record, list);
    }
    const [priv, pub] = ALLOWED[name];
    if (list.some(u => !priv.includes(u) && !pub.includes(u))) {
      throw domError("SyntaxError", "Cannot create a key using the specified key usages.");
    }
    const privUsages = list.filter(u => priv.includes(u)), pubUsages = list.filter(u => pub.includes(u));
    if (privUsages.length === 0) throw domError("SyntaxError", "Usages cannot be empty when creating a key.");
    const record = { name };
    let bits = 0, exponent = 0;
    if (isEc(name)) record.namedCurve = a.namedCurve;
    if (isRsa(name)) {
      bits = a.modulusLength;
      if (bits % 8 !== 0 || bits < 256 || bits > 8192) {
        throw domError("OperationError", "The modulus length must be a multiple of 8 bits and >= 256 and <= 8192");
      }
      const e = a.publicExponent;
      let start = 0;
      while (start < e.length && e[start] === 0) start++;
      if (e.length - start <= 4) {
        for (let i = start; i < e.length; i++) exponent = exponent * 256 + e[i];
      } else {
        exponent = -1;
      }
      if (exponent !== 3 && exponent !== 65537) {
        throw domError("OperationError", "The \"publicExponent\" must be either 3 or 65537");
      }
      record.hash = a.hash;
      record.modulusLength = bits;
      record.publicExponent = new Uint8Array(exponent === 3 ? [3] : [1, 0, 1]);
    }
    return () => {
      const ids = N.generate(kindOf(name), isEc(name) ? record.namedCurve : name, bits, exponent);
      return {
        privateKey: makeKey(ids[0], "private", extractable, record, privUsages),
        publicKey: makeKey(ids[1], "public", true, record, pubUsages),
      };
    };
  }
  function utf8(text) { return new TextEncoder().encode(text); }
  function parseJwkBytes(buffer) {
    let value;
    try {
      value = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer)));
    } catch (_) {
      value = undefined;
    }
    if (value === null || typeof value !== "object" || Array.isArray(value)) {
      throw dataError("JWK input could not be parsed to a JSON dictionary");
    }
    return value;
  }

  // ---- SubtleCrypto ----
  let instance = null;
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
    defineProp(f, "length", { value: required });
    return f;
  }
  function cipherMethod(op, encrypt) {
    return method(op, 3, (alg, key, data) => {
      const a = normalize(op, alg);
      const slots = keyArgument(key, 2);
      const b = bytes(data);
      keyUse(slots, a.name, op);
      return prepareCipher(encrypt, a, slots, b);
    });
  }
  const methods = {
    encrypt: cipherMethod("encrypt", true),
    decrypt: cipherMethod("decrypt", false),
    sign: method("sign", 3, (alg, key, data) => {
      const a = normalize("sign", alg);
      const slots = keyArgument(key, 2);
      const b = bytes(data);
      keyUse(slots, a.name, "sign");
      return () => N.sign(slots.id, a.name, signHash(a, slots), a.saltLength || 0, b);
    }),
    verify: method("verify", 4, (alg, key, signature, data) => {
      const a = normalize("verify", alg);
      const slots = keyArgument(key, 2);
      const s = bytes(signature);
      const b = bytes(data);
      keyUse(slots, a.name, "verify");
      return () => N.verify(slots.id, a.name, signHash(a, slots), a.saltLength || 0, s, b);
    }),
    digest: method("digest", 2, (alg, data) => {
      const a = normalize("digest", alg);
      const b = bytes(data);
      return () => N.digest(a.name, b);
    }),
    generateKey: method("generateKey", 3, (alg, extractable, keyUsages) => {
      const list = usages(keyUsages);
      const a = normalize("generateKey", alg);
      return generate(a, Boolean(extractable), list);
    }),
    deriveBits: method("deriveBits", 2, (alg, key, length) => {
      const a = normalize("deriveBits", alg);
      const slots = keyArgument(key, 2);
      const bits = length === undefined || length === null ? undefined : Number(length) >>> 0;
      keyUse(slots, a.name, "deriveBits");
      return prepareDerivation(a, slots, bits);
    }),
    deriveKey: method("deriveKey", 5, (alg, key, derivedKeyType, extractable, keyUsages) => {
      const a = normalize("deriveBits", alg);
      const slots = keyArgument(key, 2);
      const list = usages(keyUsages);
      const imported = normalize("importKey", derivedKeyType);
      const length = keyLength(normalize("get key length", derivedKeyType));
      keyUse(slots, a.name, "deriveKey");
      const derive = prepareDerivation(a, slots, length);
      const ext = Boolean(extractable);
      return () => importKeyNow("raw", new Uint8Array(derive()), imported, ext, list);
    }),
    importKey: method("importKey", 5, (fmt, data, alg, extractable, keyUsages) => {
      const f = format(fmt);
      const d = keyData(f, data);
      const list = usages(keyUsages);
      const a = normalize("importKey", alg);
      const ext = Boolean(extractable);
      return () => importKeyNow(f, d, a, ext, list);
    }),
    exportKey: method("exportKey", 2, (fmt, key) => {
      const f = format(fmt);
      const slots = keyArgument(key, 2);
      exportable(slots);
      if (!slots.extractable) throw prefixed("InvalidAccessError", "key is not extractable");
      return () => exportKeyNow(f, slots);
    }),
    wrapKey: method("wrapKey", 4, (fmt, key, wrappingKey, wrapAlgorithm) => {
      const f = format(fmt);
      const slots = keyArgument(key, 2);
      const wrapping = keyArgument(wrappingKey, 3);
      const a = normalize("wrapKey", wrapAlgorithm);
      keyUse(wrapping, a.name, "wrapKey");
      exportable(slots);
      if (!slots.extractable) throw domError("InvalidAccessError", "key is not extractable");
      return () => {
        const exported = exportKeyNow(f, slots);
        const data = f === "jwk" ? utf8(JSON.stringify(exported)) : new Uint8Array(exported);
        return prepareCipher(true, a, wrapping, data)();
      };
    }),
    unwrapKey: method("unwrapKey", 7, (fmt, wrappedKey, unwrappingKey, unwrapAlgorithm, unwrappedKeyAlgorithm,
      extractable, keyUsages) => {
      const f = format(fmt);
      const wrapped = bytes(wrappedKey);
      const unwrapping = keyArgument(unwrappingKey, 3);
      const a = normalize("unwrapKey", unwrapAlgorithm);
      const imported = normalize("importKey", unwrappedKeyAlgorithm);
      const list = usages(keyUsages);
      keyUse(unwrapping, a.name, "unwrapKey");
      const decrypt = prepareCipher(false, a, unwrapping, wrapped);
      const ext = Boolean(extractable);
      return () => {
        const plain = decrypt();
        const data = f === "jwk" ? parseJwkBytes(plain) : new Uint8Array(plain);
        return importKeyNow(f, data, imported, ext, list);
      };
    }),
    getPublicKey: method("getPublicKey", 2, (key, keyUsages) => {
      const slots = keyArgument(key, 1);
      const list = usages(keyUsages);
      if (slots.type !== "private") throw domError("InvalidAccessError", "The key must be a private key");
      const pub = ALLOWED[slots.alg.name][1];
      if (list.some(u => !pub.includes(u))) throw domError("SyntaxError", "Cannot create a key using the specified key usages.");
      return () => makeKey(N.publicOf(slots.id), "public", true, slots.alg, list);
    }),
  };
  const proto = SubtleCrypto.prototype;
  // The methods in name order, getPublicKey last.
  const names = ownKeys(methods), order = [];
  for (let i = 0; i < names.length; i++) {
    if (names[i] === "getPublicKey") continue;
    let at = order.length;
    for (; at > 0 && order[at - 1] > names[i]; at--) order[at] = order[at - 1];
    order[at] = names[i];
  }
  order[order.length] = "getPublicKey";
  for (let i = 0; i < order.length; i++) {
    defineProp(proto, order[i], { value: methods[order[i]], writable: true, enumerable: true, configurable: true });
  }
  const toStringTag = originals.Symbol.toStringTag;
  const ctor = descriptor(proto, "constructor");
  delete proto.constructor;
  defineProp(proto, "constructor", ctor);
  defineProp(proto, toStringTag, { value: "SubtleCrypto", configurable: true });

  const keyCtor = descriptor(keyProto, "constructor");
  delete keyProto.constructor;
  const slotReads = [["type", s => s.type], ["extractable", s => s.extractable], ["algorithm", s => s.algObj],
    ["usages", s => s.usagesArr]];
  for (let i = 0; i < slotReads.length; i++) {
    const read = slotReads[i][1];
    defineProp(keyProto, slotReads[i][0], {
      get() {
        const s = SLOTS.get(this);
        if (!s) throw new TypeError("Illegal invocation");
        return read(s);
      },
      enumerable: true, configurable: true,
    });
  }
  defineProp(keyProto, "constructor", keyCtor);
  defineProp(keyProto, toStringTag, { value: "CryptoKey", configurable: true });

  instance = originals.create(proto);
  placeMember(Crypto.prototype, "subtle", {
    get: { subtleGetter() { return instance; } }.subtleGetter, enumerable: true, configurable: true,
  });
  placeMember(G, "SubtleCrypto", { value: SubtleCrypto, writable: true, configurable: true, enumerable: false });
  placeMember(G, "CryptoKey", { value: CryptoKey, writable: true, configurable: true, enumerable: false });
}
