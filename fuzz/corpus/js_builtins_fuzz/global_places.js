globalThis.g1 = 1; var v1 = 2; let l1 = 3; const c1 = 4; var sum = 0;
function rd() { try { return g1 + v1 + l1 + c1 + (typeof t1) + g2; } catch (e) { return e.name; } }
function wr(x) { try { g1 = x; v1 = x; l1 = x; c1 = x; } catch (e) {} try { t1 = x; } catch (e) {} }
for (let i = 0; i < 40; i++) {
  rd(); wr(i); sum += i;
  if (i === 5) delete globalThis.g1;
  if (i === 7) globalThis.g1 = 'back';
  if (i === 9) Object.defineProperty(globalThis, 'g1', { get() { return sum; }, set(v) { sum -= v; }, configurable: true });
  if (i === 11) Object.defineProperty(globalThis, 'g1', { value: 0, writable: false, configurable: true });
  if (i === 13) eval('var g2 = ' + i);
  if (i === 15) delete globalThis.g2;
  if (i === 17) Object.prototype.g2 = 'proto';
  if (i === 19) { for (let k = 0; k < 200; k++) globalThis['x' + k] = k; for (let k = 0; k < 200; k++) delete globalThis['x' + k]; }
  if (i === 21) with ({ g1: 'with', l1: 'with' }) { rd(); g1 = 5; }
}
let t1 = rd(); wr(1); delete Object.prototype.g2; rd();
