// Seeded style sheets read and edited through their rule lists: style,
// @media, @font-face and @keyframes rules of the text and inserted ones,
// inserts and deletes at seeded indexes, rule.style and selectorText edits
// read back through the rules and computed values.
function main() {
  var R = rng(9109);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sels = ['p', '#t', '.c', 'div>p', 'p + p', 'div  .c', '.c , #t', 'body p', '[data-x="a b"]', 'p:first-child', '*'];
  var decls = ['color: red', 'color:rgb(1, 2, 3)', 'margin-left: 5px', 'padding-top:3px !important', '--x: a b', 'width: 10%'];
  var media = ['screen', 'print', 'screen and (min-width:1px)', '(max-width: 2px)', 'all'];
  function block() {
    var t = '';
    for (var n = Math.floor(R() * 3); n > 0; n--) t += pick(decls) + pick([';', '; ', ' ;']);
    return t;
  }
  function styleRule() { return pick(sels) + pick(['{', ' { ', '{\n']) + block() + '}'; }
  function rule() {
    var k = R();
    if (k < 0.55) return styleRule();
    if (k < 0.75) return '@media ' + pick(media) + ' { ' + styleRule() + ' ' + (R() < 0.5 ? styleRule() : '') + ' }';
    if (k < 0.85) return '@font-face { font-family: F' + Math.floor(R() * 9) + '; src: url("f.woff") }';
    return '@keyframes k' + Math.floor(R() * 9) + ' { ' + pick(['from', '0%']) + ' { opacity: 0 } ' + pick(['to', '50%']) + ' { opacity: 1 } }';
  }
  function show(list, depth) {
    var s = list.length + ':';
    for (var i = 0; i < list.length; i++) {
      var r = list[i];
      s += ' [' + r.type + ' ' + JSON.stringify(r.selectorText) + ' ' + JSON.stringify(r.cssText);
      if (r.type === 4) s += ' m=' + JSON.stringify(r.media.mediaText) + ' c=' + JSON.stringify(r.conditionText) + ' ' + show(r.cssRules, depth + 1);
      if (r.type === 7) s += ' n=' + r.name + ' ' + r.cssRules.length + ' ' + r.cssRules[0].keyText;
      s += ']';
    }
    return s;
  }
  var sb = document.getElementById('sandbox');
  var t = document.createElement('p'); t.id = 't'; t.className = 'c'; sb.appendChild(t);
  for (var i = 0; i < 120; i++) {
    var st = document.createElement('style'), text = '';
    for (var n = Math.floor(R() * 5); n > 0; n--) text += pick(['', ' ', '\n', '/* c */']) + rule();
    st.textContent = text;
    document.head.appendChild(st);
    var sh = st.sheet;
    out(i + ' ' + JSON.stringify(text) + ' => ' + show(sh.cssRules, 0) + ' ' + (sh.cssRules === sh.rules) + ' ' + (sh.cssRules[0] === sh.cssRules[0]));
    for (var m = 0; m < 4; m++) {
      var len = sh.cssRules.length, op = R();
      try {
        if (op < 0.4) out('  ins ' + sh.insertRule(rule(), Math.floor(R() * (len + 1))));
        else if (op < 0.6 && len > 0) { var at = Math.floor(R() * len); sh.deleteRule(at); out('  del ' + at); }
        else if (len > 0) {
          var r = sh.cssRules[Math.floor(R() * len)];
          if (r.type === 1) {
            var w = R();
            var pv = pick([['color', 'blue'], ['color', 'rgb(9, 8, 7)'], ['margin-left', '7px'], ['padding-top', '1px']]);
            if (w < 0.4) r.style.setProperty(pv[0], pv[1], pick(['', 'important']));
            else if (w < 0.6) out('  rm ' + JSON.stringify(r.style.removeProperty(pick(['color', 'margin-left', 'padding-top']))));
            else if (w < 0.8) r.selectorText = pick(sels);
            else r.style.cssText = block();
            out('  edit ' + JSON.stringify(r.cssText) + ' ' + r.style.length + ' ' + JSON.stringify(r.style.getPropertyValue('color')) + ' ' + r.style.getPropertyPriority('padding-top'));
          }
        }
      } catch (e) { out('  threw ' + e.name); }
      var cs = getComputedStyle(t);
      out('  ' + show(sh.cssRules, 0) + ' => ' + cs.color + ' ' + cs.marginLeft + ' ' + cs.paddingTop);
    }
    st.remove();
  }
}
