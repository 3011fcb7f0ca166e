// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- encoding and crypto: TextEncoder, TextDecoder, atob, btoa, crypto ----
  const U8 = Uint8Array;
  const isView = ArrayBuffer.isView;
  const BufferClass = ArrayBuffer;
  const SharedBufferClass = typeof SharedArrayBuffer === "function" ? SharedArrayBuffer : null;
  // The bytes of a buffer source as a Uint8Array over the same memory. A
  // buffer that was detached (transferred), or a view over one, holds no
  // bytes; the engine refuses to build a view over it, so it gets an empty
  // one of its own.
  function toU8(x) {
    if (isView(x)) return x.buffer.byteLength === 0 ? new U8(0) : new U8(x.buffer, x.byteOffset, x.byteLength);
    if (x instanceof BufferClass || (SharedBufferClass && x instanceof SharedBufferClass)) {
      return x.byteLength === 0 ? new U8(0) : new U8(x);
    }
    throw new TypeError("The provided value is not of type '(ArrayBuffer or ArrayBufferView)'.");
  }

  class TextEncoder {
    get encoding() { return "utf-8"; }
    encode(s = "") { return N.utf8enc(usv(s)); }
    encodeInto(s, dest) {
      if (!(dest instanceof U8)) {
        throw new TypeError("Failed to execute 'encodeInto' on 'TextEncoder': parameter 2 is not of type 'Uint8Array'.");
      }
      return N.utf8enc(String(s), dest);
    }
  }
  defineProp(TextEncoder.prototype, Symbol.toStringTag, { value: "TextEncoder", configurable: true });

  const ENCODING_LABELS = new SafeMap([
    ["utf-8", "utf-8"], ["utf8", "utf-8"], ["unicode-1-1-utf-8", "utf-8"],
    ["latin1", "windows-1252"], ["iso-8859-1", "windows-1252"], ["windows-1252", "windows-1252"],
    ["ascii", "windows-1252"], ["us-ascii", "windows-1252"], ["iso8859-1", "windows-1252"],
    ["l1", "windows-1252"], ["cp1252", "windows-1252"],
    ["utf-16le", "utf-16le"], ["utf-16", "utf-16le"], ["utf-16be", "utf-16be"],
  ]);
  // Code units from byte pairs, lone surrogates kept.
  function decodeUtf16Raw(bytes, bigEndian) {
    const units = new Uint16Array(bytes.length >> 1);
    for (let i = 0, j = 0; j < units.length; i += 2, j++) {
      units[j] = bigEndian ? bytes[i] << 8 | bytes[i + 1] : bytes[i] | bytes[i + 1] << 8;
    }
    let out = "";
    for (let i = 0; i < units.length; i += 8192) out += ReflectApply(String.fromCharCode, null, units.subarray(i, i + 8192));
    return out;
  }
  // How many bytes at the end of `b` begin a UTF-8 character that has not
  // arrived whole.
  // A tail that can never complete (a byte that is no lead, a second byte
  // outside its lead's range) is not held: it decodes at once.
  function utf8Incomplete(b) {
    let i = b.length - 1, back = 0;
    while (i >= 0 && back < 3 && (b[i] & 0xC0) === 0x80) { i--; back++; }
    if (i < 0 || b[i] < 0xC2 || b[i] > 0xF4) return 0;
    const lead = b[i];
    const need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (b.length - i >= need) return 0;
    if (b.length - i >= 2) {
      const second = b[i + 1];
      const low = lead === 0xE0 ? 0xA0 : lead === 0xF0 ? 0x90 : 0x80;
      const high = lead === 0xED ? 0x9F : lead === 0xF4 ? 0x8F : 0xBF;
      if (second < low || second > high) return 0;
    }
    return b.length - i;
  }
  // A TextDecoder's encoding and options, the bytes of a sequence a
  // streaming decode left unfinished, and whether its BOM was dealt with.
  const DECODER_ENCODING = PrivateSymbol("larkspan.decoderEncoding");
  const DECODER_FATAL = PrivateSymbol("larkspan.decoderFatal");
  const DECODER_IGNORE_BOM = PrivateSymbol("larkspan.decoderIgnoreBOM");
  const DECODER_PENDING = PrivateSymbol("larkspan.decoderPending");
  const DECODER_BOM_DONE = PrivateSymbol("larkspan.decoderBomDone");
  refuseClones(DECODER_ENCODING);
  function decoderOf(d) {
    if (!N.hasSlot(d, DECODER_ENCODING)) throw new TypeError("Illegal invocation");
    return d;
  }

  class TextDecoder {
    constructor(label = "utf-8", options = undefined) {
      const given = String(label);
      const enc = ENCODING_LABELS.get(given.replace(/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, "").toLowerCase());
      if (enc === undefined) {
        throw new RangeError("Failed to construct 'TextDecoder': The encoding label provided ('" + given +
          "') is invalid.");
      }
      const o = options === undefined || options === null ? {} : options;
      hidden(this, DECODER_ENCODING, enc);
      hidden(this, DECODER_FATAL, !!o.fatal);
      hidden(this, DECODER_IGNORE_BOM, !!o.ignoreBOM);
      hidden(this, DECODER_PENDING, null);
      hidden(this, DECODER_BOM_DONE, false);
    }
    get encoding() { return decoderOf(this)[DECODER_ENCODING]; }
    get fatal() { return decoderOf(this)[DECODER_FATAL]; }
    get ignoreBOM() { return decoderOf(this)[DECODER_IGNORE_BOM]; }
    decode(input, options = undefined) {
      decoderOf(this);
      const stream = !!(options !== undefined && options !== null && options.stream);
      let b = input === undefined ? new U8(0) : toU8(input);
      if (this[DECODER_PENDING]) {
        const joined = new U8(this[DECODER_PENDING].length + b.length);
        joined.set(this[DECODER_PENDING]);
        joined.set(b, this[DECODER_PENDING].length);
        b = joined;
        this[DECODER_PENDING] = null;
      }
      let text;
      if (this[DECODER_ENCODING] === "utf-8") {
        const held = stream ? utf8Incomplete(b) : 0;
        if (held > 0) {
          this[DECODER_PENDING] = b.slice(b.length - held);
          b = b.subarray(0, b.length - held);
        }
        if (this[DECODER_FATAL] && !N.utf8valid(b)) {
          this[DECODER_PENDING] = null;
          this[DECODER_BOM_DONE] = false;
          throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.");
        }
        text = N.utf8dec(b);
      } else if (this[DECODER_ENCODING] === "windows-1252") {
        text = N.cp1252dec(b);
      } else {
        const big = this[DECODER_ENCODING] === "utf-16be";
        let keep = stream ? b.length & 1 : 0;
        // A high surrogate that ends a streamed chunk waits for its partner.
        if (stream && b.length - keep >= 2) {
          const at = b.length - keep - 2;
          const unit = big ? b[at] << 8 | b[at + 1] : b[at] | b[at + 1] << 8;
          if (unit >= 0xD800 && unit <= 0xDBFF) keep += 2;
        }
        if (keep > 0) {
          this[DECODER_PENDING] = b.slice(b.length - keep);
          b = b.subarray(0, b.length - keep);
        }
        const raw = decodeUtf16Raw(b, big);
        // With fatal set, a lone surrogate or a byte left over is an error.
        if (this[DECODER_FATAL] && (!raw.isWellFormed() || (b.length & 1))) {
          this[DECODER_PENDING] = null;
          this[DECODER_BOM_DONE] = false;
          throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.");
        }
        // A byte left over at the end is one error, together with a high
        // surrogate just before it that waited for its partner.
        const last = raw.length > 0 ? raw.charCodeAt(raw.length - 1) : 0;
        const leftOver = (b.length & 1) && !(last >= 0xD800 && last <= 0xDBFF);
        text = raw.toWellFormed() + (leftOver ? "\ufffd" : "");
      }
      if (!this[DECODER_BOM_DONE] && text.length > 0) {
        if (!this[DECODER_IGNORE_BOM] && text.charCodeAt(0) === 0xFEFF) text = text.slice(1);
        this[DECODER_BOM_DONE] = true;
      }
      if (!stream) this[DECODER_BOM_DONE] = false;
      return text;
    }
  }
  defineProp(TextDecoder.prototype, Symbol.toStringTag, { value: "TextDecoder", configurable: true });

  // atob and btoa: failures of the natives become DOMExceptions.
  function atob(data) {
    if (arguments.length < 1) {
      throw new TypeError("Failed to execute 'atob' on 'Window': 1 argument required, but only 0 present.");
    }
    try { return N.atob(String(data)); } catch (e) { rethrow(e); }
  }
  function btoa(data) {
    if (arguments.length < 1) {
      throw new TypeError("Failed to execute 'btoa' on 'Window': 1 argument required, but only 0 present.");
    }
    try { return N.btoa(String(data)); } catch (e) { rethrow(e); }
  }

  // ---- crypto ----
  const MAX_RANDOM = 65536;
  const NON_INTEGER_VIEWS = [Float32Array, Float64Array, DataView];
  if (typeof Float16Array === "function") NON_INTEGER_VIEWS.push(Float16Array);
  class Crypto {
    constructor() { illegal(); }
    getRandomValues(array) {
      if (!isView(array) || NON_INTEGER_VIEWS.some(C => array instanceof C)) {
        throw domErr("TypeMismatchError", "Failed to execute 'getRandomValues' on 'Crypto': The provided " +
          "ArrayBufferView is of type that is not an integer array.");
      }
      const length = array.byteLength;
      if (length > MAX_RANDOM) {
        throw domErr("QuotaExceededError", "Failed to execute 'getRandomValues' on 'Crypto': The " +
          "ArrayBufferView's byte length (" + length + ") exceeds the number of bytes of entropy available via " +
          "this API (" + MAX_RANDOM + ").");
      }
      new U8(array.buffer, array.byteOffset, length).set(N.random(length));
      return array;
    }
    randomUUID() { return N.uuid(); }
  }
  defineProp(Crypto.prototype, Symbol.toStringTag, { value: "Crypto", configurable: true });
  const crypto = Object.create(Crypto.prototype);
  // crypto.subtle, SubtleCrypto and CryptoKey come with the Web Cryptography
  // module, set up the first time a page uses one of them. The realm lists
  // them once its location is known (a worker's comes after this layer):
  // plain http from a host that is not local gets none of them. Local are
  // localhost and its subdomains, and the loopback literals (127.0.0.0/8 and
  // [::1]); a name that merely begins with "127." is not.
  hooks.listSubtleCrypto = () => {
    const loc = G.location;
    const host = loc ? String(loc.hostname) : "";
    const loopback4 = /^127\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host);
    const local = host === "localhost" || host.endsWith(".localhost") || host === "[::1]" ||
      (loopback4 !== null && loopback4.slice(1).every(part => Number(part) <= 255));
    if (loc && (loc.protocol === "http:" || loc.protocol === "ws:") && !local) return false;
    onFirstUse(Crypto.prototype, ["subtle"], key => placeLater("crypto.js", Crypto.prototype, key));
    return true;
  };
  expose("TextEncoder", TextEncoder);
  expose("TextDecoder", TextDecoder);
  expose("atob", named(atob, "atob"));
  expose("btoa", named(btoa, "btoa"));
  expose("Crypto", Crypto);
  defineProp(G, "crypto", { get: () => crypto, configurable: true, enumerable: true });
