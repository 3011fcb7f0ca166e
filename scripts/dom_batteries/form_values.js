// Seeded values written to inputs of every type, by the property and by the
// attribute, with seeded bounds and steps on numbers and ranges: what value,
// defaultValue and valueAsNumber read back. Then seeded sequences of writes
// to value, defaultValue, checked and defaultChecked, type changes and
// resets, with the states after each. valueAsNumber is read on the types
// that hold numbers, dates and times only: on the others this browser
// reads the value as a float where Chromium answers NaN.
function main() {
  var R = rng(5150);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var types = ['text', 'search', 'tel', 'url', 'email', 'password', 'number', 'range', 'date', 'month', 'week',
    'time', 'datetime-local', 'color', 'checkbox', 'radio', 'hidden', 'submit', 'button', 'reset', 'file', 'bogus'];
  var pieces = ['1', '0', '9', '12', '-', '+', '.', 'e', 'E', '3', ' ', '\n', '\r', '\t', 'a', ',', '@', 'x@y', ':', 'T',
    'W', '2020', '-01', '-12', '-31', '-02-29', '-W53', '-W01', '12:30', ':59', '.5', '.123', '.1234', '#', 'fff',
    '#A0b1C2', 'red', 'Blue', 'rgb(1,2,3)', '#abc', 'http://a/', ' http://b ', '1e3', '1e400', 'Infinity', '0x10',
    '2019-12-31T23:59', '2020-01-01 00:00:00.000', '24:00', '10000-01-01', '0000-01-01', '-0', '00.5', '5.'];
  function text() {
    var n = Math.floor(R() * 4), s = '';
    for (var i = 0; i < n; i++) s += pick(pieces);
    return s;
  }
  var NUMERIC = ['number', 'range', 'date', 'month', 'week', 'time', 'datetime-local'];
  var nums = ['', '0', '1', '-5', '2.5', '10', '100', '0.1', 'any', 'x', '-1', '3', '1e2', ' 4'];
  for (var i = 0; i < 700; i++) {
    sb.textContent = '';
    var e = document.createElement('input');
    var type = pick(types);
    e.setAttribute('type', type);
    if (type === 'number' || type === 'range' || R() < 0.1) {
      ['min', 'max', 'step'].forEach(function (a) { if (R() < 0.5) e.setAttribute(a, pick(nums)); });
    }
    if (type === 'email' && R() < 0.5) e.multiple = true;
    if (R() < 0.5) sb.appendChild(e);
    var v = text(), how = R();
    var r = ex(function () {
      if (how < 0.4) e.value = v;
      else if (how < 0.8) e.setAttribute('value', v);
      else { e.setAttribute('value', text()); e.value = v; }
      return JSON.stringify(e.value) + ' ' + JSON.stringify(e.defaultValue) + (NUMERIC.indexOf(type) >= 0 ? ' ' + e.valueAsNumber : '');
    });
    out(i + ' ' + type + ' [' + ['min', 'max', 'step'].map(function (a) { return e.getAttribute(a); }).join() + '] ' +
      (how < 0.4 ? 'prop ' : how < 0.8 ? 'attr ' : 'both ') + JSON.stringify(v) + ' => ' + r);
  }
  // Dirty flags.
  for (var j = 0; j < 300; j++) {
    sb.textContent = '';
    var f = document.createElement('form'); sb.appendChild(f);
    var t = document.createElement('input');
    t.type = pick(['text', 'checkbox', 'radio', 'number', 'hidden', 'color']);
    if (R() < 0.5) t.setAttribute('value', pick(['a', '5', '', 'on', '#00ff00']));
    if (R() < 0.3) t.setAttribute('checked', '');
    t.name = 'n';
    f.appendChild(t);
    var log = [];
    for (var k = 0; k < 6; k++) {
      var op = pick(['value', 'defaultValue', 'setAttr', 'rmAttr', 'checked', 'unchecked', 'defaultChecked',
        'rmChecked', 'type', 'reset', 'clone']);
      var r2 = ex(function () {
        switch (op) {
          case 'value': t.value = pick(['b', '7', '', '#123456']); break;
          case 'defaultValue': t.defaultValue = pick(['c', '8', '']); break;
          case 'setAttr': t.setAttribute('value', pick(['d', '9'])); break;
          case 'rmAttr': t.removeAttribute('value'); break;
          case 'checked': t.checked = true; break;
          case 'unchecked': t.checked = false; break;
          case 'defaultChecked': t.defaultChecked = true; break;
          case 'rmChecked': t.removeAttribute('checked'); break;
          case 'type': t.type = pick(['text', 'checkbox', 'number', 'radio', 'hidden', 'file']); break;
          case 'reset': f.reset(); break;
          case 'clone': t = t.cloneNode(true); f.textContent = ''; f.appendChild(t); break;
        }
        return t.type + ':' + JSON.stringify(t.value) + '/' + JSON.stringify(t.defaultValue) + '/' + t.checked + '/' +
          t.defaultChecked + '/' + [...new FormData(f)].join(';');
      });
      log.push(op + '=' + r2);
    }
    out('dirty ' + j + ' ' + log.join(' '));
  }
}
