// Element loops over typed arrays, as image filters, audio and number code
// write them: every kind of array (Uint8, Uint8Clamped, Int16, Int32,
// Float32, Float64, BigInt64) × sizes from 16 bytes to 64 MiB × access
// patterns (sequential reads and writes, every fourth byte, reverse, random
// indexes, read-modify-write, filter kernels over RGBA quads). The arrays'
// contents and the random indexes come from a seeded generator (mulberry32),
// so both browsers run the same steps. cases() lists [name, steps, run]:
// run() makes one pass and answers a number for the sink; typed_loops.html
// times the passes in ns per element step; an engine run alone can take one
// case by name for its instruction counts.
var typedSeed = 1;
function typedRand() {  // mulberry32
  typedSeed = (typedSeed + 0x6D2B79F5) | 0;
  var t = Math.imul(typedSeed ^ (typedSeed >>> 15), 1 | typedSeed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

var KINDS = {
  u8: Uint8Array, u8c: Uint8ClampedArray, i16: Int16Array, i32: Int32Array,
  f32: Float32Array, f64: Float64Array, b64: BigInt64Array,
};

function filled(Kind, bytes) {
  var a = new Kind(Math.max(1, Math.floor(bytes / Kind.BYTES_PER_ELEMENT)));
  var big = Kind === BigInt64Array;
  for (var i = 0; i < a.length; i++) {
    var v = Math.floor(typedRand() * 256);
    a[i] = big ? BigInt(v) : v;
  }
  return a;
}

// The loops, each over the whole array once.
function seqRead(a) { var s = 0; for (var i = 0; i < a.length; i++) s += a[i]; return s; }
function seqWrite(a) { for (var i = 0; i < a.length; i++) a[i] = i & 127; return a[0]; }
function stride4(a) { for (var k = 0; k < a.length; k += 4) a[k] = 255 - a[k]; return a[0]; }
function reverse(a) { var s = 0; for (var i = a.length - 1; i >= 0; i--) s += a[i]; return s; }
function randomRead(a, idx) { var s = 0; for (var j = 0; j < idx.length; j++) s += a[idx[j]]; return s; }
function rmw(a) { for (var i = 0; i < a.length; i++) a[i] = a[i] * 3 + 1; return a[0]; }
function gray(d) {
  for (var i = 0; i + 3 < d.length; i += 4) {
    var v = 0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2];
    d[i] = d[i + 1] = d[i + 2] = v;
  }
  return d[0];
}
function blur(d, out) {
  for (var i = 4; i + 4 < d.length; i++) out[i] = (d[i - 4] + 2 * d[i] + d[i + 4]) * 0.25;
  return out[5];
}
function bigSum(a) { var s = 0n; for (var i = 0; i < a.length; i++) s += a[i]; return Number(s & 0xffffn); }
function bigRmw(a) { for (var i = 0; i < a.length; i++) a[i] = a[i] * 3n + 1n; return Number(a[0] & 0xffn); }

// A copy of a loop of its own, so that a browser that learns the kinds of
// arrays each function sees learns one kind for each copy, as for a page's
// filter over its one ImageData; the case's name in a comment makes each
// copy's source its own (a browser may share what it learns between
// functions made of the same text).
function fresh(f, name) { return new Function('return ' + f.toString() + ' // ' + name)(); }

// [name, element steps a pass, pass]; arrays of `scale` × 256 KiB, only the
// arrays of the case named `want` when it is given; the size sweep alone
// when `sizes` is true, else every kind and pattern.
function cases(scale, want, sizes) {
  scale = scale || 1;
  var out = [];
  function add(name, steps, run) { out.push([name, steps, run]); }
  var KB = 256 * 1024 * scale;
  for (var k in KINDS) {
    if (sizes) break;
    var Kind = KINDS[k];
    if (want && want.indexOf(k + '_') !== 0) continue;
    var a = filled(Kind, KB), n = a.length;
    if (Kind === BigInt64Array) {
      add(k + '_seq_read', n, fresh(bigSum, k + '_seq_read').bind(null, a));
      add(k + '_rmw', n, fresh(bigRmw, k + '_rmw').bind(null, a));
      continue;
    }
    var idx = new Int32Array(n);
    for (var j = 0; j < n; j++) idx[j] = Math.floor(typedRand() * n);
    var out2 = new Kind(n);
    add(k + '_seq_read', n, fresh(seqRead, k + '_seq_read').bind(null, a));
    add(k + '_seq_write', n, fresh(seqWrite, k + '_seq_write').bind(null, a));
    add(k + '_stride4', n >> 2, fresh(stride4, k + '_stride4').bind(null, a));
    add(k + '_reverse', n, fresh(reverse, k + '_reverse').bind(null, a));
    add(k + '_random', n, fresh(randomRead, k + '_random').bind(null, a, idx));
    add(k + '_rmw', n, fresh(rmw, k + '_rmw').bind(null, a));
    add(k + '_gray', n >> 2, fresh(gray, k + '_gray').bind(null, a));
    add(k + '_blur', n, fresh(blur, k + '_blur').bind(null, a, out2));
  }
  // The image filter's loop over sizes from 16 bytes to 64 MiB.
  [16, 4096, 262144, 4194304, 16777216, 67108864].forEach(function (bytes) {
    if (want ? want !== 'size_' + bytes + '_stride4' : !sizes) return;
    var d = filled(Uint8ClampedArray, Math.min(bytes, 262144));
    if (bytes > 262144) {
      var big = new Uint8ClampedArray(bytes);
      for (var i = 0; i < bytes; i += d.length) big.set(d.subarray(0, Math.min(d.length, bytes - i)), i);
      d = big;
    }
    add('size_' + bytes + '_stride4', d.length >> 2 || 1, fresh(stride4, 'size_' + bytes + '_stride4').bind(null, d));
  });
  return out;
}

// Times each case in ns per element step, the best of `batches` batches
// (three, two for a pass of more than 2^22 steps) after a warm-up; a batch
// makes whole passes until it has taken at least 2^19 steps, some 0.2 ms
// for Chromium, whose clock counts in 0.1 ms. Answers the title's text for
// bench/pages/calls_versus_chromium.py.
function timeCases(list) {
  var R = [], sink = 0;
  list.forEach(function (c) {
    var name = c[0], steps = c[1], run = c[2];
    var passes = Math.max(1, Math.ceil((1 << 19) / steps)), batches = steps > (1 << 22) ? 2 : 3;
    for (var w = 0; w < Math.min(passes, 2); w++) sink += run() & 1;
    var best = Infinity;
    for (var b = 0; b < batches; b++) {
      var t0 = performance.now();
      for (var p = 0; p < passes; p++) sink += run() & 1;
      var t = performance.now() - t0;
      if (t < best) best = t;
    }
    R.push(name + '=' + (best * 1e6 / (passes * steps)).toFixed(3));
  });
  return 'calls ' + R.join(' ') + ' sink ' + (sink >= 0);
}
