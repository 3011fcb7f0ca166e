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

  // The absolute form of a socket or stream URL ("" when it has none), http
  // and https written as the WebSocket schemes they stand for.
  const socketTarget = (url, socket) => {
    let u;
    try { u = new URL(String(url), documentBase()); } catch (_) { return ""; }
    if (socket && (u.protocol === "http:" || u.protocol === "https:")) u.protocol = u.protocol === "http:" ? "ws:" : "wss:";
    return u.href;
  };

  class WebSocket extends EventTarget {
    constructor(url) {
      super();
      const target = socketTarget(url, true);
      if (target !== "" && N.mixedBlocks(target, "websocket")) {
        throw domErr("SecurityError", "Failed to construct 'WebSocket': An insecure WebSocket connection may not be " +
          "initiated from a page loaded over HTTPS.");
      }
      openData(this, { url: String(url), readyState: 0, protocol: "", extensions: "", bufferedAmount: 0,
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
      const target = socketTarget(url, false);
      if (target !== "") N.mixedBlocks(target, "eventsource");
      openData(this, { url: String(url), readyState: 0, withCredentials: false });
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
