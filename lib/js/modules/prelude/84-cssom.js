// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- CSS object model: style declarations, style sheets and the CSS object ----
  // The words of a list written in the source over lines of spaced words.
  const wordList = N.words;
  const CSS_PROPS = wordList(`
    align-content align-items align-self all animation animation-delay animation-direction animation-duration
    animation-fill-mode animation-iteration-count animation-name animation-play-state animation-timing-function
    appearance aspect-ratio backdrop-filter backface-visibility background background-attachment
    background-blend-mode background-clip background-color background-image background-origin background-position
    background-position-x background-position-y background-repeat background-size block-size border border-block
    border-block-end border-block-start border-bottom border-bottom-color border-bottom-left-radius
    border-bottom-right-radius border-bottom-style border-bottom-width border-collapse border-color
    border-end-end-radius border-end-start-radius border-image border-inline border-inline-end border-inline-start
    border-left border-left-color border-left-style border-left-width border-radius border-right border-right-color
    border-right-style border-right-width border-spacing border-start-end-radius border-start-start-radius
    border-style border-top border-top-color border-top-left-radius border-top-right-radius border-top-style
    border-top-width border-width bottom box-decoration-break box-shadow box-sizing break-after break-before
    break-inside caption-side caret-color clear clip clip-path color color-scheme column-count column-fill
    column-gap column-rule column-span column-width columns contain contain-intrinsic-block-size
    contain-intrinsic-height contain-intrinsic-inline-size contain-intrinsic-size contain-intrinsic-width container
    container-name container-type content content-visibility counter-increment counter-reset counter-set cursor
    direction display empty-cells fill
    fill-opacity fill-rule filter flex flex-basis flex-direction flex-flow flex-grow flex-shrink flex-wrap float
    font font-family font-feature-settings font-kerning font-size font-size-adjust font-stretch font-style
    font-variant font-variant-numeric font-variation-settings font-weight gap grid grid-area grid-auto-columns
    grid-auto-flow grid-auto-rows grid-column grid-column-end grid-column-gap grid-column-start grid-gap grid-row
    grid-row-end grid-row-gap grid-row-start grid-template grid-template-areas grid-template-columns
    grid-template-rows height hyphens image-rendering inline-size inset inset-block inset-inline isolation
    justify-content justify-items justify-self left letter-spacing line-break line-clamp line-height list-style
    list-style-image list-style-position list-style-type margin margin-block margin-block-end margin-block-start
    margin-bottom margin-inline margin-inline-end margin-inline-start margin-left margin-right margin-top marker
    mask mask-image mask-position mask-repeat mask-size max-block-size max-height max-inline-size max-width
    min-block-size min-height min-inline-size min-width mix-blend-mode object-fit object-position offset opacity
    order orphans outline outline-color outline-offset outline-style outline-width overflow overflow-anchor
    overflow-wrap overflow-x overflow-y overscroll-behavior overscroll-behavior-x overscroll-behavior-y padding
    padding-block padding-block-end padding-block-start padding-bottom padding-inline padding-inline-end
    padding-inline-start padding-left padding-right padding-top page-break-after page-break-before page-break-inside
    perspective perspective-origin place-content place-items place-self pointer-events position quotes resize right
    rotate row-gap scale scroll-behavior scroll-margin scroll-margin-top scroll-padding scroll-padding-top
    scroll-snap-align scroll-snap-type scrollbar-color scrollbar-gutter scrollbar-width shape-outside speak stroke
    stroke-dasharray stroke-dashoffset stroke-linecap stroke-linejoin stroke-opacity stroke-width tab-size
    table-layout text-align text-align-last text-anchor text-decoration text-decoration-color text-decoration-line
    text-decoration-style text-decoration-thickness text-emphasis text-indent text-orientation text-overflow
    text-rendering text-shadow text-size-adjust text-transform text-underline-offset text-underline-position
    text-wrap top touch-action transform transform-box transform-origin transform-style transition transition-delay
    transition-duration transition-property transition-timing-function translate unicode-bidi user-select
    vertical-align visibility white-space widows width will-change word-break word-spacing word-wrap writing-mode
    z-index zoom
`);
  const VENDOR_PROPS = wordList(`
    -webkit-transform -webkit-transition -webkit-animation -webkit-appearance -webkit-user-select -webkit-box-orient
    -webkit-line-clamp -webkit-overflow-scrolling -webkit-font-smoothing -webkit-tap-highlight-color
    -webkit-text-size-adjust -webkit-mask-image -webkit-backdrop-filter -webkit-transform-origin
    -webkit-transition-duration -webkit-box-flex -webkit-flex -moz-transform -moz-transition -moz-appearance
    -moz-user-select -ms-transform -ms-flex -ms-user-select -o-transform -o-transition
`);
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
  // Writes the text a change of the declarations left: the attribute goes
  // when the text is empty.
  function writeStyleText(st, text) {
    if (text === "") rmAttr(st.id, "style");
    else setPlainAttr(st.id, "style", text);
  }
  // The inline style of an element over its style attribute, or a read-only
  // computed style over the page's computed values.
  class CSSStyleDeclaration {
    constructor() { illegal(); }
    get length() {
      const st = styleState(this);
      return st.computed ? CSS_PROPS.length : N.declName(this, -1);
    }
    item(i) {
      const st = styleState(this);
      i = Math.trunc(Number(i));
      if (st.computed) return CSS_PROPS[i] || "";
      const name = i >= 0 ? N.declName(this, i) : undefined;
      return name === undefined ? "" : name;
    }
    getPropertyValue(p) {
      const st = styleState(this);
      p = propName(p);
      if (!st.computed) return N.declGet(this, p, false);
      if (st.pseudo) return p === "content" ? "none" : "";
      const v = N.cstyle(st.id, p);
      if (v !== undefined && v !== null) return v;
      const own = N.styleAttrValue(st.id, p, strLower);
      if (own !== undefined) return own;
      return hasOwn(COMPUTED_DEFAULTS, p) ? COMPUTED_DEFAULTS[p] : "";
    }
    getPropertyPriority(p) {
      const st = styleState(this);
      if (st.computed) return "";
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
      return st.computed ? "" : N.declCss(this);
    }
    set cssText(v) {
      const st = styleState(this);
      if (st.computed) return;
      const plain = plainWrites(), text = N.declSetText(this, String(v), plain);
      if (!plain) writeStyleText(st, text);
    }
    get parentRule() { return null; }
    get cssFloat() { return this.getPropertyValue("float"); }
    set cssFloat(v) { this.setProperty("float", v); }
    *[Symbol.iterator]() {
      for (let i = 0; i < this.length; i++) yield this.item(i);
    }
  }
  // setProperty of the declaration `self` (state `st`) after the checks,
  // with the property name in its compared form.
  function setDecl(self, st, p, v, prio) {
    if (v === null || v === undefined || v === "") {
      self.removeProperty(p);
      return;
    }
    v = String(v);
    const important = prio !== undefined && prio !== null && strLower(String(prio)) === "important";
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
    const state = { __proto__: null, id, computed: !!computed, pseudo: !!pseudo };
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
  // of a link element (rules kept in script) or a constructed one (its text
  // goes to the page under its sheet id).
  let nextSheetId = 1;
  class CSSRule {
    constructor() { illegal(); }
  }
  defConstants(CSSRule, { STYLE_RULE: 1, CHARSET_RULE: 2, IMPORT_RULE: 3, MEDIA_RULE: 4, FONT_FACE_RULE: 5,
    PAGE_RULE: 6, KEYFRAMES_RULE: 7, KEYFRAME_RULE: 8, SUPPORTS_RULE: 12 });
  // The text a rule was made from: insertRule takes only texts that leave
  // nothing open, so while its cssText is that text, it needs no closing.
  const RULE_MADE_TEXT = PrivateSymbol("larkspan.ruleMadeText");
  // A rule's cssText as last given, and the sheet it was made for.
  const RULE_TEXT = PrivateSymbol("larkspan.ruleText"), RULE_SHEET = PrivateSymbol("larkspan.ruleSheet");
  // A cssText the page gives a rule goes to the sheet at its next change,
  // written whole.
  accessor(CSSRule.prototype, "cssText", function () { return this[RULE_TEXT]; }, function (v) {
    this[RULE_TEXT] = v;
    const sheet = this[RULE_SHEET];
    if (sheet !== undefined) sheet[SHEET_WRITTEN] = undefined;
  });
  function makeRule(text, sheet) {
    const rule = Object.create(CSSRule.prototype);
    const brace = strIndexOf(text, "{");
    defineProp(rule, RULE_TEXT, { value: text, writable: true });
    defineProp(rule, RULE_SHEET, { value: sheet });
    defineProp(rule, RULE_MADE_TEXT, { value: text });
    rule.parentStyleSheet = sheet;
    rule.type = strLower(strSlice(text, 0, 6)) === "@media" ? 4 : text[0] === "@" ? 0 : 1;
    rule.selectorText = brace < 0 ? "" : strTrim(strSlice(text, 0, brace));
    return rule;
  }
  // How a style sheet text ends as the tokenizer reads it: `close` is the
  // text that ends what it leaves open (a string, a comment, blocks, a
  // rule's prelude without its block), `rules` how many top-level rules it
  // completes (natively: insertRule reads every rule's text so).
  function sheetEnd(text) {
    const end = N.sheetEnd(text);
    return { close: end[0], rules: end[1] };
  }

  // A sheet's rules added by script and the text they follow, under keys
  // pages do not reach by name.
  const SHEET_RULES = PrivateSymbol("larkspan.sheetRules"), SHEET_BASE = PrivateSymbol("larkspan.sheetBase");
  // What the sheet last wrote while it is what writing the whole text
  // again would give: for a style element the element and the Text node
  // made (whose wrapper, kept here, keeps the node's id from reuse), and
  // the number of rules the text holds; undefined once a rule's cssText
  // was given since.
  const SHEET_WRITTEN = PrivateSymbol("larkspan.sheetWritten");
  function sheetRules(sheet) {
    const rules = sheet[SHEET_RULES];
    if (rules === undefined) throw new TypeError("Illegal invocation");
    return rules;
  }
  // A rule's piece of its sheet's text: a line feed and its cssText, closed
  // as its end would close it when the page has replaced the text (a text
  // insertRule took leaves nothing open).
  function rulePiece(rule) {
    const text = String(rule.cssText);
    return "\n" + text + (text === rule[RULE_MADE_TEXT] ? "" : sheetEnd(text).close);
  }
  // The sheet's text goes to its owner element or, for a constructed sheet,
  // to the page: its head, the base text, closed when rules follow (a block
  // or a comment it leaves open would take them along), then the rules'
  // pieces.
  function flushSheet(sheet) {
    const rules = sheetRules(sheet);
    let head = sheet[SHEET_BASE];
    if (rules.length > 0) head += sheetEnd(head).close;
    const pieces = [];
    for (let i = 0; i < rules.length; i++) pieces[i] = rulePiece(rules[i]);
    if (sheet[SHEET_ID] !== undefined) {
      N.sheetPut(sheet[SHEET_ID], head, pieces);
      sheet[SHEET_WRITTEN] = { owner: null, text: null, count: pieces.length };
    } else if (sheet.ownerNode) {
      const owner = sheet.ownerNode, made = N.sheetWrite(owner[ID], head, pieces);
      sheet[SHEET_WRITTEN] = made < 0 ? undefined : { owner, text: W(made), count: pieces.length };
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
    return written !== undefined && written.count === rules.length &&
      (written.owner === null || sheet.ownerNode === written.owner);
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
    const written = sheet[SHEET_WRITTEN], constructed = written.owner === null;
    const target = constructed ? sheet[SHEET_ID] : written.owner[ID];
    if (!N.sheetSplice(target, constructed, index, made === undefined ? 1 : 0, piece)) return false;
    if (made === undefined) listRemove(rules, index);
    else listInsert(rules, index, made);
    written.count = rules.length;
    if (!constructed) gen++;
    return true;
  }
  class CSSStyleSheet {
    constructor(owner, href) {
      const constructed = owner === undefined || (typeof owner === "object" && owner !== null && !isNode(owner));
      this.ownerNode = constructed ? null : owner;
      this.href = constructed || href === undefined ? null : href;
      defineProp(this, SHEET_RULES, { value: [] });
      defineProp(this, SHEET_BASE, { value: !constructed && owner ? N.tc(owner[ID]) : "", writable: true });
      this.disabled = false;
      this.type = "text/css";
      this.title = null;
      this.media = { mediaText: "", length: 0 };
      if (constructed) defineProp(this, SHEET_ID, { value: nextSheetId++ });
    }
    get cssRules() { return sheetRules(this); }
    get rules() { return sheetRules(this); }
    insertRule(rule, index) {
      const rules = sheetRules(this);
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
      const made = makeRule(rule, this);
      if (spliceRule(this, rules, index, made)) return index;
      listInsert(rules, index, made);
      flushSheet(this);
      return index;
    }
    deleteRule(i) {
      const rules = sheetRules(this);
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
      return this.insertRule(selector + " { " + style + " }", index === undefined ? sheetRules(this).length : index);
    }
    removeRule(i) { this.deleteRule(i); }
    replaceSync(text) {
      const rules = sheetRules(this);
      this[SHEET_BASE] = String(text);
      rules.length = 0;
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
    StyleSheet: CSSStyleSheet, CSSRule, CSSStyleRule: CSSRule, CSSMediaRule: CSSRule, CSS })) {
    expose(k, v);
  }
