const s = Symbol('s');
class C { #x = 1; constructor() { this.a = 1; this[s] = 2; } }
const o = { b: 1, [s]: 2, 3: 'i', get g() { delete this.b; return 4; }, c: { d: [1, 2] } };
const { b, ...rest } = { ...o, ...new C(), ...Object.create(null), ...'str', ...[5, 6] };
delete o.c; Object.defineProperty(o, 'h', { value: 1, enumerable: false });
[Object.keys(o), Object.values(rest), Object.entries(new Proxy(o, { ownKeys: t => [...Reflect.ownKeys(t), 'zz'] }))];
Object.getOwnPropertyNames([1, , 3]); Object.getOwnPropertySymbols(o); JSON.parse(JSON.stringify([o, rest, { ['k' + 1]: 1, k2: 2 }]));
