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
  const DATE_TYPES = new SafeSet(["date", "datetime-local", "month", "time", "week"]);
  const SUBMIT_TYPES = new SafeSet(["submit", "image", "reset", "button"]);
  const controlState = new SafeWeakMap();
  function stateOf(el) {
    let st = controlState.get(el);
    if (!st) {
      controlState.set(el, st = { custom: "", indeterminate: false });
    }
    return st;
  }
  function controlType(id) {
    const t = N.attr(id, "type");
    // Most types are written as they are named: no lowering to do.
    if (INPUT_TYPES.has(t)) return t;
    const low = t === undefined ? "text" : asciiLower(t);
    return INPUT_TYPES.has(low) ? low : "text";
  }
  function asciiLower(s) { return s.replace(/[A-Z]+/g, c => c.toLowerCase()); }
  // The form an element belongs to: the form its "form" attribute names in
  // the element's own tree (a shadow tree's ids are its own; none while the
  // element is not connected), else its nearest form ancestor.
  function ownerFormId(id) {
    const named = N.attr(id, "form");
    if (named !== undefined) {
      if (!N.conn(id)) return -1;
      // An empty value names no element: an empty id is no id at all.
      const f = named === "" ? -1 : N.byId(N.root(id), named);
      return f >= 0 && N.tag(f) === "form" ? f : -1;
    }
    return formAbove(id);
  }
  function ownerForm(id) {
    const f = ownerFormId(id);
    return f < 0 ? null : W(f);
  }
  function textOr(v) { return v === undefined || v === null ? "" : String(v); }
  // An input keeps its checkedness whatever its type. A check box or radio
  // keeps it as its control state, which the browser shows and click()
  // toggles; any other type holds its value there, so its checkedness
  // waits on the wrapper ("on", "off", or undefined while it follows the
  // "checked" attribute) until a change of type makes it a box again.
  function isBox(type) { return type === "checkbox" || type === "radio"; }
  function heldChecked(id) {
    const el = WM.get(id);
    const st = el === undefined ? undefined : controlState.get(el);
    return st === undefined ? undefined : st.checked;
  }
  function holdChecked(id, on) {
    if (on !== undefined || heldChecked(id) !== undefined) stateOf(W(id)).checked = on;
  }
  function checkedOf(id) {
    const st = isBox(controlType(id)) ? N.ctlState(id) : heldChecked(id);
    return st === undefined ? N.hasAttr(id, "checked") : st === "on";
  }
  function setCheckedOf(id, on) {
    if (isBox(controlType(id))) N.setCtlState(id, on ? "on" : "off");
    else holdChecked(id, on ? "on" : "off");
  }
  // Elements below `id` in tree order.
  // A copy of a node takes the states of the text fields, boxes, radios and
  // options in it: what was typed, ticked or picked.
  function copyControlStates(from, to, deep) {
    const isControl = k => N.nt(k) === 1 && ["input", "textarea", "option"].includes(N.tag(k));
    const all = () => true;
    const a = deep ? [from, ...elementsBelow(from, all)] : [from], b = deep ? [to, ...elementsBelow(to, all)] : [to];
    for (let k = 0; k < a.length && k < b.length; k++) {
      if (!isControl(a[k])) continue;
      const st = N.ctlState(a[k]);
      if (st !== undefined) N.setCtlState(b[k], st);
      if (N.tag(a[k]) === "input") holdChecked(b[k], heldChecked(a[k]));
    }
  }
  // Disabled by its own attribute or a disabled fieldset around it.
  function isDisabled(id) { return N.barredByDisabled(id); }
  function intAttr(id, name) {
    const v = N.attr(id, name);
    return v !== undefined && /^[\t\n\f\r ]*[+-]?\d/.test(v) ? parseInt(v, 10) : undefined;
  }

  // ---- constraint validation ----
  // What a control fails is answered natively, by the check the form-state
  // pseudo-classes (:valid, :invalid, :in-range...) read: N.ctlValidity
  // gives its bits (those of VALIDITY_FLAGS in order, then 1024 when the
  // control is barred from the check: disabled, read-only, in a datalist,
  // an output, a hidden, reset or button type). The custom message's text
  // stays on the wrapper; the control's flag for it is the native one.
  const VALIDITY_FLAGS = ["valueMissing", "typeMismatch", "patternMismatch", "tooLong", "tooShort",
    "rangeUnderflow", "rangeOverflow", "stepMismatch", "badInput", "customError"];
  const BARRED = 1024;
  function validityOf(el) {
    const bits = N.ctlValidity(el[ID]);
    const v = { valid: (bits & (BARRED - 1)) === 0 };
    for (let k = 0; k < VALIDITY_FLAGS.length; k++) v[VALIDITY_FLAGS[k]] = (bits & (1 << k)) !== 0;
    return v;
  }
  function buttonType(id) {
    const t = asciiLower(N.attr(id, "type") || "");
    return t === "reset" || t === "button" ? t : "submit";
  }
  // Read from the element itself: a type getter the page defines does not
  // bar a control.
  function willValidate(el) { return (N.ctlValidity(el[ID]) & BARRED) === 0; }
  // The message of the first constraint the control fails, "" for one that
  // is barred or valid.
  function validationMessageOf(el) {
    const bits = N.ctlValidity(el[ID]);
    if ((bits & BARRED) !== 0 || bits === 0) return "";
    if ((bits & 512) !== 0) return controlState.get(el).custom;
    const id = el[ID];
    if ((bits & 1) !== 0) return "Please fill out this field.";
    if ((bits & 32) !== 0) return "Value must be greater than or equal to " + N.attr(id, "min") + ".";
    if ((bits & 64) !== 0) return "Value must be less than or equal to " + N.attr(id, "max") + ".";
    if ((bits & 128) !== 0) return "Please enter a valid value.";
    return "Please match the requested format.";
  }
  // A barred control passes its check, whatever it fails.
  function checkControl(el) {
    const bits = N.ctlValidity(el[ID]);
    if ((bits & BARRED) !== 0 || bits === 0) return true;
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
    validationMessage: { get() { return validationMessageOf(this); } },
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
    setCustomValidity(message) {
      const st = stateOf(this), custom = String(message);
      st.custom = custom;
      N.setCtlFlag(this[ID], 1, custom !== "");
    },
  });
  function formControl(name, tags) {
    const cls = registerHTML(name, class extends HTMLElement {}, tags);
    for (const [key, d] of Object.entries(controlMembers())) accessor(cls.prototype, key, d.get, d.set);
    defProps(cls.prototype, controlMethods());
    return cls;
  }

  // ---- selection of text controls ----
  // Fields whose type shows no editable text (check boxes, numbers, dates...)
  // answer null for the positions and refuse to set them.
  function noSelection(el) {
    return domErr("InvalidStateError", "The input element's type ('" + controlType(el[ID]) +
      "') does not support selection.");
  }
  // The selection lives with the control's state in the host, where the
  // window's editing reads and moves it too: what the user selects with the
  // keys is what the script reads, and what the script sets is where typing
  // goes. Without a stored selection the caret is at the end of the value;
  // a stored one reads clamped to the value's length.
  const SELECTION_DIRECTIONS = ["none", "forward", "backward"];
  function selectionAt(el, part) {
    const length = el.value.length;
    const at = N.ctlSel(el[ID], part);
    return at < 0 ? length : Math.min(at, length);
  }
  // A control whose selection moved hears "selectionchange", which bubbles
  // to the document, once in a task after the moves of one turn.
  const selectionChangeDue = new Set();
  selectionMoved = function (id) {
    if (selectionChangeDue.has(id)) return;
    selectionChangeDue.add(id);
    addTimer(() => {
      selectionChangeDue.delete(id);
      fire(W(id), "selectionchange", { bubbles: true });
    }, 0, [], false);
  };
  // Stores a selection (start <= end, direction 0 none, 1 forward, 2
  // backward), telling a move.
  function storeSelection(id, start, end, d) {
    if (N.ctlSel(id, 0) === start && N.ctlSel(id, 1) === end && N.ctlSel(id, 2) === d) return;
    N.setCtlSel(id, start, end, d);
    selectionMoved(id);
  }
  // Positions past the end of the value stop at its end, and a start after
  // the end moves to it.
  function setSelection(el, start, end, direction) {
    const length = el.value.length;
    const e = Math.min(end, length);
    const d = SELECTION_DIRECTIONS.indexOf(direction);
    storeSelection(el[ID], Math.min(start, e), e, d < 0 ? 0 : d);
  }
  function directionOf(el) {
    const d = N.ctlSel(el[ID], 2);
    return d < 0 ? "none" : SELECTION_DIRECTIONS[d];
  }
  const selectionMembers = () => ({
    get selectionStart() {
      if (!hasSelection(this)) return null;
      return selectionAt(this, 0);
    },
    // A start past the end takes the end along.
    set selectionStart(v) {
      if (!hasSelection(this)) throw noSelection(this);
      const start = v >>> 0;
      setSelection(this, start, Math.max(start, selectionAt(this, 1)), directionOf(this));
    },
    get selectionEnd() {
      if (!hasSelection(this)) return null;
      return selectionAt(this, 1);
    },
    set selectionEnd(v) {
      if (!hasSelection(this)) throw noSelection(this);
      const end = v >>> 0;
      setSelection(this, Math.min(selectionAt(this, 0), end), end, directionOf(this));
    },
    get selectionDirection() {
      if (!hasSelection(this)) return null;
      return directionOf(this);
    },
    set selectionDirection(v) {
      if (!hasSelection(this)) throw noSelection(this);
      this.setSelectionRange(this.selectionStart, this.selectionEnd, v);
    },
    setSelectionRange(start, end, direction) {
      if (!hasSelection(this)) throw noSelection(this);
      setSelection(this, start >>> 0, end >>> 0, direction === undefined ? "none" : String(direction));
    },
    setRangeText(text) {
      if (!hasSelection(this)) throw noSelection(this);
      this.value = String(text);
    },
  });
  function selectAll(el) {
    storeSelection(el[ID], 0, el.value.length, 0);
  }
  function caretAtEnd(el, text) {
    storeSelection(el[ID], text.length, text.length, 0);
  }

  // ---- input values ----
  // How an input keeps its value: "value" types keep what was set or typed
  // as their state, "default" types keep it in the value attribute (check
  // boxes and radios reading "on" without one), a file input keeps none.
  function valueMode(type) {
    if (type === "checkbox" || type === "radio") return "default/on";
    if (type === "hidden" || SUBMIT_TYPES.has(type)) return "default";
    return type === "file" ? "filename" : "value";
  }
  const ASCII_WHITE_EDGES = /^[\t\n\f\r ]+|[\t\n\f\r ]+$/g;
  const FLOAT_TEXT = /^-?(?:\d+(?:\.\d+)?|\.\d+)(?:[eE][+-]?\d+)?$/;
  // A number written as a value must be a plain decimal that stays finite.
  function parseFloatValue(text) {
    if (typeof text !== "string" || !FLOAT_TEXT.test(text)) return NaN;
    const n = parseFloat(text);
    return Number.isFinite(n) ? n : NaN;
  }
  function daysInMonth(year, month) {
    if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
    return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
  }
  // Weeks in a year: 53 when it starts on a Thursday, or on a Wednesday in a leap year.
  function weeksInYear(year) {
    const jan1 = new Date(0);
    jan1.setUTCFullYear(year, 0, 1);
    const day = jan1.getUTCDay();
    return day === 4 || (day === 3 && daysInMonth(year, 2) === 29) ? 53 : 52;
  }
  const MONTH_TEXT = /^(\d{4,})-(\d\d)$/;
  const DATE_TEXT = /^(\d{4,})-(\d\d)-(\d\d)$/;
  const WEEK_TEXT = /^(\d{4,})-W(\d\d)$/;
  const TIME_TEXT = /^(\d\d):(\d\d)(?::(\d\d)(?:\.(\d{1,3}))?)?$/;
  function validMonth(text) {
    const m = MONTH_TEXT.exec(text);
    return m !== null && +m[1] > 0 && +m[2] >= 1 && +m[2] <= 12;
  }
  function validDate(text) {
    const m = DATE_TEXT.exec(text);
    return m !== null && validMonth(m[1] + "-" + m[2]) && +m[3] >= 1 && +m[3] <= daysInMonth(+m[1], +m[2]);
  }
  function validWeek(text) {
    const m = WEEK_TEXT.exec(text);
    return m !== null && +m[1] > 0 && +m[2] >= 1 && +m[2] <= weeksInYear(+m[1]);
  }
  function validTime(text) {
    const m = TIME_TEXT.exec(text);
    return m !== null && +m[1] <= 23 && +m[2] <= 59 && (m[3] === undefined || +m[3] <= 59);
  }
  // A local date and time, with "T" or a blank between its halves, written
  // back in its shortest form: "T", and seconds and fractions only when not zero.
  function normalDateTime(text) {
    const at = text.search(/[T ]/);
    if (at < 0) return "";
    const date = text.slice(0, at), time = text.slice(at + 1);
    if (!validDate(date) || !validTime(time)) return "";
    const m = TIME_TEXT.exec(time);
    const fraction = (m[4] || "").replace(/0+$/, "");
    const seconds = fraction !== "" ? ":" + m[3] + "." + fraction : m[3] !== undefined && m[3] !== "00" ? ":" + m[3] : "";
    return date + "T" + m[1] + ":" + m[2] + seconds;
  }
  // A colour field holds any CSS colour as its opaque "#rrggbb" form, and
  // black for text that is no colour.
  function colourValue(text) {
    if (/^#[0-9a-fA-F]{6}$/.test(text)) return asciiLower(text);
    const c = typeof N.cvParseColor === "function" ? N.cvParseColor(text) : undefined;
    if (c === undefined) return "#000000";
    const hex = u => (0x100 | Math.round(Math.min(Math.max(u, 0), 1) * 255)).toString(16).slice(1);
    return "#" + hex(c[0]) + hex(c[1]) + hex(c[2]);
  }
  // A range input's bounds and step: min 0 and max 100 unless given, max
  // never below min, a step of 1 unless a positive one or "any" is given,
  // counted from min, else from the value attribute.
  function rangeBounds(id) {
    const minAttr = parseFloatValue(N.attr(id, "min"));
    const min = Number.isNaN(minAttr) ? 0 : minAttr;
    const maxAttr = parseFloatValue(N.attr(id, "max"));
    const max = Number.isNaN(maxAttr) ? Math.max(min, 100) : Math.max(min, maxAttr);
    const stepText = N.attr(id, "step");
    const given = parseFloatValue(stepText);
    const step = stepText !== undefined && asciiLower(stepText) === "any" ? 0 : given > 0 ? given : 1;
    const valueAttr = parseFloatValue(N.attr(id, "value"));
    const base = !Number.isNaN(minAttr) ? minAttr : !Number.isNaN(valueAttr) ? valueAttr : 0;
    return { min, max, step, base };
  }
  function rangeDefault(id) {
    const { min, max } = rangeBounds(id);
    return min + (max - min) / 2;
  }
  // A range value is a number within its bounds on one of its steps, the
  // nearest one (the higher of two as near), stepping down where that
  // passes the maximum.
  function rangeValue(id, text) {
    const b = rangeBounds(id);
    let n = parseFloatValue(text);
    if (Number.isNaN(n)) n = b.min + (b.max - b.min) / 2;
    n = Math.min(Math.max(n, b.min), b.max);
    if (b.step > 0) {
      const k = Math.floor((n - b.base) / b.step + 0.5);
      let stepped = b.base + k * b.step;
      if (stepped > b.max) stepped -= b.step;
      if (stepped < b.min) stepped += b.step;
      // Fifteen digits drop the binary noise of adding steps (0.1 * 3).
      if (stepped >= b.min && stepped <= b.max) n = Number(stepped.toPrecision(15));
    }
    return String(n === 0 ? 0 : n);
  }
  // The value an input of the "value" mode shows for `text`: a one-line
  // field drops line breaks, url and email fields also the white space at
  // either end (each address of a multiple email field), and number, date
  // and time fields keep only text that is valid for them.
  // The text without its line breaks; most texts have none.
  function oneLineOf(text) {
    return text.indexOf("\n") < 0 && text.indexOf("\r") < 0 ? text : text.replace(/[\r\n]/g, "");
  }
  function sanitizeValue(id, type, text) {
    switch (type) {
      case "text": case "search": case "tel": case "password":
        return oneLineOf(text);
      case "url":
        return oneLineOf(text).replace(ASCII_WHITE_EDGES, "");
      case "email": {
        const oneLine = oneLineOf(text);
        if (!N.hasAttr(id, "multiple")) return oneLine.replace(ASCII_WHITE_EDGES, "");
        return oneLine.split(",").map(t => t.replace(ASCII_WHITE_EDGES, "")).join(",");
      }
      case "number": return Number.isNaN(parseFloatValue(text)) ? "" : text;
      case "range": return rangeValue(id, text);
      case "date": return validDate(text) ? text : "";
      case "month": return validMonth(text) ? text : "";
      case "week": return validWeek(text) ? text : "";
      case "time": return validTime(text) ? text : "";
      case "datetime-local": return normalDateTime(text);
      case "color": return colourValue(text);
      default: return text;
    }
  }
  function inputValue(id) { return inputValueOf(id, controlType(id)); }
  function inputValueOf(id, type) {
    const attr = N.attr(id, "value");
    switch (valueMode(type)) {
      case "filename": return "";
      case "default": return attr === undefined ? "" : attr;
      case "default/on": return attr === undefined ? "on" : attr;
      default: {
        // Without a state of its own the value follows the attribute; bounds
        // and the multiple flag may have changed since either was written.
        const st = N.ctlState(id);
        return sanitizeValue(id, type, st !== undefined ? st : attr === undefined ? "" : attr);
      }
    }
  }
  // Selection positions apply to the fields that show their text as written.
  const SELECTABLE_TYPES = new SafeSet(["text", "search", "tel", "url", "password"]);
  function hasSelection(el) { return N.tag(el[ID]) !== "input" || SELECTABLE_TYPES.has(controlType(el[ID])); }
  // A change of an input's type carries its value across: a value set on a
  // field becomes the value attribute of a default-mode type, a field that
  // was not one takes its value from the attribute again, a file input
  // drops it, and the new type's rules then apply to what stays; a field
  // that has just become selectable puts its caret at the start.
  inputTypeHook = function (id, old, value) {
    const typeOf = t => t === null ? "text" : INPUT_TYPES.has(asciiLower(t)) ? asciiLower(t) : "text";
    const from = typeOf(old), to = typeOf(value);
    if (from === to) return;
    // A box's control state is its checkedness alone: it moves aside
    // before the value rules below, and back after them.
    let checked;
    if (isBox(from) && !isBox(to)) {
      holdChecked(id, N.ctlState(id));
      N.setCtlState(id, undefined);
    } else if (!isBox(from) && isBox(to)) {
      checked = heldChecked(id);
      holdChecked(id, undefined);
    }
    const fromMode = valueMode(from), toMode = valueMode(to);
    if (fromMode === "value" && (toMode === "default" || toMode === "default/on")) {
      // Only a value set apart from the attribute moves into it.
      const st = N.ctlState(id);
      if (st !== undefined) {
        const was = sanitizeValue(id, from, st);
        N.setCtlState(id, undefined);
        if (was !== "" && N.attr(id, "value") !== was) setAttr(id, "value", was);
      }
    } else if (toMode === "value" && fromMode !== "value") {
      N.setCtlState(id, undefined);
    } else if (toMode === "filename") {
      N.setCtlState(id, undefined);
    } else if (toMode === "value") {
      const st = N.ctlState(id);
      if (st !== undefined) {
        const kept = sanitizeValue(id, to, sanitizeValue(id, from, st));
        if (kept !== st) N.setCtlState(id, kept);
      }
    }
    if (checked !== undefined) N.setCtlState(id, checked);
    if (SELECTABLE_TYPES.has(to) && !SELECTABLE_TYPES.has(from)) N.setCtlSel(id, 0, 0, 0);
  };
  // The number a date or time value stands for: milliseconds since 1970
  // (UTC) at its start (a time's from midnight), months since January 1970
  // for a month; NaN for text that is no value of the type.
  const DAY_MS = 86400000;
  function utcDay(year, month, day) {
    const d = new Date(0);
    d.setUTCFullYear(year, month - 1, day);
    return d.getTime();
  }
  function timeNumber(text) {
    if (!validTime(text)) return NaN;
    const m = TIME_TEXT.exec(text);
    return ((+m[1] * 60 + +m[2]) * 60 + +(m[3] || 0)) * 1000 + +((m[4] || "") + "00").slice(0, 3);
  }
  function dateNumber(type, v) {
    if (type === "date") {
      if (!validDate(v)) return NaN;
      const m = DATE_TEXT.exec(v);
      return utcDay(+m[1], +m[2], +m[3]);
    }
    if (type === "month") {
      if (!validMonth(v)) return NaN;
      const m = MONTH_TEXT.exec(v);
      return (+m[1] - 1970) * 12 + +m[2] - 1;
    }
    if (type === "week") {
      if (!validWeek(v)) return NaN;
      const m = WEEK_TEXT.exec(v);
      // Week 1 is the one holding 4 January; weeks start on Monday.
      const jan4 = utcDay(+m[1], 1, 4);
      return jan4 - ((new Date(jan4).getUTCDay() + 6) % 7) * DAY_MS + (+m[2] - 1) * 7 * DAY_MS;
    }
    if (type === "time") return timeNumber(v);
    const at = v.search(/[T ]/);
    if (at < 0 || !validDate(v.slice(0, at))) return NaN;
    return dateNumber("date", v.slice(0, at)) + timeNumber(v.slice(at + 1));
  }
  const pad = (n, width) => String(n).padStart(width, "0");
  function dayText(d) {
    return pad(d.getUTCFullYear(), 4) + "-" + pad(d.getUTCMonth() + 1, 2) + "-" + pad(d.getUTCDate(), 2);
  }
  // The start of the day a date falls in, UTC.
  function dayStart(d) { return utcDay(d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate()); }
  // A time of day, seconds and milliseconds only when not zero.
  function timeText(ms) {
    const s = Math.floor(ms / 1000) % 60, frac = ms % 1000;
    let text = pad(Math.floor(ms / 3600000), 2) + ":" + pad(Math.floor(ms / 60000) % 60, 2);
    if (s || frac) text += ":" + pad(s, 2);
    if (frac) text += "." + pad(frac, 3);
    return text;
  }
  // The value a number stands for, as the type writes it; "" for one out
  // of the years a value can have (1 to 275760).
  const MAX_YEAR = 275760;
  function dateText(type, n) {
    if (type === "month") {
      const months = Math.round(n);
      const year = 1970 + Math.floor(months / 12);
      return year > 0 && year <= MAX_YEAR ? pad(year, 4) + "-" + pad(((months % 12) + 12) % 12 + 1, 2) : "";
    }
    if (type === "time") return timeText(((Math.floor(n) % DAY_MS) + DAY_MS) % DAY_MS);
    const d = new Date(type === "datetime-local" ? Math.round(n) : Math.floor(n));
    if (Number.isNaN(d.getTime()) || d.getUTCFullYear() <= 0 || d.getUTCFullYear() > MAX_YEAR) return "";
    if (type === "date") return dayText(d);
    if (type === "datetime-local") return dayText(d) + "T" + timeText(d.getTime() - dayStart(d));
    // A week belongs to the year of its Thursday.
    const thursday = new Date(dayStart(d) + (3 - (d.getUTCDay() + 6) % 7) * DAY_MS);
    const year = thursday.getUTCFullYear();
    const week = Math.floor((thursday.getTime() - utcDay(year, 1, 1)) / (7 * DAY_MS)) + 1;
    return year > 0 ? pad(year, 4) + "-W" + pad(week, 2) : "";
  }
  // What one step of a date or time type counts in milliseconds (months
  // for a month), and its step when the attribute gives none.
  const STEP_UNIT = { __proto__: null, date: DAY_MS, week: 7 * DAY_MS, month: 1, time: 1000, "datetime-local": 1000 };
  const STEP_DEFAULT = { __proto__: null, date: 1, week: 1, month: 1, time: 60, "datetime-local": 60 };
  const HTMLInputElement = formControl("HTMLInputElement", "input");
  const inputSelection = selectionMembers();
  defProps(HTMLInputElement.prototype, {
    // The whole value is selected and the field takes the focus, as a
    // click into it would give it (a hidden input, which shows nothing to
    // click, does not).
    select() {
      selectAll(this);
      if (controlType(this[ID]) !== "hidden") focusEl(this);
      fire(this, "select", { bubbles: true });
    },
    stepUp(n) { step(this, n === undefined ? 1 : Number(n)); },
    stepDown(n) { step(this, n === undefined ? -1 : -Number(n)); },
    showPicker() {},
    setSelectionRange: inputSelection.setSelectionRange,
    setRangeText: inputSelection.setRangeText,
  });
  // A date or time value off its steps first goes to the nearest one in
  // the direction of the stepping, which counts as the first step; weeks
  // are counted from a Monday. A step past the values the type can hold
  // changes nothing.
  function stepDate(el, type, n) {
    const step = (parseFloat(el.step) > 0 ? parseFloat(el.step) : STEP_DEFAULT[type]) * STEP_UNIT[type];
    const base = type === "week" ? -3 * DAY_MS : 0;
    const now = el.valueAsNumber;
    const v = Number.isNaN(now) ? 0 : now;
    const steps = (v - base) / step;
    let next;
    if (steps === Math.floor(steps)) next = v + n * step;
    else next = base + (n > 0 ? Math.ceil(steps) + n - 1 : Math.floor(steps) + n + 1) * step;
    if (type === "time" ? next < 0 || next >= DAY_MS : dateText(type, next) === "") return;
    el.valueAsNumber = next;
  }
  function step(el, n) {
    const type = controlType(el[ID]);
    if (STEP_UNIT[type] !== undefined) return stepDate(el, type, n);
    const by = parseFloat(el.step) || 1;
    const now = el.valueAsNumber;
    el.valueAsNumber = (Number.isNaN(now) ? 0 : now) + n * by;
  }
  for (const [key, get, set] of [
    ["type", function () { return controlType(this[ID]); }, function (v) { setAttr(this[ID], "type", String(v)); }],
    ["value", function () { return inputValue(this[ID]); }, function (v) {
      const id = this[ID];
      // Text its type's clean-up leaves as it is is written in one call.
      if (typeof v === "string") {
        const wrote = N.writePlainValue(id, v);
        if (wrote >= 0) {
          if (wrote === 1) caretAtEnd(this, v);
          return;
        }
      }
      const type = controlType(id);
      const text = textOr(v);
      const mode = valueMode(type);
      if (mode === "filename") {
        // Scripts may clear a file input's choice, never make one.
        if (text !== "") throw domErr("InvalidStateError", "A file input's value can only be set to the empty string.");
        return;
      }
      if (mode !== "value") {
        if (N.attr(id, "value") !== text) setAttr(id, "value", text);
        return;
      }
      const before = inputValue(id);
      const clean = sanitizeValue(id, type, text);
      if (N.ctlState(id) !== clean) N.setCtlState(id, clean);
      if (clean !== before) caretAtEnd(this, clean);
    }],
    ["defaultValue", function () { return N.attr(this[ID], "value") || ""; },
      function (v) { setAttr(this[ID], "value", String(v)); }],
    ["checked", function () { return checkedOf(this[ID]); }, function (v) {
      const id = this[ID];
      if (v && controlType(id) === "radio") {
        const name = N.attr(id, "name");
        if (name) N.uncheckGroup(id, ownerFormId(id), name);
      }
      setCheckedOf(id, !!v);
    }],
    ["defaultChecked", function () { return N.hasAttr(this[ID], "checked"); }, function (v) {
      if (v) setAttr(this[ID], "checked", "");
      else rmAttr(this[ID], "checked");
    }],
    ["indeterminate", function () { return stateOf(this).indeterminate; },
      function (v) { stateOf(this).indeterminate = !!v; N.setCtlFlag(this[ID], 8, !!v); }],
    ["valueAsNumber", function () {
      const type = controlType(this[ID]);
      const v = this.value;
      if (DATE_TYPES.has(type)) return dateNumber(type, v);
      return v === "" ? NaN : parseFloat(v);
    }, function (n) {
      n = Number(n);
      const type = controlType(this[ID]);
      if (DATE_TYPES.has(type) && !Number.isNaN(n)) {
        if (!Number.isFinite(n)) {
          throw new TypeError("Failed to set the 'valueAsNumber' property on 'HTMLInputElement': " +
            "The value provided is infinite.");
        }
        this.value = dateText(type, n);
        return;
      }
      this.value = Number.isNaN(n) ? "" : String(n);
    }],
    // A local date and time stands for no one moment: it has no date.
    ["valueAsDate", function () {
      const type = controlType(this[ID]);
      const t = DATE_TYPES.has(type) && type !== "datetime-local" ? dateNumber(type, this.value) : NaN;
      if (Number.isNaN(t)) return null;
      return new Date(type === "month" ? utcDay(1970 + Math.floor(t / 12), ((t % 12) + 12) % 12 + 1, 1) : t);
    }, function (d) {
      const type = controlType(this[ID]);
      if (type === "datetime-local") {
        throw domErr("InvalidStateError", "This input element does not support Date values.");
      }
      if (!DATE_TYPES.has(type)) {
        this.value = d ? d.toISOString().slice(0, 10) : "";
        return;
      }
      const t = d ? ReflectApply(ORIGINALS.dateGetTime, d, []) : NaN;
      if (Number.isNaN(t)) {
        this.value = "";
        return;
      }
      const day = new Date(t);
      this.value = dateText(type, type === "month" ? (day.getUTCFullYear() - 1970) * 12 + day.getUTCMonth() : t);
    }],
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
    ["selectionDirection", Object.getOwnPropertyDescriptor(inputSelection, "selectionDirection").get,
      Object.getOwnPropertyDescriptor(inputSelection, "selectionDirection").set],
    ["width", function () { return parseInt(N.attr(this[ID], "width"), 10) || 0; },
      function (v) { setAttr(this[ID], "width", String(v)); }],
    ["height", function () { return parseInt(N.attr(this[ID], "height"), 10) || 0; },
      function (v) { setAttr(this[ID], "height", String(v)); }],
  ]) {
    accessor(HTMLInputElement.prototype, key, get, set);
  }
  // click() reads and sets a checkbox without calling these while the page
  // leaves them in place.
  {
    const own = ObjectGetDescriptor(HTMLInputElement.prototype, "checked");
    N.clickChecked(own.get, own.set);
  }
  reflect(HTMLInputElement, "string", "placeholder min max step pattern autocomplete accept alt dirName=dirname " +
    "formAction=formaction formMethod=formmethod formTarget=formtarget formEnctype=formenctype inputMode=inputmode size");
  reflect(HTMLInputElement, "url", "src");
  reflect(HTMLInputElement, "bool", "readOnly=readonly required multiple formNoValidate=formnovalidate");
  reflect(HTMLInputElement, "int", "maxLength=maxlength minLength=minlength", -1);

  // ---- textarea, button, output ----
  const HTMLTextAreaElement = formControl("HTMLTextAreaElement", "textarea");
  const textareaSelection = selectionMembers();
  defineProps(HTMLTextAreaElement.prototype, {
    selectionStart: Object.getOwnPropertyDescriptor(textareaSelection, "selectionStart"),
    selectionEnd: Object.getOwnPropertyDescriptor(textareaSelection, "selectionEnd"),
    selectionDirection: Object.getOwnPropertyDescriptor(textareaSelection, "selectionDirection"),
  });
  defProps(HTMLTextAreaElement.prototype, {
    get type() { return "textarea"; },
    get value() { const st = N.ctlState(this[ID]); return st === undefined ? N.tc(this[ID]) : st; },
    set value(v) {
      const id = this[ID];
      const text = textOr(v);
      const before = this.value;
      if (N.ctlState(id) !== text) N.setCtlState(id, text);
      if (text !== before) caretAtEnd(this, text);
    },
    get defaultValue() { return N.tc(this[ID]); },
    set defaultValue(v) {
      const id = this[ID];
      const text = textOr(v);
      if (N.tc(id) !== text) replaceAllChildren(id, N.setTc, text);
    },
    get textLength() { return this.value.length; },
    select() {
      selectAll(this);
      focusEl(this);
    },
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
  accessor(HTMLButtonElement.prototype, "type", function () { return buttonType(this[ID]); }, function (v) { setAttr(this[ID], "type", String(v)); });
  reflect(HTMLButtonElement, "string", "value formAction=formaction formMethod=formmethod formTarget=formtarget " +
    "formEnctype=formenctype popoverTargetAction=popovertargetaction");
  reflect(HTMLButtonElement, "bool", "formNoValidate=formnovalidate");
  // click() knows a button or input without a form owner needs no
  // activation while the page leaves these getters in place.
  N.clickForm(ObjectGetDescriptor(HTMLButtonElement.prototype, "form").get,
    ObjectGetDescriptor(HTMLInputElement.prototype, "form").get);

  // An output shows its text. Its default value is that text until a script
  // writes its value; the text it had then stays the default (the output's
  // control state), and reset puts it back.
  const HTMLOutputElement = formControl("HTMLOutputElement", "output");
  function replaceText(id, text) { replaceAllChildren(id, N.setTc, text); }
  function outputDefault(id) {
    const st = N.ctlState(id);
    return st === undefined ? N.tc(id) : st;
  }
  function resetOutput(id) {
    const text = outputDefault(id);
    N.setCtlState(id, undefined);
    replaceText(id, text);
  }
  accessor(HTMLOutputElement.prototype, "value", function () { return N.tc(this[ID]); }, function (v) {
    const id = this[ID];
    N.setCtlState(id, outputDefault(id));
    replaceText(id, String(v));
  });
  accessor(HTMLOutputElement.prototype, "defaultValue", function () { return outputDefault(this[ID]); }, function (v) {
    const id = this[ID];
    if (N.ctlState(id) === undefined) replaceText(id, String(v));
    else N.setCtlState(id, String(v));
  });
  accessor(HTMLOutputElement.prototype, "type", function () { return "output"; });
  const OUTPUT_FOR = PrivateSymbol("larkspan.outputFor");
  accessor(HTMLOutputElement.prototype, "htmlFor", function () { return tokenList(this, "for", OUTPUT_FOR); },
    function (v) { setAttr(this[ID], "for", String(v)); });

  defProps(G.HTMLFieldSetElement.prototype, {
    get type() { return "fieldset"; },
    get willValidate() { return false; },
    get validationMessage() { return ""; },
    get validity() {
      return { valid: true, valueMissing: false, typeMismatch: false, patternMismatch: false, tooLong: false,
        tooShort: false, rangeUnderflow: false, rangeOverflow: false, stepMismatch: false, badInput: false,
        customError: false };
    },
    checkValidity() { return true; },
    reportValidity() { return true; },
    setCustomValidity() {},
  });

  // Whether asking the fieldset `id` for its check in a form's check runs
  // no page code: its wrapper (if it has one) and its class keep the
  // built-in checkValidity and willValidate, which answer that it is
  // barred.
  const FIELDSET_CHECK = ObjectGetDescriptor(G.HTMLFieldSetElement.prototype, "checkValidity").value;
  const FIELDSET_WILL = ObjectGetDescriptor(G.HTMLFieldSetElement.prototype, "willValidate").get;
  function plainFieldset(id) {
    if (N.tag(id) !== "fieldset") return false;
    const proto = G.HTMLFieldSetElement.prototype;
    const check = ObjectGetDescriptor(proto, "checkValidity"), will = ObjectGetDescriptor(proto, "willValidate");
    if (check === undefined || check.value !== FIELDSET_CHECK || will === undefined || will.get !== FIELDSET_WILL) {
      return false;
    }
    const el = WM.get(id);
    return el === undefined ||
      (ORIGINALS.getPrototypeOf(el) === proto && !hasOwn(el, "checkValidity") && !hasOwn(el, "willValidate"));
  }

  // ---- select and option ----
  // What reads of selects found (the option a select shows, its selected
  // options and index), kept until anything they read may have changed:
  // the tree, an attribute, a text or a control's state, set by a script
  // or by the user (N.formStamp moves with each); and which elements are a
  // select's options and an option's select, kept until an element is
  // linked or unlinked (N.elementsStamp). A loop reading selectedIndex, or
  // every option's selected, then walks the options once, and a loop of
  // writes does not list them anew for each. The kept arrays are shared:
  // callers do not change them.
  let keptStamp = -1, keptElements = -1;
  const keptSelectOf = new SafeMap(), keptOptions = new SafeMap(), keptSelects = new SafeMap();
  function keptReads() {
    const stamp = N.formStamp();
    if (stamp !== keptStamp) keptFrom(stamp);
  }
  // The answers kept are dropped for those of the stamp `stamp`.
  function keptFrom(stamp) {
    keptStamp = stamp;
    keptSelects.clear();
    const elements = N.elementsStamp();
    if (elements === keptElements) return;
    keptElements = elements;
    keptSelectOf.clear();
    keptOptions.clear();
  }
  // The kept answers of one select, made empty when first asked, or with
  // what the last selectedIndex or value write on it left while nothing
  // changed since.
  function keptOf(sel) {
    const stamp = N.formStamp();
    if (stamp !== keptStamp) keptFrom(stamp);
    let k = keptSelects.get(sel);
    if (k === undefined) {
      keptSelects.set(sel, k = { shown: undefined, option: undefined, index: undefined,
        selected: undefined, collection: undefined });
      if (sel === leftSelect && stamp === leftStamp) takeLeft(sel, k);
    }
    return k;
  }
  // The single select a selectedIndex or value write chose in last, the
  // option it chose (NO_OPTION for none) at which index, and the stamp
  // the write left: the next read of that select finds them there, and
  // a loop of writes only notes them.
  let leftSelect = -1, leftPick = -1, leftIndex = -1, leftStamp = -1;
  function takeLeft(sel, k) {
    // The select shows the option while it is one of its own (not one of
    // a select inside it).
    if (leftPick !== NO_OPTION && selectOf(leftPick) !== sel) return;
    k.shown = k.option = leftPick === NO_OPTION ? -1 : leftPick;
    k.index = leftPick === NO_OPTION ? -1 : leftIndex;
  }
  function selectOf(id) {
    keptReads();
    let sel = keptSelectOf.get(id);
    if (sel !== undefined) return sel;
    sel = -1;
    for (let p = N.par(id); p >= 0; p = N.par(p)) {
      if (N.tag(p) === "select") {
        sel = p;
        break;
      }
    }
    keptSelectOf.set(id, sel);
    return sel;
  }
  function optionsOf(selectId) {
    keptReads();
    let ids = keptOptions.get(selectId);
    if (ids === undefined) keptOptions.set(selectId, ids = N.foundIds(selectId, SELECT_OPTIONS));
    return ids;
  }
  // An option is disabled by its own attribute or by that of the optgroup
  // it is a child of.
  function optionDisabled(id) {
    if (N.hasAttr(id, "disabled")) return true;
    const p = N.par(id);
    return p >= 0 && N.tag(p) === "optgroup" && N.hasAttr(p, "disabled");
  }
  // The option a single select falls back on when none is selected: the
  // first of `options` that is not disabled, or undefined. A select shown
  // as a list box (of a size above 1) falls back on none.
  function firstEnabled(sel, options) {
    const size = intAttr(sel, "size");
    if (size !== undefined && size > 1) return undefined;
    for (let k = 0; k < options.length; k++) if (!optionDisabled(options[k])) return options[k];
    return undefined;
  }
  function optionIndex(selectId, id) { return id < 0 ? -1 : optionsOf(selectId).indexOf(id); }
  function optionCount(selectId) { return optionsOf(selectId).length; }
  function optionText(id) {
    const plain = N.optionText(id);
    return plain !== undefined ? plain : N.tc(id).replace(/[\t\n\f\r ]+/g, " ").trim();
  }
  // A single select's state names its chosen option by its text, as the
  // browser shows it; the option a script chose is remembered as well, so
  // that options with one text stay apart. A choice of no option is an
  // empty state remembered as NO_OPTION.
  const NO_OPTION = -2;
  function choose(sel, option, options = optionsOf(sel)) {
    const st = stateOf(W(sel));
    st.chosen = option;
    st.optionsAt = options;
    st.chosenText = option === NO_OPTION ? "" : optionText(option);
    N.setCtlState(sel, st.chosenText);
  }
  // The choice a script made on the select `id`, which leaves for another
  // frame's document, as the index of the chosen option (-1 for none);
  // undefined while the options' own selectedness stands.
  function choiceLeaving(id) {
    const w = WA[id];
    const st = w === undefined ? undefined : controlState.get(w);
    if (st === undefined || st.chosen === undefined || !choiceStands(id)) return undefined;
    return st.chosen === NO_OPTION ? -1 : optionsOf(id).indexOf(st.chosen);
  }
  // The choice `index` (choiceLeaving's) made again on the select `id` that
  // moved in.
  function choiceEntering(id, index) {
    const options = optionsOf(id);
    choose(id, index >= 0 && index < options.length ? options[index] : NO_OPTION, options);
  }
  // Options that came or went under a single select since a script chose:
  // as the browser then selects again, the last option that came in
  // selected takes the choice, and a select whose choice was none or went
  // away takes its first option that is not disabled.
  // The options are looked at again only after the tree changed (the
  // generation the tree mutation core counts), so a loop over the options
  // does not walk them once per option.
  function choiceStands(sel) {
    const st = stateOf(W(sel));
    if (st.chosen === undefined || st.optionsAt === undefined || st.optionsGen === gen) return true;
    st.optionsGen = gen;
    const now = optionsOf(sel);
    if (sameIds(now, st.optionsAt)) return true;
    const before = new SafeSet(st.optionsAt);
    const came = now.filter(o => !before.has(o) && ownSelectedness(o));
    if (came.length) {
      choose(sel, came[came.length - 1]);
      return true;
    }
    if (st.chosen === NO_OPTION || !now.includes(st.chosen)) {
      const first = firstEnabled(sel, now);
      choose(sel, first === undefined ? NO_OPTION : first);
      return true;
    }
    st.optionsAt = now;
    return true;
  }
  function sameIds(a, b) {
    if (a.length !== b.length) return false;
    for (let k = 0; k < a.length; k++) if (a[k] !== b[k]) return false;
    return true;
  }
  // The option a single select's state names: the one chosen, else the
  // first with that text; NO_OPTION when none was chosen, -1 without a state.
  function chosenOption(sel) {
    if (sel < 0 || N.ctlState(sel) === undefined) return -1;
    choiceStands(sel);
    const st = N.ctlState(sel);
    const own = stateOf(W(sel));
    const remembered = own.chosen;
    if (remembered === NO_OPTION && st === "") return NO_OPTION;
    // The option a script chose stands while the browser has not changed
    // the state since, whatever text the option took meanwhile.
    if (remembered >= 0 && st === own.chosenText && selectOf(remembered) === sel) {
      if (optionText(remembered) !== st) N.setCtlState(sel, own.chosenText = optionText(remembered));
      return remembered;
    }
    if (remembered !== undefined && selectOf(remembered) === sel && optionText(remembered) === st) return remembered;
    const found = optionsOf(sel).find(o => optionText(o) === st);
    return found === undefined ? -1 : found;
  }
  // Each option of a multiple select (or of none) keeps its own
  // selectedness as its state, "on" or "off"; without one it follows its
  // "selected" attribute. The select's state is then the text of its first
  // selected option, which the browser shows.
  function isMultiple(sel) { return sel < 0 || N.hasAttr(sel, "multiple"); }
  function ownSelectedness(id) {
    const st = N.ctlState(id);
    return st === undefined ? N.hasAttr(id, "selected") : st === "on";
  }
  function setOwnSelectedness(sel, choices) {
    for (const [o, on] of choices) N.setCtlState(o, on ? "on" : "off");
    if (sel < 0) return;
    const first = N.selectedOwn(sel, true);
    N.setCtlState(sel, first.length === 0 ? "" : optionText(first[0]));
  }
  // Every option of the multiple select `sel` off but `pick` (none for
  // NO_OPTION), as setOwnSelectedness sets them, in one call.
  function pickAlone(sel, pick) {
    const first = N.pickOwn(sel, pick, true, true);
    if (first >= 0) N.setCtlState(sel, optionText(first));
  }
  // One option's own selectedness set, as setOwnSelectedness sets it.
  function pickOwn(sel, id, on) {
    const first = N.pickOwn(sel, id, on);
    if (first >= 0) N.setCtlState(sel, optionText(first));
  }
  function isSelected(id) {
    const sel = selectOf(id);
    return isSelectedIn(id, sel, isMultiple(sel));
  }
  function isSelectedIn(id, sel, multiple) {
    return multiple ? ownSelectedness(id) : shownOption(sel) === id;
  }
  // The option a single select shows selected, or -1 for none, found once
  // for all its options (`options` when the caller has them already).
  function shownOption(sel, options) {
    if (options !== undefined) return shownAmong(sel, options);
    const k = keptOf(sel);
    if (k.shown !== undefined) return k.shown;
    // Kept in the answers of the stamp asked first: where settling the
    // choice set the select's state, the next read finds it again.
    return k.shown = shownAmong(sel, undefined);
  }
  function shownAmong(sel, options) {
    const chosen = chosenOption(sel);
    if (chosen === NO_OPTION) return -1;
    if (chosen >= 0) return chosen;
    const list = options === undefined ? optionsOf(sel) : options;
    // Until one is chosen, the last option selected by its own state or its
    // attribute wins; without one, the first that is not disabled.
    for (let k = list.length - 1; k >= 0; k--) if (ownSelectedness(list[k])) return list[k];
    const first = firstEnabled(sel, list);
    return first === undefined ? -1 : first;
  }
  // The selected options of a select, in tree order. A single select
  // without options is not asked for its choice, which would settle it.
  function selectedIdsOf(sel) {
    const k = keptOf(sel);
    if (k.selected !== undefined) return k.selected;
    return k.selected = selectedIdsFound(sel);
  }
  function selectedIdsFound(sel) {
    if (isMultiple(sel)) return N.selectedOwn(sel);
    if (optionCount(sel) === 0) return [];
    const shown = shownOption(sel);
    return shown >= 0 && optionIndex(sel, shown) >= 0 ? [shown] : [];
  }
  // Unchoosing a single select's option, or any of its options while none
  // is chosen, leaves its first option that is not disabled chosen, as a
  // closed select shows one.
  function setSelected(id, on) {
    const sel = selectOf(id);
    if (isMultiple(sel)) {
      pickOwn(sel, id, on);
    } else if (on) {
      choose(sel, id);
    } else if (unchoosing(sel, id)) {
      const first = firstEnabled(sel, optionsOf(sel));
      choose(sel, first === undefined ? NO_OPTION : first);
    }
  }
  // Whether the option `id` is the one its single select shows, or none
  // of the select's options is.
  function unchoosing(sel, id) {
    const shown = shownOption(sel);
    return shown === id || optionIndex(sel, shown) < 0;
  }
  // An option a script picked or unpicked (by its selected member, or as
  // the one a select's selectedIndex or value chose) no longer follows its
  // "selected" attribute; reset makes it follow it again.
  function pickedByScript(id) {
    const w = WM.get(id);
    const st = w === undefined ? undefined : controlState.get(w);
    return st !== undefined && st.picked === true;
  }
  function markPicked(id, on) {
    if (on || pickedByScript(id)) stateOf(W(id)).picked = on;
  }
  // A "selected" attribute that comes to an option no script picked
  // selects it: in a single select it takes the choice. One that goes from
  // the option a single select shows leaves the choice to its first option
  // not disabled.
  optionDefaultHook = function (id, on) {
    if (pickedByScript(id)) return;
    const sel = selectOf(id);
    if (isMultiple(sel)) {
      if (N.ctlState(id) !== undefined) pickOwn(sel, id, on);
      return;
    }
    if (on) {
      choose(sel, id);
      return;
    }
    const options = optionsOf(sel);
    const marked = options.filter(o => o === id || ownSelectedness(o));
    const shown = N.ctlState(sel) !== undefined ? chosenOption(sel) === id : marked[marked.length - 1] === id;
    if (!shown) return;
    const first = firstEnabled(sel, options);
    choose(sel, first === undefined ? NO_OPTION : first);
  };
  // A select that becomes multiple keeps the options it showed chosen; one
  // that stops being multiple keeps the first option that was selected, or
  // else its first option that is not disabled.
  selectModeHook = function (sel, wasMultiple) {
    const options = optionsOf(sel);
    const shown = wasMultiple || options.length === 0 ? -1 : shownOption(sel, options);
    const was = options.map(o => wasMultiple ? ownSelectedness(o) : o === shown);
    if (wasMultiple) {
      const first = options.find((o, k) => was[k]) ?? firstEnabled(sel, options);
      choose(sel, first === undefined ? NO_OPTION : first);
      return;
    }
    N.setCtlState(sel, undefined);
    stateOf(W(sel)).chosen = stateOf(W(sel)).optionsAt = undefined;
    setOwnSelectedness(sel, options.map((o, k) => [o, was[k]]).filter(([o, on]) => on !== ownSelectedness(o)));
  };
  // A single select whose size changes to one of 1 or less (from a list
  // box, which may show no option selected, or from another such size)
  // shows an option: its first one not disabled, when none is selected.
  function sizeOf(text) {
    const m = text === null ? null : /^[\t\n\f\r ]*\+?(\d+)/.exec(text);
    return m === null ? 0 : parseInt(m[1], 10);
  }
  selectSizeHook = function (sel, old, value) {
    const size = sizeOf(value);
    if (size === sizeOf(old) || size > 1 || isMultiple(sel) || optionCount(sel) === 0) return;
    const shown = shownOption(sel);
    if (shown >= 0 && optionIndex(sel, shown) >= 0) return;
    const first = firstEnabled(sel, optionsOf(sel));
    if (first !== undefined) choose(sel, first);
  };
  // A select's controls go back to their defaults: no chosen option, and
  // each option's selectedness its "selected" attribute again.
  function resetSelect(sel) {
    N.setCtlState(sel, undefined);
    stateOf(W(sel)).chosen = stateOf(W(sel)).optionsAt = undefined;
    for (const o of optionsOf(sel)) {
      N.setCtlState(o, undefined);
      markPicked(o, false);
    }
  }
  const HTMLOptionElement = registerHTML("HTMLOptionElement", class extends HTMLElement {}, "option");
  Option.prototype = HTMLOptionElement.prototype;
  defProps(HTMLOptionElement.prototype, {
    get value() { const v = N.attr(this[ID], "value"); return v === undefined ? this.text : v; },
    set value(v) { setAttr(this[ID], "value", String(v)); },
    get text() { return optionText(this[ID]); },
    set text(v) { this.textContent = v; },
    get label() { const v = N.attr(this[ID], "label"); return v === undefined ? this.text : v; },
    set label(v) { setAttr(this[ID], "label", String(v)); },
    get selected() { return isSelected(this[ID]); },
    // Any write, even of the selectedness the option has already, stops it
    // following its attribute.
    set selected(v) {
      markPicked(this[ID], true);
      setSelected(this[ID], !!v);
    },
    get defaultSelected() { return N.hasAttr(this[ID], "selected"); },
    set defaultSelected(v) { if (v) setAttr(this[ID], "selected", ""); else rmAttr(this[ID], "selected"); },
    get index() {
      const sel = selectOf(this[ID]);
      return sel < 0 ? 0 : optionIndex(sel, this[ID]);
    },
    get form() { const sel = selectOf(this[ID]); return sel < 0 ? null : ownerForm(sel); },
  });
  for (const key of ["value", "text", "label", "selected", "defaultSelected", "index", "form"]) {
    defineProp(HTMLOptionElement.prototype, key, { enumerable: true });
  }
  reflect(HTMLOptionElement, "bool", "disabled");

  const HTMLSelectElement = formControl("HTMLSelectElement", "select");
  function selectedIndexOf(sel) {
    const id = sel[ID], k = keptOf(id);
    if (k.index === undefined) selectedFound(id, k);
    return k.index;
  }
  // The option selectedIndex names, or -1.
  function selectedOptionOf(id) {
    const k = keptOf(id);
    if (k.option === undefined) selectedFound(id, k);
    return k.option;
  }
  // Keeps in `k` the option selectedIndex names (-1 for none; for a
  // single select the one it shows, even where that is no longer one of
  // its options) and its index.
  function selectedFound(id, k) {
    let option;
    if (isMultiple(id)) {
      const first = N.selectedOwn(id, true);
      option = first.length === 0 ? -1 : first[0];
    } else {
      option = optionCount(id) === 0 ? -1 : shownOption(id);
    }
    k.index = option < 0 ? -1 : optionIndex(id, option);
    k.option = option;
  }
  function optionValue(id) {
    const v = N.attr(id, "value");
    return v === undefined ? optionText(id) : v;
  }
  // Selects the option at index i alone, or no option for an index out of range.
  function selectIndex(sel, i) {
    const options = optionsOf(sel[ID]);
    const pick = i >= 0 && i < options.length ? options[i] : NO_OPTION;
    if (pick !== NO_OPTION) markPicked(pick, true);
    if (isMultiple(sel[ID])) {
      pickAlone(sel[ID], pick);
      return;
    }
    choose(sel[ID], pick, options);
    // What the next read finds, noted under the stamp the write left.
    const stamp = N.formStamp();
    leftSelect = sel[ID];
    leftPick = pick;
    leftIndex = i;
    leftStamp = stamp;
    if (stamp !== keptStamp) {
      keptFrom(stamp);
      return;
    }
    // Answers kept under a stamp the write did not move take it up now.
    const k = keptSelects.get(leftSelect);
    if (k !== undefined) takeLeft(leftSelect, k);
  }
  // An option (or null) written at an index of a select or its options:
  // null removes the option there, an option takes its index, and one past
  // the end is appended after as many new options as fill the gap.
  function setOptionAt(sel, i, option) {
    const options = optionsOf(sel[ID]);
    if (option === null || option === undefined) {
      if (i < options.length) removeNode(options[i]);
      return;
    }
    if (!(option instanceof HTMLOptionElement)) {
      throw new TypeError("Failed to set an indexed property [" + i + "] on 'HTMLOptionsCollection': " +
        "parameter 2 is not of type 'HTMLOptionElement'.");
    }
    if (i < options.length) {
      // The old option goes, and the new one stands before the option
      // then at its index, in that option's parent.
      removeNode(options[i]);
      sel.add(option, i);
      return;
    }
    for (let k = options.length; k < i; k++) sel.appendChild(sel.ownerDocument.createElement("option"));
    sel.appendChild(option);
  }
  // Indexes written on a select or its options collection place options;
  // the collection's length is the select's.
  function optionWrites(sel) {
    return {
      set(target, key, value, receiver) {
        const i = liveIndex(key);
        if (i >= 0) setOptionAt(sel, i, value);
        else if (key === "length") sel.length = value;
        else return Reflect.set(target, key, value, receiver);
        return true;
      },
    };
  }
  // The handler of the proxies over a select's kept list of options, made
  // once with the list.
  const optionHandlers = new SafeWeakMap();
  // A select answers its options by index as well. The traps are natives
  // that leave every other key to the wrapper, as without the proxy, and
  // ask these methods of the one handler for the indexes (`key` a string).
  const SELECT_HANDLER = {
    __proto__: null,
    get: N.selectGet,
    has: N.selectHas,
    set: N.selectSet,
    index(target, key) {
      const o = optionsOf(target[ID])[+key];
      return o === undefined ? undefined : W(o);
    },
    holds(target, key) { return +key < optionsOf(target[ID]).length; },
    // The select's members are asked of its wrapper, the proxy: the target
    // alone is no realm's wrapper once the select moved to another frame.
    put(target, key, value) { setOptionAt(W(target[ID]), +key, value); },
  };
  selectProxy = function (w) { return wrapperProxy(w, SELECT_HANDLER); };
  proxyHandlers.select = SELECT_HANDLER;
  defProps(HTMLSelectElement.prototype, {
    get type() { return N.hasAttr(this[ID], "multiple") ? "select-multiple" : "select-one"; },
    // A new object on every read: a proxy over the select's one live list
    // of its options, which carries the members of the options collection.
    get options() {
      const sel = this;
      const kept = sel[OPTIONS];
      if (kept !== undefined) return new Proxy(kept, optionHandlers.get(kept));
      let writes;
      const list = cachedList(sel, OPTIONS, () => {
        const made = N.liveList(HTMLCollection.prototype, sel, sel[ID], SELECT_OPTIONS, "");
        defProps(made, {
          add(option, before) { sel.add(option, before); },
          remove(i) { sel.remove(i); },
          get selectedIndex() { return selectedIndexOf(sel); },
          set selectedIndex(i) { selectIndex(sel, i | 0); },
        });
        optionHandlers.set(made, writes = optionWrites(sel));
        return made;
      });
      return new Proxy(list, writes || optionHandlers.get(list));
    },
    get length() { return optionsOf(this[ID]).length; },
    set length(n) {
      const options = optionsOf(this[ID]);
      for (let k = options.length - 1; k >= (n >>> 0); k--) removeNode(options[k]);
    },
    // One collection while the selection stands: a loop asking for its
    // length does not copy the selected options each time.
    get selectedOptions() {
      const k = keptOf(this[ID]);
      return k.collection !== undefined ? k.collection : k.collection = collection(selectedIdsOf(this[ID]));
    },
    get selectedIndex() { return selectedIndexOf(this); },
    set selectedIndex(i) { selectIndex(this, i | 0); },
    // The value of the selected option (by its own value, whatever members
    // the page defines on options), found without a list of the options.
    get value() {
      const o = selectedOptionOf(this[ID]);
      return o < 0 ? "" : optionValue(o);
    },
    set value(v) {
      v = String(v);
      let k = N.optionWithValue(this[ID], v);
      if (k === -2) k = optionsOf(this[ID]).findIndex(o => optionValue(o) === v);
      selectIndex(this, k);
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
  // A form's controls in tree order (those whose form owner it is, so a
  // control inside it that names another form by its form attribute is not
  // one of them, and one elsewhere in its tree that names it is) as a live
  // collection, the same object for the form's whole life. A control's name
  // (else its id) names it on the collection.
  function formElements(form) {
    const kept = form[CONTROLS];
    if (kept !== undefined) return kept;
    return cachedList(form, CONTROLS, () => N.liveList(HTMLCollection.prototype, form, form[ID], FORM_CONTROLS, ""));
  }
  function formElementIds(form) { return N.foundIds(form[ID], FORM_CONTROLS); }
  // Named access on a form: a string the form object does not have looks up
  // its controls by id or name, an index its control at that position.
  // Writes always go to the form itself.
  const ARRAY_INDEX = /^(?:0|[1-9]\d{0,9})$/;
  // The controls a key names on a form, or undefined for a key the form
  // answers itself.
  function formNamed(target, key) {
    if (typeof key !== "string" || key === "then" || key in target) return undefined;
    if (ARRAY_INDEX.test(key) && +key < 0xffffffff) {
      const el = formElements(target)[+key];
      return el === undefined ? [] : [el[ID]];
    }
    return N.formNamed(target[ID], key);
  }
  const FORM_HANDLER = {
    __proto__: null,
    get(target, key, receiver) {
      const hits = formNamed(target, key);
      if (hits === undefined) return Reflect.get(target, key, receiver);
      return hits.length === 0 ? undefined : hits.length === 1 ? W(hits[0]) : nodeList(hits);
    },
    has(target, key) {
      const hits = formNamed(target, key);
      return hits === undefined ? Reflect.has(target, key) : hits.length > 0;
    },
  };
  formProxy = function (w) { return wrapperProxy(w, FORM_HANDLER); };
  proxyHandlers.form = FORM_HANDLER;
  // A submission asked for by requestSubmit or by a click on a submit
  // button: validation unless waived, then a cancelable "submit" event.
  function submitWithEvent(form, submitter) {
    if (!N.hasAttr(form[ID], "novalidate") && !(submitter && submitter.formNoValidate)) {
      if (!form.checkValidity()) return;
    }
    const ev = fire(form, "submit", { bubbles: true, cancelable: true, submitter }, SubmitEvent);
    if (!ev.defaultPrevented) submitForm(form, submitter);
  }
  // A submitter must be a submit button whose form owner is the form.
  function isSubmitButton(el) {
    const tag = N.tag(el[ID]);
    if (tag === "button") return el.type === "submit";
    return tag === "input" && (controlType(el[ID]) === "submit" || controlType(el[ID]) === "image");
  }
  function checkSubmitter(form, submitter, prefix) {
    if (submitter === null || submitter === undefined) return;
    if (!(submitter instanceof HTMLElement) || !isSubmitButton(submitter)) {
      throw new TypeError(prefix + "The specified element is not a submit button.");
    }
    if (ownerFormId(submitter[ID]) !== form[ID]) throw domErr("NotFoundError", prefix + "The specified element is not owned by this form element.");
  }
  const ENCTYPES = ["multipart/form-data", "text/plain"];
  const HTMLFormElement = registerHTML("HTMLFormElement", class extends HTMLElement {}, "form");
  defProps(HTMLFormElement.prototype, {
    get elements() { return formElements(this); },
    get length() { return formElements(this).length; },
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
    get relList() { return tokenList(this, "rel", RELLIST); },
    set relList(v) { setAttr(this[ID], "rel", String(v)); },
    submit() { submitForm(this, null); },
    requestSubmit(submitter) {
      submitter = submitter === undefined ? null : submitter;
      checkSubmitter(this, submitter, "Failed to execute 'requestSubmit' on 'HTMLFormElement': ");
      submitWithEvent(this, submitter);
    },
    // Every control of the form shows its defaults again, unless a "reset" handler cancels.
    reset() {
      if (fire(this, "reset", { bubbles: true, cancelable: true }).defaultPrevented) return;
      for (const id of formElementIds(this)) {
        const tag = N.tag(id);
        if (tag === "output") resetOutput(id);
        else if (tag === "select") resetSelect(id);
        else N.setCtlState(id, undefined);
        if (tag === "input") holdChecked(id, undefined);
        // The user's changes are forgotten: :user-invalid waits for new ones.
        N.setCtlFlag(id, 2, false);
      }
    },
    // The controls as they are when it starts: an "invalid" handler that
    // changes the form does not change which are asked. The built-in
    // controls are checked by their own state, whatever members the page
    // defines over checkValidity and willValidate.
    checkValidity() {
      // formScan passes over the controls barred or valid; formCheck
      // answers the others in one call: 0 barred, 1 valid, 2 invalid, 4 not
      // a built-in control; the invalid ones go to the control's own check,
      // which fires "invalid". A page's own check of an element that is not
      // a built-in control may change the form: from there on each control
      // of the list as it was at the start is asked.
      // Every invalid control gets its "invalid" event.
      let k = 0, ids, scan = true, valid = true;
      for (;;) {
        if (scan) {
          k = N.formScan(this[ID], k);
          if (k < 0) return valid;
        }
        if (ids === undefined) ids = formElementIds(this);
        if (k >= ids.length) return valid;
        const id = ids[k++];
        const found = N.formCheck(id);
        if (found === 0 || found === 1) continue;
        // A fieldset whose members are the built-in ones is never checked.
        if (found === 4 && scan && plainFieldset(id)) continue;
        const el = W(id);
        if (found !== 4) {
          if (!checkControl(el)) valid = false;
        } else {
          scan = false;
          if (typeof el.checkValidity === "function" && el.willValidate && !el.checkValidity()) valid = false;
        }
      }
    },
    reportValidity() { return this.checkValidity(); },
    namedItem(name) { return formElements(this).namedItem(name); },
    item(i) { const el = formElements(this)[i >>> 0]; return el === undefined ? null : el; },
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
        for (const o of selectedIdsOf(id)) if (!optionDisabled(o)) entries.push([name, W(o).value]);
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
  // A lone CR or LF becomes CRLF, the line break every form encoding sends;
  // a CRLF stays as it is.
  function crlfLines(text) { return String(text).replace(/\r\n|\r|\n/g, "\r\n"); }
  // The name-value pairs of entries for the urlencoded and text/plain
  // encodings: line breaks as CRLF, a file by its name as it is.
  function namesAndValues(entries) {
    return entries.map(([name, value]) => [crlfLines(name), typeof value === "string" ? crlfLines(value) : value.name]);
  }
  function urlEncoded(entries) {
    return namesAndValues(entries).map(([name, value]) => entryEncode(name) + "=" + entryEncode(value)).join("&");
  }
  function withQuery(action, query) {
    const hash = action.indexOf("#");
    const fragment = hash < 0 ? "" : action.slice(hash);
    const base = hash < 0 ? action : action.slice(0, hash);
    const q = base.indexOf("?");
    return (q < 0 ? base : base.slice(0, q)) + "?" + query + fragment;
  }
  // A FormData built from a form announces itself by a "formdata" event at
  // the form, whose listeners may change its entries; one built while the
  // form's event is being dispatched is refused, as it would start anew.
  const formsBuilding = new SafeSet();
  function announceFormData(form, data) {
    if (formsBuilding.has(form)) {
      throw domErr("InvalidStateError", "Failed to construct 'FormData': The form is already being built into one.");
    }
    formsBuilding.add(form);
    try {
      dispatch(form, new FormDataEvent("formdata", { bubbles: true, formData: data }));
    } finally {
      formsBuilding.delete(form);
    }
  }
  function submitForm(form, submitter) {
    const data = new FormData();
    for (const entry of formEntries(form, submitter)) formList(data).push(entry);
    announceFormData(form, data);
    const entries = formList(data);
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
      if (!N.cspInline("script-src-elem", action, -1, "the JavaScript URL")) return;
      try { N.trustedCompile(globalEvalFn, code); } catch (e) { reportError(e); }
      return;
    }
    if (!N.cspUrl("form-action", method === "post" ? action : withQuery(action, urlEncoded(entries)))) return;
    if (method === "post") {
      if (enctype === "multipart/form-data") {
        const m = multipart(entries);
        N.submit(action, "post", m.body, "multipart/form-data; boundary=" + m.boundary);
      } else if (enctype === "text/plain") {
        N.submit(action, "post", namesAndValues(entries).map(([n, v]) => n + "=" + v).join("\r\n"), "text/plain");
      } else {
        N.submit(action, "post", urlEncoded(entries), "application/x-www-form-urlencoded");
      }
      return;
    }
    if (typeof G.URL === "function") action = new G.URL(action).href;
    N.submit(withQuery(action, urlEncoded(entries)), "get", undefined, "");
  }
