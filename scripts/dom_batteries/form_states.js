// Seeded forms of seeded controls (types, required, pattern, min and max,
// readonly, disabled, placeholders, checked boxes, radio groups, fieldsets
// with legends), each styled by a sheet whose every form-state
// pseudo-class sets a property of its own: which of them apply, as
// getComputedStyle reads them, to each control, the fieldset and the
// form, first as built, then after one seeded scripted change (value,
// setCustomValidity, required, min, pattern, checking a radio of the
// group, indeterminate, reset, disabling the fieldset).
function main() {
  var R = rng(4219);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var states = ['valid', 'invalid', 'in-range', 'out-of-range', 'required', 'optional', 'placeholder-shown',
    'read-only', 'read-write', 'default', 'indeterminate', 'checked', 'enabled', 'disabled'];
  // Only six colour properties are computed here; the margins and paddings
  // make up the rest, each set by one pseudo-class alone.
  var props = ['color', 'background-color', 'border-top-color', 'border-right-color', 'border-bottom-color',
    'border-left-color', 'margin-top', 'margin-right', 'margin-bottom', 'margin-left', 'padding-top',
    'padding-right', 'padding-bottom', 'padding-left'];
  function mark(k) { return k < 6 ? 'rgb(1, 2, ' + (k + 3) + ')' : (k - 3) + 'px'; }
  // Chromium keeps its own borders and paddings for boxes that keep their
  // native look: none does here.
  var css = '* { margin: 0; padding: 0; appearance: none }\n';
  states.forEach(function (s, k) { css += ':' + s + ' { ' + props[k] + ': ' + mark(k) + ' }\n'; });
  var sheet = document.createElement('style');
  sheet.textContent = css;
  document.head.appendChild(sheet);
  function shown(el) {
    var cs = getComputedStyle(el), on = '';
    states.forEach(function (s, k) { on += cs.getPropertyValue(props[k]) === mark(k) ? 1 : 0; });
    return on;
  }
  var sb = document.getElementById('sandbox');
  var types = ['text', 'email', 'url', 'number', 'checkbox', 'radio', 'radio', 'hidden', 'submit', 'reset',
    'password', 'search', 'date', 'range', 'time'];
  var values = ['', 'a', 'abc', 'a@b', 'http://x/', 'nope', '5', '-3', '12', '2.5', '2020-02-02', '10:00', 'A1'];
  var patterns = ['a.*', '[a-z]+', '\\d+', '(', '', '\\p{L}+'];
  for (var i = 0; i < 160; i++) {
    sb.textContent = '';
    var form = document.createElement('form');
    sb.appendChild(form);
    var fs = document.createElement('fieldset');
    form.appendChild(fs);
    if (R() < 0.3) fs.appendChild(document.createElement('legend'));
    var els = [], desc = [];
    var n = 1 + Math.floor(R() * 3);
    for (var k = 0; k < n; k++) {
      var kind = pick(['input', 'input', 'input', 'input', 'textarea', 'select', 'button']);
      var el = document.createElement(kind), d = kind;
      if (kind === 'input') { el.type = pick(types); d += ':' + el.type; }
      if (el.type === 'radio') el.name = 'g';
      if (kind === 'select') ['', 'x'].forEach(function (v) { var o = document.createElement('option'); o.value = v;
        o.textContent = v || 'none'; if (v && R() < 0.3) { o.selected = true; d += ' sel'; } el.appendChild(o); });
      var attr = function (name, vals, p) { if (R() < p) { var v = pick(vals); el.setAttribute(name, v); d += ' ' + name + '=' + v; } };
      attr('required', [''], 0.45);
      attr('pattern', patterns, 0.25);
      attr('min', ['0', '3', '2020-01-01', '09:00'], 0.25);
      attr('max', ['10', '4', '2020-12-31', '11:00'], 0.25);
      attr('readonly', [''], 0.1);
      attr('disabled', [''], 0.08);
      attr('placeholder', ['p'], 0.3);
      if (kind === 'input' && R() < 0.5) { var v = pick(values); el.setAttribute('value', v); d += ' a=' + JSON.stringify(v); }
      if (kind === 'textarea' && R() < 0.4) { el.textContent = pick(values); d += ' t=' + JSON.stringify(el.textContent); }
      if ((el.type === 'checkbox' || el.type === 'radio') && R() < 0.3) { el.setAttribute('checked', ''); d += ' checked'; }
      var into = fs.firstChild && fs.firstChild.localName === 'legend' && R() < 0.3 ? fs.firstChild : R() < 0.7 ? fs : form;
      into.appendChild(el);
      if (into !== fs) d += into === form ? ' @form' : ' @legend';
      els.push(el);
      desc.push(d);
    }
    function all() { return els.map(shown).join(' ') + ' | fs ' + shown(fs) + ' form ' + shown(form); }
    var before = all();
    var el = pick(els), change = '';
    var what = pick(['value', 'value', 'custom', 'uncustom', 'required', 'norequired', 'min', 'pattern', 'radio',
      'indeterminate', 'reset', 'fsdisabled', 'checked']);
    try {
      if (what === 'value') { var v = pick(values); el.value = v; change = 'value=' + JSON.stringify(v); }
      else if (what === 'custom') { el.setCustomValidity('bad'); change = 'custom'; }
      else if (what === 'uncustom') { el.setCustomValidity('bad'); shown(el); el.setCustomValidity(''); change = 'custom then none'; }
      else if (what === 'required') { el.required = true; change = 'required'; }
      else if (what === 'norequired') { el.removeAttribute('required'); change = 'not required'; }
      else if (what === 'min') { el.setAttribute('min', '6'); change = 'min=6'; }
      else if (what === 'pattern') { el.setAttribute('pattern', '\\d+'); change = 'pattern'; }
      else if (what === 'radio') {
        var r = document.createElement('input'); r.type = 'radio'; r.name = 'g'; r.required = R() < 0.5;
        fs.appendChild(r); shown(r); r.checked = true; change = 'radio' + (r.required ? ' required' : '') + ' checked';
      }
      else if (what === 'indeterminate') { el.indeterminate = true; change = 'indeterminate'; }
      else if (what === 'reset') { el.value = 'abc'; shown(el); form.reset(); change = 'reset'; }
      else if (what === 'fsdisabled') { fs.disabled = true; change = 'fieldset disabled'; }
      else { el.checked = !el.checked; change = 'checked=' + el.checked; }
    } catch (e) { change += ' EXC:' + e.name; }
    out(i + ' ' + desc.join(', ') + ' => ' + before);
    out(i + ' after ' + els.indexOf(el) + ' ' + change + ' => ' + all());
  }
}
