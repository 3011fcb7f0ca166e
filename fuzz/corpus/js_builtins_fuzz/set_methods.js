const a = new Set([1, 2, 3, -0, NaN, "x"]);
const b = new Set([2, 3, 4, 0, NaN]);
a.union(b); a.intersection(b); a.difference(b); a.symmetricDifference(b);
a.isSubsetOf(b); a.isSupersetOf(b); a.isDisjointFrom(b);
const like = { size: 2, has(v) { a.delete(v); a.add(v + 1); return v & 1; },
  keys() { let i = 0; return { next() { a.clear(); return { done: i > 3, value: i++ }; }, return() { return {}; } }; } };
a.union(like); a.intersection(like); a.difference(like); a.symmetricDifference(like);
a.isSubsetOf(like); a.isSupersetOf(like); a.isDisjointFrom(like);
new Set([1]).union(new Map([[1, 2]]));
try { a.union({ size: NaN, has() {}, keys() {} }); } catch (e) {}
try { a.union({ size: -1, has() {}, keys() {} }); } catch (e) {}
try { a.union({ size: Infinity, has: 1, keys() {} }); } catch (e) {}
