// The report hook plugged in where testharnessreport.js stands: every result
// and the harness status go to the console, where the runner reads them.
// The runner keeps the time: the harness arms no timeout of its own, so a page
// left waiting for something that never comes falls quiet and ends early.
setup({ output: false, explicit_timeout: true });
add_completion_callback(function (tests, status) {
  for (const t of tests) {
    console.log("wpt-result\t" + t.status + "\t" + t.name + "\t" + String(t.message || "").replace(/\s+/g, " "));
  }
  console.log("wpt-done\t" + status.status + "\t" + String(status.message || "").replace(/\s+/g, " "));
});
