function* g(n) { for (let i = 0; i < n; i++) yield i; }
const m = new Map([[1, 1], [2, 2], [3, 3]]), s = new Set([1, 2, 3]), arr = [1, 2, 3, 4];
m.keys().map(k => { m.delete(k + 1); m.set(k + 10, k); return k; }).take(20).toArray();
m.entries().filter(([k, v]) => { m.clear(); return true; }).toArray();
s.values().flatMap(v => { s.add(v * 2); return s.size < 50 ? [v] : []; }).take(100).toArray();
arr.values().forEach((v, i) => { arr.push(v); if (arr.length > 40) arr.length = 0; });
arr[Symbol.iterator]().reduce((a, v) => { arr.pop(); return a + v; }, 0);
s.values().some(v => { s.delete(v); s.add(v); return false; });
new Set([1, 2, 3]).keys().every(function (v, i) { arguments[0] = {}; v = []; i = "x"; return true; });
const saved = [];
new Map([[1, 2]]).values().map(function (a, b, c, d) { saved.push(arguments, () => a + b + c); c = d = 1; return a; }).toArray();
saved.forEach(x => typeof x == "function" ? x() : x[0]);
g(5).find(function (v) { "use strict"; v = 7; return arguments[0] == 7; });
g(5).map(async (v) => { await 0; return v; }).toArray();
g(4).map(function* (v) { yield v; }).flatMap(x => x).toArray();
try { s.values().map(v => { throw v; }).toArray(); } catch (e) {}
try { m.keys().filter(() => { throw 1; }).next(); } catch (e) {}
try { arr.values().reduce(() => { throw 1; }); } catch (e) {}
const own = { next() { s.clear(); return { done: s.size > 3, value: s.add(1).size }; }, return() { return {}; } };
Iterator.from(own).map(x => x).take(5).toArray();
let h; h = m.keys().map(k => { h.next(); return k; }); try { h.next(); } catch (e) {}
let h2; h2 = s.values().filter(k => { try { h2.return(); } catch (e) {} return true; }); try { h2.next(); h2.next(); } catch (e) {}
const it = [1, 2, 3].values(); const mp = it.map(x => x * 2); it.next(); mp.next(); it.next(); mp.toArray();
const mi = new Map([[1, 1]]).entries(); mi.next = () => ({ done: true }); mi.map(x => x).toArray();
Object.defineProperty(Object.getPrototypeOf(new Set().values()), "next", { value() { return { done: true }; }, configurable: true });
new Set([1]).values().map(x => x).toArray(); new Set([1, 2]).union(new Set([3])); new Set([1]).symmetricDifference(new Set([2]));
