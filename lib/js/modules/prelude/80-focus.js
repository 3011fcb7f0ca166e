// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- focus: the one focused element of the realm ----
  // The node id of the focused element, -1 for none. The mutation core clears
  // it when the focused element leaves the document, without events.
  let activeId = -1;

  // Focuses an element: the old one hears "blur" and "focusout" while nothing
  // is focused, then the host and the new one hear of the change.
  function focusEl(el) {
    const id = el[ID];
    if (id === activeId) return;
    if (N.hasAttr(id, "disabled") || !N.conn(id)) return;
    const previous = activeId >= 0 ? W(activeId) : null;
    if (previous) {
      activeId = -1;
      fire(previous, "blur", { relatedTarget: el }, FocusEvent);
      fire(previous, "focusout", { bubbles: true, relatedTarget: el }, FocusEvent);
    }
    activeId = id;
    N.focusChanged(id);
    fire(el, "focus", { relatedTarget: previous }, FocusEvent);
    fire(el, "focusin", { bubbles: true, relatedTarget: previous }, FocusEvent);
  }
  function blurEl(el) {
    const id = el[ID];
    if (id !== activeId) return;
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
