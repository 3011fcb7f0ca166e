// recursions through construct and deleteProperty traps, proxies without
// them, and Symbol.toPrimitive of String() and template arguments, deep
// enough to run in the interpreter's loop and to overflow
var n = 0, k = 'x';
var P = new Proxy(function () {}, { construct(t, a, nt) { if (++n % 50 == 0) return 1; return new P(a[0] + 1); } });
var Q = new Proxy(new Proxy(class { constructor(m) { this.c = m < 900 ? new Q(m + 1) : 0; } }, {}), {});
var D = new Proxy(new Proxy({}, { deleteProperty(t, key) { 'use strict'; return n++ < 3000 ? delete D[key] : false; } }), {});
var o = { [Symbol.toPrimitive](h) { return n++ % 7 ? String(o, h) : `${n}`; } };
var w = { [Symbol.toPrimitive]() { return n++ < 2000 ? `<${w}>` : Symbol('s'); } };
for (var f of [() => new P(0), () => new Q(0), () => delete D[k], () => String(o), () => `${w}`, () => String(w)]) {
  try { f(); } catch (e) { String(e); }
  n = 0;
}
