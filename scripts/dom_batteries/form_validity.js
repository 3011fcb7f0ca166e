// Seeded controls with seeded constraints (required, pattern, minlength,
// maxlength, min, max, step, custom messages, disabled fieldsets, datalist
// and readonly) and values: the validity flags, willValidate, the
// :required/:optional/:disabled/:enabled/:read-only matches, and the
// "invalid" events checkValidity, reportValidity and a form's checks fire.
// Messages are compared only as empty or not, as the browsers word them
// their own ways. Then seeded number, range, date and time fields under
// seeded bounds and steps, and seeded radio groups (required, checked and
// disabled buttons): the validity record beside :valid, :invalid,
// :in-range and :out-of-range, and the form's check.
function main() {
  var R = rng(7321);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var types = ['text', 'email', 'url', 'number', 'checkbox', 'radio', 'hidden', 'button', 'submit', 'reset',
    'password', 'tel', 'search', 'date', 'range', 'file', 'color', 'time'];
  var values = ['', 'a', 'abc', 'a@b', 'a@', '@b', 'a b@c', 'http://x/', 'x:', 'notaurl', '5', '-3', '12', '2.5',
    '100', 'abcdefgh', '2020-02-02', '10:00', 'A1', 'a@b,c@d', ' ', 'é'];
  var patterns = ['a.*', '[a-z]+', '\\d+', 'a|b', '(', 'a)(b', '.{2,3}', '', '\\p{L}+', '[\\w@.]+'];
  var flags = ['valueMissing', 'typeMismatch', 'patternMismatch', 'tooLong', 'tooShort', 'rangeUnderflow',
    'rangeOverflow', 'stepMismatch', 'badInput', 'customError', 'valid'];
  function flagsOf(el) { var v = el.validity; return flags.map(function (f) { return v[f] ? 1 : 0; }).join(''); }
  function matches(el) {
    return [':required', ':optional', ':disabled', ':enabled', ':read-only', ':valid', ':invalid'].map(function (s) {
      try { return el.matches(s) ? 1 : 0; } catch (e) { return 'E'; }
    }).join('');
  }
  for (var i = 0; i < 500; i++) {
    sb.textContent = '';
    var form = document.createElement('form'); sb.appendChild(form);
    var host = form;
    if (R() < 0.2) { var fs = document.createElement('fieldset'); form.appendChild(fs); host = fs; if (R() < 0.6) fs.disabled = true;
      if (R() < 0.4) { var lg = document.createElement('legend'); fs.appendChild(lg); host = R() < 0.5 ? lg : fs; } }
    var kind = pick(['input', 'input', 'input', 'input', 'textarea', 'select', 'button', 'output']);
    var el = document.createElement(kind);
    var desc = kind;
    if (kind === 'input') { el.type = pick(types); desc += ':' + el.type; }
    if (kind === 'select') { ['', 'x', 'y'].forEach(function (v) { var o = document.createElement('option'); o.value = v; o.textContent = v || 'none'; el.appendChild(o); });
      if (R() < 0.4) { el.multiple = true; desc += ':multi'; } }
    function attr(name, vals) { if (R() < 0.35) { var v = pick(vals); el.setAttribute(name, v); desc += ' ' + name + '=' + v; } }
    attr('required', ['']);
    attr('pattern', patterns);
    attr('minlength', ['2', '0', '-1', 'x', '5']);
    attr('maxlength', ['2', '0', '-1', 'x', '5']);
    attr('min', ['0', '3', '-5', '2020-01-01', '09:00', 'x']);
    attr('max', ['10', '2', '50', '2020-12-31', '11:00']);
    attr('step', ['1', '2', '0.5', 'any', '0', '-1', '3']);
    attr('readonly', ['']);
    attr('disabled', ['']);
    if (R() < 0.2 && el.type !== 'email') { el.setAttribute('multiple', ''); desc += ' multiple'; }
    host.appendChild(el);
    var v = pick(values);
    if (kind === 'select') { el.selectedIndex = Math.floor(R() * 4) - 1; desc += ' idx=' + el.selectedIndex; }
    else if (kind !== 'button') { var how = R() < 0.5; try { if (how) el.value = v; else if (kind === 'input') el.setAttribute('value', v); else el.textContent = v; } catch (e) {} desc += (how ? ' v=' : ' a=') + JSON.stringify(v); }
    if ((el.type === 'checkbox' || el.type === 'radio') && R() < 0.5) { el.checked = true; desc += ' checked'; }
    if (R() < 0.15) { el.setCustomValidity(pick(['bad', ''])); desc += ' custom'; }
    var evs = [];
    el.addEventListener('invalid', function (e) { evs.push('inv' + (e.cancelable ? 'C' : '') + (e.bubbles ? 'B' : '') + (e.isTrusted ? 'T' : '')); });
    form.addEventListener('invalid', function (e) { evs.push('form<' + e.target.localName); }, true);
    var r = ex(function () {
      return flagsOf(el) + ' w' + (el.willValidate ? 1 : 0) + ' m' + matches(el) + ' msg' + (el.validationMessage ? 1 : 0) +
        ' c' + (el.checkValidity() ? 1 : 0) + ' r' + (el.reportValidity() ? 1 : 0) + ' f' + (form.checkValidity() ? 1 : 0) +
        ' ' + evs.join(',');
    });
    out(i + ' ' + desc + ' => ' + r);
  }
  ranges(sb, flagsOf);
  groups(sb, flagsOf);
}

