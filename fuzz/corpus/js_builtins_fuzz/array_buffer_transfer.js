const b = new ArrayBuffer(16), v = new Uint8Array(b), d = new DataView(b);
v.fill(7);
const t = b.transfer(); b.detached; v.length; d.byteLength; try { d.getUint8(0); } catch (e) {}
const g = t.transfer(64), s = g.transferToFixedLength(3), z = s.transfer(0);
try { b.transfer(); } catch (e) {} try { s.transfer(-1); } catch (e) {}
const c = new ArrayBuffer(8); c.transfer({ valueOf() { c.transfer(); return 4; } });
try { ArrayBuffer.prototype.transfer.call(new SharedArrayBuffer(4)); } catch (e) {}
new Uint8Array(z).length; new Float64Array(g, 8).fill(1.5);
