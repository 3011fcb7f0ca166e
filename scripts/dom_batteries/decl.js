// Seeded inline style edits (style attribute, setProperty, removeProperty,
// cssText) against a model of the declaration list. The model composes
// declarations as each reads alone (its validity, canonical text and the
// longhands a shorthand sets, read from a scratch element: the values
// battery judges those): later ones of a name replace earlier ones unless
// only the earlier is important, setProperty replaces in place, a
// shorthand's longhands go together; the text the list makes is read from
// the scratch element given the list's longhands.
function parseDecls(text) { return dedupe(splitDecls(text)); }
function dedupe(all) {
  var list = [];
  all.forEach(function (d) { list = list.filter(function (e) { return e[0] !== d[0]; }); list.push(d); });
  return list;
}
function splitDecls(text) {
  var list = [];
  if (!text) return list;
  var pieces = [], cur = '', q = null, depth = 0;
  for (var i = 0; i < text.length; i++) {
    var ch = text[i];
    if (q) { cur += ch; if (ch === '\\') { i++; if (i < text.length) cur += text[i]; } else if (ch === q) q = null; continue; }
    if (ch === '"' || ch === "'") { q = ch; cur += ch; continue; }
    if (ch === '(') depth++;
    else if (ch === ')') depth--;
    else if (ch === ';' && depth <= 0) { pieces.push(cur); cur = ''; continue; }
    cur += ch;
  }
  pieces.push(cur);
  for (var p of pieces) {
    var c = p.indexOf(':');
    if (c <= 0) continue;
    var name = p.slice(0, c).trim(); if (name.slice(0, 2) !== '--') name = name.toLowerCase();
    var value = p.slice(c + 1).trim(), prio = '';
    var m = /!\s*important\s*$/i.exec(value);
    if (m) { value = value.slice(0, m.index).trim(); prio = 'important'; }
    if (!name || !value) continue;
    list.push([name, value, prio]);
  }
  return list;
}
// Whether a declaration written among others reads back as itself: by the
// splitting above, and with no block, comment or escape that the style
// sheet tokenizer would carry on into the next declaration. Writes keep
// only these.
function standsAlone(d) {
  var back = parseDecls(serializeDecls([d]) + ' --z: (1;2)');
  if (back.length !== 2 || back[0].join('|') !== d.join('|') || back[1].join('|') !== '--z|(1;2)|') return false;
  var v = d[1].replace(/'(?:[^'\\\n]|\\[^])*'|"(?:[^"\\\n]|\\[^])*"/g, '""');
  if (/\\($|[\n;()\[\]{}'"\/*])/.test(v)) return false;
  v = v.replace(/\\[^]/g, '');
  if (/\/\*[^]*?[;()'"][^]*?\*\//.test(v)) return false;
  v = v.replace(/\/\*[^]*?\*\//g, ' ');
  if (/\/\*/.test(v) || /[:;()\[\]{}'"\\]|\/\*/.test(d[0])) return false;
  var open = [];
  for (var i = 0; i < v.length; i++) {
    var c = v[i], k = '([{'.indexOf(c);
    if (k >= 0) open.push(')]}'[k]);
    else if (open.length && open[open.length - 1] === c) open.pop();
  }
  return open.length === 0;
}
function written(list) { return list.filter(standsAlone); }
var scratch = document.createElement('div');
// The longhands one declaration sets, read alone from a text (as the
// attribute and cssText read it) or through setProperty.
function readAlone(d, viaSet) {
  scratch.removeAttribute('style');
  if (viaSet) scratch.style.setProperty(d[0], d[1], d[2]);
  else scratch.setAttribute('style', d[0] + ': ' + d[1] + (d[2] ? ' !important' : ''));
  var s = scratch.style, out = [];
  for (var i = 0; i < s.length; i++) out.push([s.item(i), s.getPropertyValue(s.item(i)), s.getPropertyPriority(s.item(i))]);
  return out;
}
// A text's declarations composed: a later one of a name replaces an
// earlier one and goes last, unless only the earlier is important.
function readText(text) {
  var list = [];
  splitDecls(text).forEach(function (raw) {
    readAlone(raw, false).forEach(function (d) {
      var k = list.findIndex(function (e) { return e[0] === d[0]; });
      if (k >= 0 && list[k][2] && !d[2]) return;
      if (k >= 0) list.splice(k, 1);
      list.push(d);
    });
  });
  return list;
}
// The text a list of longhands makes (shorthands folded) and what a name
// reads of it.
function listText(list) {
  // A declaration that does not stand alone is written as it is.
  if (!list.every(standsAlone)) return serializeDecls(list);
  scratch.removeAttribute('style'); scratch.style.cssText = serializeDecls(list); return scratch.style.cssText;
}
function listGet(list, name) { listText(list); return [scratch.style.getPropertyValue(name), scratch.style.getPropertyPriority(name)]; }
function serializeDecls(list) { return list.map(function (d) { return d[0] + ': ' + d[1] + (d[2] ? ' !important' : '') + ';'; }).join(' '); }
function main() {
  var R = rng(5150);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var names = ['color', 'COLOR', 'margin', 'margin-top', '--x', '--X', ' width ', 'background', 'float', 'x', '', 'font-family', '-webkit-transform'];
  var values = ['red', ' blue ', '1px', 'url(a;b)', 'url("a;b")', '"q;r"', "'s\\';t'", '(a;b', 'a)b;c', 'rgb(1, 2, 3)', '', '  ', 'a !important', 'b!IMPORTANT', 'c ! important', '!important', 'x !important!important', 'var(--a)', '"\\"";q', 'calc(1px + (2px))', '{a}', 'a\\;b', '/*c*/d'];
  var el = document.createElement('div');
  function state() {
    var s = el.style, a = [];
    for (var i = 0; i < s.length; i++) a.push(s.item(i) + '=' + s.getPropertyValue(s.item(i)) + '!' + s.getPropertyPriority(s.item(i)));
    return s.cssText + ' | ' + s.length + ' ' + a.join(',') + ' | ' + el.getAttribute('style');
  }
  function mstate(list, attr) {
    var a = list.map(function (d) { return d[0] + '=' + d[1] + '!' + d[2]; });
    return listText(list) + ' | ' + list.length + ' ' + a.join(',') + ' | ' + attr;
  }
  function named(n) { var pn = String(n); return pn.slice(0, 2) === '--' ? pn : pn.toLowerCase(); }
  // The longhands a shorthand sets (none for a longhand).
  function longhandsOf(pn) {
    return readAlone([pn, 'initial', ''], true).map(function (d) { return d[0]; }).filter(function (x) { return x !== pn; });
  }
  // Removes a name's declaration or a shorthand's longhands: the value they
  // read, or undefined when there was none.
  function removeFrom(pn) {
    var k = model.findIndex(function (d) { return d[0] === pn; });
    if (k >= 0) { var old = model[k][1]; model = written(model.filter(function (d) { return d[0] !== pn; })); return old; }
    var longs = longhandsOf(pn);
    if (!model.some(function (d) { return longs.indexOf(d[0]) >= 0; })) return undefined;
    var made = listGet(model, pn)[0];
    model = written(model.filter(function (d) { return longs.indexOf(d[0]) < 0; }));
    return made;
  }
  var model = [], attr = null;
  for (var i = 0; i < 3000; i++) {
    var op = Math.floor(R() * 5), res, mres = undefined;
    if (op === 0) {
      var n = Math.floor(R() * 4), t = '';
      for (var j = 0; j < n; j++) t += pick(names) + pick([':', ': ', ' :', '']) + pick(values) + pick([';', ';', ' ; ', '', ';;']);
      el.setAttribute('style', t); attr = t; model = readText(t);
      res = 'attr ' + JSON.stringify(t);
    } else if (op === 1) {
      var n = pick(names), v = pick(values.concat([null, undefined, 5])), pr = pick(['', 'important', 'IMPORTANT', 'x', undefined]);
      res = 'setProperty ' + JSON.stringify(n) + ' ' + JSON.stringify(v) + ' ' + pr + ' ' + ex(function () { return el.style.setProperty(n, v, pr); });
      var pn = named(n);
      if (v === null || v === undefined || v === '') {
        if (removeFrom(pn) !== undefined) attr = listText(model);
      } else {
        var vv = String(v).trim(), imp = pr !== undefined && String(pr).toLowerCase() === 'important' ? 'important' : '';
        // A priority other than important changes nothing; so does a
        // declaration that does not stand alone or does not read alone.
        var read = pr !== undefined && pr !== '' && !imp ? [] : standsAlone([pn, vv, imp]) ? readAlone([pn, vv, imp], true) : [];
        if (read.length > 0) {
          var names2 = read.map(function (d) { return d[0]; }), gone = longhandsOf(pn).concat([pn]);
          model = model.filter(function (d) { return names2.indexOf(d[0]) >= 0 || gone.indexOf(d[0]) < 0; });
          read.forEach(function (d) {
            var k = model.findIndex(function (e) { return e[0] === d[0]; });
            if (k >= 0) model[k] = d; else model.push(d);
          });
          model = written(model);
          attr = listText(model);
        }
      }
    } else if (op === 2) {
      var n = pick(names);
      res = 'removeProperty ' + JSON.stringify(n) + ' ' + ex(function () { return el.style.removeProperty(n); });
      var old = removeFrom(named(n));
      mres = 'removeProperty ' + JSON.stringify(n) + ' ' + (old === undefined ? '' : old);
      if (old !== undefined) attr = listText(model);
    } else if (op === 3) {
      var n = Math.floor(R() * 4), t = '';
      for (var j = 0; j < n; j++) t += pick(names) + ':' + pick(values) + pick([';', '']);
      res = 'cssText= ' + JSON.stringify(t); el.style.cssText = t;
      model = written(readText(t)); attr = listText(model);
    } else {
      var n = pick(names);
      res = 'get ' + JSON.stringify(n) + ' ' + el.style.getPropertyValue(n) + ' ' + el.style.getPropertyPriority(n);
      var pn = named(n), k = model.findIndex(function (d) { return d[0] === pn; });
      var got = k >= 0 ? [model[k][1], model[k][2]] : listGet(model, pn);
      mres = 'get ' + JSON.stringify(n) + ' ' + got[0] + ' ' + got[1];
    }
    var st = state(), ms = mstate(model, attr);
    if (mres === undefined) mres = res;
    out(i + ' ' + res + ' || ' + st + (st === ms && mres === res ? '' : ' MODEL ' + mres + ' || ' + ms));
  }
}
