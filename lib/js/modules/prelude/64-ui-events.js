// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- UI events from the host ----
  // The browser decides which node a mouse action, key, focus change, scroll,
  // resize or history step concerns; hook "ui" turns it into the DOM events a
  // page expects and answers whether the page cancelled the default action.
  let hoveredId = -1;
  // Tells a text control's "selectionchange" (set by the form controls).
  let selectionMoved = () => {};
  const FOCUSABLE = "a[href],button,input,select,textarea,[tabindex],summary";

  function uiPointerInit(o, extra) {
    return Object.assign({ bubbles: true, cancelable: true, composed: true, view: G, clientX: o.x, screenX: o.x,
      clientY: o.y, screenY: o.y, button: o.button | 0, ctrlKey: !!o.ctrl, shiftKey: !!o.shift, altKey: !!o.alt,
      metaKey: !!o.meta, pointerId: 1, pointerType: "mouse", isPrimary: true }, extra);
  }
  function uiInDocument(id) { return id >= 0 && N.conn(id) && N.root(id) === 0; }
  function uiIsElement(id) { return id >= 0 && N.nt(id) === 1; }
  // The body element's id, -1 without one (the element sections keep their
  // own lookup private to their block).
  function uiBodyId() {
    const html = N.fe(0);
    if (html < 0) return -1;
    for (let k = N.fe(html); k >= 0; k = N.ne(k)) if (N.tag(k) === "body") return k;
    return -1;
  }

  // Moves the hover to node `id`: out and leave events for the old element
  // and its ancestors that do not contain the new one, then over and enter
  // events for the new one and its ancestors that do not contain the old one.
  function uiHover(id, o) {
    if (id === hoveredId) return;
    const oldId = hoveredId >= 0 && uiInDocument(hoveredId) ? hoveredId : -1;
    const oldEl = oldId >= 0 ? W(oldId) : null;
    const newEl = id > 0 ? W(id) : null;
    hoveredId = id;
    const quiet = { bubbles: false, cancelable: false };
    if (oldEl) {
      fire(oldEl, "pointerout", uiPointerInit(o, { relatedTarget: newEl }), PointerEvent);
      fire(oldEl, "mouseout", uiPointerInit(o, { relatedTarget: newEl }), MouseEvent);
      for (let at = oldId; at >= 0; at = N.par(at)) {
        if (id > 0 && N.contains(at, id)) break;
        if (!uiIsElement(at)) continue;
        fire(W(at), "pointerleave", uiPointerInit(o, Object.assign({ relatedTarget: newEl }, quiet)), PointerEvent);
        fire(W(at), "mouseleave", uiPointerInit(o, Object.assign({ relatedTarget: newEl }, quiet)), MouseEvent);
      }
    }
    if (newEl) {
      fire(newEl, "pointerover", uiPointerInit(o, { relatedTarget: oldEl }), PointerEvent);
      fire(newEl, "mouseover", uiPointerInit(o, { relatedTarget: oldEl }), MouseEvent);
      const chain = [];
      for (let at = id; at >= 0; at = N.par(at)) {
        if (oldId >= 0 && N.contains(at, oldId)) break;
        if (uiIsElement(at)) chain.push(at);
      }
      for (let i = chain.length - 1; i >= 0; i--) {
        const el = W(chain[i]);
        fire(el, "pointerenter", uiPointerInit(o, Object.assign({ relatedTarget: oldEl }, quiet)), PointerEvent);
        fire(el, "mouseenter", uiPointerInit(o, Object.assign({ relatedTarget: oldEl }, quiet)), MouseEvent);
      }
    }
  }

  function uiPress(id, t, kind, o) {
    const down = kind === "mousedown";
    const buttons = down ? 1 << (o.button | 0) : 0;
    const pe = fire(t, down ? "pointerdown" : "pointerup",
      uiPointerInit(o, { buttons, pressure: down ? 0.5 : 0 }), PointerEvent);
    if (down && pe.defaultPrevented) return true;
    const me = fire(t, kind, uiPointerInit(o, { detail: 1, buttons }), MouseEvent);
    if (down && !me.defaultPrevented && id > 0 && id !== uiBodyId()) {
      const target = uiIsElement(id) ? N.closest(id, FOCUSABLE) : -1;
      if (target >= 0 && !inertUnderModal(target)) focusEl(W(target));
      else if (activeId >= 0) blurEl(W(activeId));
    }
    // A press outside the auto popovers that show closes them.
    if (down) lightDismiss(id > 0 ? id : -1);
    return pe.defaultPrevented || me.defaultPrevented;
  }

  function uiKey(id, t, kind, o) {
    let target;
    if (activeId >= 0 && uiInDocument(activeId)) target = W(activeId);
    else if (id > 0) target = t;
    else target = uiBodyId() >= 0 ? W(uiBodyId()) : document;
    const init = { bubbles: true, cancelable: true, composed: true, view: G, key: String(o.key),
      code: String(o.code), ctrlKey: !!o.ctrl, shiftKey: !!o.shift, altKey: !!o.alt, metaKey: !!o.meta };
    const e = fire(target, kind, init, KeyboardEvent);
    const key = String(o.key);
    if (kind === "keydown" && key === "Escape" && !e.defaultPrevented && escapePressed()) return true;
    if (kind === "keydown" && !e.defaultPrevented && !o.ctrl && !o.meta && ([...key].length === 1 || key === "Enter")) {
      return fire(target, "keypress", init, KeyboardEvent).defaultPrevented;
    }
    return e.defaultPrevented;
  }

  function uiSubmit(id, t) {
    if (id <= 0 || !uiIsElement(id)) return false;
    const form = N.tag(id) === "form" ? id : N.closest(id, "form");
    if (form < 0) return false;
    const control = form === id ? -1 : N.closest(id, "button,input[type=submit],input[type=image]");
    const submitter = control >= 0 ? t : null;
    return fire(W(form), "submit", { bubbles: true, cancelable: true, submitter }, SubmitEvent).defaultPrevented;
  }

  function uiFocus(t) {
    if (!uiIsElement(t[ID]) || t[ID] === activeId) return false;
    const previous = activeId >= 0 ? W(activeId) : null;
    if (previous) {
      focusLeaving(activeId);
      activeId = -1;
      fire(previous, "blur", { relatedTarget: t }, FocusEvent);
      fire(previous, "focusout", { bubbles: true, relatedTarget: t }, FocusEvent);
    }
    activeId = t[ID];
    focusTaken(activeId);
    fire(t, "focus", { relatedTarget: previous }, FocusEvent);
    fire(t, "focusin", { bubbles: true, relatedTarget: previous }, FocusEvent);
    return false;
  }

  function uiBlur(t) {
    if (t[ID] === activeId) {
      focusLeaving(activeId);
      activeId = -1;
    }
    fire(t, "blur", {}, FocusEvent);
    fire(t, "focusout", { bubbles: true }, FocusEvent);
    return false;
  }

  function uiScroll(id, t) {
    if (id === 0 || id === N.fe(0) || id === uiBodyId()) {
      return fire(document, "scroll", { bubbles: true }).defaultPrevented;
    }
    return fire(t, "scroll", {}).defaultPrevented;
  }

  // A primary click the page did not cancel, on a details element's summary
  // (its first summary child) outside any control or link in it, opens or
  // closes the details, which hears "toggle".
  function uiSummaryClick(id) {
    const el = uiIsElement(id) ? id : N.par(id);
    if (el < 0 || !uiIsElement(el)) return;
    const summary = N.closest(el, "summary");
    if (summary < 0) return;
    const inner = N.closest(el, "a[href],button,input,select,textarea,label");
    if (inner >= 0 && N.contains(summary, inner)) return;
    const details = N.par(summary);
    if (details < 0 || N.tag(details) !== "details") return;
    for (let k = N.fe(details); k >= 0; k = N.ne(k)) {
      if (N.tag(k) !== "summary") continue;
      if (k === summary) W(details).open = !W(details).open;
      return;
    }
  }

  // ---- clipboard events ----
  // A clipboard event's data: text the page may read during a paste and
  // set during a copy or cut. Once the event is over it reads as empty and
  // takes nothing, so a page that kept it reads no later clipboard.
  const transferStates = new WeakMap();
  function transferState(dt) {
    const st = transferStates.get(dt);
    if (st === undefined) throw new TypeError("Illegal invocation");
    return st;
  }
  // "text" stands for "text/plain", "url" for "text/uri-list".
  function transferFormat(format) {
    const f = String(format).replace(/[A-Z]+/g, c => c.toLowerCase());
    return f === "text" ? "text/plain" : f === "url" ? "text/uri-list" : f;
  }
  class DataTransfer {
    constructor() { transferStates.set(this, { items: new Map(), mode: "write" }); }
    get dropEffect() { transferState(this); return "none"; }
    get effectAllowed() { transferState(this); return "uninitialized"; }
    get types() {
      const st = transferState(this);
      return Object.freeze(st.mode === "closed" ? [] : [...st.items.keys()]);
    }
    get files() { transferState(this); return Object.freeze([]); }
    getData(format) {
      const st = transferState(this);
      if (st.mode === "closed") return "";
      const text = st.items.get(transferFormat(format));
      return text === undefined ? "" : text;
    }
    setData(format, data) {
      const st = transferState(this);
      if (st.mode === "write") st.items.set(transferFormat(format), String(data));
    }
    clearData(format) {
      const st = transferState(this);
      if (st.mode !== "write") return;
      if (format === undefined) st.items.clear();
      else st.items.delete(transferFormat(format));
    }
  }
  expose("DataTransfer", DataTransfer);
  // "copy", "cut" or "paste" at the focused element (else the body): a
  // paste's data holds the clipboard's text to read, a copy's or cut's
  // takes what its handlers set. The answer: false when not cancelled; for
  // a cancelled copy or cut the text set as "text/plain" when there is one,
  // which goes to the clipboard in place of the selection; else true.
  function uiClipboard(t, kind, o) {
    const dt = new DataTransfer();
    const st = transferState(dt);
    if (kind === "paste") {
      if (o.data !== null && o.data !== undefined) st.items.set("text/plain", String(o.data));
      st.mode = "read";
    }
    let e;
    try {
      e = fire(t, kind, { bubbles: true, cancelable: true, composed: true, clipboardData: dt }, ClipboardEvent);
    } finally {
      st.mode = "closed";
    }
    if (!e.defaultPrevented) return false;
    const text = kind === "paste" ? undefined : st.items.get("text/plain");
    return text === undefined ? true : text;
  }

  hooks.ui = function (id, kind, o) {
    gen++;
    refreshNamedProperties();
    const t = (id > 0 ? W(id) : null) || document;
    switch (kind) {
      case "click": {
        const e = fire(t, "click", uiPointerInit(o, { detail: 1, buttons: 0 }), PointerEvent);
        if (o.button === 2) fire(t, "contextmenu", uiPointerInit(o, { detail: 1 }), MouseEvent);
        if (o.button === 1) fire(t, "auxclick", uiPointerInit(o, { detail: 1 }), PointerEvent);
        if (!e.defaultPrevented && !(o.button | 0)) {
          uiSummaryClick(id);
          if (uiIsElement(id)) popoverTargetClick(id);
        }
        return e.defaultPrevented;
      }
      case "dblclick":
        return fire(t, "dblclick", uiPointerInit(o, { detail: 2 }), MouseEvent).defaultPrevented;
      case "mousedown":
      case "mouseup":
        return uiPress(id, t, kind, o);
      case "mousemove":
        uiHover(id, o);
        fire(t, "pointermove", uiPointerInit(o, { buttons: o.buttons | 0, pressure: o.buttons ? 0.5 : 0 }),
          PointerEvent);
        return fire(t, "mousemove", uiPointerInit(o, { buttons: o.buttons | 0 }), MouseEvent).defaultPrevented;
      case "keydown":
      case "keyup":
        return uiKey(id, t, kind, o);
      case "beforeinput":
        return fire(t, "beforeinput", { bubbles: true, cancelable: true, composed: true,
          inputType: String(o.inputType || "insertText"), data: o.data === undefined ? null : o.data }, InputEvent)
          .defaultPrevented;
      case "input":
        userEdited(id);
        return fire(t, "input", { bubbles: true, composed: true, inputType: String(o.inputType || "insertText"),
          data: o.data === undefined ? null : o.data }, InputEvent).defaultPrevented;
      case "change":
        // A text field's edit is committed: it hears "change" only when edited to a new value.
        if (isTextField(id)) return commitEdit(id);
        return fire(t, "change", { bubbles: true }).defaultPrevented;
      case "copy":
      case "cut":
      case "paste":
        return uiClipboard(t, kind, o);
      case "select":
        return fire(t, "select", { bubbles: true }).defaultPrevented;
      case "selectionchange":
        // The user moved the caret or the selection of a text control.
        if (uiIsElement(id)) selectionMoved(id);
        return false;
      case "submit":
        return uiSubmit(id, t);
      case "reset": {
        // A reset button pressed: its form resets as form.reset() does.
        const form = uiIsElement(id) ? t.form : null;
        if (form) form.reset();
        return false;
      }
      case "focus":
        return t === document ? false : uiFocus(t);
      case "blur":
        return t === document ? false : uiBlur(t);
      case "scroll":
        return uiScroll(id, t);
      case "resize":
        fire(G, "resize");
        checkMedia();
        return false;
      case "hashchange":
        return historyHashChange(String(o.oldURL), String(o.newURL)).defaultPrevented;
      case "popstate":
        return historyPopState().defaultPrevented;
      default:
        return false;
    }
  };
