// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- SVG and MathML elements ----
  SVGElement = class SVGElement extends Element {
    constructor() { illegal(); }
    get className() {
      const id = this[ID];
      const value = { animVal: N.attr(id, "class") || "" };
      defineProp(value, "baseVal", { get: () => N.attr(id, "class") || "",
        set: v => setAttr(id, "class", String(v)), enumerable: true });
      return value;
    }
    set className(v) { setAttr(this[ID], "class", String(v)); }
    get ownerSVGElement() { return nearestSvg(this[ID]); }
    get viewportElement() { return nearestSvg(this[ID]); }
    get tabIndex() {
      const n = parseInt(N.attr(this[ID], "tabindex"), 10);
      return Number.isNaN(n) ? -1 : n;
    }
    set tabIndex(v) { setAttr(this[ID], "tabindex", String(v | 0)); }
    focus(options) { focusAndShow(this, options); }
    blur() { blurEl(this); }
    get nonce() { return N.attr(this[ID], "nonce") || ""; }
  };
  defProps(SVGElement.prototype, styleMembers());
  // The nearest svg element above `id`: the search starts at the parent; an
  // element without a parent has none.
  function nearestSvg(id) {
    for (let p = N.par(id); p >= 0; p = N.par(p)) {
      if (N.nt(p) === 1 && N.tag(p) === "svg") return W(p);
    }
    return null;
  }

  function identityMatrix() {
    const m = { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 };
    for (const k of ["multiply", "inverse", "translate", "scale"]) m[k] = () => m;
    return m;
  }
  class SVGGraphicsElement extends SVGElement {
    getBBox() {
      const b = boxOf(this[ID]);
      return new DOMRect(0, 0, b ? b.width : 0, b ? b.height : 0);
    }
    getCTM() { return null; }
    getScreenCTM() { return null; }
    get transform() {
      return { baseVal: { numberOfItems: 0, getItem: () => null, consolidate: () => null } };
    }
  }
  // A length written by script is a finite number: NaN or an infinity would
  // leave an attribute that no length parse reads back.
  function finiteLength(v) {
    const n = Number(v);
    if (!Number.isFinite(n)) {
      throw new TypeError("Failed to set the 'value' property on 'SVGLength': The provided float value is non-finite.");
    }
    return n;
  }
  // An animated length over attribute `attr`.
  function animatedLength(id, attr) {
    const read = () => {
      const n = parseFloat(N.attr(id, attr));
      return Number.isNaN(n) ? 0 : n;
    };
    const baseVal = { unitType: 1 };
    defineProp(baseVal, "value", { get: read, set: v => setAttr(id, attr, String(finiteLength(v))),
      enumerable: true });
    const animVal = {};
    defineProp(animVal, "value", { get: read, enumerable: true });
    return { baseVal, animVal };
  }
  class SVGSVGElement extends SVGGraphicsElement {
    get width() { return animatedLength(this[ID], "width"); }
    get height() { return animatedLength(this[ID], "height"); }
    get viewBox() {
      const id = this[ID];
      return {
        get baseVal() {
          let text = N.attr(id, "viewBox");
          if (text === undefined) text = N.attr(id, "viewbox");
          if (text === undefined) text = "0 0 0 0";
          const n = text.trim().split(/[\s,]+/).map(Number);
          const at = i => (Number.isNaN(n[i]) || n[i] === undefined ? 0 : n[i]);
          return { x: at(0), y: at(1), width: at(2), height: at(3) };
        },
      };
    }
    createSVGPoint() { return new DOMPoint(); }
    createSVGRect() { return new DOMRect(); }
    createSVGMatrix() { return identityMatrix(); }
    createSVGTransform() {
      return { setTranslate() {}, setScale() {}, setRotate() {}, matrix: identityMatrix() };
    }
    suspendRedraw() { return 0; }
    unsuspendRedraw() {}
    unsuspendRedrawAll() {}
    forceRedraw() {}
    pauseAnimations() {}
    unpauseAnimations() {}
    setCurrentTime() {}
    getCurrentTime() { return 0; }
  }
  class SVGGeometryElement extends SVGGraphicsElement {
    getTotalLength() { return 0; }
    getPointAtLength() { return new DOMPoint(); }
    isPointInFill() { return false; }
    isPointInStroke() { return false; }
  }
  for (const [k, v] of Object.entries({ SVGElement, SVGGraphicsElement, SVGSVGElement, SVGGeometryElement })) {
    expose(k, v);
  }
  SVG_PROTOS.set("svg", SVGSVGElement);
  // The element-specific classes: empty subclasses, each exposed and
  // registered for its tag.
  function svgClass(name, base, tag) {
    const cls = named(class extends base {}, name);
    expose(name, cls);
    SVG_PROTOS.set(tag, cls);
  }
  for (const [base, names] of [
    [SVGGeometryElement, "Path:path Rect:rect Circle:circle Ellipse:ellipse Line:line Polyline:polyline " +
      "Polygon:polygon"],
    [SVGGraphicsElement, "G:g Use:use Text:text TSpan:tspan Image:image ForeignObject:foreignobject A:a " +
      "Switch:switch Defs:defs TextPath:textpath"],
    [SVGElement, "Symbol:symbol LinearGradient:lineargradient RadialGradient:radialgradient Stop:stop " +
      "ClipPath:clippath Mask:mask Pattern:pattern Filter:filter Marker:marker Title:title Desc:desc Style:style " +
      "Script:script Animate:animate Metadata:metadata"],
  ]) {
    const items = names.split(" ");
    for (let i = 0; i < items.length; i++) {
      const colon = items[i].indexOf(":");
      svgClass("SVG" + items[i].slice(0, colon) + "Element", base, items[i].slice(colon + 1));
    }
  }

  MathMLElement = class MathMLElement extends Element {
    constructor() { illegal(); }
  };
  defProps(MathMLElement.prototype, {
    get style() { return inlineStyle(this); },
    set style(v) { inlineStyle(this).cssText = v; },
  });
  expose("MathMLElement", MathMLElement);
  }  // end of the element block opened in 73-attributes.js
