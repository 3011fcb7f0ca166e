const out = [];
function f(n) { let s = 0; for (let i = 0; i < n; i++) { const d = i * 2; s += d; if (i % 3) continue; try { s += g(); } catch (e) { s -= 1; } } let g2 = () => s; return g2() + s; function g() { return k; } }
try { out.push(f(7)); } catch (e) { out.push(e.name); }
switch (out.length) { case 0: let z = 1; out.push(z); break; case 1: try { out.push(z); } catch (e) { out.push(e.name); } }
for (const [a, ...r] of [[1, 2, 3], 'xyz']) { const { length, ...rest } = r; out.push(a, length, Object.keys(rest), { ...r, ...rest }); }
class B { constructor() { this.b = 1; } } class D extends B { constructor() { const h = () => super(); try { this.x = 1; } catch (e) {} h(); } }
out.push(new D(), Object.assign({}, { a: 1 }, null, 'ab', [3]), { ...new Proxy({ p: 1 }, {}) });
const d = new Date(2024, 2, 31, 2, 30);
out.push(d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.toLocaleDateString(), d.toLocaleDateString('en-US', null === 1 ? {} : undefined));
const ta = new Float64Array([0, -0, NaN, 1.5, 2 ** 53]);
out.push(ta.subarray(1, -1), [0, -0, NaN, 1, 1.5].indexOf(-0), [NaN].includes(NaN), [1, 2, 1].lastIndexOf(1, -2));
out.push(/\bab\w*\b/.test('x abc'), 'a\u0100 b'.split(/\s*/), [...'aXb'.matchAll(/x/gi)]);
String(out);
