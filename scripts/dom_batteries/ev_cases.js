// A table of dispatch corners: an event dispatched again from one of its
// own listeners, another event dispatched from a listener (re-entrant
// dispatch and what the outer event sees afterwards), listeners added to
// nodes of the path or removed from them during a dispatch, once listeners
// re-entered before they are removed, stopImmediatePropagation across
// targets, the flags an event keeps after its dispatch, initEvent during a
// dispatch, composedPath through open and closed roots from inside and
// outside, and constructors' defaults.
var CASES = [
 // re-entrancy
 "var e = new Event('x'); var r = []; d.addEventListener('x', function () { r.push(ex(function () { return d.dispatchEvent(e); })); }); d.dispatchEvent(e); return r.join()",
 "var L = []; d.addEventListener('a', function (e) { L.push('a1:' + e.eventPhase); d.dispatchEvent(new Event('b')); L.push('a1 after:' + e.currentTarget.id + e.eventPhase); }); d.addEventListener('b', function (e) { L.push('b:' + e.eventPhase); }); d.addEventListener('a', function () { L.push('a2'); }); d.dispatchEvent(new Event('a')); return L.join(' ')",
 "var L = []; var n = 0; d.addEventListener('a', function f() { L.push('in' + n); if (n++ < 3) d.dispatchEvent(new Event('a')); L.push('out' + n); }); d.dispatchEvent(new Event('a')); return L.join(' ')",
 "var L = []; d.addEventListener('a', function () { L.push('once'); if (L.length < 3) d.dispatchEvent(new Event('a')); }, {once: true}); d.dispatchEvent(new Event('a')); d.dispatchEvent(new Event('a')); return L.join(' ')",
 "var L = []; c.addEventListener('a', function (e) { L.push('c'); p.dispatchEvent(new Event('a', {bubbles: true})); L.push('c-after ' + e.currentTarget.id); }); p.addEventListener('a', function (e) { L.push('p:' + e.target.id + ':' + e.eventPhase); }); c.dispatchEvent(new Event('a', {bubbles: true})); return L.join(' ')",
 "var outer; d.addEventListener('a', function (e) { outer = e; d.dispatchEvent(new Event('b')); }); var seen; d.addEventListener('b', function () { seen = window.event && window.event.type; }); d.dispatchEvent(new Event('a')); return seen + ' ' + (window.event === undefined ? 'undef' : window.event)",
 // changes of the path during a dispatch
 "var L = []; c.addEventListener('a', function () { L.push('c'); p.addEventListener('a', function () { L.push('p-late'); }); d.addEventListener('a', function () { L.push('d-late'); }, true); }); p.addEventListener('a', function () { L.push('p'); }); c.dispatchEvent(new Event('a', {bubbles: true})); return L.join(' ')",
 "var L = []; var f2 = function () { L.push('2'); }; d.addEventListener('a', function () { L.push('1'); d.removeEventListener('a', f2); d.addEventListener('a', f2); }); d.addEventListener('a', f2); d.dispatchEvent(new Event('a')); d.dispatchEvent(new Event('a')); return L.join(' ')",
 "var L = []; c.addEventListener('a', function () { L.push('c'); s.textContent = ''; }); p.addEventListener('a', function () { L.push('p'); }); d.addEventListener('a', function () { L.push('d'); }); c.dispatchEvent(new Event('a', {bubbles: true})); return L.join(' ') + ' ' + c.isConnected",
 "var L = []; c.addEventListener('a', function () { L.push('c'); s.appendChild(c); }); p.addEventListener('a', function () { L.push('p'); }); s.addEventListener('a', function () { L.push('s'); }); c.dispatchEvent(new Event('a', {bubbles: true})); return L.join(' ')",
 "var L = []; p.addEventListener('a', function (e) { L.push('p-cap'); e.stopImmediatePropagation(); }, true); p.addEventListener('a', function () { L.push('p-cap2'); }, true); c.addEventListener('a', function () { L.push('c'); }); c.dispatchEvent(new Event('a', {bubbles: true})); return L.join(' ')",
 "var L = []; c.addEventListener('a', function (e) { L.push('c1'); e.stopPropagation(); }); c.addEventListener('a', function () { L.push('c2'); }); p.addEventListener('a', function () { L.push('p'); }); c.dispatchEvent(new Event('a', {bubbles: true})); return L.join(' ')",
 "var L = []; c.addEventListener('a', function (e) { L.push('c-bub'); }); c.addEventListener('a', function (e) { L.push('c-cap'); e.stopPropagation(); }, true); p.addEventListener('a', function () { L.push('p'); }); c.dispatchEvent(new Event('a', {bubbles: true})); return L.join(' ')",
 // state during and after dispatch
 "var e = new Event('a', {bubbles: true, cancelable: true}); c.addEventListener('a', function () { e.preventDefault(); e.stopPropagation(); }); var r = c.dispatchEvent(e); return [r, e.defaultPrevented, e.eventPhase, e.currentTarget, e.target.id, e.cancelBubble, e.composedPath().length].join()",
 "var e = new Event('a'); c.addEventListener('a', function () { e.initEvent('zz', true, true); }); c.dispatchEvent(e); return e.type + ' ' + e.bubbles",
 "var e = new Event('a'); e.initEvent('b', true, true); e.stopPropagation(); e.initEvent('c', false, false); var n = 0; d.addEventListener('c', function () { n++; }); d.dispatchEvent(e); return n + ' ' + e.cancelBubble",
 "var e = new Event('a', {cancelable: true}); e.preventDefault(); var r = d.dispatchEvent(e); return r + ' ' + e.defaultPrevented",
 "var e = new Event('a'); e.cancelBubble = true; var n = 0; d.addEventListener('a', function () { n++; }); d.dispatchEvent(e); var m = 0; d.dispatchEvent(e); return n + ' ' + e.cancelBubble",
 "var e = new Event('a', {cancelable: true}); d.addEventListener('a', function (ev) { ev.returnValue = false; ev.returnValue = true; }); d.dispatchEvent(e); return e.defaultPrevented + ' ' + e.returnValue",
 "var e = new CustomEvent('a', {detail: 5}); e.initCustomEvent('b', true, false, 9); return e.type + e.bubbles + e.detail",
 "var e = new CustomEvent('a', {detail: 5}); d.addEventListener('a', function () { e.initCustomEvent('b', true, false, 9); }); d.dispatchEvent(e); return e.type + e.detail",
 "var e = new Event('a'); var t; d.addEventListener('a', function (ev) { t = ev.timeStamp; }); d.dispatchEvent(e); return t === e.timeStamp",
 "var L = []; var o = {handleEvent: function (e) { L.push(this === o); }}; d.addEventListener('a', o); o.handleEvent = function () { L.push('swapped'); }; d.dispatchEvent(new Event('a')); return L.join()",
 "var L = []; var o = {}; d.addEventListener('a', o); d.dispatchEvent(new Event('a')); o.handleEvent = function () { L.push('late'); }; d.dispatchEvent(new Event('a')); return L.join() + '|'",
 "var L = []; d.addEventListener('a', function () { L.push('x'); throw new Error('boom'); }); d.addEventListener('a', function () { L.push('y'); }); var r = d.dispatchEvent(new Event('a')); return L.join() + ' ' + r",
 // shadow trees
 "var h = document.createElement('div'); s.appendChild(h); var r = h.attachShadow({mode: 'closed'}); var i = document.createElement('i'); r.appendChild(i); var inside, outside; i.addEventListener('a', function (e) { inside = e.composedPath().length; }); s.addEventListener('a', function (e) { outside = e.composedPath().map(function (n) { return n.nodeName || 'W'; }).join('>'); }); i.dispatchEvent(new Event('a', {bubbles: true, composed: true})); return inside + ' ' + outside",
 "var h = document.createElement('div'); s.appendChild(h); var r = h.attachShadow({mode: 'open'}); var i = document.createElement('i'); r.appendChild(i); var L = []; h.addEventListener('a', function (e) { L.push('h:' + e.target.nodeName + e.eventPhase); }); r.addEventListener('a', function (e) { L.push('r:' + e.target.nodeName + e.eventPhase); }); i.dispatchEvent(new Event('a', {bubbles: true})); i.dispatchEvent(new Event('a', {bubbles: true, composed: true})); return L.join(' ')",
 "var h = document.createElement('div'); s.appendChild(h); var r = h.attachShadow({mode: 'open'}); var i = document.createElement('i'); r.appendChild(i); var e = new Event('a', {bubbles: true, composed: true}); i.dispatchEvent(e); return (e.target === h) + ' ' + e.composedPath().length",
 "var h = document.createElement('div'); s.appendChild(h); var r = h.attachShadow({mode: 'open'}); var sl = document.createElement('slot'); r.appendChild(sl); var k = document.createElement('b'); h.appendChild(k); var L = []; sl.addEventListener('a', function (e) { L.push('slot:' + e.target.nodeName); }); r.addEventListener('a', function (e) { L.push('root:' + e.target.nodeName); }); k.dispatchEvent(new Event('a', {bubbles: true})); return L.join(' ')",
 "var h = document.createElement('p'); s.appendChild(h); var r = h.attachShadow({mode: 'closed'}); r.innerHTML = '<i><b><slot></slot></b></i>'; var k = document.createElement('u'); h.appendChild(k); var L = []; function nm(e) { return e.composedPath().map(function (n) { return n.nodeName || 'W'; }).join('>'); } r.firstChild.addEventListener('a', function (e) { L.push('in ' + nm(e)); }); h.addEventListener('a', function (e) { L.push('host ' + nm(e)); }); k.addEventListener('a', function (e) { L.push('kid ' + nm(e)); }); k.dispatchEvent(new Event('a', {bubbles: true})); return L.join('|')",
 "var h = document.createElement('p'); s.appendChild(h); var r = h.attachShadow({mode: 'closed'}); var h2 = document.createElement('q'); r.appendChild(h2); var r2 = h2.attachShadow({mode: 'open'}); r2.innerHTML = '<em></em>'; var L = []; function nm(e) { return e.composedPath().map(function (n) { return n.nodeName || 'W'; }).join('>'); } r2.firstChild.addEventListener('a', function (e) { L.push('em ' + nm(e)); }); h2.addEventListener('a', function (e) { L.push('q ' + nm(e)); }); s.addEventListener('a', function (e) { L.push('s ' + nm(e)); }); r2.firstChild.dispatchEvent(new Event('a', {bubbles: true, composed: true})); return L.join('|')",
 // constructor defaults and odd init values
 "var e = new Event('a', undefined); return [e.bubbles, e.cancelable, e.composed, e.isTrusted, e.eventPhase, e.defaultPrevented, e.returnValue, e.cancelBubble, e.srcElement].join()",
 "var e = new Event('a', null); return e.bubbles",
 "try { new Event('a', 5); return 'ok' } catch (x) { return x.name }",
 "return new Event(null).type + new Event(undefined).type + new Event(12).type",
 "try { new Event(Symbol()); return 'ok' } catch (x) { return x.name }",
 "var e = new Event('a', {get bubbles() { return 1; }, cancelable: 'x', composed: 0}); return [e.bubbles, e.cancelable, e.composed].join()",
 "var e = new MouseEvent('click', {clientX: 1.7, screenX: -3.2, button: 70000, buttons: -1}); return [e.clientX, e.screenX, e.button, e.buttons].join()",
 "var e = new KeyboardEvent('keydown', {key: 'a', keyCode: 65.9, repeat: 1}); return [e.key, e.keyCode, e.repeat, e.code].join()",
 "var e = new FocusEvent('focus', {relatedTarget: d}); return e.relatedTarget === d",
 "try { new FocusEvent('focus', {relatedTarget: {}}); return 'ok' } catch (x) { return x.name }",
 "try { new MouseEvent('x', {view: {}}); return 'ok' } catch (x) { return x.name }",
 "var e = new UIEvent('x', {detail: 2.9, view: window}); return e.detail + ' ' + (e.view === window)",
 "var e = document.createEvent('MouseEvents'); e.initMouseEvent('click', true, true, window, 1, 2, 3, 4, 5, false, true, false, false, 0, null); return [e.type, e.screenX, e.clientY, e.shiftKey, e.detail].join()",
 "try { document.createEvent('Nope'); return 'ok' } catch (x) { return x.name }",
 "return ['Event', 'Events', 'HTMLEvents', 'UIEvents', 'MouseEvent', 'KeyboardEvent', 'CustomEvent', 'FocusEvent', 'MessageEvent', 'StorageEvent', 'TouchEvent', 'CompositionEvent', 'TextEvent', 'DragEvent', 'SVGEvents', 'HashChangeEvent', 'BeforeUnloadEvent'].map(function (n) { try { return document.createEvent(n).constructor.name; } catch (x) { return n + ':' + x.name; } }).join()",
];
function main() {
  var sb = document.getElementById('sandbox');
  for (var i = 0; i < CASES.length; i++) {
    sb.textContent = '';
    var d = document.createElement('div'); d.id = 'd';
    var p = document.createElement('p'); p.id = 'p';
    var c = document.createElement('span'); c.id = 'c';
    d.appendChild(p); p.appendChild(c); sb.appendChild(d);
    var f; try { f = new Function('d', 'p', 'c', 's', CASES[i]); } catch (e) { out(i + ' COMPILE ' + e); continue; }
    out(i + ' ' + CASES[i].slice(0, 70) + ' => ' + ex(function () { return f(d, p, c, sb); }));
  }
}
