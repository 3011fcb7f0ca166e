// Dedicated workers over the worker table. Workers are not part of this build:
// no Worker class is installed.
export default function init(W, P) {
  "use strict";
}
