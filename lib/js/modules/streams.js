// Streams: ReadableStream and its relatives, and the byte readers the
// prelude's Blob and fetch bodies use through P.streams. Built with the data
// APIs; until then the realm has no stream classes and P.streams stays empty.
export default function initStreams(N, P) {
  "use strict";
}
