// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- shadow roots, slots and adopted style sheets ----
  // Slot assignment is never stored: the natives work it out from the tree on
  // every question. To fire "slotchange", the assignment of each shadow tree
  // that may have changed is compared in one microtask with the one seen last.
  const slotSeen = new SafeMap();
  const slotDirty = new SafeSet();
  let slotScheduled = false;

  const PCEN_CHARS = /^[a-z][-.0-9_a-z\u00B7\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u037D\u037F-\u1FFF\u200C\u200D\u203F\u2040\u2070-\u218F\u2C00-\u2FEF\u3001-\uD7FF\uF900-\uFDCF\uFDF0-\uFFFD\u{10000}-\u{EFFFF}]*$/u;
  const RESERVED_CE_NAMES = new SafeSet(["annotation-xml", "color-profile", "font-face", "font-face-src",
    "font-face-uri", "font-face-format", "font-face-name", "missing-glyph"]);
  // Whether `name` may name a custom element (lower case, a hyphen, not reserved).
  function customElementName(name) {
    return name.includes("-") && PCEN_CHARS.test(name) && !RESERVED_CE_NAMES.has(name);
  }

  function slotsMaybeChanged(rootId) {
    if (rootId < 0 || N.host(rootId) < 0) return;
    slotDirty.add(rootId);
    if (slotScheduled) return;
    slotScheduled = true;
    Promise.resolve().then(compareSlots);
  }
  function slotWatch(parentId) {
    if (parentId < 0) return;
    const own = N.shadowOf(parentId);
    if (own >= 0) slotsMaybeChanged(own);
    const top = N.root(parentId);
    if (top !== 0 && N.host(top) >= 0) slotsMaybeChanged(top);
  }
  function compareSlots() {
    slotScheduled = false;
    const roots = Array.from(slotDirty);
    slotDirty.clear();
    for (const rootId of roots) {
      const flat = N.slotMap(rootId);
      const now = new SafeMap();
      for (let i = 0; i < flat.length;) {
        const slot = flat[i];
        const n = flat[i + 1];
        now.set(slot, flat.slice(i + 2, i + 2 + n).join(","));
        i += 2 + n;
      }
      const before = slotSeen.get(rootId) || new SafeMap();
      slotSeen.set(rootId, now);
      for (const [slot, ids] of now) {
        if ((before.get(slot) || "") !== ids) fire(wrap(slot), new Event("slotchange", { bubbles: true }));
      }
    }
  }

  function adoptSheets(scope, value) {
    const list = value === null || value === undefined ? [] : Array.from(value);
    const sheetIds = arr => arr.filter(s => s !== null && typeof s === "object" && s[SHEET_ID] !== undefined)
      .map(s => s[SHEET_ID]);
    for (const s of list) {
      const sheet = typeof CSSStyleSheet === "function" && s instanceof CSSStyleSheet;
      if (!sheet || s[SHEET_ID] === undefined) {
        throw domErr("NotAllowedError",
          "Failed to set the 'adoptedStyleSheets' property: Can't adopt non-constructed stylesheets.");
      }
    }
    N.adopt(scope, sheetIds(list));
    // Changes made in place (push, splice, index writes) reach the cascade.
    return new Proxy(list, {
      set(target, key, v) {
        target[key] = v;
        N.adopt(scope, sheetIds(target));
        return true;
      },
      deleteProperty(target, key) {
        delete target[key];
        N.adopt(scope, sheetIds(target));
        return true;
      },
    });
  }

  class ShadowRoot extends DocumentFragment {
    constructor() { super(); illegal(); }
    get host() { return wrap(N.host(this[ID])); }
    get mode() { return N.smode(this[ID]); }
    get innerHTML() { return attrNsOf.size === 0 ? N.inner(this[ID]) : N.inner(this[ID], writtenAttrNames()); }
    set innerHTML(v) {
      const id = this[ID];
      const text = v === null ? "" : String(v);
      replaceAllChildren(id, N.setInner, text);
      slotsMaybeChanged(id);
    }
    setHTMLUnsafe(html) { this.innerHTML = html; }
    getHTML() { return this.innerHTML; }
    get activeElement() { return activeIn(this[ID]); }
    get delegatesFocus() { return delegatingRoots.has(this[ID]); }
    get clonable() { return false; }
    get serializable() { return false; }
    get slotAssignment() { return "named"; }
    get adoptedStyleSheets() {
      if (!N.hasSlot(this, ADOPTED_SHEETS)) {
        defineProp(this, ADOPTED_SHEETS, { value: adoptSheets(this[ID], []), writable: true, configurable: true });
      }
      return this[ADOPTED_SHEETS];
    }
    set adoptedStyleSheets(v) {
      defineProp(this, ADOPTED_SHEETS, { value: adoptSheets(this[ID], v), writable: true, configurable: true });
    }
    elementFromPoint(x, y) { return document.elementFromPoint(x, y); }
    elementsFromPoint(x, y) {
      return typeof document.elementsFromPoint === "function" ? document.elementsFromPoint(x, y) : [];
    }
    getSelection() { return getSelection(); }
    get styleSheets() { return Array.from(this.querySelectorAll("style"), s => s.sheet); }
  }

  defProps(Element.prototype, {
    attachShadow(init) {
      const mode = init === null || init === undefined ? undefined : init.mode;
      if (mode !== "open" && mode !== "closed") {
        throw new TypeError("Failed to execute 'attachShadow' on 'Element': The provided value '" + String(mode) +
          "' is not a valid enum value of type ShadowRootMode.");
      }
      const name = N.tag(this[ID]);
      if (!SHADOW_HOSTS.has(name) && !customElementName(name)) {
        throw domErr("NotSupportedError",
          "Failed to execute 'attachShadow' on 'Element': This element does not support attachShadow");
      }
      const root = N.attachShadow(this[ID], mode);
      if (root < 0) {
        throw domErr("NotSupportedError", "Failed to execute 'attachShadow' on 'Element': " +
          "Shadow root cannot be created on a host which already hosts a shadow tree.");
      }
      if (init.delegatesFocus) delegatingRoots.add(root);
      gen++;
      slotsMaybeChanged(root);
      return wrap(root);
    },
  });
  accessor(Element.prototype, "shadowRoot", function () {
    const root = N.shadowOf(this[ID]);
    return root >= 0 && N.smode(root) === "open" ? wrap(root) : null;
  });
  // A slot inside a closed shadow tree stays hidden.
  function openSlotOf(id) {
    const slot = N.aslot(id);
    return slot >= 0 && N.smode(N.root(slot)) === "open" ? wrap(slot) : null;
  }
  accessor(Element.prototype, "assignedSlot", function () { return openSlotOf(this[ID]); });
  accessor(Text.prototype, "assignedSlot", function () { return openSlotOf(this[ID]); });

  expose("ShadowRoot", ShadowRoot);
