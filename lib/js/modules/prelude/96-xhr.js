// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- XMLHttpRequest ----
  class XMLHttpRequestEventTarget extends EventTarget {}
  defineHandlers(XMLHttpRequestEventTarget.prototype, ["loadstart", "progress", "abort", "error", "load", "timeout",
    "loadend"]);
  class XMLHttpRequestUpload extends XMLHttpRequestEventTarget {}

  const XHR_STATES = { UNSENT: 0, OPENED: 1, HEADERS_RECEIVED: 2, LOADING: 3, DONE: 4 };
  // The response types a page may set; any other value is ignored.
  const XHR_TYPES = new SafeSet(["", "arraybuffer", "blob", "document", "json", "text"]);
  // A request's script state, one record under a private key: what open()
  // set (method, URL, async flag, the overridden type), the headers set,
  // the send flag and the open count that tells late answers apart, the
  // network id of the request in flight, the answer (status, headers, bytes
  // and the text, response and document made of them) and the settable
  // fields (responseType, timeout, withCredentials) and the upload object.
  const XHR = PrivateSymbol("larkspan.xhr");
  function xhrReset(s) {
    s.headers = [];
    s.resHeaders = [];
    s.bytes = null;
    s.text = undefined;
    s.resp = undefined;
    s.xml = undefined;
    s.status = 0;
    s.statusText = "";
    s.responseURL = "";
    s.send = false;
  }
  function xhrState(x, state) {
    x[XHR].readyState = state;
    fire(x, new Event("readystatechange"));
  }
  function xhrFinish(x, status, statusText, url, headers, bodyId) {
    // The body moves out of the page's store of unread bodies at once: the
    // request holds its own bytes and the store never fills with requests done.
    xhrComplete(x, status, statusText, url, headers, N.bodyBytes(bodyId));
  }
  function xhrComplete(x, status, statusText, url, headers, bytes) {
    const s = x[XHR];
    s.status = status;
    s.statusText = statusText;
    s.responseURL = url;
    s.resHeaders = headers;
    s.bytes = bytes;
    xhrState(x, 2);
    xhrState(x, 3);
    progress(x, "progress", { lengthComputable: false });
    s.send = false;
    xhrState(x, 4);
    progress(x, "load", {});
    progress(x, "loadend", {});
  }
  function xhrFail(x, type) {
    const s = x[XHR];
    s.status = 0;
    s.send = false;
    xhrState(x, 4);
    progress(x, type, {});
    progress(x, "loadend", {});
  }
  // Whether an answer to the send made at open count `seq` is still awaited.
  function xhrAwaits(s, seq) { return s.seq === seq && s.send; }
  // A blob: URL is answered from the page's own blob store, not the network:
  // a GET of a registered URL (its fragment left out) gives the blob's bytes
  // and type with status 200; anything else is a network error (null).
  function blobAnswer(method, url) {
    const blob = method === "GET" ? BLOB_URLS.get(url.split("#")[0]) : undefined;
    if (!blob) return null;
    return { headers: ["content-type", blob.type, "content-length", String(blob.size)], bytes: blob[BLOB_BYTES].slice() };
  }
  function xhrSendBlob(x, s) {
    const answer = blobAnswer(s.method, s.url);
    const finish = () => {
      if (answer) xhrComplete(x, 200, "OK", s.url, answer.headers, answer.bytes);
      else xhrFail(x, "error");
    };
    if (!s.async) {
      finish();
      if (!answer) {
        throw domErr("NetworkError", "Failed to execute 'send' on 'XMLHttpRequest': Failed to load '" + s.url + "'.");
      }
      return;
    }
    const seq = s.seq;
    progress(x, "loadstart", {});
    addTimer(() => { if (xhrAwaits(s, seq)) finish(); }, 0, [], false);
  }
  // The response as a document: XML for XML types, HTML only when asked for.
  function xhrDocument(s) {
    if (!s.bytes) return null;
    const mime = (s.mime || xhrHeader(s, "content-type") || "text/xml").split(";")[0].trim().toLowerCase();
    const text = N.utf8dec(s.bytes);
    if (mime === "text/xml" || mime === "application/xml" || mime.endsWith("+xml")) return parseResponseDoc(text, true);
    if (mime === "text/html" && s.responseType === "document") return parseResponseDoc(text, false);
    return null;
  }
  // A document of the response text, through the DOM sections' parsers;
  // null while the realm has none.
  function parseResponseDoc(text, xml) {
    if (xml && typeof xmlDocument === "function") return xmlDocument(text);
    if (typeof G.DOMParser === "function") {
      try {
        return new G.DOMParser().parseFromString(text, xml ? "application/xml" : "text/html");
      } catch (_) {}
    }
    return null;
  }
  function xhrHeader(s, name) {
    name = String(name).toLowerCase();
    const values = [];
    for (let i = 0; i + 1 < s.resHeaders.length; i += 2) {
      if (s.resHeaders[i] === name) values.push(s.resHeaders[i + 1]);
    }
    return values.length ? values.join(", ") : null;
  }
  // Adds the content type a body of its own kind calls for, unless the page
  // set one; answers the body to send (a form as its multipart bytes).
  function xhrTypedBody(s, body) {
    for (let i = 0; i < s.headers.length; i += 2) if (s.headers[i].toLowerCase() === "content-type") return body;
    if (typeof body === "string") s.headers.push("content-type", "text/plain;charset=UTF-8");
    else if (isSearchParams(body)) s.headers.push("content-type", "application/x-www-form-urlencoded;charset=UTF-8");
    else if (body instanceof FormData) {
      const m = multipart(formList(body));
      s.headers.push("content-type", "multipart/form-data; boundary=" + m.boundary);
      return m.body;
    }
    return body;
  }
  // Cookies go to other origins only with withCredentials.
  function xhrCredentials(s) { return s.withCredentials ? "include" : "same-origin"; }
  // Whether the page listens to the upload of a body: such a request goes to
  // another origin only after a preflight, which lets the server refuse
  // before the body's progress is seen.
  function uploadWatched(s, payload) {
    if (payload === undefined || payload === null) return false;
    const lis = ownMap(s.upload, LIS), hnd = ownMap(s.upload, HND);
    for (const map of [lis, hnd]) {
      if (!map) continue;
      for (const k of Object.keys(map)) if (map === lis ? map[k].length > 0 : map[k] !== null) return true;
    }
    return false;
  }
  function xhrSendSync(x, s, payload) {
    let r;
    try {
      r = N.fetchSync(s.method, s.url, s.headers, payload, xhrCredentials(s));
    } catch (e) {
      xhrFail(x, "error");
      throw domErr("NetworkError", "Failed to execute 'send' on 'XMLHttpRequest': Failed to load '" + s.url + "'.");
    }
    xhrFinish(x, Number(r[0]), r[1], r[2], r.slice(4), Number(r[3]));
  }
  function xhrSendAsync(x, s, payload) {
    const seq = s.seq;
    progress(x, "loadstart", {});
    const id = ++netSeq;
    s.netId = id;
    netPending.set(id, {
      ok: (status, statusText, url, headers, bodyId) => {
        if (xhrAwaits(s, seq)) xhrFinish(x, status, statusText, url, headers, bodyId);
        else N.bodyFree(bodyId);
      },
      fail: () => {
        if (xhrAwaits(s, seq)) xhrFail(x, "error");
      },
    });
    if (s.timeout > 0) {
      addTimer(() => {
        if (netPending.delete(id)) xhrFail(x, "timeout");
      }, s.timeout, [], false);
    }
    try {
      N.fetch(id, s.method, s.url, s.headers, payload, undefined, xhrCredentials(s), undefined, undefined, undefined,
        undefined, uploadWatched(s, payload));
    } catch (e) {
      netPending.delete(id);
      addTimer(() => { if (xhrAwaits(s, seq)) xhrFail(x, "error"); }, 0, [], false);
    }
  }

  class XMLHttpRequest extends XMLHttpRequestEventTarget {
    constructor() {
      super();
      // Every field is there from the start, on no prototype, so no write
      // of the record reaches a setter a page put on Object.prototype.
      const s = { __proto__: null, readyState: 0, responseType: "", seq: 0, netId: 0, method: "", url: "", async: true,
        mime: null, timeout: 0, withCredentials: false, upload: new XMLHttpRequestUpload(), headers: null,
        resHeaders: null, bytes: null, text: undefined, resp: undefined, xml: undefined, status: 0, statusText: "",
        responseURL: "", send: false };
      xhrReset(s);
      this[XHR] = s;
    }
    get readyState() { return slotOf(this, XHR).readyState; }
    get status() { return slotOf(this, XHR).status; }
    get statusText() { return slotOf(this, XHR).statusText; }
    get responseURL() { return slotOf(this, XHR).responseURL; }
    get responseType() { return slotOf(this, XHR).responseType; }
    set responseType(v) {
      const s = slotOf(this, XHR);
      v = String(v);
      if (!XHR_TYPES.has(v)) return;
      if (s.readyState === 3 || s.readyState === 4) {
        throw domErr("InvalidStateError", "Failed to set the 'responseType' property on 'XMLHttpRequest': The response type cannot be set if the object's state is LOADING or DONE.");
      }
      if (!s.async) {
        throw domErr("InvalidAccessError", "Failed to set the 'responseType' property on 'XMLHttpRequest': The response type cannot be changed for synchronous requests made from a document.");
      }
      s.responseType = v;
    }
    get timeout() { return slotOf(this, XHR).timeout; }
    set timeout(v) { slotOf(this, XHR).timeout = Number(v) >>> 0; }
    get withCredentials() { return slotOf(this, XHR).withCredentials; }
    set withCredentials(v) { slotOf(this, XHR).withCredentials = !!v; }
    get upload() { return slotOf(this, XHR).upload; }
    open(method, url, async) {
      const s = slotOf(this, XHR);
      const resolved = resolveURL(url);
      method = String(method);
      if (!HTTP_METHOD.test(method)) {
        throw domErr("SyntaxError", "Failed to execute 'open' on 'XMLHttpRequest': '" + method + "' is not a valid HTTP method.");
      }
      if (REFUSED_METHOD.test(method)) {
        throw domErr("SecurityError", "Failed to execute 'open' on 'XMLHttpRequest': '" + method + "' HTTP method is unsupported.");
      }
      if (resolved === null) throw domErr("SyntaxError", "Failed to execute 'open' on 'XMLHttpRequest': Invalid URL");
      s.method = method.toUpperCase();
      s.url = resolved;
      s.async = async !== false;
      s.mime = null;
      xhrReset(s);
      s.seq++;
      xhrState(this, 1);
    }
    setRequestHeader(name, value) {
      const s = slotOf(this, XHR);
      if (s.readyState !== 1 || s.send) {
        throw domErr("InvalidStateError", "Failed to execute 'setRequestHeader' on 'XMLHttpRequest': The object's state must be OPENED.");
      }
      // A name must be a token and a value, once its leading and trailing
      // white space is gone, may hold no NUL, CR or LF.
      const what = "Failed to execute 'setRequestHeader' on 'XMLHttpRequest': ";
      name = byteString(name, "execute 'setRequestHeader' on 'XMLHttpRequest'");
      value = byteString(value, "execute 'setRequestHeader' on 'XMLHttpRequest'").replace(HTTP_WHITESPACE, "");
      if (!HEADER_NAME.test(name)) throw domErr("SyntaxError", what + "'" + name + "' is not a valid HTTP header field name.");
      if (/[\0\r\n]/.test(value)) throw domErr("SyntaxError", what + "'" + value + "' is not a valid HTTP header field value.");
      s.headers.push(name, value);
    }
    overrideMimeType(mime) { slotOf(this, XHR).mime = String(mime); }
    send(body) {
      const s = slotOf(this, XHR);
      if (s.readyState !== 1 || s.send) {
        throw domErr("InvalidStateError", "Failed to execute 'send' on 'XMLHttpRequest': The object's state must be OPENED.");
      }
      s.send = true;
      if (s.method === "GET" || s.method === "HEAD") body = null;
      if (body !== null && body !== undefined) body = xhrTypedBody(s, body);
      if (s.url.startsWith("blob:")) {
        xhrSendBlob(this, s);
        return;
      }
      const payload = nativeBody(body);
      if (s.async) xhrSendAsync(this, s, payload);
      else xhrSendSync(this, s, payload);
    }
    abort() {
      const s = slotOf(this, XHR);
      netPending.delete(s.netId);
      if (s.send && s.readyState !== 4) {
        s.send = false;
        xhrState(this, 4);
        progress(this, "abort", {});
        progress(this, "loadend", {});
      }
      s.readyState = 0;
    }
    getResponseHeader(name) {
      const s = slotOf(this, XHR);
      return s.readyState < 2 ? null : xhrHeader(s, name);
    }
    getAllResponseHeaders() {
      const s = slotOf(this, XHR);
      if (s.readyState < 2) return "";
      let out = "";
      for (let i = 0; i + 1 < s.resHeaders.length; i += 2) out += s.resHeaders[i] + ": " + s.resHeaders[i + 1] + "\r\n";
      return out;
    }
    get responseText() { return xhrText(slotOf(this, XHR)); }
    get response() { return xhrResponse(slotOf(this, XHR)); }
    get responseXML() {
      const s = slotOf(this, XHR);
      if (s.responseType !== "" && s.responseType !== "document") {
        throw domErr("InvalidStateError", "Failed to read the 'responseXML' property from 'XMLHttpRequest': The value is only accessible if the object's 'responseType' is '' or 'document'.");
      }
      if (s.readyState !== 4) return null;
      if (s.responseType === "document") return xhrResponse(s);
      if (s.xml === undefined) s.xml = xhrDocument(s);
      return s.xml;
    }
  }
  function xhrText(s) {
    if (s.responseType !== "" && s.responseType !== "text") {
      throw domErr("InvalidStateError", "Failed to read the 'responseText' property from 'XMLHttpRequest': The value is only accessible if the object's 'responseType' is '' or 'text'.");
    }
    if (s.readyState < 3) return "";
    if (s.text === undefined) s.text = s.bytes ? N.utf8dec(s.bytes) : "";
    return s.text;
  }
  // The response as its type asks, made once from the bytes.
  function xhrResponse(s) {
    const type = s.responseType;
    if (type === "" || type === "text") return xhrText(s);
    if (s.readyState < 4) return null;
    if (s.resp !== undefined) return s.resp;
    if (!s.bytes) return null;
    let value;
    if (type === "json") {
      try { value = JSON.parse(N.utf8dec(s.bytes)); } catch (_) { value = null; }
    } else if (type === "arraybuffer") {
      value = s.bytes.buffer;
    } else if (type === "blob") {
      value = blobOf(s.bytes, strLower(xhrHeader(s, "content-type") || ""));
    } else if (type === "document") {
      value = xhrDocument(s);
    }
    s.resp = value;
    return value;
  }
  defineHandlers(XMLHttpRequest.prototype, ["readystatechange"]);
  defConstants(XMLHttpRequest, XHR_STATES);

  for (const [k, v] of Object.entries({ XMLHttpRequestEventTarget, XMLHttpRequestUpload, XMLHttpRequest })) expose(k, v);
