// Web cryptography over its own native table. Not part of this build: no
// crypto object is installed.
export default function initCrypto(C) {
  "use strict";
}
