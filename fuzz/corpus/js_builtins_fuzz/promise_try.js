Promise.try(() => 1).then(v => v + 1);
Promise.try(() => { throw new Error("x"); }).catch(e => Error.isError(e));
Promise.try((a, b) => a + b, 1, 2);
class P extends Promise {}
P.try(Promise.resolve, 3);
try { Promise.try.call(1, () => 0); } catch (e) {}
Promise.try.call(function (r) { r(1, 2); }, () => 0);
