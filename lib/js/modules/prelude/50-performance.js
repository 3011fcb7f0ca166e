// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- performance ----
  class Performance extends EventTarget {
    constructor() { super(); illegal(); }
    now() { return N.now(); }
    get timeOrigin() { return N.timeOrigin(); }
    toJSON() { return { timeOrigin: this.timeOrigin }; }
  }
  const performance = Object.create(Performance.prototype);
