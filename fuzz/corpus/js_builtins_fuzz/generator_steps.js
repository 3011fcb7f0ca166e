function* g(n) { try { for (let i = 0; i < n; i++) { const s = yield i; if (s) yield* s; } } finally { g.closed = (g.closed | 0) + 1; } }
function* bad() { yield 1; throw new Error("inside"); }
const GP = Object.getPrototypeOf(g.prototype), next = GP.next;
let me; function* self() { try { [...me]; } catch (e) {} try { me.reduce((a, b) => a + b, 0); } catch (e) {} yield 1; }
me = self(); [...me]; Array.from(g(4)); for (const x of g(3)) {}
const r = g(6); r.reduce((s, x) => { if (x == 2) r.return(7); if (x == 1) r.next(); return s + x; }, 0);
for (const x of [0, 1]) try { x ? [...bad()] : bad().map(v => v).toArray(); } catch (e) {}
const o = Object.assign(g(3), { next: GP.return }); [...o]; o.toArray();
const d = g(3), m = d.map(x => x); m.next(); try { d.throw(1); } catch (e) {} m.next(); d.next([5, 6]);
GP.next = function () { return next.call(this); }; [...g(2)]; g(2).toArray(); GP.next = next;
const inner = { [Symbol.iterator]() { return this; }, next() { return { get value() { return 1; }, get done() { return true; } }; } };
const y = g(2); y.next(); y.next(inner); [...y]; y.filter(Boolean).some(x => x);
({}).x = 1; Object.freeze({}); Object.setPrototypeOf({}, null); ({ a: 1, b: {} });
