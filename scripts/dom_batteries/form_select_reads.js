// Reads of two seeded selects of a form kept up between seeded changes of
// every kind that can move their selectedness: what a read found must not
// outlive a change of the tree, an attribute, an option's text or a
// control's state. Each step reads selectedIndex, value and one option's
// selected first (so that the reads are asked again after the change),
// then makes one change and prints both selects' selectedIndex, value, the
// selectedness of every option, selectedOptions, the options' count and
// the form's entries. The changes: selectedIndex, value and
// option.selected writes, "selected", "disabled" and "value" attributes,
// an option's text node changed in place, options moved between the
// selects, into and out of optgroups and out of the document, a select's
// markup replaced, multiple toggled, options added, copied and removed,
// the select taken out and put back, and form reset.
function main() {
  var R = rng(27031);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  function opt(k) {
    var o = document.createElement('option');
    o.textContent = pick(['t' + k, ' t' + k + ' ', 'same', '']);
    if (R() < 0.4) o.value = pick(['v' + k, 'same', '', 'v1']);
    if (R() < 0.15) o.setAttribute('selected', '');
    if (R() < 0.15) o.disabled = true;
    return o;
  }
  function fill(s, n, k) {
    for (var j = 0; j < n; j++) {
      if (R() < 0.2) {
        var g = document.createElement('optgroup');
        if (R() < 0.3) g.disabled = true;
        for (var q = 0, m = 1 + Math.floor(R() * 3); q < m; q++) g.appendChild(opt(k++));
        s.appendChild(g);
      } else s.appendChild(opt(k++));
    }
    return k;
  }
  function one(s) {
    var o = [].map.call(s.options, function (x) { return x.selected ? 1 : 0; }).join('');
    return s.selectedIndex + ':' + JSON.stringify(s.value) + ':' + o + ':' + s.selectedOptions.length + ':' +
      (s.selectedOptions[0] ? s.selectedOptions[0].index : '-') + ':' + s.length;
  }
  for (var i = 0; i < 120; i++) {
    sb.textContent = '';
    var form = document.createElement('form'); sb.appendChild(form);
    var s = document.createElement('select'), t = document.createElement('select');
    s.name = 's'; t.name = 't';
    if (R() < 0.3) s.multiple = true;
    if (R() < 0.3) t.multiple = true;
    var k = fill(s, Math.floor(R() * 12), 0);
    fill(t, Math.floor(R() * 4), k);
    form.appendChild(s); form.appendChild(t);
    function state() {
      return one(s) + '|' + one(t) + '|' +
        [...new FormData(form)].map(function (e) { return e[0] + '=' + e[1]; }).join(';');
    }
    var log = ['init=' + ex(state)];
    for (var step = 0; step < 14; step++) {
      var op = pick(['idx', 'value', 'sel', 'unsel', 'selattr', 'unselattr', 'disable', 'gdisable', 'valattr',
        'data', 'move', 'wrap', 'unwrap', 'detachopt', 'inner', 'multi', 'add', 'clone', 'rm', 'replug',
        'reset', 'tidx']);
      var r = ex(function () {
        // Every step draws the same numbers whatever the state, so that the
        // browsers keep to one sequence after a difference.
        var a = R(), b = R(), c = pick(['v0', 'v1', 'same', '', 't2', 'nope']);
        var opts = s.options, any = opts.length ? opts[Math.floor(a * opts.length)] : null;
        var at = Math.floor(b * (opts.length + 2)) - 1;
        // The reads a page makes before its change.
        var before = s.selectedIndex + s.value.length + (any && any.selected ? 1 : 0) + t.selectedIndex;
        switch (op) {
          case 'idx': s.selectedIndex = at; break;
          case 'tidx': t.selectedIndex = Math.floor(b * 3) - 1; break;
          case 'value': s.value = c; break;
          case 'sel': if (any) any.selected = true; break;
          case 'unsel': if (any) any.selected = false; break;
          case 'selattr': if (any) any.setAttribute('selected', ''); break;
          case 'unselattr': if (any) any.removeAttribute('selected'); break;
          case 'disable': if (any) any.disabled = !any.disabled; break;
          case 'gdisable': if (any && any.parentNode.localName === 'optgroup') any.parentNode.disabled = b < 0.5; break;
          case 'valattr': if (any) any.value = c; break;
          case 'data':
            if (any && any.firstChild) any.firstChild.data = c;
            else if (any) any.appendChild(document.createTextNode(c));
            break;
          case 'move': if (any) (b < 0.5 ? t : t.options[0] || t).appendChild(any); break;
          case 'wrap':
            if (any) {
              var g = document.createElement('optgroup');
              any.parentNode.insertBefore(g, any);
              g.appendChild(any);
            }
            break;
          case 'unwrap': if (any && any.parentNode.localName === 'optgroup') s.insertBefore(any, any.parentNode); break;
          case 'detachopt': if (any) any.remove(); break;
          case 'inner':
            s.innerHTML = '<option>i0<option selected>i1<optgroup><option>' + c + '<option value=x>i3</optgroup>';
            break;
          case 'multi': s.multiple = !s.multiple; break;
          case 'add': s.add(new Option('n' + step, 'nv' + step, a < 0.3, b < 0.3), at); break;
          case 'clone': if (any) s.appendChild(any.cloneNode(true)); break;
          case 'rm': s.remove(at); break;
          case 'replug': s.remove(); form.insertBefore(s, b < 0.5 ? t : null); break;
          case 'reset': form.reset(); break;
        }
        return (before > -9 ? '' : '?') + state();
      });
      log.push(op + '=' + r);
    }
    out(i + ' ' + (s.multiple ? 'M' : '') + (t.multiple ? 'T ' : ' ') + log.join(' '));
  }
}
