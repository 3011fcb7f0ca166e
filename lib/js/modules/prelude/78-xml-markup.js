// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- the XML serialisation: XMLSerializer and the markup of XML documents ----
  // Nodes are written as XML: every element in the namespace it has, with
  // the xmlns declarations the reader needs to find that namespace again
  // (a prefix declared around it is used, a missing one declared, a clash
  // renamed to nsN), empty elements closed as <a/>, and HTML elements as
  // XHTML (<br />, <p></p>). Text and attribute values are escaped so that
  // an XML parser reads them back as they are. Markup that no XML parser
  // would take (a comment holding "--", a name with a space) is written as
  // it stands, as Chromium does: nothing here refuses a tree.
  const XML_NS = "http://www.w3.org/XML/1998/namespace";
  // The XML documents made so far: until there is one no node belongs to
  // one, and the markup members of HTML documents' elements need not ask.
  let xmlDocuments = 0;
  function xmlDocumentMade(id) {
    xmlDocuments++;
    return id;
  }
  function inXmlDocument(id) { return xmlDocuments !== 0 && N.inXmlDoc(id); }
  const XHTML_VOID = new SafeSet(["area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
    "input", "keygen", "link", "meta", "param", "source", "track", "wbr"]);

  // The prefixes in scope where an element is written: for each namespace
  // (null for none) the prefixes declared for it, in declaration order,
  // and for each prefix the namespace it is bound to now (a prefix declared
  // again below binds to the new namespace there). An element that declares
  // a prefix works on its own copy, so its siblings never see it.
  class PrefixScope {
    constructor(from) {
      this.local = null;  // the prefixes the element declares itself, once it declares one
      this.copied = from === null;
      this.byNs = from === null ? new SafeMap([[XML_NS, ["xml"]]]) : from.byNs;
      this.bound = from === null ? new SafeMap([["xml", XML_NS]]) : from.bound;
    }
    declare(ns, prefix) {
      if (!this.copied) {
        const byNs = new SafeMap();
        for (const [k, list] of this.byNs) byNs.set(k, list.slice());
        this.byNs = byNs;
        this.bound = new SafeMap(this.bound);
        this.copied = true;
      }
      const list = this.byNs.get(ns);
      if (list === undefined) this.byNs.set(ns, [prefix]);
      else list[list.length] = prefix;
      this.bound.set(prefix, ns);
    }
    // The prefix to write for `ns`: `preferred` when it is bound to it,
    // else the last one declared for it that is still bound to it, else null.
    prefixFor(ns, preferred) {
      if (ns === null) return null;
      if (preferred !== null && this.bound.get(preferred) === ns) return preferred;
      const list = this.byNs.get(ns);
      if (list === undefined) return null;
      for (let i = list.length - 1; i >= 0; i--) if (this.bound.get(list[i]) === ns) return list[i];
      return null;
    }
    has(prefix) { return this.bound.has(prefix); }
    declaresHere(prefix) { return this.local !== null && this.local.has(prefix); }
    // The namespace the element itself binds `prefix` to (undefined for none).
    declaredHere(prefix) { return this.local === null ? undefined : this.local.get(prefix); }
    declareHere(ns, prefix) {
      this.declare(ns, prefix);
      if (this.local === null) this.local = new SafeMap();
      this.local.set(prefix, ns);
    }
  }

  // One serialisation: the text written so far, the number of the next
  // nsN prefix made up for a namespace no declaration names, and whether
  // the nodes written belong to an XML document (all of them do, or none).
  class XmlWriter {
    constructor(xml) {
      this.out = "";
      this.index = 1;
      this.xml = xml;
    }
    // A new nsN prefix bound to `ns` in `scope` (passing over any bound there).
    freshPrefix(scope, ns) {
      let prefix;
      do prefix = "ns" + this.index++; while (scope.has(prefix));
      scope.declare(ns, prefix);
      return prefix;
    }
    // `ns` is the namespace an element without a prefix is in here (the
    // default the markup written so far declares); `scope` the prefixes.
    node(id, ns, scope) {
      switch (N.nt(id)) {
        case 1: this.element(id, ns, scope); break;
        case 3: this.text(id); break;
        case 8: this.out += "<!--" + N.data(id) + "-->"; break;
        case 9:
          this.declaration(id);
          this.children(id, ns, scope);
          break;
        case 11: this.children(id, ns, scope); break;
        case 10: this.doctype(id); break;
      }
    }
    // The XML declaration a parsed document opened with, as it is kept.
    declaration(id) {
      if (N.attr(id, "decl") === undefined) return;
      const encoding = N.attr(id, "encoding"), standalone = N.attr(id, "standalone");
      this.out += "<?xml version=\"1.0\"" + (encoding === undefined ? "" : " encoding=\"" + encoding + "\"") +
        (standalone === undefined ? "" : " standalone=\"" + standalone + "\"") + "?>";
    }
    doctype(id) {
      const ids = N.doctypeIds(id), publicId = ids[0], systemId = ids[1];
      this.out += "<!DOCTYPE " + N.data(id);
      if (publicId !== "") this.out += " PUBLIC \"" + publicId + "\"";
      else if (systemId !== "") this.out += " SYSTEM";
      if (systemId !== "") this.out += " \"" + systemId + "\"";
      this.out += ">";
    }
    children(id, ns, scope) {
      for (let c = N.fc(id); c >= 0; c = N.nx(c)) this.node(c, ns, scope);
    }
    text(id) {
      const w = WM.get(id);
      if (w !== undefined && w instanceof CDATASection) this.out += "<![CDATA[" + N.data(id) + "]]>";
      else this.out += N.xmlEscape(N.data(id), false);
    }
    element(id, ns, parentScope) {
      const name = elementIdQName(id);
      const attrs = xmlAttributes(id, name, this.xml);
      const scope = new PrefixScope(parentScope);
      const localDefault = declarePrefixes(scope, attrs);
      const start = this.startTag(name, ns, scope, localDefault);
      this.out += "<" + start.qname + start.declaration;
      this.attributes(attrs, scope, start.ignoreDefault);
      const holder = contentOf(id, name);
      if (N.fc(holder) < 0) {
        if (name.ns !== HTMLNS) this.out += "/>";
        else if (XHTML_VOID.has(name.local)) this.out += " />";
        else this.out += "></" + start.qname + ">";
        return;
      }
      this.out += ">";
      this.children(holder, start.inherited, scope);
      this.out += "</" + start.qname + ">";
    }
    // The name an element is written with, the declaration its namespace
    // needs there (if any), the default namespace for its children and
    // whether its own xmlns attribute is left out (as the declaration
    // written replaces it).
    startTag(name, ns, scope, localDefault) {
      const defaultOf = v => v === "" ? null : v;
      if (ns === name.ns) {
        const qname = name.ns === XML_NS ? "xml:" + name.local : name.local;
        return { qname, declaration: "", inherited: ns, ignoreDefault: localDefault !== null };
      }
      let prefix = name.prefix;
      const candidate = prefix === "xmlns" ? prefix : scope.prefixFor(name.ns, prefix);
      if (candidate !== null) {
        const inherited = localDefault !== null && localDefault !== XML_NS ? defaultOf(localDefault) : ns;
        return { qname: candidate + ":" + name.local, declaration: "", inherited, ignoreDefault: false };
      }
      if (prefix !== null) {
        if (scope.declaresHere(prefix)) prefix = this.freshPrefix(scope, name.ns);
        else scope.declare(name.ns, prefix);
        const declaration = " xmlns:" + prefix + "=\"" + N.xmlEscape(name.ns || "", true) + "\"";
        const inherited = localDefault !== null ? defaultOf(localDefault) : ns;
        return { qname: prefix + ":" + name.local, declaration, inherited, ignoreDefault: false };
      }
      if (localDefault === null || localDefault !== name.ns) {
        const declaration = " xmlns=\"" + N.xmlEscape(name.ns || "", true) + "\"";
        return { qname: name.local, declaration, inherited: name.ns, ignoreDefault: true };
      }
      return { qname: name.local, declaration: "", inherited: name.ns, ignoreDefault: false };
    }
    attributes(attrs, scope, ignoreDefault) {
      for (let i = 0; i < attrs.length; i++) {
        const a = attrs[i];
        let prefix = null;
        if (a.ns === XMLNS_NS) {
          if (a.value === XML_NS || (a.prefix === null && ignoreDefault)) continue;
          // A declaration the element's own scope does not hold as written
          // (one naming the namespace its prefix is bound to already) goes.
          if (a.prefix !== null && scope.declaredHere(a.local) !== nullIfEmpty(a.value)) continue;
          if (a.prefix === "xmlns") prefix = "xmlns";
        } else if (a.ns !== null) {
          prefix = scope.prefixFor(a.ns, a.prefix);
          if (prefix === null) prefix = this.declareAttributePrefix(scope, a);
        }
        this.out += " " + (prefix === null ? "" : prefix + ":") + a.local + "=\"" + N.xmlEscape(a.value, true) + "\"";
      }
    }
    // An attribute's namespace has no prefix here: its own prefix is
    // declared when it is bound to nothing yet, else a new nsN one.
    declareAttributePrefix(scope, a) {
      let prefix = a.prefix;
      if (prefix !== null && prefix !== "xmlns" && !scope.has(prefix)) scope.declare(a.ns, prefix);
      else prefix = this.freshPrefix(scope, a.ns);
      this.out += " xmlns:" + prefix + "=\"" + N.xmlEscape(a.ns, true) + "\"";
      return prefix;
    }
  }
  function nullIfEmpty(s) { return s === "" ? null : s; }
  // Takes the xmlns:p declarations of an element's attributes into its
  // scope (and the map of prefixes it declares itself) and answers the
  // value of its xmlns attribute, or null.
  function declarePrefixes(scope, attrs) {
    let localDefault = null;
    for (let i = 0; i < attrs.length; i++) {
      const a = attrs[i];
      if (a.ns !== XMLNS_NS) {
        if (a.plainDefault) localDefault = a.value;
        continue;
      }
      if (a.prefix === null) {
        localDefault = a.value;
        continue;
      }
      if (a.value === XML_NS) continue;
      const ns = nullIfEmpty(a.value);
      if (scope.bound.has(a.local) && scope.bound.get(a.local) === ns) continue;
      scope.declareHere(ns, a.local);
    }
    return localDefault;
  }

  // The attributes of the element `id` (named `name`) with the namespace,
  // prefix and local name each has. The attributes of an HTML element of
  // an HTML document are in no namespace (the HTML parser gives them none)
  // and are written as they stand; an xmlns one there still counts as the
  // element's default (so one naming the XHTML namespace is not written
  // twice).
  function xmlAttributes(id, name, inXml) {
    const flat = N.attrs(id), out = [];
    const declares = inXml || name.ns !== HTMLNS;
    for (let i = 0; i < flat.length; i += 2) {
      const qname = flat[i], colon = declares ? strIndexOf(qname, ":") : -1;
      const prefix = colon < 0 ? null : strSlice(qname, 0, colon);
      let ns = null;
      if (attrNsOf.size !== 0 && attrNsOf.has(id) && attrNsOf.get(id).has(qname)) {
        // A namespace setAttributeNS gave the attribute: its own prefix.
        ns = attrNsOf.get(id).get(qname);
        const at = strIndexOf(qname, ":");
        out[out.length] = ns === null ? { ns, prefix: null, local: qname, value: flat[i + 1], plainDefault: false }
          : { ns, prefix: at < 0 ? null : strSlice(qname, 0, at), local: strSlice(qname, at + 1), value: flat[i + 1],
            plainDefault: false };
        continue;
      }
      if (declares) ns = prefix !== null ? attributePrefixNs(id, prefix) : qname === "xmlns" ? XMLNS_NS : null;
      const plainDefault = !declares && qname === "xmlns";
      out[out.length] = ns === null
        ? { ns, prefix: null, local: qname, value: flat[i + 1], plainDefault }
        : { ns, prefix, local: strSlice(qname, colon + 1), value: flat[i + 1], plainDefault };
    }
    return out;
  }
  // The namespace of an attribute prefix: the ones every document knows,
  // else the nearest xmlns:prefix declaration around the element, else
  // none (the name is then written as it stands).
  function attributePrefixNs(id, prefix) {
    if (hasOwn(ATTR_PREFIX_NS, prefix)) return ATTR_PREFIX_NS[prefix];
    const ns = declaredPrefixNs(id, prefix);
    return ns === undefined ? null : ns;
  }
  // The namespace the nearest xmlns:prefix declaration on the element `id`
  // or around it gives, null for one that undeclares it, undefined for none.
  function declaredPrefixNs(id, prefix) {
    const decl = "xmlns:" + prefix;
    for (let at = id; at >= 0 && N.nt(at) === 1; at = N.par(at)) {
      const v = N.attr(at, decl);
      if (v !== undefined) return v === "" ? null : v;
    }
    return undefined;
  }

  // The node holding the markup of the element `id`: the content of an
  // HTML template (made now with `make`; until then its children, as the
  // HTML serialiser reads them), else the element.
  function contentOf(id, name = elementIdQName(id), make = false) {
    if (name.ns !== HTMLNS || name.local !== "template") return id;
    if (make) return templateContent(id);
    const frag = templates.get(id);
    return frag === undefined ? id : frag;
  }

  // The XML serialisation of the node wrapper `node` (the markup of its
  // children alone with `childrenOnly`).
  function xmlMarkup(node, childrenOnly) {
    const w = new XmlWriter(inXmlDocument(node[ID]));
    const id = node[ID];
    if (childrenOnly) w.children(N.nt(id) === 1 ? contentOf(id) : id, null, new PrefixScope(null));
    else w.node(id, null, new PrefixScope(null));
    return w.out;
  }

  // The XML markup `markup` parsed as content for the element `id` of an
  // XML document, in a new fragment of that document (`what` names the
  // setter for the SyntaxError of markup that is not well formed). The
  // parsed elements take their namespaces from the declarations around the
  // place they are put.
  function xmlFragment(id, markup, what) {
    // The wrapper frees the scratch document once the script drops it.
    const parsed = W(N.parseXml("<r>" + markup + "</r>", false));
    const root = N.fc(parsed[ID]);
    if (root < 0 || N.tag(root) !== "r") {
      throw domErr("SyntaxError", "Failed to " + what + " on 'Element': The provided markup is invalid XML, " +
        "and therefore cannot be inserted into an XML document.");
    }
    const frag = N.createFrag();
    N.setOwner(frag, N.ownerDoc(id));
    for (const k of N.kids(root)) N.append(frag, k);
    return frag;
  }
  // The namespace markup parsed in the context of `id` starts in, as
  // parseFrag takes it: 1 SVG, 3 MathML, 0 HTML (and for non-elements).
  function contextSpace(id) {
    if (id < 0 || N.nt(id) !== 1) return 0;
    const ns = elementIdQName(id).ns;
    return ns === SVGNS ? 1 : ns === MATHNS ? 3 : 0;
  }
  // The markup setters' parse: XML for the elements of XML documents, HTML
  // in the context of `context` (an element id) for the others.
  function markupFragment(context, markup, what) {
    if (inXmlDocument(context)) return xmlFragment(context, markup, what);
    const frag = N.parseFrag(contextName(context), markup, contextSpace(context));
    N.cspStyleAttr(frag, true);  // the style attributes of the markup answer to the policy
    return frag;
  }
  // Replaces the children of `id` with those of the fragment `frag`.
  function takeChildren(id, frag) {
    N.clearKids(id);
    for (const k of N.kids(frag)) N.append(id, k);
  }

  // What the XML declaration of a parsed document said: the version every
  // XML document has, its encoding (null without one) and whether it
  // stands alone; an HTML document has none of them.
  function declared(doc, name) {
    const id = doc[ID];
    return N.nt(id) === 9 && N.tag(id) === "#document" ? N.attr(id, name) : undefined;
  }
  defProps(Document.prototype, {
    get xmlVersion() { return inXmlDocument(this[ID]) ? "1.0" : null; },
    get xmlEncoding() { const v = declared(this, "encoding"); return v === undefined ? null : v; },
    get xmlStandalone() { return declared(this, "standalone") === "yes"; },
  });
