// The report hook of the WebGL conformance pages: js-test-pre.js hands each
// result and the end of the page to window.parent.webglTestHarness, and this
// one writes them to the console in the lines the runner reads.
window.webglTestHarness = {
  reportResults(url, success, message, skipped) {
    const text = String(message).replace(/\s+/g, " ");
    console.log("wpt-result\t" + (success ? 0 : skipped ? 3 : 1) + "\t" + text + "\t" + text);
  },
  notifyFinished() {
    console.log("wpt-done\t0\t");
  },
};
