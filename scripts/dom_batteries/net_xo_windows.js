// async
// served
// compare: by key
// What a window of another origin shows of itself and of its location: own
// keys, property descriptors, reads, writes, the in operator, prototypes,
// the identity of its functions, and what converting it does.
// include: lib/net.js
function main(done) {
  var steps = [];
  function step(name, f) { steps.push([name, f]); }
  function keyText(k) { return typeof k === 'symbol' ? '@' + k.description : k; }
  function descText(d) {
    if (!d) return 'none';
    var r = [];
    if ('value' in d) r.push('value:' + (typeof d.value === 'function' ? 'fn ' + d.value.name : typeof d.value));
    if ('get' in d) r.push('get:' + (d.get ? 'fn ' + d.get.name : 'undef'));
    if ('set' in d) r.push('set:' + (d.set ? 'fn ' + d.set.name : 'undef'));
    if ('writable' in d) r.push('w:' + d.writable);
    r.push('e:' + d.enumerable, 'c:' + d.configurable);
    return r.join(' ');
  }
  // A frame of another site holding one frame of its own, for every probe.
  var ready = frame(X(2, page('<iframe src="about:blank"></iframe>'))).then(function (f) {
    return f.contentWindow;
  });
  function probe(label, f) {
    step(label, function () { return ready.then(function (w) { return ex(function () { return f(w); }); }); });
  }
  probe('window own names', function (w) { return Object.getOwnPropertyNames(w).join(); });
  probe('window keys', function (w) { return Object.keys(w).join(); });
  probe('window own keys', function (w) { return Reflect.ownKeys(w).map(keyText).join(); });
  probe('location own names', function (w) { return Object.getOwnPropertyNames(w.location).join(); });
  probe('location keys', function (w) { return Object.keys(w.location).join(); });
  probe('location own keys', function (w) { return Reflect.ownKeys(w.location).map(keyText).join(); });
  ['window', 'self', 'location', 'close', 'closed', 'focus', 'blur', 'frames', 'length', 'top', 'opener', 'parent',
   'postMessage', 'then', '0', '1', 'document', 'name', 'toString'].forEach(function (k) {
    probe('window descriptor ' + k, function (w) { return descText(Object.getOwnPropertyDescriptor(w, k)); });
    probe('window has ' + k, function (w) { return k in w; });
  });
  [Symbol.toStringTag, Symbol.hasInstance, Symbol.isConcatSpreadable, Symbol.iterator].forEach(function (s) {
    probe('window descriptor ' + keyText(s), function (w) { return descText(Object.getOwnPropertyDescriptor(w, s)); });
    probe('window get ' + keyText(s), function (w) { return typeof w[s]; });
    probe('location descriptor ' + keyText(s),
      function (w) { return descText(Object.getOwnPropertyDescriptor(w.location, s)); });
  });
  ['href', 'replace', 'then', 'assign', 'hash', 'toString'].forEach(function (k) {
    probe('location descriptor ' + k, function (w) { return descText(Object.getOwnPropertyDescriptor(w.location, k)); });
    probe('location has ' + k, function (w) { return k in w.location; });
  });
  probe('window get then', function (w) { return typeof w.then; });
  probe('window get document', function (w) { return typeof w.document; });
  probe('window get 0', function (w) { return typeof w[0]; });
  probe('window get 1', function (w) { return typeof w[1]; });
  probe('window set name', function (w) { w.name = 'x'; return 'set'; });
  probe('window set then', function (w) { w.then = 1; return 'set'; });
  probe('window set 0', function (w) { w[0] = 1; return 'set'; });
  probe('window define', function (w) { Object.defineProperty(w, 'x', { value: 1 }); return 'defined'; });
  probe('window delete', function (w) { return delete w.x; });
  probe('window delete closed', function (w) { return delete w.closed; });
  probe('window proto', function (w) { return Object.getPrototypeOf(w); });
  probe('window set proto', function (w) { Object.setPrototypeOf(w, {}); return 'set'; });
  probe('window set proto null', function (w) { Object.setPrototypeOf(w, null); return 'set'; });
  probe('window prevent extensions', function (w) { Object.preventExtensions(w); return 'done'; });
  probe('window extensible', function (w) { return Object.isExtensible(w); });
  probe('window instanceof', function (w) { return w instanceof Window; });
  probe('window toString tag', function (w) { return Object.prototype.toString.call(w); });
  probe('window string', function (w) { return String(w); });
  probe('window json', function (w) { return JSON.stringify(w); });
  probe('window same functions', function (w) {
    return [w.postMessage === w.postMessage, w.close === w.close, w.focus === w.focus, w.location === w.location].join();
  });
  probe('window function names', function (w) {
    return [w.postMessage.name, w.postMessage.length, w.close.name, w.close.length, w.focus.name, w.blur.name].join();
  });
  probe('window function proto', function (w) {
    return Object.getPrototypeOf(w.postMessage) === Function.prototype;
  });
  probe('window getter proto', function (w) {
    var d = Object.getOwnPropertyDescriptor(w, 'closed');
    return Object.getPrototypeOf(d.get) === Function.prototype;
  });
  probe('window getter call', function (w) { return Object.getOwnPropertyDescriptor(w, 'length').get.call(w); });
  probe('window getter on own', function (w) {
    return Object.getOwnPropertyDescriptor(w, 'length').get.call(window);
  });
  probe('window location getter', function (w) {
    return Object.getOwnPropertyDescriptor(w, 'location').get.call(w) === w.location;
  });
  probe('location proto', function (w) { return Object.getPrototypeOf(w.location); });
  probe('location get href', function (w) { return w.location.href; });
  probe('location get then', function (w) { return typeof w.location.then; });
  probe('location string', function (w) { return String(w.location); });
  probe('location instanceof', function (w) { return w.location instanceof Location; });
  probe('location same replace', function (w) { return w.location.replace === w.location.replace; });
  probe('location replace name', function (w) { return w.location.replace.name + ',' + w.location.replace.length; });
  probe('location set hash', function (w) { w.location.hash = 'x'; return 'set'; });
  probe('location set then', function (w) { w.location.then = 1; return 'set'; });
  probe('location define', function (w) { Object.defineProperty(w.location, 'x', { value: 1 }); return 'defined'; });
  probe('location set proto', function (w) { Object.setPrototypeOf(w.location, {}); return 'set'; });
  probe('location extensible', function (w) { return Object.isExtensible(w.location); });
  probe('location href setter', function (w) {
    var d = Object.getOwnPropertyDescriptor(w.location, 'href');
    return typeof d.set + ' ' + d.set.name;
  });
  runSteps(steps, done);
}
