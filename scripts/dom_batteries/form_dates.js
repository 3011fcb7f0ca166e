// Date, time, month, week, local date-and-time and file inputs: seeded
// fonts, values, steps, widths, paddings and borders, with the rectangle
// each control takes (to the pixel) and where it sits on its line; their
// default computed styles; then seeded values and numbers written to the
// date and time types, read back through value, valueAsNumber and
// valueAsDate, and stepped.
function main() {
  var R = rng(20270104);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var TYPES = ['date', 'time', 'datetime-local', 'month', 'week', 'file'];
  var VALUES = {
    date: ['2024-03-05', '1999-12-31', '2024-02-30', 'x', '0001-01-01'],
    time: ['13:45', '00:05', '09:05:30', '23:59:59.5', '12:00', '24:00'],
    'datetime-local': ['2024-03-05T13:45', '2024-01-01T00:00:30', '2024-01-01 10:00', 'bad'],
    month: ['2024-03', '2024-09', '2024-13', '1970-01'],
    week: ['2024-W10', '2020-W53', '2021-W53', '2024-W01'],
    file: ['']
  };
  var FONTS = ['', 'font-size: 10px', 'font-size: 16px', 'font-size: 20px', 'font-size: 24px; font-family: Arial',
               'font-family: Arial', 'font-family: serif', 'font-size: 13px; font-family: monospace',
               'font: 18px DejaVu Sans', 'font-size: 32px'];
  var BOXES = ['', '', 'width: 60px', 'width: 250px', 'padding: 5px', 'padding: 0', 'border: 1px solid red',
               'box-sizing: border-box; width: 100px', 'height: 40px', 'border: 0; padding: 3px 7px'];
  var line = document.createElement('div');
  sb.appendChild(line);
  for (var i = 0; i < 220; i++) {
    var type = pick(TYPES);
    var e = document.createElement('input');
    e.type = type;
    var style = [pick(FONTS), pick(BOXES)].filter(function (s) { return s; }).join('; ');
    var desc = type;
    if (style) { e.style.cssText = style; desc += ' {' + style + '}'; }
    if (R() < 0.5) {
      var v = pick(VALUES[type]);
      if (v) { e.setAttribute('value', v); desc += ' value=' + v; }
    }
    if (R() < 0.15) {
      var st = pick(['1', '0.001', '60', '120', '0.5']);
      e.setAttribute('step', st);
      desc += ' step=' + st;
    }
    if (type === 'file' && R() < 0.4) { e.multiple = true; desc += ' multiple'; }
    line.textContent = '';
    var x = document.createElement('span');
    x.textContent = 'x';
    line.appendChild(x);
    line.appendChild(e);
    var r = e.getBoundingClientRect(), l = line.getBoundingClientRect();
    out(desc + ': ' + Math.round(r.width) + 'x' + Math.round(r.height) + ' at ' + Math.round(r.top - l.top) +
        ' in ' + Math.round(l.height));
  }
  line.textContent = '';

  // Default computed styles.
  var PROPS = ['display', 'font-family', 'font-size', 'padding-left', 'padding-right', 'padding-top',
               'border-left-width', 'border-top-style', 'background-color', 'color', 'box-sizing', 'white-space'];
  TYPES.concat(['text']).forEach(function (t) {
    var e = document.createElement('input');
    e.type = t;
    line.appendChild(e);
    var cs = getComputedStyle(e);
    out(t + ' style: ' + PROPS.map(function (p) { return p + '=' + cs.getPropertyValue(p); }).join(' '));
    e.remove();
  });

  // Values, numbers and dates of the date and time types.
  var D = rng(777);
  function dpick(a) { return a[Math.floor(D() * a.length)]; }
  var NUMBERS = [0, 1, -1, 86400000, 1709596800000, 49500000, 650, 1709510400000, 1.5, 1e15, NaN, 59999, 61000.5];
  var DATES = ['1970-01-01T00:00:00Z', '2024-03-05T13:45:30.250Z', '2021-01-03T12:00:00Z', '1999-12-31T23:59:00Z'];
  function read(e) {
    var d = ex(function () { var v = e.valueAsDate; return v === null ? 'null' : v.toISOString(); });
    return 'value=' + e.value + ' number=' + e.valueAsNumber + ' date=' + d;
  }
  for (var k = 0; k < 160; k++) {
    var dt = dpick(TYPES.slice(0, 5));
    var f = document.createElement('input');
    f.type = dt;
    var op = dpick(['value', 'value', 'number', 'date', 'step']);
    var what;
    if (op === 'value') {
      var vv = dpick(VALUES.date.concat(VALUES.time, VALUES['datetime-local'], VALUES.month, VALUES.week));
      f.value = vv;
      what = 'value ' + vv;
    } else if (op === 'number') {
      var n = dpick(NUMBERS);
      what = 'number ' + n + ' ' + ex(function () { f.valueAsNumber = n; });
    } else if (op === 'date') {
      var ds = dpick(DATES);
      what = 'date ' + ds + ' ' + ex(function () { f.valueAsDate = new Date(ds); });
    } else {
      f.value = dpick(VALUES[dt]);
      var by = dpick([1, -1, 3]);
      what = 'step ' + f.value + ' by ' + by + ' ' + ex(function () { f.stepUp(by); });
    }
    out(dt + ' ' + what + ': ' + read(f));
  }
}
