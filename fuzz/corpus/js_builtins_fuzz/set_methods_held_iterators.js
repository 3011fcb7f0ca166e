const b = new Set([1, 9, 2, 3, NaN, -0]), m = new Map([[1, 5], [2, 5], ["x", {}]]);
const like = (size, it) => ({ size, has: () => true, keys: () => it });
for (const make of [() => b.keys(), () => b.values(), () => m.keys(), () => m.values(), () => b.entries()]) {
  const it = make(); it.next(); b.delete(1); b.add(1);
  const a = new Set([1, 2, 3, NaN, 0]);
  a.union(like(2, it)); it.next();
  a.isSupersetOf(like(1, make())); a.isDisjointFrom(like(1, make()));
  a.symmetricDifference(like(1, it)); a.intersection(like(1, make()));
  a.difference(like(1, make())); a.union(like(1, a.keys()));
}
const big = new Set(); for (let i = 0; i < 300; i++) big.add(i % 3 ? i : "k" + i);
new Set([0]).union(like(1, big.keys())).symmetricDifference(like(1, big.values()));
