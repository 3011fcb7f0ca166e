// WebGL contexts over the WebGL natives. This build has no WebGL renderer: the
// prelude is told that no handler exists, so a canvas asking for a "webgl"
// context gets null, as on a machine where WebGL is unavailable.
export default function initWebGL(N, P) {
  "use strict";
  P.setWebGL(null);
}
