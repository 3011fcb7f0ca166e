const keys = [0, -0, 1, -1, NaN, 2 ** 31, -(2 ** 31), 2 ** 53, 1.5, "1", "", {}, [], 1n, -1n, 2n ** 64n, Symbol(), null, undefined, true];
const m = new Map(), s = new Set();
for (let r = 0; r < 3; r++) {
  for (let i = 0; i < 3000; i++) { m.set(i, i); s.add(i * 7 - 5000); if (i % 3 == 0) m.delete(i >> 1); }
  for (const k of keys) { m.set(k, k); s.add(k); m.get(k); s.has(k); }
  for (let i = 0; i < 3000; i++) { m.delete(i); s.delete(i * 7 - 5000); }
  for (const k of keys) { m.has(k); m.delete(k); s.delete(k); }
  m.set(-0, 1); m.has(0); s.add(NaN); s.has(NaN); s.add(0x7fffffff); s.add(-0x80000000); s.add(4294967295);
}
for (const [k] of m) { m.delete(k); m.set(k + 1e6, 0); if (m.size > 5000) break; }
for (const k of s) { s.delete(k); if (typeof k == "number") s.add(k + 0.5); if (s.size > 5000) break; }
const it = s.values(); s.clear(); for (let i = 0; i < 100; i++) s.add(i); it.next(); s.clear(); it.next();
const wm = new WeakMap(); for (let i = 0; i < 1000; i++) wm.set({}, i);
Map.groupBy([1, 2, 3, -0, NaN], x => x); new Map(Array.from({ length: 500 }, (_, i) => [i % 17 ? i : -i, i]));
new Set(Array.from({ length: 1000 }, (_, i) => i | 0)).difference(new Set([0, -0, 5]));
