// Seeded inline style edits (style attribute, setProperty, removeProperty,
// cssText) against a model of the declaration list.
function parseDecls(text) {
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
    list = list.filter(function (d) { return d[0] !== name; });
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
    return serializeDecls(list) + ' | ' + list.length + ' ' + a.join(',') + ' | ' + attr;
  }
  var model = [], attr = null;
  for (var i = 0; i < 3000; i++) {
    var op = Math.floor(R() * 5), res, mres = undefined;
    if (op === 0) {
      var n = Math.floor(R() * 4), t = '';
      for (var j = 0; j < n; j++) t += pick(names) + pick([':', ': ', ' :', '']) + pick(values) + pick([';', ';', ' ; ', '', ';;']);
      el.setAttribute('style', t); attr = t; model = parseDecls(t);
      res = 'attr ' + JSON.stringify(t);
    } else if (op === 1) {
      var n = pick(names), v = pick(values.concat([null, undefined, 5])), pr = pick(['', 'important', 'IMPORTANT', 'x', undefined]);
      res = 'setProperty ' + JSON.stringify(n) + ' ' + JSON.stringify(v) + ' ' + pr + ' ' + ex(function () { return el.style.setProperty(n, v, pr); });
      var pn = String(n); if (pn.slice(0, 2) !== '--') pn = pn.toLowerCase();
      if (v === null || v === undefined || v === '') {
        if (!model.some(function (d) { return d[0] === pn; })) { out(i + ' ' + res + ' || ' + state() + (state() === mstate(model, attr) ? '' : ' MODEL ' + res + ' || ' + mstate(model, attr))); continue; }
        model = written(model.filter(function (d) { return d[0] !== pn; }));
      }
      else {
        var vv = String(v).trim(), imp = pr !== undefined && String(pr).toLowerCase() === 'important' ? 'important' : '';
        var k = model.findIndex(function (d) { return d[0] === pn; });
        if (!standsAlone([pn, vv, imp])) { out(i + ' ' + res + ' || ' + state() + (state() === mstate(model, attr) ? '' : ' MODEL ' + res + ' || ' + mstate(model, attr))); continue; }
        model = model.slice(); if (k >= 0) model[k] = [pn, vv, imp]; else model.push([pn, vv, imp]);
        model = written(model);
      }
      var s = serializeDecls(model); attr = s === '' ? null : s;
    } else if (op === 2) {
      var n = pick(names);
      res = 'removeProperty ' + JSON.stringify(n) + ' ' + ex(function () { return el.style.removeProperty(n); });
      var pn = String(n); if (pn.slice(0, 2) !== '--') pn = pn.toLowerCase();
      var k = model.findIndex(function (d) { return d[0] === pn; });
      mres = 'removeProperty ' + JSON.stringify(n) + ' ' + (k < 0 ? '' : model[k][1]);
      if (k >= 0) { model = written(model.filter(function (d) { return d[0] !== pn; })); var s = serializeDecls(model); attr = s === '' ? null : s; }
    } else if (op === 3) {
      var n = Math.floor(R() * 4), t = '';
      for (var j = 0; j < n; j++) t += pick(names) + ':' + pick(values) + pick([';', '']);
      res = 'cssText= ' + JSON.stringify(t); el.style.cssText = t;
      model = written(parseDecls(t)); var s = serializeDecls(model); attr = s === '' ? null : s;
    } else {
      var n = pick(names);
      res = 'get ' + JSON.stringify(n) + ' ' + el.style.getPropertyValue(n) + ' ' + el.style.getPropertyPriority(n);
      var pn = String(n); if (pn.slice(0, 2) !== '--') pn = pn.toLowerCase();
      var k = model.findIndex(function (d) { return d[0] === pn; });
      mres = 'get ' + JSON.stringify(n) + ' ' + (k < 0 ? '' : model[k][1]) + ' ' + (k < 0 ? '' : model[k][2]);
    }
    var st = state(), ms = mstate(model, attr);
    if (mres === undefined) mres = res;
    out(i + ' ' + res + ' || ' + st + (st === ms && mres === res ? '' : ' MODEL ' + mres + ' || ' + ms));
  }
}
