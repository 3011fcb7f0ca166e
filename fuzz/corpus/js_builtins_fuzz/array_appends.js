function* g() { yield 1; yield 2; }
[, ...g(), , ...[3, , 4]]; ((...r) => r)(...g(), ...new Set([5, 6]), ..."ab");
Object.defineProperty(Array.prototype, 3, { get() { return 40; }, configurable: true });
[1, 2, 3, 4].map((x, i, o) => { if (i === 0) o.length = 2; return x; });
try { [1, 2, 3, 4].filter((x, i, o) => { o.push(i); if (i > 6) o.length = 0; return x & 1; }); } catch (e) {}
try { [1, , 3].reduce((s, x, i, o) => { o[5] = i; return s + x; }, 0); } catch (e) {} [1, 2].reduceRight((s, x) => s + x);
[0, 1].some((x, i, o) => { o.pop(); return false; });
try { [0, 1].every((x, i, o) => { o.unshift(9); return i < 3; }); } catch (e) {}
delete Array.prototype[3];
for (const K of [function () { return Object.preventExtensions([]); }, function () { return [7, 8, 9]; }, function () { return {}; },
                 function () { var a = [1]; Object.defineProperty(a, "length", { writable: false }); return a; }]) {
  try { Array.from.call(K, g()); } catch (e) {} try { Array.from.call(K, { length: 3, 1: 1 }); } catch (e) {}
  class S extends Array { static get [Symbol.species]() { return K; } }
  try { S.from([1, 2]).map(x => x); } catch (e) {} try { S.from([1, 2]).filter(x => x); } catch (e) {}
}
[0].concat({ length: 2, 0: "p", [Symbol.isConcatSpreadable]: true }, [, "h"], "z");
