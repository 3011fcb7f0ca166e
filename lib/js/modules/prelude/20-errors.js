// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- errors: DOMException, reporting, rejections, microtasks ----
  const DOM_CODES = { IndexSizeError: 1, HierarchyRequestError: 3, WrongDocumentError: 4, InvalidCharacterError: 5,
    NoModificationAllowedError: 7, NotFoundError: 8, NotSupportedError: 9, InUseAttributeError: 10,
    InvalidStateError: 11, SyntaxError: 12,
    InvalidModificationError: 13, NamespaceError: 14, InvalidAccessError: 15, TypeMismatchError: 17,
    SecurityError: 18, NetworkError: 19, AbortError: 20, URLMismatchError: 21, QuotaExceededError: 22,
    TimeoutError: 23, InvalidNodeTypeError: 24, DataCloneError: 25 };
  const DOM_CONSTANTS = { INDEX_SIZE_ERR: 1, DOMSTRING_SIZE_ERR: 2, HIERARCHY_REQUEST_ERR: 3, WRONG_DOCUMENT_ERR: 4,
    INVALID_CHARACTER_ERR: 5, NO_DATA_ALLOWED_ERR: 6, NO_MODIFICATION_ALLOWED_ERR: 7, NOT_FOUND_ERR: 8,
    NOT_SUPPORTED_ERR: 9, INUSE_ATTRIBUTE_ERR: 10, INVALID_STATE_ERR: 11, SYNTAX_ERR: 12,
    INVALID_MODIFICATION_ERR: 13, NAMESPACE_ERR: 14, INVALID_ACCESS_ERR: 15, VALIDATION_ERR: 16,
    TYPE_MISMATCH_ERR: 17, SECURITY_ERR: 18, NETWORK_ERR: 19, ABORT_ERR: 20, URL_MISMATCH_ERR: 21,
    QUOTA_EXCEEDED_ERR: 22, TIMEOUT_ERR: 23, INVALID_NODE_TYPE_ERR: 24, DATA_CLONE_ERR: 25 };
  class DOMException extends Error {
    constructor(message, name) {
      super(message === undefined ? "" : String(message));
      defineProp(this, "name", { value: name === undefined ? "Error" : String(name), writable: true,
        configurable: true, enumerable: false });
    }
    get code() { return DOM_CODES[this.name] || 0; }
  }
  defConstants(DOMException, DOM_CONSTANTS);
  function domErr(name, message) { return new DOMException(message || name, name); }
  function rethrow(e) {
    const m = e && typeof e.message === "string" && /^(\w+Error): ([\s\S]*)$/.exec(e.message);
    if (m && hasOwn(DOM_CODES, m[1])) throw domErr(m[1], m[2]);
    throw e;
  }

  // Scripts of other origins the page may not read: what they throw reaches
  // the page's error listeners as "Script error." without the error itself.
  const mutedScripts = new SafeSet();
  hooks.muteScript = function (url) { mutedScripts.add(String(url)); };
  // Whether the innermost script frame of e's stack belongs to a muted script.
  function thrownInMutedScript(e) {
    if (mutedScripts.size === 0 || e === null || typeof e !== "object") return false;
    let stack;
    try { stack = e.stack; } catch (_) { return false; }
    if (typeof stack !== "string") return false;
    for (const line of stack.split("\n")) {
      const m = /^\s*at (?:[^(]*\()?(.*?)(?::\d+)*\)?$/.exec(line);
      // Built-in functions' frames name no script.
      if (!m || m[1] === "<anonymous>" || m[1] === "") continue;
      return mutedScripts.has(m[1]);
    }
    return false;
  }

  // What runaway protection rejected promises with: reported as the stop,
  // it is no error of the page's when a handler passes it on.
  const stopReasons = new SafeWeakSet();
  hooks.runawayReason = e => {
    if ((e !== null && typeof e === "object") || typeof e === "function") stopReasons.add(e);
  };
  // Where e was thrown, as [script URL, line, column]: the place the engine
  // noted when e is the last value thrown, else the innermost frame of its
  // stack that names a line; ["", 0, 0] when neither tells.
  const thrownAt = typeof N.thrownAt === "function" ? N.thrownAt : () => undefined;
  function errorPlace(e) {
    const at = thrownAt(e);
    if (at !== undefined) return at;
    let stack = "";
    try { if (e !== null && typeof e === "object" && typeof e.stack === "string") stack = e.stack; } catch (_) {}
    // The frames' lines; the name and message before them may hold anything.
    for (const line of stack.split("\n")) {
      const m = /^\s+at .*?\(?((?:[a-z]+:)?[^\s()]*?):(\d+):(\d+)\)?\s*$/.exec(line);
      if (m) return [m[1], Number(m[2]), Number(m[3])];
    }
    return ["", 0, 0];
  }
  // The text uncaught errors are told with: "Uncaught " and, for an error,
  // its name and message as Error.prototype.toString gives them, else the
  // value as a string.
  const ErrorClass = Error;
  // An error's name and message as Error.prototype.toString joins them, as
  // the first line of its stack reads.
  function errorText(name, message) {
    name = name === undefined ? "Error" : String(name);
    message = message === undefined ? "" : String(message);
    return name === "" ? message : message === "" ? name : name + ": " + message;
  }
  function uncaughtText(e) {
    let text;
    try {
      if (e instanceof ErrorClass) {
        text = errorText(e.name, e.message);
      } else {
        text = String(e);
      }
    } catch (_) {
      text = "exception";
    }
    return "Uncaught " + text;
  }
  // The console line of an uncaught error: an error shows its stack; another
  // value, where it was thrown, as a frame of a stack would.
  function logUncaught(e, place) {
    let text = "Uncaught " + fmt(e, 0);
    let stack;
    try { stack = e !== null && typeof e === "object" ? e.stack : undefined; } catch (_) {}
    if (!stack && place[0] !== "") text += "\n    at " + place[0] + ":" + place[1] + ":" + place[2];
    N.log(3, text);
  }
  let reporting = false;
  function reportError(e, muted) {
    if (e !== null && typeof e === "object" && stopReasons.has(e)) return;
    // An error thrown while an error is being reported (by an error
    // listener) is not dispatched again; a worker still hands it to its
    // owner, whose Worker object hears of it.
    const place = errorPlace(e);
    if (reporting) {
      if (typeof hooks.uncaught === "function") hooks.uncaught(e, place);
      else logUncaught(e, place);
      return;
    }
    reporting = true;
    try {
      let cancelled = false;
      try {
        const hidden = muted === true || thrownInMutedScript(e);
        cancelled = fire(G, "error", { cancelable: true,
          message: hidden ? "Script error." : uncaughtText(e), error: hidden ? null : e,
          filename: hidden ? "" : place[0], lineno: hidden ? 0 : place[1], colno: hidden ? 0 : place[2] },
          ErrorEvent).defaultPrevented;
      } catch (_) {}
      if (!cancelled) {
        if (typeof hooks.uncaught === "function") hooks.uncaught(e, place);
        else logUncaught(e, muted === true || thrownInMutedScript(e) ? ["", 0, 0] : place);
      }
    } finally {
      reporting = false;
    }
  }
  hooks.reportError = reportError;

  const rejections = new SafeMap();
  hooks.rejection = function (promise, reason, handled) {
    if (handled) rejections.delete(promise);
    else rejections.set(promise, reason);
  };
  hooks.flushRejections = function () {
    if (rejections.size === 0) return;
    const entries = Array.from(rejections);
    rejections.clear();
    for (const [promise, reason] of entries) {
      let cancelled = false;
      try {
        cancelled = fire(G, "unhandledrejection", { cancelable: true, promise, reason },
          PromiseRejectionEvent).defaultPrevented;
      } catch (_) {}
      if (!cancelled) N.log(3, "Uncaught (in promise) " + fmt(reason, 0));
    }
  };

  const resolved = Promise.resolve();
  const then = Promise.prototype.then;
  const call = Function.prototype.call.bind(then);
  function queueMicrotask(fn) {
    if (typeof fn !== "function") {
      throw new TypeError("Failed to execute 'queueMicrotask': parameter 1 is not of type 'Function'.");
    }
    call(resolved, () => {
      try { fn(); } catch (e) { reportError(e); }
    });
  }
