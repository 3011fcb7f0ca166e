// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- Blob, File, FileReader, FormData and the multipart encoder ----
  // The stream classes come from the streams module, which fills this object
  // after the prelude has run; body code reaches them only at call time.
  const BODY_STREAMS = {};
  // Blob URL text -> Blob, registered by URL.createObjectURL, read by fetch().
  const BLOB_URLS = new Map();

  // UTF-8 bytes of a text (lone surrogates become U+FFFD) and the text of
  // UTF-8 bytes (each bad sequence one U+FFFD), through the codec natives
  // when the realm has them.
  function utf8Bytes(s) {
    s = String(s);
    if (typeof N.utf8enc === "function") return N.utf8enc(s);
    const out = [];
    for (let i = 0; i < s.length; i++) {
      let c = s.charCodeAt(i);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.length) {
        const d = s.charCodeAt(i + 1);
        if (d >= 0xDC00 && d <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
          i++;
        }
      }
      if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
      if (c < 0x80) out.push(c);
      else if (c < 0x800) out.push(0xC0 | (c >> 6), 0x80 | (c & 63));
      else if (c < 0x10000) out.push(0xE0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
      else out.push(0xF0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    }
    return new Uint8Array(out);
  }
  function utf8Text(bytes) {
    if (typeof N.utf8dec === "function") return N.utf8dec(bytes);
    let out = "";
    const n = bytes.length;
    for (let i = 0; i < n;) {
      const b = bytes[i];
      let need = 0, c = 0, lo = 0x80, hi = 0xBF;
      if (b < 0x80) { out += String.fromCharCode(b); i++; continue; }
      if (b >= 0xC2 && b <= 0xDF) { need = 1; c = b & 31; }
      else if (b >= 0xE0 && b <= 0xEF) { need = 2; c = b & 15; if (b === 0xE0) lo = 0xA0; if (b === 0xED) hi = 0x9F; }
      else if (b >= 0xF0 && b <= 0xF4) { need = 3; c = b & 7; if (b === 0xF0) lo = 0x90; if (b === 0xF4) hi = 0x8F; }
      else { out += "\uFFFD"; i++; continue; }
      let j = i + 1;
      for (; j <= i + need; j++) {
        if (j >= n || bytes[j] < lo || bytes[j] > hi) break;
        c = (c << 6) | (bytes[j] & 63);
        lo = 0x80; hi = 0xBF;
      }
      if (j !== i + need + 1) { out += "\uFFFD"; i = j; continue; }
      out += String.fromCodePoint(c);
      i = j;
    }
    return out;
  }
  // The streams module encodes text chunks and decodes bytes with these.
  BODY_STREAMS.utf8enc = utf8Bytes;
  BODY_STREAMS.utf8dec = utf8Text;
  // Each byte one character of the same code.
  function latin1Text(bytes) {
    let out = "";
    for (let i = 0; i < bytes.length; i += 8192) out += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return out;
  }
  function base64Of(bytes) {
    const text = latin1Text(bytes);
    if (typeof N.btoa === "function") return N.btoa(text);
    const A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    let out = "";
    for (let i = 0; i < bytes.length; i += 3) {
      const n = (bytes[i] << 16) | ((bytes[i + 1] || 0) << 8) | (bytes[i + 2] || 0);
      out += A[n >> 18] + A[(n >> 12) & 63] + (i + 1 < bytes.length ? A[(n >> 6) & 63] : "=") +
        (i + 2 < bytes.length ? A[n & 63] : "=");
    }
    return out;
  }
  // A Uint8Array over the bytes of an ArrayBuffer or view (no copy), or null.
  function viewBytes(v) {
    if (v instanceof Uint8Array) return v;
    if (ArrayBuffer.isView(v)) return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
    if (v instanceof ArrayBuffer) return new Uint8Array(v);
    if (typeof SharedArrayBuffer === "function" && v instanceof SharedArrayBuffer) return new Uint8Array(v);
    return null;
  }
  function joinBytes(list) {
    let total = 0;
    for (const b of list) total += b.length;
    const out = new Uint8Array(total);
    let at = 0;
    for (const b of list) { out.set(b, at); at += b.length; }
    return out;
  }
  // Sixteen lower-case hexadecimal digits from the random source.
  function randomHex16() {
    if (typeof N.uuid === "function") return N.uuid().replace(/-/g, "").slice(0, 16);
    let s = "";
    if (G.crypto && typeof G.crypto.getRandomValues === "function") {
      for (const b of G.crypto.getRandomValues(new Uint8Array(8))) s += (b < 16 ? "0" : "") + b.toString(16);
      return s;
    }
    for (let i = 0; i < 16; i++) s += Math.floor(Math.random() * 16).toString(16);
    return s;
  }

  const BLOB_BYTES = Symbol("larkspan.blobBytes");
  function bytesOfPart(part) {
    if (part instanceof Blob) return part[BLOB_BYTES];
    if (typeof part === "string") return utf8Bytes(part);
    const v = viewBytes(part);
    if (v) return v;
    return utf8Bytes(String(part));
  }
  function blobOf(bytes, type) {
    const b = Object.create(Blob.prototype);
    Object.defineProperty(b, BLOB_BYTES, { value: bytes });
    Object.defineProperty(b, "_type", { value: type, writable: true });
    return b;
  }
  function isBlob(x) { return x !== null && typeof x === "object" && BLOB_BYTES in x; }
  function blobCheck(x, member) {
    if (!isBlob(x)) throw new TypeError("Failed to execute '" + member + "' on 'Blob': Illegal invocation");
    return x[BLOB_BYTES];
  }
  class Blob {
    constructor(parts = undefined, options = undefined) {
      const list = [];
      if (parts !== undefined) {
        if (parts === null || typeof parts !== "object" || typeof parts[Symbol.iterator] !== "function") {
          throw new TypeError("Failed to construct 'Blob': The provided value cannot be converted to a sequence.");
        }
        for (const part of parts) list.push(bytesOfPart(part));
      }
      if (options !== undefined && options !== null && typeof options !== "object" && typeof options !== "function") {
        throw new TypeError("Failed to construct 'Blob': The provided value is not of type 'BlobPropertyBag'.");
      }
      const type = options && options.type ? String(options.type).toLowerCase() : "";
      Object.defineProperty(this, BLOB_BYTES, { value: list.length === 1 ? list[0].slice() : joinBytes(list) });
      Object.defineProperty(this, "_type", { value: type, writable: true });
    }
    get size() { return blobCheck(this, "size").length; }
    get type() { blobCheck(this, "type"); return this._type; }
    text() {
      try { return Promise.resolve(utf8Text(blobCheck(this, "text"))); } catch (e) { return Promise.reject(e); }
    }
    arrayBuffer() {
      try { return Promise.resolve(blobCheck(this, "arrayBuffer").slice().buffer); } catch (e) { return Promise.reject(e); }
    }
    bytes() {
      try { return Promise.resolve(blobCheck(this, "bytes").slice()); } catch (e) { return Promise.reject(e); }
    }
    slice(start, end, type) {
      const bytes = blobCheck(this, "slice");
      const size = bytes.length;
      // Positions convert as clamped integers: halves round to the even neighbour.
      const at = v => {
        v = Number(v) || 0;
        const r = Math.round(v);
        if (Math.abs(v % 1) === 0.5 && r % 2 !== 0) v = r - 1;
        else v = r;
        if (v < 0) v += size;
        return Math.min(Math.max(v, 0), size);
      };
      const from = start === undefined ? 0 : at(start);
      const to = end === undefined ? size : at(end);
      const t = type === undefined ? "" : String(type).toLowerCase();
      return blobOf(to > from ? bytes.slice(from, to) : new Uint8Array(0), t);
    }
    stream() {
      const bytes = blobCheck(this, "stream");
      return BODY_STREAMS.fromBytes(() => bytes.slice());
    }
  }
  Object.defineProperty(Blob.prototype, Symbol.toStringTag, { value: "Blob", configurable: true });

  class File extends Blob {
    constructor(parts, name, options = undefined) {
      if (arguments.length < 2) {
        throw new TypeError("Failed to construct 'File': 2 arguments required, but only " + arguments.length + " present.");
      }
      super(parts, options);
      this._name = String(name);
      this._modified = options && options.lastModified ? Number(options.lastModified) : Date.now();
    }
    get name() { return this._name; }
    get lastModified() { return this._modified; }
    get webkitRelativePath() { return ""; }
  }
  Object.defineProperty(File.prototype, Symbol.toStringTag, { value: "File", configurable: true });
  function fileOf(bytes, type, name) {
    const f = blobOf(bytes, type);
    Object.setPrototypeOf(f, File.prototype);
    f._name = name;
    f._modified = Date.now();
    return f;
  }

  // ProgressEvent for the readers and requests here, unless the events
  // section already made one.
  const ProgressEventClass = typeof G.ProgressEvent === "function" ? G.ProgressEvent : (() => {
    class ProgressEvent extends Event {
      constructor(type, init) {
        super(type, init);
        init = init || {};
        this[EVSTATE].extra = { lengthComputable: !!init.lengthComputable, loaded: Number(init.loaded) || 0,
          total: Number(init.total) || 0 };
      }
      get lengthComputable() { return this[EVSTATE].extra.lengthComputable; }
      get loaded() { return this[EVSTATE].extra.loaded; }
      get total() { return this[EVSTATE].extra.total; }
    }
    return ProgressEvent;
  })();
  function progress(target, type, init) { fire(target, new ProgressEventClass(type, init)); }

  class FileReader extends EventTarget {
    constructor() {
      super();
      this.readyState = 0;
      this.result = null;
      this.error = null;
    }
    _read(blob, member, make) {
      if (!isBlob(blob)) {
        throw new TypeError("Failed to execute '" + member + "' on 'FileReader': parameter 1 is not of type 'Blob'.");
      }
      if (this.readyState === 1) {
        throw domErr("InvalidStateError", "Failed to execute '" + member + "' on 'FileReader': The object is already busy reading Blobs.");
      }
      this.readyState = 1;
      this.result = null;
      const bytes = blob[BLOB_BYTES];
      addTimer(() => {
        this.result = make(bytes, blob);
        this.readyState = 2;
        progress(this, "load", { lengthComputable: true, loaded: bytes.length, total: bytes.length });
        progress(this, "loadend", { lengthComputable: true, loaded: bytes.length, total: bytes.length });
      }, 0, [], false);
    }
    readAsText(blob) { this._read(blob, "readAsText", b => utf8Text(b)); }
    readAsDataURL(blob) {
      this._read(blob, "readAsDataURL",
        (b, x) => "data:" + (x.type || "application/octet-stream") + ";base64," + base64Of(b));
    }
    readAsArrayBuffer(blob) { this._read(blob, "readAsArrayBuffer", b => b.slice().buffer); }
    readAsBinaryString(blob) { this._read(blob, "readAsBinaryString", b => latin1Text(b)); }
    abort() { this.readyState = 2; }
  }
  defProps(FileReader, { EMPTY: 0, LOADING: 1, DONE: 2 });
  defineHandlers(FileReader.prototype, ["load", "loadend", "loadstart", "progress", "error", "abort"]);

  // A form entry's value: a File for a Blob (named by `filename`, else its
  // own name, else "blob"), a text for anything else.
  function entryValue(value, filename) {
    if (!isBlob(value)) return String(value);
    if (value instanceof File && filename === undefined) return value;
    const name = filename !== undefined ? String(filename) : value instanceof File ? value.name : "blob";
    return fileOf(value[BLOB_BYTES], value.type, name);
  }
  class FormData {
    constructor(form, submitter) {
      this._l = [];
      if (form) {
        if (typeof G.HTMLFormElement !== "function" || !(form instanceof G.HTMLFormElement)) {
          throw new TypeError("Failed to construct 'FormData': parameter 1 is not of type 'HTMLFormElement'.");
        }
        // The forms section's submission entries, once the realm has forms.
        if (typeof formEntries === "function") this._l = formEntries(form, submitter);
      }
    }
    append(name, value, filename) { this._l.push([String(name), entryValue(value, filename)]); }
    set(name, value, filename) {
      name = String(name);
      const entry = [name, entryValue(value, filename)];
      const i = this._l.findIndex(e => e[0] === name);
      if (i < 0) {
        this._l.push(entry);
        return;
      }
      this._l[i] = entry;
      this._l = this._l.filter((e, k) => k <= i || e[0] !== name);
    }
    get(name) {
      name = String(name);
      const e = this._l.find(x => x[0] === name);
      return e ? e[1] : null;
    }
    getAll(name) { name = String(name); return this._l.filter(e => e[0] === name).map(e => e[1]); }
    has(name) { name = String(name); return this._l.some(e => e[0] === name); }
    delete(name) { name = String(name); this._l = this._l.filter(e => e[0] !== name); }
    forEach(callback, thisArg) {
      for (const [name, value] of this._l.slice()) callback.call(thisArg, value, name, this);
    }
    *entries() { for (const [name, value] of this._l.slice()) yield [name, value]; }
    *keys() { for (const [name] of this._l.slice()) yield name; }
    *values() { for (const [, value] of this._l.slice()) yield value; }
    [Symbol.iterator]() { return this.entries(); }
  }
  Object.defineProperty(FormData.prototype, Symbol.toStringTag, { value: "FormData", configurable: true });

  // The multipart/form-data body of form entries and its boundary.
  function multipart(entries) {
    const boundary = "----LarkspanFormBoundary" + randomHex16();
    // Quotes, CR and LF in names are escaped, so a name cannot end its header line.
    const quoted = s => '"' + String(s).replace(/"/g, "%22").replace(/\r/g, "%0D").replace(/\n/g, "%0A") + '"';
    const parts = [];
    for (const [name, value] of entries) {
      let head = "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(name);
      if (isBlob(value)) {
        const filename = value instanceof File && value.name ? value.name : "blob";
        head += "; filename=" + quoted(filename) + "\r\nContent-Type: " + (value.type || "application/octet-stream") +
          "\r\n\r\n";
        parts.push(utf8Bytes(head), value[BLOB_BYTES], utf8Bytes("\r\n"));
      } else {
        parts.push(utf8Bytes(head + "\r\n\r\n" + value + "\r\n"));
      }
    }
    parts.push(utf8Bytes("--" + boundary + "--\r\n"));
    return { body: joinBytes(parts), boundary };
  }

  for (const [k, v] of Object.entries({ Blob, File, FileReader, FormData, FileList: Array })) expose(k, v);
  if (typeof G.ProgressEvent !== "function") expose("ProgressEvent", ProgressEventClass);
