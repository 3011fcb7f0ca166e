// The timing the canvas bench pages share: each case runs as a batch, the
// best of five batches goes into R in microseconds per call, and report()
// puts R into the title as name=value pairs, which
// bench/pages/calls_versus_chromium.py reads back. Each batch ends with a
// one-pixel read, so that a browser that records drawing and rasterises
// later pays for the rasterising inside the batch.
var cv = document.getElementById('c'), g = cv.getContext('2d');
var R = [], sink = 0;
function flush() { sink += g.getImageData(0, 0, 1, 1).data[3]; }
// Times f(n) after a warm-up of `warm` calls (20 unless given).
function time(name, n, f, warm) {
  f(Math.min(n, warm || 20)); flush();
  var best = Infinity;
  for (var k = 0; k < 5; k++) {
    g.clearRect(0, 0, 1024, 1024);
    var t0 = performance.now(); f(n); flush(); var t = performance.now() - t0;
    if (t < best) best = t;
  }
  R.push(name + '=' + (best * 1000 / n).toFixed(3));
}
// A batch of n frames, each drawn by draw(), for pages that time whole frames.
function each(draw) { return function (n) { for (var i = 0; i < n; i++) draw(); }; }
function report() { document.title = 'calls ' + R.join(' ') + ' sink ' + (sink >= 0); }
// A seeded generator (mulberry32) for pages that draw their calls from one:
// the page sets `seed` before it first calls rand().
var seed = 1;
function rand() {  // mulberry32
  seed = (seed + 0x6D2B79F5) | 0;
  var t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
function pick(a) { return a[Math.floor(rand() * a.length)]; }
