// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- HTMLElement, attribute reflection and the element class table ----
  // The class table maps a lower-case tag to the class its wrapper gets; the
  // wrapper factory reads it. Classes join it through registerHTML, which
  // also names the class and exposes it on the global object.
  registerHTML = function registerHTML(name, cls, tags) {
    named(cls, name);
    const list = tags ? tags.split(" ") : [];
    for (let i = 0; i < list.length; i++) HTML_PROTOS.set(list[i], cls);
    expose(name, cls);
    return cls;
  };

  // A URL text resolved against the document's base URL, or the text itself
  // when it does not resolve.
  function resolveUrl(text) {
    const r = typeof N.resolve === "function" ? N.resolve(text) : undefined;
    return r === undefined ? text : r;
  }

  // The reflection rule set: each kind reads and writes one content attribute.
  function stringOr(id, a, d) {
    const v = N.attr(id, a);
    return v === undefined ? (d === undefined ? "" : d) : v;
  }
  function writeString(id, a, v) { setAttr(id, a, String(v)); }
  // The value innerText and outerText are set to: null is "", a symbol
  // throws a TypeError as a DOMString conversion does.
  function renderedTextValue(v) { return v === null ? "" : `${v}`; }
  const REFLECT = {
    string: { get: stringOr, set: writeString },
    bool: {
      get: (id, a) => N.hasAttr(id, a),
      set: (id, a, v) => (v ? setAttr(id, a, "") : rmAttr(id, a)),
    },
    int: {
      get: (id, a, d) => {
        const n = parseInt(N.attr(id, a), 10);
        return Number.isNaN(n) ? (d === undefined ? 0 : d) : n;
      },
      set: (id, a, v) => setAttr(id, a, String(parseInt(String(v), 10) || 0)),
    },
    url: {
      get: (id, a) => {
        const v = N.attr(id, a);
        return v === undefined ? "" : resolveUrl(v.trim());
      },
      set: writeString,
    },
    enum: {
      get: (id, a, d) => {
        const v = N.attr(id, a);
        return v === undefined ? (d === undefined ? "" : d) : lowerAscii(v);
      },
      set: writeString,
    },
  };
  // Defines reflected properties on a class: `list` holds "prop" or
  // "prop=attribute" items separated by blanks; the attribute defaults to the
  // property name lower-cased.
  reflect = function reflect(cls, kind, list, def) {
    const rule = REFLECT[kind], items = list.split(" ");
    for (let i = 0; i < items.length; i++) {
      const item = items[i], eq = item.indexOf("=");
      const prop = eq < 0 ? item : item.slice(0, eq);
      const attr = eq < 0 ? prop.toLowerCase() : item.slice(eq + 1);
      accessor(cls.prototype, prop, function () { return rule.get(this[ID], attr, def); },
        function (v) { rule.set(this[ID], attr, v); });
    }
  };

  // ---- dataset ----
  function DOMStringMap() { illegal(); }
  fixPrototype(DOMStringMap);
  defProps(DOMStringMap.prototype, { [Symbol.toStringTag]: "DOMStringMap" });
  // fooBar to data-foo-bar, and back (loops over the characters: the string
  // methods a page may replace are not used).
  function dataAttr(key) {
    let out = "data-";
    for (let i = 0; i < key.length; i++) {
      const c = key[i];
      out += c >= "A" && c <= "Z" ? "-" + strLower(c) : c;
    }
    return out;
  }
  function dataKey(attr) {
    let out = "";
    for (let i = 5; i < attr.length; i++) {
      const c = attr[i], next = attr[i + 1];
      if (c === "-" && next >= "a" && next <= "z") {
        out += strUpper(next);
        i++;
      } else {
        out += c;
      }
    }
    return out;
  }
  // The traps of every dataset proxy; the proxied object holds the
  // element's wrapper, which finds the element wherever it moved.
  const DS_ID = PrivateSymbol("larkspan.datasetElement");
  // The wrapper is hidden from scripts: the proxy answers as if it were not there.
  const DATASET_TRAPS = {
    __proto__: null,
    // A name without its attribute reads through to the prototype, so
    // that dataset.hasOwnProperty and String(dataset) work as on objects.
    get(t, k, recv) {
      if (typeof k !== "string") return k === DS_ID ? undefined : ReflectGet(t, k, recv);
      const v = elAttr(t[DS_ID], dataAttr(k));
      return v !== undefined ? v : ReflectGet(t, k, recv);
    },
    set(t, k, v, recv) {
      if (typeof k !== "string") return k !== DS_ID && ReflectSet(t, k, v, recv);
      elSetAttr(t[DS_ID], dataAttr(k), String(v));
      return true;
    },
    has(t, k) {
      if (typeof k !== "string") return k !== DS_ID && ReflectHas(t, k);
      return elHasAttr(t[DS_ID], dataAttr(k)) || ReflectHas(t, k);
    },
    deleteProperty(t, k) {
      if (typeof k !== "string") return k === DS_ID || ReflectDelete(t, k);
      elRmAttr(t[DS_ID], dataAttr(k));
      return true;
    },
    ownKeys(t) {
      const keys = [], names = elAttrNames(t[DS_ID]);
      for (let i = 0; i < names.length; i++) {
        if (strStartsWith(names[i], "data-")) keys[keys.length] = dataKey(names[i]);
      }
      const own = ReflectOwnKeys(t);
      for (let i = 0; i < own.length; i++) {
        if (typeof own[i] !== "string" && own[i] !== DS_ID) keys[keys.length] = own[i];
      }
      return keys;
    },
    getOwnPropertyDescriptor(t, k) {
      if (typeof k !== "string") return k === DS_ID ? undefined : ReflectGetDescriptor(t, k);
      const v = elAttr(t[DS_ID], dataAttr(k));
      return v === undefined ? undefined
        : { __proto__: null, value: v, writable: true, enumerable: true, configurable: true };
    },
    defineProperty(t, k, d) {
      if (typeof k !== "string") return k !== DS_ID && reflectDefine(t, k, d);
      elSetAttr(t[DS_ID], dataAttr(k), String(d.value));
      return true;
    },
  };
  function datasetOf(el) {
    if (hasOwn(el, DS)) return el[DS];
    const target = createWith(DOMStringMap.prototype, { [DS_ID]: { value: el, configurable: true } });
    const ds = new Proxy(target, DATASET_TRAPS);
    defineProp(el, DS, { value: ds, configurable: true });
    return ds;
  }

  // The inline style declaration of an element, made once.
  function inlineStyle(el) {
    if (!hasOwn(el, STY)) {
      defineProp(el, STY, { value: styleFor(el[ID], false, false), configurable: true });
    }
    return el[STY];
  }
  // Fresh accessors for each class that carries them.
  const styleMembers = () => ({
    get style() { return inlineStyle(this); },
    set style(v) { inlineStyle(this).cssText = v; },
    get dataset() { return datasetOf(this); },
  });

  // The state a contenteditable attribute value `v` (undefined when absent)
  // gives its element: "true", "false", "plaintext-only" or "inherit".
  function editableState(v) {
    if (v === undefined) return "inherit";
    const k = asciiLower(v);
    return k === "" || k === "true" ? "true" : k === "false" || k === "plaintext-only" ? k : "inherit";
  }

  // ---- HTMLElement ----
  const globalEval = eval;
  const TAB_DEFAULT_ZERO = new SafeSet(["a", "area", "button", "input", "select", "textarea", "iframe", "summary"]);
  HTMLElement = class HTMLElement extends Element {
    // Only custom elements construct: during an upgrade the element being
    // upgraded is answered; otherwise a new element of the definition's name.
    constructor() {
      if (upgrading !== null) {
        const el = upgrading;
        upgrading = null;
        return el;
      }
      const def = ceByCtor.get(new.target);
      if (!def) illegal();
      const id = N.create(def.name);
      const el = mk(new.target.prototype, id);
      def.upgradedIds.add(id);
      return el;
    }
    get innerText() {
      const t = N.innerText(this[ID]);
      return t === undefined ? this.textContent : t;
    }
    set innerText(v) {
      if (N.nt(this[ID]) !== 1) throw new TypeError("Illegal invocation");
      replaceAllChildren(this[ID], N.setLines, renderedTextValue(v));
    }
    get outerText() { return this.innerText; }
    set outerText(v) {
      const id = this[ID], p = N.par(id);
      if (p < 0) {
        throw domErr("NoModificationAllowedError",
                     "Failed to set the 'outerText' property on 'HTMLElement': The element has no parent.");
      }
      const text = renderedTextValue(v);
      const prev = N.ps(id), next = N.nx(id);
      // The lines as Text nodes parted by <br>, one empty Text node for "".
      const fragId = N.createFrag();
      N.setLines(fragId, text);
      if (N.fc(fragId) < 0) insertNode(fragId, W(N.createText("")), -1);
      checkInsert(p, fragId);
      removeNode(id);
      insertNode(p, W(fragId), next);
      // The new text joins the Text nodes on either side, as one would
      // have written it there.
      const mergeNext = (t) => {
        const n = t < 0 ? -1 : N.nx(t);
        if (n < 0 || N.nt(t) !== 3 || N.nt(n) !== 3) return;
        setText(t, N.data(t) + N.data(n));
        removeNode(n);
      };
      if (next >= 0) mergeNext(N.ps(next));
      mergeNext(prev);
    }
    get hidden() { return N.hasAttr(this[ID], "hidden"); }
    set hidden(v) {
      if (v) setAttr(this[ID], "hidden", v === "until-found" ? "until-found" : "");
      else rmAttr(this[ID], "hidden");
    }
    get tabIndex() {
      const n = parseInt(N.attr(this[ID], "tabindex"), 10);
      if (!Number.isNaN(n)) return n;
      return TAB_DEFAULT_ZERO.has(this.localName) ? 0 : -1;
    }
    set tabIndex(v) { setAttr(this[ID], "tabindex", String(v | 0)); }
    // The nearest contenteditable attribute with a state decides; one that
    // names none (missing, "inherit", anything unknown) leaves it to the
    // parent. Its keywords are matched without regard to ASCII case.
    get isContentEditable() {
      for (let id = this[ID]; id >= 0; id = N.par(id)) {
        if (N.nt(id) !== 1) continue;
        const state = editableState(N.attr(id, "contenteditable"));
        if (state !== "inherit") return state !== "false";
      }
      return false;
    }
    get contentEditable() { return editableState(N.attr(this[ID], "contenteditable")); }
    set contentEditable(v) {
      const state = asciiLower(String(v));
      if (state === "inherit") {
        rmAttr(this[ID], "contenteditable");
      } else if (state === "true" || state === "false" || state === "plaintext-only") {
        setAttr(this[ID], "contenteditable", state);
      } else {
        throw domErr("SyntaxError", "Failed to set the 'contentEditable' property on 'HTMLElement': The value " +
          "provided ('" + String(v) + "') is not one of 'true', 'false', 'plaintext-only', or 'inherit'.");
      }
    }
    get offsetParent() {
      const id = this[ID];
      if (!boxOf(id) || id === bodyId() || N.par(id) === 0 || N.cstyle(id, "position") === "fixed") return null;
      for (let p = N.par(id); p >= 0; p = N.par(p)) {
        if (N.nt(p) !== 1) break;
        const tag = N.tag(p);
        const pos = N.cstyle(p, "position");
        // A transformed, filtered or contained box holds positioned boxes
        // as a positioned one does.
        if (p === bodyId() || (pos && pos !== "static") || tag === "td" || tag === "th" || tag === "table" ||
            N.holdsPositioned(p)) {
          return W(p);
        }
      }
      return W(bodyId());
    }
    get offsetTop() { return offsetAlong(this, "y", "top"); }
    get offsetLeft() { return offsetAlong(this, "x", "left"); }
    get offsetWidth() { const b = boxOf(this[ID]); return b ? Math.round(b.width) : 0; }
    get offsetHeight() { const b = boxOf(this[ID]); return b ? Math.round(b.height) : 0; }
    focus(options) { focusAndShow(this, options); }
    blur() { blurEl(this); }
    click() { N.click(this); }
    showPopover() { showPopoverEl(this, true); }
    hidePopover() { hidePopoverEl(this, true, true, true); }
    togglePopover(force) {
      return togglePopoverEl(this, force === undefined ? undefined : typeof force === "object" && force !== null &&
        "force" in force ? (force.force === undefined ? undefined : !!force.force) : !!force);
    }
    attachInternals() {
      return { setFormValue() {}, setValidity() {}, checkValidity: () => true, reportValidity: () => true,
        states: new Set(), form: null, labels: [] };
    }
    get draggable() { return N.attr(this[ID], "draggable") === "true"; }
    set draggable(v) { setAttr(this[ID], "draggable", v ? "true" : "false"); }
    get spellcheck() { return N.attr(this[ID], "spellcheck") !== "false"; }
    set spellcheck(v) { setAttr(this[ID], "spellcheck", v ? "true" : "false"); }
    get translate() { return N.attr(this[ID], "translate") !== "no"; }
    set translate(v) { setAttr(this[ID], "translate", v ? "yes" : "no"); }
  };
  defProps(HTMLElement.prototype, styleMembers());
  reflect(HTMLElement, "bool", "autofocus inert");
  reflect(HTMLElement, "string", "title lang dir accessKey=accesskey nonce enterKeyHint=enterkeyhint " +
    "inputMode=inputmode autocapitalize popover");
  registerHTML("HTMLElement", HTMLElement, "abbr address article aside b bdi bdo cite code dd dfn dt em figcaption " +
    "figure footer header hgroup i kbd main mark nav noscript rp rt ruby s samp search section small strong sub " +
    "summary sup u var wbr center big tt strike nobr acronym plaintext noframes noembed");
  class HTMLUnknownElement extends HTMLElement {}
  registerHTML("HTMLUnknownElement", HTMLUnknownElement);
  expose("DOMStringMap", DOMStringMap);

  function bodyId() {
    const html = N.fe(0);
    if (html < 0) return -1;
    for (let k = N.fe(html); k >= 0; k = N.ne(k)) if (N.tag(k) === "body") return k;
    return -1;
  }
  // The border width on `side` ("top" or "left") an element's box was laid
  // out with: a table whose borders collapse and its cells take halves of
  // the widest borders along their edges, not the widths their styles set.
  // (Only those ask the box: its scroll size, which comes along, walks
  // what the box holds.)
  const COLLAPSING = new Set(["table", "inline-table", "table-cell"]);
  function laidBorderPx(id, side) {
    if (N.cstyle(id, "border-collapse") !== "collapse" || !COLLAPSING.has(N.cstyle(id, "display"))) {
      return borderPx(id, side);
    }
    const size = N.escrollSize(id);
    return size ? size[side === "top" ? 3 : 6] : borderPx(id, side);
  }
  // offsetTop (axis "y") or offsetLeft (axis "x"): the box position relative
  // to the offset parent's padding edge, where the flow put it (before its
  // own translation and the scroll containers around it moved it).
  function offsetAlong(el, axis, side) {
    const b = boxOf(el[ID]);
    if (!b) return 0;
    const k = axis === "x" ? 0 : 1, shift = N.shift(el[ID]);
    let v = b[axis] - shift[k] - shift[k + 2];
    const p = el.offsetParent;
    if (p && p[ID] !== bodyId()) {
      const pb = boxOf(p[ID]);
      if (pb) v -= pb[axis] - N.shift(p[ID])[k + 2] + laidBorderPx(p[ID], side);
    } else if (!p && inFixedBox(el[ID])) {
      // A fixed box has no offset parent: its place is in the viewport.
      v -= N.scroll()[axis === "x" ? 0 : 1];
    }
    return Math.round(v);
  }

  // ---- click(): activation behaviour ----
  function inputType(id) {
    const t = N.attr(id, "type");
    return t === undefined ? "text" : lowerAscii(t);
  }
  // click() runs natively: the disabled and nested-click checks, the change
  // of a checkbox or radio (undone when the click is canceled), the click,
  // input and change events. The activation of the other elements is here.
  function afterClick(el, id, tag, type) {
    followLink(el, id, tag);
    popoverTargetClick(id);
    const btype = N.attr(id, "type");
    const form = (tag === "button" || tag === "input") ? el.form : null;
    if ((tag === "button" && (btype === undefined || lowerAscii(btype) === "submit")) ||
        (tag === "input" && (type === "submit" || type === "image"))) {
      if (form) submitWithEvent(form, el);
    } else if ((tag === "button" && lowerAscii(btype || "") === "reset") || (tag === "input" && type === "reset")) {
      if (form) form.reset();
    }
    if (tag === "label") {
      const control = el.control;
      if (control && control !== el) control.click();
    }
    if (tag === "summary") {
      const p = N.par(id);
      if (p >= 0 && N.tag(p) === "details") W(p).open = !W(p).open;
    }
  }
  // The checked radio button of the same group as `el` (same name, same
  // form, same tree), before a click checks `el`.
  function checkedRadio(el, id) {
    const name = N.attr(id, "name");
    if (!name) return null;
    const form = el.form;
    for (const r of descendantsNamed(N.root(id), ["input"])) {
      if (r === id || inputType(r) !== "radio" || N.attr(r, "name") !== name) continue;
      const w = W(r);
      if (w.form === form && w.checked) return w;
    }
    return null;
  }
  function followLink(el, id, tag) {
    const link = tag === "a" || tag === "area" ? id : N.linkAbove(id);
    if (link < 0 || !N.hasAttr(link, "href")) return;
    const href = W(link).href;
    // A download attribute counts only for the page's own files and the
    // data it made (data: and blob: URLs), and a javascript: URL runs
    // nothing as a download: a link to another origin's file is followed as
    // any link, so a page cannot have that origin's answer saved under a
    // name of its choosing.
    if (N.hasAttr(link, "download") && downloadHonoured(href)) {
      saveLink(href, N.attr(link, "download"));
      return;
    }
    if (/^javascript:/i.test(href)) {
      // Its code runs in this document only when the link targets this
      // window: aimed at another window, a frame of another origin above
      // all, it runs nowhere.
      if (linkTargetWindow(N.attr(link, "target") || "") !== SELF) return;
      let code;
      try { code = decodeURIComponent(href.slice(11)); } catch (_) { code = href.slice(11); }
      if (!N.cspInline("script-src-elem", href, -1, "the JavaScript URL")) return;
      try { N.trustedCompile(globalEval, code); } catch (e) { reportError(e); }
      return;
    }
    if (lowerAscii(N.attr(link, "target") || "") === "_blank") {
      // A new tab from a link has no opener unless the link asks for one.
      const rel = lowerAscii(N.attr(link, "rel") || "").split(/[ \t\n\f\r]+/);
      const opener = rel.includes("opener") && !rel.includes("noopener") && !rel.includes("noreferrer");
      if (typeof N.popupOpen === "function") N.popupOpen(href, "", opener);
      return;
    }
    const rel = lowerAscii(N.attr(link, "rel") || "").split(/[ \t\n\f\r]+/);
    const target = N.attr(link, "target") || "";
    const bc = linkTargetWindow(target);
    if (bc === SELF) {
      navigateTo(href, false, rel.includes("noreferrer") ? "no-referrer" : N.attr(link, "referrerpolicy") || undefined);
    } else if (bc < 0 || !N.winNavigate(bc, href, false)) {
      // A name no frame has, or only a frame this window may not navigate,
      // opens a window of that name; a refused "_parent" or "_top" stays as
      // it is (the refusal is on the console).
      const opener = !rel.includes("noopener") && !rel.includes("noreferrer");
      const kw = N.asciiLower(target);
      if (kw !== "_parent" && kw !== "_top" && typeof N.popupOpen === "function") N.popupOpen(href, target, opener);
    }
  }
  // Saves the file of a download link under the name it suggests (an empty
  // one suggests none). The browser cannot read the page's blob store, so a
  // blob's bytes go to it as a data: URL of the blob's type.
  function saveLink(href, name) {
    if (typeof N.linkDownload !== "function" || /^javascript:/i.test(href)) return;
    name = name || undefined;
    if (!/^blob:/i.test(href)) {
      N.linkDownload(href, name);
      return;
    }
    const saved = call(fetch(href), response => call(response.arrayBuffer(), buffer => {
      const type = response.headers.get("content-type") || "application/octet-stream";
      N.linkDownload("data:" + type + ";base64," + base64Of(new Uint8Array(buffer)), name);
    }));
    call(saved, undefined, () => {});  // a blob revoked meanwhile saves nothing
  }
  function downloadHonoured(href) {
    if (/^(data|blob|javascript):/i.test(href)) return true;
    const parts = N.url(href);
    return parts !== undefined && parts !== null && parts[10] === ownOrigin();
  }

  N.clickSetup(PointerEvent, Event, checkedRadio, afterClick);

  // ---- XMLElement: elements of XML documents ----
  // A parsed element takes its namespace from the xmlns attributes around
  // it; one of `elemNs` (made by a script) has the namespace and the prefix
  // it was made with.
  function xmlElementNs(el) {
    const named = namedOf(el);
    if (named !== undefined) return named.ns;
    const ns = N.xmlNs(el[ID]);
    return ns === undefined ? null : ns;
  }
  XMLElement = class XMLElement extends Element {
    get namespaceURI() { return xmlElementNs(this); }
    get prefix() {
      const named = namedOf(this);
      if (named !== undefined) return named.prefix;
      const tag = N.tag(this[ID]);
      const colon = tag.indexOf(":");
      return colon < 0 ? null : tag.slice(0, colon);
    }
    get localName() {
      const tag = N.tag(this[ID]);
      const named = namedOf(this);
      if (named !== undefined) return named.prefix === null ? tag : tag.slice(named.prefix.length + 1);
      return tag.slice(tag.indexOf(":") + 1);
    }
    get tagName() { return N.tag(this[ID]); }
  };
  // Its elements answer Element as their constructor, as the class is not
  // exposed.
  defineProp(XMLElement.prototype, "constructor", { value: Element, writable: true, configurable: true });
  // The namespace, prefix and local name of the element wrapper `el`, as
  // its namespaceURI, prefix and localName answer, with SVG names in the
  // case the markup writes them (clipPath).
  elementQName = function elementQName(el) {
    const id = el[ID], tag = N.tag(id), named = namedOf(el);
    if (named !== undefined) {
      const local = named.prefix === null ? tag : strSlice(tag, named.prefix.length + 1);
      return { ns: named.ns, prefix: named.prefix, local };
    }
    if (el instanceof XMLElement) {
      const colon = strIndexOf(tag, ":"), ns = N.xmlNs(id);
      return { ns: ns === undefined ? null : ns, prefix: colon < 0 ? null : strSlice(tag, 0, colon),
        local: strSlice(tag, colon + 1) };
    }
    const ns = elementNs(el);
    return { ns, prefix: null, local: ns === SVGNS ? SVG_CASE.get(tag) || tag : tag };
  };
  // The same for the element `id`, without making a wrapper for it when it
  // has none: the namespace is the one the class its wrapper would get says
  // (as elementClass chooses it).
  elementIdQName = function elementIdQName(id) {
    const known = WM.get(id);
    if (known !== undefined) return elementQName(known);
    const tag = N.tag(id), named = elemNs.size === 0 ? undefined : elemNs.get(id);
    if (named !== undefined) {
      const local = named.prefix === null ? tag : strSlice(tag, named.prefix.length + 1);
      return { ns: named.ns, prefix: named.prefix, local };
    }
    const space = svgElems.has(id) ? 1 : mathElems.has(id) ? 3 : N.inSvg(id);
    if (space === 2) {
      const colon = strIndexOf(tag, ":"), ns = N.xmlNs(id);
      return { ns: ns === undefined ? null : ns, prefix: colon < 0 ? null : strSlice(tag, 0, colon),
        local: strSlice(tag, colon + 1) };
    }
    const ns = space === 1 ? SVGNS : space === 3 ? MATHNS : HTMLNS;
    return { ns, prefix: null, local: ns === SVGNS ? SVG_CASE.get(tag) || tag : tag };
  };
