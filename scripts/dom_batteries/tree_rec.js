// The tree battery with a MutationObserver on every tree: each line adds the
// records the operation queued.
var RECORDS = true;
// include: tree.js
