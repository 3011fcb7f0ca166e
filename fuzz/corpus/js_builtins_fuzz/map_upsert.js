const m = new Map([[1, 2]]); m.getOrInsert(1, 3); m.getOrInsert(-0, 4); m.getOrInsertComputed(5, k => { m.set(k, 0); m.delete(1); return k; });
const w = new WeakMap(), key = {}; w.getOrInsertComputed(key, k => w.set(k, 1)); try { w.getOrInsert(1, 1); } catch (e) {} try { m.getOrInsertComputed(1); } catch (e) {}
