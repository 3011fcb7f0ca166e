// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- AbortController and AbortSignal ----
  const SIG = PrivateSymbol("larkspan.signal");
  class AbortSignal extends EventTarget {
    constructor() { super(); illegal(); }
    get aborted() { return !!(this[SIG] && this[SIG].aborted); }
    get reason() { return this[SIG] ? this[SIG].reason : undefined; }
    throwIfAborted() { if (this.aborted) throw this[SIG].reason; }
    static abort(reason) {
      const s = newSignal();
      abortSignal(s, reason);
      return s;
    }
    static timeout(ms) {
      const s = newSignal();
      addTimer(() => abortSignal(s, domErr("TimeoutError", "signal timed out")), ms, [], false);
      return s;
    }
    // A signal that follows others: aborted at once when one of them is,
    // else recorded with each source (the sources of a following signal
    // stand in for it), which aborts it right after itself.
    static any(signals) {
      const s = newSignal(), list = [];
      for (const other of signals) {
        if (!BODY_STREAMS.isSignal(other)) {
          throw new TypeError("Failed to execute 'any' on 'AbortSignal': Failed to convert value to 'AbortSignal'.");
        }
        list[list.length] = other;
      }
      for (let i = 0; i < list.length; i++) {
        if (list[i][SIG].aborted) {
          setAbortReason(s[SIG], list[i][SIG]);
          return s;
        }
      }
      const sources = [];
      for (let i = 0; i < list.length; i++) {
        const own = list[i][SIG].sources || [list[i]];
        for (let k = 0; k < own.length; k++) if (itemIndex(sources, own[k]) < 0) sources[sources.length] = own[k];
      }
      for (let i = 0; i < sources.length; i++) {
        const st = sources[i][SIG];
        if (!st.dependents) st.dependents = [];
        st.dependents[st.dependents.length] = s;
      }
      s[SIG].sources = sources;
      return s;
    }
  }
  defineProp(AbortSignal.prototype, Symbol.toStringTag, { value: "AbortSignal", configurable: true });
  defineHandlers(AbortSignal.prototype, ["abort"]);
  // The streams module's brand check of pipe signals.
  BODY_STREAMS.isSignal = x => x !== null && typeof x === "object" && hasOwn(x, SIG);
  function newSignal() {
    const s = Object.create(AbortSignal.prototype);
    defineProp(s, SIG, { value: { aborted: false, reason: undefined } });
    return s;
  }
  // Aborting marks the signal and every signal that follows it first, then
  // fires "abort" at the signal and after it at each follower, so no
  // listener of the signal can keep a follower from aborting.
  function abortSignal(s, reason) {
    const st = s[SIG];
    if (st.aborted) return;
    st.aborted = true;
    st.plain = reason === undefined;
    st.reason = st.plain ? domErr("AbortError", "signal is aborted without reason") : reason;
    const dependents = st.dependents || [], followers = [];
    st.dependents = null;
    for (let i = 0; i < dependents.length; i++) {
      if (dependents[i][SIG].aborted) continue;
      setAbortReason(dependents[i][SIG], st);
      followers[followers.length] = dependents[i];
    }
    fire(s, new Event("abort"));
    for (let i = 0; i < followers.length; i++) fire(followers[i], new Event("abort"));
  }
  // A follower takes its source's reason object itself.
  function setAbortReason(st, from) {
    st.aborted = true;
    st.plain = false;
    st.reason = from.reason;
    st.sources = null;
  }
  class AbortController {
    constructor() { defineProp(this, SIG, { value: newSignal() }); }
    get signal() { return this[SIG]; }
    abort(reason) { abortSignal(this[SIG], reason); }
  }
  defineProp(AbortController.prototype, Symbol.toStringTag, { value: "AbortController",
    configurable: true });

  // ---- URLs of requests ----
  // The absolute URL text of `text` against the document's base URL (a
  // <base> element moves it), or null.
  function resolveURL(text) {
    try { return new URL(String(text), documentBase()).href; } catch (_) { return null; }
  }

  // ---- Headers ----
  // A Headers keeps its [name, value] pairs, names in lower case, in the
  // order they came.
  const HEADER_LIST = PrivateSymbol("larkspan.headerList");
  function headerList(h) {
    if (!N.hasSlot(h, HEADER_LIST)) throw new TypeError("Illegal invocation");
    return h[HEADER_LIST];
  }
  // The pairs with one per name, sorted by name, values of a name joined.
  function sortedHeaders(h) {
    // The values of each name gathered in one pass, as get() joins them.
    const values = new SafeMap();
    for (const [n, v] of headerList(h)) {
      const seen = values.get(n);
      if (seen === undefined) values.set(n, [v]);
      else seen.push(v);
    }
    const names = Array.from(values.keys()).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    return names.map(n => [n, values.get(n).join(", ")]);
  }
  // Names and values one after the other, as the fetch natives take them.
  function flatHeaders(h) {
    const out = [];
    for (const [n, v] of headerList(h)) out.push(n, v);
    return out;
  }
  // A header name is a token; a value loses its leading and trailing tabs,
  // spaces, CRs and LFs and may then hold no NUL, CR or LF. Both are byte
  // strings. `what` names the call for the TypeError ("construct 'Headers'").
  const HEADER_NAME = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/, HTTP_WHITESPACE = /^[\t\n\r ]+|[\t\n\r ]+$/g;
  function byteString(x, what) {
    const text = String(x);
    if (/[^\x00-\xff]/.test(text)) {
      throw new TypeError("Failed to " + what + ": String contains non ISO-8859-1 code point.");
    }
    return text;
  }
  function headerName(name, what) {
    name = byteString(name, what);
    if (!HEADER_NAME.test(name)) throw new TypeError("Failed to " + what + ": Invalid name");
    return name.toLowerCase();
  }
  function headerValue(value, what) {
    value = byteString(value, what).replace(HTTP_WHITESPACE, "");
    if (/[\0\r\n]/.test(value)) throw new TypeError("Failed to " + what + ": Invalid value");
    return value;
  }
  // A request's headers never hold the fields only the browser sets (the
  // connection's, cookies, origins, proxy- and sec- ones, method overrides
  // to a method never sent), and one in mode "no-cors" keeps only the fields
  // a plain subresource request may carry: others given to them are dropped
  // silently. The guard is false, "request" or "no-cors".
  const HEADER_GUARD = PrivateSymbol("larkspan.headerGuard");
  const FORBIDDEN_FIELDS = new SafeSet(["accept-charset", "accept-encoding", "access-control-request-headers",
    "access-control-request-method", "connection", "content-length", "cookie", "cookie2", "date", "dnt", "expect",
    "host", "keep-alive", "origin", "referer", "set-cookie", "te", "trailer", "transfer-encoding", "upgrade",
    "via"]);
  const METHOD_OVERRIDES = new SafeSet(["x-http-method", "x-http-method-override", "x-method-override"]);
  function forbiddenField(name, value) {
    if (FORBIDDEN_FIELDS.has(name) || name.startsWith("proxy-") || name.startsWith("sec-")) return true;
    return METHOD_OVERRIDES.has(name) &&
      value.split(",").some(m => REFUSED_METHOD.test(m.replace(HTTP_WHITESPACE, "")));
  }
  function guardRefuses(h, name, value) {
    const guard = h[HEADER_GUARD];
    return guard !== false && (forbiddenField(name, value) || (guard === "no-cors" && !noCorsSafelisted(name, value)));
  }
  const UNSAFE_HEADER_BYTE = /[\x00-\x08\x0a-\x1f"():<>?@[\\\]{}\x7f]/;
  function noCorsSafelisted(name, value) {
    if (value.length > 128) return false;
    if (name === "accept") return !UNSAFE_HEADER_BYTE.test(value);
    if (name === "accept-language" || name === "content-language") return /^[0-9A-Za-z *,\-.;=]*$/.test(value);
    if (name !== "content-type" || UNSAFE_HEADER_BYTE.test(value)) return false;
    const essence = strLower(value.split(";")[0].replace(HTTP_WHITESPACE, ""));
    return essence === "application/x-www-form-urlencoded" || essence === "multipart/form-data" ||
      essence === "text/plain";
  }
  function guardHeaders(h, guard) {
    h[HEADER_GUARD] = guard;
    h[HEADER_LIST] = headerList(h).filter(p => !guardRefuses(h, p[0], p[1]));
  }
  // Fills a new Headers from its init argument; `what` names the call for errors.
  function fillHeaders(h, init, what) {
    if (init === null || init === undefined) return;
    if (init instanceof Headers) {
      h[HEADER_LIST] = headerList(init).map(p => [p[0], p[1]]);
    } else if (typeof init === "object" && typeof init[Symbol.iterator] === "function") {
      for (const item of init) {
        const pair = Array.from(item);
        if (pair.length !== 2) throw new TypeError("Failed to " + what + ": Invalid value");
        headerList(h).push([headerName(pair[0], what), headerValue(pair[1], what)]);
      }
    } else if (typeof init === "object" || typeof init === "function") {
      for (const key of Object.keys(init)) headerList(h).push([headerName(key, what), headerValue(init[key], what)]);
    } else {
      throw new TypeError("Failed to " + what + ": The provided value is not of type '(record<ByteString, ByteString> or sequence<sequence<ByteString>>)'.");
    }
  }
  // A Headers made for a Request, whose errors name the call making it.
  function headersFor(init, what) {
    const h = new Headers();
    fillHeaders(h, init, what);
    return h;
  }
  class Headers {
    constructor(init) {
      defineProp(this, HEADER_LIST, { value: [], writable: true });
      defineProp(this, HEADER_GUARD, { value: false, writable: true });
      fillHeaders(this, init, "construct 'Headers'");
    }
    append(name, value) {
      const list = headerList(this);
      name = headerName(name, "execute 'append' on 'Headers'");
      value = headerValue(value, "execute 'append' on 'Headers'");
      if (guardRefuses(this, name, value)) return;
      list.push([name, value]);
    }
    set(name, value) {
      const list = headerList(this);
      name = headerName(name, "execute 'set' on 'Headers'");
      value = headerValue(value, "execute 'set' on 'Headers'");
      if (guardRefuses(this, name, value)) return;
      const kept = list.filter(p => p[0] !== name);
      this[HEADER_LIST] = kept;
      kept.push([name, value]);
    }
    get(name) {
      const list = headerList(this);
      name = headerName(name, "execute 'get' on 'Headers'");
      const values = list.filter(p => p[0] === name).map(p => p[1]);
      return values.length ? values.join(", ") : null;
    }
    getSetCookie() { return headerList(this).filter(p => p[0] === "set-cookie").map(p => p[1]); }
    has(name) {
      const list = headerList(this);
      name = headerName(name, "execute 'has' on 'Headers'");
      return list.some(p => p[0] === name);
    }
    delete(name) {
      const list = headerList(this);
      name = headerName(name, "execute 'delete' on 'Headers'");
      this[HEADER_LIST] = list.filter(p => p[0] !== name);
    }
    *entries() { yield* sortedHeaders(this); }
    *keys() { for (const [n] of sortedHeaders(this)) yield n; }
    *values() { for (const [, v] of sortedHeaders(this)) yield v; }
    forEach(callback, thisArg) {
      for (const [n, v] of sortedHeaders(this)) ReflectApply(callback, thisArg, [v, n, this]);
    }
    [Symbol.iterator]() { return this.entries(); }
  }
  defineProp(Headers.prototype, Symbol.toStringTag, { value: "Headers", configurable: true });

  // ---- bodies arriving from the network ----
  // The slots of a request's or response's body: its value, its stream
  // once made, whether it was taken, a native body handle and the native
  // stream handle its pieces come through.
  const BODY = PrivateSymbol("larkspan.body"), BODY_STREAM = PrivateSymbol("larkspan.bodyStream");
  const BODY_USED = PrivateSymbol("larkspan.bodyUsed"), BODY_HANDLE = PrivateSymbol("larkspan.bodyHandle");
  const BODY_PIECES = PrivateSymbol("larkspan.bodyPieces");
  // A fetch's body comes piece by piece through a native stream handle; a
  // read that finds nothing yet waits for the "netBody" hook of its handle.
  const pieceWaiters = new SafeMap();
  const abortedPieces = new SafeMap();
  hooks.netBody = function (handle) {
    const w = pieceWaiters.get(handle);
    if (!w) return;
    pieceWaiters.delete(handle);
    w.attempt();
  };
  // A promise of the next piece of stream `handle`: bytes, or null at its end.
  function nextPiece(handle) {
    return new Promise((resolve, reject) => {
      const attempt = () => {
        if (abortedPieces.has(handle)) {
          reject(abortedPieces.get(handle));
          return;
        }
        let piece;
        try {
          piece = N.bodyRead(handle);
        } catch (e) {
          reject(e);
          return;
        }
        if (piece === undefined) pieceWaiters.set(handle, { attempt, reject });
        else resolve(piece);
      };
      attempt();
    });
  }
  // The reader wants no more: the network reading stops.
  function stopPieces(handle) {
    pieceWaiters.delete(handle);
    N.bodyCancel(handle);
  }
  // The fetch was aborted: reads waiting or to come fail with `reason`.
  function abortPieces(handle, reason) {
    N.bodyCancel(handle);
    abortedPieces.set(handle, reason);
    const w = pieceWaiters.get(handle);
    if (w) {
      pieceWaiters.delete(handle);
      w.attempt();
    }
  }
  // A body nothing holds any more stops its network reading.
  const pieceReaper = typeof FinalizationRegistry === "function" ? new FinalizationRegistry(stopPieces) : null;
  // The stream of a body's pieces, taking its handle.
  function pieceStream(o) {
    const handle = o[BODY_PIECES];
    o[BODY_PIECES] = 0;
    if (pieceReaper) pieceReaper.unregister(o);
    const stream = BODY_STREAMS.fromPieces(() => nextPiece(handle), () => stopPieces(handle));
    if (pieceReaper) pieceReaper.register(stream, handle, stream);
    return stream;
  }
  // A promise of the whole body in one byte array, taking its handle: the
  // native side gathers it into one buffer, made at the size announced.
  function gatherPieces(o) {
    const handle = o[BODY_PIECES];
    o[BODY_PIECES] = 0;
    if (pieceReaper) pieceReaper.unregister(o);
    N.bodyGather(handle, Number(o[RESPONSE].headers.get("content-length")) || 0);
    return nextPiece(handle).then(bytes => {
      stopPieces(handle);
      abortedPieces.delete(handle);
      return bytes === null ? new Uint8Array(0) : bytes;
    }, e => {
      abortedPieces.delete(handle);
      throw e;
    });
  }

  // ---- bodies of requests and responses ----
  function isSearchParams(b) { return typeof G.URLSearchParams === "function" && b instanceof G.URLSearchParams; }
  function bodyStreamOf(o) {
    if (o[BODY_STREAM]) return o[BODY_STREAM];
    if (o[BODY_PIECES]) return null;
    return BODY_STREAMS.isReadable && BODY_STREAMS.isReadable(o[BODY]) ? o[BODY] : null;
  }
  function bodyUsedOf(o) {
    const s = bodyStreamOf(o);
    return !!o[BODY_USED] || (!!s && BODY_STREAMS.disturbed(s));
  }
  // The bytes of a body value (never a stream): a copy, so later changes to
  // the source do not reach the body.
  function valueBytes(b) {
    if (b === null || b === undefined) return new Uint8Array(0);
    if (typeof b === "string") return utf8Bytes(b);
    if (isBlob(b)) return b[BLOB_BYTES].slice();
    if (isSearchParams(b)) return utf8Bytes(b.toString());
    if (b instanceof FormData) return multipart(formList(b)).body;
    const v = viewBytes(b);
    if (v) return v.slice();
    return utf8Bytes(String(b));
  }
  // What the fetch natives send for a body value.
  function nativeBody(b) {
    if (b === null || b === undefined) return undefined;
    if (typeof b === "string") return b;
    if (isBlob(b)) return b[BLOB_BYTES];
    if (isSearchParams(b)) return b.toString();
    if (b instanceof FormData) return multipart(formList(b)).body;
    const v = viewBytes(b);
    if (v) return v;
    return String(b);
  }
  function hasBody(o) { return !!o[BODY_HANDLE] || !!o[BODY_PIECES] || (o[BODY] !== null && o[BODY] !== undefined); }
  // Takes the body for a reader: the promise's rejection when it cannot be taken.
  function takeBody(o, cls) {
    if (bodyUsedOf(o)) throw new TypeError("Failed to execute 'text' on '" + cls + "': body stream already read");
    const s = bodyStreamOf(o);
    if (s && BODY_STREAMS.unusable(s)) throw new TypeError("Failed to execute 'text' on '" + cls + "': body stream is locked");
    if (hasBody(o) || s) o[BODY_USED] = true;
  }
  // A promise of all body bytes, once taken.
  function bodyBytesOf(o) {
    const s = bodyStreamOf(o);
    if (s) return BODY_STREAMS.readAll(s);
    if (o[BODY_PIECES]) return gatherPieces(o);
    if (o[BODY_HANDLE]) {
      const h = o[BODY_HANDLE];
      o[BODY_HANDLE] = 0;
      return Promise.resolve(N.bodyBytes(h));
    }
    return Promise.resolve(valueBytes(o[BODY]));
  }
  function bodyText(o, cls) {
    try {
      takeBody(o, cls);
    } catch (e) {
      return Promise.reject(e);
    }
    if (!bodyStreamOf(o)) {
      if (o[BODY_HANDLE]) {
        const h = o[BODY_HANDLE];
        o[BODY_HANDLE] = 0;
        return Promise.resolve(N.bodyText(h));
      }
      if (typeof o[BODY] === "string") return Promise.resolve(o[BODY]);
    }
    return bodyBytesOf(o).then(utf8Text);
  }
  function bodyRead(o, cls, then) {
    try {
      takeBody(o, cls);
    } catch (e) {
      return Promise.reject(e);
    }
    return bodyBytesOf(o).then(then);
  }
  const BODY_CLASS = PrivateSymbol("larkspan.bodyClass");
  const bodyMixin = {
    get bodyUsed() { return bodyUsedOf(this); },
    get body() {
      if (this[BODY_STREAM]) return this[BODY_STREAM];
      if (BODY_STREAMS.isReadable(this[BODY])) return this[BODY];
      if (!hasBody(this)) return null;
      if (this[BODY_USED]) {
        this[BODY_STREAM] = BODY_STREAMS.fromBytes(() => new Uint8Array(0));
        return this[BODY_STREAM];
      }
      if (this[BODY_PIECES]) {
        this[BODY_STREAM] = pieceStream(this);
        return this[BODY_STREAM];
      }
      this[BODY_STREAM] = BODY_STREAMS.fromBytes(() => {
        if (this[BODY_HANDLE]) {
          const h = this[BODY_HANDLE];
          this[BODY_HANDLE] = 0;
          return N.bodyBytes(h);
        }
        return valueBytes(this[BODY]);
      });
      return this[BODY_STREAM];
    },
    text() { return bodyText(this, this[BODY_CLASS]); },
    json() { return bodyText(this, this[BODY_CLASS]).then(t => JSON.parse(t)); },
    arrayBuffer() {
      return bodyRead(this, this[BODY_CLASS], b =>
        b.byteOffset === 0 && b.byteLength === b.buffer.byteLength ? b.buffer : b.slice().buffer);
    },
    bytes() { return bodyRead(this, this[BODY_CLASS], b => b); },
    blob() {
      // A blob's type is lower case, as the Blob constructor makes it.
      return bodyRead(this, this[BODY_CLASS], b => blobOf(b, strLower(headersOf(this).get("content-type") || "")));
    },
    formData() {
      return bodyText(this, this[BODY_CLASS]).then(t => {
        const fd = new FormData();
        if (typeof G.URLSearchParams === "function") {
          for (const [k, v] of new G.URLSearchParams(t)) fd.append(k, v);
        } else {
          for (const pair of t.split("&")) {
            if (!pair) continue;
            const at = pair.indexOf("=");
            const dec = s => decodeURIComponent(s.replace(/\+/g, " "));
            fd.append(dec(at < 0 ? pair : pair.slice(0, at)), at < 0 ? "" : dec(pair.slice(at + 1)));
          }
        }
        return fd;
      });
    },
  };
  function addBodyMembers(cls, name) {
    defineProp(cls.prototype, BODY_CLASS, { value: name });
    for (const key of Object.keys(bodyMixin)) {
      const d = Object.getOwnPropertyDescriptor(bodyMixin, key);
      // Each class gets functions of its own.
      const get = d.get, fn = d.value;
      if (get) {
        defineProp(cls.prototype, key, { get: named(function () { return ReflectApply(get, this, []); }, "get " + key),
          enumerable: true, configurable: true });
      } else {
        defineProp(cls.prototype, key, { value: named(function (...a) { return ReflectApply(fn, this, a); }, key),
          writable: true, configurable: true });
      }
    }
  }
  // The content type a body value brings when none was given; a FormData
  // body is encoded here, once.
  function settleBodyType(o, headers) {
    const b = o[BODY];
    if (b === null || b === undefined || headers.has("content-type")) return;
    if (typeof b === "string") headers.set("content-type", "text/plain;charset=UTF-8");
    else if (isSearchParams(b)) headers.set("content-type", "application/x-www-form-urlencoded;charset=UTF-8");
    else if (isBlob(b) && b.type) headers.set("content-type", b.type);
    else if (b instanceof FormData) {
      const m = multipart(formList(b));
      o[BODY] = m.body;
      headers.set("content-type", "multipart/form-data; boundary=" + m.boundary);
    }
  }
  // Shares the body with a copy: a stream is teed (the original keeps the
  // first branch), a value is shared, a native body gets a second handle.
  function cloneBody(from, to) {
    if (from[BODY_PIECES]) from[BODY_STREAM] = pieceStream(from);
    const s = bodyStreamOf(from);
    if (s) {
      const [a, b] = BODY_STREAMS.tee(s);
      if (from[BODY] === s) from[BODY] = a;
      from[BODY_STREAM] = a;
      to[BODY_STREAM] = b;
      to[BODY] = from[BODY] === a ? b : from[BODY];
      to[BODY_HANDLE] = 0;
      return;
    }
    to[BODY] = from[BODY];
    to[BODY_HANDLE] = from[BODY_HANDLE] ? N.bodyClone(from[BODY_HANDLE]) : 0;
  }

  // ---- Request and Response ----
  // A request's and a response's fields are a record in a slot of their
  // own, read through accessors of the prototype; the body is in the slots
  // above.
  const REQUEST = PrivateSymbol("larkspan.fetchRequest"), RESPONSE = PrivateSymbol("larkspan.fetchResponse");
  refuseClones(HEADER_LIST, REQUEST, RESPONSE);
  function defineBody(o, value) {
    defineProp(o, BODY, { value, writable: true });
    defineProp(o, BODY_STREAM, { value: null, writable: true });
    defineProp(o, BODY_USED, { value: false, writable: true });
    defineProp(o, BODY_HANDLE, { value: 0, writable: true });
    defineProp(o, BODY_PIECES, { value: 0, writable: true });
  }
  // The fields of the record in `slot` as enumerable accessors of `proto`,
  // which throw on an object of any other kind.
  function defineFields(proto, slot, names) {
    for (const name of names) {
      defineProp(proto, name, {
        get: named(function () { return fieldsOf(this, slot)[name]; }, "get " + name),
        enumerable: true, configurable: true,
      });
    }
  }
  function fieldsOf(x, slot) {
    if (!N.hasSlot(x, slot)) throw new TypeError("Illegal invocation");
    return x[slot];
  }
  // The headers of a request or a response.
  function headersOf(o) { return (o[RESPONSE] || fieldsOf(o, REQUEST)).headers; }
  const isRequest = x => x !== null && typeof x === "object" && x[REQUEST] !== undefined;
  // A method is a token; three are never sent, whatever their case (fetch and XMLHttpRequest).
  const HTTP_METHOD = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/, REFUSED_METHOD = /^(connect|trace|track)$/i;
  const REFERRER_POLICIES = new SafeSet(["", "no-referrer", "no-referrer-when-downgrade", "same-origin", "origin",
    "strict-origin", "origin-when-cross-origin", "strict-origin-when-cross-origin", "unsafe-url"]);
  // A referrer member: "" for none; an http(s) URL of the page's own origin
  // stands; any other URL is the page's own ("about:client"), as a local
  // page's origin is opaque.
  function requestReferrer(text) {
    if (text === "") return "";
    const url = resolveURL(text);
    if (url === null) throw new TypeError("Failed to construct 'Request': Referrer '" + text + "' is not a valid URL.");
    if (url === "about:client") return url;
    try {
      const parsed = new URL(url);
      const web = parsed.protocol === "http:" || parsed.protocol === "https:";
      return web && parsed.origin === globalThis.location.origin ? url : "about:client";
    } catch (_) {
      return "about:client";
    }
  }
  const REQUEST_OPTIONS = ["credentials", "mode", "cache", "redirect", "referrerPolicy", "integrity", "keepalive"];
  // The values of the mode and redirect members, with the name of their type.
  const REQUEST_ENUMS = { mode: ["RequestMode", ["same-origin", "no-cors", "cors", "navigate"]],
    redirect: ["RequestRedirect", ["follow", "error", "manual"]] };
  function checkRequestEnums(init) {
    for (const key of ["mode", "redirect"]) {
      if (init[key] === undefined) continue;
      const [type, values] = REQUEST_ENUMS[key], value = String(init[key]);
      if (itemIndex(values, value) < 0) {
        throw new TypeError("Failed to construct 'Request': Failed to read the '" + key + "' property from " +
          "'RequestInit': The provided value '" + value + "' is not a valid enum value of type " + type + ".");
      }
    }
    if (init.mode === "navigate") {
      throw new TypeError("Failed to construct 'Request': Cannot construct a Request with a RequestInit whose mode member is set as 'navigate'.");
    }
  }
  class Request {
    constructor(input, init) {
      init = init === undefined || init === null ? {} : init;
      checkRequestEnums(init);
      let st, body;
      if (isRequest(input)) {
        const from = input[REQUEST];
        st = { method: from.method, url: from.url, headers: new Headers(from.headers), destination: "",
          referrer: from.referrer, referrerPolicy: from.referrerPolicy, mode: from.mode, credentials: from.credentials, cache: from.cache,
          redirect: from.redirect, integrity: from.integrity, keepalive: false, signal: from.signal };
        body = input[BODY];
      } else {
        const url = resolveURL(input);
        if (url === null) throw new TypeError("Failed to construct 'Request': Failed to parse URL from " + input);
        st = { method: "GET", url, headers: new Headers(), destination: "", referrer: "about:client", referrerPolicy: "",
          mode: "cors", credentials: "same-origin", cache: "default", redirect: "follow", integrity: "",
          keepalive: false, signal: new AbortController().signal };
        body = null;
      }
      defineProp(this, REQUEST, { value: st });
      defineBody(this, body);
      // Any member given makes a copied request the page's own again.
      if (Object.keys(init).length) {
        st.referrer = "about:client";
        st.referrerPolicy = "";
      }
      if (init.method) {
        const method = String(init.method);
        if (!HTTP_METHOD.test(method)) {
          throw new TypeError("Failed to construct 'Request': '" + method + "' is not a valid HTTP method.");
        }
        if (REFUSED_METHOD.test(method)) {
          throw new TypeError("Failed to construct 'Request': '" + method + "' HTTP method is unsupported.");
        }
        st.method = method.toUpperCase();
      }
      if (init.headers) st.headers = headersFor(init.headers, "construct 'Request'");
      if (init.body !== undefined) {
        const b = init.body;
        if (BODY_STREAMS.isReadable && BODY_STREAMS.isReadable(b)) {
          if (BODY_STREAMS.unusable(b)) {
            throw new TypeError("Failed to construct 'Request': Request body object should not be disturbed or locked");
          }
          if (init.duplex !== "half") {
            throw new TypeError("Failed to construct 'Request': The `duplex` member must be specified for a request with a streaming body");
          }
        }
        this[BODY] = b;
      }
      if (init.signal) st.signal = init.signal;
      for (const key of REQUEST_OPTIONS) {
        if (init[key] !== undefined) st[key] = init[key];
      }
      // A no-cors request may only read or post, and carries only the
      // fields any subresource request may.
      if (st.mode === "no-cors") {
        if (st.method !== "GET" && st.method !== "HEAD" && st.method !== "POST") {
          throw new TypeError("Failed to construct 'Request': '" + st.method + "' is unsupported in no-cors mode.");
        }
      }
      guardHeaders(st.headers, st.mode === "no-cors" ? "no-cors" : "request");
      if (st.cache === "only-if-cached" && st.mode !== "same-origin") {
        throw new TypeError("Failed to construct 'Request': 'only-if-cached' can be set only with 'same-origin' mode");
      }
      if (init.referrer !== undefined) st.referrer = requestReferrer(String(init.referrer));
      if (!REFERRER_POLICIES.has(st.referrerPolicy = String(st.referrerPolicy))) {
        throw new TypeError("Failed to construct 'Request': The provided value '" + st.referrerPolicy +
          "' is not a valid enum value of type ReferrerPolicy.");
      }
      if (this[BODY] !== null && this[BODY] !== undefined && (st.method === "GET" || st.method === "HEAD")) {
        throw new TypeError("Failed to construct 'Request': Request with GET/HEAD method cannot have body.");
      }
      settleBodyType(this, st.headers);
    }
    clone() {
      const st = fieldsOf(this, REQUEST);
      if (bodyUsedOf(this)) throw new TypeError("Failed to execute 'clone' on 'Request': Request body is already used");
      const copy = Object.create(Request.prototype);
      defineProp(copy, REQUEST, { value: { ...st, headers: new Headers(st.headers) } });
      copy[REQUEST].headers[HEADER_GUARD] = st.headers[HEADER_GUARD];
      defineBody(copy, null);
      cloneBody(this, copy);
      return copy;
    }
  }
  defineFields(Request.prototype, REQUEST, ["method", "url", "headers", "destination", "referrer", "referrerPolicy",
    "mode", "credentials", "cache", "redirect", "integrity", "keepalive", "signal"]);
  addBodyMembers(Request, "Request");
  defineProp(Request.prototype, Symbol.toStringTag, { value: "Request", configurable: true });

  class Response {
    constructor(body, init) {
      init = init === undefined || init === null ? {} : init;
      body = body === undefined ? null : body;
      if (BODY_STREAMS.isReadable && BODY_STREAMS.isReadable(body) && BODY_STREAMS.unusable(body)) {
        throw new TypeError("Failed to construct 'Response': Response body object should not be disturbed or locked");
      }
      const st = { type: "default", url: "", redirected: false,
        status: init.status === undefined ? 200 : init.status | 0,
        statusText: init.statusText === undefined ? "" : String(init.statusText), headers: null };
      st.headers = new Headers(init.headers);
      defineProp(this, RESPONSE, { value: st });
      defineBody(this, body);
      if (typeof body === "string" && !st.headers.has("content-type")) {
        st.headers.set("content-type", "text/plain;charset=UTF-8");
      } else {
        settleBodyType(this, st.headers);
      }
    }
    clone() {
      const st = fieldsOf(this, RESPONSE);
      if (bodyUsedOf(this)) throw new TypeError("Failed to execute 'clone' on 'Response': Response body is already used");
      const copy = new Response(null, { status: st.status, statusText: st.statusText, headers: st.headers });
      const to = copy[RESPONSE];
      to.url = st.url;
      to.type = st.type;
      to.redirected = st.redirected;
      cloneBody(this, copy);
      return copy;
    }
    static error() {
      const r = new Response(null, { status: 200 });
      r[RESPONSE].status = 0;
      r[RESPONSE].type = "error";
      return r;
    }
    static redirect(url, status) {
      return new Response(null, { status: status === undefined ? 302 : status, headers: { location: String(url) } });
    }
    static json(data, init) {
      const r = new Response(JSON.stringify(data), init);
      r[RESPONSE].headers.set("content-type", "application/json");
      return r;
    }
  }
  defineFields(Response.prototype, RESPONSE, ["type", "url", "redirected", "status"]);
  defineProp(Response.prototype, "ok", {
    get: named(function () {
      const status = fieldsOf(this, RESPONSE).status;
      return status >= 200 && status <= 299;
    }, "get ok"),
    enumerable: true, configurable: true,
  });
  defineFields(Response.prototype, RESPONSE, ["statusText", "headers"]);
  addBodyMembers(Response, "Response");
  defineProp(Response.prototype, Symbol.toStringTag, { value: "Response", configurable: true });

  // ---- the network: pending requests of fetch() and XMLHttpRequest ----
  const netPending = new SafeMap();
  let netSeq = 0;
  hooks.netDone = function (id, status, statusText, url, headers, bodyId) {
    const entry = netPending.get(id);
    if (!entry) {
      N.bodyFree(bodyId);
      return;
    }
    netPending.delete(id);
    entry.ok(status, statusText, url, headers, bodyId);
  };
  hooks.netHead = function (id, status, statusText, url, headers, streamId, kind) {
    const entry = netPending.get(id);
    if (!entry) {
      N.bodyCancel(streamId);
      return;
    }
    netPending.delete(id);
    entry.head(status, statusText, url, headers, streamId, kind);
  };
  hooks.netFail = function (id, message) {
    const entry = netPending.get(id);
    if (!entry) return;
    netPending.delete(id);
    entry.fail(message);
  };
  // A request aborted without a reason of the script's own fails with the
  // request's own AbortError.
  function abortReason(signal) {
    const st = signal[SIG];
    if (st && st.plain) return domErr("AbortError", "The user aborted a request.");
    return signal.reason !== undefined ? signal.reason : domErr("AbortError", "The user aborted a request.");
  }

  // A response with integrity metadata is the script's only once all of its
  // bytes are in and have one of the digests named.
  function vouched(r, integrity) {
    integrity = integrity === undefined || integrity === null ? "" : String(integrity);
    if (integrity.trim() === "") return r;
    return r.bytes().then(bytes => {
      if (!N.integrityMatches(integrity, bytes)) {
        throw new TypeError("Failed to fetch (the response does not have the digest its integrity metadata names)");
      }
      const st = r[RESPONSE], out = new Response(bytes, { status: st.status, statusText: st.statusText,
        headers: st.headers });
      Object.assign(out[RESPONSE], { url: st.url, type: st.type, redirected: st.redirected });
      return out;
    });
  }

  // fetch() reports what its Request would throw as its own error.
  function requestFor(input, init) {
    try {
      return new Request(input, init);
    } catch (e) {
      const made = "Failed to construct 'Request': ";
      if (e instanceof TypeError && e.message.startsWith(made)) {
        throw new TypeError("Failed to execute 'fetch' on 'Window': " + e.message.slice(made.length));
      }
      throw e;
    }
  }

  // `destination` "track" or "font": the browser's own request for a text
  // track's or a FontFace's file, which the page's policy governs by
  // media-src or font-src, not connect-src.
  function fetch(input, init, destination) {
    return new Promise((resolve, reject) => {
      const request = requestFor(input, init), rq = request[REQUEST];
      const signal = rq.signal;
      if (signal && signal.aborted) {
        reject(abortReason(signal));
        return;
      }
      // A blob: URL answers a GET from the page's blob store, looked up
      // without the URL's fragment; other methods are network errors.
      if (rq.url.startsWith("blob:")) {
        const blob = rq.method === "GET" ? BLOB_URLS.get(rq.url.split("#")[0]) : undefined;
        if (!blob) {
          reject(new TypeError("Failed to fetch"));
          return;
        }
        const r = new Response(blob, { status: 200, headers: { "content-type": blob.type,
          "content-length": String(blob.size) } });
        r[RESPONSE].url = rq.url;
        resolve(r);
        return;
      }
      // A no-cors request follows every redirect: it may not see one.
      if (rq.mode === "no-cors" && rq.redirect !== "follow") {
        reject(new TypeError("Failed to fetch (a no-cors request's redirect mode must be \"follow\")"));
        return;
      }
      const id = ++netSeq;
      let onAbort = null;
      const unlisten = () => { if (onAbort) signal.removeEventListener("abort", onAbort); };
      netPending.set(id, {
        head(status, statusText, url, headers, streamId, kind) {
          unlisten();
          const h = new Headers();
          const list = headerList(h);
          for (let i = 0; i + 1 < headers.length; i += 2) list.push([headers[i], headers[i + 1]]);
          const r = new Response(null, { status, statusText, headers: h });
          const st = r[RESPONSE];
          st.url = url;
          st.type = kind;
          if (kind === "opaque" || kind === "opaqueredirect") {
            // An opaque answer has no body and no status: its native stream is gone.
            st.status = 0;
            resolve(vouched(r, rq.integrity));
            return;
          }
          r[BODY_PIECES] = streamId;
          if (pieceReaper) pieceReaper.register(r, streamId, r);
          st.redirected = url !== rq.url;
          // Aborting after the head stops the body: its reads fail.
          if (signal) {
            onAbort = () => abortPieces(streamId, abortReason(signal));
            signal.addEventListener("abort", onAbort);
          }
          resolve(vouched(r, rq.integrity));
        },
        fail(message) {
          unlisten();
          reject(new TypeError("Failed to fetch (" + message + ")"));
        },
      });
      if (signal) {
        // Aborted before the head: the request's connection is cut too.
        onAbort = () => {
          if (!netPending.delete(id)) return;
          N.fetchAbort(id);
          reject(abortReason(signal));
        };
        signal.addEventListener("abort", onAbort);
      }
      const send = body => {
        if (!netPending.has(id)) return;
        try {
          N.fetchStream(id, rq.method, rq.url, flatHeaders(rq.headers), body, rq.cache, String(rq.credentials),
            String(rq.mode), String(rq.redirect), rq.referrer, rq.referrerPolicy, false, destination);
        } catch (e) {
          netPending.delete(id);
          unlisten();
          reject(new TypeError(e && e.message !== undefined ? e.message : String(e)));
        }
      };
      const s = bodyStreamOf(request);
      if (s) {
        BODY_STREAMS.readAll(s).then(send, e => {
          if (!netPending.delete(id)) return;
          unlisten();
          reject(new TypeError("Failed to fetch (" + (e && e.message !== undefined ? e.message : String(e)) + ")"));
        });
      } else {
        send(nativeBody(request[BODY]));
      }
    });
  }

  for (const [k, v] of Object.entries({ Headers, Request, Response, AbortSignal, AbortController })) expose(k, v);
  expose("fetch", named(function fetch_(input, init) { return fetch(input, init); }, "fetch"));
