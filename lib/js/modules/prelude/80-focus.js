// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- focus: the one focused element of the realm ----
  // The node id of the focused element, -1 for none. The mutation core clears
  // it when the focused element leaves the document, without events.
  let activeId = -1;

  // ---- "change" for the text fields the user edits ----
  // The text field that has the focus: its value when it took the focus or
  // last heard "change", and whether the user edited it since.
  let editBase = null;
  // Input types the user does not type into; any other, an unknown one too, is a text field.
  const UNTYPED_INPUTS = new SafeSet(["hidden", "checkbox", "radio", "submit", "reset", "button", "image", "file",
    "range", "color", "date", "month", "week", "time", "datetime-local"]);
  function isTextField(id) {
    if (id < 0 || N.nt(id) !== 1) return false;
    const tag = N.tag(id);
    if (tag === "textarea") return true;
    if (tag !== "input") return false;
    const type = N.attr(id, "type");
    return type === undefined || !UNTYPED_INPUTS.has(type.replace(/[A-Z]+/g, c => c.toLowerCase()));
  }
  function focusTaken(id) {
    editBase = isTextField(id) ? { id, value: String(W(id).value), edited: false } : null;
  }
  // The user's edit reached the field (the host's "input").
  function userEdited(id) {
    if (!isTextField(id)) return;
    if (editBase && editBase.id === id) editBase.edited = true;
    else editBase = { id, value: undefined, edited: true };
  }
  // The field's value is committed, as when it loses the focus or Enter is
  // pressed in it: "change" when the user edited it and its value differs
  // from the one committed last.
  function commitEdit(id) {
    const base = editBase;
    if (!base || base.id !== id || !base.edited) return false;
    base.edited = false;
    const now = String(W(id).value);
    if (now === base.value) return false;
    base.value = now;
    return fire(W(id), "change", { bubbles: true }).defaultPrevented;
  }
  // The field loses the focus: its edit is committed before "blur".
  function focusLeaving(id) {
    commitEdit(id);
    if (editBase && editBase.id === id) editBase = null;
  }

  // Whether the element can take the focus: a control that is not disabled
  // (an input not hidden), a link or image map area with an href, an
  // iframe, a details' summary, audio or video with controls, an editing
  // host, or any element with a tabindex; and it shows (no "display: none"
  // or hidden visibility, not in a closed details beyond its summary) and
  // is not inert (inside an inert element, or outside the modal dialog
  // that shows).
  const CONTROL_TAGS = new SafeSet(["input", "button", "select", "textarea"]);
  function canFocus(el) {
    const id = el[ID];
    if (!N.conn(id) || N.nt(id) !== 1 || inertUnderModal(id)) return false;
    const tag = N.tag(id);
    if (CONTROL_TAGS.has(tag) && (isDisabled(id) || (tag === "input" && controlType(id) === "hidden"))) return false;
    const listed = !Number.isNaN(parseInt(N.attr(id, "tabindex"), 10)) || CONTROL_TAGS.has(tag) ||
      ((tag === "a" || tag === "area") && N.hasAttr(id, "href")) || tag === "iframe" ||
      (tag === "summary" && firstSummary(id)) || ((tag === "audio" || tag === "video") && N.hasAttr(id, "controls")) ||
      el.isContentEditable === true;
    // An area shows through its image, not a box of its own.
    return listed && (tag === "area" ? N.closest(id, "[inert]") < 0 : shows(id));
  }
  // Whether `id` is the first summary child of a details element.
  function firstSummary(id) {
    const p = N.par(id);
    if (p < 0 || N.tag(p) !== "details") return false;
    for (let c = N.fc(p); c >= 0; c = N.nx(c)) if (N.nt(c) === 1 && N.tag(c) === "summary") return c === id;
    return false;
  }
  function shows(id) {
    const seen = N.cstyle(id, "visibility");
    if (seen === "hidden" || seen === "collapse") return false;
    for (let at = id, below = -1; at >= 0 && N.nt(at) === 1; below = at, at = N.par(at)) {
      if (N.hasAttr(at, "inert") || N.cstyle(at, "display") === "none") return false;
      if (below >= 0 && N.tag(at) === "details" && !N.hasAttr(at, "open") && !firstSummary(below)) return false;
    }
    return true;
  }
  // Focuses an element: the old one hears "blur" and "focusout" while nothing
  // is focused, then the host and the new one hear of the change.
  function focusEl(el) {
    const id = el[ID];
    if (id === activeId) return;
    if ((CONTROL_TAGS.has(N.tag(id)) && N.hasAttr(id, "disabled")) || !N.conn(id)) return;
    const previous = activeId >= 0 ? W(activeId) : null;
    if (previous) {
      focusLeaving(activeId);
      activeId = -1;
      fire(previous, "blur", { relatedTarget: el }, FocusEvent);
      fire(previous, "focusout", { bubbles: true, relatedTarget: el }, FocusEvent);
    }
    activeId = id;
    focusTaken(id);
    N.focusChanged(id);
    fire(el, "focus", { relatedTarget: previous }, FocusEvent);
    fire(el, "focusin", { bubbles: true, relatedTarget: previous }, FocusEvent);
  }
  // focus(): the element takes the focus and, unless `options` say
  // preventScroll, the scroll containers around it and the page scroll a
  // focusable one into view where it does not show whole.
  const FOCUSABLE_TAGS = new SafeSet(["a", "area", "button", "input", "select", "textarea", "iframe", "summary"]);
  // Shadow roots made with delegatesFocus: their host hands focus() on.
  const delegatingRoots = new SafeSet();
  // The element focus() on `el` focuses: the first focusable element of the
  // shadow tree of a host that delegates its focus, a focusable `el` itself,
  // or the control of a label that cannot take the focus; else null.
  function focusTarget(el) {
    const root = N.shadowOf(el[ID]);
    if (root >= 0 && delegatingRoots.has(root)) {
      for (let id = N.fc(root); id >= 0; id = nextInTree(id, root)) {
        if (N.nt(id) === 1 && canFocus(W(id))) return W(id);
      }
      return null;
    }
    if (canFocus(el)) return el;
    if (N.tag(el[ID]) === "label") {
      const control = el.control;
      return control && canFocus(control) ? control : null;
    }
    return null;
  }
  // The node after `id` in tree order within `root`, or -1.
  function nextInTree(id, root) {
    const child = N.fc(id);
    if (child >= 0) return child;
    for (let at = id; at >= 0 && at !== root; at = N.par(at)) {
      const next = N.nx(at);
      if (next >= 0) return next;
    }
    return -1;
  }
  function focusAndShow(target, options) {
    const el = focusTarget(target);
    if (!el) return;
    focusEl(el);
    const id = el[ID];
    if (id !== activeId || (options !== null && typeof options === "object" && options.preventScroll)) return;
    const focusable = !Number.isNaN(parseInt(N.attr(id, "tabindex"), 10)) || FOCUSABLE_TAGS.has(el.localName) ||
      el.isContentEditable === true;
    if (focusable && boxOf(id)) scrollToShow(id, "if-needed", "if-needed");
  }
  function blurEl(el) {
    const id = el[ID];
    if (id !== activeId) return;
    focusLeaving(id);
    activeId = -1;
    N.focusChanged(-1);
    fire(el, "blur", {}, FocusEvent);
    fire(el, "focusout", { bubbles: true }, FocusEvent);
  }
  // The focused element as the tree `treeId` (the document or a shadow root)
  // sees it: the focused element itself, or the host through which the
  // focus lies inside a shadow tree; null when the focus is elsewhere.
  function activeIn(treeId) {
    let id = activeId;
    while (id >= 0) {
      const top = N.root(id);
      if (top === treeId) return W(id);
      id = hostOf(top);
    }
    return null;
  }
