// Seeded values through structuredClone: graphs of plain objects, arrays
// (sparse, with extra members, huge lengths), Maps and Sets, dates, regular
// expressions, wrapper objects, errors of every kind with odd names,
// messages and causes, buffers with several views over one of them, and
// shared references and cycles; some hold a value that cannot be cloned.
// Each line is the value as described before the clone and the clone's
// description (kind, prototype, members in order, and which nodes are the
// same object), or the exception. With VIA_PORT set (clone_port.js) the
// values go through a MessageChannel instead, one message at a time.
// Kinds are told by brand checks, not by the prototype chain: an object
// whose prototype is a Map or an error is still a plain object.
function brand(f, x) { try { f.call(x); return true; } catch (e) { return false; } }
var getter = function (C, name) { return Object.getOwnPropertyDescriptor(C.prototype, name).get; };
var own = function (x, k) { return Object.prototype.hasOwnProperty.call(x, k); };
function describe(v) {
  var ids = new Map();
  function d(x) {
    if (x === null) return 'null';
    var t = typeof x;
    if (t === 'number') return Object.is(x, -0) ? '-0' : String(x);
    if (t === 'bigint') return x + 'n';
    if (t === 'string') return JSON.stringify(x);
    if (t !== 'object' && t !== 'function') return t === 'undefined' ? 'u' : String(x);
    if (ids.has(x)) return '@' + ids.get(x);
    var id = ids.size; ids.set(x, id);
    var tag = Object.prototype.toString.call(x).slice(8, -1);
    var proto = Object.getPrototypeOf(x);
    var pn = proto === null ? 'null' : own(proto, 'constructor') && proto.constructor ? proto.constructor.name : 'anon';
    var body = '', kind = tag;
    var isView = ArrayBuffer.isView(x), isErr = tag === 'Error';
    if (brand(Date.prototype.getTime, x)) { kind = 'Date'; body = String(Date.prototype.getTime.call(x)); }
    else if (brand(getter(RegExp, 'flags'), x) && brand(getter(RegExp, 'global'), x)) { kind = 'RegExp'; body = getter(RegExp, 'source').call(x) + '/' + getter(RegExp, 'flags').call(x) + ' li=' + x.lastIndex; }
    else if (brand(Map.prototype.has, x)) { kind = 'Map'; var m = []; Map.prototype.forEach.call(x, function (val, key) { m.push(d(key) + '=>' + d(val)); }); body = m.join(','); }
    else if (brand(Set.prototype.has, x)) { kind = 'Set'; var s = []; Set.prototype.forEach.call(x, function (val) { s.push(d(val)); }); body = s.join(','); }
    else if (brand(getter(ArrayBuffer, 'byteLength'), x)) { kind = 'ArrayBuffer'; body = getter(ArrayBuffer, 'byteLength').call(x) + (x.resizable ? ' max' + x.maxByteLength : '') + ':' + Array.from(new Uint8Array(x)).join('.'); }
    else if (isView) body = d(x.buffer) + ' off' + x.byteOffset + ' len' + x.byteLength;
    else if (isErr) body = 'name=' + JSON.stringify(x.name) + ' msg=' + JSON.stringify(x.message) + ' own=' + own(x, 'message') +
      ' cause=' + (own(x, 'cause') ? d(x.cause) : '-') + ' stack=' + typeof x.stack;
    else if (brand(Number.prototype.valueOf, x)) { kind = 'Number'; body = d(Number.prototype.valueOf.call(x)); }
    else if (brand(String.prototype.valueOf, x)) { kind = 'String'; body = d(String.prototype.valueOf.call(x)); }
    else if (brand(Boolean.prototype.valueOf, x)) { kind = 'Boolean'; body = d(Boolean.prototype.valueOf.call(x)); }
    else if (brand(BigInt.prototype.valueOf, x)) { kind = 'BigInt'; body = d(BigInt.prototype.valueOf.call(x)); }
    else if (Array.isArray(x)) kind = 'Array';
    else kind = t === 'function' ? 'Function' : 'Object';
    if (!isErr && !isView) {
      var keys = Reflect.ownKeys(x).filter(function (k) { return !(kind === 'String' && /^\d+$|^length$/.test(k)); });
      var props = keys.map(function (k) {
        var pd = Object.getOwnPropertyDescriptor(x, k);
        var kn = typeof k === 'symbol' ? '[' + String(k) + ']' : k;
        return kn + (pd.enumerable ? '' : '~') + (pd.get || pd.set ? ':get' : ':' + (kn === 'length' && kind === 'Array' ? pd.value : d(pd.value)));
      });
      if (props.length) body += '{' + props.join(',') + '}';
    }
    return '#' + id + kind + (tag !== kind ? '=' + tag : '') + (pn !== kind ? '^' + pn : '') + '[' + body + ']';
  }
  return d(v);
}
function main(done) {
  var R = rng(1337);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var ERRORS = [Error, TypeError, RangeError, SyntaxError, ReferenceError, EvalError, URIError];
  function prim() {
    return pick([0, -0, 1.5, NaN, Infinity, -1e308, 2 ** 53, 'str', '', '\ud800x', '\u0000', true, false, null, undefined, 12n, -(2n ** 70n)]);
  }
  function uncloneable() {
    return pick([function () {}, Symbol('s'), document.createElement('p'), new WeakMap(), Promise.resolve(), new Proxy({}, {}), { get g() { throw new RangeError('getter'); } }]);
  }
  function value(depth, pool) {
    var r = R();
    if (depth > 3 || r < 0.3) return prim();
    if (r < 0.38 && pool.length) return pick(pool);
    var k = pick(['obj', 'obj', 'arr', 'sparse', 'map', 'set', 'date', 're', 'wrap', 'err', 'buf', 'view', 'class', 'nullproto', 'bad']);
    var v;
    switch (k) {
      case 'obj':
        v = {}; pool.push(v);
        for (var i = Math.floor(R() * 4); i > 0; i--) v[pick(['a', 'b', '1', '0', 'length', '__proto__', 'x y'])] = value(depth + 1, pool);
        if (R() < 0.2) Object.defineProperty(v, 'hid', { value: 1, enumerable: false });
        if (R() < 0.2) v[Symbol('k')] = 1;
        if (R() < 0.15) Object.defineProperty(v, 'g', { get: function () { return 'got'; }, enumerable: true });
        return v;
      case 'arr':
        v = []; pool.push(v);
        for (var j = Math.floor(R() * 4); j > 0; j--) v.push(value(depth + 1, pool));
        if (R() < 0.3) v.extra = value(depth + 1, pool);
        return v;
      case 'sparse':
        v = []; pool.push(v);
        v.length = pick([3, 10, 1000, 2 ** 32 - 1]);
        v[Math.floor(R() * 3)] = value(depth + 1, pool);
        if (R() < 0.3) v[v.length - 1] = 'last';
        return v;
      case 'map':
        v = new Map(); pool.push(v);
        for (var m = Math.floor(R() * 3); m > 0; m--) v.set(R() < 0.3 ? value(depth + 1, pool) : pick(['k', 1, NaN, -0]), value(depth + 1, pool));
        if (R() < 0.2) v.prop = 1;
        return v;
      case 'set':
        v = new Set(); pool.push(v);
        for (var s = Math.floor(R() * 3); s > 0; s--) v.add(value(depth + 1, pool));
        return v;
      case 'date': return new Date(pick([0, -1, 8.64e15, 8.64e15 + 1, NaN, 1e12 + 0.5]));
      case 're':
        v = new RegExp(pick(['a+', '[ab]', '\\/', '\\d', '', '(?<n>x)']), pick(['', 'g', 'gimsuy', 'd', 'v']));
        v.lastIndex = pick([0, 3]);
        return v;
      case 'wrap': return Object(pick([0, -0, 'w', true, 5n, NaN]));
      case 'err':
        v = new (pick(ERRORS))(pick(['', 'msg', undefined, 1]), R() < 0.3 ? { cause: value(depth + 1, pool) } : undefined);
        if (R() < 0.2) v.name = pick(['TypeError', 'Custom', 'AggregateError', 'RangeError', '']);
        if (R() < 0.1) v.message = 7;
        if (R() < 0.1) v.extra = 1;
        return v;
      case 'buf':
        v = R() < 0.2 ? new ArrayBuffer(4, { maxByteLength: 16 }) : new ArrayBuffer(pick([0, 1, 8]));
        new Uint8Array(v).forEach(function (_, i, a) { a[i] = i * 37; });
        pool.push(v);
        return v;
      case 'view':
        var b = pool.find(function (p) { return p instanceof ArrayBuffer && p.byteLength >= 8; }) || new ArrayBuffer(8);
        if (pool.indexOf(b) < 0) pool.push(b);
        var T = pick([Uint8Array, Int16Array, Float32Array, Float64Array, BigInt64Array, Uint8ClampedArray, DataView]);
        var off = T === Float64Array || T === BigInt64Array ? 0 : T === Float32Array ? pick([0, 4]) : pick([0, 2, 4]);
        v = R() < 0.5 ? new T(b, off) : new T(b, off, 1);
        if (R() < 0.2) v.p = 1;
        pool.push(v);
        return v;
      case 'class':
        v = new (class Point { constructor() { this.x = 1; } })();
        return v;
      case 'nullproto':
        v = Object.create(null); v.n = value(depth + 1, pool);
        return v;
      default: return uncloneable();
    }
  }
  var values = [];
  for (var i = 0; i < 700; i++) {
    var pool = [];
    var v = value(0, pool);
    if (R() < 0.15 && pool.length) { var p = pick(pool); if (p instanceof Map) p.set('self', p); else if (p instanceof Set) p.add(p); else if (!(p instanceof ArrayBuffer) && !ArrayBuffer.isView(p)) p.cyc = v; }
    var before = ex(function () { return describe(v); });
    if (typeof VIA_PORT !== 'undefined') { values.push([i + ' ' + before, v]); continue; }
    out(i + ' ' + before + ' => ' + ex(function () { return describe(structuredClone(v)); }));
  }
  if (typeof VIA_PORT !== 'undefined') {
    var ch = new MessageChannel(), k = 0;
    ch.port2.onmessage = function (e) { out(values[k][0] + ' => ' + ex(function () { return describe(e.data); })); k++; send(); };
    var send = function () {
      for (; k < values.length; k++) {
        try { ch.port1.postMessage(values[k][1]); return; } catch (e) { out(values[k][0] + ' => EXC:' + e.name); }
      }
      done();
    };
    send();
    return;
  }
  var CASES = [
    "var b = new ArrayBuffer(4); var c = structuredClone(b, {transfer: [b]}); [b.byteLength, c.byteLength, b.detached, c.detached].join()",
    "var b = new ArrayBuffer(4); var u = new Uint8Array(b); var c = structuredClone(u, {transfer: [b]}); [u.length, c.length, c.buffer.byteLength].join()",
    "var b = new ArrayBuffer(4); try { structuredClone(b, {transfer: [b, b]}) } catch (e) { return e.name }",
    "var b = new ArrayBuffer(4); structuredClone(0, {transfer: [b]}); try { structuredClone(b) } catch (e) { return e.name }",
    "try { structuredClone(1, {transfer: [{}]}) } catch (e) { return e.name }",
    "try { structuredClone(1, {transfer: 5}) } catch (e) { return e.name }",
    "try { structuredClone() } catch (e) { return e.name + ' ' + typeof structuredClone() }",
    "var e = new Error('m'); e.stack = 'custom'; return structuredClone(e).stack",
    "var e = new Error('m'); delete e.stack; return typeof structuredClone(e).stack",
    "var e = new TypeError('t'); Object.setPrototypeOf(e, RangeError.prototype); return structuredClone(e).name + ' ' + (structuredClone(e) instanceof RangeError)",
    "var e = new Error('x'); e.name = {toString: function () { return 'TypeError' }}; return structuredClone(e).name",
    "var e = new AggregateError([1], 'agg'); var c = structuredClone(e); return c.name + ' ' + (c instanceof Error) + ' ' + c.errors",
    "var o = {}; Object.defineProperty(o, 'a', {get: function () { delete this.b; return 1 }, enumerable: true}); o.b = 2; return Object.keys(structuredClone(o)).join()",
    "var o = {a: 1, b: 2}; Object.defineProperty(o, 'a', {get: function () { o.c = 3; return 1 }, enumerable: true}); return JSON.stringify(structuredClone(o))",
    "var a = [1, 2, 3]; Object.defineProperty(a, 0, {get: function () { a.length = 1; return 'g' }}); return JSON.stringify(structuredClone(a)) + ' ' + structuredClone(a).length",
    "var p = new Proxy({a: 1}, {}); try { return JSON.stringify(structuredClone(p)) } catch (e) { return e.name }",
    "var p = new Proxy([1], {}); try { return JSON.stringify(structuredClone(p)) } catch (e) { return e.name }",
    "try { return structuredClone(new Blob(['ab'])).size } catch (e) { return e.name }",
    "try { return structuredClone(new File(['ab'], 'n.txt', {type: 'text/x'})).name } catch (e) { return e.name }",
    "try { return structuredClone(new DOMRect(1, 2, 3, 4)).width } catch (e) { return e.name }",
    "try { return structuredClone(new DOMPoint(1, 2)).y } catch (e) { return e.name }",
    "try { return structuredClone(new DOMMatrix([1, 2, 3, 4, 5, 6])).toString() } catch (e) { return e.name }",
    "try { return structuredClone(new ImageData(1, 1)).data.length } catch (e) { return e.name }",
    "try { return structuredClone(new DOMException('m', 'NotFoundError')).code } catch (e) { return e.name }",
    "try { return structuredClone(new MessageChannel().port1) } catch (e) { return e.name }",
    "try { return structuredClone(new Event('x')) } catch (e) { return e.name }",
    "try { return structuredClone(new URL('http://h/')) } catch (e) { return e.name }",
    "try { return structuredClone(Symbol.iterator) } catch (e) { return e.name }",
    "try { return structuredClone(new WeakRef({})) } catch (e) { return e.name }",
    "try { return structuredClone(Object(Symbol())) } catch (e) { return e.name }",
    "try { return structuredClone(new Uint8Array(new ArrayBuffer(8, {maxByteLength: 16}))).length } catch (e) { return e.name }",
    "var b = new ArrayBuffer(4, {maxByteLength: 16}); var u = new Uint8Array(b); var c = structuredClone(u); c.buffer.resize(12); return c.length",
    "var b = new ArrayBuffer(4, {maxByteLength: 16}); var u = new Uint8Array(b, 1); var c = structuredClone(u); c.buffer.resize(12); return c.length",
    "var d = new Date(0); d.x = 1; return Object.keys(structuredClone(d)).length",
    "var r = /a/g; r.x = 1; return Object.keys(structuredClone(r)).length + ' ' + structuredClone(r).lastIndex",
    "var s = new String('ab'); s.x = 1; return JSON.stringify(Object.keys(structuredClone(s)))",
    "var m = new Map([[1, 2]]); var it = 0; m.set = function () { it++ }; structuredClone(m); return it",
  ];
  for (var c = 0; c < CASES.length; c++) {
    var src = CASES[c];
    if (!/return /.test(src)) { var parts = src.split('; '); parts[parts.length - 1] = 'return ' + parts[parts.length - 1]; src = parts.join('; '); }
    var f; try { f = new Function(src); } catch (e) { out('case ' + c + ' COMPILE ' + e); continue; }
    out('case ' + c + ' ' + CASES[c].slice(0, 70) + ' => ' + ex(f));
  }
}
