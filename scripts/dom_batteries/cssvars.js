// Seeded custom properties on a grandparent, parent and child (literals,
// references with and without fallbacks, chains, cycles, inherit, initial,
// unset, empty values) and ordinary properties whose values use them, whole
// or in shorthands and calc(); some ordinary ones are inherit, initial or
// unset themselves. Each line is the child's computed values, and the
// parent's where they differ from what it inherits.
var CUSTOM = ['--a', '--b', '--c', '--d'];
var CVALUES = ['5px', '2px 3px', ' 7px ', 'red', 'rgb(1 2 3)', '0', '1.5', 'var(--b)', 'var(--c, 4px)', 'var(--a)', 'var(--d, var(--b, 9px))', 'var(--zz)', 'var(--zz, )', 'var(--zz,)',
  'calc(var(--b) * 2)', 'inherit', 'initial', 'unset', 'foo bar', '3px,4px', 'var(--a) var(--b)', '{a:b}', 'revert'];
var PROPS = {
  'margin-left': ['var(--a)', 'var(--a, 1px)', 'var(--zz, 2px)', 'calc(var(--a, 1px) + 1px)', 'var(--a) var(--b)', 'inherit', 'initial', 'unset', 'var(--c, var(--b, 6px))', '1px var(--zz,)'],
  'margin': ['var(--b)', 'var(--a) 1px', 'var(--zz, 3px 4px)', 'var(--a, 2px) var(--b, 3px)'],
  'color': ['var(--c)', 'var(--c, blue)', 'var(--a, green)', 'inherit', 'initial', 'unset', 'var(--zz, currentcolor)'],
  'border-top': ['var(--a) solid var(--c)', 'var(--a, 1px) solid', 'solid var(--c, red)', 'inherit'],
  'opacity': ['var(--d)', 'var(--d, 0.5)', 'calc(var(--d, 1) / 2)', 'inherit'],
  'padding-left': ['var(--a)', 'var(--a, 2em)', 'calc(10px - var(--a, 1px))', 'unset', 'inherit'],
  'font-size': ['var(--a, 20px)', 'calc(var(--a, 1px) * 3)', 'inherit', 'initial'],
};
var READ = ['--a', '--b', '--c', '--d', 'margin-left', 'margin-top', 'margin-right', 'color', 'border-top-width', 'border-top-style', 'border-top-color', 'opacity', 'padding-left', 'font-size'];
function main() {
  var R = rng(2024);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var sb = document.getElementById('sandbox');
  var PKEYS = Object.keys(PROPS);
  function decls(customs, ordinary) {
    var d = [];
    for (var i = 0; i < customs; i++) d.push(pick(CUSTOM) + ':' + pick(CVALUES));
    for (var j = 0; j < ordinary; j++) { var p = pick(PKEYS); d.push(p + ':' + pick(PROPS[p])); }
    return d.join('; ');
  }
  for (var ep = 0; ep < 500; ep++) {
    sb.textContent = '';
    var g = document.createElement('div'), p = document.createElement('div'), c = document.createElement('div');
    g.appendChild(p); p.appendChild(c); sb.appendChild(g);
    var dg = decls(Math.floor(R() * 3), Math.floor(R() * 2));
    var dp = decls(Math.floor(R() * 3), Math.floor(R() * 3));
    var dc = decls(1 + Math.floor(R() * 3), 1 + Math.floor(R() * 4));
    g.style.cssText = dg; p.style.cssText = dp; c.style.cssText = dc;
    var cs = getComputedStyle(c), ps = getComputedStyle(p);
    var vals = READ.map(function (k) { return k + '=' + cs.getPropertyValue(k).trim(); });
    var pvals = READ.filter(function (k) { return k[0] === '-'; }).map(function (k) { return ps.getPropertyValue(k).trim(); });
    out(ep + ' g{' + dg + '} p{' + dp + '} c{' + dc + '} => ' + vals.join(' ') + ' | p ' + pvals.join(','));
  }
}
