function* g(n) { for (let i = 0; i < n; i++) yield i; }
const it = { i: 0, next() { return { done: this.i > 5, value: this.i++ }; }, return() { return {}; } };
Iterator.from(it).map(x => x * 2).filter(x => x & 2).take(3).toArray();
g(10).drop(2).flatMap(x => [x, String(x)]).reduce((a, b) => a + b, "");
g(4).flatMap(x => g(x)).forEach(() => {});
let h; h = g(5).map(x => { try { h.next(); } catch (e) {} try { h.return(); } catch (e) {} return x; });
h.next(); h.return(); h.next();
const f = g(5).flatMap(x => Iterator.from({ next() { return { done: false, value: x }; }, return() { throw 1; } }));
f.next(); try { f.return(); } catch (e) {}
Iterator.concat([1, 2], new Set([3]), "ab".split(""), new Map([[4, 5]])).toArray();
const c = Iterator.concat(g(3), g(2)); c.next(); c.return(); c.next();
g(3).some(x => x > 1); g(3).every(x => x < 1); g(3).find(x => x == 2);
try { g(3).take(NaN); } catch (e) {} try { g(3).drop(-1); } catch (e) {} try { g(3).map(1); } catch (e) {}
class I extends Iterator { next() { return { done: true }; } }
new I().map(x => x).toArray(); Iterator.prototype.constructor; Object.prototype.toString.call(g(1).map(x => x));
try { new Iterator(); } catch (e) {} Iterator.from("strings").drop(Infinity).toArray();
