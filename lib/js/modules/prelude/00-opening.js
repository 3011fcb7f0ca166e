// The prelude: builds the Web API of a realm over the native table N. Its init
// runs once per realm and answers the internals P that the later built-in
// modules receive. The init's body is spread over the files of this folder,
// one section each, joined in name order into the single module prelude.js:
// this file opens the function and 99-internals.js closes it.
export default function init(N, CFG) {
  "use strict";

  // ---- opening section: symbols, constants, hooks and small helpers ----
  const G = globalThis;
  const ID = Symbol("larkspan.node");
  const TAG = Symbol("larkspan.tag");
  const LIS = Symbol("larkspan.listeners");
  const HND = Symbol("larkspan.handlers");
  const INL = Symbol("larkspan.inline");
  const STY = Symbol("larkspan.style");
  const CLS = Symbol("larkspan.classList");
  const DS = Symbol("larkspan.dataset");
  const KIDS = Symbol("larkspan.kids");
  const ECH = Symbol("larkspan.children");
  const ASYNC = Symbol("larkspan.async");
  const SHEET_ID = Symbol("larkspan.sheet");
  const SHADOW_HOSTS = new Set(["article", "aside", "blockquote", "body", "div", "footer", "h1", "h2", "h3", "h4",
    "h5", "h6", "header", "main", "nav", "p", "section", "span"]);
  const SVGNS = "http://www.w3.org/2000/svg";
  const HTMLNS = "http://www.w3.org/1999/xhtml";
  const XMLNS_NS = "http://www.w3.org/2000/xmlns/";
  const MATHNS = "http://www.w3.org/1998/Math/MathML";
  const ATTR_PREFIX_NS = { xlink: "http://www.w3.org/1999/xlink", xml: "http://www.w3.org/XML/1998/namespace",
    xmlns: XMLNS_NS };
  // The hooks object stays in the closure and goes to the native side with P;
  // it is never a property of the global object, so page code can neither
  // call a hook nor replace one.
  const hooks = Object.create(null);

  function defProps(obj, bag) {
    for (const key of Reflect.ownKeys(bag)) {
      const d = Object.getOwnPropertyDescriptor(bag, key);
      d.enumerable = false;
      Object.defineProperty(obj, key, d);
    }
    return obj;
  }
  function accessor(obj, name, get, set) {
    Object.defineProperty(obj, name, { get, set, configurable: true, enumerable: true });
  }
  function expose(name, value) {
    Object.defineProperty(G, name, { value, writable: true, configurable: true, enumerable: false });
  }
  function named(fn, name) {
    Object.defineProperty(fn, "name", { value: name, configurable: true });
    return fn;
  }
  function illegal() { throw new TypeError("Illegal constructor"); }
