// Seeded controls with seeded constraints (required, pattern, minlength,
// maxlength, min, max, step, custom messages, disabled fieldsets, datalist
// and readonly) and values: the validity flags, willValidate, the
// :required/:optional/:disabled/:enabled/:read-only matches, and the
// "invalid" events checkValidity, reportValidity and a form's checks fire.
// Messages are compared only as empty or not, as the browsers word them
// their own ways. Left out: :valid and :invalid, which this browser's
// selectors never match.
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
    return [':required', ':optional', ':disabled', ':enabled', ':read-only'].map(function (s) {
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
}