function states(el) {
  return [':valid', ':invalid', ':in-range', ':out-of-range'].map(function (s) { return el.matches(s) ? 1 : 0; }).join('');
}

function ranges(sb, flagsOf) {
  var R = rng(9917);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var kinds = {
    number: { bounds: ['0', '3', '-5', '10', '2.5', 'x'], values: ['', '0', '3', '4', '-6', '11', '2.5', '7.25', '1e1'],
      steps: ['1', '2', '0.5', 'any', '0', '-1', '3', '0.25'] },
    range: { bounds: ['0', '3', '10', '50'], values: ['', '0', '5', '60', '-1', '2.5'], steps: ['1', '5', 'any'] },
    date: { bounds: ['2020-01-01', '2020-06-15', '2021-01-01', 'x'], values: ['', '2019-12-31', '2020-03-03', '2021-02-02'],
      steps: ['1', '7', 'any'] },
    time: { bounds: ['09:00', '17:30', '23:00', '01:00'], values: ['', '08:00', '10:15', '23:30', '00:30'],
      steps: ['60', '900', 'any'] },
    month: { bounds: ['2020-01', '2020-12'], values: ['', '2019-11', '2020-05', '2021-01'], steps: ['1', '3'] },
  };
  var names = Object.keys(kinds);
  for (var i = 0; i < 200; i++) {
    sb.textContent = '';
    var form = document.createElement('form'); sb.appendChild(form);
    var type = pick(names), k = kinds[type];
    var el = document.createElement('input'); el.type = type;
    var desc = type;
    if (R() < 0.6) { var lo = pick(k.bounds); el.min = lo; desc += ' min=' + lo; }
    if (R() < 0.6) { var hi = pick(k.bounds); el.max = hi; desc += ' max=' + hi; }
    if (R() < 0.5 && type !== 'date' && type !== 'month') { var st = pick(k.steps); el.step = st; desc += ' step=' + st; }
    if (R() < 0.3) { var d = pick(k.values); el.setAttribute('value', d); desc += ' a=' + d; }
    if (R() < 0.2) { el.required = true; desc += ' required'; }
    if (R() < 0.15) { el.readOnly = true; desc += ' readonly'; }
    form.appendChild(el);
    if (R() < 0.7) { var v = pick(k.values); el.value = v; desc += ' v=' + JSON.stringify(v); }
    var evs = 0;
    el.addEventListener('invalid', function () { evs++; });
    out('range ' + i + ' ' + desc + ' => ' + ex(function () {
      return flagsOf(el) + ' w' + (el.willValidate ? 1 : 0) + ' ' + states(el) + ' msg' + (el.validationMessage ? 1 : 0) +
        ' c' + (el.checkValidity() ? 1 : 0) + ' f' + (form.checkValidity() ? 1 : 0) + ' form' + states(form) + ' e' + evs;
    }));
  }
}

function groups(sb, flagsOf) {
  var R = rng(5150);
  for (var i = 0; i < 100; i++) {
    sb.textContent = '';
    var form = document.createElement('form'); sb.appendChild(form);
    var els = [], desc = [];
    var n = 1 + Math.floor(R() * 4);
    for (var k = 0; k < n; k++) {
      var r = document.createElement('input'); r.type = 'radio';
      var d = 'r';
      if (R() < 0.85) { r.name = R() < 0.8 ? 'g' : 'h'; d += ':' + r.name; }
      if (R() < 0.35) { r.required = true; d += ' required'; }
      if (R() < 0.2) { r.disabled = true; d += ' disabled'; }
      if (R() < 0.2) { r.defaultChecked = true; d += ' checked'; }
      (R() < 0.2 ? sb : form).appendChild(r);
      if (r.parentNode === sb) d += ' @out';
      els.push(r); desc.push(d);
    }
    var before = els.map(function (r) { return flagsOf(r) + ' ' + states(r); }).join(' ');
    var pickk = Math.floor(R() * n);
    var change = R() < 0.5 ? 'none' : 'check ' + pickk;
    if (change !== 'none') els[pickk].checked = true;
    var evs = 0;
    form.addEventListener('invalid', function () { evs++; }, true);
    out('group ' + i + ' ' + desc.join(', ') + ' => ' + before + ' | ' + change + ' => ' + ex(function () {
      return els.map(function (r) { return flagsOf(r) + ' ' + states(r) + (r.checked ? ' on' : ''); }).join(' ') +
        ' f' + (form.checkValidity() ? 1 : 0) + ' e' + evs + ' form' + states(form);
    }));
  }
}
