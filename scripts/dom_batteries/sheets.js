// Style sheet objects: insertRule, deleteRule, cssRules, adopted sheets.
var CASES = [
 "var s = document.createElement('style'); s.textContent = 'p { color: red }'; document.head.appendChild(s); var sh = s.sheet; var r = [sh.cssRules.length, sh.insertRule('#x { color: blue }', 0), sh.cssRules.length, sh.cssRules[0].selectorText, sh.cssRules[0].type]; s.remove(); return r.join('|')",
 "var s = document.createElement('style'); document.head.appendChild(s); var sh = s.sheet; sh.insertRule('#sandbox { margin-left: 7px }'); var m = getComputedStyle(d.parentNode).marginLeft; sh.deleteRule(0); var m2 = getComputedStyle(d.parentNode).marginLeft; s.remove(); return m + ' ' + m2",
 "var s = document.createElement('style'); document.head.appendChild(s); var sh = s.sheet; try { sh.insertRule('p {}', 5) } catch (e) { s.remove(); return e.name }",
 "var s = document.createElement('style'); document.head.appendChild(s); var sh = s.sheet; sh.insertRule('p { color: red }'); sh.insertRule('i { color: blue }', 1); var t = Array.from(sh.cssRules).map(function (r) { return r.cssText; }).join(' / '); s.remove(); return t",
 "var s = document.createElement('style'); document.head.appendChild(s); var sh = s.sheet; sh.insertRule('@media print { p { color: red } }'); var r = sh.cssRules[0]; s.remove(); return r.type + ' ' + (r.constructor && r.constructor.name)",
 "var sh = new CSSStyleSheet(); sh.replaceSync('#sandbox { padding-left: 3px }'); document.adoptedStyleSheets = [sh]; var p = getComputedStyle(d.parentNode).paddingLeft; document.adoptedStyleSheets = []; var q = getComputedStyle(d.parentNode).paddingLeft; return p + ' ' + q + ' ' + sh.cssRules.length",
 "var sh = new CSSStyleSheet(); sh.insertRule('#sandbox { padding-top: 4px }'); document.adoptedStyleSheets = [sh]; var p = getComputedStyle(d.parentNode).paddingTop; document.adoptedStyleSheets = []; return p + ' ' + sh.cssRules.length",
 "var s = document.createElement('style'); s.textContent = 'a{}'; document.head.appendChild(s); var a = s.sheet; s.textContent = 'b{}'; var b = s.sheet; s.remove(); return (a === b) + ' ' + s.sheet",
 "var s = document.createElement('style'); document.head.appendChild(s); var i = Array.prototype.indexOf.call(document.styleSheets, s.sheet); s.remove(); return (i >= 0) + ' ' + Array.prototype.indexOf.call(document.styleSheets, s.sheet)",
 "var s = document.createElement('style'); document.head.appendChild(s); var sh = s.sheet; sh.insertRule('p{color:red}'); sh.deleteRule(-1); var n = sh.cssRules.length; s.remove(); return n",
 "var s = document.createElement('style'); document.head.appendChild(s); var sh = s.sheet; sh.insertRule('#sandbox{border-left:2px solid red}'); var w = getComputedStyle(d.parentNode).borderLeftWidth; sh.cssRules[0].style && (sh.cssRules[0].style.borderLeftWidth = '5px'); var w2 = getComputedStyle(d.parentNode).borderLeftWidth; s.remove(); return w + ' ' + w2",
 "var s = document.createElement('style'); document.head.appendChild(s); var sh = s.sheet; var r = sh.addRule('#q', 'color: red'); var t = sh.cssRules[sh.cssRules.length - 1].cssText; s.remove(); return r + ' ' + t",
 "var s = document.createElement('style'); s.media = 'print'; document.head.appendChild(s); var m = s.sheet.media.mediaText; s.remove(); return m",
 "var s = document.createElement('style'); document.head.appendChild(s); s.sheet.disabled = true; var v = s.sheet.disabled; s.remove(); return v",
];
function main() {
  var sb = document.getElementById('sandbox');
  for (var i = 0; i < CASES.length; i++) {
    sb.textContent = ''; var d = document.createElement('div'); sb.appendChild(d);
    var f = new Function('d', CASES[i]);
    out(i + ' ' + CASES[i].slice(0, 90) + ' => ' + ex(function () { return f(d); }));
  }
}
