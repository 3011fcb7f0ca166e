// IndexedDB over its own native table. Not part of this build: no indexedDB
// object is installed.
export default function initIdb(I, P) {
  "use strict";
}
