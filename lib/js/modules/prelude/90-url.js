// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- URL: the URL and URLSearchParams classes and the blob URL registry ----
  // The parts array of a URL: href, protocol, username, password, host,
  // hostname, port, pathname, search, hash, origin (from N.url).
  const URL_PARTS = PrivateSymbol("url.parts");
  // A URL's URLSearchParams once asked for; a URLSearchParams's [name, value]
  // pairs and the URL it belongs to (null when it stands alone).
  const URL_PARAMS = PrivateSymbol("url.searchParams");
  const PARAM_LIST = PrivateSymbol("url.paramList"), PARAM_URL = PrivateSymbol("url.paramOwner");
  refuseClones(URL_PARTS, PARAM_LIST);
  const usv = v => String(v).toWellFormed();
  // A value the URL parser reads loses every TAB, LF and CR, as URL text does.
  const setterText = v => usv(v).replace(/[\t\n\r]/g, "");
  // The parser drops spaces and controls at the end of a URL text, where a
  // path, query or fragment value may stand: there they are escaped first,
  // as the parser would escape them anywhere else in those parts.
  const HEX_DIGITS = "0123456789ABCDEF";
  function escapeEnd(v) {
    let end = v.length;
    while (end > 0 && v.charCodeAt(end - 1) <= 0x20) end--;
    let out = strSlice(v, 0, end);
    for (let i = end; i < v.length; i++) {
      const c = v.charCodeAt(i);
      out += "%" + HEX_DIGITS[c >> 4] + HEX_DIGITS[c & 15];
    }
    return out;
  }
  function hidden(obj, name, value) {
    defineProp(obj, name, { value, writable: true, configurable: true, enumerable: false });
  }

  function urlText(v) { return v instanceof URL ? v.href : usv(v); }
  function parseParts(url, base) {
    const input = urlText(url).trim();
    return base === undefined ? N.url(input) : N.url(input, urlText(base).trim());
  }
  function partsOf(u) {
    if (!N.hasSlot(u, URL_PARTS)) {
      throw new TypeError("Illegal invocation");
    }
    return u[URL_PARTS];
  }
  // Whether the URL has an authority ("//" after the scheme); URLs without
  // one (mailto:, data:, about:) never get one from a setter.
  const hasAuthority = p => p[0].startsWith(p[1] + "//");
  // The credentials as URL text; a password without a user name is kept too.
  const userinfo = p => p[2] || p[3] ? p[2] + (p[3] ? ":" + p[3] : "") + "@" : "";
  // The bytes a user name or password may not hold as they are: escaped, so
  // that an assigned value can never end the authority or move the host.
  function escapeUserinfo(v) {
    return usv(v).replace(/[^A-Za-z0-9\-._~!$&'()*+,%]/g, c => encodeURIComponent(c));
  }
  // A host value as the host setters take it: up to the first "/", "?", "#"
  // or "\"; none when it holds a character no host may hold, or a port when
  // only the host name is set. The empty text stands for an empty host.
  function hostValue(v, withPort) {
    v = setterText(v).replace(/[/?#\\].*$/s, "");
    if (v === "") return "";
    let host = v, port = "";
    if (v.startsWith("[")) {
      const close = v.indexOf("]");
      if (close < 0) return null;
      host = v.slice(0, close + 1);
      port = v.slice(close + 1);
      if (port && !port.startsWith(":")) return null;
      port = port.slice(1);
      if (/[^0-9A-Fa-f:.]/.test(host.slice(1, -1))) return null;
    } else {
      const colon = v.indexOf(":");
      if (colon >= 0) { host = v.slice(0, colon); port = v.slice(colon + 1); }
      if (/[\u0000-\u0020#%/:<>?@[\\\]^|\u007f]/.test(host)) return null;
    }
    if (host === "" || (!withPort && v !== host)) return null;
    if (!withPort) return host;
    port = /^[0-9]*/.exec(port)[0];
    return port ? host + ":" + port : host;
  }
  const SPECIAL_SCHEMES = new SafeSet(["http:", "https:", "ws:", "wss:", "ftp:", "file:"]);
  // Only file URLs and those of the other schemes may lose their host, and
  // only while no credentials or port hang on it.
  const mayEmptyHost = p => (p[1] === "file:" || !SPECIAL_SCHEMES.has(p[1])) && !p[2] && !p[3] && !p[6];
  const same = (p, q, indexes) => indexes.every(i => p[i] === q[i]);
  // Replaces the parts of `u` with those of `text` when it parses and the
  // parts listed in `keep` stay as they were; the attached list follows.
  function reparse(u, text, keep, fromList) {
    const p = u[URL_PARTS];
    const q = N.url(text);
    if (q === undefined || !same(p, q, keep)) return false;
    u[URL_PARTS] = q;
    if (u[URL_PARAMS] && !fromList) readQuery(u[URL_PARAMS], q[8]);
    return true;
  }
  function searchRebuild(u, search, fromList) {
    const p = u[URL_PARTS];
    const text = hasAuthority(p) ? p[1] + "//" + userinfo(p) + p[4] + p[7] + search + p[9]
                                 : p[1] + p[7] + search + p[9];
    reparse(u, text, [1, 2, 3, 4, 7], fromList);
  }

  class URL {
    constructor(url, base) {
      if (arguments.length === 0) {
        throw new TypeError("Failed to construct 'URL': 1 argument required, but only 0 present.");
      }
      const p = parseParts(url, base);
      if (p === undefined) throw new TypeError("Failed to construct 'URL': Invalid URL");
      hidden(this, URL_PARTS, p);
      hidden(this, URL_PARAMS, null);
    }
    static canParse(url, base) {
      if (arguments.length === 0) {
        throw new TypeError("Failed to execute 'canParse' on 'URL': 1 argument required, but only 0 present.");
      }
      return parseParts(url, base) !== undefined;
    }
    static parse(url, base) {
      if (arguments.length === 0) {
        throw new TypeError("Failed to execute 'parse' on 'URL': 1 argument required, but only 0 present.");
      }
      try { return new URL(url, base); } catch (_) { return null; }
    }
    static createObjectURL(obj) {
      if (!(typeof Blob === "function" && obj instanceof Blob)) {
        throw new TypeError("Failed to execute 'createObjectURL' on 'URL': Overload resolution failed.");
      }
      const origin = N.url(N.pageUrl());
      const text = "blob:" + (origin ? origin[10] : "null") + "/" + N.uuid();
      BLOB_URLS.set(text, obj);
      return text;
    }
    static revokeObjectURL(text) { BLOB_URLS.delete(usv(text)); }

    get href() { return partsOf(this)[0]; }
    set href(v) {
      partsOf(this);
      v = usv(v);
      const q = N.url(v);
      if (q === undefined) throw new TypeError("Failed to set the 'href' property on 'URL': Invalid URL '" + v + "'");
      this[URL_PARTS] = q;
      if (this[URL_PARAMS]) readQuery(this[URL_PARAMS], q[8]);
    }
    get origin() { return partsOf(this)[10]; }
    get protocol() { return partsOf(this)[1]; }
    set protocol(v) {
      const p = partsOf(this);
      v = setterText(v);
      const colon = v.indexOf(":");
      if (colon >= 0) v = v.slice(0, colon);
      if (!/^[A-Za-z][A-Za-z0-9+.-]*$/.test(v)) return;
      // A special scheme (http, file and the rest) and the others parse hosts apart, so
      // neither turns into the other; a file URL holds no credentials or port.
      const scheme = v.toLowerCase() + ":";
      if (SPECIAL_SCHEMES.has(scheme) !== SPECIAL_SCHEMES.has(p[1])) return;
      if (scheme === "file:" && (p[2] || p[3] || p[6])) return;
      reparse(this, v + ":" + p[0].slice(p[1].length), [2, 3, 5]);
    }
    get username() { return partsOf(this)[2]; }
    set username(v) {
      const p = partsOf(this);
      if (!hasAuthority(p) || p[5] === "" || p[1] === "file:") return;
      const text = p[1] + "//" + escapeUserinfo(v) + (p[3] ? ":" + p[3] : "") + "@" + p[4] + p[7] + p[8] + p[9];
      reparse(this, text, [1, 4, 7, 8, 9]);
    }
    get password() { return partsOf(this)[3]; }
    set password(v) {
      const p = partsOf(this);
      if (!hasAuthority(p) || p[5] === "" || p[1] === "file:") return;
      const text = p[1] + "//" + p[2] + ":" + escapeUserinfo(v) + "@" + p[4] + p[7] + p[8] + p[9];
      reparse(this, text, [1, 4, 7, 8, 9]);
    }
    get host() { return partsOf(this)[4]; }
    set host(v) {
      const p = partsOf(this);
      const host = hostValue(v, true);
      if (!hasAuthority(p) || host === null || (host === "" && !mayEmptyHost(p))) return;
      reparse(this, p[1] + "//" + userinfo(p) + host + p[7] + p[8] + p[9], [1, 2, 3, 7, 8, 9]);
    }
    get hostname() { return partsOf(this)[5]; }
    set hostname(v) {
      const p = partsOf(this);
      const host = hostValue(v, false);
      if (!hasAuthority(p) || host === null || (host === "" && !mayEmptyHost(p))) return;
      const text = p[1] + "//" + userinfo(p) + host + (p[6] ? ":" + p[6] : "") + p[7] + p[8] + p[9];
      reparse(this, text, [1, 2, 3, 6, 7, 8, 9]);
    }
    get port() { return partsOf(this)[6]; }
    set port(v) {
      const p = partsOf(this);
      if (!hasAuthority(p) || p[5] === "" || p[1] === "file:") return;
      v = setterText(v);
      const digits = /^[0-9]*/.exec(v)[0];
      if (v !== "" && digits === "") return;
      const text = p[1] + "//" + userinfo(p) + p[5] + (digits ? ":" + digits : "") + p[7] + p[8] + p[9];
      reparse(this, text, [1, 2, 3, 5, 7, 8, 9]);
    }
    get pathname() { return partsOf(this)[7]; }
    set pathname(v) {
      const p = partsOf(this);
      if (!hasAuthority(p)) return;
      v = setterText(v);
      // The path of a URL with an authority begins with "/", so that the
      // value can never be read as a host (file:///a with pathname x).
      if ((p[4] !== "" || v !== "") && !v.startsWith("/")) v = "/" + v;
      v = escapeEnd(v.replace(/\?/g, "%3F").replace(/#/g, "%23"));
      reparse(this, p[1] + "//" + userinfo(p) + p[4] + v + p[8] + p[9], [1, 2, 3, 4, 8, 9]);
    }
    get search() { const s = partsOf(this)[8]; return s === "?" ? "" : s; }
    set search(v) {
      partsOf(this);
      v = setterText(v);
      if (v !== "" && !v.startsWith("?")) v = "?" + v;
      if (v === "?") v = "";
      searchRebuild(this, escapeEnd(v.replace(/#/g, "%23")), false);
    }
    get hash() { const h = partsOf(this)[9]; return h === "#" ? "" : h; }
    set hash(v) {
      const p = partsOf(this);
      v = setterText(v);
      if (v !== "" && !v.startsWith("#")) v = "#" + v;
      if (v === "#") v = "";
      const at = p[0].indexOf("#");
      reparse(this, (at < 0 ? p[0] : p[0].slice(0, at)) + escapeEnd(v), [1, 2, 3, 4, 7, 8]);
    }
    get searchParams() {
      partsOf(this);
      if (!this[URL_PARAMS]) {
        const list = new URLSearchParams(this.search);
        list[PARAM_URL] = this;
        this[URL_PARAMS] = list;
      }
      return this[URL_PARAMS];
    }
    toString() { return partsOf(this)[0]; }
    toJSON() { return partsOf(this)[0]; }
  }
  defineProp(URL.prototype, Symbol.toStringTag, { value: "URL", configurable: true });

  // application/x-www-form-urlencoded, as URLSearchParams writes and reads it.
  function formEncode(s) {
    return encodeURIComponent(s).replace(/%20/g, "+").replace(/[!'()~]/g,
      c => "%" + c.charCodeAt(0).toString(16).toUpperCase());
  }
  const hexDigit = c => c >= 48 && c <= 57 ? c - 48 : c >= 65 && c <= 70 ? c - 55 : c >= 97 && c <= 102 ? c - 87 : -1;
  // "+" is a space, and the escapes are decoded as percentDecode does.
  function formDecode(s) { return percentDecode(s.replace(/\+/g, " ")); }
  // Escapes become bytes, and the bytes are read as UTF-8 (malformed
  // sequences becoming U+FFFD); a "%" without two hexadecimal digits stays
  // as it is.
  function percentDecode(s) {
    if (s.indexOf("%") < 0) return s;
    try { return decodeURIComponent(s); } catch (_) {}
    const b = N.utf8enc(s);
    const out = new Uint8Array(b.length);
    let n = 0;
    for (let i = 0; i < b.length; i++) {
      if (b[i] === 37 && i + 2 < b.length && hexDigit(b[i + 1]) >= 0 && hexDigit(b[i + 2]) >= 0) {
        out[n++] = hexDigit(b[i + 1]) * 16 + hexDigit(b[i + 2]);
        i += 2;
      } else {
        out[n++] = b[i];
      }
    }
    return N.utf8dec(out.subarray(0, n));
  }
  function readQuery(list, text) {
    list[PARAM_LIST] = [];
    if (text.startsWith("?")) text = text.slice(1);
    for (const piece of text.split("&")) {
      if (piece === "") continue;
      const eq = piece.indexOf("=");
      list[PARAM_LIST].push(eq < 0 ? [formDecode(piece), ""] : [formDecode(piece.slice(0, eq)), formDecode(piece.slice(eq + 1))]);
    }
  }
  function pairsOf(l) {
    if (!N.hasSlot(l, PARAM_LIST) || !(l instanceof URLSearchParams)) {
      throw new TypeError("Illegal invocation");
    }
    return l[PARAM_LIST];
  }
  // Writes a changed list back into the URL it belongs to.
  function listChanged(list) {
    if (!list[PARAM_URL]) return;
    const s = list.toString();
    searchRebuild(list[PARAM_URL], s ? "?" + s : "", true);
  }
  function needArgs(args, n, method) {
    if (args.length < n) {
      throw new TypeError("Failed to execute '" + method + "' on 'URLSearchParams': " + n + " argument" +
        (n > 1 ? "s" : "") + " required, but only " + args.length + " present.");
    }
  }
  // Iterators walk a snapshot of the list taken when they are made.
  const ITER_STATE = PrivateSymbol("url.iterator");
  const ListIteratorProto = Object.create(Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]())));
  defProps(ListIteratorProto, {
    next() {
      const state = this !== null && typeof this === "object" ? this[ITER_STATE] : undefined;
      if (!state) throw new TypeError("Illegal invocation");
      if (state.at >= state.items.length) return { value: undefined, done: true };
      return { value: state.items[state.at++], done: false };
    },
  });
  defineProp(ListIteratorProto, "next", { enumerable: true });
  defineProp(ListIteratorProto, Symbol.toStringTag, { value: "URLSearchParams Iterator",
    configurable: true });
  function listIterator(pairs, pick) {
    const it = Object.create(ListIteratorProto);
    defineProp(it, ITER_STATE, { value: { items: pairs.map(pick), at: 0 } });
    return it;
  }

  class URLSearchParams {
    constructor(init) {
      hidden(this, PARAM_LIST, []);
      hidden(this, PARAM_URL, null);
      if (init === undefined || init === null) return;
      if (typeof init === "object" || typeof init === "function") {
        if (typeof init[Symbol.iterator] === "function") {
          for (const item of init) {
            const pair = typeof item === "object" && item !== null || typeof item === "function" ? [...item] : null;
            if (!pair || pair.length !== 2) {
              throw new TypeError(
                "Failed to construct 'URLSearchParams': Sequence initializer must only contain pair elements");
            }
            this[PARAM_LIST].push([usv(pair[0]), usv(pair[1])]);
          }
        } else {
          // Keys equal once made well-formed keep the first place and the last value.
          for (const key of Object.keys(init)) {
            const name = usv(key), value = usv(init[key]);
            const pair = this[PARAM_LIST].find(p => p[0] === name);
            if (pair) pair[1] = value;
            else this[PARAM_LIST].push([name, value]);
          }
        }
      } else {
        readQuery(this, usv(init));
      }
    }
    get size() { return pairsOf(this).length; }
    append(name, value) {
      const l = pairsOf(this);
      needArgs(arguments, 2, "append");
      l.push([usv(name), usv(value)]);
      listChanged(this);
    }
    delete(name, value) {
      pairsOf(this);
      needArgs(arguments, 1, "delete");
      name = usv(name);
      if (value === undefined) this[PARAM_LIST] = this[PARAM_LIST].filter(p => p[0] !== name);
      else { value = usv(value); this[PARAM_LIST] = this[PARAM_LIST].filter(p => p[0] !== name || p[1] !== value); }
      listChanged(this);
    }
    get(name) {
      const l = pairsOf(this);
      needArgs(arguments, 1, "get");
      name = usv(name);
      const p = l.find(p => p[0] === name);
      return p ? p[1] : null;
    }
    getAll(name) {
      const l = pairsOf(this);
      needArgs(arguments, 1, "getAll");
      name = usv(name);
      return l.filter(p => p[0] === name).map(p => p[1]);
    }
    has(name, value) {
      const l = pairsOf(this);
      needArgs(arguments, 1, "has");
      name = usv(name);
      if (value === undefined) return l.some(p => p[0] === name);
      value = usv(value);
      return l.some(p => p[0] === name && p[1] === value);
    }
    set(name, value) {
      const l = pairsOf(this);
      needArgs(arguments, 2, "set");
      name = usv(name);
      value = usv(value);
      const first = l.findIndex(p => p[0] === name);
      if (first < 0) l.push([name, value]);
      else this[PARAM_LIST] = l.filter((p, i) => i <= first || p[0] !== name).map((p, i) => i === first ? [name, value] : p);
      listChanged(this);
    }
    sort() {
      const l = pairsOf(this);
      l.sort((a, b) => a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);
      listChanged(this);
    }
    forEach(callback, thisArg) {
      pairsOf(this);
      if (typeof callback !== "function") {
        throw new TypeError("Failed to execute 'forEach' on 'URLSearchParams': The callback provided as parameter 1 is not a function.");
      }
      for (let i = 0; i < this[PARAM_LIST].length; i++) {
        const p = this[PARAM_LIST][i];
        ReflectApply(callback, thisArg, [p[1], p[0], this]);
      }
    }
    keys() { return listIterator(pairsOf(this), p => p[0]); }
    values() { return listIterator(pairsOf(this), p => p[1]); }
    entries() { return listIterator(pairsOf(this), p => [p[0], p[1]]); }
    toString() { return pairsOf(this).map(p => formEncode(p[0]) + "=" + formEncode(p[1])).join("&"); }
  }
  defineProp(URLSearchParams.prototype, Symbol.iterator, { value: URLSearchParams.prototype.entries,
    writable: true, configurable: true });
  defineProp(URLSearchParams.prototype, Symbol.toStringTag, { value: "URLSearchParams",
    configurable: true });
  expose("URL", URL);
  expose("webkitURL", URL);
  expose("URLSearchParams", URLSearchParams);
