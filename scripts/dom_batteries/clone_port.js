// async
// The clone battery with every value sent through a MessageChannel.
var VIA_PORT = true;
// include: clone.js
