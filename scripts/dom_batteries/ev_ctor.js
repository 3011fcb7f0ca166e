// compare: by key
// Seeded init dictionaries for the event constructors: each member gets a
// value of another kind (numbers out of range, strings, objects with
// valueOf, nodes, null, undefined) and each line is one field of the made
// event, or the order the constructor read the members in.
var CLASSES = {
  Event: ['type', 'bubbles', 'cancelable', 'composed', 'defaultPrevented', 'eventPhase', 'isTrusted', 'target', 'currentTarget', 'returnValue', 'cancelBubble'],
  CustomEvent: ['detail'],
  UIEvent: ['view', 'detail', 'which'],
  MouseEvent: ['screenX', 'screenY', 'clientX', 'clientY', 'x', 'y', 'button', 'buttons', 'relatedTarget', 'movementX', 'movementY', 'ctrlKey', 'shiftKey', 'altKey', 'metaKey', 'which', 'detail'],
  KeyboardEvent: ['key', 'code', 'location', 'repeat', 'isComposing', 'ctrlKey', 'shiftKey', 'altKey', 'metaKey', 'keyCode', 'charCode', 'which'],
  FocusEvent: ['relatedTarget', 'detail', 'view'],
  WheelEvent: ['deltaX', 'deltaY', 'deltaZ', 'deltaMode', 'button', 'clientX'],
  InputEvent: ['data', 'inputType', 'isComposing'],
  CompositionEvent: ['data'],
  PointerEvent: ['pointerId', 'pointerType', 'isPrimary', 'width', 'height', 'pressure', 'tiltX', 'tiltY', 'button'],
};
var BASES = { CustomEvent: 'Event', UIEvent: 'Event', MouseEvent: 'UIEvent', KeyboardEvent: 'UIEvent', FocusEvent: 'UIEvent', WheelEvent: 'MouseEvent', InputEvent: 'UIEvent', CompositionEvent: 'UIEvent', PointerEvent: 'MouseEvent' };
// Each member with the kind of value it takes: b boolean, i integer, d
// finite double, s string, v window, t event target, a anything. Values a
// member's type refuses (a TypeError in Chromium, taken as given here) are
// left to the table at the end.
var MEMBERS = {
  Event: 'bubbles:b cancelable:b composed:b',
  CustomEvent: 'detail:a',
  UIEvent: 'view:v detail:i',
  MouseEvent: 'screenX:d screenY:d clientX:d clientY:d button:i buttons:i relatedTarget:t movementX:d movementY:d ctrlKey:b shiftKey:b altKey:b metaKey:b modifierAltGraph:b',
  KeyboardEvent: 'key:s code:s location:i repeat:b isComposing:b keyCode:i charCode:i ctrlKey:b shiftKey:b altKey:b metaKey:b',
  FocusEvent: 'relatedTarget:t',
  WheelEvent: 'deltaX:d deltaY:d deltaZ:d deltaMode:i',
  InputEvent: 'isComposing:b',
  CompositionEvent: 'data:s',
  PointerEvent: 'pointerId:i width:d height:d pressure:d tiltX:i tiltY:i',
};
function show(v) {
  if (v === null || v === undefined) return String(v);
  if (v === window) return 'window';
  if (typeof v === 'object') return v.nodeName || Object.prototype.toString.call(v);
  if (typeof v === 'number') return Object.is(v, -0) ? '-0' : String(v);
  return typeof v + ':' + String(v);
}
function main() {
  var R = rng(777);
  function pick(a) { return a[Math.floor(R() * a.length)]; }
  var body = document.body;
  var nums = [undefined, null, true, false, 0, -0, 1, -1, 1.5, -2.7, 4294967297, -2147483649, 65536 + 3, 2.5e9, '', '7', ' 8 ', '0x10', [], [3], { valueOf: function () { return 42; } }];
  var odd = [NaN, Infinity, -Infinity, 'abc', {}, [1, 2]];
  var strs = [undefined, null, true, 0, -0, 1.5, '', 'Enter', 'a', 'A', ' ', 'ArrowLeft', '\u00e9', [], [1, 2], { toString: function () { return 'ts'; } }];
  var KINDS = { b: nums.concat(odd, strs, [window, body]), i: nums.concat(odd), d: nums, s: strs, v: [undefined, null, window], t: [undefined, null, window, document, body], a: nums.concat(odd, strs, [window, body]) };
  var names = Object.keys(CLASSES);
  for (var i = 0; i < 600; i++) {
    var cls = pick(names), chain = [], c = cls;
    while (c) { chain.unshift(c); c = BASES[c]; }
    var init = {}, reads = [];
    chain.forEach(function (k) {
      MEMBERS[k].split(' ').forEach(function (mk) {
        var m = mk.split(':')[0];
        if (R() < 0.5) {
          var v = pick(KINDS[mk.split(':')[1]]);
          Object.defineProperty(init, m, { enumerable: true, get: function () { reads.push(m); return v; } });
        }
      });
    });
    var noInit = R() < 0.05;
    var type = pick(['x', 'click', 'keydown', 'keypress', 'focus', '', 5]);
    var e;
    try { e = noInit ? new window[cls](type) : new window[cls](type, init); } catch (err) { out(i + ' ' + cls + ' => EXC:' + err.name); continue; }
    var fields = [];
    chain.forEach(function (k) { fields = fields.concat(CLASSES[k]); });
    fields.forEach(function (f) { out(i + ' ' + cls + '.' + f + ' => ' + ex(function () { return show(e[f]); })); });
    out(i + ' ' + cls + ' reads => ' + reads.join(','));
  }
  // Constructors without `new`, without arguments and with odd init values.
  names.forEach(function (cls) {
    out(cls + ' call => ' + ex(function () { return window[cls]('x'); }));
    out(cls + ' none => ' + ex(function () { return new window[cls](); }));
    out(cls + ' init 5 => ' + ex(function () { return new window[cls]('x', 5).type; }));
    out(cls + ' init null => ' + ex(function () { return new window[cls]('x', null).type; }));
    out(cls + ' length => ' + window[cls].length);
    out(cls + ' tag => ' + Object.prototype.toString.call(new window[cls]('x')));
  });
  out('double NaN => ' + ex(function () { return new MouseEvent('x', { clientX: NaN }).clientX; }));
  out('double Infinity => ' + ex(function () { return new WheelEvent('x', { deltaY: Infinity }).deltaY; }));
  out('double string => ' + ex(function () { return new MouseEvent('x', { screenX: 'abc' }).screenX; }));
  out('input data => ' + ex(function () { return show(new InputEvent('x', { data: 5 }).data) + ' ' + show(new InputEvent('x', { data: null }).data); }));
  out('input type => ' + ex(function () { return show(new InputEvent('x', { inputType: 'insertText' }).inputType) + ' ' + show(new InputEvent('x', { inputType: 'made-up' }).inputType); }));
  out('pointer defaults => ' + ex(function () { var p = new PointerEvent('x'); return [p.pointerId, p.pointerType, p.isPrimary, p.width, p.height, p.pressure].join(); }));
  out('view bad => ' + ex(function () { return new UIEvent('x', { view: {} }).view; }));
  out('relatedTarget bad => ' + ex(function () { return new MouseEvent('x', { relatedTarget: {} }).relatedTarget; }));
  out('focus relatedTarget bad => ' + ex(function () { return new FocusEvent('x', { relatedTarget: 5 }).relatedTarget; }));
  out('initMouseEvent => ' + ex(function () { var m = document.createEvent('MouseEvent'); m.initMouseEvent('q', true, true, window, 3, 1, 2, 3, 4, true, false, true, false, 2, body); return [m.type, m.bubbles, m.detail, m.screenX, m.clientY, m.ctrlKey, m.shiftKey, m.button, m.which, show(m.relatedTarget)].join(); }));
  out('initCustomEvent => ' + ex(function () { var m = new CustomEvent('a', { detail: 1 }); m.initCustomEvent('b', true, false, 9); return [m.type, m.bubbles, m.cancelable, m.detail].join(); }));
  out('initUIEvent => ' + ex(function () { var m = document.createEvent('UIEvent'); m.initUIEvent('q', true, false, window, 7); return [m.type, m.detail, show(m.view)].join(); }));
  out('initKeyboardEvent => ' + ex(function () { var m = document.createEvent('KeyboardEvent'); m.initKeyboardEvent('keydown', true, true, window, 'a', 1, true, false, false, false); return [m.type, m.key, m.location, m.ctrlKey, m.keyCode].join(); }));
  out('initEvent during dispatch => ' + ex(function () { var d = document.createElement('p'), s = ''; var m = new Event('a'); d.addEventListener('a', function (e) { e.initEvent('b', true, true); s += e.type + e.bubbles; }); d.dispatchEvent(m); return s + m.type; }));
  out('getModifierState => ' + ex(function () { var m = new KeyboardEvent('x', { ctrlKey: true, modifierCapsLock: true, modifierAltGraph: true }); return [m.getModifierState('Control'), m.getModifierState('CapsLock'), m.getModifierState('AltGraph'), m.getModifierState('control')].join(); }));
  out('mouse getModifierState => ' + ex(function () { var m = new MouseEvent('x', { shiftKey: true, modifierFn: true }); return [m.getModifierState('Shift'), m.getModifierState('Fn'), m.getModifierState('Alt')].join(); }));
  out('timeStamp => ' + ex(function () { var a = new Event('x').timeStamp; return typeof a + (a >= 0) + (a <= performance.now()); }));
  out('subclass => ' + ex(function () { class My extends MouseEvent { constructor(t) { super(t, { clientX: 3 }); this.q = 1; } } var m = new My('z'); return [m.clientX, m.q, m instanceof MouseEvent, m.constructor.name].join(); }));
}
