// WebAssembly over its own native table. The engine's interpreter is not part
// of this build: the global WebAssembly object is not installed.
export default function initWasm(W) {
  "use strict";
}
