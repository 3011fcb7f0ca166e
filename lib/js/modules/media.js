// Media elements: players and media sources over the media natives. This
// build has no media backend, so no media class is installed and media
// elements stay inert.
export default function initMedia(N, P) {
  "use strict";
}
