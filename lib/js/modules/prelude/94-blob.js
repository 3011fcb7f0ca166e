// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- Blob, File, FileReader, FormData and the multipart encoder ----
  // The stream classes come from the streams module, which fills this object
  // when it is set up: the first time a page uses one of its globals or a
  // body needs a stream. Until then no value is a stream; body code reaches
  // them only at call time.
  const BODY_STREAMS = {
    isReadable: () => false,
    fromBytes: function beforeStreams(get) {
      setUpModule("streams.js");
      if (BODY_STREAMS.fromBytes === beforeStreams) throw new TypeError("the streams module was not set up");
      return BODY_STREAMS.fromBytes(get);
    },
    fromPieces: function beforeStreams(next, stop) {
      setUpModule("streams.js");
      if (BODY_STREAMS.fromPieces === beforeStreams) throw new TypeError("the streams module was not set up");
      return BODY_STREAMS.fromPieces(next, stop);
    },
  };
  // Blob URL text -> Blob, registered by URL.createObjectURL, read by fetch().
  const BLOB_URLS = new SafeMap();

  // UTF-8 bytes of a text (lone surrogates become U+FFFD) and the text of
  // UTF-8 bytes (each bad sequence one U+FFFD), through the codec natives.
  function utf8Bytes(s) { return N.utf8enc(String(s)); }
  function utf8Text(bytes) { return N.utf8dec(bytes); }
  // The streams module encodes text chunks and decodes bytes with these.
  BODY_STREAMS.utf8enc = utf8Bytes;
  BODY_STREAMS.utf8dec = utf8Text;
  // Each byte one character of the same code.
  function latin1Text(bytes) {
    let out = "";
    for (let i = 0; i < bytes.length; i += 8192) out += ReflectApply(String.fromCharCode, null, bytes.subarray(i, i + 8192));
    return out;
  }
  function base64Of(bytes) { return N.btoa(latin1Text(bytes)); }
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
    let s = "";
    for (const b of N.random(8)) s += (b < 16 ? "0" : "") + b.toString(16);
    return s;
  }

  // A blob's bytes, its type, a file's name and modification time. The keys
  // are the same in every realm: a blob of a same-origin frame is a blob
  // here too (a part of a new one, a form entry, a body).
  const BLOB_BYTES = PrivateSymbol("larkspan.blobBytes", true);
  const BLOB_TYPE = PrivateSymbol("larkspan.blobType", true);
  const FILE_NAME = PrivateSymbol("larkspan.fileName", true);
  const FILE_MODIFIED = PrivateSymbol("larkspan.fileModified", true);
  function bytesOfPart(part) {
    if (isBlob(part)) return part[BLOB_BYTES];
    if (typeof part === "string") return utf8Bytes(part);
    const v = viewBytes(part);
    if (v) return v;
    return utf8Bytes(String(part));
  }
  function blobOf(bytes, type) {
    const b = Object.create(Blob.prototype);
    defineProp(b, BLOB_BYTES, { value: bytes });
    defineProp(b, BLOB_TYPE, { value: type, writable: true });
    return b;
  }
  function isBlob(x) { return N.hasSlot(x, BLOB_BYTES); }
  function isFile(x) { return isBlob(x) && N.hasSlot(x, FILE_NAME); }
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
      defineProp(this, BLOB_BYTES, { value: list.length === 1 ? list[0].slice() : joinBytes(list) });
      defineProp(this, BLOB_TYPE, { value: type, writable: true });
    }
    get size() { return blobCheck(this, "size").length; }
    get type() { blobCheck(this, "type"); return this[BLOB_TYPE]; }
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
  defineProp(Blob.prototype, Symbol.toStringTag, { value: "Blob", configurable: true });

  class File extends Blob {
    constructor(parts, name, options = undefined) {
      if (arguments.length < 2) {
        throw new TypeError("Failed to construct 'File': 2 arguments required, but only " + arguments.length + " present.");
      }
      super(parts, options);
      this[FILE_NAME] = String(name);
      // A given time (0 and null too) is a whole number of milliseconds; only
      // an absent one is now.
      const given = options === undefined || options === null ? undefined : options.lastModified;
      this[FILE_MODIFIED] = given === undefined ? Date.now() : Math.trunc(Number(given)) || 0;
    }
    get name() { return this[FILE_NAME]; }
    get lastModified() { return this[FILE_MODIFIED]; }
    get webkitRelativePath() { return ""; }
  }
  defineProp(File.prototype, Symbol.toStringTag, { value: "File", configurable: true });
  function fileOf(bytes, type, name, modified = Date.now()) {
    const f = blobOf(bytes, type);
    Object.setPrototypeOf(f, File.prototype);
    f[FILE_NAME] = name;
    f[FILE_MODIFIED] = modified;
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

  // A reader's state, result and error, one record under a private key.
  const READER = PrivateSymbol("larkspan.fileReader");
  // Starts a read of `blob` for the member `member`: the result, `make` of
  // the blob's bytes, comes on a later task with load and loadend.
  function readBlob(reader, blob, member, make) {
    const st = slotOf(reader, READER);
    if (!isBlob(blob)) {
      throw new TypeError("Failed to execute '" + member + "' on 'FileReader': parameter 1 is not of type 'Blob'.");
    }
    if (st.readyState === 1) {
      throw domErr("InvalidStateError", "Failed to execute '" + member + "' on 'FileReader': The object is already busy reading Blobs.");
    }
    st.readyState = 1;
    st.result = null;
    const bytes = blob[BLOB_BYTES];
    addTimer(() => {
      st.result = make(bytes, blob);
      st.readyState = 2;
      progress(reader, "load", { lengthComputable: true, loaded: bytes.length, total: bytes.length });
      progress(reader, "loadend", { lengthComputable: true, loaded: bytes.length, total: bytes.length });
    }, 0, [], false);
  }
  class FileReader extends EventTarget {
    constructor() {
      super();
      this[READER] = { __proto__: null, readyState: 0, result: null, error: null };
    }
    get readyState() { return slotOf(this, READER).readyState; }
    get result() { return slotOf(this, READER).result; }
    get error() { return slotOf(this, READER).error; }
    readAsText(blob) { readBlob(this, blob, "readAsText", b => utf8Text(b)); }
    readAsDataURL(blob) {
      readBlob(this, blob, "readAsDataURL",
        (b, x) => "data:" + (x[BLOB_TYPE] || "application/octet-stream") + ";base64," + base64Of(b));
    }
    readAsArrayBuffer(blob) { readBlob(this, blob, "readAsArrayBuffer", b => b.slice().buffer); }
    readAsBinaryString(blob) { readBlob(this, blob, "readAsBinaryString", b => latin1Text(b)); }
    abort() { slotOf(this, READER).readyState = 2; }
  }
  defConstants(FileReader, { EMPTY: 0, LOADING: 1, DONE: 2 });
  defineHandlers(FileReader.prototype, ["load", "loadend", "loadstart", "progress", "error", "abort"]);

  // A form entry's value: a File for a Blob (named by `filename`, else its
  // own name, else "blob"; a renamed File keeps its modification time), a
  // text for anything else.
  // A file stays itself (another frame's too); a blob, or a file given
  // another name, becomes a file of this realm.
  function entryValue(value, filename) {
    if (!isBlob(value)) return String(value);
    if (isFile(value) && filename === undefined) return value;
    const name = filename !== undefined ? String(filename) : "blob";
    if (isFile(value)) return fileOf(value[BLOB_BYTES], value[BLOB_TYPE], name, value[FILE_MODIFIED]);
    return fileOf(value[BLOB_BYTES], value[BLOB_TYPE], name);
  }
  // A copy in this realm of the file `f`, of its bytes, name and time.
  function fileHere(f) { return fileOf(f[BLOB_BYTES], f[BLOB_TYPE], f[FILE_NAME], f[FILE_MODIFIED]); }
  // A FormData keeps its [name, value] entries in the order they came.
  const FORM_LIST = PrivateSymbol("larkspan.formEntries");
  refuseClones(FORM_LIST);
  function formList(fd) {
    if (!N.hasSlot(fd, FORM_LIST)) throw new TypeError("Illegal invocation");
    return fd[FORM_LIST];
  }
  class FormData {
    constructor(form, submitter) {
      defineProp(this, FORM_LIST, { value: [], writable: true });
      if (form) {
        // A form of a same-origin frame's document: its realm gathers the
        // entries (and fires "formdata" with a FormData of its own, as
        // other browsers do), and they are copied here.
        const win = isForeign(form) ? homeWindow(form) : null;
        if (win !== null && form instanceof win.HTMLFormElement) {
          // A submitter of this document is not that form's.
          if (!isForeign(submitter)) checkSubmitter(form, submitter, "Failed to construct 'FormData': ");
          const there = new win.FormData(form, submitter);
          const list = [];
          ReflectApply(win.FormData.prototype.forEach, there, [(value, name) => {
            list.push([name, isFile(value) ? fileHere(value) : String(value)]);
          }]);
          this[FORM_LIST] = list;
          return;
        }
        if (typeof G.HTMLFormElement !== "function" || !(form instanceof G.HTMLFormElement)) {
          throw new TypeError("Failed to construct 'FormData': parameter 1 is not of type 'HTMLFormElement'.");
        }
        // The forms section's submission entries, once the realm has forms.
        if (typeof formEntries === "function") {
          checkSubmitter(form, submitter, "Failed to construct 'FormData': ");
          this[FORM_LIST] = formEntries(form, submitter);
          announceFormData(form, this);
        }
      }
    }
    append(name, value, filename) { formList(this).push([String(name), entryValue(value, filename)]); }
    set(name, value, filename) {
      name = String(name);
      const entry = [name, entryValue(value, filename)];
      const list = formList(this);
      const i = list.findIndex(e => e[0] === name);
      if (i < 0) {
        list.push(entry);
        return;
      }
      list[i] = entry;
      this[FORM_LIST] = list.filter((e, k) => k <= i || e[0] !== name);
    }
    get(name) {
      name = String(name);
      const e = formList(this).find(x => x[0] === name);
      return e ? e[1] : null;
    }
    getAll(name) { name = String(name); return formList(this).filter(e => e[0] === name).map(e => e[1]); }
    has(name) { name = String(name); return formList(this).some(e => e[0] === name); }
    delete(name) { name = String(name); this[FORM_LIST] = formList(this).filter(e => e[0] !== name); }
    forEach(callback, thisArg) {
      for (const [name, value] of formList(this).slice()) ReflectApply(callback, thisArg, [value, name, this]);
    }
    *entries() { for (const [name, value] of formList(this).slice()) yield [name, value]; }
    *keys() { for (const [name] of formList(this).slice()) yield name; }
    *values() { for (const [, value] of formList(this).slice()) yield value; }
    [Symbol.iterator]() { return this.entries(); }
  }
  defineProp(FormData.prototype, Symbol.toStringTag, { value: "FormData", configurable: true });

  // The multipart/form-data body of form entries and its boundary; line
  // breaks in names and string values are sent as CRLF.
  function multipart(entries) {
    const boundary = "----LarkspanFormBoundary" + randomHex16();
    // Quotes, CR and LF in names are escaped, so a name cannot end its header line.
    const quoted = s => '"' + String(s).replace(/"/g, "%22").replace(/\r/g, "%0D").replace(/\n/g, "%0A") + '"';
    const parts = [];
    for (const [name, value] of entries) {
      let head = "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(crlfLines(name));
      if (isBlob(value)) {
        const filename = isFile(value) && value[FILE_NAME] ? value[FILE_NAME] : "blob";
        head += "; filename=" + quoted(filename) + "\r\nContent-Type: " + (value.type || "application/octet-stream") +
          "\r\n\r\n";
        parts.push(utf8Bytes(head), value[BLOB_BYTES], utf8Bytes("\r\n"));
      } else {
        parts.push(utf8Bytes(head + "\r\n\r\n" + crlfLines(value) + "\r\n"));
      }
    }
    parts.push(utf8Bytes("--" + boundary + "--\r\n"));
    return { body: joinBytes(parts), boundary };
  }

  for (const [k, v] of Object.entries({ Blob, File, FileReader, FormData, FileList: Array })) expose(k, v);
  if (typeof G.ProgressEvent !== "function") expose("ProgressEvent", ProgressEventClass);
