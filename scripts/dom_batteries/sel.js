// Seeded selectors over seeded trees: querySelectorAll, matches and closest.
function main() {
  var R = rng(4242);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var tags = ['div', 'p', 'span', 'a', 'ul', 'li', 'b', 'input', 'section', 'em'];
  var k = 0;
  function build(depth, parent) {
    var n = 1 + Math.floor(R() * 4);
    for (var i = 0; i < n; i++) {
      if (R() < 0.2) { parent.appendChild(document.createTextNode(R() < 0.5 ? ' ' : 'tx')); continue; }
      if (R() < 0.05) { parent.appendChild(document.createComment('c')); continue; }
      var e = document.createElement(pick(tags)); e.id = 'n' + (k++);
      if (R() < 0.5) e.className = pick(['a', 'b', 'a b', 'c', 'A', 'a-b', 'b c']);
      if (R() < 0.3) e.setAttribute('data-v', pick(['x', 'x y', 'x-y', 'yx', '', 'X', 'y x z']));
      if (R() < 0.2) e.setAttribute('lang', pick(['en', 'en-US', 'fr', 'EN']));
      if (e.tagName === 'INPUT') { if (R() < 0.5) e.setAttribute('checked', ''); if (R() < 0.3) e.setAttribute('disabled', ''); e.setAttribute('type', pick(['text', 'checkbox', 'radio'])); }
      if (e.tagName === 'A' && R() < 0.5) e.setAttribute('href', '#x');
      parent.appendChild(e);
      if (depth < 4 && R() < 0.6) build(depth + 1, e);
    }
  }
  var simple = ['div', 'p', 'span', 'li', 'ul', '*', '.a', '.b', '.A', '.a-b', '#n3', '#n10', '[data-v]', '[data-v="x"]', '[data-v~="x"]', '[data-v|="x"]', '[data-v^="x"]', '[data-v$="x"]', '[data-v*="x"]', '[data-v="x" i]', '[data-v^=""]', '[lang|=en]', ':first-child', ':last-child', ':only-child', ':first-of-type', ':last-of-type', ':only-of-type', ':empty', ':nth-child(2)', ':nth-child(odd)', ':nth-child(2n+1)', ':nth-child(-n+2)', ':nth-last-child(2)', ':nth-of-type(2n)', ':nth-last-of-type(1)', ':nth-child(2 of .a)', ':nth-child(n+2 of p, .b)', ':not(.a)', ':not(p, .b)', ':is(p, .a)', ':where(.b)', ':has(> .a)', ':has(.b)', ':has(+ p)', ':has(~ .a)', ':checked', ':disabled', ':enabled', ':link', ':any-link', ':root', ':scope', ':lang(en)', ':not(:has(*))', ':nth-child(0n+0)', ':nth-child(+3)', ':nth-child(-2n+5)', ':read-only', ':read-write', ':placeholder-shown', ':defined', ':is()', ':where(:not(div))'];
  var combs = [' ', ' > ', ' + ', ' ~ ', ''];
  function compound() { var s = ''; var n = 1 + Math.floor(R() * 2); for (var i = 0; i < n; i++) { var t = pick(simple); if (i > 0 && /^[a-z*]/.test(t)) t = '.' + pick(['a', 'b', 'c']); s += t; } return s; }
  function selector() { var s = compound(); var n = Math.floor(R() * 3); for (var i = 0; i < n; i++) { var c = pick(combs); if (c === '') c = ' '; s += c + compound(); } if (R() < 0.15) s += ', ' + compound(); return s; }
  function ids(list) { var a = []; for (var i = 0; i < list.length; i++) a.push(list[i].id || list[i].tagName); return a.join(','); }
  for (var ep = 0; ep < 120; ep++) {
    sb.textContent = ''; k = 0;
    var root = document.createElement('div'); root.id = 'root'; sb.appendChild(root); build(0, root);
    var all = root.querySelectorAll('*');
    out('tree ' + root.innerHTML.length);
    for (var q = 0; q < 60; q++) {
      var s = selector();
      if (!all.length) break; var ctx = R() < 0.7 ? root : pick(Array.from(all));
      out(ep + ' qsa ' + s + ' @' + ctx.id + ' => ' + ex(function () { return ids(ctx.querySelectorAll(s)); }));
      var e = pick(Array.from(all));
      out(ep + ' matches ' + s + ' @' + e.id + ' => ' + ex(function () { return e.matches(s); }) + ' closest ' + ex(function () { var c = e.closest(s); return c ? c.id || c.tagName : 'null'; }));
    }
  }
}
