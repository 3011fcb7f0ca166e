// A section of the prelude's init function, which opens in 00-opening.js: the
// realm's Intl object, which the engine does not have. The Intl module
// (intl.js) makes it, and the toLocaleString members of Number, BigInt and
// Date, their toLocaleDateString and toLocaleTimeString and String's
// localeCompare, the first time a page uses one of them: until then they
// are listed in their places.
  if (G.Intl === undefined) N.listModule("intl.js");
