const AIP = Object.getPrototypeOf([].values()), IP = Object.getPrototypeOf(AIP), next = AIP.next;
let inner = [1, 2, 3];
[0, 1].values().flatMap(() => inner).map(x => { inner.push(x); if (inner.length > 9) inner.length = 1; return x; }).toArray();
const fm = [0, 1, 2].values().flatMap(x => [x, [x], x]); fm.next(); fm.return(); fm.next();
IP.return = function () { this.next(); return {}; };
[0].values().flatMap(() => ["a", "b", "c"]).take(2).toArray();
[0].values().flatMap(() => [1, 2]).find(v => v === 1);
try { [0].values().flatMap(() => [1, 2]).forEach(v => { throw v; }); } catch (e) {}
delete IP.return;
let c = []; const cyc = [0, 1].values().flatMap(() => c); c.push(cyc, c); cyc.next();
const steps = [{ value: 1, done: false }, { done: false, value: 2 }, { get done() { return false; }, value: 3 },
  Object.create({ done: false, value: 4 }), new Proxy({ value: 5, done: 0 }, {}), { value: 6, done: true }];
let i = 0; Iterator.from({ next() { return steps[i++ % steps.length]; } }).map(x => x).take(9).toArray();
AIP.next = function () { return next.call(this); }; [1, 2].values().flatMap(x => [x, x]).toArray(); AIP.next = next;
Object.defineProperty(Array.prototype, Symbol.iterator, { get() { return AIP.next; }, configurable: true });
try { [1].values().flatMap(x => [x]).toArray(); } catch (e) {}
let s = 2147483647; for (let k = 0; k < 5; k++) s = s + k + 0.5; [1, 2, 3].values().reduce((a, b) => a + b, 0.5);
[...new Map([[1, 2]]).entries()]; ((...r) => r)(1, 2, 3); [[1, 2], [3]].values().flatMap(x => x).toArray();
