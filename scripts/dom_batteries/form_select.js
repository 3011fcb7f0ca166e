// Seeded selects, single and multiple, with options inside and outside
// optgroups, some selected or disabled by attribute, then seeded steps:
// selectedIndex, value, option.selected and defaultSelected writes, add()
// and remove() by index and element, length writes, options[i] writes,
// new Option(), reset and option text changes; after each step the
// selectedIndex, value, the selectedness of every option, their indexes,
// selectedOptions and the select's FormData entries. Left out: :checked,
// which this browser matches on options by their "selected" attribute.
function main() {
  var R = rng(9431);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  function opt(k) {
    var o = document.createElement('option');
    o.textContent = pick([' t' + k + ' ', 'v' + k, 'same', '']);
    if (R() < 0.4) o.value = pick(['v' + k, 'same', '', 'x']);
    if (R() < 0.2) o.setAttribute('selected', '');
    if (R() < 0.15) o.disabled = true;
    if (R() < 0.3) o.id = 'o' + k;
    return o;
  }
  for (var i = 0; i < 300; i++) {
    sb.textContent = '';
    var form = document.createElement('form'); sb.appendChild(form);
    var s = document.createElement('select'); s.name = 's';
    if (R() < 0.35) s.multiple = true;
    if (R() < 0.2) s.size = pick([1, 2, 4]);
    var n = Math.floor(R() * 5), k = 0;
    for (var j = 0; j < n; j++) {
      if (R() < 0.25) {
        var g = document.createElement('optgroup'); g.label = 'g' + j;
        if (R() < 0.3) g.disabled = true;
        var m = 1 + Math.floor(R() * 2);
        for (var q = 0; q < m; q++) g.appendChild(opt(k++));
        s.appendChild(g);
      } else s.appendChild(opt(k++));
    }
    form.appendChild(s);
    var log = [];
    function state() {
      var o = [].map.call(s.options, function (x) { return (x.selected ? 1 : 0) + '' + x.index; }).join(',');
      return s.selectedIndex + '|' + JSON.stringify(s.value) + '|' + o + '|' + s.selectedOptions.length + '|' +
        [...new FormData(form)].map(function (e) { return e[1]; }).join(';') +
        '|' + s.length;
    }
    log.push('init=' + ex(state));
    for (var t = 0; t < 6; t++) {
      var op = pick(['idx', 'value', 'sel', 'unsel', 'defsel', 'undefsel', 'addEnd', 'addIdx', 'addBefore', 'rmIdx',
        'rmOpt', 'len', 'optset', 'reset', 'text', 'multi', 'optsIdx', 'nullset']);
      var r = ex(function () {
        // Each step draws the same numbers whatever the state, so that the
        // browsers keep to one sequence after a difference.
        var opts = s.options, a = R(), b = R(), c = pick(['v0', 'v1', 'same', '', 'x', 't2', 'nope']);
        var any = opts.length ? opts[Math.floor(a * opts.length)] : null;
        var at = Math.floor(b * (opts.length + 2)) - 1;
        switch (op) {
          case 'idx': s.selectedIndex = at; break;
          case 'value': s.value = c; break;
          case 'sel': if (any) any.selected = true; break;
          case 'unsel': if (any) any.selected = false; break;
          case 'defsel': if (any) any.defaultSelected = true; break;
          case 'undefsel': if (any) any.defaultSelected = false; break;
          case 'addEnd': s.add(new Option('n' + t, 'nv' + t, a < 0.3, b < 0.3)); break;
          case 'addIdx': s.add(new Option('i' + t), at); break;
          case 'addBefore': s.add(new Option('b' + t), any); break;
          case 'rmIdx': s.remove(at); break;
          case 'rmOpt': if (any) any.remove(); break;
          case 'len': s.length = Math.floor(b * 5); break;
          case 'optset': s.options[at + 1] = new Option('w' + t); break;
          case 'reset': form.reset(); break;
          case 'text': if (any) any.text = c; break;
          case 'multi': s.multiple = !s.multiple; break;
          case 'optsIdx': s.options.selectedIndex = Math.floor(b * 3) - 1; break;
          case 'nullset': s.options[0] = null; break;
        }
        return state();
      });
      log.push(op + '=' + r);
    }
    out(i + ' ' + (s.multiple ? 'M ' : '') + s.innerHTML.length + ' ' + log.join(' '));
  }
}
