Error.isError(new TypeError()); Error.isError(new Proxy(new Error(), {}));
Error.isError({ __proto__: Error.prototype }); Error.isError(class extends Error {}.prototype);
const s = RegExp.escape("1a.b*c(d)[e]{f}|g/h\\i^$ \t\n\v\f\r,-=<>#&!%:;@~'`\"\u2028\ufeff\ud800\udc00\ud83d\ude00é");
new RegExp(s).test("1a.b*c");
new RegExp(RegExp.escape("x".repeat(1000)), "v");
try { RegExp.escape(1); } catch (e) {}
