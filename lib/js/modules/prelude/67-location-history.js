// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- location and history ----
  // Same-document entries (pushState, replaceState, fragment moves) live in
  // the list below; anything else is a navigation the browser carries out.
  let curURL = N.pageUrl();
  let curParts = null, curPartsFor = null;
  const histEntries = [{ url: curURL, state: null }];
  let histIdx = 0;
  let scrollMode = "auto";

  function curURLObject() {
    if (curPartsFor !== curURL) {
      curParts = new URL(curURL);
      curPartsFor = curURL;
    }
    return curParts;
  }
  const noFragment = href => { const i = href.indexOf("#"); return i < 0 ? href : href.slice(0, i); };
  function setURL(href) {
    N.urlChanged(href);
    curURL = href;
  }
  function addEntry(url, state, replace) {
    if (replace) {
      histEntries[histIdx] = { url, state };
      return;
    }
    histEntries.length = histIdx + 1;
    histEntries.push({ url, state });
    histIdx++;
  }
  function laterHashChange(oldURL, newURL) {
    addTimer(() => fire(G, "hashchange", { oldURL, newURL }, HashChangeEvent), 0, [], false);
  }

  function scrollToFragment(fragment) {
    const name = decodeURIComponent(fragment);
    if (name === "" || name === "top") {
      N.scrollTo(N.scroll()[0], 0);
      return;
    }
    const target = document.getElementById(name) ||
      document.querySelector('a[name="' + name.replace(/["\\]/g, "\\$&") + '"]');
    if (target) target.scrollIntoView();
  }

  // Runs the code of a javascript: URL in the global scope; its errors are
  // reported, never thrown to the code that navigated.
  function runJavaScriptURL(href) {
    if (!N.cspInline("script-src-elem", href, -1, "the JavaScript URL")) return;
    try {
      N.trustedCompile(globalEvalFn, percentDecode(href.slice("javascript:".length)));
    } catch (e) {
      reportError(e);
    }
  }

  // A frame's javascript: source, which its parent's origin gave it: the
  // code runs in the frame's document, and a string it ends with becomes
  // the frame's document, as a document.write into a new one makes it.
  hooks.javascriptSource = function (href) {
    if (!N.cspInline("script-src-elem", href, -1, "the JavaScript URL")) return;
    let result;
    try {
      result = N.trustedCompile(globalEvalFn, percentDecode(href.slice("javascript:".length)));
    } catch (e) {
      reportError(e);
      return;
    }
    if (typeof result !== "string") return;
    document.open();
    document.write(result);
    document.close();
  };

  // A navigation made before the document has finished loading, or to the
  // URL it is at, takes the place of its history entry, as in other browsers.
  // A fragment move fires popstate at once and hashchange on a later task.
  // `policy` is a followed link's referrer policy, undefined for the page's.
  function navigateTo(value, replace, policy) {
    const text = String(value);
    let target;
    try {
      target = new URL(text, documentBase());
    } catch (_) {
      throw domErr("SyntaxError", "Failed to execute 'assign' on 'Location': '" + text + "' is not a valid URL.");
    }
    const href = target.href;
    if (target.protocol === "javascript:") return runJavaScriptURL(href);
    replace = replace || readyState !== "complete" || href === curURL;
    if (!(href.includes("#") && noFragment(href) === noFragment(curURL))) {
      N.navigate(href, !!replace, policy);
      return;
    }
    const oldURL = curURL;
    addEntry(href, null, replace);
    setURL(href);
    scrollToFragment(target.hash.slice(1));
    if (href === oldURL) return;
    fire(G, "popstate", { state: null }, PopStateEvent);
    laterHashChange(oldURL, href);
  }

  class Location {
    constructor() { illegal(); }
    get href() { return curURL; }
    set href(v) { navigateTo(v, false); }
    get ancestorOrigins() { return []; }
    assign(url) { navigateTo(url, false); }
    replace(url) { navigateTo(url, true); }
    reload() { N.navigate(curURL, true); }
    toString() { return curURL; }
    valueOf() { return this; }
  }
  for (const key of ["protocol", "host", "hostname", "port", "pathname", "search", "hash", "origin"]) {
    const d = { get() { return curURLObject()[key]; }, configurable: true, enumerable: true };
    if (key !== "origin") {
      d.set = function (v) {
        const u = new URL(curURL);
        u[key] = v;
        let href = u.href;
        if (key === "hash" && !href.includes("#")) href += "#";
        navigateTo(href, false);
      };
    }
    defineProp(Location.prototype, key, d);
  }
  const location = Object.create(Location.prototype);

  // Whether the document's URL may become `target` without a load: the same
  // scheme, credentials, host and port, and for a URL that is not http or
  // https (file:, data:, blob:) the same path too, so that only the query
  // and fragment change.
  function rewritable(target, doc) {
    if (target.protocol !== doc.protocol || target.username !== doc.username || target.password !== doc.password ||
        target.host !== doc.host) {
      return false;
    }
    return target.protocol === "http:" || target.protocol === "https:" || target.pathname === doc.pathname;
  }
  // The URL a history entry made by script may take (see rewritable), or
  // none at all (the current URL).
  function historyURL(url) {
    if (url === undefined || url === null) return curURL;
    const doc = curURLObject(), origin = doc.origin;
    let target = null;
    try { target = new URL(String(url), documentBase()); } catch (_) { /* refused below */ }
    if (!target || !rewritable(target, doc)) {
      throw domErr("SecurityError", "Failed to execute 'pushState' on 'History': A history state object with URL '" +
        String(url) + "' cannot be created in a document with origin '" + origin + "' and URL '" + curURL + "'.");
    }
    return target.href;
  }

  // A state is copied as postMessage copies a value: by the worker module's
  // structuredClone over the native clone, which it hands over as a hook.
  function cloneState(state) {
    return typeof hooks.structuredClone === "function" ? hooks.structuredClone(state) : structuredClone(state);
  }
  class History {
    constructor() { illegal(); }
    get length() { return histEntries.length; }
    get state() { return histEntries[histIdx].state; }
    get scrollRestoration() { return scrollMode; }
    set scrollRestoration(v) { scrollMode = v === "manual" ? "manual" : "auto"; }
    pushState(state, title, url) {
      const copy = cloneState(state);
      const href = historyURL(url);
      addEntry(href, copy, false);
      setURL(href);
    }
    replaceState(state, title, url) {
      const copy = cloneState(state);
      const href = historyURL(url);
      addEntry(href, copy, true);
      setURL(href);
    }
    go(n) {
      const delta = Number(n) | 0;
      if (delta === 0) {
        N.navigate(curURL, true);
        return;
      }
      const target = histIdx + delta;
      if (target < 0 || target >= histEntries.length) {
        N.historyGo(target < 0 ? target : target - histEntries.length + 1);
        return;
      }
      const oldURL = curURL;
      histIdx = target;
      const entry = histEntries[target];
      setURL(entry.url);
      addTimer(() => {
        fire(G, "popstate", { state: entry.state }, PopStateEvent);
        if (entry.url !== oldURL && noFragment(entry.url) === noFragment(oldURL)) {
          fire(G, "hashchange", { oldURL, newURL: entry.url }, HashChangeEvent);
        }
      }, 0, [], false);
    }
    back() { this.go(-1); }
    forward() { this.go(1); }
  }
  const history = Object.create(History.prototype);

  // The browser's own history moves, as UI events of the window: a fragment
  // navigation made outside the page's scripts, and a move back or forward
  // to an entry of this document. Each answers the event it fired.
  function historyHashChange(oldURL, newURL) {
    addEntry(newURL, null, false);
    curURL = newURL;
    fire(G, "popstate", { state: null }, PopStateEvent);
    return fire(G, "hashchange", { oldURL, newURL }, HashChangeEvent);
  }
  function historyPopState() {
    curURL = N.pageUrl();
    return fire(G, "popstate", { state: histEntries[histIdx].state }, PopStateEvent);
  }

  defineProp(G, "location", {
    get: () => location, set: v => { location.href = v; }, configurable: true, enumerable: true });
  expose("history", history);
  expose("Location", Location);
  expose("History", History);
