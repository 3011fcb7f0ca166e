// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- CSS object model: style declarations, style sheets and the CSS object ----
  // The words of a list written in the source over lines of spaced words.
  const wordList = N.words;
  // The property names scripts know, kept natively with the table that
  // tells which of them the cascade reads.
  const CSS_PROPS = wordList(N.cssPropertyWords(false));
  const VENDOR_PROPS = wordList(N.cssPropertyWords(true));
  // The names CSS.supports knows, made at its first call (by loops: the
  // array methods a page may replace by then are not used).
  let knownProps = null;
  function isKnownProp(name) {
    if (knownProps === null) {
      const known = new SafeSet();
      for (let i = 0; i < CSS_PROPS.length; i++) known.add(CSS_PROPS[i]);
      for (let i = 0; i < VENDOR_PROPS.length; i++) known.add(VENDOR_PROPS[i]);
      knownProps = known;
    }
    return knownProps.has(name);
  }
  // What a computed declaration answers when neither the page nor the style attribute does.
  const COMPUTED_DEFAULTS = { "transform": "none", "pointer-events": "auto", "animation-name": "none",
    "transition-duration": "0s", "animation-duration": "0s", "user-select": "auto", "content": "normal",
    "filter": "none", "box-shadow": "none", "text-shadow": "none", "will-change": "auto" };

  // background-color to backgroundColor.
  // (A loop, not a regular expression: it runs for every property name at
  // realm set-up.)
  function camel(name) {
    let out = "";
    let from = 0;
    for (let i = name.indexOf("-"); i >= 0 && i + 1 < name.length; i = name.indexOf("-", i + 1)) {
      const c = name.charCodeAt(i + 1);
      if (c < 97 || c > 122) continue;
      out += name.slice(from, i) + String.fromCharCode(c - 32);
      from = i + 2;
      i++;
    }
    return from === 0 ? name : out + name.slice(from);
  }
  // backgroundColor to background-color; webkitTransform to -webkit-transform.
  function kebab(name) {
    if (name.startsWith("--")) return name;
    if (name === "cssFloat") return "float";
    const k = name.replace(/[A-Z]/g, c => "-" + c.toLowerCase());
    return /^(webkit|moz|ms|o)-/.test(k) ? "-" + k : k;
  }
  // Property names are compared in lower case, custom properties as written.
  function propName(p) {
    p = String(p);
    return p[0] === "-" && p[1] === "-" ? p : strLower(p);
  }

  // The state of a declaration, under a key pages do not reach by name: the
  // element id, whether it is computed (and for a pseudo-element). An inline
  // style keeps its declarations natively, over the element's style
  // attribute: N.declSet, declRemove, declSetText, declGet and declCss work
  // on them, answering undefined for an object that is no inline style.
  const STYLE_STATE = PrivateSymbol("larkspan.styleState");
  function styleState(s) {
    const st = s[STYLE_STATE];
    if (st === undefined) throw new TypeError("Illegal invocation");
    return st;
  }
  // Whether an attribute write is the write alone: no mutation observers
  // or custom element definitions follow it (see setPlainAttr).
  function plainWrites() { return treeWatched === 0; }
  // The natives the property accessors call, taken once.
  const declSet = N.declSet, declGet = N.declGet;
  // Writes the text a change of the declarations left ("" when none are
  // left: the attribute stays).
  function writeStyleText(st, text) { setPlainAttr(st.id, "style", text); }
  // The inline style of an element over its style attribute, or a read-only
  // computed style over the page's computed values.
  class CSSStyleDeclaration {
    constructor() { illegal(); }
    get length() {
      const st = styleState(this);
      if (st.rule !== undefined) return st.d.decls.length;
      return st.computed ? CSS_PROPS.length : N.declName(this, -1);
    }
    item(i) {
      const st = styleState(this);
      i = Math.trunc(Number(i));
      if (st.computed) return CSS_PROPS[i] || "";
      if (st.rule !== undefined) return i >= 0 && i < st.d.decls.length ? st.d.decls[i].name : "";
      const name = i >= 0 ? N.declName(this, i) : undefined;
      return name === undefined ? "" : name;
    }
    getPropertyValue(p) {
      const st = styleState(this);
      p = propName(p);
      if (st.rule !== undefined) {
        const i = ruleDeclIndex(st.d, p);
        if (i >= 0) return st.d.decls[i].value;
        const made = checksValues(st.rule) ? N.ruleDecls(2, declsFlat(st.d.decls), p) : null;
        return made === null ? "" : made[0];
      }
      if (!st.computed) return N.declGet(this, p, false);
      if (st.pseudo) {
        // ::before, ::after and ::marker read their own styles (inherited
        // from the element's where no rule sets a value); other
        // pseudo-elements read as none.
        const v = st.pseudo !== 3 ? N.cstyle(st.id, p, st.pseudo) : undefined;
        if (v !== undefined && v !== null) return v;
        return p === "content" ? (st.pseudo === 4 ? "normal" : "none") : "";
      }
      const v = N.cstyle(st.id, p);
      if (v !== undefined && v !== null) return v;
      const own = N.styleAttrValue(st.id, p, strLower);
      if (own !== undefined) return own;
      return hasOwn(COMPUTED_DEFAULTS, p) ? COMPUTED_DEFAULTS[p] : "";
    }
    getPropertyPriority(p) {
      const st = styleState(this);
      if (st.computed) return "";
      if (st.rule !== undefined) {
        const i = ruleDeclIndex(st.d, propName(p));
        if (i >= 0) return st.d.decls[i].important ? "important" : "";
        const made = checksValues(st.rule) ? N.ruleDecls(2, declsFlat(st.d.decls), propName(p)) : null;
        return made !== null && made[1] ? "important" : "";
      }
      return N.declGet(this, propName(p), true);
    }
    setProperty(p, v, prio) {
      const st = styleState(this);
      if (st.computed) {
        throw domErr("NoModificationAllowedError",
          "Failed to execute 'setProperty' on 'CSSStyleDeclaration': These styles are computed, and therefore read-only.");
      }
      setDecl(this, st, propName(p), v, prio);
      return undefined;
    }
    removeProperty(p) {
      const st = styleState(this);
      if (st.computed) return "";
      p = propName(p);
      if (st.rule !== undefined) return ruleRemoveDecl(st, p);
      if (plainWrites()) {
        const old = N.declRemove(this, p, true);
        return old === null ? "" : old;
      }
      const removed = N.declRemove(this, p, false);
      if (removed === null) return "";
      writeStyleText(st, removed[1]);
      return removed[0];
    }
    get cssText() {
      const st = styleState(this);
      if (st.rule !== undefined) return declsText(st.d.decls, checksValues(st.rule));
      return st.computed ? "" : N.declCss(this);
    }
    set cssText(v) {
      const st = styleState(this);
      if (st.computed) return;
      if (st.rule !== undefined) {
        st.d.decls = parseDecls(String(v), checksValues(st.rule));
        ruleChanged(st.rule);
        return;
      }
      const plain = plainWrites(), text = N.declSetText(this, String(v), plain);
      if (!plain) writeStyleText(st, text);
    }
    get parentRule() {
      const st = styleState(this);
      return st.rule !== undefined ? st.rule : null;
    }
    get cssFloat() { return this.getPropertyValue("float"); }
    set cssFloat(v) { this.setProperty("float", v); }
    *[Symbol.iterator]() {
      for (let i = 0; i < this.length; i++) yield this.item(i);
    }
  }
  // setProperty of the declaration `self` (state `st`) after the checks,
  // with the property name in its compared form.
  function setDecl(self, st, p, v, prio) {
    if (st.rule !== undefined) {
      ruleSetDecl(st, p, v, prio);
      return;
    }
    if (v === null || v === undefined || v === "") {
      self.removeProperty(p);
      return;
    }
    v = String(v);
    const important = prio !== undefined && prio !== null && strLower(String(prio)) === "important";
    // A priority other than "important" changes nothing.
    if (prio !== undefined && prio !== null && String(prio) !== "" && !important) return;
    // A value that would run on into the declarations after it (or be lost
    // when the attribute is read again) is refused: declSet answers false.
    const plain = plainWrites(), text = N.declSet(self, p, v, important, plain);
    if (!plain && text !== false) setPlainAttr(st.id, "style", text);
  }
  // One accessor per property name, its camelCase form, and WebkitX for
  // -webkit-x; each with functions of its own. They are listed at once, in
  // this order, and made the first time a page uses one: a page uses a few
  // of the thousand. A setter calls the declaration's setProperty; while
  // that is this class's own, its work is done here (the names are in
  // their compared form already, lower case).
  // The common case, a string or number written to an inline style with no
  // observers, is one native call.
  function propertyAccessor(proto, key, name) {
    accessor(proto, key, function () {
      const get = this.getPropertyValue;
      if (get === ownGetPropertyValue) {
        const v = declGet(this, name, false);
        if (v !== undefined) return v;
      }
      return ReflectApply(get, this, [name]);
    },
      function (v) {
        const set = this.setProperty;
        if (set === ownSetProperty && treeWatched === 0 &&
            (typeof v === "string" ? v !== "" : typeof v === "number") &&
            declSet(this, name, typeof v === "string" ? v : "" + v, false, true) !== undefined) {
          return;
        }
        const st = set === ownSetProperty ? styleState(this) : null;
        if (st === null || st.computed) ReflectApply(set, this, [name, v]);
        else setDecl(this, st, name, v, undefined);
      });
  }
  const ownSetProperty = CSSStyleDeclaration.prototype.setProperty;
  const ownGetPropertyValue = CSSStyleDeclaration.prototype.getPropertyValue;
  {
    const proto = CSSStyleDeclaration.prototype;
    // The keys in order are listed as members made on first use, each
    // reading its property of nameOf, and the members of the class by a
    // key's name are replaced where they stand (natively: a thousand keys
    // for every realm).
    onFirstUse(proto, [], key => propertyAccessor(proto, key, nameOf[key]));
    const [nameOf, replaced] = N.styleKeys(proto, CSS_PROPS, VENDOR_PROPS);
    for (let i = 0; i < replaced.length; i += 2) propertyAccessor(proto, replaced[i], replaced[i + 1]);
  }
  // The property name at index `i` of a declaration, as item() gives it
  // (undefined past the end), or for -1 how many there are: the
  // declaration's indexed properties (read from another realm: an inline
  // style answers its own realm natively).
  function indexedName(decl, i) {
    if (!styleState(decl).computed) return N.declName(decl, i);
    return i < 0 ? CSS_PROPS.length : CSS_PROPS[i];
  }
  function styleFor(id, computed, pseudo) {
    const state = { __proto__: null, id, computed: !!computed, pseudo: pseudo || 0 };
    return N.styleDecl(CSSStyleDeclaration.prototype, STYLE_STATE, state, indexedName, computed ? undefined : id,
      strLower);
  }
  // Another realm's inline style of an element that moved into this
  // document (now `id` here) becomes this realm's, as styleFor makes one.
  function styleMovedIn(decl, id) {
    const state = { __proto__: null, id, computed: false, pseudo: false };
    N.styleMoved(decl, CSSStyleDeclaration.prototype, STYLE_STATE, state, indexedName, id, strLower);
  }

  // Style sheets: the sheet of a style element (its text is the element's),
  // of a link element (the text it loaded, read from the page; an edited
  // text goes to the page in place of it) or a constructed one (its text
  // goes to the page under its sheet id).
  let nextSheetId = 1;
  class CSSRule {
    constructor() { illegal(); }
  }
  // Each kind of rule is an interface of its own; a page makes none.
  class CSSStyleRule extends CSSRule { constructor() { illegal(); } }
  class CSSGroupingRule extends CSSRule { constructor() { illegal(); } }
  class CSSConditionRule extends CSSGroupingRule { constructor() { illegal(); } }
  class CSSMediaRule extends CSSConditionRule { constructor() { illegal(); } }
  class CSSSupportsRule extends CSSConditionRule { constructor() { illegal(); } }
  class CSSPageRule extends CSSGroupingRule { constructor() { illegal(); } }
  class CSSImportRule extends CSSRule { constructor() { illegal(); } }
  class CSSFontFaceRule extends CSSRule { constructor() { illegal(); } }
  class CSSKeyframesRule extends CSSRule { constructor() { illegal(); } }
  class CSSKeyframeRule extends CSSRule { constructor() { illegal(); } }
  class CSSNamespaceRule extends CSSRule { constructor() { illegal(); } }
  class CSSNestedDeclarations extends CSSRule { constructor() { illegal(); } }
  // The prototype of a rule of each type; rules of no type of their own
  // (and @charset, which has no interface) are plain CSSRules.
  const RULE_PROTOS = { __proto__: null, 1: CSSStyleRule.prototype, 3: CSSImportRule.prototype,
    4: CSSMediaRule.prototype, 5: CSSFontFaceRule.prototype, 6: CSSPageRule.prototype,
    7: CSSKeyframesRule.prototype, 8: CSSKeyframeRule.prototype, 10: CSSNamespaceRule.prototype,
    12: CSSSupportsRule.prototype };
  function ruleProto(type, d) {
    if (d.nestedDecls === true) return CSSNestedDeclarations.prototype;
    const proto = RULE_PROTOS[type];
    return proto === undefined ? CSSRule.prototype : proto;
  }
  defConstants(CSSRule, { STYLE_RULE: 1, CHARSET_RULE: 2, IMPORT_RULE: 3, MEDIA_RULE: 4, FONT_FACE_RULE: 5,
    PAGE_RULE: 6, KEYFRAMES_RULE: 7, KEYFRAME_RULE: 8, NAMESPACE_RULE: 10, SUPPORTS_RULE: 12 });
  // A rule's cssText as the page last gave it (undefined while the rule
  // answers its own serialization), and the sheet it was made for.
  const RULE_TEXT = PrivateSymbol("larkspan.ruleText"), RULE_SHEET = PrivateSymbol("larkspan.ruleSheet");
  // A top-level rule's piece of its sheet's text while nothing changed the
  // rule since the text was read or the rule inserted: the text between the
  // end of the rule before and its own end (a text insertRule took leaves
  // nothing open).
  const RULE_RAW = PrivateSymbol("larkspan.ruleRaw");
  // What a rule holds: `sel` (a style rule's selector, a keyframe's key, a
  // page rule's selector) and `decls` (its declarations, {name, value,
  // important}), `cond` and `rules` (a group rule's condition and rules),
  // `name` (a keyframes rule's), or `text` (any other rule's text).
  const RULE_DATA = PrivateSymbol("larkspan.ruleData");
  function ruleData(rule) {
    const d = rule[RULE_DATA];
    if (d === undefined) throw new TypeError("Illegal invocation");
    if (d.unread !== undefined) {
      const text = d.unread;
      d.unread = undefined;
      const read = readRule(text, false, d);
      // A rule the cascade drops stays in the list as its text.
      if (read === null || read[0] !== rule.type) d.text = strTrim(text);
      else readGroup(rule, d, read[0], read[1]);
    }
    return d;
  }

  // Text with its comments taken out (strings kept whole), white space runs
  // made single spaces.
  function cleanCss(text) {
    let out = "", quote = "";
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      if (quote !== "") {
        out += c;
        if (c === "\\" && i + 1 < text.length) out += text[++i];
        else if (c === quote) quote = "";
      } else if (c === "/" && text[i + 1] === "*") {
        const end = strIndexOf(text, "*/", i + 2);
        i = end < 0 ? text.length : end + 1;
        out += " ";
      } else if (c === " " || c === "\n" || c === "\t" || c === "\r" || c === "\f") {
        if (out !== "" && out[out.length - 1] !== " ") out += " ";
      } else {
        if (c === "\"" || c === "'") quote = c;
        out += c;
      }
    }
    return strTrim(out);
  }
  // A selector as it is serialized: combinators and commas spaced, outside
  // brackets, parentheses and strings.
  function selectorText(sel) {
    let out = "", depth = 0, quote = "";
    const put = s => {
      while (out.length > 0 && out[out.length - 1] === " ") out = strSlice(out, 0, out.length - 1);
      out += s;
    };
    for (let i = 0; i < sel.length; i++) {
      const c = sel[i];
      if (quote !== "") {
        out += c;
        if (c === "\\" && i + 1 < sel.length) out += sel[++i];
        else if (c === quote) quote = "";
        continue;
      }
      if (c === "\"" || c === "'") quote = c;
      else if (c === "(" || c === "[") depth++;
      else if (c === ")" || c === "]") depth--;
      if (depth === 0 && (c === ">" || c === "+" || c === "~")) {
        put(out === "" ? c + " " : " " + c + " ");
        while (sel[i + 1] === " ") i++;
      } else if (depth === 0 && c === ",") {
        put(", ");
        while (sel[i + 1] === " ") i++;
      } else if (c === " " && out[out.length - 1] === " ") {
        continue;
      } else {
        out += c;
      }
    }
    return strTrim(out);
  }
  // A media query list as it is serialized: a space after each feature's
  // colon, one after each comma.
  function mediaText(text) {
    let out = "", depth = 0;
    text = cleanCss(text);
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      if (c === "(") depth++;
      else if (c === ")") depth--;
      if ((c === ":" && depth > 0) || (c === "," && depth === 0)) {
        while (out[out.length - 1] === " ") out = strSlice(out, 0, out.length - 1);
        out += c + " ";
        while (text[i + 1] === " ") i++;
      } else {
        out += c;
      }
    }
    return out;
  }
  // Whether a rule's declarations are properties, whose values the cascade's
  // parser checks (a font face's are descriptors).
  function checksValues(rule) { return rule.type === 1 || rule.type === 8 || ruleData(rule).nestedDecls === true; }
  // A declaration block's text into {name, value, important} entries: a
  // later declaration of a name replaces the earlier one and moves to the
  // end. With `checked` a declaration the cascade would drop is left out.
  function parseDecls(text, checked) {
    if (checked) return flatDecls(N.ruleDecls(0, text));
    const list = [];
    let quote = "", depth = 0, from = 0;
    const take = piece => {
      const colon = strIndexOf(piece, ":");
      if (colon <= 0) return;
      let name = strTrim(strSlice(piece, 0, colon));
      name = name[0] === "-" && name[1] === "-" ? name : strLower(name);
      let value = strTrim(strSlice(piece, colon + 1)), important = false;
      if (value.length >= 9 && strLower(strSlice(value, value.length - 9)) === "important") {
        const bang = strTrim(strSlice(value, 0, value.length - 9));
        if (bang[bang.length - 1] === "!") {
          value = strTrim(strSlice(bang, 0, bang.length - 1));
          important = true;
        }
      }
      if (name === "" || value === "" || (checked && !N.declValid(name, value))) return;
      for (let i = 0; i < list.length; i++) {
        if (list[i].name === name) {
          listRemove(list, i);
          break;
        }
      }
      list[list.length] = { name, value, important };
    };
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      if (quote !== "") {
        if (c === "\\") i++;
        else if (c === quote) quote = "";
      } else if (c === "\"" || c === "'") {
        quote = c;
      } else if (c === "(") {
        depth++;
      } else if (c === ")") {
        depth--;
      } else if (c === ";" && depth <= 0) {
        take(strSlice(text, from, i));
        from = i + 1;
      }
    }
    take(strSlice(text, from));
    return list;
  }
  // A rule's declarations to and from the flat lists (name, value,
  // whether important, ...) the natives read and write as an inline
  // style's: shorthands expanded, longhands written as their shorthand.
  function declsFlat(decls) {
    const flat = [];
    for (let i = 0; i < decls.length; i++) {
      const d = decls[i];
      flat[flat.length] = d.name;
      flat[flat.length] = d.value;
      flat[flat.length] = d.important;
    }
    return flat;
  }
  function flatDecls(flat) {
    const list = [];
    for (let i = 0; i + 2 < flat.length; i += 3) list[list.length] = { name: flat[i], value: flat[i + 1], important: flat[i + 2] };
    return list;
  }
  function declsText(decls, checked) {
    if (checked) return N.ruleDecls(1, declsFlat(decls));
    let out = "";
    for (let i = 0; i < decls.length; i++) {
      const d = decls[i];
      out += (i > 0 ? " " : "") + d.name + ": " + d.value + (d.important ? " !important" : "") + ";";
    }
    return out;
  }
  // A keyframe selector as it is serialized: from and to as percentages.
  function keyframeKey(sel) {
    const keys = splitList(sel);
    let out = "";
    for (let i = 0; i < keys.length; i++) {
      const k = strLower(keys[i]);
      out += (i > 0 ? ", " : "") + (k === "from" ? "0%" : k === "to" ? "100%" : k);
    }
    return out;
  }
  // The trimmed items of a comma-separated text (none for an empty one).
  function splitList(text) {
    const items = [];
    if (strTrim(text) === "") return items;
    let from = 0;
    for (let at = strIndexOf(text, ","); at >= 0; at = strIndexOf(text, ",", from)) {
      items[items.length] = strTrim(strSlice(text, from, at));
      from = at + 1;
    }
    items[items.length] = strTrim(strSlice(text, from));
    return items;
  }

  // The rules of a block's text (a sheet's, a group rule's), parsed; rules
  // the cascade would drop are left out. `keyframes` reads keyframe blocks.
  function parseRules(text, sheet, parent, keyframes) {
    const split = N.sheetSplit(text), full = text + split[0], rules = parent === null ? [] : ruleList();
    // A top-level rule's piece runs from the end of the rule before it
    // kept, so the pieces hold all of the text.
    let from = 0, kept = 0;
    for (let k = 1; k < split.length; k++) {
      const rule = parseRule(strSlice(full, from, split[k]), sheet, parent, keyframes);
      from = split[k];
      if (rule === null) continue;
      rules[rules.length] = rule;
      if (parent === null) {
        rule[RULE_RAW] = strSlice(full, kept, from);
        kept = from;
      }
    }
    if (parent === null && rules.length > 0 && kept < full.length) {
      rules[rules.length - 1][RULE_RAW] += strSlice(full, kept);
    }
    return rules;
  }
  // The type of the rule a text begins with, by its at-keyword: 0 for one
  // of no type of its own or none the cascade keeps.
  const AT_TYPES = { __proto__: null, "@media": 4, "@supports": 12, "@font-face": 5, "@page": 6, "@keyframes": 7,
    "@-webkit-keyframes": 7, "@import": 3, "@charset": 2, "@namespace": 10, "@layer": 0, "@container": 0,
    "@property": 0, "@scope": 0, "@counter-style": 0, "@font-feature-values": 0, "@starting-style": 0 };
  function atKeyword(text) {
    let end = 1;
    for (; end < text.length; end++) {
      const c = text.charCodeAt(end);
      if (!(c === 45 || c === 95 || (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122))) break;
    }
    return strLower(strSlice(text, 0, end));
  }
  // Reads the rule of the text `raw` (one rule, with what comes before it)
  // into `d`: answers [its type, the text of its block], or null for a rule
  // the cascade drops. `nested`: the rule stands inside a style rule, where
  // a selector is relative to the rule's and a group holds declarations.
  function readRule(raw, keyframes, d, nested) {
    const text = cleanCss(raw), brace = strIndexOf(text, "{");
    const prelude = strTrim(brace < 0 ? text : strSlice(text, 0, brace));
    let close = text.length - 1;
    while (close > brace && text[close] !== "}") close--;
    const body = brace < 0 ? null : strSlice(text, brace + 1, close);
    if (keyframes) {
      if (body === null) return null;
      d.sel = keyframeKey(prelude);
      d.decls = parseDecls(body, true);
      return [8, body];
    }
    if (text[0] !== "@") {
      if (body === null || prelude === "") return null;
      const sel = nested ? nestedSelector(selectorText(prelude)) : selectorText(prelude);
      try {
        N.matches(0, sel);
      } catch (e) {
        return null;
      }
      d.sel = sel;
      d.items = blockItems(body);
      d.decls = parseDecls(d.items.lead, true);
      return [1, body];
    }
    const name = atKeyword(text), type = AT_TYPES[name], rest = strTrim(strSlice(prelude, name.length));
    if (type === undefined) return null;
    // Inside a style rule only these group rules hold.
    if (nested && type !== 4 && type !== 12) return null;
    if (type === 4 || type === 12) {
      if (body === null) return null;
      d.at = name;
      d.cond = type === 4 ? mediaText(rest) : rest;
      if (nested) d.items = blockItems(body);
    } else if (type === 5 || type === 6) {
      if (body === null) return null;
      d.sel = type === 6 ? rest : undefined;
      d.decls = parseDecls(body);
    } else if (type === 7) {
      if (body === null) return null;
      d.name = rest;
    } else {
      d.text = text;
    }
    return [type, body];
  }
  // The rules a group rule holds, read from its block's text; a style
  // rule's, and a group's inside one, from the items of its block.
  function readGroup(rule, d, type, body) {
    if (d.items !== undefined) {
      const items = d.items, sheet = rule[RULE_SHEET];
      d.items = undefined;
      // A style rule without nested rules makes its list when asked for it.
      if (type === 1 && items.rest.length === 0) return;
      d.rules = ruleList();
      // A group rule's leading declarations are a rule of their own.
      if (type !== 1 && items.lead !== "") d.rules[0] = nestedDecls(items.lead, sheet, rule);
      for (let i = 0; i < items.rest.length; i++) {
        const item = items.rest[i];
        const made = item.rule ? parseRule(item.text, sheet, rule, false) : nestedDecls(item.text, sheet, rule);
        if (made !== null) d.rules[d.rules.length] = made;
      }
    } else if (type === 4 || type === 12) {
      d.rules = parseRules(body, rule[RULE_SHEET], rule, false);
    } else if (type === 7) {
      d.rules = parseRules(body, rule[RULE_SHEET], rule, true);
    }
  }
  // Whether a rule under `parent` stands inside a style rule.
  function inStyleRule(parent) {
    for (let r = parent; r; r = r.parentRule) if (r.type === 1) return true;
    return false;
  }
  function parseRule(raw, sheet, parent, keyframes) {
    const d = { __proto__: null }, read = readRule(raw, keyframes, d, !keyframes && inStyleRule(parent));
    if (read === null) return null;
    const rule = makeRule(read[0], d, sheet, parent);
    readGroup(rule, d, read[0], read[1]);
    return rule;
  }
  // The declarations that follow a nested rule: a rule of no type with a
  // style (null when none of them holds).
  function nestedDecls(text, sheet, parent) {
    const decls = parseDecls(text, true);
    if (decls.length === 0) return null;
    return makeRule(0, { __proto__: null, decls, nestedDecls: true }, sheet, parent);
  }
  // A nested selector as it is serialized: each selector of the list that
  // does not name its parent with & is relative to it.
  function nestedSelector(sel) {
    const parts = [];
    let from = 0, depth = 0, quote = "", amp = false;
    for (let i = 0; i <= sel.length; i++) {
      const c = sel[i];
      if (quote !== "") {
        if (c === "\\") i++;
        else if (c === quote) quote = "";
      } else if (c === "\"" || c === "'") {
        quote = c;
      } else if (c === "(" || c === "[") {
        depth++;
      } else if (c === ")" || c === "]") {
        depth--;
      } else if (c === "&") {
        amp = true;
      } else if (i === sel.length || (c === "," && depth === 0)) {
        const part = strTrim(strSlice(sel, from, i));
        parts[parts.length] = amp ? part : "& " + part;
        from = i + 1;
        amp = false;
      }
    }
    let out = "";
    for (let i = 0; i < parts.length; i++) out += (i > 0 ? ", " : "") + parts[i];
    return out;
  }
  // A style rule's block (comments taken out) read as the cascade reads it:
  // `lead`, the declarations before the first nested rule, and `rest`, the
  // nested rules' texts ({rule: true, text}) and the runs of declarations
  // between and after them ({rule: false, text}). A custom property runs to
  // its semicolon, blocks included; any other item ends at a semicolon (a
  // declaration, or an at-rule without a block, which is dropped) or with
  // its block (a nested rule).
  function blockItems(body) {
    const out = { lead: "", rest: [] };
    let decls = "", any = false;
    const n = body.length;
    for (let i = 0; i < n;) {
      while (i < n && (body[i] === " " || body[i] === ";")) i++;
      if (i >= n) break;
      const custom = body[i] === "-" && body[i + 1] === "-", at = body[i] === "@";
      let j = i, paren = 0, brace = 0, quote = "", block = false;
      for (; j < n; j++) {
        const c = body[j];
        if (quote !== "") {
          if (c === "\\") j++;
          else if (c === quote) quote = "";
        } else if (c === "\"" || c === "'") {
          quote = c;
        } else if (c === "(" || c === "[") {
          paren++;
        } else if (c === ")" || c === "]") {
          paren--;
        } else if (c === "{") {
          if (!custom && brace === 0 && paren <= 0) block = true;
          brace++;
        } else if (c === "}") {
          brace--;
          if (block && brace === 0) {
            j++;
            break;
          }
        } else if (c === ";" && paren <= 0 && brace === 0) {
          break;
        }
      }
      const piece = strSlice(body, i, j);
      i = j;
      if (block) {
        if (!any) out.lead = decls;
        else if (decls !== "") out.rest[out.rest.length] = { rule: false, text: decls };
        out.rest[out.rest.length] = { rule: true, text: piece };
        decls = "";
        any = true;
      } else if (!at) {
        decls += piece + ";";
      }
    }
    if (!any) out.lead = decls;
    else if (decls !== "") out.rest[out.rest.length] = { rule: false, text: decls };
    return out;
  }
  function makeRule(type, d, sheet, parent) {
    const rule = Object.create(ruleProto(type, d));
    defineProp(rule, RULE_DATA, { value: d });
    defineProp(rule, RULE_RAW, { value: undefined, writable: true });
    defineProp(rule, RULE_SHEET, { value: sheet });
    rule.parentStyleSheet = sheet;
    rule.parentRule = parent;
    rule.type = type;
    return rule;
  }
  // A rule's text as it is serialized.
  function ruleText(rule) {
    const d = ruleData(rule), type = rule.type;
    if (d.nestedDecls) return declsText(d.decls, true);
    if (type === 1 && d.rules !== undefined && d.rules.length > 0) {
      // A rule with nested rules takes a line for its declarations and one
      // for each nested rule.
      const decls = declsText(d.decls, true);
      let out = d.sel + " {\n" + (decls === "" ? "" : "  " + decls + "\n");
      for (let i = 0; i < d.rules.length; i++) out += "  " + String(d.rules[i].cssText) + "\n";
      return out + "}";
    }
    if (d.decls !== undefined) {
      const decls = declsText(d.decls, checksValues(rule)), block = "{ " + (decls === "" ? "" : decls + " ") + "}";
      if (type === 5) return "@font-face " + block;
      if (type === 6) return "@page " + (d.sel === "" ? "" : d.sel + " ") + block;
      return d.sel + " " + block;
    }
    if (type === 3) {
      const parts = importParts(rule);
      return "@import url(\"" + parts.href + "\")" +
        (parts.layer === null ? "" : parts.layer === "" ? " layer" : " layer(" + parts.layer + ")") +
        (parts.supports === null ? "" : " supports(" + parts.supports + ")") +
        (parts.media === "" ? "" : " " + parts.media) + ";";
    }
    if (d.rules !== undefined) {
      // (A keyframes rule's brace is followed by a space, as other engines write it.)
      let out = (type === 7 ? "@keyframes " + d.name + " { " : d.at + " " + d.cond + " {") + "\n";
      for (let i = 0; i < d.rules.length; i++) out += "  " + String(d.rules[i].cssText) + "\n";
      return out + "}";
    }
    return d.text;
  }
  // A rule of the page's text `text` that insertRule took, read at its
  // first use (a page inserting a thousand rules reads few of them).
  function insertedRule(text, sheet) {
    const type = text[0] === "@" ? AT_TYPES[atKeyword(text)] : 1;
    const rule = makeRule(type === undefined ? 0 : type, { __proto__: null, unread: text }, sheet, null);
    rule[RULE_RAW] = "\n" + text;
    return rule;
  }
  // A page's cssText goes to the sheet at its next change, written whole.
  accessor(CSSRule.prototype, "cssText", function () {
    const own = this[RULE_TEXT];
    return own !== undefined ? own : ruleText(this);
  }, function (v) {
    ruleData(this);
    if (hasOwn(this, RULE_TEXT)) this[RULE_TEXT] = v;
    else defineProp(this, RULE_TEXT, { value: v, writable: true });
    this[RULE_RAW] = undefined;
    const sheet = this[RULE_SHEET];
    if (sheet !== undefined) sheet[SHEET_WRITTEN] = undefined;
  });
  // The members of the kinds of rules, each made anew for every interface
  // that has it.
  const selectorMembers = () => ({
    get selectorText() {
      const d = ruleData(this);
      return d.sel;
    },
    set selectorText(v) {
      const d = ruleData(this);
      if (this.type !== 1 || d.sel === undefined) return;
      v = selectorText(cleanCss(String(v)));
      if (inStyleRule(this.parentRule)) v = nestedSelector(v);
      // A selector that does not parse changes nothing.
      try {
        N.matches(0, v);
      } catch (e) {
        return;
      }
      d.sel = v;
      ruleChanged(this);
    },
  });
  // A style rule's, a group's and a keyframes rule's list (a page rule's
  // holds none).
  const listMembers = () => ({
    get cssRules() {
      const d = ruleData(this);
      if (d.rules === undefined && (this.type === 1 || this.type === 6)) d.rules = ruleList();
      return d.rules;
    },
  });
  // A @media, @supports or style rule's own list: a rule put in or taken
  // out goes to the sheet's text with the rule that holds it.
  const editMembers = () => ({
    insertRule(rule, index) {
      const d = groupData(this), on = this.type === 1 ? "CSSStyleRule" : "CSSGroupingRule";
      index = index === undefined ? 0 : Number(index) >>> 0;
      if (index > d.rules.length) {
        throw domErr("IndexSizeError", "Failed to execute 'insertRule' on '" + on + "': the index " + index +
          " must be less than or equal to the length of the rule list.");
      }
      rule = String(rule);
      const end = sheetEnd(rule), sheet = this[RULE_SHEET];
      let made = end.close === "" && end.rules === 1 ? parseRule(rule, sheet, this, false) : null;
      // Inside a style rule a text of declarations alone is a rule too.
      if (made === null && inStyleRule(this) && strIndexOf(rule, "{") < 0 && strIndexOf(rule, "}") < 0) {
        made = nestedDecls(cleanCss(rule), sheet, this);
      }
      if (made === null) {
        const nested = inStyleRule(this) && AT_TYPES[atKeyword(strTrim(rule))] === 3;
        throw domErr(nested ? "HierarchyRequestError" : "SyntaxError", "Failed to execute 'insertRule' on '" + on +
          "': Failed to parse the rule '" + rule + "'.");
      }
      if (made.type === 2 || made.type === 3 || made.type === 10) {
        throw domErr("HierarchyRequestError", "Failed to execute 'insertRule' on '" + on + "': '" + rule +
          "' is not allowed here.");
      }
      listInsert(d.rules, index, made);
      ruleChanged(this);
      return index;
    },
    deleteRule(index) {
      const d = groupData(this);
      index = Number(index) >>> 0;
      if (index >= d.rules.length) {
        throw domErr("IndexSizeError", "Failed to execute 'deleteRule' on '" +
          (this.type === 1 ? "CSSStyleRule" : "CSSGroupingRule") + "': the index " + index +
          " is greater than the length of the rule list.");
      }
      const gone = d.rules[index];
      listRemove(d.rules, index);
      gone.parentRule = null;
      gone.parentStyleSheet = null;
      ruleChanged(this);
    },
  });
  const styleMembers = () => ({
    get style() {
      const d = ruleData(this);
      if (d.decls === undefined) return undefined;
      if (d.style === undefined) d.style = ruleStyle(this, d);
      return d.style;
    },
    set style(v) {
      const s = this.style;
      if (s !== undefined) s.cssText = v;
    },
  });
  // Each interface gets accessors of its own, as the Web's do.
  for (const C of [CSSStyleRule, CSSPageRule]) defProps(C.prototype, selectorMembers());
  for (const C of [CSSStyleRule, CSSGroupingRule, CSSKeyframesRule]) defProps(C.prototype, listMembers());
  for (const C of [CSSStyleRule, CSSGroupingRule]) defProps(C.prototype, editMembers());
  for (const C of [CSSStyleRule, CSSPageRule, CSSFontFaceRule, CSSKeyframeRule, CSSNestedDeclarations]) {
    defProps(C.prototype, styleMembers());
  }
  // An @import rule's parts, read from its text once: the URL as written,
  // the layer (null without one, "" for one without a name), the supports
  // condition (null without one) and the media list's text.
  function importParts(rule) {
    const d = ruleData(rule);
    if (d.imp !== undefined) return d.imp;
    let t = strTrim(strSlice(d.text, 7));
    if (t[t.length - 1] === ";") t = strTrim(strSlice(t, 0, t.length - 1));
    // The text of a string starting at `from` and the place after it.
    const quoted = from => {
      const q = t[from];
      let out = "", j = from + 1;
      for (; j < t.length && t[j] !== q; j++) {
        if (t[j] === "\\" && j + 1 < t.length) j++;
        out += t[j];
      }
      return [out, j + 1];
    };
    // The place of the parenthesis that closes the one before `from`.
    const closing = from => {
      let depth = 1, j = from;
      for (; j < t.length; j++) {
        if (t[j] === "(") depth++;
        else if (t[j] === ")" && --depth === 0) break;
      }
      return j;
    };
    let href = "", at = 0;
    if (strLower(strSlice(t, 0, 4)) === "url(") {
      let j = 4;
      while (t[j] === " ") j++;
      if (t[j] === "\"" || t[j] === "'") {
        const q = quoted(j);
        href = q[0];
        j = q[1];
      } else {
        const end = closing(j);
        href = strTrim(strSlice(t, j, end));
        j = end;
      }
      at = closing(j) + 1;
    } else if (t[0] === "\"" || t[0] === "'") {
      at = quoted(0)[1];
      href = quoted(0)[0];
    }
    let rest = strTrim(strSlice(t, at)), layer = null, supports = null;
    const starts = word => strLower(strSlice(rest, 0, word.length)) === word;
    if (starts("layer(")) {
      const end = closing(t.length - rest.length + 6) - (t.length - rest.length);
      layer = strTrim(strSlice(rest, 6, end));
      rest = strTrim(strSlice(rest, end + 1));
    } else if (starts("layer") && (rest.length === 5 || rest[5] === " ")) {
      layer = "";
      rest = strTrim(strSlice(rest, 5));
    }
    if (starts("supports(")) {
      const end = closing(t.length - rest.length + 9) - (t.length - rest.length);
      supports = strTrim(strSlice(rest, 9, end));
      rest = strTrim(strSlice(rest, end + 1));
    }
    d.imp = { __proto__: null, href, layer, supports, media: mediaText(rest), mediaList: undefined };
    return d.imp;
  }
  // The sheet an @import rule brought in, made once it loaded: null before,
  // and one whose rules the page may not read when it came from or through
  // another origin. Its rules stay in script: the cascade keeps what it
  // loaded.
  const SHEET_OWNER_RULE = PrivateSymbol("larkspan.sheetOwnerRule");
  const SHEET_FOREIGN = PrivateSymbol("larkspan.sheetForeign");
  defProps(CSSImportRule.prototype, {
    get href() { return importParts(this).href; },
    get layerName() { return importParts(this).layer; },
    get supportsText() { return importParts(this).supports; },
    get media() {
      const parts = importParts(this);
      if (parts.mediaList === undefined) parts.mediaList = mediaList(() => parts.media, v => {
        parts.media = mediaText(v);
        ruleChanged(this);
      });
      return parts.mediaList;
    },
    get styleSheet() {
      const parts = importParts(this), d = ruleData(this);
      if (d.imported !== undefined) return d.imported;
      const parent = this.parentStyleSheet;
      // The parent's own URL is the base of its imports: a link's (or an
      // imported sheet's) answer, else the document's.
      const base = parent ? (parent[SHEET_ANSWERED] || parent[SHEET_HREF] || "") : "";
      const got = N.importSheet(parts.href, base);
      if (got === undefined) return null;
      const sheet = new CSSStyleSheet(OWNED_SHEET, null, got[2], this);
      if (got[0] === null) {
        sheet[SHEET_FOREIGN] = true;
      } else {
        sheet[SHEET_BASE] = got[0];
        sheet[SHEET_ANSWERED] = got[1];
      }
      d.imported = sheet;
      return sheet;
    },
  });
  defProps(CSSKeyframeRule.prototype, { get keyText() { return ruleData(this).sel; } });
  defProps(CSSKeyframesRule.prototype, { get name() { return ruleData(this).name; } });
  defProps(CSSConditionRule.prototype, { get conditionText() { return ruleData(this).cond; } });
  defProps(CSSMediaRule.prototype, {
    get media() {
      const d = ruleData(this);
      if (d.media === undefined) d.media = mediaList(() => d.cond, v => {
        d.cond = mediaText(v);
        ruleChanged(this);
      });
      return d.media;
    },
  });
  // The data of a @media, @supports or style rule, whose rules a script may
  // change.
  function groupData(rule) {
    const d = ruleData(rule);
    if (d.rules === undefined && rule.type === 1) d.rules = ruleList();
    if ((rule.type !== 4 && rule.type !== 12 && rule.type !== 1) || d.rules === undefined) {
      throw new TypeError("Illegal invocation");
    }
    return d;
  }
  // A rule list: an array with item().
  function ruleList() {
    const list = [];
    defineProp(list, "item", { value: i => { const r = list[i >>> 0]; return r === undefined ? null : r; } });
    return list;
  }
  // A media list over a getter and a setter of its text.
  function mediaList(get, set) {
    const list = {};
    accessor(list, "mediaText", get, v => set(String(v)));
    accessor(list, "length", function () { return splitList(get()).length; });
    list.item = i => {
      const items = splitList(get());
      return i >= 0 && i < items.length ? items[i] : null;
    };
    list.toString = () => get();
    return list;
  }
  // The declarations of rule `rule` as a CSSStyleDeclaration: its edits go
  // to the rule and the rule's sheet.
  function ruleStyle(rule, d) {
    const decl = Object.create(CSSStyleDeclaration.prototype);
    defineProp(decl, STYLE_STATE, { value: { __proto__: null, id: -1, computed: false, pseudo: false, rule, d } });
    return decl;
  }
  function ruleDeclIndex(d, name) {
    for (let i = 0; i < d.decls.length; i++) if (d.decls[i].name === name) return i;
    return -1;
  }
  function ruleSetDecl(st, p, v, prio) {
    if (v === null || v === undefined || v === "") {
      ruleRemoveDecl(st, p);
      return;
    }
    v = strTrim(String(v));
    const important = prio !== undefined && prio !== null && strLower(String(prio)) === "important";
    // A value the cascade would drop changes nothing, as a priority other
    // than "important" does.
    if (prio !== undefined && prio !== null && prio !== "" && !important) return;
    if (checksValues(st.rule)) {
      const next = N.ruleDecls(3, declsFlat(st.d.decls), p, v, important);
      if (next === null) return;
      st.d.decls = flatDecls(next);
      ruleChanged(st.rule);
      return;
    }
    const i = ruleDeclIndex(st.d, p), entry = { name: p, value: v, important };
    if (i < 0) st.d.decls[st.d.decls.length] = entry;
    else st.d.decls[i] = entry;
    ruleChanged(st.rule);
  }
  function ruleRemoveDecl(st, p) {
    if (checksValues(st.rule)) {
      const removed = N.ruleDecls(4, declsFlat(st.d.decls), p);
      if (removed === null) return "";
      st.d.decls = flatDecls(removed[1]);
      ruleChanged(st.rule);
      return removed[0];
    }
    const i = ruleDeclIndex(st.d, p);
    if (i < 0) return "";
    const old = st.d.decls[i].value;
    listRemove(st.d.decls, i);
    ruleChanged(st.rule);
    return old;
  }
  // A rule changed: its sheet's text takes the new text of the top-level
  // rule that holds it, in its place.
  function ruleChanged(rule) {
    let top = rule;
    while (top.parentRule) top = top.parentRule;
    top[RULE_RAW] = undefined;
    const sheet = top[RULE_SHEET], rules = sheet === undefined ? undefined : sheet[SHEET_RULES];
    if (rules === undefined) return;
    let index = -1;
    for (let i = 0; i < rules.length; i++) {
      if (rules[i] === top) {
        index = i;
        break;
      }
    }
    if (index < 0) return;
    if (writtenAsLeft(sheet, rules)) {
      const written = sheet[SHEET_WRITTEN];
      if (N.sheetSplice(writtenTarget(sheet, written), written.kind, index, 1, rulePiece(top))) {
        if (written.kind === 0) gen++;
        return;
      }
    }
    flushSheet(sheet);
  }

  // How a style sheet text ends as the tokenizer reads it: `close` is the
  // text that ends what it leaves open (a string, a comment, blocks, a
  // rule's prelude without its block), `rules` how many top-level rules it
  // completes (natively: insertRule reads every rule's text so).
  function sheetEnd(text) {
    const end = N.sheetEnd(text);
    return { close: end[0], rules: end[1] };
  }

  // A sheet's rules (those of its text, then as script changed them) and
  // the text before them, under keys pages do not reach by name. The text
  // is read into rules at the first use of the rules.
  const SHEET_RULES = PrivateSymbol("larkspan.sheetRules"), SHEET_BASE = PrivateSymbol("larkspan.sheetBase");
  const SHEET_UNREAD = PrivateSymbol("larkspan.sheetUnread"), SHEET_HREF = PrivateSymbol("larkspan.sheetHref");
  // The URL that answered a link's sheet, which its url()s resolve against.
  const SHEET_ANSWERED = PrivateSymbol("larkspan.sheetAnswered");
  // Whether a script disabled the sheet, and its media list once asked for.
  const SHEET_OFF = PrivateSymbol("larkspan.sheetOff"), SHEET_MEDIA = PrivateSymbol("larkspan.sheetMedia");
  // What the sheet last wrote while it is what writing the whole text
  // again would give: its kind (0 a style element's text, 1 a constructed
  // sheet's, 2 a link's edited text), the owner element, for a style
  // element the Text node made (whose wrapper, kept here, keeps the node's
  // id from reuse), and the number of rules the text holds; undefined once
  // a rule's cssText was given since.
  const SHEET_WRITTEN = PrivateSymbol("larkspan.sheetWritten");
  // The sheet's owner element (a style or link element), and for a link's
  // sheet true; on a link element, the sheet it has now (one made for an
  // earlier URL no longer writes).
  const SHEET_OWNER = PrivateSymbol("larkspan.sheetOwner"), SHEET_LINK = PrivateSymbol("larkspan.sheetLink");
  const LINK_SHEET_NOW = PrivateSymbol("larkspan.linkSheetNow");
  // Where a written text of that kind lies for N.sheetSplice.
  function writtenTarget(sheet, written) { return written.kind === 1 ? sheet[SHEET_ID] : written.owner[ID]; }
  // The sheet's text read into its rules: the rules' pieces hold all of it
  // (what is no rule goes with the rule after it, or the last), the head
  // only a text with no rules.
  function readSheetText(sheet, rules) {
    const read = parseRules(sheet[SHEET_BASE], sheet, null, false);
    rules.length = 0;
    for (let i = 0; i < read.length; i++) rules[i] = read[i];
    if (read.length > 0) sheet[SHEET_BASE] = "";
  }
  function sheetRules(sheet, what) {
    const rules = sheet[SHEET_RULES];
    if (rules === undefined) throw new TypeError("Illegal invocation");
    if (sheet[SHEET_FOREIGN]) throw domErr("SecurityError", what);
    if (sheet[SHEET_UNREAD]) {
      if (sheet[SHEET_LINK]) {
        // Another origin's sheet, or one whose answer came through another
        // origin, applies to the page, but the page does not read it.
        const owner = sheet[SHEET_OWNER][ID], href = String(sheet.href);
        const got = N.linkSheet(href, N.attr(owner, "integrity"), N.attr(owner, "crossorigin"));
        if (got === null || (got === undefined && N.sheetForeign(href))) throw domErr("SecurityError", what);
        // Until it loads, its rules are those a script put in.
        if (got === undefined) return rules;
        sheet[SHEET_BASE] = got[0];
        sheet[SHEET_ANSWERED] = got[1];
      }
      sheet[SHEET_UNREAD] = false;
      readSheetText(sheet, rules);
    }
    return rules;
  }
  // A rule's piece of its sheet's text: as the text held it while it is
  // unchanged, else a line feed and its cssText, closed as its end would
  // close it.
  function rulePiece(rule) {
    const raw = rule[RULE_RAW];
    if (raw !== undefined) return raw;
    const text = String(rule.cssText);
    return "\n" + text + sheetEnd(text).close;
  }
  // The sheet's text goes to its owner element or, for a constructed sheet,
  // to the page: its head, the base text, closed when rules follow (a block
  // or a comment it leaves open would take them along), then the rules'
  // pieces.
  function flushSheet(sheet) {
    const rules = sheet[SHEET_RULES];
    let head = sheet[SHEET_BASE];
    if (rules.length > 0) head += sheetEnd(head).close;
    const pieces = [];
    for (let i = 0; i < rules.length; i++) pieces[i] = rulePiece(rules[i]);
    if (sheet[SHEET_ID] !== undefined && sheet[SHEET_OFF]) {
      // A disabled constructed sheet gives the page no rules.
      N.sheetPut(sheet[SHEET_ID], "", []);
      sheet[SHEET_WRITTEN] = undefined;
    } else if (sheet[SHEET_ID] !== undefined) {
      N.sheetPut(sheet[SHEET_ID], head, pieces);
      sheet[SHEET_WRITTEN] = { kind: 1, owner: null, text: null, count: pieces.length };
    } else if (sheet[SHEET_LINK]) {
      // A link's sheet not loaded yet keeps a script's rules to itself; an
      // earlier URL's sheet writes nothing.
      const owner = sheet[SHEET_OWNER];
      if (sheet[SHEET_UNREAD] || owner[LINK_SHEET_NOW] !== sheet) return;
      N.linkSheetPut(owner[ID], head, pieces, String(sheet.href), sheet[SHEET_ANSWERED]);
      sheet[SHEET_WRITTEN] = { kind: 2, owner, text: null, count: pieces.length };
    } else if (sheet[SHEET_OWNER]) {
      const owner = sheet[SHEET_OWNER], made = N.sheetWrite(owner[ID], head, pieces);
      sheet[SHEET_WRITTEN] = made < 0 ? undefined : { kind: 0, owner, text: W(made), count: pieces.length };
      gen++;
    }
  }
  // The rules list changed in place (an array's copyWithin moves a plain
  // array's items at once): `item` put in at `index`, or the rule there
  // taken out.
  const listCopyWithin = callOf(Array.prototype.copyWithin);
  function listInsert(list, index, item) {
    const n = list.length;
    list[n] = item;
    if (index < n) {
      listCopyWithin(list, index + 1, index, n);
      list[index] = item;
    }
  }
  function listRemove(list, index) {
    listCopyWithin(list, index, index + 1);
    list.length--;
  }
  // Whether the sheet's text is as it last wrote it, with its rules (which
  // the page can change only through the sheet, or by the length of the
  // list) and its writing place the same.
  function writtenAsLeft(sheet, rules) {
    const written = sheet[SHEET_WRITTEN];
    if (written === undefined || written.count !== rules.length) return false;
    const kind = written.kind;
    return kind === 1 || (sheet[SHEET_OWNER] === written.owner && (kind === 0 || written.owner[LINK_SHEET_NOW] === sheet));
  }
  // Puts the new rule `made` at `index` of the sheet's rules, or takes the
  // rule at `index` out (made undefined), and makes the same change in the
  // sheet's text where it lies when the text is as the sheet left it (the
  // same text as writing it whole again): answers whether it was, else
  // changes nothing. A change to or from no rules changes the head too and
  // is written whole.
  function spliceRule(sheet, rules, index, made) {
    if (rules.length === (made === undefined ? 1 : 0) || !writtenAsLeft(sheet, rules)) return false;
    // A page's own cssText accessor may change the sheet while it runs.
    const piece = made === undefined ? undefined : rulePiece(made);
    if (!writtenAsLeft(sheet, rules) || index >= rules.length + (made === undefined ? 0 : 1)) return false;
    const written = sheet[SHEET_WRITTEN], kind = written.kind;
    const target = kind === 1 ? sheet[SHEET_ID] : written.owner[ID];
    if (!N.sheetSplice(target, kind, index, made === undefined ? 1 : 0, piece)) return false;
    if (made === undefined) listRemove(rules, index);
    else listInsert(rules, index, made);
    written.count = rules.length;
    if (kind === 0) gen++;
    return true;
  }
  // The sheet of element `owner`: a style element's (href null) or a link's
  // (loaded from `href`).
  const OWNED_SHEET = PrivateSymbol("larkspan.ownedSheet");
  function ownedSheet(owner, href) {
    const sheet = new CSSStyleSheet(OWNED_SHEET, owner, href);
    if (href !== null) defineProp(owner, LINK_SHEET_NOW, { value: sheet, writable: true, configurable: true });
    return sheet;
  }
  function sheetHref(sheet) { return sheet[SHEET_HREF]; }
  class CSSStyleSheet {
    constructor(options) {
      // A page's new CSSStyleSheet() is a constructed sheet; elements' sheets
      // come from ownedSheet.
      const owned = options === OWNED_SHEET, owner = owned ? arguments[1] : null;
      const href = owned ? arguments[2] : null;
      // An imported sheet has the @import rule that brought it in, and no owner.
      const ownerRule = owned && arguments[3] !== undefined ? arguments[3] : null;
      defineProp(this, SHEET_OWNER, { value: owner });
      defineProp(this, SHEET_OWNER_RULE, { value: ownerRule });
      defineProp(this, SHEET_FOREIGN, { value: false, writable: true });
      defineProp(this, SHEET_LINK, { value: owned && href !== null && ownerRule === null });
      defineProp(this, SHEET_HREF, { value: href });
      defineProp(this, SHEET_ANSWERED, { value: "", writable: true });
      defineProp(this, SHEET_RULES, { value: ruleList() });
      defineProp(this, SHEET_BASE, { value: owned && href === null ? N.tc(owner[ID]) : "", writable: true });
      defineProp(this, SHEET_UNREAD, { value: true, writable: true });
      defineProp(this, SHEET_OFF, { value: false, writable: true });
      this.type = "text/css";
      this.title = null;
      if (!owned) defineProp(this, SHEET_ID, { value: nextSheetId++ });
    }
    get ownerNode() {
      if (this[SHEET_RULES] === undefined) throw new TypeError("Illegal invocation");
      return this[SHEET_OWNER];
    }
    get ownerRule() {
      if (this[SHEET_RULES] === undefined) throw new TypeError("Illegal invocation");
      return this[SHEET_OWNER_RULE];
    }
    get parentStyleSheet() {
      if (this[SHEET_RULES] === undefined) throw new TypeError("Illegal invocation");
      const rule = this[SHEET_OWNER_RULE];
      return rule === null ? null : rule.parentStyleSheet;
    }
    get href() {
      if (this[SHEET_RULES] === undefined) throw new TypeError("Illegal invocation");
      return this[SHEET_HREF];
    }
    get disabled() {
      const off = this[SHEET_OFF];
      if (off === undefined) throw new TypeError("Illegal invocation");
      return off;
    }
    // A disabled sheet keeps its rules but leaves the cascade.
    set disabled(v) {
      if (this[SHEET_OFF] === undefined) throw new TypeError("Illegal invocation");
      v = !!v;
      if (this[SHEET_OFF] === v) return;
      this[SHEET_OFF] = v;
      if (this[SHEET_ID] !== undefined) flushSheet(this);
      else if (this[SHEET_OWNER]) N.sheetOff(this[SHEET_OWNER][ID], v);
    }
    // The owner's media attribute (none for other sheets).
    get media() {
      const owner = this[SHEET_OWNER];
      if (this[SHEET_MEDIA] === undefined) {
        defineProp(this, SHEET_MEDIA, { value: mediaList(() => {
          const m = owner ? N.attr(owner[ID], "media") : null;
          return m === null || m === undefined ? "" : mediaText(m);
        }, v => {
          if (owner) owner.setAttribute("media", v);
        }) });
      }
      return this[SHEET_MEDIA];
    }
    get cssRules() {
      return sheetRules(this, "Failed to read the 'cssRules' property from 'CSSStyleSheet': Cannot access rules");
    }
    get rules() {
      return sheetRules(this, "Failed to read the 'rules' property from 'CSSStyleSheet': Cannot access rules");
    }
    insertRule(rule, index) {
      const rules = sheetRules(this,
        "Failed to execute 'insertRule' on 'CSSStyleSheet': Cannot access StyleSheet to insertRule");
      index = index === undefined ? 0 : Math.trunc(Number(index)) || 0;
      if (index < 0 || index > rules.length) throw domErr("IndexSizeError", "IndexSizeError");
      rule = String(rule);
      // A text that is more than one rule, or leaves a block, string or
      // comment open, would run on into the rules after it.
      const end = sheetEnd(rule);
      if (end.close !== "" || end.rules > 1) {
        throw domErr("SyntaxError", "Failed to execute 'insertRule' on 'CSSStyleSheet': Failed to parse the rule '" +
          rule + "'.");
      }
      const made = insertedRule(rule, this);
      // @charset, @import and @namespace rules stand before all others.
      const head = t => t === 2 || t === 3 || t === 10;
      if ((!head(made.type) && index < rules.length && head(rules[index].type)) ||
          (head(made.type) && index > 0 && !head(rules[index - 1].type))) {
        throw domErr("HierarchyRequestError", "Failed to execute 'insertRule' on 'CSSStyleSheet': Failed to insert the rule.");
      }
      if (spliceRule(this, rules, index, made)) return index;
      listInsert(rules, index, made);
      flushSheet(this);
      return index;
    }
    deleteRule(i) {
      const rules = sheetRules(this,
        "Failed to execute 'deleteRule' on 'CSSStyleSheet': Cannot access StyleSheet to deleteRule");
      // Counted from the end when negative, as an array's splice counts.
      i = Math.trunc(Number(i)) || 0;
      if (i < 0) i = i + rules.length < 0 ? 0 : i + rules.length;
      if (i < rules.length) {
        if (spliceRule(this, rules, i)) return;
        listRemove(rules, i);
      }
      flushSheet(this);
    }
    addRule(selector, style, index) {
      return this.insertRule(selector + " { " + style + " }", index === undefined ? this.cssRules.length : index);
    }
    removeRule(i) { this.deleteRule(i); }
    replaceSync(text) {
      const rules = sheetRules(this);
      this[SHEET_BASE] = String(text);
      readSheetText(this, rules);
      flushSheet(this);
    }
    replace(text) {
      this.replaceSync(text);
      return Promise.resolve(this);
    }
  }

  const CSS = {
    supports(prop, value) {
      if (value === undefined) {
        const text = String(prop).trim();
        const selector = /^selector\(/i.exec(text);
        if (selector) {
          try {
            N.matches(0, text.slice(selector[0].length, text.length - 1));
            return true;
          } catch (e) {
            return false;
          }
        }
        // "name: value", optionally in parentheses; read by slicing, not by a
        // backtracking pattern, so a long text costs linear time.
        let body = text.startsWith("(") ? text.slice(1) : text;
        if (body.endsWith(")")) body = body.slice(0, -1);
        const colon = body.indexOf(":");
        const name = colon < 0 ? "" : body.slice(0, colon).trim();
        if (!/^[A-Za-z0-9_-]+$/.test(name)) return false;
        return CSS.supports(name, body.slice(colon + 1).trim());
      }
      const name = String(prop).toLowerCase();
      return (name.startsWith("--") || isKnownProp(name)) && String(value).trim() !== "";
    },
    escape(s) {
      if (arguments.length === 0) {
        throw new TypeError("Failed to execute 'escape' on 'CSS': 1 argument required, but only 0 present.");
      }
      s = String(s);
      let out = "";
      for (let i = 0; i < s.length; i++) {
        const c = s.charCodeAt(i);
        const digit = c >= 0x30 && c <= 0x39;
        if (c === 0) out += "\uFFFD";
        else if ((c >= 1 && c <= 31) || c === 127 || (digit && i === 0) || (digit && i === 1 && s[0] === "-")) {
          out += "\\" + c.toString(16) + " ";
        } else if (c === 0x2d && i === 0 && s.length === 1) out += "\\-";
        else if (c >= 128 || c === 0x2d || c === 0x5f || digit || /[A-Za-z]/.test(s[i])) out += s[i];
        else out += "\\" + s[i];
      }
      return out;
    },
    registerProperty() {},
    px(n) { return String(n) + "px"; },
    highlights: new Map(),
  };

  defineProp(CSS, Symbol.toStringTag, { value: "CSS", configurable: true });
  for (const [k, v] of Object.entries({ CSSStyleDeclaration, CSS2Properties: CSSStyleDeclaration, CSSStyleSheet,
    StyleSheet: CSSStyleSheet, CSSRule, CSSStyleRule, CSSGroupingRule, CSSConditionRule, CSSMediaRule,
    CSSSupportsRule, CSSPageRule, CSSImportRule, CSSFontFaceRule, CSSKeyframesRule, CSSKeyframeRule,
    CSSNamespaceRule, CSSNestedDeclarations, CSSFontFaceDescriptors: CSSStyleDeclaration, CSS })) {
    expose(k, v);
  }
