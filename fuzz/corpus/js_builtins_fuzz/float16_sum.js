const h = new Float16Array([1, 1.337, 65504, 65520, -0, NaN, Infinity, 5.96e-8, 2.98e-8, 1e-10]);
h.join(); h.sort(); h.indexOf(-0); h.includes(NaN); h.fill(0.1).lastIndexOf(h[0]); h.set([3, 4], 1);
new Float16Array(new Float64Array([1e5, -1e-8])); Float16Array.from([1, 2], x => x / 3).reverse();
const dv = new DataView(new ArrayBuffer(8));
dv.setFloat16(0, 1.5); dv.setFloat16(2, -1e9, true); dv.getFloat16(0); dv.getFloat16(2, true);
Math.f16round(5.0000001); Math.f16round(-65519.99); Math.f16round(2 ** -25);
Math.sumPrecise([1e308, 1e308, -1e308, 0.1, -0.1]); Math.sumPrecise([-0, -0]); Math.sumPrecise([]);
Math.sumPrecise([1.7976931348623157e308, 9.979201547673598e291, -1e-300]);
Math.sumPrecise([Infinity, -Infinity]); try { Math.sumPrecise([1, "2"]); } catch (e) {}
Math.sumPrecise(function* () { for (let i = 0; i < 100; i++) yield 1 / (i + 1); }());
