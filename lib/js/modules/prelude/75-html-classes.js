// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- the HTML element classes (other than the form controls) ----
  // Most members reflect content attributes; the rest are listed with their
  // class. Form controls, canvas and media elements get their classes from
  // their own sections and register them the same way.
  function htmlClasses(list) {
    const made = {};
    for (let i = 0; i < list.length; i++) {
      const name = list[i][0];
      made[name] = registerHTML(name, class extends HTMLElement {}, list[i][1]);
    }
    return made;
  }
  const {
    HTMLDivElement, HTMLSpanElement, HTMLParagraphElement, HTMLHeadingElement, HTMLUListElement, HTMLOListElement,
    HTMLLIElement, HTMLDListElement, HTMLPreElement, HTMLBRElement, HTMLHRElement, HTMLHeadElement,
    HTMLHtmlElement, HTMLTitleElement, HTMLMetaElement, HTMLBaseElement, HTMLStyleElement, HTMLQuoteElement,
    HTMLModElement, HTMLTableCaptionElement, HTMLTableColElement, HTMLTableSectionElement, HTMLFieldSetElement,
    HTMLLegendElement, HTMLOptGroupElement, HTMLDataListElement, HTMLProgressElement, HTMLMeterElement,
    HTMLPictureElement, HTMLSourceElement, HTMLMapElement, HTMLAreaElement, HTMLEmbedElement, HTMLObjectElement,
    HTMLParamElement, HTMLSlotElement, HTMLTimeElement, HTMLDataElement, HTMLMenuElement, HTMLDirectoryElement,
    HTMLFontElement, HTMLFrameSetElement, HTMLFrameElement, HTMLMarqueeElement, HTMLNoScriptElement,
    HTMLAnchorElement, HTMLImageElement, HTMLScriptElement, HTMLLinkElement, HTMLIFrameElement,
    HTMLTemplateElement, HTMLDialogElement, HTMLDetailsElement, HTMLBodyElement, HTMLTableElement,
    HTMLTableRowElement, HTMLTableCellElement,
  } = htmlClasses([
    ["HTMLDivElement", "div"], ["HTMLSpanElement", "span"], ["HTMLParagraphElement", "p"],
    ["HTMLHeadingElement", "h1 h2 h3 h4 h5 h6"], ["HTMLUListElement", "ul"], ["HTMLOListElement", "ol"],
    ["HTMLLIElement", "li"], ["HTMLDListElement", "dl"], ["HTMLPreElement", "pre listing xmp"],
    ["HTMLBRElement", "br"], ["HTMLHRElement", "hr"], ["HTMLHeadElement", "head"], ["HTMLHtmlElement", "html"],
    ["HTMLTitleElement", "title"], ["HTMLMetaElement", "meta"], ["HTMLBaseElement", "base"],
    ["HTMLStyleElement", "style"], ["HTMLQuoteElement", "blockquote q"], ["HTMLModElement", "ins del"],
    ["HTMLTableCaptionElement", "caption"], ["HTMLTableColElement", "col colgroup"],
    ["HTMLTableSectionElement", "thead tbody tfoot"], ["HTMLFieldSetElement", "fieldset"],
    ["HTMLLegendElement", "legend"], ["HTMLOptGroupElement", "optgroup"], ["HTMLDataListElement", "datalist"],
    ["HTMLProgressElement", "progress"], ["HTMLMeterElement", "meter"], ["HTMLPictureElement", "picture"],
    ["HTMLSourceElement", "source"], ["HTMLMapElement", "map"], ["HTMLAreaElement", "area"],
    ["HTMLEmbedElement", "embed"], ["HTMLObjectElement", "object"], ["HTMLParamElement", "param"],
    ["HTMLSlotElement", "slot"], ["HTMLTimeElement", "time"], ["HTMLDataElement", "data"],
    ["HTMLMenuElement", "menu"], ["HTMLDirectoryElement", "dir"], ["HTMLFontElement", "font"],
    ["HTMLFrameSetElement", "frameset"], ["HTMLFrameElement", "frame"], ["HTMLMarqueeElement", "marquee"],
    ["HTMLNoScriptElement", ""], ["HTMLAnchorElement", "a"], ["HTMLImageElement", "img"],
    ["HTMLScriptElement", "script"], ["HTMLLinkElement", "link"], ["HTMLIFrameElement", "iframe"],
    ["HTMLTemplateElement", "template"], ["HTMLDialogElement", "dialog"], ["HTMLDetailsElement", "details"],
    ["HTMLBodyElement", "body"], ["HTMLTableElement", "table"], ["HTMLTableRowElement", "tr"],
    ["HTMLTableCellElement", "td th"],
  ]);

  // ---- reflected attributes ----
  reflect(HTMLMetaElement, "string", "name content httpEquiv=http-equiv charset media");
  reflect(HTMLBaseElement, "url", "href");
  reflect(HTMLBaseElement, "string", "target");
  reflect(HTMLStyleElement, "string", "media type");
  reflect(HTMLStyleElement, "bool", "disabled");
  reflect(HTMLOListElement, "int", "start", 1);
  reflect(HTMLOListElement, "bool", "reversed");
  reflect(HTMLOListElement, "string", "type");
  reflect(HTMLLIElement, "int", "value");
  reflect(HTMLSourceElement, "url", "src");
  reflect(HTMLSourceElement, "string", "srcset sizes type media");
  reflect(HTMLTimeElement, "string", "dateTime=datetime");
  reflect(HTMLDataElement, "string", "value");
  reflect(HTMLQuoteElement, "url", "cite");
  reflect(HTMLProgressElement, "int", "max", 1);
  reflect(HTMLEmbedElement, "url", "src");
  reflect(HTMLEmbedElement, "string", "type");
  reflect(HTMLObjectElement, "url", "data");
  reflect(HTMLObjectElement, "string", "type");
  reflect(HTMLTableColElement, "int", "span", 1);
  reflect(HTMLFieldSetElement, "bool", "disabled");
  reflect(HTMLFieldSetElement, "string", "name");
  reflect(HTMLOptGroupElement, "string", "label");
  reflect(HTMLOptGroupElement, "bool", "disabled");
  reflect(HTMLSlotElement, "string", "name");
  for (const C of [HTMLAnchorElement, HTMLAreaElement]) {
    reflect(C, "url", "href");
    reflect(C, "string", "target download ping rel hreflang type referrerPolicy=referrerpolicy");
  }
  reflect(HTMLAreaElement, "string", "alt coords shape");
  reflect(HTMLImageElement, "url", "src");
  reflect(HTMLImageElement, "string", "alt srcset sizes crossOrigin=crossorigin useMap=usemap " +
    "referrerPolicy=referrerpolicy");
  reflect(HTMLImageElement, "bool", "isMap=ismap");
  reflect(HTMLImageElement, "enum", "loading", "eager");
  reflect(HTMLImageElement, "enum", "decoding fetchPriority=fetchpriority", "auto");
  reflect(HTMLScriptElement, "url", "src");
  reflect(HTMLScriptElement, "string", "type crossOrigin=crossorigin integrity charset referrerPolicy=referrerpolicy " +
    "nonce event htmlFor=for");
  reflect(HTMLScriptElement, "bool", "defer noModule=nomodule");
  reflect(HTMLScriptElement, "enum", "fetchPriority=fetchpriority", "auto");
  reflect(HTMLLinkElement, "string", "rel type media as hreflang sizes integrity crossOrigin=crossorigin " +
    "referrerPolicy=referrerpolicy imageSrcset=imagesrcset imageSizes=imagesizes fetchPriority=fetchpriority");
  reflect(HTMLLinkElement, "url", "href");
  reflect(HTMLLinkElement, "bool", "disabled");
  reflect(HTMLIFrameElement, "url", "src");
  reflect(HTMLIFrameElement, "string", "name width height allow srcdoc sandbox referrerPolicy=referrerpolicy loading " +
    "frameBorder=frameborder scrolling");
  reflect(HTMLIFrameElement, "bool", "allowFullscreen=allowfullscreen");
  reflect(HTMLDetailsElement, "string", "name");
  reflect(HTMLBodyElement, "string", "text link vLink=vlink aLink=alink bgColor=bgcolor background");
  reflect(HTMLTableElement, "string", "border width cellPadding=cellpadding cellSpacing=cellspacing align summary " +
    "frame rules bgColor=bgcolor");
  reflect(HTMLTableCellElement, "int", "colSpan=colspan rowSpan=rowspan", 1);
  reflect(HTMLTableCellElement, "string", "headers scope abbr align vAlign=valign width height bgColor=bgcolor");
  reflect(HTMLTableCellElement, "bool", "noWrap=nowrap");

  // ---- helpers ----
  // Lists of ids made with loops, not with array methods a page may replace.
  function descendantsNamed(id, names) {
    return elementsBelow(id, k => itemIndex(names, N.tag(k)) >= 0);
  }
  function firstChildNamed(id, name) {
    for (let k = N.fe(id); k >= 0; k = N.ne(k)) if (N.tag(k) === name) return k;
    return -1;
  }
  // The form an element belongs to: the form named by its "form" attribute
  // in the element's own tree (none while it is not connected), else its
  // nearest form ancestor.
  function formOwner(id) {
    const named = N.attr(id, "form");
    if (named !== undefined) {
      if (!N.conn(id)) return null;
      const f = N.byId(N.root(id), named);
      return f >= 0 && N.tag(f) === "form" ? W(f) : null;
    }
    const f = formAbove(id);
    return f < 0 ? null : W(f);
  }

  function insertNew(parentId, name, beforeId) {
    const el = W(N.create(name));
    insertNode(parentId, el, beforeId);
    return el;
  }
  function removeRowAt(rows, i) {
    i = Number(i) | 0;
    if (i < 0) i = rows.length - 1;
    if (i >= 0 && i < rows.length) removeNode(rows[i][ID]);
  }

  // ---- metadata, style and progress ----
  defProps(HTMLTitleElement.prototype, {
    get text() { return this.textContent; },
    set text(v) {
      this.textContent = v;
      N.titleChanged();
    },
  });
  const SHEET = PrivateSymbol("larkspan.elementSheet");
  // An element's sheet, made at its first use; a link's anew once its URL
  // changed.
  function sheetOf(el, href) {
    if (!hasOwn(el, SHEET) || (href !== null && sheetHref(el[SHEET]) !== href)) {
      defineProp(el, SHEET, { value: ownedSheet(el, href), configurable: true });
    }
    return el[SHEET];
  }
  accessor(HTMLStyleElement.prototype, "sheet", function () { return sheetOf(this, null); });
  defProps(HTMLProgressElement.prototype, {
    get value() {
      const n = parseFloat(N.attr(this[ID], "value"));
      return Number.isNaN(n) ? 0 : n;
    },
    set value(v) { setAttr(this[ID], "value", String(v)); },
  });
  defProps(HTMLFieldSetElement.prototype, {
    get elements() { return htmlList(this, CONTROLS, FIELDSET_CONTROLS); },
    get form() { return formOwner(this[ID]); },
  });
  // An object element is form-associated as a fieldset is.
  defProps(HTMLObjectElement.prototype, {
    get form() { return formOwner(this[ID]); },
  });
  defProps(HTMLSlotElement.prototype, {
    assignedNodes(options) {
      const flatten = !!(options && options.flatten);
      const ids = N.assigned(this[ID], flatten), out = [];
      for (let i = 0; i < ids.length; i++) out[i] = W(ids[i]);
      return out;
    },
    assignedElements(options) {
      const flatten = !!(options && options.flatten);
      const ids = N.assigned(this[ID], flatten), out = [];
      for (let i = 0; i < ids.length; i++) if (N.nt(ids[i]) === 1) out[out.length] = W(ids[i]);
      return out;
    },
    assign() {},
  });
  accessor(HTMLDataListElement.prototype, "options", function () { return htmlList(this, OPTIONS, SELECT_OPTIONS); });

  // ---- tables ----
  function tableRows(id) { return N.foundIds(id, TABLE_ROWS); }
  // An element's collection of that kind, live and the same object for the
  // wrapper's whole life.
  function htmlList(self, key, kind) {
    // The kept list is read first: no closure is made for the reads after
    // the first.
    const kept = self[key];
    if (kept !== undefined) return kept;
    return cachedList(self, key, () => N.liveList(HTMLCollection.prototype, self, self[ID], kind, ""));
  }
  // The rows of a table (or, with `section`, of a row group) are its tr
  // children and the tr children of its row groups. rowAt walks them only as
  // far as the i-th, lastRow from the end, so that adding or removing rows
  // at either end does not list them all.
  function isRowGroup(tag) { return tag === "thead" || tag === "tbody" || tag === "tfoot"; }
  function rowAt(id, i, section) {
    for (let k = N.fe(id); k >= 0; k = N.ne(k)) {
      const tag = N.tag(k);
      if (tag === "tr") {
        if (i-- === 0) return k;
      } else if (!section && isRowGroup(tag)) {
        for (let r = N.fe(k); r >= 0; r = N.ne(r)) if (N.tag(r) === "tr" && i-- === 0) return r;
      }
    }
    return -1;
  }
  function lastRow(id, section) {
    for (let k = N.le(id); k >= 0; k = N.pe(k)) {
      const tag = N.tag(k);
      if (tag === "tr") return k;
      if (!section && isRowGroup(tag)) {
        for (let r = N.le(k); r >= 0; r = N.pe(r)) if (N.tag(r) === "tr") return r;
      }
    }
    return -1;
  }
  // The row insertRow(i) puts the new row before, or -1 to put it after the
  // last row.
  function rowBefore(id, i, section) {
    i = i === undefined ? -1 : Number(i) | 0;
    return i < 0 ? -1 : rowAt(id, i, section);
  }
  function deleteRowAt(id, i, section) {
    i = Number(i) | 0;
    const row = i < 0 ? lastRow(id, section) : rowAt(id, i, section);
    if (row >= 0) removeNode(row);
  }
  defProps(HTMLTableSectionElement.prototype, {
    get rows() { return htmlList(this, ROWS, SECTION_ROWS); },
    insertRow(i) { return insertNew(this[ID], "tr", rowBefore(this[ID], i, true)); },
    deleteRow(i) { deleteRowAt(this[ID], i, true); },
  });
  defProps(HTMLTableElement.prototype, {
    get rows() { return htmlList(this, ROWS, TABLE_ROWS); },
    get tBodies() { return htmlList(this, BODIES, TABLE_BODIES); },
    get tHead() { return W(firstChildNamed(this[ID], "thead")); },
    get tFoot() { return W(firstChildNamed(this[ID], "tfoot")); },
    get caption() { return W(firstChildNamed(this[ID], "caption")); },
    createTHead() { return this.tHead || insertNew(this[ID], "thead", N.fe(this[ID])); },
    createTFoot() { return this.tFoot || insertNew(this[ID], "tfoot", -1); },
    createCaption() { return this.caption || insertNew(this[ID], "caption", N.fc(this[ID])); },
    createTBody() { return insertNew(this[ID], "tbody", -1); },
    deleteTHead() { const t = this.tHead; if (t) removeNode(t[ID]); },
    deleteTFoot() { const t = this.tFoot; if (t) removeNode(t[ID]); },
    deleteCaption() { const t = this.caption; if (t) removeNode(t[ID]); },
    insertRow(i) {
      const before = rowBefore(this[ID], i, false);
      if (before >= 0) return insertNew(N.par(before), "tr", before);
      const last = lastRow(this[ID], false);
      if (last >= 0) return insertNew(N.par(last), "tr", -1);
      let body = firstChildNamed(this[ID], "tbody");
      if (body < 0) body = this.createTBody()[ID];
      return insertNew(body, "tr", -1);
    },
    deleteRow(i) { deleteRowAt(this[ID], i, false); },
  });
  defProps(HTMLTableRowElement.prototype, {
    get cells() { return htmlList(this, CELLS, ROW_CELLS); },
    get rowIndex() {
      for (let p = N.par(this[ID]); p >= 0; p = N.par(p)) {
        if (N.tag(p) === "table") return itemIndex(tableRows(p), this[ID]);
      }
      return -1;
    },
    get sectionRowIndex() {
      const p = N.par(this[ID]);
      if (p < 0) return -1;
      return itemIndex(N.foundIds(p, N.tag(p) === "table" ? TABLE_ROWS : SECTION_ROWS), this[ID]);
    },
    insertCell(i) {
      const cells = N.foundIds(this[ID], ROW_CELLS);
      i = i === undefined ? -1 : Number(i) | 0;
      return insertNew(this[ID], "td", i < 0 || i >= cells.length ? -1 : cells[i]);
    },
    deleteCell(i) { removeRowAt(this.cells, i); },
  });
  accessor(HTMLTableCellElement.prototype, "cellIndex", function () {
    const p = N.par(this[ID]);
    return p >= 0 && N.tag(p) === "tr" ? itemIndex(N.foundIds(p, ROW_CELLS), this[ID]) : -1;
  });

  // ---- links: URL decomposition ----
  // The parsed "href" of a link: undefined without the attribute, null when
  // it does not parse.
  function parsedHref(id) {
    const raw = N.attr(id, "href");
    if (raw === undefined) return undefined;
    if (typeof URL !== "function") return null;
    try { return new URL(raw.trim(), documentBase()); } catch (_) { return null; }
  }
  const LINK_URL_PARTS = ["protocol", "host", "hostname", "port", "pathname", "search", "hash", "username", "password",
    "origin"];
  // The link members, made afresh for each class.
  function linkMembers() {
    const members = {
      toString() { return this.href; },
      get relList() { return tokenList(this, "rel", RELLIST); },
      set relList(v) { setAttr(this[ID], "rel", String(v)); },
    };
    for (const part of LINK_URL_PARTS) {
      const d = {
        get() {
          const u = parsedHref(this[ID]);
          if (u === undefined) return "";
          if (u === null) return part === "protocol" ? ":" : "";
          return u[part];
        },
        configurable: true,
        enumerable: true,
      };
      if (part !== "origin") {
        d.set = function (v) {
          const raw = N.attr(this[ID], "href");
          let u;
          if (typeof URL !== "function") return;
          try { u = new URL((raw || "").trim(), documentBase()); } catch (_) { return; }
          u[part] = v;
          setAttr(this[ID], "href", u.href);
        };
      }
      defineProp(members, part, d);
    }
    return members;
  }
  for (const C of [HTMLAnchorElement, HTMLAreaElement]) defProps(C.prototype, linkMembers());
  defProps(HTMLAnchorElement.prototype, {
    get text() { return this.textContent; },
    set text(v) { this.textContent = v; },
  });
  defProps(HTMLLinkElement.prototype, {
    get relList() { return tokenList(this, "rel", RELLIST); },
    set relList(v) { setAttr(this[ID], "rel", String(v)); },
    get sheet() {
      const id = this[ID];
      if (!relIsStylesheet(id)) return null;
      if (N.attr(id, "disabled") !== undefined) return null;
      // A link whose answer its integrity metadata refused has no sheet (one
      // that failed otherwise has an empty one).
      const integrity = N.attr(id, "integrity");
      if (integrity !== undefined && N.sheetState(this.href, integrity, N.attr(id, "crossorigin")) === null) return null;
      return sheetOf(this, this.href);
    },
  });

  // ---- images ----
  // The decoded size the page knows for the image's current source, if any.
  function decodedSize(el) {
    const src = el.currentSrc || el.src;
    if (!src || typeof N.cvImgUrl !== "function" || typeof N.cvImgSize !== "function") return undefined;
    const image = N.cvImgUrl(src);
    return image < 0 ? undefined : N.cvImgSize(image);
  }
  // The decoded picture's size; 0 without one (not loaded yet, or failed:
  // pages tell a broken image by its natural width of 0).
  function imageSize(el, axis) {
    const size = decodedSize(el);
    return size ? size[axis] : 0;
  }
  function imageBoxSize(el, axis, attr) {
    const b = boxOf(el[ID]);
    if (b) return Math.round(axis === 0 ? b.width : b.height);
    const n = parseInt(N.attr(el[ID], attr), 10);
    if (n) return n;
    return imageSize(el, axis);
  }
  defProps(HTMLImageElement.prototype, {
    get complete() { return imgComplete(this); },
    get naturalWidth() { return imageSize(this, 0); },
    get naturalHeight() { return imageSize(this, 1); },
    get width() { return imageBoxSize(this, 0, "width"); },
    set width(v) { setAttr(this[ID], "width", String(Math.trunc(Number(v)) || 0)); },
    get height() { return imageBoxSize(this, 1, "height"); },
    set height(v) { setAttr(this[ID], "height", String(Math.trunc(Number(v)) || 0)); },
    get currentSrc() { return this.src; },
    get x() { const b = boxOf(this[ID]); return b ? b.x : 0; },
    get y() { const b = boxOf(this[ID]); return b ? b.y : 0; },
    decode() { return imgDecode(this); },
  });

  // ---- scripts ----
  // A script counts as parser-inserted when it has no own async flag, is
  // connected and was not made by document.createElement.
  function parserInserted(el) {
    return !scriptMade.has(el[ID]) && N.conn(el[ID]);
  }
  defProps(HTMLScriptElement.prototype, {
    get async() {
      if (hasOwn(this, ASYNC)) return this[ASYNC] || N.hasAttr(this[ID], "async");
      return N.hasAttr(this[ID], "async") || !parserInserted(this);
    },
    set async(v) {
      defineProp(this, ASYNC, { value: !!v, writable: true, configurable: true });
      if (v) setAttr(this[ID], "async", "");
      else rmAttr(this[ID], "async");
    },
    get text() { return N.tc(this[ID]); },
    set text(v) { this.textContent = v; },
  });
  defProps(HTMLScriptElement, {
    supports(type) { return type === "classic" || type === "module" || type === "importmap"; },
  });

  // ---- frames ----
  defProps(HTMLIFrameElement.prototype, {
    get contentWindow() {
      if (typeof N.frameBc !== "function" || typeof winOf !== "function") return null;
      const bc = N.frameBc(this[ID]);
      return bc === undefined || bc < 0 ? null : winOf(bc);
    },
    get contentDocument() {
      if (typeof N.frameBc !== "function" || typeof N.winGlobal !== "function") return null;
      const bc = N.frameBc(this[ID]);
      const g = bc === undefined || bc < 0 ? undefined : N.winGlobal(bc);
      return g ? g.document : null;
    },
    getSVGDocument() { return null; },
  });

  // ---- templates, dialogs and details ----
  // Only a template element has content: on any other node the getter would
  // move that node's children (a body's, the document's) into a fragment.
  accessor(HTMLTemplateElement.prototype, "content", function () {
    if (!isElementWrapper(this) || N.tag(this[ID]) !== "template" || elementNs(this) !== HTMLNS) {
      throw new TypeError("Illegal invocation");
    }
    return W(templateContent(this[ID]));
  });
  reflect(HTMLDialogElement, "bool", "open");
  defineProp(HTMLDialogElement.prototype, "returnValue", { value: "", writable: true,
    configurable: true, enumerable: true });
  // ---- the top layer: modal dialogs and popovers ----
  // The document keeps the elements above the page (topLayerSet,
  // topLayerList); the element that had the focus before each one showed is
  // kept here, to take it back when it closes.
  const focusBefore = new Map();
  // The top layer, bottom first: { id, modal } for each element. One that
  // left the document left the top layer: its dialog is no longer modal,
  // its popover hidden.
  function topLayer() {
    const list = N.topLayerList(), out = [];
    for (let i = 0; i < list.length; i++) {
      const v = list[i], id = v >= 0 ? v : -1 - v;
      if (N.conn(id)) {
        out[out.length] = { id, modal: v >= 0 };
      } else {
        N.topLayerSet(id, 0);
        focusBefore.delete(id);
      }
    }
    return out;
  }
  // The topmost modal dialog's id, -1 for none: while one shows, every node
  // outside it is inert.
  function topModal() {
    const list = topLayer();
    for (let i = list.length - 1; i >= 0; i--) if (list[i].modal) return list[i].id;
    return -1;
  }
  // Whether `id` lies inside the element `top`, through shadow hosts.
  function insideFlat(top, id) {
    for (let at = id; at >= 0; at = N.par(at) >= 0 ? N.par(at) : hostOf(at)) if (at === top) return true;
    return false;
  }
  inertUnderModal = function (id) {
    const top = topModal();
    return top >= 0 && !insideFlat(top, id);
  };

  function noteFocusBefore(id) { focusBefore.set(id, activeId); }
  // Gives the focus back to the element that had it before `id` showed,
  // when the focus is inside `id` or nowhere; with none to give it to, the
  // focus stays where it is.
  function restoreFocus(id) {
    const before = focusBefore.has(id) ? focusBefore.get(id) : -1;
    focusBefore.delete(id);
    if (activeId >= 0 && !insideFlat(id, activeId)) return;
    if (before >= 0 && N.conn(before)) focusEl(W(before));
  }
  // The focusing steps of a dialog or popover: the element itself when it
  // has autofocus, else the first focusable element in it with autofocus,
  // else (for a dialog) the first focusable one, else (for a dialog) itself.
  function focusInside(id, dialog) {
    if (N.hasAttr(id, "autofocus")) {
      focusEl(W(id));
      return;
    }
    let first = -1;
    for (let at = N.fc(id); at >= 0; at = nextInTree(at, id)) {
      if (N.nt(at) !== 1 || !canFocus(W(at))) continue;
      if (N.hasAttr(at, "autofocus")) {
        focusEl(W(at));
        return;
      }
      if (first < 0) first = at;
    }
    if (!dialog) return;
    focusEl(W(first >= 0 ? first : id));
  }
  function closeDialog(dialog, result) {
    const id = dialog[ID];
    if (!N.hasAttr(id, "open")) return;
    rmAttr(id, "open");
    const modal = topLayer().some(e => e.id === id && e.modal);
    if (modal) N.topLayerSet(id, 0);
    if (result !== undefined && result !== null) dialog.returnValue = String(result);
    if (focusBefore.has(id)) restoreFocus(id);
    addTimer(() => fire(dialog, new Event("close")), 0, [], false);
  }
  // Escape and requestClose(): "cancel", which the page may cancel, then
  // the dialog closes.
  function requestCloseDialog(dialog, result) {
    if (!N.hasAttr(dialog[ID], "open")) return;
    if (fire(dialog, "cancel", { cancelable: true }).defaultPrevented) return;
    closeDialog(dialog, result);
  }
  defProps(HTMLDialogElement.prototype, {
    show() {
      const id = this[ID];
      if (N.hasAttr(id, "open")) {
        if (topLayer().some(e => e.id === id && e.modal)) {
          throw domErr("InvalidStateError", "Failed to execute 'show' on 'HTMLDialogElement': The dialog is already open as a modal dialog, and therefore cannot be opened as a non-modal dialog.");
        }
        return;
      }
      setAttr(id, "open", "");
      noteFocusBefore(id);
      focusInside(id, true);
    },
    showModal() {
      const id = this[ID];
      if (N.hasAttr(id, "open")) {
        if (topLayer().some(e => e.id === id && e.modal)) return;
        throw domErr("InvalidStateError", "Failed to execute 'showModal' on 'HTMLDialogElement': The dialog is already open as a non-modal dialog, and therefore cannot be opened as a modal dialog.");
      }
      if (!N.conn(id) || N.root(id) !== 0 && hostOf(N.root(id)) < 0) {
        throw domErr("InvalidStateError", "Failed to execute 'showModal' on 'HTMLDialogElement': The element is not in a Document.");
      }
      if (popoverShowing(id)) {
        throw domErr("InvalidStateError", "Failed to execute 'showModal' on 'HTMLDialogElement': The dialog is already open as a Popover, and therefore cannot be opened as a modal dialog.");
      }
      setAttr(id, "open", "");
      noteFocusBefore(id);
      N.topLayerSet(id, 1);
      hideAutoPopovers(-1);
      focusInside(id, true);
    },
    close(result) { closeDialog(this, result); },
    requestClose(result) { requestCloseDialog(this, result); },
  });

  // ---- popovers ----
  // The popover state its attribute gives: "auto" (an empty value too),
  // "hint", "manual" (any other value), or null without the attribute.
  function popoverState(id) {
    const v = N.attr(id, "popover");
    if (v === undefined || v === null) return null;
    const l = lowerAscii(v);
    return l === "" || l === "auto" ? "auto" : l === "hint" ? "hint" : "manual";
  }
  function popoverShowing(id) { return topLayer().some(e => e.id === id && !e.modal); }
  // The popovers that show and close each other (auto and hint), bottom first.
  function autoPopovers() {
    const out = [];
    for (const e of topLayer()) if (!e.modal && popoverState(e.id) !== "manual") out[out.length] = e.id;
    return out;
  }
  // The "toggle" events still to fire, by element: one event tells the
  // first old state and the last new one of the changes before it fires.
  const pendingToggles = new Map();
  function queueToggle(el, oldState, newState) {
    const pending = pendingToggles.get(el[ID]);
    if (pending) {
      pending.newState = newState;
      return;
    }
    const entry = { oldState, newState };
    pendingToggles.set(el[ID], entry);
    addTimer(() => {
      pendingToggles.delete(el[ID]);
      fire(el, new ToggleEvent("toggle", { oldState: entry.oldState, newState: entry.newState }));
    }, 0, [], false);
  }
  // Whether the element may change to the state: a popover in a document,
  // not a dialog that is open otherwise; throws for a non-popover or a
  // disconnected one when `loud`.
  function popoverValid(el, showing, loud) {
    const id = el[ID];
    if (popoverState(id) === null) {
      if (!loud) return false;
      throw domErr("NotSupportedError", "Failed to execute on 'HTMLElement': Not supported on elements that do not have a valid value for the 'popover' attribute.");
    }
    if (popoverShowing(id) !== showing) return false;
    if (!N.conn(id) || (N.tag(id) === "dialog" && N.hasAttr(id, "open"))) {
      if (!loud) return false;
      throw domErr("InvalidStateError", "Failed to execute on 'HTMLElement': Invalid on disconnected popover elements or open dialogs.");
    }
    return true;
  }
  // The auto popover the element lies in (through the flat tree or an
  // invoker inside one), -1 for none.
  function popoverAncestor(id) {
    const autos = autoPopovers();
    for (let at = id; at >= 0; at = N.par(at) >= 0 ? N.par(at) : hostOf(at)) {
      if (N.nt(at) === 1 && autos.includes(at)) return at;
    }
    return -1;
  }
  // Hides, topmost first, the auto popovers above `keep` (all with -1).
  function hideAutoPopovers(keep) {
    for (let autos = autoPopovers(); autos.length > 0 && autos[autos.length - 1] !== keep; autos = autoPopovers()) {
      const top = autos[autos.length - 1];
      if (keep >= 0 && !autos.includes(keep)) keep = -1;
      hidePopoverEl(W(top), true, true);
    }
  }
  function showPopoverEl(el, loud) {
    if (!popoverValid(el, false, loud)) return;
    const id = el[ID];
    if (fire(el, new ToggleEvent("beforetoggle", { cancelable: true, oldState: "closed", newState: "open" }))
      .defaultPrevented) return;
    if (!popoverValid(el, false, false)) return;
    if (popoverState(id) !== "manual") hideAutoPopovers(popoverAncestor(N.par(id) >= 0 ? N.par(id) : hostOf(id)));
    if (!popoverValid(el, false, false)) return;
    noteFocusBefore(id);
    N.topLayerSet(id, 2);
    focusInside(id, false);
    queueToggle(el, "closed", "open");
  }
  function hidePopoverEl(el, restore, fireEvents, loud) {
    if (!popoverValid(el, true, loud)) return;
    const id = el[ID];
    if (popoverState(id) !== "manual") {
      // The auto popovers above it go first.
      const autos = autoPopovers(), at = autos.indexOf(id);
      if (at >= 0) for (let i = autos.length - 1; i > at; i--) hidePopoverEl(W(autos[i]), restore, fireEvents);
    }
    if (fireEvents) fire(el, new ToggleEvent("beforetoggle", { oldState: "open", newState: "closed" }));
    if (!popoverShowing(id)) return;
    N.topLayerSet(id, 0);
    queueToggle(el, "open", "closed");
    if (restore && focusBefore.has(id)) restoreFocus(id);
    else focusBefore.delete(id);
  }
  function togglePopoverEl(el, force) {
    const showing = popoverShowing(el[ID]);
    if (force === undefined ? showing : !force) {
      if (showing) hidePopoverEl(el, true, true, true);
      else popoverValid(el, true, true);
    } else if (!showing) {
      showPopoverEl(el, true);
    } else {
      popoverValid(el, false, true);
    }
    return popoverShowing(el[ID]);
  }
  // A click on a button with popovertarget: the popover it names shows,
  // hides or toggles (popovertargetaction). A submit or reset button in a
  // form does its own work instead.
  popoverTargetClick = function (id) {
    const tag = N.tag(id);
    if (tag !== "button" && tag !== "input") return;
    if (!N.hasAttr(id, "popovertarget") || N.barredByDisabled(id)) return;
    const type = lowerAscii(N.attr(id, "type") || (tag === "button" ? "submit" : "text"));
    if (tag === "input" && !["button", "submit", "reset", "image"].includes(type)) return;
    if (type !== "button" && W(id).form) return;
    const target = N.byId(N.root(id), N.attr(id, "popovertarget"));
    if (target < 0 || popoverState(target) === null) return;
    const action = lowerAscii(N.attr(id, "popovertargetaction") || "");
    const el = W(target), showing = popoverShowing(target);
    if (showing && action !== "show") hidePopoverEl(el, true, true);
    else if (!showing && action !== "hide") showPopoverEl(el, false);
  };

  // A press at `id` (-1 outside the page's nodes): the auto popovers it is
  // not inside close, as when the user clicks away from them.
  lightDismiss = function (id) {
    if (autoPopovers().length === 0) return;
    let keep = id >= 0 ? popoverAncestor(id) : -1;
    if (id >= 0 && keep < 0) {
      // A press on the invoker of a showing popover leaves it to the click.
      const el = N.nt(id) === 1 ? id : N.par(id);
      const invoker = el >= 0 ? N.closest(el, "[popovertarget]") : -1;
      if (invoker >= 0) {
        const target = N.byId(N.root(invoker), N.attr(invoker, "popovertarget"));
        if (target >= 0 && autoPopovers().includes(target)) keep = target;
      }
    }
    hideAutoPopovers(keep);
  };

  // Escape: the topmost auto popover closes, else the topmost modal dialog
  // hears "cancel" and closes. Answers whether it did anything.
  escapePressed = function () {
    const list = topLayer();
    for (let i = list.length - 1; i >= 0; i--) {
      const e = list[i];
      if (e.modal) {
        requestCloseDialog(W(e.id));
        return true;
      }
      if (popoverState(e.id) !== "manual") {
        hidePopoverEl(W(e.id), true, true);
        return true;
      }
    }
    return false;
  };

  defProps(HTMLDetailsElement.prototype, {
    get open() { return N.hasAttr(this[ID], "open"); },
    set open(v) {
      const was = N.hasAttr(this[ID], "open");
      if (!!v === was) return;
      if (v) setAttr(this[ID], "open", "");
      else rmAttr(this[ID], "open");
      const [oldState, newState] = was ? ["open", "closed"] : ["closed", "open"];
      addTimer(() => fire(this, new ToggleEvent("toggle", { oldState, newState })), 0, [], false);
    },
  });

  // ---- window event handlers on body and frameset ----
  const BODY_WINDOW_EVENTS = ["load", "unload", "beforeunload", "resize", "hashchange", "popstate", "message", "error",
    "storage", "pageshow", "pagehide", "online", "offline", "focus", "blur", "scroll", "afterprint", "beforeprint",
    "languagechange", "messageerror", "rejectionhandled", "unhandledrejection"];
  // Listed at once, each made the first time a page uses it.
  const BODY_WINDOW_KEYS = [];
  for (let i = 0; i < BODY_WINDOW_EVENTS.length; i++) BODY_WINDOW_KEYS[i] = "on" + BODY_WINDOW_EVENTS[i];
  function windowHandlerOn(proto, name) {
    accessor(proto, "on" + name, function () { return G["on" + name]; }, function (fn) { G["on" + name] = fn; });
  }
  for (const C of [HTMLBodyElement, HTMLFrameSetElement]) {
    const proto = C.prototype;
    onFirstUse(proto, BODY_WINDOW_KEYS, key => windowHandlerOn(proto, strSlice(key, 2)));
  }
