// Media elements: players and media sources over the media natives. This
// build has no media backend, so no media class is installed and media
// elements stay inert. What the module does keep is the page's user
// activation: presses and keys the browser delivers mark the page active,
// read through navigator.userActivation.
export default function initMedia(N, P) {
  "use strict";
  const ACTIVE_MS = 5000;
  let hasBeenActive = false;
  let lastActivation = -Infinity;
  const ACTIVATING = new Set(["mousedown", "mouseup", "click", "keydown"]);

  class UserActivation {
    constructor() { throw new TypeError("Illegal constructor"); }
    get hasBeenActive() { return hasBeenActive; }
    get isActive() { return hasBeenActive && N.now() - lastActivation < ACTIVE_MS; }
  }
  const activation = Object.create(UserActivation.prototype);
  if (globalThis.navigator) {
    Object.defineProperty(globalThis.navigator, "userActivation", {
      get: () => activation, enumerable: true, configurable: true });
  }
  P.expose("UserActivation", UserActivation);
  P.userActivation = activation;

  const prelude = P.hooks.ui;
  if (typeof prelude === "function") {
    P.hooks.ui = function (id, kind, o) {
      if (ACTIVATING.has(kind) && !(kind === "keydown" && o && o.key === "Escape")) {
        hasBeenActive = true;
        lastActivation = N.now();
      }
      return prelude(id, kind, o);
    };
  }
}
