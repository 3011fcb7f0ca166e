// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- parsers, serializer, named constructors and the DOM globals ----
  const XML_TYPES = new SafeSet(["text/xml", "application/xml", "application/xhtml+xml", "image/svg+xml"]);
  class DOMParser {
    parseFromString(s, type) {
      type = String(type);
      if (type === "text/html") return mk(HTMLDocument.prototype, N.parseDoc(String(s)));
      if (XML_TYPES.has(type)) {
        const doc = mk(XMLDocument.prototype, xmlDocumentMade(N.parseXml(String(s))));
        defOwn(doc, DOC_TYPE, type);
        return doc;
      }
      throw new TypeError("Failed to execute 'parseFromString' on 'DOMParser': The provided value '" + type +
        "' is not a valid enum value of type DOMParserSupportedType.");
    }
  }
  class XMLSerializer {
    serializeToString(n) {
      // An attribute node is no part of the tree: it writes as its text.
      if (n instanceof Attr) return n.value;
      // A node of a same-origin frame's document is written by its realm.
      if (isForeign(n)) {
        const win = homeWindow(n);
        if (win !== null) return new win.XMLSerializer().serializeToString(n);
      }
      idOf(n, "serializeToString");
      return xmlMarkup(n, false);
    }
  }

  unknownElementClass = G.HTMLUnknownElement;
  function elementProto(className) { return (G[className] || HTMLElement).prototype; }

  // The named constructors answer an element of the class a subclass asks
  // for through new.target, as class constructors do.
  const setProto = Object.setPrototypeOf;
  function ofNewTarget(el, newTarget, base) {
    if (newTarget === undefined || newTarget === base) return el;
    const proto = newTarget.prototype;
    if (proto !== null && (typeof proto === "object" || typeof proto === "function")) setProto(el, proto);
    return el;
  }
  // The tags are valid and lower-case already: createLowered takes them.
  const Image = named(function Image(w, h) {
    const img = createLowered("img");
    if (w !== undefined) img.width = w;
    if (h !== undefined) img.height = h;
    return new.target === Image ? img : ofNewTarget(img, new.target, Image);
  }, "Image");
  Image.prototype = elementProto("HTMLImageElement");
  const Option = named(function Option(text, value, defaultSelected, selected) {
    const opt = createLowered("option");
    if (text !== undefined && String(text) !== "") opt.text = text;
    if (value !== undefined) opt.value = value;
    // defaultSelected marks the option selected by default; whether it is
    // selected now is the last argument alone.
    if (defaultSelected) opt.defaultSelected = true;
    if (selected) opt.selected = true;
    else if (defaultSelected) opt.selected = false;
    return ofNewTarget(opt, new.target, Option);
  }, "Option");
  Option.prototype = elementProto("HTMLOptionElement");
  const Audio = named(function Audio(src) {
    const audio = createLowered("audio");
    if (src !== undefined) audio.src = src;
    return ofNewTarget(audio, new.target, Audio);
  }, "Audio");
  Audio.prototype = elementProto("HTMLAudioElement");

  const document = mk(HTMLDocument.prototype, 0);
  handlersOnFirstUse(Document.prototype, handlerKeys(new SafeSet([...COMMON_HANDLERS, "readystatechange",
    "visibilitychange", "pointerlockchange", "pointerlockerror", "fullscreenchange", "fullscreenerror",
    "selectionchange", "freeze", "resume"])));
  // HTML, SVG and MathML elements carry the handler properties of the events
  // every element hears (body and frameset keep their window ones on top).
  const elementKeys = handlerKeys(ELEMENT_HANDLERS);
  for (const C of [HTMLElement, SVGElement, MathMLElement]) handlersOnFirstUse(C.prototype, elementKeys);

  for (const [k, v] of Object.entries({ Node, CharacterData, Text, CDATASection, Comment, ProcessingInstruction,
    DocumentType, DocumentFragment, Element, Document, HTMLDocument, XMLDocument, NodeList, HTMLCollection,
    HTMLAllCollection: HTMLCollection, RadioNodeList: NodeList, DOMParser, XMLSerializer, FontFace, FontFaceSet, Image, Option,
    Audio })) {
    expose(k, v);
  }
  defineProp(G, "document", { get: () => document, configurable: true, enumerable: true });
