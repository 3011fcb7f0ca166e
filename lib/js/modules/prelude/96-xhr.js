// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- XMLHttpRequest ----
  class XMLHttpRequestEventTarget extends EventTarget {}
  defineHandlers(XMLHttpRequestEventTarget.prototype, ["loadstart", "progress", "abort", "error", "load", "timeout",
    "loadend"]);
  class XMLHttpRequestUpload extends XMLHttpRequestEventTarget {}

  const XHR_STATES = { UNSENT: 0, OPENED: 1, HEADERS_RECEIVED: 2, LOADING: 3, DONE: 4 };
  function xhrReset(x) {
    x._headers = [];
    x._resHeaders = [];
    x._bytes = null;
    x._text = undefined;
    x._resp = undefined;
    x._xml = undefined;
    x._status = 0;
    x._statusText = "";
    x._responseURL = "";
    x._send = false;
  }
  function xhrState(x, state) {
    x._readyState = state;
    fire(x, new Event("readystatechange"));
  }
  function xhrFinish(x, status, statusText, url, headers, bodyId) {
    // The body moves out of the page's store of unread bodies at once: the
    // request holds its own bytes and the store never fills with requests done.
    xhrComplete(x, status, statusText, url, headers, N.bodyBytes(bodyId));
  }
  function xhrComplete(x, status, statusText, url, headers, bytes) {
    x._status = status;
    x._statusText = statusText;
    x._responseURL = url;
    x._resHeaders = headers;
    x._bytes = bytes;
    xhrState(x, 2);
    xhrState(x, 3);
    progress(x, "progress", { lengthComputable: false });
    x._send = false;
    xhrState(x, 4);
    progress(x, "load", {});
    progress(x, "loadend", {});
  }
  function xhrFail(x, type) {
    x._status = 0;
    x._send = false;
    xhrState(x, 4);
    progress(x, type, {});
    progress(x, "loadend", {});
  }
  // A blob: URL is answered from the page's own blob store, not the network:
  // a GET of a registered URL (its fragment left out) gives the blob's bytes
  // and type with status 200; anything else is a network error (null).
  function blobAnswer(method, url) {
    const blob = method === "GET" ? BLOB_URLS.get(url.split("#")[0]) : undefined;
    if (!blob) return null;
    return { headers: ["content-type", blob.type, "content-length", String(blob.size)], bytes: blob[BLOB_BYTES].slice() };
  }
  function xhrSendBlob(x) {
    const answer = blobAnswer(x._method, x._url);
    const finish = () => {
      if (answer) xhrComplete(x, 200, "OK", x._url, answer.headers, answer.bytes);
      else xhrFail(x, "error");
    };
    if (!x._async) {
      finish();
      if (!answer) {
        throw domErr("NetworkError", "Failed to execute 'send' on 'XMLHttpRequest': Failed to load '" + x._url + "'.");
      }
      return;
    }
    const seq = x._seq;
    progress(x, "loadstart", {});
    addTimer(() => { if (x._seq === seq && x._send) finish(); }, 0, [], false);
  }
  // The response as a document: XML for XML types, HTML only when asked for.
  function xhrDocument(x) {
    if (!x._bytes) return null;
    const mime = (x._mime || xhrHeader(x, "content-type") || "text/xml").split(";")[0].trim().toLowerCase();
    const text = N.utf8dec(x._bytes);
    if (mime === "text/xml" || mime === "application/xml" || mime.endsWith("+xml")) return parseResponseDoc(text, true);
    if (mime === "text/html" && x._responseType === "document") return parseResponseDoc(text, false);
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
  function xhrHeader(x, name) {
    name = String(name).toLowerCase();
    const values = [];
    for (let i = 0; i + 1 < x._resHeaders.length; i += 2) {
      if (x._resHeaders[i] === name) values.push(x._resHeaders[i + 1]);
    }
    return values.length ? values.join(", ") : null;
  }

  class XMLHttpRequest extends XMLHttpRequestEventTarget {
    constructor() {
      super();
      xhrReset(this);
      this._readyState = 0;
      this._responseType = "";
      this._seq = 0;
      this._netId = 0;
      this._method = "";
      this._url = "";
      this._async = true;
      this._mime = null;
      this.timeout = 0;
      this.withCredentials = false;
      this.upload = new XMLHttpRequestUpload();
      for (const key of Object.keys(this)) {
        if (key.startsWith("_")) defineProp(this, key, { enumerable: false });
      }
    }
    get readyState() { return this._readyState; }
    get status() { return this._status; }
    get statusText() { return this._statusText; }
    get responseURL() { return this._responseURL; }
    get responseType() { return this._responseType; }
    set responseType(v) { this._responseType = String(v); }
    open(method, url, async) {
      const resolved = resolveURL(url);
      if (resolved === null) throw domErr("SyntaxError", "Failed to execute 'open' on 'XMLHttpRequest': Invalid URL");
      this._method = String(method).toUpperCase();
      this._url = resolved;
      this._async = async !== false;
      this._mime = null;
      xhrReset(this);
      this._seq++;
      xhrState(this, 1);
    }
    setRequestHeader(name, value) {
      if (this._readyState !== 1 || this._send) {
        throw domErr("InvalidStateError", "Failed to execute 'setRequestHeader' on 'XMLHttpRequest': The object's state must be OPENED.");
      }
      this._headers.push(String(name), String(value));
    }
    overrideMimeType(mime) { this._mime = String(mime); }
    send(body) {
      if (this._readyState !== 1 || this._send) {
        throw domErr("InvalidStateError", "Failed to execute 'send' on 'XMLHttpRequest': The object's state must be OPENED.");
      }
      this._send = true;
      if (this._method === "GET" || this._method === "HEAD") body = null;
      const hasType = () => {
        for (let i = 0; i < this._headers.length; i += 2) if (this._headers[i].toLowerCase() === "content-type") return true;
        return false;
      };
      if (body !== null && body !== undefined && !hasType()) {
        if (typeof body === "string") this._headers.push("content-type", "text/plain;charset=UTF-8");
        else if (isSearchParams(body)) this._headers.push("content-type", "application/x-www-form-urlencoded;charset=UTF-8");
        else if (body instanceof FormData) {
          const m = multipart(formList(body));
          body = m.body;
          this._headers.push("content-type", "multipart/form-data; boundary=" + m.boundary);
        }
      }
      if (this._url.startsWith("blob:")) {
        xhrSendBlob(this);
        return;
      }
      const payload = nativeBody(body);
      if (!this._async) {
        let r;
        try {
          r = N.fetchSync(this._method, this._url, this._headers, payload);
        } catch (e) {
          xhrFail(this, "error");
          throw domErr("NetworkError", "Failed to execute 'send' on 'XMLHttpRequest': Failed to load '" + this._url + "'.");
        }
        xhrFinish(this, Number(r[0]), r[1], r[2], r.slice(4), Number(r[3]));
        return;
      }
      const seq = this._seq;
      progress(this, "loadstart", {});
      const id = ++netSeq;
      this._netId = id;
      netPending.set(id, {
        ok: (status, statusText, url, headers, bodyId) => {
          if (this._seq === seq && this._send) xhrFinish(this, status, statusText, url, headers, bodyId);
          else N.bodyFree(bodyId);
        },
        fail: () => {
          if (this._seq === seq && this._send) xhrFail(this, "error");
        },
      });
      const ms = Number(this.timeout);
      if (ms > 0) {
        addTimer(() => {
          if (netPending.delete(id)) xhrFail(this, "timeout");
        }, ms, [], false);
      }
      try {
        N.fetch(id, this._method, this._url, this._headers, payload);
      } catch (e) {
        netPending.delete(id);
        addTimer(() => { if (this._seq === seq && this._send) xhrFail(this, "error"); }, 0, [], false);
      }
    }
    abort() {
      netPending.delete(this._netId);
      if (this._send && this._readyState !== 4) {
        this._send = false;
        xhrState(this, 4);
        progress(this, "abort", {});
        progress(this, "loadend", {});
      }
      this._readyState = 0;
    }
    getResponseHeader(name) { return this._readyState < 2 ? null : xhrHeader(this, name); }
    getAllResponseHeaders() {
      if (this._readyState < 2) return "";
      let out = "";
      for (let i = 0; i + 1 < this._resHeaders.length; i += 2) {
        out += this._resHeaders[i] + ": " + this._resHeaders[i + 1] + "\r\n";
      }
      return out;
    }
    get responseText() {
      if (this._responseType !== "" && this._responseType !== "text") {
        throw domErr("InvalidStateError", "Failed to read the 'responseText' property from 'XMLHttpRequest': The value is only accessible if the object's 'responseType' is '' or 'text'.");
      }
      if (this._readyState < 3) return "";
      if (this._text === undefined) this._text = this._bytes ? N.utf8dec(this._bytes) : "";
      return this._text;
    }
    get response() {
      const type = this._responseType;
      if (type === "" || type === "text") return this.responseText;
      if (this._readyState < 4) return null;
      if (this._resp !== undefined) return this._resp;
      if (!this._bytes) return null;
      let value;
      if (type === "json") {
        try { value = JSON.parse(N.utf8dec(this._bytes)); } catch (_) { value = null; }
      } else if (type === "arraybuffer") {
        value = this._bytes.buffer;
      } else if (type === "blob") {
        value = blobOf(this._bytes, xhrHeader(this, "content-type") || "");
      } else if (type === "document") {
        value = xhrDocument(this);
      }
      this._resp = value;
      return value;
    }
    get responseXML() {
      if (this._responseType !== "" && this._responseType !== "document") {
        throw domErr("InvalidStateError", "Failed to read the 'responseXML' property from 'XMLHttpRequest': The value is only accessible if the object's 'responseType' is '' or 'document'.");
      }
      if (this._readyState !== 4) return null;
      if (this._responseType === "document") return this.response;
      if (this._xml === undefined) this._xml = xhrDocument(this);
      return this._xml;
    }
  }
  defineHandlers(XMLHttpRequest.prototype, ["readystatechange"]);
  defConstants(XMLHttpRequest, XHR_STATES);

  for (const [k, v] of Object.entries({ XMLHttpRequestEventTarget, XMLHttpRequestUpload, XMLHttpRequest })) expose(k, v);
