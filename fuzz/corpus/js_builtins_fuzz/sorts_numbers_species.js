const o = { k: 1 }, a = [o, 3, 'b', o, undefined, , -0, NaN, { k: 0 }, 'a', o, 2n];
let n = 0;
[a.slice(), Array.from({ length: 40 }, (_, i) => (i * 7) % 11)].forEach(x => { try { x.sort((p, q) => { if (++n % 17 === 0) x.length = 3; if (n === 50) throw n; return (p?.k ?? 0) - (q?.k ?? 0) || (Math.random() - 0.5); }); } catch (e) {} });
Array.from({ length: 300 }, (_, i) => ({ k: i % 4 })).toSorted((p, q) => q.k - p.k).sort(() => 1).sort((p, q) => { p.k = q.k; return 0; });
['x', 'y', 'x', 'é', 'z'].sort((p, q) => p.localeCompare(q)).map(s => [s.localeCompare(s.toUpperCase()), s.localeCompare(s, 'en-u-kn'), String.prototype.localeCompare.call(1, s)]);
[' -12e3x', '+.5', '0x1f', '\u00a01.5', '1e', '9'.repeat(30), '-0', '.', '1_0', '\u01001'].map(s => [parseFloat(s), parseInt(s), parseInt(s, 10), parseInt(s, 16)]);
[0.125, -0.001, 1e21, 5e-324, 2 ** 69, -0, NaN, 1.005, 999999999999999900000].map(x => [0, 2, 20, 22, 23, 100].map(f => x.toFixed(f)));
const t = new Int16Array([1, 2, 3, 4]); t.constructor = Uint8Array; t.subarray(1).slice(1); Object.defineProperty(Int16Array, Symbol.species, { get() { return Float64Array; }, configurable: true });
try { new Int16Array(8).subarray(1).map(x => x); } catch (e) {} delete Int16Array[Symbol.species]; Object.setPrototypeOf(t, Float32Array.prototype); try { t.filter(() => true); } catch (e) {}
const m = new Map(); for (let i = 0; i < 50; i++) { let s = 'k' + i; m.set(s, i); s += 'x'; m.get('k' + i); } [...m.keys()].slice(3); Array.from(new Set(m.values()));
