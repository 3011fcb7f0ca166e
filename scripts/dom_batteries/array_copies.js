// Seeded arrays of 10 to 100 000 elements, packed, with holes of several
// densities or sparse, their elements of one kind or mixed, made in index
// order, backwards or at random, some deleted after, now and then with an
// accessor, a read-only element, a frozen array, an element on a
// prototype or a species constructor; then slices, splices (removing,
// inserting, both, a few in a row) and concatenations with seeded
// arguments. Each line digests what the call gave and the array after:
// length, each present index and its value, the holes, and what ran.
function main() {
  var R = rng(20250104);
  function int(n) { return Math.floor(R() * n); }
  function pick(a) { return a[int(a.length)]; }
  var shared = [{ id: 1 }, { id: 2 }, { id: 3 }];
  var KINDS = {
    int: function () { return int(1000); },
    double: function () { return int(1000) / 8 - 60; },
    string: function () { return 's' + int(50); },
    object: function () { return pick(shared); },
    mixed: function () { return pick([int(9), -0, NaN, null, undefined, 's' + int(5), pick(shared), 2.5, true]); },
  };
  function show(x) {
    return typeof x === 'object' && x ? 'o' + x.id : Object.is(x, -0) ? '-0' : typeof x + ':' + String(x);
  }
  // FNV-1a over the text of each piece, so that a long array is one line
  function Digest() { this.h = 0x811c9dc5; this.n = 0; }
  Digest.prototype.add = function (s) {
    s = String(s);
    for (var i = 0; i < s.length; i++) this.h = Math.imul(this.h ^ s.charCodeAt(i), 16777619);
    this.h = Math.imul(this.h ^ 59, 16777619);
    this.n++;
  };
  function digestOf(a) {
    if (!Array.isArray(a)) return typeof a === 'object' && a ? 'object' : show(a);
    var d = new Digest(), present = 0, keys = Object.keys(a);
    d.add(a.length);
    for (var k = 0; k < keys.length; k++) {
      var desc = Object.getOwnPropertyDescriptor(a, keys[k]);
      d.add(keys[k] + '=' + (desc.get || desc.set ? 'acc' : show(desc.value)) +
            (desc.writable ? 'w' : '') + (desc.enumerable ? 'e' : '') + (desc.configurable ? 'c' : ''));
      present++;
    }
    // a few holes read through the prototype chain
    for (var j = 0; j < 20 && a.length > 0; j++) {
      var i = int(a.length);
      if (!Object.prototype.hasOwnProperty.call(a, i)) d.add('hole ' + i + ' ' + (i in a) + ' ' + show(a[i]));
    }
    return a.length + ' ' + present + ' ' + (d.h >>> 0).toString(16) + (Object.isFrozen(a) ? ' frozen' : '');
  }
  var log = '';
  function make() {
    var n = pick([10, 37, 100, 1000, 4000, 10000, 100000]), density = pick([1, 1, 0.9, 0.8, 0.5, 0.1, 0.01]);
    var kind = pick(Object.keys(KINDS)), order = pick(['up', 'up', 'down', 'random']), a = [];
    if (n === 100000 && order === 'random') order = 'up';
    var idx = [];
    for (var i = 0; i < n; i++) if (R() < density) idx.push(i);
    if (order === 'down') idx.reverse();
    if (order === 'random') for (var k = idx.length - 1; k > 0; k--) { var j = int(k + 1), t = idx[k]; idx[k] = idx[j]; idx[j] = t; }
    if (density === 1 && order === 'up') for (var m = 0; m < n; m++) a.push(KINDS[kind]());
    else { a.length = n; for (var q = 0; q < idx.length; q++) a[idx[q]] = KINDS[kind](); }
    if (R() < 0.15) for (var dd = int(6); dd > 0; dd--) delete a[int(n)];
    if (R() < 0.1) a.length += int(5);
    var hook = int(24), at = int(n);
    if (hook === 0) Object.defineProperty(a, at, { get: function () { log += 'get' + at + ' '; return 'g'; }, set: function () { log += 'set' + at + ' '; }, configurable: true, enumerable: true });
    else if (hook === 1) Object.defineProperty(a, at, { value: 'ro', writable: false, enumerable: true, configurable: true });
    else if (hook === 2) Object.defineProperty(a, at, { value: 'ne', writable: true, enumerable: false, configurable: true });
    else if (hook === 3) Object.freeze(a);
    else if (hook === 4) {
      var proto = Object.create(Array.prototype);
      proto[int(n + 2)] = 'up';
      Object.setPrototypeOf(a, proto);
    } else if (hook === 5) {
      a.constructor = {};
      a.constructor[Symbol.species] = function (len) { log += 'species' + len + ' '; return new Array(len); };
    }
    return { a: a, desc: n + ' ' + density + ' ' + kind + ' ' + order + ' hook ' + hook };
  }
  function position(len) {
    var r = int(8);
    return r === 0 ? undefined : r === 1 ? -int(len + 3) : r === 2 ? len + int(3) : r === 3 ? 0 : int(len + 1);
  }
  function items() { var k = pick([0, 0, 1, 2, 3, 7]), out = []; for (var i = 0; i < k; i++) out.push(pick(['new' + i, i, null, shared[0]])); return out; }
  for (var c = 0; c < 400; c++) {
    var made = make(), a = made.a, len = a.length, op = int(5), r, what;
    log = '';
    try {
      if (op <= 1) {
        var s = position(len), e = position(len);
        what = 'slice ' + s + ' ' + e;
        r = a.slice(s, e);
      } else if (op <= 3) {
        var steps = 1 + int(3), parts = [];
        what = 'splice';
        for (var k = 0; k < steps; k++) {
          var st = position(a.length), dc = R() < 0.7 ? int(6) : int(a.length + 2), it = items();
          var args = R() < 0.1 ? [st] : [st, dc].concat(it);
          what += ' [' + args.map(show).join(',') + ']';
          r = a.splice.apply(a, args);
          parts.push(digestOf(r));
        }
        r = parts.join(' ; ');
      } else {
        var other = make().a, v = pick([1, 'x', [1, , 3], undefined]);
        what = 'concat';
        r = a.concat(other, v, a);
      }
    } catch (x) {
      r = 'EXC:' + x.name;
    }
    out(c + ' ' + made.desc + ' ' + what + ' => ' + (typeof r === 'string' ? r : digestOf(r)) + ' | after ' + digestOf(a) + ' | ' + log);
  }
}
