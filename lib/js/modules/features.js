// Fullscreen, permissions and notifications over the feature natives. They
// join with the host bindings; until then none of their classes is installed.
export default function initFeatures(N, P) {
  "use strict";
}
