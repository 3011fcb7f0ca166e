var m = new Map(), s = new Set(), its = [];
for (var i = 0; i < 3000; i++) { m.set(i, i); s.add('k' + i); if (i % 500 === 0) its.push(m.keys(), s.values()); }
its[0].next(); m.clear(); m.set(-1, 1); its[0].next();
s.forEach(k => { s.delete(k); if (k.length < 3) s.add(k + 'x'); });
for (var i = 0; i < 2500; i++) m.delete(i - 1);
its.forEach(it => { for (var k of it) if (k === 7) m.clear(); });
var a = new Set([1, 2, 3]), big = new Set();
for (var i = 0; i < 4000; i++) big.add(i * 3);
for (var r = 0; r < 3; r++) { a.union(big); big.symmetricDifference(a); big.difference(new Map([[3, 0]])); }
var w = new WeakMap(), ws = new WeakSet();
for (var i = 0; i < 2000; i++) { var o = {}; w.set(o, i); ws.add(Symbol()); }
new Set([0, -0, NaN]).union({ size: 1, has: () => { m.clear(); return true; }, keys: () => [NaN, 1n].values() });
