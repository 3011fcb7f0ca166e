const out = [];
const q = [1, 2, 3];
for (let i = 0; i < 40; i++) { q.push(i); if (i % 3) out.push(q.shift()); if (i % 7 === 0) q.unshift('u', i); if (i % 5 === 0) q.splice(1, 2, 'a', 'b', 'c'); }
q.length = 5; delete q[1]; out.push(q.shift(), q.splice(0, 1), q, Array.prototype.unshift.call({ length: 2, 0: 'x' }, 'y'));
const r = Object.freeze([1, 2]); try { r.shift(); } catch (e) { out.push(e.name); }
const o = { id: 1, score: 2, tag: 't' };
for (let i = 0; i < 4; i++) { if (i === 2) Object.defineProperty(Object.prototype, 'extra', { set(v) { out.push('set', v); }, configurable: true }); out.push(Object.assign({}, o, { extra: i }), { ...o, extra: i }); const { id, ...rest } = o; out.push(id, rest); }
delete Object.prototype.extra;
const m = new Map([[1, 'a'], ['1', 'b'], [-0, 'z'], [NaN, 'n']]);
for (const [k, v] of m) { out.push(k, v); if (k === 1) m.delete('1'); if (v === 'z') m.set('late', 'l'); }
const [a, , b = 9, ...c] = [1, 2, undefined, 4, 5]; out.push(a, b, c, new Set([3, 3, 4]).size, new WeakMap([[o, 1]]).get(o));
out.push(' \u00a0ABC\u00dfx\u0130\u03a3 '.trim().toLowerCase(), 'stra\u00dfe'.toUpperCase(), '\ud801\udc00'.toLowerCase(), 'abcdef'.slice(1, -1), 'abc'.substring(2, 0));
String(out);
