// A section of the prelude's init function, which opens in 00-opening.js: the
// files of this folder join in name order into the one module prelude.js.
  // ---- forms: the form controls, constraint validation and submission ----
  // A control's defaults are its content attributes ("value", "checked",
  // "selected", a textarea's text). What the user or a script sets apart
  // from them (a typed value, a ticked box, a chosen option) is the
  // control's state, kept by the browser, which shows and submits it:
  // N.ctlState reads it, N.setCtlState sets it, and no state means the
  // defaults show. The custom validity message, the indeterminate flag and
  // the selection live on the wrapper.
  const INPUT_TYPES = new SafeSet(["hidden", "text", "search", "tel", "url", "email", "password", "date", "month",
    "week", "time", "datetime-local", "number", "range", "color", "checkbox", "radio", "file", "submit", "image",
    "reset", "button"]);
  const ONE_LINE_TYPES = new SafeSet(["text", "search", "tel", "password", "url", "email"]);
  const DATE_TYPES = new SafeSet(["date", "datetime-local", "month", "time"]);
  const SUBMIT_TYPES = new SafeSet(["submit", "image", "reset", "button"]);
  const controlState = new SafeWeakMap();
  function stateOf(el) {
    let st = controlState.get(el);
    if (!st) controlState.set(el, st = { custom: "", indeterminate: false, start: undefined, end: undefined });
    return st;
  }
  function controlType(id) {
    const t = N.attr(id, "type");
    const low = t === undefined ? "text" : asciiLower(t);
    return INPUT_TYPES.has(low) ? low : "text";
  }
  function asciiLower(s) { return s.replace(/[A-Z]+/g, c => c.toLowerCase()); }
  // The form an element belongs to: the form its "form" attribute names in
  // the element's own tree (a shadow tree's ids are its own; none while the
  // element is not connected), else its nearest form ancestor.
  function ownerForm(id) {
    const named = N.attr(id, "form");
    if (named !== undefined) {
      if (!N.conn(id)) return null;
      // An empty value names no element: an empty id is no id at all.
      const f = named === "" ? -1 : N.byId(N.root(id), named);
      return f >= 0 && N.tag(f) === "form" ? W(f) : null;
    }
    for (let p = N.par(id); p >= 0; p = N.par(p)) if (N.tag(p) === "form") return W(p);
    return null;
  }
  function textOr(v) { return v === undefined || v === null ? "" : String(v); }
  // Types whose value is their attribute ("default" and "default/on" value modes).
  const ATTRIBUTE_VALUE_TYPES = new SafeSet(["checkbox", "radio", "hidden", "submit", "image", "reset", "button"]);
  function checkedOf(id) {
    const st = N.ctlState(id);
    return st === undefined ? N.hasAttr(id, "checked") : st === "on";
  }
  // Elements below `id` in tree order.
  // A copy of a node takes the states of the text fields, boxes and radios
  // in it: what was typed or ticked.
  function copyControlStates(from, to, deep) {
    const isControl = k => N.nt(k) === 1 && (N.tag(k) === "input" || N.tag(k) === "textarea");
    const all = () => true;
    const a = deep ? [from, ...elementsBelow(from, all)] : [from], b = deep ? [to, ...elementsBelow(to, all)] : [to];
    for (let k = 0; k < a.length && k < b.length; k++) {
      if (!isControl(a[k])) continue;
      const st = N.ctlState(a[k]);
      if (st !== undefined) N.setCtlState(b[k], st);
    }
  }
  function elementsBelow(id, keep) {
    const out = [];
    const walk = p => {
      for (let k = N.fe(p); k >= 0; k = N.ne(k)) {
        if (keep(k)) out.push(k);
        walk(k);
      }
    };
    walk(id);
    return out;
  }
  function isDisabled(id) {
    if (N.hasAttr(id, "disabled")) return true;
    for (let p = N.par(id); p >= 0; p = N.par(p)) if (N.tag(p) === "fieldset" && N.hasAttr(p, "disabled")) return true;
    return false;
  }
  function intAttr(id, name) {
    const v = N.attr(id, name);
    return v !== undefined && /^[\t\n\f\r ]*[+-]?\d/.test(v) ? parseInt(v, 10) : undefined;
  }

  // ---- constraint validation ----
  function radioGroup(el) {
    const id = el[ID];
    const name = N.attr(id, "name");
    if (!name) return [el];
    const form = el.form;
    return elementsBelow(form ? form[ID] : N.root(id), k => N.tag(k) === "input" &&
      asciiLower(N.attr(k, "type") || "") === "radio" && N.attr(k, "name") === name).map(W).filter(r => r.form === form);
  }
  // Patterns compile with the Unicode-sets flag where the engine has it, else
  // with the Unicode flag.
  const PATTERN_FLAGS = (() => {
    try {
      return new RegExp("", "v") && "v";
    } catch (_) {
      return "u";
    }
  })();
  function patternMismatch(pattern, value) {
    let re;
    try {
      // The pattern must compile by itself, so that one like "a)(b" cannot
      // close the wrapping group and still count.
      new RegExp(pattern, PATTERN_FLAGS);
      re = new RegExp("^(?:" + pattern + ")$", PATTERN_FLAGS);
    } catch (_) {
      return false;  // a pattern that does not compile is ignored
    }
    return !re.test(value);
  }
  function isAbsoluteUrl(text) {
    if (typeof N.url === "function") return N.url(text) !== undefined;
    return /^[a-z][a-z0-9+.-]*:\S*$/i.test(text);
  }
  function validityOf(el) {
    const id = el[ID];
    const v = { valid: true, valueMissing: false, typeMismatch: false, patternMismatch: false, tooLong: false,
      tooShort: false, rangeUnderflow: false, rangeOverflow: false, stepMismatch: false, badInput: false,
      customError: stateOf(el).custom !== "" };
    const tag = N.tag(id);
    const type = tag === "input" ? controlType(id) : "";
    if (N.hasAttr(id, "required") && !isDisabled(id)) {
      if (type === "checkbox") v.valueMissing = !checkedOf(id);
      else if (type === "radio") v.valueMissing = !radioGroup(el).some(r => checkedOf(r[ID]));
      else v.valueMissing = el.value === "";
    }
    const value = tag === "input" ? el.value : "";
    if (value !== "") {
      if (type === "email") v.typeMismatch = !/^[^\s@]+@[^\s@]+$/.test(value);
      if (type === "url") v.typeMismatch = !isAbsoluteUrl(value);
      const pattern = N.attr(id, "pattern");
      if (pattern) v.patternMismatch = patternMismatch(pattern, value);
      const max = intAttr(id, "maxlength");
      const min = intAttr(id, "minlength");
      v.tooLong = max !== undefined && max >= 0 && value.length > max;
      v.tooShort = min !== undefined && min >= 0 && value.length < min;
    }
    v.valid = !(v.valueMissing || v.typeMismatch || v.patternMismatch || v.tooLong || v.tooShort || v.customError);
    return v;
  }
  function willValidate(el) {
    return !isDisabled(el[ID]) && !["hidden", "button", "reset"].includes(el.type);
  }
  function checkControl(el) {
    if (validityOf(el).valid) return true;
    fire(el, "invalid", { cancelable: true });
    return false;
  }
  // Members every control shares: input, textarea, button, select and output.
  // Each class gets its own function objects.
  const controlMembers = () => ({
    form: { get() { return ownerForm(this[ID]); } },
    name: { get() { return N.attr(this[ID], "name") || ""; }, set(v) { setAttr(this[ID], "name", String(v)); } },
    disabled: {
      get() { return isDisabled(this[ID]); },
      set(v) { if (v) setAttr(this[ID], "disabled", ""); else rmAttr(this[ID], "disabled"); },
    },
    validity: { get() { return validityOf(this); } },
    validationMessage: {
      get() {
        const v = validityOf(this);
        if (v.valid) return "";
        if (stateOf(this).custom !== "") return stateOf(this).custom;
        return v.valueMissing ? "Please fill out this field." : "Please match the requested format.";
      },
    },
    willValidate: { get() { return willValidate(this); } },
    labels: {
      get() {
        const id = this[ID];
        const own = N.attr(id, "id");
        const ids = own ? elementsBelow(0, k => N.tag(k) === "label" && N.attr(k, "for") === own) : [];
        for (let p = N.par(id); p >= 0; p = N.par(p)) {
          if (N.tag(p) === "label") {
            if (!ids.includes(p)) ids.push(p);
            break;
          }
        }
        return nodeList(ids);
      },
    },
  });
  const controlMethods = () => ({
    checkValidity() { return checkControl(this); },
    reportValidity() { return checkControl(this); },
    setCustomValidity(message) { stateOf(this).custom = String(message); },
  });
  function formControl(name, tags) {
    const cls = registerHTML(name, class extends HTMLElement {}, tags);
    for (const [key, d] of Object.entries(controlMembers())) accessor(cls.prototype, key, d.get, d.set);
    defProps(cls.prototype, controlMethods());
    return cls;
  }

  // ---- selection of text controls ----
  const selectionMembers = () => ({
    get selectionStart() { const s = stateOf(this).start; return s === undefined ? this.value.length : s; },
    set selectionStart(v) { stateOf(this).start = v >>> 0; },
    get selectionEnd() { const s = stateOf(this).end; return s === undefined ? this.value.length : s; },
    set selectionEnd(v) { stateOf(this).end = v >>> 0; },
    setSelectionRange(start, end) {
      const st = stateOf(this);
      st.start = start >>> 0;
      st.end = end >>> 0;
    },
    setRangeText(text) { this.value = String(text); },
  });
  function selectAll(el) {
    const st = stateOf(el);
    st.start = 0;
    st.end = el.value.length;
  }
  function caretAtEnd(el, text) {
    const st = stateOf(el);
    st.start = st.end = text.length;
  }

  // ---- input ----
  function rangeDefault(id) {
    const min = parseFloat(N.attr(id, "min")) || 0;
    let max = parseFloat(N.attr(id, "max"));
    if (Number.isNaN(max)) max = 100;
    return max < min ? min : min + (max - min) / 2;
  }
  function dateValue(type, v) {
    const ok = type === "date" ? /^\d{4,}-\d\d-\d\d$/ : type === "month" ? /^\d{4,}-\d\d$/
      : type === "time" ? /^\d\d:\d\d(:\d\d(\.\d{1,3})?)?$/ : /^\d{4,}-\d\d-\d\dT\d\d:\d\d(:\d\d(\.\d{1,3})?)?$/;
    if (!ok.test(v)) return NaN;
    return Date.parse(type === "time" ? "1970-01-01T" + v + "Z" : type === "datetime-local" ? v + "Z" : v);
  }
  const HTMLInputElement = formControl("HTMLInputElement", "input");
  const inputSelection = selectionMembers();
  defProps(HTMLInputElement.prototype, {
    select() {
      selectAll(this);
      fire(this, "select", { bubbles: true });
    },
    stepUp(n) { step(this, n === undefined ? 1 : Number(n)); },
    stepDown(n) { step(this, n === undefined ? -1 : -Number(n)); },
    showPicker() {},
    setSelectionRange: inputSelection.setSelectionRange,
    setRangeText: inputSelection.setRangeText,
  });
  function step(el, n) {
    const by = parseFloat(el.step) || 1;
    const now = el.valueAsNumber;
    el.valueAsNumber = (Number.isNaN(now) ? 0 : now) + n * by;
  }
  for (const [key, get, set] of [
    ["type", function () { return controlType(this[ID]); }, function (v) { setAttr(this[ID], "type", String(v)); }],
    ["value", function () {
      const id = this[ID];
      const type = controlType(id);
      const st = ATTRIBUTE_VALUE_TYPES.has(type) ? undefined : N.ctlState(id);
      const v = st === undefined ? N.attr(id, "value") : st;
      if (v === undefined) {
        return type === "checkbox" || type === "radio" ? "on" : type === "range" ? String(rangeDefault(id))
          : type === "color" ? "#000000" : "";
      }
      if (type === "file") return "";
      return ONE_LINE_TYPES.has(type) ? v.replace(/[\r\n]/g, "") : v;
    }, function (v) {
      const id = this[ID];
      const type = controlType(id);
      const text = ONE_LINE_TYPES.has(type) ? textOr(v).replace(/[\r\n]/g, "") : textOr(v);
      if (ATTRIBUTE_VALUE_TYPES.has(type)) {
        if (N.attr(id, "value") !== text) setAttr(id, "value", text);
      } else if (N.ctlState(id) !== text) {
        N.setCtlState(id, text);
      }
      caretAtEnd(this, text);
    }],
    ["defaultValue", function () { return N.attr(this[ID], "value") || ""; },
      function (v) { setAttr(this[ID], "value", String(v)); }],
    ["checked", function () { return checkedOf(this[ID]); }, function (v) {
      const id = this[ID];
      if (v && controlType(id) === "radio") {
        for (const r of radioGroup(this)) if (r !== this && checkedOf(r[ID])) N.setCtlState(r[ID], "off");
      }
      N.setCtlState(id, v ? "on" : "off");
    }],
    ["defaultChecked", function () { return N.hasAttr(this[ID], "checked"); }, function (v) {
      if (v) setAttr(this[ID], "checked", "");
      else rmAttr(this[ID], "checked");
    }],
    ["indeterminate", function () { return stateOf(this).indeterminate; },
      function (v) { stateOf(this).indeterminate = !!v; }],
    ["valueAsNumber", function () {
      const type = controlType(this[ID]);
      const v = this.value;
      if (DATE_TYPES.has(type)) return dateValue(type, v);
      return v === "" ? NaN : parseFloat(v);
    }, function (n) {
      n = Number(n);
      this.value = Number.isNaN(n) ? "" : String(n);
    }],
    ["valueAsDate", function () {
      const type = controlType(this[ID]);
      const t = DATE_TYPES.has(type) ? dateValue(type, this.value) : NaN;
      return Number.isNaN(t) ? null : new Date(t);
    }, function (d) { this.value = d ? d.toISOString().slice(0, 10) : ""; }],
    ["files", function () {
      if (controlType(this[ID]) !== "file") return null;
      return defProps([], { item() { return null; } });
    }],
    ["list", function () {
      const list = N.attr(this[ID], "list");
      return list === undefined ? null : W(N.byId(N.root(this[ID]), list));
    }],
    ["selectionStart", Object.getOwnPropertyDescriptor(inputSelection, "selectionStart").get,
      Object.getOwnPropertyDescriptor(inputSelection, "selectionStart").set],
    ["selectionEnd", Object.getOwnPropertyDescriptor(inputSelection, "selectionEnd").get,
      Object.getOwnPropertyDescriptor(inputSelection, "selectionEnd").set],
    ["selectionDirection", function () { return "none"; }],
    ["width", function () { return parseInt(N.attr(this[ID], "width"), 10) || 0; },
      function (v) { setAttr(this[ID], "width", String(v)); }],
    ["height", function () { return parseInt(N.attr(this[ID], "height"), 10) || 0; },
      function (v) { setAttr(this[ID], "height", String(v)); }],
  ]) {
    accessor(HTMLInputElement.prototype, key, get, set);
  }
  reflect(HTMLInputElement, "string", "placeholder min max step pattern autocomplete accept alt dirName=dirname " +
    "formAction=formaction formMethod=formmethod formTarget=formtarget inputMode=inputmode size");
  reflect(HTMLInputElement, "url", "src");
  reflect(HTMLInputElement, "bool", "readOnly=readonly required multiple formNoValidate=formnovalidate");
  reflect(HTMLInputElement, "int", "maxLength=maxlength minLength=minlength", -1);

  // ---- textarea, button, output ----
  const HTMLTextAreaElement = formControl("HTMLTextAreaElement", "textarea");
  const textareaSelection = selectionMembers();
  defineProps(HTMLTextAreaElement.prototype, {
    selectionStart: Object.getOwnPropertyDescriptor(textareaSelection, "selectionStart"),
    selectionEnd: Object.getOwnPropertyDescriptor(textareaSelection, "selectionEnd"),
  });
  defProps(HTMLTextAreaElement.prototype, {
    get type() { return "textarea"; },
    get value() { const st = N.ctlState(this[ID]); return st === undefined ? N.tc(this[ID]) : st; },
    set value(v) {
      const id = this[ID];
      const text = textOr(v);
      if (N.ctlState(id) !== text) N.setCtlState(id, text);
      caretAtEnd(this, text);
    },
    get defaultValue() { return N.tc(this[ID]); },
    set defaultValue(v) {
      const id = this[ID];
      const text = textOr(v);
      if (N.tc(id) !== text) replaceAllChildren(id, () => N.setTc(id, text));
    },
    get textLength() { return this.value.length; },
    select() { selectAll(this); },
    setSelectionRange: textareaSelection.setSelectionRange,
    setRangeText: textareaSelection.setRangeText,
  });
  for (const key of ["type", "value", "defaultValue", "textLength"]) {
    defineProp(HTMLTextAreaElement.prototype, key, { enumerable: true });
  }
  reflect(HTMLTextAreaElement, "string", "placeholder wrap autocomplete dirName=dirname");
  reflect(HTMLTextAreaElement, "bool", "readOnly=readonly required");
  reflect(HTMLTextAreaElement, "int", "rows", 2);
  reflect(HTMLTextAreaElement, "int", "cols", 20);
  reflect(HTMLTextAreaElement, "int", "maxLength=maxlength minLength=minlength", -1);

  const HTMLButtonElement = formControl("HTMLButtonElement", "button");
  accessor(HTMLButtonElement.prototype, "type", function () {
    const t = asciiLower(N.attr(this[ID], "type") || "");
    return t === "reset" || t === "button" ? t : "submit";
  }, function (v) { setAttr(this[ID], "type", String(v)); });
  reflect(HTMLButtonElement, "string", "value formAction=formaction formMethod=formmethod formTarget=formtarget " +
    "formEnctype=formenctype popoverTargetAction=popovertargetaction");
  reflect(HTMLButtonElement, "bool", "formNoValidate=formnovalidate");

  const HTMLOutputElement = formControl("HTMLOutputElement", "output");
  accessor(HTMLOutputElement.prototype, "value", function () { return this.textContent; },
    function (v) { this.textContent = v; });
  accessor(HTMLOutputElement.prototype, "type", function () { return "output"; });

  defProps(G.HTMLFieldSetElement.prototype, {
    get validity() {
      return { valid: true, valueMissing: false, typeMismatch: false, patternMismatch: false, tooLong: false,
        tooShort: false, rangeUnderflow: false, rangeOverflow: false, stepMismatch: false, badInput: false,
        customError: false };
    },
    checkValidity() { return true; },
    reportValidity() { return true; },
    setCustomValidity() {},
  });

  // ---- select and option ----
  function selectOf(id) {
    for (let p = N.par(id); p >= 0; p = N.par(p)) if (N.tag(p) === "select") return p;
    return -1;
  }
  function optionsOf(selectId) { return elementsBelow(selectId, k => N.tag(k) === "option"); }
  function optionText(id) { return N.tc(id).replace(/[\t\n\f\r ]+/g, " ").trim(); }
  // A single select's state names its chosen option by its text, as the
  // browser shows it; the option a script chose is remembered as well, so
  // that options with one text stay apart.
  function choose(sel, option) {
    stateOf(W(sel)).chosen = option;
    N.setCtlState(sel, optionText(option));
  }
  // The option a single select's state names: the one chosen, else the first with that text; -1 for none.
  function chosenOption(sel) {
    if (sel < 0 || N.hasAttr(sel, "multiple")) return -1;
    const st = N.ctlState(sel);
    if (st === undefined) return -1;
    const remembered = stateOf(W(sel)).chosen;
    if (remembered !== undefined && selectOf(remembered) === sel && optionText(remembered) === st) return remembered;
    const found = optionsOf(sel).find(o => optionText(o) === st);
    return found === undefined ? -1 : found;
  }
  function isSelected(id) {
    const sel = selectOf(id);
    const chosen = chosenOption(sel);
    if (chosen >= 0) return chosen === id;
    if (N.hasAttr(id, "selected")) return true;
    if (sel < 0 || N.hasAttr(sel, "multiple")) return false;
    const options = optionsOf(sel);
    if (options.some(o => N.hasAttr(o, "selected"))) return false;
    return options.find(o => !N.hasAttr(o, "disabled")) === id;
  }
  function setSelected(id, on) {
    const sel = selectOf(id);
    if (sel >= 0 && !N.hasAttr(sel, "multiple")) {
      if (on) choose(sel, id);
      else if (isSelected(id)) N.setCtlState(sel, undefined);
      if (on || chosenOption(sel) >= 0) return;
    }
    if (on) {
      if (sel >= 0 && !N.hasAttr(sel, "multiple")) {
        for (const o of optionsOf(sel)) if (o !== id && N.hasAttr(o, "selected")) rmAttr(o, "selected");
      }
      if (!N.hasAttr(id, "selected")) setAttr(id, "selected", "");
    } else if (N.hasAttr(id, "selected")) {
      rmAttr(id, "selected");
    }
  }
  const HTMLOptionElement = registerHTML("HTMLOptionElement", class extends HTMLElement {}, "option");
  Option.prototype = HTMLOptionElement.prototype;
  defProps(HTMLOptionElement.prototype, {
    get value() { const v = N.attr(this[ID], "value"); return v === undefined ? this.text : v; },
    set value(v) { setAttr(this[ID], "value", String(v)); },
    get text() { return N.tc(this[ID]).replace(/[\t\n\f\r ]+/g, " ").trim(); },
    set text(v) { this.textContent = v; },
    get label() { const v = N.attr(this[ID], "label"); return v === undefined ? this.text : v; },
    set label(v) { setAttr(this[ID], "label", String(v)); },
    get selected() { return isSelected(this[ID]); },
    set selected(v) { setSelected(this[ID], !!v); },
    get defaultSelected() { return N.hasAttr(this[ID], "selected"); },
    set defaultSelected(v) { if (v) setAttr(this[ID], "selected", ""); else rmAttr(this[ID], "selected"); },
    get index() {
      const sel = selectOf(this[ID]);
      return sel < 0 ? 0 : optionsOf(sel).indexOf(this[ID]);
    },
    get form() { const sel = selectOf(this[ID]); return sel < 0 ? null : ownerForm(sel); },
  });
  for (const key of ["value", "text", "label", "selected", "defaultSelected", "index", "form"]) {
    defineProp(HTMLOptionElement.prototype, key, { enumerable: true });
  }
  reflect(HTMLOptionElement, "bool", "disabled");

  const HTMLSelectElement = formControl("HTMLSelectElement", "select");
  function selectedIndexOf(sel) { return optionsOf(sel[ID]).findIndex(isSelected); }
  function selectIndex(sel, i) {
    const options = optionsOf(sel[ID]);
    if (i >= 0 && i < options.length && !N.hasAttr(sel[ID], "multiple")) {
      choose(sel[ID], options[i]);
      return;
    }
    N.setCtlState(sel[ID], undefined);
    options.forEach((o, k) => { if (k !== i && N.hasAttr(o, "selected")) rmAttr(o, "selected"); });
    if (i >= 0 && i < options.length && !N.hasAttr(options[i], "selected")) setAttr(options[i], "selected", "");
  }
  defProps(HTMLSelectElement.prototype, {
    get type() { return N.hasAttr(this[ID], "multiple") ? "select-multiple" : "select-one"; },
    get options() {
      const sel = this;
      const list = collection(optionsOf(this[ID]));
      defProps(list, {
        add(option, before) { sel.add(option, before); },
        remove(i) { sel.remove(i); },
        get selectedIndex() { return selectedIndexOf(sel); },
        set selectedIndex(i) { selectIndex(sel, i | 0); },
      });
      return list;
    },
    get length() { return optionsOf(this[ID]).length; },
    set length(n) {
      const options = optionsOf(this[ID]);
      for (let k = options.length - 1; k >= (n >>> 0); k--) removeNode(options[k]);
    },
    get selectedOptions() { return collection(optionsOf(this[ID]).filter(isSelected)); },
    get selectedIndex() { return selectedIndexOf(this); },
    set selectedIndex(i) { selectIndex(this, i | 0); },
    get value() {
      const options = optionsOf(this[ID]);
      const i = selectedIndexOf(this);
      return i < 0 ? "" : W(options[i]).value;
    },
    set value(v) {
      v = String(v);
      const options = optionsOf(this[ID]).map(W);
      const match = options.find(o => o.value === v);
      if (match && !N.hasAttr(this[ID], "multiple")) {
        choose(this[ID], match[ID]);
        return;
      }
      N.setCtlState(this[ID], undefined);
      for (const o of options) if (o !== match && N.hasAttr(o[ID], "selected")) rmAttr(o[ID], "selected");
      if (match && !N.hasAttr(match[ID], "selected")) setAttr(match[ID], "selected", "");
    },
    item(i) { const o = optionsOf(this[ID])[i >>> 0]; return o === undefined ? null : W(o); },
    namedItem(name) { return this.options.namedItem(name); },
    add(option, before) {
      if (before === undefined || before === null) {
        this.appendChild(option);
        return;
      }
      const ref = typeof before === "number" ? this.item(before) : before;
      if (ref && ref.parentNode) ref.parentNode.insertBefore(option, ref);
      else this.appendChild(option);
    },
    remove(i) {
      if (arguments.length === 0) {
        removeNode(this[ID]);
        return;
      }
      const o = optionsOf(this[ID])[i | 0];
      if (o !== undefined && i >= 0) removeNode(o);
    },
    showPicker() {},
    [Symbol.iterator]() { return this.options[Symbol.iterator](); },
  });
  for (const key of ["type", "options", "length", "selectedOptions", "selectedIndex", "value"]) {
    defineProp(HTMLSelectElement.prototype, key, { enumerable: true });
  }
  reflect(HTMLSelectElement, "bool", "multiple required");
  reflect(HTMLSelectElement, "int", "size");
  reflect(HTMLSelectElement, "string", "autocomplete");

  // ---- label ----
  const LABELABLE = new SafeSet(["select", "textarea", "button", "meter", "output", "progress"]);
  const HTMLLabelElement = registerHTML("HTMLLabelElement", class extends HTMLElement {}, "label");
  defProps(HTMLLabelElement.prototype, {
    get htmlFor() { return N.attr(this[ID], "for") || ""; },
    set htmlFor(v) { setAttr(this[ID], "for", String(v)); },
    get control() {
      const id = this[ID];
      const target = N.attr(id, "for");
      // The id is looked up in the label's own tree: its document, or the
      // shadow tree a component keeps its label and control in.
      if (target !== undefined) return target === "" ? null : W(N.byId(N.root(id), target));
      const found = elementsBelow(id, k => LABELABLE.has(N.tag(k)) ||
        (N.tag(k) === "input" && asciiLower(N.attr(k, "type") || "") !== "hidden"));
      return found.length ? W(found[0]) : null;
    },
    get form() { const c = this.control; return c ? ownerForm(c[ID]) : null; },
  });

  // ---- form ----
  const LISTED = ["input", "select", "textarea", "button", "fieldset", "output", "object"];
  function formElementIds(form) {
    const id = form[ID];
    const ids = elementsBelow(id, k => LISTED.includes(N.tag(k)) && !(N.tag(k) === "input" &&
      asciiLower(N.attr(k, "type") || "") === "image"));
    const own = N.attr(id, "id");
    if (own) for (const k of elementsBelow(0, e => N.attr(e, "form") === own)) if (!ids.includes(k)) ids.push(k);
    return ids;
  }
  function formElements(form) {
    const list = collection(formElementIds(form));
    for (const el of Array.from(list)) {
      const key = N.attr(el[ID], "name") || N.attr(el[ID], "id");
      if (key && !(key in list) && !/^\d+$/.test(key)) {
        defineProp(list, key, { value: el, configurable: true });
      }
    }
    return list;
  }
  // Named access on a form: a string the form object does not have looks up
  // its controls by id or name. Writes always go to the form itself.
  function formProxy(w) {
    return new Proxy(w, {
      get(target, key, receiver) {
        if (typeof key !== "string" || key === "then" || key in target) return Reflect.get(target, key, receiver);
        const hits = formElementIds(target).filter(k => N.attr(k, "id") === key || N.attr(k, "name") === key);
        return hits.length === 0 ? undefined : hits.length === 1 ? W(hits[0]) : nodeList(hits);
      },
    });
  }
  const ENCTYPES = ["multipart/form-data", "text/plain"];
  const HTMLFormElement = registerHTML("HTMLFormElement", class extends HTMLElement {}, "form");
  // The key under which an element keeps its rel token list, as links do.
  const FORM_RELLIST = Symbol.for("larkspan.relList");
  defProps(HTMLFormElement.prototype, {
    get elements() { return formElements(this); },
    get length() { return formElementIds(this).length; },
    get action() {
      const v = N.attr(this[ID], "action");
      if (!v) return location.href;
      const url = typeof N.resolve === "function" ? N.resolve(v.trim()) : undefined;
      return url === undefined ? v : url;
    },
    set action(v) { setAttr(this[ID], "action", String(v)); },
    get method() {
      const m = asciiLower(N.attr(this[ID], "method") || "");
      return m === "post" || m === "dialog" ? m : "get";
    },
    set method(v) { setAttr(this[ID], "method", String(v)); },
    get enctype() {
      const e = asciiLower(N.attr(this[ID], "enctype") || "");
      return ENCTYPES.includes(e) ? e : "application/x-www-form-urlencoded";
    },
    set enctype(v) { setAttr(this[ID], "enctype", String(v)); },
    get encoding() { return this.enctype; },
    get relList() { return tokenList(this, "rel", FORM_RELLIST); },
    set relList(v) { setAttr(this[ID], "rel", String(v)); },
    submit() { submitForm(this, null); },
    requestSubmit(submitter) {
      submitter = submitter === undefined ? null : submitter;
      if (!N.hasAttr(this[ID], "novalidate") && !(submitter && submitter.formNoValidate)) {
        if (!this.checkValidity()) return;
      }
      const ev = fire(this, "submit", { bubbles: true, cancelable: true, submitter }, SubmitEvent);
      if (!ev.defaultPrevented) submitForm(this, submitter);
    },
    // Every control of the form shows its defaults again, unless a "reset" handler cancels.
    reset() {
      if (fire(this, "reset", { bubbles: true, cancelable: true }).defaultPrevented) return;
      for (const id of formElementIds(this)) N.setCtlState(id, undefined);
    },
    checkValidity() {
      for (const el of formElements(this)) {
        if (typeof el.checkValidity === "function" && el.willValidate && !el.checkValidity()) return false;
      }
      return true;
    },
    reportValidity() { return this.checkValidity(); },
    namedItem(name) { return formElements(this).namedItem(name); },
    item(i) { const k = formElementIds(this)[i >>> 0]; return k === undefined ? null : W(k); },
    [Symbol.iterator]() { return formElements(this)[Symbol.iterator](); },
  });
  for (const key of ["elements", "length", "action", "method", "enctype", "encoding", "relList"]) {
    defineProp(HTMLFormElement.prototype, key, { enumerable: true });
  }
  reflect(HTMLFormElement, "string", "name target acceptCharset=accept-charset autocomplete rel");
  reflect(HTMLFormElement, "bool", "noValidate=novalidate");

  // ---- form entries and submission ----
  // The entries a form submits, in tree order, then the controls outside it
  // that name it by their "form" attribute; each is [name, value], a file
  // input giving an empty file.
  function formEntries(form, submitter) {
    const inside = elementsBelow(form[ID], k => ["input", "select", "textarea", "button"].includes(N.tag(k)));
    const own = N.attr(form[ID], "id");
    const outside = own ? elementsBelow(0, k => ["input", "select", "textarea"].includes(N.tag(k)) &&
      N.attr(k, "form") === own && !inside.includes(k)) : [];
    const entries = [];
    for (const id of inside.concat(outside)) {
      const el = W(id);
      if (el.form !== form || isDisabled(id)) continue;
      const tag = N.tag(id);
      const type = tag === "input" ? controlType(id) : "";
      const name = N.attr(id, "name");
      if (tag === "button" || SUBMIT_TYPES.has(type)) {
        if (el === submitter && name) entries.push([name, el.value]);
        continue;
      }
      if (!name) continue;
      if (type === "checkbox" || type === "radio") {
        if (checkedOf(id)) entries.push([name, el.value]);
      } else if (type === "file") {
        entries.push([name, fileOf(new Uint8Array(0), "application/octet-stream", "")]);
      } else if (tag === "select") {
        for (const o of optionsOf(id)) if (isSelected(o) && !N.hasAttr(o, "disabled")) entries.push([name, W(o).value]);
      } else {
        entries.push([name, el.value]);
      }
    }
    return entries;
  }
  // Percent-escapes all but ASCII letters, digits and "-_.*" as UTF-8, a
  // blank as "+".
  function entryEncode(text) {
    return encodeURIComponent(String(text).toWellFormed()).replace(/[!'()~]/g,
      c => "%" + c.charCodeAt(0).toString(16).toUpperCase()).replace(/%20/g, "+");
  }
  function entryText(value) { return typeof value === "string" ? value : value.name; }
  function urlEncoded(entries) {
    return entries.map(([name, value]) => entryEncode(name) + "=" + entryEncode(entryText(value))).join("&");
  }
  function withQuery(action, query) {
    const hash = action.indexOf("#");
    const fragment = hash < 0 ? "" : action.slice(hash);
    const base = hash < 0 ? action : action.slice(0, hash);
    const q = base.indexOf("?");
    return (q < 0 ? base : base.slice(0, q)) + "?" + query + fragment;
  }
  function submitForm(form, submitter) {
    const data = new FormData(form, submitter);
    dispatch(form, new FormDataEvent("formdata", { bubbles: true, formData: data }));
    const entries = data._l;
    const pick = (attr, fallback) => {
      const v = submitter ? N.attr(submitter[ID], attr) : undefined;
      return v ? v : fallback();
    };
    let action;
    if (submitter && N.attr(submitter[ID], "formaction")) {
      action = typeof N.resolve === "function" ? N.resolve(N.attr(submitter[ID], "formaction")) : undefined;
      if (action === undefined) throw new TypeError("Failed to submit the form: the form action is not a valid URL.");
    } else {
      action = form.action;
    }
    const method = asciiLower(pick("formmethod", () => form.method));
    const enctype = asciiLower(pick("formenctype", () => form.enctype));
    if (method === "dialog") {
      for (let p = N.par(form[ID]); p >= 0; p = N.par(p)) {
        if (N.tag(p) === "dialog") {
          const dialog = W(p);
          if (submitter) dialog.close(submitter.value);
          else dialog.close();
          break;
        }
      }
      return;
    }
    if (/^javascript:/i.test(action)) {
      let code = action.slice(11);
      try { code = decodeURIComponent(code); } catch (_) {}
      try { (0, eval)(code); } catch (e) { reportError(e); }
      return;
    }
    if (method === "post") {
      if (enctype === "multipart/form-data") {
        const m = multipart(entries);
        N.submit(action, "post", m.body, "multipart/form-data; boundary=" + m.boundary);
      } else if (enctype === "text/plain") {
        N.submit(action, "post", entries.map(([n, v]) => n + "=" + entryText(v)).join("\r\n"), "text/plain");
      } else {
        N.submit(action, "post", urlEncoded(entries), "application/x-www-form-urlencoded");
      }
      return;
    }
    if (typeof G.URL === "function") action = new G.URL(action).href;
    N.submit(withQuery(action, urlEncoded(entries)), "get", undefined, "");
  }
