// The report hook of a test262 file, run before the harness: the file passes
// when it ends without an uncaught error (or, for a negative file, with an
// error of the expected type); async files report through print. The result
// goes to the console in the wpt-js report format the runner reads.
(function () {
  const t = __t262;
  let done = false;
  const report = (ok, message) => {
    if (done) return;
    done = true;
    console.log("wpt-result\t" + (ok ? 0 : 1) + "\t" + t.name + "\t" + String(message).replace(/\s+/g, " "));
    console.log("wpt-done\t0\t");
  };
  addEventListener("error", e => {
    const err = e.error;
    const name = err && typeof err === "object" && "name" in err ? String(err.name) : "";
    const text = err && typeof err === "object" && "message" in err ? name + ": " + err.message : String(e.message);
    if (t.negative) report(name === t.negative, name === t.negative ? "" : "expected " + t.negative + ", got " + text);
    else report(false, text);
    e.preventDefault();
  });
  t.finish = () => report(!t.negative, t.negative ? "expected " + t.negative + ", none thrown" : "");
  // The host's part of the harness: buffers are detached as the page
  // detaches them, by the transfer list of a structured clone.
  globalThis.$262 = { global: globalThis, detachArrayBuffer(buffer) { structuredClone(undefined, { transfer: [buffer] }); } };
  globalThis.print = msg => {
    msg = String(msg);
    if (msg.startsWith("Test262:AsyncTestComplete")) report(true, "");
    else if (msg.startsWith("Test262:AsyncTestFailure")) report(false, msg.slice(25));
  };
})();
