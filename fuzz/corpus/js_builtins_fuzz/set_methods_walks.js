const a = new Set([1, 2, 3, -0, NaN, "x", 1.5, 2n]), o = {};
a.add(o);
const m = new Map([[1, "a"], [NaN, 1], [o, o], [4, 4], [-0, 0]]);
for (const arg of [new Set([2, 3, 4, 0, NaN, o]), m, new Set(), a]) {
  a.union(arg); a.intersection(arg); a.difference(arg); a.symmetricDifference(arg);
  a.isSubsetOf(arg); a.isSupersetOf(arg); a.isDisjointFrom(arg);
}
const s2 = new Set([1, 2, 3]); s2.symmetricDifference(s2); s2.difference(s2); s2.intersection(s2);
const mut = (t) => ({ get size() { t.add(t.size); return 3; }, has(v) { t.delete(v); t.add(v + 100); return v & 1; },
  keys() { const it = t.keys(); return { next() { t.add(Math.random()); t.delete(1); return it.next(); } }; } });
const b = new Set([1, 2, 3, 4, 5, 6, 7, 8]);
b.union(mut(b)); b.intersection(mut(b)); b.difference(mut(b)); b.symmetricDifference(mut(b));
b.isSubsetOf(mut(b)); b.isSupersetOf(mut(b)); b.isDisjointFrom(mut(b));
const m2 = new Map([[1, 1], [2, 2], [3, 3]]);
const like = { size: 3, has: (v) => m2.delete(v), keys: () => m2.keys() };
b.difference(like); b.symmetricDifference(like); b.intersection(like);
const byVal = { size: 9, has: (v) => true, keys: () => m2.values() };
b.symmetricDifference(byVal); b.union(byVal);
const ent = { size: 2, has: Set.prototype.has.bind(b), keys: () => new Set([1, 2, 3]).values() };
b.difference(ent); b.symmetricDifference(ent); b.intersection(ent); b.isDisjointFrom(ent);
try { b.difference({ size: 1, has() { throw 1; }, keys() {} }); } catch (e) {}
try { b.symmetricDifference({ size: 1, has() {}, keys() { return { next() { throw 2; } }; } }); } catch (e) {}
try { b.intersection({ size: 1, has() {}, keys() { return { next: 1 }; } }); } catch (e) {}
const big = new Set(); for (let i = 0; i < 2000; i++) big.add(i);
const half = new Set(); for (let i = 0; i < 2000; i += 2) half.add(i);
big.difference(half); big.symmetricDifference(half); big.intersection(half); half.isSubsetOf(big);
const ks = { size: 1, has: (v) => { for (let i = 0; i < 100; i++) big.delete(i); return false; }, keys: () => half.keys() };
big.difference(ks); big.symmetricDifference(ks);
