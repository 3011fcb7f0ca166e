async function* ag() { yield 1; yield Promise.resolve(2); yield 3; }
Array.fromAsync(ag()).then(a => a.length);
Array.fromAsync([1, Promise.resolve(2), 3], (x, i) => x * i);
Array.fromAsync({ length: 3, 0: 1, 1: Promise.reject(2), 2: 3 }).catch(e => e);
Array.fromAsync({ [Symbol.asyncIterator]() { let i = 0; return { next() { return i++ < 3 ? { value: i, done: false } : { done: true }; }, return() { return {}; } }; } }, x => { if (x == 2) throw x; return x; }).catch(e => e);
class C { constructor(n) { this.n = n; } } Array.fromAsync.call(C, [1, 2]); Array.fromAsync.call(C, { length: 1, 0: 0 });
Array.fromAsync(null).catch(e => e); Array.fromAsync([1], 5).catch(e => e);
Array.fromAsync(new Set(["a", "b"]), async x => x + x, null);
