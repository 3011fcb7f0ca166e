const o = { id: 1 }, p = [o, o, {}, 2, 'x'.repeat(30) + 1, o];
p.splice(1, 2, {}, o, p); p.copyWithin(0, 2); p.unshift(o, p); p.shift(); p.splice(-2, 9, ...p);
[1, 2.5, NaN, -0, 'a', o, Symbol.iterator, 10n].forEach(x => [p.indexOf(x, -3), p.includes(x, 1e9), [NaN, 0].includes(x)]);
Object.defineProperty(Array.prototype, 4, { set(v) { this.length = 0; }, get() { return 'p'; }, configurable: true });
const h = new Array(9); h.fill(o, 2, -1); [1, 2].fill(3, -9); Object.freeze(p); try { p.fill(0); } catch (e) {}
class A extends Array {} A.from([1, 2, 3]).slice(1).concat(h, [4, , 5], { length: 2, [Symbol.isConcatSpreadable]: true, 1: 'y' });
delete Array.prototype[4]; const q = [1, 2, 3]; q.length = 6; q.concat(q, q.slice(-9, 99)).copyWithin(-1, 0).splice(0);
