// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- WebSocket and EventSource ----
  // The browser opens no sockets and no event streams: pages may construct
  // both, and each fails on the next timer turn as a refused connection
  // does, so that a page's error and close handling runs.
  const openData = (obj, values) => {
    for (const key of Object.keys(values)) {
      defineProp(obj, key, { value: values[key], writable: true, enumerable: true, configurable: true });
    }
  };

  // The parsed, absolute form of a socket or stream URL, which its `url`
  // shows (the parser has dropped tabs and line breaks, and escaped what a
  // request line may not hold); a URL that does not parse throws.
  const streamTarget = (url, what) => {
    try { return new URL(String(url), documentBase()); } catch (_) {
      throw domErr("SyntaxError", "Failed to construct '" + what + "': The URL '" + String(url) + "' is invalid.");
    }
  };
  // A WebSocket's URL: http and https stand for ws and wss; any other scheme,
  // and a fragment, throw.
  const socketTarget = url => {
    const u = streamTarget(url, "WebSocket");
    if (u.protocol === "http:" || u.protocol === "https:") u.protocol = u.protocol === "http:" ? "ws:" : "wss:";
    const fail = text => { throw domErr("SyntaxError", "Failed to construct 'WebSocket': " + text); };
    if (u.protocol !== "ws:" && u.protocol !== "wss:") {
      fail("The URL's scheme must be either 'http', 'https', 'ws', or 'wss'. '" + u.protocol.slice(0, -1) +
        "' is not allowed.");
    }
    if (u.hash !== "" || u.href.endsWith("#")) fail("The URL contains a fragment identifier ('" + u.hash + "').");
    return u.href;
  };
  // The subprotocols a WebSocket asks for: tokens, none twice.
  const SUBPROTOCOL = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
  const checkProtocols = protocols => {
    const list = protocols === undefined ? [] : typeof protocols === "string" ? [protocols]
      : Array.from(protocols, String);
    const seen = new SafeSet();
    for (const p of list) {
      if (!SUBPROTOCOL.test(p) || seen.has(p)) {
        throw domErr("SyntaxError", "Failed to construct 'WebSocket': The subprotocol '" + p + "' is " +
          (seen.has(p) ? "duplicated." : "invalid."));
      }
      seen.add(p);
    }
  };

  class WebSocket extends EventTarget {
    constructor(url, protocols) {
      super();
      const target = socketTarget(url);
      checkProtocols(protocols);
      if (N.mixedBlocks(target, "websocket")) {
        throw domErr("SecurityError", "Failed to construct 'WebSocket': An insecure WebSocket connection may not be " +
          "initiated from a page loaded over HTTPS.");
      }
      openData(this, { url: target, readyState: 0, protocol: "", extensions: "", bufferedAmount: 0,
        binaryType: "blob" });
      addTimer(() => {
        this.readyState = 3;
        fire(this, "error");
        fire(this, "close", { code: 1006, reason: "", wasClean: false }, CloseEvent);
      }, 0, [], false);
    }
    send() {
      if (this.readyState === 0) {
        throw domErr("InvalidStateError", "Failed to execute 'send' on 'WebSocket': Still in CONNECTING state.");
      }
    }
    // The scheduled error and close still come.
    close() { this.readyState = 3; }
  }
  defineHandlers(WebSocket.prototype, ["open", "message", "error", "close"]);
  N.defineConstants({ CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3 }, WebSocket);

  class EventSource extends EventTarget {
    constructor(url) {
      super();
      // A blocked stream fails as a refused one does; the console says why.
      const target = streamTarget(url, "EventSource").href;
      N.mixedBlocks(target, "eventsource");
      openData(this, { url: target, readyState: 0, withCredentials: false });
      addTimer(() => {
        this.readyState = 2;
        fire(this, "error");
      }, 0, [], false);
    }
    close() { this.readyState = 2; }
  }
  defineHandlers(EventSource.prototype, ["open", "message", "error"]);
  N.defineConstants({ CONNECTING: 0, OPEN: 1, CLOSED: 2 }, EventSource);

  for (const C of [WebSocket, EventSource]) {
    defineProp(C.prototype, Symbol.toStringTag, { value: C.name, configurable: true });
  }
  expose("WebSocket", WebSocket);
  expose("EventSource", EventSource);
