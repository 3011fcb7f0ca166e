var p = { pa: 1, pb: 2 }, q = Object.create(p, { qa: { value: 1, enumerable: true }, qb: { value: 2 } });
var o = Object.create(q), out = [];
for (var i = 0; i < 30; i++) o['k' + i] = i;
o[4294967294] = 1; o[3] = 2; Object.defineProperty(o, 'hid', { value: 1 });
for (var k in o) {
  out.push(k);
  if (k === 'k3') { delete o.k4; o.k40 = 1; delete p.pb; p.pc = 3; }
  if (k === 'k9') Object.setPrototypeOf(q, { qz: 1, pa: 2 });
  if (k === 'qa') for (var j in q) out.push(j);
}
var px = new Proxy({ a: 1 }, { ownKeys: () => ['a', 'b'], getOwnPropertyDescriptor: (t, n) => ({ value: 1, enumerable: true, configurable: true }) });
for (var k in Object.create(px)) out.push(k);
for (var k in Object.freeze({ x: 1, y: 2 })) out.push(k);
out.join();
