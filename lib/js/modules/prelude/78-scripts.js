// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- script elements, document.write and readiness ----
  let readyState = "loading";
  let curScript = -1;        // the script element whose code runs now
  let writePoint = -1;       // the node document.write inserts after while loading
  const scriptStack = [];    // (curScript, writePoint) of the enclosing script runs
  let openBuf = null;        // text written since document.open; null when closed

  const JS_TYPES = new SafeSet(["", "text/javascript", "application/javascript", "text/ecmascript",
    "application/ecmascript", "application/x-javascript", "application/x-ecmascript", "text/jscript",
    "text/livescript", "text/x-javascript", "text/x-ecmascript", "text/javascript1.0", "text/javascript1.1",
    "text/javascript1.2", "text/javascript1.3", "text/javascript1.4", "text/javascript1.5"]);

  function documentWrite(text) {
    if (readyState === "loading" && (writePoint !== -1 || curScript === -1)) {
      let point = writePoint;
      if (point === -1) {
        const root = N.fe(0);
        const body = root >= 0 ? childNamed(root, ["body"]) : -1;
        const holder = body >= 0 ? body : root;
        if (holder < 0) return;
        point = N.createText("");
        N.append(holder, point);
      }
      const answer = N.docWrite(text, point);
      if (answer.length === 0) return;
      if (writePoint !== -1) writePoint = answer[0];
      gen++;
      for (const s of answer.slice(1)) startScript(s, true);
      return;
    }
    if (readyState !== "complete" || (curScript !== -1 && openBuf === null)) {
      N.log(2, "Failed to execute 'write' on 'Document': It isn't possible to write into a document from an " +
        "asynchronously-loaded external script unless it is explicitly opened.");
      return;
    }
    openBuf = (openBuf === null ? "" : openBuf) + text;
    activeId = -1;
    const scripts = N.docReplace(openBuf);
    gen++;
    for (const s of scripts) startScript(s, true);
  }

  function startScript(id, sync) {
    const typeAttr = N.attr(id, "type");
    const type = typeAttr === undefined ? "" : typeAttr.trim().toLowerCase();
    if (type === "") {
      const lang = N.attr(id, "language");
      if (lang && !/^(javascript|jscript|ecmascript|livescript)/.test(lang.toLowerCase())) return;
    }
    const module = type === "module";
    if (type === "importmap") {
      N.importMap(N.tc(id));
      return;
    }
    if (!module && !JS_TYPES.has(type)) return;
    if (!module && N.hasAttr(id, "nomodule")) return;
    const src = N.attr(id, "src");
    if (src !== undefined) {
      const resolvable = src.trim() !== "" && typeof N.resolve === "function";
      const url = resolvable ? N.resolve(src.trim()) : undefined;
      if (url === undefined) {
        const el = W(id);
        if (el) addTimer(() => fire(el, new Event("error")), 0, [], false);
        return;
      }
      const w = WM.get(id);
      const ordered = !module && !sync && w !== undefined && w[ASYNC] === false && !N.hasAttr(id, "async");
      N.loadScript(id, url, module, sync, ordered);
      return;
    }
    const code = N.tc(id);
    if (module) N.runModuleInline(id, code);
    else N.evalClassic(id, code, location.href, sync);
  }

  hooks.beginScript = function (id, blocking) {
    if (typeof refreshNamedProperties === "function") refreshNamedProperties();
    scriptStack.push([curScript, writePoint]);
    curScript = id;
    writePoint = blocking && readyState === "loading" ? id : -1;
  };
  hooks.endScript = function () {
    const saved = scriptStack.pop();
    [curScript, writePoint] = saved === undefined ? [-1, -1] : saved;
  };
  // The parser putting in the nodes of the markup after a script that ran
  // while the page loads: one by one, each told to the observers and the
  // custom elements as it lands, before the next is inserted. What needs
  // telling: 1 observers, 2 custom element definitions.
  hooks.parserWatching = function () { return (moCount !== 0 ? 1 : 0) | (ceByName.size > 0 ? 2 : 0); };
  // Whether the node the parser inserts next becomes a custom element
  // there: the parser lets the microtasks run first.
  hooks.parserWillInsert = function (id) {
    const def = N.nt(id) === 1 ? ceByName.get(N.tag(id)) : undefined;
    return def !== undefined && !def.upgradedIds.has(id);
  };
  hooks.parserInserted = function (id) {
    if (moCount !== 0) {
      queueMutation("childList", N.par(id), { addedNodes: nodeList([id]), previousSibling: W(N.ps(id)),
        nextSibling: W(N.nx(id)) });
    }
    if (ceByName.size > 0 && N.conn(id)) ceConnect(id);
    return hooks.parserWatching();
  };
  hooks.parserMoved = function (elements) {
    namedPropertiesAdded(elements);
    gen++;
  };
  hooks.scriptDone = function (id, ok) {
    const el = W(id);
    if (el) fire(el, new Event(ok ? "load" : "error"));
  };
  hooks.moduleStarted = function (promise, id) {
    call(promise, () => { if (id >= 0) hooks.scriptDone(id, true); },
      e => { reportError(e); if (id >= 0) hooks.scriptDone(id, false); });
  };
  hooks.ready = function (state) {
    if (state === "loading") {
      if (typeof linkConnected === "function" && typeof N.qsa === "function") {
        for (const l of N.qsa(0, "link[rel~=stylesheet i][href]")) linkConnected(l);
      }
      if (typeof imageLoaded === "function" && typeof N.qsa === "function") {
        for (const i of N.qsa(0, "img[src]")) imageLoaded(i);
      }
      if (typeof svgImageConnected === "function" && typeof N.byTag === "function") {
        for (const i of N.byTag(0, "image")) svgImageConnected(i);
      }
    }
    readyState = state;
    fire(document, new Event("readystatechange"));
    if (state === "complete") {
      fire(G, new Event("load"));
      fire(G, new PageTransitionEvent("pageshow", { persisted: false }));
    }
  };
  // A refusal by the document's policy is told to the page in a task of its
  // own, so that a listener that breaks the policy again cannot recurse.
  hooks.cspViolation = function (blocked, effective, policy) {
    const init = { bubbles: true, composed: true, documentURI: location.href, blockedURI: blocked,
      violatedDirective: effective, effectiveDirective: effective, originalPolicy: policy, disposition: "enforce",
      statusCode: 200 };
    addTimer(() => fire(document, new SecurityPolicyViolationEvent("securitypolicyviolation", init)), 0, [], false,
      "securitypolicyviolation");
  };
  hooks.fire = function (type) { fire(document, new Event(type, { bubbles: true })); };
